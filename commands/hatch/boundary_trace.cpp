// The boundary tracer, its inside test and the numeric helpers.
#include "commands/hatch/boundary_trace.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "commands/hatch/boundary_edges.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/entity_chain.h"
#include "geometry/plane_helpers.h"

namespace drafter {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

struct P2 {
    double x, y;
};
P2 operator-(P2 a, P2 b) {
    return {a.x - b.x, a.y - b.y};
}
double Cross(P2 a, P2 b) {
    return a.x * b.y - a.y * b.x;
}
double Dot(P2 a, P2 b) {
    return a.x * b.x + a.y * b.y;
}
double Len(P2 a) {
    return std::hypot(a.x, a.y);
}

// One edge prepared for the walk. Parameters: lines the distance from the start; arcs and circles the angle
// turned from the start in the arc's own sense (counter-clockwise for a positive bulge and for circles).
struct Curve {
    const BoundaryEdge* edge;
    int kind;
    P2 a, b;        // line ends
    P2 c;           // centre
    double r;       // radius
    double start;   // start angle
    double sense;   // +1 counter-clockwise, -1 clockwise
    double length;  // parameter range (2 pi for circles)
    bool closed;    // circles
};

Curve MakeCurve(const BoundaryEdge* e) {
    Curve k{};
    k.edge = e;
    k.kind = e->kind;
    k.a = {e->start.x, e->start.y};
    k.b = {e->end.x, e->end.y};
    if (e->kind == kEdgeLine) {
        k.length = Len(k.b - k.a);
        return k;
    }
    k.c = {e->centre.x, e->centre.y};
    k.r = e->radius;
    if (e->kind == kEdgeCircle) {
        k.start = 0.0;
        k.sense = 1.0;
        k.length = kTwoPi;
        k.closed = true;
        return k;
    }
    k.start = std::atan2(k.a.y - k.c.y, k.a.x - k.c.x);
    k.sense = e->bulge < 0.0 ? -1.0 : 1.0;
    k.length = std::fabs(4.0 * std::atan(e->bulge));
    return k;
}

double Wrap(double a) {
    a = std::fmod(a, kTwoPi);
    if (a < 0.0) a += kTwoPi;
    return a;
}

P2 PointAt(const Curve& k, double t) {
    if (k.kind == kEdgeLine) {
        const double f = k.length > 0.0 ? t / k.length : 0.0;
        return {k.a.x + (k.b.x - k.a.x) * f, k.a.y + (k.b.y - k.a.y) * f};
    }
    const double angle = k.start + k.sense * t;
    return {k.c.x + k.r * std::cos(angle), k.c.y + k.r * std::sin(angle)};
}

// The parameter of the point of the curve nearest p (arcs: the angle from the start, in [0, 2 pi)).
double ParamOf(const Curve& k, P2 p) {
    if (k.kind == kEdgeLine) {
        const P2 d = k.b - k.a;
        return k.length > 0.0 ? Dot(p - k.a, d) / k.length : 0.0;
    }
    const double angle = std::atan2(p.y - k.c.y, p.x - k.c.x);
    return Wrap((angle - k.start) * k.sense);
}

// Distance from p to the curve.
double DistanceTo(const Curve& k, P2 p) {
    if (k.kind == kEdgeLine) {
        const double t = std::clamp(ParamOf(k, p), 0.0, k.length);
        return Len(p - PointAt(k, t));
    }
    const double t = ParamOf(k, p);
    if (k.closed || t <= k.length) return std::fabs(Len(p - k.c) - k.r);
    return std::min(Len(p - k.a), Len(p - k.b));
}

P2 NearestOn(const Curve& k, P2 p) {
    if (k.kind == kEdgeLine) return PointAt(k, std::clamp(ParamOf(k, p), 0.0, k.length));
    const double t = ParamOf(k, p);
    if (k.closed || t <= k.length) {
        const P2 d = p - k.c;
        const double l = Len(d);
        if (l <= 0.0) return PointAt(k, 0.0);
        return {k.c.x + d.x / l * k.r, k.c.y + d.y / l * k.r};
    }
    return Len(p - k.a) <= Len(p - k.b) ? k.a : k.b;
}

// The unit tangent when travelling in sense dir (+1 or -1) at parameter t.
P2 TangentAt(const Curve& k, double t, double dir) {
    if (k.kind == kEdgeLine) {
        const P2 d = k.b - k.a;
        const double l = k.length > 0.0 ? k.length : 1.0;
        return {d.x / l * dir, d.y / l * dir};
    }
    const double angle = k.start + k.sense * t;
    const double s = k.sense * dir;
    return {-std::sin(angle) * s, std::cos(angle) * s};
}

// Signed curvature when travelling in sense dir (positive: turning left).
double CurvatureOf(const Curve& k, double dir) {
    if (k.kind == kEdgeLine || k.r <= 0.0) return 0.0;
    return k.sense * dir / k.r;
}

// Whether parameter t lies on the curve (arcs: within the sweep, with tolerance).
bool OnCurve(const Curve& k, double t, double eps) {
    if (k.closed) return true;
    return t >= -eps && t <= k.length + eps;
}

double ParamEps(const Curve& k) {
    if (k.kind == kEdgeLine) return kTracePointTolerance;
    return k.r > 0.0 ? kTracePointTolerance / k.r : kTracePointTolerance;
}

// Crossing points of the two underlying lines or circles (not yet limited to the pieces).
void RawCrossings(const Curve& u, const Curve& v, std::vector<P2>* out) {
    if (u.kind == kEdgeLine && v.kind == kEdgeLine) {
        const P2 d1 = u.b - u.a, d2 = v.b - v.a;
        const double den = Cross(d1, d2);
        if (std::fabs(den) <= 1e-15 * u.length * v.length) return;
        const double s = Cross(v.a - u.a, d2) / den;
        out->push_back({u.a.x + d1.x * s, u.a.y + d1.y * s});
        return;
    }
    if (u.kind != kEdgeLine && v.kind != kEdgeLine) {
        const P2 d = v.c - u.c;
        const double dist = Len(d);
        if (dist <= 0.0 || dist > u.r + v.r + kTracePointTolerance ||
            dist < std::fabs(u.r - v.r) - kTracePointTolerance)
            return;
        const double a = (u.r * u.r - v.r * v.r + dist * dist) / (2.0 * dist);
        const double h2 = u.r * u.r - a * a;
        const double h = h2 > 0.0 ? std::sqrt(h2) : 0.0;
        const P2 m = {u.c.x + d.x * a / dist, u.c.y + d.y * a / dist};
        out->push_back({m.x + h * d.y / dist, m.y - h * d.x / dist});
        if (h > 0.0) out->push_back({m.x - h * d.y / dist, m.y + h * d.x / dist});
        return;
    }
    const Curve& line = u.kind == kEdgeLine ? u : v;
    const Curve& arc = u.kind == kEdgeLine ? v : u;
    const P2 d = line.b - line.a;
    const double l = line.length;
    if (l <= 0.0) return;
    const P2 n = {d.x / l, d.y / l};
    const double t0 = Dot(arc.c - line.a, n);
    const P2 foot = {line.a.x + n.x * t0, line.a.y + n.y * t0};
    const double off = Len(arc.c - foot);
    if (off > arc.r + kTracePointTolerance) return;
    const double h2 = arc.r * arc.r - off * off;
    const double h = h2 > 0.0 ? std::sqrt(h2) : 0.0;
    out->push_back({foot.x + n.x * h, foot.y + n.y * h});
    if (h > 0.0) out->push_back({foot.x - n.x * h, foot.y - n.y * h});
}

// ---- The grid of edge boxes ---------------------------------------------------------------------------

// The cells of the edge boxes: built once per edge list (kept while the list's stamp holds, so that the
// picks of a command, which trace on one list, build it once).
struct GridCells {
    std::vector<Curve> curves;  // the edges prepared for the walk
    const BoundaryEdgeList* list = nullptr;
    std::uint32_t stamp = 0;
    double x0 = 0.0, y0 = 0.0, cell = 1.0;
    std::unordered_map<std::uint64_t, std::vector<int>> cells;
    std::vector<int> large;
};
GridCells g_gridCache;

class EdgeGrid {
public:
    EdgeGrid(const std::vector<Curve>& curves, const BoundaryEdgeList* list)
        : curves_(curves), stamp_(curves.size(), 0) {
        const bool cached = list && list->stamp != 0;
        g_ = cached ? &g_gridCache : &own_;
        if (cached && g_gridCache.list == list && g_gridCache.stamp == list->stamp) return;
        // The grid afresh; the prepared curves (held beside it) stay.
        g_->cells.clear();
        g_->large.clear();
        g_->list = nullptr;
        g_->stamp = 0;
        if (cached) {
            g_->list = list;
            g_->stamp = list->stamp;
        }
        double sum = 0.0;
        g_->x0 = g_->y0 = 1e300;
        for (const Curve& k : curves) {
            const double* b = k.edge->box;
            sum += std::max(b[2] - b[0], b[3] - b[1]);
            g_->x0 = std::min(g_->x0, b[0]);
            g_->y0 = std::min(g_->y0, b[1]);
        }
        g_->cell = curves.empty() ? 1.0 : sum / static_cast<double>(curves.size());
        if (!(g_->cell > kTracePointTolerance * 16.0)) g_->cell = kTracePointTolerance * 16.0;
        g_->x0 -= g_->cell;
        g_->y0 -= g_->cell;
        for (std::size_t i = 0; i < curves.size(); ++i) {
            const double* b = curves[i].edge->box;
            long cx0, cy0, cx1, cy1;
            Cells(b[0] - kTracePointTolerance, b[1] - kTracePointTolerance, b[2] + kTracePointTolerance,
                  b[3] + kTracePointTolerance, &cx0, &cy0, &cx1, &cy1);
            if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kCellsPerEdgeMax) {
                g_->large.push_back(static_cast<int>(i));
                continue;
            }
            for (long x = cx0; x <= cx1; ++x)
                for (long y = cy0; y <= cy1; ++y) g_->cells[Key(x, y)].push_back(static_cast<int>(i));
        }
    }
    double CellSize() const { return g_->cell; }
    // The curves whose boxes may meet the box, each once.
    template <typename Fn>
    void Query(double xmin, double ymin, double xmax, double ymax, Fn fn) {
        ++round_;
        for (int i : g_->large) fn(i);
        long cx0, cy0, cx1, cy1;
        Cells(xmin, ymin, xmax, ymax, &cx0, &cy0, &cx1, &cy1);
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > static_cast<long>(g_->cells.size()) + kCellsPerEdgeMax) {
            for (std::size_t i = 0; i < curves_.size(); ++i) fn(static_cast<int>(i));
            return;
        }
        for (long x = cx0; x <= cx1; ++x)
            for (long y = cy0; y <= cy1; ++y) {
                auto it = g_->cells.find(Key(x, y));
                if (it == g_->cells.end()) continue;
                for (int i : it->second) {
                    if (stamp_[static_cast<std::size_t>(i)] == round_) continue;
                    stamp_[static_cast<std::size_t>(i)] = round_;
                    fn(i);
                }
            }
    }

private:
    static constexpr long kCellsPerEdgeMax = 4096;
    static std::uint64_t Key(long x, long y) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
               static_cast<std::uint32_t>(y);
    }
    void Cells(double xmin, double ymin, double xmax, double ymax, long* cx0, long* cy0, long* cx1,
               long* cy1) const {
        auto cell = [&](double v, double o) {
            const double c = std::floor((v - o) / g_->cell);
            return static_cast<long>(std::clamp(c, -2.0e9, 2.0e9));
        };
        *cx0 = cell(xmin, g_->x0);
        *cy0 = cell(ymin, g_->y0);
        *cx1 = cell(xmax, g_->x0);
        *cy1 = cell(ymax, g_->y0);
    }
    const std::vector<Curve>& curves_;
    std::vector<std::uint32_t> stamp_;
    std::uint32_t round_ = 0;
    GridCells own_;
    GridCells* g_ = nullptr;
};

// ---- The walk -------------------------------------------------------------------------------------------

struct Position {
    int curve;
    double t;
    double dir;
};

// How far ahead of t (in sense dir) parameter u lies; for circles modulo a turn.
double Ahead(const Curve& k, double t, double u, double dir) {
    const double d = (u - t) * dir;
    if (!k.closed) return d;
    return Wrap(d);
}

// Adds the piece of the curve from t over distance d in sense dir to the chain → false when memory is short.
bool AddOnePiece(EntityChain* chain, ChainRecord** tail, const Curve& k, double t, double d, double dir) {
    BoundaryEdge piece = *k.edge;
    piece.next = nullptr;
    const P2 s = PointAt(k, t);
    piece.start = Point3(s.x, s.y, 0.0);
    if (k.kind == kEdgeLine) {
        const P2 e = PointAt(k, t + d * dir);
        piece.kind = kEdgeLine;
        piece.end = Point3(e.x, e.y, 0.0);
        piece.bulge = 0.0;
    } else {
        // The sweep snapped to whole arc steps, the end recomputed from it.
        double sweep = k.sense * dir * d;
        sweep = std::round(sweep / kTraceArcStep) * kTraceArcStep;
        const double a0 = std::atan2(s.y - k.c.y, s.x - k.c.x);
        piece.kind = kEdgeArc;
        piece.end = Point3(k.c.x + k.r * std::cos(a0 + sweep), k.c.y + k.r * std::sin(a0 + sweep), 0.0);
        piece.bulge = std::tan(sweep / 4.0);
        piece.centre = Point3(k.c.x, k.c.y, 0.0);
        piece.radius = k.r;
    }
    ChainRecord* r = BoundaryChainRecordNew(piece);
    if (!r) return false;
    // Linked after the last record kept here: a walk of the chain for every piece would make the trace
    // quadratic.
    r->temporary = kNullObjectId;
    r->next = nullptr;
    if (*tail)
        (*tail)->next = r;
    else
        chain->first = r;
    *tail = r;
    return true;
}

// Arcs of more than half a turn go in two halves (a whole circle's bulge would be infinite).
bool AddPiece(EntityChain* chain, ChainRecord** tail, const Curve& k, double t, double d, double dir) {
    if (k.kind != kEdgeLine && d > kPi) {
        const double half = d / 2.0;
        return AddOnePiece(chain, tail, k, t, half, dir) &&
               AddOnePiece(chain, tail, k, t + half * dir, half, dir);
    }
    return AddOnePiece(chain, tail, k, t, d, dir);
}

void ChainEmpty(EntityChain* chain) {
    ChainRecord* r = chain->first;
    while (r) {
        ChainRecord* next = r->next;
        ChainRecordFree(r);
        r = next;
    }
    chain->first = nullptr;
}

struct Choice {
    int curve = -1;
    double t = 0.0, dir = 1.0, turn = -10.0, curvature = 0.0;
};

// The way on from point x (arriving with unit tangent in, on curve `from` in sense fromDir): the candidate
// that turns furthest left; the way back is never taken.
Choice ChooseNext(std::vector<Curve>& curves, EdgeGrid& grid, P2 x, P2 in, int from, double fromDir) {
    Choice best;
    const double tol = kTracePointTolerance;
    grid.Query(x.x - tol, x.y - tol, x.x + tol, x.y + tol, [&](int i) {
        const Curve& k = curves[static_cast<std::size_t>(i)];
        if (DistanceTo(k, x) > tol) return;
        const double u = ParamOf(k, x);
        const double eps = ParamEps(k);
        for (double dir : {1.0, -1.0}) {
            if (!k.closed) {
                if (dir > 0.0 && u >= k.length - eps) continue;
                if (dir < 0.0 && u <= eps) continue;
            }
            if (i == from && dir != fromDir) continue;  // back the way it came
            const double t = k.closed ? u : std::clamp(u, 0.0, k.length);
            const P2 out = TangentAt(k, t, dir);
            const double turn = std::atan2(Cross(in, out), Dot(in, out));
            if (turn > kPi - 1e-9) continue;  // straight back along another piece
            const double curvature = CurvatureOf(k, dir);
            const bool better = turn > best.turn + 1e-9 ||
                                (std::fabs(turn - best.turn) <= 1e-9 && curvature > best.curvature);
            if (better) {
                best.curve = i;
                best.t = t;
                best.dir = dir;
                best.turn = turn;
                best.curvature = curvature;
            }
        }
    });
    return best;
}

// The nearest stop ahead of p on its curve: a crossing with another curve, an end of another curve lying on
// it, or its own end → the distance ahead (a turn for a circle without stops).
double NextStop(std::vector<Curve>& curves, EdgeGrid& grid, const Position& p) {
    const Curve& k = curves[static_cast<std::size_t>(p.curve)];
    const double eps = ParamEps(k);
    double best = k.closed ? kTwoPi : (p.dir > 0.0 ? k.length - p.t : p.t);
    const double* b = k.edge->box;
    std::vector<P2> points;
    grid.Query(b[0] - kTracePointTolerance, b[1] - kTracePointTolerance, b[2] + kTracePointTolerance,
               b[3] + kTracePointTolerance, [&](int i) {
                   if (i == p.curve) return;
                   const Curve& o = curves[static_cast<std::size_t>(i)];
                   const double* ob = o.edge->box;
                   if (ob[0] > b[2] + kTracePointTolerance || ob[2] < b[0] - kTracePointTolerance ||
                       ob[1] > b[3] + kTracePointTolerance || ob[3] < b[1] - kTracePointTolerance)
                       return;
                   points.clear();
                   RawCrossings(k, o, &points);
                   if (!o.closed) {
                       points.push_back(o.a);
                       points.push_back(o.b);
                   }
                   for (const P2& x : points) {
                       if (DistanceTo(k, x) > kTracePointTolerance || DistanceTo(o, x) > kTracePointTolerance)
                           continue;
                       const double u = ParamOf(k, x);
                       if (!OnCurve(k, u, eps)) continue;
                       const double d = Ahead(k, p.t, std::clamp(u, 0.0, k.length), p.dir);
                       if (d > eps && d < best) best = d;
                   }
               });
    return best;
}

// The nearest curve to the seed and the point on it → its index (-1 when none), *distance.
int NearestCurve(const std::vector<Curve>& curves, P2 seed, P2* at, double* distance) {
    int best = -1;
    double bestD = 0.0;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const double d = DistanceTo(curves[i], seed);
        if (best < 0 || d < bestD) {
            best = static_cast<int>(i);
            bestD = d;
        }
    }
    if (best >= 0) *at = NearestOn(curves[static_cast<std::size_t>(best)], seed);
    *distance = bestD;
    return best;
}

// Where the ray from seed along dir first meets curve k beyond the seed: its distance along dir into *t and
// the point into *at when nearer than a hit already held (held: *t valid) → 1 when it took the hit.
bool RayMeetsCurve(const Curve& k, P2 seed, P2 dir, bool held, double* t, P2* at, std::vector<P2>& points) {
    Curve ray{};
    ray.kind = kEdgeLine;
    ray.a = seed;
    ray.b = {seed.x + dir.x, seed.y + dir.y};
    ray.length = 1.0;
    points.clear();
    RawCrossings(ray, k, &points);
    if (!k.closed) {
        // An end lying on the ray's line counts as met.
        for (P2 e : {k.a, k.b})
            if (std::fabs(Cross(dir, e - seed)) <= kTracePointTolerance) points.push_back(e);
    }
    bool took = false;
    for (const P2& x : points) {
        const double along = Dot(x - seed, dir);
        if (along <= kTracePointTolerance) continue;
        if (DistanceTo(k, x) > kTracePointTolerance) continue;
        if (!held || along < *t) {
            held = took = true;
            *t = along;
            *at = x;
        }
    }
    return took;
}

// The first point where the ray meets a curve → its index (-1 when none), *at.
int RayHit(const std::vector<Curve>& curves, P2 seed, P2 dir, P2* at) {
    int best = -1;
    double bestT = 0.0;
    std::vector<P2> points;
    for (std::size_t i = 0; i < curves.size(); ++i)
        if (RayMeetsCurve(curves[i], seed, dir, best >= 0, &bestT, at, points)) best = static_cast<int>(i);
    return best;
}

// NearestCurve through the grid: boxes of growing size about the seed until a curve lies nearer than the
// box's half size (a curve outside the box is further); the same answer as the plain scan.
int NearestCurveInGrid(const std::vector<Curve>& curves, EdgeGrid& grid, P2 seed, P2* at, double* distance) {
    if (curves.empty()) return -1;
    double r = grid.CellSize();
    for (int round = 0; round < 64; ++round, r *= 2.0) {
        int best = -1;
        double bestD = 0.0;
        grid.Query(seed.x - r, seed.y - r, seed.x + r, seed.y + r, [&](int i) {
            const double d = DistanceTo(curves[static_cast<std::size_t>(i)], seed);
            if (best < 0 || d < bestD || (d == bestD && i < best)) {
                best = i;
                bestD = d;
            }
        });
        if (best >= 0 && bestD <= r) {
            *at = NearestOn(curves[static_cast<std::size_t>(best)], seed);
            *distance = bestD;
            return best;
        }
    }
    return NearestCurve(curves, seed, at, distance);
}

// RayHit for a ray towards the nearest point at distance: the curves of the box about the seed that holds
// that point; the plain scan when they give no hit that near.
int RayHitNear(const std::vector<Curve>& curves, EdgeGrid& grid, P2 seed, P2 dir, double distance, P2* at) {
    const double r = distance + 4.0 * kTracePointTolerance;
    int best = -1;
    double bestT = 0.0;
    std::vector<P2> points;
    std::vector<int> near;
    grid.Query(seed.x - r, seed.y - r, seed.x + r, seed.y + r, [&](int i) { near.push_back(i); });
    std::sort(near.begin(), near.end());
    for (int i : near)
        if (RayMeetsCurve(curves[static_cast<std::size_t>(i)], seed, dir, best >= 0, &bestT, at, points)) best = i;
    if (best >= 0 && bestT <= distance + 2.0 * kTracePointTolerance) return best;
    return RayHit(curves, seed, dir, at);
}

// The module's random generator (a linear congruential one).
std::uint32_t g_random = kTraceRandomSeed;
double RandomUnit() {
    g_random = g_random * 1103515245u + 12345u;
    return static_cast<double>((g_random >> 8) & 0xFFFFFF) / static_cast<double>(0x1000000);
}

// Crossings of the ray with one piece: adds to *count → false when the ray passes through an end or
// touches the piece (the attempt is void).
bool CountCrossings(P2 o, P2 dir, const Curve& k, int* count) {
    const double tol = kTracePointTolerance;
    if (!k.closed) {
        for (P2 e : {k.a, k.b}) {
            const P2 v = e - o;
            if (std::fabs(Cross(dir, v)) <= tol && Dot(dir, v) >= -tol) return false;
        }
    }
    if (k.kind == kEdgeLine) {
        const double p1[2] = {o.x, o.y}, p2[2] = {o.x + dir.x, o.y + dir.y};
        const double p3[2] = {k.a.x, k.a.y}, p4[2] = {k.b.x, k.b.y};
        const P2 d = k.b - k.a;
        if (std::fabs(Cross(dir, d)) <= 1e-15 * k.length) return true;  // parallel: never through it
        double x[2] = {0.0, 0.0};
        if (!IntersectLinesBy4Points(p1, p2, p3, p4, x)) return true;
        const P2 at = {x[0], x[1]};
        const double s = Dot(at - o, dir);
        const double u = ParamOf(k, at);
        if (s > 0.0 && u > 0.0 && u < k.length) ++*count;
        return true;
    }
    // Arcs and circles: the ray's line against the circle.
    const double t0 = Dot(k.c - o, dir);
    const P2 foot = {o.x + dir.x * t0, o.y + dir.y * t0};
    const double off = Len(k.c - foot);
    if (std::fabs(off - k.r) <= tol) return false;  // touches
    if (off > k.r) return true;
    const double h = std::sqrt(k.r * k.r - off * off);
    for (double s : {t0 - h, t0 + h}) {
        if (s <= 0.0) continue;
        const P2 at = {o.x + dir.x * s, o.y + dir.y * s};
        if (k.closed || ParamOf(k, at) < k.length) ++*count;
    }
    return true;
}

}  // namespace

// ---- The tracer ------------------------------------------------------------------------------------------

int BoundaryTrace(const Point3& seed, const double direction[2], BoundaryEdgeList** edges,
                  EntityChain* result, int flags) {
    if (!edges || !*edges || !(*edges)->first || !result) return kTraceNoEdge;
    // The edges prepared once per list (the picks of one command trace on one list).
    const BoundaryEdgeList* list = *edges;
    std::vector<Curve> own;
    const bool cached = list->stamp != 0;
    if (!cached || g_gridCache.list != list || g_gridCache.stamp != list->stamp) {
        std::vector<Curve>& fill = cached ? g_gridCache.curves : own;
        fill.clear();
        fill.reserve(static_cast<std::size_t>(list->count));
        for (const BoundaryEdge* e = list->first; e; e = e->next) fill.push_back(MakeCurve(e));
        if (cached) g_gridCache.list = nullptr;  // the grid is built again below
    }
    std::vector<Curve>& curves = cached ? g_gridCache.curves : own;
    EdgeGrid grid(curves, list);
    const P2 s = {seed.x, seed.y};

    // The first edge: the nearest, or the first met along the direction.
    P2 near{};
    double distance = 0.0;
    if (NearestCurveInGrid(curves, grid, s, &near, &distance) < 0) return kTraceNoEdge;
    if (distance <= kTracePointTolerance) return kTraceOnEdge;
    const bool none = !direction || (direction[0] == 0.0 && direction[1] == 0.0);
    P2 ray = none ? near - s : P2{direction[0], direction[1]};
    const double rl = Len(ray);
    if (rl <= 0.0) return kTraceNoEdge;
    ray = {ray.x / rl, ray.y / rl};
    P2 hit{};
    // Towards the nearest point the first hit lies no further than that point: only the curves near the seed
    // can give it.
    const int hitCurve =
        none ? RayHitNear(curves, grid, s, ray, distance, &hit) : RayHit(curves, s, ray, &hit);
    if (hitCurve < 0) return kTraceNoEdge;

    // Arriving at the hit point along the ray: the way on that turns furthest left keeps the seed on the
    // left.
    Choice first = ChooseNext(curves, grid, hit, ray, -1, 0.0);
    if (first.curve < 0) return kTraceOpen;
    Position p{first.curve, first.t, first.dir};
    ChainRecord* tail = EntityChainLast(result);
    const std::size_t limit = curves.size() * kTraceStepsPerEdge + 64;
    std::size_t steps = 0;
    for (std::size_t step = 0;; ++step) {
        steps = step + 1;
        if (step > limit) {
            ChainEmpty(result);
            return kTraceOpen;
        }
        Curve& k = curves[static_cast<std::size_t>(p.curve)];
        const double eps = ParamEps(k);
        double stop = NextStop(curves, grid, p);
        // The walk closes when its start lies ahead on this piece, before the next stop.
        bool closing = false;
        if (step > 0 && p.curve == first.curve && p.dir == first.dir &&
            DistanceTo(k, hit) <= kTracePointTolerance) {
            const double u = ParamOf(k, hit);
            double d = Ahead(k, p.t, k.closed ? u : std::clamp(u, 0.0, k.length), p.dir);
            if (k.closed && d <= eps) d = kTwoPi;
            if (d > eps && d <= stop + eps) {
                stop = d;
                closing = true;
            }
        } else if (step == 0 && k.closed && stop >= kTwoPi) {
            closing = true;  // a lone circle
        }
        if (!AddPiece(result, &tail, k, p.t, stop, p.dir)) {
            ChainEmpty(result);
            return kTraceOpen;
        }
        if (closing) break;
        const double t = k.closed ? Wrap(p.t + stop * p.dir) : p.t + stop * p.dir;
        const P2 x = PointAt(k, t);
        if (Len(x - hit) <= kTracePointTolerance) break;
        const Choice next = ChooseNext(curves, grid, x, TangentAt(k, t, p.dir), p.curve, p.dir);
        if (next.curve < 0) {
            ChainEmpty(result);
            return kTraceOpen;
        }
        p = {next.curve, next.t, next.dir};
    }
    // The same loop whatever the seed: the pieces on both sides of the start join again, and a lone
    // circle starts at its own start point.
    const Curve& k0 = curves[static_cast<std::size_t>(first.curve)];
    if (p.curve == first.curve && k0.closed && steps == 1) {
        ChainEmpty(result);
        tail = nullptr;
        if (!AddPiece(result, &tail, k0, 0.0, kTwoPi, first.dir)) {
            ChainEmpty(result);
            return kTraceOpen;
        }
    } else if (p.curve == first.curve && !k0.closed && result->first && result->first->next) {
        ChainRecord* head = result->first;
        ChainRecord* last = EntityChainLast(result);
        BoundaryEdge* he = static_cast<BoundaryEdge*>(head->commandData);
        BoundaryEdge* le = static_cast<BoundaryEdge*>(last->commandData);
        const double total = last->sweep + head->sweep;
        if (k0.kind == kEdgeLine || std::fabs(total) <= kPi + 1e-9) {
            last->end = head->end;
            le->end = he->end;
            if (k0.kind != kEdgeLine) {
                last->sweep = total;
                le->bulge = std::tan(total / 4.0);
            }
            EntityChainDropFirst(result, 1);
        }
    }
    // Closed exactly: the last end is the first start.
    if (ChainRecord* last = EntityChainLast(result)) {
        last->end = result->first->start;
        static_cast<BoundaryEdge*>(last->commandData)->end = result->first->start;
    }
    if (!(flags & kTraceNoInsideTest) && !PointInsideLoop(seed, result, edges)) return kTraceOutside;
    return kTraceDone;
}

int PointInsideLoop(const Point3& point, EntityChain* loop, BoundaryEdgeList** edges) {
    (void)edges;
    if (!loop || !loop->first) return 0;
    std::vector<Curve> pieces;
    pieces.reserve(static_cast<std::size_t>(EntityChainCount(loop)));
    for (const ChainRecord* r = loop->first; r; r = r->next) {
        const BoundaryEdge* e = BoundaryRecordEdge(r);
        BoundaryEdge piece{};
        if (e) {
            piece = *e;
        } else {
            piece.kind = r->kind == kChainPieceLine ? kEdgeLine : kEdgeArc;
            piece.start = r->start;
            piece.end = r->end;
            piece.centre = r->centre;
            piece.radius = r->radius;
            piece.bulge = std::tan(r->sweep / 4.0);
        }
        pieces.push_back(MakeCurve(&piece));
        pieces.back().edge = nullptr;
    }
    g_random = kTraceRandomSeed;
    const P2 o = {point.x, point.y};
    for (int attempt = 0; attempt < kTraceRayAttempts; ++attempt) {
        const double a = RandomUnit() * kTwoPi;
        const double b = RandomUnit();  // the generator's second number of the attempt
        (void)b;
        const P2 dir = {std::cos(a), std::sin(a)};
        int count = 0;
        bool clean = true;
        for (const Curve& k : pieces)
            if (!CountCrossings(o, dir, k, &count)) {
                clean = false;
                break;
            }
        if (clean) return count % 2;
    }
    return 0;
}

int RayCrossingsCount(const Point3& origin, double dx, double dy, BoundaryEdgeList* edges) {
    if (!edges) return 0;
    const double l = std::hypot(dx, dy);
    if (l <= 0.0) return -1;
    const P2 o = {origin.x, origin.y}, dir = {dx / l, dy / l};
    int count = 0;
    for (const BoundaryEdge* e = edges->first; e; e = e->next)
        if (!CountCrossings(o, dir, MakeCurve(e), &count)) return -1;
    return count;
}

// ---- Numeric helpers ----------------------------------------------------------------------------------

double DeterminantRows(int n, double** rows) {
    if (n <= 0) return 1.0;
    if (n == 1) return rows[0][0];
    const int k = n - 1;
    double sum = 0.0;
    for (int i = 0; i < k; ++i) {
        std::swap(rows[i], rows[k]);
        const double minor = DeterminantRows(k, rows);
        std::swap(rows[i], rows[k]);
        sum += minor * rows[i][k];
    }
    return DeterminantRows(k, rows) * rows[k][k] - sum;
}

int SolveLinearCramer(int n, double** columns, const double* rhs, double* out) {
    // The determinant of the columns taken as rows is the system's determinant.
    const double d = DeterminantRows(n, columns);
    if (d == 0.0) return -1;
    for (int i = 0; i < n; ++i) {
        double* held = columns[i];
        columns[i] = const_cast<double*>(rhs);
        out[i] = DeterminantRows(n, columns) / d;
        columns[i] = held;
    }
    return 0;
}

int ViewToDeviceCheckedWith(double originX, double originY, double scaleX, double scaleY, double x, double y,
                            std::int32_t* outX, std::int32_t* outY) {
    int clamped = 0;
    auto convert = [&](double v, std::int32_t* out) {
        if (!(v > static_cast<double>(INT32_MIN))) {
            *out = INT32_MIN;
            clamped = 1;
        } else if (v >= static_cast<double>(INT32_MAX)) {
            *out = INT32_MAX;
            clamped = 1;
        } else {
            *out = static_cast<std::int32_t>(v);
        }
    };
    convert((x - originX) * scaleX, outX);
    convert((y - originY) * scaleY, outY);
    return clamped ? -1 : 0;
}

int ViewToDeviceChecked(double x, double y, std::int32_t* outX, std::int32_t* outY) {
    const Viewport* v = CurrentViewport;
    if (!v) return -1;
    return ViewToDeviceCheckedWith(v->marginWindow[0], v->marginWindow[2], v->virtualScaleX, v->virtualScaleY,
                                   x, y, outX, outY);
}

void BoxToIntegerCoords(const double box[6], std::int32_t out[6]) {
    for (int i = 0; i < 6; ++i) {
        const int axis = i % 3;
        if (!(box[i] >= kBoxLimitsLow[axis] && box[i] <= kBoxLimitsHigh[axis])) {
            for (int j = 0; j < 6; ++j) out[j] = kBoxIntegerDefault[j];
            return;
        }
    }
    for (int i = 0; i < 6; ++i) {
        const int axis = i % 3;
        out[i] = static_cast<std::int32_t>((box[i] - kBoxLimitsLow[axis]) * kBoxIntegerFactors[axis]);
    }
}

void BoxUnion(double box[6], const double other[6]) {
    for (int i = 0; i < 3; ++i) {
        box[i] = std::min(box[i], other[i]);
        box[i + 3] = std::max(box[i + 3], other[i + 3]);
    }
}

double BulgeSegmentLength(double x1, double y1, double x2, double y2, double bulge) {
    const double chord = std::hypot(x2 - x1, y2 - y1);
    if (std::fabs(bulge) < 1e-12) return chord;
    // chord / (2 sin(theta/2)) x theta with theta = 4 atan(b): chord x atan(b) x (b + 1/b).
    return chord * std::atan(bulge) * (bulge + 1.0 / bulge);
}

void NoOperationHook() {}

}  // namespace drafter
