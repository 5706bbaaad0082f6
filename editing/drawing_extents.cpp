// The drawing's extents kept as the drawing changes (drawing_extents.h).
#include "editing/drawing_extents.h"

#include <algorithm>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/core/object_open.h"
#include "database/entity/entity_impl.h"
#include "editing/entity_reader.h"
#include "editing/settings_copy.h"
#include "entities/geometry_helpers.h"
#include "geometry/view_geometry.h"

namespace drafter {

namespace drawing_extents_detail {

bool g_stale[2] = {false, false};

int Space(int space) {
    return space ? 1 : 0;
}

// The kept corners: the space settings' second and third point.
Point3& Low(int space) {
    return LegacySpaceSettingsOf(Space(space))->points[1];
}
Point3& High(int space) {
    return LegacySpaceSettingsOf(Space(space))->points[2];
}

bool IsEmpty(const Point3& lo, const Point3& hi) {
    return hi.x < lo.x || hi.y < lo.y;
}

void SetEmpty(int space) {
    MinMaxBox box;
    ExtentsSetEmpty(&box);
    Low(space) = box.min;
    High(space) = box.max;
}

// The space (0 or 1) a space block record id is, else -1.
int SpaceOfOwner(ObjectId owner) {
    if (owner == kNullObjectId) return -1;
    if (owner == ModelSpaceId()) return 0;
    if (owner == PaperSpaceId()) return 1;
    return -1;
}

ObjectId OwnerOf(const ApiObject* object) {
    ObjectId owner = kNullObjectId;
    if (const DbObjectImpl* impl = ObjectImpl(object)) impl->OwnerId(&owner);
    return owner;
}

// The space of an entity: its owner's, or for a sub-entity (a vertex, an attribute) its owning entity's.
// → 0, 1; -1 an entity of a block definition; -2 when the owner could not be looked at.
int SpaceOf(const ApiObject* entity) {
    const ObjectId owner = OwnerOf(entity);
    const int space = SpaceOfOwner(owner);
    if (space >= 0 || owner == kNullObjectId) return space;
    ApiObject* parent = nullptr;
    if (ObjectOpen(&parent, owner, kOpenForRead, 1) != kStatusOk || !parent) return -2;
    const DbObjectImpl* impl = ObjectImpl(parent);
    const bool isEntity = impl && (impl->Flags() & kDbFlagEntity) != 0;
    const int parentSpace = isEntity ? SpaceOfOwner(OwnerOf(parent)) : -1;
    static_cast<void>(ObjectClose(parent));
    return parentSpace;
}

// Does the box reach the kept box's edge (or lie beyond it) on a side that its erasing could move? An axis
// on which the kept box is flat (a drawing in one plane) has no such side: what stays keeps it.
bool ReachesEdge(int space, const Point3& lo, const Point3& hi) {
    const Point3& kLo = Low(space);
    const Point3& kHi = High(space);
    if (IsEmpty(kLo, kHi)) return false;
    const double size = std::max({kHi.x - kLo.x, kHi.y - kLo.y, kHi.z - kLo.z, 1.0});
    const double e = size * 1e-9;
    const double low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
    const double keptLow[3] = {kLo.x, kLo.y, kLo.z}, keptHigh[3] = {kHi.x, kHi.y, kHi.z};
    bool flat = true;
    for (int axis = 0; axis < 3; ++axis) {
        if (keptHigh[axis] - keptLow[axis] <= e) continue;
        flat = false;
        if (low[axis] <= keptLow[axis] + e || high[axis] >= keptHigh[axis] - e) return true;
    }
    // A kept box that is a point: erasing what lies there may empty it.
    return flat;
}

}  // namespace drawing_extents_detail

namespace ded = drawing_extents_detail;

bool DrawingExtentsKept(int space, Point3* lo, Point3* hi) {
    *lo = ded::Low(space);
    *hi = ded::High(space);
    return !ded::IsEmpty(*lo, *hi);
}

bool DrawingExtentsGet(int space, Point3* lo, Point3* hi) {
    if (ded::g_stale[ded::Space(space)]) DrawingExtentsRecompute(space);
    return DrawingExtentsKept(space, lo, hi);
}

void DrawingExtentsGrow(int space, const Point3& lo, const Point3& hi) {
    if (ded::IsEmpty(lo, hi)) return;
    Point3& kLo = ded::Low(space);
    Point3& kHi = ded::High(space);
    if (ded::IsEmpty(kLo, kHi)) {
        kLo = lo;
        kHi = hi;
        return;
    }
    kLo = Point3(std::min(kLo.x, lo.x), std::min(kLo.y, lo.y), std::min(kLo.z, lo.z));
    kHi = Point3(std::max(kHi.x, hi.x), std::max(kHi.y, hi.y), std::max(kHi.z, hi.z));
}

bool DrawingExtentsStale(int space) {
    return ded::g_stale[ded::Space(space)];
}

void DrawingExtentsStaleSet(int space) {
    ded::g_stale[ded::Space(space)] = true;
}

void DrawingExtentsRecompute(int space) {
    const int s = ded::Space(space);
    ded::g_stale[s] = false;
    ded::SetEmpty(s);
    const ObjectId block = s ? PaperSpaceId() : ModelSpaceId();
    ApiObject* record = nullptr;
    if (block == kNullObjectId || ObjectOpen(&record, block, kOpenForRead, 0) != kStatusOk || !record) return;
    Point3 box[2];
    const int status = BlockEntitiesExtents(static_cast<ApiBlockRecord*>(record), box);
    static_cast<void>(ObjectClose(record));
    if (status == 0) DrawingExtentsGrow(s, box[0], box[1]);
}

void DrawingExtentsSessionBegin(int opened) {
    for (int s = 0; s < 2; ++s) {
        ded::g_stale[s] = false;
        if (!opened) {
            ded::SetEmpty(s);
            continue;
        }
        const Point3& lo = ded::Low(s);
        const Point3& hi = ded::High(s);
        if (lo.x == 0.0 && lo.y == 0.0 && lo.z == 0.0 && hi.x == 0.0 && hi.y == 0.0 && hi.z == 0.0)
            ded::g_stale[s] = true;
    }
}

void DrawingExtentsEntityNotice(ApiObject* entity, int erased, int eraseChanged) {
    if (erased && !eraseChanged) return;
    const int space = ded::SpaceOf(entity);
    if (space == -1) return;
    // An entity with nothing to measure yet (a polyline before its vertices) answers without writing the
    // box: it starts empty.
    MinMaxBox empty;
    ExtentsSetEmpty(&empty);
    Point3 box[2] = {empty.min, empty.max};
    const bool known = ApiEntityGetExtents(static_cast<ApiEntity*>(entity), box) == kStatusOk &&
                       !ded::IsEmpty(box[0], box[1]);
    if (space == -2) {
        // Nothing tells which space it belongs to: both are recomputed when next read.
        if (known || erased) {
            ded::g_stale[0] = ded::g_stale[1] = true;
        }
        return;
    }
    if (erased) {
        if (!known || ded::ReachesEdge(space, box[0], box[1])) ded::g_stale[space] = true;
        return;
    }
    if (known) DrawingExtentsGrow(space, box[0], box[1]);
}

void DrawingExtentsInstall() {
    EntityExtentsHookSet(&DrawingExtentsEntityNotice);
}

void DrawingExtentsRemove() {
    const EntityExtentsReceiver installed = EntityExtentsHookSet(nullptr);
    // A receiver installed since stays.
    if (installed != &DrawingExtentsEntityNotice) EntityExtentsHookSet(installed);
}

}  // namespace drafter
