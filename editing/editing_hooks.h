// The editing layer's calls into the layers above it.
//
// Entity access and editing state sits below the application, the commands, interactive input, the
// display and the programming interface, yet it must call some of their services (rebuild the drawing-state
// tree, mark the drawing modified, open a temporary file, ...). Each of those layers fills one hook record
// and installs it whole at start-up (EditingAppHooksInstall, ...); the editing layer calls the front
// functions below. Until a record is installed, every front function does nothing and answers "nothing
// there" (0 or null). Installing a record returns the previous one, so that a test can put it back.
//
// The program-wide error number that programs read also lives here: the editing layer and interactive
// input write it when a service for programs fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

struct PagedFile;
struct LegacyTableEntry;
struct LegacyTableHandle;

// ---- Application core and session ------------------------------------------------------------------------

struct EditingAppHooks {
    // Rebuilds the editor's drawing-state tree for a new drawing / releases it.
    void (*drawingStateTreeRebuild)() = nullptr;
    void (*drawingStateTreeRelease)() = nullptr;
    // Marks the current drawing modified with the kind bits (1 after appends and erases).
    void (*drawingMarkModified)(int kind) = nullptr;
    // Drops pending type-ahead input.
    void (*inputFlushTypeahead)() = nullptr;
    // Resizes the per-text-style font tables after the text-style count changed.
    void (*fontTablesResize)() = nullptr;
    // Redraws the entities recorded as changed.
    void (*changedEntitiesRedraw)() = nullptr;
    // Opens a temporary file for the base name (the extension is the application's) → the stream, or null.
    PagedFile* (*tempFileOpenNamed)(const char* name) = nullptr;
    // The drawing's base name (the global text of the session); null or empty when none is set.
    const char* (*drawingBaseName)() = nullptr;
    // Refreshes the status display's layer item (the current layer was renamed).
    void (*statusLayerItemUpdate)() = nullptr;
    // Runs after the limits command stored new limits.
    void (*limitsFollowUp)() = nullptr;
    // The purge mode: on (1) while the purge command runs, off (0) after it.
    void (*purgeModeSet)(int on) = nullptr;
};
EditingAppHooks EditingAppHooksInstall(const EditingAppHooks& hooks);
const EditingAppHooks& EditingAppHooksGet();

// The front functions of the application's record.
void DrawingStateTreeRebuild();
void DrawingStateTreeRelease();
void DrawingMarkModified(int kind);
// Counts every DrawingMarkModified (clears included): a drawing whose serial has not moved is unchanged.
std::uint64_t DrawingChangeSerial();
void EditingFlushTypeahead();  // the input layer's type-ahead flush, through the record
void FontTablesResize();
void ChangedEntitiesRedraw();
// The application's temporary file for the base name; null when it cannot be opened. Without an installed
// application: an anonymous temporary stream.
PagedFile* TempFileOpenNamed(const char* name);
// The drawing's base name; null when none is set or no application is installed.
const char* DrawingBaseName();
void StatusLayerItemUpdate();
void LimitsFollowUp();
void PurgeModeSet(int on);

// ---- The other layers above ------------------------------------------------------------------------------
//
// The records of the commands, interactive input, the display and the programming interface. Their
// entries come with the services of the editing layer that call them.

struct EditingCommandHooks {};
struct EditingProgrammingHooks {};
EditingCommandHooks EditingCommandHooksInstall(const EditingCommandHooks& hooks);
EditingProgrammingHooks EditingProgrammingHooksInstall(const EditingProgrammingHooks& hooks);

// What the rename, purge and limits commands ask of interactive input. The reads answer the input
// routines' result codes: 0 a value, 1..n the keyword matched, -1 empty input, -4 cancelled.
struct EditingInputHooks {
    // Shows the prompt and reads an option of the blank-separated keywords.
    int (*getOption)(const char* prompt, const char* keywords) = nullptr;
    // Shows the prompt and reads a table-entry name: 0 with *index (-1 when no entry has the name), the
    // entry filled when one has it, and the name as typed (mapped) in name (size bytes).
    int (*getTableRecordName)(const char* prompt, const char* tableName, const LegacyTableHandle* table,
                              LegacyTableEntry* entry, int* index, char* name, std::size_t size) = nullptr;
    // Shows the prompt and reads a point with the request flags and keywords.
    int (*getPointXYZ)(std::uint32_t flags, const char* prompt, const char* keywords, double* x, double* y,
                       double* z) = nullptr;
    // Asks a yes/no question with the default answer (0 no, 1 yes): 1 yes, 0 no, -4 cancelled.
    int (*askYesNo)(const char* question, int defaultAnswer) = nullptr;
    // Prints an input message (a refused answer) on the command line.
    void (*printMessage)(const char* text) = nullptr;
};
EditingInputHooks EditingInputHooksInstall(const EditingInputHooks& hooks);
const EditingInputHooks& EditingInputHooksGet();

// The front functions of the input record: without one the reads answer -4 (cancelled) and
// EditingAskYesNo answers 0, so that a command ends; the message is printed on the console.
int EditingGetOption(const char* prompt, const char* keywords);
int EditingGetTableRecordName(const char* prompt, const char* tableName, const LegacyTableHandle* table,
                              LegacyTableEntry* entry, int* index, char* name, std::size_t size);
int EditingGetPointXYZ(std::uint32_t flags, const char* prompt, const char* keywords, double* x, double* y,
                       double* z);
int EditingAskYesNo(const char* question, int defaultAnswer);
void EditingPrintMessage(const char* text);

// What the limits command asks of the display.
struct EditingDisplayHooks {
    // 1 when the first viewport of the viewport chain is the paper viewport (the overall paper view).
    int (*chainFirstIsPaper)() = nullptr;
    // Saves the current coordinate system (origin and axes, name index) and makes the world system
    // current; puts a saved one back.
    void (*ucsSaveSetWorld)(double saved[9], std::int16_t* nameIndex) = nullptr;
    void (*ucsRestore)(const double saved[9], std::int16_t nameIndex) = nullptr;
    // Saves the display-list heads, regenerates every viewport whose grid is shown and whose grid state is
    // below 1, and restores the heads.
    void (*gridViewportsRegen)() = nullptr;
};
EditingDisplayHooks EditingDisplayHooksInstall(const EditingDisplayHooks& hooks);
const EditingDisplayHooks& EditingDisplayHooksGet();

// ---- The after-operation callback ------------------------------------------------------------------------

// A program-wide callback of the session that an operation calls, without arguments, when it has finished
// changing the drawing (curve cutting does). Programs and plug-ins install it; the program installs none,
// and without one AfterOperationRun does nothing. Set answers the previous callback.
using AfterOperationFn = void (*)();
AfterOperationFn AfterOperationCallbackSet(AfterOperationFn callback);
void AfterOperationRun();

// ---- Error number of the services for programs -----------------------------------------------------------

// The 16-bit error number programs can read (0: no error). Set by the services for programs.
extern std::int16_t ProgramErrorNumber;

}  // namespace drafter
