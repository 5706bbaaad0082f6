// The boundary tracer on edge lists made by hand: loops around seeds (squares, an arc side, crossing and
// split shapes, a circle), the failures (seed on an edge, outside with and without the inside test, an open
// outline, nothing to meet), the inside test's rays through ends and tangents, the edges' boxes, and the
// numeric helpers beside the tracer.
#include "commands/hatch/boundary_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/hatch/boundary_edges.h"
#include "commands/hatch/hatch_state.h"
#include "display/viewport.h"
#include "editing/entity_chain.h"

namespace drafter {
namespace boundary_trace_test {

constexpr double kPi = 3.14159265358979323846;

// One row of a test's edge list. The builders L, A and C fill only the fields their kind uses and
// leave the others 0, so a Piece can be copied into a BoundaryEdge without looking at its kind.
struct Piece {
    int kind;
    double x1, y1, x2, y2, bulge;  // lines and arcs
    double cx, cy, r;              // circles
};
Piece L(double x1, double y1, double x2, double y2) {
    return {kEdgeLine, x1, y1, x2, y2, 0, 0, 0, 0};
}
// The bulge is the tangent of a quarter of the sweep, positive when the arc runs counterclockwise
// from the first point to the second. A bulge of 1.0 is therefore a half circle with the chord as
// its diameter.
Piece A(double x1, double y1, double x2, double y2, double bulge) {
    return {kEdgeArc, x1, y1, x2, y2, bulge, 0, 0, 0};
}
Piece C(double cx, double cy, double r) {
    return {kEdgeCircle, 0, 0, 0, 0, 0, cx, cy, r};
}
// The sides run counterclockwise from the lower left corner and each starts where the one before
// ended, so a loop traced inside has a positive area.
std::vector<Piece> Square(double x0, double y0, double x1, double y1) {
    return {L(x0, y0, x1, y0), L(x1, y0, x1, y1), L(x1, y1, x0, y1), L(x0, y1, x0, y0)};
}
// The first list is taken by value, so appending to it leaves the caller's list as it was.
std::vector<Piece> Join(std::vector<Piece> a, const std::vector<Piece>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An edge list owned by the test.
class Edges {
public:
    // EXPECT is used here because gtest's ASSERT macros return from the function, which a
    // constructor does not allow. The append answers null for a degenerate piece, so each piece
    // given to this class must have a real length or radius.
    explicit Edges(const std::vector<Piece>& pieces) {
        EXPECT_EQ(0, BoundaryEdgeListAlloc(&list_));
        // Sources are numbered from 100 in the order of the pieces. The trace test relies on this:
        // a record whose edge has a source below 100 did not come from the list.
        ObjectId source = 100;
        for (const Piece& p : pieces) {
            BoundaryEdge e{};
            e.kind = p.kind;
            e.source = source++;
            e.start = Point3(p.x1, p.y1, 0);
            e.end = Point3(p.x2, p.y2, 0);
            e.bulge = p.bulge;
            e.centre = Point3(p.cx, p.cy, 0);
            e.radius = p.r;
            EXPECT_NE(nullptr, BoundaryEdgeAppend(list_, e));
        }
    }
    ~Edges() { BoundaryEdgeListFree(&list_); }
    // The tracer and the list walk take the address of the list pointer, while RayCrossingsCount
    // takes the list itself, so callers of that one dereference the result.
    BoundaryEdgeList** holder() { return &list_; }

private:
    BoundaryEdgeList* list_ = nullptr;
};

// The signed area of a closed chain (arcs add their segments).
double Area(const EntityChain* chain) {
    // The shoelace sum over the chords gives the polygon's area, and each arc adds the segment
    // between its chord and its curve. For the ArcSide case the two chords cancel to 0 and the
    // arc, radius 5 and sweep pi, adds 0.5 * 25 * pi = 39.27. A clockwise loop comes out negative,
    // and so does the segment of a negative sweep.
    double area = 0.0;
    for (const ChainRecord* r = chain->first; r; r = r->next) {
        area += 0.5 * (r->start.x * r->end.y - r->end.x * r->start.y);
        if (r->kind != kChainPieceLine) area += 0.5 * r->radius * r->radius * (r->sweep - std::sin(r->sweep));
    }
    return area;
}

// Every end is the next record's start, the last end the first start.
bool Closed(const EntityChain* chain) {
    // An empty chain passes because the loop body never runs, so the caller has to check first
    // that there is a record. A single record has to end at its own start.
    for (const ChainRecord* r = chain->first; r; r = r->next) {
        const ChainRecord* n = r->next ? r->next : chain->first;
        if (std::hypot(r->end.x - n->start.x, r->end.y - n->start.y) > 1e-6) return false;
    }
    return true;
}

// One seed with its edges and the expected answer. The cases with Nearest in their name give a
// direction of 0, 0, which names no ray; the others that matter for a ray give a vector that need
// not have unit length, such as 1, 1.
struct TraceCase {
    const char* name;
    std::vector<Piece> pieces;
    double sx, sy, dx, dy;
    int flags;
    int code;
    double area;  // when traced
    int records;  // when traced (0: not checked)
};

// gtest builds a new fixture for each parameter, so every case starts with its own empty chain.
// Freeing it in TearDown also covers a test that left early through an ASSERT.
class BoundaryTraceTest : public ::testing::TestWithParam<TraceCase> {
protected:
    void TearDown() override { EntityChainFree(&chain_); }
    EntityChain* chain_ = EntityChainCreate();
};

TEST_P(BoundaryTraceTest, TracesTheLoopAroundTheSeedOrRefuses) {
    const TraceCase& k = GetParam();
    Edges edges(k.pieces);
    const double direction[2] = {k.dx, k.dy};
    const int code = BoundaryTrace(Point3(k.sx, k.sy, 0), direction, edges.holder(), chain_, k.flags);
    // The code is asserted before anything else because it decides what the chain may hold; with a
    // wrong code the checks below would have no meaning.
    ASSERT_EQ(k.code, code);
    // A refused outside seed still hands back the loop it traced, so a kTraceOutside row with a
    // record count gets the same checks as a finished trace.
    if (code == kTraceDone || (code == kTraceOutside && k.records > 0)) {
        ASSERT_NE(nullptr, chain_->first);
        EXPECT_TRUE(Closed(chain_));
        EXPECT_NEAR(k.area, Area(chain_), 1e-6);
        if (k.records) {
            EXPECT_EQ(k.records, EntityChainCount(chain_));
        }
        for (const ChainRecord* r = chain_->first; r; r = r->next) {
            // The pointer is asserted before its source is read, since a record without an edge
            // would otherwise end the whole test run instead of failing one case.
            const BoundaryEdge* e = BoundaryRecordEdge(r);
            ASSERT_NE(nullptr, e);
            EXPECT_GE(e->source, 100u) << "every piece names the edge it was cut from";
        }
    }
    // These three answers must leave the chain empty. kTraceOutside is not among them because its
    // loop stays in the chain.
    if (code == kTraceOpen || code == kTraceNoEdge || code == kTraceOnEdge) {
        EXPECT_EQ(nullptr, chain_->first);
    }
}

// Half of a circle of radius 5, about 39.27. The arc side with a chord of 10 and the circle cut
// through its centre both enclose this area.
const double kHalfDisk = 25.0 * kPi / 2.0;

// The overlap of the crossing squares is 5 by 5, so 25; the rest of the first square is 100 - 25 =
// 75 with six corners, two of them where the outlines cross. The dividing line at x = 5 cuts the
// top and bottom sides, so each half has four records. From 15, 5 the loop goes round the square
// clockwise, hence -100. The open outline lacks its top side, and in RayMeetsNothing the ray
// leaves 5, 5 away from the only line at x = 0.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BoundaryTraceTest,
    ::testing::Values(
        TraceCase{"SquareNearest", Square(0, 0, 10, 10), 5, 4, 0, 0, 0, kTraceDone, 100.0, 4},
        TraceCase{"SquareAlongX", Square(0, 0, 10, 10), 5, 5, 1, 0, 0, kTraceDone, 100.0, 4},
        TraceCase{"SquareRayThroughCorner", Square(0, 0, 10, 10), 5, 5, 1, 1, 0, kTraceDone, 100.0, 4},
        TraceCase{"SquareAlongMinusY", Square(0, 0, 10, 10), 2, 8, 0, -1, 0, kTraceDone, 100.0, 4},
        TraceCase{"ArcSide", {L(0, 10, 0, 0), A(0, 0, 0, 10, 1.0)}, 2, 5, 1, 0, 0, kTraceDone, kHalfDisk, 2},
        TraceCase{"ArcSideNearest", {L(0, 10, 0, 0), A(0, 0, 0, 10, 1.0)}, 4, 5, 0, 0, 0, kTraceDone, kHalfDisk, 2},
        TraceCase{"Circle", {C(0, 0, 5)}, 1, 0, 0, 0, 0, kTraceDone, 25.0 * kPi, 2},
        TraceCase{"CrossingSquares", Join(Square(0, 0, 10, 10), Square(5, 5, 15, 15)), 7, 7, 1, 0, 0, kTraceDone,
                  25.0, 4},
        TraceCase{"CrossingSquaresOuterPart", Join(Square(0, 0, 10, 10), Square(5, 5, 15, 15)), 2, 2, 1, 0, 0,
                  kTraceDone, 75.0, 6},
        TraceCase{"SplitLeftHalf", Join(Square(0, 0, 10, 10), {L(5, 0, 5, 10)}), 2, 5, 1, 0, 0, kTraceDone, 50.0, 4},
        TraceCase{"SplitRightHalf", Join(Square(0, 0, 10, 10), {L(5, 0, 5, 10)}), 7, 5, -1, 0, 0, kTraceDone, 50.0, 4},
        TraceCase{"CircleCutByLine", {C(0, 0, 5), L(0, -6, 0, 6)}, 2, 0, 1, 0, 0, kTraceDone, kHalfDisk, 0},
        TraceCase{"SeedOnEdge", Square(0, 0, 10, 10), 10, 5, 0, 0, 0, kTraceOnEdge, 0, 0},
        TraceCase{"SeedWithinToleranceOfEdge", Square(0, 0, 10, 10), 5, 1e-7, 1, 0, 0, kTraceOnEdge, 0, 0},
        TraceCase{"OutsideRefused", Square(0, 0, 10, 10), 15, 5, -1, 0, 0, kTraceOutside, -100.0, 4},
        TraceCase{"OutsideNearestRefused", Square(0, 0, 10, 10), 15, 5, 0, 0, 0, kTraceOutside, -100.0, 4},
        TraceCase{"OutsideKeptWithoutTest", Square(0, 0, 10, 10), 15, 5, -1, 0, kTraceNoInsideTest, kTraceDone,
                  -100.0, 4},
        TraceCase{"OpenOutline", {L(0, 10, 0, 0), L(0, 0, 10, 0), L(10, 0, 10, 10)}, 5, 5, 1, 0, 0, kTraceOpen, 0, 0},
        TraceCase{"RayMeetsNothing", {L(0, 0, 0, 10)}, 5, 5, 1, 0, 0, kTraceNoEdge, 0, 0},
        TraceCase{"EmptyList", {}, 5, 5, 0, 0, 0, kTraceNoEdge, 0, 0}),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

// A loop picked from two seeds of the same area is the same loop: the pieces on both sides of the start
// join again.
TEST(BoundaryTraceLoop, DoesNotDependOnTheSeed) {
    // Both seeds lie in the left half and their rays meet the dividing line at x = 5, one at y = 2
    // and the other at y = 7. The trace thus starts at different points of one edge.
    Edges edges(Join(Square(0, 0, 10, 10), {L(5, 0, 5, 10)}));
    const double x[2] = {1.0, 0.0};
    EntityChain* a = EntityChainCreate();
    EntityChain* b = EntityChainCreate();
    ASSERT_EQ(0, BoundaryTrace(Point3(1, 2, 0), x, edges.holder(), a, 0));
    ASSERT_EQ(0, BoundaryTrace(Point3(2, 7, 0), x, edges.holder(), b, 0));
    std::vector<std::pair<double, double>> pa, pb;
    for (const ChainRecord* r = a->first; r; r = r->next) pa.push_back({r->start.x, r->start.y});
    for (const ChainRecord* r = b->first; r; r = r->next) pb.push_back({r->start.x, r->start.y});
    // The start points are compared exactly and in order, so the two loops must agree in their
    // number of records and in which record comes first, not only in shape.
    EXPECT_EQ(pa, pb);
    EntityChainFree(&a);
    EntityChainFree(&b);
}

// ---- The inside test ------------------------------------------------------------------------------------

struct RayCase {
    const char* name;
    std::vector<Piece> pieces;
    double ox, oy, dx, dy;
    int crossings;  // -1: void
};

class RayCrossingsTest : public ::testing::TestWithParam<RayCase> {};

// The number itself is compared and not just its parity, so a ray that enters and leaves must give
// 2. A void ray gives -1, which keeps it apart from a clean ray that meets nothing and gives 0.
TEST_P(RayCrossingsTest, CountsCleanCrossingsAndVoidsEndsAndTangents) {
    const RayCase& k = GetParam();
    Edges edges(k.pieces);
    EXPECT_EQ(k.crossings, RayCrossingsCount(Point3(k.ox, k.oy, 0), k.dx, k.dy, *edges.holder()));
}

// The diagonal from 5, 5 hits the corner 10, 10, an end of two sides, so it is void. The ray from
// 5, 0 runs along the bottom side into its end. At y = 5 the ray only touches the circle of radius
// 5, while at y = 1 it enters and leaves. The arc is the upper half of its circle: the downward
// ray would meet the circle at 0, -5, where the arc does not pass, so it counts 0.
INSTANTIATE_TEST_SUITE_P(
    Rays, RayCrossingsTest,
    ::testing::Values(RayCase{"ThroughSide", Square(0, 0, 10, 10), 5, 5, 1, 0, 1},
                      RayCase{"ThroughCorner", Square(0, 0, 10, 10), 5, 5, 1, 1, -1},
                      RayCase{"ThroughEndOfSide", Square(0, 0, 10, 10), 5, 0, 1, 0, -1},
                      RayCase{"FromOutsideTwice", Square(0, 0, 10, 10), -5, 5, 1, 0, 2},
                      RayCase{"AwayFromEverything", Square(0, 0, 10, 10), 15, 5, 1, 0, 0},
                      RayCase{"TangentToCircle", {C(0, 0, 5)}, -10, 5, 1, 0, -1},
                      RayCase{"AcrossCircle", {C(0, 0, 5)}, -10, 1, 1, 0, 2},
                      RayCase{"IntoCircle", {C(0, 0, 5)}, 0, 0, 1, 0, 1},
                      RayCase{"MissesArcPart", {A(5, 0, -5, 0, 1.0)}, 0, 0, 0, -1, 0},
                      RayCase{"MeetsArcPart", {A(5, 0, -5, 0, 1.0)}, 0, 0, 0, 1, 1}),
    [](const ::testing::TestParamInfo<RayCase>& info) { return std::string(info.param.name); });

struct InsideCase {
    const char* name;
    double x, y;
    int inside;
};

class PointInsideLoopTest : public ::testing::TestWithParam<InsideCase> {};

// An L-shaped loop: inside, outside in its notch, near an edge, and on a corner (every ray passes through
// that end, so all 20 are void and the answer is 0).
TEST_P(PointInsideLoopTest, AnswersByTheParityOfACleanRay) {
    const InsideCase& k = GetParam();
    // A 10 by 10 square without its upper right quarter, drawn counterclockwise. The notch is the
    // part with both x and y above 5.
    Edges edges({L(0, 0, 10, 0), L(10, 0, 10, 5), L(10, 5, 5, 5), L(5, 5, 5, 10), L(5, 10, 0, 10), L(0, 10, 0, 0)});
    EntityChain* loop = EntityChainCreate();
    // The loop is made straight from the list, one record for each edge, so the inside test is
    // checked without depending on the tracer. First and Next walk through the same holder and
    // must not be mixed with another walk of this list.
    for (BoundaryEdge* e = BoundaryEdgeListFirst(edges.holder()); e; e = BoundaryEdgeListNext(edges.holder()))
        EntityChainAppend(loop, BoundaryChainRecordNew(*e));
    EXPECT_EQ(k.inside, PointInsideLoop(Point3(k.x, k.y, 0), loop, edges.holder()));
    EXPECT_EQ(k.inside, PointInsideLoop(Point3(k.x, k.y, 0), loop, edges.holder())) << "the same rays every time";
    EntityChainFree(&loop);
}

// The point 8, 8 lies within the loop's bounding box but in the notch, so a test of the box alone
// would answer wrongly. NearEdge stands 0.00001 inside the side at x = 10 and must still count as
// inside.
INSTANTIATE_TEST_SUITE_P(LShape, PointInsideLoopTest,
                         ::testing::Values(InsideCase{"Inside", 2, 2, 1}, InsideCase{"InsideUpperArm", 2, 8, 1},
                                           InsideCase{"InNotch", 8, 8, 0}, InsideCase{"FarOutside", 20, -3, 0},
                                           InsideCase{"NearEdge", 9.99999, 2, 1}, InsideCase{"OnCorner", 10, 5, 0}),
                         [](const ::testing::TestParamInfo<InsideCase>& info) { return std::string(info.param.name); });

// ---- Edges ----------------------------------------------------------------------------------------------

struct BoxCase {
    const char* name;
    Piece piece;
    // The order is least x, least y, greatest x, greatest y. The Line case shows it: from 3, 4 to
    // -1, 2 the box is -1, 2, 3, 4, whatever the direction of the edge.
    double box[4];
};

class EdgeBoxTest : public ::testing::TestWithParam<BoxCase> {};

// Without a view the margin is 0: an arc's side is the circle's where the arc passes that direction.
TEST_P(EdgeBoxTest, ArcSidesReachTheCircleOnlyWhereTheArcPasses) {
    const BoxCase& k = GetParam();
    // A session run before this test leaves the console's view: take the view's measures without one.
    Viewport* const kept = CurrentViewport;
    // The view has to be gone before the measures are taken and is put back right after, so the
    // geometry call below works with the measures taken here while other tests find the pointer
    // unchanged.
    CurrentViewport = nullptr;
    BoundaryViewExtents();
    CurrentViewport = kept;
    BoundaryEdge e{};
    e.kind = k.piece.kind;
    e.start = Point3(k.piece.x1, k.piece.y1, 0);
    e.end = Point3(k.piece.x2, k.piece.y2, 0);
    e.bulge = k.piece.bulge;
    e.centre = Point3(k.piece.cx, k.piece.cy, 0);
    e.radius = k.piece.r;
    // This call fills e.box as well as judging the piece. If it refused the piece, the comparison
    // below would read sides that were never worked out.
    ASSERT_EQ(1, BoundaryEdgeGeometry(&e));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(k.box[i], e.box[i], 1e-9) << "side " << i;
}

// The x and y offset, about 3.54, of a point at 45 degrees on a circle of radius 5. Arcs that end
// at these points stop short of the circle's extremes unless they pass over an axis direction.
const double kS = 5.0 * std::sqrt(0.5);
// A quarter circle has a sweep of pi / 2, and a quarter of that is pi / 8, so the bulge is about
// 0.414.
const double kQuarterBulge = std::tan(kPi / 8.0);

// The first arc goes from -45 to 45 degrees round 10, 0. It passes the +x direction, so its right
// side is 10 + 5 = 15, while the other three sides come from its ends. Drawn clockwise it must
// give the same box. The three quarter arc starts at +x, passes +y and -x and ends at -y, so it
// reaches the circle on all four sides.
INSTANTIATE_TEST_SUITE_P(
    Boxes, EdgeBoxTest,
    ::testing::Values(
        BoxCase{"ArcAcrossPlusX", A(10 + kS, -kS, 10 + kS, kS, kQuarterBulge), {10 + kS, -kS, 15, kS}},
        BoxCase{"ClockwiseArcAcrossPlusX", A(10 + kS, kS, 10 + kS, -kS, -kQuarterBulge), {10 + kS, -kS, 15, kS}},
        BoxCase{"ArcAcrossPlusY", A(kS, kS, -kS, kS, kQuarterBulge), {-kS, kS, kS, 5}},
        BoxCase{"UpperHalf", A(5, 0, -5, 0, 1.0), {-5, 0, 5, 5}},
        BoxCase{"LowerHalfClockwise", A(5, 0, -5, 0, -1.0), {-5, -5, 5, 0}},
        BoxCase{"ThreeQuarters", A(5, 0, 0, -5, std::tan(3 * kPi / 8)),
                {-5, -5, 5, 5}},
        BoxCase{"Circle", C(1, 2, 3), {-2, -1, 4, 5}},
        BoxCase{"Line", L(3, 4, -1, 2), {-1, 2, 3, 4}}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST(BoundaryEdgeGeometry, DegeneratePiecesAnswerZero) {
    BoundaryEdge shortLine{};
    shortLine.kind = kEdgeLine;
    // The start stays at 0, 0 from the initialiser, so the line is half the least length allowed
    // and must be refused.
    shortLine.end = Point3(kEdgeMinLength / 2, 0, 0);
    EXPECT_EQ(0, BoundaryEdgeGeometry(&shortLine));
    BoundaryEdge point{};
    point.kind = kEdgeCircle;
    point.radius = 0.0;
    EXPECT_EQ(0, BoundaryEdgeGeometry(&point));
    BoundaryEdgeList* list = nullptr;
    ASSERT_EQ(0, BoundaryEdgeListAlloc(&list));
    // The append refuses the same short line that the geometry refused and leaves the count at 0,
    // so walks over a list do not meet pieces without a usable geometry.
    EXPECT_EQ(nullptr, BoundaryEdgeAppend(list, shortLine)) << "a degenerate piece stays out of the list";
    EXPECT_EQ(0, BoundaryEdgeCount(list));
    // The free takes the pointer's address and sets it to null, so the caller is not left holding
    // a released list.
    BoundaryEdgeListFree(&list);
    EXPECT_EQ(nullptr, list);
}

// At 5, 0 on a circle round the origin the radius points along +x, so the tangent is +y for a
// positive bulge and -y for a negative one. The length is kEdgeTangentLength in both cases:
// neither the radius of 5 nor the bulge of -0.5 scales it.
TEST(BoundaryEdgeGeometry, ArcTangentsFollowTheBulge) {
    Vector3 t;
    EdgeEndTangent(Point3(5, 0, 0), Point3(0, 0, 0), 1.0, &t);
    EXPECT_NEAR(0.0, t.x, 1e-12);
    EXPECT_NEAR(kEdgeTangentLength, t.y, 1e-12);
    EdgeEndTangent(Point3(5, 0, 0), Point3(0, 0, 0), -0.5, &t);
    EXPECT_NEAR(-kEdgeTangentLength, t.y, 1e-12);
}

// ---- Numeric helpers ----------------------------------------------------------------------------------

TEST(BoundaryNumeric, CramerSolvesAndRefusesAZeroDeterminant) {
    double c0[3] = {2, 1, 1}, c1[3] = {1, 3, 2}, c2[3] = {1, 0, 0};  // columns of [[2,1,1],[1,3,0],[1,2,0]]
    double* columns[3] = {c0, c1, c2};
    const double rhs[3] = {4, 5, 6};
    double x[3] = {};
    ASSERT_EQ(0, SolveLinearCramer(3, columns, rhs, x));
    // 2a + b + c = 4, a + 3b = 5, a + 2b = 6 → b = -1, a = 8, c = -11.
    EXPECT_NEAR(8.0, x[0], 1e-12);
    EXPECT_NEAR(-1.0, x[1], 1e-12);
    EXPECT_NEAR(-11.0, x[2], 1e-12);
    // Cramer's rule puts the right side in the place of one column at a time, and the array of
    // pointers belongs to the caller, so it must come back in its first order.
    EXPECT_EQ(c0, columns[0]) << "the columns are put back";

    // The second column is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0 and there is
    // no single solution. Only the return value is checked here, not what is left in y.
    double s0[2] = {1, 2}, s1[2] = {2, 4};
    double* singular[2] = {s0, s1};
    const double r2[2] = {1, 1};
    double y[2] = {7, 7};
    EXPECT_EQ(-1, SolveLinearCramer(2, singular, r2, y));
}

TEST(BoundaryNumeric, DeterminantOfRows) {
    double r0[3] = {2, 0, 1}, r1[3] = {1, 3, 2}, r2[3] = {1, 1, 1};
    double* rows[3] = {r0, r1, r2};
    // 2(3 - 2) - 0 + 1(1 - 3) = 0
    EXPECT_NEAR(0.0, DeterminantRows(3, rows), 1e-12);
    // The array holds pointers to the rows, so this changes the matrix without building it again.
    // The determinant becomes 2 * (3 * 4 - 2 * 1) + 1 * (1 * 1 - 3 * 1) = 20 - 2 = 18.
    r2[2] = 4;
    EXPECT_NEAR(2 * (12 - 2) + 1 * (1 - 3), DeterminantRows(3, rows), 1e-12);
    // The row pointers must be in their first places afterwards; a row exchange made during the
    // reduction may not remain visible to the caller.
    EXPECT_EQ(r0, rows[0]);
    EXPECT_EQ(r2, rows[2]);
    double one[1] = {-3};
    double* single[1] = {one};
    EXPECT_EQ(-3.0, DeterminantRows(1, single));
}

// A bulge of 0 gives the plain chord, 5 for the 3, 4 step. A bulge of 1 on a chord of 10 gives a
// half circle of radius 5, about 15.71, and the sign makes no difference to the length. The last
// case is a quarter of the same circle, about 7.85.
TEST(BoundaryNumeric, BulgeSegmentLength) {
    EXPECT_NEAR(5.0, BulgeSegmentLength(0, 0, 3, 4, 0.0), 1e-12);
    EXPECT_NEAR(kPi * 5.0, BulgeSegmentLength(-5, 0, 5, 0, 1.0), 1e-12) << "half the circle on the chord";
    EXPECT_NEAR(kPi * 5.0, BulgeSegmentLength(-5, 0, 5, 0, -1.0), 1e-12);
    EXPECT_NEAR(2.0 * kPi * 5.0 * 0.25, BulgeSegmentLength(5, 0, 0, 5, kQuarterBulge), 1e-12);
}

struct DeviceCase {
    double x, y;
    std::int32_t ox, oy;
    int answer;
};

// With a scale of 2 the first point gives 21 and 40.5, which is stored as 40. Each axis is clamped
// by itself: 1e12 takes x to the greatest value while y is still 40. One clamped axis is enough
// for the answer -1.
TEST(BoundaryNumeric, ViewToDeviceClampsToThe32BitExtremes) {
    const DeviceCase cases[] = {
        {10.5, 20.25, 21, 40, 0},
        {1e12, 20.0, INT32_MAX, 40, -1},
        {10.0, -1e12, 20, INT32_MIN, -1},
        {-1e300, 1e300, INT32_MIN, INT32_MAX, -1},
    };
    for (const DeviceCase& k : cases) {
        std::int32_t x = 0, y = 0;
        EXPECT_EQ(k.answer, ViewToDeviceCheckedWith(0.0, 0.0, 2.0, 2.0, k.x, k.y, &x, &y)) << k.x << "," << k.y;
        EXPECT_EQ(k.ox, x);
        EXPECT_EQ(k.oy, y);
    }
}

// Each coordinate is multiplied by 1000 and moved up by 1000000000, so -1.0 becomes 999999000 and
// 10.0 becomes 1000010000. The value 0.0015 gives 1.5 before the shift, and the half is dropped.
TEST(BoundaryNumeric, BoxesToIntegersAndUnion) {
    const double inside[6] = {0.0015, -1.0, 2.5, 10.0, 20.0, 30.0};
    std::int32_t out[6];
    BoxToIntegerCoords(inside, out);
    EXPECT_EQ(1000000001, out[0]) << "the fraction dropped";
    EXPECT_EQ(999999000, out[1]);
    EXPECT_EQ(1000010000, out[3]);
    // The coordinate 2e6 would become 3000000000, beyond a 32 bit signed integer. One such value
    // replaces all six results by the defaults, including those that would fit.
    const double outside[6] = {0, 0, 0, 2e6, 0, 0};
    BoxToIntegerCoords(outside, out);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(kBoxIntegerDefault[i], out[i]);

    // The union is written into the first box: the first three values keep the lesser, the last
    // three the greater. The other box has 0.5 as its greatest x, so 1 stays, while its greatest y
    // of 3 takes the place of 1.
    double box[6] = {0, 0, 0, 1, 1, 1};
    const double other[6] = {-1, 0.5, 0.5, 0.5, 3, 0.5};
    BoxUnion(box, other);
    const double want[6] = {-1, 0, 0, 1, 3, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(want[i], box[i]);
}

}  // namespace boundary_trace_test
}  // namespace drafter

namespace drafter {
namespace boundary_trace_test {

// ---- The shared state's ray directions and start values -------------------------------------------------

TEST(HatchState, RayDirectionsByIndexAndFromAnAngle) {
    // The directions live in state shared by the whole program, so the test starts from a reset
    // and does not depend on what ran before it.
    HatchStateReset();
    struct RayCase {
        int index;
        double x, y;
    };
    // Index 0 holds no direction, 1 to 4 are the axis directions, and an index below 0 or at
    // kRayDirections, one past the end, gives the zero vector too.
    const RayCase cases[] = {{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 0, 1}, {4, 0, -1}, {-1, 0, 0}, {kRayDirections, 0, 0}};
    for (const RayCase& k : cases) {
        // Starting from 9, 9, 9 shows that the call writes all three coordinates, also for an
        // index out of range.
        Point3 d(9, 9, 9);
        RayDirectionGet(k.index, &d);
        EXPECT_DOUBLE_EQ(k.x, d.x) << k.index;
        EXPECT_DOUBLE_EQ(k.y, d.y) << k.index;
        EXPECT_EQ(0.0, d.z);
    }
    // The cosine of pi / 2 is not exactly 0 in floating point, which is why the checks below allow
    // a small difference.
    RayDirectionSetAngle(kRayDirectionAngle, kPi / 2);
    Point3 d;
    RayDirectionGet(kRayDirectionAngle, &d);
    EXPECT_NEAR(0.0, d.x, 1e-15);
    EXPECT_NEAR(1.0, d.y, 1e-15);
    HatchStateReset();
    RayDirectionGet(kRayDirectionAngle, &d);
    EXPECT_EQ(1.0, d.x) << "the table starts again";
    EXPECT_EQ(0, RayDirectionIndex());
}

TEST(HatchState, ContextInitTakesItsFlagsFromTheSettings) {
    HatchStateReset();
    HatchContext& c = HatchContextGet();
    // The fields are filled with values that differ from the start values, so the checks below can
    // tell a field that was cleared from one that was never touched.
    c.hatch = 77;
    c.remake = 1;
    c.pickCounter = 3;
    c.mode = kHatchModeBoundary;
    HatchAssociativeSetting() = 0;
    HatchDialogWorkingMode() = 0;
    HatchContextInit(&c);
    EXPECT_EQ(kNullObjectId, c.hatch);
    EXPECT_EQ(0, c.remake);
    EXPECT_EQ(0, c.pickCounter);
    EXPECT_EQ(nullptr, c.chains);
    EXPECT_EQ(0, c.associative);
    EXPECT_EQ(0, c.keepBoundaries);
    EXPECT_EQ(kHatchModeBoundary, c.mode) << "the mode is the command's to set";
    // The same context goes through a second initialisation, this time with both settings at 1,
    // which shows that the flags are read on each call and not kept from the first.
    HatchAssociativeSetting() = 1;
    HatchDialogWorkingMode() = 1;
    HatchContextInit(&c);
    EXPECT_EQ(1, c.associative);
    EXPECT_EQ(1, c.keepBoundaries);
    HatchDialogState state{};
    HatchDialogStateInit(&state);
    EXPECT_NE(nullptr, state.edges);
    EXPECT_EQ(0, state.directionIndex);
    EXPECT_EQ(1, state.mode);
    HatchStateReset();
}

}  // namespace boundary_trace_test
}  // namespace drafter
