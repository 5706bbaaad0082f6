// Cutting kernel-backed curves at intersections and the current-curve services (see curve_cut.h).
#include "modelling/commands/curve_cut.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "commands/modify/insert_support.h"
#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/db_object_root.h"
#include "database/core/object_model.h"
#include "display/entity_redraw.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/entity_reader.h"
#include "editing/object_entity_ops.h"
#include "editing/selection_set.h"
#include "entities/geometry_helpers.h"
#include "foundation/format.h"
#include "foundation/lists.h"
#include "foundation/message_file.h"
#include "foundation/small_array.h"
#include "geometry/view_services.h"
#include "database/core/object_open.h"
#include "modelling/commands/solid_sets.h"
#include "modelling/entities/model_curve.h"
#include "modelling/kernel/hit_list.h"

namespace drafter {

namespace {

// Bits of the polyline record's flags, which combine: 0x05 is a closed, spline-fitted polyline.
constexpr int kPolylineClosed = 0x01;
constexpr int kPolylineSplineFit = 0x04;
constexpr int kPolyline3d = 0x08;
constexpr int kPolylineMesh = 0x10;
constexpr int kPolylineFaceMesh = 0x40;
// A bit of the vertex flags, which are a separate field. Its value equals kPolyline3d, so each
// must be tested against its own field.
constexpr int kVertexFitted = 0x08;
constexpr EntityTypeCode kTypeVertex = 20;
constexpr EntityTypeCode kTypePolyline = 19;

// A null object or one without a class descriptor answers 0, so callers may pass the current
// object untested. A derived class counts as its base.
int IsKind(const ApiObject* object, const ClassDescriptor* wanted) {
    const ClassDescriptor* have = object ? object->ClassDesc() : nullptr;
    return have && IsKindOf(have, wanted);
}

Point3 UcsToWorld(const Point3& p) {
    Point3 out;
    PointUcsPlaneToWorld(&p, &out);
    return out;
}

// The walk over the cutters: every segment and arc of the current entity met with the curve.
struct CutWalk {
    // Must be set before the first call, since the methods use it without a test.
    ModelCurve* curve = nullptr;
    // The hits of all cutters gather here in the order of the walk; they are sorted only when the
    // walk is over.
    HitList hits;
    int count = 0;
    Vector3 n;
    // Stays set after the first failure: later calls return at once, and CutAtIntersections then
    // cuts nothing.
    int failed = 0;

    // The points are world points; UCS points have to go through UcsToWorld first. The direction
    // may be null, as PlanarSegment passes it.
    void Segment(const Point3& a, const Point3& b, const Vector3* direction) {
        if (failed) return;
        int added = 0;
        if (curve->IntersectWithSegment(a, b, &hits, &added, 0, 0, direction) != 0) failed = 1;
        count += added;
    }
    // A segment of a polyline, face or viewport: from the UCS plane, short ones skipped.
    void PlanarSegment(const Point3& a, const Point3& b) {
        // The length is measured in x and y, so a segment that only rises in z, such as (2,3,0) to
        // (2,3,5), measures 0 and is skipped.
        if (PlanarDistance(&a.x, &b.x) <= kCurveCutLengthTolerance) return;
        Segment(UcsToWorld(a), UcsToWorld(b), nullptr);
    }
    void Arc(const CurveArc& arc) {
        if (failed) return;
        int added = 0;
        if (curve->IntersectWithArc(arc, &hits, &added, 0, 0) != 0) failed = 1;
        count += added;
    }
    void WithCurve(ModelCurve* other) {
        // The null test lets the caller pass the answer of ModelCurveOf directly, and a curve is
        // never met with itself.
        if (failed || !other || other == curve) return;
        int added = 0;
        if (curve->IntersectWithModelCurve(other, &hits, &added, 0, 0) != 0) failed = 1;
        count += added;
    }
};

// Builds the arc in world coordinates: the UCS z axis gives its normal, and the UCS x axis the
// direction its angles are measured from.
void CircleOrArc(CutWalk* walk, const LegacyEntityRecord& r, int isArc) {
    CurveArc arc;
    arc.radius = r.Radius;
    arc.centre = UcsToWorld(Point3(r.Center.x, r.Center.y, 0.0));
    const Vector3 z(0, 0, 1), x(1, 0, 0);
    VectorUcsToWorld(&z, &arc.normal);
    VectorUcsToWorld(&x, &arc.xAxis);
    // A circle ignores the record's angles and takes a full turn. An arc over angle 0 is stored
    // with its end below its start, so the end is raised by full turns: 350 to 10 degrees, or
    // 6.109 to 0.175, becomes 6.109 to 6.458.
    arc.start = isArc ? r.StartAngle : 0.0;
    arc.end = isArc ? r.EndAngle : kCurveCutFullTurn;
    while (arc.end < arc.start) arc.end += kCurveCutFullTurn;
    walk->Arc(arc);
}

// The polyline's vertices up to its sequence end: its segments (see the header).
void PolylineSegments(CutWalk* walk) {
    const LegacyEntityRecord& r = EntityRecord();
    // The flags are copied before the vertices are read: r refers to the one current-entity
    // record, which EntityReadNext overwrites with each vertex.
    const int flags = r.PolylineFlags;
    if (flags & (kPolylineMesh | kPolylineFaceMesh)) return;
    if (flags & kPolyline3d) return;
    std::vector<Point3> points;
    for (;;) {
        // A failed read ends the vertices just as the sequence end does, and the points gathered
        // so far are still used.
        if (EntityReadNext() != 0) break;
        if (r.TypeCode == kTypeCodeSeqEnd) break;
        if (r.TypeCode != kTypeVertex) continue;
        // Of a spline-fitted polyline only the vertices marked as fitted count; the others would
        // add segments off the drawn curve.
        if ((flags & kPolylineSplineFit) && !(r.VertexFlags & kVertexFitted)) continue;
        points.push_back(r.P2);
    }
    for (std::size_t i = 1; i < points.size(); ++i) walk->PlanarSegment(points[i - 1], points[i]);
    // The closing segment needs two points. With exactly two it retraces the first segment, and
    // hits at equal points are merged later in CutAtIntersections.
    if ((flags & kPolylineClosed) && points.size() > 1) walk->PlanarSegment(points.back(), points.front());
}

// Bit k of the record's value hides the edge from corner k to the next one. With 5, bits 0 and 2,
// only P2-P3 and P4-P1 cut. If two neighbouring corners coincide, PlanarSegment drops the edge
// between them.
void FaceEdges(CutWalk* walk, const LegacyEntityRecord& r) {
    const Point3 c[4] = {r.P1, r.P2, r.P3, r.P4};
    for (int k = 0; k < 4; ++k)
        if (!(r.CurveKind & (1 << k))) walk->PlanarSegment(c[k], c[(k + 1) % 4]);
}

// Works out the four sides from centre and size. Centre (10,5), width 4 and height 2 give the
// lower left corner (8,4) and the upper right (12,6).
void ViewportSides(CutWalk* walk, const LegacyEntityRecord& r) {
    const double w = r.SpanWidth, h = r.SpanHeight;
    Point3 q(r.Center.x - w * kCurveCutHalf, r.Center.y - h * kCurveCutHalf, r.Center.z);
    const Point3 lowerLeft = q;
    walk->PlanarSegment(q, Point3(q.x + w, q.y, q.z));
    // From the upper right corner the right side runs down and the top side runs left; the left
    // side starts again at the lower left.
    q = Point3(lowerLeft.x + w, lowerLeft.y + h, q.z);
    walk->PlanarSegment(q, Point3(q.x, q.y - h, q.z));
    walk->PlanarSegment(q, Point3(q.x - w, q.y, q.z));
    q = lowerLeft;
    walk->PlanarSegment(q, Point3(q.x, q.y + h, q.z));
}

}  // namespace

// The first matching class wins, so a more special class must be tested before its base. Without a
// current object every test fails and the answer is kObjectKindOther.
int CurrentObjectKind() {
    const ApiObject* o = EntityRecord().CurrentObject;
    if (IsKind(o, ApiRayClassDesc())) return kObjectKindRay;
    if (IsKind(o, ApiConstructionLineClassDesc())) return kObjectKindConstructionLine;
    if (IsKind(o, ApiSplineClassDesc())) return kObjectKindSpline;
    if (IsKind(o, ApiEllipseClassDesc())) return kObjectKindEllipse;
    if (IsKind(o, ApiToleranceFrameClassDesc())) return kObjectKindToleranceFrame;
    if (IsKind(o, ApiMTextClassDesc())) return kObjectKindFormattedText;
    if (IsKind(o, ApiRegionClassDesc())) return kObjectKindRegion;
    return kObjectKindOther;
}

// A ray runs from its base point, a construction line to both sides of it. With base (1,2,0),
// direction (1,0,0) and length 10 the construction line gives (-9,2,0) to (11,2,0), twice the
// length. For another object out is left as it was.
int UnboundedLineSegment(Point3 out[2], double length) {
    ApiObject* o = EntityRecord().CurrentObject;
    Point3 base;
    Vector3 d;
    int ray = 0;
    if (IsKind(o, ApiRayClassDesc())) {
        ApiRayGetBasePoint(static_cast<ApiRay*>(o), &base);
        ApiRayGetDirection(static_cast<ApiRay*>(o), &d);
        ray = 1;
    } else if (IsKind(o, ApiConstructionLineClassDesc())) {
        ApiConstructionLineGetBasePoint(static_cast<ApiConstructionLine*>(o), &base);
        ApiConstructionLineGetDirection(static_cast<ApiConstructionLine*>(o), &d);
    } else {
        return 0;
    }
    const Point3 start = ray ? base : base - d * length;
    const Point3 end = base + d * length;
    out[0] = ray ? start : Point3(start.x, start.y, 0.0);
    out[1] = Point3(end.x, end.y, 0.0);
    return 1;
}

namespace {

// The current object's model curve, or null after printing (591, 1).
ModelCurve* CurrentCurve() {
    ApiObject* o = EntityRecord().CurrentObject;
    if (!IsKind(o, ApiSplineClassDesc()) && !IsKind(o, ApiEllipseClassDesc())) {
        MessagePrint(MsgTextOr(kCurveCutGroup, kCurveCutMsgNotCurve, "The object is not a spline or an ellipse.\n"));
        return nullptr;
    }
    return ModelCurveOf(o);
}

}  // namespace

// Without a curve the point keeps what the caller put there, though the answer is 1 as well.
int CurrentCurvePointAt(double parameter, Point3* point) {
    if (ModelCurve* c = CurrentCurve()) c->EvaluateAt(parameter, point, nullptr, nullptr);
    return 1;
}

// The parameters are stored first because both evaluations read them back, so these two pointers
// must not be null. Without a curve no output is written.
int CurrentCurveEnds(Point3* startPoint, Point3* endPoint, Point3 box[2], Vector3* startFirst, Vector3* endFirst,
                     double* startParameter, double* endParameter, Vector3* startSecond, Vector3* endSecond) {
    ModelCurve* c = CurrentCurve();
    if (!c) return 1;
    *startParameter = c->StartParam();
    *endParameter = c->EndParam();
    c->EvaluateAt(*startParameter, startPoint, startFirst, startSecond);
    c->EvaluateAt(*endParameter, endPoint, endFirst, endSecond);
    c->ModelCurveBox(&box[0], &box[1]);
    return 1;
}

// Leaves no current object held on success, so a caller that needs one must load it again, as
// CutAtIntersections does at its end.
int ModelEntityAppendAndSelect(SelectionSet* result, ApiEntity* entity) {
    ObjectId id = kNullObjectId;
    IgnoreResult(CurrentObjectRelease());
    // An error that still gave an id does not end the call: the drawing took the entity, so it is
    // drawn and selected like the others.
    if (EntityAddToSpaceOrFree(entity, &id) != 0 && id == kNullObjectId) return 0;
    if (id == kNullObjectId) return 0;
    IgnoreResult(EntityLoadById(id));
    IgnoreResult(CurrentObjectRelease());
    EntityRedraw(id);
    if (result) SelSetAddUnique(result, id, nullptr, 0);
    return 1;
}

// Works on the current object, which must be an entity, since it is cast without a class test.
int ExplodeCurrentModelEntity(SelectionSet* result) {
    auto* entity = static_cast<ApiEntity*>(EntityRecord().CurrentObject);
    if (!entity) return 0;
    LinkedList pieces;
    const int status = ApiEntityExplode(entity, &pieces);
    if (status != 0) {
        // Pieces made before the failure belong to nobody yet, so they are deleted here.
        for (ListNode* n = pieces.First(); n; n = n->next) delete static_cast<ApiObject*>(n->value);
        char name[32];
        CurrentObjectClassName(name, 31);
        SolidSetsPrint(kCurveCutGroup, kCurveCutMsgExplodeFailed, "The %s could not be exploded.\n", {name});
        return 0;
    }
    std::vector<ApiObject*> made;
    for (ListNode* n = pieces.First(); n; n = n->next) made.push_back(static_cast<ApiObject*>(n->value));
    // The entity is released so that the space opens for its pieces.
    IgnoreResult(CurrentObjectRelease());
    for (ApiObject* piece : made) {
        // Only entities can go into the space; other pieces would have no owner.
        if (!IsKind(piece, ApiEntityClassDesc())) {
            delete piece;
            continue;
        }
        ObjectId id = kNullObjectId;
        // A piece that the space refuses is not selected, and the loop goes on with the next.
        if (EntityAddToSpaceOrFree(static_cast<ApiEntity*>(piece), &id) == 0 && id != kNullObjectId) {
            EntityRedraw(id);
            if (result) SelSetAddUnique(result, id, nullptr, 0);
        }
    }
    return 1;
}

// Gathers the hits of all cutters first and cuts once, at all parameters together. A curve that
// does not open, has no plane or line, or is seen edge-on answers 1 and adds nothing to result.
int CutAtIntersections(SelectionSet* cutters, SelectionSet* result, ObjectId curveId) {
    CutWalk walk;
    const Vector3 z(0, 0, 1);
    // The UCS z axis in world coordinates is the projection direction, used for the edge-on test
    // and for meeting lines.
    VectorUcsToWorld(&z, &walk.n);
    // The curve opened for reading for the whole walk (the cutters take the current-entity record).
    ApiObject* source = nullptr;
    if (ObjectOpen(&source, curveId, kOpenForRead, 0) != kStatusOk) source = nullptr;
    ModelCurve* c = source ? ModelCurveOf(source) : nullptr;
    IgnoreResult(CurrentObjectRelease());
    int answer = 1;
    Point3 base;
    Vector3 v;
    const int kind = c ? c->PlaneOrLine(&base, &v) : kCurveNoPlane;
    // For a planar curve v is its normal: parallel to the projection direction the product is 1
    // and the curve is cut; at a right angle it is 0 and the curve is seen as a line.
    if (c && kind != kCurveNoPlane && std::fabs(Vector3Dot(v, walk.n)) > kCurveCutPlanarTolerance) {
        walk.curve = c;
        SelSetRewind(cutters);
        SelectionMember member;
        for (std::int32_t slot = -1; !walk.failed && SelSetNext(cutters, &slot, &member) == 0;) {
            // The curve may itself be among the cutters; it is passed over, like an entity that
            // does not load.
            if (member.entity == curveId || EntityLoadById(member.entity) != 0) continue;
            const LegacyEntityRecord& r = EntityRecord();
            switch (r.TypeCode) {
                case kTypeCodeLine:
                case kTypeCodeOldLine:
                    // The end points of a line go in as the record holds them, without the step
                    // through UcsToWorld that the other cases take.
                    walk.Segment(r.P1, r.P2, &walk.n);
                    break;
                case kTypeCodeCircle:
                case kTypeCodeArc:
                    CircleOrArc(&walk, r, r.TypeCode == kTypeCodeArc);
                    break;
                case kTypePolyline:
                    // This call moves the current-entity record on to the vertices, so r no longer
                    // describes the polyline afterwards.
                    PolylineSegments(&walk);
                    break;
                case kTypeCodeFace:
                    FaceEdges(&walk, r);
                    break;
                case kTypeCodeViewport:
                    ViewportSides(&walk, r);
                    break;
                case kTypeCodeObjectEntity: {
                    const int objectKind = CurrentObjectKind();
                    if (objectKind == kObjectKindRay || objectKind == kObjectKindConstructionLine) {
                        Point3 segment[2];
                        if (UnboundedLineSegment(segment, kCurveCutUnboundedLength))
                            walk.Segment(UcsToWorld(segment[0]), UcsToWorld(segment[1]), &walk.n);
                    } else if (objectKind == kObjectKindSpline || objectKind == kObjectKindEllipse) {
                        walk.WithCurve(ModelCurveOf(r.CurrentObject));
                    }
                    break;
                }
                default:
                    break;
            }
            IgnoreResult(CurrentObjectRelease());
        }
        if (walk.failed) {
            answer = 0;
        } else {
            HitListSort(&walk.hits, 1);
            if (walk.hits.count == 0) {
                // The copy goes in once the curve is closed: the space does not take it while the curve is
                // open for reading.
                ApiObject* clone = DbObjectClone(ObjectImpl(source));
                ObjectClose(source);
                // Null keeps the close at the end from closing the curve a second time; c must not
                // be used after this either.
                source = nullptr;
                if (clone) IgnoreResult(ModelEntityAppendAndSelect(result, static_cast<ApiEntity*>(clone)));
            } else {
                Point3 s, e;
                c->StartPoint(&s);
                c->EndPoint(&e);
                const HitRecord* first = HitListAt(&walk.hits, 0);
                // When the first hit lies at the curve's end, the list is sorted again with the
                // other setting. On a closed curve start and end coincide, so a hit there matches
                // both and the first order stays.
                if (PointsEqualTol(&first->point.x, &e.x) && !PointsEqualTol(&first->point.x, &s.x))
                    HitListSort(&walk.hits, 0);
                DoubleArray params;
                params.Append(HitListAt(&walk.hits, 0)->paramThis);
                // Cutters that share a corner on the curve report the same point twice. Hits at
                // points A, A, B give two parameters, those of the first A and of B. Only
                // neighbours are compared, so the list must be sorted by now.
                for (int i = 1; i < walk.hits.count; ++i) {
                    const HitRecord* h = HitListAt(&walk.hits, i);
                    const HitRecord* before = HitListAt(&walk.hits, i - 1);
                    if (!PointsEqualTol(&h->point.x, &before->point.x)) params.Append(h->paramThis);
                }
                PtrArray collection;
                if (c->SplitAtParams(params, &collection) == 0) {
                    for (std::int32_t i = 0; i < collection.count; ++i) {
                        auto* piece = static_cast<ApiObject*>(collection.items[i]);
                        if (!IsKind(piece, ApiEntityClassDesc())) {
                            delete piece;
                            continue;
                        }
                        IgnoreResult(ModelEntityAppendAndSelect(result, static_cast<ApiEntity*>(piece)));
                    }
                } else {
                    // A failed split may leave pieces behind; they are deleted, and the answer
                    // remains 1 because the intersections themselves succeeded.
                    for (std::int32_t i = 0; i < collection.count; ++i)
                        delete static_cast<ApiObject*>(collection.items[i]);
                }
            }
        }
    }
    AfterOperationRun();
    if (source) ObjectClose(source);
    // The cutters and the new entities have replaced the current object, so the curve is loaded
    // again for the caller.
    IgnoreResult(EntityLoadById(curveId));
    return answer;
}

void CurveCutInstall() {
    // The routine is given no entity: it takes whatever object is current when EXPLODE calls it.
    InsertObjectExplodeSet(&ExplodeCurrentModelEntity);
}

}  // namespace drafter
