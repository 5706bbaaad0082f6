// The tool panel on Qt (tool_panel_qt.h).
#include "ui/framework/tool_panel_qt.h"

#include "ui/framework/panel_create_qt.h"

#include <QFont>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "app/frame_commands.h"
#include "ui/framework/dock_bar_qt.h"
#include "ui/framework/tool_bar_items.h"

namespace drafter {

namespace {

// The drawing visitor: every placed item visible in the paint rectangle is drawn.
class PanelDrawVisitor : public ToolLayoutVisitor {
public:
    // Made for one paint: it keeps references to the painter and the panel and copies only the
    // clip.
    PanelDrawVisitor(QPainter& painter, const QRect& clip, const ToolPanel& panel, int mode)
        : ToolLayoutVisitor(mode), painter_(painter), clip_(clip), panel_(panel) {}
    int ItemPlaced(const ToolPlacement& p) override {
        // The shared right column is drawn too, hence the + 1: for a 22-wide button right - left
        // is 21. The bottom is already one past the last line, so the height needs no such step.
        const QRect r(p.left, p.top, p.right - p.left + 1, p.bottom - p.top);
        // Kept for Draw, which gets the item without its index and needs it to look up the
        // control's window.
        index_ = p.index;
        if (r.intersects(clip_)) Draw(*p.item, r, p.index == panel_.PressedItem());
        // An item outside the clip is skipped, but the walk goes on, as later ones may lie inside
        // it.
        return 1;
    }

private:
    void Draw(const ToolItem& item, const QRect& r, bool pressed) {
        const QPalette& palette = panel_.palette();
        if (ToolItemIsSeparator(&item)) {
            SeparatorItemDraw(painter_, item, r.left(), r.top(), palette.color(QPalette::Button));
            return;
        }
        // A property control's window covers its place.
        if (item.controlId >= 0 && panel_.ControlAt(index_)) return;
        painter_.fillRect(r, palette.color(QPalette::Button));
        // The bevel: light on the top and left, dark on the bottom and right (the other way when pressed).
        const QColor light = palette.color(QPalette::Light), dark = palette.color(QPalette::Dark);
        painter_.setPen(pressed ? dark : light);
        painter_.drawLine(r.topLeft(), r.topRight());
        painter_.drawLine(r.topLeft(), r.bottomLeft());
        // Drawn second, these lines win the top right and bottom left corners. A button to the
        // right then paints over the shared column, since a row is drawn from left to right.
        painter_.setPen(pressed ? light : dark);
        painter_.drawLine(r.bottomLeft(), r.bottomRight());
        painter_.drawLine(r.topRight(), r.bottomRight());
        const ToolButtonGeometry& g = ToolButtonGeometryGet();
        const int shift = pressed ? 1 : 0;
        // Centres the image: a 22 x 21 button leaves (22 - 16) / 2 = 3 and (21 - 15) / 2 = 3
        // around a 16 x 15 one. A pressed button moves it one pixel right and down.
        const QRect image(r.left() + (r.width() - g.imageWidth) / 2 + shift,
                          r.top() + (r.height() - g.imageHeight) / 2 + shift, g.imageWidth, g.imageHeight);
        if (!item.image.empty() && item.imageWidth > 0 && item.imageHeight > 0) {
            // QImage wraps the item's pixels without copying them, so the vector must stay
            // unchanged until drawImage returns. Drawing into a rectangle scales a picture of
            // another size to fit.
            const QImage picture(reinterpret_cast<const uchar*>(item.image.data()), item.imageWidth,
                                 item.imageHeight, QImage::Format_RGB32);
            painter_.drawImage(image, picture);
            if (item.flyout) (void)FlyoutMarkDraw(&painter_, r.left(), r.top(), r.size());
            return;
        }
        // No image: the name's first letter.
        const QString letter = QString::fromUtf8(item.name.substr(0, 1).c_str());
        QFont font = painter_.font();
        font.setPixelSize(g.imageHeight - 2);
        font.setBold(true);
        // Without the save and restore, the next items would start from this bold font, as they
        // copy painter_.font().
        painter_.save();
        painter_.setFont(font);
        painter_.setPen(palette.color(QPalette::ButtonText));
        painter_.drawText(image, Qt::AlignCenter, letter);
        painter_.restore();
        if (item.flyout) (void)FlyoutMarkDraw(&painter_, r.left(), r.top(), r.size());
    }
    QPainter& painter_;
    QRect clip_;
    const ToolPanel& panel_;
    int index_ = -1;
};

// The placing visitor: each property control's item place.
class ControlPlaceVisitor : public ToolLayoutVisitor {
public:
    explicit ControlPlaceVisitor(int mode) : ToolLayoutVisitor(mode) {}
    int ItemPlaced(const ToolPlacement& p) override {
        // Places are only collected here, and ControlsPlace moves or creates the windows after the
        // walk. 0 is a valid control id, hence >= 0.
        if (p.item && p.item->controlId >= 0) places.push_back({p.index, RectI{p.left, p.top, p.right, p.bottom}});
        return 1;
    }
    std::vector<std::pair<int, RectI>> places;
};

}  // namespace

ToolPanel::ToolPanel(QWidget* parent, ToolPanelRecord* record, int hostKind) : QWidget(parent) {
    // The record is kept as a plain pointer, so it must outlive the panel's use of it.
    core_.record = record;
    host_.kind = hostKind;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The tips follow the pointer without a button down.
    setMouseTracking(true);
}

int ToolPanel::ToolPanelRecalc() {
    // The drafter:: is needed: inside the class the plain name means this member, which takes no
    // core.
    return drafter::ToolPanelRecalc(&core_);
}

int ToolPanel::ToolPanelUpdate(int index) {
    const int result = drafter::ToolPanelUpdate(&core_, host_, index);
    // A layout without rows leaves the window at its old size.
    if (result) ToolPanelFitToHost();
    return result;
}

void ToolPanel::ToolPanelFitToHost() {
    if (!core_.created) return;
    int width = 0, height = 0;
    ToolPanelSize(core_, &width, &height);
    resize(width, height);
    if (QWidget* frame = parentWidget()) {
        // The frame follows the panel's size only while it is a child widget; a top-level window
        // is left as it is.
        if (!frame->isWindow()) frame->resize(width, height);
    }
    // Tells a parent layout that sizeHint has changed. The controls come after it because their
    // places follow the new layout.
    updateGeometry();
    ControlsPlace();
}

// Null makes Draw paint the item as an ordinary button and makes ControlsPlace try to create a
// window for it.
QWidget* ToolPanel::ControlAt(int index) const {
    for (const auto& [at, window] : controls_)
        if (at == index) return window.data();
    return nullptr;
}

// Can be called again after each layout: controls that exist are moved and shown, and the ones not
// there yet are created.
void ToolPanel::ControlsPlace() {
    if (!core_.laidOut || !core_.record) return;
    ControlPlaceVisitor visitor(host_.DisplayMode());
    ToolPanelLayout(core_, visitor, host_.LayoutLength(core_));
    for (const auto& [index, place] : visitor.places) {
        const ToolItem* item = PanelItemAt(core_.record, index);
        if (QWidget* existing = ControlAt(index)) {
            if (auto* control = dynamic_cast<ToolControlWindow*>(existing)) control->ControlMove(place, 1);
            existing->show();
            continue;
        }
        const ToolControlCreate create = item ? ToolControlCreateFind(item->controlId) : nullptr;
        ToolControlWindow* made = create ? create(this, place, item->controlId, nullptr) : nullptr;
        auto* window = dynamic_cast<QWidget*>(made);
        // This one test covers an id with no creation function, a creation that failed and a
        // result that is not a widget, as dynamic_cast passes null through. Such an item is tried
        // again on the next call.
        if (!window) continue;
        // A control created while the panels are busy starts disabled.
        if (ToolPanelsBusy()) made->ControlEnable(0);
        window->show();
        controls_.push_back({index, window});
    }
}

void ToolPanel::ToolPanelShow(int showCode) {
    setVisible(showCode != 0);
}

// The return value says whether the panel could be tested at all, and the index goes to *result. A
// point over no button gives 1 with -1, so callers check both.
int ToolPanel::ToolPanelHitTest(const QPoint& point, int* result) const {
    *result = -1;
    if (!core_.laidOut) return 0;
    ToolHitTestVisitor visitor(point.x(), point.y(), host_.DisplayMode());
    *result = ToolPanelHitWalk(core_, visitor, host_.LayoutLength(core_));
    return 1;
}

QSize ToolPanel::sizeHint() const {
    int width = 0, height = 0;
    ToolPanelSize(core_, &width, &height);
    return QSize(width, height);
}

void ToolPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // ToolPanelPaint reads this clip back to skip items outside the region to be repainted.
    painter.setClipRegion(event->region());
    (void)ToolPanelPaint(this, painter);
}

void ToolPanel::mousePressEvent(QMouseEvent* event) {
    int index = -1;
    // A press only marks the button and repaints it; the command waits for the release. Other
    // buttons and presses beside the items go to the base class.
    if (event->button() == Qt::LeftButton && ToolPanelHitTest(event->position().toPoint(), &index) && index >= 0) {
        pressed_ = index;
        update();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ToolPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (pressed_ < 0 || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    int index = -1;
    (void)ToolPanelHitTest(event->position().toPoint(), &index);
    // The mark is cleared before the command runs, so a repaint during the command shows the
    // button up. A release elsewhere clears it too, without a command.
    const int pressed = pressed_;
    pressed_ = -1;
    update();
    // The command only for a release over the button pressed.
    const ToolItem* item = PanelItemAt(core_.record, pressed);
    // With a holder the id comes from the holder, otherwise from the item. An id of 0 runs
    // nothing.
    const std::uint32_t id = holder ? ToolPanelHolderCommandId(holder, pressed) : (item ? item->commandId : 0);
    if (index == pressed && id != 0) (void)FrameCommand(id, 0);
}

namespace {

int ToolPanelHostFloating(ToolPanel* panel) {
    panel->HostKindSet(kToolPanelFloating);
    return 1;
}
int ToolPanelHostBottom(ToolPanel* panel) {
    panel->HostKindSet(kToolPanelBottom);
    return 1;
}
int ToolPanelHostLeft(ToolPanel* panel) {
    panel->HostKindSet(kToolPanelLeft);
    return 1;
}
int ToolPanelHostRight(ToolPanel* panel) {
    panel->HostKindSet(kToolPanelRight);
    return 1;
}

}  // namespace

int ToolPanelHostDefault(ToolPanel* panel) {
    panel->HostKindSet(kToolPanelTop);
    // Has no effect while the core's created flag is 0.
    panel->ToolPanelFitToHost();
    return 1;
}

ToolPanel* ToolPanelCreate(ToolPanelHolder* holder, QWidget* parent, ToolPanelRecord* record, ToolPanelSetUp setUp) {
    auto* panel = new ToolPanel(parent, record, kToolPanelTop);
    // Runs before the holder is assigned, so a set-up function cannot count on panel->holder.
    // Without one the panel stays a top panel.
    if (setUp) (void)setUp(panel);
    panel->holder = holder;
    // The window: the record's name, the panel's control id, a first rectangle of 10 x 10.
    panel->setWindowTitle(QString::fromUtf8(record ? record->name.c_str() : ""));
    panel->setProperty("controlId", kToolPanelControlId);
    panel->setGeometry(kToolPanelCreateRect.left, kToolPanelCreateRect.top,
                       kToolPanelCreateRect.right - kToolPanelCreateRect.left,
                       kToolPanelCreateRect.bottom - kToolPanelCreateRect.top);
    // Must come before the recalculation, whose statistics read the item widths written here. The
    // panel paints nothing until laidOut is set, as ToolPanelLayoutDone does.
    ToolPanelApplySizes(panel);
    (void)panel->ToolPanelRecalc();
    return panel;
}

ToolPanel* ToolPanelCreateDefault(ToolPanelHolder* holder, QWidget* parent, ToolPanelRecord* record) {
    return ToolPanelCreate(holder, parent, record, &ToolPanelHostDefault);
}

ToolPanel* ToolPanelCreate(QWidget* parent, ToolPanelRecord* record, int kind) {
    // A kind that matches none of the tests below gets the top panel's set-up.
    ToolPanelSetUp setUp = &ToolPanelHostDefault;
    if (kind == kToolPanelFloating) setUp = &ToolPanelHostFloating;
    if (kind == kToolPanelBottom) setUp = &ToolPanelHostBottom;
    if (kind == kToolPanelLeft) setUp = &ToolPanelHostLeft;
    if (kind == kToolPanelRight) setUp = &ToolPanelHostRight;
    return ToolPanelCreate(nullptr, parent, record, setUp);
}

void ToolPanelLayoutDone(ToolPanel* panel) {
    if (!panel) return;
    // Set first, because ControlsPlace returns at once without it. The flag also opens painting
    // and hit testing.
    panel->Core().laidOut = 1;
    panel->ControlsPlace();
}

void ToolPanelApplySizes(ToolPanel* panel) {
    if (!panel) return;
    panel->Core().rowHeight = ToolButtonHeight();
    if (!panel->Core().record) return;
    for (const auto& item : panel->Core().record->items) {
        if (ToolItemIsSeparator(item.get())) continue;
        // A control's own width wins over the button width. Separators were skipped above, since
        // their width does not come from the button geometry.
        item->width = item->fixedWidth ? item->fixedWidth : static_cast<std::int16_t>(ToolButtonWidth());
        item->height = static_cast<std::int16_t>(ToolButtonHeight());
    }
}

int ToolPanelPreTranslate(ToolPanel* panel, QEvent* event) {
    // Every message goes through the tool tips first; none is taken.
    return ToolPanelTipEvent(panel, event);
}

bool ToolPanel::event(QEvent* event) {
    // A non-zero answer ends the handling before QWidget::event can pass the event on to the paint
    // and mouse methods.
    if (ToolPanelPreTranslate(this, event)) return true;
    return QWidget::event(event);
}

int ToolPanelPaint(ToolPanel* panel, QPainter& painter) {
    const ToolPanelCore& core = panel->Core();
    if (!core.laidOut || core.sizes.entries.empty()) return 0;
    // The items that take their image from a source cache it first; a failure ends the paint.
    if (core.record) {
        // Done before anything is drawn, so a failure does not leave the panel half painted.
        for (const auto& item : core.record->items)
            if (item->source && !ToolItemImageCache(item.get(), 0)) return 0;
    }
    // Docked: the bar's background and its border line.
    if (!panel->FloatingFrame()) {
        painter.fillRect(panel->rect(), panel->palette().color(QPalette::Button));
    } else {
        painter.fillRect(panel->rect(), panel->palette().color(QPalette::Window));
    }
    // A painter without a clip reports an empty rectangle, which would hide every item, so the
    // whole panel is taken instead.
    PanelDrawVisitor draw(painter, painter.clipBoundingRect().isEmpty() ? panel->rect()
                                                                       : painter.clipBoundingRect().toRect(),
                          *panel, panel->Host().DisplayMode());
    ToolPanelLayout(core, draw, panel->Host().LayoutLength(core));
    return 1;
}

void SeparatorItemDraw(QPainter& painter, const ToolItem& item, int x, int y, const QColor& face) {
    // The first and last columns are left to the neighbours, whose edges share them: a separator 8
    // wide fills the 6 columns between.
    painter.fillRect(QRect(x + 1, y, item.width - 2, item.height), face);
}

}  // namespace drafter
