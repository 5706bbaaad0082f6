// Input events and user break (input_events.h).
#include "ui/input/input_events.h"
#include "ui/server/object_server.h"
#include "ui/framework/app_fonts.h"
#include "ui/framework/command_text.h"

#include <cstdio>
#include <deque>

#include "app/application.h"
#include "app/command_entry.h"
#include "app/console_output.h"
#include "app/frame_commands.h"
#include "app/work_budget.h"
#include "database/filing/sorted_pages.h"
#include "devices/command_queue.h"
#include "devices/key_queue.h"
#include "devices/output_device.h"
#include "display/grid.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/pointer_request.h"
#include "ui/console/console_store.h"
#include "ui/frame/status_bar.h"
#include "ui/view/view_scroll.h"

namespace drafter {

namespace {

// Type of the display-queue record of an echoed character: {49, character}.
constexpr std::uint16_t kRecordEchoChar = 49;
// The window side's answers to the display binding's queries (records 67 and 75).
constexpr std::uint16_t kWindowSideViewWindows = 48;
constexpr std::uint32_t kWindowSideColours = 256;
// Flag bit of the block: the session is shutting down (no waiting any more).
constexpr std::uint32_t kStatusShutting = 0x04;

// The statics of the reader, the wait and the break poll (all zero at start).
struct ReaderState {
    std::uint16_t lastState = 0;  // the reader's last remembered state
    std::uint16_t lastKind = 0;
    std::int32_t keptX = 0, keptY = 0;            // the point of a button result, for the next read
    std::int32_t digitizerType = 0, digitizerButton = 0;  // the kept first half of a digitizer pair
    int breakPolls = 0;                           // polls since the last input read
    std::int64_t lastPump = 0;                    // tick count of the last message pump
    int resizeCountdown = 0;
    std::uint16_t lastDelivered = 0;              // the wait's last delivered state
    PointerInputRequest savedMove{};              // the last request that reported a move
    int keyConsumed = 0;                          // the last key-down was taken by a key binding
    int keyModifiers = 0;                         // kBinding... of the key being handled
};

ReaderState g_state;
// The picks of the view not yet taken, oldest first; armed once the key fetch met the front one's entry
// while a point was read.
struct ViewPick {
    int x = 0, y = 0, toggle = 0;
    int move = 0;  // a move of the pointer during a drag, not a click
};
std::deque<ViewPick> g_picks;
bool g_pickArmed = false;
// The key fetch is pumping while it waits for the user.
bool g_keyWait = false;
InputEventServices g_services{};
std::uint32_t g_windowFlags = 0;

InputStatusBlock* Block() {
    return InputStatusBlockGet();
}

std::int64_t Ticks() {
    return g_services.host ? g_services.host->Ticks() : 0;
}

void BreakKeySet(InputStatusBlock* block) {
    block->flags = (block->flags & ~kStatusBreakPager) | kStatusBreakKey;
}

// The least display-queue consumer: echoed characters to standard output; the queue is emptied.
int ConsumeToConsole(InputStatusBlock* block) {
    int text = 0;
    if (!block->area) return 0;
    for (int at = 0; at + 4 <= block->fill;) {
        const int frame = DisplayQueueGet16(block->area + at);
        if (frame < 4) break;  // a damaged frame ends the walk, never loops
        std::uint8_t* record = block->area + at + 2;
        const int type = DisplayQueueGet16(record);
        if (type == kRecordEchoChar && at + 6 <= block->fill) {
            std::fputc(DisplayQueueGet16(record + 2) & 0xFF, stdout);
            text = 1;
        } else if (type == kRecordCountQuery && at + 6 <= block->fill) {
            // The count query: the most view windows the window side keeps.
            DisplayQueuePut16(record + 2, kWindowSideViewWindows);
        } else if (type == kRecordDeviceQuery && at + 2 + kDeviceQueryLength <= block->fill) {
            // The device query: the colours the view shows, and no flags.
            DisplayQueuePut16(record + kDeviceQueryValueAt, kWindowSideColours & 0xFFFF);
            DisplayQueuePut16(record + kDeviceQueryValueAt + 2, kWindowSideColours >> 16);
            DisplayQueuePut16(record + kDeviceQueryWordAt, 0);
        }
        at += frame;
    }
    block->fill = 0;
    return text;
}

// The break test's key synchronisation: a pending Ctrl+C is taken (and the break bits with it), so that it
// is not read later as typed input. It never waits for a key: a break test must come back at once.
void BreakKeyTake() {
    InputStatusBlock* block = Block();
    if (DisplayQueuePendingKey() != kKeyCtrlC || !block) return;
    DisplayQueuePendingKey() = 0;
    block->flags &= ~kStatusBreakBits;
}

// The application's wait pump: what is pending, then, while the editor waits and no break is asked,
// message after message until a post ends the wait.
void WaitPump(InputStatusBlock* block) {
    Host* host = g_services.host;
    if (!host) return;
    host->PumpPending();
    // A window that went ends the wait: nothing would come any more.
    while (block->waitWord != 0 && !(block->flags & (kStatusBreakBits | kStatusShutting)) && host->HasMainWindow()) {
        if (host->WaitEvent(-1) > 0) break;  // input the editor reads itself (the console's keyboard)
    }
}

// A delivered result: the kind (remembered as the last kind but for 517), the state.
void Deliver(PointerInputRequest* request, std::uint16_t kind, std::uint16_t state, bool rememberKind) {
    request->kind = kind;
    request->state = state;
    if (rememberKind) g_state.lastKind = kind;
    g_state.lastState = state;
}

void KeepPoint(std::int32_t x, std::int32_t y) {
    g_state.keptX = x;
    g_state.keptY = y;
}

}  // namespace

void InputEventServicesSet(const InputEventServices& services) {
    g_services = services;
}

InputEventServices& InputEventServicesGet() {
    return g_services;
}

std::uint32_t& WindowSideFlags() {
    return g_windowFlags;
}

void InputEventStateReset() {
    g_state = ReaderState{};
    DisplayQueuePendingKey() = 0;
    g_picks.clear();
    g_pickArmed = false;
}

namespace input_events {

// ---- Posting -----------------------------------------------------------------------------------------------

void InputEventPost(int code, int keyState, std::int32_t x, std::int32_t y) {
    InputStatusBlock* block = Block();
    if (!block) return;
    if (block->eventWrite + 2 >= kEventQueueSlots) {
        block->eventRead = 0;
        block->eventWrite = block->eventRead;
    }
    if (!(g_windowFlags & kWindowEngineReady)) return;
    if (block->waitWord > 1) return;
    block->waitWord = 0;
    InputEventRecord& record = block->events[block->eventWrite];
    record.code = static_cast<std::uint16_t>(code);
    record.x = x;
    // Bottom-up: the view's largest pixel row minus y (the digitizer pair carries values, kept as posted).
    const bool asPosted = code == kInputEventDigitizerA || code == kInputEventDigitizerB;
    record.y = asPosted ? y : block->viewMaxRow - y;
    record.keyState = static_cast<std::uint16_t>(keyState);
    ++block->eventWrite;
}

void InputEventPostWake() {
    InputEventPost(kInputEventWake, 0, 0, 0);
}

// ---- Reading -----------------------------------------------------------------------------------------------

void InputEventRead(PointerInputRequest* request) {
    InputStatusBlock* block = Block();
    // 1. The point that belongs to the button result before.
    if (g_state.lastState == kStateButton) {
        request->kind = g_state.lastKind;
        request->x = g_state.keptX;
        request->y = g_state.keptY;
        request->state = kStateButtonPoint;
        g_state.lastState = kStateButtonPoint;
        return;
    }
    // 2.
    request->kind = g_state.lastKind;
    bool moved = false;
    // 3.
    while (block && block->eventRead != block->eventWrite) {
        const InputEventRecord record = block->events[block->eventRead];
        request->x = record.x;
        request->y = record.y;
        request->modifiers = ((record.keyState & kKeyStateShift) ? kModifierShift : 0) |
                             ((record.keyState & kKeyStateControl) ? kModifierControl : 0);
        block->eventRead = static_cast<std::int16_t>((block->eventRead + 1) % kEventQueueSlots);
        switch (record.code) {
        case kInputEventRefresh:
            if (g_services.refreshRequest) g_services.refreshRequest(record.x);
            continue;
        case kInputEventMouseMove:
            Deliver(request, kResultMouse, kStateMoved, true);
            moved = true;
            continue;  // the last move of a run wins
        case kInputEventLeftDown:
            Deliver(request, kResultMouse, kStatePick, true);
            return;
        case kInputEventLeftUp:
            if (!(request->acceptMask & kAcceptReleases)) continue;
            Deliver(request, kResultMouse, kStatePickReleased, true);
            return;
        case kInputEventRightDown:
        case kInputEventMiddleDown:
            KeepPoint(record.x, record.y);
            request->x = record.code == kInputEventRightDown ? 0 : 1;
            Deliver(request, kResultMouse, kStateButton, true);
            return;
        case kInputEventRightUp:
            if (!(request->acceptMask & kAcceptReleases)) continue;
            request->releaseMarker = 1;
            Deliver(request, kResultMouse, kStateSecondReleased, false);
            return;
        case kInputEventButtonPick:
            // A button pick has no follow-up point.
            Deliver(request, kResultMouse, kStateButton, true);
            g_state.lastState = kStateNone;
            return;
        case kInputEventWake:
            Deliver(request, kResultMouse, kStateWake, true);
            return;
        case kInputEventDigitizerA:
            g_state.digitizerType = record.x;
            g_state.digitizerButton = record.y;
            continue;
        case kInputEventDigitizerB:
            switch (g_state.digitizerType) {
            case 0:
                Deliver(request, kResultDigitizer, kStateNone, true);
                continue;
            case 2:
                Deliver(request, kResultDigitizer, kStateMoved, true);
                moved = true;
                continue;
            case 3:
                Deliver(request, kResultDigitizer, kStatePick, true);
                return;
            case 5:
                KeepPoint(record.x, record.y);
                request->x = g_state.digitizerButton;
                Deliver(request, kResultDigitizer, kStateButton, true);
                return;
            default:
                continue;
            }
        case kInputEventEmbeddedRepaint:
            // Reading stops here; the records behind it wait for the next read.
            if (g_services.embeddedFramesRepaint) g_services.embeddedFramesRepaint();
            break;
        default:
            continue;  // double clicks, the third button's release, unknown codes
        }
        break;
    }
    // 4.
    if (moved) {
        request->state = g_state.lastState;
    } else {
        request->state = kStateNone;
        g_state.lastState = kStateNone;
    }
    g_state.lastKind = request->kind;
}

int InputEventWait(PointerInputRequest* request) {
    InputStatusBlock* block = Block();
    if (!block) {
        request->kind = kResultNone;
        return 0;
    }
    // 1.
    g_state.breakPolls = 0;
    // 2. A resize interrupts the work for eight waits, console output off meanwhile.
    if (block->flags & kStatusResized) {
        g_state.resizeCountdown = kResizeCountdown;
        block->flags &= ~kStatusResized;
        ConsoleOutputEnable(0);
    }
    // 3.
    if (g_state.resizeCountdown > 0) {
        --g_state.resizeCountdown;
        if (g_state.resizeCountdown > 0) {
            BreakKeySet(block);
        } else {
            ConsoleOutputEnable(1);
            if (g_services.resizeHandling) g_services.resizeHandling();
        }
    }
    // 4.
    if (block->engineState == kEngineBusy) block->engineState = kEngineReading;
    request->kind = kResultNone;
    block->waitWord = 0;
    // 5.
    const bool characters = (request->acceptMask & kAcceptCharacters) != 0;
    if (characters && g_services.pendingCharacter) {
        if (const int c = g_services.pendingCharacter()) {
            request->kind = kResultCharacter;
            request->character = static_cast<std::uint16_t>(c);
            return 0;
        }
    }
    // 6.
    for (int pass = 0;; ++pass) {
        // a.
        if (characters && UserBreakKeyPoll()) {
            request->kind = kResultCharacter;
            request->character = static_cast<std::uint16_t>(InputDisplayQueueSync());
            return 0;
        }
        // b.
        bool taken = false;
        for (;;) {
            if (g_services.pointingDevice) g_services.pointingDevice(request);
            if (g_services.deviceLinkConnected && g_services.deviceLinkConnected() && g_services.deviceLinkPoll)
                g_services.deviceLinkPoll();
            InputEventRead(request);
            if (request->state == kStateNone) break;
            if (request->state == kStateMoved) g_state.savedMove = *request;
            if (request->state == kStateWake) request->state = kStateNone;
            if ((request->acceptMask & request->kind) ||
                (request->state == kStateButton && request->x > kCommandButtonFirst)) {
                taken = true;
                break;
            }
        }
        // c.
        if (taken) {
            g_state.lastDelivered = request->state;
            return 0;
        }
        // d.
        const bool noWait = (request->acceptMask & kAcceptNoWait) != 0;
        if (noWait && pass >= 1) {
            request->kind = kResultNone;
            return 0;
        }
        // e. The last pointer position once more.
        if (g_state.lastDelivered != 0 && (request->acceptMask & (kAcceptDigitizer | kAcceptMouse))) {
            *request = g_state.savedMove;
            g_state.lastDelivered = 0;
            return 0;
        }
        // f.
        if (block->flags & kStatusShutting) return 0;
        // g. Whatever was posted before this pump is stale.
        block->eventWrite = 0;
        block->eventRead = 0;
        block->keyWrite = 0;
        block->keyRead = 0;
        // h. Input from a script, the interpreter or the link: pump without waiting for the user.
        const bool linkMode = g_services.deviceLinkMode && g_services.deviceLinkMode();
        if (noWait || linkMode || ScriptIsRunning() ||
            CommandEntryStateGet().interpreterMode == kInterpreterDrives) {
            block->waitWord = 0;
            if (pass % kIdleRestartPasses == 0 && g_services.idleCountRestart) g_services.idleCountRestart();
        } else {
            block->waitWord = 1;
        }
        // i.
        PumpPendingEvents();
        g_state.lastPump = Ticks();
        request->kind = kResultNone;
        if (g_services.host && !g_services.host->HasMainWindow()) return 0;  // the window is gone
    }
}

// ---- Break tests -------------------------------------------------------------------------------------------

int UserBreakPoll() {
    InputStatusBlock* block = Block();
    if (!block) return 0;
    // 1.
    if (++g_state.breakPolls >= 2) block->engineState = kEngineBusy;
    // 2.
    bool pumped = false;
    for (;;) {
        if (DisplayQueuePendingKey() == kKeyCtrlC) return 1;
        if (block->flags & kStatusBreakBits) {
            if (ScriptIsRunning()) ScriptFileControl(kScriptOpSuspend);
            return 1;
        }
        if (pumped) return 0;
        const bool viewChange = g_services.viewChangeNesting && g_services.viewChangeNesting() != 0;
        const int interval = viewChange ? kBreakPumpIntervalViewChangeMs : kBreakPumpIntervalMs;
        const std::int64_t now = Ticks();
        if (now - g_state.lastPump <= interval) return 0;
        block->waitWord = 0;
        PumpPendingEvents();
        g_state.lastPump = Ticks();
        pumped = true;
    }
}

int CheckUserBreak() {
    // 1.
    if (g_services.progressDialogUp && g_services.progressDialogUp()) {
        if (g_services.progressDialogPump) g_services.progressDialogPump();
        return InputWasCancelled();
    }
    // 2.
    if (UserBreakPoll()) {
        BreakKeyTake();
        return 1;
    }
    // 3.
    WorkBudgetAdvance(kWorkBudgetBreakTest);
    return 0;
}

int UserBreakKeyPoll() {
    WorkBudgetAdvance(kWorkBudgetKeyPoll);
    if (DisplayQueuePendingKey() == 0) DisplayQueuePendingKey() = g_services.keySource ? g_services.keySource() : KeyQueueRead();
    return DisplayQueuePendingKey();
}

int& PendingBreakKey() {
    return DisplayQueuePendingKey();
}

// ---- Pumps -------------------------------------------------------------------------------------------------

void MessagePumpNow() {
    if (InputStatusBlock* block = Block()) block->waitWord = 0;
    PumpPendingEvents();
    g_state.lastPump = Ticks();
}

void PumpPendingEvents() {
    InputStatusBlock* block = Block();
    if (!block) return;
    // 1.
    block->lastType = 0;
    // 2.
    if (!(g_services.externalDriverOwnsScreen && g_services.externalDriverOwnsScreen())) {
        const int text = (g_services.displayQueueConsume ? g_services.displayQueueConsume : &ConsumeToConsole)(block);
        if (text && g_services.consoleFlush) g_services.consoleFlush();
    }
    // 3.
    const bool frame = g_services.hasMainFrame ? g_services.hasMainFrame() != 0
                                               : (g_services.host && g_services.host->HasMainWindow());
    if (frame) WaitPump(block);
    // 4.
    DisplayQueueReset();
}

namespace {

// A pick met in the key queue: it answers the point being read, or the command prompt (armed for the point
// reader) → true; at any other read it is dropped → false.
bool PickAnswersRead() {
    // A move answers only a drag's point read, and only before anything is typed of the line (a pick would
    // throw the typed text away); otherwise it is dropped.
    if (!g_picks.empty() && g_picks.front().move &&
        (!InputPointerRequest().moves || InputStateGet().line[0] != '\0')) {
        g_picks.pop_front();
        return false;
    }
    if (!g_picks.empty() && (InputPointerRequest().wanted || InputPointerRequest().prompt)) {
        g_pickArmed = true;
        return true;
    }
    if (!g_picks.empty()) g_picks.pop_front();
    return false;
}

}  // namespace

// The window host's key fetch (DisplayQueueSync's): the key queue, then queued command text, else the
// messages are pumped (which hands the display queue over) until one comes; the end of the input once the
// engine shuts down or the main window has gone.
int KeyFetch() {
    InputStatusBlock* block = Block();
    if (!block) return kInputKeyEnd;
    for (;;) {
        if (const int key = KeyQueueRead()) return key;
        const int queued = CommandQueueNextChar();
        if (queued >= 0) return queued;
        if (block->flags & kStatusShutting) return kInputKeyEnd;
        if (!g_services.host || !g_services.host->HasMainWindow()) return kInputKeyEnd;
        // A resize while the editor waits for a key interrupts no work: the view is laid out again at
        // once (a pointer wait's countdown, if one runs, keeps it).
        if ((block->flags & kStatusResized) && g_state.resizeCountdown == 0) {
            block->flags &= ~kStatusResized;
            if (g_services.resizeHandling) g_services.resizeHandling();
            continue;
        }
        block->waitWord = 1;
        g_keyWait = true;
        PumpPendingEvents();
        g_keyWait = false;
        g_state.lastPump = Ticks();
    }
}

int DisplayQueueSync() {
    if (!Block()) return kInputKeyEnd;
    const int key = drafter::DisplayQueueSync();
    // A pick answers a point read; at any other read it goes, and the fetch goes on.
    if (key == kKeyPickCode) return PickAnswersRead() ? kInputKeyPick : DisplayQueueSync();
    return key;
}

int DisplayQueuePoll() {
    InputStatusBlock* block = Block();
    if (!block) return kInputKeyEnd;
    int& pending = DisplayQueuePendingKey();
    if (pending == 0) {
        if (const int key = KeyQueueRead()) {
            pending = key;
        } else if (const int queued = CommandQueueNextChar(); queued >= 0) {
            pending = queued;
        }
    }
    if (pending == 0) {
        if (block->flags & kStatusShutting) return kInputKeyEnd;
        if (!g_services.host || !g_services.host->HasMainWindow()) return kInputKeyEnd;
        return kInputKeyNone;
    }
    const int key = pending;
    pending = 0;
    if (key == kKeyCtrlC) block->flags &= ~kStatusBreakBits;
    // As the waiting fetch does: a pick answers a point read, else it goes.
    if (key == kKeyPickCode) return PickAnswersRead() ? kInputKeyPick : kInputKeyNone;
    return key;
}

void ViewPickPost(int x, int y, int toggle) {
    if (!Block()) return;
    g_picks.push_back(ViewPick{x, y, toggle ? 1 : 0, 0});
    DisplayQueueAddPair(kKeyPickCode, 1);
}

void ViewMovePost(int x, int y) {
    if (!Block()) return;
    const PointerRequestState& request = InputPointerRequest();
    if (!request.wanted || !request.moves) return;
    // The front entry may already be armed for the reader: only a later one takes the new pixel.
    if (!g_picks.empty() && g_picks.back().move && (g_picks.size() > 1 || !g_pickArmed)) {
        g_picks.back().x = x;
        g_picks.back().y = y;
        return;
    }
    g_picks.push_back(ViewPick{x, y, 0, 1});
    DisplayQueueAddPair(kKeyPickCode, 1);
}

int PointerDragsOnWindow() {
    return g_services.host && g_services.host->HasMainWindow() ? 1 : 0;
}

int WaitingForKeys() {
    return g_keyWait ? 1 : 0;
}

// ---- Progress ----------------------------------------------------------------------------------------------

int ProgressShow(int percent) {
    const bool frame = g_services.hasMainFrame ? g_services.hasMainFrame() != 0
                                               : (g_services.host && g_services.host->HasMainWindow());
    if (!frame) return -1;
    ProgressPump();
    return g_services.progressBarSet ? g_services.progressBarSet(percent) : -1;
}

void ProgressPump() {
    // Only the platform without threads needs it (platform 3); this program never runs there.
}

// ---- Keyboard handlers -------------------------------------------------------------------------------------

namespace {

void CharHandle(int character, int repeat, int flags) {
    InputStatusBlock* block = Block();
    if (!block) return;
    if (character == kKeyCtrlC || character == kKeyEscape) {
        BreakKeySet(block);
        return;
    }
    DisplayQueueAddPair(character, (repeat & 0xFFFF) | (flags << 16));
}

bool IsNavigationKey(int key) {
    return (key >= kVirtualKeyPageUp && key <= kVirtualKeyDown) || key == kVirtualKeyInsert ||
           (key >= kVirtualKeyF4 && key <= kVirtualKeyF9);
}

}  // namespace

void DrawingViewOnChar(int character, int repeat, int flags) {
    if (g_state.keyConsumed) return;
    CharHandle(character, repeat, flags);
}

void DrawingViewOnKeyDown(int virtualKey, int repeat, int flags) {
    g_state.keyConsumed = 0;
    if (g_services.keyBinding && g_services.keyBinding(virtualKey, g_state.keyModifiers)) {
        g_state.keyConsumed = 1;
        return;
    }
    const std::int32_t value = (repeat & 0xFFFF) | (flags << 16);
    if (IsNavigationKey(virtualKey)) {
        FrameViewStateGet().inputFlags |= static_cast<int>(kPointerNavigationKey);
        DisplayQueueAddPair(kKeyNavigationCode, value);
        KeyHistoryPush(virtualKey);
    } else if (virtualKey == kVirtualKeyDelete) {
        DisplayQueueAddPair(kKeyDeleteCharacter, value);
    } else if (virtualKey == kVirtualKeyF1) {
        HelpCommandSend();
    } else if (virtualKey == kVirtualKeyF2) {
        if (g_services.textWindowToggle) g_services.textWindowToggle();
    } else if (virtualKey == kVirtualKeyF12) {
        if (g_services.deviceLinkWindowSync) g_services.deviceLinkWindowSync();
    }
}

void SecondViewOnChar(int character, int repeat, int flags) {
    CharHandle(character, repeat, flags);
}

void SecondViewOnKeyDown(int virtualKey, int, int) {
    if (virtualKey == kVirtualKeyF1) {
        HelpCommandSend();
    } else if (virtualKey == kVirtualKeyF2) {
        if (g_services.textWindowToggle) g_services.textWindowToggle();
    }
}

void KeyModifiersSet(int modifiers) {
    g_state.keyModifiers = modifiers;
}

}  // namespace input_events

// ---- Install -----------------------------------------------------------------------------------------------

namespace {

void ProgressShowOnWindow(int percent) {
    (void)input_events::ProgressShow(percent);
}

// The point input's queued pointer event on the window host: a pick (kind 1 or 2, state 3) read from the
// event queue, taken to the current coordinates; moves and other results are consumed. It reads without the
// wait: the wait would restart the key queue, and the line reader reads the typed keys itself.
int WindowPointerEvent(Point3* point, int* modifiers) {
    InputStatusBlock* block = Block();
    if (!block) return 0;
    // A pick of the view that the key fetch handed to the point reader: its pixel goes through the cursor
    // pipeline (the viewport's mapping, snap and ortho).
    if (g_pickArmed && !g_picks.empty()) {
        const ViewPick pick = g_picks.front();
        g_picks.pop_front();
        g_pickArmed = false;
        if (!CurrentViewport) return 0;
        // The ortho step works from the point the reader draws from.
        const PointerRequestState& request = InputPointerRequest();
        if (request.wanted) CursorTrackFrom(request.base);
        CursorPixelX = pick.x;
        CursorPixelY = pick.y;
        CursorTrackState = 0;
        CursorTrack(nullptr, 2);
        *point = CursorPointFinal;
        *modifiers = (pick.toggle ? kPointerToggle : 0) | (pick.move ? kPointerMove : 0);
        return 1;
    }
    while (block->eventRead != block->eventWrite || g_state.lastState == kStateButton) {
        PointerInputRequest request{};
        request.acceptMask = kAcceptMouse | kAcceptDigitizer;
        input_events::InputEventRead(&request);
        if ((request.kind == kResultMouse || request.kind == kResultDigitizer) && request.state == kStatePick) {
            if (!CurrentViewport) return 0;  // no view to take the pixel to the drawing's coordinates
            PixelToUcsPoint(request.x, request.y, point);
            *modifiers = (request.modifiers & kModifierShift) ? kPointerToggle : 0;
            return 1;
        }
    }
    return 0;
}

void PostFromFrame(int code, std::int32_t keyState, std::int32_t x, std::int32_t y) {
    input_events::InputEventPost(code, keyState, x, y);
}

// The console host's consumer: nobody reads the queue (the console prints its own output), so it is emptied.
int ConsumeNothing(InputStatusBlock* block) {
    block->fill = 0;
    return 0;
}

}  // namespace

void InputEventsInstall(Host* host, int window) {
    g_services.host = host;
    if (!window) g_services.displayQueueConsume = &ConsumeNothing;
    InputEventStateReset();
    SetCheckUserBreakHook(&input_events::CheckUserBreak);
    InputDeviceServices devices = InputDeviceServicesGet();
    devices.messagePumpNow = &input_events::MessagePumpNow;
    if (window) {
        (void)DisplayQueueKeyFetchSet(&input_events::KeyFetch);
        devices.displayQueueSync = &input_events::DisplayQueueSync;
        devices.displayQueuePoll = &input_events::DisplayQueuePoll;
    }
    InputDeviceServicesSet(devices);
    // The console's output path and the command log; on the window host the pump shows the store's line.
    ConsoleStoreInstall(window);
    if (window && !g_services.consoleFlush) g_services.consoleFlush = [] { (void)ConsoleFlushPending(); };
    if (window && !g_services.progressBarSet) g_services.progressBarSet = &StatusProgressSet;
    if (window) {
        ProgressShowHookSet(&ProgressShowOnWindow);
        InputEventPostHookSet(&PostFromFrame);
        InputPointServices point = InputPointServicesGet();
        point.pointerEvent = &WindowPointerEvent;
        point.pointerDrags = &input_events::PointerDragsOnWindow;
        InputPointServicesSet(point);
        g_windowFlags |= kWindowEngineReady;
    }
    // The command-text services: ARRANGE, the plot progress dialog the break poll lets run.
    CommandTextInstall();
    // The scroll bars' pan reaches the editor as a command.
    ScrollPanCommandInstall();
}

int ConsoleInputLayerInstall(Host* host) {
    InputEventsInstall(host, 0);
    // The window services, the profile's settings and the fonts' descriptions (no fonts are made here).
    if (!AppWindowStartup()) return 0;
    // The object server, without a main window.
    ObjectServerStartup();
    return 1;
}

}  // namespace drafter
