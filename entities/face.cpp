// The three-dimensional four-corner face.
#include "entities/face.h"

#include "entities/tagged_read.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_services.h"
#include "entities/geometry_helpers.h"
#include "foundation/status.h"

namespace drafter {

// Stores four corner points and a word of edge bits, and moves them between memory, the binary
// record and group-code items. The indexed operations answer 1 or 0, and the public setters turn
// that answer into a status after mapping a negative index to one that is refused. Both filing
// directions let the shared entity part go first, so the face's own data follows the header in the
// record. The binary read collects into locals and touches the fields at the end, while the tagged
// read stores each item as it arrives.
EntityFaceImpl::EntityFaceImpl(ApiObject* publicObject) : FaceImplInterface(publicObject) {}

ClassDescriptor* EntityFaceImpl::ClassDesc() const {
    return EntityFaceImplClassDesc();
}

int EntityFaceImpl::FaceGetCorner(std::uint16_t index, Point3* outPoint) {
    EntityCheckOpen(this);
    // A refused index leaves *outPoint as the caller had it.
    if (index >= kFaceCornerCount) return 0;
    *outPoint = corners_[index];
    return 1;
}

int EntityFaceImpl::FaceSetCorner(std::uint16_t index, const Point3& point) {
    AssertWriteWhole();
    if (index >= kFaceCornerCount) return 0;
    corners_[index] = point;
    return 1;
}

// Shifts the wanted bit down to place 0 and masks the rest: with the word 5 (binary 0101), index 2
// answers 1 and index 1 answers 0.
int EntityFaceImpl::FaceIsEdgeInvisible(std::uint16_t index, int* outFlag) {
    EntityCheckOpen(this);
    if (index >= kFaceCornerCount) return 0;
    *outFlag = (invisibleEdges_ >> index) & 1;
    return 1;
}

int EntityFaceImpl::FaceSetEdgeInvisible(std::uint16_t index, int flag) {
    AssertWriteWhole();
    if (index >= kFaceCornerCount) return 0;
    const auto bit = static_cast<std::uint16_t>(1u << index);
    // Changes one bit and keeps the others, the unused high ones included: 0x0011 with edge 1 set
    // becomes 0x0013, and with edge 0 cleared 0x0010.
    invisibleEdges_ = static_cast<std::uint16_t>(flag ? invisibleEdges_ | bit : invisibleEdges_ & ~bit);
    return 1;
}

int EntityFaceImpl::FaceSetVertexAt(int corner, const Point3& point) {
    // A negative index must not wrap round to a valid corner.
    const auto index = static_cast<std::uint16_t>(corner < 0 ? kFaceCornerCount : corner);
    return FaceSetCorner(index, point) ? kStatusOk : kStatusBadArgument;
}

int EntityFaceImpl::FaceSetEdgeFlag(int edge, int flag) {
    // Edge -1 becomes 4, which FaceSetEdgeInvisible refuses, so the caller gets the bad-argument
    // status.
    const auto index = static_cast<std::uint16_t>(edge < 0 ? kFaceCornerCount : edge);
    return FaceSetEdgeInvisible(index, flag) ? kStatusOk : kStatusBadArgument;
}

int EntityFaceImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    // The box starts as the single point of corner 0. Starting from zeros would draw the origin
    // into the box of a face that lies far from it.
    outPair[0] = corners_[0];
    outPair[1] = corners_[0];
    for (int i = 1; i < kFaceCornerCount; ++i) EntityBoxGrow(corners_[i], outPair);
    return kStatusOk;
}

int EntityFaceImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    // Locals keep the face's corners and edge word unchanged when the filer fails half way.
    Point3 corners[kFaceCornerCount];
    std::uint16_t word = 0;
    for (Point3& corner : corners) filer->ReadPoint3(&corner);
    filer->ReadUInt16(&word);
    // One test after the last read covers the corners and the word together.
    if (filer->Status() != kStatusOk) return filer->Status();
    for (int i = 0; i < kFaceCornerCount; ++i) corners_[i] = corners[i];
    invisibleEdges_ = word;
    return kStatusOk;
}

int EntityFaceImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    // Binary values carry no codes, so this order must stay the one ReadBinary expects.
    for (const Point3& corner : corners_) filer->WritePoint3(corner);
    filer->WriteUInt16(invisibleEdges_);
    return filer->Status();
}

int EntityFaceImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kFaceSubclassMarker);
    for (int i = 0; i < kFaceCornerCount; ++i) {
        const double xyz[3] = {corners_[i].x, corners_[i].y, corners_[i].z};
        filer->WriteGroupPoint(static_cast<std::int16_t>(kFaceCodeFirstCorner + i), xyz, -1);
    }
    // A word of 0 is left out for a non-variant filer. The reader does not reset the word, so a
    // new face keeps its initial 0.
    if (variant || invisibleEdges_ != 0) {
        filer->WriteGroupInt16(kFaceCodeInvisibleEdges, static_cast<std::int16_t>(invisibleEdges_));
    }
    return filer->Status();
}

int EntityFaceImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    return TaggedSubsectionRead(filer, kFaceSubclassMarker, [this](const TypedValue& item) {
        // Code 12 gives corner 2. Code 70 gives 60, fails the range test and is caught by the next
        // line; other codes are passed over.
        const int corner = item.code - kFaceCodeFirstCorner;
        if (corner >= 0 && corner < kFaceCornerCount) corners_[corner] = TaggedPoint(item);
        if (item.code == kFaceCodeInvisibleEdges) invisibleEdges_ = static_cast<std::uint16_t>(item.value.int16);
    });
}

EntityFaceImpl* EntityFaceOf(DbObjectImpl* impl) {
    if (!impl) return nullptr;
    return static_cast<EntityFaceImpl*>(KindCast(static_cast<ObjectBase*>(impl), EntityFaceImplClassDesc()));
}

DbObjectImpl* EntityFaceImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityFaceImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

int EntityFaceImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    // The edge bits go by corner number, not by position, so they need no change here.
    for (Point3& corner : corners_) Point3TransformBy(&corner, &matrix);
    return kStatusOk;
}

}  // namespace drafter
