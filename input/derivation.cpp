// Input derivations.
#include "input/derivation.h"

#include <cstring>

#include "foundation/memory.h"
#include "geometry/scalar_math.h"

namespace drafter {

namespace {

// Sets nothing but the kind. The constructors fill only the fields they use, while
// InputDerivationFree walks the slots, children and items of any node, so the code depends on the
// block arriving zeroed.
InputDerivation* NodeAlloc(int kind) {
    void* block = MemAllocElements(1, sizeof(InputDerivation));
    if (!block) return nullptr;
    auto* node = static_cast<InputDerivation*>(block);
    node->kind = kind;
    return node;
}

// A missing operand counts as the origin. The result points into the node itself and is valid only
// as long as that node lives.
const double* PointOf(const InputDerivation* d) {
    static const double kOrigin[3] = {0.0, 0.0, 0.0};
    return d ? d->value : kOrigin;
}

// A node of a two-child kind; frees the children when it cannot be made.
InputDerivation* TwoChildren(int kind, InputDerivation* a, InputDerivation* b) {
    // Takes ownership of both children whether or not it succeeds, so callers must not touch them
    // after a null result. Either child may be null.
    InputDerivation* node = NodeAlloc(kind);
    if (!node) {
        InputDerivationFree(a);
        InputDerivationFree(b);
        return nullptr;
    }
    node->children[0] = a;
    node->children[1] = b;
    return node;
}

}  // namespace

int InputDerivationShape(int kind) {
    switch (kind) {
        case kDerivationMerge:
            return kShapeSlots;
        case kDerivationSnap:
            return kShapeItems;
        case kDerivationPolar:
        case kDerivationSum:
        case kDerivationDistance2D:
        case kDerivationDistance3D:
        case kDerivationAngle:
            return kShapeTwoChildren;
        default:
            return kShapeNone;
    }
}

// These kinds carry one scalar in value[0]; the others carry a point in the three values. Polar
// and merge nodes treat the two differently.
bool InputDerivationIsNumber(int kind) {
    return kind == kDerivationNumber || kind == kDerivationDistance2D || kind == kDerivationDistance3D ||
           kind == kDerivationAngle;
}

// ---- Constructors -----------------------------------------------------------------------------------------

InputDerivation* InputDerivationNew(int kind) {
    return NodeAlloc(kind);
}

InputDerivation* InputDerivationNewMerge(const Point3& point) {
    InputDerivation* node = NodeAlloc(kDerivationMerge);
    if (node) Point3SetXyz(node->value, point.x, point.y, point.z);
    return node;
}

InputDerivation* InputDerivationNewSpherical(double d, double a, double b) {
    InputDerivation* node = NodeAlloc(kDerivationSpherical);
    if (!node) return nullptr;
    // Angle a turns within the xy plane and b lifts out of it: d = 10 with both angles 0 gives
    // (10, 0, 0). The inputs are kept in params beside the resulting point.
    node->value[0] = d * Cosine(a) * Cosine(b);
    node->value[1] = d * Sine(a) * Cosine(b);
    node->value[2] = d * Sine(b);
    node->params[0] = d;
    node->params[1] = a;
    node->params[2] = b;
    return node;
}

// The items are copied, so the caller keeps its own array. A null array or a count of 0 or less
// gives a snap node without items.
InputDerivation* InputDerivationNewSnap(const Point3& point, const InputDerivationItem* items, int count) {
    InputDerivation* node = NodeAlloc(kDerivationSnap);
    if (!node) return nullptr;
    Point3SetXyz(node->value, point.x, point.y, point.z);
    if (count > 0 && items) {
        node->items = static_cast<InputDerivationItem*>(MemAllocElements(count, sizeof(InputDerivationItem)));
        if (!node->items) return InputDerivationFree(node);
        std::memcpy(node->items, items, sizeof(InputDerivationItem) * count);
        node->itemCount = count;
    }
    return node;
}

// The distance operand may be a number, used directly, or a point, measured from the base; without
// one d stays 0 and the result is the base point. Base (1, 2, 5), number 3 and angle 0 give (4, 2,
// 5), z being taken over from the base.
InputDerivation* InputDerivationNewPolar(InputDerivation* base, InputDerivation* distance, double angle) {
    const double* from = PointOf(base);
    double d = 0.0;
    if (distance)
        d = InputDerivationIsNumber(distance->kind) ? distance->value[0] : Distance2(from, distance->value);
    // Worked out before TwoChildren, which may free the base that the pointer reads from.
    const double x = from[0] + d * Cosine(angle);
    const double y = from[1] + d * Sine(angle);
    const double z = from[2];
    InputDerivation* node = TwoChildren(kDerivationPolar, base, distance);
    if (!node) return nullptr;
    Point3SetXyz(node->value, x, y, z);
    node->params[0] = angle;
    return node;
}

InputDerivation* InputDerivationNewSum(InputDerivation* a, InputDerivation* b) {
    double sum[3];
    VectorSum3(PointOf(a), PointOf(b), sum);
    InputDerivation* node = TwoChildren(kDerivationSum, a, b);
    if (node) std::memcpy(node->value, sum, sizeof sum);
    return node;
}

InputDerivation* InputDerivationNewNumber(double value) {
    InputDerivation* node = NodeAlloc(kDerivationNumber);
    if (node) node->value[0] = value;
    return node;
}

// Any kind other than kDerivationDistance2D is measured with PointDistance, and the kind is stored
// as given, so pass one of the two distance kinds.
InputDerivation* InputDerivationNewDistance(int kind, InputDerivation* a, InputDerivation* b) {
    const double d = kind == kDerivationDistance2D ? Distance2(PointOf(a), PointOf(b))
                                                   : PointDistance(PointOf(a), PointOf(b));
    InputDerivation* node = TwoChildren(kind, a, b);
    if (node) node->value[0] = d;
    return node;
}

InputDerivation* InputDerivationNewAngle(InputDerivation* a, InputDerivation* b) {
    const double* p = PointOf(a);
    const double* q = PointOf(b);
    const double angle = AngleFromCoords(p[0], p[1], q[0], q[1]);
    InputDerivation* node = TwoChildren(kDerivationAngle, a, b);
    if (node) node->value[0] = angle;
    return node;
}

// Only the lowest set bit decides: marker 40 (32 + 8) isolates 8 and yields the end mode, not
// insertion. A marker with no bits left matches no test and falls through to node.
int SnapModeFromMarker(std::uint32_t marker) {
    marker &= ~0x40000000u;
    const std::uint32_t bit = marker & (~marker + 1);  // the lowest marker bit
    if (bit == 1) return kSnapModeCentre;
    if (bit == 2 || bit == 4 || bit == 8 || bit == 16) return kSnapModeEnd;
    if (bit == 32 || bit == 64) return kSnapModeInsertion;
    if (bit == 128) return kSnapModeMid;
    // A range test is enough because the value holds a single bit, so it can only be 0x4000,
    // 0x8000, 0x10000 or 0x20000.
    if (bit >= 0x4000 && bit <= 0x20000) return kSnapModeQuadrant;
    return kSnapModeNode;
}

// Both arrays must hold count entries, as entry i of each describes the same item. The snap node
// is made empty first and its items are built in place.
InputDerivation* InputDerivationNewFromMarkers(const Point3& point, const ObjectId* entities,
                                               const std::uint32_t* markers, int count) {
    InputDerivation* node = InputDerivationNewSnap(point, nullptr, 0);
    if (!node || count <= 0) return node;
    node->items = static_cast<InputDerivationItem*>(MemAllocElements(count, sizeof(InputDerivationItem)));
    if (!node->items) return InputDerivationFree(node);
    for (int i = 0; i < count; ++i) {
        node->items[i].entity = entities[i];
        node->items[i].subEntity = 0;
        node->items[i].mode = SnapModeFromMarker(markers[i]);
    }
    node->itemCount = count;
    return node;
}

// ---- Operations -------------------------------------------------------------------------------------------

InputDerivation* InputDerivationMerge(InputDerivation* tree, std::uint32_t mask,
                                      InputDerivation* derivation) {
    // Mask bits 1, 2 and 4 stand for x, y and z. The call takes over both trees, and the caller
    // must go on with the returned one, since the old root may have been freed or wrapped.
    mask &= 7;
    // A derivation for the whole point leaves nothing of the old tree to keep, so it becomes the
    // tree, even when it is null.
    if (mask == 7) {
        InputDerivationFree(tree);
        return derivation;
    }
    if (tree && tree->kind != kDerivationMerge) {
        // Another kind of tree becomes the first slot of a merge that covers the whole point.
        InputDerivation* merge =
            InputDerivationNewMerge(Point3(tree->value[0], tree->value[1], tree->value[2]));
        // The old tree survives a failed wrap unchanged; only the new derivation is dropped.
        if (!merge) {
            InputDerivationFree(derivation);
            return tree;
        }
        merge->slots[0] = {7, tree};
        tree = merge;
    }
    if (!tree) tree = InputDerivationNewMerge(Point3());
    if (!tree) return InputDerivationFree(derivation);
    if (derivation) {
        // A number sets a coordinate only when the mask names exactly one: mask 2 puts it in y,
        // while mask 3 leaves the values alone. A point supplies every masked coordinate.
        if (InputDerivationIsNumber(derivation->kind)) {
            for (int i = 0; i < 3; ++i)
                if (mask == (1u << i)) tree->value[i] = derivation->value[0];
        } else {
            for (int i = 0; i < 3; ++i)
                if (mask & (1u << i)) tree->value[i] = derivation->value[i];
        }
    }
    // Keeps each coordinate in at most one slot. A slot with mask 7 drops to 6 when x is replaced,
    // and its child is freed once y and z are replaced too. Taking away at least one coordinate
    // leaves at most two slots in use, which makes room for the new one.
    for (InputDerivationSlot& slot : tree->slots) {
        slot.mask &= ~mask;
        if (slot.mask == 0) slot.child = InputDerivationFree(slot.child);
    }
    if (derivation && mask) {
        for (InputDerivationSlot& slot : tree->slots) {
            if (slot.mask == 0 && !slot.child) {
                slot = {mask, derivation};
                return tree;
            }
        }
    }
    // No coordinate to record it for.
    InputDerivationFree(derivation);
    return tree;
}

InputDerivation* InputDerivationCopy(const InputDerivation* tree) {
    if (!tree) return nullptr;
    InputDerivation* node = NodeAlloc(tree->kind);
    if (!node) return nullptr;
    *node = *tree;
    // The assignment also copied the source's pointers. Clearing them keeps two trees from owning
    // the same items and children; the slot masks stay as copied.
    node->items = nullptr;
    node->itemCount = 0;
    for (InputDerivationSlot& slot : node->slots) slot.child = nullptr;
    node->children[0] = node->children[1] = nullptr;
    for (int i = 0; i < 3; ++i) node->slots[i].child = InputDerivationCopy(tree->slots[i].child);
    for (int i = 0; i < 2; ++i) node->children[i] = InputDerivationCopy(tree->children[i]);
    if (tree->itemCount > 0 && tree->items) {
        node->items =
            static_cast<InputDerivationItem*>(MemAllocElements(tree->itemCount, sizeof(InputDerivationItem)));
        if (!node->items) return InputDerivationFree(node);
        std::memcpy(node->items, tree->items, sizeof(InputDerivationItem) * tree->itemCount);
        node->itemCount = tree->itemCount;
    }
    return node;
}

// Frees depth first, so a node must have exactly one owner. The null result lets callers free and
// clear a pointer, or free and return failure, in one statement.
InputDerivation* InputDerivationFree(InputDerivation* tree) {
    if (!tree) return nullptr;
    for (InputDerivationSlot& slot : tree->slots) InputDerivationFree(slot.child);
    for (InputDerivation* child : tree->children) InputDerivationFree(child);
    MemFree(tree->items);
    MemFree(tree);
    return nullptr;
}

}  // namespace drafter
