// The ordinate dimension (kind 6; 70 when it measures along the x axis).
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "entities/dimension_kinds.h"
#include "entities/tagged_read.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"

namespace drafter {

// Stores an ordinate dimension as three points and an axis flag, and files them in a binary and a
// tagged form. Both forms begin with the part handled by the base class and give up at its first
// failure. The binary fields carry no codes, so ReadBinary has to take them in the order
// WriteBinary puts them. In the tagged form the axis flag has no item of its own: it travels as a
// bit of the kind value.
EntityDimOrdinateImpl::EntityDimOrdinateImpl(ApiObject* publicObject) : EntityDimensionImpl(publicObject) {}

ClassDescriptor* EntityDimOrdinateImpl::ClassDesc() const {
    return EntityDimOrdinateImplClassDesc();
}

std::int32_t EntityDimOrdinateImpl::DimOrdinateGetUseXAxis() {
    return GetValue(useXAxis_);
}

int EntityDimOrdinateImpl::DimOrdinateSetUseXAxis(std::int32_t useXAxis) {
    return SetField(&useXAxis_, useXAxis);
}

int EntityDimOrdinateImpl::DimOrdinateGetDefPoint(Point3* outPoint) {
    return GetField(defPoint_, outPoint);
}

int EntityDimOrdinateImpl::DimOrdinateSetDefPoint(const Point3& point) {
    return SetField(&defPoint_, point);
}

int EntityDimOrdinateImpl::DimOrdinateGetFeaturePoint(Point3* outPoint) {
    return GetField(featurePoint_, outPoint);
}

int EntityDimOrdinateImpl::DimOrdinateSetFeaturePoint(const Point3& point) {
    return SetField(&featurePoint_, point);
}

int EntityDimOrdinateImpl::DimOrdinateGetLeaderEndPoint(Point3* outPoint) {
    return GetField(leaderEndPoint_, outPoint);
}

int EntityDimOrdinateImpl::DimOrdinateSetLeaderEndPoint(const Point3& point) {
    return SetField(&leaderEndPoint_, point);
}

int EntityDimOrdinateImpl::ReadBinary(FilerBase* filer) {
    if (const int status = DimReadBinary(filer); status != kStatusOk) return status;
    filer->ReadPoint3(&defPoint_);
    filer->ReadPoint3(&featurePoint_);
    filer->ReadPoint3(&leaderEndPoint_);
    std::uint8_t useXAxis = 0;
    // Goes through a one-byte local, so a failed read leaves the flag as it was.
    if (filer->ReadByte(&useXAxis) == kStatusOk) useXAxis_ = useXAxis;
    return filer->Status();
}

int EntityDimOrdinateImpl::WriteBinary(FilerBase* filer) {
    if (const int status = DimWriteBinary(filer); status != kStatusOk) return status;
    filer->WritePoint3(defPoint_);
    filer->WritePoint3(featurePoint_);
    filer->WritePoint3(leaderEndPoint_);
    // One byte: any non-zero value files as 1.
    filer->WriteByte(useXAxis_ ? 1 : 0);
    return filer->Status();
}

int EntityDimOrdinateImpl::WriteGroupCodes(FilerStub* filer) {
    // The flag is added to the kind: 6 + 64 = 70 for the x axis, plain 6 otherwise.
    const std::int16_t k =
        useXAxis_ ? static_cast<std::int16_t>(kDimKindOrdinate + kDimKindOrdinateX) : kDimKindOrdinate;
    if (const int status = DimWriteTaggedMain(filer, defPoint_, k); status != kStatusOk) return status;
    if (const int status = DimWriteTaggedStyle(filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kDimOrdinateSubclassMarker);
    filer->WriteGroupPoint(kDimCodePoint13, featurePoint_.Data(), -1);
    filer->WriteGroupPoint(kDimCodePoint14, leaderEndPoint_.Data(), -1);
    // For a non-zero variant the items this kind has no data for are filled with the default point
    // and 0.0. ReadGroupCodes takes points 13 and 14 alone, so the fillers do not come back as
    // data.
    if (filer->Variant()) {
        filer->WriteGroupPoint(kDimCodePoint15, kDimPoint3Default.Data(), -1);
        filer->WriteGroupPoint(kDimCodePoint16, kDimPoint3Default.Data(), -1);
        filer->WriteGroupReal(kDimCodeLeaderLength, 0.0, -1);
        filer->WriteGroupReal(kDimCodeRotation, 0.0, -1);
    }
    return filer->Status();
}

int EntityDimOrdinateImpl::ReadGroupCodes(FilerStub* filer) {
    std::int16_t kind = 0;
    if (const int status = DimReadTaggedMain(filer, &defPoint_, &kind); status != kStatusOk) return status;
    // Undoes the sum made in WriteGroupCodes by testing the one bit: a kind of 70 gives 1, a kind
    // of 6 gives 0.
    useXAxis_ = (kind & kDimKindOrdinateX) ? 1 : 0;
    // The two points are told apart by code, not by order; a point whose code does not turn up
    // keeps its present value.
    return TaggedSubsectionRead(filer, kDimOrdinateSubclassMarker, [this](const TypedValue& item) {
        if (item.code == kDimCodePoint13) featurePoint_ = TaggedPoint(item);
        if (item.code == kDimCodePoint14) leaderEndPoint_ = TaggedPoint(item);
    });
}

DbObjectImpl* EntityDimOrdinateImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityDimOrdinateImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

void EntityDimOrdinateImpl::DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap&) {
    // The three points take the same matrix. The plane map goes unused, as there is no length or
    // angle to adjust.
    for (Point3* point : {&defPoint_, &featurePoint_, &leaderEndPoint_}) Point3TransformBy(point, &matrix);
}

}  // namespace drafter
