// View geometry helpers, and the view services of geometry/view_services.h with their defaults.
#include "geometry/view_geometry.h"

#include <climits>
#include <cmath>

#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"

namespace drafter {

namespace view_geometry_detail {

// ---- Defaults of the view services ----

ViewportGeometry MakeDefaultViewport() {
    ViewportGeometry viewport;
    ViewportGeometryInit(&viewport);
    return viewport;
}

// One record shared by the whole process when no viewport service is installed.
// DefaultViewportGeometry hands out its address, so what UpdatePerspectiveParams writes into it
// stays for later calls.
ViewportGeometry g_defaultViewport = MakeDefaultViewport();

ViewportGeometry* DefaultViewportGeometry() {
    return &g_defaultViewport;
}

int NotOverallPaperView() {
    return 0;
}

// Limits and extents both come from the empty box, which is no real area to compare a point with;
// the zero limitsCheck makes PointWithinLimits accept the point before it looks at them.
void EmptySpaceBounds(int /*paperSpace*/, SpaceBounds* out) {
    MinMaxBox box;
    ExtentsSetEmpty(&box);
    out->extentsMin = box.min;
    out->extentsMax = box.max;
    out->limitsMin = Point2(box.min.x, box.min.y);
    out->limitsMax = Point2(box.max.x, box.max.y);
    out->limitsCheck = 0;
}

// The view window of the current viewport's record, without margins.
void ViewportWindowValues(ViewWindow* out) {
    const ViewportGeometry* viewport = CurrentViewportGeometry();
    out->left = viewport->windowMin.x;
    out->right = viewport->windowMax.x;
    out->bottom = viewport->windowMin.y;
    out->top = viewport->windowMax.y;
    out->width = out->right - out->left;
    out->height = out->top - out->bottom;
    out->marginX = 0.0;
    out->marginY = 0.0;
}

// Without a display side the drawing is taken to be the view window itself: an empty box.
int FitViewWindow(double* out, double /*margin*/) {
    // Goes through ViewWindowValues and not straight to the viewport record, so an installed
    // window service is respected here too. The margin is ignored.
    ViewWindow window;
    ViewWindowValues(&window);
    // The order is height, centre x, centre y, width, which is how ViewWindowExtents reads the
    // array. A window from 2 to 8 across and 0 to 4 up gives 4, 5, 2, 6.
    out[0] = window.height;
    out[1] = (window.left + window.right) * 0.5;
    out[2] = (window.bottom + window.top) * 0.5;
    out[3] = window.width;
    return 0;
}

// Answering 1 keeps ScrollThumbPosition from calling LayoutSwitch and LayoutRestore.
int ModelOnlyLayout() {
    return 1;
}

void NoAction() {}

// ApplyPerspective as the display side specifies it, on the current viewport's record.
int PerspectiveOfViewport(const Point3* p, Point3* out) {
    const ViewportGeometry* viewport = CurrentViewportGeometry();
    if (viewport->viewFlags & kViewPerspective) {
        // Points at or past the scaled eye distance are refused before out is written, because
        // PerspectivePoint divides by eyeDistance - z. The negated comparison refuses a z that is
        // not a number as well.
        if (!(p->z < viewport->eyeDistance * PerspectiveEyeFactor)) return 0;
        *out = *p;
        // Projects in place, hence the copy into out first; p itself stays unchanged unless both
        // pointers are the same.
        PerspectivePoint(out);
        return 1;
    }
    *out = *p;
    return 1;
}

// One pixel per drawing unit, rounded; a coordinate beyond the integer range is clamped and gives -1.
int ClampToPixel(double v, int* out) {
    // Written as a negation so that a value that is not a number also lands here, giving INT_MIN
    // and -1, and does not reach the cast below.
    if (!(v >= static_cast<double>(INT_MIN))) {
        *out = INT_MIN;
        return -1;
    }
    if (!(v <= static_cast<double>(INT_MAX))) {
        *out = INT_MAX;
        return -1;
    }
    *out = static_cast<int>(std::lround(v));
    return 0;
}

// Both coordinates are converted before the results are combined, so py is set even when x was out
// of range.
int UnitPixels(double x, double y, int* px, int* py) {
    const int rx = ClampToPixel(x, px);
    const int ry = ClampToPixel(y, py);
    return (rx != 0 || ry != 0) ? -1 : 0;
}

void NoMarker(int /*px*/, int /*py*/) {}

// Leaves out untouched; the non-zero status makes QuadReadCorners stop at its first corner.
int NoArchiveRead(void* /*archive*/, Point3* /*out*/) {
    return -1;
}

int NoArchiveWrite(void* /*archive*/, const Point3* /*p*/) {
    return -1;
}

// The installed services. A null entry means the default above, and the wrappers below make that
// choice on each call, so a new table takes effect at once.
ViewGeometryServices g_services;

// ---- Module state ----

AxisScaleRecord MakeUnitScales() {
    // Offset 0 and scale 1 map a coordinate to itself. SetupAxisScales writes only indices 0 and
    // 1, so index 2 keeps these values there.
    AxisScaleRecord record;
    for (int i = 0; i < 3; ++i) {
        record.offsets[i] = 0.0;
        record.reciprocals[i] = 1.0;
        record.scales[i] = 1.0;
    }
    return record;
}

AxisScaleRecord g_axisScales[2] = {MakeUnitScales(), MakeUnitScales()};

// Needs lo <= hi. A v that is not a number fails both comparisons and comes back as it is, which
// the width test in SetupAxisScales then catches.
double Clamp(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace view_geometry_detail

namespace vgd = view_geometry_detail;

// ---- View services -------------------------------------------------------------------------------------

void ViewportGeometryInit(ViewportGeometry* viewport) {
    // The starting values agree with each other as UpdatePerspectiveParams would leave them: the
    // view direction has length 1, equal to eyeDistance, and targetPlaneZ is eyeDistance -
    // perspectiveFactor = 1 - 1 = 0.
    TransformSetIdentity(&viewport->viewTransform);
    TransformSetIdentity(&viewport->viewTransformInverse);
    viewport->viewFlags = 0;
    viewport->viewDirection = Vector3(0.0, 0.0, 1.0);
    viewport->lensLength = 50.0;
    viewport->viewSize = 1.0;
    viewport->aspect = 1.0;
    viewport->windowMin = Point2(0.0, 0.0);
    viewport->windowMax = Point2(1.0, 1.0);
    viewport->frontClip = 0.0;
    viewport->backClip = 0.0;
    viewport->clipFlags = 0;
    viewport->eyeDistance = 1.0;
    viewport->perspectiveFactor = 1.0;
    viewport->targetPlaneZ = 0.0;
    viewport->frontClipDepth = 0.0;
    viewport->backClipDepth = 0.0;
}

// Replaces the whole table, so an entry left null in services goes back to its default. The
// returned copy lets the caller reinstall the earlier table afterwards.
ViewGeometryServices ViewGeometryServicesSet(const ViewGeometryServices& services) {
    const ViewGeometryServices previous = vgd::g_services;
    vgd::g_services = services;
    return previous;
}

// Callers here dereference the result without a test, so an installed service must return a valid
// record. It is the live record, not a copy: UpdatePerspectiveParams stores its results through
// it.
ViewportGeometry* CurrentViewportGeometry() {
    return (vgd::g_services.viewportGeometry ? vgd::g_services.viewportGeometry
                                             : vgd::DefaultViewportGeometry)();
}

int OverallPaperViewCurrent() {
    return (vgd::g_services.overallPaperView ? vgd::g_services.overallPaperView : vgd::NotOverallPaperView)();
}

void SpaceBoundsGet(int paperSpace, SpaceBounds* out) {
    (vgd::g_services.spaceBounds ? vgd::g_services.spaceBounds : vgd::EmptySpaceBounds)(paperSpace, out);
}

void ViewWindowValues(ViewWindow* out) {
    (vgd::g_services.viewWindowValues ? vgd::g_services.viewWindowValues : vgd::ViewportWindowValues)(out);
}

int ViewFitExtents(double* out, double margin) {
    return (vgd::g_services.viewFitExtents ? vgd::g_services.viewFitExtents : vgd::FitViewWindow)(out,
                                                                                                  margin);
}

int LayoutIsModelOnly() {
    return (vgd::g_services.layoutIsModelOnly ? vgd::g_services.layoutIsModelOnly : vgd::ModelOnlyLayout)();
}

void LayoutSwitch() {
    (vgd::g_services.layoutSwitch ? vgd::g_services.layoutSwitch : vgd::NoAction)();
}

void LayoutRestore() {
    (vgd::g_services.layoutRestore ? vgd::g_services.layoutRestore : vgd::NoAction)();
}

int ApplyPerspective(const Point3* p, Point3* out) {
    return (vgd::g_services.applyPerspective ? vgd::g_services.applyPerspective : vgd::PerspectiveOfViewport)(
        p, out);
}

int EyeToPixel(double x, double y, int* px, int* py) {
    return (vgd::g_services.eyeToPixel ? vgd::g_services.eyeToPixel : vgd::UnitPixels)(x, y, px, py);
}

void DrawPointMarker(int px, int py) {
    (vgd::g_services.drawPointMarker ? vgd::g_services.drawPointMarker : vgd::NoMarker)(px, py);
}

int ArchiveReadPoint3(void* archive, Point3* out) {
    return (vgd::g_services.archiveReadPoint3 ? vgd::g_services.archiveReadPoint3 : vgd::NoArchiveRead)(
        archive, out);
}

int ArchiveWritePoint3(void* archive, const Point3* p) {
    return (vgd::g_services.archiveWritePoint3 ? vgd::g_services.archiveWritePoint3 : vgd::NoArchiveWrite)(
        archive, p);
}

void PendingNotificationFlush() {
    (vgd::g_services.notificationFlush ? vgd::g_services.notificationFlush : vgd::NoAction)();
}

// ---- Min/max box ---------------------------------------------------------------------------------------

void ExtentsSetEmpty(MinMaxBox* box) {
    // SetupAxisScales derives its clamp bounds from these same values, so a change here also moves
    // the largest axis range it can produce.
    const double lo = EmptyBoxMagnitude * EmptyBoxMinFactor;
    const double hi = EmptyBoxMagnitude * EmptyBoxMaxFactor;
    box->min = Point3(lo, lo, lo);
    box->max = Point3(hi, hi, hi);
}

// ---- Axis scales ---------------------------------------------------------------------------------------

AxisScaleRecord* AxisScales(int paperSpace) {
    return &vgd::g_axisScales[paperSpace ? 1 : 0];
}

// For x and y, merges extents and limits into one range, repairs a range that is inverted, too
// narrow or out of bounds, and turns it into scale, offset and reciprocal in the record of the
// chosen space.
void SetupAxisScales(int paperSpace) {
    SpaceBounds bounds;
    SpaceBoundsGet(paperSpace, &bounds);
    AxisScaleRecord* record = AxisScales(paperSpace);
    MinMaxBox empty;
    ExtentsSetEmpty(&empty);
    const double extMin[2] = {bounds.extentsMin.x, bounds.extentsMin.y};
    const double extMax[2] = {bounds.extentsMax.x, bounds.extentsMax.y};
    const double limMin[2] = {bounds.limitsMin.x, bounds.limitsMin.y};
    const double limMax[2] = {bounds.limitsMax.x, bounds.limitsMax.y};
    // The low bound is taken from the empty box's max and the high bound from its min: this relies
    // on the empty box being inside out, with min above max.
    const double boundLow[2] = {empty.max.x * AxisClampFactor, empty.max.y * AxisClampFactor};
    const double boundHigh[2] = {empty.min.x * AxisClampFactor, empty.min.y * AxisClampFactor};

    for (int i = 0; i < 2; ++i) {
        double lo = AxisDefaultLow;
        double hi = AxisDefaultHigh;
        // Extents that coincide on this axis say nothing about its size, so the default range
        // stands in for them.
        if (!NearlyEqualRel(extMin[i], extMax[i])) {
            lo = extMin[i];
            hi = extMax[i];
        }
        // The limits can widen the range but not narrow it: extents 2 to 8 with limits 0 to 5 give
        // 0 to 8.
        lo = MinReal(limMin[i], lo);
        hi = MaxReal(limMax[i], hi);
        if (lo > hi) {
            lo = AxisFallbackLow;
            hi = AxisFallbackHigh;
        } else if (NearlyEqualRel(hi, lo)) {
            // Widens in proportion to the coordinate, with a minimum for ranges near zero where
            // the proportion would vanish. Moving both ends by w keeps the middle in place.
            const double w = MaxReal(AbsValue(lo) * AxisWidenFactor, AxisWidenMinimum);
            lo -= w;
            hi += w;
        }
        // Clamping comes after the widening, which could itself push an end past the bounds.
        lo = vgd::Clamp(lo, boundLow[i], boundHigh[i]);
        hi = vgd::Clamp(hi, boundLow[i], boundHigh[i]);
        // A range beyond the coordinate bounds (or not a number) would clamp to no width and an infinite
        // scale: take the fallback range instead.
        if (!(hi - lo > 0.0)) {
            lo = AxisFallbackLow;
            hi = AxisFallbackHigh;
        }
        const double width = hi - lo;
        // The width is above zero here, by the test before it. The reciprocal stored below works
        // out as width * AxisScaleWidthFactor.
        const double scale = AxisScaleUnits / (width * AxisScaleWidthFactor);
        record->scales[i] = scale;
        record->offsets[i] = lo + width * AxisOffsetFactor;
        record->reciprocals[i] = AxisScaleUnits / scale;
    }
    // Comes after both axes are stored, so whatever the flush sets off finds a finished record.
    PendingNotificationFlush();
}

// ---- View window and scroll bars -----------------------------------------------------------------------

void ViewWindowExtents(double* xmin, double* xmax, double* ymin, double* ymax) {
    // The status of ViewFitExtents is not looked at; with these zeros, a service that fails
    // without writing yields 0 for all four results.
    double r[4] = {0.0, 0.0, 0.0, 0.0};
    ViewFitExtents(r, ViewFitMargin);
    *xmin = r[1] - r[3] * ViewWindowXFactor;
    *xmax = *xmin + r[3];
    *ymin = r[0] * ViewWindowYFactor + r[2];
    *ymax = *ymin + r[0];
}

// Turns the place of the view within the fitted range into a thumb position between the bar's
// minimum and maximum. Any non-zero axis means the vertical bar.
int ScrollThumbPosition(const ScrollWindowRecord* window, int axis) {
    const ScrollBarValues& bar = window->bars[axis ? 1 : 0];
    const int switched = !OverallPaperViewCurrent() && !LayoutIsModelOnly();
    // The switch has to enclose both reads, so that the range and the view describe the same
    // layout, and the restore comes before the first return, so no path skips it.
    if (switched) LayoutSwitch();
    double xmin, xmax, ymin, ymax;
    ViewWindowExtents(&xmin, &xmax, &ymin, &ymax);
    ViewWindow view;
    ViewWindowValues(&view);
    if (switched) LayoutRestore();

    // The range and the view along the axis; the horizontal axis on negated coordinates, so that its
    // upper end is the left edge, like the top of the vertical one.
    double margin, rangeLow, rangeHigh, viewLow, viewHigh, viewSize;
    // With no margin, a range of 0 to 100 and a view of 20 to 50 become -100 to 0 and -50 to -20.
    if (axis == 0) {
        margin = view.marginX * ScrollMarginFactor;
        rangeLow = -xmax - margin;
        rangeHigh = -xmin + margin;
        viewLow = -view.right;
        viewHigh = -view.left;
        viewSize = view.width;
    } else {
        margin = view.marginY * ScrollMarginFactor;
        rangeLow = ymin - margin;
        rangeHigh = ymax + margin;
        viewLow = view.bottom;
        viewHigh = view.top;
        viewSize = view.height;
    }
    // The travel of the view within the range: in the example above, 100 - 30 = 70. The absolute
    // value also covers a view larger than the range.
    const double g = AbsValue(AbsValue(rangeHigh - rangeLow) - viewSize);
    // With too little travel beyond the margin, or values that are not numbers, the thumb stays
    // where it is.
    if (!(g - margin >= ScrollTolerance)) return bar.position;

    // Positive values mean that the view sticks out past that end of the range. The example has
    // dTop = -20 and dLow = -50, so the view lies inside.
    const double dTop = viewHigh - rangeHigh;
    const double dLow = rangeLow - viewLow;
    // Converted before subtracting, so that bar ends far apart cannot overflow an int.
    const double span = static_cast<double>(bar.maximum) - static_cast<double>(bar.minimum);
    double position;
    if (dLow <= ScrollTolerance && dTop <= 0.0) {
        // Measured from the high end: with a bar of 0 to 700, the example gives 20 * 700 / 70 =
        // 200.
        position = bar.minimum + AbsValue(dTop) * span / g;
    } else if (dTop <= 0.0) {
        return bar.firstPosition;
    } else if (dLow <= ScrollTolerance) {
        return bar.minimum;
    } else {
        // The view covers the range at both ends. A vertical range of 0 to 100 seen in a view of
        // -20 to 150 has g = 70 and dTop = 50, so a bar of 0 to 700 gives (1 - 50 / 70) * 700 =
        // 200.
        position = bar.minimum + (1.0 - AbsValue(dTop) / g) * span;
    }
    return static_cast<int>(std::lround(position));
}

// ---- Limits check and the point marker -----------------------------------------------------------------

int PointWithinLimits(const Point3* p) {
    // The limits are compared in world coordinates, so the point is converted first. Only x and y
    // are tested; z plays no part.
    Point3 w;
    PointUcsPlaneToWorld(p, &w);
    SpaceBounds bounds;
    SpaceBoundsGet(OverallPaperViewCurrent() ? 1 : 0, &bounds);
    if (!bounds.limitsCheck) return 1;
    const double xmin = bounds.limitsMin.x, xmax = bounds.limitsMax.x;
    const double ymin = bounds.limitsMin.y, ymax = bounds.limitsMax.y;
    if (w.x >= xmin && w.x <= xmax && w.y >= ymin && w.y <= ymax) return 1;
    // One margin serves both axes, taken from width plus height: limits of 100 by 50 give 150 *
    // LimitsMarginFactor. A point just outside the limits therefore still counts as within.
    const double m = AbsValue((xmax - xmin) + (ymax - ymin)) * LimitsMarginFactor;
    return (w.x >= xmin - m && w.x <= xmax + m && w.y >= ymin - m && w.y <= ymax + m) ? 1 : 0;
}

// Takes the point through eye space, perspective and pixels, and gives up with 0 at the first step
// that refuses it. A pixel clamped by UnitPixels counts as refused, so no marker appears at the
// clamped place.
int MarkPointInView(const Point3* p) {
    Point3 eye;
    PointToEye(p, &eye);
    Point3 projected;
    if (!ApplyPerspective(&eye, &projected)) return 0;
    int px = 0, py = 0;
    if (EyeToPixel(projected.x, projected.y, &px, &py) != 0) return 0;
    DrawPointMarker(px, py);
    return 1;
}

// ---- Perspective ---------------------------------------------------------------------------------------

void UpdatePerspectiveParams() {
    // Results go straight into the live record. Run this after changing the view direction, lens,
    // view size, aspect, window or clip settings, since the perspective functions below read only
    // the derived fields.
    ViewportGeometry* v = CurrentViewportGeometry();
    double a = v->aspect;
    if (OverallPaperViewCurrent()) {
        const double height = v->windowMax.y - v->windowMin.y;
        // A window without height has no aspect: the stored value stands.
        if (height != 0.0) a = (v->windowMax.x - v->windowMin.x) / height;
    }
    // The length of the direction vector is the eye distance, so viewDirection must not be
    // normalised beforehand.
    const double e = Vector3Length(v->viewDirection);
    double lens = v->lensLength;
    // The negated test also sends a lens length that is not a number to the minimum.
    if (!(lens >= PerspectiveLensMin)) lens = PerspectiveLensMin;
    if (lens > PerspectiveLensMax) lens = PerspectiveLensMax;
    double d = std::sqrt(a * a + PerspectiveAspectTerm) * v->viewSize * lens * PerspectiveFilmFactor;
    // When e and d are too far apart in either direction, d is set to e. As d is proportional to
    // viewSize, scaling that by e / d makes a repeated call compute the same d again, and
    // targetPlaneZ becomes 0.
    if (e > d * PerspectiveLensMax || d > PerspectiveLensMax * e) {
        // The view size follows the eye; a zero d would make it infinite, so it stays then.
        if (d != 0.0) v->viewSize *= e / d;
        d = e;
    }
    v->eyeDistance = e;
    v->perspectiveFactor = d;
    // The depth at which PerspectivePoint scales by exactly 1: with e = 10 and d = 4 the plane is
    // at 6, and 4 / (10 - 6) = 1.
    v->targetPlaneZ = e - d;
    const double atEye = e * PerspectiveFrontClipFactor;
    if (!(v->clipFlags & kClipFrontOn)) {
        v->frontClipDepth = atEye;
    } else if (v->clipFlags & kClipFrontAtEye) {
        // The stored front clip applies only up to the depth at the eye.
        v->frontClipDepth = MinReal(v->frontClip, atEye);
    } else {
        v->frontClipDepth = v->frontClip;
    }
    // With back clipping off, backClipDepth keeps its earlier value, so readers must check the
    // flag first.
    if (v->clipFlags & kClipBackOn) v->backClipDepth = v->backClip;
}

// Needs z different from eyeDistance. With eye distance 10, factor 4 and plane 6, the point (3, 0,
// 8) has f = 4 / 2 = 2 and becomes (6, 0, 10).
void PerspectivePoint(Point3* p) {
    const ViewportGeometry* v = CurrentViewportGeometry();
    const double f = v->perspectiveFactor / (v->eyeDistance - p->z);
    const double c = v->targetPlaneZ;
    p->x *= f;
    p->y *= f;
    p->z = c + f * (p->z - c);
}

// Takes z as the depth before projection, since f is computed from it, and leaves it unchanged: in
// the example above, x = 6 with z = 8 gives back 3. The z that PerspectivePoint produced would
// give another factor.
void PerspectiveUndo(Point3* p) {
    const ViewportGeometry* v = CurrentViewportGeometry();
    const double f = v->perspectiveFactor / (v->eyeDistance - p->z);
    p->x /= f;
    p->y /= f;
}

void PerspectivePoints(Point3* points, int n) {
    if (!(CurrentViewportGeometry()->viewFlags & kViewPerspective)) return;
    for (int i = 0; i < n; ++i) PerspectivePoint(&points[i]);
}

// Moves the point parallel to the eye z axis onto the target plane and converts it back, so the
// result is in the same coordinates as the input. Without perspective the point stays as it is.
void PerspectivePointToEye(Point3* p) {
    const ViewportGeometry* v = CurrentViewportGeometry();
    if (!(v->viewFlags & kViewPerspective)) return;
    Point3 eye;
    PointToEye(p, &eye);
    eye.z = v->targetPlaneZ;
    PointFromEye(&eye, p);
}

// The factor by which PerspectivePoint scales x and y at depth z, with the same need for z to
// differ from eyeDistance.
double PerspectiveEyeDistance(double z) {
    const ViewportGeometry* v = CurrentViewportGeometry();
    return v->perspectiveFactor / (v->eyeDistance - z);
}

// ---- Four-corner records -------------------------------------------------------------------------------

namespace view_geometry_detail {
// The filing order of the corners.
constexpr int kQuadFileOrder[4] = {0, 1, 3, 2};
}  // namespace view_geometry_detail

void QuadRecordInit(QuadRecord* record) {
    for (Point3& corner : record->corners) corner = Point3(QuadInitValue, QuadInitValue, QuadInitValue);
}

int QuadReadCorners(void* archive, QuadRecord* record) {
    // Read into a local array first, so that a failure halfway leaves the record as it was.
    Point3 corners[4];
    // The third point in the archive belongs to corner 3 and the fourth to corner 2.
    // QuadWriteCorners uses the same table; if the two differed, corners would change places on a
    // round trip.
    for (int index : vgd::kQuadFileOrder) {
        if (const int status = ArchiveReadPoint3(archive, &corners[index])) return status;
    }
    for (int i = 0; i < 4; ++i) record->corners[i] = corners[i];
    return 0;
}

int QuadWriteCorners(void* archive, const QuadRecord* record) {
    for (int index : vgd::kQuadFileOrder) {
        // Stops at the first failure, with the earlier corners already handed to the archive.
        if (const int status = ArchiveWritePoint3(archive, &record->corners[index])) return status;
    }
    return 0;
}

}  // namespace drafter
