// Curved value classes and the object-snap computations on them: 3-D circles and arcs, their 2-D
// counterparts, the ellipse a circle projects to in a view plane, the general 2-D conic and a small
// polynomial root finder.
//
// Snapping "as seen along a direction" projects the circle into a plane perpendicular to the view
// direction (an ellipse or a conic there), solves the 2-D problem and carries the answer back onto the
// circle along the view direction. A circle seen edge-on is handled as its diameter segment.
//
// All 2-D coordinates of a plane are measured in the plane's frame: x = AnyPerpendicular (normal),
// y = normal x x, origin at the plane's point nearest the world origin.
#pragma once

#include "geometry/line_plane.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"
#include "geometry/tolerance.h"

namespace drafter {

// --- Value types -----------------------------------------------------------------------------------------

// A circle in space. The normal has unit length after MakeCircle3; Circle3Init copies it unchanged.
struct Circle3 {
    Point3 centre;
    Vector3 normal{0.0, 0.0, 1.0};
    double radius = 1.0;
};

// A circular arc: counter-clockwise about the normal from start to end (radians), angles measured from
// AnyPerpendicular (normal). Default: the full turn of the default circle.
struct Arc3 {
    Circle3 circle;
    double start = 0.0;
    double end = FullTurn;
};

struct Circle2 {
    Point2 centre;
    double radius = 1.0;
};

// A 2-D arc, angles from the x axis. Default: the full turn of the default circle.
struct Arc2 {
    Circle2 circle;
    double start = 0.0;
    double end = FullTurn;
};

// An ellipse: direction is the unit major-axis direction, major the radius along it, minor the radius
// along Vector2Perp (direction).
struct Ellipse2 {
    Point2 centre;
    Vector2 direction{1.0, 0.0};
    double minor = 1.0;
    double major = 1.0;
};

// The curve A x^2 + B xy + C y^2 + D x + E y + F = 0. Default: the unit circle.
struct Conic2 {
    double A = 1.0;
    double B = 0.0;
    double C = 1.0;
    double D = 0.0;
    double E = 0.0;
    double F = -1.0;
};

// The highest degree a Polynomial holds (the ellipse quartic needs 4).
constexpr int PolynomialMaxDegree = 8;

// c[0] is the constant term; coefficients above degree are zero.
struct Polynomial {
    int degree = 0;
    double c[PolynomialMaxDegree + 1] = {};
};

// --- Circle3 -------------------------------------------------------------------------------------------

Circle3 Circle3Default();
// The normal is normalised (no zero test).
Circle3 MakeCircle3(const Point3& centre, const Vector3& normal, double radius);
// The normal is copied unchanged.
Circle3 Circle3Init(const Point3& centre, const Vector3& normal, double radius);
Circle3& Circle3Assign(Circle3& dst, const Circle3& src);
Point3 Circle3GetCentre(const Circle3& c);
Vector3 Circle3GetNormal(const Circle3& c);
double Circle3GetRad(const Circle3& c);
// The plane through the centre with the circle's normal.
Plane Circle3Plane(const Circle3& c);
// Row-vector transform: centre and normal through m, radius scaled by the length of row 0.
void Circle3Transform(Circle3& c, const Matrix44& m);
// 1 when p is within t of the plane and its distance from the centre within t of the radius.
int Circle3Contains(const Circle3& c, const Point3& p, double t);
// The point of the circle nearest p; the point at angle 0 when p projects onto the centre.
void Circle3Nearest(const Circle3& c, Point3& out, const Point3& p, double t);
// The tangent line at p; 0 when p is not on the circle.
int Circle3TangentAt(const Circle3& c, const Point3& p, Line3& out, double t);
// The intersections with a line; 0 (count 0) when there are none.
int Circle3IntersectLine(const Circle3& c, const Line3& line, int& count, Point3& p1, Point3& p2, double t);
// The apparent intersections with a line as seen along the view plane's normal, carried onto the circle.
int Circle3IntersectLineSeen(const Circle3& c, const Plane& view, const Line3& line, int& count, Point3& p1,
                             Point3& p2, double t);
// The edge-on part of Circle3IntersectLineSeen: the circle as its diameter across the view direction.
int Circle3IntersectLineEdgeOn(const Circle3& c, const Plane& view, const Line3& line, int& count, Point3& p1,
                               Point3& p2, double t);
// The point of the circle nearest the ray through rayPoint along dir, as seen along dir.
void Circle3NearestToRay(const Circle3& c, Point3& out, const Point3& rayPoint, const Vector3& dir, double t);

// --- Arc3 ----------------------------------------------------------------------------------------------

Arc3 Arc3Default();
// The normal is normalised.
Arc3 MakeArc3(const Point3& centre, const Vector3& normal, double radius, double start, double end);
// The normal is copied unchanged.
Arc3 Arc3Init(const Point3& centre, const Vector3& normal, double radius, double start, double end);
Circle3 Arc3GetCircle(const Arc3& a);
Plane Arc3Plane(const Arc3& a);
Point3 Arc3GetCentre(const Arc3& a);
Vector3 Arc3GetNormal(const Arc3& a);
double Arc3GetRad(const Arc3& a);
Point3 Arc3StartPoint(const Arc3& a);
Point3 Arc3EndPoint(const Arc3& a);
// 1 when p is within t of an end point, or on the circle within the angle range (ends inclusive).
int Arc3Contains(const Arc3& a, const Point3& p, double t);
// The nearest point of the circle when it lies on the arc, else the end point nearer p (start on a tie).
void Arc3NearestPoint(const Arc3& a, Point3& out, const Point3& p, double t);
// The point of the arc nearest the ray as seen along dir, snapped to an end within snap.
void Arc3PointNearRay(const Arc3& a, Point3& out, const Point3& rayPoint, const Vector3& dir, double snap);

// --- Circle2 and Arc2 ----------------------------------------------------------------------------------

Circle2 Circle2Default();
Circle2 Circle2Init(const Point2& centre, double radius);
int Circle2ContainsPoint(const Circle2& c, const Point2& p, double t);
int Circle2IntersectLine(const Circle2& c, const ParametricLine2& line, int& count, Point2& q1, Point2& q2,
                         double t);
int Circle2IntersectSegment(const Circle2& c, const Segment2& seg, int& count, Point2& q1, Point2& q2,
                            double t);
// The line through p perpendicular to the radius; 0 when p is not on the circle.
int Circle2TangentAt(const Circle2& c, const Point2& p, ParametricLine2& out, double t);
Arc2 Arc2Default();
Point2 Arc2GetCentre(const Arc2& a);
double Arc2GetRad(const Arc2& a);
double Arc2GetStart(const Arc2& a);
double Arc2GetEnd(const Arc2& a);
// The circle through p and q whose centre lies k to the right of the chord p->q (left for k < 0).
Circle2 Arc2CircleFromPoints(const Point2& p, const Point2& q, double k);
// The arc of Arc2CircleFromPoints from p to q (from q to p when k < 0).
Arc2 Arc2FromPoints(const Point2& p, const Point2& q, double k);

// --- Ellipse2 ------------------------------------------------------------------------------------------

// The orthogonal projection of a circle into the view plane's frame.
Ellipse2 EllipseFromCircle(const Circle3& c, const Plane& view);
int EllipseContainsPoint(const Ellipse2& e, const Point2& p, double t);
Vector2 EllipseMinorDirection(const Ellipse2& e);
// Maps the unit circle onto the ellipse (its x axis onto the minor axis).
Matrix33 EllipseToMatrix33(const Ellipse2& e);
void EllipseNearestPoint(const Ellipse2& e, Point2& out, const Point2& p, double t);

// --- Conic2 --------------------------------------------------------------------------------------------

double ConicValue(const Conic2& q, const Point2& p);
Vector2 ConicGrad(const Conic2& q, const Point2& p);
double ConicQuadratic(const Conic2& q, const Vector2& d);
double ConicMixed(const Conic2& q, const Point2& p, const Vector2& d);
// 1 when |value| <= t |gradient|.
int ConicOnCurve(const Conic2& q, const Point2& p, double t);
// The intersections with a line, q1 at the smaller line parameter; one point when they are closer than
// t. 0 when the line misses, and also when the line's quadratic coefficient vanishes (degenerate case).
int ConicIntersectLine(const Conic2& q, const ParametricLine2& line, int& count, Point2& q1, Point2& q2,
                       double t);
Matrix33 ConicToMatrix33(const Conic2& q);
Conic2 ConicFromMatrix33(const Matrix33& m);
// The conic of the image of the curve under m.
Conic2 ConicTransform(const Conic2& q, const Matrix33& m);
Conic2 ConicFromCircle2Transformed(const Circle2& c, const Matrix33& m);
// The projection of a circle into the view plane's frame.
Conic2 ConicFromCircle(const Circle3& c, const Plane& view);
Conic2 ConicFromEllipse(const Ellipse2& e);
Conic2& ConicAssign(Conic2& dst, const Conic2& src);

// --- Polynomial ----------------------------------------------------------------------------------------

// Degree n, leading coefficient 1, the rest 0; 0 (and degree 0, c0 = 0) when n is outside
// [0, PolynomialMaxDegree].
int PolynomialInit(Polynomial& p, int n);
double PolynomialValue(const Polynomial& p, double x, double* derivative);
// x^n P(1/x): the coefficients reversed, then the degree lowered past negligible leading coefficients.
void PolynomialReverse(Polynomial& p);
// P(-x).
void PolynomialNegateOdd(Polynomial& p);
// Newton's method from lo (then once from hi) inside [lo, hi]; out receives the last estimate.
int PolynomialNewtonRoot(const Polynomial& p, double& out, double lo, double hi, double t);

}  // namespace drafter
