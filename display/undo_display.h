// The display's answers to the undo log.
//
// The least answers (until display viewports exist): the chain is empty (count 0, no current viewport), the
// layout mode is 0, and views, screen data and history slots are absent. The viewport answers add the
// viewport list (count, numbers, the current one, making one current), each viewport's view-history ring
// (its count and next slot, and the store of its ten 120-byte views), the current view as a stored view
// record, each viewport's table entry and its screen data (its view, snap and grid settings) filled and
// applied back.
#pragma once

#include "editing/undo_log.h"

namespace drafter {

int UndoDisplayLayoutMode();
int UndoDisplayViewportCount();

// The hook record with these answers (the entries left null do nothing).
UndoDisplayHooks UndoDisplayLeastHooks();
// The least answers with the viewport list and the view history.
UndoDisplayHooks UndoDisplayViewportHooks();

}  // namespace drafter
