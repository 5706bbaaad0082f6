// The window side's operations of a menu document: adding named sections with their aliases, finding
// sections and items by name, command id, tag and menu handle, item state, and the tag-keyed maps.
#include <cstring>
#include <new>

#include "app/menus/menu_document.h"

namespace drafter {

namespace {

// One probe serves the whole program, not one per document. Null, the initial state, means no
// probe is called.
MenuGrowthProbe g_growthProbe = nullptr;

// Called with a step number just before a container grows: 1 for an entry's first name, 2 for an
// alias, 3 for the collection, 4 for a tool bar record. The calls sit inside the try blocks, so a
// probe that throws std::bad_alloc takes the same path as a real allocation failure at that step.
void Grow(int step) {
    if (g_growthProbe) g_growthProbe(step);
}

bool Empty(const char* text) {
    return !text || !*text;
}

// The cast is unchecked, so T must be the section type that the given collection holds. The
// lookups below pair each collection with its type. An unknown name gives null.
template <typename T>
T* SectionOf(const MenuEntryList& list, const char* name) {
    MenuNamedEntry* entry = NamedEntryFind(list, name);
    return entry ? static_cast<T*>(entry->section.get()) : nullptr;
}

// Aliases are listed beside the first name of their entry, in collection order, so the result can
// be longer than the collection: entries {A, B} and {C} give A, B, C.
std::vector<std::string> AllNames(const MenuEntryList& list) {
    std::vector<std::string> names;
    for (const auto& entry : list) names.insert(names.end(), entry->names.begin(), entry->names.end());
    return names;
}

// Shared body of the two tool bar adders. The button is taken by reference and moved out only when
// it enters the items, so after a success the caller's pointer is null.
int AddButton(ToolBarSection* bar, std::unique_ptr<ToolButtonItem>& button,
              const ToolButtonRecord& description, bool atFront) {
    if (!bar || !button) return 0;
    try {
        std::unique_ptr<ToolButtonRecord> record;
        // A bar without a records object gets only the item. Otherwise a copy of the description
        // is stored beside it.
        if (bar->records) {
            Grow(4);
            record = std::make_unique<ToolButtonRecord>(description);
            auto& records = bar->records->records;
            // A front insert goes behind the first record, not before it. With records [R0, R1]
            // the new one lands as [R0, N, R1], while the items [X, Y] become [N, X, Y]. With no
            // records yet, begin() + 1 would be out of range, so end() is used.
            const auto at = atFront && records.size() >= 1 ? records.begin() + 1 : records.end();
            records.insert(at, std::move(record));
        }
        if (atFront) {
            bar->items.insert(bar->items.begin(), std::move(button));
        } else {
            bar->items.push_back(std::move(button));
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace

// Returns the probe that was installed, so a caller can put it back afterwards. Passing null turns
// probing off.
MenuGrowthProbe MenuGrowthProbeExchange(MenuGrowthProbe probe) {
    const MenuGrowthProbe previous = g_growthProbe;
    g_growthProbe = probe;
    return previous;
}

void MenuDocumentNameSet(MenuDocument* document, const char* name) {
    if (document) document->name = name ? name : "";
}

// ---- Adders -----------------------------------------------------------------------------------------------

int SectionAdd(MenuDocument* document, MenuEntryList* collection, std::unique_ptr<MenuObject>& content,
               const char* name) {
    if (!document || !collection || !content || !name) return 0;
    std::unique_ptr<MenuNamedEntry> entry;
    try {
        const std::string folded = MenuUpper(name);
        // The folded name is checked against the entries already in this collection only, so the
        // same name may exist in another one. A duplicate is refused before the content is moved,
        // so the caller keeps it.
        for (const auto& existing : *collection) {
            if (existing->HasName(folded)) return 0;
        }
        entry = std::make_unique<MenuNamedEntry>();
        Grow(1);
        entry->names.push_back(folded);
    } catch (const std::bad_alloc&) {
        return 0;  // the entry goes; the content stays the caller's
    }
    // Ownership changes hands here. Every failure above leaves the content with the caller, and
    // every failure below destroys it.
    entry->section = std::move(content);
    try {
        Grow(3);
        collection->push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return 0;  // the entry owned the content: both are gone
    }
    return 1;
}

int SectionAddNames(MenuDocument* document, MenuEntryList* collection, std::unique_ptr<MenuObject>& content,
                    const std::vector<std::string>& names) {
    if (names.empty() || !collection) return 0;
    // SectionAdd moves the content out and leaves the caller's pointer null, so the raw address is
    // kept to recognise the new entry afterwards.
    const MenuObject* held = content.get();
    // The first name decides whether the section is added at all. The remaining names only become
    // aliases of the same entry.
    if (!SectionAdd(document, collection, content, names.front().c_str())) return 0;
    MenuNamedEntry* entry = nullptr;
    for (const auto& candidate : *collection) {
        if (candidate->section.get() == held) entry = candidate.get();
    }
    if (!entry) return 0;
    try {
        for (std::size_t i = 1; i < names.size(); ++i) {
            const std::string alias = MenuUpper(names[i]);
            // A repeated alias is skipped without failing the call: names that fold to A, B, A
            // leave the entry with A and B.
            if (entry->HasName(alias)) continue;
            Grow(2);
            entry->names.push_back(alias);
        }
    } catch (const std::bad_alloc&) {
        return 0;  // the section stays added under the names it has
    }
    return 1;
}

int PullDownMenuAdd(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                    const std::vector<std::string>& names) {
    return document ? SectionAddNames(document, &document->PullDownMenus, content, names) : 0;
}

int CountedSectionAdd(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                      const std::vector<std::string>& descriptionNames) {
    return document ? SectionAddNames(document, &document->CountedSections, content, descriptionNames) : 0;
}

int ScreenPageAdd(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                  const std::vector<std::string>& names) {
    return document ? SectionAddNames(document, &document->ScreenPages, content, names) : 0;
}

int ButtonMenuAdd(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                  const std::vector<std::string>& names) {
    return document ? SectionAddNames(document, &document->ButtonMenus, content, names) : 0;
}

int AreaSection16Add(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                     const std::vector<std::string>& names) {
    return document ? SectionAddNames(document, &document->AreaSections16, content, names) : 0;
}

int AreaSection20Add(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                     const std::vector<std::string>& names) {
    return document ? SectionAddNames(document, &document->AreaSections20, content, names) : 0;
}

int ToolBarAddNamed(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                    const std::vector<std::string>& names) {
    return document ? SectionAddNames(document, &document->ToolBars, content, names) : 0;
}

int ToolBarAdd(MenuDocument* document, std::unique_ptr<MenuObject>& content, const char* name) {
    return document ? SectionAdd(document, &document->ToolBars, content, name) : 0;
}

int ToolBarAddButton(ToolBarSection* bar, std::unique_ptr<ToolButtonItem>& button,
                     const ToolButtonRecord& description) {
    return AddButton(bar, button, description, true);
}

int ToolBarAppendButton(ToolBarSection* bar, std::unique_ptr<ToolButtonItem>& button,
                        const ToolButtonRecord& description) {
    return AddButton(bar, button, description, false);
}

// Removes the first bar whose window matches. Erasing the entry destroys its section too, so
// pointers to that bar are dead afterwards. The loop returns at once because the erase invalidates
// its iterator.
int ToolBarRemoveByWindow(MenuDocument* document, const void* window) {
    if (!document) return 0;
    auto& bars = document->ToolBars;
    for (auto it = bars.begin(); it != bars.end(); ++it) {
        const auto* bar = static_cast<const ToolBarSection*>((*it)->section.get());
        if (bar && bar->window == window) {
            bars.erase(it);
            return 1;
        }
    }
    return 0;
}

// ---- Lookups ----------------------------------------------------------------------------------------------

ScreenMenuSection* ScreenPageByName(const MenuDocument* document, const char* name) {
    return document ? SectionOf<ScreenMenuSection>(document->ScreenPages, name) : nullptr;
}

StringListSectionA* AreaSection20ByName(const MenuDocument* document, const char* name) {
    return document ? SectionOf<StringListSectionA>(document->AreaSections20, name) : nullptr;
}

StringListSectionB* AreaSection16ByName(const MenuDocument* document, const char* name) {
    return document ? SectionOf<StringListSectionB>(document->AreaSections16, name) : nullptr;
}

std::vector<std::string> ScreenPageNames(const MenuDocument* document) {
    return document ? AllNames(document->ScreenPages) : std::vector<std::string>();
}

std::vector<std::string> ToolBarNames(const MenuDocument* document) {
    return document ? AllNames(document->ToolBars) : std::vector<std::string>();
}

// Searches one level only and takes the first match. Popup items are compared like the others,
// unlike in the tree search below.
MenuItemBase* ItemByCommandId(const MenuSectionBase* list, std::uint32_t id) {
    if (!list) return nullptr;
    for (const auto& item : list->items) {
        if (item->commandId == id) return item.get();
    }
    return nullptr;
}

// Depth-first search in item order. A popup's own command id is never compared, only its contents.
// For [popup 5 containing 7, plain 5], searching for 5 enters the popup, finds nothing, and
// returns the plain item.
PullDownItem* ItemInTreeByCommandId(const PullDownMenu* list, std::uint32_t id) {
    if (!list) return nullptr;
    for (const auto& base : list->items) {
        auto* item = static_cast<PullDownItem*>(base.get());
        if (item->flags & kMenuFlagPopup) {
            // A popup without a submenu passes null down, which the check at the top turns into
            // "not found", and the search goes on with the next item.
            if (PullDownItem* found = ItemInTreeByCommandId(item->submenu.get(), id)) return found;
        } else if (item->commandId == id) {
            return item;
        }
    }
    return nullptr;
}

// Same walk as the command id search, so a popup's own tag is not matched. The tag is compared as
// given, without the folding that TagKnown applies.
PullDownItem* ItemByTagInTree(const PullDownMenu* list, const char* tag) {
    if (!list || !tag) return nullptr;
    for (const auto& base : list->items) {
        auto* item = static_cast<PullDownItem*>(base.get());
        if (item->flags & kMenuFlagPopup) {
            if (PullDownItem* found = ItemByTagInTree(item->submenu.get(), tag)) return found;
        } else if (item->tag == tag) {
            return item;
        }
    }
    return nullptr;
}

// Looks only at menus below the given list, so the handle of the list itself is not found. A
// submenu is tested before its own children. A null handle matches the first submenu that has none
// attached.
PullDownMenu* SubMenuByHandle(const PullDownMenu* list, const void* handle) {
    if (!list) return nullptr;
    for (const auto& base : list->items) {
        auto* item = static_cast<PullDownItem*>(base.get());
        if (!(item->flags & kMenuFlagPopup) || !item->submenu) continue;
        if (item->submenu->menuHandle == handle) return item->submenu.get();
        if (PullDownMenu* found = SubMenuByHandle(item->submenu.get(), handle)) return found;
    }
    return nullptr;
}

// The index is zero-based and follows the order in which the menus were added. The document keeps
// ownership of the returned menu.
PullDownMenu* PullDownMenuTree(const MenuDocument* document, int index) {
    if (!document || index < 0 || static_cast<std::size_t>(index) >= document->PullDownMenus.size())
        return nullptr;
    return static_cast<PullDownMenu*>(
        document->PullDownMenus[static_cast<std::size_t>(index)]->section.get());
}

void* PullDownMenuHandle(const PullDownMenu* menu) {
    return menu ? menu->menuHandle : nullptr;
}

void PullDownMenuAttach(PullDownMenu* menu, void* handle) {
    if (menu) menu->menuHandle = handle;
}

// ---- Item state -------------------------------------------------------------------------------------------

int PullDownItemSetSubMenu(PullDownItem* item, std::unique_ptr<PullDownMenu> list) {
    // The list is taken by value, so a refused call destroys it, unlike the adders that leave the
    // content with the caller. On success the former submenu is destroyed, and a null list just
    // clears it.
    if (!item || !(item->flags & kMenuFlagPopup)) return 0;
    item->submenu = std::move(list);
    return 1;
}

int PullDownItemSetBitmapName(PullDownItem* item, const char* name) {
    if (!item || Empty(name)) return 0;
    item->SetBitmapName(name);
    return 1;
}

// Hands back the replaced bitmap and releases nothing itself. Null can mean either that the item
// was refused or that it had no bitmap before.
void* PullDownItemSetBitmap(PullDownItem* item, void* bitmap) {
    if (!item || !(item->flags & kMenuFlagBitmap)) return nullptr;
    void* previous = item->cachedBitmap;
    item->cachedBitmap = bitmap;
    return previous;
}

// ---- Maps -------------------------------------------------------------------------------------------------

int TagKnown(const MenuDocument* document, const char* tag) {
    if (!document || !tag) return 0;
    const std::string folded = MenuUpper(tag);
    // Only the presence of the key counts, so a tag mapped to 0 is known. Both maps are searched
    // with the folded tag, so their keys must be folded as well.
    if (document->tagMap.count(folded)) return 1;
    if (document->HelpStrings.empty()) return 0;
    return document->HelpStrings.count(folded) ? 1 : 0;
}

void TagMapSet(MenuDocument* document, const char* tag, std::uint32_t value) {
    if (!document || !tag) return;
    try {
        // Setting a tag again overwrites its value.
        document->tagMap[MenuUpper(tag)] = value;
    } catch (const std::bad_alloc&) {
    }
}

int ImageIndexAdd(MenuDocument* document, const char* name, std::uint32_t firstOffset,
                  std::uint32_t secondOffset) {
    if (!document || !name) return 0;
    try {
        // The entry is filled before the map is touched, so a failed allocation here leaves the
        // index as it was. The name is used unfolded as the key, and an existing entry under it is
        // replaced.
        auto entry = std::make_unique<ImageIndexEntry>();
        entry->largeOffset = firstOffset;
        entry->smallOffset = secondOffset;
        document->imageIndex[name] = std::move(entry);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Rewrites the text in place: "&Cut && Paste&" becomes "Cut & Paste".
void MnemonicMarkersStrip(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A marker drops itself and keeps what follows; "&&" keeps one '&'. A last '&' is dropped.
        if (text[i] == '&') {
            // The increment consumes the kept character, so the second '&' of a pair is not read
            // as a new marker. Thus "&&&X" gives "&X".
            if (i + 1 < text.size()) out.push_back(text[++i]);
            continue;
        }
        out.push_back(text[i]);
    }
    text = out;
}

}  // namespace drafter
