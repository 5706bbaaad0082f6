/*
 * Answers distance, projection, containment and intersection questions about planes, lines and
 * segments in space and in a plane's own 2-D coordinates. A plane is a unit normal and d with
 * normal . x + d = 0, and a line is a point and a unit direction; the constructors normalise, and
 * the queries rely on it instead of dividing by lengths. Many 3-D answers come down to
 * PlaneLineIntersection, while the queries along a view direction go through PlaneAxes into 2-D,
 * solve there and come back. The Plane, Line3 and segment tests return 1 for yes and 0 for no, but
 * the functions on plain double arrays that build or intersect return 0 for success and -1 for
 * failure.
 */
#include "geometry/line_plane.h"

#include <cmath>

namespace drafter {

namespace {

const Point3 kOrigin;

Vector3 AsVector(const Point3& p) {
    return Vector3(p.x, p.y, p.z);
}

}  // namespace

// --- Plane -----------------------------------------------------------------------------------------------

Plane PlaneDefault() {
    return Plane();
}

Plane& PlaneAssign(Plane& dst, const Plane& src) {
    return dst = src;
}

// d is computed from the unit normal, not from n, so that it is a true distance. For p = (1, 2, 5)
// and n = (0, 0, 2) the normal becomes (0, 0, 1) and d = -5, the plane z = 5.
Plane PlaneFromPointNormal(const Point3& p, const Vector3& n) {
    Plane plane;
    plane.normal = Vector3Unit(n);
    plane.d = -Vector3Dot(plane.normal, AsVector(p));
    return plane;
}

Plane PlaneFromPointDirection(const Point3& p, const Vector3& v) {
    return PlaneFromPointNormal(p, v);
}

// d is divided by the same length as the normal, or the plane would move: (0, 0, 2, -10) becomes
// normal (0, 0, 1) with d = -5, still z = 5. At least one of a, b, c must be non-zero.
Plane PlaneFromCoefficients(double a, double b, double c, double d) {
    const double len = LengthFromCoords(a, b, c);
    Plane plane;
    plane.normal = Vector3(a / len, b / len, c / len);
    plane.d = d / len;
    return plane;
}

Plane* PlaneTransformBy(Plane* out, const Plane& plane, const Matrix44& m) {
    Matrix44 inv;
    Matrix44Inverse(&m, &inv);
    // Plane coefficients transform as a row vector times the inverse of the point matrix.
    // Multiplying them by m itself would give a wrong normal under non-uniform scaling.
    const double in[4] = {plane.normal.x, plane.normal.y, plane.normal.z, plane.d};
    double r[4];
    for (int c = 0; c < 4; ++c) {
        r[c] = in[0] * inv.At(0, c) + in[1] * inv.At(1, c) + in[2] * inv.At(2, c) + in[3] * inv.At(3, c);
    }
    *out = PlaneFromCoefficients(r[0], r[1], r[2], r[3]);
    // The result went through PlaneFromCoefficients because scaling in m leaves r with a normal
    // that is not of unit length.
    return out;
}

void PlaneGetCoefficients(const Plane& plane, double* a, double* b, double* c, double* d) {
    *a = plane.normal.x;
    *b = plane.normal.y;
    *c = plane.normal.z;
    *d = plane.d;
}

// The absolute value drops the side: points 3 above and 3 below the plane both give 3.
double PlaneDistanceTo(const Plane& plane, const Point3& p) {
    return std::fabs(Vector3Dot(plane.normal, AsVector(p)) + plane.d);
}

int PlaneContainsPoint(const Plane& plane, const Point3& p, double t) {
    return PlaneDistanceTo(plane, p) <= t ? 1 : 0;
}

Point3 PlaneFootOfPoint(const Plane& plane, const Point3& p) {
    const Vector3& n = plane.normal;
    // The signed distance of p from the plane through -d * n, the point PlaneNearestToOrigin
    // returns. Vector3Dot(n, n) is 1 for a unit normal and keeps the two functions consistent if
    // it is not exactly so.
    const double k = Vector3Dot(n, AsVector(p)) + plane.d * Vector3Dot(n, n);
    return p - k * n;
}

Point3 PlaneProjectPoint(const Point3& p, const Plane& plane) {
    // Starting from p means that a failed intersection gives back the point unchanged.
    Point3 out = p;
    PlaneLineIntersection(plane, MakeLine3(p, plane.normal), &out);
    return out;
}

Point3 PlaneNearestToOrigin(const Plane& plane) {
    return kOrigin - plane.d * plane.normal;
}

// Substitutes the line into the plane equation and solves for t. For z = 5 (normal (0, 0, 1), d =
// -5) and a line from (1, 2, 0) along z, a = 1 and t = 5, giving (1, 2, 5). Returns 0 and leaves
// *out untouched when the line is parallel, even if it lies in the plane.
int PlaneLineIntersection(const Plane& plane, const Line3& line, Point3* out) {
    const Vector3& n = plane.normal;
    const double a = Vector3Dot(n, line.direction);
    if (std::fabs(a) <= PlaneParallelTolerance) {
        return 0;
    }
    const double t = -(Vector3Dot(n, AsVector(line.point)) + plane.d * Vector3Dot(n, n)) / a;
    *out = line.point + t * line.direction;
    return 1;
}

int Line3PlaneIntersection(const Line3& line, const Plane& plane, Point3* out) {
    return PlaneLineIntersection(plane, line, out);
}

int IntersectPlaneLine(const Plane& plane, const Point3& p, const Vector3& direction, Point3* out) {
    return PlaneLineIntersection(plane, MakeLine3(p, direction), out);
}

// Returns 0 for parallel planes, coincident ones included, and then does not write *out.
int IntersectPlanes(const Plane& plane, const Plane& other, Line3* out) {
    if (Vector3Parallel(plane.normal, other.normal, GeomTolerance)) {
        return 0;
    }
    const Vector3 dir = Vector3Cross(plane.normal, other.normal);
    // v lies in the first plane and at right angles to the common line, so walking along it from a
    // point of the first plane must meet the other plane. For z = 5 and x = 2, dir is (0, 1, 0), v
    // is (1, 0, 0), and the walk from (0, 0, 5) stops at (2, 0, 5).
    const Vector3 v = Vector3Cross(dir, plane.normal);
    Point3 point;
    if (!PlaneLineIntersection(other, MakeLine3(PlaneNearestToOrigin(plane), v), &point)) {
        return 0;
    }
    *out = Line3FromPointDir(point, dir);
    return 1;
}

double PlaneDistanceToLine(const Plane& plane, const Line3& line) {
    if (Vector3Perpendicular(line.direction, plane.normal, GeomTolerance)) {
        return PlaneDistanceTo(plane, line.point);
    }
    // A line that is not parallel to the plane crosses it somewhere, so the distance is zero.
    return 0.0;
}

int PlaneParallelToLine(const Plane& plane, const Line3& line, double t) {
    return std::fabs(Vector3Dot(plane.normal, line.direction)) <= t ? 1 : 0;
}

// Both vectors are of unit length, so the product is a cosine, and either sense of the normal is
// accepted. t bounds the cosine's distance from 1, not the angle: t = 1e-6 still admits about
// 1.4e-3 radians.
int PlaneNormalAlongLine(const Plane& plane, const Line3& line, double t) {
    return std::fabs(std::fabs(Vector3Dot(plane.normal, line.direction)) - 1.0) <= t ? 1 : 0;
}

// v is not normalised, so the same t is stricter for a long vector than for a short one.
int PlaneParallelToVector(const Plane& plane, const Vector3& v, double t) {
    return std::fabs(Vector3Dot(plane.normal, v)) <= t ? 1 : 0;
}

// v must be of unit length: a vector of length 2 exactly along the normal gives 2 - 1 = 1 and
// fails a small t.
int Vector3AlongNormal(const Vector3& v, const Plane& plane, double t) {
    return std::fabs(std::fabs(Vector3Dot(v, plane.normal)) - 1.0) <= t ? 1 : 0;
}

int PlanesCoincide(const Plane& plane, const Plane& other, double t) {
    const double a = Vector3Dot(plane.normal, other.normal);
    if (std::fabs(std::fabs(a) - 1.0) > t) {
        return 0;
    }
    // One plane has two descriptions with all signs flipped. Normal (0, 0, 1) with d = -5 and
    // normal (0, 0, -1) with d = 5 are both z = 5, so with opposite normals it is the sum of the d
    // values that must vanish.
    if (a >= 0.0) {
        return std::fabs(plane.d - other.d) <= t ? 1 : 0;
    }
    return std::fabs(plane.d + other.d) <= t ? 1 : 0;
}

// The one source of a plane's 2-D coordinates; the UV conversions, the frames and the matrices
// agree because they all take their axes from here. The axes depend on the normal alone, so
// parallel planes with equal normals share them. y = normal x x makes x, y, normal right-handed.
void PlaneAxes(const Plane& plane, Point3* origin, Vector3* x, Vector3* y) {
    const Vector3 ax = AnyPerpendicular(plane.normal);
    *origin = PlaneNearestToOrigin(plane);
    *x = ax;
    *y = Vector3Cross(plane.normal, ax);
}

Point3 PlanePointFromUV(const Plane& plane, const Point2& uv) {
    Point3 origin;
    Vector3 x, y;
    PlaneAxes(plane, &origin, &x, &y);
    return origin + (uv.x * x + uv.y * y);
}

Vector3 PlaneVectorFromUV(const Plane& plane, const Vector2& uv) {
    Point3 origin;
    Vector3 x, y;
    PlaneAxes(plane, &origin, &x, &y);
    return uv.x * x + uv.y * y;
}

// Inverse of PlanePointFromUV for points on the plane. A point off the plane gets the coordinates
// of its foot, since the part along the normal is removed first.
Point2 PlanePointToUV(const Plane& plane, const Point3& p) {
    Point3 origin;
    Vector3 x, y;
    PlaneAxes(plane, &origin, &x, &y);
    Vector3 w = p - origin;
    w -= Vector3Dot(w, plane.normal) * plane.normal;
    return Point2(Vector3Dot(w, x), Vector3Dot(w, y));
}

// No origin is subtracted, because a vector has no position. The result is shorter than v when v
// leans out of the plane.
Vector2 PlaneVectorToUV(const Plane& plane, const Vector3& v) {
    Point3 origin;
    Vector3 x, y;
    PlaneAxes(plane, &origin, &x, &y);
    const Vector3 w = v - Vector3Dot(v, plane.normal) * plane.normal;
    return Vector2(Vector3Dot(w, x), Vector3Dot(w, y));
}

Line3 PlaneLineFromUV(const Plane& plane, const ParametricLine2& line) {
    return MakeLine3(PlanePointFromUV(plane, line.point), PlaneVectorFromUV(plane, line.direction));
}

// The part of v along the normal drops out in the frame, so this is the angle of v's projection,
// in the axes of PlaneAxes.
double AngleInPlane(const Vector3& v, const Plane& plane) {
    return Vector2Angle(PlaneFrameVector(PlaneFrameFromPlane(plane), v));
}

namespace {

// Exact comparison on purpose of use: a normal that is off by rounding takes the general path
// through PlaneAxes.
bool IsWorldXyNormal(const Plane& plane) {
    return plane.normal.x == 0.0 && plane.normal.y == 0.0 && plane.normal.z == 1.0;
}

}  // namespace

Matrix44* PlaneToMatrix(const Plane& plane, Matrix44* out) {
    *out = Matrix44();
    if (IsWorldXyNormal(plane)) {
        return out;
    }
    Point3 origin;
    Vector3 x, y;
    PlaneAxes(plane, &origin, &x, &y);
    const Vector3& n = plane.normal;
    // The columns are the images of the frame's axes and origin, so (u, v, w) maps to origin + u x
    // + v y + w n. The bottom row stays as Matrix44() made it.
    const Vector3 cols[4] = {x, y, n, AsVector(origin)};
    for (int c = 0; c < 4; ++c) {
        out->At(0, c) = cols[c].x;
        out->At(1, c) = cols[c].y;
        out->At(2, c) = cols[c].z;
    }
    return out;
}

Matrix44* PlaneToLocalMatrix(const Plane& plane, Matrix44* out) {
    *out = Matrix44();
    if (IsWorldXyNormal(plane)) {
        return out;
    }
    Point3 origin;
    Vector3 x, y;
    PlaneAxes(plane, &origin, &x, &y);
    // The frame axes go in as rows here where PlaneToMatrix uses columns: the transpose of a
    // rotation is its inverse, so no general inversion is needed.
    const Vector3 rows[3] = {x, y, plane.normal};
    const Vector3 o = AsVector(origin);
    for (int r = 0; r < 3; ++r) {
        out->At(r, 0) = rows[r].x;
        out->At(r, 1) = rows[r].y;
        out->At(r, 2) = rows[r].z;
        // -R^T applied to the origin: the points of the plane land at z = 0 of its frame.
        out->At(r, 3) = -Vector3Dot(rows[r], o);
    }
    return out;
}

// --- Plane records -----------------------------------------------------------------------------------------

int PlaneSetPointNormal(PlaneRecord* rec, const double* p, const double* n) {
    // Rejects a normal too short to give a direction; rec is written only after both checks, so a
    // failure leaves the old plane in place.
    if (VectorLength(n) <= TolLength) {
        return -1;
    }
    double unit[3];
    if (Normalize(unit, n) != 0) {
        return -1;
    }
    rec->normal[0] = unit[0];
    rec->normal[1] = unit[1];
    rec->normal[2] = unit[2];
    rec->d = -DotProduct(p, unit);
    return 0;
}

// The order of a and b sets the side the normal points to; parallel vectors have no cross product
// and end in -1.
int PlaneFromTwoVectors(PlaneRecord* rec, const double* p, const double* a, const double* b) {
    double n[3];
    CrossProduct(n, a, b);
    return PlaneSetPointNormal(rec, p, n);
}

// The edges p0-p1 and p1-p2 give the same cross product as two edges from p0. (0,0,0), (1,0,0),
// (1,1,0) yields normal (0, 0, 1), and swapping two points flips it. Collinear points return -1.
int PlaneFrom3Points(PlaneRecord* rec, const double* p0, const double* p1, const double* p2) {
    double a[3], b[3];
    VectorSubtract(a, p1, p0);
    VectorSubtract(b, p2, p1);
    return PlaneFromTwoVectors(rec, p0, a, b);
}

int PlaneNormalFrom3Points(double* out, const double* p, const double* q, const double* r) {
    double u[3], v[3], n[3];
    // Unit directions make the length of n the sine of the angle at p, so the collinearity test
    // does not depend on the size of the triangle. That length is also passed on: 30 degrees at p
    // gives a vector of length 0.5.
    if (UnitDirection(u, q, p) == 0 && UnitDirection(v, r, p) == 0) {
        CrossProduct(n, u, v);
        if (VectorLength(n) > TolLength) {
            Point3SetXyz(out, n[0], n[1], n[2]);
            return 0;
        }
    }
    // Callers that ignore the status still receive the world z direction.
    Point3SetXyz(out, 0.0, 0.0, 1.0);
    return -1;
}

// D need not be of unit length, as t counts multiples of D: for z = 5, P at the origin and D = (0,
// 0, 2), a = 2 and t = 2.5. The parallel test does scale with the length of D. On failure out
// receives P.
int IntersectLinePlane(double* out, const double* P, const double* D, const PlaneRecord* rec) {
    const double a = DotProduct(rec->normal, D);
    if (std::fabs(a) > TolLength) {
        const double t = -(DotProduct(rec->normal, P) + rec->d) / a;
        VectorCombine(out, 1.0, P, t, D);
        return 0;
    }
    Point3SetXyz(out, P[0], P[1], P[2]);
    return -1;
}

// The record's normal is used as it is, so the result is a distance only when that normal has unit
// length.
double ModelPlaneDistance(const double* p, const PointNormalRecord* rec) {
    double w[3];
    VectorDifference(w, p, rec->point);
    return std::fabs(DotProduct3(rec->normal, w));
}

// The vectors are not normalised, so the tolerance applies to the product of their lengths and the
// cosine.
int NotPerpendicular(const double* a, const double* b) {
    return std::fabs(DotProduct3(a, b)) > SolidUtilTolerance ? 1 : 0;
}

// --- Line3 -----------------------------------------------------------------------------------------------

Line3 Line3Default() {
    return Line3();
}

Line3& Line3Assign(Line3& dst, const Line3& src) {
    return dst = src;
}

// The other Line3 builders end here, which is what gives them the unit direction the distance
// formulas need.
Line3 MakeLine3(const Point3& p, const Vector3& v) {
    Line3 line;
    line.point = p;
    line.direction = Vector3Unit(v);
    return line;
}

Line3 Line3FromPointDir(const Point3& p, const Vector3& v) {
    return MakeLine3(p, v);
}

Line3 Line3FromPoints(const Point3& p, const Point3& q) {
    return MakeLine3(p, q - p);
}

Line3 AxisFromPoints(const Point3& p, const Point3& q) {
    return Line3FromPoints(p, q);
}

Point3 Line3GetPoint(const Line3& line) {
    return line.point;
}

Vector3 Line3GetDirection(const Line3& line) {
    return line.direction;
}

// With a unit direction the dot product is the length along the line; nothing limits it, so the
// foot may lie on either side of line.point.
Point3 Line3FootOfPoint(const Line3& line, const Point3& q) {
    return line.point + Vector3Dot(q - line.point, line.direction) * line.direction;
}

double Line3DistanceTo(const Line3& line, const Point3& q) {
    return Point3DistanceTo(q, Line3FootOfPoint(line, q));
}

double Line3LineDistance(const Line3& l1, const Line3& l2) {
    // Parallel lines have no usable cross product, but any point of one is equally far from the
    // other.
    if (Vector3Parallel(l1.direction, l2.direction, GeomTolerance)) {
        return Line3DistanceTo(l1, l2.point);
    }
    const Vector3 c = Vector3Unit(Vector3Cross(l1.direction, l2.direction));
    // The gap is the part of any connecting vector along the common perpendicular. The x axis and
    // a line along y through (0, 0, 3) have c = (0, 0, 1) and distance 3.
    return std::fabs(Vector3Dot(l1.point - l2.point, c));
}

// The point written lies on l1, not on l2. For parallel lines every point of l1 is equally close,
// and its own point is taken.
void Line3ClosestPointToLine(const Line3& l1, Point3* out, const Line3& l2) {
    if (Vector3Parallel(l1.direction, l2.direction, GeomTolerance)) {
        *out = l1.point;
        return;
    }
    // n is perpendicular to l2 and to the common perpendicular, so the plane through l2 with this
    // normal contains both, and l1 pierces it exactly where it comes closest to l2.
    const Vector3 n = Vector3Cross(l2.direction, Vector3Cross(l1.direction, l2.direction));
    Point3 hit;
    if (PlaneLineIntersection(PlaneFromPointNormal(l2.point, n), l1, &hit)) {
        *out = hit;
    } else {
        *out = l1.point;
    }
}

// Finds the point of the line that appears nearest to P when looking along D, whatever its depth.
// A line parallel to D appears as a single point, so its own point is returned.
void Line3PointNearestRay(const Line3& line, Point3* out, const Point3& P, const Vector3& D) {
    if (Vector3Parallel(line.direction, D, GeomTolerance)) {
        *out = line.point;
        return;
    }
    // Line and P are projected on the plane through P across D, the foot is found in 2-D, and a
    // ray along D through that foot leads back to the line in space.
    const Plane view = PlaneFromPointNormal(P, D);
    const ParametricLine2 image =
        ParametricLine2Init(PlanePointToUV(view, line.point), PlaneVectorToUV(view, line.direction));
    const Point2 foot = ParametricLine2Foot(image, PlanePointToUV(view, P));
    Line3ClosestPointToLine(line, out, MakeLine3(PlanePointFromUV(view, foot), D));
}

int Line3Intersect(const Line3& l1, const Line3& l2, Point3* out, double t) {
    // t serves both as the largest gap and as the parallel tolerance; *out is not written when
    // either test fails.
    if (Line3LineDistance(l1, l2) > t || Vector3Parallel(l1.direction, l2.direction, t)) {
        return 0;
    }
    // Dropping the coordinate where the cross product is largest keeps det away from zero. For a
    // cross product along z, k = 0 and l = 1, so the lines are solved in x and y.
    const int k = (Vector3MajorAxis(Vector3Cross(l1.direction, l2.direction)) + 1) % 3;
    const int l = (k + 1) % 3;
    const double* p1 = l1.point.Data();
    const double* p2 = l2.point.Data();
    const double* d1 = l1.direction.Data();
    const double* d2 = l2.direction.Data();
    // p1 + r d1 = p2 + s d2 in coordinates k and l, solved for s by Cramer's rule.
    const double det = d2[k] * d1[l] - d1[k] * d2[l];
    // Lines from the origin along x and from (3, -1, 0) along y give det = -1 and s = 1, so (3, 0,
    // 0). The point is taken on l2, so it may lie slightly off l1 when the lines only nearly meet.
    const double s = (d1[k] * (p2[l] - p1[l]) - d1[l] * (p2[k] - p1[k])) / det;
    *out = l2.point + s * l2.direction;
    return 1;
}

double Line3DistanceToPlane(const Line3& line, const Plane& plane) {
    return PlaneDistanceToLine(plane, line);
}

int Line3PerpendicularToVector(const Line3& line, const Vector3& v, double t) {
    return Vector3Perpendicular(line.direction, v, t);
}

int Line3PerpendicularToVector(const Line3& line, const Plane& plane, double t) {
    return Vector3Perpendicular(line.direction, plane.normal, t);
}

int Line3NormalToPlane(const Line3& line, const Plane& plane, double t) {
    return Vector3Parallel(line.direction, plane.normal, t);
}

// One t covers two quantities, the direction test and the distance of the line from the plane.
int Line3InPlane(const Line3& line, const Plane& plane, double t) {
    return Line3PerpendicularToVector(line, plane, t) && Line3DistanceToPlane(line, plane) <= t ? 1 : 0;
}

double Point3DistanceToLine(const Point3& p, const Line3& line) {
    return Line3DistanceTo(line, p);
}

int Point3NearLine(const Point3& p, const Line3& line, double t) {
    return Point3DistanceToLine(p, line) <= t ? 1 : 0;
}

// --- Segment3 --------------------------------------------------------------------------------------------

Segment3 Segment3Default() {
    return Segment3();
}

Segment3 Segment3Init(const Point3& p, const Point3& q) {
    Segment3 seg;
    seg.start = p;
    seg.end = q;
    return seg;
}

Segment3 Segment3CopyFrom(const Point3* pair) {
    return Segment3Init(pair[0], pair[1]);
}

Segment3 Segment3FromPoints(const Point3& p, const Point3& q) {
    return Segment3Init(p, q);
}

Point3 Segment3GetEnd(const Segment3& seg) {
    return seg.end;
}

double Segment3Length(const Segment3& seg) {
    return Point3DistanceTo(seg.start, seg.end);
}

Line3 Segment3Line(const Segment3& seg) {
    return Line3FromPoints(seg.start, seg.end);
}

// k is a fraction of the segment, 0 at start and 1 at end, and is not limited to that range. From
// x = 2 to x = 10, k = 0.25 gives x = 4.
Point3 Segment3PointAt(const Segment3& seg, double k) {
    return seg.start + k * (seg.end - seg.start);
}

Point3 Segment3Midpoint(const Segment3& seg) {
    return Segment3PointAt(seg, SegmentHalf);
}

// Changes seg itself and returns it for chaining; pass a copy to keep the original.
Segment3& Segment3Transform(Segment3& seg, const Matrix44& m) {
    Point3TimesMatrixInPlace(&seg.start, &m);
    Point3TimesMatrixInPlace(&seg.end, &m);
    return seg;
}

void Segment3NearestToPoint(const Segment3& seg, Point3* out, const Point3& p) {
    // A segment this short has no reliable direction, so it is treated as a point.
    if (Segment3Length(seg) <= MinSegmentLength) {
        *out = seg.start;
        return;
    }
    const Line3 line = Segment3Line(seg);
    const double a = Vector3Dot(seg.start - p, line.direction);
    const double b = Vector3Dot(seg.end - p, line.direction);
    // Equal signs mean both ends lie on the same side of p's foot, so the foot is outside. On the
    // x axis from 0 to 10, p = (12, 5, 0) gives a = -12, b = -2 and the end; p = (4, 3, 0) gives
    // -4 and 6 and the foot (4, 0, 0).
    if (a * b > 0.0) {
        *out = Point3DistanceTo(seg.end, p) < Point3DistanceTo(seg.start, p) ? seg.end : seg.start;
    } else {
        *out = Line3FootOfPoint(line, p);
    }
}

void Segment3ClosestToLine(const Segment3& seg, Point3* out, const Line3& line) {
    if (Segment3Length(seg) <= MinSegmentLength) {
        *out = seg.start;
        return;
    }
    const Line3 own = Segment3Line(seg);
    Point3 c;
    Line3ClosestPointToLine(own, &c, line);
    const double a = Vector3Dot(seg.start - c, own.direction);
    const double b = Vector3Dot(seg.end - c, own.direction);
    // Beyond the segment the nearer end wins. For a parallel line c is the start itself, so a is 0
    // and the start is returned.
    if (a * b > 0.0) {
        *out = Line3DistanceTo(line, seg.start) > Line3DistanceTo(line, seg.end) ? seg.end : seg.start;
    } else {
        *out = c;
    }
}

int Segment3ContainsPoint(const Segment3& seg, const Point3& p, double t) {
    // The ends are tested by distance first, because close to the start the direction of v is too
    // uncertain for the parallel test below.
    if (Point3DistanceTo(p, seg.start) < t || Point3DistanceTo(p, seg.end) < t) {
        return 1;
    }
    const double length = Segment3Length(seg);
    if (length <= 0.0) {
        return 0;
    }
    const Vector3 dir = Vector3Scaled(seg.end - seg.start, 1.0 / length);
    const Vector3 v = p - seg.start;
    const double s = Vector3Dot(v, dir);
    // Sideways deviation is judged by direction with GeomTolerance, not by t; t only widens the
    // ends.
    return s >= 0.0 && s <= length + t && Vector3Parallel(v, dir, GeomTolerance) ? 1 : 0;
}

int Segment3IntersectLine(const Segment3& seg, const Line3& line, Point3* out, double t) {
    if (Segment3Length(seg) > MinSegmentLength) {
        Point3 hit;
        // The line goes in second, so the hit lies on it and the segment must then accept it
        // within t.
        if (Line3Intersect(Segment3Line(seg), line, &hit, t) && Segment3ContainsPoint(seg, hit, t)) {
            *out = hit;
            return 1;
        }
        return 0;
    }
    // A segment shorter than the minimum counts as its start point, which either lies on the line
    // or does not.
    if (Line3DistanceTo(line, seg.start) <= t) {
        *out = seg.start;
        return 1;
    }
    return 0;
}

int Segment3IntersectNormalLine(const Segment3& seg, const Plane& plane, const Point3& q, Point3* out,
                                double t) {
    return Segment3IntersectLine(seg, MakeLine3(q, plane.normal), out, t);
}

int Segment3IntersectLineInPlane(const Segment3& seg, const Plane& plane, const Line3& line, Point3* out,
                                 double t) {
    // The frame coordinates leave out the plane's origin while PlanePointFromUV adds it. They
    // still agree, because that origin is a multiple of the normal and so has zero x and y
    // components.
    const PlaneFrame frame = PlaneFrameFromPlane(plane);
    Point2 uv;
    if (!Segment2IntersectLine(PlaneFrameSegment(frame, seg), PlaneFrameLine(frame, line), &uv, t)) {
        return 0;
    }
    // The 2-D hit has lost its depth; the normal line through it recovers the point on the segment
    // in space.
    return Segment3IntersectNormalLine(seg, plane, PlanePointFromUV(plane, uv), out, t);
}

void SegmentNearestToLine(const Segment3& seg, Point3* out, const Point3& P, const Vector3& D) {
    // Seen along D such a segment shrinks to a point, leaving no direction for the 2-D step.
    if (Vector3Parallel(seg.end - seg.start, D, GeomTolerance)) {
        *out = seg.start;
        return;
    }
    const Plane view = PlaneFromPointNormal(P, D);
    const Segment2 image = Segment2Init(PlanePointToUV(view, seg.start), PlanePointToUV(view, seg.end));
    // Unlike Line3PointNearestRay, the nearest point is limited to the segment here, before going
    // back to space.
    const Point2 nearest = Segment2NearestPoint(image, PlanePointToUV(view, P));
    Segment3ClosestToLine(seg, out, MakeLine3(PlanePointFromUV(view, nearest), D));
}

// --- 2-D -------------------------------------------------------------------------------------------------

PlaneFrame PlaneFrameFromPlane(const Plane& plane) {
    // Needed only to satisfy PlaneAxes; the frame keeps just the directions.
    Point3 origin;
    PlaneFrame frame;
    PlaneAxes(plane, &origin, &frame.x, &frame.y);
    return frame;
}

Point2 PlaneFramePoint(const PlaneFrame& frame, const Point3& p) {
    return Point2(Vector3Dot(frame.x, AsVector(p)), Vector3Dot(frame.y, AsVector(p)));
}

Vector2 PlaneFrameVector(const PlaneFrame& frame, const Vector3& v) {
    return Vector2(Vector3Dot(frame.x, v), Vector3Dot(frame.y, v));
}

ParametricLine2 PlaneFrameLine(const PlaneFrame& frame, const Line3& line) {
    return ParametricLine2Init(PlaneFramePoint(frame, line.point), PlaneFrameVector(frame, line.direction));
}

Segment2 PlaneFrameSegment(const PlaneFrame& frame, const Segment3& seg) {
    return Segment2Init(PlaneFramePoint(frame, seg.start), PlaneFramePoint(frame, seg.end));
}

ParametricLine2 ParametricLine2Default() {
    return ParametricLine2();
}

// The direction is normalised here, so the foot and nearest-point formulas can take dot products
// as lengths.
ParametricLine2 ParametricLine2Init(const Point2& p, const Vector2& v) {
    ParametricLine2 line;
    line.point = p;
    line.direction = v;
    Vector2Normalize(line.direction);
    return line;
}

ParametricLine2 ParametricLine2FromPoints(const Point2& p, const Point2& q) {
    return ParametricLine2Init(p, q - p);
}

Point2 ParametricLine2GetPoint(const ParametricLine2& line) {
    return line.point;
}

Vector2 ParametricLine2GetDirection(const ParametricLine2& line) {
    return line.direction;
}

Point2 ParametricLine2Foot(const ParametricLine2& line, const Point2& q) {
    return line.point + Vector2Dot(q - line.point, line.direction) * line.direction;
}

double ParametricLine2DistanceTo(const ParametricLine2& line, const Point2& q) {
    return Point2DistanceTo(q, ParametricLine2Foot(line, q));
}

int ParametricLine2Intersect(const ParametricLine2& l1, const ParametricLine2& l2, Point2* out, double t) {
    const Vector2& d1 = l1.direction;
    const Vector2& d2 = l2.direction;
    // Tested first, because the denominator below is the cross product of d1 and d2 and vanishes
    // for parallel lines.
    if (Vector2Parallel(d1, d2, t)) {
        return 0;
    }
    const Point2& p1 = l1.point;
    const Point2& p2 = l2.point;
    // Taking the cross product of p1 + r d1 = p2 + s d2 with d1 removes r and leaves s alone.
    const double s = ((p1.y - p2.y) * d1.x - (p1.x - p2.x) * d1.y) / (d1.x * d2.y - d1.y * d2.x);
    *out = p2 + s * d2;
    return 1;
}

Segment2 Segment2Init(const Point2& p, const Point2& q) {
    Segment2 seg;
    seg.start = p;
    seg.end = q;
    return seg;
}

double Segment2Length(const Segment2& seg) {
    return Point2DistanceTo(seg.start, seg.end);
}

ParametricLine2 Segment2Line(const Segment2& seg) {
    return ParametricLine2FromPoints(seg.start, seg.end);
}

Point2 Segment2NearestPoint(const Segment2& seg, const Point2& p) {
    const ParametricLine2 line = Segment2Line(seg);
    const double a = Vector2Dot(seg.start - p, line.direction);
    const double b = Vector2Dot(seg.end - p, line.direction);
    // The same sign test as in Segment3NearestToPoint: equal signs put the foot outside, and the
    // nearer end is taken.
    if (a * b > 0.0) {
        return Point2DistanceTo(seg.start, p) > Point2DistanceTo(seg.end, p) ? seg.end : seg.start;
    }
    return ParametricLine2Foot(line, p);
}

int Segment2ContainsPoint(const Segment2& seg, const Point2& p, double t) {
    if (Point2DistanceTo(p, seg.start) < t || Point2DistanceTo(p, seg.end) < t) {
        return 1;
    }
    const double length = Segment2Length(seg);
    if (length <= 0.0) {
        return 0;
    }
    const Vector2 dir = ScaleVector2(1.0 / length, seg.end - seg.start);
    const Vector2 v = p - seg.start;
    const double s = Vector2Dot(v, dir);
    // The 2-D vectors are lifted to 3-D to share the parallel test, and its tolerance, with
    // Segment3ContainsPoint.
    return s >= 0.0 && s <= length + t && Vector3Parallel(Vector2To3(v), Vector2To3(dir), GeomTolerance) ? 1 : 0;
}

// Solves for the endless line first and then checks the hit against the segment; *out is written
// only on success.
int Segment2IntersectLine(const Segment2& seg, const ParametricLine2& line, Point2* out, double t) {
    Point2 hit;
    if (ParametricLine2Intersect(Segment2Line(seg), line, &hit, t) && Segment2ContainsPoint(seg, hit, t)) {
        *out = hit;
        return 1;
    }
    return 0;
}

ParametricLine2 Segment2Bisector(const Segment2& seg) {
    const Point2 mid(SegmentHalf * (seg.start.x + seg.end.x), SegmentHalf * (seg.start.y + seg.end.y));
    return ParametricLine2Init(mid, Vector2Perp(Segment2Line(seg).direction));
}

// p need not lie on the segment, which supplies only the direction.
ParametricLine2 Segment2PerpendicularAt(const Segment2& seg, const Point2& p) {
    return ParametricLine2Init(p, Vector2Perp(Segment2Line(seg).direction));
}

}  // namespace drafter
