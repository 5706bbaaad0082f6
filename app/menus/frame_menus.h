// The frame's menus, built from the menu set as a toolkit-neutral model that the window side shows: the menu
// bar (one pop-up per menu-bar pair), the current pop-up, and one model per tool bar. Every build numbers the
// items from the set's id counter, so a menu pick (FrameCommand, app/frame_commands.h) finds its item again by
// id (MenuItemFindById). Accelerators become command text; item labels are evaluated when menus are
// refreshed; the menu file commands ask for a menu and load it.
//
//     MenuFileLoad("drafter");                 // clear, open, enter pairs and pages, FrameMenusSwitch
//     const FrameMenuState& shown = FrameMenuStateGet();
//     for (const MenuModelItem& top : shown.bar->items) ...   // kind, label, id, flags, bitmap, submenu
//     AccelDispatch(nullptr, 'N', kAccelControl);              // the key's macro as typed input
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/menus/menu_set.h"

namespace drafter {

struct SessionDocument;

// ---- Model -------------------------------------------------------------------------------------------------

enum class MenuModelKind { kText, kBitmap, kPopup, kSeparator };

struct MenuModel;
struct MenuModelItem {
    MenuModelKind kind = MenuModelKind::kText;
    std::string label;   // the text (with "&" before the mnemonic), or the section's title for a pop-up
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    std::string bitmap;  // the bitmap's name in the image file (bitmap items)
    MenuModel* submenu = nullptr;  // owned by the item's MenuModel (children)
};
struct MenuModel {
    std::vector<MenuModelItem> items;
    std::vector<std::unique_ptr<MenuModel>> children;  // the submenus this model owns
};

// The frame's menus as last switched.
struct FrameMenuState {
    std::unique_ptr<MenuModel> bar;  // null: no bar
    bool isDefault = false;          // the built-in menu stands in for an empty bar
    std::uint32_t serial = 0;        // grows with each switch: the window side rebuilds when it changes
};
FrameMenuState& FrameMenuStateGet();

// Standard command ids of the frame (the window side's own commands; never renumber).
inline constexpr std::uint32_t kIdFileNew = 0xE100;
inline constexpr std::uint32_t kIdFileOpen = 0xE101;
inline constexpr std::uint32_t kIdFileSave = 0xE103;
inline constexpr std::uint32_t kIdFileSaveAs = 0xE104;
inline constexpr std::uint32_t kIdFilePrint = 0xE107;
inline constexpr std::uint32_t kIdFileRecent1 = 0xE110;
inline constexpr std::uint32_t kIdFileRecent4 = 0xE113;
inline constexpr std::uint32_t kIdAppAbout = 0xE140;
inline constexpr std::uint32_t kIdAppExit = 0xE141;
inline constexpr std::uint32_t kIdHelpIndex = 0xE142;

// String resources of the menu layer (group kResStringGroup).
inline constexpr int kResFrameBlocked = 2048;
inline constexpr int kResMenuLoaded = 8400;
inline constexpr int kResMenuLoadFailed = 8401;
inline constexpr int kResMenuPrompt = 8402;
inline constexpr int kResRecentPlaceholder = 8506;
inline constexpr int kResHelpCommand = 8509;
inline constexpr int kResHelpShown = 8420;
inline constexpr int kResHelpMissing = 8421;
inline constexpr int kResMenuDialogTitle = 8518;
// The text of a string resource, its built-in default when the message file lacks it.
std::string FrameString(int id);

// ---- Building ----------------------------------------------------------------------------------------------

// Builds the model of a pop-up section (flag 0x10 required), numbering its items from *idCounter; the section
// keeps the model as its handle. Null without the flag; a failing submenu ends the build with what was built.
std::unique_ptr<MenuModel> PopupBuild(MenuDocument* document, PopupMenuSection* section, std::uint32_t* idCounter);
// Resets every pop-up item's id, builds the current pop-up and one pop-up per menu-bar pair into bar at
// position (-1: appended). 0 when a pair's document or section is missing.
int MenuBarBuild(MenuSet* set, MenuModel* bar, int position);
// Builds a new bar; keeps the present one when the build fails (0); an empty bar takes the built-in menu.
// Renumbers the tool bars. 1.
int FrameMenusSwitch(MenuSet* set);
// The built-in menu that stands in for an empty bar.
std::unique_ptr<MenuModel> FrameDefaultMenu();

// ---- Tool bars ---------------------------------------------------------------------------------------------

struct ToolBarButtonModel {
    int mode = 0;  // 1 image button, 2 three-text control, 3 built-in control, 4 spacer
    std::uint32_t id = 0;
    std::uint32_t flags = 0;  // the record's flag bits the control takes
    std::string texts[3];
    int state = 0;  // the built-in control's number (mode 3)
    int width = 0;  // the spacer's width (mode 4)
};
struct ToolBarModel {
    std::string documentName;
    std::string name;
    std::string caption;
    std::vector<std::string> imageNames;
    std::vector<ToolBarButtonModel> buttons;
    std::uint32_t largeOffset = 0, smallOffset = 0;  // the strips in the image file
    std::string imageFile;                            // the menu's image file (empty: none)
    std::int32_t values[3] = {0, 0, 0};               // the tool bar's own line
    std::uint16_t buttonValue = 0;
};
// Builds the model of a tool bar from its section: without button records only numbers the items. 1, or 0
// when the model cannot be made.
int ToolBarBuild(ToolBarSection* section, MenuDocument* document, const std::vector<unsigned char>& images,
                 std::uint32_t* idCounter);
// Gives every item the next id (the button of its old id follows it).
void ToolBarRenumber(ToolBarSection* section, std::uint32_t* idCounter);
// The model of a built tool bar, or null; the button of an id, or null.
ToolBarModel* ToolBarModelOf(const ToolBarSection* section);
ToolBarButtonModel* ToolBarButtonById(ToolBarSection* section, std::uint32_t id);
// Forgets the models of a document's tool bars (the document goes).
void ToolBarModelsDrop(const MenuDocument* document);
// The tool-bar build of the menu files (MenuWindowHooks::toolBarBuild).
int ToolBarBuildHook(MenuDocument* document, ToolBarSection* section, const std::vector<unsigned char>& images,
                     std::uint32_t* idCounter);

// ---- Accelerators and labels -------------------------------------------------------------------------------

// Modifier bits of an accelerator (the low three bits of its flags).
inline constexpr std::uint32_t kAccelShift = 0x4;
inline constexpr std::uint32_t kAccelControl = 0x2;
inline constexpr std::uint32_t kAccelAlt = 0x1;
// Sends the command text of the key's accelerator as typed input: 1; 0 when none matches, the command-block
// word is set or a tag names no item.
int AccelDispatch(SessionDocument* document, std::uint32_t key, std::uint32_t modifiers);
// Sets (or with null empties) the current menu name the session keeps.
void MenuNameSet(SessionDocument* document, const char* name);
const char* MenuNameGet();

// The label evaluator's fixed error text.
inline constexpr const char* kLabelEvalErrorText = "$(error)";
// The string-expression evaluator of labels (least form: the label as it stands) into a 256-byte result.
void LabelExpressionEval(const char* label, char* result, std::size_t size);
// Evaluates the item's label: leading '!'x (checked), '/'x (mnemonic x), '~' (grayed); the item's flags
// become its old ones without grayed and checked, plus those read; "&" goes before the mnemonic's first
// occurrence. 0 with the new label in *out, or -1 (nothing changed) when the evaluator fails.
int MenuLabelEvaluate(PopupMenuItem* item, std::string* out);

// ---- Menu files --------------------------------------------------------------------------------------------

// The names MenuFileLoad enters: the pull-down sections (the format and 1..16), the current pop-up, the
// screen menu's first page, the four button and tablet menus.
inline constexpr const char* kMenuPulldownNameFormat = "POP%d";
inline constexpr int kMenuPulldownCount = 16;
inline constexpr const char* kMenuPopupName = "POP0";
inline constexpr const char* kMenuScreenFirstPage = "S";
inline constexpr const char* kMenuMacroMenuNames[4] = {"BUTTONS1", "BUTTONS2", "TABLET1", "TABLET2"};
inline constexpr const char* kMenuDefaultName = "drafter";

// Loads a menu into the session's set (cleared first) and switches the frame menus: 0, or -1 when it cannot
// be opened (8401). The menu set is the module's own, so a load needs no session document. Null takes the configured name, else the last loaded
// one; a given name unlike the drawing's becomes the drawing's (an undo step), and stays so even when the
// open fails. An empty name unloads and clears the last loaded and the configured names.
int MenuFileLoad(const char* name);
// Loads the named menu (an empty name unloads it): 0, or -1 (8401).
int MenuFileReload(const char* name);
// The menu command: asks for a menu file name and loads it. 1 (0 when cancelled).
int MenuLoadCommand();
// The menu command's dialog form: leaves the chosen name in the shared menu-name buffer. 1, 0 cancelled.
int MenuLoadDialogCommand();
// The shared menu-name buffer.
std::string& MenuNameBuffer();
// The configured menu name: a text field of the device configuration record (saved with the record).
std::string ConfiguredMenuNameRead();
void ConfiguredMenuNameWrite(const std::string& name);
// The drawing's menu name: the header text kHeaderPosMenuName of the current drawing (empty without one).
std::string DrawingMenuNameGet();
void DrawingMenuNameSet(const char* name);
// Refreshes the open menus (least form: the screen menu is redrawn). 0, or -1 without a session document.
int MenuDocumentsRefresh();

// ---- Help ----------------------------------------------------------------------------------------------

// The program's help: one page under the support directory, an anchor per topic number.
inline constexpr const char* kHelpFileName = "help/drafter.html";
inline constexpr const char* kHelpAnchorFormat = "topic-%d";
// The jump macro: the prefix, the help file name (every backslash doubled), the number in the format.
inline constexpr const char* kHelpMacroPrefix = "JumpTopic(\"";
inline constexpr const char* kHelpMacroFormat = "\", %d)";
inline constexpr std::size_t kHelpMacroSize = 256;
// Help engine commands: 0 a jump by macro (HelpShow builds it), 1 the topic of a number, 2 close,
// 9 force the file open, 0x102 run a macro.
inline constexpr int kHelpJumpMacro = 0;
inline constexpr int kHelpContext = 1;
inline constexpr int kHelpQuit = 2;
inline constexpr int kHelpForceFile = 9;
inline constexpr int kHelpCommand = 0x102;
// The desktop's opener (the window host): the help file's path and the topic's anchor; 1 when opened.
using HelpDesktopOpenHook = int (*)(const char* path, const char* anchor);
HelpDesktopOpenHook HelpDesktopOpenSet(HelpDesktopOpenHook hook);
// The help engine: the forced file is kept; a macro or a topic number opens it at the topic's anchor
// through the desktop's opener, or (without one) prints its path and topic. 1 done, 0 refused.
int HelpEngineCall(const char* file, int command, std::uintptr_t data);
// The jump macro for file and number into *out: 1, or 0 when it would not fit in kHelpMacroSize bytes.
int HelpMacroBuild(const char* file, int number, std::string* out);
// Command 0: forces the file, then sends the jump macro (0 when the macro would not fit); any other command
// goes to the engine with the number as its data. The engine's result.
int HelpShow(const char* file, int number, int command);
// The help file's full path in the support directory, else beside the message file (empty: missing).
std::string HelpFilePath();
// HELP: opens the program's help at its contents (8421 when the file is missing). 1.
int HelpCommand();

// The session start's load: the drawing's menu, else (empty) the configured or the last loaded one.
int MenuDrawingMenuLoad();

}  // namespace drafter
