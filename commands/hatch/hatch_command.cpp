// The hatch and boundary commands, the hatch dialog loop and the command-line options.
#include "commands/hatch/hatch_command.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/hatch/boundary_edges.h"
#include "commands/hatch/boundary_pick.h"
#include "commands/dialogs/dialog_fields.h"
#include "commands/hatch/hatch_assoc.h"
#include "commands/hatch/hatch_dialogs.h"
#include "commands/hatch/hatch_from_chains.h"
#include "commands/hatch/hatch_pattern.h"
#include "display/display_list.h"
#include "display/entity_redraw.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_chain.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/object_snap.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// The one pattern record of the module, filled by both HatchCommand and HatchEditDialog. The
// context holds a bare pointer to it, so a second user of HatchContextPattern would overwrite the
// settings of the first.
HatchPatternSettings g_pattern{};
// Null means no callback. The dialog loop calls it with the context's hatch after building a
// preview and before the pause, so it sees the hatch while it is still on screen.
HatchPreviewCallback g_previewCallback = nullptr;

const char* Msg(int item, const char* fallback) {
    return MsgTextOr(kHatchCommandGroup, item, fallback);
}

// A null, closed or empty set all answer false, so callers can pass a set that was not opened in
// this run.
bool HasMembers(SelectionSet* set) {
    return set && !SelSetIsClosed(set) && SelSetCount(set) > 0;
}

// Returned by reference to the chain's first command word, which holds the kTraceChain bits. An
// assignment through it would change the chain itself.
std::uintptr_t& Flags(EntityChain* chain) {
    return chain->commandWords[0];
}

// The settings the commands override while they run: the running snap modes and their flag (0), and the
// command-running word (1).
struct Overrides {
    std::uint32_t snapModes;
    int snapFlag;
    std::int32_t running;
};
// The three old values are read into the result before any of them is overwritten. The running
// word is saved rather than taken as 0, so a run started inside another one gives back the outer
// value.
Overrides OverridesApply() {
    ObjectSnapState& snap = ObjectSnapStateGet();
    const Overrides saved{snap.runningModes, snap.runningFlag, HatchCommandRunning()};
    snap.runningModes = 0;
    snap.runningFlag = 0;
    HatchCommandRunning() = 1;
    return saved;
}
void OverridesRestore(const Overrides& saved) {
    ObjectSnapState& snap = ObjectSnapStateGet();
    snap.runningModes = saved.snapModes;
    snap.runningFlag = saved.snapFlag;
    HatchCommandRunning() = saved.running;
}

// Without a current viewport the view counts as not perspective and the command goes on.
bool Perspective() {
    return CurrentViewport && (CurrentViewport->viewMode & kViewModePerspective);
}

// Opens the first count sets in the order of the array and leaves those already open alone.
// HatchCommand can therefore call it with 4 and later with 6 to fill in what is missing, while 5
// leaves out the second work set.
void SetsOpen(int count) {
    HatchSets& s = HatchSetsGet();
    SelectionSet** sets[] = {&s.boundary, &s.restore, &s.redraw, &s.highlight, &s.work[0], &s.work[1]};
    for (int i = 0; i < count && i < 6; ++i)
        if (!*sets[i]) *sets[i] = SelSetNew();
}

void SetsClose() {
    HatchSets& s = HatchSetsGet();
    SelectionSet** sets[] = {&s.boundary, &s.restore, &s.redraw, &s.highlight, &s.work[0], &s.work[1]};
    // Goes through all six sets however many were opened. Each pointer is cleared after the delete
    // because SetsOpen creates a set only where it finds null.
    for (SelectionSet** set : sets) {
        if (*set) SelSetDelete(*set);
        *set = nullptr;
    }
}

// Writes back every object of the restore set (they were changed only for the display).
void RestoreSetWriteBack() {
    SelectionSet* restore = HatchSetsGet().restore;
    if (!HasMembers(restore)) return;
    SelectionMember m;
    // A cursor of -1 starts the walk and SelSetNext answers 0 while there is a member. The
    // write-back acts on the current entity, so an object that cannot be loaded is skipped. The
    // set keeps its members, which lets this run after a cancel and again in CommandEnd.
    for (std::int32_t cursor = -1; SelSetNext(restore, &cursor, &m) == 0;)
        if (m.entity != kNullObjectId && EntityLoadById(m.entity) == 0) EntityWriteBackA();
}

void SelectionUnhighlight(HatchContext* c) {
    // Action 4 turns the highlight off; its counterpart 3 is used in ChainsHighlight.
    if (HasMembers(c->selection)) SelSetForEach(c->selection, 4, 0);
}

// The end of both commands: chains, lists and sets released, the settings given back.
void CommandEnd(HatchContext* c, const Overrides& saved) {
    // The order matters: the restore and redraw sets are used before SetsClose deletes them, and
    // the selection loses its highlight before it is deleted. The running word stays 1 until
    // OverridesRestore, so the clean-up still counts as part of the command.
    EntityChainFreeAll(&c->chains);
    BoundaryPickReset();
    RestoreSetWriteBack();
    IgnoreResult(BoundaryPolylinesRelease());
    HatchMadePolylinesClear();
    if (SelectionSet* redraw = HatchSetsGet().redraw; HasMembers(redraw)) SelSetForEach(redraw, 1, 0);
    if (c->selection) {
        SelectionUnhighlight(c);
        SelSetDelete(c->selection);
        c->selection = nullptr;
    }
    SelSetFree(EntityChainTextSet());
    SetsClose();
    BoundaryGroupsFree();
    HatchScaleKindReset();
    OverridesRestore(saved);
    // The context outlives the command, so its pointer to the shared pattern is dropped here.
    c->pattern = nullptr;
}

// Yes/no with the current value as default → 1 or 0; -4 after a cancel.
int YesNo(const char* question, int current) {
    const int answer = AskYesNo(question, current ? 1 : 0);
    // The cancel has to be asked for separately after the question. Callers must test for
    // kInputCancel before storing the result, since a stored -4 would read as yes.
    return InputWasCancelled() ? kInputCancel : answer;
}

// The ray angle (direction 5) → the input result.
int RayAngleAsk() {
    InputRequest request{};
    request.flags = kInputCallerPrompt;
    request.prompt = Msg(kHatchRayAnglePrompt, "Angle of the ray: ");
    double angle = 0.0;
    const int got = InputGetAngle(&request, &angle);
    // The direction and its angle change on a complete answer alone; an empty answer or a cancel
    // leaves the earlier angle in force.
    if (got == kInputOk) RayDirectionSetAngle(kRayDirectionAngle, angle);
    return got;
}

// The ray-direction menu after island detection was turned off.
int RayDirectionMenu() {
    for (;;) {
        // Read again on each pass, so the name printed after a refused answer is the direction in
        // force.
        int index = RayDirectionIndex();
        if (InputShouldEchoPrompts()) {
            ConsolePrint(Msg(kHatchRayCurrent, "Ray direction: %s\n"), Msg(kHatchRayNameFirst + index, "?"));
        }
        InputRequest request{};
        request.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
        request.keywords = Msg(kHatchRayKeywords, "Nearest +X -X +Y -Y Angle");
        request.prompt = "[Nearest/+X/-X/+Y/-Y/Angle]: ";
        const int got = InputGetOption(&request);
        if (got == kInputCancel) return kInputCancel;
        if (got == kInputEmpty) {
            // Enter keeps the current direction, but the angle direction still asks for its angle,
            // which may have changed since the last use.
            if (index == kRayDirectionAngle && RayAngleAsk() == kInputCancel) return kInputCancel;
            return 0;
        }
        if (got < 1) continue;
        // The typed text goes along with the keyword number because the number alone does not tell
        // whether the sign was typed. A refusal comes back as -1 and the menu asks again.
        const int chosen = RayDirectionAnswer(got, InputStateGet().line, index);
        if (chosen < 0) continue;
        HatchDialogStateGet().directionIndex = chosen;
        if (chosen == kRayDirectionAngle && RayAngleAsk() == kInputCancel) return kInputCancel;
        return 0;
    }
}

// The object-kind menu.
int ObjectKindMenu() {
    if (InputShouldEchoPrompts())
        ConsolePrint(Msg(kHatchKindCurrent, "Object kind: %s\n"),
                     Msg(kHatchKindNameFirst + (HatchObjectKind() ? 1 : 0), "?"));
    InputRequest request{};
    request.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    request.keywords = Msg(kHatchKindKeywords, "Polyline Region");
    request.prompt = "[Polyline/Region]: ";
    const int got = InputGetOption(&request);
    // 0 stands for polylines and 1 for regions, the order in which the kind names are looked up
    // above. An empty answer changes nothing and still returns 0, so the options menu goes on.
    if (got == 1) HatchObjectKind() = 0;
    if (got == 2) HatchObjectKind() = 1;
    return got == kInputCancel ? kInputCancel : 0;
}

// The boundary-set option.
int BoundarySetMenu(HatchContext* c) {
    ConsolePrint("%s\n", Msg(kHatchSetText1, "The boundary set is taken from the objects you select,"));
    ConsolePrint("%s\n", Msg(kHatchSetText2, "or from everything visible."));
    InputRequest request{};
    request.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    request.keywords = Msg(kHatchSetKeywords, "New Everything");
    request.prompt = "[New/Everything] <Everything>: ";
    const int got = InputGetOption(&request);
    if (got == kInputCancel) return kInputCancel;
    if (got == 1) {
        // The outcome is not passed on: the options menu continues whether or not a set was built.
        // BoundarySetDefine records it in g_setState.
        IgnoreResult(BoundarySetDefine(c));
    } else {
        // Enter lands here as well as the keyword, since Everything is the default shown in the
        // prompt.
        HatchSets& s = HatchSetsGet();
        // The set is replaced by an empty one instead of being set to null, so later code still
        // finds an open set. One that was not open stays null.
        if (s.boundary) {
            SelSetDelete(s.boundary);
            s.boundary = SelSetNew();
        }
        // BoundarySetDefine builds into this same edge list, so the edges of an earlier selection
        // must go too or they would still limit the next pick.
        BoundaryEdgeListFree(BoundaryPickEdges());
    }
    return 0;
}

// The options of each mode: keyword number → option (1 boundary set, 2 keep, 3 islands, 4 associative,
// 5 object kind, 6 select objects: an answer that ends the menu).
constexpr int kHatchOptionMap[] = {0, 1, 2, 3, 4, 5, 6};
// Index 0 is a filler because keyword numbers start at 1. With the keywords Boundary, Island and
// Object, answer 3 gives option 5, the object kind. A change to the keyword list needs the same
// change here and in the map size used by BoundaryOptionsPrompt.
constexpr int kBoundaryOptionMap[] = {0, 1, 3, 5};

}  // namespace

// ---- Small parts
// ------------------------------------------------------------------------------------------------

int HatchDialogMode(int dialog) {
    // A running script forces the command-line form, whose prompts can take their answers from the
    // script.
    return dialog && !InputScriptIsRunning() ? 1 : 0;
}

HatchPatternSettings& HatchContextPattern() {
    return g_pattern;
}

void HatchPatternSettingsLoad(HatchPatternSettings* p) {
    const HatchSettings& s = HatchSettingsGet();
    *p = HatchPatternSettings{};
    StrCopyBounded(p->name, s.name, sizeof p->name - 1);
    p->scale = s.scale;
    p->angle = s.angle;
    p->spacing = s.spacing;
    // A negative answer from the suffix reader becomes style 0.
    p->style = HatchPatternSuffixStyle(s.name) < 0 ? 0 : HatchPatternSuffixStyle(s.name);
    // An empty name is not looked up and gets kind -1.
    p->kind = s.name[0] ? HatchPatternCheck(s.name) : -1;
    p->doubleHatch = s.doubleHatch;
    p->explode = 0;
}

void HatchPreviewCallbackSet(HatchPreviewCallback callback) {
    g_previewCallback = callback;
}

int RayDirectionAnswer(int answer, const char* text, int current) {
    // toupper is undefined for negative char values, hence the cast. A null text gives a zero
    // character, which matches neither axis letter.
    const char first = text ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))) : '\0';
    // Answers 3 and 5 are -X and -Y in the menu's order. If the text starts with the bare letter,
    // no sign was typed and the answer is refused: 3 with "x" gives -1, while 3 with "-X" goes on
    // and gives index 2.
    if ((answer == 3 && first == 'X') || (answer == 5 && first == 'Y')) {
        ConsolePrint("%s\n", Msg(kHatchRayRefused, "Type the sign with the axis: +X, -X, +Y or -Y."));
        return -1;
    }
    // Keyword numbers count from 1 and direction indexes from 0. Numbers outside the menu keep the
    // current direction.
    if (answer >= 1 && answer <= kRayDirections) return answer - 1;
    return current;
}

ObjectId HatchContextPickHatch(HatchContext* c) {
    const int kind = PickEntity(MsgTextOr(kHatchAssocGroup, kHatchEditPick, "Select an associative hatch: "),
                                "", 1, nullptr);
    if (kind == 0) return kNullObjectId;  // empty, a keyword or a cancel
    PickRecord record{};
    // A nonzero answer means the pick was resolved. The record is read before the pick query is
    // released, and the release runs whether or not an object was found.
    const ObjectId picked =
        ResolvePickDefault(&record, kResolveNoNesting) != 0 ? record.entity : kNullObjectId;
    PickQueryRelease();
    // A failed pick leaves the context's hatch as it was. The kind of object is not tested here;
    // the caller learns it when reading the association data.
    if (picked != kNullObjectId) c->hatch = picked;
    return picked;
}

int HatchContextSelectObjects(HatchContext* c) {
    const int n = SelectObjects(0, nullptr);
    if (n <= 0) return 0;
    // The set is kept between calls, so repeated selections add up until CommandEnd deletes it.
    if (!c->selection) c->selection = SelSetNew();
    int added = 0;
    SelectionMember m;
    // The selection just made is read back through the previous set and copied into the context's
    // own set, which later selections by other code do not replace.
    SelectionSet* previous = SelectionPreviousSet();
    for (std::int32_t cursor = -1; SelSetNext(previous, &cursor, &m) == 0;)
        if (m.entity != kNullObjectId && SelSetAddUnique(c->selection, m.entity, nullptr, 1) >= 0) ++added;
    return added;
}

int HatchContextRemoveIslands(HatchContext* c) {
    int dropped = 0;
    // The walk holds the address of the link rather than the chain, so removing the first chain
    // needs no special case. With chains A, B, C where B lacks the first-of-pick flag, A's link is
    // pointed at C, B is freed and the result is 1.
    for (EntityChain** at = &c->chains; *at;) {
        EntityChain* chain = *at;
        if (!(Flags(chain) & kTraceChainFirstOfPick)) {
            *at = chain->next;
            // Cut from the list before the free, so the freed chain no longer leads to those that
            // stay.
            chain->next = nullptr;
            EntityChainFree(&chain);
            ++dropped;
        } else {
            at = &chain->next;
        }
    }
    if (dropped) EntityChainFlushRedraw(0);
    return dropped;
}

namespace {
// 0 until a boundary set has been asked for, 1 after one was built, 2 after the last attempt
// failed.
int g_setState = 0;
}

int BoundarySetDefine(HatchContext* c) {
    (void)c;
    const int built = BoundarySetFromSelection(BoundaryPickEdges());
    g_setState = built == 0 ? 1 : 2;
    // Turns the builder's 0 for success into 1. BoundaryCommand relies on this: 1 reopens its
    // dialog, and 0 ends the command without tracing.
    return built == 0 ? 1 : 0;
}

int HatchBoundarySetState() {
    return g_setState;
}

int BoundaryObjectsFromChains(HatchContext* c) {
    int made = 0;
    for (EntityChain* chain = c->chains; chain; chain = chain->next) {
        if (!chain->first) continue;
        // Chains with the island style flag go through the form that may make several polylines;
        // either way a chain adds at most one to the count.
        const int code = (Flags(chain) & kTraceChainIslandStyle) ? BoundaryPolylinesFromChain(chain, nullptr)
                                                                 : BoundaryPolylineFromChain(chain);
        if (code == 0) ++made;
        chain->entity = kNullObjectId;  // kept in the drawing
    }
    // The polylines are the result of this command, so the list of made ones is emptied before
    // CommandEnd comes to its own release.
    HatchMadePolylinesClear();
    ConsolePrint(Msg(kHatchBoundariesMade, "%d boundary polyline(s) made.\n"), made);
    return made;
}

// ---- The command line
// -------------------------------------------------------------------------------------------

int BoundaryOptionsPrompt(HatchContext* c) {
    const bool hatch = c->mode != kHatchModeBoundary;
    // Both modes share the switch below; the map turns the keyword number of the mode into the
    // common option number.
    const int* map = hatch ? kHatchOptionMap : kBoundaryOptionMap;
    const int mapSize = hatch ? 7 : 4;
    for (;;) {
        InputRequest request{};
        request.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
        request.keywords = hatch
                               ? Msg(kHatchOptionsKeywords, "Boundary Keep Island Associative Object Select")
                               : Msg(kBoundaryOptionsKeywords, "Boundary Island Object");
        request.prompt =
            hatch ? Msg(kHatchOptionsPrompt,
                        "Options [Boundary set/Keep boundaries/Island detection/Associative/Object "
                        "kind/Select objects] <Internal point>: ")
                  : Msg(kBoundaryOptionsPrompt,
                        "Options [Boundary set/Island detection/Object kind] <Internal point>: ");
        const int got = InputGetOption(&request);
        // Answers outside the map, such as an empty line or a cancel, pass through unchanged and
        // reach the default case. In boundary mode answer 2 becomes option 3, island detection.
        const int option = got >= 1 && got < mapSize ? map[got] : got;
        // Carries a cancel out of the submenus to the test after the switch. The yes/no cases
        // return at once, so that the cancel value is not stored as a setting.
        int step = 0;
        switch (option) {
            case 1:
                step = BoundarySetMenu(c);
                break;
            case 2: {
                const int keep = YesNo(Msg(kHatchKeepQuestion, "Keep the boundaries"), c->keepBoundaries);
                if (keep == kInputCancel) return kInputCancel;
                c->keepBoundaries = keep;
                HatchDialogWorkingMode() = keep;
                break;
            }
            case 3: {
                const int islands =
                    YesNo(Msg(kHatchIslandQuestion, "Detect islands"), HatchIslandDetection());
                if (islands == kInputCancel) return kInputCancel;
                HatchIslandDetection() = islands;
                // The ray direction matters only without island detection, since the pick loop is
                // given a fixed 1 otherwise.
                if (!islands) step = RayDirectionMenu();
                break;
            }
            case 4: {
                const int associative = YesNo(Msg(kHatchAssocQuestion, "Associative hatch"), c->associative);
                if (associative == kInputCancel) return kInputCancel;
                c->associative = associative;
                HatchAssociativeSetting() = associative;
                break;
            }
            case 5:
                step = ObjectKindMenu();
                break;
            default:
                // Ends the menu with Select objects (6), an empty answer or a cancel;
                // BoundaryPickStart tells them apart.
                return option;
        }
        if (step == kInputCancel) return kInputCancel;
    }
}

int BoundaryPickStart(HatchContext* c) {
    const int last = BoundaryOptionsPrompt(c);
    // Starts as cancelled, so a cancel in the menu takes the same clean-up path as one in the pick
    // loop.
    int result = kPickCancel;
    if (last != kInputCancel) {
        // The selected objects are added first and picking of internal points still follows, so
        // one hatch can use both.
        if (last == 6) IgnoreResult(HatchContextSelectObjects(c));
        result = BoundaryPickLoop(c, HatchIslandDetection() ? 1 : RayDirectionIndex());
    }
    if (result == kPickCancel) {
        RestoreSetWriteBack();
        SelectionUnhighlight(c);
        return 0;
    }
    return 1;
}

// ---- The hatch dialog
// ------------------------------------------------------------------------------------------

namespace {

// Erases the context's hatch and takes its handle out of its boundary objects.
void HatchErase(HatchContext* c) {
    if (c->hatch == kNullObjectId) return;
    // HatchAssociationsRemove works on the current entity, so the hatch has to be loaded first.
    // The context forgets the hatch even when the load fails, and a later OK then builds a new
    // one.
    if (EntityLoadById(c->hatch) == 0) HatchAssociationsRemove();
    c->hatch = kNullObjectId;
}

void ChainsHighlight(HatchContext* c, int on) {
    if (HasMembers(c->selection)) SelSetForEach(c->selection, on ? 3 : 4, 0);
    for (EntityChain* chain = c->chains; chain; chain = chain->next) EntityChainHighlight(on, chain);
    if (!on) EntityChainFlushRedraw(0);
}

// Copies a picked hatch's pattern into the context.
void InheritProperties(HatchContext* c) {
    // The pick writes into the context it is given, so it gets a copy; the hatch being edited or
    // previewed stays in the real one. The copy shares the pattern pointer but the pick does not
    // use it.
    HatchContext probe = *c;
    const ObjectId picked = HatchContextPickHatch(&probe);
    if (picked == kNullObjectId || EntityLoadById(picked) != 0) return;
    HatchAssocRecord record{};
    // Reads the current entity, which the load above made the picked object. If its data is
    // missing or incomplete, the pattern stays as it was.
    if (HatchAssocSettingsRead(&record) && c->pattern) {
        StrCopyBounded(c->pattern->name, record.name, sizeof c->pattern->name - 1);
        c->pattern->scale = record.scale;
        c->pattern->spacing = record.spacing;
        c->pattern->angle = record.angle;
        c->pattern->style = record.style;
        c->pattern->doubleHatch = record.doubleHatch;
        // The record has no kind, so it is worked out again from the inherited name.
        c->pattern->kind = HatchPatternCheck(record.name);
    }
    IgnoreResult(CurrentObjectRelease());
}

}  // namespace

int HatchDialogLoop(HatchContext* c) {
    if (c->hatch != kNullObjectId && EntityLoadById(c->hatch) == 0) IgnoreResult(CurrentObjectRelease());
    for (;;) {
        // Cases that break out of the switch show the dialog again. The loop ends with 0 for a
        // cancel or a dialog that did not start, 1 for OK and 2 after a point pick outside hatch
        // mode.
        const int status = HatchMainDialog(c);
        if (status < 0) return 0;  // the dialog did not start
        switch (status) {
            case kHatchDialogCancel:
                // A preview is a real hatch in the drawing, so a cancel has to erase it.
                HatchErase(c);
                SelectionUnhighlight(c);
                RestoreSetWriteBack();
                return 0;
            case kHatchDialogOk:
                // A hatch left by a preview cannot serve when the pattern is to be exploded, so it
                // is made again.
                if (c->mode == kHatchModeHatch && c->pattern && c->pattern->explode && c->hatch)
                    c->remake = 1;
                if (c->hatch && c->remake) HatchErase(c);
                // After a preview with nothing changed, remake is 0 and the hatch exists, so both
                // conditions fail and the previewed hatch becomes the result. Otherwise the old
                // one has been erased above and a new one is built.
                if (c->remake || c->hatch == kNullObjectId) IgnoreResult(HatchFromContext(c, 0));
                SelectionUnhighlight(c);
                return 1;
            case kHatchDialogOptions: {
                HatchDialogState& state = HatchDialogStateGet();
                int r = HatchOptionsDialog(&state, nullptr, 0, 1);
                // 2 asks for a new boundary set. The selection runs while the dialog is closed,
                // and the third argument tells the reopened dialog that it follows one.
                while (r == 2) {
                    IgnoreResult(BoundarySetDefine(c));
                    r = HatchOptionsDialog(&state, nullptr, 1, 1);
                }
                break;
            }
            case kHatchDialogView:
                ChainsHighlight(c, 1);
                DialogPickPause();
                ChainsHighlight(c, 0);
                break;
            case kHatchDialogPreview:
                // The previous preview goes first, since the context keeps track of a single
                // hatch.
                HatchErase(c);
                IgnoreResult(HatchFromContext(c, 1));
                if (g_previewCallback) g_previewCallback(c->hatch);
                DialogPickPause();
                c->remake = 0;
                break;
            case kHatchDialogSelect:
                IgnoreResult(HatchContextSelectObjects(c));
                break;
            case kHatchDialogIslands:
                IgnoreResult(HatchContextRemoveIslands(c));
                break;
            case kHatchDialogInherit:
                InheritProperties(c);
                break;
            case kHatchDialogPick:
                if (c->mode == kHatchModeHatch) {
                    HatchErase(c);
                    // New boundaries make the earlier hatch out of date, so OK must build one.
                    c->remake = 1;
                    IgnoreResult(BoundaryPickLoop(c, HatchIslandDetection() ? 1 : RayDirectionIndex()));
                    break;
                }
                IgnoreResult(BoundaryPointPrompt());
                return 2;
            default:
                return 0;
        }
    }
}

int HatchEditDialog(HatchContext* c, ObjectId hatch) {
    HatchPatternSettings& p = HatchContextPattern();
    // The drawing's settings serve as a fallback; the hatch's own values replace them when its
    // data can be read.
    HatchPatternSettingsLoad(&p);
    if (EntityLoadById(hatch) == 0) {
        HatchAssocRecord record{};
        if (HatchAssocSettingsRead(&record)) {
            StrCopyBounded(p.name, record.name, sizeof p.name - 1);
            p.scale = record.scale;
            p.spacing = record.spacing;
            p.angle = record.angle;
            p.style = record.style;
            p.doubleHatch = record.doubleHatch;
        }
        IgnoreResult(CurrentObjectRelease());
    }
    c->pattern = &p;
    c->mode = kHatchModeHatch;
    c->hatch = hatch;
    c->dialog = 1;
    for (;;) {
        const int status = HatchMainDialog(c);
        if (status == kHatchDialogOk) {
            // The edited values become the drawing's current pattern settings on OK alone.
            HatchPatternSettingsApply(p);
            return 1;
        }
        if (status == kHatchDialogPick) {
            // A new internal point for the hatch.
            if (BoundaryPointPrompt() == 0) {
                // The reference point has to be set first, because the update takes the point from
                // the context and writes it into the hatch's data.
                c->referencePoint = c->pickPoint;
                HatchInternalPointUpdate(hatch);
            }
            continue;
        }
        if (status == kHatchDialogOptions) {
            HatchDialogState& state = HatchDialogStateGet();
            IgnoreResult(HatchOptionsDialog(&state, nullptr, 0, 1));
            continue;
        }
        if (status == kHatchDialogInherit) {
            InheritProperties(c);
            continue;
        }
        return 0;
    }
}

// ---- The entries
// -------------------------------------------------------------------------------------------------

int HatchCommand(int dialog) {
    // Tested before any set is opened or setting overridden, so the early return needs no
    // clean-up.
    if (Perspective()) {
        ConsolePrint("%s\n", MsgTextOr(kHatchEntryGroup, kHatchPerspectiveRefused,
                                       "Boundaries cannot be traced in a perspective view."));
        return 0;
    }
    SetsOpen(4);
    IgnoreResult(BoundaryViewExtents());
    const Overrides saved = OverridesApply();
    EntityChainPlaneSet(nullptr);
    const int dialogMode = HatchDialogMode(dialog);
    HatchContext& c = HatchContextGet();
    c.pickCounter = 0;
    HatchPatternSettings& p = HatchContextPattern();
    HatchPatternSettingsLoad(&p);
    // Mode, pattern, dialog flag and selection are filled in after the init, which would otherwise
    // be free to overwrite them.
    HatchContextInit(&c);
    c.mode = kHatchModeHatch;
    c.pattern = &p;
    c.dialog = dialogMode;
    c.selection = SelSetNew();
    SetsOpen(6);
    if (dialogMode) {
        IgnoreResult(HatchDialogLoop(&c));
    } else {
        // The pattern first (name, then scale and angle, or angle, spacing and double hatching).
        int defined = 0;
        // 2 means that the pattern has to be asked for again; any other answer ends the loop, and
        // 1 alone counts as a defined pattern.
        while ((defined = HatchPatternDefine(kHatchInteractive | kHatchDialogStyle)) == 2) {
        }
        HatchPatternTableFree();
        if (defined == 1) {
            // The first load was made before the prompts, so the record is read again to pick up
            // the answers now in the drawing's settings.
            HatchPatternSettingsLoad(&p);
            if (BoundaryPickStart(&c) == 1) IgnoreResult(HatchFromContext(&c, 0));
        } else {
            ConsolePrint("%s\n", MsgTextOr(kHatchPatternGroup, kPatternFailed, "The hatch was not made."));
            CommandErrorFlag() = 1;
        }
    }
    // Every path after OverridesApply ends here. The result 1 says that the command ran, even if
    // it was cancelled or made no hatch; 0 is kept for the perspective refusal.
    CommandEnd(&c, saved);
    return 1;
}

int BoundaryCommand(int dialog) {
    if (Perspective()) {
        ConsolePrint("%s\n", MsgTextOr(kHatchEntryGroup, kHatchPerspectiveRefused,
                                       "Boundaries cannot be traced in a perspective view."));
        return 0;
    }
    // The menus and dialogs write straight into these settings, so they are saved here and put
    // back after CommandEnd. Choices made in this command then do not carry over to the next
    // hatch.
    const std::int32_t islands = HatchIslandDetection();
    const std::int32_t kind = HatchObjectKind();
    const int option = HatchBoundaryOptionValue();
    const Overrides saved = OverridesApply();
    HatchBoundaryOptionValue() = 0;
    HatchContext& c = HatchContextGet();
    c.pickCounter = 0;
    IgnoreResult(BoundaryViewExtents());
    EntityChainPlaneSet(nullptr);
    const int dialogMode = HatchDialogMode(dialog);
    HatchContextInit(&c);
    HatchDialogState state{};
    HatchDialogStateInit(&state);
    c.mode = kHatchModeBoundary;
    c.dialog = dialogMode;
    c.selection = SelSetNew();
    SetsOpen(5);
    if (dialogMode) {
        int r = BoundaryOptionsDialog(&state, nullptr, 0);
        while (r == 2) {
            const int cb = BoundarySetDefine(&c);
            // A failed selection gives 0, which ends the loop and also skips the tracing below; a
            // good one reopens the dialog.
            r = cb == 1 ? BoundaryOptionsDialog(&state, nullptr, 1) : cb;
        }
        if (r == 1) {
            // The dialog form takes the direction from its local state, while the command line
            // reads the shared one through RayDirectionIndex.
            const int loop = BoundaryPickLoop(&c, HatchIslandDetection() ? 1 : state.directionIndex);
            // Without a cancel the traced chains become polylines before CommandEnd frees them.
            if (loop != kPickCancel) IgnoreResult(BoundaryObjectsFromChains(&c));
        }
    } else if (BoundaryPickStart(&c) == 1) {
        IgnoreResult(BoundaryObjectsFromChains(&c));
    }
    CommandEnd(&c, saved);
    HatchIslandDetection() = islands;
    HatchObjectKind() = kind;
    HatchBoundaryOptionValue() = option;
    return 1;
}

void HatchCommandReset() {
    // Clears the variables of this module alone; the shared context and the hatch sets are left to
    // CommandEnd.
    g_pattern = HatchPatternSettings{};
    g_previewCallback = nullptr;
    g_setState = 0;
}

}  // namespace drafter
