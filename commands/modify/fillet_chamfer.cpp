// FILLET and CHAMFER: the error report, the relation of two 3-D lines, the plane routines of each pair of
// kinds, and the two commands through the pick prompt.
#include "commands/modify/fillet_chamfer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "commands/common/entity_prep.h"
#include "database/tables/header_vars.h"
#include "display/entity_draw.h"
#include "display/entity_redraw.h"
#include "display/polyline_walk.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/scalar_math.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace fillet_chamfer_detail {

// Angles in this code are radians; degrees appear only where a value is formatted for the user, as
// in AskAngle and ShowSettings.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Relative tolerance of plane lengths (times the size of the coordinates, at least 1).
constexpr double kPlaneRelTolerance = 1e-10;
// Below this the sine of the corner angle makes two pieces parallel.
constexpr double kParallelSine = 1e-10;

// The fallback is the built-in English wording handed to MsgTextOr with the item number. Several
// callers use the result as a printf format, so a message text must keep the same conversions in
// the same order as its fallback.
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kFilletMessageGroup, item, fallback);
}

double Len3(const Vector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
// A zero vector comes back unchanged instead of being divided by zero, so the result has length 1
// only when the input had a length. Callers that need a direction test the length first or, like
// LoadPicked, replace a zero normal beforehand.
Vector3 Unit3(const Vector3& v) {
    const double l = Len3(v);
    return l > 0.0 ? Vector3(v.x / l, v.y / l, v.z / l) : v;
}
Vector3 Cross3(const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Plane vectors (x and y only).
struct V2 {
    double x, y;
};
V2 Sub(const Point3& a, const Point3& b) {
    return {a.x - b.x, a.y - b.y};
}
double Dot(V2 a, V2 b) {
    return a.x * b.x + a.y * b.y;
}
double CrossZ(V2 a, V2 b) {
    return a.x * b.y - a.y * b.x;
}
double Len(V2 a) {
    return std::hypot(a.x, a.y);
}
// The step t is measured in units of d: with a unit direction it is a distance, with a whole
// difference vector it is a fraction of that vector. CornerJoin2D uses it the first way,
// LinesJoin2D and Foot the second. The z of p is carried along.
Point3 Along(const Point3& p, V2 d, double t) {
    return Point3(p.x + d.x * t, p.y + d.y * t, p.z);
}
double Dist(const Point3& a, const Point3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}
double AngleOf(const Point3& centre, const Point3& p) {
    return NormalizeAngle(std::atan2(p.y - centre.y, p.x - centre.x));
}
// The counter-clockwise turn from a to b in [0, 2 pi).
double Turn(double from, double to) {
    double t = std::fmod(to - from, kTwoPi);
    // fmod keeps the sign of its first operand, so a turn across angle zero comes out negative.
    // From 350 to 10 degrees gives -340, and adding a full circle makes it the 20 degree turn that
    // is meant.
    if (t < 0.0) t += kTwoPi;
    return t;
}
// The floor of 1 keeps the tolerances built on this from shrinking to nothing for drawings near
// the origin. With coordinates up to 5000 the plane tolerance becomes 5000 * 1e-10 = 5e-7.
double Scale(std::initializer_list<Point3> points) {
    double s = 1.0;
    for (const Point3& p : points) s = std::max({s, std::fabs(p.x), std::fabs(p.y)});
    return s;
}

// The minor arc from ta to tb about centre into join (and the bulge of running it from ta to tb).
void ArcBetween(const Point3& centre, double radius, const Point3& ta, const Point3& tb, CornerJoin* join) {
    const double aa = AngleOf(centre, ta), ab = AngleOf(centre, tb);
    const double s = Turn(aa, ab);
    join->piece = 1;
    join->centre = centre;
    join->radius = radius;
    if (s <= kPi) {
        join->start = aa;
        join->end = ab;
        join->bulge = std::tan(s / 4.0);
    } else {
        join->start = ab;
        join->end = aa;
        join->bulge = -std::tan((kTwoPi - s) / 4.0);
    }
}

}  // namespace fillet_chamfer_detail

namespace fcd = fillet_chamfer_detail;

// ---- Error report
// -------------------------------------------------------------------------------------------

void FilletChamferError(int code, int which) {
    char line[512];
    switch (code) {
        case kJoinTooLarge:
            std::snprintf(line, sizeof line,
                          fcd::Text(kFilletTooLargeText, "The distance is too large for the %s object.\n"),
                          which ? fcd::Text(kFilletTooLargeFirst, "first")
                                : fcd::Text(kFilletTooLargeSecond, "second"));
            break;
        case kJoinBadSegment:
            std::snprintf(
                line, sizeof line,
                fcd::Text(kFilletSegmentText, "The %s polyline segment cannot be joined.\n"),
                which ? fcd::Text(kFilletSegmentFirst, "first") : fcd::Text(kFilletSegmentSecond, "second"));
            break;
        case kJoinParallel:
            std::snprintf(line, sizeof line, "%s",
                          fcd::Text(kFilletParallelText, "The lines are parallel.\n"));
            break;
        case kJoinNoFillet:
            std::snprintf(line, sizeof line, "%s",
                          fcd::Text(kFilletRadiusText, "The radius is too large.\n"));
            break;
        case kJoinNotPlanar:
            std::snprintf(line, sizeof line, "%s",
                          fcd::Text(kFilletPlaneText, "The objects do not lie in one plane.\n"));
            break;
        case kJoinNotAdjacent:
            std::snprintf(line, sizeof line, "%s",
                          fcd::Text(kFilletAdjacentText, "The segments are not next to each other.\n"));
            break;
        case kJoinZeroLength:
            std::snprintf(line, sizeof line, "%s",
                          fcd::Text(kFilletZeroLengthText, "An object of zero length cannot be joined.\n"));
            break;
        default:
            return;
    }
    MessagePrint(line);
}

// ---- How two 3-D lines lie
// ------------------------------------------------------------------------------------

int LinePairRelation(const Point3& a1, const Point3& a2, const Point3& b1, const Point3& b2, Vector3* out) {
    double largest = 0.0;
    for (const Point3* p : {&a1, &a2, &b1, &b2})
        largest = std::max({largest, std::fabs(p->x), std::fabs(p->y), std::fabs(p->z)});
    // The length tolerance grows with the largest coordinate. The angle tests below work on unit
    // vectors and therefore use a fixed tolerance.
    const double tol = largest * kLinePairRelativeFactor;
    const Vector3 da = a2 - a1, db = b2 - b1;
    if (fcd::Len3(da) <= tol || fcd::Len3(db) <= tol) return kLinesDegenerate;
    const Vector3 u = fcd::Unit3(da), v = fcd::Unit3(db);
    const Vector3 n = fcd::Cross3(u, v);
    const Vector3 ab = b1 - a1;
    // When the two start points coincide there is no direction between them to normalise, so this
    // case is settled first from the directions alone: parallel directions mean one line, others
    // meet at that point.
    if (fcd::Len3(ab) <= tol) {
        if (fcd::Len3(n) < kLinePairAngleTolerance) return kLinesCollinear;
        if (out) *out = fcd::Unit3(n);
        return kLinesIntersect;
    }
    const Vector3 w = fcd::Unit3(ab);
    // p is the normal of the plane through line b and the other line's start point, q the same for
    // line a. A length near zero means that the start point lies on the line itself.
    const Vector3 p = fcd::Cross3(v, w), q = fcd::Cross3(u, w);
    const double lp = fcd::Len3(p), lq = fcd::Len3(q);
    if (fcd::Len3(n) < kLinePairAngleTolerance) {
        if (lp < kLinePairAngleTolerance || lq < kLinePairAngleTolerance) return kLinesCollinear;
        if (out) *out = fcd::Unit3(p);
        return kLinesParallel;
    }
    // Coplanar lines give the same plane from both sides, so the unit normals must be parallel.
    // For a along x from the origin and b along y from (0,1,1), pu is (1,0,0) and qu is
    // (0,-0.707,0.707); their cross product has length 1, hence skew.
    if (lp > kLinePairAngleTolerance && lq > kLinePairAngleTolerance) {
        const Vector3 pu = fcd::Unit3(p), qu = fcd::Unit3(q);
        if (fcd::Len3(fcd::Cross3(pu, qu)) > kLinePairAngleTolerance) return kLinesSkew;
        if (out) *out = pu;
        return kLinesIntersect;
    }
    // Reached when one start point lies on the other line. That point is common to both lines, so
    // they meet and the cross product of the directions gives the plane.
    if (out) *out = fcd::Unit3(n);
    return kLinesIntersect;
}

int LinePairRelationOf(const Point3 points[4], Vector3* out) {
    return LinePairRelation(points[0], points[1], points[2], points[3], out);
}

// ---- Corner joins
// ---------------------------------------------------------------------------------------------

int ChamferSecondFromAngle(double length, double angle, double cornerAngle, double* second) {
    const double third = fcd::kPi - angle - cornerAngle;
    if (angle <= 0.0 || third <= 0.0) return kJoinTooLarge;
    *second = length * std::sin(angle) / std::sin(third);
    return kJoinOk;
}

// Works out the join at a known corner, where farA and farB are the kept far ends of the two
// pieces. It changes no curve: out receives the touching points ta on the first piece and tb on
// the second, plus the piece to add, 1 for an arc, 2 for a line and 0 for none. On failure
// out->which tells the two pieces apart for the message.
int CornerJoin2D(const Point3& corner, const Point3& farA, const Point3& farB, const JoinParams& params,
                 CornerJoin* out) {
    *out = CornerJoin{};
    out->corner = corner;
    // Both touching points start at the corner, so a zero radius or zero distances return kJoinOk
    // with the pieces simply meeting in a sharp corner and piece left at 0.
    out->ta = out->tb = corner;
    const double tol = fcd::kPlaneRelTolerance * fcd::Scale({corner, farA, farB});
    const fcd::V2 ua = fcd::Sub(farA, corner), ub = fcd::Sub(farB, corner);
    const double la = fcd::Len(ua), lb = fcd::Len(ub);
    if (la <= tol || lb <= tol) {
        out->which = la <= tol ? 1 : 0;
        return kJoinZeroLength;
    }
    const fcd::V2 da{ua.x / la, ua.y / la}, db{ub.x / lb, ub.y / lb};
    const double sine = fcd::CrossZ(da, db);
    // da and db are unit vectors, so this cross product is the sine of the angle between them. It
    // vanishes both when the pieces run straight on and when they fold back on each other; past
    // this test neither tan(phi / 2) nor the bisector length can be zero.
    if (std::fabs(sine) < fcd::kParallelSine) return kJoinParallel;
    const double phi = std::atan2(std::fabs(sine), fcd::Dot(da, db));  // the angle between the pieces
    if (params.fillet) {
        const double r = params.radius;
        if (r <= 0.0) return kJoinOk;
        // Tangent length from the corner to each touching point. A radius of 1 in a 60 degree
        // corner gives t = 1 / tan(30) = 1.732 and puts the centre 1 / sin(30) = 2 from the
        // corner. The sharper the corner, the more of each piece is used up.
        const double t = r / std::tan(phi / 2.0);
        // The tangent must fit on the kept part of both pieces. The first piece is tested first,
        // so when both are too short the message names the first.
        if (t > la + tol) {
            out->which = 1;
            return kJoinTooLarge;
        }
        if (t > lb + tol) {
            out->which = 0;
            return kJoinTooLarge;
        }
        out->ta = fcd::Along(corner, da, t);
        out->tb = fcd::Along(corner, db, t);
        fcd::V2 bis{da.x + db.x, da.y + db.y};
        const double lbis = fcd::Len(bis);
        bis = {bis.x / lbis, bis.y / lbis};
        // The centre lies on the bisector of the two unit directions, at the distance where its
        // perpendicular to either piece has length r.
        const Point3 centre = fcd::Along(corner, bis, r / std::sin(phi / 2.0));
        fcd::ArcBetween(centre, r, out->ta, out->tb, out);
        return kJoinOk;
    }
    double d1 = params.first, d2 = params.second;
    // With method 1 params.second is an angle in radians, not a distance, and the real second
    // distance has to be derived from the corner angle before the length checks. A failure is put
    // down to the second piece, because that is the one the cut line misses.
    if (params.method == 1) {
        d1 = params.first;
        if (ChamferSecondFromAngle(params.first, params.second, phi, &d2) != kJoinOk) {
            out->which = 0;
            return kJoinTooLarge;
        }
    }
    if (d1 < 0.0 || d2 < 0.0) {
        out->which = d1 < 0.0 ? 1 : 0;
        return kJoinTooLarge;
    }
    if (d1 > la + tol) {
        out->which = 1;
        return kJoinTooLarge;
    }
    if (d2 > lb + tol) {
        out->which = 0;
        return kJoinTooLarge;
    }
    out->ta = fcd::Along(corner, da, d1);
    out->tb = fcd::Along(corner, db, d2);
    // One distance of zero still gives a line, running from the corner itself to the other
    // touching point. Only when both are zero is nothing added.
    if (d1 > 0.0 || d2 > 0.0) out->piece = 2;
    return kJoinOk;
}

namespace fillet_chamfer_detail {

// The end of line e0-e1 farthest from the corner on the side of the pick (the farther end when the pick
// lies at the corner) → 0 for e0, 1 for e1.
int KeptEnd(const Point3& e0, const Point3& e1, const Point3& corner, const Point3& pick) {
    const V2 d = Sub(e1, e0);
    const double side = Dot(Sub(pick, corner), d);
    const double p0 = Dot(Sub(e0, corner), d), p1 = Dot(Sub(e1, corner), d);
    const double tol = kPlaneRelTolerance * Scale({e0, e1, corner}) * Len(d);
    if (std::fabs(side) <= tol) return std::fabs(p1) > std::fabs(p0) ? 1 : 0;
    return side > 0.0 ? (p1 >= p0 ? 1 : 0) : (p1 <= p0 ? 1 : 0);
}

}  // namespace fillet_chamfer_detail

// Finds where the two lines cross, picks the end of each that stays, and lets CornerJoin2D place
// the join between them. Each line can be shortened or lengthened by this, since the crossing is
// that of the infinite lines. newA and newB are written only on kJoinOk; join is reset at once and
// carries which on failure.
int LinesJoin2D(const Point3 a[2], const Point3& pickA, const Point3 b[2], const Point3& pickB,
                const JoinParams& params, Point3 newA[2], Point3 newB[2], CornerJoin* join) {
    *join = CornerJoin{};
    const double tol = fcd::kPlaneRelTolerance * fcd::Scale({a[0], a[1], b[0], b[1]});
    const fcd::V2 da = fcd::Sub(a[1], a[0]), db = fcd::Sub(b[1], b[0]);
    const double la = fcd::Len(da), lb = fcd::Len(db);
    if (la <= tol || lb <= tol) {
        join->which = la <= tol ? 1 : 0;
        return kJoinZeroLength;
    }
    const double den = fcd::CrossZ(da, db);
    // den equals la * lb times the sine of the angle, so the limit is multiplied by both lengths
    // to remain a pure angle test.
    if (std::fabs(den) < fcd::kParallelSine * la * lb) return kJoinParallel;
    // Solves a[0] + t * da on line b. For a from (0,0) to (4,0) and b from (6,-1) to (6,1), den is
    // 8 and the numerator 12, so t = 1.5 and the corner is (6,0), beyond the end of a.
    const double t = fcd::CrossZ(fcd::Sub(b[0], a[0]), db) / den;
    const Point3 corner = fcd::Along(a[0], da, t);
    const int keptA = fcd::KeptEnd(a[0], a[1], corner, pickA);
    const int keptB = fcd::KeptEnd(b[0], b[1], corner, pickB);
    const int code = CornerJoin2D(corner, a[keptA], b[keptB], params, join);
    if (code != kJoinOk) return code;
    newA[0] = a[0];
    newA[1] = a[1];
    newB[0] = b[0];
    newB[1] = b[1];
    // Exactly the end that is not kept moves, and it stays in its array position so the line keeps
    // its direction. Its own z is retained because the join is computed in x and y only.
    newA[1 - keptA] = Point3(join->ta.x, join->ta.y, a[1 - keptA].z);
    newB[1 - keptB] = Point3(join->tb.x, join->tb.y, b[1 - keptB].z);
    return kJoinOk;
}

// ---- Fillets of curves
// ----------------------------------------------------------------------------------------

namespace fillet_chamfer_detail {

// One offset of a curve: a line (p, unit direction d) or a circle (centre, radius).
struct Offset {
    bool line;
    Point3 p;
    V2 d;
    double radius;
};

// The centre of a fillet lies at distance r from both curves, so it must be a meeting point of
// their offsets. A line has one on either side; a circle of radius 5 with r = 2 has circles of 7
// and 3, the inner one being left out when r reaches the circle's radius. For r = 0 the curve is
// its own single offset. A line must have length, which CurvesFillet2D checks before.
std::vector<Offset> OffsetsOf(const JoinCurve& c, double r) {
    std::vector<Offset> out;
    if (c.kind == kJoinCurveLine) {
        const V2 d0 = Sub(c.b, c.a);
        const double l = Len(d0);
        const V2 d{d0.x / l, d0.y / l};
        const V2 n{-d.y, d.x};
        out.push_back({true, Along(c.a, n, r), d, 0.0});
        if (r > 0.0) out.push_back({true, Along(c.a, n, -r), d, 0.0});
    } else {
        out.push_back({false, c.centre, {0, 0}, c.radius + r});
        if (r > 0.0 && c.radius - r > 0.0) out.push_back({false, c.centre, {0, 0}, c.radius - r});
    }
    return out;
}

// The meeting points of two offsets.
int Meet(const Offset& a, const Offset& b, Point3 out[2]) {
    if (a.line && b.line) {
        const double den = CrossZ(a.d, b.d);
        if (std::fabs(den) < kParallelSine) return 0;
        out[0] = Along(a.p, a.d, CrossZ(Sub(b.p, a.p), b.d) / den);
        return 1;
    }
    // Swapping the arguments leaves one line-and-circle case to solve; the swapped call has a line
    // first and so does not come back here.
    if (!a.line && b.line) return Meet(b, a, out);
    if (a.line) {
        // Line p + t d and circle: |p + t d - c|^2 = R^2.
        const V2 w = Sub(a.p, b.p);
        // The equation is t*t + 2*bq*t + cq = 0, solved as -bq plus or minus the root. A
        // horizontal line at height 3 and a circle of radius 5 about the origin give bq = 0, cq =
        // 9 - 25 = -16 and crossings at x = -4 and 4.
        const double bq = Dot(w, a.d), cq = Dot(w, w) - b.radius * b.radius;
        double disc = bq * bq - cq;
        const double tol = kPlaneRelTolerance * Scale({a.p, b.p}) * std::max(1.0, b.radius);
        // A slightly negative value comes from rounding at a tangent, so within the tolerance it
        // is lifted to zero and yields one point; below it the curves miss each other.
        if (disc < -tol) return 0;
        disc = std::max(0.0, disc);
        const double s = std::sqrt(disc);
        out[0] = Along(a.p, a.d, -bq - s);
        if (s <= 0.0) return 1;
        out[1] = Along(a.p, a.d, -bq + s);
        return 2;
    }
    const V2 d = Sub(b.p, a.p);
    const double dist = Len(d);
    // Concentric circles have either no common point or infinitely many, and no direction between
    // the centres to build on, so they yield nothing.
    if (dist <= 0.0) return 0;
    // x is the distance from the first centre to the common chord, h half the length of that
    // chord. Two circles of radius 5 whose centres are 6 apart give x = 3, h2 = 16 and meeting
    // points 4 to either side of the centre line.
    const double x = (dist * dist + a.radius * a.radius - b.radius * b.radius) / (2.0 * dist);
    double h2 = a.radius * a.radius - x * x;
    const double tol = kPlaneRelTolerance * Scale({a.p, b.p}) * std::max(1.0, a.radius * a.radius);
    if (h2 < -tol) return 0;
    h2 = std::max(0.0, h2);
    const V2 u{d.x / dist, d.y / dist};
    const Point3 m = Along(a.p, u, x);
    const double h = std::sqrt(h2);
    out[0] = Along(m, V2{-u.y, u.x}, h);
    if (h <= 0.0) return 1;
    out[1] = Along(m, V2{-u.y, u.x}, -h);
    return 2;
}

// The point of the curve nearest p (lines: their whole line; arcs: their whole circle).
Point3 Foot(const JoinCurve& c, const Point3& p) {
    if (c.kind == kJoinCurveLine) {
        const V2 d = Sub(c.b, c.a);
        const double t = Dot(Sub(p, c.a), d) / Dot(d, d);
        return Along(c.a, d, t);
    }
    V2 r = Sub(p, c.centre);
    double l = Len(r);
    // A point at the centre is equally far from the whole circle, so the point at angle 0 is taken
    // rather than dividing by zero.
    if (l <= 0.0) r = {1.0, 0.0}, l = 1.0;
    return Point3(c.centre.x + r.x / l * c.radius, c.centre.y + r.y / l * c.radius, c.centre.z);
}

// Whether an arc leaving the curve at t toward other runs on smoothly from the part kept on the side of
// the pick (circles are kept whole: any side).
bool Smooth(const JoinCurve& c, const Point3& t, const Point3& other, const Point3& pick) {
    // For a line the other touching point and the pick must lie on opposite sides of t, measured
    // along the line. With the line along x, t at 2, the pick at 8 and the other touching point at
    // 0, the product is negative: the arc leaves the end of the kept part without doubling back
    // over it.
    if (c.kind == kJoinCurveLine) {
        const V2 d = Sub(c.b, c.a);
        return Dot(Sub(other, t), d) * Dot(Sub(pick, t), d) <= 0.0;
    }
    if (c.kind != kJoinCurveArc) return true;
    const V2 tangent{-(t.y - c.centre.y), t.x - c.centre.x};
    // The signed turn from t to the pick, taken the short way round; positive means the pick lies
    // counter-clockwise of t, the direction of tangent. As with lines, the arc has to leave on the
    // other side.
    const double turn = std::remainder(AngleOf(c.centre, pick) - AngleOf(c.centre, t), kTwoPi);
    return Dot(Sub(other, t), tangent) * turn <= 0.0;
}

// Cuts or lengthens the curve to t, keeping the side of the pick.
void TrimTo(JoinCurve* c, const Point3& t, const Point3& pick) {
    if (c->kind == kJoinCurveLine) {
        const V2 d = Sub(c->b, c->a);
        const double ut = Dot(Sub(t, c->a), d), up = Dot(Sub(pick, c->a), d);
        (up >= ut ? c->a : c->b) = Point3(t.x, t.y, (up >= ut ? c->a : c->b).z);
        return;
    }
    if (c->kind != kJoinCurveArc) return;  // circles stay whole
    const double at = AngleOf(c->centre, t), ap = AngleOf(c->centre, pick);
    const double sweep = Turn(c->start, c->end);
    // The touching point is on the arc when its turn from the start does not exceed the sweep. On
    // an arc from 0 to 90 degrees with t at 30 and the pick at 60, the pick comes after t, so the
    // start moves to 30. Comparing turns instead of raw angles keeps this right for arcs that run
    // across angle zero.
    if (Turn(c->start, at) <= sweep) {
        if (Turn(c->start, ap) <= Turn(c->start, at))
            c->end = at;
        else
            c->start = at;
    } else if (Turn(c->end, at) <= Turn(at, c->start)) {
        c->end = at;
    } else {
        c->start = at;
    }
}

}  // namespace fillet_chamfer_detail

// Tries the meeting points of all offset pairs as fillet centres and ranks them against the picks.
// With two offsets on each side and two meetings per pair there are up to eight candidates. The
// curves are altered only at the end and only when trim is set, so a failing call leaves them as
// they were.
int CurvesFillet2D(JoinCurve* a, const Point3& pickA, JoinCurve* b, const Point3& pickB, double radius,
                   int trim, CornerJoin* join) {
    *join = CornerJoin{};
    const double tol = fcd::kPlaneRelTolerance * fcd::Scale({a->a, a->b, b->a, b->b, a->centre, b->centre});
    for (JoinCurve* c : {a, b}) {
        const bool zero = c->kind == kJoinCurveLine ? fcd::Dist(c->a, c->b) <= tol : c->radius <= tol;
        if (zero) {
            join->which = c == a ? 1 : 0;
            return kJoinZeroLength;
        }
    }
    const double r = std::max(0.0, radius);
    // The picks are first moved onto their curves, so that distances and the before-or-after tests
    // compare points on the curve and do not depend on how far off the user clicked.
    const Point3 pa = fcd::Foot(*a, pickA), pb = fcd::Foot(*b, pickB);
    // The candidates whose arc runs on smoothly from the kept sides come first; among them (else among all)
    // the one whose touching points lie nearest the picks.
    int bestRank = -1;
    double best = 0.0;
    Point3 centre, ta, tb;
    for (const fcd::Offset& oa : fcd::OffsetsOf(*a, r)) {
        for (const fcd::Offset& ob : fcd::OffsetsOf(*b, r)) {
            Point3 meet[2];
            const int n = fcd::Meet(oa, ob, meet);
            for (int i = 0; i < n; ++i) {
                const Point3 c(meet[i].x, meet[i].y, a->kind == kJoinCurveLine ? a->a.z : a->centre.z);
                // A fillet touches each curve at the foot of its centre. With a zero radius the
                // offsets are the curves themselves, so the meeting point is the corner and both
                // touching points at once.
                const Point3 fa = r > 0.0 ? fcd::Foot(*a, c) : c;
                const Point3 fb = r > 0.0 ? fcd::Foot(*b, c) : c;
                const int rank =
                    r <= 0.0 || (fcd::Smooth(*a, fa, fb, pa) && fcd::Smooth(*b, fb, fa, pb)) ? 1 : 0;
                const double score = fcd::Dist(fa, pa) + fcd::Dist(fb, pb);
                // Rank outweighs distance: a smooth candidate beats any closer one that is not
                // smooth. Among equals a later candidate must be nearer by more than the
                // tolerance, so rounding noise cannot flip the choice between two equally good
                // solutions.
                if (rank > bestRank || (rank == bestRank && score < best - tol)) {
                    bestRank = rank;
                    best = score;
                    centre = c;
                    ta = fa;
                    tb = fb;
                }
            }
        }
    }
    const bool found = bestRank >= 0;
    if (!found) return kJoinNoFillet;
    join->corner = centre;
    join->ta = ta;
    join->tb = tb;
    if (r > 0.0) fcd::ArcBetween(centre, r, ta, tb, join);
    if (trim) {
        // Trimming has to wait until the search is over, because the candidates are computed from
        // the curves as they were given.
        fcd::TrimTo(a, ta, pa);
        fcd::TrimTo(b, tb, pb);
    }
    return kJoinOk;
}

// ---- Polylines
// ----------------------------------------------------------------------------------------------

int PolylineJoinSegments(std::vector<PolylinePieceVertex>* v, bool closed, int segA, int segB,
                         const JoinParams& params, int* which) {
    int ignored = 0;
    if (!which) which = &ignored;
    *which = 0;
    const int n = static_cast<int>(v->size());
    const int segments = closed ? n : n - 1;
    if (n < 2 || segA < 0 || segB < 0 || segA >= segments || segB >= segments || segA == segB)
        return kJoinNotAdjacent;
    // k is the shared corner vertex and also the index of the segment leaving it; prev is the
    // segment arriving there. In a closed polyline of four vertices, segments 3 and 0 meet at
    // vertex 0, the one corner where prev is not k - 1.
    int k = -1, prev = -1;
    if (segB == segA + 1) {
        k = segB, prev = segA;
    } else if (segA == segB + 1) {
        k = segA, prev = segB;
    } else if (closed && n >= 3 && segA == n - 1 && segB == 0) {
        k = 0, prev = segA;
    } else if (closed && n >= 3 && segB == n - 1 && segA == 0) {
        k = 0, prev = segB;
    } else {
        return kJoinNotAdjacent;
    }
    // The corner routine knows straight pieces only, so a segment with a bulge on either side is
    // refused and reported as the first or second pick.
    if ((*v)[prev].bulge != 0.0 || (*v)[k].bulge != 0.0) {
        const int bad = (*v)[prev].bulge != 0.0 ? prev : k;
        *which = bad == segA ? 1 : 0;
        return kJoinBadSegment;
    }
    const bool firstIsPrev = prev == segA;
    const Point3 corner = (*v)[k].point;
    const Point3 farPrev = (*v)[prev].point;
    const Point3 farNext = (*v)[(k + 1) % n].point;
    CornerJoin join;
    const int code =
        CornerJoin2D(corner, firstIsPrev ? farPrev : farNext, firstIsPrev ? farNext : farPrev, params, &join);
    *which = join.which;
    if (code != kJoinOk) return code;
    if (join.piece == 0) return kJoinNothing;
    // The join is expressed in pick order, the vertex list in polyline order. When segA is the
    // later segment the touching points are exchanged, and the bulge changes sign because the arc
    // is then run through backwards.
    const Point3 onPrev = firstIsPrev ? join.ta : join.tb;
    const Point3 onNext = firstIsPrev ? join.tb : join.ta;
    const double bulge = join.piece == 1 ? (firstIsPrev ? join.bulge : -join.bulge) : 0.0;
    // The copy has to be taken before the corner vertex is overwritten: it carries the bulge and
    // widths of the following segment to the new vertex. With (0,0), (10,0), (10,10) and radius 2
    // the list becomes (0,0), (8,0) with bulge 0.414, (10,2), (10,10).
    PolylinePieceVertex second = (*v)[k];
    second.point = Point3(onNext.x, onNext.y, corner.z);
    PolylinePieceVertex& first = (*v)[k];
    first.point = Point3(onPrev.x, onPrev.y, corner.z);
    first.bulge = bulge;
    // The new piece gets a constant width, the one at which the preceding segment ends.
    first.startWidth = first.endWidth = (*v)[prev].endWidth;
    // The insertion may move the vector's storage, so the reference first must not be used after
    // this line.
    v->insert(v->begin() + k + 1, second);
    return kJoinOk;
}

void PolylineJoinAll(std::vector<PolylinePieceVertex>* v, bool closed, const JoinParams& params, int* done,
                     int* tooShort) {
    *done = *tooShort = 0;
    const int n = static_cast<int>(v->size());
    if (n < 3) return;
    // Corners are handled from the last to the first, because a join inserts a vertex after k and
    // would shift the corners still to come if they lay behind it. An open polyline has no corner
    // at its two ends.
    for (int k = closed ? n - 1 : n - 2; k >= (closed ? 0 : 1); --k) {
        const int count = static_cast<int>(v->size());
        // The closing segment starts at the current last vertex, which is why the size is read
        // again for every corner instead of using n.
        const int prev = k == 0 ? count - 1 : k - 1;
        if ((*v)[prev].bulge != 0.0 || (*v)[k].bulge != 0.0) continue;
        // Neighbouring corners share a segment, and the later call sees what the earlier one left
        // of it. On a segment of length 10 with a distance of 6 at both ends, the second corner
        // finds 4 left and is counted as too short. Other failures, such as parallel segments, are
        // counted in neither number.
        const int code = PolylineJoinSegments(v, closed, prev, k, params);
        if (code == kJoinOk) ++*done;
        if (code == kJoinTooLarge) ++*tooShort;
    }
}

// Returns -1 for fewer than two vertices, which PolylineCheck later turns into a refusal. On equal
// distances the lower segment index wins.
int PolylineNearestSegment(const std::vector<PolylinePieceVertex>& v, bool closed, const Point3& p) {
    const int n = static_cast<int>(v.size());
    const int segments = n < 2 ? 0 : (closed ? n : n - 1);
    int best = -1;
    double bestD = 0.0;
    for (int i = 0; i < segments; ++i) {
        const PolylineSegmentRecord s =
            PolylineSegmentRecordOf(v[i].point, v[(i + 1) % n].point, v[i].bulge, false);
        Point3 foot;
        double along = 0.0, d2 = 0.0;
        BreakProjectOnSegment(s, Point3(p.x, p.y, v[i].point.z), false, &foot, &along, &d2);
        if (best < 0 || d2 < bestD) {
            best = i;
            bestD = d2;
        }
    }
    return best;
}

// ---- Settings
// -------------------------------------------------------------------------------------------------

namespace fillet_chamfer_detail {

HeaderLegacyCopy* Header() {
    return HeaderLegacyHooksGet().copy;
}

// The old value of a setting into the undo log before it changes.
void RecordForUndo(void* block, std::size_t blockSize, const void* value, int length) {
    std::uint16_t region = 0, offset = 0;
    if (!UndoAddressEncode(value, static_cast<std::size_t>(length), &region, &offset))
        UndoRegionRegister(block, blockSize);
    UndoRecordChange(0, value, length, 1, "fillet and chamfer settings");
}

void StoreReal(HeaderLegacyCopy* copy, int position, double value) {
    // An unchanged value is left out of the undo log, so storing all the settings after a single
    // edit records just the ones that differ.
    if (copy->reals[position] == value) return;
    RecordForUndo(copy->reals, sizeof copy->reals, &copy->reals[position], sizeof copy->reals[position]);
    copy->reals[position] = value;
}

void StoreValue(HeaderLegacyCopy* copy, int position, std::int32_t value) {
    if (copy->values[position] == value) return;
    RecordForUndo(copy->values, sizeof copy->values, &copy->values[position], sizeof copy->values[position]);
    copy->values[position] = value;
}

}  // namespace fillet_chamfer_detail

// Without a header copy the defaults of JoinSettings are returned. Trim mode counts as on for any
// non-zero value, while the chamfer method is length and angle only for exactly 1.
JoinSettings JoinSettingsGet() {
    JoinSettings s;
    const HeaderLegacyCopy* copy = fcd::Header();
    if (!copy) return s;
    s.radius = copy->reals[kHeaderPosFilletRadius];
    s.firstDistance = copy->reals[kHeaderPosChamferFirst];
    s.secondDistance = copy->reals[kHeaderPosChamferSecond];
    s.length = copy->reals[kHeaderPosChamferLength];
    s.angle = copy->reals[kHeaderPosChamferAngle];
    s.trim = copy->values[kHeaderPosTrimMode] ? 1 : 0;
    s.method = copy->values[kHeaderPosChamferMethod] == 1 ? 1 : 0;
    return s;
}

void JoinSettingsStore(const JoinSettings& s) {
    HeaderLegacyCopy* copy = fcd::Header();
    if (!copy) return;
    fcd::StoreReal(copy, kHeaderPosFilletRadius, s.radius);
    fcd::StoreReal(copy, kHeaderPosChamferFirst, s.firstDistance);
    fcd::StoreReal(copy, kHeaderPosChamferSecond, s.secondDistance);
    fcd::StoreReal(copy, kHeaderPosChamferLength, s.length);
    fcd::StoreReal(copy, kHeaderPosChamferAngle, s.angle);
    fcd::StoreValue(copy, kHeaderPosTrimMode, s.trim ? 1 : 0);
    fcd::StoreValue(copy, kHeaderPosChamferMethod, s.method ? 1 : 0);
    DrawingMarkModified(1);
}

// ---- The commands
// -----------------------------------------------------------------------------------------------

namespace fillet_chamfer_detail {

// A point of world into the object coordinate system of normal (all three coordinates), and back.
Point3 ToPlane(const Point3& world, const Vector3& normal) {
    Transform34 t;
    TransformFromNormal(&t, &normal);
    // Each sum runs down a column of the matrix, that is, it multiplies by the transpose. For a
    // matrix with orthonormal axes this is the inverse, so ToPlane and FromPlane undo each other
    // when called with the same normal.
    return Point3(t.m[0][0] * world.x + t.m[1][0] * world.y + t.m[2][0] * world.z,
                  t.m[0][1] * world.x + t.m[1][1] * world.y + t.m[2][1] * world.z,
                  t.m[0][2] * world.x + t.m[1][2] * world.y + t.m[2][2] * world.z);
}
Point3 FromPlane(const Point3& plane, const Vector3& normal) {
    Transform34 t;
    TransformFromNormal(&t, &normal);
    return Point3(t.m[0][0] * plane.x + t.m[0][1] * plane.y + t.m[0][2] * plane.z,
                  t.m[1][0] * plane.x + t.m[1][1] * plane.y + t.m[1][2] * plane.z,
                  t.m[2][0] * plane.x + t.m[2][1] * plane.y + t.m[2][2] * plane.z);
}

// The properties a new piece takes from the entity it joins; its plane comes from the join.
using Properties = EntityProperties;
Properties PropertiesOfRecord() {
    return EntityPropertiesOf(EntityRecord());
}
// p is taken by value, so setting the plane here leaves the caller's properties untouched and one
// set can serve the header, the vertices and the end record of a polyline in turn.
void PrepareLike(EntityTypeCode type, Properties p, const Vector3& normal, double elevation) {
    p.elevation = elevation;
    p.normal[0] = normal.x;
    p.normal[1] = normal.y;
    p.normal[2] = normal.z;
    EntityPrepareLike(type, p);
}

// One picked entity as the routines use it.
struct Picked {
    ObjectId id = kNullObjectId;
    EntityTypeCode type = 0;
    Point3 pick;  // world
    bool hasPoint = false;
    Properties props{0, 256, 0, 0, 0.0, 0.0, 1.0, {0.0, 0.0, 1.0}};
    // Lines: world ends. Arcs and circles: centre (x, y in their own system), elevation, radius, angles.
    Point3 p1, p2;
    Point3 centre;
    double elevation = 0.0, radius = 0.0, start = 0.0, end = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
    // Polylines: the vertices (own system), flags and the picked segment.
    std::vector<PolylinePieceVertex> vertices;
    std::int16_t flags = 0;
    std::int16_t curveKind = 0;
    double startWidth = 0.0, endWidth = 0.0;
    int segment = -1;
};

bool IsLine(const Picked& p) {
    return p.type == kTypeCodeLine || p.type == kTypeCodeOldLine;
}
bool IsRound(const Picked& p) {
    return p.type == kTypeCodeArc || p.type == kTypeCodeCircle;
}
bool IsPolyline(const Picked& p) {
    return p.type == kTypeCodePolyline;
}
// Polyline flags that rule a polyline out of joins: 3-D, mesh, polyface, curve or spline fitted.
constexpr std::int16_t kPolylineUnjoinable = 0x08 | 0x10 | 0x40 | 0x02 | 0x04;
constexpr std::int16_t kPolylineClosed = 0x01;

// The world point of an arc's angle.
Point3 RoundPoint(const Picked& p, double angle) {
    return FromPlane(
        Point3(p.centre.x + p.radius * std::cos(angle), p.centre.y + p.radius * std::sin(angle), p.elevation),
        p.normal);
}

// The vertices of the loaded polyline (the header loaded; frame vertices skipped); the record is released.
void ReadPolyline(Picked* p) {
    const LegacyEntityRecord& h = EntityRecord();
    // The header values have to be copied before the vertices are read, because that step goes on
    // past the header record to which h refers.
    p->flags = h.PolylineFlags;
    p->curveKind = h.CurveKind;
    p->startWidth = h.DefaultStartWidth;
    p->endWidth = h.DefaultEndWidth;
    PolylineVerticesRead(&p->vertices);
}

// Loads the picked entity into p → 1, 0 when it cannot be loaded.
int LoadPicked(Picked* p) {
    if (EntityLoadById(p->id) != 0) return 0;
    const LegacyEntityRecord& r = EntityRecord();
    p->type = r.TypeCode;
    p->props = PropertiesOfRecord();
    p->normal = Vector3(r.Normal[0], r.Normal[1], r.Normal[2]);
    // A record with a zero normal is treated as lying in the world plane, so that later unit
    // vectors and cross products have a direction to work with.
    if (Len3(p->normal) <= 0.0) p->normal = Vector3(0.0, 0.0, 1.0);
    p->elevation = r.Elevation;
    if (IsLine(*p)) {
        p->p1 = r.P1;
        p->p2 = r.P2;
    } else if (IsRound(*p)) {
        p->centre = r.Center;
        p->radius = r.Radius;
        p->start = p->type == kTypeCodeArc ? r.StartAngle : 0.0;
        p->end = p->type == kTypeCodeArc ? r.EndAngle : kTwoPi;
    } else if (IsPolyline(*p)) {
        ReadPolyline(p);
    }
    IgnoreResult(CurrentObjectRelease());
    // A pick without a point (the last entity, a window) stands for the middle of what was picked.
    if (!p->hasPoint) {
        if (IsLine(*p)) {
            p->pick = Point3((p->p1.x + p->p2.x) / 2, (p->p1.y + p->p2.y) / 2, (p->p1.z + p->p2.z) / 2);
        } else if (IsRound(*p)) {
            p->pick = RoundPoint(*p, p->start + Turn(p->start, p->end) / 2.0);
        } else if (IsPolyline(*p) && !p->vertices.empty()) {
            // The two indices coincide for an odd count and enclose the middle segment for an even
            // one: five vertices give vertex 2 twice, four give vertices 1 and 2 and so the
            // midpoint between them.
            const size_t n = p->vertices.size();
            const Point3& a = p->vertices[(n - 1) / 2].point;
            const Point3& b = p->vertices[n / 2].point;
            p->pick = FromPlane(Point3((a.x + b.x) / 2, (a.y + b.y) / 2, p->elevation), p->normal);
        }
    }
    if (IsPolyline(*p)) {
        const Point3 local = ToPlane(p->pick, p->normal);
        p->segment = PolylineNearestSegment(p->vertices, (p->flags & kPolylineClosed) != 0, local);
    }
    return 1;
}

enum class PickResult { kPicked, kKeyword, kEmpty, kCancel };

// One pick at the prompt with the keywords: the entity id and its world pick point, or the keyword.
PickResult PickOne(const char* prompt, const char* keywords, Picked* out, int* keyword) {
    for (;;) {
        const int kind = PickEntityCore(PromptTextFormat(prompt, nullptr), nullptr, 1, keywords, 0);
        if (kind == 0) {
            const PickAnswer& answer = PickAnswerGet();
            if (answer.cancelled) return PickResult::kCancel;
            if (answer.keyword > 0) {
                *keyword = answer.keyword;
                return PickResult::kKeyword;
            }
            if (answer.empty) return PickResult::kEmpty;
            continue;
        }
        PickRecord pick{};
        const int found =
            ResolvePickWithKinds(&pick, kResolveNoNesting | kResolveFillPoint, kSelectDefaultMask);
        PickQueryRelease();
        if (found == 0 || pick.entity == kNullObjectId) {
            MessagePrint(Text(kFilletNothingFound, "No object found there.\n"));
            continue;
        }
        *out = Picked{};
        out->id = pick.entity;
        // A pick without a location is recognised by an x coordinate of 1e19 or more in size. Its
        // point is then not converted, and LoadPicked substitutes a middle point.
        out->hasPoint = std::fabs(pick.point.x) < 1.0e19;
        if (out->hasPoint) PointUcsPlaneToWorld(&pick.point, &out->pick);
        if (!LoadPicked(out)) {
            MessagePrint(Text(kFilletNothingFound, "No object found there.\n"));
            continue;
        }
        return PickResult::kPicked;
    }
}

// Six significant digits, meant for prompts and messages. The stored setting is not rounded by it,
// because an empty answer leaves the original double in place.
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Asks a non-negative distance with the current value as the default → kInputOk with *value set, kInputEmpty
// (kept), or the input result that ended it.
int AskDistance(int item, const char* fallback, double* value) {
    const std::string current = Number(*value);
    InputRequest q{};
    q.flags = kInputCallerPrompt | kInputAllowEmpty | kInputNoNegative;
    q.prompt = PromptTextFormat(Text(item, fallback), current.c_str());
    double got = 0.0;
    const int r = InputGetDistance(&q, &got);
    if (r == kInputOk) *value = got;
    return r;
}

int AskAngle(double* value) {
    const std::string current = Number(*value * 180.0 / kPi);
    // The setting is held in radians and shown in degrees. An empty answer, or any result other
    // than kInputOk, leaves it unchanged.
    InputRequest q{};
    q.flags = kInputCallerPrompt | kInputAllowEmpty;
    q.prompt =
        PromptTextFormat(Text(kChamferPromptAngle, "Chamfer angle from the first line"), current.c_str());
    double got = 0.0;
    const int r = InputGetAngleRaw(&q, &got);
    if (r == kInputOk) *value = got;
    return r;
}

// ---- Writing the results

// Changes the line in place to new world ends.
void LineWrite(ObjectId id, const Point3& p1, const Point3& p2) {
    if (EntityLoadById(id) != 0) return;
    // The erase runs while the record still holds the old ends; the new ones are then set,
    // committed and drawn, and the record is released last. RoundWrite follows the same sequence.
    CurrentEntityErase();
    EntityRecord().P1 = p1;
    EntityRecord().P2 = p2;
    IgnoreResult(CurrentObjectCommit());
    IgnoreResult(DrawCurrentEntity());
    UndoRecordEntity(128);
    IgnoreResult(CurrentObjectRelease());
}

// Changes the arc (a circle stays as it is) to the angles in the frame of normal.
void RoundWrite(const Picked& p, const Vector3& normal, const JoinCurve& c) {
    // Normal, centre, elevation and angles are written as one set. CurveOf may have exchanged
    // start and end for an arc whose own normal points the other way, so its angles are valid only
    // together with the normal passed here. The radius is not touched, since trimming does not
    // change it.
    if (p.type != kTypeCodeArc || EntityLoadById(p.id) != 0) return;
    CurrentEntityErase();
    LegacyEntityRecord& r = EntityRecord();
    r.Normal[0] = normal.x;
    r.Normal[1] = normal.y;
    r.Normal[2] = normal.z;
    r.Center = Point3(c.centre.x, c.centre.y, 0.0);
    r.Elevation = c.centre.z;
    r.StartAngle = NormalizeAngle(c.start);
    r.EndAngle = NormalizeAngle(c.end);
    IgnoreResult(CurrentObjectCommit());
    IgnoreResult(DrawCurrentEntity());
    UndoRecordEntity(128);
    IgnoreResult(CurrentObjectRelease());
}

// Appends the new piece of a join (plane coordinates of normal).
void PieceAppend(const CornerJoin& join, const Properties& props, const Vector3& normal, double elevation) {
    if (join.piece == 1) {
        PrepareLike(kTypeCodeArc, props, normal, elevation);
        LegacyEntityRecord& r = EntityRecord();
        r.Center = Point3(join.centre.x, join.centre.y, 0.0);
        r.Radius = join.radius;
        r.StartAngle = NormalizeAngle(join.start);
        r.EndAngle = NormalizeAngle(join.end);
    } else if (join.piece == 2) {
        PrepareLike(kTypeCodeLine, props, normal, 0.0);
        // A line stores world ends, unlike an arc, whose centre and angles are relative to its
        // normal. The chamfer line therefore gets the world normal, and its ends are converted out
        // of the join plane.
        EntityRecord().Normal[0] = 0.0;
        EntityRecord().Normal[1] = 0.0;
        EntityRecord().Normal[2] = 1.0;
        EntityRecord().P1 = FromPlane(Point3(join.ta.x, join.ta.y, elevation), normal);
        EntityRecord().P2 = FromPlane(Point3(join.tb.x, join.tb.y, elevation), normal);
    } else {
        return;
    }
    if (EntityAppendToSpace() == 0) IgnoreResult(DrawCurrentEntity());
    IgnoreResult(CurrentObjectRelease());
}

// Replaces the polyline by one with the vertices (its header's properties and flags kept) → the new id.
ObjectId PolylineReplace(const Picked& p, const std::vector<PolylinePieceVertex>& vertices) {
    // All that is needed again comes from the copies in p and vertices, so the old polyline can be
    // removed first. The new one is appended in the order header, vertices, end record.
    PolylineRemove(p.id);
    PrepareLike(kTypeCodePolyline, p.props, p.normal, p.elevation);
    LegacyEntityRecord& h = EntityRecord();
    h.EntitiesFollow = 1;
    h.PolylineFlags = p.flags;
    h.CurveKind = p.curveKind;
    h.DefaultStartWidth = p.startWidth;
    h.DefaultEndWidth = p.endWidth;
    if (EntityAppendToSpace() != 0) return kNullObjectId;
    // The header's id has to be fetched now, because the next prepared record replaces the header
    // as the current entity.
    const ObjectId header = CurrentEntityId();
    for (const PolylinePieceVertex& v : vertices) {
        PrepareLike(kTypeCodeVertex, p.props, p.normal, p.elevation);
        LegacyEntityRecord& r = EntityRecord();
        r.P2 = v.point;
        r.VertexStartWidth = v.startWidth;
        r.VertexEndWidth = v.endWidth;
        r.Bulge = v.bulge;
        r.VertexFlags = 0;
        IgnoreResult(EntityAppendToSpace());
    }
    PrepareLike(kTypeCodeSeqEnd, p.props, p.normal, p.elevation);
    IgnoreResult(EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());
    DrawEntityWithSubentities(header, 1);
    return header;
}

// The plane of a pair with an arc, a circle or a 2-D polyline: its normal and elevation; a line must lie
// in it → 0 or kJoinNotPlanar.
int InPlane(const Picked& p, const Vector3& normal, double elevation) {
    // The tolerance is relative to the largest distance involved, with a floor of 1. The normal
    // passed in must be a unit vector, as the parallel tests compare the cross product with a
    // fixed limit.
    const double tol = 1e-9 * std::max({1.0, std::fabs(elevation), Len3(p.p1 - Point3()),
                                        Len3(p.p2 - Point3()), Len3(p.centre - Point3()), p.radius});
    if (IsLine(p)) {
        if (std::fabs(ToPlane(p.p1, normal).z - elevation) > tol) return kJoinNotPlanar;
        if (std::fabs(ToPlane(p.p2, normal).z - elevation) > tol) return kJoinNotPlanar;
        return kJoinOk;
    }
    if (IsRound(p)) {
        // Round entities may face either way, because CurveOf converts their angles. Polylines
        // below must face the same way, since their vertices are used directly in their own
        // system.
        if (Len3(Cross3(Unit3(p.normal), normal)) > 1e-9) return kJoinNotPlanar;
        const Point3 centre = FromPlane(Point3(p.centre.x, p.centre.y, p.elevation), p.normal);
        if (std::fabs(ToPlane(centre, normal).z - elevation) > tol) return kJoinNotPlanar;
        return kJoinOk;
    }
    if (IsPolyline(p)) {
        if (Len3(Cross3(Unit3(p.normal), normal)) > 1e-9 || Vector3Dot(p.normal, normal) < 0.0)
            return kJoinNotPlanar;
        return std::fabs(p.elevation - elevation) > tol ? kJoinNotPlanar : kJoinOk;
    }
    return kJoinNotPlanar;
}

// A line or arc or circle as a curve in the frame of normal.
JoinCurve CurveOf(const Picked& p, const Vector3& normal) {
    JoinCurve c;
    if (IsLine(p)) {
        c.kind = kJoinCurveLine;
        c.a = ToPlane(p.p1, normal);
        c.b = ToPlane(p.p2, normal);
        return c;
    }
    c.kind = p.type == kTypeCodeArc ? kJoinCurveArc : kJoinCurveCircle;
    c.centre = ToPlane(FromPlane(Point3(p.centre.x, p.centre.y, p.elevation), p.normal), normal);
    c.radius = p.radius;
    if (p.type == kTypeCodeArc) {
        const Point3 s = ToPlane(RoundPoint(p, p.start), normal), e = ToPlane(RoundPoint(p, p.end), normal);
        // Seen from the opposite side a counter-clockwise arc runs clockwise. Its end points stay
        // where they are, so start and end are exchanged to keep the arc counter-clockwise in the
        // new frame.
        const bool same = Vector3Dot(p.normal, normal) > 0.0;
        c.start = AngleOf(c.centre, same ? s : e);
        c.end = AngleOf(c.centre, same ? e : s);
    } else {
        c.start = 0.0;
        c.end = kTwoPi;
    }
    return c;
}

// Line and line: in the plane the two lines span.
int JoinLines(const Picked& a, const Picked& b, const JoinParams& params, int trim, int* which) {
    Vector3 n;
    const int relation = LinePairRelation(a.p1, a.p2, b.p1, b.p2, &n);
    if (relation == kLinesDegenerate) {
        *which = Len3(a.p2 - a.p1) <= Len3(b.p2 - b.p1) ? 1 : 0;
        return kJoinZeroLength;
    }
    if (relation == kLinesParallel || relation == kLinesCollinear) return kJoinParallel;
    if (relation == kLinesSkew) return kJoinNotPlanar;
    // The plane's normal toward +z (the world plane's own frame for lines drawn in it).
    if (n.z < 0.0 || (n.z == 0.0 && (n.y < 0.0 || (n.y == 0.0 && n.x < 0.0)))) n = -n;
    const Point3 la[2] = {ToPlane(a.p1, n), ToPlane(a.p2, n)};
    const Point3 lb[2] = {ToPlane(b.p1, n), ToPlane(b.p2, n)};
    Point3 na[2], nb[2];
    CornerJoin join;
    const int code = LinesJoin2D(la, ToPlane(a.pick, n), lb, ToPlane(b.pick, n), params, na, nb, &join);
    *which = join.which;
    if (code != kJoinOk) return code;
    // Both lines lie in the plane of n, so the plane z of any one end serves as the elevation of
    // the new piece.
    const double elevation = la[0].z;
    if (trim) {
        LineWrite(a.id, FromPlane(na[0], n), FromPlane(na[1], n));
        LineWrite(b.id, FromPlane(nb[0], n), FromPlane(nb[1], n));
    }
    PieceAppend(join, a.props, n, elevation);
    return kJoinOk;
}

// A fillet with an arc or circle on either side (a line, when there is one, first).
int FilletRound(const Picked& a, const Picked& b, double radius, int trim, int* which) {
    // The round entity fixes the plane, since a line by itself has none; the other entity must
    // then lie in it. With two round entities the first one decides.
    const Picked& plane = IsRound(a) ? a : b;
    Vector3 n = Unit3(plane.normal);
    const double elevation = plane.elevation;
    for (const Picked* p : {&a, &b}) {
        if (InPlane(*p, n, elevation) != kJoinOk) return kJoinNotPlanar;
    }
    JoinCurve ca = CurveOf(a, n), cb = CurveOf(b, n);
    CornerJoin join;
    const int code = CurvesFillet2D(&ca, ToPlane(a.pick, n), &cb, ToPlane(b.pick, n), radius, trim, &join);
    *which = join.which;
    if (code != kJoinOk) return code;
    if (trim) {
        // Writes the curves that CurvesFillet2D has trimmed back to their entities: lines as world
        // ends, arcs in the frame n. RoundWrite ignores circles.
        for (const auto& [p, c] : {std::pair<const Picked*, const JoinCurve*>{&a, &ca}, {&b, &cb}}) {
            if (IsLine(*p))
                LineWrite(p->id, FromPlane(c->a, n), FromPlane(c->b, n));
            else
                RoundWrite(*p, n, *c);
        }
    }
    join.centre.z = elevation;
    PieceAppend(join, a.props, n, elevation);
    return kJoinOk;
}

// A polyline that can be joined: 2-D, not fitted, with vertices.
int PolylineCheck(const Picked& p, int first, int* which) {
    if ((p.flags & kPolylineUnjoinable) || p.vertices.size() < 2 || p.segment < 0) {
        *which = first;
        return kJoinBadSegment;
    }
    return kJoinOk;
}

// Two segments of one polyline.
int JoinSegments(const Picked& a, const Picked& b, const JoinParams& params, int* which) {
    if (a.id != b.id) return kJoinNotAdjacent;
    if (int code = PolylineCheck(a, 1, which)) return code;
    std::vector<PolylinePieceVertex> v = a.vertices;
    const int code =
        PolylineJoinSegments(&v, (a.flags & kPolylineClosed) != 0, a.segment, b.segment, params, which);
    if (code != kJoinOk) return code;
    IgnoreResult(PolylineReplace(a, v));
    return kJoinOk;
}

// A line and a polyline's segment (either order): the segment treated as a line; the vertex that moves
// must be an end of an open polyline.
int JoinLineSegment(const Picked& a, const Picked& b, const JoinParams& params, int trim, int* which) {
    const bool lineFirst = IsLine(a);
    const Picked& line = lineFirst ? a : b;
    const Picked& poly = lineFirst ? b : a;
    if (int code = PolylineCheck(poly, lineFirst ? 0 : 1, which)) return code;
    const Vector3 n = Unit3(poly.normal);
    if (InPlane(line, n, poly.elevation) != kJoinOk) return kJoinNotPlanar;
    const int count = static_cast<int>(poly.vertices.size());
    const int s = poly.segment, e = (poly.segment + 1) % count;
    if (poly.vertices[s].bulge != 0.0) {
        *which = lineFirst ? 0 : 1;
        return kJoinBadSegment;
    }
    // The polyline's elevation stands in for the z of the vertices, so that the segment and the
    // converted line are at one height. The vertex gets its own z back when it is moved.
    const Point3 seg[2] = {Point3(poly.vertices[s].point.x, poly.vertices[s].point.y, poly.elevation),
                           Point3(poly.vertices[e].point.x, poly.vertices[e].point.y, poly.elevation)};
    const Point3 ln[2] = {ToPlane(line.p1, n), ToPlane(line.p2, n)};
    const Point3 pl = ToPlane(line.pick, n), pp = ToPlane(poly.pick, n);
    Point3 nl[2], ns[2];
    CornerJoin join;
    // The arguments follow the pick order, because the first chamfer distance and the which result
    // both refer to the first pick. Only the output arrays change places, so nl is still the line
    // and ns the segment.
    const int code = lineFirst ? LinesJoin2D(ln, pl, seg, pp, params, nl, ns, &join)
                               : LinesJoin2D(seg, pp, ln, pl, params, ns, nl, &join);
    *which = join.which;
    if (code != kJoinOk) return code;
    std::vector<PolylinePieceVertex> v = poly.vertices;
    const bool closed = (poly.flags & kPolylineClosed) != 0;
    // LinesJoin2D moves at most one end of the segment; the end with the larger shift is the one
    // that moved.
    const bool startMoves = Dist(ns[0], seg[0]) > Dist(ns[1], seg[1]);
    const int moved = startMoves ? s : e;
    const bool changes = Dist(startMoves ? ns[0] : ns[1], startMoves ? seg[0] : seg[1]) > 0.0;
    // Moving an inner vertex would drag the neighbouring segment along. In an open polyline of
    // three vertices, segment 0 may move vertex 0 but not vertex 1. The test comes before the
    // first write, so a refusal leaves both entities unchanged.
    if (trim && changes && (closed || (moved != 0 && moved != count - 1))) {
        *which = lineFirst ? 0 : 1;
        return kJoinBadSegment;
    }
    if (trim) {
        LineWrite(line.id, FromPlane(nl[0], n), FromPlane(nl[1], n));
        if (changes) {
            const Point3 to = startMoves ? ns[0] : ns[1];
            v[moved].point = Point3(to.x, to.y, v[moved].point.z);
            IgnoreResult(PolylineReplace(poly, v));
        }
    }
    PieceAppend(join, a.props, n, poly.elevation);
    return kJoinOk;
}

// The whole-polyline option.
int PolylineOption(const JoinParams& params) {
    Picked p;
    int keyword = 0;
    const PickResult got = PickOne(Text(kFilletPromptPolyline, "Select 2-D polyline"), nullptr, &p, &keyword);
    if (got == PickResult::kCancel) return kInputCancel;
    if (got != PickResult::kPicked) return kInputOk;
    if (!IsPolyline(p) || (p.flags & kPolylineUnjoinable) || p.vertices.size() < 3) {
        MessagePrint(Text(kFilletNotPolyline, "That is not a 2-D polyline with corners.\n"));
        return kInputOk;
    }
    std::vector<PolylinePieceVertex> v = p.vertices;
    int done = 0, tooShort = 0;
    // Works on a copy, and the polyline is replaced only when at least one corner was joined. The
    // undo mark below is tied to the same condition.
    PolylineJoinAll(&v, (p.flags & kPolylineClosed) != 0, params, &done, &tooShort);
    if (done > 0) IgnoreResult(PolylineReplace(p, v));
    char line[256];
    std::snprintf(line, sizeof line,
                  params.fillet ? Text(kFilletPolylineDone, "Corners filleted: %d\n")
                                : Text(kChamferPolylineDone, "Corners chamfered: %d\n"),
                  done);
    MessagePrint(line);
    if (tooShort > 0) {
        std::snprintf(line, sizeof line, Text(kFilletPolylineTooShort, "Corners too short for it: %d\n"),
                      tooShort);
        MessagePrint(line);
    }
    if (done > 0) UndoRecordMark(4);
    return kInputOk;
}

// The pair dispatch of both commands → the geometric routine's code, or -1 for an unsupported pair.
int JoinPair(const Picked& a, const Picked& b, const JoinParams& params, int trim, int* which) {
    if (IsLine(a) && IsLine(b)) return JoinLines(a, b, params, trim, which);
    if (IsPolyline(a) && IsPolyline(b)) return JoinSegments(a, b, params, which);
    if ((IsLine(a) && IsPolyline(b)) || (IsPolyline(a) && IsLine(b)))
        return JoinLineSegment(a, b, params, trim, which);
    if (params.fillet && (IsRound(a) || IsRound(b)) && (IsLine(a) || IsRound(a)) &&
        (IsLine(b) || IsRound(b))) {
        // Putting the line first means the new arc takes the line's properties in either pick
        // order.
        if (IsRound(a) && IsLine(b)) return FilletRound(b, a, params.radius, trim, which);
        return FilletRound(a, b, params.radius, trim, which);
    }
    return -1;
}

// Holds what differs between the two commands, so that RunCommand can serve both. The order of the
// words in keywords fixes the numbers Keyword compares with: Trim is 3 for the fillet and 4 for
// the chamfer. A change to the list needs the same change there.
struct CommandShape {
    int fillet;
    int keywordsItem;
    const char* keywords;
    int firstItem;
    const char* firstPrompt;
    int secondItem;
    int sameItem;
    int unsupportedItem;
};

// The settings line of the command.
void ShowSettings(const CommandShape& shape, const JoinSettings& s) {
    char line[256];
    if (shape.fillet) {
        std::snprintf(line, sizeof line,
                      s.trim ? Text(kFilletSettingsTrim, "Current settings: Mode = TRIM, Radius = %s\n")
                             : Text(kFilletSettingsNoTrim, "Current settings: Mode = NOTRIM, Radius = %s\n"),
                      Number(s.radius).c_str());
    } else if (s.method == 0) {
        std::snprintf(line, sizeof line,
                      s.trim ? Text(kChamferSettingsTrimDistances,
                                    "(TRIM mode) Current chamfer Dist1 = %s, Dist2 = %s\n")
                             : Text(kChamferSettingsNoTrimDistances,
                                    "(NOTRIM mode) Current chamfer Dist1 = %s, Dist2 = %s\n"),
                      Number(s.firstDistance).c_str(), Number(s.secondDistance).c_str());
    } else {
        std::snprintf(
            line, sizeof line,
            s.trim ? Text(kChamferSettingsTrimAngle, "(TRIM mode) Current chamfer Length = %s, Angle = %s\n")
                   : Text(kChamferSettingsNoTrimAngle,
                          "(NOTRIM mode) Current chamfer Length = %s, Angle = %s\n"),
            Number(s.length).c_str(), Number(s.angle * 180.0 / kPi).c_str());
    }
    MessagePrint(line);
}

JoinParams ParamsOf(const CommandShape& shape, const JoinSettings& s) {
    JoinParams p;
    p.fillet = shape.fillet;
    p.radius = s.radius;
    p.method = s.method;
    // first and second change meaning with the method: two distances for method 0, a length and an
    // angle in radians for method 1. CornerJoin2D reads them by the same rule.
    p.first = s.method ? s.length : s.firstDistance;
    p.second = s.method ? s.angle : s.secondDistance;
    return p;
}

// A keyword of the first prompt → 1 to ask again, 0 to end the command, or a negative input result.
int Keyword(const CommandShape& shape, int keyword, JoinSettings* s) {
    if (keyword == 1) return PolylineOption(ParamsOf(shape, *s)) < 0 ? kInputCancel : 0;
    if (shape.fillet && keyword == 2) {
        const int r = AskDistance(kFilletPromptRadius, "Fillet radius", &s->radius);
        if (r == kInputOk) JoinSettingsStore(*s);
        return r == kInputCancel ? kInputCancel : 0;
    }
    const int trimKeyword = shape.fillet ? 3 : 4;
    if (keyword == trimKeyword) {
        // Trimming toggles; the new settings are shown before the prompt comes again.
        s->trim = s->trim ? 0 : 1;
        JoinSettingsStore(*s);
        ShowSettings(shape, *s);
        return 1;
    }
    if (shape.fillet) return 1;
    if (keyword == 2) {
        int r = AskDistance(kChamferPromptFirstDistance, "First chamfer distance", &s->firstDistance);
        if (r == kInputCancel) return kInputCancel;
        // The second distance defaults to the first.
        if (r == kInputOk) s->secondDistance = s->firstDistance;
        r = AskDistance(kChamferPromptSecondDistance, "Second chamfer distance", &s->secondDistance);
        if (r == kInputCancel) return kInputCancel;
        s->method = 0;
        JoinSettingsStore(*s);
        return 0;
    }
    if (keyword == 3) {
        int r = AskDistance(kChamferPromptLength, "Chamfer length on the first line", &s->length);
        if (r == kInputCancel) return kInputCancel;
        r = AskAngle(&s->angle);
        if (r == kInputCancel) return kInputCancel;
        // Entering a length and angle also selects that method, just as entering distances selects
        // method 0, but only after both answers are in.
        s->method = 1;
        JoinSettingsStore(*s);
        return 0;
    }
    if (keyword == 5) {
        // The method toggles between distances and length with angle.
        s->method = s->method ? 0 : 1;
        JoinSettingsStore(*s);
        ShowSettings(shape, *s);
        return 1;
    }
    return 1;
}

// The module's pick check: kinds that no pair of the command takes are refused and asked again (object
// entities pass: they are answered at the pair).
bool PickAccepted(const CommandShape& shape, const Picked& p) {
    const bool ok =
        IsLine(p) || IsPolyline(p) || p.type == kTypeCodeObjectEntity || (shape.fillet && IsRound(p));
    if (!ok)
        MessagePrint(shape.fillet ? Text(kFilletCannotPick, "That object cannot be filleted.\n")
                                  : Text(kChamferCannotPick, "That object cannot be chamfered.\n"));
    return ok;
}

ObjectFilletHooks g_objectHooks;

// Runs one command from first prompt to result: settings line, first pick with keywords, second
// pick without, then the join. Settings keywords either loop back to the prompt or end the
// command. A failed join is reported and its code returned; unsupported pairs and identical picks
// print a message and return kInputOk.
int RunCommand(const CommandShape& shape) {
    JoinSettings s = JoinSettingsGet();
    ShowSettings(shape, s);
    Picked first;
    for (;;) {
        int keyword = 0;
        const PickResult got = PickOne(Text(shape.firstItem, shape.firstPrompt),
                                       Text(shape.keywordsItem, shape.keywords), &first, &keyword);
        if (got == PickResult::kCancel) return kInputCancel;
        if (got == PickResult::kEmpty) return kInputOk;
        if (got == PickResult::kKeyword) {
            const int r = Keyword(shape, keyword, &s);
            if (r < 0) return r;
            if (r == 0) return kInputOk;
            continue;
        }
        if (PickAccepted(shape, first)) break;
    }
    // A solid's edges are the modelling layer's.
    if (first.type == kTypeCodeObjectEntity && g_objectHooks.solidEdge &&
        g_objectHooks.solidEdge(shape.fillet, first.id, first.pick))
        return kInputOk;
    ViewportSetNode* lit = EntityHighlight(first.id);
    Picked second;
    int keyword = 0;
    PickResult got;
    for (;;) {
        got = PickOne(Text(shape.secondItem, "Select second object"), nullptr, &second, &keyword);
        if (got == PickResult::kKeyword) continue;
        if (got != PickResult::kPicked || PickAccepted(shape, second)) break;
    }
    // Stands directly after the loop, ahead of the result checks, so the highlight is removed on
    // cancel and on an empty answer as well.
    EntityUnhighlight(first.id, lit);
    if (got == PickResult::kCancel) return kInputCancel;
    if (got == PickResult::kEmpty) return kInputOk;
    // Picking the same polyline twice is the normal way to join two of its segments, so that is
    // refused only when both picks fell on the same segment.
    if (first.id == second.id && (!IsPolyline(first) || first.segment == second.segment)) {
        MessagePrint(Text(shape.sameItem, shape.fillet ? "Cannot fillet an object to itself.\n"
                                                       : "Cannot chamfer an object to itself.\n"));
        return kInputOk;
    }
    // Object entities (model curves and solids) wait for the modelling commands.
    if (first.type == kTypeCodeObjectEntity || second.type == kTypeCodeObjectEntity) {
        MessagePrint(Text(shape.unsupportedItem, shape.fillet ? "Cannot fillet those objects.\n"
                                                              : "Cannot chamfer those objects.\n"));
        return kInputOk;
    }
    int which = 0;
    const int code = JoinPair(first, second, ParamsOf(shape, s), s.trim, &which);
    if (code < 0) {
        MessagePrint(Text(shape.unsupportedItem, shape.fillet ? "Cannot fillet those objects.\n"
                                                              : "Cannot chamfer those objects.\n"));
        return kInputOk;
    }
    if (code != kJoinOk) {
        FilletChamferError(code, which);
        return code;
    }
    // Reached only after a successful join, so failed attempts leave no undo mark.
    UndoRecordMark(4);
    return kInputOk;
}

}  // namespace fillet_chamfer_detail

// Returns the hooks that were in force, which lets a caller put them back later. Both commands
// share this one set.
ObjectFilletHooks ObjectFilletHooksSet(const ObjectFilletHooks& hooks) {
    const ObjectFilletHooks old = fcd::g_objectHooks;
    fcd::g_objectHooks = hooks;
    return old;
}

int FilletCommand() {
    static const fcd::CommandShape shape{1,
                                         kFilletKeywords,
                                         "Polyline Radius Trim",
                                         kFilletPromptFirst,
                                         "Select first object or [Polyline/Radius/Trim]",
                                         kFilletPromptSecond,
                                         kFilletSameEntity,
                                         kFilletUnsupportedPair};
    return fcd::RunCommand(shape);
}

int ChamferCommand() {
    static const fcd::CommandShape shape{0,
                                         kChamferKeywords,
                                         "Polyline Distance Angle Trim Method",
                                         kChamferPromptFirst,
                                         "Select first line or [Polyline/Distance/Angle/Trim/Method]",
                                         kChamferPromptSecond,
                                         kChamferSameEntity,
                                         kChamferUnsupportedPair};
    return fcd::RunCommand(shape);
}

}  // namespace drafter
