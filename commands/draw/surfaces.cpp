// Surfaces from picked curves (surfaces.h).
#include "commands/draw/surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands/common/command_utils.h"
#include "commands/common/entity_prep.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/entity_redraw.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/object_entity_ops.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "geometry/point_vector.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

constexpr double kFullTurn = 6.283185307179586476925286766559;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kSurfaceGroup, item, fallback);
}

HeaderLegacyCopy* Header() {
    return HeaderLegacyHooksGet().copy;
}
int HeaderValue(int position, int fallback) {
    const HeaderLegacyCopy* copy = Header();
    return copy ? copy->values[position] : fallback;
}
int Density(int position) {
    int d = HeaderValue(position, 6);
    if (d < kSurfaceDensityMin) d = kSurfaceDensityMin;
    if (d > kSurfaceDensityMax) d = kSurfaceDensityMax;
    return d;
}

// ---- Curves as paths of segments -----------------------------------------------------------------------

// A line (world a to b) or an arc in the object frame of a normal (centre, radius, start angle, signed sweep,
// at elevation z of that frame).
struct Segment {
    int arc = 0;
    Point3 a, b;
    Transform34 frame{};
    double cx = 0.0, cy = 0.0, z = 0.0, radius = 0.0, start = 0.0, sweep = 0.0;

    double Length() const {
        if (!arc)
            return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                             (b.z - a.z) * (b.z - a.z));
        return std::fabs(sweep) * radius;
    }
    Point3 At(double t) const {  // t in [0, 1]
        if (!arc) return Point3(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
        const double angle = start + t * sweep;
        const Point3 local(cx + radius * std::cos(angle), cy + radius * std::sin(angle), z);
        Point3 world;
        TransformPoint(&world, &local, &frame, 1);
        return world;
    }
};

struct Path {
    std::vector<Segment> segments;
    std::vector<Point3> vertices;  // a polyline's vertices (world), for the division at vertices
    int point = 0;                 // a single point (segments empty, vertices hold it)
    int closed = 0;
    int polyline = 0;
    int fitted = 0;
    int open2d = 0;  // a line, or an open two-dimensional polyline (a direction or axis)
    // An object entity's curve: divided through the object at exact distances; its segments are chords.
    ObjectId object = kNullObjectId;
    double objectLength = 0.0;
    double Length() const {
        if (object != kNullObjectId) return objectLength;
        double l = 0.0;
        for (const Segment& s : segments) l += s.Length();
        return l;
    }
    Point3 First() const { return point ? vertices[0] : segments.front().At(0.0); }
    Point3 Last() const { return point ? vertices[0] : segments.back().At(1.0); }
};

Segment ArcSegment(const LegacyEntityRecord& r, double cx, double cy, double radius, double start,
                   double sweep, double z) {
    Segment s;
    s.arc = 1;
    const Vector3 n(r.Normal[0], r.Normal[1], r.Normal[2]);
    TransformFromNormal(&s.frame, &n);
    s.cx = cx;
    s.cy = cy;
    s.radius = radius;
    s.start = start;
    s.sweep = sweep;
    s.z = z;
    return s;
}

// The segment from vertex a to b with a's bulge in the frame of the polyline (2-D, plane coordinates).
Segment BulgeSegment(const LegacyEntityRecord& header, const Point3& a, const Point3& b, double bulge) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double chord = std::sqrt(dx * dx + dy * dy);
    const double sweep = 4.0 * std::atan(bulge);
    const double radius = chord / (2.0 * std::fabs(std::sin(sweep / 2.0)));
    // The centre lies on the chord's perpendicular bisector, on the left for a positive bulge.
    const double h = radius * std::cos(sweep / 2.0) * (bulge > 0 ? 1.0 : -1.0);
    const double mx = (a.x + b.x) / 2.0, my = (a.y + b.y) / 2.0;
    const double cx = mx - h * dy / chord, cy = my + h * dx / chord;
    return ArcSegment(header, cx, cy, radius, std::atan2(a.y - cy, a.x - cx), sweep, a.z);
}

// The usable kinds, as the commands test them.
constexpr int kUseLine = 1, kUsePoint = 2, kUseCircle = 4, kUseArc = 8, kUsePolyline = 16, kUseOpenOnly = 32,
              kUseObject = 64, kUseObjectNoInfinite = 128;
// Chords an object curve is held as (for the typed pick, the wireframe copy and its end points).
constexpr int kObjectChords = 64;
// Chords at equal parameter steps of an object curve that gives no points by distance.
constexpr int kObjectParamChords = 512;

// Loads the entity and builds its path → 0, or -1 when its kind is not among usable (or it has no length).
int PathOf(ObjectId id, int usable, Path* path) {
    *path = Path{};
    if (EntityLoadById(id) != 0) return -1;
    const LegacyEntityRecord r = EntityRecord();
    int result = 0;
    switch (r.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodeOldLine: {
            if (!(usable & kUseLine)) return -1;
            Segment s;
            s.a = r.P1;
            s.b = r.P2;
            path->segments.push_back(s);
            path->open2d = 1;
            if (s.Length() <= 0.0) result = -1;
            break;
        }
        case kTypeCodePoint:
            if (!(usable & kUsePoint)) return -1;
            path->point = 1;
            path->closed = -1;
            path->vertices.push_back(r.P1);
            break;
        case kTypeCodeCircle:
            if (!(usable & kUseCircle) || r.Radius <= 0.0) return -1;
            path->segments.push_back(
                ArcSegment(r, r.Center.x, r.Center.y, r.Radius, 0.0, kFullTurn, r.Elevation));
            path->closed = 1;
            break;
        case kTypeCodeArc: {
            if (!(usable & kUseArc) || r.Radius <= 0.0) return -1;
            double sweep = std::fmod(r.EndAngle - r.StartAngle, kFullTurn);
            if (sweep <= 0.0) sweep += kFullTurn;
            path->segments.push_back(
                ArcSegment(r, r.Center.x, r.Center.y, r.Radius, r.StartAngle, sweep, r.Elevation));
            break;
        }
        case kTypeCodePolyline: {
            if (!(usable & kUsePolyline) || (r.PolylineFlags & (0x10 | 0x40))) return -1;
            const int closed = r.PolylineFlags & 1;
            const int threeD = r.PolylineFlags & 8;
            if ((usable & kUseOpenOnly) && (closed || threeD)) return -1;
            path->polyline = 1;
            path->fitted = (r.PolylineFlags & (2 | 4)) ? 1 : 0;
            path->closed = closed;
            path->open2d = !closed && !threeD;
            std::vector<Point3> plane;
            std::vector<double> bulges;
            while (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeVertex) {
                const LegacyEntityRecord& v = EntityRecord();
                if (v.VertexFlags & 0x10) continue;  // frame vertices of a fitted polyline are not on it
                plane.push_back(threeD ? v.P2 : Point3(v.P2.x, v.P2.y, r.Elevation));
                bulges.push_back(threeD ? 0.0 : v.Bulge);
            }
            if (plane.size() < 2) return -1;
            Transform34 frame{};
            const Vector3 n(r.Normal[0], r.Normal[1], r.Normal[2]);
            TransformFromNormal(&frame, &n);
            for (const Point3& p : plane) {
                Point3 w = p;
                if (!threeD) TransformPoint(&w, &p, &frame, 1);
                path->vertices.push_back(w);
            }
            const std::size_t count = plane.size();
            for (std::size_t i = 0; i + 1 < count + (closed ? 1 : 0); ++i) {
                const std::size_t j = (i + 1) % count;
                if (!threeD && bulges[i] != 0.0) {
                    path->segments.push_back(BulgeSegment(r, plane[i], plane[j], bulges[i]));
                } else {
                    Segment s;
                    s.a = path->vertices[i];
                    s.b = path->vertices[j];
                    path->segments.push_back(s);
                }
            }
            if (path->Length() <= 0.0) result = -1;
            break;
        }
        case kTypeCodeObjectEntity: {
            // An object curve: of positive length; not an unbounded line or a leader where the command says
            // so; open where only open curves are usable.
            if (!(usable & kUseObject) || !CurrentObjectIsCurve()) {
                result = -1;
                break;
            }
            if ((usable & kUseObjectNoInfinite) &&
                (CurrentObjectIsConstructionLine() || CurrentObjectIsRay() || CurrentObjectIsLeader())) {
                result = -1;
                break;
            }
            const double length = CurrentObjectLength();
            const int closed = CurrentCurveIsClosed() ? 1 : 0;
            if (!(length > 0.0) || !std::isfinite(length) || ((usable & kUseOpenOnly) && closed)) {
                result = -1;
                break;
            }
            path->closed = closed;
            Point3 first;
            double angle = 0.0;
            if (CurrentCurvePointAtDistance(0.0, &first, &angle)) {
                // Points at exact distances: the divider asks the object again.
                path->object = id;
                path->objectLength = length;
                Point3 previous = first;
                for (int i = 1; i <= kObjectChords && result == 0; ++i) {
                    Point3 next;
                    if (!CurrentCurvePointAtDistance(length * i / kObjectChords, &next, &angle)) {
                        result = -1;
                        break;
                    }
                    Segment s;
                    s.a = previous;
                    s.b = next;
                    path->segments.push_back(s);
                    previous = next;
                }
                break;
            }
            // Without points by distance: chords at equal parameter steps, divided by their lengths.
            const ApiCurve* curve = KindCast<ApiCurve>(static_cast<const ObjectBase*>(r.CurrentObject));
            double p0 = 0.0, p1 = 0.0;
            Point3 previous;
            if (!curve || ApiCurveGetStartParam(curve, &p0) != kStatusOk ||
                ApiCurveGetEndParam(curve, &p1) != kStatusOk || !(p1 > p0) ||
                ApiCurvePointAtParam(curve, p0, &previous) != kStatusOk) {
                result = -1;
                break;
            }
            for (int i = 1; i <= kObjectParamChords; ++i) {
                Point3 next;
                if (ApiCurvePointAtParam(curve, p0 + (p1 - p0) * i / kObjectParamChords, &next) !=
                    kStatusOk) {
                    result = -1;
                    break;
                }
                Segment s;
                s.a = previous;
                s.b = next;
                path->segments.push_back(s);
                previous = next;
            }
            if (result == 0 && path->Length() <= 0.0) result = -1;
            break;
        }
        default:
            result = -1;
    }
    IgnoreResult(CurrentObjectRelease());
    return result;
}

// ---- The division stream ---------------------------------------------------------------------------------

PagedFile* g_stream = nullptr;
long g_streamCount = 0;  // points written

bool StreamPoint(const Point3& p) {
    unsigned char bytes[24];
    const double v[3] = {p.x, p.y, p.z};
    std::memcpy(bytes, v, sizeof bytes);
    if (StreamSeek(g_stream, g_streamCount * 24L, 0) != 0) return false;
    if (StreamWrite(bytes, 1, sizeof bytes, g_stream) != sizeof bytes) return false;
    ++g_streamCount;
    return true;
}
Point3 StreamPointAt(long index) {
    unsigned char bytes[24] = {};
    double v[3] = {0.0, 0.0, 0.0};
    if (StreamSeek(g_stream, index * 24L, 0) == 0 &&
        StreamRead(bytes, 1, sizeof bytes, g_stream) == sizeof bytes)
        std::memcpy(v, bytes, sizeof v);
    return Point3(v[0], v[1], v[2]);
}

// A divided curve: its points in the stream (first, count), its reversal and closed flags.
struct Divided {
    long first = 0;
    int count = 0;
    std::int16_t reversed = 0;
    std::int16_t closed = 0;
    Point3 At(int i) const { return StreamPointAt(first + (reversed ? count - 1 - i : i)); }
};

double Dist(const Point3& a, const Point3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The curve divider: parts equal lengths (an open curve gives parts + 1 points, a closed one parts), or with
// atVertices an unfitted polyline's vertices; the reversal flag from the pick (the end nearer to it comes
// first) → false when the stream refused the points.
bool Divide(const Path& path, int parts, int atVertices, const Point3* pick, Divided* out) {
    *out = Divided{};
    out->first = g_streamCount;
    out->closed = static_cast<std::int16_t>(path.closed);
    if (path.point) {
        out->count = parts + 1;
        for (int i = 0; i <= parts; ++i)
            if (!StreamPoint(path.vertices[0])) return false;
        return true;
    }
    if (path.object != kNullObjectId) {
        // Exact distances along the object's curve.
        if (EntityLoadById(path.object) != 0) return false;
        const int points = path.closed ? parts : parts + 1;
        bool ok = true;
        for (int i = 0; i < points && ok; ++i) {
            Point3 p;
            double angle = 0.0;
            ok =
                CurrentCurvePointAtDistance(path.objectLength * i / parts, &p, &angle) != 0 && StreamPoint(p);
        }
        IgnoreResult(CurrentObjectRelease());
        if (!ok) return false;
        out->count = points;
    } else if (atVertices && path.polyline && !path.fitted) {
        for (const Point3& v : path.vertices)
            if (!StreamPoint(v)) return false;
        out->count = static_cast<int>(path.vertices.size());
    } else {
        const double total = path.Length();
        const int points = path.closed ? parts : parts + 1;
        std::size_t seg = 0;
        double before = 0.0;  // length of the segments before seg
        for (int i = 0; i < points; ++i) {
            const double at = total * i / parts;
            while (seg + 1 < path.segments.size() && before + path.segments[seg].Length() < at) {
                before += path.segments[seg].Length();
                ++seg;
            }
            const double l = path.segments[seg].Length();
            double t = l > 0.0 ? (at - before) / l : 0.0;
            if (t > 1.0) t = 1.0;
            if (t < 0.0) t = 0.0;
            if (!StreamPoint(path.segments[seg].At(t))) return false;
        }
        out->count = points;
    }
    if (pick && !path.closed) out->reversed = Dist(*pick, path.Last()) < Dist(*pick, path.First()) ? 1 : 0;
    return true;
}

// The distance from p to the path.
double DistanceTo(const Path& path, const Point3& p) {
    if (path.point) return Dist(path.vertices[0], p);
    double best = 1e300;
    for (const Segment& s : path.segments) {
        double d = 0.0;
        if (!s.arc) {
            const Point3 ab(s.b.x - s.a.x, s.b.y - s.a.y, s.b.z - s.a.z);
            const double l2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
            double t =
                l2 > 0.0 ? ((p.x - s.a.x) * ab.x + (p.y - s.a.y) * ab.y + (p.z - s.a.z) * ab.z) / l2 : 0.0;
            t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
            d = Dist(s.At(t), p);
        } else {
            // Into the arc's frame: the nearest point of the full circle, kept when its angle lies in the
            // sweep, else the nearer end.
            Transform34 inverse{};
            Vector3 n(s.frame.m[0][2], s.frame.m[1][2], s.frame.m[2][2]);
            TransformToNormal(&inverse, &n);
            Point3 local;
            TransformPoint(&local, &p, &inverse, 1);
            double angle = std::atan2(local.y - s.cy, local.x - s.cx);
            double rel = s.sweep >= 0 ? angle - s.start : s.start - angle;
            rel = std::fmod(rel, kFullTurn);
            if (rel < 0) rel += kFullTurn;
            if (rel <= std::fabs(s.sweep)) {
                d = Dist(s.At(rel / std::fabs(s.sweep)), p);
            } else {
                d = std::min(Dist(s.At(0.0), p), Dist(s.At(1.0), p));
            }
        }
        if (d < best) best = d;
    }
    return best;
}

// The usable curve of the current space nearest to the point within the typed-pick tolerance, or null.
ObjectId CurveThrough(const Point3& at, int usable);

// ---- Picks and marks -------------------------------------------------------------------------------------

struct Picked {
    ObjectId id = kNullObjectId;
    Point3 point;
    ViewportSetNode* viewports = nullptr;
    int hasPoint = 0;
};
Picked g_picked[4];
unsigned g_markMask = 0;
int g_marking = 0;

// The pick marker: mode 0 marks curve i, 1 keeps its mark, 2 removes it.
void PickMarker(int i, int mode) {
    if (!g_marking || g_picked[i].id == kNullObjectId) return;
    if (mode == 0) {
        g_picked[i].viewports = EntityHighlight(g_picked[i].id);
        g_markMask |= 1u << i;
    } else if (mode == 2 && (g_markMask & (1u << i))) {
        EntityUnhighlight(g_picked[i].id, g_picked[i].viewports);
        g_markMask &= ~(1u << i);
    }
}
void MarksRemoveAll() {
    for (int i = 0; i < 4; ++i) PickMarker(i, 2);
}

// One pick with the prompt: the curve must be usable and not one of the earlier picks → 0 with the pick
// in g_picked[slot], -1 on a cancel or an empty answer.
int PickCurve(int slot, const char* prompt, int usable, int unusableMsg, const char* unusableFallback,
              int sameMsg, const char* sameFallback) {
    for (;;) {
        const int kind = PickEntity(prompt, nullptr, 1, nullptr);
        if (kind == 0) return -1;
        PickRecord pick{};
        const int found = ResolvePickDefault(&pick, kResolveFillPoint);
        PickQueryRelease();
        if ((found <= 0 || pick.entity == kNullObjectId) &&
            (kind == kPickKindReplace || kind == kPickKindToggle)) {
            // Without display lists (a console session) the query finds nothing: the curve through the typed
            // point is looked for in the drawing itself.
            const Point3 typed = InputLastPoint();
            PointUcsPlaneToWorld(&typed, &pick.point);
            pick.entity = CurveThrough(
                pick.point, kUseLine | kUsePoint | kUseCircle | kUseArc | kUsePolyline | kUseObject);
        }
        if (pick.entity == kNullObjectId) continue;
        int same = 0;
        for (int i = 0; i < slot; ++i) same |= g_picked[i].id == pick.entity;
        if (same) {
            ConsolePrint("%s", Text(sameMsg, sameFallback));
            continue;
        }
        g_picked[slot].id = pick.entity;
        g_picked[slot].point = pick.point;
        g_picked[slot].hasPoint = 1;
        PickMarker(slot, 0);
        Path path;
        if (PathOf(pick.entity, usable, &path) != 0) {
            ConsolePrint("%s", Text(unusableMsg, unusableFallback));
            PickMarker(slot, 2);
            g_picked[slot] = Picked{};
            continue;
        }
        return 0;
    }
}

ObjectId CurveThrough(const Point3& at, int usable) {
    std::vector<ObjectId> ids;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const EntityTypeCode type = EntityRecord().TypeCode;
        if (type != kTypeCodeVertex && type != kTypeCodeSeqEnd)
            ids.push_back(EntityReaderCurrent(&GlobalEntityReader()));
    }
    IgnoreResult(CurrentObjectRelease());
    ObjectId best = kNullObjectId;
    double bestDistance = kSurfaceTypedPickTolerance;
    for (ObjectId id : ids) {
        Path path;
        if (PathOf(id, usable, &path) != 0) continue;
        const double d = DistanceTo(path, at);
        if (d <= bestDistance) {
            bestDistance = d;
            best = id;
        }
    }
    return best;
}

// ---- The command frame -----------------------------------------------------------------------------------

struct Frame {
    int interactive = 0;
    int created = 0;
    int broken = 0;
};

// The start check: a drawing must be current.
int StartCheck() {
    return CurrentDatabaseWrapper() ? 0 : 1;
}

void Begin(Frame* f, int interactive) {
    f->interactive = interactive;
    g_marking = interactive;
    g_markMask = 0;
    for (Picked& p : g_picked) p = Picked{};
    g_stream = nullptr;
    g_streamCount = 0;
}

bool StreamOpen() {
    g_stream = TempFileOpenNamed(kSurfaceStreamName);
    g_streamCount = 0;
    return g_stream != nullptr;
}

void End(Frame*) {
    MarksRemoveAll();
    if (g_stream) IgnoreResult(StreamClose(g_stream));
    g_stream = nullptr;
}

// One record appended (and drawn when interactive); a user break is looked for before every 16th → false
// after a break or a refusal.
bool Append(Frame* f) {
    if (f->created % 16 == 15 && CheckUserBreak()) {
        f->broken = 1;
        return false;
    }
    ++f->created;
    if (EntityAppendToSpace() != 0) {
        f->broken = 1;
        return false;
    }
    if (f->interactive) IgnoreResult(DrawCurrentEntity());
    return true;
}

// Writes an m x n mesh whose vertex (i, j) is at(i, j) as one undoable step → the header, or null.
template <typename At>
ObjectId WriteMesh(Frame* f, int m, int n, std::int16_t flags, At at) {
    IgnoreResult(UndoHoldOn(1));
    UndoRecordMark(4);
    EntityNewOfTypeRaw(kTypeCodePolyline);
    LegacyEntityRecord& h = EntityRecord();
    h.Elevation = 0.0;
    h.Thickness = 0.0;
    h.Normal[0] = 0.0;
    h.Normal[1] = 0.0;
    h.Normal[2] = 1.0;
    h.PolylineFlags = flags;
    h.MeshCountM = static_cast<std::int16_t>(m);
    h.MeshCountN = static_cast<std::int16_t>(n);
    h.SmoothCountM = h.SmoothCountN = 0;
    h.CurveKind = 0;
    h.EntitiesFollow = 1;
    h.P2 = Point3(0.0, 0.0, 0.0);
    ObjectId header = kNullObjectId;
    bool ok = Append(f);
    if (ok) header = EntityReaderCurrent(&GlobalEntityReader());
    for (int i = 0; ok && i < m; ++i)
        for (int j = 0; ok && j < n; ++j) {
            EntityNewOfType(kTypeCodeVertex);
            LegacyEntityRecord& v = EntityRecord();
            v.VertexFlags = kSurfaceMeshVertexFlag;
            v.Elevation = 0.0;
            v.Thickness = 0.0;
            v.P2 = at(i, j);
            ok = Append(f);
        }
    if (ok) {
        EntityNewOfTypeRaw(kTypeCodeSeqEnd);
        ok = Append(f);
    }
    IgnoreResult(CurrentObjectRelease());
    if (!ok) {
        const DrawStateResetFn reset = DrawStateResetSet(nullptr);
        DrawStateResetSet(reset);
        if (reset) reset();
        IgnoreResult(UndoCheckEnabled(1));
        header = kNullObjectId;
    }
    IgnoreResult(UndoHoldOn(0));
    return header;
}

// ---- Wireframe output: an anonymous block of lines, circles, arcs and 3-D polylines, then its reference
// ----

bool WireframeOn() {
    return HeaderValue(kHeaderPosSurfaceOutput, 0) != 0;
}

// Begins the anonymous block of the wireframe and opens the undoable step → its index, or -1.
int WireBlockBegin(Frame* f) {
    IgnoreResult(UndoHoldOn(1));
    UndoRecordMark(4);
    (void)f;
    return BlockDefinitionBegin(kSurfaceWireBlockName, kSurfaceWireBlockFlags);
}

// One entity of the prepared record into the block; a user break is looked for before every 16th.
bool WireAdd(Frame* f) {
    if (f->created % 16 == 15 && CheckUserBreak()) {
        f->broken = 1;
        return false;
    }
    ++f->created;
    if (EntityAppendToBlock() != 0) {
        f->broken = 1;
        return false;
    }
    return true;
}

bool WireLine(Frame* f, const Point3& a, const Point3& b) {
    EntityNewOfType(kTypeCodeLine);
    EntityRecord().P1 = a;
    EntityRecord().P2 = b;
    return WireAdd(f);
}

// A circle (full) or an arc of the centre, radius and normal; angles in the frame of the normal.
bool WireArc(Frame* f, const Point3& centre, const Vector3& normal, double radius, double start, double end,
             int full) {
    EntityNewOfType(full ? kTypeCodeCircle : kTypeCodeArc);
    LegacyEntityRecord& r = EntityRecord();
    Transform34 toObject{};
    TransformToNormal(&toObject, &normal);
    Point3 local;
    TransformPoint(&local, &centre, &toObject, 1);
    r.Center = Point3(local.x, local.y, 0.0);
    r.Elevation = local.z;
    r.Radius = radius;
    r.StartAngle = start;
    r.EndAngle = end;
    r.Normal[0] = normal.x;
    r.Normal[1] = normal.y;
    r.Normal[2] = normal.z;
    return WireAdd(f);
}

// The path of a curve as lines and arcs (a point as a point) into the block, moved by offset.
bool WirePath(Frame* f, const Path& path, const Point3& offset) {
    if (path.point) {
        EntityNewOfType(kTypeCodePoint);
        const Point3& p = path.vertices[0];
        EntityRecord().P1 = Point3(p.x + offset.x, p.y + offset.y, p.z + offset.z);
        return WireAdd(f);
    }
    for (const Segment& s : path.segments) {
        const Point3 a = s.At(0.0), b = s.At(1.0);
        if (!s.arc) {
            if (!WireLine(f, Point3(a.x + offset.x, a.y + offset.y, a.z + offset.z),
                          Point3(b.x + offset.x, b.y + offset.y, b.z + offset.z)))
                return false;
            continue;
        }
        // The arc in its own frame: the centre moved by the offset, the angles counter-clockwise.
        Point3 c;
        const Point3 local(s.cx, s.cy, s.z);
        TransformPoint(&c, &local, &s.frame, 1);
        const Vector3 n(s.frame.m[0][2], s.frame.m[1][2], s.frame.m[2][2]);
        const double from = s.sweep >= 0 ? s.start : s.start + s.sweep;
        const int full = std::fabs(std::fabs(s.sweep) - kFullTurn) < kSurfaceAngleTolerance;
        if (!WireArc(f, Point3(c.x + offset.x, c.y + offset.y, c.z + offset.z), n, s.radius, from,
                     from + std::fabs(s.sweep), full))
            return false;
    }
    return true;
}

// A three-dimensional polyline through the points.
bool WirePolyline3d(Frame* f, const std::vector<Point3>& points) {
    EntityNewOfTypeRaw(kTypeCodePolyline);
    LegacyEntityRecord& h = EntityRecord();
    h.PolylineFlags = 8;
    h.EntitiesFollow = 1;
    h.Elevation = 0.0;
    h.Normal[0] = h.Normal[1] = 0.0;
    h.Normal[2] = 1.0;
    if (!WireAdd(f)) return false;
    for (const Point3& p : points) {
        EntityNewOfType(kTypeCodeVertex);
        EntityRecord().VertexFlags = 32;
        EntityRecord().P2 = p;
        if (!WireAdd(f)) return false;
    }
    EntityNewOfTypeRaw(kTypeCodeSeqEnd);
    return WireAdd(f);
}

// Ends the block and inserts it (index -1: the begin failed) → the reference, or null after a failure or a
// break (everything since the mark taken back).
ObjectId WireBlockEnd(Frame* f, int index, bool ok) {
    ObjectId reference = kNullObjectId;
    if (index >= 0) {
        EntityNewOfType(kTypeCodeBlockEnd);
        if (EntityAppendToBlock() != 0) ok = false;
    }
    if (ok && index >= 0) {
        EntityNewOfType(kTypeCodeBlockRef);
        LegacyEntityRecord& r = EntityRecord();
        r.BlockIndex = static_cast<std::int16_t>(index);
        r.P1 = Point3();
        r.Elevation = 0.0;
        r.Scale[0] = r.Scale[1] = r.Scale[2] = 1.0;
        r.InsertRotation = 0.0;
        r.Normal[0] = r.Normal[1] = 0.0;
        r.Normal[2] = 1.0;
        ok = Append(f);
        if (ok) reference = EntityReaderCurrent(&GlobalEntityReader());
    }
    IgnoreResult(CurrentObjectRelease());
    if (!ok || index < 0) {
        if (BlockTarget().OwnerId != kNullObjectId) BlockTarget() = AppendTarget{};
        const DrawStateResetFn reset = DrawStateResetSet(nullptr);
        DrawStateResetSet(reset);
        if (reset) reset();
        IgnoreResult(UndoCheckEnabled(1));
        reference = kNullObjectId;
    }
    IgnoreResult(UndoHoldOn(0));
    return reference;
}

// The ids of the pair or the picks.
bool TakePair(const SurfaceCurvePair* curves) {
    if (!curves || curves->first == kNullObjectId || curves->second == kNullObjectId ||
        curves->first == curves->second)
        return false;
    g_picked[0].id = curves->first;
    g_picked[1].id = curves->second;
    return true;
}

const Point3* PickPoint(int i) {
    return g_picked[i].hasPoint ? &g_picked[i].point : nullptr;
}

}  // namespace

double SurfaceBlendWeight(double u) {
    return 1.0 - u * u * (kSurfaceBlendA * u + kSurfaceBlendB);
}

void MeshCurvesRehighlight() {
    for (int i = 0; i < 4; ++i)
        if ((g_markMask & (1u << i)) && g_picked[i].id != kNullObjectId)
            EntityHighlightIn(g_picked[i].id, g_picked[i].viewports, 0);
}

// ---- Ruled surface ----------------------------------------------------------------------------------------

ObjectId MeshRuledSurface(const SurfaceCurvePair* curves, int reverse) {
    if (StartCheck() != 0) return kNullObjectId;
    Frame f;
    Begin(&f, curves == nullptr);
    const int usable =
        kUseLine | kUsePoint | kUseCircle | kUseArc | kUsePolyline | kUseObject | kUseObjectNoInfinite;
    ObjectId result = kNullObjectId;
    if (f.interactive) {
        char prompt[2][256];
        for (int i = 0; i < 2; ++i) {
            std::snprintf(prompt[i], sizeof prompt[i], Text(16, "Select the %s defining curve: "),
                          Text(17 + i, i == 0 ? "first" : "second"));
            if (PickCurve(i, prompt[i], usable, 19, "That object cannot define a ruled surface.\n", 20,
                          "That curve is already picked.\n") != 0) {
                End(&f);
                return kNullObjectId;
            }
        }
        PickMarker(0, 1);
        PickMarker(1, 2);
    } else if (!TakePair(curves)) {
        return kNullObjectId;
    }
    const int density = Density(kHeaderPosSurfaceDensity1);
    Path path[2];
    Divided d[2];
    bool ok = StreamOpen();
    for (int i = 0; ok && i < 2; ++i) ok = PathOf(g_picked[i].id, usable, &path[i]) == 0;
    if (ok) {
        // A point takes the other curve's closed flag.
        for (int i = 0; i < 2; ++i)
            if (path[i].point && !path[1 - i].point) path[i].closed = path[1 - i].closed;
        if (path[0].point && path[1].point) {
            if (f.interactive) ConsolePrint("%s", Text(21, "Both curves are points.\n"));
            ok = false;
        } else if ((path[0].closed != 0) != (path[1].closed != 0)) {
            if (f.interactive) ConsolePrint("%s", Text(22, "One curve is closed and the other open.\n"));
            ok = false;
        }
    }
    for (int i = 0; ok && i < 2; ++i) {
        const int parts = path[i].point ? (path[1 - i].closed ? density - 1 : density) : density;
        ok = Divide(path[i], parts, 0, PickPoint(i), &d[i]);
    }
    if (ok) {
        d[0].reversed = static_cast<std::int16_t>(f.interactive ? d[0].reversed : reverse);
        if (!f.interactive) d[1].reversed = 0;
        const int closed = path[0].closed > 0 || path[1].closed > 0;
        const int n = closed ? density : density + 1;
        if (WireframeOn()) {
            // Both curves and a line between the points of each division position.
            const int index = WireBlockBegin(&f);
            bool w = index >= 0 && WirePath(&f, path[0], Point3()) && WirePath(&f, path[1], Point3());
            for (int j = 0; w && j < n; ++j) w = WireLine(&f, d[0].At(j), d[1].At(j));
            IgnoreResult(WireBlockEnd(&f, index, w));
        } else {
            result = WriteMesh(&f, 2, n, closed ? kSurfaceMeshFlag | kSurfaceClosedN : kSurfaceMeshFlag,
                               [&](int i, int j) { return d[i].At(j); });
        }
    }
    End(&f);
    return result;
}

// ---- Tabulated surface ------------------------------------------------------------------------------------

ObjectId MeshTabulatedSurface(const SurfaceCurvePair* curves) {
    if (StartCheck() != 0) return kNullObjectId;
    Frame f;
    Begin(&f, curves == nullptr);
    const int pathUse = kUseLine | kUseCircle | kUseArc | kUsePolyline | kUseObject;
    const int directionUse = kUseLine | kUsePolyline | kUseOpenOnly;
    if (f.interactive) {
        if (PickCurve(0, Text(23, "Select the path curve: "), pathUse, kSurfaceMsgPathUnusable,
                      "That object cannot be a path.\n", 20, "That curve is already picked.\n") != 0 ||
            PickCurve(1, Text(24, "Select the direction vector: "), directionUse, 26,
                      "The direction must be a line or an open two-dimensional polyline.\n", 25,
                      "The direction cannot be the path.\n") != 0) {
            End(&f);
            return kNullObjectId;
        }
        PickMarker(0, 1);
        PickMarker(1, 2);
    } else if (!TakePair(curves)) {
        return kNullObjectId;
    }
    ObjectId result = kNullObjectId;
    Path path, direction;
    Divided d, dir;
    bool ok = StreamOpen() && PathOf(g_picked[0].id, pathUse, &path) == 0 &&
              PathOf(g_picked[1].id, directionUse, &direction) == 0;
    ok = ok && Divide(path, Density(kHeaderPosSurfaceDensity1), 1, nullptr, &d);
    ok = ok && Divide(direction, 1, 0, PickPoint(1), &dir);
    if (ok) {
        // From the end nearer the pick to the other end.
        const Point3 from = dir.reversed ? direction.Last() : direction.First();
        const Point3 to = dir.reversed ? direction.First() : direction.Last();
        const Point3 v(to.x - from.x, to.y - from.y, to.z - from.z);
        if (WireframeOn()) {
            // The path twice (in place and moved by the vector) and a line from each division point.
            const int index = WireBlockBegin(&f);
            bool w = index >= 0 && WirePath(&f, path, Point3()) && WirePath(&f, path, v);
            for (int j = 0; w && j < d.count; ++j) {
                const Point3 p = d.At(j);
                w = WireLine(&f, p, Point3(p.x + v.x, p.y + v.y, p.z + v.z));
            }
            IgnoreResult(WireBlockEnd(&f, index, w));
            End(&f);
            return kNullObjectId;
        }
        result =
            WriteMesh(&f, 2, d.count, path.closed ? kSurfaceMeshFlag | kSurfaceClosedN : kSurfaceMeshFlag,
                      [&](int i, int j) {
                          const Point3 p = d.At(j);
                          return i == 0 ? p : Point3(p.x + v.x, p.y + v.y, p.z + v.z);
                      });
    }
    End(&f);
    return result;
}

// ---- Revolved surface -------------------------------------------------------------------------------------

ObjectId MeshRevolvedSurface(const SurfaceCurvePair* curves, const SurfaceAnglePair* angles) {
    if (StartCheck() != 0) return kNullObjectId;
    Frame f;
    Begin(&f, curves == nullptr);
    const int pathUse = kUseLine | kUseCircle | kUseArc | kUsePolyline | kUseObject;
    const int axisUse = kUseLine | kUsePolyline | kUseOpenOnly;
    double start = 0.0, included = kFullTurn;
    if (f.interactive) {
        if (PickCurve(0, Text(27, "Select the path curve: "), pathUse, 28, "That object cannot be a path.\n",
                      30, "That curve is already picked.\n") != 0 ||
            PickCurve(1, Text(29, "Select the axis of revolution: "), axisUse, 31,
                      "The axis must be a line or an open two-dimensional polyline.\n", 30,
                      "The axis cannot be the path.\n") != 0) {
            End(&f);
            return kNullObjectId;
        }
        PickMarker(0, 1);
        PickMarker(1, 2);
        InputRequest request{};
        request.flags = kInputAllowEmpty | kInputCallerPrompt;
        request.prompt = Text(32, "Start angle <0>: ");
        int got = InputGetAngleChecked(&request, &start);
        if (got == kInputEmpty) start = 0.0;
        if (got != kInputOk && got != kInputEmpty) {
            End(&f);
            return kNullObjectId;
        }
        char prompt[256];
        std::snprintf(prompt, sizeof prompt, Text(33, "Included angle (%s) <full circle>: "),
                      Text(35, "+=counter-clockwise, -=clockwise"));
        request = InputRequest{};
        request.flags = kInputAllowEmpty | kInputCallerPrompt;
        request.prompt = prompt;
        got = InputGetAngleChecked(&request, &included);
        if (got == kInputEmpty) included = kFullTurn;
        if (got != kInputOk && got != kInputEmpty) {
            End(&f);
            return kNullObjectId;
        }
    } else {
        if (!TakePair(curves)) return kNullObjectId;
        if (angles) {
            start = angles->start;
            included = angles->included;
        }
    }
    ObjectId result = kNullObjectId;
    Path path, axisPath;
    Divided d, axis;
    const int density1 = Density(kHeaderPosSurfaceDensity1);
    bool ok = StreamOpen() && PathOf(g_picked[0].id, pathUse, &path) == 0 &&
              PathOf(g_picked[1].id, axisUse, &axisPath) == 0;
    ok = ok && Divide(path, Density(kHeaderPosSurfaceDensity2), 1, nullptr, &d);
    ok = ok && Divide(axisPath, 1, 0, PickPoint(1), &axis);
    if (ok) {
        const Point3 base = axis.reversed ? axisPath.Last() : axisPath.First();
        const Point3 tip = axis.reversed ? axisPath.First() : axisPath.Last();
        double u[3];
        if (UnitDirection(u, base.Data(), tip.Data()) != 0) ok = false;
        const Vector3 a(u[0], u[1], u[2]);
        const int full = std::fabs(included - kFullTurn) < kSurfaceAngleTolerance;
        const double end = start + included;
        const int m = full ? density1 : density1 + 1;
        std::int16_t flags = kSurfaceMeshFlag;
        if (full) flags |= kSurfaceClosedM;
        if (path.closed) flags |= kSurfaceClosedN;
        if (ok && WireframeOn()) {
            // A circle (full turn) or an arc about the axis through each division point of the path.
            const int index = WireBlockBegin(&f);
            bool w = index >= 0;
            Transform34 toObject{};
            TransformToNormal(&toObject, &a);
            for (int j = 0; w && j < d.count; ++j) {
                const Point3 p = d.At(j);
                const double along = (p.x - base.x) * a.x + (p.y - base.y) * a.y + (p.z - base.z) * a.z;
                const Point3 c(base.x + along * a.x, base.y + along * a.y, base.z + along * a.z);
                const double radius = Dist(p, c);
                if (radius <= kSurfaceJoinTolerance) continue;
                Point3 lp, lc;
                TransformPoint(&lp, &p, &toObject, 1);
                TransformPoint(&lc, &c, &toObject, 1);
                const double phi = std::atan2(lp.y - lc.y, lp.x - lc.x);
                const double lo = included >= 0 ? start : end, hi = included >= 0 ? end : start;
                w = WireArc(&f, c, a, radius, phi + lo, phi + hi, full);
            }
            IgnoreResult(WireBlockEnd(&f, index, w));
            ok = false;
        }
        if (ok)
            result = WriteMesh(&f, m, d.count, flags, [&](int k, int j) {
                const double angle = start + k * (end - start) / density1;
                double rows[2][3];
                AxisRotationRows(rows, &a, std::sin(angle), std::cos(angle));
                // The third row completes the rotation: row 0 x row 1.
                const double r2[3] = {rows[0][1] * rows[1][2] - rows[0][2] * rows[1][1],
                                      rows[0][2] * rows[1][0] - rows[0][0] * rows[1][2],
                                      rows[0][0] * rows[1][1] - rows[0][1] * rows[1][0]};
                const Point3 p = d.At(j);
                const double q[3] = {p.x - base.x, p.y - base.y, p.z - base.z};
                // Row-vector form: q' = q R.
                Point3 out;
                out.x = base.x + q[0] * rows[0][0] + q[1] * rows[1][0] + q[2] * r2[0];
                out.y = base.y + q[0] * rows[0][1] + q[1] * rows[1][1] + q[2] * r2[1];
                out.z = base.z + q[0] * rows[0][2] + q[1] * rows[1][2] + q[2] * r2[2];
                return out;
            });
    }
    End(&f);
    return result;
}

// ---- Edge surface -----------------------------------------------------------------------------------------

ObjectId MeshEdgeSurface(void*) {
    if (StartCheck() != 0) return kNullObjectId;
    Frame f;
    Begin(&f, 1);
    const int usable = kUseLine | kUseArc | kUsePolyline | kUseOpenOnly | kUseObject;
    for (int i = 0; i < 4; ++i) {
        char prompt[256];
        std::snprintf(prompt, sizeof prompt, Text(37, "Select edge %d: "), i + 1);
        if (PickCurve(i, prompt, usable, 38, "An edge must be a line, an arc or an open polyline.\n", 39,
                      "That edge is already picked.\n") != 0) {
            End(&f);
            return kNullObjectId;
        }
    }
    for (int i = 0; i < 4; ++i) PickMarker(i, 2);
    ObjectId result = kNullObjectId;
    Path path[4];
    bool ok = StreamOpen();
    for (int i = 0; ok && i < 4; ++i) ok = PathOf(g_picked[i].id, usable, &path[i]) == 0;
    if (!ok) {
        End(&f);
        return kNullObjectId;
    }
    // Loop order: from edge 0, each next edge starts (or, reversed, ends) where the current one ends.
    int order[4] = {0, -1, -1, -1};
    int rev[4] = {0, 0, 0, 0};
    int used[4] = {1, 0, 0, 0};
    for (int k = 1; k < 4 && ok; ++k) {
        const int cur = order[k - 1];
        const Point3 endPoint = rev[cur] ? path[cur].First() : path[cur].Last();
        int found = -1;
        for (int e = 1; e < 4; ++e) {
            if (used[e]) continue;
            const int byStart = Dist(path[e].First(), endPoint) < kSurfaceJoinTolerance;
            const int byEnd = Dist(path[e].Last(), endPoint) < kSurfaceJoinTolerance;
            if (!byStart && !byEnd) continue;
            if (found >= 0) {
                // A second edge would join here: the loop is ambiguous.
                char text[160];
                std::snprintf(text, sizeof text,
                              byStart ? Text(40, "Edge %d touches more than one edge at its start.\n")
                                      : Text(41, "Edge %d touches more than one edge at its end.\n"),
                              e + 1);
                ConsolePrint("%s", text);
                ok = false;
                break;
            }
            found = e;
            rev[e] = byStart ? 0 : 1;
        }
        if (!ok) break;
        if (found < 0) {
            char text[160];
            std::snprintf(text, sizeof text, Text(42, "Edge %d does not touch another edge.\n"), cur + 1);
            ConsolePrint("%s", text);
            ok = false;
            break;
        }
        order[k] = found;
        used[found] = 1;
    }
    if (ok) {
        // The loop closes: the last edge's end meets edge 0's start.
        const int last = order[3];
        const Point3 endPoint = rev[last] ? path[last].First() : path[last].Last();
        if (Dist(endPoint, path[0].First()) >= kSurfaceJoinTolerance) {
            char text[160];
            std::snprintf(text, sizeof text, Text(42, "Edge %d does not touch another edge.\n"), last + 1);
            ConsolePrint("%s", text);
            ok = false;
        }
    }
    if (ok) {
        // Renumbered into opposite pairs: loop edges 0 and 2 (v = 0 and v = 1), 1 and 3 (u = 1 and u = 0).
        int density1 = Density(kHeaderPosSurfaceDensity1), density2 = Density(kHeaderPosSurfaceDensity2);
        // Wireframe: both densities a third (at least 1); each line has count points, count the larger
        // reduced density times the segment setting (0 is replaced by 8 with a message).
        const bool wire = WireframeOn();
        int reduced1 = 0, reduced2 = 0, count = 0;
        if (wire) {
            reduced1 = std::max(1, density1 / 3);
            reduced2 = std::max(1, density2 / 3);
            int segments = HeaderValue(kHeaderPosSurfaceSegments, kSurfaceSegmentsDefault);
            if (segments == 0) {
                ConsolePrint("%s", Text(36, "The segment setting was 0: 8 is used.\n"));
                segments = kSurfaceSegmentsDefault;
                if (HeaderLegacyCopy* copy = Header()) copy->values[kHeaderPosSurfaceSegments] = segments;
            }
            count = std::min(kSurfaceDensityMax, std::max(reduced1, reduced2) * std::abs(segments));
            density1 = density2 = count;
        }
        Divided e[4];
        // E0: loop edge 0 in loop direction (P00 to P10); E1: loop edge 2 against it (P01 to P11);
        // E2: loop edge 1 in loop direction (P10 to P11); E3: loop edge 3 against it (P00 to P01).
        const int src[4] = {order[0], order[2], order[1], order[3]};
        const int against[4] = {0, 1, 0, 1};
        for (int k = 0; ok && k < 4; ++k) {
            ok = Divide(path[src[k]], k < 2 ? density1 : density2, 0, nullptr, &e[k]);
            e[k].reversed = static_cast<std::int16_t>(rev[src[k]] ^ against[k]);
        }
        if (ok) {
            // Corners: C0 = P00, C1 = P11, C2 = P10, C3 = P01 (the starts of the edges in loop order).
            const Point3 c0 = e[0].At(0), c2 = e[2].At(0), c1 = e[2].At(density2), c3 = e[1].At(0);
            auto patch = [&](int K, int M) {
                const double lu = SurfaceBlendWeight(static_cast<double>(K) / density1);
                const double lv = SurfaceBlendWeight(static_cast<double>(M) / density2);
                const Point3 e0 = e[0].At(K), e1 = e[1].At(K), e2 = e[2].At(M), e3 = e[3].At(M);
                auto coord = [&](double Point3::*c) {
                    return (1 - lu) * (e2.*c - (1 - lv) * (c1.*c) - lv * (c2.*c)) +
                           (1 - lv) * (e1.*c - lu * (c3.*c)) + lv * (e0.*c - lu * (c0.*c)) + lu * (e3.*c);
                };
                return Point3(coord(&Point3::x), coord(&Point3::y), coord(&Point3::z));
            };
            if (wire) {
                // The four edges, then 3-D polylines along lines of constant u and of constant v.
                const int index = WireBlockBegin(&f);
                bool w = index >= 0;
                for (int k = 0; w && k < 4; ++k) w = WirePath(&f, path[k], Point3());
                for (int K = 0; w && K <= reduced1; ++K) {
                    std::vector<Point3> line;
                    for (int M = 0; M <= count; ++M) line.push_back(patch(K * count / reduced1, M));
                    w = WirePolyline3d(&f, line);
                }
                for (int M = 0; w && M <= reduced2; ++M) {
                    std::vector<Point3> line;
                    for (int K = 0; K <= count; ++K) line.push_back(patch(K, M * count / reduced2));
                    w = WirePolyline3d(&f, line);
                }
                IgnoreResult(WireBlockEnd(&f, index, w));
            } else {
                result = WriteMesh(&f, density1 + 1, density2 + 1, kSurfaceMeshFlag, patch);
            }
        }
    }
    End(&f);
    return result;
}

}  // namespace drafter
