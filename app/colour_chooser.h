// The colour chooser: a modal dialog in which the user picks a screen colour by red, green and blue values
// (edit fields and scroll bars, 0 to 255), from 16 basic colour buttons, or from a list of named colour
// roles (message group 359).
//
// The dialog is a toolkit-neutral model (ColourChooserDialog): its controls are records with the dialog's
// item identifiers, and ColourChooserProc applies the dialog's messages to them. The host that shows it is
// installed with ColourChooserHostSet (the window side paints the preview, the buttons and the labels);
// without one the chooser runs in the dialog model's console form.
//
//     ColourChooserState state = ...;                 // word 0: the chosen colour
//     if (ColourChooserRun(nullptr, &state)) use(state.words[kColourWordChosen]);
//
// The caller's state is written back only when the dialog ends with OK and ColourStateCheck accepts it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace drafter {

// ---- Constants ------------------------------------------------------------------------------------------

constexpr int kColourChooserGroup = 359;
constexpr int kColourChooserLabelFirst = 6;  // (359, 6) to (359, 9): the four role labels
constexpr int kColourChooserNotNumber = 10;  // (359, 10): a field that is not a number

// A colour: red in bits 0-7, green 8-15, blue 16-23.
constexpr std::uint32_t ColourRgb(int r, int g, int b) {
    return static_cast<std::uint32_t>(r & 0xFF) | (static_cast<std::uint32_t>(g & 0xFF) << 8) |
           (static_cast<std::uint32_t>(b & 0xFF) << 16);
}
constexpr int ColourRed(std::uint32_t c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int ColourGreen(std::uint32_t c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int ColourBlue(std::uint32_t c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

// A component that is not set (initially and after a reset).
constexpr std::uint16_t kColourComponentUnset = 300;
constexpr int kColourComponentMax = 255;
constexpr int kColourFieldLimit = 3;  // characters of a component field
constexpr int kColourPageStep = 16;

// Dialog item identifiers.
constexpr int kChooserOk = 1;
constexpr int kChooserCancel = 2;
constexpr int kChooserRoleList = 3;
constexpr int kChooserRoleFirst = 82;  // roles 82 to 88
constexpr int kChooserRoleLast = 88;
constexpr int kChooserRefTop = 111;  // layout reference controls
constexpr int kChooserRefBottom = 121;
constexpr int kChooserScrollRed = 113;
constexpr int kChooserScrollGreen = 115;
constexpr int kChooserScrollBlue = 116;
constexpr int kChooserFieldRed = 117;
constexpr int kChooserFieldGreen = 118;
constexpr int kChooserFieldBlue = 119;
constexpr int kChooserReset = 124;
constexpr int kChooserToggle = 125;
constexpr int kChooserButtonFirst = 200;  // 200 + 2 column + row
constexpr int kChooserButtonCount = 16;
constexpr int kChooserButtonColumns = 8;
constexpr int kChooserButtonRows = 2;
constexpr int kChooserButtonStyle = 0x5001000B;  // owner-drawn, tab stop, visible child
constexpr int kChooserLabelStyle = 0x5000000B;
constexpr int kChooserButtonTopGap = 10;

// The state the caller passes: ten 32-bit words. Ours: word 0 the chosen colour (role 82), words 1 to 6 the
// colours of roles 83 to 88 (84 is the alternate of 83, 86 of 85 and 88), word 7 the toggle setting of
// check box 125, word 8 the modified flag, word 9 spare (kept as it is).
struct ColourChooserState {
    std::array<std::uint32_t, 10> words{};
};
constexpr int kColourWordChosen = 0;
constexpr int kColourWordToggle = 7;
constexpr int kColourWordModified = 8;
// The state word of a role (82 to 88), -1 outside.
constexpr int ColourRoleWord(int role) {
    return role >= kChooserRoleFirst && role <= kChooserRoleLast ? role - kChooserRoleFirst : -1;
}

// The basic colours of buttons 200 to 215 (index = id - 200).
extern const std::uint32_t kColourBasicColours[kChooserButtonCount];

// Dialog messages and notifications the procedure takes.
constexpr int kChooserMsgInit = 0x110;
constexpr int kChooserMsgCommand = 0x111;
constexpr int kChooserMsgHScroll = 0x114;
constexpr int kChooserNotifyChange = 0x300;  // a field's text changed
constexpr int kChooserNotifySelect = 1;      // the list's selection changed
constexpr int kChooserNotifyDouble = 2;      // the list was double-clicked
// Scroll codes.
enum ChooserScroll : int {
    kScrollLineLeft = 0,
    kScrollLineRight = 1,
    kScrollPageLeft = 2,
    kScrollPageRight = 3,
    kScrollThumbPosition = 4,
    kScrollThumbTrack = 5,
    kScrollLeftEnd = 6,
    kScrollRightEnd = 7,
};

// ---- The model
// ---------------------------------------------------------------------------------------------

struct ChooserRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// What the dialog is measured from (client coordinates).
struct ColourChooserLayout {
    ChooserRect client{0, 0, 400, 300};
    ChooserRect ref111{200, 20, 380, 40};
    ChooserRect ref121{200, 100, 380, 120};
    ChooserRect ok{10, 260, 80, 280};
    int menuBarHeight = 20;
    int captionHeight = 20;
};
struct ChooserButton {
    int id = 0;
    ChooserRect rect;
    std::uint32_t colour = 0;
};
struct ChooserLabel {
    int id = 0;
    std::string text;
    ChooserRect rect;
};

struct ColourChooserDialog {
    ColourChooserState state;  // the copy being edited
    ColourChooserState saved;  // the colours the reset button restores
    std::array<std::uint16_t, 3> component{kColourComponentUnset, kColourComponentUnset,
                                           kColourComponentUnset};
    std::array<std::string, 3> field;  // the texts of fields 117 to 119
    std::array<int, 3> scroll{};       // the positions of bars 113, 115, 116
    int fieldLimit = 0;                // set by the initialisation
    int scrollMax = 0;
    int currentRole = kChooserRoleFirst;
    std::uint32_t preview = 0;  // the colour the preview shows
    std::vector<std::string> roleList;
    int listSelection = -1;
    std::vector<ChooserButton> buttons;
    std::vector<ChooserLabel> labels;
    int selectedField = 0;  // the field whose text was selected after a refused entry (0: none)
    int refusals = 0;       // message (359, 10) boxes shown
    int ended = 0;
    int result = 0;
};

// The dialog procedure: kChooserMsgInit (lParam: the layout, or null for the default), kChooserMsgCommand
// (wParam: identifier | notification << 16; lParam: the field text for kChooserNotifyChange, or the list
// index for the list), kChooserMsgHScroll (wParam: scroll code | thumb position << 16; lParam: the bar
// identifier) → 1 when handled.
int ColourChooserProc(ColourChooserDialog* dialog, int message, std::uintptr_t wParam, std::intptr_t lParam);
// The chosen colour of the dialog's current role as the fields show it.
std::uint32_t ColourChooserShown(const ColourChooserDialog& dialog);

// Non-zero when the edited state may replace the caller's: every colour word a colour (bits 24-31 clear),
// the toggle and modified words 0 or 1.
int ColourStateCheck(const ColourChooserState& caller, const ColourChooserState& edited);

// A host runs the initialised dialog until it ends → its result (1 OK, 0 cancel, -1 failed).
using ColourChooserHost = int (*)(ColourChooserDialog* dialog);
ColourChooserHost ColourChooserHostSet(ColourChooserHost host);
// The console form: the dialog model's dialog "colour_chooser" with tiles "117" to "119" (fields), "200"
// to "215" (buttons), "3" (role list), "82" to "88", "124", "125" (buttons) → its result.
int ColourChooserConsoleHost(ColourChooserDialog* dialog);

// Runs the dialog on a copy of state → 1 for OK, 0 for cancel or a failed dialog (-1 counts as 0); the copy
// is written back only on OK with ColourStateCheck passing. parent is the owner window (unused by the
// model).
int ColourChooserRun(void* parent, ColourChooserState* state);

// The session's side of the menu choice dialog (commands/dialogs/colour_dialogs.h): the menus of the session's menu
// set, in name order; the current one is the document of the current pop-up. Installed at start-up.
void ColourDialogsSessionInstall();

}  // namespace drafter
