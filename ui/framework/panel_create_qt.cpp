// Tool-panel tips on Qt (panel_create_qt.h).
#include "ui/framework/panel_create_qt.h"
#include "ui/framework/tool_settings.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "ui/framework/command_text.h"
#include "ui/framework/dock_bar_qt.h"
#include "ui/framework/tool_panel_qt.h"

namespace drafter {

namespace {

// Turns the Qt events of a tool panel into the message numbers and screen points that the shared
// tip tracking works with. ToolPanelTipEvent picks the message, stores the point in the panel's
// PanelTipBar and passes both to ToolTipTrack, which works through that object for hit tests,
// showing, hiding and the timer. When the timer fires, the object replays the stored point through
// ToolTipTimer. One label and one ToolTipState serve every panel, so a panel has to be released
// before it goes, while its bar can still be reached.
QPointer<QLabel>& TipLabel() {
    static QPointer<QLabel> label;
    return label;
}

QLabel* TipLabelMake() {
    if (!TipLabel()) {
        auto* label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        // Showing the tip must not take the activation, because TipHitTest judges the panel by the
        // active window and the focus.
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setMargin(2);
        TipLabel() = label;
    }
    return TipLabel();
}

// Walks from w up through its parents, so the panel itself counts as owned and a null w gives
// false.
bool PanelOwns(const ToolPanel* panel, const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w == panel) return true;
    return false;
}

// The panel as the tip tracking sees it, with its timer 1.
class PanelTipBar : public QObject, public ToolTipBar {
public:
    // The panel is the QObject parent: it deletes the bar with its other children, and TipBarFind
    // finds the bar through the same link.
    explicit PanelTipBar(ToolPanel* panel) : QObject(panel), panel_(panel) {
        timer_.setParent(this);
        // The timer is not single-shot: it fires at each interval until TipTimerKill. It reports
        // the point of the last tracked event, not a fresh cursor position.
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            ToolTipTimer(&ToolTipStateOf(), this, last_.x(), last_.y());
        });
    }
    void PointSet(const QPoint& global) { last_ = global; }

    int TipHitTest(int x, int y, int* hit) override {
        TipHitFacts facts;
        const QPoint local = panel_->mapFromGlobal(QPoint(x, y));
        QWidget* active = QApplication::activeWindow();
        // With no active window in the application the frame still counts as active.
        facts.frameActive = !active || active == panel_->window() || active->isAncestorOf(panel_) ? 1 : 0;
        facts.pointerOverBar = panel_->rect().contains(local) ? 1 : 0;
        const QWidget* focus = QApplication::focusWidget();
        facts.focusInFrame = focus && focus->window() == panel_->window() ? 1 : 0;
        facts.focusInBar = focus && PanelOwns(panel_, focus) ? 1 : 0;
        facts.underIsBar = facts.pointerOverBar;
        return ToolBarTipHitTest(facts, TipItemHit(x, y), hit);
    }
    // Returns -1 over no item and also for an item whose command id is 0. A panel with a holder
    // takes its ids from there, not from the record.
    int TipItemHit(int x, int y) override {
        int index = -1;
        if (!panel_->ToolPanelHitTest(panel_->mapFromGlobal(QPoint(x, y)), &index) || index < 0) return -1;
        const std::uint32_t id = panel_->holder ? ToolPanelHolderCommandId(panel_->holder, index)
                                                : PanelItemAt(panel_->Core().record, index)->commandId;
        return id ? static_cast<int>(id) : -1;
    }
    void TipShow(int x, int y, int commandId) override {
        ToolBarTipBar bar;
        bar.tipWindow = TipLabelMake();
        bar.tipShow = [](void* window, int cx, int cy, const char* text) {
            auto* label = static_cast<QLabel*>(window);
            label->setText(QString::fromUtf8(text));
            label->adjustSize();
            label->move(cx, cy + 20);
            // Empty or null text is set but does not bring the label up.
            if (text && *text) label->show();
        };
        ToolBarTipUpdate(&bar, x, y, commandId);
    }
    void TipHideWindow(int) override {
        if (TipLabel()) TipLabel()->hide();
        // The next tip is shown again, even of the same button.
        ToolTipCacheReset();
    }
    void TipTimerStart(int ms) override { timer_.start(ms); }
    void TipTimerKill() override { timer_.stop(); }

private:
    ToolPanel* panel_;
    QTimer timer_;
    QPoint last_;
};

// The panel's tip bar among its direct children. The window classes have no meta-objects of their own, so
// findChild would take any child (a property control's window too): the search casts each one.
PanelTipBar* TipBarFind(ToolPanel* panel) {
    for (QObject* child : panel->children())
        if (auto* bar = dynamic_cast<PanelTipBar*>(child)) return bar;
    return nullptr;
}

PanelTipBar* TipBarOf(ToolPanel* panel) {
    auto* bar = TipBarFind(panel);
    if (!bar) {
        bar = new PanelTipBar(panel);
        // Without mouse tracking Qt sends moves only while a button is held, so hovering would
        // never reach the tips.
        panel->setMouseTracking(true);
    }
    return bar;
}

}  // namespace

ToolTipState& ToolTipStateOf() {
    static ToolTipState state;
    return state;
}

void ToolPanelTipRelease(ToolPanel* panel) {
    if (!panel) return;
    // Looks the bar up without making one, so releasing a panel that never had tips creates
    // nothing.
    auto* bar = TipBarFind(panel);
    if (!bar) return;
    ToolTipState& state = ToolTipStateOf();
    ToolTipHide(&state, bar, 0, 1);
    // A last hit that belongs to another panel's bar stays as it is.
    if (state.lastHitBar == bar) {
        state.lastHitBar = nullptr;
        state.lastHit = -1;
    }
}

QWidget* ToolTipWindow() {
    return TipLabel();
}

int ToolPanelTipEvent(ToolPanel* panel, QEvent* event) {
    if (!panel) return 0;
    int message = 0;
    QPoint global;
    switch (event->type()) {
    case QEvent::MouseMove:
        message = kTipMouseMove;
        global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return 0;
        message = event->type() == QEvent::MouseButtonPress ? kTipLeftDown : kTipLeftUp;
        global = e->globalPosition().toPoint();
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        message = event->type() == QEvent::KeyPress ? kTipKeyFirst : kTipKeyFirst + 1;
        // Key events carry no position, so the cursor's is used.
        global = QCursor::pos();
        break;
    case QEvent::Leave:
        message = kTipMouseMove;
        global = QPoint(-0x7FFF, -0x7FFF);  // off the panel
        break;
    // Makes the bar early so that mouse tracking is already on when the pointer first arrives.
    case QEvent::Create:
    case QEvent::Polish:
        (void)TipBarOf(panel);
        return 0;
    default:
        return 0;
    }
    // Tips off in the tool-bar settings: no tip is tracked.
    if (!ToolBarSettingsGet().toolTips) return 0;
    PanelTipBar* bar = TipBarOf(panel);
    // Must come before the tracking, which may start the timer that reads this point.
    bar->PointSet(global);
    ToolTipTrack(&ToolTipStateOf(), bar, message, global.x(), global.y(),
                 QApplication::widgetAt(global));
    return 0;
}

}  // namespace drafter
