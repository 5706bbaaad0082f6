// Painting primitives and widget operations on Qt.
#include "ui/framework/paint_utils.h"

#include <algorithm>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QScreen>
#include <QStyle>
#include <QVariant>

namespace drafter {

// Qt painting helpers for the window classes, together with the screen services of the profile
// values. The fills and the 3-D frame all end in FillRectSolidXywh, which accepts negative
// extents, and QtPanePainter draws the console panes through the same fills. Colours arrive as
// 0x00BBGGRR numbers and are turned into QColor by ColorFromRgb. The screen functions are handed
// over as pointers by ProfileScreenServicesQtInstall and look up the primary screen at each call.
QColor ColorFromRgb(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

void FillRectSolid(QPainter& painter, const RectI& rect, std::uint32_t colour) {
    FillRectSolidXywh(painter, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, colour);
}

void FillRectSolidXywh(QPainter& painter, int x, int y, int width, int height, std::uint32_t colour) {
    const QBrush saved = painter.background();
    painter.setBackground(ColorFromRgb(colour));
    // Sorting the edges makes negative extents work: x 10 with width -1 gives left 9 and right 10,
    // the single column 9.
    const int left = std::min(x, x + width), right = std::max(x, x + width);
    const int top = std::min(y, y + height), bottom = std::max(y, y + height);
    if (right > left && bottom > top)
        painter.fillRect(QRect(left, top, right - left, bottom - top), painter.background());
    painter.setBackground(saved);
}

void FrameRect3DXywh(QPainter& painter, int x, int y, int width, int height, std::uint32_t light,
                     std::uint32_t dark) {
    // For a 10 by 5 frame at (0, 0), light covers columns 0 to 8 of row 0 and rows 0 to 3 of
    // column 0; dark takes column 9 and row 4 in full, so the top-right and bottom-left corners
    // are dark.
    FillRectSolidXywh(painter, x, y, width - 1, 1, light);
    FillRectSolidXywh(painter, x, y, 1, height - 1, light);
    FillRectSolidXywh(painter, x + width, y, -1, height, dark);
    FillRectSolidXywh(painter, x, y + height, width, -1, dark);
}

void FrameRect3D(QPainter& painter, const RectI& rect, std::uint32_t light, std::uint32_t dark) {
    FrameRect3DXywh(painter, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, light,
                    dark);
}

int SmallCaptionHeight(const QWidget* window) {
    // internalWinId() only looks, whereas winId() would create the native handle. A window without
    // the property answers 0.
    if (window && window->internalWinId() != 0) return window->property(kSmallCaptionProperty).toInt();
    const QStyle* style = QApplication::style();
    if (!style) return 0;
    return style->pixelMetric(QStyle::PM_TitleBarHeight) - style->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

void ChildWindowShow(QWidget* child, int flag) {
    if (!child) return;
    child->setVisible(flag != 0);
}

void WindowInvalidateAll(QWidget* window) {
    if (window) window->update();
}

void QtPanePainter::TextOpaque(const RectI& band, int x, int y, const std::string& text,
                               std::uint32_t textColour, std::uint32_t background) {
    // The band is filled before the text is examined, so an empty text still erases what stood
    // there.
    FillRectSolid(painter_, band, background);
    if (text.empty() || band.right <= band.left) return;
    painter_.save();
    painter_.setClipRect(QRect(band.left, band.top, band.right - band.left, band.bottom - band.top));
    painter_.setPen(ColorFromRgb(textColour));
    // drawText wants the baseline while y is the top of the text: y 20 with an ascent of 11 draws
    // at 31.
    painter_.drawText(x, y + painter_.fontMetrics().ascent(),
                      QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    painter_.restore();
}

void QtPanePainter::Fill(const RectI& rect, std::uint32_t colour) {
    FillRectSolid(painter_, rect, colour);
}

QPixmap BitmapToPixmap(const DecodedBitmap* bitmap) {
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return QPixmap();
    QImage image(reinterpret_cast<const uchar*>(bitmap->pixels.data()), bitmap->width, bitmap->height,
                 bitmap->width * 4, QImage::Format_ARGB32);
    // The QImage above only borrows the bitmap's pixels; the deep copy keeps the pixmap
    // independent of their lifetime.
    return QPixmap::fromImage(image.copy());
}

namespace {

void QtScreenSize(int* width, int* height) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    *width = screen ? screen->geometry().width() : 0;
    *height = screen ? screen->geometry().height() : 0;
}

int QtScreenPixelsPerInchY() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Adding 0.5 rounds to the nearest whole number: 95.6 becomes 96.
    return screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 0;
}

int QtFontCheck(const LogicalFontRecord& font, int pixelHeight) {
    QFont made(QString::fromUtf8(font.faceName));
    // The sign is dropped, so -13 and 13 both ask for 13 pixels; a height of 0 is refused.
    const int pixels = pixelHeight < 0 ? -pixelHeight : pixelHeight;
    if (pixels <= 0) return 0;
    made.setPixelSize(pixels);
    made.setItalic(font.italic != 0);
    // The clamp keeps the weight in the range 1 to 1000 that QFont accepts; zero or less leaves
    // the default weight.
    if (font.weight > 0) made.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 1, 1000)));
    return made.pixelSize() == pixels ? 1 : 0;
}

}  // namespace

void ProfileScreenServicesQtInstall() {
    ProfileScreenServices services;
    services.screenSize = &QtScreenSize;
    services.screenPixelsPerInchY = &QtScreenPixelsPerInchY;
    services.fontCheck = &QtFontCheck;
    (void)ProfileScreenServicesSet(services);
}

}  // namespace drafter
