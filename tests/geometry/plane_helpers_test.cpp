// Plane geometry helpers: implicit lines and their intersections, feet on segments, bulge arcs, circle
// and conic hits, circles of a radius touching two curves, the current arc and its view-dependent nearest
// point, and coordinate translation.
#include "geometry/plane_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/tolerance.h"
#include "geometry/view_services.h"

namespace drafter {
namespace plane_helpers_test {

constexpr double kEps = 1e-9;

// Restores the module records and the view hooks after each test.
class PlaneHelpers : public testing::Test {
protected:
    void SetUp() override {
        *CurrentArc() = CurrentArcSegment();
        *ArcHits() = ArcHitPair();
        savedUcs_ = *UcsTransforms();
    }
    void TearDown() override {
        SetPointToEyeHook(nullptr);
        SetPointFromEyeHook(nullptr);
        *UcsTransforms() = savedUcs_;
    }
    UcsTransformSet savedUcs_;
};

TEST_F(PlaneHelpers, LinesFromPointsAndTheirCrossings) {
    Line2 l;
    Line2FromCoords(1, 2, 4, 6, &l);
    EXPECT_EQ(4.0, l.a);
    EXPECT_EQ(-3.0, l.b);
    EXPECT_EQ(2.0, l.c);  // -(2 * -3 + 1 * 4)

    struct Case {
        const char* name;
        double p1[2], p2[2], p3[2], p4[2];
        int hit;
        double x, y;
    };
    const Case cases[] = {
        {"diagonals cross", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, 1, 1},
        {"axis lines", {-1, 3}, {5, 3}, {2, -4}, {2, 9}, 1, 2, 3},
        {"parallel", {0, 0}, {1, 1}, {0, 1}, {1, 2}, 0, 0, 0},
        {"one point only", {1, 1}, {1, 1}, {0, 2}, {2, 0}, 0, 0, 0},
        {"1e-12 rad apart", {0, 0}, {1, 0}, {0, 1}, {1, 1 + 1e-12}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double out[2] = {-7, -7};
        ASSERT_EQ(c.hit, IntersectLinesBy4Points(c.p1, c.p2, c.p3, c.p4, out)) << c.name;
        if (c.hit) {
            EXPECT_NEAR(c.x, out[0], kEps) << c.name;
            EXPECT_NEAR(c.y, out[1], kEps) << c.name;
        }
    }

    // The parallel test is relative: nearly parallel within the factor is no crossing, above it one.
    Line2 h{0, 1, 0}, tilted{1e-11, 1, 0}, steeper{1e-8, 1, -1};
    double x, y;
    EXPECT_EQ(0, IntersectLines2(&h, &tilted, &x, &y));
    EXPECT_EQ(1, IntersectLines2(&h, &steeper, &x, &y));
    EXPECT_NEAR(1e8, x, 1e-2);

    const double p[2] = {3, 4};
    Line2 xAxis{0, 2, 0};
    EXPECT_DOUBLE_EQ(4.0, DistanceToImplicitLine(p, &xAxis));
    double foot[3] = {9, 9, 9};
    FootOnImplicitLine(p, &xAxis, foot);
    EXPECT_NEAR(3.0, foot[0], kEps);
    EXPECT_NEAR(0.0, foot[1], kEps);
    EXPECT_EQ(0.0, foot[2]);
}

TEST_F(PlaneHelpers, FootClassificationAndNearestPointOnSegment) {
    const double a[3] = {0, 0, 1}, b[3] = {10, 0, 2};
    struct Case {
        double f[2];
        int code;
    };
    const Case cases[] = {{{5, 0}, 1},  {{-1, 0}, 2}, {{0, 0}, 3},
                          {{11, 0}, 4}, {{10, 0}, 5}, {{10.0001, 0}, 5}};
    for (const Case& c : cases) EXPECT_EQ(c.code, ClassifyFootOnSegment(c.f, a, b, 1e-6)) << c.f[0];

    double out[3];
    const double before[3] = {-3, 4, 0}, inside[3] = {4, -2, 0}, after[3] = {12, 1, 0};
    NearestOnSegmentPlanar(before, a, b, 1e-12, out);
    EXPECT_EQ(1.0, out[2]);  // a itself, z included
    NearestOnSegmentPlanar(after, a, b, 1e-12, out);
    EXPECT_EQ(10.0, out[0]);
    NearestOnSegmentPlanar(inside, a, b, 1e-12, out);
    EXPECT_NEAR(4.0, out[0], kEps);
    EXPECT_NEAR(0.0, out[1], kEps);

    // In plan the foot's z follows the segment; a segment vertical in plan answers its start.
    const double seg[6] = {0, 0, 0, 4, 0, 8};
    const double p[3] = {1, 5, 99};
    ASSERT_EQ(1, PlanFootOnSegmentLine(p, seg, out));
    EXPECT_NEAR(1.0, out[0], kEps);
    EXPECT_NEAR(2.0, out[2], kEps);
    const double vertical[6] = {1, 1, 0, 1, 1, 5}, flat[6] = {1, 1, 0, 1, 1, 0};
    EXPECT_EQ(1, PlanFootOnSegmentLine(p, vertical, out));
    EXPECT_EQ(99.0, out[2]);
    EXPECT_EQ(0, PlanFootOnSegmentLine(p, flat, out));

    // In space: the foot on the line through the segment; a point on that line comes back unchanged.
    const double diagonal[6] = {0, 0, 0, 2, 2, 2};
    const double q[3] = {0, 2, 1}, on[3] = {3, 3, 3};
    FootOnSegmentLine3(q, diagonal, out);
    EXPECT_NEAR(1.0, out[0], kEps);
    EXPECT_NEAR(1.0, out[1], kEps);
    EXPECT_NEAR(1.0, out[2], kEps);
    FootOnSegmentLine3(on, diagonal, out);
    EXPECT_EQ(3.0, out[2]);
}

TEST_F(PlaneHelpers, BulgeArcsBothWays) {
    const double p[3] = {0, 0, 5}, q[3] = {2, 0, 5};
    double centre[3], r, start, end;
    ArcFromBulge(p, q, 1.0, centre, &r, &start, &end);
    EXPECT_NEAR(1.0, centre[0], kEps);
    EXPECT_NEAR(0.0, centre[1], kEps);
    EXPECT_EQ(5.0, centre[2]);
    EXPECT_NEAR(1.0, r, kEps);
    EXPECT_NEAR(HalfTurn, start, kEps);
    EXPECT_NEAR(0.0, end, kEps);
    ArcFromBulge(p, q, -1.0, centre, &r, &start, &end);
    EXPECT_NEAR(0.0, start, kEps);
    EXPECT_NEAR(HalfTurn, end, kEps);

    // Radius to bulge over the same chord: counter-clockwise, a side point above the chord picks the
    // minor arc, one below it the major arc.
    const double below[2] = {1, -1}, above[2] = {1, 1};
    EXPECT_NEAR(std::tan(HalfTurn / 12), BulgeFromRad(p, q, 2.0, above, 1), 1e-12);
    EXPECT_NEAR(1.0 / std::tan(HalfTurn / 12), BulgeFromRad(p, q, 2.0, below, 1), 1e-9);
    EXPECT_NEAR(-std::tan(HalfTurn / 12), BulgeFromRad(p, q, 2.0, below, 0), 1e-12);
    EXPECT_EQ(1.0, BulgeFromRad(p, q, 1.0, below, 1));
    EXPECT_EQ(-1.0, BulgeFromRadius(p, q, 1.0, below, 0));

    // Arc to bulge and back.
    const double c[3] = {1, 1, 3};
    double a[3], b[3], bulge;
    ArcToBulge(c, 2.0, 0.5, 2.0, a, b, &bulge);
    EXPECT_EQ(3.0, a[2]);
    ArcFromBulge(a, b, bulge, centre, &r, &start, &end);
    EXPECT_NEAR(1.0, centre[0], 1e-9);
    EXPECT_NEAR(1.0, centre[1], 1e-9);
    EXPECT_NEAR(2.0, r, 1e-9);
    EXPECT_NEAR(0.5, start, 1e-9);
    EXPECT_NEAR(2.0, end, 1e-9);

    const double o[2] = {0, 0}, x[2] = {1, 0}, y[2] = {0, 1};
    EXPECT_NEAR(QuarterTurn, SweepAngle3Points(o, x, y, 1), kEps);
    EXPECT_NEAR(3 * QuarterTurn, SweepAngle3Points(o, x, y, 0), kEps);
}

// The signed sweep between two points of an arc: its sign says the direction; degenerate arcs give 0.
TEST_F(PlaneHelpers, ArcSweepBetweenTable) {
    struct Case {
        const char* name;
        double start[2], end[2], centre[2], radius;
        int ccw;
        double sweep;
    };
    const Case cases[] = {
        {"quarter counter-clockwise", {3, 1}, {1, 3}, {1, 1}, 2, 1, QuarterTurn},
        {"the same ends clockwise", {3, 1}, {1, 3}, {1, 1}, 2, 0, -3 * QuarterTurn},
        {"half turn either way", {2, 0}, {-2, 0}, {0, 0}, 2, 0, -2 * QuarterTurn},
        {"equal ends: no sweep", {0, 5}, {0, 5}, {0, 0}, 5, 1, 0},
        {"an end on the centre", {0, 0}, {0, 5}, {0, 0}, 5, 1, 0},
        {"no radius", {1, 0}, {0, 1}, {0, 0}, 0, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_NEAR(k.sweep, ArcSweepBetween(k.start, k.end, k.radius, k.centre, k.ccw), kEps);
    }
}

TEST_F(PlaneHelpers, CircleAndConicHits) {
    const double c1[3] = {0, 0, 5}, c2[3] = {8, 0, 5}, same[3] = {0, 0, 5}, touching[3] = {10, 0, 5};
    ASSERT_EQ(2, IntersectCirclesHits(c1, c2));
    for (double hx : {ArcHits()->x1, ArcHits()->x2}) EXPECT_NEAR(4.0, hx, kEps);
    EXPECT_NEAR(3.0, std::fabs(ArcHits()->y1), kEps);
    EXPECT_NEAR(-ArcHits()->y1, ArcHits()->y2, kEps);
    EXPECT_EQ(0, IntersectCirclesHits(c1, same));
    ASSERT_EQ(1, IntersectCirclesHits(c1, touching));
    EXPECT_NEAR(5.0, ArcHits()->x1, 1e-6);
    EXPECT_EQ(ArcHits()->x1, ArcHits()->x2);
    const double far[3] = {0, 20, 5};
    EXPECT_EQ(0, IntersectCirclesHits(c1, far));

    // A vertical line through a shifted circle, and a tangent line.
    const double circle[3] = {3, 4, 2};
    Line2 vertical{1, 0, -3}, tangent{1, 0, -5};
    ASSERT_EQ(2, IntersectLineCircleHits(&vertical, circle));
    EXPECT_NEAR(3.0, ArcHits()->x1, kEps);
    EXPECT_NEAR(4.0, std::fabs(ArcHits()->y1 - 4.0) + 2.0, kEps);
    EXPECT_EQ(1, IntersectLineCircleHits(&tangent, circle));
    EXPECT_NEAR(4.0, ArcHits()->y1, 1e-6);

    // The conic form of a circle, crossed by a sloped line (linear terms removed and restored).
    double conic[6];
    CircleConicRecord(3, 4, 2, conic);
    Line2 sloped;
    Line2FromCoords(0, 0, 6, 8, &sloped);  // through the centre
    double out[6];
    ASSERT_EQ(2, IntersectLineConic(&sloped, conic, out));
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(2.0, std::hypot(out[3 * i] - 3, out[3 * i + 1] - 4), kEps);
    Line2 miss{0, 1, -10};
    EXPECT_EQ(0, IntersectLineConic(&miss, conic, out));

    double tangents[2];
    const double inside[2] = {3, 5}, outside[2] = {3, 8};
    EXPECT_EQ(0, TangentAnglesFromPoint(inside, circle, tangents));
    ASSERT_EQ(2, TangentAnglesFromPoint(outside, circle, tangents));
    EXPECT_NEAR(3 * QuarterTurn + HalfTurn / 6, tangents[0], kEps);

    double through[3];
    const double p1[2] = {1, 0}, p2[2] = {-1, 0}, p3[2] = {0, 1}, p4[2] = {2, 0};
    ASSERT_EQ(1, CircleFrom3Points(p1, p2, p3, through));
    EXPECT_NEAR(0.0, through[0], kEps);
    EXPECT_NEAR(0.0, through[1], kEps);
    EXPECT_NEAR(1.0, through[2], kEps);
    EXPECT_EQ(0, CircleFrom3Points(p1, p2, p4, through));

    const double c3[3] = {3, 0, 7};
    double hits[6];
    ASSERT_EQ(2, IntersectOriginCircleCircle(2, c3, 2, hits));
    EXPECT_NEAR(1.5, hits[0], kEps);
    EXPECT_EQ(7.0, hits[2]);
}

TEST_F(PlaneHelpers, CurrentArcAnglesAndHits) {
    CurrentArcSegment* arc = CurrentArc();
    arc->p1[0] = 1;
    arc->p2[1] = 1;
    arc->bulge = std::tan(QuarterTurn / 4);  // a quarter turn counter-clockwise about the origin
    UpdateBulgeArc(1, 1, 1);
    EXPECT_NEAR(0.0, arc->centre[0], kEps);
    EXPECT_NEAR(1.0, arc->radius, kEps);
    EXPECT_NEAR(QuarterTurn, arc->end, kEps);
    EXPECT_EQ(0, arc->centreStale + arc->radiusStale + arc->anglesStale);

    arc->start = 0.5;
    arc->end = 1.0;
    EXPECT_EQ(1, AngleInCurrentArc(0.5 - CurrentArcAngleTolerance));
    EXPECT_EQ(0, AngleInCurrentArc(0.5 - 3 * CurrentArcAngleTolerance));
    arc->start = 6.0;  // wraps through zero
    EXPECT_EQ(1, AngleInCurrentArc(0.2));
    EXPECT_EQ(0, AngleInCurrentArc(3.0));

    // Of the hits only those on the arc stay, the survivor first.
    arc->start = 0.0;
    arc->end = QuarterTurn;
    *ArcHits() = ArcHitPair{-1, 0, 0, 1};
    EXPECT_EQ(1, KeepHitsOnCurrentArc(2));
    EXPECT_EQ(0.0, ArcHits()->x1);
    EXPECT_EQ(1.0, ArcHits()->y1);
    *ArcHits() = ArcHitPair{1, 0, -1, 0};
    EXPECT_EQ(1, KeepHitsOnCurrentArc(2));
    EXPECT_EQ(1.0, ArcHits()->x1);
}

// The view turns about x by g_tilt: eye = R p.
double g_tilt = HalfTurn / 3;
void TiltToEye(const Point3* p, Point3* out) {
    const double c = std::cos(g_tilt), s = std::sin(g_tilt);
    *out = Point3(p->x, c * p->y - s * p->z, s * p->y + c * p->z);
}
void TiltFromEye(const Point3* p, Point3* out) {
    const double c = std::cos(g_tilt), s = std::sin(g_tilt);
    *out = Point3(p->x, c * p->y + s * p->z, -s * p->y + c * p->z);
}

TEST_F(PlaneHelpers, NearestOnCurrentArcSeenInPlanTiltedAndClampedToEnds) {
    CurrentArcSegment* arc = CurrentArc();
    arc->radius = 2.0;
    arc->fullCircle = 1;
    double out[3];
    const double cursor[3] = {5, 0, 0};
    NearestOnCurrentArcSeen(cursor, out);
    EXPECT_NEAR(2.0, out[0], kEps);
    EXPECT_NEAR(0.0, out[1], kEps);

    // Seen tilted, the point is still on the circle, and a cursor straight "up" the screen finds the top.
    g_tilt = HalfTurn / 3;
    SetPointToEyeHook(TiltToEye);
    SetPointFromEyeHook(TiltFromEye);
    const double up[3] = {0, 9, 0}, diagonal[3] = {3, 1, 0};
    NearestOnCurrentArcSeen(up, out);
    EXPECT_NEAR(0.0, out[0], 1e-9);
    EXPECT_NEAR(2.0, out[1], 1e-9);
    EXPECT_NEAR(0.0, out[2], 1e-9);
    NearestOnCurrentArcSeen(diagonal, out);
    EXPECT_NEAR(2.0, std::hypot(out[0], out[1]), 1e-9);
    EXPECT_NEAR(0.0, out[2], 1e-9);
    EXPECT_GT(out[0], 0.0);

    // Edge-on the cursor's place along the visible diameter picks the point on the viewer's side.
    g_tilt = QuarterTurn;
    const double along[3] = {1.5, 0, 0}, beyond[3] = {7, 0, 0};
    NearestOnCurrentArcSeen(along, out);
    EXPECT_NEAR(1.5, out[0], 1e-9);
    EXPECT_NEAR(std::sqrt(4 - 2.25), out[1], 1e-9);
    EXPECT_NEAR(0.0, out[2], 1e-9);
    NearestOnCurrentArcSeen(beyond, out);
    EXPECT_NEAR(2.0, out[0], 1e-9);
    g_tilt = HalfTurn / 3;

    // An arc from 0 to 90 degrees: a cursor beyond its ends snaps to the nearer end.
    arc->fullCircle = 0;
    arc->start = 0.0;
    arc->end = QuarterTurn;
    const double lowerLeft[3] = {-1, -5, 0};
    NearestOnCurrentArcSeen(lowerLeft, out);
    EXPECT_NEAR(2.0, out[0], 1e-9);
    EXPECT_NEAR(0.0, out[1], 1e-9);
}

TEST_F(PlaneHelpers, CoordinateTranslationAndSystemMatrices) {
    struct Case {
        CoordSystemSpec from, to;
        int result;
    };
    CoordSystemSpec world, ucs, badCode, badKind, ocsX;
    ucs.code = kCoordUser;
    badCode.code = 2;
    badKind.kind = 5;
    ocsX.kind = kCoordSpecNormal;
    ocsX.normal = Vector3(1, 0, 0);
    const Case cases[] = {{world, world, 0}, {world, badCode, -1}, {badKind, world, -1}, {ocsX, world, 0}};
    for (const Case& c : cases) {
        const double p[3] = {1, 2, 3};
        double out[3] = {7, 7, 7};
        EXPECT_EQ(c.result, TranslateCoordinates(p, &c.from, &c.to, 0, out));
        if (c.result != 0) {
            EXPECT_EQ(7.0, out[0]);  // untouched
        }
    }

    // Object coordinates of a normal along x and back again.
    const double p[3] = {1, 2, 3};
    double there[3], back[3];
    ASSERT_EQ(0, TranslateCoordinates(p, &world, &ocsX, 0, there));
    ASSERT_EQ(0, TranslateCoordinates(there, &ocsX, &world, 0, back));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], back[i], kEps);
    EXPECT_NEAR(1.0, there[2], kEps);  // the normal's own axis

    // A user system shifted by (10, 0, 0): points move, displacements do not.
    UcsTransformSet* set = UcsTransforms();
    const Point3 shift(10, 0, 0), unshift(-10, 0, 0);
    SetTransformTranslation(&set->userToWorld[0], &shift);
    SetTransformTranslation(&set->worldToUser[1], &unshift);
    double out[3];
    TranslateCoordinates(p, &ucs, &world, 0, out);
    EXPECT_EQ(11.0, out[0]);
    TranslateCoordinates(p, &ucs, &world, 1, out);
    EXPECT_EQ(1.0, out[0]);

    Transform34 m;
    ASSERT_EQ(0, SystemMatrixByCodes(kCoordUser, kCoordWorld, &m));
    Point3 mapped;
    const Point3 origin;
    TransformPoint(&mapped, &origin, &m, 1);
    EXPECT_NEAR(10.0, mapped.x, kEps);
    EXPECT_EQ(-1, SystemMatrixByCodes(kCoordUser, 4, &m));
    ASSERT_EQ(0, UcsToUcsNormalMatrix(&m));
    TransformPoint(&mapped, &origin, &m, 1);
    EXPECT_NEAR(10.0, mapped.x, kEps);
}

TEST_F(PlaneHelpers, Classify2DMappingTable) {
    struct Case {
        const char* name;
        double m00, m01, m10, m11, m02;
        int want;  // for request 7
    };
    const double c = std::cos(0.3), s = std::sin(0.3);
    const Case cases[] = {
        {"identity", 1, 0, 0, 1, 0, 3}, {"rotation", c, -s, s, c, 0, 3}, {"uneven scale", 2, 0, 0, 1, 0, 1},
        {"mirror", -1, 0, 0, 1, 0, 7},  {"shear", 1, 0.5, 0, 1, 0, 1},   {"z tipped", 1, 0, 0, 1, 0.5, 2},
    };
    for (const Case& k : cases) {
        Transform34 t;
        TransformSetIdentity(&t);
        t.m[0][0] = k.m00;
        t.m[0][1] = k.m01;
        t.m[1][0] = k.m10;
        t.m[1][1] = k.m11;
        t.m[0][2] = k.m02;
        UpdateTransformMask(&t);
        EXPECT_EQ(k.want, Classify2DMapping(&t, 7)) << k.name;
        EXPECT_EQ(k.want & 4, Classify2DMapping(&t, 4)) << k.name;
    }
}

// Three candidates of two steps each; candidate 2 abandons itself.
const double kRecordPoints[3][2][2] = {{{0, 0}, {1, 1}}, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}};
CandidatePointRecord g_targets[2];
void CandidateSource(int i, int j, const double** p, const CandidatePointRecord** q) {
    *p = i == 2 ? nullptr : kRecordPoints[i][j];
    *q = &g_targets[j];
}

TEST_F(PlaneHelpers, BestCandidateSegmentsSpanAndDominantAxis) {
    g_targets[0].x = 0.1;
    g_targets[1].x = 0.2;
    EXPECT_EQ(1, BestMatchingCandidate(3, 2, CandidateSource));
    EXPECT_EQ(-1, BestMatchingCandidate(0, 2, CandidateSource));

    const double seg[6] = {0, 0, 0, 10, 2, 0};
    EXPECT_EQ(1, WithinSegmentSpan(5, 100, seg));
    EXPECT_EQ(1, WithinSegmentSpan(10 + 5e-10, 0, seg));
    EXPECT_EQ(0, WithinSegmentSpan(10.01, 0, seg));
    double first, second;
    int tag;
    EXPECT_EQ(1, SegmentDominantAxis(seg, 7, 8, &first, &second, &tag));
    EXPECT_EQ(7, tag);
    EXPECT_EQ(10.0, second);
    const double tiny[6] = {1e6, 0, 0, 1e6, 1e-6, 0};
    EXPECT_EQ(0, SegmentDominantAxis(tiny, 7, 8, &first, &second, &tag));
    EXPECT_EQ(8, tag);

    double polar[3];
    const double centre[3] = {1, 1, 4};
    PolarPoint(centre, QuarterTurn, 2, polar);
    EXPECT_NEAR(3.0, polar[1], kEps);
    EXPECT_EQ(0.0, polar[2]);
    PolarPointRecord(centre, QuarterTurn, 2, polar);
    EXPECT_EQ(4.0, polar[2]);
}

// Every centre the tangent construction gives is r from both curves (a line: r from it; a circle: R + r or
// |R - r| from its centre), and the count is that of the geometry: four corners of two crossing lines, one
// middle line for parallel lines 2r apart, none for a radius too small or concentric circles.
TangentCurve2 LineThrough(double x1, double y1, double x2, double y2) {
    TangentCurve2 c;
    c.p[0] = x1;
    c.p[1] = y1;
    c.q[0] = x2;
    c.q[1] = y2;
    return c;
}
TangentCurve2 CircleAt(double x, double y, double r) {
    TangentCurve2 c;
    c.isCircle = 1;
    c.centre[0] = x;
    c.centre[1] = y;
    c.radius = r;
    return c;
}
bool Touches(const TangentCurve2& c, const double* centre, double r) {
    if (!c.isCircle) {
        Line2 line;
        Line2FromPoints(c.p, c.q, &line);
        return std::fabs(DistanceToImplicitLine(centre, &line) - r) < 1e-9;
    }
    const double d = std::hypot(centre[0] - c.centre[0], centre[1] - c.centre[1]);
    return std::fabs(d - (c.radius + r)) < 1e-9 || std::fabs(d - std::fabs(c.radius - r)) < 1e-9;
}

TEST(TangentCircleCentres, EveryCentreTouchesBothCurves) {
    const struct Case {
        const char* name;
        TangentCurve2 a, b;
        double r;
        int count;
    } cases[] = {
        {"crossing lines: one circle in each corner", LineThrough(0, 0, 10, 0), LineThrough(0, 0, 0, 10), 2, 4},
        {"parallel lines 2r apart", LineThrough(0, 0, 10, 0), LineThrough(0, 6, 10, 6), 3, 1},
        {"parallel lines too far apart", LineThrough(0, 0, 10, 0), LineThrough(0, 6, 10, 6), 2, 0},
        {"line and circle", LineThrough(-10, 0, 10, 0), CircleAt(0, 5, 2), 2, 2},
        {"line and circle, radius too small", LineThrough(-10, 0, 10, 0), CircleAt(0, 5, 2), 1, 0},
        {"two circles: two outside, two touching one inside", CircleAt(0, 0, 1), CircleAt(10, 0, 1), 5, 4},
        {"two circles too far apart", CircleAt(0, 0, 1), CircleAt(10, 0, 1), 1, 0},
        {"concentric circles", CircleAt(0, 0, 1), CircleAt(0, 0, 5), 2, 0},
        {"no radius", LineThrough(0, 0, 10, 0), LineThrough(0, 0, 0, 10), 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        double out[2 * kTangentCircleMaxCentres];
        const double hint[2] = {5, 5};
        const int count = TangentCircleCentres(&k.a, &k.b, k.r, hint, out);
        ASSERT_EQ(count, k.count);
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(Touches(k.a, &out[2 * i], k.r)) << i;
            EXPECT_TRUE(Touches(k.b, &out[2 * i], k.r)) << i;
        }
    }
    // The middle line's centre is the hint's foot on it.
    const TangentCurve2 a = LineThrough(0, 0, 10, 0), b = LineThrough(0, 6, 10, 6);
    double out[2 * kTangentCircleMaxCentres];
    const double hint[2] = {7, 1};
    ASSERT_EQ(1, TangentCircleCentres(&a, &b, 3, hint, out));
    EXPECT_NEAR(out[0], 7, 1e-12);
    EXPECT_NEAR(out[1], 3, 1e-12);
}

}  // namespace plane_helpers_test
}  // namespace drafter
