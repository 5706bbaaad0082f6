// Circles and arcs as chords into the chained viewports.
#include "commands/display/arc_display.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/display/segment_output.h"
#include "display/entity_draw.h"
#include "display/entity_primitives.h"
#include "editing/face_output.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "database/tables/legacy_table.h"
#include "editing/current_entity.h"
#include "foundation/memory.h"
#include "geometry/transform34.h"

namespace drafter {

namespace {

// Draws circles, arcs and polyline bulge arcs as chords, or as filled four-corner pieces when a
// bulge arc has widths. Circles and arcs arrive through CurvePrimitive, which sets up the entity's
// coordinate system and runs ArcDrawVisible; bulge arcs arrive through the curve hook at
// BulgeArcDraw. Both fill the one shared state g_arc and pass the geometry on as arguments to
// ArcChordsDraw or WideArcDraw, which take their step count from ArcModuleSteps. ArcDrawVisible
// reads the clockwise flag, width kind and inner radius from g_arc without setting them, so
// whoever sets them must clear them afterwards. Drawing that interrupts another arc has to save
// and restore the state around itself.
constexpr double kTurn = 2.0 * M_PI;
// Axes perpendicular and equally long within this: a plain view of circles.
constexpr double kPlainTolerance = 1e-9;

ArcDrawState g_arc{};

// The sweep from a to b: counterclockwise, or clockwise with the flag; never 0 or below (a full turn).
double SweepOf(double a, double b, int clockwise) {
    // Equal angles count as a full turn, not as nothing. Counterclockwise from 270 to 90 degrees
    // gives -180, plus one turn 180. A turn is added once only, so callers must pass angles that
    // lie less than a turn apart.
    double g = clockwise ? a - b : b - a;
    if (!(g > 0.0)) g += kTurn;
    return g;
}

// The length of the ellipse of semi-axes a and b between parameters t0 < t1 (Simpson's rule).
double EllipseLength(double a, double b, double t0, double t1) {
    // The speed is the length of the derivative of (a cos t, b sin t), so its integral over t is
    // the arc length.
    const auto speed = [a, b](double t) { return std::hypot(a * std::sin(t), b * std::cos(t)); };
    const int n = kEllipseLengthSteps;
    const double h = (t1 - t0) / n;
    double sum = speed(t0) + speed(t1);
    // Inner samples weigh 4 at odd and 2 at even positions, which is valid only for an even step
    // count. With 64 steps and a = b = r the weights add up to 192, and the result is r times (t1
    // - t0), as for a circle.
    for (int k = 1; k < n; ++k) sum += speed(t0 + k * h) * (k % 2 ? 4.0 : 2.0);
    return sum * h / 3.0;
}

// The images of the x and y axes of the entity plane in the viewport's display plane.
void PlaneAxes(Viewport* v, double* a, double* b, double* c, double* d) {
    // The axes go through both matrices with a last argument of 0, where the centres elsewhere use
    // 1: they are directions, which a translation must not move.
    const Point3 x(1, 0, 0), y(0, 1, 0);
    Point3 wx, wy, ex, ey;
    TransformPoint(&wx, &x, EntityMatrix(), 0);
    TransformPoint(&wy, &y, EntityMatrix(), 0);
    TransformPoint(&ex, &wx, &v->viewMatrix(), 0);
    TransformPoint(&ey, &wy, &v->viewMatrix(), 0);
    *a = ex.x;
    *b = ex.y;
    *c = ey.x;
    *d = ey.y;
}

double CircleScaleIn(Viewport* v) {
    double a, b, c, d;
    PlaneAxes(v, &a, &b, &c, &d);
    const double xx = a * a + b * b;
    const double yy = c * c + d * d;
    const double xy = a * c + b * d;
    // A matrix with overflowing or undefined elements falls back to scale 1, so that callers still
    // get a usable number.
    if (!std::isfinite(xx + yy + xy)) return 1.0;
    // The larger principal scale: the root of the larger eigenvalue of the axes' Gram matrix.
    const double half = 0.5 * (xx + yy);
    // Axes with images (2, 0) and (0, 1) give xx = 4, yy = 1, xy = 0, so half is 2.5, diff 1.5 and
    // the scale the root of 4, which is 2.
    const double diff = std::sqrt(0.25 * (xx - yy) * (xx - yy) + xy * xy);
    const double larger = std::sqrt(half + diff);
    return larger > 0.0 ? larger : 1.0;
}

bool PlainView(Viewport* v) {
    double a, b, c, d;
    PlaneAxes(v, &a, &b, &c, &d);
    const double xx = a * a + b * b, yy = c * c + d * d;
    // Both tests compare squared lengths with a tolerance that grows with those lengths, so the
    // answer does not depend on the zoom.
    return std::fabs(a * c + b * d) <= kPlainTolerance * (xx + yy) && std::fabs(xx - yy) <= kPlainTolerance * (xx + yy) &&
           !(v->viewMode & kViewModePerspective);
}

// A circle that holds the whole window of every chained viewport: nothing of it shows.
bool CircleEnclosesEveryWindow(const Point3& centre, double radius) {
    // Without a chained viewport the circle is not called hidden, and drawing goes on as usual.
    if (!ActiveChainHead) return false;
    Point3 world;
    TransformPoint(&world, &centre, EntityMatrix(), 1);
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        if (!PlainView(v)) return false;
        Point3 eye;
        TransformPoint(&eye, &world, &v->viewMatrix(), 1);
        const double r = radius * CircleScaleIn(v);
        const double* w = v->limitWindow;
        // i % 2 picks the x bound and i / 2 the y bound, which visits the four corners. A disc is
        // convex, so when all corners lie in it the whole window does, and the outline cannot
        // cross it. One corner outside in one viewport is enough to draw.
        for (int i = 0; i < 4; ++i) {
            const double dx = w[i % 2] - eye.x;
            const double dy = w[2 + i / 2] - eye.y;
            if (dx * dx + dy * dy > r * r) return false;
        }
    }
    return true;
}

}  // namespace

double ViewCircleScale() {
    return CurrentViewport ? CircleScaleIn(CurrentViewport) : 1.0;
}

ArcDrawState& ArcDrawStateCurrent() {
    return g_arc;
}

ArcDrawState* ArcDrawStateSave() {
    auto* snapshot = static_cast<ArcDrawState*>(MemAlloc(sizeof(ArcDrawState)));
    // The snapshot belongs to the caller and is good for one restore, which frees it. When the
    // allocation fails, the later restore does nothing and g_arc keeps whatever the nested drawing
    // left there.
    if (snapshot) *snapshot = g_arc;
    return snapshot;
}

void ArcDrawStateRestore(ArcDrawState* snapshot) {
    if (!snapshot) return;
    g_arc = *snapshot;
    MemFree(snapshot);
}

double ViewEllipseSetUp(double radius, double start, double end) {
    Transform34 view;
    TransformSetIdentity(&view);
    if (CurrentViewport) view = CurrentViewport->viewMatrix();
    // When neither matrix changes directions or lengths the circle stays a circle, and the ellipse
    // work below is skipped.
    if (!(view.mask & kTransformLinearBits) && !(EntityMatrix()->mask & kTransformLinearBits))
        return radius * SweepOf(start, end, g_arc.clockwise);
    Transform34 m;
    ComposeTransforms(&m, EntityMatrix(), &view);
    // For the unit circle's image these are the squared half extents along display x and y, and
    // the mixed term that vanishes once the ellipse's axes lie along x and y.
    const auto rows = [&m](double* uu, double* ww, double* uw) {
        *uu = m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1];
        *ww = m.m[1][0] * m.m[1][0] + m.m[1][1] * m.m[1][1];
        *uw = m.m[0][0] * m.m[1][0] + m.m[0][1] * m.m[1][1];
    };
    double uu, ww, uw;
    rows(&uu, &ww, &uw);
    // Turn the display plane so that the ellipse's axes lie along x and y, the larger along x.
    double t = std::fabs(uu - ww) < kEllipseAxisTolerance ? 0.0 : std::atan(2.0 * uw / (uu - ww)) / 2.0;
    // The arctangent alone can leave the longer axis on y; a quarter turn more brings it to x.
    // With uu = 1, ww = 4 and uw = 0 the angle goes from 0 to 90 degrees.
    if (ww > uu) t += M_PI / 2.0;
    const double c = std::cos(-t), s = std::sin(-t);
    Transform34 turn;
    TransformSetIdentity(&turn);
    turn.m[0][0] = c, turn.m[0][1] = -s, turn.m[1][0] = s, turn.m[1][1] = c;
    // The elements were written directly, so the mask has to be brought in line with them before
    // the transform is composed.
    UpdateTransformMask(&turn);
    ComposeTransforms(&m, &m, &turn);
    rows(&uu, &ww, &uw);
    const double a = std::sqrt(std::max(uu, ww));
    const double b = std::sqrt(std::min(uu, ww));
    // This also keeps the divisions by a and b in the parameter function below away from zero.
    if (!std::isfinite(a + b) || b < kEllipseMinAxis) return kEllipseDegenerateLength;
    double t0 = 0.0, t1 = kTurn;
    // Only the exact pair 0 and kTurn is taken as the full circle; other angles are converted,
    // because an angle on the circle is not the ellipse's parameter.
    if (!(start == 0.0 && end == kTurn)) {
        // A point of the ellipse is (a cos t, b sin t), so dividing by the semi-axes recovers t.
        // With a = 2 and b = 1 the point (1.414, 0.707) has parameter 45 degrees, although it is
        // seen at about 27.
        const auto parameter = [&m, a, b](double angle) {
            const Point3 d(std::cos(angle), std::sin(angle), 0.0);
            Point3 p;
            TransformPoint(&p, &d, &m, 0);
            return std::atan2(p.y / b, p.x / a);
        };
        t0 = parameter(start);
        t1 = parameter(end);
        // Seeing the plane from behind reverses the direction, and so does the clockwise flag.
        // Together they cancel, so the ends are swapped only when exactly one of them holds.
        if ((m.m[2][2] < 0.0) != (g_arc.clockwise != 0)) std::swap(t0, t1);
        // The arctangent answers within half a turn either side of 0, so an arc across that seam
        // gets its end moved on by a turn.
        if (t1 < t0) t1 += kTurn;
    }
    return EllipseLength(a * std::fabs(radius), b * std::fabs(radius), t0, t1);
}

int CircleVisibleRange(double cx, double cy, double radius, const double window[4], double* start,
                       double* end) {
    // The outputs are written only when the answer is 2. That answer gives the directions in which
    // the window is seen from the centre; it does not test whether the circle is large enough to
    // reach it.
    const double xs[2] = {window[0], window[1]}, ys[2] = {window[2], window[3]};
    bool enclosed = true;
    for (int i = 0; i < 4; ++i) {
        const double dx = xs[i % 2] - cx, dy = ys[i / 2] - cy;
        if (dx * dx + dy * dy > radius * radius) enclosed = false;
    }
    if (enclosed) return 1;
    // The cell of the centre in the 3 x 3 grid of the window's bounds (0 below / left, 2 above / right).
    const int col = cx < xs[0] ? 0 : (cx > xs[1] ? 2 : 1);
    const int row = cy < ys[0] ? 0 : (cy > ys[1] ? 2 : 1);
    if (col == 1 && row == 1) return 0;
    // The two window corners that bound what the centre sees of the window, counterclockwise: corners by
    // (x index, y index).
    struct Corners {
        int startX, startY, endX, endY;
    };
    // Indexed by row, then column; the middle entry is never read, as that case has returned
    // above. For centre (0, 0) and window x 1..2, y -1..1 the cell is row 1, column 0: start
    // corner (1, -1), end corner (1, 1), hence -45 to 45 degrees.
    static constexpr Corners kTable[3][3] = {
        // row 0 (below): left, middle, right
        {{1, 0, 0, 1}, {1, 0, 0, 0}, {1, 1, 0, 0}},
        // row 1: left, (inside), right
        {{0, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 0}},
        // row 2 (above)
        {{0, 0, 1, 1}, {0, 1, 1, 1}, {0, 1, 1, 0}},
    };
    const Corners& k = kTable[row][col];
    *start = std::atan2(ys[k.startY] - cy, xs[k.startX] - cx);
    *end = std::atan2(ys[k.endY] - cy, xs[k.endX] - cx);
    // The end may be smaller than the start, as when the centre is right of the window (about 135
    // to -135 degrees), so callers pass the pair through SweepOf.
    return 2;
}

int ArcModuleSteps(double radius, double sweep) {
    // The radius in virtual pixels of the finest chained viewport, and that viewport's resolution.
    double pixels = 0.0;
    int resolution = kArcDefaultResolution;
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        const double r = std::fabs(radius) * CircleScaleIn(v) * std::max(v->virtualScaleX, v->virtualScaleY);
        // The test for 0 lets the first viewport set the resolution even when the radius is 0
        // there.
        if (r > pixels || pixels == 0.0) {
            pixels = r;
            resolution = v->curveResolution > 0 ? v->curveResolution : kArcDefaultResolution;
        }
    }
    // The allowed gap between chord and curve, in virtual pixels. Resolution 100 gives 0.5; with a
    // radius of 100 pixels pi / acos(0.995) is 31.4, so 32 chords a turn and 8 for a quarter arc.
    const double d = kArcChordPixels / resolution;
    int perTurn = kArcMinChords;
    if (std::isfinite(pixels) && d < pixels) {
        const double n = std::ceil(M_PI / std::acos(1.0 - d / pixels));
        perTurn = std::isfinite(n) ? static_cast<int>(std::clamp(n, double{kArcMinChords}, double{kArcMaxChords}))
                                   : kArcMaxChords;
    } else if (!std::isfinite(pixels)) {
        perTurn = kArcMaxChords;
    }
    // The small subtraction keeps rounding noise from adding a chord when the share is a whole
    // number, such as 8.0000000001.
    const double share = std::ceil(perTurn * std::fabs(sweep) / kTurn - 1e-9);
    if (!std::isfinite(share) || share < 1.0) return 1;
    return static_cast<int>(std::min(share, double{kArcMaxChords}));
}

void ArcChordsDraw(const Point3& centre, double radius, double start, double sweep, int clockwise,
                   int useLinetype) {
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z) ||
        !std::isfinite(radius) || !std::isfinite(start) || !std::isfinite(sweep))
        return;
    const int n = ArcModuleSteps(radius, sweep);
    const double step = (clockwise ? -sweep : sweep) / n;
    const double end = start + (clockwise ? -sweep : sweep);
    std::vector<Point3> points(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) {
        // The last point is computed from the end angle itself, so that rounding in the step
        // cannot leave a gap to whatever joins there.
        const double t = k == n ? end : start + step * k;
        points[k] = Point3(centre.x + radius * std::cos(t), centre.y + radius * std::sin(t), centre.z);
    }
    // A full turn closes on its first point exactly.
    if (sweep >= kTurn) points[n] = points[0];
    if (!useLinetype) {
        for (int k = 0; k < n; ++k) SegmentToViewports(&points[k], &points[k + 1]);
        return;
    }
    // The pattern runs over the whole curve: its length in world units.
    double length = 0.0;
    // The length is summed over the chords after the entity matrix, since that matrix may scale
    // the curve.
    Point3 previous;
    TransformPoint(&previous, &points[0], EntityMatrix(), 1);
    for (int k = 1; k <= n; ++k) {
        Point3 p;
        TransformPoint(&p, &points[k], EntityMatrix(), 1);
        length += std::sqrt((p.x - previous.x) * (p.x - previous.x) + (p.y - previous.y) * (p.y - previous.y) +
                            (p.z - previous.z) * (p.z - previous.z));
        previous = p;
    }
    // The flag is 0 for the first chord and 1 for the later ones, and each gets the same total
    // length, so the chords are handed over as one path and not as separate lines.
    for (int k = 0; k < n; ++k) LinetypedPathSegmentDraw(&points[k], &points[k + 1], k > 0 ? 1 : 0, length);
}

namespace {

// The plain case of the visible range: one viewport (not the paper view), not dragging, no perspective or
// thickness, an entity matrix that leaves the plane unturned and unscaled, a view that only scales it
// evenly. Answers CircleVisibleRange's result for the circle (-1 when the case is not plain).
int PlainVisibleRange(const Point3& centre, double radius, double* start, double* end) {
    Viewport* v = ActiveChainHead;
    if (!v || v->chainNext || v == &OverallPaperView || LinetypeDragging ||
        (v->viewMode & kViewModePerspective) || EntityDrawState.thicknessFlag)
        return -1;
    constexpr std::uint16_t kPlaneBits = TransformElementBit(0, 0) | TransformElementBit(0, 1) |
                                         TransformElementBit(1, 0) | TransformElementBit(1, 1);
    // The angles found in the view are used as angles in the entity plane, which works only if
    // neither this matrix nor the view turns or mirrors the plane. Translation does no harm.
    if (EntityMatrix()->mask & kPlaneBits) return -1;
    double a, b, c, d;
    PlaneAxes(v, &a, &b, &c, &d);
    if (!(a > 0.0) || std::fabs(a - d) > kPlainTolerance * a || std::fabs(b) > kPlainTolerance * a ||
        std::fabs(c) > kPlainTolerance * a)
        return -1;
    Point3 world, eye;
    TransformPoint(&world, &centre, EntityMatrix(), 1);
    TransformPoint(&eye, &world, &v->viewMatrix(), 1);
    return CircleVisibleRange(eye.x, eye.y, radius * a, v->limitWindow, start, end);
}

// 1 when the entity's linetype draws solid (the visible range may cut the curve without moving dashes).
bool SolidLinetype(int linetype) {
    // An entry that fails to load counts as solid, and its dash count is then not looked at.
    if (linetype == 0) return true;
    LegacyTableEntry entry{};
    return LinetypeEntryLoad(linetype, &entry) != 0 || entry.dashCount == 0;
}

}  // namespace

void ArcDrawVisible(int useLinetype, int) {
    const LegacyEntityRecord& r = EntityRecord();
    ArcDrawState& st = g_arc;
    st.centreX = r.Center.x;
    st.centreY = r.Center.y;
    st.elevation = r.Elevation;
    st.radius = std::fabs(r.Radius);
    st.linetype = static_cast<std::int16_t>(useLinetype ? EffectiveLinetypeIndex() : 0);
    const Point3 centre(st.centreX, st.centreY, st.elevation);
    const double radius = st.radius;
    const bool circle = r.TypeCode == kTypeCodeCircle;
    if (circle && CircleEnclosesEveryWindow(centre, radius)) return;
    double visibleStart = 0.0, visibleEnd = 0.0;
    // With widths the inner radius decides: the middle of the band can lie outside the window
    // while its inner edge still crosses it.
    int range = PlainVisibleRange(centre, st.widthKind ? st.innerRadius : radius, &visibleStart, &visibleEnd);
    if (range == 1) return;
    // Dashes start at the first chord, so a cut curve would show them shifted; a dashed curve is
    // drawn whole.
    if (range == 2 && !SolidLinetype(st.linetype)) range = 0;
    if (circle) {
        st.startAngle = 0.0;
        st.endAngle = kTurn;
        st.sweep = kTurn;
        st.arcLength = kTurn * radius;
        if (range == 2)
            ArcChordsDraw(centre, radius, visibleStart, SweepOf(visibleStart, visibleEnd, 0), 0, 0);
        else
            ArcChordsDraw(centre, radius, 0.0, kTurn, 0, useLinetype);
        return;
    }
    st.startAngle = r.StartAngle;
    st.endAngle = r.EndAngle;
    // Whole turns are taken off first. A sweep of exactly one turn becomes 0 here, and the next
    // line makes it a full turn again.
    st.sweep = std::fmod(SweepOf(st.startAngle, st.endAngle, st.clockwise), kTurn);
    if (!(st.sweep > 0.0)) st.sweep += kTurn;
    st.arcLength = st.sweep * radius;
    if (range != 2) {
        ArcChordsDraw(centre, radius, st.startAngle, st.sweep, st.clockwise, useLinetype);
        return;
    }
    // The arc counterclockwise from a0 over its sweep, cut to the visible range (one piece, two or none).
    double a0 = std::fmod(st.clockwise ? st.startAngle - st.sweep : st.startAngle, kTurn);
    // A clockwise arc has been turned into the counterclockwise one from its far end. Both starts
    // are brought into 0 to one turn, so shifts of one turn either way are enough below.
    if (a0 < 0.0) a0 += kTurn;
    double v0 = std::fmod(visibleStart, kTurn);
    if (v0 < 0.0) v0 += kTurn;
    const double visibleSweep = SweepOf(visibleStart, visibleEnd, 0);
    // An arc from 300 over 120 degrees against a visible range from 10 over 40 meets nothing
    // unshifted; shifted by a turn the range is 370 to 410, and that piece is drawn.
    for (const double shift : {-kTurn, 0.0, kTurn}) {
        const double lo = std::max(a0, v0 + shift);
        const double hi = std::min(a0 + st.sweep, v0 + shift + visibleSweep);
        if (hi > lo) ArcChordsDraw(centre, radius, lo, hi - lo, 0, 0);
    }
}

void BulgeArcDraw(int, double x1, double y1, double x2, double y2, double bulge, double startWidth,
                  double endWidth, int reversed) {
    if (bulge == 0.0 || !std::isfinite(bulge)) return;
    // From (1, 0) to (0, 1) with bulge 0.41421 this is (2.41421 - 0.41421) / 4 = 0.5, and the
    // centre comes out at (0, 0): a quarter circle of radius 1. A bulge of 1 gives 0, with the
    // centre midway.
    const double c = (1.0 / bulge - bulge) / 4.0;
    const double cx = (x1 + x2) / 2.0 - c * (y2 - y1);
    const double cy = (y1 + y2) / 2.0 + c * (x2 - x1);
    const double radius = std::hypot(x1 - cx, y1 - cy);
    double start = std::atan2(y1 - cy, x1 - cx);
    double end = std::atan2(y2 - cy, x2 - cx);
    int clockwise = 0;
    if (bulge < 0.0) {
        // A negative bulge runs clockwise. With reversed set it is drawn that way from the first
        // point; otherwise the same curve is drawn counterclockwise from the other end, and the
        // widths must change places along with the angles.
        if (reversed) {
            clockwise = 1;
        } else {
            std::swap(start, end);
            std::swap(startWidth, endWidth);
        }
    }
    // Widths are limited to twice the radius (never below 0).
    startWidth = std::clamp(startWidth, 0.0, 2.0 * radius);
    endWidth = std::clamp(endWidth, 0.0, 2.0 * radius);
    ArcDrawState& st = g_arc;
    st.clockwise = static_cast<std::int16_t>(clockwise);
    st.startWidth = startWidth;
    st.endWidth = endWidth;
    // Taken from the wider end, so it is the smallest distance from the centre that the band
    // reaches.
    st.innerRadius = std::max(0.0, radius - std::max(startWidth, endWidth) / 2.0);
    const bool widths = startWidth != 0.0 || endWidth != 0.0;
    st.widthKind = static_cast<std::int16_t>(!widths ? 0 : (startWidth == endWidth ? 1 : 3));
    st.centreX = cx;
    st.centreY = cy;
    st.elevation = EntityRecord().Elevation;
    st.radius = radius;
    st.startAngle = start;
    st.endAngle = end;
    st.sweep = SweepOf(start, end, clockwise);
    st.arcLength = st.sweep * radius;
    st.linetype = static_cast<std::int16_t>(EffectiveLinetypeIndex());
    const Point3 centre(cx, cy, st.elevation);
    if (widths)
        WideArcDraw(centre, radius, start, st.sweep, clockwise, startWidth, endWidth);
    else
        ArcChordsDraw(centre, radius, start, st.sweep, clockwise, 1);
    // The clockwise flag, the kind and the widths go back to none.
    st.clockwise = 0;
    // ArcDrawVisible takes these over as it finds them, so values left here would change the next
    // circle or arc.
    st.widthKind = 0;
    st.innerRadius = 0.0;
    st.startWidth = st.endWidth = 0.0;
}

void WideArcDraw(const Point3& centre, double radius, double start, double sweep, int clockwise,
                 double startWidth, double endWidth) {
    if (!std::isfinite(radius) || !std::isfinite(sweep) || !(radius > 0.0)) return;
    const int steps = ArcModuleSteps(radius, sweep);
    const double direction = clockwise ? -1.0 : 1.0;
    // Computes the two corners of the cross line at step k. The width runs linearly with the
    // sweep: from 2 to 4 the half width midway is 1.5. At the last step t is exactly 1, so end
    // angle and end width are met.
    auto edge = [&](int k, Point3* outer, Point3* inner) {
        const double t = k == steps ? 1.0 : static_cast<double>(k) / steps;
        const double angle = start + direction * sweep * t;
        const double half = (startWidth + (endWidth - startWidth) * t) / 2.0;
        const double c = std::cos(angle), s = std::sin(angle);
        *outer = Point3(centre.x + (radius + half) * c, centre.y + (radius + half) * s, centre.z);
        *inner = Point3(centre.x + (radius - half) * c, centre.y + (radius - half) * s, centre.z);
    };
    Point3 outer0, inner0;
    edge(0, &outer0, &inner0);
    FaceElevation = centre.z;
    for (int k = 1; k <= steps; ++k) {
        Point3 outer1, inner1;
        edge(k, &outer1, &inner1);
        // The corners go outer, inner, outer, inner, that is across the band at each end and not
        // around the piece.
        FaceDrawAtElevation(&outer0, &inner0, &outer1, &inner1, kFaceFill | kFaceEdgesAll);
        // The next piece reuses these corners unchanged, so neighbours meet without a gap.
        outer0 = outer1;
        inner0 = inner1;
    }
}

namespace {

int CurvePrimitive() {
    const int pushed = EntityCoordSysBegin();
    ArcDrawVisible(1, 0);
    // Popped only when the setup pushed a matrix; otherwise the stack would lose an entry that
    // belongs to someone else.
    if (pushed) EntityMatrixPop();
    // Cleared after the drawing, since PlainVisibleRange reads it during the drawing and the next
    // entity must not inherit it.
    EntityDrawState.thicknessFlag = 0;
    return 0;
}

}  // namespace

void ArcDisplayInstall() {
    // One function serves both types, because ArcDrawVisible tells them apart by the record's type
    // code.
    EntityPrimitiveSet(kTypeCodeCircle, &CurvePrimitive);
    EntityPrimitiveSet(kTypeCodeArc, &CurvePrimitive);
    EntityCurveHooks curves;
    curves.bulgeArc = &BulgeArcDraw;
    curves.pathSegment = &LinetypedPathSegmentDraw;
    EntityCurveHooksSet(curves);
}

}  // namespace drafter
