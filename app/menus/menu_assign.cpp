// Menu item states by position and by name.
#include "app/menus/menu_assign.h"

#include <cstring>
#include <string>

#include "app/frame_commands.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_entry_texts.h"
#include "app/menus/menu_set.h"

namespace drafter {

namespace {

// The named form's one answer text (valid until the next call).
std::string g_assignResult;

// The counter is shared by the whole recursion, so numbering continues through sub-menus. For
// items A, B (a pop-up holding C and D) and E, the positions are A 1, B 2, C 3, D 4, E 5.
PullDownItem* ItemAtPosition(const PullDownMenu* menu, int position, int* counter) {
    for (const auto& base : menu->items) {
        auto* item = static_cast<PullDownItem*>(base.get());
        if (++*counter == position) return item;
        if ((item->flags & kMenuFlagPopup) && item->submenu)
            if (PullDownItem* found = ItemAtPosition(item->submenu.get(), position, counter)) return found;
    }
    return nullptr;
}

// Updates every matching entry rather than the first, and descends into sub-menus. Pop-ups and
// separators keep their own flags; a null model ends the recursion.
int ModelFlagsSet(MenuModel* model, std::uint32_t id, std::uint32_t flags) {
    if (!model) return 0;
    int changed = 0;
    for (MenuModelItem& entry : model->items) {
        if (entry.id == id && entry.kind != MenuModelKind::kPopup &&
            entry.kind != MenuModelKind::kSeparator) {
            // Just the two mark bits are replaced; the entry's other flags survive.
            entry.flags = (entry.flags & ~(kItemStateTilde | kItemStateBang)) |
                          (flags & (kItemStateTilde | kItemStateBang));
            changed = 1;
        }
        // The compound assignment evaluates the call even when changed is already 1, so no
        // sub-menu is left out.
        changed |= ModelFlagsSet(entry.submenu, id, flags);
    }
    return changed;
}

std::string Marks(std::uint32_t flags) {
    std::string marks;
    if (flags & kItemStateTilde) marks += '~';
    if (flags & kItemStateBang) marks += '!';
    return marks;
}

}  // namespace

PullDownItem* MenuItemByPosition(const MenuDocument* document, int menuIndex, int position) {
    if (!document || menuIndex < 0 || position <= 0) return nullptr;
    const PullDownMenu* menu = PullDownMenuTree(document, menuIndex);
    if (!menu) return nullptr;
    int counter = 0;
    return ItemAtPosition(menu, position, &counter);
}

PullDownItem* MenuItemByTag(const MenuDocument* document, const char* tag) {
    if (!document || !tag) return nullptr;
    // Tags are kept as the source spelt them: the exact spelling first, then the folded one.
    const std::string folded = MenuUpper(tag);
    // Both spellings are tried in one menu before the next is looked at, so a folded match in an
    // earlier menu comes before an exact one in a later menu.
    for (const auto& entry : document->popupSections) {
        const auto* menu = static_cast<const PullDownMenu*>(entry->section.get());
        if (!menu) continue;
        if (PullDownItem* item = ItemByTagInTree(menu, tag)) return item;
        if (PullDownItem* item = ItemByTagInTree(menu, folded.c_str())) return item;
    }
    return nullptr;
}

int PullDownItemFlagsSet(PullDownItem* item, std::uint32_t flags) {
    if (!item) return 0;
    // Replaces the whole flag word, so callers must start from the item's present flags and alter
    // the bits they mean to change.
    item->flags = flags;
    FrameMenuState& frame = FrameMenuStateGet();
    // An item with command id 0 has no match in the frame's model and changes the document alone.
    // The serial moves only when a model entry was updated.
    if (item->commandId && ModelFlagsSet(frame.bar.get(), item->commandId, flags)) ++frame.serial;
    return 1;
}

int MenuItemStateSetByPosition(int menuIndex, int position, int request) {
    PullDownItem* item = MenuItemByPosition(MenuCurrentDocument(), menuIndex, position);
    if (!item) return 0;
    // Both marks are cleared first, so a request states the full result. Flags 0x1 with request
    // 0x2 become 0x0, then 0x8.
    std::uint32_t flags = item->flags & ~(kItemStateTilde | kItemStateBang);
    if (request & kItemRequestTilde) flags |= kItemStateTilde;
    if (request & kItemRequestBang) flags |= kItemStateBang;
    return PullDownItemFlagsSet(item, flags);
}

int MenuItemStateGetByPosition(int menuIndex, int position, std::uint32_t* flags) {
    const PullDownItem* item = MenuItemByPosition(MenuCurrentDocument(), menuIndex, position);
    if (!item) return 0;
    // A null flags pointer turns the call into a plain test that the item exists.
    if (flags) *flags = item->flags;
    return 1;
}

const char* MenuItemAssignByName(const char* text) {
    g_assignResult.clear();
    if (!text) return nullptr;
    const char* dot = std::strchr(text, '.');
    const char* equal = std::strchr(text, '=');
    // The first '.' must come before the first '=', and neither may be the first character, which
    // is the prefix.
    if (!dot || !equal || dot == text || equal == text || dot > equal) return nullptr;
    // The prefix character is skipped without being checked. "$DRAFTER.ID_LINE=#?" gives group
    // "DRAFTER", tag "ID_LINE" and value "#?".
    const std::string group(text + 1, dot);
    const std::string tag(dot + 1, equal);
    const char* value = equal + 1;
    if (group.empty() || tag.empty()) return nullptr;
    MenuDocument* document = MenuSetFind(&MenuSetOfSession(), group.c_str());
    PullDownItem* item = MenuItemByTag(document, tag.c_str());
    if (!item) return nullptr;
    // Queries leave these flags as they are, and the write at the end then stores the same value
    // again.
    std::uint32_t flags = item->flags;
    const char* result = nullptr;
    switch (value[0]) {
        case '\0':
            flags &= ~(kItemStateTilde | kItemStateBang);
            break;
        case '~':
            flags |= kItemStateTilde;
            break;
        case '!':
            flags |= kItemStateBang;
            break;
        case '?':
            g_assignResult = Marks(flags);
            result = g_assignResult.c_str();
            break;
        case '#': {
            const char* query = std::strchr(value, '?');
            // The '?' has to follow the '#' directly; otherwise the answer stays null.
            if (query == value + 1) {
                // Copies from after the prefix up to and including the '=', for example
                // "DRAFTER.ID_LINE=", before the marks are added.
                g_assignResult.assign(text + 1, equal + 1);
                g_assignResult += Marks(flags);
                result = g_assignResult.c_str();
            }
            break;
        }
        case '|': {
            const MenuItemBase* found = ItemByCommandIdAll(&MenuSetOfSession(), item->commandId);
            // The text is copied into g_assignResult, so the answer does not depend on the found
            // item staying alive.
            if (found && !found->secondText.empty()) {
                g_assignResult = found->secondText;
                result = g_assignResult.c_str();
            }
            (void)InputEventPost(kEventMenuPick, static_cast<std::int32_t>(item->commandId), 0, 0);
            break;
        }
        default:
            break;
    }
    (void)PullDownItemFlagsSet(item, flags);
    return result;
}

}  // namespace drafter
