// The capture for programs: which entities the begin callback skips and with which colour it records the
// others, the polyface faces it spools, and the polygons CapturePolygonOut writes.
#include "commands/view/capture_callbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "display/viewport.h"
#include "editing/layer_colours.h"
#include "foundation/stream.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace capture_callbacks_test {

class CaptureCallbacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_ = std::make_unique<TestViewportList>();
        view_ = TestViewportList::Add(1, 0);
        ASSERT_NE(nullptr, view_);
        CurrentViewport = view_;
        for (int layer = 1; layer <= 5; ++layer) saved_[layer] = LayerColourOf(layer);
        LayerColourSet(1, 3);                     // on, colour 3
        LayerColourSet(2, -5);                    // off
        LayerColourSet(3, kCaptureLayerSkipped);  // not captured
        LayerColourSet(4, 6);                     // frozen in the viewport
        LayerColourSet(5, 2);
        bits_[0] = 1u << 4;
        view_->layerBits = bits_;
        view_->layerBitsLength = 1;
        CaptureRunReset();
    }
    void TearDown() override {
        view_->layerBits = nullptr;
        view_->layerBitsLength = 0;
        for (int layer = 1; layer <= 5; ++layer) LayerColourSet(layer, saved_[layer]);
        CaptureRunReset();
        CurrentViewport = nullptr;
        list_.reset();
    }
    std::unique_ptr<TestViewportList> list_;
    Viewport* view_ = nullptr;
    int saved_[6] = {};
    std::uint8_t bits_[1] = {};
};

TEST_F(CaptureCallbacksTest, EntityBeginSkipsLayersAndChoosesTheColour) {
    const struct {
        const char* what;
        int kind, layer, colour;
        int skip;
        int recorded;  // the record's colour; 0: no record
    } cases[] = {
        {"a line in its own colour", 1, 1, 5, 0, 5},
        {"by layer takes the layer's", 1, 1, 256, 0, 3},
        {"by block draws 7", 1, 1, 0, 0, 7},
        {"an off layer records the negated off colour", 1, 2, 4, 0, -kCaptureOffColour},
        {"a layer not to be captured is skipped", 1, 3, 4, 1, 0},
        {"a layer frozen in the viewport is skipped", 1, 4, 4, 1, 0},
        {"kinds 30 to 32 go on without a record", 31, 5, 4, 0, 0},
        {"a sequence end makes no record", 17, 5, 4, 0, 0},
        {"a vertex makes no record", 20, 5, 4, 0, 0},
    };
    for (const auto& c : cases) {
        CaptureRunReset();
        EXPECT_EQ(c.skip, CaptureEntityBeginWith(CaptureEntityInput{c.kind, c.layer, c.colour, 77}))
            << c.what;
        if (c.recorded == 0) {
            EXPECT_TRUE(CaptureRun().entities.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(1u, CaptureRun().entities.size()) << c.what;
        const CaptureEntityRecord& r = CaptureRun().entities[0];
        EXPECT_EQ(c.recorded, r.colour) << c.what;
        EXPECT_EQ(77u, r.key);
        EXPECT_EQ(77u ^ kCaptureRunValue1 ^ kCaptureRunValue2, r.id);
        const int bit = c.recorded < 0 ? -c.recorded : c.recorded;
        EXPECT_TRUE(CaptureRun().coloursUsed[bit / 8] & (1u << (bit % 8))) << c.what;
    }
}

// A block reference opens a block level; its block end closes it.
TEST_F(CaptureCallbacksTest, BlockReferencesOpenAndCloseBlockLevels) {
    EXPECT_EQ(0, CaptureEntityBeginWith(CaptureEntityInput{kCaptureKindBlockRef, 1, 5, 1}));
    EXPECT_EQ(1, CaptureRun().blockLevel);
    EXPECT_EQ(0, CaptureEntityBeginWith(CaptureEntityInput{kCaptureKindBlockEnd, 1, 5, 2}));
    EXPECT_EQ(0, CaptureRun().blockLevel);
}

// Polyface vertices: coordinates are counted; a face with more than two indices is spooled; a zero among its
// first three or an index beyond the coordinates drops it.
TEST_F(CaptureCallbacksTest, PolyfaceFacesAreSpooledOrDropped) {
    CaptureEntityInput header{kCaptureKindPolyline, 5, 4, 1};
    header.polylineFlags = kCapturePolyfaceFlag;
    ASSERT_EQ(0, CaptureEntityBeginWith(header));
    for (int i = 0; i < 4; ++i) {
        CaptureEntityInput v{kCaptureKindVertex, 5, 4, 2};
        v.vertexFlags = kCaptureVertexFaceFlag | kCaptureVertexCoordFlag;
        v.location = Point3{double(i), 0, 0};
        ASSERT_EQ(0, CaptureEntityBeginWith(v));
    }
    EXPECT_EQ(4, CaptureRun().vertexCount);
    const struct {
        int indices[4];
        bool kept;
    } faces[] = {
        {{1, 2, 3, 4}, true},  {{1, -2, 3, 0}, true},  // a hidden edge keeps the face
        {{1, 2, 0, 0}, false},                         // two indices
        {{1, 0, 3, 4}, false},                         // a zero among the first three
        {{1, 2, 5, 0}, false},                         // beyond the four coordinates
    };
    int kept = 0;
    for (const auto& f : faces) {
        CaptureEntityInput v{kCaptureKindVertex, 5, 4, 3};
        v.vertexFlags = kCaptureVertexFaceFlag;
        for (int i = 0; i < 4; ++i) v.faceIndex[i] = f.indices[i];
        ASSERT_EQ(0, CaptureEntityBeginWith(v));
        if (f.kept) ++kept;
        EXPECT_EQ(kept, CaptureRun().faceCount)
            << f.indices[0] << f.indices[1] << f.indices[2] << f.indices[3];
    }
    // While the mesh is in progress no polygon is written.
    const Point3 tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(0, CapturePolygonOut(3, tri, 0, 3, nullptr, 4));
    EXPECT_EQ(0, CaptureRun().polygons);
}

// A polygon goes out with its header and points, the rest read back from the spool; fewer than 3 points or
// a colour below 1 write nothing.
TEST_F(CaptureCallbacksTest, PolygonOutWritesHeadersAndPoints) {
    const Point3 pts[2] = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(0, CapturePolygonOut(2, pts, 0, 2, nullptr, 3));
    EXPECT_EQ(0, CapturePolygonOut(2, pts, 0, 3, nullptr, 0));
    EXPECT_EQ(0, CaptureRun().polygons) << "two points, then colour 0: nothing";
    PagedFile* spool = StreamOpen(nullptr, "t");
    ASSERT_NE(nullptr, spool);
    const double rest[3] = {7, 8, 9};
    ASSERT_EQ(3u, StreamWrite(rest, 8, 3, spool));
    EXPECT_EQ(0, CapturePolygonOut(2, pts, 1, 3, spool, 3));
    static_cast<void>(StreamClose(spool));
    EXPECT_EQ(1, CaptureRun().polygons);
    const std::vector<std::uint8_t> bytes = CapturePolygonSpoolBytes();
    ASSERT_EQ(6u + 3 * 24, bytes.size());
    EXPECT_EQ(2, bytes[0]) << "an edge polygon";
    EXPECT_EQ(3, bytes[2]) << "its colour";
    EXPECT_EQ(3, bytes[4]) << "its point count";
    double last;
    std::memcpy(&last, bytes.data() + 6 + 2 * 24 + 16, 8);
    EXPECT_EQ(9.0, last) << "the third point came from the spool";
}

}  // namespace capture_callbacks_test
}  // namespace drafter
