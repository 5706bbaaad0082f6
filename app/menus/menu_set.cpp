// The session's menu set (menu_set.h).
#include "app/menus/menu_set.h"

#include <cstring>

#include "app/menus/frame_menus.h"
#include "app/menus/menu_files.h"
#include "app/menus/menu_swaps.h"

namespace drafter {

namespace {

bool Empty(const char* text) {
    return !text || !*text;
}

void PairListAdd(RecentPairList* list, MenuPair pair) {
    // A maxCount of 0 means no limit. A pair already in the list is added again and not moved, so
    // repeated selections also push older ones out.
    if (list->maxCount > 0 && list->pairs.size() >= list->maxCount) list->pairs.pop_back();
    list->pairs.push_front(std::move(pair));
}

// A copy of a screen-menu line: its class and texts.
std::unique_ptr<MenuItemBase> ScreenItemCopy(const MenuItemBase& item) {
    // The class code decides which cast is valid. Every other class is copied as a plain
    // MenuItemBase, so only the base part of such an item reaches the page.
    if (item.ClassCode() == kMenuClassPairTextItem) {
        const auto& pair = static_cast<const PairTextItem&>(item);
        auto copy = std::make_unique<PairTextItem>(pair.firstText, pair.secondText, pair.thirdText, pair.fourthText);
        // The constructor takes only the four texts, so the command id has to be carried over
        // separately for the copied line to stay findable by id.
        copy->commandId = pair.commandId;
        return copy;
    }
    auto copy = std::make_unique<MenuItemBase>();
    *copy = item;
    return copy;
}

// The tag must arrive upper-cased, since only the item's side is folded here; MenuItemFindByTag
// does this once for the whole search.
PopupMenuItem* FindTagIn(const PopupMenuSection* section, const std::string& tag) {
    if (!section) return nullptr;
    for (const auto& base : section->items) {
        auto* item = static_cast<PopupMenuItem*>(base.get());
        // The item is tested before its submenu, so an item that opens a submenu can be found by
        // its own tag.
        if (MenuUpper(item->tag) == tag) return item;
        if (item->submenu)
            if (PopupMenuItem* found = FindTagIn(item->submenu.get(), tag)) return found;
    }
    return nullptr;
}

MenuItemBase* FindIdIn(const PopupMenuSection* section, std::uint32_t id) {
    if (!section) return nullptr;
    for (const auto& base : section->items) {
        auto* item = static_cast<PopupMenuItem*>(base.get());
        // An item that opens a submenu is never returned for its own id; only the items below it
        // can match. Separators are passed over even when their id is equal.
        if (item->submenu) {
            if (MenuItemBase* found = FindIdIn(item->submenu.get(), id)) return found;
        } else if (item->commandId == id && !(item->flags & kMenuFlagSeparator)) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace

MenuSet::MenuSet() = default;
MenuSet::~MenuSet() {
    // The tool bars' models are kept by section: they go with their documents.
    for (auto& [name, document] : documents) ToolBarModelsDrop(document.get());
}

MenuSet& MenuSetOfSession() {
    // The set is built at the first call and lives until the program ends, when its destructor
    // still drops the tool-bar models.
    static MenuSet set;
    return set;
}

MenuDocument* MenuSetFind(const MenuSet* set, const char* name) {
    if (!set || !name) return nullptr;
    auto found = set->documents.find(MenuUpper(name));
    return found == set->documents.end() ? nullptr : found->second.get();
}

int MenuSetAddDocument(MenuSet* set, std::unique_ptr<MenuDocument>& document) {
    if (!set || !document || document->name.empty()) return 0;
    // The folded name is only the key; the document keeps its own spelling. "Drafter" and
    // "DRAFTER" therefore collide, and the second one is refused.
    std::string key = MenuUpper(document->name);
    auto found = set->documents.find(key);
    if (found != set->documents.end()) return found->second.get() == document.get() ? 1 : 0;
    // From here the set owns the document and the caller's pointer is null, so the caller must go
    // through MenuSetFind to reach it again.
    set->documents[key] = std::move(document);
    return 1;
}

void MenuSetClear(MenuSet* set) {
    if (!set) return;
    (void)MenuGroupsForEach(set);
    // The models are kept by section, so they have to go while the sections still exist, before
    // documents is cleared.
    for (auto& [name, document] : set->documents) ToolBarModelsDrop(document.get());
    // All three counters meet at the base, so the next build of the menus hands out the same ids
    // again. An id remembered from before the clear may then mean another item.
    set->firstCommandId = set->nextCommandId = set->baseCommandId;
    set->documents.clear();
    set->currentPopup = MenuPair{};
    set->menuBarPairs.clear();
    for (RecentPairList& list : set->recent) list.pairs.clear();
    set->screenPages.pages.clear();
    set->screenPageStack.clear();
    // These are bare pointers to lists inside the documents deleted above, so no entry may outlive
    // this call.
    set->accelerators.clear();
    set->currentPopupHandle.reset();
}

// ---- Pairs -----------------------------------------------------------------------------------------------

int MenuBarPairAdd(MenuSet* set, const char* documentName, const char* popupName, const char* positionName) {
    // Only the document is checked; the pop-up section need not exist yet, unlike in
    // MenuCurrentPopupSet.
    if (!set || Empty(documentName) || !popupName || !MenuSetFind(set, documentName)) return 0;
    MenuPair pair{documentName, popupName};
    if (!Empty(positionName)) {
        const std::string position = MenuUpper(positionName);
        bool documentInBar = false;
        // This asks whether the new pair's own document is in the bar, not the position's. With a
        // bar of A, B, adding a pair of A at position B gives A, A, B, while adding a pair of C at
        // position B appends it: A, B, C.
        for (const MenuPair& p : set->menuBarPairs) documentInBar |= MenuUpper(p.documentName) == MenuUpper(documentName);
        if (documentInBar) {
            for (auto it = set->menuBarPairs.begin(); it != set->menuBarPairs.end(); ++it) {
                if (MenuUpper(it->documentName) == position) {
                    set->menuBarPairs.insert(it, std::move(pair));
                    // The insert invalidates the iterator, so the loop must end here.
                    return 1;
                }
            }
        }
    }
    set->menuBarPairs.push_back(std::move(pair));
    return 1;
}

int MenuCurrentPopupSet(MenuSet* set, const char* documentName, const char* popupName) {
    MenuDocument* document = MenuSetFind(set, documentName);
    if (!document || !popupName || !DocNamedEntryFind(document, popupName)) return 0;
    set->currentPopup = MenuPair{documentName, popupName};
    return 1;
}

PopupMenuSection* MenuCurrentPopup(const MenuSet* set) {
    if (!set) return nullptr;
    // The pop-up is kept by name and looked up each time, so it turns null by itself once its
    // document is unloaded.
    MenuDocument* document = MenuSetFind(set, set->currentPopup.documentName.c_str());
    return document ? DocNamedEntryFind(document, set->currentPopup.sectionName.c_str()) : nullptr;
}

int RecentPairAdd(MenuSet* set, const char* documentName, const char* sectionName, RecentPairList* list) {
    if (!set || !list || !sectionName || !MenuSetFind(set, documentName)) return 0;
    PairListAdd(list, MenuPair{documentName, sectionName});
    return 1;
}

int MacroMenuSelect(MenuSet* set, const char* documentName, const char* sectionName, int index) {
    if (!set || index < 0 || index > 3) return 0;
    // Indexes 0..3 land on recent[1] to recent[4]; the bound above keeps the selection out of the
    // neighbouring lists.
    return RecentPairAdd(set, documentName, sectionName, &set->recent[kMenuMacroListFirst + index]);
}

MacroListSection* MacroMenuCurrent(const MenuSet* set, int index) {
    if (!set || index < 0 || index > 3) return nullptr;
    const RecentPairList& list = set->recent[kMenuMacroListFirst + index];
    if (list.pairs.empty()) return nullptr;
    // The front is the latest selection. If its document is gone, the older pairs behind it are
    // not tried.
    const MenuPair& pair = list.pairs.front();
    return DocNamedEntryFindAlt(MenuSetFind(set, pair.documentName.c_str()), pair.sectionName.c_str());
}

// ---- Screen pages ----------------------------------------------------------------------------------------

int ScreenPagePush(ScreenPageList* list, const ScreenMenuSection* section) {
    if (!list || !section) return 0;
    // The tail goes before the newest page is read. At the default limit of 8 that newest page is
    // still in front to be copied.
    if (list->maxCount > 0 && list->pages.size() >= list->maxCount) list->pages.pop_back();
    auto page = std::make_unique<ScreenMenuSection>();
    page->name = kScreenPageName;
    page->page = 1;
    if (!list->pages.empty()) {
        const ScreenMenuSection& newest = *list->pages.front();
        // The new page keeps the newest page's number; the section's own number serves only as the
        // first line to overwrite.
        page->page = newest.page;
        for (const auto& item : newest.items) page->items.push_back(ScreenItemCopy(*item));
        // Item i of the given section goes to line page + i (lines from 1), or after the last line.
        const long first = section->page > 0 ? section->page : 1;
        for (std::size_t i = 0; i < section->items.size(); ++i) {
            const long line = first + static_cast<long>(i);
            if (line >= 1 && static_cast<std::size_t>(line) <= page->items.size())
                page->items[static_cast<std::size_t>(line - 1)] = ScreenItemCopy(*section->items[i]);
            else
                page->items.push_back(ScreenItemCopy(*section->items[i]));
        }
    } else {
        page->page = section->page;
        for (const auto& item : section->items) page->items.push_back(ScreenItemCopy(*item));
    }
    // The page holds copies of the lines only, so it stays valid after the section's document is
    // unloaded.
    list->pages.push_front(std::move(page));
    return 1;
}

// ---- Qualified names -------------------------------------------------------------------------------------

void* MenuQualifiedCall(MenuSet* set, const char* qualifiedName, void* (*operation)(MenuDocument*, const char*)) {
    if (!set || !qualifiedName || !operation) return nullptr;
    const char* dot = std::strchr(qualifiedName, '.');
    // A dot at either end is refused, while later dots stay in the name: "A.B.C" asks document A
    // for "B.C".
    if (!dot || dot == qualifiedName || !dot[1]) return nullptr;
    MenuDocument* document = MenuSetFind(set, std::string(qualifiedName, dot).c_str());
    return document ? operation(document, dot + 1) : nullptr;
}

// ---- Accelerators ----------------------------------------------------------------------------------------

int AcceleratorEntryMatches(const AcceleratorRecord* record, std::uint32_t key, std::uint32_t modifiers) {
    // Only the record's flags are masked, not the caller's modifiers. Flags 11 give 11 & 7 = 3 and
    // match modifiers 3, but modifiers 11 match no record.
    return record && record->key == key && (record->flags & kAccelModifierMask) == modifiers ? 1 : 0;
}

int AccelTableAdd(MenuSet* set, const char* documentName) {
    MenuDocument* document = MenuSetFind(set, documentName);
    if (!document) return 0;
    // The map borrows the list, so the entry must be removed before the document is deleted.
    // Adding the same document again just rewrites its entry.
    set->accelerators[document->name] = &document->accelerators;
    return 1;
}

const AcceleratorRecord* AccelFind(const MenuSet* set, std::uint32_t key, std::uint32_t modifiers) {
    if (!set) return nullptr;
    for (const auto& [name, list] : set->accelerators) {
        if (!list) continue;
        // Lists come in order of document name and records in list order, so the first match hides
        // a later one with the same key and modifiers.
        for (const auto& record : *list)
            if (AcceleratorEntryMatches(record.get(), key, modifiers)) return record.get();
    }
    return nullptr;
}

PopupMenuItem* MenuItemFindByTag(const MenuSet* set, const char* tag, MenuDocument** document) {
    // An empty tag is refused because it would equal the tag of the first item that has none.
    if (!set || Empty(tag)) return nullptr;
    const std::string upper = MenuUpper(tag);
    for (const MenuPair& pair : set->menuBarPairs) {
        MenuDocument* doc = MenuSetFind(set, pair.documentName.c_str());
        if (PopupMenuItem* item = FindTagIn(DocNamedEntryFind(doc, pair.sectionName.c_str()), upper)) {
            if (document) *document = doc;
            return item;
        }
    }
    return nullptr;
}

MenuItemBase* MenuItemFindById(const MenuSet* set, std::uint32_t id) {
    // There is no check against the table's id range here, unlike in MenuBarItemByCommandId; only
    // 0 is turned away.
    if (!set || id == 0) return nullptr;
    for (const MenuPair& pair : set->menuBarPairs) {
        MenuDocument* doc = MenuSetFind(set, pair.documentName.c_str());
        if (MenuItemBase* item = FindIdIn(DocNamedEntryFind(doc, pair.sectionName.c_str()), id)) return item;
    }
    // The bar has been searched before the current pop-up, the reverse of the order in
    // MenuBarItemByCommandId, so on a shared id the two can return different items.
    if (MenuItemBase* item = FindIdIn(MenuCurrentPopup(set), id)) return item;
    for (const auto& [name, document] : set->documents) {
        for (const auto& entry : document->toolBarSections) {
            // The cast relies on toolBarSections holding nothing but tool bars. Their items are a
            // flat list, so no descent is needed.
            auto* bar = static_cast<ToolBarSection*>(entry->section.get());
            for (const auto& item : bar->items)
                if (item->commandId == id) return item.get();
        }
    }
    return nullptr;
}

}  // namespace drafter
