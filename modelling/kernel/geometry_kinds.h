// What the topology interface asks the kernel about one face, edge, coedge or vertex: the kind and data
// of a face's surface and of an edge's curve, parameter boxes, evaluation with derivatives, inversion
// (the parameter of a point), spline data (also of an edge's curve in a face's parameter space), and
// whether a body is a single-face sheet.
//
// Kinds are the kernel's own identifiers (kKernelSurface..., kKernelGeomCurve...): a cylinder is reported
// as a cone whose cross-section ratio is 1 and whose half-angle sine is 0, a circle as an ellipse of ratio
// 1, and Bezier curves and surfaces as splines. Every call runs inside the kernel's trap block, answers 0
// on success and never prints: 3 when the item has no geometry (or the kernel fails), 1 for a geometry
// of another kind than the one asked for.
#pragma once

#include "foundation/small_array.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

// Answers of the geometry queries.
constexpr int kKernelGeomOk = 0;
constexpr int kKernelGeomOtherKind = 1;
constexpr int kKernelGeomMissing = 3;

// Surface kinds the kernel tells apart.
constexpr int kKernelSurfaceNone = 0;
constexpr int kKernelSurfacePlane = 1;
constexpr int kKernelSurfaceCone = 2;  // cylinders too
constexpr int kKernelSurfaceSphere = 3;
constexpr int kKernelSurfaceTorus = 4;
constexpr int kKernelSurfaceSpline = 5;  // Bezier surfaces too
constexpr int kKernelSurfaceOther = 6;

// Curve kinds the kernel tells apart.
constexpr int kKernelGeomCurveNone = 0;
constexpr int kKernelGeomCurveStraight = 1;
constexpr int kKernelGeomCurveEllipse = 2;  // circles too
constexpr int kKernelGeomCurveSpline = 3;   // Bezier curves too
constexpr int kKernelGeomCurveOther = 4;

// The surface of a face as the kernel stores it (not turned by the face's sense).
struct KernelSurfaceData {
    int kind = kKernelSurfaceNone;
    Point3 root;         // plane: a point; cone: the centre of the reference section; sphere, torus: centre
    Vector3 axis;        // plane: unit normal; cone, torus: unit axis
    Vector3 major;       // cone: the major axis of the reference section (its length the section's radius)
    double ratio = 1.0;  // cone: minor / major of the section (always 1 here)
    double halfAngleSine = 0.0, halfAngleCosine = 1.0;  // cone
    double radius = 0.0;                                // sphere; torus: the first stored (major) radius
    double radius2 = 0.0;                               // torus: the second stored (minor) radius
};

// The curve of an edge as the kernel stores it (not turned by the edge's sense).
struct KernelCurveGeometry {
    int kind = kKernelGeomCurveNone;
    Point3 root;         // straight: a point; ellipse: centre
    Vector3 direction;   // straight: unit direction
    Vector3 normal;      // ellipse: unit normal
    Vector3 major;       // ellipse: major axis (its length the major radius)
    double ratio = 1.0;  // ellipse: minor / major
};

// A spline in the kernel's form: distinct knots with multiplicities per direction, control points in the
// kernel's order (a surface: u outer, v inner), weights when rational. Coordinates are never multiplied
// by the weights, so the rational indicator is 1 (rational) or 0.
struct KernelSplineData {
    int rational = 0;  // surfaces: 1 when rational in either direction
    int degree = 0, degreeV = 0;
    int poleCountU = 0, poleCountV = 0;  // curves: poleCountU only
    DoubleArray knots, knotsV;           // every knot value as stored, repeats included
    Point3Array poles;                   // space curves and surfaces
    Point2Array poles2;                  // parameter-space curves
    DoubleArray weights;                 // one per control point when rational
};

int KernelFaceSurfaceData(const KernelEntity* face, KernelSurfaceData* out);
int KernelEdgeCurveGeometry(const KernelEntity* edge, KernelCurveGeometry* out);
// 0, 1 when the surface or curve is no spline, 3 without one.
int KernelFaceSplineData(const KernelEntity* face, KernelSplineData* out);
int KernelEdgeSplineData(const KernelEntity* edge, KernelSplineData* out);
// The parameter-space curve of a coedge (by its index in the body's topology) in its face, as a spline
// with two-coordinate control points: 0, or 3 when the coedge or its curve on the face is missing.
int KernelCoedgeParamSplineData(KernelBody* body, int coedge, KernelSplineData* out);

// The surface's parameter box over the face (u low, u high, v low, v high) and the edge's range on its
// curve.
int KernelFaceParamBox(const KernelEntity* face, double box[4]);
int KernelEdgeParamRange(const KernelEntity* edge, double* low, double* high);
// The parameter of the nearest point of the surface or curve.
int KernelFaceParamOfPoint(const KernelEntity* face, const Point3& point, double uv[2]);
int KernelEdgeParamOfPoint(const KernelEntity* edge, const Point3& point, double* t);
// The point at the parameter, with the first (du, dv) and second (duu, duv, dvv) derivatives when asked
// for (null: not asked).
int KernelFaceEvaluate(const KernelEntity* face, const double uv[2], Point3* point, Vector3* first,
                       Vector3* second);
int KernelEdgeEvaluate(const KernelEntity* edge, double t, Point3* point, Vector3* first, Vector3* second);

// The body's shape as the region entries need it: 3 when the body, its first lump, shell or face or the
// face's surface is missing; 0 for a single-face sheet (no wire, one lump of one shell of one face); 1
// otherwise.
int KernelSingleFaceSheetCheck(KernelBody* body);
// 1 when the edge has a curve (from the body's collected topology).
int KernelEdgeHasCurve(const KernelEntity* edge);

}  // namespace drafter
