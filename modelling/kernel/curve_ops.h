// Curve, edge and ellipse operations of the modelling kernel: straight and elliptic edges, queries along a
// curve (range, points, derivatives, lengths, box, nearest point, enclosed area), intersections into a
// HitList, joins, offsets, blends, projections onto planes, ellipses through points, end tangents of
// point sequences, and the reading and editing of ellipses.
//
// A curve entity is a curve body (a wire body of one edge, what an entity keeps) or a bare edge; its edge
// is CurveBodyEdge's. Every parameter a caller gives or gets is along the edge: on a reversed edge it is
// the negated curve parameter, and the curve's range [s, e] reads [-e, -s]. A parameter outside the
// range of a periodic curve (an ellipse, a periodic spline) is moved into it by whole periods; others are
// clamped.
//
// Bodies and edges made here belong to the caller (KernelDeleteEntity). Failures are reported once with
// the operation's message of group 628; the queries print nothing.
#pragma once

#include "geometry/point_vector.h"
#include "modelling/kernel/hit_list.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

// --- Module constants ----------------------------------------------------------------------------------

// Lengths at or below it count as zero (squared for vector tests); ends within it meet.
constexpr double kCurvePointTolerance = 1e-9;
// A normalised ellipse has a ratio (minor / major) not above it.
constexpr double kEllipseRatioLimit = 1.0;
// The parameter step beside a hit at which KernelTangentSide looks.
constexpr double kCurveSideMargin = 1e-4;
// KernelEnclosedArea's answer when no area can be had.
constexpr double kCurveAreaFailure = -1.0;
// Grip parameters of a full ellipse, in turns.
constexpr double kEllipseGripFractions[4] = {0.0, 0.25, 0.5, 0.75};
// Step 3 of KernelEllipseThroughPoints: both the cosine and the sine of the old start parameter above it.
constexpr double kEllipseStartTrigLimit = 1e-6;

// Message group of the curve wrappers: (628, 1) ellipse edge, (628, 2) its wire, (628, 3) major axis,
// (628, 4) self intersection, (628, 5) minor axis, (628, 6) no minor direction, (628, 7) offset, (628, 8)
// flat projected ellipse, (628, 9) no fit data, (628, 10) blend.
constexpr int kCurveMessageGroup = 628;
// (629, 2) one-curve tangency, (629, 3) and (629, 4) two-curve tangency.
constexpr int kTangencyMessageGroup = 629;

// Side codes of KernelTangentSide.
constexpr int kSideNone = 0;
constexpr int kSideAtEnd = 1;
constexpr int kSideOn = 2;
constexpr int kSideLeft = 4;
constexpr int kSideLeftTouch = 5;
constexpr int kSideRight = 8;
constexpr int kSideRightTouch = 9;
// Relation codes of a hit on one curve, and the end flag of HitRecord.
constexpr int kRelationCross = 1;
constexpr int kRelationTangent = 2;
constexpr int kRelationAtEnd = 3;
constexpr int kHitAtEnd = 2;

// --- Edges ---------------------------------------------------------------------------------------------

// A straight edge a-b; with wrap a wire body of it. Null when a and b meet.
KernelEntity* KernelLineEdge(const Point3& a, const Point3& b, int wrap);
// An elliptic edge (minor axis = ratio x (normal x major)) from start to end; a sweep over a full turn
// becomes one turn. Null for a zero normal or major axis, a zero sweep, a ratio not above the tolerance,
// or a major axis across the normal. With wrap a normalised wire body.
KernelEntity* KernelArcEdge(const Point3& centre, const Vector3& normal, const Vector3& major, double ratio,
                            double start, double end, int wrap);

// --- Queries -------------------------------------------------------------------------------------------

// The edge range (0, 0 for a missing curve).
void KernelCurveRange(KernelEntity* curve, double* start, double* end);
// Trims the edge to [start, end]. 0, or 150.
int KernelSetEdgeRange(KernelEntity* curve, double start, double end);
// Replaces the start (which 0) or the end (1) of the range by t. 0, or 150.
int KernelSetEdgeParam(KernelEntity* curve, int which, double t);
// The point at t, and when asked the first and second derivative along the edge. 0, or 150.
int KernelCurveEval(KernelEntity* curve, double t, Point3* point, Vector3* d1 = nullptr,
                    Vector3* d2 = nullptr);
// The unit direction of the edge at t. 0, or 150 (no curve, or no direction there).
int KernelCurveEvalDir(KernelEntity* curve, double t, Vector3* direction);
// The edge's start and end points. 0, or 150.
int KernelEdgeEnds(KernelEntity* curve, Point3* start, Point3* end);
// The length from a to b; 0 when a > b or either lies outside the range.
double KernelCurveLengthBetween(KernelEntity* curve, double a, double b);
// The parameter at a signed arc length from a parameter.
struct KernelLengthQuery {
    KernelEntity* curve = nullptr;
    double parameter = 0.0;
    double length = 0.0;  // negative: backwards
    double result = 0.0;
};
// 1 with the parameter found; 0 when the length runs past the range's end (the result is that end).
int KernelParamAtLength(KernelLengthQuery* query);
// The box of the curve between two parameters. 0, or 150.
int KernelCurveBox(KernelEntity* curve, double t0, double t1, Point3* low, Point3* high);
int KernelCurveIsPeriodic(KernelEntity* curve);
// 1 for a closed edge (start vertex = end vertex), else 0.
int KernelEdgeFlagQuery(KernelEntity* curve);
// The nearest curve point q to p and its parameter t (t is the starting guess when useGuess). 0, or 150.
int KernelNearestParam(KernelEntity* curve, const Point3& p, Point3* q, double* t, int useGuess);
// The area the closed curve encloses, or that of the open curve closed by the chord from its end to its
// start; kCurveAreaFailure when it has none.
double KernelEnclosedArea(KernelEntity* curve, int closed);

// --- Intersections -------------------------------------------------------------------------------------
// Each answers the number of hits appended (the list is marked when an append found no memory). A hit
// carries the point, the parameter on the curve and on the other, and per curve the end flag kHitAtEnd
// when the hit is at that curve's end.

int KernelCurveIntersections(KernelEntity* a, KernelEntity* b, HitList* hits);
// Only for a planar spline; 0 otherwise.
int KernelSplineSelfIntersections(KernelEntity* curve, HitList* hits);
// With a plane normal, each hit gets the side codes before and after it (extraThis).
int KernelCurveLineIntersections(KernelEntity* curve, const Point3& start, const Point3& end, HitList* hits,
                                 const Vector3* normal);
int KernelCurveArcIntersections(KernelEntity* curve, const Point3& centre, const Vector3& normal,
                                const Vector3& majorDirection, double radius, double start, double end,
                                HitList* hits);
// The side of dir on which the curve runs at t: side 1 before the hit (tangent reversed), 2 after; a
// tangent hit (code 2) looks at the curve at shifted. 5/4 on dir's side, 9/8 opposite, else 2 for code 3
// and 0.
int KernelTangentSide(int side, KernelEntity* curve, double t, double shifted, int code, const Vector3& dir);

// --- New curves ----------------------------------------------------------------------------------------

// The two curves chained end to start into one wire body (b reversed where needed). 1, or 0 when no ends
// meet (nothing made).
int KernelJoinCurves(KernelEntity* a, KernelEntity* b, KernelBody** out);
// The curve offset by distance in its plane (normal n; positive to the right of the direction, that is
// along direction x n). 0, or 157.
int KernelOffsetCurve(KernelEntity* curve, double distance, const Vector3& normal, KernelBody** out);
// A smooth curve from a at *ta to b at *tb (a cubic leaving a along its direction and arriving at b along
// its direction; direction -1 reverses both). 1, or 0.
int KernelBlendCurves(KernelEntity* a, double* ta, KernelEntity* b, double* tb, int direction,
                      KernelBody** out);
// A fillet arc of the radius between a and b in their common plane (normal n), the one nearest the points
// at *ta and *tb: out is its wire body, *ta and *tb the parameters where it touches a and b. 1, or 0
// (nothing made).
int KernelFilletCurves(KernelEntity* a, double* ta, KernelEntity* b, double* tb, const Vector3& n, double radius,
                       KernelBody** out);
// The curve projected onto the plane (p, n) along dir (n when null): a body for a body, an edge for an
// edge. Null for other curve kinds or on failure.
KernelEntity* KernelProjectCurve(KernelEntity* curve, const Point3& p, const Vector3& n, const Vector3* dir);
KernelEntity* KernelProjectLine(KernelEntity* curve, const Point3& p, const Vector3& n, const Vector3& dir);
KernelEntity* KernelProjectEllipse(KernelEntity* curve, const Point3& p, const Vector3& n,
                                   const Vector3& dir);

// --- Ellipses through points and end tangents ----------------------------------------------------------

// The elliptic arc about r through q[0], q[1], q[2] (e, when given, lends its normal). 0, or 150.
int KernelEllipseThroughPoints(KernelEntity* e, const Point3& r, const Point3 q[3], KernelBody** out);
// The derivative at the first point of the polynomial through the points at chord-length parameters.
// 0, or 150 for points that meet.
int KernelTangentFromThreePoints(const Point3 p[3], Vector3* out);
int KernelTangentFromFourPoints(const Point3 p[4], Vector3* out);

// --- Ellipses ------------------------------------------------------------------------------------------

struct KernelEllipseInfo {
    Point3 centre;
    Vector3 normal;
    Vector3 majorAxis;
    double ratio = 0.0;
    double start = 0.0, end = 0.0;  // the edge range
};
// 0, or 150 when the curve is no ellipse.
int KernelEllipseData(KernelEntity* curve, KernelEllipseInfo* out);
double KernelEllipseRatio(KernelEntity* curve);
Vector3 KernelEllipseMinorAxis(KernelEntity* curve);
// Each edit answers 0, or 150 when the curve is no ellipse or the kernel fails.
int KernelEllipseSetRatio(KernelEntity* curve, double ratio);
// A ratio above the limit: the minor axis becomes the major one and the ratio its reciprocal; the points
// of the edge stay where they are (every parameter moves by a quarter turn back).
int KernelEllipseNormalize(KernelEntity* curve);
int KernelEllipseSetCentre(KernelEntity* curve, const Point3& centre);
// Mode 1: v is the new major axis; else the major radius becomes the length of v along it.
int KernelEllipseSetMajorAxis(KernelEntity* curve, const Vector3& v, int mode);
// Mode 1: v is the new minor axis; else the minor radius becomes the length of v along it.
int KernelEllipseSetMinorAxis(KernelEntity* curve, const Vector3& v, int mode);
// The centre and, for a full ellipse, the points at 0, 1/4, 1/2 and 3/4 of a turn; for an arc p1 the
// start, p2 the middle and p3 the end (p4 not written). 0, or 150.
int KernelEllipseGripPoints(KernelEntity* curve, int full, Point3* centre, Point3* p1, Point3* p2, Point3* p3,
                            Point3* p4);

}  // namespace drafter
