// The layer and linetype lists when the user opens them, without a window system: the full lists read from
// the drawing's tables, the toggles of a layer's four states, the pick of the current layer or linetype, the
// keys, and the apply of the changes as one undo step when the list closes with acceptance. The colour
// button's choice is applied here too.
//
// The lists act only while the editor idles at its prompt: a list dropped while a command runs is refused
// (PropertyListsAllowed answers 0 and the status bar says why), so no table changes under a running command.
//
//     if (LayerListFill()) ...                  // the layer list drops down: entries from the layer table
//     LayerListToggle(row, kLayerStateThawed);  // a click on an icon
//     LayerListKey(13);                         // Enter: accepted; the list closes
//     LayerListApply();                         // the list closed: applied or discarded
#pragma once

#include <cstdint>

#include "ui/controls/layer_controls.h"

namespace drafter {

// ---- Texts (string resources of group 900) ------------------------------------------------------------------------

constexpr int kTextCurrentLayerFrozen = 8304;  // the current layer cannot be frozen
constexpr int kTextCurrentLayerOff = 8305;     // the current layer is off
constexpr int kTextLayerColourZone = 8306;     // the swatch shows the layer's colour
constexpr int kTextViewportNotApplicable = 8307;
constexpr int kTextLayerUndoName = 8308;
constexpr int kTextLinetypeUndoName = 8309;
constexpr int kTextByLayer = 8310;
constexpr int kTextByBlock = 8311;
constexpr int kTextLayersLeftOutOne = 8324;
constexpr int kTextLayersLeftOutMore = 8325;
constexpr int kTextListsRefusedBusy = 8333;  // a list dropped while a command runs
constexpr int kTextColourUndoName = 8334;

// Control ids of the two lists and the close-up and drop-down notifications.
constexpr int kListNotifyDropDown = 7;
constexpr int kListNotifyCloseUp = 8;

// The tool bar's routing of the lists' notifications: drop-down (7) and close-up (8) of the layer list (1111)
// and the linetype list (2222) run the fill and apply operations: 1 when the notification was one of these
// (*result: the fill's answer, or the layer apply's current-layer-off answer), 0 for anything else.
int PropertyBarOnCommand(int notification, int controlId, int* result);

// 1 while the editor idles at its prompt (the lists may act); otherwise 0 with the refusal in the status bar.
int PropertyListsAllowed();

// The layer-list filter word of the session: 0 every layer, 1 only those the saved layer filter passes.
int& LayerListFilterWord();

// ---- The layer list ---------------------------------------------------------------------------------------------

// The list drops down: every listed layer becomes an entry (the current one always; its position the
// selected index), the count left out goes to the status bar, every layer control is refilled. 1, or 0
// without a session.
int LayerListFill();
// A click at (x, y) in the open list whose first shown row is topIndex and rows are itemHeight high.
struct LayerListClickResult {
    enum Action { kNothing, kToggled, kRefused, kSwatch, kPicked } action = kNothing;
    int row = 0;              // the entry's index
    int left = 0, right = 0;  // the zone's x range to repaint (the name too when nameAlso)
    int nameAlso = 0;
};
LayerListClickResult LayerListClick(int x, int y, int topIndex, int itemHeight);
// Toggles state n of entry index: 1 done, 0 refused (8304 for the current layer's freeze, 8307 when the
// viewport state does not apply) or out of range. *nameAlso is set when the name's greying may change.
int LayerListToggle(int index, int n, int* nameAlso);
// The entry becomes the selected index unless greyed: 1 when it did.
int LayerListPick(int index);
// Enter (13) or Escape (27): the accepted flag set (1 for Enter, 0 for Escape) and kListKeyClose (the list is
// to close); another character selects the first entry whose name starts with it (upper-cased): its index,
// or -1 when none.
constexpr int kListKeyClose = -2;
int LayerListKey(int character);
// The list closed: with the accepted flag the changes are applied as one undo step (string 8308); always the
// list stops filling and the flag goes back to 1. 1 when the current layer is off afterwards (the caller
// warns with 8305).
int LayerListApply();

// ---- The linetype list ------------------------------------------------------------------------------------------

// By layer, by block, then every linetype without flag 0x10; the selected index the current one's.
int LinetypeListFill();
int LinetypeListKey(int character);
int LinetypeListPick(int index);
// The selected linetype becomes current as one undo step (string 8309) when accepted.
void LinetypeListApply();

// ---- The colour button ------------------------------------------------------------------------------------------

// Sets the current colour (0..256) as one undo step (string 8334): 1 when it changed.
int CurrentColourApply(int colour);

// ---- Entry comparison -------------------------------------------------------------------------------------------

// The names compared without regard to ASCII letter case (<0, 0, >0).
int LayerItemCompare(const LayerItem& a, const LayerItem& b);
int ComboTextItemCompare(const char* a, const char* b);

}  // namespace drafter
