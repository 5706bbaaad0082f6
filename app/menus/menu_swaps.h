// Menu swaps and positional item states: the texts menu macros and programs send to change the menus.
//
//     MenuSwapCommand(P3=+DRAFTER.DRAW)      // inserts the group's DRAW menu before menu 3 (index 2)
//     MenuSwapCommand("P2=-");               // removes menu 2
//     MenuSwapCommand("S=MAIN");             // shows the current group's screen page MAIN; "S=" goes back
//     MenuSwapCommand("T1=BUTTONS2");        // button menu 1 becomes the group's BUTTONS2
//     std::string answer;
//     MenuItemStatePositional("P0.3=#?", &answer);   // "P0.3=" and the marks of item 3 of menu index 0
//
// Swap text: letter (P pull-down, S screen page, T button menu, I image menu; either case), digits, '=', an
// optional '+' (insert) or '-' (remove) or a lone '*' (the pop-up, P0 only), then [GROUP.]SECTION; it ends at
// the first blank, else at the first line end. Positional text: P, menu index, '.', item position, '=' and
// marks ('~' and '!', written together: an absent mark clears), or a query "?" or "#?".
#pragma once

#include <cstdint>
#include <string>

#include "app/menus/menu_set.h"

namespace drafter {

struct MenuModel;

// The section name of the image-menu form ("I=IMAGE" shows the image menu; any other I name is pushed as
// a screen page reference).
inline constexpr const char* kImageMenuMarker = "IMAGE";
// The pop-up's tracking flags: at the cursor, the right mouse button.
inline constexpr int kPopupTrackRightButton = 2;
// The folder of a group's pictures under the support directory: kItemModuleFolder, the group name, '/'.
inline constexpr const char* kItemModuleFolder = "images/";

// Applies a swap text: 0, or for the image-menu form the image menu's answer.
int MenuSwapCommand(const char* text);
// Applies or answers a positional item text: 1 when applied or answered (*result gets the answer: the
// marks, after "Pn.m=" for "#?"), 0 when the text is invalid or the item does not exist.
int MenuItemStatePositional(const char* text, std::string* result);
// 1 when text (up to its first blank or line end) reads as a positional item text's head "P<n>.<m>=".
int MenuPositionalTextIs(const char* text);
// Draws every line of the side screen menu from the current built page (ScreenMenuLineDraw); nothing while
// the screen menu is off or has no lines.
void ScreenMenuRedraw();

// The image menu (its dialog of tiles): the least form shows nothing and answers 0.
int ImageMenuDisplay();

// The window side's pop-up at the cursor: the model of the current pop-up and the tracking flags. The
// window host installs it (QtWindowLayerInstall); null (the console) shows nothing.
using PopupMenuShowHook = int (*)(const MenuModel* model, int trackFlags);
PopupMenuShowHook PopupMenuShowHookSet(PopupMenuShowHook hook);

// ---- Screen pages and the groups ------------------------------------------------------------------------

// The section of the document's screen page of that name (NamedEntryFind), or null.
ScreenMenuSection* ScreenPageFind(const MenuDocument* document, const char* name);
// Finds the group's document and page and pushes the page on the table's built-page stack: 1 when pushed.
int ScreenPageSelect(MenuGroupTable* table, const char* group, const char* name);
// The group's picture folder, "images/GROUP/" (the group name as spelt) under the program's support directory
// (never the working directory: a folder planted there does not count), found on first use and kept as the
// document's resource module; null when there is none. The pictures in it are data, read as bitmaps by the
// window side.
const std::string* ItemModuleLoad(MenuDocument* document);
// For every document: its resource module loaded, then the tool-bar states saved (each document's walk
// runs): 1 when all succeed.
int MenuGroupsForEach(MenuGroupTable* table);
// The session's menu clean-up: MenuSetClear.
inline void MenuGroupsClear(MenuGroupTable* table) {
    MenuSetClear(table);
}

}  // namespace drafter
