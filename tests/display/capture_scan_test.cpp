// The scanline back end: pieces as they reach the engine, the progress rule, depth scaling, the block pools
// and the entries. The back end end to end is in capture_test.cpp.
#include "display/capture/capture_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/capture/capture.h"
#include "geometry/view_services.h"

namespace drafter {
namespace {

std::vector<ScanPieceRecord> g_pieces;
void RecordPiece(const ScanPieceRecord& piece) {
    g_pieces.push_back(piece);
}

std::vector<int> g_ends;
int RecordEnd(int kind) {
    g_ends.push_back(kind);
    return 0;
}

// The back end open on its own, one capture unit per output pixel, pieces recorded.
class ScanBackEnd : public ::testing::Test {
protected:
    void SetUp() override {
        savedGrid_ = CaptureGrid;
        CaptureGrid.stepX = CaptureGrid.stepY = 1;
        savedEnd_ = Capture.end;
        Capture.end = &RecordEnd;
        g_pieces.clear();
        g_ends.clear();
        savedRecorder_ = ScanPieceRecorderSet(&RecordPiece);
        ASSERT_EQ(ScanCaptureBegin(), 0);
    }
    void TearDown() override {
        ScanCaptureEnd();
        ScanPieceRecorderSet(savedRecorder_);
        ScanProducerTables = ScanVertexTables{};
        Capture.end = savedEnd_;
        CaptureGrid = savedGrid_;
    }
    CaptureGridParams savedGrid_{};
    OutputEndFn savedEnd_ = nullptr;
    ScanPieceRecorder savedRecorder_ = nullptr;
};

// A prepared polygon of n vertices on a circle (positions 0..n-1); notDrawn lists the vertices whose edge
// is not drawn.
CapturePolygon Ring(int n, std::initializer_list<int> notDrawn = {}, bool surface = true) {
    CapturePolygon p;
    for (int i = 0; i < n; ++i) {
        CaptureVertex v;
        v.x = 100 + i * 10;
        v.y = 100 + (i % 2) * 5;
        v.position = i;
        v.flags = surface ? 0 : kCaptureNoSurface;
        p.vertices.push_back(v);
        p.depths.push_back(1.0);
    }
    for (int i : notDrawn) p.vertices[static_cast<std::size_t>(i)].flags |= kCaptureEdgeNotDrawn;
    p.shade = surface ? 1 : 0;
    return p;
}

std::vector<int> XsOf(const ScanPieceRecord& piece) {
    std::vector<int> xs;
    for (int i = 0; i < piece.count; ++i) xs.push_back(piece.vertices[i].x / kScanUnitsPerPixel);
    return xs;
}

TEST_F(ScanBackEnd, PieceTable) {
    const CaptureSurface surface{{0, 0, 1, 0}, 1};
    std::vector<std::uint8_t> flags(16, 0);
    flags[1] = 1;
    struct Piece {
        int mode;
        std::vector<int> xs;  // the vertices, by x (100 + 10 x input position)
        std::uint16_t edgeBits;
    };
    struct Case {
        const char* name;
        CapturePolygon polygon;
        bool surface;
        bool flagTable;
        std::vector<Piece> pieces;
    };
    const std::vector<Case> cases = {
        // 12: the first 8, then the first, the eighth and the last four; the cut edges are not drawn.
        {"12 vertices", Ring(12), true, false,
         {{0, {100, 110, 120, 130, 140, 150, 160, 170}, 0xFE}, {0, {100, 170, 180, 190, 200, 210}, 0x3D}}},
        {"9 vertices", Ring(9), true, false,
         {{0, {100, 110, 120, 130, 140, 150, 160, 170}, 0xFE}, {0, {100, 170, 180}, 0x5}}},
        {"8 vertices", Ring(8), true, false, {{0, {100, 110, 120, 130, 140, 150, 160, 170}, 0xFF}}},
        {"3 vertices, the edge from the second not drawn", Ring(3, {1}), true, false, {{0, {100, 110, 120}, 0x3}}},
        {"3 vertices, the flag table marks the second", Ring(3), true, true, {{0, {100, 110, 120}, 0x207}}},
        {"line", Ring(2, {1}), true, false, {{1, {100, 110}, 0x2}}},
        {"line, both ends not drawn", Ring(2, {0, 1}), true, false, {}},
        {"line, one end not drawn, the other flagged", Ring(2, {0}), true, true, {}},
        {"line without surface", Ring(2, {1}, false), false, false, {{2, {100, 110}, 0x2}}},
        {"12 without surface", Ring(12, {}, false), false, false,
         {{2, {100, 110, 120, 130, 140, 150, 160, 170}, 0xFE}, {2, {100, 170, 180, 190, 200, 210}, 0x3D}}},
    };
    for (const Case& c : cases) {
        g_pieces.clear();
        ScanProducerTables = c.flagTable ? ScanVertexTables{16, flags.data(), 0, nullptr} : ScanVertexTables{};
        ASSERT_EQ(ScanPolygonAdd(&c.polygon, c.surface ? &surface : nullptr), 0) << c.name;
        ASSERT_EQ(g_pieces.size(), c.pieces.size()) << c.name;
        for (std::size_t k = 0; k < c.pieces.size(); ++k) {
            EXPECT_EQ(g_pieces[k].mode, c.pieces[k].mode) << c.name << " piece " << k;
            EXPECT_EQ(XsOf(g_pieces[k]), c.pieces[k].xs) << c.name << " piece " << k;
            EXPECT_EQ(g_pieces[k].edgeBits, c.pieces[k].edgeBits) << c.name << " piece " << k;
        }
    }
    // Faces: two pieces each of 12 and 9, one each of 8 and the two triangles.
    EXPECT_EQ(ScanEngine.faceCount, 2 + 2 + 1 + 1 + 1);
    EXPECT_EQ(ScanEngine.outlineCount, 1);
}

TEST_F(ScanBackEnd, RecordNumbersFollowTheSurface) {
    const CaptureSurface a{{0, 0, 1, 0}, 1}, b{{0, 0, 1, -1}, 1};
    const CapturePolygon tri = Ring(3), twelve = Ring(12), bare = Ring(2, {1}, false);
    ASSERT_EQ(ScanPolygonAdd(&tri, &a), 0);
    ASSERT_EQ(ScanPolygonAdd(&twelve, &a), 0);  // the same surface: the same record, both pieces
    ASSERT_EQ(ScanPolygonAdd(&tri, &b), 0);
    ASSERT_EQ(ScanPolygonAdd(&bare, nullptr), 0);  // without surface: always a new record
    ASSERT_EQ(ScanPolygonAdd(&bare, nullptr), 0);
    ASSERT_EQ(ScanPolygonAdd(&tri, &b), 0);  // the surface record was reset by the bare lines
    std::vector<int> records;
    for (const ScanPieceRecord& p : g_pieces) records.push_back(p.record);
    EXPECT_EQ(records, (std::vector<int>{1, 1, 1, 2, 3, 4, 5}));
}

TEST_F(ScanBackEnd, EntriesAndTheKindZeroEntry) {
    EXPECT_EQ(ScanAttrRecord(1, 1, 2, 3, 40), 0);
    EXPECT_EQ(ScanAttrRecord(1, 32, 0, 0, 7), 0);  // markers are not stored
    EXPECT_EQ(ScanAttrRecord(1, 4, 0, 0, 7), 0);   // nor kind-4 attributes
    EXPECT_EQ(ScanAttrRecord(0, 4, 0, 0, 0), 0);   // a kind-4 end is
    EXPECT_EQ(ScanCapture.entryCount, 2);
    EXPECT_EQ(ScanEngine.primitiveCount, 2);
    // Kind 0 ends the back end and sends end 0.
    EXPECT_EQ(ScanAttrRecord(0, 0, 0, 0, 0), -1);
    EXPECT_EQ(g_ends, (std::vector<int>{0}));
    EXPECT_FALSE(ScanCapture.active);
    EXPECT_FALSE(ScanEngine.active);
    EXPECT_EQ(ScanAttrRecord(1, 1, 2, 3, 40), -1);
    const CapturePolygon tri = Ring(3);
    EXPECT_EQ(ScanPolygonAdd(&tri, nullptr), -1);
    EXPECT_EQ(ScanCaptureRun(nullptr), -1);
    EXPECT_EQ(g_ends, (std::vector<int>{0}));
}

// ---- Depth scaling -------------------------------------------------------------------------------------------

TEST(ScanEngineDepths, EqualAndSpreadDepths) {
    EXPECT_EQ(DepthRangeEmpty(1.0, 1.0), 1);
    EXPECT_EQ(DepthRangeEmpty(1.0, 1.0 + 1e-12), 1);
    EXPECT_EQ(DepthRangeEmpty(1e20, 1e20 * (1.0 + 1e-12)), 1);  // relatively equal
    EXPECT_EQ(DepthRangeEmpty(0.0, 1.0), 0);
    const ScanVertex tri[3] = {{0, 0, 0}, {40, 0, 0}, {0, 40, 0}};
    struct Case {
        std::vector<float> depths;
        double min, max;
        std::vector<std::int16_t> expected;
    };
    const std::vector<Case> cases = {
        // Equal depths: every vertex halfway.
        {{3.0f, 3.0f, 3.0f}, 3.0, 3.0, {8191, 8191, 8191}},
        // min -> 0, max -> the range, the middle -> trunc(0.5 + 8191.5).
        {{0.0f, 5.0f, 10.0f}, 0.0, 10.0, {0, 8192, 0x3FFF}},
        {{-4.0f, -2.0f, 0.0f}, -4.0, 0.0, {0, 8192, 0x3FFF}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ScanEngineInit(kScanDepthRange, 0), 0);
        ASSERT_EQ(ScanEngineAddPolygon(kScanModeFace, 3, tri, 0x7, 1, 0, nullptr, c.depths.data()), 0);
        ScanEngineDepthScale(c.min, c.max);
        EXPECT_EQ(ScanEngineNodeDepths(), c.expected) << c.min << " " << c.max;
    }
    ScanEngineStop();
    EXPECT_FALSE(ScanEngine.active);
}

// ---- The progress rule ---------------------------------------------------------------------------------------

std::vector<int> g_shown;
int g_breakTests = 0;
int CountBreak() {
    ++g_breakTests;
    return 0;
}
int DialogUp(void*) {
    return 0;
}
void Tile(void*, const char* text) {
    int p = -1;
    const char* digits = std::strpbrk(text, "0123456789");
    if (digits) std::sscanf(digits, "%d", &p);
    g_shown.push_back(p);
}

TEST(ScanEngineProgress, ReportPointsAndPercentages) {
    struct Case {
        int faces, outlines;  // work = outlines + 2 x faces
        std::vector<int> shown;
        int breakTests;  // the test before the run and one at each report point short of the end
    };
    const std::vector<Case> cases = {
        // 20: a report point every 30 units: only the end is shown.
        {10, 0, {100}, 2},
        // 100: the percentage rule, by thirds of a percent below 14, then by tenths.
        {0, 100, {1, 2, 3, 5, 7, 10, 14, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 17},
        // 5000: every 300 units.
        {0, 5000, {6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66, 72, 78, 84, 90, 96, 100}, 18},
    };
    const BreakPollHook savedBreak = SetCheckUserBreakHook(&CountBreak);
    ScanReportHooks hooks;
    hooks.dialogState = &DialogUp;
    hooks.setErrorTile = &Tile;
    const ScanReportHooks savedHooks = ScanReportHooksSet(hooks);
    int report = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(ScanEngineInit(kScanDepthRange, 0), 0);
        ASSERT_EQ(ScanEngineCount(), 0);
        for (int k = 0; k < c.faces; ++k) {
            const std::int16_t x = static_cast<std::int16_t>(k * 10);
            const ScanVertex tri[3] = {{x, 0, 0}, {static_cast<std::int16_t>(x + 8), 0, 0}, {x, 8, 0}};
            ASSERT_EQ(ScanEngineAddPolygon(kScanModeFace, 3, tri, 0x7, k + 1, 0, nullptr, nullptr), 0);
        }
        for (int k = 0; k < c.outlines; ++k) {
            const ScanVertex line[2] = {{0, static_cast<std::int16_t>(k % 1000), 0}, {8, static_cast<std::int16_t>(k % 1000), 0}};
            ASSERT_EQ(ScanEngineAddPolygon(kScanModeOutline, 2, line, 0x2, k + 1, 0, nullptr, nullptr), 0);
        }
        EXPECT_EQ(ScanEngineWork(), c.outlines + 2 * c.faces);
        ScanEngineDepthScale(0.0, 0.0);
        g_shown.clear();
        g_breakTests = 0;
        EXPECT_EQ(ScanEngineRun(&report), 0);
        EXPECT_EQ(g_shown, c.shown) << ScanEngineWork();
        EXPECT_EQ(g_breakTests, c.breakTests) << ScanEngineWork();
        // Every drawn edge is visible (nothing overlaps): one segment each, all in record 1.
        int more = 0;
        ASSERT_EQ(ScanEngineNextRecord(&more), 0);
        EXPECT_EQ(more, 1);
        int segments = 0;
        std::int16_t x1, y1, x2, y2;
        std::int32_t a, marker;
        while (ScanEngineNextSegment(&x1, &y1, &x2, &y2, &a, &marker, &more) == 0 && more) ++segments;
        EXPECT_EQ(segments, 3 * c.faces + c.outlines);
        ASSERT_EQ(ScanEngineNextRecord(&more), 0);
        EXPECT_EQ(more, 0);  // past the primitive count: the engine stops
        EXPECT_FALSE(ScanEngine.active);
    }
    EXPECT_EQ(ScanReportSpacing(29), 30);
    EXPECT_EQ(ScanReportSpacing(30), 0);
    EXPECT_EQ(ScanReportSpacing(2999), 0);
    EXPECT_EQ(ScanReportSpacing(3000), 300);
    ScanReportHooksSet(savedHooks);
    SetCheckUserBreakHook(savedBreak);
}

int g_breakAt = 0;
int BreakOnThird() {
    return ++g_breakTests == g_breakAt ? 1 : 0;
}
std::vector<std::string> g_errors;
void ErrorTile(void*, const char* text) {
    g_errors.emplace_back(text);
}

TEST(ScanEngineProgress, UserBreakStopsTheEngine) {
    const BreakPollHook savedBreak = SetCheckUserBreakHook(&BreakOnThird);
    ScanReportHooks hooks;
    hooks.dialogState = &DialogUp;
    hooks.showError = &ErrorTile;
    const ScanReportHooks savedHooks = ScanReportHooksSet(hooks);
    int report = 0;
    for (int breakAt : {1, 3}) {
        ASSERT_EQ(ScanEngineInit(kScanDepthRange, 0), 0);
        ASSERT_EQ(ScanEngineCount(), 0);
        for (int k = 0; k < 100; ++k) {
            const ScanVertex line[2] = {{0, static_cast<std::int16_t>(k), 0}, {8, static_cast<std::int16_t>(k), 0}};
            ASSERT_EQ(ScanEngineAddPolygon(kScanModeOutline, 2, line, 0x2, 1, 0, nullptr, nullptr), 0);
        }
        g_breakTests = 0;
        g_breakAt = breakAt;
        g_errors.clear();
        EXPECT_EQ(ScanEngineRun(&report), -1);
        EXPECT_FALSE(ScanEngine.active);
        // A break before any work shows nothing in the dialog; later it shows 427/5.
        EXPECT_EQ(g_errors.size(), breakAt == 1 ? 0u : 1u);
    }
    EXPECT_EQ(ScanEngineRun(&report), -1);  // not active
    ScanReportHooksSet(savedHooks);
    SetCheckUserBreakHook(savedBreak);
}

// ---- Block pools ---------------------------------------------------------------------------------------------

TEST(BlockPools, AllocChainAndFree) {
    VertexBlockPool pool;
    auto* first = static_cast<std::uint8_t*>(BlockPoolAlloc(5, &pool));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.blocks, 1);
    EXPECT_EQ(first, pool.first + kBlockPoolLinkSize);  // after the link word
    EXPECT_EQ(pool.next, first + 8);                    // 5 rounds to 8
    auto* second = static_cast<std::uint8_t*>(BlockPoolAlloc(8, &pool));
    EXPECT_EQ(second, first + 8);
    EXPECT_EQ(BlockPoolAlloc(1, &pool), static_cast<void*>(second + 8));
    // A request that does not fit in the rest takes a new block, linked from the first.
    const std::size_t rest = static_cast<std::size_t>(pool.first + kBlockPoolBlockSize - pool.next);
    auto* third = static_cast<std::uint8_t*>(BlockPoolAlloc(rest + 1, &pool));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(pool.blocks, 2);
    std::uint8_t* link = nullptr;
    std::memcpy(&link, pool.first, sizeof link);
    EXPECT_EQ(link, pool.current);
    EXPECT_EQ(third, pool.current + kBlockPoolLinkSize);
    std::memcpy(&link, pool.current, sizeof link);
    EXPECT_EQ(link, nullptr);
    // Exactly the rest of a block fits.
    const std::size_t left = static_cast<std::size_t>(pool.current + kBlockPoolBlockSize - pool.next);
    EXPECT_NE(BlockPoolAlloc(left, &pool), nullptr);
    EXPECT_EQ(pool.blocks, 2);
    // More than a block can hold is refused.
    EXPECT_EQ(BlockPoolAlloc(kBlockPoolBlockSize, &pool), nullptr);
    EXPECT_EQ(BlockPoolAlloc(1, nullptr), nullptr);
    BlockPoolFree(&pool);
    EXPECT_EQ(pool.first, nullptr);
    EXPECT_EQ(pool.current, nullptr);
    EXPECT_EQ(pool.blocks, 0);
}

}  // namespace
}  // namespace drafter
