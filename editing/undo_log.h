// The undo log: what commands change, recorded before the change, so that the undo command can step
// back through whole commands, groups of commands and marks.
//
// The log is a private temporary stream (two holders: the first is the log proper; while a replay runs
// the second is current, so that the records the replayed objects write on their undo close land there
// for UndoRedoEntry). Every record is framed the same way, all numbers least significant first:
//
//   code word (2) | payload (by code) | back link (4) = the log offset of this record's code word
//
// The first record begins at offset 0. The log is read from the write position backwards (never from
// the stream's length: in one-step mode the log restarts at 0 with every command and older bytes stay
// beyond the position). A command's records in full mode:
//
//   [group end 0x200] [group begin 0x100] boundary 8, the change records, name record 0x403 at its end
//
// Record writers (each does nothing while the undo state is 0 or below):
//   UndoRecordMark(flags)                    flags | 3, no payload
//   UndoRecordChange(flags, address, n, mk)  the old bytes of a value in a registered undoable region
//   UndoRecordEntity / Code / Views / ViewportList / Viewport / ViewChange / HistoryBlock / Named / Marker
//   UndoRecordStart(code) ... UndoRecordEnd() a record whose payload the caller writes (object records)
//
// 64-bit: no record holds an address. A value (and a string variable) lives in an undoable region that
// its owner registers (UndoRegionRegister, at most 65536 bytes each); a record carries the region number
// and the 16-bit offset. Recording an address outside every region is a fatal report naming the caller.
//
// Commands bracket their work with UndoCommandMark(1, name) and UndoCommandMark(0, nullptr); the undo
// command (UndoCommand) replays n steps, back to the last mark, switches the mode and opens and closes
// groups. UndoCheckEnabled(1) rolls a failed step back to its nested-step marker (flag 4).
//
// UndoLogInstall binds the object layer to the log (its 0xE002 snapshot records); UndoLogBindDrawing
// makes the log a drawing's undo recorder. Everything here runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;
class ObjectBase;
struct PagedFile;

// ---- Record codes and marker flags (the log is private to the process; they may move together) -------

constexpr std::uint16_t kUndoClassMask = 0x3;
constexpr std::uint16_t kUndoClassEntity = 0;
constexpr std::uint16_t kUndoClassCode = 1;
constexpr std::uint16_t kUndoClassValue = 2;
constexpr std::uint16_t kUndoClassMarker = 3;
// Entity records of block begins, attributes, sequence ends and vertices; encoded value addresses.
constexpr std::uint16_t kUndoCodeEncoded = 0x400;
// Value records whose variable holds a pointer into a region.
constexpr std::uint16_t kUndoCodePointer = 0x800;
constexpr std::uint16_t kUndoCodeEntityBefore = 0x40;
constexpr std::uint16_t kUndoCodeEntityAfter = 0x80;
constexpr std::uint16_t kUndoCodeName = 0x403;
constexpr std::uint16_t kUndoCodeViews = 0x8000;
constexpr std::uint16_t kUndoCodeViewChange = 0x8001;
// The value-record flag of a whole coordinate frame (its replay tells UndoAppHooks::frameReplayed).
constexpr std::uint16_t kUndoFrameKind = 0x100;
constexpr std::uint16_t kUndoCodeHistoryBlock = 0x8003;
constexpr std::uint16_t kUndoCodeViewRecord = 0x8005;
constexpr std::uint16_t kUndoCodeViewportList = 0xC002;
constexpr std::uint16_t kUndoCodeViewport = 0xC003;
constexpr std::uint16_t kUndoCodeNamed = 0xE000;
constexpr std::uint16_t kUndoCodeMarker = 0xE001;
constexpr std::uint16_t kUndoCodeObject = 0xE002;

constexpr int kUndoMarkNested = 0x4;
constexpr int kUndoMarkCommand = 0x8;
constexpr int kUndoMarkUser = 0x10;
constexpr int kUndoMarkGroupBegin = 0x100;
constexpr int kUndoMarkGroupEnd = 0x200;
constexpr int kUndoMarkModule = 0x800;

// Undo states.
constexpr int kUndoOff = 0;
constexpr int kUndoOneStep = 1;
constexpr int kUndoFull = 2;

// The remembered command name: 19 characters and the terminator.
constexpr std::size_t kUndoNameSize = 20;
// The view-history ring of each viewport: ten 120-byte saved views.
constexpr int kViewHistorySlots = 10;
constexpr int kSavedViewSize = 120;
// A viewport's legacy table entry as the views record carries it.
constexpr int kViewportEntrySize = 472;
// The offset of the view-history area in every viewport's display-list file.
constexpr long kViewHistoryBase = 0;
// Input-source bits of the current command line that grouping reads.
constexpr int kInputSourceMenu = 0x1;
constexpr int kInputSourceKeyboard = 0x2;
constexpr int kInputSourceScriptLine = 0x4;
constexpr int kInputSourceGroupMask = 0xD;
// The script-input bit: a script is running.
constexpr int kScriptRunning = 0x1;

// ---- The control block ---------------------------------------------------------------------------------

struct UndoControl {
    PagedFile* holders[2] = {nullptr, nullptr};
    int current = 0;                  // index of the current holder
    std::int16_t state = kUndoFull;   // 2 full, 1 one step, 0 off, negative: off until a command end
    std::int16_t groupState = 0;      // 0 none, 1 automatic, 2 by the undo command, -1 interrupted
    std::int16_t autoGroup = 0;
    std::int16_t pendingGroupEnd = 0;
    std::int16_t pendingGroupBegin = 0;
    std::int16_t pendingBoundary = 0;
    std::int16_t nameWritten = 0;
    std::int16_t openGuard = 0;
    std::int16_t nestedCounter = -1;
    std::int16_t commandCounter = -1;
    std::int16_t markCount = 0;
    std::int16_t secondCount = 0;
    void* buffer = nullptr;
    std::uint32_t recordStart = 0;
    char commandName[kUndoNameSize] = {};
    std::uint8_t temporarilyOn = 0;
    std::uint8_t reportFlag = 1;  // UndoCheckEnabled prints its refusal
    int lastReplayResult = 0;
};
// The process's control block (tests read and set it).
UndoControl& UndoControlBlock();

// ---- Hooks of the layers above (least forms: no input flags, no script, no viewports) -----------------

struct UndoAppHooks {
    // The input-source flags of the current command line and the script-input flags.
    int (*inputSourceFlags)() = nullptr;
    int (*scriptFlags)() = nullptr;
    // The name of the command that is running (empty or null: none).
    const char* (*runningCommandName)() = nullptr;
    // Prints a text on the command line.
    void (*print)(const char* text) = nullptr;
    // After a value record of kind 256 (a whole coordinate frame) was put back: the coordinate transforms
    // and the viewports follow it.
    void (*frameReplayed)() = nullptr;
};
UndoAppHooks UndoAppHooksInstall(const UndoAppHooks& hooks);

struct UndoDisplayHooks {
    int (*layoutMode)() = nullptr;
    void (*layoutModeSet)(int mode) = nullptr;
    // The viewport chain: the count, the number of the index-th viewport, the current one (0: none),
    // making a viewport current (0 when no viewport has the number).
    int (*viewportCount)() = nullptr;
    int (*viewportNumberAt)(int index) = nullptr;
    int (*currentViewport)() = nullptr;
    int (*viewportMakeCurrent)(int number) = nullptr;
    // The chain made of these viewports, in this order.
    void (*viewportListRestore)(const int* numbers, int count) = nullptr;
    // The viewport's 472-byte table entry filled / applied back.
    void (*viewportEntryFill)(int number, std::uint8_t* entry) = nullptr;
    void (*viewportEntryApply)(int number, const std::uint8_t* entry) = nullptr;
    // The viewport's screen data: its length (at most 65535) and bytes; set back.
    int (*screenDataGet)(int number, const std::uint8_t** data) = nullptr;
    void (*screenDataSet)(int number, const std::uint8_t* data, int length) = nullptr;
    // The viewport record (ViewportFieldByNumber), its history count and next slot (16-bit fields inside
    // a registered undoable region) and its display-list file.
    void* (*viewportRecord)(int number) = nullptr;
    std::int16_t* (*historyCount)(int number) = nullptr;
    std::int16_t* (*historyNext)(int number) = nullptr;
    PagedFile* (*displayListFile)(int number) = nullptr;
    // The current viewport's view as a 120-byte saved-view record / a saved view made the viewport's view.
    void (*viewportSaveView)(std::uint8_t* view) = nullptr;
    void (*viewportRestoreView)(int number, const std::uint8_t* view) = nullptr;
};
UndoDisplayHooks UndoDisplayHooksInstall(const UndoDisplayHooks& hooks);

// What a read of the undo command's dialogue answered.
enum UndoInputKind { kUndoInputNone = 0, kUndoInputNumber, kUndoInputKeyword, kUndoInputCancel };
struct UndoInputAnswer {
    UndoInputKind kind = kUndoInputNone;  // none: empty input
    int value = 0;                        // the number, or the keyword's index from 1
};
struct UndoInputHooks {
    // An integer from low to high or one of the keywords (blank-separated) after the prompt.
    UndoInputAnswer (*getInteger)(const char* prompt, const char* keywords, int low, int high) = nullptr;
    UndoInputAnswer (*getKeyword)(const char* prompt, const char* keywords) = nullptr;
    // 1 yes, 0 no; defaultYes on empty input.
    int (*askYesNo)(const char* prompt, int defaultYes) = nullptr;
};
UndoInputHooks UndoInputHooksInstall(const UndoInputHooks& hooks);

// ---- Undoable regions ----------------------------------------------------------------------------------

// Registers [base, base + size) (size 1 to 65536) → its region number, or -1 when full or bad.
int UndoRegionRegister(void* base, std::size_t size);
void UndoRegionUnregister(int region);
// The pair for [address, address + length) → 1, or 0 when no region holds the whole range.
int UndoAddressEncode(const void* address, std::size_t length, std::uint16_t* region, std::uint16_t* offset);
// The address of a pair whose range of length fits its region, or null.
void* UndoAddressDecode(std::uint16_t region, std::uint16_t offset, std::size_t length);

// ---- The log file, the frame and grouping --------------------------------------------------------------

int UndoStateGet();
int UndoStateSet(int state);
// Opens the current holder on first use, writes the pending markers (group end, group begin, command
// boundary; in one-step mode the log first returns to 0) → the record start; 0 while undo is off.
std::uint32_t UndoLogOpen();
// The current holder's stream (null before its first use).
PagedFile* UndoLogStream();
void UndoRecordMark(int flags);
void UndoCommandMark(int flag, const char* name);
// Records the old bytes of a value (flags 0, 4, 32, 64 or 256; 0x800: the variable holds a pointer).
// caller names the recording code in the fatal report of an address outside every region.
void UndoRecordChange(int flags, const void* address, int length, int mark, const char* caller = nullptr);
PagedFile* UndoRecordStart(std::uint16_t code);
void UndoRecordEnd();
inline PagedFile* UndoLogBegin(std::uint16_t code) {
    return UndoRecordStart(code);
}
inline void UndoLogWriteBackLink() {
    UndoRecordEnd();
}
void UndoLogDiscard();
void UndoLogReset();
int UndoHoldOn(int flag);
inline int UndoSuspend(int flag) {
    return UndoHoldOn(flag);
}
void UndoGroupMarkInterrupted();

// ---- Record writers of entities, views and named strings ----------------------------------------------

void UndoRecordEntity(int code);
void UndoRecordCode(int code);
void UndoRecordViews(int code);
void UndoRecordViewportList(int code);
void UndoRecordViewport(int code);
void UndoRecordViewChange(const std::uint8_t* view);
void UndoRecordHistoryBlock(long base, long offset, long size);
// variable: a char* holder inside an undoable region.
void UndoRecordNamed(char** variable);
void UndoRecordMarker();

// ---- View history --------------------------------------------------------------------------------------

void ViewHistorySaveCurrent();
void ViewHistoryPush(const std::uint8_t* view);
// Takes the last view pushed for the current viewport off its ring into view (120 bytes) → 1, or 0 when the
// ring is empty (view untouched). Recorded for undo like the push.
int ViewHistoryPop(std::uint8_t* view);
// *result = the record of viewport number + offset; a number no viewport has is a fatal report.
void ViewportFieldByNumber(void** result, int spare, int number, std::size_t offset);

// ---- Replay and the undo command -----------------------------------------------------------------------

// Mode 1 count n: n steps; mode 1 count -1: back to the last mark; mode 0 count 2: the current command
// back to its last nested-step marker. → 0 when something was taken back, 1 when nothing could be.
int UndoReplay(int mode, int count);
void UndoStepBack();
// Replays the records the last undo's object closes wrote (their redo) → as UndoReplay.
int UndoRedoEntry();
void UndoCommand();
int UndoCheckEnabled(int flags);

// ---- Binding -------------------------------------------------------------------------------------------

// Installs the log's record open and end into the object layer's undo-log hooks.
void UndoLogInstall();
void UndoLogRemove();
// The log's recorder object; a drawing records undo snapshots while it holds it.
ObjectBase* UndoLogRecorder();
void UndoLogBindDrawing(ApiDatabase* database);

}  // namespace drafter
