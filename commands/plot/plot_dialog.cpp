// The plot dialog and the output-device driver's text channel (plot_dialog.h).
#include "commands/plot/plot_dialog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/plot/device_config.h"
#include "commands/dialogs/dialog_model.h"
#include "commands/plot/session_commands.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "input/line_input.h"

namespace drafter {

namespace {

// Runs the plot settings dialog over a working copy of the plotter settings, and turns the
// output-device driver's messages into console lines or answers. The dialog half finds a device
// that starts, then fills the tiles, runs the dialog and reads the tiles back, again and again,
// until the user accepts valid input or cancels; the current settings are replaced only on
// acceptance. The driver half gathers partial text into lines, remembers the last text by kind and
// returns replies that point into its own state. Both halves work on the globals below, so calls
// share one dialog state and one sink state.
PlotDialogServices g_services{};
PlotDialogState g_state;
DriverScale g_scale;
// Text of line kinds that has not met its '\n' yet; it lives across DriverMessageSink calls and is
// reachable through DriverTextBuffer.
std::string g_lineBuffer;
DriverSinkState g_sink;
DriverLineOutput g_lineOutput = nullptr;
DriverAnswerOutput g_answerOutput = nullptr;
PlotPreviewShow g_previewShow = nullptr;
// The window tile's text as the dialog was filled.
std::string g_windowShown;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kPlotDialogGroup, item, fallback);
}

// Calls a service, or gives the fallback value when its pointer is null. R is deduced from both
// the function and the fallback, so the two types must match exactly; that is why drawingName
// needs a cast null.
template <typename R, typename... P, typename... A>
R Call(R (*fn)(P...), R otherwise, A&&... args) {
    return fn ? fn(args...) : otherwise;
}
template <typename... P, typename... A>
void Run(void (*fn)(P...), A&&... args) {
    if (fn) fn(args...);
}

// ---- The sink's outputs ---------------------------------------------------------------------------------

void LineShow(const std::string& line) {
    if (g_lineOutput) g_lineOutput(line.c_str());
    else ConsolePrint("%s\n", line.c_str());
}
// Shows the pending line, if any.
void PendingShow() {
    // An empty buffer must print nothing, otherwise each message that is not a line kind would put
    // a blank line before itself.
    if (g_lineBuffer.empty()) return;
    LineShow(g_lineBuffer);
    g_lineBuffer.clear();
}
// The answer output: the kind's text (or the answer) as a console line; no reply.
const char* AnswerShow(const char* shown) {
    // An installed answer output is called even for an empty text, and its reply goes back to the
    // driver; the console branch skips empty texts and never replies.
    if (g_answerOutput) return g_answerOutput(shown);
    if (shown && *shown) ConsolePrint("%s\n", shown);
    return nullptr;
}

// ---- The dialog ---------------------------------------------------------------------------------------------

// The tiles: the device, the area letter (a list D E L V W), the view name, the window corners, the plot
// file toggle and name, the buttons, the error line.
void DefinitionEnsure() {
    // The definition is registered once and found by name on later runs.
    if (DialogDefinitionFind(kPlotDialogName)) return;
    DialogDefinition d;
    d.name = kPlotDialogName;
    auto tile = [&d](const char* key, int kind, const char* label) {
        DialogTile t;
        t.key = key;
        t.kind = kind;
        t.label = label;
        d.tiles.push_back(t);
    };
    tile("device", kDialogTileText, "Device");
    tile("drawing", kDialogTileText, "Drawing");
    tile("area", kDialogTileList, "What to plot");
    // Sets the list on the tile just pushed, so it has to follow the "area" line directly. The
    // tile's value is an index into this list, so the order must match the "DELVW" strings in
    // AreaIndex and TilesRead.
    d.tiles.back().list = {"D", "E", "L", "V", "W"};
    tile("view", kDialogTileEdit, "View name");
    tile("window", kDialogTileEdit, "Window (x0,y0 x1,y1)");
    tile("plot_file", kDialogTileToggle, "Plot to a file");
    tile("file", kDialogTileEdit, "Plot file");
    tile("pick", kDialogTileButton, "Pick the window");
    tile("preview", kDialogTileButton, "Preview");
    tile(kDialogAcceptKey, kDialogTileButton, "OK");
    tile(kDialogCancelKey, kDialogTileButton, "Cancel");
    DialogDefinitionAdd(d);
}

// Maps a button to the status that DialogRun hands back to PlotDialogRun; any other key leaves the
// dialog running.
void ButtonEnds(Dialog* dialog, const char* key) {
    if (std::strcmp(key, "pick") == 0) DialogEnd(dialog, kPlotDialogStatusPick);
    else if (std::strcmp(key, "preview") == 0) DialogEnd(dialog, kPlotDialogStatusPreview);
    else if (std::strcmp(key, kDialogAcceptKey) == 0) DialogEnd(dialog, kDialogStatusAccept);
    else if (std::strcmp(key, kDialogCancelKey) == 0) DialogEnd(dialog, kDialogStatusCancel);
}

int AreaIndex(char letter) {
    // The zero test is needed because strchr also finds the terminator, which would give index 5,
    // past the list. 'V' gives 3; an unknown letter gives 0, the D entry.
    const char* at = letter ? std::strchr("DELVW", letter) : nullptr;
    return at ? static_cast<int>(at - "DELVW") : 0;
}

void TilesFill(Dialog* dialog, const PlotterSettings& s, int device, const char* name) {
    char text[kDialogValueSize];
    std::snprintf(text, sizeof text, "%d", device);
    TileSetValue(dialog, "device", text);
    TileSetValue(dialog, "drawing", name ? name : "");
    std::snprintf(text, sizeof text, "%d", AreaIndex(s.areaLetter));
    TileSetValue(dialog, "area", text);
    TileSetValue(dialog, "view", s.viewName);
    // Seventeen significant digits let a double survive the trip through text unchanged.
    std::snprintf(text, sizeof text, "%.17g,%.17g %.17g,%.17g", s.window[0], s.window[1], s.window[2], s.window[3]);
    TileSetValue(dialog, "window", text);
    // Kept so that TilesRead can tell a typed window from the one shown here.
    g_windowShown = text;
    TileSetValue(dialog, "plot_file", (s.flags & kPlotFlagPlotFile) ? "1" : "0");
    // Shows what the previous round left in the state, such as a refused window or a failed
    // preview.
    if (!g_state.error.empty()) DialogShowError(dialog, g_state.error.c_str());
}

// Reads the tiles into the record → "" or the failure of a window typed into its tile (its text is not two
// corners, or, with the W area, two equal ones); a failed window leaves the record's window as it was.
std::string TilesRead(Dialog* dialog, PlotterSettings* s) {
    char text[kDialogValueSize];
    std::string failure;
    // The area is read before the window because the check for equal corners depends on the new
    // letter.
    if (TileGetValue(dialog, "area", text, sizeof text)) {
        const int index = std::atoi(text);
        if (index >= 0 && index < 5) s->areaLetter = "DELVW"[index];
    }
    // Only a window the user typed is read and checked; the one shown is kept as it is.
    if (TileGetValue(dialog, "window", text, sizeof text) && g_windowShown != text) {
        double w[4];
        char rest = 0;
        // The final %c catches leftovers: "0,0 12,9" converts four fields and passes, while "0,0
        // 12,9x" converts five and is refused. The finite tests are there because %lf also accepts
        // "inf" and "nan".
        if (std::sscanf(text, " %lf , %lf %lf , %lf %c", &w[0], &w[1], &w[2], &w[3], &rest) != 4 ||
            !std::isfinite(w[0]) || !std::isfinite(w[1]) || !std::isfinite(w[2]) || !std::isfinite(w[3])) {
            failure = Text(kMsgWindowUnreadable, "The window needs two corners, as x0,y0 x1,y1.");
        } else if (s->areaLetter == 'W' && w[0] == w[2] && w[1] == w[3]) {
            failure = Text(kMsgWindowEmpty, "The two corners of the window are the same point.");
        } else {
            for (int i = 0; i < 4; ++i) s->window[i] = w[i];
        }
    }
    // The precision cuts the name to the record's field, leaving room for the terminator.
    if (TileGetValue(dialog, "view", text, sizeof text))
        std::snprintf(s->viewName, sizeof s->viewName, "%.*s", static_cast<int>(sizeof s->viewName - 1), text);
    if (TileGetValue(dialog, "plot_file", text, sizeof text)) {
        if (std::strcmp(text, "1") == 0) s->flags |= kPlotFlagPlotFile;
        else s->flags &= ~kPlotFlagPlotFile;
    }
    return failure;
}

// Step 2: the current device, else the first device from 0 that starts → 1, or 0 after the message.
int DeviceStart() {
    // Remembered so that the selection can be put back if no device starts.
    const int current = Call(g_services.deviceCurrent, 0);
    if (Call(g_services.deviceStart, 0, current)) return 1;
    const int count = Call(g_services.deviceCount, 0);
    bool changedMet = false;
    for (int n = 0; n < count; ++n) {
        // Without the service a device counts as unchanged. The flag only chooses which failure
        // message is printed.
        if (!Call(g_services.deviceUnchanged, 1, n)) changedMet = true;
        // The device is selected before it is tried, so the one that starts stays current and
        // PlotDialogRun reads its number afterwards.
        Run(g_services.deviceSet, n);
        if (Call(g_services.deviceStart, 0, n)) {
            char line[160];
            FormatToBufferN(line, sizeof line, Text(kMsgDeviceFallback, "Plotting on device %d instead.\n"), n);
            PromptShow(line, 0);
            return 1;
        }
    }
    MessagePrint(changedMet ? Text(kMsgDeviceChanged, "No output device could be started: a device was changed.\n")
                            : Text(kMsgNoDevice, "No output device could be started.\n"));
    Run(g_services.deviceSet, current);
    return 0;
}

}  // namespace

// Replaces the whole table at once and returns the previous one, so a caller can put it back.
PlotDialogServices PlotDialogServicesSet(const PlotDialogServices& services) {
    const PlotDialogServices old = g_services;
    g_services = services;
    return old;
}

PlotPreviewShow PlotPreviewShowSet(PlotPreviewShow show) {
    const PlotPreviewShow old = g_previewShow;
    g_previewShow = show;
    return old;
}

PlotPreviewShow PlotPreviewShowGet() {
    return g_previewShow;
}

void PlotDialogAreaTake(int valid, const Point3& a, const Point3& b, PlotterSettings* record) {
    if (valid) {
        g_state.window[0] = a;
        g_state.window[1] = b;
        // The record holds the corners flat as x0, y0, x1, y1 and drops z: picks at (0,0) and
        // (12,9) give 0, 0, 12, 9. The corners are not sorted.
        record->window[0] = a.x;
        record->window[1] = a.y;
        record->window[2] = b.x;
        record->window[3] = b.y;
    } else {
        // The default area: the window as it was.
        g_state.error = Text(kMsgPickTooSmall, "The window is too small: the area stays as it was.");
    }
    record->areaLetter = 'W';
    Run(g_services.areaRoutine, valid, a, b);
}

int PlotDialogViewTake(int accepted) {
    int result = 0;
    if (accepted) {
        std::string failure;
        // Takes the view name from the current settings, not from a dialog's working copy, so an
        // accepted copy must be stored before this is called.
        result = PlotAreaViewSelect(PlotterSettingsCurrent().viewName, 1, &failure);
        if (result != 0 && !failure.empty()) MessagePrint(failure.c_str());
    }
    Run(g_services.viewRoutine, accepted);
    return result;
}

PlotDialogState& PlotDialogStateGet() {
    return g_state;
}

int PlotDialogIsPreview() {
    return g_state.open == kPlotDialogPreview ? 1 : 0;
}

int PlotDialogRun(int /*mode*/) {
    // 1. What a preview changes, and the device's settings.
    const int device = Call(g_services.deviceCurrent, 0);
    // Edits go to this copy, so a cancel leaves the current settings untouched.
    PlotterSettings working = PlotterSettingsCurrent();
    Run(g_services.settingsLoad, device, &working);
    // 2. A device that starts.
    if (!DeviceStart()) return 0;
    const int started = Call(g_services.deviceCurrent, 0);
    // 3. The dialog.
    DefinitionEnsure();
    const char* name = Call(g_services.drawingName, static_cast<const char*>(nullptr));
    // Starts each run clean; an error or pick flag left by an earlier run would otherwise show up
    // in the first dialog.
    g_state = PlotDialogState{};
    bool previewShown = false;
    int status = kDialogStatusCancel;
    for (;;) {
        Dialog* dialog = DialogStart(kPlotDialogName, nullptr, &ButtonEnds, kDialogStartCallbacks);
        if (!dialog) {
            Run(g_services.deviceSet, device);
            return 0;
        }
        g_state.open = kPlotDialogOpen;
        TilesFill(dialog, working, started, name);
        status = DialogRun(dialog);
        // The old error has been shown by now. Left in place, it would make a cured input fail the
        // acceptance test below.
        g_state.error.clear();
        // A cancel skips the tiles. Preview and pick do read them, so what the user typed is still
        // there when the dialog reopens.
        if (status != kDialogStatusCancel) g_state.error = TilesRead(dialog, &working);
        DialogRelease(dialog);
        // An area that cannot be plotted is named and the dialog runs again.
        if (status == kDialogStatusAccept && g_state.error.empty() && working.areaLetter == 'V')
            static_cast<void>(PlotAreaViewSelect(working.viewName, 0, &g_state.error));
        if (status == kDialogStatusAccept && !g_state.error.empty()) {
            while (!g_state.error.empty() && g_state.error.back() == '\n') g_state.error.pop_back();
            // The next round is filled from the working copy: valid edits stay, while a refused
            // window shows the record's last good corners again.
            continue;
        }
        // 4. A preview, or a window pick, and the dialog again.
        if (status == kPlotDialogStatusPreview) {
            // Set before the preview service runs, so PlotDialogIsPreview answers 1 while it
            // draws.
            g_state.open = kPlotDialogPreview;
            if (!g_previewShow || !g_services.preview) {
                g_state.error = Text(kMsgNoPreview, "No preview can be shown without the drawing window.");
            } else if (g_services.preview(working) != 0) {
                g_state.error = Text(kMsgPreviewFailed, "The preview could not be drawn.");
            }
            previewShown = true;
            continue;
        }
        if (status == kPlotDialogStatusPick) {
            // A window typed badly no longer matters once the user chooses to pick one.
            g_state.error.clear();
            g_state.windowPick = 1;
            Run(g_services.displayRestore);
            Point3 a, b;
            // The fallback -1 makes a null pick service count as nothing picked.
            const bool picked = Call(g_services.windowPick, -1, &a, &b) == 0;
            // One differing axis is enough: (0,0) and (5,0) pass, whereas two corners closer than
            // the tolerance in both x and y are refused.
            const bool valid = picked && (std::fabs(a.x - b.x) >= kPlotPickTolerance ||
                                          std::fabs(a.y - b.y) >= kPlotPickTolerance);
            PlotDialogAreaTake(valid ? 1 : 0, a, b, &working);
            g_state.windowPick = 0;
            continue;
        }
        break;
    }
    g_state.open = kPlotDialogClosed;
    // 5. Acceptance keeps the settings; a cancel puts the device back.
    if (status == kDialogStatusAccept) {
        Run(g_services.settingsSave, started, working);
        // Must come before PlotDialogViewTake below, which reads the view name from the current
        // settings.
        PlotterSettingsCurrent() = working;
        Run(g_services.settingsCallback, 1);
    } else {
        // DeviceStart may have moved to another device, so the one current at entry is selected
        // again.
        Run(g_services.deviceSet, device);
    }
    // 6. The display, the view.
    if (previewShown) Run(g_services.displayRestore);
    if (status == kDialogStatusAccept && working.areaLetter == 'V') static_cast<void>(PlotDialogViewTake(1));
    if (status == kDialogStatusAccept && Call(g_services.plotPending, 0)) return kPlotDialogPlotPending;
    return status == kDialogStatusAccept ? kPlotDialogAccepted : status;
}

// ---- The driver's text channel ------------------------------------------------------------------------------

DriverScale& DriverScaleGet() {
    return g_scale;
}

void DriverRectScale(std::int32_t rect[4]) {
    for (int i = 0; i < 4; ++i) {
        // Even indexes are x and odd ones y, for a rectangle stored as x, y, x, y.
        const int axis = i & 1;
        // Zero and negative coordinates take the default unscaled, unless the flag asks for them
        // to be scaled too.
        if (rect[i] <= 0 && !g_scale.scaleNonPositive) {
            rect[i] = g_scale.defaultValue;
            continue;
        }
        // With scale 2 and offset 1, a 5 becomes 11; lround takes halves away from zero.
        rect[i] = static_cast<std::int32_t>(std::lround(rect[i] * g_scale.scale[axis] + g_scale.offset[axis]));
    }
}

std::string& DriverTextBuffer() {
    return g_lineBuffer;
}

DriverSinkState& DriverSinkStateGet() {
    return g_sink;
}

// Replaces both outputs together; passing null for one sends that channel back to the console.
void DriverOutputsSet(DriverLineOutput line, DriverAnswerOutput answer) {
    g_lineOutput = line;
    g_answerOutput = answer;
}

const char* DriverMessageSink(const char* text, int kind, long a, long b, void* value) {
    // An output function that calls the sink again gets null here, which keeps the slots and the
    // answer from changing beneath the outer call.
    if (g_sink.suppress || g_sink.busy) return nullptr;
    g_sink.busy = 1;
    // Clears the busy mark on every way out, including the early returns in the switch; a mark
    // left set would silence the sink for good.
    struct BusyEnd {
        ~BusyEnd() { g_sink.busy = 0; }
    } busyEnd;
    // Done before the history is written, so 105 is recorded as 90.
    if (kind == kDriverKindLineAlias) kind = kDriverKindLine;
    g_sink.lastKinds[1] = g_sink.lastKinds[0];
    g_sink.lastKinds[0] = kind;
    g_sink.lastKind = kind;
    // Replies returned by earlier calls may point into this string, so a caller must use or copy
    // one before the next message.
    g_sink.answer.clear();
    const char* shown = nullptr;
    switch (kind) {
        case kDriverKindYesNo:
        case kDriverKindYesNoAlias:
            g_sink.answer = g_sink.answerFlag[0] ? Text(kMsgAnswerYes, "Yes") : Text(kMsgAnswerNo, "No");
            return g_sink.answer.c_str();
        case kDriverKindFixed:
            g_sink.answer = Text(kMsgAnswerFixed, "OK");
            return g_sink.answer.c_str();
        case kDriverKindSecond:
            g_sink.answer = g_sink.answerFlag[1] ? Text(kMsgAnswerSecondOn, "Go on") : Text(kMsgAnswerSecondOff, "Stop");
            return g_sink.answer.c_str();
        case kDriverKindLine:
            // Complete lines are shown; a line without its end waits in the buffer.
            if (text) g_lineBuffer += text;
            // With "ab" waiting, the text "c\nde" shows "abc" and leaves "de" in the buffer.
            for (std::size_t end; (end = g_lineBuffer.find('\n')) != std::string::npos;) {
                LineShow(g_lineBuffer.substr(0, end));
                g_lineBuffer.erase(0, end + 1);
            }
            return nullptr;
        default:
            break;
    }
    // A half-finished line goes out first, so the console keeps the order in which the driver sent
    // its texts.
    PendingShow();
    // The mask keeps the index within the 128 slots; kinds that differ by 128 share one, so 130
    // lands in slot 2.
    const int slot = kind & 127;
    if (text) {
        g_sink.slotCounts[slot][0] = b;
        g_sink.slotCounts[slot][1] = a;
        std::string kept = text;
        // Line breaks become spaces so that the message stays on one console line.
        for (char& c : kept)
            if (c == '\n' || c == '\r') c = ' ';
        if (kind == kDriverKindProgress || kind == kDriverKindProgressPages) {
            char progress[256];
            // With a = 1 and b = 2 the remainder is 1, so the default texts add " 1 of 2, 1 step
            // left".
            const char* word = b - a == 1 ? Text(kMsgProgressOne, "step left") : Text(kMsgProgressMany, "steps left");
            FormatToBufferN(progress, sizeof progress, Text(kMsgProgressFormat, " %ld of %ld, %ld %s"), a, b, b - a,
                            word);
            kept += progress;
            // For the progress kinds, value must point to a long; it is read, not written, and its
            // decimal text becomes the answer.
            if (value) {
                char number[32];
                std::snprintf(number, sizeof number, "%ld", *static_cast<long*>(value));
                g_sink.answer = number;
            }
        } else if (kind == kDriverKindQuestion) {
            g_sink.answer = b != 0 ? Text(kMsgQuestionGo, "Go on") : Text(kMsgQuestionStop, "Stop");
        }
        g_sink.slots[slot] = kept;
        // Points into the slot, so the text outlives this call until the same slot is written
        // again.
        shown = g_sink.slots[slot].c_str();
    }
    const char* reply = AnswerShow(shown ? shown : g_sink.answer.c_str());
    // No reply sets the second answer flag, so a later kind 95 message is answered with "Go on".
    // The console output never replies, so there the first message to get this far sets it.
    if (!reply) g_sink.answerFlag[1] = 1;
    // The output's own reply wins over the prepared answer, and an empty answer is reported as
    // null.
    return reply ? reply : (g_sink.answer.empty() ? nullptr : g_sink.answer.c_str());
}

const char* DriverFixedAnswer(int kind, long value) {
    // The reply state is recorded for every kind, even those that return null below.
    g_sink.replyKind = kDriverReplyFixed;
    g_sink.replyValue = value;
    if (kind == kDriverKindYesNo) return Text(kMsgAnswerYes, "Yes");
    if (kind == kDriverFixedKind16) return Text(kMsgFixedKind16, "Cancel");
    return nullptr;
}

}  // namespace drafter
