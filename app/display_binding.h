// The display device binding and the session's support routines around it.
//
// A session draws through one display driver. DisplayDeviceStart asks the installed driver entry for the
// driver's operation table, binds it (devices/output_device.h) and keeps the device's words here: the
// driver's mode and size words, the text hook, the status field lengths and the display callback table.
// DisplayDeviceStop closes the driver and puts console output back to the plain writer.
//
//     DisplayBindingInstall();          // ProgramStart: the headless entry, the viewports' regeneration,
//                                       // the request channel's guarded service, the drawing operations'
//                                       // display start
//     DisplayDeviceStart(0);            // 0, or -1 when the driver gives no operation table
//     DeviceStatusFieldWrite("ab", 2, 0, 0);
//     DisplayDeviceStop();
//
// Headless (the console host), the entry gives the driver that draws nothing in mode 3: a graphics
// device, so commands that need the graphics device run from a script.
//
// The same file holds the small routines the session loops call beside the device: the engine's busy flag
// (GuardedLostCall), the regeneration of all viewports, the loaded dialog-definition files, a pending
// drag's end, the extents-to-grid conversion, held texts, and the typed open of ObjectOpenOfClass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/object_id.h"
#include "input/input_services.h"

namespace drafter {

class ApiObject;
struct PagedFile;
struct RequestChannel;
struct TextReader;

// ---- The driver entry --------------------------------------------------------------------------------

// The display driver's entry: the driver's operation table for the start argument, or null when the
// driver does not start. The table is copied when bound.
using DisplayDriverEntry = const DisplayDriverOps* (*)(int argument);
// Installs the entry (null: no driver, every start fails) → the previous one.
DisplayDriverEntry DisplayDriverEntrySet(DisplayDriverEntry entry);
// The console host's entry: the console screen (devices/console_screen.h), mode 3, at the size the start-up
// option chose (ConsoleScreenSizeChoose), else the ConsoleScreen setting's, else 1024 x 768.
const DisplayDriverOps* HeadlessDisplayDriverEntry(int argument);
// The start-up option's screen size: kept ahead of the setting.
void ConsoleScreenSizeChoose(int width, int height);

// Driver mode words.
constexpr int kDriverModeText = 1;      // a text-mode device: the text word is cleared
constexpr int kDriverModeGraphics = 3;  // a graphics device that keeps the text hook
// The size word every start leaves when it chose the size itself.
constexpr int kDriverSizeWordChosen = 2;
// The size word that asks for the reduced layout.
constexpr int kDriverSizeWordReduced = 3;
// Size words below this give a size of 1.
constexpr int kDriverSizeWordLeast = -32;
// Status fields of the display device, and the field the status callback's text goes to.
constexpr int kStatusFieldCount = 16;
constexpr int kStatusFieldCallback = 1;
// The display mode and text word a start resets.
constexpr int kDisplayModeReset = 7;
// Message (128, 1): the display driver did not start.
constexpr int kDriverStartGroup = 128;
constexpr int kDriverStartFailedItem = 1;
// The status GuardedLostCall leaves while the engine is busy, and its answer then.
constexpr int kEngineBusyStatus = 100;
constexpr int kEngineBusyResult = 5;
// The working extents: 115 per cent of the screen unless the display's full-size word is set.
constexpr int kWorkingExtentPercent = 115;

// ---- Display callbacks -------------------------------------------------------------------------------

// One display callback: asked with the caller's record, answers a record or null. The status callback
// (field 1) answers a DisplayStatusRecord.
using DisplayCallback = void* (*)(void* argument);
struct DisplayStatusRecord {
    const char* text;
};
// An installer record: fields 0 to 11; field 2 is a data word of the installer, never a routine, so a
// record carries at most eleven routines.
constexpr int kDisplayCallbackFields = 12;
constexpr int kDisplayCallbackDataField = 2;
struct DisplayCallbackRecord {
    DisplayCallback field[kDisplayCallbackFields];
};
// The session's table: the routine of each field (field 2 unused) and one fixed slot that a reset keeps.
struct DisplayCallbackTable {
    DisplayCallback field[kDisplayCallbackFields];
    DisplayCallback fixed;
    int changed;
};
DisplayCallbackTable& DisplayCallbacks();
// The routine a reset fills in: answers null.
void* DisplayCallbackDefault(void* argument);

// ---- Device state ------------------------------------------------------------------------------------

// The text hook: (text, data, length) → the hook's answer.
using TextHook = int (*)(const char* text, void* data, int length);
// The default text hook a start installs; it writes nothing and answers -1.
int TextHookDefault(const char* text, void* data, int length);

struct DisplayBindingState {
    int started = 0;        // 1 while a driver is bound
    int deviceInUse = 0;    // set by every start
    int driverMode = 0;     // the driver's mode word
    int sizeWord = 0;       // the driver's size word, after the start's rule
    int size = 0;           // the size the start chose
    int reducedLayout = 0;  // the size word asked for the reduced layout
    int textWord = 0;       // 1 after a start, cleared by a text-mode driver
    int displayMode = 0;    // kDisplayModeReset after a start
    int modeWords[2] = {};  // cleared by a start
    int counters[4] = {};   // cleared by a start
    int pickBox = 0;        // copied from the configured value at a start
    int regenWord = 0, penWord = 0, dragWord = 0;
    int statusDisplay = 0;  // 1 while the status is shown on the device
    int statusShown = 0;    // the status callback's text was written
    int statusFieldCount = 0;
    int statusLength[kStatusFieldCount] = {};  // the length of the text last written to each field
    int fullSize = 0;                          // the working extents are the whole screen
    int workingExtents[2] = {};
    int inputDevice = 0;  // an input device channel is bound
    int tabletMode = 0;
    int deviceRequestPending = 0;
    TextHook textHook = nullptr;
    TextReader* textReader = nullptr;  // the input text reader, made by the first start
    // The two values ViewportsRefresh hands the viewport code (the regeneration mode word is RegenModeWord).
    int refreshValues[2] = {};
    int regenSuppressed = 0;  // set while no session runs
    // Set by the device link when the input device's start must first be announced to the shared mailbox.
    std::int16_t inputPostFlag = 0;
};
DisplayBindingState& DisplayBindingStateGet();

// ---- Operations --------------------------------------------------------------------------------------

// Binds the display driver → 0 (also when already bound: the pending interface refresh runs), or -1 when
// the entry gives no operation table or the display cannot be opened (OutputDeviceBind answers 0): the text
// hook removed, a beep, message (128, 1), the prompt marked shown. A started driver of mode 1 clears the text word; one of a mode other than 1 and 3 loses the text
// hook. Size word: 0 or below -32 gives size 1, -32 to -1 its negation, 3 the reduced layout and size 0,
// in these cases the size word becomes 2; other positive words are kept as they are. Any started driver
// other than a text-mode one is the session's graphics device.
int DisplayDeviceStart(int argument);
// Closes the bound driver (its close operation), marks the device not started, removes the text hook,
// puts console output back to the plain writer, frees the held texts, resets the callback table and
// clears the status and mode words. The driver that draws nothing is bound again.
void DisplayDeviceStop();
// Opens the input device's channel (device channel 1), binds it, makes the input text reader when there is
// none, recomputes the working extents, clears the tablet mode and every screen-menu selection. The console
// host has no input channel → 0 (nothing started); 1 when started.
int InputChannelOneOpen();
// The input device's start: loads the device-link block (36, kInputStartBlockLength bytes) and channel 1's
// stored settings; with the state's inputPostFlag set, first posts (text at 123, kInputStartPostFlags, text
// at 41, kInputStartFixedText, text at 6, the 16-bit value at 253, 0) and gives up (-1) unless the post
// answers 1; then InputChannelOneOpen's answer. The display start runs it.
inline constexpr int kInputStartBlockLength = 472;  // the device-link configuration block: never change
inline constexpr int kInputStartText1Offset = 123;
inline constexpr int kInputStartText2Offset = 41;
inline constexpr int kInputStartText3Offset = 6;
inline constexpr int kInputStartValueOffset = 253;
inline constexpr int kInputStartPostFlags = 8;
inline constexpr const char* kInputStartFixedText = "INPUT";
int InputDeviceStart();
// Test seam: the post of the input device's start (default: the shared mailbox); null restores the default.
// Answers the previous one.
using InputStartPost = int (*)(const char* text1, int flags, const char* text2, const char* text3,
                               const char* text4, int value, int last);
InputStartPost InputStartPostExchange(InputStartPost post);
// The working extents: the screen's width and height, or 115 per cent of them (value x 115 / 100) unless
// the full-size word is set → the second.
int WorkingExtentsUpdate();
// At the command prompt (session state 3, alternate mode off), with the status display on, no device
// request pending and the driver not in text mode: the status callback's text goes to status field 1 and
// the status is marked shown → 1 when written, else 0.
int StatusCallbackItemUpdate();
// Writes text to a status field, padded with blanks to the length last written there; the field's length
// becomes the text's. Field 0 takes the driver's first status write (text, a, b), the others the second
// (field, text, a) → the driver's answer (0 without the operation), -1 for a field outside 0..15.
int DeviceStatusFieldWrite(const char* text, int field, int a, int b);
// 1 when prompts and messages are printed (app/console_output.cpp: the prompt echo flag).
int ShouldEchoPrompts();
// While busy: status 100 in EngineCallStatus() and 5. Otherwise runs the guarded routine with (a, b)
// under the busy flag → its answer.
int GuardedLostCall(int a, void* b);
// The status GuardedLostCall stores.
int& EngineCallStatus();
// The busy flag.
int& EngineBusy();
// The guarded routine: the engine requests served for programs. Request 0 sets a system variable (values:
// the value, then the name; SysVarSet, which also leaves its refusal in EngineCallStatus); the others are
// refused (5).
int GuardedEngineRoutine(int request, void* values);
// Hands the graphics area to the window side's placement callback (the console host has none).
void WindowPlacementNotify(int x0, int y0, int x1, int y1);
// -1 while the default (or no) text hook is installed; otherwise the pending interface refresh runs and
// the hook answers.
int TextHookWrite(const char* text, void* data, int length);
// Count 3 to 11: fields count down to 3, then field 1, each when not null; count 2: field 1; field 0 when
// not null in every case; the table marked changed → 1 when field 0 was given, else 0. A count of 0 or
// less installs nothing and answers the count; a count above 11 installs as 11.
int DisplayCallbacksInstall(int count, const DisplayCallbackRecord* record);
// Every field but the fixed slot back to DisplayCallbackDefault; the table unchanged.
void DisplayCallbacksReset();
// Unless regeneration is suppressed (or no drawing is current): the views recorded for undo and the
// viewport list matched to the entities; then every viewport recomputed. The hook of display/later_parts.
void AppViewportsRegenAll();
// Regeneration mode 3, the two values stored for the viewport code, ViewportsRegenAll (regenerate set)
// or ViewportsRecomputeAll, then the values cleared.
void ViewportsRefresh(int a, int value, int regenerate);
void RegenModeSet3();
void RegenModeClear();

// ---- Extents to grid ---------------------------------------------------------------------------------

// The grid: origin 0, a scale of 1000 per drawing unit, coordinates from -2,000,000 to 2,000,000 units.
constexpr double kGridOrigin = 0.0;
constexpr double kGridScale = 1000.0;
constexpr double kGridLower = -2.0e6;
constexpr double kGridUpper = 2.0e6;
// The outside record: a box whose minimum lies above its maximum.
constexpr std::int32_t kGridOutside[6] = {1, 1, 1, 0, 0, 0};
// box: minimum x, y, z then maximum x, y, z → six grid integers, or the outside record when any
// coordinate (NaN included) lies outside the grid. → 1 inside, 0 outside.
int ExtentsToGrid(const double box[6], std::int32_t grid[6]);

// ---- Dialog-definition files ----------------------------------------------------------------------------

constexpr std::uint32_t kDialogFileInUse = 0x3;  // bits 0 and 1
struct DialogFile {
    char* name;
    std::uint32_t flags;
    DialogFile* next;
};
struct DialogFileList {
    DialogFile* head = nullptr;
    DialogFile* base = nullptr;  // the session's base file
    int keepDefinitions = 0;     // the base file stays loaded at a release
    int openDialogs = 0;         // programmable dialogs open (innermost ends first)
    int currentDialog = 0;       // a dialog is current
};
DialogFileList& DialogFiles();
// Adds a loaded file to the list (its name copied) → the entry.
DialogFile* DialogFileListAdd(const char* name, std::uint32_t flags);
// The base dialog-definition file: the definition loader is not built, so none loads → 0.
int DialogBaseFileLoad();
// Releases the base file unless definitions are kept, and every listed file; the list freed → the number
// of files released.
int DialogFilesReleaseAll();
// Releases and unlinks every listed file whose in-use bits are both clear.
void DialogFilesReleaseUnused();
// Ends every open programmable dialog, innermost first, then the current one.
void DialogsCloseAll(int value);
// With a current dialog: ended → 0; else value.
int DialogCurrentEnd(int value);

// ---- Drag, tables, streams, texts ----------------------------------------------------------------------

struct PendingDragState {
    int pending = 0;  // a drag or pick is pending
    void (*savedCallbacks[2])() = {};
    void (*callbacks[2])() = {};
};
PendingDragState& PendingDrag();
// With a pending drag: the drag feedback cleared, the pending word cleared, the two saved callbacks put
// back and the viewports chained again → record.
void* PendingDragEnd(void* record);
// Words of the drawing's dimension style: the style word's negative bit and a current style of -1 cleared.
// DimStyleTableCheck, the session's set-up check of every drawing (new, opened or imported), also gives a
// drawing without a dimension style its default one and makes a current style of -1 the first.
struct DimStyleWords {
    std::int16_t styleWord = 0;
    std::int16_t currentStyle = 0;
};
DimStyleWords& DimStyleWordsGet();
void DimStyleTableCheck();
// The support stream held for the session (closed by SupportStreamClose) → 0, or the close's status.
PagedFile*& SupportStream();
int SupportStreamClose();
// The ten held texts and their count; the three held texts.
constexpr int kTextSlotCount = 10;
constexpr int kHeldTextCount = 3;
struct HeldTexts {
    char* slot[kTextSlotCount] = {};
    int slotCount = 0;
    char* held[kHeldTextCount] = {};
};
HeldTexts& HeldTextsGet();
int TextSlotsClear();
int TextSlotsFree();
int HeldTextsFree();
// DrawingDatabaseDestroy whatever the value.
void DrawingDatabaseDestroyAny(int value);
// ObjectOpenTyped with the public object class: an object of another class is closed again, out null and
// 46 answered.
int ObjectOpenOfClass(ApiObject** out, ObjectId id, int mode, int flags);

// ---- Start-up ----------------------------------------------------------------------------------------

// Installs the headless driver entry, AppViewportsRegenAll behind ViewportsRegenAll, GuardedLostCall as
// the request channel's guarded engine service and DisplayDeviceStart as the drawing operations' display
// start. DisplayBindingRemove takes them away again and frees what the binding holds.
void DisplayBindingInstall();
void DisplayBindingRemove();

}  // namespace drafter
