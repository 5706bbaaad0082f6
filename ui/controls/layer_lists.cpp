// The layer and linetype lists: fill, toggles, picks, keys and apply (layer_lists.h).
#include "ui/controls/layer_lists.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/application.h"
#include "app/frame_commands.h"
#include "commands/display/tablet_menu.h"
#include "commands/view/view_regen.h"
#include "commands/view/viewport_settings.h"
#include "database/tables/header_vars.h"
#include "display/display_list.h"
#include "display/viewport.h"
#include "editing/editing_hooks.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/limits.h"
#include "editing/undo_log.h"
#include "input/request_channel.h"
#include "ui/framework/command_text.h"
#include "ui/framework/tool_bar_items.h"

namespace drafter {

namespace {

// Undo marks of the apply: a layer frozen, a regeneration, a redraw (the marks the table commands record).
constexpr int kUndoMarkFrozen = 128;
constexpr int kUndoMarkRegen = 32;
constexpr int kUndoMarkRedraw = 64;
// The editor event a lock change sends, and the kind its record carries.
constexpr int kEventLayerLock = 13;
constexpr std::int32_t kLayerLockEventKind = 32;
// Sent by address from LayerListApply, which fills only the kind and the layer's table number. The
// id stays null there.
struct LayerLockEvent {
    std::int32_t kind = kLayerLockEventKind;
    ObjectId id = kNullObjectId;
    std::int32_t layer = 0;
};

// Loads the string through a local buffer of 160 characters and returns it as a std::string, so
// the caller's copy outlives the buffer.
std::string Text(int id, const char* fallback) {
    char text[160];
    ResStringLoad(id, fallback, text, sizeof text);
    return text;
}

void StatusId(int id, const char* fallback) {
    (void)StatusTextSet(Text(id, fallback).c_str());
}

// The first entry whose text starts with the character, both upper-cased (-1: none).
template <typename Entries, typename TextOf>
int FirstStartingWith(const Entries& entries, int character, TextOf textOf) {
    // The mask keeps the argument within the unsigned char range that toupper is defined for. The
    // cast on the entry's first character below does the same for names with negative char values.
    const int wanted = std::toupper(character & 0xFF);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& text = textOf(entries[i]);
        if (!text.empty() && std::toupper(static_cast<unsigned char>(text[0])) == wanted)
            return static_cast<int>(i);
    }
    // Both key handlers test for -1 and then leave the selection where it was.
    return -1;
}

// The fills call this last, once entries and selection are complete, because the controls read
// them back from the block.
void RefillAll(const std::vector<PropertyControl*>& controls) {
    for (PropertyControl* c : controls) c->PropertyRefill();
}

// The current viewport when it is on the active chain (the lookups of the viewport settings end the program
// for any other), else null.
Viewport* ChainedCurrentViewport() {
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext)
        if (v == CurrentViewport) return v;
    return nullptr;
}

// Loads the entity of the current viewport into the current-entity record: 1, or 0 when it has none.
int CurrentViewportEntityLoad() {
    // The way to the entity runs from the viewport's number to its record, and from the record to
    // the entity id. The fetch and the load both answer 0 for success, which is turned round here
    // into 1 for loaded.
    ViewportRecord record{};
    if (!CurrentViewport || ViewportRecordFetch(CurrentViewport->number, &record) != 0 ||
        record.entity == kNullObjectId)
        return 0;
    return EntityLoadById(record.entity) == 0 ? 1 : 0;
}

// Shows (show 1) or freezes the layer in the current viewport through its viewport entity: the bit, the undo
// record, the entity's settings written and committed and read back. 1 when applied.
int ViewportLayerApply(int layer, int show) {
    // The checks that can fail come before CurrentViewport is switched, so each way out leaves the
    // pointer as it was found.
    Viewport* chained = ChainedCurrentViewport();
    if (!chained || !CurrentViewportEntityLoad()) return 0;
    Viewport* v = show ? ViewportLookupModeB(chained->number) : ViewportLookupModeA(chained->number);
    Viewport* const saved = CurrentViewport;
    // The bit setting, the settings write and the read-back take no viewport argument, so the
    // looked-up viewport has to be the current one while they run. The saved pointer is put back
    // at the end.
    CurrentViewport = v;
    // Recorded before the layer bits change, so the undo record is made while they still hold the
    // old state.
    UndoRecordViewport(0);
    if (show) {
        // One bit per layer, eight to a byte: layer 10 is bit 2 of byte 1, cleared with the mask
        // 0xFB. A layer past the end of the array has no bit to clear, so it is passed over.
        if (layer / 8 < v->layerBitsLength)
            v->layerBits[layer / 8] =
                static_cast<std::uint8_t>(v->layerBits[layer / 8] & ~(1u << (layer % 8)));
    } else {
        (void)ViewportLayerBitSet(layer);
    }
    ViewportXdataWriteWithLayers();
    (void)CurrentObjectCommit();
    // The entity is loaded afresh after the commit, and the settings are read back only when that
    // load succeeds.
    if (CurrentViewportEntityLoad()) (void)ViewportSettingsFromXdata();
    CurrentViewport = saved;
    return 1;
}

// Records a current value of the drawing's header copy for undo (its region registered first).
void RecordCurrentValue(std::int32_t* value, const char* caller) {
    // Has to be called before the new value is assigned, since it is given the address of the live
    // value. The three users in this file record first and write afterwards.
    if (LimitsRegionsEnsure()) UndoRecordChange(0, value, sizeof *value, 1, caller);
}

}  // namespace

int PropertyListsAllowed() {
    // Without a session the refusal is silent; a busy command editor also puts a message on the
    // status line.
    if (!PropertySessionActive()) return 0;
    if (CommandEditorBusy()) {
        StatusId(kTextListsRefusedBusy, "Finish or cancel the running command first");
        return 0;
    }
    return 1;
}

// Opening a list fills its block and closing it applies the block. Returns 1 when the notification
// was one of these four and 0 otherwise, in which case *result is left untouched. The linetype
// apply has no answer of its own, so 0 is reported for it.
int PropertyBarOnCommand(int notification, int controlId, int* result) {
    int answer = 0;
    if (controlId == kLayerListControlId && notification == kListNotifyDropDown)
        answer = LayerListFill();
    else if (controlId == kLayerListControlId && notification == kListNotifyCloseUp)
        answer = LayerListApply();
    else if (controlId == kLinetypeListControlId && notification == kListNotifyDropDown)
        answer = LinetypeListFill();
    else if (controlId == kLinetypeListControlId && notification == kListNotifyCloseUp)
        LinetypeListApply();
    else
        return 0;
    if (result) *result = answer;
    return 1;
}

// Returned by reference so that callers can set it. LayerListFill reads it: 0 lists all layers
// that are not erased, 1 lists those that pass LayerFilterMatch, and another value leaves only the
// current layer.
int& LayerListFilterWord() {
    static int word = 0;
    return word;
}

// ---- The layer list ---------------------------------------------------------------------------------------------

int LayerListFill() {
    LayerControlsBlock& b = LayerBlock();
    // The state is set up on first use, before the entries are touched.
    if (!b.ready) LayerListStateInit();
    const LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    if (!PropertySessionActive() || !layers) return 0;
    b.entries.clear();
    // Marks the block as filled. LayerListApply does its work only while this is set and clears it
    // at the end, so a close without a fill before it changes nothing.
    b.filling = 1;
    b.selected = 0;
    b.listed = 0;
    LegacyTableEntry current{};
    const std::string currentName = CurrentLayerFetch(&current) ? current.name : "";
    const int layout = LayoutModeWord();
    int leftOut = 0;
    const int count = LegacyTableCount(layers);
    for (int i = 0; i < count; ++i) {
        LegacyTableEntry entry{};
        // Erased layers are skipped before the filter, so they do not count among the layers
        // reported as not listed.
        if (LegacyTableFetch(layers, i, &entry) != 0 || (entry.flags & kLayerFlagErased)) continue;
        const int bit = CurrentViewportLayerBit(i);
        const bool isCurrent = ComboTextItemCompare(entry.name, currentName.c_str()) == 0;
        // The current layer is listed whatever the filter says, so that the selection has a row to
        // stand on.
        bool listed = LayerListFilterWord() == 0 || isCurrent;
        if (!listed && LayerListFilterWord() == 1) {
            const LayerFilterEntry filterEntry{entry.name, entry.colorIndex, entry.linetypeIndex,
                                               entry.flags};
            listed = LayerFilterMatch(&filterEntry, bit, 1) != 0;
        }
        if (!listed) {
            ++leftOut;
            continue;
        }
        // Taken before the push, so the size is the row this entry is about to get. Rows and table
        // numbers drift apart once a layer is skipped: with layer 1 erased, layer 2 stands on row
        // 1. The entry therefore carries its table number i for the apply.
        if (isCurrent) b.selected = static_cast<int>(b.entries.size());
        b.entries.push_back(LayerItemFromEntry(entry, i, layout, bit));
    }
    b.listed = static_cast<int>(b.entries.size());
    if (leftOut > 0) {
        const std::string text =
            std::to_string(leftOut) + (leftOut == 1 ? Text(kTextLayersLeftOutOne, " layer not listed")
                                                    : Text(kTextLayersLeftOutMore, " layers not listed"));
        (void)StatusTextSet(text.c_str());
    }
    RefillAll(b.controls);
    return 1;
}

// Flips state n (1 to 4) of a row and returns 1, or returns 0 when the row, the number or the
// state's flags forbid it. As LayerListApply reads them, the states at index 0 to 3 are locked,
// thawed, thawed in the viewport, and on.
int LayerListToggle(int index, int n, int* nameAlso) {
    LayerControlsBlock& b = LayerBlock();
    if (nameAlso) *nameAlso = 0;
    if (index < 0 || index >= static_cast<int>(b.entries.size()) || n < 1 || n > 4) return 0;
    std::uint16_t& word = b.entries[index].states[n - 1];
    // A state fixed on the current layer is judged against the list's selected row, which a pick
    // may have moved since the fill, and not against the header's current layer.
    if ((word & kLayerStateNotApplicable) || ((word & kLayerStateFixedOnCurrent) && index == b.selected)) {
        if (n == kLayerStateThawed) StatusId(kTextCurrentLayerFrozen, "The current layer cannot be frozen");
        if (n == kLayerStateViewportThawed && (word & kLayerStateNotApplicable))
            StatusId(kTextViewportNotApplicable, "Viewport freezing applies only in the paper layout");
        return 0;
    }
    // Only the block's copy changes here. The layer table is written when the list closes
    // accepted, so Escape can still drop the toggle.
    word ^= kLayerStateValue;
    if (nameAlso && (word & kLayerStateRestricts)) *nameAlso = 1;
    (void)StatusTextSet(nullptr);
    return 1;
}

// Turns a click at (x, y) in the open list into a row and an action. The default result is
// returned when the click lies on no entry.
LayerListClickResult LayerListClick(int x, int y, int topIndex, int itemHeight) {
    LayerListClickResult result;
    const LayerControlsBlock& b = LayerBlock();
    // The height is checked before the division. A negative y must be refused as well, because -5
    // / 16 truncates to 0 and would hit the top row.
    if (itemHeight <= 0 || y < 0) return result;
    // With topIndex 3 and rows 16 high, y 40 gives 3 + 40 / 16 = row 5.
    const int row = topIndex + y / itemHeight;
    if (row >= static_cast<int>(b.entries.size())) return result;
    result.row = row;
    const LayerZone zone = LayerZoneAt(x);
    result.left = zone.left;
    result.right = zone.right;
    switch (zone.kind) {
        case LayerZone::kState:
            result.action = LayerListToggle(row, zone.state, &result.nameAlso)
                                ? LayerListClickResult::kToggled
                                : LayerListClickResult::kRefused;
            break;
        case LayerZone::kSwatch:
            // The swatch only shows a note; neither the entry nor the selection changes.
            StatusId(kTextLayerColourZone, "The colour of the layer");
            result.action = LayerListClickResult::kSwatch;
            break;
        case LayerZone::kName:
            (void)LayerListPick(row);
            result.action = LayerListClickResult::kPicked;
            break;
        case LayerZone::kNone:
            break;
    }
    return result;
}

// Moves the selection in the block only. A greyed entry is refused and the old selection stays;
// the header's current layer follows in LayerListApply.
int LayerListPick(int index) {
    LayerControlsBlock& b = LayerBlock();
    if (index < 0 || index >= static_cast<int>(b.entries.size()) || LayerItemIsGreyed(b.entries[index]))
        return 0;
    b.selected = index;
    return 1;
}

int LayerListKey(int character) {
    LayerControlsBlock& b = LayerBlock();
    // Enter (13) and Escape (27) differ only in the accepted flag, which LayerListApply reads when
    // the list closes. Other characters go to the search by first letter.
    if (character == 13 || character == 27) {
        b.accepted = character == 13 ? 1 : 0;
        return kListKeyClose;
    }
    const int index = FirstStartingWith(b.entries, character,
                                        [](const LayerItem& e) -> const std::string& { return e.name; });
    // The search starts at the top each time, so repeating a letter stays on the same first match.
    if (index >= 0) b.selected = index;
    return index;
}

// Compares each listed entry with the layer table and writes only what differs, then sets the
// current layer and does the regeneration or redraw once for the whole list. Returns 1 when the
// current layer is off afterwards, else 0.
int LayerListApply() {
    LayerControlsBlock& b = LayerBlock();
    const LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (b.filling && b.accepted && PropertySessionActive() && layers && copy) {
        const int layout = LayoutModeWord();
        // The paper layout: the current viewport's settings go into its entity first.
        if (layout == 0 && CurrentViewportEntityLoad()) ViewportSettingsToXdata();
        const std::string undoName = Text(kTextLayerUndoName, "Layer");
        // Opens the undo group; the matching call with 0 after the redraw closes it, so the
        // changes between them belong to one named step.
        UndoCommandMark(1, undoName.c_str());
        bool regen = false, redraw = false;
        for (const LayerItem& e : b.entries) {
            // The viewport's own freeze first: it loads and commits the viewport's entity.
            if (layout == 0 && !(e.states[2] & kLayerStateNotApplicable)) {
                // show is 1 for thawed while the viewport's layer bit is 1 for frozen, so equal
                // values mean that the entry and the viewport disagree: show 1 with bit 1 is a
                // frozen layer to be thawed.
                const int show = (e.states[2] & kLayerStateValue) ? 1 : 0;
                if (show == CurrentViewportLayerBit(e.number) && ViewportLayerApply(e.number, show))
                    regen = true;
            }
            // LayerEntryStore is given only the layer number, so the edits are made in this shared
            // record. It is fetched for each layer before the flags are compared.
            LegacyTableEntry* entry = LegacyLayerEntry();
            if (LegacyTableFetch(layers, e.number, entry) != 0) continue;
            bool changed = false;
            const bool thawed = (e.states[1] & kLayerStateValue) != 0;
            // One side says thawed and the other frozen, so equality again means a difference, and
            // flipping the flag settles it. Freezing asks for a redraw, thawing for a
            // regeneration.
            if (thawed == ((entry->flags & kLayerFlagFrozen) != 0)) {
                entry->flags ^= kLayerFlagFrozen;
                if (!thawed) {
                    UndoRecordMark(kUndoMarkFrozen);
                    redraw = true;
                } else {
                    regen = true;
                }
                changed = true;
            }
            const bool locked = (e.states[0] & kLayerStateValue) != 0;
            if (locked != ((entry->flags & kLayerFlagLocked) != 0)) {
                entry->flags ^= kLayerFlagLocked;
                const LayerLockEvent event{kLayerLockEventKind, kNullObjectId, e.number};
                // The event goes out before the entry is stored at the end of this pass.
                EditorEventNotify(kEventLayerLock, &event);
                changed = true;
            }
            const bool on = (e.states[3] & kLayerStateValue) != 0;
            // The sign of the colour index holds the on state: an index of 7 is on, and switching
            // the layer off makes it -7, which keeps the colour for switching it on again.
            if (on != (entry->colorIndex > 0)) {
                entry->colorIndex = static_cast<std::int16_t>(-entry->colorIndex);
                redraw = true;
                changed = true;
            }
            // One store covers the frozen, locked and on changes of a layer. The viewport freeze
            // does not count here, as it was committed to the viewport's entity above.
            if (changed) (void)LayerEntryStore(e.number);
        }
        if (b.selected >= 0 && b.selected < static_cast<int>(b.entries.size())) {
            // The selection is a row, whereas the header keeps table numbers, so it is translated
            // through the entry. An unchanged number is neither recorded nor written.
            const int number = b.entries[b.selected].number;
            if (number != copy->values[kHeaderPosCurrentIds]) {
                RecordCurrentValue(&copy->values[kHeaderPosCurrentIds], "current layer");
                copy->values[kHeaderPosCurrentIds] = number;
            }
        }
        FontTablesResize();
        if (regen) {
            RegenIfAllowed();
            UndoRecordMark(kUndoMarkRegen);
            // Without automatic regeneration the change was only announced: the viewports are redrawn.
            if (ViewRegenSettingsGet().autoRegen == 0) redraw = true;
        }
        // Reached with redraw set by a freeze, by an on/off change, or by a regeneration while
        // automatic regeneration is off.
        if (redraw) {
            RegenAllViewports();
            UndoRecordMark(kUndoMarkRedraw);
        }
        StatusLayerItemUpdate();
        UndoCommandMark(0, nullptr);
    }
    // Done for discarded lists too. Accepted goes back to 1, so the next close applies its changes
    // unless Escape clears the flag again.
    b.filling = 0;
    b.accepted = 1;
    // The list's entries go back to the current one at the next idle refresh; repaint then.
    b.forcedByList = 1;
    LegacyTableEntry current{};
    (void)StatusTextSet(nullptr);
    // Fetched after the changes above, so the answer reflects a newly picked or newly switched
    // layer. A negative colour index means off.
    return CurrentLayerFetch(&current) && current.colorIndex < 0 ? 1 : 0;
}

// ---- The linetype list ------------------------------------------------------------------------------------------

int LinetypeListFill() {
    LinetypeControlsBlock& b = LinetypeBlock();
    if (!b.ready) LinetypeListStateInit();
    const LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
    if (!PropertySessionActive() || !linetypes) return 0;
    b.entries.clear();
    b.filling = 1;
    b.listed = 0;
    const int current = CurrentLinetypeNumber();
    b.entries.push_back(
        LinetypeItem{Text(kTextByLayer, "ByLayer"), static_cast<std::int16_t>(kLinetypeByLayer)});
    b.entries.push_back(
        LinetypeItem{Text(kTextByBlock, "ByBlock"), static_cast<std::int16_t>(kLinetypeByBlock)});
    // The two fixed rows come first, ByLayer on row 0 and ByBlock on row 1. This is the starting
    // choice, which the loop replaces when it meets the current linetype in the table.
    b.selected = current == kLinetypeByBlock ? 1 : 0;
    const int count = LegacyTableCount(linetypes);
    for (int i = 0; i < count; ++i) {
        LegacyTableEntry entry{};
        if (LegacyTableFetch(linetypes, i, &entry) != 0 ||
            (entry.flags & (kLayerFlagErased | kLayerFlagDependent)))
            continue;
        // The two fixed rows shift the table entries: with none skipped, linetype 2 stands on row
        // 4. The entry keeps i as its number so that the apply need not undo the shift.
        if (i == current) b.selected = static_cast<int>(b.entries.size());
        b.entries.push_back(LinetypeItem{entry.name, static_cast<std::int16_t>(i)});
    }
    b.listed = static_cast<int>(b.entries.size());
    RefillAll(b.controls);
    return 1;
}

// Works as LayerListKey does, searching the displayed text, so the ByLayer and ByBlock rows are
// found by their first letter too.
int LinetypeListKey(int character) {
    LinetypeControlsBlock& b = LinetypeBlock();
    if (character == 13 || character == 27) {
        b.accepted = character == 13 ? 1 : 0;
        return kListKeyClose;
    }
    const int index = FirstStartingWith(b.entries, character,
                                        [](const LinetypeItem& e) -> const std::string& { return e.text; });
    if (index >= 0) b.selected = index;
    return index;
}

// Unlike the layer pick there is no greyed state to refuse; a row within the list is enough.
int LinetypeListPick(int index) {
    LinetypeControlsBlock& b = LinetypeBlock();
    if (index < 0 || index >= static_cast<int>(b.entries.size())) return 0;
    b.selected = index;
    return 1;
}

void LinetypeListApply() {
    LinetypeControlsBlock& b = LinetypeBlock();
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (b.filling && b.accepted && PropertySessionActive() && copy && b.selected >= 0 &&
        b.selected < static_cast<int>(b.entries.size())) {
        // For the first two rows this is the by-layer or by-block number, which is stored in the
        // header like a table number.
        const int number = b.entries[b.selected].number;
        // The current linetype lies two places after the current layer in the header values.
        // Choosing the one already set opens no undo group, so the undo log gets no empty step.
        if (number != copy->values[kHeaderPosCurrentIds + 2]) {
            const std::string undoName = Text(kTextLinetypeUndoName, "Linetype");
            UndoCommandMark(1, undoName.c_str());
            RecordCurrentValue(&copy->values[kHeaderPosCurrentIds + 2], "current linetype");
            copy->values[kHeaderPosCurrentIds + 2] = number;
            UndoCommandMark(0, nullptr);
        }
    }
    // Reset whether or not something was applied, as at the end of LayerListApply.
    b.filling = 0;
    b.accepted = 1;
    b.forcedByList = 1;
}

// ---- The colour button ------------------------------------------------------------------------------------------

int CurrentColourApply(int colour) {
    // Returns 1 only when the header value was changed. A colour outside 0 to 256, or the one
    // already current, returns 0 before an undo group is opened.
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!copy || !PropertySessionActive() || colour < 0 || colour > 256 ||
        colour == copy->values[kHeaderPosColor])
        return 0;
    const std::string undoName = Text(kTextColourUndoName, "Colour");
    UndoCommandMark(1, undoName.c_str());
    RecordCurrentValue(&copy->values[kHeaderPosColor], "current colour");
    copy->values[kHeaderPosColor] = colour;
    UndoCommandMark(0, nullptr);
    return 1;
}

// ---- Entry comparison -------------------------------------------------------------------------------------------

int ComboTextItemCompare(const char* a, const char* b) {
    // Runs to the first difference or to the common end, ignoring case. "Wall" against "WALLS"
    // ends at 0 - 's' = -115, so the shorter name sorts first; equal names give 0. Neither pointer
    // may be null.
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a)),
                  cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || !ca) return ca - cb;
    }
}

// Only the names count, so entries with different states or table numbers compare equal when their
// names differ in case alone.
int LayerItemCompare(const LayerItem& a, const LayerItem& b) {
    return ComboTextItemCompare(a.name.c_str(), b.name.c_str());
}

}  // namespace drafter
