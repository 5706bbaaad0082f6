/*
 * Lists, deletes, restores and stores views kept as records of the view table, either from a
 * prompt or through services called with a name. LegacyTableEntry is the exchange format:
 * NamedViewEntryBuild fills one from CurrentViewport, Store files it, and Apply writes a fetched
 * one back into the viewport. The command and NamedViewRestoreByName meet in RestoreEntry, which
 * checks the view's space, switches between paper and model space if needed and then calls Apply.
 * Comparisons build an entry of the current view and test it field by field. A space switch can
 * change CurrentViewport, so it is read again afterwards.
 */
#include "commands/view/named_views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/common/command_utils.h"
#include "commands/common/symbol_names.h"
#include "commands/view/view_changes.h"
#include "commands/view/view_regen.h"
#include "commands/view/viewport_settings.h"
#include "database/tables/table_record_filing.h"
#include "display/grid.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/text_match.h"
#include "geometry/tolerance.h"
#include "input/active_space.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kViewChangeMessageGroup, item, fallback);
}

LegacyTableHandle* Views() {
    return LegacyTableHandleOf(kLegacyTableView);
}

bool Near(double a, double b) {
    return std::fabs(a - b) <= GeomTolerance;
}

// The paper layout is shown (layout mode 0).
bool PaperLayout() {
    return LayoutModeWord() == 0;
}
// Paper space itself is current.
bool PaperCurrent() {
    return PaperSpaceActiveAnswer() != 0;
}
// A view of the other space than the current one.
bool OtherSpace(const LegacyTableEntry& e) {
    const bool paperView = (e.flags & kNamedViewPaperFlag) != 0;
    return paperView != PaperCurrent();
}

// The aspect of the current viewport's view: the stored one in tiled model space and for the overall paper
// viewport, else the window's width over its height.
double Aspect(Viewport* v) {
    // The negated comparison also catches a window without height, so the division below cannot
    // meet a zero or negative height. A window 0.5 wide and 0.25 high gives 2. The viewport must
    // not be null; both callers pass CurrentViewport under that condition.
    if (ModelTileWord || v == &OverallPaperView || !(v->windowYMax() > v->windowYMin()))
        return v->aspectRatio();
    return (v->windowXMax() - v->windowXMin()) / (v->windowYMax() - v->windowYMin());
}

// Restores the view word on every exit.
struct ViewCommandScope {
    // The old value is taken before the constructor body sets the word to 1. Putting it back,
    // instead of writing 0, keeps the word at 1 for an outer command when scopes nest.
    std::int16_t saved = ViewCommandActive;
    ViewCommandScope() { ViewCommandActive = 1; }
    ~ViewCommandScope() { ViewCommandActive = saved; }
};

// Reads one line after the prompt → kInputOk (text or empty) or kInputCancel.
int ReadLine(const char* prompt) {
    PromptShow(prompt, 0);
    InputState& state = InputStateGet();
    // Input that comes from a dialog or the interpreter goes through InputReadLine; otherwise the
    // line is read directly. Both ways leave the text in the input state's line, where the callers
    // look for it.
    if (state.dialogInputMode || state.interpreterCommandMode) {
        InputReadLine(kLineKindWord);
    } else {
        state.promptShown = 0;
        LineRead(kLineKindWord, 0);
    }
    state.inputPending = 0;
    // The error flag is written on both outcomes, so an earlier refusal does not linger after a
    // good read. An empty line counts as a good read here, and the callers decide what it means.
    if (InputWasCancelled()) {
        CommandErrorFlag() = 1;
        return kInputCancel;
    }
    CommandErrorFlag() = 0;
    return kInputOk;
}

// The name routine: asks a name, checks it and looks it up. mode 1: the view must exist. → 0 with the name
// in out and *index (-1 for a new name), or the input's result / -1 when refused.
int NameRoutine(int promptItem, const char* fallback, int mode, char* out, int* index,
                LegacyTableEntry* entry) {
    for (;;) {
        const int read = ReadLine(Text(promptItem, fallback));
        if (read != kInputOk) return read;
        char* line = InputStateGet().line;
        if (!*line) return kInputEmpty;
        StrCopyBounded(out, line, kLegacyNameMax);
        // The name is upper-cased before lookup and storage, so a view saved as "plan" is filed as
        // "PLAN". The lookup that follows also maps the name through the code page in place, which
        // means out holds the final spelling on return.
        StrUpperInPlace(out);
        *index = NamedViewLookup(out, entry);
        // Refusals stop a script, as every refused answer does.
        if (!NameIsValid(out, 0)) {
            // The lookup already answered -1 for an invalid name. Testing validity before the
            // missing-view case makes the message say that the name is bad and not that the view
            // was not found.
            InputPrintMessage(Text(kNamedViewBadNameItem, "Invalid view name.\n"), 0);
            CommandErrorFlag() = 1;
            return -1;
        }
        // With mode 0 an index of -1 is a normal result: Save and Window hand it to Store, which
        // then appends a record. With mode 1 the caller needs the filled entry, so a missing view
        // ends the routine.
        if (mode == 1 && *index < 0) {
            char text[kLegacyNameMax + 128];
            FormatToBufferN(text, sizeof text, Text(kNamedViewNotFoundItem, "View \"%s\" not found.\n"), out);
            InputPrintMessage(text, 0);
            CommandErrorFlag() = 1;
            return -1;
        }
        return kInputOk;
    }
}

// The listing of option 1: every view that is not erased, in index order.
void ListViews() {
    const LegacyTableHandle* views = Views();
    MessagePrint(Text(kNamedViewListHeadItem, "Views:\n"));
    const int count = LegacyTableCount(views);
    for (int i = 0; i < count; ++i) {
        LegacyTableEntry e{};
        // A fetch answers 0 on success. Erased records still occupy an index, so the loop has to
        // pass over them and cannot take the table count as the number of live views.
        if (LegacyTableFetch(views, i, &e) != 0 || (e.flags & kNamedViewErasedFlag)) continue;
        ConsolePrint(Text(kNamedViewListLineItem, "%-32s %-6s centre %.6g,%.6g height %.6g\n"), e.name,
                     (e.flags & kNamedViewPaperFlag) ? Text(kNamedViewPaperWordItem, "paper")
                                                     : Text(kNamedViewModelWordItem, "model"),
                     e.viewFirst[1], e.viewFirst[2], e.viewFirst[0]);
    }
}

// Erases every view that is not erased and whose name matches the patterns → the number erased.
int DeleteMatching(const char* patterns) {
    const LegacyTableHandle* views = Views();
    const int count = LegacyTableCount(views);
    int erased = 0;
    for (int i = 0; i < count; ++i) {
        LegacyTableEntry e{};
        if (LegacyTableFetch(views, i, &e) != 0 || (e.flags & kNamedViewErasedFlag)) continue;
        // The patterns must already be upper-cased and mapped through the code page like the
        // stored names; the Delete option does both before calling.
        if (!WildcardMatchList(e.name, patterns)) continue;
        TableEraseRecord(views, i);
        ++erased;
    }
    return erased;
}

// Stores the entry under the name: at index (an existing view) or appended.
void Store(LegacyTableEntry* entry, const char* name, int index) {
    // NamedViewEntryBuild clears the whole entry, its name included, so the name is put in here,
    // after the build. The dependency index -1 marks the record as the drawing's own.
    StrCopyBounded(entry->name, name, kLegacyNameMax);
    entry->dependencyIndex = -1;
    const LegacyTableHandle* views = Views();
    // The index one past the last record appends: with 5 records and index -1 the entry goes to
    // index 5, while index 2 overwrites that view.
    IgnoreResult(LegacyTableStore(views, index >= 0 ? index : LegacyTableCount(views), entry));
}

// The view of the entry into the current viewport, applied: refused → the view before comes back.
void Apply(const LegacyTableEntry& e) {
    // CurrentViewport is read here and not passed in, because RestoreEntry may just have activated
    // paper space or raised a picked viewport.
    Viewport* v = CurrentViewport;
    std::uint8_t saved[kStoredViewSize];
    // The snapshot must be taken before the first field changes. It serves three ends below:
    // ViewChangeApply receives it, the view history stores it after success, and a refused change
    // is rolled back from it.
    ViewportSaveView(saved);
    const double* f = e.viewFirst;
    const double* s = e.viewSecond;
    const double aspect = Aspect(v);
    // The height grows when needed so that the stored width fits a viewport of another shape. With
    // a stored height of 10 and width of 30, an aspect of 2 gives max(15, 10) = 15, and an aspect
    // of 4 gives max(7.5, 10) = 10. Without a positive aspect the stored height is used as it is.
    v->viewHeight() = aspect > 0.0 ? std::max(f[3] / aspect, f[0]) : f[0];
    v->viewCentreX = f[1];
    v->viewCentreY = f[2];
    v->viewDirection() = Vector3(f[4], f[5], f[6]);
    v->viewKind = e.viewSecondWord;
    v->viewTarget = Point3(s[0], s[1], s[2]);
    v->lensLength() = s[3];
    v->twistAngle = s[4];
    v->frontClip() = s[5];
    v->backClip() = s[6];
    // The kept flag comes from the viewport and all other flags from the entry. A stored mode 0x0B
    // restored into a viewport with mode 0x04 gives 0x03; a stored 0x01 over 0x08 gives 0x09.
    v->viewMode =
        static_cast<std::int16_t>((e.viewMode & ~kNamedViewKeptFlag) | (v->viewMode & kNamedViewKeptFlag));
    // The matrix is built from the fields set above, so this has to follow the last of them and
    // come before the change is applied.
    ViewportBuildViewMatrix();
    if (ViewChangeApply(saved, 1)) {
        ViewportAxesUpdate();
        if (!PaperCurrent()) ViewHistoryPush(saved);
    } else {
        ViewRestoreSaved(saved);
    }
}

// A model viewport of the paper layout exists.
bool HasModelViewport() {
    for (Viewport* v = ViewportListHead; v; v = v->next)
        if (v != &OverallPaperView) return true;
    return false;
}

// Asks for the viewport entity until one is picked → 1, or 0 on a cancel. The picked viewport becomes
// current in model space.
int PickViewportAndEnter() {
    for (;;) {
        const int kind =
            PickEntityCore(Text(kNamedViewPickViewportItem, "Select the viewport to restore the view in: "),
                           nullptr, 0, nullptr, 0);
        // A result of 0 stands for both a cancel and an empty pick, so the cancel state is asked
        // separately. Only the cancel leaves the loop without a viewport.
        if (kind == 0) {
            if (InputWasCancelled()) return 0;
            continue;  // an empty answer asks again
        }
        PickRecord record{};
        if (!ResolvePickWithKinds(&record, kNamedViewPickKind, kNamedViewPickMask)) continue;
        if (EntityLoadById(record.entity) < 0) continue;
        // The viewport number is read from the current entity record, which EntityLoadById has
        // just filled; loading another entity in between would give the wrong viewport.
        Viewport* target = ViewportByNumber(EntityRecord().ViewportIndex);
        if (!target) continue;
        // The viewport list is recorded before model space is activated and the target raised, so
        // that undo returns to the state before both.
        UndoRecordViewportList(0);
        IgnoreResult(ModelViewportActivate());
        IgnoreResult(ViewportRaise(target));
        return 1;
    }
}

// The restore of a fetched view with its checks (loud: the messages printed) → 1 restored, 0 refused.
int RestoreEntry(const LegacyTableEntry& e, bool loud) {
    const int level = ViewRegenCommandDepth();
    const bool paperView = (e.flags & kNamedViewPaperFlag) != 0;
    auto refuse = [&](int item, const char* fallback) {
        if (loud) {
            InputPrintMessage(Text(item, fallback), 0);
            CommandErrorFlag() = 1;
        }
        return 0;
    };
    // This test comes first because the branches below switch spaces. A transparent call therefore
    // ends here before any prompt, undo record or switch has happened.
    if (level >= 2 && OtherSpace(e))
        return refuse(kNamedViewOtherSpaceItem,
                      "A view of the other space cannot be restored transparently.\n");
    if (paperView && !NamedViewIsPlain(e))
        return refuse(kNamedViewPaperNotPlainItem,
                      "A view of paper space must be a plan view of the paper.\n");
    if (paperView && !PaperCurrent()) {
        if (ModelTileWord || !PaperLayout())
            return refuse(kNamedViewPaperInTiledItem, "A view of paper space needs the paper layout.\n");
        if (loud) MessagePrint(Text(kNamedViewToPaperItem, "Switching to paper space.\n"));
        UndoRecordViewportList(0);
        IgnoreResult(PaperSpaceActivate());
    } else if (!paperView && PaperCurrent()) {
        // Checked before the pick: without a model viewport the pick loop would find nothing to
        // accept and could be left only by a cancel.
        if (!HasModelViewport())
            return refuse(kNamedViewNoModelViewportItem, "The paper layout has no model viewport.\n");
        if (loud) MessagePrint(Text(kNamedViewInViewportItem, "Restoring a model view in a viewport.\n"));
        if (!PickViewportAndEnter()) return 0;
    }
    Apply(e);
    return 1;
}

}  // namespace

// ---- Entries
// -----------------------------------------------------------------------------------------------

void NamedViewEntryBuild(LegacyTableEntry* entry) {
    *entry = LegacyTableEntry{};
    Viewport* v = CurrentViewport;
    if (!v) return;
    // The paper flag is set only for paper space in the untiled layout. The flag later decides
    // which space a restore goes to, and it takes part in comparisons.
    entry->flags = PaperCurrent() && !ModelTileWord ? kNamedViewPaperFlag : 0;
    entry->dependencyIndex = -1;
    const double height = v->viewHeight();
    const Vector3& d = v->viewDirection();
    // The order of both arrays is the record's layout, which Apply, the listing and
    // NamedViewIsPlain read by index. The width is derived as height times aspect: height 10 with
    // aspect 1.5 stores 15.
    const double first[7] = {height, v->viewCentreX, v->viewCentreY, height * Aspect(v), d.x, d.y, d.z};
    const double second[7] = {v->viewTarget.x, v->viewTarget.y, v->viewTarget.z, v->lensLength(),
                              v->twistAngle,   v->frontClip(),  v->backClip()};
    std::memcpy(entry->viewFirst, first, sizeof first);
    std::memcpy(entry->viewSecond, second, sizeof second);
    entry->viewMode = v->viewMode;
    entry->viewSecondWord = v->viewKind;
}

int NamedViewEntriesEqual(const LegacyTableEntry& a, const LegacyTableEntry& b) {
    if ((a.flags & kNamedViewPaperFlag) != (b.flags & kNamedViewPaperFlag)) return 0;
    // The width takes part as well, so the same centre and height seen in viewports of different
    // shape count as different views.
    for (int i = 0; i < 7; ++i)
        if (!Near(a.viewFirst[i], b.viewFirst[i]) || !Near(a.viewSecond[i], b.viewSecond[i])) return 0;
    // The kept flag is masked out because a restore does not take it over; modes 0x09 and 0x01
    // compare as equal.
    if ((a.viewMode & ~kNamedViewKeptFlag) != (b.viewMode & ~kNamedViewKeptFlag)) return 0;
    return a.viewSecondWord == b.viewSecondWord ? 1 : 0;
}

int NamedViewIsPlain(const LegacyTableEntry& e) {
    const double* f = e.viewFirst;
    const double* s = e.viewSecond;
    // The direction is compared by components and not normalised, so (0, 0, 2) is not plain
    // although it points the same way as (0, 0, 1).
    return Near(f[4], 0.0) && Near(f[5], 0.0) && Near(f[6], 1.0) && Near(s[0], 0.0) && Near(s[1], 0.0) &&
                   Near(s[2], 0.0) && Near(s[3], kNamedViewDefaultLens) && Near(s[4], 0.0) &&
                   Near(s[5], 0.0) && Near(s[6], 0.0)
               ? 1
               : 0;
}

// ---- The command
// -------------------------------------------------------------------------------------------

int NamedViewCommand() {
    Viewport* v = CurrentViewport;
    if (!v) return 0;
    if (ViewRegenCommandDepth() >= 2 && !v->fastZoom) {
        MessagePrint(
            Text(kNamedViewNoFastZoomItem, "VIEW cannot be used transparently with fast zoom off.\n"));
        IgnoreResult(BeepIfEnabled());
        return 0;
    }
    ViewCommandScope scope;
    InputRequest request{};
    request.flags = kInputAllowEmpty | kInputKeywords | kInputAnyText | kInputCallerPrompt;
    request.prompt = Text(kNamedViewPromptItem, "?/Delete/Restore/Save/Window: ");
    request.keywords = Text(kNamedViewKeywordsItem, "? Delete Restore Save Window");
    int option = InputGetOption(&request);
    // A question mark may arrive as plain text instead of as a matched keyword, so it is turned
    // into the list option here.
    if (option == kInputText && std::strcmp(InputStateGet().line, "?") == 0) option = kNamedViewOptionList;
    if (option <= 0) return option == kInputEmpty ? 0 : option;
    char name[kLegacyNameMax + 1] = {};
    LegacyTableEntry entry{};
    int index = -1;
    switch (option) {
        case kNamedViewOptionList:
            ListViews();
            return 0;
        case kNamedViewOptionDelete: {
            const int read = ReadLine(Text(kNamedViewDeletePromptItem, "View(s) to delete: "));
            if (read != kInputOk) return read;
            std::string patterns = InputStateGet().line;
            if (patterns.empty()) return 0;
            StrUpperInPlace(patterns.data());
            // Names are mapped through the code page on lookup, so the patterns need the same
            // mapping to match them.
            StrMapCodePage(patterns.data());
            if (DeleteMatching(patterns.c_str()) == 0)
                MessagePrint(Text(kNamedViewNoneMatchedItem, "No view matches.\n"));
            return 0;
        }
        case kNamedViewOptionRestore: {
            const int got =
                NameRoutine(kNamedViewRestorePromptItem, "View to restore: ", 1, name, &index, &entry);
            if (got != kInputOk) return got;
            IgnoreResult(RestoreEntry(entry, true));
            return 0;
        }
        case kNamedViewOptionSave: {
            const int got =
                NameRoutine(kNamedViewSavePromptItem, "View name to save: ", 0, name, &index, &entry);
            if (got != kInputOk) return got;
            NamedViewEntryBuild(&entry);
            Store(&entry, name, index);
            return 0;
        }
        case kNamedViewOptionWindow: {
            const int got = NameRoutine(kNamedViewWindowPromptItem, "View name to save as a window: ", 0,
                                        name, &index, &entry);
            if (got != kInputOk) return got;
            InputRequest corners{};
            Point3 a, b;
            const int read = InputGetWindow(&corners, &a, &b);
            if (read != kInputOk) return read;
            NamedViewEntryBuild(&entry);
            // The build supplies direction, target, lens and clipping from the current view; the
            // window replaces only size and centre. Corners (2, 1) and (8, 5) give height 4,
            // centre (5, 3) and width 6.
            entry.viewFirst[0] = b.y - a.y;
            entry.viewFirst[1] = (a.x + b.x) / 2.0;
            entry.viewFirst[2] = (a.y + b.y) / 2.0;
            entry.viewFirst[3] = b.x - a.x;
            Store(&entry, name, index);
            return 0;
        }
        default:
            return 0;
    }
}

// ---- Services
// ----------------------------------------------------------------------------------------------

int NamedViewLookup(char* name, LegacyTableEntry* entry) {
    if (!name || !entry) return -1;
    // The mapping changes the caller's buffer, which is why the services that receive a constant
    // name work on a copy.
    StrMapCodePage(name);
    if (!NameIsValid(name, 0) || !Views()) return -1;
    return TableLookupByNameInTables(Views(), name, entry);
}

int NamedViewDiffers(const char* name) {
    char copy[kLegacyNameMax + 1];
    StrCopyBounded(copy, name ? name : "", kLegacyNameMax);
    LegacyTableEntry named{};
    // The answer 0 covers more than equality: an unknown name, and in a transparent call a view of
    // the other space, also give 0.
    if (NamedViewLookup(copy, &named) < 0) return 0;
    if (ViewRegenCommandDepth() >= 2 && OtherSpace(named)) return 0;
    LegacyTableEntry current{};
    NamedViewEntryBuild(&current);
    return NamedViewEntriesEqual(current, named) ? 0 : 1;
}

int NamedViewRestoreByName(const char* name) {
    Viewport* v = CurrentViewport;
    if (!v || (ViewRegenCommandDepth() >= 2 && !v->fastZoom)) return 0;
    char copy[kLegacyNameMax + 1];
    StrCopyBounded(copy, name ? name : "", kLegacyNameMax);
    LegacyTableEntry named{};
    if (NamedViewLookup(copy, &named) < 0) return 0;
    LegacyTableEntry current{};
    NamedViewEntryBuild(&current);
    // A view that is already current returns before the view word or the question setting is
    // touched, so nothing is regenerated.
    if (NamedViewEntriesEqual(current, named)) return 1;
    ViewCommandScope scope;
    // Regenerates without asking around the change.
    std::int16_t& noAsk = ViewRegenSettingsGet().noQuestion;
    const std::int16_t keptNoAsk = noAsk;
    // The setting is changed through a reference to the shared regeneration settings, so the value
    // kept above must be put back after the restore, whatever its result.
    noAsk = 1;
    const int result = RestoreEntry(named, false);
    noAsk = keptNoAsk;
    return result;
}

int NamedViewNameForCurrent(char* out, int saveNew) {
    if (!out) return 0;
    const LegacyTableHandle* views = Views();
    const int count = views ? LegacyTableCount(views) : 0;
    LegacyTableEntry current{};
    NamedViewEntryBuild(&current);
    for (int i = 0; i < count; ++i) {
        LegacyTableEntry e{};
        if (LegacyTableFetch(views, i, &e) != 0 || (e.flags & kNamedViewErasedFlag)) continue;
        if (NamedViewEntriesEqual(current, e)) {
            StrCopyBounded(out, e.name, kLegacyNameMax);
            return 1;
        }
    }
    for (int n = 1; n <= kNamedViewFreshNameLast; ++n) {
        char candidate[16];
        std::snprintf(candidate, sizeof candidate, "%s%d", kNamedViewPrefix, n);
        bool taken = false;
        for (int i = 0; i < count && !taken; ++i) {
            LegacyTableEntry e{};
            // Erased records are not skipped here, unlike in the search above. An erased VW1 keeps
            // its number occupied, and the next candidate is VW2.
            if (LegacyTableFetch(views, i, &e) == 0 && std::strcmp(e.name, candidate) == 0) taken = true;
        }
        if (taken) continue;
        std::strcpy(out, candidate);
        // The index -1 makes Store append, which is right because the name was just found to be
        // free.
        if (saveNew) Store(&current, out, -1);
        return 0;
    }
    return 0;
}

}  // namespace drafter
