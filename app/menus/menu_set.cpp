// The menu set's least form: a map by upper-cased name.
#include "app/menus/menu_set.h"

namespace drafter {

MenuSet& MenuSetOfSession() {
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
    std::string key = MenuUpper(document->name);
    if (set->documents.count(key)) return 0;
    set->documents[key] = std::move(document);
    return 1;
}

void MenuSetClear(MenuSet* set) {
    if (!set) return;
    set->documents.clear();
    set->nextCommandId = kMenuFirstCommandId;
}

}  // namespace drafter
