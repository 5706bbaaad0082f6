// Tangents taken from objects: SPLINE's end tangent (and the construction line and ray commands' reference
// directions) from a line, arc, circle, polyline, curve object, the edge of a solid, region or body, or
// the pieces of any other entity, at the point the user picked with the tangent or perpendicular snap.
//
//     const SnapReport& r = SnapReportLast();
//     Vector3 t;
//     if (TangentFromObject(r.entity, r.pick, r.subEntity, 1, r.flags == kResultSnapPerpendicular, fit, &t) == 0)
//         ... t is the start tangent ...
//
// Every member works in world coordinates with the current view direction: the object's point nearest the
// pick as seen along the view gives the direction (with perpendicular: the perpendicular in the object's
// plane). Outside reference mode the direction is then turned so that it runs from the fit point towards
// the pick for a start tangent (atStart 1) and away from the pick's side for an end tangent: reversed when
// the fit point lies at or beyond the pick along the object and atStart is set, or before it and atStart
// is clear. Members answer 0, or 150 when the object gives no tangent there.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiCurve;
class ApiEntity;

// ---- Constants -----------------------------------------------------------------------------------------

// TangentFromObject's answers besides 0.
constexpr int kTangentNone = -1;
constexpr int kTangentOpenFailed = -3;
// (598, 17): no tangent from the object (printed when prompts are echoed).
constexpr int kSplineMsgNoTangent = 17;
// A closed curve picked at its start is taken at its end when the fit point's parameter lies below this
// share of the curve's end parameter.
constexpr double kTangentHalfFactor = 0.5;
// Positions along an object closer than this are one.
constexpr double kTangentTolerance = 1e-10;

// ---- Geometry of the members ---------------------------------------------------------------------------

struct TangentSegment {
    Point3 start, end;
    Vector3 normal;  // the plane the perpendicular lies in (the line's extrusion)
};
struct TangentCircle {
    Point3 centre;
    Vector3 normal;  // unit
    double radius;
};

// ---- The family ----------------------------------------------------------------------------------------

// The tangent of an entity at the pick (world): 0 with *tangentOut a unit vector; -1 when the entity gives
// none ((598, 17) when prompts are echoed); -3 when it cannot be opened. pickData is the snapped sub-entity.
int TangentFromObject(ObjectId entityId, const Point3& pickPoint, std::int32_t pickData, int atStart,
                      int perpendicular, const Point3& fitPoint, Vector3* tangentOut);

int TangentOnSegment(const TangentSegment& segment, int atStart, int perpendicular, const Point3& pickPoint,
                     const Point3& fitPoint, Vector3* tangentOut);
int TangentOnCircle(const TangentCircle& circle, int atStart, int perpendicular, const Point3& pickPoint,
                    const Point3& fitPoint, Vector3* tangentOut);
// An arc: the tangent of its circle.
int TangentOnArc(const TangentCircle& circle, int atStart, int perpendicular, const Point3& pickPoint,
                 const Point3& fitPoint, Vector3* tangentOut);
// Any curve object (world coordinates), through its curve operations.
int TangentOnCurveObject(const ApiCurve* curve, int atStart, int perpendicular, const Point3& pickPoint,
                         const Point3& fitPoint, Vector3* tangentOut);
// The entity loaded as the current entity: a line, circle, arc, polyline or polyline vertex.
int TangentOnDraftEntity(ObjectId entity, int atStart, int perpendicular, const Point3& pickPoint,
                         const Point3& fitPoint, Vector3* tangentOut);
// The current entity, a 2-D or 3-D polyline header (meshes: 150): its segment nearest the pick; a
// spline-fit polyline is converted and taken as a curve.
int TangentOnPolyline(int atStart, int perpendicular, const Point3& pickPoint, const Point3& fitPoint,
                      Vector3* tangentOut);
// The current entity, a vertex: its polyline's tangent.
int TangentOnPolylineVertex(int atStart, int perpendicular, const Point3& pickPoint, const Point3& fitPoint,
                            Vector3* tangentOut);
// A solid, region or body: its one edge nearest the pick.
int TangentOnModelEntity(ApiEntity* entity, int atStart, int perpendicular, const Point3& pickPoint,
                         const Point3& fitPoint, Vector3* tangentOut);
// Any other entity: its pieces, nearest the pick first, until one gives a tangent.
int TangentOnSubentities(ApiEntity* entity, int atStart, int perpendicular, const Point3& pickPoint,
                         const Point3& fitPoint, Vector3* tangentOut);

// ---- Helpers -------------------------------------------------------------------------------------------

// normal x direction: the perpendicular of a direction in the plane of the normal.
Vector3 PerpendicularInPlane(const Vector3& normal, const Vector3& direction);
// The current UCS (world to UCS) with last row 0, 0, 0, 1.
void UcsMatrix44(Matrix44* out);
// The current UCS transform followed by the current viewport's view transform, last row 0, 0, 0, 1.
void ViewMatrix44(Matrix44* out);
// The reference mode: while set (the construction line and ray commands) no orientation step runs.
int& TangentReferenceMode();
// While set, the family drops the current object once before it uses the current-entity record (SPLINE's
// spline is the current object while the command runs); *dropped is then set.
void TangentDropCurrentOnce(int active, int* dropped);

}  // namespace drafter
