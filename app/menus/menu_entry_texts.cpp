// Menu entry texts by identifier and area, the screen-menu line and screen-page accessors.
#include "app/menus/menu_entry_texts.h"

#include <cstring>

#include "app/menus/frame_menus.h"
#include "commands/draw/sketch_command.h"

namespace drafter {

namespace {

// The file name of a menu name without its folder and extension.
std::string MenuBaseName(const std::string& name) {
    // Only the last extension goes and only '/' ends a folder: "data/menus/drafter.v2.dfm" gives
    // "drafter.v2".
    std::string base =
        name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    const std::size_t dot = base.rfind('.');
    // A dot at position 0 is kept, so a name such as ".dfm" stays whole instead of becoming empty.
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base;
}

// Lines count from 0 here, unlike PageLine. The pointer is borrowed from the page's item list and
// holds only as long as the page keeps that item.
const MenuItemBase* BuiltLine(int n) {
    const ScreenMenuSection* page = ScreenMenuBuiltCurrent(&MenuSetOfSession());
    if (!page || n < 0 || static_cast<std::size_t>(n) >= page->items.size()) return nullptr;
    return page->items[static_cast<std::size_t>(n)].get();
}

// Lines count from 1, so 0 is refused and n equal to the size is the last line: with three items,
// n = 1..3 reads items 0..2.
const MenuItemBase* PageLine(int n) {
    const ScreenMenuSection* page = ScreenPageCurrent(&MenuSetOfSession());
    if (!page || n <= 0 || static_cast<std::size_t>(n) > page->items.size()) return nullptr;
    return page->items[static_cast<std::size_t>(n - 1)].get();
}

// The class code is tested before the cast, since only a PairTextItem may be read as one. An
// existing line of another class therefore gives null too, and so do the tag and fourth-text
// accessors built on this.
const PairTextItem* PagePairLine(int n) {
    const MenuItemBase* item = PageLine(n);
    return item && item->ClassCode() == kMenuClassPairTextItem ? static_cast<const PairTextItem*>(item)
                                                               : nullptr;
}

// Answers a pointer to the section's own lines, not a copy, so it must not be kept across a change
// of the menus.
const std::vector<std::string>* StringArea(int area) {
    MenuDocument* document = MenuCurrentDocument();
    // Button menus hang on the session's set and not on a group, so they are answered before the
    // document is tested: area 8 is button menu 1 even when there is no current group.
    if (area >= kMenuAreaButtons && area < kMenuAreaButtons + 4) {
        const MacroListSection* section = ButtonMenu(&MenuSetOfSession(), area - kMenuAreaButtons);
        return section ? &section->lines : nullptr;
    }
    if (!document) return nullptr;
    // The area code picks a fixed section name, which is then looked up in the current group: area
    // 18 gives index 2, hence "AREA18".
    if (area >= kMenuAreaStrings16 && area < kMenuAreaStrings16 + 4) {
        const StringListSectionB* section =
            AreaSection16ByName(document, kMenuArea16Names[area - kMenuAreaStrings16]);
        return section ? &section->lines : nullptr;
    }
    if (area >= kMenuAreaStrings20 && area < kMenuAreaStrings20 + 4) {
        const StringListSectionA* section =
            AreaSection20ByName(document, kMenuArea20Names[area - kMenuAreaStrings20]);
        return section ? &section->lines : nullptr;
    }
    return nullptr;
}

}  // namespace

// ---- The current menu group ------------------------------------------------------------------------------

std::string MenuCurrentGroupName() {
    const MenuSet& set = MenuSetOfSession();
    const std::string base = MenuBaseName(MenuNameGet());
    // Each try answers the name held by the document found, not the key it was looked up with. A
    // key whose group is not loaded falls through to the next try.
    if (MenuDocument* document = MenuSetFind(&set, base.c_str())) return document->name;
    if (MenuDocument* document = MenuSetFind(&set, set.currentPopup.documentName.c_str()))
        return document->name;
    // The list must be known to have an element before front() is read.
    if (!set.menuBarPairs.empty())
        if (MenuDocument* document = MenuSetFind(&set, set.menuBarPairs.front().documentName.c_str()))
            return document->name;
    return std::string();
}

MenuDocument* MenuCurrentDocument() {
    // Goes through the name, so the document and MenuCurrentGroupName follow the same order of
    // preference.
    const std::string name = MenuCurrentGroupName();
    return name.empty() ? nullptr : MenuSetFind(&MenuSetOfSession(), name.c_str());
}

// ---- Screen-menu lines -----------------------------------------------------------------------------------

const char* ScreenMenuLineText(const MenuGroupTable* table, int n) {
    // Reads the caller's table, where BuiltLine reads the session's set, so the two can differ
    // when another table is passed.
    const ScreenMenuSection* page = ScreenMenuBuiltCurrent(table);
    if (!page || n < 0 || static_cast<std::size_t>(n) >= page->items.size()) return "";
    return page->items[static_cast<std::size_t>(n)]->firstText.c_str();
}

const char* ScreenMenuLineCommand(int n) {
    const MenuItemBase* item = BuiltLine(n);
    // A line without a command text gives "" and not null; null means there is no such line.
    return item ? item->secondText.c_str() : nullptr;
}

int ScreenMenuLineCount() {
    const ScreenMenuSection* page = ScreenMenuBuiltCurrent(&MenuSetOfSession());
    return page ? static_cast<int>(page->items.size()) : 0;
}

// ---- The current screen page -----------------------------------------------------------------------------

const char* ScreenPageTitle() {
    const ScreenMenuSection* page = ScreenPageCurrent(&MenuSetOfSession());
    return page ? page->name.c_str() : nullptr;
}

int ScreenPageLineCount() {
    const ScreenMenuSection* page = ScreenPageCurrent(&MenuSetOfSession());
    return page ? static_cast<int>(page->items.size()) : 0;
}

const char* ScreenPageLineLabel(int n) {
    const MenuItemBase* item = PageLine(n);
    return item ? item->firstText.c_str() : nullptr;
}

const char* ScreenPageLineTag(int n) {
    const PairTextItem* item = PagePairLine(n);
    return item ? item->thirdText.c_str() : nullptr;
}

const char* ScreenPageLineFourthText(int n) {
    const PairTextItem* item = PagePairLine(n);
    return item ? item->fourthText.c_str() : nullptr;
}

std::uint32_t ScreenPageLineCommandId(int n) {
    const MenuItemBase* item = PageLine(n);
    // A caller cannot tell a missing line from an item whose own identifier is 0.
    return item ? item->commandId : 0;
}

// ---- Area entries ----------------------------------------------------------------------------------------

int AreaEntryText(int index, int area, std::string* out) {
    const std::vector<std::string>* lines = StringArea(area);
    if (!lines || index < 0 || static_cast<std::size_t>(index) >= lines->size()) return 0;
    // With a null out the call only tells whether the entry exists.
    if (out) *out = (*lines)[static_cast<std::size_t>(index)];
    return 1;
}

int MenuEntryTextForId(std::int32_t idOrIndex, int area, std::string* out, const char** alias, int* flag,
                       std::string* copy, int* mark, int* extra) {
    // The flag is set before any test, so it is 1 even when the call fails.
    if (flag) *flag = 1;
    if (!out) return 0;
    out->clear();
    // The text is gathered in a local, so *out is still empty whenever a branch below returns 0.
    std::string text;
    // An identifier makes the area irrelevant. The comparison is signed, so a negative number goes
    // to the index branches, whose range tests refuse it.
    if (idOrIndex >= static_cast<std::int32_t>(kMenuFirstCommandId)) {
        const MenuItemBase* item =
            ItemByCommandIdAll(&MenuSetOfSession(), static_cast<std::uint32_t>(idOrIndex));
        // An item without a command text counts as failure here, while an existing screen line
        // with an empty command succeeds with an empty text.
        if (!item || item->secondText.empty()) return 0;
        text = item->secondText;
    } else if (area == kMenuAreaScreen) {
        const char* command = ScreenMenuLineCommand(idOrIndex);
        if (!command) return 0;
        text = command;
    } else if (!AreaEntryText(idOrIndex, area, &text)) {
        return 0;
    }
    *out = text;
    // The test covers all three characters but only the first is dropped: "$$(x)" becomes "$(x)",
    // while "$(x)" stays as it is.
    if (std::strncmp(out->c_str(), kMenuEntryEscape, std::strlen(kMenuEntryEscape)) == 0) {
        out->erase(0, 1);
        if (copy) *copy = *out;
    }
    // Taken after the erase, because changing the string can invalidate an earlier c_str(). The
    // alias holds only until *out is next changed or destroyed.
    if (alias) *alias = out->c_str();
    if (mark) *mark = 0;
    if (extra) *extra = 0;
    return 1;
}

int ControlKeyForEntry(int kind, int index) {
    std::string text;
    if (kind == 0) {
        // The null test is needed because a std::string cannot be assigned from a null pointer.
        // For kinds 2..5 below, the kind less 2 is the button menu: kind 3 reads area 8.
        const char* command = ScreenMenuLineCommand(index);
        if (command) text = command;
    } else if (kind == 1) {
        (void)AreaEntryText(index, kMenuAreaStrings16, &text);
    } else if (kind >= 2 && kind <= 5) {
        (void)AreaEntryText(index, kMenuAreaButtons + kind - 2, &text);
    } else if (kind == 6) {
        (void)AreaEntryText(index, kMenuAreaStrings20, &text);
    } else {
        return 0;
    }
    if (text.empty()) return 0;
    // The cast keeps characters above 127 positive where char is signed.
    return SketchKeyHandler(static_cast<unsigned char>(text[0]));
}

}  // namespace drafter
