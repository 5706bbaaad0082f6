// The body operations that walk a body's topology: snap points, region booleans, face reset and tidy, the
// lines-and-circles test, the list query and the kernel switch.
#include "foundation/format.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/entity_lists.h"
#include "modelling/kernel/kernel.h"
#include "modelling/kernel/kernel_internal.h"
#include "modelling/kernel/topology.h"

namespace drafter {
namespace {

namespace kd = kernel_detail;

// The vertex test of the snap points: a vertex that is the one vertex of its one edge, a closed edge.
KernelEntity* ClosedEdgeOfVertex(const KernelTopology& t, int vertex) {
    // Scans all edges and gives up at the second one that touches the vertex. A lone circle's
    // vertex yields the circle; the seam vertex of a cylinder touches a circle and the seam line,
    // so it yields null.
    int found = -1;
    for (std::size_t e = 0; e < t.edges.size(); ++e) {
        const KernelTopology::Edge& edge = t.edges[e];
        if (edge.startVertex != vertex && edge.endVertex != vertex) continue;
        if (found >= 0) return nullptr;
        found = static_cast<int>(e);
    }
    if (found < 0) return nullptr;
    const KernelTopology::Edge& edge = t.edges[static_cast<std::size_t>(found)];
    return edge.startVertex == edge.endVertex ? edge.handle : nullptr;
}

}  // namespace

// modes and ids are emptied and stay empty; only points is filled. A null body gives empty arrays
// and kModelOk.
int KernelBodySnapPoints(KernelBody* body, Point3Array* points, IntArray* modes, IntArray* ids) {
    Point3ArrayClear(points);
    IntArrayClear(modes);
    IntArrayClear(ids);
    if (!body) return kModelOk;
    PtrArray vertices;
    const int status = BodyVertices(body, &vertices, 0);
    if (status != kModelOk) return status;
    const KernelTopology* t = KernelTopologyOf(body);
    for (int i = 0; i < vertices.count; ++i) {
        auto* vertex = static_cast<KernelEntity*>(vertices.items[i]);
        Point3 p;
        if (KernelEntity* edge = ClosedEdgeOfVertex(*t, KernelTopologyIndex(vertex))) {
            KernelEdgeCurve curve;
            // A full circle or ellipse offers its centre in place of its vertex. Another closed
            // curve, such as a closed spline, contributes nothing here.
            if (KernelEdgeCurveOf(edge, &curve) != kModelOk || curve.kind != kKernelCurveEllipse) continue;
            p = curve.centre;
        } else if (KernelVertexPoint(vertex, &p) != kModelOk) {
            continue;
        }
        Point3ArrayAppend(points, p);  // the transform is merged into the geometry
    }
    PtrArray faces;
    BodyFaces(body, &faces, 0);
    for (int i = 0; i < faces.count; ++i) {
        Point3 centre;
        if (KernelFaceSphereCentre(static_cast<KernelEntity*>(faces.items[i]), &centre))
            Point3ArrayAppend(points, centre);
    }
    // Keeps a body with vertices from ending up without a snap point: for a single closed spline
    // the loop above skipped the only vertex, so it is added now.
    Point3 first;
    if (Point3ArrayCount(points) == 0 && vertices.count > 0 &&
        KernelVertexPoint(static_cast<KernelEntity*>(vertices.items[0]), &first) == kModelOk)
        Point3ArrayAppend(points, first);
    return kModelOk;
}

// With either body missing, the plain boolean decides what happens, since the region tests below
// need both.
int KernelRegionBoolean(int type, KernelBody** tool, KernelBody** blank) {
    if (!*tool || !*blank) return KernelBoolean(type, tool, blank);
    if (!BodyIsPlanarRegion(*tool) || !BodyIsPlanarRegion(*blank)) return kModelFailed;
    const int coplanar = RegionsCoplanar(*tool, *blank);
    if (coplanar == 0) {
        ConsolePrint("%s\n",
                     kd::MessageText(kKernelSessionMessageGroup, 3, "The regions do not lie in one plane."));
        return kModelFailed;
    }
    // Only an answer of 0 stops the operation; -1 has the tool tidied first and then goes on like
    // the rest.
    if (coplanar == -1) KernelBodyTidy(*tool);
    return kd::BooleanReported(type, tool, blank, 4, "The region boolean failed.");
}

int KernelResetFaces(KernelBody* body) {
    if (!body) return kModelOk;
    // The trap's status is dropped, so the return value does not tell whether the faces were
    // reset.
    KernelTrap("reset faces", [&](KernelStatus*) {
        BodyFaceIterator it;
        BodyFaceIteratorInit(&it, body);
        while (KernelEntity* face = BodyFaceIteratorNext(&it)) KernelFaceReset(face, 0);
    });
    return kModelOk;
}

// Always answers kModelOk: the results of the three steps are not passed on.
int KernelBodyTidy(KernelBody* body) {
    KernelResetFaces(body);
    KernelBodyTidyCall(body);
    KernelBodyCheck(body);
    return kModelOk;
}

int KernelBodyLinesAndCirclesOnly(KernelBody* body) {
    PtrArray edges;
    BodyEdges(body, &edges, 0);
    for (int i = 0; i < edges.count; ++i) {
        KernelEdgeCurve curve;
        // An edge whose curve cannot be read is passed over and does not count against the body; a
        // body without edges therefore answers 1.
        if (KernelEdgeCurveOf(static_cast<KernelEntity*>(edges.items[i]), &curve) != kModelOk) continue;
        if (curve.kind == kKernelCurveSpline) return 0;
        // Circles arrive as ellipses of ratio 1. The comparison is exact, so a ratio of 0.999
        // already answers 0.
        if (curve.kind == kKernelCurveEllipse && curve.ratio != 1.0) return 0;
    }
    return 1;
}

int KernelBodyQuery(KernelEntity* entity) {
    KernelEntityList* list = KernelEntityListNew();
    const int status = KernelBodyListQuery(entity, list);
    // The count is taken and the list deleted before the status is looked at, so the list is freed
    // on failure too. A non-empty list answers kModelNotApplicable, an empty one kModelOk.
    const int count = KernelEntityListCount(list);
    KernelEntityListDelete(list);
    if (status != kModelOk) return kModelFailed;
    return count > 0 ? kModelNotApplicable : kModelOk;
}

int KernelSetSwitch(int flag) {
    return KernelSwitchCall(flag);
}

}  // namespace drafter
