// The display's least answers to the undo log: until display viewports exist the chain is empty (count 0,
// no current viewport), the layout mode is 0, and views, screen data and history slots are absent.
#pragma once

#include "editing/undo_log.h"

namespace drafter {

int UndoDisplayLayoutMode();
int UndoDisplayViewportCount();

// The hook record with these answers (the entries left null do nothing).
UndoDisplayHooks UndoDisplayLeastHooks();

}  // namespace drafter
