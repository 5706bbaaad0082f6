/*
 * Answers contains, nearest-point, tangent and line-intersection questions for circles, arcs,
 * ellipses and conics. The 3-D functions either work directly on vectors or build a plane frame,
 * solve there with the Circle2, ellipse or conic functions and lift the result back. Arc functions
 * first ask the full circle, then test the answer against the angle range and fall back to an end
 * point. The ellipse nearest-point search reduces to a quartic, for which the polynomial functions
 * at the end supply the root. No state is kept between calls: a frame is rebuilt from its plane
 * each time, so separate calls agree only because the same normal gives the same axes. Functions
 * that can fail return 1 or 0, and the point outputs are meaningful only after a 1.
 */
#include "geometry/circle_conic.h"

#include <cmath>

#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"

namespace drafter {

namespace {

// --- Plane frame helpers, computed on the plane's fields -----------------------------------------------
// Frame of a plane: origin -d n (nearest the world origin), x = AnyPerpendicular (n), y = n x x. Since the
// origin lies along n, the frame coordinates of a point measured from the world origin equal those
// measured from the plane origin.

struct Frame {
    Point3 origin;
    Vector3 x;
    Vector3 y;
    Vector3 n;
};

// The normal must have unit length, otherwise -d n does not lie on the plane. For n = (0, 0, 1)
// and d = -5 the origin is (0, 0, 5), where n.p + d = 5 - 5 = 0.
Frame FrameOf(const Plane& plane) {
    Frame f;
    f.n = plane.normal;
    f.origin = Point3() - plane.d * plane.normal;
    f.x = AnyPerpendicular(plane.normal);
    f.y = Vector3Cross(plane.normal, f.x);
    return f;
}

// The component along n is dropped, so a point off the plane gets the coordinates of its
// orthogonal projection. Projecting onto a view plane relies on this.
Point2 FramePoint(const Frame& f, const Point3& p) {
    const Vector3 w = p - Point3();
    return Point2(Vector3Dot(f.x, w), Vector3Dot(f.y, w));
}

Vector2 FrameVector(const Frame& f, const Vector3& v) {
    return Vector2(Vector3Dot(f.x, v), Vector3Dot(f.y, v));
}

Point3 FramePointFromUV(const Frame& f, const Point2& uv) {
    return f.origin + uv.x * f.x + uv.y * f.y;
}

Vector3 FrameVectorFromUV(const Frame& f, const Vector2& uv) {
    return uv.x * f.x + uv.y * f.y;
}

// Positive on the side the normal points to. The result is a true length only for a unit normal.
double SignedDistance(const Plane& plane, const Point3& p) {
    return Vector3Dot(plane.normal, p - Point3()) + plane.d;
}

// The point where the line through p along dir meets the plane; 0 when dir is parallel to it.
int PlaneHitAlong(const Plane& plane, const Point3& p, const Vector3& dir, Point3& out) {
    // Moving by s along dir changes the plane distance by s k, so a step of -distance / k brings
    // it to zero. With the plane z = 0, p = (0, 0, 4) and dir = (0, 0.6, 0.8), k is 0.8, the step
    // is -5 and the hit is (0, -3, 0). The output stays untouched when 0 is returned.
    const double k = Vector3Dot(plane.normal, dir);
    if (AbsValue(k) <= PlaneParallelTolerance) {
        return 0;
    }
    out = p - (SignedDistance(plane, p) / k) * dir;
    return 1;
}

// The line in a plane's frame (unit direction).
ParametricLine2 FrameLine(const Frame& f, const Line3& line) {
    ParametricLine2 out;
    out.point = FramePoint(f, line.point);
    // Projection shortens the direction, so it is scaled back to unit length, which
    // Circle2IntersectLine needs. Parameters along the 2-D line therefore differ from those along
    // the 3-D line. A line along the plane's normal has no direction here and keeps the zero
    // vector.
    Vector2 d = FrameVector(f, line.direction);
    const double len = Vector2Length(d);
    out.direction = len > 0.0 ? ScaleVector2(1.0 / len, d) : d;
    return out;
}

Point2 Lerp2(const Point2& a, const Point2& b, double k) {
    return a + k * (b - a);
}

// 1 when p lies within t of the segment (ends inclusive).
int SegmentHolds(const Segment2& s, const Point2& p, double t) {
    const Vector2 d = s.end - s.start;
    const double len2 = Vector2Dot(d, d);
    // k is the position of the foot of p along the segment, clamped to [0, 1] so that points
    // beyond an end are measured to that end. A segment of zero length is treated as its start
    // point.
    double k = len2 > 0.0 ? Vector2Dot(p - s.start, d) / len2 : 0.0;
    k = MaxReal(0.0, MinReal(1.0, k));
    return Point2DistanceTo(Lerp2(s.start, s.end, k), p) <= t ? 1 : 0;
}

Point2 SegmentNearest(const Point2& a, const Point2& b, const Point2& p) {
    const Vector2 d = b - a;
    const double len2 = Vector2Dot(d, d);
    if (len2 <= 0.0) {
        return a;
    }
    const double k = MaxReal(0.0, MinReal(1.0, Vector2Dot(p - a, d) / len2));
    return Lerp2(a, b, k);
}

// Removes the part of w along the line and measures the rest. unitDir must have unit length, and
// the line is infinite both ways, so points behind p count as well.
double LineDistance(const Point3& p, const Vector3& unitDir, const Point3& q) {
    const Vector3 w = q - p;
    return Vector3Length(w - Vector3Dot(w, unitDir) * unitDir);
}

// --- 3 x 3 helpers -------------------------------------------------------------------------------------

Matrix33 Mat33(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
    // Entries are given row by row. The maps built with it act on column vectors (x, y, 1): the
    // first two columns are the images of the axes and the third is the translation.
    Matrix33 m;
    const double v[9] = {a, b, c, d, e, f, g, h, i};
    for (int k = 0; k < 9; ++k) {
        m.m[k] = v[k];
    }
    return m;
}

}  // namespace

// --- Circle3 -------------------------------------------------------------------------------------------

Circle3 Circle3Default() {
    return Circle3();
}

Circle3 MakeCircle3(const Point3& centre, const Vector3& normal, double radius) {
    return Circle3{centre, Vector3Unit(normal), radius};
}

Circle3 Circle3Init(const Point3& centre, const Vector3& normal, double radius) {
    return Circle3{centre, normal, radius};
}

Circle3& Circle3Assign(Circle3& dst, const Circle3& src) {
    dst = src;
    return dst;
}

Point3 Circle3GetCentre(const Circle3& c) {
    return c.centre;
}

Vector3 Circle3GetNormal(const Circle3& c) {
    return c.normal;
}

double Circle3GetRad(const Circle3& c) {
    return c.radius;
}

Plane Circle3Plane(const Circle3& c) {
    return PlaneFromPointNormal(c.centre, c.normal);
}

void Circle3Transform(Circle3& c, const Matrix44& m) {
    Point3TimesMatrixInPlace(&c.centre, &m);
    Vector3TimesMatrixInPlace(&c.normal, &m);
    // A scaling matrix stretches the normal too, so it is brought back to unit length. The radius
    // takes its one factor from row 0, so the result is the image of the circle only when m scales
    // equally in all directions.
    Vector3Normalize(c.normal);
    c.radius *= std::sqrt(m.m[0] * m.m[0] + m.m[1] * m.m[1] + m.m[2] * m.m[2]);
}

int Circle3Contains(const Circle3& c, const Point3& p, double t) {
    const Plane plane = Circle3Plane(c);
    if (AbsValue(SignedDistance(plane, p)) > t) {
        return 0;
    }
    // Measured from p itself and not from its projection. Both this and the plane test include
    // their limits.
    const double r = Point3DistanceTo(p, c.centre);
    return (c.radius - t <= r && r <= c.radius + t) ? 1 : 0;
}

void Circle3Nearest(const Circle3& c, Point3& out, const Point3& p, double t) {
    const Plane plane = Circle3Plane(c);
    // p is dropped onto the circle's plane first; the nearest circle point then lies on the ray
    // from the centre through q.
    const Point3 q = p - SignedDistance(plane, p) * plane.normal;
    const double a = Point3DistanceTo(q, c.centre);
    // The limit grows with the radius: for radius 10 and t = 0.001, a projection within 0.01 of
    // the centre counts as central. It also catches a = 0, which would make the division below
    // fail.
    if (c.radius * t >= a) {
        out = c.centre + c.radius * AnyPerpendicular(plane.normal);
        return;
    }
    out = c.centre + (c.radius / a) * (q - c.centre);
}

int Circle3TangentAt(const Circle3& c, const Point3& p, Line3& out, double t) {
    if (!Circle3Contains(c, p, t)) {
        return 0;
    }
    const Frame f = FrameOf(Circle3Plane(c));
    ParametricLine2 tangent;
    // The 2-D function repeats the distance test on the projected point and also refuses a point
    // at the centre, so it can still return 0 after the 3-D test passed.
    if (!Circle2TangentAt(Circle2Init(FramePoint(f, c.centre), c.radius), FramePoint(f, p), tangent, t)) {
        return 0;
    }
    // The tangent point is p projected onto the plane. It is not pulled onto the radius, so it may
    // be up to t off the circle.
    out.point = FramePointFromUV(f, tangent.point);
    out.direction = Vector3Unit(FrameVectorFromUV(f, tangent.direction));
    return 1;
}

int Circle3IntersectLine(const Circle3& c, const Line3& line, int& count, Point3& p1, Point3& p2, double t) {
    count = 0;
    const Plane plane = Circle3Plane(c);
    const double k = Vector3Dot(plane.normal, line.direction);
    const double s = SignedDistance(plane, line.point);
    // Both conditions are needed: a line can run parallel to the plane without lying in it. Such a
    // parallel line away from the plane is rejected next, which also keeps k away from zero for
    // the divisions below.
    const int inPlane = Vector3Perpendicular(line.direction, plane.normal, t) && AbsValue(s) <= t;
    if (!inPlane && AbsValue(k) <= t) {
        return 0;
    }
    const Frame f = FrameOf(plane);
    const Circle2 circle = Circle2Init(FramePoint(f, c.centre), c.radius);
    Point2 q1;
    Point2 q2;
    if (inPlane) {
        if (!Circle2IntersectLine(circle, FrameLine(f, line), count, q1, q2, t)) {
            count = 0;
            return 0;
        }
    } else {
        // The part of the line inside the slab of half-width t around the plane.
        const double ka = (t - s) / k;
        const double kb = -(t + s) / k;
        // Ordering the two parameters makes a3 the earlier point along the line whatever the sign
        // of k. At these parameters the signed distances are t and -t; with s = 0, t = 0.01 and k
        // = 0.1 they are 0.1 and -0.1.
        const Point3 a3 = line.point + MinReal(ka, kb) * line.direction;
        const Point3 b3 = line.point + MaxReal(ka, kb) * line.direction;
        Segment2 seg;
        seg.start = FramePoint(f, a3);
        seg.end = FramePoint(f, b3);
        // For a unit direction the slab piece projects to a length of 2t tan(angle to the normal),
        // so this branch takes angles whose tangent is below one half. Here the answer is a point
        // of the 3-D line itself.
        if (Point2DistanceTo(seg.start, seg.end) < t) {
            // Nearly perpendicular: the slab ends lie exactly t off the plane, where rounding decides the
            // plane test, so the crossing point itself is tried first.
            const Point3 m3 = line.point + (-s / k) * line.direction;
            const Point3* hit = Circle3Contains(c, m3, t)   ? &m3
                                : Circle3Contains(c, a3, t) ? &a3
                                : Circle3Contains(c, b3, t) ? &b3
                                                            : nullptr;
            if (hit != nullptr) {
                count = 1;
                p1 = *hit;
                return 1;
            }
            return 0;
        }
        if (!Circle2IntersectSegment(circle, seg, count, q1, q2, t)) {
            count = 0;
            return 0;
        }
    }
    // Lifting from the frame puts the results exactly in the circle's plane, so for a sloping line
    // they can lie up to t away from the line in the normal's direction. p2 is written only when
    // there are two points.
    p1 = FramePointFromUV(f, q1);
    if (count > 1) {
        p2 = FramePointFromUV(f, q2);
    }
    return 1;
}

int Circle3IntersectLineEdgeOn(const Circle3& c, const Plane& view, const Line3& line, int& count, Point3& p1,
                               Point3& p2, double t) {
    count = 0;
    const Vector3 cross = Vector3Cross(view.normal, c.normal);
    if (Vector3Length(cross) <= GeomTolerance) {
        return 0;
    }
    // u is perpendicular to both normals, so it lies in the circle's plane and across the view
    // direction. The diameter along it is seen at full length.
    const Vector3 u = Vector3Unit(cross);
    const Point3 a = c.centre - c.radius * u;
    const Point3 b = c.centre + c.radius * u;
    // Intersect the diameter with the line as seen in the view plane.
    const Frame f = FrameOf(view);
    const Point2 a2 = FramePoint(f, a);
    const Point2 b2 = FramePoint(f, b);
    const ParametricLine2 l2 = FrameLine(f, line);
    const Vector2 sd = b2 - a2;
    // The cross product of the projected diameter and the unit line direction equals the
    // diameter's length times the sine of their angle, hence the limit scaled by that length. A
    // zero radius or a line seen as a point gives 0 and is rejected here as well.
    const double den = sd.x * l2.direction.y - sd.y * l2.direction.x;
    if (AbsValue(den) <= GeomTolerance * Vector2Length(sd)) {
        return 0;
    }
    const Vector2 w = l2.point - a2;
    const double k = (w.x * l2.direction.y - w.y * l2.direction.x) / den;
    const double len = Vector2Length(sd);
    // k runs from 0 to 1 along the diameter and is multiplied by its length so that t is a
    // distance. An overshoot of up to t at either end is accepted and clamped away below.
    if (k * len < -t || (k - 1.0) * len > t) {
        return 0;
    }
    const Point3 x = a + MaxReal(0.0, MinReal(1.0, k)) * (b - a);
    const double e = Point3DistanceTo(x, c.centre);
    // The line of sight through x is a chord of the circle with half length h. With radius 5 and k
    // = 0.8, x is 3 from the centre, so h = 4 and the points are x - 4n and x + 4n. Within t of
    // the radius the chord shrinks to the single point x. When the circle is edge-on, n lies in
    // its plane, so both points do too.
    if (AbsValue(c.radius - e) >= t) {
        const double h = std::sqrt(MaxReal(0.0, c.radius * c.radius - e * e));
        const Vector3 n = Vector3Unit(view.normal);
        p1 = x - h * n;
        p2 = x + h * n;
        count = 2;
    } else {
        p1 = x;
        count = 1;
    }
    return 1;
}

int Circle3IntersectLineSeen(const Circle3& c, const Plane& view, const Line3& line, int& count, Point3& p1,
                             Point3& p2, double t) {
    count = 0;
    // A line parallel to the view direction is seen as a point and has no direction in the view
    // frame, so the real intersection in space is taken. The comparison with 1 presumes unit
    // vectors.
    if (AbsValue(AbsValue(Vector3Dot(view.normal, line.direction)) - 1.0) <= t) {
        return Circle3IntersectLine(c, line, count, p1, p2, t);
    }
    const Plane circlePlane = Circle3Plane(c);
    // The product is the cosine of the tilt between circle and view. Near zero the projection
    // collapses to a segment, and the matrix inside ConicFromCircle could not be inverted.
    if (AbsValue(Vector3Dot(circlePlane.normal, view.normal)) > GeomTolerance) {
        const Frame f = FrameOf(view);
        Point2 q1;
        Point2 q2;
        int n = 0;
        if (ConicIntersectLine(ConicFromCircle(c, view), FrameLine(f, line), n, q1, q2, t)) {
            Point3 a;
            Point3 b;
            // The hits go into local points, so count, p1 and p2 are written only once all of them
            // have been carried back. If the conic gives no answer or a carry fails, control goes
            // on to the diameter test.
            int ok = PlaneHitAlong(circlePlane, FramePointFromUV(f, q1), view.normal, a);
            if (ok && n > 1) {
                ok = PlaneHitAlong(circlePlane, FramePointFromUV(f, q2), view.normal, b);
            }
            if (ok) {
                count = n;
                p1 = a;
                if (n > 1) {
                    p2 = b;
                }
                return 1;
            }
        }
    }
    return Circle3IntersectLineEdgeOn(c, view, line, count, p1, p2, t);
}

namespace {

// The candidate of the circle nearest the ray; for an edge-on circle both candidates are given.
// Returns the number of candidates (1 or 2), or 0 when the oblique computation cannot be carried back.
int NearestToRayCandidates(const Circle3& c, const Point3& rayPoint, const Vector3& dirIn, double t,
                           Point3 out[2]) {
    const Vector3 dir = Vector3Unit(dirIn);
    // In a plane across the ray the whole ray is seen as the single point pv, which makes this a
    // 2-D nearest-point problem.
    const Plane q = PlaneFromPointNormal(rayPoint, dir);
    const Frame f = FrameOf(q);
    const Point2 pv = FramePoint(f, rayPoint);
    if (Vector3Perpendicular(dir, c.normal, GeomTolerance)) {
        const Vector3 u = Vector3Unit(Vector3Cross(c.normal, dir));
        const Point2 g = FramePoint(f, c.centre + c.radius * u);
        const Point2 g2 = FramePoint(f, c.centre - c.radius * u);
        const Point2 m = SegmentNearest(g, g2, pv);
        // x is the distance from the end g, and h is half the chord there along the ray. With
        // radius 5 and x = 2, h = sqrt(2 * 8) = 4 and base lies 3 from the centre. The clamp at
        // zero guards against rounding pushing x past the diameter.
        const double x = Point2DistanceTo(m, g);
        const double h = std::sqrt(MaxReal(0.0, x * (2.0 * c.radius - x)));
        const Point3 base = c.centre + (c.radius - x) * u;
        // Both candidates look the same along the ray. The one further along dir comes first, and
        // Circle3NearestToRay takes that one, while Arc3PointNearRay tries both.
        out[0] = base + h * dir;
        out[1] = base - h * dir;
        return 2;
    }
    Point2 m;
    EllipseNearestPoint(EllipseFromCircle(c, q), m, pv, t);
    return PlaneHitAlong(Circle3Plane(c), FramePointFromUV(f, m), dir, out[0]);
}

}  // namespace

void Circle3NearestToRay(const Circle3& c, Point3& out, const Point3& rayPoint, const Vector3& dir,
                         double t) {
    Point3 cand[2];
    // When the ellipse point cannot be carried back, the circle point nearest rayPoint itself is
    // used, so out is set in either case.
    if (NearestToRayCandidates(c, rayPoint, dir, t, cand) > 0) {
        out = cand[0];
    } else {
        Circle3Nearest(c, out, rayPoint, t);
    }
}

// --- Arc3 ----------------------------------------------------------------------------------------------

Arc3 Arc3Default() {
    return Arc3();
}

Arc3 MakeArc3(const Point3& centre, const Vector3& normal, double radius, double start, double end) {
    return Arc3{MakeCircle3(centre, normal, radius), start, end};
}

Arc3 Arc3Init(const Point3& centre, const Vector3& normal, double radius, double start, double end) {
    return Arc3{Circle3Init(centre, normal, radius), start, end};
}

Circle3 Arc3GetCircle(const Arc3& a) {
    return a.circle;
}

Plane Arc3Plane(const Arc3& a) {
    return Circle3Plane(a.circle);
}

Point3 Arc3GetCentre(const Arc3& a) {
    return a.circle.centre;
}

Vector3 Arc3GetNormal(const Arc3& a) {
    return a.circle.normal;
}

double Arc3GetRad(const Arc3& a) {
    return a.circle.radius;
}

namespace {

// Angle 0 points along the frame's x axis. Arc3Contains measures angles in the same frame; the two
// must stay in step or an arc would reject its own points.
Point3 ArcPointAt(const Arc3& a, double angle) {
    const Frame f = FrameOf(Circle3Plane(a.circle));
    const double r = a.circle.radius;
    return a.circle.centre + (r * std::cos(angle)) * f.x + (r * std::sin(angle)) * f.y;
}

}  // namespace

Point3 Arc3StartPoint(const Arc3& a) {
    return ArcPointAt(a, a.start);
}

Point3 Arc3EndPoint(const Arc3& a) {
    return ArcPointAt(a, a.end);
}

int Arc3Contains(const Arc3& a, const Point3& p, double t) {
    // The ends are tested first with the distance tolerance, because rounding can put the angle of
    // an end point just outside the range.
    if (Point3Near(Arc3StartPoint(a), p, t) || Point3Near(Arc3EndPoint(a), p, t)) {
        return 1;
    }
    if (!Circle3Contains(a.circle, p, t)) {
        return 0;
    }
    const Frame f = FrameOf(Circle3Plane(a.circle));
    return AngleInRange(a.start, a.end, FullTurn, Vector2Angle(FrameVector(f, p - a.circle.centre)));
}

void Arc3NearestPoint(const Arc3& a, Point3& out, const Point3& p, double t) {
    Point3 c;
    Circle3Nearest(a.circle, c, p, t);
    // c was computed on the circle, so the fixed GeomTolerance is enough here. The caller's t only
    // decides when p counts as projecting onto the centre.
    if (Arc3Contains(a, c, GeomTolerance)) {
        out = c;
        return;
    }
    const Point3 s = Arc3StartPoint(a);
    const Point3 e = Arc3EndPoint(a);
    out = Point3DistanceTo(p, e) < Point3DistanceTo(p, s) ? e : s;
}

void Arc3PointNearRay(const Arc3& a, Point3& out, const Point3& rayPoint, const Vector3& dir, double snap) {
    Point3 cand[2];
    const int n = NearestToRayCandidates(a.circle, rayPoint, dir, GeomTolerance, cand);
    const Point3 s = Arc3StartPoint(a);
    const Point3 e = Arc3EndPoint(a);
    // The first candidate on the arc wins. The start is checked before the end, so on a short arc
    // with both ends within snap the start is chosen.
    for (int i = 0; i < n; ++i) {
        if (Arc3Contains(a, cand[i], GeomTolerance)) {
            const Point3& x = cand[i];
            if (Point3DistanceTo(x, s) <= snap) {
                out = s;
            } else if (Point3DistanceTo(x, e) > snap) {
                out = x;
            } else {
                out = e;
            }
            return;
        }
    }
    // Reached when no candidate lies on the arc or none was found. The ends are compared by
    // distance to the ray's line, not to rayPoint, since depth along the view does not matter; a
    // tie gives the start.
    const Vector3 u = Vector3Unit(dir);
    out = LineDistance(rayPoint, u, e) < LineDistance(rayPoint, u, s) ? e : s;
}

// --- Circle2 and Arc2 ----------------------------------------------------------------------------------

Circle2 Circle2Default() {
    return Circle2();
}

Circle2 Circle2Init(const Point2& centre, double radius) {
    return Circle2{centre, radius};
}

int Circle2ContainsPoint(const Circle2& c, const Point2& p, double t) {
    const double r = Point2DistanceTo(p, c.centre);
    return (c.radius - t <= r && r <= c.radius + t) ? 1 : 0;
}

int Circle2IntersectLine(const Circle2& c, const ParametricLine2& line, int& count, Point2& q1, Point2& q2,
                         double t) {
    const Vector2 d = line.direction;
    // f is the foot of the perpendicular from the centre, which is right only for a unit
    // direction.
    const Point2 f = line.point + Vector2Dot(c.centre - line.point, d) * d;
    const double b = Point2DistanceTo(f, c.centre);
    if (b > c.radius + t) {
        count = 0;
        return 0;
    }
    // With radius 5 and b = 3 the half chord is 4, and q1 is the point further along the
    // direction. When b is within t of the radius the line counts as tangent, and f is returned
    // alone even though it may be up to t off the circle.
    if (c.radius - t > b) {
        const double h = std::sqrt(c.radius * c.radius - b * b);
        q1 = f + h * d;
        q2 = f - h * d;
        count = 2;
    } else {
        q1 = f;
        count = 1;
    }
    return 1;
}

int Circle2IntersectSegment(const Circle2& c, const Segment2& seg, int& count, Point2& q1, Point2& q2,
                            double t) {
    ParametricLine2 line;
    line.point = seg.start;
    Vector2 d = seg.end - seg.start;
    const double len = Vector2Length(d);
    // A segment of zero length gets an arbitrary direction so that the line is defined. The
    // segment test below then keeps only hits at that one point.
    line.direction = len > 0.0 ? ScaleVector2(1.0 / len, d) : Vector2(1.0, 0.0);
    int n = 0;
    Point2 a;
    Point2 b;
    count = 0;
    if (!Circle2IntersectLine(c, line, n, a, b, t)) {
        return 0;
    }
    if (SegmentHolds(seg, a, GeomTolerance)) {
        q1 = a;
        ++count;
    }
    // If the first hit was off the segment, the second one moves into q1, so a single result is
    // always found in q1.
    if (n > 1 && SegmentHolds(seg, b, GeomTolerance)) {
        (count == 0 ? q1 : q2) = b;
        ++count;
    }
    return count > 0 ? 1 : 0;
}

int Circle2TangentAt(const Circle2& c, const Point2& p, ParametricLine2& out, double t) {
    if (!Circle2ContainsPoint(c, p, t)) {
        return 0;
    }
    Vector2 r = p - c.centre;
    const double len = Vector2Length(r);
    if (len <= 0.0) {
        return 0;  // a zero radius has no tangent direction
    }
    out.point = p;
    // The perpendicular turns the radius to the left, so the tangent runs counter-clockwise.
    out.direction = Vector2Perp(ScaleVector2(1.0 / len, r));
    return 1;
}

Arc2 Arc2Default() {
    return Arc2();
}

Point2 Arc2GetCentre(const Arc2& a) {
    return a.circle.centre;
}

double Arc2GetRad(const Arc2& a) {
    return a.circle.radius;
}

double Arc2GetStart(const Arc2& a) {
    return a.start;
}

double Arc2GetEnd(const Arc2& a) {
    return a.end;
}

Circle2 Arc2CircleFromPoints(const Point2& p, const Point2& q, double k) {
    const Point2 m = Lerp2(p, q, 0.5);
    Vector2 dir = q - p;
    const double len = Vector2Length(dir);
    dir = len > 0.0 ? ScaleVector2(1.0 / len, dir) : dir;
    // For p = (0, 0), q = (8, 0) and k = 3 the midpoint is (4, 0), the centre (4, -3) and the
    // radius 5. With k = 0 the chord is a diameter. Equal points leave dir zero, so the centre
    // falls on p with radius 0.
    const Point2 centre = m - k * Vector2Perp(dir);
    return Circle2{centre, Point2DistanceTo(p, centre)};
}

Arc2 Arc2FromPoints(const Point2& p, const Point2& q, double k) {
    Arc2 a;
    a.circle = Arc2CircleFromPoints(p, q, k);
    // Read counter-clockwise, the arc takes the long way round for either sign of k. In the
    // example k = 3 and a chord of 8 give about 254 degrees; without the swap, k = -3 would give
    // the remaining 106. With k = 0 it is a half circle.
    const Point2& s = k < 0.0 ? q : p;
    const Point2& e = k < 0.0 ? p : q;
    a.start = Vector2Angle(s - a.circle.centre);
    a.end = Vector2Angle(e - a.circle.centre);
    return a;
}

// --- Ellipse2 ------------------------------------------------------------------------------------------

Ellipse2 EllipseFromCircle(const Circle3& c, const Plane& view) {
    const Frame f = FrameOf(view);
    Ellipse2 e;
    e.centre = FramePoint(f, c.centre);
    e.major = c.radius;
    const Vector3 nc = Vector3Unit(c.normal);
    const double cosine = Vector3Dot(view.normal, nc);
    // This is the direction shared by the circle's plane and the view plane. A diameter along it
    // keeps its length, so it is the major axis; the one across it shrinks by the cosine of the
    // tilt. Radius 4 tilted by 60 degrees gives major 4 and minor 2.
    const Vector3 along = Vector3Cross(nc, view.normal);
    const Vector2 dir = FrameVector(f, along);
    const double len = Vector2Length(dir);
    // Seen face-on, the cross product vanishes and no direction is preferred, so the frame's x
    // axis is used and both radii stay equal.
    if (AbsValue(AbsValue(cosine) - 1.0) <= GeomTolerance || Vector3Length(along) <= GeomTolerance ||
        len <= 0.0) {
        e.direction = Vector2(1.0, 0.0);
        e.minor = c.radius;
        return e;
    }
    e.direction = ScaleVector2(1.0 / len, dir);
    e.minor = c.radius * AbsValue(cosine);
    return e;
}

Vector2 EllipseMinorDirection(const Ellipse2& e) {
    return Vector2Perp(e.direction);
}

int EllipseContainsPoint(const Ellipse2& e, const Point2& p, double t) {
    // Compare p with the curve point at the same parametric angle; exact on the curve.
    const Vector2 w = p - e.centre;
    const Vector2 mdir = EllipseMinorDirection(e);
    // Dividing by the radii maps the ellipse onto the unit circle, where r is the distance from
    // the centre. The distance tested below is to a curve point that need not be the nearest, so
    // it can only overstate the true distance.
    const double u = e.minor > 0.0 ? Vector2Dot(w, mdir) / e.minor : 0.0;
    const double v = e.major > 0.0 ? Vector2Dot(w, e.direction) / e.major : 0.0;
    const double r = std::sqrt(u * u + v * v);
    // At the centre there is no angle to compare, and the curve comes closest at the minor radius.
    if (r <= 0.0) {
        return e.minor <= t ? 1 : 0;
    }
    const Point2 q = e.centre + (e.minor * u / r) * mdir + (e.major * v / r) * e.direction;
    return Point2DistanceTo(p, q) <= t ? 1 : 0;
}

Matrix33 EllipseToMatrix33(const Ellipse2& e) {
    const Vector2 m = EllipseMinorDirection(e);
    const Vector2 d = e.direction;
    return Mat33(m.x * e.minor, d.x * e.major, e.centre.x, m.y * e.minor, d.y * e.major, e.centre.y, 0.0, 0.0,
                 1.0);
}

void EllipseNearestPoint(const Ellipse2& e, Point2& out, const Point2& p, double t) {
    // The floor keeps a small margin even for t = 0. A point already on the curve is returned as
    // it is, without solving the quartic.
    const double tol = MaxReal(t, EllipseMinTolerance);
    if (EllipseContainsPoint(e, p, tol)) {
        out = p;
        return;
    }
    const Vector2 a = ScaleVector2(e.major, e.direction);
    const Vector2 b = ScaleVector2(e.minor, EllipseMinorDirection(e));
    const Vector2 w = p - e.centre;
    const double wl = Vector2Length(w);
    const double aw = Vector2Dot(a, w);
    const double bw = Vector2Dot(b, w);
    // On the minor axis the quartic's root would sit at the edge of the search interval, so the
    // axis end is taken directly. This test must come before the major-axis one: the centre gives
    // w = 0, passes here and gets a minor end, which is the nearer kind.
    if (AbsValue(aw) <= tol * wl) {
        out = bw >= 0.0 ? e.centre + b : e.centre - b;
        return;
    }
    if (AbsValue(bw) <= tol * wl) {
        out = aw >= 0.0 ? e.centre + a : e.centre - a;
        return;
    }
    const double a1 = -aw;
    const double b1 = -bw;
    const double diff = e.minor * e.minor - e.major * e.major;
    // The nearest point cos(theta) a + sin(theta) b has p - point perpendicular to the tangent.
    // Substituting u = tan(theta / 2) turns that condition into this quartic. For major 2, minor 1
    // and p at 3 along the major and 2 along the minor axis, aw = 6, bw = 2 and diff = -3, giving
    // -2 + 6u + 18u^3 + 2u^4. It is -2 at 0 and 24 at 1, so a root lies between.
    Polynomial poly;
    PolynomialInit(poly, 4);
    poly.c[0] = b1;
    poly.c[1] = 2.0 * (diff - a1);
    poly.c[2] = 0.0;
    poly.c[3] = 2.0 * (-diff - a1);
    poly.c[4] = -b1;
    // On the half of the ellipse away from a, |u| exceeds 1. Reversing the coefficients and
    // negating the odd ones replaces u by -1/u, so the root is again sought in [-1, 1].
    const int farSide = aw <= 0.0;
    if (farSide) {
        PolynomialReverse(poly);
        PolynomialNegateOdd(poly);
    }
    double o = 0.0;
    // Without a root, p is returned unchanged and so does not lie on the ellipse.
    if (!PolynomialNewtonRoot(poly, o, -1.0, 1.0, GeomTolerance)) {
        out = p;
        return;
    }
    // For a point inside the evolute the half turn holds more than one foot of a normal, and Newton may
    // settle on one in the other quadrant (not the nearest). The nearest lies in p's quadrant: the sine of
    // its angle has the sign of b.w, and sine = 2u/(1 + u^2) (or -2o/(1 + o^2) after the transform).
    const double sineSign = farSide ? -o : o;
    if (sineSign * bw < 0.0) {
        // The transform flips the sign of the root on the far side, so the wanted half of the
        // interval flips too: bw > 0 searches [0, 1] on the near side and [-1, 0] on the far side.
        const int wantPositive = (bw > 0.0) != farSide;
        // A separate variable is needed because PolynomialNewtonRoot writes its output even when
        // it fails; the first root is kept in that case.
        double q = 0.0;
        if (PolynomialNewtonRoot(poly, q, wantPositive ? 0.0 : -1.0, wantPositive ? 1.0 : 0.0,
                                 GeomTolerance)) {
            o = q;
        }
    }
    const double den = 1.0 + o * o;
    double cosine;
    double sine;
    if (farSide) {
        // u = -1/o, written so that o = 0 (theta = pi) needs no division.
        cosine = (o * o - 1.0) / den;
        sine = -2.0 * o / den;
    } else {
        cosine = (1.0 - o * o) / den;
        sine = 2.0 * o / den;
    }
    out = e.centre + cosine * a + sine * b;
}

// --- Conic2 --------------------------------------------------------------------------------------------

double ConicValue(const Conic2& q, const Point2& p) {
    return q.A * p.x * p.x + q.B * p.x * p.y + q.C * p.y * p.y + q.D * p.x + q.E * p.y + q.F;
}

Vector2 ConicGrad(const Conic2& q, const Point2& p) {
    return Vector2(2.0 * q.A * p.x + q.B * p.y + q.D, q.B * p.x + 2.0 * q.C * p.y + q.E);
}

// Along p + s d the conic's value is a s^2 + 2 b s + c. This is a, ConicMixed is b (half the
// linear coefficient) and ConicValue at p is c.
double ConicQuadratic(const Conic2& q, const Vector2& d) {
    return q.A * d.x * d.x + q.B * d.x * d.y + q.C * d.y * d.y;
}

double ConicMixed(const Conic2& q, const Point2& p, const Vector2& d) {
    return q.A * p.x * d.x + q.C * p.y * d.y + 0.5 * (q.B * (p.x * d.y + p.y * d.x) + q.D * d.x + q.E * d.y);
}

// Value divided by gradient length approximates the distance to the curve. For the unit circle and
// p = (1.1, 0) that is 0.21 / 2.2, about 0.095 against a true 0.1. Written as a product, it needs
// no division where the gradient is zero.
int ConicOnCurve(const Conic2& q, const Point2& p, double t) {
    return AbsValue(ConicValue(q, p)) <= t * Vector2Length(ConicGrad(q, p)) ? 1 : 0;
}

int ConicIntersectLine(const Conic2& q, const ParametricLine2& line, int& count, Point2& q1, Point2& q2,
                       double t) {
    count = 0;
    const Vector2 d = line.direction;
    const double a = ConicQuadratic(q, d);
    const double scale = (AbsValue(q.A) + AbsValue(q.B) + AbsValue(q.C)) * Vector2Dot(d, d);
    // The limit is relative to the coefficients, so scaling the whole equation changes nothing.
    // The negated comparison also rejects a zero direction and NaN.
    if (!(AbsValue(a) > ConicDegenerateEpsilon * scale)) {
        return 0;  // parallel to an asymptote or a degenerate conic: no finite pair of points
    }
    const double b = ConicMixed(q, line.point, d);
    const double c = ConicValue(q, line.point);
    // Because b is half the linear coefficient, the factors 4 and 2 of the usual formula drop out.
    // For x^2 + y^2 = 25 and the line from (0, 3) along (1, 0), a = 1, b = 0 and c = -16, so the
    // points are (-4, 3) and (4, 3).
    const double disc = b * b - a * c;
    // No tolerance applies here, unlike in Circle2IntersectLine: a line that narrowly misses gives
    // no point. t only merges two close points.
    if (disc < 0.0) {
        return 0;
    }
    const double g = std::sqrt(disc);
    q1 = line.point + (-(g + b) / a) * d;
    q2 = line.point + ((g - b) / a) * d;
    count = Point2DistanceTo(q1, q2) < t ? 1 : 2;
    return 1;
}

// The mixed terms are halved because each appears twice in the symmetric matrix; (x, y, 1)
// multiplied in from both sides gives ConicValue.
Matrix33 ConicToMatrix33(const Conic2& q) {
    return Mat33(q.A, q.B / 2.0, q.D / 2.0, q.B / 2.0, q.C, q.E / 2.0, q.D / 2.0, q.E / 2.0, q.F);
}

// Reads only the diagonal and the entries above it, so m has to be symmetric.
Conic2 ConicFromMatrix33(const Matrix33& m) {
    Conic2 q;
    q.A = m.m[0];
    q.B = 2.0 * m.m[1];
    q.C = m.m[4];
    q.D = 2.0 * m.m[2];
    q.E = 2.0 * m.m[5];
    q.F = m.m[8];
    return q;
}

// A point lies on the image when its preimage lies on q, hence inverse-transpose times matrix
// times inverse. m must be invertible. Doubling the unit circle gives x^2 / 4 + y^2 / 4 - 1 = 0,
// the circle of radius 2.
Conic2 ConicTransform(const Conic2& q, const Matrix33& m) {
    Matrix33 inv;
    Matrix33 invT;
    Matrix33 tmp;
    const Matrix33 qm = ConicToMatrix33(q);
    Matrix33Inverse(&m, &inv);
    Matrix33Transpose(&inv, &invT);
    Matrix33Multiply(&tmp, &invT, &qm);
    // tmp is both output and first operand, so Matrix33Multiply has to allow that overlap.
    Matrix33Multiply(&tmp, &tmp, &inv);
    return ConicFromMatrix33(tmp);
}

Conic2 ConicFromCircle2Transformed(const Circle2& c, const Matrix33& m) {
    Conic2 q;
    q.A = 1.0;
    q.B = 0.0;
    q.C = 1.0;
    // These are the coefficients of (x - cx)^2 + (y - cy)^2 - r^2 multiplied out.
    q.D = -2.0 * c.centre.x;
    q.E = -2.0 * c.centre.y;
    q.F = c.centre.x * c.centre.x + c.centre.y * c.centre.y - c.radius * c.radius;
    return ConicTransform(q, m);
}

Conic2 ConicFromCircle(const Circle3& c, const Plane& view) {
    const Frame own = FrameOf(Circle3Plane(c));
    const Frame v = FrameOf(view);
    const Vector2 x = FrameVector(v, own.x);
    const Vector2 y = FrameVector(v, own.y);
    const Point2 o = FramePoint(v, own.origin);
    // Maps coordinates in the circle's own frame to the view frame. Its determinant is the cosine
    // between the two normals, so the circle must not be edge-on.
    const Matrix33 m = Mat33(x.x, y.x, o.x, x.y, y.y, o.y, 0.0, 0.0, 1.0);
    const Vector3 w = c.centre - own.origin;
    return ConicFromCircle2Transformed(
        Circle2Init(Point2(Vector3Dot(w, own.x), Vector3Dot(w, own.y)), c.radius), m);
}

// Both radii must be non-zero, or the matrix that maps the unit circle to the ellipse has no
// inverse.
Conic2 ConicFromEllipse(const Ellipse2& e) {
    return ConicFromCircle2Transformed(Circle2Init(Point2(0.0, 0.0), 1.0), EllipseToMatrix33(e));
}

Conic2& ConicAssign(Conic2& dst, const Conic2& src) {
    dst = src;
    return dst;
}

// --- Polynomial ----------------------------------------------------------------------------------------

int PolynomialInit(Polynomial& p, int n) {
    p = Polynomial();
    if (n < 0 || n > PolynomialMaxDegree) {
        return 0;
    }
    p.degree = n;
    p.c[n] = 1.0;
    return 1;
}

double PolynomialValue(const Polynomial& p, double x, double* derivative) {
    double v = 0.0;
    double dv = 0.0;
    for (int i = p.degree; i >= 0; --i) {
        // The derivative step needs the value from before this round, so it must come first. For 2
        // + 3x + x^2 at x = 2 the value runs 1, 5, 12 and the derivative 0, 1, 7.
        dv = dv * x + v;
        v = v * x + p.c[i];
    }
    if (derivative != nullptr) {
        *derivative = dv;
    }
    return v;
}

namespace {

// Dropped coefficients are set to exact zero, which keeps the rule that nothing above the degree
// is non-zero. The degree stops at 0 even for the zero polynomial.
void LowerDegree(Polynomial& p) {
    while (p.degree > 0 && AbsValue(p.c[p.degree]) <= PolynomialTinyCoefficient) {
        p.c[p.degree] = 0.0;
        --p.degree;
    }
    if (p.degree == 0 && AbsValue(p.c[0]) <= PolynomialTinyCoefficient) {
        p.c[0] = 0.0;
    }
}

}  // namespace

void PolynomialReverse(Polynomial& p) {
    // Negligible leading coefficients are dropped first, so 2 + 0x + 0x^2 reverses to the constant 2
    // rather than to 2x^2; the reversal can expose new negligible leading coefficients, dropped after.
    LowerDegree(p);
    // Swapping from both ends turns each non-zero root into its reciprocal: 1 + 2x + 3x^2 becomes
    // 3 + 2x + x^2.
    for (int i = 0, j = p.degree; i < j; ++i, --j) {
        const double s = p.c[i];
        p.c[i] = p.c[j];
        p.c[j] = s;
    }
    // A root at zero has no reciprocal and disappears here: x + x^2 reverses to 1 + x, of degree
    // 1.
    LowerDegree(p);
}

void PolynomialNegateOdd(Polynomial& p) {
    for (int i = 1; i <= p.degree; i += 2) {
        p.c[i] = -p.c[i];
    }
}

namespace {

// Advances x in place, so the caller sees the last estimate even on failure. It gives up after 21
// steps.
int NewtonAttempt(const Polynomial& p, double& x, double lo, double hi, double t) {
    for (int step = 0; step < 21; ++step) {
        double d = 0.0;
        const double v = PolynomialValue(p, x, &d);
        // The tangent line at x must cross zero inside [lo, hi].
        const double atLo = v + d * (lo - x);
        const double atHi = v + d * (hi - x);
        // This keeps each next estimate inside [lo, hi]. With a zero slope it holds only when the
        // value is zero too, and then the next test returns, so the division below never has a
        // zero divisor.
        const int crosses = d >= 0.0 ? (atLo <= 0.0 && atHi >= 0.0) : (atLo >= 0.0 && atHi <= 0.0);
        if (!crosses) {
            return 0;
        }
        // Accepts x when the next step would be no longer than t, so t is a tolerance on x and not
        // on the polynomial's value.
        if (AbsValue(v) <= t * AbsValue(d)) {
            return 1;
        }
        x -= v / d;
    }
    return 0;
}

}  // namespace

int PolynomialNewtonRoot(const Polynomial& p, double& out, double lo, double hi, double t) {
    // With several roots in the interval, the one reached from lo is taken, and hi is tried only
    // if that attempt fails. The result can therefore differ from the root the caller wants, which
    // is why EllipseNearestPoint checks the sign afterwards.
    double x = lo;
    if (NewtonAttempt(p, x, lo, hi, t)) {
        out = x;
        return 1;
    }
    x = hi;
    const int found = NewtonAttempt(p, x, lo, hi, t);
    out = x;
    return found;
}

}  // namespace drafter
