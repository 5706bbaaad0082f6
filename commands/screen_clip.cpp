// Screen services of the command layer (screen_clip.h).
#include "commands/screen_clip.h"

#include <cmath>
#include <cstdint>

#include "display/display_services.h"
#include "display/viewport.h"
#include "input/pixel_geometry.h"

namespace drafter {

namespace screen_clip_detail {

// A scaled pixel truncated toward zero into the integer range.
int Scaled(std::int64_t offset, double scale) {
    const double value = std::trunc(static_cast<double>(offset) * scale);
    if (!(value > INT32_MIN)) return INT32_MIN;
    if (!(value < INT32_MAX)) return INT32_MAX;
    return static_cast<int>(value);
}

}  // namespace screen_clip_detail

namespace scd = screen_clip_detail;

int ScreenClipSegmentToViewport(int x1, int y1, int x2, int y2, int out[4]) {
    const Viewport* v = CurrentViewport;
    TestSegmentSet(x1, y1, x2, y2);
    if (!v) {
        TestSegmentGet(out);
        return 1;
    }
    if (!v->virtualScreenOn) {
        // The display list holds screen pixels: the window is the screen.
        ClipRectSet(0, 0, static_cast<int>(v->screenWidth) - 1, static_cast<int>(v->screenHeight) - 1);
        if (!ClipSegment()) return 0;
        TestSegmentGet(out);
        return 1;
    }
    // The display list holds virtual pixels: clipped to the part of the virtual screen the window shows,
    // then mapped to the screen's pixels from the window's lower left.
    ClipRectSet(v->windowPixelX0, v->windowPixelY0, v->windowPixelX1, v->windowPixelY1);
    if (!ClipSegment()) return 0;
    int clipped[4];
    TestSegmentGet(clipped);
    for (int i = 0; i < 4; i += 2) {
        out[i] = scd::Scaled(static_cast<std::int64_t>(clipped[i]) - v->windowPixelX0, v->screenPerVirtualX);
        out[i + 1] =
            scd::Scaled(static_cast<std::int64_t>(clipped[i + 1]) - v->windowPixelY0, v->screenPerVirtualY);
    }
    return 1;
}

int RegionFillLinesNone(const int*, int, void (*)(int, int, int, int), int) {
    return 0;
}

void ScreenClipServicesInstall() {
    DisplayServices services = DisplayServicesGet();
    services.screenClipSegment = &ScreenClipSegmentToViewport;
    services.regionFillLines = &RegionFillLinesNone;
    DisplayServicesSet(services);
}

}  // namespace drafter
