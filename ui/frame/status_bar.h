// The main frame's status bar in its two layouts: one message pane, or a text pane followed by a progress
// bar (StatusBarSetText), and the progress bar control itself: a relative or absolute position inside its
// range, the done part by direction and the percent text painted in the done and remaining colours.
// Also the text window requests of the engine (AuxWindowSetState) and the session-state tests.
//
// Qt-free: text widths come from a measure function, painting goes through a PanePainter; the Qt widgets
// paint through these.
//
//     StatusBarEx& bar = StatusBarMain();        // the main frame's bar
//     StatusBarSetText(bar, "Regenerating", 0, 100);
//     StatusProgressSet(40);                     // ProgressShow's worker
//     StatusProgressEnd(bar);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/console/console_panes.h"
#include "ui/profile/profile_values.h"

namespace drafter {

// ---- The progress bar
// --------------------------------------------------------------------------------------

// Directions: the done part grows from this side (any other value: from the left).
constexpr int kProgressFromRight = 1;
constexpr int kProgressFromTop = 2;
constexpr int kProgressFromBottom = 3;

struct StatusProgressBar {
    int direction = 0;
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int showPercent = 1;
    std::uint32_t doneBackground = 0x800000, doneText = 0xFFFFFF;
    std::uint32_t restBackground = 0xFFFFFF, restText = 0x000000;
    RectI client;
    ConsolePaneHost* host = nullptr;  // invalidation (null: none)
};

// A negative position is relative (current - position); outside the range: -1 and nothing changes.
// Otherwise the new position (with redraw the control is invalidated and updated).
int ProgressBarSetPos(StatusProgressBar& bar, int position, int redraw);
// Ignores a range with a negative bound or not increasing; 1 when taken.
int ProgressBarSetRange(StatusProgressBar& bar, int minimum, int maximum);
// The done rectangle in the client rectangle (the rest is the remaining part).
RectI ProgressBarDoneRect(const StatusProgressBar& bar);
// position x 100 / maximum (0 for a maximum of 0).
int ProgressBarPercent(const StatusProgressBar& bar);
// Paints the done and remaining parts with the centred percent text (textWidth, textHeight: its size).
void ProgressBarPaint(const StatusProgressBar& bar, PanePainter& painter, int textWidth, int textHeight);

// ---- The status bar
// ----------------------------------------------------------------------------------------

constexpr std::uint32_t kPaneStretch = 0x800;
constexpr int kStringProgressPane = 8394;
constexpr int kPaneIdSeparator = 0;
// The idle message of the status bar (message group 900; the message ids of the frames stop at 32767, so
// it is not the frame's own 0xE001).
constexpr int kStringIdleMessage = 8395;
// Pane styles: no border, raised border (otherwise sunken), disabled text.
constexpr std::uint32_t kPaneNoBorders = 0x100;
constexpr std::uint32_t kPanePopout = 0x200;
constexpr std::uint32_t kPaneDisabled = 0x400;

struct StatusPane {
    int id = kPaneIdSeparator;
    std::uint32_t style = kPaneStretch;
    int width = 0;
    std::string text;
};

struct StatusBarEx {
    int timerId = 0;        // the bar's timer while it runs (0: none)
    std::string className;  // the window class the bar registered (empty: none yet)
    std::vector<StatusPane> panes{StatusPane{}};
    int panesMode = 1;  // 0: message mode, pane 0 across the bar
    int progressMode = 0;
    std::unique_ptr<StatusProgressBar> progress;
    RectI client;  // inside the bar's borders
    int gap = 0;   // between two panes
    // The text's width in the bar's font (null: 0).
    int (*measure)(const std::string& text) = nullptr;
    ConsolePaneHost* host = nullptr;  // repaints the bar (null: none)
};

// The text, then a progress bar of the range in pane 1 (shrunk by 2 and 1); 0, or -1 when it cannot be made.
int StatusBarSetText(StatusBarEx& bar, const char* text, int minimum, int maximum);
// Back to the single pane: 1.
int StatusBarNormal(StatusBarEx& bar);
// Removes the progress bar when one is shown.
void StatusProgressEnd(StatusBarEx& bar);
// Sets the message mode (0) or panes mode, ending a progress bar.
void StatusBarMessageModeSet(StatusBarEx& bar, int panesMode);
// Pane rectangles from left to right in the client rectangle: a stretch pane takes the free width.
std::vector<RectI> StatusBarPaneRects(const StatusBarEx& bar, int gap);

// What the bar's paint draws with: the panes' borders and texts, and the button face.
constexpr int kPaneBorderNone = 0;
constexpr int kPaneBorderRaised = 1;
constexpr int kPaneBorderSunken = 2;
class StatusBarPainter {
public:
    virtual ~StatusBarPainter() = default;
    // One pane: its border kind (by the style: none 0x100, raised 0x200, otherwise sunken) and its text,
    // in the disabled text colour with the style 0x400.
    virtual void Pane(const RectI& rect, const std::string& text, int border, int disabled) = 0;
    // The inside rectangle in the button face (StatusBarPaintFirstPane).
    virtual void Face(const RectI& rect) = 0;
};
// The bar's paint of its panes inside the bar's borders: one pixel taller at top and bottom with a single
// pane; the free width (gap + inside width - the right border, less gap + width + 4 for every pane) goes
// to the first stretch pane; a pane is drawn when it crosses clip and its width is positive. Answers the
// rectangles drawn.
std::vector<RectI> StatusBarDoPaint(const StatusBarEx& bar, StatusBarPainter& painter, const RectI& inside,
                                    int gap, int rightBorder, const RectI& clip);
// The normal paint in panes mode or with fewer than two panes; otherwise the inside in the button face
// and only pane 0 drawn (message mode).
std::vector<RectI> StatusBarPaintFirstPane(const StatusBarEx& bar, StatusBarPainter& painter,
                                           const RectI& inside, int gap, int rightBorder, const RectI& clip);

// The main frame's bar (null: none) and the progress worker on it: -1 when no progress bar is shown.
void StatusBarMainSet(StatusBarEx* bar);
StatusBarEx* StatusBarMain();
int StatusProgressSet(int position);
// The idle message in pane 0 of the main frame's bar (StatusBarIdleText's window side; nothing without a
// bar or while a progress bar is shown).
void StatusBarIdleTextShow();

// ---- Text window requests and session state
// ----------------------------------------------------------------

// The text window's frame action for kind: 0 while there is no text window, else 1.
int AuxWindowAction(int kind);
// The kind a request code asks for: 0 -> 2, 2 -> 1, 3 -> 3, -3 -> 4, -2 -> 5, -1 -> 6, others 0.
int AuxWindowKind(int code);
int AuxWindowSetState(int code);
// Session state: 0 none, 1 requested, 2 running.
int SessionIsRunning(int sessionState);
int SessionIsActive(int sessionState);

}  // namespace drafter
