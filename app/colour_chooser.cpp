// The colour chooser model (colour_chooser.h).
#include "app/colour_chooser.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/menus/menu_set.h"
#include "app/services/message_boxes.h"
#include "commands/dialogs/colour_dialogs.h"
#include "commands/dialogs/dialog_model.h"
#include "foundation/message_file.h"

namespace drafter {

// Ours: the 16 basic colours, by column pairs (dark, then light).
const std::uint32_t kColourBasicColours[kChooserButtonCount] = {
    ColourRgb(0, 0, 0),     ColourRgb(128, 128, 128), ColourRgb(128, 0, 0),     ColourRgb(255, 0, 0),
    ColourRgb(128, 128, 0), ColourRgb(255, 255, 0),   ColourRgb(0, 128, 0),     ColourRgb(0, 255, 0),
    ColourRgb(0, 128, 128), ColourRgb(0, 255, 255),   ColourRgb(0, 0, 128),     ColourRgb(0, 0, 255),
    ColourRgb(128, 0, 128), ColourRgb(255, 0, 255),   ColourRgb(192, 192, 192), ColourRgb(255, 255, 255),
};

namespace {

// Null selects ColourChooserConsoleHost when ColourChooserRun starts the dialog.
ColourChooserHost g_host = nullptr;
// The exclamation icon of the refusal box.
constexpr unsigned kChooserIconExclamation = 0x30;

// Position in this table and the next is the channel number: 0 red, 1 green, 2 blue. The same
// number indexes component, field and scroll in the dialog, so the orders must agree.
constexpr int kFieldIds[3] = {kChooserFieldRed, kChooserFieldGreen, kChooserFieldBlue};
constexpr int kScrollIds[3] = {kChooserScrollRed, kChooserScrollGreen, kChooserScrollBlue};
// The label identifiers in the order of their texts (359, 6) to (359, 9).
constexpr int kLabelIds[4] = {82, 88, 83, 85};
// Ours: the label layout factors: labels sit below the buttons in a strip a quarter of the reference
// height, each a quarter of the strip's width.
constexpr int kLabelStripRows = 4;
constexpr int kLabelColumns = 4;
// Ours: the role names of the list (string resources 82 to 87 of the platform dialog).
const char* const kRoleNames[6] = {"Chosen colour",          "Background",
                                   "Background (alternate)", "Foreground",
                                   "Foreground (alternate)", "Crosshairs"};

// The -1 for any other control lets Command go on to its remaining cases.
int FieldIndex(int id) {
    for (int i = 0; i < 3; ++i)
        if (kFieldIds[i] == id) return i;
    return -1;
}
int ScrollIndex(int id) {
    for (int i = 0; i < 3; ++i)
        if (kScrollIds[i] == id) return i;
    return -1;
}

int Channel(std::uint32_t colour, int i) {
    return i == 0 ? ColourRed(colour) : i == 1 ? ColourGreen(colour) : ColourBlue(colour);
}

void SetModified(ColourChooserDialog* d) {
    d->state.words[kColourWordModified] = 1;
}

// Shows a colour: preview, the three field texts and scroll positions (without going through the fields'
// change: the components keep what they hold).
void ShowColour(ColourChooserDialog* d, std::uint32_t colour) {
    // The state words come from the caller and may have bits set in the top byte; the preview
    // keeps only the three channels.
    d->preview = colour & 0xFFFFFF;
    for (int i = 0; i < 3; ++i) {
        d->field[i] = std::to_string(Channel(colour, i));
        d->scroll[i] = Channel(colour, i);
    }
}

// The colour of a role as the state holds it.
std::uint32_t RoleColour(const ColourChooserDialog* d, int role) {
    // A role outside 82 to 88 has no word: it reads as 0, which is black, and SetRoleColour
    // ignores a write to it.
    const int word = ColourRoleWord(role);
    return word >= 0 ? d->state.words[static_cast<std::size_t>(word)] : 0;
}
void SetRoleColour(ColourChooserDialog* d, int role, std::uint32_t colour) {
    const int word = ColourRoleWord(role);
    if (word >= 0) d->state.words[static_cast<std::size_t>(word)] = colour & 0xFFFFFF;
}

// A chosen colour (a button, or the fields): the components, the current role's colour, the display.
void TakeColour(ColourChooserDialog* d, std::uint32_t colour) {
    // Setting all three components ends the unset state, so a later edit of one field is combined
    // with the other two channels of this colour.
    for (int i = 0; i < 3; ++i) d->component[i] = static_cast<std::uint16_t>(Channel(colour, i));
    SetRoleColour(d, d->currentRole, colour);
    ShowColour(d, colour);
    SetModified(d);
}

// Fills the whole model from the layout and the state already copied into d. The lists are cleared
// before filling, so initialising again does not double them.
void Init(ColourChooserDialog* d, const ColourChooserLayout& l) {
    // The four role labels below the reference controls.
    const int stripTop = l.ref121.bottom + l.menuBarHeight / 2;
    // With the default layout the strip starts at 120 + 20 / 2 = 130, its base height is (120 -
    // 20) / 4 = 25 and a label is (400 - 200) / 4 = 50 wide. The first label is then {200, 130,
    // 250, 160}, including the 5 added from the caption height.
    const int stripHeight = (l.ref121.bottom - l.ref111.top) / kLabelStripRows;
    const int labelWidth = (l.client.right - l.ref111.left) / kLabelColumns;
    d->labels.clear();
    for (int i = 0; i < 4; ++i) {
        ChooserLabel label;
        label.id = kLabelIds[i];
        // Texts follow the position in kLabelIds, not the identifier: message 6 goes to label 82,
        // message 7 to 88, 8 to 83 and 9 to 85. A missing message leaves the label empty.
        label.text = MsgTextOr(kColourChooserGroup, kColourChooserLabelFirst + i, "");
        label.rect = {l.ref111.left + i * labelWidth, stripTop, l.ref111.left + (i + 1) * labelWidth,
                      stripTop + stripHeight + l.captionHeight / 4};
        d->labels.push_back(label);
    }
    d->fieldLimit = kColourFieldLimit;
    d->scrollMax = kColourComponentMax;
    d->roleList.clear();
    for (const char* name : kRoleNames)
        if (name[0]) d->roleList.emplace_back(std::string(name).substr(0, 80));
    // List index and role move together, role = 82 + index. The six names therefore reach roles 82
    // to 87, and 88 is chosen only through its own control.
    d->listSelection = 0;
    d->currentRole = kChooserRoleFirst;
    // The 16 buttons in 8 columns and 2 rows, each 9/10 of its cell.
    const int column = (l.client.right - l.ref111.left) / kChooserButtonColumns;
    const int row = (l.ref121.bottom - l.ref111.top + 2) / 4;
    d->buttons.clear();
    for (int c = 0; c < kChooserButtonColumns; ++c)
        for (int r = 0; r < kChooserButtonRows; ++r) {
            ChooserButton b;
            // Counting down each column puts the dark colour of a pair in the upper row under an
            // even identifier and the light one below it. Column 7, row 1 is 200 + 14 + 1 = 215,
            // the last entry of the colour table.
            b.id = kChooserButtonFirst + 2 * c + r;
            const int x = l.ref111.left + c * column;
            const int y = l.ref111.top + r * row + kChooserButtonTopGap;
            b.rect = {x, y, x + column * 9 / 10, y + row * 9 / 10};
            b.colour = kColourBasicColours[b.id - kChooserButtonFirst];
            d->buttons.push_back(b);
        }
    // The unset value 300 lies outside 0 to 255, so the first accepted entry in a field differs
    // from it and takes effect even when it equals the channel shown.
    d->component = {kColourComponentUnset, kColourComponentUnset, kColourComponentUnset};
    ShowColour(d, d->state.words[kColourWordChosen]);
}

// A field's text changed (text as typed, cut to the field's limit).
void FieldChanged(ColourChooserDialog* d, int i, const char* typed) {
    // A null text counts as empty, and empty text is taken as 0 further down.
    std::string text = typed ? typed : "";
    // The cut comes before the digit test, so "123x" is accepted as 123 while "12x4" becomes "12x"
    // and is refused. A limit of 0, as before the initialisation, cuts nothing.
    if (d->fieldLimit > 0 && static_cast<int>(text.size()) > d->fieldLimit)
        text.resize(static_cast<std::size_t>(d->fieldLimit));
    // Signs and spaces are refused too. Nothing in the model has been changed at this point, so
    // leaving early is what keeps the previous text and component.
    for (char ch : text)
        if (!std::isdigit(static_cast<unsigned char>(ch))) {
            // Not a number: say so and bring the previous value back, selected.
            MessageBoxShow(
                kChooserIconExclamation, 0,
                MsgTextOr(kColourChooserGroup, kColourChooserNotNumber, "Type a number from 0 to 255."));
            ++d->refusals;
            d->selectedField = kFieldIds[i];
            return;
        }
    int value = text.empty() ? 0 : std::atoi(text.c_str());
    if (value > kColourComponentMax) value = kColourComponentMax;
    // The text is rewritten from the number, so "007" shows as 7 and "999" as 255, even when the
    // value turns out to be unchanged.
    d->field[i] = std::to_string(value);
    // An unchanged component leaves the role's colour, the scroll position and the modified flag
    // alone.
    if (value == d->component[i]) return;
    d->component[i] = static_cast<std::uint16_t>(value);
    // A component not set yet takes the channel the fields show.
    int rgb[3];
    // Starting from colour (10, 20, 30) with nothing set, typing 40 for green makes the components
    // {300, 40, 300}. The two unset ones are read from the preview, which gives (10, 40, 30).
    for (int k = 0; k < 3; ++k)
        rgb[k] = d->component[k] == kColourComponentUnset ? Channel(d->preview, k) : d->component[k];
    const std::uint32_t colour = ColourRgb(rgb[0], rgb[1], rgb[2]);
    SetRoleColour(d, d->currentRole, colour);
    d->scroll[i] = value;
    d->preview = colour;
    SetModified(d);
}

// Works out the new position from the scroll code, kept within 0 to 255, and passes it on as if it
// had been typed. The thumb argument matters only for the two thumb codes.
void Scroll(ColourChooserDialog* d, int i, int code, int thumb) {
    int v = d->scroll[i];
    switch (code) {
        case kScrollLineLeft:
            v = v > 0 ? v - 1 : 0;
            break;
        case kScrollLineRight:
            v = v < kColourComponentMax ? v + 1 : kColourComponentMax;
            break;
        case kScrollPageLeft:
            // The test catches steps that would pass 0: from 16 the bar goes to 0, from 17 to 1.
            // In the other direction 239 goes to 255 and 240 stops there as well.
            v = v < kColourPageStep + 1 ? 0 : v - kColourPageStep;
            break;
        case kScrollPageRight:
            v = v + kColourPageStep > kColourComponentMax ? kColourComponentMax : v + kColourPageStep;
            break;
        case kScrollThumbPosition:
        case kScrollThumbTrack:
            v = thumb < 0 ? 0 : thumb > kColourComponentMax ? kColourComponentMax : thumb;
            break;
        case kScrollLeftEnd:
            v = 0;
            break;
        case kScrollRightEnd:
            v = kColourComponentMax;
            break;
        default:
            // An unknown code leaves before the field is touched, so it cannot mark the state as
            // modified.
            return;
    }
    // The new value goes into the field, whose change updates the colour.
    const std::string text = std::to_string(v);
    FieldChanged(d, i, text.c_str());
    // FieldChanged returns early when the value equals the component and then does not move the
    // bar, so the position is stored here in every case.
    d->scroll[i] = v;
}

void Command(ColourChooserDialog* d, int id, int notify, std::intptr_t lParam) {
    // Ending only records the outcome. The edited copy is not written back here; ColourChooserRun
    // does that after the host returns.
    if (id == kChooserOk || id == kChooserCancel) {
        d->ended = 1;
        d->result = id == kChooserOk ? 1 : 0;
        return;
    }
    if (id >= kChooserButtonFirst && id < kChooserButtonFirst + kChooserButtonCount) {
        TakeColour(d, kColourBasicColours[id - kChooserButtonFirst]);
        return;
    }
    const int field = FieldIndex(id);
    if (field >= 0) {
        // lParam is a text pointer only with the change notification. Other notifications of a
        // field are swallowed without reading it.
        if (notify == kChooserNotifyChange) FieldChanged(d, field, reinterpret_cast<const char*>(lParam));
        return;
    }
    switch (id) {
        case kChooserRoleList:
            if (notify == kChooserNotifySelect || notify == kChooserNotifyDouble) {
                const int index = static_cast<int>(lParam);
                // The index comes from the host, so it is checked before it becomes a role; an
                // empty selection of -1 changes nothing.
                if (index < 0 || index >= static_cast<int>(d->roleList.size())) return;
                d->listSelection = index;
                d->currentRole = kChooserRoleFirst + index;
                ShowColour(d, RoleColour(d, d->currentRole));
                // Picking a role from the list sets the modified flag even though no colour has
                // changed. Controls 82 and 87 below switch the role without setting it.
                SetModified(d);
            }
            return;
        case 82:
        case 87:
            d->currentRole = id;
            ShowColour(d, RoleColour(d, id));
            return;
        case 83:
        case 85:
        case 88: {
            // With the toggle on, 83 selects its alternate 84, while 85 and 88 both select 86.
            // Identifiers 84 and 86 have no case of their own, so those roles are reached this way
            // or from the list.
            const bool alternate = d->state.words[kColourWordToggle] != 0;
            const int role = alternate ? (id == 83 ? 84 : 86) : id;
            d->currentRole = role;
            ShowColour(d, RoleColour(d, role));
            // The toggle serves one choice only: after any of these three controls the next press
            // selects the plain role again.
            d->state.words[kColourWordToggle] = 0;
            SetModified(d);
            return;
        }
        case kChooserReset:
            // All ten words return to what the caller passed, the toggle and the spare word
            // included. The modified flag is then cleared even if the caller had it set.
            d->state = d->saved;
            d->state.words[kColourWordModified] = 0;
            d->currentRole = kChooserRoleFirst;
            d->listSelection = 0;
            ShowColour(d, d->state.words[kColourWordChosen]);
            d->component = {kColourComponentUnset, kColourComponentUnset, kColourComponentUnset};
            return;
        case kChooserToggle:
            d->state.words[kColourWordToggle] = d->state.words[kColourWordToggle] ? 0 : 1;
            return;
        default:
            return;
    }
}

// The console form's actions: the tile key is the control identifier.
ColourChooserDialog* g_console = nullptr;

// Translates tile actions into the dialog procedure's messages. g_console must point to the
// running chooser, otherwise the action is ignored.
void ConsoleAction(Dialog* dialog, const char* key) {
    if (!g_console || !key) return;
    if (std::strcmp(key, kDialogAcceptKey) == 0) {
        // The fields typed in the console are taken as their change notifications, in order.
        for (int i = 0; i < 3; ++i) {
            char text[kDialogValueSize];
            // Only texts that differ from the model are sent. A refused one shows its message and
            // keeps the old value, yet the dialog still ends as accepted.
            if (TileGetValue(dialog, std::to_string(kFieldIds[i]).c_str(), text, sizeof text) &&
                text != g_console->field[i])
                ColourChooserProc(g_console, kChooserMsgCommand,
                                  static_cast<std::uintptr_t>(kFieldIds[i]) |
                                      (static_cast<std::uintptr_t>(kChooserNotifyChange) << 16),
                                  reinterpret_cast<std::intptr_t>(text));
        }
        DialogEnd(dialog, 1);
        return;
    }
    if (std::strcmp(key, kDialogCancelKey) == 0) {
        DialogEnd(dialog, 0);
        return;
    }
    // A key that does not start with a number gives 0, which Command ignores.
    const int id = std::atoi(key);
    std::intptr_t lParam = 0;
    if (id == kChooserRoleList) {
        char text[kDialogValueSize];
        TileGetValue(dialog, key, text, sizeof text);
        lParam = std::atoi(text);
    }
    // Each remaining tile is reported as a selection. For the edit tiles Command ignores that
    // notification, so typed text is taken only on accept.
    ColourChooserProc(
        g_console, kChooserMsgCommand,
        static_cast<std::uintptr_t>(id) | (static_cast<std::uintptr_t>(kChooserNotifySelect) << 16), lParam);
    // The action may have changed the colour, so the fields are written back from the model. This
    // also replaces text that was typed but not yet accepted.
    for (int i = 0; i < 3; ++i)
        TileSetValue(dialog, std::to_string(kFieldIds[i]).c_str(), g_console->field[i].c_str());
}

}  // namespace

std::uint32_t ColourChooserShown(const ColourChooserDialog& dialog) {
    return dialog.preview;
}

int ColourChooserProc(ColourChooserDialog* dialog, int message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!dialog) return 0;
    switch (message) {
        case kChooserMsgInit: {
            const auto* layout = reinterpret_cast<const ColourChooserLayout*>(lParam);
            // Without a layout the default measurements of ColourChooserLayout apply, as when
            // ColourChooserRun starts the dialog.
            Init(dialog, layout ? *layout : ColourChooserLayout{});
            return 1;
        }
        case kChooserMsgCommand:
            // The result is 1 even for identifiers and notifications that Command ignores.
            Command(dialog, static_cast<int>(wParam & 0xFFFF), static_cast<int>((wParam >> 16) & 0xFFFF),
                    lParam);
            return 1;
        case kChooserMsgHScroll: {
            const int i = ScrollIndex(static_cast<int>(lParam));
            if (i < 0) return 0;
            // The thumb position comes from 16 bits and so arrives as 0 to 65535; Scroll cuts it
            // to 255.
            Scroll(dialog, i, static_cast<int>(wParam & 0xFFFF), static_cast<int>((wParam >> 16) & 0xFFFF));
            return 1;
        }
        default:
            return 0;
    }
}

int ColourStateCheck(const ColourChooserState& /*caller*/, const ColourChooserState& edited) {
    // The role words are 0 to 6, since role 88 maps to 88 - 82 = 6. The spare word 9 is not
    // checked, and the caller's state plays no part in the decision.
    for (int w = 0; w <= ColourRoleWord(kChooserRoleLast); ++w)
        if (edited.words[static_cast<std::size_t>(w)] & 0xFF000000u) return 0;
    if (edited.words[kColourWordToggle] > 1 || edited.words[kColourWordModified] > 1) return 0;
    return 1;
}

ColourChooserHost ColourChooserHostSet(ColourChooserHost host) {
    const ColourChooserHost old = g_host;
    g_host = host;
    return old;
}

int ColourChooserConsoleHost(ColourChooserDialog* chooser) {
    static const char* const kName = "colour_chooser";
    // The definition is registered on the first run and found by name afterwards.
    if (!DialogDefinitionFind(kName)) {
        DialogDefinition def;
        def.name = kName;
        auto add = [&def](const std::string& key, int kind, const std::string& label) {
            DialogTile t;
            t.key = key;
            t.kind = kind;
            t.label = label;
            def.tiles.push_back(t);
        };
        add(std::to_string(kChooserFieldRed), kDialogTileEdit, "Red");
        add(std::to_string(kChooserFieldGreen), kDialogTileEdit, "Green");
        add(std::to_string(kChooserFieldBlue), kDialogTileEdit, "Blue");
        add(std::to_string(kChooserRoleList), kDialogTileList, "Colour role");
        // Tiles 84 and 86 are created along with the others, although Command does nothing when
        // they are pressed.
        for (int id = kChooserRoleFirst; id <= kChooserRoleLast; ++id)
            add(std::to_string(id), kDialogTileButton, "Role");
        for (int i = 0; i < kChooserButtonCount; ++i)
            add(std::to_string(kChooserButtonFirst + i), kDialogTileButton, "Basic colour");
        add(std::to_string(kChooserReset), kDialogTileButton, "Reset");
        add(std::to_string(kChooserToggle), kDialogTileButton, "Alternate colours");
        add(kDialogAcceptKey, kDialogTileButton, "OK");
        add(kDialogCancelKey, kDialogTileButton, "Cancel");
        DialogDefinitionAdd(def);
    }
    Dialog* dialog = DialogStart(kName, nullptr, &ConsoleAction, kDialogStartCallbacks);
    if (!dialog) return -1;
    for (int i = 0; i < 3; ++i)
        TileSetValue(dialog, std::to_string(kFieldIds[i]).c_str(), chooser->field[i].c_str());
    // The previous chooser is kept and put back, so a chooser started while another is running
    // does not cut the outer one off from its actions. g_console has to be set before DialogRun
    // because the actions arrive during it.
    ColourChooserDialog* outer = g_console;
    g_console = chooser;
    const int status = DialogRun(dialog);
    g_console = outer;
    DialogRelease(dialog);
    return status == 1 ? 1 : 0;
}

int ColourChooserRun(void* /*parent*/, ColourChooserState* state) {
    if (!state) return 0;
    ColourChooserDialog dialog;
    // Two copies are taken: one is edited, the other stays untouched for the reset button. The
    // caller's state is not changed while the dialog runs.
    dialog.state = *state;
    dialog.saved = *state;
    // The host expects a filled model, so the initialisation comes first; the console form already
    // reads the field texts before it runs.
    ColourChooserProc(&dialog, kChooserMsgInit, 0, 0);
    int result = (g_host ? g_host : &ColourChooserConsoleHost)(&dialog);
    if (result < 0) result = 0;  // a dialog that failed counts as cancelled
    // The check decides only whether the state is copied back. If it refuses after OK, the
    // caller's state stays as it was and the result is still non-zero.
    if (result != 0 && ColourStateCheck(*state, dialog.state)) *state = dialog.state;
    return result;
}

namespace {

// Numbers start at 1 and follow the order of the set's documents. 0, a negative number or one past
// the end gives null. The pointer is borrowed from the set, which keeps ownership.
MenuDocument* MenuByNumber(int index) {
    MenuSet& set = MenuSetOfSession();
    int n = 0;
    for (auto& [name, document] : set.documents)
        if (++n == index) return document.get();
    return nullptr;
}

}  // namespace

void ColourDialogsSessionInstall() {
    MenuChoiceServices s;
    // Each service asks the session's menu set when it is called, so menus loaded or removed after
    // the installation are seen.
    s.count = [] { return static_cast<int>(MenuSetOfSession().documents.size()); };
    s.name = [](int index) {
        MenuDocument* d = MenuByNumber(index);
        // A number without a menu gives an empty name, where menuAt gives null.
        return d ? d->name : std::string();
    };
    s.current = [] { return MenuSetOfSession().currentPopup.documentName; };
    s.menuAt = [](int index) -> void* { return MenuByNumber(index); };
    MenuChoiceServicesSet(s);
}

}  // namespace drafter
