// The screen services of the command layer that the display's output front end reaches through its
// services table (display/display_services.h): the clip of integer segments to the current viewport and
// the fill of polygons with lines.
//
//     ScreenClipServicesInstall();   // start-up: both into the display services, the rest kept
#pragma once

namespace drafter {

// Clips the segment to the current viewport's screen pixels (0, 0)-(screenWidth - 1, screenHeight - 1)
// → 0 when nothing of it is inside, else 1 with the clipped ends in out. Without a current viewport the
// segment passes unchanged.
int ScreenClipSegmentToViewport(int x1, int y1, int x2, int y2, int out[4]);
// The least form of the line fill: fills nothing and answers 0, so polygons go to the display driver.
int RegionFillLinesNone(const int* vertices, int count, void (*line)(int x1, int y1, int x2, int y2),
                        int spacing);

void ScreenClipServicesInstall();

}  // namespace drafter
