// Drawing pictures into the current viewport (viewport_draw.h).
#include "display/viewport_draw.h"

#include <cmath>

#include "display/screen_output.h"
#include "display/viewport.h"
#include "input/pixel_geometry.h"

namespace drafter {

std::int16_t DisplayBusyFlag = 0;

namespace {

// Clips the segment to 0..w x 0..h (Liang-Barsky) → false when nothing of it is inside.
bool ClipToRect(double* x1, double* y1, double* x2, double* y2, double w, double h) {
    const double dx = *x2 - *x1, dy = *y2 - *y1;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x1, w - *x1, *y1, h - *y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1) return false;
            if (t > t0) t0 = t;
        } else {
            if (t < t0) return false;
            if (t < t1) t1 = t;
        }
    }
    const double ax = *x1 + t0 * dx, ay = *y1 + t0 * dy;
    *x2 = *x1 + t1 * dx;
    *y2 = *y1 + t1 * dy;
    *x1 = ax;
    *y1 = ay;
    return true;
}

}  // namespace

void ViewportVectorDraw(int x1, int y1, int x2, int y2, int mode) {
    Viewport* v = CurrentViewport;
    if (!v) return;
    // Screen pixels of the viewport, clipped to its rectangle here (the display's own clip works in the
    // pixels of the display list, virtual ones while the virtual screen is on).
    double a = x1, b = y1, c = x2, d = y2;
    if (!ClipToRect(&a, &b, &c, &d, static_cast<double>(v->screenWidth) - 1,
                    static_cast<double>(v->screenHeight) - 1))
        return;
    ScreenVectorDrawPlane(static_cast<int>(std::lround(a)), static_cast<int>(std::lround(b)),
                          static_cast<int>(std::lround(c)), static_cast<int>(std::lround(d)), mode);
}

void ViewportPolygonFill(const ScreenPolygon& polygon) {
    ScreenPolygonFill(polygon, 0, 1);
}

void ViewportClearArea() {
    Viewport* v = CurrentViewport;
    if (!v) return;
    // A drag image on the cleared area goes with it.
    ScreenDragImageForget();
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
    for (int y = 0; y <= h; y += h > 0 ? h : 1) ScreenVectorDrawPlane(0, y, w, y, 0);
    for (int x = 0; x <= w; x += w > 0 ? w : 1) ScreenVectorDrawPlane(x, 0, x, h, 0);
    DrawColour = saved;
}

}  // namespace drafter
