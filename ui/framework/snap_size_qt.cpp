// The snap-sizing frame of a floating tool palette on Qt (snap_size_qt.h).
#include "ui/framework/snap_size_qt.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <new>

#include "ui/framework/dock_bar_qt.h"
#include "ui/framework/tool_drag_qt.h"
#include "ui/framework/tool_panel_qt.h"

namespace drafter {

namespace {

// Runs the mouse and keyboard side of a palette frame: a left press on the system-menu box starts
// box tracking, one on an edge starts a sizing drag, and other presses go to the base class. A
// drag moves a band while state_ holds the proposal, and the window and its panel change only on
// release. The sizes come from the panel inside the content, and without a panel there is nothing
// to size. Whenever the code gives up the mouse itself it sets releasing_, so that event() does
// not take this for a lost grab.
ToolPanel* SnapContentPanel(QWidget* content) {
    auto* frame = dynamic_cast<ToolPanelFrame*>(content);
    return frame ? frame->panel : nullptr;
}

}  // namespace

SnapSizeWindow::SnapSizeWindow(QWidget* parent, std::uint32_t style) : SmallCaptionWindow(parent, style) {}

SnapSizeWindow::~SnapSizeWindow() {
    // releasing_ stays set here, so an ungrab event raised by the release cannot start a cancel
    // during destruction.
    if (sizing_ || boxTracking_) {
        releasing_ = true;
        releaseMouse();
        releaseKeyboard();
    }
}

// Refills list_ from the panel's table on each call and returns a pointer to that member. A
// running drag reads the same list, so a call in mid-drag changes what the drag chooses from.
const SnapSizeList* SnapSizeWindow::SnapSizes() {
    ToolPanel* panel = SnapContentPanel(Content());
    if (!panel) return nullptr;
    const ItemTable& table = panel->Core().sizes;
    list_.sizes.clear();
    for (const ItemTableEntry& entry : table.entries) list_.sizes.push_back({entry.width, entry.height});
    list_.current = table.current;
    return list_.sizes.empty() ? nullptr : &list_;
}

SmallCaptionGeometry SnapSizeWindow::ScreenGeometry() const {
    SmallCaptionGeometry g = Geometry();
    // The drag works with global pointer positions, so the window rectangle must be in screen
    // coordinates too; the rest of the geometry stays as Geometry() gives it.
    g.window = RectI{x(), y(), x() + width(), y() + height()};
    return g;
}

RectI SnapSizeWindow::ClientOrigin(const RectI& rect) const {
    const SmallCaptionGeometry g = Geometry();
    return RectI{rect.left + g.metrics.frameX, rect.top + g.metrics.frameY + CaptionHeight(),
                 rect.right + g.metrics.frameX, rect.bottom + g.metrics.frameY + CaptionHeight()};
}

// Returns x whether or not a drag began; Sizing() tells the difference. The mouse grab keeps moves
// coming outside the window, and the keyboard grab lets Escape reach keyPressEvent.
int SnapSizeWindow::SnapSizeBegin(int hit, int x, int y) {
    const SnapSizeList* sizes = SnapSizes();
    if (!SnapSizeStart(&state_, ScreenGeometry(), hit, sizes, x, y)) return x;
    sizing_ = 1;
    grabMouse();
    grabKeyboard();
    if (!band_) band_ = std::make_unique<ToolDragBand>();
    const RectI r = ProposedWindowRect();
    band_->BandSet(r, 2, 2);
    band_->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    band_->show();
    return x;
}

RectI SnapSizeWindow::ProposedWindowRect() const {
    const RectI& p = state_.proposed;
    // Treats the proposal's extent as a client size and takes only the extent of the grown
    // rectangle, keeping the proposal's top left. If frame and caption add 8 and 22, a 200 by 150
    // proposal at (100, 50) becomes 100, 50, 308, 222.
    const RectI grown = CaptionWindowRectFromClient(state_.window, RectI{0, 0, p.right - p.left, p.bottom - p.top});
    return RectI{p.left, p.top, p.left + grown.right - grown.left, p.top + grown.bottom - grown.top};
}

void SnapSizeWindow::SnapSizeEnd() {
    if (band_) band_->hide();
    // Read before sizing_ is cleared; afterwards a finished drag would look as if nothing were
    // held, and the grabs would remain.
    const bool held = sizing_ || boxTracking_;
    sizing_ = 0;
    if (held) {
        releasing_ = true;
        releaseMouse();
        releaseKeyboard();
        releasing_ = false;
    }
}

void SnapSizeWindow::SnapSizeCancel() {
    // The qualifier is needed because this member hides the free function of the same name. The
    // proposal is dropped and the geometry stays as it was.
    drafter::SnapSizeCancel(&state_);
    SnapSizeEnd();
}

void SnapSizeWindow::SizingApply() {
    // Rectangle and index are copied before the drag ends and the panel is updated, so the later
    // steps do not depend on state_.
    const RectI r = ProposedWindowRect();
    const int index = state_.proposedIndex;
    SnapSizeEnd();
    if (ToolPanel* panel = SnapContentPanel(Content())) {
        (void)panel->ToolPanelUpdate(index);
        panel->Core().sizes.current = index;
    }
    // Set after the panel update, so this rectangle stands even if the update resized the window.
    setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

bool SnapSizeWindow::OnBox(const QPoint& local) const {
    RectI box;
    if (!SysMenuBoxRectGet(Geometry(), &box)) return false;
    return local.x() >= box.left && local.x() < box.right && local.y() >= box.top && local.y() < box.bottom;
}

void SnapSizeWindow::mousePressEvent(QMouseEvent* event) {
    // Another button while this window holds the mouse: box tracking is interrupted, a sizing drag ends.
    if (event->button() != Qt::LeftButton && (boxTracking_ || sizing_)) {
        // Interrupting the box also hides the window. Ending the drag drops the proposal but
        // leaves the cancelled flag at 0, unlike Escape.
        if (boxTracking_)
            BoxInterrupt();
        else
            SnapSizeEnd();
        return;
    }
    const QPoint p = event->position().toPoint();
    const SmallCaptionGeometry g = Geometry();
    if (event->button() != Qt::LeftButton || g.minimised || !HasSmallCaption(Style())) {
        SmallCaptionWindow::mousePressEvent(event);
        return;
    }
    // kHitNowhere as the default is what allows edge codes to come back. The test uses window
    // coordinates, matching Geometry().
    const int hit = SnapSizeHitTest(g, p.x(), p.y(), kHitNowhere);
    if (hit == kHitSysMenu) {
        if (!boxTracking_) {
            boxTracking_ = boxPressed_ = 1;
            grabMouse();
            update();
        }
        return;
    }
    if (hit == kHitLeftEdge || hit == kHitRightEdge || hit == kHitTopEdge || hit == kHitBottomEdge) {
        const QPoint at = event->globalPosition().toPoint();
        (void)SnapSizeBegin(hit, at.x(), at.y());
        return;
    }
    SmallCaptionWindow::mousePressEvent(event);
}

void SnapSizeWindow::mouseMoveEvent(QMouseEvent* event) {
    if (sizing_) {
        const QPoint at = event->globalPosition().toPoint();
        SnapSizeMove(&state_, at.x(), at.y());
        if (band_) {
            const RectI r = ProposedWindowRect();
            band_->BandSet(r, 2, 2);
            band_->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
        return;
    }
    if (boxTracking_) {
        const int on = OnBox(event->position().toPoint()) ? 1 : 0;
        // Repaints only when the pointer crosses the box's border, not on every move.
        if (on != boxPressed_) {
            boxPressed_ = on;
            update();
        }
        return;
    }
    SmallCaptionWindow::mouseMoveEvent(event);
}

void SnapSizeWindow::BoxRelease(const QPoint& local) {
    boxTracking_ = 0;
    releasing_ = true;
    releaseMouse();
    releasing_ = false;
    boxPressed_ = 0;
    update();
    // The press counts only if the button is released over the box; sliding off first abandons it.
    // Tracking and grab are already cleared by then, whichever way this goes.
    if (!OnBox(local)) return;
    // The palette is hidden after this event: hiding may delete this window.
    if (controllerShow) {
        controllerShow(0);
        return;
    }
    ToolPanel* panel = SnapContentPanel(Content());
    ToolPanelHolder* holder = panel ? panel->holder : nullptr;
    if (!holder) {
        hide();
        return;
    }
    QPointer<SnapSizeWindow> self(this);
    // The zero timer fires once control is back in the event loop, after the release handler has
    // returned. By then self is null if the window has been deleted, and nothing is called.
    QTimer::singleShot(0, [self, holder] {
        if (self) (void)ToolPanelHolderShow(holder, 0, 0, nullptr);
    });
}

void SnapSizeWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (sizing_ && event->button() == Qt::LeftButton) {
        SizingApply();
        return;
    }
    if (boxTracking_ && event->button() == Qt::LeftButton) {
        BoxRelease(event->position().toPoint());
        return;
    }
    SmallCaptionWindow::mouseReleaseEvent(event);
}

void SnapSizeWindow::keyPressEvent(QKeyEvent* event) {
    // Escape is special only during a drag; otherwise it goes on to the base class.
    if (sizing_ && event->key() == Qt::Key_Escape) {
        SnapSizeCancel();
        return;
    }
    if (event->modifiers() & Qt::AltModifier) {
        // The system character: with a small caption the space hides the window.
        if (event->key() == Qt::Key_Space && HasSmallCaption(Style())) {
            hide();
            return;
        }
        SysKeyBase(event, true);
        return;
    }
    SmallCaptionWindow::keyPressEvent(event);
}

void SnapSizeWindow::keyReleaseEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::AltModifier) {
        SysKeyBase(event, false);
        return;
    }
    SmallCaptionWindow::keyReleaseEvent(event);
}

// StyleWordExchange does not re-frame the window, so dropping the bit for one call leaves the
// layout alone. The word it returned is put back afterwards, which also overwrites a style change
// made inside the base handler.
void SnapSizeWindow::SysKeyBase(QKeyEvent* event, bool press) {
    // The base must not open the system menu from the keyboard: the bit is off while it runs.
    const std::uint32_t style = StyleWordExchange(Style() & ~kStyleSysMenu);
    if (press)
        SmallCaptionWindow::keyPressEvent(event);
    else
        SmallCaptionWindow::keyReleaseEvent(event);
    (void)StyleWordExchange(style);
}

int SnapSizeWindow::OnCommand(std::uint32_t id) {
    if (id < kSysCommandFirst) return 0;
    QPointer<SnapSizeWindow> self(this);
    QTimer::singleShot(0, this, [self, id] {
        if (self) (void)self->SysCommand(id);
    });
    // 1 means posted, not carried out: SysCommand runs later and its result is discarded. An id of
    // 0xF000 is posted, while 0xEFFF gives 0.
    return 1;
}

QObject* SnapSizeWindow::DropTargetCreate() {
    if (dropTarget_) return dropTarget_;
    auto* target = new (std::nothrow) QObject(this);
    if (!target) return nullptr;
    target->setObjectName(QStringLiteral("DropTarget"));
    setAcceptDrops(true);
    // On failure dropTarget_ is still null, so a later call tries again. On success the window, as
    // parent, deletes the target.
    if (!acceptDrops()) {
        delete target;
        return nullptr;
    }
    dropTarget_ = target;
    return target;
}

// Unlike BoxRelease, this hides the window directly, without going through controllerShow or the
// panel's holder.
void SnapSizeWindow::BoxInterrupt() {
    boxTracking_ = boxPressed_ = 0;
    releasing_ = true;
    releaseMouse();
    releasing_ = false;
    update();
    hide();
}

bool SnapSizeWindow::event(QEvent* event) {
    if (event->type() == QEvent::UngrabMouse && !releasing_) {
        // Another window took the mouse: a drag keeps the old size, box tracking stops.
        if (sizing_) SnapSizeCancel();
        if (boxTracking_) {
            boxTracking_ = boxPressed_ = 0;
            update();
        }
    }
    return SmallCaptionWindow::event(event);
}

}  // namespace drafter
