// The main frame's command layer (frame_commands.h).
#include "app/frame_commands.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/application.h"
#include "app/command_dispatch.h"
#include "app/display_binding.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_entry_texts.h"
#include "app/menus/menu_set.h"
#include "app/menus/screen_menu.h"
#include "app/services/file_name_prompt.h"
#include "app/support/support_files.h"
#include "devices/command_queue.h"
#include "devices/key_queue.h"
#include "display/display_services.h"
#include "foundation/small_services.h"
#include "input/display_queue.h"
#include "input/input_services.h"
#include "input/request_loop.h"
#include "platform/message_box.h"

namespace drafter {

namespace {

// Events wait here in arrival order until InputEventTake removes them from the front. With a post
// hook installed only menu picks enter; other posted events go to the hook.
std::deque<InputEvent> g_events;
FrameViewState g_view;
std::vector<FrameNotice> g_notices;
// Slot i belongs to the command id kIdFileRecent1 + i; an empty slot makes its menu entry do
// nothing.
std::string g_recent[kRecentFileCount];
DropResult g_drops;
// Null until assigned through SessionReactorList; the notify functions answer 0 while their list
// is null. FrameCommandsReset leaves both lists as they are.
const ReactorListHolder* g_sessionReactors = nullptr;
const ReactorListHolder* g_frameReactors = nullptr;
DeviceLinkHooks g_linkHooks;
DeviceLinkEntry g_linkEntry = nullptr;
FrameFileDialogRunner g_dialogRunner = nullptr;

// Files of a drop that wait for the one before them to take its file answer: {command word, name}.
struct HeldFile {
    std::string command;
    std::string name;
};
// Drop order is kept: FrameFilesDrop adds at the back, and WindowInputRead sends at most one from
// the front per call.
std::deque<HeldFile> g_heldFiles;
// Every name handed over as a file answer, in order of queuing. It grows with each file command,
// and FrameCommandsReset empties it.
std::vector<std::string> g_answersLeft;

// Bit of g_view.flags that makes ConditionsHold fail. Switching windows sets it, as does a restore
// or maximize that changes the view; minimizing clears it.
constexpr std::uint32_t kSuspended = 0x1;

// The drop table: the command each kind of file opens. Entry 16 (a picture) has no extension of this
// program, so no file matches it.
constexpr DropEntry kDropTable[kDropEntryCount] = {
    {"OPEN", "dfd", 0},         {"IMPORTTAGGED", "dfi", 1}, {"IMPORTBINARY", "dfe", 1}, {"SCRIPT", "dfc", 1},
    {"PROGLOAD", "dfp", 1},     {"MENU", "dfm", 1},         {"COMPILE", "dfs", 0},      {"SHAPELOAD", "dff", 0},
    {"INSERT", "dft", 1},       {"OPEN", "dfo", 1},         {"LINETYPE", "dfl", 1},     {"PLOT", "dfq", 1},
    {"TEXT", "txt", 0},         {"FONTMAP", "dfa", 1},      {"HATCH", "dfh", 1},        {"PROGLOAD", "dfj", 5},
    {"IMPORTMETAFILE", "", 0},  {"INSERTOBJ", "dfv", 1},    {"UNITS", "dfu", 1},        {"CONFIG", "dfk", 1},
    {"REINIT", "dfx", 1},
};

// The standard frame commands and their texts.
struct StandardCommand {
    std::uint32_t id;
    // Each text carries its own line end, so it is sent as it stands.
    const char* text;
};
constexpr StandardCommand kStandardCommands[] = {
    {kIdFileNew, "NEW\n"},       {kIdFileOpen, "OPEN\n"},   {kIdFileSave, "SAVE\n"},
    {kIdFileSaveAs, "SAVEAS\n"}, {kIdFilePrint, "PLOT\n"},  {kIdAppAbout, "ABOUT\n"},
    {kIdAppExit, "QUIT\n"},      {kIdHelpIndex, "HELP\n"},
};

// System commands and their session events.
struct SysEvent {
    std::uint32_t command;
    int event;
};
// Next-window and previous-window commands have no row, so they raise no session event.
constexpr SysEvent kSysEvents[] = {
    {kScSize, 12}, {kScMove, 4}, {kScMinimize, 6}, {kScMaximize, 8}, {kScClose, 2}, {kScRestore, 10},
};

// Window notices need mode 1, no suspension and no modal state. Callers test this before they
// change the suspended bit, so the answer reflects the state before the command.
bool ConditionsHold() {
    return g_view.mode == 1 && !(g_view.flags & kSuspended) && g_view.modal == 0;
}

void NoticeWindowMoved(std::int32_t window) {
    // Without the notice bit in statusBits the call leaves no trace.
    if (!(g_view.statusBits & kStatusNotices)) return;
    FrameNotice notice;
    notice.code = kNoticeWindowMoved;
    notice.window = window;
    g_notices.push_back(notice);
}

// Queues a pair of notices, the first with both options 1 and the second with both 0. The order
// matters to a reader of g_notices; one local serves twice because push_back copies it.
void NoticeViewSizeTwice() {
    FrameNotice notice;
    notice.code = kNoticeViewSize;
    notice.options[0] = notice.options[1] = 1;
    g_notices.push_back(notice);
    notice.options[0] = notice.options[1] = 0;
    g_notices.push_back(notice);
}

std::string Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // plain char can give for characters above 127.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The running command's name ("" between commands), at most 89 characters.
std::string RunningCommand() {
    if (CommandStackDepth() == 0) return std::string();
    char text[90];
    CommandStackText(text, sizeof text);
    return text;
}

// Names holding a carriage return or line feed are turned away before a command is queued for
// them.
bool HasLineEnd(const std::string& name) {
    return name.find_first_of("\r\n") != std::string::npos;
}

// Queues a command word for a file: the name goes over as the next file request's answer, never as text.
void FileCommandQueue(const char* command, const std::string& name, bool countsPending) {
    std::string text = std::string(command) + "\n";
    // The command word goes first and the answer is left afterwards; the answer slot serves one
    // file, so a second file must not come here until the first command has taken its text.
    CommandTextSend(text.c_str());
    FileDropPendingLeave(kFileDropAnswerName, name.c_str());
    g_answersLeft.push_back(name);
    // Only mode 1 counts operations. Callers that have already counted the file pass false.
    if (countsPending && g_view.mode == 1) ++g_view.pendingOperations;
}

void DropMessage(int id, const std::string& name) {
    const std::string caption = FrameString(kResDropCaption);
    const std::string text = FrameString(id) + name;
    ModalMessageBox(text.c_str(), caption.c_str(), 0);
}

}  // namespace

// ---- Input events ------------------------------------------------------------------------------------------

namespace {
InputEventPostHook g_postHook = nullptr;
}  // namespace

// Returns the previous hook so that a caller can put it back; null returns events to the queue.
InputEventPostHook InputEventPostHookSet(InputEventPostHook hook) {
    const InputEventPostHook old = g_postHook;
    g_postHook = hook;
    return old;
}

// Chooses between queue and hook: a menu pick is queued even with a hook, other codes go straight
// to the hook, and without a hook everything is queued. The answer is 1 on each path.
int InputEventPost(int code, std::int32_t a, std::int32_t b, std::int32_t c) {
    if (g_postHook && code == kEventMenuPick) {
        // The window host's route of picks: the pick waits for WindowInputRead at the idle prompt.
        g_events.push_back(InputEvent{code, a, b, c});
        return 1;
    }
    if (g_postHook) {
        g_postHook(code, a, b, c);
        return 1;
    }
    g_events.push_back(InputEvent{code, a, b, c});
    return 1;
}

// Answers 0 on an empty queue and leaves event untouched. A null event still removes the front
// entry, which discards it.
int InputEventTake(InputEvent* event) {
    if (g_events.empty()) return 0;
    if (event) *event = g_events.front();
    g_events.pop_front();
    return 1;
}

int InputEventCount() {
    return static_cast<int>(g_events.size());
}

void InputEventsClear() {
    g_events.clear();
}

// One step of the idle prompt: at most one held file or one event is used per call. It answers -1
// when something was used, and 0 when sent text is still pending or nothing waits.
int WindowInputRead() {
    // A held dropped file goes once the command before it has taken its text.
    if (!g_heldFiles.empty() && !CommandQueuePending()) {
        HeldFile next = std::move(g_heldFiles.front());
        g_heldFiles.pop_front();
        // Passes false because FrameFilesDrop counted this file when it put it on hold; true would
        // count it twice.
        FileCommandQueue(next.command.c_str(), next.name, false);
        return -1;
    }
    // Text sent before the pick goes first (the cancel characters that broke a command or woke the prompt).
    if (CommandQueuePending()) return 0;
    InputEvent event;
    // An event that is not a menu pick is also removed here and answered with -1, without further
    // action.
    if (!InputEventTake(&event)) return 0;
    if (event.code == kEventMenuPick) {
        std::string text, copy;
        const char* alias = nullptr;
        int flag = 0, mark = 0, extra = 0;
        // A pick whose id has no entry text loads no macro, but the pick is still used up.
        if (MenuEntryTextForId(event.a, 0, &text, &alias, &flag, &copy, &mark, &extra))
            MenuMacroLoad(text.c_str());
    }
    return -1;
}

// ---- Command text ------------------------------------------------------------------------------------------

int CommandTextSend(const char* text) {
    if (!text) return 0;
    // The length comes from strlen, so the text must end with a null character. A zero answer from
    // the queue is passed on and suppresses the wake.
    const int queued = CommandQueueAdd(text, static_cast<int>(std::strlen(text)), 0);
    // On the window host the editor may be waiting for an event at the prompt: it is woken to read the text.
    if (queued && g_postHook) g_postHook(kInputEventWake, 0, 0, 0);
    return queued;
}

// Busy means any one of three: a nonzero activity level, a request being served, or the engine
// itself at work.
int CommandEditorBusy() {
    if (CommandActivityLevel() != 0) return 1;
    if (RequestLoopStateGet().servingDepth != 0) return 1;
    return EngineBusy() != 0 ? 1 : 0;
}

int CommandSendCancelFirst(const char* text) {
    if (!text) return 0;
    // An idle editor gets only the text. When busy, the order counts: clearing the queues after
    // sending the cancel characters would remove them too.
    if (CommandEditorBusy()) {
        // The break request (bit 0) with the pager's bit cleared, nothing typed ahead or queued left, then
        // the cancel characters: one ends a pending input, the other the command.
        if (InputStatusBlock* block = InputStatusBlockGet()) {
            // The status block may be null; then the cancel characters alone do the breaking.
            block->flags |= kStatusBreakKey;
            block->flags &= ~kStatusBreakPager;
        }
        CommandQueueClear();
        KeyQueueClear();
        CommandTextSend(kCommandCancelText);
    }
    // Goes behind the cancel characters in the same queue, so the new command is read only after
    // they have been.
    return CommandTextSend(text);
}

namespace {
WindowsArrangeFn g_arrange = nullptr;
}  // namespace

WindowsArrangeFn WindowsArrangeHookSet(WindowsArrangeFn hook) {
    const WindowsArrangeFn old = g_arrange;
    g_arrange = hook;
    return old;
}

int WindowsArrangeRun() {
    // Answers 0 when no arranging function is installed, otherwise whatever that function answers.
    return g_arrange ? g_arrange() : 0;
}

namespace {
CopyLinkFn g_copyLink = nullptr;
}  // namespace

CopyLinkFn CopyLinkHookSet(CopyLinkFn hook) {
    const CopyLinkFn old = g_copyLink;
    g_copyLink = hook;
    return old;
}

int CopyLinkRun() {
    return g_copyLink ? g_copyLink() : 0;
}

namespace {
AuxWindowFlipFn g_auxFlip = nullptr;
}

AuxWindowFlipFn AuxWindowFlipHookSet(AuxWindowFlipFn hook) {
    const AuxWindowFlipFn old = g_auxFlip;
    g_auxFlip = hook;
    return old;
}

int AuxWindowFlipRun() {
    return g_auxFlip ? g_auxFlip() : 0;
}

// ---- Frame state -------------------------------------------------------------------------------------------

FrameViewState& FrameViewStateGet() {
    return g_view;
}

std::vector<FrameNotice>& FrameNoticesGet() {
    return g_notices;
}

// Returns a reference to the pointer itself, so assigning to the result installs the list and
// assigning null turns session events off.
const ReactorListHolder*& SessionReactorList() {
    return g_sessionReactors;
}

// The document plays no part in the choice of list. The two arguments travel as an array that
// lives only during the call, so a reactor must not keep its address.
int SessionEventNotify(SessionDocument* document, int event, std::int32_t first, std::int32_t second) {
    (void)document;
    std::int32_t pair[2] = {first, second};
    return g_sessionReactors ? ReactorListNotify(g_sessionReactors, event, pair) : 0;
}

std::uint32_t SysCommandNotify(std::uint32_t id, std::int32_t argument) {
    // The mask drops the low four bits, which the system uses for itself, and all bits above 16:
    // 0xF012 becomes 0xF010.
    const std::uint32_t command = id & 0xFFF0;
    for (const SysEvent& row : kSysEvents) {
        if (row.command == command) {
            // Reactors receive the unmasked id, so they still see the low four bits. A matched
            // command answers 0, an unmatched one its masked value.
            SessionEventNotify(AppGet().sessionDocument, row.event, static_cast<std::int32_t>(id), argument);
            return 0;
        }
    }
    return command;
}

// The same look-up without notifying anyone; 0 means the command has no session event.
int SysCommandEvent(std::uint32_t id) {
    const std::uint32_t command = id & 0xFFF0;
    for (const SysEvent& row : kSysEvents)
        if (row.command == command) return row.event;
    return 0;
}

// Session reactors hear of the command first, even when no drawing is active. After that only the
// view state changes: pending bits, the current view and queued notices. The answer is 0 for
// closing a drawing's window, otherwise 1.
int FrameSysCommand(std::uint32_t id, std::int32_t argument, std::int32_t childWindow) {
    SysCommandNotify(id, argument);
    if (!g_view.activeIsDrawing) return 1;
    const std::uint32_t command = id & 0xFFF0;
    switch (command) {
    case kScMove:
        // ViewMouseEventPost sets movePending. It is cleared once the move is handled, so a second
        // move command without mouse activity in between leaves no notice.
        if (ConditionsHold() && g_view.movePending && !(g_view.statusBits & kStatusBit4)) {
            NoticeWindowMoved(childWindow);
            g_view.movePending = false;
        }
        break;
    case kScMinimize:
        // Must run before the suspended bit is cleared below: a view that was suspended when
        // minimized gives no moved notice.
        if (ConditionsHold()) NoticeWindowMoved(childWindow);
        // Recorded even under a modal state, because the maximize and restore cases look at it
        // later.
        g_view.pending |= kPendingMinimized;
        if (g_view.modal == 0) {
            // The first minimize saves the current view; later ones bring the saved view back. If
            // view A was saved and B is current at the next minimize, A becomes current again.
            if (!g_view.hasSavedView) {
                g_view.viewSaved = g_view.viewCurrent;
                g_view.hasSavedView = true;
            } else {
                g_view.viewCurrent = g_view.viewSaved;
            }
            g_view.flags &= ~kSuspended;
            NoticeViewSizeTwice();
        }
        break;
    case kScMaximize:
    case kScRestore:
        // Under a modal state even a maximize is only noted, as a pending restore; the view stays
        // as it is.
        if (g_view.modal != 0) {
            g_view.pending |= kPendingRestore;
        } else if ((g_view.pending & kPendingMinimized) && g_view.viewAlternative != g_view.viewCurrent) {
            // The current view now equals the alternative, so a repeated restore fails the test
            // above and queues no second pair of notices.
            g_view.viewCurrent = g_view.viewAlternative;
            NoticeViewSizeTwice();
            g_view.flags |= kSuspended;
            g_view.pending |= command == kScMaximize ? kPendingMaximized : kPendingRestore;
        } else if (command == kScMaximize && !(g_view.pending & kPendingMinimized)) {
            // A maximize that follows no minimize changes no view and only leaves this bit.
            g_view.pending |= kPendingMaximize;
        }
        break;
    case kScNextWindow:
    case kScPrevWindow:
        if (ConditionsHold()) {
            NoticeWindowMoved(childWindow);
            // Set after the notice, since the bit would have blocked it. Further switches give no
            // notice until the bit is cleared.
            g_view.flags |= kSuspended;
        }
        break;
    case kScClose:
        // A drawing's child window is not closed through its system menu.
        return 0;
    // Sizing arrives here as well, although it has a session event, because it has no case of its
    // own.
    default:
        g_view.pending |= kPendingMaximize;
        break;
    }
    return 1;
}

// Expects the pick to be in the event queue already. Sending text makes the editor return from its
// read; WindowInputRead then holds the pick back until that text is used up.
void MenuPickWake(std::uint32_t id) {
    if (CommandEditorBusy()) {
        std::string text, copy;
        const char* alias = nullptr;
        int flag = 0, mark = 0, extra = 0;
        // An entry breaks the running command only if its text begins with the first cancel
        // character. The empty test must come before text[0] is looked at.
        const bool cancels = MenuEntryTextForId(static_cast<std::int32_t>(id), 0, &text, &alias, &flag, &copy,
                                                &mark, &extra) &&
                             !text.empty() && text[0] == kCommandCancelText[0];
        if (!cancels) return;  // the pick waits for the command's end
        // What runs is broken as CommandSendCancelFirst breaks it; the pick stays.
        if (InputStatusBlock* block = InputStatusBlockGet()) {
            block->flags |= kStatusBreakKey;
            block->flags &= ~kStatusBreakPager;
        }
        // The pick survives both clears because it waits in g_events, which neither of them
        // touches.
        CommandQueueClear();
        KeyQueueClear();
        (void)CommandTextSend(kCommandCancelText);
        return;
    }
    // The editor's line read at the prompt gives way; the entry then takes the pick.
    (void)CommandTextSend(kPickWakeText);
}

int MenuPickInRange(std::uint32_t id) {
    const MenuSet& set = MenuSetOfSession();
    return set.firstCommandId <= set.nextCommandId && id >= set.firstCommandId && id <= set.nextCommandId ? 1 : 0;
}

// Tries the routes in a fixed order: blocked frame, standard commands, recent files, then menu
// picks. It answers 1 when the command was dealt with and 0 when the caller should handle it.
int FrameCommand(std::uint32_t id, std::uint32_t argument) {
    if (g_view.blocking) {
        const std::string text = FrameString(kResFrameBlocked);
        ModalMessageBox(text.c_str(), "", 0);
        return 1;
    }
    // Only the low 16 bits of the argument count: 0x10000 passes, 0x1 is refused.
    if (id == 0 || (argument & 0xFFFF) != 0) return 0;
    for (const StandardCommand& row : kStandardCommands) {
        if (row.id == id) {
            CommandSendCancelFirst(row.text);
            return 1;
        }
    }
    if (id >= kIdFileRecent1 && id <= kIdFileRecent4) return RecentFileOpen(id);
    // Without a session document every id that gets this far is taken as a menu pick; with one,
    // only ids in the menu set's range are.
    if (!AppGet().sessionDocument || MenuPickInRange(id)) {
        InputEventPost(kEventMenuPick, static_cast<std::int32_t>(id), 0, 0);
        // The pick is posted first so that the woken editor finds it. Without a hook nothing needs
        // waking.
        if (g_postHook) MenuPickWake(id);
        return 1;
    }
    return 0;
}

// ---- Recent and dropped files ------------------------------------------------------------------------------

std::string* RecentFileNames() {
    return g_recent;
}

int RecentFileOpen(std::uint32_t id) {
    if (id < kIdFileRecent1 || id > kIdFileRecent4) return 1;
    // The range test above keeps the index within 0 to kIdFileRecent4 - kIdFileRecent1.
    const std::string& name = g_recent[id - kIdFileRecent1];
    if (name.empty() || HasLineEnd(name)) return 1;
    // Uses the drop table's drawing command, so a recent file and a dropped drawing open the same
    // way.
    FileCommandQueue(kDropTable[kDropEntryDrawing].command, name, true);
    return 1;
}

const DropEntry* DropTable() {
    return kDropTable;
}

// Finds the table entry by extension, ignoring case, and the first match wins. Null, "part",
// "part." and "plans.v2/part" all answer -1, the last because its dot belongs to a folder.
int DropEntryFind(const char* path) {
    if (!path) return -1;
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (!dot || (slash && slash > dot) || !dot[1]) return -1;
    const std::string extension = Upper(dot + 1);
    for (int i = 0; i < kDropEntryCount; ++i) {
        // This system is of the family with threads: entries not offered there are skipped.
        if (kDropTable[i].flags & kDropNotOnNt) continue;
        // Entries with an empty extension are passed over before comparing.
        if (*kDropTable[i].extension && Upper(kDropTable[i].extension) == extension) return i;
    }
    return -1;
}

DropResult& DropResultGet() {
    return g_drops;
}

std::vector<std::string>& FileAnswersLeft() {
    return g_answersLeft;
}

// Sorts the dropped files: text is placed or typed into the running command, other kinds become
// commands. While a command runs, only the two allowed ones accept a drop. The answer is 1 in
// every case, including a refusal.
int FrameFilesDrop(const std::vector<std::string>& files) {
    const std::string running = Upper(RunningCommand());
    const bool commandRuns = !running.empty();
    if (commandRuns && running != kDropAllowedCommands[0] && running != kDropAllowedCommands[1]) return 1;
    // A drawing must be dropped alone. The check covers the whole list before anything is queued,
    // so a refused drop has no partial effect.
    if (files.size() > 1) {
        for (const std::string& file : files) {
            if (DropEntryFind(file.c_str()) == kDropEntryDrawing) {
                const std::string caption = FrameString(kResDropCaption);
                const std::string text = FrameString(kResDropDrawingAmongOthers);
                ModalMessageBox(text.c_str(), caption.c_str(), 0);
                return 1;
            }
        }
    }
    // Files still held from an earlier drop count as queued, so new ones line up behind them
    // instead of overtaking.
    bool queued = !g_heldFiles.empty();
    for (const std::string& file : files) {
        // A name with a line end is treated as having no match and is reported like an unknown
        // extension.
        const int entry = HasLineEnd(file) ? -1 : DropEntryFind(file.c_str());
        if (entry < 0) {
            DropMessage(kResDropNoMatch, file);
            continue;
        }
        // Other kinds are skipped without a message, since their command words would be read as
        // input by the running command.
        if (commandRuns && entry != kDropEntryText) continue;
        if (entry == kDropEntryText) {
            // Binary mode keeps the file's bytes and line ends unchanged.
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                DropMessage(kResDropNoMatch, file);
                continue;
            }
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (commandRuns) {
                // The file's text answers the running command, as if typed.
                CommandTextSend(text.c_str());
            } else {
                g_drops.placedTexts.push_back(text);
            }
            continue;
        }
        if (entry == kDropEntryPicture) {
            g_drops.placedPictures.push_back(file);
            continue;
        }
        const bool counts = (kDropTable[entry].flags & kDropCountsPending) != 0;
        // Dropping a.dfs and b.dff at idle queues COMPILE with a.dfs as its answer and holds
        // SHAPELOAD with b.dff for WindowInputRead.
        if (!queued) {
            FileCommandQueue(kDropTable[entry].command, file, counts);
            queued = true;
        } else {
            // One file answer waits at a time: the next file goes when this one's command has started.
            g_heldFiles.push_back(HeldFile{kDropTable[entry].command, file});
            // Counted when held rather than when sent, so the total covers the whole drop from the
            // start.
            if (counts && g_view.mode == 1) ++g_view.pendingOperations;
        }
    }
    return 1;
}

// ---- Views, devices and helpers ----------------------------------------------------------------------------

void ViewMouseEventPost(int code, std::int32_t flags, std::int32_t x, std::int32_t y) {
    // With a device attached, mouse events pass only if mouseWithDevice is set. Events that fail
    // the test are dropped, but movePending is still set below.
    if ((g_view.inputFlags & 0x1) && g_view.statusState != 2 && (!g_view.deviceAttached || g_view.mouseWithDevice)) {
        InputEventPost(code, flags, x, y);
        g_view.inputFlags &= ~0x10;
    }
    g_view.movePending = true;
}

// Answers -1 for a hit outside the client area (code 1), 1 when the focused view is in state 1
// with no override and the mouse is usable, and 0 otherwise.
int ViewSetCursor(int hitTest, int viewIsFocus) {
    if (hitTest != 1) return -1;
    if (viewIsFocus && g_view.cursorOverride == 0 && g_view.statusState == 1 &&
        (!g_view.deviceAttached || g_view.mouseWithDevice))
        return 1;
    return 0;
}

DeviceLinkEntry& DeviceLinkEntryGet() {
    return g_linkEntry;
}

namespace {

// The notice request: op 25, length 18, window, code, two arguments; little-endian.
int LinkNoticeSend(std::uint16_t code, std::int32_t window, std::int32_t first, std::int32_t second,
                   std::int32_t reply[4]) {
    // The fields fill all 18 bytes: two 16-bit words, the 32-bit window, the 16-bit code and two
    // 32-bit arguments. They are written byte by byte, so neither padding nor the machine's byte
    // order can alter the layout.
    std::uint8_t request[18] = {};
    auto put16 = [&](int at, std::uint16_t v) {
        request[at] = static_cast<std::uint8_t>(v);
        request[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](int at, std::int32_t v) {
        // The unsigned copy gives defined shifts for negative values: -2 is written as FE FF FF
        // FF.
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) request[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
    };
    put16(0, 25);
    put16(2, 18);
    put32(4, window);
    put16(8, code);
    put32(10, first);
    put32(14, second);
    // With no link entry the answer is -1 and reply keeps what the caller put there.
    return g_linkEntry ? g_linkEntry(request, static_cast<int>(sizeof request), reply) : -1;
}

}  // namespace

// Index 1 to 6 selects code 0x7FF1 to 0x7FF6. The link's answer and reply are ignored, and the
// result is 0 either way.
int LinkWindowNotice(int index, std::int32_t window, std::int32_t first, std::int32_t second) {
    if (index < 1 || index > 6) return 0;
    std::int32_t reply[4] = {0, 0, 0, 0};
    LinkNoticeSend(static_cast<std::uint16_t>(0x7FF0 + index), window, first, second, reply);
    return 0;
}

int LinkWindowPoll(std::int32_t window) {
    // Zeroed beforehand, so a poll without a link still posts both tablet events, with zero
    // values.
    std::int32_t reply[4] = {0, 0, 0, 0};
    LinkNoticeSend(0x7FF0, window, 0, 0, reply);
    // The first two reply values are cut to signed 16 bits, so 0xFFFF arrives as -1; the other two
    // are posted in full.
    InputEventPost(kEventTabletA, static_cast<std::int16_t>(reply[0]), static_cast<std::int16_t>(reply[1]), 0);
    InputEventPost(kEventTabletB, reply[2], reply[3], 0);
    return 0;
}

// Unpacks two words into two events, A before B. For a = 0x5123 the first carries 5 and 0x123; for
// b = 0x00640032 the second carries 100 and 50. Bits of a above the low 16 are dropped.
int TabletEventPost(std::uint32_t a, std::uint32_t b) {
    InputEventPost(kEventTabletA, static_cast<std::int32_t>((a >> 12) & 0xF), static_cast<std::int32_t>(a & 0xFFF), 0);
    InputEventPost(kEventTabletB, static_cast<std::int32_t>(b >> 16), static_cast<std::int32_t>(b & 0xFFFF), 0);
    return 0;
}

int PickEventPost() {
    return InputEventPost(kEventPick, 0, 0, 0);
}

int HelpCommandSend() {
    // The line end is added here, so the resource string should hold the command without one.
    const std::string text = FrameString(kResHelpCommand) + "\n";
    CommandSendCancelFirst(text.c_str());
    return 0;
}

int ModalMessageBox(const char* text, const char* caption, unsigned style) {
    // The frame's input is off while the box is up; the console form answers the default button.
    return PlatformBoxShow(text ? text : "", caption ? caption : "", style);
}

// Answers 1 only when the value changes, which lets a caller skip work on a repeated value.
int AppStateWordSet(std::uint32_t value) {
    if (g_view.appStateWord == value) return 0;
    g_view.appStateWord = value;
    return 1;
}

FrameFileDialogRunner& FrameFileDialogRunnerGet() {
    return g_dialogRunner;
}

int FrameFileDialogRun(int save, FrameFileDialogRecord* record) {
    if (!record || !g_dialogRunner) return 0;
    // The dialog works on a copy, so a cancelled one leaves the caller's record as it was, even if
    // fields were edited before the cancel.
    FrameFileDialogRecord copy = *record;
    const int result = g_dialogRunner(save, &copy);
    // A negative result or 2 (cancel) drops the copy; any other result keeps it.
    if (result < 0 || result == 2) return 0;
    *record = copy;
    return 1;
}

// The code must lie between kMouseMove and kMouseMiddleUp, both included. The answer is 1 for such
// a code even when ViewMouseEventPost filters the event out.
int ViewMouseMessage(int code, std::int32_t flags, std::int32_t x, std::int32_t y) {
    if (code < kMouseMove || code > kMouseMiddleUp) return 0;
    ViewMouseEventPost(code, flags, x, y);
    return 1;
}

const ReactorListHolder*& FrameReactorList() {
    return g_frameReactors;
}

// Selector 0 sends event 24 and 1 sends 25. The argument goes by address and is valid only during
// the call.
int FrameReactorNotify(int which, std::int32_t argument) {
    static constexpr int kEvents[2] = {24, 25};
    if (which < 0 || which > 1 || !g_frameReactors) return 0;
    return ReactorListNotify(g_frameReactors, kEvents[which], &argument);
}

int FrameEventNotify(int which, std::int32_t window, std::int32_t argument) {
    // Selector 0 gives event 2, the same one a system close command raises; 1 gives 15 and 2 gives
    // 14.
    static constexpr int kEvents[3] = {2, 15, 14};
    if (which < 0 || which > 2) return 0;
    return SessionEventNotify(AppGet().sessionDocument, kEvents[which], window, argument);
}

int FrameNoticeTextSet(int which) {
    // The bounds check protects the index into the notice texts; a refused selector leaves the
    // status item unchanged.
    if (which < 0 || which > 1) return 0;
    g_view.statusItem16 = kFrameNoticeTexts[which];
    return 1;
}

int ContextHelpRequest(const std::vector<int (*)()>& windowChain) {
    // Windows are asked in list order and the first nonzero answer ends the search. Null entries
    // are skipped, and general help opens when no window answers.
    for (int (*answer)() : windowChain)
        if (answer && answer()) return 1;
    return HelpTopicLoad(nullptr, 3);
}

int HelpTopicLoad(const char* topic, int mode) {
    return SupportFileLoad(nullptr, topic, mode);
}

DeviceLinkHooks& DeviceLinkHooksGet() {
    return g_linkHooks;
}

int LinkSyncRequest() {
    // Each link hook is optional and tested before use; a missing one makes the request do
    // nothing.
    if (g_linkHooks.windowSync) g_linkHooks.windowSync();
    return 0;
}

int LinkAcquirePost(std::int32_t value, std::int32_t window) {
    // The hook runs before the notice is queued, with 1 here and 2 from LinkStateNotice.
    if (g_linkHooks.acquire) g_linkHooks.acquire(1);
    FrameNotice notice;
    notice.code = kMessageLinkAcquired;
    notice.window = window;
    // Only the low 16 bits are kept, as a signed value: 70000 is stored as 4464.
    notice.fields[0] = static_cast<std::int16_t>(value);
    g_notices.push_back(notice);
    return 0;
}

// Kind 2 reinitialises the link and kind 3 calls the acquire hook; other kinds are accepted
// without effect.
int LinkStateNotice(int kind) {
    if (kind == 2 && g_linkHooks.reinitialise) g_linkHooks.reinitialise();
    if (kind == 3 && g_linkHooks.acquire) g_linkHooks.acquire(2);
    return 0;
}

int FrameOverlapped(const WindowRect& frame, const std::vector<WindowRect>& windowsAbove) {
    // Without this flag bit the frame counts as not overlapped, whatever the windows are.
    if (!(g_view.flags & 0x10)) return 0;
    for (const WindowRect& w : windowsAbove) {
        if (!w.visible) continue;
        // Strict comparisons mean that touching edges do not overlap: a frame ending at 100 and a
        // window starting at 100 are apart.
        if (w.left < frame.right && frame.left < w.right && w.top < frame.bottom && frame.top < w.bottom) return 1;
    }
    return 0;
}

// Clears queued and recorded state only. Hooks, reactor lists, the link entry and the dialog
// runner stay installed, so a caller wanting them gone must reset each one itself.
void FrameCommandsReset() {
    g_events.clear();
    g_view = FrameViewState{};
    g_notices.clear();
    for (std::string& name : g_recent) name.clear();
    g_drops = DropResult{};
    g_heldFiles.clear();
    g_answersLeft.clear();
}

}  // namespace drafter
