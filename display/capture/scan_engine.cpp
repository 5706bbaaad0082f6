// The scanline visibility engine and its block pools (scan_engine.h).
#include "display/capture/scan_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/console.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/scalar_math.h"
#include "geometry/view_services.h"
#include "input/input_services.h"

namespace drafter {

// ---- Block pools ---------------------------------------------------------------------------------------------

namespace {
// Removes the hidden parts of drawn polygon edges and hands back the visible pieces grouped by
// primitive count. Added faces and outlines become nodes in pooled blocks; after the depths are
// scaled, a run enters faces into columns of x and resolves the nodes' edges from the highest top
// downward. An edge is cut against the faces active in its columns, and what remains is collected
// as segments, sorted, and read back record by record. All of this lives in one shared state, so
// the calls must come in order: start, add, scale, run, read.
constexpr int kScanMessageGroup = 428;
constexpr int kScanRunGroup = 427;
}  // namespace

// Moves a pointer through the current block, so single requests cannot be given back, only the
// whole pool. When the block is too short a new one is chained on, and the old block's tail stays
// unused.
void* BlockPoolAlloc(std::size_t size, VertexBlockPool* pool) {
    if (!pool) return nullptr;
    // Rounds up to a multiple of 8: a request for 20 bytes takes (20 + 7) / 8 * 8 = 24.
    const std::size_t rounded = (size + kBlockPoolRound - 1) / kBlockPoolRound * kBlockPoolRound;
    // Tested before a block is fetched, since even a fresh one could not hold such a request.
    if (rounded > kBlockPoolBlockSize - kBlockPoolLinkSize) {
        ConsolePrint("%s", MsgTextOr(kScanMessageGroup, 4, "\nNot enough memory for the visibility engine.\n"));
        return nullptr;
    }
    if (!pool->current ||
        rounded > static_cast<std::size_t>(pool->current + kBlockPoolBlockSize - pool->next)) {
        auto* block = static_cast<std::uint8_t*>(std::malloc(kBlockPoolBlockSize));
        if (!block) {
            ConsolePrint("%s", MsgTextOr(kScanMessageGroup, 4, "\nNot enough memory for the visibility engine.\n"));
            return nullptr;
        }
        // malloc leaves the bytes undefined, and BlockPoolFree follows links until it reads null,
        // so the newest block needs a null link.
        std::memset(block, 0, kBlockPoolLinkSize);
        if (pool->current)
            std::memcpy(pool->current, &block, kBlockPoolLinkSize);
        else
            pool->first = block;
        pool->current = block;
        pool->next = block + kBlockPoolLinkSize;
        ++pool->blocks;
    }
    void* const out = pool->next;
    pool->next += rounded;
    return out;
}

void BlockPoolFree(VertexBlockPool* pool) {
    if (!pool) return;
    for (std::uint8_t* block = pool->first; block;) {
        // The link lies inside the block and must be read before the block is freed.
        std::uint8_t* following = nullptr;
        std::memcpy(&following, block, kBlockPoolLinkSize);
        std::free(block);
        block = following;
    }
    BlockPoolClear(pool);
}

void BlockPoolClear(VertexBlockPool* pool) {
    if (pool) *pool = VertexBlockPool{};
}

// ---- The engine ----------------------------------------------------------------------------------------------

ScanEngineState ScanEngine;

namespace {

constexpr int kMaxPiece = 8;
// Face flags: bit 0 the caller's flag, bit 1 kept by the second face step, bit 2 hides edges (the first
// face step took it).
constexpr std::uint8_t kFaceCallerFlag = 0x1;
constexpr std::uint8_t kFaceSecondStep = 0x2;
constexpr std::uint8_t kFaceOccluder = 0x4;
// At most this many columns of active faces.
constexpr int kMaxColumns = 512;

// One added face or outline. Nodes are built in pool memory and released with it without a
// destructor call, so no member may own memory of its own.
struct Node {
    bool face = false;
    std::uint8_t flags = 0;
    std::uint8_t count = 0;
    std::uint16_t edgeBits = 0;
    std::int32_t primitive = 0;
    // Compared for equality in ResolveEdge, so that faces do not hide edges added under the same
    // value. The output is grouped by primitive instead.
    std::int32_t record = 0;
    // Both arrays stay the caller's; the node holds just the pointers.
    const std::int32_t* values = nullptr;
    const float* depths = nullptr;
    Node* next = nullptr;
    ScanVertex v[kMaxPiece];
    // Bounds (engine units and depths) and the depth plane: depth(x, y) = d0 + px (x - cx) + py (y - cy).
    std::int16_t xMin = 0, xMax = 0, yMin = 0, yMax = 0, dMin = 0, dMax = 0;
    double cx = 0, cy = 0, d0 = 0, px = 0, py = 0;
    std::uint32_t stamp = 0;
};

struct Segment {
    // Filled from the primitive count, not from Node::record.
    std::int32_t record;
    std::int16_t x1, y1, x2, y2;
    std::int32_t a, marker;
};

struct EngineData {
    VertexBlockPool pool;
    Node* faces = nullptr;
    Node* facesLast = nullptr;
    Node* outlines = nullptr;
    Node* outlinesLast = nullptr;
    std::vector<Segment> output;
    std::size_t outputAt = 0;
    // The run.
    std::vector<Node*> faceOrder;   // by top y, highest first
    std::vector<Node*> ownerOrder;  // faces and outlines by top y
    std::size_t nextFace = 0, nextOwner = 0;
    double threshold = 0;
    std::vector<std::vector<Node*>> columns;
    int columnWidth = 1;
    std::uint32_t stamp = 0;
    std::vector<std::pair<double, double>> hidden;
    std::vector<double> cuts;
};
EngineData g;

ScanReportHooks g_reportHooks;

// Grows the extent that StartSteps later divides into columns.
void Widen(const ScanVertex& v) {
    ScanEngine.xMin = std::min(ScanEngine.xMin, v.x);
    ScanEngine.xMax = std::max(ScanEngine.xMax, v.x);
    ScanEngine.yMin = std::min(ScanEngine.yMin, v.y);
    ScanEngine.yMax = std::max(ScanEngine.yMax, v.y);
}

void Append(Node* node, Node** head, Node** last) {
    if (*last)
        (*last)->next = node;
    else
        *head = node;
    *last = node;
}

void Bounds(Node* n) {
    n->xMin = n->xMax = n->v[0].x;
    n->yMin = n->yMax = n->v[0].y;
    for (int i = 1; i < n->count; ++i) {
        n->xMin = std::min(n->xMin, n->v[i].x);
        n->xMax = std::max(n->xMax, n->v[i].x);
        n->yMin = std::min(n->yMin, n->v[i].y);
        n->yMax = std::max(n->yMax, n->v[i].y);
    }
}

// Twice the signed area of the face's outline.
double DoubleArea(const Node& n) {
    double area = 0;
    for (int i = 0; i < n.count; ++i) {
        const ScanVertex& p = n.v[i];
        const ScanVertex& q = n.v[(i + 1) % n.count];
        // For the square (0,0), (4,0), (4,4), (0,4) the terms are 0, 16, 16 and 0, so the sum is
        // 32. The opposite winding gives -32, which still counts as an area.
        area += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return area;
}

// The first face step: a face with an area hides what lies behind it; a face of no area declines.
bool FaceStepFirst(Node* n) {
    if (n->count < 3 || DoubleArea(*n) == 0.0) return false;
    n->flags |= kFaceOccluder;
    return true;
}

// The second face step: a declined face keeps its edges for the output and hides nothing; with the caller's
// flag it is kept only when the second start value is set, and then marked.
bool FaceStepSecond(Node* n) {
    if (n->flags & kFaceCallerFlag) {
        if (ScanEngine.secondValue == 0) return false;
        n->flags |= kFaceSecondStep;
    }
    return true;
}

// The face finishing step: the depth plane through the 16-bit depths (Newell's normal) and the depth bounds.
void FaceFinish(Node* n) {
    double nx = 0, ny = 0, nz = 0, cx = 0, cy = 0, cz = 0;
    n->dMin = n->dMax = n->v[0].depth;
    for (int i = 0; i < n->count; ++i) {
        const ScanVertex& p = n->v[i];
        const ScanVertex& q = n->v[(i + 1) % n->count];
        nx += (static_cast<double>(p.y) - q.y) * (static_cast<double>(p.depth) + q.depth);
        ny += (static_cast<double>(p.depth) - q.depth) * (static_cast<double>(p.x) + q.x);
        nz += (static_cast<double>(p.x) - q.x) * (static_cast<double>(p.y) + q.y);
        cx += p.x;
        cy += p.y;
        cz += p.depth;
        n->dMin = std::min(n->dMin, p.depth);
        n->dMax = std::max(n->dMax, p.depth);
    }
    n->cx = cx / n->count;
    n->cy = cy / n->count;
    n->d0 = cz / n->count;
    // The slopes follow from the normal. For the square (0,0), (4,0), (4,4), (0,4) with depths 0,
    // 4, 4, 0, nx is -32 and nz is 32, so depth rises by 1 per unit of x. A face without area has
    // nz = 0 and is taken as flat.
    n->px = nz != 0.0 ? -nx / nz : 0.0;
    n->py = nz != 0.0 ? -ny / nz : 0.0;
}

double FaceDepth(const Node& n, double x, double y) {
    return n.d0 + n.px * (x - n.cx) + n.py * (y - n.cy);
}

// Even-odd test: counts the sides crossed by a ray from the point towards greater x, so the
// winding does not matter.
bool FaceContains(const Node& n, double x, double y) {
    bool inside = false;
    for (int i = 0, j = n.count - 1; i < n.count; j = i++) {
        const double xi = n.v[i].x, yi = n.v[i].y, xj = n.v[j].x, yj = n.v[j].y;
        // The first comparison holds only when the side's ends differ in y, which also keeps the
        // division from meeting zero. A corner exactly on the ray is treated as below it, so it is
        // not counted twice where an outline passes through.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

void Emit(std::int32_t record, double x1, double y1, double x2, double y2, std::int32_t a, std::int32_t marker) {
    auto round16 = [](double c) {
        return static_cast<std::int16_t>(std::clamp(std::lround(c), -32768L, 32767L));
    };
    g.output.push_back(Segment{record, round16(x1), round16(y1), round16(x2), round16(y2), a, marker});
}

// The parts of the edge a -> b (depths da, db) that face f hides, as parameter intervals, into g.hidden.
void HiddenBy(const Node& f, double ax, double ay, double da, double bx, double by, double db) {
    const double rx = bx - ax, ry = by - ay;
    std::vector<double>& cuts = g.cuts;
    cuts.clear();
    cuts.push_back(0.0);
    cuts.push_back(1.0);
    for (int i = 0; i < f.count; ++i) {
        const ScanVertex& p = f.v[i];
        const ScanVertex& q = f.v[(i + 1) % f.count];
        const double sx = q.x - p.x, sy = q.y - p.y;
        const double denom = rx * sy - ry * sx;
        // A side parallel to the edge has no single crossing and would divide by zero.
        if (denom == 0.0) continue;
        const double qx = p.x - ax, qy = p.y - ay;
        // t is the place along the edge and u the place along the face's side. An edge from (0,10)
        // to (100,10) meets the side (20,0) to (20,20) with denom 2000, t = 400 / 2000 = 0.2 and u
        // = 1000 / 2000 = 0.5.
        const double t = (qx * sy - qy * sx) / denom;
        const double u = (qx * ry - qy * rx) / denom;
        if (t > 0.0 && t < 1.0 && u >= 0.0 && u <= 1.0) cuts.push_back(t);
    }
    // Where the face's nearness over the edge crosses the tolerance.
    const double g0 = FaceDepth(f, ax, ay) - da - kScanHideTolerance;
    const double g1 = FaceDepth(f, bx, by) - db - kScanHideTolerance;
    if ((g0 < 0.0) != (g1 < 0.0) && g1 != g0) {
        // Nearness is linear along the edge, so its zero follows from the two ends: g0 = -10 and
        // g1 = 30 give t = -10 / -40 = 0.25.
        const double t = g0 / (g0 - g1);
        if (t > 0.0 && t < 1.0) cuts.push_back(t);
    }
    std::sort(cuts.begin(), cuts.end());
    const bool point = rx == 0.0 && ry == 0.0;
    // Between neighbouring cuts the edge neither crosses the outline nor changes the sign of its
    // nearness, so a test at the midpoint settles the whole interval. Cuts 0, 0.2, 0.6 and 1 are
    // tested at 0.1, 0.4 and 0.8.
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double t0 = cuts[k], t1 = cuts[k + 1];
        // An edge through a corner can meet both sides there and yield the same cut twice; the
        // empty interval between them is skipped.
        if (t1 <= t0 && !point) continue;
        const double tm = 0.5 * (t0 + t1);
        if (g0 + (g1 - g0) * tm <= 0.0) continue;
        if (!FaceContains(f, ax + rx * tm, ay + ry * tm)) continue;
        g.hidden.emplace_back(t0, t1);
        if (point) break;
    }
}

// With xMin 0 and columns 134 wide, x = 300 falls in column 2. The clamp keeps the index valid at
// the borders.
int ColumnOf(double x) {
    const int c = static_cast<int>(std::floor((x - ScanEngine.xMin) / g.columnWidth));
    return std::clamp(c, 0, static_cast<int>(g.columns.size()) - 1);
}

// Resolves one drawn edge of node n: its visible pieces go to the output.
void ResolveEdge(const Node& n, int from, int to) {
    const ScanVertex& a = n.v[from];
    const ScanVertex& b = n.v[to];
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    const std::int16_t exMin = std::min(a.x, b.x), exMax = std::max(a.x, b.x);
    const std::int16_t eyMin = std::min(a.y, b.y), eyMax = std::max(a.y, b.y);
    // Greater depth is nearer, so this starts from the farther end. A face whose greatest depth
    // does not exceed it is rejected before the costly cutting.
    const double dNear = std::min(a.depth, b.depth) + kScanHideTolerance;
    const double sweep = n.yMax;
    g.hidden.clear();
    // A wide face stands in several columns; the new stamp makes each edge examine it once.
    ++g.stamp;
    for (int c = ColumnOf(exMin); c <= ColumnOf(exMax); ++c) {
        std::vector<Node*>& column = g.columns[static_cast<std::size_t>(c)];
        for (std::size_t k = 0; k < column.size();) {
            Node* f = column[k];
            // Faces wholly above the sweep line can hide nothing that is still to come.
            if (f->yMin > sweep) {
                // The last entry takes the freed place, so k stays put and that entry is tested
                // next. Column order carries no meaning.
                column[k] = column.back();
                column.pop_back();
                continue;
            }
            ++k;
            if (f->stamp == g.stamp || f == &n || f->record == n.record) continue;
            f->stamp = g.stamp;
            if (f->xMax < exMin || f->xMin > exMax || f->yMax < eyMin || f->yMin > eyMax) continue;
            if (f->dMax <= dNear) continue;
            HiddenBy(*f, ax, ay, a.depth, bx, by, b.depth);
        }
    }
    const std::int32_t va = n.values ? n.values[from] : 0;
    const std::int32_t vb = n.values ? n.values[to] : 0;
    // An unhidden edge goes out whole, even one of zero length. Single points depend on this,
    // because the piece code below drops whatever rounds to a point.
    if (g.hidden.empty()) {
        Emit(n.primitive, ax, ay, bx, by, va, vb);
        return;
    }
    // Sorted by start, overlapping intervals merge in one pass, with at holding the furthest
    // hidden end so far. Hidden parts 0.2 to 0.6 and 0.5 to 0.7 leave the pieces 0 to 0.2 and 0.7
    // to 1.
    std::sort(g.hidden.begin(), g.hidden.end());
    double at = 0.0;
    auto piece = [&](double t0, double t1) {
        const double x1 = ax + (bx - ax) * t0, y1 = ay + (by - ay) * t0;
        const double x2 = ax + (bx - ax) * t1, y2 = ay + (by - ay) * t1;
        if (std::lround(x1) == std::lround(x2) && std::lround(y1) == std::lround(y2)) return;
        // Every piece carries the values of the edge's full ends; they are not interpolated at the
        // cuts.
        Emit(n.primitive, x1, y1, x2, y2, va, vb);
    };
    for (const auto& h : g.hidden) {
        if (h.first > at) piece(at, h.first);
        at = std::max(at, h.second);
    }
    if (at < 1.0) piece(at, 1.0);
}

// Bit n draws the edge from the previous vertex to vertex n, wrapping at 0: a triangle with bits 0
// and 2 set draws 2 to 0 and 1 to 2. A lone vertex is resolved as an edge onto itself.
void ResolveNode(const Node& n) {
    if (n.count == 1) {
        if (n.edgeBits & 1) ResolveEdge(n, 0, 0);
        return;
    }
    for (int to = 0; to < n.count; ++to)
        if (n.edgeBits & (1u << to)) ResolveEdge(n, (to + n.count - 1) % n.count, to);
}

// The face goes into every column its x range touches. One that hides nothing is left out, though
// its entry still counts as a step.
void EnterFace(Node* f) {
    if (!(f->flags & kFaceOccluder)) return;
    for (int c = ColumnOf(f->xMin); c <= ColumnOf(f->xMax); ++c) g.columns[static_cast<std::size_t>(c)].push_back(f);
}

// The three start steps: the faces and the owners of edges by top y, and the columns of active faces.
void StartSteps() {
    g.faceOrder.clear();
    g.ownerOrder.clear();
    for (Node* f = g.faces; f; f = f->next) {
        g.faceOrder.push_back(f);
        g.ownerOrder.push_back(f);
    }
    // Faces are already listed as owners because their own edges need resolving too.
    for (Node* o = g.outlines; o; o = o->next) g.ownerOrder.push_back(o);
    auto higher = [](const Node* p, const Node* q) { return p->yMax > q->yMax; };
    std::stable_sort(g.faceOrder.begin(), g.faceOrder.end(), higher);
    // The falling order of tops is what lets ResolveEdge discard a face above the current node for
    // good: no later node reaches higher.
    std::stable_sort(g.ownerOrder.begin(), g.ownerOrder.end(), higher);
    const int width = std::max(1, ScanEngine.xMax - ScanEngine.xMin + 1);
    const int columns =
        std::clamp(static_cast<int>(std::sqrt(static_cast<double>(g.faceOrder.size()))), 1, kMaxColumns);
    // About the square root of the face count in columns, with the width rounded up so they cover
    // the extent. Nine faces over 400 units give 3 columns of (400 + 2) / 3 = 134.
    g.columnWidth = std::max(1, (width + columns - 1) / columns);
    g.columns.assign(static_cast<std::size_t>(columns), {});
    g.nextFace = g.nextOwner = 0;
    g.threshold = INFINITY;
}

// One unit of work: enter the next face that an edge still to come may meet, else resolve the next owner.
void Step() {
    if (g.nextOwner < g.ownerOrder.size())
        g.threshold = std::min(g.threshold, static_cast<double>(g.ownerOrder[g.nextOwner]->yMin));
    else
        g.threshold = -INFINITY;
    if (g.nextFace < g.faceOrder.size() && g.faceOrder[g.nextFace]->yMax >= g.threshold) {
        EnterFace(g.faceOrder[g.nextFace++]);
        return;
    }
    if (g.nextOwner < g.ownerOrder.size()) {
        ResolveNode(*g.ownerOrder[g.nextOwner++]);
        return;
    }
    if (g.nextFace < g.faceOrder.size()) ++g.nextFace;
}

bool ContinueTest() {
    return g.nextFace < g.faceOrder.size() || g.nextOwner < g.ownerOrder.size();
}

// The finishing step: the output in record order; pieces added before any entry have no entry to go with.
void FinishStep() {
    // Reading back walks the output once, so records must ascend. The stable sort keeps the pieces
    // of one record in the order they were produced.
    std::stable_sort(g.output.begin(), g.output.end(),
                     [](const Segment& p, const Segment& q) { return p.record < q.record; });
    g.output.erase(std::remove_if(g.output.begin(), g.output.end(), [](const Segment& s) { return s.record < 1; }),
                   g.output.end());
    g.outputAt = 0;
}

// The lists and columns point into the pool, so they are emptied together with it. The output
// holds copies and survives.
void FreeNodes() {
    BlockPoolFree(&g.pool);
    g.faces = g.facesLast = g.outlines = g.outlinesLast = nullptr;
    g.faceOrder.clear();
    g.ownerOrder.clear();
    g.columns.clear();
}

void ShowReport(void* report, const char* text, bool error) {
    if (error && g_reportHooks.showError)
        g_reportHooks.showError(report, text);
    else if (!error && g_reportHooks.setErrorTile)
        g_reportHooks.setErrorTile(report, text);
}

bool DialogShown(void* report) {
    return report && g_reportHooks.dialogState && g_reportHooks.dialogState(report) != -1;
}

}  // namespace

// Returns the previous hooks so that the caller can put them back.
ScanReportHooks ScanReportHooksSet(const ScanReportHooks& hooks) {
    const ScanReportHooks old = g_reportHooks;
    g_reportHooks = hooks;
    return old;
}

// Also restarts a running engine: nodes, output, counts and extent of the earlier run are dropped.
int ScanEngineInit(std::int16_t range, std::int16_t value) {
    FreeNodes();
    g.output.clear();
    g.outputAt = 0;
    ScanEngine = ScanEngineState{};
    ScanEngine.range = range;
    ScanEngine.secondValue = value;
    ScanEngine.active = true;
    return 0;
}

void ScanEngineStop() {
    if (!ScanEngine.active) return;
    FreeNodes();
    // Assigning a new vector gives its memory back, which clear would not promise. The counts in
    // ScanEngine stay readable after the stop.
    g.output = std::vector<Segment>();
    g.outputAt = 0;
    ScanEngine.active = false;
}

int ScanEngineCount() {
    if (!ScanEngine.active) return -1;
    ++ScanEngine.primitiveCount;
    return 0;
}

int ScanEngineAddPolygon(int mode, int count, const ScanVertex* vertices, std::uint16_t edgeBits,
                         std::int32_t record, int flag, const std::int32_t* values, const float* depths) {
    if (!ScanEngine.active || count < 1 || count > kMaxPiece || !vertices) return -1;
    // Done for every mode, so edges without a surface widen the extent too.
    for (int i = 0; i < count; ++i) Widen(vertices[i]);
    if (mode == kScanModeFace || mode == kScanModeOutline) {
        void* memory = BlockPoolAlloc(sizeof(Node), &g.pool);
        if (!memory) {
            // Running out of storage ends the whole run: earlier pieces are lost and later calls
            // return -1 until the next start.
            ScanEngineStop();
            return -1;
        }
        Node* n = new (memory) Node;
        n->face = mode == kScanModeFace;
        n->count = static_cast<std::uint8_t>(count);
        n->edgeBits = edgeBits;
        n->primitive = ScanEngine.primitiveCount;
        n->record = record;
        n->values = values;
        n->depths = depths;
        std::copy(vertices, vertices + count, n->v);
        Bounds(n);
        if (mode == kScanModeOutline) {
            Append(n, &g.outlines, &g.outlinesLast);
            ++ScanEngine.outlineCount;
            return 0;
        }
        if (flag) n->flags |= kFaceCallerFlag;
        // The second step runs only for a face the first declined, so the caller's flag has no
        // effect on a face with an area.
        if (!FaceStepFirst(n) && !FaceStepSecond(n)) return 0;  // not kept: its memory stays with the pool
        Append(n, &g.faces, &g.facesLast);
        ++ScanEngine.faceCount;
        return 0;
    }
    // Edges without depth: nothing hides them; each from the previous vertex, with the vertex's value.
    for (int i = 0; i < count; ++i) {
        if (count == 1 || !(edgeBits & (1u << i))) continue;
        const ScanVertex& from = vertices[(i + count - 1) % count];
        const ScanVertex& to = vertices[i];
        const std::int32_t value = values ? values[i] : 0;
        // Both value fields take the end vertex's value, unlike resolved edges, which carry one
        // from each end. These segments skip the run's hiding but still need its final sort.
        g.output.push_back(Segment{ScanEngine.primitiveCount, from.x, from.y, to.x, to.y, value, value});
    }
    return 0;
}

int DepthRangeEmpty(double a, double b) {
    if (std::fabs(a - b) < kScanDepthRangeTolerance) return 1;
    return NearlyEqualRel(a, b);
}

// Call it once, after the last piece is added and before the run. The float pointers are dropped
// here, so a second call would give every vertex the bare offset. Without it the faces have no
// depth plane to compare with.
void ScanEngineDepthScale(double min, double max) {
    double scale = kScanEmptyScale, offset = kScanEmptyOffset;
    if (!DepthRangeEmpty(min, max)) {
        const double range = ScanEngine.range;
        scale = range / (max - min);
        // The extra half turns the later truncation into rounding. For min 0, max 1 and range
        // 16383 the offset is 0.5, so depth 0 gives 0, depth 1 gives 16383 and 0.5 gives 8192.
        offset = kScanDepthHalf + (range - (max + min) * scale) * kScanDepthHalf;
    }
    auto apply = [&](Node* n) {
        for (int i = 0; i < n->count; ++i) {
            // A node without depths is treated as if every float depth were 0.
            const double d = n->depths ? offset + scale * static_cast<double>(n->depths[i]) : offset;
            n->v[i].depth = static_cast<std::int16_t>(std::clamp(std::trunc(d), -32768.0, 32767.0));
        }
        n->depths = nullptr;  // the depth pool goes after the scaling
    };
    for (Node* f = g.faces; f; f = f->next) {
        apply(f);
        // Must follow the scaling of this face, because the plane is built from the 16-bit depths.
        FaceFinish(f);
    }
    for (Node* o = g.outlines; o; o = o->next) apply(o);
}

// Useful only before the run, which frees the nodes and leaves this list empty.
std::vector<std::int16_t> ScanEngineNodeDepths() {
    std::vector<std::int16_t> out;
    for (Node* f = g.faces; f; f = f->next)
        for (int i = 0; i < f->count; ++i) out.push_back(f->v[i].depth);
    for (Node* o = g.outlines; o; o = o->next)
        for (int i = 0; i < o->count; ++i) out.push_back(o->v[i].depth);
    return out;
}

// A face costs two steps, one to enter and one to resolve its edges, and an outline costs one: 5
// outlines and 10 faces make 25.
std::int32_t ScanEngineWork() {
    return ScanEngine.outlineCount + 2 * ScanEngine.faceCount;
}

std::int32_t ScanReportSpacing(std::int32_t work) {
    if (work < 30) return 30;
    if (work >= 3000) return 300;
    return 0;
}

// Works through Step until nothing is left, pausing at intervals to report and to test for a
// break. On success the engine stays active so the segments can be read.
int ScanEngineRun(void* report) {
    if (!ScanEngine.active) return -1;
    const std::int32_t total = ScanEngineWork();
    // Returning here avoids dividing by a total of 0. The output is still finished, since it may
    // hold edges without a surface.
    if (ScanEngine.outlineCount == 0 && ScanEngine.faceCount == 0) {
        FreeNodes();
        FinishStep();
        return 0;
    }
    const char* const breakText = MsgTextOr(kScanRunGroup, 5, "\nHidden-line pass broken off.\n");
    if (CheckUserBreak()) {
        if (!report) ConsolePrint("%s", breakText);
        ScanEngineStop();
        return -1;
    }
    StartSteps();
    const std::int32_t spacing = ScanReportSpacing(total);
    std::int32_t done = 0, distance = 0;
    int shown = 0;
    for (bool first = true;; first = false) {
        // The first pass does no work, so the break test and the first spacing come before any
        // step.
        if (!first) Step();
        const bool finished = !ScanEngine.active || !ContinueTest();
        const std::int32_t unit = ScanEngine.doubleStep ? 2 : 1;
        if (finished || distance <= 0) {
            // Rounds to the nearest percent: 2 of 3 steps give 400 / 3 = 133, then 134 / 2 = 67.
            const int p = finished ? 100 : static_cast<int>((static_cast<std::int64_t>(done) * 200 / total + 1) / 2);
            if (!finished && CheckUserBreak()) {
                // A break before the first step ends the run without a message.
                if (done > 0) {
                    if (DialogShown(report))
                        ShowReport(report, breakText, true);
                    else
                        ConsolePrint("%s", breakText);
                }
                ConsoleProgressEnd();
                ScanEngineStop();
                return -1;
            }
            // Starts from 0, so 0 percent is not shown and an unchanged percentage is not
            // repeated.
            if (p != shown) {
                char text[128];
                FormatToBufferN(text, sizeof text, MsgTextOr(kScanRunGroup, 7, "Hidden-line pass %d%%"), p);
                if (DialogShown(report)) {
                    ShowReport(report, text, false);
                } else if (InputShouldEchoPrompts()) {
                    ConsoleProgressPrint(p, "%s", text);
                    if (finished || p == 100) ConsoleProgressEnd();
                }
                shown = p;
            }
            if (finished) break;
            if (spacing != 0) {
                distance = spacing;
            } else {
                // The percentage rule: the next tenth, or below 14 percent the next third of the percent
                // while the work is that far ahead of the count.
                distance = static_cast<std::int32_t>(((p / 10 + 1) * static_cast<std::int64_t>(total) + 9) / 10 - done);
                if (p < 14 && static_cast<std::int64_t>(p) * total < static_cast<std::int64_t>(done + distance) * 75)
                    distance = static_cast<std::int32_t>(((4 * p / 3 + 1) * static_cast<std::int64_t>(total) + 99) / 100 - done);
            }
        }
        done += unit;
        distance -= unit;
    }
    FreeNodes();
    FinishStep();
    return 0;
}

// Steps through every primitive count, including those without a visible segment. Going past the
// last one frees the output, so later calls return -1.
int ScanEngineNextRecord(int* more) {
    if (!ScanEngine.active) return -1;
    ++ScanEngine.outputRecord;
    if (ScanEngine.outputRecord > ScanEngine.primitiveCount) {
        ScanEngineStop();
        if (more) *more = 0;
    } else if (more) {
        *more = 1;
    }
    return 0;
}

int ScanEngineNextSegment(std::int16_t* x1, std::int16_t* y1, std::int16_t* x2, std::int16_t* y2,
                          std::int32_t* a, std::int32_t* marker, int* more) {
    if (!ScanEngine.active || ScanEngine.outputRecord < 1) return -1;
    if (g.outputAt < g.output.size()) {
        const Segment& s = g.output[g.outputAt];
        // The reading position never skips ahead: segments left unread when the record was
        // advanced block every later read. Read each record until more is 0.
        if (s.record < ScanEngine.outputRecord) return -1;
        if (s.record == ScanEngine.outputRecord) {
            *x1 = s.x1;
            *y1 = s.y1;
            *x2 = s.x2;
            *y2 = s.y2;
            *a = s.a;
            *marker = s.marker;
            *more = 1;
            ++g.outputAt;
            return 0;
        }
    }
    *more = 0;
    return 0;
}

// Exact halves round upward on both sides of zero: 2 gives (2 + 2) / 4 = 1, while -2 gives -((2 +
// 1) / 4) = 0 and -3 gives -1.
int ScanEnginePointToPixel(std::int16_t value) {
    const int v = value;
    return v >= 0 ? (v + kScanUnitsPerPixel / 2) / kScanUnitsPerPixel
                  : -((-v + kScanUnitsPerPixel / 2 - 1) / kScanUnitsPerPixel);
}

}  // namespace drafter
