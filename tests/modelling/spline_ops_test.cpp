// Spline operations over real kernel splines: control data (clamped, unclamped, rational, periodic)
// against a de Boor evaluation written here, the data read back, knot insertion and degree raising that
// keep every point, edits, closing and opening, splitting at corners, fits with their fit data (which
// survives copies, transforms and rebuilds), projections, self intersections and tangent points.
#include "modelling/kernel/spline_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/tolerance.h"
#include "modelling/display/body_queries.h"
#include "modelling/kernel/attributes.h"
#include "modelling/kernel/curve_ops.h"
#include "tests/modelling/kernel_probe.h"
#include "tests/modelling/kernel_session_fixture.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace spline_ops_test {

struct Control {
    int degree;
    int periodic;
    std::vector<Point3> points;
    std::vector<double> knots;
    std::vector<double> weights;  // empty: not rational
};

// de Boor's algorithm in homogeneous coordinates over flat knots.
Point3 DeBoor(const Control& c, double t) {
    const int d = c.degree, n = static_cast<int>(c.points.size());
    int k = d;
    while (k + 1 < n && c.knots[k + 1] <= t) ++k;
    std::vector<double> x(d + 1), y(d + 1), z(d + 1), w(d + 1);
    for (int j = 0; j <= d; ++j) {
        const Point3& p = c.points[j + k - d];
        const double wj = c.weights.empty() ? 1.0 : c.weights[j + k - d];
        x[j] = p.x * wj;
        y[j] = p.y * wj;
        z[j] = p.z * wj;
        w[j] = wj;
    }
    for (int r = 1; r <= d; ++r) {
        for (int j = d; j >= r; --j) {
            const double a = (t - c.knots[j + k - d]) / (c.knots[j + 1 + k - r] - c.knots[j + k - d]);
            x[j] = (1 - a) * x[j - 1] + a * x[j];
            y[j] = (1 - a) * y[j - 1] + a * y[j];
            z[j] = (1 - a) * z[j - 1] + a * z[j];
            w[j] = (1 - a) * w[j - 1] + a * w[j];
        }
    }
    return Point3(x[d] / w[d], y[d] / w[d], z[d] / w[d]);
}

KernelSplineControl ToKernel(const Control& c) {
    KernelSplineControl data;
    data.degree = c.degree;
    data.periodic = c.periodic;
    data.closed = c.periodic;
    data.rational = c.weights.empty() ? 0 : 1;
    for (const Point3& p : c.points) data.points.Append(p);
    for (double k : c.knots) data.knots.Append(k);
    for (double w : c.weights) data.weights.Append(w);
    return data;
}

void ExpectNear(const Point3& expect, const Point3& got, double tol) {
    EXPECT_NEAR(expect.x, got.x, tol);
    EXPECT_NEAR(expect.y, got.y, tol);
    EXPECT_NEAR(expect.z, got.z, tol);
}

// Control data of the test's splines.
Control Clamped() {
    return {3,
            0,
            {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {4, 0, 0}, {5, 3, 0}, {7, 1, 2}},
            {0, 0, 0, 0, 1, 2, 3, 3, 3, 3},
            {}};
}
Control Unclamped() {
    return {3,
            0,
            {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {4, 0, 0}, {5, 3, 0}, {7, 1, 2}},
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
            {}};
}
Control QuarterCircle() {
    return {2, 0, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 0, 1, 1, 1}, {1, std::sqrt(0.5), 1}};
}
Control Periodic() {
    const std::vector<Point3> p = {{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, 0}, {-1, 1, 0}};
    Control c{3, 1, p, {}, {}};
    for (int i = 0; i < 3; ++i) c.points.push_back(p[i]);
    for (int i = 0; i < 12; ++i) c.knots.push_back(i - 3.0);
    return c;
}

class SplineOps : public KernelSessionTest {
protected:
    static std::vector<Point3> Sample(KernelBody* body, int n) {
        double s, e;
        KernelCurveRange(KernelBodyEntity(body), &s, &e);
        std::vector<Point3> points;
        for (int i = 0; i <= n; ++i) {
            Point3 p;
            KernelCurveEval(KernelBodyEntity(body), s + (e - s) * i / n, &p);
            points.push_back(p);
        }
        return points;
    }
};

TEST_F(SplineOps, ControlDataBuildsTheSplineOfDeBoorAndReadsBack) {
    struct Row {
        const char* name;
        Control control;
        double from, to;  // the domain
    };
    const Row rows[] = {
        {"clamped", Clamped(), 0, 3},
        {"unclamped", Unclamped(), 3, 6},
        {"rational", QuarterCircle(), 0, 1},
        {"periodic", Periodic(), 0, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KernelBody*& spline = Variable(KernelSplineFromData(ToKernel(row.control)));
        ASSERT_NE(nullptr, spline);
        KernelEntity* c = KernelBodyEntity(spline);
        double s, e;
        KernelCurveRange(c, &s, &e);
        EXPECT_NEAR(row.from, s, 1e-12);
        EXPECT_NEAR(row.to, e, 1e-12);
        for (int i = 0; i <= 12; ++i) {
            const double t = row.from + (row.to - row.from) * i / 12.0;
            Point3 p;
            ASSERT_EQ(kModelOk, KernelCurveEval(c, t, &p));
            ExpectNear(DeBoor(row.control, t), p, 1e-9);
        }
        // The data comes back as it went in.
        int degree = 0, rational = 0, periodic = 0;
        Point3Array points;
        DoubleArray knots, weights;
        ASSERT_EQ(kModelOk, KernelSplineData(c, &degree, &rational, &periodic, &points, &knots, &weights));
        EXPECT_EQ(row.control.degree, degree);
        EXPECT_EQ(row.control.weights.empty() ? 0 : 1, rational);
        EXPECT_EQ(row.control.periodic, periodic);
        ASSERT_EQ(static_cast<int>(row.control.points.size()), points.Count());
        for (int i = 0; i < points.Count(); ++i) ExpectNear(row.control.points[i], points.Get(i), 1e-12);
        ASSERT_EQ(static_cast<int>(row.control.knots.size()), knots.Count());
        for (int i = 0; i < knots.Count(); ++i) EXPECT_NEAR(row.control.knots[i], knots.Get(i), 1e-12) << i;
        ASSERT_EQ(static_cast<int>(row.control.weights.size()), weights.Count());
        for (int i = 0; i < weights.Count(); ++i) EXPECT_NEAR(row.control.weights[i], weights.Get(i), 1e-12);
        EXPECT_EQ(row.control.degree + 1, KernelSplineOrder(c));
        EXPECT_EQ(row.control.periodic, KernelCurveIsPeriodic(c));
        EXPECT_EQ(row.control.periodic, KernelEdgeFlagQuery(c));

        // A knot inserted and the degree raised: more control points, every point of the curve kept.
        const std::vector<Point3> before = Sample(spline, 24);
        const int count = KernelSplineControlCount(c);
        ASSERT_EQ(1, KernelSplineInsertKnot(&spline, row.from + 0.37 * (row.to - row.from)));
        EXPECT_EQ(count + 1, KernelSplineControlCount(KernelBodyEntity(spline)));
        ASSERT_EQ(1, KernelSplineRaiseOrder(&spline, row.control.degree + 2));
        EXPECT_EQ(row.control.degree + 2, KernelSplineOrder(KernelBodyEntity(spline)));
        EXPECT_GT(KernelSplineControlCount(KernelBodyEntity(spline)), count + 1);
        const std::vector<Point3> after = Sample(spline, 24);
        for (std::size_t i = 0; i < before.size(); ++i) ExpectNear(before[i], after[i], 1e-9);
        EXPECT_EQ(-1, KernelSplineRaiseOrder(&spline, row.control.degree));
    }
    // The quarter circle lies on the unit circle.
    KernelBody* arc = Keep(KernelSplineFromData(ToKernel(QuarterCircle())));
    for (const Point3& p : Sample(arc, 10)) EXPECT_NEAR(1.0, std::hypot(p.x, p.y), 1e-12);
    // Data that makes no spline: no body.
    Control bad = Clamped();
    bad.knots.pop_back();
    EXPECT_EQ(nullptr, KernelSplineFromData(ToKernel(bad)));
}

TEST_F(SplineOps, EditsRebuildOrRefuseWithoutChange) {
    KernelBody*& spline = Variable(KernelSplineFromData(ToKernel(Clamped())));
    KernelBody* const original = spline;
    const int count = KernelSplineControlCount(KernelBodyEntity(spline));
    for (int index : {-1, count}) {
        EXPECT_EQ(-1, KernelSplineSetControlPoint(&spline, index, Point3(9, 9, 9)));
        EXPECT_EQ(-1, KernelSplineSetWeight(&spline, index, 2.0));
    }
    EXPECT_EQ(original, spline);
    Point3 p;
    EXPECT_EQ(count, KernelSplineControlPoint(KernelBodyEntity(spline), count, &p));
    EXPECT_EQ(3, KernelSplineControlPoint(KernelBodyEntity(spline), 2, &p));
    ExpectNear(Point3(2, -1, 1), p, 0.0);
    EXPECT_EQ(kSplineWeightFailure, KernelSplineWeight(KernelBodyEntity(spline), 0));
    // A new point: the spline is rebuilt (a new body) through de Boor of the new data.
    ASSERT_EQ(1, KernelSplineSetControlPoint(&spline, 2, Point3(2, 5, 0)));
    EXPECT_NE(original, spline);
    Control changed = Clamped();
    changed.points[2] = Point3(2, 5, 0);
    Point3 q;
    KernelCurveEval(KernelBodyEntity(spline), 1.3, &q);
    ExpectNear(DeBoor(changed, 1.3), q, 1e-9);
    // A weight on a spline that is not rational: every other weight is the default.
    ASSERT_EQ(1, KernelSplineSetWeight(&spline, 3, 2.5));
    EXPECT_EQ(2.5, KernelSplineWeight(KernelBodyEntity(spline), 3));
    EXPECT_EQ(kSplineDefaultWeight, KernelSplineWeight(KernelBodyEntity(spline), 1));
    EXPECT_EQ(kSplineDefaultWeight, KernelSplineWeight(KernelBodyEntity(spline), count + 3));
    changed.weights = {1, 1, 1, 2.5, 1, 1};
    KernelCurveEval(KernelBodyEntity(spline), 1.7, &q);
    ExpectNear(DeBoor(changed, 1.7), q, 1e-9);
    // A weight the builder refuses keeps the old spline.
    KernelBody* const kept = spline;
    EXPECT_EQ(-1, KernelSplineSetWeight(&spline, 1, -1.0));
    EXPECT_EQ(kept, spline);
}

TEST_F(SplineOps, CloseAndOpen) {
    KernelBody*& spline = Variable(KernelSplineFromData(ToKernel(Clamped())));
    ASSERT_EQ(kModelOk, KernelSplineClose(&spline));
    KernelSplineControl data;
    ASSERT_EQ(kModelOk, KernelSplineControlOf(KernelBodyEntity(spline), &data));
    EXPECT_EQ(1, data.periodic);
    EXPECT_EQ(1, KernelEdgeFlagQuery(KernelBodyEntity(spline)));
    ASSERT_EQ(9, data.points.Count());  // the 6 points and the first 3 again
    for (int i = 0; i < 3; ++i) ExpectNear(data.points.Get(i), data.points.Get(6 + i), 0.0);
    // The knots: the old ones over the old points, unit steps round to the start, wrapped at both ends.
    const double expect[] = {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(13, data.knots.Count());
    for (int i = 0; i < 13; ++i) EXPECT_NEAR(expect[i], data.knots.Get(i), 1e-12) << i;
    // The closed curve is smooth where it meets itself.
    Vector3 d0, d1;
    Point3 a, b;
    double s, e;
    KernelCurveRange(KernelBodyEntity(spline), &s, &e);
    KernelCurveEval(KernelBodyEntity(spline), s, &a, &d0);
    KernelCurveEval(KernelBodyEntity(spline), e, &b, &d1);
    ExpectNear(a, b, 1e-9);
    EXPECT_NEAR(0.0, Vector3Length(d0 - d1), 1e-9);
    // A point held twice by the periodic form moves with its twin.
    ASSERT_EQ(1, KernelSplineSetControlPoint(&spline, 1, Point3(1, 5, 0)));
    ASSERT_EQ(kModelOk, KernelSplineControlOf(KernelBodyEntity(spline), &data));
    ExpectNear(Point3(1, 5, 0), data.points.Get(7), 0.0);
    // Closing again changes nothing.
    KernelBody* const closed = spline;
    EXPECT_EQ(kModelOk, KernelSplineClose(&spline));
    EXPECT_EQ(closed, spline);
    // Opening: the first and the last point go; the spline is open again.
    ASSERT_EQ(kModelOk, KernelSplineOpen(&spline));
    ASSERT_EQ(kModelOk, KernelSplineControlOf(KernelBodyEntity(spline), &data));
    EXPECT_EQ(0, data.periodic);
    EXPECT_EQ(7, data.points.Count());
    EXPECT_EQ(0, KernelEdgeFlagQuery(KernelBodyEntity(spline)));
    KernelBody* const open = spline;
    EXPECT_EQ(kModelOk, KernelSplineOpen(&spline));
    EXPECT_EQ(open, spline);
    // Degree 1 cannot close.
    Control polyline{1, 0, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 0, 1, 2, 2}, {}};
    KernelBody*& line = Variable(KernelSplineFromData(ToKernel(polyline)));
    EXPECT_EQ(kModelFailed, KernelSplineClose(&line));
}

TEST_F(SplineOps, AReversedEdgeReadsItsDataAlongTheEdge) {
    KernelBody* forward = Keep(KernelSplineFromData(ToKernel(Clamped())));
    KernelBody*& spline = Variable(kernel_probe::ReversedCurveBody(forward));
    ASSERT_NE(nullptr, spline);
    KernelSplineControl data;
    ASSERT_EQ(kModelOk, KernelSplineControlOf(KernelBodyEntity(spline), &data));
    const Control c = Clamped();
    ASSERT_EQ(6, data.points.Count());
    for (int i = 0; i < 6; ++i) ExpectNear(c.points[5 - i], data.points.Get(i), 0.0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(-c.knots[9 - i], data.knots.Get(i));
    Point3 p;
    ASSERT_EQ(kModelOk, KernelCurveEval(KernelBodyEntity(spline), -1.2, &p));
    ExpectNear(DeBoor(c, 1.2), p, 1e-9);
    // A rebuild keeps the points where they were along the edge.
    ASSERT_EQ(1, KernelSplineInsertKnot(&spline, -1.5));
    ASSERT_EQ(kModelOk, KernelCurveEval(KernelBodyEntity(spline), -1.2, &p));
    ExpectNear(DeBoor(c, 1.2), p, 1e-9);
    // Pieces of a reversed cornered spline run along the edge: the first piece starts at its start.
    Control corner{3,
                   0,
                   {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {4, 1, 0}, {5, 1, 0}, {6, 0, 0}},
                   {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2},
                   {}};
    KernelBody* cornered = Keep(KernelSplineFromData(ToKernel(corner)));
    KernelBody* backwards = Keep(kernel_probe::ReversedCurveBody(cornered));
    int found = 0;
    KernelBody* pieces = nullptr;
    ASSERT_EQ(kModelOk, KernelSplineEdgeSplit(KernelBodyEntity(backwards), 0, &found, &pieces));
    ASSERT_NE(nullptr, pieces);
    Keep(pieces);
    Point3 s, e;
    ASSERT_EQ(kModelOk, KernelEdgeEnds(KernelBodyFirstWireEdge(pieces), &s, &e));
    ExpectNear(Point3(6, 0, 0), s, 1e-12);
    ExpectNear(Point3(3, 0, 0), e, 1e-12);
}

TEST_F(SplineOps, SplitAtCornersIntoPieces) {
    // A corner: an interior knot of multiplicity 3 on a cubic.
    Control corner{3,
                   0,
                   {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {4, 1, 0}, {5, 1, 0}, {6, 0, 0}},
                   {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2},
                   {}};
    KernelBody* spline = Keep(KernelSplineFromData(ToKernel(corner)));
    int found = 0;
    KernelBody* pieces = nullptr;
    ASSERT_EQ(kModelOk, KernelSplineEdgeSplit(KernelBodyEntity(spline), 1, &found, &pieces));
    EXPECT_EQ(1, found);
    EXPECT_EQ(nullptr, pieces);
    ASSERT_EQ(kModelOk, KernelSplineEdgeSplit(CurveBodyEdge(KernelBodyEntity(spline)), 0, &found, &pieces));
    ASSERT_NE(nullptr, pieces);
    Keep(pieces);
    KernelBodyTopology topology;
    KernelBodyTopologyOf(pieces, &topology);
    EXPECT_EQ(1, topology.wires);
    EXPECT_EQ(2, topology.firstWireEdges);
    // A smooth spline has no corners: nothing found, nothing made.
    KernelBody* smooth = Keep(KernelSplineFromData(ToKernel(Clamped())));
    ASSERT_EQ(kModelOk, KernelSplineEdgeSplit(KernelBodyEntity(smooth), 0, &found, &pieces));
    EXPECT_EQ(0, found);
    EXPECT_EQ(nullptr, pieces);
    // Split and replace: the old body is deleted when asked.
    KernelBody* replaced = nullptr;
    KernelBody* doomed = KernelSplineFromData(ToKernel(corner));
    ASSERT_EQ(kModelOk, KernelSplineSplitReplace(KernelBodyEntity(doomed), &replaced, 1));
    ASSERT_NE(nullptr, replaced);
    Keep(replaced);
    // The offset of the cornered spline runs piece by piece.
    KernelBody* offset = nullptr;
    ASSERT_EQ(kModelOk, KernelOffsetCurve(KernelBodyEntity(spline), 0.1, Vector3(0, 0, 1), &offset));
    Keep(offset);
    KernelBodyTopologyOf(offset, &topology);
    EXPECT_GE(topology.wires, 1);
}

TEST_F(SplineOps, FitThroughPointsKeepsItsFitDataThroughCopiesTransformsAndRebuilds) {
    Point3Array points;
    for (int i = 0; i < 6; ++i) points.Append(Point3(i, std::sin(i * 0.8), 0.1 * i));
    const Vector3 t0(1, 0, 0), t1(0, 1, 0);
    KernelBody*& spline = Variable(KernelSplineFit(points, 4, 1e-6, t0, t1));
    ASSERT_NE(nullptr, spline);
    KernelEntity* c = KernelBodyEntity(spline);
    for (int i = 0; i < points.Count(); ++i) {
        double t = 0.0;
        Point3 q;
        ASSERT_EQ(kModelOk, KernelNearestParam(c, points.Get(i), &q, &t, 0));
        ExpectNear(points.Get(i), q, 1e-9);
    }
    Vector3 d;
    double s, e;
    KernelCurveRange(c, &s, &e);
    ASSERT_EQ(kModelOk, KernelCurveEvalDir(c, s, &d));
    ExpectNear(Point3(1, 0, 0), Point3(d.x, d.y, d.z), 1e-9);
    ASSERT_EQ(kModelOk, KernelCurveEvalDir(c, e, &d));
    ExpectNear(Point3(0, 1, 0), Point3(d.x, d.y, d.z), 1e-9);
    // The fit data.
    ASSERT_EQ(1, KernelFitHasData(c));
    EXPECT_EQ(6, KernelFitPointCount(c));
    Point3 p;
    EXPECT_EQ(6, KernelFitPoint(c, 2, &p));
    ExpectNear(points.Get(2), p, 0.0);
    EXPECT_EQ(1e-6, KernelFitTolerance(c));
    Vector3 a, b;
    ASSERT_EQ(1, KernelFitTangents(c, &a, &b));
    EXPECT_EQ(1.0, a.x);
    EXPECT_EQ(1.0, b.y);
    // A copy has its own; a transform moves it; a rebuild carries it on.
    KernelBody* copy = Keep(KernelSplineCopy(c, 0));
    ASSERT_EQ(1, KernelFitHasData(KernelBodyEntity(copy)));
    Matrix44 shift;
    shift.At(1, 3) = 10;
    ASSERT_EQ(kModelOk, KernelApplyMatrix(copy, shift));
    KernelFitPoint(KernelBodyEntity(copy), 2, &p);
    EXPECT_NEAR(points.Get(2).y + 10, p.y, 1e-12);
    KernelFitTangents(KernelBodyEntity(copy), &a, &b);
    EXPECT_NEAR(1.0, a.x, 1e-12);  // a direction: not shifted
    ASSERT_EQ(1, KernelSplineSetControlPoint(&spline, 1, Point3(1, 1, 1)));
    c = KernelBodyEntity(spline);
    ASSERT_EQ(1, KernelFitHasData(c));
    KernelFitPoint(c, 2, &p);
    ExpectNear(points.Get(2), p, 0.0);
    // Refresh: one distinct knot per fit point, so the fit points become the curve's points there.
    ASSERT_EQ(1, KernelFitRefresh(c));
    Point3 start, end;
    KernelEdgeEnds(c, &start, &end);
    KernelFitPoint(c, 0, &p);
    ExpectNear(start, p, 1e-12);
    // One more knot: the counts differ and the fit data stays as it is.
    ASSERT_EQ(1, KernelSplineInsertKnot(&spline, 0.5 * (s + e)));
    c = KernelBodyEntity(spline);
    KernelFitPoint(c, 3, &p);
    const Point3 third = p;
    EXPECT_EQ(0, KernelFitRefresh(c));
    KernelFitPoint(c, 3, &p);
    ExpectNear(third, p, 0.0);
    // Refit from the fit data: through the points again.
    ASSERT_EQ(1, KernelFitSetPoint(c, 0, Point3(0, -1, 0)));
    ASSERT_EQ(1, KernelFitRebuild(&spline));
    c = KernelBodyEntity(spline);
    KernelEdgeEnds(c, &start, &end);
    ExpectNear(Point3(0, -1, 0), start, 1e-9);
    // Removed: the readers say so.
    EXPECT_EQ(1, KernelFitRemove(c));
    EXPECT_EQ(0, KernelFitHasData(c));
    {
        ConsoleCapture console;
        EXPECT_EQ(0, KernelFitPointCount(c));
        EXPECT_FALSE(console.Text().empty());
    }
    EXPECT_EQ(1, KernelFitRemove(c));
    EXPECT_EQ(0, KernelFitRebuild(&spline));
    // Too few points, or points that meet, make no fit.
    Point3Array one;
    one.Append(Point3());
    EXPECT_EQ(nullptr, KernelSplineFit(one, 4, 0.0, Vector3(), Vector3()));
    Point3Array twice;
    twice.Append(Point3());
    twice.Append(Point3());
    twice.Append(Point3(1, 0, 0));
    EXPECT_EQ(nullptr, KernelSplineFit(twice, 4, 0.0, Vector3(), Vector3()));
}

TEST_F(SplineOps, ProjectionSelfIntersectionsAndTangentPoints) {
    // Projected along z onto z = 0: every control point flat, the fit data comes along.
    Point3Array points;
    for (int i = 0; i < 5; ++i) points.Append(Point3(i, i % 2, i));
    KernelBody* fitted = Keep(KernelSplineFit(points, 4, 0.0, Vector3(), Vector3()));
    KernelEntity* flat = KernelProjectCurve(KernelBodyEntity(fitted), Point3(), Vector3(0, 0, 1), nullptr);
    ASSERT_NE(nullptr, flat);
    Keep(KernelEntityBody(flat));
    KernelSplineControl data;
    ASSERT_EQ(kModelOk, KernelSplineControlOf(flat, &data));
    for (int i = 0; i < data.points.Count(); ++i) EXPECT_NEAR(0.0, data.points.Get(i).z, 1e-12);
    EXPECT_EQ(1, KernelFitHasData(flat));

    // A loop: the curve crosses itself once.
    Control loop{3, 0, {{0, 0, 0}, {6, 4, 0}, {-2, 4, 0}, {4, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}, {}};
    KernelBody* crossing = Keep(KernelSplineFromData(ToKernel(loop)));
    HitList hits;
    ASSERT_EQ(1, KernelSplineSelfIntersections(KernelBodyEntity(crossing), &hits));
    const HitRecord* hit = HitListAt(&hits, 0);
    Point3 p, q;
    KernelCurveEval(KernelBodyEntity(crossing), hit->paramThis, &p);
    KernelCurveEval(KernelBodyEntity(crossing), hit->paramOther, &q);
    ExpectNear(p, q, 1e-6);
    EXPECT_GT(std::fabs(hit->paramThis - hit->paramOther), 0.1);
    EXPECT_NEAR(2.0, p.x, 1e-6);  // on the axis of symmetry x = 2

    // Tangent points on the unit circle (as a spline): from (2, 0) at 60 degrees; the common tangent
    // y = 1 of two circles 4 apart.
    KernelBody* circle =
        Keep(KernelSplineFromEllipse(Point3(), Vector3(0, 0, 1), Vector3(1, 0, 0), 1.0, 0, FullTurn));
    ASSERT_NE(nullptr, circle);
    double ta = 0.8;
    Point3 pa, pb(2, 0, 0);
    ASSERT_EQ(kModelOk, KernelSplineTangentPoints(KernelBodyEntity(circle), &ta, &pa, nullptr, nullptr, &pb,
                                                  Vector3(0, 0, 1)));
    ExpectNear(Point3(0.5, std::sqrt(0.75), 0), pa, 1e-7);
    KernelBody* other =
        Keep(KernelSplineFromEllipse(Point3(4, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0), 1.0, 0, FullTurn));
    ta = 1.4;
    double tb = 1.7;
    ASSERT_EQ(kModelOk, KernelSplineTangentPoints(KernelBodyEntity(circle), &ta, &pa, KernelBodyEntity(other),
                                                  &tb, &pb, Vector3(0, 0, 1)));
    ExpectNear(Point3(0, 1, 0), pa, 1e-7);
    ExpectNear(Point3(4, 1, 0), pb, 1e-7);
    // Out of the plane of the normal: refused.
    Point3 above(2, 0, 1);
    EXPECT_EQ(kModelFailed, KernelSplineTangentPoints(KernelBodyEntity(circle), &ta, &pa, nullptr, nullptr,
                                                      &above, Vector3(0, 0, 1)));
    EXPECT_EQ(kModelFailed, KernelSplineTangentPoints(KernelBodyEntity(circle), &ta, &pa,
                                                      KernelBodyEntity(other), &tb, &pb, Vector3(0, 1, 0)));
    // No tangent from a point inside: the message, unless quiet.
    Point3 inside(0.1, 0, 0);
    {
        ConsoleCapture console;
        EXPECT_EQ(kModelFailed, KernelSplineTangentPoints(KernelBodyEntity(circle), &ta, &pa, nullptr,
                                                          nullptr, &inside, Vector3(0, 0, 1)));
        EXPECT_FALSE(console.Text().empty());
    }
    {
        ConsoleCapture console;
        KernelSplineQuietSet(1);
        EXPECT_EQ(kModelFailed, KernelSplineTangentPoints(KernelBodyEntity(circle), &ta, &pa, nullptr,
                                                          nullptr, &inside, Vector3(0, 0, 1)));
        KernelSplineQuietSet(0);
        EXPECT_TRUE(console.Text().empty());
    }
}

}  // namespace spline_ops_test
}  // namespace drafter
