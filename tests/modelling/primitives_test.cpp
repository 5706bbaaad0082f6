// Wires, sheets and primitive solids over the real kernel: size checks, the solids' volumes and boxes
// against their formulas, circle wires, covering wires, region planes, smoothness and coplanar faces.
#include "modelling/kernel/primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/tolerance.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/entity_lists.h"
#include "modelling/kernel/topology.h"
#include "tests/modelling/kernel_probe.h"
#include "tests/modelling/kernel_session_fixture.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace primitives_test {

using kernel_probe::Volume;

constexpr double kPi = 3.141592653589793238462643383279502884;

// The volume swept about the z axis by the part of the disc of radius r centred at (c, 0) that lies on the
// positive side of the axis (Pappus: 2 pi times the first moment of that part about the axis).
double ClippedTorusVolume(double c, double r) {
    // With c >= r the disc does not cross the axis, so its whole area counts: 2 pi times c times
    // pi r^2. For c = 3, r = 1 that is 6 pi^2, about 59.2.
    if (c >= r) return 2 * kPi * kPi * c * r * r;
    // Half the length of the chord the axis cuts from the disc. For c = -2, r = 3 it is sqrt(9 -
    // 4), which is also the half height of the lens torus in the box table below.
    const double s = std::sqrt(r * r - c * c);
    // Circular sector plus the triangle beside the chord; a negative c makes the triangle term
    // negative and leaves only the smaller segment. For c = 1, r = 2 this gives 8.38 + 1.73 =
    // 10.11 of the full 12.57.
    const double area = r * r * std::acos(-c / r) + c * s;
    // The first moment is taken about the line through the disc's centre, 2/3 s^3, then shifted to
    // the axis by adding c times the area. For c = -2, r = 3: 7.454 - 6.195 = 1.259, so the volume
    // is about 7.91.
    return 2 * kPi * (2.0 / 3.0 * s * s * s + c * area);
}

class Primitives : public KernelSessionTest {
protected:
    // Only the number of points is passed on, so bulges must be empty or hold one value per point,
    // the last point included. An empty list goes to the kernel as a null pointer, which stands
    // for straight edges throughout.
    KernelBody* Wire(std::vector<Point3> points, std::vector<double> bulges = {}) {
        KernelBody* wire = nullptr;
        // EXPECT is needed here because ASSERT can only be used in functions returning void. After
        // a failure the test therefore goes on with whatever wire was set to, null at the start.
        EXPECT_EQ(kModelOk, KernelWireFromPoints(static_cast<int>(points.size()), points.data(),
                                                 bulges.empty() ? nullptr : bulges.data(), &wire));
        return Keep(wire);
    }
};

// Each row goes through the size check first, and the builder runs only if the check passes, so
// refused sizes do not reach the kernel.
TEST_F(Primitives, SizeChecksRefuseSizesNotAboveTheResolutionAndTheBuildersMakeTheRest) {
    const double r = KernelResolution();
    // Rows with exactly r are refused and rows with 2 r pass, which pins the limit as strictly
    // above the resolution.
    const double above = 2 * r;
    enum Kind { kBox, kCone, kSphere, kTorus, kWedge };
    struct Row {
        Kind kind;
        // The meaning depends on the kind: x, y, z for box and wedge; height, x radius, y radius
        // and top radius for a cone; radius for a sphere; centre distance and tube radius for a
        // torus. Unused places hold 0.
        double a, b, c, d;
        int expect;
    };
    // Signs are judged differently by kind. Box, cone and sphere refuse negative sizes, though a
    // cone's top radius may be 0. A wedge is judged by magnitude, so -2, -3, -4 passes. A torus
    // may have a negative first size if the tube radius exceeds its magnitude by more than the
    // resolution: with -2, a tube of 2 + r is refused and 3 passes.
    const Row rows[] = {
        {kBox, r, 1, 1, 0, kModelSizeTooSmall},
        {kBox, 1, r, 1, 0, kModelSizeTooSmall},
        {kBox, 1, 1, r, 0, kModelSizeTooSmall},
        {kBox, -1, 1, 1, 0, kModelSizeTooSmall},
        {kBox, above, 1, 1, 0, kModelOk},
        {kBox, 2, 3, 4, 0, kModelOk},
        {kCone, r, 1, 1, 0, kModelSizeTooSmall},
        {kCone, 1, r, 1, 0, kModelSizeTooSmall},
        {kCone, 1, 1, r, 0, kModelSizeTooSmall},
        {kCone, 1, 1, 1, -1e-9, kModelSizeTooSmall},
        {kCone, -2, 1, 1, 0, kModelSizeTooSmall},
        {kCone, above, 1, 1, 0, kModelOk},
        {kCone, 2, 1, 1, 0, kModelOk},
        {kCone, 2, 1, 0.5, 0.5, kModelOk},
        {kSphere, r, 0, 0, 0, kModelSizeTooSmall},
        {kSphere, -1, 0, 0, 0, kModelSizeTooSmall},
        {kSphere, above, 0, 0, 0, kModelOk},
        {kTorus, 2, r, 0, 0, kModelSizeTooSmall},
        {kTorus, r, 1, 0, 0, kModelSizeTooSmall},
        {kTorus, -r, 1, 0, 0, kModelSizeTooSmall},
        {kTorus, -2, 1.5, 0, 0, kModelSizeTooSmall},
        {kTorus, -2, 2, 0, 0, kModelSizeTooSmall},
        {kTorus, -2, 2 + r, 0, 0, kModelSizeTooSmall},
        {kTorus, -2, 3, 0, 0, kModelOk},
        {kTorus, 2, above, 0, 0, kModelOk},
        {kTorus, above, 1, 0, 0, kModelOk},
        {kTorus, 1, 2, 0, 0, kModelOk},
        {kWedge, r, 1, 1, 0, kModelSizeTooSmall},
        {kWedge, 1, -r, 1, 0, kModelSizeTooSmall},
        {kWedge, 1, 1, 0, 0, kModelSizeTooSmall},
        {kWedge, -above, 1, 1, 0, kModelOk},
        {kWedge, -2, -3, -4, 0, kModelOk},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " sizes " << row.a << " " << row.b << " "
                                        << row.c << " " << row.d);
        int check = -1;
        KernelBody* body = nullptr;
        int built = -1;
        switch (row.kind) {
            case kBox:
                check = BoxSizesCheck(row.a, row.b, row.c);
                if (check == kModelOk) built = KernelMakeBox(row.a, row.b, row.c, &body);
                break;
            case kCone:
                check = ConeSizesCheck(row.a, row.b, row.c, row.d);
                if (check == kModelOk) built = KernelMakeCone(row.a, row.b, row.c, row.d, &body);
                break;
            case kSphere:
                check = SphereSizeCheck(row.a);
                if (check == kModelOk) built = KernelMakeSphere(row.a, &body);
                break;
            case kTorus:
                check = TorusSizesCheck(row.a, row.b);
                if (check == kModelOk) built = KernelMakeTorus(row.a, row.b, &body);
                break;
            case kWedge:
                check = WedgeSizesCheck(row.a, row.b, row.c);
                if (check == kModelOk) built = KernelMakeWedge(row.a, row.b, row.c, &body);
                break;
        }
        // Handed over before the assertions, since a failing ASSERT leaves the test at once. When
        // the check refused the sizes, body is still null here.
        Keep(body);
        EXPECT_EQ(row.expect, check);
        // For rows expected to be refused, the result of the check is the whole test; built and
        // body matter only for the others.
        if (row.expect == kModelOk) {
            EXPECT_EQ(kModelOk, built);
            ASSERT_NE(nullptr, body);
            // This also covers the wedge with sizes -2, -3, -4, whose plain product is negative:
            // the mirrored solid must still measure as positive.
            EXPECT_GT(Volume(body), 0.0);
        }
    }
}

TEST_F(Primitives, SolidsHaveTheVolumesAndBoxesOfTheirFormulas) {
    struct Row {
        const char* name;
        // A plain function pointer, so the lambdas below must capture nothing; adding a capture to
        // one would stop the table from compiling.
        int (*make)(const double* v, KernelBody** out);
        double v[4];
        double volume;
        Point3 low, high;
    };
    auto box = [](const double* v, KernelBody** out) { return KernelMakeBox(v[0], v[1], v[2], out); };
    auto cone = [](const double* v, KernelBody** out) { return KernelMakeCone(v[0], v[1], v[2], v[3], out); };
    auto sphere = [](const double* v, KernelBody** out) { return KernelMakeSphere(v[0], out); };
    auto torus = [](const double* v, KernelBody** out) { return KernelMakeTorus(v[0], v[1], out); };
    auto wedge = [](const double* v, KernelBody** out) { return KernelMakeWedge(v[0], v[1], v[2], out); };
    // An elliptic frustum: pi h / 3 rx ry (1 + k + k^2), k = top / rx.
    auto frustum = [](double h, double rx, double ry, double top) {
        // The top ellipse keeps the proportions of the base, so one ratio serves both radii. Top 0
        // gives k = 0, a full cone; top = rx gives k = 1 and the cylinder's pi h rx ry; the flared
        // row has k = 3 and a volume of 2 pi / 3 * 13, about 27.2.
        const double k = top / rx;
        return kPi * h / 3 * rx * ry * (1 + k + k * k);
    };
    // The solids are centred on the origin, so a box of 2, 3, 4 reaches 1, 1.5 and 2 each way, and
    // a cone reaches half its height along z. A torus reaches c + r from the axis: 3 + 1 = 4 for
    // the ring, -2 + 3 = 1 for the lens. A wedge fills half its box, 2 * 3 * 4 / 2 = 12, whatever
    // the signs.
    const Row rows[] = {
        {"box", box, {2, 3, 4, 0}, 24, {-1, -1.5, -2}, {1, 1.5, 2}},
        {"sphere", sphere, {1.5, 0, 0, 0}, 4.0 / 3 * kPi * 1.5 * 1.5 * 1.5, {-1.5, -1.5, -1.5}, {1.5, 1.5, 1.5}},
        {"round cone", cone, {3, 1, 1, 0}, frustum(3, 1, 1, 0), {-1, -1, -1.5}, {1, 1, 1.5}},
        {"round frustum", cone, {2, 2, 2, 1}, frustum(2, 2, 2, 1), {-2, -2, -1}, {2, 2, 1}},
        {"cylinder", cone, {2, 1, 1, 1}, frustum(2, 1, 1, 1), {-1, -1, -1}, {1, 1, 1}},
        {"flared frustum", cone, {2, 1, 1, 3}, frustum(2, 1, 1, 3), {-3, -3, -1}, {3, 3, 1}},
        {"elliptic cone", cone, {4, 2, 1, 0}, frustum(4, 2, 1, 0), {-2, -1, -2}, {2, 1, 2}},
        {"elliptic cone, long y", cone, {4, 1, 3, 0}, frustum(4, 1, 3, 0), {-1, -3, -2}, {1, 3, 2}},
        {"elliptic cylinder", cone, {2, 3, 1, 3}, frustum(2, 3, 1, 3), {-3, -1, -1}, {3, 1, 1}},
        {"elliptic frustum", cone, {2, 2, 1, 1}, frustum(2, 2, 1, 1), {-2, -1, -1}, {2, 1, 1}},
        {"ring torus", torus, {3, 1, 0, 0}, ClippedTorusVolume(3, 1), {-4, -4, -1}, {4, 4, 1}},
        {"horn torus", torus, {1, 1, 0, 0}, ClippedTorusVolume(1, 1), {-2, -2, -1}, {2, 2, 1}},
        {"spindle torus", torus, {1, 2, 0, 0}, ClippedTorusVolume(1, 2), {-3, -3, -2}, {3, 3, 2}},
        {"lens torus", torus, {-2, 3, 0, 0}, ClippedTorusVolume(-2, 3), {-1, -1, -std::sqrt(5.0)},
         {1, 1, std::sqrt(5.0)}},
        {"wedge", wedge, {2, 3, 4, 0}, 12, {-1, -1.5, -2}, {1, 1.5, 2}},
        {"mirrored wedge", wedge, {-2, -3, 4, 0}, 12, {-1, -1.5, -2}, {1, 1.5, 2}},
        {"wedge upside down", wedge, {2, 3, -4, 0}, 12, {-1, -1.5, -2}, {1, 1.5, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KernelBody* body = nullptr;
        // The body is used by the checks that follow, so a failed build must end the test here.
        ASSERT_EQ(kModelOk, row.make(row.v, &body));
        Keep(body);
        EXPECT_EQ(kModelOk, KernelBodyCheck(body));
        EXPECT_EQ(1, BodyIsClosedSolid(body, 0));
        // The tolerance is relative, so large and small solids are held to the same precision; for
        // the box of volume 24 it is 2.4e-5.
        EXPECT_NEAR(row.volume, Volume(body), 1e-6 * row.volume);
        Point3 low, high;
        ASSERT_EQ(kModelOk, KernelBodyBox(body, &low, &high));
        // The kernel's boxes may be a little loose around curved faces.
        const double slack = 1e-3;
        EXPECT_NEAR(row.low.x, low.x, slack);
        EXPECT_NEAR(row.low.y, low.y, slack);
        EXPECT_NEAR(row.low.z, low.z, slack);
        EXPECT_NEAR(row.high.x, high.x, slack);
        EXPECT_NEAR(row.high.y, high.y, slack);
        EXPECT_NEAR(row.high.z, high.z, slack);
    }
}

TEST_F(Primitives, WedgeStandsItsTallSideWhereTheSignsOfItsSizesPutIt) {
    // The tall side is where x starts (-x / 2), reaching up to z / 2. A small cube halfway up next to the
    // tall side lies inside; the same cube next to the opposite side lies outside.
    struct Row {
        double x, y, z;
        // tallX is -x / 2 and topZ is z / 2, signs included: x = -2 puts the tall side at 1, and z
        // = -4 puts the top at -2. The sign of y has no effect on either.
        double tallX, topZ;
    };
    const Row rows[] = {
        {2, 3, 4, -1, 2},
        {-2, 3, 4, 1, 2},
        {2, -3, 4, -1, 2},
        {2, 3, -4, -1, -2},
        {-2, -3, -4, 1, -2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << " " << row.y << " " << row.z);
        KernelBody* wedge = nullptr;
        ASSERT_EQ(kModelOk, KernelMakeWedge(row.x, row.y, row.z, &wedge));
        Keep(wedge);
        // Side 0 probes next to the tall side, side 1 at the mirrored x, where the sloping face
        // has already dropped below the cube.
        for (int side = 0; side < 2; ++side) {
            const double x = side == 0 ? row.tallX : -row.tallX;
            KernelBody* probe = nullptr;
            ASSERT_EQ(kModelOk, KernelMakeBox(0.1, 0.1, 0.1, &probe));
            Matrix44 m;
            // Column 3 holds the shift. For the first row the cube's centre goes to x = -0.9, z =
            // 1, so it spans x from -0.95 to -0.85 and stays clear of the wedge's end face at -1.
            m.At(0, 3) = x * 0.9;
            m.At(2, 3) = row.topZ * 0.5;
            ASSERT_EQ(kModelOk, KernelApplyMatrix(probe, m));
            KernelBody* copy = nullptr;
            // The boolean changes its blank, so it works on a copy and the wedge is still whole
            // for the second side.
            ASSERT_EQ(kModelOk, KernelCopyBody(wedge, &copy));
            KernelBody*& blank = Variable(copy);
            ASSERT_EQ(kModelOk, KernelBoolean(kCsgOpIntersect, &probe, &blank));
            if (side == 0) {
                ASSERT_NE(nullptr, blank);
                // The cube must lie wholly inside, so the intersection keeps its full volume,
                // 0.1^3 = 0.001; a cube cut by a face would give less.
                EXPECT_NEAR(0.001, Volume(blank), 1e-9);
            } else {
                // Two outcomes count as empty: no body at all, or a body with practically no
                // volume. The null test must come first to keep Volume from a null body.
                EXPECT_TRUE(blank == nullptr || Volume(blank) < 1e-9);
            }
        }
    }
}

TEST_F(Primitives, CircleWiresStartOnTheArbitraryXAxisAndEqualAnglesCloseTheCircle) {
    // Two of these are not unit vectors by design, and the last lies close to the z axis without
    // being on it.
    const Vector3 normals[] = {{0, 0, 1}, {0, 0, -1}, {1, 1, 1}, {0.01, 0, 1}};
    for (const Vector3& given : normals) {
        SCOPED_TRACE(testing::Message() << given.x << " " << given.y << " " << given.z);
        Vector3 normal = given;
        const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
        // Only the expected axis is worked out from the unit normal; the circle builder is given
        // the vector as it stands, so its own handling of length is tested too. A zero normal in
        // the table would divide by zero here.
        normal = Vector3{normal.x / length, normal.y / length, normal.z / length};
        Vector3 x;
        ASSERT_EQ(0, ExtrusionXAxis(&x, normal));
        const Point3 centre{1, 2, 3};
        KernelBody* full = nullptr;
        // Both angles are 0.5, which must mean a full turn and not an empty arc.
        ASSERT_EQ(kModelOk, KernelCircleWire(given, centre, 2, 0.5, 0.5, &full));
        Keep(full);
        EXPECT_EQ(1, CurveIsFullCircle(KernelBodyEntity(full)));
        KernelEdgeCurve curve;
        ASSERT_EQ(kModelOk, KernelEdgeCurveOf(KernelBodyFirstWireEdge(full), &curve));
        // The major axis has the radius as its length, hence 2 times the unit x axis. It stays on
        // that axis although the circle was asked to start at 0.5.
        EXPECT_NEAR(2 * x.x, curve.majorAxis.x, 1e-9);
        EXPECT_NEAR(2 * x.y, curve.majorAxis.y, 1e-9);
        EXPECT_NEAR(2 * x.z, curve.majorAxis.z, 1e-9);
        // A quarter arc from angle 0 starts at centre + r x and is a quarter of the circumference long.
        KernelBody* arc = nullptr;
        ASSERT_EQ(kModelOk, KernelCircleWire(given, centre, 2, 0, FullTurn / 4, &arc));
        Keep(arc);
        EXPECT_EQ(0, CurveIsFullCircle(KernelBodyEntity(arc)));
        KernelEntity* edge = KernelBodyFirstWireEdge(arc);
        ASSERT_EQ(kModelOk, KernelEdgeCurveOf(edge, &curve));
        Point3 start;
        // The start is evaluated at the curve's own start parameter, so the check does not depend
        // on which value the kernel uses for it.
        ASSERT_EQ(kModelOk, KernelEdgeEval(edge, curve.start, &start));
        EXPECT_NEAR(centre.x + 2 * x.x, start.x, 1e-9);
        EXPECT_NEAR(centre.y + 2 * x.y, start.y, 1e-9);
        EXPECT_NEAR(centre.z + 2 * x.z, start.z, 1e-9);
        // The parameter is an angle, so the range is a quarter turn at any radius; the arc's
        // length would be twice that here.
        EXPECT_NEAR(FullTurn / 4, curve.end - curve.start, 1e-12);
    }
    KernelBody* tiny = nullptr;
    // Refused input must leave the output pointer null, both for a radius below the resolution and
    // for a normal without direction. tiny is shared by the two calls, so the first must leave it
    // untouched for the second check to mean anything.
    EXPECT_EQ(kModelFailed, KernelCircleWire(Vector3(0, 0, 1), Point3(), KernelResolution() / 2, 0, 0, &tiny));
    EXPECT_EQ(nullptr, tiny);
    EXPECT_EQ(kModelFailed, KernelCircleWire(Vector3(0, 0, 0), Point3(), 1, 0, 0, &tiny));
    EXPECT_EQ(nullptr, tiny);
    // The geometry library's arc body is the same circle wire.
    KernelBody* seam = nullptr;
    ASSERT_EQ(kModelOk, KernelArcBody(Point3(), Vector3(0, 0, 1), 1, 0, 0, &seam));
    Keep(seam);
    EXPECT_EQ(1, CurveIsFullCircle(KernelBodyEntity(seam)));
}

TEST_F(Primitives, CoveredWiresBecomePlanarRegionsWhosePlaneStartsAtTheFirstPoint) {
    // The first point is repeated at the end, and that is what closes the wire.
    KernelBody* square = Wire({{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}, {1, 1, 0}});
    ASSERT_EQ(kModelOk, KernelCoverWires(square, 0));
    EXPECT_EQ(1, BodyIsPlanarRegion(square));
    Point3 p;
    Vector3 n;
    ASSERT_EQ(kModelOk, KernelRegionPlane(square, &p, &n));
    EXPECT_NEAR(0.0, p.z, 1e-12);
    // Any corner will do as the first point. The comparison is exact because the corner
    // coordinates should come back unchanged, and the normal may point either way.
    EXPECT_TRUE((p.x == 1 || p.x == 3) && (p.y == 1 || p.y == 3)) << p.x << " " << p.y;
    EXPECT_NEAR(1.0, std::fabs(n.z), 1e-12);
    // Turned over, the region's plane turns with it.
    ASSERT_EQ(kModelOk, KernelBodyTidy(square));
    Vector3 turned;
    ASSERT_EQ(kModelOk, KernelRegionPlane(square, &p, &turned));
    // Compared with the earlier normal and not with a fixed sign, because the side the cover first
    // faced was left open above.
    EXPECT_NEAR(-n.z, turned.z, 1e-12);

    KernelBody* circle = nullptr;
    ASSERT_EQ(kModelOk, KernelCircleWire(Vector3(1, 0, 0), Point3(5, 0, 0), 1, 0, 0, &circle));
    Keep(circle);
    ASSERT_EQ(kModelOk, KernelCoverWires(circle, 1));
    ASSERT_EQ(kModelOk, KernelRegionPlane(circle, &p, &n));
    EXPECT_NEAR(5.0, p.x, 1e-12);
    EXPECT_NEAR(1.0, std::fabs(n.x), 1e-12);

    // An open wire is refused: quietly, or with the kernel's report.
    KernelBody* open = Wire({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    {
        // Each capture has its own block, so its text comes from one call only: a second argument
        // of 1 must print nothing, 0 must print something.
        ConsoleCapture capture;
        EXPECT_EQ(kModelFailed, KernelCoverWires(open, 1));
        EXPECT_EQ("", capture.Text());
    }
    {
        ConsoleCapture capture;
        EXPECT_EQ(kModelFailed, KernelCoverWires(open, 0));
        EXPECT_NE("", capture.Text());
    }
    EXPECT_EQ(kModelFailed, KernelCoverWires(nullptr, 1));
    // Neither a solid nor a wire has the plane of a region.
    KernelBody* box = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeBox(1, 1, 1, &box));
    Keep(box);
    // A box does yield a plane, so success is expected here. The sphere, which has no planar face,
    // and the open wire, which was not covered, must fail.
    EXPECT_EQ(kModelOk, KernelRegionPlane(box, &p, &n));
    KernelBody* sphere = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeSphere(1, &sphere));
    Keep(sphere);
    EXPECT_EQ(kModelFailed, KernelRegionPlane(sphere, &p, &n));
    EXPECT_EQ(kModelFailed, KernelRegionPlane(open, &p, &n));
}

TEST_F(Primitives, WiresAreSmoothOnlyWhereEveryJunctionTurnsWithoutACorner) {
    KernelBody* circle = nullptr;
    ASSERT_EQ(kModelOk, KernelCircleWire(Vector3(0, 0, 1), Point3(), 1, 0, 0, &circle));
    Keep(circle);
    // A straight edge followed by a half circle leaving along it (bulge 1), open and then closed back by
    // a corner.
    struct Row {
        const char* name;
        KernelBody* wire;
        int smooth;
    };
    // A bulge belongs to the edge that starts at its point and is the tangent of a quarter of the
    // arc's angle. Bulge 1 from (1, 0) to (1, 2) is a half circle leaving along +x, in line with
    // the first edge; -0.5 leaves about 143 degrees away from it. The stadium must also be smooth
    // at its closing point, and the points in space are collinear, so they form no corner.
    const Row rows[] = {
        {"full circle", circle, 1},
        {"single line", Wire({{0, 0, 0}, {1, 0, 0}}), 1},
        {"corner", Wire({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), 0},
        {"line then tangent arc", Wire({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}, {0, 1, 0}), 1},
        {"line then kinked arc", Wire({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}, {0, -0.5, 0}), 0},
        {"closed square", Wire({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}), 0},
        {"stadium", Wire({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}}, {0, 1, 0, 1, 0}), 1},
        {"points in space", Wire({{0, 0, 0}, {1, 0, 1}, {2, 0, 2}}), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.smooth, KernelWireIsSmooth(row.wire));
    }
    KernelBody* two = Wire({{0, 0, 0}, {1, 0, 0}});
    KernelBody* apart = nullptr;
    const Point3 far[] = {{5, 5, 0}, {6, 5, 0}};
    // Built directly and not through Wire, so apart is not handed to Keep. After the join, two
    // holds both wires.
    ASSERT_EQ(kModelOk, KernelWireFromPoints(2, far, nullptr, &apart));
    ASSERT_EQ(kModelOk, KernelJoinBodies(apart, two));
    // Started after the join, so the captured text can only come from the smoothness query.
    ConsoleCapture capture;
    EXPECT_EQ(0, KernelWireIsSmooth(two));
    EXPECT_NE(std::string::npos, capture.Text().find("more than one wire")) << capture.Text();
}

TEST_F(Primitives, CoplanarFacesFacingAwayAreTurnedAndOthersKept) {
    using kernel_probe::FaceSpec;
    // Faces on z = 0 facing up and down, and one on another plane facing down.
    KernelBody* sheet = Keep(kernel_probe::FacesBody({FaceSpec{{0, 0, 0}, {0, 0, 1}},
                                                      FaceSpec{{3, 0, 0}, {0, 0, 1}, true},
                                                      FaceSpec{{6, 0, 0}, {0, 0, -1}},
                                                      FaceSpec{{0, 0, 5}, {0, 0, -1}}}));
    ASSERT_EQ(kModelOk, KernelOrientCoplanarFaces(sheet));
    PtrArray faces;
    ASSERT_EQ(kModelOk, BodyFaces(sheet, &faces, 0));
    // This must stop the test on a different count, because the loop below indexes expectZ, which
    // has four entries.
    ASSERT_EQ(4, faces.count);
    // The order is that in which the faces were given. The third face, on z = 0 but facing down,
    // is turned to 1; the fourth also faces down but lies on z = 5, so it keeps -1.
    const double expectZ[] = {1, 1, 1, -1};
    for (int i = 0; i < faces.count; ++i) {
        SCOPED_TRACE(i);
        Point3 p;
        Vector3 n;
        ASSERT_EQ(kModelOk, KernelFacePlane(static_cast<KernelEntity*>(faces.items[i]), &p, &n));
        EXPECT_NEAR(expectZ[i], n.z, 1e-12);
    }
    // A face that is not planar stops the walk.
    KernelBody* sphere = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeSphere(1, &sphere));
    Keep(sphere);
    EXPECT_EQ(kModelFailed, KernelOrientCoplanarFaces(sphere));
    EXPECT_EQ(kModelFailed, KernelOrientCoplanarFaces(nullptr));
}

}  // namespace primitives_test
}  // namespace drafter
