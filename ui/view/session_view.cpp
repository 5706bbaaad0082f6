// The session frame and drawing view on Qt (session_view.h).
#include "ui/view/session_view.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QMdiArea>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QUrl>

#include <algorithm>

#include <cstdlib>
#include <string>

#include "app/application.h"
#include "app/display_binding.h"
#include "app/frame_commands.h"
#include "devices/input_status_block.h"
#include "devices/output_device.h"
#include "devices/screen_colours.h"
#include "display/screen_output.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/window_hooks.h"
#include "input/input_services.h"
#include "input/object_select.h"
#include "input/pointer_request.h"
#include "ui/frame/main_frame.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/dialog_parent.h"
#include "ui/framework/window_prefs.h"
#include "ui/profile/profile_values.h"
#include "ui/view/screen_display.h"
#include "ui/view/session_document.h"
#include "ui/view/view_handlers.h"

namespace drafter {

namespace {

SessionView* g_view = nullptr;
QPointer<SessionFrame> g_sessionFrame;

std::string StringOf(int id) {
    char text[256];
    return ResStringLoad(id, "", text, sizeof text) > 0 ? std::string(text) : std::string();
}

// 0x00BBGGRR of a Qt colour, the Qt colour of one, and the driver's 0xRRGGBB of one.
std::uint32_t ColourOfQt(const QColor& c) {
    return ColorRgb(c.red(), c.green(), c.blue());
}
QColor QtColourOf(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>(bgr >> 8 & 0xFF),
                  static_cast<int>(bgr >> 16 & 0xFF));
}
std::uint32_t DriverRgb(std::uint32_t bgr) {
    return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

// ---- The driver's operations, wrapped: each drawing marks the view for repainting ---------------------

DisplayDriverOps g_inner{};
DisplayDriverOps g_wrapped{};

void Dirty() {
    if (g_view) g_view->MarkDirty();
}
void WrapClear() {
    if (g_inner.clearScreen) g_inner.clearScreen();
    Dirty();
}
void WrapVector(int x1, int y1, int x2, int y2, int colour, int highlight, int mode, int flags) {
    if (g_inner.vector) g_inner.vector(x1, y1, x2, y2, colour, highlight, mode, flags);
    Dirty();
}
void WrapPolygon(const ScreenPolygon* whole, int a, int b) {
    if (g_inner.polygon) g_inner.polygon(whole, a, b);
    Dirty();
}
void WrapSystemCursor(int x, int y) {
    if (g_inner.systemCursor) g_inner.systemCursor(x, y);
    Dirty();
}
void WrapCursorImageRemove(int index, int auxiliary) {
    if (g_inner.cursorImageRemove) g_inner.cursorImageRemove(index, auxiliary);
    Dirty();
}
void WrapComplement(int x1, int y1, int x2, int y2, int flags) {
    if (g_inner.vectorComplement) g_inner.vectorComplement(x1, y1, x2, y2, flags);
    Dirty();
}

// After a resize the driver answers the screen re-initialisation's query once with 1: the engine lays the
// viewports out at the new size and draws them again.
int g_reinitArmed = 0;
int WrapReinitQuery() {
    if (g_reinitArmed) {
        g_reinitArmed = 0;
        return 1;
    }
    return g_inner.reinitQuery ? g_inner.reinitQuery() : 0;
}

// The painter of the paint under way: request 136 paints the driver's image with it.
QPainter* g_painter = nullptr;
void PaintImage(void* /*deviceContext*/) {
    if (g_painter && g_view) g_painter->drawImage(0, 0, g_view->Image());
}

// One bar of the view as the scroll arithmetic sees it. The thumb's position is the arithmetic's: the bar's
// own stepping is overridden after each action (BarAction), a drag moves only the thumb's picture.
class QtScrollBar final : public ScrollBarAccess {
public:
    explicit QtScrollBar(QScrollBar* bar) : bar_(bar) {}
    int Minimum() const override { return bar_->minimum(); }
    int Maximum() const override { return bar_->maximum(); }
    int Position() const override { return position_; }
    void RangeSet(int minimum, int maximum, bool /*redraw*/) override {
        const QSignalBlocker quiet(bar_);
        bar_->setRange(minimum, maximum);
        position_ = std::clamp(position_, minimum, maximum);
    }
    void PositionSet(int position, bool /*redraw*/) override {
        position_ = position;
        const QSignalBlocker quiet(bar_);
        bar_->setSliderPosition(position);
        bar_->setValue(position);
    }
    void Show(bool shown) override { bar_->setVisible(shown); }

private:
    QScrollBar* bar_;
    int position_ = 0;
};

// The window side's target-vector hook: a vector of the display list drawn into the view. Outside a drag
// its ends are clipped screen pixels of the viewport, drawn in the vector's colour; while a drag image is
// drawn they are the list's own pixels, complemented so that drawing the image again takes it away.
void ViewTargetVector(int /*window*/, int x1, int y1, int x2, int y2, int colour) {
    const Viewport* v = CurrentViewport;
    if (!v) return;
    if (DragDrawing) {
        if (v->virtualScreenOn) {
            VirtualToScreenPixel(&x1, &y1);
            VirtualToScreenPixel(&x2, &y2);
        }
        if (g_inner.vectorComplement)
            g_inner.vectorComplement(x1 + v->pixelX0, y1 + v->pixelY0, x2 + v->pixelX0, y2 + v->pixelY0,
                                     kVectorFlagPolygonEdge);
    } else if (g_inner.vector) {
        g_inner.vector(x1 + v->pixelX0, y1 + v->pixelY0, x2 + v->pixelX0, y2 + v->pixelY0, colour,
                       HighlightFlag, 1, UnhighlightFlag ? kVectorUnhighlight : 0);
    }
    Dirty();
}

const DisplayDriverOps* WrappedOpsOf(SessionView* view) {
    g_inner = view->Driver().Ops();
    g_wrapped = g_inner;
    g_wrapped.clearScreen = &WrapClear;
    g_wrapped.vector = &WrapVector;
    g_wrapped.polygon = &WrapPolygon;
    g_wrapped.systemCursor = &WrapSystemCursor;
    g_wrapped.cursorImageRemove = &WrapCursorImageRemove;
    g_wrapped.vectorComplement = &WrapComplement;
    g_wrapped.reinitQuery = &WrapReinitQuery;
    g_wrapped.mode = kDriverModeGraphics;
    return &g_wrapped;
}

}  // namespace

// ---- The view
// ----------------------------------------------------------------------------------------------

int AppViewBasePreCreate(QWidget* view) {
    if (!view) return 0;
    // The view paints every pixel from its image: the toolkit neither fills nor erases it first.
    view->setAttribute(Qt::WA_OpaquePaintEvent);
    view->setAttribute(Qt::WA_NoSystemBackground);
    view->setAutoFillBackground(false);
    return 1;
}

std::vector<std::string> DroppedLocalFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toLocal8Bit().toStdString());
    return files;
}

SessionView::SessionView(QWidget* parent) : DrawingViewWidget(parent), driver_(1, 1) {
    (void)AppViewBasePreCreate(this);
    ScrollBarsCreate();
    (void)SessionViewOnCreate();
}

SessionView::~SessionView() {
    SessionViewOnDestroy();
}

int SessionView::SessionViewOnCreate() {
    // The record and the block name this view.
    AppScreenDisplaySet(&ScreenDisplay());
    g_view = this;
    ScreenDisplayRecord& record = ScreenDisplay();
    record.view = this;
    if (InputStatusBlock* block = InputStatusBlockGet()) block->view = this;
    record.deviceContext = &driver_;
    record.paintContext = &driver_;
    // The main frame is the programmable dialogs' parent.
    ProgrammableDialogParentSet(AppMainFrame());
    // The font, then the colours: the fixed map off, the system's, the profile's; the brushes; the palette.
    // (The font list of the console's settings is the application's face list, made at start-up.)
    (void)ViewFontLoad(colours_);
    ViewFontApply(nullptr);
    colours_.fixedColourMap = 0;
    colours_.colourBits = 24;
    const QPalette system = palette();
    ViewColorsDefault(colours_, ColourOfQt(system.color(QPalette::WindowText)),
                      ColourOfQt(system.color(QPalette::Window)));
    (void)ViewColorsLoad(colours_);
    ViewBrushesMake();
    ViewPaletteSetup(colours_, 0, 0, 1 << 24);
    DriverColoursApply();
    // Dropped files are taken.
    setAcceptDrops(true);
    // The display state of the handlers: this view's image, its clear colour, the notices of a resize.
    DrawingViewDisplay& display = DrawingViewDisplayGet();
    display.deviceContext = &driver_;
    display.capability = kDisplayCapNotices;
    display.clearColour = colours_.background;
    display.ops.paintImage = &PaintImage;
    display.ops.clear = nullptr;  // the image is the view's only picture: the driver clears it itself
    display.ops.scrollBarsShow = &SessionViewScrollBarsShow;
    ScrollBarsShow(ScrollBarsGet() ? 1 : 0);
    return 0;
}

void SessionView::SessionViewOnDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    (void)ViewFontSave(colours_);
    (void)ViewColorsSave(colours_);
    ScreenDisplayRecord& record = ScreenDisplay();
    BrushesRelease();
    ViewPaletteRelease();
    record.font = nullptr;
    setAcceptDrops(false);
    // Last: the record's view and contexts, and the block's view field.
    if (record.view == this) {
        record.view = nullptr;
        record.deviceContext = record.deviceContext2 = record.paintContext = nullptr;
    }
    if (InputStatusBlock* block = InputStatusBlockGet())
        if (block->view == this) block->view = nullptr;
    if (g_view == this) {
        g_view = nullptr;
        WindowHooks hooks = WindowHooksGet();
        if (hooks.targetVector == &ViewTargetVector) {
            hooks.targetVector = nullptr;
            (void)WindowHooksSet(hooks);
        }
        DrawingViewOnDestroy();
        DrawingViewDisplayReset();
        ScrollBarsAttach(nullptr, nullptr);
    }
}

void SessionView::ScrollBarsCreate() {
    for (int bar = 0; bar < 2; ++bar) {
        auto* made = new QScrollBar(bar == 0 ? Qt::Horizontal : Qt::Vertical, this);
        made->setFocusPolicy(Qt::NoFocus);
        made->installEventFilter(this);
        made->hide();
        QObject::connect(made, &QAbstractSlider::actionTriggered, this,
                         [this, bar](int action) { BarAction(bar, action); });
        const auto scrolled = bar == 0 ? &ViewOnHScroll : &ViewOnVScroll;
        QObject::connect(made, &QAbstractSlider::sliderMoved, this,
                         [scrolled](int position) { scrolled(kScrollCodeThumbTrack, position); });
        QObject::connect(made, &QAbstractSlider::sliderReleased, this,
                         [made, scrolled] { scrolled(kScrollCodeThumbPosition, made->sliderPosition()); });
        bars_[bar] = made;
        access_[bar] = std::make_unique<QtScrollBar>(made);
    }
    ScrollBarsAttach(access_[0].get(), access_[1].get());
    ScrollBarsInit();
}

void SessionView::BarAction(int bar, int action) {
    int code = -1;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            code = kScrollCodeLineBack;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            code = kScrollCodeLineForward;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = kScrollCodePageBack;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = kScrollCodePageForward;
            break;
        default:
            return;  // a drag comes as sliderMoved; the ends are not scroll codes of the view
    }
    (bar == 0 ? &ViewOnHScroll : &ViewOnVScroll)(code, bars_[bar]->sliderPosition());
    // The thumb stays where the arithmetic put it, not where the bar's own step would.
    const QSignalBlocker quiet(bars_[bar]);
    bars_[bar]->setSliderPosition(access_[bar]->Position());
}

bool SessionView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int bar = 0; bar < 2; ++bar)
            if (watched == bars_[bar])
                (bar == 0 ? &ViewOnHScroll : &ViewOnVScroll)(kScrollCodeEnd, bars_[bar]->sliderPosition());
    }
    return DrawingViewWidget::eventFilter(watched, event);
}

void SessionView::ScrollBarsShow(int show) {
    scrollBars_ = show ? 1 : 0;
    DrawingViewDisplayGet().showScrollBars = scrollBars_;
    ::drafter::ScrollBarsShow(scrollBars_);
    ScrollBarsLayout();
}

int SessionView::DrawingWidth() const {
    const int bar = scrollBars_ ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    return std::max(1, width() - bar);
}

int SessionView::DrawingHeight() const {
    const int bar = scrollBars_ ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    return std::max(1, height() - bar);
}

void SessionView::ScrollBarsLayout() {
    const int w = DrawingWidth(), h = DrawingHeight();
    if (bars_[0]) bars_[0]->setGeometry(0, h, w, height() - h);
    if (bars_[1]) bars_[1]->setGeometry(w, 0, width() - w, h);
}

void SessionView::DrawingImageResize() {
    const bool bound = driver_.IsBound();
    driver_.Resize(DrawingWidth(), DrawingHeight());
    if (InputStatusBlock* block = InputStatusBlockGet())
        if (block->view == this) block->viewMaxRow = driver_.Height() - 1;
    // The bound driver takes the new size at once: the screen's limits follow the image.
    if (bound) OutputDeviceBind(WrappedOpsOf(this));
    MarkDirty();
}

void SessionView::DrawingResize() {
    DrawingImageResize();
    if (!driver_.IsBound()) return;
    g_reinitArmed = 1;
    ScreenReinit();
    g_reinitArmed = 0;
    (void)ScrollBarsSync();
    MarkDirty();
}

namespace {

// The font of the view's record: face, pixel height (the record's is negative), bold, italic.
QFont FontOf(const ViewColours& c) {
    QFont made(QString::fromLocal8Bit(c.face.c_str()));
    made.setPixelSize(c.height < 0 ? -c.height : (c.height > 0 ? c.height : 11));
    made.setBold(c.bold != 0);
    made.setItalic(c.italic != 0);
    return made;
}

}  // namespace

void SessionView::ViewFontApply(const QFont* font) {
    font_ = font ? *font : FontOf(colours_);
    setFont(font_);
    ScreenDisplay().font = &font_;
}

void SessionView::ViewFontSet(const LogicalFontRecord& font) {
    colours_.height = -std::abs(font.height);
    colours_.face = font.faceName;
    colours_.bold = font.weight > kWeightNormal ? 1 : 0;
    colours_.italic = font.italic ? 1 : 0;
    const QFont made = FontOf(colours_);
    ViewFontApply(&made);
    update();
}

void SessionView::ViewFontGet(LogicalFontRecord* font) const {
    if (!font) return;
    *font = LogicalFontRecord{};
    std::snprintf(font->faceName, sizeof font->faceName, "%s", colours_.face.c_str());
    font->height = colours_.height;
    font->weight = colours_.bold ? kWeightBold : kWeightNormal;
    font->italic = colours_.italic ? 1 : 0;
}

void SessionView::BrushesRelease() {
    ScreenDisplayRecord& record = ScreenDisplay();
    if (record.backgroundBrush == &backgroundBrush_) record.backgroundBrush = nullptr;
    if (record.textBrush == &textBrush_) record.textBrush = nullptr;
    backgroundBrush_ = QBrush();
    textBrush_ = QBrush();
}

void SessionView::ViewBrushesMake() {
    ScreenDisplayRecord& record = ScreenDisplay();
    if (record.deviceContext != &driver_) return;
    if (backgroundBrush_.style() != Qt::NoBrush) BrushesRelease();
    // Colour number 0 is the drawing background; the text background has a brush of its own.
    backgroundBrush_ = QBrush(QtColourOf(colours_.background));
    textBrush_ = QBrush(QtColourOf(colours_.textBackground));
    record.backgroundBrush = &backgroundBrush_;
    record.textBrush = &textBrush_;
    // The view's background, and the text colours it draws with.
    QPalette colours = palette();
    colours.setBrush(QPalette::Window, backgroundBrush_);
    colours.setColor(QPalette::Text, QtColourOf(colours_.text));
    colours.setColor(QPalette::WindowText, QtColourOf(colours_.text));
    colours.setBrush(QPalette::Base, textBrush_);
    setPalette(colours);
}

void SessionView::ViewPaletteRebuild() {
    if (ScreenDisplay().deviceContext != &driver_) return;
    ViewBrushesMake();
    ViewPaletteRelease();
    ViewPaletteCreate(colours_);
}

void SessionView::ViewOnPaletteChanged(QWidget* window) {
    MainFrame* frame = AppMainFrame();
    if ((frame && frame->isMinimized()) || isMinimized() || window == this) return;
    if (!ScreenDisplay().palette) return;
    // The display driver would hear of it (notice kNoticePaletteChanged; no driver on this host takes
    // notices); the view takes the display palette again in the background and repaints.
    update();
}

SessionView* SessionView::ClearPending() {
    reserved_[0] = 0;
    return this;
}

void SessionView::ViewColorsSet(const ViewColourSettings& settings) {
    if (ScreenDisplay().deviceContext != &driver_) return;
    BrushesRelease();
    drafter::ViewColorsSet(colours_, settings);
    ViewPaletteRebuild();
    // No bitmap display window to tell of the palette; the view repaints with its new colours.
    DriverColoursApply();
    update();
}

void SessionView::ViewColorsGet(ViewColourSettings* settings) const {
    drafter::ViewColorsGet(colours_, settings);
}

void SessionView::DriverColoursApply() {
    driver_.ColoursSet(DriverRgb(colours_.background), DriverRgb(colours_.colour7));
}

QImage SessionView::Image() {
    unsigned char* bytes = driver_.ImageBytes();
    return QImage(bytes, driver_.Width(), driver_.Height(), driver_.Stride(), QImage::Format_RGB32);
}

void SessionView::MarkDirty() {
    if (dirty_) return;
    dirty_ = true;
    update();
}

void SessionView::paintEvent(QPaintEvent*) {
    dirty_ = false;
    QPainter painter(this);
    // The corner between the two bars.
    if (scrollBars_)
        painter.fillRect(DrawingWidth(), DrawingHeight(), width() - DrawingWidth(),
                         height() - DrawingHeight(), palette().color(QPalette::Button));
    painter.setClipRect(0, 0, DrawingWidth(), DrawingHeight());
    QPainter* const outer = g_painter;
    g_painter = &painter;
    DrawingViewOnDraw(&driver_);
    g_painter = outer;
    CursorPaint(painter);
}

void SessionView::CursorPaint(QPainter& painter) {
    if (!PointerInside() || !CurrentViewport) return;
    const QPoint at = PointerAt();
    const int w = DrawingWidth(), h = DrawingHeight();
    if (at.x() < 0 || at.y() < 0 || at.x() >= w || at.y() >= h) return;
    // Drawn over the picture, inverting what is under it: the image itself never holds the cursor.
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 0));
    painter.setBrush(Qt::NoBrush);
    const PointerRequestState& request = InputPointerRequest();
    const bool pickBox = request.wanted && (request.band == kBandPickBox || request.band == kBandAperture);
    if (pickBox) {
        const int half = kPickBoxPixels;
        painter.drawRect(at.x() - half, at.y() - half, 2 * half, 2 * half);
    } else {
        painter.drawLine(0, at.y(), w - 1, at.y());
        painter.drawLine(at.x(), 0, at.x(), h - 1);
    }
    if (request.wanted &&
        (request.band == kBandLine || request.band == kBandBoxCorner || request.band == kBandVector)) {
        int px = 0, py = 0;
        PixelOfPointScreen(&request.base, &px, &py);
        const QPoint base(px, PictureRows() - 1 - py);
        if (request.band == kBandBoxCorner) {
            // A crossing window is drawn dashed: while crossing corners are read, or a box is drawn to the
            // left of its first corner.
            const bool crossing = WindowStyleWord == 2 || (WindowStyleWord == 1 && at.x() < base.x());
            if (crossing) painter.setPen(QPen(Qt::white, 0, Qt::DashLine));
            painter.drawRect(QRect(base, at).normalized());
        } else
            painter.drawLine(base, at);
    }
    painter.restore();
}

void SessionView::resizeEvent(QResizeEvent* event) {
    DrawingViewWidget::resizeEvent(event);
    ScrollBarsLayout();
    // The image takes the new size at once; the handlers wake the engine, whose input layer runs the resize
    // handling (DrawingResize: the viewports laid out again and drawn) once the resize's rounds have passed.
    DrawingImageResize();
    const QWidget* frame = parentWidget();
    const int type = frame && frame->isMaximized() ? kSizeMaximised : kSizeRestored;
    DrawingViewOnSize(type, DrawingWidth(), DrawingHeight());
    MarkDirty();
}

void SessionView::focusInEvent(QFocusEvent* event) {
    DrawingViewWidget::focusInEvent(event);
    DrawingViewOnSetFocus(nullptr);
}

void SessionView::focusOutEvent(QFocusEvent* event) {
    DrawingViewWidget::focusOutEvent(event);
    DrawingViewOnKillFocus(nullptr);
}

void SessionView::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedLocalFiles(event->mimeData()).empty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void SessionView::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedLocalFiles(event->mimeData()).empty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void SessionView::dropEvent(QDropEvent* event) {
    const std::vector<std::string> files = DroppedLocalFiles(event->mimeData());
    if (files.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    (void)FrameFilesDrop(files);
}

// ---- The frame
// ---------------------------------------------------------------------------------------------

SessionFrame::SessionFrame(QWidget* parent) : QMdiSubWindow(parent) {
    (void)SessionFramePreCreate();
    (void)SessionFrameOnCreate();
}

int SessionFrame::SessionFramePreCreate() {
    return 1;
}

int SessionFrame::SessionFrameOnCreate() {
    // No close button on the drawing's window: the session ends through the editor.
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    return 0;
}

int SessionFrame::SessionFrameLoadFrame(MainFrame* main) {
    if (main && main->MdiArea()) main->MdiArea()->addSubWindow(this);
    (void)SessionFramePlacementRestore(this, main);
    return 1;
}

void SessionFrame::SessionFrameOnDestroy() {
    PlacementSave();
}

SessionFrame::~SessionFrame() = default;

void SessionFrame::PlacementSave() {
    const std::string section = StringOf(kStringViewSection);
    if (section.empty()) return;
    WindowPlacement placement;
    placement.showState = isMinimized() ? kShowMinimised : isMaximized() ? kShowMaximised : kShowNormal;
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    placement.normal =
        RectI{normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()};
    (void)ProfileWritePlacement(section.c_str(), "", AppGet().profilePath, &placement);
}

void SessionFrame::closeEvent(QCloseEvent* event) {
    if (!SessionDocumentCanClose(this)) {
        event->ignore();
        return;
    }
    SessionFrameOnDestroy();
    event->accept();
}

void SessionFrame::SessionFrameNotify3Handler() {
    (void)DocumentReactorNotify(kDocumentEventFrameNotice, WindowToken(this), 0);
}

void SessionFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) SessionFrameNotify3Handler();
    QMdiSubWindow::changeEvent(event);
}

int SessionFramePlacementRestore(SessionFrame* frame, MainFrame* main) {
    const QRect client =
        main && main->MdiArea() ? main->MdiArea()->viewport()->rect() : QRect(0, 0, 640, 480);
    const RectI inset{client.left() + kSessionFrameInset, client.top() + kSessionFrameInset,
                      client.left() + client.width() - kSessionFrameInset,
                      client.top() + client.height() - kSessionFrameInset};
    PlacementDecision d = FramePlacementDecide(kStringViewSection, inset, kShowMaximised,
                                               SessionFrameMaximisedGet(), kShowNormal);
    frame->setGeometry(d.rect.left, d.rect.top, d.rect.right - d.rect.left, d.rect.bottom - d.rect.top);
    if (d.answer == kShowMaximised)
        frame->showMaximized();
    else if (d.answer == kShowMinimised)
        frame->showMinimized();
    else
        frame->showNormal();
    return d.answer;
}

SessionFrame* SessionFrameCreate(MainFrame* main, SessionView* view) {
    auto* frame = new SessionFrame;
    g_sessionFrame = frame;
    frame->setWidget(view);
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    (void)frame->SessionFrameLoadFrame(main);
    view->setFocus();
    return frame;
}

// ---- Application entries ---------------------------------------------------------------------------------

SessionView* AppDrawingView() {
    return g_view;
}

SessionFrame* AppSessionFrame() {
    return g_sessionFrame.data();
}

void SessionViewItemsRedraw() {
    // The view has no embedded items of its own yet: its image is painted again.
    if (g_view) g_view->update();
}

void SessionViewHatchPreview(ObjectId /*hatch*/) {
    // The hatch was drawn into the view's image as it was made: the image is shown now, not at the next pump.
    if (g_view) g_view->repaint();
}

SessionView* SessionViewClearPending() {
    return g_view ? g_view->ClearPending() : nullptr;
}

const DisplayDriverOps* SessionViewDriverEntry(int argument) {
    if (!g_view) return HeadlessDisplayDriverEntry(argument);
    g_view->Driver().Resize(g_view->DrawingWidth(), g_view->DrawingHeight());
    if (InputStatusBlock* block = InputStatusBlockGet())
        if (block->view == g_view) block->viewMaxRow = g_view->Driver().Height() - 1;
    // The display list's vectors reach the view through the target-vector hook.
    WindowHooks hooks = WindowHooksGet();
    hooks.targetVector = &ViewTargetVector;
    (void)WindowHooksSet(hooks);
    return WrappedOpsOf(g_view);
}

void SessionViewScrollBarsShow(int show) {
    if (!g_view) return;
    const int before = g_view->ScrollBarsShown();
    g_view->ScrollBarsShow(show);
    // The drawing area changed: the same as a resize of the view.
    if (before != g_view->ScrollBarsShown()) {
        g_view->DrawingImageResize();
        DrawingViewOnSize(kSizeRestored, g_view->DrawingWidth(), g_view->DrawingHeight());
    }
}

void SessionViewResizeHandling() {
    if (g_view) g_view->DrawingResize();
}

void SessionViewViewportUpdate() {
    (void)ScrollBarsSync();
}

}  // namespace drafter
