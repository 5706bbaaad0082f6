// The display device binding and the session's support routines (display_binding.h).
#include "app/display_binding.h"
#include "app/settings.h"
#include "database/core/typed_value.h"
#include "app/menus/screen_menu.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_entry.h"
#include "app/console_output.h"
#include "app/current_database.h"
#include "app/drawing_operations.h"
#include "app/services/system_helpers.h"
#include "app/session_loop.h"
#include "app/session_standins.h"
#include "app/support/config_blocks.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/view/view_regen.h"
#include "database/core/api_object.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "devices/console_screen.h"
#include "devices/output_device.h"
#include "display/display_services.h"
#include "display/later_parts.h"
#include "display/regen.h"
#include "display/screen_output.h"
#include "display/viewport_chain.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "input/line_input.h"
#include "input/request_loop.h"

namespace drafter {

// The stored settings of device channel n, its kind and its opening for use (app/services/io_channels.h,
// whose names collide with the request channel's here).
int IoChannelLoadConfig(int n);
int IoChannelKind(int n);
struct IoChannel;
IoChannel* DeviceChannelOpen(int n);

namespace {

// Null until DisplayBindingInstall or DisplayDriverEntrySet gives an entry; a start made before
// that answers -1.
DisplayDriverEntry g_entry = nullptr;
DisplayBindingState g_state;
// Built before any start, so a caller may call a routine field without a null test. The data field
// is the exception: it holds null here and after DisplayCallbacksReset.
DisplayCallbackTable g_callbacks = [] {
    DisplayCallbackTable table{};
    for (DisplayCallback& field : table.field) field = &DisplayCallbackDefault;
    table.field[kDisplayCallbackDataField] = nullptr;
    return table;
}();
int g_busy = 0;
int g_engineStatus = 0;
DialogFileList g_dialogs;
PendingDragState g_drag;
DimStyleWords g_dimStyle;
PagedFile* g_supportStream = nullptr;
HeldTexts g_texts;

// Device channels: 0 the display, 1 the input device.
constexpr int kChannelDisplay = 0;
constexpr int kChannelInput = 1;

// Takes the pointer by reference so that the slot itself becomes null and a later pass over the
// slots does not meet the freed address again.
void FreeText(char*& text) {
    MemFree(text);
    text = nullptr;
}

// The request channel's engine service (op 5): the guarded routine with the channel.
int GuardedEngineServe(RequestChannel& channel) {
    return GuardedLostCall(0, &channel);
}

}  // namespace

// ---- The driver entry --------------------------------------------------------------------------------

DisplayDriverEntry DisplayDriverEntrySet(DisplayDriverEntry entry) {
    const DisplayDriverEntry old = g_entry;
    g_entry = entry;
    return old;
}

namespace {
bool g_screenSizeChosen = false;
}  // namespace

// Sets the size at once and marks it as chosen, which makes HeadlessDisplayDriverEntry skip the
// setting altogether. The mark stays set for the rest of the process; DisplayBindingRemove does
// not clear it.
void ConsoleScreenSizeChoose(int width, int height) {
    ConsoleScreenSizeSet(width, height);
    g_screenSizeChosen = true;
}

const DisplayDriverOps* HeadlessDisplayDriverEntry(int) {
    // The start-up option's size, else the setting's, else the default.
    if (!g_screenSizeChosen) {
        int width = kConsoleScreenDefaultWidth, height = kConsoleScreenDefaultHeight;
        if (const char* text = SettingLookup(kConsoleScreenSetting); text && text[0]) {
            if (!ConsoleScreenSizeParse(text, &width, &height)) {
                ConsolePrint("The setting %s=%s is not WIDTHxHEIGHT (1 to %d each); the screen is %dx%d.\n",
                             kConsoleScreenSetting, text, kRasterMaxSide, kConsoleScreenDefaultWidth,
                             kConsoleScreenDefaultHeight);
                // Assigned again so that the size set below is the one the message names, whatever
                // the failed parse left in the two variables.
                width = kConsoleScreenDefaultWidth;
                height = kConsoleScreenDefaultHeight;
            }
        }
        ConsoleScreenSizeSet(width, height);
    }
    // Static because the caller gets a pointer to it. Each call refills the same table, so a
    // caller that wants to keep or change it must copy it, as DisplayDeviceStart does.
    static DisplayDriverOps ops;
    ops = ConsoleScreenOps();
    // With this mode the start keeps the text hook and the text word and marks the session's
    // graphics as ready.
    ops.mode = kDriverModeGraphics;
    return &ops;
}

// ---- State -------------------------------------------------------------------------------------------

DisplayBindingState& DisplayBindingStateGet() {
    return g_state;
}

DisplayCallbackTable& DisplayCallbacks() {
    return g_callbacks;
}

void* DisplayCallbackDefault(void*) {
    return nullptr;
}

int TextHookDefault(const char*, void*, int) {
    return -1;
}

int& EngineCallStatus() {
    return g_engineStatus;
}

int& EngineBusy() {
    return g_busy;
}

// ---- Start and stop ------------------------------------------------------------------------------------

int DisplayDeviceStart(int argument) {
    DisplayBindingState& s = g_state;
    // A second start binds nothing and ignores its argument; changing the driver takes a
    // DisplayDeviceStop first.
    if (s.started) {
        PendingUiRefresh();
        return 0;
    }
    (void)DeviceChannelOpen(kChannelDisplay);
    // The display state a driver starts from.
    s.statusLength[0] = 0;
    s.modeWords[0] = s.modeWords[1] = 0;
    s.counters[0] = s.counters[1] = 0;
    s.displayMode = kDisplayModeReset;
    s.textWord = 1;
    s.driverMode = 0;
    s.pickBox = ScreenSettingsGet().pickBoxSize;
    s.regenWord = s.penWord = s.dragWord = 0;
    s.deviceInUse = 1;
    s.textHook = &TextHookDefault;
    s.counters[2] = s.counters[3] = 0;
    s.statusFieldCount = kStatusFieldCount;
    // The reader outlives DisplayDeviceStop and is reused by the next start; DisplayBindingRemove
    // releases it.
    if (!s.textReader) s.textReader = TextReaderCreate();

    // A driver that gives no table, or whose display cannot be opened, did not start.
    const auto notStarted = [&s] {
        // Needed for the failed bind, which happens after started was already set to 1. The other
        // words reset above keep their start values after a failure.
        s.started = 0;
        s.textHook = nullptr;
        BeepIfEnabled();
        ConsolePrint("%s", MsgTextOr(kDriverStartGroup, kDriverStartFailedItem,
                                     "The display driver did not start.\n"));
        PromptMarkShown();
        return -1;
    };
    const DisplayDriverOps* table = g_entry ? g_entry(argument) : nullptr;
    if (!table) return notStarted();
    // A copy, because the size word is rewritten below and the driver's own table must stay as it
    // was given.
    DisplayDriverOps ops = *table;
    s.started = 1;
    s.driverMode = ops.mode;
    if (ops.mode == kDriverModeText) s.textWord = 0;
    if (ops.mode != kDriverModeText && ops.mode != kDriverModeGraphics) s.textHook = nullptr;

    const int word = ops.sizeWord;
    // The lower bound is tested before the general negative case, otherwise -40 would become size
    // 40. Traced: -40 gives size 1, -32 is not below the bound and gives size 32, -20 gives size
    // 20, and 5 matches no branch, so size keeps its earlier value and the word stays 5.
    if (word == 0 || word < kDriverSizeWordLeast) {
        s.size = 1;
        ops.sizeWord = kDriverSizeWordChosen;
    } else if (word < 0) {
        s.size = -word;
        ops.sizeWord = kDriverSizeWordChosen;
    } else if (word == kDriverSizeWordReduced) {
        s.reducedLayout = 1;
        s.size = 0;
        ops.sizeWord = kDriverSizeWordChosen;
    }
    // Stored after the rule has run, so the state and the table bound next carry the same size
    // word.
    s.sizeWord = ops.sizeWord;
    if (OutputDeviceBind(&ops) == 0) return notStarted();
    s.statusDisplay = 1;
    // Any driver but a text-mode one draws: the commands that need the graphics device may run.
    SessionModesGet().graphicsReady = ops.mode != kDriverModeText ? 1 : 0;
    (void)InputDeviceStart();
    // The input start's answer is dropped above: a host without an input channel still has a
    // started display.
    return 0;
}

void DisplayDeviceStop() {
    DisplayBindingState& s = g_state;
    if (s.started) {
        // The driver has to be closed while it is still the bound one; the OutputDeviceBind call
        // at the end replaces it. Without a started driver there is nothing to close.
        const DisplayDriverOps& driver = DisplayDriver();
        if (driver.close) driver.close();
    }
    s.started = 0;
    s.textHook = nullptr;
    ConsoleOutputPlain();
    (void)HeldTextsFree();
    DisplayCallbacksReset();
    s.statusDisplay = 0;
    s.statusShown = 0;
    s.driverMode = 0;
    s.modeWords[0] = s.modeWords[1] = 0;
    for (int& length : s.statusLength) length = 0;
    // Bound last, so that code asking DisplayDriver() after a stop finds the driver that draws
    // nothing instead of the closed one.
    OutputDeviceBind(nullptr);
}


namespace {

// The default post of the input device's start: the shared mailbox (the first text names the device link's
// peer, which the mailbox addresses by instance; it answers -1 until the device link is built).
int InputStartPostDefault(const char*, int flags, const char* text2, const char* text3, const char* text4,
                          int value, int last) {
    return MailboxPost(0, flags, text2, text3, text4, value, last);
}

InputStartPost g_inputStartPost = &InputStartPostDefault;

// A text of the configuration block at offset (NUL-ended within the block).
std::string BlockText(const unsigned char* block, int offset) {
    // The length is limited to what remains of the block, so a text without a terminator ends at
    // the block's end: from offset 123 at most 472 - 123 = 349 characters are taken.
    const char* start = reinterpret_cast<const char*>(block + offset);
    return std::string(start, strnlen(start, static_cast<std::size_t>(kInputStartBlockLength - offset)));
}

}  // namespace

InputStartPost InputStartPostExchange(InputStartPost post) {
    const InputStartPost previous = g_inputStartPost;
    // Null turns into the default, so the pointer is never null and InputDeviceStart calls it
    // without a test.
    g_inputStartPost = post ? post : &InputStartPostDefault;
    return previous;
}

int InputChannelOneOpen() {
    DisplayBindingState& s = g_state;
    // A closed channel (the console host's) is no input device.
    if (!DeviceChannelOpen(kChannelInput) || IoChannelKind(kChannelInput) == 0) return 0;
    s.inputDevice = 1;
    // Normally DisplayDeviceStart has made the reader already; this covers a channel opened
    // without a display start.
    if (!s.textReader) s.textReader = TextReaderCreate();
    (void)WorkingExtentsUpdate();
    s.tabletMode = 0;
    (void)ScreenMenuSelect(0, 0);
    return 1;
}

int InputDeviceStart() {
    DisplayBindingState& s = g_state;
    // Zeroed because the load's answer is ignored: whatever the load does not fill reads as empty
    // texts and the value 0.
    unsigned char block[kInputStartBlockLength + 1] = {};
    (void)ConfigBlockLoad(kConfigIdDeviceLink, block, kInputStartBlockLength);
    (void)IoChannelLoadConfig(1);
    if (s.inputPostFlag != 0) {
        // Low byte first. The bytes are unsigned, so the value lies between 0 and 65535: 0x34
        // followed by 0x12 gives 0x1234, that is 4660.
        const int value = block[kInputStartValueOffset] | (block[kInputStartValueOffset + 1] << 8);
        const std::string first = BlockText(block, kInputStartText1Offset);
        const std::string second = BlockText(block, kInputStartText2Offset);
        const std::string third = BlockText(block, kInputStartText3Offset);
        // The strings are named locals so that their characters live through the call. Any answer
        // but 1 leaves the input channel unopened.
        if (g_inputStartPost(first.c_str(), kInputStartPostFlags, second.c_str(), kInputStartFixedText,
                             third.c_str(), value, 0) != 1)
            return -1;
    }
    return InputChannelOneOpen();
}

int WorkingExtentsUpdate() {
    DisplayBindingState& s = g_state;
    // The screen calls give the highest coordinate, so one is added to get a size: 1023 becomes
    // 1024.
    const int width = ScreenMaxX() + 1;
    const int height = ScreenMaxY() + 1;
    if (s.fullSize) {
        s.workingExtents[0] = width;
        s.workingExtents[1] = height;
    } else {
        // Multiplied before dividing, since 115 / 100 in integers would be 1 and the enlargement
        // lost. The fraction is cut off: 1024 gives 117760 / 100 = 1177, and 768 gives 883.
        s.workingExtents[0] = width * kWorkingExtentPercent / 100;
        s.workingExtents[1] = height * kWorkingExtentPercent / 100;
    }
    return s.workingExtents[1];
}

// ---- Status fields ---------------------------------------------------------------------------------------

int StatusCallbackItemUpdate() {
    DisplayBindingState& s = g_state;
    if (SessionLoopStateGet().sessionState != 3 || SessionModesGet().alternateMode != 0) return 0;
    if (!s.statusDisplay || s.deviceRequestPending || s.driverMode == kDriverModeText) return 0;
    const DisplayCallback callback = g_callbacks.field[kStatusFieldCallback];
    // The default callback answers null, so with no status callback installed nothing is written.
    const auto* record = callback ? static_cast<const DisplayStatusRecord*>(callback(nullptr)) : nullptr;
    int written = 0;
    if (record && record->text) {
        (void)DeviceStatusFieldWrite(record->text, kStatusFieldCallback, 0, 0);
        written = 1;
    }
    // Set without a text as well: the flag tells that the update got this far, the answer tells
    // whether something was written.
    s.statusShown = 1;
    return written;
}

int DeviceStatusFieldWrite(const char* text, int field, int a, int b) {
    if (field < 0 || field >= kStatusFieldCount) return -1;
    DisplayBindingState& s = g_state;
    const std::string given = text ? text : "";
    std::string padded = given;
    // The blanks rub out the rest of a longer earlier text. After "abcdef" the field's length is
    // 6, so "ab" is sent as "ab" and four blanks.
    if (static_cast<int>(padded.size()) < s.statusLength[field])
        padded.append(static_cast<std::size_t>(s.statusLength[field]) - padded.size(), ' ');
    // The length of the given text, not of the padded one; otherwise a field that once held a long
    // text would be padded to that length from then on. It is stored even when the driver has no
    // write operation.
    s.statusLength[field] = static_cast<int>(given.size());
    const DisplayDriverOps& driver = DisplayDriver();
    if (field == 0) return driver.statusWriteFirst ? driver.statusWriteFirst(padded.c_str(), a, b) : 0;
    return driver.statusWrite ? driver.statusWrite(field, padded.c_str(), a) : 0;
}

// ---- The busy flag, placement, text hook ---------------------------------------------------------------

int GuardedLostCall(int a, void* b) {
    // Catches a call made from inside the guarded routine. It returns before touching the flag, so
    // the outer call stays guarded until its own routine is finished.
    if (g_busy) {
        g_engineStatus = kEngineBusyStatus;
        return kEngineBusyResult;
    }
    g_busy = 1;
    const int result = GuardedEngineRoutine(a, b);
    g_busy = 0;
    return result;
}

int GuardedEngineRoutine(int request, void* values) {
    // Request 0 sets a system variable: the value, then its name. The other requests are refused.
    const auto* node = static_cast<const TypedValueNode*>(values);
    // Both nodes must be there, the second carrying the name code and a text. A refused list
    // leaves the engine status as it was; only a request that reaches SysVarSet changes it.
    if (request != kSysVarSetRequest || !node || !node->next || node->next->item.code != kSysVarNameCode ||
        !node->next->item.value.text)
        return kOpRefused;
    const int answer = SysVarSet(node->next->item.value.text, node->item);
    // Success is stored as 0, anything else as SysVarSet's own answer, so the status can differ
    // from the value returned.
    g_engineStatus = answer == kSysVarSetDone ? 0 : answer;
    return answer;
}

void WindowPlacementNotify(int, int, int, int) {}

int TextHookWrite(const char* text, void* data, int length) {
    // Read before the refresh runs, so a hook exchanged during the refresh takes effect from the
    // next write.
    const TextHook hook = g_state.textHook;
    // The default hook is recognized by its address, which also spares the interface refresh when
    // no output would follow.
    if (!hook || hook == &TextHookDefault) return -1;
    PendingUiRefresh();
    return hook(text, data, length);
}

// ---- Display callbacks -----------------------------------------------------------------------------------

int DisplayCallbacksInstall(int count, const DisplayCallbackRecord* record) {
    if (count <= 0 || !record) return count;
    // The count serves below as the index of the last field, so the largest usable value is 11,
    // not 12.
    if (count >= kDisplayCallbackFields) count = kDisplayCallbackFields - 1;
    // Field 2 is left out because it is the installer's data word. A count of 4 thus looks at
    // fields 4, 3, 1 and 0. A null entry keeps the routine already in the table, so several
    // installers can each supply a part.
    if (count >= 3) {
        for (int field = count; field >= 3; --field)
            if (record->field[field]) g_callbacks.field[field] = record->field[field];
    }
    if (count >= 2 && record->field[1]) g_callbacks.field[1] = record->field[1];
    if (record->field[0]) g_callbacks.field[0] = record->field[0];
    g_callbacks.changed = 1;
    return record->field[0] ? 1 : 0;
}

void DisplayCallbacksReset() {
    // Covers the routine fields only; the fixed slot lies outside the array and survives. Clearing
    // the change mark returns the table to its start-up state.
    for (int field = 0; field < kDisplayCallbackFields; ++field)
        g_callbacks.field[field] = field == kDisplayCallbackDataField ? nullptr : &DisplayCallbackDefault;
    g_callbacks.changed = 0;
}

// ---- Regeneration ----------------------------------------------------------------------------------------

void AppViewportsRegenAll() {
    if (!CurrentDatabaseWrapper()) return;
    // Suppression leaves out the undo record and the entity matching only; the recomputation below
    // still runs.
    if (!g_state.regenSuppressed) {
        UndoRecordViews(0);
        ViewportEntitySyncAll();
    }
    ViewportsRecomputeAll();
}

void ViewportsRefresh(int a, int value, int regenerate) {
    RegenModeSet3();
    // The two values are there for the viewport code during this call only and are zeroed before
    // it returns. The mode word is not: it stays set until RegenModeClear.
    g_state.refreshValues[0] = a;
    g_state.refreshValues[1] = value;
    // With the hook of DisplayBindingInstall in place, the first branch ends in
    // AppViewportsRegenAll, which tests for a drawing itself. The second calls the recomputation
    // directly and needs its own test.
    if (regenerate)
        ViewportsRegenAll();
    else if (CurrentDatabaseWrapper())
        ViewportsRecomputeAll();
    g_state.refreshValues[0] = g_state.refreshValues[1] = 0;
}

// The regeneration mode word is the view-change module's: the session loop and RegenModeQuery read it.
void RegenModeSet3() {
    RegenModeWord = kRegenModeRequested;
}

void RegenModeClear() {
    RegenModeWord = 0;
}

// ---- Extents to grid -------------------------------------------------------------------------------------

int ExtentsToGrid(const double box[6], std::int32_t grid[6]) {
    // Collected in a local array, so the caller gets either six converted values or the whole
    // outside record, never a mixture.
    std::int32_t out[6];
    for (int i = 0; i < 6; ++i) {
        const double offset = box[i] - kGridOrigin;
        // Written so that NaN falls outside.
        if (!(offset >= kGridLower && offset <= kGridUpper)) {
            // One coordinate outside is enough to refuse the entire box, and the remaining ones
            // are not looked at.
            std::memcpy(grid, kGridOutside, sizeof out);
            return 0;
        }
        // The range test above keeps this conversion from overflowing: 2,000,000 x 1000 is
        // 2,000,000,000, below the 32-bit limit of 2,147,483,647. Rounding is to the nearest,
        // halves away from zero: 12.3456 becomes 12346.
        out[i] = static_cast<std::int32_t>(std::lround(offset * kGridScale));
    }
    std::memcpy(grid, out, sizeof out);
    return 1;
}

// ---- Dialog-definition files -----------------------------------------------------------------------------

DialogFileList& DialogFiles() {
    return g_dialogs;
}

// The new entry goes to the front, so the list runs from newest to oldest. A null name is stored
// as an empty text. The list owns entry and name; a caller must not free either, and the pointer
// is good until one of the release routines drops the entry.
DialogFile* DialogFileListAdd(const char* name, std::uint32_t flags) {
    auto* file = new DialogFile{nullptr, flags, g_dialogs.head};
    const std::size_t n = name ? std::strlen(name) : 0;
    file->name = new char[n + 1];
    if (n) std::memcpy(file->name, name, n);
    file->name[n] = '\0';
    g_dialogs.head = file;
    return file;
}

namespace {
// Frees without unlinking, so the caller must have taken the entry out of the list or read its
// next pointer first. The array delete matches the new[] in DialogFileListAdd.
void DialogFileRelease(DialogFile* file) {
    delete[] file->name;
    delete file;
}
}  // namespace

int DialogBaseFileLoad() {
    // The definition-language loader that reads the base file is not built: nothing is loaded.
    return 0;
}

int DialogFilesReleaseAll() {
    int released = 0;
    // The base file is held apart from the list. With a base and three listed files the answer is
    // 4, or 3 when definitions are kept.
    if (!g_dialogs.keepDefinitions && g_dialogs.base) {
        DialogFileRelease(g_dialogs.base);
        g_dialogs.base = nullptr;
        ++released;
    }
    for (DialogFile* file = g_dialogs.head; file;) {
        // Read before the release, because the entry that holds the pointer is gone afterwards.
        DialogFile* next = file->next;
        DialogFileRelease(file);
        ++released;
        file = next;
    }
    g_dialogs.head = nullptr;
    return released;
}

void DialogFilesReleaseUnused() {
    // Points at the pointer that leads to the current entry, the head or some entry's next, so
    // removing the first entry needs no case of its own. After a removal it stays where it is, as
    // it already leads to the following entry.
    DialogFile** link = &g_dialogs.head;
    while (*link) {
        DialogFile* file = *link;
        // Either bit alone keeps the file: flags of 2 leave 2 after the mask.
        if ((file->flags & kDialogFileInUse) == 0) {
            *link = file->next;
            DialogFileRelease(file);
        } else {
            link = &file->next;
        }
    }
}

void DialogsCloseAll(int value) {
    while (g_dialogs.openDialogs > 0) --g_dialogs.openDialogs;
    (void)DialogCurrentEnd(value);
}

int DialogCurrentEnd(int value) {
    if (!g_dialogs.currentDialog) return value;
    g_dialogs.currentDialog = 0;
    return 0;
}

// ---- Drag, tables, streams, texts ----------------------------------------------------------------------

PendingDragState& PendingDrag() {
    return g_drag;
}

void* PendingDragEnd(void* record) {
    // The record is handed back untouched on both paths; without a pending drag nothing else
    // happens, so a repeated call is harmless.
    if (!g_drag.pending) return record;
    DragFeedbackClear();
    g_drag.pending = 0;
    g_drag.callbacks[0] = g_drag.savedCallbacks[0];
    g_drag.callbacks[1] = g_drag.savedCallbacks[1];
    ViewportsChainAll();
    return record;
}

DimStyleWords& DimStyleWordsGet() {
    return g_dimStyle;
}

void DimStyleTableCheck() {
    // These words belong to the binding, so they are corrected even when no drawing is current;
    // the drawing's own style follows below.
    if (g_dimStyle.styleWord < 0) g_dimStyle.styleWord = 0;
    if (g_dimStyle.currentStyle == -1) g_dimStyle.currentStyle = 0;
    // Every drawing has its default dimension style: a new one, one opened or imported without it. Without
    // a drawing there is nothing to check.
    if (!CurrentDatabaseWrapper()) return;
    (void)DimStyleEnsureDefault();
    // CurrentDimStyle gives a reference, so this sets the current style itself. It comes after the
    // default style is ensured, so that index 0 has a style to refer to.
    if (CurrentDimStyle() == -1) CurrentDimStyle() = 0;
}

PagedFile*& SupportStream() {
    return g_supportStream;
}

int SupportStreamClose() {
    if (!g_supportStream) return 0;
    const int status = StreamClose(g_supportStream);
    // Cleared whatever the close answered: a failed close is reported once and not tried again on
    // the same stream.
    g_supportStream = nullptr;
    return status;
}

HeldTexts& HeldTextsGet() {
    return g_texts;
}

// Forgets the texts without freeing them, unlike TextSlotsFree. Use it only when the texts are
// owned elsewhere, since their addresses are lost here.
int TextSlotsClear() {
    for (char*& text : g_texts.slot) text = nullptr;
    g_texts.slotCount = 0;
    return 0;
}

int TextSlotsFree() {
    for (char*& text : g_texts.slot) FreeText(text);
    g_texts.slotCount = 0;
    return 0;
}

// Runs at a display stop and again at DisplayBindingRemove, and leaves the ten numbered slots
// alone.
int HeldTextsFree() {
    for (char*& text : g_texts.held) FreeText(text);
    return 0;
}

void DrawingDatabaseDestroyAny(int) {
    DrawingDatabaseDestroy();
}

int ObjectOpenOfClass(ApiObject** out, ObjectId id, int mode, int flags) {
    return ObjectOpenTyped(out, id, mode, flags, ApiObjectClassDesc());
}

// ---- Start-up ----------------------------------------------------------------------------------------

void DisplayBindingInstall() {
    DisplayDriverEntrySet(&HeadlessDisplayDriverEntry);
    ViewportsRegenAllHookSet(&AppViewportsRegenAll);
    // Setting an empty table is the way to get the present one. Only one field is changed before
    // it goes back, so services installed by others are kept; passing a fresh table with this
    // field alone would drop them.
    RequestLoopServices services = RequestLoopServicesSet({});
    services.guardedEngineService = &GuardedEngineServe;
    RequestLoopServicesSet(services);
    // The same exchange as for the request services: take out, change one field, put back.
    DrawingOperationSeam seam = DrawingOperationSeamSet({});
    seam.displayStart = &DisplayDeviceStart;
    DrawingOperationSeamSet(seam);
}

// Call DisplayDeviceStop first: this resets the started word, and a later stop would then no
// longer call the driver's close operation.
void DisplayBindingRemove() {
    DrawingOperationSeam seam = DrawingOperationSeamSet({});
    // Taken away only while it is still ours, so a display start installed by someone else in the
    // meantime stays.
    if (seam.displayStart == &DisplayDeviceStart) seam.displayStart = nullptr;
    DrawingOperationSeamSet(seam);
    RequestLoopServices services = RequestLoopServicesSet({});
    if (services.guardedEngineService == &GuardedEngineServe) services.guardedEngineService = nullptr;
    RequestLoopServicesSet(services);
    ViewportsRegenAllHookSet(nullptr);
    DisplayDriverEntrySet(nullptr);
    // Must come before the state is reset, which would drop the only pointer to the reader held
    // here.
    if (g_state.textReader) TextReaderRelease(g_state.textReader);
    g_state = DisplayBindingState{};
    (void)DialogFilesReleaseAll();
    (void)TextSlotsFree();
    (void)HeldTextsFree();
    (void)SupportStreamClose();
}

}  // namespace drafter
