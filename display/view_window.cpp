// View window and pixel mapping (view_window.h).
#include "display/view_window.h"
#include "database/tables/header_vars.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "display/display_services.h"
#include "display/later_parts.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "display/window_hooks.h"
#include "editing/viewport_words.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/view_geometry.h"
#include "geometry/view_services.h"
#include "input/input_services.h"

namespace drafter {

// Width of the limit window made last, for whichever viewport; ViewportComputeWindow reads it
// straight after SetLimits to store virtualAspect, so no other SetLimits call may come between.
double LastLimitWidth = 0.0;
// Screen aspect at the last ViewportAdaptToScreen; the initial 0 means none is known yet, and the
// view is then kept as it is.
double RememberedScreenAspect = 0.0;

namespace view_window_detail {

// The share ids handed to the window layer.
std::int16_t g_nextShareId = 0;

// Runs from 1 to 32767 and starts again at 1, so 0 is never handed out; ViewportWindowNotify
// relies on 0 meaning that no id was found yet.
std::int16_t FreshShareId() {
    g_nextShareId = static_cast<std::int16_t>(g_nextShareId == INT16_MAX ? 1 : g_nextShareId + 1);
    return g_nextShareId;
}

// A double truncated toward zero into the integer range (a value beyond it, or not a number, is clamped)
// → 0, or -1 when clamped.
int Trunc(double v) {
    // The value is returned and the status dropped, so a wild coordinate ends up as an extreme
    // pixel and the caller is not told.
    int out = 0;
    static_cast<void>(PixelTruncate(v, &out));
    return out;
}

// A screen size used as a divisor (a viewport not placed yet has none).
double Dim(std::uint32_t size) {
    return size ? static_cast<double>(size) : 1.0;
}

// In the tiled layout no viewport floats; in the paper layout each one does except the overall
// paper view.
int IsFloating(const Viewport* v) {
    return TiledLayout == 0 && v != &OverallPaperView;
}

int IsPerspective(const Viewport* v) {
    return (v->viewMode & kViewModePerspective) != 0;
}

int Perspective() {
    return IsPerspective(CurrentViewport);
}

void SetLimits(Viewport* v, double aspect) {
    const double width = v->virtualHeight * aspect;
    LastLimitWidth = width;
    v->limitWindow[0] = v->virtualCentreX - width * kViewHalf;
    v->limitWindow[1] = v->virtualCentreX + width * kViewHalf;
    v->limitWindow[2] = v->virtualCentreY - v->virtualHeight * kViewHalf;
    v->limitWindow[3] = v->virtualCentreY + v->virtualHeight * kViewHalf;
}

// The post-window step: the geometry's perspective values follow the new window.
void PostWindowStep() {
    UpdatePerspectiveParams();
}

// The extents box of the space the current viewport shows (paper for the overall view in the paper
// layout), with the paper extents grown by the floating viewports. An empty box takes the limits.
void ChosenExtents(Point3* lo, Point3* hi) {
    const int paper = TiledLayout == 0 && CurrentViewport == &OverallPaperView;
    SpaceBounds bounds;
    SpaceBoundsGet(paper, &bounds);
    *lo = bounds.extentsMin;
    *hi = bounds.extentsMax;
    if (paper) {
        double rect[4];
        // The loop has no bound of its own and ends only on the answer -2. An answer of 1 delivers
        // a rectangle to merge, -1 prints a message and goes on, and other answers are skipped
        // silently.
        for (int index = 2;; ++index) {
            const int r = DisplayViewportEntityRect(index, rect);
            if (r == -2) break;
            if (r == -1) {
                // A damaged drawing: the record is passed over, not trusted.
                ConsolePrint("%s", MsgTextOr(kViewWindowMessageGroup, kViewWindowBadViewportItem,
                                             kViewWindowBadViewportText));
                continue;
            }
            if (r != 1) continue;
            lo->x = std::min(lo->x, rect[0]);
            lo->y = std::min(lo->y, rect[1]);
            hi->x = std::max(hi->x, rect[2]);
            hi->y = std::max(hi->y, rect[3]);
            // Height 0 is merged with each rectangle because stored extents may start out
            // inverted: x and y would become valid, but an inverted z would still make the test
            // below discard the box.
            lo->z = std::min(lo->z, 0.0);
            hi->z = std::max(hi->z, 0.0);
        }
    }
    // The depth test is written negated so that a depth that is not a number also counts as empty.
    if (lo->x > hi->x || lo->y > hi->y || !(hi->z >= lo->z)) {
        const Point2 lmin = bounds.limitsMin, lmax = bounds.limitsMax;
        // Limits that differ in x or y give a box whose depth lies evenly about 0 and grows with
        // the longer side; two identical corners mean no limits, and the default sheet is used.
        if (lmin.x != lmax.x || lmin.y != lmax.y) {
            const double d = std::max(lmax.x - lmin.x, lmax.y - lmin.y) * kFitLimitsDepthFactor;
            *lo = Point3(lmin.x, lmin.y, -d);
            *hi = Point3(lmax.x, lmax.y, d);
        } else {
            *lo = Point3(0.0, 0.0, 0.0);
            *hi = Point3(kFitDefaultWidth, kFitDefaultHeight, 0.0);
        }
    }
}

// Bits 0, 1 and 2 of i pick the high side of x, y and z: 5 gives (hi.x, lo.y, hi.z), and 0 to 7
// visit all eight corners.
Point3 Corner(const Point3& lo, const Point3& hi, int i) {
    return Point3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
}

int FitExtentsService(double* out, double aspect) {
    return ViewportFitExtents(out, aspect);
}

// Two viewports share a virtual screen when they look at the same view.
int SameView(Viewport* a, Viewport* b) {
    // Values are compared exactly, with no tolerance. Centre and height are left out, so two
    // viewports that differ only by pan or zoom still count as the same view.
    return a->viewTarget.x == b->viewTarget.x && a->viewTarget.y == b->viewTarget.y &&
           a->viewTarget.z == b->viewTarget.z && a->viewDirection().x == b->viewDirection().x &&
           a->viewDirection().y == b->viewDirection().y && a->viewDirection().z == b->viewDirection().z &&
           a->viewMode == b->viewMode && a->backClip() == b->backClip() && a->frontClip() == b->frontClip() &&
           a->twistAngle == b->twistAngle && a->lensLength() == b->lensLength();
}

// Answers -1 and leaves px and py alone when no viewport is current.
int EyeToPixelService(double x, double y, int* px, int* py) {
    const Viewport* v = CurrentViewport;
    if (!v) return -1;
    return ViewportEyeToPixel(v, x, y, px, py);
}

}  // namespace view_window_detail

namespace vwd = view_window_detail;

// ---- Windows and scales ----------------------------------------------------------------------------------

void ViewportSetLimits(double aspect) {
    if (CurrentViewport) vwd::SetLimits(CurrentViewport, aspect);
}

// The status is dropped here, so without a current viewport px and py keep whatever the caller had
// in them.
void ViewToPixel(double x, double y, int* px, int* py) {
    static_cast<void>(vwd::EyeToPixelService(x, y, px, py));
}

// Virtual pixels are counted from the low corner of the margin window, not of the limit window.
// The offset puts the answer inside the pixel instead of on its edge. A current viewport is
// required.
void PixelToView(int px, int py, double* x, double* y) {
    const Viewport* v = CurrentViewport;
    *x = (px + kPixelCentreOffset) * v->unitsPerVirtualPixelX + v->marginWindow[0];
    *y = (py + kPixelCentreOffset) * v->unitsPerVirtualPixelY + v->marginWindow[2];
}

// Converts in place, and the result is relative to the viewport's own corner, so callers add
// pixelX0 and pixelY0 for a screen position. With the window starting at virtual pixel 100 and a
// scale of 2, 130 becomes 60.
void VirtualToScreenPixel(int* x, int* y) {
    const Viewport* v = CurrentViewport;
    *x = vwd::Trunc((static_cast<double>(*x) - v->windowPixelX0) * v->screenPerVirtualX);
    *y = vwd::Trunc((static_cast<double>(*y) - v->windowPixelY0) * v->screenPerVirtualY);
}

// The way back, also in place, from a pixel relative to the viewport's corner. The offset is added
// before scaling so that the answer falls within the block of virtual pixels the screen pixel
// covers.
void ScreenToVirtualPixel(int* x, int* y) {
    const Viewport* v = CurrentViewport;
    *x =
        vwd::Trunc((*x + kPixelCentreOffset) * v->pixelExtentX / vwd::Dim(v->screenWidth) + v->windowPixelX0);
    *y = vwd::Trunc((*y + kPixelCentreOffset) * v->pixelExtentY / vwd::Dim(v->screenHeight) +
                    v->windowPixelY0);
}

// Sets the window from the display centre and height, then tests whether the present virtual
// pixels can show it. The window stays set even when the answer is -1; ViewportComputeWindow
// ignores the answer. The margin window and virtual scales must be up to date before the call.
int ViewportWindowFromCentre() {
    Viewport* v = CurrentViewport;
    const double half = v->displayHeight * kViewHalf;
    const double halfWidth = half * v->aspectRatio();
    v->windowXMin() = v->displayCentreX - halfWidth;
    v->windowXMax() = v->displayCentreX + halfWidth;
    v->windowYMin() = v->displayCentreY - half;
    v->windowYMax() = v->displayCentreY + half;
    if (!v->virtualScreenOn) {
        int x0, y0, x1, y1;
        ViewToPixel(v->windowXMin(), v->windowYMin(), &x0, &y0);
        ViewToPixel(v->windowXMax(), v->windowYMax(), &x1, &y1);
        // Without a virtual screen the two kinds of pixel must match one to one: a viewport 800
        // pixels wide needs its window to run from pixel 0 to 799.
        if (x0 != 0 || y0 != 0 || x1 != static_cast<int>(v->screenWidth) - 1 ||
            y1 != static_cast<int>(v->screenHeight) - 1)
            return -1;
    }
    if (v->windowXMin() < v->limitWindow[0] || v->windowXMax() > v->limitWindow[1] ||
        v->windowYMin() < v->limitWindow[2] || v->windowYMax() > v->limitWindow[3])
        return -1;
    // The window must span at least one virtual pixel for each screen pixel: 600 rows at 0.01
    // units each need a display height of 6 or more. The width test below is negated so that a
    // value that is not a number fails too.
    if (v->screenHeight * v->unitsPerVirtualPixelY > v->displayHeight) return -1;
    if (!(v->aspectRatio() * v->displayHeight >= v->screenWidth * v->unitsPerVirtualPixelX)) return -1;
    return 0;
}

// Derives the virtual-to-screen mapping from the window now set, so it must run after the window
// and the virtual scales; the perspective values are refreshed last because they follow the
// window.
void ViewportPixelScale() {
    Viewport* v = CurrentViewport;
    ViewToPixel(v->windowXMin(), v->windowYMin(), &v->windowPixelX0, &v->windowPixelY0);
    ViewToPixel(v->windowXMax(), v->windowYMax(), &v->windowPixelX1, &v->windowPixelY1);
    // Both end pixels belong to the window, hence the added one: 100 to 299 is 200 virtual pixels,
    // and shown on 100 screen pixels that gives a scale of 0.5.
    v->pixelExtentX = v->windowPixelX1 - v->windowPixelX0 + 1;
    v->pixelExtentY = v->windowPixelY1 - v->windowPixelY0 + 1;
    const double w = vwd::Dim(v->screenWidth), h = vwd::Dim(v->screenHeight);
    v->screenPerVirtualX = w / (v->pixelExtentX ? v->pixelExtentX : 1);
    v->screenPerVirtualY = h / (v->pixelExtentY ? v->pixelExtentY : 1);
    // This ratio runs the other way, virtual pixels per screen pixel, and takes the smaller axis:
    // 2 across and 1.5 up give 1.5.
    v->pixelScaleMin = std::min(v->pixelExtentY / h, v->pixelExtentX / w);
    v->unitsPerPixelX = (v->windowXMax() - v->windowXMin()) / w;
    v->unitsPerPixelY = (v->windowYMax() - v->windowYMin()) / h;
    vwd::PostWindowStep();
}

// Rebuilds the window and pixel mapping of the current viewport. The order matters: virtual pixel
// counts, display and virtual height, limit window, margin window, scales, visible window and
// pixel scale each read what came before. Answers -1 when the view height had to be raised to its
// floor, else 0, also without a viewport.
int ViewportComputeWindow(int flags) {
    Viewport* v = CurrentViewport;
    if (!v) return 0;
    int result = 0;
    // The paper layout never uses the virtual screen.
    if (TiledLayout == 0) flags &= ~kWindowAllowVirtual;
    // The virtual screen needs the caller's flag, fastZoom and a view without perspective; if one
    // is lacking, virtual pixels are simply the screen's.
    v->virtualScreenOn =
        static_cast<std::int16_t>((flags & kWindowAllowVirtual) && v->fastZoom && !vwd::IsPerspective(v));
    // Kept because ViewportPixelScale overwrites it; it is put back near the end when the virtual
    // screen is off.
    const double savedScaleMin = v->pixelScaleMin;
    if (v->viewKind <= kViewKindRotated && v->virtualScreenOn) {
        v->virtualPixelsX = v->virtualScreenWidth;
        v->virtualPixelsY = v->virtualScreenHeight;
    } else {
        v->virtualPixelsX = v->screenWidth;
        v->virtualPixelsY = v->screenHeight;
    }
    // The smallest height one pixel may stand for. It grows with the larger centre coordinate,
    // because doubles far from the origin have fewer digits left for small steps: a centre of
    // (3000000, -5000000) uses 5000000.
    const double least =
        std::max(kCoordinatePrecision * std::max(std::fabs(v->viewCentreX), std::fabs(v->viewCentreY)),
                 kMinHeightPerPixel);
    // With kWindowKeepVirtual this whole block is skipped, so the display and virtual centre and
    // height must already be valid from an earlier run.
    if (!(flags & kWindowKeepVirtual)) {
        double pixels = v->screenHeight;
        // The rows of a floating viewport are counted from its full paper height, because
        // screenHeight is renewed only later by ViewportDeriveParams and shrinks where the
        // viewport is clipped: 4 paper units at 0.01 per pixel are 400 rows.
        if (vwd::IsFloating(v) && OverallPaperView.unitsPerPixelY > 0.0)
            pixels = (v->cornerY1 - v->cornerY0) / OverallPaperView.unitsPerPixelY;
        // For 500 rows and a floor of 0.001, a height of 0.2 is raised to 0.5 and the answer
        // becomes -1.
        if (pixels > 0.0 && v->viewHeight() / pixels < least) {
            v->viewHeight() = pixels * least;
            result = -1;
        }
        if (flags & kWindowDisplayFromVirtual) {
            v->displayCentreX = v->virtualCentreX;
            v->displayCentreY = v->virtualCentreY;
            v->displayHeight = v->virtualHeight;
        } else {
            // The view is the starting point. If ViewportDeriveParams succeeds, the virtual values
            // take over the display's, which for a floating viewport describe the clipped part; if
            // it fails, they stay at the view's.
            v->virtualCentreX = v->viewCentreX;
            v->virtualCentreY = v->viewCentreY;
            v->virtualHeight = v->viewHeight();
            if (ViewportDeriveParams(v) == 0) {
                v->virtualCentreX = v->displayCentreX;
                v->virtualCentreY = v->displayCentreY;
                v->virtualHeight = v->displayHeight;
            }
        }
        if (v->virtualScreenOn) {
            const std::uint32_t sw = v->screenWidth ? v->screenWidth : 1;
            const std::uint32_t sh = v->screenHeight ? v->screenHeight : 1;
            // Whole-number division, smaller axis: a virtual screen of 4000 by 3000 over a
            // viewport of 1000 by 800 gives min(4, 3) = 3. Zero screen sizes were replaced by 1
            // above.
            const std::uint32_t ratio = std::min(static_cast<std::uint32_t>(v->virtualScreenWidth) / sw,
                                                 static_cast<std::uint32_t>(v->virtualScreenHeight) / sh);
            if (flags & kWindowVirtualScaled) {
                // Spends all the spare pixels on area: with a ratio of 3 the virtual screen is
                // three display heights tall.
                v->virtualHeight = v->displayHeight * ratio;
                v->virtualCentreX = v->displayCentreX;
                v->virtualCentreY = v->displayCentreY;
            } else if (flags & kWindowVirtualIsDisplay) {
                // Spends all the spare pixels on detail: the virtual screen covers just the
                // display window.
                v->virtualHeight = v->displayHeight;
                v->virtualCentreX = v->displayCentreX;
                v->virtualCentreY = v->displayCentreY;
            } else {
                // The square root splits the spare pixels between area and detail: a ratio of 4
                // gives twice the height to pan in and still about two virtual pixels for each
                // screen pixel.
                v->virtualHeight = std::sqrt(static_cast<double>(ratio)) * v->virtualHeight;
                double fit[4];
                if (ViewportFitExtents(fit, 0.0)) {
                    const double half = v->displayHeight * kViewHalf;
                    const double halfWidth = half * v->aspectRatio();
                    // The box that holds both the display window and the extents; fit carries
                    // height, centre x, centre y and width in that order.
                    const double x0 = std::min(v->displayCentreX - halfWidth, fit[1] - fit[3] * kViewHalf);
                    const double x1 = std::max(v->displayCentreX + halfWidth, fit[1] + fit[3] * kViewHalf);
                    const double y0 = std::min(v->displayCentreY - half, fit[2] - fit[0] * kViewHalf);
                    const double y1 = std::max(v->displayCentreY + half, fit[2] + fit[0] * kViewHalf);
                    // The height that holds this box at the viewport's aspect: 30 wide and 10 high
                    // at aspect 1.5 needs 20.
                    double h = std::max(y1 - y0, (x1 - x0) / v->aspectRatio());
                    if (v->virtualScreenWidth > kLargeVirtualScreen) h *= kLargeScreenFitFactor;
                    // The box is used only to shrink the virtual screen, which gains detail; when
                    // the box does not fit, the virtual screen stays centred as it was.
                    if (v->virtualHeight >= h) {
                        v->virtualHeight = h;
                        v->virtualCentreX = (x0 + x1) * kViewHalf;
                        v->virtualCentreY = (y0 + y1) * kViewHalf;
                    }
                }
            }
        }
        // The floor is applied again for virtual pixels, which can outnumber the screen rows
        // tested above.
        v->virtualHeight = std::max(v->virtualHeight, v->virtualPixelsY * least);
    }
    if (flags & kWindowKeepVirtual) {
        // Uses the aspect stored by an earlier run, so the limit window keeps its shape even if
        // the viewport's own aspect has changed since.
        vwd::SetLimits(v, v->virtualAspect);
    } else {
        vwd::SetLimits(v, v->aspectRatio());
        v->virtualAspect = v->virtualHeight != 0.0 ? LastLimitWidth / v->virtualHeight : v->aspectRatio();
    }
    // The margin window is slightly larger than the limits, so a point on their upper edge falls
    // just below the pixel count: in 800 pixels it lands in pixel 799 and not at 800.
    const double margin = std::max(v->viewHeight() * kCoordinatePrecision, least * kMarginMinimumPixels);
    v->marginWindow[0] = v->limitWindow[0] - margin;
    v->marginWindow[1] = v->limitWindow[1] + margin;
    v->marginWindow[2] = v->limitWindow[2] - margin;
    v->marginWindow[3] = v->limitWindow[3] + margin;
    const double px = v->virtualPixelsX > 0.0 ? v->virtualPixelsX : 1.0;
    const double py = v->virtualPixelsY > 0.0 ? v->virtualPixelsY : 1.0;
    v->unitsPerVirtualPixelX = (v->marginWindow[1] - v->marginWindow[0]) / px;
    v->unitsPerVirtualPixelY = (v->marginWindow[3] - v->marginWindow[2]) / py;
    v->virtualScaleX = 1.0 / v->unitsPerVirtualPixelX;
    v->virtualScaleY = 1.0 / v->unitsPerVirtualPixelY;
    static_cast<void>(ViewportWindowFromCentre());
    // A frozen scale keeps the window pixels and the screen-per-virtual factors as they are, while
    // the units per pixel below are refreshed in either case.
    if (!v->pixelScaleFrozen) ViewportPixelScale();
    v->unitsPerPixelX = std::fabs(v->windowXMax() - v->windowXMin()) / vwd::Dim(v->screenWidth);
    v->unitsPerPixelY = std::fabs(v->windowYMax() - v->windowYMin()) / vwd::Dim(v->screenHeight);
    vwd::PostWindowStep();
    if (!v->virtualScreenOn) v->pixelScaleMin = savedScaleMin;
    if (!(flags & kWindowNoNotify)) ViewportWindowNotify(v->virtualScreenOn == 0 ? 1 : 0);
    return result;
}

// ---- The maps ---------------------------------------------------------------------------------------------

void ScreenPixelToVirtual(int x, int y, int* vx, int* vy) {
    *vx = x - CurrentViewport->pixelX0;
    *vy = y - CurrentViewport->pixelY0;
    // The viewport's corner was subtracted first because the conversion expects pixels relative to
    // it.
    ScreenToVirtualPixel(vx, vy);
}

void PixelClampToViewport(int x, int y, Point3* point) {
    const Viewport* v = CurrentViewport;
    // The inner maximum keeps the upper bound from dropping to -1 for a viewport of size 0;
    // std::clamp is undefined when its bounds are reversed.
    x = std::clamp(x, 0, std::max(0, static_cast<int>(v->screenWidth) - 1));
    y = std::clamp(y, 0, std::max(0, static_cast<int>(v->screenHeight) - 1));
    ScreenToVirtualPixel(&x, &y);
    double vx, vy;
    PixelToView(x, y, &vx, &vy);
    PointFromScreenXY(vx, vy, point);
}

// Gives virtual pixels, not screen pixels, and applies the view matrix without any perspective
// step; PixelOfPointVisible is the one that includes perspective.
void PixelOfPoint(const Point3* point, int* px, int* py) {
    Point3 world, eye;
    PointUcsPlaneToWorld(point, &world);
    TransformPoint(&eye, &world, &CurrentViewport->viewMatrix(), 1);
    ViewToPixel(eye.x, eye.y, px, py);
}

void PixelOfPointScreen(const Point3* point, int* px, int* py) {
    PixelOfPoint(point, px, py);
    VirtualToScreenPixel(px, py);
    *px += CurrentViewport->pixelX0;
    *py += CurrentViewport->pixelY0;
}

// Maps the point with perspective and tests it against the visible window. A point that fails the
// perspective step or lies outside answers 0 with px set to -1 and py unchanged; otherwise both
// are screen pixels.
int PixelOfPointVisible(const Point3* point, int* px, int* py) {
    Viewport* v = CurrentViewport;
    Point3 eye, seen;
    PointToEye(point, &eye);
    if (!ViewportApplyPerspective(&eye, &seen) || seen.x < v->windowXMin() || seen.x > v->windowXMax() ||
        seen.y < v->windowYMin() || seen.y > v->windowYMax()) {
        *px = -1;
        return 0;
    }
    ViewToPixel(seen.x, seen.y, px, py);
    VirtualToScreenPixel(px, py);
    *px += v->pixelX0;
    *py += v->pixelY0;
    return 1;
}

// ---- Extents ------------------------------------------------------------------------------------------

int ViewportFitExtents(double fit[4], double aspect) {
    Viewport* v = CurrentViewport;
    if (!v) return 0;
    Point3 lo, hi;
    vwd::ChosenExtents(&lo, &hi);
    // The box starts inside out so that the first corner sets all four sides. All eight corners
    // are needed, since in a turned view a different one may be outermost on each side.
    double xMin = kDepthSentinelLow, yMin = kDepthSentinelLow;
    double xMax = kDepthSentinelHigh, yMax = kDepthSentinelHigh;
    for (int i = 0; i < 8; ++i) {
        const Point3 corner = vwd::Corner(lo, hi, i);
        Point3 eye;
        TransformPoint(&eye, &corner, &v->viewMatrix(), 1);
        if (vwd::IsPerspective(v)) {
            // A corner this close to the eye, or behind it, has no usable projection, so the whole
            // fit is refused and the caller keeps its own window.
            if (eye.z > v->eyeDistance() * kViewportEyeFactor) return 0;
            PerspectivePoint(&eye);
        }
        xMin = std::min(xMin, eye.x);
        xMax = std::max(xMax, eye.x);
        yMin = std::min(yMin, eye.y);
        yMax = std::max(yMax, eye.y);
    }
    double height = yMax - yMin, width = xMax - xMin;
    // Only ever grows a side to reach the aspect: 30 by 10 at 1.5 becomes 30 by 20, and 10 by 10
    // becomes 15 by 10. An aspect of 0 asks for the bare box.
    if (aspect != 0.0) {
        height = std::max(width / aspect, height);
        width = height * aspect;
    }
    fit[0] = height;
    // The centre is measured from the low corner with the grown size, so added room lies to the
    // right of and above the extents.
    fit[1] = xMin + width / 2;
    fit[2] = yMin + height / 2;
    fit[3] = width;
    return 1;
}

// Turns an eye-coordinate window into the range of spatial cells to search. The window is given
// the depth of the extents, carried back to world coordinates, cut against the extents and passed
// to the index; cells receives three low and then three high numbers. The range is a bounding box,
// so it may include cells the window does not touch.
void ExtentsCellRange(double x0, double y0, double x1, double y1, int cells[6]) {
    Viewport* v = CurrentViewport;
    const int paper = TiledLayout == 0 && v == &OverallPaperView;
    SpaceBounds bounds;
    SpaceBoundsGet(paper, &bounds);
    const Point3 lo = bounds.extentsMin, hi = bounds.extentsMax;
    double lower = kDepthSentinelLow, upper = kDepthSentinelHigh;
    for (int i = 0; i < 8; ++i) {
        const Point3 corner = vwd::Corner(lo, hi, i);
        Point3 eye;
        TransformPoint(&eye, &corner, &v->viewMatrix(), 1);
        lower = std::min(lower, eye.z);
        upper = std::max(upper, eye.z);
    }
    if (v->viewMode & (kViewModePerspective | kViewModeFrontClip))
        lower = std::min(lower, v->geometry.frontClipDepth);
    if (v->viewMode & kViewModeBackClip) upper = std::max(upper, v->geometry.backClipDepth);
    Point3 bmin(kDepthSentinelLow, kDepthSentinelLow, kDepthSentinelLow);
    Point3 bmax(kDepthSentinelHigh, kDepthSentinelHigh, kDepthSentinelHigh);
    for (int i = 0; i < 8; ++i) {
        Point3 eye((i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? upper : lower);
        // The perspective is undone for each corner at its own depth, because the visible region
        // does not keep one width from front to back.
        if (vwd::IsPerspective(v)) PerspectivePointToEye(&eye);
        Point3 world;
        TransformPoint(&world, &eye, &v->inverseViewMatrix(), 1);
        bmin = Point3(std::min(bmin.x, world.x), std::min(bmin.y, world.y), std::min(bmin.z, world.z));
        bmax = Point3(std::max(bmax.x, world.x), std::max(bmax.y, world.y), std::max(bmax.z, world.z));
    }
    // A window wholly beside the extents marks all six cells as missed and never asks the index.
    if (bmax.x < lo.x || bmin.x > hi.x || bmax.y < lo.y || bmin.y > hi.y || bmax.z < lo.z || bmin.z > hi.z) {
        for (int i = 0; i < 6; ++i) cells[i] = kCellRangeMissed;
        return;
    }
    const double box[6] = {std::max(bmin.x, lo.x), std::max(bmin.y, lo.y), std::max(bmin.z, lo.z),
                           std::min(bmax.x, hi.x), std::min(bmax.y, hi.y), std::min(bmax.z, hi.z)};
    DisplaySpatialCellRange(paper, box, cells);
    // Returns before the widening below, which would alter the marker.
    if (cells[3] == kCellRangeNoIndex) return;
    // Widens the range by one cell on each side. Cell 0 has no lower neighbour and stays.
    for (int i = 0; i < 3; ++i)
        if (cells[i] != 0) --cells[i];
    // High values from kCellCodeLowest to -1 are codes, not cell numbers, and must pass through
    // unchanged.
    for (int i = 3; i < 6; ++i)
        if (cells[i] < kCellCodeLowest || cells[i] > -1) ++cells[i];
}

// ---- Placement ----------------------------------------------------------------------------------------

void ViewportFullScreenRect(Viewport* v) {
    v->pixelX0 = 0;
    v->pixelY0 = 0;
    v->pixelX1 = ScreenMaxX();
    v->pixelY1 = ScreenMaxY();
    // ScreenMaxX is the last pixel, not the count: 1919 makes a width of 1920.
    v->screenWidth = static_cast<std::uint32_t>(ScreenMaxX() + 1);
    v->screenHeight = static_cast<std::uint32_t>(ScreenMaxY() + 1);
}

// Finds the pixel rectangle and display window of the given viewport. CurrentViewport is switched
// on the way, since ViewToPixel works on the current one, and is restored before each return.
// Answers -1 when a floating viewport comes out too small; its pixel rectangle is then already
// updated, but its display centre, height and aspect are not.
int ViewportDeriveParams(Viewport* viewport) {
    Viewport* const saved = CurrentViewport;
    CurrentViewport = viewport;
    Viewport* v = viewport;
    int result = 0;
    if (TiledLayout != 0 || v == &OverallPaperView) {
        v->displayHeight = v->viewHeight();
        v->displayCentreX = v->viewCentreX;
        v->displayCentreY = v->viewCentreY;
        if (TiledLayout == 0) {
            ViewportFullScreenRect(v);
            v->aspectRatio() = ScreenAspect();
        }
        CurrentViewport = saved;
        return 0;
    }
    // A floating viewport: its paper rectangle and the model window it shows.
    const Viewport& overall = OverallPaperView;
    double corner[4] = {v->cornerX0, v->cornerY0, v->cornerX1, v->cornerY1};
    const double paperHeight = corner[3] - corner[1];
    const double a = paperHeight != 0.0 ? (corner[2] - corner[0]) / paperHeight : 0.0;
    // The model window of the whole paper rectangle, before clipping, in the same side order as
    // corner so that one loop can adjust both.
    double win[4] = {v->viewCentreX - a * v->viewHeight() / 2, v->viewCentreY - v->viewHeight() / 2,
                     v->viewCentreX + a * v->viewHeight() / 2, v->viewCentreY + v->viewHeight() / 2};
    // Model units per paper unit: a view height of 100 on 4 units of paper gives 25.
    const double s = paperHeight != 0.0 ? v->viewHeight() / paperHeight : 0.0;
    const double edge[4] = {overall.geometry.windowMin.x, overall.geometry.windowMin.y,
                            overall.geometry.windowMax.x, overall.geometry.windowMax.y};
    const int clipped[4] = {corner[0] < overall.marginWindow[0], corner[1] < overall.marginWindow[2],
                            !(corner[2] < overall.marginWindow[1]), !(corner[3] < overall.marginWindow[3])};
    // Cuts the paper rectangle back to the paper window and the model window by the matching
    // amount: a left side 2 paper units outside, at 25 model units each, moves the model side by
    // 50. The scale therefore stays the same.
    for (int i = 0; i < 4; ++i) {
        if (!clipped[i]) continue;
        win[i] += (edge[i] - corner[i]) * s;
        corner[i] = edge[i];
    }
    // The corners are paper coordinates, so the overall view has to be current while they are
    // mapped.
    CurrentViewport = &OverallPaperView;
    int px0, py0, px1, py1;
    ViewToPixel(corner[0], corner[1], &px0, &py0);
    ViewToPixel(corner[2], corner[3], &px1, &py1);
    // Model units per screen pixel: 0.01 paper units per pixel times 25 is 0.25.
    const double step = overall.unitsPerPixelY * s;
    CurrentViewport = v;
    // Moves each unclipped side one pixel inward to leave room for the border, and the model
    // window by one pixel's worth with it. A clipped side has its border off the paper window and
    // stays put.
    if (DisplayFloatingBorderShown()) {
        const int dir[4] = {1, 1, -1, -1};
        int* const pix[4] = {&px0, &py0, &px1, &py1};
        for (int i = 0; i < 4; ++i) {
            if (clipped[i]) continue;
            *pix[i] += dir[i];
            win[i] += dir[i] * step;
        }
    }
    v->pixelX0 = px0;
    v->pixelY0 = py0;
    v->pixelX1 = px1;
    v->pixelY1 = py1;
    const int w = px1 - px0 + 1, h = py1 - py0 + 1;
    v->screenWidth = static_cast<std::uint32_t>(std::max(w, 0));
    v->screenHeight = static_cast<std::uint32_t>(std::max(h, 0));
    const double ww = win[2] - win[0], wh = win[3] - win[1];
    if (w < kFloatingViewportMinPixels || h < kFloatingViewportMinPixels || ww < kFloatingViewportMinSize ||
        wh < kFloatingViewportMinSize) {
        result = -1;
    } else {
        v->displayHeight = wh;
        v->aspectRatio() = ww / wh;
        v->displayCentreX = (win[0] + win[2]) * kViewHalf;
        v->displayCentreY = (win[1] + win[3]) * kViewHalf;
    }
    CurrentViewport = saved;
    return result;
}

// Places the current viewport from its corner fractions of the screen, adapts the view to the new
// shape and rebuilds matrix and window. With keepScale the view height follows the pixel size;
// without it the low left corner of the view is held.
int ViewportScreenLimits(int newViewport, int keepScale) {
    Viewport* v = CurrentViewport;
    if (!v) return 0;
    const int maxX = ScreenMaxX(), maxY = ScreenMaxY();
    // Exactly the full screen is handled apart, so the rounding below cannot cost it an edge
    // pixel.
    if (v->cornerX0 == 0.0 && v->cornerY0 == 0.0 && v->cornerX1 == 1.0 && v->cornerY1 == 1.0) {
        v->pixelX0 = 0;
        v->pixelY0 = 0;
        v->pixelX1 = maxX;
        v->pixelY1 = maxY;
    } else {
        // Low corners are rounded with the offset added and high corners with it subtracted, which
        // pulls two viewports sharing an edge to opposite sides of it.
        v->pixelX0 = vwd::Trunc(maxX * v->cornerX0 + kCornerRoundingOffset);
        v->pixelY0 = vwd::Trunc(maxY * v->cornerY0 + kCornerRoundingOffset);
        v->pixelX1 = vwd::Trunc(v->cornerX1 * maxX - kCornerRoundingOffset);
        v->pixelY1 = vwd::Trunc(v->cornerY1 * maxY - kCornerRoundingOffset);
    }
    // Read before the sizes are overwritten, since the scale factors below compare old with new.
    const double oldWidth = v->screenWidth, oldHeight = v->screenHeight;
    v->screenWidth = static_cast<std::uint32_t>(std::max(v->pixelX1 - v->pixelX0 + 1, 1));
    v->screenHeight = static_cast<std::uint32_t>(std::max(v->pixelY1 - v->pixelY0 + 1, 1));
    ViewportWindowPlace();
    // The viewport's share of the width over its share of the height, times the screen's aspect:
    // the left half of a 1.6 screen gives 0.5 / 1 x 1.6 = 0.8.
    const double m = (v->screenWidth / (maxX + 1.0)) / (v->screenHeight / (maxY + 1.0)) * ScreenAspect();
    const double o = v->aspectRatio();
    if (keepScale) {
        v->aspectRatio() = m;
        // Going from 400 to 600 rows turns a view height of 10 into 15, so the units per pixel
        // stay. When the height grows by more than the width, the factor comes from the width and
        // the two aspects. An unknown old size counts as no change.
        double r = oldHeight > 0.0 ? v->screenHeight / oldHeight : 1.0;
        const double t = oldWidth > 0.0 ? v->screenWidth / oldWidth : 1.0;
        if (r > t) r = o * t / m;
        v->viewHeight() *= r;
    } else {
        const double left = v->viewCentreX - v->viewHeight() * o * kViewHalf;
        const double bottom = v->viewCentreY - v->viewHeight() * kViewHalf;
        v->aspectRatio() = m;
        // Raises the height when the shape gets narrower, so the old width remains in view: from
        // aspect 2 to 1, a height of 10 becomes 20. It never lowers the height.
        v->viewHeight() = std::max(v->viewHeight(), o / m * v->viewHeight());
        if (!vwd::IsPerspective(v)) {
            v->viewCentreX = left + v->viewHeight() * m * kViewHalf;
            v->viewCentreY = bottom + v->viewHeight() * kViewHalf;
        }
    }
    if (newViewport) {
        v->layerBits = nullptr;
        v->layerBitsLength = 0;
    }
    // Must come before the window is computed, because fitting the extents there goes through this
    // matrix.
    ViewportBuildViewMatrix();
    static_cast<void>(ViewportComputeWindow(kWindowAllowVirtual));
    if (newViewport && v != &OverallPaperView) {
        static_cast<void>(ViewportWordsCreate());
        DisplayListFileCreate();
    }
    v->hookValue = 0;
    return ViewportMarkerState('I');
}

// Adjusts the current view to the screen's aspect. With keep, the view's low left corner is held
// when the aspect has changed; without it, the view is set to show the space's limits. Both ways
// remember the aspect for the next call.
int ViewportAdaptToScreen(int keep) {
    Viewport* v = CurrentViewport;
    if (!v) return 0;
    const double aspect = ScreenAspect();
    if (keep) {
        if (RememberedScreenAspect != aspect && RememberedScreenAspect != 0.0) {
            v->virtualHeight = v->viewHeight();
            v->virtualCentreX = v->viewCentreX;
            v->virtualCentreY = v->viewCentreY;
            // Rebuilds the old view's window at the old aspect, just to obtain its low left corner
            // for the new centre below.
            vwd::SetLimits(v, RememberedScreenAspect);
            if (aspect < RememberedScreenAspect)
                v->viewHeight() = RememberedScreenAspect * v->viewHeight() / aspect;
            v->viewCentreX = v->aspectRatio() * v->viewHeight() / 2 + v->limitWindow[0];
            v->viewCentreY = v->viewHeight() / 2 + v->limitWindow[2];
        }
    } else {
        SpaceBounds bounds;
        SpaceBoundsGet(TiledLayout == 0 && v == &OverallPaperView, &bounds);
        const double w = bounds.limitsMax.x - bounds.limitsMin.x, h = bounds.limitsMax.y - bounds.limitsMin.y;
        // Limits of 12 by 9 on a 1.6 screen give max(7.5, 9) = 9, so both sides fit.
        v->viewHeight() = std::max(w / aspect, h);
        v->viewCentreX = bounds.limitsMin.x + v->aspectRatio() * v->viewHeight() / 2;
        v->viewCentreY = bounds.limitsMin.y + v->viewHeight() / 2;
    }
    RememberedScreenAspect = aspect;
    return ViewportComputeWindow(kWindowAllowVirtual);
}

// ---- The window layer -----------------------------------------------------------------------------------

void ViewportWindowPlace() {
    Viewport* v = CurrentViewport;
    if (!v) return;
    const WindowHooks& hooks = WindowHooksGet();
    // With no window layer nothing can limit the virtual screen, so it takes the default size.
    if (!hooks.attached) {
        v->virtualScreenWidth = v->virtualScreenHeight = kVirtualScreenDefault;
        return;
    }
    int w = kVirtualScreenPreset, h = kVirtualScreenPreset;
    if (hooks.place) hooks.place(v->number, v->pixelX0, v->pixelY0, v->pixelX1, v->pixelY1, &w, &h);
    // Widened before the increment: the layer may answer the largest integer.
    const std::int64_t width = static_cast<std::int64_t>(w) + 1, height = static_cast<std::int64_t>(h) + 1;
    // The layer's answers are last pixel numbers, made into sizes above. A size smaller than the
    // viewport or beyond the default is refused, and the virtual screen becomes as large as the
    // viewport itself.
    if (width < v->screenWidth || height < v->screenHeight || width > kVirtualScreenDefault ||
        height > kVirtualScreenDefault) {
        v->virtualScreenWidth = static_cast<std::int32_t>(v->screenWidth);
        v->virtualScreenHeight = static_cast<std::int32_t>(v->screenHeight);
    } else {
        v->virtualScreenWidth = static_cast<std::int32_t>(width);
        v->virtualScreenHeight = static_cast<std::int32_t>(height);
    }
}

void ViewportSelectWindow() {
    const WindowHooks& hooks = WindowHooksGet();
    if (CurrentViewport && hooks.attached && hooks.select) hooks.select(CurrentViewport->number);
}

void ViewportWindowNotify(int fitFlag) {
    Viewport* v = CurrentViewport;
    const WindowHooks& hooks = WindowHooksGet();
    if (!v || !hooks.attached) return;
    const double xMin = v->limitWindow[0], yMin = v->limitWindow[2];
    double xMax = v->limitWindow[1], yMax = v->limitWindow[3];
    // Stretches the range from the low corner to the whole virtual screen at unchanged units per
    // pixel: 10 units over 500 screen pixels become 40 over 2000 virtual ones.
    if (fitFlag) {
        xMax = xMin + (xMax - xMin) / vwd::Dim(v->screenWidth) * v->virtualScreenWidth;
        yMax = yMin + (yMax - yMin) / vwd::Dim(v->screenHeight) * v->virtualScreenHeight;
    }
    std::int16_t shareId = 0;
    // A viewport without a virtual screen gets a new id at each notification. One with it takes
    // the id of another viewport showing the same view, or a new one, and stores it so that later
    // viewports can find it.
    if (!v->virtualScreenOn) {
        shareId = vwd::FreshShareId();
    } else {
        for (Viewport* w = ViewportListHead; w && !shareId; w = w->next)
            if (w != v && w->virtualScreenOn && vwd::SameView(v, w)) shareId = w->viewShareId;
        if (!shareId) shareId = vwd::FreshShareId();
        v->viewShareId = shareId;
    }
    v->windowValue = static_cast<std::int16_t>(hooks.windowValue ? hooks.windowValue() : 0);
    if (hooks.viewNotify)
        hooks.viewNotify(v->number, v->windowValue, xMin, yMin, xMax, yMax, fitFlag, shareId);
    // Asked after the notification, so that windowObscured reflects the view just announced.
    ViewportWindowQuery();
}

void ViewportWindowQuery() {
    Viewport* v = CurrentViewport;
    if (!v) return;
    const WindowHooks& hooks = WindowHooksGet();
    if (hooks.attached && hooks.query) {
        const int flags =
            hooks.query(v->number, v->windowPixelX0, v->windowPixelY0, v->windowPixelX1, v->windowPixelY1);
        // The viewport counts as obscured when the bit of value 4 is clear in the answer; without
        // a query hook it counts as not obscured.
        v->windowObscured = static_cast<std::int16_t>((flags & 4) == 0);
    } else {
        v->windowObscured = 0;
    }
}

// ---- Drawing ----------------------------------------------------------------------------------------

void ViewportDrawBorder(int margin) {
    Viewport* v = CurrentViewport;
    if (!v || !MultipleViewports || (TiledLayout == 0 && v == &OverallPaperView)) return;
    PendingUiRefresh();
    // In the paper layout the viewport's own entity supplies the border and is redrawn instead; a
    // margin of 2 bypasses that and draws the lines directly.
    if (TiledLayout == 0 && margin != 2) {
        DisplayViewportEntityRedraw(v->number);
        return;
    }
    const int x0 = v->pixelX0 - margin, y0 = v->pixelY0 - margin;
    const int x1 = v->pixelX1 + margin, y1 = v->pixelY1 + margin;
    const int cx0 = std::max(x0, 0), cy0 = std::max(y0, 0);
    const int cx1 = std::min(x1, ScreenMaxX()), cy1 = std::min(y1, ScreenMaxY());
    // A side is drawn only if clamping left it in place: with pixelX0 at 0 and a margin of 1 the
    // left side lies at -1, off the screen, and is skipped.
    if (cy0 == y0) ScreenVectorDrawRaw(cx0, cy0, cx1, cy0, kBorderLineFlags);
    if (cx1 == x1) ScreenVectorDrawRaw(cx1, cy0, cx1, cy1, kBorderLineFlags);
    if (cy1 == y1) ScreenVectorDrawRaw(cx1, cy1, cx0, cy1, kBorderLineFlags);
    if (cx0 == x0) ScreenVectorDrawRaw(cx0, cy1, cx0, cy0, kBorderLineFlags);
}

// Takes end points relative to the viewport. The window layer receives them as virtual pixels when
// the virtual screen is on and obscured; otherwise the driver gets them shifted to screen pixels.
void PixelLineDraw(int x0, int y0, int x1, int y1, int colour) {
    Viewport* v = CurrentViewport;
    if (!v) return;
    if (UnhighlightFlag) colour |= kUnhighlightBit;
    const WindowHooks& hooks = WindowHooksGet();
    if (hooks.lineMode && v->virtualScreenOn && v->windowObscured && hooks.line) {
        ScreenToVirtualPixel(&x0, &y0);
        ScreenToVirtualPixel(&x1, &y1);
        hooks.line(x0, y0, x1, y1, -1, HighlightFlag, v->number, colour);
        return;
    }
    const DisplayDriverOps& driver = DisplayDriver();
    if (driver.vectorComplement)
        driver.vectorComplement(x0 + v->pixelX0, y0 + v->pixelY0, x1 + v->pixelX0, y1 + v->pixelY0, colour);
}

// ---- Table records ----------------------------------------------------------------------------------

void ViewBlockInitDefaults(ViewBlock* block) {
    SpaceBounds bounds;
    SpaceBoundsGet(1, &bounds);
    const double aspect = ScreenAspect();
    // With no paper limits yet (an empty box) the limits give no size: the record takes the current view's
    // height at the origin, or, with no view either (a drawing made before any is shown), a new drawing's
    // limits; so it is never filed with a height its own reader refuses.
    if (!(bounds.limitsMin.x <= bounds.limitsMax.x && bounds.limitsMin.y <= bounds.limitsMax.y)) {
        bounds.limitsMin = Point2(0.0, 0.0);
        bounds.limitsMax = Point2(0.0, 0.0);
    }
    // Paper limits of 12 by 9 at aspect 1.6 give max(7.5, 9) = 9, and a width of 14.4 below.
    double height =
        std::max((bounds.limitsMax.x - bounds.limitsMin.x) / aspect, bounds.limitsMax.y - bounds.limitsMin.y);
    double current = CurrentViewport ? CurrentViewport->viewHeight() : 0.0;
    // Zero stands for no usable current height; a value that is negative, infinite or not a number
    // is folded into it.
    if (!(current > 0.0) || !std::isfinite(current)) current = 0.0;
    if (!(height > 0.0) || !std::isfinite(height)) {
        height = current > 0.0 ? current : std::max(kDefaultLimitsRight / aspect, kDefaultLimitsTop);
        // Last resort for when the screen aspect itself spoils the result, for instance an aspect
        // of 0 making the quotient infinite.
        if (!(height > 0.0) || !std::isfinite(height)) height = kDefaultLimitsTop;
    }
    if (current == 0.0) current = height;
    block->height = height;
    block->width = height * aspect;
    // The centre lies half the current view's size from the low corner of the limits, so it
    // follows the current height and not block->height when the two differ.
    block->centre =
        Point2{current * aspect * kViewHalf + bounds.limitsMin.x, current * kViewHalf + bounds.limitsMin.y};
    block->target = Point3(0.0, 0.0, 0.0);
    block->direction = Vector3(0.0, 0.0, 1.0);
    block->twist = 0.0;
    block->lensLength = kPaperViewDefaultLens;
    block->frontClip = 0.0;
    block->backClip = 0.0;
    block->perspective = 0;
    block->frontClipOn = 0;
    block->backClipOn = 0;
    block->frontClipNotAtEye = 1;
}

void ViewWindowInstall() {
    // Takes the present record out by setting an empty one, changes two entries and sets it back,
    // so entries installed by others are kept.
    ViewGeometryServices view = ViewGeometryServicesSet(ViewGeometryServices{});
    view.viewFitExtents = &vwd::FitExtentsService;
    view.eyeToPixel = &vwd::EyeToPixelService;
    ViewGeometryServicesSet(view);
    ViewBlockInitHookSet(&ViewBlockInitDefaults);
}

}  // namespace drafter
