// Tests of the current-entity geometry helpers in a running session: lines and arcs written through the
// record and read back by the typed readers, the spline of a spline-fit polyline, arc angles, object
// coordinates and the matrices of the current extrusion.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/common/entity_prep.h"
#include "database/api/api_curve.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "geometry/transform34.h"
#include "modelling/entities/current_geometry.h"
#include "modelling/kernel/kernel.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace current_geometry_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

constexpr double kPi = 3.14159265358979323846;

void ExpectNear(const Point3& a, const Point3& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The point of an arc (centre, normal, radius) at an angle of its object frame.
Point3 ArcPoint(const Point3& centre, const Vector3& normal, double radius, double angle) {
    Vector3 x;
    ExtrusionXAxis(&x, normal);
    const Vector3 y = Vector3Cross(normal, x);
    return centre + x * (radius * std::cos(angle)) + y * (radius * std::sin(angle));
}

// ---- Without a session: angles, object coordinates, matrices --------------------------------------------

TEST(ArcAngleOfTest, AnglesRunAboutTheNormalFromTheXAxis) {
    const Vector3 z(0, 0, 1), x(1, 0, 0);
    const struct {
        Vector3 normal, direction;
        double angle;
    } cases[] = {
        {z, x, 0.0},
        {z, Vector3(-1, 0, 0), kPi},
        {z, Vector3(0, 1, 0), kPi / 2},
        // A quarter turn clockwise about the normal.
        {z, Vector3(0, -1, 0), 3 * kPi / 2},
        // Seen from below the same direction is a quarter turn the other way.
        {Vector3(0, 0, -1), Vector3(0, 1, 0), 3 * kPi / 2},
    };
    for (const auto& c : cases) {
        const double a = ArcAngleOf(c.normal, x, c.direction);
        EXPECT_NEAR(c.angle, a, 1e-12);
        EXPECT_GE(a, 0.0);
        EXPECT_LE(a, kCurrentGeometryFullTurn);
    }
}

TEST(ObjectCoordinatesTest, PointsGoIntoTheFrameOfTheNormalAndBack) {
    // Unit normals: along the axes, tilted, and one inside the arbitrary-axis limit near z.
    const double k = std::sqrt(1 - 2 * 0.01 * 0.01);
    const Vector3 normals[] = {Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0.6, 0, 0.8),
                               Vector3(0.01, 0.01, k)};
    const Point3 p(3, -4, 5);
    for (const Vector3& n : normals) {
        Point3 ocs;
        PointInOcs(n, p, &ocs);
        // The third coordinate is the height along the normal.
        EXPECT_NEAR(Vector3Dot(p - Point3(0, 0, 0), n), ocs.z, 1e-12);
        Point3 back = ocs;
        PointOcsToWorld(&back, n);
        ExpectNear(p, back, 1e-12);
    }
}

TEST(MatrixHelpersTest, TranslationIdentityAndCopy) {
    Matrix44 m;
    Matrix44Translation(1, 2, 3, &m);
    const double expected[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(expected[i], m.m[i]) << i;
    Matrix44 copy;
    Matrix44SetIdentityRaw(&copy);
    Matrix44CopyRaw(&copy, m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], copy.m[i]);
}

TEST(MatrixHelpersTest, CurrentExtrusionFoldsTheElevationIntoTheTranslation) {
    LegacyEntityRecord& r = EntityRecord();
    const LegacyEntityRecord saved = r;
    const Vector3 n(0.6, 0, 0.8);
    r.Normal[0] = n.x;
    r.Normal[1] = n.y;
    r.Normal[2] = n.z;
    r.Elevation = 2.5;
    Matrix44 m;
    Matrix44FromCurrentExtrusion(&m);
    Transform34 from;
    TransformFromNormal(&from, &n);
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(from.m[i][c], m.At(i, c));
        EXPECT_DOUBLE_EQ(from.m[i][2] * 2.5 + from.m[i][3], m.At(i, 3));
    }
    // The origin of the object frame at the elevation lands on the normal's line at that height.
    Point3 origin(0, 0, 2.5);
    PointOcsToWorld(&origin, n);
    ExpectNear(origin, Point3(m.At(0, 3), m.At(1, 3), m.At(2, 3)));
    r = saved;
}

TEST(CurrentReadersTest, EachReaderTakesOnlyItsTypes) {
    LegacyEntityRecord& r = EntityRecord();
    const LegacyEntityRecord saved = r;
    r.Normal[0] = r.Normal[1] = 0;
    r.Normal[2] = 1;
    r.Elevation = 0;
    r.PolylineFlags = 0;
    Point3 a, b, four[4];
    Vector3 n;
    double radius = 0, s = 0, e = 0;
    ApiSpline* spline = nullptr;
    const std::function<int()> readers[] = {
        [&] { return CurrentLineEnds(&a, &b); },
        [&] { return CurrentCircleData(&n, &a, &radius); },
        [&] { return CurrentArcData(&n, &a, &radius, &s, &e); },
        [&] { return CurrentFaceCorners(four); },
        [&] { return CurrentQuadCorners(four); },
        [&] { return SplineFromFitPolyline(&spline); },
    };
    // Per reader: the types it takes (a polyline without the spline-fit flag is refused too).
    const struct {
        EntityTypeCode type;
        int takenBy;  // index into readers, -1 for none
    } cases[] = {
        {kTypeCodeLine, 0},   {kTypeCodeOldLine, 0}, {kTypeCodeCircle, 1}, {kTypeCodeArc, 2},
        {kTypeCodeFace, 3},   {kTypeCodeTrace, 4},   {kTypeCodeSolid, 4},  {kTypeCodePolyline, -1},
        {kTypeCodePoint, -1}, {kTypeCodeText, -1},
    };
    for (const auto& c : cases) {
        r.TypeCode = c.type;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(i == c.takenBy ? kModelOk : kModelFailed, readers[i]()) << c.type << " reader " << i;
    }
    EXPECT_EQ(nullptr, spline);
    r = saved;
}

TEST(CurrentReadersTest, QuadCornersSwapTheLastTwoAndComeIntoWorld) {
    LegacyEntityRecord& r = EntityRecord();
    const LegacyEntityRecord saved = r;
    r.TypeCode = kTypeCodeSolid;
    const Vector3 n(0, 0, -1);
    r.Normal[0] = n.x;
    r.Normal[1] = n.y;
    r.Normal[2] = n.z;
    r.Elevation = 4;
    r.P1 = Point3(0, 0, 0);
    r.P2 = Point3(1, 0, 0);
    r.P3 = Point3(0, 1, 0);
    r.P4 = Point3(1, 1, 0);
    Point3 corners[4];
    ASSERT_EQ(kModelOk, CurrentQuadCorners(corners));
    const Point3 order[4] = {r.P1, r.P2, r.P4, r.P3};
    for (int i = 0; i < 4; ++i) {
        Point3 expected(order[i].x, order[i].y, 4);
        PointOcsToWorld(&expected, n);
        ExpectNear(expected, corners[i]);
    }
    // Below the world plane: the elevation along -z.
    EXPECT_NEAR(-4, corners[0].z, 1e-12);
    r = saved;
}

// ---- In a session: writers and the spline of a spline-fit polyline -------------------------------------

struct Arc {
    Point3 centre;
    Vector3 normal;
    double radius, start, end;
};
struct Seen {
    std::vector<std::pair<Point3, Point3>> lines;
    std::vector<Arc> arcs;
    int others = 0;
};
Seen g_seen;
std::function<void()> g_make;

// The STATUS probe: the first call runs g_make, the second reads the drawing through the typed readers.
int g_calls = 0;
int MakeThenRead(const char*) {
    if (g_calls++ == 0) {
        if (g_make) g_make();
        return kCommandDone;
    }
    g_seen = Seen();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        Point3 a, b;
        Arc arc{};
        if (CurrentLineEnds(&a, &b) == kModelOk) {
            g_seen.lines.push_back({a, b});
        } else if (CurrentArcData(&arc.normal, &arc.centre, &arc.radius, &arc.start, &arc.end) == kModelOk) {
            g_seen.arcs.push_back(arc);
        } else {
            ++g_seen.others;
        }
    }
    return kCommandDone;
}

class CurrentGeometrySession : public HeadlessSession {
protected:
    void RunMaking(std::function<void()> make) {
        SessionLoopReset();
        g_make = std::move(make);
        g_calls = 0;
        g_seen = Seen();
        Probe(kCmdStatus, &MakeThenRead);
        Run(MakeDrawing("plan" + std::to_string(++runs_)), "", "STATUS\nSTATUS\n");
        g_make = nullptr;
    }
    int runs_ = 0;
};

TEST_F(CurrentGeometrySession, LinesAndArcsWrittenThroughTheRecordReadBack) {
    const Point3 ends[2] = {Point3(1, 2, 3), Point3(4, 5, 6)};
    const struct {
        Point3 p1, p2, p3;
    } arcs[] = {
        // A half circle counter-clockwise, the same clockwise, and three quarters clockwise.
        {Point3(2, 0, 0), Point3(0, 2, 0), Point3(-2, 0, 0)},
        {Point3(0, 2, 0), Point3(2, 0, 0), Point3(0, -2, 0)},
        {Point3(2, 0, 0), Point3(0, -2, 0), Point3(0, 2, 0)},
    };
    int lineStatus = -1;
    RunMaking([&] {
        lineStatus = CurrentLineFromPoints(ends);
        for (const auto& a : arcs) CurrentArcThroughPoints(a.p1, a.p2, a.p3);
        // Collinear points make nothing.
        CurrentArcThroughPoints(Point3(0, 0, 0), Point3(1, 1, 0), Point3(2, 2, 0));
    });
    // The answer is the drawing's: the session's view took the new line into its display list (1).
    EXPECT_EQ(1, lineStatus);
    ASSERT_EQ(1u, g_seen.lines.size()) << Output();
    ExpectNear(ends[0], g_seen.lines[0].first);
    ExpectNear(ends[1], g_seen.lines[0].second);
    ASSERT_EQ(3u, g_seen.arcs.size());
    EXPECT_EQ(0, g_seen.others);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Arc& got = g_seen.arcs[i];
        ExpectNear(Point3(0, 0, 0), got.centre);
        EXPECT_NEAR(2, got.radius, 1e-9);
        // The arc runs from the first point, through the second, to the third.
        ExpectNear(arcs[i].p1, ArcPoint(got.centre, got.normal, got.radius, got.start));
        ExpectNear(arcs[i].p3, ArcPoint(got.centre, got.normal, got.radius, got.end));
        Vector3 x;
        ExtrusionXAxis(&x, got.normal);
        double span = got.end - got.start, toMiddle = ArcAngleOf(got.normal, x, (arcs[i].p2 - got.centre) * 0.5) - got.start;
        if (span < 0) span += kCurrentGeometryFullTurn;
        if (toMiddle < 0) toMiddle += kCurrentGeometryFullTurn;
        EXPECT_LT(toMiddle, span);
    }
}

struct FitCase {
    const char* name;
    int splineType;  // 5 quadratic, 6 cubic
    int closed;
    std::vector<Point3> frame;
    int degree;
    std::vector<Point3> control;  // expected control points (open cases)
};

TEST_F(CurrentGeometrySession, SplineFitPolylinesBecomeSplinesThroughTheirFrame) {
    const Point3 a(0, 0, 0), b(1, 2, 0), c(3, 2, 0), d(4, 0, 0), e(2, -2, 0);
    const std::vector<FitCase> cases = {
        {"cubic of two points", 6, 0, {a, b}, 1, {a, b, b}},
        {"cubic of three points", 6, 0, {a, b, c}, 3, {a, b, b, c}},
        {"cubic of four points", 6, 0, {a, b, c, d}, 3, {a, b, c, d}},
        {"quadratic of three points", 5, 0, {a, b, c}, 2, {a, b, c}},
        {"closed cubic", 6, 1, {a, b, c, d, e}, 3, {}},
    };
    for (const FitCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        int status = -1;
        int degree = -1, rational = -1, closed = -1, periodic = -1;
        Point3Array control;
        RunMaking([&] {
            // The polyline: a fit vertex before each frame vertex, as a fitted polyline keeps them.
            EntityNewOfType(kTypeCodePolyline);
            EntityRecord().EntitiesFollow = 1;
            EntityRecord().PolylineFlags = static_cast<std::int16_t>(kCurrentPolylineSplineFit | fc.closed);
            EntityRecord().CurveKind = static_cast<std::int16_t>(fc.splineType);
            ASSERT_EQ(0, EntityAppendToSpace());
            for (const Point3& p : fc.frame) {
                for (int frame = 0; frame < 2; ++frame) {
                    EntityNewOfType(kTypeCodeVertex);
                    EntityRecord().P2 = frame ? p : p + Vector3(0.25, 0.25, 0);
                    EntityRecord().VertexFlags = static_cast<std::int16_t>(frame ? kCurrentVertexFrame : 8);
                    ASSERT_EQ(0, EntityAppendToSpace());
                }
            }
            EntityNewOfTypeRaw(kTypeCodeSeqEnd);
            ASSERT_EQ(0, EntityAppendToSpace());
            EntityReaderRewind();
            ASSERT_EQ(0, EntityReadNext());
            ASSERT_EQ(kTypeCodePolyline, EntityRecord().TypeCode);
            ApiSpline* spline = nullptr;
            status = SplineFromFitPolyline(&spline);
            if (!spline) return;
            DoubleArray knots, weights;
            double ta = 0, tb = 0;
            ApiSplineGetControlData(spline, &degree, &rational, &closed, &periodic, &control, &knots, &weights,
                                    &ta, &tb);
            delete spline;
        });
        ASSERT_EQ(kModelOk, status) << Output();
        EXPECT_EQ(fc.degree, degree);
        EXPECT_EQ(0, rational);
        EXPECT_EQ(fc.closed, closed);
        EXPECT_EQ(fc.closed, periodic);
        if (!fc.closed) {
            ASSERT_EQ(static_cast<int>(fc.control.size()), control.Count());
            for (int i = 0; i < control.Count(); ++i) ExpectNear(fc.control[static_cast<std::size_t>(i)], control.Get(i));
        } else {
            // The frame points once each, in order, as the period's poles.
            ASSERT_GE(control.Count(), static_cast<int>(fc.frame.size()));
            for (std::size_t i = 0; i < fc.frame.size(); ++i) ExpectNear(fc.frame[i], control.Get(static_cast<int>(i)));
        }
    }
}

}  // namespace current_geometry_test
}  // namespace drafter
