// The dimension base: fields, setters with undo, binary and tagged filing, extents and the close step.
#include "entities/dimension.h"

#include <cmath>
#include <cstring>

#include "database/core/api_object.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "entities/dimension_kinds.h"
#include "entities/geometry_helpers.h"
#include "entities/tagged_read.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "geometry/transform34.h"

namespace drafter {

namespace entity_dimension_detail {

// Starts with every entry null, so a caller must test an entry before calling through it, as
// DimSetText and AfterClose do.
DimensionServices g_dimensionServices;

// Closes an object these operations opened for their own work: a failure is an internal fault.
void CloseOwnOpen(ApiObject* object) {
    // The status lives only inside the test; the caller gets no result, so a failed close does not
    // change what WriteRecordName or GetExtents answers.
    if (const int status = ObjectClose(object); status != kStatusOk) {
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
    }
}

// The name of a table record (opened for read, closed again) written under the code; the open's or the
// name's failure is answered without writing.
int WriteRecordName(FilerStub* filer, std::int16_t code, ObjectId id) {
    // Nothing reaches the filer until the record is open, its name fetched and the record closed.
    // A caller that has already written its marker, as DimWriteTaggedMain has, leaves that output
    // in place when this step fails.
    ApiObject* record = nullptr;
    if (const int status = ObjectOpen(&record, id, kOpenForRead, 0); status != kStatusOk) return status;
    TableRecordImpl* impl = TableRecordImplOf(record);
    char* name = nullptr;
    // An opened object that is not a table record has no impl to ask. It gives kStatusWrongClass,
    // but still passes through the close below, so the read open is never left behind.
    const int status = impl ? TableRecordGetName(impl, &name) : kStatusWrongClass;
    CloseOwnOpen(record);
    if (status != kStatusOk) {
        // The name belongs to this function and is released on both paths. It stays valid after
        // the record is closed, which lets the close come before the write.
        MemFreeAndNull(&name);
        return status;
    }
    filer->WriteGroupText(code, name ? name : "");
    MemFreeAndNull(&name);
    return kStatusOk;
}

}  // namespace entity_dimension_detail

// Swaps the whole table, not single entries: an entry left null in the new table is null
// afterwards, even if the old one had it. The returned copy lets a caller put the earlier table
// back.
DimensionServices DimensionServicesSet(const DimensionServices& services) {
    const DimensionServices previous = entity_dimension_detail::g_dimensionServices;
    entity_dimension_detail::g_dimensionServices = services;
    return previous;
}

// The reference is to the live table, so a later DimensionServicesSet shows through a reference
// kept from here.
const DimensionServices& DimensionServicesGet() {
    return entity_dimension_detail::g_dimensionServices;
}

// ---- EntityDimensionImpl ----------------------------------------------------------------------------------

EntityDimensionImpl::EntityDimensionImpl(ApiObject* publicObject) : EntityImpl(publicObject) {}

EntityDimensionImpl::~EntityDimensionImpl() {
    MemFreeAndNull(&dimText_);
}

ClassDescriptor* EntityDimensionImpl::ClassDesc() const {
    return EntityDimensionImplClassDesc();
}

int EntityDimensionImpl::DimGetTextPosition(Point3* outPoint) {
    EntityCheckOpen(this);
    *outPoint = PlanePoint(textPosition_);
    return kStatusOk;
}

// The elevation is shared with the block insertion point, so this also moves that point along the
// normal. With the insertion point at (5, 6) and elevation 0, setting the text to (1, 2, 7) makes
// DimGetBlockInsertPoint answer (5, 6, 7).
int EntityDimensionImpl::DimSetTextPosition(const Point3& point) {
    // Must come before the first store, so that undo records the old values. It also clears
    // pictureFromFile_, which lets the next close rebuild the picture.
    AssertWriteWhole();
    textPosition_ = Point2(point.x, point.y);
    elevation_ = point.z;
    return kStatusOk;
}

int EntityDimensionImpl::DimIsTextAtDefault() {
    EntityCheckOpen(this);
    // The bit is 0x01, so the masked value is already 0 or 1.
    return dimFlags_ & kDimFlagTextAtDefault;
}

int EntityDimensionImpl::DimSetTextAtDefault(int atDefault) {
    AssertWriteWhole();
    // Any nonzero value sets the bit. The other flags in the byte, such as kDimFlagOwnBlock, are
    // left as they were.
    if (atDefault) {
        dimFlags_ = static_cast<std::uint8_t>(dimFlags_ | kDimFlagTextAtDefault);
    } else {
        dimFlags_ = static_cast<std::uint8_t>(dimFlags_ & ~kDimFlagTextAtDefault);
    }
    return kStatusOk;
}

int EntityDimensionImpl::DimGetBlockInsertPoint(Point3* outPoint) {
    EntityCheckOpen(this);
    *outPoint = PlanePoint(blockInsertPoint_);
    return kStatusOk;
}

// Overwrites the elevation the text position uses as well. When both setters are called, the z of
// the later call holds for both points.
int EntityDimensionImpl::DimSetBlockInsertPoint(const Point3& point) {
    AssertWriteWhole();
    blockInsertPoint_ = Point2(point.x, point.y);
    elevation_ = point.z;
    return kStatusOk;
}

int EntityDimensionImpl::DimGetNormal(Vector3* outNormal) {
    EntityCheckOpen(this);
    *outNormal = normal_;
    return kStatusOk;
}

// The vector is stored as given, without normalising. The stored x and y of the text and insertion
// points are not converted to the new plane, so the same numbers then stand for other world
// positions; TransformBy is the operation that changes points and normal together.
int EntityDimensionImpl::DimSetNormal(const Vector3& normal) {
    AssertWriteWhole();
    normal_ = normal;
    return kStatusOk;
}

char* EntityDimensionImpl::DimGetText() {
    EntityCheckOpen(this);
    // Null means no override. An empty override is a different state and comes back as an
    // allocated empty string, which the caller must free too.
    if (!dimText_) return nullptr;
    return StrDupInto(dimText_, nullptr);
}

int EntityDimensionImpl::DimSetText(const char* text) {
    AssertWriteWhole();
    // Only null removes the override; an empty string goes on to be stored as an empty override, a
    // difference DimWriteBinary keeps with a flag bit.
    if (!text) {
        MemFreeAndNull(&dimText_);
        return kStatusOk;
    }
    // A copy first: the text given may be the override itself.
    char* copy = StrDupInto(text, nullptr);
    MemFreeAndNull(&dimText_);
    dimText_ = copy;
    // The conversion works on the stored copy, so the caller's text is never altered.
    if (entity_dimension_detail::g_dimensionServices.convertTextInPlace) {
        entity_dimension_detail::g_dimensionServices.convertTextInPlace(dimText_);
    }
    return kStatusOk;
}

// There is no recorded setter to match: the id comes from the two readers or from SetBlockIdField.
int EntityDimensionImpl::DimGetBlockId(ObjectId* outId) {
    EntityCheckOpen(this);
    *outId = blockId_;
    return kStatusOk;
}

double EntityDimensionImpl::DimGetTextRotation() {
    EntityCheckOpen(this);
    return textRotation_;
}

// TransformBy leaves this angle alone, so turning the dimension does not change the stored value.
int EntityDimensionImpl::DimSetTextRotation(double angle) {
    AssertWriteWhole();
    textRotation_ = angle;
    return kStatusOk;
}

int EntityDimensionImpl::DimGetStyleId(ObjectId* outId) {
    EntityCheckOpen(this);
    *outId = dimStyleId_;
    return kStatusOk;
}

// The id is not checked here. A null id is accepted and makes DimWriteTaggedStyle leave out the
// style name; an id that cannot be opened shows up only then, as a failed write.
int EntityDimensionImpl::DimSetStyleId(ObjectId id) {
    AssertWriteWhole();
    dimStyleId_ = id;
    return kStatusOk;
}

double EntityDimensionImpl::DimGetHorizontalDirection() {
    EntityCheckOpen(this);
    return horizontalDirection_;
}

// Zero counts as no direction set: TransformBy does not turn it, and the ordinary tagged form
// omits it.
int EntityDimensionImpl::DimSetHorizontalDirection(double angle) {
    AssertWriteWhole();
    horizontalDirection_ = angle;
    return kStatusOk;
}

double EntityDimensionImpl::DimGetObliqueAngle() {
    EntityCheckOpen(this);
    return obliqueAngle_;
}

int EntityDimensionImpl::DimSetObliqueAngle(double angle) {
    AssertWriteWhole();
    obliqueAngle_ = angle;
    return kStatusOk;
}

// ---- Tagged sections ----------------------------------------------------------------------------------

int EntityDimensionImpl::DimWriteTaggedMain(FilerStub* filer, const Point3& p, std::int16_t k) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kDimensionSubclassMarker);
    // Unlike the style, the block id has no null test before it: whatever status opening it gives
    // ends the write here, after the header and marker have gone out.
    if (const int status = entity_dimension_detail::WriteRecordName(filer, kDimCodeBlockName, blockId_);
        status != kStatusOk) {
        return status;
    }
    filer->WriteGroupPoint(kDimCodeDefPoint, p.Data(), -1);
    const Point3 text = PlanePoint(textPosition_);
    filer->WriteGroupPoint(kDimCodeTextPosition, text.Data(), -1);
    // An insertion point left out reads back as the default, since the reader keeps the field's
    // initial value. Its elevation is not lost, because code 11 is written unconditionally and
    // carries it.
    if (variant || Point2Differs(blockInsertPoint_, kDimPoint2Default)) {
        const Point3 insert = PlanePoint(blockInsertPoint_);
        filer->WriteGroupPoint(kDimCodeBlockInsertPoint, insert.Data(), -1);
    }
    // The additions use bits that no kind code uses, so adding works like setting bits and the
    // reader can mask them off. An aligned dimension (1) with moved text (128) and its own block
    // (32) is filed as 161.
    std::int16_t t = k;
    // The sense is inverted: the field's bit says the text is at its default, the filed bit says
    // it was moved.
    if ((dimFlags_ & kDimFlagTextAtDefault) == 0) t = static_cast<std::int16_t>(t + kDimKindTextMoved);
    if (dimFlags_ & kDimFlagOwnBlock) t = static_cast<std::int16_t>(t + kDimKindOwnBlock);
    // Zero can be omitted because the reader starts from 0, which means a rotated dimension with
    // its text at default and no block of its own.
    if (variant || t != 0) filer->WriteGroupInt16(kDimCodeKind, t);
    // Neither form tells an empty override from none: the ordinary one omits both, and the variant
    // one writes an empty text for both.
    if (variant || (dimText_ && dimText_[0] != '\0'))
        filer->WriteGroupText(kDimCodeText, dimText_ ? dimText_ : "");
    return filer->Status();
}

// Writes no subclass marker, so its groups belong to the section DimWriteTaggedMain opened and
// must follow it directly. DimReadTaggedMain reads both parts back as that one subsection.
int EntityDimensionImpl::DimWriteTaggedStyle(FilerStub* filer) {
    const int variant = filer->Variant();
    // -0 compares equal to 0: the sign does not count.
    if (variant || obliqueAngle_ != 0.0) filer->WriteGroupReal(kDimCodeOblique, obliqueAngle_, -1);
    if (variant || textRotation_ != 0.0) filer->WriteGroupReal(kDimCodeTextRotation, textRotation_, -1);
    // This test and the next are reversed for the variant filer: it gets neither group, while an
    // ordinary filer gets them only when they differ from scale 1 and rotation 0.
    if (!variant && blockScale_.sz != 1.0) filer->WriteGroupReal(kDimCodeBlockScaleZ, blockScale_.sz, -1);
    if (!variant && blockRotation_ != 0.0) filer->WriteGroupReal(kDimCodeBlockRotation, blockRotation_, -1);
    if (variant || horizontalDirection_ != 0.0) {
        filer->WriteGroupReal(kDimCodeHorizontalDirection, horizontalDirection_, -1);
    }
    if (variant || Vector3Differs(normal_, Vector3(0.0, 0.0, 1.0))) {
        filer->WriteGroupPoint(kDimCodeNormal, normal_.Data(), -1);
    }
    // A dimension without a style is valid and files no name; the reader then leaves its style id
    // as it was.
    if (dimStyleId_ != kNullObjectId) {
        if (const int status =
                entity_dimension_detail::WriteRecordName(filer, kDimCodeStyleName, dimStyleId_);
            status != kStatusOk) {
            return status;
        }
    }
    return filer->Status();
}

namespace entity_dimension_detail {

// A MemAlloc copy of a text read (null for none).
char* CopyRead(const char* text) {
    if (!text) return nullptr;
    const std::size_t length = std::strlen(text);
    // The extra byte takes the terminator along. A failed allocation answers null, which callers
    // cannot tell from a missing text.
    char* copy = static_cast<char*>(MemAlloc(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

// The style of the name in the drawing read into; one it lacks is its current dimension style, else its
// first.
ObjectId StyleByName(const char* name) {
    ObjectId id = TaggedRecordIdByName(kRecordKindDimStyle, name);
    if (id != kNullObjectId) return id;
    // The call's own result is not used: id is still null at this point, and only a non-null id
    // afterwards ends the search. With no current database the search goes straight to the last
    // fallback.
    if (ApiDatabase* database = CurrentDatabaseWrapper()) database->GetHeaderDimStyleId(&id);
    if (id != kNullObjectId) return id;
    return TaggedRecordIdByName(kRecordKindDimStyle, nullptr);
}

}  // namespace entity_dimension_detail

int EntityDimensionImpl::DimReadTaggedMain(FilerStub* filer, Point3* p, std::int16_t* kind) {
    using entity_dimension_detail::CopyRead;
    *p = kDimPoint3Default;
    // Both outputs get their defaults before anything can fail, so a caller finds defined values
    // after an early return.
    if (kind) *kind = 0;
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    // The two names are only collected during the read and resolved to ids after the subsection
    // has ended. Both are owned here and freed before the return.
    char* blockName = nullptr;
    char* styleName = nullptr;
    // Stays 0 when the file has no code 70.
    std::int16_t word = 0;
    const int status = TaggedSubsectionRead(filer, kDimensionSubclassMarker, [&](const TypedValue& item) {
        switch (item.code) {
            case kDimCodeBlockName:
                // A repeated code releases the earlier copy, so the last name in the section wins
                // and nothing leaks.
                MemFree(blockName);
                blockName = CopyRead(item.value.text);
                break;
            case kDimCodeDefPoint:
                *p = TaggedPoint(item);
                break;
            case kDimCodeTextPosition:
                textPosition_ = Point2(item.value.point[0], item.value.point[1]);
                elevation_ = item.value.point[2];
                break;
            case kDimCodeBlockInsertPoint:
                // Its z is the elevation the text position carries.
                blockInsertPoint_ = Point2(item.value.point[0], item.value.point[1]);
                break;
            case kDimCodeKind:
                word = item.value.int16;
                break;
            case kDimCodeText:
                // An empty text is what the variant writer gives for no override.
                MemFreeAndNull(&dimText_);
                if (item.value.text && item.value.text[0] != '\0') dimText_ = CopyRead(item.value.text);
                break;
            case kDimCodeOblique:
                obliqueAngle_ = item.value.real;
                break;
            case kDimCodeTextRotation:
                textRotation_ = item.value.real;
                break;
            case kDimCodeBlockScaleZ:
                blockScale_.sz = item.value.real;
                break;
            case kDimCodeBlockRotation:
                blockRotation_ = item.value.real;
                break;
            case kDimCodeHorizontalDirection:
                horizontalDirection_ = item.value.real;
                break;
            case kDimCodeNormal:
                normal_ = TaggedVector(item);
                break;
            case kDimCodeStyleName:
                MemFree(styleName);
                // A null text becomes an empty name, so that styleName is non-null once the code
                // has been seen. The fallback in StyleByName then applies, which it does not when
                // the code is absent.
                styleName = CopyRead(item.value.text ? item.value.text : "");
                break;
            default:
                break;
        }
    });
    // The flag additions of the kind word: text moved from its default place, picture owned alone.
    std::uint8_t flags = static_cast<std::uint8_t>(dimFlags_ & ~(kDimFlagTextAtDefault | kDimFlagOwnBlock));
    // For 161 (128 + 32 + 1) the moved bit is set, so the default-position flag stays off, and the
    // next line turns the own-block flag on.
    if ((word & kDimKindTextMoved) == 0) flags = static_cast<std::uint8_t>(flags | kDimFlagTextAtDefault);
    if (word & kDimKindOwnBlock) flags = static_cast<std::uint8_t>(flags | kDimFlagOwnBlock);
    dimFlags_ = flags;
    // Only the two additions are masked off, so the ordinate's x-axis bit survives: 198 (128 + 64
    // + 6) gives 70, which the ordinate kind can still split into 64 and 6.
    if (kind) *kind = static_cast<std::int16_t>(word & ~(kDimKindTextMoved | kDimKindOwnBlock));
    // The id stays null when the file names no block, when the read does not keep picture blocks,
    // or when the lookup finds none.
    blockId_ = blockName && TaggedReadKeepsPictureBlocks() ? TaggedRecordIdByName(kRecordKindBlock, blockName)
                                                          : kNullObjectId;
    // Set only when a block was really found. In the other cases AfterClose remains free to build
    // a picture.
    pictureFromFile_ = blockId_ != kNullObjectId ? 1 : 0;
    if (styleName) dimStyleId_ = entity_dimension_detail::StyleByName(styleName);
    MemFree(blockName);
    MemFree(styleName);
    // The fields and ids above are stored whatever this status is, so the caller must test it
    // before relying on them.
    return status;
}

// ---- Binary filing ------------------------------------------------------------------------------------

int EntityDimensionImpl::DimReadBinary(FilerBase* filer) {
    // The reads follow the exact order of DimWriteBinary. No group code marks the values, so a
    // field added or moved in one method must be added or moved in the other.
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    Point3 normal(normal_.x, normal_.y, normal_.z);
    // The normal is read through a point, and replaces the current one only when this read
    // succeeds.
    if (filer->ReadPoint3(&normal) == kStatusOk) normal_ = Vector3(normal.x, normal.y, normal.z);
    filer->ReadPoint2(&textPosition_);
    filer->ReadDouble(&elevation_);
    filer->ReadByte(&dimFlags_);
    // Must be taken before the next line clears the bit, because the text it describes is read
    // only later. An empty override with text at default is filed as 5 (4 + 1): this becomes true
    // and the flags go back to 1.
    const bool emptyOverride = (dimFlags_ & kDimFiledEmptyOverride) != 0;
    // The bit must not stay in the field: DimWriteBinary files dimFlags_ as it stands, so a
    // leftover bit would later turn a missing override into an empty one.
    dimFlags_ = static_cast<std::uint8_t>(dimFlags_ & ~kDimFiledEmptyOverride);
    if (filer->Kind() == kFilerKindMemory) {
        // A copy does not own the picture block alone.
        dimFlags_ = static_cast<std::uint8_t>(dimFlags_ & ~kDimFlagOwnBlock);
    } else if (filer->Kind() == kFilerKindNoOwner) {
        EntityNotifyGraphics(this);
    }
    filer->ReadString(&dimText_);
    // An empty text is no override unless the flag byte said it is one.
    if (dimText_ && dimText_[0] == '\0' && !emptyOverride) MemFreeAndNull(&dimText_);
    filer->ReadDouble(&textRotation_);
    filer->ReadHardPointerId(&dimStyleId_);
    filer->ReadDouble(&horizontalDirection_);
    filer->ReadHardPointerId(&blockId_);
    filer->ReadDouble(&blockScale_.sx);
    filer->ReadDouble(&blockScale_.sy);
    filer->ReadDouble(&blockScale_.sz);
    filer->ReadDouble(&blockRotation_);
    filer->ReadPoint2(&blockInsertPoint_);
    // The reads above are not tested one by one; the filer's status answers for them together.
    // Fields stored before a failure keep what was read.
    return filer->Status();
}

int EntityDimensionImpl::DimWriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    filer->WritePoint3(Point3(normal_.x, normal_.y, normal_.z));
    filer->WritePoint2(textPosition_);
    filer->WriteDouble(elevation_);
    // Both a null and an empty text are filed as an empty string, so this bit is all that tells
    // them apart. It goes into the filed byte only and leaves dimFlags_ unchanged.
    const bool emptyOverride = dimText_ && dimText_[0] == '\0';
    filer->WriteByte(static_cast<std::uint8_t>(dimFlags_ | (emptyOverride ? kDimFiledEmptyOverride : 0)));
    filer->WriteString(dimText_ ? dimText_ : "");
    filer->WriteDouble(textRotation_);
    filer->WriteHardPointerId(dimStyleId_);
    filer->WriteDouble(horizontalDirection_);
    filer->WriteHardPointerId(blockId_);
    filer->WriteDouble(blockScale_.sx);
    filer->WriteDouble(blockScale_.sy);
    filer->WriteDouble(blockScale_.sz);
    filer->WriteDouble(blockRotation_);
    filer->WritePoint2(blockInsertPoint_);
    return filer->Status();
}

int EntityDimensionImpl::ReadBinary(FilerBase* filer) {
    return DimReadBinary(filer);
}

int EntityDimensionImpl::WriteBinary(FilerBase* filer) {
    return DimWriteBinary(filer);
}

// ---- Extents and the close step -----------------------------------------------------------------------

int EntityDimensionImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    ApiObject* record = nullptr;
    // An undrawn dimension, or one whose block cannot be opened, answers the open's status and
    // leaves outPair untouched.
    if (const int status = ObjectOpen(&record, blockId_, kOpenForRead, 0); status != kStatusOk) return status;
    BlockEntitiesExtents(static_cast<ApiBlockRecord*>(record), outPair);
    entity_dimension_detail::CloseOwnOpen(record);
    // The placement: the plane's axes turned by the block rotation about the normal, then the scale.
    Transform34 fromNormal;
    TransformFromNormal(&fromNormal, &normal_);
    // The first two matrix columns are the images of the x and y axes, that is, the directions of
    // the dimension's plane in world space.
    const Vector3 planeX(fromNormal.m[0][0], fromNormal.m[1][0], fromNormal.m[2][0]);
    const Vector3 planeY(fromNormal.m[0][1], fromNormal.m[1][1], fromNormal.m[2][1]);
    // The angle is in radians. At a quarter turn s is 1 and c is 0, so the first axis becomes
    // planeY and the second becomes planeX reversed.
    const double s = std::sin(blockRotation_);
    const double c = std::cos(blockRotation_);
    const Vector3 axes[2] = {
        Vector3(c * planeX.x + s * planeY.x, c * planeX.y + s * planeY.y, c * planeX.z + s * planeY.z),
        Vector3(c * planeY.x - s * planeX.x, c * planeY.y - s * planeX.y, c * planeY.z - s * planeX.z),
    };
    const Point3 origin(blockInsertPoint_.x, blockInsertPoint_.y, 0.0);
    const double scales[3] = {blockScale_.sx, blockScale_.sy, blockScale_.sz};
    Transform34 placement;
    TransformFromInsertion(&placement, &origin, scales, axes, nullptr);
    // Until here outPair holds the box in the block's own coordinates; this replaces it with the
    // box of the placed block.
    BoxTransform(placement, outPair);
    return kStatusOk;
}

void EntityDimensionImpl::AfterClose() {
    const DimensionServices& services = entity_dimension_detail::g_dimensionServices;
    // All conditions must hold together. pictureFromFile_ keeps a picture taken from a file until
    // a setter or TransformBy clears it through AssertWriteWhole.
    if ((Flags() & kDbFlagGraphicsChanged) && !IsErased() && EntityCompanionGet(this) && !IsWalking() &&
        services.pictureRebuild && !pictureFromFile_) {
        // The calls nest: the editing state is saved first and released last, with the legacy
        // bracket inside it around the rebuild. Each helper is optional by itself, and the release
        // is called even with a null state.
        void* state = services.editStateCreate ? services.editStateCreate() : nullptr;
        if (services.legacyBegin) services.legacyBegin(PublicObject());
        services.pictureRebuild(PublicObject());
        if (services.legacyEnd) services.legacyEnd(PublicObject());
        if (services.editStateRelease) services.editStateRelease(state);
    }
    // Runs whether or not a picture was rebuilt, and comes last so that the base step finds the
    // new picture in place.
    EntityImpl::AfterClose();
}

EntityDimensionImpl* EntityDimensionImplOf(DbObjectImpl* impl) {
    if (!impl) return nullptr;
    // KindCast makes the class decision, and its null result passes through the outer cast
    // unchanged. Callers must test the answer before using it.
    return static_cast<EntityDimensionImpl*>(
        KindCast(static_cast<ObjectBase*>(impl), EntityDimensionImplClassDesc()));
}

// Each class value must be paired with the create function of the same kind; the factory uses this
// pairing to make the implementation object.
void DimensionMakersInstall() {
    ObjectFactoryMakerInstall(ApiClass::kDimRotated, &EntityDimRotatedImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kDimAligned, &EntityDimAlignedImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kDimAngularLines, &EntityDimAngularLinesImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kDimDiameter, &EntityDimDiameterImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kDimRadius, &EntityDimRadiusImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kDimAngularPoints, &EntityDimAngularPointsImplCreate);
    ObjectFactoryMakerInstall(ApiClass::kDimOrdinate, &EntityDimOrdinateImplCreate);
}

// ---- Transform ------------------------------------------------------------------------------------------

int EntityDimensionImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    EntityPlaneMap map;
    if (EntityPlaneMapMake(matrix, normal_, &map) != kStatusOk) return kStatusBadArgument;
    // The new placement is worked out in locals, so a matrix that has no valid image for it
    // returns before any geometry is stored.
    double rotation = blockRotation_;
    Scale3 scale = blockScale_;
    if (const int status = EntityPlaneMapPlacement(map, blockRotation_, blockScale_, &rotation, &scale);
        status != kStatusOk) {
        return status;
    }
    // Both points must be mapped before either is stored, since PlanePoint reads the shared
    // elevation_. They start at the same height above the plane, so the z of the text serves for
    // both.
    const Point3 text = EntityPlaneMapPoint(map, PlanePoint(textPosition_));
    const Point3 insert = EntityPlaneMapPoint(map, PlanePoint(blockInsertPoint_));
    textPosition_ = Point2(text.x, text.y);
    blockInsertPoint_ = Point2(insert.x, insert.y);
    elevation_ = text.z;
    blockRotation_ = rotation;
    blockScale_ = scale;
    // Zero stands for no direction set; mapping it would turn that into a real angle under a
    // rotating matrix.
    if (horizontalDirection_ != 0.0) horizontalDirection_ = EntityPlaneMapAngle(map, horizontalDirection_);
    // The kind's hook runs while normal_ is still the old one, though the base's points, elevation
    // and placement are already new. A kind that needs the new normal must take it from the map.
    DimTransformPoints(matrix, map);
    normal_ = map.normal;
    return kStatusOk;
}

void EntityDimensionImpl::DimTransformPoints(const Matrix44&, const EntityPlaneMap&) {}

}  // namespace drafter
