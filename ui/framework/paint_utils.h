// Painting primitives of the window classes (solid fills without a brush, a two-colour 3-D frame), the
// caption height of small-caption tool windows, the window-side services of the profile values on Qt, and
// the few small operations that act on a widget.
//
//     QPainter painter(this);
//     FillRectSolid(painter, rect, ColorRgb(192, 192, 192));     // the background is left as it was
//     FrameRect3D(painter, rect, light, dark);
#pragma once

#include <cstdint>

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "ui/console/console_panes.h"
#include "ui/profile/profile_values.h"
#include "ui/util/window_side_utils.h"

namespace drafter {

// A colour 0x00BBGGRR as Qt's.
QColor ColorFromRgb(std::uint32_t colour);

// Fills the rectangle with colour through the painter's background, which is restored afterwards.
void FillRectSolid(QPainter& painter, const RectI& rect, std::uint32_t colour);
// The same for (x, y, x + width, y + height), taken as given: a negative width or height fills the
// pixels between the two edges (-1: the one column or row before x or y).
void FillRectSolidXywh(QPainter& painter, int x, int y, int width, int height, std::uint32_t colour);
// Four fills: (x, y, width - 1, 1) and (x, y, 1, height - 1) light; (x + width, y, -1, height) and
// (x, y + height, width, -1) dark.
void FrameRect3DXywh(QPainter& painter, int x, int y, int width, int height, std::uint32_t light,
                     std::uint32_t dark);
void FrameRect3D(QPainter& painter, const RectI& rect, std::uint32_t light, std::uint32_t dark);

// The dynamic property that holds a small-caption window's caption height.
inline constexpr const char* kSmallCaptionProperty = "drafterSmallCaption";
// A window with a native handle: its property's value; otherwise (or null) the style's title-bar height
// less its frame width, without reading the property.
int SmallCaptionHeight(const QWidget* window);

// Shows (flag non-zero) or hides the child when there is one.
void ChildWindowShow(QWidget* child, int flag);
// Invalidates the whole window (repainted with its background).
void WindowInvalidateAll(QWidget* window);

// The console panes' painter on a QPainter (its font selected by the caller).
class QtPanePainter : public PanePainter {
public:
    explicit QtPanePainter(QPainter& painter) : painter_(painter) {}
    void TextOpaque(const RectI& band, int x, int y, const std::string& text, std::uint32_t textColour,
                    std::uint32_t background) override;
    void Fill(const RectI& rect, std::uint32_t colour) override;

private:
    QPainter& painter_;
};

// The bitmap as the window's display shows it (a null pixmap for null).
QPixmap BitmapToPixmap(const DecodedBitmap* bitmap);

// The profile values' screen services on Qt: the primary screen's size and pixels per inch, and the font
// check (a QFont of that face, pixel size, weight and italic value can be made).
void ProfileScreenServicesQtInstall();

}  // namespace drafter
