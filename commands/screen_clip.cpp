// Screen services of the command layer (screen_clip.h).
#include "commands/screen_clip.h"

#include "display/display_services.h"
#include "display/viewport.h"
#include "input/pixel_geometry.h"

namespace drafter {

int ScreenClipSegmentToViewport(int x1, int y1, int x2, int y2, int out[4]) {
    const Viewport* v = CurrentViewport;
    TestSegmentSet(x1, y1, x2, y2);
    if (v) {
        ClipRectSet(0, 0, static_cast<int>(v->screenWidth) - 1, static_cast<int>(v->screenHeight) - 1);
        if (!ClipSegment()) return 0;
    }
    TestSegmentGet(out);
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
