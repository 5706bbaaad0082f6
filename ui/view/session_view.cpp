// The session frame and drawing view on Qt (session_view.h).
#include "ui/view/session_view.h"

#include <QCloseEvent>
#include <QFontInfo>
#include <QMdiArea>
#include <QPainter>
#include <QResizeEvent>

#include <string>

#include "app/application.h"
#include "app/display_binding.h"
#include "app/frame_commands.h"
#include "devices/input_status_block.h"
#include "devices/output_device.h"
#include "devices/screen_colours.h"
#include "input/input_services.h"
#include "ui/frame/main_frame.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/window_prefs.h"
#include "ui/profile/profile_values.h"
#include "ui/view/screen_display.h"

namespace drafter {

namespace {

SessionView* g_view = nullptr;

std::string StringOf(int id) {
    char text[256];
    return ResStringLoad(id, "", text, sizeof text) > 0 ? std::string(text) : std::string();
}

// 0x00BBGGRR of a Qt colour, and the driver's 0xRRGGBB of one.
std::uint32_t ColourOfQt(const QColor& c) {
    return ColorRgb(c.red(), c.green(), c.blue());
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

const DisplayDriverOps* WrappedOpsOf(SessionView* view) {
    g_inner = view->Driver().Ops();
    g_wrapped = g_inner;
    g_wrapped.clearScreen = &WrapClear;
    g_wrapped.vector = &WrapVector;
    g_wrapped.polygon = &WrapPolygon;
    g_wrapped.systemCursor = &WrapSystemCursor;
    g_wrapped.cursorImageRemove = &WrapCursorImageRemove;
    g_wrapped.vectorComplement = &WrapComplement;
    g_wrapped.mode = kDriverModeGraphics;
    return &g_wrapped;
}

}  // namespace

// ---- The view
// ----------------------------------------------------------------------------------------------

SessionView::SessionView(QWidget* parent) : DrawingViewWidget(parent), driver_(1, 1) {
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    // The font, then the colours: the fixed map off, the system's, the profile's; the palette.
    (void)ViewFontLoad(colours_);
    ViewFontApply(nullptr);
    colours_.fixedColourMap = 0;
    colours_.colourBits = 24;
    const QPalette system = palette();
    ViewColorsDefault(colours_, ColourOfQt(system.color(QPalette::WindowText)),
                      ColourOfQt(system.color(QPalette::Window)));
    (void)ViewColorsLoad(colours_);
    ViewPaletteSetup(colours_, 0, 0, 1 << 24);
    DriverColoursApply();
    scrollBars_ = ScrollBarsGet() ? 1 : 0;
    return 0;
}

void SessionView::SessionViewOnDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    (void)ViewFontSave(colours_);
    (void)ViewColorsSave(colours_);
    ScreenDisplayRecord& record = ScreenDisplay();
    record.font = nullptr;
    record.palette = record.palette2 = nullptr;
    // Last: the record's view and contexts, and the block's view field.
    if (record.view == this) {
        record.view = nullptr;
        record.deviceContext = record.deviceContext2 = record.paintContext = nullptr;
    }
    if (InputStatusBlock* block = InputStatusBlockGet())
        if (block->view == this) block->view = nullptr;
    if (g_view == this) g_view = nullptr;
}

void SessionView::ViewFontApply(const QFont* font) {
    QFont made;
    if (font) {
        made = *font;
    } else {
        made = QFont(QString::fromLocal8Bit(colours_.face.c_str()));
        made.setPixelSize(colours_.height < 0 ? -colours_.height
                                              : (colours_.height > 0 ? colours_.height : 11));
        made.setBold(colours_.bold != 0);
        made.setItalic(colours_.italic != 0);
    }
    font_ = made;
    setFont(font_);
    ScreenDisplay().font = &font_;
}

void SessionView::ViewColorsSet(const ViewColourSettings& settings) {
    drafter::ViewColorsSet(colours_, settings);
    DriverColoursApply();
    update();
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
    painter.drawImage(0, 0, Image());
}

void SessionView::resizeEvent(QResizeEvent* event) {
    DrawingViewWidget::resizeEvent(event);
    const bool bound = driver_.IsBound();
    driver_.Resize(width(), height());
    // The bound driver takes the new size at once: the screen's limits follow the image.
    if (bound) OutputDeviceBind(WrappedOpsOf(this));
    MarkDirty();
}

// ---- The frame
// ---------------------------------------------------------------------------------------------

SessionFrame::SessionFrame(QWidget* parent) : QMdiSubWindow(parent) {
    // No close button on the drawing's window: the session ends through the editor.
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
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
    Host* host = AppGet().host;
    if (host && host->HasMainWindow() && AppSessionState() != 0) {
        event->ignore();
        (void)CommandSendCancelFirst(kFrameQuitText);
        return;
    }
    PlacementSave();
    event->accept();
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
    frame->setWidget(view);
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    if (main && main->MdiArea()) main->MdiArea()->addSubWindow(frame);
    (void)SessionFramePlacementRestore(frame, main);
    view->setFocus();
    return frame;
}

// ---- Application entries ---------------------------------------------------------------------------------

SessionView* AppDrawingView() {
    return g_view;
}

const DisplayDriverOps* SessionViewDriverEntry(int argument) {
    if (!g_view) return HeadlessDisplayDriverEntry(argument);
    g_view->Driver().Resize(g_view->width(), g_view->height());
    return WrappedOpsOf(g_view);
}

void SessionViewScrollBarsShow(int show) {
    if (g_view) g_view->ScrollBarsShow(show);
}

}  // namespace drafter
