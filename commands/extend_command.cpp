// EXTEND through the extension core (extend_boundary.h): boundaries and objects picked one by one.
#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/entity_prep.h"
#include "commands/extend_boundary.h"
#include "display/entity_draw.h"
#include "display/entity_redraw.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/object_select.h"
#include "input/point_input.h"

namespace drafter {

namespace extend_command_detail {

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kExtendMessageGroup, item, fallback);
}

// One pick: 1 with the entity loaded and the pick's world point, 0 on an empty answer, a negative input
// code on a cancel.
int PickAndLoad(const char* prompt, PickRecord* pick) {
    // Leaves only on a cancel, an empty answer or a loaded entity; anything else asks again. After
    // a return of 1 the caller owes a CurrentObjectRelease.
    for (;;) {
        const int kind = PickEntityCore(PromptTextFormat(prompt, nullptr), nullptr, 1, nullptr, 0);
        if (kind == 0) {
            const PickAnswer& answer = PickAnswerGet();
            if (answer.cancelled) return kInputCancel;
            if (answer.empty) return 0;
            continue;
        }
        *pick = PickRecord{};
        const int found =
            ResolvePickWithKinds(pick, kResolveNoNesting | kResolveFillPoint, kSelectDefaultMask);
        // Released before the result is judged, so that a retry and a success both leave no query
        // open.
        PickQueryRelease();
        if (found == 0 || pick->entity == kNullObjectId || EntityLoadById(pick->entity) != 0) {
            MessagePrint(Text(kExtendNothingFound, "No object found there.\n"));
            continue;
        }
        return 1;
    }
}

// Squared distance is enough for comparing and sorting, and needs no root: a 3, 4, 0 difference
// gives 25.
double Dist2(const Point3& a, const Point3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The hits of the boundaries on the whole line or circle of the record, sorted by distance from the moving
// end.
std::vector<BoundaryHit> HitsOn(const std::vector<CurveRecord>& boundaries, const CurveRecord& whole,
                                const Point3& movingWorld) {
    std::vector<BoundaryHit> hits;
    for (const CurveRecord& b : boundaries) {
        // Room for two points per boundary, as when a line crosses a circle.
        Point3 out[2];
        const int n = BoundaryCurvesIntersect(b, whole, 1, out);
        for (int i = 0; i < n; ++i)
            hits.push_back({nullptr, out[i], Dist2(out[i], movingWorld), kNullObjectId});
    }
    // Stable, so hits at equal distance keep the order in which their boundaries were picked.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const BoundaryHit& a, const BoundaryHit& b) { return a.key < b.key; });
    // Linked only after sorting, since sorting moves the elements the links address. Returning the
    // vector keeps its buffer and so the links; a copy's links would still point into the
    // original.
    for (size_t i = 0; i + 1 < hits.size(); ++i) hits[i].next = &hits[i + 1];
    return hits;
}

// The world point of an arc's angle (centre in the arc's own coordinate system).
Point3 ArcPointWorld(const CurveRecord& arc, double angle) {
    // pointA is the centre and pointB.x the radius. With centre (2, 3), radius 5 and angle 0 the
    // local point is (7, 3), which is then turned into world coordinates by the normal.
    return ExtendLocalToWorld(arc.normal,
                              Point3(arc.pointA.x + arc.pointB.x * std::cos(angle),
                                     arc.pointA.y + arc.pointB.x * std::sin(angle), arc.pointA.z));
}

// Extends the loaded entity at the end nearer the pick → 1 changed, 0 not (the message printed).
int ExtendLoaded(const std::vector<CurveRecord>& boundaries, const Point3& pickWorld) {
    LegacyEntityRecord& rec = EntityRecord();
    const int refused = ExtendKindRefusal(rec.TypeCode, rec.PolylineFlags, 0);
    // Polylines and type code 23 are turned down here even when ExtendKindRefusal lets them pass;
    // a closed polyline gets its own message.
    if (refused || rec.TypeCode == kTypeCodePolyline || rec.TypeCode == 23) {
        MessagePrint(Text(refused == kExtendClosedPolyline ? kExtendClosedPolyline : kExtendCannotExtend,
                          "That entity cannot be extended.\n"));
        return 0;
    }
    CurveRecord own{};
    if (!ExtendRecordOfCurrent(&own)) return 0;
    if (own.kind == kCurveRecordLine) {
        // The end nearer the pick moves (ties: the first).
        const bool startMoves = Dist2(own.pointA, pickWorld) <= Dist2(own.pointB, pickWorld);
        const Point3 fixed = startMoves ? own.pointB : own.pointA;
        Point3 moving = startMoves ? own.pointA : own.pointB;
        // The hits must outlive the call below, which receives the head of their chain, or null
        // when no boundary meets the line.
        const std::vector<BoundaryHit> hits = HitsOn(boundaries, own, moving);
        if (!ExtendLineEnd(fixed, &moving, hits.empty() ? nullptr : &hits[0])) {
            MessagePrint(Text(kExtendNoHit, "No boundary edge lies beyond that end.\n"));
            return 0;
        }
        // Erased while the record still holds the old geometry, and only once an extension has
        // been found; the new end is stored afterwards, then committed and drawn.
        CurrentEntityErase();
        (startMoves ? rec.P1 : rec.P2) = moving;
    } else {
        // Angles say nothing about nearness to the pick, so both arc ends are worked out as world
        // points; a tie goes to the start, as for lines.
        const bool startMoves = Dist2(ArcPointWorld(own, own.pointB.y), pickWorld) <=
                                Dist2(ArcPointWorld(own, own.pointB.z), pickWorld);
        // Intersecting the full circle finds boundaries in the arc's gap: an arc from 0 to 90
        // degrees can then reach an edge crossing at 180. Centre, radius and normal are kept from
        // the arc.
        CurveRecord whole = own;
        whole.kind = kCurveRecordCircle;
        const Point3 moving = ArcPointWorld(own, startMoves ? own.pointB.y : own.pointB.z);
        const std::vector<BoundaryHit> hits = HitsOn(boundaries, whole, moving);
        // Working copies: when ExtendArcEnd finds nothing, the entity's own angles have not been
        // touched.
        double start = own.pointB.y, end = own.pointB.z;
        if (!ExtendArcEnd(own.pointA, own.normal, own.pointB.x, &start, &end, startMoves ? 1 : 0,
                          hits.empty() ? nullptr : &hits[0]))
            return 0;  // arcs stay silent
        CurrentEntityErase();
        rec.StartAngle = start;
        rec.EndAngle = end;
    }
    IgnoreResult(CurrentObjectCommit());
    IgnoreResult(DrawCurrentEntity());
    UndoRecordEntity(128);
    UndoRecordMark(4);
    return 1;
}

}  // namespace extend_command_detail

namespace ecd = extend_command_detail;

// Describes the loaded entity as a plain curve, for boundaries and for the object to extend alike.
// Other types return 0 with the record cleared.
int ExtendRecordOfCurrent(CurveRecord* record) {
    const LegacyEntityRecord& rec = EntityRecord();
    *record = CurveRecord{};
    record->normal = Vector3(rec.Normal[0], rec.Normal[1], rec.Normal[2]);
    switch (rec.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodeOldLine:
            record->kind = kCurveRecordLine;
            record->pointA = rec.P1;
            record->pointB = rec.P2;
            return 1;
        case kTypeCodeArc:
        case kTypeCodeCircle:
            record->kind = rec.TypeCode == kTypeCodeArc ? kCurveRecordArc : kCurveRecordCircle;
            record->pointA = rec.Center;
            // pointB is no point here but radius, start angle and end angle in radians. A circle
            // of radius 5 becomes (5, 0, 2 pi), the full turn.
            record->pointB = Point3(rec.Radius, rec.TypeCode == kTypeCodeArc ? rec.StartAngle : 0.0,
                                    rec.TypeCode == kTypeCodeArc ? rec.EndAngle : 6.283185307179586);
            return 1;
        default:
            return 0;
    }
}

// Works in two phases: boundaries are gathered until an empty answer, then objects are extended
// one at a time until another. Boundaries are kept as curve values taken when picked, so their
// entities need not stay loaded while an object is being changed.
int ExtendCommand() {
    // Boundaries: every entity each answer finds (a point, the last, all, ...) until an empty answer.
    std::vector<CurveRecord> boundaries;
    for (;;) {
        const int kind = PickEntityCore(
            PromptTextFormat(ecd::Text(kExtendPromptBoundary, "Select boundary edges"), nullptr), nullptr, 1,
            nullptr, 0);
        if (kind == 0) {
            const PickAnswer& answer = PickAnswerGet();
            if (answer.cancelled) return kInputCancel;
            if (answer.empty) break;
            continue;
        }
        // All ids are collected and the query released before the first entity is loaded, so
        // resolving and loading never overlap.
        std::vector<ObjectId> ids;
        PickRecord pick{};
        while (ResolvePickWithKinds(&pick, kResolveNoNesting, kSelectDefaultMask) != 0 &&
               pick.entity != kNullObjectId) {
            ids.push_back(pick.entity);
            // Cleared for each round, so that nothing of the previous pick reaches the next one.
            pick = PickRecord{};
        }
        PickQueryRelease();
        if (ids.empty()) MessagePrint(ecd::Text(kExtendNothingFound, "No object found there.\n"));
        for (ObjectId id : ids) {
            if (EntityLoadById(id) != 0) continue;
            CurveRecord record{};
            // Entities other than lines, arcs and circles add no boundary and give no message. One
            // picked twice is stored twice, which only repeats its hits.
            if (ExtendRecordOfCurrent(&record)) boundaries.push_back(record);
            IgnoreResult(CurrentObjectRelease());
        }
    }
    if (boundaries.empty()) {
        MessagePrint(ecd::Text(kExtendNoBoundary, "Nothing was found.\n"));
        return kInputOk;
    }
    for (;;) {
        PickRecord pick{};
        const int got = ecd::PickAndLoad(ecd::Text(kExtendPromptObject, "Select object to extend"), &pick);
        // A cancel's code goes straight back to the caller; objects extended in earlier rounds
        // stay extended.
        if (got < 0) return got;
        if (got == 0) return kInputOk;
        Point3 near = pick.point;
        // Written as a negated "less than" so that a NaN coordinate, too, counts as no point and
        // leads to the prompt.
        if (!(std::fabs(near.x) < kExtendUnsetPoint)) {
            // A pick without a point (the last entity, a window): the end is asked for.
            IgnoreResult(CurrentObjectRelease());
            // The entity was released just before and is loaded again by id after the answer, so
            // nothing stays loaded while the user is asked, and the early return has nothing to
            // release.
            InputRequest q{};
            q.flags = kInputCallerPrompt;
            q.prompt = PromptTextFormat(ecd::Text(kExtendPromptEnd, "Point near the end to extend"), nullptr);
            const int answer = InputGetPoint(&q, &near);
            if (answer != kInputOk) return answer;
            if (EntityLoadById(pick.entity) != 0) continue;
        }
        Point3 pickWorld = near;
        PointUcsPlaneToWorld(&near, &pickWorld);
        // A refusal does not end the command: the loop goes on to the next object, and the release
        // below pairs with the load in either path above.
        IgnoreResult(ecd::ExtendLoaded(boundaries, pickWorld));
        IgnoreResult(CurrentObjectRelease());
    }
}

}  // namespace drafter
