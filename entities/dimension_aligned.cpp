// The aligned dimension (kind 1) and what the two linear kinds share: the linear record and the point
// sources.
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "entities/dimension_kinds.h"
#include "entities/tagged_read.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"

namespace drafter {

// ---- EntityDimAlignedImpl ---------------------------------------------------------------------------------

EntityDimAlignedImpl::EntityDimAlignedImpl(ApiObject* publicObject) : EntityDimensionImpl(publicObject) {}

// The dimension owns its point sources, so any still held go with it. Deleting null does nothing,
// which covers a dimension that never had sources or has already released them. The two must be
// separate objects, since each pointer is deleted on its own.
EntityDimAlignedImpl::~EntityDimAlignedImpl() {
    delete firstPointSource_;
    delete secondPointSource_;
}

ClassDescriptor* EntityDimAlignedImpl::ClassDesc() const {
    return EntityDimAlignedImplClassDesc();
}

int EntityDimAlignedImpl::DimAlignedGetExtLine1Point(Point3* outPoint) {
    return GetField(extLine1Point_, outPoint);
}

int EntityDimAlignedImpl::DimAlignedSetExtLine1Point(const Point3& point) {
    return SetField(&extLine1Point_, point);
}

int EntityDimAlignedImpl::DimAlignedGetExtLine2Point(Point3* outPoint) {
    return GetField(extLine2Point_, outPoint);
}

int EntityDimAlignedImpl::DimAlignedSetExtLine2Point(const Point3& point) {
    return SetField(&extLine2Point_, point);
}

int EntityDimAlignedImpl::DimAlignedGetDefPoint(Point3* outPoint) {
    return GetField(defPoint_, outPoint);
}

int EntityDimAlignedImpl::DimAlignedSetDefPoint(const Point3& point) {
    return SetField(&defPoint_, point);
}

double EntityDimAlignedImpl::DimAlignedGetOblique() {
    return GetValue(extLineOblique_);
}

int EntityDimAlignedImpl::DimAlignedSetOblique(double angle) {
    // SetField comes first because it checks the write open before either copy of the angle
    // changes. StoreObliqueField then brings the base's copy level, so after a call with 0.5 both
    // hold 0.5.
    SetField(&extLineOblique_, angle);
    StoreObliqueField(angle);
    return kStatusOk;
}

int EntityDimAlignedImpl::DimSetObliqueAngle(double angle) {
    // The qualified call reaches the base's own setter; an unqualified one would come back to this
    // override without end. The line after it mirrors the angle the other way round from
    // DimAlignedSetOblique.
    EntityDimensionImpl::DimSetObliqueAngle(angle);
    extLineOblique_ = angle;
    return kStatusOk;
}

// The base's sections go out first, and a failure in either returns at once, before the aligned
// marker is written. With r = 0 a plain filer gets 13 and 14; with r = 1.5 it gets 13, 14 and 50.
// A variant filer gets 13, 14, 15, 16, 40 and 50 whatever r is. The caller picks k, so a kind
// built on this class can reuse the record under its own code.
int EntityDimAlignedImpl::DimLinearWriteTagged(FilerStub* filer, double r, std::int16_t k) {
    if (const int status = DimWriteTaggedMain(filer, defPoint_, k); status != kStatusOk) return status;
    if (const int status = DimWriteTaggedStyle(filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kDimAlignedSubclassMarker);
    filer->WriteGroupPoint(kDimCodePoint13, extLine1Point_.Data(), -1);
    filer->WriteGroupPoint(kDimCodePoint14, extLine2Point_.Data(), -1);
    // These three have no field behind them in a linear dimension. They are placeholders that the
    // reader passes over, so nothing is lost when they are left out.
    if (variant) {
        filer->WriteGroupPoint(kDimCodePoint15, kDimPoint3Default.Data(), -1);
        filer->WriteGroupPoint(kDimCodePoint16, kDimPoint3Default.Data(), -1);
        filer->WriteGroupReal(kDimCodeLeaderLength, 0.0, -1);
    }
    // -0 compares equal to 0: the sign does not count.
    if (variant || r != 0.0) filer->WriteGroupReal(kDimCodeRotation, r, -1);
    return filer->Status();
}

// Clearing r before anything can fail means the caller gets 0 both on an early error and when the
// record has no rotation, which is how DimLinearWriteTagged files a zero one on a plain filer.
int EntityDimAlignedImpl::DimLinearReadTagged(FilerStub* filer, double* r) {
    *r = 0.0;
    if (const int status = DimReadTaggedMain(filer, &defPoint_, nullptr); status != kStatusOk) return status;
    // The aligned subsection has no code for the oblique angle, so it is copied from the base once
    // the main section has been read. Done earlier, the copy would pick up the angle held before
    // the read.
    extLineOblique_ = ObliqueField();
    return TaggedSubsectionRead(filer, kDimAlignedSubclassMarker, [&](const TypedValue& item) {
        switch (item.code) {
            case kDimCodePoint13:
                extLine1Point_ = TaggedPoint(item);
                break;
            case kDimCodePoint14:
                extLine2Point_ = TaggedPoint(item);
                break;
            case kDimCodeRotation:
                *r = item.value.real;
                break;
            default:
                break;
        }
    });
}

// Ownership passes to the dimension. Pointers already held are overwritten without being deleted,
// so release the old sources before setting new ones.
void EntityDimAlignedImpl::DimLinearSetPointSources(DimPointSource* first, DimPointSource* second) {
    firstPointSource_ = first;
    secondPointSource_ = second;
}

// The pointers are cleared after the deletes because the destructor deletes the same members; left
// set, they would be freed twice. Calling this again is harmless.
void EntityDimAlignedImpl::DimLinearReleasePointSources() {
    delete firstPointSource_;
    delete secondPointSource_;
    firstPointSource_ = nullptr;
    secondPointSource_ = nullptr;
}

int EntityDimAlignedImpl::DimLinearHasPointSources() const {
    return firstPointSource_ && secondPointSource_ ? 1 : 0;
}

// The failure code of SourcePoint is not passed on; the returned status is that of the point
// setter. Going through the virtual setters keeps the write check and undo record.
int EntityDimAlignedImpl::DimLinearPointSourceMoved(DimPointSource* source) {
    Point3 point = kDimPoint3Default;
    if (source) source->SourcePoint(&point);
    // The comparison is made with the first source alone, and any other pointer lands on the
    // second extension line. Pass one of the two sources held.
    if (source == firstPointSource_) return DimAlignedSetExtLine1Point(point);
    return DimAlignedSetExtLine2Point(point);
}

// The order of the reads is the file layout and has to match WriteAlignedFields step by step.
// Point reads are not checked singly; the filer's status at the end answers for them.
int EntityDimAlignedImpl::ReadAlignedFields(FilerBase* filer) {
    filer->ReadPoint3(&extLine1Point_);
    filer->ReadPoint3(&extLine2Point_);
    filer->ReadPoint3(&defPoint_);
    // The base's angle is overwritten only when the read succeeds, so a failed read leaves the
    // base with the value its own fields gave it.
    if (filer->ReadDouble(&extLineOblique_) == kStatusOk) StoreObliqueField(extLineOblique_);
    return filer->Status();
}

int EntityDimAlignedImpl::WriteAlignedFields(FilerBase* filer) {
    filer->WritePoint3(extLine1Point_);
    filer->WritePoint3(extLine2Point_);
    filer->WritePoint3(defPoint_);
    filer->WriteDouble(extLineOblique_);
    return filer->Status();
}

// The base's fields come first in the record. If they fail, the aligned fields keep their old
// values.
int EntityDimAlignedImpl::ReadBinary(FilerBase* filer) {
    if (const int status = DimReadBinary(filer); status != kStatusOk) return status;
    return ReadAlignedFields(filer);
}

int EntityDimAlignedImpl::WriteBinary(FilerBase* filer) {
    if (const int status = DimWriteBinary(filer); status != kStatusOk) return status;
    return WriteAlignedFields(filer);
}

int EntityDimAlignedImpl::WriteGroupCodes(FilerStub* filer) {
    return DimLinearWriteTagged(filer, 0.0, kDimKindAligned);
}

int EntityDimAlignedImpl::ReadGroupCodes(FilerStub* filer) {
    double rotation = 0.0;
    // An aligned dimension takes its direction from its two points and has no rotation field, so
    // the value read is dropped here.
    return DimLinearReadTagged(filer, &rotation);
}

// ---- Makers -------------------------------------------------------------------------------------------

DbObjectImpl* EntityDimAlignedImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityDimAlignedImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

void EntityDimAlignedImpl::DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap&) {
    // All three points are full 3D values and take the matrix directly, so the plane map is left
    // unused.
    Point3TransformBy(&extLine1Point_, &matrix);
    Point3TransformBy(&extLine2Point_, &matrix);
    Point3TransformBy(&defPoint_, &matrix);
}

}  // namespace drafter
