// The screen services of the command layer that the display's output front end reaches through its
// services table (display/display_services.h): the clip of integer segments to the current viewport and
// the fill of polygons with lines.
//
//     ScreenClipServicesInstall();   // start-up: both into the display services, the rest kept
#pragma once

namespace drafter {

// Clips a display-list segment of the current viewport to its window → 0 when nothing of it is inside,
// else 1 with the clipped ends in out, in screen pixels of the viewport. With the virtual screen on the
// segment is in virtual pixels: it is clipped to the window's virtual rectangle (windowPixelX0 ..
// windowPixelX1, windowPixelY0 .. windowPixelY1) and each end mapped as (value - window minimum) x the
// screen pixels a virtual pixel (screenPerVirtualX, Y), truncated. With it off the segment is in screen
// pixels and is clipped to (0, 0)-(screenWidth - 1, screenHeight - 1). Without a current viewport the
// segment passes unchanged.
int ScreenClipSegmentToViewport(int x1, int y1, int x2, int y2, int out[4]);
// The least form of the line fill: fills nothing and answers 0, so polygons go to the display driver.
int RegionFillLinesNone(const int* vertices, int count, void (*line)(int x1, int y1, int x2, int y2),
                        int spacing);

void ScreenClipServicesInstall();

}  // namespace drafter
