// The point entity.
#include "entities/point.h"

#include <cmath>

#include "entities/tagged_read.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_services.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"

namespace drafter {

EntityPointImpl::EntityPointImpl(ApiObject* publicObject) : EntityImpl(publicObject) {}

ClassDescriptor* EntityPointImpl::ClassDesc() const {
    return EntityPointImplClassDesc();
}

// The coordinates are in the system that belongs to normal_, not in world; GetExtents and
// TransformBy convert them before use.
Point3 EntityPointImpl::PointGetPosition() {
    EntityCheckOpen(this);
    return position_;
}

void EntityPointImpl::PointSetPosition(const Point3& position) {
    AssertWriteWhole();
    position_ = position;
}

double EntityPointImpl::PointGetThickness() {
    EntityCheckOpen(this);
    return thickness_;
}

void EntityPointImpl::PointSetThickness(double thickness) {
    AssertWriteWhole();
    thickness_ = thickness;
}

Vector3 EntityPointImpl::PointGetNormal() {
    EntityCheckOpen(this);
    return normal_;
}

// Only the normal changes. position_ and xAxisAngle_ keep their numbers and are read from then on
// in the new normal's system, so the point can move in world. The vector is stored as given,
// without being brought to length one.
void EntityPointImpl::PointSetNormal(const Vector3& normal) {
    AssertWriteWhole();
    normal_ = normal;
}

double EntityPointImpl::PointGetXAxisAngle() {
    EntityCheckOpen(this);
    return xAxisAngle_;
}

void EntityPointImpl::PointSetXAxisAngle(double angle) {
    AssertWriteWhole();
    xAxisAngle_ = angle;
}

int EntityPointImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    Point3 p = position_;
    EntityObjectToWorld(normal_, &p);
    // Overwrites the pair, so a box the caller had in it does not count.
    outPair[0] = p;
    outPair[1] = p;
    // The far end of the extrusion lies thickness_ along the normal, or against it when negative.
    // From the world point (2, 3, 0) with normal (0, 0, 1) and thickness 5 it is (2, 3, 5), and
    // the box spans both. Without thickness the box is a single point.
    if (thickness_ != 0.0) {
        EntityBoxGrow(
            Point3(p.x + normal_.x * thickness_, p.y + normal_.y * thickness_, p.z + normal_.z * thickness_),
            outPair);
    }
    return kStatusOk;
}

int EntityPointImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    // Read into locals and stored together only when all the reads succeeded, so a short record
    // leaves these four fields as they were. The order is that of WriteBinary, where the normal
    // also travels as a point.
    Point3 position;
    double thickness = 0.0;
    Point3 normal;
    double angle = 0.0;
    filer->ReadPoint3(&position);
    filer->ReadDouble(&thickness);
    filer->ReadPoint3(&normal);
    filer->ReadDouble(&angle);
    if (filer->Status() != kStatusOk) return filer->Status();
    position_ = position;
    thickness_ = thickness;
    normal_ = Vector3(normal.x, normal.y, normal.z);
    xAxisAngle_ = angle;
    return kStatusOk;
}

int EntityPointImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    filer->WritePoint3(position_);
    filer->WriteDouble(thickness_);
    filer->WritePoint3(Point3(normal_.x, normal_.y, normal_.z));
    filer->WriteDouble(xAxisAngle_);
    return filer->Status();
}

int EntityPointImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kPointSubclassMarker);
    const double xyz[3] = {position_.x, position_.y, position_.z};
    filer->WriteGroupPoint(kGroupCodeFirstPoint, xyz, -1);
    // Compared unequal: NaN is written, either zero is not.
    if (thickness_ != 0.0) filer->WriteGroupReal(kGroupCodeThickness, thickness_, -1);
    // A variant filer gets the normal and the angle even at their defaults. Otherwise defaults are
    // left out, and ReadGroupCodes leaves a field whose code is absent at the value it already
    // has.
    if (variant || Vector3Differs(normal_, kEntityDefaultNormal)) {
        filer->WriteGroupPoint(kGroupCodeNormal, normal_.Data(), -1);
    }
    if (variant || xAxisAngle_ != 0.0) filer->WriteGroupReal(kGroupCodePointXAxisAngle, xAxisAngle_, -1);
    return filer->Status();
}

int EntityPointImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    const int status = TaggedSubsectionRead(filer, kPointSubclassMarker, [this](const TypedValue& item) {
        if (item.code == kGroupCodeFirstPoint) position_ = TaggedPoint(item);
        if (item.code == kGroupCodeThickness) thickness_ = item.value.real;
        if (item.code == kGroupCodeNormal) normal_ = TaggedVector(item);
        if (item.code == kGroupCodePointXAxisAngle) xAxisAngle_ = item.value.real;
    });
    // Called after the subsection and given the field itself, so that a thickness it stores is not
    // overwritten by one from there. The status answered is still the subsection's.
    TaggedCapturedThickness(filer, &thickness_);
    return status;
}

EntityPointImpl* EntityPointOf(DbObjectImpl* impl) {
    if (!impl) return nullptr;
    return static_cast<EntityPointImpl*>(
        KindCast(static_cast<ObjectBase*>(impl), EntityPointImplClassDesc()));
}

DbObjectImpl* EntityPointImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityPointImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

int EntityPointImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    // The position in world, the x axis as a world direction; both through the matrix and back into the
    // system of the new normal, which follows the extrusion.
    const Vector3 oldNormal = normal_;
    Point3 p = position_;
    EntityObjectToWorld(oldNormal, &p);
    // The axis is taken as the difference of two converted points, its tip and the origin, so that
    // only a direction remains.
    Point3 x(std::cos(xAxisAngle_), std::sin(xAxisAngle_), 0.0);
    Point3 origin;
    EntityObjectToWorld(oldNormal, &x);
    EntityObjectToWorld(oldNormal, &origin);
    // The position goes through the matrix as a point and the axis as a vector, so a translation
    // moves the point without turning the axis.
    Point3TransformBy(&p, &matrix);
    Vector3 axis(x.x - origin.x, x.y - origin.y, x.z - origin.z);
    Vector3TransformBy(&axis, &matrix);
    // Changes normal_ and thickness_ in place: conversions out of the old system must come before
    // this call, and those into the new one after it.
    EntityExtrusionTransform(matrix, &normal_, &thickness_);
    EntityWorldToObject(normal_, &p);
    position_ = p;
    Point3 tip(axis.x, axis.y, axis.z);
    Point3 base;
    EntityWorldToObject(normal_, &tip);
    EntityWorldToObject(normal_, &base);
    // When the transformed axis stands along the new normal or has shrunk to nothing, it has no
    // direction left in the plane, and the old angle is kept.
    if (std::hypot(tip.x - base.x, tip.y - base.y) > GeomTolerance) {
        xAxisAngle_ = std::atan2(tip.y - base.y, tip.x - base.x);
        // atan2 answers between -pi and pi, so a negative angle gets a full turn added: an axis
        // turned to (0, -1) gives -pi/2 and is stored as 3pi/2.
        if (xAxisAngle_ < 0.0) xAxisAngle_ += FullTurn;
    }
    return kStatusOk;
}

}  // namespace drafter
