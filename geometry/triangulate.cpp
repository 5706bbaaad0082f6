// Polygon triangulation: the zig-zag strip of convex loops and a monotone sweep for everything else.
//
// The sweep works in two dimensions. The loops are projected (ProjectionAxis) and, when the outer loop
// runs clockwise there, mirrored so that it runs counter-clockwise; holes are taken the other way round
// when they do not. A sweep from the top down adds the diagonals that cut the polygon into pieces
// monotone in the sweep direction (start, split, end, merge and regular vertices with a helper per active
// edge); the pieces are traced from the diagonals and each is cut into triangles by the reflex-chain
// stack. Triangles come out counter-clockwise in the sweep's plane, which is the input's winding once the
// mirror is undone.
#include "geometry/triangulate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/memory.h"
#include "geometry/tolerance.h"

namespace drafter {

namespace triangulate_detail {

// The blocks of the current triangulation.
std::vector<void*> g_tracked;

struct SweepVertex {
    int index;  // the point index handed to the callback
    double u;
    double v;
    int prev;  // neighbours in the loop, counter-clockwise order in the sweep plane
    int next;
};

struct HalfEdge {
    int from;
    int to;
};

// Above in the sweep: larger v first, ties by smaller u.
bool Above(const SweepVertex& p, const SweepVertex& q) {
    return p.v > q.v || (p.v == q.v && p.u < q.u);
}

double Orient(const SweepVertex& a, const SweepVertex& b, const SweepVertex& c) {
    return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

struct Sweep {
    SweepVertex* verts = nullptr;
    int count = 0;
    HalfEdge* diagonals = nullptr;
    int diagonalCount = 0;
    TriangleFn fn = nullptr;
    void* user = nullptr;
    bool mirrored = false;
};

void Emit(Sweep& s, int a, int b, int c) {
    // Counter-clockwise in the sweep plane, which is the input's winding (mirrored when the input runs
    // clockwise in the projection).
    if (Orient(s.verts[a], s.verts[b], s.verts[c]) < 0.0) std::swap(b, c);
    s.fn(s.user, s.verts[a].index, s.verts[b].index, s.verts[c].index);
}

// A 2-D record of one loop vertex.
void SweepVertexNew(SweepVertex* out, int index, const Point3& p, int axis) {
    out->index = index;
    out->u = axis == 0 ? p.y : (axis == 1 ? p.z : p.x);
    out->v = axis == 0 ? p.z : (axis == 1 ? p.x : p.y);
}

// The events in sweep order (topmost first).
void SortSweepEvents(const Sweep& s, int* order) {
    for (int i = 0; i < s.count; ++i) order[i] = i;
    std::sort(order, order + s.count, [&s](int a, int b) { return Above(s.verts[a], s.verts[b]); });
}

// The u of edge e (from e to its next vertex) at the height v.
double EdgeU(const Sweep& s, int e, double v) {
    const SweepVertex& a = s.verts[e];
    const SweepVertex& b = s.verts[a.next];
    if (a.v == b.v) return std::min(a.u, b.u);
    return a.u + (v - a.v) * (b.u - a.u) / (b.v - a.v);
}

void AddDiagonal(Sweep& s, int a, int b) {
    s.diagonals[s.diagonalCount++] = HalfEdge{a, b};
}

// Pushes a vertex onto the reflex-chain stack.
void SweepListPush(int* stack, int* top, int vertex) {
    stack[(*top)++] = vertex;
}

// Cuts one monotone piece (vertex ids in counter-clockwise order) into triangles.
void ChainEmitTriangles(Sweep& s, const int* piece, int n, int* sorted, int* chain, int* stack) {
    if (n < 3) return;
    if (n == 3) {
        Emit(s, piece[0], piece[1], piece[2]);
        return;
    }
    int topPos = 0;
    int bottomPos = 0;
    for (int i = 1; i < n; ++i) {
        if (Above(s.verts[piece[i]], s.verts[piece[topPos]])) topPos = i;
        if (Above(s.verts[piece[bottomPos]], s.verts[piece[i]])) bottomPos = i;
    }
    // From the top along the counter-clockwise order runs the left chain (1), the rest is the right (2).
    for (int i = 0; i < n; ++i) chain[piece[i]] = 2;
    for (int i = topPos; i != bottomPos; i = (i + 1) % n) chain[piece[i]] = 1;
    chain[piece[bottomPos]] = 1;
    for (int i = 0; i < n; ++i) sorted[i] = piece[i];
    std::sort(sorted, sorted + n, [&s](int a, int b) { return Above(s.verts[a], s.verts[b]); });
    int top = 0;
    SweepListPush(stack, &top, sorted[0]);
    SweepListPush(stack, &top, sorted[1]);
    for (int j = 2; j < n - 1; ++j) {
        const int u = sorted[j];
        if (chain[u] != chain[stack[top - 1]]) {
            while (top > 1) {
                const int a = stack[--top];
                Emit(s, u, a, stack[top - 1]);
            }
            top = 0;
            SweepListPush(stack, &top, sorted[j - 1]);
            SweepListPush(stack, &top, u);
        } else {
            int last = stack[--top];
            while (top > 0) {
                const int t = stack[top - 1];
                const double turn = chain[u] == 1 ? Orient(s.verts[t], s.verts[last], s.verts[u])
                                                  : Orient(s.verts[u], s.verts[last], s.verts[t]);
                if (turn <= 0.0) break;
                Emit(s, u, last, t);
                last = stack[--top];
            }
            SweepListPush(stack, &top, last);
            SweepListPush(stack, &top, u);
        }
    }
    const int u = sorted[n - 1];
    while (top > 1) {
        const int a = stack[--top];
        Emit(s, u, a, stack[top - 1]);
    }
}

// Adds the diagonals that make every piece monotone. Returns false when memory runs out.
bool MakeMonotone(Sweep& s, const int* order) {
    int* active = static_cast<int*>(TriangulateAlloc(sizeof(int) * s.count));
    int* helper = static_cast<int*>(TriangulateAlloc(sizeof(int) * s.count));
    if (!active || !helper) return false;
    for (int i = 0; i < s.count; ++i) helper[i] = -1;
    int activeCount = 0;
    auto removeEdge = [&](int e) {
        for (int i = 0; i < activeCount; ++i) {
            if (active[i] == e) {
                active[i] = active[--activeCount];
                return;
            }
        }
    };
    // The active edge directly left of vertex v.
    auto leftOf = [&](int v) {
        int best = -1;
        double bestU = 0.0;
        for (int i = 0; i < activeCount; ++i) {
            const double u = EdgeU(s, active[i], s.verts[v].v);
            if (u <= s.verts[v].u && (best < 0 || u > bestU)) {
                best = active[i];
                bestU = u;
            }
        }
        return best;
    };
    auto isMerge = [&](int v) {
        if (v < 0) return false;
        const SweepVertex& x = s.verts[v];
        return Above(s.verts[x.prev], x) && Above(s.verts[x.next], x) &&
               Orient(s.verts[x.prev], x, s.verts[x.next]) < 0.0;
    };
    for (int k = 0; k < s.count; ++k) {
        const int v = order[k];
        const SweepVertex& x = s.verts[v];
        const bool prevBelow = Above(x, s.verts[x.prev]);
        const bool nextBelow = Above(x, s.verts[x.next]);
        const bool convex = Orient(s.verts[x.prev], x, s.verts[x.next]) > 0.0;
        const int prevEdge = x.prev;  // the edge from prev to v
        if (prevBelow && nextBelow) {
            if (!convex) {  // split
                const int e = leftOf(v);
                if (e >= 0 && helper[e] >= 0) {
                    AddDiagonal(s, v, helper[e]);
                    helper[e] = v;
                }
            }
            active[activeCount++] = v;  // start or split: the edge from v
            helper[v] = v;
        } else if (!prevBelow && !nextBelow) {
            if (isMerge(helper[prevEdge])) AddDiagonal(s, v, helper[prevEdge]);
            removeEdge(prevEdge);
            if (!convex) {  // merge
                const int e = leftOf(v);
                if (e >= 0) {
                    if (isMerge(helper[e])) AddDiagonal(s, v, helper[e]);
                    helper[e] = v;
                }
            }
        } else if (!prevBelow) {
            // Regular vertex with the interior to the right: the chain runs down through v.
            if (isMerge(helper[prevEdge])) AddDiagonal(s, v, helper[prevEdge]);
            removeEdge(prevEdge);
            active[activeCount++] = v;
            helper[v] = v;
        } else {
            // Regular vertex with the interior to the left.
            const int e = leftOf(v);
            if (e >= 0) {
                if (isMerge(helper[e])) AddDiagonal(s, v, helper[e]);
                helper[e] = v;
            }
        }
    }
    return true;
}

// Traces the pieces bounded by the loop edges and the diagonals and triangulates each.
bool EmitPieces(Sweep& s) {
    const int edgeCount = s.count + 2 * s.diagonalCount;
    HalfEdge* edges = static_cast<HalfEdge*>(TriangulateAlloc(sizeof(HalfEdge) * edgeCount));
    int* first = static_cast<int*>(TriangulateAlloc(sizeof(int) * (s.count + 1)));
    int* used = static_cast<int*>(TriangulateAlloc(sizeof(int) * edgeCount));
    int* piece = static_cast<int*>(TriangulateAlloc(sizeof(int) * s.count));
    int* sorted = static_cast<int*>(TriangulateAlloc(sizeof(int) * s.count));
    int* chain = static_cast<int*>(TriangulateAlloc(sizeof(int) * s.count));
    int* stack = static_cast<int*>(TriangulateAlloc(sizeof(int) * s.count));
    if (!edges || !first || !used || !piece || !sorted || !chain || !stack) return false;
    int n = 0;
    for (int i = 0; i < s.count; ++i) edges[n++] = HalfEdge{i, s.verts[i].next};
    for (int i = 0; i < s.diagonalCount; ++i) {
        edges[n++] = s.diagonals[i];
        edges[n++] = HalfEdge{s.diagonals[i].to, s.diagonals[i].from};
    }
    std::sort(edges, edges + n, [](const HalfEdge& a, const HalfEdge& b) { return a.from < b.from; });
    for (int i = 0; i <= s.count; ++i) first[i] = 0;
    for (int i = 0; i < n; ++i) first[edges[i].from + 1]++;
    for (int i = 0; i < s.count; ++i) first[i + 1] += first[i];
    for (int i = 0; i < n; ++i) used[i] = 0;
    for (int start = 0; start < n; ++start) {
        if (used[start]) continue;
        int count = 0;
        int e = start;
        while (!used[e] && count < s.count) {
            used[e] = 1;
            piece[count++] = edges[e].from;
            // The next edge of the piece: the first outgoing edge clockwise from the way back.
            const int u = edges[e].from;
            const int v = edges[e].to;
            const double back = std::atan2(s.verts[u].v - s.verts[v].v, s.verts[u].u - s.verts[v].u);
            int best = -1;
            double bestTurn = 0.0;
            for (int j = first[v]; j < first[v + 1]; ++j) {
                const int w = edges[j].to;
                double turn = back - std::atan2(s.verts[w].v - s.verts[v].v, s.verts[w].u - s.verts[v].u);
                while (turn <= 0.0) turn += FullTurn;
                while (turn > FullTurn) turn -= FullTurn;
                if (w == u) turn = FullTurn;
                if (best < 0 || turn < bestTurn) {
                    best = j;
                    bestTurn = turn;
                }
            }
            if (best < 0) break;
            e = best;
        }
        ChainEmitTriangles(s, piece, count, sorted, chain, stack);
    }
    return true;
}

double LoopArea(const SweepVertex* verts, int first, int n) {
    double area = 0.0;
    for (int i = 0; i < n; ++i) {
        const SweepVertex& a = verts[first + i];
        const SweepVertex& b = verts[first + (i + 1) % n];
        area += a.u * b.v - b.u * a.v;
    }
    return 0.5 * area;
}

int LoopCount(int word) {
    return word < 0 ? -word : word;
}

}  // namespace triangulate_detail

namespace trd = triangulate_detail;

void* TriangulateAlloc(std::size_t n) {
    void* block = MemAlloc(n);
    if (block) trd::g_tracked.push_back(block);
    return block;
}

void TriangulateFree(void* block) {
    for (void*& slot : trd::g_tracked) {
        if (slot == block) {
            MemFree(block);
            slot = nullptr;
            return;
        }
    }
}

void TriangulateFreeAll() {
    for (void* block : trd::g_tracked) {
        if (block) MemFree(block);
    }
    trd::g_tracked.clear();
}

int TriangulateTrackedCount() {
    int count = 0;
    for (void* block : trd::g_tracked) count += block ? 1 : 0;
    return count;
}

void ZigZagStrip(const int* loop, TriangleFn fn, void* user) {
    const int n = trd::LoopCount(loop[0]);
    const int* k = loop + 1;
    if (n < 3) return;
    const int m = n - 1;
    fn(user, k[0], k[1], k[m]);
    int lo = 1;
    int hi = m;
    for (int t = 1; t < n - 2; ++t) {
        if (t % 2 == 1) {
            fn(user, k[lo + 1], k[hi], k[lo]);
            ++lo;
        } else {
            fn(user, k[hi], k[lo], k[hi - 1]);
            --hi;
        }
    }
}

int ConvexityTest(const Point3* points, const int* loop, int end) {
    const int n = trd::LoopCount(loop[0]);
    if (n == 3) return kConvexityBase;
    if (n + 1 > end) return kConvexityBase | kConvexityReflex;
    const int* k = loop + 1;
    // The edges of non-zero length, in order.
    std::vector<Vector3> edges;
    edges.reserve(n);
    for (int i = 0; i < n; ++i) {
        const Vector3 e = points[k[(i + 1) % n]] - points[k[i]];
        if (e.x != 0.0 || e.y != 0.0 || e.z != 0.0) edges.push_back(e);
    }
    if (edges.empty()) return kConvexityAllZero;
    int result = kConvexityBase;
    const int count = static_cast<int>(edges.size());
    int sign[3];
    for (int c = 0; c < 3; ++c) {
        const double v = edges[0].Data()[c];
        sign[c] = v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
    }
    int changes = 0;
    Vector3 prevCross;
    bool havePrev = false;
    for (int i = 0; i < count; ++i) {
        const Vector3& a = edges[i];
        const Vector3& b = edges[(i + 1) % count];
        for (int c = 0; c < 3; ++c) {
            const double v = b.Data()[c];
            const int s = v > 0.0 ? 1 : (v < 0.0 ? -1 : sign[c]);
            if (s != sign[c] && sign[c] != 0) ++changes;
            sign[c] = s;
        }
        const Vector3 cross = Vector3Cross(a, b);
        if (cross.x != 0.0 || cross.y != 0.0 || cross.z != 0.0) {
            if (havePrev && Vector3Dot(cross, prevCross) < 0.0) result |= kConvexityReflex;
            prevCross = cross;
            havePrev = true;
        }
    }
    if (changes > kConvexitySignChangeLimit) result |= kConvexityMultiTurn;
    return result;
}

int ProjectionAxis(const Vector3* normal, const Point3* points, const int* loop) {
    double m[3];
    if (normal && (normal->x != 0.0 || normal->y != 0.0 || normal->z != 0.0)) {
        m[0] = std::fabs(normal->x);
        m[1] = std::fabs(normal->y);
        m[2] = std::fabs(normal->z);
        // Ties: y over x, x or y over z.
        int axis = m[1] >= m[0] ? 1 : 0;
        if (m[2] > m[axis]) axis = 2;
        return axis;
    }
    // Without a normal, drop the axis along which the first loop extends least.
    const int n = trd::LoopCount(loop[0]);
    double lo[3], hi[3];
    for (int c = 0; c < 3; ++c) lo[c] = hi[c] = points[loop[1]].Data()[c];
    for (int i = 1; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], points[loop[1 + i]].Data()[c]);
            hi[c] = std::max(hi[c], points[loop[1 + i]].Data()[c]);
        }
    }
    for (int c = 0; c < 3; ++c) m[c] = hi[c] - lo[c];
    int axis = m[1] <= m[0] ? 1 : 0;
    if (m[2] < m[axis]) axis = 2;
    return axis;
}

void SweepTriangulate(const Point3* points, const Vector3* normal, const int* loops, int end, TriangleFn fn,
                      void* user) {
    trd::Sweep s;
    s.fn = fn;
    s.user = user;
    int total = 0;
    for (int pos = 0; pos < end;) {
        const int n = trd::LoopCount(loops[pos]);
        if (pos + 1 + n > end) break;
        total += n;
        pos += 1 + n;
    }
    if (total < 3) return;
    const int axis = ProjectionAxis(normal, points, loops);
    s.verts = static_cast<trd::SweepVertex*>(TriangulateAlloc(sizeof(trd::SweepVertex) * total));
    s.diagonals = static_cast<trd::HalfEdge*>(TriangulateAlloc(sizeof(trd::HalfEdge) * 2 * total));
    int* order = static_cast<int*>(TriangulateAlloc(sizeof(int) * total));
    if (!s.verts || !s.diagonals || !order) return;
    bool outer = true;
    double outerSign = 1.0;
    for (int pos = 0; pos < end;) {
        const int n = trd::LoopCount(loops[pos]);
        if (pos + 1 + n > end) break;
        const int base = s.count;
        for (int i = 0; i < n; ++i)
            trd::SweepVertexNew(&s.verts[base + i], loops[pos + 1 + i], points[loops[pos + 1 + i]], axis);
        double area = trd::LoopArea(s.verts, base, n);
        if (outer) {
            // Mirror the plane so that the outer loop runs counter-clockwise.
            s.mirrored = area < 0.0;
            outerSign = s.mirrored ? -1.0 : 1.0;
        }
        if (s.mirrored) {
            for (int i = 0; i < n; ++i) s.verts[base + i].u = -s.verts[base + i].u;
        }
        area *= outerSign;
        // The outer loop counter-clockwise, holes clockwise: otherwise the loop is taken backwards.
        const bool reverse = outer ? false : area > 0.0;
        for (int i = 0; i < n; ++i) {
            const int prev = base + (i + n - 1) % n;
            const int next = base + (i + 1) % n;
            s.verts[base + i].prev = reverse ? next : prev;
            s.verts[base + i].next = reverse ? prev : next;
        }
        s.count += n;
        outer = false;
        pos += 1 + n;
    }
    trd::SortSweepEvents(s, order);
    if (!trd::MakeMonotone(s, order)) return;
    trd::EmitPieces(s);
}

void TriangulatePolygon(const Point3* points, const Vector3* normal, const int* loops, int end, TriangleFn fn,
                        void* user) {
    TriangulateFreeAll();
    if (end < 1 || loops[0] < 3) return;
    const int n = loops[0];
    const bool single = 1 + n == end;
    if (single && n == 3) {
        fn(user, loops[1], loops[2], loops[3]);
    } else if (single && !(ConvexityTest(points, loops, end) & kConvexityReflex)) {
        ZigZagStrip(loops, fn, user);
    } else {
        SweepTriangulate(points, normal, loops, end, fn, user);
    }
    TriangulateFreeAll();
}

}  // namespace drafter
