// Measures and mass properties over real kernel bodies: lengths, areas, the mass properties of solids
// against their formulas, the break, principal moments, region moments and centroids, and planar moments
// carried between frames against moments computed directly in each frame.
#include "modelling/kernel/measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/tolerance.h"
#include "geometry/view_services.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/entity_lists.h"
#include "modelling/kernel/primitives.h"
#include "tests/modelling/kernel_probe.h"
#include "tests/modelling/kernel_session_fixture.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace measures_test {

constexpr double kPi = 3.141592653589793238462643383279502884;

// Gathers the outputs of KernelMassProperties. The tensor is taken about the world origin, while
// the principal moments are about the centroid, and principal[i] belongs to axes[i].
struct Mass {
    int result = -1;
    // Starting at -1 lets a test tell a 0 written by the call from an output left alone; the break
    // test relies on this for volume and accuracy.
    double length = -1, area = -1, volume = -1, accuracy = -1;
    Point3 centroid, low, high;
    double tensor[3][3] = {};
    double principal[3] = {};
    Vector3 axes[3];
};

// Hands the status back in `result` without asserting it, so the same helper serves the calls that
// are meant to break or fail.
Mass MassOf(KernelBody* body) {
    Mass m;
    m.result = KernelMassProperties(body, &m.length, &m.area, &m.volume, &m.centroid, m.tensor, m.principal,
                                    m.axes, &m.low, &m.high, &m.accuracy);
    return m;
}

// Turns about z first and then moves, with the translation in the last column. Placement(30, 1, 2,
// 3) takes the point (1, 0, 0) to about (1.866, 2.5, 3). The entries not set here depend on
// Matrix44 starting as the identity.
Matrix44 Placement(double degreesAboutZ, double x, double y, double z) {
    const double a = degreesAboutZ * kPi / 180.0;
    Matrix44 m;
    m.At(0, 0) = std::cos(a);
    m.At(0, 1) = -std::sin(a);
    m.At(1, 0) = std::sin(a);
    m.At(1, 1) = std::cos(a);
    m.At(0, 3) = x;
    m.At(1, 3) = y;
    m.At(2, 3) = z;
    return m;
}

double Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Stands in for a user who breaks at once: its answer of 1 stops the measure at the first poll.
int BreakAlways() {
    return 1;
}

class Measures : public KernelSessionTest {
protected:
    // The hook and the request are kept outside the fixture and outlive a test. They are cleared
    // before the base tear-down so that neither can interrupt it or the next test, even when an
    // ASSERT has left the test early.
    void TearDown() override {
        SetCheckUserBreakHook(nullptr);
        KernelInterruptRequestSet(0);
        KernelSessionTest::TearDown();
    }
    // The box is centred on the origin, which the expected centroids and bounds below depend on.
    KernelBody* Box(double x, double y, double z) {
        KernelBody* body = nullptr;
        EXPECT_EQ(kModelOk, KernelMakeBox(x, y, z, &body));
        return Keep(body);
    }
    // Returns the wire without calling Keep, unlike Box. The callers either call Keep on it or
    // join it to another body that is kept.
    KernelBody* Wire(std::vector<Point3> points) {
        KernelBody* wire = nullptr;
        EXPECT_EQ(kModelOk, KernelWireFromPoints(static_cast<int>(points.size()), points.data(), nullptr, &wire));
        return wire;
    }
    // A region covering the closed polygon.
    KernelBody* Region(std::vector<Point3> points) {
        // Callers list the corners once; repeating the first closes the loop. The list is taken by
        // value, so theirs is not changed.
        points.push_back(points.front());
        KernelBody* wire = Keep(Wire(points));
        // Covering works on the wire body itself, so the pointer already given to Keep is now the
        // region.
        EXPECT_EQ(kModelOk, KernelCoverWires(wire, 0));
        return wire;
    }
};

// ---- Lengths and areas --------------------------------------------------------------------------------

TEST_F(Measures, LengthsSumWireEdgesAndFaceEdgesOnceAndAreasSumFaces) {
    KernelBody* cylinder = nullptr;
    // The arguments are height, the two base radii and the top radius along x. A top radius equal
    // to the base gives a cylinder of radius 1 and height 3.
    ASSERT_EQ(kModelOk, KernelMakeCone(3, 1, 1, 1, &cylinder));
    Keep(cylinder);
    KernelBody* sphere = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeSphere(2, &sphere));
    Keep(sphere);
    KernelBody* scaled = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeBox(2, 3, 4, &scaled));
    Keep(scaled);
    Matrix44 twice;
    // Scaling by 2 doubles lengths and quadruples areas: 36 becomes 72 and 52 becomes 208.
    twice.At(0, 0) = twice.At(1, 1) = twice.At(2, 2) = 2.0;
    ASSERT_EQ(kModelOk, KernelApplyMatrix(scaled, twice));
    // A wire joined to a box: its length adds to the box's edges.
    KernelBody* mixed = Box(2, 3, 4);
    // The edge runs 3 in x and 4 in y, so it is 5 long. Joined to the box it gives 36 + 5 = 41 and
    // leaves the area at 52.
    KernelBody* tail = Wire({{10, 0, 0}, {13, 4, 0}});
    ASSERT_EQ(kModelOk, KernelJoinBodies(tail, mixed));
    // A 4 x 4 x 1 plate with a 2 x 2 square hole through it: polygon faces with holes.
    KernelBody*& plate = Variable(nullptr);
    ASSERT_EQ(kModelOk, KernelMakeBox(4, 4, 1, &plate));
    KernelBody* pin = nullptr;
    // The pin is 3 high against the plate's 1, so it passes right through and its end faces do not
    // coincide with the plate's.
    ASSERT_EQ(kModelOk, KernelMakeBox(2, 2, 3, &pin));
    ASSERT_EQ(kModelOk, KernelBoolean(kCsgOpSubtract, &pin, &plate));
    struct Row {
        const char* name;
        KernelBody* body;
        double length, area;
    };
    // Worked by hand. The box has edges 4 * (2 + 3 + 4) = 36 and faces 2 * (6 + 8 + 12) = 52. The
    // plate has 36 of outer edges and 20 around the hole, and faces 2 * (16 - 4) + 16 + 8 = 48.
    // The L-shaped region has an outline of 14 and an area of 4 + 2 = 6.
    const Row rows[] = {
        {"box, no wire edges", Box(2, 3, 4), 36, 52},
        {"box scaled by 2", scaled, 72, 208},
        {"plate with a square hole", plate, 56, 48},
        {"polyline", Keep(Wire({{0, 0, 0}, {3, 4, 0}, {3, 4, 2}})), 7, 0},
        {"box and wire", mixed, 41, 52},
        {"cylinder: two circles, no seam", cylinder, 4 * kPi, 2 * kPi + 2 * kPi * 3},
        {"sphere: seam and poles count nothing", sphere, 0, 16 * kPi},
        {"region", Region({{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}}), 14, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double length = -1, area = -1;
        EXPECT_EQ(kModelOk, KernelBodyLength(row.body, &length));
        EXPECT_EQ(kModelOk, KernelBodyArea(row.body, &area));
        // The tolerance is relative but does not go below 1e-6, so a row that expects 0, such as
        // the sphere's length, still has some room.
        EXPECT_NEAR(row.length, length, 1e-6 * std::max(1.0, row.length));
        EXPECT_NEAR(row.area, area, 1e-6 * std::max(1.0, row.area));
    }
    // Starting at -1 shows that a null body makes the calls write 0 besides answering
    // kModelFailed.
    double length = -1, area = -1;
    EXPECT_EQ(kModelFailed, KernelBodyLength(nullptr, &length));
    EXPECT_EQ(kModelFailed, KernelBodyArea(nullptr, &area));
    EXPECT_EQ(0.0, length);
    EXPECT_EQ(0.0, area);
}

// ---- Mass properties ----------------------------------------------------------------------------------

TEST_F(Measures, BoxMassPropertiesGiveVolumeCentroidTensorAxesAndRadii) {
    // A 2 x 3 x 4 box about its centre, then turned about z and moved: the volume stays 24, the centroid
    // follows the move, the principal moments stay those of the box and their axes follow its edges.
    struct Row {
        double degrees;
        Point3 at;
    };
    const Row rows[] = {{0, {0, 0, 0}}, {0, {5, -2, 1}}, {30, {1, 2, 3}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.degrees << " at " << row.at.x << " " << row.at.y << " " << row.at.z);
        // A new box for each row, because KernelApplyMatrix changes the body in place and the
        // placements would otherwise add up.
        KernelBody* box = Box(2, 3, 4);
        ASSERT_EQ(kModelOk, KernelApplyMatrix(box, Placement(row.degrees, row.at.x, row.at.y, row.at.z)));
        const Mass m = MassOf(box);
        ASSERT_EQ(kModelOk, m.result);
        EXPECT_NEAR(24.0, m.volume, 1e-9);
        EXPECT_NEAR(36.0, m.length, 1e-9);
        EXPECT_NEAR(52.0, m.area, 1e-9);
        EXPECT_GE(m.accuracy, 0.0);
        EXPECT_LE(m.accuracy, kMeasureAccuracy);
        EXPECT_NEAR(row.at.x, m.centroid.x, 1e-9);
        EXPECT_NEAR(row.at.y, m.centroid.y, 1e-9);
        EXPECT_NEAR(row.at.z, m.centroid.z, 1e-9);
        // Principal moments about the centroid, smallest first: about z (2 x 3 section), y, x.
        EXPECT_NEAR(26.0, m.principal[0], 1e-8);
        // With density 1 the mass is 24, and a box's moment about an axis is mass / 12 times the
        // sum of the squares of the other two sides: 2 * (4 + 9) = 26 about z, 2 * (4 + 16) = 40
        // about y, 2 * (9 + 16) = 50 about x.
        EXPECT_NEAR(40.0, m.principal[1], 1e-8);
        EXPECT_NEAR(50.0, m.principal[2], 1e-8);
        const double a = row.degrees * kPi / 180.0;
        // The box's edge directions after the turn, in the order of the sorted moments: z, then y,
        // then x.
        const Vector3 edges[3] = {{0, 0, 1}, {-std::sin(a), std::cos(a), 0}, {std::cos(a), std::sin(a), 0}};
        // An axis may point either way along its edge, so only the size of the dot product is
        // compared.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(1.0, std::fabs(Dot(edges[i], m.axes[i])), 1e-9) << i;
        // The third axis must equal the cross product of the first two, sign included: the axes
        // form a right-handed set.
        EXPECT_NEAR(1.0, Dot(m.axes[2], Vector3{m.axes[0].y * m.axes[1].z - m.axes[0].z * m.axes[1].y,
                                                m.axes[0].z * m.axes[1].x - m.axes[0].x * m.axes[1].z,
                                                m.axes[0].x * m.axes[1].y - m.axes[0].y * m.axes[1].x}),
                    1e-12);
        // These formulas need the box's edges parallel to the world axes; in the turned row the
        // tensor would mix the moments about x and y.
        if (row.degrees == 0) {
            // About the origin: the box's own moments plus the parallel-axis terms; products x y of the
            // centroid; radii of gyration from the moments.
            const Point3& c = row.at;
            // For the centre (5, -2, 1) this is 50 + 24 * (4 + 1) = 170. The products carry a plus
            // sign, so the xy entry is 24 * 5 * -2 = -240.
            EXPECT_NEAR(50 + 24 * (c.y * c.y + c.z * c.z), m.tensor[0][0], 1e-8);
            EXPECT_NEAR(40 + 24 * (c.x * c.x + c.z * c.z), m.tensor[1][1], 1e-8);
            EXPECT_NEAR(26 + 24 * (c.x * c.x + c.y * c.y), m.tensor[2][2], 1e-8);
            EXPECT_NEAR(24 * c.x * c.y, m.tensor[0][1], 1e-8);
            EXPECT_NEAR(24 * c.y * c.z, m.tensor[1][2], 1e-8);
            EXPECT_NEAR(24 * c.z * c.x, m.tensor[2][0], 1e-8);
            EXPECT_NEAR(m.tensor[0][1], m.tensor[1][0], 1e-12);
            // Picks the centred row, where the parallel-axis terms vanish and the radii depend on
            // the box alone.
            if (c.x == 0) {
                EXPECT_NEAR(std::sqrt(50.0 / 24), std::sqrt(m.tensor[0][0] / m.volume), 1e-9);
                EXPECT_NEAR(std::sqrt(26.0 / 24), std::sqrt(m.tensor[2][2] / m.volume), 1e-9);
            }
            EXPECT_NEAR(c.x - 1, m.low.x, 1e-6);
            EXPECT_NEAR(c.z + 2, m.high.z, 1e-6);
        }
    }
}

TEST_F(Measures, SolidVolumesAndCentroidsMatchTheirFormulas) {
    // The top is the base scaled by k, and the volume is a third of height times base area times 1
    // + k + k^2. With k = 0 that is a cone; with k = 1 the bracket is 3, which gives a cylinder's
    // height times base area.
    auto frustum = [](double h, double rx, double ry, double top) {
        const double k = top / rx;
        return kPi * h / 3 * rx * ry * (1 + k + k * k);
    };
    struct Row {
        const char* name;
        int kind;  // 0 sphere, 1 cone, 2 torus, 3 wedge
        // The arguments in the order the chosen maker takes them; places a kind does not use stay
        // 0.
        double v[4];
        double volume;
        Point3 centroid;
    };
    // With major radius -2 and minor radius 3 the circle's centre lies across the axis, and the
    // part of the circle that reaches past the axis, from 0 to 1, is revolved. The formula
    // integrates that part in cylindrical shells; s is half its height on the axis, the square
    // root of 5. The volume comes to about 7.908.
    const double lens = [] {
        const double c = -2, r = 3, s = std::sqrt(r * r - c * c);
        return 2 * kPi * (2.0 / 3.0 * s * s * s + c * (r * r * std::acos(-c / r) + c * s));
    }();
    // The solids are centred by height or size, not by centroid. The cone of height 4 has its base
    // at z = -2, so its centroid is at -2 + 1 = -1. The wedge spans x from -3 to 3, so a third of
    // the way is -3 + 2 = -1. Negative sizes mirror the wedge but leave the volume at 18.
    const Row rows[] = {
        {"sphere", 0, {1.5}, 4.0 / 3 * kPi * 1.5 * 1.5 * 1.5, {0, 0, 0}},
        // A cone's centroid lies a quarter of its height above the base.
        {"cone", 1, {4, 1, 1, 0}, frustum(4, 1, 1, 0), {0, 0, -1}},
        {"elliptic cone", 1, {4, 2, 1, 0}, frustum(4, 2, 1, 0), {0, 0, -1}},
        {"cylinder", 1, {3, 1, 1, 1}, frustum(3, 1, 1, 1), {0, 0, 0}},
        {"torus", 2, {3, 1}, 2 * kPi * kPi * 3, {0, 0, 0}},
        {"lens torus", 2, {-2, 3}, lens, {0, 0, 0}},
        // A wedge's centroid is its triangle's: a third of the way from the right angle.
        {"wedge", 3, {6, 2, 3}, 18, {-1, 0, -0.5}},
        {"wedge mirrored in x", 3, {-6, 2, 3}, 18, {1, 0, -0.5}},
        {"wedge upside down", 3, {6, -2, -3}, 18, {-1, 0, 0.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KernelBody* body = nullptr;
        switch (row.kind) {
            case 0: ASSERT_EQ(kModelOk, KernelMakeSphere(row.v[0], &body)); break;
            case 1: ASSERT_EQ(kModelOk, KernelMakeCone(row.v[0], row.v[1], row.v[2], row.v[3], &body)); break;
            case 2: ASSERT_EQ(kModelOk, KernelMakeTorus(row.v[0], row.v[1], &body)); break;
            default: ASSERT_EQ(kModelOk, KernelMakeWedge(row.v[0], row.v[1], row.v[2], &body)); break;
        }
        Keep(body);
        const Mass m = MassOf(body);
        ASSERT_EQ(kModelOk, m.result);
        EXPECT_NEAR(row.volume, m.volume, 1e-6 * row.volume);
        EXPECT_NEAR(row.centroid.x, m.centroid.x, 1e-6);
        EXPECT_NEAR(row.centroid.y, m.centroid.y, 1e-6);
        EXPECT_NEAR(row.centroid.z, m.centroid.z, 1e-6);
        EXPECT_LE(m.accuracy, kMeasureAccuracy);
    }
    // Polygon faces and curved ones in one body: a 2 x 2 x 2 box with a hole of radius 0.5 along z.
    KernelBody* holed = Keep(kernel_probe::BoxWithHoleBody());
    const Mass m = MassOf(holed);
    ASSERT_EQ(kModelOk, m.result);
    // The hole removes pi * 0.25 * 2 = 0.5 pi of volume. It takes two discs off the faces and adds
    // its own wall of 2 pi * 0.5 * 2.
    EXPECT_NEAR(8 - 0.5 * kPi, m.volume, 1e-6);
    EXPECT_NEAR(24 - 2 * 0.25 * kPi + 2 * kPi * 0.5 * 2, m.area, 1e-6);
    // The box alone has 8 / 12 * (4 + 4) = 16 / 3 about z, and the removed cylinder half its mass
    // times the radius squared, 0.5 * 0.5 pi * 0.25 = pi / 16.
    EXPECT_NEAR(16.0 / 3 - kPi / 16, m.tensor[2][2], 1e-6);
    EXPECT_NEAR(0.0, m.centroid.x, 1e-9);
    EXPECT_NEAR(0.0, m.tensor[0][1], 1e-9);
}

TEST_F(Measures, ABreakThroughThePollGives180WithOnlyLengthAndArea) {
    for (int viaRequest = 0; viaRequest < 2; ++viaRequest) {
        SCOPED_TRACE(viaRequest ? "requested break" : "user break");
        KernelBody* box = Box(2, 3, 4);
        if (viaRequest)
            KernelInterruptRequestSet(1);
        else
            SetCheckUserBreakHook(&BreakAlways);
        // The capture has to be in place before the measure runs, as the message is printed during
        // that call.
        ConsoleCapture capture;
        const Mass m = MassOf(box);
        // Only the hook is taken off here. The request of the second pass is left as it is, so the
        // measure at the end of the loop also shows that one request does not break twice.
        SetCheckUserBreakHook(nullptr);
        EXPECT_EQ(kModelInterrupted, m.result);
        // Length and area keep their full values after a break, while the volume and what depends
        // on it come back as 0.
        EXPECT_NEAR(36.0, m.length, 1e-9);
        EXPECT_NEAR(52.0, m.area, 1e-9);
        EXPECT_EQ(0.0, m.volume);
        EXPECT_EQ(0.0, m.centroid.x);
        EXPECT_EQ(0.0, m.tensor[0][0]);
        EXPECT_EQ(0.0, m.accuracy);
        EXPECT_NE(std::string::npos, capture.Text().find("*Interrupted*")) << capture.Text();
        // The bracket is closed: the next measure runs through.
        EXPECT_EQ(kModelOk, MassOf(box).result);
    }
    EXPECT_EQ(kModelFailed, MassOf(nullptr).result);
}

TEST_F(Measures, PrincipalMomentsShiftToTheCentroidAndFollowTheSignOfTheScale) {
    // Ten units of a 2 x 3 x 4 box centred at (1, 2, 3), given about the origin.
    const double mass = 10;
    const double c[3] = {1, 2, 3};
    const double own[3] = {mass * (9 + 16) / 12, mass * (4 + 16) / 12, mass * (4 + 9) / 12};
    // Moves the moments from the centroid to the origin. About x that adds 10 * (2 * 2 + 3 * 3) =
    // 130 to 20.83.
    const double inertia[3] = {own[0] + mass * (4 + 9), own[1] + mass * (1 + 9), own[2] + mass * (1 + 4)};
    // The products are in the order xy, yz, zx: 10 * 1 * 2, 10 * 2 * 3 and 10 * 3 * 1. The box's
    // own products about its centre are zero.
    const double products[3] = {mass * 2, mass * 6, mass * 3};
    for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        double signedInertia[3], signedProducts[3];
        for (int i = 0; i < 3; ++i) {
            // The mass, moments and products change sign together while the centroid stays, as for
            // a body counted negatively.
            signedInertia[i] = sign * inertia[i];
            signedProducts[i] = sign * products[i];
        }
        double principal[3];
        Vector3 axes[3];
        ASSERT_EQ(kModelOk, KernelPrincipalMoments(sign * mass, c, signedInertia, signedProducts, principal, axes));
        // The moments of the box about its centroid, negated with the scale.
        std::vector<double> got, want(own, own + 3);
        // Multiplying by the sign again makes both passes comparable with the same positive
        // moments. Both lists are sorted, so the test does not depend on the order of the results.
        for (double p : principal) got.push_back(sign * p);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(want[i], got[i], 1e-9);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(1.0, std::sqrt(Dot(axes[i], axes[i])), 1e-12);
    }
    double principal[3];
    Vector3 axes[3];
    // A moment that is not a number must answer a status and not reach the caller as NaN axes.
    const double bad[3] = {NAN, 0, 0};
    EXPECT_EQ(kModelFailed, KernelPrincipalMoments(1, c, bad, products, principal, axes));
}

// ---- Regions ------------------------------------------------------------------------------------------

// The exact planar moments of an L made of two rectangles in the z = 0 plane, in a frame of that plane.
struct Moments {
    // Second moments are about the frame's origin, not the centroid: with u and v the coordinates
    // along the frame's x and y, ixx sums v^2, iyy sums u^2 and ixy sums uv with a plus sign.
    double area = 0, cx = 0, cy = 0, ixx = 0, iyy = 0, ixy = 0;
    // Lowest u, lowest v, highest u, highest v. The infinities are the wrong way round so that the
    // first corner replaces all four.
    double extents[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};
struct Frame {
    Point3 origin;
    Vector3 x, y;
};
// Makes a unit frame in the plane z = 0. The flipped one has y reversed, so x cross y points to
// -z, as for a region seen from behind: at 0 degrees its y is (0, -1, 0).
Frame FrameAt(double degrees, double ox, double oy, bool flipped) {
    const double a = degrees * kPi / 180.0;
    const Vector3 x{std::cos(a), std::sin(a), 0};
    const Vector3 y = flipped ? Vector3{std::sin(a), -std::cos(a), 0} : Vector3{-std::sin(a), std::cos(a), 0};
    return Frame{{ox, oy, 0}, x, y};
}
// Integrates 1, x, y, x^2, y^2 and xy exactly over each rectangle in world coordinates, then
// combines them through the linear formulas for u and v. It shares no step with
// PlanarMomentsToFrame, so the two check one another.
Moments LMoments(const Frame& f) {
    // Given as x0, x1, y0, y1. The rectangles meet along y = 1 without overlapping, so their
    // integrals simply add: area 4 + 2 = 6.
    const double rects[2][4] = {{0, 4, 0, 1}, {0, 1, 1, 3}};
    Moments m;
    double su = 0, sv = 0;
    for (const auto& r : rects) {
        const double x0 = r[0], x1 = r[1], y0 = r[2], y1 = r[3];
        const double A = (x1 - x0) * (y1 - y0);
        const double mx = A * (x0 + x1) / 2, my = A * (y0 + y1) / 2;
        const double mxx = (y1 - y0) * (x1 * x1 * x1 - x0 * x0 * x0) / 3;
        const double myy = (x1 - x0) * (y1 * y1 * y1 - y0 * y0 * y0) / 3;
        const double mxy = (x1 * x1 - x0 * x0) * (y1 * y1 - y0 * y0) / 4;
        // u = a1 x + b1 y + c1, v = a2 x + b2 y + c2.
        const double a1 = f.x.x, b1 = f.x.y, c1 = -(f.origin.x * f.x.x + f.origin.y * f.x.y);
        const double a2 = f.y.x, b2 = f.y.y, c2 = -(f.origin.x * f.y.x + f.origin.y * f.y.y);
        m.area += A;
        su += a1 * mx + b1 * my + c1 * A;
        sv += a2 * mx + b2 * my + c2 * A;
        // The integral of (a1 x + b1 y + c1)^2 multiplied out. For a frame moved to x = 2, u is x
        // - 2, and the first rectangle gives 64 / 3 + 4 * 4 - 4 * 8 = 16 / 3.
        m.iyy += a1 * a1 * mxx + b1 * b1 * myy + c1 * c1 * A + 2 * a1 * b1 * mxy + 2 * a1 * c1 * mx + 2 * b1 * c1 * my;
        m.ixx += a2 * a2 * mxx + b2 * b2 * myy + c2 * c2 * A + 2 * a2 * b2 * mxy + 2 * a2 * c2 * mx + 2 * b2 * c2 * my;
        m.ixy += a1 * a2 * mxx + b1 * b2 * myy + c1 * c2 * A + (a1 * b2 + a2 * b1) * mxy + (a1 * c2 + a2 * c1) * mx +
                 (b1 * c2 + b2 * c1) * my;
        // A linear function takes its extremes over a rectangle at the corners, so these four
        // points are enough.
        for (double x : {x0, x1}) {
            for (double y : {y0, y1}) {
                const double u = a1 * x + b1 * y + c1, v = a2 * x + b2 * y + c2;
                m.extents[0] = std::min(m.extents[0], u);
                m.extents[1] = std::min(m.extents[1], v);
                m.extents[2] = std::max(m.extents[2], u);
                m.extents[3] = std::max(m.extents[3], v);
            }
        }
    }
    // In the world frame the sums are 9 and 6, so the L's centroid is (1.5, 1).
    m.cx = su / m.area;
    m.cy = sv / m.area;
    return m;
}
void ExpectMoments(const Moments& want, double area, const Point2& c, double ixx, double iyy, double ixy,
                   const double* extents) {
    EXPECT_NEAR(want.area, area, 1e-9);
    EXPECT_NEAR(want.cx, c.x, 1e-9);
    EXPECT_NEAR(want.cy, c.y, 1e-9);
    EXPECT_NEAR(want.ixx, ixx, 1e-8);
    EXPECT_NEAR(want.iyy, iyy, 1e-8);
    EXPECT_NEAR(want.ixy, ixy, 1e-8);
    // A null pointer leaves the extents out, for frames where they are not expected to match
    // exactly.
    if (extents) {
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(want.extents[i], extents[i], 1e-6) << "extent " << i;
    }
}

TEST_F(Measures, PlanarMomentsMovedToAnotherFrameEqualThoseTakenThere) {
    const Frame from = FrameAt(0, 0, 0, false);
    struct Row {
        const char* name;
        Frame to;
        bool extentsExact;  // turned by whole quarter turns
    };
    const Row rows[] = {
        {"the same frame", from, true},
        {"moved", FrameAt(0, 2, -1, false), true},
        {"a quarter turn", FrameAt(90, 0, 0, false), true},
        {"a quarter turn back and moved", FrameAt(-90, 1, 5, false), true},
        {"thirty degrees and moved", FrameAt(30, -3, 2, false), false},
        {"facing the other way", FrameAt(0, 0, 0, true), true},
        {"facing the other way, turned and moved", FrameAt(135, 4, 4, true), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken afresh for each row, because PlanarMomentsToFrame overwrites the centroid, extents
        // and moments it is given.
        const Moments start = LMoments(from);
        Point2 c(start.cx, start.cy);
        double extents[4] = {start.extents[0], start.extents[1], start.extents[2], start.extents[3]};
        double ixx = start.ixx, iyy = start.iyy, ixy = start.ixy;
        PlanarMomentsToFrame(start.area, &c, extents, &ixx, &iyy, &ixy, from.origin, from.x, from.y, row.to.origin,
                             row.to.x, row.to.y);
        const Moments want = LMoments(row.to);
        ExpectMoments(want, start.area, c, ixx, iyy, ixy, row.extentsExact ? extents : nullptr);
        // The box around the L includes the corner (4, 3), which the L does not reach. Turned by
        // 30 degrees, that corner lies at u = 4.96 before the move, while the L itself ends at
        // 3.96, so the moved extents may only be wider.
        if (!row.extentsExact) {
            // Turned extents bound the region.
            EXPECT_LE(extents[0], want.extents[0] + 1e-9);
            EXPECT_LE(extents[1], want.extents[1] + 1e-9);
            EXPECT_GE(extents[2], want.extents[2] - 1e-9);
            EXPECT_GE(extents[3], want.extents[3] - 1e-9);
        }
    }
}

TEST_F(Measures, RegionMomentsAndCentroidsComeInTheRegionsOwnFrame) {
    KernelBody* l = Region({{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}});
    double area, perimeter, ixx, iyy, ixy, extents[4], accuracy;
    Point2 c;
    Point3 origin;
    Vector3 x, y;
    ASSERT_EQ(kModelOk, KernelRegionMoments(l, &area, &perimeter, &c, &ixx, &iyy, &ixy, extents, &origin, &x, &y,
                                            &accuracy));
    EXPECT_NEAR(0.0, origin.z, 1e-12);
    EXPECT_NEAR(0.0, Dot(x, y), 1e-12);
    EXPECT_NEAR(14.0, perimeter, 1e-9);
    EXPECT_LE(accuracy, kMeasureAccuracy);
    // The kernel chooses the frame, so the expected moments are worked out in the frame it
    // returned and do not depend on which one that is.
    ExpectMoments(LMoments(Frame{origin, x, y}), area, c, ixx, iyy, ixy, extents);
    // Its centroid in the world.
    Point3 centroid;
    ASSERT_EQ(kModelOk, KernelRegionCentroid(l, &centroid));
    EXPECT_NEAR(1.5, centroid.x, 1e-9);
    EXPECT_NEAR(1.0, centroid.y, 1e-9);
    EXPECT_NEAR(0.0, centroid.z, 1e-12);
    PtrArray faces;
    ASSERT_EQ(kModelOk, BodyFaces(l, &faces, 0));
    ASSERT_EQ(kModelOk, KernelFaceCentroid(static_cast<KernelEntity*>(faces.items[0]), &centroid));
    EXPECT_NEAR(1.5, centroid.x, 1e-9);

    // Two squares side by side in one region (turned to face one way): the centroid is the area-weighted
    // mean, the moments add.
    KernelBody* two = Keep(Wire({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}));
    KernelBody* big = Wire({{3, 0, 0}, {5, 0, 0}, {5, 2, 0}, {3, 2, 0}, {3, 0, 0}});
    ASSERT_EQ(kModelOk, KernelJoinBodies(big, two));
    // Covering comes after the join, so that both outlines become faces of the one body.
    ASSERT_EQ(kModelOk, KernelCoverWires(two, 0));
    ASSERT_EQ(kModelOk, KernelOrientCoplanarFaces(two));
    ASSERT_EQ(1, BodyIsPlanarRegion(two));
    ASSERT_EQ(kModelOk, KernelRegionCentroid(two, &centroid));
    // The squares have areas 1 and 4 and centres at x = 0.5 and x = 4, so the mean is 16.5 / 5 =
    // 3.3; in y it is 4.5 / 5 = 0.9.
    EXPECT_NEAR((1 * 0.5 + 4 * 4) / 5, centroid.x, 1e-9);
    EXPECT_NEAR((1 * 0.5 + 4 * 1) / 5, centroid.y, 1e-9);
    ASSERT_EQ(kModelOk, KernelRegionMoments(two, &area, &perimeter, &c, &ixx, &iyy, &ixy, extents, &origin, &x, &y,
                                            &accuracy));
    EXPECT_NEAR(5.0, area, 1e-9);
    EXPECT_NEAR(12.0, perimeter, 1e-9);
    // Taken to the world frame (x along x): Iyy = the integral of x^2 over both squares.
    PlanarMomentsToFrame(area, &c, extents, &ixx, &iyy, &ixy, origin, x, y, Point3(), Vector3(1, 0, 0),
                         Vector3(0, 1, 0));
    // The small square gives 1 / 3 and the large one its height 2 times (5^3 - 3^3) / 3, together
    // about 65.67.
    EXPECT_NEAR(1.0 / 3 + 2 * (125.0 - 27) / 3, iyy, 1e-8);
    EXPECT_NEAR(1.0 / 3 + 2 * 8.0 / 3, ixx, 1e-8);
    EXPECT_NEAR(0.25 + (25.0 - 9) * 4 / 4, ixy, 1e-8);
    // Bounds and not equalities, since the region's own frame may be turned against the world and
    // the extents then grow.
    EXPECT_LE(extents[1], 1e-6);
    EXPECT_GE(extents[2], 5.0 - 1e-6);

    // Not a region: a solid, a wire, nothing.
    EXPECT_EQ(kModelFailed, KernelRegionMoments(Box(1, 1, 1), &area, &perimeter, &c, &ixx, &iyy, &ixy, extents,
                                                &origin, &x, &y, &accuracy));
    // The variable held 5 from the two squares, so a 0 here was written by the failing call.
    EXPECT_EQ(0.0, area);
    EXPECT_EQ(kModelFailed, KernelRegionMoments(nullptr, &area, &perimeter, &c, &ixx, &iyy, &ixy, extents, &origin,
                                                &x, &y, &accuracy));
    KernelBody* open = Keep(Wire({{0, 0, 0}, {1, 0, 0}}));
    EXPECT_EQ(kModelFailed, KernelRegionCentroid(open, &centroid));
    // The entity passed is that of a wire body, so a face centroid must be refused by the kind of
    // entity and not just for null.
    EXPECT_EQ(kModelFailed, KernelFaceCentroid(KernelBodyEntity(open), &centroid));
}

}  // namespace measures_test
}  // namespace drafter
