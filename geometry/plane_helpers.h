// Plane geometry helpers: the procedural geometry of the drawing commands and object snapping.
//
// Implicit 2-D lines a x + b y + c = 0, bulge arcs (a polyline segment as two end points and a bulge, the
// tangent of a quarter of its included angle, negative for a clockwise arc), intersections of lines,
// circles and conics in the plane, the circles of a radius touching two curves, the current arc segment
// that several commands share, feet and nearest points on segments, and the translation of points between
// coordinate-system specifications.
//
// Everything works on plain records of doubles: a point is two or three doubles (x, y[, z]), a segment six
// (start x, y, z, end x, y, z), a circle record its centre x, y (and z where stated) then its radius, a
// conic the six coefficients of Conic2. Procedural functions return 0 or -1, predicates 1 or 0,
// intersections a count. Two module records are shared: CurrentArc() and ArcHits().
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"
#include "geometry/transform34.h"

namespace drafter {

// --- Records -----------------------------------------------------------------------------------------------

// a x + b y + c = 0, not normalised.
struct Line2 {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

// The current arc segment. The derived values (centre, radius, angles) are current when their flag is
// clear; UpdateBulgeArc recomputes them. normal and fullCircle say how the arc lies in space and whether
// the current curve is a whole circle (NearestOnCurrentArcSeen needs both).
struct CurrentArcSegment {
    double p1[2] = {0.0, 0.0};
    double p2[2] = {0.0, 0.0};
    double bulge = 0.0;
    double elevation = 0.0;
    double centre[2] = {0.0, 0.0};
    double radius = 0.0;
    double start = 0.0;
    double end = 0.0;
    int centreStale = 1;
    int radiusStale = 1;
    int anglesStale = 1;
    Vector3 normal{0.0, 0.0, 1.0};
    int fullCircle = 0;
};

// Up to two hits of the intersection routines; the routine's result says how many are valid.
struct ArcHitPair {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

// A coordinate-system specification: kind 3 with code 0 (world) or 1 (the current user coordinate
// system), or kind 9 with a normal (the object coordinate system of that normal).
struct CoordSystemSpec {
    std::int16_t kind = 3;
    std::int16_t code = 0;
    Vector3 normal{0.0, 0.0, 1.0};
};
constexpr std::int16_t kCoordSpecCode = 3;
constexpr std::int16_t kCoordSpecNormal = 9;
constexpr std::int16_t kCoordWorld = 0;
constexpr std::int16_t kCoordUser = 1;

// The record BestMatchingCandidate reads its second point from: an 8-byte header, then x and y.
struct CandidatePointRecord {
    std::uint8_t header[8] = {};
    double x = 0.0;
    double y = 0.0;
};
// (candidate, step, out p, out q): two records to compare; a null p abandons the candidate.
using CandidateFn = void (*)(int i, int j, const double** p, const CandidatePointRecord** q);

// The module records.
CurrentArcSegment* CurrentArc();
ArcHitPair* ArcHits();

// --- Implicit lines ----------------------------------------------------------------------------------------

// a = y2 - y1, b = x1 - x2, c = -(y1 b + x1 a).
void Line2FromCoords(double x1, double y1, double x2, double y2, Line2* out);
void Line2FromPoints(const double* p, const double* q, Line2* out);
// -1 (out untouched) when p and q are equal in x and y.
int Line2FromPointsChecked(const double* p, const double* q, Line2* out);
// 1 and the crossing point, or 0 for (nearly) parallel lines (PlaneParallelFactor).
int IntersectLines2(const Line2* l1, const Line2* l2, double* x, double* y);
// The same with ImplicitLineParallelFactor.
int IntersectImplicitLines(const Line2* l1, const Line2* l2, double* x, double* y);
// Lines p1-p2 and p3-p4; 0 when either pair is one point. out receives x and y.
int IntersectLinesBy4Points(const double* p1, const double* p2, const double* p3, const double* p4,
                            double* out);
double DistanceToImplicitLine(const double* p, const Line2* line);
// The foot of p on the line, z = 0 (three doubles).
void FootOnImplicitLine(const double* p, const Line2* line, double* out);

// --- Feet and nearest points on segments
// --------------------------------------------------------------------

// Where foot f lies against the segment a-b: 1 inside; 2 or 4 outside beyond a or b (2 when f is nearer
// a), 3 or 5 on a or b within tolSq (squared).
int ClassifyFootOnSegment(const double* f, const double* a, const double* b, double tolSq);
// The point of segment a-b nearest p in plan (three doubles out).
void NearestOnSegmentPlanar(const double* p, const double* a, const double* b, double tolSq, double* out);
// The foot of p on the segment's line in plan, z interpolated along the segment; see the source for a
// segment vertical in plan.
int PlanFootOnSegmentLine(const double* p, const double* segment, double* out);
// The foot of p on the segment's line in space (p itself when p lies on that line).
void FootOnSegmentLine3(const double* p, const double* segment, double* out);

// --- Angles and polar points -----------------------------------------------------------------------------

// The direction from p to q in [0, 2 pi).
double AngleOfLine2(const double* p, const double* q);
// The direction from p to the point at the start of record.
double AngleToRecordPoint(const double* p, const double* record);
// 2 and the two tangent directions from p to the circle (x, y, r), or 0 when p lies inside.
int TangentAnglesFromPoint(const double* p, const double* circle, double* out);
void PolarCoords(double x0, double y0, double angle, double d, double* x, double* y);
// The point at angle and distance d from centre, z = 0.
void PolarPoint(const double* centre, double angle, double d, double* out);
// The same with z copied from the record (x, y, z).
void PolarPointRecord(const double* centre, double angle, double d, double* out);

// --- Circles and conics
// -------------------------------------------------------------------------------------

// 1 and out = (cx, cy, r) of the circle through three points (x and y), or 0 for collinear points.
int CircleFrom3Points(const double* p1, const double* p2, const double* p3, double* out);
// The conic (six doubles) of the circle.
void CircleConicRecord(double cx, double cy, double r, double* out);
// 0, 1 or 2 hits of the line with the conic; out receives (x1, y1) and (x2, y2) at a stride of three.
int IntersectLineConic(const Line2* line, const double* conic, double* out);
int IntersectLineConicHits(const double* conic, const Line2* line);
// The hits with the circle (x, y, r) into ArcHits().
int IntersectLineCircleHits(const Line2* line, const double* circle);
// The hits of two circles (x, y, r each) into ArcHits(): 0 for concentric or separate circles, 1 when they
// touch (both hits the same point), else 2.
int IntersectCirclesHits(const double* c1, const double* c2);
// The line against the circle of radius r about the origin; out at a stride of three, z = 0.
int IntersectLineOriginCircle(const Line2* line, double r, double* out);
// The circle of radius r1 about the origin against circle (x, y, z) of radius r2; z copied.
int IntersectOriginCircleCircle(double r1, const double* c2, double r2, double* out);

// --- Circles tangent to two curves
// --------------------------------------------------------------------------

// A curve the tangent circle touches: a line (through p and q, taken without ends) or a circle (centre,
// radius; an arc counts as its whole circle).
struct TangentCurve2 {
    int isCircle = 0;
    double p[2] = {0.0, 0.0};
    double q[2] = {0.0, 0.0};
    double centre[2] = {0.0, 0.0};
    double radius = 0.0;
};
// The most centres TangentCircleCentres gives (two offsets of each curve, two hits of each pair).
constexpr int kTangentCircleMaxCentres = 8;
// The centres (x, y pairs into out, room for kTangentCircleMaxCentres) of the circles of radius r that touch
// both curves → their count (0 when r is not positive or no circle of that radius touches both). Two
// parallel lines r apart from a common middle line give the one centre on it nearest the point hint (x, y).
int TangentCircleCentres(const TangentCurve2* a, const TangentCurve2* b, double r, const double* hint,
                         double* out);
// The point where the circle about centre touches the curve (the foot on a line, the point of the circle
// towards the centre) → 1, or 0 when the centre is the circle's own centre.
int TangentCurveTouchPoint(const TangentCurve2* curve, const double* centre, double* out);
// Of the circles of radius r touching both curves, the one whose touching points lie nearest the picks
// (least sum of squared distances: first curve to pickA, second to pickB) → 1 with its centre, 0 when none.
int TangentCircleNearPicks(const TangentCurve2* a, const double* pickA, const TangentCurve2* b,
                           const double* pickB, double r, double* centre);

// --- The current arc
// ------------------------------------------------------------------------------------------

// Recomputes the requested derived values of the current arc from its end points and bulge.
void UpdateBulgeArc(int centre, int radius, int angles);
// 1 when theta lies on the current arc, widened by CurrentArcAngleTolerance (theta is not reduced).
int AngleInCurrentArc(double theta);
// Drops the hits of ArcHits() that are not on the current arc; returns the new count.
int KeepHitsOnCurrentArc(int count);
void PointOnCurrentArc(double theta, double* x, double* y);
double AngleFromArcCentre(const double* p);
// The point of the current arc nearest the cursor (user coordinates) as seen in the current view, in the
// current user plane.
void NearestOnCurrentArcSeen(const double* cursor, double* out);

// --- Segments
// -----------------------------------------------------------------------------------------------

int WithinSegmentSpan(double x, double y, const double* segment);
int SegmentDominantAxis(const double* segment, int tagA, int tagB, double* first, double* second, int* tag);

// --- Bulges
// -------------------------------------------------------------------------------------------------

// The arc of the bulge segment p-q: centre (z = p's z), radius, start and end angles (exchanged for a
// negative bulge).
void ArcFromBulge(const double* p, const double* q, double bulge, double* centre, double* radius,
                  double* start, double* end);
// The end points and bulge of the arc about centre (x, y, z) from a1 to a2.
void ArcToBulge(const double* centre, double r, double a1, double a2, double* p, double* q, double* bulge);
// The bulge of the arc of radius r from p to q on the side that s picks, counter-clockwise when ccw.
double BulgeFromRad(const double* p, const double* q, double r, const double* s, int ccw);
inline double BulgeFromRadius(const double* p, const double* q, double r, const double* s, int ccw) {
    return BulgeFromRad(p, q, r, s, ccw);
}
// The angle at p from q to r, measured counter-clockwise when ccw, in [0, 2 pi].
double SweepAngle3Points(const double* p, const double* q, const double* r, int ccw);
// The signed sweep of the arc of radius r about centre from start to end (x and y): counter-clockwise
// (positive, in [0, 2 pi)) when ccw, else clockwise (negative). 0 when an end lies on the centre or the
// radius is not positive.
double ArcSweepBetween(const double* start, const double* end, double radius, const double* centre, int ccw);

// --- Candidates
// ---------------------------------------------------------------------------------------------

// The first candidate (0 .. count - 1) with the smallest sum over n steps of squared planar distances,
// or -1.
int BestMatchingCandidate(int count, int n, CandidateFn fn);

// --- Coordinate systems ------------------------------------------------------------------------------------

// p from one specification to another, as a point or a displacement. -1 (out untouched) for any other
// kind or code.
int TranslateCoordinates(const double* p, const CoordSystemSpec* from, const CoordSystemSpec* to,
                         int isDisplacement, double* out);
// The transform that maps points of the first system into the second; -1 when a specification fails.
int SystemMatrix(const CoordSystemSpec* first, const CoordSystemSpec* second, Transform34* out);
int SystemMatrixByCodes(int code1, int code2, Transform34* out);
// From the current user coordinate system to the object coordinate system of its z axis.
int UcsToUcsNormalMatrix(Transform34* out);
// Request bits 1 (keeps z), 2 (a similarity in x and y), 4 (a mirror); answers the bits that hold.
int Classify2DMapping(const Transform34* t, int request);

}  // namespace drafter
