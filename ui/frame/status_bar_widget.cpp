// The main frame's status bar on Qt.
#include "ui/frame/status_bar_widget.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include "ui/framework/paint_utils.h"

namespace drafter {

namespace {

const QWidget* g_measured = nullptr;

class BarPainter : public PanePainter {
public:
    explicit BarPainter(QPainter& painter) : painter_(painter) {}
    void TextOpaque(const RectI& band, int x, int y, const std::string& text, std::uint32_t colour,
                    std::uint32_t background) override {
        const QRect r(band.left, band.top, band.right - band.left, band.bottom - band.top);
        painter_.fillRect(r, ColorFromRgb(background));
        painter_.save();
        painter_.setClipRect(r);
        painter_.setPen(ColorFromRgb(colour));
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

StatusBarWidget::StatusBarWidget(QWidget* parent) : QWidget(parent) {
    g_measured = this;
    record_.measure = [](const std::string& text) {
        return g_measured
                   ? QFontMetrics(g_measured->font()).horizontalAdvance(QString::fromLocal8Bit(text.c_str()))
                   : 0;
    };
    setFixedHeight(QFontMetrics(font()).height() + 6);
    StatusBarMainSet(&record_);
}

StatusBarWidget::~StatusBarWidget() {
    if (StatusBarMain() == &record_) StatusBarMainSet(nullptr);
    if (g_measured == this) g_measured = nullptr;
}

int StatusBarWidget::SetText(const char* text, int minimum, int maximum) {
    record_.client = RectI{0, 0, width(), height()};
    const int result = StatusBarSetText(record_, text, minimum, maximum);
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
    record_.client = RectI{0, 0, width(), height()};
}

void StatusBarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& p = palette();
    FillRectSolid(painter, RectI{0, 0, width(), height()}, Rgb(p.color(QPalette::Button)));
    BarPainter out(painter);
    // Message mode, or a single pane: only pane 0, across the bar.
    StatusBarEx shown;
    shown.client = record_.client;
    shown.panes = record_.panes;
    if (!record_.panesMode && shown.panes.size() > 1) shown.panes.resize(1);
    const std::vector<RectI> rects = StatusBarPaneRects(shown, 0);
    const int textHeight = painter.fontMetrics().height();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const RectI& r = rects[i];
        if (r.right <= r.left || shown.panes[i].text.empty()) continue;
        out.TextOpaque(r, r.left + 2, r.top + (r.bottom - r.top - textHeight) / 2, shown.panes[i].text,
                       Rgb(p.color(QPalette::ButtonText)), Rgb(p.color(QPalette::Button)));
    }
    if (record_.progressMode && record_.progress) {
        const std::string percent = std::to_string(ProgressBarPercent(*record_.progress)) + "%";
        ProgressBarPaint(*record_.progress, out,
                         painter.fontMetrics().horizontalAdvance(QString::fromStdString(percent)),
                         textHeight);
    }
}

}  // namespace drafter
