// The questions an iterator answers about its current item (iterators.h): lump flags; a face's colour,
// sense, surface kind and data, parameter range, parameter of a point and evaluation; the same for an
// edge and its curve, with the spline of an edge in the parameter space of a spline face; a vertex's
// position. The iterator checks staleness first and then calls these on its current node.
//
// Status codes are the interface's (topo_interface.h): 103 when the item is missing or lacks the kernel
// geometry asked for; 101 / 102 a curve / surface of another kind; 111 no parameter-space spline; 112 no
// owner; 113 / 114 a curve / surface of a kind the interface does not list. A data query that fails
// changes no output argument.
#pragma once

#include "foundation/small_array.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"
#include "modelling/topology/mirror.h"

namespace drafter {

class ModelEntity;

// Status codes of the topology interface (given to plug-ins: never change).
constexpr int kTopoOk = 0;
constexpr int kTopoStale = 100;             // the body changed since the iterator was made
constexpr int kTopoCurveKindWrong = 101;    // the edge's curve is not of the kind asked for
constexpr int kTopoSurfaceKindWrong = 102;  // the face's surface is not of the kind asked for
constexpr int kTopoInvalid = 103;           // null argument, no implementation, no mirror, nothing found
constexpr int kTopoNotSheet = 104;          // region entries: the body is not a single-face sheet
constexpr int kTopoOtherContainer = 105;    // the positioning iterator belongs to another entity
constexpr int kTopoNoLoops = 106;
constexpr int kTopoNoEdges = 107;
constexpr int kTopoLoopNoEdges = 108;  // also: the loop's first edge has no listed curve
constexpr int kTopoNoVertices = 109;
constexpr int kTopoEdgeNoVertices = 110;
constexpr int kTopoNoParamSpline = 111;
constexpr int kTopoNotApplicable = 112;  // no owner, or the loop's edge has a curve
constexpr int kTopoCurveKindUnlisted = 113;
constexpr int kTopoSurfaceKindUnlisted = 114;

// Surface kinds of the interface (given to plug-ins: never change).
constexpr int kTopoSurfaceNone = 0;
constexpr int kTopoSurfacePlane = 1;
constexpr int kTopoSurfaceSphere = 2;
constexpr int kTopoSurfaceCylinder = 3;
constexpr int kTopoSurfaceCone = 4;
constexpr int kTopoSurfaceTorus = 5;
constexpr int kTopoSurfaceSpline = 6;
// Curve kinds of the interface (given to plug-ins: never change).
constexpr int kTopoCurveNone = 0;
constexpr int kTopoCurveStraight = 1;
constexpr int kTopoCurveCircle = 2;
constexpr int kTopoCurveEllipse = 3;
constexpr int kTopoCurveSpline = 4;

// The weight reported for each control point of a spline that is not rational.
constexpr double kTopoDefaultWeight = 1.0;
// The range reported in place of one whose high value lies below its low value.
constexpr double kTopoDefaultRangeLow = 0.0;
constexpr double kTopoDefaultRangeHigh = 1.0;

// Replaces a range whose high value is below its low value by the two defaults.
void TopoRangeOrDefaults(double* low, double* high);
// Appends the distinct values of a knot chain and the multiplicity of each.
void TopoDistinctKnots(const DoubleArray& chain, DoubleArray* values, IntArray* multiplicities);

// ---- Lumps ----
int LumpBoundedOf(const MirrorLump* lump, int* status);
int LumpPrimaryOf(const MirrorLump* lump, int* status);

// ---- Faces ----
int FaceColourOf(ModelEntity* container, const MirrorFace* face, int* status);
// 1 with any failure (112 without owner shell).
int FaceSenseOf(const MirrorFace* face, const MirrorShell* owner, int* status);
int FaceSurfaceKindOf(const MirrorFace* face, int* kind);
int FacePlaneDataOf(const MirrorFace* face, Point3* root, Vector3* normal);
int FaceSphereDataOf(const MirrorFace* face, Point3* centre, double* radius);
// The radius the kernel stores second (the minor), then the one it stores first (the major).
int FaceTorusDataOf(const MirrorFace* face, Point3* centre, Vector3* axis, double* radius1, double* radius2);
int FaceCylinderDataOf(const MirrorFace* face, Point3* root, Vector3* axis, double* radius);
int FaceConeDataOf(const MirrorFace* face, Point3* root, Vector3* axis, Vector3* major, Vector3* minor,
                   double* halfAngle1, double* halfAngle2);
// degrees: (u, v); counts: distinct knots (u, v); second: control points per direction (u, v).
int FaceSplineDataOf(const MirrorFace* face, DoubleArray* knots, IntArray* multiplicities,
                     Point3Array* points, DoubleArray* weights, int degrees[2], int counts[2], int second[2]);
int FaceParamRangeOf(const MirrorFace* face, double low[2], double high[2]);
int FaceParamOfPointOf(const MirrorFace* face, const Point3& point, double uv[2]);
// first: two vectors (by u, by v) or null; second: three (uu, uv, vv) or null.
int FaceEvaluateOf(const MirrorFace* face, const double uv[2], Point3* point, Vector3* first,
                   Vector3* second);

// ---- Edges ----
int EdgeColourOf(ModelEntity* container, const MirrorEdge* edge, int* status);
int EdgeSenseOf(const MirrorEdge* edge, const MirrorLoop* owner, int* status);
int EdgeCurveKindOf(const MirrorEdge* edge, int* kind);
int EdgeStraightDataOf(const MirrorEdge* edge, Point3* root, Vector3* direction);
int EdgeCircleDataOf(const MirrorEdge* edge, Point3* centre, double* radius, Vector3* normal);
int EdgeEllipseDataOf(const MirrorEdge* edge, Point3* centre, Vector3* major, Vector3* minor,
                      Vector3* normal);
int EdgeSplineDataOf(const MirrorEdge* edge, DoubleArray* knots, IntArray* multiplicities,
                     Point3Array* points, DoubleArray* weights, int* degree);
int EdgeParamSplineDataOf(const MirrorEdge* edge, const MirrorLoop* owner, DoubleArray* knots,
                          IntArray* multiplicities, Point2Array* points, DoubleArray* weights, int* degree);
int EdgeParamRangeOf(const MirrorEdge* edge, double* start, double* end);
int EdgeParamOfPointOf(const MirrorEdge* edge, const Point3& point, double* t);
int EdgeEvaluateOf(const MirrorEdge* edge, double t, Point3* point, Vector3* first, Vector3* second);

// ---- Vertices ----
int VertexPointOf(const MirrorVertex* vertex, Point3* out);

}  // namespace drafter
