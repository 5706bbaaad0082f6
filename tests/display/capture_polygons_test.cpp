// The polygon collection of the hidden and shaded display: the buffers under allocation faults, the begin's
// fallback to unhidden drawing, the facing, the outline modes of a quad, the emitted polygon at the end, the
// perspective end's dropped closing point, and the collection branch of the vector routines.
#include "commands/display/capture_polygons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "commands/display/face_display.h"
#include "display/capture/capture.h"
#include "display/capture/capture_grid.h"
#include "display/entity_draw.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/layer_colours.h"
#include "geometry/transform34.h"
#include "platform/alloc_fault.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace capture_polygons_test {

struct Emitted {
    std::vector<Point3> points;
    int mode, flag;
};
std::vector<Emitted> g_emitted;
void Watch(const Point3* points, int n, int mode, int flag) {
    g_emitted.push_back({std::vector<Point3>(points, points + n), mode, flag});
}

class CapturePolygonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_ = std::make_unique<TestViewportList>();
        view_ = TestViewportList::Add(1, 0);
        ASSERT_NE(nullptr, view_);
        CurrentViewport = view_;
        ActiveChainHead = view_;
        view_->chainNext = nullptr;
        view_->viewKind = kDisplayModeHidden;
        view_->viewMode = 0;
        TransformSetIdentity(&view_->viewMatrix());
        g_emitted.clear();
        old_ = CapturePrimitiveWatchSet(&Watch);
        CapturePolygonEntitySet(Vector3{0, 0, 1}, Vector3{0, 0, 0}, false);
        CaptureOpaqueOn();
    }
    void TearDown() override {
        PolygonBuffersFree();
        CaptureOpaqueOff();
        CapturePrimitiveWatchSet(old_);
        AllocFaultClear();
        CurrentViewport = nullptr;
        ActiveChainHead = nullptr;
        list_.reset();
    }
    static void Quad(double x) {
        const Point3 q[4] = {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}};
        CaptureQuad(q);
    }
    std::unique_ptr<TestViewportList> list_;
    Viewport* view_ = nullptr;
    CapturePrimitiveWatchFn old_ = nullptr;
};

// The buffers: 200 points, or (the first allocations failing) 15, 14, ... down to 1; each with n + 1 zeroed
// companion entries. A failing companion allocation gives up that size as well.
TEST_F(CapturePolygonsTest, BuffersFallBackFrom200To15AndDownUnderAllocationFaults) {
    const struct {
        long failFirst;  // allocations from the first that fail
        int capacity;
    } cases[] = {{0, 200}, {1, 15}, {2, 14}, {3, 13}, {12, 4}, {15, 1}};
    for (const auto& c : cases) {
        if (c.failFirst > 0) AllocFaultInjectRun(1, c.failFirst);
        PolygonBuffersAlloc();
        AllocFaultClear();
        EXPECT_EQ(c.capacity, PolygonCollect().capacity) << c.failFirst << " failing";
        ASSERT_NE(nullptr, PolygonCollect().companion);
        for (int i = 0; i < (c.capacity + 1) * kPolygonCompanionBytes; ++i)
            ASSERT_EQ(0, PolygonCollect().companion[i]);
        PolygonBuffersFree();
        EXPECT_EQ(0, PolygonCollect().capacity);
    }
}

TEST_F(CapturePolygonsTest, ASecondAllocationIsFatal) {
    PolygonBuffersAlloc();
    EXPECT_EXIT(PolygonBuffersAlloc(), ::testing::ExitedWithCode(1), "");
}

// The begin of a polygon: with a capacity below 5 (12 or less in a perspective or clipped view) the entity is
// drawn directly outside shaded mode; the facing follows the bounds and, in between, the extrusion's eye z.
TEST_F(CapturePolygonsTest, BeginChoosesCollectingOrDirectDrawing) {
    const struct {
        long failFirst;  // allocations failing first: 0 gives 200 points, 12 gives 4, 4 gives 12
        std::int16_t mode;
        double facing;
        Vector3 extrusion;
        bool perspective;
        int expected;
    } cases[] = {
        {0, kDisplayModeHidden, -1.0, {0, 0, 1}, false, 1},
        {0, kDisplayModeHidden, 1.0, {0, 0, 1}, false, -1},
        {0, kDisplayModeHidden, 0.0, {0, 0, 1}, false, -1},   // eye z above 0
        {0, kDisplayModeHidden, 0.0, {0, 0, -1}, false, 1},   // below 0
        {0, kDisplayModeHidden, 0.0, {1, 0, 0}, false, 0},    // edge on
        {0, kDisplayModeShaded, 1.0, {0, 0, 1}, false, 1},    // shaded: always the front face
        {12, kDisplayModeHidden, -1.0, {0, 0, 1}, false, 0},  // capacity 4: unhidden
        {12, kDisplayModeShaded, -1.0, {0, 0, 1}, false, 1},  // but shaded still collects
        {0, kDisplayModeHidden, 0.0, {0, 0, 1}, true, 1},     // perspective: collecting at 200
        {4, kDisplayModeHidden, 0.0, {0, 0, 1}, true, 0},     // perspective with 12 points: unhidden
    };
    for (const auto& c : cases) {
        if (c.failFirst > 0) AllocFaultInjectRun(1, c.failFirst);
        PolygonBuffersAlloc();
        AllocFaultClear();
        view_->viewKind = c.mode;
        CapturePolygonEntitySet(c.extrusion, Vector3{0, 0, 0}, false);
        if (c.perspective)
            CapturePolygonBeginPerspective();
        else
            CapturePolygonBegin(c.facing, 0, 0);
        EXPECT_EQ(c.expected, PolygonCollect().facing)
            << "capacity " << PolygonCollect().capacity << " mode " << c.mode << " facing " << c.facing;
        CapturePolygonEnd();
        PolygonBuffersFree();
    }
}

// A quad's outline mode: 0 for an entity that is not opaque or in shaded mode, 1 with the first kind word
// set or a layer entry other than -1, else 2; a collected quad adds its second (front face) or third corner.
TEST_F(CapturePolygonsTest, QuadOutlineModesAndCollectedCorners) {
    PolygonBuffersAlloc();
    EntityDrawState.effectiveLayer = 3;
    const int savedColour = LayerColourOf(3);
    struct {
        bool opaque;
        std::int16_t mode;
        int kind1;
        int layerColour;
        int expected;
    } cases[] = {
        {false, kDisplayModeHidden, 0, -1, 0}, {true, kDisplayModeShaded, 0, -1, 0},
        {true, kDisplayModeHidden, 1, -1, 1},  {true, kDisplayModeHidden, 0, 5, 1},
        {true, kDisplayModeHidden, 0, -1, 2},
    };
    for (const auto& c : cases) {
        view_->viewKind = c.mode;
        LayerColourSet(3, c.layerColour);
        c.opaque ? CaptureOpaqueOn() : CaptureOpaqueOff();
        CapturePolygonBegin(-1.0, c.kind1, 0);
        g_emitted.clear();
        Quad(0);
        ASSERT_EQ(1u, g_emitted.size());
        EXPECT_EQ(c.expected, g_emitted[0].mode) << "opaque " << c.opaque << " kind1 " << c.kind1;
        EXPECT_EQ(4u, g_emitted[0].points.size());
        EXPECT_EQ(c.opaque ? 1 : 0, PolygonCollect().firstCount);
        CapturePolygonEnd();
    }
    LayerColourSet(3, savedColour);
    // Facing -1 collects the third corner.
    view_->viewKind = kDisplayModeHidden;
    CaptureOpaqueOn();
    CapturePolygonBegin(1.0, 0, 0);
    Quad(5);
    EXPECT_EQ(6.0, PolygonCollect().points[0].x);
    EXPECT_EQ(1.0, PolygonCollect().points[0].y);
    CapturePolygonEnd();
}

// The end emits the collected polygon with mode 3 when it has more than 2 points (or 1 with the single-point
// flag clear); a shaded entity with a thickness gets its top face as well; the state is reset.
TEST_F(CapturePolygonsTest, EndEmitsTheCollectedPolygonAndTheTopFace) {
    PolygonBuffersAlloc();
    const struct {
        int quads;
        std::int16_t mode;
        bool thickness;
        int polygons;  // mode-3 primitives
    } cases[] = {
        {3, kDisplayModeHidden, false, 1}, {2, kDisplayModeHidden, false, 0},  // two points: nothing
        {1, kDisplayModeHidden, false, 1},  // one point with the flag clear
        {3, kDisplayModeShaded, true, 2},   // bottom and top
        {3, kDisplayModeHidden, true, 1},   // the top face only when shaded
    };
    for (const auto& c : cases) {
        view_->viewKind = c.mode;
        CapturePolygonEntitySet(Vector3{0, 0, 1}, Vector3{0, 0, 2}, c.thickness);
        CapturePolygonBegin(-1.0, 0, 0);
        for (int i = 0; i < c.quads; ++i) Quad(i);
        g_emitted.clear();
        CapturePolygonEnd();
        ASSERT_EQ(static_cast<std::size_t>(c.polygons), g_emitted.size()) << c.quads << " quads";
        for (const Emitted& e : g_emitted) {
            EXPECT_EQ(3, e.mode);
            EXPECT_EQ(static_cast<std::size_t>(c.quads), e.points.size());
        }
        if (c.polygons == 2) {
            EXPECT_EQ(0.0, g_emitted[0].points[0].z);
            EXPECT_EQ(2.0, g_emitted[1].points[0].z) << "the top face lies a thickness higher";
            EXPECT_EQ(0, g_emitted[1].flag);
        }
        EXPECT_EQ(0, PolygonCollect().facing);
        EXPECT_EQ(1, PolygonCollect().kind1);
        EXPECT_EQ(0, PolygonCollect().firstCount);
    }
}

// A shaded polygon beyond the capacity goes on in the overflow and is emitted whole.
TEST_F(CapturePolygonsTest, AShadedPolygonLargerThanTheBufferIsEmittedWhole) {
    AllocFaultInjectRun(1, 1);
    PolygonBuffersAlloc();  // 15 points
    AllocFaultClear();
    view_->viewKind = kDisplayModeShaded;
    CapturePolygonBegin(-1.0, 0, 0);
    for (int i = 0; i < 20; ++i) Quad(i);
    g_emitted.clear();
    CapturePolygonEnd();
    ASSERT_EQ(1u, g_emitted.size());
    ASSERT_EQ(20u, g_emitted[0].points.size());
    EXPECT_EQ(20.0, g_emitted[0].points[19].x);
}

// In perspective, a closed polygon whose last point repeats the first is emitted without it.
TEST_F(CapturePolygonsTest, ThePerspectiveEndDropsTheRepeatedClosingPoint) {
    PolygonBuffersAlloc();
    CapturePolygonBeginPerspective();
    const Point3 q[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    CaptureQuadPerspective(q);
    const Point3 r[4] = {{1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 0, 0}};
    CaptureQuadPerspective(r);
    const Point3 s[4] = {{1, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    CaptureQuadPerspective(s);
    g_emitted.clear();
    CapturePolygonEndPerspective();
    ASSERT_EQ(1u, g_emitted.size());
    EXPECT_EQ(3, g_emitted[0].mode);
    ASSERT_EQ(3u, g_emitted[0].points.size()) << "0,0  1,0  1,1  (0,0 again dropped)";
    EXPECT_EQ(0, PolygonCollect().facing);
}

// The vector routines: outside a capture they draw; in a capture they collect the end of an opaque entity's
// segment, or emit the segment (mode 1 opaque, else 0).
TEST_F(CapturePolygonsTest, VectorsCollectOnlyWhileACaptureRuns) {
    PolygonBuffersAlloc();
    const Point3 a{0, 0, 0}, b{2, 3, 0};
    EXPECT_FALSE(CaptureVectorCollect(a, b, false)) << "no capture runs";
    const int savedState = Capture.state;
    Capture.state = kCaptureActive;
    CaptureOpaqueOff();
    g_emitted.clear();
    EXPECT_TRUE(CaptureVectorCollect(a, b, false));
    ASSERT_EQ(1u, g_emitted.size());
    EXPECT_EQ(0, g_emitted[0].mode);
    CaptureOpaqueOn();
    CapturePolygonBegin(-1.0, 0, 0);
    g_emitted.clear();
    EXPECT_TRUE(CaptureVectorCollect(a, b, false));
    EXPECT_TRUE(g_emitted.empty());
    EXPECT_EQ(1, PolygonCollect().firstCount);
    EXPECT_EQ(3.0, PolygonCollect().points[0].y);
    CapturePolygonEnd();
    g_emitted.clear();
    EXPECT_TRUE(CaptureVectorCollect(a, b, false));
    ASSERT_EQ(1u, g_emitted.size());
    EXPECT_EQ(1, g_emitted[0].mode);
    view_->viewKind = 0;
    EXPECT_FALSE(CaptureVectorCollect(a, b, false)) << "a plain view draws";
    Capture.state = savedState;
}

}  // namespace capture_polygons_test
}  // namespace drafter

namespace drafter {
namespace capture_polygons_test {

std::vector<std::array<int, 4>> g_vectors;
void AttrNone(int, int, int, ObjectId) {}
int EndNone(int) {
    return 0;
}
void LogVector(int, int x1, int y1, int x2, int y2) {
    g_vectors.push_back({x1, y1, x2, y2});
}

// Through the scanline back end: a segment emitted behind a filled polygon comes back only where the
// polygon does not cover it; one in front comes back whole.
TEST(CapturePolygonsHiding, ASegmentBehindAFilledPolygonIsHiddenThere) {
    Viewport view{};
    view.screenWidth = 800;
    view.screenHeight = 600;
    view.virtualScaleX = view.virtualScaleY = 1.0;
    view.unitsPerPixelX = view.unitsPerPixelY = 1.0;
    const double window[4] = {0, 800, 0, 600};
    std::memcpy(view.limitWindow, window, sizeof window);
    std::memcpy(view.marginWindow, window, sizeof window);
    Viewport* const saved = CurrentViewport;
    CurrentViewport = &view;
    const int savedOptions = VisibilityOptions;
    VisibilityOptions = 0;
    CaptureExportSwitch = 0;
    for (const double lineDepth : {5.0, 15.0}) {
        g_vectors.clear();
        ASSERT_EQ(0, CaptureControl(1, &AttrNone, &EndNone, &LogVector, nullptr));
        const Point3 square[4] = {{100, 100, 10}, {300, 100, 10}, {300, 300, 10}, {100, 300, 10}};
        ASSERT_EQ(0, CaptureAttrHook(1, 1, 1, 1));
        CapturePrimitiveEmit(square, 4, 3, 0);
        const Point3 segment[2] = {{50, 200, lineDepth}, {450, 200, lineDepth}};
        ASSERT_EQ(0, CaptureAttrHook(1, 2, 2, 2));
        CapturePrimitiveEmit(segment, 2, 1, 0);
        ASSERT_EQ(0, CaptureReplay(1));
        static_cast<void>(CaptureAbort());
        // The pieces of the segment (y = 200).
        int covered = 0, pieces = 0;
        for (const auto& v : g_vectors) {
            if (v[1] != 200 || v[3] != 200) continue;
            ++pieces;
            const int lo = std::min(v[0], v[2]), hi = std::max(v[0], v[2]);
            covered += std::max(0, std::min(hi, 300) - std::max(lo, 100));
        }
        EXPECT_GT(pieces, 0) << "depth " << lineDepth;
        if (lineDepth < 10.0)
            EXPECT_EQ(0, covered) << "behind the square: nothing over it";
        else
            EXPECT_GE(covered, 190) << "in front: over it too";
    }
    VisibilityOptions = savedOptions;
    CurrentViewport = saved;
}

}  // namespace capture_polygons_test
}  // namespace drafter
