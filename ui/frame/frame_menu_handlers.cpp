// The main frame's menu handlers: status texts and help of highlighted items, the pull-down fill, the tool
// windows hidden and shown with the frame, and the small command and update handlers.
#include "ui/frame/frame_menu_handlers.h"

#include <algorithm>

#include "app/application.h"
#include "app/frame_commands.h"
#include "devices/key_queue.h"

namespace drafter {

namespace {

// Decides what the main frame's menus show and do, on plain menu models, so a toolkit layer has
// only to apply the answers. Highlighting an item records its tag and group in a tracking record,
// which the help handler reads later to choose a topic. Opening a pull-down pairs the model's
// items with those of its menu section, collects the changes and applies them to the model. The
// remaining functions are small rules for tool windows, commands and button images, and keep no
// state here.
constexpr std::uint32_t kNoItemId = 0xFFFFFFFF;  // a sub-menu position has no identifier

MenuTracking g_tracking;

std::string RecentTagText() {
    char buffer[128];
    if (ResStringLoad(kStringRecentTag, "", buffer, sizeof buffer) <= 0) return kRecentTagDefault;
    return buffer;
}

// Both ends count. A null table, or one whose first id lies above its next id, holds no commands.
bool InCommandRange(const MenuGroupTable* table, std::uint32_t id) {
    return table && table->firstCommandId <= table->nextCommandId && id >= table->firstCommandId &&
           id <= table->nextCommandId;
}

// The pop-up value lies above the recent-file ids and is not 0, so the fill neither skips a
// sub-menu nor takes it for a separator.
std::uint32_t PositionId(const MenuModelItem& item) {
    return item.kind == MenuModelKind::kPopup ? kNoItemId : item.id;
}

// A label with a state prefix is read by the label grammar (which sets the item's check and grey bits);
// another label stands as it is, so a state set by an assignment is kept.
bool LabelWantsEvaluation(const std::string& label) {
    return !label.empty() && (label[0] == '!' || label[0] == '/' || label[0] == '~');
}

}  // namespace

MenuTracking& MainFrameMenuTracking() {
    return g_tracking;
}

MenuSelectAnswer MainFrameOnMenuSelect(MenuTracking& track, const MenuGroupTable* table, int hasSession,
                                       int helpMode, std::uint32_t id, std::uint32_t flags, const MenuModel* menu) {
    MenuSelectAnswer answer;
    track.tracking = 1;
    track.tag.clear();
    if (!hasSession) {
        answer.classLibrary = 1;
        return answer;
    }
    // Must come before the bit tests: 0xFFFF also contains the pop-up and pass-over bits, so a
    // closing menu would otherwise end with an empty text instead of the idle message.
    if (flags == kMenuSelectClosed) {
        track.tracking = 0;
        answer.shown = 1;
        answer.idle = 1;
        answer.idleId = helpMode ? kIdleHelpMessage : kIdleMessage;
        return answer;
    }
    if (id != 0 && !(flags & kMenuSelectPassOver)) {
        if (!(flags & kMenuSelectPopup)) {
            if (InCommandRange(table, id)) {
                MenuDocument* document = nullptr;
                if (PullDownItem* item = MenuBarItemByCommandId(table, &document, id)) {
                    track.tag = item->tag;
                    track.group = document ? document->name : std::string();
                    answer.shown = 1;
                    answer.text = document ? HelpTextForTag(document, item->tag.c_str()) : "";
                }
                // An id in the range without an item returns an answer of zeros, which leaves the
                // status text as it was.
                return answer;
            }
            // The recent files share one help tag, while their prompt still comes from the class
            // library.
            if (id >= kIdFileRecent1 && id <= kIdFileRecent4) track.tag = RecentTagText();
            answer.classLibrary = 1;
            return answer;
        }
        // For a pop-up, id is a position in menu, so it is checked against the item count before
        // use. The section's title then serves as the help tag.
        if (menu && id < menu->items.size()) {
            const MenuModel* sub = menu->items[id].submenu;
            if (const PullDownMenu* section = sub ? MenuByHandle(table, sub) : nullptr) track.tag = section->title;
        }
    }
    answer.shown = 1;
    return answer;
}

// Once a menu is tracked the key counts as handled: the result is 1 even when the contents
// question is declined or a service is null.
int MainFrameOnMenuHelp(const MenuTracking& track, const MenuHelpServices& services) {
    if (!track.tracking) return 0;
    if (!track.tag.empty()) {
        if (services.openHelp) services.openHelp(track.group.c_str(), track.tag.c_str(), kHelpModeTopic);
        return 1;
    }
    if (services.askContents && services.askContents() && services.openHelp)
        services.openHelp(track.group.c_str(), nullptr, kHelpModeContents);
    return 1;
}

int MainFrameOnInitMenuPopup(const MenuGroupTable* table, int hasSession, MenuModel* popup, int systemMenu,
                             std::vector<PopupFillAction>* actions, RecentFilesFillFn recentFill) {
    if (systemMenu || !hasSession || !popup) return 0;
    const PullDownMenu* section = MenuByHandle(table, popup);
    if (!section) return 0;
    // Done before the pairing below because the fill can add or remove items, and the positions
    // recorded there must be the final ones. The loop breaks right after the call since the item
    // list it walks has changed.
    if (recentFill) {
        for (std::size_t pos = 0; pos < popup->items.size(); ++pos) {
            if (PositionId(popup->items[pos]) == kIdFileRecent1) {
                recentFill(popup, static_cast<int>(pos), static_cast<int>(popup->items.size()));
                break;
            }
        }
    }
    std::vector<PopupFillAction> made;
    std::size_t index = 0;
    for (std::size_t pos = 0; pos < popup->items.size(); ++pos) {
        const std::uint32_t id = PositionId(popup->items[pos]);
        // Further recent entries have no counterpart in the section, so index stays put. With A,
        // two recent files, a separator and Exit in the pop-up, Exit at pos 4 pairs with section
        // item 3.
        if (id > kIdFileRecent1 && id <= kIdFileRecent4) continue;
        if (id == 0 || id == kIdFileRecent1) {
            ++index;
            continue;
        }
        // A model longer than its section stops here; the changes gathered so far are still
        // applied.
        if (index >= section->items.size()) break;
        auto* item = static_cast<PopupMenuItem*>(section->items[index].get());
        std::string label = item->firstText;
        if (LabelWantsEvaluation(label)) {
            std::string evaluated;
            // Evaluation can alter item->flags, so it has to precede the reads of the flags below.
            // On a non-zero result the label keeps its raw text.
            if (MenuLabelEvaluate(item, &evaluated) == 0) label = evaluated;
        }
        PopupFillAction act;
        act.position = static_cast<int>(pos);
        act.id = id;
        if (item->flags & kMenuFlagBitmap) {
            act.kind = PopupFillKind::kBitmap;
            act.flags = item->flags | kMenuFlagBitmap;
            act.label = item->firstText;
            made.push_back(std::move(act));
        } else if (item->flags & kMenuFlagPopup) {
            // A section pop-up facing a plain model item makes no change, yet index still advances
            // so that later pairs stay aligned.
            if (popup->items[pos].kind == MenuModelKind::kPopup && popup->items[pos].submenu) {
                act.kind = PopupFillKind::kReinsert;
                act.flags = item->flags;
                act.label = label;
                made.push_back(std::move(act));
            }
        } else {
            act.kind = PopupFillKind::kModify;
            act.flags = item->flags;
            act.label = label;
            made.push_back(std::move(act));
        }
        ++index;
    }
    // Applied before made is moved out, and also when the caller passes no actions vector.
    PopupFillApply(popup, made);
    if (actions) *actions = std::move(made);
    return 1;
}

void PopupFillApply(MenuModel* popup, const std::vector<PopupFillAction>& actions) {
    if (!popup) return;
    for (const PopupFillAction& act : actions) {
        // Positions are checked again because the list may come from a caller whose pop-up has
        // since become shorter.
        if (act.position < 0 || static_cast<std::size_t>(act.position) >= popup->items.size()) continue;
        MenuModelItem& item = popup->items[act.position];
        item.flags = act.flags;
        switch (act.kind) {
        case PopupFillKind::kBitmap:
            item.kind = MenuModelKind::kBitmap;
            item.bitmap = act.label;
            break;
        case PopupFillKind::kReinsert:
        case PopupFillKind::kModify:
            item.label = act.label;
            break;
        }
    }
}

void RecentFilesFillModel(MenuModel* popup, int position, int count) {
    if (!popup || position < 0 || position >= count || static_cast<std::size_t>(position) >= popup->items.size())
        return;
    auto& items = popup->items;
    // The entries of a previous fill go first.
    auto after = items.begin() + position + 1;
    while (after != items.end() && after->id > kIdFileRecent1 && after->id <= kIdFileRecent4) after = items.erase(after);
    const std::string* names = RecentFileNames();
    std::vector<MenuModelItem> filled;
    for (int i = 0; i < kRecentFileCount; ++i) {
        // Empty names leave no gap in numbers or ids: with only the first and third names set, the
        // entries are "&1" with id 0xE110 and "&2" with id 0xE111.
        if (names[i].empty()) continue;
        MenuModelItem entry;
        entry.label = "&" + std::to_string(filled.size() + 1) + " " + names[i];
        entry.id = kIdFileRecent1 + static_cast<std::uint32_t>(filled.size());
        filled.push_back(std::move(entry));
    }
    if (filled.empty()) {
        items[position].flags |= kMenuFlagGrayed;
        return;
    }
    // The first entry replaces the placeholder and keeps the first recent id, which the next fill
    // searches for. With a single name the inserted range is empty.
    items[position] = filled.front();
    items.insert(items.begin() + position + 1, filled.begin() + 1, filled.end());
}

// ---- Tool windows ------------------------------------------------------------------------------------------

std::vector<int> ToolWindowsShowHidePass(std::vector<ShowHideWindow>& windows, int show, int overlap,
                                         const RectI& frame) {
    std::vector<int> touched;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        ShowHideWindow& w = windows[i];
        if (!show) {
            // A window registered while the frame was hidden keeps its was-hidden bit; for the
            // others the bit is taken afresh from their visibility.
            if (!(w.bits & kToolWindowAddedHidden)) {
                if (w.visible)
                    w.bits &= ~kToolWindowWasHidden;
                else
                    w.bits |= kToolWindowWasHidden;
            }
            if (w.bits & kToolWindowWasHidden) continue;
            if (overlap) {
                // Edges that only touch do not meet: a window whose right is 100 is spared when
                // the frame's left is 100.
                const bool meets = w.rect.left < frame.right && frame.left < w.rect.right &&
                                   w.rect.top < frame.bottom && frame.top < w.rect.bottom;
                if (!meets) continue;
            }
            touched.push_back(static_cast<int>(i));
        } else {
            // Windows that were hidden before the frame stay hidden. Overlap is not looked at
            // here, so a window spared by the hide pass is listed too.
            if (w.bits & kToolWindowWasHidden) continue;
            w.bits &= ~kToolWindowAddedHidden;
            touched.push_back(static_cast<int>(i));
        }
    }
    return touched;
}

// ---- Commands ----------------------------------------------------------------------------------------------

int SysCommandShowsToolWindows(std::uint32_t command) {
    // The system uses the low four bits of a system command internally, so they are masked off:
    // 0xF122 compares as 0xF120.
    const std::uint32_t c = command & 0xFFF0;
    return c == kScMaximize || c == kScRestore ? 1 : 0;
}

int FrameFunctionKeyCommand(int virtualKey) {
    if (std::find(std::begin(kFunctionKeyCodes), std::end(kFunctionKeyCodes), virtualKey) ==
        std::end(kFunctionKeyCodes))
        return 0;
    DisplayQueueAddPair(kSpecialKeyEntry, 0);
    KeyHistoryPush(virtualKey);
    return 1;
}

const char* CommandTextForState(int idleAtPrompt, int commandActive) {
    if (!idleAtPrompt) return commandActive ? kCommandTextBreakBoth : kCommandTextBreakOne;
    return commandActive ? nullptr : kCommandTextEnter;
}

const char* CommandTextRepeatForState(int commandActive) {
    return commandActive ? kCommandTextBreakBoth : kCommandTextEnter;
}

int AppStateBitEnabled(std::uint32_t stateWord, std::uint32_t bit) {
    return (stateWord & bit) ? 1 : 0;
}

int ToolButtonImageCompare(std::uint32_t first, std::uint32_t second) {
    if (first == second) return 0;
    auto red = [](std::uint32_t c) { return static_cast<int>(c & 0xFF); };
    auto green = [](std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); };
    auto blue = [](std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); };
    // The channel sum decides first, so the darker colour leads: 0x010000 sums to 1 and sorts
    // before 0x000002, which sums to 2, although its number is larger.
    const int a = red(first) + green(first) + blue(first);
    const int b = red(second) + green(second) + blue(second);
    if (a != b) return a < b ? -1 : 1;
    const bool secondSmaller =
        blue(second) < blue(first) || green(second) < green(first) || red(second) < red(first);
    return secondSmaller ? 1 : -1;
}

int ToolButtonImageItemHeight(int buttonSize) {
    return buttonSize + 1;
}

int ToolButtonImageDrawX(int itemLeft, int itemWidth, int buttonSize) {
    // Centres the image, rounding down: left 10, width 40 and size 24 give 10 + 16 / 2 = 18. An
    // item no wider than the image starts it at its left edge.
    return itemWidth > buttonSize ? itemLeft + (itemWidth - buttonSize) / 2 : itemLeft;
}

}  // namespace drafter
