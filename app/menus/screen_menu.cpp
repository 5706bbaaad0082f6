// The screen menu, the pending menu macro, menu texts, the pointing device and the screen areas
// (screen_menu.h).
#include "app/menus/screen_menu.h"

#include <cstring>

#include "app/command_entry.h"
#include "app/console_output.h"
#include "app/menus/menu_assign.h"
#include "app/menus/menu_set.h"
#include "app/menus/menu_swaps.h"
#include "foundation/message_file.h"
#include "editing/current_entity.h"
#include "foundation/format.h"

namespace drafter {

namespace {

// Keeps the session state of the screen menu pick, the pending menu macro, the pointing device and
// the screen areas, together with the functions that work on it. MenuTextExpand takes menu texts:
// it answers expressions, passes references on to the swap and item functions, or loads the macro
// of a tagged item. Loaded macros are then taken out piece by piece by MenuMacroItemRead, and
// MenuMacroEndCheck drops them once they are read to the end. Drawing goes through the callbacks
// in g_output, which may be unset. Device reading and the tree of screen areas use their own state
// and do not depend on the macro.
ScreenMenuPickState g_pick;
ScreenMenuOutput g_output;
MenuMacroState g_macro;
DeviceInputState g_device;
ScreenLayoutState g_layout;

constexpr int kTraceGroup = 179;
constexpr int kTraceExpression = 26;
constexpr int kTraceResult = 27;
constexpr char kCancelCharacter = 3;

bool IsItemEnd(char c) {
    return c == ' ' || c == '\n' || c == '\r';
}

// The rest of text after its first blank or line feed.
std::string RestAfterBlank(const char* text) {
    // Just one separator is dropped, so "A  B" leaves " B". Text without a separator leaves
    // nothing.
    const char* end = std::strpbrk(text, " \n");
    return end ? std::string(end + 1) : std::string();
}

int ScreenLines() {
    // Without a callback the menu counts as having no lines, which also keeps ScreenMenuSelect
    // from highlighting anything.
    return g_output.lineCount ? g_output.lineCount() : 0;
}

}  // namespace

// This and the following getters hand out the live state, so a change through the reference takes
// effect at once. The objects are assigned in place on a reset and the references stay valid.
ScreenMenuPickState& ScreenMenuPickStateGet() {
    return g_pick;
}
ScreenMenuOutput& ScreenMenuOutputGet() {
    return g_output;
}
MenuMacroState& MenuMacroStateGet() {
    return g_macro;
}
DeviceInputState& DeviceInputStateGet() {
    return g_device;
}
ScreenLayoutState& ScreenLayoutStateGet() {
    return g_layout;
}

// ---- Screen-menu pick state --------------------------------------------------------------------------------

int ScreenMenuSelect(int slot, int line) {
    // The level from before the call is the return value, so it is saved before the slots change.
    const int previous = g_pick.currentLevel;
    const int oldLine = g_pick.currentLine;
    if (slot == 0) {
        for (std::int16_t& level : g_pick.levels) level = -1;
        g_pick.currentLevel = 0;
        g_pick.currentLine = -1;
    } else if (slot >= 1 && slot <= 3) {
        // A negative line empties the slot. A slot outside 0 to 3 changes no level, but the
        // highlight steps below still run.
        g_pick.levels[slot] = static_cast<std::int16_t>(line);
        g_pick.currentLevel = 0;
        g_pick.currentLine = -1;
        for (int level = 3; level >= 1; --level) {
            if (g_pick.levels[level] >= 0) {
                g_pick.currentLevel = static_cast<std::int16_t>(level);
                g_pick.currentLine = g_pick.levels[level];
                break;
            }
        }
        // A line of the shown page is remembered as the page's last line.
        if (g_pick.currentLevel && g_pick.currentLine >= 1 && g_pick.currentLine <= ScreenLines())
            g_pick.lastLine = g_pick.currentLine;
    }
    // Having no level left also counts as a change, so the highlight goes even when the line
    // number is the same as before.
    const bool changed = g_pick.currentLine != oldLine || g_pick.currentLevel == 0;
    // The old highlight must go before a new line is drawn, because only one highlighted line is
    // remembered.
    if (g_pick.highlighted >= 0 && changed && g_pick.highlighted < kScreenMenuLineLimit) ScreenMenuUnhighlight();
    const int shown = ScreenLines();
    if (g_pick.currentLevel && g_pick.currentLine != oldLine && g_pick.currentLine >= 0 &&
        g_pick.currentLine < kScreenMenuLineLimit && shown > 0 && g_pick.currentLine <= shown) {
        const char* text = g_output.lineText ? g_output.lineText(g_pick.currentLine) : "";
        if (g_output.drawLine) g_output.drawLine(g_pick.currentLine, text ? text : "", 1);
        if (g_output.flush) g_output.flush();
        // ScreenMenuUnhighlight relies on this number to find the line it has to draw back.
        g_pick.highlighted = g_pick.currentLine;
    }
    return previous;
}

void ScreenMenuUnhighlight() {
    if (g_pick.highlighted < 0) return;
    const char* text = g_output.lineText ? g_output.lineText(g_pick.highlighted) : "";
    if (g_output.drawLine) g_output.drawLine(g_pick.highlighted, text ? text : "", 0);
    if (g_output.flush) g_output.flush();
    // -1 means that nothing is highlighted, so a second call returns at once.
    g_pick.highlighted = -1;
}

// ---- Menu macro ------------------------------------------------------------------------------------------

void MenuMacroLoad(const char* macro) {
    std::string text = macro ? macro : "";
    // The new macro goes in front of what is still unread. With "A B " read up to position 2,
    // loading "X " gives "X B "; the part already read is cut off, so it does not run again.
    if (g_macro.pending && g_macro.readAt < g_macro.pending->size()) text += g_macro.pending->substr(g_macro.readAt);
    g_macro.pending = std::make_unique<std::string>(std::move(text));
    // Reading starts over because the joined text holds unread characters only.
    g_macro.readAt = 0;
    g_macro.mode = 2;
}

int MenuMacroPending() {
    return g_macro.pending && g_macro.readAt < g_macro.pending->size() ? 1 : 0;
}

// Returns the stored length of the item, -1 when there is no item, or -4 for a cancel inside a
// command. An empty item has length 0, so "A  B" gives "A", an empty item and "B".
int MenuMacroItemRead(char* out, std::size_t size, char* terminator, int insideCommand) {
    if (!out || size == 0 || !MenuMacroPending()) return -1;
    const std::string& text = *g_macro.pending;
    // Cancel characters before the item: they end a running command, and at the prompt there is nothing to
    // cancel.
    while (g_macro.readAt < text.size() && text[g_macro.readAt] == kCancelCharacter) {
        ++g_macro.readAt;
        // Inside a command each call reports one cancel. Two cancels before "LINE " take two calls
        // with -4 before "LINE" is read, while at the prompt both are skipped in the same call.
        if (insideCommand) {
            out[0] = '\0';
            if (terminator) *terminator = kCancelCharacter;
            return -4;
        }
    }
    // Nothing but cancels was left: no item (an empty one would repeat the last command).
    if (g_macro.readAt >= text.size()) return -1;
    std::size_t length = 0;
    // An item that ends with the text, without a separator, is reported as ended by a carriage
    // return.
    char end = '\r';
    while (g_macro.readAt < text.size()) {
        const char c = text[g_macro.readAt++];
        if (IsItemEnd(c)) {
            // A line feed is reported as a carriage return, so callers see one kind of line end.
            end = c == '\n' ? '\r' : c;
            break;
        }
        // Characters beyond size - 1 are read but not stored, which keeps the tail of a long item
        // from turning up as the next one.
        if (length + 1 < size) out[length++] = c;
    }
    out[length] = '\0';
    if (terminator) *terminator = end;
    return static_cast<int>(length);
}

void MenuMacroEndCheck(int inputDepth) {
    if (g_macro.nesting == 0 && g_macro.mode == 2 && inputDepth < 3) g_macro.mode = 1;
    // Only a fully read text is dropped; an unread rest keeps pending set, and the end request
    // below waits for it.
    if (g_macro.pending && g_macro.readAt >= g_macro.pending->size()) {
        g_macro.pending.reset();
        g_macro.readAt = 0;
    }
    if (!g_macro.pending && g_macro.endRequest) {
        // The request is cleared before the step runs, so a new request made by the step itself is
        // kept for the next check.
        g_macro.endRequest = 0;
        if (g_macro.endStep) g_macro.endStep();
    }
}

// Clears the running macro and the pick, but keeps the trace and control settings and the endStep
// callback.
void MenuMacroReset() {
    g_macro.pending.reset();
    g_macro.readAt = 0;
    g_macro.nesting = 0;
    g_macro.mode = 0;
    g_macro.endRequest = 0;
    g_pick = ScreenMenuPickState{};
}

// ---- Menu texts --------------------------------------------------------------------------------------------

std::string MenuTextExpand(const char* text, std::string* holder) {
    if (!text) return std::string();
    const std::size_t expressionLength = std::strlen(kMenuExpressionPrefix);
    // Tested before the single reference character, because the expression prefix can begin with
    // that character too. Without a holder there is nowhere to put the result, and the text goes
    // on to the tests below.
    if (holder && std::strncmp(text, kMenuExpressionPrefix, expressionLength) == 0) {
        // The status text formatter's least form: the expression stands for itself.
        const std::string expression = text + expressionLength;
        if (g_macro.trace & kMenuTraceExpressions)
            ConsolePrint(MsgTextOr(kTraceGroup, kTraceExpression, "Menu expression: %s\n"), expression.c_str());
        *holder = expression;
        if (g_macro.trace & kMenuTraceExpressions)
            ConsolePrint(MsgTextOr(kTraceGroup, kTraceResult, "Result: %s\n"), holder->c_str());
        return RestAfterBlank(text);
    }
    if (text[0] == kMenuReferencePrefix) {
        // The menu texts' one door: a dot before the '=' makes a positional item text ("$P1.3=~") or a
        // named assignment ("$GROUP.TAG=?"); without one it is a swap ("$S=MAIN", "$P2=-").
        if (holder) holder->clear();
        const std::string word(text, std::strcspn(text, " \r\n"));
        const std::size_t dot = word.find('.');
        const std::size_t equal = word.find('=');
        if (dot != std::string::npos && equal != std::string::npos && dot < equal) {
            std::string answer;
            // The positional form is tried first, so "$P1.3=~" means item 3 of menu 1 and never a
            // tag 3 of a group P1. These functions get the text after the '$', while
            // MenuItemAssignByName gets the word including it.
            if (MenuPositionalTextIs(text + 1)) {
                if (MenuItemStatePositional(text + 1, &answer) && holder) *holder = answer;
            } else if (const char* result = MenuItemAssignByName(word.c_str())) {
                if (holder) *holder = result;
            }
        } else {
            (void)MenuSwapCommand(text + 1);
        }
        return RestAfterBlank(text);
    }
    MenuSet& set = MenuSetOfSession();
    std::string word(text, std::strcspn(text, " \n"));
    if (PopupMenuItem* item = MenuItemFindByTag(&set, word.c_str())) {
        const bool wasPending = MenuMacroPending() != 0;
        std::string rest = RestAfterBlank(text);
        MenuMacroLoad(item->secondText.c_str());
        if (wasPending) {
            // The item's macro and the rest of the given text become the new pending text.
            std::string joined = item->secondText + rest;
            g_macro.pending = std::make_unique<std::string>(joined);
            g_macro.readAt = 0;
            return joined;
        }
        return rest;
    }
    return RestAfterBlank(text);
}

int MenuTextIsCommand(const char* text) {
    if (!text || text[0] != kMenuReferencePrefix) return 0;
    // Expressions share the leading character but only give a value, so they do not count as
    // commands.
    if (std::strncmp(text, kMenuExpressionPrefix, std::strlen(kMenuExpressionPrefix)) == 0) return 0;
    const char* equal = std::strchr(text, '=');
    // At least one character must stand between the prefix and the '=': "$S=" has it at position 2
    // and passes, "$=" does not.
    return equal && equal >= text + 2 ? 1 : 0;
}

void CommandMenuPageSwitch(const char* commandName) {
    if (!commandName || !(g_macro.control & kMenuControlPageFollowsCommand)) return;
    // Commands from a script or a menu leave the page as it is; only other entries make it follow
    // the command.
    if (ScriptIsRunning() || CommandEntryStateGet().fromMenu) return;
    while (*commandName == '\'' || *commandName == '.' || *commandName == '_') ++commandName;
    // The leading marks are stripped by now, so "'_LINE" and "LINE" lead to the same page.
    const std::string page = std::string(kMenuPagePrefix) + commandName;
    IgnoreResult(MenuTextExpand(page.c_str(), nullptr));
}

const ScreenMenuSection* ScreenMenuPageCurrent() {
    const MenuSet& set = MenuSetOfSession();
    // The front of the stack is the page shown. The stack keeps ownership, so the pointer should
    // not be held across a page change.
    return set.screenPages.pages.empty() ? nullptr : set.screenPages.pages.front().get();
}

// ---- The pointing device -----------------------------------------------------------------------------------

int DeviceInputMask(const DeviceInputRecord* device, int level) {
    int mask = 0;
    if (level >= 2)
        mask = 15;
    else
        mask = g_device.tabletMode == 1 && g_device.tabletOption ? 31 : 23;
    // Added to whichever mask was chosen: 23 becomes 55 (23 + 32) and 15 becomes 47.
    if (g_device.inputFlagWord || (device && (device->flags[3] & 0x1))) mask |= 0x20;
    return mask;
}

int DeviceInputRead(DeviceInputRecord* device, int* x, int* y, int waitLevel) {
    if (!device || !device->read) return -1;
    // A waitLevel of -1 stands for the current drawing level. The level is fixed here for the
    // whole call and decides both the mask and whether failed reads are repeated.
    const int level = waitLevel == -1 ? g_device.drawingLevel : waitLevel;
    const int mask = DeviceInputMask(device, level);
    g_device.lastMask = mask;
    const int mode = g_device.tabletMode;
    bool switchedHere = false;
    if ((mode == 1 || mode == 2) && device->modeSet) {
        device->modeSet(device, mode);
        // Remembered so that the device is put back to mode 0 at the end, even after an ordinary
        // point.
        switchedHere = true;
    }
    int state = 0;
    // Starting from the last point gives x and y a defined value even if the read does not fill
    // them in.
    int px = g_device.lastX, py = g_device.lastY;
    for (;;) {
        state = device->read(device, mask, mode, &px, &py);
        if (state >= 0) break;
        // A failed report: at level 1 or more with no script and no pending input the loop goes on, except in
        // states 3 and 14, which keep the last point.
        const int failedState = -state;
        // A read result of -3 or -14 is turned into a point event at the last position instead of
        // a failure.
        if (failedState == 3 || failedState == 14) {
            px = g_device.lastX;
            py = g_device.lastY;
            state = (g_device.tabletOption && (failedState == 14 || g_device.pendingPick)) ? kDeviceStatePointTablet
                                                                                          : kDeviceStatePoint;
            break;
        }
        // The script and input flags are looked at again on every turn, so a change made while the
        // device is read ends the loop. At level 0 or below the first failure is returned as the
        // negative state.
        if (!(level >= 1 && !g_device.scriptRunning && !g_device.inputPending)) break;
    }
    // Only point states move the remembered position; x and y are still handed out below for every
    // other state.
    if (state == kDeviceStatePoint || state == kDeviceStatePointTablet) {
        g_device.lastX = px;
        g_device.lastY = py;
    }
    if (x) *x = px;
    if (y) *y = py;
    // Mode 0 is set after any result that is not a point, and after a point only if this call
    // switched the mode.
    if (device->modeSet && ((state != kDeviceStatePoint && state != kDeviceStatePointTablet) || switchedHere))
        device->modeSet(device, 0);
    return state;
}

// ---- Screen areas ------------------------------------------------------------------------------------------

namespace {

std::unique_ptr<ScreenAreaNode> Node(int kind) {
    auto node = std::make_unique<ScreenAreaNode>();
    node->kind = kind;
    return node;
}

// One side: a kind-7 node, a kind-3 node with a kind-7 child whose first child is kind 0 (split -4) with a
// kind-0 child, split kind splitKind at the middle of its extent.
std::unique_ptr<ScreenAreaNode> Side(int splitKind, int extentFirst, int extentLast) {
    auto side = Node(7);
    auto three = Node(3);
    auto seven = Node(7);
    auto zero = Node(0);
    zero->splitPosition = -4;
    auto last = Node(0);
    last->splitKind = splitKind;
    last->extentFirst = extentFirst;
    last->extentLast = extentLast;
    // The split lies in the middle, rounded down: extents 0 and 800 give 400.
    last->splitPosition = (extentFirst + extentLast) / 2;
    // The chain is joined from the innermost node outwards, since each node is empty after its
    // move and must have its fields set before that.
    zero->first = std::move(last);
    seven->first = std::move(zero);
    three->first = std::move(seven);
    side->first = std::move(three);
    return side;
}

}  // namespace

ScreenAreaNode* ScreenLayoutBuild() {
    // The old tree goes first, and with it a waiting request, so building also settles that
    // request. The returned pointer belongs to g_layout and is valid until the next build or
    // ScreenLayoutFree.
    ScreenLayoutFree();
    if (g_layout.screenWidth <= 0 || g_layout.screenHeight <= 0) {
        // Without a screen size the tree is a single kind-7 node, which ScreenLayoutRequest
        // recognises by its kind.
        g_layout.root = Node(7);
        return g_layout.root.get();
    }
    auto root = Node(6);
    root->extentLast = g_layout.screenWidth;
    auto five = Node(5);
    auto four = Node(4);
    four->first = Node(4);
    five->second = std::move(four);
    auto second = Node(7);
    // The layout option affects only the side along the width, which splits as kind 2 or 3; the
    // side along the height is always kind 2.
    second->first = Side(g_layout.layoutOption ? 2 : 3, 0, g_layout.screenWidth);
    second->second = Side(2, 0, g_layout.screenHeight);
    root->first = std::move(five);
    root->second = std::move(second);
    g_layout.root = std::move(root);
    return g_layout.root.get();
}

void ScreenLayoutFree() {
    g_layout.root.reset();
    g_layout.requested = 0;
    g_layout.areaCount = 0;
}

int ScreenLayoutRequest(int force) {
    // A request is refused only when the root is the lone kind-7 node and force is 0. A full tree
    // has a kind-6 root, so it can be requested again at any time.
    if (force || !g_layout.root || g_layout.root->kind != 7) {
        g_layout.requested = 1;
        return 1;
    }
    return 0;
}

}  // namespace drafter
