// The viewport chain, the view matrix, the coordinate-system maps and the entity-transform state.
#include "display/viewport_chain.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "database/tables/legacy_table.h"
#include "display/display_services.h"
#include "display/later_parts.h"
#include "display/view_window.h"
#include "display/screen_output.h"
#include "display/window_hooks.h"
#include "editing/legacy_tables.h"
#include "entities/leader.h"
#include "entities/multiline.h"
#include "entities/ray.h"
#include "entities/tolerance_frame.h"
#include "foundation/fatal.h"
#include "geometry/scalar_math.h"
#include "geometry/view_geometry.h"
#include "geometry/view_services.h"

namespace drafter {

// Decides which viewports receive output, builds the current viewport's view matrix and maps
// points and vectors between coordinate systems. The chain functions rewrite chainNext and the two
// chain heads, with two stacks to undo that; the list order changes only in ViewportMoveToFront. A
// new view matrix goes through ViewportSetViewMatrix, which refreshes the inverse and then the
// construction plane that PointFromScreenXY solves for depth. The entity matrix has a byte stack
// of its own, and its inverse is computed when first needed. ViewportChainInstall connects the
// maps to other modules through hooks.
std::int16_t ChainDepth = 0;
Viewport* ChainLevelStack[kChainLevels] = {};
// A flag, not a count: ViewportsRestore clears it whatever the depth of the chain-head stack.
std::int32_t ViewportsIsolated = 0;
std::int16_t ChainHold = 0;
std::uint8_t ViewportSwitching = 0;

namespace viewport_chain_detail {

// One level of the chain-head stack: both heads and the links of the viewports on their chains.
struct HeadLevel {
    Viewport* active = nullptr;
    Viewport* secondary = nullptr;
    // Each pair is a viewport and the chainNext it had at the push. The pointers are not owned, so
    // a viewport must outlive the levels that mention it.
    std::vector<std::pair<Viewport*, Viewport*>> links;
};
HeadLevel g_headLevels[kChainHeadLevels];
// Index of the next free level; levels 0 to g_headDepth - 1 are in use.
int g_headDepth = 0;

// The entity-transform state and its save stack.
Transform34 g_entityMatrix = [] {
    Transform34 t;
    TransformSetIdentity(&t);
    return t;
}();
// The identity is its own inverse, so the valid flag can be set from the start. The matrix must be
// defined above this line, since initialisation follows the order of definition.
Transform34 g_entityInverse = g_entityMatrix;
std::uint32_t g_entityFlags = kEntityInverseValid;
// States lie back to back, kTransformStateSize bytes each, the newest at the end.
std::vector<std::uint8_t> g_stateStack;
// Offsets of the three parts in a saved state.
constexpr std::size_t kStateMatrixAt = 0;
// The matrix has bytes 0 to 103, the inverse 104 to 207 and the flags 208 to 211; the last 12 of
// the 224 bytes stay zero from the resize.
constexpr std::size_t kStateInverseAt = 104;
constexpr std::size_t kStateFlagsAt = 208;
// One check covers both matrices, as the inverse also has 104 bytes before the flags begin.
static_assert(sizeof(Transform34) <= kStateInverseAt - kStateMatrixAt);

void SaveLinks(HeadLevel* level, Viewport* head) {
    // The last viewport is recorded with its null link, so a pop also restores the end of the
    // chain.
    for (Viewport* v = head; v; v = v->chainNext) level->links.emplace_back(v, v->chainNext);
}

void Through(const Transform34* t, const Point3* p, Point3* out, int isPoint) {
    TransformPoint(out, p, t, isPoint);
}

// UCS-plane coordinates and world, by the session's transforms (steps 1 of each pair).
void UcsPlaneToWorldPoint(const Point3* p, Point3* out) {
    // userToWorld runs UCS to plane (0), then plane to world (1); worldToUser runs world to plane
    // (0), then plane to UCS (1). Hence index 1 here and index 0 in the opposite map.
    Through(&UcsTransforms()->userToWorld[1], p, out, 1);
}
void WorldToUcsPlanePoint(const Point3* p, Point3* out) {
    Through(&UcsTransforms()->worldToUser[0], p, out, 1);
}

// A vector through a transform (no translation).
void VectorBy(const Transform34* t, const Vector3* v, Vector3* out) {
    // The input is copied and the result built in a local, so out may be the same vector as v.
    const Point3 in(v->x, v->y, v->z);
    Point3 r;
    TransformPoint(&r, &in, t, 0);
    *out = Vector3(r.x, r.y, r.z);
}

// The viewport the maps work on: the current one, or a plan view while there is none (start-up, batch
// work without a drawing).
Viewport* MapViewport() {
    if (CurrentViewport) return CurrentViewport;
    // Built once and kept until the program ends, so the returned pointer stays valid.
    static Viewport plan = [] {
        Viewport v{};
        ViewportGeometryInit(&v.geometry);
        // Keeps PointFromScreenXY on its plane branch, since 1.0 is above kViewportPlaneTolerance.
        v.planeC = 1.0;
        return v;
    }();
    return &plan;
}

// Eye coordinates to UCS-plane coordinates (the eye map the geometry library calls PointFromEye).
void EyeToUcsPlane(const Point3* p, Point3* out) {
    Point3 world;
    TransformPoint(&world, p, &MapViewport()->inverseViewMatrix(), 1);
    PointWorldToUcsPlane(&world, out);
}

// The view services of the geometry library.
ViewportGeometry* GeometryOfCurrent() {
    return &MapViewport()->geometry;
}
int OverallCurrent() {
    return CurrentViewport == &OverallPaperView ? 1 : 0;
}

// The UCS members of the entity services.
Point3 WorldToUcsPointValue(const Point3& p) {
    Point3 out;
    PointWorldToUcs(&p, &out);
    return out;
}
Vector3 WorldToUcsVectorValue(const Vector3& v) {
    Vector3 out;
    VectorWorldToUcs(&v, &out);
    return out;
}
Vector3 UcsAxis(const Vector3& axis) {
    // The axis is given in UCS terms and comes out in world coordinates, so (0, 0, 1) yields the
    // UCS normal.
    Vector3 out;
    VectorUcsToWorld(&axis, &out);
    return out;
}
Vector3 UcsZAxisValue() {
    return UcsAxis(Vector3(0.0, 0.0, 1.0));
}
Vector3 UcsXAxisValue() {
    return UcsAxis(Vector3(1.0, 0.0, 0.0));
}

}  // namespace viewport_chain_detail

using namespace viewport_chain_detail;

// ---- The chain --------------------------------------------------------------------------------------------

void ViewportsChainAll() {
    // A hold leaves heads and links as they are, so a chain narrowed earlier survives calls made
    // meanwhile.
    if (ChainHold) return;
    ActiveChainHead = ViewportListHead;
    SecondaryChainHead = nullptr;
    for (Viewport* v = ViewportListHead; v; v = v->next) v->chainNext = v->next;
}

Viewport* ViewportChainOnlyCurrent() {
    // Needs a current viewport. Its former link is overwritten, so a caller that wants the old
    // chain back must push first, as ViewportsIsolateCurrent does.
    ActiveChainHead = CurrentViewport;
    CurrentViewport->chainNext = nullptr;
    return CurrentViewport;
}

int ViewportChainAddCurrent() {
    // The chain is searched first because a second insertion would close it into a loop: with A
    // then B chained and B current, B would link to A, which still links to B.
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext)
        if (v == CurrentViewport) return 0;
    CurrentViewport->chainNext = ActiveChainHead;
    ActiveChainHead = CurrentViewport;
    return 1;
}

Viewport* ViewportsIsolateCurrent() {
    DisplayListHeadsPush();
    ViewportChainOnlyCurrent();
    SecondaryChainHead = nullptr;
    ViewportsIsolated = 1;
    return CurrentViewport;
}

void ViewportsRestore() {
    DisplayListHeadsPop();
    ViewportsIsolated = 0;
}

std::int32_t ViewportsIsolatedGet() {
    return ViewportsIsolated;
}

void ViewportChainPush() {
    // ChainDepth is the next free slot, so 0 to kChainLevels - 1 may be written. The code counts
    // on FatalReport not returning.
    if (ChainDepth >= kChainLevels) FatalReport("viewport chain stack: more than %d levels", kChainLevels);
    ChainLevelStack[ChainDepth] = ActiveChainHead;
    // Walks the list rather than the chain, so viewports off the chain keep their links too. The
    // links are saved inside the viewports, one slot per level.
    for (Viewport* v = ViewportListHead; v; v = v->next) v->savedChainNext[ChainDepth] = v->chainNext;
    ++ChainDepth;
}

void ViewportChainPop() {
    if (ChainDepth <= 0) FatalReport("viewport chain stack: pop of an empty stack");
    // Decremented before use: at depth 3 the state to restore lies in slot 2.
    --ChainDepth;
    ActiveChainHead = ChainLevelStack[ChainDepth];
    for (Viewport* v = ViewportListHead; v; v = v->next) v->chainNext = v->savedChainNext[ChainDepth];
}

void DisplayListHeadsPush() {
    if (g_headDepth >= kChainHeadLevels)
        FatalReport("chain-head stack: more than %d levels", kChainHeadLevels);
    HeadLevel& level = g_headLevels[g_headDepth++];
    level.active = ActiveChainHead;
    level.secondary = SecondaryChainHead;
    level.links.clear();
    SaveLinks(&level, ActiveChainHead);
    // A viewport on both chains is stored twice with the same link, so restoring it twice does no
    // harm.
    SaveLinks(&level, SecondaryChainHead);
}

void DisplayListHeadsPop() {
    if (g_headDepth <= 0) FatalReport("chain-head stack: pop of an empty stack");
    HeadLevel& level = g_headLevels[--g_headDepth];
    ActiveChainHead = level.active;
    SecondaryChainHead = level.secondary;
    // Only viewports that were on a saved chain get their link back; the others keep the chainNext
    // they hold now.
    for (const auto& [viewport, next] : level.links) viewport->chainNext = next;
    level.links.clear();
    // g_headDepth is already the lower depth here. After a pop from 3 to 2, a viewport holding 3
    // is reset to 0 and one holding 2 keeps it.
    for (Viewport* v = ViewportListHead; v; v = v->next)
        if (v->listRecordingOff > g_headDepth) v->listRecordingOff = 0;
}

void ViewportsChainForRegen() {
    DisplayListHeadsPush();
    // Chains as ViewportsChainAll does but without its ChainHold test, so a regeneration reaches
    // each listed viewport even during a hold. The push above has saved the links that this
    // overwrites.
    for (Viewport* v = ViewportListHead; v; v = v->next) v->chainNext = v->next;
    ActiveChainHead = ViewportListHead;
    SecondaryChainHead = nullptr;
}

int ViewportMoveToFront(Viewport* viewport) {
    if (!viewport || viewport == ViewportListHead) return 0;
    // at points to the link that leads to the viewport, so unlinking needs no separate predecessor
    // and the first record no special case.
    Viewport** at = &ViewportListHead;
    while (*at && *at != viewport) at = &(*at)->next;
    // A viewport that is not in the list is refused before anything has changed.
    if (!*at) return 0;
    *at = viewport->next;
    viewport->next = ViewportListHead;
    ViewportListHead = viewport;
    CurrentViewport = viewport;
    // Rebuilds the chain in the new list order, unless ChainHold keeps the old links.
    ViewportsChainAll();
    if (viewport->hookValue != ViewportHookCurrentValue()) ViewportHookCall(viewport->hookValue);
    return 1;
}

int ViewportRaise(Viewport* viewport) {
    if (!viewport || viewport == ViewportListHead) return 0;
    // The two border calls stand on either side of the move, so the first runs with the old
    // current viewport and the second with the new one.
    ViewportDrawBorder(2);
    if (!ViewportMoveToFront(viewport)) return 0;
    ViewportDrawBorder(2);
    WindowViewportUpdate();
    DisplayStatusLayerItemUpdate();
    return 1;
}

int ViewportsApplyAll(const char* name) {
    LegacyTableHandle* table = LegacyTableHandleOf(kLegacyTableViewport);
    // CurrentViewport itself is the loop variable, because ViewportToSettings takes no viewport.
    // Past the last one it is null; ViewportEnsureCurrent then puts the head back and answers 0,
    // which ends the loop.
    for (CurrentViewport = ViewportListHead; ViewportEnsureCurrent();
         CurrentViewport = CurrentViewport->next) {
        ViewportToSettings();
        LegacyTableEntry* entry = LegacyViewportEntry();
        // A null name is stored as an empty one. A name that fills the field is cut, and strncpy
        // then writes no terminator, hence the next line.
        std::strncpy(entry->name, name ? name : "", sizeof entry->name - 1);
        entry->name[sizeof entry->name - 1] = '\0';
        // The count is read anew for each store, so entries are appended: with 3 entries in the
        // table, two viewports go to indexes 3 and 4.
        LegacyTableStore(table, LegacyTableCount(table), entry);
    }
    return 0;
}

int ViewportPixelAccept(int x, int y) {
    const Viewport* v = CurrentViewport;
    // The limits are inclusive on all four sides: with pixelX0 = 0 and pixelX1 = 99, x = 99 is
    // inside and x = 100 is not.
    const bool inside = x >= v->pixelX0 && x <= v->pixelX1 && y >= v->pixelY0 && y <= v->pixelY1;
    // With a single viewport, ViewportSwitching and the drag feedback are left alone.
    if (!MultipleViewports) return inside ? 1 : 0;
    if (inside) {
        // Clears the feedback only on entering; further pixels inside find ViewportSwitching
        // already 1.
        if (!ViewportSwitching) DragFeedbackClear();
        ViewportSwitching = 1;
        return 1;
    }
    // A switch needs pointer input, no blocking state and a viewport under the pixel. If one of
    // these fails, the pointer is drawn and the answer is 0.
    if (DisplayInputMode() == kInputModePointer && !ViewportSwitchBlocked()) {
        if (Viewport* other = ViewportAtPixel(x, y)) {
            DragFeedbackClear();
            ViewportSwitching = 1;
            ViewportRaise(other);
            return kViewportSwitchResult;
        }
    }
    PointerDrawAt(x, y, 11);
    ViewportSwitching = 0;
    return 0;
}

int ViewportSwitchBlocked() {
    return DisplaySwitchBlockingState() ? 1 : 0;
}

// ---- The view matrix --------------------------------------------------------------------------------------

void ViewportPerspectiveOff() {
    // Clears the perspective bit alone, so clipping modes stay set. The cast is needed because the
    // mask operation yields an int.
    CurrentViewport->viewMode = static_cast<std::int16_t>(CurrentViewport->viewMode & ~kViewModePerspective);
    ViewportViewModeSync(CurrentViewport);
    ViewportMarkerState('U');
}

// The matrix comes from the direction alone, so the twist and target of the former view are
// dropped; ViewportBuildViewMatrix adds them again afterwards.
void ViewportSetViewDirection(const Vector3* direction) {
    Transform34 t;
    TransformWithZRow(&t, direction);
    ViewportSetViewMatrix(&t);
}

void ViewportSetViewMatrix(const Transform34* matrix) {
    Viewport* v = CurrentViewport;
    if (!v) return;  // no viewport yet: nothing to set
    v->viewMatrix() = *matrix;
    // The inverse must be renewed before the plane step, which reads it, as do the maps from eye
    // coordinates.
    InvertTransform(&v->inverseViewMatrix(), &v->viewMatrix());
    v->viewMatrixChanged = 1;
    ViewportPlaneUpdate();
}

Viewport* ViewportBuildViewMatrix() {
    Viewport* v = CurrentViewport;
    ViewportViewModeSync(v);
    const Vector3 direction = v->viewDirection();
    ViewportSetViewDirection(&direction);
    Transform34 view = v->viewMatrix();
    // A twist of zero would turn nothing, so the composition is skipped.
    if (v->twistAngle != 0.0) {
        double rows[2][3];
        const Vector3 z(0.0, 0.0, 1.0);
        AxisRotationRows(rows, &z, Sine(v->twistAngle), Cosine(v->twistAngle));
        const Vector3 c0(rows[0][0], rows[0][1], rows[0][2]);
        const Vector3 c1(rows[1][0], rows[1][1], rows[1][2]);
        const Point3 origin;
        Transform34 twist;
        TransformFromColumns(&twist, &c0, &c1, &z, &origin);
        // ComposeTransforms applies its second argument first, as in ViewportPlaneUpdate, so the
        // twist turns the already directed view about the eye's z axis. view is both input and
        // output.
        ComposeTransforms(&view, &view, &twist);
    }
    Point3 t;
    // The target goes through the rotation and its negative becomes the translation, so the target
    // lands on the eye origin. With an identity rotation, target (10, 5, 0) gives translation
    // (-10, -5, 0).
    TransformPoint(&t, &v->viewTarget, &view, 1);
    t = Point3(-t.x, -t.y, -t.z);
    SetTransformTranslation(&view, &t);
    // Stores a second time, because the viewport still holds the matrix made from the direction
    // alone.
    ViewportSetViewMatrix(&view);
    // The plane step has already done this for perspective; views that only clip depend on this
    // call.
    if (v->viewMode & (kViewModePerspective | kViewModeFrontClip | kViewModeBackClip))
        UpdatePerspectiveParams();
    // Read from the finished matrix. Perspective counts as rotated even when no element bit is set
    // in the mask.
    v->viewKind = ((v->viewMode & kViewModePerspective) || (v->viewMatrix().mask & kTransformElementBits))
                      ? kViewKindRotated
                      : kViewKindPlan;
    return v;
}

// Has to run again after a change of either the view matrix or the UCS, since both enter the
// coefficients. Needs a current viewport.
void ViewportPlaneUpdate() {
    Viewport* v = CurrentViewport;
    // Eye to UCS plane: the inverse view matrix, then world to UCS plane; its third row gives the UCS-plane
    // z.
    Transform34 eyeToPlane;
    ComposeTransforms(&eyeToPlane, &v->inverseViewMatrix(), &UcsTransforms()->worldToUser[0]);
    // For an eye point, the UCS-plane z is planeA * x + planeB * y + planeC * z + planeD;
    // PointFromScreenXY solves this for the eye z.
    v->planeA = eyeToPlane.m[2][0];
    v->planeB = eyeToPlane.m[2][1];
    v->planeC = eyeToPlane.m[2][2];
    v->planeD = eyeToPlane.m[2][3];
    if (v->viewMode & kViewModePerspective) UpdatePerspectiveParams();
}

// ---- Maps -------------------------------------------------------------------------------------------------

void PointUcsToEye(const Point3* p, Point3* out) {
    Point3 world;
    PointUcsToWorld(p, &world);
    TransformPoint(out, &world, &MapViewport()->viewMatrix(), 1);
}

void PointEyeToUcs(const Point3* p, Point3* out) {
    Point3 plane;
    EyeToUcsPlane(p, &plane);
    TransformPoint(out, &plane, &UcsTransforms()->worldToUser[1], 1);
}

void VectorEyeToUcs(const Vector3* v, Vector3* out) {
    Vector3 world;
    // The route is eye to world, world to UCS plane, UCS plane to UCS. No step adds a translation,
    // so the result does not depend on the view target or the UCS origin.
    VectorBy(&MapViewport()->inverseViewMatrix(), v, &world);
    Vector3 plane;
    VectorWorldToUcsPlane(&world, &plane);
    VectorUcsPlaneToUcs(&plane, out);
}

void VectorUcsToUcsPlane(const Vector3* v, Vector3* out) {
    VectorBy(&UcsTransforms()->userToWorld[0], v, out);
}

void VectorToEye(const Vector3* v, Vector3* out) {
    Vector3 world;
    VectorUcsToWorld(v, &world);
    VectorBy(&MapViewport()->viewMatrix(), &world, out);
}

void VectorToEyeRefs(double x, double y, double z, double* ex, double* ey, double* ez) {
    const Vector3 v(x, y, z);
    Vector3 out;
    VectorToEye(&v, &out);
    *ex = out.x;
    *ey = out.y;
    *ez = out.z;
}

void VectorWorldToUcsPlane(const Vector3* v, Vector3* out) {
    VectorBy(&UcsTransforms()->worldToUser[0], v, out);
}

void VectorUcsPlaneToUcs(const Vector3* v, Vector3* out) {
    VectorBy(&UcsTransforms()->worldToUser[1], v, out);
}

void VectorUcsToWorld(const Vector3* v, Vector3* out) {
    Vector3 plane;
    VectorUcsToUcsPlane(v, &plane);
    VectorBy(&UcsTransforms()->userToWorld[1], &plane, out);
}

void VectorWorldToUcs(const Vector3* v, Vector3* out) {
    Vector3 plane;
    VectorWorldToUcsPlane(v, &plane);
    VectorUcsPlaneToUcs(&plane, out);
}

void PointUcsToWorld(const Point3* p, Point3* out) {
    Point3 plane;
    TransformPoint(&plane, p, &UcsTransforms()->userToWorld[0], 1);
    PointUcsPlaneToWorld(&plane, out);
}

void PointWorldToUcs(const Point3* p, Point3* out) {
    Point3 plane;
    PointWorldToUcsPlane(p, &plane);
    TransformPoint(out, &plane, &UcsTransforms()->worldToUser[1], 1);
}

int ViewportPerspectiveProject(const Viewport* v, const Point3* p, Point3* out) {
    // Only a depth strictly beyond the limit lies at or behind the eye.
    if (v->geometry.eyeDistance * kViewportEyeFactor < p->z) return 0;
    *out = *p;
    // Works in place, hence the copy before it. It is not given v, which serves here only for the
    // depth test.
    PerspectivePoint(out);
    return 1;
}

void PointFromScreenXY(double x, double y, Point3* out) {
    const Viewport* v = MapViewport();
    const double elevation = DisplayUcsRecord()->elevation;
    Point3 eye(x, y, kViewportDefaultDepth);
    // A planeC near zero means the plane is seen edge on: eye depth hardly changes the plane z,
    // and the division below would give huge or infinite depths.
    if (std::fabs(v->planeC) > kViewportPlaneTolerance) {
        // In a plan view with planeA, planeB and planeD 0, planeC 1 and elevation 5, this gives
        // -(0 + 0 - 5 + 0) / 1 = 5.
        eye.z = -(v->planeB * y + v->planeA * x - elevation + v->planeD) / v->planeC;
        EyeToUcsPlane(&eye, out);
        // Removes the rounding left by the transforms, so the point lies exactly at the elevation.
        out->z = elevation;
        return;
    }
    // Seen edge on, the point keeps the default depth and its z is not forced to the elevation.
    EyeToUcsPlane(&eye, out);
}

void PixelToUcsPoint(int px, int py, Point3* out) {
    double x = 0.0;
    double y = 0.0;
    PixelToView(px, py, &x, &y);
    PointFromScreenXY(x, y, out);
}

// ---- The UCS record ---------------------------------------------------------------------------------------

std::int16_t UcsRecordCopy(double out[9], std::int16_t* nameIndex) {
    const UcsRecord* ucs = DisplayUcsRecord();
    // Origin, x axis, y axis: the order UcsSet reads, so a copied record can be handed back to
    // restore the UCS.
    const double values[9] = {ucs->origin.x, ucs->origin.y, ucs->origin.z, ucs->xAxis.x, ucs->xAxis.y,
                              ucs->xAxis.z,  ucs->yAxis.x,  ucs->yAxis.y,  ucs->yAxis.z};
    std::memcpy(out, values, sizeof values);
    if (nameIndex) *nameIndex = ucs->nameIndex;
    return ucs->nameIndex;
}

void UcsSetWorld() {
    const double world[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    UcsSet(world, kUcsNameWorld);
}

void UcsSet(const double record[9], std::int16_t nameIndex) {
    UcsRecord* ucs = DisplayUcsRecord();
    ucs->origin = Point3(record[0], record[1], record[2]);
    ucs->xAxis = Vector3(record[3], record[4], record[5]);
    ucs->yAxis = Vector3(record[6], record[7], record[8]);
    ucs->nameIndex = nameIndex;
    // Comes last, so the recomputation sees the complete new record and not a mix of old and new
    // axes.
    ViewportsRecompute();
}

int UcsNameByIndex(int index, char* out, std::size_t size) {
    // Done before the checks, so a failed lookup leaves an empty string. With size 0 out is not
    // touched, and the result still tells whether the record is live.
    if (size > 0) out[0] = '\0';
    if (index < 0) return 0;
    LegacyTableEntry entry{};
    if (LegacyTableFetch(LegacyTableHandleOf(kLegacyTableUcs), index, &entry) != 0 || (entry.flags & 0x80))
        return 0;
    if (size > 0) {
        // Longer names are cut: with size 4, FRONT becomes FRO plus the terminator.
        std::strncpy(out, entry.name, size - 1);
        out[size - 1] = '\0';
    }
    return 1;
}

// ---- The entity-transform state ---------------------------------------------------------------------------

Transform34* EntityMatrix() {
    return &g_entityMatrix;
}
Transform34* EntityMatrixInverse() {
    return &g_entityInverse;
}
std::uint32_t* EntityMatrixFlags() {
    return &g_entityFlags;
}

void TransformStateSave(int pop) {
    // Cleared before the copy below, so the saved word is 0 and the inverse is computed afresh at
    // its first use after a pop.
    g_entityFlags = 0;
    if (pop) {
        EntityMatrixPop();
        return;
    }
    const std::size_t at = g_stateStack.size();
    g_stateStack.resize(at + kTransformStateSize);
    // Taken after the resize, which may move the buffer.
    std::uint8_t* state = g_stateStack.data() + at;
    std::memcpy(state + kStateMatrixAt, &g_entityMatrix, sizeof g_entityMatrix);
    std::memcpy(state + kStateInverseAt, &g_entityInverse, sizeof g_entityInverse);
    std::memcpy(state + kStateFlagsAt, &g_entityFlags, sizeof g_entityFlags);
    TransformSetIdentity(&g_entityMatrix);
    g_entityFlags &= ~kEntityInverseValid;
}

// t must not point to the entity matrix itself: the save resets that matrix to the identity before
// t is read.
void EntityMatrixSet(const Transform34* t) {
    TransformStateSave(0);
    g_entityMatrix = *t;
    g_entityFlags &= ~kEntityInverseValid;
}

int EntityMatrixPop() {
    // An empty stack leaves the current matrix and inverse as they are.
    if (g_stateStack.size() < kTransformStateSize) return 0;
    const std::size_t at = g_stateStack.size() - kTransformStateSize;
    const std::uint8_t* state = g_stateStack.data() + at;
    std::memcpy(&g_entityMatrix, state + kStateMatrixAt, sizeof g_entityMatrix);
    std::memcpy(&g_entityInverse, state + kStateInverseAt, sizeof g_entityInverse);
    std::memcpy(&g_entityFlags, state + kStateFlagsAt, sizeof g_entityFlags);
    // Shrinks only after the copies, because state points into the vector.
    g_stateStack.resize(at);
    return 1;
}

void* EntityMatrixStackDetach() {
    // Only the saved states move; the current matrix, inverse and flags stay in place. The caller
    // owns the holder until EntityMatrixStackAttach deletes it.
    auto* holder = new std::vector<std::uint8_t>(std::move(g_stateStack));
    g_stateStack.clear();
    return holder;
}

void EntityMatrixStackAttach(void* holder) {
    auto* held = static_cast<std::vector<std::uint8_t>*>(holder);
    // States pushed since the detach are discarded. A null holder therefore just leaves an empty
    // stack.
    g_stateStack.clear();
    if (!held) return;
    g_stateStack = std::move(*held);
    // The holder is used up here and must not be attached a second time.
    delete held;
}

int EntityMatrixDepth() {
    return static_cast<int>(g_stateStack.size() / kTransformStateSize);
}

void EntityMatrixTranslate(const Vector3* v) {
    // Adds to the translation column directly, so the shift follows the matrix's existing rotation
    // and scale: an x translation of 4 moved by 3 becomes 7.
    g_entityMatrix.m[0][3] += v->x;
    g_entityMatrix.m[1][3] += v->y;
    g_entityMatrix.m[2][3] += v->z;
    // Writing the elements directly does not update the mask, so the translation bits are set by
    // hand.
    g_entityMatrix.mask = static_cast<std::uint16_t>(g_entityMatrix.mask | kTransformTranslationBits);
    g_entityFlags &= ~kEntityInverseValid;
}

void EntityMatrixInverseVector(const Vector3* v, Vector3* out) {
    // Inverts only when the flag is down and then reuses the result. Code that writes through
    // EntityMatrix() must clear the flag, or an outdated inverse is applied here.
    if (!(g_entityFlags & kEntityInverseValid)) {
        InvertTransform(&g_entityInverse, &g_entityMatrix);
        g_entityFlags |= kEntityInverseValid;
    }
    VectorBy(&g_entityInverse, v, out);
}

double PlaneAngleOfVector(const Vector3* v, const Vector3* normal) {
    Vector3 unit;
    // A vector that cannot be normalised has no direction, so it gets the default angle.
    if (Normalize(unit.Data(), v->Data()) != 0) return kPlaneAngleDefault;
    Transform34 frame;
    TransformWithZRow(&frame, normal);
    Vector3 w;
    VectorBy(&frame, &unit, &w);
    // Both in-plane parts vanish when the vector runs along the normal, where no angle is defined.
    if (std::fabs(w.x) <= kPlaneAngleTolerance && std::fabs(w.y) <= kPlaneAngleTolerance)
        return kPlaneAngleDefault;
    // The arc tangent is subtracted from the reference, so angles run opposite to its sense:
    // in-plane (0, 1) gives minus a quarter turn before NormalizeAngle.
    return NormalizeAngle(kPlaneAngleReference - ArcTangent2(w.y, w.x));
}

// ---- Start-up ---------------------------------------------------------------------------------------------

void ViewportChainInstall() {
    SetPointToEyeHook(&PointUcsToEye);
    SetPointFromEyeHook(&EyeToUcsPlane);
    SetPointUcsPlaneToWorldHook(&UcsPlaneToWorldPoint);
    SetPointWorldToUcsPlaneHook(&WorldToUcsPlanePoint);
    SetViewportSetViewTransformHook(&ViewportSetViewMatrix);

    // Setting an empty table returns the installed one, which is completed and set again, so
    // members filled in elsewhere are kept. The empty table is in force until the second call, so
    // no drawing may happen in between. The tables below are handled the same way.
    ViewGeometryServices view = ViewGeometryServicesSet(ViewGeometryServices{});
    view.viewportGeometry = &GeometryOfCurrent;
    view.overallPaperView = &OverallCurrent;
    view.applyPerspective = &ViewportApplyPerspective;
    ViewGeometryServicesSet(view);

    RayDisplayServices ray = RayDisplayServicesSet(RayDisplayServices{});
    ray.ucsZAxis = &UcsZAxisValue;
    ray.pointWorldToUcs = &WorldToUcsPointValue;
    ray.vectorWorldToUcs = &WorldToUcsVectorValue;
    RayDisplayServicesSet(ray);

    MlineDrawServices mline = MlineDrawServicesSet(MlineDrawServices{});
    mline.pointWorldToUcs = &WorldToUcsPointValue;
    MlineDrawServicesSet(mline);

    LeaderDrawServices leader = LeaderDrawServicesSet(LeaderDrawServices{});
    leader.pointWorldToUcs = &WorldToUcsPointValue;
    leader.vectorWorldToUcs = &WorldToUcsVectorValue;
    LeaderDrawServicesSet(leader);

    ToleranceFrameServices frame = ToleranceFrameServicesSet(ToleranceFrameServices{});
    frame.pointWorldToUcs = &WorldToUcsPointValue;
    frame.ucsZAxis = &UcsZAxisValue;
    frame.ucsXAxis = &UcsXAxisValue;
    ToleranceFrameServicesSet(frame);
}

}  // namespace drafter
