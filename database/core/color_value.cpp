/*
 * Keeps a colour index either inside a ColorValue's own word or in a ColorObject that several
 * values share, and files both forms. The value's operations ask Shared() which form the word has
 * and then work on the object or on the word itself. A shared colour is filed in binary as a
 * marker followed by the object's own data, which passes through the embedded helpers and then the
 * object's begin step. Constructors, assignment and ReleaseShared keep the object's count in step
 * with the values holding it, and that count decides when an object made by Read is deleted.
 */
#include "database/core/color_value.h"

#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "foundation/status.h"
#include "foundation/text_string.h"

namespace drafter {

// ---- Value filing ----------------------------------------------------------------------------------------

namespace {

void FlagsSet(FilerBase* filer, std::uint32_t bits) {
    // A filer without a status record is passed over silently, so the begin steps still answer its
    // status.
    if (FilerStatusRecord* record = filer->StatusRecord()) record->flags |= bits;
}

void FlagsClear(FilerBase* filer, std::uint32_t bits) {
    if (FilerStatusRecord* record = filer->StatusRecord()) record->flags &= ~bits;
}

// Stores a status on a filer that is still good (the first failure stands).
int FilerFail(FilerBase* filer, int status) {
    if (filer->Status() == kStatusOk) filer->SetStatus(status);
    return filer->Status();
}

}  // namespace

int ValueFilingBeginRead(FilerBase* filer) {
    FlagsSet(filer, kFilerFlagHeader);
    return filer->Status();
}

int ValueFilingBeginWrite(FilerBase* filer) {
    FlagsSet(filer, kFilerFlagHeader);
    return filer->Status();
}

int ValueFilingEmbeddedRead(ValueObject* object, FilerBase* filer) {
    // Both bits are cleared before the object runs and are not put back afterwards. A ColorObject
    // sets the header bit again in its own begin step.
    FlagsClear(filer, kFilerFlagHeader | kFilerFlagPerObject);
    object->ReadBinary(filer);
    return filer->Status();
}

int ValueFilingEmbeddedWrite(ValueObject* object, FilerBase* filer) {
    FlagsClear(filer, kFilerFlagHeader | kFilerFlagPerObject);
    object->WriteBinary(filer);
    return filer->Status();
}

int ValueFilingBeginCodesRead(FilerStub*) {
    return 1;
}
int ValueFilingBeginCodesWrite(FilerStub*) {
    return 1;
}
int ValueFilingBeginCodesEmbeddedRead(ValueObject*, FilerStub*) {
    return 1;
}
int ValueFilingBeginCodesEmbeddedWrite(ValueObject*, FilerStub*) {
    return 1;
}

// ---- ColorObject -----------------------------------------------------------------------------------------

DRAFTER_DEFINE_CLASS(ColorObject, kColorObjectClassName, "ObjectBase")

ColorObject::ColorObject() {
    ColorObjectClassRegister();
}

ObjectBase* ColorObject::CopyFrom(const ObjectBase* other) {
    if (other && other != this && other->ClassDesc() && KindCast<ColorObject>(other)) {
        const auto* source = static_cast<const ColorObject*>(other);
        refCount_ = source->refCount_;
        index_ = source->index_;
    }
    return this;
}

int ColorObject::ReadBinary(FilerBase* filer) {
    if (ValueFilingBeginRead(filer) != kStatusOk) return filer->Status();
    return ReadBinaryData(filer);
}

int ColorObject::WriteBinary(FilerBase* filer) {
    if (ValueFilingBeginWrite(filer) != kStatusOk) return filer->Status();
    return WriteBinaryData(filer);
}

int ColorObject::ReadBinaryData(FilerBase* filer) {
    std::int16_t index = 0;
    // The word goes through a local so that a failed read leaves the old index in place. It is
    // stored directly, without the range test of SetIndex.
    if (filer->ReadInt16(&index) == kStatusOk) index_ = index;
    return filer->Status();
}

int ColorObject::WriteBinaryData(FilerBase* filer) {
    filer->WriteInt16(index_);
    return filer->Status();
}

ColorObject* ColorObject::AddRef() {
    ++refCount_;
    return this;
}

int ColorObject::Release() {
    // The count stops at 0, so a further release answers 0 again.
    if (refCount_ > 0) --refCount_;
    return refCount_;
}

std::int16_t ColorObject::GetIndex() const {
    return index_;
}

int ColorObject::SetIndex(int index) {
    if (index < 0 || index > kColorIndexMax) return kStatusValueOutOfRange;
    index_ = static_cast<std::int16_t>(index);
    return kStatusOk;
}

int ColorObject::ReadCodes(FilerStub* filer) {
    TypedValueNode item{};
    const int status = filer->ReadNext(&item);
    // End of data is let through to the code test below, which reports the item unless it carries
    // the colour code.
    if (status != kStatusOk && status != kStatusEndOfData) return status;
    if (item.item.code != kGroupCodeColor) {
        char format[kGroupCodeMessageSize];
        GroupCodeMessageText(kGroupMsgUnexpectedCode, format);
        return filer->Report(kStatusUnexpectedGroupCode, format, static_cast<int>(item.item.code),
                             static_cast<int>(kGroupCodeColor));
    }
    // Going through SetIndex applies the range: 256 is stored, while 257 is refused, reported on
    // the filer and leaves the old index.
    const int refused = SetIndex(item.item.value.int16);
    if (refused != kStatusOk) return filer->Report(refused, nullptr);
    return filer->Status();
}

int ColorObject::WriteCodes(FilerStub* filer) {
    return filer->WriteGroupInt16(kGroupCodeColor, index_);
}

namespace {

TextString* NewName(const char* name) {
    auto* text = new TextString();
    if (text) text->Assign(name);
    return text;
}

}  // namespace

TextString* ColorObjectClassName() {
    return NewName(kColorObjectClassName);
}

TextString* ColorObjectRecordName() {
    return NewName(kColorObjectRecordName);
}

// ---- ColorValue ------------------------------------------------------------------------------------------

namespace {

// The added 1 makes the word odd, which marks it as an index and not a pointer: index 7 becomes
// 15, and 15 >> 1 gives 7 back.
constexpr std::uintptr_t ImmediateWord(int index) {
    return static_cast<std::uintptr_t>(index) * 2 + 1;
}

}  // namespace

ColorValue::ColorValue() : word_(ImmediateWord(0)) {}

ColorValue::ColorValue(const ColorValue& other) : word_(other.word_) {
    if (ColorObject* object = Shared()) word_ = reinterpret_cast<std::uintptr_t>(object->AddRef());
}

// A null object gives a plain index 0, because an even word of 0 would read as a null pointer in
// Shared().
ColorValue::ColorValue(ColorObject* object) : word_(ImmediateWord(0)) {
    if (object) word_ = reinterpret_cast<std::uintptr_t>(object->AddRef());
}

ColorValue ColorValue::operator=(const ColorValue& other) {
    // The source's reference is taken before the target's is given up, so that assigning a value to
    // itself keeps its object.
    std::uintptr_t word = other.word_;
    if (ColorObject* object = other.Shared()) word = reinterpret_cast<std::uintptr_t>(object->AddRef());
    ReleaseShared();
    word_ = word;
    // The answer is a separate value, so with a shared object it holds one more reference until it
    // is destroyed.
    return ColorValue(*this);
}

ColorValue::~ColorValue() {
    ReleaseShared();
}

ColorObject* ColorValue::Shared() const {
    if (word_ & 1u) return nullptr;
    return reinterpret_cast<ColorObject*>(word_);
}

void ColorValue::ReleaseShared() {
    ColorObject* object = Shared();
    if (!object) return;
    // An object without the freed-by-values mark stays alive at count 0 for its owner, who must
    // keep it until the last value has let it go.
    if (object->Release() == 0 && object->FreedByValues()) delete object;
    // Back to an immediate index, so that a second call or the destructor does not release the
    // same object twice.
    word_ = ImmediateWord(0);
}

std::int16_t ColorValue::Get() const {
    if (const ColorObject* object = Shared()) return object->GetIndex();
    return static_cast<std::int16_t>(word_ >> 1);
}

int ColorValue::Set(int index) {
    if (index < 0 || index > kColorIndexMax) return kStatusValueOutOfRange;
    // The object is changed in place and the word stays as it is, so the value goes on sharing.
    if (ColorObject* object = Shared()) return object->SetIndex(index);
    word_ = ImmediateWord(index);
    return kStatusOk;
}

int ColorValue::Write(FilerBase* filer) const {
    if (ColorObject* object = Shared()) {
        // The marker 265 lies above the largest index Set accepts, 256, so a reader can tell it
        // from such an index.
        if (filer->WriteInt16(kColorSharedMarker) != kStatusOk) return filer->Status();
        return ValueFilingEmbeddedWrite(object, filer);
    }
    filer->WriteInt16(static_cast<std::int16_t>(word_ >> 1));
    return filer->Status();
}

int ColorValue::Read(FilerBase* filer) {
    std::int16_t word = 0;
    if (filer->ReadInt16(&word) != kStatusOk) return filer->Status();
    if (word == kColorSharedMarker) {
        ColorObject* object = Shared();
        if (!object) {
            // An immediate value has no object to read into: it makes one of its own and holds it.
            object = new ColorObject();
            if (!object) return FilerFail(filer, kStatusOutOfMemory);
            object->SetFreedByValues(true);
            // The value takes its reference before the data is read, so the new object is released
            // with the value even when that read fails.
            word_ = reinterpret_cast<std::uintptr_t>(object->AddRef());
        }
        return ValueFilingEmbeddedRead(object, filer);
    }
    // Unlike Set, a plain index read here takes this value out of the sharing; the other values
    // keep the object and its colour.
    ReleaseShared();
    // The unsigned cast keeps just the 16 bits read: -1 becomes 65535 and is stored as 131071, and
    // Get narrows it back to -1.
    word_ = ImmediateWord(static_cast<std::uint16_t>(word));
    return filer->Status();
}

}  // namespace drafter
