// Points and vectors of doubles, in two styles that share one memory layout.
//
// The raw style works on bare arrays of three doubles through free functions that write into an output
// argument. The value style uses Point3, Vector3, Point2 and Vector2 with operations that return new
// values and tolerance tests that take an explicit tolerance or default to GeomTolerance. A Point3 or
// Vector3 is laid out as three doubles, so Data() may be passed wherever three doubles are expected.
//
// Tolerance tests compare squared distances, so no square root is taken: "Near" tests are inclusive
// (t*t >= |d|^2), PointsEqualTol is strict per coordinate, PointsCoincideRel is relative away from the
// origin.
#pragma once

#include <cstddef>
#include <type_traits>

#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"

namespace drafter {

// --- Value types ---------------------------------------------------------------------------------------

// A position. Default construction gives the origin; the library's origin constant is a default Point3.
struct Point3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Point3() = default;
    constexpr Point3(double px, double py, double pz) : x(px), y(py), z(pz) {}

    // The three coordinates as an array of three doubles.
    double* Data() { return &x; }
    const double* Data() const { return &x; }
};

// A direction or displacement; same layout as Point3. Default construction gives the zero vector.
struct Vector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vector3() = default;
    constexpr Vector3(double vx, double vy, double vz) : x(vx), y(vy), z(vz) {}

    double* Data() { return &x; }
    const double* Data() const { return &x; }
};

// A position in a plane. Default construction gives (0, 0).
struct Point2 {
    double x = 0.0;
    double y = 0.0;

    constexpr Point2() = default;
    constexpr Point2(double px, double py) : x(px), y(py) {}

    double* Data() { return &x; }
    const double* Data() const { return &x; }
};

// A direction in a plane. Default construction gives (0, 0); Vector2To3 uses the same 0 as z.
struct Vector2 {
    double x = 0.0;
    double y = 0.0;

    constexpr Vector2() = default;
    constexpr Vector2(double vx, double vy) : x(vx), y(vy) {}

    double* Data() { return &x; }
    const double* Data() const { return &x; }
};

static_assert(sizeof(Point3) == 3 * sizeof(double) && std::is_standard_layout_v<Point3>);
static_assert(sizeof(Vector3) == 3 * sizeof(double) && std::is_standard_layout_v<Vector3>);
static_assert(sizeof(Point2) == 2 * sizeof(double) && std::is_standard_layout_v<Point2>);
static_assert(sizeof(Vector2) == 2 * sizeof(double) && std::is_standard_layout_v<Vector2>);
static_assert(offsetof(Point3, z) == 2 * sizeof(double) && offsetof(Vector3, z) == 2 * sizeof(double));
static_assert(std::is_trivially_copyable_v<Point3> && std::is_trivially_copyable_v<Vector3>);
static_assert(std::is_trivially_copyable_v<Point2> && std::is_trivially_copyable_v<Vector2>);

// --- Raw three-double functions --------------------------------------------------------------------------
// Outputs may alias inputs in every function here.

// out = a - b; returns out.
inline double* VectorSubtract(double* out, const double* a, const double* b) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
    return out;
}
// out = a + b; returns out.
inline double* VectorAdd(double* out, const double* a, const double* b) {
    out[0] = a[0] + b[0];
    out[1] = a[1] + b[1];
    out[2] = a[2] + b[2];
    return out;
}
// out = s * v; returns out.
inline double* VectorScale(double* out, double s, const double* v) {
    out[0] = s * v[0];
    out[1] = s * v[1];
    out[2] = s * v[2];
    return out;
}
// out = a * u + b * v; returns out.
inline double* VectorCombine(double* out, double a, const double* u, double b, const double* v) {
    const double x = a * u[0] + b * v[0];
    const double y = a * u[1] + b * v[1];
    const double z = a * u[2] + b * v[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return out;
}
inline double DotProduct(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// out = a x b; out may be a or b (all three components are formed before any is stored). Returns out.
double* CrossProduct(double* out, const double* a, const double* b);
inline double LengthSquared(const double* v) {
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}
double VectorLength(const double* v);
// When |v|^2 > TolSquaredLength: out = v / |v| and 0; otherwise -1 and out is not written.
int Normalize(double* out, const double* v);
// Normalize(p - q): the unit direction from q to p; 0 or -1 as Normalize.
int UnitDirection(double* out, const double* p, const double* q);
double PointDistance(const double* p, const double* q);
// 1 when all three coordinates compare equal.
int PointsEqualExact(const double* a, const double* b);
// 1 when |a[i] - b[i]| < TolCoordinate for each coordinate (strict).
int PointsEqualTol(const double* a, const double* b);
// 1 when the squared distance (divided by the larger squared distance from the origin, once that reaches
// TolSquaredLength) is below TolSquaredLength.
int PointsCoincideRel(const double* a, const double* b);
inline void Point3SetXyz(double* p, double x, double y, double z) {
    p[0] = x;
    p[1] = y;
    p[2] = z;
}
// p = (*x, *y, *z).
void Point3FromRefs(double* p, const double* x, const double* y, const double* z);
// (*x, *y, *z) = p.
void Point3ToRefs(const double* p, double* x, double* y, double* z);

// Second set: the same meanings with the output last.
void VectorScaleTo(const double* src, double s, double* dst);
// v /= |v|, without a zero test: the caller guarantees a non-zero vector.
void VectorNormalizeInPlace(double* v);
inline double VectorDot3(const double* a, const double* b) {
    return DotProduct(a, b);
}
void VectorCross3(const double* a, const double* b, double* out);
void VectorSum3(const double* a, const double* b, double* out);
// out = a - b.
void Point3Difference(const double* a, const double* b, double* out);
inline double VectorNormSquared(const double* v) {
    return LengthSquared(v);
}
double VectorNorm(const double* v);
double PointDistance3(const double* a, const double* b);
// Replaces each component of v by its absolute value.
void VectorAbs3(double* v);
// Squared distance in x and y only.
double PlanarDistanceSquared(const double* a, const double* b);
// a.x * b.y - a.y * b.x (the first two elements of each).
double Cross2(const double* a, const double* b);

// Third set, used by the solid-modelling helpers.
inline double DotProduct3(const double* a, const double* b) {
    return DotProduct(a, b);
}
// out = a x b.
void CrossProduct3(double* out, const double* a, const double* b);
// out = a - b.
void VectorDifference(double* out, const double* a, const double* b);
double Length3(const double* v);
// dst = -src.
void Negate3(const double* src, double* dst);
// dst = a * u + b * v.
void LinearCombine3(double* dst, double a, const double* u, double b, const double* v);
// When |src|^2 > SolidUtilSquaredLength: dst = src / |src| and 1; otherwise 0 and dst is not written.
int Normalize3Checked(double* dst, const double* src);

// Planar distance helpers (x and y only unless the name says 3).
double DistanceSquaredFromCoords(double x1, double y1, double x2, double y2);
double DistanceFromCoords(double x1, double y1, double x2, double y2);
double DistanceSquared2(const double* p, const double* q);
double Distance2(const double* p, const double* q);
double PlanarDistance(const double* p, const double* q);
double PlanarDistanceSquared2(const double* p, const double* q);
double DistanceSquared3(const double* p, const double* q);

// --- Point3 and Vector3 ----------------------------------------------------------------------------------

inline Point3 MakePoint3(double x, double y, double z) {
    return Point3(x, y, z);
}
inline Point3 Point3Init(double x, double y, double z) {
    return Point3(x, y, z);
}
inline Vector3 MakeVector3(double x, double y, double z) {
    return Vector3(x, y, z);
}
inline Vector3 Vector3Init(double x, double y, double z) {
    return Vector3(x, y, z);
}
inline Point3& Point3Assign(Point3& dst, const Point3& src) {
    return dst = src;
}
inline Vector3& Vector3Assign(Vector3& dst, const Vector3& src) {
    return dst = src;
}
// Copies the point (or vector) into an array of three doubles.
inline void Point3CopyOut(const Point3& p, double* out) {
    Point3SetXyz(out, p.x, p.y, p.z);
}
inline void Vector3CopyOut(const Vector3& v, double* out) {
    Point3SetXyz(out, v.x, v.y, v.z);
}

inline Point3 Point3Add(const Point3& p, const Vector3& v) {
    return Point3(p.x + v.x, p.y + v.y, p.z + v.z);
}
inline Point3 Point3SubVector(const Point3& p, const Vector3& v) {
    return Point3(p.x - v.x, p.y - v.y, p.z - v.z);
}
// p - q.
inline Vector3 Point3Sub(const Point3& p, const Point3& q) {
    return Vector3(p.x - q.x, p.y - q.y, p.z - q.z);
}
inline Point3& Point3AddInPlace(Point3& p, const Vector3& v) {
    return p = Point3Add(p, v);
}
inline Point3& Point3SubtractInPlace(Point3& p, const Vector3& v) {
    return p = Point3SubVector(p, v);
}
double Point3DistanceTo(const Point3& p, const Point3& q);
// 1 when t*t >= |p - q|^2 (inclusive).
int Point3Near(const Point3& p, const Point3& q, double t);
// Point3Near with GeomTolerance.
int Point3NearDefault(const Point3& p, const Point3& q);
// Not Point3NearDefault.
int Point3Differs(const Point3& p, const Point3& q);

inline Vector3 Vector3Add(const Vector3& v, const Vector3& w) {
    return Vector3(v.x + w.x, v.y + w.y, v.z + w.z);
}
inline Vector3 Vector3Sub(const Vector3& v, const Vector3& w) {
    return Vector3(v.x - w.x, v.y - w.y, v.z - w.z);
}
inline Vector3 Vector3Negate(const Vector3& v) {
    return Vector3(-v.x, -v.y, -v.z);
}
// v * s.
inline Vector3 Vector3Scaled(const Vector3& v, double s) {
    return Vector3(v.x * s, v.y * s, v.z * s);
}
// s * v.
inline Vector3 ScaleVector3(double s, const Vector3& v) {
    return Vector3(s * v.x, s * v.y, s * v.z);
}
inline Vector3& Vector3AddInPlace(Vector3& v, const Vector3& w) {
    return v = Vector3Add(v, w);
}
inline Vector3& Vector3SubtractInPlace(Vector3& v, const Vector3& w) {
    return v = Vector3Sub(v, w);
}
inline Vector3& Vector3ScaleInPlace(Vector3& v, double s) {
    return v = Vector3Scaled(v, s);
}
inline Vector3& Vector3NegateInPlace(Vector3& v) {
    return v = Vector3Negate(v);
}
double Vector3Length(const Vector3& v);
inline double Vector3Dot(const Vector3& v, const Vector3& w) {
    return v.x * w.x + v.y * w.y + v.z * w.z;
}
Vector3 Vector3Cross(const Vector3& v, const Vector3& w);
// A unit copy of v, without a zero test: the caller guarantees a non-zero vector.
Vector3 Vector3Unit(const Vector3& v);
// Normalises v in place, without a zero test.
Vector3& Vector3Normalize(Vector3& v);
// 1 when t*t >= |v|^2.
int Vector3IsShorter(const Vector3& v, double t);
// 1 when ||v| - 1| <= t.
int Vector3IsUnit(const Vector3& v, double t);
// 1 when v and w are parallel or antiparallel: ||v^ . w^| - 1| <= t on unit copies.
int Vector3Parallel(const Vector3& v, const Vector3& w, double t);
// 1 when the unit copies of v and w are Vector3Near within t (same direction only).
int DirectionsEqual(const Vector3& v, const Vector3& w, double t);
// 1 when |v . w| <= t and neither v nor w is shorter than GeomTolerance (so never for a zero vector).
int Vector3Perpendicular(const Vector3& v, const Vector3& w, double t);
// 1 when t*t >= |v - w|^2 (inclusive).
int Vector3Near(const Vector3& v, const Vector3& w, double t);
int Vector3NearDefault(const Vector3& v, const Vector3& w);
int Vector3Differs(const Vector3& v, const Vector3& w);
// The perpendicular rule: (-v.y, v.x, 0) (world Z x v) when |v.x| or |v.y| reaches PerpendicularLimit,
// otherwise (v.z, 0, -v.x) (world Y x v). Not normalised.
Vector3 PerpendicularRaw(const Vector3& v);
// The routine AnyPerpendicular takes its raw perpendicular from; PerpendicularRaw unless replaced.
using PerpendicularRule = Vector3 (*)(const Vector3& v);
extern PerpendicularRule PerpendicularRoutine;
// A unit vector perpendicular to v: the raw perpendicular of PerpendicularRoutine, normalised.
Vector3 AnyPerpendicular(const Vector3& v);
// The index 0, 1 or 2 of the largest absolute component; ties go to the lower index.
int Vector3MajorAxis(const Vector3& v);
// sqrt(a*a + b*b + c*c).
double LengthFromCoords(double a, double b, double c);

// The x axis of the arbitrary-axis frame of the normal n: the reference axis (world Z when |n.x| or
// |n.y| reaches ArbitraryAxisLimit, otherwise world Y) crossed with n, normalised with Normalize.
// 0, or -1 when n is too short (out is then not written).
int ExtrusionXAxis(Vector3* out, const Vector3& n);

// --- Point2 and Vector2 ----------------------------------------------------------------------------------

inline Point2 MakePoint2(double x, double y) {
    return Point2(x, y);
}
inline Vector2 MakeVector2(double x, double y) {
    return Vector2(x, y);
}
inline Vector2 Vector2Init(double x, double y) {
    return Vector2(x, y);
}
inline Point2& Point2Assign(Point2& dst, const Point2& src) {
    return dst = src;
}
inline Vector2& Vector2Assign(Vector2& dst, const Vector2& src) {
    return dst = src;
}
inline Point2 Point2AddVector(const Point2& p, const Vector2& v) {
    return Point2(p.x + v.x, p.y + v.y);
}
inline Point2 Point2SubVector(const Point2& p, const Vector2& v) {
    return Point2(p.x - v.x, p.y - v.y);
}
inline Point2& Point2AddInPlace(Point2& p, const Vector2& v) {
    return p = Point2AddVector(p, v);
}
// p - q.
inline Vector2 Point2Sub(const Point2& p, const Point2& q) {
    return Vector2(p.x - q.x, p.y - q.y);
}
double Point2DistanceTo(const Point2& p, const Point2& q);
// 1 when t*t >= the squared distance (inclusive).
int Point2Near(const Point2& p, const Point2& q, double t);
// Not Point2Near with GeomTolerance.
int Point2Differs(const Point2& p, const Point2& q);
inline Vector2 Vector2Negate(const Vector2& v) {
    return Vector2(-v.x, -v.y);
}
inline Vector2 ScaleVector2(double s, const Vector2& v) {
    return Vector2(s * v.x, s * v.y);
}
// (-y, x): v turned a quarter turn counter-clockwise.
inline Vector2 Vector2Perp(const Vector2& v) {
    return Vector2(-v.y, v.x);
}
double Vector2Length(const Vector2& v);
inline double Vector2Dot(const Vector2& v, const Vector2& w) {
    return v.x * w.x + v.y * w.y;
}
// Normalises v in place, without a zero test.
Vector2& Vector2Normalize(Vector2& v);
// 1 when ||v^ . w^| - 1| <= t on unit copies.
int Vector2Parallel(const Vector2& v, const Vector2& w, double t);
// The direction angle of v in [0, 2 pi]; a vector with |x| <= GeomTolerance counts as vertical (3 pi/2
// when y <= 0, so also for the zero vector, else pi/2). A negative angle smaller than the rounding unit of
// 2 pi comes out as 2 pi itself.
double Vector2Angle(const Vector2& v);
// (x, y, 0).
inline Vector3 Vector2To3(const Vector2& v) {
    return Vector3(v.x, v.y, 0.0);
}

// --- Operators: the same arithmetic as the named operations ---------------------------------------------

inline Point3 operator+(const Point3& p, const Vector3& v) {
    return Point3Add(p, v);
}
inline Point3 operator-(const Point3& p, const Vector3& v) {
    return Point3SubVector(p, v);
}
inline Vector3 operator-(const Point3& p, const Point3& q) {
    return Point3Sub(p, q);
}
inline Point3& operator+=(Point3& p, const Vector3& v) {
    return Point3AddInPlace(p, v);
}
inline Point3& operator-=(Point3& p, const Vector3& v) {
    return Point3SubtractInPlace(p, v);
}
inline Vector3 operator+(const Vector3& v, const Vector3& w) {
    return Vector3Add(v, w);
}
inline Vector3 operator-(const Vector3& v, const Vector3& w) {
    return Vector3Sub(v, w);
}
inline Vector3 operator-(const Vector3& v) {
    return Vector3Negate(v);
}
inline Vector3 operator*(const Vector3& v, double s) {
    return Vector3Scaled(v, s);
}
inline Vector3 operator*(double s, const Vector3& v) {
    return ScaleVector3(s, v);
}
inline Vector3& operator+=(Vector3& v, const Vector3& w) {
    return Vector3AddInPlace(v, w);
}
inline Vector3& operator-=(Vector3& v, const Vector3& w) {
    return Vector3SubtractInPlace(v, w);
}
inline Vector3& operator*=(Vector3& v, double s) {
    return Vector3ScaleInPlace(v, s);
}
inline Point2 operator+(const Point2& p, const Vector2& v) {
    return Point2AddVector(p, v);
}
inline Point2 operator-(const Point2& p, const Vector2& v) {
    return Point2SubVector(p, v);
}
inline Vector2 operator-(const Point2& p, const Point2& q) {
    return Point2Sub(p, q);
}
inline Vector2 operator-(const Vector2& v) {
    return Vector2Negate(v);
}
inline Vector2 operator*(double s, const Vector2& v) {
    return ScaleVector2(s, v);
}

}  // namespace drafter
