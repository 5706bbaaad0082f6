// View window and pixel mapping.
//
// A viewport's requested view (viewHeight, viewCentreX, viewCentreY, aspectRatio) becomes three windows:
// the displayed window (what the screen shows), the virtual window (what the display list covers, at a finer
// resolution than the screen when the virtual screen is on) and the margin window (the virtual window
// widened a little so that rounding never leaves it). Three coordinate spaces meet here: display
// coordinates (eye x and y), virtual pixels (the display lists' integers) and screen pixels (relative to the
// viewport, y upward). Everything works on CurrentViewport:
//
//     ViewportScreenLimits(1, 0);       // a new tiled viewport: pixel rectangle, aspect, window, files
//     ViewportComputeWindow(1);         // after a zoom or pan: windows, scales, the window layer told
//     if (ViewportWindowFromCentre() == 0) ...   // the new view can be shown from the display list
//     ViewToPixel(x, y, &px, &py);      // display -> virtual pixels
//     VirtualToScreenPixel(&px, &py);   // virtual -> screen pixels of the viewport
//
// The window layer (display/window_hooks.h) is told where viewports lie and which window they show; all
// its calls are skipped while it is not attached. Floating viewports of the paper layout take their pixel
// rectangle from their paper corners seen through OverallPaperView.
#pragma once

#include <climits>

#include <cstdint>

#include "database/tables/symbol_table.h"
#include "display/viewport.h"

namespace drafter {

struct Viewport;

// ---- Constants (ours; none is stored anywhere) -----------------------------------------------------------

constexpr double kViewHalf = 0.5;
// Added to an integer pixel before scaling back, so that a pixel maps to its centre.
constexpr double kPixelCentreOffset = 0.5;
// Corner fractions of tiled viewports: lows add it, highs subtract it, so neighbours never share a pixel.
constexpr double kCornerRoundingOffset = 0.5;
// The smallest view height per pixel: max(K2 x the coordinates' magnitude, K1). Below it the doubles no
// longer tell neighbouring pixels apart.
constexpr double kMinHeightPerPixel = 1e-12;    // K1
constexpr double kCoordinatePrecision = 1e-12;  // K2 (also the margin's share of the view height)
constexpr double kLargeScreenFitFactor = 2.0;   // K3, for virtual screens wider than 2^25
constexpr double kMarginMinimumPixels = 4.0;    // K4: the margin is at least this many smallest pixels
constexpr std::int64_t kLargeVirtualScreen = 33554432;
// Sizes of the virtual screen: without a window layer, and the preset handed to the layer.
constexpr std::int32_t kVirtualScreenDefault = 2147483646;
constexpr std::int32_t kVirtualScreenPreset = 2147483645;
// A floating viewport narrower or lower than this many pixels, or smaller than this many display units,
// cannot be shown.
constexpr int kFloatingViewportMinPixels = 10;
constexpr double kFloatingViewportMinSize = 1e-9;
// The box fitted when the extents are empty and the limits are a single point.
constexpr double kFitDefaultWidth = 12.0;
constexpr double kFitDefaultHeight = 9.0;
// The depth of the extents box made from the limits is +-(this x the limits' larger side).
constexpr double kFitLimitsDepthFactor = 0.5;
// The depth range of ExtentsCellRange starts from these.
constexpr double kDepthSentinelLow = 1e300;
constexpr double kDepthSentinelHigh = -1e300;
// ExtentsCellRange's answer when the rectangle misses the extents.
constexpr int kCellRangeMissed = -3;
// The spatial index's answer for "no index" (the first high index).
constexpr int kCellRangeNoIndex = -1;
// The negative codes of the index that the widening leaves alone.
constexpr int kCellCodeLowest = -5;
// Messages of this module and of the screen output front end.
constexpr int kViewWindowMessageGroup = 128;
constexpr int kViewWindowBadViewportItem = 4;
// The built-in text of item 4 (without a message file).
constexpr const char* kViewWindowBadViewportText =
    "A viewport record of the paper layout does not hold a paper-space viewport; it was skipped.\n";
// The colour of the viewport border lines (ScreenVectorDrawRaw's flags).
constexpr int kBorderLineFlags = 16;
// The colour bit added to pixel lines while unhighlighting.
constexpr int kUnhighlightBit = 0x1000;

// ---- Module state ---------------------------------------------------------------------------------------

// The width ViewportSetLimits used last.
extern double LastLimitWidth;
// The drawing area's aspect that ViewportAdaptToScreen saw last (0 before the first call).
extern double RememberedScreenAspect;

// ---- Windows and scales ----------------------------------------------------------------------------------

// Flags of ViewportComputeWindow.
constexpr int kWindowAllowVirtual = 1;  // the virtual screen may be used
constexpr int kWindowKeepVirtual = 2;   // only the limits are rebuilt from the virtual view
constexpr int kWindowDisplayFromVirtual = 4;
constexpr int kWindowNoNotify = 8;
constexpr int kWindowVirtualIsDisplay = 16;
constexpr int kWindowVirtualScaled = 32;  // the displayed view scaled by the integer screen ratio

// The displayed, virtual and margin windows and the scales of the current viewport → 0, or -1 when the view
// height had to be raised to the smallest the coordinates allow.
int ViewportComputeWindow(int flags);
// The displayed window from the displayed centre and height → 0 when it can be shown from the current
// display list (inside the virtual window, no finer than one virtual pixel per screen pixel), else -1.
int ViewportWindowFromCentre();
// The virtual pixel extents of the displayed window and the scale factors.
void ViewportPixelScale();
// limitWindow from the virtual view and an aspect.
void ViewportSetLimits(double aspect);

// ---- The maps ---------------------------------------------------------------------------------------------

// v rounded toward zero into out, clamped to the integer range → 0, or -1 when it was clamped. Inline: the
// grid maps every dot through it.
inline int PixelTruncate(double v, int* out) {
    if (!(v >= static_cast<double>(INT_MIN))) {
        *out = v > 0 ? INT_MAX : INT_MIN;
        return -1;
    }
    if (!(v < static_cast<double>(INT_MAX) + 1.0)) {
        *out = INT_MAX;
        return -1;
    }
    *out = static_cast<int>(v);  // the conversion rounds toward zero
    return 0;
}
// Display -> virtual pixels of viewport v, rounded toward zero (clamped to the integer range) → 0, or -1
// when a value was clamped. Inline: every drawn segment maps both its ends through it.
inline int ViewportEyeToPixel(const Viewport* v, double x, double y, int* px, int* py) {
    const int rx = PixelTruncate((x - v->marginWindow[0]) * v->virtualScaleX, px);
    const int ry = PixelTruncate((y - v->marginWindow[2]) * v->virtualScaleY, py);
    return (rx || ry) ? -1 : 0;
}
// Display -> virtual pixels, rounded toward zero (clamped to the integer range).
void ViewToPixel(double x, double y, int* px, int* py);
// Virtual pixel (its centre) -> display.
void PixelToView(int px, int py, double* x, double* y);
// Virtual pixels <-> screen pixels of the viewport, in place.
void VirtualToScreenPixel(int* x, int* y);
void ScreenToVirtualPixel(int* x, int* y);
// A screen pixel of the whole drawing area -> virtual pixels of the current viewport.
void ScreenPixelToVirtual(int x, int y, int* vx, int* vy);
// A screen pixel of the viewport (clamped to it) -> the 3-D point on the construction plane.
void PixelClampToViewport(int x, int y, Point3* point);
// A UCS-plane point -> virtual pixels; -> screen pixels of the drawing area.
void PixelOfPoint(const Point3* point, int* px, int* py);
void PixelOfPointScreen(const Point3* point, int* px, int* py);
// A user point -> its screen pixel and 1 when it lies in the displayed window; px = -1 and 0 otherwise.
int PixelOfPointVisible(const Point3* point, int* px, int* py);

// ---- Extents ------------------------------------------------------------------------------------------

// fit = {height, centreX, centreY, width} of the drawing's extents seen through the current view, widened
// to the aspect when it is non-zero → 1, or 0 when a corner lies behind the eye of a perspective view. An
// empty extents box takes the limits. The geometry library's ViewFitExtents reaches it once installed.
int ViewportFitExtents(double fit[4], double aspect);
// The six cell indices (low x, y, z, high x, y, z) of the spatial index that the display rectangle can touch;
// all kCellRangeMissed when it misses the extents.
void ExtentsCellRange(double x0, double y0, double x1, double y1, int cells[6]);

// ---- Placement ----------------------------------------------------------------------------------------

// The whole drawing area as the viewport's pixel rectangle, with its screen width and height.
void ViewportFullScreenRect(Viewport* viewport);
// The displayed view and pixel rectangle of a viewport of the paper layout → 0, or -1 when a floating
// viewport is too small to show. CurrentViewport is the same afterwards.
int ViewportDeriveParams(Viewport* viewport);
// Places the current tiled viewport from its corner fractions → the marker operation's result.
int ViewportScreenLimits(int newViewport, int keepScale);
// Adapts the requested view to a changed drawing-area aspect (keep), or zooms to the limits → the result
// of ViewportComputeWindow.
int ViewportAdaptToScreen(int keep);

// ---- The window layer -----------------------------------------------------------------------------------

void ViewportWindowPlace();
void ViewportSelectWindow();
void ViewportWindowNotify(int fitFlag);
void ViewportWindowQuery();

// ---- Drawing ----------------------------------------------------------------------------------------

// The current viewport's border, its pixel rectangle grown by margin (the paper layout redraws the
// viewport's entity instead unless margin is 2).
void ViewportDrawBorder(int margin);
// A line between two screen pixels of the viewport in the complementing mode.
void PixelLineDraw(int x0, int y0, int x1, int y1, int colour);

// ---- Table records ----------------------------------------------------------------------------------

// The default view block of a view or viewport table record: the paper limits at the drawing area's aspect.
void ViewBlockInitDefaults(ViewBlock* block);

// Installs ViewFitExtents and the display -> pixel map into the view geometry services and the default
// view block into the table records. Part of ViewportListInstall.
void ViewWindowInstall();

}  // namespace drafter
