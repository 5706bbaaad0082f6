// The session's menu set in its least form: the loaded menu documents by upper-cased group name and the
// command-id counter (from kMenuFirstCommandId upwards) that tool bars and menus take their ids from.
//
//     MenuSet& set = MenuSetOfSession();
//     if (MenuDocument* doc = MenuDocumentOpen(&set, "drafter")) ...   // menu_files.h
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/menus/menu_document.h"

namespace drafter {

inline constexpr std::uint32_t kMenuFirstCommandId = 500;

struct MenuSet {
    std::map<std::string, std::unique_ptr<MenuDocument>> documents;  // upper-cased name -> document
    std::uint32_t nextCommandId = kMenuFirstCommandId;
};

// The session's one set.
MenuSet& MenuSetOfSession();
// The document of that name (compared upper-cased), or null.
MenuDocument* MenuSetFind(const MenuSet* set, const char* name);
// Takes the document into the set under its upper-cased name: 1, or 0 (document kept by the caller) when
// the name is empty or taken.
int MenuSetAddDocument(MenuSet* set, std::unique_ptr<MenuDocument>& document);
// Deletes every document and resets the id counter.
void MenuSetClear(MenuSet* set);

}  // namespace drafter
