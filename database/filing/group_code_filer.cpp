/*
 * Reads tagged group items one by one and splits them into header fields it keeps, structural
 * codes it stops at, and ordinary items it delivers. ReadNext does the sorting; the at-tests peek
 * through ReadAhead and, on a match, lift the end-of-data status so that reading can go on. They
 * share the current item, the push-back flag, the one-shot pass code and the status. After a
 * structural stop ReadNext delivers nothing until a matching at-test or a status reset. The range
 * table fixes each code's value kind, and with it which values own memory.
 */
#include "database/filing/group_code_filer.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>

#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

// ---- Value kinds -----------------------------------------------------------------------------------------

const GroupCodeRange kGroupCodeRanges[kGroupCodeRangeCount] = {
    {-5, -5, kGroupKindNone},
    {-4, -4, kGroupKindText},
    {-3, -3, kGroupKindNone},
    {-2, -1, kGroupKindInt32},
    {0, 9, kGroupKindText},
    {10, 18, kGroupKindPoint},
    {20, 59, kGroupKindReal},
    {60, 79, kGroupKindInt16},
    {90, 99, kGroupKindInt32},
    {100, 100, kGroupKindText},
    {102, 102, kGroupKindText},
    {105, 105, kGroupKindText},
    {110, 112, kGroupKindPoint},
    {120, 149, kGroupKindReal},
    {170, 179, kGroupKindInt16},
    // 210 the normal; 211 and 212 further directions and offsets (a leader's horizontal direction and
    // annotation offset).
    {210, 219, kGroupKindPoint},
    {220, 239, kGroupKindReal},
    {270, 279, kGroupKindInt16},
    {280, 299, kGroupKindInt16Small},
    {300, 309, kGroupKindText},
    {310, 319, kGroupKindChunk},
    {320, 329, kGroupKindHandle},
    {330, 339, kGroupKindSoftPointer},
    {340, 349, kGroupKindHardPointer},
    {350, 359, kGroupKindSoftOwner},
    {360, 369, kGroupKindHardOwner},
    {999, 999, kGroupKindText},
    {1000, 1003, kGroupKindText},
    {1004, 1004, kGroupKindChunk},
    {1005, 1005, kGroupKindHandle},
    {1006, 1009, kGroupKindText},
    {1010, 1013, kGroupKindPoint},
    {1040, 1042, kGroupKindReal},
    {1060, 1070, kGroupKindInt16},
    {1071, 1071, kGroupKindInt32},
};

namespace {

// Both limits are inclusive, hence the 1. Each range of the table must lie between them, because
// KindArray writes at code minus lowest without a bounds test.
constexpr int kSpan = kGroupCodeHighest - kGroupCodeLowest + 1;

// The lookup array, one entry per code of the span, built on first use.
const std::array<std::uint8_t, kSpan>& KindArray() {
    static const std::array<std::uint8_t, kSpan> kinds = [] {
        std::array<std::uint8_t, kSpan> a{};
        // Filling first makes the gaps between ranges, such as 80 to 89 or 101, answer unknown.
        a.fill(kGroupKindUnknown);
        for (const GroupCodeRange& range : kGroupCodeRanges) {
            for (int code = range.first; code <= range.last; ++code) {
                a[static_cast<std::size_t>(code - kGroupCodeLowest)] = static_cast<std::uint8_t>(range.kind);
            }
        }
        return a;
    }();
    return kinds;
}

}  // namespace

int GroupCodeValueKind(int code) {
    // The test must come before the lookup: a code below the lowest would turn into a huge index
    // once cast to an unsigned type.
    if (code < kGroupCodeLowest || code > kGroupCodeHighest) return kGroupKindUnknown;
    return KindArray()[static_cast<std::size_t>(code - kGroupCodeLowest)];
}

// Frees only what the value owns, a text or a chunk's bytes, and leaves the node itself to its
// holder. The kind comes from the code, so the code must still be the one the value was stored
// under. The pointer is cleared so that a second call finds nothing to free.
void GroupValueFree(TypedValueNode* item) {
    if (!item) return;
    switch (GroupCodeValueKind(item->item.code)) {
        case kGroupKindText:
            MemFree(item->item.value.text);
            item->item.value.text = nullptr;
            break;
        case kGroupKindChunk:
            MemFree(item->item.value.chunk.bytes);
            item->item.value.chunk.bytes = nullptr;
            break;
        default:
            break;
    }
}

// ---- Messages --------------------------------------------------------------------------------------------

namespace {

// The texts of group 674 while the message file is not open (the same as in the file).
const char* const kBuiltInTexts[] = {
    "",
    "Subclass marker %s expected.",
    "Group code %d met where group code %d was expected.",
    "No error.",
    "Zero handle %s in group-code input.",
    "End of object.",
    "Start of subclass %s.",
    "Start of extended data.",
    "The group item is not a handle.",
};

// Formats into a fixed buffer, cutting what does not fit.
struct BoundedText {
    char* buffer;
    std::size_t size;  // including the NUL
    std::size_t used;
};

int BoundedWrite(void* user, const char* text, int length) {
    auto* out = static_cast<BoundedText*>(user);
    if (length <= 0) return 0;
    // With size 8 and 5 bytes used, room is 2: a piece of 4 characters stores 2, and used becomes
    // 7. The cut is not reported; the formatter gets 0 either way.
    const std::size_t room = out->size - 1 - out->used;
    const std::size_t n = static_cast<std::size_t>(length) < room ? static_cast<std::size_t>(length) : room;
    std::memcpy(out->buffer + out->used, text, n);
    out->used += n;
    return 0;
}

// Formats the arguments into the bounded buffer and ends it.
void FormatInto(BoundedText* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatCore(&BoundedWrite, out, format, args);
    va_end(args);
    out->buffer[out->used] = '\0';
}

// A copy of the text for a header holder; a failed copy is a programming-level failure of the reader.
char* CopyText(const char* text) {
    // A null text gives a null copy, so ReplaceText with null empties the holder.
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemAlloc(n));
    if (!copy) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusOutOfMemory));
    std::memcpy(copy, text, n);
    return copy;
}

void ReplaceText(char** holder, const char* text) {
    // A holder whose block already fits the text takes it in place (objects of a file mostly repeat their
    // layer and linetype names).
    if (text && *holder) {
        const std::size_t n = std::strlen(text) + 1;
        const std::ptrdiff_t room = MemBlockSize(*holder);
        if (room >= 0 && static_cast<std::size_t>(room) >= n) {
            // memmove, since the text may lie inside the holder's own block.
            std::memmove(*holder, text, n);
            return;
        }
    }
    // The copy is made before the old block is freed, so the text may still point into that block.
    char* copy = CopyText(text);
    MemFree(*holder);
    *holder = copy;
}

}  // namespace

char* GroupCodeMessageText(int item, char* out) {
    out[0] = '\0';
    // The bound also guards the index into kBuiltInTexts, whose entries must therefore stay in the
    // order of the item numbers. Any other item leaves out empty. The caller's buffer must hold
    // kGroupCodeMessageSize bytes.
    if (item < 1 || item > kGroupMsgNotAHandle) return out;
    return MsgTextCopyOr(kGroupCodeMessageGroup, item, kBuiltInTexts[item], out, kGroupCodeMessageSize);
}

// A GroupCodeFiler checks the marker by peeking. Any other filer has to deliver the marker as its
// very next item, which this call uses up even when it does not match.
int GroupCodeSubclassAccept(FilerStub* filer, const char* marker) {
    if (GroupCodeFiler* reader = KindCast<GroupCodeFiler>(filer)) return reader->AtSubclass(marker);
    TypedValueNode item{};
    if (filer->ReadNext(&item) == kStatusOk && item.item.code == kGroupCodeSubclass && item.item.value.text &&
        std::strcmp(item.item.value.text, marker) == 0) {
        return 1;
    }
    char format[kGroupCodeMessageSize];
    GroupCodeMessageText(kGroupMsgSubclassMissing, format);
    filer->Report(kStatusNoSubclassMarker, format, marker);
    return 0;
}

// ---- GroupCodeFiler --------------------------------------------------------------------------------------

ClassDescriptor* GroupCodeFiler::ClassDesc() const {
    return GroupCodeFilerClassDesc();
}

ClassDescriptor* ClassTraits<GroupCodeFiler>::Desc() {
    return GroupCodeFilerClassDesc();
}

GroupCodeFiler::GroupCodeFiler() {
    current_.next = nullptr;
    current_.item.code = kNoGroupCode;
}

GroupCodeFiler::~GroupCodeFiler() {
    // With keepText_ off, ReleaseCurrent frees the current text directly instead of turning it
    // into the spare block.
    keepText_ = false;
    ReleaseCurrent();
    MemFreeAndNull(&spareText_);
    MemFreeAndNull(&recordType_);
    MemFreeAndNull(&linetype_);
    MemFreeAndNull(&layer_);
}

// Ends the life of the current item. With a spare of 32 bytes, a released text of 64 replaces it,
// while one of 20 is freed. The code is reset last, because the steps before need it to know the
// value's kind.
void GroupCodeFiler::ReleaseCurrent() {
    char*& text = current_.item.value.text;
    if (keepText_ && text && GroupCodeValueKind(current_.item.code) == kGroupKindText) {
        // The larger of the released text and the kept one stays for the next text item.
        const std::ptrdiff_t size = MemBlockSize(text);
        if (size > 0 && static_cast<std::size_t>(size) > spareTextSize_) {
            MemFree(spareText_);
            spareText_ = text;
            spareTextSize_ = static_cast<std::size_t>(size);
        } else {
            MemFree(text);
        }
        // Without this, GroupValueFree below would free the block that has just become the spare.
        text = nullptr;
    }
    GroupValueFree(&current_);
    current_.item.code = kNoGroupCode;
}

// Hands out a block that the caller owns, reusing the spare when it is large enough; null if the
// allocation fails. It also turns text keeping on, so a filer that never calls it frees every
// released text. Setting the spare size to 0 lets the next released text become the spare whatever
// its length.
char* GroupCodeFiler::TextStorage(std::size_t bytes) {
    keepText_ = true;
    if (spareText_ && spareTextSize_ >= bytes) {
        char* text = spareText_;
        spareText_ = nullptr;
        spareTextSize_ = 0;
        return text;
    }
    return static_cast<char*>(MemAlloc(bytes));
}

int GroupCodeFiler::Status() const {
    if (!StatusRecord()) return kStatusOutOfMemory;
    // End of data is a stop and not an error, so it answers as good here; AtGroupEnd tells the two
    // apart.
    return status_ == kStatusEndOfData ? kStatusOk : status_;
}

// Overwrites any earlier error and, unlike ReportList, leaves the current item and the push-back
// flag alone.
void GroupCodeFiler::SetStatus(int status) {
    status_ = status;
}

void GroupCodeFiler::ClearStatus() {
    status_ = kStatusOk;
}

// Answers 1 once for each push-back, telling a fetch to deliver the current item again.
int GroupCodeFiler::ConsumePushBack() {
    if (!pushedBack_) return 0;
    pushedBack_ = 0;
    return 1;
}

int GroupCodeFiler::ReportList(int code, const char* format, va_list args) {
    if (!StatusRecord()) return kStatusOutOfMemory;
    // An earlier error stands, but end of data gives way to the new code.
    if (status_ != kStatusOk && status_ != kStatusEndOfData) return status_;
    if (format) {
        char text[kGroupCodeMessageSize];
        // Formatting goes to a local buffer first, because an argument may point into message_
        // itself, for instance at a text that MessageText answered.
        BoundedText out{text, sizeof text, 0};
        va_list copy;
        va_copy(copy, args);
        FormatCore(&BoundedWrite, &out, format, copy);
        va_end(copy);
        text[out.used] = '\0';
        std::memcpy(message_, text, out.used + 1);
        messageUnset_ = false;
        // Drops a pending stop, or MessageText would overwrite this message with the stop's text.
        stopItem_ = 0;
    }
    status_ = code;
    if (code != kStatusEndOfData) {
        // The release must follow the formatting: ReadNext reports a zero handle with the current
        // item's own text as argument.
        ReleaseCurrent();
        pushedBack_ = 0;
    }
    return status_;
}

// Stops are frequent and their text is seldom asked for, so only the item number and marker are
// stored, and MessageText formats them on demand. The marker is copied, cut to the buffer, because
// the current item's text may be released before then.
int GroupCodeFiler::StopAt(int item, const char* marker) {
    if (!StatusRecord()) return kStatusOutOfMemory;
    if (status_ != kStatusOk && status_ != kStatusEndOfData) return status_;
    stopItem_ = item;
    const std::size_t length = std::min(std::strlen(marker), sizeof stopMarker_ - 1);
    std::memcpy(stopMarker_, marker, length);
    stopMarker_[length] = '\0';
    status_ = kStatusEndOfData;
    return status_;
}

const char* GroupCodeFiler::MessageText() const {
    // A pending stop is turned into text once; clearing stopItem_ makes later calls answer the
    // stored message.
    if (stopItem_ != 0) {
        char format[kGroupCodeMessageSize];
        GroupCodeMessageText(stopItem_, format);
        BoundedText out{message_, sizeof message_, 0};
        FormatInto(&out, format, stopMarker_);
        messageUnset_ = false;
        stopItem_ = 0;
    }
    if (messageUnset_) {
        GroupCodeMessageText(kGroupMsgNoError, message_);
        messageUnset_ = false;
    }
    return message_;
}

// The message text serves as the format, so the arguments must match its placeholders: the
// missing-subclass message takes one string, the not-a-handle message none.
int GroupCodeFiler::ReportMessage(int code, int item, ...) {
    char format[kGroupCodeMessageSize];
    GroupCodeMessageText(item, format);
    va_list args;
    va_start(args, item);
    const int result = ReportList(code, format, args);
    va_end(args);
    return result;
}

int GroupCodeFiler::PushBack() {
    if (!StatusRecord()) return kStatusOutOfMemory;
    if (status_ != kStatusOk) return status_;
    // Only one item can be pushed back. A second attempt answers an error but does not store it in
    // the status.
    if (pushedBack_) return kStatusIoError;
    pushedBack_ = 1;
    return kStatusOk;
}

// Loops until an item is left for the caller, a structural code stops it, or the source ends.
// Header fields and comments are absorbed on the way. With a null out the item only becomes
// current, which is how ReadAhead peeks.
int GroupCodeFiler::ReadNext(TypedValueNode* out) {
    if (!StatusRecord()) {
        if (out) out->item.code = kNoGroupCode;
        return kStatusOutOfMemory;
    }
    for (;;) {
        if (status_ != kStatusOk) {
            if (out) out->item.code = kNoGroupCode;
            return status_;
        }
        // A pushed-back item is still to be delivered, so its value must survive until the fetch.
        if (!pushedBack_) ReleaseCurrent();
        if (!FetchRawItem()) {
            if (out) out->item.code = kNoGroupCode;
            return status_;
        }
        const std::int16_t code = current_.item.code;
        // An at-test that succeeded sets the pass code so that the structural item it found is
        // delivered instead of stopping the reader again. It is cleared just below, whatever item
        // came, so it covers one item only.
        const bool pass = (passCode_ != kNoGroupCode && code == passCode_) ||
                          (xdataMode_ == 0 && code == kGroupCodeApplication);
        passCode_ = kNoGroupCode;

        if (stopAtStructure_ && !pass) {
            // Nothing is delivered at a structural code; the item stays current for the at-tests.
            if (out && (code == kGroupCodeExtendedData || code == kGroupCodeRecordType ||
                        code == kGroupCodeSubclass || code == kGroupCodeApplication)) {
                out->item.code = kNoGroupCode;
            }
            switch (code) {
                case kGroupCodeExtendedData:
                    return StopAt(kGroupMsgExtendedData, "");
                case kGroupCodeRecordType:
                    // Pushed back so that the item is fetched again once AtObjectEnd has lifted
                    // the status.
                    pushedBack_ = 1;
                    return StopAt(kGroupMsgObjectEnd, "");
                // Not pushed back: once AtSubclass accepts the marker, the next read releases it
                // and moves on to the subclass's first item.
                case kGroupCodeSubclass: {
                    const char* marker = current_.item.value.text;
                    return StopAt(kGroupMsgSubclassStart, marker ? marker : "");
                }
                case kGroupCodeApplication:
                    pushedBack_ = 1;
                    return StopAt(kGroupMsgExtendedData, "");
                default:
                    break;
            }
        }

        bool consumed = false;
        if (readHeader_) {
            const TypedValueData& value = current_.item.value;
            switch (code) {
                case kGroupCodeEntityName:
                    entityName_ = value.int32;
                    consumed = true;
                    break;
                case kGroupCodeRecordType:
                    if (KeepRecordType()) {
                        ReplaceText(&recordType_, value.text);
                        consumed = true;
                    }
                    break;
                case kGroupCodeHandle: {
                    const char* text = value.text;
                    handle_ = Handle64FromHex(text);
                    if (Handle64IsNull(handle_)) {
                        // The report sets the status and releases the current item, so the code
                        // falls through to the end, where out receives an item without a code and
                        // the error is answered.
                        ReportMessage(kStatusZeroHandle, kGroupMsgZeroHandle, text ? text : "");
                    } else {
                        consumed = true;
                    }
                    break;
                }
                case kGroupCodeLinetype:
                    ReplaceText(&linetype_, value.text);
                    consumed = true;
                    break;
                case kGroupCodeLayer:
                    ReplaceText(&layer_, value.text);
                    consumed = true;
                    break;
                case kGroupCodeElevation:
                    elevation_ = value.real;
                    consumed = true;
                    break;
                case kGroupCodeThickness:
                    thickness_ = value.real;
                    consumed = true;
                    break;
                case kGroupCodeLinetypeScale:
                    linetypeScale_ = value.real;
                    consumed = true;
                    break;
                case kGroupCodeVisibility:
                    visibility_ = value.int16;
                    consumed = true;
                    break;
                case kGroupCodeColor:
                    color_ = value.int16;
                    consumed = true;
                    break;
                case kGroupCodeSpace:
                    space_ = value.int16;
                    consumed = true;
                    break;
                default:
                    break;
            }
        }
        // Reads the code afresh instead of using the local one, since a zero-handle report above
        // may have reset it.
        if (current_.item.code == kGroupCodeComment) consumed = true;
        if (consumed) {
            // The item is used up; a pushed-back one was delivered by this fetch already.
            pushedBack_ = 0;
            continue;
        }
        // A plain copy of the node: text and chunk pointers still belong to the filer and last
        // only until the current item is released, so the caller must copy what it keeps.
        if (out) *out = current_;
        return status_;
    }
}

// Lets a source offer a group by its text before building an item from it. 1 means the group has
// been dealt with; 0 means it must take the ordinary route. It declines while a push-back or a
// pass code is pending, since those apply to the next item ReadNext handles.
int GroupCodeFiler::TakeHeaderGroup(std::int16_t code, const char* text) {
    if (!StatusRecord() || status_ != kStatusOk || pushedBack_ || passCode_ != kNoGroupCode) return 0;
    if (code == kGroupCodeHandle && readHeader_) {
        // The handle item is used up at once, as ReadNext uses it.
        ReleaseCurrent();
        handle_ = Handle64FromHex(text);
        if (Handle64IsNull(handle_)) ReportMessage(kStatusZeroHandle, kGroupMsgZeroHandle, text ? text : "");
        return 1;
    }
    if (code == kGroupCodeSubclass && stopAtStructure_) {
        const char* marker = text ? text : "";
        const std::size_t n = std::strlen(marker) + 1;
        // Released before storage is requested, so that the old text's block can be reused for the
        // marker.
        ReleaseCurrent();
        char* copy = TextStorage(n);
        if (!copy) return 0;
        std::memcpy(copy, marker, n);
        std::memset(&current_.item.value, 0, sizeof current_.item.value);
        current_.item.code = code;
        current_.item.value.text = copy;
        // Leaves the same state as the subclass stop in ReadNext, with the marker current and the
        // status at end of data, so AtSubclass works unchanged.
        StopAt(kGroupMsgSubclassStart, copy);
        return 1;
    }
    return 0;
}

// An ordinary item is pushed back, so peeking loses nothing. At a stop, ReadNext returns at once
// and the item stays current, so several at-tests can be tried in turn.
void GroupCodeFiler::ReadAhead() {
    if (ReadNext(nullptr) == kStatusOk && current_.item.code != kNoGroupCode) PushBack();
}

int GroupCodeFiler::AtObjectEnd() {
    ReadAhead();
    if (status_ == kStatusEndOfData && current_.item.code == kGroupCodeRecordType) {
        status_ = kStatusOk;
        // The item was pushed back at the stop; the pass code lets the next read deliver it.
        passCode_ = kGroupCodeRecordType;
        return 1;
    }
    return 0;
}

int GroupCodeFiler::AtSubclass(const char* name) {
    ReadAhead();
    if (status_ == kStatusEndOfData && current_.item.code == kGroupCodeSubclass) {
        const char* marker = current_.item.value.text;
        if (marker && name && std::strcmp(marker, name) == 0) {
            // No pass code is needed, because the marker is already used up.
            status_ = kStatusOk;
            return 1;
        }
    }
    // Unlike the other at-tests, a mismatch is an error here: the report replaces end of data and
    // drops the current item. A null name never matches.
    ReportMessage(kStatusNoSubclassMarker, kGroupMsgSubclassMissing, name ? name : "");
    return 0;
}

int GroupCodeFiler::AtExtendedData() {
    ReadAhead();
    if (status_ == kStatusEndOfData &&
        (current_.item.code == kGroupCodeExtendedData || current_.item.code == kGroupCodeApplication)) {
        status_ = kStatusOk;
        // After an extended-data item this lets the application item that follows through; if the
        // stop was at the application item itself, that item was pushed back and is delivered now.
        passCode_ = kGroupCodeApplication;
        return 1;
    }
    return 0;
}

int GroupCodeFiler::AtGroupEnd() const {
    return status_ == kStatusEndOfData ? 1 : 0;
}

// Prepares for another object. The header step and the structural stops are switched off and must
// be turned on again, while the current item, push-back flag and pass code stay as they are.
int GroupCodeFiler::Reset() {
    status_ = kStatusOk;
    entityName_ = 0;
    handle_ = Handle64{};
    color_ = kGroupHeaderColorDefault;
    visibility_ = kGroupHeaderVisibilityDefault;
    linetypeScale_ = kModelUnsetReal;
    space_ = 0;
    readHeader_ = 0;
    stopAtStructure_ = 0;
    MemFreeAndNull(&recordType_);
    MemFreeAndNull(&linetype_);
    MemFreeAndNull(&layer_);
    return 1;
}

// Takes the handle from either of the two handle codes. An item of another code, or none, leaves
// the stored handle unchanged and reports an error, which does not displace an earlier one.
int GroupCodeFiler::ReadHandleItem(const TypedValueNode* item) {
    if (item && (item->item.code == kGroupCodeHandle || item->item.code == kGroupCodeRecordHandle)) {
        const char* text = item->item.value.text;
        handle_ = Handle64FromHex(text);
        if (Handle64IsNull(handle_)) ReportMessage(kStatusZeroHandle, kGroupMsgZeroHandle, text ? text : "");
    } else {
        ReportMessage(kStatusNotAHandle, kGroupMsgNotAHandle);
    }
    return Status();
}

}  // namespace drafter
