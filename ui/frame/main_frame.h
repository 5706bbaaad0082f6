// The main frame: the program's window on Qt. A QMainWindow whose central widget is a document-window area
// (QMdiArea) over the docked console bar, with the status bar of nine panes under them. It keeps the nested
// enable counter, the list of floating tool windows, the pane texts of panes 8368 and 8374, and its
// placement in the profile (section string 8289).
//
//     auto* frame = new MainFrame;
//     frame->MainFrameOnCreate();            // notices, status bar, pane texts, the frame's handle
//     int show = kShowNormal;
//     frame->MainFramePlacementRestore(&show);
//     frame->MainFrameConsoleBarCreate();
//     frame->MainFrameEnableWindows(0);      // nested: every disable is paired with an enable
//
// Closing the frame while a session runs is refused: the quit text goes to the editor (breaking a running
// command first), and the frame closes when the session ends.
#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

#include "ui/framework/dock_bar.h"
#include "ui/profile/profile_values.h"

namespace drafter {

struct MenuModel;

class ConsoleBarWidget;
class DockBar;
class StatusBarWidget;

// ---- Constants -------------------------------------------------------------------------------------------

constexpr int kStringMainFrameSection = 8289;
// The plot preview window's title, and the share of the frame's size its picture may take.
constexpr int kStringPlotPreviewTitle = 8418;
constexpr double kPlotPreviewFrameShare = 0.9;
// The status bar's panes by id, in their order; each id is also the string of the pane's first text.
constexpr int kStatusPaneCount = 9;
constexpr int kStatusPaneIds[kStatusPaneCount] = {8374, 8368, 8376, 8373, 8383, 8379, 8369, 8381, 8382};
constexpr int kPaneMessage = 8368;  // MainFramePaneTextSet's pane
constexpr int kPaneFitted = 8374;   // MainFrameFittedPaneTextSet's pane, shown in the extra-pane layout
// The coordinates pane and the drawing-state panes.
constexpr int kPaneCoordinates = 8376;
constexpr int kPaneGrid = 8373;
constexpr int kPaneObjectSnap = 8383;
constexpr int kPaneOrtho = 8379;
constexpr int kPaneSnap = 8369;
constexpr int kPaneModel = 8381;
constexpr int kPaneTile = 8382;
// The MODEL pane's text while the paper layout is shown.
constexpr int kStringPaperPane = 8419;
// The main frame's periodic timer ticks this often while the window waits (milliseconds): each tick reads
// the drawing-state panes again and counts down to the periodic function (PeriodicTimerHandler).
constexpr int kStatusPanesRefreshMs = 250;
// Show commands.
constexpr int kShowHide = 0;
constexpr int kShowNormal = 1;
constexpr int kShowMinimised = 2;
constexpr int kShowMaximised = 3;
// The default placement: the screen less this on every side.
constexpr int kMainFrameInset = 2;
// The least tracking size.
constexpr int kFrameMinWidth = 200;
constexpr int kFrameMinHeight = 100;
// The console bar: docked at the bottom, sized for this many lines.
constexpr int kConsoleBarLines = 3;
// The frame's notices to the application's event notifier.
constexpr int kFrameNoticeOther = 0;
constexpr int kFrameNoticeCreated = 1;
constexpr int kFrameNoticeClosing = 2;
constexpr int kFrameNoticeThird = 3;
// A tool window's state when registered.
constexpr int kToolWindowVisible = 0;
constexpr int kToolWindowHidden = 1;
constexpr int kToolWindowWithFrame = 2;
// The text a closed frame sends to the editor.
constexpr const char* kFrameQuitText = "QUIT\n";

// ---- Placement
// ---------------------------------------------------------------------------------------------

struct PlacementDecision {
    RectI rect;      // where the window goes
    int shown = 0;   // the show command it is shown with
    int answer = 0;  // the command of the profile (or the maximise setting), answered to the caller
};
// The placement rule of the frames: the stored placement of the profile section (no key prefix) over the
// default rectangle and show command (a missing section string keeps the defaults); the maximise setting
// makes the command 3; a caller's command other than 1 is the one shown, the stored one still answered.
PlacementDecision FramePlacementDecide(int sectionId, const RectI& defaultRect, int defaultShow,
                                       int maximised, int callerShow);
// Qt's window state of a show command (0 hidden: none).
Qt::WindowStates WindowStateOf(int show);

// ---- The frame -------------------------------------------------------------------------------------------

struct FrameToolWindow {
    QPointer<QWidget> window;
    int state = kToolWindowVisible;
};

class MainFrame : public QMainWindow {
public:
    explicit MainFrame(QWidget* parent = nullptr);
    ~MainFrame() override;

    // Before the window is made: 1 (Qt never puts the document's name into the frame's title, so there is
    // no style to clear).
    int MainFramePreCreate();
    // The document-window area inside the frame, its background the workspace colour: 1.
    int MainFrameOnCreateClient();
    // The frame closes: the listeners' notice (code 2), then its placement into the profile.
    void MainFrameOnClose();
    // The smallest size the frame may be given: at least 200 x 100.
    void MainFrameOnGetMinMaxInfo(QSize* minimum) const;

    // Notice 1, the title, the status bar, the pane texts, the frame's handle into the screen display
    // record: 0 (-1 when the status bar cannot be made).
    int MainFrameOnCreate();
    // Places and shows the frame; *show in: the caller's command, out: the stored one.
    void MainFramePlacementRestore(int* show);
    // Nested enable: 1.
    int MainFrameEnableWindows(int enable);
    int MainFrameToolWindowAdd(QWidget* window, int hiddenWithFrame);
    int MainFrameToolWindowRemove(QWidget* window, int destroy);
    int MainFrameToolWindowsDestroy();
    // The docked console bar under the document windows: 1 made or present, 0 not.
    int MainFrameConsoleBarCreate();
    int MainFramePaneTextSet(const char* text);
    void MainFrameFittedPaneTextSet(const char* text);
    // A pane's text and whether it is shown as off (disabled text): 1, or -1 without the pane.
    int MainFramePaneShow(int paneId, const QString& text, int off);
    // The drawing-state panes from the drawing: SNAP, GRID and ORTHO lit while on, MODEL or PAPER by the
    // space shown, TILE lit while tiled viewports are shown.
    void MainFrameStatePanesRefresh();
    // The id of the frame's periodic timer (0 before MainFrameOnCreate).
    int PeriodicTimerId() const { return periodicTimer_; }
    // The frame's teardown: the console bar, the tool windows, the frame's handle out of the display record.
    void MainFrameOnDestroy();
    // Writes the placement to the profile (the close's first step).
    void PlacementSave();
    // The two notices of the frame to the application's event notifier (codes 0 and 3), each followed by
    // the frame's own handling: the activation change and the window-state change stand for them.
    void MainFrameNotify0Handler();
    void MainFrameNotify3Handler();
    // The floating tool windows hidden with the frame (show 0: those visible and, with overlap, over the
    // frame) and shown again (show 1: exactly those). The records' states are the pass's bits.
    void ToolWindowsShowHide(int show, int overlap);
    // A system command (Qt's window-state changes stand for them): Maximise and Restore re-show the tool
    // windows, Minimise hides them; the session's reactors and the application's notifier are told.
    void MainFrameOnSysCommand(std::uint32_t command, std::int32_t parameter);

    // The dock bar of a side word (null for another word), the docking manager, and the centre's grid laid
    // out again: the top and bottom bars across the whole width, the left and right bars between them, the
    // document windows (over the docked console) inside.
    DockBar* MainFrameDockBar(std::uint32_t side);
    DockManager& Docking() { return docking_; }
    void MainFrameRecalcLayout();
    // The document windows and the docked console (the grid's inside).
    QWidget* DocumentArea() const { return inside_; }

    QMdiArea* MdiArea() const { return mdi_; }
    StatusBarWidget* StatusBar() const { return status_; }
    ConsoleBarWidget* ConsoleBar() const { return consoleBar_; }
    int DisableCount() const { return disableCount_; }
    const std::vector<FrameToolWindow>& ToolWindows() const { return tools_; }
    const QString& PaneText(int paneId) const;
    int ExtraPaneLayout() const { return extraPanes_; }
    // The frame's document windows are enabled and disabled with it; the second template's frame and the
    // text window when they exist (null: none).
    void SecondFrameSet(QWidget* window) { secondFrame_ = window; }
    void TextWindowSet(QWidget* window) { textWindow_ = window; }
    QWidget* TextWindow() const { return textWindow_.data(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int PaneIndex(int id) const;

    QMdiArea* mdi_ = nullptr;
    QWidget* inside_ = nullptr;
    DockManager docking_;
    QString paneTexts_[kStatusPaneCount];
    ConsoleBarWidget* consoleBar_ = nullptr;
    int disableCount_ = 0;
    std::vector<FrameToolWindow> tools_;
    StatusBarWidget* status_ = nullptr;
    int extraPanes_ = 0;
    bool destroyed_ = false;
    int periodicTimer_ = 0;
    QPointer<QWidget> secondFrame_;
    QPointer<QWidget> textWindow_;
};

// The application's main frame (null: none) and the entries that forward to it.
MainFrame* AppMainFrame();
void AppMainFrameSet(MainFrame* frame);
void MainFrameEnableInput(int enable);
int StatusPaneTextSet(const char* text);
void StatusFittedPaneTextSet(const char* text);
// The coordinates pane's text (nothing without a main frame).
void StatusCoordinatesShow(const char* text);
// A click on a pane of the status bar: SNAP and GRID toggle the current viewport's snap and grid (the grid
// drawn or taken away at once), ORTHO the drawing's ortho flag. Between commands TILE switches between the
// tiled model viewports and the paper layout, and MODEL (in the paper layout) between its model and paper
// space, each by sending the switch's command text. 1 when the click changed something or sent a command.
int StatusPaneClick(int paneId);

// Placement by string ids (key 0: no prefix): 1 read or written, 0 when a string is missing.
int WindowPlacementLoadById(int sectionId, int keyId, QWidget* window, RectI* rect, int* show);
int WindowPlacementSaveById(int sectionId, int keyId, QWidget* window);
// Keeps two windows together: the first is brought up with the second right behind it (nothing when either is
// null, or the second is minimised or hidden).
void WindowZOrderPair(QWidget* first, QWidget* second);
// The main frame and the text window together (nothing unless both exist).
void ActiveViewActivate();
// The main window's title (MainWindowTitleCompose, ui/frame/main_title.h): with reset the stored document
// title is emptied first, a non-null name becomes it; the program's name, the document title (else the
// session document's title, else string 284, once the session has started) and the display mode's text.
void MainWindowTitleSet(const char* name, int reset);

// A 32-bit token that names a window in records of 32-bit values (the document reactors' pairs): a window
// keeps its token while it lives, tokens are not given again; 0 for null.
std::int32_t WindowToken(QWidget* window);

// The frame window's handle in the screen display record (null: none).
void* ScreenDisplayFrame();

// The plot dialog's preview on the window host: the picture file shown in a window over the main frame,
// scaled down to fit it, until the user closes it → 0 shown, -1 when the picture cannot be read.
int MainFramePlotPreviewShow(const char* picture);
// The pop-up menu of a menu model at the cursor, owned by the main frame (a pick sends the item's id as a
// menu pick, FrameCommand): 1 when shown, 0 without a frame or a model. The window host installs it as the
// menus' pop-up (PopupMenuShowHookSet).
int MainFramePopupShow(const MenuModel* model, int trackFlags);

}  // namespace drafter
