// Solid definitions, the coincidence test, the CSG tree and its build through the kernel seam.
#include "geometry/solid_definition.h"

#include <cmath>
#include <new>

#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"

namespace drafter {

namespace solid_definition_detail {

// The leaf being filled. CsgAddDefinition creates it on first use, CsgTakeCurrentLeaf hands it
// over, and CsgFree forgets it when that very node is freed.
CsgNode* g_currentLeaf = nullptr;
PtrArray g_registered;  // SolidDefinition*, owned by their leaves
PtrArray g_collected;   // KernelBody*, owned by the list
// Becomes 1 when a leaf is made from a ready body and stays so until CsgFree runs with clear set;
// each boolean of a build receives it.
int g_bodiesGiven = 0;
// Relative tolerance behind Near and Zero. A top-level build recomputes it from the kernel's
// resolution before any definitions are compared.
double g_tau = kDefaultKernelResolution * CsgToleranceFactor;
int g_step = 0;
int g_booleanCount = 0;

// Texts printed around the progress lines of a build.
constexpr const char* kProgressPrefix = "\n";
constexpr const char* kProgressClosing = "\n";
constexpr const char* kProgressStepText = "Combining %d of %d.";
constexpr const char* kProgressCollectedText = "%d operands could not be combined and were left out.";

// The margin grows with the magnitudes, and the added 1 keeps it from vanishing near zero: for two
// values close to 100 it is about 201 tau.
bool Near(double x, double y) {
    return AbsValue(x - y) < (AbsValue(x) + AbsValue(y) + 1.0) * g_tau;
}

bool Zero(double x) {
    return AbsValue(x) < (AbsValue(x) + 1.0) * g_tau;
}

// Not normalised: the result has unit length only when a and b are perpendicular unit vectors,
// which the projections and distances below rely on.
Vector3 NormalOf(const SolidDefinition* d) {
    return Vector3Cross(d->a, d->b);
}

// Normalize reports success with 0. A vector it refuses yields the fallback exactly as given,
// without normalising it.
Vector3 UnitOr(const Vector3& v, const Vector3& fallback) {
    Vector3 out;
    return Normalize(out.Data(), v.Data()) == 0 ? out : fallback;
}

// The object is constructed inside a MemAlloc block, so it must be released through DefinitionFree
// and not with delete. Null means no memory.
SolidDefinition* DefinitionNew() {
    void* block = MemAlloc(sizeof(SolidDefinition));
    return block ? new (block) SolidDefinition() : nullptr;
}

void DefinitionFree(SolidDefinition* d) {
    if (!d) return;
    d->~SolidDefinition();
    MemFree(d);
}

CsgNode* NodeNew() {
    void* block = MemAlloc(sizeof(CsgNode));
    return block ? new (block) CsgNode() : nullptr;
}

// Releases the node alone and expects a non-null pointer; CsgFree deals with the children,
// definitions and body first.
void NodeFree(CsgNode* node) {
    node->~CsgNode();
    MemFree(node);
}

SolidDefinition* RegisteredAt(int j) {
    return static_cast<SolidDefinition*>(g_registered.items[j]);
}

// Snaps one leaf definition onto the registered list and registers it unless it repeats one.
void RegulariseDefinition(SolidDefinition* D) {
    const int count = PtrArrayCount(&g_registered);
    int same = -1, coincident = -1, parallel = -1, perpendicular = -1;
    double parallelDistance = 0.0;
    for (int j = 0; j < count; ++j) {
        const SolidDefinition* L = RegisteredAt(j);
        const int r = GeomDefCompare(D, L);
        // Two descriptions of one half-space count as the same: equal direction with equal flags,
        // or opposed planes with different flags. For example, normal +z with flag 0 and normal -z
        // with flag 1 both keep the side z > 0.
        if ((r == 1 && D->flag == L->flag) || (r == 2 && D->flag != L->flag)) {
            same = j;
            break;
        }
        if (r == 1 || r == 2) {
            coincident = j;
        } else if (SolidDefinitionsParallel(D, L)) {
            const double distance = SolidDefinitionAxisDistance(D, L);
            // Among parallel candidates the nearest axis wins and a tie keeps the earlier one,
            // whereas for coincident and perpendicular candidates the last match found is used.
            if (parallel < 0 || distance < parallelDistance) {
                parallel = j;
                parallelDistance = distance;
            }
        } else if (SolidDefinitionsPerpendicular(D, L)) {
            perpendicular = j;
        }
    }
    // A repeat takes over the registered values exactly but is not registered itself, so later
    // definitions are compared with a single entry for that half-space.
    if (same >= 0) {
        SolidDefinitionUnify(D, RegisteredAt(same));
        return;
    }
    if (coincident >= 0) {
        SolidDefinitionUnify(D, RegisteredAt(coincident));
        // Unify has just copied the registered flag, but this definition keeps the other side of
        // the same surface, so the copied flag has to be inverted.
        D->flag = D->flag ? 0 : 1;
    } else if (parallel >= 0) {
        SolidDefinitionAlignParallel(D, RegisteredAt(parallel));
    } else if (perpendicular >= 0) {
        SolidDefinitionAlignPerpendicular(D, RegisteredAt(perpendicular));
    }
    // Pushed only after snapping, so later definitions align to the adjusted values. The list
    // holds the leaf's own pointer, not a copy.
    PtrArrayPush(&g_registered, D);
}

// The body of a leaf built face by face; any failure discards the pending body.
int BuildLeaf(CsgNode* node, KernelBody** out) {
    // A ready body is handed over once: the leaf forgets it, so the caller becomes its owner and a
    // later CsgFree of the leaf cannot delete it.
    if (node->body) {
        *out = node->body;
        node->body = nullptr;
        return kModelOk;
    }
    SolidDefinition work;
    SolidDefinitionDefault(&work);
    SetDefinitionScale(node->size);
    double g = 1.0;
    const int count = CsgLeafItemCount(node);
    for (int i = 0; i < count; ++i) {
        int rc = CsgLeafItemAt(node, i, &work);
        if (rc == kModelOk)
            rc = CsgFaceBody(work.a, work.b, work.origin, work.s1, work.s2, work.flag, work.kind);
        if (rc != kModelOk) {
            KernelDeleteEntity(TakePendingBody());
            return rc;
        }
        // Each face is made at a larger or smaller scale than the one before: face i uses
        // node->size times CsgFaceScaleFactor to the power i, starting with the plain size for
        // face 0.
        g *= CsgFaceScaleFactor;
        SetDefinitionScale(g * node->size);
    }
    *out = TakePendingBody();
    return *out ? kModelOk : kModelFailed;
}

// Any kind other than union and intersection maps to subtraction; callers have already checked
// that the node is a boolean.
int BooleanCode(int kind) {
    if (kind == kCsgUnion) return kCsgOpUnion;
    if (kind == kCsgIntersect) return kCsgOpIntersect;
    return kCsgOpSubtract;
}

}  // namespace solid_definition_detail

namespace sdd = solid_definition_detail;

// --- Definitions
// ---------------------------------------------------------------------------------------------

void SolidDefinitionInit(SolidDefinition* d, const Vector3& a, const Vector3& b, const Point3& origin,
                         double s1, double s2, int flag, int kind) {
    d->kind = kind;
    d->flag = flag;
    d->s1 = s1;
    d->s2 = s2;
    d->origin = origin;
    d->a = a;
    d->b = b;
}

void SolidDefinitionDefault(SolidDefinition* d) {
    *d = SolidDefinition();
}

void SolidDefinitionAssign(SolidDefinition* d, const SolidDefinition* src) {
    if (d != src) *d = *src;
}

// Gives 0 for different surfaces, 1 for the same surface, and 2 for the same plane with an opposed
// normal. The flags are left out; RegulariseDefinition weighs them together with this result.
int GeomDefCompare(const SolidDefinition* A, const SolidDefinition* B) {
    if (A->kind != B->kind) return 0;
    const Vector3 nA = sdd::NormalOf(A);
    const Vector3 nB = sdd::NormalOf(B);
    const Vector3 offset = B->origin - A->origin;
    // The cross product vanishes for opposed normals as well as equal ones, so each kind below
    // decides for itself whether the sign matters.
    const bool sameAxis = sdd::Zero(Vector3Length(Vector3Cross(nA, nB)));
    switch (A->kind) {
        case kDefPlane:
            if (!sameAxis || !sdd::Zero(Vector3Dot(nA, offset)) || !sdd::Zero(Vector3Dot(nB, offset)))
                return 0;
            return Vector3Dot(nA, nB) < 0.0 ? 2 : 1;
        case kDefCone:
            if (!sdd::Near(A->s1, B->s1) || !sdd::Near(A->s2, B->s2) || !sameAxis) return 0;
            // A cone extends only along its positive normal, so an opposed axis describes a
            // different surface even when the apex is shared.
            if (Vector3Dot(nA, nB) < 0.0) return 0;
            // The direction of a matters only for an elliptical section. With s2 near 1 the cone
            // is round and a turn about its axis changes nothing.
            if (!sdd::Zero(Vector3Length(Vector3Cross(A->a, B->a))) && !sdd::Near(A->s2, 1.0)) return 0;
            return sdd::Zero(Vector3Length(offset)) ? 1 : 0;
        case kDefCylinder:
            if (!sdd::Near(A->s1, B->s1) || !sdd::Near(A->s2, B->s2) || !sameAxis) return 0;
            if (!sdd::Zero(Vector3Length(Vector3Cross(A->a, B->a))) && !sdd::Near(A->s1, A->s2)) return 0;
            // A cylinder is unbounded along its axis, so origins may differ along it; only an
            // offset across the axis makes the surfaces different.
            return sdd::Zero(Vector3Length(Vector3Cross(nA, offset))) ? 1 : 0;
        case kDefSphere:
            if (!sdd::Near(A->s1, B->s1)) return 0;
            return Point3Near(A->origin, B->origin, Vector3Length(A->origin - Point3()) * sdd::g_tau) ? 1 : 0;
        case kDefTorus:
            if (!sdd::Near(A->s1, B->s1) || !sdd::Near(A->s2, B->s2) || !sameAxis) return 0;
            return sdd::Zero(Vector3Length(offset)) ? 1 : 0;
        default:
            return 0;
    }
}

int SolidDefinitionsParallel(const SolidDefinition* A, const SolidDefinition* B) {
    return sdd::Zero(Vector3Length(Vector3Cross(sdd::NormalOf(A), sdd::NormalOf(B)))) ? 1 : 0;
}

int SolidDefinitionsPerpendicular(const SolidDefinition* A, const SolidDefinition* B) {
    return sdd::Zero(Vector3Dot(sdd::NormalOf(A), sdd::NormalOf(B))) ? 1 : 0;
}

// Distance of B's origin from A's axis line, given a unit normal. With origins differing by (3, 4,
// 10) and the normal along z, the cross product is (4, -3, 0) and the result 5.
double SolidDefinitionAxisDistance(const SolidDefinition* A, const SolidDefinition* B) {
    return Vector3Length(Vector3Cross(A->origin - B->origin, sdd::NormalOf(A)));
}

// Expects both definitions to be of the same kind, since the kind is not copied. Everything else
// comes from L, except the part of the origin that does not affect the surface.
void SolidDefinitionUnify(SolidDefinition* D, const SolidDefinition* L) {
    D->flag = L->flag;
    D->s1 = L->s1;
    D->s2 = L->s2;
    D->a = L->a;
    D->b = L->b;
    const Vector3 n = sdd::NormalOf(L);
    if (D->kind == kDefPlane) {
        // Moves the origin along the normal only, onto L's plane: with L at z = 5 and a normal
        // along z, (2, 3, 5.0001) becomes (2, 3, 5).
        D->origin += ScaleVector3(Vector3Dot(n, L->origin - D->origin), n);
    } else if (D->kind == kDefCylinder) {
        // Projects D's origin onto L's axis, so D keeps its own position along the cylinder while
        // sharing the axis exactly.
        D->origin = L->origin + ScaleVector3(Vector3Dot(n, D->origin - L->origin), n);
    } else {
        D->origin = L->origin;
    }
}

void SolidDefinitionAlignParallel(SolidDefinition* D, const SolidDefinition* L) {
    const Vector3 n = sdd::NormalOf(L);
    const Vector3 m = sdd::NormalOf(D);
    // The sign is taken before the axes change, because it records whether D faced the same way as
    // L or the opposite way.
    const double s = Vector3Dot(n, m);
    D->a = sdd::UnitOr(Vector3Cross(D->b, n), D->a);
    D->b = Vector3Cross(n, D->a);
    // Restores D's original direction when L is opposed. With a = x, b = y and n = -z, the steps
    // above give a = -x and b = y; negating b brings the normal back to +z.
    if (s <= 0.0) D->b = Vector3Negate(D->b);
    const Vector3 w = L->origin - D->origin;
    // Only when the axes already coincide within tolerance is the origin shifted sideways onto L's
    // axis. Its position along the normal is left alone.
    if (sdd::Zero(Vector3Length(Vector3Cross(w, m)))) {
        D->origin += ScaleVector3(Vector3Dot(D->a, w), D->a) + ScaleVector3(Vector3Dot(D->b, w), D->b);
    }
}

void SolidDefinitionAlignPerpendicular(SolidDefinition* D, const SolidDefinition* L) {
    const Vector3 n = sdd::NormalOf(L);
    const Vector3 m = sdd::NormalOf(D);
    Vector3 c = Vector3Cross(D->b, n);
    // When b runs along L's normal the first product vanishes, and a then serves to build a
    // direction perpendicular to that normal.
    if (sdd::Zero(Vector3Length(c))) c = Vector3Cross(D->a, n);
    c = sdd::UnitOr(c, m);
    // The product may come out opposed to the old normal; turning it round keeps D facing the same
    // way. With b = y and n = x it gives -z, which becomes z for a D facing +z.
    if (Vector3Dot(c, m) < 0.0) c = Vector3Negate(c);
    D->a = sdd::UnitOr(Vector3Cross(D->b, c), D->a);
    D->b = Vector3Cross(c, D->a);
}

// Reflects in the plane x = 0. The reflected b is also negated, because a reflection reverses
// handedness; this way a x b yields the reflected normal, so the kept side is mirrored and flag
// need not change.
void SolidDefinitionMirror(SolidDefinition* D) {
    D->origin.x = -D->origin.x;
    D->a.x = -D->a.x;
    D->b.y = -D->b.y;
    D->b.z = -D->b.z;
}

void SolidDefinitionScale(SolidDefinition* D, const Point3& centre, double k) {
    // A cone's s1 is a slope and s2 a ratio of its section axes, so neither depends on size. The
    // other kinds hold lengths there: a radius of 3 scaled by 2 becomes 6.
    if (D->kind != kDefCone) {
        D->s1 *= k;
        D->s2 *= k;
    }
    D->origin = centre + ScaleVector3(k, D->origin - centre);
}

// s1 and s2 stay as they are, so M should be a rigid placement; a change of size goes through
// CsgScale, which also adjusts the lengths.
void SolidDefinitionTransform(SolidDefinition* D, const Matrix44& M) {
    D->a = TransformVectorBy(&M, &D->a);
    D->b = TransformVectorBy(&M, &D->b);
    Matrix44MapPoint(&D->origin, &M, &D->origin);
}

int SolidDefinitionContains(const SolidDefinition* d, const Point3& p) {
    const Vector3 n = sdd::UnitOr(sdd::NormalOf(d), Vector3(0.0, 0.0, 1.0));
    const Vector3 ua = sdd::UnitOr(d->a, Vector3(1.0, 0.0, 0.0));
    // Rebuilt from the normal and a instead of taken from b, so the local frame is orthonormal
    // even if the stored b is not a unit vector perpendicular to a.
    const Vector3 ub = Vector3Cross(n, ua);
    const Vector3 r = p - d->origin;
    const double u = Vector3Dot(r, ua), v = Vector3Dot(r, ub), w = Vector3Dot(r, n);
    bool inside = false;
    switch (d->kind) {
        case kDefPlane:
            inside = w >= 0.0;
            break;
        case kDefCone: {
            const double ratio = d->s2 != 0.0 ? d->s2 : 1.0;
            // The section grows with the height above the apex: with s1 = 0.5, s2 = 2 and w = 4 it
            // reaches 2 along a and 4 along b. Points below the apex are outside.
            inside = w >= 0.0 && u * u + (v / ratio) * (v / ratio) <= (d->s1 * w) * (d->s1 * w);
            break;
        }
        case kDefCylinder:
            // Both semi-axes must be nonzero. The height w plays no part, since caps come from
            // separate planes.
            inside = (u / d->s1) * (u / d->s1) + (v / d->s2) * (v / d->s2) <= 1.0;
            break;
        case kDefSphere:
            inside = u * u + v * v + w * w <= d->s1 * d->s1;
            break;
        case kDefTorus: {
            // Distance from the tube's centre circle, measured in the plane of the ring. For s1 =
            // 10 and s2 = 2 the point (11, 0, 1) has q = 1, and 1 + 1 <= 4 puts it inside.
            const double q = std::sqrt(u * u + v * v) - d->s1;
            inside = q * q + w * w <= d->s2 * d->s2;
            break;
        }
        default:
            return 0;
    }
    // A set flag selects the complement. Points exactly on the surface count as inside with flag 0
    // and as outside with it set.
    return (inside != (d->flag != 0)) ? 1 : 0;
}

// --- The CSG tree
// ---------------------------------------------------------------------------------------------

void CsgNodeInit(CsgNode* node, int kind, CsgNode* parent, CsgNode* left, CsgNode* right) {
    node->kind = kind;
    node->parent = parent;
    node->left = left;
    node->right = right;
    PtrArrayReset(&node->definitions, -1);
    node->body = nullptr;
    // Relies on the boolean kinds having consecutive codes. A boolean takes the larger size of its
    // operands, a missing one counting as 0. The operands' parent links are set by CsgCombine, not
    // here.
    if (kind >= kCsgSubtract && kind <= kCsgUnion) {
        node->size = MaxReal(left ? left->size : 0.0, right ? right->size : 0.0);
    } else if (kind == kCsgLeaf) {
        node->size = CsgLeafDefaultSize;
    } else {
        node->size = 1.0;
    }
}

int CsgAddDefinition(const Vector3& a, const Vector3& b, const Point3& origin, double s1, double s2, int flag,
                     int kind) {
    // Successive calls collect into one leaf until it is taken. If memory runs out for a
    // definition, the leaf remains current with what it already holds.
    if (!sdd::g_currentLeaf) {
        CsgNode* leaf = sdd::NodeNew();
        if (!leaf) return kModelFailed;
        CsgNodeInit(leaf, kCsgLeaf, nullptr, nullptr, nullptr);
        sdd::g_currentLeaf = leaf;
    }
    SolidDefinition* d = sdd::DefinitionNew();
    if (!d) return kModelFailed;
    SolidDefinitionInit(d, a, b, origin, s1, s2, flag, kind);
    CsgLeafAddItem(sdd::g_currentLeaf, d);
    return kModelOk;
}

int CsgLeafFromBody(CsgNode** out, KernelBody* body) {
    CsgNode* leaf = sdd::NodeNew();
    *out = leaf;
    if (!leaf) return kModelFailed;
    CsgNodeInit(leaf, kCsgLeaf, nullptr, nullptr, nullptr);
    leaf->body = body;
    sdd::g_bodiesGiven = 1;
    return kModelOk;
}

// Ownership passes to the caller and the next CsgAddDefinition begins a fresh leaf. The result is
// null when nothing has been added since the last take.
void CsgTakeCurrentLeaf(CsgNode** out) {
    *out = sdd::g_currentLeaf;
    sdd::g_currentLeaf = nullptr;
}

// Works on the current leaf, so it must come after the first definition and before the leaf is
// taken. The size only grows: (0, 10, -25) asks for at least 25.
void CsgLeafSize(double a, double b, double c) {
    if (!sdd::g_currentLeaf) return;
    const double extent = MaxReal(AbsValue(a - b), AbsValue(a - c));
    sdd::g_currentLeaf->size = MaxReal(sdd::g_currentLeaf->size, extent);
}

int CsgCombine(int kind, CsgNode* left, CsgNode* right, CsgNode** out) {
    CsgNode* node = sdd::NodeNew();
    *out = node;
    // Without memory the operands are left unchanged and still belong to the caller; on success
    // the new node owns them, as CsgFree descends into both.
    if (!node) return kModelFailed;
    CsgNodeInit(node, kind, nullptr, left, right);
    if (left) left->parent = node;
    if (right) right->parent = node;
    return kModelOk;
}

void CsgScale(CsgNode* node, const Point3& centre, double k) {
    if (!node) return;
    // Scaled at every level, because a boolean's size was fixed when it was created and is not
    // derived again from its children.
    node->size *= k;
    if (node->kind == kCsgLeaf) {
        for (int i = 0; i < CsgLeafItemCount(node); ++i) {
            SolidDefinitionScale(static_cast<SolidDefinition*>(node->definitions.items[i]), centre, k);
        }
        return;
    }
    CsgScale(node->left, centre, k);
    CsgScale(node->right, centre, k);
}

void CsgMirror(CsgNode* node) {
    if (!node) return;
    if (node->kind == kCsgLeaf) {
        for (int i = 0; i < CsgLeafItemCount(node); ++i) {
            SolidDefinitionMirror(static_cast<SolidDefinition*>(node->definitions.items[i]));
        }
        return;
    }
    CsgMirror(node->left);
    CsgMirror(node->right);
}

void CsgTransform(CsgNode* node, const Matrix44& M) {
    if (!node) return;
    if (node->kind == kCsgLeaf) {
        for (int i = 0; i < CsgLeafItemCount(node); ++i) {
            SolidDefinitionTransform(static_cast<SolidDefinition*>(node->definitions.items[i]), M);
        }
        // A ready body has no definitions describing it, so the kernel has to move the body
        // itself.
        if (node->body) KernelTransformBody(node->body, M);
        return;
    }
    CsgTransform(node->left, M);
    CsgTransform(node->right, M);
}

void CsgLeafAddItem(CsgNode* leaf, SolidDefinition* d) {
    PtrArrayPush(&leaf->definitions, d);
}

// Copies the definition, so changing the result leaves the leaf alone. A null leaf or an index out
// of range fails without touching out.
int CsgLeafItemAt(const CsgNode* leaf, int i, SolidDefinition* out) {
    if (!leaf || i < 0 || i >= CsgLeafItemCount(leaf)) return kModelFailed;
    SolidDefinitionAssign(out, static_cast<const SolidDefinition*>(leaf->definitions.items[i]));
    return kModelOk;
}

int CsgLeafItemCount(const CsgNode* leaf) {
    return PtrArrayCount(&leaf->definitions);
}

void CsgLeafFreeItems(CsgNode* leaf) {
    const int count = CsgLeafItemCount(leaf);
    for (int i = 0; i < count; ++i) {
        SolidDefinition* d = static_cast<SolidDefinition*>(leaf->definitions.items[i]);
        // A registered definition leaves the list with its leaf.
        PtrArrayRemoveValue(&sdd::g_registered, d);
        sdd::DefinitionFree(d);
    }
    PtrArrayReset(&leaf->definitions, -1);
}

void CsgFree(CsgNode* node, int clear) {
    // Only the outermost call may clear the module lists; the recursion passes 0 so that they are
    // emptied once, before any definition is freed.
    if (clear) {
        RegisteredDefinitionsClear();
        CollectedItemsClear();
        sdd::g_bodiesGiven = 0;
    }
    if (!node) return;
    if (node->kind == kCsgLeaf) {
        CsgLeafFreeItems(node);
        KernelDeleteEntity(node->body);
    } else {
        CsgFree(node->left, 0);
        CsgFree(node->right, 0);
    }
    // Keeps CsgAddDefinition from writing into a node that no longer exists.
    if (node == sdd::g_currentLeaf) sdd::g_currentLeaf = nullptr;
    sdd::NodeFree(node);
}

int CsgRegularise(CsgNode* node, int clear) {
    if (clear) {
        RegisteredDefinitionsClear();
        CollectedItemsClear();
    }
    if (!node) return kModelFailed;
    if (node->kind >= kCsgSubtract && node->kind <= kCsgUnion) {
        // The left subtree goes first, so its definitions become the references to which those on
        // the right are snapped. The tree's definitions are changed in place.
        int rc = CsgRegularise(node->left, 0);
        if (rc != kModelOk) return rc;
        rc = CsgRegularise(node->right, 0);
        ++sdd::g_booleanCount;
        return rc;
    }
    if (node->kind != kCsgLeaf) return kModelFailed;
    for (int i = 0; i < CsgLeafItemCount(node); ++i) {
        sdd::RegulariseDefinition(static_cast<SolidDefinition*>(node->definitions.items[i]));
    }
    return kModelOk;
}

int CsgBuildBody(CsgNode* node, int top, KernelBody** out) {
    *out = nullptr;
    if (!node) return kModelFailed;
    int rc = kModelOk;
    if (top) {
        sdd::g_step = 1;
        sdd::g_booleanCount = 0;
        // The tolerance must be current before CsgRegularise compares definitions, and the boolean
        // count must be zero before that call counts the nodes.
        CsgToleranceReset();
        rc = CsgRegularise(node, 1);
        if (rc != kModelOk) return rc;
    }
    if (node->kind >= kCsgSubtract && node->kind <= kCsgUnion) {
        KernelBody* left = nullptr;
        KernelBody* right = nullptr;
        rc = CsgBuildBody(node->left, 0, &left);
        if (rc == kModelOk) {
            rc = CsgBuildBody(node->right, 0, &right);
            // The left body is abandoned with any failure of the right subtree.
            if (rc != kModelOk) KernelDeleteEntity(left);
        }
        if (rc == kModelOk) {
            ConsolePrint(sdd::kProgressPrefix);
            // Operands are built before their parent, so steps number the booleans from the leaves
            // upward: a union of three leaves reports 1 of 2, then 2 of 2.
            ConsolePrint(CsgMessageText(kCsgProgressGroup, 1, sdd::kProgressStepText), sdd::g_step++,
                         sdd::g_booleanCount);
            // The right body is passed first and the left second; the left pointer carries the
            // result upward.
            rc = CsgBoolean(sdd::BooleanCode(node->kind), &right, &left, sdd::g_bodiesGiven);
            if (rc == kModelOk) {
                *out = left;
            } else if (rc != kModelKernelRefused && !CheckUserBreak()) {
                // For other failures the build carries on unless the user breaks it off: the right
                // body is set aside in the collected list, the left one stands in for the result,
                // and the call reports success. The final message tells how many were left out.
                CollectedItemAdd(right);
                *out = left;
                rc = kModelOk;
            } else {
                KernelDeleteEntity(left);
                KernelDeleteEntity(right);
            }
        }
    } else if (node->kind == kCsgLeaf) {
        rc = sdd::BuildLeaf(node, out);
    } else {
        rc = kModelFailed;
    }
    if (top) {
        ConsolePrint(sdd::kProgressClosing);
        const int collected = CollectedItemCount();
        if (collected > 0) {
            ConsolePrint(CsgMessageText(kCsgProgressGroup, 2, sdd::kProgressCollectedText), collected);
        }
    }
    return rc;
}

double CsgTolerance() {
    return sdd::g_tau;
}

void CsgToleranceReset() {
    sdd::g_tau = KernelResolution() * CsgToleranceFactor;
}

// --- Module lists
// ---------------------------------------------------------------------------------------------

void CollectedItemAdd(KernelBody* body) {
    PtrArrayPush(&sdd::g_collected, body);
}

// The list keeps ownership, so the returned body stays valid only until CollectedItemsClear.
int CollectedItemAt(int i, KernelBody** out) {
    if (i < 0 || i >= CollectedItemCount()) return kModelFailed;
    *out = static_cast<KernelBody*>(sdd::g_collected.items[i]);
    return kModelOk;
}

int CollectedItemCount() {
    return PtrArrayCount(&sdd::g_collected);
}

void CollectedItemsClear() {
    const int count = CollectedItemCount();
    // These bodies belong to the list and are deleted with it, unlike registered definitions,
    // whose list is merely emptied because the leaves own them.
    for (int i = 0; i < count; ++i) KernelDeleteEntity(static_cast<KernelBody*>(sdd::g_collected.items[i]));
    PtrArrayReset(&sdd::g_collected, -1);
}

int RegisteredDefinitionCount() {
    return PtrArrayCount(&sdd::g_registered);
}

void RegisteredDefinitionsClear() {
    PtrArrayReset(&sdd::g_registered, -1);
}

// --- Circles
// ------------------------------------------------------------------------------------------------

int CircleThrough3Points(const Point3& p0, const Point3& p1, const Point3& p2, Point3* centre, double* radius,
                         const Vector3* normal) {
    double circle[3];
    if (normal) {
        Vector3 x;
        // With a normal, the points are projected onto axes in its plane with p0 as the local
        // origin. A local centre of (3, 4) then maps back to p0 + 3x + 4y.
        if (ExtrusionXAxis(&x, *normal) != 0) return kModelFailed;
        const Vector3 y = Vector3Cross(*normal, x);
        const Vector3 v1 = p1 - p0, v2 = p2 - p0;
        const double q0[2] = {0.0, 0.0};
        const double q1[2] = {Vector3Dot(v1, x), Vector3Dot(v1, y)};
        const double q2[2] = {Vector3Dot(v2, x), Vector3Dot(v2, y)};
        // CircleFrom3Points signals failure with zero, unlike the kModelOk convention here. On
        // failure centre and radius keep their previous values.
        if (!CircleFrom3Points(q0, q1, q2, circle)) return kModelFailed;
        *centre = p0 + ScaleVector3(circle[0], x) + ScaleVector3(circle[1], y);
    } else {
        // Without a normal only x and y are used, and the centre takes its height from p0.
        if (!CircleFrom3Points(p0.Data(), p1.Data(), p2.Data(), circle)) return kModelFailed;
        *centre = Point3(circle[0], circle[1], p0.z);
    }
    *radius = circle[2];
    return kModelOk;
}

const char* CsgMessageText(int group, int item, const char* fallback) {
    return MsgTextOr(group, item, fallback);
}

}  // namespace drafter
