// Drawing primitives of four-corner entities, 3-D faces, polylines, meshes and polyface meshes
// (entity_primitives.h).
#include "display/entity_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "database/entity/entity_complex.h"
#include "display/display_services.h"
#include "display/entity_draw.h"
#include "display/polyline_walk.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/face_output.h"

namespace drafter {

namespace entity_primitives_detail {

EntityCurveHooks g_curves;

enum class Kind { kNone, kPlain, k3d, kMesh, kPolyFace };

// The walk of the polyline being drawn: the previous drawn vertex of each chain (the curve and, with the
// frame setting, the frame), the first of each for the closing segment, the mesh rows and the polyface
// vertices.
struct Chain {
    bool have = false;
    Point3 previous;
    double bulge = 0.0, startWidth = 0.0, endWidth = 0.0;
    bool haveFirst = false;
    Point3 first;
    int segments = 0;
};
struct PolylineWalk {
    Kind kind = Kind::kNone;
    std::int16_t flags = 0;
    double elevation = 0.0;
    double thickness = 0.0;
    double normal[3] = {0.0, 0.0, 1.0};
    double pathLength = -1.0;
    std::int16_t linetype = 0;  // the header's effective linetype: its vertices draw with it
    Chain curve, frame;
    // Mesh: counts, vertices seen, the first, previous and current rows.
    int m = 0, n = 0, seen = 0;
    std::vector<Point3> firstRow, previousRow, row;
    // Polyface: the position vertices.
    std::vector<Point3> vertices;
};
PolylineWalk g_walk;

bool Finite(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The record's normal, thickness and elevation are the polyline's while its vertices draw.
int PlaneBegin() {
    LegacyEntityRecord& r = EntityRecord();
    for (int i = 0; i < 3; ++i) r.Normal[i] = g_walk.normal[i];
    r.Thickness = g_walk.thickness;
    r.Elevation = g_walk.elevation;
    return EntityCoordSysBegin();
}
void PlaneEnd(int pushed) {
    if (pushed) EntityMatrixPop();
    EntityDrawState.thicknessFlag = 0;
}

void LineSegment(const Point3& a, const Point3& b, int cont) {
    if (g_curves.pathSegment)
        g_curves.pathSegment(&a, &b, cont, g_walk.pathLength);
    else
        EntityLinetypedSegmentDraw(&a, &b, cont);
}

// A straight segment of half widths w0 at a and w1 at b as a filled four-corner polygon (a taper to 0 is a
// triangle).
void WideSegment(const Point3& a, const Point3& b, double w0, double w1) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0)) return;
    const double nx = -dy / length, ny = dx / length;
    const Point3 c1(a.x + nx * w0, a.y + ny * w0, a.z), c2(a.x - nx * w0, a.y - ny * w0, a.z);
    const Point3 c3(b.x + nx * w1, b.y + ny * w1, b.z), c4(b.x - nx * w1, b.y - ny * w1, b.z);
    FaceElevation = a.z;
    FaceDrawAtElevation(&c1, &c2, &c3, &c4, kFaceFill | kFaceEdgesAll);
}

// One segment of a 2-D polyline from the chain's previous vertex to p (entity coordinates at the
// elevation), with the previous vertex's bulge and widths.
void PlainSegment(Chain& chain, const Point3& p, bool straight) {
    const Point3 a = chain.previous;
    const double bulge = straight ? 0.0 : chain.bulge;
    const double w0 = straight ? 0.0 : chain.startWidth, w1 = straight ? 0.0 : chain.endWidth;
    const int cont = (g_walk.flags & kPolylineFlagContinue) && chain.segments > 0 ? 1 : 0;
    if (bulge != 0.0 && std::isfinite(bulge)) {
        if (g_curves.bulgeArc) g_curves.bulgeArc(0, a.x, a.y, p.x, p.y, bulge, w0, w1, 0);
    } else if (w0 > 0.0 || w1 > 0.0) {
        WideSegment(a, p, w0 / 2.0, w1 / 2.0);
    } else {
        LineSegment(a, p, cont);
    }
    ++chain.segments;
}

// The mesh cell a, b, c, d (world order) with the edges a neighbour drew left out.
void MeshCell(const Point3& a, const Point3& b, const Point3& c, const Point3& d, int clear) {
    Point3 cell[4] = {a, b, c, d};
    FaceSkipSharedEdge(cell, 4);
    int bits = kFaceEdgesAll & ~clear;
    if (FaceEdgeCount == 3) bits &= ~(kFaceEdgeBit << 3);
    FaceEntityDraw(cell, 4, bits);
}

// The cells between two rows (above: the row before); top 0 clears the top edges (drawn by the row before).
void MeshRowCells(const std::vector<Point3>& above, const std::vector<Point3>& below, bool top, bool bottom) {
    const int n = static_cast<int>(below.size());
    const int clear = (top ? 0 : kFaceEdgeBit) | (bottom ? 0 : kFaceEdgeBit << 2);
    Point3 none[2] = {Point3(NAN, NAN, NAN), Point3(NAN, NAN, NAN)};
    SharedEdgeRestore(none);
    for (int c = 1; c < n; ++c) MeshCell(above[c - 1], above[c], below[c], below[c - 1], clear);
    if ((g_walk.flags & kPolylineFlagClosedN) && n >= 2)
        MeshCell(above[n - 1], above[0], below[0], below[n - 1], clear | kFaceEdgeBit << 1);
}

void MeshVertex(const Point3& p) {
    PolylineWalk& w = g_walk;
    if (w.n < 1 || w.m < 1 || w.seen >= w.m * w.n) return;
    const int r = w.seen / w.n;
    const int c = w.seen % w.n;
    ++w.seen;
    w.row[c] = p;
    if (c != w.n - 1) return;
    if (r == 0)
        w.firstRow = w.row;
    else
        MeshRowCells(w.previousRow, w.row, r == 1, true);
    w.previousRow = w.row;
    // The last vertex closes the mesh in M: the cells from the last row back to the first.
    if (w.seen == w.m * w.n && (w.flags & kPolylineFlagClosed) && w.m >= 2)
        MeshRowCells(w.previousRow, w.firstRow, false, false);
}

// A polyface face record: indices 1-based, negative hides the edge from it, 0 ends; an index past the
// vertices drops the face.
void PolyFaceRecord() {
    const LegacyEntityRecord& r = EntityRecord();
    Point3 corners[4];
    int bits = 0;
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        const int index = r.FaceVertex[i];
        if (index == 0) break;
        const int at = std::abs(index);
        if (at > static_cast<int>(g_walk.vertices.size())) return;
        corners[count] = g_walk.vertices[at - 1];
        if (index > 0) bits |= kFaceEdgeBit << count;
        ++count;
    }
    if (count == 0) return;
    if (count == 1) corners[count++] = corners[0];
    FaceEntityDraw(corners, count, bits);
}

// One vertex of the scan: the position as the walk draws it and the vertex's bulge, widths and flags.
struct ScannedVertex {
    Point3 at;
    double bulge, startWidth, endWidth;
    std::int16_t flags;
};

// Reads the polyline's vertices ahead (the reader and the record are given back): draws the closing
// segment of each chain (closed) and sets the length the pattern runs over (runOn: the curve chain's
// segments from the first vertex to the last).
void PolylineScan(bool closed, bool runOn) {
    LegacyEntityRecord& r = EntityRecord();
    const bool plane = g_walk.kind == Kind::kPlain;
    const bool frames = DisplayFrameSetting() != 0;
    ScannedVertex first[2]{}, last[2]{};
    int seen[2] = {0, 0};
    double length = 0.0;
    EditStateSnapshot* saved = EditStateCreate();
    while (EntityReadNext() == 0 && r.TypeCode == kTypeCodeVertex) {
        const int chain = (r.VertexFlags & kVertexFlagFrame) ? 1 : 0;
        if (chain == 1 && !frames) continue;
        const ScannedVertex v{plane ? Point3(r.P2.x, r.P2.y, g_walk.elevation) : r.P2, r.Bulge,
                              r.VertexStartWidth, r.VertexEndWidth, r.VertexFlags};
        if (!Finite(v.at)) continue;
        if (chain == 0 && runOn && seen[0] > 0) {
            r.P1 = last[0].at;
            r.P2 = v.at;
            r.Bulge = plane ? last[0].bulge : 0.0;
            r.VertexFlags = plane ? 0 : kVertexFlag3D;
            length += PolylineSegmentLength();
        }
        if (seen[chain]++ == 0) first[chain] = v;
        last[chain] = v;
    }
    EditStateRelease(saved);
    if (runOn && std::isfinite(length) && length > 0.0) g_walk.pathLength = length;
    if (!closed) return;
    for (int chain = 0; chain < 2; ++chain) {
        if (seen[chain] < 2) continue;
        if (!plane) {
            LineSegment(last[chain].at, first[chain].at, 0);
            continue;
        }
        Chain closing;
        closing.previous = last[chain].at;
        closing.bulge = last[chain].bulge;
        closing.startWidth = std::isfinite(last[chain].startWidth) ? std::max(last[chain].startWidth, 0.0) : 0.0;
        closing.endWidth = std::isfinite(last[chain].endWidth) ? std::max(last[chain].endWidth, 0.0) : 0.0;
        const std::int16_t flags = g_walk.flags;
        g_walk.flags = static_cast<std::int16_t>(flags & ~kPolylineFlagContinue);
        const int pushed = PlaneBegin();
        PlainSegment(closing, first[chain].at, chain == 1);
        PlaneEnd(pushed);
        g_walk.flags = flags;
    }
}

}  // namespace entity_primitives_detail

namespace epd = entity_primitives_detail;

EntityCurveHooks EntityCurveHooksSet(const EntityCurveHooks& hooks) {
    const EntityCurveHooks old = epd::g_curves;
    epd::g_curves = hooks;
    return old;
}

int QuadPrimitive() {
    LegacyEntityRecord& r = EntityRecord();
    const Point3 corners[4] = {r.P1, r.P2, r.P3, r.P4};
    for (const Point3& c : corners)
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) return 0;
    const int pushed = EntityCoordSysBegin();
    const bool thick = EntityDrawState.thicknessFlag != 0;
    EntityDrawState.thicknessFlag = 0;
    FaceElevation = r.Elevation;
    FaceDrawAtElevation(&corners[0], &corners[1], &corners[2], &corners[3], kFaceFill | kFaceEdgesAll);
    if (thick && std::isfinite(r.Thickness)) {
        // The top face, and the outline's edges extruded into the sides.
        FaceElevation = r.Elevation + r.Thickness;
        FaceDrawAtElevation(&corners[0], &corners[1], &corners[2], &corners[3], kFaceFill | kFaceEdgesAll);
        EntityDrawState.thicknessFlag = 1;
        const int order[4] = {0, 1, 3, 2};
        for (int i = 0; i < 4; ++i) {
            const Point3& a = corners[order[i]];
            const Point3& b = corners[order[(i + 1) % 4]];
            const Point3 from(a.x, a.y, r.Elevation), to(b.x, b.y, r.Elevation);
            EntitySegmentDraw(&from, &to);
        }
    }
    epd::PlaneEnd(pushed);
    return 0;
}

int Face3dPrimitive() {
    const LegacyEntityRecord& r = EntityRecord();
    Point3 corners[4] = {r.P1, r.P2, r.P3, r.P4};
    for (const Point3& c : corners)
        if (!epd::Finite(c)) return 0;
    FaceCorners3dDraw(corners, r.CurveKind & 0x0F);
    return 0;
}

int PolylinePrimitive() {
    const LegacyEntityRecord& r = EntityRecord();
    epd::PolylineWalk& w = epd::g_walk;
    w = epd::PolylineWalk{};
    w.flags = r.PolylineFlags;
    w.linetype = EntityDrawState.effectiveLinetype;
    w.elevation = std::isfinite(r.Elevation) ? r.Elevation : 0.0;
    w.thickness = std::isfinite(r.Thickness) ? r.Thickness : 0.0;
    for (int i = 0; i < 3; ++i) w.normal[i] = r.Normal[i];
    if (w.flags & kPolylineFlagPolyFace) {
        w.kind = epd::Kind::kPolyFace;
    } else if (w.flags & kPolylineFlagMesh) {
        w.kind = epd::Kind::kMesh;
        w.m = r.MeshCountM > 0 ? r.MeshCountM : 0;
        w.n = r.MeshCountN > 0 ? r.MeshCountN : 0;
        w.row.assign(static_cast<std::size_t>(w.n), Point3(0, 0, 0));
    } else if (w.flags & kPolylineFlag3d) {
        w.kind = epd::Kind::k3d;
    } else {
        w.kind = epd::Kind::kPlain;
    }
    if (w.kind != epd::Kind::kPlain && w.kind != epd::Kind::k3d) return 0;
    // The closing segment belongs to the header's chunk (the sequence end has none of its own); a pattern
    // that runs on across the vertices is laid out over the whole length.
    const bool closed = (w.flags & kPolylineFlagClosed) != 0;
    const bool runOn = (w.flags & kPolylineFlagContinue) && EffectiveLinetypeIndex() != 0;
    if (closed || runOn) epd::PolylineScan(closed, runOn);
    return 0;
}

int VertexPrimitive() {
    const LegacyEntityRecord& r = EntityRecord();
    epd::PolylineWalk& w = epd::g_walk;
    if (w.kind != epd::Kind::kNone) EntityDrawState.effectiveLinetype = w.linetype;
    switch (w.kind) {
    case epd::Kind::kNone:
        return 0;
    case epd::Kind::kPolyFace: {
        if (r.VertexFlags & kVertexFlagMesh) {
            if (static_cast<int>(w.vertices.size()) < 32767) w.vertices.push_back(r.P2);
        } else if (r.VertexFlags & kVertexFlagFaceRecord) {
            epd::PolyFaceRecord();
        }
        return 0;
    }
    case epd::Kind::kMesh:
        if (epd::Finite(r.P2)) epd::MeshVertex(r.P2);
        return 0;
    case epd::Kind::k3d: {
        if ((r.VertexFlags & kVertexFlagFrame) && !DisplayFrameSetting()) return 0;
        epd::Chain& chain = (r.VertexFlags & kVertexFlagFrame) ? w.frame : w.curve;
        const Point3 p = r.P2;
        if (!epd::Finite(p)) return 0;
        if (chain.have) {
            const int cont = (w.flags & kPolylineFlagContinue) && chain.segments > 0 ? 1 : 0;
            epd::LineSegment(chain.previous, p, cont);
            ++chain.segments;
        } else {
            chain.first = p;
            chain.haveFirst = true;
        }
        chain.previous = p;
        chain.have = true;
        return 0;
    }
    case epd::Kind::kPlain: {
        const bool frame = (r.VertexFlags & kVertexFlagFrame) != 0;
        if (frame && !DisplayFrameSetting()) return 0;
        epd::Chain& chain = frame ? w.frame : w.curve;
        const Point3 p(r.P2.x, r.P2.y, w.elevation);
        if (!epd::Finite(p)) return 0;
        const double bulge = r.Bulge, startWidth = r.VertexStartWidth, endWidth = r.VertexEndWidth;
        if (chain.have) {
            const int pushed = epd::PlaneBegin();
            epd::PlainSegment(chain, p, frame);
            epd::PlaneEnd(pushed);
        } else {
            chain.first = p;
            chain.haveFirst = true;
        }
        chain.previous = p;
        chain.bulge = bulge;
        chain.startWidth = std::isfinite(startWidth) && startWidth > 0.0 ? startWidth : 0.0;
        chain.endWidth = std::isfinite(endWidth) && endWidth > 0.0 ? endWidth : 0.0;
        chain.have = true;
        return 0;
    }
    }
    return 0;
}

int SequenceEndDrawPrimitive() {
    epd::g_walk = epd::PolylineWalk{};
    return 0;
}

void EntityPrimitivesInstall() {
    EntityPrimitiveSet(kTypeCodeTrace, &QuadPrimitive);
    EntityPrimitiveSet(kTypeCodeSolid, &QuadPrimitive);
    EntityPrimitiveSet(kTypeCodeFace, &Face3dPrimitive);
    EntityPrimitiveSet(kTypeCodePolyline, &PolylinePrimitive);
    EntityPrimitiveSet(kTypeCodeVertex, &VertexPrimitive);
    EntityPrimitiveSet(kTypeCodeSeqEnd, &SequenceEndDrawPrimitive);
}

}  // namespace drafter
