// Input derivations: the constructors' values, merging coordinates into a tree, copying and freeing
// without a leak, and the snapped-point node made from marker bits.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/memory.h"
#include "foundation/pool.h"
#include "geometry/tolerance.h"
#include "input/derivation.h"

namespace drafter {
namespace {

// Builds small trees of InputDerivation nodes, checks the value and slots each node derives from
// its inputs, and frees them again. Nodes handed to a constructor or to InputDerivationMerge
// belong to the result from then on, so freeing the root releases the tree. Merge may return a
// different root, which is why its result is stored back each time. The leak tests compare the
// block count of the default pool before and after; the count first allocates and frees a block,
// since the pool has to exist before it can be counted.
std::ptrdiff_t BlocksInUse() {
    MemFree(MemAlloc(8));  // the default pool exists
    return PoolCount(DefaultPool());
}

// The value is written directly into an empty node, which gives the tests a point with known
// coordinates and nothing derived. The caller owns it until it passes it on.
InputDerivation* PointNode(double x, double y, double z) {
    InputDerivation* d = InputDerivationNew(kDerivationEmpty);
    d->value[0] = x;
    d->value[1] = y;
    d->value[2] = z;
    return d;
}

TEST(DerivationTest, ConstructorsDeriveTheirValues) {
    // A distance of 2 at a quarter turn in the plane with no elevation lies on the y axis, at (0,
    // 2, 0). The distance itself stays readable in params.
    InputDerivation* spherical = InputDerivationNewSpherical(2.0, QuarterTurn, 0.0);
    EXPECT_NEAR(0.0, spherical->value[0], 1e-12);
    EXPECT_NEAR(2.0, spherical->value[1], 1e-12);
    EXPECT_NEAR(0.0, spherical->value[2], 1e-12);
    EXPECT_EQ(2.0, spherical->params[0]);
    InputDerivationFree(spherical);

    // The third argument is the angle out of the plane: a quarter turn there puts the whole
    // distance into z.
    InputDerivation* up = InputDerivationNewSpherical(2.0, 0.0, QuarterTurn);
    EXPECT_NEAR(2.0, up->value[2], 1e-12);
    InputDerivationFree(up);

    // From (1, 1, 5), two units at a half turn give x = 1 - 2 = -1. The z of the base point is
    // carried over.
    InputDerivation* polar =
        InputDerivationNewPolar(PointNode(1, 1, 5), InputDerivationNewNumber(2.0), HalfTurn);
    EXPECT_NEAR(-1.0, polar->value[0], 1e-12);
    EXPECT_NEAR(1.0, polar->value[1], 1e-12);
    EXPECT_EQ(5.0, polar->value[2]);
    EXPECT_EQ(kDerivationPolar, polar->kind);
    InputDerivationFree(polar);

    InputDerivation* sum = InputDerivationNewSum(PointNode(1, 2, 3), PointNode(10, 20, 30));
    EXPECT_EQ(11.0, sum->value[0]);
    EXPECT_EQ(33.0, sum->value[2]);
    InputDerivationFree(sum);

    // The same pair of points for both kinds: the flat distance leaves out z and gives 5 from 3
    // and 4, the spatial one adds 12 and gives 13.
    InputDerivation* d2 =
        InputDerivationNewDistance(kDerivationDistance2D, PointNode(0, 0, 0), PointNode(3, 4, 12));
    InputDerivation* d3 =
        InputDerivationNewDistance(kDerivationDistance3D, PointNode(0, 0, 0), PointNode(3, 4, 12));
    EXPECT_EQ(5.0, d2->value[0]);
    EXPECT_EQ(13.0, d3->value[0]);
    EXPECT_TRUE(InputDerivationIsNumber(d2->kind));
    InputDerivationFree(d2);
    InputDerivationFree(d3);

    // From (1, 1) to (1, 0) the direction points down the y axis, minus a quarter turn, which is
    // brought up to three quarters.
    InputDerivation* angle = InputDerivationNewAngle(PointNode(1, 1, 0), PointNode(1, 0, 0));
    EXPECT_NEAR(3 * QuarterTurn, angle->value[0], 1e-12) << "normalised into one turn";
    InputDerivationFree(angle);
}

// The mask bits are 1 for x, 2 for y and 4 for z. A typed number has a single value, which goes to
// the coordinate named by the mask: 7 with mask 4 gives (0, 0, 7).
TEST(DerivationTest, MergeFillsSlotsByMask) {
    struct Step {
        std::uint32_t mask;
        double number;  // merged as a typed number
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        double x, y, z;
        // Slots fill in order of arrival, not by coordinate, so z alone sits in slot 0. When x is
        // replaced, its old slot empties and the new number takes it, leaving the masks 1, 2, 0.
        std::uint32_t slotMasks[3];
    };
    const Case cases[] = {
        {"x then y", {{1, 4}, {2, 5}}, 4, 5, 0, {1, 2, 0}},
        {"z alone", {{4, 7}}, 0, 0, 7, {4, 0, 0}},
        {"x replaced frees its slot", {{1, 4}, {2, 5}, {1, 6}}, 6, 5, 0, {1, 2, 0}},
        {"x, y, z", {{1, 1}, {2, 2}, {4, 3}}, 1, 2, 3, {1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputDerivation* tree = nullptr;
        for (const Step& s : c.steps)
            tree = InputDerivationMerge(tree, s.mask, InputDerivationNewNumber(s.number));
        ASSERT_NE(nullptr, tree);
        EXPECT_EQ(kDerivationMerge, tree->kind);
        EXPECT_EQ(c.x, tree->value[0]);
        EXPECT_EQ(c.y, tree->value[1]);
        EXPECT_EQ(c.z, tree->value[2]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c.slotMasks[i], tree->slots[i].mask) << "slot " << i;
            // A slot has a child exactly when its mask is not zero; a mask emptied without freeing
            // its child would fail here.
            EXPECT_EQ(c.slotMasks[i] != 0, tree->slots[i].child != nullptr) << "slot " << i;
        }
        InputDerivationFree(tree);
    }
}

TEST(DerivationTest, MergeOfAPointCopiesTheMaskedCoordinatesAndReleasesEmptiedSlots) {
    const std::ptrdiff_t before = BlocksInUse();
    // Mask 3 is x and y together. One slot holds the whole point although its z is not used.
    InputDerivation* tree = InputDerivationMerge(nullptr, 3, PointNode(1, 2, 3));
    EXPECT_EQ(1.0, tree->value[0]);
    EXPECT_EQ(2.0, tree->value[1]);
    EXPECT_EQ(0.0, tree->value[2]) << "z is not in the mask";
    tree = InputDerivationMerge(tree, 4, PointNode(9, 9, 9));
    EXPECT_EQ(9.0, tree->value[2]);
    EXPECT_EQ(1.0, tree->value[0]);
    // x and y again: the first slot loses both bits and frees its child; the new one takes a free slot.
    tree = InputDerivationMerge(tree, 3, PointNode(7, 8, 0));
    EXPECT_EQ(7.0, tree->value[0]);
    int used = 0;
    for (const InputDerivationSlot& slot : tree->slots) used += slot.child ? 1 : 0;
    // One slot for the new x and y, one for the z merged before.
    EXPECT_EQ(2, used);
    // Mask 7 replaces the whole tree.
    InputDerivation* whole = PointNode(4, 5, 6);
    // A node that supplies the three coordinates needs no merge node around it, so the very
    // pointer passed in comes back and the old tree is freed.
    tree = InputDerivationMerge(tree, 7, whole);
    EXPECT_EQ(whole, tree);
    InputDerivationFree(tree);
    EXPECT_EQ(before, BlocksInUse());
}

TEST(DerivationTest, CopyIsDeepAndCopyAndFreeLeaveNothingBehind) {
    const std::ptrdiff_t before = BlocksInUse();
    const InputDerivationItem items[2] = {{7, 1, kSnapModeIntersection}, {9, 2, kSnapModeIntersection}};
    // The node keeps an item list besides its value, which gives the copy a second kind of memory
    // to duplicate.
    InputDerivation* snap = InputDerivationNewSnap(Point3(1, 2, 3), items, 2);
    InputDerivation* tree = InputDerivationMerge(nullptr, 1, InputDerivationNewNumber(4));
    // Mask 6 is y and z, so the snap node goes into slot 1, behind the number in slot 0. The path
    // to its copy below relies on that.
    tree = InputDerivationMerge(tree, 6, snap);
    tree = InputDerivationNewDistance(kDerivationDistance3D, tree, InputDerivationNewSpherical(1, 0, 0));
    InputDerivation* copy = InputDerivationCopy(tree);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(tree->children[0], copy->children[0]);
    const InputDerivation* snapCopy = copy->children[0]->slots[1].child;
    ASSERT_NE(nullptr, snapCopy);
    EXPECT_EQ(kDerivationSnap, snapCopy->kind);
    ASSERT_EQ(2, snapCopy->itemCount);
    EXPECT_NE(snap->items, snapCopy->items);
    EXPECT_EQ(9u, snapCopy->items[1].entity);
    EXPECT_EQ(tree->value[0], copy->value[0]);
    // The original goes first, so the item read next comes from the copy's own memory. After this
    // line tree and snap must not be used.
    EXPECT_EQ(nullptr, InputDerivationFree(tree));
    EXPECT_EQ(9u, snapCopy->items[1].entity) << "the copy outlives the original";
    InputDerivationFree(copy);
    // Null is accepted by both functions and gives null back.
    EXPECT_EQ(nullptr, InputDerivationCopy(nullptr));
    EXPECT_EQ(nullptr, InputDerivationFree(nullptr));
    EXPECT_EQ(before, BlocksInUse());
}

TEST(DerivationTest, MarkerBitsGiveSnapModes) {
    // Several bits can lead to one mode: 2, 4, 8 and 16 each mean an end. The last row adds the
    // bit 0x40000000 to 128, and the mode is still the one for 128.
    const struct {
        std::uint32_t marker;
        int mode;
    } cases[] = {
        {1, kSnapModeCentre},
        {2, kSnapModeEnd},
        {4, kSnapModeEnd},
        {8, kSnapModeEnd},
        {16, kSnapModeEnd},
        {32, kSnapModeInsertion},
        {64, kSnapModeInsertion},
        {128, kSnapModeMid},
        {0x4000, kSnapModeQuadrant},
        {0x8000, kSnapModeQuadrant},
        {0x10000, kSnapModeQuadrant},
        {0x20000, kSnapModeQuadrant},
        {256, kSnapModeNode},
        {0x40000, kSnapModeNode},
        {0x40000000 | 128, kSnapModeMid},
    };
    for (const auto& c : cases) EXPECT_EQ(c.mode, SnapModeFromMarker(c.marker)) << std::hex << c.marker;

    // Entities and markers are parallel arrays: item i joins entity i with the mode of marker i,
    // so 12 with 0x40000000 | 2 becomes an end snap.
    const ObjectId entities[3] = {11, 12, 13};
    const std::uint32_t markers[3] = {1, 0x40000000 | 2, 0x8000};
    InputDerivation* d = InputDerivationNewFromMarkers(Point3(1, 2, 3), entities, markers, 3);
    // Ends the test on a wrong count, before the items are indexed.
    ASSERT_EQ(3, d->itemCount);
    EXPECT_EQ(kDerivationSnap, d->kind);
    EXPECT_EQ(3.0, d->value[2]);
    EXPECT_EQ(12u, d->items[1].entity);
    EXPECT_EQ(kSnapModeCentre, d->items[0].mode);
    EXPECT_EQ(kSnapModeEnd, d->items[1].mode);
    EXPECT_EQ(kSnapModeQuadrant, d->items[2].mode);
    InputDerivationFree(d);
}

}  // namespace
}  // namespace drafter
