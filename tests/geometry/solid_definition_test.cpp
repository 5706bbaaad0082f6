// Solid definitions: the coincidence test per kind, snapping during regularisation, tree operations, and
// building trees through a fake kernel (one leaf, refused booleans, the kernel's refusal and a break).
#include "geometry/solid_definition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/view_services.h"
#include "tests/geometry/csg_fake_kernel.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace solid_definition_test {

using csg_fake_kernel::AsFake;
using csg_fake_kernel::FakeBody;
using csg_fake_kernel::ScopedFakeKernel;

// X x Y is +Z, so a plane given as (X, Y) faces up and one given as (Y, X) faces down. The pair
// (Y, -X) used in the tables below is (X, Y) after a quarter turn about Z: the axes differ but the
// normal is still +Z.
const Vector3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

// The origin comes before the axes here but after them in SolidDefinitionInit. What s1 and s2 mean
// depends on the kind. A sphere has its radius in s1, a cylinder its two half-widths along a and
// b, a torus its ring and tube radii. A cone has its slope in s1 and a section factor in s2, where
// 1 means round.
SolidDefinition Def(int kind, const Point3& origin, const Vector3& a, const Vector3& b, double s1 = 0,
                    double s2 = 0, int flag = 0) {
    SolidDefinition d;
    SolidDefinitionInit(&d, a, b, origin, s1, s2, flag, kind);
    return d;
}

class SolidDefinitions : public testing::Test {
protected:
    // fake_ is constructed before SetUp runs, so the tolerance is reset with the fake kernel
    // already in place and follows the fake's resolution.
    void SetUp() override { CsgToleranceReset(); }
    void TearDown() override {
        // An ASSERT that fails leaves a test before its own CsgFree, so the module's state is
        // dropped here as well. TearDown runs before fake_ is destroyed, so the fake kernel is
        // still there for any body that has to go.
        CsgFree(nullptr, 1);
        // The hook is global. Left in place, AlwaysBreak would reach into the next test.
        SetCheckUserBreakHook(nullptr);
    }
    ScopedFakeKernel fake_;
};

TEST_F(SolidDefinitions, CompareTablePerKind) {
    EXPECT_DOUBLE_EQ(1e-6, CsgTolerance());  // the fake's resolution x the factor
    // cos and sin keep the tilted axis at unit length, so the tilt of 1e-3 is all that differs. It
    // is a thousand times the tolerance checked above.
    const double c = std::cos(1e-3), s = std::sin(1e-3);
    const Vector3 tiltedY(0, c, s);
    struct Case {
        const char* name;
        SolidDefinition a, b;
        int want;
    };
    // A result of 1 means the same surface, 2 the same plane facing the other way, 0 no match.
    // Points may differ where the surface does not change: (5,3,1) and (0,0,1) lie in one plane,
    // and z = 40 is on the same cylinder axis. Far from the origin the distance is taken relative
    // to the coordinates: at 1e6 an offset of 0.5 is 5e-7 and passes, while 2 is 2e-6 and fails.
    // At the origin there is no size to relate to, and even 1e-9 is refused.
    const Case cases[] = {
        {"plane: same", Def(0, {0, 0, 1}, X, Y), Def(0, {5, 3, 1}, Y, Vector3(-1, 0, 0)), 1},
        {"plane: opposite sense", Def(0, {0, 0, 1}, X, Y), Def(0, {2, 0, 1}, Y, X), 2},
        {"plane: parallel apart", Def(0, {0, 0, 1}, X, Y), Def(0, {0, 0, 1.001}, X, Y), 0},
        {"plane: tilted", Def(0, {0, 0, 0}, X, Y), Def(0, {0, 0, 0}, X, tiltedY), 0},
        {"plane: within tolerance", Def(0, {0, 0, 1}, X, Y), Def(0, {0, 0, 1 + 1e-7}, X, Y), 1},
        {"kinds differ", Def(0, {0, 0, 0}, X, Y), Def(2, {0, 0, 0}, X, Y, 1, 1), 0},
        {"cone: same", Def(1, {1, 1, 1}, X, Y, 0.5, 1), Def(1, {1, 1, 1}, X, Y, 0.5, 1), 1},
        {"cone: turned round section", Def(1, {1, 1, 1}, X, Y, 0.5, 1),
         Def(1, {1, 1, 1}, Y, Vector3(-1, 0, 0), 0.5, 1), 1},
        {"cone: turned oval section", Def(1, {1, 1, 1}, X, Y, 0.5, 2),
         Def(1, {1, 1, 1}, Y, Vector3(-1, 0, 0), 0.5, 2), 0},
        {"cone: opposite axis", Def(1, {1, 1, 1}, X, Y, 0.5, 1), Def(1, {1, 1, 1}, Y, X, 0.5, 1), 0},
        {"cone: apex moved", Def(1, {1, 1, 1}, X, Y, 0.5, 1), Def(1, {1, 1, 2}, X, Y, 0.5, 1), 0},
        {"cylinder: round, turned, along the axis", Def(2, {1, 2, 0}, X, Y, 3, 3),
         Def(2, {1, 2, 40}, Y, Vector3(-1, 0, 0), 3, 3), 1},
        {"cylinder: oval, turned", Def(2, {1, 2, 0}, X, Y, 3, 2),
         Def(2, {1, 2, 0}, Y, Vector3(-1, 0, 0), 3, 2), 0},
        {"cylinder: off the axis", Def(2, {1, 2, 0}, X, Y, 3, 3), Def(2, {1, 2.01, 0}, X, Y, 3, 3), 0},
        {"cylinder: other radius", Def(2, {1, 2, 0}, X, Y, 3, 3), Def(2, {1, 2, 0}, X, Y, 3.01, 3.01), 0},
        {"sphere: far out, relative", Def(3, {1e6, 0, 0}, X, Y, 2), Def(3, {1e6 + 0.5, 0, 0}, X, Y, 2), 1},
        {"sphere: far out, too far", Def(3, {1e6, 0, 0}, X, Y, 2), Def(3, {1e6 + 2, 0, 0}, X, Y, 2), 0},
        {"sphere: at the origin, strict", Def(3, {0, 0, 0}, X, Y, 2), Def(3, {1e-9, 0, 0}, X, Y, 2), 0},
        {"torus: same", Def(4, {0, 0, 3}, X, Y, 5, 1), Def(4, {0, 0, 3}, Y, Vector3(-1, 0, 0), 5, 1), 1},
        {"torus: moved", Def(4, {0, 0, 3}, X, Y, 5, 1), Def(4, {0, 0, 3.1}, X, Y, 5, 1), 0},
        {"unknown kind", Def(7, {0, 0, 0}, X, Y), Def(7, {0, 0, 0}, X, Y), 0},
    };
    for (const Case& k : cases) EXPECT_EQ(k.want, GeomDefCompare(&k.a, &k.b)) << k.name;
}

// A leaf of the given definitions, made through the module's current leaf.
CsgNode* Leaf(std::initializer_list<SolidDefinition> defs) {
    // An empty list is allowed: it adds nothing, and the call takes whatever the caller has
    // already put in the current leaf. The check is EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    for (const SolidDefinition& d : defs) {
        EXPECT_EQ(kModelOk, CsgAddDefinition(d.a, d.b, d.origin, d.s1, d.s2, d.flag, d.kind));
    }
    CsgNode* leaf = nullptr;
    // Taking the leaf ends it, so the next call starts a new one and its items count from 0 again.
    CsgTakeCurrentLeaf(&leaf);
    return leaf;
}

// The index follows the order of the definitions passed to Leaf and is not checked. The pointer
// leads into the leaf itself, so it shows what snapping, scaling or mirroring did to the stored
// definition.
SolidDefinition* Item(CsgNode* leaf, int i) {
    return static_cast<SolidDefinition*>(leaf->definitions.items[i]);
}

TEST_F(SolidDefinitions, RegularisationSnapsAndRegistersOnce) {
    // A tilt of 1e-7 lies within the tolerance of 1e-6, so these axes have to be snapped instead
    // of being kept as a direction of their own.
    const double c = std::cos(1e-7), s = std::sin(1e-7);
    // Flag 0 keeps the side the normal points to and flag 1 the other, so this leaf is the slab 0
    // <= z <= 4. It comes first in the union, so its planes are the ones registered and the second
    // leaf is fitted to them.
    CsgNode* first = Leaf({Def(0, {0, 0, 0}, X, Y), Def(0, {0, 0, 4}, X, Y, 0, 0, 1)});
    CsgNode* second = Leaf({
        Def(0, {3, 3, 0}, X, Y),                                // repeats the first plane: not registered
        Def(0, {1, 1, 4 + 1e-8}, Y, X, 0, 0, 0),                // the top plane from below: same half-space
        Def(0, {0, 0, 1e-8}, X, Y, 0, 0, 1),                    // the floor, other side: registered, flipped
        Def(0, {0, 0, 2}, X, Vector3(0, c, s)),                 // nearly parallel: made exact
        Def(0, {0, 0, 0}, Vector3(0, 0, 1), Vector3(0, c, s)),  // nearly perpendicular: made exact
    });
    CsgNode* root = nullptr;
    ASSERT_EQ(kModelOk, CsgCombine(kCsgUnion, first, second, &root));
    ASSERT_EQ(kModelOk, CsgRegularise(root, 1));
    // Two planes come from the first leaf and three from the second: the flipped floor and the two
    // tilted ones. The other two of the second leaf match planes already held.
    EXPECT_EQ(5, RegisteredDefinitionCount());
    EXPECT_EQ(0.0, Item(second, 0)->origin.z);
    EXPECT_EQ(4.0, Item(second, 1)->origin.z);  // moved onto the registered plane
    // The definition came in as (Y, X) with flag 0, which keeps z below the plane. The registered
    // plane is (X, Y) with flag 1 and keeps the same side, so its flag is taken over along with
    // its origin.
    EXPECT_EQ(1, Item(second, 1)->flag);
    EXPECT_EQ(0.0, Item(second, 2)->origin.z);
    EXPECT_EQ(1, Item(second, 2)->flag);  // the registered one's flag, inverted
    // Before snapping, X x (0, c, s) is (0, -s, c), with y at about -1e-7. The exact zeros below
    // hold only if the axes were replaced and not merely accepted as near enough.
    const Vector3 n3 = Vector3Cross(Item(second, 3)->a, Item(second, 3)->b);
    EXPECT_EQ(0.0, n3.x);
    EXPECT_EQ(0.0, n3.y);
    EXPECT_GT(n3.z, 0.0);
    const Vector3 n4 = Vector3Cross(Item(second, 4)->a, Item(second, 4)->b);
    EXPECT_NEAR(0.0, n4.z, 1e-15);
    EXPECT_NEAR(1.0, Vector3Length(n4), 1e-12);

    // A node of kind 9 must be refused. It lives on the stack, so it is never passed to CsgFree.
    CsgNode bad;
    CsgNodeInit(&bad, 9, nullptr, nullptr, nullptr);
    EXPECT_EQ(kModelFailed, CsgRegularise(&bad, 0));
    // Only the root is freed, since CsgCombine made both leaves its operands. The 1 also empties
    // the registry, as the count below shows.
    CsgFree(root, 1);
    EXPECT_EQ(0, RegisteredDefinitionCount());
}

TEST_F(SolidDefinitions, TreeOperationsReachEveryLeaf) {
    // Added straight to the current leaf, so that the CsgLeafSize calls act on it before Leaf({})
    // takes it out.
    ASSERT_EQ(kModelOk, CsgAddDefinition(X, Y, Point3(1, 0, 0), 2, 0, 0, kDefSphere));
    CsgLeafSize(0, 3, -1);
    CsgLeafSize(0, 0.5, 0);  // never shrinks
    CsgNode* sphere = Leaf({});
    EXPECT_EQ(3.0, sphere->size);
    CsgNode* slab = Leaf({Def(0, {0, 0, 0}, X, Y), Def(0, {0, 0, 1}, X, Y, 0, 0, 1)});
    CsgNode* root = nullptr;
    ASSERT_EQ(kModelOk, CsgCombine(kCsgIntersect, sphere, slab, &root));
    EXPECT_EQ(root, sphere->parent);
    // The slab was given no size, so the root's 3 comes from the sphere.
    EXPECT_EQ(3.0, root->size);

    // Scaling is about the sphere's own centre, so the centre stays at x = 1 while the radius goes
    // from 2 to 4, the slab's top from z = 1 to 2 and the size from 3 to 6.
    CsgScale(root, Point3(1, 0, 0), 2.0);
    EXPECT_EQ(4.0, Item(sphere, 0)->s1);
    EXPECT_EQ(2.0, Item(slab, 1)->origin.z);
    EXPECT_EQ(6.0, root->size);
    // Mirroring turns x = 1 into -1 and leaves z alone, so the slab's top is still at 2 when the
    // shift of 10 takes it to 12.
    CsgMirror(root);
    EXPECT_EQ(-1.0, Item(sphere, 0)->origin.x);
    Matrix44 shift;
    shift.At(2, 3) = 10.0;
    CsgTransform(root, shift);
    EXPECT_EQ(12.0, Item(slab, 1)->origin.z);

    SolidDefinition out;
    // The slab holds two items, so 0 and 1 are the valid indices. Both 2 and -1 must fail.
    EXPECT_EQ(kModelOk, CsgLeafItemAt(slab, 1, &out));
    EXPECT_EQ(kModelFailed, CsgLeafItemAt(slab, 2, &out));
    EXPECT_EQ(kModelFailed, CsgLeafItemAt(slab, -1, &out));
    CsgFree(root, 0);
}

TEST_F(SolidDefinitions, MembershipOfEachKindAndFlag) {
    struct Case {
        const char* name;
        SolidDefinition d;
        Point3 in, out;
    };
    // The cone has its apex at the origin and slope 0.5, so at height 1 it reaches 0.5 and x = 0.4
    // is inside. Below the apex nothing belongs to it. For the torus, (0, 3.5, 0.5) lies about
    // 0.71 from the ring of radius 3, less than the tube radius of 1, while the centre of the hole
    // is 3 away.
    const Case cases[] = {
        {"plane", Def(0, {0, 0, 1}, X, Y), {5, 5, 2}, {0, 0, 0}},
        {"cone", Def(1, {0, 0, 0}, X, Y, 0.5, 1), {0.4, 0, 1}, {0.4, 0, -1}},
        {"oval cylinder", Def(2, {0, 0, 0}, X, Y, 2, 1), {1.9, 0, 7}, {0, 1.1, 0}},
        {"sphere", Def(3, {1, 1, 1}, X, Y, 1), {1, 1, 1.9}, {1, 1, 2.1}},
        {"torus", Def(4, {0, 0, 0}, X, Y, 3, 1), {0, 3.5, 0.5}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(1, SolidDefinitionContains(&c.d, c.in)) << c.name;
        EXPECT_EQ(0, SolidDefinitionContains(&c.d, c.out)) << c.name;
        SolidDefinition other = c.d;
        // Flag 1 selects the complement, so both answers have to swap for the same two points.
        other.flag = 1;
        EXPECT_EQ(0, SolidDefinitionContains(&other, c.in)) << c.name;
        EXPECT_EQ(1, SolidDefinitionContains(&other, c.out)) << c.name;
    }
}

int AlwaysBreak() {
    return 1;
}

// Three boxes along x: [0,1], [2,3], [4,5] (unit in y and z), united left to right.
CsgNode* ThreeBoxes() {
    // Y x Z is +X and Z x X is +Y, so each pair of planes faces along one axis. The first of a
    // pair has flag 0 and keeps what lies beyond it, the second has flag 1 and keeps what lies
    // before it.
    auto box = [](double x0) {
        return Leaf({Def(0, {x0, 0, 0}, Y, Z), Def(0, {x0 + 1, 0, 0}, Y, Z, 0, 0, 1), Def(0, {0, 0, 0}, Z, X),
                     Def(0, {0, 1, 0}, Z, X, 0, 0, 1), Def(0, {0, 0, 0}, X, Y),
                     Def(0, {0, 0, 1}, X, Y, 0, 0, 1)});
    };
    CsgNode* ab = nullptr;
    CsgNode* abc = nullptr;
    // The order in which the two box calls are evaluated does not matter, because each takes its
    // leaf out before it returns. The tree leans left, so the first boolean joins boxes 0 and 2
    // and the second adds box 4.
    CsgCombine(kCsgUnion, box(0), box(2), &ab);
    CsgCombine(kCsgUnion, ab, box(4), &abc);
    return abc;
}

TEST_F(SolidDefinitions, BuildThroughTheKernel) {
    {
        SCOPED_TRACE("one leaf: its body, no progress line");
        ConsoleCapture console;
        CsgNode* leaf = Leaf({Def(3, {0, 0, 0}, X, Y, 2)});
        KernelBody* body = nullptr;
        ASSERT_EQ(kModelOk, CsgBuildBody(leaf, 1, &body));
        EXPECT_TRUE(AsFake(body)->Contains(Point3(0, 1.9, 0)));
        EXPECT_FALSE(AsFake(body)->Contains(Point3(0, 2.1, 0)));
        EXPECT_EQ(std::string::npos, console.Text().find("Combining"));
        // The built body belongs to the caller and is deleted apart from the tree.
        KernelDeleteEntity(body);
        CsgFree(leaf, 1);
    }
    {
        SCOPED_TRACE("three boxes: two booleans, each with its progress line");
        ConsoleCapture console;
        CsgNode* tree = ThreeBoxes();
        KernelBody* body = nullptr;
        ASSERT_EQ(kModelOk, CsgBuildBody(tree, 1, &body));
        EXPECT_TRUE(AsFake(body)->Contains(Point3(4.5, 0.5, 0.5)));
        EXPECT_FALSE(AsFake(body)->Contains(Point3(1.5, 0.5, 0.5)));
        EXPECT_NE(std::string::npos, console.Text().find("Combining 1 of 2."));
        EXPECT_NE(std::string::npos, console.Text().find("Combining 2 of 2."));
        EXPECT_EQ(std::string::npos, console.Text().find("left out"));
        EXPECT_EQ(1.1, fake_.kernel.scales[1] / fake_.kernel.scales[0]);  // each further face grows
        KernelDeleteEntity(body);
        CsgFree(tree, 1);
    }
    {
        SCOPED_TRACE("a refused boolean parks the right operand and goes on");
        ConsoleCapture console;
        // The count still holds the booleans of the scenario before. It has to start at 0 for
        // refuseBoolean = 1 to mean the first boolean of this tree, the one that joins boxes 0 and
        // 2.
        fake_.kernel.booleanCalls = 0;
        fake_.kernel.refuseBoolean = 1;
        CsgNode* tree = ThreeBoxes();
        KernelBody* body = nullptr;
        ASSERT_EQ(kModelOk, CsgBuildBody(tree, 1, &body));
        EXPECT_TRUE(AsFake(body)->Contains(Point3(0.5, 0.5, 0.5)));
        EXPECT_FALSE(AsFake(body)->Contains(Point3(2.5, 0.5, 0.5)));
        EXPECT_TRUE(AsFake(body)->Contains(Point3(4.5, 0.5, 0.5)));
        // Box 2 is the right operand of the refused union, so it is set aside while box 0 goes on
        // to meet box 4. The parked body is not deleted here, as the module still holds it.
        ASSERT_EQ(1, CollectedItemCount());
        KernelBody* parked = nullptr;
        ASSERT_EQ(kModelOk, CollectedItemAt(0, &parked));
        EXPECT_TRUE(AsFake(parked)->Contains(Point3(2.5, 0.5, 0.5)));
        EXPECT_EQ(kModelFailed, CollectedItemAt(1, &parked));
        EXPECT_NE(std::string::npos, console.Text().find("1 operands could not be combined"));
        KernelDeleteEntity(body);
        CsgFree(tree, 1);
    }
    for (int breakOff = 0; breakOff < 2; ++breakOff) {
        SCOPED_TRACE(breakOff ? "a break during a refused boolean" : "the kernel refuses: 180 rises");
        ConsoleCapture console;
        fake_.kernel.booleanCalls = 0;
        // The second boolean fails, so boxes 0 and 2 are already united when the build stops. That
        // partial body has to be deleted, and nothing may be parked or handed out.
        fake_.kernel.refuseBoolean = 2;
        fake_.kernel.refuseCode = breakOff ? kModelFailed : kModelKernelRefused;
        SetCheckUserBreakHook(breakOff ? AlwaysBreak : nullptr);
        CsgNode* tree = ThreeBoxes();
        KernelBody* body = nullptr;
        EXPECT_EQ(fake_.kernel.refuseCode, CsgBuildBody(tree, 1, &body));
        EXPECT_EQ(nullptr, body);
        EXPECT_EQ(0, CollectedItemCount());
        CsgFree(tree, 1);
        EXPECT_EQ(0, FakeBody::Live());  // every partial body was deleted
    }
    EXPECT_EQ(0, FakeBody::Live());
}

TEST_F(SolidDefinitions, ReadyMadeBodiesAndCircles) {
    KernelBody* given = nullptr;
    // The fake makes a unit sphere at the origin and holds it as pending until it is taken, which
    // gives the test a body that no tree has built.
    fake_.kernel.FaceBody(X, Y, Point3(), 1, 0, 0, kDefSphere);
    given = fake_.kernel.TakePendingBody();
    CsgNode* leaf = nullptr;
    ASSERT_EQ(kModelOk, CsgLeafFromBody(&leaf, given));
    Matrix44 shift;
    shift.At(0, 3) = 5.0;
    CsgTransform(leaf, shift);
    KernelBody* body = nullptr;
    ASSERT_EQ(kModelOk, CsgBuildBody(leaf, 1, &body));
    // The build hands back the very body that went in, now moved from x = 0 to 5. It is therefore
    // deleted once, through body, and given must not be used after that.
    EXPECT_EQ(given, body);
    EXPECT_TRUE(AsFake(body)->Contains(Point3(5.5, 0, 0)));
    KernelDeleteEntity(body);
    CsgFree(leaf, 1);

    Point3 centre;
    double radius = 0;
    const Vector3 normal(1, 0, 0);
    // The first two points are the ends of a diameter, which puts the centre at (2, 0, 0) and the
    // radius at 1. All three points lie in the plane x = 2, which fits the normal passed in.
    ASSERT_EQ(kModelOk, CircleThrough3Points(Point3(2, 1, 0), Point3(2, -1, 0), Point3(2, 0, 1), &centre,
                                             &radius, &normal));
    EXPECT_NEAR(2.0, centre.x, 1e-12);
    EXPECT_NEAR(0.0, centre.y, 1e-12);
    EXPECT_NEAR(0.0, centre.z, 1e-12);
    EXPECT_NEAR(1.0, radius, 1e-12);
    // The three points are on one line, so no circle passes through them and the call must fail.
    EXPECT_EQ(kModelFailed, CircleThrough3PointsInPlane(Point3(0, 0, 0), Point3(1, 1, 1), Point3(2, 2, 2),
                                                        &centre, &radius, nullptr));
    // Without a normal the plane has to come from the points. They share z = 7, and the centre
    // must have that height exactly, not just nearly.
    ASSERT_EQ(kModelOk, CircleThrough3Points(Point3(1, 0, 7), Point3(-1, 0, 7), Point3(0, 1, 7), &centre,
                                             &radius, nullptr));
    EXPECT_EQ(7.0, centre.z);
}

}  // namespace solid_definition_test
}  // namespace drafter
