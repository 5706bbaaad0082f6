// The console window on Qt.
#include "ui/console/console_window_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>

#include <memory>

#include "app/application.h"
#include "ui/framework/paint_utils.h"
#include "ui/framework/small_caption_qt.h"
#include "ui/view/view_input.h"

namespace drafter {

namespace {

// The alpha channel is dropped, since the records hold plain three-channel colours.
std::uint32_t Rgb(const QColor& c) {
    return ColorRgb(c.red(), c.green(), c.blue());
}

// The history pane: paints the store's lines, selects with the mouse, keeps its size in the record.
class PaneWidget : public QWidget, public ConsolePaneHost {
public:
    // The pane record belongs to the console widget and is only referenced here, so it has to
    // outlive this object. Setting the host lets the Qt-free pane functions ask this widget for
    // repaints.
    PaneWidget(ConsoleWindowWidget* console, ConsoleTextPane& pane) : QWidget(console), pane_(pane) {
        ConsoleTextPanePreCreate(this);
        pane_.host = this;
    }
    // Clearing the host keeps the surviving record from calling a widget that is gone. It also
    // means the record must still exist when this runs.
    ~PaneWidget() override { pane_.host = nullptr; }
    // The distance is ignored and the whole pane is repainted from the store, so no pixels are
    // moved.
    void ScrollContents(int) override { update(); }
    // RectI excludes its right and bottom edges while Qt takes a width and height: {10, 20, 50,
    // 60} becomes a 40 by 40 update at (10, 20).
    void Invalidate(const RectI& r) override { update(r.left, r.top, r.right - r.left, r.bottom - r.top); }
    // Nothing is forced here, because the update() calls above already queue a repaint in the
    // event loop.
    void Update() override {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setFont(font());
        QtPanePainter out(painter);
        const QRect r = event->rect();
        painter.fillRect(r, ColorFromRgb(pane_.background));
        // QRect::right() and bottom() name the last pixel inside, so 1 is added to get RectI's
        // exclusive edges: a 100 pixel wide area at 0 has right() 99 and is passed as 0 to 100.
        ConsoleTextPanePaint(pane_, out, RectI{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    }
    void resizeEvent(QResizeEvent*) override {
        const int vbar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // One style metric, the scroll bar's thickness, serves as both the vertical bar's width
        // and the horizontal bar's height.
        ConsoleTextPaneOnSize(pane_, width(), height(), vbar, vbar);
    }
    void mousePressEvent(QMouseEvent* event) override {
        const int line = pane_.lineHeight > 0 ? event->position().toPoint().y() / pane_.lineHeight : 0;
        const int column = pane_.charWidth > 0 ? event->position().toPoint().x() / pane_.charWidth : 0;
        // Start and end are set to the same cell, so the press drops the former selection and
        // anchors the new one there.
        pane_.selStartLine = pane_.selEndLine = pane_.firstVisible + line;
        pane_.selStartColumn = pane_.selEndColumn = pane_.horizontalPosition + column;
        pane_.selecting = 1;
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        ConsoleTextPaneMouseMove(pane_, event->position().toPoint().x(), event->position().toPoint().y());
    }
    // Releasing ends the drag but leaves the start and end cells, which Copy reads later.
    void mouseReleaseEvent(QMouseEvent*) override { pane_.selecting = 0; }

private:
    ConsoleTextPane& pane_;
};

// The input line: the prompt and the echo of typed keys, wrapped upward.
class InputWidget : public QWidget {
public:
    InputWidget(QWidget* parent, ConsoleInputLine& line) : QWidget(parent), line_(line) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.fillRect(rect(), ColorFromRgb(line_.background));
        QtPanePainter out(painter);
        ConsoleInputLinePaint(line_, out);
    }

private:
    ConsoleInputLine& line_;
};

// The palette is read again at each paint, so both paint handlers pick up a changed palette
// without any stored state.
ConsoleBandColours BandColours(const QPalette& p) {
    ConsoleBandColours c;
    c.face = Rgb(p.color(QPalette::Button));
    c.shadow = Rgb(p.color(QPalette::Dark));
    c.highlight = Rgb(p.color(QPalette::Light));
    c.frame = Rgb(p.color(QPalette::Shadow));
    return c;
}

ConsoleColours SystemColours(const QPalette& p) {
    ConsoleColours c;
    c.text = Rgb(p.color(QPalette::WindowText));
    c.background = Rgb(p.color(QPalette::Base));
    c.highlightText = Rgb(p.color(QPalette::HighlightedText));
    c.highlightBackground = Rgb(p.color(QPalette::Highlight));
    return c;
}

}  // namespace

ConsoleWindowWidget::ConsoleWindowWidget(int titleId, QWidget* parent) : QWidget(parent) {
    // The title id first: it names the profile keys that the creation reads.
    settings_.titleId = titleId;
    // The children do not take the focus, so keys arrive at this widget's keyPressEvent, which
    // decides between copy, paste and the editor.
    setFocusPolicy(Qt::StrongFocus);
    (void)ConsoleWindowOnCreate();
}

// The order matters: the pane widget exists before the store is attached, so that the record has a
// host, and the font comes after all three children because ConsoleFontSet and Layout use them
// without null checks. A docked bar sets barOwner_ only after this has run, so the font set here
// does not call back into the bar.
int ConsoleWindowWidget::ConsoleWindowOnCreate() {
    const QStyle* s = style();
    // Twice the sum of bar thickness and smallest slider: with metrics of 16 and 20 the column is
    // 72 pixels wide.
    record_.scrollColumnWidth =
        2 * (s->pixelMetric(QStyle::PM_ScrollBarExtent) + s->pixelMetric(QStyle::PM_ScrollBarSliderMin));
    record_.verticalScrollWidth = s->pixelMetric(QStyle::PM_ScrollBarExtent);
    record_.host = this;
    ConsoleTextStore* store = &AppConsoleStoreEnsure();
    (void)ConsoleRegister(store, &record_);
    const char* profile = AppGet().profilePath;
    (void)ConsoleColorsLoad(settings_, profile, 0, SystemColours(palette()));
    auto* pane = new PaneWidget(this, record_.pane);
    pane_ = pane;
    ConsoleTextPaneAttachStore(record_.pane, store);
    input_ = new InputWidget(this, record_.input);
    bar_ = new QScrollBar(Qt::Horizontal, this);
    bar_->setFocusPolicy(Qt::NoFocus);
    // The pane's scroll state goes into barControl_, a plain record; Layout copies it to the Qt
    // scroll bar.
    ConsoleTextPaneAttachScrollBar(record_.pane, kScrollHorizontal, &barControl_);
    // settings_ keeps the colours that teardown saves, while the pane and input records hold the
    // copies that are painted. Changing one does not change the other.
    ConsoleColours& c = settings_.colours;
    record_.pane.textColour = c.text;
    record_.pane.background = c.background;
    record_.pane.selectionText = c.highlightText;
    record_.pane.selectionBackground = c.highlightBackground;
    record_.input.textColour = c.text;
    record_.input.background = c.background;
    QFont stored;
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    if (ConsoleFontLoad(settings_, profile, dpi)) {
        stored.setFamily(QString::fromStdString(settings_.faceName));
        // The stored height is negative, so -13 becomes 13 pixels. Qt accepts only sizes above 0,
        // hence the lower bound of 1.
        stored.setPixelSize(std::max(1, -settings_.fontHeight));
        stored.setBold(settings_.bold != 0);
        stored.setItalic(settings_.italic != 0);
        (void)ConsoleFontSet(&stored);
    } else {
        (void)ConsoleFontSet(nullptr);
    }
    // This waits until the font and layout are set, since the line height and pane size decide
    // which line comes first when the end is shown.
    ConsoleTextPaneScrollToEnd(record_.pane);
    return 0;
}

ConsoleWindowWidget::~ConsoleWindowWidget() {
    ConsoleWindowOnDestroy();
}

void ConsoleWindowWidget::ConsoleWindowOnDestroy() {
    // The store no longer tells this console anything; then its colours and font go back to the profile.
    (void)ConsoleUnregister(record_.pane.store, &record_);
    const char* profile = AppGet().profilePath;
    (void)ConsoleColorsSave(settings_, profile);
    (void)ConsoleFontSave(settings_, profile, logicalDpiY() > 0 ? logicalDpiY() : 96);
    ConsoleTextPaneAttachScrollBar(record_.pane, kScrollHorizontal, nullptr);
    record_.host = nullptr;
    // The children are deleted here and not left to QWidget's destructor, which runs after record_
    // is destroyed: the pane's destructor still writes to the record.
    delete pane_;
    delete input_;
    delete bar_;
    // InputLineMove, Invalidate and Update test these pointers, so late host calls do nothing.
    // Layout and ConsoleFontSet do not test them and must not be called after this.
    pane_ = input_ = nullptr;
    bar_ = nullptr;
}

// Settles on one font, brings settings_ in line with it, then passes its measurements to the
// records and the font itself to the widgets. Text is placed by the measured cell, so records and
// widgets must change together. The result is 0 for a null font too, although the default is then
// installed.
int ConsoleWindowWidget::ConsoleFontSet(const QFont* font) {
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    QFont chosen = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QString defaultFace = chosen.family();
    int taken = 0;
    if (font) {
        // QFontInfo describes the font Qt really matched, not the one requested, so a missing
        // fixed-pitch face replaced by a proportional one is refused as well.
        taken = ConsoleFontAccept(settings_, QFontInfo(*font).fixedPitch() ? 1 : 0,
                                  defaultFace.toLocal8Bit().constData(), dpi);
        if (taken) chosen = *font;
    }
    // This covers both a refused font and a null one, for which ConsoleFontAccept was not called.
    if (!taken) {
        ConsoleFontDefault(settings_, defaultFace.toLocal8Bit().constData(), dpi);
        chosen.setPixelSize(-settings_.fontHeight);
        chosen.setBold(false);
        chosen.setItalic(false);
    } else {
        settings_.faceName = chosen.family().toStdString();
        // QFontInfo gives a pixel size even for a font set in points, where QFont::pixelSize()
        // answers -1.
        settings_.fontHeight = -QFontInfo(chosen).pixelSize();
        // Any weight above normal counts as bold, so a medium or demi-bold font comes back as bold
        // from the profile.
        settings_.bold = chosen.weight() > QFont::Normal ? 1 : 0;
        settings_.italic = chosen.italic() ? 1 : 0;
    }
    const QFontMetrics metrics(chosen);
    const int charWidth = metrics.averageCharWidth();
    const int lineHeight = metrics.height() + metrics.leading();
    record_.averageCharWidth = charWidth;
    record_.lineHeight = lineHeight;
    // The input line, then the pane (no redraw: the layout repaints).
    ConsoleInputLineSetFont(record_.input, charWidth, lineHeight);
    input_->setFont(chosen);
    ConsoleTextPaneSetFont(record_.pane, charWidth, lineHeight, 0);
    pane_->setFont(chosen);
    Layout();
    // A docked console's bar lays itself out again for the new line height.
    if (settings_.docked && barOwner_) barOwner_->LinesSet(barOwner_->Lines());
    return taken;
}

void ConsoleWindowWidget::Layout() {
    record_.client = RectI{0, 0, width(), height()};
    const int hbar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const ConsoleWindowLayoutRects r = ConsoleWindowLayout(record_, hbar);
    // Kept for paintEvent, which draws the frames round these same rectangles.
    layout_ = r;
    const auto place = [](QWidget* w, const RectI& rect) {
        // A parked child, (-1, -1, 0, 0), comes out as a single pixel just outside the top left
        // corner and so is not seen. The lower bound of 0 covers a window too small for its
        // children.
        w->setGeometry(rect.left, rect.top, std::max(0, rect.right - rect.left),
                       std::max(0, rect.bottom - rect.top));
    };
    place(pane_, r.pane);
    place(bar_, r.scrollBar);
    // The range is set before the value because QScrollBar clamps the value to its current range.
    // A maximum below the minimum is raised to it, which leaves nothing to scroll.
    bar_->setRange(barControl_.minimum, std::max(barControl_.minimum, barControl_.maximum));
    bar_->setValue(barControl_.position);
    update();
}

void ConsoleWindowWidget::InputLineMove(const RectI& rect) {
    if (input_) input_->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// The rectangle is ignored and the whole input line repainted; the pane has its own host in
// PaneWidget.
void ConsoleWindowWidget::Invalidate(const RectI&) {
    if (input_) input_->update();
}

void ConsoleWindowWidget::Update() {
    if (pane_) pane_->update();
}

int ConsoleWindowWidget::Copy() {
    std::string text = ConsoleSelectionText(record_.pane);
    // The fallback's negative arguments lift all limits, and its final 0 keeps blank lines, even
    // for a docked console that does not show them.
    if (text.empty() && record_.pane.store)
        text = ConsoleCopyRangeText(*record_.pane.store, -1, -1, -1, -1, 0);  // no selection: the history
    return ConsoleCopyToClipboard(text);
}

int ConsoleWindowWidget::Paste() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return 0;
    // The byte array is a named local so that the pointer passed on stays valid during the call.
    // Characters outside the local encoding do not survive the conversion.
    const QByteArray text = clipboard->text().toLocal8Bit();
    return ConsolePasteText(text.constData());
}

void ConsoleWindowWidget::keyPressEvent(QKeyEvent* event) {
    // Copy and paste are the console's own; every other key goes to the editor as if typed into the view.
    if (event->matches(QKeySequence::Copy)) {
        (void)Copy();
        // The key is used up here even when nothing was copied, so the editor does not see it.
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        (void)Paste();
        return;
    }
    DrawingViewKeyPress(event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                        event->count());
}

void ConsoleWindowWidget::resizeEvent(QResizeEvent*) {
    Layout();
}

void ConsoleWindowWidget::paintEvent(QPaintEvent*) {
    // The 4-pixel margin round the children in the button face, the sunken frames in it.
    QPainter painter(this);
    QtPanePainter out(painter);
    record_.client = RectI{0, 0, width(), height()};
    ConsoleWindowFramePaint(out, record_, layout_, BandColours(palette()));
}

void ConsoleTextPanePreCreate(QWidget* pane) {
    // Qt widgets take double clicks without a class style; the pane keeps the I-beam cursor.
    if (pane) pane->setCursor(Qt::IBeamCursor);
}

int ConsoleCopyToClipboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return 0;
    // The conversion reads up to the first zero byte. Empty text still replaces the clipboard's
    // contents and counts as success.
    clipboard->setText(QString::fromLocal8Bit(text.c_str()));
    return 1;
}

int ConsoleCopyRange(const ConsoleTextStore& store, int firstLine, int lastLine, int firstColumn,
                     int lastColumn, int nonEmpty) {
    return ConsoleCopyToClipboard(
        ConsoleCopyRangeText(store, firstLine, lastLine, firstColumn, lastColumn, nonEmpty));
}

// ---- The docked console bar
// --------------------------------------------------------------------------------

ConsoleBarWidget::ConsoleBarWidget(QWidget* parent) : DockableToolWindow(parent) {
    // The console goes through its whole creation before the next lines mark it as docked. Qt's
    // parent link owns it, so it is destroyed after this class's own members; its teardown must
    // therefore not use barOwner_.
    console_ = new ConsoleWindowWidget(kStringConsoleTitleDocked, this);
    console_->barOwner_ = this;
    console_->Settings().docked = 1;
    console_->Record().pane.skipEmptyLines = 1;
    rules_.console = &console_->Record();
    // The floating frame's title.
    char title[128];
    setWindowTitle(QString::fromLocal8Bit(
        ResStringLoad(kStringConsoleBarTitle, "Command Line", title, sizeof title) > 0 ? title : "Command Line"));
    // docked_ is this class's own flag, read by its sizing, placing and painting; docked is the
    // inherited one.
    docked_ = 1;
    docked = 1;
    LinesSet(lines_);
}

// The flag and word are stored before LinesSet, which reads them to work out the height.
void ConsoleBarWidget::DockSet(int dockedFlag, std::uint32_t word) {
    docked_ = dockedFlag;
    dockWord_ = word;
    rules_.docked = dockedFlag;
    rules_.dockSide = word;
    // The docked line count the rules hold (a profile load may have set it before the bar was docked).
    LinesSet(rules_.dockedLines);
}

// Fixes the bar's height for the line count, or lifts the limit when no height is given. Resizing
// leads to the console's Layout but not back to ConsoleFontSet, so a font change that calls this
// does not loop.
void ConsoleBarWidget::LinesSet(int lines) {
    lines_ = lines;
    rules_.dockedLines = lines;
    int width = 0, height = 0;
    ConsoleBarFixedSize(console_->Record(), lines, docked_ ? dockWord_ : 0, &width, &height);
    if (height > 0) {
        setFixedHeight(height);
    } else {
        // setFixedHeight sets both minimum and maximum, so both have to be released;
        // QWIDGETSIZE_MAX is Qt's value for no limit.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // Called directly because Qt sends no resize event when the height stays the same, while the
    // dock side may have changed.
    PlaceConsole();
    update();
}

void ConsoleBarWidget::FixedSizeFor(std::uint32_t style, int* width, int* height) const {
    if (style & kDockHorizontalBits) {
        ConsoleBarFixedSize(console_->Record(), lines_, style, width, height);
        return;
    }
    // Working on a copy with docked cleared gives the floating height even while the bar is
    // docked, and leaves rules_ as it is. Without a stored width, 80 columns are used: at 8 pixels
    // each, 80 x 8 + 8 = 648.
    ConsoleBar floating = rules_;
    floating.docked = 0;
    *width = rules_.floatingWidth > 0 ? rules_.floatingWidth : ConsoleWidthForColumns(console_->Record(), 80);
    *height = ConsoleBarHeightFor(floating, rules_.floatingLines);
}

void ConsoleBarWidget::DockStateChange(int dockedFlag, std::uint32_t style) {
    DockableToolWindow::DockStateChange(dockedFlag, style);
    // This comes before the resize below, because Qt clamps a resize to the height limits left
    // from the docked state.
    DockSet(dockedFlag, dockedFlag ? style : 0);
    if (!dockedFlag) {
        // The floating frame is made round the bar's floating size.
        int w = 0, h = 0;
        // Style 0 has no horizontal dock bit, so it selects the floating size.
        FixedSizeFor(0, &w, &h);
        resize(w, h);
    }
}

bool ConsoleBarWidget::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        // ParentChange arrives after the move, so parentWidget() is already the new frame.
        // Installing the same filter twice does not make it run twice.
        if (auto* frame = dynamic_cast<SmallCaptionWindow*>(parentWidget())) frame->installEventFilter(this);
    }
    return DockableToolWindow::event(event);
}

bool ConsoleBarWidget::eventFilter(QObject* watched, QEvent* event) {
    auto* frame = dynamic_cast<SmallCaptionWindow*>(parentWidget());
    // The filter stays installed on a former frame, so events are handled only for the current one
    // and only while floating.
    if (!frame || watched != frame || docked_) return DockableToolWindow::eventFilter(watched, event);
    if (event->type() == QEvent::Close) {
        // Returning true keeps the event from the frame, and ignoring it tells Qt that the close
        // was declined, so the window stays open.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::Resize) {
        const int nonClient = frame->height() - frame->contentsRect().height();
        const int snapped = ConsoleBarFrameHeightSnap(rules_, frame->height(), nonClient);
        // This resize sends another resize event through the filter; the comparison ends the chain
        // once the height is already a snapped one.
        if (snapped != frame->height()) frame->resize(frame->width(), snapped);
    }
    return DockableToolWindow::eventFilter(watched, event);
}

void ConsoleBarWidget::PlaceConsole() {
    // Docked, 5 pixels are left free: a 60 pixel high bar at the bottom puts its console at 5 to
    // 60, one docked at the top at 0 to 55.
    const RectI r = ConsoleBarConsoleRect(RectI{0, 0, width(), height()}, docked_, dockWord_);
    console_->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (!docked_) (void)ConsoleBarChildPlace(rules_, width(), height());
}

void ConsoleBarWidget::resizeEvent(QResizeEvent*) {
    PlaceConsole();
}

void ConsoleBarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtPanePainter out(painter);
    // Uses the same flag and dock word as PlaceConsole, so the line and band fall into the strip
    // left free there.
    ConsoleBarOnPaint(out, RectI{0, 0, width(), height()}, docked_, dockWord_, BandColours(palette()));
}

}  // namespace drafter
