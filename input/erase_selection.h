// Erasing a selection, and the set of the last erase that the unerase command brings back.
//
//     if (EraseSelection() > 0) ...            // selected, erased in the drawing and on the screen
//     SelectionSet* last = LastEraseSet();     // the members of the last erase (empty when none)
//
// The erased entities stay in the drawing marked erased, so that the unerase command (or undo) can bring
// them back; the last-erase set holds them until the next erase replaces it or the unerase empties it.
#pragma once

namespace drafter {

struct SelectionSet;

// Selects objects (the command's selection) and erases them → the number erased, 0 when nothing was
// selected or the selection was cancelled.
int EraseSelection();
// The set of the last erase; made empty on first use.
SelectionSet* LastEraseSet();
// Empties the last-erase set (a new drawing, tests).
void LastEraseSetClear();
// Gives the set back (the drawing's end): its members name the drawing's entities.
void LastEraseSetRelease();

}  // namespace drafter
