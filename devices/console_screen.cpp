// The console host's screen (console_screen.h).
#include "devices/console_screen.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "display/display_list.h"
#include "display/viewport.h"

namespace drafter {

namespace console_screen_detail {

int g_width = kConsoleScreenDefaultWidth;
int g_height = kConsoleScreenDefaultHeight;
std::unique_ptr<RasterDisplayDriver> g_image;
// The raster driver's operations, taken when the image is made (they draw into that image).
DisplayDriverOps g_raster{};

// Until the image is asked for nothing is drawn: the display lists hold the picture, and the image is
// drawn from them when it is made.
void OpClear() {
    if (g_image && g_raster.clearScreen) g_raster.clearScreen();
}
void OpCursorMove(int x, int y) {
    if (g_image && g_raster.cursorMove) g_raster.cursorMove(x, y);
}
void OpVector(int x1, int y1, int x2, int y2, int colour, int highlight, int mode, int flags) {
    if (g_image && g_raster.vector) g_raster.vector(x1, y1, x2, y2, colour, highlight, mode, flags);
}
void OpPolygon(const ScreenPolygon* whole, int a, int b) {
    if (g_image && g_raster.polygon) g_raster.polygon(whole, a, b);
}
void OpSystemCursor(int x, int y) {
    if (g_image && g_raster.systemCursor) g_raster.systemCursor(x, y);
}
void OpCursorImageRemove(int index, int auxiliary) {
    if (g_image && g_raster.cursorImageRemove) g_raster.cursorImageRemove(index, auxiliary);
}
void OpComplement(int x1, int y1, int x2, int y2, int flags) {
    if (g_image && g_raster.vectorComplement) g_raster.vectorComplement(x1, y1, x2, y2, flags);
}

}  // namespace console_screen_detail

namespace csd = console_screen_detail;

bool ConsoleScreenSizeParse(const char* text, int* width, int* height) {
    if (!text) return false;
    const auto number = [](const char*& at, int* out) {
        if (*at < '0' || *at > '9') return false;
        long value = 0;
        while (*at >= '0' && *at <= '9') {
            value = value * 10 + (*at++ - '0');
            if (value > kRasterMaxSide) return false;
        }
        *out = static_cast<int>(value);
        return value >= 1;
    };
    const char* at = text;
    int w = 0, h = 0;
    if (!number(at, &w) || (*at != 'x' && *at != 'X')) return false;
    ++at;
    if (!number(at, &h) || *at != '\0') return false;
    *width = w;
    *height = h;
    return true;
}

void ConsoleScreenSizeSet(int width, int height) {
    csd::g_width = std::clamp(width, 1, kRasterMaxSide);
    csd::g_height = std::clamp(height, 1, kRasterMaxSide);
    if (csd::g_image) {
        csd::g_image->Resize(csd::g_width, csd::g_height);
        csd::g_raster = csd::g_image->Ops();
    }
}

int ConsoleScreenWidth() {
    return csd::g_width;
}

int ConsoleScreenHeight() {
    return csd::g_height;
}

DisplayDriverOps ConsoleScreenOps() {
    DisplayDriverOps ops = NullDisplayDriverOps();
    ops.clearScreen = &csd::OpClear;
    ops.cursorMove = &csd::OpCursorMove;
    ops.vector = &csd::OpVector;
    ops.polygon = &csd::OpPolygon;
    ops.systemCursor = &csd::OpSystemCursor;
    ops.cursorImageRemove = &csd::OpCursorImageRemove;
    ops.vectorComplement = &csd::OpComplement;
    ops.polygonWhole = 1;
    ops.pixelFactor = 1.0;
    ops.screenMaxX = csd::g_width - 1;
    ops.screenMaxY = csd::g_height - 1;
    ops.screenAspect = static_cast<double>(csd::g_width) / csd::g_height;
    ops.close = &ConsoleScreenRelease;
    ops.mode = 3;
    return ops;
}

RasterDisplayDriver* ConsoleScreenImage() {
    if (csd::g_image) return csd::g_image.get();
    // Made on first use, the viewports regenerated into it; from then on the display draws into it.
    csd::g_image = std::make_unique<RasterDisplayDriver>(csd::g_width, csd::g_height);
    csd::g_raster = csd::g_image->Ops();
    if (DisplayDriver().vector == &csd::OpVector && ViewportListHead && !DisplayOffFlag) RegenAllViewports();
    return csd::g_image.get();
}

bool ConsoleScreenImageMade() {
    return csd::g_image != nullptr;
}

void ConsoleScreenRelease() {
    if (!csd::g_image) return;
    // The raster driver binds the driver that draws nothing when it goes as the bound one; the screen's
    // operations stay bound, so its image is let go without that.
    const DisplayDriverOps bound = DisplayDriver();
    csd::g_image.reset();
    csd::g_raster = DisplayDriverOps{};
    if (bound.vector == &csd::OpVector) DisplayDriverBind(&bound);
}

}  // namespace drafter
