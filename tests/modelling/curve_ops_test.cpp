// Curve, edge and ellipse operations over real kernel curves, against the test's own analytic answers:
// arcs (lengths and parameters at length from an integration of |C'(t)| written here, areas from pi a b
// and ab/2 (D - sin D)), also along reversed edges; intersections, joins, offsets, projections, ellipses
// through points, end tangents and ellipse edits.
#include "modelling/kernel/curve_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/tolerance.h"
#include "modelling/display/body_queries.h"
#include "tests/modelling/kernel_probe.h"
#include "tests/modelling/kernel_session_fixture.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace curve_ops_test {

// The analytic ellipse c + a cos u X + b sin u Y in the xy plane (X, Y the world axes).
struct Ellipse {
    Point3 c;
    double a = 1.0, b = 1.0;
    Point3 At(double u) const { return Point3(c.x + a * std::cos(u), c.y + b * std::sin(u), c.z); }
    double Speed(double u) const { return std::hypot(a * std::sin(u), b * std::cos(u)); }
    // Simpson's rule over many steps.
    double Length(double u0, double u1) const {
        const int n = 20000;
        const double h = (u1 - u0) / n;
        double sum = Speed(u0) + Speed(u1);
        for (int i = 1; i < n; ++i) sum += Speed(u0 + i * h) * (i % 2 ? 4.0 : 2.0);
        return sum * h / 3.0;
    }
};

void ExpectNear(const Point3& expect, const Point3& got, double tol) {
    EXPECT_NEAR(expect.x, got.x, tol);
    EXPECT_NEAR(expect.y, got.y, tol);
    EXPECT_NEAR(expect.z, got.z, tol);
}

class CurveOps : public KernelSessionTest {
protected:
    // An arc of the analytic ellipse as a wire body; reversed: the same arc on a reversed edge.
    KernelEntity* Arc(const Ellipse& e, double start, double end, bool reversed) {
        KernelEntity* arc =
            KernelArcEdge(e.c, Vector3(0, 0, 1), Vector3(e.a, 0, 0), e.b / e.a, start, end, 1);
        EXPECT_NE(nullptr, arc);
        if (!reversed) return Keep(arc);
        KernelBody* flipped = kernel_probe::ReversedCurveBody(KernelEntityBody(arc));
        KernelDeleteEntity(arc);
        return Keep(KernelBodyEntity(flipped));
    }
    KernelEntity* Line(const Point3& a, const Point3& b) { return Keep(KernelLineEdge(a, b, 1)); }
};

TEST_F(CurveOps, ArcsAnswerRangePointsLengthsAndAreasAlsoReversed) {
    struct Row {
        double ratio;
        double start, end;
        bool reversed;
    };
    const Row rows[] = {
        {1.0, 0.0, FullTurn, false}, {0.5, 0.0, FullTurn, false}, {0.01, 0.0, FullTurn, false},
        {1.0, 0.3, 2.0, false},      {0.5, 0.3, 2.0, false},      {0.01, 0.3, 2.0, false},
        {1.0, 0.3, 2.0, true},       {0.5, 0.3, 2.0, true},       {0.01, 0.3, 2.0, true},
        {0.5, 0.0, FullTurn, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "ratio " << row.ratio << " [" << row.start << ", " << row.end
                                        << "]" << (row.reversed ? " reversed" : ""));
        const Ellipse e{Point3(1, 2, 0.5), 3.0, 3.0 * row.ratio};
        KernelEntity* arc = Arc(e, row.start, row.end, row.reversed);
        ASSERT_NE(nullptr, arc);
        const bool full = row.end - row.start >= FullTurn;
        // The range along the edge, and the curve parameter of an edge parameter.
        const double s = row.reversed ? -row.end : row.start, en = row.reversed ? -row.start : row.end;
        auto curveParam = [&](double t) { return row.reversed ? -t : t; };
        double rs, re;
        KernelCurveRange(arc, &rs, &re);
        EXPECT_NEAR(s, rs, 1e-12);
        EXPECT_NEAR(en, re, 1e-12);
        // Points and the direction along the edge.
        const double mid = s + 0.4 * (en - s);
        Point3 p;
        Vector3 d1, d2;
        ASSERT_EQ(kModelOk, KernelCurveEval(arc, mid, &p, &d1, &d2));
        ExpectNear(e.At(curveParam(mid)), p, 1e-9);
        const Point3 ahead = e.At(curveParam(mid + 1e-6));
        EXPECT_GT(Vector3Dot(d1, ahead - p), 0.0);
        Point3 start, end;
        ASSERT_EQ(kModelOk, KernelEdgeEnds(arc, &start, &end));
        ExpectNear(e.At(curveParam(s)), start, 1e-9);
        ExpectNear(e.At(curveParam(en)), end, 1e-9);
        // Lengths and parameters at a length.
        const double total = e.Length(row.start, row.end);
        EXPECT_NEAR(total, KernelCurveLengthBetween(arc, s, en), 1e-6 * total);
        EXPECT_EQ(0.0, KernelCurveLengthBetween(arc, en, s));
        KernelLengthQuery query;
        query.curve = arc;
        query.parameter = s;
        query.length = total / 3.0;
        ASSERT_EQ(1, KernelParamAtLength(&query));
        const double u0 = std::min(curveParam(s), curveParam(query.result));
        const double u1 = std::max(curveParam(s), curveParam(query.result));
        EXPECT_NEAR(total / 3.0, e.Length(u0, u1), 1e-6 * total);
        query.parameter = en;
        query.length = -total / 4.0;
        ASSERT_EQ(1, KernelParamAtLength(&query));
        EXPECT_NEAR(total / 4.0, KernelCurveLengthBetween(arc, query.result, en), 1e-6 * total);
        query.parameter = mid;
        query.length = total;  // past the end
        EXPECT_EQ(0, KernelParamAtLength(&query));
        EXPECT_NEAR(en, query.result, 1e-9);
        // Areas: the whole ellipse, or the segment cut off by the chord.
        const double sweep = row.end - row.start;
        const double area = full ? HalfTurn * e.a * e.b : e.a * e.b / 2.0 * (sweep - std::sin(sweep));
        EXPECT_NEAR(area, KernelEnclosedArea(arc, full ? 1 : 0), 1e-6 * area);
        EXPECT_EQ(full ? 1 : 0, KernelEdgeFlagQuery(arc));
        EXPECT_EQ(1, KernelCurveIsPeriodic(arc));
    }
}

TEST_F(CurveOps, ParametersWrapNearestPointAndBoxFollowTheEdge) {
    const Ellipse e{Point3(), 2.0, 1.0};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        KernelEntity* arc = Arc(e, 0.5, 2.5, reversed);
        double s, en;
        KernelCurveRange(arc, &s, &en);
        // A parameter a full turn beyond the range is wrapped into it.
        Point3 p, q;
        ASSERT_EQ(kModelOk, KernelCurveEval(arc, s + 0.2 + FullTurn, &p));
        ASSERT_EQ(kModelOk, KernelCurveEval(arc, s + 0.2, &q));
        ExpectNear(q, p, 1e-9);
        // The nearest point from outside the ellipse along the normal at u = 1.
        const double u = 1.0;
        const Point3 on = e.At(u);
        const Vector3 normal(std::cos(u) / e.a, std::sin(u) / e.b, 0);
        double t = 0.0;
        Point3 nearest;
        ASSERT_EQ(kModelOk, KernelNearestParam(arc, on + normal * 0.3, &nearest, &t, 0));
        ExpectNear(on, nearest, 1e-7);
        EXPECT_NEAR(reversed ? -u : u, t, 1e-7);
        t = reversed ? -1.2 : 1.2;
        ASSERT_EQ(kModelOk, KernelNearestParam(arc, on + normal * 0.3, &nearest, &t, 1));
        EXPECT_NEAR(reversed ? -u : u, t, 1e-7);
        // The box of the range holds the top of the ellipse (u = pi/2) and the ends.
        Point3 low, high;
        ASSERT_EQ(kModelOk, KernelCurveBox(arc, s, en, &low, &high));
        EXPECT_NEAR(1.0, high.y, 1e-7);
        EXPECT_NEAR(e.At(2.5).x, low.x, 1e-7);
        EXPECT_NEAR(e.At(0.5).x, high.x, 1e-7);
        // Trimming along the edge: the new range reads as given.
        ASSERT_EQ(kModelOk, KernelSetEdgeRange(arc, s + 0.1, en - 0.2));
        double s2, e2;
        KernelCurveRange(arc, &s2, &e2);
        EXPECT_NEAR(s + 0.1, s2, 1e-12);
        EXPECT_NEAR(en - 0.2, e2, 1e-12);
        ASSERT_EQ(kModelOk, KernelSetEdgeParam(arc, 1, en));
        KernelCurveRange(arc, &s2, &e2);
        EXPECT_NEAR(en, e2, 1e-12);
        ASSERT_EQ(kModelOk, KernelEdgeEnds(arc, &p, &q));
        ExpectNear(e.At(reversed ? -en : en), q, 1e-9);
    }
}

TEST_F(CurveOps, EdgeBuildersRefuseDegenerateInput) {
    const Point3 o(0, 0, 0);
    const Vector3 z(0, 0, 1), x(1, 0, 0);
    struct Row {
        const char* what;
        Vector3 normal, major;
        double ratio, start, end;
    };
    const Row rows[] = {
        {"zero normal", Vector3(), x, 0.5, 0, 1},
        {"zero major axis", z, Vector3(), 0.5, 0, 1},
        {"zero sweep", z, x, 0.5, 1, 1},
        {"zero ratio", z, x, 0.0, 0, 1},
        {"major axis along the normal", z, Vector3(1, 0, 1), 0.5, 0, 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(nullptr, KernelArcEdge(o, row.normal, row.major, row.ratio, row.start, row.end, 1))
            << row.what;
    EXPECT_EQ(nullptr, KernelLineEdge(o, o, 1));
    // A sweep beyond a full turn is one turn; a bare edge comes without wrap.
    KernelEntity* edge = Keep(KernelArcEdge(o, z, x, 0.5, 1.0, 1.0 + 3 * FullTurn, 0));
    ASSERT_NE(nullptr, edge);
    EXPECT_EQ(kKernelKindEdge, KernelEntityKindOf(edge));
    double s, e;
    KernelCurveRange(edge, &s, &e);
    EXPECT_NEAR(FullTurn, e - s, 1e-12);
    // A ratio above 1 is normalised: the same points with the axes swapped.
    KernelEntity* tall = Keep(KernelArcEdge(o, z, x, 2.0, 0.0, 1.0, 1));
    KernelEllipseInfo info;
    ASSERT_EQ(kModelOk, KernelEllipseData(tall, &info));
    EXPECT_NEAR(0.5, info.ratio, 1e-12);
    EXPECT_NEAR(2.0, info.majorAxis.y, 1e-12);
    Point3 a, b;
    KernelEdgeEnds(tall, &a, &b);
    ExpectNear(Point3(1, 0, 0), a, 1e-9);
    ExpectNear(Point3(std::cos(1.0), 2 * std::sin(1.0), 0), b, 1e-9);
}

TEST_F(CurveOps, IntersectionsFillTheHitListWithParametersAndCodes) {
    const Ellipse circle{Point3(), 1.0, 1.0};
    KernelEntity* c = Arc(circle, 0.0, FullTurn, false);
    const double x = std::sqrt(0.75);
    // Segment: two crossings, side codes with a plane normal.
    {
        HitList hits;
        const Vector3 z(0, 0, 1);
        ASSERT_EQ(2, KernelCurveLineIntersections(c, Point3(-2, 0.5, 0), Point3(2, 0.5, 0), &hits, &z));
        HitListSort(&hits, 1);
        const double u[2] = {std::atan2(0.5, x), HalfTurn - std::atan2(0.5, x)};
        for (int i = 0; i < 2; ++i) {
            const HitRecord* h = HitListAt(&hits, i);
            EXPECT_NEAR(u[i], h->paramThis, 1e-7);
            EXPECT_NEAR(i == 0 ? 2 + x : 2 - x, h->paramOther, 1e-7);
            ExpectNear(circle.At(u[i]), h->point, 1e-7);
        }
        // The in-plane direction is z x (line direction) = +y: the circle comes from below at the first
        // (counter-clockwise) crossing and leaves above; the other way round at the second.
        EXPECT_EQ(kSideRight, HitListAt(&hits, 0)->extraThis[0]);
        EXPECT_EQ(kSideLeft, HitListAt(&hits, 0)->extraThis[1]);
        EXPECT_EQ(kSideLeft, HitListAt(&hits, 1)->extraThis[0]);
        EXPECT_EQ(kSideRight, HitListAt(&hits, 1)->extraThis[1]);
    }
    // A line through the seam of the closed circle meets it there once, not once from each end.
    {
        HitList hits;
        ASSERT_EQ(2, KernelCurveLineIntersections(c, Point3(-2, 0, 0), Point3(2, 0, 0), &hits, nullptr));
        HitListSort(&hits, 0);
        ExpectNear(Point3(-1, 0, 0), HitListAt(&hits, 0)->point, 1e-7);
        ExpectNear(Point3(1, 0, 0), HitListAt(&hits, 1)->point, 1e-7);
    }
    // Segment ending on the curve: the hit is at the segment's end; a tangent line touches once.
    {
        HitList hits;
        ASSERT_EQ(1, KernelCurveLineIntersections(c, Point3(0, -3, 0), Point3(0, -1, 0), &hits, nullptr));
        EXPECT_NEAR(3 * QuarterTurn, HitListAt(&hits, 0)->paramThis, 1e-7);
        EXPECT_EQ(0, HitListAt(&hits, 0)->extraThis[0]);
    }
    // Another curve: a circle of radius 1 about (1, 0) meets at u = +-60 degrees; end flags for hits at
    // a curve's end.
    {
        KernelEntity* other =
            Arc(Ellipse{Point3(1, 0, 0), 1.0, 1.0}, 2 * HalfTurn / 3.0, 4 * HalfTurn / 3.0, false);
        HitList hits;
        ASSERT_EQ(2, KernelCurveIntersections(c, other, &hits));
        HitListSort(&hits, 1);
        EXPECT_NEAR(HalfTurn / 3.0, HitListAt(&hits, 0)->paramThis, 1e-7);
        EXPECT_NEAR(2 * HalfTurn / 3.0, HitListAt(&hits, 0)->paramOther, 1e-7);
        EXPECT_EQ(0, HitListAt(&hits, 0)->extraThis[0]);
        EXPECT_EQ(kHitAtEnd, HitListAt(&hits, 0)->extraThis[1]);
        EXPECT_EQ(kHitAtEnd, HitListAt(&hits, 0)->extraOther[1]);
        // The other arc starts at the point of the first hit and ends at the second.
        ASSERT_EQ(2, KernelCurveIntersections(other, c, &hits));
        EXPECT_EQ(kHitAtEnd, HitListAt(&hits, 2)->extraThis[0]);
        EXPECT_EQ(0, HitListAt(&hits, 2)->extraThis[1]);
    }
    // An arc: the circle of radius 1 about (0, 1), only its lower half.
    {
        HitList hits;
        const int n = KernelCurveArcIntersections(c, Point3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0), 1.0,
                                                  HalfTurn, FullTurn, &hits);
        ASSERT_EQ(2, n);
        HitListSort(&hits, 1);
        EXPECT_NEAR(HalfTurn / 6.0, HitListAt(&hits, 0)->paramThis, 1e-7);
        EXPECT_NEAR(FullTurn - HalfTurn / 6.0, HitListAt(&hits, 0)->paramOther, 1e-7);
    }
    // Itself: the message and no hits; a line is no spline (no self intersections).
    {
        ConsoleCapture console;
        HitList hits;
        EXPECT_EQ(0, KernelCurveIntersections(c, c, &hits));
        EXPECT_NE(std::string::npos, console.Text().find("itself"));
        EXPECT_EQ(0, KernelSplineSelfIntersections(Line(Point3(), Point3(1, 1, 0)), &hits));
        EXPECT_EQ(0, hits.count);
    }
}

TEST_F(CurveOps, JoinOffsetBlendAndProject) {
    // Joining: ends that meet, in any order; ends apart make nothing.
    KernelEntity* a = Line(Point3(0, 0, 0), Point3(1, 0, 0));
    KernelEntity* b = Line(Point3(1, 1, 0), Point3(1, 0, 0));
    KernelBody* joined = nullptr;
    ASSERT_EQ(1, KernelJoinCurves(a, b, &joined));
    Keep(joined);
    Point3 s, e;
    ASSERT_EQ(kModelOk, KernelEdgeEnds(KernelBodyEntity(joined), &s, &e));
    ExpectNear(Point3(0, 0, 0), s, 1e-9);
    ExpectNear(Point3(1, 1, 0), e, 1e-9);
    double js, je;
    KernelCurveRange(KernelBodyEntity(joined), &js, &je);
    EXPECT_NEAR(2.0, KernelCurveLengthBetween(KernelBodyEntity(joined), js, je), 1e-9);
    KernelBody* none = nullptr;
    EXPECT_EQ(0, KernelJoinCurves(a, Line(Point3(5, 5, 0), Point3(6, 5, 0)), &none));
    EXPECT_EQ(nullptr, none);

    // Offsetting a counter-clockwise circle outwards (to the right of its direction about +z).
    KernelEntity* circle = Arc(Ellipse{Point3(), 2.0, 2.0}, 0.0, FullTurn, false);
    KernelBody* offset = nullptr;
    ASSERT_EQ(kModelOk, KernelOffsetCurve(circle, 0.5, Vector3(0, 0, 1), &offset));
    Keep(offset);
    Point3 p;
    ASSERT_EQ(kModelOk, KernelCurveEval(KernelBodyEntity(offset), 0.0, &p));
    EXPECT_NEAR(2.5, std::hypot(p.x, p.y), 1e-7);

    // Blending two lines: the blend starts and ends on them, leaving along their directions.
    KernelEntity* l1 = Line(Point3(0, 0, 0), Point3(1, 0, 0));
    KernelEntity* l2 = Line(Point3(3, 2, 0), Point3(3, 3, 0));
    double t1 = 1.0, t2 = 0.0;
    KernelBody* blend = nullptr;
    ASSERT_EQ(1, KernelBlendCurves(l1, &t1, l2, &t2, 1, &blend));
    Keep(blend);
    Vector3 d0, d1;
    double bs, be;
    KernelCurveRange(KernelBodyEntity(blend), &bs, &be);
    KernelCurveEval(KernelBodyEntity(blend), bs, &s, &d0);
    KernelCurveEval(KernelBodyEntity(blend), be, &e, &d1);
    ExpectNear(Point3(1, 0, 0), s, 1e-9);
    ExpectNear(Point3(3, 2, 0), e, 1e-9);
    EXPECT_NEAR(0.0, d0.y, 1e-9);
    EXPECT_NEAR(0.0, d1.x, 1e-9);

    // Projecting a circle in the xy plane along z onto the plane z = x: the same circle lifted; along x
    // onto the plane x = 5: seen edge-on, a segment of the diameter.
    const Vector3 n = Vector3Unit(Vector3(1, 0, -1)), down(0, 0, 1);
    KernelEntity* lifted = Keep(KernelProjectCurve(circle, Point3(), n, &down));
    ASSERT_NE(nullptr, lifted);
    for (double u : {0.0, 1.0, 2.5}) {
        double t = u;
        Point3 q;
        ASSERT_EQ(
            kModelOk,
            KernelNearestParam(lifted, Point3(2 * std::cos(u), 2 * std::sin(u), 2 * std::cos(u)), &q, &t, 0));
        ExpectNear(Point3(2 * std::cos(u), 2 * std::sin(u), 2 * std::cos(u)), q, 1e-7);
    }
    const Vector3 side(1, 0, 0);
    KernelEntity* flat = Keep(KernelProjectCurve(circle, Point3(5, 0, 0), side, nullptr));
    ASSERT_NE(nullptr, flat);
    ASSERT_EQ(kModelOk, KernelEdgeEnds(flat, &s, &e));
    EXPECT_NEAR(4.0, std::fabs(e.y - s.y), 1e-9);
    EXPECT_NEAR(5.0, s.x, 1e-12);
    // A line along the direction projects to a point; a line across it keeps its length.
    KernelEntity* upright = Line(Point3(1, 1, 0), Point3(1, 1, 3));
    KernelEntity* dot = Keep(KernelProjectCurve(upright, Point3(), Vector3(0, 0, 1), nullptr));
    ASSERT_NE(nullptr, dot);
    ASSERT_EQ(kModelOk, KernelEdgeEnds(dot, &s, &e));
    ExpectNear(Point3(1, 1, 0), s, 1e-12);
    ExpectNear(Point3(1, 1, 0), e, 1e-12);
}

TEST_F(CurveOps, EllipsesThroughPointsAndEndTangents) {
    // About the reference point (the centre) through three points of the ellipse 3 cos u, 2 sin u.
    const Point3 r(1, 1, 0);
    auto at = [&](double u) { return Point3(r.x + 3 * std::cos(u), r.y + 2 * std::sin(u), 0); };
    struct Row {
        double u[3];
    };
    // General points; a pair through the centre on an axis (q0-q2, then q0-q1 on the minor axis: the fit's
    // ratio above 1 is normalised).
    for (const Row& row :
         {Row{{0.2, 1.0, 2.0}}, Row{{0.0, 1.0, HalfTurn}}, Row{{QuarterTurn, 3 * QuarterTurn, 2.5}}}) {
        SCOPED_TRACE(row.u[1]);
        const Point3 q[3] = {at(row.u[0]), at(row.u[1]), at(row.u[2])};
        KernelBody* body = nullptr;
        ASSERT_EQ(kModelOk, KernelEllipseThroughPoints(nullptr, r, q, &body));
        Keep(body);
        KernelEllipseInfo info;
        ASSERT_EQ(kModelOk, KernelEllipseData(KernelBodyEntity(body), &info));
        EXPECT_NEAR(3.0, Vector3Length(info.majorAxis), 1e-7);
        EXPECT_NEAR(2.0 / 3.0, info.ratio, 1e-7);
        ExpectNear(r, info.centre, 1e-7);
        // The arc runs between q0 and q2 (either way round).
        Point3 s, e;
        ASSERT_EQ(kModelOk, KernelEdgeEnds(KernelBodyEntity(body), &s, &e));
        if (Vector3Length(s - q[0]) > 1e-6) std::swap(s, e);
        ExpectNear(q[0], s, 1e-7);
        ExpectNear(q[2], e, 1e-7);
    }
    const Point3 collinear[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    KernelBody* none = nullptr;
    EXPECT_EQ(kModelFailed, KernelEllipseThroughPoints(nullptr, Point3(0, 1, 0), collinear, &none));
    const Point3 offPlane[3] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 1}};
    EXPECT_EQ(kModelFailed, KernelEllipseThroughPoints(nullptr, Point3(), offPlane, &none));

    // End tangents: a line gives its unit direction, the parabola y = x^2 through x = 0, 1, 2 (3 points)
    // the derivative of its chord-length interpolant; four points on a line once more a unit direction.
    Vector3 d;
    const Point3 line3[3] = {{0, 0, 0}, {1, 1, 0}, {3, 3, 0}};
    ASSERT_EQ(kModelOk, KernelTangentFromThreePoints(line3, &d));
    EXPECT_NEAR(std::sqrt(0.5), d.x, 1e-12);
    EXPECT_NEAR(std::sqrt(0.5), d.y, 1e-12);
    const Point3 parabola[3] = {{0, 0, 0}, {1, 1, 0}, {2, 4, 0}};
    ASSERT_EQ(kModelOk, KernelTangentFromThreePoints(parabola, &d));
    const double t1 = std::sqrt(2.0), t2 = t1 + std::sqrt(10.0);
    // d = p0 (1/(0-t1) + 1/(0-t2)) + p1 (0-t2)/((t1-t2) t1) + p2 (0-t1)/((t2-t1) t2)
    EXPECT_NEAR(1 * (-t2) / ((t1 - t2) * t1) + 2 * (-t1) / ((t2 - t1) * t2), d.x, 1e-12);
    EXPECT_NEAR(1 * (-t2) / ((t1 - t2) * t1) + 4 * (-t1) / ((t2 - t1) * t2), d.y, 1e-12);
    const Point3 line4[4] = {{0, 0, 0}, {0, 0, 2}, {0, 0, 3}, {0, 0, 7}};
    ASSERT_EQ(kModelOk, KernelTangentFromFourPoints(line4, &d));
    EXPECT_NEAR(1.0, d.z, 1e-12);
    const Point3 meeting[3] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(kModelFailed, KernelTangentFromThreePoints(meeting, &d));
}

TEST_F(CurveOps, EllipseEditsKeepTheirRangeAndStayNormalised) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        KernelEntity* arc = Arc(Ellipse{Point3(), 2.0, 1.0}, 0.5, 2.0, reversed);
        double s, e;
        KernelCurveRange(arc, &s, &e);
        // A ratio above 1 swaps the axes; the ends stay on the curve they were.
        ASSERT_EQ(kModelOk, KernelEllipseSetRatio(arc, 1.5));
        KernelEllipseInfo info;
        ASSERT_EQ(kModelOk, KernelEllipseData(arc, &info));
        EXPECT_NEAR(1.0 / 1.5, info.ratio, 1e-12);
        EXPECT_NEAR(3.0, Vector3Length(info.majorAxis), 1e-12);
        EXPECT_NEAR(3.0, std::fabs(info.majorAxis.y), 1e-12);
        const Vector3 minor = KernelEllipseMinorAxis(arc);
        EXPECT_NEAR(2.0, Vector3Length(minor), 1e-12);
        Point3 a, b;
        KernelEdgeEnds(arc, &a, &b);
        const double u0 = 0.5, u1 = 2.0;
        ExpectNear(Point3(2 * std::cos(reversed ? u1 : u0), 3 * std::sin(reversed ? u1 : u0), 0), a, 1e-9);
        // Centre moves; the range along the edge is the old one.
        ASSERT_EQ(kModelOk, KernelEllipseSetCentre(arc, Point3(5, 0, 0)));
        double s2, e2;
        KernelCurveRange(arc, &s2, &e2);
        EXPECT_NEAR(info.start, s2, 1e-12);
        EXPECT_NEAR(info.end, e2, 1e-12);
        // Major axis, mode 0, by a vector pointing against it: the radius is its length along the axis,
        // and the ratio stays positive.
        ASSERT_EQ(kModelOk, KernelEllipseData(arc, &info));
        const Vector3 against = Vector3Unit(info.majorAxis) * -4.0;
        ASSERT_EQ(kModelOk, KernelEllipseSetMajorAxis(arc, against, 0));
        ASSERT_EQ(kModelOk, KernelEllipseData(arc, &info));
        EXPECT_NEAR(4.0, Vector3Length(info.majorAxis), 1e-12);
        EXPECT_NEAR(0.5, info.ratio, 1e-12);  // the minor radius 2 stays
        // Minor axis, mode 0, by a vector across: the ratio follows its length along the minor direction.
        ASSERT_EQ(kModelOk, KernelEllipseSetMinorAxis(arc, KernelEllipseMinorAxis(arc) * -0.5, 0));
        EXPECT_NEAR(0.25, KernelEllipseRatio(arc), 1e-12);
        // A vector across the axis prints and changes nothing.
        {
            ConsoleCapture console;
            const Vector3 across = Vector3Cross(Vector3(0, 0, 1), info.majorAxis);
            ASSERT_EQ(kModelOk, KernelEllipseSetMajorAxis(arc, across, 0));
            EXPECT_FALSE(console.Text().empty());
            EXPECT_NEAR(0.25, KernelEllipseRatio(arc), 1e-12);
        }
        // Mode 1: the vectors become the axes.
        ASSERT_EQ(kModelOk, KernelEllipseSetMajorAxis(arc, Vector3(0, 6, 0), 1));
        ASSERT_EQ(kModelOk, KernelEllipseData(arc, &info));
        EXPECT_NEAR(6.0, info.majorAxis.y, 1e-12);
        ASSERT_EQ(kModelOk, KernelEllipseSetMinorAxis(arc, Vector3(3, 0, 0), 1));
        EXPECT_NEAR(3.0, Vector3Length(KernelEllipseMinorAxis(arc)), 1e-12);
        // Grips: the centre and the start, middle and end of the arc.
        Point3 c, p1, p2, p3, p4(9, 9, 9);
        ASSERT_EQ(kModelOk, KernelEllipseGripPoints(arc, 0, &c, &p1, &p2, &p3, &p4));
        ExpectNear(Point3(5, 0, 0), c, 1e-12);
        KernelEdgeEnds(arc, &a, &b);
        ExpectNear(a, p1, 1e-9);
        ExpectNear(b, p3, 1e-9);
        ExpectNear(Point3(9, 9, 9), p4, 0.0);
    }
    KernelEntity* full = Arc(Ellipse{Point3(), 2.0, 1.0}, 0.0, FullTurn, false);
    Point3 c, p[4];
    ASSERT_EQ(kModelOk, KernelEllipseGripPoints(full, 1, &c, &p[0], &p[1], &p[2], &p[3]));
    ExpectNear(Point3(2, 0, 0), p[0], 1e-12);
    ExpectNear(Point3(0, 1, 0), p[1], 1e-12);
    ExpectNear(Point3(-2, 0, 0), p[2], 1e-12);
    ExpectNear(Point3(0, -1, 0), p[3], 1e-12);
}

}  // namespace curve_ops_test
}  // namespace drafter
