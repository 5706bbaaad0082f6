// The polygon collection of the hidden and shaded display (capture_polygons.h).
#include "commands/display/capture_polygons.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "display/capture/capture.h"
#include "display/entity_draw.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/face_output.h"
#include "editing/layer_colours.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "geometry/transform34.h"

namespace drafter {

namespace {

// Gathers the outline points of an entity while it is drawn in a hidden or shaded view and hands
// finished polygons, side faces and loose segments to the capture. The buffers are allocated
// first, then the entity's extrusion and thickness are set, since the begin calls read them;
// vectors and quads follow, and the matching end call emits what was collected. The perspective
// pair works on depth-clipped edges and may keep two outlines in one buffer. Everything passes
// through this one state and leaves by CapturePrimitiveEmit, so polygons cannot be nested.
PolygonCollectState g{};
// Points beyond the capacity in shaded mode (in memory: they live only for one polygon).
std::vector<Point3> g_overflow;
CapturePrimitiveWatchFn g_watch = nullptr;

bool Shaded() {
    return CurrentViewport && CurrentViewport->viewKind == kDisplayModeShaded;
}

// An exact comparison without tolerance: it recognises a point passed on unchanged from one edge
// to the next.
bool SamePoint(const Point3& a, const Point3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The point adder of the first polygon: beyond the capacity a shaded polygon goes on in the overflow; a
// hidden one only counts (it no longer fits and is not emitted).
void AddPoint(const Point3& p) {
    if (g.firstCount < g.firstCapacity && g.points) {
        g.points[g.firstCount] = p;
    } else if (Shaded()) {
        g_overflow.push_back(p);
        g.overflowCount = static_cast<int>(g_overflow.size());
    }
    // Counted even when the point was not stored. A count above the capacity is how
    // CapturePolygonEnd learns that the buffer was too small.
    ++g.firstCount;
}

// The clipping edge adder: the segment clipped to the depth planes into polygon 0 (first) or 1 (second);
// its start is added unless it repeats the polygon's last point.
void AddEdge(int which, const Point3& a, const Point3& b) {
    Point3 s[2] = {a, b};
    if (!ClipSegmentToDepth(s)) return;
    const bool clipped = !SamePoint(s[0], a) || !SamePoint(s[1], b);
    // Both outlines share one buffer, the second starting at half the capacity.
    Point3* base = g.points + (which == 0 ? 0 : g.capacity / 2);
    int& count = which == 0 ? g.firstCount : g.secondCount;
    const int capacity = which == 0 ? g.firstCapacity : g.secondCapacity;
    std::uint8_t& clip = which == 0 ? g.firstClip : g.secondClip;
    if (clipped) clip = 1;
    for (int i = 0; i < 2; ++i) {
        // Edges A-B and B-C thus store A, B, C. The capacity test comes before the comparison
        // because points beyond it were counted but not stored, and must not be read.
        if (i == 0 && count > 0 && count <= capacity && SamePoint(base[count - 1], s[0])) continue;
        if (count < capacity && g.points) base[count] = s[i];
        ++count;
    }
}

void Perspective(Point3* points, int n) {
    for (int i = 0; i < n; ++i) {
        Point3 out;
        // A point for which the perspective answers 0 keeps its old coordinates.
        if (ViewportApplyPerspective(&points[i], &out)) points[i] = out;
    }
}

// The outline modes of CaptureQuad: 0 not opaque or shaded, 1 the first kind word set or the layer's entry
// other than -1, else 2.
int QuadMode() {
    // None of these modes is 3, so quads go out as outlines without a surface plane.
    if (!g.opaque || Shaded()) return 0;
    if (g.kind1 || LayerColourOf(EntityDrawState.effectiveLayer) != -1) return 1;
    return 2;
}

void Reset() {
    // The opaque flag, the entity's vectors and the clip marks are left alone here; the begin
    // calls clear the clip marks.
    g.singlePoint = 0;
    g.facing = 0;
    g.kind1 = 1;
    g.firstCount = 0;
    g_overflow.clear();
    g.overflowCount = 0;
}

}  // namespace

const PolygonCollectState& PolygonCollect() {
    return g;
}

void PolygonBuffersAlloc() {
    if (g.points)
        FatalErrorExit("%s", MsgTextOr(373, 15, "The polygon buffers of the hidden display are in use.\n"));
    // Tries the first size, then the fallback, then one point less each time down to 1. If nothing
    // fits, the capacity stays 0 and the begin calls do not collect outside shaded mode.
    for (int n = kPolygonBufferFirst; n >= 1; n = n == kPolygonBufferFirst ? kPolygonBufferFallback : n - 1) {
        void* points = MemAlloc(static_cast<std::size_t>(n) * kPolygonPointBytes);
        if (!points) continue;
        void* companion = MemAlloc(static_cast<std::size_t>(n + 1) * kPolygonCompanionBytes);
        if (!companion) {
            // Both blocks must exist at the same size, so the points are given back before a
            // smaller size is tried.
            static_cast<void>(MemFree(points));
            continue;
        }
        std::memset(companion, 0, static_cast<std::size_t>(n + 1) * kPolygonCompanionBytes);
        g.points = static_cast<Point3*>(points);
        g.companion = static_cast<std::uint8_t*>(companion);
        g.capacity = static_cast<std::int16_t>(n);
        break;
    }
    g.firstCapacity = g.capacity;
    Reset();
}

void PolygonBuffersFree() {
    if (g.points) static_cast<void>(MemFree(g.points));
    if (g.companion) static_cast<void>(MemFree(g.companion));
    // The null pointer is what allows PolygonBuffersAlloc to run again; it treats a set one as
    // fatal.
    g.points = nullptr;
    g.companion = nullptr;
    g.capacity = 0;
    g.firstCapacity = g.secondCapacity = 0;
    g.firstCount = g.secondCount = 0;
    g.facing = 0;
    g_overflow.clear();
    g_overflow.shrink_to_fit();
    g.overflowCount = 0;
}

void CapturePolygonEntitySet(const Vector3& extrusion, const Vector3& thickness, bool hasThickness) {
    g.extrusion = extrusion;
    g.thicknessVector = thickness;
    g.thickness = hasThickness;
}

void CapturePolygonBegin(double facing, int kind1, int kind2) {
    const bool shaded = Shaded();
    // With too small a buffer nothing is collected: facing 0 makes the vectors go out one by one.
    // Shaded mode goes on regardless, because its points can move to the overflow.
    if (g.capacity < 5 && !shaded) {
        RenderProgress(2);
        g.facing = 0;
        g.kind1 = 1;
        return;
    }
    if (shaded) {
        g.facing = 1;
        g.kind1 = 1;
        g_overflow.clear();
        g.overflowCount = 0;
    } else {
        // Clear values decide directly. In between, the extrusion is turned into view space and
        // the sign of its z decides, with 0 for a plane seen edge on or when there is no viewport.
        if (facing < kFacingLowerBound) {
            g.facing = 1;
        } else if (facing > kFacingUpperBound) {
            g.facing = -1;
        } else {
            Point3 eye{0, 0, 0};
            const Point3 e{g.extrusion.x, g.extrusion.y, g.extrusion.z};
            if (CurrentViewport) TransformPoint(&eye, &e, &CurrentViewport->viewMatrix(), 0);
            g.facing = std::fabs(eye.z) < kFacingUpperBound ? 0 : (eye.z > 0.0 ? -1 : 1);
        }
        g.kind1 = static_cast<std::int16_t>(kind1);
        g.kind2 = static_cast<std::int16_t>(kind2);
    }
    g.firstCapacity = g.capacity;
    g.firstCount = 0;
    g.firstClip = 0;
    g.singlePoint = 0;
}

void CapturePolygonBeginPerspective() {
    if (g.capacity <= 12 && !Shaded()) {
        RenderProgress(2);
        g.facing = 0;
        return;
    }
    g.facing = 1;
    g.firstCount = g.secondCount = 0;
    g.firstClip = g.secondClip = 0;
    if (g.thickness) {
        // A capacity of 101 gives 50 points each, the second outline starting at index 50. Without
        // a thickness the first outline has the whole buffer.
        g.firstCapacity = g.capacity / 2;
        g.secondCapacity = g.capacity / 2;
    } else {
        g.firstCapacity = g.capacity;
        g.secondCapacity = 0;
    }
}

void CaptureQuad(const Point3 p[4]) {
    // Edge p0-p1 lies on one outline and p3-p2 on the opposite one. Each quad adds the end of its
    // edge on the side that facing selects, so a run of quads yields that outline.
    if (g.facing != 0 && g.opaque) AddPoint(g.facing == 1 ? p[1] : p[2]);
    CapturePrimitiveEmit(p, 4, QuadMode(), 0);
}

void CaptureQuadPerspective(const Point3 p[4]) {
    if (g.facing != 0) {
        AddEdge(0, p[0], p[1]);
        // Without a thickness the second capacity is 0, so these points are only counted and never
        // stored.
        AddEdge(1, p[3], p[2]);
    }
    CapturePolygonClipped(p, 4, 0);
}

bool CaptureVectorCollect(const Point3& a, const Point3& b, bool clipped) {
    const Viewport* v = CurrentViewport;
    // False tells the caller that the vector was not taken; true also covers a segment that was
    // clipped away entirely.
    if (!v || v->viewKind < kDisplayModeHidden || Capture.state != kCaptureActive) return false;
    if (!clipped) {
        if (g.facing != 0 && g.opaque) {
            // Only the end is stored, as the start is the end of the vector before. A closed
            // outline A-B, B-C, C-A gives B, C, A.
            AddPoint(b);
        } else {
            const Point3 s[2] = {a, b};
            CapturePrimitiveEmit(s, 2, g.opaque ? 1 : 0, 0);
        }
        return true;
    }
    if (g.facing != 0) {
        AddEdge(0, a, b);
        return true;
    }
    Point3 s[2] = {a, b};
    if (!ClipSegmentToDepth(s)) return true;
    // The depth clip comes first, so that perspective is applied only to what lies between the
    // depth planes.
    if (v->viewMode & kViewModePerspective) Perspective(s, 2);
    CapturePrimitiveEmit(s, 2, g.opaque ? 1 : 0, 0);
    return true;
}

void CapturePolygonEnd() {
    if (g.facing != 0) {
        const int n = g.firstCount;
        // Two points enclose nothing and are dropped; a single one passes unless marked.
        const bool wanted = n > 2 || (n == 1 && !g.singlePoint);
        const bool shaded = Shaded();
        // A polygon that does not fit is dropped in the hidden view, while a shaded one is put
        // together from buffer and overflow below.
        if (wanted && n <= g.firstCapacity) {
            CapturePrimitiveEmit(g.points, n, 3, g.firstClip);
            // The second face is the same outline moved by the thickness vector.
            if (shaded && g.thickness) {
                std::vector<Point3> top(g.points, g.points + n);
                for (Point3& p : top)
                    p = Point3{p.x + g.thicknessVector.x, p.y + g.thicknessVector.y,
                               p.z + g.thicknessVector.z};
                CapturePrimitiveEmit(top.data(), n, 3, 0);
            }
        } else if (wanted && shaded) {
            // Larger than the buffer: the held points, then the overflow; the bottom face, then with a
            // thickness the top face.
            std::vector<Point3> all(g.points, g.points + g.firstCapacity);
            // With a capacity of 100 and 130 points this joins 100 held points and 30 from the
            // overflow.
            all.insert(all.end(), g_overflow.begin(), g_overflow.end());
            CapturePrimitiveEmit(all.data(), static_cast<int>(all.size()), 3, g.firstClip);
            if (g.thickness) {
                for (Point3& p : all)
                    p = Point3{p.x + g.thicknessVector.x, p.y + g.thicknessVector.y,
                               p.z + g.thicknessVector.z};
                CapturePrimitiveEmit(all.data(), static_cast<int>(all.size()), 3, 0);
            }
        }
    }
    Reset();
}

void CapturePolygonEndPerspective() {
    if (g.facing != 0) {
        for (int which = 0; which < (g.thickness ? 2 : 1); ++which) {
            int n = which == 0 ? g.firstCount : g.secondCount;
            const int capacity = which == 0 ? g.firstCapacity : g.secondCapacity;
            if (!(n > 2 || (n == 1 && !g.opaque)) || n > capacity) continue;
            std::vector<Point3> points(g.points + (which == 0 ? 0 : g.capacity / 2),
                                       g.points + (which == 0 ? 0 : g.capacity / 2) + n);
            // An outline that returns to its start, A B C A, is emitted as A B C, because the
            // emitter closes it itself.
            if (n > 1 && SamePoint(points[n - 1], points[0])) --n;
            Perspective(points.data(), n);
            CapturePrimitiveEmit(points.data(), n, 3, which == 0 ? g.firstClip : g.secondClip);
        }
    }
    g.facing = 0;
}

void CaptureOpaqueOn() {
    // Stays in force over many polygons, since neither the begin nor the end calls change it.
    g.opaque = 1;
}

void CaptureOpaqueOff() {
    g.opaque = 0;
}

void CapturePolygonClipped(const Point3* points, int n, int flag) {
    if (n < 1) return;
    // Clipping can add points, so there is room for more than came in: 4 points get space for 10.
    std::vector<Point3> out(2 * static_cast<std::size_t>(n) + 2);
    int bits = 0;
    const int m = PolygonClipToDepth(points, n, out.data(), &bits);
    if (m < 1) return;
    if (CurrentViewport && (CurrentViewport->viewMode & kViewModePerspective)) Perspective(out.data(), m);
    CapturePrimitiveEmit(out.data(), m, 1, flag);
}

void CapturePolylineEmit(const Point3* points, int n, int flag) {
    // The points go on as they are, with neither depth clip nor perspective, so the caller must
    // have applied both where needed.
    CapturePrimitiveEmit(points, n, 1, flag);
}

CapturePrimitiveWatchFn CapturePrimitiveWatchSet(CapturePrimitiveWatchFn watch) {
    // The previous function is returned so that the caller can put it back later.
    const CapturePrimitiveWatchFn old = g_watch;
    g_watch = watch;
    return old;
}

void CapturePrimitiveEmit(const Point3* points, int n, int mode, int flag) {
    if (n < 1 || !points) return;
    // A watcher replaces the capture and is called even when no capture is active.
    if (g_watch) {
        g_watch(points, n, mode, flag);
        return;
    }
    if (Capture.state != kCaptureActive) return;
    std::vector<CaptureInputVertex> vertices(static_cast<std::size_t>(n));
    double a = 0.0, b = 0.0, c = 0.0;
    for (int i = 0; i < n; ++i) {
        const Point3& p = points[i];
        // The modulo adds the closing edge. The sums form the polygon's normal: the square (0, 0),
        // (1, 0), (1, 1), (0, 1) at z = 0 gives c = 2, twice its area and positive for
        // counterclockwise.
        const Point3& q = points[(i + 1) % n];
        a += (p.y - q.y) * (p.z + q.z);
        b += (p.z - q.z) * (p.x + q.x);
        c += (p.x - q.x) * (p.y + q.y);
        vertices[i] = CaptureInputVertex{0, p.x, p.y, i};
    }
    if (n == 2) {
        // A segment takes the plane through it that rises along it only: its depth then follows the segment,
        // so that faces in front of it hide it.
        const double dx = points[1].x - points[0].x, dy = points[1].y - points[0].y,
                     dz = points[1].z - points[0].z;
        // For two points the sums above cancel to 0. The segment (0, 0, 0) to (1, 0, 2) gives a =
        // -2, b = 0, c = 1, which is the plane z = 2x.
        const double px = -dy, py = dx;  // across the segment, in the screen plane
        a = dy * 0.0 - dz * py;
        b = dz * px - dx * 0.0;
        c = dx * py - dy * px;
    }
    // For a segment c is its squared length on the screen. One that points straight along the view
    // has c = 0 and goes out without a plane, as does a face whose normal is zero.
    if ((mode == 3 && n >= 3 && (a != 0.0 || b != 0.0 || c != 0.0)) || (n == 2 && c != 0.0)) {
        const CaptureSurface surface{{a, b, c, -(a * points[0].x + b * points[0].y + c * points[0].z)},
                                     EntityDrawState.effectiveColour};
        static_cast<void>(CapturePolygonHook(&surface, n, vertices.data()));
    } else {
        static_cast<void>(CapturePolygonHook(nullptr, n, vertices.data()));
    }
}

}  // namespace drafter
