// Edge fillets and chamfers of solids for FILLET and CHAMFER.
#include "modelling/commands/drafting_hooks.h"

#include <cmath>

#include "commands/common/entity_prep.h"
#include "commands/modify/fillet_chamfer.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "display/entity_redraw.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/current_geometry.h"
#include "modelling/entities/edge_lists.h"
#include "modelling/entities/model_solid.h"
#include "modelling/entities/model_curve.h"
#include "modelling/entities/model_region.h"
#include "modelling/kernel/edge_blend.h"
#include "modelling/kernel/hit_list.h"
#include "database/api/api_annotation.h"

namespace drafter {

namespace {

EdgeBlendCopies g_copies;

const char* PickText(int item, const char* fallback) {
    return MsgTextOr(kEdgePickMessageGroup, item, fallback);
}


// The solid open for write behind a picked id, or null (anything else is closed again).
ApiSolid* OpenSolid(ObjectId picked) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, picked, kOpenForWrite, 0) != 0) return nullptr;
    if (!ModelSolidOf(object)) {
        IgnoreResult(ObjectClose(object));
        return nullptr;
    }
    return static_cast<ApiSolid*>(object);
}

// The kernel edges of a list of edge indices.
void EdgesOfIndices(ApiSolid* solid, const PtrArray& indices, PtrArray* edges) {
    for (int i = 0; i < indices.count; ++i)
        if (KernelEntity* e = EdgeOfIndex(solid, IndexItem(&indices, i))) PtrArrayPush(edges, e);
}

// Attaches a made body to the solid (undoably); → 1 when it did.
int AttachMade(ApiSolid* solid, int status, KernelBody* made) {
    if (status != kModelOk || !made) return 0;
    // The pick opened the solid for reading (its edges were highlighted meanwhile): written from here on.
    if (DbObjectUpgradeOpen(solid) != 0 || ApiSolidAttachBody(solid, made) != kModelOk) {
        KernelDeleteEntity(KernelBodyEntity(made));
        return 0;
    }
    return 1;
}

// Highlights the indices into the highlight list (each once).
void ShowIndices(ApiSolid* solid, const PtrArray& indices, PtrArray* shown) {
    for (int i = 0; i < indices.count; ++i) IgnoreResult(SubentityHighlight(solid, IndexItem(&indices, i), shown));
}

// FILLET's routine: edges picked as tangent chains until an empty answer, then rounded. → 1 when the
// solid changed.
int FilletRoutine(ApiSolid* solid, int firstEdge) {
    PtrArray indices, shown;
    if (EdgeChainSelect(solid, firstEdge, &indices) != kModelOk) return 0;
    ShowIndices(solid, indices, &shown);
    int cancelled = 0;
    for (;;) {
        ApiSolid* held = solid;
        const int edge = PickSubentity(PromptTextFormat(PickText(6, "Select an edge or [Radius]"), nullptr),
                                       PickText(7, "Radius"), &held, nullptr, 1, nullptr, &shown);
        if (edge > 0) {
            IgnoreResult(EdgeChainSelect(solid, edge, &indices));
            ShowIndices(solid, indices, &shown);
            continue;
        }
        const PickAnswer& answer = PickAnswerGet();
        if (answer.keyword == 1) {
            InputRequest request{};
            request.flags = kInputCallerPrompt | kInputNoNegative;
            request.prompt = PromptTextFormat(PickText(8, "Fillet radius"), nullptr);
            double r = g_copies.radius;
            if (InputGetDistance(&request, &r) == kInputOk) g_copies.radius = r;
            continue;
        }
        if (answer.cancelled) cancelled = 1;
        if (answer.cancelled || answer.empty) break;
    }
    IgnoreResult(IndexListUnhighlight(solid, &shown, 1));
    if (cancelled) return 0;
    PtrArray edges;
    EdgesOfIndices(solid, indices, &edges);
    KernelBody* made = nullptr;
    const int status = EdgeListBlend(&edges, g_copies.radius, kEdgeBlendDefaultFirst, kEdgeBlendDefaultSecond, &made);
    if (status != kModelOk) MessagePrint(PickText(9, "The edges cannot be rounded by that radius.\n"));
    return AttachMade(solid, status, made);
}

// CHAMFER's routine: the base face chosen among the picked edge's two faces (PickFaceByEdge on the pick that
// started it), its loop through the picked edge chamfered.
int ChamferRoutine(ApiSolid* solid, const PickRecord& pick) {
    const int edgeIndex = pick.subEntity;
    KernelEntity* edge = EdgeOfIndex(solid, edgeIndex);
    PtrArray faceEdges, shown;
    ApiSolid* held = solid;
    const int face = PickFaceByEdge(nullptr, nullptr, &held, &faceEdges, 1, &pick, &shown);
    IgnoreResult(IndexListUnhighlight(solid, &shown, 1));
    if (face == 0) return 0;
    PtrArray loop;
    if (FaceLoopSelect(solid, face, edgeIndex, &loop) != kModelOk) return 0;
    PtrArray edges;
    EdgesOfIndices(solid, loop, &edges);
    // The picked edge first: the distances' order follows its coedge on the base face.
    for (int i = 0; i < edges.count; ++i)
        if (edges.items[i] == edge && i != 0) {
            edges.items[i] = edges.items[0];
            edges.items[0] = edge;
        }
    KernelBody* made = nullptr;
    const int status =
        EdgeListChamfer(&edges, FaceOfIndex(solid, face), g_copies.firstDistance, g_copies.secondDistance, &made);
    if (status != kModelOk) MessagePrint(PickText(11, "The edges cannot be chamfered by those distances.\n"));
    return AttachMade(solid, status, made);
}

// The frame both entries share: the solid opened (through the edge pick), the copies taken, the routine
// run, the solid closed and redrawn, and the drawing's settings updated from the copies when the routine
// changed them.
int SolidEdgeBlend(int fillet, ObjectId picked, const Point3& pick) {
    // Anything but a solid is refused silently (the drafting command goes on with it).
    if (ApiSolid* probe = OpenSolid(picked)) {
        IgnoreResult(ObjectClose(probe));
    } else {
        return 0;
    }
    PickRecord record{};
    record.entity = picked;
    PointWorldToUcsPlane(&pick, &record.point);
    record.subEntity = ModelSubentityAtPick(picked, &record.point, kEdgePickKinds);
    ApiSolid* solid = nullptr;
    const int edge = PickSubentity(nullptr, nullptr, &solid, nullptr, 0, &record);
    if (!solid) return 0;
    const JoinSettings settings = JoinSettingsGet();
    g_copies.radius = settings.radius;
    g_copies.firstDistance = settings.firstDistance;
    g_copies.secondDistance = settings.secondDistance;
    g_copies.changed = 0;
    int result = 0;
    if (edge > 0) result = fillet ? FilletRoutine(solid, edge) : ChamferRoutine(solid, record);
    IgnoreResult(ObjectClose(solid));
    if (result) {
        EntityRedraw(picked);
        UndoRecordMark(4);
    }
    // The drawing keeps a radius or distances changed on the way.
    JoinSettings after = settings;
    if (fillet && g_copies.radius != settings.radius) after.radius = g_copies.radius;
    if (!fillet && (g_copies.firstDistance != settings.firstDistance ||
                    g_copies.secondDistance != settings.secondDistance)) {
        after.firstDistance = g_copies.firstDistance;
        after.secondDistance = g_copies.secondDistance;
    }
    if (!g_copies.changed && (after.radius != settings.radius || after.firstDistance != settings.firstDistance ||
                              after.secondDistance != settings.secondDistance))
        JoinSettingsStore(after);
    return 1;
}

int SolidEdgeHook(int fillet, ObjectId picked, const Point3& pick) {
    return fillet ? SolidEdgeFillet(picked, pick) : SolidEdgeChamfer(picked, pick);
}

}  // namespace

EdgeBlendCopies* EdgeBlendCopiesGet() {
    return &g_copies;
}

int SolidEdgeFillet(ObjectId picked, const Point3& pick) {
    return SolidEdgeBlend(1, picked, pick);
}
int SolidEdgeChamfer(ObjectId picked, const Point3& pick) {
    return SolidEdgeBlend(0, picked, pick);
}

int SolidEdgeAtPick(ApiSolid* solid, const Point3& pick, const Vector3& toViewer) {
    return EdgeNearestAlongView(solid ? ModelEntityOf(solid) : nullptr, pick, toViewer);
}

int FaceCycleChoose(int firstFace, int secondFace, const std::function<int(int face)>& ask) {
    int face = firstFace;
    for (;;) {
        const int answer = ask(face);
        if (answer == 2) return face;
        if (answer != 1) return 0;
        face = face == firstFace ? secondFace : firstFace;
    }
}

// ---- Current-object queries ---------------------------------------------------------------------------------

namespace {

// Tolerance of the facing and plane tests; the scan line's start abscissae and its length factor.
constexpr double kScanTolerance = 1e-10;
constexpr double kScanStartLow = -1.0e6;
constexpr double kScanStartHigh = 1.0e6;
constexpr double kScanLongFactor = 4.0e6;

Point3 g_scanHit;

Point3 DisplayToWorld(const Point3& p) {
    Point3 ucs, world;
    PointEyeToUcs(&p, &ucs);
    PointUcsToWorld(&ucs, &world);
    return world;
}
Point3 WorldToDisplay(const Point3& p) {
    Point3 ucs, eye;
    PointWorldToUcs(&p, &ucs);
    PointUcsToEye(&ucs, &eye);
    return eye;
}

ApiObject* CurrentObjectOf() {
    return EntityRecord().CurrentObject;
}

// The plane (point, unit normal) of the current curve or region; 0 without one.
int CurrentPlane(ApiObject* object, Point3* point, Vector3* normal, ModelCurve** curve, ModelRegion** region) {
    *curve = ModelCurveOf(object);
    *region = *curve ? nullptr : ModelRegionOf(object);
    if (*curve) {
        if ((*curve)->PlaneOrLine(point, normal) != kCurvePlanar) return 0;
    } else if (*region) {
        if ((*region)->RegionPlanePoint(point, normal) != kModelOk) return 0;
    } else {
        return 0;
    }
    const double n = std::sqrt(normal->x * normal->x + normal->y * normal->y + normal->z * normal->z);
    if (!(n > kScanTolerance)) return 0;
    *normal = Vector3(normal->x / n, normal->y / n, normal->z / n);
    return 1;
}

// The point where the line through p along d meets the plane (q, n).
Point3 OntoPlane(const Point3& p, const Vector3& d, const Point3& q, const Vector3& n) {
    const double den = d.x * n.x + d.y * n.y + d.z * n.z;
    const double t = ((q.x - p.x) * n.x + (q.y - p.y) * n.y + (q.z - p.z) * n.z) / den;
    return Point3(p.x + t * d.x, p.y + t * d.y, p.z + t * d.z);
}

}  // namespace

int CurrentObjectFacesView(Point3* low, Point3* high) {
    ApiObject* object = CurrentObjectOf();
    if (!object) return 0;
    ModelCurve* curve = nullptr;
    ModelRegion* region = nullptr;
    Point3 point;
    Vector3 normal;
    if (!CurrentPlane(object, &point, &normal, &curve, &region)) return 0;
    if (curve) {
        if (curve->ModelCurveBox(low, high) != kModelOk) return 0;
    } else {
        region->RegionBox(low, high);
    }
    const Vector3 z = ViewTowardViewer();
    return std::fabs(normal.x * z.x + normal.y * z.y + normal.z * z.z) > kScanTolerance ? 1 : 0;
}

int CurrentObjectCorners(Point3* c0, Point3* c1, Point3* c2, Point3* c3) {
    // The entity's corner points are its stretch points; fewer than four answer 0 (the Part's "always 1"
    // would hand back points the call never filled).
    ApiObject* object = CurrentObjectOf();
    if (!object || !IsKindOf(object->ClassDesc(), ApiEntityClassDesc())) return 0;
    Point3Array corners;
    if (ApiEntityGetStretchPoints(static_cast<ApiEntity*>(object), &corners) != 0 || corners.Count() < 4)
        return 0;
    *c0 = corners.Get(0);
    *c1 = corners.Get(1);
    *c2 = corners.Get(2);
    *c3 = corners.Get(3);
    return 1;
}

int CurrentTextCorners(Point3* c0, Point3* c1, Point3* c2, Point3* c3) {
    ApiObject* object = CurrentObjectOf();
    if (!object || !IsKindOf(object->ClassDesc(), ApiMTextClassDesc())) return 0;
    Point3Array corners;
    if (ApiMTextGetExtents(static_cast<ApiMText*>(object), &corners) != 0 || corners.Count() < 4) return 0;
    *c0 = corners.Get(0);
    *c1 = corners.Get(1);
    *c2 = corners.Get(2);
    *c3 = corners.Get(3);
    return 1;
}

int ScanLineReportsOf(int before, int after, ScanLineReport out[2]) {
    if (before > 3 && after >= 4) {
        // A crossing counted once, and only when the codes hold a bit beside 1 and 4 and one beside 1 and 8.
        const int both = before | after;
        if ((both & ~(1 | 4)) && (both & ~(1 | 8))) {
            out[0] = ScanLineReport{3, 0};
            return 1;
        }
        return 0;
    }
    int n = 0;
    for (const int code : {before, after}) {
        if (code <= 1) continue;
        if (code & 4)
            out[n++] = ScanLineReport{1, 0};
        else if (code & 8)
            out[n++] = ScanLineReport{2, 0};
        else if (code & 2)
            out[n++] = ScanLineReport{0, -1};
    }
    return n;
}

Point3 ScanLineHitPoint() {
    return g_scanHit;
}

int ScanLineHits(const double line[3], int* kindOut, int* sideOut, void (*callback)()) {
    ApiObject* object = CurrentObjectOf();
    if (!object) return 0;
    const double a = line[0], b = line[1], c = line[2];
    // The line's direction (a, b, 0) x z and a start far to one side.
    const Vector3 d(b, -a, 0.0);
    Point3 start;
    if (std::fabs(b) > kScanTolerance) {
        start.x = d.x < 0 ? kScanStartHigh : kScanStartLow;
        start.y = -(a * start.x + c) / b;
    } else {
        if (!(std::fabs(a) > kScanTolerance)) return 0;
        start.y = d.y < 0 ? kScanStartHigh : kScanStartLow;
        start.x = -(b * start.y + c) / a;
    }
    const Point3 end(start.x + d.x * kScanLongFactor, start.y + d.y * kScanLongFactor, 0.0);
    const Point3 ws = DisplayToWorld(start), we = DisplayToWorld(end);
    const Vector3 view = ViewTowardViewer();
    ModelCurve* curve = nullptr;
    ModelRegion* region = nullptr;
    Point3 q;
    Vector3 n;
    if (!CurrentPlane(object, &q, &n, &curve, &region)) return 0;
    if (!(std::fabs(n.x * view.x + n.y * view.y + n.z * view.z) > kScanTolerance)) return 0;
    // The segment on the object's plane, projected along the viewing direction.
    const Point3 ps = OntoPlane(ws, view, q, n), pe = OntoPlane(we, view, q, n);
    HitList hits;
    int count = 0;
    const int status = curve ? curve->IntersectWithSegment(ps, pe, &hits, &count, 0, 1, &view)
                             : region->RegionCountCrossings(ps, pe, &hits, &count, &view, 0);
    if (status != kModelOk) return 0;
    for (int i = 0; i < hits.count; ++i) {
        ScanLineReport reports[2];
        const int k = ScanLineReportsOf(hits.items[i].extraThis[0], hits.items[i].extraThis[1], reports);
        for (int r = 0; r < k; ++r) {
            g_scanHit = WorldToDisplay(hits.items[i].point);
            *kindOut = reports[r].kind;
            *sideOut = reports[r].side;
            if (callback) callback();
            if (*sideOut < 0) *sideOut = 0;
        }
    }
    return 1;
}

void DraftingHooksInstall() {
    IgnoreResult(PickSubentityHookSet(&ModelSubentityAtPick));
    ObjectFilletHooks hooks = ObjectFilletHooksSet(ObjectFilletHooks{});
    hooks.solidEdge = &SolidEdgeHook;
    IgnoreResult(ObjectFilletHooksSet(hooks));
}

}  // namespace drafter
