// The session commands of message group 162 (session_commands.h).
#include "commands/plot/session_commands.h"

#include <cstring>
#include <string>

#include "commands/plot/device_config.h"
#include "commands/common/entity_prep.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "entities/tagged_read.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/small_services.h"
#include "foundation/text_match.h"
#include "geometry/scalar_math.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Each entry may be null, so calls go through Call or Run below, or test the pointer first. A
// missing service then yields the fallback named at the call site.
SessionCommandServices g_services{};
// Zero means no log is wanted. ReconfigureCommand compares the value before and after the dialogue
// to decide whether to open or close the stream.
short g_logSetting = 0;
// Null whenever no log is open. Other code can reach the stream through LogFileStream, so a
// pointer copied from there must not outlive LogClose.
std::FILE* g_log = nullptr;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kSessionCommandGroup, item, fallback);
}

// R and A are deduced from the function pointer and from the values passed, and both must agree
// exactly. That is why a null string fallback has to be cast to const char* at its call.
template <typename R, typename... A>
R Call(R (*fn)(A...), R otherwise, A... args) {
    return fn ? fn(args...) : otherwise;
}
template <typename... A>
void Run(void (*fn)(A...), A... args) {
    if (fn) fn(args...);
}

// Resetting the pointer makes a second call harmless and lets ReconfigureCommand see that a new
// log may be opened.
void LogClose() {
    if (g_log) std::fclose(g_log);
    g_log = nullptr;
}

// ---- The plot area ---------------------------------------------------------------------------------------

constexpr int kAreaKeyDisplay = 1;
constexpr int kAreaKeyExtents = 2;
constexpr int kAreaKeyLimits = 3;
constexpr int kAreaKeyView = 4;
constexpr int kAreaKeyWindow = 5;
// The position in this string plus one is the kAreaKey value, so 'L' at index 2 is key 3. The
// letters, the key constants and the keyword list in PlotAreaChooseInto must keep the same order.
constexpr char kAreaLetters[] = "DELVW";

// The view of that name: its id and whether it is a paper-space view.
bool ViewFind(const char* name, bool* paper) {
    // A null or empty name skips the lookup and counts as not found.
    const ObjectId id = name && *name ? TaggedRecordIdByName(kRecordKindView, name) : kNullObjectId;
    if (id == kNullObjectId) return false;
    ApiTableRecord* record = nullptr;
    if (ObjectOpenAsTableRecord(&record, id, kOpenForRead, 0) != kStatusOk || !record) return false;
    *paper = (static_cast<ViewRecordImpl*>(TableRecordImplOf(record))->paperSpaceView & kViewPaperSpace) != 0;
    // The flag is copied out above because the record must not be read once it is closed.
    IgnoreResult(ObjectClose(record));
    return true;
}

// A view usable in the current layout: a paper-space view only in paper layout; a model view unless the
// paper layout shows only its overall viewport.
bool ViewUsable(bool paper) {
    // Without the service the layout counts as model, here and in PlotAreaViewSelect.
    const bool model = Call(g_services.modelLayout, 1) != 0;
    if (paper) return !model;
    return model || Call(g_services.onlyOverallViewport, 0) == 0;
}

// The V branch → 0 with the name stored, else the failure's message (printed by the caller).
int AreaView(PlotterSettings* record, std::string* failure) {
    // Written to the caller's working copy, so the letter is lost again if a later step fails.
    record->areaLetter = 'V';
    bool paper = false;
    const bool known = ViewFind(record->viewName, &paper);
    // The stored name is offered only if its view still exists and suits the current layout.
    // Otherwise the prompt has no default and an empty answer fails.
    const char* defaultName = known && ViewUsable(paper) ? record->viewName : "";
    PromptTextCompose(Text(kMsgAreaViewPrompt, "View name"), defaultName);
    const int status = InputReadLineStatus(kLineKindText);
    InputStateGet().inputPending = 0;
    if (status == kInputCancel) return -1;
    char name[kPlotViewNameSize] = {};
    if (status == 0 && InputStateGet().line[0]) {
        // The precision cuts a long answer to the size of the name field, leaving room for the
        // terminator.
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof name - 1), InputStateGet().line);
        StrMapCodePage(name);
    } else if (*defaultName) {
        std::snprintf(name, sizeof name, "%s", defaultName);
    } else {
        *failure = "";
        return -1;
    }
    // With apply set to 1 this may already change the current viewport, before the name is stored
    // in the record.
    if (PlotAreaViewSelect(name, 1, failure) != 0) return -1;
    std::snprintf(record->viewName, sizeof record->viewName, "%s", name);
    return 0;
}

// The W branch → 0 with the corners stored.
int AreaWindow(PlotterSettings* record, std::string* failure) {
    record->areaLetter = 'W';
    InputRequest request{};
    Point3 a, b;
    if (InputGetWindow(&request, &a, &b) != kInputOk) {
        *failure = "";
        return -1;
    }
    // The comparison is exact and ignores z: only corners equal in both x and y are refused.
    if (a.x == b.x && a.y == b.y) {
        *failure = Text(kMsgAreaWindowEmpty, "The two corners of the window are the same point.\n");
        return -1;
    }
    // The corners are stored in the order they were given, as x, y, x, y, without sorting them
    // into lower left and upper right.
    record->window[0] = a.x;
    record->window[1] = a.y;
    record->window[2] = b.x;
    record->window[3] = b.y;
    Run(g_services.textScreenClear);
    return 0;
}

}  // namespace

// Replaces the whole table, and the returned copy lets the caller put the former services back.
SessionCommandServices SessionCommandServicesSet(const SessionCommandServices& services) {
    const SessionCommandServices old = g_services;
    g_services = services;
    return old;
}

short& LogFileSetting() {
    return g_logSetting;
}
std::FILE*& LogFileStream() {
    return g_log;
}

// The log goes into the session file's directory: "/a/b" gives "/a", "/b" gives "/", and a bare
// "b" or a null path gives ".". The directory is therefore never empty, which the call to back()
// below relies on.
void LogFilePath(const char* sessionPath, char* out, int size) {
    std::string directory = sessionPath ? sessionPath : "";
    const std::size_t slash = directory.find_last_of('/');
    directory = slash == std::string::npos ? std::string(".") : directory.substr(0, slash == 0 ? 1 : slash);
    std::snprintf(out, static_cast<std::size_t>(size), "%s%s%s%s", directory.c_str(),
                  directory.back() == '/' ? "" : "/", kLogFileName, kLogFileExtension);
}

// Returns 0 when the view can be plotted in the current layout, else -1 with the message in
// failure. With apply nonzero it also makes a suitable viewport current; with zero it only checks.
int PlotAreaViewSelect(const char* name, int apply, std::string* failure) {
    char message[256];
    bool paper = false;
    if (!ViewFind(name, &paper)) {
        FormatToBufferN(message, sizeof message, Text(kMsgAreaViewUnknown, "View %s is not in the drawing.\n"), name);
        *failure = message;
        return -1;
    }
    const bool model = Call(g_services.modelLayout, 1) != 0;
    if (paper) {
        if (model) {
            FormatToBufferN(message, sizeof message,
                            Text(kMsgAreaPaperView, "View %s belongs to the paper layout, which is not shown.\n"),
                            name);
            *failure = message;
            return -1;
        }
        if (apply) Run(g_services.overallViewportMakeCurrent);
        return 0;
    }
    if (model) return 0;
    // A model view in the paper layout plots from a viewport of its own.
    const bool none = apply ? g_services.nextViewportMakeCurrent && Call(g_services.overallViewportCurrent, 0) &&
                                  g_services.nextViewportMakeCurrent() == 0
                            : Call(g_services.onlyOverallViewport, 0) != 0;
    if (none) {
        FormatToBufferN(message, sizeof message,
                        Text(kMsgAreaNoViewport, "View %s needs a viewport: the layout has none but its own.\n"),
                        name);
        *failure = message;
        return -1;
    }
    return 0;
}

// Returns -1 only when the save question is answered with 0, before anything has been torn down;
// from then on the steps run through to 0. Without a question service the answer counts as 1 and
// the session ends.
int SessionEndTeardown(int flag) {
    // 1. A modified drawing is offered for saving; a refusal keeps the session.
    if (Call(g_services.drawingModified, 0) &&
        Call(g_services.saveQuestion, 1, kSaveQuestionKindA, kSaveQuestionKindB) == 0)
        return -1;
    // 2. The notice.
    if (flag) {
        Run(g_services.activeViewNotice);
        MessagePrint(Text(kMsgSessionEnding, "The session ends.\n"));
        Run(g_services.promptMarkShown);
    }
    // 3. Options, viewports, the module, the idle callback, the log file.
    Run(g_services.fileOptionsReset);
    Run(g_services.refreshAllViewports);
    Run(g_services.moduleShutdown, 1);
    Run(g_services.moduleShutdown, 2);
    Run(g_services.idleAdvance, kTeardownIdleStep);
    LogClose();
    // 4. The instance count in the profile goes down, or the settings are saved.
    if (Call(g_services.instanceValue, 0) && !Call(g_services.startupMode, 0) && !Call(g_services.serverFlag, 0)) {
        // The count is read afresh and written back one lower, for example 3 becomes 2. The
        // settings are not saved on this path.
        Run(g_services.profileIntWrite, Call(g_services.profileIntRead, 0) - 1);
    } else {
        Run(g_services.settingsSave);
    }
    // 5. The session's state, in this order.
    for (int step = kReleaseSettingsList; step <= kReleaseViewportSets; ++step) Run(g_services.release, step);
    return 0;
}

void ReconfigureCommand() {
    // 1. What the run may change.
    const short logBefore = g_logSetting;
    // Measured before the display stops, for the comparison after the restart. The zeros remain if
    // there is no size service.
    int width = 0, height = 0;
    double aspect = 0.0;
    Run(g_services.displaySize, &width, &height, &aspect);
    // Kept across the restart and set again once the display has started.
    const double header = Call(g_services.headerValue, 0.0);
    // 2. The display stops.
    ConfigChangedFlagRef() = 0;
    Run(g_services.moduleShutdown, 3);
    if (!Call(g_services.startupMode, 0)) Run(g_services.perDrawingRelease);
    Run(g_services.configStateSet, kConfigStateRunning);
    Run(g_services.activeViewActivate);
    Run(g_services.pagingReset, kReconfigurePageLines);
    // 3. The windows are given back and the console output reset.
    if (Call(g_services.displayWindowsOpen, 0)) Run(g_services.displayReset);
    // 4. The banner and the configuration dialogue.
    Run(g_services.bannerShow, 0);
    // A set of bits: the abandoned bit ends the command here, otherwise the whole value is handed
    // on to displayStart.
    const int result = Call(g_services.deviceConfig, 0, 0);
    if (result & kReconfigureAbandoned) return;
    // 5. The display starts again.
    Run(g_services.displayStart, result);
    Run(g_services.headerValueSet, header);
    int newWidth = 0, newHeight = 0;
    double newAspect = 0.0;
    Run(g_services.displaySize, &newWidth, &newHeight, &newAspect);
    // Width and height must match exactly, while the aspect, a computed fraction, is compared with
    // a relative tolerance. The flag was cleared at the start, so it reports this run alone.
    if (newWidth != width || newHeight != height || !NearlyEqualRel(newAspect, aspect)) ConfigChangedFlagRef() = 1;
    Run(g_services.configStateSet, kConfigStateDone);
    // 6. The log file follows its setting.
    if (g_logSetting == logBefore) return;
    if (g_logSetting == 0) {
        g_logSetting = 1;
        LogClose();
        g_logSetting = 0;
    } else if (!Call(g_services.appEditFlag, 0) && !g_log) {
        char path[4096];
        LogFilePath(Call(g_services.sessionPath, static_cast<const char*>(nullptr)), path, sizeof path);
        // On failure the stream stays null and only a message is printed; the setting itself is
        // left on.
        g_log = std::fopen(path, kLogFileMode);
        if (!g_log) ConsolePrint(Text(kMsgLogOpenFailed, "The log file %s could not be opened.\n"), path);
    }
}

// Asks until an answer is accepted (0) or the input is cancelled (-1). The record is written only
// on success, so a cancelled run leaves it as it was.
int PlotAreaChooseInto(PlotterSettings* record, int /*flags*/) {
    for (;;) {
        // The letter is tested for zero first because strchr would also find the string's
        // terminator. Zero or an unknown letter falls back to 'D'.
        const char current = record->areaLetter && std::strchr(kAreaLetters, record->areaLetter)
                                 ? record->areaLetter
                                 : 'D';
        char prompt[256];
        FormatToBufferN(prompt, sizeof prompt,
                        Text(kMsgAreaPrompt, "What to plot, Display/Extents/Limits/View/Window <%c>: "),
                        OptionLetterLocal(current));
        Run(g_services.idleAdvance, kAreaIdleStep);
        PromptShow(prompt, 0);
        const int status = InputReadLineStatus(kLineKindWord);
        if (status == kInputCancel) return -1;
        int key = 0;
        if (status == kInputEmpty) {
            // An empty answer takes the default shown in the prompt: for 'V' at index 3 the key is
            // 4.
            key = static_cast<int>(std::strchr(kAreaLetters, current) - kAreaLetters) + 1;
        } else {
            // The match gives the keyword's position counted from 1, so a translated list must
            // keep the order Display, Extents, Limits, View, Window.
            key = InputMatchKeyword(Text(kMsgAreaKeywords, "Display Extents Limits View Window"), 0);
        }
        InputStateGet().inputPending = 0;
        std::string failure;
        int chosen = -1;
        // A fresh copy in each round keeps a failed V or W answer from changing the default of the
        // next prompt.
        PlotterSettings edited = *record;
        switch (key) {
            case kAreaKeyDisplay:
            case kAreaKeyExtents:
            case kAreaKeyLimits:
                edited.areaLetter = kAreaLetters[key - 1];
                chosen = 0;
                break;
            case kAreaKeyView:
                chosen = AreaView(&edited, &failure);
                break;
            case kAreaKeyWindow:
                chosen = AreaWindow(&edited, &failure);
                break;
            default:
                failure = Text(kMsgAreaUnknown, "Answer D, E, L, V or W.\n");
                break;
        }
        if (chosen == 0) {
            *record = edited;
            return 0;
        }
        CommandErrorFlag() = 1;
        // Catches a cancel made inside the view or window questions, which return the same -1 as a
        // wrong answer.
        if (InputWasCancelled()) return -1;
        InputPrintMessage(failure.c_str(), 0);
    }
}

// Returns 0 without asking when the dialog is enabled and available; pending command text or a
// running script still brings the prompts. Otherwise returns 0 with the choice stored, or -1 with
// the current settings unchanged.
int PlotAreaChoose(int flags) {
    // With the plot dialog the area is chosen there.
    if (!Call(g_services.commandTextPending, 0) && Call(g_services.plotDialogSetting, 0) &&
        Call(g_services.dialogAvailable, 0) && !Call(g_services.scriptRunning, 0))
        return 0;
    PlotterSettings edited = PlotterSettingsCurrent();
    if (PlotAreaChooseInto(&edited, flags) != 0) {
        IgnoreResult(Call(g_services.configFlush, 0));
        return -1;
    }
    PlotterSettingsCurrent() = edited;
    // The viewports' settings go into their entities without marking the drawing changed.
    if (!Call(g_services.startupMode, 0) && !Call(g_services.modelLayout, 1)) {
        // Must be read before the viewports are written, since the value is put back afterwards.
        const int modified = Call(g_services.drawingModified, 0);
        Run(g_services.viewportsToEntities);
        Run(g_services.modifiedRestore, modified);
    }
    return 0;
}

}  // namespace drafter
