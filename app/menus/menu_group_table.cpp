// The window side's operations of the table of loaded menu groups: items and menus found across all groups,
// the menu bar's list edited, a group unloaded, the screen and button menus, and the tool bars walked.
#include <new>

#include "app/menus/menu_set.h"

namespace drafter {

namespace {

bool Empty(const char* text) {
    return !text || !*text;
}

// The pull-down section a reference names, or null (document or section missing).
PullDownMenu* ReferencedMenu(const MenuGroupTable* table, const MenuReference& reference,
                             MenuDocument** document) {
    MenuDocument* doc = MenuSetFind(table, reference.documentName.c_str());
    // The document is written even when the section is missing, so callers pass a local here and
    // copy it to their own out parameter only once an item is found.
    if (document) *document = doc;
    return doc ? DocNamedEntryFind(doc, reference.sectionName.c_str()) : nullptr;
}

// Both texts must be empty. A main reference with only one of them set still counts as a
// reference, and if it does not resolve it ends the searches that start with it.
bool MainReferenceEmpty(const MenuGroupTable* table) {
    return table->currentPopup.documentName.empty() && table->currentPopup.sectionName.empty();
}

// The references searched by id and by handle: the main menu (unless it names nothing), then the bar's menus.
std::vector<const MenuReference*> SearchedReferences(const MenuGroupTable* table) {
    std::vector<const MenuReference*> references;
    // The pointers lead straight into the table's own fields. Any edit of menuBarPairs can move
    // its elements, so the list is good for one search and must not be kept across an edit.
    if (!MainReferenceEmpty(table)) references.push_back(&table->currentPopup);
    for (const MenuReference& reference : table->menuBarPairs) references.push_back(&reference);
    return references;
}

// Asks every document for an item by its section names; one document's failure abandons only its step.
template <typename Find>
MenuItemBase* EachDocument(const MenuGroupTable* table, MenuDocument** document, Find find) {
    // The map is ordered by folded group name, so when two groups hold the same id, the one whose
    // name sorts first answers.
    for (const auto& [name, doc] : table->documents) {
        try {
            if (MenuItemBase* item = find(doc.get())) {
                if (document) *document = doc.get();
                return item;
            }
        } catch (const std::bad_alloc&) {
            // This also takes the bad_alloc that the tool-bar and screen finders throw themselves
            // when a listed name has no section.
            continue;
        }
    }
    return nullptr;
}

}  // namespace

// ---- Screen menu and button menus ------------------------------------------------------------------------

int ScreenPagePush(MenuGroupTable* table, const char* group, const char* section) {
    // Nothing checks here that the group is loaded or has the section; ScreenPageCurrent looks
    // both names up when the page is asked for.
    if (!table || !group || !section) return 0;
    // Dropping before pushing keeps the bound exact: with 8 references the oldest goes, 7 remain,
    // and the push makes 8 again.
    if (table->screenPageStack.size() >= kMenuRecentMax) table->screenPageStack.pop_back();
    table->screenPageStack.push_front(MenuReference{group, section});
    return 1;
}

ScreenMenuSection* ScreenMenuBuiltCurrent(const MenuGroupTable* table) {
    return table && !table->screenPages.pages.empty() ? table->screenPages.pages.front().get() : nullptr;
}

ScreenMenuSection* ScreenPageCurrent(const MenuGroupTable* table) {
    if (!table || table->screenPageStack.empty()) return nullptr;
    // Only names are kept on the stack and they are looked up at each call, so no pointer into a
    // document can outlive its group.
    const MenuReference& current = table->screenPageStack.front();
    return ScreenPageByName(MenuSetFind(table, current.documentName.c_str()), current.sectionName.c_str());
}

MacroListSection* ButtonMenu(const MenuGroupTable* table, int index) {
    return MacroMenuCurrent(table, index);
}

// ---- Finding items and menus -----------------------------------------------------------------------------

MenuItemBase* ItemByCommandIdAll(const MenuGroupTable* table, std::uint32_t id) {
    if (!table) return nullptr;
    // Only this first step is limited to the table's id range. An id outside it still reaches the
    // tool bars and the screen pages.
    if (MenuItemBase* item = MenuBarItemByCommandId(table, nullptr, id)) return item;
    if (MenuItemBase* item = ToolBarItemByCommandId(table, nullptr, id)) return item;
    return ScreenItemByCommandId(table, id);
}

PullDownItem* MenuBarItemByCommandId(const MenuGroupTable* table, MenuDocument** document, std::uint32_t id) {
    // Both ends belong to the range: with first 500 and next 520, ids 500 and 520 are searched and
    // 499 and 521 are not. Right after a clear only 500 passes.
    if (!table || id < table->firstCommandId || id > table->nextCommandId) return nullptr;
    for (const MenuReference* reference : SearchedReferences(table)) {
        MenuDocument* doc = nullptr;
        PullDownMenu* menu = ReferencedMenu(table, *reference, &doc);
        if (!menu) return nullptr;
        if (PullDownItem* item = ItemInTreeByCommandId(menu, id)) {
            if (document) *document = doc;
            return item;
        }
    }
    return nullptr;
}

PullDownItem* MenuBarItemByTag(const MenuGroupTable* table, MenuDocument** document, const char* tag) {
    if (!table || !tag) return nullptr;
    for (const MenuReference& reference : table->menuBarPairs) {
        MenuDocument* doc = nullptr;
        PullDownMenu* menu = ReferencedMenu(table, reference, &doc);
        if (!menu) return nullptr;
        if (PullDownItem* item = ItemByTagInTree(menu, tag)) {
            if (document) *document = doc;
            return item;
        }
    }
    return nullptr;
}

MenuItemBase* ToolBarItemByCommandId(const MenuGroupTable* table, MenuDocument** document, std::uint32_t id) {
    if (!table) return nullptr;
    // A null from the step means "not in this document", and EachDocument goes on to the next. It
    // also fills in document, so the step only has to return the item.
    return EachDocument(table, document, [id](MenuDocument* doc) -> MenuItemBase* {
        for (const std::string& name : ToolBarNames(doc)) {
            ToolBarSection* bar = MenuToolBarFind(doc, name.c_str());
            if (!bar) throw std::bad_alloc();  // a listed name not found: this document is abandoned
            if (MenuItemBase* item = ItemByCommandId(bar, id)) return item;
        }
        return nullptr;
    });
}

MenuItemBase* ScreenItemByCommandId(const MenuGroupTable* table, std::uint32_t id) {
    if (!table) return nullptr;
    return EachDocument(table, nullptr, [id](MenuDocument* doc) -> MenuItemBase* {
        for (const std::string& name : ScreenPageNames(doc)) {
            ScreenMenuSection* page = ScreenPageByName(doc, name.c_str());
            // EachDocument catches this, so the remaining pages of this document are left
            // unsearched and the next document is tried.
            if (!page) throw std::bad_alloc();
            if (MenuItemBase* item = ItemByCommandId(page, id)) return item;
        }
        return nullptr;
    });
}

PullDownMenu* MenuByHandle(const MenuGroupTable* table, const void* handle) {
    if (!table) return nullptr;
    for (const MenuReference* reference : SearchedReferences(table)) {
        PullDownMenu* menu = ReferencedMenu(table, *reference, nullptr);
        if (!menu) return nullptr;
        // The menu's own handle is compared before its sub-menus are searched, so a top-level
        // match costs no descent.
        if (menu->menuHandle == handle) return menu;
        if (PullDownMenu* sub = SubMenuByHandle(menu, handle)) return sub;
    }
    return nullptr;
}

std::vector<std::string> MenuBarNames(const MenuGroupTable* table) {
    std::vector<std::string> names;
    if (!table) return names;
    for (const MenuReference& reference : table->menuBarPairs) {
        PullDownMenu* menu = ReferencedMenu(table, reference, nullptr);
        // Stopping instead of skipping keeps positions aligned: name i in the result belongs to
        // menuBarPairs[i], which a caller can use as an index for the editing functions.
        if (!menu) break;
        // The markers are stripped from a copy, so the menu keeps its title with the mnemonics.
        std::string title = menu->title;
        MnemonicMarkersStrip(title);
        names.push_back(title);
    }
    return names;
}

// ---- Editing the menu bar --------------------------------------------------------------------------------

int MenuBarInsert(MenuGroupTable* table, const char* group, const char* section, int index) {
    if (!table || Empty(group) || Empty(section)) return 0;
    MenuDocument* document = MenuSetFind(table, group);
    if (!document || !DocNamedEntryFind(document, section)) return 0;
    // Both sides are folded for the comparison, so "Tools" and "TOOLS" count as the same group.
    // The reference itself is stored in the caller's spelling.
    const std::string folded = MenuUpper(group);
    const std::string sectionFolded = MenuUpper(section);
    for (const MenuReference& reference : table->menuBarPairs) {
        if (MenuUpper(reference.documentName) == folded && MenuUpper(reference.sectionName) == sectionFolded)
            return 0;
    }
    try {
        auto& bar = table->menuBarPairs;
        const std::size_t count = bar.size();
        // With 3 menus, index 2 gives 2 + 1 = 3, not above the count, and inserts before the last
        // one. Index 3 gives 4 and appends, as does any negative index, which is tested first so
        // that it never reaches the unsigned cast.
        const auto at =
            index < 0 || static_cast<std::size_t>(index) + 1 > count ? bar.end() : bar.begin() + index;
        bar.insert(at, MenuReference{group, section});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int MenuBarRemoveAt(MenuGroupTable* table, int index) {
    if (!table || index < 0 || static_cast<std::size_t>(index) >= table->menuBarPairs.size()) return 0;
    auto at = table->menuBarPairs.begin() + index;
    // The menu has to be detached while the reference still exists, because its two names are the
    // only way to find the menu.
    PullDownMenuAttach(ReferencedMenu(table, *at, nullptr), nullptr);
    table->menuBarPairs.erase(at);
    return 1;
}

int MenuBarReplaceAt(MenuGroupTable* table, int index, const char* group, const char* section) {
    if (!table || !group || !section || index < 0 ||
        static_cast<std::size_t>(index) >= table->menuBarPairs.size())
        return 0;
    // The new pair is checked before anything is written, so a refused call leaves the old
    // reference whole.
    if (!DocNamedEntryFind(MenuSetFind(table, group), section)) return 0;
    MenuReference& reference = table->menuBarPairs[static_cast<std::size_t>(index)];
    reference.documentName = group;
    reference.sectionName = section;
    return 1;
}

int MenuBarGroupDetach(MenuGroupTable* table, const char* group) {
    if (!table || !MenuSetFind(table, group)) return 0;
    auto& bar = table->menuBarPairs;
    for (auto it = bar.begin(); it != bar.end();) {
        if (it->documentName == group) {
            PullDownMenuAttach(ReferencedMenu(table, *it, nullptr), nullptr);
            // Erasing shifts the later references down, so the walk goes on from the iterator
            // erase returns and must not advance it as well.
            it = bar.erase(it);
        } else {
            ++it;
        }
    }
    // Both texts are cleared together so that MainReferenceEmpty holds. A leftover name would make
    // the id and handle searches stop at the main menu before they reach the bar.
    if (table->currentPopup.documentName == group) {
        table->currentPopup.documentName.clear();
        table->currentPopup.sectionName.clear();
    }
    return 1;
}

// The menu bar and the main reference are not touched here. MenuBarGroupDetach has to run earlier
// if they name the group, since it needs the document still loaded to detach the menus.
int MenuGroupRemove(MenuGroupTable* table, const char* group) {
    if (!table || !group) return 0;
    auto found = table->documents.find(MenuUpper(group));
    if (found == table->documents.end()) return 0;
    // The accelerator map points into the document's list: that entry goes first.
    for (auto it = table->accelerators.begin(); it != table->accelerators.end();) {
        // Entries are matched by the address of the list, not by key: AccelTableAdd files them
        // under the document's own spelling of its name, while documents is keyed by the folded
        // one.
        if (it->second == &found->second->accelerators) {
            it = table->accelerators.erase(it);
        } else {
            ++it;
        }
    }
    table->documents.erase(found);
    return 1;
}

// ---- Tool bars of all groups -----------------------------------------------------------------------------

namespace {

// 1 to go on, 0 when a callback stopped the walk.
int VisitDocument(MenuDocument* document, ToolBarVisit callback, void* argument) {
    const auto& bars = document->ToolBars;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        auto* bar = static_cast<ToolBarSection*>(bars[i]->section.get());
        // Bars without a window are passed over but still count as entries. Of three bars where
        // the third has no window, the callback sees the first two, both with last 0.
        if (!bar || !bar->window) continue;
        if (!callback(document, bar->window, argument, i + 1 == bars.size() ? 1 : 0)) return 0;
    }
    return 1;
}

}  // namespace

int MapForEachSafe(MenuGroupTable* table, ToolBarVisit callback, void* argument) {
    return MapForEachBracketed(table, callback, nullptr, nullptr, argument);
}

// The walk iterates the table's map directly, so the callbacks must not remove the document being
// visited.
int MapForEachBracketed(MenuGroupTable* table, ToolBarVisit callback, int (*before)(MenuDocument* document),
                        int (*after)(MenuDocument* document), void* argument) {
    if (!table || !callback) return 0;
    for (const auto& [name, document] : table->documents) {
        // A memory failure in any of the callbacks skips the rest of this document, its after call
        // included. The walk continues and can still answer 1.
        try {
            // The bracket depends on tool-bar entries, not on windows, so a document whose bars
            // have no window still gets before and after, with no callback between them.
            const bool bracket = !document->ToolBars.empty();
            if (bracket && before && !before(document.get())) return 0;
            // A stop from the callback leaves at once without calling after for this document, so
            // before and after pair up only in a walk that is not stopped.
            if (!VisitDocument(document.get(), callback, argument)) return 0;
            if (bracket && after && !after(document.get())) return 0;
        } catch (const std::bad_alloc&) {
            continue;
        }
    }
    return 1;
}

}  // namespace drafter
