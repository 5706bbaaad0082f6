// Points and vectors: the raw three-double functions, the value-class operations and their tolerance
// tests, the perpendicular rule and the x axis of the arbitrary-axis frame.
#include "geometry/point_vector.h"

#include <cmath>

namespace drafter {

// --- Raw three-double functions --------------------------------------------------------------------------

double* CrossProduct(double* out, const double* a, const double* b) {
    // Swapping a and b flips the sign of all three components. For a = (1, 0, 0) and b = (0, 1, 0)
    // only z is non-zero: 1 * 1 - 0 * 0 = 1, the right-handed result.
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return out;
}

double VectorLength(const double* v) {
    return std::sqrt(LengthSquared(v));
}

int Normalize(double* out, const double* v) {
    const double s = LengthSquared(v);
    // Written as a negated "greater than" so that a NaN length also fails here; s <=
    // TolSquaredLength would let NaN through to the divisions.
    if (!(s > TolSquaredLength)) return -1;
    const double len = std::sqrt(s);
    out[0] = v[0] / len;
    out[1] = v[1] / len;
    out[2] = v[2] / len;
    return 0;
}

int UnitDirection(double* out, const double* p, const double* q) {
    // The difference goes into a local, so out stays unwritten when Normalize fails, and out may
    // be p or q.
    double d[3];
    VectorSubtract(d, p, q);
    return Normalize(out, d);
}

double PointDistance(const double* p, const double* q) {
    double d[3];
    VectorSubtract(d, p, q);
    return VectorLength(d);
}

int PointsEqualExact(const double* a, const double* b) {
    return (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) ? 1 : 0;
}

int PointsEqualTol(const double* a, const double* b) {
    // Each axis is tested on its own, so the accepted region is a cube, not a sphere: two points
    // that count as equal can be almost sqrt(3) * TolCoordinate apart.
    return (AbsValue(a[0] - b[0]) < TolCoordinate && AbsValue(a[1] - b[1]) < TolCoordinate &&
            AbsValue(a[2] - b[2]) < TolCoordinate)
               ? 1
               : 0;
}

int PointsCoincideRel(const double* a, const double* b) {
    double d[3];
    VectorSubtract(d, a, b);
    double s = LengthSquared(d);
    const double m = MaxReal(LengthSquared(a), LengthSquared(b));
    // Turns the squared distance into a squared ratio to the farther point's distance from the
    // origin. For (1000, 0, 0) and (1000.001, 0, 0), s is about 1e-6 and m about 1e6, so about
    // 1e-12 is compared. Nearer the origin s stays absolute, which avoids dividing by a vanishing
    // m.
    if (m >= TolSquaredLength) s /= m;
    return s < TolSquaredLength ? 1 : 0;
}

void Point3FromRefs(double* p, const double* x, const double* y, const double* z) {
    Point3SetXyz(p, *x, *y, *z);
}

void Point3ToRefs(const double* p, double* x, double* y, double* z) {
    *x = p[0];
    *y = p[1];
    *z = p[2];
}

void VectorScaleTo(const double* src, double s, double* dst) {
    VectorScale(dst, s, src);
}

void VectorNormalizeInPlace(double* v) {
    // The length is taken once, before the first store; recomputing it between the divisions would
    // mix scaled and unscaled components.
    const double len = VectorLength(v);
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

void VectorCross3(const double* a, const double* b, double* out) {
    CrossProduct(out, a, b);
}

void VectorSum3(const double* a, const double* b, double* out) {
    VectorAdd(out, a, b);
}

void Point3Difference(const double* a, const double* b, double* out) {
    VectorSubtract(out, a, b);
}

double VectorNorm(const double* v) {
    return VectorLength(v);
}

double PointDistance3(const double* a, const double* b) {
    return PointDistance(a, b);
}

void VectorAbs3(double* v) {
    v[0] = AbsValue(v[0]);
    v[1] = AbsValue(v[1]);
    v[2] = AbsValue(v[2]);
}

double PlanarDistanceSquared(const double* a, const double* b) {
    return DistanceSquaredFromCoords(a[0], a[1], b[0], b[1]);
}

double Cross2(const double* a, const double* b) {
    // Positive when b lies counter-clockwise from a, negative when clockwise, 0 when they are
    // collinear: (1, 0) and (0, 1) give 1.
    return a[0] * b[1] - a[1] * b[0];
}

void CrossProduct3(double* out, const double* a, const double* b) {
    CrossProduct(out, a, b);
}

void VectorDifference(double* out, const double* a, const double* b) {
    VectorSubtract(out, a, b);
}

double Length3(const double* v) {
    return VectorLength(v);
}

void Negate3(const double* src, double* dst) {
    dst[0] = -src[0];
    dst[1] = -src[1];
    dst[2] = -src[2];
}

void LinearCombine3(double* dst, double a, const double* u, double b, const double* v) {
    VectorCombine(dst, a, u, b, v);
}

int Normalize3Checked(double* dst, const double* src) {
    const double s = LengthSquared(src);
    // The return values run opposite to Normalize: 0 is failure and 1 is success, so the two can't
    // be swapped without changing the caller's test. NaN input also ends here.
    if (!(s > SolidUtilSquaredLength)) return 0;
    const double len = std::sqrt(s);
    dst[0] = src[0] / len;
    dst[1] = src[1] / len;
    dst[2] = src[2] / len;
    return 1;
}

double DistanceSquaredFromCoords(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    return dx * dx + dy * dy;
}

double DistanceFromCoords(double x1, double y1, double x2, double y2) {
    return std::sqrt(DistanceSquaredFromCoords(x1, y1, x2, y2));
}

double DistanceSquared2(const double* p, const double* q) {
    return DistanceSquaredFromCoords(p[0], p[1], q[0], q[1]);
}

double Distance2(const double* p, const double* q) {
    return std::sqrt(DistanceSquared2(p, q));
}

double PlanarDistance(const double* p, const double* q) {
    return Distance2(p, q);
}

double PlanarDistanceSquared2(const double* p, const double* q) {
    return DistanceSquared2(p, q);
}

double DistanceSquared3(const double* p, const double* q) {
    double d[3];
    VectorSubtract(d, p, q);
    return LengthSquared(d);
}

// --- Point3 and Vector3 ----------------------------------------------------------------------------------

double Point3DistanceTo(const Point3& p, const Point3& q) {
    return Vector3Length(Point3Sub(p, q));
}

int Point3Near(const Point3& p, const Point3& q, double t) {
    const Vector3 d = Point3Sub(p, q);
    // Squaring t drops its sign, so a negative tolerance acts like its absolute value. With t = 5
    // and d = (3, 4, 0) the test is 25 >= 25 and gives 1. A NaN coordinate gives 0, which
    // Point3Differs then reports as different.
    return t * t >= Vector3Dot(d, d) ? 1 : 0;
}

int Point3NearDefault(const Point3& p, const Point3& q) {
    return Point3Near(p, q, GeomTolerance);
}

int Point3Differs(const Point3& p, const Point3& q) {
    return Point3NearDefault(p, q) ? 0 : 1;
}

double Vector3Length(const Vector3& v) {
    return std::sqrt(Vector3Dot(v, v));
}

Vector3 Vector3Cross(const Vector3& v, const Vector3& w) {
    return Vector3(v.y * w.z - v.z * w.y, v.z * w.x - v.x * w.z, v.x * w.y - v.y * w.x);
}

Vector3 Vector3Unit(const Vector3& v) {
    const double len = Vector3Length(v);
    return Vector3(v.x / len, v.y / len, v.z / len);
}

Vector3& Vector3Normalize(Vector3& v) {
    // Vector3Unit builds the whole result before the assignment, so v is not overwritten while it
    // is still being read.
    return v = Vector3Unit(v);
}

int Vector3IsShorter(const Vector3& v, double t) {
    // Inclusive despite the name: a vector exactly t long gives 1.
    return t * t >= Vector3Dot(v, v) ? 1 : 0;
}

int Vector3IsUnit(const Vector3& v, double t) {
    return AbsValue(Vector3Length(v) - 1.0) <= t ? 1 : 0;
}

int Vector3Parallel(const Vector3& v, const Vector3& w, double t) {
    // On unit copies the dot product is the cosine of the angle, so the lengths of v and w drop
    // out. t therefore bounds 1 - |cos|, not an angle: directions 0.01 radians apart differ from 1
    // by only about 0.00005. A zero vector makes c NaN and the result 0.
    const double c = Vector3Dot(Vector3Unit(v), Vector3Unit(w));
    return AbsValue(AbsValue(c) - 1.0) <= t ? 1 : 0;
}

int DirectionsEqual(const Vector3& v, const Vector3& w, double t) {
    // Here t bounds the distance between the unit tips, roughly the angle in radians when small.
    // Opposite directions are 2 apart.
    return Vector3Near(Vector3Unit(v), Vector3Unit(w), t);
}

int Vector3Perpendicular(const Vector3& v, const Vector3& w, double t) {
    // Without this test a zero vector would pass as perpendicular to everything, since its dot
    // product is 0.
    if (Vector3IsShorter(v, GeomTolerance) || Vector3IsShorter(w, GeomTolerance)) return 0;
    // The dot product is not divided by the lengths, so the same angle is judged more strictly for
    // longer vectors: (1000, 0, 0) and (0.001, 1000, 0) give 1 although they are only about 1e-6
    // radians off square.
    return AbsValue(Vector3Dot(v, w)) <= t ? 1 : 0;
}

int Vector3Near(const Vector3& v, const Vector3& w, double t) {
    const Vector3 d = Vector3Sub(v, w);
    return t * t >= Vector3Dot(d, d) ? 1 : 0;
}

int Vector3NearDefault(const Vector3& v, const Vector3& w) {
    return Vector3Near(v, w, GeomTolerance);
}

int Vector3Differs(const Vector3& v, const Vector3& w) {
    return Vector3NearDefault(v, w) ? 0 : 1;
}

Vector3 PerpendicularRaw(const Vector3& v) {
    // Chooses the formula that can't collapse. For (0, 0, 1) the first would give the zero vector,
    // while the second gives (1, 0, 0). Both have a zero dot product with v.
    if (AbsValue(v.x) >= PerpendicularLimit || AbsValue(v.y) >= PerpendicularLimit) {
        return Vector3(-v.y, v.x, 0.0);
    }
    return Vector3(v.z, 0.0, -v.x);
}

// Shared by all callers of AnyPerpendicular and called without a null test, so it must always
// point to a routine. Direct calls to PerpendicularRaw ignore a replacement.
PerpendicularRule PerpendicularRoutine = PerpendicularRaw;

Vector3 AnyPerpendicular(const Vector3& v) {
    // The routine's result may have any length except zero, because Vector3Unit divides by it
    // untested.
    return Vector3Unit(PerpendicularRoutine(v));
}

int Vector3MajorAxis(const Vector3& v) {
    const double a = AbsValue(v.x);
    const double b = AbsValue(v.y);
    const double c = AbsValue(v.z);
    // Strict comparisons send ties to the lower index: (2, -3, 3) gives 1 and (1, 1, 1) gives 0.
    if (b > a) return c > b ? 2 : 1;
    return c > a ? 2 : 0;
}

double LengthFromCoords(double a, double b, double c) {
    return std::sqrt(a * a + b * b + c * c);
}

int ExtrusionXAxis(Vector3* out, const Vector3& n) {
    // World Z for a normal with a noticeable x or y component, world Y for one close to the Z axis.
    const bool use_z = AbsValue(n.x) >= ArbitraryAxisLimit || AbsValue(n.y) >= ArbitraryAxisLimit;
    const Vector3 reference = use_z ? Vector3(0.0, 0.0, 1.0) : Vector3(0.0, 1.0, 0.0);
    // The operand order fixes the sign of the axis: for n = (0, 0, 1), world Y x n is (1, 0, 0).
    // Choosing a reference well away from n keeps this product from shrinking towards zero.
    const Vector3 axis = Vector3Cross(reference, n);
    // n need not be unit length for a unit result, but the limit above is compared with its raw
    // components, so scaling n can change which reference is used.
    return Normalize(out->Data(), axis.Data());
}

// --- Point2 and Vector2 ----------------------------------------------------------------------------------

double Point2DistanceTo(const Point2& p, const Point2& q) {
    return Vector2Length(Point2Sub(p, q));
}

int Point2Near(const Point2& p, const Point2& q, double t) {
    const Vector2 d = Point2Sub(p, q);
    return t * t >= Vector2Dot(d, d) ? 1 : 0;
}

int Point2Differs(const Point2& p, const Point2& q) {
    return Point2Near(p, q, GeomTolerance) ? 0 : 1;
}

double Vector2Length(const Vector2& v) {
    return std::sqrt(Vector2Dot(v, v));
}

Vector2& Vector2Normalize(Vector2& v) {
    const double len = Vector2Length(v);
    v.x /= len;
    v.y /= len;
    return v;
}

int Vector2Parallel(const Vector2& v, const Vector2& w, double t) {
    // Vector2Normalize overwrites its argument, so it works on copies and the caller's vectors
    // stay as they were.
    Vector2 a = v;
    Vector2 b = w;
    const double c = Vector2Dot(Vector2Normalize(a), Vector2Normalize(b));
    return AbsValue(AbsValue(c) - 1.0) <= t ? 1 : 0;
}

double Vector2Angle(const Vector2& v) {
    if (AbsValue(v.x) > GeomTolerance) {
        // The arctangent of the ratio covers only the right half-plane; the next two steps restore
        // the quadrant. (-1, 1) gives -pi/4, then + pi = 3 pi/4; (1, -1) gives -pi/4, then + 2 pi
        // = 7 pi/4. The half turn must come first, or the first case would also gain a full turn.
        double a = ArcTangent(v.y / v.x);
        if (v.x < 0.0) a += HalfTurn;
        if (a < 0.0) a += FullTurn;
        return a;
    }
    return v.y <= 0.0 ? HalfTurn + QuarterTurn : QuarterTurn;
}

}  // namespace drafter
