// Edge fillets and chamfers over the kernel's blend builders.
#include "modelling/kernel/edge_blend.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <TopAbs_Orientation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>

#include <cmath>

#include "modelling/kernel/kernel_internal.h"

namespace drafter {

namespace kd = kernel_detail;

namespace {

// The body every listed edge belongs to, or null when they have none or several.
KernelBody* CommonBody(const PtrArray& edges) {
    // Stays null for an empty list, so callers refuse that the same way as edges of different
    // bodies.
    KernelBody* body = nullptr;
    for (int i = 0; i < edges.count; ++i) {
        auto* e = static_cast<KernelEntity*>(edges.items[i]);
        if (!e || e->kind != kKernelKindEdge || !e->owner) return nullptr;
        if (body && e->owner != body) return nullptr;
        body = e->owner;
    }
    return body;
}

}  // namespace

int KernelEdgeFillet(const PtrArray& edges, double radius, KernelBody** out) {
    *out = nullptr;
    KernelBody* body = CommonBody(edges);
    // The negated comparison refuses NaN along with radii too small to blend.
    if (!body || edges.count == 0 || !(radius > kd::Resolution())) return kModelFailed;
    const KernelStatus status = KernelTrap("edge fillet", [&](KernelStatus* s) {
        BRepFilletAPI_MakeFillet make(body->shape);
        for (int i = 0; i < edges.count; ++i)
            make.Add(radius, TopoDS::Edge(static_cast<KernelEntity*>(edges.items[i])->shape));
        // Runs after all edges are added, so that fillets meeting at a common vertex are solved
        // together.
        make.Build();
        if (!make.IsDone() || make.Shape().IsNull()) {
            *s = kd::NotDone("no fillet");
            return;
        }
        *out = kd::BodyNew(make.Shape());
    });
    // Both are tested: the trap reports a failure through the status, and the result must really
    // have been made.
    return KernelStatusOk(status, nullptr) && *out ? kModelOk : kModelFailed;
}

int KernelEdgeChamfer(const PtrArray& edges, KernelEntity* baseFace, double d1, double d2, KernelBody** out) {
    *out = nullptr;
    KernelBody* body = CommonBody(edges);
    // The base face must belong to the same body as the edges, because the builder looks it up
    // within that body's shape.
    if (!body || edges.count == 0 || !baseFace || baseFace->kind != kKernelKindFace || baseFace->owner != body)
        return kModelFailed;
    if (!(d1 > kd::Resolution()) || !(d2 > kd::Resolution())) return kModelFailed;
    const KernelStatus status = KernelTrap("edge chamfer", [&](KernelStatus* s) {
        BRepFilletAPI_MakeChamfer make(body->shape);
        const TopoDS_Face face = TopoDS::Face(baseFace->shape);
        // On each edge d1 is measured along the base face and d2 along the other face, so swapping
        // them changes an uneven chamfer.
        for (int i = 0; i < edges.count; ++i)
            make.Add(d1, d2, TopoDS::Edge(static_cast<KernelEntity*>(edges.items[i])->shape), face);
        make.Build();
        if (!make.IsDone() || make.Shape().IsNull()) {
            *s = kd::NotDone("no chamfer");
            return;
        }
        *out = kd::BodyNew(make.Shape());
    });
    return KernelStatusOk(status, nullptr) && *out ? kModelOk : kModelFailed;
}

int KernelEdgeReversedOnFace(KernelEntity* edge, KernelEntity* face, int* reversed) {
    if (!edge || !face || edge->kind != kKernelKindEdge || face->kind != kKernelKindFace) return kModelFailed;
    // The face's own orientation folds into the coedge's sense as the loop walks the face outward.
    for (TopExp_Explorer ex(face->shape, TopAbs_EDGE); ex.More(); ex.Next()) {
        // IsSame ignores orientation, so the edge is found whichever way the face uses it; the
        // orientations are compared only afterwards. A forward edge used reversed by the face
        // gives 1. The first use found decides, and without one *reversed stays unwritten.
        if (!ex.Current().IsSame(edge->shape)) continue;
        *reversed = ex.Current().Orientation() == edge->shape.Orientation() ? 0 : 1;
        return kModelOk;
    }
    return kModelFailed;
}

int KernelEdgeTangentChain(KernelEntity* edge, PtrArray* out) {
    if (!edge || edge->kind != kKernelKindEdge || !edge->owner) return kModelFailed;
    KernelBody* body = edge->owner;
    int result = kModelFailed;
    const KernelStatus status = KernelTrap("tangent chain", [&](KernelStatus* s) {
        // The fillet builder gathers the tangent-continuous edges of a contour.
        BRepFilletAPI_MakeFillet make(body->shape);
        // The radius is a mere placeholder: Build is not called, so nothing is blended and the
        // size has no effect on the chain.
        make.Add(1.0, TopoDS::Edge(edge->shape));
        const int contour = make.Contour(TopoDS::Edge(edge->shape));
        if (contour <= 0) {
            *s = kd::NotDone("no contour");
            return;
        }
        // Contour edges count from 1, and the given edge is among them.
        for (int i = 1; i <= make.NbEdges(contour); ++i)
            PtrArrayPush(out, kd::BodyHandle(body, make.Edge(contour, i), kKernelKindEdge));
        result = kModelOk;
    });
    return KernelStatusOk(status, nullptr) ? result : kModelFailed;
}

// The distance is that of the closest of 65 evenly spaced samples, not an exact minimum. dir must
// have unit length, since the projection below does not divide by it.
int KernelEdgeNearLine(KernelEntity* edge, const Point3& point, const Vector3& dir, double* distance,
                       double* depth) {
    if (!edge || edge->kind != kKernelKindEdge) return kModelFailed;
    int result = kModelFailed;
    const KernelStatus status = KernelTrap("edge near line", [&](KernelStatus*) {
        const BRepAdaptor_Curve curve(TopoDS::Edge(edge->shape));
        const double t0 = curve.FirstParameter(), t1 = curve.LastParameter();
        constexpr int kSamples = 64;
        for (int i = 0; i <= kSamples; ++i) {
            const gp_Pnt p = curve.Value(t0 + (t1 - t0) * i / kSamples);
            const double vx = p.X() - point.x, vy = p.Y() - point.y, vz = p.Z() - point.z;
            // Splits the offset from point into a part along the line and a part across it. With
            // point at the origin and dir (0, 0, 1), a sample at (3, 4, 10) gives depth 10 and
            // distance 5.
            const double along = vx * dir.x + vy * dir.y + vz * dir.z;
            const double ox = vx - along * dir.x, oy = vy - along * dir.y, oz = vz - along * dir.z;
            const double d = std::sqrt(ox * ox + oy * oy + oz * oz);
            // The first sample is always taken, so the caller need not initialise the outputs.
            // Distances equal within the resolution go to the greater depth: on an edge parallel
            // to dir the sample farthest along it wins.
            if (result != kModelOk || d < *distance - kd::Resolution() ||
                (d <= *distance + kd::Resolution() && along > *depth)) {
                *distance = d;
                *depth = along;
                result = kModelOk;
            }
        }
    });
    return KernelStatusOk(status, nullptr) ? result : kModelFailed;
}

}  // namespace drafter
