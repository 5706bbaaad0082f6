// The session commands of message group 162: the end-of-session teardown, the reconfiguration of the
// output devices and the choice of the plot area kept in the plot settings.
//
//     if (PlotAreaChoose(0) == 0) ...     // the area letter (and view name or window) is in the settings
//     ReconfigureCommand();               // reruns the device configuration, restarts the display
//     SessionEndTeardown(1);              // asks to save a modified drawing, releases the session in order
//
// The session's own state (the drawing, viewports, display, profile, log file) belongs to the application
// core: the commands reach it through SessionCommandServices, which the program installs at start-up
// (app/session_command_services.h). A null member is a step that does nothing (or answers 0).
#pragma once

#include <cstdio>
#include <string>

namespace drafter {

struct PlotterSettings;

// ---- Messages (group 162) -------------------------------------------------------------------------------
constexpr int kSessionCommandGroup = 162;
constexpr int kMsgSessionEnding = 3;      // the session end notice (flag set)
constexpr int kMsgAreaPrompt = 5;         // "What to plot ... <%c>: " with the local area letter
constexpr int kMsgAreaKeywords = 6;       // Display Extents Limits View Window
constexpr int kMsgAreaViewPrompt = 7;     // the view name prompt (PromptTextCompose)
constexpr int kMsgAreaViewUnknown = 8;    // with the name
constexpr int kMsgAreaPaperView = 9;      // a paper-space view in model layout, with the name
constexpr int kMsgAreaNoViewport = 10;    // a model view with only the overall viewport, with the name
constexpr int kMsgAreaWindowEmpty = 11;   // ours: the two corners coincide
constexpr int kMsgAreaUnknown = 12;       // ours: an answer that is no keyword
constexpr int kMsgLogOpenFailed = 26;     // the log file cannot be opened, with its name

// ---- Constants ---------------------------------------------------------------------------------------------
// The dialogue result bit that ends the reconfiguration before the display restarts.
constexpr int kReconfigureAbandoned = 0x20;
// The idle counter steps of the teardown and of the area prompt.
constexpr int kTeardownIdleStep = 10;
constexpr int kAreaIdleStep = 20;
// The save question's kinds.
constexpr int kSaveQuestionKindA = 8;
constexpr int kSaveQuestionKindB = 15;
// The drawing release's kind.
constexpr int kDrawingDestroyKind = 15;
// Paged console output of the reconfiguration.
constexpr int kReconfigurePageLines = 24;
// The configuration states around the reconfiguration.
constexpr int kConfigStateRunning = 1;
constexpr int kConfigStateDone = 3;
// The log file: a fixed name and extension in the directory of the session's path, appended to.
inline constexpr const char* kLogFileName = "drafter";
inline constexpr const char* kLogFileExtension = ".log";
inline constexpr const char* kLogFileMode = "a";
// The view table record flag of a paper-space view.
constexpr int kViewPaperSpace = 1;

// The release steps of the teardown, in their order.
enum SessionReleaseStep {
    kReleaseSettingsList = 1,
    kReleaseSpaceSettingsCache,
    kReleaseViewportStates,
    kReleaseExtDataHolder,
    kReleaseDrawing,       // DrawingDatabaseDestroyAny with kDrawingDestroyKind
    kReleaseViewportSets,  // ViewportSetsFree
};

// ---- Services of the application core --------------------------------------------------------------------

struct SessionCommandServices {
    // The teardown.
    int (*drawingModified)();                 // non-zero when the drawing has unsaved changes (the value
                                              // modifiedRestore takes back)
    int (*saveQuestion)(int kindA, int kindB);  // FileOpenSaveByType: 0 when the save was refused
    void (*activeViewNotice)();               // fetches the active view window (flag set)
    void (*promptMarkShown)();
    void (*fileOptionsReset)();
    void (*refreshAllViewports)();
    void (*moduleShutdown)(int step);         // the module's two shutdown steps (1, 2); 3 for the reconfiguration
    void (*idleAdvance)(int step);            // advances the idle counter, runs the idle callback when >= 0
    int (*instanceValue)();                   // the start-up's instance value
    int (*startupMode)();                     // the start-up mode flag
    int (*serverFlag)();
    int (*profileIntRead)();
    void (*profileIntWrite)(int value);
    void (*settingsSave)();                   // clears the settings flag, ConfigBlockSaveSettings(1)
    void (*release)(int step);                // SessionReleaseStep
    // The reconfiguration.
    void (*displaySize)(int* width, int* height, double* aspect);
    double (*headerValue)();
    void (*headerValueSet)(double value);
    void (*perDrawingRelease)();
    void (*configStateSet)(int state);
    void (*activeViewActivate)();
    void (*pagingReset)(int lines);
    int (*displayWindowsOpen)();
    void (*displayReset)();                   // every viewport its window again, the console output reset,
                                              // the scratch state reset fully
    void (*bannerShow)(int mode);
    int (*deviceConfig)(int mode);            // DeviceConfigStartup: the dialogue's result flags
    void (*displayStart)(int result);         // SessionDisplayStart
    int (*appEditFlag)();
    const char* (*sessionPath)();             // the session's path text (its directory holds the log)
    int (*wideOutput)();                      // the wide-output or the server setting
    // The plot area.
    int (*commandTextPending)();
    int (*plotDialogSetting)();
    int (*dialogAvailable)();
    int (*scriptRunning)();
    int (*modelLayout)();                     // 1 in the model layout (no paper layout shown)
    int (*overallViewportCurrent)();          // 1 when the paper layout's overall viewport is current
    int (*onlyOverallViewport)();             // 1 when the paper layout shows only the overall viewport
    void (*overallViewportMakeCurrent)();     // ViewportMoveToFront + SelectSpaceSettings
    int (*nextViewportMakeCurrent)();         // → 0 when there is no other viewport
    int (*configFlush)();
    void (*textScreenClear)();
    void (*viewportsToEntities)();            // ViewportSettingsToXdata + CurrentObjectCommit for each
    void (*modifiedRestore)(int modified);    // puts back what drawingModified answered
};
// Installs the services (copied) → the previous ones.
SessionCommandServices SessionCommandServicesSet(const SessionCommandServices& services);

// ---- The commands -----------------------------------------------------------------------------------------

// → -1 when the save of the modified drawing was refused (nothing released), else 0.
int SessionEndTeardown(int flag);
void ReconfigureCommand();
// Asks the plot area into the current plot settings → 0 chosen (or nothing asked), -1 cancelled.
int PlotAreaChoose(int flags);
// PlotAreaChoose on a given record (the plot dialog's working copy; tests).
int PlotAreaChooseInto(PlotterSettings* record, int flags);
// The view of the V area: it must be in the drawing and usable in the layout shown (a paper-space view only
// in the paper layout; a model view in the paper layout needs a viewport besides the overall one). With
// apply the space it plots from is made current (the overall viewport, or the next viewport when the
// overall one is current) → 0, or -1 with the message in failure.
int PlotAreaViewSelect(const char* name, int apply, std::string* failure);

// The log-file setting (16-bit) and its stream.
short& LogFileSetting();
std::FILE*& LogFileStream();
// The log file's path for the session's path text.
void LogFilePath(const char* sessionPath, char* out, int size);

}  // namespace drafter
