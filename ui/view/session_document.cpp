// The session document on the window side (session_document.h).
#include "ui/view/session_document.h"

#include <QTimer>
#include <QWidget>

#include "app/application.h"
#include "app/change_marks.h"
#include "app/drawing_operations.h"
#include "app/frame_commands.h"
#include "app/session_loop.h"
#include "devices/command_queue.h"
#include "ui/frame/main_frame.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/command_text.h"
#include "ui/input/input_events.h"
#include "ui/view/session_view.h"

namespace drafter {

namespace {

SessionDocumentOperations g_operations;
SessionDocumentWindowState g_state;

std::string StringOf(int id) {
    char text[kFileTitleMax + 1];
    return ResStringLoad(id, "", text, sizeof text) > 0 ? std::string(text) : std::string();
}

// The document's title, shown by its frame.
void TitleSet(const std::string& title) {
    g_state.title = title;
    if (SessionFrame* frame = AppSessionFrame()) frame->setWindowTitle(QString::fromUtf8(title.c_str()));
}

// Sends text to the editor, breaking a running command first (the sending wakes the editor's wait).
void SendToEditor(const char* text) {
    (void)CommandSendCancelFirst(text);
}

// After Yes: the editor saves and ends the session (END), then begins another; once that has happened the
// program ends as the close asked (QUIT). A save that failed keeps the session, and the close is dropped.
void CloseAfterSaveCheck() {
    if (!g_state.closeAfterSave) return;
    if (AppSessionState() == 0) {
        g_state.closeAfterSave = 0;  // the program is ending anyway
        return;
    }
    if (CommandQueuePending() || CommandEditorBusy() || SessionDocumentIsModified()) {
        if (!CommandQueuePending() && !CommandEditorBusy() && DrawingOperation().saveFailed) {
            g_state.closeAfterSave = 0;
            return;
        }
        QTimer::singleShot(kCloseAfterSavePollMs, &CloseAfterSaveCheck);
        return;
    }
    g_state.closeAfterSave = 0;
    SendToEditor(kFrameQuitText);
}

// The document's windows close: its frame goes, and the drawing view with it.
void WindowsClose() {
    delete AppSessionFrame();
}

}  // namespace

SessionDocumentOperations SessionDocumentOperationsSet(const SessionDocumentOperations& operations) {
    const SessionDocumentOperations previous = g_operations;
    g_operations = operations;
    return previous;
}

SessionDocumentWindowState& SessionDocumentState() {
    return g_state;
}

void SessionDocumentStateReset() {
    g_state = SessionDocumentWindowState{};
    g_operations = SessionDocumentOperations{};
}

int SessionDocumentIsModified() {
    return SessionLoopStateGet().sessionRunning && DrawingIsModified() ? 1 : 0;
}

int SessionFrameCloseQuery(QWidget*) {
    Host* host = AppGet().host;
    if (host && host->HasMainWindow() && AppSessionState() != 0) {
        SendToEditor(kFrameQuitText);
        return 0;
    }
    return 1;
}

int SessionDocumentCanClose(QWidget* frame) {
    if (SessionDocumentIsModified()) {
        const DrawingOperationState& drawing = DrawingOperation();
        const char* path = drawing.unnamed || !drawing.path[0] ? nullptr : drawing.path;
        // The answer is carried out by the editor: the frame closes once the session has ended.
        switch (AskSaveChanges(path)) {
            case kAskSaveYes:
                SendToEditor(kSaveAndEndText);
                if (!g_state.closeAfterSave) {
                    g_state.closeAfterSave = 1;
                    QTimer::singleShot(kCloseAfterSavePollMs, &CloseAfterSaveCheck);
                }
                break;
            case kAskSaveNo:
                SendToEditor(kFrameQuitText);
                break;
            default:
                break;
        }
        return 0;
    }
    const int allowed = SessionFrameCloseQuery(frame);
    if (allowed) SessionRequestSet(1);
    return allowed;
}

void SessionDocumentClose() {
    g_state.closing = 1;
    (void)DocumentReactorNotify(kDocumentEventClosing, AppSessionState(), 0);
    const SessionDocument* document = AppGet().sessionDocument;
    if (!document || document->nextSessionCode < 0 || !g_operations.close) {
        WindowsClose();
        return;
    }
    // The document's own close; no embedded-object server runs to be closed after it.
    g_operations.close();
}

void SessionDocumentSetTitle(const char* name) {
    if (!name) return;
    if (StringOf(kStringUntitled) == name || DrawingNameIsAutomatic()) return;
    TitleSet(name);
}

void SessionTitleFromPath(const char* path) {
    if (!AppGet().sessionDocument) return;
    std::string given = path ? path : "";
    if (given.empty()) {
        given = StringOf(kStringUntitled);
        if (given.empty()) return;
    }
    // The file title: the name after the last folder; a path that ends in a folder has none.
    const std::string title = PathFileNamePart(given.c_str());
    if (title.empty() || title.size() > static_cast<std::size_t>(kFileTitleMax)) return;
    TitleSet(DrawingNameIsAutomatic() ? StringOf(kStringUnnamedDrawingTitle) : title);
}

void SessionRequestSet(int value) {
    AppGet().sessionRequest = value;
    if (value == kSessionRequestRefresh) {
        // The layer, colour and linetype controls, when the frame has them.
        if (void (*refresh)() = AppIdleServicesGet().sessionRefresh) refresh();
    }
}

int SessionViewActivateDocument() {
    const int result = g_operations.sessionStart ? g_operations.sessionStart() : 0;
    MainWindowTitleSet(nullptr, 1);
    return result;
}

int SessionViewDocumentCall() {
    return g_operations.furtherCall ? g_operations.furtherCall() : 0;
}

void SessionViewDrawingBegun() {
    SessionTitleFromPath(DrawingOperation().path);
    (void)SessionViewActivateDocument();
}

}  // namespace drafter
