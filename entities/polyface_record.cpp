// The face record of a polyface mesh.
#include "entities/polyface_record.h"

#include <cstdlib>

#include "entities/tagged_read.h"
#include "database/entity/entity_access_data.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_services.h"
#include "entities/geometry_helpers.h"
#include "entities/seq_end.h"
#include "entities/vertex.h"
#include "foundation/status.h"

namespace drafter {

// Holds the four signed 16-bit indices that tie one face to the vertices of its mesh, and reads,
// changes and files them. Corner operations check the open state first and the corner second,
// before the array is touched. Edge visibility has no field of its own but lives in the sign of an
// index, so the two kinds of setter act on the same value. No index is compared with a vertex
// count here; EntityPolyFaceMeshImpl does that when it appends the record.
EntityPolyFaceRecordImpl::EntityPolyFaceRecordImpl(ApiObject* publicObject)
    : VertexImplInterface(publicObject) {
    SetFlags(Flags() | kDbFlagSubEntity);
}

ClassDescriptor* EntityPolyFaceRecordImpl::ClassDesc() const {
    return EntityPolyFaceRecordImplClassDesc();
}

int EntityPolyFaceRecordImpl::FaceRecordGetVertexIndex(std::uint16_t corner, std::int16_t* outIndex) {
    FaceRecordCheckOpen();
    // Returns before the store, so the caller's variable keeps its value when the corner is
    // refused.
    if (corner >= kFaceRecordCornerCount) return kFaceRecordBadCorner;
    *outIndex = vertexIndex_[corner];
    return kStatusOk;
}

int EntityPolyFaceRecordImpl::FaceRecordSetVertexIndex(std::uint16_t corner, std::int16_t index) {
    AssertWriteWhole();
    if (corner >= kFaceRecordCornerCount) return kFaceRecordBadCorner;
    // Replaces the sign too, and with it the visibility of the edge: storing 3 over -3 makes a
    // hidden edge visible.
    vertexIndex_[corner] = index;
    return kStatusOk;
}

int EntityPolyFaceRecordImpl::FaceRecordIsEdgeVisible(std::uint16_t corner, int* outFlag) {
    FaceRecordCheckOpen();
    if (corner >= kFaceRecordCornerCount) return kFaceRecordBadCorner;
    *outFlag = vertexIndex_[corner] > 0 ? 1 : 0;
    return kStatusOk;
}

int EntityPolyFaceRecordImpl::FaceRecordSetEdgeVisible(std::uint16_t corner, int visible) {
    AssertWriteWhole();
    if (corner >= kFaceRecordCornerCount) return kFaceRecordBadCorner;
    // Works on the magnitude, so repeated calls with the same flag change nothing further. A
    // stored 7 with visible 0 becomes -7, and with visible 1 it returns to 7. An index of 0 has no
    // sign to carry the flag and stays invisible.
    const int index = vertexIndex_[corner];
    const int magnitude = std::abs(index);
    vertexIndex_[corner] = static_cast<std::int16_t>(visible ? magnitude : -magnitude);
    return kStatusOk;
}

void EntityPolyFaceRecordImpl::FaceRecordCheckOpen() const {
    EntityCheckOpen(this);
}

int EntityPolyFaceRecordImpl::FaceRecordGetVertexIndex(int corner, std::int16_t* outIndex) {
    // The cast selects the 16-bit overload; without it the call would come back to this method
    // without end. It also turns -1 into 65535, which the corner test refuses.
    return FaceRecordGetVertexIndex(static_cast<std::uint16_t>(corner), outIndex);
}

ObjectId* EntityPolyFaceRecordImpl::GetBlockId(ObjectId* outId) {
    *outId = SubEntityBlockId(this);
    return outId;
}

EntityAccessData* EntityPolyFaceRecordImpl::ResetAccessData() {
    // The held record must go before the field is overwritten, or it could no longer be freed
    // through this object.
    EntityDropAccessData(this);
    EntityAccessData* record = EntityAccessDataInit(EntityAccessDataAlloc(kAccessDataShortSize));
    SetAccessDataField(record);
    return record;
}

void EntityPolyFaceRecordImpl::AfterClose() {
    SubEntityNotifyOwner(this);
}

int EntityPolyFaceRecordImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    // All four indices are read into locals first, so a failed read cannot leave a face with some
    // corners new and some old.
    std::int16_t indices[kFaceRecordCornerCount] = {0, 0, 0, 0};
    int status = kStatusOk;
    // Only the answer for the last corner survives the loop. A failure at an earlier one is caught
    // by the filer's own status below.
    for (std::int16_t& index : indices) status = filer->ReadInt16(&index);
    if (filer->Status() != kStatusOk) return filer->Status();
    for (int i = 0; i < kFaceRecordCornerCount; ++i) vertexIndex_[i] = indices[i];
    return status;
}

int EntityPolyFaceRecordImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    int status = kStatusOk;
    // Corner 0 goes first, without codes or a count, so position alone tells ReadBinary which
    // corner a value belongs to.
    for (const std::int16_t index : vertexIndex_) status = filer->WriteInt16(index);
    return status;
}

int EntityPolyFaceRecordImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kFaceRecordSubclassMarker);
    // The record has no position of its own, so the point group is written as the origin in either
    // variant.
    const double origin[3] = {0.0, 0.0, 0.0};
    filer->WriteGroupPoint(kGroupCodeFirstPoint, origin, -1);
    if (variant) {
        for (std::int16_t code = 40; code <= 42; ++code) filer->WriteGroupReal(code, 0.0, -1);
    }
    filer->WriteGroupInt16(kFaceRecordCodeFlags, static_cast<std::int16_t>(kFaceRecordVertexFlags));
    if (variant) filer->WriteGroupReal(kGroupCodeStartAngle, 0.0, -1);
    // With the indices 1, 2, -3, 0 and variant 0, this writes 71 = 1, 72 = 2 and 73 = -3, and
    // leaves out 74. The sign travels with the value, so hidden edges survive the trip.
    for (int i = 0; i < kFaceRecordCornerCount; ++i) {
        if (variant || vertexIndex_[i] != 0) {
            filer->WriteGroupInt16(static_cast<std::int16_t>(kFaceRecordCodeFirstIndex + i), vertexIndex_[i]);
        }
    }
    return filer->Status();
}

int EntityPolyFaceRecordImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    return TaggedSubsectionRead(filer, kFaceRecordSubclassMarker, [this](const TypedValue& item) {
        // Turns the code into a corner: 71 gives 0 and 74 gives 3, while 70 gives -1 and 75 gives
        // 4, which the range test drops. A corner whose code does not occur keeps its value, 0 in
        // a new record, which fits the writer leaving out zeros.
        const int corner = item.code - kFaceRecordCodeFirstIndex;
        if (corner >= 0 && corner < kFaceRecordCornerCount) vertexIndex_[corner] = item.value.int16;
    });
}

EntityPolyFaceRecordImpl* EntityPolyFaceRecordOf(DbObjectImpl* impl) {
    if (!impl || impl->ClassDesc() != EntityPolyFaceRecordImplClassDesc()) return nullptr;
    return static_cast<EntityPolyFaceRecordImpl*>(impl);
}

DbObjectImpl* EntityPolyFaceRecordImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityPolyFaceRecordImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

int EntityPolyFaceRecordImpl::TransformBy(const Matrix44&) {
    // Nothing is stored, so being open is enough and no write is asserted. The 0 lets the mesh's
    // transform carry on with its next sub-entity.
    FaceRecordCheckOpen();
    return kStatusOk;
}

}  // namespace drafter
