// The entity index's box query (entity_index_box_query.h).
#include "commands/display/entity_index_box_query.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_container.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "editing/entity_reader.h"
#include "foundation/status.h"
#include "geometry/transform34.h"
#include "input/pick_query.h"

namespace drafter {

namespace {

// Finds the entities of the current space that may touch the query's pixel box, one per call. The
// first call allocates the walk, parks it in the query and hands over to the step routine, which
// later calls resume from the same reader position. Each candidate's extents are projected on the
// spot, so a change of current viewport between calls changes the test. The release routine must
// run before the query is started again, because starting overwrites the walk pointer.
struct Walk {
    EntityReader reader;
    EntityContainer* list;
};

// Goes from id to node to loaded object to its entity list. A failure at any stage, or a list that
// is not attached, gives null, which First and Next treat as an empty space.
EntityContainer* ListOf(ObjectId spaceId) {
    HandleNode* node = ObjectIdToNode(spaceId);
    ApiObject* space = nullptr;
    if (!node || ObjectLoad(node, &space) != kStatusOk || !space || !ObjectImpl(space)) return nullptr;
    EntityContainer* list = ObjectImpl(space)->EntityList();
    return list && list->Attached() ? list : nullptr;
}

ObjectId CurrentSpaceId() {
    return !TiledLayout && CurrentViewport == &OverallPaperView ? PaperSpaceId() : ModelSpaceId();
}

bool BoxesMeet(const std::int32_t a[4], const std::int32_t b[4]) {
    // Inclusive on both axes, so {0, 0, 10, 10} meets {10, 10, 20, 20} but not {11, 0, 20, 10}.
    // Both boxes must have their lower corner first.
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// The next entity of the walk whose extents may meet the box (null at the end).
ObjectId Next(EntityIndexBoxQuery* query) {
    auto* walk = static_cast<Walk*>(query->walk);
    if (!walk || !walk->list) return kNullObjectId;
    for (;;) {
        ObjectId id = kNullObjectId;
        // A failed step ends the walk just as the end of the list does.
        if (EntityReaderStepChecked(&walk->reader, walk->list, 0, 1, &id) != kStatusOk || id == kNullObjectId)
            return kNullObjectId;
        std::int32_t box[4];
        // The order of the two tests matters: when the extents call returns 0 the box has not been
        // filled, and the short circuit keeps the entity without reading it.
        if (!EntityPixelExtents(id, box) || BoxesMeet(box, query->box)) return id;
    }
}

ObjectId First(EntityIndexBoxQuery* query) {
    auto* walk = new Walk{};
    EntityReaderInit(&walk->reader);
    walk->list = ListOf(CurrentSpaceId());
    if (walk->list) EntityReaderStart(&walk->reader, walk->list);
    // Stored even when the space has no list, so that Release can free it.
    query->walk = walk;
    return Next(query);
}

void Release(EntityIndexBoxQuery* query) {
    delete static_cast<Walk*>(query->walk);
    query->walk = nullptr;
}

}  // namespace

void ViewPixelBoxOf(Viewport* v, const Point3 extents[2], std::int32_t box[4]) {
    // A flat box (both z the same, to the bit) has four distinct corners: the upper four repeat the lower.
    const bool flat = std::memcmp(&extents[0].z, &extents[1].z, sizeof extents[0].z) == 0;
    const int corners = flat ? 4 : 8;
    for (int i = 0; i < corners; ++i) {
        // The bits of i choose the corner: i = 5 (binary 101) takes the upper x, the lower y and
        // the upper z. All corners are needed because a turned view can put any of them at the
        // edge of the bounds.
        const Point3 world(extents[i & 1].x, extents[(i >> 1) & 1].y, extents[(i >> 2) & 1].z);
        Point3 eye;
        TransformPoint(&eye, &world, &v->viewMatrix(), 1);
        int px = 0, py = 0;
        ViewToPixel(eye.x, eye.y, &px, &py);
        if (i == 0) {
            box[0] = box[2] = px;
            box[1] = box[3] = py;
        } else {
            box[0] = std::min(box[0], px);
            box[1] = std::min(box[1], py);
            box[2] = std::max(box[2], px);
            box[3] = std::max(box[3], py);
        }
    }
}

int EntityPixelExtents(ObjectId entity, std::int32_t box[4]) {
    Viewport* const v = CurrentViewport;
    if (!v || (v->viewMode & kViewModePerspective)) return 0;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, entity, kOpenForRead, 0) != kStatusOk || !object) return 0;
    Point3 pair[2];
    // Stays in force when the object is not an entity, so that case returns 0 too. The object is
    // closed before the status is tested, on success and failure alike.
    int status = kStatusNoExtents;
    if (const ApiEntity* e = KindCast<ApiEntity>(object)) status = ApiEntityGetExtents(e, pair);
    (void)ObjectClose(object);
    if (status != kStatusOk) return 0;
    ViewPixelBoxOf(v, pair, box);
    // Rounding toward zero may put a vector's end one pixel beyond the box of its extents; a corner the
    // pixel mapping clamped to the integer range stays there.
    for (int i = 0; i < 4; ++i) {
        // The box {10, 20, 30, 40} becomes {9, 19, 31, 41}; the limit tests prevent signed
        // overflow.
        if (i < 2 && box[i] > std::numeric_limits<int>::min()) box[i] -= 1;
        if (i >= 2 && box[i] < std::numeric_limits<int>::max()) box[i] += 1;
    }
    return 1;
}

void EntityIndexBoxQueryInstall() {
    EntityIndexBoxQueryHooks hooks;
    hooks.first = &First;
    hooks.next = &Next;
    hooks.release = &Release;
    EntityIndexBoxQueryHooksSet(hooks);
}

}  // namespace drafter
