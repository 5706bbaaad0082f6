// The check mark and greyed state of pull-down items, set and read by position (menu index from 0 into the
// current group's pull-down menus, item position from 1, depth first) or by name ("$GROUP.TAG=value"), and
// the running of an item by name. Both work on the current menu group (MenuCurrentGroupName).
//
//     MenuItemStateSetByPosition(0, 3, kItemRequestTilde | kItemRequestBang);
//     const char* answer = MenuItemAssignByName("$DRAFTER.ID_LINE=#?");
//     // "DRAFTER.ID_LINE=~" while the '~' mark is set
//
// Values of the named form (only the first character counts): "" clears both marks, '~' and '!' set theirs,
// '?' answers the marks set ("~", then "!"), "#?" answers "GROUP.TAG=" and the marks (a text that
// restores the state when sent back), '|' posts the item's pick (input event 1029) and answers its text.
#pragma once

#include <cstdint>

#include "app/menus/menu_document.h"

namespace drafter {

// The item-state bits these operations write and read: the '~' mark is bit 0 of the item's flags, the '!'
// mark bit 3. They are the label grammar's bits: '~' greys the item (kMenuFlagGrayed), '!' checks it
// (kMenuFlagChecked), so a state set here shows as a label prefix would.
inline constexpr std::uint32_t kItemStateTilde = kMenuFlagGrayed;  // 0x1
inline constexpr std::uint32_t kItemStateBang = kMenuFlagChecked;  // 0x8
// Request bits of MenuItemStateSetByPosition.
inline constexpr int kItemRequestTilde = 0x1;  // '~': bit 0
inline constexpr int kItemRequestBang = 0x2;   // '!': bit 3

// The item of the menu's depth-first walk (a sub-menu item counts before its contents) at position (from
// 1); null for a position below 1, a negative menu index, a missing menu or item.
PullDownItem* MenuItemByPosition(const MenuDocument* document, int menuIndex, int position);
// The first item, over the document's pull-down menus in order (sub-menus included), whose tag matches
// (folded); null without pull-down menus or for a null tag.
PullDownItem* MenuItemByTag(const MenuDocument* document, const char* tag);
// Writes the item's flags and shows them in the frame's menu model: 1, or 0 without an item.
int PullDownItemFlagsSet(PullDownItem* item, std::uint32_t flags);

// Request bit 0 sets (else clears) the '~' bit, bit 1 the '!' bit, both written at once: the flag setter's
// answer, or 0 when the menu or item does not exist.
int MenuItemStateSetByPosition(int menuIndex, int position, int request);
// 1 and the item's flags in *flags, or 0 when the item does not exist.
int MenuItemStateGetByPosition(int menuIndex, int position, std::uint32_t* flags);
// Applies one named assignment (the form's one-character prefix first): the answer text (valid until the
// next call) or null.
const char* MenuItemAssignByName(const char* text);

}  // namespace drafter
