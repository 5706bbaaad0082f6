// BREAK (break_command.h).
#include "commands/modify/break_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands/common/entity_prep.h"
#include "commands/modify/curve_records.h"
#include "commands/modify/offset_command.h"
#include "editing/undo_log.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "display/entity_draw.h"
#include "display/entity_redraw.h"
#include "display/polyline_walk.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/object_entity_ops.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/object_base.h"
#include "foundation/status.h"
#include "geometry/scalar_math.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"

namespace drafter {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// A squared distance, to be compared with Dist2 and not with a plain length. BreakCommand sets it
// for the run, and PolylineBreakAt replaces it for the length of its own work.
double g_tolerance = 0.0;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kBreakGroup, item, fallback);
}

// The root is left out because the tolerances it is compared with are squared as well.
double Dist2(const Point3& a, const Point3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Takes x and y alone, so both points must be in the same planar frame, such as that of the circle
// or arc.
double Angle(const Point3& from, const Point3& to) {
    return NormalizeAngle(std::atan2(to.y - from.y, to.x - from.x));
}


// Appends the prepared record as it stands (no UCS conversion) and draws it → its id or null.
ObjectId AppendAsIs() {
    // The record must have been prepared by EntityPrepareLike and filled in by the caller. A
    // failed append returns null and draws nothing.
    if (EntityAppendToSpace() != 0) return kNullObjectId;
    const ObjectId id = CurrentEntityId();
    IgnoreResult(DrawCurrentEntity());
    return id;
}

// The loaded entity changed in place: its old image erased, the record (changed by change) committed and
// drawn.
template <typename F>
void ChangeInPlace(F change) {
    // The order matters: the image is erased while the record still has the old geometry, and
    // drawn after the commit with the new one. The callback gets the shared record itself, so
    // callers copy old values they need later beforehand.
    CurrentEntityErase();
    change(EntityRecord());
    IgnoreResult(CurrentObjectCommit());
    IgnoreResult(DrawCurrentEntity());
}

// Takes the loaded entity out of the drawing: the write-back of the record leaves it in place, so the
// break erases it itself (off the screen, then from the drawing).
void RemoveLoaded(ObjectId id) {
    // Loads the entity again by id after erasing its image, so callers may release it before
    // calling. If it cannot be loaded, the drawing is not changed.
    EntityErase(id);
    if (EntityLoadById(id) != 0) return;
    CurrentEntityDbErase();
    IgnoreResult(CurrentObjectRelease());
}

// The offset of an angle from start within a sweep: beyond the sweep, the nearer end.
double OffsetInSweep(double angle, double start, double sweep) {
    // fmod keeps the sign of its first operand, hence the added turn. With start 0 and a sweep of
    // 90 degrees, an angle of 180 is 90 past the end and 180 short of the start, so it gives 90;
    // an angle of 300 gives 0.
    double o = std::fmod(angle - start, kTwoPi);
    if (o < 0) o += kTwoPi;
    if (o > sweep) o = (o - sweep < kTwoPi - o) ? sweep : 0.0;
    return o;
}

// ---- Polyline records
// --------------------------------------------------------------------------------------

struct LoadedPolyline {
    EntityProperties props;
    std::int16_t flags = 0;
    std::vector<PolylinePieceVertex> vertices;
    // True when the header was a polyline and at least two vertices were read; the other fields
    // may be used only then.
    bool ok = false;
};

LoadedPolyline PolylineLoad(ObjectId id) {
    LoadedPolyline out;
    if (EntityLoadById(id) != 0 || EntityRecord().TypeCode != kTypeCodePolyline) return out;
    // Properties and flags are taken before the vertices are read, because that reading overwrites
    // the shared record the header was loaded into.
    out.props = EntityPropertiesOf(EntityRecord());
    out.flags = EntityRecord().PolylineFlags;
    PolylineVerticesRead(&out.vertices);
    IgnoreResult(CurrentObjectRelease());
    out.ok = out.vertices.size() >= 2;
    return out;
}

// Appends a piece as a new open polyline with the properties → its header id.
ObjectId PieceAppend(const LoadedPolyline& from, const std::vector<PolylinePieceVertex>& piece,
                     int keepClosed = 0) {
    if (piece.size() < 2) return kNullObjectId;
    const bool threeD = (from.flags & kBreakPolyline3D) != 0;
    EntityPrepareLike(kTypeCodePolyline, from.props);
    EntityRecord().EntitiesFollow = 1;
    // The closed bit stays only when the caller asks for it. The fit bits go in both cases, since
    // the vertices written below carry no flag but the 3D one.
    const std::int16_t cleared = keepClosed ? kBreakPolylineFitFlags : (kBreakPolylineClosed | kBreakPolylineFitFlags);
    EntityRecord().PolylineFlags = static_cast<std::int16_t>(from.flags & ~cleared);
    if (EntityAppendToSpace() != 0) return kNullObjectId;
    // The append writes the record back and lets the entity go: the reader still stands on it.
    const ObjectId header = EntityReaderPosition().id;
    // Header, vertices and sequence end are appended strictly in this order, as the following
    // records belong to the header before them. Each one is prepared afresh, because an append
    // uses up the shared record.
    for (const PolylinePieceVertex& v : piece) {
        EntityPrepareLike(kTypeCodeVertex, from.props);
        LegacyEntityRecord& r = EntityRecord();
        r.P2 = v.point;
        r.VertexStartWidth = v.startWidth;
        r.VertexEndWidth = v.endWidth;
        r.Bulge = v.bulge;
        r.VertexFlags = threeD ? kVertexFlag3D : 0;
        IgnoreResult(EntityAppendToSpace());
    }
    EntityPrepareLike(kTypeCodeSeqEnd, from.props);
    IgnoreResult(EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());
    return header;
}

// The common cut of both polyline kinds: the points in the polyline's storage frame.
void PolylineBreakAt(const PickRecord* pick, const Point3& first, const Point3& second, bool threeD) {
    // Both points are moved to the nearest places on the polyline and measured as lengths from its
    // start. A closed polyline is then cut by those lengths, an open one by the foot points
    // themselves.
    const ObjectId id = pick->entity;
    const LoadedPolyline loaded = PolylineLoad(id);
    if (!loaded.ok) return;
    // The squared tolerance of the calling command is put back on each way out below; a new return
    // must do the same.
    const double saved = g_tolerance;
    g_tolerance = BreakToleranceFor(kPolylineBreakToleranceFactor);
    const bool closed = (loaded.flags & kBreakPolylineClosed) != 0;
    const double total = PolylinePieceLength(loaded.vertices, closed, threeD);
    double p1 = 0.0, p2 = 0.0;
    Point3 f1, f2;
    PolylineFootPoint(loaded.vertices, closed, threeD, first, &p1, &f1);
    PolylineFootPoint(loaded.vertices, closed, threeD, second, &p2, &f2);
    const Point3& start = loaded.vertices.front().point;
    const Point3 end = closed ? start : loaded.vertices.back().point;
    auto atEnd = [&](const Point3& f) {
        return Dist2(f, start) < g_tolerance || Dist2(f, end) < g_tolerance;
    };
    // The polyline is left as it is here. The error flag set below is what turns BreakCommand's
    // result into kInputCancel.
    if (!closed && atEnd(f1) && atEnd(f2)) {
        MessagePrint(MsgTextOr(kPolylineBreakGroup, 1,
                               "Both break points lie at the ends of the polyline: nothing to keep.\n"));
        CommandErrorFlag() = 1;
        g_tolerance = saved;
        return;
    }
    // From here on p1 is the nearer place to the start, whichever point was given first. So a
    // closed polyline loses the part between the points that does not pass its start vertex.
    if (p2 < p1) {
        std::swap(p1, p2);
        std::swap(f1, f2);
    }
    if (closed) {
        // One piece runs from the far foot point through the start to the near one.
        std::vector<PolylinePieceVertex> piece;
        // With a total of 40 and places 10 and 30, the kept piece runs from 30 to 50, through the
        // start at 40. Equal places keep the full length and merely open the polyline there.
        // Places a whole length apart leave the piece empty, and nothing is appended.
        if (p2 - p1 < total) piece = PolylinePiece(loaded.vertices, true, threeD, p2, p1 + total);
        PolylineRemove(id);
        const ObjectId made = PieceAppend(loaded, piece);
        if (made != kNullObjectId) DrawEntityWithSubentities(made, 1);
        g_tolerance = saved;
        return;
    }
    // Open polylines: the pieces before the near foot point and after the far one, by the piece copy.
    const double savedMatch = CurveMatchTolerance();
    CurveMatchTolerance() = g_tolerance;
    // A flag of 0 means that side is not cut and its point is ignored. cut(0, f1, 1, f1) runs from
    // the first vertex to f1, and cut(1, f2, 0, f2) from f2 to the last vertex.
    auto cut = [&](int startFlag, const Point3& from, int endFlag, const Point3& to) {
        return threeD ? PolylineFindSegment(id, startFlag, from, endFlag, to)
                      : PolylineFindSegment2D(id, startFlag, from.x, from.y, endFlag, to.x, to.y);
    };
    std::vector<ObjectId> made;
    if (Dist2(f1, start) < g_tolerance) {
        made.push_back(cut(1, f2, 0, f2));
    } else if (Dist2(f2, end) < g_tolerance) {
        made.push_back(cut(0, f1, 1, f1));
    } else {
        made.push_back(cut(0, f1, 1, f1));
        made.push_back(cut(1, f2, 0, f2));
    }
    CurveMatchTolerance() = savedMatch;
    // The original goes after the cuts, because each cut loads it again from the drawing. The
    // pieces are drawn last, once its image has been erased.
    PolylineRemove(id);
    for (const ObjectId piece : made)
        if (piece != kNullObjectId) DrawEntityWithSubentities(piece, 1);
    g_tolerance = saved;
}

// ---- Entity kinds
// --------------------------------------------------------------------------------------------

void BreakLine(ObjectId id, const Point3& w1, const Point3& w2) {
    // Works in world coordinates, unlike the planar kinds. The end points are copied, since r
    // refers to the shared record that the changes below overwrite.
    LegacyEntityRecord& r = EntityRecord();
    const Point3 e1 = r.P1, e2 = r.P2;
    const Vector3 d{e2.x - e1.x, e2.y - e1.y, e2.z - e1.z};
    const double len2 = d.x * d.x + d.y * d.y + d.z * d.z;
    auto project = [&](const Point3& p) {
        // Unsuitable() has refused lines of zero length, so len2 is above zero. On a line from
        // (0,0,0) to (10,0,0), the point (12,3,0) gives 120 / 100 = 1.2, clamped to 1, which is
        // the far end.
        double t = ((p.x - e1.x) * d.x + (p.y - e1.y) * d.y + (p.z - e1.z) * d.z) / len2;
        t = std::clamp(t, 0.0, 1.0);
        return std::pair<double, Point3>{t, Point3{e1.x + t * d.x, e1.y + t * d.y, e1.z + t * d.z}};
    };
    auto a = project(w1), b = project(w2);
    if (b.first < a.first) std::swap(a, b);
    const Point3 b1 = a.second, b2 = b.second;
    const bool b1AtE1 = Dist2(b1, e1) < g_tolerance;
    const bool b2AtE2 = Dist2(b2, e2) < g_tolerance;
    // The gap covers the whole line, so nothing remains of it.
    if (b1AtE1 && b2AtE2) {
        IgnoreResult(CurrentObjectRelease());
        RemoveLoaded(id);
        return;
    }
    // Nothing is left before the gap: the same entity is shortened from its first end and no
    // second line is made.
    if (b1AtE1) {
        ChangeInPlace([&](LegacyEntityRecord& x) { x.P1 = b2; });
        return;
    }
    const EntityProperties props = EntityPropertiesOf(EntityRecord());
    const EntityTypeCode type = r.TypeCode;
    // The existing entity becomes the part before the gap, and the part behind it is a new entity
    // with the same properties. Two equal points inside the line therefore split it into two lines
    // that touch.
    ChangeInPlace([&](LegacyEntityRecord& x) { x.P2 = b1; });
    if (!b2AtE2) {
        IgnoreResult(CurrentObjectRelease());
        EntityPrepareLike(type, props);
        EntityRecord().P1 = b2;
        EntityRecord().P2 = e2;
        IgnoreResult(AppendAsIs());
    }
}

// The arc that stays runs counter-clockwise from the second point to the first, so the order of
// the points chooses the removed part. With the first at 0 degrees and the second at 90, the arc
// goes from 90 round to 0 and the first quarter disappears.
void BreakCircle(const Point3& q1, const Point3& q2) {
    LegacyEntityRecord& r = EntityRecord();
    const double start = Angle(r.Center, q2);
    const double end = Angle(r.Center, q1);
    double diff = std::fabs(start - end);
    // The shorter way round counts: 359 and 1 degrees differ by 358 before this line and by 2
    // after it.
    diff = std::min(diff, kTwoPi - diff);
    if (diff < kBreakAngleTolerance) {
        MessagePrint(Text(10, "The two break points coincide on the circle: nothing broken.\n"));
        return;
    }
    // The entity keeps its centre and radius and changes its type in place, so no new entity is
    // appended.
    ChangeInPlace([&](LegacyEntityRecord& x) {
        x.TypeCode = kTypeCodeArc;
        x.StartAngle = start;
        x.EndAngle = end;
    });
}

void BreakArc(ObjectId id, const Point3& q1, const Point3& q2) {
    LegacyEntityRecord& r = EntityRecord();
    const double s = r.StartAngle;
    // Arcs run counter-clockwise and may pass angle zero: from 270 to 90 degrees the difference is
    // -180, and the sweep becomes 180. Equal angles count as a full turn.
    double sweep = r.EndAngle - s;
    if (sweep <= 0) sweep += kTwoPi;
    double o1 = OffsetInSweep(Angle(r.Center, q1), s, sweep);
    double o2 = OffsetInSweep(Angle(r.Center, q2), s, sweep);
    // Offsets within the break tolerance of an end are that end.
    const double angular = r.Radius > 0 ? std::sqrt(g_tolerance) / r.Radius : 0.0;
    for (double* o : {&o1, &o2}) {
        if (*o < angular) *o = 0.0;
        if (sweep - *o < angular) *o = sweep;
    }
    // Unlike on a circle, the order of the points has no effect, because the gap lies between the
    // two offsets inside the sweep.
    const double lo = std::min(o1, o2), hi = std::max(o1, o2);
    // These are copied now, because r refers to the shared record and preparing the second arc
    // overwrites it.
    const EntityProperties props = EntityPropertiesOf(EntityRecord());
    const Point3 centre = r.Center;
    const double radius = r.Radius;
    // The exact comparison works because offsets near the start were set to exactly 0 above. With
    // nothing before the gap the original is removed, and what lies behind it becomes a new arc.
    if (lo == 0.0) {
        IgnoreResult(CurrentObjectRelease());
        RemoveLoaded(id);
    } else {
        ChangeInPlace([&](LegacyEntityRecord& x) { x.EndAngle = NormalizeAngle(s + lo); });
    }
    // An offset near the end was set to exactly sweep, so this skips a sliver behind the gap.
    if (hi < sweep) {
        IgnoreResult(CurrentObjectRelease());
        EntityPrepareLike(kTypeCodeArc, props);
        EntityRecord().Center = centre;
        EntityRecord().Radius = radius;
        EntityRecord().StartAngle = NormalizeAngle(s + hi);
        EntityRecord().EndAngle = NormalizeAngle(s + sweep);
        IgnoreResult(AppendAsIs());
    }
}

// A trace's long sides run from corner 1 to corner 3 and from corner 2 to corner 4.
void BreakTrace(ObjectId id, const Point3& q1, const Point3& q2) {
    LegacyEntityRecord& r = EntityRecord();
    // The corners are copied because both pieces are built from the old shape, after the record
    // has been changed.
    const Point3 c[4] = {r.P1, r.P2, r.P3, r.P4};
    auto param = [](const Point3& a, const Point3& b, const Point3& p) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        // The fraction of the point's projection along a long side. Unsuitable() has refused
        // traces with a long side of zero length, so the divisor is above zero.
        const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
        return std::clamp(t, 0.0, 1.0);
    };
    auto at = [](const Point3& a, const Point3& b, double t) {
        return Point3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
    };
    // Each break point is projected on both long sides, as the sides may differ in length and
    // direction. The cut ends of the pieces join the two projections.
    double n1 = param(c[0], c[2], q1), n2 = param(c[1], c[3], q1);
    double f1 = param(c[0], c[2], q2), f2 = param(c[1], c[3], q2);
    // The points are ordered by the sum of their two fractions, so that both sides swap together.
    // Near values 0.7 and 0.6 against far values 0.2 and 0.3 compare 0.5 with 1.3 and change
    // places.
    if (f1 + f2 < n1 + n2) {
        std::swap(n1, f1);
        std::swap(n2, f2);
    }
    const EntityProperties props = EntityPropertiesOf(EntityRecord());
    if (n1 == 0.0 && n2 == 0.0) {
        IgnoreResult(CurrentObjectRelease());
        RemoveLoaded(id);
    } else {
        ChangeInPlace([&](LegacyEntityRecord& x) {
            // The near piece keeps corners 1 and 2, and its far corners move back to the first
            // cut.
            x.P3 = at(c[0], c[2], n1);
            x.P4 = at(c[1], c[3], n2);
        });
    }
    // One side with something left is enough for a far piece. It may then come to a point on the
    // other side, where both corners coincide.
    if (f1 < 1.0 || f2 < 1.0) {
        IgnoreResult(CurrentObjectRelease());
        EntityPrepareLike(kTypeCodeTrace, props);
        EntityRecord().P1 = at(c[0], c[2], f1);
        EntityRecord().P2 = at(c[1], c[3], f2);
        EntityRecord().P3 = c[2];
        EntityRecord().P4 = c[3];
        IgnoreResult(AppendAsIs());
    }
}

// The suitability of the loaded entity → 0, or the message item that refuses it.
int Unsuitable() {
    // The results 3 and 5 are the message items that BreakCommand prints. The size tests also
    // protect the break functions, which divide by these lengths and radii.
    const LegacyEntityRecord& r = EntityRecord();
    switch (r.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodeOldLine:
            return Dist2(r.P1, r.P2) > 0.0 ? 0 : 5;
        case kTypeCodeCircle:
        case kTypeCodeArc:
            return r.Radius > 0.0 ? 0 : 5;
        case kTypeCodeTrace: {
            const double a = std::hypot(r.P4.x - r.P2.x, r.P4.y - r.P2.y);
            const double b = std::hypot(r.P3.x - r.P1.x, r.P3.y - r.P1.y);
            return a > 0.0 && b > 0.0 ? 0 : 5;
        }
        case kTypeCodeBlockRef:
            return 3;
        case kTypeCodePolyline: {
            const std::int16_t flags = r.PolylineFlags;
            // Of the bits in the unsuitable mask, the 3D bit is accepted when it stands alone;
            // another one, or the 3D bit together with another, refuses the polyline.
            if ((flags & kBreakPolylineUnsuitable) &&
                !((flags & kBreakPolylineUnsuitable) == kBreakPolyline3D))
                return 5;
            return PolylineLength(0) > 0.0 ? 0 : 5;
        }
        case kTypeCodeObjectEntity:
            return CurrentObjectIsCurve() && !CurrentObjectIsLeader() && !CurrentObjectIsMultiline() ? 0 : 5;
        default:
            return 5;
    }
}

}  // namespace

// Hands out the variable itself, so a caller can change it; the value is a squared length.
double& BreakTolerance() {
    return g_tolerance;
}

// The size of a pixel in drawing units times the factor, squared for use with Dist2. At 0.1 units
// per pixel and a factor of 5 the result is 0.25. The smaller pixel side is used when they differ.
// With no viewport and no view the result is 0, which the strict comparisons against it cannot
// meet.
double BreakToleranceFor(double factor) {
    double pixel = 0.0;
    if (CurrentViewport) {
        pixel =
            std::fmin(std::fabs(CurrentViewport->unitsPerPixelX), std::fabs(CurrentViewport->unitsPerPixelY));
    } else if (const ViewportGeometry* view = CurrentViewportGeometry()) {
        // Without a viewport, the height of the view is spread over the screen's lines, whose
        // count is one more than the highest line number.
        pixel = std::fabs(view->viewSize) / (ScreenMaxY() + 1);
    }
    const double t = pixel * factor;
    return t * t;
}

// The reader must stand on the polyline's header. Reading ends at the first record that is no
// vertex, normally the sequence end, and the vertices are added to what the vector already holds.
void PolylineVerticesRead(std::vector<PolylinePieceVertex>* out) {
    while (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeVertex) {
        const LegacyEntityRecord& r = EntityRecord();
        // Vertices with this flag are not points of the drawn curve; taken in, they would bend the
        // measured path.
        if (r.VertexFlags & kBreakVertexFrame) continue;
        PolylinePieceVertex v;
        v.point = r.P2;
        v.startWidth = r.VertexStartWidth;
        v.endWidth = r.VertexEndWidth;
        v.bulge = r.Bulge;
        out->push_back(v);
    }
}

// The bulge is the tangent of a quarter of the arc's angle, positive for counter-clockwise. 3D
// segments are treated as straight whatever their bulge, and measured with z.
PolylineSegmentRecord PolylineSegmentRecordOf(const Point3& a, const Point3& b, double bulge, bool threeD) {
    PolylineSegmentRecord s;
    s.a = a;
    s.b = b;
    s.bulge = threeD ? 0.0 : bulge;
    const double chord = threeD ? std::sqrt(Dist2(a, b)) : std::hypot(b.x - a.x, b.y - a.y);
    // A zero chord is handled as a straight segment of length 0, since the arc formulas below
    // divide by the chord.
    if (s.bulge == 0.0 || chord == 0.0) {
        s.bulge = 0.0;
        s.length = chord;
        return s;
    }
    const double theta = 4.0 * std::atan(s.bulge);  // signed
    s.radius = chord / (2.0 * std::sin(std::fabs(theta) / 2.0));
    // The centre lies on the chord's left for a counter-clockwise arc of less than half a turn.
    const double offset = chord * (1.0 - s.bulge * s.bulge) / (4.0 * s.bulge);
    const double nx = -(b.y - a.y) / chord, ny = (b.x - a.x) / chord;
    s.centre = Point3{(a.x + b.x) / 2 + nx * offset, (a.y + b.y) / 2 + ny * offset, a.z};
    s.startAngle = std::atan2(a.y - s.centre.y, a.x - s.centre.x);
    s.sweep = theta;
    s.length = std::fabs(theta) * s.radius;
    return s;
}

// Lengths outside the segment are clamped to its ends, and a segment of no length returns its
// start. An arc takes its z from the start vertex.
Point3 PolylineSegmentPointAt(const PolylineSegmentRecord& s, double along) {
    if (s.length <= 0.0) return s.a;
    const double f = std::clamp(along / s.length, 0.0, 1.0);
    if (s.bulge == 0.0)
        return Point3{s.a.x + f * (s.b.x - s.a.x), s.a.y + f * (s.b.y - s.a.y), s.a.z + f * (s.b.z - s.a.z)};
    const double angle = s.startAngle + f * s.sweep;
    return Point3{s.centre.x + s.radius * std::cos(angle), s.centre.y + s.radius * std::sin(angle), s.a.z};
}

// Gives the nearest point on the segment, its length from the segment's start and the squared
// distance to p. In the 2D case z takes no part in the choice or in the distance.
void BreakProjectOnSegment(const PolylineSegmentRecord& s, const Point3& p, bool threeD, Point3* foot,
                           double* along, double* distance2) {
    if (s.bulge == 0.0) {
        const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, dz = threeD ? s.b.z - s.a.z : 0.0;
        const double len2 = dx * dx + dy * dy + dz * dz;
        double t =
            len2 > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy + (threeD ? (p.z - s.a.z) * dz : 0.0)) / len2
                     : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        *along = t * s.length;
    } else {
        // The angle of p from the start, in the arc's sense, within its sweep (beyond it: the nearer end).
        const double phi = std::atan2(p.y - s.centre.y, p.x - s.centre.x);
        // Measuring in the arc's own sense makes the offset grow from start to end for clockwise
        // arcs too, so one comparison with the positive sweep serves both.
        const double sense = s.sweep > 0 ? 1.0 : -1.0;
        double d = std::fmod(sense * (phi - s.startAngle), kTwoPi);
        if (d < 0) d += kTwoPi;
        const double sweep = std::fabs(s.sweep);
        // Past the end of the arc, the end with the smaller remaining angle is taken, by the same
        // rule as in OffsetInSweep.
        if (d > sweep) d = (d - sweep < kTwoPi - d) ? sweep : 0.0;
        *along = d * s.radius;
    }
    *foot = PolylineSegmentPointAt(s, *along);
    const double dx = foot->x - p.x, dy = foot->y - p.y, dz = threeD ? foot->z - p.z : 0.0;
    *distance2 = dx * dx + dy * dy + dz * dz;
}

// The point is dropped along the normal, and its own height is replaced by the elevation. Where
// the frame equals the world axes, (3,4,9) at elevation 2 becomes (3,4,2).
Point3 BreakProjectToPlane(const Point3& world, const double normal[3], double elevation) {
    Transform34 t;
    const Vector3 n{normal[0], normal[1], normal[2]};
    TransformFromNormal(&t, &n);
    // The frame is a rotation: its transpose takes world into the plane's coordinates.
    Point3 out{t.m[0][0] * world.x + t.m[1][0] * world.y + t.m[2][0] * world.z,
               t.m[0][1] * world.x + t.m[1][1] * world.y + t.m[2][1] * world.z, elevation};
    return out;
}

// The reverse of BreakProjectToPlane for a point on the plane. The elevation must be in plane.z,
// because it is multiplied by the normal's column.
Point3 BreakPlaneToWorld(const Point3& plane, const double normal[3]) {
    Transform34 t;
    const Vector3 n{normal[0], normal[1], normal[2]};
    TransformFromNormal(&t, &n);
    return Point3{t.m[0][0] * plane.x + t.m[0][1] * plane.y + t.m[0][2] * plane.z,
                  t.m[1][0] * plane.x + t.m[1][1] * plane.y + t.m[1][2] * plane.z,
                  t.m[2][0] * plane.x + t.m[2][1] * plane.y + t.m[2][2] * plane.z};
}

// The position is the length from the start of the polyline, in the measure of PolylinePieceLength
// and PolylinePiece, so the results can be passed on to them.
void PolylineFootPoint(const std::vector<PolylinePieceVertex>& v, bool closed, bool threeD, const Point3& p,
                       double* position, Point3* foot) {
    double best = -1.0, before = 0.0;
    *position = 0.0;
    *foot = v.empty() ? p : v.front().point;
    const std::size_t segments = closed ? v.size() : v.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const PolylineSegmentRecord s =
            PolylineSegmentRecordOf(v[i].point, v[(i + 1) % v.size()].point, v[i].bulge, threeD);
        Point3 f;
        double along = 0.0, d2 = 0.0;
        BreakProjectOnSegment(s, p, threeD, &f, &along, &d2);
        // The negative best marks the first pass. The strict comparison lets the earlier segment
        // win a tie, as at a vertex shared by two segments.
        if (best < 0.0 || d2 < best) {
            best = d2;
            *position = before + along;
            *foot = f;
        }
        before += s.length;
    }
}

// A closed polyline counts the segment back to its first vertex: the four corners of a square with
// side 10 give 40 closed and 30 open.
double PolylinePieceLength(const std::vector<PolylinePieceVertex>& v, bool closed, bool threeD) {
    double total = 0.0;
    const std::size_t segments = closed ? v.size() : v.size() - 1;
    for (std::size_t i = 0; i < segments && !v.empty(); ++i)
        total += PolylineSegmentRecordOf(v[i].point, v[(i + 1) % v.size()].point, v[i].bulge, threeD).length;
    return total;
}

// Cuts by length and not by points. For a closed polyline the end may lie beyond the total: on a
// square of side 10, from 30 to 50 gives vertex 4, vertex 1 and a last point at vertex 2. An end
// not beyond the start gives an empty piece.
std::vector<PolylinePieceVertex> PolylinePiece(const std::vector<PolylinePieceVertex>& v, bool closed,
                                               bool threeD, double from, double to) {
    std::vector<PolylinePieceVertex> out;
    if (v.size() < 2 || to <= from) return out;
    const std::size_t segments = closed ? v.size() : v.size() - 1;
    // A closed polyline's segments run round twice, so that a piece may pass its start.
    const std::size_t walk = closed ? 2 * segments : segments;
    double before = 0.0;
    for (std::size_t k = 0; k < walk; ++k) {
        const std::size_t i = k % segments;
        const PolylinePieceVertex& va = v[i];
        const PolylinePieceVertex& vb = v[(i + 1) % v.size()];
        const PolylineSegmentRecord s = PolylineSegmentRecordOf(va.point, vb.point, va.bulge, threeD);
        const double segStart = before, segEnd = before + s.length;
        before = segEnd;
        // Segments that merely touch the range at one end are passed over too, so no part of zero
        // length gets into the piece.
        if (segEnd <= from || segStart >= to) continue;
        if (s.length <= 0.0) continue;
        // The range is cut down to this segment and expressed as lengths from the segment's own
        // start.
        const double a = std::max(from, segStart) - segStart;
        const double b = std::min(to, segEnd) - segStart;
        const double fa = a / s.length, fb = b / s.length;
        PolylinePieceVertex piece;
        piece.point = PolylineSegmentPointAt(s, a);
        const double w = va.endWidth - va.startWidth;
        // Widths change evenly along a segment. From 2 to 6, the part between fractions 0.25 and
        // 0.75 runs from 3 to 5.
        piece.startWidth = va.startWidth + fa * w;
        piece.endWidth = va.startWidth + fb * w;
        // The angle shrinks with the fraction, not the bulge itself. Half of a semicircle with
        // bulge 1 becomes tan(45 / 2 degrees) = 0.4142, not 0.5.
        piece.bulge = s.bulge == 0.0 ? 0.0 : std::tan(4.0 * std::atan(s.bulge) * (fb - fa) / 4.0);
        out.push_back(piece);
        if (segEnd >= to) {
            PolylinePieceVertex last;
            last.point = PolylineSegmentPointAt(s, b);
            out.push_back(last);
            return out;
        }
    }
    // Reached when the walk ends before the wanted length, for example through rounding in the
    // sums. The piece then still gets its closing vertex.
    if (!out.empty()) {
        // The piece ran to the last vertex.
        PolylinePieceVertex last;
        last.point = v[closed ? 0 : v.size() - 1].point;
        out.push_back(last);
    }
    return out;
}

namespace {

// The point of a segment at a length fraction, and the fraction of a point on it.
double FractionOnSegment(const PolylineSegmentRecord& s, const Point3& p, bool threeD) {
    // A segment of no length gives 0, which avoids a division by zero and means its start.
    Point3 foot;
    double along = 0.0, d2 = 0.0;
    BreakProjectOnSegment(s, p, threeD, &foot, &along, &d2);
    return s.length > 0.0 ? along / s.length : 0.0;
}

// CurveMatchTolerance() is taken as a squared distance. Heights count for 3D polylines only, so a
// 2D caller may pass any z.
bool Matches(const Point3& a, const Point3& b, bool threeD) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = threeD ? a.z - b.z : 0.0;
    return dx * dx + dy * dy + dz * dz < CurveMatchTolerance();
}

bool OnSegment(const PolylineSegmentRecord& s, const Point3& p, bool threeD) {
    Point3 foot;
    double along = 0.0, d2 = 0.0;
    BreakProjectOnSegment(s, p, threeD, &foot, &along, &d2);
    return d2 < CurveMatchTolerance();
}

// The bulge of the part of segment s from `from` to `to` (both on it), in the segment's direction.
double PartBulge(const PolylineSegmentRecord& s, const Point3& from, const Point3& to) {
    // The segment's own centre, radius and signed bulge go along, so the part stays on the same
    // circle and keeps its direction. A straight segment has none to divide.
    if (s.bulge == 0.0) return 0.0;
    return BulgeFromArcEnds(from.x, from.y, to.x, to.y, s.radius, s.centre.x, s.centre.y, s.bulge);
}

// Loads the polyline, lets PolylinePieceWalk choose the vertices and appends them as a new
// polyline; the source is not changed. A start that is not found gives null, while an end that is
// not found prints a message and still makes the piece.
ObjectId PieceCopy(ObjectId polyline, bool threeD, int startFlag, const Point3& start, int endFlag,
                   const Point3& end) {
    const LoadedPolyline loaded = PolylineLoad(polyline);
    if (!loaded.ok) return kNullObjectId;
    const bool closed = (loaded.flags & kBreakPolylineClosed) != 0;
    std::vector<PolylinePieceVertex> piece;
    int endFound = 0;
    if (!PolylinePieceWalk(loaded.vertices, closed, threeD, startFlag, start, endFlag, end, &piece, &endFound)) {
        MessagePrint(MsgTextOr(kCurveRecordsGroup, kPieceStartNotFound,
                               "The start point lies on no segment of the polyline.\n"));
        return kNullObjectId;
    }
    if (endFlag && !endFound)
        MessagePrint(MsgTextOr(kCurveRecordsGroup, kPieceEndNotFound,
                               "The end point lies on no segment: the piece runs to the polyline's end.\n"));
    return PieceAppend(loaded, piece);
}

}  // namespace

// Fills out with the vertices from start to end and returns 1, or returns 0 when there is no
// piece. The copy goes forward from the start, so an end point lying before it is not found, and
// the piece runs to the last vertex.
int PolylinePieceWalk(const std::vector<PolylinePieceVertex>& v, bool closed, bool threeD, int startFlag,
                      const Point3& start, int endFlag, const Point3& end, std::vector<PolylinePieceVertex>* out,
                      int* endFound) {
    out->clear();
    *endFound = 0;
    const std::size_t n = v.size();
    if (n < 2) return 0;
    const std::size_t segments = closed ? n : n - 1;
    // The segment begins at the vertex passed in, not at v[i]. A head moved to the start point
    // thus gives the shortened segment with its own bulge.
    auto segment = [&](std::size_t i, const PolylinePieceVertex& from) {
        return PolylineSegmentRecordOf(from.point, v[(i + 1) % n].point, from.bulge, threeD);
    };
    // The first vertex of the piece and the segment it begins.
    std::size_t first = 0;
    // Without a start flag the piece begins at the first vertex, which needs no search.
    PolylinePieceVertex head = v[0];
    if (startFlag) {
        bool found = false;
        for (std::size_t i = 0; i < segments && !found; ++i) {
            const PolylinePieceVertex& a = v[i];
            const PolylinePieceVertex& b = v[(i + 1) % n];
            // Vertices are tested before the segment between them. A start within tolerance of a
            // vertex takes that vertex, and no tiny segment is made.
            if (Matches(a.point, start, threeD)) {
                first = i;
                head = a;
                found = true;
            } else if (Matches(b.point, start, threeD)) {
                if (i + 1 == n) return 0;  // the closing vertex: nothing after it
                // On an open polyline's last vertex, first equals the number of segments. The copy
                // loop does not run, out gets that one vertex, and PieceAppend refuses a piece of
                // one.
                first = i + 1;
                head = v[first];
                found = true;
            } else {
                const PolylineSegmentRecord s = segment(i, a);
                if (!OnSegment(s, start, threeD)) continue;
                const double f = FractionOnSegment(s, start, threeD);
                head = a;
                // A 2D start has no height of its own and takes that of the segment's first
                // vertex.
                head.point = threeD ? start : Point3(start.x, start.y, a.point.z);
                head.bulge = PartBulge(s, start, b.point);
                // The head's start width is read off the taper at the start point, and its end
                // width stays. From 2 to 6, a start at a quarter of the length gives 3.
                if (a.startWidth != a.endWidth) head.startWidth = a.startWidth + f * (a.endWidth - a.startWidth);
                first = i;
                found = true;
            }
        }
        if (!found) return 0;
    }
    // Copy from there, cutting at the end point.
    PolylinePieceVertex current = head;
    for (std::size_t i = first; i < segments; ++i) {
        const PolylinePieceVertex& b = v[(i + 1) % n];
        const PolylineSegmentRecord s = segment(i, current);
        // The end is tested against the segment as shortened by the start, so an end before the
        // start on the same segment matches only within tolerance.
        if (endFlag && OnSegment(s, end, threeD)) {
            *endFound = 1;
            // The end falls on the vertex the segment begins with: that vertex closes the piece,
            // without the bulge meant for the segment after it.
            if (Matches(end, current.point, threeD)) {
                PolylinePieceVertex last = current;
                last.bulge = 0.0;
                out->push_back(last);
                return 1;
            }
            PolylinePieceVertex cut = current;
            cut.bulge = PartBulge(s, current.point, end);
            if (current.startWidth != current.endWidth) {
                // The fraction is measured on the segment from current, so it fits the widths of
                // current even where the start has already moved them.
                const double f = FractionOnSegment(s, end, threeD);
                cut.endWidth = current.startWidth + f * (current.endWidth - current.startWidth);
            }
            out->push_back(cut);
            // The last vertex takes its widths from the old segment end and its place from the end
            // point. Its bulge is cleared, as no segment follows it.
            PolylinePieceVertex last = b;
            last.point = threeD ? end : Point3(end.x, end.y, b.point.z);
            last.bulge = 0.0;
            out->push_back(last);
            return 1;
        }
        out->push_back(current);
        current = b;
    }
    // The end of the vertices: an open polyline's last vertex, or a closed one's first again.
    PolylinePieceVertex last = closed ? v[0] : v[n - 1];
    last.bulge = 0.0;
    out->push_back(last);
    return 1;
}

ObjectId PolylineFindSegment2D(ObjectId polyline, int startFlag, double startX, double startY, int endFlag,
                               double endX, double endY) {
    // The zero heights are placeholders: the 2D comparisons leave z out, and the walk puts the
    // polyline's own heights into the new vertices.
    return PieceCopy(polyline, false, startFlag, Point3(startX, startY, 0.0), endFlag, Point3(endX, endY, 0.0));
}

ObjectId PolylineFindSegment(ObjectId polyline, int startFlag, const Point3& start, int endFlag,
                             const Point3& end) {
    return PieceCopy(polyline, true, startFlag, start, endFlag, end);
}

// The source supplies the properties and flags, while the shape comes from the vertices passed in.
// It must still be in the drawing, so a caller that replaces it appends first and removes
// afterwards.
ObjectId PolylinePieceAppend(ObjectId source, const std::vector<PolylinePieceVertex>& vertices, int keepClosed) {
    if (vertices.size() < 2) return kNullObjectId;
    return PieceAppend(PolylineLoad(source), vertices, keepClosed);
}

void PolylineRemove(ObjectId polyline) {
    RemoveLoaded(polyline);
}

void DrawEntityWithSubentities(ObjectId entity, int undoFlag) {
    if (EntityLoadById(entity) != 0) return;
    // The undo record is written while the entity is loaded, before the release below.
    if (undoFlag) UndoRecordEntity(128);
    IgnoreResult(CurrentObjectRelease());
    // The list chunks recorded before the edit hold the old shape (and none for parts inserted since):
    // forgotten, so that a pick draws the entity as it now is.
    EntityDisplayIndexClear(entity);
    EntityDrawWithParts(entity);
}

// The coordinates are those of the polyline's own plane; BreakCommand gets them from
// BreakProjectToPlane.
void PolylineBreak2D(const PickRecord* pick, double x1, double y1, double x2, double y2) {
    PolylineBreakAt(pick, Point3{x1, y1, 0.0}, Point3{x2, y2, 0.0}, false);
}

// Takes world points, since a 3D polyline has no single plane to project on.
void PolylineBreak3D(const PickRecord* pick, const Point3& first, const Point3& second) {
    PolylineBreakAt(pick, first, second, true);
}

// Runs in three stages: pick until a suitable object is found, get the two points, then load the
// object again and cut it by its type. Nothing is changed before both points are in, so leaving at
// a prompt keeps the drawing as it was.
int BreakCommand() {
    PickRecord pick{};
    int r = 0;
    for (;;) {
        const int kind = PickEntityCore(PromptTextFormat(Text(1, "Select object to break"), nullptr), nullptr,
                                        1, nullptr, 0);
        if (kind == 0) {
            const PickAnswer& answer = PickAnswerGet();
            if (answer.cancelled) return kInputCancel;
            if (answer.empty) return kInputEmpty;
            // Neither cancelled nor empty: the pick hit nothing, and the question is asked again.
            continue;
        }
        pick = PickRecord{};
        const int found =
            ResolvePickWithKinds(&pick, kResolveNoNesting | kResolveFillPoint, kSelectDefaultMask);
        PickQueryRelease();
        if (found == 0 || pick.entity == kNullObjectId) {
            MessagePrint(Text(2, "No object found there.\n"));
            continue;
        }
        // A point pick gives its point as the first break point; a window does not.
        r = (kind == kPickKindPoint || kind == kPickKindToggle || kind == kPickKindReplace) ? 1 : -1;
        if (EntityLoadById(pick.entity) != 0) {
            MessagePrint(Text(2, "No object found there.\n"));
            continue;
        }
        // The test reads the loaded entity, so it comes between the load and the release. A
        // refused object is released before the next pick.
        const int refused = Unsuitable();
        if (refused == 0) break;
        IgnoreResult(CurrentObjectRelease());
        MessagePrint(refused == 3 ? Text(3, "A block reference cannot be broken.\n")
                                  : Text(5, "That object cannot be broken.\n"));
    }
    // The object is not kept loaded while the user is asked for points; its id in pick is enough
    // to load it again afterwards.
    IgnoreResult(CurrentObjectRelease());

    // The break points (UCS).
    Point3 first = pick.point, second;
    for (;;) {
        // A negative r means the first point must be asked for. A positive one means the pick
        // point serves, and the user may still replace it by the keyword.
        if (r < 0) {
            InputRequest q{};
            q.flags = kBreakFlagsFirst | kInputCallerPrompt;
            q.prompt = PromptTextFormat(Text(6, "First break point"), nullptr);
            const int got = InputGetPoint(&q, &first);
            if (got != kInputOk) return got;
        }
        char prompt[160];
        if (r > 0)
            std::snprintf(prompt, sizeof prompt, "%s %s", Text(7, "Second break point"),
                          Text(8, "or [First point]"));
        else
            std::snprintf(prompt, sizeof prompt, "%s", Text(7, "Second break point"));
        InputRequest q{};
        q.flags = kBreakFlagsSecond | kInputCallerPrompt;
        q.keywords = Text(9, "First");
        q.prompt = PromptTextFormat(prompt, nullptr);
        const int got = InputGetPoint(&q, &second);
        // The keyword drops the pick point and goes back to ask for a proper first point, after
        // which the second is asked for without the option.
        if (got == 1 && r > 0) {
            r = -1;
            continue;
        }
        if (got != kInputOk) return got;
        break;
    }
    Point3 w1, w2;
    PointUcsPlaneToWorld(&first, &w1);
    PointUcsPlaneToWorld(&second, &w2);

    const ObjectId id = pick.entity;
    if (EntityLoadById(id) != 0) return kInputCancel;
    // Worked out after the points are in, so it fits the scale of the view at the time of the cut.
    g_tolerance = BreakToleranceFor(kBreakToleranceFactor);
    LegacyEntityRecord& rec = EntityRecord();
    const EntityTypeCode type = rec.TypeCode;
    if (type == kTypeCodeObjectEntity) {
        // Both points onto the curve (its nearest points), then the curve is cut between them.
        ApiObject* object = rec.CurrentObject;
        const ClassDescriptor* have = object ? object->ClassDesc() : nullptr;
        // The class is checked before the cast; an object that is no curve ends in the refusal
        // below.
        const ApiCurve* curve =
            have && IsKindOf(have, ApiCurveClassDesc()) ? static_cast<const ApiCurve*>(object) : nullptr;
        Point3 on1, on2;
        // Both nearest points are found before the screen is touched, so a failure leaves the
        // object and its image unchanged.
        if (!curve || ApiCurveClosestPoint(curve, w1, &on1, 0) != kStatusOk ||
            ApiCurveClosestPoint(curve, w2, &on2, 0) != kStatusOk) {
            MessagePrint(Text(5, "That object cannot be broken.\n"));
            IgnoreResult(CurrentObjectRelease());
            return kInputOk;
        }
        // The old image is erased while the curve still has its old shape. The cut may leave no
        // current entity, hence the test of the id before drawing.
        CurrentEntityErase();
        CurrentCurveBreak(on1, on2);
        if (CurrentEntityId() != kNullObjectId) IgnoreResult(DrawCurrentEntity());
        IgnoreResult(CurrentObjectRelease());
        return kInputOk;
    }
    // The normal and the 3D flag are taken out now, because the record is released or overwritten
    // in the branches below.
    const double normal[3] = {rec.Normal[0], rec.Normal[1], rec.Normal[2]};
    const bool threeDPolyline = type == kTypeCodePolyline && (rec.PolylineFlags & kBreakPolyline3D);
    // Planar entities: the points in the entity's own frame, on its plane at its elevation.
    const Point3 q1 = BreakProjectToPlane(w1, normal, rec.Elevation);
    const Point3 q2 = BreakProjectToPlane(w2, normal, rec.Elevation);
    // Lines are cut with the world points, while circles, arcs and traces use the points in their
    // own plane, where their centres, angles and corners are stored.
    switch (type) {
        case kTypeCodeLine:
        case kTypeCodeOldLine:
            BreakLine(id, w1, w2);
            break;
        case kTypeCodeCircle:
            BreakCircle(q1, q2);
            break;
        case kTypeCodeArc:
            BreakArc(id, q1, q2);
            break;
        case kTypeCodeTrace:
            BreakTrace(id, q1, q2);
            break;
        case kTypeCodePolyline:
            // PolylineBreakAt loads the polyline by id itself, and reads its vertices from there,
            // so the header loaded here is let go first.
            IgnoreResult(CurrentObjectRelease());
            if (threeDPolyline)
                PolylineBreak3D(&pick, w1, w2);
            else
                PolylineBreak2D(&pick, q1.x, q1.y, q2.x, q2.y);
            break;
        default:
            break;
    }
    IgnoreResult(CurrentObjectRelease());
    // The flag is set by PolylineBreakAt when both points lie at the ends of an open polyline.
    return CommandErrorFlag() ? kInputCancel : kInputOk;
}

}  // namespace drafter
