// The main frame's menu handlers, without a toolkit: a highlighted item's status text and help topic, the
// pull-down rewritten from its menu section when it opens (labels, checks and greying), the floating tool
// windows hidden and shown with the frame, the function-key and command-text commands, their update
// handlers, and the order and place of the tool-button image list. The Qt menu bar (frame_menus_qt.h) turns
// its signals into these calls and applies their answers.
//
//     MenuSelectAnswer a = MainFrameOnMenuSelect(track, &set, 1, 0, id, flags, popupModel);
//     std::vector<PopupFillAction> acts;  MainFrameOnInitMenuPopup(&set, 1, popupModel, 0, &acts);
//     ToolWindowsShowHidePass(windows, 0, 1, frameRect);   // minimised: hide; restored: show
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/menus/frame_menus.h"
#include "app/menus/menu_set.h"
#include "ui/profile/profile_values.h"

namespace drafter {

// Menu-select flags and message ids.
constexpr std::uint32_t kMenuSelectClosed = 0xFFFF;
constexpr std::uint32_t kMenuSelectPassOver = 0x860;  // separator, menu break, menu-bar break
constexpr std::uint32_t kMenuSelectPopup = 0x10;
constexpr std::uint32_t kIdleMessage = 0xE001;
constexpr std::uint32_t kIdleHelpMessage = 0xE002;
constexpr int kStringRecentTag = 8506;
constexpr int kStringNoHelpTopic = 8329;
// The fixed tag of the recent-file entries when string 8506 is missing.
inline constexpr const char* kRecentTagDefault = "ID_RECENT_FILES";
// The help modes of SupportFileLoad the help opens with: a topic, the contents.
constexpr int kHelpModeTopic = 0;
constexpr int kHelpModeContents = 3;

// What the frame remembers while a menu is tracked.
struct MenuTracking {
    int tracking = 0;
    std::string tag;    // the highlighted item's tag
    std::string group;  // the menu group of the highlighted item
};
MenuTracking& MainFrameMenuTracking();

// What a menu select asks of the status bar.
struct MenuSelectAnswer {
    int classLibrary = 0;  // 1: the class library's handling (the command's own prompt) follows
    int shown = 0;         // 1: a status message is shown
    int idle = 0;          // the idle message is shown (idleId), else text
    std::uint32_t idleId = 0;
    std::string text;
};
// id: the item's identifier, or a pop-up's position in menu (flag 0x10). hasSession: a session document.
MenuSelectAnswer MainFrameOnMenuSelect(MenuTracking& track, const MenuGroupTable* table, int hasSession,
                                       int helpMode, std::uint32_t id, std::uint32_t flags, const MenuModel* menu);

// F1 on a highlighted item: 0 when no menu is tracked, else 1. With a tag its topic opens in the group's help
// (openHelp(group, tag, 0)); without, ask (yes: 1) and on yes open the contents (openHelp(group, null, 3)).
struct MenuHelpServices {
    int (*openHelp)(const char* group, const char* tag, int mode) = nullptr;
    int (*askContents)() = nullptr;
};
int MainFrameOnMenuHelp(const MenuTracking& track, const MenuHelpServices& services);

// One change the pop-up fill makes to the pop-up at a position.
enum class PopupFillKind { kModify, kBitmap, kReinsert };
struct PopupFillAction {
    PopupFillKind kind = PopupFillKind::kModify;
    int position = 0;
    std::uint32_t flags = 0;
    std::uint32_t id = 0;
    std::string label;   // the new label (kModify, kReinsert) or the bitmap's name (kBitmap)
};
// The class library's recent-file fill of the pop-up, from the entry at position (null: nothing).
using RecentFilesFillFn = void (*)(MenuModel* popup, int position, int count);
// Fills the opening pop-up from its menu section (found by the model as handle): 1 with *actions applied to
// popup, 0 when the class library handles it (a system menu, no session, an unknown pop-up).
int MainFrameOnInitMenuPopup(const MenuGroupTable* table, int hasSession, MenuModel* popup, int systemMenu,
                             std::vector<PopupFillAction>* actions, RecentFilesFillFn recentFill = nullptr);
// Applies actions to the model (the Qt side rebuilds its menu from it).
void PopupFillApply(MenuModel* popup, const std::vector<PopupFillAction>& actions);
// The recent-file entries: the first recent id's item shows the recent names (ids 0xE110..0xE113), or stays
// as the greyed placeholder when there are none.
void RecentFilesFillModel(MenuModel* popup, int position, int count);

// ---- Tool windows hidden and shown with the frame ----------------------------------------------------------

// A tool window record's bits: hidden at the hide pass; registered while the frame was hidden.
constexpr std::uint32_t kToolWindowWasHidden = 0x1;
constexpr std::uint32_t kToolWindowAddedHidden = 0x2;
struct ShowHideWindow {
    std::uint32_t bits = 0;
    int visible = 1;
    RectI rect;
};
// The windows (by index) to hide (show 0) or to show (show 1), the records' bits brought up to date. The
// overlap flag spares windows off the frame's rectangle in the hide pass.
std::vector<int> ToolWindowsShowHidePass(std::vector<ShowHideWindow>& windows, int show, int overlap,
                                         const RectI& frame);

// ---- System commands, commands and update handlers ---------------------------------------------------------

// The frame's events besides the system commands: shown 14, hidden 15.
constexpr int kFrameEventShown = 14;
constexpr int kFrameEventHidden = 15;
// 1 when the system command re-shows the tool windows first (Maximise, Restore).
int SysCommandShowsToolWindows(std::uint32_t command);

// The function-key commands: F4, F6, F7, F8, F9 by their virtual-key codes.
constexpr int kFunctionKeyCodes[5] = {115, 117, 118, 119, 120};
constexpr int kSpecialKeyEntry = 999;
// Posts the special-key entry and pushes the key into the history ring: 1, 0 for another key.
int FrameFunctionKeyCommand(int virtualKey);

// The command-text commands' texts.
inline constexpr const char* kCommandTextBreakBoth = "\x03\x03\n";
inline constexpr const char* kCommandTextBreakOne = "\x03\n";
inline constexpr const char* kCommandTextEnter = "\n";
// The first command's text by the editor's state (null: nothing): not idle at the prompt → both cancels
// with a command active, else one; idle with no command → the line end alone.
const char* CommandTextForState(int idleAtPrompt, int commandActive);
// The second command's text: both cancels with a command active, else the line end.
const char* CommandTextRepeatForState(int commandActive);
// The update handlers of bits 2 and 4 of the application state word.
int AppStateBitEnabled(std::uint32_t stateWord, std::uint32_t bit);

// ---- The tool-button image list ----------------------------------------------------------------------------

// The list's order of two item values read as colours (0x00BBGGRR): 0 equal, -1 the first sorts first, 1 the
// second does.
int ToolButtonImageCompare(std::uint32_t first, std::uint32_t second);
// The item height (the button size + 1) and the image's x for an item of width at left.
int ToolButtonImageItemHeight(int buttonSize);
int ToolButtonImageDrawX(int itemLeft, int itemWidth, int buttonSize);

}  // namespace drafter
