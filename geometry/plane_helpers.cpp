// Plane geometry helpers: implicit lines, bulge arcs, planar intersections, feet, the current arc and the
// translation of points between coordinate systems.
#include "geometry/plane_helpers.h"

#include <cmath>
#include <initializer_list>

#include "geometry/line_plane.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"

namespace drafter {

namespace plane_helpers_detail {

// Shared state of the arc functions: UpdateBulgeArc derives centre, radius and angles in it from
// its end points and bulge, and the angle, hit and nearest-point functions read them without
// checking the stale flags. The derived fields must therefore be brought up to date before those
// functions are called.
CurrentArcSegment g_currentArc;
ArcHitPair g_arcHits;

// Cramer's rule on a x + b y + c = 0. e is the cross product of the normals and is compared with
// their dot product, so the parallel test depends on the angle and not on how the coefficients are
// scaled. For x - 2 = 0 and y - 3 = 0, e = 1 and the hit is (2, 3). On 0, x and y stay unwritten.
int IntersectLinesWith(const Line2* l1, const Line2* l2, double factor, double* x, double* y) {
    const double e = l1->a * l2->b - l2->a * l1->b;
    // The exact test is needed beside the relative one: a line with a = b = 0 makes both products
    // zero, 0 < 0 is false, and the divisions below would run with e = 0.
    if (e == 0.0) return 0;
    if (AbsValue(e) < AbsValue(l1->a * l2->a + l1->b * l2->b) * factor) return 0;
    *x = (l2->c * l1->b - l1->c * l2->b) / e;
    *y = (l2->a * l1->c - l1->a * l2->c) / e;
    return 1;
}

// The hits of two circles (x, y, r) into out (stride three, z left alone); the tangency rule of
// IntersectCirclesHits. A touch writes the one point into both places.
int CirclesMeet(const double* c1in, const double* c2in, double* out) {
    const double* c1 = c1in;
    const double* c2 = c2in;
    // From here on c1 is the smaller circle and r2 the larger radius; the concentric test and the
    // tangency scale rely on that order.
    if (c1[2] > c2[2]) {
        c1 = c2in;
        c2 = c1in;
    }
    const double r1 = c1[2];
    const double r2 = c2[2];
    double dx = c2[0] - c1[0];
    double dy = c2[1] - c1[1];
    // Exchanging the axes puts the larger centre offset into dx, the divisor below; the loop at
    // the end exchanges the results back.
    const bool swapped = AbsValue(dx) < AbsValue(dy);
    if (swapped) {
        const double t = dx;
        dx = dy;
        dy = t;
    }
    // The larger offset is already negligible against the larger radius, so the centres count as
    // one. Identical circles also end here with 0 hits.
    if (AbsValue(dx) < r2 * CircleConcentricFactor) return 0;
    // Relative to the centre of c1, subtracting the circle equations leaves the line u = h + e v.
    // Put into u^2 + v^2 = r1^2 it gives qa v^2 + 2 qb v + h^2 - r1^2 = 0. Two circles of radius 5
    // at (0, 0) and (6, 0) have h = 3, e = 0 and disc = 16, hence v = 4 and -4 and the hits (3, 4)
    // and (3, -4).
    const double h = (r1 * r1 - r2 * r2 + dx * dx + dy * dy) / (2.0 * dx);
    const double e = -dy / dx;
    const double qa = 1.0 + e * e;
    const double qb = h * e;
    const double disc = qb * qb - qa * (h * h - r1 * r1);
    // The tangency tolerance grows with the coordinates as well as the radii, because rounding in
    // the centre differences grows with the distance from the origin.
    double largest = r2;
    for (double v : {c1[0], c1[1], c2[0], c2[1]}) largest = MaxReal(largest, AbsValue(v));
    double ys[2];
    int count;
    // Tested before the sign, so that a touch whose disc comes out slightly negative through
    // rounding still counts as one hit.
    if (AbsValue(disc) < MinReal(r1, r2) * largest * CircleTangencyFactor) {
        ys[0] = ys[1] = -qb / qa;
        count = 1;
    } else if (disc < 0.0) {
        return 0;
    } else {
        const double root = std::sqrt(disc);
        ys[0] = (-qb + root) / qa;
        ys[1] = (-qb - root) / qa;
        count = 2;
    }
    for (int i = 0; i < 2; ++i) {
        double u = h + e * ys[i];
        double v = ys[i];
        if (swapped) {
            const double t = u;
            u = v;
            v = t;
        }
        out[3 * i] = u + c1[0];
        out[3 * i + 1] = v + c1[1];
    }
    return count;
}

// A single hit fills both places, so that callers reading the pair see one point.
void HitsFrom(const double* out, int count) {
    // With count 0 the pair keeps the hits of an earlier call, so callers have to look at the
    // returned count before reading it.
    if (count >= 1) {
        g_arcHits.x1 = g_arcHits.x2 = out[0];
        g_arcHits.y1 = g_arcHits.y2 = out[1];
    }
    if (count >= 2) {
        g_arcHits.x2 = out[3];
        g_arcHits.y2 = out[4];
    }
}

// Applies the source specification (to world) or the target one (from world); -1 for a bad one.
int ApplySpec(Point3* p, const CoordSystemSpec* spec, int isPoint, bool toWorld) {
    // World is the pivot between systems: a source is applied with toWorld true, a target with
    // false. p is changed in place, and a world code leaves it as it is.
    if (spec->kind == kCoordSpecCode) {
        if (spec->code == kCoordWorld) return 0;
        if (spec->code != kCoordUser) return -1;
        const UcsTransformSet* ucs = UcsTransforms();
        // Each direction is a chain of two transforms that must be applied in index order; the
        // second takes the result of the first.
        const Transform34* steps = toWorld ? ucs->userToWorld : ucs->worldToUser;
        TransformPoint(p, p, &steps[0], isPoint);
        TransformPoint(p, p, &steps[1], isPoint);
        return 0;
    }
    if (spec->kind == kCoordSpecNormal) {
        Transform34 t;
        if (toWorld) {
            TransformFromNormal(&t, &spec->normal);
        } else {
            TransformToNormal(&t, &spec->normal);
        }
        TransformPoint(p, p, &t, isPoint);
        return 0;
    }
    return -1;
}

// Accepts exactly the specifications that ApplySpec can handle. TranslateCoordinates ignores the
// result of ApplySpec and relies on this test, so a new kind or code has to be added to both.
bool SpecValid(const CoordSystemSpec* spec) {
    if (spec->kind == kCoordSpecCode) return spec->code == kCoordWorld || spec->code == kCoordUser;
    return spec->kind == kCoordSpecNormal;
}

// World to the object coordinate system of the current arc's normal and back.
void ArcToWorld(const Point3& ocs, Point3* world) {
    Transform34 t;
    TransformFromNormal(&t, &g_currentArc.normal);
    TransformPoint(world, &ocs, &t, 1);
}

void WorldToArc(const Point3& world, Point3* ocs) {
    Transform34 t;
    TransformToNormal(&t, &g_currentArc.normal);
    TransformPoint(ocs, &world, &t, 1);
}

// PointToEye is fed UCS coordinates here, so a world point passes through the UCS plane system
// first; EyeToWorld runs the same two stages backwards.
void WorldToEye(const Point3& world, Point3* eye) {
    Point3 ucs;
    PointWorldToUcsPlane(&world, &ucs);
    PointToEye(&ucs, eye);
}

void EyeToWorld(const Point3& eye, Point3* world) {
    Point3 ucs;
    PointFromEye(&eye, &ucs);
    PointUcsPlaneToWorld(&ucs, world);
}

}  // namespace plane_helpers_detail

namespace phd = plane_helpers_detail;

// Hands out the shared object itself, not a copy: a caller fills the end points and bulge through
// it and then calls UpdateBulgeArc.
CurrentArcSegment* CurrentArc() {
    return &phd::g_currentArc;
}

// The pair is overwritten by the next hit function that finds something, including those called
// inside TangentCircleCentres; copy the values if they have to last.
ArcHitPair* ArcHits() {
    return &phd::g_arcHits;
}

// --- Implicit lines ----------------------------------------------------------------------------------------

void Line2FromCoords(double x1, double y1, double x2, double y2, Line2* out) {
    // (a, b) is p to q turned a quarter, so its length is the distance between the points and not
    // 1; c makes the form vanish at (x1, y1). From (0, 0) to (4, 0) the line is a = 0, b = -4, c =
    // 0. Coincident points give a = b = 0, which is no line.
    out->a = y2 - y1;
    out->b = x1 - x2;
    out->c = -(y1 * out->b + x1 * out->a);
}

void Line2FromPoints(const double* p, const double* q, Line2* out) {
    Line2FromCoords(p[0], p[1], q[0], q[1], out);
}

int Line2FromPointsChecked(const double* p, const double* q, Line2* out) {
    // Only exactly equal points are refused, and out is then left unwritten; points that merely
    // lie close together still give a line with a short normal.
    if (p[0] == q[0] && p[1] == q[1]) return -1;
    Line2FromPoints(p, q, out);
    return 0;
}

// Differs from IntersectImplicitLines only in the factor that decides when two lines count as
// parallel.
int IntersectLines2(const Line2* l1, const Line2* l2, double* x, double* y) {
    return phd::IntersectLinesWith(l1, l2, PlaneParallelFactor, x, y);
}

int IntersectImplicitLines(const Line2* l1, const Line2* l2, double* x, double* y) {
    return phd::IntersectLinesWith(l1, l2, ImplicitLineParallelFactor, x, y);
}

// The pairs define unbounded lines, so the hit may lie outside both point pairs. Only out[0] and
// out[1] are written, and nothing at all when the result is 0.
int IntersectLinesBy4Points(const double* p1, const double* p2, const double* p3, const double* p4,
                            double* out) {
    Line2 l1, l2;
    if (Line2FromPointsChecked(p1, p2, &l1) != 0 || Line2FromPointsChecked(p3, p4, &l2) != 0) return 0;
    return IntersectLines2(&l1, &l2, &out[0], &out[1]);
}

double DistanceToImplicitLine(const double* p, const Line2* line) {
    // The division is needed because the coefficients are not normalised: for a = 0, b = -4, c = 0
    // and the point (1, 3) the form gives -12, and 12 / 4 = 3. a and b must not both be zero.
    return AbsValue(line->a * p[0] + line->b * p[1] + line->c) /
           std::sqrt(line->a * line->a + line->b * line->b);
}

// Closed form of the perpendicular foot, for coefficients of any scale; a and b must not both be
// zero. For x + y - 2 = 0 and the origin, n = 2 and the foot is (1, 1). Both results are computed
// before out is written, so out may be p; out needs room for three doubles.
void FootOnImplicitLine(const double* p, const Line2* line, double* out) {
    const double a = line->a, b = line->b, c = line->c;
    const double n = a * a + b * b;
    const double x = (b * b * p[0] - a * c - a * b * p[1]) / n;
    const double y = (a * a * p[1] - a * b * p[0] - b * c) / n;
    out[0] = x;
    out[1] = y;
    out[2] = 0.0;
}

// --- Feet and nearest points on segments
// --------------------------------------------------------------------

int ClassifyFootOnSegment(const double* f, const double* a, const double* b, double tolSq) {
    // The code is 1 for a foot between the ends, 2 or 4 for one beyond a or b, and 3 or 5 for one
    // within tolerance of a or b. Equal distances count towards b. tolSq is a squared distance.
    const double da = PlanarDistanceSquared(f, a);
    const double db = PlanarDistanceSquared(f, b);
    const int base = db > da ? 2 : 4;
    if (da < tolSq || db < tolSq) return base + 1;
    // Seen from a foot between the ends, they lie in opposite directions and the product is
    // negative. With a = (0, 0) and b = (10, 0), f = (3, 0) gives -21 and code 1, while f = (-2,
    // 0) gives 24 and code 2.
    const double dot = (a[0] - f[0]) * (b[0] - f[0]) + (a[1] - f[1]) * (b[1] - f[1]);
    return dot >= 0.0 ? base : 1;
}

void NearestOnSegmentPlanar(const double* p, const double* a, const double* b, double tolSq, double* out) {
    // A segment shorter than the tolerance has no usable direction; returning a here keeps a zero
    // normal out of FootOnImplicitLine.
    if (PlanarDistanceSquared(a, b) < tolSq) {
        Point3SetXyz(out, a[0], a[1], a[2]);
        return;
    }
    Line2 line;
    Line2FromPoints(a, b, &line);
    double foot[3];
    FootOnImplicitLine(p, &line, foot);
    const int code = ClassifyFootOnSegment(foot, a, b, tolSq);
    if (code == 2 || code == 3) {
        Point3SetXyz(out, a[0], a[1], a[2]);
    } else if (code == 4 || code == 5) {
        Point3SetXyz(out, b[0], b[1], b[2]);
    } else {
        // An inner foot carries the z of 0 set by FootOnImplicitLine, whereas the clamped results
        // above take the z of their end point.
        Point3SetXyz(out, foot[0], foot[1], foot[2]);
    }
}

// segment holds the start and then the end, three doubles each. The foot lies on the unbounded
// line, so t may fall outside 0 to 1 and z is then extrapolated. For (0, 0, 0) to (10, 0, 5) and p
// = (4, 3, 9), t = 0.4 and the result is (4, 0, 2).
int PlanFootOnSegmentLine(const double* p, const double* segment, double* out) {
    const double* s = segment;
    const double* e = segment + 3;
    const double dx = e[0] - s[0];
    const double dy = e[1] - s[1];
    // The left side is a squared plan length, so PlanFootZeroLength is a squared limit too.
    if (dx * dx + dy * dy > PlanFootZeroLength) {
        Line2 line;
        Line2FromPoints(s, e, &line);
        double foot[3];
        FootOnImplicitLine(p, &line, foot);
        // The parameter of the foot along whichever of x and y the segment extends more.
        const double t = AbsValue(dx) >= AbsValue(dy) ? (foot[0] - s[0]) / dx : (foot[1] - s[1]) / dy;
        Point3SetXyz(out, foot[0], foot[1], s[2] + t * (e[2] - s[2]));
        return 1;
    }
    // Seen in plan the segment is a point, so the foot takes its x and y and the height of p. The
    // result is 1 only if the segment really rises; otherwise it has no direction at all, but out
    // is still written.
    Point3SetXyz(out, s[0], s[1], p[2]);
    return AbsValue(s[2] - e[2]) >= PlanFootRiseTolerance ? 1 : 0;
}

// Reduces the problem to two dimensions: in the system of the normal of the plane through p and
// the segment, the three points share one z, so the plan foot is also the foot in space. If no
// plane can be formed the answer is p itself, which is its own foot when it lies on the line.
void FootOnSegmentLine3(const double* p, const double* segment, double* out) {
    PlaneRecord plane;
    if (PlaneFrom3Points(&plane, segment, segment + 3, p) != 0) {
        Point3SetXyz(out, p[0], p[1], p[2]);
        return;
    }
    const Vector3 normal(plane.normal[0], plane.normal[1], plane.normal[2]);
    Transform34 to, from;
    TransformToNormal(&to, &normal);
    TransformFromNormal(&from, &normal);
    Point3 local[3];
    const Point3 pin(p[0], p[1], p[2]);
    const Point3 sin(segment[0], segment[1], segment[2]);
    const Point3 ein(segment[3], segment[4], segment[5]);
    TransformPoint(&local[0], &pin, &to, 1);
    TransformPoint(&local[1], &sin, &to, 1);
    TransformPoint(&local[2], &ein, &to, 1);
    double seg[6] = {local[1].x, local[1].y, local[1].z, local[2].x, local[2].y, local[2].z};
    Point3 foot;
    PlanFootOnSegmentLine(local[0].Data(), seg, foot.Data());
    Point3 world;
    TransformPoint(&world, &foot, &from, 1);
    Point3SetXyz(out, world.x, world.y, world.z);
}

// --- Angles and polar points -----------------------------------------------------------------------------

double AngleOfLine2(const double* p, const double* q) {
    return NormalizeAngle(ArcTangent2(q[1] - p[1], q[0] - p[0]));
}

double AngleToRecordPoint(const double* p, const double* record) {
    return AngleOfLine2(p, record);
}

// The tangents leave the direction to the centre by arcsin(r / dist) on either side. For a circle
// of radius 5 at (10, 0) seen from the origin they lie 30 degrees either side of +x. A point
// inside the circle gives 0 and leaves out unwritten.
int TangentAnglesFromPoint(const double* p, const double* circle, double* out) {
    const double dist = Distance2(p, circle);
    const double r = circle[2];
    if (dist < r) return 0;
    const double a = AngleToRecordPoint(p, circle);
    const double d = ArcSinChecked(r / dist);
    out[0] = NormalizeAngle(a + d);
    out[1] = NormalizeAngle(a - d);
    return 2;
}

void PolarCoords(double x0, double y0, double angle, double d, double* x, double* y) {
    *x = x0 + d * Cosine(angle);
    *y = y0 + d * Sine(angle);
}

void PolarPoint(const double* centre, double angle, double d, double* out) {
    PolarCoords(centre[0], centre[1], angle, d, &out[0], &out[1]);
    out[2] = 0.0;
}

// Unlike PolarPoint this keeps the z of the centre; ArcToBulge and NearestOnCurrentArcSeen depend
// on that for the elevation of their end points.
void PolarPointRecord(const double* centre, double angle, double d, double* out) {
    const double z = centre[2];
    PolarCoords(centre[0], centre[1], angle, d, &out[0], &out[1]);
    out[2] = z;
}

// --- Circles and conics
// -------------------------------------------------------------------------------------

int CircleFrom3Points(const double* p1, const double* p2, const double* p3, double* out) {
    // The perpendicular bisector of a-b: through the midpoint, along the normal of a-b; as an implicit
    // line from the midpoint to the midpoint turned a quarter.
    auto bisector = [](const double* a, const double* b, Line2* line) {
        // The second point is the midpoint plus b - a turned a quarter. For (0, 0) and (2, 0) the
        // line runs through (1, 0) and (1, 2); with (2, 2) as third point the other bisector is y
        // = 1, so the centre is (1, 1).
        const double mx = 0.5 * (a[0] + b[0]);
        const double my = 0.5 * (a[1] + b[1]);
        Line2FromCoords(mx, my, mx - (b[1] - a[1]), my + (b[0] - a[0]), line);
    };
    Line2 l1, l2;
    bisector(p1, p2, &l1);
    bisector(p2, p3, &l2);
    double cx, cy;
    // Collinear points have parallel bisectors and coincident neighbours give a line with a = b =
    // 0; both are refused here with out unwritten.
    if (!IntersectImplicitLines(&l1, &l2, &cx, &cy)) return 0;
    const double centre[2] = {cx, cy};
    out[0] = cx;
    out[1] = cy;
    out[2] = PlanarDistance(centre, p1);
    return 1;
}

void CircleConicRecord(double cx, double cy, double r, double* out) {
    // Coefficients in the order x^2, xy, y^2, x, y, 1. Centre (1, 2) and radius 3 give 1, 0, 1,
    // -2, -4, -4.
    out[0] = 1.0;
    out[1] = 0.0;
    out[2] = 1.0;
    out[3] = -2.0 * cx;
    out[4] = -2.0 * cy;
    out[5] = cx * cx + cy * cy - r * r;
}

int IntersectLineConic(const Line2* line, const double* conic, double* out) {
    double A = conic[0], B = conic[1], C = conic[2], D = conic[3], E = conic[4], F = conic[5];
    double a = line->a, b = line->b, c = line->c;
    // Without a mixed term the linear terms are removed by completing the squares; the hits move back.
    double x0 = 0.0, y0 = 0.0;
    // Each square is completed only if its quadratic coefficient is non-zero; a linear term
    // without one, as in a parabola, stays. For 1, 0, 1, -2, -4, -4 the origin moves to (1, 2) and
    // F becomes -4 - 1 - 4 = -9. A conic with a mixed term goes through the general formulas
    // unshifted.
    if (B == 0.0 && (D != 0.0 || E != 0.0)) {
        if (A != 0.0) {
            x0 = -D / (2.0 * A);
            F -= D * D / (4.0 * A);
            D = 0.0;
        }
        if (C != 0.0) {
            y0 = -E / (2.0 * C);
            F -= E * E / (4.0 * C);
            E = 0.0;
        }
        // The line has to move with the conic: a (x + x0) + b (y + y0) + c, which changes only c.
        c += a * x0 + b * y0;
    }
    // Solving for the coordinate with the larger coefficient keeps the divisor away from zero and
    // m within -1 to 1. In the other branch a = 0 means that b is zero as well, so there is no
    // line.
    const bool solveY = AbsValue(b) > AbsValue(a);
    // The line as other = m t + k in the coordinate t that stays free.
    double alpha, beta, gamma, m, k;
    if (solveY) {
        m = -a / b;
        k = -c / b;
        alpha = A + B * m + C * m * m;
        beta = B * k + 2.0 * C * m * k + D + E * m;
        gamma = C * k * k + E * k + F;
    } else {
        if (a == 0.0) return 0;
        m = -b / a;
        k = -c / a;
        alpha = A * m * m + B * m + C;
        beta = 2.0 * A * m * k + B * k + D * m + E;
        gamma = A * k * k + D * k + F;
    }
    double ts[2];
    int count;
    // Here the quadratic term drops out, as for a line parallel to the axis of a parabola, and at
    // most one hit is left. With beta zero too, the equation no longer depends on t and no single
    // point can be given.
    if (alpha == 0.0) {
        if (beta == 0.0) return 0;
        ts[0] = ts[1] = -gamma / beta;
        count = 1;
    } else {
        const double disc = beta * beta - 4.0 * alpha * gamma;
        // The touch test is relative to the larger of the two terms that form disc, and it comes
        // before the sign test so that a slightly negative disc still gives the touch.
        const double scale = MaxReal(beta * beta, AbsValue(4.0 * alpha * gamma));
        if (AbsValue(disc) <= LineConicTangencyFactor * scale) {
            ts[0] = ts[1] = -beta / (2.0 * alpha);
            count = 1;
        } else if (disc < 0.0) {
            return 0;
        } else {
            // Adding root and beta with the same sign avoids cancellation; the second root follows
            // from the product of the roots, gamma / alpha. For t^2 - 3 t + 2, q = 2 and the roots
            // are 2 / 1 = 2 and 2 / 2 = 1.
            const double q = -0.5 * (beta + (beta < 0.0 ? -1.0 : 1.0) * std::sqrt(disc));
            ts[0] = q / alpha;
            ts[1] = q != 0.0 ? gamma / q : ts[0];
            count = 2;
        }
    }
    // Only count places are written, x and y at stride three; the z places and, after a touch, the
    // second place are left alone.
    for (int i = 0; i < count; ++i) {
        const double other = m * ts[i] + k;
        out[3 * i] = (solveY ? ts[i] : other) + x0;
        out[3 * i + 1] = (solveY ? other : ts[i]) + y0;
    }
    return count;
}

int IntersectLineConicHits(const double* conic, const Line2* line) {
    double out[6];
    const int count = IntersectLineConic(line, conic, out);
    phd::HitsFrom(out, count);
    return count;
}

int IntersectLineOriginCircle(const Line2* line, double r, double* out) {
    double conic[6];
    CircleConicRecord(0.0, 0.0, r, conic);
    const int count = IntersectLineConic(line, conic, out);
    for (int i = 0; i < count; ++i) out[3 * i + 2] = 0.0;
    return count;
}

int IntersectLineCircleHits(const Line2* line, const double* circle) {
    // Moves the circle's centre to the origin by changing only c of the line. For x - 7 = 0 and a
    // circle of radius 5 at (4, 0), c becomes -3, the hits are at x = 3 with y = 4 and -4, and
    // adding the centre back gives (7, 4) and (7, -4).
    Line2 shifted = *line;
    shifted.c += line->a * circle[0] + line->b * circle[1];
    double out[6];
    const int count = IntersectLineOriginCircle(&shifted, circle[2], out);
    for (int i = 0; i < count; ++i) {
        out[3 * i] += circle[0];
        out[3 * i + 1] += circle[1];
    }
    phd::HitsFrom(out, count);
    return count;
}

int IntersectCirclesHits(const double* c1, const double* c2) {
    double out[6];
    const int count = phd::CirclesMeet(c1, c2, out);
    phd::HitsFrom(out, count);
    return count;
}

int IntersectOriginCircleCircle(double r1, const double* c2, double r2, double* out) {
    const double first[3] = {0.0, 0.0, r1};
    const double second[3] = {c2[0], c2[1], r2};
    const int count = phd::CirclesMeet(first, second, out);
    // The hits take the z of c2, but only as many places as count says.
    for (int i = 0; i < count; ++i) out[3 * i + 2] = c2[2];
    return count;
}

// --- Circles tangent to two curves
// --------------------------------------------------------------------------

namespace {

// The offsets of a curve by r: lines (kind 0) or circles (kind 1) → their count (up to 2).
struct Offset2 {
    // Selects the member that is filled: circle (x, y, radius) when non-zero, line otherwise. The
    // other one must not be read.
    int isCircle;
    Line2 line;
    double circle[3];
};

// A circle of radius r touching the curve has its centre on one of these offsets. A curve of
// radius 5 with r = 2 gives radii 7 and 3; a line gives one parallel on each side.
int CurveOffsets(const TangentCurve2* c, double r, Offset2* out) {
    if (c->isCircle) {
        int n = 0;
        out[n].isCircle = 1;
        out[n].circle[0] = c->centre[0];
        out[n].circle[1] = c->centre[1];
        out[n].circle[2] = c->radius + r;
        ++n;
        const double inner = AbsValue(c->radius - r);
        // With r nearly equal to the curve's radius the inner offset shrinks to the curve's own
        // centre and is dropped, so radius 5 with r = 5 leaves only the circle of radius 10.
        if (inner > CircleTangencyFactor * MaxReal(c->radius, r)) {
            out[n] = out[0];
            out[n].circle[2] = inner;
            ++n;
        }
        return n;
    }
    const double dx = c->q[0] - c->p[0];
    const double dy = c->q[1] - c->p[1];
    const double length = std::sqrt(dx * dx + dy * dy);
    // Written as a negated comparison so that a NaN length is refused along with zero; without
    // offsets the curve yields no centres.
    if (!(length > 0.0)) return 0;
    const double nx = -dy / length * r;
    const double ny = dx / length * r;
    for (int i = 0; i < 2; ++i) {
        const double s = i == 0 ? 1.0 : -1.0;
        out[i].isCircle = 0;
        Line2FromCoords(c->p[0] + s * nx, c->p[1] + s * ny, c->q[0] + s * nx, c->q[1] + s * ny, &out[i].line);
    }
    return 2;
}

// The hits of two offsets appended to out at count → the new count.
int OffsetHits(const Offset2& a, const Offset2& b, const double* hint, double* out, int count) {
    if (!a.isCircle && !b.isCircle) {
        double x = 0.0, y = 0.0;
        if (IntersectImplicitLines(&a.line, &b.line, &x, &y)) {
            out[2 * count] = x;
            out[2 * count + 1] = y;
            return count + 1;
        }
        // Parallel: one middle line when they coincide (the hint's foot on it), else nothing.
        const double p[2] = {hint[0], hint[1]};
        double foot[3];
        FootOnImplicitLine(p, &a.line, foot);
        // The limit for calling two offsets coincident grows with the coordinates of the foot, but
        // is based on at least 1 so that it does not vanish near the origin.
        const double scale = MaxReal(1.0, MaxReal(AbsValue(foot[0]), AbsValue(foot[1])));
        if (DistanceToImplicitLine(foot, &b.line) > CircleTangencyFactor * scale) return count;
        out[2 * count] = foot[0];
        out[2 * count + 1] = foot[1];
        return count + 1;
    }
    int hits = 0;
    if (a.isCircle && b.isCircle)
        hits = IntersectCirclesHits(a.circle, b.circle);
    else
        hits = IntersectLineCircleHits(a.isCircle ? &b.line : &a.line, a.isCircle ? a.circle : b.circle);
    // The hits arrive through the shared pair, so they are copied into out before the next pair of
    // offsets overwrites them.
    const ArcHitPair* h = ArcHits();
    if (hits >= 1) {
        out[2 * count] = h->x1;
        out[2 * count + 1] = h->y1;
        ++count;
    }
    if (hits >= 2) {
        out[2 * count] = h->x2;
        out[2 * count + 1] = h->y2;
        ++count;
    }
    return count;
}

}  // namespace

int TangentCircleCentres(const TangentCurve2* a, const TangentCurve2* b, double r, const double* hint,
                         double* out) {
    // Each centre lies where an offset of a meets an offset of b. With up to two offsets per curve
    // and two hits per pair there can be eight centres, so out must hold sixteen doubles. A null
    // hint stands for the origin.
    if (!(r > 0.0)) return 0;
    Offset2 oa[2], ob[2];
    const int na = CurveOffsets(a, r, oa);
    const int nb = CurveOffsets(b, r, ob);
    const double origin[2] = {0.0, 0.0};
    int count = 0;
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j) {
            // Two coincident middle lines give their one centre once.
            const int before = count;
            count = OffsetHits(oa[i], ob[j], hint ? hint : origin, out, count);
            if (count > before && !oa[i].isCircle && !ob[j].isCircle) {
                // Only results of two lines are compared, and exactly; the point just added sits
                // at index before, and resetting count drops it again.
                for (int k = 0; k < before; ++k)
                    if (out[2 * k] == out[2 * before] && out[2 * k + 1] == out[2 * before + 1]) {
                        count = before;
                        break;
                    }
            }
        }
    return count;
}

int TangentCurveTouchPoint(const TangentCurve2* curve, const double* centre, double* out) {
    if (!curve->isCircle) {
        Line2 line;
        Line2FromPoints(curve->p, curve->q, &line);
        double foot[3];
        // The foot is taken on the unbounded line, so it may lie beyond p or q.
        FootOnImplicitLine(centre, &line, foot);
        out[0] = foot[0];
        out[1] = foot[1];
        return 1;
    }
    const double dx = centre[0] - curve->centre[0];
    const double dy = centre[1] - curve->centre[1];
    const double d = std::sqrt(dx * dx + dy * dy);
    // When centre coincides with the curve's centre there is no direction to project along; out is
    // then unwritten and the caller skips this candidate.
    if (!(d > 0.0)) return 0;
    out[0] = curve->centre[0] + dx / d * curve->radius;
    out[1] = curve->centre[1] + dy / d * curve->radius;
    return 1;
}

int TangentCircleNearPicks(const TangentCurve2* a, const double* pickA, const TangentCurve2* b,
                           const double* pickB, double r, double* centre) {
    // The midpoint of the picks only matters for parallel lines, where it decides which point of
    // the middle line becomes the centre.
    const double hint[2] = {(pickA[0] + pickB[0]) * 0.5, (pickA[1] + pickB[1]) * 0.5};
    double centres[2 * kTangentCircleMaxCentres];
    const int count = TangentCircleCentres(a, b, r, hint, centres);
    int best = -1;
    double bestSum = 0.0;
    for (int i = 0; i < count; ++i) {
        double ta[2], tb[2];
        if (!TangentCurveTouchPoint(a, &centres[2 * i], ta) || !TangentCurveTouchPoint(b, &centres[2 * i], tb))
            continue;
        const double sum = PlanarDistanceSquared(ta, pickA) + PlanarDistanceSquared(tb, pickB);
        // The smallest sum of the two squared distances from touch point to pick wins; the strict
        // comparison keeps the earlier centre when sums are equal.
        if (best < 0 || sum < bestSum) {
            best = i;
            bestSum = sum;
        }
    }
    if (best < 0) return 0;
    centre[0] = centres[2 * best];
    centre[1] = centres[2 * best + 1];
    return 1;
}

// --- The current arc
// ------------------------------------------------------------------------------------------

void UpdateBulgeArc(int centre, int radius, int angles) {
    CurrentArcSegment& arc = phd::g_currentArc;
    // The centre is recomputed whenever anything is requested, since radius and angles are
    // measured from it. The bulge must not be zero.
    if (!centre && !radius && !angles) return;
    // The bulge is the tangent of a quarter of the included angle, so f is the cotangent of half
    // of it, and f times half the chord is the signed distance from chord to centre. For (0, 0) to
    // (2, 0) with bulge 0.5, f = 0.75 and the centre is (1, 0.75); bulge 1 gives f = 0 and the
    // chord's midpoint.
    const double f = 0.5 * (1.0 / arc.bulge - arc.bulge);
    arc.centre[0] = 0.5 * (arc.p1[0] + arc.p2[0] - f * (arc.p2[1] - arc.p1[1]));
    arc.centre[1] = 0.5 * (arc.p1[1] + arc.p2[1] + f * (arc.p2[0] - arc.p1[0]));
    arc.centreStale = 0;
    if (radius) {
        arc.radius = Distance2(arc.centre, arc.p1);
        arc.radiusStale = 0;
    }
    if (angles) {
        arc.start = AngleOfLine2(arc.centre, arc.p1);
        arc.end = AngleOfLine2(arc.centre, arc.p2);
        // A negative bulge runs clockwise from p1 to p2. Exchanging the angles makes the arc run
        // counter-clockwise from start to end, as AngleInCurrentArc expects.
        if (arc.bulge < 0.0) {
            const double t = arc.start;
            arc.start = arc.end;
            arc.end = t;
        }
        arc.anglesStale = 0;
    }
}

int AngleInCurrentArc(double theta) {
    const double s = phd::g_currentArc.start;
    const double e = phd::g_currentArc.end;
    const double k = CurrentArcAngleTolerance;
    // If end is not above start the arc passes through angle zero, and one bound is enough. From
    // 350 to 10 degrees, 355 passes the first test, 5 the second and 180 neither. Equal angles
    // accept every theta. theta must be normalised like start and end.
    if (e > s) return (theta >= s - k && theta <= e + k) ? 1 : 0;
    return (theta >= s - k || theta <= e + k) ? 1 : 0;
}

int KeepHitsOnCurrentArc(int count) {
    ArcHitPair& hits = phd::g_arcHits;
    // The second hit is tested first, so that rejecting it only lowers count. A surviving hit thus
    // ends up in x1, y1, even if it was the second one. The hits must be in the arc's own
    // coordinates.
    if (count == 2) {
        const double second[2] = {hits.x2, hits.y2};
        if (!AngleInCurrentArc(AngleFromArcCentre(second))) count = 1;
    }
    if (count <= 0) return count;
    const double first[2] = {hits.x1, hits.y1};
    if (AngleInCurrentArc(AngleFromArcCentre(first))) return count;
    hits.x1 = hits.x2;
    hits.y1 = hits.y2;
    return count - 1;
}

void PointOnCurrentArc(double theta, double* x, double* y) {
    PolarCoords(phd::g_currentArc.centre[0], phd::g_currentArc.centre[1], theta, phd::g_currentArc.radius, x,
                y);
}

double AngleFromArcCentre(const double* p) {
    return AngleOfLine2(phd::g_currentArc.centre, p);
}

// Works in eye coordinates, where the view runs along z: finds the point of the projected circle
// nearest the cursor, lifts it back onto the circle in space and, for an open arc, falls back to
// an end point if it lies outside the sweep. cursor and out are UCS points.
void NearestOnCurrentArcSeen(const double* cursor, double* out) {
    const CurrentArcSegment& arc = phd::g_currentArc;
    const double r = arc.radius;
    // The cursor, the centre and the normal in eye coordinates.
    Point3 cursorEye;
    const Point3 cursorUcs(cursor[0], cursor[1], cursor[2]);
    PointToEye(&cursorUcs, &cursorEye);
    Point3 centreWorld, centreEye, tipEye;
    phd::ArcToWorld(Point3(arc.centre[0], arc.centre[1], arc.elevation), &centreWorld);
    phd::WorldToEye(centreWorld, &centreEye);
    // The normal is carried over as the difference of two transformed points, which cancels the
    // translation in WorldToEye.
    phd::WorldToEye(centreWorld + Vector3Unit(arc.normal), &tipEye);
    Vector3 n = tipEye - centreEye;
    if (Normalize(n.Data(), n.Data()) != 0) n = Vector3(0.0, 0.0, 1.0);
    const Vector3 d = cursorEye - centreEye;
    const Vector3 view(0.0, 0.0, 1.0);
    const Vector3 back(0.0, 0.0, -1.0);
    Point3 eye;
    // Seen along its normal the circle stays a circle, so the cursor's direction is simply scaled
    // to r. This branch also keeps the near-zero x and y of n away from the ArcTangent2 below.
    if (PointsCoincideRel(n.Data(), view.Data()) || PointsCoincideRel(n.Data(), back.Data())) {
        const double len = std::sqrt(d.x * d.x + d.y * d.y);
        // A cursor exactly over the centre has no direction, so the centre itself is taken.
        if (len == 0.0 || r == 0.0) {
            eye = centreEye;
        } else {
            eye = Point3(centreEye.x + r * d.x / len, centreEye.y + r * d.y / len, centreEye.z);
        }
    } else {
        // Turn the view so that the normal's projection lies along +x; the circle then shows its full
        // radius along y and radius x |n.z| along x.
        const double phi = ArcTangent2(n.y, n.x);
        const double cp = Cosine(phi), sp = Sine(phi);
        const double u = cp * d.x + sp * d.y;
        const double v = -sp * d.x + cp * d.y;
        double px, py;
        if (AbsValue(n.z) >= ArcSeenEdgeOnTolerance) {
            const double a = r;                  // along y
            const double b = r * AbsValue(n.z);  // along x
            // The angle t of (b cos t, a sin t) nearest (u, v), kept in the quarter facing the cursor.
            const double lo =
                (u >= 0.0 ? (v >= 0.0 ? 0.0 : -QuarterTurn) : (v >= 0.0 ? QuarterTurn : -HalfTurn));
            const double hi = lo + QuarterTurn;
            // Starting angle for the iteration; it is already exact when a = b.
            double t = ArcTangent2(a * v, b * u);
            for (int step = 0; step < 10; ++step) {
                const double st = Sine(t), ct = Cosine(t);
                // g is half the derivative of the squared distance from (u, v) to (b cos t, a sin
                // t) and dg the derivative of g, so this is Newton's method for the nearest point,
                // limited to ten steps.
                const double g = (a * a - b * b) * st * ct + u * b * st - v * a * ct;
                const double dg = (a * a - b * b) * (ct * ct - st * st) + u * b * ct + v * a * st;
                if (dg == 0.0) break;
                double next = t - g / dg;
                // Without the limits a step could leave the cursor's quarter and settle on another
                // stationary point, such as the farthest one.
                next = MaxReal(lo, MinReal(hi, next));
                const double delta = AbsValue(next - t);
                t = next;
                if (delta < ArcSeenNewtonStep) break;
            }
            px = b * Cosine(t);
            py = a * Sine(t);
        } else {
            px = 0.0;
            // Edge-on the circle shows as a line of half length r along y, so the nearest point is
            // v limited to that line.
            py = MaxReal(-r, MinReal(r, v));
        }
        const Point3 seen(centreEye.x + cp * px - sp * py, centreEye.y + sp * px + cp * py, centreEye.z);
        if (AbsValue(n.z) >= ArcSeenEdgeOnTolerance) {
            // Back onto the arc's plane along the view direction.
            PlaneRecord plane;
            PlaneSetPointNormal(&plane, centreEye.Data(), n.Data());
            // seen has the right place on the screen but the depth of the centre; moving along the
            // view direction until the arc's plane corrects only the depth. The branch condition
            // keeps n.z away from zero, so the line cannot be parallel to the plane.
            IntersectLinePlane(eye.Data(), seen.Data(), view.Data(), &plane);
        } else {
            // Edge-on: the point of the circle above the visible diameter, on the viewer's side.
            const Vector3 e1(-sp, cp, 0.0);
            // e1 and e2 span the arc's plane, so py along e1 and h along e2 stay at distance r
            // from the centre: r = 5 and py = 3 give h = 4.
            Vector3 e2 = Vector3Cross(n, e1);
            if (e2.z < 0.0) e2 = Vector3Negate(e2);
            const double h = std::sqrt(MaxReal(0.0, r * r - py * py));
            eye = centreEye + ScaleVector3(py, e1) + ScaleVector3(h, e2);
        }
    }
    Point3 world;
    phd::EyeToWorld(eye, &world);
    // The sweep is tested in the arc's own coordinate system, because its centre, start and end
    // angles are defined there and not in eye coordinates.
    if (!arc.fullCircle) {
        Point3 ocs;
        phd::WorldToArc(world, &ocs);
        if (!AngleInCurrentArc(AngleOfLine2(arc.centre, ocs.Data()))) {
            double ends[2][3];
            const double centre[3] = {arc.centre[0], arc.centre[1], arc.elevation};
            PolarPointRecord(centre, arc.start, r, ends[0]);
            PolarPointRecord(centre, arc.end, r, ends[1]);
            // The nearer end is measured in space from the point found on the circle, not on the
            // screen from the cursor; equal distances take the start.
            const int pick =
                DistanceSquared3(ends[0], ocs.Data()) <= DistanceSquared3(ends[1], ocs.Data()) ? 0 : 1;
            phd::ArcToWorld(Point3(ends[pick][0], ends[pick][1], ends[pick][2]), &world);
        }
    }
    Point3 result;
    PointWorldToUcsPlane(&world, &result);
    Point3SetXyz(out, result.x, result.y, result.z);
}

// --- Segments
// -----------------------------------------------------------------------------------------------

int WithinSegmentSpan(double x, double y, const double* segment) {
    const double x1 = segment[0], y1 = segment[1], x2 = segment[3], y2 = segment[4];
    // Only the coordinate along which the segment extends more is tested, so (x, y) must already
    // be known to lie on the segment's line. For (0, 0) to (10, 2) the value of y plays no part.
    const bool alongX = AbsValue(x2 - x1) >= AbsValue(y2 - y1);
    const double value = alongX ? x : y;
    const double lo = alongX ? MinReal(x1, x2) : MinReal(y1, y2);
    const double hi = alongX ? MaxReal(x1, x2) : MaxReal(y1, y2);
    const double slack = MaxReal(AbsValue(x1), AbsValue(x2)) * SegmentSpanFactor;
    return (value >= lo - slack && value <= hi + slack) ? 1 : 0;
}

int SegmentDominantAxis(const double* segment, int tagA, int tagB, double* first, double* second, int* tag) {
    const double x1 = segment[0], y1 = segment[1], x2 = segment[3], y2 = segment[4];
    double extent;
    // For (2, 1) to (3, 9) the y extent 8 exceeds 1, giving first = 1, second = 9 and tagB; equal
    // extents choose x. The out arguments are written whatever the result.
    if (AbsValue(x2 - x1) >= AbsValue(y2 - y1)) {
        *first = x1;
        *second = x2;
        *tag = tagA;
        extent = AbsValue(x2 - x1);
    } else {
        *first = y1;
        *second = y2;
        *tag = tagB;
        extent = AbsValue(y2 - y1);
    }
    double largest = 0.0;
    for (double v : {x1, y1, x2, y2}) largest = MaxReal(largest, AbsValue(v));
    // The extent is judged against the largest coordinate, so a short segment far from the origin
    // can fail where the same one near it passes.
    return extent >= largest * SegmentDominantFactor ? 1 : 0;
}

// --- Bulges
// -------------------------------------------------------------------------------------------------

void ArcFromBulge(const double* p, const double* q, double bulge, double* centre, double* radius,
                  double* start, double* end) {
    // Same construction as UpdateBulgeArc, but on arguments instead of the shared arc, and with
    // the radius taken from the chord: a chord of 2 with bulge 0.5 gives 2 * 2.5 * 0.25 = 1.25.
    // The bulge must not be zero.
    const double f = 0.5 * (1.0 / bulge - bulge);
    const double cx = 0.5 * (p[0] + q[0] - f * (q[1] - p[1]));
    const double cy = 0.5 * (p[1] + q[1] + f * (q[0] - p[0]));
    Point3SetXyz(centre, cx, cy, p[2]);
    *radius = PointDistance(p, q) * AbsValue(bulge + 1.0 / bulge) * 0.25;
    double s = AngleOfLine2(centre, p);
    double e = AngleOfLine2(centre, q);
    // Start and end always describe the counter-clockwise arc, so for a negative bulge start
    // belongs to q and end to p.
    if (bulge < 0.0) {
        const double t = s;
        s = e;
        e = t;
    }
    *start = s;
    *end = e;
}

void ArcToBulge(const double* centre, double r, double a1, double a2, double* p, double* q, double* bulge) {
    PolarPointRecord(centre, a1, r, p);
    PolarPointRecord(centre, a2, r, q);
    // The arc is taken counter-clockwise from a1 to a2, so a negative difference gains one turn:
    // 270 to 0 degrees becomes 90 and the bulge tan(22.5 degrees), about 0.414. Equal angles give
    // bulge 0. The angles must differ by less than a full turn.
    double delta = a2 - a1;
    if (delta < 0.0) delta += FullTurn;
    *bulge = Tangent(delta / 4.0);
}

double BulgeFromRad(const double* p, const double* q, double r, const double* s, int ccw) {
    // h2 is the squared half chord and d the squared distance from the chord to the centre. p and
    // q must differ, because the half chord is a divisor below.
    const double h2 = PlanarDistanceSquared(p, q) / 4.0;
    const double d = r * r - h2;
    // Covers the half circle and, for a positive r, a radius too short for the chord, where d is
    // negative; the square root below then never sees a negative value.
    if (r * BulgeHalfCircleFactor > d) return ccw ? 1.0 : -1.0;
    double v = (r + std::sqrt(d)) / std::sqrt(h2);
    const double sigma = ccw ? 1.0 : -1.0;
    const double qp[2] = {q[0] - p[0], q[1] - p[1]};
    const double sp[2] = {s[0] - p[0], s[1] - p[1]};
    // v starts as the bulge of the larger arc, and its reciprocal belongs to the smaller one: r =
    // 5 with a chord of 6 gives (5 + 4) / 3 = 3 or 1/3. The smaller arc is chosen when s lies on
    // the side where its centre would be, the left of p to q for a counter-clockwise arc.
    if (sigma * Cross2(qp, sp) > 0.0) v = 1.0 / v;
    return sigma * v;
}

double SweepAngle3Points(const double* p, const double* q, const double* r, int ccw) {
    double u[2] = {q[0] - p[0], q[1] - p[1]};
    double v[2] = {r[0] - p[0], r[1] - p[1]};
    const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1]);
    const double lv = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    u[0] /= lu;
    u[1] /= lu;
    v[0] /= lv;
    v[1] /= lv;
    double dot = u[0] * v[0] + u[1] * v[1];
    // Rounding can push the product of two unit vectors just past 1, outside the domain of the arc
    // cosine.
    if (AbsValue(dot) >= 1.0) dot = dot < 0.0 ? -1.0 : 1.0;
    double theta = ArcCosChecked(dot);
    const double sigma = ccw ? 1.0 : -1.0;
    // The arc cosine covers only half a turn, so the cross product decides the side. From (1, 0)
    // to (0, -1) about the origin the result is 270 degrees counter-clockwise and 90 clockwise.
    if (sigma * Cross2(u, v) < 0.0) theta = FullTurn - theta;
    if (!(theta >= 0.0)) theta = 0.0;
    return theta;
}

// Signed sweep, negative for clockwise. The radius only has to be positive and does not enter the
// angle. Start and end in the same direction give 0, not a full circle.
double ArcSweepBetween(const double* start, const double* end, double radius, const double* centre, int ccw) {
    if (!(radius > 0.0)) return 0.0;
    const double su = start[0] - centre[0], sv = start[1] - centre[1];
    const double eu = end[0] - centre[0], ev = end[1] - centre[1];
    // SweepAngle3Points divides by the lengths of both arms, so a point lying on the centre has to
    // be caught here.
    if (su * su + sv * sv == 0.0 || eu * eu + ev * ev == 0.0) return 0.0;
    double theta = SweepAngle3Points(centre, start, end, ccw);
    if (theta >= FullTurn) theta = 0.0;
    return ccw ? theta : -theta;
}

// --- Candidates
// ---------------------------------------------------------------------------------------------

int BestMatchingCandidate(int count, int n, CandidateFn fn) {
    int best = -1;
    double bestSum = 0.0;
    for (int i = 0; i < count; ++i) {
        double sum = 0.0;
        bool abandoned = false;
        for (int j = 0; j < n; ++j) {
            const double* p = nullptr;
            const CandidatePointRecord* q = nullptr;
            fn(i, j, &p, &q);
            // One missing point rules out the whole candidate; if that happens to each of them the
            // result is -1.
            if (!p || !q) {
                abandoned = true;
                break;
            }
            const double qp[2] = {q->x, q->y};
            sum += PlanarDistanceSquared(p, qp);
            // The sum can only grow, so a candidate that has reached the best sum cannot win any
            // more. Equal sums therefore keep the earlier candidate.
            if (best >= 0 && sum >= bestSum) {
                abandoned = true;
                break;
            }
        }
        if (abandoned) continue;
        best = i;
        bestSum = sum;
    }
    return best;
}

// --- Coordinate systems ------------------------------------------------------------------------------------

int TranslateCoordinates(const double* p, const CoordSystemSpec* from, const CoordSystemSpec* to,
                         int isDisplacement, double* out) {
    // Both specifications are checked before anything is transformed, so on -1 out is unwritten.
    if (!phd::SpecValid(from) || !phd::SpecValid(to)) return -1;
    const int isPoint = isDisplacement ? 0 : 1;
    Point3 v(p[0], p[1], p[2]);
    phd::ApplySpec(&v, from, isPoint, true);
    phd::ApplySpec(&v, to, isPoint, false);
    Point3SetXyz(out, v.x, v.y, v.z);
    return 0;
}

int SystemMatrix(const CoordSystemSpec* first, const CoordSystemSpec* second, Transform34* out) {
    const double origin[3] = {0.0, 0.0, 0.0};
    Point3 o;
    // The order is reversed on purpose: o is the origin of the second system in coordinates of the
    // first, while the columns below are the first system's axes expressed in the second, taken as
    // displacements so that no translation enters them.
    if (TranslateCoordinates(origin, second, first, 0, o.Data()) != 0) return -1;
    Vector3 columns[3];
    for (int i = 0; i < 3; ++i) {
        double axis[3] = {0.0, 0.0, 0.0};
        axis[i] = 1.0;
        if (TranslateCoordinates(axis, first, second, 1, columns[i].Data()) != 0) return -1;
    }
    // out (p) = R (p - o): the translation column is -R o.
    Point3 t;
    // With equal axes and o = (5, 0, 0) the translation is (-5, 0, 0), and the point (5, 0, 0)
    // maps to the origin.
    for (int r = 0; r < 3; ++r) {
        t.Data()[r] = -(columns[0].Data()[r] * o.x + columns[1].Data()[r] * o.y + columns[2].Data()[r] * o.z);
    }
    TransformFromColumnsGeneral(out, &columns[0], &columns[1], &columns[2], &t);
    return 0;
}

int SystemMatrixByCodes(int code1, int code2, Transform34* out) {
    CoordSystemSpec first, second;
    first.kind = second.kind = kCoordSpecCode;
    first.code = static_cast<std::int16_t>(code1);
    second.code = static_cast<std::int16_t>(code2);
    return SystemMatrix(&first, &second, out);
}

int UcsToUcsNormalMatrix(Transform34* out) {
    CoordSystemSpec ucs, world, ocs;
    // Only the codes are set here, so ucs and world rely on a default kind of kCoordSpecCode; with
    // another kind the codes would not be read.
    ucs.code = kCoordUser;
    world.code = kCoordWorld;
    const double z[3] = {0.0, 0.0, 1.0};
    // The z axis goes to world as a displacement, so the origin of the UCS does not distort the
    // normal. The result then maps UCS coordinates to the object system of that normal.
    if (TranslateCoordinates(z, &ucs, &world, 1, ocs.normal.Data()) != 0) return -1;
    ocs.kind = kCoordSpecNormal;
    return SystemMatrix(&ucs, &ocs, out);
}

// request is a bit mask and the result holds those requested bits whose test passes: 1 when z
// hardly influences x and y compared with m22, 2 when the upper 2 x 2 part is a uniform scale with
// a rotation or mirror, 4 when that part mirrors.
int Classify2DMapping(const Transform34* t, int request) {
    const double m00 = t->m[0][0], m01 = t->m[0][1], m02 = t->m[0][2];
    const double m10 = t->m[1][0], m11 = t->m[1][1], m12 = t->m[1][2];
    const double m22 = t->m[2][2];
    const double det = m00 * m11 - m01 * m10;
    int result = 0;
    if ((request & 1) && AbsValue(m22) * MappingClassifyFactor > AbsValue(m02) + AbsValue(m12)) result |= 1;
    if (request & 2) {
        const double f =
            (AbsValue(m00) + AbsValue(m01) + AbsValue(m10) + AbsValue(m11)) * MappingClassifyFactor * 0.5;
        const double row0 = m00 * m00 + m01 * m01;
        const double row1 = m10 * m10 + m11 * m11;
        // Three conditions: columns orthogonal, rows equally long, and the determinant's size
        // equal to the squared row length. A quarter turn scaled by 2 has rows (0, -2) and (2, 0),
        // column product 0, squared lengths 4 and 4 and determinant 4; a stretch with rows (2, 0)
        // and (0, 1) has 4 against 1.
        if (AbsValue(m00 * m01 + m10 * m11) < f && AbsValue(row0 - row1) < f &&
            AbsValue(row0 - AbsValue(det)) < f) {
            result |= 2;
        }
    }
    if ((request & 4) && det < 0.0) result |= 4;
    return result;
}

}  // namespace drafter
