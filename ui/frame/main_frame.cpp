// The main frame on Qt (main_frame.h).
#include "ui/frame/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "app/application.h"
#include "app/frame_commands.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_set.h"
#include "app/menus/menu_swaps.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/tables/header_vars.h"
#include "display/grid.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "geometry/view_services.h"
#include "input/object_snap.h"
#include "ui/console/console_window_widget.h"
#include "ui/frame/console_bar_qt.h"
#include "ui/frame/frame_menu_handlers.h"
#include "ui/frame/main_title.h"
#include "ui/frame/status_bar_widget.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/dock_bar_qt.h"
#include "ui/framework/docking_qt.h"
#include "ui/framework/tool_settings.h"
#include "ui/framework/command_text.h"
#include "ui/framework/window_prefs.h"
#include "ui/framework/window_utils.h"
#include "ui/input/input_events.h"
#include "ui/view/screen_display.h"
#include "ui/view/session_document.h"

namespace drafter {

namespace {

// The frame the free functions below forward to; it is borrowed, not owned. Neither the
// constructor nor MainFrameOnCreate sets it: that is AppMainFrameSet's job, and it must come
// before MainFrameConsoleBarCreate for the console to go through the docking layer. The destructor
// clears it when it still names the dying frame.
MainFrame* g_frame = nullptr;

// A string that does not load comes back empty, and the placement functions take an empty section
// as a reason to leave the profile alone.
std::string StringOf(int id) {
    char text[256];
    return ResStringLoad(id, "", text, sizeof text) > 0 ? std::string(text) : std::string();
}

// Leading and trailing blanks removed; null is empty.
// The header variables of the current drawing (null: none).
const HeaderVars* CurrentHeaderVars() {
    const DatabaseImpl* database = DatabaseImplOf(CurrentDatabaseWrapper());
    return database ? database->HeaderVariables() : nullptr;
}

QString Trimmed(const char* text) {
    return text ? QString::fromLocal8Bit(text).trimmed() : QString();
}

std::intptr_t HandleOf(const QWidget* window) {
    return reinterpret_cast<std::intptr_t>(window);
}

}  // namespace

// ---- Placement
// ---------------------------------------------------------------------------------------------

PlacementDecision FramePlacementDecide(int sectionId, const RectI& defaultRect, int defaultShow,
                                       int maximised, int callerShow) {
    // The defaults go into the result first, so without a section string they stand. With 1 stored
    // and the maximise setting on, the command becomes 3. A caller passing 1 then gets shown 3 and
    // answer 3; a caller passing 2 gets shown 2, still with answer 3.
    PlacementDecision d;
    d.rect = defaultRect;
    int stored = defaultShow;
    const std::string section = StringOf(sectionId);
    if (!section.empty())
        (void)ProfileReadPlacement(section.c_str(), "", AppGet().profilePath, &d.rect, &stored);
    if (maximised) stored = kShowMaximised;
    d.answer = stored;
    d.shown = callerShow == kShowNormal ? stored : callerShow;
    return d;
}

// Hidden has no window state of its own and comes out as the plain state, so a caller must test
// for kShowHide itself, as MainFramePlacementRestore does.
Qt::WindowStates WindowStateOf(int show) {
    if (show == kShowMinimised) return Qt::WindowMinimized;
    if (show == kShowMaximised) return Qt::WindowMaximized;
    return Qt::WindowNoState;
}

// ---- The frame -------------------------------------------------------------------------------------------

MainFrame::MainFrame(QWidget* parent) : QMainWindow(parent) {
    (void)MainFramePreCreate();
    (void)MainFrameOnCreateClient();
    // expandedTo only raises a size, so starting from 0 x 0 gives exactly the least size, 200 x
    // 100. Qt holds the window to it from here on, and nothing has to be asked again while the
    // user drags.
    QSize minimum(0, 0);
    MainFrameOnGetMinMaxInfo(&minimum);
    setMinimumSize(minimum);
}

int MainFrame::MainFramePreCreate() {
    return 1;
}

namespace {

// The frame's centre: the four dock bars round the document windows, placed by the frame on every resize.
class FrameCentre : public QWidget {
public:
    FrameCentre(MainFrame* frame) : QWidget(frame), frame_(frame) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The bars and the document area sit in no Qt layout, so without this call they would keep
        // their old places when the frame changes size.
        frame_->MainFrameRecalcLayout();
    }

private:
    MainFrame* frame_;
};

}  // namespace

// The constructor already calls this; mdi_ marks it done, so a second call makes nothing new.
int MainFrame::MainFrameOnCreateClient() {
    if (mdi_) return 1;
    auto* centre = new FrameCentre(this);
    inside_ = new QWidget(centre);
    auto* column = new QVBoxLayout(inside_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    mdi_ = new QMdiArea(inside_);
    // The document-window area's background is the workspace colour.
    mdi_->setBackground(palette().brush(QPalette::Dark));
    // Stretch 1 gives the document windows all the height left over. The console strip that
    // MainFrameConsoleBarCreate may add below them has stretch 0.
    column->addWidget(mdi_, 1);
    // The four dock bars, one per site of the docking manager.
    for (DockSite& site : docking_.sites) {
        // MainFrameDockBar finds the bars through these sites, so they are filled before the
        // centre becomes the central widget; until then MainFrameRecalcLayout returns early.
        site.owner = this;
        site.dockBar = DockBarCreate(centre, site.side);
    }
    setCentralWidget(centre);
    return 1;
}

// The site keeps its bar untyped. The cast holds because the bars stored there come from
// DockBarCreate in MainFrameOnCreateClient.
DockBar* MainFrame::MainFrameDockBar(std::uint32_t side) {
    DockSite* site = DockBarForSide(&docking_, side);
    return site ? static_cast<DockBar*>(site->dockBar) : nullptr;
}

// The order matters: the heights of the top and bottom bars must be known before the side bars can
// be laid out in what is left. In a centre of 1000 x 700 with a top bar of 60, a bottom bar of 80
// and a left bar of 50, the side bars get 560 of height and the document area lands at (50, 60)
// with 950 x 560.
void MainFrame::MainFrameRecalcLayout() {
    QWidget* centre = centralWidget();
    if (!centre || !inside_) return;
    const int w = centre->width(), h = centre->height();
    DockBar* top = MainFrameDockBar(kDockSideTop);
    DockBar* bottom = MainFrameDockBar(kDockSideBottom);
    DockBar* left = MainFrameDockBar(kDockSideLeft);
    DockBar* right = MainFrameDockBar(kDockSideRight);
    if (!top || !bottom || !left || !right) return;
    top->DockBarLayout(w, h);
    bottom->DockBarLayout(w, h);
    // When room is short the top bar is served first and the bottom bar takes the rest, so no
    // height goes negative: with h 100, a top of 70 and a bottom of 50, the bottom gets 30 and
    // nothing remains between. The left and right widths follow the same rule.
    const int topHeight = std::clamp(top->Model().height, 0, h);
    const int bottomHeight = std::clamp(bottom->Model().height, 0, h - topHeight);
    const int between = h - topHeight - bottomHeight;
    left->DockBarLayout(w, between);
    right->DockBarLayout(w, between);
    const int leftWidth = std::clamp(left->Model().width, 0, w);
    const int rightWidth = std::clamp(right->Model().width, 0, w - leftWidth);
    top->setGeometry(0, 0, w, topHeight);
    bottom->setGeometry(0, h - bottomHeight, w, bottomHeight);
    left->setGeometry(0, topHeight, leftWidth, between);
    right->setGeometry(w - rightWidth, topHeight, rightWidth, between);
    inside_->setGeometry(leftWidth, topHeight, w - leftWidth - rightWidth, between);
}

// Each dimension is raised on its own: 300 x 50 becomes 300 x 100, and a larger size passes
// unchanged.
void MainFrame::MainFrameOnGetMinMaxInfo(QSize* minimum) const {
    if (!minimum) return;
    *minimum = minimum->expandedTo(QSize(kFrameMinWidth, kFrameMinHeight));
}

void MainFrame::MainFrameOnClose() {
    AppEventNotify(AppSessionState(), kFrameNoticeClosing, HandleOf(this), 0);
    PlacementSave();
}

// The teardown runs here because the child widgets and the members are still whole; the base class
// deletes the children later. If MainFrameOnDestroy was called before, its flag makes this call do
// nothing.
MainFrame::~MainFrame() {
    MainFrameOnDestroy();
    if (g_frame == this) g_frame = nullptr;
}

// Call it once, after the constructor: it makes a status bar and starts a timer without looking
// for earlier ones. The pane functions that look up a pane answer -1 or do nothing until it has
// run.
int MainFrame::MainFrameOnCreate() {
    AppEventNotify(AppSessionState(), kFrameNoticeCreated, HandleOf(this), 0);
    // The title: the program's name (no drawing yet); the tool bars' button size and tips from the profile.
    setWindowTitle(QString::fromUtf8(MainWindowTitleCompose(nullptr, 0, nullptr).c_str()));
    ToolBarSettingsLoad(AppGet().profilePath);
    // The status bar: the message area across the bar, then the nine panes.
    status_ = StatusBarExCreate(nullptr);
    StatusBarEx& bar = status_->Record();
    bar.panes.clear();
    bar.panesMode = 1;
    // paneTexts_ and kStatusPaneIds share their index, so slot 0 is the fitted pane and slot 1 the
    // message pane. MainFramePaneTextSet and MainFrameFittedPaneTextSet use those two slots by
    // number; a new order of ids must be carried over there.
    for (int i = 0; i < kStatusPaneCount; ++i) {
        StatusPane pane;
        pane.id = kStatusPaneIds[i];
        pane.style = kStatusPaneIds[i] == kPaneMessage ? kPaneStretch : 0;
        // The fitted pane starts without a text, since its content comes later from
        // MainFrameFittedPaneTextSet. The other fixed panes are measured with 8 added: a text
        // measuring 40 gives a width of 48. The message pane stretches and needs no measure.
        if (kStatusPaneIds[i] != kPaneFitted) {
            paneTexts_[i] = QString::fromLocal8Bit(StringOf(kStatusPaneIds[i]).c_str());
            pane.text = paneTexts_[i].toLocal8Bit().toStdString();
            if (pane.style != kPaneStretch && bar.measure) pane.width = bar.measure(pane.text) + 8;
        }
        bar.panes.push_back(pane);
    }
    statusBar()->addWidget(status_, 1);
    statusBar()->setSizeGripEnabled(false);
    // Clicks go to the free function, which acts on the current viewport and refreshes the
    // application's frame, not necessarily this one.
    status_->OnPaneClick([](int id) { (void)StatusPaneClick(id); });
    // The periodic timer: the drawing-state panes follow the drawing while the window waits.
    periodicTimer_ = startTimer(kStatusPanesRefreshMs);
    // The display record only borrows the frame; MainFrameOnDestroy takes it out again.
    ScreenDisplay().frame = this;
    return 0;
}

void MainFrame::timerEvent(QTimerEvent* event) {
    // Timers other than the frame's own belong to the base class and must be passed on.
    if (event->timerId() != periodicTimer_) {
        QMainWindow::timerEvent(event);
        return;
    }
    // The tick's own handling reads the panes; every so many ticks the periodic function runs.
    MainFrameStatePanesRefresh();
    (void)PeriodicTimerHandler(event->timerId(), periodicTimer_, nullptr);
}

// The text is kept in paneTexts_ for PaneText, and as local 8-bit bytes in the status bar's
// record, which is what gets drawn. A missing pane or status bar answers -1 and changes neither.
int MainFrame::MainFramePaneShow(int paneId, const QString& text, int off) {
    const int index = PaneIndex(paneId);
    if (index < 0) return -1;
    for (int i = 0; i < kStatusPaneCount; ++i)
        if (kStatusPaneIds[i] == paneId) paneTexts_[i] = text;
    StatusPane& pane = status_->Record().panes[static_cast<std::size_t>(index)];
    const std::string bytes = text.toLocal8Bit().toStdString();
    // Only the disabled bit is changed; the pane's other style bits, such as stretch, survive.
    const std::uint32_t style = off ? (pane.style | kPaneDisabled) : (pane.style & ~kPaneDisabled);
    // The periodic tick comes here for six panes every 250 ms, so an unchanged pane returns before
    // any repaint.
    if (pane.text == bytes && pane.style == style) return 1;
    pane.text = bytes;
    pane.style = style;
    // A fixed pane grows but never shrinks here, which keeps its neighbours from jumping as the
    // text changes. At width 48, a text measuring 60 widens it to 68 and one measuring 30 leaves
    // it at 48. Stretching panes and panes of width 0 are left alone.
    if (!(pane.style & kPaneStretch) && pane.width > 0 && status_->Record().measure)
        pane.width = std::max(pane.width, status_->Record().measure(pane.text) + 8);
    status_->update();
    return 1;
}

// Without a current viewport the panes keep what they last showed. The last argument of
// MainFramePaneShow means off, hence the reversed 0 and 1 in the calls below.
void MainFrame::MainFrameStatePanesRefresh() {
    const Viewport* v = CurrentViewport;
    if (!v) return;
    // Stays 0 when there is no drawing to ask, so ORTHO then shows as off.
    std::int32_t ortho = 0;
    if (const HeaderVars* header = CurrentHeaderVars())
        (void)HeaderVarsGetInt(header, kHeaderPosOrthogonal, &ortho);
    // PAPER needs both the paper layout and its overall view; while tiled viewports are shown the
    // pane reads MODEL.
    const bool paper = !TiledLayout && OverallPaperViewCurrent();
    const auto text = [](int id) { return QString::fromLocal8Bit(StringOf(id).c_str()); };
    (void)MainFramePaneShow(kPaneSnap, text(kPaneSnap), v->snapOn ? 0 : 1);
    (void)MainFramePaneShow(kPaneGrid, text(kPaneGrid), v->gridOn ? 0 : 1);
    (void)MainFramePaneShow(kPaneOrtho, text(kPaneOrtho), ortho ? 0 : 1);
    const int snapModes = ObjectSnapStateGet().runningModes ? 1 : 0;
    (void)MainFramePaneShow(kPaneObjectSnap, text(kPaneObjectSnap), snapModes ? 0 : 1);
    (void)MainFramePaneShow(kPaneModel, text(paper ? kStringPaperPane : kPaneModel), 0);
    (void)MainFramePaneShow(kPaneTile, text(kPaneTile), TiledLayout ? 0 : 1);
}

void MainFrame::MainFramePlacementRestore(int* show) {
    int width = 0, height = 0;
    ProfileScreenSize(&width, &height);
    // The default covers the screen less the inset: 1920 x 1080 gives corners (2, 2) and (1918,
    // 1078), a window of 1916 x 1076.
    const RectI screen{kMainFrameInset, kMainFrameInset, width - kMainFrameInset, height - kMainFrameInset};
    const PlacementDecision d = FramePlacementDecide(kStringMainFrameSection, screen, kShowNormal,
                                                     MainFrameMaximisedGet(), show ? *show : kShowNormal);
    // The rectangle is set before the window state, so a frame opened maximised has this rectangle
    // to return to when it is restored.
    setGeometry(d.rect.left, d.rect.top, d.rect.right - d.rect.left, d.rect.bottom - d.rect.top);
    if (d.shown == kShowHide) {
        hide();
    } else {
        setWindowState(WindowStateOf(d.shown));
        // The parameter named show hides the member function, so the call has to be qualified.
        QWidget::show();
    }
    // The caller gets the stored command even when its own was the one used: passing 2 with 3
    // stored minimises the frame and hands back 3.
    if (show) *show = d.answer;
}

void MainFrame::PlacementSave() {
    const std::string section = StringOf(kStringMainFrameSection);
    if (section.empty()) return;
    WindowPlacement placement;
    // The order of the tests matters: a minimised window can also carry the maximised state and
    // still count as visible, so minimised is asked first and visible last.
    placement.showState = isMinimized()   ? kShowMinimised
                          : isMaximized() ? kShowMaximised
                          : isVisible()   ? kShowNormal
                                          : kShowHide;
    // The normal geometry keeps the restored size of a maximised or minimised window; the current
    // geometry serves when Qt has none. The edges are left plus width because QRect::right() is
    // one less: left 10 and width 200 must give 210, not 209.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    placement.normal =
        RectI{normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()};
    (void)ProfileWritePlacement(section.c_str(), "", AppGet().profilePath, &placement);
}

// Only the outermost pair touches the windows. Two disables count 1 and 2, and the first switches
// the windows off; two enables count 1 and 0, and the last switches them on. The count stops at 0,
// so an extra enable does not upset the next pair.
int MainFrame::MainFrameEnableWindows(int enable) {
    if (enable) {
        disableCount_ = std::max(0, disableCount_ - 1);
        if (disableCount_ > 0) return 1;
    } else {
        if (++disableCount_ > 1) return 1;
    }
    const bool on = enable != 0;
    for (const FrameToolWindow& tool : tools_)
        if (tool.window) tool.window->setEnabled(on);
    if (secondFrame_) secondFrame_->setEnabled(on);
    if (textWindow_) textWindow_->setEnabled(on);
    setEnabled(on);
    return 1;
}

// Null and a window already listed are refused with 0. A window still listed at teardown is
// deleted with the frame, so an owner that wants to keep it must call MainFrameToolWindowRemove
// with destroy 0 first.
int MainFrame::MainFrameToolWindowAdd(QWidget* window, int hiddenWithFrame) {
    if (!window) return 0;
    for (const FrameToolWindow& tool : tools_)
        if (tool.window == window) return 0;
    FrameToolWindow record;
    record.window = window;
    record.state = hiddenWithFrame       ? kToolWindowWithFrame
                   : window->isVisible() ? kToolWindowVisible
                                         : kToolWindowHidden;
    tools_.push_back(record);
    return 1;
}

int MainFrame::MainFrameToolWindowRemove(QWidget* window, int destroy) {
    // A record whose window has died holds null, so the test on window keeps a null argument from
    // matching it.
    const auto at = std::find_if(tools_.begin(), tools_.end(), [window](const FrameToolWindow& tool) {
        return window && tool.window == window;
    });
    if (at == tools_.end()) return 0;
    // The record goes before the window is deleted, so code run by the window's destructor no
    // longer finds it in the list.
    tools_.erase(at);
    if (destroy) delete window;
    return 1;
}

int MainFrame::MainFrameToolWindowsDestroy() {
    std::vector<FrameToolWindow> tools;
    // The list is emptied first: a destructor that calls MainFrameToolWindowRemove then finds
    // nothing, instead of changing the vector being walked. A window that died along with an
    // earlier one reads as null, and deleting null does nothing.
    tools.swap(tools_);
    for (FrameToolWindow& tool : tools) delete tool.window.data();
    return 1;
}

// There are two ways to make the bar: the application's main frame docks it through the docking
// layer, while another frame gets a fixed strip in the column under the document windows. The
// bar's parent tells them apart later, in MainFrameOnDestroy.
int MainFrame::MainFrameConsoleBarCreate() {
    if (consoleBar_) return 1;
    if (!inside_) return 0;
    // The application's frame docks the bar where it was kept (the bottom at first) through the docking layer.
    if (AppMainFrame() == this) {
        auto* docked = new ConsoleBarWidget(this);
        consoleBar_ = docked;
        if (!ConsoleBarDockLoad(docked)) (void)ControlBarDockAt(docked, kDockSideBottom, nullptr);
        docked->show();
        return 1;
    }
    auto* bar = new ConsoleBarWidget(inside_);
    bar->DockSet(1, kDockSideBottom);
    bar->LinesSet(kConsoleBarLines);
    // Docked at the bottom: a fixed strip under the document windows, the whole width, 3 lines high.
    if (auto* column = qobject_cast<QVBoxLayout*>(inside_->layout())) {
        column->addWidget(bar, 0);
    } else {
        delete bar;
        return 0;
    }
    consoleBar_ = bar;
    bar->show();
    return 1;
}

// The position in the status bar's own record, found by id on each call; -1 also covers the time
// before the status bar exists.
int MainFrame::PaneIndex(int id) const {
    if (!status_) return -1;
    const auto& panes = status_->Record().panes;
    for (std::size_t i = 0; i < panes.size(); ++i)
        if (panes[i].id == id) return static_cast<int>(i);
    return -1;
}

const QString& MainFrame::PaneText(int paneId) const {
    // The function returns a reference, so an unknown id needs an empty text that outlives the
    // call.
    static const QString kNone;
    for (int i = 0; i < kStatusPaneCount; ++i)
        if (kStatusPaneIds[i] == paneId) return paneTexts_[i];
    return kNone;
}

int MainFrame::MainFramePaneTextSet(const char* text) {
    // Slot 1 is the message pane's place in kStatusPaneIds. The text is kept even when there is no
    // pane and the answer is -1, but MainFrameOnCreate later replaces it with the pane's string.
    paneTexts_[1] = Trimmed(text);
    const int index = PaneIndex(kPaneMessage);
    if (index < 0) return -1;
    status_->Record().panes[static_cast<std::size_t>(index)].text = paneTexts_[1].toLocal8Bit().toStdString();
    status_->update();
    return 1;
}

// A text of blanks counts as empty. A non-empty text shows the pane at exactly the text's width,
// the first empty one after it closes the pane to width 0, and further empty ones do nothing
// because extraPanes_ is already 0.
void MainFrame::MainFrameFittedPaneTextSet(const char* text) {
    paneTexts_[0] = Trimmed(text);
    if (!paneTexts_[0].isEmpty()) {
        extraPanes_ = 1;
        const int index = PaneIndex(kPaneFitted);
        if (index < 0) return;
        StatusPane& pane = status_->Record().panes[static_cast<std::size_t>(index)];
        pane.text = paneTexts_[0].toLocal8Bit().toStdString();
        pane.width = QFontMetrics(status_->font()).horizontalAdvance(paneTexts_[0]);
        status_->update();
    } else if (extraPanes_) {
        extraPanes_ = 0;
        const int index = PaneIndex(kPaneFitted);
        if (index < 0) return;
        StatusPane& pane = status_->Record().panes[static_cast<std::size_t>(index)];
        pane.text.clear();
        pane.width = 0;
        status_->update();
    }
}

void MainFrame::MainFrameOnDestroy() {
    // Reached by a direct call and again from the destructor; the flag lets the saving and
    // deleting below happen once.
    if (destroyed_) return;
    destroyed_ = true;
    // Only a bar docked through the docking layer has a place to keep; the fixed strip is a child
    // of inside_ and is skipped. The place must be written before the bar is deleted.
    if (consoleBar_ && consoleBar_->parentWidget() != inside_) (void)ConsoleBarDockSave(consoleBar_);
    delete consoleBar_;
    consoleBar_ = nullptr;
    // The menus' tool bars write their places while their windows are there, then the tool-bar settings.
    (void)MenuGroupsForEach(&MenuSetOfSession());
    (void)ToolBarSettingsSave(AppGet().profilePath);
    FlyoutMarkPenRelease();
    (void)MainFrameToolWindowsDestroy();
    // Another frame may have put itself into the display record since, and its entry must stay.
    if (ScreenDisplay().frame == this) ScreenDisplay().frame = nullptr;
}

void MainFrame::closeEvent(QCloseEvent* event) {
    // While a session runs the editor decides: the save question when the drawing has changes, else the
    // quit text; the frame closes when the session ends (the host's close).
    if (!SessionDocumentCanClose(this)) {
        event->ignore();
        return;
    }
    MainFrameOnClose();
    event->accept();
}

void MainFrame::MainFrameNotify0Handler() {
    AppEventNotify(AppSessionState(), kFrameNoticeOther, HandleOf(this), 0);
}

void MainFrame::MainFrameNotify3Handler() {
    AppEventNotify(AppSessionState(), kFrameNoticeThird, HandleOf(this), 0);
}

// The pass works on plain snapshots and answers with indexes, so each record of tools_ gets an
// entry in the same position, even one whose window has died; that one counts as not visible.
void MainFrame::ToolWindowsShowHide(int show, int overlap) {
    std::vector<ShowHideWindow> windows;
    for (const FrameToolWindow& tool : tools_) {
        ShowHideWindow w;
        w.bits = static_cast<std::uint32_t>(tool.state);
        w.visible = tool.window && tool.window->isVisible() ? 1 : 0;
        if (tool.window) {
            const QRect r = tool.window->frameGeometry();
            // QRect's right and bottom lie inside the rectangle, while these edges lie one past
            // it: left 100 and width 50 give right() 149 and an edge of 150.
            w.rect = RectI{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        }
        windows.push_back(w);
    }
    const QRect f = frameGeometry();
    const std::vector<int> touched =
        ToolWindowsShowHidePass(windows, show, overlap, RectI{f.left(), f.top(), f.right() + 1, f.bottom() + 1});
    // The bits are written back because they carry the memory between passes: a later show finds
    // in them which windows an earlier hide took away.
    for (std::size_t i = 0; i < tools_.size(); ++i) tools_[i].state = static_cast<int>(windows[i].bits);
    for (int i : touched)
        if (QWidget* window = tools_[i].window) window->setVisible(show != 0);
}

// The tool windows come back before the listeners are told of a command that shows them, but are
// hidden only after the listeners have heard of a minimise.
void MainFrame::MainFrameOnSysCommand(std::uint32_t command, std::int32_t parameter) {
    if (SysCommandShowsToolWindows(command)) ToolWindowsShowHide(1, 1);
    (void)SysCommandNotify(command, parameter);
    if (const int code = SysCommandEvent(command)) AppEventNotify(AppSessionState(), code, HandleOf(this), parameter);
    // Windows uses the low four bits of a system command itself, so they are masked off before the
    // comparison.
    if ((command & 0xFFF0) == kScMinimize) ToolWindowsShowHide(0, 1);
}

void MainFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        MainFrameNotify0Handler();
    } else if (event->type() == QEvent::WindowStateChange) {
        // The system command the change stands for goes first, then the frame's own notice of the change.
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        const Qt::WindowStates now = windowState();
        // Old and new states are compared, so a bit has to appear to count. Minimise is asked
        // first, since a minimised window may keep its maximised bit; Restore needs both bits gone
        // and at least one set before. Other changes, such as full screen, send no command but
        // still reach the notice below.
        if ((now & Qt::WindowMinimized) && !(before & Qt::WindowMinimized))
            MainFrameOnSysCommand(kScMinimize, 0);
        else if ((now & Qt::WindowMaximized) && !(before & Qt::WindowMaximized))
            MainFrameOnSysCommand(kScMaximize, 0);
        else if (!(now & (Qt::WindowMinimized | Qt::WindowMaximized)) &&
                 (before & (Qt::WindowMinimized | Qt::WindowMaximized)))
            MainFrameOnSysCommand(kScRestore, 0);
        MainFrameNotify3Handler();
    }
    QMainWindow::changeEvent(event);
}

void MainFrame::showEvent(QShowEvent* event) {
    AppEventNotify(AppSessionState(), kFrameEventShown, HandleOf(this), 0);
    QMainWindow::showEvent(event);
}

void MainFrame::hideEvent(QHideEvent* event) {
    AppEventNotify(AppSessionState(), kFrameEventHidden, HandleOf(this), 0);
    QMainWindow::hideEvent(event);
}

// ---- Application entries ---------------------------------------------------------------------------------

MainFrame* AppMainFrame() {
    return g_frame;
}

void AppMainFrameSet(MainFrame* frame) {
    g_frame = frame;
}

void MainFrameEnableInput(int enable) {
    if (g_frame) (void)g_frame->MainFrameEnableWindows(enable);
}

void StatusCoordinatesShow(const char* text) {
    if (g_frame)
        (void)g_frame->MainFramePaneShow(kPaneCoordinates, QString::fromLocal8Bit(text ? text : ""), 0);
}

int StatusPaneClick(int paneId) {
    Viewport* v = CurrentViewport;
    // Only while the editor waits for input: a click never changes the drawing under a running command.
    if (!v || !input_events::WaitingForKeys()) return 0;
    switch (paneId) {
        case kPaneSnap:
            v->snapOn = v->snapOn ? 0 : 1;
            break;
        case kPaneGrid:
            // The grid comes and goes with a redraw of the viewport.
            v->gridOn = v->gridOn ? 0 : 1;
            // The flag is switched before the redraw, which takes the old grid off the screen; the
            // grid is drawn afterwards only when it is now on.
            RedrawCurrentViewport();
            if (v->gridOn) (void)GridDraw();
            break;
        case kPaneOrtho: {
            // The shared lookup gives read-only variables; this click has to write the ortho flag.
            // When the variable cannot be read the click answers 0 and changes nothing.
            HeaderVars* header = const_cast<HeaderVars*>(CurrentHeaderVars());
            std::int32_t ortho = 0;
            if (!header || HeaderVarsGetInt(header, kHeaderPosOrthogonal, &ortho) != kStatusOk) return 0;
            (void)HeaderVarsSetInt(header, kHeaderPosOrthogonal, ortho ? 0 : 1);
            break;
        }
        case kPaneModel:
        case kPaneTile: {
            // The space switches run as the commands would, between commands only.
            if (CommandEditorBusy()) return 0;
            const char* text = nullptr;
            // While tiled, TILE sends 0 to go to the paper layout, and otherwise 1 to come back. A
            // click on MODEL while tiled leaves the text null and answers 0. Each newline stands
            // for Enter at the command line.
            if (paneId == kPaneTile)
                text = TiledLayout ? "_LAYOUTMODE\n0\n" : "_LAYOUTMODE\n1\n";
            else if (!TiledLayout)
                text = OverallPaperViewCurrent() ? "_MODELSPACE\n" : "_PAPERSPACE\n";
            if (!text || !CommandTextSend(text)) return 0;
            // This path skips the refresh below; the panes catch up on the periodic tick.
            return 1;
        }
        default:
            return 0;
    }
    // Shows the new state at once instead of up to 250 ms later.
    if (g_frame) g_frame->MainFrameStatePanesRefresh();
    return 1;
}

int StatusPaneTextSet(const char* text) {
    return g_frame ? g_frame->MainFramePaneTextSet(text) : -1;
}

void StatusFittedPaneTextSet(const char* text) {
    if (g_frame) g_frame->MainFrameFittedPaneTextSet(text);
}

// The profile's result is dropped, so rect and show should hold the caller's defaults on entry,
// and 1 does not prove that a placement was stored. The window is only checked for null, never
// moved: applying the rectangle is up to the caller.
int WindowPlacementLoadById(int sectionId, int keyId, QWidget* window, RectI* rect, int* show) {
    const std::string section = StringOf(sectionId);
    const std::string key = keyId ? StringOf(keyId) : std::string();
    if (section.empty() || (keyId && key.empty()) || !window || !rect || !show) return 0;
    (void)ProfileReadPlacement(section.c_str(), key.c_str(), AppGet().profilePath, rect, show);
    return 1;
}

int WindowPlacementSaveById(int sectionId, int keyId, QWidget* window) {
    const std::string section = StringOf(sectionId);
    const std::string key = keyId ? StringOf(keyId) : std::string();
    // A key id whose string is missing is refused rather than treated as no key, which would write
    // over the section's entry without a prefix.
    if (section.empty() || (keyId && key.empty()) || !window) return 0;
    WindowPlacement placement;
    placement.showState = window->isMinimized()   ? kShowMinimised
                          : window->isMaximized() ? kShowMaximised
                          : window->isVisible()   ? kShowNormal
                                                  : kShowHide;
    const QRect normal = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    placement.normal =
        RectI{normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()};
    (void)ProfileWritePlacement(section.c_str(), key.c_str(), AppGet().profilePath, &placement);
    return 1;
}

void WindowZOrderPair(QWidget* first, QWidget* second) {
    if (!first || !second || second->isMinimized() || !second->isVisible()) return;
    QWidget* active = QApplication::activeWindow();
    // With the second window active, the first has to be activated, since raising alone would
    // leave the focus behind. In the other case the first is only raised, and a minimised or
    // already active first window is left as it is.
    if (second == active) {
        if (first->isMinimized()) {
            first->showNormal();
            return;
        }
        if (!first->isVisible()) first->show();
        first->activateWindow();
        return;
    }
    if (first->isMinimized() || first == active) return;
    if (!first->isVisible()) first->show();
    // The first on top, the second right behind it.
    second->raise();
    first->raise();
}

void ActiveViewActivate() {
    MainFrame* frame = AppMainFrame();
    QWidget* text = frame ? frame->TextWindow() : nullptr;
    if (frame && text) WindowZOrderPair(frame, text);
}

void MainWindowTitleSet(const char* name, int reset) {
    // The title is composed even without a frame, because the call also updates the stored
    // document title that later titles build on.
    const std::string title = MainWindowTitleCompose(name, reset, SessionDocumentState().title.c_str());
    if (g_frame) g_frame->setWindowTitle(QString::fromUtf8(title.c_str()));
}

std::int32_t WindowToken(QWidget* window) {
    // The key is the QObject address, the same pointer the destroyed signal hands over, by which
    // time the object is no longer a QWidget.
    static std::unordered_map<const QObject*, std::int32_t> tokens;
    static std::int32_t last = 0;
    if (!window) return 0;
    const auto found = tokens.find(window);
    if (found != tokens.end()) return found->second;
    // Counting starts at 1, which leaves 0 for null.
    const std::int32_t token = ++last;
    tokens.emplace(window, token);
    // Without this a new window placed at a dead one's address would inherit its token. With it,
    // if the window at an address had token 5 and dies, the next window there gets a fresh number.
    QObject::connect(window, &QObject::destroyed, [](QObject* gone) { tokens.erase(gone); });
    return token;
}

void* ScreenDisplayFrame() {
    return ScreenDisplay().frame;
}

// ---- The pop-up menu at the cursor -----------------------------------------------------------------------

namespace {

// Submenus are filled by recursion, as deep as the model goes. A popup item without a submenu
// falls through to the last branch and becomes an ordinary entry.
void PopupFillFromModel(QMenu* menu, const MenuModel& model) {
    for (const MenuModelItem& item : model.items) {
        const QString label = QString::fromUtf8(item.label.c_str());
        if (item.kind == MenuModelKind::kSeparator) {
            menu->addSeparator();
        } else if (item.kind == MenuModelKind::kPopup && item.submenu) {
            PopupFillFromModel(menu->addMenu(label), *item.submenu);
        } else {
            QAction* action = menu->addAction(label);
            action->setEnabled(!(item.flags & kMenuFlagGrayed));
            // Qt shows a tick only on a checkable action, so both settings come from the same
            // flag, and an item without it stays plain.
            action->setCheckable((item.flags & kMenuFlagChecked) != 0);
            action->setChecked((item.flags & kMenuFlagChecked) != 0);
            // The pick comes after this function has returned, so the action keeps a copy of the
            // id and does not depend on the model still being there.
            const std::uint32_t id = item.id;
            QObject::connect(action, &QAction::triggered, [id] { (void)FrameCommand(id, 0); });
        }
    }
}

}  // namespace

int MainFramePopupShow(const MenuModel* model, int trackFlags) {
    (void)trackFlags;  // shown at the cursor; either button picks
    if (!g_frame || !model) return 0;
    // popup() returns while the menu is still open, so the menu cannot live on the stack. It
    // deletes itself when closed, or goes with the frame if that is destroyed first.
    auto* menu = new QMenu(g_frame);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    PopupFillFromModel(menu, *model);
    menu->popup(QCursor::pos());
    return 1;
}

// ---- The plot preview ----------------------------------------------------------------------------------------

int MainFramePlotPreviewShow(const char* picture) {
    QPixmap image;
    // The picture is loaded before any window is made, so a null or unreadable one answers -1 with
    // nothing shown.
    if (!picture || !image.load(QString::fromLocal8Bit(picture))) return -1;
    QWidget* parent = AppMainFrame();
    QDialog window(parent);
    window.setWindowTitle(QString::fromLocal8Bit(StringOf(kStringPlotPreviewTitle).c_str()));
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(&window);
    // At most nine tenths of the frame (or of the picture's own size without a frame), aspect kept.
    QSize room = image.size();
    // Each dimension takes the smaller value, so a picture is never enlarged. In a frame of 1000 x
    // 800 the room is at most 900 x 720: a picture of 1800 x 900 is scaled to 900 x 450, while one
    // of 400 x 300 keeps its own pixels.
    if (parent) room = room.boundedTo(parent->size() * kPlotPreviewFrameShare);
    label->setPixmap(image.size() == room ? image : image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    // A Close button reports itself as a rejection, so this connection is what ends the modal loop
    // below. The dialog is on the stack and takes its label and buttons with it on return.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    layout->addWidget(buttons);
    (void)window.exec();
    return 0;
}

}  // namespace drafter
