/*
 * Hands the current object's two draw operations to the road the display installed, and passes
 * viewport deletions on to it; until ObjectEntityDrawServicesSet supplies the pointers, both calls
 * do nothing.
 */
#include "editing/object_entity_draw.h"

#include "database/core/api_object.h"
#include "database/entity/entity_impl.h"
#include "editing/current_entity.h"

namespace drafter {

namespace object_entity_draw_detail {

ObjectEntityDrawServices g_services;

// The void pointer is cast straight to EntityImpl, so the road must hand back the same pointer
// that CurrentObjectEntityDraw gave it.
int DrawWorld(void* object, void* context) {
    return static_cast<EntityImpl*>(object)->DrawInto(context);
}
int DrawViewport(void* object, void* context) {
    return static_cast<EntityImpl*>(object)->DrawIntoViewport(context);
}

}  // namespace object_entity_draw_detail

using namespace object_entity_draw_detail;

ObjectEntityDrawServices ObjectEntityDrawServicesSet(const ObjectEntityDrawServices& services) {
    const ObjectEntityDrawServices previous = g_services;
    g_services = services;
    return previous;
}

int CurrentObjectEntityDraw() {
    ApiObject* object = EntityRecord().CurrentObject;
    if (!object || !g_services.road) return 0;
    DbObjectImpl* impl = ObjectImpl(object);
    EntityImpl* entity = impl ? EntityImplOf(impl) : nullptr;
    if (!entity) return 0;
    return g_services.road(&DrawWorld, &DrawViewport, entity);
}

void ViewContextSetViewport(Viewport* viewport) {
    if (g_services.viewportRemoved) g_services.viewportRemoved(viewport);
}

}  // namespace drafter
