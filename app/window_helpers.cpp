// Window-side helpers of the session (window_helpers.h).
#include "app/window_helpers.h"

#include <chrono>
#include <cstdio>

#include "app/change_marks.h"
#include "app/frame_commands.h"
#include "database/core/fixed_names.h"
#include "display/list_request.h"
#include "foundation/memory.h"
#include "input/request_channel.h"

namespace drafter {

namespace {

// Holds the session's window-side state in file-level variables: a linked registry of tool
// windows, the idle hooks with their counter, the server document, the startup marker and the
// interpreter's poll time. Other code fills in the hooks and records through the reference
// getters, and the functions here act on them, mostly treating a missing hook as nothing to do.
// Tool windows are changed by id once registered. The save question refreshes the modified flag
// before it passes to the update question, and a finished request normalises its channel's op
// before it counts as completed.
ToolWindow* g_toolWindows = nullptr;
IdleHooks g_idle;
// Counts the idle passes since input or a break was last seen.
int g_idleCounter = 0;
int g_pendingEventFlag = 0;
ServerDocument g_server;
StartupMarkerState g_marker;

// A steady clock does not jump when the system time is set, so differences between two readings
// are real elapsed time.
std::int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
PollClock g_pollClock = &MonotonicMs;
// Tells "not polled yet" from a last poll at time 0, so the first poll goes through even when the
// clock reads less than the interval.
bool g_polled = false;
std::int64_t g_lastPoll = 0;

}  // namespace

// ---- Tool windows ------------------------------------------------------------------------------------------

ToolWindow* ToolWindowById(std::int32_t id) {
    for (ToolWindow* w = g_toolWindows; w; w = w->next)
        if (w->id == id) return w;
    return nullptr;
}

void ToolWindowRemove(std::int32_t id) {
    // Points at the pointer that leads to the record, either the head or a next field, so removing
    // the first record needs no special case.
    ToolWindow** link = &g_toolWindows;
    while (*link && (*link)->id != id) link = &(*link)->next;
    if (!*link) return;
    ToolWindow* found = *link;
    *link = found->next;
    found->firstWord = 0;
    found->id = 0;
    // The record must have come from new, and pointers to it held elsewhere are invalid from here
    // on.
    delete found;
}

void ToolWindowSetValues(std::int32_t id, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    ToolWindow* w = ToolWindowById(id);
    if (!w) return;
    w->values[0] = a;
    w->values[1] = b;
    w->values[2] = c;
    w->values[3] = d;
}

void ToolWindowSetPlacement(std::int32_t id, std::int32_t a, std::int32_t b, const std::int32_t rectangle[8]) {
    ToolWindow* w = ToolWindowById(id);
    if (!w) return;
    w->placement[0] = a;
    w->placement[1] = b;
    // A null rectangle keeps the earlier one; otherwise eight values are read.
    if (rectangle)
        for (int i = 0; i < 8; ++i) w->rectangle[i] = rectangle[i];
}

ToolWindow* ToolWindowInit(ToolWindow* window) {
    if (!window) return nullptr;
    window->id = -1;
    window->attached = nullptr;
    window->state = 0;
    return window;
}

int ToolWindowCreate(ToolWindow* window, void* parent, std::int32_t value) {
    if (!window) return 0;
    window->createValue = value;
    window->parent = parent;
    window->className = kToolWindowClassName;
    // A second create of the same record refreshes its fields but must not link it again: with the
    // record at the head, next would point to itself and every walk would loop forever.
    for (ToolWindow* w = g_toolWindows; w; w = w->next)
        if (w == window) return 1;
    // New records go to the front and ids are not compared, so of two with the same id the later
    // registered one is found.
    window->next = g_toolWindows;
    g_toolWindows = window;
    return 1;
}

void ToolWindowAttach(ToolWindow* window, void* object) {
    if (window) window->attached = object;
}

void ToolWindowSetId(ToolWindow* window, std::int32_t id) {
    if (window) window->id = id;
}

int ToolWindowCount() {
    int n = 0;
    for (ToolWindow* w = g_toolWindows; w; w = w->next) ++n;
    return n;
}

// ---- Idle and input ----------------------------------------------------------------------------------------

IdleHooks& IdleHooksGet() {
    return g_idle;
}

int& PendingEventFlag() {
    return g_pendingEventFlag;
}

int InputEventsPending() {
    return InputEventCount() > 0 || g_pendingEventFlag ? 1 : 0;
}

int IdleInputHook() {
    // Asked afresh at every use, because a pumped message or an event step may bring the break
    // about; without a hook there is no break.
    auto breakAsked = [] { return g_idle.breakRequested && g_idle.breakRequested(); };
    while (!breakAsked() && g_idle.pumpOne && g_idle.pumpOne()) {
    }
    if (InputEventsPending() || breakAsked()) {
        // A break alone also lands here, so it resets the counter and skips the idle operation.
        g_idleCounter = 0;
        while (InputEventsPending() && !breakAsked() && g_idle.pendingEventStep) g_idle.pendingEventStep();
    } else {
        // The operation sees the count before it grows: the first quiet pass hands over 0 and
        // answers 1.
        if (g_idle.idleOperation) g_idle.idleOperation(g_idleCounter);
        ++g_idleCounter;
    }
    return g_idleCounter;
}

// ---- Title and embedded-object server ----------------------------------------------------------------------

ServerDocument& ServerDocumentGet() {
    return g_server;
}

const std::string& WindowTitleCompose() {
    if (AppCurrentEditFlag()) {
        g_server.title = g_server.documentName;
    } else {
        std::string joined = g_server.drawingDirectory;
        // Adds the slash only between two non-empty parts: "/work" and "plan" give "/work/plan",
        // and "/work/" gets no second slash.
        if (!joined.empty() && joined.back() != '/' && !g_server.drawingName.empty()) joined += '/';
        joined += g_server.drawingName;
        g_server.title = joined.empty() ? joined : joined + kDrawingExtension;
    }
    return g_server.title;
}

int ServerSaveQuestion() {
    if (g_server.flags & kServerSilentClose) return 2;
    // Brings the flag in line with the drawing before the question, so it reflects the present
    // state and not that of an earlier call.
    if (DrawingIsModified())
        g_server.flags |= kServerModifiedFlag;
    else
        g_server.flags &= ~kServerModifiedFlag;
    return ServerUpdateAsk();
}

// Answers 1 after an update, 0 after a refusal, 2 when the state is not 2 and nothing was asked,
// and 3 for any other reply, including a missing ask hook. The update flag is cleared in all
// cases.
int ServerUpdateAsk() {
    g_server.flags &= ~kServerUpdateFlag;
    if (g_server.state != 2) return 2;
    const int answer = g_server.ask ? g_server.ask() : 0;
    if (answer == 1) {
        if (g_server.update) g_server.update();
        return 1;
    }
    if (answer == 2) {
        if (g_server.refused) g_server.refused();
        return 0;
    }
    return 3;
}

void ServerScreenResolution(int pixelsPerInchX, int pixelsPerInchY) {
    g_server.pixelsPerInchX = pixelsPerInchX;
    g_server.pixelsPerInchY = pixelsPerInchY;
}

// ---- Interpreter and request channel -----------------------------------------------------------------------

PollClock& InterpreterPollClock() {
    return g_pollClock;
}

void InterpreterPollReset() {
    g_polled = false;
    g_lastPoll = 0;
}

int InterpreterPoll() {
    const std::int64_t now = g_pollClock ? g_pollClock() : MonotonicMs();
    // With the last poll at 1000, a call at 1499 answers 0 without a request and one at 1500 polls
    // again.
    if (g_polled && now - g_lastPoll < kInterpreterPollMs) return 0;
    InterpEval(kInterpreterPollRequest);
    g_polled = true;
    // Keeps the time read before the request, so the interval runs from start to start.
    g_lastPoll = now;
    return ChannelOpGet(RequestChannelMain()) == kInterpreterPollAnswerOp ? 1 : 0;
}

int ChannelTransportSignal(ChannelTransport* transport) {
    if (!transport) return -1;
    if (transport->kind == 3) return transport->wake && transport->wake() == 1 ? 0 : -1;
    // Failure differs by kind: 1 here, but -1 for kind 3 and for unknown kinds.
    if (transport->kind == 5) return transport->signal && transport->signal() ? 0 : 1;
    return -1;
}

int RequestCallFinish(RequestCall* request) {
    if (!request) return -1;
    if (!request->answer || !request->answer(request)) {
        // A failed request keeps its argument text and is not marked completed.
        request->flags |= kRequestFailed;
        return -1;
    }
    RequestChannel& channel = request->channel ? *request->channel : RequestChannelMain();
    std::int16_t op = ChannelOpGet(channel);
    // The op is left positive and never 0 or 500: -7 becomes 7, while 0, 500 and -500 become 1.
    if (op < 0) op = static_cast<std::int16_t>(-op);
    if (op == 0 || op == 500) op = 1;
    ChannelOpSet(channel, op);
    request->completed = 1;
    MemFree(request->argumentText);
    // Cleared so the request does not keep a pointer to the freed block.
    request->argumentText = nullptr;
    return 0;
}

// ---- Texts and markers -------------------------------------------------------------------------------------

char* UiTextFetch(char* buffer, std::size_t size) {
    // Cuts the text to fit and always terminates it: a size of 5 gives "Draf". A null buffer or
    // zero size writes nothing.
    if (buffer && size) std::snprintf(buffer, size, "%s", kUiText);
    return buffer;
}

StartupMarkerState& StartupMarkerStateGet() {
    return g_marker;
}

void StartupMarkerSet() {
    if (!g_marker.requested) return;
    // Uses up the request, so further calls do nothing until it is set again.
    g_marker.requested = 0;
    g_marker.displayWord = 0;
    g_marker.marker = kStartupMarker;
}

void* AppActiveContext(void* activeChildContext, void* applicationContext) {
    return activeChildContext ? activeChildContext : applicationContext;
}

int ExtModuleFree(ExtModule* owner, void* block) {
    if (!owner || !owner->handle || !owner->freeEntry) return 0;
    // The entry returns nothing, so the 1 below says that it was called, not that the block was
    // released.
    owner->freeEntry(owner->handle, block);
    return 1;
}

}  // namespace drafter
