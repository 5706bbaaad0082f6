// The screen output front end (screen_output.h).
#include "display/screen_output.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/display_services.h"
#include "display/later_parts.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "display/window_hooks.h"
#include "foundation/char_class.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "display/draw_state.h"
#include "geometry/view_services.h"
#include "input/drag_input.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace drafter {

// DriverVector hands this colour to the driver and the hooks receive it as an argument. Drawing by
// complement does not use it. ScreenViewportClear sets it to 0 for one driver call and puts it
// back.
std::int16_t DrawColour = 0;
std::int16_t HighlightFlag = 0;
std::int16_t UnhighlightFlag = 0;
// While this is 0, a byte from 128 up is shown as '?' by Printable; ScreenTextOut applies its own,
// slightly different substitution under the same flag.
std::int16_t EightBitChars = 0;
// 1 diverts ScreenListVector into the drag image. It is set after DrawStatePush in
// ScreenDragImageBegin, and the matching pop puts the earlier value back.
std::int16_t DragDrawing = 0;

namespace screen_output_detail {

ScreenSettings g_settings;
// CursorStateReset repeats these initial values, so a change to the field order or the defaults
// has to be made in both places. A band whose first value is -1 counts as no band and is not
// drawn.
CursorState g_cursor{0, 0, -1, -1, 0, 0, {-1, 0, 0, 0}, 0, 0, 0, -1, 0, -1};
Point3 g_bandBase, g_bandPoint, g_trackingPoint;
TextScreenBuffer g_text{};
std::string g_menuLine;
int g_menuLineIndex = -1;
int g_menuShownSaved = 0;

const DisplayDriverOps& Driver() {
    return DisplayDriver();
}

int UnhighlightBits(int flags) {
    return UnhighlightFlag ? flags | kVectorUnhighlight : flags;
}

// Both words must be set before the refresh runs. ScreenReinit clears the two of them first, which
// keeps this step idle while the screen is being set up again.
void RefreshIfPending() {
    if (g_settings.refreshPending && g_settings.refreshEnabled) PendingUiRefresh();
}

// The coordinates must already be driver pixels: nothing here clips or adds the viewport's origin.
// Without a vector routine in the driver the call does nothing.
void DriverVector(int x1, int y1, int x2, int y2, int mode, int flags) {
    if (Driver().vector)
        Driver().vector(x1, y1, x2, y2, DrawColour, HighlightFlag, mode, UnhighlightBits(flags));
}

// No colour is passed, because complement drawing inverts what is on the screen. Drawing the same
// vector a second time therefore takes it away again, which is how the drag image is removed.
void DriverComplement(int x1, int y1, int x2, int y2, int flags) {
    const DisplayDriverOps& driver = Driver();
    if (driver.vectorComplement) driver.vectorComplement(x1, y1, x2, y2, UnhighlightBits(flags));
}

// Clips to the current viewport; 0 when nothing is left. The clipped ends are in ScreenClippedEnds.
int Clip(int x1, int y1, int x2, int y2) {
    return ScreenClipSegment(x1, y1, x2, y2);
}

int WindowId() {
    return CurrentViewport ? CurrentViewport->number : 0;
}

// The driver's pixel factor divides the setting, with the default factor when the driver gives
// none. The quotient is truncated and kept at 1 or more: with a factor of 2.0 a setting of 7 gives
// 3, and a setting of 1 gives 0, raised to 1.
int PixelFactorHalf(int setting) {
    const double factor = Driver().pixelFactor > 0.0 ? Driver().pixelFactor : kDefaultPixelFactor;
    return std::max(1, static_cast<int>(setting / factor));
}

// The half size of a box cursor from its setting, recomputed only when the setting changed.
int BoxHalf(int setting, int* cachedSetting, int* cachedHalf) {
    if (*cachedSetting != setting) {
        *cachedSetting = setting;
        *cachedHalf = PixelFactorHalf(setting);
    }
    return *cachedHalf;
}

// The line routine of a polygon: (x1, y1, x2, y2).
using EdgeFn = void (*)(int, int, int, int);

// The plain edge routine draws a polygon edge as a vector of the list; the hooked one goes to the target
// vector hook of the viewport's window.
void PlainEdge(int x1, int y1, int x2, int y2) {
    DriverVector(x1, y1, x2, y2, 0, 0);
}

// The points stay relative to the viewport's window, since the hook is told which window they
// belong to; no origin is added and nothing is clipped.
void HookedEdge(int x1, int y1, int x2, int y2) {
    const WindowHooks& hooks = WindowHooksGet();
    if (hooks.targetVector) hooks.targetVector(WindowId(), x1, y1, x2, y2, DrawColour);
}

void Box(int x, int y, int half) {
    PixelLineDraw(x - half, y - half, x + half, y - half, kCursorColour);
    PixelLineDraw(x + half, y - half, x + half, y + half, kCursorColour);
    PixelLineDraw(x + half, y + half, x - half, y + half, kCursorColour);
    PixelLineDraw(x - half, y + half, x - half, y - half, kCursorColour);
}

// The arrow: fourteen strokes, rows of a head narrowing toward the tip at (x, y).
void Arrow(int x, int y, int size, int width) {
    constexpr int kStrokes = 14;
    for (int i = 0; i < kStrokes; ++i) {
        // Multiplying before dividing spreads the rounding over all rows. With size 28 and width
        // 14, stroke 0 is a single point at y, stroke 1 lies at y - 2 and is 1 long, and stroke 13
        // lies at y - 26 and is 13 long.
        const int row = y - i * size / kStrokes;
        PixelLineDraw(x, row, x + width * i / kStrokes, row, kCursorColour);
    }
}

void Notice(int state) {
    g_cursor.notice = state;
    if (Driver().cursorStateNotice) Driver().cursorStateNotice(state);
}

// A user point to screen pixels of the viewport, clamped to the integer range.
void UserToScreen(const Point3& p, int* x, int* y) {
    Point3 eye;
    PointToEye(&p, &eye);
    ViewToPixel(eye.x, eye.y, x, y);
    VirtualToScreenPixel(x, y);
}

char Printable(unsigned char c) {
    return (c >= 128 && !EightBitChars) ? '?' : static_cast<char>(c);
}

// The upper half of the byte range is judged by the code page here, not by EightBitChars as in
// Printable. Control characters and 127 are not printable in any code page.
int IsPrintable(unsigned char c) {
    if (c >= 32 && c <= 126) return 1;
    return c >= 128 && CodePageKind() == kCodePageKindDoubleByte;
}

}  // namespace screen_output_detail

namespace sod = screen_output_detail;

ScreenSettings& ScreenSettingsGet() {
    return sod::g_settings;
}

// ---- The drag image ---------------------------------------------------------------------------------------

namespace {

// The vectors of the drag image on the screen, in driver pixels, as drawn by complement.
struct KeptVector {
    int x1, y1, x2, y2;
};
// The vectors are kept after clipping and with the origin added, so they can be removed exactly
// where they were drawn even if another viewport has become current or the view has moved since.
std::vector<KeptVector> g_dragImage;

void DragImageKeep(int x1, int y1, int x2, int y2) {
    sod::DriverComplement(x1, y1, x2, y2, 0);
    g_dragImage.push_back(KeptVector{x1, y1, x2, y2});
}

}  // namespace

void ScreenDragImageRemove() {
    // Drawing each vector by complement again restores the picture under it.
    for (const KeptVector& v : g_dragImage) sod::DriverComplement(v.x1, v.y1, v.x2, v.y2, 0);
    g_dragImage.clear();
}

// For a picture that has already been repainted: drawing the kept vectors by complement then would
// put the image on the screen instead of removing it, so the list is only emptied.
void ScreenDragImageForget() {
    g_dragImage.clear();
}

int ScreenDragImageVectors() {
    return static_cast<int>(g_dragImage.size());
}

void ScreenDragImageBegin() {
    // The list holds one image at a time. The old one has to go before new vectors are added, or
    // both would stay on the screen until the next removal.
    ScreenDragImageRemove();
    // The pushed state sends the entity's vectors to the screen instead of the display lists.
    DrawStatePush();
    // This must follow the push. Set before it, the value 1 would be saved with the state, and the
    // pop would leave dragging switched on.
    DragDrawing = 1;
}

// Only the drawing state ends here. The vectors stay in g_dragImage and on the screen until
// ScreenDragImageRemove draws them again or ScreenDragImageForget drops them.
void ScreenDragImageEnd() {
    // The pop gives DragDrawing back its value from before the push.
    DrawStatePop();
}

// The answer is 1 when an image was on the screen and has been removed, and 0 when there was
// nothing to do.
int ScreenDragSpaceRefresh() {
    if (g_dragImage.empty()) return 0;
    ScreenDragImageRemove();
    return 1;
}

void ScreenDragDisplayStart() {
    if (CurrentViewport && InputPointerDrags()) DragInputActiveWord() = 1;
}

// ---- Vectors ----------------------------------------------------------------------------------------------

void ScreenListVector(int x1, int y1, int x2, int y2) {
    Viewport* v = CurrentViewport;
    if (!v) return;
    const WindowHooks& hooks = WindowHooksGet();
    // An obscured window gets the vector unclipped and relative to the viewport, with the
    // viewport's number. This path is taken before DragDrawing is looked at, so such a vector is
    // not kept in the drag image.
    if (v->windowObscured && hooks.listVector) {
        hooks.listVector(x1, y1, x2, y2, DrawColour, HighlightFlag, v->number);
        return;
    }
    if (!sod::Clip(x1, y1, x2, y2)) return;
    const int* e = ScreenClippedEnds;
    // The clipped ends are relative to the viewport. With several viewports the origin moves them
    // to driver pixels, so x = 10 in a viewport starting at 400 is drawn at 410; with a single one
    // they are used as they are.
    const int ox = MultipleViewports ? v->pixelX0 : 0, oy = MultipleViewports ? v->pixelY0 : 0;
    if (DragDrawing) {
        DragImageKeep(e[0] + ox, e[1] + oy, e[2] + ox, e[3] + oy);
        return;
    }
    sod::DriverVector(e[0] + ox, e[1] + oy, e[2] + ox, e[3] + oy, 0, 0);
}

void ScreenVectorDrawMode(int x1, int y1, int x2, int y2, int flags) {
    Viewport* v = CurrentViewport;
    if (!v) return;
    const WindowHooks& hooks = WindowHooksGet();
    // As in ScreenListVector the hook receives unclipped ends, but it also gets the flags, with
    // the unhighlight bit already merged in.
    if (v->windowObscured && hooks.flaggedVector) {
        hooks.flaggedVector(x1, y1, x2, y2, DrawColour, HighlightFlag, v->number,
                            sod::UnhighlightBits(flags));
        return;
    }
    if (!sod::Clip(x1, y1, x2, y2)) return;
    const int* e = ScreenClippedEnds;
    sod::DriverVector(e[0] + v->pixelX0, e[1] + v->pixelY0, e[2] + v->pixelX0, e[3] + v->pixelY0, 1, flags);
}

namespace screen_output_detail {
// The flagged-vector hook takes vectors in virtual pixels of obscured virtual-screen windows.
int VirtualHookPath(const Viewport* v) {
    // All four conditions must hold; if one fails, the callers draw through the driver in screen
    // pixels instead.
    return Driver().virtualPixels && v->virtualScreenOn && v->windowObscured &&
           WindowHooksGet().flaggedVector;
}
}  // namespace screen_output_detail

void ScreenVectorDraw(int x1, int y1, int x2, int y2, int flags) {
    Viewport* v = CurrentViewport;
    if (!v) return;
    if (sod::VirtualHookPath(v)) {
        // The colour argument is -1 rather than DrawColour: the driver path of this function draws
        // by complement, which has no colour either.
        WindowHooksGet().flaggedVector(x1, y1, x2, y2, -1, HighlightFlag, v->number,
                                       sod::UnhighlightBits(flags));
        return;
    }
    if (!sod::Clip(x1, y1, x2, y2)) return;
    const int* e = ScreenClippedEnds;
    sod::DriverComplement(e[0] + v->pixelX0, e[1] + v->pixelY0, e[2] + v->pixelX0, e[3] + v->pixelY0, flags);
}

// The ends arrive in screen pixels relative to the viewport and are not clipped, so the caller
// must keep them inside it.
void ScreenVectorDrawPlane(int x1, int y1, int x2, int y2, int flags) {
    Viewport* v = CurrentViewport;
    if (!v) return;
    if (sod::VirtualHookPath(v)) {
        // The hook expects virtual pixels, so the screen pixels are converted back before the
        // call; the driver path below needs no conversion.
        ScreenToVirtualPixel(&x1, &y1);
        ScreenToVirtualPixel(&x2, &y2);
        WindowHooksGet().flaggedVector(x1, y1, x2, y2, DrawColour, HighlightFlag, v->number,
                                       sod::UnhighlightBits(flags));
        return;
    }
    sod::DriverVector(x1 + v->pixelX0, y1 + v->pixelY0, x2 + v->pixelX0, y2 + v->pixelY0, 1, flags);
}

void ScreenPolygonEdge(int x1, int y1, int x2, int y2) {
    sod::DriverVector(x1, y1, x2, y2, 1, kVectorFlagPolygonEdge);
}

// Takes finished driver pixels: there is no clipping and no origin, and no current viewport is
// needed.
void ScreenVectorDrawRaw(int x1, int y1, int x2, int y2, int flags) {
    sod::DriverComplement(x1, y1, x2, y2, flags);
}

void ScreenVectorHooked(int x1, int y1, int x2, int y2) {
    Viewport* v = CurrentViewport;
    if (!v) return;
    const WindowHooks& hooks = WindowHooksGet();
    if (hooks.targetVector) {
        // While dragging, the hook gets the whole vector, even one that lies outside the viewport.
        // Otherwise only the clipped part is sent, and a vector with nothing left is dropped.
        if (DragDrawing) {
            hooks.targetVector(v->number, x1, y1, x2, y2, DrawColour);
        } else if (sod::Clip(x1, y1, x2, y2)) {
            const int* e = ScreenClippedEnds;
            hooks.targetVector(v->number, e[0], e[1], e[2], e[3], DrawColour);
        }
        return;
    }
    if (!sod::Clip(x1, y1, x2, y2)) return;
    const int* e = ScreenClippedEnds;
    sod::DriverComplement(e[0] + v->pixelX0, e[1] + v->pixelY0, e[2] + v->pixelX0, e[3] + v->pixelY0,
                          kVectorFlagPolygonEdge);
}

// ---- Polygons ---------------------------------------------------------------------------------------------

void ScreenPolygonFill(const ScreenPolygon& polygon, int planeWord, int drawMode) {
    Viewport* v = CurrentViewport;
    if (!v || polygon.count <= 0 || !polygon.vertices) return;
    // The work is done on a copy because the caller's vertices are constant, while the conversion
    // moves the points and the clip may change their number.
    std::vector<PixelPoint> points(polygon.vertices, polygon.vertices + polygon.count);
    sod::EdgeFn edge = &ScreenPolygonEdge;
    int windowId = 0;
    if (v->windowObscured) {
        // This combination is drawn straight to the screen: the points become driver pixels, the
        // edge routine stays ScreenPolygonEdge and the window number stays 0. The other
        // combinations keep window coordinates and name the window instead.
        if (drawMode == 2 && planeWord == 0) {
            for (PixelPoint& p : points) {
                p.x += v->pixelX0;
                p.y += v->pixelY0;
            }
        } else {
            // ScreenListVector checks for the obscured window itself and clips or adds the origin
            // where needed, so the points must not be moved beforehand.
            edge = drawMode == 0 ? &ScreenListVector : &sod::HookedEdge;
            windowId = v->number;
        }
    } else {
        // Virtual pixels are converted before the clip: the viewport's rectangle is in screen pixels.
        if (planeWord)
            for (PixelPoint& p : points) VirtualToScreenPixel(&p.x, &p.y);
        for (PixelPoint& p : points) {
            p.x += v->pixelX0;
            p.y += v->pixelY0;
        }
        // The points are clipped only if they came in as virtual pixels, and only after the origin
        // was added. The clip may leave none, which is why the count is taken afterwards and
        // tested for 0.
        if (planeWord) static_cast<void>(PolygonClipToView(points));
        edge = drawMode == 0 ? &sod::PlainEdge : &ScreenPolygonEdge;
    }
    sod::RefreshIfPending();
    const int count = static_cast<int>(points.size());
    if (count == 0) return;
    // A polygon reduced to one point is drawn as an edge of no length, and one reduced to two
    // points as a single edge; neither reaches the fill or the driver's polygon routine.
    if (count == 1) {
        edge(points[0].x, points[0].y, points[0].x, points[0].y);
        return;
    }
    if (count == 2) {
        edge(points[0].x, points[0].y, points[1].x, points[1].y);
        return;
    }
    const int spacing = sod::g_settings.fillPatternSpacing;
    // The points are passed as a plain row of integers, x and y in turn, so PixelPoint must stay
    // two adjacent int members. When the line fill answers 0, the driver's polygon routine is used
    // after all.
    if (spacing != 0 && RegionFillLines(&points[0].x, count, edge, spacing)) return;
    const DisplayDriverOps& driver = sod::Driver();
    if (!driver.polygon) return;
    // Clipping may add points: the whole form carries a 16-bit count, the call-by-call form any count.
    if (driver.polygonWhole && count <= INT16_MAX) {
        const ScreenPolygon whole{static_cast<std::int16_t>(count), polygon.fillMode, points.data()};
        driver.polygon(&whole, drawMode != 0 ? 1 : 0, windowId);
        return;
    }
    // Without the whole form the polygon is sent as a sequence: an opening call with the count and
    // the negated fill mode, one call for each point, and the opening call repeated to close it.
    // Five points make seven calls.
    driver.polygon(nullptr, count, -polygon.fillMode);
    for (const PixelPoint& p : points) driver.polygon(nullptr, p.x, p.y);
    driver.polygon(nullptr, count, -polygon.fillMode);
}

void ScreenViewportClear() {
    const Viewport* v = CurrentViewport;
    const DisplayDriverOps& driver = sod::Driver();
    if (!v) return;
    // A viewport that covers the whole screen is cleared by the driver's own clear routine. If the
    // driver has none, nothing is drawn, as the rectangle below serves only smaller viewports.
    if (v->pixelX0 <= 0 && v->pixelY0 <= 0 && v->pixelX1 >= ScreenMaxX() && v->pixelY1 >= ScreenMaxY()) {
        if (driver.clearScreen) driver.clearScreen();
        return;
    }
    // Only a driver that fills whole polygons is given the rectangle.
    if (!driver.polygon || !driver.polygonWhole) return;
    const PixelPoint corners[4] = {{v->pixelX0, v->pixelY0},
                                   {v->pixelX1, v->pixelY0},
                                   {v->pixelX1, v->pixelY1},
                                   {v->pixelX0, v->pixelY1}};
    const ScreenPolygon whole{4, 0, corners};
    const std::int16_t colour = DrawColour;
    // The polygon call has no colour argument, so the colour travels in DrawColour. It is 0 just
    // for this call and must be put back, or the vectors that follow would be drawn in 0.
    DrawColour = 0;
    driver.polygon(&whole, 0, 0);
    DrawColour = colour;
}

void ScreenCursorMove(int x, int y) {
    Viewport* v = CurrentViewport;
    if (!v) return;
    VirtualToScreenPixel(&x, &y);
    if (sod::Driver().cursorMove) sod::Driver().cursorMove(x + v->pixelX0, y + v->pixelY0);
}

// ---- Cursor -----------------------------------------------------------------------------------------------

CursorState& CursorStateGet() {
    return sod::g_cursor;
}

void CursorStateReset() {
    sod::g_cursor = CursorState{0, 0, -1, -1, 0, 0, {-1, 0, 0, 0}, 0, 0, 0, -1, 0, -1};
}

void CursorBandSet(const Point3& base, const Point3& point) {
    sod::g_bandBase = base;
    sod::g_bandPoint = point;
}

void CursorTrackingPointSet(const Point3& point) {
    sod::g_trackingPoint = point;
}

void CursorShow(int x, int y, int kind) {
    CursorState& c = sod::g_cursor;
    const ScreenSettings& s = sod::g_settings;
    Viewport* v = CurrentViewport;
    // A kind is stored even when the call returns early below, so a later call with kCursorKeep
    // shows the kind last asked for.
    if (kind != kCursorKeep) c.kind = kind;
    kind = c.kind;
    if (!v || (s.cursorSuppress == 1 && s.inputBusy)) return;
    if (kind == kCursorNone) {
        DragFeedbackClear();
        sod::Notice(kCursorStateDrawn);
        return;
    }
    // Nothing is redrawn while position and kind are unchanged. The comparison uses shownKind, the
    // kind asked for, because the kind actually drawn may be a substitute chosen further down.
    if (x == c.x && y == c.y && kind == c.shownKind) return;
    c.shownKind = kind;
    DragFeedbackClear();
    c.x = x;
    c.y = y;
    if (kind == kCursorSystem || kind == kCursorSystemHeld) {
        if (sod::Driver().systemCursor) sod::Driver().systemCursor(x, y);
        return;
    }
    // Outside the viewport the position becomes -1, which makes CursorDraw return at once. The
    // driver's own cursor has been handled before this test and may therefore lie anywhere.
    if (x < 0 || y < 0 || x >= static_cast<int>(v->screenWidth) || y >= static_cast<int>(v->screenHeight)) {
        c.x = -1;
        return;
    }
    const int remembered = kind;
    const int perspective = (v->viewMode & kViewModePerspective) != 0;
    // In a perspective view every kind except tracking, aperture and snap is shown as a crosshair.
    if (perspective && kind != kCursorTracking && kind != kCursorAperture && kind != kCursorSnap)
        kind = kCursorCrosshair;
    // The pick box is drawn in addition to the cursor itself. It is left out when the cursor is an
    // aperture box of the same size: with both settings at 10 the two boxes would coincide, with 3
    // and 10 both are drawn.
    if (s.cursorExtras && !perspective && kind != kCursorSystem &&
        ((kind != kCursorAperture && kind != kCursorApertureOnly) || s.pickBoxSize != s.apertureSize)) {
        c.kind = kCursorPickBox;
        CursorDraw();
        c.extrasShown = 1;
    } else {
        c.extrasShown = 0;
    }
    // A first component other than 0 in either cross axis selects the limited form of the
    // crosshair.
    const int limited = v->crossAxis1[0] != 0 || v->crossAxis2[0] != 0;
    switch (kind) {
        case kCursorCrosshair:
            if (limited) kind = kCursorLimited;
            break;
        case kCursorTracking: {
            Point3 eye;
            PointToEye(&sod::g_trackingPoint, &eye);
            // A tracking point outside the window is moved to its nearest edge, so the held end of
            // the tracking lines stays within the viewport.
            eye.x = std::clamp(eye.x, v->windowXMin(), v->windowXMax());
            eye.y = std::clamp(eye.y, v->windowYMin(), v->windowYMax());
            ViewToPixel(eye.x, eye.y, &c.heldX, &c.heldY);
            VirtualToScreenPixel(&c.heldX, &c.heldY);
            break;
        }
        case kCursorRubberBand: {
            int x1, y1, x2, y2;
            sod::UserToScreen(sod::g_bandBase, &x1, &y1);
            sod::UserToScreen(sod::g_bandPoint, &x2, &y2);
            // The rectangle includes its last pixel, hence the - 1: a screen width of 640 allows x
            // from 0 to 639. A band that lies wholly outside is marked with -1 and left out, while
            // the crosshair is still drawn.
            ClipRectSet(0, 0, static_cast<int>(v->screenWidth) - 1, static_cast<int>(v->screenHeight) - 1);
            TestSegmentSet(x1, y1, x2, y2);
            if (ClipSegment())
                TestSegmentGet(c.band);
            else
                c.band[0] = -1;
            kind = limited ? kCursorBandLimited : kCursorBandPlain;
            break;
        }
        case kCursorPlain:
            kind = kCursorCrosshair;
            break;
        case kCursorSnap:
            // The marker is drawn first as an aperture box through a call of its own; the
            // crosshair follows in the final call, so a snap cursor consists of both.
            if (s.snapMarker) {
                c.kind = kCursorAperture;
                CursorDraw();
            }
            kind = limited ? kCursorLimited : kCursorCrosshair;
            break;
        default:
            break;
    }
    c.kind = kind;
    CursorDraw();
    // CursorDraw reads the kind from the state, so the substitute is stored only for that call.
    // Putting back the kind asked for lets a later kCursorKeep choose afresh, for example once the
    // view is no longer in perspective.
    c.kind = remembered;
}

// Answers 1 only for the held system cursor at a valid position; the ordinary system cursor gives
// 0. The drag image is removed only in the first case, and only on request.
int CursorIsSystem(int clearDrag) {
    const CursorState& c = sod::g_cursor;
    if (c.x != -1 && c.shownKind == kCursorSystemHeld) {
        if (clearDrag) DragFeedbackClear();
        return 1;
    }
    return 0;
}

void CursorDraw() {
    CursorState& c = sod::g_cursor;
    Viewport* v = CurrentViewport;
    if (!v || c.x == -1) return;
    const ScreenSettings& s = sod::g_settings;
    const int saved = c.kind;
    // A negative kind is stored as -1 - kind and decoded here by the same formula: -4 gives 3, and
    // -1 gives 0.
    const int kind = saved < 0 ? -1 - saved : saved;
    sod::Notice(kind == kCursorSystem || kind == kCursorSystemHeld ? kCursorStateDriver : kCursorStateDrawn);
    const int w = static_cast<int>(v->screenWidth), h = static_cast<int>(v->screenHeight);
    switch (kind) {
        case kCursorCrosshair:
        case kCursorBandPlain:
        case kCursorSnap:
        case kCursorLimited:
        case kCursorBandLimited:
            // The limited-line step of crosshair axes draws the full line until the axes limit it.
            PixelLineDraw(0, c.y, w - 1, c.y, kCursorColour);
            PixelLineDraw(c.x, 0, c.x, h - 1, kCursorColour);
            if (kind == kCursorBandPlain || kind == kCursorBandLimited)
                if (c.band[0] != -1) PixelLineDraw(c.band[0], c.band[1], c.band[2], c.band[3], kCursorColour);
            break;
        case kCursorTracking: {
            // Setting 2 highlights both lines in every position, while setting 1 does so only when
            // the held point is level with the cursor or to its right: heldX 300 with the cursor
            // at 200 is highlighted, heldX 100 is not.
            const int highlight = s.trackingDisplay == 2 || (s.trackingDisplay == 1 && c.heldX >= c.x)
                                      ? kCursorColour | 1
                                      : kCursorColour;
            // The two strokes meet at (heldX, c.y): one runs level from there to the cursor, the
            // other upright to the held point.
            PixelLineDraw(c.heldX, c.y, c.x, c.y, highlight);
            PixelLineDraw(c.heldX, c.heldY, c.heldX, c.y, highlight);
            break;
        }
        case kCursorRubberBand:
            if (c.band[0] != -1)
                PixelLineDraw(c.band[0], c.band[1], c.band[2], c.band[3],
                              s.trackingDisplay ? kCursorColour | 1 : kCursorColour);
            break;
        case kCursorPickBox:
            sod::Box(c.x, c.y, sod::BoxHalf(s.pickBoxSize, &c.pickSetting, &c.pickHalf));
            break;
        case kCursorAperture:
        case kCursorApertureOnly:
            sod::Box(c.x, c.y, sod::BoxHalf(s.apertureSize, &c.apertureSetting, &c.apertureHalf));
            break;
        case kCursorSystem:
        case kCursorSystemHeld:
            if (s.arrowCursor) {
                // The arrow grows with the viewport's height between two limits, and its width is
                // corrected by the pixel factor. If either measure falls below the least size, no
                // arrow is drawn.
                const int size = std::clamp(h / kArrowDivisor, kArrowMin, kArrowMax);
                const double factor =
                    sod::Driver().pixelFactor > 0.0 ? sod::Driver().pixelFactor : kDefaultPixelFactor;
                const int width = static_cast<int>(size / factor + kArrowRounding);
                if (size >= kArrowLeastDrawn && width >= kArrowLeastDrawn) sod::Arrow(c.x, c.y, size, width);
            }
            break;
        case kCursorTripod: {
            const int arm = std::max(1, h / kArrowDivisor);
            PixelLineDraw(c.x, c.y, c.x + arm, c.y, kCursorColour);
            PixelLineDraw(c.x, c.y, c.x, c.y + arm, kCursorColour);
            break;
        }
        default:
            break;
    }
    c.kind = saved;
}

// ---- Text screen and menus ----------------------------------------------------------------------------

TextScreenBuffer& TextScreenGet() {
    return sod::g_text;
}

void TextScreenFree() {
    MemFree(sod::g_text.block);
    // The line table and the write pointers all point into the freed block, so the whole structure
    // is reset and not just the block pointer.
    sod::g_text = TextScreenBuffer{};
}

void TextScreenAlloc(int lines, int columns) {
    int filter = 0;
    // A negative column count carries a switch: -80 means 80 columns with the filter on. The
    // filter only affects the line ends that TextScreenEcho sends.
    if (columns < 0) {
        filter = 1;
        columns = -columns;
    }
    if (lines >= kTextScreenLimit || columns >= kTextScreenLimit || lines <= 0)
        FatalErrorExit("%s", MsgTextOr(kViewWindowMessageGroup, kTextScreenTooLargeItem,
                                       "The text screen is too large."));
    TextScreenFree();
    TextScreenBuffer& t = sod::g_text;
    // The pointer table, then each line's text and terminator.
    const std::size_t table = static_cast<std::size_t>(lines) * sizeof(char*);
    // One block holds everything, so one free releases it. With 8-byte pointers, 25 lines of 80
    // columns take 200 bytes for the table and 25 * 81 = 2025 for the text, 2225 in all.
    const std::size_t size = table + static_cast<std::size_t>(lines) * (columns + 1);
    t.block = static_cast<char*>(MemAllocZeroed(size));
    t.lines = reinterpret_cast<char**>(t.block);
    for (int i = 0; i < lines; ++i)
        t.lines[i] = t.block + table + static_cast<std::size_t>(i) * (columns + 1);
    t.lineCount = lines;
    t.lineWidth = columns;
    t.filter = filter;
    static_cast<void>(TextScreenClearLines());
}

int TextScreenClearLines() {
    TextScreenBuffer& t = sod::g_text;
    if (!t.block) return 0;
    for (int i = 0; i < t.lineCount; ++i) t.lines[i][0] = '\0';
    t.writePos = t.lines[0];
    t.lineEnd = t.lines[0] + t.lineWidth;
    t.writeLine = 0;
    return 1;
}

void ActiveViewWindow() {
    InputActiveViewWindow();
}

void TextScreenClear() {
    ActiveViewWindow();
    static_cast<void>(TextScreenClearLines());
}

void TextScreenEcho() {
    const TextScreenBuffer& t = sod::g_text;
    const WindowHooks& hooks = WindowHooksGet();
    if (!t.block || !hooks.character) return;
    for (int i = t.writeLine; i >= 0; --i) {
        const char* line = t.lines[i];
        int printable = 1;
        int n = 0;
        for (; line[n]; ++n) {
            hooks.character(static_cast<unsigned char>(line[n]));
            if (!sod::IsPrintable(static_cast<unsigned char>(line[n]))) printable = 0;
        }
        if (i == 0) break;
        hooks.character('\r');
        // With the filter on, a line that fills the whole width with printable characters gets
        // only the carriage return; a shorter line, or one with a control character, gets the line
        // feed too.
        if (!(t.filter && n == t.lineWidth && printable)) hooks.character('\n');
    }
}

void TextScreenReplay(int n) {
    const TextScreenBuffer& t = sod::g_text;
    const DisplayDriverOps& driver = sod::Driver();
    if (!t.block || !driver.textScreenChar || n <= 0) return;
    int counted = 0, last = 0;
    for (int i = 0; i <= t.writeLine && i < t.lineCount && counted < n; ++i) {
        if (i == 0 || t.lines[i][0]) {
            ++counted;
            last = i;
        }
    }
    for (int i = last; i >= 0; --i) {
        const char* line = t.lines[i];
        if (i != 0 && !line[0]) continue;
        for (int k = 0; line[k]; ++k)
            driver.textScreenChar(sod::Printable(static_cast<unsigned char>(line[k])));
        if (i != 0) {
            driver.textScreenChar('\r');
            driver.textScreenChar('\n');
        }
    }
}

void ScreenCharOut(int character) {
    if (sod::Driver().charOut) sod::Driver().charOut(sod::Printable(static_cast<unsigned char>(character)));
}

void ScreenMenuLineSelect(int line) {
    if (sod::Driver().menuSelect) sod::Driver().menuSelect(line, sod::g_settings.screenMenuLines);
}

// Only the line written last is kept; any other number gives an empty text. The pointer holds
// until the next ScreenMenuLineWrite replaces the string.
const char* ScreenMenuLineText(int line) {
    return line == sod::g_menuLineIndex ? sod::g_menuLine.c_str() : "";
}

void ScreenMenuLineWrite(int line, const char* text) {
    const ScreenSettings& s = sod::g_settings;
    if ((s.cursorSuppress == 1 && s.inputBusy) || s.screenMenuLines <= 0) return;
    ScreenMenuPendingReset();
    InputStateGet().screenMenuPending = line;
    ScreenMenuLineSelect(line);
    const int width = std::max(0, s.screenMenuWidth);
    // The text is padded with blanks to the full menu width, so a shorter text covers a longer one
    // shown before, and anything beyond the width is cut off.
    std::string held(static_cast<std::size_t>(width), ' ');
    for (int i = 0; i < width && text && text[i]; ++i)
        held[i] = sod::Printable(static_cast<unsigned char>(text[i]));
    sod::g_menuLine = held;
    sod::g_menuLineIndex = line;
    if (sod::Driver().menuTextHighlighted) sod::Driver().menuTextHighlighted(sod::g_menuLine.c_str());
}

// There is room for one saved value, so suspend and resume must come in pairs without nesting: a
// second suspend would save the 0 set by the first.
void ScreenMenuSuspend() {
    sod::g_menuShownSaved = sod::g_settings.screenMenuShown;
    sod::g_settings.screenMenuShown = 0;
}

void ScreenMenuResume() {
    sod::g_settings.screenMenuShown = sod::g_menuShownSaved;
}

void PromptLineShow(const char* text) {
    if (!text) {
        InputStateGet().lastPrompt[0] = '\0';
        return;
    }
    // The console has no line of its own for a status text: the text ends its line, so that what follows
    // (the next status text, the next prompt) starts on a fresh one.
    PromptOutput(text);
    const std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] != '\n') PromptOutput("\n");
}

void ScreenTextOut(int a, int b, int c, int d, const char* text, int f, int g) {
    const WindowHooks& hooks = WindowHooksGet();
    if (!hooks.text) return;
    // A null text goes to the hook as it is, and with EightBitChars set the bytes need no
    // substitution, so neither case makes a copy.
    if (!text || EightBitChars) {
        hooks.text(a, b, c, d, text, f, g);
        return;
    }
    std::string copy(text);
    for (char& ch : copy) {
        const unsigned char u = static_cast<unsigned char>(ch);
        // Byte 128 passes unchanged, unlike in Printable. Above it, the configured substitute byte
        // becomes 128 and every other byte becomes '?'; a setting of 0 means there is no
        // substitute.
        if (u < 129) continue;
        ch = (sod::g_settings.substituteByte && u == sod::g_settings.substituteByte) ? static_cast<char>(128)
                                                                                     : '?';
    }
    hooks.text(a, b, c, d, copy.c_str(), f, g);
}

// ---- Input classification ---------------------------------------------------------------------------

int ScreenPointClassify(int x, int y, int mode) {
    static_cast<void>(mode);
    const ScreenSettings& s = sod::g_settings;
    const WindowHooks& hooks = WindowHooksGet();
    if (s.cursorSuppress == 1 && s.inputBusy) return -2;
    if (sod::Driver().lowerArea && y > s.lowerAreaHeight) {
        DragFeedbackClear();
        if (hooks.menuNotice) hooks.menuNotice(-1);
        return -2;
    }
    if (s.inputLocked) return -1;
    if (s.screenMenuState == -1 && hooks.pullDownHitTest) {
        const int r = hooks.pullDownHitTest(x, y);
        if (r != -1) return r;
    }
    if (s.sideMenuX > 0 && x >= s.sideMenuX) {
        if (hooks.menuNotice) hooks.menuNotice(x);
        const int line = hooks.menuHitTest ? hooks.menuHitTest(x, y) : 0;
        if (line > 0) return line;
        if (line == -1) return -4;
        return -3;
    }
    // A position beyond the screen's edge counts as the nearest edge pixel, so it can still fall
    // into a viewport.
    x = std::clamp(x, 0, ScreenMaxX());
    y = std::clamp(y, 0, ScreenMaxY());
    return ViewportPixelAccept(x, y) ? -1 : -6;
}

// ---- Hooks and notices ------------------------------------------------------------------------------

void ScreenHookPair(int a, int b) {
    // The pending refresh runs here even without a hook, whereas ScreenHookWindowPair and
    // ScreenHookWindow return before it when theirs is absent.
    sod::RefreshIfPending();
    if (WindowHooksGet().pair) WindowHooksGet().pair(a, b);
}

void ScreenPopNotice() {
    if (WindowHooksGet().popNotice) WindowHooksGet().popNotice(sod::WindowId(), DragDrawing);
}

int ScreenHookWindowPair(int a, int b) {
    if (!WindowHooksGet().windowPair) return 0;
    sod::RefreshIfPending();
    return WindowHooksGet().windowPair(sod::WindowId(), a, b);
}

int ScreenHookWindow() {
    if (!WindowHooksGet().window) return 0;
    sod::RefreshIfPending();
    return WindowHooksGet().window(sod::WindowId());
}

// The answer tells only whether a hook was called, not what it did.
int ScreenHookNine(const int values[9]) {
    if (!WindowHooksGet().nine) return 0;
    WindowHooksGet().nine(values, sod::WindowId());
    return 1;
}

void* ViewportHookCall(std::int32_t value) {
    return WindowHooksGet().viewport ? WindowHooksGet().viewport(value) : nullptr;
}

void ScreenCharsEnd() {
    if (sod::Driver().charsEnd) sod::Driver().charsEnd();
}

void ScreenDriverAux() {
    if (sod::Driver().auxOperation) sod::Driver().auxOperation();
}

void ScreenStateOn() {
    if (WindowHooksGet().screenState) WindowHooksGet().screenState(1);
}

void ScreenStateOff() {
    if (WindowHooksGet().screenState) WindowHooksGet().screenState(0);
}

int ViewportPlace(Viewport* list, Viewport* alternate) {
    Viewport* v = CurrentViewport;
    if (!v) return 0;
    const WindowHooks& hooks = WindowHooksGet();
    Viewport* target = nullptr;
    if (!hooks.placement) {
        const std::int32_t w = v->virtualScreenWidth, h = v->virtualScreenHeight;
        ViewportSelectWindow();
        ViewportWindowPlace();
        // A changed virtual screen size ends the placement with -1, before the window is notified
        // and before the viewport is linked into the chain.
        if (w != v->virtualScreenWidth || h != v->virtualScreenHeight) return -1;
        ViewportWindowNotify(v->virtualScreenOn == 0 ? 1 : 0);
        target = list;
    } else {
        hooks.placement(v->number, v->pixelX0, v->pixelY0, v->pixelX1, v->pixelY1);
        target = alternate;
    }
    // The viewport is linked in directly behind the target. The target must be a different
    // viewport, since linking one behind itself would close the chain into an endless loop; for
    // the same reason it must not already follow the target.
    if (target && target != v) {
        v->chainNext = target->chainNext;
        target->chainNext = v;
    }
    return 0;
}

int ScreenPaintRequest(int a, int b, int c, int d) {
    Viewport* v = CurrentViewport;
    const WindowHooks& hooks = WindowHooksGet();
    // A changed view takes precedence over the paint hook. The mark is cleared as it is reported,
    // so one change asks the caller for one repaint.
    if (v && v->viewChanged && hooks.repaintFlag) {
        v->viewChanged = 0;
        return -1;
    }
    if (hooks.paint) return hooks.paint(sod::WindowId(), 0, 1, a, b, c, d);
    if (MultipleViewports) return -1;
    return ViewportRefreshRequest(0);
}

int ScreenRepaintQuery(int keep) {
    if (sod::g_settings.repaintLock) return -1;
    const WindowHooks& hooks = WindowHooksGet();
    return (hooks.repaintQuery && hooks.repaintQuery(keep)) ? -1 : 0;
}

// Without keep, a single viewport with a changed view is enough for -1, and neither the repaint
// lock nor the hook is consulted. With keep, the viewports are not looked at and repaintInProgress
// stays as it was.
int ScreenRepaintPending(int keep) {
    if (!keep) sod::g_settings.repaintInProgress = 0;
    if (!keep)
        for (Viewport* v = ViewportListHead; v; v = v->next)
            if (v->viewChanged) return -1;
    return ScreenRepaintQuery(keep);
}

// ---- Screen re-initialisation ---------------------------------------------------------------------------

void ScreenReinit() {
    ScreenSettings& s = sod::g_settings;
    const int savedPending = s.refreshPending, savedEnabled = s.refreshEnabled;
    // Both words are cleared before the driver is asked, so no pending refresh can run in between.
    // They get their values back only when there is nothing to re-initialise; after a real one
    // they stay 0.
    s.refreshPending = 0;
    s.refreshEnabled = 0;
    const DisplayDriverOps& driver = sod::Driver();
    if (!(s.graphicsEnabled && driver.reinitQuery && driver.reinitQuery())) {
        s.refreshPending = savedPending;
        s.refreshEnabled = savedEnabled;
        return;
    }
    // The drag image goes first, while the picture it was drawn over is still there; after the
    // reset its removal would have nothing to match.
    DragFeedbackClear();
    if (WindowHooksGet().screenReset) WindowHooksGet().screenReset();
    if (s.drawingOpen && ViewportListHead) {
        Viewport* const previous = CurrentViewport;
        if (TiledLayout != 0) {
            // CurrentViewport itself is the loop variable because the calls in the loop work on
            // the current viewport. It is null when the loop ends, so the previous one is put back
            // after the second pass.
            for (CurrentViewport = ViewportListHead; CurrentViewport;
                 CurrentViewport = CurrentViewport->next) {
                ViewportSelectWindow();
                static_cast<void>(ViewportScreenLimits(0, 1));
                ViewportDrawBorder(1);
            }
            // A second pass, so this border step starts only after every viewport has its window
            // selected and its limits set.
            for (CurrentViewport = ViewportListHead; CurrentViewport; CurrentViewport = CurrentViewport->next)
                ViewportDrawBorder(2);
            CurrentViewport = previous;
        } else {
            // The paper layout starts again from the overall paper view alone on the active chain,
            // and the viewport entities are synchronised from there.
            CurrentViewport = &OverallPaperView;
            ActiveChainHead = &OverallPaperView;
            OverallPaperView.chainNext = nullptr;
            ViewportSelectWindow();
            ViewportEntitySyncAll();
            Viewport* other = nullptr;
            for (Viewport* v = ViewportListHead; v && !other; v = v->next)
                if (v != &OverallPaperView) other = v;
            // The viewport that was current is raised again if it was not the paper view itself;
            // otherwise the first other viewport in the list is taken, and a message appears if
            // there is none.
            if (previous && previous != &OverallPaperView) {
                static_cast<void>(ViewportRaise(previous));
            } else if (other) {
                static_cast<void>(ViewportRaise(other));
            } else {
                ConsolePrint("%s", MsgTextOr(kViewWindowMessageGroup, kNoViewportItem,
                                             "No viewport of the paper layout can be shown.\n"));
            }
        }
        if (!s.displayOff) RegenMarkedViewports();
        // The regeneration works on the active chain as it stands, so the chain of all viewports
        // is rebuilt only after it.
        ViewportsChainAll();
    }
    ScreenStateOn();
    if (s.drawingOpen && !s.displayOff) {
        if (TiledLayout != 0) ViewportsRegenAll();
        MessagePrint(nullptr);
    }
}

// ---- Start-up -----------------------------------------------------------------------------------------

namespace screen_output_detail {

// Answers 0 without a current viewport and then leaves rect untouched, so the caller must check
// the answer before using the values.
int PixelRect(int rect[4]) {
    const Viewport* v = CurrentViewport;
    if (!v) return 0;
    rect[0] = v->pixelX0;
    rect[1] = v->pixelY0;
    rect[2] = v->pixelX1;
    rect[3] = v->pixelY1;
    return 1;
}

int MenuLines() {
    return g_settings.screenMenuLines;
}

int ListIsPaper() {
    return TiledLayout == 0;
}

int ModelTile() {
    return ModelTileWord;
}

}  // namespace screen_output_detail

void ScreenOutputInstall() {
    // The braces set every service to null first, so one that is not assigned below reaches the
    // input side as null rather than as a stray pointer.
    InputDisplayServices display{};
    display.screenMenuLines = &sod::MenuLines;
    display.screenMenuLineText = &ScreenMenuLineText;
    display.viewportListIsPaper = &sod::ListIsPaper;
    display.modelTileWord = &sod::ModelTile;
    display.dragImageClear = &DragFeedbackClear;
    display.viewportPixelRect = &sod::PixelRect;
    display.dragDisplayStart = &ScreenDragDisplayStart;
    display.dragImageBegin = &ScreenDragImageBegin;
    display.dragImageEnd = &ScreenDragImageEnd;
    display.dragSpaceRefresh = &ScreenDragSpaceRefresh;
    InputDisplayServicesSet(display);
}

}  // namespace drafter
