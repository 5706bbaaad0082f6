// The small-caption tool window on Qt (small_caption_qt.h).
#include "ui/framework/small_caption_qt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QOperatingSystemVersion>
#include <QPainter>
#include <QStyle>

#include "ui/framework/paint_utils.h"
#include "ui/framework/tool_drag_qt.h"

namespace drafter {

namespace {

// RectI keeps right and bottom one past the last pixel, while QRect is built from an origin and a
// size, so the differences go in: {100, 100, 300, 200} becomes 200 by 100 at (100, 100).
QRect CaptionQRect(const RectI& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Both edges on each axis move by the same amount, so the size is kept. It serves the change from
// widget to screen coordinates as well as the one-pixel offset of the box's bar.
RectI CaptionShifted(const RectI& r, int dx, int dy) {
    return RectI{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The system colours of the caption.
std::uint32_t CaptionRgbOf(const QColor& c) {
    // Red goes in the low byte and blue in the third, the 0x00BBGGRR order of the caption colour
    // constants, so palette colours and those constants can go to FillRectSolid alike. Pure red
    // gives 0x0000FF and pure blue 0xFF0000.
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

// An unscoped enum, so its values convert to the plain int that LocalRect takes.
enum CaptionPart { kPartCaption, kPartBox, kPartButton, kPartMinimize, kPartMaximize };

}  // namespace

// The window is frameless, so the platform draws no title bar and the strip, its boxes and the
// frame line are painted and hit-tested inside the widget. The style and the caption height must
// be set before FrameApply, which lays the window out from both.
SmallCaptionWindow::SmallCaptionWindow(QWidget* parent, std::uint32_t style)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    // Creation: the caption half the system caption high plus 1, the latch cleared, no dialog frame.
    style_ = SmallCaptionCreateStyle(style);
    captionHeight_ = SmallCaptionCreateHeight(Metrics().captionHeight);
    latch_ = 0;
    setProperty(kSmallCaptionProperty, captionHeight_);
    // Without tracking, Qt sends moves only while a button is down, and mouseMoveEvent could not
    // clear the latch when the pointer merely passes over another part.
    setMouseTracking(true);
    FrameApply();
}

SmallCaptionWindow::~SmallCaptionWindow() {
    // Setting an invalid QVariant removes a dynamic property, so the height is no longer published
    // once the window goes away.
    setProperty(kSmallCaptionProperty, QVariant());
}

// The word is stored as given, without the creation-time adjustment of SmallCaptionCreateStyle,
// and the layout follows at once.
void SmallCaptionWindow::StyleSet(std::uint32_t style) {
    style_ = style;
    FrameApply();
}

// Unlike StyleSet, this swaps the word without a new layout or repaint. Hit tests and the next
// paint use the new style immediately, but margins and content geometry stay as they were until
// something calls FrameApply, such as a resize.
std::uint32_t SmallCaptionWindow::StyleWordExchange(std::uint32_t style) {
    const std::uint32_t old = style_;
    style_ = style;
    return old;
}

void SmallCaptionWindow::TwinOptionsApply(int on) {
    twin_ = on ? 1 : 0;
    if (twin_) {
        // The setter stores a request less 1, so adding 1 turns the stored height back into the
        // request it stands for: a stored 10 is remembered as 11. SmallCaptionHeightSet remembers
        // the request itself, which keeps the two in step.
        SmallCaptionHeightRemembered() = captionHeight_ + 1;
        const QOperatingSystemVersion os = QOperatingSystemVersion::current();
        const int packed = os.majorVersion() | (os.minorVersion() << 8);
        versionAbove39_ = PlatformVersionAbove39(static_cast<std::uint32_t>(packed));
    }
    FrameApply();
}

// A request of 0 is refused: it returns 0 and leaves height, property and layout alone. Otherwise
// the stored height is one less than asked, so 11 gives a caption height of 10.
int SmallCaptionWindow::SmallCaptionHeightSet(int height) {
    int stored = 0;
    if (!SmallCaptionHeightRequest(height, &stored)) return 0;
    captionHeight_ = stored;
    setProperty(kSmallCaptionProperty, captionHeight_);
    if (twin_) SmallCaptionHeightRemembered() = height;
    FrameApply();
    return 1;
}

// The struct's defaults stand when there is no style. Otherwise the title bar height is held to at
// least 8 and the frame to at least 2; a default frame width of 2 gives a frame of 4.
CaptionSystemMetrics SmallCaptionWindow::Metrics() {
    CaptionSystemMetrics m;
    if (const QStyle* style = QApplication::style()) {
        m.captionHeight = std::max(8, style->pixelMetric(QStyle::PM_TitleBarHeight));
        m.borderX = m.borderY = 1;
        m.frameX = m.frameY = std::max(2, style->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2);
    }
    return m;
}

// A fresh snapshot on each call, so size, style and window state are current. The window rectangle
// starts at (0, 0), not at its screen position, so rectangles and hit tests built on it work in
// widget coordinates.
SmallCaptionGeometry SmallCaptionWindow::Geometry() const {
    SmallCaptionGeometry g;
    g.style = style_;
    g.captionHeight = captionHeight_;
    g.window = RectI{0, 0, width(), height()};
    g.metrics = Metrics();
    g.minimised = isMinimized() ? 1 : 0;
    g.maximised = isMaximized() ? 1 : 0;
    return g;
}

// The results of the getters are dropped on purpose: a part the style lacks leaves an empty
// rectangle, and callers test for that. The argument n matters only for kPartButton, and any value
// without a case of its own means the maximise box.
RectI SmallCaptionWindow::LocalRect(int which, int n) const {
    const SmallCaptionGeometry g = Geometry();
    RectI r;
    switch (which) {
    case kPartCaption:
        (void)CaptionRectGet(g, &r);
        break;
    case kPartBox:
        (void)SysMenuBoxRectGet(g, &r);
        break;
    case kPartButton:
        (void)CaptionButtonRectGet(g, n, &r);
        break;
    case kPartMinimize:
        (void)MinimizeBoxRectGet(g, &r);
        break;
    default:
        (void)MaximizeBoxRectGet(g, &r);
        break;
    }
    return r;
}

RectI SmallCaptionWindow::ClientRect() const {
    const SmallCaptionGeometry g = Geometry();
    int fx = 0, fy = 0;
    // The twin's rule takes the whole window and handles the frame itself, so the frame must not
    // be removed beforehand as it is below.
    if (twin_) return TwinClientRect(g, RectI{0, 0, width(), height()});
    CaptionFrameSize(g, &fx, &fy);
    // The frame comes off first and the caption is then taken from what is left. A 200 by 100
    // window with a frame of 4 passes {4, 4, 196, 96}.
    return CaptionClientRect(g, RectI{fx, fy, width() - fx, height() - fy});
}

// Brings margins, minimum size and content geometry in line with the current style, height and
// size. Whatever changes one of these has to end here, or the content would overlap the strip or
// leave a gap.
void SmallCaptionWindow::FrameApply() {
    const RectI client = ClientRect();
    // Margins are distances from each edge, so right and bottom are subtracted from the size: a
    // client right of 196 in a width of 200 is a margin of 4.
    setContentsMargins(client.left, client.top, width() - client.right, height() - client.bottom);
    int w = 0, h = 0;
    if (CaptionMinTrackSize(Geometry(), &w, &h)) setMinimumSize(w, h);
    if (content_) content_->setGeometry(CaptionQRect(client));
    update();
}

// Goes the opposite way to ClientRect and must branch on twin_ in the same manner, or a window
// sized for its content would not give the content that size back.
RectI SmallCaptionWindow::CaptionWindowRectFromClientRect(const RectI& client) const {
    if (twin_) return TwinWindowRectFromClient(Geometry(), client);
    return CaptionWindowRectFromClient(Geometry(), client);
}

void SmallCaptionWindow::ContentSet(QWidget* content) {
    content_ = content;
    // Null just drops the pointer; the window keeps its size and margins.
    if (!content) return;
    // Makes this window the parent and so the owner. Reparenting also hides a widget, which is why
    // show() is called at the end.
    content->setParent(this);
    // A content with no width or no height yet is measured by its size hint instead.
    const QSize size = content->size().isEmpty() ? content->sizeHint() : content->size();
    const RectI outer = CaptionWindowRectFromClientRect(RectI{0, 0, size.width(), size.height()});
    // The client starts at (0, 0), so the outer rectangle may have a negative left and top; only
    // its extents are used and the window stays where it is.
    resize(outer.right - outer.left, outer.bottom - outer.top);
    // Called explicitly because resize() sends no event when the size is unchanged and defers it
    // while the window is hidden.
    FrameApply();
    content->show();
}

// ---- Rectangles in screen coordinates -------------------------------------------------------------------------

int SmallCaptionWindow::GetCaptionRect(RectI* rect) const {
    const RectI r = LocalRect(kPartCaption);
    // The screen position of the widget's origin is the offset for the whole rectangle. The same
    // step turns the local rectangle into screen coordinates in the four getters that follow.
    const QPoint at = mapToGlobal(QPoint(0, 0));
    *rect = HasSmallCaption(style_) ? CaptionShifted(r, at.x(), at.y()) : RectI{};
    return HasSmallCaption(style_);
}

int SmallCaptionWindow::GetSysMenuBoxRect(RectI* rect) const {
    const QPoint at = mapToGlobal(QPoint(0, 0));
    // Checked before shifting, because an empty rectangle moved by the window position would no
    // longer be all zeros. A missing box therefore yields a plain RectI and 0.
    const bool has = (style_ & kStyleSysMenu) && HasSmallCaption(style_);
    *rect = has ? CaptionShifted(LocalRect(kPartBox), at.x(), at.y()) : RectI{};
    return has ? 1 : 0;
}

int SmallCaptionWindow::GetCaptionButtonRect(int n, RectI* rect) const {
    const QPoint at = mapToGlobal(QPoint(0, 0));
    *rect = HasSmallCaption(style_) ? CaptionShifted(LocalRect(kPartButton, n), at.x(), at.y()) : RectI{};
    return HasSmallCaption(style_);
}

int SmallCaptionWindow::GetMinimizeBoxRect(RectI* rect) const {
    const QPoint at = mapToGlobal(QPoint(0, 0));
    const bool has = (style_ & kStyleMinimizeBox) && HasSmallCaption(style_);
    *rect = has ? CaptionShifted(LocalRect(kPartMinimize), at.x(), at.y()) : RectI{};
    return has ? 1 : 0;
}

int SmallCaptionWindow::GetMaximizeBoxRect(RectI* rect) const {
    const QPoint at = mapToGlobal(QPoint(0, 0));
    const bool has = (style_ & kStyleMaximizeBox) && HasSmallCaption(style_);
    *rect = has ? CaptionShifted(LocalRect(kPartMaximize), at.x(), at.y()) : RectI{};
    return has ? 1 : 0;
}

// ---- Painting ---------------------------------------------------------------------------------------------------

void SmallCaptionWindow::DrawSysMenuBox(QPainter* painter, int pressed) {
    const RectI box = LocalRect(kPartBox);
    // Without the system-menu bit or a small caption the rectangle is empty and nothing is drawn,
    // the separator included.
    if (box.right <= box.left) return;
    const std::uint32_t frame = CaptionRgbOf(palette().color(QPalette::Shadow));
    FillRectSolid(*painter, box, kCaptionLightGrey);
    // The separator on the box's far side.
    if (IsVerticalCaption(style_))
        FillRectSolid(*painter, RectI{box.left, box.bottom, box.right + 1, box.bottom + 1}, frame);
    else
        FillRectSolid(*painter, RectI{box.right, box.top, box.right + 1, box.bottom + 1}, frame);
    RectI bar;
    // Three layers build a raised bar: a dark grey shadow, a black bar one pixel up and left of
    // it, and a white core inside the black. For a bar {3, 4, 8, 7} the black is {2, 3, 7, 6} and
    // the white {3, 4, 6, 5}, a single row. Another order would cover the shadow or the core.
    if (SysMenuBoxBar(box, captionHeight_, &bar)) {
        FillRectSolid(*painter, bar, kCaptionDarkGrey);
        const RectI up = CaptionShifted(bar, -1, -1);
        FillRectSolid(*painter, up, kCaptionBlack);
        FillRectSolid(*painter, RectI{up.left + 1, up.top + 1, up.right - 1, up.bottom - 1}, kCaptionWhite);
    }
    // XOR with white inverts the box, so light grey 0xC0 becomes 0x3F. The box was filled afresh
    // above, so painting the pressed state twice does not turn it back. The restore keeps the XOR
    // mode from reaching later drawing.
    if (pressed) {
        painter->save();
        painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter->fillRect(CaptionQRect(box), Qt::white);
        painter->restore();
    }
}

void SmallCaptionWindow::DrawCaptionButton(QPainter* painter, int minimise, int pressed) {
    const RectI r = LocalRect(minimise ? kPartMinimize : kPartMaximize);
    // A box the style lacks has an empty rectangle, so the call draws nothing.
    if (r.right <= r.left) return;
    const bool vertical = IsVerticalCaption(style_) != 0;
    const std::uint32_t frame = CaptionRgbOf(palette().color(QPalette::Shadow));
    // The separator before the button, the face one pixel short on the far side across the strip.
    RectI face = r;
    if (vertical) {
        // The separator lies one pixel outside the button's own rectangle, on the side towards the
        // start of the strip.
        FillRectSolid(*painter, RectI{r.left, r.top - 1, r.right, r.top}, frame);
        face.right -= 1;
    } else {
        FillRectSolid(*painter, RectI{r.left - 1, r.top, r.left, r.bottom}, frame);
        face.bottom -= 1;
    }
    FillRectSolid(*painter, face, kCaptionLightGrey);
    const CaptionButtonLook look = CaptionButtonLookFor(captionHeight_);
    if (pressed) {
        // Pressed, the dark strips sit on the left and top, where the released button has its
        // light, and no white is drawn, so the button looks sunken.
        FillRectSolid(*painter, RectI{face.left, face.top, face.left + look.bevel, face.bottom}, kCaptionDarkGrey);
        FillRectSolid(*painter, RectI{face.left, face.top, face.right, face.top + look.bevel}, kCaptionDarkGrey);
    } else {
        FillRectSolid(*painter, RectI{face.left, face.top, face.left + 1, face.bottom}, kCaptionWhite);
        FillRectSolid(*painter, RectI{face.left, face.top, face.right, face.top + 1}, kCaptionWhite);
        const int dark = look.darkDoubled ? 2 : 1;
        // Drawn after the white lines, so the corners where the two meet come out dark.
        FillRectSolid(*painter, RectI{face.right - dark, face.top, face.right, face.bottom}, kCaptionDarkGrey);
        FillRectSolid(*painter, RectI{face.left, face.bottom - dark, face.right, face.bottom}, kCaptionDarkGrey);
    }
    // The area is taken from the face rather than the full rectangle, so the glyph is placed
    // without the pixel given up across the strip.
    const RectI glyph = CaptionGlyphArea(face, captionHeight_, pressed, Metrics().captionHeight);
    DrawButtonGlyph(painter, glyph, CaptionGlyphKind(minimise, isMaximized() ? 1 : 0));
}

void SmallCaptionWindow::DrawButtonGlyph(QPainter* painter, const RectI& rect, int kind) {
    // A row's x1 is inclusive while RectI's right is not, hence the added 1: y 5 from x 3 to 7
    // fills {3, 5, 8, 6}, five pixels.
    for (const GlyphRow& row : CaptionGlyphRows(rect, kind))
        FillRectSolid(*painter, RectI{row.x0, row.y, row.x1 + 1, row.y + 1}, kCaptionBlack);
}

void SmallCaptionWindow::DrawCaption(QPainter* painter, const RectI& rect, int vertical, int sysMenu, int minBox,
                                     int maxBox, int active) {
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    const QColor text = palette().color(group, QPalette::HighlightedText);
    const std::uint32_t background = CaptionRgbOf(palette().color(group, active ? QPalette::Highlight : QPalette::Mid));
    const std::uint32_t frame = CaptionRgbOf(palette().color(QPalette::Shadow));
    SmallCaptionGeometry g = Geometry();
    // The style bits are rebuilt from the arguments so that the text area fits the boxes asked for
    // here. The horizontal bit may stay set beside the vertical one, since vertical takes
    // precedence.
    g.style = (g.style & ~(kStyleSysMenu | kStyleMinimizeBox | kStyleMaximizeBox | kCaptionVertical)) |
              (sysMenu ? kStyleSysMenu : 0) | (minBox ? kStyleMinimizeBox : 0) | (maxBox ? kStyleMaximizeBox : 0) |
              (vertical ? kCaptionVertical : kCaptionHorizontal);
    const RectI area = CaptionTextArea(g, rect);
    // The separator along the inner edge, then the text area (one pixel further along the strip).
    if (vertical)
        FillRectSolid(*painter, RectI{rect.right - 1, rect.top, rect.right, rect.bottom}, frame);
    else
        FillRectSolid(*painter, RectI{rect.left, rect.bottom - 1, rect.right, rect.bottom}, frame);
    // The fill leaves out the last pixel across the strip, where the separator has just been
    // drawn. A horizontal area {10, 0, 80, 10} is filled as {10, 0, 81, 9}.
    const RectI fill = vertical ? RectI{area.left, area.top, area.right - 1, area.bottom + 1}
                                : RectI{area.left, area.top, area.right + 1, area.bottom - 1};
    FillRectSolid(*painter, fill, background);
    const QString title = windowTitle();
    if (!title.isEmpty() && area.right > area.left && area.bottom > area.top) {
        const CaptionFontLook look = CaptionFontLookFor(captionHeight_);
        QFont font = painter->font();
        // Qt accepts only pixel sizes above 0, so a look of height 0 is raised to 1.
        font.setPixelSize(std::max(1, look.height));
        font.setBold(look.bold != 0);
        painter->save();
        painter->setFont(font);
        painter->setPen(text);
        // A title longer than the area is cut off at its edge instead of running under the boxes.
        // The restore below drops the clip again before those are drawn.
        painter->setClipRect(CaptionQRect(area));
        const QFontMetrics metrics(font);
        int x = 0, y = 0;
        CaptionTextOrigin(area, vertical, metrics.horizontalAdvance(title), metrics.height(), &x, &y);
        if (vertical) {
            // Every Qt font turns: the text runs upwards from (x, y).
            painter->translate(x, y);
            // After a turn of -90 degrees the text's own x axis points up the window and its y
            // axis to the right, so the ascent passed to drawText moves the baseline right from x.
            painter->rotate(-90);
            painter->drawText(0, metrics.ascent(), title);
        } else {
            // The origin is the top of the text, but drawText expects the baseline, which lies one
            // ascent lower.
            painter->drawText(x, y + metrics.ascent(), title);
        }
        painter->restore();
    }
    // The boxes come after the fill because their separators lie at the edges of the text area and
    // would be painted over. They take their rectangles from style_, not from the arguments, so a
    // flag can leave out a box but cannot add one the window's style lacks.
    if (sysMenu) DrawSysMenuBox(painter, 0);
    if (minBox) DrawCaptionButton(painter, 1, 0);
    if (maxBox) DrawCaptionButton(painter, 0, 0);
}

// Paints nothing itself: it queues the strip, and paintEvent reads the active state again when it
// runs, so the argument is not needed.
void SmallCaptionWindow::PaintCaption(int /*active*/) {
    update(CaptionQRect(LocalRect(kPartCaption)));
}

void SmallCaptionWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    int fx = 0, fy = 0;
    CaptionFrameSize(Geometry(), &fx, &fy);
    if (fx > 0 || fy > 0) {
        painter.setPen(palette().color(QPalette::Shadow));
        // A one-pixel outline covers one pixel more than the rectangle's size, so it is shrunk by
        // 1 to keep the right and bottom lines inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (!HasSmallCaption(style_) || isMinimized()) return;
    DrawCaption(&painter, LocalRect(kPartCaption), IsVerticalCaption(style_), (style_ & kStyleSysMenu) ? 1 : 0,
                (style_ & kStyleMinimizeBox) ? 1 : 0, (style_ & kStyleMaximizeBox) ? 1 : 0,
                isActiveWindow() ? 1 : 0);
    // DrawCaption has drawn each box released, and the held one is now painted over it. The flag
    // is false while the pointer is dragged off the box, so the box then shows as released.
    if (drawnPressed_) {
        if (press_ == Press::kBox) DrawSysMenuBox(&painter, 1);
        if (press_ == Press::kMinimize) DrawCaptionButton(&painter, 1, 1);
        if (press_ == Press::kMaximize) DrawCaptionButton(&painter, 0, 1);
    }
}

// ---- Presses ------------------------------------------------------------------------------------------------------

bool SmallCaptionWindow::Inside(const RectI& r, const QPoint& p) {
    // Left and top belong to the rectangle, right and bottom do not, so two parts sharing an edge
    // do not both claim a point: {0, 0, 10, 10} holds 9 but not 10.
    return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

// Starts the press and returns at once; there is no waiting loop. The mouse grab brings moves and
// the release here even outside the window, and mouseMoveEvent and mouseReleaseEvent carry the
// press on from press_ and pressRect_.
int SmallCaptionWindow::TrackSysMenuBox() {
    press_ = Press::kBox;
    pressRect_ = LocalRect(kPartBox);
    drawnPressed_ = true;
    grabMouse();
    update();
    return 0;  // the release decides (PressEnd)
}

int SmallCaptionWindow::TrackCaptionButton(int hit, const RectI& rect) {
    press_ = hit == kHitMinimize ? Press::kMinimize : Press::kMaximize;
    // The rectangle arrives in screen coordinates, but mouse events are compared in widget
    // coordinates. Mapping the top-left corner is enough, as the size is carried over unchanged.
    const QPoint at = mapFromGlobal(QPoint(rect.left, rect.top));
    pressRect_ = RectI{at.x(), at.y(), at.x() + rect.right - rect.left, at.y() + rect.bottom - rect.top};
    drawnPressed_ = true;
    grabMouse();
    update();
    return 0;
}

// The press is copied and cleared and the grab released before any command runs, because closing
// or minimising the window must not happen with the mouse still captured or a press pending. A
// release outside the box ends here without a command.
void SmallCaptionWindow::PressEnd(bool inside) {
    const Press press = press_;
    press_ = Press::kNone;
    drawnPressed_ = false;
    releaseMouse();
    update();
    if (!inside) return;
    if (press == Press::kBox) (void)SysCommand(kSysCommandClose);
    if (press == Press::kMinimize) (void)SysCommand(CaptionButtonCommand(kHitMinimize, isMaximized() ? 1 : 0));
    if (press == Press::kMaximize) (void)SysCommand(CaptionButtonCommand(kHitMaximize, isMaximized() ? 1 : 0));
}

int SmallCaptionWindow::ShowSystemMenu() {
    // The 0 tells mousePressEvent that no menu opened, so it leaves the latch alone.
    if (!(style_ & kStyleSysMenu)) return 0;
    // Built at the first opening and kept; the window is its parent and deletes it. Each action
    // carries its command as data, which lets UpdateSystemMenu find it whatever its position or
    // text.
    if (!menu_) {
        menu_ = new QMenu(this);
        const struct {
            const char* text;
            std::uint32_t command;
        } entries[] = {{"Restore", kSysCommandRestore}, {"Move", kSysCommandMove}, {"Size", kSysCommandSize},
                       {"Minimize", kSysCommandMinimize}, {"Maximize", kSysCommandMaximize},
                       {"Close", kSysCommandClose}};
        for (const auto& e : entries) {
            QAction* action = menu_->addAction(QString::fromUtf8(e.text));
            action->setData(static_cast<uint>(e.command));
            const std::uint32_t command = e.command;
            QObject::connect(action, &QAction::triggered, this, [this, command] { (void)SysCommand(command); });
        }
    }
    // The menu is reused, so its entries must be matched to the present style and window state
    // before each opening.
    UpdateSystemMenu(menu_);
    const QPoint at = mapToGlobal(IsVerticalCaption(style_) ? QPoint(-1, 0) : QPoint(0, -1));
    ++menusOpened_;
    // popup() returns while the menu is still open, so the caller sets its latch during that time
    // rather than after the menu closes.
    menu_->popup(at);
    return 1;
}

// Entries are found by the command in their data. Close, like an action without data, falls to the
// default and keeps its enabled state.
void SmallCaptionWindow::UpdateSystemMenu(QMenu* menu) {
    if (!menu) return;
    const SystemMenuStates s = SystemMenuStatesFor(style_, isMinimized() ? 1 : 0, isMaximized() ? 1 : 0);
    for (QAction* action : menu->actions()) {
        switch (action->data().toUInt()) {
        case kSysCommandMove:
            action->setEnabled(s.move != 0);
            break;
        case kSysCommandSize:
            action->setEnabled(s.size != 0);
            break;
        case kSysCommandMinimize:
            action->setEnabled(s.minimize != 0);
            break;
        case kSysCommandMaximize:
            action->setEnabled(s.maximize != 0);
            break;
        case kSysCommandRestore:
            action->setEnabled(s.restore != 0);
            break;
        default:
            break;
        }
    }
}

// Returns 1 for a command it carries out and 0 for one it does not know. Close counts as carried
// out even if the close event is refused.
int SmallCaptionWindow::SysCommand(std::uint32_t command) {
    switch (command) {
    case kSysCommandClose:
        close();
        return 1;
    case kSysCommandMinimize:
        showMinimized();
        return 1;
    case kSysCommandMaximize:
        showMaximized();
        return 1;
    case kSysCommandRestore:
        showNormal();
        return 1;
    default:
        return 0;
    }
}

void SmallCaptionWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !HasSmallCaption(style_)) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    const int hit = CaptionHitTest(Geometry(), p.x(), p.y(), kHitNowhere);
    // Must come before the decision. A press elsewhere clears the latch, while one on the
    // system-menu box keeps it. With the latch at 1, CaptionPressDecide then sets it to 0 and
    // opens nothing, so repeated presses on the box alternate between opening the menu and not.
    latch_ = CaptionLatchAfterHit(latch_, hit);
    switch (CaptionPressDecide(Geometry(), hit, &latch_)) {
    case CaptionPressAction::kTrackClose:
        (void)TrackSysMenuBox();
        return;
    case CaptionPressAction::kOpenMenu:
        if (ShowSystemMenu() == 1) latch_ = 1;
        return;
    case CaptionPressAction::kNothing:
        return;
    case CaptionPressAction::kTrackMinimize: {
        // The getter gives screen coordinates, which is what TrackCaptionButton expects and maps
        // back.
        RectI r;
        (void)GetMinimizeBoxRect(&r);
        (void)TrackCaptionButton(kHitMinimize, r);
        return;
    }
    case CaptionPressAction::kTrackMaximize: {
        RectI r;
        (void)GetMaximizeBoxRect(&r);
        (void)TrackCaptionButton(kHitMaximize, r);
        return;
    }
    case CaptionPressAction::kDefault:
        if (hit == kHitCaption) {
            // A dockable window's frame: its caption drags the window (dock or float).
            if (auto* dockable = dynamic_cast<DockableToolWindow*>(Content())) {
                const QPoint at = event->globalPosition().toPoint();
                // A result of 0 ends the press here; any other lets the plain window move below
                // take over.
                if (ToolWindowDragBegin(dockable, at.x(), at.y()) == 0) return;
            }
            // The caption moves the window.
            press_ = Press::kMove;
            // The offset from the window's corner to the pointer stays fixed during the move.
            // Pressed at (150, 105) with the window at (100, 100) it is (50, 5), so a pointer at
            // (170, 125) puts the window at (120, 120).
            moveOffset_ = event->globalPosition().toPoint() - pos();
            return;
        }
        QWidget::mousePressEvent(event);
        return;
    }
}

void SmallCaptionWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (press_ == Press::kMove) {
        move(event->globalPosition().toPoint() - moveOffset_);
        return;
    }
    if (press_ != Press::kNone) {
        const bool inside = Inside(pressRect_, p);
        // Repaints only when the pointer crosses the box's edge, not on every move. The press
        // itself goes on, so coming back inside shows the box pressed again.
        if (inside != drawnPressed_) {
            drawnPressed_ = inside;
            update();
        }
        return;
    }
    // With no press under way, moving over anything but the system-menu box clears the latch, so
    // the next press on the box opens the menu again.
    if (HasSmallCaption(style_)) latch_ = CaptionLatchAfterHit(latch_, CaptionHitTest(Geometry(), p.x(), p.y(), 0));
    QWidget::mouseMoveEvent(event);
}

void SmallCaptionWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (press_ == Press::kMove) {
        press_ = Press::kNone;
        return;
    }
    if (press_ != Press::kNone && event->button() == Qt::LeftButton) {
        // The position of the release itself decides, not the last drawn state, as the pointer may
        // have moved since the last move event.
        PressEnd(Inside(pressRect_, event->position().toPoint()));
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SmallCaptionWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (HasSmallCaption(style_) && !isMinimized() &&
        CaptionHitTest(Geometry(), p.x(), p.y(), kHitNowhere) == kHitSysMenu) {
        (void)SysCommand(kSysCommandClose);
        return;
    }
    // Qt sends a double-click event in place of the second press, so it is handed on as a press;
    // otherwise every second quick click on a caption button would be lost.
    mousePressEvent(event);
}

// Opening the menu from the keyboard does not set the latch, unlike the press on the box.
void SmallCaptionWindow::keyPressEvent(QKeyEvent* event) {
    if ((event->modifiers() & Qt::AltModifier) && event->key() == Qt::Key_Space) {
        // Close-box mode swallows the system keys; otherwise Alt+Space opens the system menu.
        if (!(style_ & kCaptionCloseBox) && HasSmallCaption(style_)) (void)ShowSystemMenu();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SmallCaptionWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Margins and content geometry are computed from the width and height, so each new size needs
    // a new layout.
    FrameApply();
}

void SmallCaptionWindow::changeEvent(QEvent* event) {
    // The caption's colours depend on whether the window is active, so a change of activation
    // repaints the strip and nothing else.
    if (event->type() == QEvent::ActivationChange && !isMinimized()) PaintCaption(isActiveWindow() ? 1 : 0);
    QWidget::changeEvent(event);
}

void ImageStripDraw(QPainter* painter, const QImage* strip, int x, int y, int sourceX, int width) {
    if (!painter || !strip || strip->isNull()) return;
    RectI source;
    if (!ImageStripSlice(strip->width(), strip->height(), sourceX, width, &source)) return;
    painter->save();
    // Source mode replaces the target pixels, alpha included, instead of blending over them. The
    // source rectangle picks one image from the strip: with images 16 pixels wide, the third
    // starts at sourceX 32.
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QPoint(x, y), *strip, CaptionQRect(source));
    painter->restore();
}

}  // namespace drafter
