// The radius dimension (kind 4).
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "entities/dimension_kinds.h"
#include "entities/tagged_read.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"

namespace drafter {

// Holds a radius dimension as two points and a leader length, and files them after the part
// handled by the base class. In the tagged form the definition point goes out with the shared main
// part, while the chord point and the leader length stand under this kind's own subclass marker.
// The binary form has no codes, so its reading order must match its writing order.
EntityDimRadiusImpl::EntityDimRadiusImpl(ApiObject* publicObject) : EntityDimensionImpl(publicObject) {}

ClassDescriptor* EntityDimRadiusImpl::ClassDesc() const {
    return EntityDimRadiusImplClassDesc();
}

double EntityDimRadiusImpl::DimRadiusGetLeaderLength() {
    return GetValue(leaderLength_);
}

int EntityDimRadiusImpl::DimRadiusSetLeaderLength(double length) {
    return SetField(&leaderLength_, length);
}

int EntityDimRadiusImpl::DimRadiusGetDefPoint(Point3* outPoint) {
    return GetField(defPoint_, outPoint);
}

int EntityDimRadiusImpl::DimRadiusSetDefPoint(const Point3& point) {
    return SetField(&defPoint_, point);
}

int EntityDimRadiusImpl::DimRadiusGetChordPoint(Point3* outPoint) {
    return GetField(chordPoint_, outPoint);
}

int EntityDimRadiusImpl::DimRadiusSetChordPoint(const Point3& point) {
    return SetField(&chordPoint_, point);
}

int EntityDimRadiusImpl::ReadBinary(FilerBase* filer) {
    if (const int status = DimReadBinary(filer); status != kStatusOk) return status;
    filer->ReadPoint3(&defPoint_);
    filer->ReadPoint3(&chordPoint_);
    filer->ReadDouble(&leaderLength_);
    return filer->Status();
}

int EntityDimRadiusImpl::WriteBinary(FilerBase* filer) {
    if (const int status = DimWriteBinary(filer); status != kStatusOk) return status;
    filer->WritePoint3(defPoint_);
    filer->WritePoint3(chordPoint_);
    filer->WriteDouble(leaderLength_);
    return filer->Status();
}

int EntityDimRadiusImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = DimWriteTaggedMain(filer, defPoint_, kDimKindRadius); status != kStatusOk) {
        return status;
    }
    if (const int status = DimWriteTaggedStyle(filer); status != kStatusOk) return status;
    // Asked once, as it decides three places below. The fillers are interleaved with the real
    // items, so that the full sequence runs point 13, 14, 15, 16, leader length, rotation.
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kDimRadiusSubclassMarker);
    if (variant) {
        filer->WriteGroupPoint(kDimCodePoint13, kDimPoint3Default.Data(), -1);
        filer->WriteGroupPoint(kDimCodePoint14, kDimPoint3Default.Data(), -1);
    }
    filer->WriteGroupPoint(kDimCodePoint15, chordPoint_.Data(), -1);
    if (variant) filer->WriteGroupPoint(kDimCodePoint16, kDimPoint3Default.Data(), -1);
    filer->WriteGroupReal(kDimCodeLeaderLength, leaderLength_, -1);
    if (variant) filer->WriteGroupReal(kDimCodeRotation, 0.0, -1);
    return filer->Status();
}

int EntityDimRadiusImpl::ReadGroupCodes(FilerStub* filer) {
    // Null for the kind: no field of this class is carried in it, unlike the axis flag of the
    // ordinate dimension.
    if (const int status = DimReadTaggedMain(filer, &defPoint_, nullptr); status != kStatusOk) return status;
    return TaggedSubsectionRead(filer, kDimRadiusSubclassMarker, [this](const TypedValue& item) {
        // Filler items match neither test and fall through. A field whose code is absent keeps its
        // value.
        if (item.code == kDimCodePoint15) chordPoint_ = TaggedPoint(item);
        if (item.code == kDimCodeLeaderLength) leaderLength_ = item.value.real;
    });
}

DbObjectImpl* EntityDimRadiusImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityDimRadiusImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

void EntityDimRadiusImpl::DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap& map) {
    Point3TransformBy(&defPoint_, &matrix);
    Point3TransformBy(&chordPoint_, &matrix);
    // A length cannot be put through the point matrix, so it takes the scale of the plane map: a
    // leader of 3.0 under a scale of 2.0 becomes 6.0.
    leaderLength_ *= map.scale;
}

}  // namespace drafter
