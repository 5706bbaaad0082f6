// The profile and solid-primitive engine: built trees checked point by point against the profile itself
// (convex, L-shaped, arc and circle profiles, extruded and revolved, in either winding), the limits and
// refusals with their messages, wires, primitives and the small segment helpers.
#include "geometry/profile_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/message_file.h"
#include "tests/geometry/csg_fake_kernel.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace profile_engine_test {

using csg_fake_kernel::AsFake;
using csg_fake_kernel::FakeBody;
using csg_fake_kernel::ScopedFakeKernel;

// The profile as a fine polygon: arcs replaced by many short chords.
std::vector<Point2> Outline(const std::vector<Point3>& profile) {
    // The z of a point is the bulge of the side that leaves it: the tangent of a quarter of the
    // arc's sweep, with 0 for a straight side. The last point's side runs back to the first.
    std::vector<Point2> out;
    const size_t n = profile.size();
    for (size_t i = 0; i < n; ++i) {
        const Point3& p = profile[i];
        const Point3& q = profile[(i + 1) % n];
        out.push_back({p.x, p.y});
        if (p.z == 0.0) continue;
        // The centre lies f half-chords to the left of p -> q, on the perpendicular through the
        // chord's middle. A bulge of 1 gives f = 0, a half circle about that middle; a bulge of 2
        // on (3, 0) -> (3, 1) gives f = -0.75, centre (3.375, 0.5) and radius 0.625.
        const double f = 0.5 * (1.0 / p.z - p.z);
        const double cx = 0.5 * (p.x + q.x - f * (q.y - p.y)), cy = 0.5 * (p.y + q.y + f * (q.x - p.x));
        const double r = std::hypot(p.x - cx, p.y - cy);
        // The sweep keeps the sign of the bulge, so positive arcs run counterclockwise from p and
        // negative ones clockwise.
        const double from = std::atan2(p.y - cy, p.x - cx), sweep = 4.0 * std::atan(p.z);
        // k stops short of 400 because the arc's end is q, which is added as a vertex in its own
        // right.
        for (int k = 1; k < 400; ++k) {
            const double t = from + sweep * k / 400.0;
            out.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
        }
    }
    return out;
}

// 1 inside, 0 outside, -1 too near the boundary to judge.
int Inside(const std::vector<Point2>& poly, double x, double y) {
    bool in = false;
    const size_t n = poly.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point2& a = poly[i];
        const Point2& b = poly[j];
        const double dx = b.x - a.x, dy = b.y - a.y;
        // t is the nearest place on the edge, held between its ends. A repeated closing point
        // makes an edge of length zero and 0 / 0 here; with the constant as first argument
        // std::min returns 1.0 for a NaN, so the distance below becomes the one to that point.
        const double t =
            std::max(0.0, std::min(1.0, ((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy)));
        // The chords from Outline stray from the true arcs by less than 0.0001 in these profiles,
        // so the 0.02 band covers that difference.
        if (std::hypot(x - a.x - t * dx, y - a.y - t * dy) < 0.02) return -1;
        // Even-odd rule: each edge crossed to the right of the point flips the answer, so winding
        // doesn't matter. The test on y counts a shared vertex once and rejects level edges, so dy
        // is not zero in the division.
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * dx / dy) in = !in;
    }
    return in ? 1 : 0;
}

struct ProfileCase {
    const char* name;
    std::vector<Point3> points;
};

// All profiles keep to x >= 1, so the same list can be revolved about the y axis without touching
// it. The bulge of -0.4 dents the side by 0.4 times half its chord of 2, so that arc reaches x =
// 1.4.
std::vector<ProfileCase> Profiles() {
    return {
        {"square", {{1, 0, 0}, {3, 0, 0}, {3, 2, 0}, {1, 2, 0}}},
        {"L shape", {{1, 0, 0}, {4, 0, 0}, {4, 1, 0}, {2, 1, 0}, {2, 3, 0}, {1, 3, 0}}},
        {"L shape clockwise, closing point repeated",
         {{1, 0, 0}, {1, 3, 0}, {2, 3, 0}, {2, 1, 0}, {4, 1, 0}, {4, 0, 0}, {1, 0, 0}}},
        {"arcs out and in", {{1, 0, 0}, {3, 0, 1}, {3, 2, 0}, {1, 2, -0.4}}},
        {"major arc", {{1, 0, 0}, {3, 0, 2}, {3, 1, 0}, {1, 1, 0}}},
        {"circle of two halves", {{1, 1, 1}, {3, 1, 1}}},
    };
}

// Runs each test against a fake kernel with the console text captured. Build uses up the tree it
// is given, and the body it returns belongs to the test, which must delete it before TearDown
// counts the bodies still alive.
class ProfileEngine : public testing::Test {
protected:
    void SetUp() override { CsgToleranceReset(); }
    void TearDown() override {
        CsgFree(nullptr, 1);
        EXPECT_EQ(0, FakeBody::Live());
    }
    // Builds the tree's body through the fake kernel.
    FakeBody* Build(CsgNode* tree) {
        KernelBody* body = nullptr;
        // EXPECT and not ASSERT, because gtest's fatal checks return without a value and can't be
        // used in a function that returns one. The tree is freed even if the build fails, so the
        // caller's pointer is dead either way.
        EXPECT_EQ(kModelOk, CsgBuildBody(tree, 1, &body));
        CsgFree(tree, 1);
        return AsFake(body);
    }
    ScopedFakeKernel fake_;
    ConsoleCapture console_;
};

// The grid is wider than the profiles, so surplus material shows up as well as missing material.
TEST_F(ProfileEngine, ExtrusionsMatchTheProfilePointByPoint) {
    // In the plane of a = x, b = z: the extrusion runs along a x b = -y.
    const Vector3 a(1, 0, 0), b(0, 0, 1);
    for (const ProfileCase& c : Profiles()) {
        SCOPED_TRACE(c.name);
        CsgNode* tree = nullptr;
        ASSERT_EQ(kModelOk,
                  ProfileFromPoints(c.points.data(), a, b, static_cast<int>(c.points.size()), 1.5, 0, &tree));
        FakeBody* body = Build(tree);
        ASSERT_NE(nullptr, body);
        const std::vector<Point2> outline = Outline(c.points);
        int checked = 0;
        for (double x = -0.47; x < 4.6; x += 0.13) {
            for (double y = -1.53; y < 3.6; y += 0.11) {
                const int want = Inside(outline, x, y);
                if (want < 0) continue;
                // The slab spans depths 0 to 1.5. Depth -0.3 catches a solid grown to the wrong
                // side of the plane, 1.8 one that is too tall.
                for (double depth : {-0.3, 0.7, 1.2, 1.8}) {
                    const bool inSlab = depth > 0.0 && depth < 1.5;
                    EXPECT_EQ(want == 1 && inSlab, body->Contains(Point3(x, -depth, y)))
                        << x << " " << y << " " << depth;
                    ++checked;
                }
            }
        }
        // Keeps the test from passing on an almost empty run, as when Inside calls nearly every
        // point too near the boundary.
        EXPECT_GT(checked, 1000);
        delete body;
    }
}

// A point is carried back into the profile plane by its distance from the y axis, hypot(x, z), and
// its height y. Its angle about the axis is judged separately as phi.
TEST_F(ProfileEngine, RevolutionsMatchTheProfilePointByPoint) {
    for (double angle : {FullTurn, 0.75 * FullTurn, -0.2 * FullTurn}) {
        for (const ProfileCase& c : Profiles()) {
            SCOPED_TRACE(testing::Message() << c.name << " by " << angle);
            CsgNode* tree = nullptr;
            ASSERT_EQ(kModelOk, ProfileRevolveFromPoints(c.points.data(), static_cast<int>(c.points.size()),
                                                         angle, 0, &tree));
            FakeBody* body = Build(tree);
            ASSERT_NE(nullptr, body);
            const std::vector<Point2> outline = Outline(c.points);
            // A negative angle has to sweep the same wedge as its absolute value: -0.2 of a turn
            // fills phi from 0 to 72 degrees.
            const double turn = std::fabs(angle);
            for (double x = -4.3; x < 4.4; x += 0.29) {
                for (double z = -4.3; z < 4.4; z += 0.31) {
                    // The profile turns from +x towards -z about +y.
                    double phi = std::atan2(-z, x);
                    // atan2 answers within half a turn either way, so negative angles are carried
                    // into one positive turn. At 0.75 of a turn the quarter with x and z both
                    // positive stays empty.
                    if (phi < 0) phi += FullTurn;
                    // Points within 0.05 radians of the flat end faces are left out, as too close
                    // to judge. A full turn has no such faces.
                    if (turn < FullTurn &&
                        (std::fabs(phi - turn) < 0.05 || phi < 0.05 || phi > FullTurn - 0.05))
                        continue;
                    const bool inWedge = turn >= FullTurn || phi <= turn;
                    for (double y = -1.45; y < 3.6; y += 0.23) {
                        const int want = Inside(outline, std::hypot(x, z), y);
                        if (want < 0) continue;
                        EXPECT_EQ(want == 1 && inWedge, body->Contains(Point3(x, y, z)))
                            << x << " " << y << " " << z;
                    }
                }
            }
            delete body;
        }
    }
}

TEST_F(ProfileEngine, RefusalsAndLimits) {
    const Vector3 a(1, 0, 0), b(0, 1, 0);
    struct Case {
        const char* name;
        std::vector<Point3> points;
    };
    // The crossing sides meet at (1, 1). With two points, one straight side is enough for a
    // refusal even though the other is an arc; the circle in Profiles() has two arcs and passes. A
    // repeated point is refused in mid-list, but accepted there as the closing point.
    const Case bad[] = {
        {"one point", {{0, 0, 0}}},
        {"zero-length segment", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"crossing segments", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}},
        {"two points, straight", {{0, 0, 0}, {2, 0, 0.5}}},
        {"no area", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
    };
    CsgNode* tree = nullptr;
    for (const Case& c : bad) {
        EXPECT_EQ(kModelFailed,
                  ProfileFromPoints(c.points.data(), a, b, static_cast<int>(c.points.size()), 1, 0, &tree))
            << c.name;
        EXPECT_EQ(nullptr, tree) << c.name;
    }
    const std::vector<Point3> acrossAxis = {{-1, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    EXPECT_EQ(kModelFailed, ProfileRevolveFromPoints(acrossAxis.data(), 3, 1.0, 0, &tree));

    std::vector<Point3> many(501);
    // The last point stands at 500 * 0.0125 = 6.25 radians, just short of a full turn of about
    // 6.283. No point repeats and the polygon is convex, which leaves the count as the reason to
    // refuse it.
    for (int i = 0; i < 501; ++i) many[i] = Point3(std::cos(i * 0.0125), std::sin(i * 0.0125), 0);
    EXPECT_EQ(kModelFailed, ProfileFromPoints(many.data(), a, b, 501, 1, 0, &tree));
    EXPECT_NE(std::string::npos, console_.Text().find("A profile to extrude may have at most 500 points."));
    EXPECT_EQ(kModelFailed, ProfileRevolveFromPoints(many.data(), 501, 1, kProfileModeFine, &tree));
    EXPECT_NE(std::string::npos, console_.Text().find("A profile to revolve may have at most 500 points."));
    // Exactly 500 points pass, so the limit is inclusive. A height of 0 selects
    // ProfileDefaultHeight, which the two points below bracket.
    EXPECT_EQ(kModelOk, ProfileFromPoints(many.data(), a, b, 500, 0, 0, &tree));
    FakeBody* body = Build(tree);
    EXPECT_TRUE(body->Contains(Point3(0.5, 0.5, ProfileDefaultHeight * 0.5)));  // the default height
    EXPECT_FALSE(body->Contains(Point3(0.5, 0.5, ProfileDefaultHeight * 1.01)));
    delete body;
}

TEST_F(ProfileEngine, ArcsAreCheckedAsArcsNotChords) {
    // A U shape whose closing side (0, 3) -> (0, 0) is a half circle: bulging east (bulge -1) it crosses the
    // inner side x = 1, which its chord never meets; bulging west it only touches its neighbours where it
    // joins them (tangent at both ends).
    auto uShape = [](double bulge) {
        // The half circle has centre (0, 1.5) and radius 1.5. Bulging east it meets x = 1 at y =
        // 1.5 + sqrt(1.25), about 2.62, which lies on the side between (1, 1) and (1, 3).
        return std::vector<Point3>{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0},
                                   {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, bulge}};
    };
    // A band from x = 0.5 to 2 whose inner side is an arc: a half circle (bulge 1) reaches x = -0.5 when
    // revolved about the y axis, a flat arc (bulge 0.2) stays at x >= 0.3.
    auto band = [](double bulge) {
        // Half the chord is 1, so the bulge equals the arc's depth: 0.5 - 1 = -0.5 and 0.5 - 0.2 =
        // 0.3. The chord itself stays at x = 0.5 in both cases.
        return std::vector<Point3>{{2, 0, 0}, {2, 2, 0}, {0.5, 2, bulge}, {0.5, 0, 0}};
    };
    struct Case {
        const char* name;
        std::vector<Point3> points;
        bool revolve;
        int expected;
    } cases[] = {
        {"arc crossing a side its chord misses", uShape(-1.0), false, kModelFailed},
        {"arc crossing, revolved", uShape(-1.0), true, kModelFailed},
        {"arc tangent to its neighbours", uShape(1.0), false, kModelOk},
        {"arc carried across the axis", band(1.0), true, kModelFailed},
        {"arc staying off the axis", band(0.2), true, kModelOk},
        {"the same arc extruded", band(1.0), false, kModelOk},
    };
    const Vector3 a(1, 0, 0), b(0, 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CsgNode* tree = nullptr;
        const int n = static_cast<int>(c.points.size());
        const int rc = c.revolve ? ProfileRevolveFromPoints(c.points.data(), n, FullTurn, 0, &tree)
                                 : ProfileFromPoints(c.points.data(), a, b, n, 1, 0, &tree);
        EXPECT_EQ(c.expected, rc);
        EXPECT_EQ(c.expected == kModelOk, tree != nullptr);
        // Accepted profiles must also build, and deleting the body keeps the live count at zero
        // for TearDown.
        if (tree) delete Build(tree);
    }
}

TEST_F(ProfileEngine, WiresArcsAndPrimitives) {
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Point3 loop[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}};
    // Ends 0.1 away from its first point, which is too far to count as closed, while loop returns
    // to it exactly.
    const Point3 open[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0.1, 0}};
    KernelBody* wire = nullptr;
    EXPECT_EQ(kModelFailed, ProfileWireFromPoints(2, loop, identity, &wire));
    EXPECT_EQ(kModelFailed, ProfileWireFromPoints(4, open, identity, &wire));
    ASSERT_EQ(kModelOk, ProfileWireFromPoints(4, loop, identity, &wire));
    EXPECT_EQ(1u, fake_.kernel.registered.size());
    // While the fake kernel calls wires invalid, both functions must fail and register nothing:
    // the count below rises from 1 to only 2, for the one arc made after the flag is restored.
    fake_.kernel.wireValid = false;
    EXPECT_EQ(kModelFailed, ProfileWireFromPoints(4, loop, identity, &wire));
    EXPECT_EQ(kModelFailed, ProfileBodyFromArc(Point3(), Vector3(0, 0, 1), 1, 0, 1, &wire));
    fake_.kernel.wireValid = true;
    EXPECT_EQ(kModelOk, ProfileBodyFromArc(Point3(), Vector3(0, 0, 1), 1, 0, 1, &wire));
    EXPECT_EQ(2u, fake_.kernel.registered.size());

    CsgNode* tree = nullptr;
    EXPECT_EQ(kModelFailed, CsgPrimitiveA(0.0, identity, 0, &tree));
    EXPECT_NE(std::string::npos, console_.Text().find("The size must be greater than zero."));
    EXPECT_EQ(kModelFailed, CsgPrimitiveB(1.0, -2.0, identity, 0, &tree));
    EXPECT_NE(std::string::npos, console_.Text().find("Both sizes must be greater than zero."));

    double placed[16];
    MatrixFromAnglesTranslation(placed, 10, 0, 0, QuarterTurn, 0, 0);  // cylinder axis z turned onto -y
    ASSERT_EQ(kModelOk, CsgPrimitiveB(1.0, 3.0, placed, 0, &tree));
    FakeBody* cylinder = Build(tree);
    // The axis runs from (10, 0, 0) to (10, -3, 0) with radius 1. The first point is about 0.71
    // from it, the second mirrors the first to the side the axis doesn't reach, and the third is
    // 1.2 away.
    EXPECT_TRUE(cylinder->Contains(Point3(10.5, -2.9, 0.5)));
    EXPECT_FALSE(cylinder->Contains(Point3(10.5, 2.9, 0.5)));
    EXPECT_FALSE(cylinder->Contains(Point3(11.2, -1, 0)));
    delete cylinder;
    ASSERT_EQ(kModelOk, CsgPrimitiveA(2.0, placed, kProfileModeFine, &tree));
    FakeBody* sphere = Build(tree);
    // The centre is the translation (10, 0, 0) and the radius 2: this point is 1.9 away, the next
    // about 2.002.
    EXPECT_TRUE(sphere->Contains(Point3(11.9, 0, 0)));
    EXPECT_FALSE(sphere->Contains(Point3(8, 0, 0.1)));
    delete sphere;
    // The later calls overwrote `wire`, so the registered list is the way to reach both bodies. It
    // is cleared afterwards because its pointers are dead once the bodies are deleted.
    for (KernelBody* body : fake_.kernel.registered) KernelDeleteEntity(body);
    fake_.kernel.registered.clear();
}

TEST_F(ProfileEngine, MatricesAndSegmentHelpers) {
    double m[16];
    MatrixFromAnglesTranslation(m, 1, 2, 3, 0, 0, QuarterTurn);
    EXPECT_NEAR(0.0, m[0], 1e-12);  // x turned onto y
    EXPECT_NEAR(1.0, m[4], 1e-12);
    EXPECT_EQ(2.0, m[7]);
    // The translation sits in m[3], m[7] and m[11]. Half a turn about y negates x and z, so (1, 2,
    // 3) becomes (-1, 2, -3).
    RotateAboutYRaw(m, HalfTurn);
    EXPECT_NEAR(-1.0, m[3], 1e-12);  // the translation turned too
    EXPECT_NEAR(-3.0, m[11], 1e-12);
    ASSERT_EQ(kModelOk, CsgAddDefinitionFromMatrix(m, 1, 0, 0, kDefSphere));
    CsgNode* leaf = CsgRootTake();
    ASSERT_NE(nullptr, leaf);
    SolidDefinition d;
    ASSERT_EQ(kModelOk, CsgLeafItemAt(leaf, 0, &d));
    EXPECT_NEAR(-1.0, d.origin.x, 1e-12);
    EXPECT_NEAR(1.0, Vector3Length(d.a), 1e-12);
    EXPECT_NEAR(0.0, Vector3Dot(d.a, d.b), 1e-12);
    CsgRootClear();

    struct LineCase {
        double x1, y1, x2, y2;
        int ok;
        double a, b, c;
    };
    // A line is a x + b y + c = 0, with a = 1, b = 0 when upright and b = 1 otherwise: (0, 0) ->
    // (2, 4) gives -2x + y = 0. Equal end points define no line and return 0.
    const LineCase lines[] = {{1, 0, 1, 5, 1, 1, 0, -1},
                              {0, 2, 7, 2, 1, 0, 1, -2},
                              {0, 0, 2, 4, 1, -2, 1, 0},
                              {3, 3, 3, 3, 0, 0, 0, 0}};
    for (const LineCase& k : lines) {
        ProfileLine line;
        ASSERT_EQ(k.ok, ProfileLineRecord(k.x1, k.y1, k.x2, k.y2, &line));
        if (!k.ok) continue;
        EXPECT_EQ(k.a, line.a);
        EXPECT_EQ(k.b, line.b);
        EXPECT_EQ(k.c, line.c);
        EXPECT_EQ(k.y2, line.y2);
    }
    ProfileLine vertical;
    ProfileLineRecord(1, 0, 1, 5, &vertical);
    double hits[4];
    // The line is x = 1. The circle about (1, 1) cuts it at y = -1 and y = 3, the one about (3, 1)
    // touches it, and the one about (4, 1) is 3 away with radius 2. Hits are x, y pairs, and
    // taking the larger y leaves their order open.
    ASSERT_EQ(2, ProfileLineCircle(&vertical, 1, 1, 2, hits));
    EXPECT_NEAR(3.0, std::max(hits[1], hits[3]), 1e-12);
    EXPECT_EQ(1, ProfileLineCircle(&vertical, 3, 1, 2, hits));
    EXPECT_EQ(0, ProfileLineCircle(&vertical, 4, 1, 2, hits));

    ProfileSegment segs[3];
    // The first two are one line in opposite directions. The third is the upper half of the circle
    // of radius 1 about (1, 0), from (2, 0) round to (0, 0), so it shares their end points.
    segs[0] = {0, 0, 0, 2, 0};
    segs[1] = {0, 2, 0, 0, 0};
    segs[2] = {1, 2, 0, 0, 0, 1.0, 1, 0, 1, 0, HalfTurn};
    ProfileSegmentTable table{segs, 3};
    EXPECT_EQ(1, ProfileHasDuplicateSegment(&table, 2));
    EXPECT_EQ(0, ProfileHasDuplicateSegment(&table, 1));
    double x, y;
    int isArc;
    SegmentEndPoint(&table, 2, &x, &y, &isArc);
    EXPECT_EQ(1, isArc);
    EXPECT_NEAR(0.0, x, 1e-12);
    // offArc is as far from the centre as onArc, so only the angle range from 0 to HalfTurn tells
    // them apart.
    const double onLine[2] = {1, 0}, offLine[2] = {1, 0.1}, onArc[2] = {1, 1}, offArc[2] = {1, -1};
    EXPECT_EQ(1, ProfileOnSegment(onLine, &segs[0]));
    EXPECT_EQ(0, ProfileOnSegment(offLine, &segs[0]));
    EXPECT_EQ(1, ProfileOnArc(onArc, &segs[2]));
    EXPECT_EQ(0, ProfileOnArc(offArc, &segs[2]));
}

TEST(ProfileEngineMessages, TheMessageFileHasTheEngineTexts) {
    ASSERT_NE(MsgTableOpen(MsgTableDefaultPath(), nullptr), -1);
    struct Case {
        int group, item;
        const char* text;
    };
    // The texts of groups 572 and 582 are the ones the tests above search for in the console, so a
    // change of wording must be made in both places. A null text asks only that the entry exists.
    const Case cases[] = {{572, 1, "The size must be greater than zero."},
                          {572, 2, "Both sizes must be greater than zero."},
                          {582, 1, "A profile to extrude may have at most 500 points."},
                          {582, 2, "A profile to revolve may have at most 500 points."},
                          {583, 1, "Combining %d of %d."},
                          {583, 2, "%d operands could not be combined and were left out."},
                          {580, 1, nullptr},
                          {581, 1, nullptr}};
    for (const Case& c : cases) {
        const char* text = CsgMessageText(c.group, c.item, nullptr);
        ASSERT_NE(nullptr, text) << c.group << "," << c.item;
        if (c.text) {
            EXPECT_STREQ(c.text, text);
        }
    }
    MsgTableClose(0);
}

}  // namespace profile_engine_test
}  // namespace drafter
