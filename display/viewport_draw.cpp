// Drawing pictures into the current viewport (viewport_draw.h).
#include "display/viewport_draw.h"

#include "display/screen_output.h"
#include "display/viewport.h"
#include "input/pixel_geometry.h"

namespace drafter {

std::int16_t DisplayBusyFlag = 0;

void ViewportVectorDraw(int x1, int y1, int x2, int y2, int mode) {
    ScreenVectorDrawMode(x1, y1, x2, y2, mode);
}

void ViewportPolygonFill(const ScreenPolygon& polygon) {
    ScreenPolygonFill(polygon, 0, 1);
}

void ViewportClearArea() {
    Viewport* v = CurrentViewport;
    if (!v) return;
    const DisplayDriverOps& driver = DisplayDriver();
    if (v->pixelX0 <= 0 && v->pixelY0 <= 0 && v->pixelX1 >= ScreenMaxX() && v->pixelY1 >= ScreenMaxY() &&
        driver.clearScreen) {
        driver.clearScreen();
        return;
    }
    const std::int16_t saved = DrawColour;
    DrawColour = 0;
    const int w = static_cast<int>(v->screenWidth) - 1, h = static_cast<int>(v->screenHeight) - 1;
    const PixelPoint corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    ScreenPolygonFill(ScreenPolygon{4, 1, corners}, 0, 1);
    // The fill covers the inside; the rows and columns of the edge get lines.
    for (int y = 0; y <= h; y += h > 0 ? h : 1) ScreenVectorDrawMode(0, y, w, y, 0);
    for (int x = 0; x <= w; x += w > 0 ? w : 1) ScreenVectorDrawMode(x, 0, x, h, 0);
    DrawColour = saved;
}

}  // namespace drafter
