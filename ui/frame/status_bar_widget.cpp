// The main frame's status bar on Qt.
#include "ui/frame/status_bar_widget.h"

#include <new>

#include <QMouseEvent>

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QTimerEvent>

#include "ui/framework/paint_utils.h"

namespace drafter {

namespace {

// Keeps one StatusBarEx record in step with a Qt widget. The constructor fills the record and
// registers it as the main bar, SetText adds the progress bar to it, and painting hands it to the
// toolkit-free layout code, whose drawing calls two small adapters turn into QPainter calls. The
// record's text measure is a plain function without a context argument, so it finds the widget's
// font through the pointer below. Layout works from the record's client rectangle, so that is
// refreshed from the widget's size before use.
const QWidget* g_measured = nullptr;

class BarPainter : public PanePainter {
public:
    // Holds the painter by reference, so the adapter must not outlive the paint event that made
    // it.
    explicit BarPainter(QPainter& painter) : painter_(painter) {}
    void TextOpaque(const RectI& band, int x, int y, const std::string& text, std::uint32_t colour,
                    std::uint32_t background) override {
        // RectI's right and bottom are exclusive, so the plain differences are the width and
        // height.
        const QRect r(band.left, band.top, band.right - band.left, band.bottom - band.top);
        painter_.fillRect(r, ColorFromRgb(background));
        painter_.save();
        // The clip keeps the text inside its band, so a text that crosses from the done part into
        // the rest can be drawn once for each part in that part's colours.
        painter_.setClipRect(r);
        painter_.setPen(ColorFromRgb(colour));
        // drawText takes the baseline while y is the top of the text, hence the added ascent.
        painter_.drawText(x, y + painter_.fontMetrics().ascent(), QString::fromLocal8Bit(text.c_str()));
        painter_.restore();
    }
    void Fill(const RectI& rect, std::uint32_t colour) override { FillRectSolid(painter_, rect, colour); }

private:
    QPainter& painter_;
};

std::uint32_t Rgb(const QColor& c) {
    return ColorRgb(c.red(), c.green(), c.blue());
}

}  // namespace

// The parent owns the bar. Null comes back only when the allocation itself yields none.
StatusBarWidget* StatusBarExCreate(QWidget* parent) {
    auto* bar = new (std::nothrow) StatusBarWidget(parent);
    if (!bar) return nullptr;
    // Written in base 16, so the id 0xE801 gives the name "StatusBare801".
    bar->setObjectName(QStringLiteral("StatusBar%1").arg(kStatusBarControlId, 0, 16));
    bar->setProperty("controlId", kStatusBarControlId);
    bar->setProperty("style", static_cast<unsigned>(kStatusBarStyle));
    return bar;
}

StatusBarWidget::StatusBarWidget(QWidget* parent) : QWidget(parent) {
    // The bar constructed last supplies the font for measuring.
    g_measured = this;
    record_.measure = [](const std::string& text) {
        return g_measured
                   ? QFontMetrics(g_measured->font()).horizontalAdvance(QString::fromLocal8Bit(text.c_str()))
                   : 0;
    };
    // With a font height of 15 the bar is 21 high, and 17 remain inside the two borders.
    setFixedHeight(QFontMetrics(font()).height() + 6);
    record_.host = this;
    record_.gap = kStatusBarGap;
    (void)StatusBarExPreCreate();
    // Creation: the bar's timer runs until the bar goes.
    record_.timerId = startTimer(kStatusBarTimerPeriod);
    StatusBarMainSet(&record_);
}

int StatusBarWidget::StatusBarExPreCreate() {
    record_.className = kStatusBarClassName;
    setCursor(Qt::ArrowCursor);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setProperty("windowClass", QString::fromLatin1(kStatusBarClassName));
    return 1;
}

void StatusBarWidget::timerEvent(QTimerEvent* event) {
    // The bar's own timer only wakes it; others go to the base.
    if (event->timerId() == record_.timerId) return;
    QWidget::timerEvent(event);
}

StatusBarWidget::~StatusBarWidget() {
    if (record_.timerId) killTimer(record_.timerId);
    record_.timerId = 0;
    record_.progress.reset();
    record_.className.clear();
    // A bar constructed later may have taken over as the main bar or as the measured widget, so
    // each pointer is cleared only while it still refers to this one.
    if (StatusBarMain() == &record_) StatusBarMainSet(nullptr);
    if (g_measured == this) g_measured = nullptr;
}

int StatusBarWidget::SetText(const char* text, int minimum, int maximum) {
    // Done before the call because the progress bar is laid out inside this rectangle, and a
    // resize event may not have arrived yet.
    record_.client = Inside();
    const int result = StatusBarSetText(record_, text, minimum, maximum);
    // 0 means success here. The colours can be set only now, because the progress record is made
    // by the call above.
    if (result == 0 && record_.progress) {
        const QPalette& p = palette();
        record_.progress->host = this;
        record_.progress->doneBackground = Rgb(p.color(QPalette::Highlight));
        record_.progress->doneText = Rgb(p.color(QPalette::HighlightedText));
        record_.progress->restBackground = Rgb(p.color(QPalette::Base));
        record_.progress->restText = Rgb(p.color(QPalette::Text));
    }
    update();
    return result;
}

void StatusBarWidget::resizeEvent(QResizeEvent*) {
    record_.client = Inside();
}

void StatusBarWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QPalette& p = palette();
    const std::uint32_t face = Rgb(p.color(QPalette::Button));
    FillRectSolid(painter, RectI{0, 0, width(), height()}, face);
    // The panes inside the bar's 2-pixel border: in message mode only pane 0, across the bar.
    class Panes : public StatusBarPainter {
    public:
        Panes(QPainter& painter, const QPalette& palette) : painter_(painter), palette_(palette) {}
        void Pane(const RectI& r, const std::string& text, int border, int disabled) override {
            const std::uint32_t light = Rgb(palette_.color(QPalette::Light));
            const std::uint32_t dark = Rgb(palette_.color(QPalette::Dark));
            // Sunken is the raised frame with its two colours swapped. kPaneBorderNone matches
            // neither test, so such a pane gets its text only.
            if (border == kPaneBorderRaised) FrameRect3D(painter_, r, light, dark);
            if (border == kPaneBorderSunken) FrameRect3D(painter_, r, dark, light);
            if (text.empty()) return;
            const QColor colour =
                palette_.color(disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
            painter_.save();
            // Clipping one pixel in from each side stops a long text from running over the frame
            // just drawn.
            painter_.setClipRect(r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2);
            painter_.setPen(colour);
            painter_.drawText(QRect(r.left + 2, r.top, r.right - r.left - 4, r.bottom - r.top),
                              Qt::AlignLeft | Qt::AlignVCenter, QString::fromLocal8Bit(text.c_str()));
            painter_.restore();
        }
        void Face(const RectI& r) override {
            FillRectSolid(painter_, r, Rgb(palette_.color(QPalette::Button)));
        }

    private:
        QPainter& painter_;
        const QPalette& palette_;
    } panes(painter, p);
    // QRect's right and bottom are inclusive, so each gets 1 added: a 100 pixel wide area at 0 has
    // right() 99 and becomes 100.
    const QRect c = event->rect();
    (void)StatusBarPaintFirstPane(record_, panes, Inside(), kStatusBarGap, 0,
                                  RectI{c.left(), c.top(), c.right() + 1, c.bottom() + 1});
    // Painted after the panes, because it lies over one of them and would otherwise be covered.
    if (record_.progressMode && record_.progress) {
        BarPainter out(painter);
        const std::string percent = std::to_string(ProgressBarPercent(*record_.progress)) + "%";
        ProgressBarPaint(*record_.progress, out,
                         painter.fontMetrics().horizontalAdvance(QString::fromStdString(percent)),
                         painter.fontMetrics().height());
    }
}

int StatusBarWidget::PaneAt(int x, int y) const {
    // StatusBarPaneRects lays out in the record's client rectangle, so this const query has to
    // refresh it first.
    StatusBarEx& bar = const_cast<StatusBarEx&>(record_);
    bar.client = Inside();
    const std::vector<RectI> rects = StatusBarPaneRects(record_, kStatusBarGap);
    for (std::size_t i = 0; i < rects.size() && i < record_.panes.size(); ++i) {
        const RectI& r = rects[i];
        // Horizontally the right edge is excluded, so a point in the gap hits nothing. Vertically
        // one more pixel counts at each end: a pane from 2 to 19 answers y from 1 to 19.
        if (x >= r.left && x < r.right && y >= r.top - 1 && y <= r.bottom) return record_.panes[i].id;
    }
    return -1;
}

void StatusBarWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !click_) return;
    const QPoint at = event->position().toPoint();
    const int id = PaneAt(at.x(), at.y());
    // Only -1 means no pane; a pane with the separator id 0 is reported as well.
    if (id >= 0) click_(id);
}

// A widget of 400 x 21 gives {2, 2, 398, 19}.
RectI StatusBarWidget::Inside() const {
    return RectI{kStatusBarBorder, kStatusBarBorder, width() - kStatusBarBorder, height() - kStatusBarBorder};
}

}  // namespace drafter
