// The profile and solid-primitive engine: the profile solver, the extrusion and revolution walks and the
// primitive builders.
#include "geometry/profile_engine.h"

#include <cmath>
#include <initializer_list>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "foundation/format.h"
#include "foundation/memory.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/triangulate.h"

namespace drafter {

namespace profile_engine_detail {

// Built-in texts for when the message file has none.
constexpr const char* kOneSizeText = "The size must be greater than zero.";
constexpr const char* kTwoSizesText = "Both sizes must be greater than zero.";
constexpr const char* kNodeMemoryText = "Not enough memory to take the profile apart.";
constexpr const char* kChainMemoryText = "Not enough memory for the profile's pieces.";
constexpr const char* kExtrudeLimitText = "A profile to extrude may have at most 500 points.";
constexpr const char* kRevolveLimitText = "A profile to revolve may have at most 500 points.";

// The tolerance set in effect (SelectTolerances).
double g_tolerance = ProfileDefaultTolerance;
// Keeps the value of the last SelectTolerances call. ProfileWireFromPoints reads it without
// choosing a mode of its own.
double g_closure = ProfileDefaultClosure;

// The solver's results: the ordered segments, the decomposition and the sense of the chord polygon.
ProfileSegmentTable g_table;
// Holds the convex pieces first and the arc nodes after them. SolverReset frees it together with
// the payloads.
ProfileNode* g_chain = nullptr;
// 1.0 for a counter-clockwise profile, -1.0 for a clockwise one. PieceConvex and EmitPiece use it
// to tell the inside from the outside.
double g_orient = 1.0;
// The largest absolute coordinate the profile reaches, counting the whole circle of each arc. It
// scales the length and area tolerances and sizes the leaves.
double g_extent = 1.0;
std::vector<Point3> g_chords;  // (x, y, 0) of each profile point

// The tree that CsgRootTake or CsgRootCombine last returned. The caller holds the same pointer, so
// this is a second reference and not a copy.
CsgNode* g_root = nullptr;

// Where the emitted definitions go: the plane of a and b, the normal n = a x b, c = b x a (the direction
// a turns to when it revolves about b).
struct Frame {
    Vector3 a{1.0, 0.0, 0.0};
    Vector3 b{0.0, 1.0, 0.0};
    Vector3 n{0.0, 0.0, 1.0};
    Vector3 c{0.0, 0.0, -1.0};
    // When set, x is the distance from the axis b and y the height along it. When clear, the
    // profile is swept along n.
    bool revolve = false;
    // Read for extrusions; a revolution gets its leaf size with a height of zero.
    double height = ProfileDefaultHeight;
};

void SelectTolerances(int mode) {
    g_tolerance = mode == kProfileModeFine ? ProfileFineTolerance : ProfileDefaultTolerance;
    g_closure = mode == kProfileModeFine ? ProfileFineClosure : ProfileDefaultClosure;
}

// The engine's nearly-equal test.
bool Same(double x, double y) {
    // The allowance is absolute near zero and relative for large values: around 0 it is one
    // tolerance, for two values near 100 about 201 tolerances.
    return AbsValue(x - y) <= g_tolerance * (1.0 + AbsValue(x) + AbsValue(y));
}

void PrintMessage(int group, int item, const char* fallback) {
    ConsolePrint(CsgMessageText(group, item, fallback));
    ConsolePrint("\n");
}

// BuildProfile calls this before solving, so nothing of an earlier profile is appended to, and
// again afterwards, so Solve may return early and leave its partial results here. The tolerances,
// g_orient and g_extent keep their values.
void SolverReset() {
    if (g_table.segments) MemFree(g_table.segments);
    g_table.segments = nullptr;
    g_table.count = 0;
    ProfileNodesFree(g_chain);
    g_chain = nullptr;
    g_chords.clear();
}

double Sign(double x) {
    // Zero counts as positive, so the result can be used as a factor without wiping out a product.
    return x < 0.0 ? -1.0 : 1.0;
}

// The area between an arc segment and its chord.
double SegmentArea(const ProfileSegment& s) {
    // The bulge is the tangent of a quarter of the arc's angle. A bulge of 1 gives theta = pi, and
    // the formula below then yields half the circle's area.
    const double theta = 4.0 * std::atan(AbsValue(s.bulge));
    return 0.5 * s.radius * s.radius * (theta - std::sin(theta));
}

// 1 when the chords p1-p2 and q1-q2 cross or touch (collinear overlaps included).
bool ChordsMeet(const Point3& p1, const Point3& p2, const Point3& q1, const Point3& q2) {
    // Twice the signed area of the triangle a, b, c: positive when c lies to the left of the line
    // from a to b, zero when the three are in line.
    auto orient = [](const Point3& a, const Point3& b, const Point3& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    // A bounding-box test, which proves p is on the segment only once orient has found the three
    // points in line.
    auto onSegment = [](const Point3& a, const Point3& b, const Point3& p) {
        return MinReal(a.x, b.x) <= p.x && p.x <= MaxReal(a.x, b.x) && MinReal(a.y, b.y) <= p.y &&
               p.y <= MaxReal(a.y, b.y);
    };
    const double d1 = orient(q1, q2, p1), d2 = orient(q1, q2, p2);
    const double d3 = orient(p1, p2, q1), d4 = orient(p1, p2, q2);
    // A proper crossing: each chord has its ends strictly on opposite sides of the other. Touching
    // and overlapping chords have a zero among the four values and fall through to the tests
    // below.
    if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) &&
        ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0))) {
        return true;
    }
    return (d1 == 0.0 && onSegment(q1, q2, p1)) || (d2 == 0.0 && onSegment(q1, q2, p2)) ||
           (d3 == 0.0 && onSegment(p1, p2, q1)) || (d4 == 0.0 && onSegment(p1, p2, q2));
}

// How near to the vertex two neighbouring segments share a meeting point must lie to be that vertex (a
// multiple of the tolerance: a tangent join finds the vertex only to the square root of the precision).
constexpr double kNeighbourSlackFactor = 1000.0;

// The points where the curves of two segments meet (0 to 4), on both segments.
int SegmentMeetingPoints(const ProfileSegment& s, const ProfileSegment& t, double out[4][2]) {
    int count = 0;
    // The formulas below work on whole lines and circles, so each candidate is kept only if it
    // lies on both bounded segments.
    auto keep = [&](double x, double y) {
        const double point[2] = {x, y};
        if (count < 4 && ProfileOnSegment(point, &s) && ProfileOnSegment(point, &t)) {
            out[count][0] = x;
            out[count][1] = y;
            ++count;
        }
    };
    if (!s.isArc && !t.isArc) return 0;  // lines are the chord test's business
    if (!s.isArc || !t.isArc) {
        // A line against a circle: p + u (q - p) at the circle's distance from its centre.
        const ProfileSegment& line = s.isArc ? t : s;
        const ProfileSegment& arc = s.isArc ? s : t;
        const double dx = line.x2 - line.x1, dy = line.y2 - line.y1;
        const double fx = line.x1 - arc.cx, fy = line.y1 - arc.cy;
        // Coefficients of a*u*u + b*u + c = 0. For a line from (-2, 0) to (2, 0) and the unit
        // circle at the origin they are 16, -16 and 3, so u is 0.25 and 0.75 and the hits are x =
        // -1 and x = 1.
        const double a = dx * dx + dy * dy;
        const double b = 2.0 * (fx * dx + fy * dy);
        const double c = fx * fx + fy * fy - arc.radius * arc.radius;
        double disc = b * b - 4.0 * a * c;
        // A slightly negative discriminant is let through, because rounding can make a tangent
        // line appear to miss the circle. The next line raises it to zero before the root is
        // taken.
        if (a == 0.0 || disc < -g_tolerance * a * (1.0 + arc.radius * arc.radius)) return 0;
        disc = std::sqrt(MaxReal(disc, 0.0));
        // A tangent gives the same point twice. The caller looks at each point by itself, so the
        // repeat does no harm.
        for (const double u : {(-b - disc) / (2.0 * a), (-b + disc) / (2.0 * a)})
            keep(line.x1 + u * dx, line.y1 + u * dy);
        return count;
    }
    const double ex = t.cx - s.cx, ey = t.cy - s.cy;
    const double d = std::sqrt(ex * ex + ey * ey);
    const double slack = g_tolerance * (1.0 + s.radius + t.radius);
    // Must come before the general case, which divides by d. Circles with one centre but different
    // radii have no point in common.
    if (d <= slack) {
        // One circle: the arcs meet where an end of one lies on the other.
        if (AbsValue(s.radius - t.radius) > slack) return 0;
        // With two ends from each arc this is the case that can fill all four places of out.
        for (const ProfileSegment* arc : {&s, &t}) {
            keep(arc->x1, arc->y1);
            keep(arc->x2, arc->y2);
        }
        return count;
    }
    // The circles are too far apart, or one lies wholly inside the other.
    if (d > s.radius + t.radius + slack || d < AbsValue(s.radius - t.radius) - slack) return 0;
    // The distance from the centre of s, towards the centre of t, to the line through both meeting
    // points; h is half the distance between those points. Two circles of radius 5 with centres 6
    // apart give along = 36 / 12 = 3 and h = 4.
    const double along = (d * d + s.radius * s.radius - t.radius * t.radius) / (2.0 * d);
    const double h = std::sqrt(MaxReal(s.radius * s.radius - along * along, 0.0));
    const double mx = s.cx + along * ex / d, my = s.cy + along * ey / d;
    keep(mx - h * ey / d, my + h * ex / d);
    keep(mx + h * ey / d, my - h * ex / d);
    return count;
}

// 1 when segments i and j of the table meet anywhere but at a vertex they share.
bool SegmentsMeet(int i, int j) {
    const int n = g_table.count;
    const ProfileSegment& s = g_table.segments[i];
    const ProfileSegment& t = g_table.segments[j];
    // The indices wrap, so the last segment is a neighbour of the first. In a profile of two
    // segments both flags are true and both vertices are excused.
    const bool next = j == (i + 1) % n, previous = i == (j + 1) % n;
    if (!s.isArc && !t.isArc) {
        // Neighbouring lines touch at their common vertex, and ChordsMeet counts touching, so
        // without this exit no polygon would pass.
        if (next || previous) return false;
        return ChordsMeet(g_chords[i], g_chords[(i + 1) % n], g_chords[j], g_chords[(j + 1) % n]);
    }
    double points[4][2];
    const int count = SegmentMeetingPoints(s, t, points);
    const double slack = kNeighbourSlackFactor * g_tolerance * g_extent;
    // Segment j starts at the vertex it shares with i when it follows i, and i at the one it shares with j.
    auto at = [&](int k, const Point3& v) { return std::hypot(points[k][0] - v.x, points[k][1] - v.y) <= slack; };
    for (int k = 0; k < count; ++k) {
        const bool shared = (next && at(k, g_chords[j])) || (previous && at(k, g_chords[i]));
        // Neighbours may still cross a second time away from the vertex, for example a line that
        // cuts through the arc following it, so one shared point does not end the search.
        if (!shared) return true;
    }
    return false;
}

// The smallest x the segment reaches (an arc through the angle of a half turn reaches cx - r).
double SegmentLeastX(const ProfileSegment& s) {
    double least = MinReal(s.x1, s.x2);
    if (s.isArc && AngleInRange(s.start, s.end, FullTurn, HalfTurn)) least = MinReal(least, s.cx - s.radius);
    return least;
}

// Callback for TriangulatePolygon; user is the vector of pieces being filled. The corner order is
// kept as delivered, because ConvexPieces finds neighbours by the direction of their edges.
void CollectTriangle(void* user, int i0, int i1, int i2) {
    static_cast<std::vector<std::vector<int>>*>(user)->push_back({i0, i1, i2});
}

bool PieceConvex(const std::vector<int>& piece) {
    const int n = static_cast<int>(piece.size());
    // The cross product below is an area, so the tolerance is scaled by the extent squared and not
    // by the extent.
    const double slack = g_tolerance * g_extent * g_extent;
    for (int k = 0; k < n; ++k) {
        const Point3& p = g_chords[piece[k]];
        const Point3& q = g_chords[piece[(k + 1) % n]];
        const Point3& r = g_chords[piece[(k + 2) % n]];
        // Multiplying by g_orient makes a convex corner positive for either sense of the profile.
        // Corners in a straight line give zero and pass, which lets merged pieces keep
        // intermediate vertices.
        const double cross = (q.x - p.x) * (r.y - q.y) - (q.y - p.y) * (r.x - q.x);
        if (cross * g_orient < -slack) return false;
    }
    return true;
}

// The triangles of the chord polygon merged across shared edges while the union stays convex.
std::vector<std::vector<int>> ConvexPieces() {
    std::vector<std::vector<int>> pieces;
    // TriangulatePolygon gets the loop as its vertex count followed by the vertex indices.
    std::vector<int> loop(1 + g_chords.size());
    loop[0] = static_cast<int>(g_chords.size());
    for (size_t i = 0; i < g_chords.size(); ++i) loop[1 + i] = static_cast<int>(i);
    const Vector3 normal(0.0, 0.0, 1.0);
    TriangulatePolygon(g_chords.data(), &normal, loop.data(), static_cast<int>(loop.size()), CollectTriangle,
                       &pieces);
    // Maps a directed edge to the piece that runs along it. The neighbour across the edge (u, v)
    // runs along it as (v, u), so one lookup of the reversed pair finds that neighbour.
    std::map<std::pair<int, int>, int> owner;
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t k = 0; k < 3; ++k) owner[{pieces[i][k], pieces[i][(k + 1) % 3]}] = static_cast<int>(i);
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        size_t k = 0;
        while (!pieces[i].empty() && k < pieces[i].size()) {
            std::vector<int>& pi = pieces[i];
            const size_t s = pi.size();
            const int u = pi[k], v = pi[(k + 1) % s];
            const auto found = owner.find({v, u});
            const int j = found == owner.end() ? -1 : found->second;
            // No neighbour means the edge belongs to the outline. A piece that was merged into
            // another is empty and is passed over too.
            if (j < 0 || j == static_cast<int>(i) || pieces[j].empty()) {
                ++k;
                continue;
            }
            const std::vector<int>& pj = pieces[j];
            const size_t t = pj.size();
            size_t m = 0;
            while (m < t && !(pj[m] == v && pj[(m + 1) % t] == u)) ++m;
            // Joins the two loops without their common edge. With pi = 0 1 2, pj = 0 2 3, u = 2
            // and v = 0, the first loop adds 0 1 2 and the second adds 3, giving 0 1 2 3.
            std::vector<int> merged;
            for (size_t q = 0; q < s; ++q) merged.push_back(pi[(k + 1 + q) % s]);  // v .. u
            for (size_t q = 2; q < t; ++q) merged.push_back(pj[(m + q) % t]);      // after u .. before v
            if (!PieceConvex(merged)) {
                ++k;
                continue;
            }
            // The common edge is now inside the merged piece and must not be found again. The loop
            // below hands the other edges of pj to piece i, and its count test keeps the erased
            // edge from being put back.
            owner.erase({u, v});
            owner.erase({v, u});
            for (size_t q = 0; q < t; ++q) {
                const std::pair<int, int> e{pj[q], pj[(q + 1) % t]};
                if (owner.count(e)) owner[e] = static_cast<int>(i);
            }
            pieces[i] = merged;
            // The absorbed piece is emptied and not removed, since the indices stored in owner
            // would otherwise shift.
            pieces[j].clear();
            // The merged piece has new corners, so an edge refused before may now be acceptable
            // and the search starts over. It ends because each merge empties one piece.
            k = 0;
        }
    }
    std::vector<std::vector<int>> out;
    for (auto& p : pieces) {
        if (!p.empty()) out.push_back(std::move(p));
    }
    return out;
}

// Orders and checks the profile, fills the segment table and builds the decomposition chain.
int Solve(const Point3* points, int count) {
    int n = count;
    // A closing point that repeats the first is dropped, as the last segment already wraps round
    // to the first point. A square given as five points becomes n = 4; the bulge of the dropped
    // point is not used.
    if (n >= 2 && Same(points[n - 1].x, points[0].x) && Same(points[n - 1].y, points[0].y)) --n;
    if (n < 2) return kModelFailed;
    void* block = MemAlloc(sizeof(ProfileSegment) * n);
    if (!block) return kModelFailed;
    g_table.segments = static_cast<ProfileSegment*>(block);
    // Set before the loop fills the entries. SegmentsMeet takes the number of segments from here
    // for its wrap-round.
    g_table.count = n;
    g_extent = 0.0;
    for (int i = 0; i < n; ++i) {
        ProfileSegment* s = new (&g_table.segments[i]) ProfileSegment();
        const Point3& p = points[i];
        const Point3& q = points[(i + 1) % n];
        s->x1 = p.x;
        s->y1 = p.y;
        s->x2 = q.x;
        s->y2 = q.y;
        // The z of a profile point is no coordinate but the bulge of the segment that starts
        // there.
        s->bulge = p.z;
        if (Same(p.x, q.x) && Same(p.y, q.y)) return kModelFailed;  // zero length
        // A bulge within the tolerance counts as a straight line, which keeps ArcFromBulge away
        // from almost endless radii.
        s->isArc = AbsValue(p.z) > g_tolerance ? 1 : 0;
        if (s->isArc) {
            const double from[3] = {p.x, p.y, 0.0}, to[3] = {q.x, q.y, 0.0};
            double centre[3];
            ArcFromBulge(from, to, p.z, centre, &s->radius, &s->start, &s->end);
            s->cx = centre[0];
            s->cy = centre[1];
            // Takes in the full circle even if the arc covers a small part of it, so the extent
            // may be larger than the profile but not smaller.
            g_extent = MaxReal(g_extent, AbsValue(s->cx) + s->radius);
            g_extent = MaxReal(g_extent, AbsValue(s->cy) + s->radius);
        }
        g_extent = MaxReal(g_extent, MaxReal(AbsValue(p.x), AbsValue(p.y)));
        // The z is set to zero here so that the bulge does not enter the triangulation as a
        // height.
        g_chords.push_back(Point3(p.x, p.y, 0.0));
    }
    if (g_extent == 0.0) g_extent = 1.0;
    // Finds a line that runs straight back over its neighbour, a pair that SegmentsMeet lets pass.
    if (ProfileHasDuplicateSegment(&g_table, n)) return kModelFailed;
    // Two points are accepted only with two arcs between them, such as the halves of a circle; two
    // lines, or a line and an arc, are refused.
    if (n == 2 && !(g_table.segments[0].isArc && g_table.segments[1].isArc)) return kModelFailed;
    // Segments must not meet but where neighbours share their vertex: chords of lines, and arcs as the
    // arcs they are (an arc may cross a segment its chord misses).
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (SegmentsMeet(i, j)) return kModelFailed;
        }
    }
    // The signed area of the chord polygon, positive when it runs counter-clockwise. The unit
    // square from (0, 0) through (1, 0) gives 0 + 0.5 + 0.5 + 0 = 1.
    double chordArea = 0.0;
    for (int i = 0; i < n; ++i) {
        const Point3& p = g_chords[i];
        const Point3& q = g_chords[(i + 1) % n];
        chordArea += 0.5 * (p.x * q.y - q.x * p.y);
    }
    // The area with the arcs included. A positive bulge lies to the right of its chord and so
    // enlarges a counter-clockwise profile. Two arcs of bulge 1 between (-1, 0) and (1, 0) have a
    // chord area of 0 but a total of pi.
    double total = chordArea;
    for (int i = 0; i < n; ++i) {
        if (g_table.segments[i].isArc)
            total += Sign(g_table.segments[i].bulge) * SegmentArea(g_table.segments[i]);
    }
    const bool flatChords = AbsValue(chordArea) <= g_tolerance * g_extent * g_extent;
    if (flatChords && AbsValue(total) <= g_tolerance * g_extent * g_extent) return kModelFailed;
    // With flat chords the polygon has no sense of its own, so the sense comes from the arcs.
    g_orient = flatChords ? Sign(total) : Sign(chordArea);
    // An arc adds material when it bulges away from the chord polygon's inside.
    for (int i = 0; i < n; ++i) {
        ProfileSegment& s = g_table.segments[i];
        if (s.isArc) s.side = Sign(s.bulge) * g_orient > 0.0 ? 1 : -1;
    }
    // The decomposition: the convex pieces, then the arcs.
    ProfileNode** tail = &g_chain;
    // Flat chords produce no pieces, and Walk then has to begin its tree with an arc.
    if (!flatChords && n >= 3) {
        for (const std::vector<int>& piece : ConvexPieces()) {
            // Laid out as the piece's size followed by its vertex indices, as EmitPiece reads it.
            // Once ProfileNodeNew succeeds the node owns the block; until then it has to be freed
            // here.
            int* indices = static_cast<int*>(MemAlloc(sizeof(int) * (piece.size() + 1)));
            ProfileNode* node = indices ? ProfileNodeNew(kProfileNodePiece, -1, indices) : nullptr;
            if (!node) {
                if (indices) MemFree(indices);
                PrintMessage(kProfileNodeMessageGroup, 1, kNodeMemoryText);
                return kModelFailed;
            }
            indices[0] = static_cast<int>(piece.size());
            for (size_t k = 0; k < piece.size(); ++k) indices[1 + k] = piece[k];
            *tail = node;
            // Appending at the tail keeps the pieces in their order and ahead of the arcs.
            tail = &node->next;
        }
    }
    for (int i = 0; i < n; ++i) {
        if (!g_table.segments[i].isArc) continue;
        ProfileNode* node = ProfileNodeNew(kProfileNodeArc, i, nullptr);
        if (!node) {
            PrintMessage(kProfileChainMessageGroup, 1, kChainMemoryText);
            return kModelFailed;
        }
        *tail = node;
        tail = &node->next;
    }
    return kModelOk;
}

// --- Emission
// -------------------------------------------------------------------------------------------------

Point3 InPlane(const Frame& f, double x, double y) {
    return Point3() + ScaleVector3(x, f.a) + ScaleVector3(y, f.b);
}

// The half-space of the line through (x1, y1) and (x2, y2) on its left (interiorLeft) or right side.
int EmitLine(const Frame& f, double x1, double y1, double x2, double y2, bool interiorLeft) {
    if (!f.revolve) {
        // The plane's normal is n x d, which points to the left of the line's direction. Flag 0
        // keeps that side and flag 1 the other.
        Vector3 d = ScaleVector3(x2 - x1, f.a) + ScaleVector3(y2 - y1, f.b);
        Vector3Normalize(d);
        return CsgAddDefinition(f.n, d, InPlane(f, x1, y1), 0.0, 0.0, interiorLeft ? 0 : 1, kDefPlane);
    }
    // In (r, z) = (x, y) about the axis b.
    const double dr = x2 - x1, dz = y2 - y1;
    // (mr, mz) is the normal of the line pointing into the side to keep. It picks the flag for
    // each of the three surfaces below.
    const double mr = interiorLeft ? -dz : dz;
    const double mz = interiorLeft ? dr : -dr;
    const Point3 origin;
    // A line at constant height sweeps out a plane square to the axis. The axes a and c give the
    // normal b, so flag 0 keeps what lies above.
    if (Same(y1, y2)) {
        return CsgAddDefinition(f.a, f.c, origin + ScaleVector3(y1, f.b), 0.0, 0.0, mz > 0.0 ? 0 : 1,
                                kDefPlane);
    }
    // A line parallel to the axis sweeps out a cylinder. When the kept side faces the axis (mr <
    // 0) flag 0 keeps the inside.
    if (Same(x1, x2)) {
        if (AbsValue(x1) <= g_tolerance * g_extent) return kModelOk;  // on the axis: bounds nothing
        return CsgAddDefinition(f.a, f.c, origin, x1, x1, mr < 0.0 ? 0 : 1, kDefCylinder);
    }
    // The radius gained per unit of height. The line from (1, 0) to (2, 1) gives k = 1 and an apex
    // at height 0 - 1 / 1 = -1. The cases above have already taken dz = 0 and dr = 0, so neither
    // division is by zero.
    const double k = dr / dz;
    const double apex = y1 - x1 / k;
    const Point3 at = origin + ScaleVector3(apex, f.b);
    // (1, -k) points out of the cone, so a positive product with (mr, mz) means that the outside
    // is kept.
    const int flag = (mr - mz * k) > 0.0 ? 1 : 0;
    if (k > 0.0) return CsgAddDefinition(f.a, f.c, at, k, 1.0, flag, kDefCone);
    // A line that nears the axis as it rises needs a cone opening downwards. Swapping the two axes
    // turns the cone's direction to -b, and the slope passed stays positive.
    return CsgAddDefinition(f.c, f.a, at, -k, 1.0, flag, kDefCone);
}

// The caps of an extrusion: above the profile's plane and below the height.
int EmitCaps(const Frame& f) {
    // A revolved outline closes on itself and needs no caps.
    if (f.revolve) return kModelOk;
    int rc = CsgAddDefinition(f.a, f.b, Point3(), 0.0, 0.0, 0, kDefPlane);
    if (rc == kModelOk)
        rc = CsgAddDefinition(f.a, f.b, Point3() + ScaleVector3(f.height, f.n), 0.0, 0.0, 1, kDefPlane);
    return rc;
}

// Closes the definitions gathered so far into one leaf. The emitters call it even after a
// definition has failed, so that a half-built leaf does not stay behind and mix with the next one.
CsgNode* TakeLeaf(const Frame& f) {
    // The width of twice the extent plus 1 leaves room around a profile that may reach the extent
    // on either side of the origin.
    CsgLeafSize(0.0, 2.0 * g_extent + 1.0, f.revolve ? 0.0 : f.height);
    CsgNode* leaf = nullptr;
    CsgTakeCurrentLeaf(&leaf);
    return leaf;
}

CsgNode* EmitPiece(const Frame& f, const int* indices) {
    const int k = indices[0];
    int rc = kModelOk;
    for (int e = 0; e < k && rc == kModelOk; ++e) {
        const Point3& p = g_chords[indices[1 + e]];
        const Point3& q = g_chords[indices[1 + (e + 1) % k]];
        // The pieces run in the same sense as the profile, so the inside is on the left for a
        // counter-clockwise one.
        rc = EmitLine(f, p.x, p.y, q.x, q.y, g_orient > 0.0);
    }
    if (rc == kModelOk) rc = EmitCaps(f);
    CsgNode* leaf = TakeLeaf(f);
    if (rc != kModelOk) {
        CsgFree(leaf, 0);
        return nullptr;
    }
    return leaf;
}

// The leaf of arc segment i: the cylinder (a torus about the axis for a revolution) beyond the chord.
CsgNode* ProfileSegmentEmit(const Frame& f, const ProfileSegmentTable* table, int i) {
    const ProfileSegment& s = table->segments[i];
    int rc;
    if (!f.revolve) {
        // Flag 0 keeps the inside of the cylinder. The chord's half-space then cuts this down to
        // the part between the arc and its chord.
        rc = CsgAddDefinition(f.a, f.b, InPlane(f, s.cx, s.cy), s.radius, s.radius, 0, kDefCylinder);
    } else {
        // The tube has the arc's radius, and its centre circle lies at the distance cx from the
        // axis and at the height cy.
        rc = CsgAddDefinition(f.a, f.c, Point3() + ScaleVector3(s.cy, f.b), s.cx, s.radius, 0, kDefTorus);
    }
    // A positive bulge puts the arc on the right of its chord.
    if (rc == kModelOk) rc = EmitLine(f, s.x1, s.y1, s.x2, s.y2, s.bulge < 0.0);
    if (rc == kModelOk) rc = EmitCaps(f);
    CsgNode* leaf = TakeLeaf(f);
    if (rc != kModelOk) {
        CsgFree(leaf, 0);
        return nullptr;
    }
    return leaf;
}

// Walks the decomposition into one tree: the pieces united, then each arc (reverse index order) added
// or taken away.
CsgNode* Walk(const Frame& f) {
    // Indexed like the segment table, with null for straight lines. An arc belongs to this vector
    // until it is handed to the tree.
    std::vector<CsgNode*> arcs(g_table.count, nullptr);
    bool failed = false;
    for (int i = g_table.count - 1; i >= 0 && !failed; --i) {
        if (!g_table.segments[i].isArc) continue;
        arcs[i] = ProfileSegmentEmit(f, &g_table, i);
        failed = arcs[i] == nullptr;
    }
    CsgNode* tree = nullptr;
    for (ProfileNode* node = g_chain; node && !failed; node = node->next) {
        if (node->kind != kProfileNodePiece) continue;
        CsgNode* piece = EmitPiece(f, static_cast<const int*>(node->payload));
        if (!piece) {
            failed = true;
            break;
        }
        tree = tree ? CsgRootCombine(tree, piece, kCsgUnion) : piece;
        failed = tree == nullptr;
    }
    for (int i = g_table.count - 1; i >= 0 && !failed; --i) {
        if (!arcs[i]) continue;
        CsgNode* arc = arcs[i];
        // The slot is cleared before the arc is passed on, so the clean-up loop at the end does
        // not free it a second time.
        arcs[i] = nullptr;
        if (!tree) {
            // Without pieces the first arc becomes the tree itself. An arc that should take
            // material away has nothing to take it from, so the walk fails.
            if (g_table.segments[i].side < 0) {
                CsgFree(arc, 0);
                failed = true;
                break;
            }
            tree = arc;
            continue;
        }
        tree = CsgRootCombine(tree, arc, g_table.segments[i].side > 0 ? kCsgUnion : kCsgSubtract);
        failed = tree == nullptr;
    }
    // After a success the slots are all null; after a failure this frees the arcs not yet used.
    for (CsgNode* arc : arcs) CsgFree(arc, 0);
    if (failed) {
        CsgFree(tree, 0);
        return nullptr;
    }
    return tree;
}

// a fixes the x direction, while b merely has to lie in the plane and is rebuilt at a right angle.
// With a = (2, 0, 0) and b = (1, 1, 0) the frame's b becomes (0, 1, 0). If a cannot be normalized,
// or a x b cannot because the two are parallel, the default frame is returned.
Frame MakeFrame(const Vector3& a, const Vector3& b) {
    Frame f;
    Vector3 ua, un;
    if (Normalize(ua.Data(), a.Data()) != 0) return f;
    const Vector3 n = Vector3Cross(a, b);
    if (Normalize(un.Data(), n.Data()) != 0) return f;
    f.a = ua;
    f.n = un;
    f.b = Vector3Cross(un, ua);
    f.c = Vector3Negate(un);
    return f;
}

// One half-space leaf of the wedge, bounded by a cylinder about the axis.
CsgNode* WedgeLeaf(const Frame& f, const Vector3* normals, const int count) {
    // Wider than the profile can reach from the axis, so the bounding cylinder does not limit the
    // cut.
    const double radius = 2.0 * g_extent + 1.0;
    int rc = CsgAddDefinition(f.a, f.c, Point3(), radius, radius, 0, kDefCylinder);
    for (int i = 0; i < count && rc == kModelOk; ++i) {
        // Axes (b, m x b) give the normal m; flag 1 keeps the side away from it.
        rc = CsgAddDefinition(f.b, Vector3Cross(normals[i], f.b), Point3(), 0.0, 0.0, 1, kDefPlane);
    }
    CsgNode* leaf = TakeLeaf(f);
    if (rc != kModelOk) {
        CsgFree(leaf, 0);
        return nullptr;
    }
    return leaf;
}

// Cuts away the angles beyond theta: the kept part is {p . c >= 0} and {p . m >= 0} (both for theta up to
// half a turn, either beyond it).
CsgNode* CutWedge(const Frame& f, CsgNode* tree, double theta) {
    const Vector3 start = f.c;
    // For a point at angle t the product with this vector goes with sin(theta - t), so it turns
    // negative just past theta. At a quarter turn it equals a, and the conditions on c and a leave
    // the first quarter.
    const Vector3 end = ScaleVector3(Sine(theta), f.a) - ScaleVector3(Cosine(theta), f.c);
    if (theta <= HalfTurn) {
        // Up to half a turn a point is dropped if it fails either condition, so the two
        // half-spaces are subtracted one after the other.
        for (const Vector3& m : {start, end}) {
            CsgNode* leaf = WedgeLeaf(f, &m, 1);
            CsgNode* cut = leaf ? CsgRootCombine(tree, leaf, kCsgSubtract) : nullptr;
            if (!cut) {
                // Both trees are released here, so after a null result the caller must not use the
                // tree it passed in.
                CsgFree(tree, 0);
                CsgFree(leaf, 0);
                return nullptr;
            }
            tree = cut;
        }
        return tree;
    }
    // Beyond half a turn a point is dropped only if it fails both conditions, so one leaf holds
    // both planes. At three quarters of a turn that leaf is the last quarter.
    const Vector3 both[2] = {start, end};
    CsgNode* leaf = WedgeLeaf(f, both, 2);
    CsgNode* cut = leaf ? CsgRootCombine(tree, leaf, kCsgSubtract) : nullptr;
    if (!cut) {
        CsgFree(tree, 0);
        CsgFree(leaf, 0);
    }
    return cut;
}

// The common road of both profile operations.
int BuildProfile(const Point3* points, int count, int mode, int limitItem, const char* limitText, Frame frame,
                 double angle, CsgNode** out) {
    *out = nullptr;
    // Must come before Solve, whose comparisons read the tolerance chosen here.
    SelectTolerances(mode);
    SolverReset();
    if (count > kProfileMaxPoints) {
        PrintMessage(kProfileLimitMessageGroup, limitItem, limitText);
        return kModelFailed;
    }
    if (!points || count < 2) return kModelFailed;
    Point3* copy = static_cast<Point3*>(MemAlloc(sizeof(Point3) * count));
    if (!copy) {
        SolverReset();
        return kModelFailed;
    }
    for (int i = 0; i < count; ++i) copy[i] = points[i];
    int rc = Solve(copy, count);
    if (rc == kModelOk && frame.revolve) {
        // The profile, arcs included, must stay on one side of the axis.
        for (int i = 0; i < g_table.count; ++i) {
            // Points on the axis, or left of it by no more than the tolerance, are accepted.
            if (SegmentLeastX(g_table.segments[i]) < -g_tolerance * g_extent) rc = kModelFailed;
        }
    }
    CsgNode* tree = rc == kModelOk ? Walk(frame) : nullptr;
    // An angle of a full turn or more leaves the solid uncut, and so does one at or below
    // ProfileWedgeMinimum; an angle of 0 therefore gives the complete ring.
    if (tree && frame.revolve && angle < FullTurn && angle > ProfileWedgeMinimum)
        tree = CutWedge(frame, tree, angle);
    // Has to wait until Walk is done, as Walk reads the segment table, the chords and the chain.
    SolverReset();
    MemFree(copy);
    if (!tree) return kModelFailed;
    *out = tree;
    return kModelOk;
}

}  // namespace profile_engine_detail

namespace ped = profile_engine_detail;

// --- Profiles
// -------------------------------------------------------------------------------------------------

int ProfileFromPoints(const Point3* points, const Vector3& a, const Vector3& b, int count, double h, int mode,
                      CsgNode** out) {
    ped::Frame frame = ped::MakeFrame(a, b);
    // A height that is zero or negative selects the default, which is used without the factor.
    frame.height = h > 0.0 ? h * ProfileHeightFactor : ProfileDefaultHeight;
    return ped::BuildProfile(points, count, mode, 1, ped::kExtrudeLimitText, frame, 0.0, out);
}

int ProfileRevolveFromPoints(const Point3* points, int count, double angle, int mode, CsgNode** out) {
    // Keeps the default axes: the points' x is the distance from the world's y axis and their y
    // the height along it.
    ped::Frame frame;
    frame.revolve = true;
    // The sign of the angle is dropped, so -90 degrees and 90 degrees turn the same way.
    return ped::BuildProfile(points, count, mode, 2, ped::kRevolveLimitText, frame, AbsValue(angle), out);
}

int ProfileWireFromPoints(int n, const Point3* points, const double* matrix, KernelBody** out) {
    *out = nullptr;
    if (n <= 2) return kModelFailed;
    const Point3& p = points[0];
    const Point3& q = points[n - 1];
    // The last point has to repeat the first. The gaps along the three axes are added up, which is
    // never less than the straight distance, so a triangle takes four points.
    if (AbsValue(p.x - q.x) + AbsValue(p.y - q.y) + AbsValue(p.z - q.z) > ped::g_closure) return kModelFailed;
    Matrix44 m;
    Matrix44CopyRaw(m.m, matrix);
    KernelBody* wire = nullptr;
    if (KernelWireFromPoints(n, points, m, &wire) != kModelOk || !wire) return kModelFailed;
    // The body is registered only after it passes the check; one that fails is deleted and out
    // stays null.
    if (KernelCheckBody(wire) != kModelOk) {
        KernelDeleteEntity(wire);
        return kModelFailed;
    }
    KernelRegisterBody(wire);
    *out = wire;
    return kModelOk;
}

int ProfileBodyFromArc(const Point3& centre, const Vector3& normal, double radius, double start, double end,
                       KernelBody** out) {
    *out = nullptr;
    KernelBody* body = nullptr;
    if (KernelArcBody(centre, normal, radius, start, end, &body) != kModelOk || !body) return kModelFailed;
    if (KernelCheckBody(body) != kModelOk) {
        KernelDeleteEntity(body);
        return kModelFailed;
    }
    KernelRegisterBody(body);
    *out = body;
    return kModelOk;
}

// --- Primitives
// -----------------------------------------------------------------------------------------------

// Takes the primitive just defined from the engine's root and places it by the matrix; a failed definition
// frees what was built.
static int TakePlacedPrimitive(int rc, const Matrix44& placed, CsgNode** out) {
    // Taken before rc is looked at, so the definitions of a failed primitive do not remain in the
    // current leaf.
    CsgNode* tree = CsgRootTake();
    if (rc != kModelOk || !tree) {
        CsgFree(tree, 0);
        return kModelFailed;
    }
    CsgTransform(tree, placed);
    *out = tree;
    return kModelOk;
}

int CsgPrimitiveA(double radius, const double* matrix, int mode, CsgNode** out) {
    *out = nullptr;
    if (radius <= 0.0) {
        ped::PrintMessage(kPrimitiveMessageGroup, 1, ped::kOneSizeText);
        return kModelFailed;
    }
    ped::SelectTolerances(mode);
    Matrix44 placed;
    Matrix44AffineCopy(matrix, placed.m);
    // The sphere is defined about the origin; TakePlacedPrimitive moves it into place afterwards.
    int rc = CsgAddDefinition(Vector3(1, 0, 0), Vector3(0, 1, 0), Point3(), radius, 0.0, 0, kDefSphere);
    CsgLeafSize(0.0, 2.0 * radius, 0.0);
    return TakePlacedPrimitive(rc, placed, out);
}

int CsgPrimitiveB(double radius, double height, const double* matrix, int mode, CsgNode** out) {
    *out = nullptr;
    if (radius <= 0.0 || height <= 0.0) {
        ped::PrintMessage(kPrimitiveMessageGroup, 2, ped::kTwoSizesText);
        return kModelFailed;
    }
    ped::SelectTolerances(mode);
    Matrix44 placed;
    Matrix44AffineCopy(matrix, placed.m);
    const Vector3 x(1, 0, 0), y(0, 1, 0);
    // The cylinder has no ends of its own. The plane at 0 keeps what is above it (flag 0) and the
    // plane at height keeps what is below (flag 1).
    int rc = CsgAddDefinition(x, y, Point3(), radius, radius, 0, kDefCylinder);
    if (rc == kModelOk) rc = CsgAddDefinition(x, y, Point3(), 0.0, 0.0, 0, kDefPlane);
    if (rc == kModelOk) rc = CsgAddDefinition(x, y, Point3(0, 0, height), 0.0, 0.0, 1, kDefPlane);
    CsgLeafSize(0.0, 2.0 * radius, height);
    return TakePlacedPrimitive(rc, placed, out);
}

// Builds rz * ry * rx, so a point is turned about x first, then y, then z, and is moved last. The
// angles are scaled by ProfileAngleFactor before use.
void MatrixFromAnglesTranslation(double* out, double tx, double ty, double tz, double ax, double ay,
                                 double az) {
    double rx[16], ry[16], rz[16];
    RotationMatrixX(ax * ProfileAngleFactor, rx);
    RotationMatrixY(ay * ProfileAngleFactor, ry);
    RotationMatrixZ(az * ProfileAngleFactor, rz);
    Multiply44Raw(ry, rx, out);
    // out is both an input and the result, so Multiply44Raw has to allow the two to be the same
    // matrix.
    Multiply44Raw(rz, out, out);
    // Written after the products, so the translation is not rotated. It sits in the fourth column
    // of a matrix stored row by row.
    out[3] = tx;
    out[7] = ty;
    out[11] = tz;
}

// The angle goes to RotationMatrixY unscaled, unlike those of MatrixFromAnglesTranslation. The
// rotation is applied from the left, so it turns the translation in m as well.
void RotateAboutYRaw(double* m, double angle) {
    double ry[16];
    RotationMatrixY(angle, ry);
    Multiply44Raw(ry, m, m);
}

// Takes the axes from columns 0 and 1 and the origin from column 3. Any scale in the matrix is
// normalized away, so s1 and s2 are passed on unscaled.
int CsgAddDefinitionFromMatrix(const double* m, double s1, double s2, int flag, int kind) {
    Point3 c0, c1, origin;
    GetMatrixColumn(&c0, m, 0);
    GetMatrixColumn(&c1, m, 1);
    GetMatrixColumn(&origin, m, 3);
    Vector3 a(c0.x, c0.y, c0.z), b(c1.x, c1.y, c1.z);
    Vector3Normalize(a);
    Vector3Normalize(b);
    Vector3 c = Vector3Cross(a, b);
    // If a and b are not at right angles their product is shorter than 1, and without this step
    // the rebuilt b would be too short as well.
    Vector3Normalize(c);
    b = Vector3Cross(c, a);
    return CsgAddDefinition(a, b, origin, s1, s2, flag, kind);
}

// Overwrites g_root without freeing the tree it pointed to, which was also returned to an earlier
// caller.
CsgNode* CsgRootTake() {
    CsgNode* leaf = nullptr;
    CsgTakeCurrentLeaf(&leaf);
    ped::g_root = leaf;
    return leaf;
}

void CsgRootClear() {
    CsgFree(ped::g_root, 0);
    ped::g_root = nullptr;
}

CsgNode* CsgRootCombine(CsgNode* left, CsgNode* right, int type) {
    // Type 1 intersects and 2 unites; any other value subtracts, so an unknown type is not
    // refused.
    const int kind = type == 1 ? kCsgIntersect : (type == 2 ? kCsgUnion : kCsgSubtract);
    CsgNode* node = nullptr;
    // On failure g_root keeps its earlier value.
    if (CsgCombine(kind, left, right, &node) != kModelOk) return nullptr;
    ped::g_root = node;
    return node;
}

// --- Segment helpers
// ------------------------------------------------------------------------------------------

int ProfileLineRecord(double x1, double y1, double x2, double y2, ProfileLine* out) {
    // Coinciding ends define no line: the result is 0 and out is left untouched.
    if (ped::Same(x1, x2) && ped::Same(y1, y2)) return 0;
    // Handled apart because the general case divides by x2 - x1.
    if (ped::Same(x1, x2)) {
        out->a = 1.0;
        out->b = 0.0;
        out->c = -x1;
    } else if (ped::Same(y1, y2)) {
        out->a = 0.0;
        out->b = 1.0;
        out->c = -y1;
    } else {
        // The record satisfies a*x + b*y + c = 0 and is not normalized. The line from (0, 1) to
        // (2, 5) gives m = -2 and c = -(5 - 4) = -1, that is -2x + y - 1 = 0.
        const double m = -(y2 - y1) / (x2 - x1);
        out->a = m;
        out->b = 1.0;
        out->c = -(y2 + m * x2);
    }
    out->x1 = x1;
    out->y1 = y1;
    out->x2 = x2;
    out->y2 = y2;
    return 1;
}

// Treats the line as endless: the end points in the record are not looked at, so hits outside them
// are returned too.
int ProfileLineCircle(const ProfileLine* line, double cx, double cy, double radius, double* out) {
    Line2 l{line->a, line->b, line->c};
    double circle[3] = {cx, cy, radius};
    Line2 shifted = l;
    // Moves the circle's centre to the origin, where the intersection routine expects it. The line
    // x - 3 = 0 with a centre at (3, 0) gets c = 0 and passes through the origin.
    shifted.c += l.a * circle[0] + l.b * circle[1];
    double hits[6];
    const int count = IntersectLineOriginCircle(&shifted, radius, hits);
    // The hits come in groups of three numbers and are passed on as pairs, moved back by the
    // centre. out needs room for two points.
    for (int i = 0; i < count; ++i) {
        out[2 * i] = hits[3 * i] + cx;
        out[2 * i + 1] = hits[3 * i + 1] + cy;
    }
    return count;
}

int ProfileOnSegment(const double* point, const ProfileSegment* segment) {
    if (segment->isArc) return ProfileOnArc(point, segment);
    const double dx = segment->x2 - segment->x1, dy = segment->y2 - segment->y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0) return 0;
    // across is the distance from the line and along the position on it, measured from the start.
    // For the segment (0, 0) to (4, 0) the point (3, 0) gives 0 and 3.
    const double across = ((point[0] - segment->x1) * dy - (point[1] - segment->y1) * dx) / length;
    const double along = ((point[0] - segment->x1) * dx + (point[1] - segment->y1) * dy) / length;
    const double slack = ped::g_tolerance * (1.0 + length);
    return (AbsValue(across) <= slack && along >= -slack && along <= length + slack) ? 1 : 0;
}

int ProfileOnArc(const double* point, const ProfileSegment* segment) {
    const double dx = point[0] - segment->cx, dy = point[1] - segment->cy;
    const double distance = std::sqrt(dx * dx + dy * dy);
    // The distance from the centre is tested first; the angle then decides whether the point lies
    // on the arc or on the rest of the circle.
    if (AbsValue(distance - segment->radius) > ped::g_tolerance * (1.0 + segment->radius)) return 0;
    const double angle = NormalizeAngle(ArcTangent2Guarded(dy, dx));
    return AngleInRange(segment->start, segment->end, FullTurn, angle);
}

// The end of an arc is computed from its centre and angle and not copied from x2 and y2, so it can
// differ from them by rounding. The index is not checked.
void SegmentEndPoint(const ProfileSegmentTable* table, int i, double* x, double* y, int* isArc) {
    const ProfileSegment& s = table->segments[i];
    *isArc = s.isArc;
    if (!s.isArc) {
        *x = s.x2;
        *y = s.y2;
        return;
    }
    // The arc runs counter-clockwise from start to end; for a clockwise segment its end is at start.
    const double angle = s.bulge < 0.0 ? s.start : s.end;
    *x = s.cx + s.radius * Cosine(angle);
    *y = s.cy + s.radius * Sine(angle);
}

// Compares each segment with its successor, the last with the first included, and by exact
// equality. Arcs are skipped because two arcs may rightly share both ends, as the halves of a
// circle do.
int ProfileHasDuplicateSegment(const ProfileSegmentTable* table, int count) {
    for (int i = 0; i < count; ++i) {
        const ProfileSegment& s = table->segments[i];
        const ProfileSegment& t = table->segments[(i + 1) % count];
        if (&s == &t || s.isArc || t.isArc) continue;
        const bool same = s.x1 == t.x1 && s.y1 == t.y1 && s.x2 == t.x2 && s.y2 == t.y2;
        const bool reversed = s.x1 == t.x2 && s.y1 == t.y2 && s.x2 == t.x1 && s.y2 == t.y1;
        if (same || reversed) return 1;
    }
    return 0;
}

// --- Decomposition nodes
// --------------------------------------------------------------------------------------

ProfileNode* ProfileNodeNew(int kind, int index, void* payload) {
    // On failure the payload stays with the caller. On success the node takes it over, and it must
    // have come from MemAlloc because it is released with MemFree.
    void* block = MemAlloc(sizeof(ProfileNode));
    if (!block) return nullptr;
    ProfileNode* node = new (block) ProfileNode();
    node->kind = kind;
    node->index = index;
    node->payload = payload;
    return node;
}

// Goes down through child but does not follow next; ProfileNodesFree walks the top-level chain in
// a loop, so a long chain does not deepen the recursion.
void ChainFreeRecursive(ProfileNode* node) {
    if (!node) return;
    ChainFreeRecursive(node->child);
    if (node->payload) MemFree(node->payload);
    MemFree(node);
}

void ProfileNodesFree(ProfileNode* chain) {
    while (chain) {
        // Read before the node is freed, since the link is gone afterwards.
        ProfileNode* next = chain->next;
        ChainFreeRecursive(chain);
        chain = next;
    }
}

}  // namespace drafter
