// Geometry helpers of the kernel bridge.
#include "modelling/display/bridge_geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/tolerance.h"
#include "modelling/display/plane_fit.h"

namespace drafter {
namespace bridge_geometry_detail {

// The mean of the three axis lengths gives the uniform scale.
constexpr double kScaleMeanFactor = 1.0 / 3.0;
// The axis angle of a conic whose axis cannot be told from its coefficients (a circle).
constexpr double kConicFixedAngle = QuarterTurn;
constexpr double kHalf = 0.5;

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
double Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Length(const Vector3& v) {
    return std::sqrt(Dot(v, v));
}
// A zero vector comes back unchanged instead of being divided by zero, so the result is not
// certain to have length 1.
Vector3 Unit(const Vector3& v) {
    const double length = Length(v);
    return length > 0.0 ? Vector3(v.x / length, v.y / length, v.z / length) : v;
}
Vector3 AsVector(const Point3& p) {
    return Vector3(p.x, p.y, p.z);
}

// The eccentric parameter of the direction at polar angle phi on an ellipse with axis angle theta.
double EllipseParameter(double phi, double theta, double ratio) {
    // A point at parameter t is (a cos t, ratio a sin t) in the axis frame, so tan t is the
    // tangent of the polar angle divided by the ratio. With ratio 0.5 and a direction 45 degrees
    // from the axis, t is about 63.4 degrees.
    double t = std::atan2(std::sin(phi - theta), ratio * std::cos(phi - theta));
    if (t < 0.0) t += FullTurn;
    return t;
}

// Looks at x and y only and shifts negative results by a full turn, so that angles can be sorted
// from 0 upwards.
double PolarAngle(const Point3& p) {
    double a = std::atan2(p.y, p.x);
    if (a < 0.0) a += FullTurn;
    return a;
}

}  // namespace bridge_geometry_detail

namespace bgd = bridge_geometry_detail;

// --- Kernel transform ----------------------------------------------------------------------------------

int KernelTransformFromMatrix(const Matrix44* m, KernelTransform* out) {
    *out = KernelTransform();
    Point3 column[4];
    for (int i = 0; i < 4; ++i) GetMatrixColumn(&column[i], m->Data(), i);
    const double e = kBridgeTolerance;
    const double l0 = bgd::Length(bgd::AsVector(column[0]));
    const double l1 = bgd::Length(bgd::AsVector(column[1]));
    const double l2 = bgd::Length(bgd::AsVector(column[2]));
    const double s = (l0 + l1 + l2) * bgd::kScaleMeanFactor;
    // Stops a matrix that shrinks everything to nothing before the division by s below.
    if (s <= e) return kModelFailed;
    // The deviation is measured relative to the scale. Lengths 2, 2, 2 give s = 2 and pass;
    // lengths 1, 1, 4 also give s = 2, but the deviations 1 + 1 + 2 divided by 2 are far above the
    // tolerance.
    if ((std::fabs(s - l0) + std::fabs(s - l1) + std::fabs(s - l2)) / s > e) return kModelFailed;
    // Rigid part: the unit x axis, the y axis made perpendicular to it, and their cross product.
    const Vector3 x = bgd::Unit(bgd::AsVector(column[0]));
    // Built from x and y, so the frame is right-handed even when the matrix mirrors. The third
    // column's direction is not used, and the mirroring is recorded in a flag further down.
    const Vector3 z = bgd::Unit(bgd::Cross(x, bgd::AsVector(column[1])));
    const Vector3 y = bgd::Cross(z, x);
    const Vector3 axes[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        out->rotation[0][c] = axes[c].x;
        out->rotation[1][c] = axes[c].y;
        out->rotation[2][c] = axes[c].z;
    }
    out->translation = bgd::AsVector(column[3]);
    // A scale within the tolerance of 1 is not stored, and without the flag KernelTransformApply
    // multiplies by exactly 1.
    if (std::fabs(s - 1.0) > e) {
        out->scale = s;
        out->flags |= kKernelTransformScaled;
    }
    // A matrix that only mirrors z has determinant -1 and yields the identity rotation with this
    // flag. Applied to (1, 2, 3), it gives (1, 2, -3).
    if (Matrix44Determinant3(m) < 0.0) out->flags |= kKernelTransformReflected;
    return kModelOk;
}

Point3 KernelTransformApply(const KernelTransform& t, const Point3& p) {
    // The order matters: the mirroring acts on z before the rotation, then come the scale and last
    // the translation, which is not scaled.
    const double z = (t.flags & kKernelTransformReflected) ? -p.z : p.z;
    const double s = (t.flags & kKernelTransformScaled) ? t.scale : 1.0;
    const double v[3] = {p.x, p.y, z};
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = s * (t.rotation[i][0] * v[0] + t.rotation[i][1] * v[1] + t.rotation[i][2] * v[2]);
    return Point3(r[0] + t.translation.x, r[1] + t.translation.y, r[2] + t.translation.z);
}

// --- Lines, planes and boxes ---------------------------------------------------------------------------

int SegmentClipToBox(const Point3& a, const Point3& b, const Point3& low, const Point3& high, Point3* near,
                     Point3* far, int* hit, int mode) {
    const double e = kBridgeTolerance;
    const Vector3 d = b - a;
    // The mode decides which ends limit the interval from the outset: both for a segment, the
    // start for a ray, neither for any other mode.
    bool hasLower = mode == kClipSegment || mode == kClipRay;
    bool hasUpper = mode == kClipSegment;
    // Parameters run from 0 at a to 1 at b, widened a little so that a segment just touching the
    // box still hits.
    double lower = -e, upper = 1.0 + e;
    const double da[3] = {d.x, d.y, d.z};
    const double aa[3] = {a.x, a.y, a.z};
    const double lo[3] = {low.x, low.y, low.z};
    const double hi[3] = {high.x, high.y, high.z};
    bool outside = false;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(da[i]) <= e) {
            // Parallel to this slab: no limit on the interval, but a line beside the slab misses the box.
            if (aa[i] < lo[i] - e || aa[i] > hi[i] + e) outside = true;
            continue;
        }
        double entry = (lo[i] - aa[i]) / da[i];
        double exit = (hi[i] - aa[i]) / da[i];
        // A line running towards smaller coordinates meets the high side first, so the two are put
        // in order.
        if (entry > exit) std::swap(entry, exit);
        // An end that has no limit yet takes the slab's value as it is; after that the interval
        // can only shrink. From (0, 0, 0) to (4, 0, 0) against a box spanning 1 to 2 in x and -1
        // to 1 in y and z, the interval is 0.25 to 0.5, so near is (1, 0, 0) and far is (2, 0, 0).
        lower = hasLower ? std::max(lower, entry) : entry;
        upper = hasUpper ? std::min(upper, exit) : exit;
        hasLower = hasUpper = true;
    }
    *hit = (!outside && hasLower && hasUpper && upper >= lower) ? 1 : 0;
    // The two points are written on a hit only. When a and b coincide, no slab sets a limit, so a
    // point inside the box hits in segment mode but not as a ray or line.
    if (*hit) {
        *near = a + d * lower;
        *far = a + d * upper;
    }
    return *hit;
}

// The line runs through p along d, and the plane through q has the normal n. The caller must make
// sure that n and d are not perpendicular, since their dot product is the divisor. Neither vector
// needs unit length, because the scale cancels out.
void LinePlaneMeet(const Point3& p, const Point3& q, const Vector3& n, const Vector3& d, Point3* x) {
    *x = p - d * (bgd::Dot(p - q, n) / bgd::Dot(n, d));
}

// Answers 1 when p lies behind the corner a, in the angle opposite to the one that b and c open.
// With a = (1, 1), b = (3, 0), c = (0, 3) and p at the origin, the three cross products are all -3
// and the answer is 1. Moving a out to (2, 2) gives -6, 3 and -6, so the answer is 0. A point on a
// border line gives 0.
int PointInTriangleSide(const Point3& a, const Point3& p, const Point3& b, const Point3& c) {
    const Vector3 c1 = bgd::Cross(p - a, c - a);
    const Vector3 c2 = bgd::Cross(c - a, b - a);
    const Vector3 c3 = bgd::Cross(b - a, p - a);
    const double d12 = bgd::Dot(c1, c2), d23 = bgd::Dot(c2, c3), d13 = bgd::Dot(c1, c3);
    return ((d12 > 0 && d23 > 0 && d13 > 0) || (d12 < 0 && d23 < 0 && d13 < 0)) ? 1 : 0;
}

// --- Ellipse constructions -----------------------------------------------------------------------------

int EllipseAngleOrder(const Point3 points[6], int order[3]) {
    double angle[6];
    int index[6];
    for (int i = 0; i < 6; ++i) {
        angle[i] = bgd::PolarAngle(points[i]);
        index[i] = i;
    }
    for (int pass = 0; pass < 5; ++pass) {
        bool swapped = false;
        // The index is swapped together with the angle so that each angle can still be traced to
        // its point. Each pass settles the largest remaining angle, which is why the range gets
        // shorter.
        for (int k = 0; k + 1 < 6 - pass; ++k) {
            if (angle[k] > angle[k + 1]) {
                std::swap(angle[k], angle[k + 1]);
                std::swap(index[k], index[k + 1]);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
    const Point3 centre;
    // Testing the first three is enough when the other three are their mirror images through the
    // origin, as the caller below supplies them: a dent at a point is repeated at its image.
    for (int j = 0; j < 3; ++j) {
        int at = 0;
        while (index[at] != j) ++at;
        // Adding 5 modulo 6 steps back by one and wraps from the first to the last, so the
        // neighbours are taken around the full circle.
        const int before = index[(at + 5) % 6];
        const int after = index[(at + 1) % 6];
        if (PointInTriangleSide(points[j], centre, points[before], points[after])) {
            order[0] = j;
            order[1] = before;
            order[2] = after;
            return 1;
        }
    }
    return 0;
}

int EllipseFromCentreAndThreePoints(const Point3& centre, const Point3& p0, const Point3& p1,
                                    const Point3& p2, EllipseRecord* out, double* start, double* end,
                                    int order[3]) {
    order[0] = order[1] = order[2] = -1;
    // Each choice of three among the four points is tried, and a non-zero result for one of them
    // rejects the input.
    if (PlaneFitThree(p0, p1, p2) || PlaneFitThree(p0, p2, centre) || PlaneFitThree(p0, p1, centre) ||
        PlaneFitThree(p1, p2, centre))
        return kModelFailed;
    const double e = kBridgeTolerance;
    Point3 six[6];
    const Point3 given[3] = {p0, p1, p2};
    for (int i = 0; i < 3; ++i) {
        // The offsets lose their z here and the normal below is fixed at (0, 0, 1), so the points
        // are expected in a frame where the ellipse is parallel to the xy plane.
        const Vector3 v = given[i] - centre;
        six[i] = Point3(v.x, v.y, 0.0);
        six[i + 3] = Point3(-v.x, -v.y, 0.0);
    }
    // An ellipse about the centre is convex and passes through the mirror images too, so a dent
    // among the six points means that none fits. In that case order tells the caller which points
    // were involved.
    if (EllipseAngleOrder(six, order)) return kModelFailed;
    // The central conic A x^2 + B xy + C y^2 = 1 (F = -1) through the three points (Cramer's rule).
    double row[3][3];
    for (int i = 0; i < 3; ++i) {
        row[i][0] = six[i].x * six[i].x;
        row[i][1] = six[i].x * six[i].y;
        row[i][2] = six[i].y * six[i].y;
    }
    auto det = [](double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(row);
    if (std::fabs(d) <= e * e) return kModelFailed;
    double coefficient[3];
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        // Column k is replaced by the right-hand side, which is 1 in each of the three equations.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = j == k ? 1.0 : row[i][j];
        coefficient[k] = det(m) / d;
    }
    const double A = coefficient[0], B = coefficient[1], C = coefficient[2], F = -1.0;
    double theta = std::fabs(A - C) > e ? 0.5 * std::atan2(B, A - C) : bgd::kConicFixedAngle;
    // The value of the conic's quadratic form in the direction th. Its reciprocal is the squared
    // distance from the centre to the curve in that direction.
    auto along = [&](double th) {
        const double c = std::cos(th), s = std::sin(th);
        return A * c * c + B * c * s + C * s * s;
    };
    double Ap = along(theta), Cp = along(theta + QuarterTurn);
    // The axis at theta is to be the major one: the smaller coefficient.
    if (Ap > Cp) {
        theta += QuarterTurn;
        std::swap(Ap, Cp);
    }
    if (std::fabs(Ap) <= e || std::fabs(Cp) <= e) return kModelFailed;
    // A negative coefficient, as a hyperbola has, makes its quotient negative and is caught here
    // together with axes that are too short, before the square roots.
    if (-F / Ap < e * e || -F / Cp < e * e) return kModelFailed;
    const double a = std::sqrt(-F / Ap);
    const double ratio = std::sqrt(-F / Cp) / a;
    out->centre = centre;
    out->normal = Vector3(0, 0, 1);
    out->majorAxis = Vector3(a * std::cos(theta), a * std::sin(theta), 0.0);
    out->ratio = ratio;
    const double t0 = bgd::EllipseParameter(bgd::PolarAngle(six[0]), theta, ratio);
    double t1 = bgd::EllipseParameter(bgd::PolarAngle(six[1]), theta, ratio);
    double t2 = bgd::EllipseParameter(bgd::PolarAngle(six[2]), theta, ratio);
    // Both are lifted to lie at or after t0, so that comparing them tells which point comes first
    // when walking on from p0.
    if (t1 < t0) t1 += FullTurn;
    if (t2 < t0) t2 += FullTurn;
    // When p2 comes before p1, the arc through p1 has to run from p2 round to p0. Parameters of
    // 10, 200 and 100 degrees for p0, p1 and p2 give a start of 100 and an end of 370.
    if (t1 >= t2) {
        *start = t2 > FullTurn ? t2 - FullTurn : t2;
        *end = t0 < *start ? t0 + FullTurn : t0;
    } else {
        *start = t0;
        *end = t2;
    }
    return kModelOk;
}

int EllipseFromDiameterAndPoint(const Point3 points[3], int i, int j, int axisPoint, int thirdPoint,
                                EllipseRecord* out, double* start, double* end) {
    const double e = kBridgeTolerance;
    // The points i and j are opposite ends of a diameter, so the centre is halfway between them.
    const Point3 centre((points[i].x + points[j].x) * bgd::kHalf, (points[i].y + points[j].y) * bgd::kHalf,
                        (points[i].z + points[j].z) * bgd::kHalf);
    Point3 local[3];
    for (int k = 0; k < 3; ++k) {
        const Vector3 v = points[k] - centre;
        local[k] = Point3(v.x, v.y, 0.0);
    }
    const Vector3 axis = bgd::AsVector(local[axisPoint]);
    const double a = bgd::Length(axis);
    if (a <= e) return kModelFailed;
    const double beta = bgd::PolarAngle(local[axisPoint]);
    // An axis frame in the xy plane, with across a quarter turn counter-clockwise from along.
    const Vector3 along(axis.x / a, axis.y / a, 0.0), across(-along.y, along.x, 0.0);
    const double u = bgd::Dot(bgd::AsVector(local[thirdPoint]), along);
    const double v = bgd::Dot(bgd::AsVector(local[thirdPoint]), across);
    // A third point on the axis line says nothing about the other axis, and v is a divisor below.
    if (std::fabs(v) <= e) return kModelFailed;
    // Solves (u / a)^2 + h v^2 = 1 for h, the reciprocal square of the other half axis. With a =
    // 2, u = 0 and v = 1, h is 1 and the ratio is 0.5.
    const double h = (1.0 - (u / a) * (u / a)) / (v * v);
    // A third point as far along the axis as its end, or farther, makes h zero or negative, and no
    // ellipse passes through it.
    if (h < e * e) return kModelFailed;
    const double ratio = std::sqrt(1.0 / h) / a;
    out->centre = centre;
    out->normal = Vector3(0, 0, 1);
    out->majorAxis = axis;
    out->ratio = ratio;
    double t0 = bgd::EllipseParameter(bgd::PolarAngle(local[0]), beta, ratio);
    double t1 = bgd::EllipseParameter(bgd::PolarAngle(local[1]), beta, ratio);
    double t2 = bgd::EllipseParameter(bgd::PolarAngle(local[2]), beta, ratio);
    if (t0 < 0.0) t0 += FullTurn;
    if (t1 < t0) t1 += FullTurn;
    if (t2 < t0) t2 += FullTurn;
    // Of the two runs between points 0 and 2, the one through point 1 (a diameter's ends alone leave
    // either half possible).
    if (t1 < t2) {
        *start = t0;
        *end = t2;
    } else {
        *start = t2;
        *end = t0 + FullTurn;
    }
    return kModelOk;
}

int EllipseFromConjugateDirections(const Point3& p, const Vector3& q, const Vector3& d, const Point3& r,
                                   const Vector3& u, const Vector3& w, Point3* end1, Point3* end2,
                                   double* angle) {
    const double e = kBridgeTolerance;
    const Vector3 n = bgd::Unit(bgd::Cross(u, w));
    // Works only when d lies in the plane of u and w, so that the curve is seen edge-on, and when
    // d is not parallel to the target plane. Otherwise the result is 0 and the outputs stay
    // untouched.
    if (std::fabs(bgd::Dot(n, d)) > e || std::fabs(bgd::Dot(d, q)) <= e) return 0;
    Point3 centre;
    LinePlaneMeet(r, p, q, d, &centre);
    const double k = 1.0 / bgd::Dot(d, q);
    // Takes away the part along d that sticks out of the plane with normal q, which leaves a
    // vector lying in that plane.
    const Vector3 s = w - d * (bgd::Dot(w, q) * k);
    const Vector3 m = u - d * (bgd::Dot(u, q) * k);
    *angle = std::atan2(bgd::Length(s), bgd::Length(m));
    const Vector3 offset = m * std::cos(*angle) + s * std::sin(*angle);
    *end1 = centre + offset;
    *end2 = centre - offset;
    return 1;
}

void EllipseAxesFromConjugate(const Point3& p, const Vector3& q, const Vector3& d, Point3* r, Vector3* u,
                              Vector3* w) {
    const double e = kBridgeTolerance;
    // The point is read and written through the same pointer; LinePlaneMeet works out its whole
    // expression before it assigns.
    LinePlaneMeet(*r, p, q, d, r);
    const double k = 1.0 / bgd::Dot(d, q);
    Vector3 m = *u - d * (bgd::Dot(*u, q) * k);
    Vector3 s = *w - d * (bgd::Dot(*w, q) * k);
    // The longer vector becomes m, so that the early return for perpendicular vectors already has
    // the major axis in u.
    if (bgd::Length(s) > bgd::Length(m)) std::swap(m, s);
    const Vector3 x = bgd::Unit(m);
    // The projected m lies in the plane, so q, x and y are mutually perpendicular and y lies in
    // the plane too.
    const Vector3 y = bgd::Unit(bgd::Cross(q, x));
    const double mx = bgd::Length(m);
    const double sx = bgd::Dot(s, x), sy = bgd::Dot(s, y);
    // Without a component of s along m, the two are already the axes and nothing needs turning.
    if (std::fabs(sx) <= e) {
        *u = m;
        *w = s;
        return;
    }
    // The point of the curve m cos t + s sin t at angle t, in the frame and in world.
    auto at = [&](double t) {
        const double fx = mx * std::cos(t) + sx * std::sin(t), fy = sy * std::sin(t);
        return x * fx + y * fy;
    };
    // The projected vectors are parallel, so the ellipse has collapsed to a segment. Its half
    // length is the square root of mx^2 + sx^2, reached at this angle, and the second axis is
    // zero.
    if (std::fabs(sy) <= e) {
        *u = at(std::atan2(sx, mx));
        *w = Vector3();
        return;
    }
    // |P(t)| is extreme where tan 2t = 2 mx sx / (mx^2 - sx^2 - sy^2).
    const double denominator = mx * mx - sx * sx - sy * sy;
    const double tau = std::fabs(denominator) <= e * e && std::fabs(mx * sx) <= e * e
                           ? bgd::kConicFixedAngle
                           : 0.5 * std::atan2(2.0 * mx * sx, denominator);
    // The two extremes lie a quarter turn of the parameter apart. For mx = 2, sx = 1, sy = 1, tau
    // is about 31.7 degrees and the half axes are about 2.29 and 0.87. Their product is mx times
    // sy, which is 2.
    const Vector3 first = at(tau), second = at(tau + QuarterTurn);
    // The angle alone does not settle which extreme is the longer one, so the lengths decide and u
    // receives the major axis.
    if (bgd::Length(first) >= bgd::Length(second)) {
        *u = first;
        *w = second;
    } else {
        *u = second;
        *w = first;
    }
}

}  // namespace drafter
