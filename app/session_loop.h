// The command loop and the editor session loop.
//
// One editing session is the life of one drawing: it begins with a new or opened drawing, runs commands one
// after another and ends when a command quits, opens another drawing, restarts the session or saves and
// ends. CommandLoop runs sessions back to back until one answers a negative code; EditorSessionLoop is one
// session: SessionBegin, then for each command: read the word, look it up, check its flags against the
// current mode, begin, dispatch, end. SessionOpenFromCommandLine decides, once per process, what the first
// session does with the drawing named on the command line.
//
// The program runs it after ProgramStart and the message file's open:
//
//     if (SessionCommandLineSet(drawing, script) != 0) ...   // the script cannot be read
//     CommandLoop(nullptr, startupFlags);
//     return SessionExitStatus();                              // 0, 2 or 3
//
// Without a terminal on standard input (headless), the end of the input at the command prompt ends the
// session without saving; a command-line drawing that cannot be opened ends the run with status 3 before
// the script runs; a script suspended or stopped by an error gives status 2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/application.h"

namespace drafter {

// ---- Session document --------------------------------------------------------------------------------

struct SessionDocument {
    int nextSessionCode = 0;  // the argument of the next EditorSessionLoop; negative = stop
    char menuName[76] = {};
};

// ---- Exit status -------------------------------------------------------------------------------------
// kExitOk, kExitScriptFailed and kExitDrawingFailed of the program's exit status (application.h).

// ---- Session state -----------------------------------------------------------------------------------

constexpr int kCommandWordMax = 20;
constexpr std::size_t kCommandLineNameMax = 75;
// Input source word values.
constexpr std::int16_t kInputSourceNormal = 0;
constexpr std::int16_t kInputSourceRepeat = 1;   // the next command word is taken as empty
constexpr std::int16_t kInputSourceWaiting = 2;  // one input line is waiting to be read

// The mode words the flag checks read, until the modules that own them are built (the interpreter link,
// the layout word, the viewport kinds, the graphics device and the alternate mode).
struct SessionModes {
    int interactive = -1;       // -1: standard input is a terminal; 0 headless; 1 interactive
    int interpreterLinked = 0;  // the list-language interpreter is linked
    int layout = 0;             // the layout word
    int overallPaper = 0;       // the current viewport set is the overall paper viewport
    int graphicsReady = 1;      // the graphics device is ready
    int perspective = 0;        // the current viewport shows a perspective view
    int alternateMode = 0;      // the alternate-mode word
};
SessionModes& SessionModesGet();
// 1 when the input is typed at a terminal (the interactive mode word, or standard input's kind).
int SessionIsInteractive();

struct SessionLoopState {
    std::int16_t sessionState = 0;  // 3 while a session runs
    char marker[8] = {};
    char commandWord[kCommandWordMax + 1] = {};
    char lastCommand[kCommandWordMax + 1] = {};
    char savedWord[kCommandWordMax + 1] = {};
    char savedLast[kCommandWordMax + 1] = {};
    int restoreWord = 0;
    std::int16_t commandNumber = 0;
    std::int16_t dispatcherNumber = 0;
    std::int16_t inputSource = 0;
    std::int16_t repeatWord = 0;
    std::int64_t startMs = 0;
    std::int32_t startDay = 0, startDayMs = 0;
    int itemCommand = 0;
    int newDrawing = 0, exitHookWord = 0, sessionRunning = 0, firstPrompt = 0, sessionStarted = 0;
    int keepHighlight = 0, answeringEnded = 0, firstWordMark = 1, scriptOpenWord = 0;
    int drawingReady = 0;    // SessionBegin made a drawing current for this session
    int commandLineRun = 0;  // the first session works on the command line's drawing
    char startItem[kCommandLineNameMax + 1] = {};
};
SessionLoopState& SessionLoopStateGet();

// ---- Operations --------------------------------------------------------------------------------------

// Runs sessions back to back (the first from SessionOpenFromCommandLine, once per process) until one
// answers a negative code → 0. document may be null (the loop's own is used).
int CommandLoop(SessionDocument* document, int startupFlags);
// The current drawing's viewports for its session: the first viewport made once, then the tiled viewports
// the drawing stores (or one over the whole area) or the paper layout's from its viewport entities; a new
// drawing (opened 0) or a view without a height is fitted to the limits; each gets its display list (the
// caller regenerates them).
void SessionViewportsPrepare(int opened);
// Run when a session has begun on its drawing (the window host: the document's and the main window's
// titles); null: nothing. Answers the previous hook.
using SessionBegunHook = void (*)();
SessionBegunHook SessionBegunHookSet(SessionBegunHook hook);
// Run before every command (the object server's state refresh: AppStateRefresh); null: nothing. Answers the
// previous hook.
using SessionCommandRefresh = void (*)();
SessionCommandRefresh SessionCommandRefreshSet(SessionCommandRefresh hook);
// The session's viewports go with it (the next session prepares its own): the viewport list emptied and
// the overall viewport's files closed.
void SessionViewportsRelease();
// The first session's code for the command line's drawing (see the head of this file).
int SessionOpenFromCommandLine(int startupFlags);
// One session → the next session code; -1 to stop.
int EditorSessionLoop(int code);
// 0 ready; 1 the drawing could not be opened; 2 the drawing file is damaged; -1 failure.
int SessionBegin(int code);
// Ends the editing of the current drawing (the drawing goes, nothing is saved).
void SessionEnd(int full);
// Ends a session from outside the loops (the drawing goes unsaved) → 0.
int SessionAbandon();
// The values a drawing keeps while it is edited, outside its database, back to a new drawing's: the space
// settings (last point, last text, polyline end, previous-UCS history), the ellipse, ring, polygon, array,
// hatch and insertion commands' remembered values, and the embedded-object items. Run when a drawing ends (SessionEnd, SessionAbandon).
void DrawingRememberedValuesReset();

// ---- Command line and exit status --------------------------------------------------------------------

// Records the drawing named on the command line (null or "" for none) and starts the script (null or ""
// for none) → 0, or -1 when the script cannot be read.
int SessionCommandLineSet(const char* drawing, const char* script);
// The run's exit status so far: the highest raised.
int SessionExitStatus();
void SessionExitStatusRaise(int status);
// The command word of the running command ("" between commands): the undo log names its group after it.
const char* SessionRunningCommandWord();
// Puts every session word back to its start (tests run many processes' worth of sessions).
void SessionLoopReset();

// The program's command loop, run by the application's run loop: starts the command line's drawing and
// script kept by the start-up, runs CommandLoop, ends what a session left, and raises the program's exit
// status by the sessions' (a script that cannot be read counts as a failed script) → 0.
int ProgramCommandLoop(SessionDocument* document, int startupFlags);

// Installs the session's members of the display services (session state, command activity, input mode)
// and the undo log's running-command name.
void SessionLoopServicesInstall();

}  // namespace drafter
