// OFFSET (offset_command.h).
#include "commands/modify/offset_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands/common/entity_prep.h"
#include "commands/modify/break_command.h"
#include "commands/modify/extend_boundary.h"
#include "commands/view/ucs_commands.h"
#include "display/entity_draw.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/object_entity_ops.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/scalar_math.h"
#include "geometry/transform34.h"
#include "geometry/view_geometry.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace offset_command_detail {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFullTurn = 2.0 * kPi;

// The stored setting lives in an undoable region of its own, so that UNDO takes a change back.
struct OffsetSettings {
    // A value below zero stands for through mode: the prompt and OffsetCommand both test just the
    // sign. Typed distances cannot collide with it, because the distance request refuses zero and
    // negative input.
    double distance = kOffsetThroughMode;
};
OffsetSettings g_settings;
// A squared length below which ClosestPointOnSegment2D treats a segment as a point. It is zero
// until OffsetCommand sets it from the run's minimum.
double g_minimumSquared = 0.0;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kOffsetGroup, item, fallback);
}

// Registers the settings region the first time, when the address cannot yet be encoded, then
// records the change while the old value is still in place. Assigning before recording would leave
// UNDO with the new value to go back to.
void StoreDistance(double value) {
    std::uint16_t region = 0, offset = 0;
    if (!UndoAddressEncode(&g_settings.distance, sizeof g_settings.distance, &region, &offset))
        UndoRegionRegister(&g_settings, sizeof g_settings);
    UndoRecordChange(0, &g_settings.distance, 8, 1, "offset distance");
    g_settings.distance = value;
}

Vector3 Sub(const Point3& a, const Point3& b) {
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
// A unit vector, or fallback when v cannot be normalised.
Vector3 UnitOr(const Vector3& v, const Vector3& fallback) {
    const double l = Vector3Length(v);
    return l > 1e-12 ? Vector3Scaled(v, 1.0 / l) : fallback;
}
// A UCS axis (0 x, 1 y, 2 z) as a world vector.
Vector3 UcsAxis(int axis) {
    // Taking the difference of two mapped points cancels the UCS origin, so a pure direction
    // remains. The comparisons give 1 for the chosen axis and 0 for the others: axis 2 makes the
    // tip (0, 0, 1).
    const Point3 origin(0, 0, 0), tip(axis == 0, axis == 1, axis == 2);
    Point3 o, t;
    PointUcsPlaneToWorld(&origin, &o);
    PointUcsPlaneToWorld(&tip, &t);
    return Sub(t, o);
}
// Unit length in every case: without a viewport, or with a zero direction, it falls back to world
// Z. The tolerance tests on dot and cross products further down count on that length.
Vector3 ViewDirection() {
    const ViewportGeometry* view = CurrentViewportGeometry();
    Vector3 d = view ? view->viewDirection : Vector3(0, 0, 1);
    if (!(Vector3Length(d) > 0.0)) d = Vector3(0, 0, 1);
    return UnitOr(d, Vector3(0, 0, 1));
}
// The point q moved along direction onto the plane through p with normal n (q itself when the direction
// runs in the plane).
Point3 OntoPlane(const Point3& q, const Vector3& direction, const Point3& p, const Vector3& n) {
    const double den = Vector3Dot(direction, n);
    if (std::fabs(den) < 1e-12) return q;
    // Solves (q + t * direction - p) . n = 0 for t, so neither vector has to be of unit length.
    // With q = (0, 0, 5), direction and n both (0, 0, 1) and p the origin, t is -5 and the point
    // lands on (0, 0, 0).
    const double t = Vector3Dot(Sub(p, q), n) / den;
    return Point3(q.x + t * direction.x, q.y + t * direction.y, q.z + t * direction.z);
}

// ---- Polyline offset ------------------------------------------------------------------------------------

struct Piece {
    bool arc = false;
    Point3 a, b;          // ends after the offset
    Point3 centre;        // arcs
    double radius = 0.0;
    double sense = 1.0;   // arcs: +1 counter-clockwise
    double startWidth = 0.0, endWidth = 0.0;
    // Needed because repeated vertices and vanished arcs yield no piece: a piece's position in the
    // list can differ from its segment's, and the joins look up the old vertex through this index.
    std::size_t from = 0; // index of the original segment
};

// The crossings of the whole lines or circles of two pieces (plan).
int Crossings(const Piece& p, const Piece& q, Point3 out[2]) {
    auto lineLine = [&](const Piece& l, const Piece& m) {
        const double d1x = l.b.x - l.a.x, d1y = l.b.y - l.a.y, d2x = m.b.x - m.a.x, d2y = m.b.y - m.a.y;
        const double den = d1x * d2y - d1y * d2x;
        // den is the product of both lengths and the sine of the angle between the lines, so the
        // limit applies to the sine and does not depend on how long the pieces are.
        if (std::fabs(den) < 1e-12 * std::hypot(d1x, d1y) * std::hypot(d2x, d2y)) return 0;
        // t counts lengths of l from its start and may leave 0..1. For l from (0, 0) to (1, 0) and
        // m from (2, -1) to (2, 1), den is 2 and t is 4 / 2 = 2, which gives (2, 0).
        const double t = ((m.a.x - l.a.x) * d2y - (m.a.y - l.a.y) * d2x) / den;
        out[0] = Point3(l.a.x + t * d1x, l.a.y + t * d1y, l.a.z);
        return 1;
    };
    auto lineCircle = [&](const Piece& l, const Piece& c) {
        const double dx = l.b.x - l.a.x, dy = l.b.y - l.a.y;
        const double a = dx * dx + dy * dy;
        if (!(a > 0.0)) return 0;
        const double fx = l.a.x - c.centre.x, fy = l.a.y - c.centre.y;
        // The coefficients of a t^2 + b t + cc = 0, the condition that the point at t lies on the
        // circle. For a line from (-2, 0) to (0, 0) and a unit circle at the origin they are 4, -8
        // and 3, so t is 0.5 or 1.5 and x is -1 or 1.
        const double b = 2.0 * (fx * dx + fy * dy), cc = fx * fx + fy * fy - c.radius * c.radius;
        const double disc = b * b - 4.0 * a * cc;
        if (disc < 0.0) return 0;
        const double s = std::sqrt(disc);
        const double t1 = (-b - s) / (2.0 * a), t2 = (-b + s) / (2.0 * a);
        out[0] = Point3(l.a.x + t1 * dx, l.a.y + t1 * dy, l.a.z);
        out[1] = Point3(l.a.x + t2 * dx, l.a.y + t2 * dy, l.a.z);
        return 2;
    };
    if (!p.arc && !q.arc) return lineLine(p, q);
    if (!p.arc) return lineCircle(p, q);
    if (!q.arc) return lineCircle(q, p);
    const double dx = q.centre.x - p.centre.x, dy = q.centre.y - p.centre.y, d = std::hypot(dx, dy);
    // No crossing when the centres coincide, the circles lie too far apart, or one lies inside the
    // other. The first test also keeps d from being a zero divisor below.
    if (!(d > 1e-12) || d > p.radius + q.radius || d < std::fabs(p.radius - q.radius)) return 0;
    // The distance from p's centre to the common chord, measured towards q; h is half that chord.
    // Two radii of 5 with centres 6 apart give along = 36 / 12 = 3 and h = 4.
    const double along = (p.radius * p.radius - q.radius * q.radius + d * d) / (2.0 * d);
    // At a tangency rounding can push the difference slightly below zero; the clamp keeps the root
    // real.
    const double h = std::sqrt(std::max(0.0, p.radius * p.radius - along * along));
    const double mx = p.centre.x + along * dx / d, my = p.centre.y + along * dy / d;
    out[0] = Point3(mx + h * dy / d, my - h * dx / d, p.a.z);
    out[1] = Point3(mx - h * dy / d, my + h * dx / d, p.a.z);
    return 2;
}

double PlanDist2(const Point3& a, const Point3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The bulge of a piece's arc between its (possibly moved) ends.
double PieceBulge(const Piece& p) {
    // The original bulge cannot be reused: trimming at a join changes the angle the arc spans, and
    // with it the bulge.
    if (!p.arc) return 0.0;
    return BulgeFromArcEnds(p.a.x, p.a.y, p.b.x, p.b.y, p.radius, p.centre.x, p.centre.y, p.sense);
}

}  // namespace offset_command_detail

namespace ocd = offset_command_detail;

// Hands out the stored value itself. Assigning through the reference bypasses StoreDistance and
// therefore leaves no undo record.
double& OffsetDistanceSetting() {
    return ocd::g_settings.distance;
}
double& SharedMinimumSquaredLength() {
    return ocd::g_minimumSquared;
}

// Slides the point along the line of sight until its z equals elevation, so it still appears at
// the same place on screen. x and y use the old z, which must therefore be replaced last. With a
// view of slope dx / dz = 1, going from z 0 to elevation 3 adds 3 to x. A view running in the
// plane leaves the point as it is.
void ProjectPickToElevation(double* x, double* y, double* z, double elevation) {
    // The viewing direction in the user plane's system.
    const Vector3 view = ocd::ViewDirection();
    const Point3 origin(0, 0, 0), tip(view.x, view.y, view.z);
    Point3 o, t;
    PointWorldToUcsPlane(&origin, &o);
    PointWorldToUcsPlane(&tip, &t);
    const double dx = t.x - o.x, dy = t.y - o.y, dz = t.z - o.z;
    if (std::fabs(dz) < 1e-12) return;
    *x += dx / dz * (elevation - *z);
    *y += dy / dz * (elevation - *z);
    *z = elevation;
}

// Drops a perpendicular from (px, py) onto the line through the two ends, and with clamp set holds
// the result within the segment. The inputs are passed by value, so x and y may point at the
// variables that supplied px and py, as SegmentClosestPointInView does.
void ClosestPointOnSegment2D(double px, double py, double x1, double y1, double x2, double y2, double* x,
                             double* y, int clamp) {
    const double dx = x2 - x1, dy = y2 - y1, l = dx * dx + dy * dy;
    // The separate test for zero matters while the shared minimum is still zero, since 0 < 0 is
    // false and the division below would follow.
    if (std::fabs(l) < SharedMinimumSquaredLength() || l == 0.0) {
        *x = x1;
        *y = y1;
        return;
    }
    // The foot of the perpendicular with its terms gathered over the squared length. For (3, 4)
    // and a segment from (0, 0) to (10, 0), fx = 300 / 100 = 3 and fy = 0.
    const double fx = ((py - y1) * dx * dy + x1 * dy * dy + px * dx * dx) / l;
    const double fy = ((px - x1) * dx * dy + y1 * dx * dx + py * dy * dy) / l;
    *x = fx;
    *y = fy;
    if (!clamp) return;
    const double d1 = (fx - x1) * (fx - x1) + (fy - y1) * (fy - y1);
    const double d2 = (fx - x2) * (fx - x2) + (fy - y2) * (fy - y2);
    // A foot on the line lies outside the segment exactly when it is farther from one end than the
    // segment is long; the nearer end then replaces it. On a segment from 0 to 10, a foot at 12
    // has d1 = 144 > 100 and d2 = 4, so the second end is taken.
    if (d1 > l || d2 > l) {
        if (d1 <= d2) {
            *x = x1;
            *y = y1;
        } else {
            *x = x2;
            *y = y2;
        }
    }
}

// The segment ends come in user coordinates, whereas in and out are in eye coordinates. Nearness
// is judged by x and y as seen on screen, and the depth is then taken from the segment at that
// place.
void SegmentClosestPointInView(Point3 a, Point3 b, const Point3* in, Point3* out) {
    *out = *in;
    Point3 ea, eb;
    PointToEye(&a, &ea);
    PointToEye(&b, &eb);
    ClosestPointOnSegment2D(out->x, out->y, ea.x, ea.y, eb.x, eb.y, &out->x, &out->y, 1);
    // Depth is interpolated along whichever screen axis the segment covers more of, which keeps
    // the divisor away from zero for upright or level segments.
    if (std::fabs(eb.x - ea.x) > std::fabs(eb.y - ea.y)) {
        out->z = LinearInterpolate(ea.x, eb.x, ea.z, eb.z, out->x);
    } else if (std::fabs(ea.y - eb.y) >= kOffsetEndOnLimit) {
        out->z = LinearInterpolate(ea.y, eb.y, ea.z, eb.z, out->y);
    } else {
        // Seen end-on: clamp in user coordinates.
        Point3 user;
        PointFromEye(out, &user);
        ClosestPointOnSegment2D(user.x, user.y, a.x, a.y, b.x, b.y, &user.x, &user.y, 1);
        // Still the depth that came in with the point. PointToEye overwrites all of out, so the
        // depth is kept here and put back afterwards.
        const double z = out->z;
        PointToEye(&user, out);
        out->z = z;
    }
}

// A bulge is the tangent of a quarter of the arc's angle, which equals sagitta over half chord.
// The side of the chord on which the centre lies, together with the direction, decides between the
// short and the long arc. From (1, 0) to (0, 1) about the origin with radius 1, counter-clockwise
// gives 0.293 / 0.707 = 0.414, and clockwise gives -1.707 / 0.707 = -2.414.
double BulgeFromArcEnds(double startX, double startY, double endX, double endY, double radius, double centreX,
                        double centreY, double direction) {
    const double toCentre = AngleFromCoords(startX, startY, centreX, centreY);
    const double toEnd = AngleFromCoords(startX, startY, endX, endY);
    double delta = toCentre - toEnd;
    if (delta < 0.0) delta += ocd::kFullTurn;
    // A delta below pi puts the centre left of the chord. A counter-clockwise arc is then the
    // short one, a clockwise arc the long one, hence the flip for a positive direction.
    bool minor = delta >= ocd::kPi;
    if (direction > 0.0) minor = !minor;
    const double h = std::hypot(endX - startX, endY - startY) / 2.0;
    // A half chord that reaches the radius means a half circle, whose bulge is 1. Returning here
    // also keeps the root below from going negative through rounding.
    if (!(h < radius)) return direction >= 0.0 ? 1.0 : -1.0;
    const double s = std::sqrt(radius * radius - h * h);
    const double sagitta = minor ? radius - s : radius + s;
    const double bulge = h > 0.0 ? sagitta / h : 0.0;
    return direction < 0.0 ? -bulge : bulge;
}

// Returns 0 with distance set, or kInputCancel with distance untouched. An empty answer keeps the
// stored setting and makes no undo record; a typed value or the keyword is stored as the new
// setting.
int OffsetAskDistance(double* distance) {
    const double stored = OffsetDistanceSetting();
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.6g", stored);
    InputRequest request{};
    request.flags = kInputAllowEmpty | kInputKeywords | kInputNoZero | kInputNoNegative | kInputCallerPrompt;
    request.keywords = ocd::Text(kOffsetKeywords, "Through");
    request.prompt = stored < 0.0
                         ? PromptTextFormat(ocd::Text(kOffsetPromptThroughDefault, "Offset distance or [Through]"),
                                            request.keywords)
                         : PromptTextFormat(ocd::Text(kOffsetPromptDistance, "Offset distance or [Through]"), shown);
    double value = 0.0;
    const int got = InputGetDistance(&request, &value);
    if (got == kInputEmpty) {
        *distance = stored;
        return 0;
    }
    if (got == kInputOk) {
        ocd::StoreDistance(value);
        *distance = value;
        return 0;
    }
    // The request carries a single keyword, so 1 is the answer for Through.
    if (got == 1) {
        ocd::StoreDistance(kOffsetThroughMode);
        *distance = kOffsetThroughMode;
        return 0;
    }
    return kInputCancel;
}

// Returns 1 when the point lies left of the direction of travel, -1 when right, judged at the
// nearest segment, and puts the distance to that segment in distance. Fewer than two vertices give
// side 1 and distance 0.
int OffsetPolylineSide(const std::vector<PolylinePieceVertex>& v, bool closed, double x, double y,
                       double* distance) {
    const std::size_t n = v.size();
    double best = -1.0;
    int side = 1;
    // A closed polyline has one segment more than an open one, running from the last vertex back
    // to the first; the modulo below supplies its end.
    const std::size_t segments = n < 2 ? 0 : closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const PolylineSegmentRecord s = PolylineSegmentRecordOf(v[i].point, v[(i + 1) % n].point, v[i].bulge, false);
        Point3 foot;
        double along = 0.0, d2 = 0.0;
        const Point3 p(x, y, v[i].point.z);
        BreakProjectOnSegment(s, p, false, &foot, &along, &d2);
        // On a tie the earlier segment keeps its verdict, which happens when the point is nearest
        // to a corner shared by two segments.
        if (best >= 0.0 && d2 >= best) continue;
        best = d2;
        if (s.bulge == 0.0) {
            // Positive for a point on the left: for a segment from (0, 0) to (10, 0) and the point
            // (5, 1) it is 10. A point exactly on the line counts as left.
            const double cross = (s.b.x - s.a.x) * (y - s.a.y) - (s.b.y - s.a.y) * (x - s.a.x);
            side = cross >= 0.0 ? 1 : -1;
        } else {
            // Inside the circle of a counter-clockwise arc is its left.
            const bool inside = std::hypot(x - s.centre.x, y - s.centre.y) < s.radius;
            // For a clockwise arc the sides swap, so being outside its circle means left.
            // Comparing the two conditions covers all four cases.
            side = (inside == (s.bulge > 0.0)) ? 1 : -1;
        }
    }
    *distance = best < 0.0 ? 0.0 : std::sqrt(best);
    return side;
}

// Works in three stages: each segment is moved sideways on its own, neighbours are then joined,
// and the vertices are written out at the end. An empty result means that too few vertices came in
// or that no segment survived the move.
std::vector<PolylinePieceVertex> OffsetPolylineVertices(const std::vector<PolylinePieceVertex>& v, bool closed,
                                                        double distance, int side) {
    std::vector<PolylinePieceVertex> out;
    const std::size_t n = v.size();
    if (n < 2) return out;
    const std::size_t segments = closed ? n : n - 1;
    // Signed so that positive moves to the left of the direction of travel, matching the side
    // OffsetPolylineSide returns.
    const double s = side * distance;
    std::vector<ocd::Piece> pieces;
    for (std::size_t i = 0; i < segments; ++i) {
        const PolylinePieceVertex& va = v[i];
        const PolylinePieceVertex& vb = v[(i + 1) % n];
        const PolylineSegmentRecord r = PolylineSegmentRecordOf(va.point, vb.point, va.bulge, false);
        // Repeated vertices would lead to a division by a zero length below.
        if (r.length <= 0.0) continue;
        ocd::Piece p;
        p.from = i;
        p.startWidth = va.startWidth;
        p.endWidth = va.endWidth;
        if (r.bulge == 0.0) {
            const double l = std::hypot(vb.point.x - va.point.x, vb.point.y - va.point.y);
            // The unit normal to the left. From (0, 0) to (10, 0) it is (0, 1), so s = 2 gives a
            // piece from (0, 2) to (10, 2).
            const double nx = -(vb.point.y - va.point.y) / l, ny = (vb.point.x - va.point.x) / l;
            p.a = Point3(va.point.x + s * nx, va.point.y + s * ny, va.point.z);
            p.b = Point3(vb.point.x + s * nx, vb.point.y + s * ny, va.point.z);
        } else {
            // The centre lies left of a counter-clockwise arc: moving left shrinks it.
            p.arc = true;
            p.sense = r.bulge > 0.0 ? 1.0 : -1.0;
            p.centre = r.centre;
            // With s = 2 a counter-clockwise arc of radius 5 shrinks to 3, and a clockwise one
            // grows to 7.
            p.radius = r.radius - s * p.sense;
            // The arc vanishes from the result, and the pieces before and after it become
            // neighbours that the joins connect directly.
            if (!(p.radius > kOffsetToleranceFactor * r.radius)) continue;  // an arc that reaches its centre
            // Scaling the ends about the centre keeps the arc's angle, so before any trimming the
            // bulge would be unchanged.
            const double k = p.radius / r.radius;
            p.a = Point3(r.centre.x + (va.point.x - r.centre.x) * k, r.centre.y + (va.point.y - r.centre.y) * k,
                         va.point.z);
            p.b = Point3(r.centre.x + (vb.point.x - r.centre.x) * k, r.centre.y + (vb.point.y - r.centre.y) * k,
                         va.point.z);
        }
        pieces.push_back(p);
    }
    if (pieces.empty()) return out;
    // Joins: neighbours meet at their crossing nearest the old vertex between them, else a straight piece
    // runs from one to the other.
    const std::size_t m = pieces.size();
    // bridge[k] asks for a straight piece between the end of piece k and the start of the next
    // one.
    std::vector<bool> bridge(m, false);
    const std::size_t joins = closed ? m : m - 1;
    // A squared distance, as PlanDist2 returns: gaps up to about 1e-9 count as closed, with an
    // allowance that grows with the offset distance to absorb rounding.
    const double match = 1e-18 + 1e-20 * distance * distance;
    for (std::size_t k = 0; k < joins; ++k) {
        ocd::Piece& p = pieces[k];
        ocd::Piece& q = pieces[(k + 1) % m];
        // Segments that ran smoothly into each other still touch after the move. Leaving them
        // alone avoids crossing nearly parallel pieces, where the result would be ill-defined.
        if (ocd::PlanDist2(p.b, q.a) <= match) continue;
        // A closed polyline reduced to one piece would otherwise be joined with itself.
        if (m == 1) break;
        const Point3& vertex = v[(p.from + 1) % n].point;
        Point3 hits[2];
        const int h = ocd::Crossings(p, q, hits);
        if (h == 0) {
            bridge[k] = true;
            continue;
        }
        Point3 best = hits[0];
        if (h == 2 && ocd::PlanDist2(hits[1], vertex) < ocd::PlanDist2(hits[0], vertex)) best = hits[1];
        // Both pieces receive the same point, trimmed or extended as needed. For a path (0, 0),
        // (10, 0), (10, 10) moved left by 2, the pieces end at (10, 2) and start at (8, 0); both
        // are set to (8, 2).
        p.b = best;
        q.a = best;
    }
    // Runs after all joins, because the closing join of a closed polyline still moves the start of
    // the first piece.
    for (std::size_t k = 0; k < m; ++k) {
        const ocd::Piece& p = pieces[k];
        PolylinePieceVertex a;
        a.point = p.a;
        a.bulge = ocd::PieceBulge(p);
        a.startWidth = p.startWidth;
        a.endWidth = p.endWidth;
        out.push_back(a);
        // The extra vertex starts the bridge at the piece's end; the bridge runs to the next
        // vertex written, or back to the first one in a closed polyline. It keeps the width the
        // piece ended with.
        if (bridge[k]) {
            PolylinePieceVertex b;
            b.point = p.b;
            b.startWidth = b.endWidth = p.endWidth;
            out.push_back(b);
        }
    }
    // A closed polyline returns to its first vertex by itself; an open one needs a vertex to end
    // its last segment.
    if (!closed) {
        PolylinePieceVertex last;
        last.point = pieces.back().b;
        out.push_back(last);
    }
    return out;
}

namespace offset_command_detail {

// The command's state for one pick.
struct Run {
    bool through = false;
    // In through mode this is recomputed for each picked object from the point given; otherwise it
    // is the stored setting.
    double distance = 0.0;
    // A through point nearer to the object than this is refused, since the parallel would coincide
    // with the original.
    double minimum = 0.0;
    Vector3 view;
};

// What a new line, circle or arc takes over from the record it was built from.
struct Parallel {
    EntityTypeCode type;
    EntityProperties properties;
    Point3 p1, p2, centre;
    double radius, start, end;
};
// The copy has to be taken before the picked entity is released and the shared record prepared for
// the new one.
Parallel ParallelOf(const LegacyEntityRecord& r) {
    return Parallel{r.TypeCode, EntityPropertiesOf(r), r.P1,         r.P2,
                    r.Center,   r.Radius,              r.StartAngle, r.EndAngle};
}
void ParallelPrepare(const Parallel& p) {
    // Preparation comes first and the geometry is filled in afterwards, so nothing the preparation
    // puts in the record can replace it.
    EntityPrepareLike(p.type, p.properties);
    LegacyEntityRecord& r = EntityRecord();
    r.P1 = p.p1;
    r.P2 = p.p2;
    r.Center = p.centre;
    r.Radius = p.radius;
    r.StartAngle = p.start;
    r.EndAngle = p.end;
}

bool EdgeOn(const Vector3& v, const Vector3& view) {
    // With a unit view the cross product's length is |v| times the sine of the angle between them.
    // A line pointing along the line of sight shows as a dot, which leaves no side to choose.
    return Vector3Length(Vector3Cross(v, view)) < kOffsetToleranceFactor;
}

// Step 3: 0 when the loaded entity can be offset in this view, else the message item; *lineNormal gets the
// plane normal of a construction line or ray, or a curve's plane normal.
int Refusal(const Run& run, Vector3* lineNormal) {
    const LegacyEntityRecord& rec = EntityRecord();
    const Vector3 normal(rec.Normal[0], rec.Normal[1], rec.Normal[2]);
    switch (rec.TypeCode) {
        case kTypeCodeObjectEntity: {
            Point3 base;
            Vector3 direction;
            if ((CurrentObjectIsConstructionLine() || CurrentObjectIsRay()) &&
                CurrentObjectLineData(&base, &direction)) {
                if (EdgeOn(direction, run.view)) return kOffsetEdgeOn;
                // These objects have no plane of their own, so one is built that holds the
                // direction and the level line m perpendicular to it. For a direction along UCS x
                // this is a plane parallel to the UCS plane. A direction along UCS z makes the
                // cross product vanish, and UCS y steps in.
                const Vector3 m = UnitOr(Vector3Cross(direction, UcsAxis(2)), UcsAxis(1));
                *lineNormal = UnitOr(Vector3Cross(direction, m), UcsAxis(2));
                return 0;
            }
            if (CurrentObjectIsMultiline() || CurrentObjectIsLeader()) return kOffsetCannot;
            Vector3 n;
            if (CurrentCurvePlaneNormal(&n)) {
                // A plane that contains the line of sight cannot receive the picked point, because
                // OntoPlane would find no crossing.
                if (std::fabs(Vector3Dot(n, run.view)) < kOffsetToleranceFactor) return kOffsetEdgeOn;
                *lineNormal = n;
                return 0;
            }
            return kOffsetCannot;
        }
        case kTypeCodeLine:
        case kTypeCodeOldLine:
            return EdgeOn(Sub(rec.P2, rec.P1), run.view) ? kOffsetEdgeOn : 0;
        case kTypeCodePolyline:
            if (rec.PolylineFlags & kOffsetPolylineRefused) return kOffsetCannot;
            [[fallthrough]];
        case kTypeCodeCircle:
        case kTypeCodeArc:
            return std::fabs(Vector3Dot(normal, run.view)) < kOffsetToleranceFactor ? kOffsetEdgeOn : 0;
        default:
            return kOffsetCannot;
    }
}

// Lines: the record's ends moved; 1 when the record is to be appended.
int OffsetLine(Run& run, const Point3& side) {
    LegacyEntityRecord& rec = EntityRecord();
    const Vector3 d = UnitOr(Sub(rec.P2, rec.P1), UcsAxis(0));
    // n points sideways from the line, level with the UCS plane, and p is the normal of the plane
    // holding both. The parallel stays in that plane even when the line climbs in z.
    const Vector3 n = UnitOr(Vector3Cross(d, UcsAxis(2)), UcsAxis(1));
    const Vector3 p = UnitOr(Vector3Cross(n, d), UcsAxis(2));
    Point3 world;
    PointUcsPlaneToWorld(&side, &world);
    // Moving the point along the line of sight makes the side the one seen on screen, also in an
    // oblique view.
    const Point3 onPlane = OntoPlane(world, run.view, rec.P1, p);
    const Vector3 w = Sub(onPlane, rec.P1);
    const double wn = Vector3Dot(w, n);
    if (run.through) {
        run.distance = std::fabs(wn);
        if (run.distance < run.minimum) {
            MessagePrint(Text(kOffsetOnCurve, "The through point lies on the object.\n"));
            return 0;
        }
    }
    // n may point away from the pick; the sign turns the move towards it. In the world system a
    // line along x has n = (0, -1, 0), so a pick at y = 4 gives wn = -4, and a distance of 2 moves
    // the line by (0, 2, 0).
    const double sign = wn >= 0.0 ? 1.0 : -1.0;
    const Vector3 move = Vector3Scaled(n, sign * run.distance);
    rec.P1 = Point3(rec.P1.x + move.x, rec.P1.y + move.y, rec.P1.z + move.z);
    rec.P2 = Point3(rec.P2.x + move.x, rec.P2.y + move.y, rec.P2.z + move.z);
    return 1;
}

// Circles and arcs: the radius grows or shrinks; 1 when the record is to be appended.
int OffsetCircle(Run& run, const Point3& side) {
    LegacyEntityRecord& rec = EntityRecord();
    const Vector3 normal(rec.Normal[0], rec.Normal[1], rec.Normal[2]);
    Point3 world;
    PointUcsPlaneToWorld(&side, &world);
    // The centre is stored in the entity's own system, so the point must be brought there before
    // the two are compared.
    const Point3 q = ExtendWorldToLocal(normal, world);
    const double dx = q.x - rec.Center.x, dy = q.y - rec.Center.y;
    const double d2 = dx * dx + dy * dy;
    if (run.through) run.distance = std::fabs(std::sqrt(d2) - rec.Radius);
    if (run.through && run.distance < run.minimum) {
        MessagePrint(Text(kOffsetOnCurve, "The through point lies on the object.\n"));
        return 0;
    }
    // A point on or outside the circle makes it grow. In through mode, radius 5 and a point 8 from
    // the centre give distance 3 and radius 8. Centre and arc angles do not change.
    if (d2 >= rec.Radius * rec.Radius) {
        rec.Radius += run.distance;
        return 1;
    }
    const double radius = rec.Radius - run.distance;
    // Refuses a result that is negative, zero or a tiny share of the old radius: radius 5 with
    // distance 2 leaves 3, but distance 5 leaves 0.
    if (rec.Radius * kOffsetToleranceFactor > radius) {
        MessagePrint(Text(kOffsetInward, "The object cannot be offset inward by that distance.\n"));
        return 0;
    }
    rec.Radius = radius;
    return 1;
}

// 2-D polylines: the parallel appended with its vertices → its header id, or null.
ObjectId OffsetPolyline(Run& run, const Point3& side) {
    LegacyEntityRecord& rec = EntityRecord();
    // The header id, normal, closed flag and vertices are all taken out of the loaded entity
    // before it is released; the rest works on these copies.
    const ObjectId header = CurrentEntityId();
    const Vector3 normal(rec.Normal[0], rec.Normal[1], rec.Normal[2]);
    const bool closed = (rec.PolylineFlags & kBreakPolylineClosed) != 0;
    std::vector<PolylinePieceVertex> vertices;
    PolylineVerticesRead(&vertices);
    IgnoreResult(CurrentObjectRelease());
    Point3 world;
    PointUcsPlaneToWorld(&side, &world);
    const Point3 q = ExtendWorldToLocal(normal, world);
    double away = 0.0;
    const int s = OffsetPolylineSide(vertices, closed, q.x, q.y, &away);
    if (run.through) {
        run.distance = away;
        if (run.distance < run.minimum) {
            MessagePrint(Text(kOffsetOnCurve, "The through point lies on the object.\n"));
            return kNullObjectId;
        }
    }
    const std::vector<PolylinePieceVertex> made = OffsetPolylineVertices(vertices, closed, run.distance, s);
    const ObjectId id = made.size() < 2 ? kNullObjectId : PolylinePieceAppend(header, made, 1);
    if (id == kNullObjectId)
        MessagePrint(Text(kOffsetInward, "The object cannot be offset inward by that distance.\n"));
    return id;
}

// Object entities: their own offset at the signed distance; 1 when it made curves.
int OffsetObject(Run& run, const Point3& side, const Vector3& planeNormal) {
    Point3 world;
    PointUcsPlaneToWorld(&side, &world);
    Point3 a;
    Vector3 t;
    CurrentCurveClosestPoint(world, run.view, &a, &t);
    const Point3 moved = OntoPlane(world, run.view, a, planeNormal);
    const double tl = Vector3Length(t);
    // Sideways from the curve within its plane. For a curve running counter-clockwise about the
    // normal it points outward: tangent y and normal z give x.
    const Vector3 sdir = Vector3Cross(t, planeNormal);
    const double sl = Vector3Length(sdir);
    // Without a usable tangent, or with one running along the normal, no side can be told apart.
    if (!(tl > 1e-12) || !(sl > 1e-12)) {
        MessagePrint(Text(kOffsetCannot, "That object cannot be offset.\n"));
        return 0;
    }
    const Vector3 sUnit = Vector3Scaled(sdir, 1.0 / sl);
    const Vector3 w = Sub(moved, a);
    if (run.through) {
        run.distance = std::fabs(Vector3Dot(w, sUnit));
        if (run.distance < run.minimum) {
            MessagePrint(Text(kOffsetOnCurve, "The through point lies on the object.\n"));
            return 0;
        }
    }
    // Positive means the side that tangent cross normal points to, which is the sign
    // CurrentCurveOffset is given.
    const double signedDistance = Vector3Dot(sUnit, w) >= 0.0 ? run.distance : -run.distance;
    if (!CurrentCurveOffset(signedDistance)) {
        MessagePrint(Text(kOffsetCannot, "That object cannot be offset.\n"));
        return 0;
    }
    return 1;
}

}  // namespace offset_command_detail

// Asks for the distance once, then offsets object after object until the user ends or cancels, or
// setting up an entity's UCS fails. Returns 0 for a normal end and the input or UCS code
// otherwise.
int OffsetCommand() {
    ocd::Run run;
    run.minimum = std::sqrt(BreakToleranceFor(kOffsetToleranceFactor));
    SharedMinimumSquaredLength() = run.minimum * run.minimum;
    const int asked = OffsetAskDistance(&run.distance);
    if (asked != 0) return asked;
    run.through = run.distance < 0.0;
    run.view = ocd::ViewDirection();
    for (;;) {
        const int kind = PickEntityCore(PromptTextFormat(ocd::Text(kOffsetPromptPick, "Select object to offset"), nullptr),
                                        nullptr, 1, nullptr, 0);
        if (kind == 0) {
            const PickAnswer& answer = PickAnswerGet();
            if (answer.cancelled) return kInputCancel;
            if (answer.empty) return 0;
            continue;
        }
        PickRecord pick{};
        const int found = ResolvePickWithKinds(&pick, kOffsetPickFlags, kOffsetPickMask);
        PickQueryRelease();
        // A pick that finds nothing, or an entity that will not load, leads back to the selection
        // prompt without ending the command.
        if (found == 0 || pick.entity == kNullObjectId || EntityLoadById(pick.entity) != 0) continue;
        Vector3 planeNormal(0, 0, 1);
        if (const int refused = ocd::Refusal(run, &planeNormal)) {
            MessagePrint(refused == kOffsetEdgeOn ? ocd::Text(kOffsetEdgeOn, "The object is seen edge-on in this view.\n")
                                                  : ocd::Text(kOffsetCannot, "That object cannot be offset.\n"));
            IgnoreResult(CurrentObjectRelease());
            continue;
        }
        // A reference to the shared record, not a copy: its contents follow whatever entity is
        // loaded. The type is therefore copied, as it is still needed after the record has been
        // reloaded.
        LegacyEntityRecord& rec = EntityRecord();
        const EntityTypeCode type = rec.TypeCode;
        // Circles, arcs and polylines off the UCS are offset in their own system for the while.
        bool ownUcs = false;
        UcsFrame savedFrame{};
        std::int16_t savedIndex = -1;
        double elevation = 0.0;
        if (type == kTypeCodeCircle || type == kTypeCodeArc || type == kTypeCodePolyline) {
            const Vector3 normal(rec.Normal[0], rec.Normal[1], rec.Normal[2]);
            const Vector3 ucsZ = ocd::UcsAxis(2);
            if (!SameNormalFrame(&normal, &ucsZ)) {
                UcsFrame frame{};
                const int made = UcsFromEntity(&frame, 0, 0, Point3(0, 0, 0), 0);
                if (made != 0) {
                    IgnoreResult(CurrentObjectRelease());
                    return made;
                }
                // rec is read again just below, so the picked entity is loaded anew after
                // UcsFromEntity has run.
                IgnoreResult(EntityLoadById(pick.entity));
                // The current frame and its name index must be saved before the switch, or restore
                // would have nothing to return to.
                savedFrame = UcsCurrentFrame();
                savedIndex = UcsCurrentNameIndex();
                UcsSetQuiet(frame, -1);
                ownUcs = true;
                // The entity's plane in its own system.
                const Point3 onPlane = type == kTypeCodePolyline ? Point3(0, 0, rec.Elevation)
                                                                  : Point3(rec.Center.x, rec.Center.y, rec.Elevation);
                const Point3 world = ExtendLocalToWorld(normal, onPlane);
                Point3 inUcs;
                PointWorldToUcsPlane(&world, &inUcs);
                // The height of the entity's plane above the temporary UCS plane; the picked point
                // is later brought to it.
                elevation = inUcs.z;
            }
        }
        // Every way out of this pick from here on has to call it, or the user would be left in the
        // entity's system. It does nothing when no switch was made.
        auto restore = [&]() {
            if (ownUcs) UcsSetQuiet(savedFrame, savedIndex);
        };
        InputRequest request{};
        request.flags = kOffsetPointFlags | kInputCallerPrompt;
        request.prompt = PromptTextFormat(run.through ? ocd::Text(kOffsetPromptThrough, "Through point")
                                                      : ocd::Text(kOffsetPromptSide, "Side to offset"),
                                          nullptr);
        Point3 side;
        const int got = InputGetPointXYZ(&request, &side.x, &side.y, &side.z);
        if (got != kInputOk) {
            IgnoreResult(CurrentObjectRelease());
            restore();
            // An empty answer to the point prompt ends the whole command normally; it does not
            // return to object selection.
            return got == kInputEmpty ? 0 : got;
        }
        if (ownUcs) ProjectPickToElevation(&side.x, &side.y, &side.z, elevation);
        // Asking for a point may have changed the shared record, and the offset functions below
        // read the picked entity from it.
        IgnoreResult(EntityLoadById(pick.entity));
        if (!run.through) run.distance = OffsetDistanceSetting();
        int append = 0;
        ObjectId toDraw = kNullObjectId;
        // The kinds deliver differently: lines, circles and arcs change the record and leave
        // appending to the code below, polylines append themselves and return an id to draw, and
        // object entities create their own curves.
        switch (type) {
            case kTypeCodeLine:
            case kTypeCodeOldLine:
                append = ocd::OffsetLine(run, side);
                break;
            case kTypeCodeCircle:
            case kTypeCodeArc:
                append = ocd::OffsetCircle(run, side);
                break;
            case kTypeCodePolyline:
                toDraw = ocd::OffsetPolyline(run, side);
                break;
            case kTypeCodeObjectEntity:
                if (ocd::OffsetObject(run, side, planeNormal)) IgnoreResult(CurrentObjectRelease());
                break;
            default:
                break;
        }
        if (append) {
            // The parallel is a new entity built from the picked one's record.
            const ocd::Parallel kept = ocd::ParallelOf(rec);
            IgnoreResult(CurrentObjectRelease());
            ocd::ParallelPrepare(kept);
            if (EntityAppendToSpace() == 0) IgnoreResult(DrawCurrentEntity());
        }
        IgnoreResult(CurrentObjectRelease());
        if (toDraw != kNullObjectId) DrawEntityWithSubentities(toDraw, 0);
        // Comes last because the offset functions convert the picked point with the current UCS,
        // which has to remain the entity's own until they are done.
        restore();
    }
}

}  // namespace drafter
