// The grid visibility engine: helpers, record store, grid layout, polygon records and split points.
#include "display/capture/capture_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace drafter {
namespace {

TEST(CaptureGridHelpers, Divisions) {
    struct Case {
        int kind;  // 0 ceil, 1 round non-negative, 2 round signed
        std::int32_t a, b, expected;
    };
    const Case cases[] = {
        {1, 6, 4, 2},  {1, 1, 4, 0},  {1, 2, 4, 1},  {1, 7, 1, 7},   {1, 600, 13, 46}, {2, -6, 4, -2},
        {2, 6, 4, 2},  {2, -5, 4, -1}, {2, -7, 0, -7}, {0, 0, 5, 0},  {0, 6, 5, 2},     {0, 5, 5, 1},
        {0, 9, 1, 9},  {0, 600, 46, 14},
    };
    for (const Case& c : cases) {
        const std::int32_t got = c.kind == 0   ? DivCeil(c.a, c.b)
                                 : c.kind == 1 ? DivRoundNonNeg(c.a, c.b)
                                               : DivRoundSigned(c.a, c.b);
        EXPECT_EQ(got, c.expected) << c.kind << ": " << c.a << " / " << c.b;
    }
}

TEST(CaptureGridHelpers, GeometryPredicates) {
    EXPECT_EQ(ManhattanDistance(1, 2, -2, 6), 7);
    const std::int32_t p[2] = {0, 0}, q[2] = {10, 5}, v1[2] = {4, 0}, v2[2] = {4, 9};
    EXPECT_EQ(EdgeYAtX(5, p, q), 3);  // 2.5 rounded away from zero
    EXPECT_EQ(EdgeYAtX(5, q, p), 2);  // from the other end: 5 - 2.5, away from zero
    EXPECT_EQ(EdgeYAtX(4, v1, v2), -1);  // vertical edge
    EXPECT_EQ(EdgeYAtX(4, v1, v1), 0);   // a single point at that x
    EXPECT_EQ(EdgeYAtX(3, v1, v1), -1);
    EXPECT_EQ(PointSideOfLine(5, 1, 0, 0, 10, 0), 1);  // left of an eastward line (y up)
    EXPECT_EQ(PointSideOfLine(5, -1, 0, 0, 10, 0), 0);
    EXPECT_EQ(PointSideOfLine(5, 0, 0, 0, 10, 0), 1);  // on it
    EXPECT_EQ(PointSideOfLine(3, 3, 3, 3, 3, 3), 1);
    EXPECT_EQ(PointSideOfLine(3, 4, 3, 3, 3, 3), 0);
    EXPECT_EQ(CompareWithTolerance(1.0, 1.05, 0.1), 0);
    EXPECT_EQ(CompareWithTolerance(1.0, 2.0, 0.1), -1);
    EXPECT_EQ(CompareWithTolerance(2.0, 1.0, 0.1), 1);
    const double plane[3] = {1.0, 2.0, 3.0};
    EXPECT_DOUBLE_EQ(PlaneDepthAt(plane, 4.0, 5.0), -(10.0 + 4.0 + 3.0));
    // Within the counts the grid asks for (ten steps from the value itself).
    for (int x : {1, 2, 3, 5, 9, 16, 169, 170, 225, 10000}) {
        const int r = IntSqrtApprox(x);
        EXPECT_LE(std::abs(r * r - x), 2 * r + 1) << x;
    }
    EXPECT_EQ(IntSqrtApprox(169.0), 13);
}

TEST(CaptureGridLayout, EightHundredBySixHundred) {
    CaptureGridSize(800, 600, 1.0, 1.0);
    EXPECT_EQ(CaptureGrid.cellsPerRow, 16);
    EXPECT_EQ(CaptureGrid.cellsPerColumn, 14);
    EXPECT_EQ(CaptureGrid.cellWidth, 50);
    EXPECT_EQ(CaptureGrid.cellHeight, 43);
    EXPECT_EQ(CaptureGrid.cellCount, 224);
    EXPECT_EQ(CaptureGrid.stepX, 1);
    // A portrait viewport sets its x count first and still has about 224 cells.
    CaptureGridSize(600, 800, 1.0, 1.0);
    EXPECT_EQ(CaptureGrid.cellsPerRow, 14);
    EXPECT_EQ(CaptureGrid.cellsPerColumn, 16);
    // Scale steps: 4 capture units per pixel divide, a quarter multiplies.
    CaptureGridSize(800, 600, 4.0, 0.25);
    EXPECT_EQ(CaptureGrid.stepX, 4);
    EXPECT_EQ(CaptureGrid.stepY, -4);
    EXPECT_EQ(CaptureGrid.captureWidth, 3200);
    EXPECT_EQ(CaptureGrid.captureHeight, 150);
    EXPECT_EQ(CaptureToOutput(-10.0, 4), -2);  // -2.5 truncated toward zero
    EXPECT_EQ(CaptureToOutput(3.0, -4), 12);
}

class CaptureStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CaptureStoreOpen(), 0);
        VisibilityOptions = 0;
    }
    void TearDown() override {
        CaptureStoreClose();
        VisibilityOptions = 0;
    }
};

TEST_F(CaptureStoreTest, AccessPositionsAndPads) {
    std::uint8_t data[4] = {1, 2, 3, 4};
    std::uint8_t back[8] = {};
    // A write beyond the written end pads with zeros (more than one pad chunk).
    ASSERT_EQ(CaptureStoreAccess(450, data, 4, 1), 0);
    CaptureStoreState s = CaptureStoreStateGet();
    EXPECT_EQ(s.writtenEnd, 454);
    EXPECT_EQ(s.position, 454);
    EXPECT_EQ(s.lastKind, kCaptureAccessWrite);
    // "Here" continues a write after a write.
    ASSERT_EQ(CaptureStoreAccess(kCaptureStoreHere, data, 4, 1), 0);
    EXPECT_EQ(CaptureStoreStateGet().writtenEnd, 458);
    ASSERT_EQ(CaptureStoreAccess(448, back, 8, 0), 0);
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[2], 1);
    EXPECT_EQ(back[5], 4);
    // Read after read continues where the read ended.
    ASSERT_EQ(CaptureStoreAccess(kCaptureStoreHere, back, 2, 0), 0);
    EXPECT_EQ(back[0], 3);
    EXPECT_EQ(back[1], 4);
    // "Here" after another kind of access has no position: positioning error, kind none.
    ASSERT_EQ(CaptureStoreAccess(kCaptureStoreHere, data, 2, 1), 1);
    s = CaptureStoreStateGet();
    EXPECT_EQ(s.position, -1);
    EXPECT_EQ(s.lastKind, kCaptureAccessNone);
    // Reading past the written end is a reading error.
    EXPECT_EQ(CaptureStoreAccess(456, back, 8, 0), 2);
    // Reservations hand out offsets without writing.
    EXPECT_EQ(CaptureStoreReserve(136), 0);
    EXPECT_EQ(CaptureStoreReserve(24), 136);
    EXPECT_EQ(CaptureStoreRemaining(100), 60);
    CaptureStoreReset();
    s = CaptureStoreStateGet();
    EXPECT_EQ(s.reservedEnd, 0);
    EXPECT_EQ(s.writtenEnd, 0);
    EXPECT_EQ(s.lastKind, kCaptureAccessNone);
}

CapturePolygon Pentagon() {
    CapturePolygon p;
    p.link = 1234;
    p.plane[0] = 0.5;
    p.plane[1] = -0.25;
    p.plane[2] = 7.0;
    const int xy[5][2] = {{10, 10}, {60, 5}, {90, 40}, {50, 80}, {5, 50}};
    for (int i = 0; i < 5; ++i) {
        CaptureVertex v;
        v.flags = i == 3 ? kCaptureEdgeNotDrawn : 0;
        v.x = xy[i][0];
        v.y = xy[i][1];
        v.position = i;
        p.vertices.push_back(v);
    }
    return p;
}

TEST_F(CaptureStoreTest, FiveVertexPolygonRoundTrip) {
    CaptureStoreReserve(kCaptureStoreHeadSize);
    const std::int32_t at = CaptureStoreReserve(CapturePolygonRecordSize(5));
    CapturePolygon p = Pentagon();
    p.vertices[2].splitCount = 3;
    p.vertices[2].splitWord = 999;
    ASSERT_EQ(CapturePolygonStore(p, at), 0);
    ASSERT_EQ(CapturePolygonLoad(at), 0);
    const CapturePolygon& q = CaptureBufferPolygon();
    EXPECT_EQ(q.link, 1234);
    EXPECT_EQ(q.plane[1], -0.25);
    ASSERT_EQ(q.vertices.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(q.vertices[i].x, p.vertices[i].x);
        EXPECT_EQ(q.vertices[i].y, p.vertices[i].y);
        EXPECT_EQ(q.vertices[i].flags, p.vertices[i].flags);
        EXPECT_EQ(q.vertices[i].position, p.vertices[i].position);
    }
    EXPECT_EQ(q.vertices[2].splitCount, 3);
    EXPECT_EQ(q.vertices[2].splitWord, 999);
    EXPECT_EQ(CapturePolygonTopVertex(q), 3);
    // The image: count at 34, first vertex at 36, record of 40 + 24 x 5 bytes.
    std::vector<std::uint8_t> image;
    CapturePolygonImage(p, &image);
    EXPECT_EQ(image.size(), 160u);
    EXPECT_EQ(image[34], 5);
    EXPECT_EQ(image[36 + 4], 10);
}

TEST_F(CaptureStoreTest, GridCellsAndClampedAddresses) {
    CaptureGridSize(800, 600, 1.0, 1.0);
    CaptureStoreReserve(kCaptureStoreHeadSize);
    ASSERT_EQ(CaptureGridInit(), 0);
    EXPECT_EQ(CaptureGrid.base, kCaptureStoreHeadSize);
    EXPECT_EQ(CaptureStoreStateGet().writtenEnd, kCaptureStoreHeadSize + 224 * 32);
    EXPECT_EQ(CaptureCellAddress(0, 0), kCaptureStoreHeadSize);
    EXPECT_EQ(CaptureCellAddress(51, 44), kCaptureStoreHeadSize + (16 + 1) * 32);
    // Outside the grid: the border cell.
    EXPECT_EQ(CaptureCellAddress(-5, -5), kCaptureStoreHeadSize);
    EXPECT_EQ(CaptureCellAddress(5000, 5000), kCaptureStoreHeadSize + 223 * 32);
    CaptureCell cell;
    ASSERT_EQ(CaptureCellRead(CaptureCellAddress(400, 300), &cell), 0);
    EXPECT_EQ(cell.entryCount, 0);
    EXPECT_EQ(cell.entryEdge, kCaptureEntryVoid);
    EXPECT_EQ(cell.coverDepth, kCaptureEmptyCoverDepth);
}

struct Visited {
    std::vector<std::pair<std::int32_t, int>> entries;
    std::vector<std::int32_t> covers;
};
int VisitEntry(void* context, std::int32_t polygon, std::int16_t edge) {
    static_cast<Visited*>(context)->entries.emplace_back(polygon, edge);
    return 0;
}
int VisitCover(void* context, std::int32_t polygon, std::int16_t) {
    static_cast<Visited*>(context)->covers.push_back(polygon);
    return 0;
}

TEST_F(CaptureStoreTest, CellWalkNewestFirstAcrossNodes) {
    CaptureGridSize(800, 600, 1.0, 1.0);
    CaptureStoreReserve(kCaptureStoreHeadSize);
    ASSERT_EQ(CaptureGridInit(), 0);
    const std::int32_t cellAt = CaptureCellAddress(100, 100);
    // 12 entries: two nodes; entry 5 covers the cell, entry 7 is void.
    for (int k = 0; k < 12; ++k) {
        const std::int16_t edge = k == 5 ? kCaptureEntryCovers : k == 7 ? kCaptureEntryVoid : static_cast<std::int16_t>(k);
        ASSERT_EQ(CaptureCellAddEntry(cellAt, 1000 + k, edge), 0);
    }
    for (int loaded : {0, 1}) {
        ASSERT_EQ(CaptureCellRead(cellAt, &CaptureCellBuffer()), 0);
        EXPECT_EQ(CaptureCellBuffer().entryCount, 12);
        Visited seen;
        ASSERT_EQ(CaptureCellWalk(loaded, &seen, &VisitEntry, &VisitCover), 0);
        std::vector<std::int32_t> order;
        for (auto& e : seen.entries) order.push_back(e.first);
        EXPECT_EQ(order, (std::vector<std::int32_t>{1011, 1010, 1009, 1008, 1006, 1004, 1003, 1002, 1001, 1000}));
        EXPECT_EQ(seen.covers, std::vector<std::int32_t>{1005});
    }
    // A visitor's answer stops the walk.
    auto stop = [](void*, std::int32_t polygon, std::int16_t) -> int { return polygon == 1009 ? 7 : 0; };
    EXPECT_EQ(CaptureCellWalk(0, nullptr, stop, nullptr), 7);
}

TEST_F(CaptureStoreTest, SplitPointNodesGrowAtTwoAndEleven) {
    CaptureStoreReserve(kCaptureStoreHeadSize);
    CapturePolygon p;
    for (auto xy : {std::pair{0, 0}, std::pair{100, 0}, std::pair{100, 100}}) {
        CaptureVertex v;
        v.x = xy.first;
        v.y = xy.second;
        p.vertices.push_back(v);
    }
    const std::int32_t at = CaptureStoreReserve(CapturePolygonRecordSize(3));
    ASSERT_EQ(CapturePolygonStore(p, at), 0);
    // A crossing line through (px, 0), running towards +y (dir 1) or -y (dir -1).
    auto add = [&](int edge, std::int32_t px, std::int32_t py, int dir) {
        const std::int32_t point[2] = {px, py};
        const std::int32_t a[2] = {px, py - 10 * dir}, b[2] = {px, py + 10 * dir};
        return CaptureSplitPointAdd(&p, at, edge, point, a, b, nullptr);
    };
    // The edge start (0, 0) lies on the side PointSideOfLine answers 1 for a +y line: complemented.
    ASSERT_EQ(add(0, 5, 0, 1), 0);
    EXPECT_EQ(p.vertices[0].splitCount, 1);
    EXPECT_EQ(p.vertices[0].splitWord, -1 - 5);
    const std::int32_t reserved = CaptureStoreStateGet().reservedEnd;
    ASSERT_EQ(add(0, 10, 0, -1), 0);
    EXPECT_EQ(CaptureStoreStateGet().reservedEnd, reserved + 44);  // the 2nd value starts a node
    for (int k = 3; k <= 10; ++k) ASSERT_EQ(add(0, 10 * k, 0, -1), 0);
    EXPECT_EQ(CaptureStoreStateGet().reservedEnd, reserved + 44);
    ASSERT_EQ(add(0, 110, 0, -1), 0);
    EXPECT_EQ(CaptureStoreStateGet().reservedEnd, reserved + 88);  // the 11th another
    ASSERT_EQ(CapturePolygonLoad(at), 0);
    EXPECT_EQ(CaptureBufferPolygon().vertices[0].splitCount, 11);
    std::vector<std::int32_t> values;
    ASSERT_EQ(CaptureSplitPoints(CaptureBufferPolygon(), 0, &values), 0);
    ASSERT_EQ(values.size(), 11u);
    EXPECT_EQ(values[0], -6);
    EXPECT_EQ(values[1], 10);
    EXPECT_EQ(values[9], 100);
    EXPECT_EQ(values[10], 110);
    // A split point at the start vertex takes its side from the end vertex (100, 100) in counting mode:
    // the +y line through (100, 0) has it on the line, so the value 0 is complemented.
    ASSERT_EQ(add(1, 100, 0, 1), 0);
    EXPECT_EQ(p.vertices[1].splitWord, -1);
    // The vertical line's other direction leaves it uncomplemented.
    ASSERT_EQ(add(2, 100, 100, -1), 0);
    EXPECT_EQ(p.vertices[2].splitCount, 1);
    EXPECT_EQ(p.vertices[2].splitWord, 0);
}

TEST_F(CaptureStoreTest, SplitPointsInTestModeSkipDuplicatesAndEnds) {
    VisibilityOptions = kVisibilityTestMode;
    CaptureStoreReserve(kCaptureStoreHeadSize);
    CapturePolygon p;
    for (auto xy : {std::pair{0, 0}, std::pair{100, 0}}) {
        CaptureVertex v;
        v.x = xy.first;
        v.y = xy.second;
        p.vertices.push_back(v);
    }
    const std::int32_t at = CaptureStoreReserve(CapturePolygonRecordSize(2));
    const std::int32_t a[2] = {0, -10}, b[2] = {0, 10};
    const std::int32_t start[2] = {0, 0}, end[2] = {100, 0}, mid[2] = {40, 0}, other[2] = {60, 0};
    ASSERT_EQ(CaptureSplitPointAdd(&p, at, 0, start, a, b, nullptr), 0);  // at the start: nothing
    ASSERT_EQ(CaptureSplitPointAdd(&p, at, 0, end, a, b, nullptr), 0);    // at N: nothing
    EXPECT_EQ(p.vertices[0].splitCount, 0);
    ASSERT_EQ(CaptureSplitPointAdd(&p, at, 0, mid, a, b, nullptr), 0);
    ASSERT_EQ(CaptureSplitPointAdd(&p, at, 0, mid, b, a, nullptr), 0);  // duplicate
    EXPECT_EQ(p.vertices[0].splitCount, 1);
    ASSERT_EQ(CaptureSplitPointAdd(&p, at, 0, other, a, b, nullptr), 0);
    ASSERT_EQ(CaptureSplitPointAdd(&p, at, 0, other, a, b, nullptr), 0);  // duplicate within the node
    EXPECT_EQ(p.vertices[0].splitCount, 2);
    // A not-drawn edge records nothing in test mode.
    p.vertices[1].flags = kCaptureEdgeNotDrawn;
    ASSERT_EQ(CaptureSplitPointAdd(&p, at, 1, mid, a, b, nullptr), 0);
    EXPECT_EQ(p.vertices[1].splitCount, 0);
}

}  // namespace
}  // namespace drafter
