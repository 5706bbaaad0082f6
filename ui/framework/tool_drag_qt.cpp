// Tool-window dragging on Qt (tool_drag_qt.h).
#include "ui/framework/tool_drag_qt.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <memory>

#include "app/application.h"
#include "ui/frame/main_frame.h"
#include "ui/framework/command_text.h"
#include "ui/framework/docking.h"
#include "ui/framework/docking_qt.h"
#include "ui/framework/small_caption_qt.h"
#include "ui/framework/tool_panel_qt.h"

namespace drafter {

namespace {

// The window as the drag sees it.
class DragWindowOf : public DragWindow {
public:
    explicit DragWindowOf(DockableToolWindow* window) : window_(window) {}
    int DragDocked() const override { return window_->docked; }
    std::uint32_t DragAllowedSides() const override {
        // The answer is the same for every window: nothing in the tool window narrows the sides it
        // may dock on.
        return kDockSideTop | kDockSideBottom | kDockSideLeft | kDockSideRight;
    }
    void DragFixedSize(std::uint32_t side, int* width, int* height) const override {
        // A ToolPanelFrame that holds a panel is measured from the panel's own layout; any other
        // window, or a frame still without a panel, answers through FixedSizeFor.
        auto* frame = dynamic_cast<ToolPanelFrame*>(window_);
        if (!frame || !frame->panel) {
            window_->FixedSizeFor(side, width, height);
            return;
        }
        // Only two docked layouts are measured: a side with a horizontal bit uses the top one,
        // every other side the left one.
        const int kind = (side & kDockHorizontalBits) ? kToolPanelTop : kToolPanelLeft;
        PanelSize(frame->panel, kind, width, height);
    }
    void DragFloatingSize(int* width, int* height) const override {
        auto* frame = dynamic_cast<ToolPanelFrame*>(window_);
        // Without a panel there is no separate floating layout, so the widget's present size
        // serves, even while it is docked.
        if (!frame || !frame->panel) {
            *width = window_->width();
            *height = window_->height();
            return;
        }
        PanelSize(frame->panel, kToolPanelFloating, width, height);
    }
    RectI DragWindowRect() const override {
        // A docked window is measured itself, a floating one by its top-level window, since that
        // is what moves on the screen. A child's pos() is relative to its parent, so its origin
        // has to be mapped to the screen instead.
        const QWidget* w = window_->docked ? static_cast<const QWidget*>(window_) : window_->window();
        const QPoint at = w->isWindow() ? w->pos() : w->mapToGlobal(QPoint(0, 0));
        return RectI{at.x(), at.y(), at.x() + w->width(), at.y() + w->height()};
    }

private:
    static void PanelSize(const ToolPanel* panel, int kind, int* width, int* height) {
        // The host kind is tried on a local core and the size read from that, so measuring a side
        // the panel isn't on needs no change to the panel's own layout.
        ToolPanelCore core = panel->Core();
        (void)ToolPanelUpdate(&core, ToolPanelHostKind{kind}, kToolPanelKeepIndex);
        ToolPanelSize(core, width, height);
    }
    DockableToolWindow* window_;
};

// Right and bottom are exclusive: a 300 x 20 widget at (100, 50) gives 100, 50, 400, 70.
RectI ScreenRectOf(const QWidget* w) {
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return RectI{at.x(), at.y(), at.x() + w->width(), at.y() + w->height()};
}

// One drag from start to end: it filters the application's events, feeds them to the tracker and
// keeps the band in step. It lives in Running() from ToolWindowDragBegin until End hands it to
// deleteLater.
class ToolDragController : public QObject {
public:
    ToolDragController(DockableToolWindow* window, QWidget* grabber) : window_(window), grabber_(grabber), view_(window) {}

    // Gives 0 when the drag runs and 2 when refused. Every refusal comes before the grabs and the
    // event filter, so the caller can simply drop the controller.
    int Begin(int x, int y) {
        MainFrame* main = AppMainFrame();
        if (!main) return 2;
        main_ = main;
        // The sites: the docking manager's four, their dock bars' rectangles (empty while a bar holds
        // nothing) and the frame's client area.
        const int thickness = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The sites are filled in before ToolWindowDragStart, which is handed the set. The
        // rectangles are measured once here and not again during the drag; sites_ points at the
        // docking manager's own sites, so those must outlive it.
        for (int i = 0; i < 4; ++i) {
            DockSite& site = main->Docking().sites[i];
            site.scrollWidth = thickness;
            site.scrollHeight = thickness;
            auto* bar = static_cast<DockBar*>(site.dockBar);
            site.barRect = bar && !DockBarModelEmpty(bar->Model()) ? ScreenRectOf(bar) : RectI{};
            sites_.sites[i] = &site;
        }
        sites_.frameClient = ScreenRectOf(main->centralWidget() ? main->centralWidget() : main);
        // A floating window has no current side, which the side word 0 stands for.
        ToolWindowDragStart(&state_, view_, &sites_, window_->docked ? window_->dockWord : 0, x, y);
        const int focus = grabber_ && grabber_->isVisible() ? 1 : 0;
        // A grab already held by the grabber itself counts as free; only another widget of this
        // application holding the mouse refuses the drag.
        const int captureFree = !QWidget::mouseGrabber() || QWidget::mouseGrabber() == grabber_ ? 1 : 0;
        if (DragTrackBegin(&track_, &sites_, &state_, &view_, focus, captureFree, x, y) == 2) {
            state_.dragging = 0;
            return 2;
        }
        (void)StatusTextSetId(kStringDragStatus);
        grabber_->grabMouse();
        grabber_->grabKeyboard();
        // Installed on the application object, the filter sees events before their receivers do,
        // whichever widget they are meant for.
        qApp->installEventFilter(this);
        // The band gets its first rectangle before it is shown, so it doesn't appear at a stale
        // place.
        Move(x, y);
        band_.show();
        return 0;
    }

    bool eventFilter(QObject*, QEvent* event) override {
        int result = 0, code = 0;
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = e->globalPosition().toPoint();
            // On a release, buttons() no longer holds the released button. Letting go of the left
            // button therefore sends key state 0, which the tracker takes as the drop, while a
            // click of another button with the left one still held keeps the bit set.
            std::uint32_t keys = (e->buttons() & Qt::LeftButton) ? kDragKeyLeftButton : 0u;
            code = DragTrackEvent(&track_, DragEvent::Mouse(p.x(), p.y(), keys, (e->modifiers() & Qt::AltModifier) ? 1 : 0),
                                  &result);
            // The band follows only while tracking goes on; an event that ends the loop goes to
            // End without another Move.
            if (code == 0) Move(p.x(), p.y());
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* e = static_cast<QKeyEvent*>(event);
            // Keys other than these three reach the tracker as 0 and are still swallowed below, so
            // typing during a drag does not get to the windows.
            int key = 0;
            if (e->key() == Qt::Key_Escape) key = kDragKeyEscape;
            if (e->key() == Qt::Key_Shift) key = kDragKeyShift;
            if (e->key() == Qt::Key_Control) key = kDragKeyControl;
            code = DragTrackEvent(&track_,
                                  DragEvent::Key(event->type() == QEvent::KeyPress ? DragEventKind::kKeyDown
                                                                                   : DragEventKind::kKeyUp,
                                                 key),
                                  &result);
            break;
        }
        default:
            return false;  // dispatched as usual
        }
        if (code != 0) {
            // End gives up the controller with deleteLater, not delete, because this function is
            // still running on it and has yet to return.
            End(code, result);
        } else {
            CursorFollow();
        }
        return true;  // keyboard and mouse go only to the drag
    }

    RectI Band() const { return state_.rect; }
    int WouldDock() const { return state_.dropSite ? 1 : 0; }

private:
    void Move(int x, int y) {
        ToolWindowDragMove(&state_, view_, Metrics(), sites_, x, y);
        band_.BandSet(state_.rect, state_.thicknessX, state_.thicknessY);
    }
    static DragMetrics Metrics() {
        DragMetrics m;
        m.frameX = m.frameY = 4;
        m.borderX = m.borderY = 1;
        return m;
    }
    void End(int code, int result);
    // The tracker's cursor as a Qt shape: over an accepting side the docking one, elsewhere the moving one.
    void CursorFollow() {
        // The tracker may name the same cursor for many events in a row; only a change touches the
        // application's cursor.
        if (track_.cursor == cursor_) return;
        cursor_ = track_.cursor;
        Qt::CursorShape shape = Qt::ClosedHandCursor;
        if (cursor_ == kDragCursorFirst) shape = Qt::SizeAllCursor;
        if (cursor_ == kDragCursorSecond) shape = Qt::DragMoveCursor;
        if (cursor_ == kDragCursorThird) shape = Qt::DragCopyCursor;
        // Qt stacks override cursors: set pushes one, change replaces the top. Pushing once and
        // changing afterwards keeps the single restore in End enough.
        if (overridden_) {
            QApplication::changeOverrideCursor(QCursor(shape));
        } else {
            QApplication::setOverrideCursor(QCursor(shape));
            overridden_ = true;
        }
    }
    int cursor_ = 0;
    bool overridden_ = false;

    // A QPointer turns null when its widget is destroyed, which is how End finds out that the
    // window or main frame went away during the drag.
    QPointer<DockableToolWindow> window_;
    QPointer<QWidget> grabber_;
    DragWindowOf view_;
    QPointer<MainFrame> main_;
    DockSiteSet sites_;
    ToolDragState state_;
    DragTrackState track_;
    ToolDragBand band_;
};

// The one slot for a running drag. A non-null pointer is what "a drag runs" means to the functions
// below, and what makes a second start refuse.
std::unique_ptr<ToolDragController>& Running() {
    static std::unique_ptr<ToolDragController> running;
    return running;
}

// The filter and grabs go first, so the events raised by docking, floating or moving the window
// reach their receivers normally. Only then is the outcome worked out and applied.
void ToolDragController::End(int code, int result) {
    qApp->removeEventFilter(this);
    if (grabber_) {
        grabber_->releaseMouse();
        grabber_->releaseKeyboard();
    }
    band_.hide();
    if (overridden_) QApplication::restoreOverrideCursor();
    overridden_ = false;
    StatusTextSet("");
    const DragEnd end = ToolWindowDragFinish(&state_, view_, code, result);
    DockableToolWindow* window = window_.data();
    if (window && main_) {
        switch (end.outcome) {
        case DragOutcome::kDock: {
            DockBar* bar = main_->MainFrameDockBar(end.site->side);
            if (bar) {
                // The band is in screen coordinates and the dock bar wants its own. Only the
                // corner is mapped and the size carried over: with the bar's origin at (0, 60), a
                // band 10, 62, 210, 90 becomes 10, 2, 210, 30.
                const QPoint at = bar->mapFromGlobal(QPoint(end.rect.left, end.rect.top));
                const RectI inBar{at.x(), at.y(), at.x() + (end.rect.right - end.rect.left),
                                  at.y() + (end.rect.bottom - end.rect.top)};
                (void)ControlBarDockAt(window, end.site->side, &inBar);
            }
            break;
        }
        case DragOutcome::kFloatAt:
            (void)ControlBarFloat(window, end.rect, kDragFloatShow);
            break;
        case DragOutcome::kMoveBy: {
            QWidget* top = window->window();
            top->move(top->pos() + QPoint(end.delta.x, end.delta.y));
            break;
        }
        case DragOutcome::kRaise:
            window->window()->raise();
            break;
        case DragOutcome::kNone:
            break;
        }
    }
    // The controller goes once the event that ended it has been handled.
    Running().release()->deleteLater();
}

}  // namespace

// The overlay has no parent, so it can lie anywhere on the screen. It lets input through and is
// shown without activation, so it takes neither the pointer nor the focus from the drag.
ToolDragBand::ToolDragBand()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

// Thickness and size are held to at least 1, so an empty rectangle still gives a valid widget. The
// explicit update repaints when only the thickness changed and the geometry did not.
void ToolDragBand::BandSet(const RectI& rect, int thicknessX, int thicknessY) {
    rect_ = rect;
    thicknessX_ = std::max(1, thicknessX);
    thicknessY_ = std::max(1, thicknessY);
    setGeometry(rect.left, rect.top, std::max(1, rect.right - rect.left), std::max(1, rect.bottom - rect.top));
    update();
}

// Only the four edges are painted; the middle stays transparent. At 200 x 30 with thickness 4 the
// edges cover rows 0-3 and 26-29 and columns 0-3 and 196-199.
void ToolDragBand::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QBrush pattern(Qt::black, Qt::Dense4Pattern);
    const int w = width(), h = height();
    painter.fillRect(QRect(0, 0, w, thicknessY_), pattern);
    painter.fillRect(QRect(0, h - thicknessY_, w, thicknessY_), pattern);
    painter.fillRect(QRect(0, 0, thicknessX_, h), pattern);
    painter.fillRect(QRect(w - thicknessX_, 0, thicknessX_, h), pattern);
}

int ToolWindowDragBegin(DockableToolWindow* window, int x, int y) {
    if (!window || Running()) return 2;
    MainFrame* main = AppMainFrame();
    if (!main) return 2;
    // The frame comes to the top unless the window or its frame is the active one.
    QWidget* active = QApplication::activeWindow();
    if (active != window->window() && active != main) main->raise();
    // The grabber is the widget that moves: the docked window itself, or the top-level frame
    // around a floating one.
    QWidget* grabber = window->docked ? static_cast<QWidget*>(window) : window->window();
    // The controller is put in the slot before Begin, since End later releases it from there. A
    // refused start empties the slot again, so the next drag can begin.
    Running() = std::make_unique<ToolDragController>(window, grabber);
    const int code = Running()->Begin(x, y);
    if (code != 0) Running().reset();
    return code;
}

int ToolWindowDragBeginAt(DockableToolWindow* window, int x, int y) {
    if (!window) return 2;
    const QPoint at = window->mapToGlobal(QPoint(x, y));
    return ToolWindowDragBegin(window, at.x(), at.y());
}

int ToolWindowDragActive() {
    return Running() ? 1 : 0;
}

RectI ToolWindowDragBand() {
    return Running() ? Running()->Band() : RectI{};
}

int ToolWindowDragWouldDock() {
    return Running() ? Running()->WouldDock() : 0;
}

}  // namespace drafter
