// Tests of the extrusion, sweep and revolution of planar regions: volumes against their formulas, the
// refusals with their messages, and a sweep that reverses or moves its path on a copy only.
#include "modelling/kernel/sweeps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/measures.h"
#include "modelling/kernel/primitives.h"
#include "tests/modelling/kernel_session_fixture.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace sweeps_test {

// Drives the kernel's extrude, revolve, sweep and rotate calls on small planar regions built by
// the fixture's helpers. A helper makes a wire body, covers it into a region and returns that same
// body; the operation under test then changes it in place, so the pointer that went in as a region
// is measured afterwards as the solid. Each table row therefore builds a fresh region. Expected
// values come from closed formulas rather than stored results, and printed messages are checked
// through a console capture that surrounds the call.
constexpr double kPi = 3.14159265358979323846;

// The helpers return values, so they check with EXPECT: gtest's ASSERT macros need a function
// returning void. A failed helper step is thus reported but does not stop the test.
class Sweeps : public KernelSessionTest {
protected:
    // A region covering the closed polygon (its normal follows the polygon's turn).
    KernelBody* Polygon(std::vector<Point3> points) {
        // Repeating the first point closes the wire, so four corners become five points. The
        // vector is taken by value, which leaves the caller's list alone, and it must not be empty
        // because front() is read.
        points.push_back(points.front());
        KernelBody* wire = nullptr;
        EXPECT_EQ(kModelOk, KernelWireFromPoints(static_cast<int>(points.size()), points.data(), nullptr, &wire));
        Keep(wire);
        // Covering works on the wire body itself, so the pointer returned below is the region.
        EXPECT_EQ(kModelOk, KernelCoverWires(wire, 0));
        return wire;
    }
    // A disc of radius r about centre, facing normal.
    KernelBody* Disc(const Point3& centre, double r, const Vector3& normal = Vector3(0, 0, 1)) {
        KernelBody* wire = nullptr;
        EXPECT_EQ(kModelOk, KernelCircleWire(normal, centre, r, 0, 0, &wire));
        Keep(wire);
        EXPECT_EQ(kModelOk, KernelCoverWires(wire, 0));
        return wire;
    }
    // A straight path body from a to b.
    KernelBody* Path(const Point3& a, const Point3& b) {
        KernelEntity* line = KernelLineEdge(a, b, 1);
        EXPECT_NE(nullptr, line);
        Keep(line);
        return KernelEntityBody(line);
    }
    // The mass property call fills many outputs; the others exist only to give it somewhere to
    // write. The volume starts at 0, so a call that fails without writing it also misses the
    // caller's expected value.
    static double Volume(KernelBody* body) {
        double length = 0, area = 0, volume = 0, accuracy = 0, principal[3];
        double tensor[3][3];
        Point3 centroid, low, high;
        Vector3 axes[3];
        EXPECT_EQ(kModelOk, KernelMassProperties(body, &length, &area, &volume, &centroid, tensor, principal, axes,
                                                 &low, &high, &accuracy));
        return volume;
    }
};

// A frustum of the radii over the height.
double Frustum(double r0, double r1, double h) {
    // With equal radii this falls back to the cylinder: r0 = r1 = 1 and h = 1 give pi. For the
    // disc narrowing at taper 0.2 the top radius is 1 - tan 0.2 = 0.797, and the volume is about
    // 2.548.
    return kPi * h / 3 * (r0 * r0 + r0 * r1 + r1 * r1);
}

TEST_F(Sweeps, ExtrusionsGiveTheVolumesOfTheirFormulas) {
    const double taper = 0.2;
    const struct {
        const char* name;
        bool disc;
        Vector3 facing;
        double h, t;
        double volume;
    } cases[] = {
        {"disc up", true, Vector3(0, 0, 1), 2, 0, kPi * 2},
        {"disc down", true, Vector3(0, 0, 1), -2, 0, kPi * 2},
        {"disc drawn facing away", true, Vector3(0, 0, -1), 2, 0, kPi * 2},
        {"tapered disc", true, Vector3(0, 0, 1), 1, taper, Frustum(1, 1 - std::tan(taper), 1)},
        {"tapered disc widening", true, Vector3(0, 0, 1), 1, -taper, Frustum(1, 1 + std::tan(taper), 1)},
        {"rectangle", false, Vector3(0, 0, 1), 4, 0, 2 * 3 * 4},
        // A square pyramid frustum: the half side shrinks by h tan t.
        {"tapered rectangle", false, Vector3(0, 0, 1), 1, taper,
         [] {
             // The side loses h tan t at both ends, hence the factor 2: b = 2 - 0.405 = 1.595 and
             // the volume is about 3.244. The angle is written out because the lambda captures
             // nothing, so it must change together with taper above.
             const double a = 2, b = 2 - 2 * std::tan(0.2);
             return (a * a + a * b + b * b) / 3;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Untapered polygons use the 2 x 3 rectangle, whose volume over height 4 is 24; tapered
        // ones use a 2 x 2 square, because the frustum formula in the table assumes a square base.
        KernelBody* region = c.disc ? Disc(Point3(1, 1, 0), 1, c.facing)
                                    : (c.t == 0 ? Polygon({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}})
                                                : Polygon({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}));
        // The direction stays +z for every row, so neither a region facing away nor a negative
        // height may change the sign of the volume.
        ASSERT_EQ(kModelOk, KernelExtrudeRegion(region, c.h, Vector3(0, 0, 1), c.t));
        // The tolerance is relative to the expected volume: 24 allows an error of 2.4e-5.
        EXPECT_NEAR(c.volume, Volume(region), c.volume * 1e-6);
        KernelBodyTopology topology;
        ASSERT_EQ(kModelOk, KernelBodyTopologyOf(region, &topology));
        // One lump and no wires show that the result is a single solid with no part of the outline
        // left over as a loose wire.
        EXPECT_EQ(1, topology.lumps);
        EXPECT_EQ(0, topology.wires);
        // The solid lies on the side of the height's sign.
        Point3 low, high;
        ASSERT_EQ(kModelOk, KernelBodyBox(region, &low, &high));
        // For h = -2 the box must run from z = -2 to 0, for h = 2 from 0 to 2; the volume alone
        // could not tell these apart.
        EXPECT_NEAR(c.h > 0 ? 0 : c.h, low.z, 1e-7);
        EXPECT_NEAR(c.h > 0 ? c.h : 0, high.z, 1e-7);
    }
}

TEST_F(Sweeps, ExtrusionRefusesAHeightBelowTheResolutionSilentlyAndAFlatRegionWithItsMessage) {
    KernelBody* region = Disc(Point3(), 1);
    {
        // The inner scope ends this capture before the next one starts, so the empty text belongs
        // to this refusal alone.
        ConsoleCapture console;
        EXPECT_EQ(kModelFailed, KernelExtrudeRegion(region, KernelResolution() / 2, Vector3(0, 0, 1), 0));
        EXPECT_EQ("", console.Text());
    }
    // Extruded along its own plane the region has no extent across the direction in one of the two axes.
    KernelBody* strip = Polygon({{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 1, 0}});
    ConsoleCapture console;
    EXPECT_EQ(kModelFailed, KernelExtrudeRegion(strip, 1, Vector3(0, 1, 0), 0));
    EXPECT_NE(std::string::npos, console.Text().find("too small")) << console.Text();
    // A null region must be answered with the failure code; only the code is checked here, not any
    // text.
    EXPECT_EQ(kModelFailed, KernelExtrudeRegion(nullptr, 1, Vector3(0, 0, 1), 0));
}

TEST_F(Sweeps, RevolutionsGiveTheVolumesOfTheirFormulas) {
    const struct {
        const char* name;
        double angle;
        double volume;
    } cases[] = {
        // Pappus: area x the path of the centroid.
        {"full turn", 2 * kPi, kPi * 1 * 2 * kPi * 3},
        {"half turn", kPi, kPi * 1 * kPi * 3},
        {"quarter turn", kPi / 2, kPi * 1 * kPi / 2 * 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both facings of the disc must give the same positive volume. The centroid lies 3 from
        // the axis, so a quarter turn gives pi x (pi / 2 x 3), about 14.80.
        for (const double facing : {1.0, -1.0}) {
            KernelBody* region = Disc(Point3(3, 0, 0), 1, Vector3(0, 0, facing));
            // Starting at -1, a value no row expects, proves that the call itself wrote the flag.
            int flag = -1;
            ASSERT_EQ(kModelOk, KernelRevolveRegion(region, Point3(), Vector3(0, 1, 0), c.angle, &flag));
            EXPECT_EQ(0, flag);
            EXPECT_NEAR(c.volume, Volume(region), c.volume * 1e-5);
        }
    }
    // A rectangle beside the axis: a hollow cylinder.
    KernelBody* ring = Polygon({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}});
    int flag = -1;
    ASSERT_EQ(kModelOk, KernelRevolveRegion(ring, Point3(), Vector3(0, 1, 0), 2 * kPi, &flag));
    // Outer radius 2, inner radius 1 and height 1 give pi x (4 - 1), about 9.42.
    EXPECT_NEAR(kPi * (4 - 1) * 1, Volume(ring), 1e-6);
}

TEST_F(Sweeps, RevolutionAxisCheckRefusesAZeroAxisAndFlagsOneThroughTheRegion) {
    // The flag separates the two reasons for failure: 0 for an axis without direction, 1 for an
    // axis that has one but is unusable for this region. The disc spans x from 2 to 4, so the axis
    // at x = 2.5 cuts it off centre.
    const struct {
        const char* name;
        Point3 p;
        Vector3 axis;
        int flag;
    } cases[] = {
        {"zero axis", Point3(), Vector3(0, 0, 0), 0},
        {"through the middle", Point3(3, 0, 0), Vector3(0, 1, 0), 1},
        {"along the normal", Point3(), Vector3(0, 0, 1), 1},
        {"through an edge's inside", Point3(2.5, 0, 0), Vector3(0, 1, 0), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KernelBody* region = Disc(Point3(3, 0, 0), 1);
        int flag = -1;
        EXPECT_EQ(kModelFailed, KernelRevolveRegion(region, c.p, c.axis, kPi, &flag));
        EXPECT_EQ(c.flag, flag);
    }
    // An axis touching the region's edge from outside is fine.
    KernelBody* region = Disc(Point3(3, 0, 0), 1);
    int flag = -1;
    // At x = 2 the axis is tangent to the disc and its centroid is 1 away, so a half turn gives pi
    // x pi x 1.
    EXPECT_EQ(kModelOk, KernelRevolveRegion(region, Point3(2, 0, 0), Vector3(0, 1, 0), kPi, &flag));
    EXPECT_NEAR(kPi * kPi * 1, Volume(region), 1e-6);
}

TEST_F(Sweeps, SweepsAlongStraightPathsGiveCylindersAndLeaveTheCallersPathAlone) {
    // Every path is 5 long and perpendicular to the unit disc, so all rows share the volume 5 pi,
    // whatever the path's direction or starting point.
    const struct {
        const char* name;
        Point3 a, b;
        const char* message;  // a text the sweep prints, or null for none
    } cases[] = {
        {"from the region", Point3(0, 0, 0), Point3(0, 0, 5), nullptr},
        {"ending at the region: reversed on a copy", Point3(0, 0, 5), Point3(0, 0, 0), nullptr},
        {"starting off the plane: moved to the centroid", Point3(4, 4, 1), Point3(4, 4, 6), "moved"},
        {"downward", Point3(0, 0, 0), Point3(0, 0, -5), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KernelBody* region = Disc(Point3(), 1);
        KernelBody* path = Path(c.a, c.b);
        std::string printed;
        {
            ConsoleCapture console;
            // The text is copied out before the capture ends, so the checks below run with the
            // console released.
            ASSERT_EQ(kModelOk, KernelSweepRegion(region, path, 0, 0));
            printed = console.Text();
        }
        EXPECT_NEAR(kPi * 5, Volume(region), 1e-6);
        if (c.message)
            EXPECT_NE(std::string::npos, printed.find(c.message)) << printed;
        else
            EXPECT_EQ("", printed);
        // The caller's path keeps its ends and direction.
        Point3 start, end;
        // Read after the sweep, the ends must still match the row: the reversed case still starts
        // at z = 5 and the moved one at (4, 4, 1).
        ASSERT_EQ(kModelOk, KernelEdgeEnds(KernelBodyFirstWireEdge(path), &start, &end));
        EXPECT_NEAR(0, Vector3Length(start - c.a), 1e-12);
        EXPECT_NEAR(0, Vector3Length(end - c.b), 1e-12);
    }
}

TEST_F(Sweeps, SweepRefusesAPathAlongThePlaneAndAPathOfTwoWires) {
    KernelBody* region = Disc(Point3(), 1);
    {
        ConsoleCapture console;
        // The path runs along x inside the disc's own plane z = 0, so it would sweep out no
        // volume.
        EXPECT_EQ(kModelFailed, KernelSweepRegion(region, Path(Point3(), Point3(5, 0, 0)), 0, 0));
        EXPECT_NE(std::string::npos, console.Text().find("along the plane")) << console.Text();
    }
    KernelBody* two = nullptr;
    // The join works on copies, leaving the bodies made by Path as they were. It brings other into
    // two, which then holds two separate wires and is the body swept.
    ASSERT_EQ(kModelOk, KernelCopyBody(Path(Point3(), Point3(0, 0, 5)), &two));
    KernelBody* other = nullptr;
    ASSERT_EQ(kModelOk, KernelCopyBody(Path(Point3(9, 9, 0), Point3(9, 9, 5)), &other));
    ASSERT_EQ(kModelOk, KernelJoinBodies(other, two));
    Keep(two);
    ConsoleCapture console;
    EXPECT_EQ(kModelFailed, KernelSweepRegion(region, two, 0, 0));
    EXPECT_NE(std::string::npos, console.Text().find("more than one wire")) << console.Text();
}

TEST_F(Sweeps, RotateBodyAboutTurnsOneDirectionOntoAnother) {
    // The rows cover a right angle, opposite directions, equal directions and a target that is not
    // of unit length. In the two parallel rows the cross product of a and b is zero, so it cannot
    // supply a rotation axis.
    const struct {
        Vector3 a, b;
    } cases[] = {
        {Vector3(0, 0, 1), Vector3(1, 0, 0)},
        {Vector3(0, 0, 1), Vector3(0, 0, -1)},
        {Vector3(0, 0, 1), Vector3(0, 0, 1)},
        {Vector3(0, 0, 1), Vector3(0, 1, 1)},
    };
    for (const auto& c : cases) {
        KernelBody* region = Disc(Point3(2, 0, 0), 1);
        EXPECT_EQ(kModelOk, KernelRotateBodyAbout(region, Point3(2, 0, 0), c.a, c.b));
        Point3 point;
        Vector3 normal;
        ASSERT_EQ(kModelOk, KernelRegionPlane(region, &point, &normal));
        // The target must be normalised before the comparison: against (0, 1, 1) itself a correct
        // normal would give a dot product of 1.414 instead of 1.
        const Vector3 unit = Vector3Unit(c.b);
        EXPECT_NEAR(1, Vector3Dot(normal, unit), 1e-9);
        // The centre stays where it was.
        Point3 centroid;
        ASSERT_EQ(kModelOk, KernelRegionCentroid(region, &centroid));
        EXPECT_NEAR(0, Vector3Length(centroid - Point3(2, 0, 0)), 1e-9);
    }
}

}  // namespace sweeps_test
}  // namespace drafter
