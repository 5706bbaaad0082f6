// The collected topology of a body, the kernel's entity list, and the face, edge and vertex facts the
// upper layers read.
#include "modelling/kernel/topology.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>
#include <gp_Sphere.hxx>

#include "modelling/kernel/kernel_internal.h"

namespace drafter {
namespace {

namespace kd = kernel_detail;

std::uint32_t g_topologyStamp = 0;

// Collects one body's topology into t.
class Collector {
public:
    Collector(KernelBody* body, KernelTopology* t) : body_(body), t_(t) {}

    void Run() {
        for (TopoDS_Iterator it(body_->shape); it.More(); it.Next()) {
            const TopoDS_Shape& child = it.Value();
            switch (child.ShapeType()) {
                case TopAbs_COMPSOLID:
                case TopAbs_SOLID: {
                    const int lump = LumpBegin();
                    AddSolidShells(child, lump);
                    break;
                }
                case TopAbs_SHELL: {
                    const int lump = LumpBegin();
                    AddShell(child, lump);
                    break;
                }
                case TopAbs_FACE: {
                    const int lump = LumpBegin();
                    const int shell = ShellBegin(lump);
                    AddFace(TopoDS::Face(child), shell);
                    break;
                }
                default:
                    break;
            }
        }
        for (TopoDS_Iterator it(body_->shape); it.More(); it.Next())
            if (it.Value().ShapeType() == TopAbs_WIRE) AddWire(TopoDS::Wire(it.Value()));
        // The partner rings close back on each edge's first coedge.
        for (std::size_t e = 0; e < t_->edges.size(); ++e) {
            const int first = t_->edges[e].firstCoedge;
            const int last = lastCoedge_[e];
            if (last != first) t_->coedges[last].partner = first;
        }
    }

private:
    int LumpBegin() {
        t_->lumps.push_back({static_cast<int>(t_->shells.size()), 0});
        return static_cast<int>(t_->lumps.size()) - 1;
    }
    int ShellBegin(int lump) {
        t_->shells.push_back({lump, static_cast<int>(t_->faces.size()), 0});
        ++t_->lumps[lump].shellCount;
        return static_cast<int>(t_->shells.size()) - 1;
    }
    void AddSolidShells(const TopoDS_Shape& solid, int lump) {
        for (TopoDS_Iterator it(solid); it.More(); it.Next()) {
            if (it.Value().ShapeType() == TopAbs_SHELL) AddShell(it.Value(), lump);
            if (it.Value().ShapeType() == TopAbs_SOLID) AddSolidShells(it.Value(), lump);
        }
    }
    void AddShell(const TopoDS_Shape& shell, int lump) {
        const int s = ShellBegin(lump);
        for (TopoDS_Iterator it(shell); it.More(); it.Next())
            if (it.Value().ShapeType() == TopAbs_FACE) AddFace(TopoDS::Face(it.Value()), s);
    }
    void AddFace(const TopoDS_Face& face, int shell) {
        KernelEntity* handle = kd::BodyHandle(body_, face, kKernelKindFace);
        handle->shape = face;  // the face's sense as its shell holds it
        handle->topologyIndex = static_cast<int>(t_->faces.size());
        handle->topologyStamp = t_->stamp;
        const int f = static_cast<int>(t_->faces.size());
        t_->faces.push_back({handle, shell, static_cast<int>(t_->loops.size()), 0,
                             face.Orientation() == TopAbs_REVERSED ? 1 : 0});
        ++t_->shells[shell].faceCount;
        for (TopoDS_Iterator it(face); it.More(); it.Next()) {
            if (it.Value().ShapeType() != TopAbs_WIRE) continue;
            const int loop = static_cast<int>(t_->loops.size());
            t_->loops.push_back({f, static_cast<int>(t_->coedges.size()), 0});
            ++t_->faces[f].loopCount;
            const TopoDS_Wire& wire = TopoDS::Wire(it.Value());
            const int first = static_cast<int>(t_->coedges.size());
            const int n = AddWireCoedges(wire, &face, loop, -1);
            t_->loops[loop].coedgeCount = n;
            Ring(first, n, true);
        }
    }
    bool ChainedBackwards() const {
        for (std::size_t i = edges_.size(); i-- > 1;) {
            const TopoDS_Vertex end = TopExp::LastVertex(edges_[i], Standard_True);
            if (end.IsNull() || !end.IsSame(TopExp::FirstVertex(edges_[i - 1], Standard_True))) return false;
        }
        return true;
    }
    // A small face loop whose edges are stored out of walking order: chained from its first edge by
    // vertices, when every step has exactly one way on and the chain closes. False leaves the walk to the
    // wire explorer (which also reads the edges' curves on the face).
    static constexpr std::size_t kSmallLoop = 16;
    bool ChainSmallLoop() {
        const std::size_t n = edges_.size();
        starts_.resize(n);
        ends_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            starts_[i] = TopExp::FirstVertex(edges_[i], Standard_True);
            ends_[i] = TopExp::LastVertex(edges_[i], Standard_True);
            if (starts_[i].IsNull() || ends_[i].IsNull()) return false;
        }
        order_.assign(1, 0);
        std::vector<char> used(n, 0);
        used[0] = 1;
        for (std::size_t k = 1; k < n; ++k) {
            const TopoDS_Vertex& end = ends_[static_cast<std::size_t>(order_.back())];
            int found = -1;
            for (std::size_t j = 0; j < n; ++j) {
                if (used[j] || !starts_[j].IsSame(end)) continue;
                if (found >= 0) return false;
                found = static_cast<int>(j);
            }
            if (found < 0) return false;
            used[static_cast<std::size_t>(found)] = 1;
            order_.push_back(found);
        }
        return ends_[static_cast<std::size_t>(order_.back())].IsSame(starts_[0]);
    }
    // The coedges of a wire in walking order: the wire's own order when its edges already run head to tail
    // (the common case, and the order the wire explorer gives them), else the wire explorer's. The count.
    int AddWireCoedges(const TopoDS_Wire& wire, const TopoDS_Face* face, int loop, int w) {
        edges_.clear();
        bool chained = true;
        TopoDS_Vertex previousEnd;
        for (TopoDS_Iterator e(wire); e.More(); e.Next()) {
            if (e.Value().ShapeType() != TopAbs_EDGE) continue;
            const TopoDS_Edge& edge = TopoDS::Edge(e.Value());
            if (chained) {
                const TopoDS_Vertex start = TopExp::FirstVertex(edge, Standard_True);
                if (!edges_.empty() && (start.IsNull() || !start.IsSame(previousEnd))) chained = false;
                previousEnd = TopExp::LastVertex(edge, Standard_True);
            }
            edges_.push_back(edge);
        }
        if (chained) {
            for (const TopoDS_Edge& edge : edges_) AddCoedge(edge, loop, w);
            return static_cast<int>(edges_.size());
        }
        // A loop of a reversed face lists its edges against the walk: last to first they run head to tail.
        if (face && ChainedBackwards()) {
            for (auto e = edges_.rbegin(); e != edges_.rend(); ++e) AddCoedge(*e, loop, w);
            return static_cast<int>(edges_.size());
        }
        if (face && edges_.size() <= kSmallLoop && ChainSmallLoop()) {
            for (int i : order_) AddCoedge(edges_[static_cast<std::size_t>(i)], loop, w);
            return static_cast<int>(order_.size());
        }
        int n = 0;
        if (face) {
            for (BRepTools_WireExplorer ex(wire, *face); ex.More(); ex.Next(), ++n)
                AddCoedge(ex.Current(), loop, w);
        } else {
            for (BRepTools_WireExplorer ex(wire); ex.More(); ex.Next(), ++n) AddCoedge(ex.Current(), loop, w);
        }
        if (n == 0)
            for (const TopoDS_Edge& edge : edges_) AddCoedge(edge, loop, w), ++n;
        return n;
    }
    void AddWire(const TopoDS_Wire& wire) {
        const int w = static_cast<int>(t_->wires.size());
        const int first = static_cast<int>(t_->coedges.size());
        t_->wires.push_back({first, 0, 0});
        const int n = AddWireCoedges(wire, nullptr, -1, w);
        const bool closed = n > 0 && t_->coedges[first].startVertex >= 0 &&
                            t_->coedges[first].startVertex == t_->coedges[first + n - 1].endVertex;
        t_->wires[w].coedgeCount = n;
        t_->wires[w].closed = closed ? 1 : 0;
        Ring(first, n, closed);
    }
    // next and previous within [first, first + n): a ring, or a chain with open ends.
    void Ring(int first, int n, bool closed) {
        for (int i = 0; i < n; ++i) {
            KernelTopology::Coedge& c = t_->coedges[first + i];
            c.next = i + 1 < n ? first + i + 1 : (closed ? first : -1);
            c.previous = i > 0 ? first + i - 1 : (closed ? first + n - 1 : -1);
        }
    }
    int VertexOf(const TopoDS_Vertex& v) {
        if (v.IsNull()) return -1;
        KernelEntity* handle = kd::BodyHandle(body_, v, kKernelKindVertex);
        if (handle->topologyStamp != t_->stamp) {
            handle->topologyStamp = t_->stamp;
            handle->topologyIndex = static_cast<int>(t_->vertices.size());
            t_->vertices.push_back({handle});
        }
        return handle->topologyIndex;
    }
    void AddCoedge(const TopoDS_Shape& shape, int loop, int wire) {
        const TopoDS_Edge& edge = TopoDS::Edge(shape);
        const int c = static_cast<int>(t_->coedges.size());
        KernelEntity* handle = kd::BodyHandle(body_, edge, kKernelKindEdge);
        int e = handle->topologyIndex;
        if (handle->topologyStamp != t_->stamp) {
            handle->topologyStamp = t_->stamp;
            e = handle->topologyIndex = static_cast<int>(t_->edges.size());
            const TopoDS_Edge& own = TopoDS::Edge(handle->shape);
            TopoDS_Vertex v1, v2;
            TopExp::Vertices(own, v1, v2, Standard_True);
            t_->edges.push_back({handle, c, BRep_Tool::Degenerated(own) ? 0 : 1, VertexOf(v1), VertexOf(v2)});
            lastCoedge_.push_back(c);
        } else {
            t_->coedges[lastCoedge_[e]].partner = c;
            lastCoedge_[e] = c;
        }
        // The coedge runs from the edge's start to its end, or the other way round.
        const int reversed = edge.Orientation() != handle->shape.Orientation() ? 1 : 0;
        const KernelTopology::Edge& te = t_->edges[static_cast<std::size_t>(e)];
        t_->coedges.push_back({e, -1, -1, -1, loop, wire, reversed, reversed ? te.endVertex : te.startVertex,
                               reversed ? te.startVertex : te.endVertex});
    }

    KernelBody* body_;
    KernelTopology* t_;
    std::vector<int> lastCoedge_;
    std::vector<TopoDS_Edge> edges_;
    std::vector<TopoDS_Vertex> starts_, ends_;
    std::vector<int> order_;
};

const TopoDS_Face* FaceShape(const KernelEntity* face) {
    if (!face || face->kind != kKernelKindFace || face->shape.IsNull()) return nullptr;
    if (face->owner) KernelTopologyOf(face->owner);  // brings the handle's sense up to date
    return &TopoDS::Face(face->shape);
}

}  // namespace

const KernelTopology* KernelTopologyOf(KernelBody* body) {
    if (!body) return nullptr;
    if (body->topologyCache) return body->topologyCache;
    KernelTopology* t = new KernelTopology();
    t->stamp = ++g_topologyStamp;
    if (t->stamp == 0) t->stamp = ++g_topologyStamp;
    const KernelStatus status =
        KernelTrap("collect topology", [&](KernelStatus*) { Collector(body, t).Run(); });
    if (status.code != kKernelOk) {
        delete t;
        return nullptr;
    }
    body->topologyCache = t;
    return t;
}

int KernelTopologyIndex(const KernelEntity* entity) {
    if (!entity || !entity->owner) return -1;
    const KernelTopology* t = KernelTopologyOf(entity->owner);
    return t && entity->topologyStamp == t->stamp ? entity->topologyIndex : -1;
}

// --- Facts ---------------------------------------------------------------------------------------------

int KernelFacePlane(const KernelEntity* face, Point3* point, Vector3* normal) {
    const TopoDS_Face* shape = FaceShape(face);
    if (!shape) return kModelFailed;
    int result = kModelFailed;
    KernelTrap("face plane", [&](KernelStatus*) {
        BRepAdaptor_Surface surface(*shape, Standard_False);
        if (surface.GetType() != GeomAbs_Plane) return;
        const gp_Pln plane = surface.Plane();
        gp_Dir n = plane.Axis().Direction();
        if (shape->Orientation() == TopAbs_REVERSED) n.Reverse();
        *point = kd::P3(plane.Location());
        *normal = Vector3(n.X(), n.Y(), n.Z());
        result = kModelOk;
    });
    return result;
}

int KernelFaceSphereCentre(const KernelEntity* face, Point3* centre) {
    const TopoDS_Face* shape = FaceShape(face);
    if (!shape) return 0;
    int result = 0;
    KernelTrap("face sphere", [&](KernelStatus*) {
        BRepAdaptor_Surface surface(*shape, Standard_False);
        if (surface.GetType() != GeomAbs_Sphere) return;
        *centre = kd::P3(surface.Sphere().Location());
        result = 1;
    });
    return result;
}

int KernelFaceFlags(const KernelEntity*) {
    return 0;
}

int KernelVertexPoint(const KernelEntity* vertex, Point3* out) {
    if (!vertex || vertex->kind != kKernelKindVertex || vertex->shape.IsNull()) return kModelFailed;
    *out = kd::P3(BRep_Tool::Pnt(TopoDS::Vertex(vertex->shape)));
    return kModelOk;
}

int KernelEdgeEndPoints(const KernelEntity* edge, Point3* start, Point3* end) {
    if (!edge || edge->kind != kKernelKindEdge || edge->shape.IsNull()) return kModelFailed;
    TopoDS_Vertex v1, v2;
    TopExp::Vertices(TopoDS::Edge(edge->shape), v1, v2, Standard_True);
    if (v1.IsNull() || v2.IsNull()) return kModelFailed;
    *start = kd::P3(BRep_Tool::Pnt(v1));
    *end = kd::P3(BRep_Tool::Pnt(v2));
    return kModelOk;
}

int KernelBodyHasTransform(KernelBody*) {
    return 0;
}

// --- Entity list ---------------------------------------------------------------------------------------

KernelEntityList* KernelEntityListNew() {
    return new KernelEntityList();
}

void KernelEntityListDelete(KernelEntityList* list) {
    delete list;
}

int KernelEntityListAdd(KernelEntityList* list, KernelEntity* entity) {
    if (!entity) return -1;
    const auto [it, added] = list->positions.emplace(entity, static_cast<int>(list->items.size()));
    if (added) list->items.push_back(entity);
    return it->second;
}

int KernelEntityListCount(const KernelEntityList* list) {
    return list ? static_cast<int>(list->items.size()) : 0;
}

KernelEntity* KernelEntityListItem(const KernelEntityList* list, int index) {
    if (!list || index < 0 || index >= static_cast<int>(list->items.size())) return nullptr;
    return list->items[static_cast<std::size_t>(index)];
}

int KernelEntityListIndexOf(const KernelEntityList* list, const KernelEntity* entity) {
    if (!list || !entity) return -1;
    const auto it = list->positions.find(entity);
    return it == list->positions.end() ? -1 : it->second;
}

// --- Checks --------------------------------------------------------------------------------------------

namespace {

// The edges of shape by their faces (seam and degenerated edges left out).
void EdgeFaceCounts(const TopoDS_Shape& shape, int* free, int* multiple) {
    TopTools_IndexedDataMapOfShapeListOfShape map;
    TopExp::MapShapesAndUniqueAncestors(shape, TopAbs_EDGE, TopAbs_FACE, map);
    for (int i = 1; i <= map.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(map.FindKey(i));
        const TopTools_ListOfShape& faces = map(i);
        if (faces.IsEmpty() || BRep_Tool::Degenerated(edge)) continue;
        if (faces.Extent() == 1) {
            if (!BRep_Tool::IsClosed(edge, TopoDS::Face(faces.First()))) ++*free;
        } else if (faces.Extent() > 2) {
            ++*multiple;
        }
    }
}

}  // namespace

int KernelBodyCheckCounts(KernelBody* body, int counts[6]) {
    for (int i = 0; i < 6; ++i) counts[i] = 0;
    if (!body) return kModelFailed;
    const KernelStatus status = KernelTrap("check body", [&](KernelStatus*) {
        BRepCheck_Analyzer analyzer(body->shape);
        const bool valid = analyzer.IsValid();
        const TopAbs_ShapeEnum kinds[] = {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX, TopAbs_SHELL, TopAbs_WIRE};
        const int slot[] = {1, 2, 3, 3, 3};
        for (int k = 0; k < 5; ++k) {
            TopTools_IndexedMapOfShape map;
            TopExp::MapShapes(body->shape, kinds[k], map);
            counts[0] += map.Extent();
            if (valid) continue;
            for (int i = 1; i <= map.Extent(); ++i)
                if (!analyzer.IsValid(map(i))) ++counts[slot[k]];
        }
        EdgeFaceCounts(body->shape, &counts[4], &counts[5]);
    });
    return status.code == kKernelOk ? kModelOk : kModelFailed;
}

int KernelBodyListQuery(KernelEntity* entity, KernelEntityList* list) {
    if (!entity || entity->shape.IsNull()) return kModelFailed;
    KernelBody* body = KernelEntityBody(entity);
    const KernelStatus status = KernelTrap("list query", [&](KernelStatus*) {
        BRepCheck_Analyzer analyzer(entity->shape);
        if (analyzer.IsValid() || !body) return;
        const TopAbs_ShapeEnum kinds[] = {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX};
        const int handleKinds[] = {kKernelKindFace, kKernelKindEdge, kKernelKindVertex};
        for (int k = 0; k < 3; ++k) {
            TopTools_IndexedMapOfShape map;
            TopExp::MapShapes(entity->shape, kinds[k], map);
            for (int i = 1; i <= map.Extent(); ++i)
                if (!analyzer.IsValid(map(i)))
                    KernelEntityListAdd(list, kd::BodyHandle(body, map(i), handleKinds[k]));
        }
    });
    return status.code == kKernelOk ? kModelOk : kModelFailed;
}

void KernelFaceReset(KernelEntity*, int) {}

int KernelBodyTidyCall(KernelBody* body) {
    if (!body) return kModelFailed;
    bool solid = false;
    for (TopoDS_Iterator it(body->shape); it.More(); it.Next())
        if (it.Value().ShapeType() == TopAbs_SOLID || it.Value().ShapeType() == TopAbs_COMPSOLID)
            solid = true;
    if (solid) return kModelOk;
    // A sheet or region is turned over: each of its faces and shells is reversed (the handles and
    // attributes still name the same faces and edges).
    const KernelStatus status = KernelTrap("tidy body", [&](KernelStatus*) {
        BRep_Builder builder;
        TopoDS_Compound turned;
        builder.MakeCompound(turned);
        for (TopoDS_Iterator it(body->shape, Standard_False); it.More(); it.Next()) {
            const TopAbs_ShapeEnum type = it.Value().ShapeType();
            builder.Add(turned,
                        type == TopAbs_FACE || type == TopAbs_SHELL ? it.Value().Reversed() : it.Value());
        }
        body->shape = turned;
        body->ShapeChanged();
    });
    return status.code == kKernelOk ? kModelOk : kModelFailed;
}

int KernelSwitchCall(int) {
    return kModelOk;
}

// --- Meshes --------------------------------------------------------------------------------------------

int KernelFaceMesh(const KernelEntity* face, int withNormals, KernelFacetMesh* out) {
    *out = KernelFacetMesh();
    const TopoDS_Face* shape = FaceShape(face);
    if (!shape) return kModelFailed;
    int result = kModelOk;
    const KernelStatus status = KernelTrap("face mesh", [&](KernelStatus*) {
        if (BRep_Tool::Surface(*shape).IsNull()) {
            result = kModelNotApplicable;
            return;
        }
        TopLoc_Location location;
        Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(*shape, location);
        if (mesh.IsNull()) {
            BRepMesh_IncrementalMesh mesher(*shape, 0.01, Standard_True, 0.5);
            mesh = BRep_Tool::Triangulation(*shape, location);
        }
        if (mesh.IsNull() || mesh->NbTriangles() == 0) {
            result = kModelNotApplicable;
            return;
        }
        const bool reversed = shape->Orientation() == TopAbs_REVERSED;
        const gp_Trsf& trsf = location.Transformation();
        out->nodes.resize(static_cast<std::size_t>(mesh->NbNodes()));
        for (int i = 1; i <= mesh->NbNodes(); ++i)
            out->nodes[static_cast<std::size_t>(i - 1)] = kd::P3(mesh->Node(i).Transformed(trsf));
        BRepAdaptor_Surface surface(*shape, Standard_False);
        out->planar = surface.GetType() == GeomAbs_Plane ? 1 : 0;
        if (withNormals && mesh->HasUVNodes()) {
            out->normals.resize(out->nodes.size());
            for (int i = 1; i <= mesh->NbNodes(); ++i) {
                const gp_Pnt2d uv = mesh->UVNode(i);
                gp_Pnt p;
                gp_Vec du, dv;
                surface.D1(uv.X(), uv.Y(), p, du, dv);
                gp_Vec n = du.Crossed(dv);
                if (n.Magnitude() > 1e-300) n.Normalize();
                if (reversed) n.Reverse();
                out->normals[static_cast<std::size_t>(i - 1)] = Vector3(n.X(), n.Y(), n.Z());
            }
        }
        out->polygonSizes.assign(static_cast<std::size_t>(mesh->NbTriangles()), 3);
        out->polygonNodes.reserve(static_cast<std::size_t>(mesh->NbTriangles()) * 3);
        for (int i = 1; i <= mesh->NbTriangles(); ++i) {
            int a, b, c;
            mesh->Triangle(i).Get(a, b, c);
            if (reversed) std::swap(b, c);
            out->polygonNodes.push_back(a - 1);
            out->polygonNodes.push_back(b - 1);
            out->polygonNodes.push_back(c - 1);
        }
    });
    if (status.code != kKernelOk) return kModelFailed;
    return result;
}

}  // namespace drafter
