// The input and display services of the rename, purge and limits commands (editing/rename.h,
// editing/purge.h, editing/limits.h), which sit below interactive input and the display.
//
// TableCommandServicesInstall fills the editing layer's input record with the command-line readers (an
// option, a table-entry name, a point, a yes/no question, an input message) and its display record with
// the coordinate-system switch, the paper-viewport test and the regeneration of the viewports that show
// a grid. ProgramStart calls it; tests install it around the commands they drive.
#pragma once

#include "editing/editing_hooks.h"

namespace drafter {

EditingInputHooks TableCommandInputHooks();
EditingDisplayHooks TableCommandDisplayHooks();
void TableCommandServicesInstall();

}  // namespace drafter
