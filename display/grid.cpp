// Grid display, snap, crosshair axes and cursor tracking (grid.h).
#include "display/grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "database/entity/entity_impl.h"
#include "display/display_services.h"
#include "display/regen.h"
#include "display/screen_output.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/transform34.h"
#include "geometry/view_geometry.h"
#include "geometry/view_services.h"

namespace drafter {

std::int16_t GridDeferral = 0;
std::int32_t GridDrawing = 0;
double GridPixelSize = 0.0;
double GridElevationOffset = 0.0;
std::int32_t CursorTrackState = 0;
int CursorPixelX = 0;
int CursorPixelY = 0;
Point3 CursorPoint;
Point3 CursorPointFinal;

namespace grid_detail {

struct P2 {
    double x;
    double y;
};

// The last coordinate text: shown at all, its x and y, its length.
bool g_textShown = false;
double g_textX = 0.0;
double g_textY = 0.0;
std::int16_t g_textLength = 0;

int IsPerspective(const Viewport* v) {
    return (v->viewMode & kViewModePerspective) ? 1 : 0;
}

// The overall paper view of the paper layout is current.
int OverallCurrent() {
    return CurrentViewport == &OverallPaperView ? 1 : 0;
}

// The grid report step: prints message (185, item).
void GridReport(int item) {
    static const char* const fallback[] = {"", "Grid too dense to display\n", "Grid aspect out of range\n",
                                           "Grid coordinates too large to display\n"};
    MessagePrint(MsgTextOr(kGridMessageGroup, item, fallback[item]));
}

// The grid step computations: the grid spacing, or the snap spacing where the grid spacing is not set.
void GridStepsCompute(Viewport* v) {
    v->gridStepX = v->gridSpacingX > 0.0 ? v->gridSpacingX : v->snapSpacingX;
    v->gridStepY = v->gridSpacingY > 0.0 ? v->gridSpacingY : v->snapSpacingY;
}

// A vector of the UCS plane into eye coordinates.
void PlaneVectorToEye(const Point3& v, Point3* out) {
    Point3 world;
    TransformPoint(&world, &v, &UcsTransforms()->userToWorld[1], 0);
    TransformPoint(out, &world, &CurrentViewport->viewMatrix(), 0);
}

// Rotation of one point about (bx, by) by angle.
P2 Rotate(P2 p, double bx, double by, double angle) {
    double in[2] = {p.x, p.y};
    double out[2];
    PointListRotate(in, out, 1, bx, by, angle);
    return {out[0], out[1]};
}

// The snap frame: the UCS plane rotated about the snap base by minus the snap angle, with its origin at the
// base, so that the base is a point of the grid and of the snap.
P2 ToFrame(const Viewport* v, P2 p) {
    const P2 r = Rotate(p, v->snapBaseX, v->snapBaseY, -v->snapAngle);
    return {r.x - v->snapBaseX, r.y - v->snapBaseY};
}
P2 FromFrame(const Viewport* v, P2 p) {
    return Rotate({p.x + v->snapBaseX, p.y + v->snapBaseY}, v->snapBaseX, v->snapBaseY, v->snapAngle);
}

// a and b equal within the relative tolerance (the pixel size stands for the scale near zero).
bool Near(double a, double b) {
    return std::fabs(a - b) <= kGridRelativeTolerance * std::max({std::fabs(a), std::fabs(b), GridPixelSize});
}

// The ordering step: corner 0 the lowest, corner 2 the highest, the left boundary 0, 1, 2 and the right
// boundary 0, 3, 2 (the corners come clockwise). Answers whether the sides are parallel to the snap axes:
// then the lowest side runs from corner 1 (left) to corner 0 (right).
bool QuadOrder(P2 c[4]) {
    int low = 0;
    for (int i = 1; i < 4; ++i)
        if (c[i].y < c[low].y) low = i;
    const int prev = (low + 3) % 4;
    bool parallel = false;
    if (Near(c[prev].y, c[low].y)) {
        low = prev;  // the right end of a level lowest side
        parallel = true;
    } else if (Near(c[(low + 1) % 4].y, c[low].y)) {
        parallel = true;
    }
    P2 out[4];
    for (int i = 0; i < 4; ++i) out[i] = c[(low + i) % 4];
    std::memcpy(c, out, sizeof out);
    return parallel;
}

// The first-position step: v rounded up to a multiple of step.
double FirstOnGrid(double v, double step) {
    return std::ceil(v / step - kGridRelativeTolerance) * step;
}

// The edge intersection step: the x at which the row y crosses the edge a-b; none for a level edge.
double EdgeX(P2 a, P2 b, double y, double none) {
    if (a.y == b.y) return none;
    return a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
}

// A row at y has passed the corner at cy.
bool Passed(double y, double cy) {
    const double scale = std::max(std::fabs(y), std::fabs(cy));
    return scale > 0.0 && (y - cy) / scale > kGridRelativeTolerance;
}

// One quadrilateral with its boundary edges.
struct Quad {
    P2 c[4];
    bool parallel;
    int left[2];
    int right[2];
    void Start() {
        parallel = QuadOrder(c);
        left[0] = parallel ? 1 : 0;
        left[1] = parallel ? 2 : 1;
        right[0] = 0;
        right[1] = 3;
    }
    void Advance(double y) {
        if (parallel) return;
        if (Passed(y, c[1].y)) left[0] = 1, left[1] = 2;
        if (Passed(y, c[3].y)) right[0] = 3, right[1] = 2;
    }
    double LeftX(double y) const { return EdgeX(c[left[0]], c[left[1]], y, kGridNoLeft); }
    double RightX(double y) const { return EdgeX(c[right[0]], c[right[1]], y, kGridNoRight); }
};

// The transform step: a point of the snap frame out of the frame and into eye coordinates on the grid plane.
Point3 FrameToEye(const Viewport* v, double x, double y) {
    const P2 p = FromFrame(v, {x, y});
    const Point3 plane(p.x, p.y, GridElevationOffset);
    Point3 world;
    Point3 eye;
    PointUcsPlaneToWorld(&plane, &world);
    TransformPoint(&eye, &world, &CurrentViewport->viewMatrix(), 1);
    return eye;
}

// The row drawing step: n dots from first with the step, each a zero-length vector on the screen. Each dot
// goes to virtual pixels and on to screen pixels as ViewToPixel and VirtualToScreenPixel take it, with the
// viewport's values read once for the row.
void RowDraw(const Viewport* v, const Point3& first, const Point3& step, long n) {
    const double marginX = v->marginWindow[0];
    const double marginY = v->marginWindow[2];
    const double scaleX = v->virtualScaleX;
    const double scaleY = v->virtualScaleY;
    const double windowX = v->windowPixelX0;
    const double windowY = v->windowPixelY0;
    const double screenX = v->screenPerVirtualX;
    const double screenY = v->screenPerVirtualY;
    const auto toScreen = [](double eye, double margin, double scale, double window, double screen, int origin) {
        int virtualPixel = 0;
        int pixel = 0;
        PixelTruncate((eye - margin) * scale, &virtualPixel);
        PixelTruncate((virtualPixel - window) * screen, &pixel);
        return pixel + origin;
    };
    // A level row (the usual plan view) has one pixel row.
    const int levelY = toScreen(first.y, marginY, scaleY, windowY, screenY, v->pixelY0);
    for (long i = 0; i < n; ++i) {
        const double d = static_cast<double>(i);
        const int px = toScreen(first.x + d * step.x, marginX, scaleX, windowX, screenX, v->pixelX0);
        const int py =
            step.y == 0.0 ? levelY : toScreen(first.y + d * step.y, marginY, scaleY, windowY, screenY, v->pixelY0);
        ScreenVectorDrawRaw(px, py, px, py, 0);
    }
}

// The rows of the grid (step 11).
void GridRows(Viewport* v, Quad& window, Quad* limits) {
    const double sx = v->gridStepX;
    const double sy = v->gridStepY;
    double y0 = FirstOnGrid(window.c[0].y, sy);
    if (limits) y0 = std::max(y0, FirstOnGrid(limits->c[0].y, sy));
    double q = (window.c[2].y - y0) / sy;
    if (limits) q = std::min(q, (limits->c[2].y - y0) / sy);
    if (q < 0.0) return;
    const long rows = static_cast<long>(std::floor(q + kGridRelativeTolerance)) + 1;
    const bool iso = v->snapStyle == kSnapStyleIsometric;
    const double rowIndex = std::round(y0 / sy);
    bool shifted = iso && std::fmod(std::fabs(rowIndex), 2.0) == 1.0;
    Point3 step;
    {
        const P2 s = Rotate({sx, 0.0}, 0.0, 0.0, v->snapAngle);
        VectorToEyeRefs(s.x, s.y, 0.0, &step.x, &step.y, &step.z);
    }
    const bool stepUp = step.y >= 0.0;
    for (long row = 0; row < rows; ++row) {
        if (CheckUserBreak() == 1) return;
        const double y = y0 + static_cast<double>(row) * sy;
        window.Advance(y);
        if (limits) limits->Advance(y);
        double left = window.LeftX(y);
        double right = window.RightX(y);
        if (limits) {
            left = std::max(left, limits->LeftX(y));
            right = std::min(right, limits->RightX(y));
        }
        if (left == kGridNoLeft || right == kGridNoRight) return;
        double x = FirstOnGrid(left, sx);
        if (shifted) x = (x - sx * 0.5 >= left) ? x - sx * 0.5 : x + sx * 0.5;
        long n = right < x ? 0 : static_cast<long>(std::floor((right - x) / sx + kGridRelativeTolerance)) + 1;
        Point3 first = FrameToEye(v, x, y);
        while (n > 0 && (first.x < v->windowXMin() ||
                         (stepUp ? first.y < v->windowYMin() : first.y > v->windowYMax()))) {
            first = Point3(first.x + step.x, first.y + step.y, first.z + step.z);
            --n;
        }
        while (n > 0) {
            const double lx = first.x + static_cast<double>(n - 1) * step.x;
            const double ly = first.y + static_cast<double>(n - 1) * step.y;
            if (!(lx > v->windowXMax() || (stepUp ? ly > v->windowYMax() : ly < v->windowYMin()))) break;
            --n;
        }
        if (n > 0) RowDraw(v, first, step, n);
        if (iso) shifted = !shifted;
    }
}

// Steps 5 to 11; answers 0 or the message item.
int GridCompute(Viewport* v, int paperView) {
    Point3 zEye;
    PlaneVectorToEye(Point3(0.0, 0.0, 1.0), &zEye);
    if (IsNearZero(zEye.z)) return kGridTooDense;
    GridPixelSize = std::min(v->unitsPerPixelX, v->unitsPerPixelY) / std::fabs(zEye.z);
    // A step of zero or less is as dense as a grid can be.
    if (!(std::min(v->gridStepX, v->gridStepY) >= GridPixelSize * kGridDensityFactor) ||
        !(std::min(v->gridStepX, v->gridStepY) > 0.0))
        return kGridTooDense;
    const double aspect = v->gridStepX / v->gridStepY;
    if (aspect > kGridAspectMax || aspect < kGridAspectMin) return kGridBadAspect;
    v->gridState = kGridDrawnState;

    // Step 8: the window quadrilateral and, in the world system, the limits quadrilateral.
    const double wx[4] = {v->windowXMin(), v->windowXMin(), v->windowXMax(), v->windowXMax()};
    const double wy[4] = {v->windowYMin(), v->windowYMax(), v->windowYMax(), v->windowYMin()};
    double corners[8];
    for (int i = 0; i < 4; ++i) {
        Point3 plane;
        PointFromScreenXY(wx[i], wy[i], &plane);
        corners[2 * i] = plane.x;
        corners[2 * i + 1] = plane.y;
    }
    if (zEye.z < 0.0) {
        std::swap(corners[0], corners[4]);
        std::swap(corners[1], corners[5]);
    }
    const bool withLimits = UcsIsWorld() != 0;
    double limitCorners[8] = {};
    if (withLimits) {
        SpaceBounds bounds;
        SpaceBoundsGet(paperView, &bounds);
        const double lx[4] = {bounds.limitsMin.x, bounds.limitsMin.x, bounds.limitsMax.x, bounds.limitsMax.x};
        const double ly[4] = {bounds.limitsMin.y, bounds.limitsMax.y, bounds.limitsMax.y, bounds.limitsMin.y};
        for (int i = 0; i < 4; ++i) {
            limitCorners[2 * i] = lx[i];
            limitCorners[2 * i + 1] = ly[i];
        }
    }

    // Step 9: into the snap frame, ordered.
    Quad window;
    Quad limits;
    PointListRotate(corners, corners, 4, v->snapBaseX, v->snapBaseY, -v->snapAngle);
    for (int i = 0; i < 4; ++i) window.c[i] = {corners[2 * i] - v->snapBaseX, corners[2 * i + 1] - v->snapBaseY};
    if (withLimits) {
        PointListRotate(limitCorners, limitCorners, 4, v->snapBaseX, v->snapBaseY, -v->snapAngle);
        for (int i = 0; i < 4; ++i)
            limits.c[i] = {limitCorners[2 * i] - v->snapBaseX, limitCorners[2 * i + 1] - v->snapBaseY};
    }
    // Step 10: the precision test on the window's first two corners as they came.
    double r = 0.0;
    for (int i = 0; i < 4; ++i) r = std::max(r, std::fabs(corners[i]));
    window.Start();
    if (withLimits) limits.Start();
    if (r > 0.0 && GridPixelSize / r < kGridRelativeTolerance) return kGridTooLarge;

    GridRows(v, window, withLimits ? &limits : nullptr);
    return 0;
}

// A point of the UCS plane into user coordinates, and back.
Point3 PlaneToUser(const Point3& p) {
    Point3 out;
    TransformPoint(&out, &p, &UcsTransforms()->worldToUser[1], 1);
    return out;
}
Point3 UserToPlane(const Point3& p) {
    Point3 out;
    TransformPoint(&out, &p, &UcsTransforms()->userToWorld[0], 1);
    return out;
}

// The rounding step: v to the nearest multiple of spacing (unchanged for a spacing that is not positive).
double RoundTo(double v, double spacing) {
    if (!(spacing > 0.0)) return v;
    return std::round(v / spacing) * spacing;
}

// The axis step: an angle and a scale factor into a crosshair axis vector (x scaled by the factor).
void AxisStep(double angle, double factor, std::int32_t out[2]) {
    out[0] = static_cast<std::int32_t>(std::lround(kCrossAxisLength * Cosine(angle) * factor));
    out[1] = static_cast<std::int32_t>(std::lround(kCrossAxisLength * Sine(angle)));
}

}  // namespace grid_detail

namespace gd = grid_detail;

int GridDraw() {
    Viewport* v = CurrentViewport;
    if (!v || gd::IsPerspective(v)) return 0;
    if (GridDeferral & 1) {
        GridDeferral = static_cast<std::int16_t>(GridDeferral | 2);
        return 0;
    }
    PendingUiRefresh();
    if (v->gridShown || !v->gridOn) return 0;
    v->gridShown = 1;
    GridDrawing = 1;
    const int paperView = gd::OverallCurrent();
    DisplayUcsRecordSelect(paperView);
    DisplayUcsMatricesUpdate();
    GridElevationOffset = DisplayUcsRecord()->elevation - kGridBaseElevation;
    gd::GridStepsCompute(v);
    const int item = gd::GridCompute(v, paperView);
    if (item) gd::GridReport(item);
    GridDrawing = 0;
    DisplayUcsRecordSelect(PaperSpaceActive() && ViewportListHead == &OverallPaperView ? 1 : 0);
    DisplayUcsMatricesUpdate();
    return item;
}

void CursorTrackFrom(const Point3& user) {
    DisplayUcsRecord()->lastPoint = gd::UserToPlane(user);
    CursorTrackState = 0;
}

void SnapPoint(double* x, double* y) {
    const Viewport* v = CurrentViewport;
    if (!v || !v->snapOn || gd::IsPerspective(v)) return;
    const Point3 user = gd::PlaneToUser(Point3(*x, *y, DisplayUcsRecord()->elevation));
    gd::P2 f = gd::ToFrame(v, {user.x, user.y});
    f.y = gd::RoundTo(f.y, v->snapSpacingY);
    double shift = 0.0;
    if (v->snapStyle == kSnapStyleIsometric && v->snapSpacingY > 0.0 &&
        std::fmod(std::fabs(std::round(f.y / v->snapSpacingY)), 2.0) == 1.0)
        shift = v->snapSpacingX * 0.5;
    f.x = gd::RoundTo(f.x - shift, v->snapSpacingX) + shift;
    const gd::P2 back = gd::FromFrame(v, f);
    const Point3 plane = gd::UserToPlane(Point3(back.x, back.y, user.z));
    *x = plane.x;
    *y = plane.y;
}

void CrossAxisAngles(double a, int snapStyle, int isoPlane, double out[2]) {
    const double R = kGridRightAngle;
    const double I = kGridIsoAngle;
    out[0] = a;
    out[1] = a + R;
    if (snapStyle != kSnapStyleIsometric) return;
    if (isoPlane == 0) out[0] = a - I;
    if (isoPlane == 1) out[0] = a - I, out[1] = a + I;
    if (isoPlane == 2) out[0] = a + I;
}

void ViewportAxesUpdate() {
    Viewport* v = CurrentViewport;
    if (!v) return;
    DragFeedbackClear();
    double angles[2] = {kAxisDefaultFirst, kAxisDefaultSecond};
    if (std::fabs(v->planeC) >= kAxisPlaneTolerance && !gd::IsPerspective(v)) {
        CrossAxisAngles(v->snapAngle, v->snapStyle, v->isoPlane, angles);
        for (double& angle : angles) {
            double ex = 0.0;
            double ey = 0.0;
            double ez = 0.0;
            VectorToEyeRefs(Cosine(angle), Sine(angle), 0.0, &ex, &ey, &ez);
            angle = NormalizeAngle(AngleFromCoords(0.0, 0.0, ex, ey));
            if (angle > kGridFullTurn) angle -= kGridFullTurn;
        }
    }
    if (std::fabs(angles[0] - kGridRightAngle) <= kAxisOrderTolerance1 ||
        std::fabs(angles[1] - kGridRightAngle) > kAxisOrderTolerance2)
        std::swap(angles[0], angles[1]);
    v->axisFlipX = 0;
    v->axisFlipY = 0;
    if (angles[0] > kAxisUpperLimit) {
        angles[0] -= kGridFullTurn;
    } else if (angles[0] >= kAxisLowerLimit) {
        v->axisFlipX = 1;
        angles[0] = kGridRightAngle - angles[0];
    }
    if (angles[1] > kAxisUpperLimit) {
        v->axisFlipY = 1;
        angles[1] -= kGridFullTurn;
    } else if (angles[1] >= kAxisLowerLimit) {
        angles[1] = kGridRightAngle - angles[1];
    } else {
        v->axisFlipY = 1;
    }
    const double aspect = DisplayPixelAspect();
    const double reciprocal = aspect != 0.0 ? 1.0 / aspect : 1.0;
    gd::AxisStep(angles[0], v->axisFlipX ? reciprocal : aspect, v->crossAxis1);
    gd::AxisStep(angles[1], v->axisFlipY ? aspect : reciprocal, v->crossAxis2);
}

void CursorTrack(CursorAdjuster adjuster, int level) {
    Viewport* v = CurrentViewport;
    if (!v) return;
    while (CursorTrackState < level) {
        if (CursorTrackState == 0) {
            PixelClampToViewport(CursorPixelX - v->pixelX0, CursorPixelY - v->pixelY0, &CursorPoint);
            if (gd::IsPerspective(v)) {
                PerspectiveUndo(&CursorPoint);
                DisplayPointAdjuster2(&CursorPoint);
            } else if (!(adjuster && adjuster(&CursorPoint)) && !DisplayPointAdjuster1(&CursorPoint) &&
                       !DisplayPointAdjuster2(&CursorPoint)) {
                SnapPoint(&CursorPoint.x, &CursorPoint.y);
            }
            CursorTrackState = 1;
        } else if (CursorTrackState == 1) {
            CursorTrackState = 2;
            if (DisplayOrthoOn()) {
                if (OrthoStep(&DisplayUcsRecord()->lastPoint, &CursorPoint, &CursorPointFinal))
                    CursorTrackState = 3;
            } else {
                CursorPointFinal = CursorPoint;
            }
        } else {
            return;  // 2 and 3 are the last states
        }
    }
}

int CoordinateText(char* text, std::size_t size) {
    const Viewport* v = CurrentViewport;
    if (!text || size == 0) return 0;
    if (!v || gd::IsPerspective(v)) {
        text[0] = '\0';
        return 1;
    }
    CursorTrack(nullptr, 2);
    const Point3 last = gd::PlaneToUser(DisplayUcsRecord()->lastPoint);
    const Point3 p = gd::PlaneToUser(CursorPointFinal);
    if (gd::g_textShown && p.x == gd::g_textX && p.y == gd::g_textY) return 0;
    gd::g_textShown = true;
    gd::g_textX = p.x;
    gd::g_textY = p.y;
    const double from[2] = {last.x, last.y};
    const double to[2] = {p.x, p.y};
    const bool polar = DisplayCoordinateSetting() == 2 && DisplayDrawingMode() == 2;
    if (polar)
        FormatToBufferN(text, size, kCoordinateFormatDistance, Distance2(from, to));
    else
        FormatToBufferN(text, size, kCoordinateFormatX, p.x);
    std::size_t length = std::strlen(text);
    while (length < static_cast<std::size_t>(gd::g_textLength) && length + 1 < size) text[length++] = ' ';
    text[length] = '\0';
    gd::g_textLength = static_cast<std::int16_t>(length);
    if (polar)
        FormatToBufferN(text + length, size - length, kCoordinateFormatAngle, AngleOfLine2(from, to));
    else
        FormatToBufferN(text + length, size - length, kCoordinateFormatY, p.y);
    return 1;
}

void CoordinateTextReset() {
    gd::g_textShown = false;
    gd::g_textLength = 0;
}

}  // namespace drafter
