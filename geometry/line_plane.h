// Straight geometry: infinite lines, segments, oriented planes, the 2-D frame of a plane and the 2-D
// line and segment, plus the older plane records of plain doubles.
//
// A plane's frame has its origin at the plane's point nearest the world origin, its x axis from
// AnyPerpendicular(normal) and y = normal x x. Problems posed "as seen along a direction" are reduced to
// 2-D in a plane perpendicular to that direction and lifted back. Geometric failure is a 0 (or -1 for the
// plane records) result with the output left untouched or set to a stated fallback; constructors that
// normalise do not test for zero vectors.
#pragma once

#include "geometry/matrix.h"
#include "geometry/point_vector.h"

namespace drafter {

// The half constant of Segment3Midpoint.
constexpr double SegmentHalf = 0.5;

// --- Types -----------------------------------------------------------------------------------------------

// The oriented plane n . p + d = 0; n has unit length after every constructor but assignment.
struct Plane {
    Vector3 normal{0.0, 0.0, 1.0};
    double d = 0.0;
};

// An infinite line through point along a unit direction (default: the origin along +X).
struct Line3 {
    Point3 point;
    Vector3 direction{1.0, 0.0, 0.0};
};

// A bounded segment (default: the origin to (1, 0, 0)).
struct Segment3 {
    Point3 start;
    Point3 end{1.0, 0.0, 0.0};
};

// The in-plane axes of a plane.
struct PlaneFrame {
    Vector3 x{1.0, 0.0, 0.0};
    Vector3 y{0.0, 1.0, 0.0};
};

// A 2-D line through point along a unit direction (default: the origin along +X).
struct ParametricLine2 {
    Point2 point;
    Vector2 direction{1.0, 0.0};
};

struct Segment2 {
    Point2 start;
    Point2 end;
};

// The older plane form: normal . p + d = 0 on plain doubles.
struct PlaneRecord {
    double normal[3] = {0.0, 0.0, 1.0};
    double d = 0.0;
};

// A plane given by a point and a normal (ModelPlaneDistance).
struct PointNormalRecord {
    double point[3] = {0.0, 0.0, 0.0};
    double normal[3] = {0.0, 0.0, 1.0};
};

// --- Plane -----------------------------------------------------------------------------------------------

Plane PlaneDefault();
Plane& PlaneAssign(Plane& dst, const Plane& src);
// n normalised (no zero test), d = -(n . p).
Plane PlaneFromPointNormal(const Point3& p, const Vector3& n);
Plane PlaneFromPointDirection(const Point3& p, const Vector3& v);
// a, b, c, d all divided by sqrt(a^2 + b^2 + c^2).
Plane PlaneFromCoefficients(double a, double b, double c, double d);
// Transforms the plane by m: the coefficients as a row vector times m^-1, then normalised. out may be
// plane.
Plane* PlaneTransformBy(Plane* out, const Plane& plane, const Matrix44& m);
void PlaneGetCoefficients(const Plane& plane, double* a, double* b, double* c, double* d);
// |n . p + d|.
double PlaneDistanceTo(const Plane& plane, const Point3& p);
// PlaneDistanceTo <= t.
int PlaneContainsPoint(const Plane& plane, const Point3& p, double t);
// p - (n . p + d |n|^2) n.
Point3 PlaneFootOfPoint(const Plane& plane, const Point3& p);
// The intersection of the line through p along the normal with the plane.
Point3 PlaneProjectPoint(const Point3& p, const Plane& plane);
// -d n.
Point3 PlaneNearestToOrigin(const Plane& plane);
// 1 and *out = the point where line meets the plane; 0 (out untouched) when |n . dir| is within
// PlaneParallelTolerance.
int PlaneLineIntersection(const Plane& plane, const Line3& line, Point3* out);
int Line3PlaneIntersection(const Line3& line, const Plane& plane, Point3* out);
int IntersectPlaneLine(const Plane& plane, const Point3& p, const Vector3& direction, Point3* out);
// 1 and *out = the common line; 0 (out untouched) when the normals are parallel (GeomTolerance).
int IntersectPlanes(const Plane& plane, const Plane& other, Line3* out);
// The distance of the line from the plane: that of its point when it runs parallel to the plane, else 0.
double PlaneDistanceToLine(const Plane& plane, const Line3& line);
int PlaneParallelToLine(const Plane& plane, const Line3& line, double t);
int PlaneNormalAlongLine(const Plane& plane, const Line3& line, double t);
int PlaneParallelToVector(const Plane& plane, const Vector3& v, double t);
int Vector3AlongNormal(const Vector3& v, const Plane& plane, double t);
// 1 when the planes coincide within t (opposite orientations included).
int PlanesCoincide(const Plane& plane, const Plane& other, double t);
// The plane frame: origin = -d n, x = AnyPerpendicular(n), y = n x x.
void PlaneAxes(const Plane& plane, Point3* origin, Vector3* x, Vector3* y);
Point3 PlanePointFromUV(const Plane& plane, const Point2& uv);
Vector3 PlaneVectorFromUV(const Plane& plane, const Vector2& uv);
Point2 PlanePointToUV(const Plane& plane, const Point3& p);
Vector2 PlaneVectorToUV(const Plane& plane, const Vector3& v);
Line3 PlaneLineFromUV(const Plane& plane, const ParametricLine2& line);
// The direction angle of v's projection into the plane's frame, in [0, 2 pi].
double AngleInPlane(const Vector3& v, const Plane& plane);
// Plane frame to world: columns x, y, n, translation -d n; the identity whenever n is exactly (0, 0, 1),
// whatever d (entity points are re-based with PlaneToMatrix(new) x PlaneToLocalMatrix(old)).
Matrix44* PlaneToMatrix(const Plane& plane, Matrix44* out);
// World to plane frame: the inverse of PlaneToMatrix (rows x, y, n, translation d along the third row);
// the identity whenever n is exactly (0, 0, 1).
Matrix44* PlaneToLocalMatrix(const Plane& plane, Matrix44* out);
inline Matrix44* DirectionToMatrix(const Plane& plane, Matrix44* out) {
    return PlaneToLocalMatrix(plane, out);
}

// --- Plane records -----------------------------------------------------------------------------------------

// 0, or -1 (rec untouched) when n is null (length within TolLength) or cannot be normalised.
int PlaneSetPointNormal(PlaneRecord* rec, const double* p, const double* n);
int PlaneFromTwoVectors(PlaneRecord* rec, const double* p, const double* a, const double* b);
int PlaneFrom3Points(PlaneRecord* rec, const double* p0, const double* p1, const double* p2);
// out = unit(q - p) x unit(r - p), not normalised; on failure out = (0, 0, 1) and -1.
int PlaneNormalFrom3Points(double* out, const double* p, const double* q, const double* r);
// 0 and out = where the line P + t D meets rec; -1 and out = P when |n . D| <= TolLength.
int IntersectLinePlane(double* out, const double* P, const double* D, const PlaneRecord* rec);
// |normal . (p - point)|.
double ModelPlaneDistance(const double* p, const PointNormalRecord* rec);
inline double PlaneRecordDistance(const double* p, const PointNormalRecord* rec) {
    return ModelPlaneDistance(p, rec);
}
// |a . b| > SolidUtilTolerance.
int NotPerpendicular(const double* a, const double* b);

// --- Line3 -----------------------------------------------------------------------------------------------

Line3 Line3Default();
Line3& Line3Assign(Line3& dst, const Line3& src);
// Point p, direction v normalised (no zero test).
Line3 MakeLine3(const Point3& p, const Vector3& v);
Line3 Line3FromPointDir(const Point3& p, const Vector3& v);
// Point p, direction unit(q - p).
Line3 Line3FromPoints(const Point3& p, const Point3& q);
Line3 AxisFromPoints(const Point3& p, const Point3& q);
Point3 Line3GetPoint(const Line3& line);
Vector3 Line3GetDirection(const Line3& line);
Point3 Line3FootOfPoint(const Line3& line, const Point3& q);
double Line3DistanceTo(const Line3& line, const Point3& q);
double Line3LineDistance(const Line3& l1, const Line3& l2);
// The point of l1 nearest l2 (l1's point when they are parallel).
void Line3ClosestPointToLine(const Line3& l1, Point3* out, const Line3& l2);
// The point of line nearest the ray P + t D as seen along D.
void Line3PointNearestRay(const Line3& line, Point3* out, const Point3& P, const Vector3& D);
// 1 and *out = the crossing point (on l2) when the lines meet within t; else 0.
int Line3Intersect(const Line3& l1, const Line3& l2, Point3* out, double t);
double Line3DistanceToPlane(const Line3& line, const Plane& plane);
int Line3PerpendicularToVector(const Line3& line, const Vector3& v, double t);
int Line3PerpendicularToVector(const Line3& line, const Plane& plane, double t);
int Line3NormalToPlane(const Line3& line, const Plane& plane, double t);
int Line3InPlane(const Line3& line, const Plane& plane, double t);

// The distance of p from line, and whether it is within t.
double Point3DistanceToLine(const Point3& p, const Line3& line);
int Point3NearLine(const Point3& p, const Line3& line, double t);

// --- Segment3 --------------------------------------------------------------------------------------------

Segment3 Segment3Default();
Segment3 Segment3Init(const Point3& p, const Point3& q);
// From a pair of points (an array of two).
Segment3 Segment3CopyFrom(const Point3* pair);
Segment3 Segment3FromPoints(const Point3& p, const Point3& q);
Point3 Segment3GetEnd(const Segment3& seg);
double Segment3Length(const Segment3& seg);
Line3 Segment3Line(const Segment3& seg);
Point3 Segment3PointAt(const Segment3& seg, double k);
Point3 Segment3Midpoint(const Segment3& seg);
// Both points by the row-vector form p x m.
Segment3& Segment3Transform(Segment3& seg, const Matrix44& m);
void Segment3NearestToPoint(const Segment3& seg, Point3* out, const Point3& p);
void Segment3ClosestToLine(const Segment3& seg, Point3* out, const Line3& line);
inline void Segment3NearestPoint(const Segment3& seg, Point3* out, const Line3& line) {
    Segment3ClosestToLine(seg, out, line);
}
int Segment3ContainsPoint(const Segment3& seg, const Point3& p, double t);
int Segment3IntersectLine(const Segment3& seg, const Line3& line, Point3* out, double t);
int Segment3IntersectNormalLine(const Segment3& seg, const Plane& plane, const Point3& q, Point3* out,
                                double t);
int Segment3IntersectLineInPlane(const Segment3& seg, const Plane& plane, const Line3& line, Point3* out,
                                 double t);
// The point of seg nearest the line P + t D as seen along D.
void SegmentNearestToLine(const Segment3& seg, Point3* out, const Point3& P, const Vector3& D);

// --- 2-D -------------------------------------------------------------------------------------------------

PlaneFrame PlaneFrameFromPlane(const Plane& plane);
// (x . p, y . p), measured from the world origin.
Point2 PlaneFramePoint(const PlaneFrame& frame, const Point3& p);
Vector2 PlaneFrameVector(const PlaneFrame& frame, const Vector3& v);
ParametricLine2 PlaneFrameLine(const PlaneFrame& frame, const Line3& line);
Segment2 PlaneFrameSegment(const PlaneFrame& frame, const Segment3& seg);

ParametricLine2 ParametricLine2Default();
ParametricLine2 ParametricLine2Init(const Point2& p, const Vector2& v);
ParametricLine2 ParametricLine2FromPoints(const Point2& p, const Point2& q);
Point2 ParametricLine2GetPoint(const ParametricLine2& line);
Vector2 ParametricLine2GetDirection(const ParametricLine2& line);
Point2 ParametricLine2Foot(const ParametricLine2& line, const Point2& q);
double ParametricLine2DistanceTo(const ParametricLine2& line, const Point2& q);
// 1 and *out (on l2) unless the directions are parallel within t.
int ParametricLine2Intersect(const ParametricLine2& l1, const ParametricLine2& l2, Point2* out, double t);

Segment2 Segment2Init(const Point2& p, const Point2& q);
double Segment2Length(const Segment2& seg);
ParametricLine2 Segment2Line(const Segment2& seg);
Point2 Segment2NearestPoint(const Segment2& seg, const Point2& p);
int Segment2ContainsPoint(const Segment2& seg, const Point2& p, double t);
int Segment2IntersectLine(const Segment2& seg, const ParametricLine2& line, Point2* out, double t);
ParametricLine2 Segment2Bisector(const Segment2& seg);
ParametricLine2 Segment2PerpendicularAt(const Segment2& seg, const Point2& p);

}  // namespace drafter
