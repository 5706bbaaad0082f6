// The session document on the window side: its close query with the save question, its close, its title,
// the application's session request, and the drawing view's calls into the document.
//
// The document holds the editor's drawing. Closing it while the drawing has changes asks whether to save
// them (Yes / No / Cancel): Yes saves through the editor's own save-and-end (END sent as command text, so
// the drawing is written by the command loop and a failed save keeps the session) and then quits, No ends
// the session without saving (QUIT), Cancel keeps everything. The frame itself closes when the program's
// session has ended.
//
//     if (!SessionDocumentCanClose(frame)) { event->ignore(); return; }   // a frame's close event
//     SessionTitleFromPath("/work/plan.dfd");                             // the title becomes "plan.dfd"
//     SessionRequestSet(1);                                               // a session is asked for
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace drafter {

// ---- Constants -------------------------------------------------------------------------------------------

// The fixed title of a drawing that still has its automatic name (group 900).
constexpr int kStringUnnamedDrawingTitle = 8417;
// The events the document reports to its reactor list: its frame's notice, its close.
constexpr int kDocumentEventFrameNotice = 3;
constexpr int kDocumentEventClosing = 22;
// The file title keeps at most this many characters.
constexpr int kFileTitleMax = 256;
// The command text of the close's Yes: save and end (No sends the frames' quit text, kFrameQuitText). The
// editor then begins another session: once the save went through, the quit text follows (looked for every
// this many milliseconds while the editor pumps); a failed save keeps the session and drops the close.
inline constexpr const char* kSaveAndEndText = "END\n";
constexpr int kCloseAfterSavePollMs = 20;
// The session request's value that also refreshes the layer, colour and linetype controls.
constexpr int kSessionRequestRefresh = 2;

// ---- The document's own operations ---------------------------------------------------------------------

// What the application core's session document does itself (null members: it has no such operation).
struct SessionDocumentOperations {
    int (*sessionStart)() = nullptr;  // run when its view is activated: its result
    int (*furtherCall)() = nullptr;   // the operation the drawing view calls besides: its result
    void (*close)() = nullptr;        // its own close (null: its windows close)
};
// Installs the record; answers the previous one.
SessionDocumentOperations SessionDocumentOperationsSet(const SessionDocumentOperations& operations);

// ---- State -----------------------------------------------------------------------------------------------

struct SessionDocumentWindowState {
    int closing = 0;         // set by SessionDocumentClose
    int closeAfterSave = 0;  // a close answered Yes waits for the save to end the program
    std::string title;       // the document's title ("" until one is set)
};
SessionDocumentWindowState& SessionDocumentState();
// Empties the state and the operations (tests, a new document).
void SessionDocumentStateReset();

// ---- Operations ------------------------------------------------------------------------------------------

// 1 while a session runs on a drawing with changes (the drawing's change word).
int SessionDocumentIsModified();
// The frame's own close query: while a session runs on a live window host the editor decides (the quit
// text goes to it, breaking a running command first) and the answer is 0; otherwise 1.
int SessionFrameCloseQuery(QWidget* frame);
// The document's close query for a frame (see the head of this file): with changes, the save question on
// the drawing's path (or the untitled name) and 0 whatever the answer; without, the frame's query decides
// and, when it allows the close, the session request becomes 1. The answer: 1 the frame may close.
int SessionDocumentCanClose(QWidget* frame);
// Closing flag, event 22 with the session state to the reactors, then the document's windows close (its
// next session code negative), or its own close (null: its windows close).
void SessionDocumentClose();
// Nothing for the default document name (string 325) or while the drawing has its automatic name; else
// the document's title (and its frame's).
void SessionDocumentSetTitle(const char* name);
// With a session document: the title from a path (empty: the default document name; nothing when that
// string is missing): the fixed title of unnamed drawings while the drawing has its automatic name, else
// the path's file name (at most 256 characters).
void SessionTitleFromPath(const char* path);
// The application's session request; 2 also refreshes the layer, colour and linetype controls.
void SessionRequestSet(int value);
// The document's session start, then the main window's title: the document's result (0 without one).
int SessionViewActivateDocument();
// The document's further operation: its result (0 without one).
int SessionViewDocumentCall();
// A session has begun on its drawing: the document's title from the drawing's path, then the view's
// activation of the document (the main window's title follows).
void SessionViewDrawingBegun();

}  // namespace drafter
