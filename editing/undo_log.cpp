/*
 * Keeps an undo log as a stream of records and takes changes back by walking that stream from its
 * end. Writers gather a code word and payload in one buffer through Begin and Put, and End adds
 * the record's start position as a back link, so the walk can step from record to record without
 * knowing the payloads. Walk hands non-marker records to ReplayRecord and uses the marker records
 * to decide where a step, group or mark ends. Two streams share the control block: the first is
 * the log, the second collects what replayed objects write during an undo, and a redo walks that
 * one. Command starts only note pending markers, which UndoLogOpen writes before the next record,
 * so a command that records nothing leaves no boundary.
 */
#include "editing/undo_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/filing/filer.h"
#include "database/filing/memory_filer.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/object_record_replay.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/object_base.h"
#include "foundation/stream.h"

namespace drafter {

namespace undo_log_detail {

// Message group from which Text fetches its wording, with the built-in strings passed along as the
// alternative.
constexpr int kMessageGroup = 337;
// The base names of the two holders' temporary files (the application adds the extension).
constexpr const char* kHolderNames[2] = {"dfundo1", "dfundo2"};
// The packed-entity format the log's stream is stamped with.
constexpr std::uint8_t kLogFormatVersion = 19;
// A command that keeps automatic grouping off when it is the one whose end turns undo back on.
constexpr const char* kNoAutoGroupCommand = "UNDO";
// Longer than the four letters of the name, so strncmp also compares the terminator and the match
// is exact: "UNDO" matches, "UNDOX" differs at its fifth character.
constexpr std::size_t kNoAutoGroupCompare = 6;
// Display-list fatal codes: seek and write, seek and read.
constexpr int kDisplayListSeekWrite = 6;
constexpr int kDisplayListWrite = 7;
constexpr int kDisplayListSeekRead = 8;
constexpr int kDisplayListRead = 9;
// Region numbers are stored in 16 bits, and this bound keeps the highest one at 0xFFFE.
constexpr int kMaxRegions = 0xFFFF;
// Offsets are stored in 16 bits as well: the last byte of a region of 0x10000 bytes has offset
// 0xFFFF, which still fits.
constexpr std::size_t kMaxRegionSize = 0x10000;

// Shared by all functions here. Its state is 0 for off and positive for recording; a negative
// state also records nothing, but UndoCommandMark later flips its sign and so turns recording on
// again.
UndoControl g_control;
UndoAppHooks g_app;
UndoDisplayHooks g_display;
UndoInputHooks g_input;

// A block of memory whose contents may be recorded and restored. A null base marks a free slot,
// which UndoRegionRegister may hand out again.
struct Region {
    std::uint8_t* base = nullptr;
    std::size_t size = 0;
};
// The index in this vector is the region number written into records, so entries must not shift
// while the log refers to them.
std::vector<Region> g_regions;

// Items count from 1, so entry 0 only fills the place. Items 1 and 11 are used as snprintf formats
// and need their single %s. The word order in items 6, 10 and 14 must agree with the numbers
// UndoCommand tests, for instance Control 1, Auto 2 and Mark 7 in item 6.
const char* Text(int item) {
    static const char* const kBuiltIn[] = {
        "",
        "%s: undo is off.\n",
        "Undo is off.\n",
        "Nothing to undo.\n",
        "Mark reached.\n",
        "Auto/Back/BEgin/Control/End/Group/Mark/<number of steps>: ",
        "Control Auto Back BEgin End Group Mark",
        "Control/<1>: ",
        "Control",
        "All/None/One <All>: ",
        "All None One",
        "Automatic grouping ON/OFF <%s>: ",
        "ON",
        "OFF",
        "ON OFF",
        "This takes back everything. Go on? <Y> ",
        "Taking the step back",
    };
    // Keeps the index inside the 17 entries of the table; an unknown item gives an empty text
    // instead.
    if (item < 1 || item > 16) return "";
    return MsgTextOr(kMessageGroup, item, kBuiltIn[item]);
}

// Falls back to standard output as long as the application has installed no print hook.
void Print(const char* text) {
    if (g_app.print) {
        g_app.print(text);
        return;
    }
    std::fputs(text, stdout);
}

// Without the hook the flags read as 0, which UndoCommandMark treats as input from none of the
// sources it tests for.
int InputSourceFlags() {
    return g_app.inputSourceFlags ? g_app.inputSourceFlags() : 0;
}
int ScriptFlags() {
    return g_app.scriptFlags ? g_app.scriptFlags() : 0;
}

// Marked as not returning, and callers rely on it: they go on to use the value they have just
// checked without a further branch.
[[noreturn]] void LogFatal(int line, const char* what) {
    FatalReport("%s(%d): undo log: %s", __FILE__, line, what);
}

// ---- Writing ------------------------------------------------------------------------------------------

PagedFile* Current() {
    // Null until UndoLogOpen has opened this holder. Walk switches the index for the time of a
    // replay, so records written meanwhile land in the other stream.
    return g_control.holders[g_control.current];
}

// A record is gathered here and reaches the stream in one write at its end; a longer one in pieces.
constexpr std::size_t kRecordBufferSize = 512;
// There is one buffer for both holders, so records cannot be nested: Begin clears whatever has
// been gathered.
std::uint8_t g_record[kRecordBufferSize];
std::size_t g_recordLength = 0;
// Stays set from the first failed write until ClearRecord, so a failure in the middle of a long
// record still makes the final Flush report false.
bool g_recordFailed = false;

// Zero bytes count as written as long as there is a stream. An earlier failure is reported again
// even if this write succeeds.
bool WriteOut(const void* bytes, std::size_t n) {
    PagedFile* stream = Current();
    if (!stream || (n > 0 && StreamWrite(bytes, 1, n, stream) != n)) g_recordFailed = true;
    return !g_recordFailed;
}

// Appends to the record and empties the buffer first when the bytes would not fit. With 500 bytes
// gathered and 20 to add, 520 exceeds 512, so the 500 go out and the 20 start a new buffer; a
// block of 600 bytes goes straight to the stream after them.
bool Put(const void* bytes, std::size_t n) {
    if (!Current()) return false;
    if (g_recordLength + n > kRecordBufferSize) {
        WriteOut(g_record, g_recordLength);
        g_recordLength = 0;
        if (n > kRecordBufferSize) return WriteOut(bytes, n);
    }
    // The length test lets callers pass a null pointer with a length of 0, as happens for a
    // viewport without screen data or a null string.
    if (n) std::memcpy(g_record + g_recordLength, bytes, n);
    g_recordLength += n;
    return !g_recordFailed;
}
// Low byte first, whatever the machine's byte order, as RecordReader::U16 expects: 0x1234 becomes
// 34 12. Higher bits are dropped, so callers have to keep values within 16 bits; negative viewport
// numbers survive because the replay casts them back to a signed 16-bit type.
bool Put16(std::uint32_t value) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    return Put(b, 2);
}
bool Put32(std::uint32_t value) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                               static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return Put(b, 4);
}
void ClearRecord() {
    g_recordLength = 0;
    g_recordFailed = false;
}
// Writes what was gathered → false when the stream took less at any point of the record.
bool Flush() {
    // The buffer is cleared in either case, so the result has to be kept before ClearRecord resets
    // the failure flag.
    const bool ok = WriteOut(g_record, g_recordLength);
    ClearRecord();
    return ok;
}
// A record that could not be written whole is cut off again, so that the log stays walkable.
void CutBack() {
    // The stream position serves as the end of the log, so seeking back to the record's start is
    // enough; whatever lies behind it is ignored and overwritten later. The error state is cleared
    // first so that the stream can be used for the next record.
    ClearRecord();
    if (PagedFile* stream = Current()) {
        StreamClearError(stream);
        StreamSeek(stream, static_cast<long>(g_control.recordStart), SEEK_SET);
    }
}

// Opens the record: the log (with its pending markers) and the code word. Null while undo is off or the
// log cannot be had.
PagedFile* Begin(std::uint32_t code) {
    // UndoLogOpen has to come before ClearRecord and the code word: it may write pending markers
    // through the same buffer, and it leaves recordStart at the position where this record begins.
    if (g_control.state < 1) return nullptr;
    UndoLogOpen();
    if (!Current()) return nullptr;
    ClearRecord();
    Put16(code);
    return Current();
}

// Ends the record with its back link.
void End(bool written) {
    // A record without payload takes 6 bytes. A marker begun at 100 has its code at 100 and its
    // link, holding 100, at 102, and the next record starts at 106. Any failure, including one
    // reported by the caller through written, cuts the log back to recordStart.
    if (!Current()) {
        ClearRecord();
        return;
    }
    if (!written || !Put32(g_control.recordStart) || !Flush()) CutBack();
}

// Stores an address as region number and offset instead of as a raw pointer. The encoding is tried
// even when ok is already false, so an address outside the regions is reported regardless of the
// state of the stream.
void PutEncoded(const void* address, std::size_t length, const char* caller, bool* ok) {
    std::uint16_t region = 0;
    std::uint16_t offset = 0;
    if (!UndoAddressEncode(address, length, &region, &offset)) {
        FatalReport("undo log: %s records an address outside the undoable regions",
                    caller ? caller : "UndoRecordChange");
    }
    *ok = *ok && Put16(region) && Put16(offset);
}

// ---- Display-list file ----------------------------------------------------------------------------------

void DisplayListWriteAt(PagedFile* file, long position, const void* bytes, std::size_t n) {
    // A missing file counts as a failed seek, so writing for a viewport while no displayListFile
    // hook is installed ends in the fatal report.
    if (!file || StreamSeek(file, position, SEEK_SET) != 0)
        FatalReport("display list: fatal error %d", kDisplayListSeekWrite);
    if (StreamWrite(bytes, 1, n, file) != n) FatalReport("display list: fatal error %d", kDisplayListWrite);
}

void DisplayListReadAt(PagedFile* file, long position, void* bytes, std::size_t n) {
    if (!file || StreamSeek(file, position, SEEK_SET) != 0)
        FatalReport("display list: fatal error %d", kDisplayListSeekRead);
    if (StreamRead(bytes, 1, n, file) != n) FatalReport("display list: fatal error %d", kDisplayListRead);
}

// Number 0 stands for no current viewport; the history functions return early on it.
int CurrentViewportNumber() {
    return g_display.currentViewport ? g_display.currentViewport() : 0;
}
int ViewportCount() {
    return g_display.viewportCount ? g_display.viewportCount() : 0;
}
int ViewportNumberAt(int index) {
    return g_display.viewportNumberAt ? g_display.viewportNumberAt(index) : 0;
}
// Returns a length above 0 only together with a non-null pointer. It is capped at 0xFFFF because
// the records store it in 16 bits.
int ScreenData(int number, const std::uint8_t** data) {
    *data = nullptr;
    const int length = g_display.screenDataGet ? g_display.screenDataGet(number, data) : 0;
    return (length > 0 && *data) ? (length > 0xFFFF ? 0xFFFF : length) : 0;
}
PagedFile* DisplayListFile(int number) {
    return g_display.displayListFile ? g_display.displayListFile(number) : nullptr;
}
std::int16_t* HistoryCount(int number) {
    return g_display.historyCount ? g_display.historyCount(number) : nullptr;
}
std::int16_t* HistoryNext(int number) {
    return g_display.historyNext ? g_display.historyNext(number) : nullptr;
}
bool ViewportExists(int number) {
    const int count = ViewportCount();
    for (int i = 0; i < count; ++i) {
        if (ViewportNumberAt(i) == number) return true;
    }
    return false;
}
// Used during replay before a viewport's data is applied: a record that names a viewport no longer
// in the list stops the program instead of changing another one.
void RequireViewport(int number) {
    if (!ViewportExists(number)) FatalReport("undo log: no viewport has the number %d", number);
}

// ---- Reading a record back ------------------------------------------------------------------------------

// One record read from the log: its bytes from the code word to the back link, and a cursor that never
// leaves the payload.
struct RecordReader {
    // The cursor and limit make sense once ReadRecordEndingAt has filled the bytes. From then on
    // at never exceeds limit, so the subtraction in Take cannot wrap around.
    std::vector<std::uint8_t> bytes;
    std::size_t at = 2;
    std::size_t limit = 0;  // the back link's offset

    std::uint16_t Code() const { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }
    // The returned pointer refers into bytes and stays valid until the next record is read into
    // the same reader.
    const std::uint8_t* Take(std::size_t n) {
        if (n > limit - at) LogFatal(__LINE__, "a record's payload passes its back link");
        const std::uint8_t* p = bytes.data() + at;
        at += n;
        return p;
    }
    std::uint16_t U16() {
        const std::uint8_t* p = Take(2);
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }
    std::uint32_t U32() {
        const std::uint8_t* p = Take(4);
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
};

// Reads the record that ends at end → its start; a back link that does not move back is fatal.
std::uint32_t ReadRecordEndingAt(PagedFile* log, std::uint32_t end, RecordReader* record) {
    // Two bytes of code and four of link are the smallest record. The test also keeps end - 4 and
    // end - 6 from wrapping below zero.
    if (end < 6) LogFatal(__LINE__, "a record too short for its frame");
    std::uint8_t link[4];
    if (StreamSeek(log, static_cast<long>(end - 4), SEEK_SET) != 0 || StreamRead(link, 1, 4, log) != 4)
        LogFatal(__LINE__, "cannot read a back link");
    const std::uint32_t start = static_cast<std::uint32_t>(link[0]) | (static_cast<std::uint32_t>(link[1]) << 8) |
                                (static_cast<std::uint32_t>(link[2]) << 16) |
                                (static_cast<std::uint32_t>(link[3]) << 24);
    // Requires at least 6 bytes between start and end, which guarantees that the walk moves
    // towards 0 and terminates. With end 100 and a link of 88 the record has 12 bytes, the limit
    // is 8, and the payload lies at offsets 2 to 7.
    if (start > end - 6) LogFatal(__LINE__, "a back link that does not move back");
    record->bytes.resize(end - start);
    if (StreamSeek(log, static_cast<long>(start), SEEK_SET) != 0 ||
        StreamRead(record->bytes.data(), 1, end - start, log) != end - start)
        LogFatal(__LINE__, "cannot read a record");
    record->at = 2;
    record->limit = end - start - 4;
    return start;
}

// Replay cannot skip a record whose memory is gone without leaving a half-restored state, so a
// failed decode is fatal.
void* DecodeOrFatal(std::uint16_t region, std::uint16_t offset, std::size_t length) {
    void* address = UndoAddressDecode(region, offset, length);
    if (!address) LogFatal(__LINE__, "a recorded address whose region is gone");
    return address;
}

// Reads the layouts that UndoRecordChange writes: region and offset followed by either the
// target's region and offset, or a length and the old bytes. Without the encoded flag there is a
// zero 32-bit word in place of the address.
void ReplayValue(RecordReader& r, std::uint16_t code) {
    void* address = nullptr;
    if (code & kUndoCodeEncoded) {
        const std::uint16_t region = r.U16();
        const std::uint16_t offset = r.U16();
        if (code & kUndoCodePointer) {
            address = DecodeOrFatal(region, offset, sizeof(void*));
            const std::uint16_t targetRegion = r.U16();
            const std::uint16_t targetOffset = r.U16();
            // A length of 0 asks merely that the target lies inside its region, since the size of
            // the thing pointed to was not recorded.
            void* target = DecodeOrFatal(targetRegion, targetOffset, 0);
            std::memcpy(address, &target, sizeof target);
            return;
        }
        const std::uint16_t length = r.U16();
        const std::uint8_t* bytes = r.Take(length);
        address = DecodeOrFatal(region, offset, length);
        if (length) std::memcpy(address, bytes, length);
        if ((code & kUndoFrameKind) && g_app.frameReplayed) g_app.frameReplayed();
        return;
    }
    // A record without an address (flags 32 and 64 with a null address) restores nothing.
    if (r.U32() != 0) LogFatal(__LINE__, "a value record with a raw address");
    const std::uint16_t length = r.U16();
    r.Take(length);
}

// Length 0 stands for a null pointer, while an empty string has length 1 for its terminator. The
// variable must hold null or a block from MemAlloc, because the old text is released with MemFree.
void ReplayNamed(RecordReader& r) {
    const std::uint16_t region = r.U16();
    const std::uint16_t offset = r.U16();
    auto** variable = static_cast<char**>(DecodeOrFatal(region, offset, sizeof(char*)));
    const std::uint16_t length = r.U16();
    char* text = nullptr;
    if (length > 0) {
        const std::uint8_t* bytes = r.Take(length);
        text = static_cast<char*>(MemAlloc(length));
        if (!text) LogFatal(__LINE__, "no memory for a string variable");
        std::memcpy(text, bytes, length);
        // Forces termination even though the recorded length already includes the terminator.
        text[length - 1] = '\0';
    }
    if (*variable) MemFree(*variable);
    *variable = text;
}

void WriteHistorySlots(int number, const std::uint8_t* slots) {
    DisplayListWriteAt(DisplayListFile(number), kViewHistoryBase, slots,
                       static_cast<std::size_t>(kViewHistorySlots) * kSavedViewSize);
}

// Mirrors UndoRecordViews: layout mode, then viewport entries up to a number 0, then one history
// part per viewport. The history parts carry no numbers of their own, so the numbers read first
// are kept to assign them.
void ReplayViews(RecordReader& r) {
    const int mode = static_cast<std::int16_t>(r.U16());
    if (g_display.layoutModeSet) g_display.layoutModeSet(mode);
    std::vector<int> numbers;
    for (;;) {
        const int number = static_cast<std::int16_t>(r.U16());
        if (number == 0) break;
        RequireViewport(number);
        numbers.push_back(number);
        const std::uint8_t* entry = r.Take(kViewportEntrySize);
        if (g_display.viewportEntryApply) g_display.viewportEntryApply(number, entry);
        const std::uint16_t length = r.U16();
        const std::uint8_t* data = r.Take(length);
        if (g_display.screenDataSet) g_display.screenDataSet(number, data, length);
    }
    // The history part follows the chain's order of the first part.
    for (const int number : numbers) {
        const auto count = static_cast<std::int16_t>(r.U16());
        const auto next = static_cast<std::int16_t>(r.U16());
        const std::uint8_t* slots = r.Take(static_cast<std::size_t>(kViewHistorySlots) * kSavedViewSize);
        // The fields are read from the record before the hooks are asked, so the cursor stays in
        // step even when a viewport has no history counters.
        if (std::int16_t* field = HistoryCount(number)) *field = count;
        if (std::int16_t* field = HistoryNext(number)) *field = next;
        WriteHistorySlots(number, slots);
    }
}

// Restores what one record recorded; markers are handled by the walk.
void ReplayRecord(PagedFile* log, std::uint32_t start, RecordReader& r, bool* redraw) {
    // Codes below 0x8000 consist of a class and flag bits; those from 0x8000 up are compared
    // whole. Payload that a case leaves unread does no harm, because the walk moves by the back
    // link and not by the cursor.
    const std::uint16_t code = r.Code();
    if (code < 0x8000) {
        switch (code & kUndoClassMask) {
            case kUndoClassEntity:
                // Nothing is restored for the entity here; the record merely asks for the redraw
                // that Walk carries out once at its end.
                r.U32();
                *redraw = true;
                return;
            case kUndoClassCode:
                return;
            case kUndoClassValue:
                ReplayValue(r, code);
                return;
            default:
                return;
        }
    }
    switch (code) {
        case kUndoCodeViews:
            ReplayViews(r);
            return;
        case kUndoCodeViewChange:
            RequireViewport(static_cast<std::int16_t>(r.U16()));
            return;
        case kUndoCodeViewRecord: {
            const int number = static_cast<std::int16_t>(r.U16());
            RequireViewport(number);
            const std::uint8_t* view = r.Take(kSavedViewSize);
            if (g_display.viewportRestoreView) g_display.viewportRestoreView(number, view);
            return;
        }
        case kUndoCodeHistoryBlock: {
            const int number = static_cast<std::int16_t>(r.U16());
            RequireViewport(number);
            const std::uint32_t base = r.U32();
            const std::uint32_t offset = r.U32();
            const std::uint32_t size = r.U32();
            const std::uint8_t* bytes = r.Take(size);
            DisplayListWriteAt(DisplayListFile(number), static_cast<long>(base + offset), bytes, size);
            return;
        }
        case kUndoCodeViewportList: {
            const int count = r.U16();
            std::vector<int> numbers(static_cast<std::size_t>(count));
            // The numbers are not checked against the present viewports, unlike in the other
            // cases, since this record restores the list itself.
            for (int& number : numbers) number = static_cast<std::int16_t>(r.U16());
            if (g_display.viewportListRestore) g_display.viewportListRestore(numbers.data(), count);
            return;
        }
        case kUndoCodeViewport: {
            const int number = static_cast<std::int16_t>(r.U16());
            RequireViewport(number);
            const std::uint16_t length = r.U16();
            const std::uint8_t* data = r.Take(length);
            if (g_display.screenDataSet) g_display.screenDataSet(number, data, length);
            return;
        }
        case kUndoCodeNamed:
            ReplayNamed(r);
            return;
        case kUndoCodeObject: {
            // The object replay reads its record from the log stream; it must end at the back link.
            if (StreamSeek(log, static_cast<long>(start + 2), SEEK_SET) != 0)
                LogFatal(__LINE__, "cannot seek an object record");
            ObjectRecordReplay(log, code);
            // For a record from 88 to 100 the limit is 8, so the replay has to stop at 96, where
            // the back link starts. Anything else means that the writer and the reader disagree on
            // the object's layout.
            if (StreamTell(log) != static_cast<long>(start + r.limit))
                LogFatal(__LINE__, "an object record read past its frame");
            return;
        }
        default:
            return;  // 0xE001 markers and codes without payload to restore
    }
}

bool IsMarker(std::uint16_t code) {
    // The name code is excluded by hand because it can fall into the marker class by its bits;
    // taken for a marker, its bits would be read as boundary flags.
    return code < 0x8000 && code != kUndoCodeName && (code & kUndoClassMask) == kUndoClassMarker;
}

// The walk of one holder's records from its write position back.
int Walk(int holderIndex, int mode, int count) {
    // Returns 0 when something was taken back and 1 when not. Mode 0 rolls back inside the current
    // command and ignores count; otherwise a negative count goes back to a user mark and a
    // positive one takes back that many steps.
    PagedFile* log = g_control.holders[holderIndex];
    if (!log) return 1;
    const long tell = StreamTell(log);
    if (tell < 0) LogFatal(__LINE__, "the log has no position");
    std::uint32_t position = static_cast<std::uint32_t>(tell);

    // The records the replayed objects write on their undo close go to the other holder: an undo starts
    // the redo holder afresh, a redo adds to the log.
    const int previous = g_control.current;
    const int other = 1 - holderIndex;
    // Rewinding to 0 empties the redo holder, because its position is its end. What a new undo
    // collects must not be appended to the remains of an earlier one.
    if (holderIndex == 0 && g_control.holders[other]) StreamSeek(g_control.holders[other], 0, SEEK_SET);
    g_control.current = other;

    RecordReader record;
    bool redraw = false;
    bool undone = false;
    bool inGroup = false;
    int steps = 0;
    while (position > 0) {
        // Replay may have moved the log's stream, as object records do, so each round seeks anew
        // from position instead of trusting where the stream stands.
        const std::uint32_t start = ReadRecordEndingAt(log, position, &record);
        const std::uint16_t code = record.Code();
        if (IsMarker(code)) {
            const int flags = code & ~kUndoClassMask;
            if (mode == 0) {
                // A roll-back stays inside the current command: it stops at the nested-step marker
                // (taken away) or in front of the command's boundary.
                if (flags & (kUndoMarkCommand | kUndoMarkGroupBegin | kUndoMarkGroupEnd | kUndoMarkUser)) break;
                position = start;
                if (flags & kUndoMarkNested) {
                    undone = true;
                    break;
                }
                continue;
            }
            position = start;
            // Command and group markers are passed over here; without a user mark the walk runs to
            // the start of the log.
            if (count < 0) {
                if (flags & kUndoMarkUser) {
                    if (g_control.markCount > 0) --g_control.markCount;
                    undone = true;
                    break;
                }
                continue;
            }
            // Walking back, a group's end is met before its beginning, and the command boundaries
            // between them do not count. For begin, A, B, end, C with a count of 2, C's boundary
            // makes step 1, the boundaries of B and A are skipped, and the group's beginning makes
            // step 2.
            if (flags & kUndoMarkGroupEnd) inGroup = true;
            if (flags & kUndoMarkUser) {
                if (g_control.markCount > 0) --g_control.markCount;
            }
            bool stepDone = false;
            if (flags & kUndoMarkGroupBegin) {
                inGroup = false;
                stepDone = true;
            } else if ((flags & kUndoMarkCommand) && !inGroup) {
                stepDone = true;
            }
            if (stepDone) {
                undone = true;
                if (++steps >= count) break;
            }
            continue;
        }
        // Names and plain marker codes alone do not count as a change, so a walk that met nothing
        // else still reports that there was nothing to undo.
        if (code != kUndoCodeName && code != kUndoCodeMarker) undone = true;
        ReplayRecord(log, start, record, &redraw);
        position = start;
    }

    // The log now ends at the first record taken back.
    StreamSeek(log, static_cast<long>(position), SEEK_SET);
    g_control.recordStart = position;
    g_control.current = previous;
    if (redraw) ChangedEntitiesRedraw();
    return undone ? 0 : 1;
}

void ClearPending() {
    // Drops what the running command has noted but not yet written. A pending group end is left in
    // place on purpose of the callers' next UndoLogOpen, which writes it and so closes the open
    // group.
    g_control.pendingBoundary = 0;
    g_control.pendingGroupBegin = 0;
    g_control.commandName[0] = '\0';
}

// The undo recorder the drawings hold.
ObjectBase* RecorderObject() {
    // Created on first use and not deleted here, so the pointer given to drawings stays valid for
    // the rest of the run.
    static ObjectBase* recorder = new ObjectBase();
    return recorder;
}

}  // namespace undo_log_detail

using namespace undo_log_detail;

UndoControl& UndoControlBlock() {
    return g_control;
}

// Replaces the whole set of hooks and returns the former one, which lets a caller put it back
// later. The other two install functions work the same way.
UndoAppHooks UndoAppHooksInstall(const UndoAppHooks& hooks) {
    const UndoAppHooks previous = g_app;
    g_app = hooks;
    return previous;
}
UndoDisplayHooks UndoDisplayHooksInstall(const UndoDisplayHooks& hooks) {
    const UndoDisplayHooks previous = g_display;
    g_display = hooks;
    return previous;
}
UndoInputHooks UndoInputHooksInstall(const UndoInputHooks& hooks) {
    const UndoInputHooks previous = g_input;
    g_input = hooks;
    return previous;
}

// ---- Undoable regions ---------------------------------------------------------------------------------

int UndoRegionRegister(void* base, std::size_t size) {
    // Returns the region number, or -1 for a null base, a size of 0 or one above 0x10000, or a
    // full table. Free slots are reused before the table grows, so a number can come to mean
    // another block once its old one is unregistered.
    if (!base || size == 0 || size > kMaxRegionSize) return -1;
    for (std::size_t i = 0; i < g_regions.size(); ++i) {
        if (!g_regions[i].base) {
            g_regions[i] = Region{static_cast<std::uint8_t*>(base), size};
            return static_cast<int>(i);
        }
    }
    if (g_regions.size() >= static_cast<std::size_t>(kMaxRegions)) return -1;
    g_regions.push_back(Region{static_cast<std::uint8_t*>(base), size});
    return static_cast<int>(g_regions.size() - 1);
}

void UndoRegionUnregister(int region) {
    if (region < 0 || static_cast<std::size_t>(region) >= g_regions.size()) return;
    // The slot is emptied rather than erased, which would renumber the regions after it; free
    // slots at the end are then removed. Records that still name this region make a later replay
    // fail, so the log should no longer need it.
    g_regions[static_cast<std::size_t>(region)] = Region{};
    while (!g_regions.empty() && !g_regions.back().base) g_regions.pop_back();
}

int UndoAddressEncode(const void* address, std::size_t length, std::uint16_t* region, std::uint16_t* offset) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    // Finds the first region that holds the whole range. With base 0x1000 and size 0x100, address
    // 0x10F8 and length 8 give offset 0xF8; length 9 does not fit. The subtractions are ordered so
    // that they cannot overflow, and an address just past the end is refused even for length 0.
    for (std::size_t i = 0; i < g_regions.size(); ++i) {
        const auto base = reinterpret_cast<std::uintptr_t>(g_regions[i].base);
        if (!base || at < base || at - base >= g_regions[i].size) continue;
        if (length > g_regions[i].size - (at - base)) continue;
        *region = static_cast<std::uint16_t>(i);
        *offset = static_cast<std::uint16_t>(at - base);
        return 1;
    }
    return 0;
}

void* UndoAddressDecode(std::uint16_t region, std::uint16_t offset, std::size_t length) {
    // Applies the same bounds as the encoding, because the region may have been freed or
    // registered with another size since the record was written.
    if (region >= g_regions.size()) return nullptr;
    const Region& r = g_regions[region];
    if (!r.base || offset >= r.size || length > r.size - offset) return nullptr;
    return r.base + offset;
}

// ---- The log file, the frame and grouping -------------------------------------------------------------

int UndoStateGet() {
    return g_control.state;
}

int UndoStateSet(int state) {
    // Changes the state alone: open holders, pending markers and groups are kept, unlike in
    // UndoLogDiscard and UndoLogReset.
    g_control.state = static_cast<std::int16_t>(state);
    return g_control.state;
}

PagedFile* UndoLogStream() {
    return Current();
}

// Called before records are written. It opens the current holder if needed, writes the pending
// markers and returns the position where the next record will start; 0 is also the result when
// undo is off or the stream cannot be opened.
std::uint32_t UndoLogOpen() {
    if (g_control.state < 1) return 0;
    PagedFile*& holder = g_control.holders[g_control.current];
    if (!holder) {
        holder = TempFileOpenNamed(kHolderNames[g_control.current]);
        if (!holder) return 0;
        holder->formatVersion = kLogFormatVersion;
        holder->codePage = static_cast<std::uint8_t>(FilerCurrentCodePage());
    }
    // UndoRecordMark comes back here through Begin. The guard makes that inner call skip the
    // markers, which would otherwise be written again without end.
    if (!g_control.openGuard) {
        g_control.openGuard = 1;
        // The order of the three markers matters to the walk: the old group must end before a new
        // one begins, and the command's boundary has to lie inside the new group so that it is
        // skipped there.
        if (g_control.pendingGroupEnd) {
            UndoRecordMark(kUndoMarkGroupEnd);
            g_control.pendingGroupEnd = 0;
            g_control.groupState = 0;
        }
        if (g_control.pendingGroupBegin) {
            UndoRecordMark(kUndoMarkGroupBegin);
            g_control.pendingGroupBegin = 0;
            g_control.groupState = 1;
        }
        if (g_control.pendingBoundary) {
            // With one-step undo the log restarts at each command boundary, so it holds no more
            // than the latest command.
            if (g_control.state == kUndoOneStep) StreamSeek(holder, 0, SEEK_SET);
            UndoRecordMark(kUndoMarkCommand);
            g_control.pendingBoundary = 0;
        }
        g_control.openGuard = 0;
    }
    const long tell = StreamTell(holder);
    g_control.recordStart = tell > 0 ? static_cast<std::uint32_t>(tell) : 0;
    return g_control.recordStart;
}

void UndoRecordMark(int flags) {
    if (g_control.state < 1) return;
    // A failed Begin passes false on to End, which then cuts back or clears the buffer.
    End(Begin(static_cast<std::uint32_t>(flags | kUndoClassMarker)) != nullptr);
    if ((flags & kUndoMarkNested) && g_control.nestedCounter >= 0) --g_control.nestedCounter;
}

// With a nonzero flag it notes the start of a command and writes nothing. With flag 0 it settles
// grouping, turns a suspended undo on again, opens the log and records the command's name.
void UndoCommandMark(int flag, const char* name) {
    const int line = InputSourceFlags();
    if (flag) {
        if (g_control.state == 0) return;
        g_control.pendingBoundary = 1;
        if (g_control.pendingGroupEnd) {
            // A pending end that came from menu input is withdrawn if the new command does not
            // come from the keyboard, so the group continues over it; otherwise it is reduced to 1
            // and the end will be written.
            g_control.pendingGroupEnd =
                ((g_control.pendingGroupEnd & kInputSourceMenu) && !(line & kInputSourceKeyboard)) ? 0 : 1;
        }
        // A group state of -1 was set by UndoGroupMarkInterrupted and makes the group end before
        // this command.
        if (g_control.groupState == -1) g_control.pendingGroupEnd = 1;
        if (g_control.autoGroup && (g_control.groupState <= 0 || g_control.pendingGroupEnd))
            g_control.pendingGroupBegin = (line & kInputSourceGroupMask) ? 1 : 0;
        std::size_t n = 0;
        if (name) {
            while (n < kUndoNameSize - 1 && name[n]) ++n;
            std::memcpy(g_control.commandName, name, n);
        }
        g_control.commandName[n] = '\0';
        g_control.nameWritten = 0;
        g_control.nestedCounter = -1;
        if (g_control.commandCounter >= 0) --g_control.commandCounter;
        return;
    }

    // Groups opened by the user have state 2 and are not closed here; only automatic ones with
    // state 1 and interrupted ones are, and not while a script runs.
    if (!(ScriptFlags() & kScriptRunning) &&
        (g_control.groupState == -1 || (g_control.groupState == 1 && !(line & kInputSourceScriptLine)))) {
        // The extra 4 keeps the value nonzero even when the input flags are 0, so the end is
        // certainly pending. The flags stay in it for the menu test at the next command start.
        g_control.pendingGroupEnd = static_cast<std::int16_t>(g_control.pendingGroupEnd | line | 4);
        g_control.groupState = 1;
    }
    // Lets the rest run once per command; the start of the next command clears the flag.
    if (g_control.nameWritten) return;
    if (g_control.state < 0) {
        // UndoLogDiscard leaves -2, which becomes 2 here. Automatic grouping comes back as well,
        // except when the running command is the undo command itself.
        g_control.state = static_cast<std::int16_t>(-g_control.state);
        const char* running = g_app.runningCommandName ? g_app.runningCommandName() : nullptr;
        if (!running || std::strncmp(running, kNoAutoGroupCommand, kNoAutoGroupCompare) != 0)
            g_control.autoGroup = 1;
    }
    if (g_control.state == 0) return;
    if ((ScriptFlags() & kScriptRunning) && g_control.autoGroup &&
        (g_control.groupState <= 0 || g_control.pendingGroupEnd)) {
        // While a script runs, the group's beginning takes the place of the command boundary, so
        // the script's changes can be undone as one step.
        g_control.pendingGroupBegin = 1;
        g_control.pendingBoundary = 0;
    }
    UndoLogOpen();
    // Names are recorded outside groups only. The stored length includes the terminator.
    if (g_control.groupState == 0 && g_control.commandName[0]) {
        const std::size_t length = std::strlen(g_control.commandName) + 1;
        PagedFile* stream = Begin(kUndoCodeName);
        End(stream && Put16(static_cast<std::uint32_t>(length)) && Put(g_control.commandName, length));
    }
    g_control.nameWritten = 1;
}

// Records the present bytes at address, so it must be called before the value is changed. The
// address must lie in a registered region while undo is on. The modified mark is set even when
// undo is off.
void UndoRecordChange(int flags, const void* address, int length, int mark, const char* caller) {
    if (address && mark) DrawingMarkModified(4);
    if (g_control.state < 1) return;
    UndoLogOpen();
    int code = flags | kUndoClassValue;
    const void* target = nullptr;
    if (code & kUndoCodePointer) {
        if (address) std::memcpy(&target, address, sizeof target);
        // A null pointer has no region to encode, so the variable is then recorded as plain bytes.
        if (!target) code &= ~kUndoCodePointer;
    }
    if (address) code |= kUndoCodeEncoded;
    const std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
    // In the pointer form the whole pointer variable must fit its region; in the plain form the n
    // bytes must.
    const std::size_t addressLength = (code & kUndoCodePointer) ? sizeof(void*) : n;
    // Encoding first: an address outside every region is a fatal report before anything is written.
    std::uint16_t region = 0;
    std::uint16_t offset = 0;
    if (address && !UndoAddressEncode(address, addressLength, &region, &offset)) {
        FatalReport("undo log: %s records an address outside the undoable regions",
                    caller ? caller : "UndoRecordChange");
    }
    bool ok = Begin(static_cast<std::uint32_t>(code)) != nullptr;
    if (ok) {
        ok = address ? (Put16(region) && Put16(offset)) : Put32(0);
        if (code & kUndoCodePointer) {
            PutEncoded(target, 0, caller, &ok);
        } else {
            ok = ok && Put16(static_cast<std::uint32_t>(n)) && (n == 0 || !address || Put(address, n));
        }
    }
    End(ok);
    g_control.nestedCounter = -1;
    g_control.commandCounter = -1;
}

// For writers that put their payload on the stream themselves. A null result means that nothing
// may be written and UndoRecordEnd is not to be called. No other record may start before
// UndoRecordEnd, as that would replace recordStart.
PagedFile* UndoRecordStart(std::uint16_t code) {
    DrawingMarkModified(1);
    if (g_control.state < 1) return nullptr;
    if (!Begin(code)) return nullptr;
    // The caller writes the payload straight to the stream.
    if (!Flush()) {
        CutBack();
        return nullptr;
    }
    return Current();
}

void UndoRecordEnd() {
    // Appends the back link without checking whether a record was begun, so it belongs after a
    // successful UndoRecordStart.
    End(true);
}

namespace undo_log_detail {
// Both holders closed and deleted, the buffer freed, the name, the pending group markers, the groups
// and the counts cleared: what discard and reset share.
void CloseLogAndClearGroups() {
    StreamDiscardAndNull(&g_control.holders[0]);
    StreamDiscardAndNull(&g_control.holders[1]);
    g_control.current = 0;
    g_control.commandName[0] = '\0';
    if (g_control.buffer) {
        MemFree(g_control.buffer);
        g_control.buffer = nullptr;
    }
    g_control.pendingGroupEnd = 0;
    g_control.pendingGroupBegin = 0;
    g_control.groupState = 0;
    g_control.autoGroup = 0;
    g_control.markCount = 0;
    g_control.secondCount = 0;
}
}  // namespace undo_log_detail

void UndoLogDiscard() {
    // A negative state suspends recording until UndoCommandMark is called with flag 0. Callers
    // that want undo off or limited to one step set the state after this call, since it would
    // overwrite theirs.
    g_control.state = -2;
    CloseLogAndClearGroups();
}

void UndoLogReset() {
    // Unlike UndoLogDiscard this leaves undo fully on at once and also clears the pending
    // boundary, the counters and the open guard.
    if (Current()) StreamSeek(Current(), 0, SEEK_SET);
    CloseLogAndClearGroups();
    g_control.pendingBoundary = 0;
    g_control.state = kUndoFull;
    g_control.nestedCounter = -1;
    g_control.commandCounter = -1;
    g_control.nameWritten = 0;
    g_control.openGuard = 0;
    g_control.recordStart = 0;
}

int UndoHoldOn(int flag) {
    // Turns undo on for a while if it was off and remembers this. Ending it throws the log away
    // and then sets the state to 0, because the -2 left by UndoLogDiscard would let the next
    // command turn undo back on.
    if (flag && g_control.state == 0) {
        g_control.state = kUndoFull;
        g_control.temporarilyOn = 1;
        return 0;
    }
    if (g_control.temporarilyOn) {
        UndoLogDiscard();
        g_control.state = 0;
        g_control.temporarilyOn = 0;
    }
    return 0;
}

void UndoGroupMarkInterrupted() {
    // Writes no marker itself: -1 makes UndoCommandMark schedule the group's end.
    if (g_control.groupState > 0 && g_control.autoGroup) g_control.groupState = -1;
}

// ---- Record writers ---------------------------------------------------------------------------------------

void UndoRecordEntity(int code) {
    DrawingMarkModified(1);
    if (g_control.state < 1) return;
    // These types get an extra flag bit in the code word. The absolute value is taken so that a
    // negated type code is recognised too.
    const int type = std::abs(static_cast<int>(EntityRecord().TypeCode));
    if (type == kTypeCodeBlockBegin || type == kTypeCodeAttribute || type == kTypeCodeSeqEnd || type == kTypeCodeVertex)
        code |= kUndoCodeEncoded;
    PagedFile* stream = Begin(static_cast<std::uint32_t>(code));
    End(stream && Put32(EntityState().CurrentEntityId));
}

// Writes a record without payload: its code word carries all there is.
void UndoRecordCode(int code) {
    DrawingMarkModified(2);
    if (g_control.state < 1) return;
    End(Begin(static_cast<std::uint32_t>(code | kUndoClassCode)) != nullptr);
}

// Writes the layout mode, then number, entry, length and screen data for each viewport, a closing
// 0, and then count, next index and all slots for each viewport in the same order. The 0 ends the
// list for ReplayViews, so no viewport may have that number.
void UndoRecordViews(int code) {
    DrawingMarkModified(8);
    if (g_control.state < 1) return;
    PagedFile* stream = Begin(static_cast<std::uint32_t>(code | kUndoCodeViews));
    bool ok = stream && Put16(static_cast<std::uint32_t>(g_display.layoutMode ? g_display.layoutMode() : 0));
    const int count = ViewportCount();
    std::vector<std::uint8_t> entry(kViewportEntrySize);
    for (int i = 0; ok && i < count; ++i) {
        const int number = ViewportNumberAt(i);
        // The entry is reused, so it is cleared for each viewport; bytes the hook does not fill
        // would otherwise carry over from the one before.
        std::fill(entry.begin(), entry.end(), 0);
        if (g_display.viewportEntryFill) g_display.viewportEntryFill(number, entry.data());
        const std::uint8_t* data = nullptr;
        const int length = ScreenData(number, &data);
        ok = Put16(static_cast<std::uint32_t>(number)) && Put(entry.data(), entry.size()) &&
             Put16(static_cast<std::uint32_t>(length)) && Put(data, static_cast<std::size_t>(length));
    }
    ok = ok && Put16(0);
    std::vector<std::uint8_t> slots(static_cast<std::size_t>(kViewHistorySlots) * kSavedViewSize);
    for (int i = 0; ok && i < count; ++i) {
        const int number = ViewportNumberAt(i);
        const std::int16_t* historyCount = HistoryCount(number);
        const std::int16_t* historyNext = HistoryNext(number);
        DisplayListReadAt(DisplayListFile(number), kViewHistoryBase, slots.data(), slots.size());
        ok = Put16(static_cast<std::uint16_t>(historyCount ? *historyCount : 0)) &&
             Put16(static_cast<std::uint16_t>(historyNext ? *historyNext : 0)) && Put(slots.data(), slots.size());
    }
    End(ok);
}

// After the record, the first viewport in the list is made current, which does not happen while
// undo is off.
void UndoRecordViewportList(int code) {
    DrawingMarkModified(8);
    if (g_control.state < 1) return;
    PagedFile* stream = Begin(static_cast<std::uint32_t>(code | kUndoCodeViewportList));
    const int count = ViewportCount();
    bool ok = stream && Put16(static_cast<std::uint32_t>(count));
    for (int i = 0; ok && i < count; ++i) ok = Put16(static_cast<std::uint32_t>(ViewportNumberAt(i)));
    End(ok);
    if (count > 0 && g_display.viewportMakeCurrent) g_display.viewportMakeCurrent(ViewportNumberAt(0));
}

void UndoRecordViewport(int code) {
    if (g_control.state < 1) return;
    const int number = CurrentViewportNumber();
    const std::uint8_t* data = nullptr;
    const int length = ScreenData(number, &data);
    PagedFile* stream = Begin(static_cast<std::uint32_t>(code | kUndoCodeViewport));
    End(stream && Put16(static_cast<std::uint32_t>(number)) && Put16(static_cast<std::uint32_t>(length)) &&
        Put(data, static_cast<std::size_t>(length)));
}

void UndoRecordViewChange(const std::uint8_t* view) {
    DrawingMarkModified(16);
    if (g_control.state < 1) return;
    // With a view the record carries it for viewportRestoreView; without one it holds just the
    // viewport's number, which replay merely checks.
    PagedFile* stream = Begin(view ? kUndoCodeViewRecord : kUndoCodeViewChange);
    bool ok = stream && Put16(static_cast<std::uint32_t>(CurrentViewportNumber()));
    if (view) ok = ok && Put(view, kSavedViewSize);
    End(ok);
}

void UndoRecordHistoryBlock(long base, long offset, long size) {
    if (g_control.state < 1 || size < 0) return;
    const int number = CurrentViewportNumber();
    // At least one byte is requested, so a null result means that memory ran out and not that the
    // block was empty.
    auto* block = static_cast<std::uint8_t*>(MemAlloc(size > 0 ? static_cast<std::size_t>(size) : 1));
    if (!block) LogFatal(__LINE__, "no memory for a history block");
    // Saves the old contents from the display-list file, so it must be called before the block is
    // overwritten. Replay writes them back at base + offset.
    DisplayListReadAt(DisplayListFile(number), base + offset, block, static_cast<std::size_t>(size));
    PagedFile* stream = Begin(kUndoCodeHistoryBlock);
    End(stream && Put16(static_cast<std::uint32_t>(number)) && Put32(static_cast<std::uint32_t>(base)) &&
        Put32(static_cast<std::uint32_t>(offset)) && Put32(static_cast<std::uint32_t>(size)) &&
        Put(block, static_cast<std::size_t>(size)));
    MemFree(block);
}

void UndoRecordNamed(char** variable) {
    if (g_control.state < 1) return;
    std::uint16_t region = 0;
    std::uint16_t offset = 0;
    if (!UndoAddressEncode(variable, sizeof(char*), &region, &offset))
        FatalReport("undo log: UndoRecordNamed records a variable outside the undoable regions");
    // Must run before the variable changes, as it copies the present string. A null pointer is
    // stored as length 0, an empty string as length 1.
    const char* text = *variable;
    const std::size_t length = text ? std::strlen(text) + 1 : 0;
    if (length > 0xFFFF) LogFatal(__LINE__, "a string variable too long to record");
    PagedFile* stream = Begin(kUndoCodeNamed);
    End(stream && Put16(region) && Put16(offset) && Put16(static_cast<std::uint32_t>(length)) && Put(text, length));
}

void UndoRecordMarker() {
    if (g_control.state < 1) return;
    End(Begin(kUndoCodeMarker) != nullptr);
}

// ---- View history -----------------------------------------------------------------------------------------

void ViewHistorySaveCurrent() {
    std::uint8_t view[kSavedViewSize] = {};
    if (g_display.viewportSaveView) g_display.viewportSaveView(view);
    ViewHistoryPush(view);
}

// Adds a view to the current viewport's ring of slots. While undo is on, both counters must lie in
// registered regions, or UndoRecordChange stops the program.
void ViewHistoryPush(const std::uint8_t* view) {
    const int number = CurrentViewportNumber();
    std::int16_t* count = HistoryCount(number);
    std::int16_t* index = HistoryNext(number);
    if (!number || !count || !index) return;
    UndoRecordChange(0, index, sizeof *index, 1, "ViewHistoryPush");
    // In a full ring the next slot still holds the oldest view, so its bytes are saved before they
    // are overwritten. Otherwise the slot holds no counted view, and saving the counter is enough.
    if (*count > kViewHistorySlots - 1) {
        UndoRecordHistoryBlock(kViewHistoryBase, static_cast<long>(*index) * kSavedViewSize, kSavedViewSize);
    } else {
        UndoRecordChange(0, count, sizeof *count, 1, "ViewHistoryPush");
        ++*count;
    }
    DisplayListWriteAt(DisplayListFile(number), kViewHistoryBase + static_cast<long>(*index) * kSavedViewSize,
                       view, kSavedViewSize);
    UndoRecordViewChange(view);
    *index = static_cast<std::int16_t>((*index + 1) % kViewHistorySlots);
}

// Returns 0 and leaves view untouched when there is no history. Otherwise view must have room for
// kSavedViewSize bytes. The slot stays in the file; just the counters change, and both are
// recorded first.
int ViewHistoryPop(std::uint8_t* view) {
    const int number = CurrentViewportNumber();
    std::int16_t* count = HistoryCount(number);
    std::int16_t* index = HistoryNext(number);
    if (!number || !count || !index || *count <= 0) return 0;
    UndoRecordChange(0, index, sizeof *index, 1, "ViewHistoryPop");
    UndoRecordChange(0, count, sizeof *count, 1, "ViewHistoryPop");
    *index = static_cast<std::int16_t>((*index + kViewHistorySlots - 1) % kViewHistorySlots);
    --*count;
    DisplayListReadAt(DisplayListFile(number), kViewHistoryBase + static_cast<long>(*index) * kSavedViewSize,
                      view, kSavedViewSize);
    return 1;
}

// Gives the address of a field at a byte offset inside the viewport's record; the unnamed second
// argument is not used. The number is looked up in the viewport list before the hook is asked for
// the record.
void ViewportFieldByNumber(void** result, int, int number, std::size_t offset) {
    void* record = ViewportExists(number) && g_display.viewportRecord ? g_display.viewportRecord(number) : nullptr;
    if (!record) FatalErrorExit("No viewport has the number %d.", number);
    *result = static_cast<std::uint8_t*>(record) + offset;
}

// ---- Replay and the undo command ------------------------------------------------------------------------

int UndoReplay(int mode, int count) {
    // Walks the first holder, which is the log proper, and keeps the result for later inspection.
    const int result = Walk(0, mode, count);
    g_control.lastReplayResult = result;
    return result;
}

void UndoStepBack() {
    if (g_control.state == 0) {
        Print(Text(2));
        return;
    }
    // The pending boundary must go before the log is opened: written now, it would be the first
    // marker met and would count as the single step to undo. A pending group end is still written,
    // so the open group goes back as a whole.
    ClearPending();
    UndoLogOpen();
    UndoReplay(1, 1);
}

int UndoRedoEntry() {
    PagedFile* redo = g_control.holders[1];
    if (!redo) return 1;
    // The count is far above what one undo normally collects, so the walk is meant to run to the
    // start of the redo holder.
    const int result = Walk(1, 1, 0x7FFF);
    // The redo has been used up.
    StreamSeek(redo, 0, SEEK_SET);
    return result;
}

int UndoCheckEnabled(int flags) {
    const bool quiet = (flags & 1) != 0;
    const bool report = g_control.reportFlag && !quiet;
    // The report can be suppressed for a single call by clearing the flag beforehand; it is
    // switched on again here.
    g_control.reportFlag = 1;
    if (g_control.state <= 0 && report) {
        char line[200];
        std::snprintf(line, sizeof line, Text(1), Text(16));
        Print(line);
        return 0;
    }
    // Mode 0 stays inside the current command, and the count has no effect there.
    return UndoReplay(0, 2);
}

void UndoCommand() {
    // As in UndoStepBack, this keeps the undo command's own boundary out of the log before the
    // steps are counted.
    ClearPending();
    UndoLogOpen();
    UndoInputAnswer answer;
    if (g_control.state >= kUndoFull) {
        if (!g_input.getInteger) return;
        answer = g_input.getInteger(Text(5), Text(6), 1, 32767);
    } else if (g_control.state == kUndoOneStep) {
        if (!g_input.getInteger) return;
        answer = g_input.getInteger(Text(7), Text(8), 1, 1);
    } else {
        // With undo off or suspended there is nothing to ask for but the control options, so the
        // first keyword is taken as given.
        answer.kind = kUndoInputKeyword;
        answer.value = 1;
    }

    if (answer.kind == kUndoInputCancel) return;
    if (answer.kind == kUndoInputNone || answer.kind == kUndoInputNumber) {
        // Plain Enter takes back one step, a number that many.
        if (UndoReplay(1, answer.kind == kUndoInputNumber ? answer.value : 1) != 0) Print(Text(3));
        return;
    }
    switch (answer.value) {
        case 1: {
            const UndoInputAnswer choice =
                g_input.getKeyword ? g_input.getKeyword(Text(9), Text(10)) : UndoInputAnswer{kUndoInputCancel, 0};
            if (choice.kind == kUndoInputNone || (choice.kind == kUndoInputKeyword && choice.value == 1)) {
                // Choosing all turns automatic grouping on too. The other two choices discard the
                // log first and set their state afterwards, because UndoLogDiscard sets one of its
                // own.
                g_control.state = kUndoFull;
                g_control.autoGroup = 1;
            } else if (choice.kind == kUndoInputKeyword && choice.value == 2) {
                UndoLogDiscard();
                g_control.state = kUndoOff;
            } else if (choice.kind == kUndoInputKeyword && choice.value == 3) {
                UndoLogDiscard();
                g_control.state = kUndoOneStep;
            }
            return;
        }
        case 2: {
            char prompt[200];
            std::snprintf(prompt, sizeof prompt, Text(11), Text(g_control.autoGroup ? 12 : 13));
            if (!g_input.getKeyword) return;
            const UndoInputAnswer choice = g_input.getKeyword(prompt, Text(14));
            if (choice.kind == kUndoInputKeyword && choice.value == 1) g_control.autoGroup = 1;
            if (choice.kind == kUndoInputKeyword && choice.value == 2) g_control.autoGroup = 0;
            return;
        }
        case 3:
            // Without a mark the walk would go back to the start of the log, so the user is asked
            // first; a missing hook counts as a refusal.
            if (g_control.markCount == 0 && g_control.groupState == 0) {
                if (!g_input.askYesNo || !g_input.askYesNo(Text(15), 1)) return;
            }
            if (UndoReplay(1, -1) != 0) Print(Text(3));
            return;
        case 4:
        case 6:
            // An open group is ended before the new one begins, because the walk keeps no nesting
            // depth: its inGroup flag is cleared at the first beginning it meets.
            if (g_control.groupState != 0) {
                UndoRecordMark(kUndoMarkGroupEnd);
                UndoRecordMark(kUndoMarkCommand);
            }
            UndoRecordMark(kUndoMarkGroupBegin);
            // State 2 tells a group opened by the user from an automatic one with state 1, so that
            // UndoCommandMark does not end it at the next command.
            g_control.groupState = 2;
            return;
        case 5:
            if (g_control.groupState != 0) UndoRecordMark(kUndoMarkGroupEnd);
            g_control.groupState = 0;
            return;
        case 7:
            UndoRecordMark(kUndoMarkUser);
            if (g_control.groupState == 0) ++g_control.markCount;
            return;
        default:
            return;
    }
}

// ---- Binding ---------------------------------------------------------------------------------------------

void UndoLogInstall() {
    // Lets object writers that go through these hooks add records here without calling this code
    // directly. UndoLogRemove clears both again.
    UndoLogHooksSet(&UndoRecordStart, &UndoRecordEnd);
}

void UndoLogRemove() {
    UndoLogHooksSet(nullptr, nullptr);
}

ObjectBase* UndoLogRecorder() {
    return RecorderObject();
}

void UndoLogBindDrawing(ApiDatabase* database) {
    // A null database, or one without an implementation object, is passed over silently.
    if (database && database->Impl()) database->Impl()->SetUndoRecorder(UndoLogRecorder());
}

}  // namespace drafter
