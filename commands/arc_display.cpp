// Circles and arcs as chords into the chained viewports.
#include "commands/arc_display.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/segment_output.h"
#include "display/entity_draw.h"
#include "display/entity_primitives.h"
#include "editing/face_output.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "geometry/transform34.h"

namespace drafter {

namespace {

// Draws circles, arcs and bulge segments as runs of straight chords, or as a strip of filled faces
// when a bulge segment has width. The installed primitive sets up the entity's coordinate system,
// reads the current entity record and passes centre, radius, start and sweep to the chord drawer.
// Both drawing paths take their step count from one function, which looks for the chained viewport
// where the curve is largest in pixels. Entity matrix, entity record and viewport chain are shared
// state, so they must be set before any drawing call.
constexpr double kTurn = 2.0 * M_PI;
// Axes perpendicular and equally long within this: a plain view of circles.
constexpr double kPlainTolerance = 1e-9;

// The images of the x and y axes of the entity plane in the viewport's display plane.
void PlaneAxes(Viewport* v, double* a, double* b, double* c, double* d) {
    // The axes go through with a last argument of 0, where centres use 1: they are directions, and
    // an offset would spoil their lengths.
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

// Gives the largest stretch of an entity-plane length in this view. Axes imaged as (2,0) and (0,1)
// give xx = 4, yy = 1, half = 2.5, diff = 1.5, so the scale is 2. Non-finite or fully collapsed
// axes fall back to 1.
double CircleScaleIn(Viewport* v) {
    double a, b, c, d;
    PlaneAxes(v, &a, &b, &c, &d);
    const double xx = a * a + b * b;
    const double yy = c * c + d * d;
    const double xy = a * c + b * d;
    if (!std::isfinite(xx + yy + xy)) return 1.0;
    // The larger principal scale: the root of the larger eigenvalue of the axes' Gram matrix.
    const double half = 0.5 * (xx + yy);
    const double diff = std::sqrt(0.25 * (xx - yy) * (xx - yy) + xy * xy);
    const double larger = std::sqrt(half + diff);
    return larger > 0.0 ? larger : 1.0;
}

bool PlainView(Viewport* v) {
    double a, b, c, d;
    PlaneAxes(v, &a, &b, &c, &d);
    const double xx = a * a + b * b, yy = c * c + d * d;
    return std::fabs(a * c + b * d) <= kPlainTolerance * (xx + yy) && std::fabs(xx - yy) <= kPlainTolerance * (xx + yy) &&
           !(v->viewMode & kViewModePerspective);
}

// A circle that holds the whole window of every chained viewport: nothing of it shows.
bool CircleEnclosesEveryWindow(const Point3& centre, double radius) {
    // With no chained viewport there is no window to compare, so the circle goes on to be drawn.
    if (!ActiveChainHead) return false;
    Point3 world;
    TransformPoint(&world, &centre, EntityMatrix(), 1);
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        if (!PlainView(v)) return false;
        Point3 eye;
        TransformPoint(&eye, &world, &v->viewMatrix(), 1);
        const double r = radius * CircleScaleIn(v);
        const double* w = v->limitWindow;
        // The index picks the four corners: x from w[0] or w[1], y from w[2] or w[3]. A disc is
        // convex, so holding all four corners means holding the whole window.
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

// The result is at least 1, so callers may divide by it, and at most kArcMaxChords.
int ArcModuleSteps(double radius, double sweep) {
    // The radius in virtual pixels of the finest chained viewport, and that viewport's resolution.
    double pixels = 0.0;
    int resolution = kArcDefaultResolution;
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        const double r = std::fabs(radius) * CircleScaleIn(v) * std::max(v->virtualScaleX, v->virtualScaleY);
        // The zero test lets the first viewport set the resolution even when the radius is 0.
        if (r > pixels || pixels == 0.0) {
            pixels = r;
            resolution = v->curveResolution > 0 ? v->curveResolution : kArcDefaultResolution;
        }
    }
    const double d = kArcChordPixels / resolution;
    int perTurn = kArcMinChords;
    if (std::isfinite(pixels) && d < pixels) {
        // A chord spanning twice acos(1 - d/r) strays from the curve by d at its middle. With r =
        // 100 and d = 0.5 the half angle is about 0.10004, and pi over that is 31.4, so 32 chords
        // before clamping.
        const double n = std::ceil(M_PI / std::acos(1.0 - d / pixels));
        perTurn = std::isfinite(n) ? static_cast<int>(std::clamp(n, double{kArcMinChords}, double{kArcMaxChords}))
                                   : kArcMaxChords;
    } else if (!std::isfinite(pixels)) {
        perTurn = kArcMaxChords;
    }
    // The small subtraction stops rounding noise from adding a chord: a quarter of 32 stays 8 even
    // if the product comes out a hair above it.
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
        // The last point uses the end angle itself, so rounding in step * k can't move it.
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
    // Only the length is measured through the entity matrix; the points handed on stay in entity
    // coordinates.
    Point3 previous;
    TransformPoint(&previous, &points[0], EntityMatrix(), 1);
    for (int k = 1; k <= n; ++k) {
        Point3 p;
        TransformPoint(&p, &points[k], EntityMatrix(), 1);
        length += std::sqrt((p.x - previous.x) * (p.x - previous.x) + (p.y - previous.y) * (p.y - previous.y) +
                            (p.z - previous.z) * (p.z - previous.z));
        previous = p;
    }
    // The flag is 0 on the first chord and 1 on the rest, so the path starts once, and each call
    // gets the same total length.
    for (int k = 0; k < n; ++k) LinetypedPathSegmentDraw(&points[k], &points[k + 1], k > 0 ? 1 : 0, length);
}

void ArcDrawVisible(int useLinetype, int) {
    const LegacyEntityRecord& r = EntityRecord();
    const Point3 centre(r.Center.x, r.Center.y, r.Elevation);
    const double radius = std::fabs(r.Radius);
    if (r.TypeCode == kTypeCodeCircle) {
        // Only full circles can be skipped this way, since the test knows nothing of an arc's
        // ends.
        if (CircleEnclosesEveryWindow(centre, radius)) return;
        ArcChordsDraw(centre, radius, 0.0, kTurn, 0, useLinetype);
        return;
    }
    // Brings the sweep into the range above 0 up to one turn. From 350 to 10 degrees the
    // difference is -340, which becomes 20; equal angles give a full turn.
    double sweep = std::fmod(r.EndAngle - r.StartAngle, kTurn);
    if (!(sweep > 0.0)) sweep += kTurn;
    ArcChordsDraw(centre, radius, r.StartAngle, sweep, 0, useLinetype);
}

void BulgeArcDraw(int, double x1, double y1, double x2, double y2, double bulge, double startWidth,
                  double endWidth, int reversed) {
    // A zero bulge is a straight segment and would divide by zero below.
    if (bulge == 0.0 || !std::isfinite(bulge)) return;
    // The bulge is the tangent of a quarter of the included angle, and c places the centre off the
    // chord's midpoint. Bulge 1 from (0,0) to (2,0) gives c = 0, centre (1,0), radius 1 and a
    // sweep of pi.
    const double c = (1.0 / bulge - bulge) / 4.0;
    const double cx = (x1 + x2) / 2.0 - c * (y2 - y1);
    const double cy = (y1 + y2) / 2.0 + c * (x2 - x1);
    const double radius = std::hypot(x1 - cx, y1 - cy);
    double start = std::atan2(y1 - cy, x1 - cx);
    double end = std::atan2(y2 - cy, x2 - cx);
    int clockwise = 0;
    if (bulge < 0.0) {
        // A negative bulge runs clockwise. It is either drawn that way, keeping the point order,
        // or turned into a counterclockwise arc by swapping the ends; the widths then swap too, so
        // each stays with its own point.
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
    // The sweep is kept positive in both directions; the clockwise flag alone carries the sign.
    double sweep = clockwise ? start - end : end - start;
    if (!(sweep > 0.0)) sweep += kTurn;
    const Point3 centre(cx, cy, EntityRecord().Elevation);
    // Coincident end points give radius 0, which clamps both widths to 0 and leads to the thin
    // path.
    if (startWidth > 0.0 || endWidth > 0.0)
        WideArcDraw(centre, radius, start, sweep, clockwise, startWidth, endWidth);
    else
        ArcChordsDraw(centre, radius, start, sweep, clockwise, 1);
}

void WideArcDraw(const Point3& centre, double radius, double start, double sweep, int clockwise,
                 double startWidth, double endWidth) {
    if (!std::isfinite(radius) || !std::isfinite(sweep) || !(radius > 0.0)) return;
    const int steps = ArcModuleSteps(radius, sweep);
    const double direction = clockwise ? -1.0 : 1.0;
    // Width grows linearly with the share of the sweep: from 0 to 4, the halfway half-width is 1,
    // so the edges lie at radius + 1 and radius - 1.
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
    // Set before the first face, because the faces are drawn at this shared elevation.
    FaceElevation = centre.z;
    for (int k = 1; k <= steps; ++k) {
        Point3 outer1, inner1;
        edge(k, &outer1, &inner1);
        FaceDrawAtElevation(&outer0, &inner0, &outer1, &inner1, kFaceFill | kFaceEdgesAll);
        // Carrying the edge over makes neighbouring faces share the same two points, leaving no
        // gap.
        outer0 = outer1;
        inner0 = inner1;
    }
}

namespace {

int CurvePrimitive() {
    const int pushed = EntityCoordSysBegin();
    ArcDrawVisible(1, 0);
    // Pop only what was pushed, or the matrix stack would lose its balance for later entities.
    if (pushed) EntityMatrixPop();
    EntityDrawState.thicknessFlag = 0;
    return 0;
}

}  // namespace

// One primitive serves both types because the drawing code branches on the record's type code.
// Bulge arcs and linetyped path segments are reached through the hooks instead.
void ArcDisplayInstall() {
    EntityPrimitiveSet(kTypeCodeCircle, &CurvePrimitive);
    EntityPrimitiveSet(kTypeCodeArc, &CurvePrimitive);
    EntityCurveHooks curves;
    curves.bulgeArc = &BulgeArcDraw;
    curves.pathSegment = &LinetypedPathSegmentDraw;
    EntityCurveHooksSet(curves);
}

}  // namespace drafter
