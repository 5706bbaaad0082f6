// Extending and lengthening the end segments of open polylines, and the un-fit and spline fit that a
// spline-fitted polyline goes through when its frame changes.
//
//     ExtendShared().pickedEntity = header; ExtendShared().pickPoint = pickInUcsPlane;
//     ExtendPolylineToBoundary();          // the end nearer the pick goes to the nearest boundary hit
//     PolylineEndLengthen(header, 0, 2.5); // the last segment 2.5 units longer
//
// A 2-D polyline keeps its vertices in its own coordinate system (x and y, the header's elevation); a
// 3-D one in world. A spline-fitted polyline (flag 0x04) is edited through its frame vertices (vertex
// flag 0x10) only and fitted again afterwards.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

// Header real holding the spline-segment setting: the signed count of spline vertices per frame span (0
// stands for kSplineSegmentsDefault); when the 16-bit value has its sign bit (0x8000) set, a fitted 2-D
// polyline is also curve-fitted with arcs. Stored in every drawing: never change the position.
constexpr int kHeaderPosSplineSegments = 86;
constexpr int kSplineSegmentsDefault = 8;
constexpr int kSplineSegmentsSignBit = 0x8000;

// Polyline and vertex flags read and written here.
constexpr std::int16_t kExtendPolyCurveFit = 0x02;
constexpr std::int16_t kExtendVertexFitExtra = 0x01;
constexpr std::int16_t kExtendVertexSpline = 0x08;
constexpr std::int16_t kExtendVertexFrame = 0x10;
// Spline kinds of the header (CurveKind): quadratic and cubic.
constexpr std::int16_t kSplineKindQuadratic = 5;
constexpr std::int16_t kSplineKindCubic = 6;

// The spline-segment setting as its 16-bit value.
std::int16_t SplineSegmentsSetting();
void SplineSegmentsSettingSet(std::int16_t value);

// The end branch of ExtendToBoundary for the polyline whose header is the shared picked entity: refusals
// (mesh (173, 2), closed (173, 3)), the end nearer the shared pick point, the hits of the collect hook
// (none: (0, 5)), the segment straight or arc with width taper, the spline rebuilt, committed and
// redrawn, the undo records written → 1 changed, 0 not.
int ExtendPolylineToBoundary();

// Lengthens the first (atStart non-zero) or last segment of the polyline whose header id is header by
// distance drawing units: a straight segment along its direction, an arc segment about its centre with a
// new bulge; widths re-interpolated; a spline-fitted polyline fitted again → 1 done, 0 refused (a closed
// polyline: (173, 3); a mesh; fewer than two vertices; a segment that would vanish or close on itself).
int PolylineEndLengthen(ObjectId header, int atStart, double distance);

// Removes curve and spline fitting from the polyline or mesh whose header is given: the header's fit flags
// and curve-type fields cleared; curve-fit extra vertices (0x01) and spline vertices (0x08) erased (an
// extra vertex's end width goes to the last kept vertex, keeping the taper); the others leave the frame
// (0x10 cleared) and get bulge 0 → 0, or -1 when it is no polyline. PolylineDecurveChanged tells whether a
// vertex changed.
int PolylineDecurve(ObjectId header);
// Raised while a decurve runs (the shared polyline-rebuild counter).
int& PolylineRebuildCounter();
int& PolylineDecurveChanged();
// Loads the header and spline-fits it (PolylineSplineFit of spline_fit.h) → 0, or -1 when it is no
// polyline.
int PolylineSplineFit(ObjectId header);
// The points of the clamped uniform B-spline of degree (2 or 3, fewer frame points lower it) of the frame,
// perSpan points per frame span, first and last on the frame's ends.
void SplineFitPoints(const Point3* frame, int count, int degree, int perSpan, Point3* out, int* outCount);
// The number of points SplineFitPoints writes.
int SplineFitPointCount(int count, int degree, int perSpan);

}  // namespace drafter
