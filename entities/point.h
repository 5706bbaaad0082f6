// The point entity.
//
// EntityPointImpl is a single drawing point: a position in the coordinate system of its normal, an
// extrusion thickness along the normal and the angle of the x axis of its display. It is the
// implementation behind ApiPoint.
//
// Getters check the open; setters assert a write open with the whole object recorded for undo and store
// what they are given.
#pragma once

#include <cstdint>

#include "database/entity/entity_impl.h"
#include "database/core/object_model.h"
#include "geometry/point_vector.h"

namespace drafter {

class FilerBase;
class FilerStub;

// Group code of the display angle of the point's x axis (interchange files: never change).
inline constexpr std::int16_t kGroupCodePointXAxisAngle = 50;

class EntityPointImpl : public EntityImpl {
public:
    explicit EntityPointImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // The point operations, in their table order.
    virtual Point3 PointGetPosition();
    virtual void PointSetPosition(const Point3& position);
    virtual double PointGetThickness();
    virtual void PointSetThickness(double thickness);
    virtual Vector3 PointGetNormal();
    virtual void PointSetNormal(const Vector3& normal);
    virtual double PointGetXAxisAngle();
    virtual void PointSetXAxisAngle(double angle);
    // The transform: the position as a world point, normal and thickness as an extrusion, the x axis as
    // the image of its direction in the new normal's system (kept when the matrix squeezes it). 0.
    int TransformBy(const Matrix44& matrix) override;

    // The world position, grown by normal x thickness when the thickness is not 0; 0.
    int GetExtents(Point3* outPair) override;
    // Filing: the entity header, then position, thickness, normal and the x-axis angle.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // 100 marker, 10 position, 39 thickness (not 0), 210 normal, 50 angle.
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

private:
    Point3 position_;
    double thickness_ = 0.0;
    Vector3 normal_{0.0, 0.0, 1.0};
    double xAxisAngle_ = 0.0;
};
template <>
struct ClassTraits<EntityPointImpl> {
    static ClassDescriptor* Desc() { return EntityPointImplClassDesc(); }
};

// The point implementation of an implementation (null when it is of another class).
EntityPointImpl* EntityPointOf(DbObjectImpl* impl);
// The maker of ApiPoint's implementation (MemAllocTracked storage); null when memory runs out.
DbObjectImpl* EntityPointImplCreate(ApiObject* object);

}  // namespace drafter
