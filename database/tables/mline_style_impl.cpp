/*
 * Keeps a multiline style (name, description, flags, fill colour, two end angles and a list of
 * line elements) and carries it to and from three forms: tagged group codes, library text and
 * binary filing. Tagged and library text share one reader and one writer, with StyleItem and
 * StyleItemWriter hiding which source or target is in use. Elements added or moved through the
 * editing methods are placed by falling offset, and positions handed to callers are indexes into
 * that order. Editing methods notify the object before they change it, while the binary reader
 * fills the fields directly. A separate single slot holds one open style object until it is
 * released.
 */
#include "database/tables/mline_style_impl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "database/core/db_object_root.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "database/tables/table_services.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

namespace mline_style_detail {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

// Copies text into a field of size bytes, cut to size - 1 characters; null is the empty text.
void CopyField(char* field, int size, const char* text) {
    if (!text) text = "";
    std::size_t n = std::strlen(text);
    // The size must be at least 1, since one byte is kept for the terminator. With size 8, a text
    // of 10 characters gives n = 7 and the terminator lands in field[7], the last byte.
    if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

MlineStyleElement* NewElement(double offset, std::int32_t colour, std::int32_t linetype) {
    // The element is built in place in memory from MemAllocObject, so it has to go back through
    // DeleteElement; a plain delete would not match this allocation. Null means out of memory.
    void* place = MemAllocObject(sizeof(MlineStyleElement));
    if (!place) return nullptr;
    return new (place) MlineStyleElement(offset, colour, linetype);
}

void DeleteElement(MlineStyleElement* element) {
    if (!element) return;
    // Placement new has no matching delete expression here, so the destructor is run by hand
    // before the memory is given back.
    element->~MlineStyleElement();
    MemFreeObject(element);
}

// The one held style, or null when nothing is held. It is reached through the three
// MlineStyleCache functions at the end.
ApiObject* g_heldStyle = nullptr;

// The pairs of memory flag and code-70 bit.
struct FlagPair {
    std::uint16_t memory;
    std::int16_t code70;
};
// Both conversion functions walk this one table, so the two directions cannot drift apart.
// ReadFromItems does not use it: it calls a setter per flag, so a new flag needs a pair here and a
// call there.
constexpr FlagPair kFlagPairs[] = {
    {kMlineStyleFlagMiters, kMlineStyleCode70Miters},
    {kMlineStyleFlagFill, kMlineStyleCode70Fill},
    {kMlineStyleFlagStartCap, kMlineStyleCode70StartCap},
    {kMlineStyleFlagStartOuterArcs, kMlineStyleCode70StartOuterArcs},
    {kMlineStyleFlagStartInnerArcs, kMlineStyleCode70StartInnerArcs},
    {kMlineStyleFlagEndCap, kMlineStyleCode70EndCap},
    {kMlineStyleFlagEndOuterArcs, kMlineStyleCode70EndOuterArcs},
    {kMlineStyleFlagEndInnerArcs, kMlineStyleCode70EndInnerArcs},
};

}  // namespace mline_style_detail

// Supplies the fallback wording for a message item. The result is never null and is a literal, so
// nobody frees it; an unknown item number gets the general text about name and element count.
const char* MlineStyleBuiltInText(int item) {
    switch (item) {
        case kMlineStyleMsgName:
            return "Multiline style name not accepted.";
        case kMlineStyleMsgDescription:
            return "Multiline style description not accepted.";
        case kMlineStyleMsgStartAngle:
            return "Multiline style start angle out of range (10 to 170 degrees).";
        case kMlineStyleMsgEndAngle:
            return "Multiline style end angle out of range (10 to 170 degrees).";
        case kMlineStyleMsgFillColor:
            return "Multiline style fill colour not accepted.";
        case kMlineStyleMsgElement:
            return "Multiline style element not accepted.";
        default:
            return "Multiline style without a name, or with an element count outside 1 to 16.";
    }
}

namespace mline_style_detail {

// Reports a refused value to the filer (when there is one) and answers the status.
int ReportRefusal(FilerStub* filer, int status, int item) {
    // Library text is read without a filer, so there the refusal shows in the returned status
    // alone.
    if (filer) {
        char text[kGroupCodeMessageSize];
        MsgTextCopyOr(kMlineStyleMessageGroup, item, MlineStyleBuiltInText(item), text, sizeof text);
        // The message is passed as an argument and not as the format, so a percent sign in it is
        // printed as it stands.
        filer->Report(status, "%s", text);
    }
    return status;
}

// Folds the letters a to z only; other characters must match exactly.
int EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a;
        char y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return 0;
    }
    // The loop stops at the end of the shorter text, so the texts are equal only if both have
    // ended here. "AB" against "abc" stops with a terminator against 'c' and gives 0.
    return *a == *b;
}

// The linetype name written for an element's linetype index (empty when the table has no such record).
void LinetypeNameOf(int index, char* out, std::size_t size) {
    const char* name = "";
    LegacyTableEntry* entry = nullptr;
    // The two special indexes stand for fixed names and are answered without a table lookup.
    if (index == kMlineStyleLinetypeByBlock) {
        name = kLinetypeByBlockName;
    } else if (index == kMlineStyleLinetypeByLayer) {
        name = kLinetypeByLayerName;
    } else {
        entry = static_cast<LegacyTableEntry*>(MemAlloc(sizeof(LegacyTableEntry)));
        // When the entry cannot be allocated or fetched, name stays the empty text, which
        // LinetypeIndexOf later reads back as index 0.
        if (entry) {
            std::memset(entry, 0, sizeof(LegacyTableEntry));
            const LegacyTableHandle table = CurrentDrawingTableHandle(kRecordKindLinetype);
            if (LegacyTableFetchAlt(&table, index, entry) == kStatusOk) name = entry->name;
        }
    }
    // name may point into entry, so the copy to out has to come before entry is freed.
    std::snprintf(out, size, "%s", name);
    MemFree(entry);
}

// The linetype index of a name read back: the by-layer and by-block names are their special indexes; any
// other name is looked up in the current drawing's linetype table, then loaded from the definition file;
// an unknown name, or an index of 0 or below, is index 0.
int LinetypeIndexOf(const char* name) {
    if (!name || !*name) return 0;
    // The special names are tested before the table, so a table record with such a name is never
    // looked up here.
    if (EqualNoCase(name, kLinetypeByLayerName)) return kMlineStyleLinetypeByLayer;
    if (EqualNoCase(name, kLinetypeByBlockName)) return kMlineStyleLinetypeByBlock;
    auto* entry = static_cast<LegacyTableEntry*>(MemAlloc(sizeof(LegacyTableEntry)));
    const LegacyTableHandle table = CurrentDrawingTableHandle(kRecordKindLinetype);
    // A failed allocation counts as not found, which sends the name on to the definition file.
    int index = entry ? TableLookupByName(&table, name, entry) : -1;
    MemFree(entry);
    if (index < 0) index = LinetypeLoadFromFile(name, kLinetypeDefinitionFileName);
    return index > 0 ? index : 0;
}

// ---- Items of either source ----------------------------------------------------------------------------

// One item as the reader dispatches it. From the library text the text is owned (MemAlloc) and released
// after use; from a filer it stays the filer's.
struct StyleItem {
    std::int16_t code = kNoGroupCode;
    double real = 0.0;
    std::int32_t integer = 0;
    const char* text = nullptr;
    // Set only for library text. It stays null for filer items, so StyleItemRelease does not free
    // text that belongs to the filer.
    char* ownedText = nullptr;
};

// Must run once an item is done with, on failure paths too. Clearing both pointers leaves nothing
// dangling if the item is looked at or released again.
void StyleItemRelease(StyleItem* item) {
    MemFree(item->ownedText);
    item->ownedText = nullptr;
    item->text = nullptr;
}

// IsTextCode and IsRealCode decide how a library value is parsed. A code in neither is read as an
// integer, so a new text or real code has to be added here; filer items take their kind from
// GroupCodeValueKind instead.
int IsTextCode(int code) {
    return code == kMlineStyleNameCode || code == kMlineStyleDescriptionCode ||
           code == kMlineStyleLinetypeCode;
}
int IsRealCode(int code) {
    return code == kMlineStyleOffsetCode || code == kMlineStyleStartAngleCode ||
           code == kMlineStyleEndAngleCode;
}

// The next item from a filer: 0 with an item, kMlineStyleEntryEnd at the end of the object's items, or the
// filer's failure.
int NextFilerItem(FilerStub* filer, StyleItem* out) {
    TypedValueNode node{};
    // Preset so that a read which succeeds without filling in a code is recognised below and
    // treated as the end of the items.
    node.item.code = kNoGroupCode;
    const int status = filer->ReadNext(&node);
    if (status == kStatusEndOfData) return kMlineStyleEntryEnd;
    if (status != kStatusOk) return status;
    if (node.item.code == kNoGroupCode) return kMlineStyleEntryEnd;
    out->code = node.item.code;
    const int kind = GroupCodeValueKind(node.item.code);
    if (kind == kGroupKindText) {
        // Null text becomes the empty text, so text items from a filer always carry a valid
        // pointer. Values of kinds not handled here leave the item's zero defaults.
        out->text = node.item.value.text ? node.item.value.text : "";
    } else if (kind == kGroupKindReal) {
        out->real = node.item.value.real;
    } else if (kind == kGroupKindInt16 || kind == kGroupKindInt16Small) {
        out->integer = node.item.value.int16;
    } else if (kind == kGroupKindInt32) {
        out->integer = node.item.value.int32;
    }
    return kStatusOk;
}

// Skips blanks and tabs.
const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Cuts the line end off a line read from the text.
void CutLineEnd(char* line) {
    // The loop that follows takes off line feeds and carriage returns alike, so "ab\r\n" and
    // "ab\n" both become "ab". Trailing blanks stay and are part of the value.
    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
}

// The library item reader: the next item line of the entry. 0 with an item (a line that is no item gives
// code kNoGroupCode, which the reader skips), kMlineStyleEntryEnd at the entry's closing line or the end
// of the text. Angles 51 and 52 come back in radians.
int NextLibraryItem(PagedFile* stream, StyleItem* out) {
    char line[kMlineStyleLibraryLineSize];
    if (!StreamGetLine(line, sizeof line, stream)) return kMlineStyleEntryEnd;
    CutLineEnd(line);
    const char* p = SkipBlanks(line);
    // The closing line is tested before the number is parsed; otherwise it would pass as a line
    // that is no item and the reader would run on into the next entry.
    if (std::strncmp(p, kMlineStyleLibraryEntryClose, std::strlen(kMlineStyleLibraryEntryClose)) == 0) {
        return kMlineStyleEntryEnd;
    }
    out->code = kNoGroupCode;
    char* end = nullptr;
    const long code = std::strtol(p, &end, 10);
    // A line without a leading number, or with one that does not fit 16 bits, is not an error: it
    // returns success with kNoGroupCode still in place. Blank lines and remarks get through this
    // way.
    if (end == p || code < -32768 || code > 32767) return kStatusOk;
    p = SkipBlanks(end);
    if (*p != '=') return kStatusOk;
    ++p;
    // Takes off just the one blank that StyleItemWriter prints after the equals sign. Further
    // blanks belong to the value, so a name that starts with a blank survives a round trip.
    if (*p == ' ') ++p;
    out->code = static_cast<std::int16_t>(code);
    if (IsTextCode(out->code)) {
        const std::size_t n = std::strlen(p);
        // The text lies in the local line buffer, which is gone after the return, so the item
        // needs its own copy.
        out->ownedText = static_cast<char*>(MemAlloc(n + 1));
        if (!out->ownedText) return kStatusOutOfMemory;
        std::memcpy(out->ownedText, p, n + 1);
        out->text = out->ownedText;
    } else if (IsRealCode(out->code)) {
        out->real = std::strtod(p, nullptr);
        // Offsets are lengths and stay as read; the other two real codes are angles, so 90 in the
        // text becomes about 1.5708.
        if (out->code != kMlineStyleOffsetCode) out->real /= kDegreesPerRadian;
    } else {
        out->integer = static_cast<std::int32_t>(std::strtol(p, nullptr, 10));
    }
    return kStatusOk;
}

// Finds the next entry's opening line: 0, or kMlineStyleNoEntry at the end of the text.
int FindLibraryEntry(PagedFile* stream) {
    char line[kMlineStyleLibraryLineSize];
    const std::size_t keyLength = std::strlen(kMlineStyleLibraryKeyword);
    // Lines before the keyword are read and dropped. On success the stream stands just after the
    // opening line, where NextLibraryItem goes on.
    while (StreamGetLine(line, sizeof line, stream)) {
        if (std::strncmp(SkipBlanks(line), kMlineStyleLibraryKeyword, keyLength) == 0) return kStatusOk;
    }
    return kMlineStyleNoEntry;
}

// A real as the shortest text that reads back as the same value.
void RealText(double value, char* out, std::size_t size) {
    // Most decimal input survives 15 digits and stays readable: 0.1 prints as 0.1. The sum 0.1 +
    // 0.2 prints as 0.3, which reads back as a different value, so it is printed again with 17
    // digits as 0.30000000000000004.
    std::snprintf(out, size, "%.15g", value);
    if (std::strtod(out, nullptr) != value) std::snprintf(out, size, "%.17g", value);
}

// Writes items to a filer or as library text lines.
class StyleItemWriter {
public:
    // With a filer given, the stream is not touched and may be null; without one, the stream must
    // be valid. Neither is owned.
    StyleItemWriter(FilerStub* filer, PagedFile* stream) : filer_(filer), stream_(stream) {}
    void Text(std::int16_t code, const char* text) {
        if (filer_) {
            filer_->WriteGroupText(code, text);
        } else {
            // The code is padded to four places with leading blanks, which NextLibraryItem skips.
            StreamPrint(stream_, "%4d = %s\n", static_cast<int>(code), text);
        }
    }
    void Short(std::int16_t code, std::int16_t value) {
        if (filer_) {
            filer_->WriteGroupInt16(code, value);
        } else {
            StreamPrint(stream_, "%4d = %d\n", static_cast<int>(code), static_cast<int>(value));
        }
    }
    // Angles go to the library text in degrees.
    void Real(std::int16_t code, double value, bool angle) {
        if (filer_) {
            // The filer gets angles in radians, as they are kept in memory.
            filer_->WriteGroupReal(code, value, -1);
            return;
        }
        char text[64];
        // Degrees are for people to read: 15 digits, so that a quarter turn reads 90.
        if (angle) {
            std::snprintf(text, sizeof text, "%.15g", value * kDegreesPerRadian);
        } else {
            RealText(value, text, sizeof text);
        }
        StreamPrint(stream_, "%4d = %s\n", static_cast<int>(code), text);
    }

private:
    FilerStub* filer_;
    PagedFile* stream_;
};

}  // namespace mline_style_detail

// Bits without a pair in the table are dropped. The sum is built in an int because the |= works on
// promoted values, and is narrowed once at the end.
std::int16_t MlineStyleFlagsToCode70(std::uint16_t flags) {
    int code70 = 0;
    for (const auto& pair : mline_style_detail::kFlagPairs) {
        if (flags & pair.memory) code70 |= pair.code70;
    }
    return static_cast<std::int16_t>(code70);
}

// The inverse of MlineStyleFlagsToCode70 for the bits in the table; unknown code-70 bits are
// ignored.
std::uint16_t MlineStyleFlagsFromCode70(std::int16_t code70) {
    unsigned flags = 0;
    for (const auto& pair : mline_style_detail::kFlagPairs) {
        if (code70 & pair.code70) flags |= pair.memory;
    }
    return static_cast<std::uint16_t>(flags);
}

// Resolves the element's linetype index to an object id through the current database's linetype
// table. The answer is looked up anew on each call and also stored in the element, so a failed
// lookup overwrites an earlier id with null.
ObjectId ElementLinetypeId(MlineStyleElement* element) {
    ObjectId id = kNullObjectId;
    ApiDatabase* database = CurrentDatabaseWrapper();
    ApiLinetypeTable* table = nullptr;
    if (database && ApiDatabaseGetLinetypeTable(database, &table, kOpenForRead) == kStatusOk) {
        if (const SymbolTableImpl* impl = SymbolTableImplOf(table)) {
            // The id is set back to null on failure, so nothing the call may have put there is
            // returned or stored.
            if (impl->SymbolTableIdAtPosition(element->linetype, &id) != kStatusOk) id = kNullObjectId;
        }
        // Closes the table whenever the open succeeded, whether or not the lookup did.
        ObjectClose(table);
    }
    element->linetypeIdCache = id;
    return id;
}

MlineStyleImpl::MlineStyleImpl(ApiObject* publicObject) : DbObjectImpl(publicObject) {}

MlineStyleImpl::~MlineStyleImpl() {
    DeleteElements();
}

ClassDescriptor* MlineStyleImpl::ClassDesc() const {
    return MlineStyleImplClassDesc();
}

// Sends no notice of its own, so ReadBinary can use it without recording undo. Other callers have
// to notify the object first, as Reset and ReadFromItems do.
void MlineStyleImpl::DeleteElements() {
    PtrArrayTrim(&elements_);
    for (std::int32_t i = 0; i < elements_.count; ++i) {
        // The array holds bare pointers, so the elements are destroyed before the reset drops the
        // pointers to them.
        mline_style_detail::DeleteElement(static_cast<MlineStyleElement*>(elements_.items[i]));
    }
    PtrArrayReset(&elements_, 0);
}

void MlineStyleImpl::Reset() {
    // The notice comes before the first change, while the old state is still there to be recorded
    // for undo. The other setters keep the same order.
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    name_[0] = '\0';
    description_[0] = '\0';
    flags_ = 0;
    fillColor_ = 0;
    // The default passes the range check in SetAngle and the status is not looked at, so the
    // default must lie within the permitted range.
    SetStartAngle(kMlineStyleDefaultAngle);
    SetEndAngle(kMlineStyleDefaultAngle);
    DeleteElements();
}

// Always succeeds: a text that is too long is cut without notice and null clears the description.
// SetName works the same way.
int MlineStyleImpl::SetDescription(const char* text) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    mline_style_detail::CopyField(description_, kMlineStyleDescriptionSize, text);
    return kStatusOk;
}

const char* MlineStyleImpl::GetDescription() const {
    DbObjectAssertOpen(this);
    return description_;
}

int MlineStyleImpl::SetName(const char* text) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    mline_style_detail::CopyField(name_, kMlineStyleNameSize, text);
    return kStatusOk;
}

// The pointer leads into the object itself, so its text changes with the next SetName, Reset or
// read.
const char* MlineStyleImpl::GetName() const {
    DbObjectAssertOpen(this);
    return name_;
}

void MlineStyleImpl::SetFlag(std::uint16_t flag, int on) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    // Any nonzero value turns the flag on, which lets ReadFromItems pass a masked bit as it is.
    // With flags_ at 5, turning off flag 4 gives 5 & ~4 = 1 and leaves the other bits alone.
    flags_ = static_cast<std::uint16_t>(on ? (flags_ | flag) : (flags_ & ~flag));
}

int MlineStyleImpl::GetFlag(std::uint16_t flag) const {
    DbObjectAssertOpen(this);
    // Brings the answer to 0 or 1, whatever the position of the bit.
    return (flags_ & flag) != 0 ? 1 : 0;
}

// This and the following on/off accessors each bind one flag bit; the notice and the open check
// come from SetFlag and GetFlag.
void MlineStyleImpl::SetShowMiters(int on) {
    SetFlag(kMlineStyleFlagMiters, on);
}
int MlineStyleImpl::GetShowMiters() const {
    return GetFlag(kMlineStyleFlagMiters);
}
void MlineStyleImpl::SetStartLineCap(int on) {
    SetFlag(kMlineStyleFlagStartCap, on);
}
int MlineStyleImpl::GetStartLineCap() const {
    return GetFlag(kMlineStyleFlagStartCap);
}
void MlineStyleImpl::SetStartOuterArc(int on) {
    SetFlag(kMlineStyleFlagStartOuterArcs, on);
}
int MlineStyleImpl::GetStartOuterArc() const {
    return GetFlag(kMlineStyleFlagStartOuterArcs);
}
void MlineStyleImpl::SetStartInnerArcs(int on) {
    SetFlag(kMlineStyleFlagStartInnerArcs, on);
}
int MlineStyleImpl::GetStartInnerArcs() const {
    return GetFlag(kMlineStyleFlagStartInnerArcs);
}
void MlineStyleImpl::SetEndLineCap(int on) {
    SetFlag(kMlineStyleFlagEndCap, on);
}
int MlineStyleImpl::GetEndLineCap() const {
    return GetFlag(kMlineStyleFlagEndCap);
}
void MlineStyleImpl::SetEndOuterArc(int on) {
    SetFlag(kMlineStyleFlagEndOuterArcs, on);
}
int MlineStyleImpl::GetEndOuterArc() const {
    return GetFlag(kMlineStyleFlagEndOuterArcs);
}
void MlineStyleImpl::SetEndInnerArcs(int on) {
    SetFlag(kMlineStyleFlagEndInnerArcs, on);
}
int MlineStyleImpl::GetEndInnerArcs() const {
    return GetFlag(kMlineStyleFlagEndInnerArcs);
}
void MlineStyleImpl::SetFilled(int on) {
    SetFlag(kMlineStyleFlagFill, on);
}
int MlineStyleImpl::GetFilled() const {
    return GetFlag(kMlineStyleFlagFill);
}

int MlineStyleImpl::SetFillColor(int colour) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    // Keeps the low 16 bits, so 256 stays 256 while 65535 is stored as -1.
    fillColor_ = static_cast<std::int16_t>(static_cast<std::uint16_t>(colour));
    return kStatusOk;
}

int MlineStyleImpl::GetFillColor() const {
    DbObjectAssertOpen(this);
    return fillColor_;
}

// Takes radians. The tolerance lets through an angle at the very limit that went out as degrees
// and came back a trifle beyond it.
int MlineStyleImpl::SetAngle(double* field, double angle) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    // NaN fails both tests and is refused too.
    if (!(angle >= kMlineStyleMinAngle - kMlineStyleAngleTolerance &&
          angle <= kMlineStyleMaxAngle + kMlineStyleAngleTolerance)) {
        // A refused angle leaves the field at its former value.
        return kMlineStyleBadPosition;
    }
    *field = angle;
    return kStatusOk;
}

int MlineStyleImpl::SetStartAngle(double angle) {
    return SetAngle(&startAngle_, angle);
}

double MlineStyleImpl::GetStartAngle() const {
    DbObjectAssertOpen(this);
    return startAngle_;
}

int MlineStyleImpl::SetEndAngle(double angle) {
    return SetAngle(&endAngle_, angle);
}

double MlineStyleImpl::GetEndAngle() const {
    DbObjectAssertOpen(this);
    return endAngle_;
}

// Expects the list in falling order of offset and returns an index from 0 to count. For offsets
// 0.5, 0, -0.5, a new 0 goes to index 1, before its equal, or to index 2 with afterEquals; -1 goes
// to 3, the end.
int MlineStyleImpl::InsertPosition(double offset, bool afterEquals) const {
    const std::int32_t count = PtrArrayCount(&elements_);
    for (std::int32_t i = 0; i < count; ++i) {
        const double other = static_cast<const MlineStyleElement*>(elements_.items[i])->offset;
        if (afterEquals ? other < offset : other <= offset) return i;
    }
    return count;
}

int MlineStyleImpl::AddElement(int* outPosition, double offset, int colour, int linetype) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    if (PtrArrayCount(&elements_) >= kMlineStyleMaxElements) return kMlineStyleBadPosition;
    // The element is allocated before the list is touched, so running out of memory leaves the
    // list as it was. Once inserted, the style owns it.
    MlineStyleElement* element = mline_style_detail::NewElement(offset, colour, linetype);
    if (!element) return kStatusOutOfMemory;
    const int position = InsertPosition(offset, false);
    PtrArrayInsertAt(&elements_, position, element);
    // Written only on success. Elements from this position on have moved up by one, so positions a
    // caller kept earlier may be out of date.
    if (outPosition) *outPosition = position;
    return kStatusOk;
}

int MlineStyleImpl::RemoveElementAt(int position) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    if (position < 0 || position >= PtrArrayCount(&elements_)) return kMlineStyleBadPosition;
    // The element is destroyed while its slot can still be read; removing the slot first would
    // lose the pointer. Elements behind it move down by one position.
    mline_style_detail::DeleteElement(static_cast<MlineStyleElement*>(elements_.items[position]));
    PtrArrayRemoveAt(&elements_, position);
    PtrArrayTrim(&elements_);
    return kStatusOk;
}

int MlineStyleImpl::ElementCount() const {
    DbObjectAssertOpen(this);
    return PtrArrayCount(&elements_);
}

// Changes an element in place and moves it if its offset changes. position is both input and
// output: the caller must go on with the value returned in it.
int MlineStyleImpl::SetElement(int* position, double offset, int colour, int linetype) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    if (!position || *position < 0 || *position >= PtrArrayCount(&elements_)) return kMlineStyleBadPosition;
    auto* element = static_cast<MlineStyleElement*>(elements_.items[*position]);
    element->colour = colour;
    element->linetype = linetype;
    // The stored id belonged to the former linetype index, so it is dropped.
    element->linetypeIdCache = 0;
    // With an unchanged offset the element keeps its place, even among others of equal offset.
    if (element->offset != offset) {
        element->offset = offset;
        // The element is taken out before the search so that it is not compared with itself.
        // Moving position 0 of offsets 1, 0, -1 to -0.5 leaves 0, -1; the search gives 1 and the
        // list becomes 0, -0.5, -1.
        PtrArrayRemoveAt(&elements_, *position);
        PtrArrayTrim(&elements_);
        const int place = InsertPosition(offset, true);
        PtrArrayInsertAt(&elements_, place, element);
        *position = place;
    }
    return kStatusOk;
}

int MlineStyleImpl::GetElement(int position, double* outOffset, int* outColour, int* outLinetype) const {
    DbObjectAssertOpen(this);
    const MlineStyleElement* element = ElementAt(position);
    if (!element) return kMlineStyleBadPosition;
    // Any of the output pointers may be null when the caller does not want that value; on a bad
    // position none is written.
    if (outOffset) *outOffset = element->offset;
    if (outColour) *outColour = element->colour;
    if (outLinetype) *outLinetype = element->linetype;
    return kStatusOk;
}

// Returns null for a position outside the list. The element stays the style's and the pointer ends
// with its removal.
const MlineStyleElement* MlineStyleImpl::ElementAt(int position) const {
    if (position < 0 || position >= PtrArrayCount(&elements_)) return nullptr;
    return static_cast<const MlineStyleElement*>(elements_.items[position]);
}

// Sends no notice and does not re-sort, so a change of offset belongs in SetElement, which does
// both.
MlineStyleElement* MlineStyleImpl::ElementAt(int position) {
    if (position < 0 || position >= PtrArrayCount(&elements_)) return nullptr;
    return static_cast<MlineStyleElement*>(elements_.items[position]);
}

// ---- Items: tagged and library text ---------------------------------------------------------------------

int MlineStyleImpl::WriteToItems(FilerStub* filer, PagedFile* stream) {
    using mline_style_detail::StyleItemWriter;
    DbObjectAssertOpen(this);
    if (filer) {
        // Only the tagged form carries the object header and subclass marker; a library entry
        // starts with its keyword line instead.
        if (const int status = DbObjectWriteHeaderCodes(this, filer); status != kStatusOk) return status;
        filer->WriteGroupText(kGroupCodeSubclass, kMlineStyleSubclassMarker);
    } else {
        StreamPrint(stream, "%s\n", kMlineStyleLibraryKeyword);
    }
    StyleItemWriter out(filer, stream);
    out.Text(kMlineStyleNameCode, name_);
    out.Short(kMlineStyleFlagsCode, MlineStyleFlagsToCode70(flags_));
    out.Text(kMlineStyleDescriptionCode, description_);
    out.Short(kMlineStyleFillColorCode, fillColor_);
    out.Real(kMlineStyleStartAngleCode, startAngle_, true);
    out.Real(kMlineStyleEndAngleCode, endAngle_, true);
    const int count = PtrArrayCount(&elements_);
    // The count has to go out before the elements, because it is what switches the reader into the
    // element list.
    out.Short(kMlineStyleCountCode, static_cast<std::int16_t>(count));
    for (int i = 0; i < count; ++i) {
        const MlineStyleElement* element = ElementAt(i);
        char linetype[kLegacyNameMax + 1];
        // Linetypes go out by name, since an index means something only within one drawing's
        // table; LinetypeIndexOf turns the name back into an index on reading.
        mline_style_detail::LinetypeNameOf(element->linetype, linetype, sizeof linetype);
        // The offset must come first: the reader starts a new element at each offset and gives the
        // colour and linetype that follow to that element.
        out.Real(kMlineStyleOffsetCode, element->offset, false);
        out.Short(kMlineStyleElementColorCode, static_cast<std::int16_t>(element->colour));
        out.Text(kMlineStyleLinetypeCode, linetype);
    }
    if (filer) return filer->Status();
    StreamPrint(stream, "%s\n", kMlineStyleLibraryEntryClose);
    return kStatusOk;
}

int MlineStyleImpl::ReadFromItems(FilerStub* filer, PagedFile* stream) {
    using namespace mline_style_detail;
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    if (filer) {
        if (const int status = DbObjectReadHeaderCodes(this, filer); status != kStatusOk) return status;
        // Without the expected subclass marker, none of the style's own items are read and its
        // fields stay as they are.
        if (!GroupCodeSubclassAccept(filer, kMlineStyleSubclassMarker)) return filer->Status();
        if (!Node()) Reset();
    } else if (const int found = FindLibraryEntry(stream); found != kStatusOk) {
        return found;
    }

    // The element list after a 71: the element being read waits for the next 49 or the end of the list.
    bool inElements = false;
    // True while an element's offset has been read but the element is not yet in the list.
    bool pending = false;
    double pendingOffset = 0.0;
    int pendingColour = 0;
    int pendingLinetype = 0;
    bool tooMany = false;
    auto addPending = [&]() -> int {
        if (!pending) return kStatusOk;
        // Cleared first, so a second call without a new offset adds nothing.
        pending = false;
        if (PtrArrayCount(&elements_) >= kMlineStyleMaxElements) {
            // Counted for the validation, which refuses the record.
            tooMany = true;
            // Success lets the reader run through the surplus elements to the end of the record,
            // where tooMany has it refused with one message.
            return kStatusOk;
        }
        const int added = AddElement(nullptr, pendingOffset, pendingColour, pendingLinetype);
        return added == kStatusOk ? kStatusOk : ReportRefusal(filer, added, kMlineStyleMsgElement);
    };

    int status = kStatusOk;
    for (;;) {
        StyleItem item;
        status = filer ? NextFilerItem(filer, &item) : NextLibraryItem(stream, &item);
        if (status != kStatusOk) {
            StyleItemRelease(&item);
            break;
        }
        const int code = item.code;
        if (inElements) {
            bool taken = true;
            if (code == kMlineStyleOffsetCode) {
                // A new offset completes the element before it.
                status = addPending();
                pending = true;
                pendingOffset = item.real;
                // Colour and linetype start at 0, so an element that names neither gets 0 for both
                // and nothing from its predecessor.
                pendingColour = 0;
                pendingLinetype = 0;
            } else if (pending && code == kMlineStyleElementColorCode) {
                pendingColour = static_cast<std::int16_t>(item.integer);
            } else if (pending && code == kMlineStyleLinetypeCode) {
                pendingLinetype = LinetypeIndexOf(item.text);
            } else if (filer) {
                // Another code ends the list and is read as a style item.
                status = addPending();
                inElements = false;
                taken = false;
            }
            // An item used up by the list is finished here; one that ended the list falls through
            // to the switch. Library text has no such exit: items that do not fit the list are
            // skipped up to the closing line.
            if (taken || status != kStatusOk) {
                StyleItemRelease(&item);
                if (status != kStatusOk) break;
                continue;
            }
        }
        switch (code) {
            case kMlineStyleNameCode:
                if (const int set = SetName(item.text); set != kStatusOk)
                    status = ReportRefusal(filer, set, kMlineStyleMsgName);
                break;
            case kMlineStyleDescriptionCode:
                if (const int set = SetDescription(item.text); set != kStatusOk)
                    status = ReportRefusal(filer, set, kMlineStyleMsgDescription);
                break;
            case kMlineStyleStartAngleCode:
                if (const int set = SetStartAngle(item.real); set != kStatusOk)
                    status = ReportRefusal(filer, set, kMlineStyleMsgStartAngle);
                break;
            case kMlineStyleEndAngleCode:
                if (const int set = SetEndAngle(item.real); set != kStatusOk)
                    status = ReportRefusal(filer, set, kMlineStyleMsgEndAngle);
                break;
            case kMlineStyleFillColorCode:
                if (const int set = SetFillColor(static_cast<std::int16_t>(item.integer)); set != kStatusOk)
                    status = ReportRefusal(filer, set, kMlineStyleMsgFillColor);
                break;
            case kMlineStyleFlagsCode: {
                const auto code70 = static_cast<std::int16_t>(item.integer);
                // Every flag is set or cleared from the value, so a bit missing from it turns its
                // flag off.
                SetFilled(code70 & kMlineStyleCode70Fill);
                SetShowMiters(code70 & kMlineStyleCode70Miters);
                SetStartLineCap(code70 & kMlineStyleCode70StartCap);
                SetStartInnerArcs(code70 & kMlineStyleCode70StartInnerArcs);
                SetStartOuterArc(code70 & kMlineStyleCode70StartOuterArcs);
                SetEndLineCap(code70 & kMlineStyleCode70EndCap);
                SetEndInnerArcs(code70 & kMlineStyleCode70EndInnerArcs);
                SetEndOuterArc(code70 & kMlineStyleCode70EndOuterArcs);
                break;
            }
            case kMlineStyleCountCode:
                // A count replaces the present list instead of adding to it. Its number is not
                // compared with the elements that follow; the list simply runs until it ends.
                DeleteElements();
                inElements = true;
                pending = false;
                tooMany = false;
                break;
            default:
                // From a filer the item belongs to whoever reads on: the style's items end here.
                if (filer) {
                    // Puts the foreign item back, so that the next reader gets it as its first.
                    filer->PushBack();
                    status = kMlineStyleEntryEnd;
                }
                break;
        }
        StyleItemRelease(&item);
        if (status != kStatusOk) break;
    }

    // kMlineStyleEntryEnd is the normal way out of the loop; any other status is a failure and
    // goes to the caller.
    if (status != kMlineStyleEntryEnd) return status;
    // The last element has no further offset behind it to complete it, so it is added here, before
    // the count is checked.
    if (const int added = addPending(); added != kStatusOk) return added;
    if (name_[0] == '\0' || PtrArrayCount(&elements_) < 1 || tooMany) {
        return ReportRefusal(filer, kMlineStyleInvalid, kMlineStyleMsgInvalid);
    }
    // For library text success is kMlineStyleEntryEnd and not kStatusOk, while kMlineStyleNoEntry
    // says that no further entry was found.
    return filer ? filer->Status() : kMlineStyleEntryEnd;
}

int MlineStyleImpl::ReadGroupCodes(FilerStub* filer) {
    // The reader's own result is dropped: refusals were reported to the filer, and the filer's
    // status is what the caller gets.
    ReadFromItems(filer, nullptr);
    return filer->Status();
}

int MlineStyleImpl::WriteGroupCodes(FilerStub* filer) {
    WriteToItems(filer, nullptr);
    return filer->Status();
}

// ---- Binary filing --------------------------------------------------------------------------------------

int MlineStyleImpl::ReadBinary(FilerBase* filer) {
    // The reads below must keep the order and widths used in WriteBinary, because the binary form
    // has no codes to tell the values apart.
    const int header = DbObjectReadHeader(this, filer);
    if (header != kStatusOk) return header;
    // The empty state, without recording undo: a read is not a modification.
    name_[0] = '\0';
    description_[0] = '\0';
    flags_ = 0;
    fillColor_ = 0;
    startAngle_ = kMlineStyleDefaultAngle;
    endAngle_ = kMlineStyleDefaultAngle;
    DeleteElements();

    char* text = nullptr;
    filer->ReadString(&text);
    // The name is copied out at once, since the next ReadString is given the same pointer.
    if (filer->Status() == kStatusOk) mline_style_detail::CopyField(name_, kMlineStyleNameSize, text);
    filer->ReadString(&text);
    if (filer->Status() == kStatusOk) {
        mline_style_detail::CopyField(description_, kMlineStyleDescriptionSize, text);
    }
    // Freed before the status is tested, so that the early return does not leak the text.
    MemFree(text);
    if (filer->Status() != kStatusOk) return filer->Status();

    // The values are read into locals and stored only after the status check, so a failed read
    // leaves the empty state set above.
    std::uint16_t flags = 0;
    std::int16_t fillColor = 0;
    double startAngle = 0.0;
    double endAngle = 0.0;
    std::int8_t count = 0;
    filer->ReadUInt16(&flags);
    filer->ReadInt16(&fillColor);
    filer->ReadDouble(&startAngle);
    filer->ReadDouble(&endAngle);
    filer->ReadInt8(&count);
    if (filer->Status() != kStatusOk) return filer->Status();
    flags_ = flags;
    fillColor_ = fillColor;
    startAngle_ = startAngle;
    endAngle_ = endAngle;
    // The count is a signed byte, so a stored byte of 0xFF arrives as -1 and is refused before the
    // loop.
    if (count < 0) {
        filer->SetStatus(kMlineStyleInvalid);
        return filer->Status();
    }

    for (int i = 0; i < count; ++i) {
        double offset = 0.0;
        std::int16_t colour = 0;
        std::int16_t linetype = 0;
        filer->ReadDouble(&offset);
        filer->ReadInt16(&colour);
        filer->ReadInt16(&linetype);
        // Elements read before a failure stay in the list and are freed with the style.
        if (filer->Status() != kStatusOk) return filer->Status();
        MlineStyleElement* element = mline_style_detail::NewElement(offset, colour, linetype);
        if (!element) {
            filer->SetStatus(kStatusOutOfMemory);
            return filer->Status();
        }
        // Pushed at the end to keep the stored order. AddElement would record undo and would turn
        // round elements of equal offset, as it inserts before equals.
        PtrArrayPush(&elements_, element);
    }
    return filer->Status();
}

int MlineStyleImpl::WriteBinary(FilerBase* filer) {
    if (const int header = DbObjectWriteHeader(this, filer); header != kStatusOk) return header;
    const int count = PtrArrayCount(&elements_);
    filer->WriteString(name_);
    filer->WriteString(description_);
    filer->WriteUInt16(flags_);
    filer->WriteInt16(fillColor_);
    filer->WriteDouble(startAngle_);
    filer->WriteDouble(endAngle_);
    // The count goes out as a signed byte, so 127 is the largest that ReadBinary accepts back.
    filer->WriteInt8(static_cast<std::int8_t>(count));
    for (int i = 0; i < count; ++i) {
        const MlineStyleElement* element = ElementAt(i);
        filer->WriteDouble(element->offset);
        filer->WriteInt16(static_cast<std::int16_t>(element->colour));
        // The binary form stores the linetype as its index in 16 bits, not as a name like the item
        // forms.
        filer->WriteInt16(static_cast<std::int16_t>(element->linetype));
    }
    return filer->Status();
}

// The style must be open when it is handed over, because MlineStyleCacheRelease closes it.
void MlineStyleCacheHold(ApiObject* style) {
    mline_style_detail::g_heldStyle = style;
}

// Null when nothing is held. The style stays held, so the caller must not close it.
ApiObject* MlineStyleCacheHeld() {
    return mline_style_detail::g_heldStyle;
}

void MlineStyleCacheRelease() {
    ApiObject* style = mline_style_detail::g_heldStyle;
    // The slot is emptied before the close, so code that runs during the close finds nothing held,
    // and a second release does nothing.
    mline_style_detail::g_heldStyle = nullptr;
    if (style) ObjectClose(style);
}

}  // namespace drafter
