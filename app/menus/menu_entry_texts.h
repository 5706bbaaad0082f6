// The texts behind menu addresses: a menu item's command identifier (kMenuFirstCommandId and above), or an
// area code with an entry index (the screen menu, the four button menus and the two groups of four string
// areas). The command-text side expands a menu pick with MenuEntryTextForId; the side screen menu draws its
// lines from ScreenMenuLineText; the current screen page's lines are read by their accessors. Everything
// works on the session's menu set and answers null (or an empty text where said) when a piece is missing.
//
//     std::string text; const char* alias = nullptr; std::string copy; int flag, mark, extra;
//     if (MenuEntryTextForId(id, 0, &text, &alias, &flag, &copy, &mark, &extra)) MenuMacroLoad(text.c_str());
//     AreaEntryText(2, kMenuAreaButtons + 1, &text);   // line 2 of button menu 1
#pragma once

#include <cstdint>
#include <string>

#include "app/menus/menu_set.h"

namespace drafter {

// ---- Area codes (the command-text side's numbers: never change one) ---------------------------------------
inline constexpr int kMenuAreaScreen = 4;
inline constexpr int kMenuAreaButtons = 7;     // 7..10: button menus 0..3
inline constexpr int kMenuAreaStrings16 = 16;  // 16..19: the sections of AreaSections16
inline constexpr int kMenuAreaStrings20 = 20;  // 20..23: the sections of AreaSections20
// The fixed section names of the string areas, one per area code (menu sources name them; see
// data/menus/README.md).
inline constexpr const char* kMenuArea16Names[4] = {"AREA16", "AREA17", "AREA18", "AREA19"};
inline constexpr const char* kMenuArea20Names[4] = {"AREA20", "AREA21", "AREA22", "AREA23"};
// An entry text beginning with this sequence loses its first character: "$$(" keeps a "$(" expression
// for the place the text is used.
inline constexpr const char* kMenuEntryEscape = "$$(";

// ---- The current menu group ------------------------------------------------------------------------------
// The session's current menu group: the loaded group the menu name names (its file name without folder and
// extension), else the group of the current pop-up, else the first menu-bar menu's group; "" when none.
std::string MenuCurrentGroupName();
MenuDocument* MenuCurrentDocument();

// ---- Screen-menu lines of the current built page (lines from 0) -------------------------------------------
// The label of line n: "" (never null) without the line or a page. (The display layer's ScreenMenuLineText
// (line) is the text of its last written line; this one takes the set.)
const char* ScreenMenuLineText(const MenuGroupTable* table, int n);
// The command text of line n, or null.
const char* ScreenMenuLineCommand(int n);
// The lines of the current built page, 0 without one.
int ScreenMenuLineCount();

// ---- The current screen page (ScreenPageCurrent; lines from 1) -------------------------------------------
const char* ScreenPageTitle();
int ScreenPageLineCount();
const char* ScreenPageLineLabel(int n);        // null for 0 or a missing line
const char* ScreenPageLineTag(int n);          // the third text of a pair-text line
const char* ScreenPageLineFourthText(int n);   // its fourth text
std::uint32_t ScreenPageLineCommandId(int n);  // 0 for 0 or a missing line

// ---- Area entries ----------------------------------------------------------------------------------------
// The entry of areas 7..10, 16..19 and 20..23 at index (from 0) into *out: 1, or 0 for another area or a
// missing entry (out unchanged).
int AreaEntryText(int index, int area, std::string* out);
// The text behind an identifier (kMenuFirstCommandId and above: a menu item's command text) or an area
// entry (below it: area 4 the screen line's command, else AreaEntryText). *flag = 1 first, *out emptied.
// On success: *out the text, *alias pointing at it, a text beginning with kMenuEntryEscape loses its first
// character (seen through both) and *copy gets a separate copy of the shortened text (otherwise *copy is
// left alone); *mark = *extra = 0; 1. 0 when there is no text.
int MenuEntryTextForId(std::int32_t idOrIndex, int area, std::string* out, const char** alias, int* flag,
                       std::string* copy, int* mark, int* extra);
// Kind 0 the screen line's command, 1 an entry of area 16, 2..5 of button menus 0..3, 6 of area 20: its
// first character goes to the sketch command's key handler, whose answer is returned; 0 for an empty or
// missing text or another kind.
int ControlKeyForEntry(int kind, int index);

}  // namespace drafter
