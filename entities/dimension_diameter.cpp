// The diameter dimension (kind 3).
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "entities/dimension_kinds.h"
#include "entities/tagged_read.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"

namespace drafter {

// Keeps and files the geometry of a diameter: two opposite chord points and a leader length. In
// group codes the definition point goes out in the base's main section, while the far chord point
// and the leader length follow in the kind's own subsection. Binary filing places all three after
// the base's fields. A transform moves the points by the matrix and stretches the length by the
// plane map's scale.
EntityDimDiameterImpl::EntityDimDiameterImpl(ApiObject* publicObject) : EntityDimensionImpl(publicObject) {}

ClassDescriptor* EntityDimDiameterImpl::ClassDesc() const {
    return EntityDimDiameterImplClassDesc();
}

double EntityDimDiameterImpl::DimDiameterGetLeaderLength() {
    return GetValue(leaderLength_);
}

// The length is handed on without a range check here, so zero and negative values are not turned
// away by this method.
int EntityDimDiameterImpl::DimDiameterSetLeaderLength(double length) {
    return SetField(&leaderLength_, length);
}

int EntityDimDiameterImpl::DimDiameterGetFarChordPoint(Point3* outPoint) {
    return GetField(farChordPoint_, outPoint);
}

int EntityDimDiameterImpl::DimDiameterSetFarChordPoint(const Point3& point) {
    return SetField(&farChordPoint_, point);
}

int EntityDimDiameterImpl::DimDiameterGetDefPoint(Point3* outPoint) {
    return GetField(defPoint_, outPoint);
}

int EntityDimDiameterImpl::DimDiameterSetDefPoint(const Point3& point) {
    return SetField(&defPoint_, point);
}

int EntityDimDiameterImpl::ReadBinary(FilerBase* filer) {
    if (const int status = DimReadBinary(filer); status != kStatusOk) return status;
    // The far chord point comes before the definition point in the file, and the length last.
    // WriteBinary uses the same order; swapping the two points in one of them would exchange the
    // chord ends without any error.
    filer->ReadPoint3(&farChordPoint_);
    filer->ReadPoint3(&defPoint_);
    filer->ReadDouble(&leaderLength_);
    return filer->Status();
}

int EntityDimDiameterImpl::WriteBinary(FilerBase* filer) {
    if (const int status = DimWriteBinary(filer); status != kStatusOk) return status;
    filer->WritePoint3(farChordPoint_);
    filer->WritePoint3(defPoint_);
    filer->WriteDouble(leaderLength_);
    return filer->Status();
}

// A plain filer gets 15 and 40; a variant filer gets 13, 14, 15, 16, 40 and 50. The placeholders
// are woven in between the real values instead of being added at the end, so the codes stay in
// ascending order either way.
int EntityDimDiameterImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = DimWriteTaggedMain(filer, defPoint_, kDimKindDiameter); status != kStatusOk) {
        return status;
    }
    if (const int status = DimWriteTaggedStyle(filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kDimDiameterSubclassMarker);
    if (variant) {
        filer->WriteGroupPoint(kDimCodePoint13, kDimPoint3Default.Data(), -1);
        filer->WriteGroupPoint(kDimCodePoint14, kDimPoint3Default.Data(), -1);
    }
    filer->WriteGroupPoint(kDimCodePoint15, farChordPoint_.Data(), -1);
    if (variant) filer->WriteGroupPoint(kDimCodePoint16, kDimPoint3Default.Data(), -1);
    // The length is written even when it is 0, unlike the rotation of the linear kinds, which a
    // plain filer omits at zero.
    filer->WriteGroupReal(kDimCodeLeaderLength, leaderLength_, -1);
    if (variant) filer->WriteGroupReal(kDimCodeRotation, 0.0, -1);
    return filer->Status();
}

int EntityDimDiameterImpl::ReadGroupCodes(FilerStub* filer) {
    // The definition point is filled by the base's section, which stands first in the record; on
    // failure the chord point and length are not touched.
    if (const int status = DimReadTaggedMain(filer, &defPoint_, nullptr); status != kStatusOk) return status;
    return TaggedSubsectionRead(filer, kDimDiameterSubclassMarker, [this](const TypedValue& item) {
        // Codes 13, 14, 16 and 50 match neither test, so a variant record's placeholders have no
        // effect. A value absent from the record leaves its field as it was.
        if (item.code == kDimCodePoint15) farChordPoint_ = TaggedPoint(item);
        if (item.code == kDimCodeLeaderLength) leaderLength_ = item.value.real;
    });
}

DbObjectImpl* EntityDimDiameterImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityDimDiameterImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

void EntityDimDiameterImpl::DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap& map) {
    Point3TransformBy(&farChordPoint_, &matrix);
    Point3TransformBy(&defPoint_, &matrix);
    // A length has no position for the matrix to act on, so it takes the scale factor instead: 2.5
    // under a scale of 2 becomes 5, and a pure move with scale 1 leaves it alone.
    leaderLength_ *= map.scale;
}

}  // namespace drafter
