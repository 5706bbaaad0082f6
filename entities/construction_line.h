// The construction line: an infinite line through its base point along its unit direction, the ray's twin
// (ray.h holds the shared implementation and the table of their differences).
#pragma once

#include "entities/ray.h"

namespace drafter {

class EntityConstructionLineImpl : public UnboundedLineImpl<ConstructionLineImplInterface, 0> {
public:
    explicit EntityConstructionLineImpl(ApiObject* publicObject) : UnboundedLineImpl(publicObject) {}
    ClassDescriptor* ClassDesc() const override;

    Point3* ConstructionLineGetBasePoint(Point3* outPoint) override;
    int ConstructionLineSetBasePoint(const Point3& point) override;
    Vector3* ConstructionLineGetDirection(Vector3* outDirection) override;
    int ConstructionLineSetDirection(const Vector3& direction) override;
    int ConstructionLineIsOn(const Point3& point) { return IsOn(point); }
    Point3 ConstructionLineSecondPoint() { return SecondPoint(); }
    int ConstructionLineClosestWithParam(const Point3& p, Point3* q, double* t) {
        return ClosestWithParam(p, q, t);
    }
    int ConstructionLinePointAlong(const Point3& p, double d, Point3* q, Vector3* v) {
        return PointAlong(p, d, q, v);
    }
    int ConstructionLineIntersectArc(const ApiArc* arc, int kind, Point3Array* out) {
        return IntersectArc(arc, kind, out);
    }
    int ConstructionLineIntersectArcProjected(const ApiArc* arc, int kind, const Plane& plane,
                                              Point3Array* out) {
        return IntersectArcProjected(arc, kind, plane, out);
    }
};
template <>
struct ClassTraits<EntityConstructionLineImpl> {
    static ClassDescriptor* Desc() { return EntityConstructionLineImplClassDesc(); }
};

// The maker of ApiConstructionLine's implementation; null when memory runs out.
DbObjectImpl* EntityConstructionLineImplCreate(ApiObject* object);

}  // namespace drafter
