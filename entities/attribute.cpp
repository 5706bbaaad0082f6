// Attributes and attribute definitions.
#include "entities/attribute.h"

#include <cstring>

#include "entities/tagged_read.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "entities/seq_end.h"
#include "entities/vertex.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {
namespace entity_attribute_detail {

// A MemAlloc copy of a text, or null for null; a failed copy is a fatal report with the status text.
char* CopyOwnedText(const char* text) {
    // Null passes through as null, so a tag or prompt that was never set stays distinguishable
    // from one that was set.
    if (!text) return nullptr;
    // The count takes in the terminator: "ABC" needs 4 bytes, and the memcpy below then copies the
    // zero along with the letters.
    const std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemAlloc(n));
    if (!copy) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusOutOfMemory));
    std::memcpy(copy, text, n);
    return copy;
}

// Replaces an owned text by a converted copy of another.
void StoreConverted(char** owner, const char* text) {
    // The copy is made before the old text is freed, so the argument may point into the text being
    // replaced, as TagField() or PromptField() would give it. Freeing first would leave the copy
    // reading released memory.
    char* copy = CopyOwnedText(text);
    MemFree(*owner);
    *owner = copy;
    // Conversion runs on the owned copy, so the caller's text is not altered. A null text clears
    // the field and has nothing to convert.
    if (copy) ConvertTextInPlace(copy);
}

}  // namespace entity_attribute_detail

// ---- EntityAttributeImpl ------------------------------------------------------------------------------

EntityAttributeImpl::EntityAttributeImpl(ApiObject* publicObject) : EntityTextImpl(publicObject) {
    // The flag is ORed into the flags the text base has already set; assigning it alone would drop
    // those. The definition's constructor takes this bit off again.
    SetFlags(Flags() | kDbFlagSubEntity);
}

EntityAttributeImpl::~EntityAttributeImpl() {
    MemFree(tagString_);
}

ClassDescriptor* EntityAttributeImpl::ClassDesc() const {
    return EntityAttributeImplClassDesc();
}

std::uint32_t EntityAttributeImpl::ClassFlags() const {
    return kSubEntityClassFlags;
}

// The result is kStatusOk whatever the open state, so the getters ignore it; any reaction to an
// object that is not open has to come from EntityCheckOpen.
int EntityAttributeImpl::AttributeCheckOpen() {
    EntityCheckOpen(this);
    return kStatusOk;
}

char* EntityAttributeImpl::AttributeGetTag() {
    AttributeCheckOpen();
    return entity_attribute_detail::CopyOwnedText(tagString_);
}

int EntityAttributeImpl::AttributeSetTag(const char* tag) {
    AssertWriteWhole();
    // StoreConverted frees the former tag, so a pointer taken earlier from TagField() must not be
    // used after this call.
    entity_attribute_detail::StoreConverted(&tagString_, tag);
    return kStatusOk;
}

// The shared body of the four flag setters. Any nonzero flag sets the bit and zero clears it,
// leaving the other bits alone: from 5 (invisible and verifiable), setting bit 8 gives 13, and
// clearing bit 4 gives 1. The cast brings the int result of the bit operators back to one byte.
int EntityAttributeImpl::SetFlagBit(std::uint8_t bit, int flag) {
    AssertWriteWhole();
    attributeFlags_ = static_cast<std::uint8_t>(flag ? (attributeFlags_ | bit) : (attributeFlags_ & ~bit));
    return kStatusOk;
}

int EntityAttributeImpl::AttributeIsInvisible() {
    AttributeCheckOpen();
    return (attributeFlags_ & kAttributeInvisible) ? 1 : 0;
}

int EntityAttributeImpl::AttributeSetInvisible(int flag) {
    return SetFlagBit(kAttributeInvisible, flag);
}

int EntityAttributeImpl::AttributeIsConstant() {
    AttributeCheckOpen();
    return (attributeFlags_ & kAttributeConstant) ? 1 : 0;
}

int EntityAttributeImpl::AttributeSetConstant(int flag) {
    return SetFlagBit(kAttributeConstant, flag);
}

int EntityAttributeImpl::AttributeIsVerifiable() {
    AttributeCheckOpen();
    return (attributeFlags_ & kAttributeVerifiable) ? 1 : 0;
}

int EntityAttributeImpl::AttributeSetVerifiable(int flag) {
    return SetFlagBit(kAttributeVerifiable, flag);
}

// The masked bit is turned into 0 or 1, so callers get 1 here and not the bit's own value 8. The
// other three flag getters do the same.
int EntityAttributeImpl::AttributeIsPreset() {
    AttributeCheckOpen();
    return (attributeFlags_ & kAttributePreset) ? 1 : 0;
}

int EntityAttributeImpl::AttributeSetPreset(int flag) {
    return SetFlagBit(kAttributePreset, flag);
}

std::uint16_t EntityAttributeImpl::AttributeGetFieldLength() {
    AttributeCheckOpen();
    return fieldLength_;
}

int EntityAttributeImpl::AttributeSetFieldLength(std::uint16_t length) {
    AssertWriteWhole();
    fieldLength_ = length;
    return kStatusOk;
}

ObjectId* EntityAttributeImpl::GetBlockId(ObjectId* outId) {
    *outId = SubEntityBlockId(this);
    return outId;
}

EntityAccessData* EntityAttributeImpl::ResetAccessData() {
    return SubEntityResetAccessData(this);
}

const char* EntityAttributeImpl::AlignmentText() {
    return textString_;
}

// Runs in the close step while the open mode and change flags of the finished open can still be
// read. Both must hold: a read open, or a write open that changed nothing, leaves the alignment as
// it is. AlignmentText() is virtual, which lets a definition align on its tag through this same
// method.
void EntityAttributeImpl::AlignIfChanged() {
    if (OpenMode() != kOpenModeWrite) return;
    if (!(Flags() & (kDbFlagModified | kDbFlagGraphicsChanged))) return;
    TextAdjustAlignment(AlignmentText());
}

// The order matters: alignment may still move the text, so it comes before the graphics
// notification, and the block reference is told last, when the attribute is in its final state.
void EntityAttributeImpl::AfterClose() {
    AlignIfChanged();
    NotifyGraphics();
    SubEntityNotifyOwner(this);
}

int EntityAttributeImpl::ReadBinary(FilerBase* filer) {
    // The text part comes first in the stream, and its failure ends the read before the tag is
    // touched.
    if (const int status = EntityTextImpl::ReadBinary(filer); status != kStatusOk) return status;
    // The old tag is released and the pointer nulled before the read, so a read that stores
    // nothing cannot leave the field pointing to freed memory, which the destructor would free a
    // second time.
    MemFree(tagString_);
    tagString_ = nullptr;
    filer->ReadString(&tagString_);
    filer->ReadUInt16(&fieldLength_);
    filer->ReadByte(&attributeFlags_);
    return filer->Status();
}

// The order of text part, tag, field length and flags must stay matched with ReadBinary, because
// the values carry no codes to tell them apart.
int EntityAttributeImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityTextImpl::WriteBinary(filer); status != kStatusOk) return status;
    filer->WriteString(tagString_ ? tagString_ : "");
    filer->WriteUInt16(fieldLength_);
    return filer->WriteByte(attributeFlags_);
}

// Serves both classes: the marker names the subsection, and withPrompt decides whether the prompt
// code is written at all. A definition without a prompt still writes the code, since the null is
// replaced before it reaches the filer.
int EntityAttributeImpl::WriteAttributeCodes(FilerStub* filer, const char* marker, const char* prompt,
                                             bool withPrompt) {
    // Both text sections directly: no second text marker and no text code 73.
    if (const int status = EntityTextImpl::TextWriteTaggedMain(filer); status != kStatusOk) return status;
    if (const int status = EntityTextImpl::TextWriteTaggedGeometry(filer); status != kStatusOk) return status;
    // A nonzero variant writes the optional codes regardless of value. With variant 0 the field
    // length is left out, and the vertical mode appears only when it is not 0.
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, marker);
    if (withPrompt) filer->WriteGroupText(kAttributeCodePrompt, prompt ? prompt : "");
    filer->WriteGroupText(kAttributeCodeTag, tagString_ ? tagString_ : "");
    filer->WriteGroupInt16(kAttributeCodeFlags, static_cast<std::int16_t>(attributeFlags_));
    if (variant) filer->WriteGroupInt16(kAttributeCodeFieldLength, static_cast<std::int16_t>(fieldLength_));
    // The vertical mode is a field of the text base, but it is written here, within the
    // attribute's subsection, and ReadAttributeCodes sets it back from the same code.
    if (variant || verticalMode_ != 0) filer->WriteGroupInt16(kAttributeCodeVerticalMode, verticalMode_);
    return filer->Status();
}

int EntityAttributeImpl::WriteGroupCodes(FilerStub* filer) {
    return WriteAttributeCodes(filer, kAttributeSubclassMarker, nullptr, false);
}

int EntityAttributeImpl::ReadAttributeCodes(FilerStub* filer, const char* marker, char** prompt) {
    // The text subsection precedes the attribute's marker, so it has to be consumed before
    // TaggedSubsectionRead looks for that marker.
    if (TextReadTaggedMain(filer) != kStatusOk) return filer->Status();
    // The callback gets one item at a time and stores it by its code, so the codes may come in any
    // order. A field whose code is absent keeps the value it had.
    return TaggedSubsectionRead(filer, marker, [&](const TypedValue& item) {
        const char* text = item.value.text ? item.value.text : "";
        switch (item.code) {
            case kAttributeCodePrompt:
                // An attribute passes null here, so a prompt code in its record is skipped; a
                // definition passes the address of its own field.
                if (prompt) {
                    MemFree(*prompt);
                    *prompt = entity_attribute_detail::CopyOwnedText(text);
                }
                break;
            case kAttributeCodeTag:
                MemFree(tagString_);
                // The tag is kept as it was read; the ConvertTextInPlace step of AttributeSetTag
                // is not run on this path. Freeing the old text first means a repeated code leaves
                // the last tag and leaks none.
                tagString_ = entity_attribute_detail::CopyOwnedText(text);
                break;
            case kAttributeCodeFlags:
                // Only the low byte is kept: 9 gives invisible and preset, and 0x109 gives the
                // same 9.
                attributeFlags_ = static_cast<std::uint8_t>(item.value.int16);
                break;
            case kAttributeCodeFieldLength:
                fieldLength_ = static_cast<std::uint16_t>(item.value.int16);
                break;
            case kAttributeCodeVerticalMode:
                verticalMode_ = item.value.int16;
                break;
            default:
                break;
        }
    });
}

int EntityAttributeImpl::ReadGroupCodes(FilerStub* filer) {
    return ReadAttributeCodes(filer, kAttributeSubclassMarker, nullptr);
}

// ---- EntityAttributeDefImpl ---------------------------------------------------------------------------

EntityAttributeDefImpl::EntityAttributeDefImpl(ApiObject* publicObject) : EntityAttributeImpl(publicObject) {
    // The base constructor has just set this flag; it is removed here because a definition is
    // owned directly by its block record.
    SetFlags(Flags() & ~kDbFlagSubEntity);
}

EntityAttributeDefImpl::~EntityAttributeDefImpl() {
    // Only the prompt is released here; the base destructor, which runs next, frees the tag.
    MemFree(promptString_);
}

ClassDescriptor* EntityAttributeDefImpl::ClassDesc() const {
    return EntityAttributeDefImplClassDesc();
}

char* EntityAttributeDefImpl::AttributeDefGetPrompt() {
    AttributeCheckOpen();
    return entity_attribute_detail::CopyOwnedText(promptString_);
}

int EntityAttributeDefImpl::AttributeDefSetPrompt(const char* prompt) {
    AssertWriteWhole();
    entity_attribute_detail::StoreConverted(&promptString_, prompt);
    return kStatusOk;
}

ObjectId* EntityAttributeDefImpl::GetBlockId(ObjectId* outId) {
    // The qualified call steps over EntityAttributeImpl's version, which would look for the block
    // through a block reference that a definition does not have.
    return EntityImpl::GetBlockId(outId);
}

EntityAccessData* EntityAttributeDefImpl::ResetAccessData() {
    return EntityImpl::ResetAccessData();
}

const char* EntityAttributeDefImpl::AlignmentText() {
    ApiDatabase* database = Database();
    if (database) {
        // The owner starts as null and is tested for null before the comparisons, so a definition
        // without an owner cannot match a space record and falls through to its value.
        ObjectId owner = kNullObjectId;
        OwnerId(&owner);
        if (owner != kNullObjectId &&
            (owner == DatabaseSpaceBlockRecordId(database, kSpaceBlockRecordFirst) ||
             owner == DatabaseSpaceBlockRecordId(database, kSpaceBlockRecordSecond))) {
            return tagString_;
        }
    }
    return textString_;
}

void EntityAttributeDefImpl::AfterClose() {
    AlignIfChanged();
    NotifyGraphics();
}

int EntityAttributeDefImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityAttributeImpl::ReadBinary(filer); status != kStatusOk) return status;
    MemFree(promptString_);
    promptString_ = nullptr;
    // The prompt follows everything the attribute base reads, in the order in which WriteBinary
    // puts it out.
    filer->ReadString(&promptString_);
    return filer->Status();
}

int EntityAttributeDefImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityAttributeImpl::WriteBinary(filer); status != kStatusOk) return status;
    filer->WriteString(promptString_ ? promptString_ : "");
    return filer->Status();
}

int EntityAttributeDefImpl::WriteGroupCodes(FilerStub* filer) {
    return WriteAttributeCodes(filer, kAttributeDefSubclassMarker, promptString_, true);
}

int EntityAttributeDefImpl::ReadGroupCodes(FilerStub* filer) {
    // The field's address is passed down because the base, which does the reading, has no prompt
    // member of its own.
    return ReadAttributeCodes(filer, kAttributeDefSubclassMarker, &promptString_);
}

DbObjectImpl* EntityAttributeImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityAttributeImpl>(object);
}

DbObjectImpl* EntityAttributeDefImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityAttributeDefImpl>(object);
}

}  // namespace drafter
