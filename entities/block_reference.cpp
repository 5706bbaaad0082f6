// Block references and block reference arrays.
#include "entities/block_reference.h"

#include <cmath>

#include "database/tables/symbol_table.h"
#include "entities/tagged_read.h"
#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "entities/geometry_helpers.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/transform34.h"

namespace drafter {
namespace entity_block_ref_detail {

// The line comes from the caller's __LINE__, so the report points to the call that failed and not
// to this helper.
void Fail(int status, int line) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// A close that fails is fatal, so callers can go on as if the object were closed and need no
// recovery path of their own.
void CloseOrFail(ApiObject* object, int line) {
    if (const int status = ObjectClose(object); status != kStatusOk) Fail(status, line);
}

// The append of the reference's attribute list: attributes only (21 for anything else).
int AttributeListAppend(ApiObject* owner, ObjectId* outId, ApiObject* object) {
    // An owner that is not a complex entity has no sub-entity list, and the append is refused
    // before the object is looked at.
    EntityComplexImpl* complex = EntityComplexOf(ObjectImpl(owner));
    if (!complex) return kStatusEntityRefused;
    // The qualified EntityList() names the complex base's version, which does not depend on
    // hasAttributes_; the override in EntityBlockRefImpl answers null while that flag is 0.
    if (const int status = EntityContainerAppendAttribute(complex->EntityComplexImpl::EntityList(), object);
        status != kStatusOk) {
        return status;
    }
    *outId = ObjectIdFromNode(ObjectImpl(object)->Node());
    // The id is written only after the list has taken the object, so a refused append leaves the
    // caller's value alone.
    return kStatusOk;
}

// The sequence-end id: a full-state reference for kind 5, else a hard owner.
void ReadSeqEndId(EntityComplexImpl* owner, FilerBase* filer) {
    // The id goes through a local, and the field changes only when the filer reports success; a
    // failed read keeps the former sequence end.
    ObjectId id = kNullObjectId;
    if (filer->Kind() == kFilerKindFullState) {
        filer->ReadRelativeId(&id, ObjectIdFromNode(owner->Node()));
    } else {
        filer->ReadHardOwnerId(&id);
    }
    if (filer->Status() == kStatusOk) owner->SetSeqEndField(id);
}

void WriteSeqEndId(EntityComplexImpl* owner, FilerBase* filer) {
    // kSeqEndNone is an in-memory marker value and is written as the null id, so it does not get
    // into the stream. The branch on the filer's kind must match the one in ReadSeqEndId, or the
    // two sides would use different forms of reference.
    const ObjectId id = owner->SeqEndField() == kSeqEndNone ? kNullObjectId : owner->SeqEndField();
    if (filer->Kind() == kFilerKindFullState) {
        filer->WriteRelativeId(id, ObjectIdFromNode(owner->Node()));
    } else {
        filer->WriteHardOwnerId(id);
    }
}

}  // namespace entity_block_ref_detail

// ---- EntityBlockRefImpl -------------------------------------------------------------------------------

EntityBlockRefImpl::EntityBlockRefImpl(ApiObject* publicObject) : BlockRefImplInterface(publicObject) {}

ClassDescriptor* EntityBlockRefImpl::ClassDesc() const {
    return EntityBlockRefImplClassDesc();
}

// Gives the stored id as it is: the record is not opened, and the id is null when no block has
// been set.
ObjectId EntityBlockRefImpl::BlockRefGetBlockRecordId() {
    EntityCheckOpen(this);
    return blockRecordId_;
}

ObjectId* EntityBlockRefImpl::BlockRefGetBlockId(ObjectId* outId) {
    *outId = BlockRefGetBlockRecordId();
    return outId;
}

// The record is opened only to check it, and the id is stored once both tests pass. Each refusal
// leaves the former block in place.
int EntityBlockRefImpl::BlockRefSetBlockRecordId(ObjectId id) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    ApiObject* record = nullptr;
    if (const int status = ObjectOpen(&record, id, kOpenForRead, 0); status != kStatusOk) return status;
    DbObjectImpl* impl = ObjectImpl(record);
    int status = kStatusOk;
    // The comparison needs a database on this side: a reference not yet in one accepts a record
    // from any. Once it is in a database, a record from another is refused, because the stored id
    // would point across drawings.
    if (Database() && impl && impl->Database() != Database()) {
        status = kStatusOtherDatabase;
    } else if (!record->ClassDesc() || !IsKindOf(record->ClassDesc(), ApiBlockRecordClassDesc())) {
        status = kStatusEntityNotAllowed;
    } else {
        blockRecordId_ = id;
    }
    // Reached by the accepted and the refused cases alike, so the record is not left open for
    // read.
    entity_block_ref_detail::CloseOrFail(record, __LINE__);
    return status;
}

Point3* EntityBlockRefImpl::BlockRefGetPosition(Point3* outPoint) {
    EntityCheckOpen(this);
    *outPoint = position_;
    return outPoint;
}

// The point is taken in the coordinates of the plane given by normal_, not in world coordinates;
// GetExtents converts it with EntityObjectToWorld.
int EntityBlockRefImpl::BlockRefSetPosition(const Point3& point) {
    AssertWriteWhole();
    position_ = point;
    return kStatusOk;
}

Scale3 EntityBlockRefImpl::BlockRefGetScale() {
    EntityCheckOpen(this);
    return scale_;
}

// The factors are stored without a check, so zero and negative values get through to the code that
// uses them.
int EntityBlockRefImpl::BlockRefSetScale(const Scale3& scale) {
    AssertWriteWhole();
    scale_ = scale;
    return kStatusOk;
}

double EntityBlockRefImpl::BlockRefGetRotation() {
    EntityCheckOpen(this);
    return rotation_;
}

// The angle is in radians, as GetExtents and the array's TransformBy pass it straight to std::cos
// and std::sin. It is not reduced to one turn.
int EntityBlockRefImpl::BlockRefSetRotation(double angle) {
    AssertWriteWhole();
    rotation_ = angle;
    return kStatusOk;
}

Vector3* EntityBlockRefImpl::BlockRefGetNormal(Vector3* outNormal) {
    EntityCheckOpen(this);
    *outNormal = normal_;
    return outNormal;
}

// Position and rotation are not converted to the new plane. The same stored numbers therefore mean
// a different world placement after this call; TransformBy is the method that changes all of them
// together.
int EntityBlockRefImpl::BlockRefSetNormal(const Vector3& normal) {
    AssertWriteWhole();
    normal_ = normal;
    return kStatusOk;
}

int EntityBlockRefImpl::BlockRefAppendAttribute(ApiObject* attribute, ObjectId* outId) {
    // The list and the database record the append; the reference itself is not recorded.
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    // The caller's id is nulled at once, so every refusal below leaves null there and not an old
    // value.
    if (outId) *outId = kNullObjectId;
    // Tested before anything is changed: without a handle node, neither the marker nor the list
    // entry is made.
    if (!Node()) return kStatusNoHandle;
    // The first attribute brings the sequence-end marker with it. It is opened through the complex
    // base, since this class's OpenSequenceEnd answers kStatusNullId as long as the id is null.
    // The marker is closed again at once; only its existence is needed here.
    if (!hasAttributes_) {
        ApiObject* marker = nullptr;
        if (const int status = EntityComplexImpl::OpenSequenceEnd(&marker, kOpenForWrite);
            status != kStatusOk) {
            entity_block_ref_detail::Fail(status, __LINE__);
        }
        entity_block_ref_detail::CloseOrFail(marker, __LINE__);
        // Set before the append, so that EntityList() already gives the list while the attribute
        // is being added.
        hasAttributes_ = 1;
    }
    ObjectId id = kNullObjectId;
    // ContainerAddObjectNewHandle is given AttributeListAppend as the callback that does the
    // linking, so the type check on the attribute happens inside that call and its refusal comes
    // back as this status.
    const int status = ContainerAddObjectNewHandle(
        PublicObject(), &entity_block_ref_detail::AttributeListAppend, &id, attribute);
    if (outId && status == kStatusOk) *outId = id;
    return status;
}

// For callers that don't need the new id; the null is allowed because the full version tests outId
// before each write.
int EntityBlockRefImpl::BlockRefAppendAttribute(ApiObject* attribute) {
    return BlockRefAppendAttribute(attribute, nullptr);
}

int EntityBlockRefImpl::BlockRefOpenAttribute(ApiObject** out, ObjectId id, int mode, int openErased) {
    *out = nullptr;
    // A null id is refused before the complex flags are touched, and the caller's pointer is null
    // by then.
    if (id == kNullObjectId) return kStatusNullId;
    // The flag is ORed in, so the other complex flags survive.
    SetComplexFlags(static_cast<std::uint16_t>(ComplexFlags() | kComplexOpeningSeqEnd));
    return ObjectOpenEntity(id, out, mode, openErased, 0);
}

ApiDbObjectHolder* EntityBlockRefImpl::BlockRefAttributeIterator() {
    EntityCheckOpen(this);
    return SubEntityIteratorCreate(PublicObject());
}

// While hasAttributes_ is 0 this hides the list, so code that asks through this method, such as
// TransformBy, finds no sub-entities. Code here that needs the list in any case calls the base's
// version by its qualified name.
EntityContainer* EntityBlockRefImpl::EntityList() {
    return hasAttributes_ ? EntityComplexImpl::EntityList() : nullptr;
}

int EntityBlockRefImpl::OpenSequenceEnd(ApiObject** out, int mode) {
    // Without a marker, the request ends here with a null result. Passing it on would let the base
    // make a marker, as BlockRefAppendAttribute and AfterClose do on purpose.
    if (SeqEndField() == kNullObjectId) {
        *out = nullptr;
        return kStatusNullId;
    }
    return EntityComplexImpl::OpenSequenceEnd(out, mode);
}

// The complex base's passes over the sub-entities run with the list in view.
int EntityBlockRefImpl::Erase(int flag) {
    // The flag is raised only for the duration of the base call, because EntityList() would
    // otherwise answer null. Restoring it afterwards keeps a reference without attributes from
    // being written as one that has them.
    const int saved = hasAttributes_;
    hasAttributes_ = 1;
    const int status = EntityComplexImpl::Erase(flag);
    hasAttributes_ = saved;
    return status;
}

EntityAccessData* EntityBlockRefImpl::ResetAccessData() {
    // The same save, raise and restore as in Erase; the result is held in a local so the flag is
    // back in place before returning.
    const int saved = hasAttributes_;
    hasAttributes_ = 1;
    EntityAccessData* data = EntityComplexImpl::ResetAccessData();
    hasAttributes_ = saved;
    return data;
}

void EntityBlockRefImpl::AfterClose() {
    // Without attributes there is no marker to make: only the graphics notification.
    if (!hasAttributes_) {
        NotifyGraphics();
        return;
    }
    // A reference marked as carrying attributes before any was appended (by the current-entity record)
    // gets its marker at its first write close, made as the first appended attribute makes it: through the
    // complex base's open, since this class's own open answers 16 while there is no marker.
    if (Node() && OpenMode() == kOpenModeWrite && SeqEndField() == kNullObjectId) {
        // The marker has to exist before the base's close step at the end runs. A read close, or a
        // reference without a handle node, skips this and goes straight to that step.
        ApiObject* marker = nullptr;
        if (const int status = EntityComplexImpl::OpenSequenceEnd(&marker, kOpenForWrite); status != kStatusOk)
            entity_block_ref_detail::Fail(status, __LINE__);
        entity_block_ref_detail::CloseOrFail(marker, __LINE__);
    }
    EntityComplexImpl::AfterClose();
}

int EntityBlockRefImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    // Both corners start at the stored position, so the pair holds defined values even when the
    // block record cannot be opened.
    outPair[0] = position_;
    outPair[1] = position_;
    ApiObject* record = nullptr;
    if (const int status =
            ObjectOpenTyped(&record, blockRecordId_, kOpenForRead, 0, ApiBlockRecordClassDesc());
        status != kStatusOk) {
        // The message, the status and the line end go to the log as separate pieces, and the
        // caller still receives the status.
        ErrorLogf("%s\n", kBlockRefExtentsOpenFailed);
        ErrorLogf(kBlockRefExtentsStatus, status);
        ErrorLogf("\n");
        return status;
    }
    Point3 block[2];
    // The box comes back in the block's own coordinates; placement by position, scale and rotation
    // is applied to it further down.
    BlockEntitiesExtents(static_cast<ApiBlockRecord*>(record), block);
    entity_block_ref_detail::CloseOrFail(record, __LINE__);
    Point3 world = position_;
    // The position is held in the plane of the normal, so it is brought to world coordinates
    // before it serves as the insertion point.
    EntityObjectToWorld(normal_, &world);
    // An inverted box stands for "no extents": a maximum x below the minimum x. Sending it through
    // the transform would turn it into a box that looks real but encloses nothing.
    if (block[1].x < block[0].x) {
        // A block without extents: the insertion point alone.
        outPair[0] = world;
        outPair[1] = world;
        return kStatusOk;
    }
    outPair[0] = block[0];
    outPair[1] = block[1];
    // The plane axes of the normal, turned by the rotation.
    Transform34 frame;
    TransformFromNormal(&frame, &normal_);
    // Columns 0 and 1 of the frame are the plane's x and y axes in world coordinates.
    const Vector3 ex(frame.m[0][0], frame.m[1][0], frame.m[2][0]);
    const Vector3 ey(frame.m[0][1], frame.m[1][1], frame.m[2][1]);
    const double c = std::cos(rotation_);
    const double s = std::sin(rotation_);
    // Both axes are turned within the plane. At a rotation of a quarter turn c is 0 and s is 1, so
    // the first axis becomes ey and the second becomes the reverse of ex.
    const Vector3 axes[2] = {
        Vector3(c * ex.x + s * ey.x, c * ex.y + s * ey.y, c * ex.z + s * ey.z),
        Vector3(-s * ex.x + c * ey.x, -s * ex.y + c * ey.y, -s * ex.z + c * ey.z),
    };
    const double scales[3] = {scale_.sx, scale_.sy, scale_.sz};
    Transform34 insertion;
    TransformFromInsertion(&insertion, &world, scales, axes, nullptr);
    // Works in place: outPair holds the block's box on entry and the placed box afterwards, which
    // is why the corners were copied into it first.
    BoxTransform(insertion, outPair);
    return kStatusOk;
}

// The order must equal that of WriteOwn, since the values carry no codes. The attribute flag
// decides whether a list and a sequence-end id follow.
int EntityBlockRefImpl::ReadOwn(FilerBase* filer) {
    filer->ReadPoint3(&position_);
    // Scale and normal pass through Point3 locals because the filer reads points. They start from
    // the present values and reach the fields only after the status test.
    Point3 scale(scale_.sx, scale_.sy, scale_.sz);
    filer->ReadPoint3(&scale);
    filer->ReadDouble(&rotation_);
    Point3 normal(normal_.x, normal_.y, normal_.z);
    filer->ReadPoint3(&normal);
    filer->ReadHardPointerId(&blockRecordId_);
    bool hasAttributes = false;
    filer->ReadBool(&hasAttributes);
    // Tested before the flag is used: after a failed read, hasAttributes says nothing about
    // whether a list follows.
    if (filer->Status() != kStatusOk) return filer->Status();
    scale_ = Scale3{scale.x, scale.y, scale.z};
    normal_ = Vector3(normal.x, normal.y, normal.z);
    hasAttributes_ = hasAttributes ? 1 : 0;
    if (hasAttributes_) {
        // The base's list is named directly, so the read does not depend on what the EntityList()
        // override answers.
        if (const int status = EntityContainerReadBinary(EntityComplexImpl::EntityList(), filer);
            status != kStatusOk) {
            return status;
        }
        entity_block_ref_detail::ReadSeqEndId(this, filer);
    } else {
        // A reference read without attributes loses any sequence-end id it held before;
        // OpenSequenceEnd then answers kStatusNullId and does not open a marker that no longer
        // belongs to it.
        SetSeqEndField(kNullObjectId);
    }
    return filer->Status();
}

int EntityBlockRefImpl::WriteOwn(FilerBase* filer) {
    filer->WritePoint3(position_);
    filer->WritePoint3(Point3(scale_.sx, scale_.sy, scale_.sz));
    filer->WriteDouble(rotation_);
    filer->WritePoint3(Point3(normal_.x, normal_.y, normal_.z));
    filer->WriteHardPointerId(blockRecordId_);
    // This value tells ReadOwn whether to expect the list and the sequence-end id, so it must come
    // from the same flag that guards the block below.
    filer->WriteBool(hasAttributes_ != 0);
    if (hasAttributes_) {
        if (const int status = EntityContainerWriteBinary(EntityComplexImpl::EntityList(), filer);
            status != kStatusOk) {
            return status;
        }
        entity_block_ref_detail::WriteSeqEndId(this, filer);
    }
    return filer->Status();
}

// The common entity part comes first, and its failure stops the read before any field of the
// reference is changed.
int EntityBlockRefImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    return ReadOwn(filer);
}

int EntityBlockRefImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    return WriteOwn(filer);
}

// Shared by the single reference, which passes zeros for the grid, and the array, which passes its
// own values. With variant 0, zeros write nothing, so a single reference's record then carries no
// grid codes.
int EntityBlockRefImpl::BlockRefWriteTaggedBody(FilerStub* filer, std::uint16_t columns, std::uint16_t rows,
                                                double columnSpacing, double rowSpacing) {
    const int variant = filer->Variant();
    if (hasAttributes_) filer->WriteGroupInt16(kBlockRefCodeAttributesFollow, 1);
    // The tagged record names its block by text and not by id, so the record is opened just long
    // enough to fetch the name.
    ApiObject* record = nullptr;
    if (const int status = ObjectOpen(&record, blockRecordId_, kOpenForRead, 0); status != kStatusOk) {
        return status;
    }
    char* name = nullptr;
    if (const int status = ApiTableRecordGetName(static_cast<ApiTableRecord*>(record), &name);
        status != kStatusOk) {
        entity_block_ref_detail::CloseOrFail(record, __LINE__);
        return status;
    }
    // The record can be closed before the name is written because the name is a separate
    // allocation, which this method owns and frees.
    entity_block_ref_detail::CloseOrFail(record, __LINE__);
    filer->WriteGroupText(kBlockRefCodeName, name);
    MemFree(name);
    Point3 position;
    BlockRefGetPosition(&position);
    filer->WriteGroupPoint(kBlockRefCodePosition, position.Data(), -1);
    // With variant 0, a factor of 1.0 is left out; a nonzero variant writes it in any case. Each
    // of the three axes is judged alone, so scales of 2, 1 and 1 write the x code only.
    if (variant || scale_.sx != 1.0) filer->WriteGroupReal(kBlockRefCodeScaleX, scale_.sx, -1);
    if (variant || scale_.sy != 1.0) filer->WriteGroupReal(kBlockRefCodeScaleY, scale_.sy, -1);
    if (variant || scale_.sz != 1.0) filer->WriteGroupReal(kBlockRefCodeScaleZ, scale_.sz, -1);
    // -0 compares equal to 0: either zero writes nothing on the exchange filer.
    if (variant || rotation_ != 0.0) filer->WriteGroupReal(kBlockRefCodeRotation, rotation_, -1);
    // The count goes out as a signed 16-bit value: 40000 is written as -25536, and the cast in
    // BlockRefReadTaggedBody turns it back into 40000.
    if (variant || columns != 0)
        filer->WriteGroupInt16(kBlockRefCodeColumns, static_cast<std::int16_t>(columns));
    if (variant || rows != 0) filer->WriteGroupInt16(kBlockRefCodeRows, static_cast<std::int16_t>(rows));
    if (variant || columnSpacing != 0.0) filer->WriteGroupReal(kBlockRefCodeColumnSpacing, columnSpacing, -1);
    if (variant || rowSpacing != 0.0) filer->WriteGroupReal(kBlockRefCodeRowSpacing, rowSpacing, -1);
    // The normal follows the same rule, with kEntityDefaultNormal as the value that may be
    // omitted.
    if (variant || Vector3Differs(normal_, kEntityDefaultNormal)) {
        filer->WriteGroupPoint(kGroupCodeNormal, normal_.Data(), -1);
    }
    return filer->Status();
}

int EntityBlockRefImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kBlockRefSubclassMarker);
    return BlockRefWriteTaggedBody(filer, 0, 0, 0.0, 0.0);
}

// Collects the subsection item by item and resolves the block name only after the last one, so the
// codes may stand in any order. A code that is absent leaves its field as it was, which suits a
// writer that omits default values.
int EntityBlockRefImpl::BlockRefReadTaggedBody(FilerStub* filer, const char* marker, std::uint16_t* columns,
                                               std::uint16_t* rows, double* columnSpacing, double* rowSpacing) {
    char* name = nullptr;
    const int status = TaggedSubsectionRead(filer, marker, [&](const TypedValue& item) {
        switch (item.code) {
            case kBlockRefCodeAttributesFollow:
                hasAttributes_ = item.value.int16 != 0 ? 1 : 0;
                break;
            case kBlockRefCodeName:
                // A repeated name code replaces the earlier text, and freeing it first avoids a
                // leak.
                MemFree(name);
                name = nullptr;
                if (item.value.text) {
                    // The text is copied because it is used after TaggedSubsectionRead has
                    // returned, when the item is gone.
                    const std::size_t length = std::strlen(item.value.text);
                    name = static_cast<char*>(MemAlloc(length + 1));
                    if (name) std::memcpy(name, item.value.text, length + 1);
                }
                break;
            case kBlockRefCodePosition:
                position_ = TaggedPoint(item);
                break;
            case kBlockRefCodeScaleX:
                scale_.sx = item.value.real;
                break;
            case kBlockRefCodeScaleY:
                scale_.sy = item.value.real;
                break;
            case kBlockRefCodeScaleZ:
                scale_.sz = item.value.real;
                break;
            case kBlockRefCodeRotation:
                rotation_ = item.value.real;
                break;
            case kBlockRefCodeColumns:
                // The single reference passes null for all four grid values, so grid codes in its
                // record are skipped.
                if (columns) *columns = static_cast<std::uint16_t>(item.value.int16);
                break;
            case kBlockRefCodeRows:
                if (rows) *rows = static_cast<std::uint16_t>(item.value.int16);
                break;
            case kBlockRefCodeColumnSpacing:
                if (columnSpacing) *columnSpacing = item.value.real;
                break;
            case kBlockRefCodeRowSpacing:
                if (rowSpacing) *rowSpacing = item.value.real;
                break;
            case kGroupCodeNormal:
                normal_ = TaggedVector(item);
                break;
            default:
                break;
        }
    });
    // The block by name in the drawing the reference is read into; a reference to no block is refused.
    const ObjectId block = name ? TaggedRecordIdByName(kRecordKindBlock, name) : kNullObjectId;
    // A read that has already failed is not reported as a missing block as well; its own status is
    // returned further down.
    if (status == kStatusOk && block == kNullObjectId) {
        // The name is an argument of the message, so it is freed only after Report has returned.
        const int reported = filer->Report(
            kStatusNameNotFound,
            MsgTextOr(kBlockRefMessageGroup, kBlockRefMsgBlockMissing,
                      "Block %s is not in the drawing: the reference to it is left out."),
            name ? name : "");
        MemFree(name);
        return reported;
    }
    MemFree(name);
    if (status != kStatusOk) return status;
    // The id is set last, so a failed or refused read keeps the former block id, although other
    // fields may already hold values from the record.
    blockRecordId_ = block;
    return kStatusOk;
}

// The common entity part comes before the subclass marker, so it is consumed first.
int EntityBlockRefImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    return BlockRefReadTaggedBody(filer, kBlockRefSubclassMarker, nullptr, nullptr, nullptr, nullptr);
}

// ---- EntityBlockRefArrayImpl --------------------------------------------------------------------------

ClassDescriptor* EntityBlockRefArrayImpl::ClassDesc() const {
    return EntityBlockRefArrayImplClassDesc();
}

std::uint16_t EntityBlockRefArrayImpl::BlockArrayGetColumnCount() {
    EntityCheckOpen(this);
    return columnCount_;
}

// Any 16-bit count is accepted, 0 included; with variant 0 a count of 0 is then left out of the
// tagged record.
int EntityBlockRefArrayImpl::BlockArraySetColumnCount(std::uint16_t count) {
    AssertWriteWhole();
    columnCount_ = count;
    return kStatusOk;
}

std::uint16_t EntityBlockRefArrayImpl::BlockArrayGetRowCount() {
    EntityCheckOpen(this);
    return rowCount_;
}

int EntityBlockRefArrayImpl::BlockArraySetRowCount(std::uint16_t count) {
    AssertWriteWhole();
    rowCount_ = count;
    return kStatusOk;
}

double EntityBlockRefArrayImpl::BlockArrayGetColumnSpacing() {
    EntityCheckOpen(this);
    return columnSpacing_;
}

// The distance is signed and is not checked. It is measured along the reference's rotated x axis,
// as TransformBy shows by projecting on that axis.
int EntityBlockRefArrayImpl::BlockArraySetColumnSpacing(double spacing) {
    AssertWriteWhole();
    columnSpacing_ = spacing;
    return kStatusOk;
}

double EntityBlockRefArrayImpl::BlockArrayGetRowSpacing() {
    EntityCheckOpen(this);
    return rowSpacing_;
}

int EntityBlockRefArrayImpl::BlockArraySetRowSpacing(double spacing) {
    AssertWriteWhole();
    rowSpacing_ = spacing;
    return kStatusOk;
}

// The grid values follow the whole of the base's data, attribute list and sequence-end id
// included, so the base must have read exactly what it wrote before these four can be found.
int EntityBlockRefArrayImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityBlockRefImpl::ReadBinary(filer); status != kStatusOk) return status;
    filer->ReadUInt16(&columnCount_);
    filer->ReadUInt16(&rowCount_);
    filer->ReadDouble(&columnSpacing_);
    filer->ReadDouble(&rowSpacing_);
    return filer->Status();
}

int EntityBlockRefArrayImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityBlockRefImpl::WriteBinary(filer); status != kStatusOk) return status;
    filer->WriteUInt16(columnCount_);
    filer->WriteUInt16(rowCount_);
    filer->WriteDouble(columnSpacing_);
    filer->WriteDouble(rowSpacing_);
    return filer->Status();
}

// The base's WriteGroupCodes is not called, because it would write the single reference's marker
// and zeros for the grid. The entity part and the shared body are called separately, with the
// array's marker between them.
int EntityBlockRefArrayImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kBlockRefArraySubclassMarker);
    return BlockRefWriteTaggedBody(filer, columnCount_, rowCount_, columnSpacing_, rowSpacing_);
}

int EntityBlockRefArrayImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    // The fields' own addresses are passed, so grid codes are stored directly and an absent code
    // keeps the present value.
    return BlockRefReadTaggedBody(filer, kBlockRefArraySubclassMarker, &columnCount_, &rowCount_, &columnSpacing_,
                                  &rowSpacing_);
}

DbObjectImpl* EntityBlockRefImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityBlockRefImpl>(object);
}

DbObjectImpl* EntityBlockRefArrayImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityBlockRefArrayImpl>(object);
}

// ---- Transforms -----------------------------------------------------------------------------------------

int EntityBlockRefImpl::TransformBy(const Matrix44& matrix) {
    // Asserted before the map is made, so the write check applies even when the matrix is then
    // refused.
    AssertWriteWhole();
    EntityPlaneMap map;
    if (EntityPlaneMapMake(matrix, normal_, &map) != kStatusOk) return kStatusBadArgument;
    // The new rotation and scale are worked out in locals, so an early return leaves the
    // reference's own placement unchanged.
    double rotation = rotation_;
    Scale3 scale = scale_;
    if (const int status = EntityPlaneMapPlacement(map, rotation_, scale_, &rotation, &scale); status != kStatusOk) {
        return status;
    }
    // The attributes are transformed before the reference's fields are assigned, so a failure here
    // is returned while those fields still hold the old placement. Without attributes,
    // EntityList() passes null.
    if (const int status = EntitySubEntitiesTransformBy(this, EntityList(), matrix); status != kStatusOk) {
        return status;
    }
    // The map was built from the old normal and takes old plane coordinates to new ones, so
    // position, rotation, scale and normal have to change together; any one left behind would be
    // read in the wrong plane.
    position_ = EntityPlaneMapPoint(map, position_);
    rotation_ = rotation;
    scale_ = scale;
    normal_ = map.normal;
    return kStatusOk;
}

int EntityBlockRefArrayImpl::TransformBy(const Matrix44& matrix) {
    Vector3 normal;
    // Normal and rotation are fetched before the base call, which overwrites both; the spacing
    // factors need the old angle and a map made from the old plane.
    BlockRefGetNormal(&normal);
    const double before = BlockRefGetRotation();
    EntityPlaneMap map;
    // The base meets the same matrix and normal, so its own map fails too and it returns
    // kStatusBadArgument; the spacings stay as they are.
    if (EntityPlaneMapMake(matrix, normal, &map) != kStatusOk) return EntityBlockRefImpl::TransformBy(matrix);
    if (const int status = EntityBlockRefImpl::TransformBy(matrix); status != kStatusOk) return status;
    const double after = BlockRefGetRotation();
    // Unit vectors along the old column and row directions, in the coordinates of the old plane.
    // They are carried through the map to show how much each direction is stretched.
    Vector3 column(std::cos(before), std::sin(before), 0.0);
    Vector3 row(-std::sin(before), std::cos(before), 0.0);
    Vector3TransformBy(&column, &map.toNew);
    Vector3TransformBy(&row, &map.toNew);
    // The factor is the mapped column vector projected on the new x axis. With both angles 0 and a
    // map that doubles x, column becomes (2, 0, 0), the factor is 2 and a spacing of 10 becomes
    // 20. A vector that ends up pointing against the new axis gives a negative factor and reverses
    // the spacing's sign.
    columnSpacing_ *= column.x * std::cos(after) + column.y * std::sin(after);
    // The same projection for rows, on the new y axis, whose components are -sin(after) and
    // cos(after). The spacings are changed last, once the base has accepted the transform and made
    // the write assertion.
    rowSpacing_ *= -row.x * std::sin(after) + row.y * std::cos(after);
    return kStatusOk;
}

}  // namespace drafter
