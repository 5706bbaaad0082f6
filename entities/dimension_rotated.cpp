// The rotated dimension (kind 0): an aligned dimension measured along a given direction.
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "entities/dimension_kinds.h"
#include "entities/tagged_read.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"

namespace drafter {

// ---- EntityDimRotatedImpl ---------------------------------------------------------------------------------

EntityDimRotatedImpl::EntityDimRotatedImpl(ApiObject* publicObject) : EntityDimAlignedImpl(publicObject) {}

ClassDescriptor* EntityDimRotatedImpl::ClassDesc() const {
    return EntityDimRotatedImplClassDesc();
}

double EntityDimRotatedImpl::DimRotatedGetRotation() {
    return GetValue(dimRotation_);
}

int EntityDimRotatedImpl::DimRotatedSetRotation(double angle) {
    return SetField(&dimRotation_, angle);
}

// Gives the stored angle, where the aligned dimension works its direction out from the two
// extension line points. The field is returned without an open check; DimLinearLayout makes that
// check before it asks for the direction.
double EntityDimRotatedImpl::DimLinearDirection() {
    return dimRotation_;
}

int EntityDimRotatedImpl::ReadBinary(FilerBase* filer) {
    if (const int status = DimReadBinary(filer); status != kStatusOk) return status;
    // The aligned fields come before the rotation, as in WriteBinary. Without codes in the data, a
    // changed order on one side would misread the rest.
    ReadAlignedFields(filer);
    filer->ReadDouble(&dimRotation_);
    return filer->Status();
}

int EntityDimRotatedImpl::WriteBinary(FilerBase* filer) {
    if (const int status = DimWriteBinary(filer); status != kStatusOk) return status;
    WriteAlignedFields(filer);
    filer->WriteDouble(dimRotation_);
    return filer->Status();
}

int EntityDimRotatedImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = DimLinearWriteTagged(filer, dimRotation_, kDimKindRotated); status != kStatusOk) {
        return status;
    }
    // No items follow this marker, since the rotation was already handed to DimLinearWriteTagged.
    filer->WriteGroupText(kGroupCodeSubclass, kDimRotatedSubclassMarker);
    return filer->Status();
}

int EntityDimRotatedImpl::ReadGroupCodes(FilerStub* filer) {
    if (const int status = DimLinearReadTagged(filer, &dimRotation_); status != kStatusOk) return status;
    // The handler is empty because DimLinearReadTagged has filled the rotation; the call is there
    // for the section that WriteGroupCodes opens with its marker.
    return TaggedSubsectionRead(filer, kDimRotatedSubclassMarker, [](const TypedValue&) {});
}

DbObjectImpl* EntityDimRotatedImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityDimRotatedImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

void EntityDimRotatedImpl::DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap& map) {
    EntityDimAlignedImpl::DimTransformPoints(matrix, map);
    // The base class has moved the points; the angle is a direction in the plane, so it goes
    // through the plane map instead of the matrix.
    dimRotation_ = EntityPlaneMapAngle(map, dimRotation_);
}

}  // namespace drafter
