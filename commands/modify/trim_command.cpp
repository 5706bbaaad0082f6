// TRIM and the shared boundary selection (trim_command.h).
#include "commands/modify/trim_command.h"

#include <algorithm>
#include <cmath>

#include "commands/common/entity_prep.h"
#include "commands/modify/break_command.h"
#include "commands/modify/curve_records.h"
#include "commands/modify/extend_boundary.h"
#include "commands/modify/offset_command.h"
#include "display/entity_draw.h"
#include "display/entity_redraw.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/object_entity_ops.h"
#include "editing/undo_log.h"
#include "foundation/memory.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/plane_helpers.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/object_select.h"
#include "input/point_input.h"

namespace drafter {

namespace trim_command_detail {

constexpr double kFullTurn = 6.283185307179586476925286766559;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kTrimGroup, item, fallback);
}

// fmod keeps the sign of its argument, so a negative remainder is lifted by one turn: -π/2 becomes
// 3π/2. A tiny negative value can still round up to the full turn itself, so callers that look for
// "zero turn" also test closeness to kFullTurn.
double Reduced(double a) {
    double r = std::fmod(a, kFullTurn);
    if (r < 0.0) r += kFullTurn;
    return r;
}

double Dist2(const Point3& a, const Point3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Takes the difference of two mapped points so that the origin of the user system cancels and only
// the direction of its z axis remains. A zero-length result falls back to world z instead of
// dividing by zero.
Vector3 UcsNormal() {
    const Point3 o(0, 0, 0), z(0, 0, 1);
    Point3 wo, wz;
    PointUcsPlaneToWorld(&o, &wo);
    PointUcsPlaneToWorld(&z, &wz);
    Vector3 n(wz.x - wo.x, wz.y - wo.y, wz.z - wo.z);
    const double l = Vector3Length(n);
    return l > 0.0 ? Vector3Scaled(n, 1.0 / l) : Vector3(0, 0, 1);
}

// The copy belongs to the caller and must end in MemFree. Its link is cleared because Chain walks
// to the first null link, and a link copied from the source would splice a foreign list in. Null
// when memory runs out.
CurveRecord* Copy(const CurveRecord& r) {
    auto* c = static_cast<CurveRecord*>(MemAlloc(sizeof(CurveRecord)));
    if (c) {
        *c = r;
        c->next = nullptr;
    }
    return c;
}

// Appends at the tail, not the head, and pushes one id per record, so the n-th record belongs to
// the n-th id. TrimCollectHits relies on this pairing. A polyline with three edges therefore
// enters its id three times.
void Chain(CurveRecord* record, ObjectId id) {
    TrimState& s = TrimShared();
    CurveRecord** tail = &s.boundaries;
    while (*tail) tail = &(*tail)->next;
    *tail = record;
    s.boundaryIds.push_back(id);
}

// The world point of an arc record's angle.
Point3 ArcPoint(const CurveRecord& arc, double angle) {
    // In an arc record pointA is the centre in the arc's plane system, and pointB holds no point:
    // x is the radius, y the start angle, z the end angle.
    const double r = arc.pointB.x;
    return ExtendLocalToWorld(arc.normal, Point3(arc.pointA.x + r * std::cos(angle),
                                                 arc.pointA.y + r * std::sin(angle), arc.pointA.z));
}

// The angle of a world point about an arc record's centre.
double AngleOn(const CurveRecord& arc, const Point3& world) {
    const Point3 q = ExtendWorldToLocal(arc.normal, world);
    return Reduced(std::atan2(q.y - arc.pointA.y, q.x - arc.pointA.x));
}

// The point of the arc (start..end counter-clockwise) nearest a world point: its own angle when on the
// range, else the nearer end.
double NearestAngleOnArc(const CurveRecord& arc, const Point3& world, bool whole) {
    // Angles are measured from the arc's start, so a range crossing angle 0 needs no special case.
    // With start 0 and end π/2, a point at π has off = π; it is π/2 past the end but π short of
    // the start, so the end angle is returned.
    const double theta = AngleOn(arc, world);
    // A circle has no ends to fall back on, so the angle stands as it is.
    if (whole) return theta;
    const double start = arc.pointB.y, sweep = Reduced(arc.pointB.z - start);
    const double off = Reduced(theta - start);
    if (off <= sweep) return theta;
    return (off - sweep < kFullTurn - off) ? arc.pointB.z : start;
}

// The pick point of the user plane projected onto a line seen in the view → world.
Point3 PickOnLine(const Point3& a, const Point3& b, const Point3& pickUser) {
    // The nearest place is sought as the view shows it, so a pick that does not lie on the line in
    // space still finds its point. The line's ends go in as user coordinates and the pick as eye
    // coordinates; the result comes back in eye coordinates and takes two steps to reach the
    // world.
    Point3 ua, ub, eye, out, user, world;
    PointWorldToUcsPlane(&a, &ua);
    PointWorldToUcsPlane(&b, &ub);
    PointToEye(&pickUser, &eye);
    SegmentClosestPointInView(ua, ub, &eye, &out);
    PointFromEye(&out, &user);
    PointUcsPlaneToWorld(&user, &world);
    return world;
}

// The hit of the marker and its neighbours.
void Around(TrimHit** before, TrimHit** marker, TrimHit** after) {
    // The hits are sorted by parameter, so the marker's list neighbours are the nearest cuts on
    // either side of the pick. A null neighbour means no cut on that side.
    TrimState& s = TrimShared();
    *before = *marker = *after = nullptr;
    TrimHit* prev = nullptr;
    for (TrimHit* h = s.head.next; h; h = h->next) {
        if (h->marker == 1) {
            *marker = h;
            *before = prev;
            *after = h->next;
            return;
        }
        prev = h;
    }
}

void NothingFound() {
    if (InputShouldEchoPrompts())
        MessagePrint(MsgTextOr(kTrimNothingGroup, kTrimNothingItem, "Nothing was found.\n"));
}

// The properties a new piece takes over.
struct Like {
    // These values are held by copy because the current entity record is shared: a split releases
    // it before the second piece is prepared, and a reference into it would then read the new
    // piece.
    EntityTypeCode type;
    EntityProperties properties;
    Point3 centre;
    double radius;
};
Like LikeOf(const LegacyEntityRecord& r) {
    return Like{r.TypeCode, EntityPropertiesOf(r), r.Center, r.Radius};
}
// Sets only what both pieces have in common. The caller still has to fill in the end points or
// angles before AppendAndDraw.
void Prepare(const Like& p) {
    EntityPrepareLike(p.type, p.properties);
    EntityRecord().Center = p.centre;
    EntityRecord().Radius = p.radius;
}
void AppendAndDraw() {
    if (EntityAppendToSpace() == 0) IgnoreResult(DrawCurrentEntity());
    IgnoreResult(CurrentObjectRelease());
}

}  // namespace trim_command_detail

namespace tcd = trim_command_detail;

// One instance serves the selection, the hit list and the trimming alike, so two trims cannot be
// interleaved.
TrimState& TrimShared() {
    static TrimState state;
    return state;
}

// The head is a member of the state and not an allocated node, so freeing starts with the node
// after it.
void TrimHitsClear() {
    TrimState& s = TrimShared();
    for (TrimHit* h = s.head.next; h;) {
        TrimHit* next = h->next;
        MemFree(h);
        h = next;
    }
    s.head.next = nullptr;
    s.hitCount = 0;
}

// The records and their ids are dropped together; clearing one alone would break the pairing by
// index.
void TrimBoundariesClear() {
    TrimState& s = TrimShared();
    for (CurveRecord* r = s.boundaries; r;) {
        CurveRecord* next = r->next;
        MemFree(r);
        r = next;
    }
    s.boundaries = nullptr;
    s.boundaryIds.clear();
}

// Adds one record for a simple entity and one per segment for a polyline. An entity that fails to
// load, or that yields no curve record, adds nothing. Each path past the load releases the current
// object.
void BoundaryEdgesAdd(ObjectId id) {
    if (EntityLoadById(id) != 0) return;
    const LegacyEntityRecord& rec = EntityRecord();
    if (rec.TypeCode != kTypeCodePolyline) {
        CurveRecord* r = CurveRecordFromEntity();
        IgnoreResult(CurrentObjectRelease());
        if (r) tcd::Chain(r, id);
        return;
    }
    // The header values are copied out here because rec refers to the shared record, which is
    // released before the segments are built.
    const std::int16_t flags = rec.PolylineFlags;
    const int threeD = (flags & kExtendPoly3D) ? 1 : 0;
    const Vector3 normal(rec.Normal[0], rec.Normal[1], rec.Normal[2]);
    const double elevation = rec.Elevation;
    // Meshes without the 3D flag contribute no cutting edges.
    if ((flags & (kExtendPolyMesh | kExtendPolyFaceMesh)) && !threeD) {
        IgnoreResult(CurrentObjectRelease());
        return;
    }
    std::vector<PolylinePieceVertex> v;
    PolylineVerticesRead(&v);
    IgnoreResult(CurrentObjectRelease());
    // Four vertices give 4 segments when closed and 3 when open. The test for fewer than two comes
    // first because size() - 1 on an empty vector would wrap to a huge unsigned number.
    const std::size_t segments = v.size() < 2 ? 0 : (flags & kExtendPolyClosed) ? v.size() : v.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        // Vertices of a planar polyline take their height from the header's elevation, not from
        // their own z.
        const Point3 a = threeD ? v[i].point : Point3(v[i].point.x, v[i].point.y, elevation);
        const PolylinePieceVertex& nb = v[(i + 1) % v.size()];
        const Point3 b = threeD ? nb.point : Point3(nb.point.x, nb.point.y, elevation);
        // Repeated vertices span no edge and have no direction to intersect with.
        if (tcd::Dist2(a, b) == 0.0) continue;
        if (CurveRecord* r = tcd::Copy(SegmentCurveRecord(a, b, threeD ? 0.0 : v[i].bulge, normal, threeD)))
            tcd::Chain(r, id);
    }
}

// Returns the number of edge records, not of picked objects: one closed polyline with four
// distinct corners counts as 4. Zero means that nothing usable was chosen. On cancel the records
// gathered so far stay in the list, and the caller has to clear them, as TrimCommand does on
// leaving.
int BoundaryEdgesSelect(const char* prompt) {
    TrimBoundariesClear();
    TrimState& s = TrimShared();
    s.planeNormal = s.fallbackNormal = tcd::UcsNormal();
    s.planeCheck = 1;
    // The edge mode is read once here, so all objects trimmed against this selection are treated
    // alike.
    s.edgeMode = CurveEdgeMode();
    int count = 0;
    for (;;) {
        const int kind = PickEntityCore(PromptTextFormat(prompt, nullptr), nullptr, 1, nullptr, 0);
        // Zero means that no object was picked: cancel leaves, an empty answer closes the
        // selection, and anything else prompts again.
        if (kind == 0) {
            const PickAnswer& answer = PickAnswerGet();
            if (answer.cancelled) return kInputCancel;
            if (answer.empty) break;
            continue;
        }
        std::vector<ObjectId> ids;
        PickRecord pick{};
        // One pick can resolve to several entities. The ids are gathered first and the query
        // released before BoundaryEdgesAdd starts loading entities.
        while (ResolvePickWithKinds(&pick, kResolveNoNesting, kSelectDefaultMask) != 0 &&
               pick.entity != kNullObjectId) {
            ids.push_back(pick.entity);
            pick = PickRecord{};
        }
        PickQueryRelease();
        if (ids.empty()) MessagePrint(tcd::Text(kTrimNothingFound, "No object found there.\n"));
        for (ObjectId id : ids) BoundaryEdgesAdd(id);
    }
    for (const CurveRecord* r = s.boundaries; r; r = r->next) ++count;
    return count;
}

// Places a hit in the list in ascending order. With a non-zero mode the parameter is the length
// along the curve, so base, recordStart and recordBulge must already describe this record; with
// mode 0 it is the squared distance from the pick point. A hit too close to a neighbour is
// dropped.
void TrimHitInsert(const Point3& point, const CurveRecord& record, int mode) {
    TrimState& s = TrimShared();
    double parameter = 0.0;
    if (mode != 0) {
        if (record.kind == kCurveRecordLine) {
            parameter = s.base + std::sqrt(tcd::Dist2(point, record.pointA));
        } else {
            // The angle turned from the record's start in its sense (clockwise for a negative bulge).
            const Point3 q = ExtendWorldToLocal(record.normal, point);
            // recordStart and the centre are both in the arc's plane system, so they can be
            // subtracted directly; the hit itself is a world point and had to be converted first.
            const double from = std::atan2(s.recordStart.y - record.pointA.y, s.recordStart.x - record.pointA.x);
            double d = tcd::Reduced(std::atan2(q.y - record.pointA.y, q.x - record.pointA.x) - from);
            // For radius 2, a start at angle 0 and a hit at 3π/2, the counter-clockwise turn is
            // 3π/2; in the clockwise sense it is π/2, which gives base + π.
            if (s.recordBulge < 0.0) d = tcd::kFullTurn - d;
            // A hit on the start itself may come out as a full turn, through rounding or through
            // the reversal above, and would then sort behind the whole arc.
            if (std::fabs(d - tcd::kFullTurn) < kTrimAngleTolerance) d = 0.0;
            // Radius times angle is an arc length, the same unit as on lines, so parameters of
            // mixed segments can be compared.
            parameter = s.base + record.pointB.x * d;
        }
    } else {
        Point3 pick;
        PointUcsPlaneToWorld(&s.pickPoint, &pick);
        parameter = tcd::Dist2(point, pick);
    }
    TrimHit* after = &s.head;
    while (after->next && after->next->parameter <= parameter) after = after->next;
    // The new value lies between these two neighbours in a sorted list, so testing both is enough
    // to find a duplicate, such as the one from a corner shared by two cutting edges.
    if (std::fabs(parameter - after->parameter) < s.duplicateTolerance) return;
    if (after->next && std::fabs(after->next->parameter - parameter) < s.duplicateTolerance) return;
    auto* hit = static_cast<TrimHit*>(MemAlloc(sizeof(TrimHit)));
    // Without memory the hit is left out and the count stays in step with the list.
    if (!hit) return;
    *hit = TrimHit{after->next, point, parameter, s.marker};
    after->next = hit;
    ++s.hitCount;
}

// Intersects one curve with each boundary and hands the points to TrimHitInsert, which sorts them.
// The state must be set up for this record beforehand, including entity, which excludes the
// trimmed object's own edges.
void TrimCollectHits(const CurveRecord& record, int mode) {
    TrimState& s = TrimShared();
    // Runs in step with the list to find each record's owner. Since a polyline's id is stored per
    // edge, all its edges are skipped when it is itself being trimmed.
    std::size_t index = 0;
    for (const CurveRecord* b = s.boundaries; b; b = b->next, ++index) {
        // The trimmed entity is no boundary of itself.
        if (index < s.boundaryIds.size() && s.boundaryIds[index] == s.entity) continue;
        // The planar intersection is used only when both curves lie in planes matching the user
        // plane. Other pairs go through PickedIntersections, which hands back an allocated array
        // that is freed here.
        if (!s.planeCheck || !CurveRecordPlaneMatches(record, s.planeNormal) ||
            !CurveRecordPlaneMatches(*b, s.planeNormal)) {
            Point3* points = nullptr;
            const int n = PickedIntersections(&record, b, 0, s.edgeMode, nullptr, &points);
            for (int i = 0; i < n; ++i) TrimHitInsert(points[i], record, mode);
            MemFree(points);
            continue;
        }
        Point3 out[2];
        const int n = CurveRecordsIntersect(record, *b, 0, s.edgeMode, s.fallbackNormal, out);
        for (int i = 0; i < n; ++i) TrimHitInsert(out[i], record, mode);
    }
}

// Drops the hits lying on the current arc and moves the rest to the front. If the first of two is
// on the arc, the second becomes x1, y1 and the answer is 1. Only the returned number of slots is
// meaningful; those behind it keep old coordinates.
int KeepHitsOffCurrentArc(int count) {
    ArcHitPair* hits = ArcHits();
    const CurrentArcSegment* arc = CurrentArc();
    double xs[2] = {hits->x1, hits->x2}, ys[2] = {hits->y1, hits->y2};
    int kept = 0;
    for (int i = 0; i < count && i < 2; ++i) {
        const double theta = std::atan2(ys[i] - arc->centre[1], xs[i] - arc->centre[0]);
        if (AngleInCurrentArc(tcd::Reduced(theta))) continue;
        xs[kept] = xs[i];
        ys[kept] = ys[i];
        ++kept;
    }
    hits->x1 = xs[0];
    hits->y1 = ys[0];
    hits->x2 = xs[1];
    hits->y2 = ys[1];
    return kept;
}

// Expects the entity loaded as the current record and the pick in user coordinates. The pick
// enters the sorted hit list as a marker, and the stretch between its two neighbours is what gets
// cut away. The record is changed in place; a second piece, if needed, is appended as a new
// entity.
void TrimEntity(const Point3& pick) {
    TrimState& s = TrimShared();
    LegacyEntityRecord& rec = EntityRecord();
    const EntityTypeCode type = rec.TypeCode;
    if (type != kTypeCodeLine && type != kTypeCodeCircle && type != kTypeCodeArc && type != kTypeCodeOldLine &&
        type != kTypeCodeDimension) {
        MessagePrint(tcd::Text(kTrimWrongType, "That object cannot be trimmed.\n"));
        return;
    }
    const bool circle = type == kTypeCodeCircle, round = circle || type == kTypeCodeArc;
    // Must precede the building of the curve record and of P1, so that a circle's parameters are
    // counted from angle 0.
    if (circle) rec.StartAngle = 0.0;
    CurveRecord* record = CurveRecordFromEntity();
    if (!record) {
        MessagePrint(tcd::Text(kTrimWrongType, "That object cannot be trimmed.\n"));
        return;
    }
    if (round) {
        rec.P1 = Point3(rec.Center.x + rec.Radius * std::cos(rec.StartAngle),
                        rec.Center.y + rec.Radius * std::sin(rec.StartAngle), rec.Elevation);
        rec.Bulge = 0.0;
    }
    s.recordStart = round ? rec.P1 : record->pointA;
    // Entity arcs run counter-clockwise, so a zero bulge keeps TrimHitInsert from reversing the
    // turn; with base 0 the parameter is the length from the entity's start.
    s.recordBulge = 0.0;
    s.base = 0.0;
    TrimHitsClear();
    // The pick projected onto the entity.
    Point3 onEntity;
    if (!round) {
        onEntity = tcd::PickOnLine(record->pointA, record->pointB, pick);
    } else {
        Point3 world;
        PointUcsPlaneToWorld(&pick, &world);
        onEntity = tcd::ArcPoint(*record, tcd::NearestAngleOnArc(*record, world, circle));
    }
    s.marker = 1;
    // The marker goes in before the crossings, so a crossing within the duplicate tolerance of the
    // pick gives way to it. The flag is reset right after, or the crossings would be markers too.
    TrimHitInsert(onEntity, *record, 1);
    s.marker = 0;
    TrimCollectHits(*record, 1);
    // The marker counts as a hit, so fewer than two means that nothing crosses the entity.
    if (s.hitCount < 2) {
        tcd::NothingFound();
        MemFree(record);
        return;
    }
    TrimHit *p = nullptr, *marker = nullptr, *r = nullptr;
    tcd::Around(&p, &marker, &r);
    // A circle has no ends, so a missing neighbour is taken from the other end of the list. With
    // crossings at angles 1 and 3 and the pick at 4, p is 3 and r wraps round to 1; with the pick
    // at 0.5, r is 1 and p wraps to 3. With a single crossing both are the same hit.
    if (circle) {
        if (!p) {
            for (TrimHit* h = s.head.next; h; h = h->next) p = h;
        }
        if (!r) r = s.head.next;
    }
    const double match = CurveMatchTolerance();
    bool changed = false;
    if (!round) {
        const bool dimension = type == kTypeCodeDimension;
        // For a dimension P5 and P6 play the part of the line's ends.
        Point3& start = dimension ? rec.P5 : rec.P1;
        Point3& end = dimension ? rec.P6 : rec.P2;
        // A cut at the line's own end would leave a piece without length, so it is dropped; note
        // that the tolerance is compared with a squared distance. If one cut remains, the end on
        // the pick's side moves to it: on a line from 0 to 10 with a crossing at 3 and the pick at
        // 1, the start becomes 3.
        if (p && tcd::Dist2(p->point, start) < match) p = nullptr;
        if (r && tcd::Dist2(r->point, end) < match) r = nullptr;
        if (p && r) {
            if (dimension) {
                MessagePrint(tcd::Text(kTrimDimensionSplit, "A dimension cannot be split in two.\n"));
            } else {
                // For a line from 0 to 10 with crossings at 3 and 7 and the pick at 5, the entity
                // becomes 0 to 3 and a new line runs from 7 to 10. The old end and the second cut
                // are saved first, because end is a reference into the record about to be
                // overwritten.
                const Point3 oldEnd = end, cutAt = r->point;
                const tcd::Like like = tcd::LikeOf(rec);
                end = p->point;
                IgnoreResult(CurrentEntityRedraw());
                IgnoreResult(CurrentObjectRelease());
                tcd::Prepare(like);
                EntityRecord().P1 = cutAt;
                EntityRecord().P2 = oldEnd;
                tcd::AppendAndDraw();
                changed = true;
            }
        } else if (p || r) {
            (p ? end : start) = p ? p->point : r->point;
            IgnoreResult(CurrentEntityRedraw());
            changed = true;
        }
    } else if (circle) {
        if (p == r) {
            MessagePrint(tcd::Text(kTrimCircleOnePoint, "A circle cut at one point stays whole.\n"));
        } else {
            // The part kept runs counter-clockwise from the cut after the pick round to the cut
            // before it, so the gap contains the pick.
            const double from = tcd::AngleOn(*record, r->point), to = tcd::AngleOn(*record, p->point);
            if (std::fabs(tcd::Reduced(to - from)) > kTrimAngleTolerance) {
                rec.TypeCode = kTypeCodeArc;
                rec.StartAngle = from;
                rec.EndAngle = to;
                IgnoreResult(CurrentEntityRedraw());
                changed = true;
            }
        }
    } else {
        const double start = rec.StartAngle, end = rec.EndAngle;
        double ap = p ? tcd::AngleOn(*record, p->point) : 0.0, ar = r ? tcd::AngleOn(*record, r->point) : 0.0;
        // Compares angles modulo one turn, so 0 and 2π count as the same end.
        auto same = [](double a, double b) {
            const double d = tcd::Reduced(a - b);
            return d < kTrimAngleTolerance || tcd::kFullTurn - d < kTrimAngleTolerance;
        };
        if (p && same(ap, start)) p = nullptr;
        if (r && same(ar, end)) r = nullptr;
        if (p && r) {
            // For an arc from 0 to 3 with crossings at 1 and 2 and the pick at 1.5, the entity
            // keeps 0 to 1 and a new arc takes 2 to 3.
            const tcd::Like like = tcd::LikeOf(rec);
            rec.EndAngle = ap;
            IgnoreResult(CurrentEntityRedraw());
            IgnoreResult(CurrentObjectRelease());
            tcd::Prepare(like);
            EntityRecord().StartAngle = ar;
            EntityRecord().EndAngle = end;
            tcd::AppendAndDraw();
            changed = true;
        } else if (p || r) {
            if (p) rec.EndAngle = ap;
            if (r) rec.StartAngle = ar;
            if (!same(rec.StartAngle, rec.EndAngle)) {
                IgnoreResult(CurrentEntityRedraw());
                changed = true;
            }
        }
    }
    MemFree(record);
    if (changed) UndoRecordMark(4);
}

// Measures both the crossings and the pick as lengths from the polyline's start, then builds the
// remaining pieces from the cuts on either side of the pick. The polyline must be current on
// entry; it is released here, so the caller must not rely on it afterwards.
void TrimPolyline(const Point3& pickEye) {
    TrimState& s = TrimShared();
    LegacyEntityRecord& rec = EntityRecord();
    const ObjectId id = CurrentEntityId();
    const std::int16_t flags = rec.PolylineFlags;
    const bool threeD = (flags & (kExtendPoly3D | kExtendPolyMesh | kExtendPolyFaceMesh)) != 0;
    const bool closed = (flags & kExtendPolyClosed) != 0;
    const Vector3 normal(rec.Normal[0], rec.Normal[1], rec.Normal[2]);
    const double elevation = rec.Elevation;
    std::vector<PolylinePieceVertex> v;
    PolylineVerticesRead(&v);
    IgnoreResult(CurrentObjectRelease());
    if (v.size() < 2) return;
    const std::size_t segments = closed ? v.size() : v.size() - 1;
    // For a planar polyline the result is still in the polyline's own plane system, with the
    // elevation as z; only 3D vertices are world points already. firstWorld below takes the
    // remaining step.
    auto world = [&](const Point3& p) { return threeD ? p : Point3(p.x, p.y, elevation); };
    TrimHitsClear();
    s.base = 0.0;
    s.marker = 0;
    // A negative distance means that no segment has been measured yet.
    double pickParameter = 0.0, nearest = -1.0;
    for (std::size_t i = 0; i < segments; ++i) {
        const Point3 a = world(v[i].point), b = world(v[(i + 1) % v.size()].point);
        if (tcd::Dist2(a, b) == 0.0) continue;
        const double bulge = threeD ? 0.0 : v[i].bulge;
        const CurveRecord record = SegmentCurveRecord(a, b, bulge, normal, threeD ? 1 : 0);
        s.recordStart = a;
        s.recordBulge = bulge;
        TrimCollectHits(record, 1);
        // The pick's projection onto the segment and its distance on the screen.
        Point3 on;
        if (record.kind == kCurveRecordLine) {
            Point3 user;
            PointFromEye(&pickEye, &user);
            on = tcd::PickOnLine(record.pointA, record.pointB, user);
        } else {
            Point3 user, w;
            PointFromEye(&pickEye, &user);
            PointUcsPlaneToWorld(&user, &w);
            on = tcd::ArcPoint(record, tcd::NearestAngleOnArc(record, w, false));
        }
        Point3 onUser, onEye;
        PointWorldToUcsPlane(&on, &onUser);
        PointToEye(&onUser, &onEye);
        // Depth is ignored: the segment that looks nearest on the screen counts as the picked one.
        // On a tie the earlier segment stays.
        const double d = std::hypot(onEye.x - pickEye.x, onEye.y - pickEye.y);
        if (nearest < 0.0 || d < nearest) {
            nearest = d;
            if (record.kind == kCurveRecordLine) {
                pickParameter = s.base + std::sqrt(tcd::Dist2(on, record.pointA));
            } else {
                // Has to measure just as TrimHitInsert does, with the same sense and the same snap
                // to zero, because the pick's parameter is later compared with those of the hits.
                const Point3 q = ExtendWorldToLocal(normal, on);
                double turned = tcd::Reduced(std::atan2(q.y - record.pointA.y, q.x - record.pointA.x) -
                                             std::atan2(a.y - record.pointA.y, a.x - record.pointA.x));
                if (bulge < 0.0) turned = tcd::kFullTurn - turned;
                if (std::fabs(turned - tcd::kFullTurn) < kTrimAngleTolerance) turned = 0.0;
                pickParameter = s.base + record.pointB.x * turned;
            }
        }
        // Advanced only after the segment's hits and the pick have been measured. With segments 4
        // and 3 long, a crossing 1 unit into the second gets parameter 5.
        s.base += CurveRecordLength(record);
    }
    const double total = s.base;
    // Crossings at the polyline's ends are no cut points.
    const Point3 first = world(v.front().point), last = closed ? first : world(v.back().point);
    auto firstWorld = [&](const Point3& p) { return threeD ? p : ExtendLocalToWorld(normal, p); };
    const Point3 firstW = firstWorld(first), lastW = firstWorld(last);
    // Holds the predecessor so that a node can be unlinked; after a removal prev stays put, since
    // its next node has not been tested yet.
    for (TrimHit* prev = &s.head; prev->next;) {
        TrimHit* h = prev->next;
        if (tcd::Dist2(h->point, firstW) < CurveMatchTolerance() || tcd::Dist2(h->point, lastW) < CurveMatchTolerance() ||
            std::fabs(h->parameter) < kTrimParameterTolerance || std::fabs(h->parameter - total) < kTrimParameterTolerance) {
            prev->next = h->next;
            MemFree(h);
            --s.hitCount;
            continue;
        }
        prev = h;
    }
    if (s.hitCount == 0) {
        tcd::NothingFound();
        return;
    }
    // The points of the pieces in the polyline's own system.
    auto own = [&](const Point3& p) { return threeD ? p : ExtendWorldToLocal(normal, p); };
    // In the calls below, flag 1 marks an end that lies at a cut and flag 0 an end that stays the
    // polyline's own; the point given with a 0 merely repeats the cut.
    auto piece = [&](int startFlag, const Point3& from, int endFlag, const Point3& to) {
        const Point3 a = own(from), b = own(to);
        return threeD ? PolylineFindSegment(id, startFlag, a, endFlag, b)
                      : PolylineFindSegment2D(id, startFlag, a.x, a.y, endFlag, b.x, b.y);
    };
    std::vector<ObjectId> made;
    TrimHit* head = s.head.next;
    if (s.hitCount == 1) {
        // With one cut the side without the pick survives: for length 10, a cut at 4 and the pick
        // at 2, the piece from 4 onward is kept.
        made.push_back(head->parameter >= pickParameter ? piece(1, head->point, 0, head->point)
                                                        : piece(0, head->point, 1, head->point));
    } else {
        TrimHit* a = nullptr;
        // Finds the last cut at or before the pick that has another cut beyond it. With cuts at 2,
        // 5 and 8 and the pick at 6 this is 5, so the pieces are start to 5 and 8 to end. It stays
        // null when the pick lies before the first or after the last cut.
        for (TrimHit* h = head; h && h->next; h = h->next)
            if (h->parameter <= pickParameter && h->next->parameter > pickParameter) a = h;
        TrimHit* lastHit = head;
        while (lastHit->next) lastHit = lastHit->next;
        if (a) {
            made.push_back(piece(0, a->point, 1, a->point));
            made.push_back(piece(1, a->next->point, 0, a->next->point));
        } else if (closed) {
            // The pick lies outside the range of the cuts, so on a closed polyline the part
            // removed passes over the start vertex and one piece remains, from first cut to last.
            made.push_back(piece(1, head->point, 1, lastHit->point));
        } else if (head->parameter > pickParameter) {
            made.push_back(piece(1, head->point, 0, head->point));
        } else {
            made.push_back(piece(0, lastHit->point, 1, lastHit->point));
        }
    }
    // The pieces are requested by the polyline's id, so this must come after the last call of
    // piece.
    EntityLoadAndWriteBack(id);
    for (const ObjectId m : made)
        if (m != kNullObjectId) DrawEntityWithSubentities(m, 1);
    UndoRecordMark(4);
}

int TrimCommand() {
    // Frees the hits and the boundaries on each way out, early returns included. The boundaries
    // have to last for the whole loop, since each picked object is trimmed against the same set.
    struct RunEnd {
        ~RunEnd() {
            TrimHitsClear();
            TrimBoundariesClear();
        }
    } runEnd;
    const int boundaries = BoundaryEdgesSelect(tcd::Text(kTrimPromptBoundary, "Select cutting edges"));
    if (boundaries < 0) return boundaries;
    if (boundaries == 0) {
        MessagePrint(MsgTextOr(kTrimNothingGroup, kTrimNothingItem, "Nothing was found.\n"));
        return kInputOk;
    }
    // The match tolerance is a shared setting, replaced for this run only. RunEnd does not restore
    // it, so each return after this point does so by hand, and a new one must as well.
    const double savedMatch = CurveMatchTolerance();
    CurveMatchTolerance() = BreakToleranceFor(kTrimMatchFactor);
    for (;;) {
        const int kind = PickEntityCore(PromptTextFormat(tcd::Text(kTrimPromptObject, "Select object to trim"), nullptr),
                                        nullptr, 1, nullptr, 0);
        if (kind == 0) {
            const PickAnswer& answer = PickAnswerGet();
            if (answer.cancelled) {
                CurveMatchTolerance() = savedMatch;
                return kInputCancel;
            }
            if (answer.empty) break;
            continue;
        }
        PickRecord pick{};
        const int found = ResolvePickWithKinds(&pick, kResolveNoNesting | kResolveFillPoint, kSelectDefaultMask);
        PickQueryRelease();
        if (found == 0 || pick.entity == kNullObjectId) {
            MessagePrint(tcd::Text(kTrimNothingFound, "No object found there.\n"));
            continue;
        }
        Point3 near = pick.point;
        // Written as a negated "less than" so that a NaN coordinate also counts as unset and leads
        // to the question.
        if (!(std::fabs(near.x) < kExtendUnsetPoint)) {
            // A pick without a point (the last entity, a window): the side to cut is asked for.
            InputRequest q{};
            q.flags = kInputCallerPrompt;
            q.prompt = PromptTextFormat(tcd::Text(kTrimPromptPoint, "Point on the part to cut away"), nullptr);
            const int answer = InputGetPoint(&q, &near);
            if (answer != kInputOk) {
                CurveMatchTolerance() = savedMatch;
                return answer;
            }
        }
        if (EntityLoadById(pick.entity) != 0) continue;
        TrimState& s = TrimShared();
        // Set before trimming, since TrimCollectHits uses it to skip the object's own edges when
        // it was also chosen as a boundary.
        s.entity = pick.entity;
        s.pickPoint = near;
        // The two branches differ in their contract: TrimPolyline wants the pick in eye
        // coordinates and releases the entity itself, while TrimEntity takes user coordinates and
        // leaves the release to this caller.
        if (EntityRecord().TypeCode == kTypeCodePolyline) {
            Point3 eye;
            PointToEye(&near, &eye);
            TrimPolyline(eye);
        } else {
            TrimEntity(near);
            IgnoreResult(CurrentObjectRelease());
        }
        TrimHitsClear();
    }
    CurveMatchTolerance() = savedMatch;
    return kInputOk;
}

}  // namespace drafter
