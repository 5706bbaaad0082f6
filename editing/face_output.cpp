// Face and polygon output with depth clipping (face_output.h).
#include "editing/face_output.h"

#include <algorithm>
#include <cmath>

namespace drafter {

// Non-zero silences DrawClippedVector, PolygonEdgesDraw2d and PolygonOutput. FaceEntityDraw does
// not look at it.
std::int16_t FaceOutputSuppressed = 0;
std::int16_t FaceFillOn = 1;
std::int16_t FaceFillSuppressed = 0;
// 0 skips the thin-polygon step, 1 only collapses thin polygons to a segment, and 2 or more also
// corrects the orientation and widens the result.
std::int16_t PolygonMode = 1;
std::int16_t PolygonFillMode = 2;
// PolygonOutput only raises this, when clipping to the window leaves fewer than two points. A
// caller that wants an answer for one polygon clears it beforehand.
int PolygonClippedAway = 0;
int FaceEdgeCount = 4;
double FaceElevation = 0.0;

namespace face_output_detail {

FaceOutputHooks g_hooks;
// The edge from point 1 to point 2 of the last face given to FaceSkipSharedEdge, against which the
// next face is compared.
Point3 g_shared[2];

bool Finite(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
// The tolerance applies to each axis separately, and z is ignored; Same adds the z test.
bool SameXY(const Point3& a, const Point3& b) {
    return std::fabs(a.x - b.x) <= kFacePointTolerance && std::fabs(a.y - b.y) <= kFacePointTolerance;
}
bool Same(const Point3& a, const Point3& b) {
    return SameXY(a, b) && std::fabs(a.z - b.z) <= kFacePointTolerance;
}
Point3 Lerp(const Point3& a, const Point3& b, double t) {
    return Point3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}
// The drawn bit of edge i (edges past the bits' room are drawn).
int EdgeDrawn(int bits, int i) {
    // Edge 0 sits in bit 2, edge 1 in bit 3 and so on up to edge 28 in bit 30. The two lowest bits
    // are not edge bits, which is why the clipping and reducing code carries them over with & 3.
    return i >= 29 ? 1 : (static_cast<unsigned>(bits) >> (i + 2)) & 1u;
}
int EdgeBitOf(int i) {
    // Edges from 29 on have no bit to set, and EdgeDrawn reports them as drawn without one.
    return i >= 29 ? 0 : static_cast<int>(static_cast<unsigned>(kFaceEdgeBit) << i);
}

bool ViewGet(FaceOutputView* view) {
    return g_hooks.viewGet && g_hooks.viewGet(view) != 0;
}

// Sutherland-Hodgman against one side of the window: keep points with sign * (coordinate - edge) >= 0.
int ClipSide(const Point3* in, int count, Point3* out, int axis, double edge, double sign) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const Point3& a = in[i];
        const Point3& b = in[(i + 1) % count];
        const double da = sign * ((axis == 0 ? a.x : a.y) - edge);
        const double db = sign * ((axis == 0 ? b.x : b.y) - edge);
        if (da >= 0.0) out[n++] = a;
        // An end on each side means a crossing, and the two distances then differ, so the division
        // is sound. For x from -2 to 6 against edge 0, da is -2 and db is 6, so t is 0.25 and the
        // new point lies at x = 0.
        if ((da >= 0.0) != (db >= 0.0) && n < kPolygonPointsMax) out[n++] = Lerp(a, b, da / (da - db));
        if (n >= kPolygonPointsMax) break;
    }
    return n;
}

// Clips the polygon to the window in place → the count left.
int ClipToWindow(Point3* points, int count, const double window[4]) {
    // The copy needs count to be at most kPolygonPointsMax; PolygonOutput limits it before
    // calling.
    Point3 a[kPolygonPointsMax], b[kPolygonPointsMax];
    std::copy(points, points + count, a);
    // The window holds low x, high x, low y and high y. The four passes alternate between the two
    // buffers, so the result ends in a.
    int n = ClipSide(a, count, b, 0, window[0], 1.0);
    n = ClipSide(b, n, a, 0, window[1], -1.0);
    n = ClipSide(a, n, b, 1, window[2], 1.0);
    n = ClipSide(b, n, a, 1, window[3], -1.0);
    // Points the clip made twice are one.
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (kept == 0 || !SameXY(a[i], points[kept - 1])) points[kept++] = a[i];
    // The polygon is closed implicitly, so a last point equal to the first would add an edge of no
    // length.
    if (kept > 1 && SameXY(points[kept - 1], points[0])) --kept;
    return kept;
}

// The world corners to the display's face routine chosen by the fill.
void FaceRoute(const Point3* corners, int count, int flag) {
    // A missing fillOn hook counts as fill being on. When any condition fails the face goes to the
    // plain routine with the fill flag removed.
    const bool filled = (flag & kFaceFill) && FaceFillOn && !FaceFillSuppressed &&
                        (!g_hooks.fillOn || g_hooks.fillOn() != 0);
    if (filled) {
        if (g_hooks.faceClipped) g_hooks.faceClipped(corners, count, flag);
    } else if (g_hooks.facePlain) {
        g_hooks.facePlain(corners, count, flag & ~kFaceFill);
    }
}

// Points are passed in pairs. Four corners give 0-1 and 2-3; a triangle gives 0-1 and then point 2
// twice. At least three points are required.
void ExtentsGrow(const Point3* c, int count) {
    if (!g_hooks.extentsAdd) return;
    g_hooks.extentsAdd(&c[0], &c[1]);
    g_hooks.extentsAdd(&c[2], &c[count == 4 ? 3 : 2]);
}

}  // namespace face_output_detail

namespace fod = face_output_detail;

FaceOutputHooks FaceOutputHooksInstall(const FaceOutputHooks& hooks) {
    // The previous set is copied before it is replaced, so the caller can put it back later.
    const FaceOutputHooks old = fod::g_hooks;
    fod::g_hooks = hooks;
    return old;
}

const FaceOutputHooks& FaceOutputHooksGet() {
    return fod::g_hooks;
}

// ---- Depth clipping ------------------------------------------------------------------------------------------

int ClipSegmentToDepth(Point3 segment[2]) {
    // Non-finite ends reject the segment before any arithmetic. When no view is available the
    // segment passes unclipped.
    if (!fod::Finite(segment[0]) || !fod::Finite(segment[1])) return 0;
    FaceOutputView view{};
    if (!fod::ViewGet(&view)) return 1;
    // sign * (z - depth) > 0: beyond the plane.
    auto clip = [&](double depth, double sign) {
        // A positive distance is beyond the plane, and a point exactly on it is kept. For z from 0
        // to 10 with a front depth of 4, d0 is -4 and d1 is 6, so the second end moves back by 6 /
        // 10 to z = 4.
        const double d0 = sign * (segment[0].z - depth);
        const double d1 = sign * (segment[1].z - depth);
        if (d0 > 0.0 && d1 > 0.0) return false;
        if (d0 > 0.0) segment[0] = fod::Lerp(segment[0], segment[1], d0 / (d0 - d1));
        else if (d1 > 0.0) segment[1] = fod::Lerp(segment[1], segment[0], d1 / (d1 - d0));
        return true;
    };
    if ((view.clipFlags & kFaceClipFront) && !clip(view.frontDepth, 1.0)) return 0;
    // The back plane uses the opposite sign, so points with z below backDepth are cut. It works on
    // the segment as the front plane left it.
    if ((view.clipFlags & kFaceClipBack) && !clip(view.backDepth, -1.0)) return 0;
    return 1;
}

void DrawClippedVector(const Point3* a, const Point3* b) {
    if (FaceOutputSuppressed) return;
    // The clipping changes its segment in place, so it is given a copy and the caller's points
    // stay as they are.
    Point3 segment[2] = {*a, *b};
    if (!ClipSegmentToDepth(segment)) return;
    if (fod::g_hooks.vectorClipped) fod::g_hooks.vectorClipped(&segment[0], &segment[1]);
}

// Clips every edge on its own and joins the pieces. For corners at z 0, 10, 10, 0 and a front
// depth of 5, edge 0 is cut short, edge 1 vanishes and edge 2 starts at the plane; the gap between
// them becomes a new drawn edge, and four points result. An edge can add two points, so out needs
// room for twice count and must not be the input array.
int PolygonClipToDepth(const Point3* points, int count, Point3* out, int* edgeBits) {
    const int inBits = *edgeBits;
    int outBits = 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        Point3 segment[2] = {points[i], points[(i + 1) % count]};
        if (!ClipSegmentToDepth(segment)) continue;
        // A start that differs from the last point written means that something was cut away in
        // between. Otherwise the edges are joined and the start is not written again.
        if (n == 0 || !fod::Same(out[n - 1], segment[0])) {
            // The edge from the last point written to this start runs along a clip plane: drawn.
            if (n > 0) outBits |= fod::EdgeBitOf(n - 1);
            out[n] = segment[0];
            if (fod::EdgeDrawn(inBits, i)) outBits |= fod::EdgeBitOf(n);
            ++n;
        } else if (n > 0) {
            // The start continues the previous edge's end: this edge starts there.
            outBits &= ~fod::EdgeBitOf(n - 1);
            if (fod::EdgeDrawn(inBits, i)) outBits |= fod::EdgeBitOf(n - 1);
        }
        out[n] = segment[1];
        // Provisionally the next input edge starts here.
        if (fod::EdgeDrawn(inBits, (i + 1) % count)) outBits |= fod::EdgeBitOf(n);
        ++n;
    }
    // The last edge normally ends on the first point again. The repeat is dropped together with
    // the provisional bit it was given.
    if (n > 1 && fod::Same(out[n - 1], out[0])) {
        --n;
        outBits &= ~fod::EdgeBitOf(n);
    }
    *edgeBits = (inBits & 3) | outBits;
    return n;
}

// ---- Faces --------------------------------------------------------------------------------------------------

int FaceCornersReduce(Point3 corners[4], int compareZ, int* edgeBits) {
    // Only the first coincident pair, counted round the face, is merged, so the answer is 3 or 4
    // even when more corners coincide. With corners 1 and 2 equal, corners 0, 1 and 3 remain with
    // the bits of edges 0, 2 and 3. The fourth array entry is left as it was.
    for (int i = 0; i < 4; ++i) {
        const int next = (i + 1) % 4;
        const bool same = compareZ ? fod::Same(corners[i], corners[next]) : fod::SameXY(corners[i], corners[next]);
        if (!same) continue;
        Point3 kept[3];
        int bits = *edgeBits & 3;
        int k = 0;
        for (int j = 0; j < 4; ++j) {
            if (j == next) continue;
            kept[k] = corners[j];
            // The edge that ran into the dropped corner now runs on from it.
            if (fod::EdgeDrawn(*edgeBits, j == i ? next : j)) bits |= fod::EdgeBitOf(k);
            ++k;
        }
        std::copy(kept, kept + 3, corners);
        *edgeBits = bits;
        return 3;
    }
    return 4;
}

void FaceDrawAtElevation(const Point3* p1, const Point3* p2, const Point3* p3, const Point3* p4, int flag) {
    // The corners are copied because both the elevation and the later steps change them in place.
    Point3 corners[4] = {*p1, *p2, *p3, *p4};
    for (Point3& c : corners) c.z = FaceElevation;
    FaceCornersDraw(corners, flag);
}

void FaceCornersDraw(Point3 corners[4], int flag) {
    // Turns corners given side by side into an outline: (0,0), (1,0), (0,1), (1,1) becomes (0,0),
    // (1,0), (1,1), (0,1). Without this the sides would cross. Only x and y change places; each z
    // stays at its position.
    std::swap(corners[2].x, corners[3].x);
    std::swap(corners[2].y, corners[3].y);
    int bits = flag | kFaceEdgesAll;
    const int count = FaceCornersReduce(corners, 0, &bits);
    FaceEntityDraw(corners, count, bits);
}

void FaceCorners3dDraw(Point3 corners[4], int hiddenBits) {
    // Hidden bits count from bit 0 and are inverted into drawn bits: hiddenBits 2 hides edge 1 and
    // leaves the other three drawn. Here z counts in the reduction, so a vertical side is not
    // mistaken for a repeated corner.
    int bits = 0;
    for (int i = 0; i < 4; ++i)
        if (!(hiddenBits & (1 << i))) bits |= fod::EdgeBitOf(i);
    const int count = FaceCornersReduce(corners, 1, &bits);
    FaceEntityDraw(corners, count, bits);
}

void FaceEntityDraw(Point3* points, int count, int flag) {
    if (count < 1 || count > kPolygonPointsMax) return;
    FaceEdgeCount = count;
    // The transformation comes first and works in place, so the extents and the display routine
    // both get world corners and the caller's array is changed.
    if (fod::g_hooks.entityToWorld) fod::g_hooks.entityToWorld(points, count);
    if (count >= 3) fod::ExtentsGrow(points, count);
    fod::FaceRoute(points, count, flag);
}

void PolygonEdgesDraw2d(const Point3* points, int count, int edgeBits) {
    if (FaceOutputSuppressed || !fod::g_hooks.vectorClipped) return;
    // Two points have one edge. Going round as for a polygon would draw the same line there and
    // back.
    const int edges = count == 2 ? 1 : count;
    for (int i = 0; i < edges; ++i)
        if (fod::EdgeDrawn(edgeBits, i)) fod::g_hooks.vectorClipped(&points[i], &points[(i + 1) % count]);
}

void PolygonEdgesDraw3d(const Point3* points, int count, int edgeBits) {
    const int edges = count == 2 ? 1 : count;
    // Each edge is clipped in depth by DrawClippedVector, unlike in the 2d variant, which sends
    // its points on unchanged.
    for (int i = 0; i < edges; ++i)
        if (fod::EdgeDrawn(edgeBits, i)) DrawClippedVector(&points[i], &points[(i + 1) % count]);
}

int FaceSkipSharedEdge(const Point3* points, int count) {
    int skipped = 0;
    // The side from point 3 back to point 0 is the last edge. When it matches the previous face's
    // side from 1 to 2, setting FaceEdgeCount to 3 leaves it out.
    if (count == 4 && fod::Same(points[0], fod::g_shared[0]) && fod::Same(points[3], fod::g_shared[1])) {
        FaceEdgeCount = 3;
        skipped = 1;
    } else {
        FaceEdgeCount = count;
    }
    // The side is remembered after the comparison, so that a face is measured against its
    // predecessor. Fewer than three points leave the remembered side alone.
    if (count >= 3) {
        fod::g_shared[0] = points[1];
        fod::g_shared[1] = points[2];
    }
    return skipped;
}

// Together with SharedEdgeRestore this lets a caller draw other faces in between without losing
// the side that the next face is compared with.
void SharedEdgeSave(Point3 pair[2]) {
    pair[0] = fod::g_shared[0];
    pair[1] = fod::g_shared[1];
}

void SharedEdgeRestore(const Point3 pair[2]) {
    fod::g_shared[0] = pair[0];
    fod::g_shared[1] = pair[1];
}

// ---- Polygons -----------------------------------------------------------------------------------------------

void PolygonMinimumWidth(Point3* points, int* count) {
    const int n = *count;
    if (n < 2 || n > kPolygonWidthPointsMax) return;
    FaceOutputView view{};
    if (!fod::ViewGet(&view) || !(view.pixelSize > 0.0)) return;
    const double minimum = view.pixelSize;
    // The width is the smallest over all edges of the farthest point's distance from that edge,
    // and base remembers the edge that gave it. A rectangle of 10 by 0.5 has width 0.5; with a
    // pixel size of 1 it becomes the segment from (0, 0.25) to (10, 0.25).
    double width = INFINITY;
    int base = 0;
    for (int i = 0; i < n; ++i) {
        const Point3& a = points[i];
        const Point3& b = points[(i + 1) % n];
        // The farthest point's distance from the line through the edge (from a when the edge has no
        // length), the edge's length taken once.
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length = std::hypot(dx, dy);
        double far = 0.0;
        if (length > 0.0) {
            for (int j = 0; j < n; ++j)
                far = std::max(far, std::fabs(dx * (points[j].y - a.y) - dy * (points[j].x - a.x)) / length);
        } else {
            for (int j = 0; j < n; ++j) far = std::max(far, std::hypot(points[j].x - a.x, points[j].y - a.y));
        }
        if (far < width) {
            width = far;
            base = i;
        }
    }
    if (!(width < minimum)) {
        // The polygon is wide enough here. Below mode 2 it stays unchanged; from mode 2 on it is
        // widened a little.
        if (PolygonMode < 2 || n < 3) return;
        // Each point moved away from the centre by a fraction of the minimum width.
        double cx = 0.0, cy = 0.0;
        for (int i = 0; i < n; ++i) {
            cx += points[i].x / n;
            cy += points[i].y / n;
        }
        for (int i = 0; i < n; ++i) {
            const double dx = points[i].x - cx, dy = points[i].y - cy;
            const double d = std::hypot(dx, dy);
            // A point at the centre has no outward direction, and dividing by its distance would
            // fail, so it stays put.
            if (d > kFacePointTolerance) {
                points[i].x += dx / d * minimum * kPolygonWidenFraction;
                points[i].y += dy / d * minimum * kPolygonWidenFraction;
            }
        }
        return;
    }
    // Thinner than a pixel: the segment between the extreme points along the base edge.
    const Point3& a = points[base];
    const Point3& b = points[(base + 1) % n];
    double ux = b.x - a.x, uy = b.y - a.y;
    double length = std::hypot(ux, uy);
    if (!(length > kFacePointTolerance)) {
        // A base of no length: the direction of the farthest pair.
        double best = 0.0;
        // The x axis is the fallback direction when all points coincide, so that the projection
        // below still has a unit vector.
        ux = 1.0;
        uy = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                const double dx = points[j].x - points[i].x, dy = points[j].y - points[i].y;
                const double d = std::hypot(dx, dy);
                if (d > best) {
                    best = d;
                    ux = dx / d;
                    uy = dy / d;
                }
            }
    } else {
        ux /= length;
        uy /= length;
    }
    // Projects every point on the unit direction. The lowest and highest values mark the two ends
    // of the thin shape.
    double lowT = INFINITY, highT = -INFINITY;
    for (int i = 0; i < n; ++i) {
        const double t = points[i].x * ux + points[i].y * uy;
        lowT = std::min(lowT, t);
        highT = std::max(highT, t);
    }
    // Points at each extreme (within the minimum width) give their centre.
    auto centre = [&](double at) {
        double x = 0.0, y = 0.0, z = 0.0;
        int k = 0;
        for (int i = 0; i < n; ++i) {
            const double t = points[i].x * ux + points[i].y * uy;
            if (std::fabs(t - at) <= minimum * kPolygonWidenFraction) {
                x += points[i].x;
                y += points[i].y;
                z += points[i].z;
                ++k;
            }
        }
        // The point that gave the extreme always falls within the range itself, so k is at least
        // 1.
        return Point3(x / k, y / k, z / k);
    };
    // Both ends are computed before the array is written, because centre still reads the original
    // points.
    Point3 from = centre(lowT), to = centre(highT);
    // Mode 2 and above also lengthens the segment at both ends, by the same distance that widens a
    // full polygon.
    if (PolygonMode >= 2) {
        const double grow = minimum * kPolygonWidenFraction;
        from.x -= ux * grow;
        from.y -= uy * grow;
        to.x += ux * grow;
        to.y += uy * grow;
    }
    points[0] = from;
    points[1] = to;
    *count = 2;
}

void PolygonOutput(Point3* points, int* count) {
    const FaceOutputHooks& h = fod::g_hooks;
    // The caller's count is set to 0 right after this, so every early return reports that nothing
    // was output. The points themselves are changed by the steps that follow.
    int n = std::min(*count, kPolygonPointsMax);
    *count = 0;
    if (n < 1 || FaceOutputSuppressed || !h.vector || !h.toPixel) return;
    for (int i = 0; i < n; ++i)
        if (!fod::Finite(points[i])) return;
    FaceOutputView view{};
    if (!fod::ViewGet(&view)) return;
    // 1. The first point beyond a depth plane: nothing.
    if ((view.clipFlags & kFaceClipFront) && points[0].z > view.frontDepth) return;
    if ((view.clipFlags & kFaceClipBack) && points[0].z < view.backDepth) return;
    // 2. Perspective.
    if (view.perspective && h.perspective) h.perspective(points, n);
    // 3. Orientation: fewer corners turning left than right reverses the polygon.
    if (PolygonMode > 1 && n >= 3) {
        // Counts the sign of the cross product at each corner. Straight corners count for neither
        // side, and a tie, as in a crossed quadrilateral with two turns each way, leaves the order
        // alone.
        int positive = 0, negative = 0;
        for (int i = 0; i < n; ++i) {
            const Point3& prev = points[(i + n - 1) % n];
            const Point3& at = points[i];
            const Point3& next = points[(i + 1) % n];
            const double z = (at.x - prev.x) * (next.y - at.y) - (at.y - prev.y) * (next.x - at.x);
            if (z > 0.0) ++positive;
            else if (z < 0.0) ++negative;
        }
        if (positive < negative) {
            // Reverses the direction while keeping the first two points in front: 0 1 2 3 4
            // becomes 1 0 4 3 2, the same outline run the other way.
            std::swap(points[0], points[1]);
            if (n == 4) std::swap(points[2], points[3]);
            else if (n > 4) std::reverse(points + 2, points + n);
        }
    }
    // 4. The output range.
    bool outside = false;
    for (int i = 0; i < n; ++i)
        if (points[i].x < view.window[0] || points[i].x > view.window[1] || points[i].y < view.window[2] ||
            points[i].y > view.window[3])
            outside = true;
    if (outside) {
        // A single point outside the window has no edge to clip and counts as clipped away.
        n = n >= 2 ? fod::ClipToWindow(points, n, view.window) : 0;
        if (n < 2) {
            PolygonClippedAway = 1;
            return;
        }
    }
    // 5. Thin polygons.
    if (PolygonMode != 0) PolygonMinimumWidth(points, &n);
    int px[kPolygonPointsMax], py[kPolygonPointsMax];
    // Pixels are taken after clipping and the thin-polygon step, both of which may have changed
    // the points and their number.
    for (int i = 0; i < n; ++i) h.toPixel(points[i].x, points[i].y, &px[i], &py[i]);
    // 6. - 8. The records.
    const bool fill = FaceFillOn && !FaceFillSuppressed && n >= 3 && n <= kPolygonFillMax;
    // For a filled square with fill mode 2 the records are (2, 0, -2, 4, -2), four edges of kind
    // 3, and (4, 0, -9, 4, -2). A polygon collapsed to two points is not filled and gives one edge
    // of kind 1.
    int a = n, b = -2, edgeKind = 3;
    if (fill && PolygonFillMode == 1) {
        double cx = 0.0, cy = 0.0;
        for (int i = 0; i < n; ++i) {
            cx += points[i].x / n;
            cy += points[i].y / n;
        }
        // In fill mode 1 the pixel of the average point replaces the count and -2 in both the
        // opening and the closing record.
        h.toPixel(cx, cy, &a, &b);
        edgeKind = 1;
    }
    if (!fill) edgeKind = 1;
    if (fill) h.vector(2, 0, -PolygonFillMode, a, b);
    const int edges = n == 2 ? 1 : n;
    // The edges have to come between the opening and closing records, which are sent only for a
    // filled polygon.
    for (int i = 0; i < edges; ++i) h.vector(edgeKind, px[i], py[i], px[(i + 1) % n], py[(i + 1) % n]);
    if (fill) h.vector(4, 0, -9, a, b);
    *count = n;
}

// ---- The module's entry ----------------------------------------------------------------------------------------

namespace {
FaceTextEntryFn g_textEntry = nullptr;
}  // namespace

// Hands back the earlier entry so that a caller can restore it. A null entry switches the call
// off, and DialogOrTextEntry then answers 0.
FaceTextEntryFn FaceTextEntrySet(FaceTextEntryFn entry) {
    const FaceTextEntryFn old = g_textEntry;
    g_textEntry = entry;
    return old;
}

int DialogOrTextEntry(int /*flag*/) {
    return g_textEntry ? g_textEntry() : 0;
}

}  // namespace drafter
