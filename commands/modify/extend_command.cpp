// EXTEND through the extension core (extend_boundary.h): boundaries and objects picked one by one.
#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/common/entity_prep.h"
#include "commands/modify/extend_boundary.h"
#include "commands/modify/extend_polyline.h"
#include "commands/modify/trim_command.h"
#include "database/core/api_object.h"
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
        PickQueryRelease();
        if (found == 0 || pick->entity == kNullObjectId || EntityLoadById(pick->entity) != 0) {
            MessagePrint(Text(kExtendNothingFound, "No object found there.\n"));
            continue;
        }
        return 1;
    }
}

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
        Point3 out[2];
        const int n = BoundaryCurvesIntersect(b, whole, 1, out);
        for (int i = 0; i < n; ++i)
            hits.push_back({nullptr, out[i], Dist2(out[i], movingWorld), kNullObjectId});
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const BoundaryHit& a, const BoundaryHit& b) { return a.key < b.key; });
    for (size_t i = 0; i + 1 < hits.size(); ++i) hits[i].next = &hits[i + 1];
    return hits;
}

// The world point of an arc's angle (centre in the arc's own coordinate system).
Point3 ArcPointWorld(const CurveRecord& arc, double angle) {
    return ExtendLocalToWorld(arc.normal,
                              Point3(arc.pointA.x + arc.pointB.x * std::cos(angle),
                                     arc.pointA.y + arc.pointB.x * std::sin(angle), arc.pointA.z));
}

bool SameRecord(const CurveRecord& a, const CurveRecord& b) {
    return a.kind == b.kind && Dist2(a.pointA, b.pointA) <= kExtendCoincidence &&
           Dist2(a.pointB, b.pointB) <= kExtendCoincidence;
}

// The boundary step of the command: the boundaries' hits on the whole line or circle of the entity's own
// record, keyed by squared distance from the moving end. An arc's own hits (its extent) are no extension.
void CollectHits(const CurveRecord& own, const Point3& movingWorld) {
    const TrimState& b = TrimShared();
    CurveRecord whole = own;
    if (own.kind == kCurveRecordArc) whole.kind = kCurveRecordCircle;
    std::size_t i = 0;
    for (const CurveRecord* record = b.boundaries; record; record = record->next, ++i) {
        if (SameRecord(*record, own)) continue;
        Point3 out[2];
        const int n = BoundaryCurvesIntersect(*record, whole, 1, out);
        for (int k = 0; k < n; ++k) {
            if (own.kind == kCurveRecordArc && Dist2(out[k], movingWorld) > kExtendCoincidence &&
                CurveRecordContainsPoint(out[k], own))
                continue;
            BoundaryHitsBuild(out[k], i < b.boundaryIds.size() ? b.boundaryIds[i] : kNullObjectId,
                              Dist2(out[k], movingWorld));
        }
    }
}

Point3 UcsPlaneOf(const Point3& world) {
    Point3 plane;
    PointWorldToUcsPlane(&world, &plane);
    return plane;
}

// Lines, line variants and dimensions (their measured line): the end nearer the pick goes to the first hit
// beyond it → 1 changed.
int ExtendLineOrDimension() {
    LegacyEntityRecord& rec = EntityRecord();
    const int dimension = rec.TypeCode == kTypeCodeDimension;
    if (dimension) DimensionPointsToRecord();
    const int startMoves = PickNearerEnd(UcsPlaneOf(rec.P1), UcsPlaneOf(rec.P2));
    const Point3 fixed = startMoves ? rec.P2 : rec.P1;
    Point3 moving = startMoves ? rec.P1 : rec.P2;
    CurveRecord own{};
    own.kind = kCurveRecordLine;
    own.pointA = rec.P1;
    own.pointB = rec.P2;
    BoundaryHitsClear();
    if (ExtendShared().collectHits) ExtendShared().collectHits(own, moving);
    if (ExtendShared().hitCount == 0 || !ExtendLineEnd(fixed, &moving, ExtendShared().hits)) {
        MessagePrint(ExtendShared().hitCount == 0
                         ? MsgTextOr(kExtendNothingGroup, kExtendNothingItem, "Nothing was found.\n")
                         : Text(kExtendNoHit, "No boundary edge lies beyond that end.\n"));
        if (dimension) DimensionPointsFromRecord();
        return 0;
    }
    CurrentEntityErase();
    (startMoves ? rec.P1 : rec.P2) = moving;
    if (dimension) {
        DimensionPointsFromRecord();
        // The dimension takes its style and is drawn anew from its moved definition point.
        IgnoreResult(CurrentEntityCommit());
    } else {
        IgnoreResult(CurrentObjectCommit());
    }
    IgnoreResult(DrawCurrentEntity());
    return 1;
}

// Arcs: the moving end turns to the hit of smallest angular measure → 1 changed; none is silent.
int ExtendArc() {
    LegacyEntityRecord& rec = EntityRecord();
    CurveRecord own{};
    if (!ExtendRecordOfCurrent(&own)) return 0;
    const Point3 startWorld = ArcPointWorld(own, own.pointB.y), endWorld = ArcPointWorld(own, own.pointB.z);
    const int startMoves = PickNearerEnd(UcsPlaneOf(startWorld), UcsPlaneOf(endWorld));
    BoundaryHitsClear();
    if (ExtendShared().collectHits) ExtendShared().collectHits(own, startMoves ? startWorld : endWorld);
    if (ExtendShared().hitCount == 0) {
        MessagePrint(MsgTextOr(kExtendNothingGroup, kExtendNothingItem, "Nothing was found.\n"));
        return 0;
    }
    double start = own.pointB.y, end = own.pointB.z;
    if (!ExtendArcEnd(own.pointA, own.normal, own.pointB.x, &start, &end, startMoves, ExtendShared().hits))
        return 0;  // arcs stay silent
    CurrentEntityErase();
    rec.StartAngle = start;
    rec.EndAngle = end;
    IgnoreResult(CurrentObjectCommit());
    IgnoreResult(DrawCurrentEntity());
    return 1;
}

// The definition points of the measured line while they stand in the first and second points.
struct SavedPoints {
    Point3 p1, p2;
};
SavedPoints& Saved() {
    static SavedPoints s;
    return s;
}

}  // namespace extend_command_detail

namespace ecd = extend_command_detail;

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
            record->pointB = Point3(rec.Radius, rec.TypeCode == kTypeCodeArc ? rec.StartAngle : 0.0,
                                    rec.TypeCode == kTypeCodeArc ? rec.EndAngle : 6.283185307179586);
            return 1;
        default:
            return 0;
    }
}

int ExtendSegmentRecordFromEntity(CurveRecord* record) {
    const LegacyEntityRecord& rec = EntityRecord();
    if (rec.TypeCode != kTypeCodeVertex) return ExtendRecordOfCurrent(record);
    // A vertex: the segment to the next vertex of its kind (frame to frame, curve to curve), or on a closed
    // polyline from the last back to the first; the reader is put back on the vertex.
    const ObjectId vertex = CurrentEntityId();
    ObjectId header = kNullObjectId;
    if (rec.CurrentObject) ApiObjectGetOwnerId(rec.CurrentObject, &header);
    const Point3 a = rec.P2;
    const double bulge = rec.Bulge;
    const std::int16_t frame = static_cast<std::int16_t>(rec.VertexFlags & kExtendVertexFrame);
    auto nextOfKind = [&](Point3* out) {
        while (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeVertex) {
            if ((EntityRecord().VertexFlags & kExtendVertexFrame) != frame) continue;
            *out = EntityRecord().P2;
            return true;
        }
        return false;
    };
    Point3 b;
    bool found = nextOfKind(&b);
    int ok = 0;
    if (header != kNullObjectId && EntityLoadById(header) == 0 &&
        EntityRecord().TypeCode == kTypeCodePolyline) {
        const LegacyEntityRecord& h = EntityRecord();
        const int threeD = (h.PolylineFlags & kExtendPoly3D) ? 1 : 0;
        const int closed = (h.PolylineFlags & kExtendPolyClosed) ? 1 : 0;
        const Vector3 normal(h.Normal[0], h.Normal[1], h.Normal[2]);
        const double elevation = h.Elevation;
        if (!found && closed) found = nextOfKind(&b);
        if (found) {
            *record = SegmentCurveRecord(threeD ? a : Point3(a.x, a.y, elevation),
                                         threeD ? b : Point3(b.x, b.y, elevation), bulge, normal, threeD);
            ok = 1;
        }
    }
    IgnoreResult(EntityLoadById(vertex));
    return ok;
}

void DimensionPointsToRecord() {
    LegacyEntityRecord& rec = EntityRecord();
    ecd::Saved() = {rec.P1, rec.P2};
    rec.P1 = rec.P5;
    rec.P2 = rec.P6;
}

void DimensionPointsFromRecord() {
    LegacyEntityRecord& rec = EntityRecord();
    rec.P5 = rec.P1;
    rec.P6 = rec.P2;
    rec.P1 = ecd::Saved().p1;
    rec.P2 = ecd::Saved().p2;
}

void ExtendToBoundary() {
    ExtendSharedState& shared = ExtendShared();
    if (EntityLoadById(shared.pickedEntity) != 0) return;
    const LegacyEntityRecord& rec = EntityRecord();
    if (const int refused = ExtendKindRefusal(rec.TypeCode, rec.PolylineFlags, rec.DimensionFlags)) {
        MessagePrint(ecd::Text(refused, refused == kExtendClosedPolyline
                                            ? "A closed polyline has no end to extend.\n"
                                            : "That entity cannot be extended.\n"));
        IgnoreResult(CurrentObjectRelease());
        return;
    }
    int changed = 0;
    if (rec.TypeCode == kTypeCodePolyline) {
        IgnoreResult(CurrentObjectRelease());
        IgnoreResult(ExtendPolylineToBoundary());  // writes its own undo records
        return;
    }
    changed = rec.TypeCode == kTypeCodeArc ? ecd::ExtendArc() : ecd::ExtendLineOrDimension();
    if (changed) {
        UndoRecordEntity(128);
        UndoRecordMark(4);
    }
    IgnoreResult(CurrentObjectRelease());
}

int ExtendCommand() {
    // Boundaries: every entity each answer finds (a point, the last, all, ...) until an empty answer.
    BoundaryHitsClear();
    ExtendShared().collectHits = &ecd::CollectHits;
    // However the command ends, its boundaries, hits and boundary step go with it.
    struct RunEnd {
        ~RunEnd() {
            BoundaryHitsClear();
            TrimBoundariesClear();
            ExtendShared().collectHits = nullptr;
        }
    } runEnd;
    const int boundaries = BoundaryEdgesSelect(ecd::Text(kExtendPromptBoundary, "Select boundary edges"));
    if (boundaries < 0) return boundaries;
    if (boundaries == 0) {
        MessagePrint(ecd::Text(kExtendNoBoundary, "Nothing was found.\n"));
        return kInputOk;
    }
    for (;;) {
        PickRecord pick{};
        const int got = ecd::PickAndLoad(ecd::Text(kExtendPromptObject, "Select object to extend"), &pick);
        if (got < 0) return got;
        if (got == 0) break;
        IgnoreResult(CurrentObjectRelease());
        Point3 near = pick.point;
        if (!(std::fabs(near.x) < kExtendUnsetPoint)) {
            // A pick without a point (the last entity, a window): the end is asked for.
            InputRequest q{};
            q.flags = kInputCallerPrompt;
            q.prompt = PromptTextFormat(ecd::Text(kExtendPromptEnd, "Point near the end to extend"), nullptr);
            const int answer = InputGetPoint(&q, &near);
            if (answer != kInputOk) return answer;
        }
        ExtendShared().pickedEntity = pick.entity;
        ExtendShared().pickPoint = near;
        ExtendToBoundary();
    }
    return kInputOk;
}

}  // namespace drafter
