// The hatch dialog and the two option dialogs of the hatch and boundary commands.
#include "commands/hatch/hatch_dialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/hatch/boundary_edges.h"
#include "commands/hatch/boundary_pick.h"
#include "commands/dialogs/dialog_fields.h"
#include "commands/dialogs/dialog_model.h"
#include "commands/hatch/hatch_command.h"
#include "commands/hatch/hatch_pattern.h"
#include "display/display_list.h"
#include "editing/current_entity.h"
#include "foundation/char_class.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"

namespace drafter {

namespace {

// Runs the hatch dialog and the two option dialogs on static working values that the tile binding
// tables point into. The option dialogs load g_work from the caller's state and the program's
// settings, run, and write back only on OK. A request for a new boundary set returns with g_work
// kept, so a call with reentry set continues from the same values. The hatch dialog copies the
// context's pattern settings into g_main and back again unless it is cancelled. Dialog definitions
// are registered on demand before a dialog starts, and the tile keys there must match the binding
// and action tables.
constexpr double kDegrees = 57.29577951308232;

// The working copies of an open option dialog (kept across a re-entry).
struct Working {
    // 0 or 1, shown by the "keep" tile. Only the hatch options dialog binds it, so in the boundary
    // options dialog it stays as OptionsStart loaded it.
    int mode;
    int islands;
    int kind;
    int style;
    int option;
    int direction;
    // Worked out at each start, re-entry included: 1 when neither the program's edge list nor the
    // one below holds an edge. It disables the set tiles and decides what WriteBack does with the
    // lists.
    int noSet;
    BoundaryEdgeList* edges;  // the dialog's own edge list
};
Working g_work{};
// Outlives a single dialog: OptionsStart copies it into g_work.option, and it takes the edited
// value back on OK or, in the boundary dialog, on a new-set request.
std::int32_t g_optionValue = 0;
std::string g_error;

// The hatch dialog's values.
struct MainValues {
    char pattern[kDialogValueSize];
    double scale;
    // In degrees, unlike the angle in the pattern settings, which is in radians.
    double angle;
    double spacing;
    int doubleHatch;
    int explode;
    int associative;
};
MainValues g_main{};

// The fallback is the English text to use when the message group has no such item.
const char* Msg(int item, const char* fallback) {
    return MsgTextOr(kHatchDialogGroup, item, fallback);
}

// Tiles left with the empty default action are plain fields or texts; a button that must reach a
// handler needs an action named in the pair tables below.
void AddTile(DialogDefinition* d, const char* key, int kind, const char* label, const char* action = "") {
    DialogTile t;
    t.key = key;
    t.kind = kind;
    t.label = label;
    t.action = action;
    d->tiles.push_back(t);
}

// ---- Bindings and actions ----

const DialogFieldBinding kOptionBindings[] = {{"kind", kFieldInteger, &g_work.kind, kFieldNoNegative},
                                              {"keep", kFieldInteger, &g_work.mode, kFieldNoNegative},
                                              {"style", kFieldInteger, &g_work.style, kFieldNoNegative},
                                              {"islands", kFieldInteger, &g_work.islands, kFieldNoNegative},
                                              {"ray", kFieldInteger, &g_work.direction, kFieldNoNegative},
                                              {nullptr, 0, nullptr, 0}};
// There is no "keep" or "style" row here, so those two working values pass through the boundary
// options dialog unchanged. "option" is bound only here.
const DialogFieldBinding kBoundaryBindings[] = {{"kind", kFieldInteger, &g_work.kind, kFieldNoNegative},
                                                {"islands", kFieldInteger, &g_work.islands, kFieldNoNegative},
                                                {"option", kFieldInteger, &g_work.option, kFieldNoNegative},
                                                {"ray", kFieldInteger, &g_work.direction, kFieldNoNegative},
                                                {nullptr, 0, nullptr, 0}};
const DialogFieldActionEntry kOptionActions[] = {{"new_set", kOptionsStatusNewSet}, {nullptr, 0}};

// Tests upper limits only; negative entries are left to the kFieldNoNegative flag of the bindings.
// Style 2 passes and style 3 fails, while a direction equal to kRayDirections already fails. It
// also covers values that the boundary dialog does not show.
bool InRange() {
    return g_work.kind <= 1 && g_work.style <= 2 && g_work.islands <= 1 &&
           g_work.direction < kRayDirections && g_work.mode <= 1;
}

// One handler serves both option dialogs and tells them apart by the dialog's name, since their
// tiles are bound by different tables. Cancel is answered first, so it never goes through the
// field action.
void OptionAction(Dialog* d, const char* key) {
    const DialogFieldBinding* table =
        d->name == kBoundaryOptionsDialogName ? kBoundaryBindings : kOptionBindings;
    if (std::strcmp(key, kDialogCancelKey) == 0) {
        DialogEnd(d, kDialogStatusCancel);
        return;
    }
    DialogFieldAction(kOptionActions, d, table, key);
    // An accepted dialog with a value out of range still closes, but under a status that makes
    // Finish show an alert and write nothing back.
    if (d->ended && d->status == kDialogStatusAccept && !InRange()) d->status = kOptionsStatusBadValue;
}

const DialogActionPair kOptionPairs[] = {{kDialogAcceptKey, &OptionAction},
                                         {kDialogCancelKey, &OptionAction},
                                         {"new_set", &OptionAction},
                                         {nullptr, nullptr}};

// Scale and spacing refuse zero and negative numbers, which is why HatchMainDialog replaces such
// stored values before it fills the tiles. The angle may have either sign.
const DialogFieldBinding kMainBindings[] = {
    {"pattern", kFieldText, g_main.pattern, 0},
    {"scale", kFieldReal, &g_main.scale, kFieldNoZero | kFieldNoNegative},
    {"angle", kFieldReal, &g_main.angle, 0},
    {"spacing", kFieldReal, &g_main.spacing, kFieldNoZero | kFieldNoNegative},
    {"double", kFieldInteger, &g_main.doubleHatch, kFieldNoNegative},
    {"explode", kFieldInteger, &g_main.explode, kFieldNoNegative},
    {"associative", kFieldInteger, &g_main.associative, kFieldNoNegative},
    {nullptr, 0, nullptr, 0}};
// Each button ends the dialog with its own status, which HatchMainDialog hands to its caller to
// act on.
const DialogFieldActionEntry kMainActions[] = {
    {"options", kHatchDialogOptions}, {"view", kHatchDialogView},
    {"preview", kHatchDialogPreview}, {"select", kHatchDialogSelect},
    {"pick", kHatchDialogPick},       {"islands", kHatchDialogIslands},
    {"inherit", kHatchDialogInherit}, {nullptr, 0}};

void MainAction(Dialog* d, const char* key) {
    if (std::strcmp(key, kDialogCancelKey) == 0) {
        DialogEnd(d, kDialogStatusCancel);
        return;
    }
    DialogFieldAction(kMainActions, d, kMainBindings, key);
    // A value that does not read keeps the dialog open with its error.
    if (d->ended && d->status == kDialogStatusAgain) {
        d->ended = 0;
        d->status = kDialogStatusCancel;
    }
}
const DialogActionPair kMainPairs[] = {{kDialogAcceptKey, &MainAction}, {kDialogCancelKey, &MainAction},
                                       {"options", &MainAction},        {"view", &MainAction},
                                       {"preview", &MainAction},        {"select", &MainAction},
                                       {"pick", &MainAction},           {"islands", &MainAction},
                                       {"inherit", &MainAction},        {nullptr, nullptr}};

// Empty covers three cases: no holder, a null list, and a list that exists but has no first edge.
bool EdgesEmpty(BoundaryEdgeList* const* holder) {
    return !holder || !*holder || !(*holder)->first;
}

// Steps 1 to 3 of both dialogs → the dialog, null when it did not start.
Dialog* OptionsStart(HatchDialogState* state, const char* name, int reentry, int useStateMode) {
    HatchDialogDefinitionsAdd();
    // Set only when re-entering after a boundary set that failed; any other start clears the text
    // left from before. TilesCommon shows it in the dialog.
    g_error = reentry && HatchBoundarySetState() == 2
                  ? Msg(kHatchDialogSetFailed, "The boundary set could not be made.")
                  : "";
    Dialog* d = DialogStart(name, nullptr, nullptr, 0);
    if (!d) {
        AlertBox(Msg(kHatchDialogNoStart, "The dialog cannot be shown."));
        return nullptr;
    }
    // A re-entry skips the reload, so what the user had entered before the new-set request
    // survives. On a fresh start, edges left from an earlier run are freed first.
    if (!reentry) {
        BoundaryEdgeListFree(&g_work.edges);
        g_work.direction = state->directionIndex;
        // Without useStateMode the state's mode is ignored and the dialog starts with boundaries
        // kept (1).
        g_work.mode = useStateMode ? state->mode : 1;
        g_work.islands = HatchIslandDetection();
        g_work.kind = HatchObjectKind();
        g_work.style = HatchDialogStyleGet();
        g_work.option = g_optionValue;
    }
    g_work.noSet = EdgesEmpty(BoundaryPickEdges()) && EdgesEmpty(&g_work.edges) ? 1 : 0;
    return d;
}

void TilesCommon(Dialog* d, HatchDialogState* state) {
    TileSetValue(d, "islands_text", g_work.islands ? kIslandsOnText : kIslandsOffText);
    // The ray direction can be chosen only while island detection is off. The tile is set from the
    // values at opening.
    TileSetMode(d, "ray", g_work.islands ? kDialogTileDisabled : kDialogTileEnabled);
    TileSetMode(d, "set_show", g_work.noSet ? kDialogTileDisabled : kDialogTileEnabled);
    TileSetMode(d, "set_clear", g_work.noSet ? kDialogTileDisabled : kDialogTileEnabled);
    // The six tiles more1 to more6 are switched together by the state's single flag.
    for (int i = 1; i <= 6; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "more%d", i);
        TileSetMode(d, key, state->moreTiles ? kDialogTileEnabled : kDialogTileDisabled);
    }
    DialogShowError(d, g_error.empty() ? nullptr : g_error.c_str());
}

// The values back to the state and the program; the edge lists settled.
void WriteBack(HatchDialogState* state) {
    // From here the working copy goes to two places: direction and mode to the caller's state, and
    // mode again with the remaining values to the program-wide settings.
    state->directionIndex = g_work.direction;
    state->mode = g_work.mode;
    HatchDialogWorkingMode() = g_work.mode;
    HatchIslandDetection() = g_work.islands;
    HatchDialogStyleSet(g_work.style);
    HatchObjectKind() = g_work.kind;
    g_optionValue = g_work.option;
    // With no edges in either list, the program's list is still released, as it may exist without
    // holding an edge.
    if (g_work.noSet) {
        BoundaryEdgeListFree(BoundaryPickEdges());
    } else if (!EdgesEmpty(&g_work.edges)) {
        // The old list is freed before its pointer is overwritten. The working list then changes
        // owner, and clearing g_work.edges keeps a later start or reset from freeing edges the
        // program now holds.
        BoundaryEdgeListFree(BoundaryPickEdges());
        *BoundaryPickEdges() = g_work.edges;
        g_work.edges = nullptr;
    }
}

// Turns the dialog's status into the caller's result: 0 for nothing applied, 1 for applied, 2 for
// a boundary set to be defined through state->callback. A status outside the known ones is fatal.
int Finish(HatchDialogState* state, int status, bool boundary) {
    switch (status) {
        case 0:
        case -1:
            BoundaryEdgeListFree(&g_work.edges);
            return 0;
        case kOptionsStatusOk:
            WriteBack(state);
            return 1;
        case kOptionsStatusBadValue:
            AlertBox(Msg(kHatchDialogBadValue, "A value of the dialog is not valid."));
            // The same result as a cancel. The state and the program's settings keep their former
            // values, because WriteBack was not reached.
            return 0;
        case kOptionsStatusNewSet:
            state->callback = &BoundarySetDefine;
            // The boundary dialog passes these settings to the program before the set is defined.
            // The direction is not among them; it waits in g_work for the re-entry.
            if (boundary) {
                HatchIslandDetection() = g_work.islands;
                g_optionValue = g_work.option;
                HatchDialogStyleSet(g_work.style);
                HatchObjectKind() = g_work.kind;
            }
            return 2;
        default:
            FatalErrorExit("%s (%d)", Msg(kHatchDialogBadStatus, "Unknown status of the options dialog"),
                           status);
    }
}

}  // namespace

// Returns a reference, so a caller can change the stored value as well as read it; the next fresh
// option dialog starts from it.
std::int32_t& HatchBoundaryOptionValue() {
    return g_optionValue;
}

// Can be called before every start: each definition is looked up by name and built only if absent,
// so one already registered under that name stays in use.
void HatchDialogDefinitionsAdd() {
    if (!DialogDefinitionFind(kHatchOptionsDialogName)) {
        DialogDefinition d;
        d.name = kHatchOptionsDialogName;
        AddTile(&d, "kind", kDialogTileEdit, "Object kind (0 polyline, 1 region)");
        AddTile(&d, "keep", kDialogTileToggle, "Keep boundaries");
        AddTile(&d, "style", kDialogTileEdit, "Style (0 normal, 1 outer, 2 ignore)");
        AddTile(&d, "style_image", kDialogTileText, "Style image");
        AddTile(&d, "islands", kDialogTileToggle, "Island detection");
        AddTile(&d, "islands_text", kDialogTileText, "");
        AddTile(&d, "ray", kDialogTileList, "Ray direction");
        for (int i = 1; i <= 6; ++i) AddTile(&d, ("more" + std::to_string(i)).c_str(), kDialogTileText, "");
        AddTile(&d, "set_show", kDialogTileButton, "Show the boundary set");
        AddTile(&d, "set_clear", kDialogTileButton, "Clear the boundary set");
        AddTile(&d, "new_set", kDialogTileButton, "New boundary set", "new_set");
        AddTile(&d, kDialogAcceptKey, kDialogTileButton, "OK", kDialogAcceptKey);
        AddTile(&d, kDialogCancelKey, kDialogTileButton, "Cancel", kDialogCancelKey);
        DialogDefinitionAdd(d);
    }
    if (!DialogDefinitionFind(kBoundaryOptionsDialogName)) {
        DialogDefinition d;
        d.name = kBoundaryOptionsDialogName;
        AddTile(&d, "kind", kDialogTileEdit, "Object kind (0 polyline, 1 region)");
        AddTile(&d, "islands", kDialogTileToggle, "Island detection");
        AddTile(&d, "islands_text", kDialogTileText, "");
        AddTile(&d, "fixed", kDialogTileText, "Boundaries are kept as new objects");
        AddTile(&d, "option", kDialogTileToggle, "Option");
        AddTile(&d, "ray", kDialogTileList, "Ray direction");
        AddTile(&d, "set_show", kDialogTileButton, "Show the boundary set");
        AddTile(&d, "set_clear", kDialogTileButton, "Clear the boundary set");
        AddTile(&d, "always", kDialogTileText, "");
        AddTile(&d, "new_set", kDialogTileButton, "New boundary set", "new_set");
        AddTile(&d, kDialogAcceptKey, kDialogTileButton, "OK", kDialogAcceptKey);
        AddTile(&d, kDialogCancelKey, kDialogTileButton, "Cancel", kDialogCancelKey);
        DialogDefinitionAdd(d);
    }
    // The hatch and boundary dialogs share one layout under two names. Each name is checked
    // separately, so one being present does not stop the other from being added.
    for (const char* name : {kHatchDialogName, kBoundaryDialogName}) {
        if (DialogDefinitionFind(name)) continue;
        DialogDefinition d;
        d.name = name;
        AddTile(&d, "pattern", kDialogTileEdit, "Pattern");
        AddTile(&d, "scale", kDialogTileEdit, "Scale");
        AddTile(&d, "angle", kDialogTileEdit, "Angle (degrees)");
        AddTile(&d, "spacing", kDialogTileEdit, "Spacing");
        AddTile(&d, "double", kDialogTileToggle, "Double");
        AddTile(&d, "explode", kDialogTileToggle, "Exploded");
        AddTile(&d, "associative", kDialogTileToggle, "Associative");
        const char* buttons[][2] = {
            {"pick", "Pick points"},     {"select", "Select objects"},      {"islands", "Remove islands"},
            {"view", "View selections"}, {"inherit", "Inherit properties"}, {"options", "Options"},
            {"preview", "Preview"}};
        // The key doubles as the action name, so each of these buttons needs a row of the same
        // name in kMainPairs and kMainActions.
        for (const auto& b : buttons) AddTile(&d, b[0], kDialogTileButton, b[1], b[0]);
        AddTile(&d, kDialogAcceptKey, kDialogTileButton, "Apply", kDialogAcceptKey);
        AddTile(&d, kDialogCancelKey, kDialogTileButton, "Cancel", kDialogCancelKey);
        DialogDefinitionAdd(d);
    }
}

// Returns 1 when applied, 2 when a new boundary set is wanted, and 0 on cancel, a bad value or a
// dialog that did not start. A null name selects the standard options dialog. Passing 0 for
// useStateMode also locks the style tile.
int HatchOptionsDialog(HatchDialogState* state, const char* name, int reentry, int useStateMode) {
    Dialog* d = OptionsStart(state, name ? name : kHatchOptionsDialogName, reentry, useStateMode);
    if (!d) return 0;
    DialogFieldsFill(d, kOptionBindings);
    TileSetMode(d, "style_image", g_work.mode == 0 ? kDialogTileDisabled : kDialogTileEnabled);
    TileSetValue(d, "style_image", std::to_string(g_work.style).c_str());
    TileSetMode(d, "style", useStateMode ? kDialogTileEnabled : kDialogTileDisabled);
    TilesCommon(d, state);
    DialogActionsSet(d, kOptionPairs);
    const int status = DialogRun(d);
    // The values as the dialog left them (a host that ended it without an action has not read them).
    if (status == kOptionsStatusOk || status == kOptionsStatusNewSet)
        IgnoreResult(DialogFieldsRead(d, kOptionBindings));
    DialogRelease(d);
    // The range is tested again because a host may end the dialog without OptionAction running.
    // For example, OK with style 3 becomes kOptionsStatusBadValue here, so Finish alerts and
    // returns 0.
    return Finish(state, status == kOptionsStatusOk && !InRange() ? kOptionsStatusBadValue : status, false);
}

// Works as HatchOptionsDialog does, with the same results, but with its own bindings and always
// with the state's mode. The last argument to Finish makes a new-set request pass settings on
// early.
int BoundaryOptionsDialog(HatchDialogState* state, const char* name, int reentry) {
    Dialog* d = OptionsStart(state, name ? name : kBoundaryOptionsDialogName, reentry, 1);
    if (!d) return 0;
    DialogFieldsFill(d, kBoundaryBindings);
    TilesCommon(d, state);
    TileSetMode(d, "always", kDialogTileDisabled);
    DialogActionsSet(d, kOptionPairs);
    const int status = DialogRun(d);
    if (status == kOptionsStatusOk || status == kOptionsStatusNewSet)
        IgnoreResult(DialogFieldsRead(d, kBoundaryBindings));
    DialogRelease(d);
    return Finish(state, status == kOptionsStatusOk && !InRange() ? kOptionsStatusBadValue : status, true);
}

int HatchMainDialog(HatchContext* c) {
    HatchDialogDefinitionsAdd();
    Dialog* d = DialogStart(c->mode == kHatchModeBoundary ? kBoundaryDialogName : kHatchDialogName, nullptr,
                            nullptr, 0);
    if (!d) {
        AlertBox(Msg(kHatchDialogNoStart, "The dialog cannot be shown."));
        return -1;
    }
    HatchPatternSettings fallback{};
    // The reference lets the code below write straight into the context's pattern. When the
    // context has none, the edits land in the local fallback and are dropped on return; only the
    // associative flag is still kept.
    HatchPatternSettings& p = c->pattern ? *c->pattern : fallback;
    StrCopyBounded(g_main.pattern, p.name, sizeof g_main.pattern - 1);
    // A stored scale of 0 opens as 1, since the field would refuse 0 when read back. Spacing is
    // treated the same way.
    g_main.scale = p.scale > 0.0 ? p.scale : 1.0;
    // Radians become degrees for the user and are divided back after the run: about 0.7854 is
    // shown as 45, and 45 is stored as about 0.7854.
    g_main.angle = p.angle * kDegrees;
    g_main.spacing = p.spacing > 0.0 ? p.spacing : 1.0;
    g_main.doubleHatch = p.doubleHatch ? 1 : 0;
    g_main.explode = p.explode ? 1 : 0;
    g_main.associative = c->associative ? 1 : 0;
    DialogFieldsFill(d, kMainBindings);
    DialogActionsSet(d, kMainPairs);
    const int status = DialogRun(d);
    // Every status except cancel stores the values, not just OK. A button such as "pick" or
    // "options" therefore leaves the context holding what was typed before the caller acts on it.
    if (status != kDialogStatusCancel) {
        // The values as the dialog left them.
        IgnoreResult(DialogFieldsRead(d, kMainBindings));
        StrCopyBounded(p.name, g_main.pattern, sizeof p.name - 1);
        p.scale = g_main.scale;
        p.angle = g_main.angle / kDegrees;
        p.spacing = g_main.spacing;
        p.doubleHatch = g_main.doubleHatch ? 1 : 0;
        p.explode = g_main.explode ? 1 : 0;
        // The kind is worked out again from the name, which may have been edited; an empty name
        // gives -1 without a check.
        p.kind = p.name[0] ? HatchPatternCheck(p.name) : -1;
        const int style = HatchPatternSuffixStyle(p.name);
        // A style taken from the name replaces the stored one only when it is above 0; otherwise
        // the earlier style stands.
        if (style > 0) p.style = style;
        c->associative = g_main.associative ? 1 : 0;
    }
    DialogRelease(d);
    return status;
}

// The edge list must be freed before g_work is cleared, or the only pointer to it here would be
// lost. The binding tables stay valid, as the values are reset in place.
void HatchDialogsReset() {
    BoundaryEdgeListFree(&g_work.edges);
    g_work = Working{};
    g_optionValue = 0;
    g_error.clear();
    g_main = MainValues{};
}

}  // namespace drafter
