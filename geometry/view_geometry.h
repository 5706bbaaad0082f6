// View geometry helpers: small geometric services for the views of the drawing.
//
// They map the drawing onto the scroll bars of a drawing window (per-space axis scales, the window that
// fits the drawing, the thumb position of a scroll bar), check an input point against the drawing limits,
// mark a picked point on the screen, keep the perspective values of the current viewport and project
// points with them, and file the four-corner record that window items store.
//
// Everything here reads the current viewport, the spaces' extents and limits and the view window through
// the services of geometry/view_services.h; the display and window sides install those at start-up.
// Callers use the free functions below; the perspective operations act on the current viewport's record.
#pragma once

#include "geometry/point_vector.h"
#include "geometry/view_services.h"

namespace drafter {

// ---- Min/max box --------------------------------------------------------------------------------------

struct MinMaxBox {
    Point3 min;
    Point3 max;
};

// Makes the box empty: the minimum corner at EmptyBoxMagnitude x EmptyBoxMinFactor and the maximum
// corner at EmptyBoxMagnitude x EmptyBoxMaxFactor in every coordinate, so that the first point added
// defines the box.
void ExtentsSetEmpty(MinMaxBox* box);

// ---- Axis scales of the spaces ------------------------------------------------------------------------

// One per space: per axis (x, y, z) an offset, a reciprocal scale and a scale. A drawing coordinate v
// maps to (v - offset) x scale scroll units. z is kept at offset 0 and scales 1.
struct AxisScaleRecord {
    double offsets[3];
    double reciprocals[3];
    double scales[3];
};

// The record of model space (0) or paper space (non-zero); process-wide.
AxisScaleRecord* AxisScales(int paperSpace);

// Recomputes the record of the space from its extents and limits, x then y: the default range unless
// the extents differ along the axis, widened to take in the limits; the fallback range when that leaves
// lo > hi; equal ends widened by max(|lo| x AxisWidenFactor, AxisWidenMinimum); both ends clamped to
// +-EmptyBoxMagnitude x AxisClampFactor (a range that clamping leaves without width takes the fallback);
// scale = AxisScaleUnits / (width x AxisScaleWidthFactor), offset = lo + width x AxisOffsetFactor,
// reciprocal = AxisScaleUnits / scale. Then the application's pending notification is flushed.
void SetupAxisScales(int paperSpace);

// ---- View window and scroll bars ----------------------------------------------------------------------

// The window that fits the drawing: ViewFitExtents with ViewFitMargin gives (height, centre x, centre y,
// width) = r0..r3; xmin = r1 - r3 x ViewWindowXFactor, xmax = xmin + r3, ymin = r0 x ViewWindowYFactor + r2,
// ymax = ymin + r0.
void ViewWindowExtents(double* xmin, double* xmax, double* ymin, double* ymax);

// The values of one scroll bar of a drawing window.
struct ScrollBarValues {
    // The position the window stores first: the end the thumb takes when the view runs past the lower
    // end of the drawing's range.
    int firstPosition;
    int minimum;
    int maximum;
    int position;  // the current position
};

// The scroll bars of a drawing window, indexed by axis (0 horizontal, 1 vertical).
struct ScrollWindowRecord {
    ScrollBarValues bars[2];
};

// The thumb position of the window's scroll bar along the axis (0 horizontal, 1 vertical). The drawing's
// range is the fitted window widened at both ends by the view's margin for the axis x ScrollMarginFactor;
// the horizontal axis runs on negated coordinates. g = | |range| - view size |; when g less that widening
// is below ScrollTolerance the current position is returned. Otherwise, with dTop = view top - range top,
// dLow = range bottom - view bottom and span = maximum - minimum: the view inside the range gives
// minimum + |dTop| x span / g; a view past the bottom only the first stored position; past the top only
// the minimum; past both minimum + (1 - |dTop| / g) x span (rounded to the nearest position). Outside
// paper space and a model-only layout, the layout is switched for the computation and restored.
int ScrollThumbPosition(const ScrollWindowRecord* window, int axis);

// ---- Limits check and the point marker -----------------------------------------------------------------

// p (user coordinates) taken to world; the limits and check switch of the space in effect (the overall
// paper view's, else model space's). 1 when the check is off or p lies within the limits widened on all
// sides by |width + height| x LimitsMarginFactor; else 0.
int PointWithinLimits(const Point3* p);

// p (user coordinates) to eye coordinates, through ApplyPerspective (0 when behind the camera), to pixels
// (0 when EyeToPixel clamps), then DrawPointMarker there; 1.
int MarkPointInView(const Point3* p);

// ---- Perspective of the current viewport ---------------------------------------------------------------

// Recomputes the current viewport's perspective values: a = the stored aspect (in the overall paper view
// the window's width / height when its height is not zero); e = |view direction|; the lens clamped into
// [PerspectiveLensMin, PerspectiveLensMax]; d = sqrt(a^2 + PerspectiveAspectTerm) x view size x lens x
// PerspectiveFilmFactor; when e > d x PerspectiveLensMax or d > PerspectiveLensMax x e the view size
// takes e / d (when d is not zero) and d = e; c = e - d; the front clip depth e x
// PerspectiveFrontClipFactor without front clipping, min(front clip, that) with the at-eye bit, else the
// front clip; with back clipping the back clip is copied into the back clip depth.
void UpdatePerspectiveParams();

// f = d / (e - p.z); x and y times f; z = c + f (p.z - c). In place.
void PerspectivePoint(Point3* p);
// f = d / (e - p.z); x and y divided by f; z unchanged. In place. It inverts PerspectivePoint for a point
// that carries its eye depth (its z before the projection).
void PerspectiveUndo(Point3* p);
// PerspectivePoint on each of the n points when the current viewport is in perspective.
void PerspectivePoints(Point3* points, int n);
// In perspective: PointToEye, z set to c, PointFromEye. In place.
void PerspectivePointToEye(Point3* p);
// d / (e - z).
double PerspectiveEyeDistance(double z);

// ---- Four-corner records ---------------------------------------------------------------------------------

// A header word (owned by the window item that keeps the record) and four corners in memory order. Filed
// as the twelve corner doubles.
struct QuadRecord {
    void* header;
    Point3 corners[4];
};

// All twelve corner coordinates set to QuadInitValue; the header is left alone.
void QuadRecordInit(QuadRecord* record);
// Reads or writes the corners, three doubles each, in the order 0, 1, 3, 2 through the archive services.
// 0, or the archive's failure; a failed read leaves the record as it was.
int QuadReadCorners(void* archive, QuadRecord* record);
int QuadWriteCorners(void* archive, const QuadRecord* record);

}  // namespace drafter
