// Spline operations of the modelling kernel: fitting through points, building from control data or an
// ellipse, reading the control data back, editing control points, weights, knots and degree, closing and
// opening, splitting at corners, projecting onto a plane, tangent points, and the fit data.
//
// A spline entity keeps a wire body of one edge (a "spline variable" is the KernelBody* it holds). Every
// edit rebuilds the spline as a new body from its control data: on success the old body is deleted, the
// new one stored in the variable and the fit data (a PointSetAttribute on the edge) moves on to it; a
// failed build leaves the old body in place.
//
// Control data is in the program's form: flat knots (count = points + degree + 1), parameters along the
// edge, and a periodic spline with its first degree points repeated at the end (the kernel's periodic form
// holds them once; the conversion is made here both ways).
#pragma once

#include "foundation/small_array.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

// --- Module constants ----------------------------------------------------------------------------------

// Knots closer than this are one knot; breaks match a knot within kSplinePointTolerance.
constexpr double kSplineKnotTolerance = 1e-10;
// Ends within it meet (a closed spline); fit parameters closer than it count once.
constexpr double kSplinePointTolerance = 1e-9;
// Weights not above it are refused.
constexpr double kSplineWeightTolerance = 1e-12;
// The parameter accuracy of the tangency searches.
constexpr double kSplineParamTolerance = 1e-12;
// The weight of a point of a spline that is not rational.
constexpr double kSplineDefaultWeight = 1.0;
// KernelSplineWeight's answer for a spline that is not rational.
constexpr double kSplineWeightFailure = -1.0;
// The highest degree the kernel builds.
constexpr int kSplineMaxDegree = 25;
// The order KernelFitRebuild fits with.
constexpr int kSplineRefitOrder = 4;

struct KernelSplineControl {
    int degree = 3;
    int rational = 0;
    int closed = 0;
    int periodic = 0;
    Point3Array points;
    DoubleArray knots;
    DoubleArray weights;  // one per point when rational, else empty
    // Knot grouping, closure, smallest weight, parameter accuracy.
    double tolerances[4] = {kSplineKnotTolerance, kSplinePointTolerance, kSplineWeightTolerance,
                            kSplineParamTolerance};
};

// --- Making splines ------------------------------------------------------------------------------------

// A spline through the points (order = degree + 1) with the tangents that count as given (longer than
// KernelResolution); the fit data rides along on its edge. Null on failure.
KernelBody* KernelSplineFit(const Point3Array& points, int order, double tolerance,
                            const Vector3& startTangent, const Vector3& endTangent);
// A spline of the control data; null when the data does not make one.
KernelBody* KernelSplineFromData(const KernelSplineControl& data);
// The spline form of an elliptic arc.
KernelBody* KernelSplineFromEllipse(const Point3& centre, const Vector3& normal, const Vector3& major,
                                    double ratio, double start, double end);
// The control data along the edge. 0, or 150 when the curve is no spline.
int KernelSplineData(KernelEntity* curve, int* degree, int* rational, int* periodic, Point3Array* points,
                     DoubleArray* knots, DoubleArray* weights);
// The same into one record (closed flag included).
int KernelSplineControlOf(KernelEntity* curve, KernelSplineControl* out);
// A new body of the spline with its fit data; the old entity deleted when asked. Null for no spline.
KernelBody* KernelSplineCopy(KernelEntity* curve, int deleteOld);

// --- Reading -------------------------------------------------------------------------------------------

int KernelSplineOrder(KernelEntity* curve);
int KernelSplineControlCount(KernelEntity* curve);
// index + 1 with the point, or the count (nothing written) for an index beyond the last.
int KernelSplineControlPoint(KernelEntity* curve, int index, Point3* point);
// kSplineWeightFailure when not rational, kSplineDefaultWeight beyond the last point.
double KernelSplineWeight(KernelEntity* curve, int index);

// --- Editing (each rebuilds the spline in *spline) -----------------------------------------------------

// 1, or -1 for an index outside 0 .. count - 1 (or a failed build).
int KernelSplineSetControlPoint(KernelBody** spline, int index, const Point3& point);
int KernelSplineSetWeight(KernelBody** spline, int index, double weight);
// 1 (or -1 when the kernel refuses the knot).
int KernelSplineInsertKnot(KernelBody** spline, double t);
// 1; -1 for an order below the current one; -n when the kernel reports n errors.
int KernelSplineRaiseOrder(KernelBody** spline, int order);
// 0, or 150 (degree 1 or less, or a failed build). A periodic spline is already closed.
int KernelSplineClose(KernelBody** spline);
// 0, or 150. A spline that is not periodic is already open.
int KernelSplineOpen(KernelBody** spline);

// --- Splitting, projection, tangents -------------------------------------------------------------------

// Cuts the spline edge at its breaks (interior knots of multiplicity at least the degree) into one wire
// body of pieces. found := 1 when it has breaks; report-only mode then makes nothing. 0, 6 (no slots),
// or 150.
int KernelSplineEdgeSplit(KernelEntity* edge, int reportOnly, int* found, KernelBody** out);
// KernelSplineEdgeSplit on the entity's edge; with a body made, the old entity is deleted when asked.
int KernelSplineSplitReplace(KernelEntity* curve, KernelBody** out, int deleteOld);
// The spline with its control points projected onto the plane (p, n) along dir (n when null).
KernelBody* KernelSplineProject(KernelEntity* curve, const Point3& p, const Vector3& n, const Vector3* dir);
// With two curves: the parameters where one line touches both (in their common plane, normal n); with
// b null: the point of a whose tangent passes through *pb. Parameters are starting guesses and answers,
// points the curve points there. 0, or 150.
int KernelSplineTangentPoints(KernelEntity* a, double* ta, Point3* pa, KernelEntity* b, double* tb,
                              Point3* pb, const Vector3& n);
// Quiet: the tangency messages are not printed.
void KernelSplineQuietSet(int on);

// --- Fit data ------------------------------------------------------------------------------------------
// The readers print (628, 9) and answer 0 for a spline without fit data; the writers answer 0.

int KernelFitHasData(KernelEntity* curve);
int KernelFitPointCount(KernelEntity* curve);
// Copies point i when i is below the count; answers the count.
int KernelFitPoint(KernelEntity* curve, int index, Point3* point);
double KernelFitTolerance(KernelEntity* curve);
int KernelFitTangents(KernelEntity* curve, Vector3* start, Vector3* end);
// Appends every fit point, gives the tangents, the flag (1 when a tangent is given, else 0) and the
// tolerance; answers the count.
int KernelFitAll(KernelEntity* curve, Point3Array* points, Vector3* start, Vector3* end, int* flag,
                 double* tolerance);
int KernelFitSetPoint(KernelEntity* curve, int index, const Point3& point);
int KernelFitSetTolerance(KernelEntity* curve, double tolerance);
int KernelFitSetTangents(KernelEntity* curve, const Vector3& start, const Vector3& end);
// The fit points again from the spline at its distinct knots, when their number matches. 1, or 0.
int KernelFitRefresh(KernelEntity* curve);
// Drops the fit data. 1.
int KernelFitRemove(KernelEntity* curve);
// Refits the spline from its fit data. 1, or 0 without fit data or on a failed fit.
int KernelFitRebuild(KernelBody** spline);

}  // namespace drafter
