// The construction line: the twin of the ray (ray.cpp holds their shared implementation).
#include "entities/construction_line.h"

#include "database/core/object_factory.h"

namespace drafter {

// Gives the construction line its descriptor, its maker and accessors that pass straight to the
// implementation inherited from UnboundedLineImpl, so a change of geometry belongs there.
ClassDescriptor* EntityConstructionLineImpl::ClassDesc() const {
    return EntityConstructionLineImplClassDesc();
}

// The caller's own pointer comes back after the write, so outPoint must not be null.
Point3* EntityConstructionLineImpl::ConstructionLineGetBasePoint(Point3* outPoint) {
    *outPoint = GetBasePoint();
    return outPoint;
}

int EntityConstructionLineImpl::ConstructionLineSetBasePoint(const Point3& point) {
    return SetBasePoint(point);
}

Vector3* EntityConstructionLineImpl::ConstructionLineGetDirection(Vector3* outDirection) {
    *outDirection = GetDirection();
    return outDirection;
}

int EntityConstructionLineImpl::ConstructionLineSetDirection(const Vector3& direction) {
    return SetDirection(direction);
}

// The template argument fixes the concrete class, while callers see only DbObjectImpl.
DbObjectImpl* EntityConstructionLineImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityConstructionLineImpl>(object);
}

}  // namespace drafter
