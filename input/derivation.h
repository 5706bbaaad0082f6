// Input derivations: how an input value was obtained.
//
// Every value the input routines return can carry a tree that records its origin: a typed number, a
// point snapped to entities, a point built coordinate by coordinate from filters, a distance or an angle
// between two earlier values. The point input keeps the derivation of the last point so that a later
// distance can be derived from it; a program that asks for a derivation receives the tree.
//
//     InputDerivation* tree = nullptr;
//     tree = InputDerivationMerge(tree, 1, InputDerivationNewNumber(2.0));  // x typed
//     tree = InputDerivationMerge(tree, 2, pickDerivation);                  // y from a pick
//     InputDerivation* copy = InputDerivationCopy(tree);
//     tree = InputDerivationFree(tree);
//
// Constructors take ownership of the children they are given. Nodes and item arrays come from the pool
// (MemAlloc); a constructor that cannot allocate answers null and frees the children it was given.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Kinds ------------------------------------------------------------------------------------------------

// Kinds made by the input routines (programs read them: never renumber).
constexpr int kDerivationEmpty = 0;
constexpr int kDerivationMerge = 1;      // slot i holds the derivation of the coordinates of its mask
constexpr int kDerivationSpherical = 2;  // distance, angle in the x-y plane, angle from that plane
constexpr int kDerivationSnap = 3;       // items {entity, sub-entity, mode}
constexpr int kDerivationPolar = 4;      // child 0 the base point, child 1 the distance, at an angle
constexpr int kDerivationSum = 5;        // the sum of its two children's points
constexpr int kDerivationNumber = 11;    // a typed number
constexpr int kDerivationDistance2D = 24;
constexpr int kDerivationDistance3D = 25;
constexpr int kDerivationAngle = 26;  // the direction from child 0's point to child 1's, normalised

// The shapes of the part after the value.
constexpr int kShapeNone = 0;
constexpr int kShapeSlots = 1;  // three coordinate slots {mask, child}
constexpr int kShapeItems = 2;  // an item count and the item array
constexpr int kShapeOneChild = 3;
constexpr int kShapeTwoChildren = 4;

// Object-snap modes written into snap items.
constexpr int kSnapModeEnd = 1;
constexpr int kSnapModeMid = 2;
constexpr int kSnapModeCentre = 4;
constexpr int kSnapModeNode = 8;
constexpr int kSnapModeQuadrant = 16;
constexpr int kSnapModeIntersection = 32;
constexpr int kSnapModeInsertion = 64;
constexpr int kSnapModeApparent = 2048;

// ---- The node ---------------------------------------------------------------------------------------------

struct InputDerivation;

// One snapped entity (12 bytes: the widths programs read).
struct InputDerivationItem {
    ObjectId entity;
    std::int32_t subEntity;
    std::int32_t mode;
};
static_assert(sizeof(InputDerivationItem) == 12);

struct InputDerivationSlot {
    std::uint32_t mask;  // bit 0 x, 1 y, 2 z
    InputDerivation* child;
};

struct InputDerivation {
    std::int32_t kind;
    std::int32_t reserved;
    double value[3];  // the derived point, or the number in value[0]
    // The part by the kind's shape (children are pointer-sized).
    InputDerivationSlot slots[3];  // kShapeSlots
    std::int32_t itemCount;        // kShapeItems
    InputDerivationItem* items;
    InputDerivation* children[2];  // kShapeOneChild, kShapeTwoChildren
    double params[3];              // the spherical entry's d, a, b; the polar angle in params[0]
};

// The shape of a kind, and whether its value is one number.
int InputDerivationShape(int kind);
bool InputDerivationIsNumber(int kind);

// ---- Constructors -----------------------------------------------------------------------------------------

// A node of the kind with a zero value and empty parts.
InputDerivation* InputDerivationNew(int kind);
// A coordinate merge of the point with three empty slots.
InputDerivation* InputDerivationNewMerge(const Point3& point);
// x = d cos a cos b, y = d sin a cos b, z = d sin b.
InputDerivation* InputDerivationNewSpherical(double d, double a, double b);
// A snapped point with count items (copied).
InputDerivation* InputDerivationNewSnap(const Point3& point, const InputDerivationItem* items, int count);
// The point at angle from base's point, at the distance distance derives (its number, or the x-y
// distance from base's point to distance's point). A null base is the origin.
InputDerivation* InputDerivationNewPolar(InputDerivation* base, InputDerivation* distance, double angle);
InputDerivation* InputDerivationNewSum(InputDerivation* a, InputDerivation* b);
InputDerivation* InputDerivationNewNumber(double value);
// kDerivationDistance2D or kDerivationDistance3D between the children's points.
InputDerivation* InputDerivationNewDistance(int kind, InputDerivation* a, InputDerivation* b);
InputDerivation* InputDerivationNewAngle(InputDerivation* a, InputDerivation* b);
// A snapped point from the entities marked at it: one item per entity, the mode from its marker bits.
InputDerivation* InputDerivationNewFromMarkers(const Point3& point, const ObjectId* entities,
                                               const std::uint32_t* markers, int count);
// The snap mode a marker word gives (bit 0x40000000 ignored).
int SnapModeFromMarker(std::uint32_t marker);

// ---- Operations -------------------------------------------------------------------------------------------

// Merges derivation for the coordinates of mask (bit 0 x, 1 y, 2 z) into tree and returns the tree; mask
// 7 frees the tree and returns derivation. Takes ownership of derivation.
InputDerivation* InputDerivationMerge(InputDerivation* tree, std::uint32_t mask, InputDerivation* derivation);
// A deep copy; null copies to null.
InputDerivation* InputDerivationCopy(const InputDerivation* tree);
// Frees the tree; null is ignored. Returns null.
InputDerivation* InputDerivationFree(InputDerivation* tree);

}  // namespace drafter
