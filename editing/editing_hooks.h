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

#include <cstdint>

namespace drafter {

struct PagedFile;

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
    // Opens a temporary file for the name → the stream, or null.
    PagedFile* (*tempFileOpenNamed)(const char* name) = nullptr;
    // The drawing's base name (the global text of the session); null or empty when none is set.
    const char* (*drawingBaseName)() = nullptr;
};
EditingAppHooks EditingAppHooksInstall(const EditingAppHooks& hooks);
const EditingAppHooks& EditingAppHooksGet();

// The front functions of the application's record.
void DrawingStateTreeRebuild();
void DrawingStateTreeRelease();
void DrawingMarkModified(int kind);
void EditingFlushTypeahead();  // the input layer's type-ahead flush, through the record
void FontTablesResize();
void ChangedEntitiesRedraw();
// Null when no application is installed or the file cannot be opened.
PagedFile* TempFileOpenNamed(const char* name);
// The drawing's base name; null when none is set or no application is installed.
const char* DrawingBaseName();

// ---- The other layers above ------------------------------------------------------------------------------
//
// The records of the commands, interactive input, the display and the programming interface. Their
// entries come with the services of the editing layer that call them.

struct EditingCommandHooks {};
struct EditingInputHooks {};
struct EditingDisplayHooks {};
struct EditingProgrammingHooks {};
EditingCommandHooks EditingCommandHooksInstall(const EditingCommandHooks& hooks);
EditingInputHooks EditingInputHooksInstall(const EditingInputHooks& hooks);
EditingDisplayHooks EditingDisplayHooksInstall(const EditingDisplayHooks& hooks);
EditingProgrammingHooks EditingProgrammingHooksInstall(const EditingProgrammingHooks& hooks);

// ---- Error number of the services for programs -----------------------------------------------------------

// The 16-bit error number programs can read (0: no error). Set by the services for programs.
extern std::int16_t ProgramErrorNumber;

}  // namespace drafter
