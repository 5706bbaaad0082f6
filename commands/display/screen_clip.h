// The screen services of the command layer that the display's output front end reaches through its
// services table (display/display_services.h): the clip of integer segments to the current viewport and
// the fill of polygons with lines.
//
//     ScreenClipServicesInstall();   // start-up: the clip and RegionFillLinesScan into the display services
#pragma once

#include <cstdint>

namespace drafter {

// ---- The clip of integer segments against a window ----------------------------------------------------

// Outcodes of a point against the window.
inline constexpr int kClipCodeLeft = 1;
inline constexpr int kClipCodeRight = 2;
inline constexpr int kClipCodeBelow = 4;
inline constexpr int kClipCodeAbove = 8;
// Output flags: 1 maps the clipped ends to the window (scaled from its minimum), 2 clips even when the
// viewport needs no clipping.
inline constexpr int kClipOutputScaled = 1;
inline constexpr int kClipOutputForce = 2;
// After this many rounds the deltas are 0, so that further moves only clamp to the window.
inline constexpr int kClipSlopeRounds = 4;

// The window of one clip: inclusive bounds and the scale factors of the scaled output.
struct ScreenClipWindow {
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    double scaleX = 1.0, scaleY = 1.0;
    // 0 when the viewport needs no clipping (display mode above 1 or clip word 0).
    int needsClip = 1;
};

// The outcode of (x, y): 8 above the maximum y, 4 below the minimum, plus 2 beyond the maximum x, plus 1
// below the minimum x.
int ScreenClipOutcode(const ScreenClipWindow& window, std::int64_t x, std::int64_t y);
// Clips x1, y1 - x2, y2 to the window → 0 when the segment lies wholly outside, else 1 with the visible
// part in out (x1, y1, x2, y2; the ends may come out swapped). Passes the segment unchanged when the window
// needs no clipping and kClipOutputForce is clear. With kClipOutputScaled every coordinate becomes
// (value - window minimum) x the axis's scale, truncated.
int ScreenClipSegmentInWindow(int x1, int y1, int x2, int y2, const ScreenClipWindow& window, int outputFlags,
                              int out[4]);

// ---- The scan-line fill of a small screen polygon -------------------------------------------------------

inline constexpr int kScanFillMaxVertices = 10;
// The scan-line step: 1, or this with a fill-density setting on.
inline constexpr int kScanFillDenseStep = 5;
// The user's break is polled every this many lines.
inline constexpr int kScanFillBreakInterval = 30;
// Added to each crossing before truncation.
inline constexpr double kScanFillRounding = 0.5;

// {vertex count, then x, y of each vertex in screen units}.
struct ScanFillPolygon {
    std::int16_t count = 0;
    std::int32_t xy[2 * kScanFillMaxVertices] = {};
};
// The move/draw sink: op 0 moves to x, y, op 1 draws to it; the answer is the routine's result.
inline constexpr int kScanFillMove = 0;
inline constexpr int kScanFillDraw = 1;
using ScanFillEmit = int (*)(void* context, int op, int x, int y);

// Fills the polygon with scan lines, then outlines it, through emit. Lines run along the longer direction
// (x and y swapped for the lines when the polygon is taller than wide by the aspect; emit always gets the
// polygon's own axes back); spans alternate direction line by line. Answers the last emit result, the
// break's result (1) when the user broke off, 0 for an empty polygon. More than kScanFillMaxVertices
// vertices end the program with a fatal report. fillDensity non-zero takes kScanFillDenseStep.
int PolygonScanFill(const ScanFillPolygon& polygon, ScanFillEmit emit, void* context, int aspect,
                    int fillDensity = 0);
// The second entry: forwards to PolygonScanFill.
int PolygonScanFillEntry(const ScanFillPolygon& polygon, ScanFillEmit emit, void* context, int aspect,
                         int fillDensity = 0);

// The display's line fill through PolygonScanFill for 3 to 10 vertices (the spans and outline as lines,
// spacing above 1 taking the dense step) → 1; 0 for other counts, which go to the display driver.
int RegionFillLinesScan(const int* vertices, int count, void (*line)(int x1, int y1, int x2, int y2),
                        int spacing);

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
