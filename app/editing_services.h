// The application's least services for the editing layer.
//
// EditingServicesInstall fills the application's hook record of the editing layer (editing/editing_hooks.h):
// a temporary file is opened by name in the program's private temporary directory (AppTempFileOpenNamed,
// app/support/temp_files.h), marking the drawing modified marks the change word (ChangeWordMark, change_marks.h),
// the drawing's base name is the session's global text, and the drawing-state tree, the type-ahead flush,
// the font tables and the redraw of changed entities do nothing until their modules are built.
// ProgramStart installs it.
#pragma once

namespace drafter {

struct PagedFile;

// The kind bits the drawing was marked modified with since the word was last cleared (the change word's
// low byte), and the clear.
int DrawingModifiedWord();
void DrawingModifiedWordClear();

// The drawing's base name (the session's global text; empty when none is set), and its setter (null
// clears it).
const char* AppDrawingBaseName();
void DrawingBaseNameSet(const char* name);

// Installs the application's record (the previous one is replaced).
void EditingServicesInstall();

}  // namespace drafter
