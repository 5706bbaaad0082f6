// The checks and reports of menu names and named items that the session loop asks the commands for, in
// their least forms until the insertion and named-list modules are built (drawing names are checked by
// app/drawing_names.h): the drawing chooser takes every name, every menu name is accepted, the named-item
// test takes the names of system variables (SysVarCommand), and the failure report of an open prints the
// drawing's name.
#pragma once

namespace drafter {

// 1 when the chooser accepts name as a drawing: a new one (existing 0) or an existing one (existing 1).
int DrawingFileChoose(const char* name, int existing);
// 1 when the file-name checker of the insertion module takes a menu name as its own.
int MenuNameCheck(const char* name);
// Non-zero when word names an item that the item command accepts: a system variable (SysVarCommand (word,
// mode); mode 0 only tests, 1 shows the value and asks the new one).
int NamedItemTest(const char* word, int mode);
// Reports a failed open of another drawing: the name, the operation's result and type.
void DrawingOpenFailureReport(const char* name, int result, int type);

}  // namespace drafter
