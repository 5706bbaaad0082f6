// The plot dialog and the output-device driver's text channel (message group 123).
//
//     const int result = PlotDialogRun(0);     // 1 accepted, 5 accepted with a plot pending, 0 no device
//     const char* answer = DriverMessageSink("Plotting", kDriverKindProgress, 1, 2, &value);
//
// The dialog runs through the dialog model (commands/dialogs/dialog_model.h): it edits a working copy of the
// current plotter's settings; "preview" and "pick" end a run and the dialog opens again afterwards. The
// devices, the settings blocks, the preview and the window pick belong to the application core and the
// device layer: PlotDialogServices, installed by the program at start-up (a null member: the step does
// nothing, or answers 0).
//
// The driver's texts and progress counts become console lines (DriverMessageSink): kinds 90 and 105 are
// text lines (a line without its end is kept until it is complete), 60 and 65 progress, 120 a question,
// 5, 117, 67 and 95 fixed answers.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/point_vector.h"

namespace drafter {

struct PlotterSettings;

// ---- Messages (group 123) ---------------------------------------------------------------------------------
constexpr int kPlotDialogGroup = 123;
constexpr int kMsgDeviceFallback = 3;     // another device started (with its number)
constexpr int kMsgDeviceChanged = 4;      // no device started; a changed device was met
constexpr int kMsgPickTooSmall = 5;       // the window pick is below the tolerance
constexpr int kMsgNoPreview = 6;          // no drawing window to show a preview in
constexpr int kMsgPreviewFailed = 7;      // the preview picture could not be drawn
constexpr int kMsgWindowUnreadable = 8;   // the window tile holds no two corners
constexpr int kMsgWindowEmpty = 9;        // the window tile's two corners are the same point
constexpr int kMsgAnswerYes = 60;         // kinds 5 and 117 with the first answer flag set
constexpr int kMsgAnswerNo = 61;          // ... and clear
constexpr int kMsgAnswerFixed = 62;       // kind 67
constexpr int kMsgAnswerSecondOn = 63;    // kind 95 with the second answer flag set
constexpr int kMsgAnswerSecondOff = 64;   // ... and clear
constexpr int kMsgProgressFormat = 65;    // "%ld of %ld, %ld %s" (a, b, b - a, the word)
constexpr int kMsgFixedKind16 = 66;       // DriverFixedAnswer's text of kind 16
constexpr int kMsgProgressOne = 70;       // the singular word (b - a = 1)
constexpr int kMsgProgressMany = 71;      // the plural word
constexpr int kMsgQuestionGo = 72;        // kind 120 with b non-zero
constexpr int kMsgQuestionStop = 73;      // kind 120 with b zero
constexpr int kMsgNoDevice = 80;          // no device started, none changed

// ---- Kinds of the driver's texts ----------------------------------------------------------------------------
constexpr int kDriverKindYesNo = 5;
constexpr int kDriverKindProgress = 60;
constexpr int kDriverKindProgressPages = 65;
constexpr int kDriverKindFixed = 67;
constexpr int kDriverKindLine = 90;
constexpr int kDriverKindSecond = 95;
constexpr int kDriverKindLineAlias = 105;  // treated as 90
constexpr int kDriverKindYesNoAlias = 117;
constexpr int kDriverKindQuestion = 120;
constexpr int kDriverFixedKind16 = 16;
// The reply state's mark of a fixed answer.
constexpr int kDriverReplyFixed = 2;

// ---- Dialog results and state ---------------------------------------------------------------------------------
constexpr int kPlotDialogAccepted = 1;
constexpr int kPlotDialogPlotPending = 5;
// Statuses the dialog's own buttons end a run with.
constexpr int kPlotDialogStatusPreview = 3;
constexpr int kPlotDialogStatusPick = 4;
// The dialog-open state.
constexpr int kPlotDialogClosed = 0;
constexpr int kPlotDialogPreview = 1;
constexpr int kPlotDialogOpen = 2;
// A picked window whose corners differ by less than this in x and in y is refused (drawing units).
constexpr double kPlotPickTolerance = 1e-6;
// The dialog's definition.
inline constexpr const char* kPlotDialogName = "plot_settings";

// ---- Services -------------------------------------------------------------------------------------------------

struct PlotDialogServices {
    int (*deviceCount)();                      // devices 0 .. count - 1
    int (*deviceCurrent)();
    void (*deviceSet)(int device);
    int (*deviceStart)(int device);            // the device's entry: 1 started
    int (*deviceUnchanged)(int device);        // 1 when its record matches the configuration's signature
    void (*settingsLoad)(int device, PlotterSettings* out);        // block device + 4 (and block 34)
    void (*settingsSave)(int device, const PlotterSettings& record);  // blocks device + 4, the device block
    void (*settingsCallback)(int accepted);
    // Draws the preview of the record's area into a picture and hands it to the window side
    // (PlotPreviewShowGet) → 0 shown.
    int (*preview)(const PlotterSettings& record);
    void (*displayRestore)();
    int (*windowPick)(Point3* a, Point3* b);   // the window input → 0 picked
    // Told the picked window (valid: the corners became the area) and the view chosen on acceptance, after
    // the dialog's own area and view routines.
    void (*areaRoutine)(int valid, const Point3& a, const Point3& b);
    void (*viewRoutine)(int accepted);
    int (*plotPending)();
    const char* (*drawingName)();
};
PlotDialogServices PlotDialogServicesSet(const PlotDialogServices& services);

// The window side's preview: shows the picture file (PNG) of a plot preview and answers when it is closed
// (the file is removed afterwards) → 0 shown. Null (the console): no preview can be shown, and the
// dialog says so.
using PlotPreviewShow = int (*)(const char* picture);
PlotPreviewShow PlotPreviewShowSet(PlotPreviewShow show);
PlotPreviewShow PlotPreviewShowGet();

// ---- The plot dialog -----------------------------------------------------------------------------------------

// Runs the dialog (see the head of this file). On acceptance the area is checked: a window typed into its
// tile that is not two distinct corners ("x0,y0 x1,y1") or a view that cannot be plotted in the layout shown
// (PlotAreaViewSelect) is named in the error tile and the dialog runs again.
int PlotDialogRun(int mode);
// The area routine: a picked window becomes the record's area when valid (else the error tile says so and
// the window stays as it was); the area letter becomes W either way.
void PlotDialogAreaTake(int valid, const Point3& a, const Point3& b, PlotterSettings* record);
// The view routine: the accepted view's space is made current → 0, or -1 after its message.
int PlotDialogViewTake(int accepted);
int PlotDialogIsPreview();
// The dialog state: open state, window-pick flag, the window area.
struct PlotDialogState {
    int open = kPlotDialogClosed;
    int windowPick = 0;
    Point3 window[2];
    std::string error;  // the last text put into the error tile
};
PlotDialogState& PlotDialogStateGet();

// ---- The driver's text channel ---------------------------------------------------------------------------------

// The scale DriverRectScale applies: per axis a factor and an offset; non-positive coordinates take the
// default value unless scaleNonPositive is set.
struct DriverScale {
    double scale[2] = {1.0, 1.0};
    double offset[2] = {0.0, 0.0};
    std::int32_t defaultValue = 0;
    int scaleNonPositive = 0;
};
DriverScale& DriverScaleGet();
void DriverRectScale(std::int32_t rect[4]);

// The driver text buffer (a pending line without its end).
std::string& DriverTextBuffer();
// The sink's state.
struct DriverSinkState {
    int suppress = 0;
    int busy = 0;
    int answerFlag[2] = {1, 0};
    int lastKind = 0;
    int lastKinds[2] = {0, 0};
    int replyKind = 0;   // DriverFixedAnswer: kDriverReplyFixed and the value
    long replyValue = 0;
    std::string slots[128];     // the last text of each kind (kind & 127)
    long slotCounts[128][2];    // b and a of the kind
    std::string answer;
};
DriverSinkState& DriverSinkStateGet();
// Where the sink's lines and answers go (null: the console). The answer output's reply (null: no reply).
using DriverLineOutput = void (*)(const char* line);
using DriverAnswerOutput = const char* (*)(const char* answer);
void DriverOutputsSet(DriverLineOutput line, DriverAnswerOutput answer);
const char* DriverMessageSink(const char* text, int kind, long a, long b, void* value);
const char* DriverFixedAnswer(int kind, long value);

}  // namespace drafter
