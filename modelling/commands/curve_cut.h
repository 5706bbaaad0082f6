// Cutting a kernel-backed curve at the entities of a selection, and the small services on the current curve
// entity that share its message group 591: evaluation, the decomposition of the current model entity
// (EXPLODE of a region, solid or body) and the kind of the current object.
//
//   CutAtIntersections(cutters, result, curveId);  // curveId current on entry: its pieces land in result
//
// Pieces and decomposed entities are appended to the current space; the source entity stays as it was.
#pragma once

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct SelectionSet;
class ApiEntity;

// ---- Constants ----------------------------------------------------------------------------------------

constexpr int kCurveCutGroup = 591;
// (591, 1) the current object is not a kernel-backed curve; (591, 2) its decomposition failed.
constexpr int kCurveCutMsgNotCurve = 1;
constexpr int kCurveCutMsgExplodeFailed = 2;
// Kinds of CurrentObjectKind.
constexpr int kObjectKindRay = 1;
constexpr int kObjectKindConstructionLine = 2;
constexpr int kObjectKindSpline = 3;
constexpr int kObjectKindEllipse = 4;
constexpr int kObjectKindOther = 5;
constexpr int kObjectKindToleranceFrame = 6;
constexpr int kObjectKindFormattedText = 7;
constexpr int kObjectKindRegion = 8;
// The dot product of the curve's plane normal (or direction) with the projection direction below which the
// curve is seen edge-on and not cut.
constexpr double kCurveCutPlanarTolerance = 1e-10;
// Polyline, face and viewport segments no longer than this in x and y are skipped.
constexpr double kCurveCutLengthTolerance = 1e-10;
constexpr double kCurveCutHalf = 0.5;
constexpr double kCurveCutFullTurn = 6.28318530717958647692;
// The length of the segments standing for rays and construction lines.
constexpr double kCurveCutUnboundedLength = 1.0e8;

// ---- Operations ---------------------------------------------------------------------------------------

// Cuts the curve curveId (the current object on entry, current again on return) where it meets the
// cutters; the pieces (or one unchanged copy when nothing meets it) are appended and added to result.
// 1, or 0 when an intersection failed (nothing cut).
int CutAtIntersections(SelectionSet* cutters, SelectionSet* result, ObjectId curveId);
// The kind of the current object (the kinds above).
int CurrentObjectKind();
// The current ray or construction line as a segment of the length (x and y of the sum, z 0): 1, or 0.
int UnboundedLineSegment(Point3 out[2], double length);
// The current spline or ellipse at the parameter: 1 (also after printing (591, 1) for another object).
int CurrentCurvePointAt(double parameter, Point3* point);
int CurrentCurveEnds(Point3* startPoint, Point3* endPoint, Point3 box[2], Vector3* startFirst, Vector3* endFirst,
                     double* startParameter, double* endParameter, Vector3* startSecond, Vector3* endSecond);
// The current model entity's pieces appended to the current space and added to result (may be null): 1,
// or 0 when it cannot be decomposed ((591, 2) with its class name).
int ExplodeCurrentModelEntity(SelectionSet* result);
// The entity appended to the current space, drawn and added to result.
int ModelEntityAppendAndSelect(SelectionSet* result, ApiEntity* entity);

// Installs ExplodeCurrentModelEntity as EXPLODE's object-entity decomposition (start-up).
void CurveCutInstall();

}  // namespace drafter
