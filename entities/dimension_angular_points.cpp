// The angular dimension given by a vertex and two points (kind 5).
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "entities/dimension_kinds.h"
#include "entities/tagged_read.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"

namespace drafter {

// Keeps and files the geometry of an angle given by its vertex, two extension-line points and a
// point on the arc. All four are stored as 3D points, but the getter and the group-code writer
// take the arc point's z from the base's elevation, not from the stored value. The arc point also
// serves as the main definition point, so in group codes it travels in the base's section and the
// other three in the kind's own. Binary filing writes all four as stored, after the base's fields.
EntityDimAngularPointsImpl::EntityDimAngularPointsImpl(ApiObject* publicObject)
    : EntityDimensionImpl(publicObject) {}

ClassDescriptor* EntityDimAngularPointsImpl::ClassDesc() const {
    return EntityDimAngularPointsImplClassDesc();
}

// The stored z is replaced by the elevation. With (1, 2, 9) stored and an elevation of 5, the
// answer is (1, 2, 5).
int EntityDimAngularPointsImpl::DimAngularPointsGetArcPoint(Point3* outPoint) {
    return GetField(PlanePoint(Point2(arcPoint_.x, arcPoint_.y)), outPoint);
}

int EntityDimAngularPointsImpl::DimAngularPointsSetArcPoint(const Point3& point) {
    // The coordinates are assigned directly, without SetField, so the write check and undo record
    // have to come before them.
    AssertWriteWhole();
    // Just x and y are replaced; the z already in arcPoint_ stays, and the new z becomes the
    // elevation. Setting (3, 4, 7) over (1, 2, 9) leaves (3, 4, 9) stored and an elevation of 7.
    arcPoint_.x = point.x;
    arcPoint_.y = point.y;
    SetElevationField(point.z);
    return kStatusOk;
}

int EntityDimAngularPointsImpl::DimAngularPointsGetExtLine1Point(Point3* outPoint) {
    return GetField(extLine1Point_, outPoint);
}

int EntityDimAngularPointsImpl::DimAngularPointsSetExtLine1Point(const Point3& point) {
    return SetField(&extLine1Point_, point);
}

int EntityDimAngularPointsImpl::DimAngularPointsGetExtLine2Point(Point3* outPoint) {
    return GetField(extLine2Point_, outPoint);
}

int EntityDimAngularPointsImpl::DimAngularPointsSetExtLine2Point(const Point3& point) {
    return SetField(&extLine2Point_, point);
}

int EntityDimAngularPointsImpl::DimAngularPointsGetAngleVertex(Point3* outPoint) {
    return GetField(angleVertex_, outPoint);
}

int EntityDimAngularPointsImpl::DimAngularPointsSetAngleVertex(const Point3& point) {
    return SetField(&angleVertex_, point);
}

int EntityDimAngularPointsImpl::ReadBinary(FilerBase* filer) {
    if (const int status = DimReadBinary(filer); status != kStatusOk) return status;
    // A full 3D point is read here, unlike the two-coordinate arc point of the two-line kind, so
    // the two binary layouts cannot be swapped. The order must match WriteBinary.
    filer->ReadPoint3(&arcPoint_);
    filer->ReadPoint3(&extLine1Point_);
    filer->ReadPoint3(&extLine2Point_);
    filer->ReadPoint3(&angleVertex_);
    return filer->Status();
}

int EntityDimAngularPointsImpl::WriteBinary(FilerBase* filer) {
    if (const int status = DimWriteBinary(filer); status != kStatusOk) return status;
    // The point goes out with its own z, not the elevation, so a binary round trip gives back the
    // stored value unchanged.
    filer->WritePoint3(arcPoint_);
    filer->WritePoint3(extLine1Point_);
    filer->WritePoint3(extLine2Point_);
    filer->WritePoint3(angleVertex_);
    return filer->Status();
}

int EntityDimAngularPointsImpl::WriteGroupCodes(FilerStub* filer) {
    // The point is built the same way as in the getter, so the main section carries the z that
    // callers see.
    const Point3 arc = PlanePoint(Point2(arcPoint_.x, arcPoint_.y));
    if (const int status = DimWriteTaggedMain(filer, arc, kDimKindAngularPoints); status != kStatusOk) {
        return status;
    }
    if (const int status = DimWriteTaggedStyle(filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kDimAngularPointsSubclassMarker);
    filer->WriteGroupPoint(kDimCodePoint13, extLine1Point_.Data(), -1);
    filer->WriteGroupPoint(kDimCodePoint14, extLine2Point_.Data(), -1);
    filer->WriteGroupPoint(kDimCodePoint15, angleVertex_.Data(), -1);
    // Groups 16, 40 and 50 have no field in this kind. The variant filer gets them as
    // placeholders, and ReadGroupCodes passes over them.
    if (filer->Variant()) {
        filer->WriteGroupPoint(kDimCodePoint16, kDimPoint3Default.Data(), -1);
        filer->WriteGroupReal(kDimCodeLeaderLength, 0.0, -1);
        filer->WriteGroupReal(kDimCodeRotation, 0.0, -1);
    }
    return filer->Status();
}

int EntityDimAngularPointsImpl::ReadGroupCodes(FilerStub* filer) {
    // The main definition point goes straight into arcPoint_, the counterpart of the writer
    // sending the arc point there. This is why the subsection below has no case for the arc point.
    if (const int status = DimReadTaggedMain(filer, &arcPoint_, nullptr); status != kStatusOk) return status;
    return TaggedSubsectionRead(filer, kDimAngularPointsSubclassMarker, [this](const TypedValue& item) {
        switch (item.code) {
            case kDimCodePoint13:
                extLine1Point_ = TaggedPoint(item);
                break;
            case kDimCodePoint14:
                extLine2Point_ = TaggedPoint(item);
                break;
            case kDimCodePoint15:
                angleVertex_ = TaggedPoint(item);
                break;
            default:
                break;
        }
    });
}

DbObjectImpl* EntityDimAngularPointsImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityDimAngularPointsImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

void EntityDimAngularPointsImpl::DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap&) {
    // The list covers every point field of the kind, and each is transformed independently, so
    // their order does not matter. A new point field has to be added here to move with the rest.
    for (Point3* point : {&arcPoint_, &extLine1Point_, &extLine2Point_, &angleVertex_}) {
        Point3TransformBy(point, &matrix);
    }
}

}  // namespace drafter
