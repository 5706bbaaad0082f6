// Tracked edges, the turn rule of the outline walk, and regions from a selection (tracked_edges.h).
#include "modelling/commands/tracked_edges.h"

#include "editing/entity_append.h"
#include "modelling/commands/solid_create.h"

#include <cmath>

#include "database/api/api_model_entities.h"
#include "database/core/object_open.h"
#include "editing/selection_set.h"
#include "entities/geometry_helpers.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "input/object_select.h"
#include "modelling/display/body_queries.h"
#include "modelling/entities/draft_edges.h"
#include "modelling/entities/model_region.h"
#include "modelling/kernel/curve_ops.h"

namespace drafter {

namespace {

// Module-wide, and it keeps its value between calls: TrackedEdgeRelease reads it, and both
// RegionsFromSelection and RegionsFromSelectionQuiet set it before they run the builder.
int g_suppressWriteBack = 0;

// Where the edge runs from the point: the parameter of the edge's end at it, the unit first derivative
// there pointing into the edge (away from the point), and the second derivative.
void EndDerivatives(KernelEntity* edge, const Point3& at, Vector3* tangent, Vector3* second) {
    *tangent = Vector3();
    *second = Vector3();
    // A null edge, or one that fails to evaluate, leaves both vectors zero. The turn rule then
    // sees an angle of 0, because atan2(0, 0) is 0.
    if (!edge) return;
    double s = 0.0, e = 0.0;
    KernelCurveRange(edge, &s, &e);
    Point3 ps, pe;
    Vector3 d1s, d2s, d1e, d2e;
    // Both ends of the range are evaluated because the edge's parameter may run either way along
    // the wire. At the range's end the first derivative points out of the edge, so it is negated;
    // the second derivative keeps its sign, since reversing a parameter does not change it.
    if (KernelCurveEval(edge, s, &ps, &d1s, &d2s) != kModelOk || KernelCurveEval(edge, e, &pe, &d1e, &d2e) != kModelOk)
        return;
    // The range's start lies at the point unless its end lies nearer.
    if (Vector3Length(pe - at) < Vector3Length(ps - at)) {
        *tangent = Vector3Unit(d1e * -1.0);
        *second = d2e;
    } else {
        *tangent = Vector3Unit(d1s);
        *second = d2s;
    }
}

}  // namespace

// ---- Tracked edges ------------------------------------------------------------------------------------

void TrackedEdgeInit(TrackedEdge* record, KernelBody* edge, const Point3& start, const Point3& end,
                     const Vector3& normal, ObjectId source) {
    *record = TrackedEdge();
    // The record owns the wire from here on, even when the wire's ends cannot be found below. In
    // that case the points, normal and source are set and the tangents stay zero.
    record->edge = edge;
    record->start.point = start;
    record->end.point = end;
    record->normal = normal;
    record->source = source;
    KernelEntity* first = nullptr;
    KernelEntity* last = nullptr;
    if (!edge || KernelWireEnds(edge, &first, &last, start, end) != kModelOk) return;
    EndDerivatives(first, start, &record->start.tangent, &record->start.second);
    // At the end the tangent points back into the edge: away from the end point, as EndDerivatives gives it.
    EndDerivatives(last, end, &record->end.tangent, &record->end.second);
}

TrackedEdge* TrackedEdgeNew(KernelBody* edge, const Point3& start, const Point3& end, const Vector3& normal,
                            ObjectId source) {
    auto* record = new TrackedEdge;
    TrackedEdgeInit(record, edge, start, end, normal, source);
    return record;
}

void TrackedEdgeCopyAsPartner(TrackedEdge* record, TrackedEdge* from) {
    *record = *from;
    // The plain copy also took over index, flags and partner, so these are set again. With flags 0
    // a write-back request on from is not carried over, and one source is not written back twice
    // for the pair.
    record->index = -1;
    record->flags = 0;
    record->partner = from;
    from->partner = record;
}

// Releasing one partner first clears the other's edge and link, so the shared wire is deleted
// once, whichever record goes first. The record itself stays allocated, and a second call finds
// nothing left to delete.
void TrackedEdgeRelease(TrackedEdge* record) {
    if (!record) return;
    if (record->partner) {
        // The partner keeps nothing of the shared edge.
        record->partner->edge = nullptr;
        record->partner->partner = nullptr;
        record->partner = nullptr;
    }
    if (record->edge) KernelDeleteEntity(KernelBodyEntity(record->edge));
    record->edge = nullptr;
    // The source entity is written back (erased) only where the drawing's source-entity setting asks for it.
    if ((record->flags & kTrackedEdgeWriteBack) && !g_suppressWriteBack && record->source != kNullObjectId &&
        SourceEntitySetting() != 0) {
        // The flag is cleared before the write-back, so releasing the record again does not write
        // the source a second time.
        record->flags = static_cast<std::uint16_t>(record->flags & ~kTrackedEdgeWriteBack);
        EditStateSnapshot* saved = EditStateCreate();
        SourceEntityWriteBack(record->source);
        EditStateRelease(saved);
    }
}

void TrackedEdgeDelete(TrackedEdge* record) {
    TrackedEdgeRelease(record);
    delete record;
}

void TrackedEdgeReverse(TrackedEdge* record) {
    // No sign changes are needed: each tangent points into the edge from its own end, so the
    // swapped start tangent already runs along the new direction. The nodes' starting and ending
    // lists are not touched, so reverse a record before it is attached to a graph.
    std::swap(record->start, record->end);
}

int EndsCoincide(const TrackedEdge* record) {
    return Vector3Length(record->end.point - record->start.point) <= kDraftEdgeTolerance ? 1 : 0;
}

void TrackedEdgeWriteBackSuppress(int on) {
    g_suppressWriteBack = on ? 1 : 0;
}

int TrackedEdgeWriteBackSuppressed() {
    return g_suppressWriteBack;
}

// The angle runs counter-clockwise about n from the way back into this edge to each candidate's
// start tangent, and the largest wins. Arriving along +x with n = +z, t is (-1, 0, 0) and a is (0,
// -1, 0): a candidate towards +y gets 3π/2, straight on gets π and towards -y gets π/2, so the
// left turn is taken.
TrackedEdge* TrackedEdgeNextAtEnd(TrackedEdge* record, const Vector3* normal) {
    TrackedEdgeNode* node = record->end.node;
    if (!node) return nullptr;
    const double tol = kTrackedEdgeAngleTolerance;
    const Vector3 n = normal ? *normal : Vector3(0, 0, 1);
    const Vector3 t = record->end.tangent;
    const Vector3 a = Vector3Cross(n, t);
    const std::vector<TrackedEdge*>& list = node->starting;
    const std::size_t count = list.size();
    double local[kTrackedEdgeLocalSlots];
    std::vector<double> allocated;
    double* angles = local;
    if (count > static_cast<std::size_t>(kTrackedEdgeLocalSlots)) {
        allocated.resize(count);
        angles = allocated.data();
    }
    // Starting just below zero lets a candidate with angle 0 win when there is no better one.
    double best = -tol;
    TrackedEdge* first = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        TrackedEdge* c = list[i];
        // -1 marks a skipped candidate, which the second pass passes over; real angles are never
        // negative.
        angles[i] = -1.0;
        // Comparing the wires also rules out the record itself, which is in this list when it
        // starts and ends at the same node.
        if (!c || (c->flags & kTrackedEdgeUsed) || c->edge == record->edge || c == record->partner) continue;
        const Vector3 s = c->start.tangent;
        double angle = std::atan2(Vector3Dot(a, s), Vector3Dot(t, s));
        if (angle < 0.0) angle += kTrackedEdgeFullTurn;
        if (angle < tol || angle > kTrackedEdgeFullTurn - tol) {
            // The candidate leaves back along this edge: the one that bends less to the left of a comes first.
            const double k = Vector3Dot(a, record->end.second);
            // With a straight edge k is 0: a candidate with kc = -0.5 gets a full turn and beats
            // the others, one with kc = 0.5 gets 0 and comes last. Equal bends also give 0.
            const double kc = Vector3Dot(a, c->start.second);
            angle = kc > k - tol ? 0.0 : kTrackedEdgeFullTurn;
        }
        angles[i] = angle;
        if (angle > best) {
            best = angle;
            first = c;
        }
    }
    if (!first) return nullptr;
    // Ties within the tolerance of the largest angle: the second vectors across the first winner decide.
    const Vector3 v = Vector3Cross(n, first->start.tangent);
    // v points to the left of the winning direction, so the tied candidate that curves most to the
    // left is chosen. For two that leave along +x with second derivatives (0, 0.2, 0) and (0,
    // -0.3, 0), v is +y, the scores are 0.2 and -0.3, and the first is taken. On equal scores the
    // earlier one in the list stays.
    TrackedEdge* chosen = nullptr;
    double score = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (angles[i] < 0.0 || std::fabs(angles[i] - best) > tol) continue;
        const double mine = Vector3Dot(v, list[i]->start.second);
        if (!chosen || mine > score) {
            chosen = list[i];
            score = mine;
        }
    }
    return chosen;
}

// ---- Nodes --------------------------------------------------------------------------------------------

void TrackedEdgeNodeInit(TrackedEdgeNode* node, const Point3& point) {
    node->ending.clear();
    node->starting.clear();
    node->point = point;
    node->flags = 0;
    node->index = -1;
}

int TrackedEdgeNodeIsDeadEnd(const TrackedEdgeNode* node) {
    // The second case is a lone edge that starts and ends at this node. A node without edges
    // answers 0.
    const std::size_t ending = node->ending.size(), starting = node->starting.size();
    if (ending + starting == 1) return 1;
    return ending == 1 && starting == 1 && node->ending.front() == node->starting.front() ? 1 : 0;
}

// ---- Regions from a selection -------------------------------------------------------------------------

namespace {

// The signed area of the loop about the normal, from the points at the ends and middles of its edges: a
// loop walked clockwise gives a negative area.
double LoopTurn(const std::vector<TrackedEdge*>& loop, const Vector3& normal) {
    // The cross products add up to twice the area, which is enough because the caller tests only
    // the sign. The middles matter for loops of two arcs: two half circles of radius 1 give (1,
    // 0), (0, 1), (-1, 0), (0, -1) and a sum of 4, while their end points alone would give 0. The
    // middle of a range is the same point whichever way the record runs, so reversed records need
    // no special case.
    std::vector<Point3> points;
    for (TrackedEdge* edge : loop) {
        points.push_back(edge->start.point);
        KernelEntity* curve = CurveBodyEdge(KernelBodyEntity(edge->edge));
        double s = 0.0, e = 0.0;
        Point3 middle;
        if (curve) {
            KernelCurveRange(curve, &s, &e);
            if (KernelCurveEval(curve, (s + e) / 2, &middle) == kModelOk) points.push_back(middle);
        }
    }
    Vector3 sum;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point3& p = points[i];
        const Point3& q = points[(i + 1) % points.size()];
        sum += Vector3Cross(p - Point3(), q - Point3());
    }
    return Vector3Dot(sum, normal);
}

void ReportBuildStatus(int status) {
    static const char* const kTexts[] = {
        "",
        "The curves cross or meet away from their ends.",
        "Two curves lie on each other.",
        "More than two curve ends meet at one point.",
        "The outline does not give a planar region.",
        "The region could not be given its faces.",
        "The curves could not be joined.",
    };
    // The status is also the index into kTexts, so a new status needs its text at the same
    // position. Status 1 prints message 11.
    if (status <= 0 || status > kRegionBuildJoin) return;
    ErrorLogf("%s\n", MsgTextOr(kRegionBuildMessageGroup, 10 + status, kTexts[status]));
}

}  // namespace

// Closed planar curves are built at once; open ones are collected first, because their outlines
// can only be found when all of them are known. The unnamed argument is ignored.
int RegionBuilderRun(const std::vector<ObjectId>& entities, int, int addFlags, int reportFlags,
                     std::vector<ApiRegion*>* collection) {
    const int before = static_cast<int>(collection->size());
    std::vector<TrackedEdge*> open;
    Vector3 reference(0, 0, 1);
    bool haveReference = false;
    for (ObjectId id : entities) {
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, id, kOpenForRead, 0) != 0 || !object) continue;
        KernelBody* edge = nullptr;
        Point3 start, end;
        int closed = 0, shape = 0;
        Vector3 normal;
        // Objects that are not entities keep this status and are skipped below.
        int status = kModelFailed;
        if (IsKindOf(object->ClassDesc(), ApiEntityClassDesc()))
            status = EdgeFromDraftCurve(&edge, &start, &end, &closed, &shape, &normal, static_cast<ApiEntity*>(object));
        ObjectClose(object);
        if (status != kModelOk || !edge) continue;
        if (closed && shape == kDraftShapePlanar) {
            TrackedEdge* tracked = TrackedEdgeNew(edge, start, end, normal, id);
            ApiRegion* region = nullptr;
            int why = kRegionBuildOk;
            if (RegionFromTrackedEdges({tracked}, &region, &why) == kModelOk)
                collection->push_back(region);
            else if (reportFlags & 1)
                ReportBuildStatus(why);
            // Without bit 0 of addFlags the request is taken off before the release, so the source
            // entity is left as it is.
            if (!(addFlags & 1)) tracked->flags &= static_cast<std::uint16_t>(~kTrackedEdgeWriteBack);
            TrackedEdgeDelete(tracked);
            continue;
        }
        if (closed) {
            // No record has taken this wire over, so it is deleted here.
            KernelDeleteEntity(KernelBodyEntity(edge));
            continue;
        }
        // The first open planar curve sets the normal for every walk; if none is planar, the z
        // axis is used.
        if (!haveReference && shape == kDraftShapePlanar) {
            reference = normal;
            haveReference = true;
        }
        // Each open curve may be walked either way: a partner record runs it backwards.
        TrackedEdge* forward = TrackedEdgeNew(edge, start, end, normal, id);
        auto* backward = new TrackedEdge;
        TrackedEdgeCopyAsPartner(backward, forward);
        TrackedEdgeReverse(backward);
        open.push_back(forward);
        open.push_back(backward);
    }
    if (!open.empty()) {
        TrackedEdgeGraph graph;
        // open keeps every record for the clean-up at the end, while edges is the work list that
        // the loop below empties.
        std::vector<TrackedEdge*> edges = open, used;
        if (TrackedEdgeGraphAttach(&graph, edges) == kModelOk) {
            TrackedEdgeGraphPrune(&graph, &edges, &used);
            while (!edges.empty()) {
                TrackedEdge* first = edges.front();
                std::vector<TrackedEdge*> loop;
                std::vector<TrackedEdgeNode*> branches;
                int same = 0;
                // Take a unit square of four lines: the records running counter-clockwise give
                // LoopTurn 2 and a region, and their partners running clockwise give -2 and none.
                // A loop of zero area is treated like a clockwise one.
                if (TrackedEdgeGraphWalk(&graph, first, first->start.node, &reference, &loop, &same, &branches) !=
                    kModelOk) {
                    first->flags |= kTrackedEdgeUsed;
                } else if (!same && LoopTurn(loop, reference) <= 0.0) {
                    // A loop walked clockwise runs round the outside of its neighbours: its edges stay free
                    // for the loops on their other sides.
                    for (TrackedEdge* walked : loop) {
                        walked->index = -1;
                        // The first edge stays used; otherwise the same walk would start again
                        // from it.
                        if (walked != first) walked->flags &= static_cast<std::uint16_t>(~kTrackedEdgeUsed);
                    }
                } else if (!same) {
                    ApiRegion* region = nullptr;
                    int why = kRegionBuildOk;
                    if (RegionFromTrackedEdges(loop, &region, &why) == kModelOk)
                        collection->push_back(region);
                    else if (reportFlags & 1)
                        ReportBuildStatus(why);
                }
                // The walk's first edge is done with whatever it found.
                first->flags |= kTrackedEdgeUsed;
                // The loop ends only when edges is empty, so every path above must leave at least
                // the first edge marked as used.
                TrackedEdgeGraphRemoveUsed(&graph, &edges, &used);
            }
        }
        TrackedEdgeGraphFree(&graph);
        // This goes through open, not edges, so that records already taken off the work list are
        // released too. Of each pair, the first release deletes the wire and the second finds
        // none.
        for (TrackedEdge* tracked : open) {
            if (!(addFlags & 1)) tracked->flags &= static_cast<std::uint16_t>(~kTrackedEdgeWriteBack);
            TrackedEdgeRelease(tracked);
        }
        for (TrackedEdge* tracked : open) delete tracked;
    }
    return static_cast<int>(collection->size()) - before;
}

int RegionsFromSelectionQuiet(const std::vector<ObjectId>& entities, int value,
                              std::vector<ApiRegion*>* collection) {
    // The setting stays on after the return, until RegionsFromSelection clears it or another
    // caller changes it.
    TrackedEdgeWriteBackSuppress(1);
    return RegionBuilderRun(entities, value, 0, 0, collection);
}

int RegionsFromSelection(SelectionSet* set) {
    TrackedEdgeWriteBackSuppress(0);
    if (set) {
        // The given set is copied into the previous selection, so both ways of selecting are read
        // from the same place below.
        PreviousSelectionReset();
        SelSetCopy(SelectionPreviousSet(), set);
    } else if (SelectObjects(1, nullptr) == 0) {
        ErrorLogf("%s\n", MsgTextOr(kRegionBuildMessageGroup, kRegionBuildMsgNothingSelected, "Nothing selected."));
        return 0;
    }
    std::vector<ObjectId> ids;
    SelectionMember member;
    // All ids are gathered before the builder runs, so the walk over the set is over before any
    // source entity is written back.
    for (std::int32_t slot = -1; SelSetNext(SelectionPreviousSet(), &slot, &member) == 0;) ids.push_back(member.entity);
    std::vector<ApiRegion*> collection;
    RegionBuilderRun(ids, 0, 1, 1, &collection);
    std::vector<ObjectId> made;
    for (ApiRegion* region : collection) {
        ObjectId id = kNullObjectId;
        // A region that cannot be appended is left out of the count and of the caller's set, so
        // the result may be lower than the builder's own count.
        if (EntityAddToSpaceOrFree(region, &id) != 0) continue;
        made.push_back(id);
    }
    if (set) {
        SelSetFreeRestore(set, 1);
        for (ObjectId id : made) SelSetAddUnique(set, id, nullptr, 0);
    }
    return static_cast<int>(made.size());
}

}  // namespace drafter
