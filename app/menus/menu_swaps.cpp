// Menu swap texts, positional item texts and the redraw of the side screen menu.
#include "app/menus/menu_swaps.h"

#include <sys/stat.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "app/engine_startup.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_assign.h"
#include "app/menus/menu_entry_texts.h"
#include "app/menus/menu_files.h"
#include "commands/display/tablet_menu.h"

namespace drafter {

namespace {

// Turns short swap and item texts into changes of the session's menus. MenuSwapCommand cuts one
// word from the text, splits it at '=' and the value's dot, and lets the first letter choose
// between menu bar, screen pages and button menus. A dot before the '=' marks the positional form,
// which it leaves to MenuItemStatePositional. After a successful change the caller-visible display
// follows: the menu bar through FrameMenusSwitch, the screen page through ScreenMenuRedraw.
// Picture folders are looked up once per document and kept here for as long as documents point at
// them.
PopupMenuShowHook g_popupShow = nullptr;
// The picture folders found, by upper-cased group name (the nodes stay put: documents point at them).
std::map<std::string, std::string> g_itemModules;

// The text up to its first blank, else up to its first line end.
std::string SwapWord(const char* text) {
    const char* blank = std::strchr(text, ' ');
    if (blank) return std::string(text, blank);
    return std::string(text, std::strcspn(text, "\r\n"));
}

// A number with C prefixes (0x hex, 0 octal): 1, or 0 when the text is not one whole number.
int NumberRead(const std::string& digits, long* value) {
    // The first character must be a digit because strtol itself would also take leading blanks and
    // a sign.
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits[0])))) return 0;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(digits.c_str(), &end, 0);
    // The upper limit lets callers cast the value to int without loss. With base 0, "010" reads as
    // 8, while "08" is refused because strtol stops before the 8.
    if (errno != 0 || !end || *end != '\0' || n > 0x7FFFFFFFL) return 0;
    *value = n;
    return 1;
}

// Reads "P<menu>.<position>=" at the head of word: 1 with both numbers.
int PositionalHead(const std::string& word, long* menu, long* position) {
    if (word.empty() || (word[0] != 'P' && word[0] != 'p')) return 0;
    const std::size_t dot = word.find('.');
    const std::size_t equal = word.find('=');
    if (dot == std::string::npos || equal == std::string::npos || dot > equal) return 0;
    // For "P0.3=#?" the dot is at 2 and the '=' at 4, so the parts read are "0" and "3". An empty
    // part, as in "P.3=", fails in NumberRead.
    return NumberRead(word.substr(1, dot - 1), menu) &&
           NumberRead(word.substr(dot + 1, equal - dot - 1), position);
}

}  // namespace

PopupMenuShowHook PopupMenuShowHookSet(PopupMenuShowHook hook) {
    // The previous hook goes back to the caller, who can reinstall it later.
    const PopupMenuShowHook old = g_popupShow;
    g_popupShow = hook;
    return old;
}

int ImageMenuDisplay() {
    return 0;
}

int MenuSwapCommand(const char* text) {
    if (!text) return 0;
    const std::string word = SwapWord(text);
    const std::size_t dot = word.find('.');
    const std::size_t equal = word.find('=');
    if (word.empty() || equal == std::string::npos || equal < 1) return 0;
    // With a dot before the '=' the word is a positional or named item text, not a swap, so
    // nothing is changed.
    if (dot != std::string::npos && dot != 0 && dot < equal) return 0;

    enum class Form { kPlain, kInsert, kRemove, kPopup } form = Form::kPlain;
    std::size_t valueAt = equal + 1;
    if (valueAt < word.size()) {
        const char sign = word[valueAt];
        if (sign == '+') {
            form = Form::kInsert;
            ++valueAt;
        } else if (sign == '-') {
            form = Form::kRemove;
            ++valueAt;
        } else if (sign == '*' && valueAt + 1 == word.size()) {
            // The asterisk counts only as the last character; in "P0=*X" it stays part of the
            // section name and the form remains plain.
            form = Form::kPopup;
            ++valueAt;
        }
    }
    std::string group, section;
    // valueAt is at most word.size(), where find and substr are still valid, so "S=" or "P2=-"
    // gives an empty section instead of an exception.
    const std::size_t valueDot = word.find('.', valueAt);
    if (dot == std::string::npos || dot <= 1 || valueDot == std::string::npos) {
        section = word.substr(valueAt);
    } else {
        // "P3=+DRAFTER.DRAW" has valueAt 4 and its dot at 11: the group is "DRAFTER" and the
        // section "DRAW".
        group = word.substr(valueAt, valueDot - valueAt);
        section = word.substr(valueDot + 1);
    }
    // The current group is filled in only for a named section, so "S=" keeps both parts empty and
    // still means going back.
    if (group.empty() && !section.empty()) group = MenuCurrentGroupName();

    MenuGroupTable& table = MenuSetOfSession();
    long number = 0;
    // The digits lie between the letter and the '='. "S=MAIN" has none, so numbered is false and
    // number stays 0.
    const bool numbered = NumberRead(word.substr(1, equal - 1), &number) != 0;
    switch (std::toupper(static_cast<unsigned char>(word[0]))) {
        case 'I':
            if (section != kImageMenuMarker) {
                (void)ScreenPagePush(&table, group.c_str(), section.c_str());
                return 0;
            }
            return ImageMenuDisplay();
        case 'P': {
            if (!numbered) return 0;
            // Menus count from 1 in the text and from 0 in the table: "P3" is index 2.
            const int index = static_cast<int>(number) - 1;
            int done = 0;
            switch (form) {
                case Form::kPlain:
                    if (!group.empty() && !section.empty())
                        done = MenuBarReplaceAt(&table, index, group.c_str(), section.c_str());
                    break;
                case Form::kInsert:
                    if (!group.empty() && !section.empty())
                        done = MenuBarInsert(&table, group.c_str(), section.c_str(), index);
                    break;
                case Form::kRemove:
                    done = MenuBarRemoveAt(&table, index);
                    break;
                case Form::kPopup:
                    if (number == 0 && g_popupShow && table.currentPopupHandle)
                        (void)g_popupShow(table.currentPopupHandle.get(), kPopupTrackRightButton);
                    break;
            }
            // The frame's menus are switched only when the table really changed; a refused or
            // incomplete swap leaves them alone.
            if (done) (void)FrameMenusSwitch(&table);
            return 0;
        }
        case 'S':
            if (section.empty()) {
                // The front page is the one shown. The last remaining page is never popped here,
                // so going back from it does nothing.
                if (table.screenPages.pages.size() < 2) return 0;
                table.screenPages.pages.pop_front();
            } else if (!ScreenPageSelect(&table, group.c_str(), section.c_str())) {
                // A page that was not found or not pushed ends here, before the redraw.
                return 0;
            }
            ScreenMenuRedraw();
            return 0;
        case 'T':
            if (numbered && number >= 1 && number <= 4)
                (void)MacroMenuSelect(&table, group.c_str(), section.c_str(), static_cast<int>(number) - 1);
            return 0;
        default:
            return 0;
    }
}

int MenuPositionalTextIs(const char* text) {
    long menu = 0, position = 0;
    // Only the head is checked, so "P1.3=xyz" also answers 1.
    return text && PositionalHead(SwapWord(text), &menu, &position);
}

int MenuItemStatePositional(const char* text, std::string* result) {
    if (!text) return 0;
    const std::string word = SwapWord(text);
    long menu = 0, position = 0;
    if (!PositionalHead(word, &menu, &position)) return 0;
    const std::size_t equal = word.find('=');
    const std::string value = word.substr(equal + 1);
    const std::size_t hash = value.find('#');
    // A '#' is accepted only as the first mark and directly before '?'. "P0.3=~#?" is refused as a
    // whole, before any state is touched.
    if (hash != std::string::npos && (hash != 0 || value.size() < 2 || value[1] != '?')) return 0;
    int request = 0;
    std::string answer;
    bool query = false;
    for (char c : value) {
        if (c == '!') {
            request |= kItemRequestBang;
        } else if (c == '~') {
            request |= kItemRequestTilde;
        } else if (c == '#') {
            // The head including the '=' starts the answer, so "P0.3=#?" can answer "P0.3=~",
            // which this function accepts as a setting text in turn.
            answer = word.substr(0, equal + 1);
        } else if (c == '?') {
            query = true;
            break;
        }
    }
    // Unlike the swap texts, the menu number is used as the index unchanged: "P1" is index 1 here
    // but index 0 in MenuSwapCommand.
    const int menuIndex = static_cast<int>(menu), itemPosition = static_cast<int>(position);
    if (!query) return MenuItemStateSetByPosition(menuIndex, itemPosition, request) ? 1 : 0;
    std::uint32_t flags = 0;
    if (!MenuItemStateGetByPosition(menuIndex, itemPosition, &flags)) return 0;
    if (flags & kItemStateTilde) answer += '~';
    if (flags & kItemStateBang) answer += '!';
    // The answer is handed over only after the item's state was read; on failure *result keeps its
    // old content.
    if (result) *result = answer;
    return 1;
}

void ScreenMenuRedraw() {
    const ScreenMenuState& menu = ScreenMenuStateCurrent();
    if (menu.disabled || menu.rows <= 0) return;
    const MenuGroupTable& table = MenuSetOfSession();
    for (int n = 0; n < menu.rows; ++n) ScreenMenuLineDraw(n, ScreenMenuLineText(&table, n));
}

// ---- Screen pages and the groups ------------------------------------------------------------------------

ScreenMenuSection* ScreenPageFind(const MenuDocument* document, const char* name) {
    if (!document || !name) return nullptr;
    MenuNamedEntry* entry = NamedEntryFind(document->screenSections, name);
    // The cast relies on screenSections holding nothing but ScreenMenuSection objects.
    return entry ? static_cast<ScreenMenuSection*>(entry->section.get()) : nullptr;
}

int ScreenPageSelect(MenuGroupTable* table, const char* group, const char* name) {
    if (!table || !group || !name) return 0;
    // An unknown group may give a null document, which ScreenPageFind accepts, so both a missing
    // group and a missing page end as 0.
    const ScreenMenuSection* page = ScreenPageFind(MenuSetFind(table, group), name);
    return page ? ScreenPagePush(&table->screenPages, page) : 0;
}

const std::string* ItemModuleLoad(MenuDocument* document) {
    if (!document || document->name.empty()) return nullptr;
    // A folder found earlier is returned without looking at the disk again; a failed search is not
    // remembered and is repeated at the next call.
    if (document->resourceModule) return static_cast<const std::string*>(document->resourceModule);
    const std::string support = ProgramStartupState().supportDirectory;
    const std::string& group = document->name;
    // Only the support directory: a qualified path ending in '/'; a group name cannot leave it.
    if (support.empty() || support[0] != '/' || support.back() != '/') return nullptr;
    if (group.find('/') != std::string::npos || group == "." || group == "..") return nullptr;
    const std::string folder = support + kItemModuleFolder + group + "/";
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return nullptr;
    std::string& kept = g_itemModules[MenuUpper(group)];
    // The document keeps only a pointer to this string, so the map entry must not be erased while
    // a document still uses it.
    kept = folder;
    document->resourceModule = &kept;
    return &kept;
}

int MenuGroupsForEach(MenuGroupTable* table) {
    if (!table) return 0;
    int all = 1;
    for (auto& [name, document] : table->documents) {
        (void)ItemModuleLoad(document.get());
        // A failed save is noted but the remaining documents are still handled. A missing picture
        // folder does not count as a failure.
        if (!MenuToolBarsSave(document.get())) all = 0;
    }
    return all;
}

}  // namespace drafter
