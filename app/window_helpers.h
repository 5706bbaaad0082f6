// Helpers between the session and the window side: the registry of small tool windows, the application's
// idle step, the document title and the embedded-object server's save question, the polls that keep the
// interpreter and the request channel moving, and the user-interface text.
//
//     ToolWindow* w = ToolWindowInit(new ToolWindow);   // id -1, no object, state 0
//     ToolWindowSetId(w, 7);  ToolWindowCreate(w, nullptr, 3);   // registered under 7
//     ToolWindowSetValues(7, 1, 2, 3, 4);
//     ToolWindowRemove(7);                                 // unlinked and freed
//     if (InterpreterPoll()) ...                           // at most every 500 ms
#pragma once

#include <cstdint>
#include <string>

namespace drafter {

struct RequestChannel;

// ---- Tool windows ------------------------------------------------------------------------------------------

inline constexpr const char* kToolWindowClassName = "DrafterToolWindow";

struct ToolWindow {
    std::int32_t firstWord = 0;
    std::int32_t id = -1;
    void* attached = nullptr;
    int state = 0;
    std::int32_t createValue = 0;
    void* parent = nullptr;
    std::string className;
    std::int32_t values[4] = {0, 0, 0, 0};
    std::int32_t placement[2] = {0, 0};
    std::int32_t rectangle[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    ToolWindow* next = nullptr;  // the registry's link
};
// The record of that id, or null.
ToolWindow* ToolWindowById(std::int32_t id);
// Unlinks and frees the record of that id (its first word and id cleared first); nothing for an unknown id.
void ToolWindowRemove(std::int32_t id);
void ToolWindowSetValues(std::int32_t id, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
void ToolWindowSetPlacement(std::int32_t id, std::int32_t a, std::int32_t b, const std::int32_t rectangle[8]);
// Constructs the tool window's fields (id -1, no attached object, state 0) → window.
ToolWindow* ToolWindowInit(ToolWindow* window);
// Stores the value and creates the window with the tool window class name; the window joins the registry
// (it is freed by ToolWindowRemove). 1.
int ToolWindowCreate(ToolWindow* window, void* parent, std::int32_t value);
void ToolWindowAttach(ToolWindow* window, void* object);
void ToolWindowSetId(ToolWindow* window, std::int32_t id);
// The registered records in order (tests).
int ToolWindowCount();

// ---- Idle and input ----------------------------------------------------------------------------------------

// The application's idle processing: pumps messages while no break is asked for; pending events run the
// pending-event step (the idle counter back to 0), otherwise the idle operation runs with the counter, which
// then grows. The counter.
struct IdleHooks {
    int (*breakRequested)() = nullptr;
    int (*pumpOne)() = nullptr;         // 1 when a message was pumped
    void (*pendingEventStep)() = nullptr;
    void (*idleOperation)(int counter) = nullptr;
};
IdleHooks& IdleHooksGet();
int IdleInputHook();
// 1 when the window queue holds unread events or a pending-event flag is set.
int InputEventsPending();
int& PendingEventFlag();

// ---- Title and embedded-object server ----------------------------------------------------------------------

inline constexpr std::uint32_t kServerModifiedFlag = 0x8;
inline constexpr std::uint32_t kServerUpdateFlag = 0x1000;
// 0x2000: there is no server (its registration failed, or none was started): nothing is asked.
inline constexpr std::uint32_t kServerSilentClose = 0x2000;
// The application's state record of the object server (ui/server/object_server.h names its flags and
// states): flags is serverFlags, state serverState, pixelsPerInchX/Y the screen's logical pixels per inch.
struct ServerDocument {
    std::uint32_t flags = 0;
    int state = 0;
    std::string title;
    std::string documentName;
    std::string drawingDirectory, drawingName;
    int pixelsPerInchX = 0, pixelsPerInchY = 0;
    int (*ask)() = nullptr;  // the update question: 1 update, 2 refused
    void (*update)() = nullptr;
    void (*refused)() = nullptr;
    // The server's fields.
    int mainWindow = 0;  // 1 once a main window exists
    std::uint16_t objectWord = 0;
    std::string hostName;       // the client's name, or the registered document's (127 characters)
    std::string openName;       // a file from the command line or a client (259 characters)
    std::string clientDocName;  // the client's document (127 characters)
    std::string itemName;       // the current item (127 characters)
    std::string tempPath;       // the file native data was written to
    std::int32_t docBoundsHimetric[4] = {0, 0, 0, 0};
    std::int32_t docBoundsPixels[4] = {0, 0, 0, 0};
    // The picture, native data, bitmap and palette offered to clients (none until the data formats come).
    std::uintptr_t pictureHandle = 0, nativeHandle = 0, bitmapHandle = 0, paletteHandle = 0;
    int serverReleaseWait = 0, documentReleaseWait = 0;
};
ServerDocument& ServerDocumentGet();
// The title: the document's own name while the open or save operations run, else directory and name joined
// with the drawing extension (when not empty). Kept in the record and answered.
const std::string& WindowTitleCompose();
int ServerSaveQuestion();
int ServerUpdateAsk();
void ServerScreenResolution(int pixelsPerInchX, int pixelsPerInchY);

// ---- Interpreter and request channel -----------------------------------------------------------------------

inline constexpr std::int64_t kInterpreterPollMs = 500;
inline constexpr int kInterpreterPollRequest = -18;
inline constexpr std::int16_t kInterpreterPollAnswerOp = 5;
// The monotonic clock of the poll (milliseconds); replaceable for tests.
using PollClock = std::int64_t (*)();
PollClock& InterpreterPollClock();
// At most every kInterpreterPollMs: request -18 to the interpreter; 1 when the channel's op is then 5.
int InterpreterPoll();
void InterpreterPollReset();

// A transport of the request channel: kind 3 (polled shared memory) wakes the other side; kind 5 (events)
// signals its event.
struct ChannelTransport {
    int kind = 0;
    int (*wake)() = nullptr;    // kind 3: 1 when woken
    int (*signal)() = nullptr;  // kind 5: 1 on success
};
int ChannelTransportSignal(ChannelTransport* transport);

inline constexpr std::uint32_t kRequestFailed = 0x20;
struct RequestCall {
    RequestChannel* channel = nullptr;
    int (*answer)(RequestCall* call) = nullptr;  // 0 on failure
    std::uint32_t flags = 0;
    int completed = 0;
    char* argumentText = nullptr;  // MemAlloc'd; freed on completion
};
int RequestCallFinish(RequestCall* request);

// ---- Texts and markers -------------------------------------------------------------------------------------

inline constexpr const char* kUiText = "Drafter";
char* UiTextFetch(char* buffer, std::size_t size);
inline constexpr std::uint16_t kStartupMarker = 0x4141;
struct StartupMarkerState {
    int requested = 0;
    int displayWord = 0;
    std::uint16_t marker = 0;  // the shared record's marker
};
StartupMarkerState& StartupMarkerStateGet();
void StartupMarkerSet();

// The active context: the active child document's when there is one, else the application's.
void* AppActiveContext(void* activeChildContext, void* applicationContext);
// Releases a block through the loaded extension module's free entry: 1, 0 without owner or module.
struct ExtModule {
    void* handle = nullptr;
    void (*freeEntry)(void* handle, void* block) = nullptr;
};
int ExtModuleFree(ExtModule* owner, void* block);

}  // namespace drafter
