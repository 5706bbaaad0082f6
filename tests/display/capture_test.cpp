// The captured-primitive visibility pass: start and stop, the export file, polygon preparation, the grid
// back end end to end, the support-file registry and the chain sets.
#include "display/capture/capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "display/capture/capture_scan.h"
#include "display/viewport.h"
#include "editing/legacy_tables.h"
#include "editing/layer_colours.h"
#include "editing/viewport_sets.h"
#include "foundation/stream.h"
#include "geometry/view_services.h"
#include "tests/editing/legacy_table_world.h"

namespace drafter {
namespace {

// What the saved output received: attribute calls, ends and vectors, in order.
std::vector<std::string> g_log;
void LogAttr(int kind, int layer, int colour, ObjectId value) {
    g_log.push_back("attr " + std::to_string(kind) + " " + std::to_string(layer) + " " + std::to_string(colour) +
                    " " + std::to_string(value));
}
int LogEnd(int kind) {
    g_log.push_back("end " + std::to_string(kind));
    return 0;
}
void LogVector(int, int x1, int y1, int x2, int y2) {
    g_log.push_back("vec " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                    std::to_string(y2));
}

int AlternatePlusTen(int layer) {
    return layer + 10;
}

// A current viewport of 800 x 600 pixels showing display coordinates 0..800 x 0..600 one to one.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_ = Viewport{};
        view_.screenWidth = 800;
        view_.screenHeight = 600;
        view_.virtualScaleX = view_.virtualScaleY = 1.0;
        view_.unitsPerPixelX = view_.unitsPerPixelY = 1.0;
        const double window[4] = {0, 800, 0, 600};
        std::memcpy(view_.limitWindow, window, sizeof window);
        std::memcpy(view_.marginWindow, window, sizeof window);
        savedCurrent_ = CurrentViewport;
        CurrentViewport = &view_;
        savedAlternate_ = CaptureAlternateLayerSet(&AlternatePlusTen);
        g_log.clear();
        VisibilityOptions = 0;
        CaptureExportSwitch = 0;
        for (int layer = 0; layer < 20; ++layer) LayerColourSet(layer, layer == 0 ? 7 : layer);
    }
    void TearDown() override {
        if (Capture.state == kCaptureActive) CaptureAbort();
        Capture.state = kCaptureIdle;
        CurrentViewport = savedCurrent_;
        CaptureAlternateLayerSet(savedAlternate_);
        VisibilityOptions = 0;
        CaptureExportSwitch = 0;
        LayerColourTableClear();
    }
    int Start() {
        return CaptureControl(1, &LogAttr, &LogEnd, &LogVector, nullptr);
    }
    Viewport view_;
    Viewport* savedCurrent_ = nullptr;
    CaptureAlternateLayerFn savedAlternate_ = nullptr;
};

std::vector<CaptureInputVertex> Outline(std::initializer_list<std::pair<double, double>> points) {
    std::vector<CaptureInputVertex> out;
    for (auto& p : points) out.push_back(CaptureInputVertex{0, p.first, p.second, 0});
    return out;
}

CaptureSurface Flat(double z, int colour = 1) {
    // z = -(A x + B y + D) / C with A = B = 0, C = 1: D = -z.
    return CaptureSurface{{0.0, 0.0, 1.0, -z}, colour};
}

TEST_F(CaptureTest, StartAndStopTable) {
    VisibilityOptions = kVisibilityGrid;
    // Missing callbacks and zero scales: 1, nothing changed.
    EXPECT_EQ(CaptureControl(1, nullptr, &LogEnd, &LogVector, nullptr), 1);
    EXPECT_EQ(CaptureControl(1, &LogAttr, nullptr, &LogVector, nullptr), 1);
    EXPECT_EQ(CaptureControl(1, &LogAttr, &LogEnd, nullptr, nullptr), 1);
    view_.virtualScaleY = 0.0;
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(Capture.state, kCaptureIdle);
    view_.virtualScaleY = 1.0;
    // Stop and continue while idle: 1.
    EXPECT_EQ(CaptureAbort(), 1);
    EXPECT_EQ(Capture.state, kCaptureIdle);
    EXPECT_EQ(CaptureControl(0, nullptr, nullptr, nullptr, nullptr), 1);
    // A grid start answers the replay of the empty chain, sizes the grid and builds it.
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(Capture.state, kCaptureActive);
    EXPECT_EQ(Capture.backEnd, CaptureBackEnd::kGrid);
    EXPECT_EQ(CaptureGrid.cellCount, 224);
    EXPECT_EQ(CaptureStoreStateGet().reservedEnd, kCaptureStoreHeadSize + 224 * 32);
    // A continuation keeps the callbacks and the grid size, rebuilds the store.
    view_.screenWidth = 400;
    EXPECT_EQ(CaptureControl(0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Capture.attr, &LogAttr);
    EXPECT_EQ(CaptureGrid.cellsPerRow, 16);
    EXPECT_EQ(CaptureAbort(), 0);
    EXPECT_EQ(Capture.state, kCaptureIdle);
    // Without the grid option the scanline back end takes the capture; the stop ends it.
    VisibilityOptions = 0;
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(Capture.backEnd, CaptureBackEnd::kScanline);
    EXPECT_TRUE(ScanCapture.active);
    EXPECT_EQ(CaptureAbort(), 0);
    EXPECT_EQ(Capture.state, kCaptureIdle);
    EXPECT_FALSE(ScanCapture.active);
}

struct Reader {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    int U8() { return bytes.at(at++); }
    int S16() {
        const int v = static_cast<std::int16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
        at += 2;
        return v;
    }
    std::int32_t S32() {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(bytes.at(at + static_cast<std::size_t>(i))) << (8 * i);
        at += 4;
        return static_cast<std::int32_t>(u);
    }
    double F64() {
        std::uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(bytes.at(at + static_cast<std::size_t>(i))) << (8 * i);
        at += 8;
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
};
Reader g_exported;

void ReadExport(PagedFile* file) {
    g_exported = Reader{};
    ASSERT_EQ(StreamSeek(file, 0, 0), 0);
    std::uint8_t b;
    while (StreamRead(&b, 1, 1, file) == 1) g_exported.bytes.push_back(b);
}

void DrawExportScene(void*) {
    // Colour 256 on layer 5 (colour 5); a polygon with a surface; colour 0 on layer 1; a surface-less line;
    // layer 3 off: its attribute and polygon are not written; layer 2 visible again: its polygon is.
    OutputAttr(1, 5, 256, 77);
    auto square = Outline({{10, 10}, {30, 10}, {30, 20}, {10, 20}});
    square[1].flags = kCaptureEdgeNotDrawn;
    const CaptureSurface plane{{0.0, 0.0, 2.0, -8.0}, 5};  // z = 4
    EXPECT_EQ(CapturePolygonHook(&plane, 4, square.data()), 0);
    OutputAttr(2, 1, 0, 78);
    auto line = Outline({{100, 50}, {200, 50}});
    EXPECT_EQ(CapturePolygonHook(nullptr, 2, line.data()), 0);
    OutputAttr(1, 3, 3, 79);
    EXPECT_EQ(CapturePolygonHook(nullptr, 2, line.data()), 0);
    OutputAttr(1, 2, 2, 80);
    EXPECT_EQ(CapturePolygonHook(nullptr, 2, line.data()), 0);
}

TEST_F(CaptureTest, ExportFileFieldByField) {
    CaptureExportSwitch = 1;
    LayerColourSet(3, -3);
    const OutputAttrFn savedAttr = OutputAttr;
    OutputAttr = &LogAttr;
    OutputEndFn const savedEnd = OutputEnd;
    OutputEnd = &LogEnd;
    OutputVectorFn const savedVector = OutputVector;
    OutputVector = &LogVector;
    EXPECT_EQ(CaptureCommandRun(&DrawExportScene, nullptr, &ReadExport), 0);
    OutputAttr = savedAttr;
    OutputEnd = savedEnd;
    OutputVector = savedVector;
    EXPECT_EQ(Capture.state, kCaptureIdle);
    EXPECT_EQ(view_.viewKind, 0);
    // Every attribute still reached the saved output.
    EXPECT_EQ(g_log.size(), 4u);
    Reader& r = g_exported;
    // Attribute: kind 1, layer 5, colour 256 -> the layer's 5, value 77.
    EXPECT_EQ(r.U8(), 1);
    EXPECT_EQ(r.S16(), 1);
    EXPECT_EQ(r.S16(), 5);
    EXPECT_EQ(r.S16(), 5);
    EXPECT_EQ(r.S16(), 0);
    EXPECT_EQ(r.S32(), 77);
    // Polygon with surface: 4 vertices, a shade, the edge 1 -> 2 not drawn (0x8000 on x), the plane.
    EXPECT_EQ(r.U8(), 2);
    EXPECT_EQ(r.S16(), 4);
    EXPECT_EQ(r.U8(), 255);  // facing the viewer
    EXPECT_EQ(r.U8(), 0);
    const std::int32_t xy[4][2] = {{10, 10}, {30 | 0x8000, 10}, {30, 20}, {10, 20}};
    for (const auto& p : xy) {
        EXPECT_EQ(r.S32(), p[0]);
        EXPECT_EQ(r.S32(), p[1]);
    }
    EXPECT_DOUBLE_EQ(r.F64(), 0.0);
    EXPECT_DOUBLE_EQ(r.F64(), 0.0);
    EXPECT_DOUBLE_EQ(r.F64(), 4.0);  // c' = z0 at the first vertex
    // Attribute with colour 0 written as 7; the line without surface: negated count, no plane.
    EXPECT_EQ(r.U8(), 1);
    EXPECT_EQ(r.S16(), 2);
    EXPECT_EQ(r.S16(), 1);
    EXPECT_EQ(r.S16(), 7);
    EXPECT_EQ(r.S16(), 0);
    EXPECT_EQ(r.S32(), 78);
    EXPECT_EQ(r.U8(), 2);
    EXPECT_EQ(r.S16(), -2);
    EXPECT_EQ(r.U8(), 0);
    EXPECT_EQ(r.U8(), 0);
    EXPECT_EQ(r.S32(), 100);
    EXPECT_EQ(r.S32(), 50);
    EXPECT_EQ(r.S32(), 200 | 0x8000);  // a line's second edge is not drawn
    EXPECT_EQ(r.S32(), 50);
    // Layer 3 is off: nothing until layer 2's attribute and polygon.
    EXPECT_EQ(r.U8(), 1);
    EXPECT_EQ(r.S16(), 1);
    EXPECT_EQ(r.S16(), 2);
    EXPECT_EQ(r.S16(), 2);
    EXPECT_EQ(r.S16(), 0);
    EXPECT_EQ(r.S32(), 80);
    EXPECT_EQ(r.U8(), 2);
    EXPECT_EQ(r.S16(), -2);
    r.at += 2 + 16;
    EXPECT_EQ(r.U8(), 3);  // the end
    EXPECT_EQ(r.at, r.bytes.size());
}

TEST_F(CaptureTest, ExportDepthRangeAndScaledPlane) {
    CaptureExportSwitch = 1;
    ASSERT_EQ(Start(), 0);
    // 2 capture units per output pixel: the plane's a and b are multiplied by the step.
    CaptureGrid.stepX = 2;
    CaptureGrid.stepY = -2;  // a negative step multiplies the coordinates and divides the plane
    auto tri = Outline({{11, 10}, {40, 10}, {40, 30}});
    const CaptureSurface slope{{1.0, 0.0, 1.0, 0.0}, 1};  // z = -x
    ASSERT_EQ(CapturePolygonHook(&slope, 3, tri.data()), 0);
    EXPECT_EQ(Capture.polygonCount, 1);
    EXPECT_DOUBLE_EQ(Capture.depthMin, -40.0);
    EXPECT_DOUBLE_EQ(Capture.depthMax, -11.0);
    const CapturePolygon& p = CaptureBufferPolygon();
    EXPECT_DOUBLE_EQ(p.plane[0], 2.0);
    EXPECT_DOUBLE_EQ(p.plane[1], 0.0);
    // c' = a' fx + b' fy + z0: the first vertex at output x 5.5 (fx 0.5), depth -11.
    EXPECT_DOUBLE_EQ(p.plane[2], 2.0 * 0.5 - 11.0);
}

TEST_F(CaptureTest, PrepareTable) {
    // Preparation only needs the capture window and scales.
    CaptureViewSet(0, 0, 1, 1, 0, 0, 800, 600);
    const CaptureSurface flat = Flat(1.0);
    struct Case {
        const char* name;
        std::vector<CaptureInputVertex> input;
        bool surface;
        int result;
        std::vector<std::tuple<int, int, int>> prepared;  // x, y, flags
    };
    auto notDrawnLast = Outline({{10, 10}, {50, 10}, {50, 50}, {10, 10}});
    notDrawnLast[2].flags = kCaptureEdgeNotDrawn;
    const int nd = kCaptureEdgeNotDrawn, ns = kCaptureNoSurface;
    std::vector<Case> cases = {
        {"counter-clockwise kept", Outline({{10, 10}, {50, 10}, {50, 50}}), true, 0,
         {{10, 10, 0}, {50, 10, 0}, {50, 50, 0}}},
        {"clockwise reversed", Outline({{10, 10}, {50, 50}, {50, 10}}), true, 0,
         {{50, 10, 0}, {50, 50, 0}, {10, 10, 0}}},
        {"repeated last vertex dropped", Outline({{10, 10}, {50, 10}, {50, 50}, {10, 10}}), true, 0,
         {{10, 10, 0}, {50, 10, 0}, {50, 50, 0}}},
        {"line: second edge not drawn", Outline({{10, 10}, {50, 10}}), false, 0, {{10, 10, ns}, {50, 10, nd | ns}}},
        {"outside on one side skipped", Outline({{900, 10}, {950, 10}, {950, 50}}), true, 1, {}},
        {"surface-less line across the window skipped", Outline({{-10, 300}, {900, 300}}), false, 1, {}},
        {"across the window with a surface clipped", Outline({{-100, 100}, {900, 100}, {900, 200}, {-100, 200}}),
         true, 0, {}},
        {"not-finite point with surface", Outline({{10, 10}, {NAN, 10}, {50, 50}}), true, -1, {}},
    };
    for (Case& c : cases) {
        const int got = CapturePolygonPrepare(c.surface ? &flat : nullptr, static_cast<int>(c.input.size()),
                                              c.input.data());
        EXPECT_EQ(got, c.result) << c.name;
        if (got != 0 || c.prepared.empty()) continue;
        const CapturePolygon& p = CaptureBufferPolygon();
        std::vector<std::tuple<int, int, int>> seen;
        for (const CaptureVertex& v : p.vertices) seen.emplace_back(v.x, v.y, v.flags);
        EXPECT_EQ(seen, c.prepared) << c.name;
    }
    // The clipped polygon: every vertex inside the window, the window borders not drawn.
    auto wide = Outline({{-100, 100}, {900, 100}, {900, 200}, {-100, 200}});
    ASSERT_EQ(CapturePolygonPrepare(&flat, 4, wide.data()), 0);
    const CapturePolygon& p = CaptureBufferPolygon();
    int drawn = 0;
    for (const CaptureVertex& v : p.vertices) {
        EXPECT_GE(v.x, 0);
        EXPECT_LE(v.x, 800);
        if (!(v.flags & kCaptureEdgeNotDrawn)) ++drawn;
    }
    EXPECT_EQ(drawn, 2);  // the two long edges
    EXPECT_EQ(p.depths.size(), p.vertices.size());
    EXPECT_DOUBLE_EQ(p.depths[0], 1.0);
    // The input positions were overwritten with the indices.
    EXPECT_EQ(wide[3].position, 3);
    // Each prepared vertex keeps its input position, the last one too (the per-vertex tables of the scanline
    // back end are indexed by it); a reversed outline reverses them.
    for (bool reversed : {false, true}) {
        auto tri = reversed ? Outline({{10, 10}, {50, 50}, {50, 10}}) : Outline({{10, 10}, {50, 10}, {50, 50}});
        ASSERT_EQ(CapturePolygonPrepare(&flat, 3, tri.data()), 0);
        std::vector<int> positions;
        for (const CaptureVertex& v : CaptureBufferPolygon().vertices) positions.push_back(v.position);
        EXPECT_EQ(positions, reversed ? (std::vector<int>{2, 1, 0}) : (std::vector<int>{0, 1, 2}));
    }
}

// ---- The grid back end end to end ------------------------------------------------------------------------

using Piece = std::tuple<int, int, int, int, int>;  // layer, x1, y1, x2, y2

// The pieces drawn, each with the layer of the pen in force, and the end kinds in order.
std::set<Piece> Pieces(std::vector<int>* ends) {
    std::set<Piece> out;
    int layer = -1;
    for (const std::string& line : g_log) {
        int a, b, c, d, e;
        if (std::sscanf(line.c_str(), "attr %d %d %d %d", &a, &b, &c, &d) == 4) layer = b;
        if (std::sscanf(line.c_str(), "vec %d %d %d %d", &a, &b, &c, &d) == 4) out.emplace(layer, a, b, c, d);
        if (std::sscanf(line.c_str(), "end %d", &e) == 1 && ends) ends->push_back(e);
    }
    return out;
}

void FeedScene() {
    // Square A (layer 1, depth 0), square B (layer 2, depth 10) over its upper right quarter, and a line
    // (layer 3, depth 5) crossing both: in front of A, behind B.
    auto a = Outline({{100, 100}, {300, 100}, {300, 300}, {100, 300}});
    auto b = Outline({{200, 200}, {400, 200}, {400, 400}, {200, 400}});
    auto line = Outline({{50, 250}, {450, 250}});
    const CaptureSurface za = Flat(0.0), zb = Flat(10.0), zl = Flat(5.0);
    ASSERT_EQ(CaptureAttrHook(1, 1, 1, 101), 0);
    ASSERT_EQ(CapturePolygonHook(&za, 4, a.data()), 0);
    ASSERT_EQ(CaptureAttrHook(1, 2, 2, 102), 0);
    ASSERT_EQ(CapturePolygonHook(&zb, 4, b.data()), 0);
    ASSERT_EQ(CaptureAttrHook(1, 3, 3, 103), 0);
    ASSERT_EQ(CapturePolygonHook(&zl, 2, line.data()), 0);
}

TEST_F(CaptureTest, GridReplayBothModesEmitTheSamePieces) {
    const std::set<Piece> expected = {
        // A: the edges of its upper right quarter are hidden (on layer 11).
        {1, 100, 100, 300, 100}, {1, 300, 100, 300, 200}, {11, 300, 200, 300, 300}, {11, 300, 300, 200, 300},
        {1, 200, 300, 100, 300}, {1, 100, 300, 100, 100},
        // B whole.
        {2, 200, 200, 400, 200}, {2, 400, 200, 400, 400}, {2, 400, 400, 200, 400}, {2, 200, 400, 200, 200},
        // The line: hidden across B.
        {3, 50, 250, 200, 250}, {13, 200, 250, 400, 250}, {3, 400, 250, 450, 250},
    };
    for (int options : {kVisibilityGrid, kVisibilityGrid | kVisibilityTestMode}) {
        VisibilityOptions = options;
        g_log.clear();
        ASSERT_EQ(Start(), 0) << options;
        FeedScene();
        g_log.clear();
        ASSERT_EQ(CaptureReplay(1), 0);
        std::vector<int> ends;
        EXPECT_EQ(Pieces(&ends), expected) << options;
        // Each entity ends once (end kind 1) when the next begins, and the last at the end.
        EXPECT_EQ(ends, (std::vector<int>{1, 1, 1})) << options;
        // The hidden pieces are drawn with the alternate layer's colour.
        bool alternatePen = false;
        for (const std::string& line : g_log) alternatePen |= line == "attr 5 13 13 103";
        EXPECT_TRUE(alternatePen) << options;
        EXPECT_EQ(CaptureAbort(), 0);
    }
}

TEST_F(CaptureTest, GridHiddenPiecesVanishWithoutAlternateLayer) {
    CaptureAlternateLayerSet(nullptr);
    VisibilityOptions = kVisibilityGrid;
    ASSERT_EQ(Start(), 0);
    FeedScene();
    g_log.clear();
    ASSERT_EQ(CaptureReplay(1), 0);
    const std::set<Piece> pieces = Pieces(nullptr);
    EXPECT_EQ(pieces.count(Piece{3, 50, 250, 200, 250}), 1u);
    EXPECT_EQ(pieces.count(Piece{3, 400, 250, 450, 250}), 1u);
    for (const Piece& p : pieces) EXPECT_GE(std::get<0>(p), 0);
    EXPECT_EQ(pieces.size(), 10u);  // 6 - 2 of A, 4 of B, 2 of the line
}

// The scanline back end on the same scene: each attribute entry again, then its visible segments, each
// after the marker attribute (32, 0, 0, the value of the vertex its edge ends at).
TEST_F(CaptureTest, ScanlineReplayGivesTheVisiblePiecesWithMarkers) {
    VisibilityOptions = kVisibilityGrid;
    ASSERT_EQ(Start(), 0);
    FeedScene();
    g_log.clear();
    ASSERT_EQ(CaptureReplay(1), 0);
    std::set<Piece> gridVisible;
    for (const Piece& p : Pieces(nullptr))
        if (std::get<0>(p) < 10) gridVisible.insert(p);
    ASSERT_EQ(CaptureAbort(), 0);

    VisibilityOptions = 0;
    const std::int32_t values[4] = {1000, 1001, 1002, 1003};
    ScanProducerTables = ScanVertexTables{0, nullptr, 4, values};
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Capture.backEnd, CaptureBackEnd::kScanline);
    FeedScene();
    g_log.clear();
    EXPECT_EQ(CaptureReplay(1), 0);
    ScanProducerTables = ScanVertexTables{};
    EXPECT_FALSE(ScanCapture.active);  // the run ends the back end

    // (layer, marker, x1, y1, x2, y2) of each segment; the entries in their order.
    std::set<std::tuple<int, int, int, int, int, int>> segments;
    std::vector<std::string> entries;
    int layer = -1, marker = -1;
    bool markerPending = false;
    for (const std::string& line : g_log) {
        int a, b, c, d;
        if (std::sscanf(line.c_str(), "attr %d %d %d %d", &a, &b, &c, &d) == 4) {
            EXPECT_FALSE(markerPending) << line;
            if (a == 32) {
                marker = d;
                markerPending = true;
            } else {
                layer = b;
                entries.push_back(line);
            }
        } else if (std::sscanf(line.c_str(), "vec %d %d %d %d", &a, &b, &c, &d) == 4) {
            EXPECT_TRUE(markerPending) << line;
            markerPending = false;
            segments.emplace(layer, marker, a, b, c, d);
        }
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"attr 1 1 1 101", "attr 1 2 2 102", "attr 1 3 3 103"}));
    const std::set<std::tuple<int, int, int, int, int, int>> expected = {
        // A: its upper right quarter is behind B.
        {1, 1001, 100, 100, 300, 100}, {1, 1002, 300, 100, 300, 200}, {1, 1003, 200, 300, 100, 300},
        {1, 1000, 100, 300, 100, 100},
        // B whole.
        {2, 1001, 200, 200, 400, 200}, {2, 1002, 400, 200, 400, 400}, {2, 1003, 400, 400, 200, 400},
        {2, 1000, 200, 400, 200, 200},
        // The line: in front of A, behind B.
        {3, 1001, 50, 250, 200, 250}, {3, 1001, 400, 250, 450, 250},
    };
    EXPECT_EQ(segments, expected);
    // The grid back end's visible pieces, each within one pixel.
    ASSERT_EQ(gridVisible.size(), segments.size());
    for (const Piece& p : gridVisible) {
        bool found = false;
        for (const auto& s : segments)
            found |= std::get<0>(s) == std::get<0>(p) && std::abs(std::get<2>(s) - std::get<1>(p)) <= 1 &&
                     std::abs(std::get<3>(s) - std::get<2>(p)) <= 1 && std::abs(std::get<4>(s) - std::get<3>(p)) <= 1 &&
                     std::abs(std::get<5>(s) - std::get<4>(p)) <= 1;
        EXPECT_TRUE(found) << std::get<0>(p) << ": " << std::get<1>(p) << "," << std::get<2>(p) << " "
                           << std::get<3>(p) << "," << std::get<4>(p);
    }
}

TEST_F(CaptureTest, GridAttributeRecords) {
    VisibilityOptions = kVisibilityGrid;
    ASSERT_EQ(Start(), 0);
    // Only kinds 1 and 2 (and those taken as 1) start a record; kind 4 is ignored, 30-32 dropped.
    EXPECT_EQ(CaptureAttrHook(5, 1, 1, 1), 1);
    EXPECT_EQ(CaptureAttrHook(3, 1, 1, 1), 1);
    EXPECT_EQ(CaptureAttrHook(4, 1, 1, 1), 0);
    EXPECT_EQ(CaptureAttrHook(31, 1, 1, 1), 0);
    EXPECT_EQ(CaptureRecordHead(), 0);
    ASSERT_EQ(CaptureAttrHook(1, 1, 1, 500), 0);
    const std::int32_t first = CaptureRecordCurrent();
    EXPECT_EQ(CaptureRecordHead(), first);
    // Without polygons the record is reused in place, except by kind 3 on a non-vertex record.
    ASSERT_EQ(CaptureAttrHook(2, 1, 1, 501), 0);
    EXPECT_EQ(CaptureRecordCurrent(), first);
    ASSERT_EQ(CaptureAttrHook(3, 1, 1, 502), 0);
    const std::int32_t vertex = CaptureRecordCurrent();
    EXPECT_NE(vertex, first);
    // Kind 5 with the same layer, alternate layer and colour records nothing.
    const std::int32_t reserved = CaptureStoreStateGet().reservedEnd;
    auto tri = Outline({{10, 10}, {50, 10}, {50, 50}});
    const CaptureSurface flat = Flat(0.0);
    ASSERT_EQ(CapturePolygonHook(&flat, 3, tri.data()), 0);
    const std::int32_t afterPolygon = CaptureStoreStateGet().reservedEnd;
    EXPECT_GT(afterPolygon, reserved);
    ASSERT_EQ(CaptureAttrHook(5, 1, 1, 503), 0);
    EXPECT_EQ(CaptureRecordCurrent(), vertex);
    // Another colour starts a new record (the held one has a polygon).
    ASSERT_EQ(CaptureAttrHook(5, 1, 4, 503), 0);
    EXPECT_NE(CaptureRecordCurrent(), vertex);
    // A polygon with no vertex is refused.
    EXPECT_EQ(CapturePolygonHook(&flat, 0, tri.data()), 1);
}

TEST_F(CaptureTest, GridReplayEndKindsOfHeadersAndVertices) {
    VisibilityOptions = kVisibilityGrid;
    ASSERT_EQ(Start(), 0);
    const CaptureSurface flat = Flat(0.0);
    auto first = Outline({{10, 10}, {60, 10}});
    auto second = Outline({{10, 50}, {60, 50}});
    ASSERT_EQ(CaptureAttrHook(2, 1, 1, 200), 0);  // a header
    ASSERT_EQ(CaptureAttrHook(3, 1, 1, 201), 0);  // its vertices, each with a line
    ASSERT_EQ(CapturePolygonHook(&flat, 2, first.data()), 0);
    ASSERT_EQ(CaptureAttrHook(3, 1, 1, 202), 0);
    ASSERT_EQ(CapturePolygonHook(&flat, 2, second.data()), 0);
    g_log.clear();
    ASSERT_EQ(CaptureReplay(1), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"attr 2 1 1 200", "end 2", "attr 3 1 1 201", "vec 10 10 60 10",
                                               "end 3", "attr 3 1 1 202", "vec 10 50 60 50", "end 3", "end 4"}));
}

int g_breaks = 0;
int AlwaysBreak() {
    ++g_breaks;
    return 1;
}

TEST_F(CaptureTest, GridReplayStopsAtAUserBreakAndContinues) {
    VisibilityOptions = kVisibilityGrid;
    ASSERT_EQ(Start(), 0);
    const CaptureSurface flat = Flat(0.0);
    // 40 entities of one line each: 2 work units per drawn piece (attributes and path), a break test at 75.
    for (int k = 0; k < 40; ++k) {
        ASSERT_EQ(CaptureAttrHook(1, 1, 1, 300 + k), 0);
        auto line = Outline({{10.0, 10.0 + k}, {60.0, 10.0 + k}});
        ASSERT_EQ(CapturePolygonHook(&flat, 2, line.data()), 0);
    }
    g_breaks = 0;
    const BreakPollHook saved = SetCheckUserBreakHook(&AlwaysBreak);
    g_log.clear();
    EXPECT_EQ(CaptureReplay(1), 0);  // a break is not an error
    SetCheckUserBreakHook(saved);
    EXPECT_EQ(g_breaks, 1);
    const std::set<Piece> part = Pieces(nullptr);
    EXPECT_GT(part.size(), 20u);
    EXPECT_LT(part.size(), 40u);
    // Continuing resumes after the last record reached; the rest comes out.
    g_log.clear();
    EXPECT_EQ(CaptureReplay(0), 0);
    const std::set<Piece> rest = Pieces(nullptr);
    EXPECT_EQ(part.size() + rest.size(), 40u);
}

TEST_F(CaptureTest, RenderProgressShowsEachStepOnce) {
    testing::internal::CaptureStdout();
    RenderProgress(0);
    RenderProgress(1);
    RenderProgress(1);
    RenderProgress(2);
    RenderProgress(0);
    RenderProgress(2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Preparing...\nRenderingRendering...\n");
}

// ---- Progress, registry, chain sets ------------------------------------------------------------------------

int g_loadedValue = 0;
std::string g_loadedSetting;
int RecordLoad(const char* setting, const char*, std::int32_t value) {
    g_loadedSetting = setting;
    g_loadedValue = value;
    return 0;
}

TEST(CaptureSupportFiles, RegisterAndLoad) {
    SupportFileRegistryClear();
    SupportFileLoadFn const saved = SupportFileLoadSet(&RecordLoad);
    EXPECT_EQ(SupportFileLoadByName("Shades"), 1);  // empty table
    EXPECT_EQ(SupportFileRegister("XXShades", "s", "d", 1), 1);
    EXPECT_EQ(SupportFileCount(), 0);
    EXPECT_EQ(SupportFileRegister("dfShades", "shades", "shades.txt", 4), 0);
    EXPECT_EQ(SupportFileLoadByName("SHADES"), 0);
    EXPECT_EQ(g_loadedValue, 4);
    // The same key again replaces its entry.
    EXPECT_EQ(SupportFileRegister("DFshades", "other", "o.txt", 9), 0);
    EXPECT_EQ(SupportFileCount(), 1);
    EXPECT_EQ(SupportFileLoadByName("shades"), 0);
    EXPECT_EQ(g_loadedSetting, "other");
    // Past the first ten entries the table grows and keeps them all.
    for (int k = 0; k < 11; ++k)
        ASSERT_EQ(SupportFileRegister(("DFkey" + std::to_string(k)).c_str(), "s", "d", 100 + k), 0);
    EXPECT_EQ(SupportFileLoadByName("KEY10"), 0);
    EXPECT_EQ(g_loadedValue, 110);
    EXPECT_EQ(SupportFileLoadByName("nothing"), 1);
    EXPECT_EQ(SupportFileLoadByName(""), 1);
    // Until the loader lands, a load answers 1.
    SupportFileLoadSet(nullptr);
    EXPECT_EQ(SupportFileLoadByName("key1"), 1);
    SupportFileLoadSet(saved);
    SupportFileRegistryClear();
}

TEST(CaptureChainSets, ChainToSetAndBack) {
    Viewport a{}, b{}, c{};
    Viewport* const savedHead = ActiveChainHead;
    ActiveChainHead = &a;
    a.chainNext = &b;
    b.chainNext = &c;
    c.chainNext = nullptr;
    ViewportSetNode* const set = ViewportSetOfChain();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count, 3);
    EXPECT_EQ(set->viewports[0], &a);
    EXPECT_EQ(set->viewports[2], &c);
    ViewportChainFromSet(ViewportSetWith(ViewportSetWith(nullptr, &c), &a));
    EXPECT_EQ(ActiveChainHead, &c);
    EXPECT_EQ(c.chainNext, &a);
    EXPECT_EQ(a.chainNext, nullptr);
    ViewportSetDiscardAll();
    ActiveChainHead = savedHead;
}

// ---- The alternate layer by name ----------------------------------------------------------------------------

class CaptureAlternateLayerTest : public legacy_table_world::LegacyTableWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        saved_ = CaptureAlternateLayerSet(nullptr);
    }
    void TearDown() override {
        CaptureAlternateLayerSet(saved_);
        LegacyDatabaseForget();
        LegacyTableWorld::TearDown();
    }
    CaptureAlternateLayerFn saved_ = nullptr;
};

TEST_F(CaptureAlternateLayerTest, TheLayerNamedByThePrefixAndTheNameIsTheAlternate) {
    EXPECT_EQ(-1, CaptureAlternateLayer(0));  // no drawing bound
    LegacyDatabaseBind(first_, 0);
    const int walls = LayerFindOrCreateInTables("WALLS");
    const int doors = LayerFindOrCreateInTables("DOORS");
    const int hidden = LayerFindOrCreateInTables("DFWALLS");
    ASSERT_GE(walls, 0);
    ASSERT_GE(doors, 0);
    ASSERT_GE(hidden, 0);
    EXPECT_EQ(hidden, CaptureAlternateLayer(walls));
    EXPECT_EQ(-1, CaptureAlternateLayer(doors));   // no DFDOORS
    EXPECT_EQ(-1, CaptureAlternateLayer(hidden));  // no DFDFWALLS
    EXPECT_EQ(-1, CaptureAlternateLayer(-1));
    EXPECT_EQ(-1, CaptureAlternateLayer(30000));
}

}  // namespace
}  // namespace drafter
