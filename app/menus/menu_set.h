// The session's menu set: the loaded menu documents by upper-cased group name, the pull-down pairs that form
// the frame's menu bar, the current pop-up, the recent selections of the screen menu and of the four button
// and tablet menus, the screen-page history, the accelerator lists, and the command-id counter (from
// kMenuFirstCommandId upwards) that menus and tool bars take their ids from.
//
//     MenuSet& set = MenuSetOfSession();
//     MenuSetClear(&set);                                              // ids back to 500
//     if (MenuDocument* doc = MenuDocumentOpen(&set, "drafter")) ...   // menu_files.h
//     MenuBarPairAdd(&set, "DRAFTER", "POP1", nullptr);
//     FrameMenusSwitch(&set);                                          // frame_menus.h: the bar's model
//
// Ids: first = next = base = 500 after a clear; every build of the menus takes new ids from next, so a
// menu pick is any id of first..next (both included; none when first > next).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/menus/menu_document.h"

namespace drafter {

inline constexpr std::uint32_t kMenuFirstCommandId = 500;
// The most entries of a recent-pair list and of the screen-page history.
inline constexpr std::size_t kMenuRecentMax = 8;
// The recent-pair lists: one, four (the button and tablet menus 0..3 start at kMenuMacroListFirst), four.
inline constexpr int kMenuRecentListCount = 13;
inline constexpr int kMenuMacroListFirst = 1;
// The name of the sections ScreenPagePush makes.
inline constexpr const char* kScreenPageName = "PAGE";

struct MenuModel;

// One (menu document, section) pair.
struct MenuPair {
    std::string documentName;
    std::string sectionName;
};

// A list of at most kMenuRecentMax pairs, the newest first: adding to a full list drops its tail.
struct RecentPairList {
    std::deque<MenuPair> pairs;
    std::size_t maxCount = kMenuRecentMax;
};

// The screen-page history: copies of screen sections, the newest first.
struct ScreenPageList {
    std::deque<std::unique_ptr<ScreenMenuSection>> pages;
    std::size_t maxCount = kMenuRecentMax;
};

struct MenuSet {
    MenuSet();
    ~MenuSet();
    MenuSet(const MenuSet&) = delete;
    MenuSet& operator=(const MenuSet&) = delete;

    std::uint32_t firstCommandId = kMenuFirstCommandId;
    std::uint32_t nextCommandId = kMenuFirstCommandId;
    std::uint32_t baseCommandId = kMenuFirstCommandId;
    std::map<std::string, std::unique_ptr<MenuDocument>> documents;  // upper-cased name -> document
    MenuPair currentPopup;
    std::unique_ptr<MenuModel> currentPopupHandle;  // the model built for the current pop-up
    std::vector<MenuPair> menuBarPairs;             // in menu-bar order
    RecentPairList recent[kMenuRecentListCount];
    ScreenPageList screenPages;            // the built pages, the current first
    std::deque<MenuPair> screenPageStack;  // ScreenPageStack: named screen pages, the current first
    std::map<std::string, std::vector<std::unique_ptr<AcceleratorRecord>>*> accelerators;  // not owned
};

// The window side's names: the table of loaded groups and a (group, section) reference. The table's main
// menu reference is currentPopup, its menu-bar menus menuBarPairs, its command-id range first..next.
using MenuGroupTable = MenuSet;
using MenuReference = MenuPair;

// The session's one set.
MenuSet& MenuSetOfSession();
// The document of that name (compared upper-cased), or null.
MenuDocument* MenuSetFind(const MenuSet* set, const char* name);
// Takes the document into the set under its upper-cased name: 1; 1 also when the set already holds this
// very document; 0 (document kept by the caller) when the name is empty or taken by another.
int MenuSetAddDocument(MenuSet* set, std::unique_ptr<MenuDocument>& document);
// Saves the tool-bar states, deletes every document, empties the pairs, lists, history and accelerator map,
// drops the current pop-up's model and puts the id counter back to the base.
void MenuSetClear(MenuSet* set);

// ---- Pairs -----------------------------------------------------------------------------------------------

// Appends a pull-down pair to the menu bar (document loaded). With a position name, and a pair of that
// document name in the bar, the new pair goes before the first pair whose document is the position name.
// 1, or 0 when the document is not loaded.
int MenuBarPairAdd(MenuSet* set, const char* documentName, const char* popupName, const char* positionName);
// Records the current pop-up (document and pop-up section must exist): 1 or 0.
int MenuCurrentPopupSet(MenuSet* set, const char* documentName, const char* popupName);
// The current pop-up's section, or null.
PopupMenuSection* MenuCurrentPopup(const MenuSet* set);
// Adds a pair at the head of list (the document must be loaded): 1 or 0.
int RecentPairAdd(MenuSet* set, const char* documentName, const char* sectionName, RecentPairList* list);
// The button or tablet menu of index 0..3 → RecentPairAdd on its list; another index gives 0.
int MacroMenuSelect(MenuSet* set, const char* documentName, const char* sectionName, int index);
// The current section of button or tablet menu index 0..3, or null.
MacroListSection* MacroMenuCurrent(const MenuSet* set, int index);

// ---- Screen pages ----------------------------------------------------------------------------------------

// Pushes a page made from section onto the history (a full list drops its tail). With a newest page the new
// one is a copy of it with section's item i replacing line page + i (lines from 1; appended when that line
// does not exist); on an empty history it is a copy of section. 1, or 0 without a list or section.
int ScreenPagePush(ScreenPageList* list, const ScreenMenuSection* section);

// Pushes a reference to (group, section) onto the screen-page stack (bounded by kMenuRecentMax, the oldest
// dropped): 1, or 0 for a null text.
int ScreenPagePush(MenuGroupTable* table, const char* group, const char* section);
// The current built page (the first of the built stack), or null.
ScreenMenuSection* ScreenMenuBuiltCurrent(const MenuGroupTable* table);
// The screen page named by the first reference of the screen-page stack, or null.
ScreenMenuSection* ScreenPageCurrent(const MenuGroupTable* table);
// The button menu 0..3 (MacroMenuCurrent); null for another index or when missing.
MacroListSection* ButtonMenu(const MenuGroupTable* table, int index);

// ---- Finding items and menus across the groups ------------------------------------------------------------
// The per-document searches run each document's step in its own frame: a memory failure (or a listed name
// that is not found) abandons that document only.

// The item with that command id: the menu bar, then the tool bars of all groups, then the screen pages.
MenuItemBase* ItemByCommandIdAll(const MenuGroupTable* table, std::uint32_t id);
// Only for ids of the table's range: the main menu, then each menu-bar menu in order, depth first. *document
// gets the group document holding the item. A reference whose document or section is missing ends the
// search (an empty main reference is skipped).
PullDownItem* MenuBarItemByCommandId(const MenuGroupTable* table, MenuDocument** document, std::uint32_t id);
// The menu-bar menus (not the main menu) by tag; null for a null tag.
PullDownItem* MenuBarItemByTag(const MenuGroupTable* table, MenuDocument** document, const char* tag);
// Every document in the table's order: each tool bar (screen page) found by name and asked for the id.
MenuItemBase* ToolBarItemByCommandId(const MenuGroupTable* table, MenuDocument** document, std::uint32_t id);
MenuItemBase* ScreenItemByCommandId(const MenuGroupTable* table, std::uint32_t id);
// The pull-down menu attached to handle: the main menu and its sub-menus, then each menu-bar menu and its
// sub-menus. A missing document or section ends the search.
PullDownMenu* MenuByHandle(const MenuGroupTable* table, const void* handle);
// The titles of the menu-bar menus without mnemonic markers (a missing document or section ends the list).
std::vector<std::string> MenuBarNames(const MenuGroupTable* table);

// ---- Editing the menu bar ---------------------------------------------------------------------------------

// Inserts a reference to (group, section) before index (appended when index + 1 exceeds the count): the
// group loaded, its pull-down section present, no reference to the same pair yet. 1 or 0.
int MenuBarInsert(MenuGroupTable* table, const char* group, const char* section, int index);
// Detaches the menu of the reference at index, then removes the reference: 1, or 0 when there is none.
int MenuBarRemoveAt(MenuGroupTable* table, int index);
// Replaces the texts of the reference at index (0..count-1; texts not null; the group has the section);
// the old menu stays attached. 1 or 0.
int MenuBarReplaceAt(MenuGroupTable* table, int index, const char* group, const char* section);
// Removes every menu-bar reference to the group (its menu detached first) and empties the main reference
// when it names the group: 1, or 0 when the group is not loaded.
int MenuBarGroupDetach(MenuGroupTable* table, const char* group);
// Removes the folded group from the table and deletes its document (and its accelerator list): 1 or 0.
int MenuGroupRemove(MenuGroupTable* table, const char* group);

// ---- Tool bars of all groups ------------------------------------------------------------------------------

// For every document and every tool bar with a window: callback(document, window, argument, last), last 1
// for the document's last tool-bar entry; a 0 from the callback stops everything. 1 when it ran to the end.
using ToolBarVisit = int (*)(MenuDocument* document, void* window, void* argument, int last);
int MapForEachSafe(MenuGroupTable* table, ToolBarVisit callback, void* argument);
// As MapForEachSafe, with before(document) and after(document) around each document that has tool bars.
int MapForEachBracketed(MenuGroupTable* table, ToolBarVisit callback, int (*before)(MenuDocument* document),
                        int (*after)(MenuDocument* document), void* argument);

// ---- Qualified names -------------------------------------------------------------------------------------

// Splits a qualified name (document, then name) at its first '.', finds the document and answers
// operation (document, name); null for an empty part on either side, no '.', or an unknown document.
void* MenuQualifiedCall(MenuSet* set, const char* qualifiedName, void* (*operation)(MenuDocument*, const char*));

// ---- Accelerators ----------------------------------------------------------------------------------------

// 1 when the key equals the record's key and modifiers equals the record's flags AND 7.
int AcceleratorEntryMatches(const AcceleratorRecord* record, std::uint32_t key, std::uint32_t modifiers);
inline int AccelMatch(const AcceleratorRecord* record, std::uint32_t key, std::uint32_t modifiers) {
    return AcceleratorEntryMatches(record, key, modifiers);
}
// Enters the document's accelerator list under its name: 1, or 0 when the document is not loaded.
int AccelTableAdd(MenuSet* set, const char* documentName);
// The first record over all lists that matches (AcceleratorEntryMatches), or null.
const AcceleratorRecord* AccelFind(const MenuSet* set, std::uint32_t key, std::uint32_t modifiers);
// The item of the menu-bar pop-ups (submenus included) whose tag is tag, or null; *document gets its
// document when given.
PopupMenuItem* MenuItemFindByTag(const MenuSet* set, const char* tag, MenuDocument** document = nullptr);
// The item of the menu-bar pop-ups, the current pop-up or the tool bars that carries command id, or null.
MenuItemBase* MenuItemFindById(const MenuSet* set, std::uint32_t id);

}  // namespace drafter
