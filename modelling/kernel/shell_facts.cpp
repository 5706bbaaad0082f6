// The kernel facts of the topology mirror: face sets and non-manifold groups, shell classification, points
// on and in shells, closest points and test-edge crossings.
#include "modelling/kernel/shell_facts.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass3d.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepClass3d_SolidExplorer.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Lin.hxx>

#include <algorithm>
#include <numeric>
#include <utility>

#include "modelling/kernel/kernel_internal.h"

namespace drafter {
namespace {

namespace kd = kernel_detail;

// --- Face sets ---

int Find(std::vector<int>& parent, int i) {
    // Walks up to the root, the face that is its own parent. Each step also points i at its
    // grandparent, so chains shorten while they are read: with 5 under 3 and 3 under 1, Find(5)
    // leaves 5 directly under 1.
    while (parent[static_cast<std::size_t>(i)] != i) {
        parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
        i = parent[static_cast<std::size_t>(i)];
    }
    return i;
}

// Links the two roots, not the two faces, so whole sets merge. Join(4, 2) sets parent[4] = 2; a
// later Join(4, 0) finds root 2 and sets parent[2] = 0, after which Find(4) gives 0.
void Join(std::vector<int>& parent, int a, int b) {
    a = Find(parent, a);
    b = Find(parent, b);
    if (a == b) return;
    // The smaller index stays the root, so a set is named by its first face.
    if (a < b)
        parent[static_cast<std::size_t>(b)] = a;
    else
        parent[static_cast<std::size_t>(a)] = b;
}

// --- Shells ---

// The shell of the body at a topology index, found the way the topology collection numbers shells: the
// shell (a lone face wrapped in a shell of its own) and the solid holding it (null for none).
class ShellFinder {
public:
    ShellFinder(int index) : wanted_(index) {}
    // Returns false for an index below zero or past the last shell. The counter and found_ are not
    // reset, so a finder serves one Run.
    bool Run(const TopoDS_Shape& body) {
        for (TopoDS_Iterator it(body); it.More() && !found_; it.Next()) {
            const TopoDS_Shape& child = it.Value();
            switch (child.ShapeType()) {
                case TopAbs_COMPSOLID:
                case TopAbs_SOLID:
                    SolidShells(child);
                    break;
                case TopAbs_SHELL:
                    Count(child, TopoDS_Shape());
                    break;
                case TopAbs_FACE: {
                    // A lone face takes one index, as a shell does. The wrapping shell is built
                    // for the wanted face alone; other faces just advance the counter.
                    if (index_ == wanted_) {
                        BRep_Builder builder;
                        TopoDS_Shell shell;
                        builder.MakeShell(shell);
                        builder.Add(shell, child);
                        Count(shell, TopoDS_Shape());
                    } else {
                        ++index_;
                    }
                    break;
                }
                default:
                    break;
            }
        }
        return found_;
    }
    TopoDS_Shape shell, solid;

private:
    void SolidShells(const TopoDS_Shape& solid) {
        // A compound solid comes here too: its solids are reached by the recursion, which makes
        // the nested solid the owner of its own shells. found_ ends the loops at every depth.
        for (TopoDS_Iterator it(solid); it.More() && !found_; it.Next()) {
            if (it.Value().ShapeType() == TopAbs_SHELL) Count(it.Value(), solid);
            if (it.Value().ShapeType() == TopAbs_SOLID) SolidShells(it.Value());
        }
    }
    void Count(const TopoDS_Shape& s, const TopoDS_Shape& owner) {
        // Compared before it advances, so the first shell has index 0. The order of this walk must
        // stay that of the topology collection, or an index would name another shell.
        if (index_++ != wanted_) return;
        shell = s;
        solid = owner.ShapeType() == TopAbs_SOLID ? owner : TopoDS_Shape();
        found_ = true;
    }
    int wanted_;
    int index_ = 0;
    bool found_ = false;
};

// The pointer leads into the entity's own shape, so it holds only while the entity lives. Null
// stands for a missing entity, another kind or an empty shape, and the callers turn it into
// kModelFailed.
const TopoDS_Face* FaceShape(const KernelEntity* face) {
    if (!face || face->kind != kKernelKindFace || face->shape.IsNull()) return nullptr;
    return &TopoDS::Face(face->shape);
}

}  // namespace

// --- Body check ----------------------------------------------------------------------------------------

int KernelBodyCheckFaceSets(KernelBody* body, KernelEntityList* faces, KernelEntityList* heads,
                            KernelBodyCheckSets* out) {
    // The sets are emptied before the topology is asked for, so a failure leaves them without even
    // the closing empty groups. The lists faces and heads are only appended to.
    out->faceSets.clear();
    out->freeEdges.clear();
    out->edgeGroups.clear();
    out->vertexGroups.clear();
    const KernelTopology* t = KernelTopologyOf(body);
    if (!t) return kModelFailed;
    const int faceCount = static_cast<int>(t->faces.size());
    std::vector<int> parent(static_cast<std::size_t>(faceCount));
    std::iota(parent.begin(), parent.end(), 0);
    // Set for both ends of an edge with more than two faces. The vertex pass reads it, so that
    // such an edge is not reported again through its end vertices.
    std::vector<char> vertexAtNonManifoldEdge(t->vertices.size(), 0);
    // The faces each edge is used by, in one pass over the coedges in order (each record read once, in
    // memory order): the number of face coedges and the first two distinct faces; a third distinct face
    // sends the edge to its partner ring below, for its faces in ring order.
    constexpr int kMoreFaces = -2;
    struct EdgeUses {
        int uses = 0;
        int first = -1;
        int second = -1;  // kMoreFaces: more than two
    };
    std::vector<EdgeUses> edgeUses(t->edges.size());
    int lastLoop = -1, lastFace = -1;
    for (const KernelTopology::Coedge& coedge : t->coedges) {
        if (coedge.loop < 0 || coedge.edge < 0) continue;
        if (coedge.loop != lastLoop) {
            lastLoop = coedge.loop;
            lastFace = t->loops[static_cast<std::size_t>(coedge.loop)].face;
        }
        EdgeUses& u = edgeUses[static_cast<std::size_t>(coedge.edge)];
        ++u.uses;
        // Faces 4, 7 and 9 on one edge give first = 4, second = 7, then kMoreFaces, which later
        // coedges cannot change. A seam meets face 4 twice and leaves second at -1 with uses at 2.
        if (u.first < 0)
            u.first = lastFace;
        else if (lastFace != u.first && u.second != kMoreFaces && lastFace != u.second)
            u.second = u.second < 0 ? lastFace : kMoreFaces;
    }
    std::vector<int> ringFaces;
    const int coedgeCount = static_cast<int>(t->coedges.size());
    for (std::size_t e = 0; e < t->edges.size(); ++e) {
        const KernelTopology::Edge& edge = t->edges[e];
        const EdgeUses& u = edgeUses[e];
        // A face index here means exactly two distinct faces, however many coedges they have on
        // the edge.
        if (u.second >= 0) {
            Join(parent, u.first, u.second);
            continue;
        }
        // At most one face is left. One use makes a free edge; two uses by the same face are a
        // seam, and no use at all is an edge without faces. Neither of these is reported.
        if (u.second != kMoreFaces) {
            if (u.first >= 0 && u.uses == 1) out->freeEdges.push_back(edge.handle);
            continue;
        }
        ringFaces.clear();
        // The ring is left when it returns to its first coedge or when a partner is missing. The
        // guard bounds the walk by the coedge count, so a ring that never comes back to its start
        // still ends.
        int c = edge.firstCoedge;
        for (int guard = 0; c >= 0 && guard <= coedgeCount; ++guard) {
            const KernelTopology::Coedge& coedge = t->coedges[static_cast<std::size_t>(c)];
            if (coedge.loop >= 0) {
                const int f = t->loops[static_cast<std::size_t>(coedge.loop)].face;
                if (std::find(ringFaces.begin(), ringFaces.end(), f) == ringFaces.end()) ringFaces.push_back(f);
            }
            c = coedge.partner;
            if (c == edge.firstCoedge) break;
        }
        std::vector<KernelEntity*> group{edge.handle};
        for (int f : ringFaces) {
            group.push_back(t->faces[static_cast<std::size_t>(f)].handle);
            KernelEntityListAdd(faces, group.back());
        }
        out->edgeGroups.push_back(std::move(group));
        KernelEntityListAdd(heads, edge.handle);
        if (edge.startVertex >= 0) vertexAtNonManifoldEdge[static_cast<std::size_t>(edge.startVertex)] = 1;
        if (edge.endVertex >= 0) vertexAtNonManifoldEdge[static_cast<std::size_t>(edge.endVertex)] = 1;
    }
    // The sets, named by their first face.
    std::vector<int> setOf(static_cast<std::size_t>(faceCount), -1);
    // setOf is indexed by the root face, so a face must go through Find first. With 0 joined to 2
    // and 3 to 4, the sets are {0, 2}, {1} and {3, 4}, and setOf is 0, 1, -1, 2, -1.
    for (int f = 0; f < faceCount; ++f) {
        const int root = Find(parent, f);
        int& set = setOf[static_cast<std::size_t>(root)];
        if (set < 0) {
            set = static_cast<int>(out->faceSets.size());
            out->faceSets.emplace_back();
        }
        KernelEntity* handle = t->faces[static_cast<std::size_t>(f)].handle;
        out->faceSets[static_cast<std::size_t>(set)].push_back(handle);
    }
    // Vertices where face sets touch: a first pass marks the vertices whose faces fall in more than one
    // set, a second lists the faces of those vertices (each once, in collection order). With one set (or
    // none) no vertex can touch two, and the coedges are not read again.
    const std::size_t vertexCount = t->vertices.size();
    // This count must be taken before the closing empty group is added. Edge groups can still be
    // present with one set, when their faces are also joined through other edges.
    if (out->faceSets.size() <= 1) {
        out->faceSets.emplace_back();
        out->edgeGroups.emplace_back();
        out->vertexGroups.emplace_back();
        return kModelOk;
    }
    std::vector<int> firstSet(vertexCount, -1);
    std::vector<char> several(vertexCount, 0);
    bool any = false;
    for (std::size_t c = 0; c < t->coedges.size(); ++c) {
        const int loop = t->coedges[c].loop;
        // The start vertex of the coedges is enough: in a closed loop each vertex is the start of
        // one of them.
        const int start = t->coedgeRuns[c].startVertex;
        if (loop < 0 || start < 0) continue;
        const std::size_t v = static_cast<std::size_t>(start);
        const int f = t->loops[static_cast<std::size_t>(loop)].face;
        const int set = setOf[static_cast<std::size_t>(Find(parent, f))];
        // The first coedge at a vertex records its set, and a later one from another set marks the
        // vertex. Two blocks sharing one corner vertex give sets 0 and 1 there, so that vertex is
        // marked.
        if (firstSet[v] < 0) {
            firstSet[v] = set;
        } else if (firstSet[v] != set && !vertexAtNonManifoldEdge[v]) {
            several[v] = 1;
            any = true;
        }
    }
    if (any) {
        std::vector<std::vector<KernelEntity*>> facesAt(vertexCount);
        for (std::size_t c = 0; c < t->coedges.size(); ++c) {
            const int loop = t->coedges[c].loop;
            const int start = t->coedgeRuns[c].startVertex;
            if (loop < 0 || start < 0) continue;
            if (!several[static_cast<std::size_t>(start)]) continue;
            KernelEntity* face = t->faces[static_cast<std::size_t>(t->loops[static_cast<std::size_t>(loop)].face)].handle;
            std::vector<KernelEntity*>& at = facesAt[static_cast<std::size_t>(start)];
            if (std::find(at.begin(), at.end(), face) == at.end()) at.push_back(face);
        }
        for (std::size_t v = 0; v < vertexCount; ++v) {
            if (!several[v]) continue;
            KernelEntity* vertex = t->vertices[v].handle;
            std::vector<KernelEntity*> group{vertex};
            group.insert(group.end(), facesAt[v].begin(), facesAt[v].end());
            for (KernelEntity* face : facesAt[v]) KernelEntityListAdd(faces, face);
            out->vertexGroups.push_back(std::move(group));
            KernelEntityListAdd(heads, vertex);
        }
    }
    out->faceSets.emplace_back();
    out->edgeGroups.emplace_back();
    out->vertexGroups.emplace_back();
    return kModelOk;
}

// --- Shells --------------------------------------------------------------------------------------------

int KernelShellClassify(KernelBody* body, int shell, int* outer) {
    *outer = 1;
    // *outer already holds 1, so a failure leaves 1 behind and the status has to be checked.
    if (!body) return kModelFailed;
    int result = kModelFailed;
    KernelTrap("classify shell", [&](KernelStatus*) {
        ShellFinder finder(shell);
        if (!finder.Run(body->shape)) return;
        if (finder.solid.IsNull()) {
            result = kModelOk;
            return;
        }
        // IsSame compares the underlying shape and its location but not the orientation, so a
        // shell that is met reversed still matches.
        const TopoDS_Shell outerShell = BRepClass3d::OuterShell(TopoDS::Solid(finder.solid));
        if (outerShell.IsNull()) return;
        *outer = outerShell.IsSame(finder.shell) ? 1 : 0;
        result = kModelOk;
    });
    return result;
}

int KernelPointInShell(KernelBody* body, int shell, const Point3& point) {
    if (!body) return 0;
    int inside = 0;
    KernelTrap("point in shell", [&](KernelStatus*) {
        ShellFinder finder(shell);
        if (!finder.Run(body->shape)) return;
        // The point is classified against a temporary solid holding just this shell, so the other
        // shells of the body have no say. A point on the shell within the resolution is TopAbs_ON
        // and counts as not inside.
        BRep_Builder builder;
        TopoDS_Solid solid;
        builder.MakeSolid(solid);
        builder.Add(solid, finder.shell);
        BRepClass3d_SolidClassifier classifier(solid, kd::Pnt(point), kd::Resolution());
        inside = classifier.State() == TopAbs_IN ? 1 : 0;
    });
    return inside;
}

// --- Faces ---------------------------------------------------------------------------------------------

int KernelFaceInnerPoint(const KernelEntity* face, Point3* out) {
    const TopoDS_Face* shape = FaceShape(face);
    if (!shape) return kModelFailed;
    int result = kModelFailed;
    KernelTrap("point in face", [&](KernelStatus*) {
        gp_Pnt p;
        Standard_Real u = 0.0, v = 0.0;
        // The parameters u and v are required by the call but not handed on. When no point is
        // found, *out stays untouched and the result stays kModelFailed.
        if (!BRepClass3d_SolidExplorer::FindAPointInTheFace(*shape, p, u, v)) return;
        *out = kd::P3(p);
        result = kModelOk;
    });
    return result;
}

int KernelFaceParameterBox(const KernelEntity* face, double* ul, double* vl, double* uh, double* vh) {
    const TopoDS_Face* shape = FaceShape(face);
    if (!shape) return kModelFailed;
    // UVBounds takes both u limits first and then both v limits, unlike this function's corner
    // order, hence the crossed arguments. It returns nothing, so success is read from the trap's
    // status.
    const KernelStatus status =
        KernelTrap("face parameters", [&](KernelStatus*) { BRepTools::UVBounds(*shape, *ul, *uh, *vl, *vh); });
    return status.code == kKernelOk ? kModelOk : kModelFailed;
}

int KernelFaceSurfacePoint(const KernelEntity* face, double u, double v, Point3* point, Vector3* normal) {
    const TopoDS_Face* shape = FaceShape(face);
    if (!shape) return kModelFailed;
    int result = kModelFailed;
    KernelTrap("surface point", [&](KernelStatus*) {
        // Without the restriction to the face, (u, v) may lie outside the trimmed area and still
        // be evaluated on the surface.
        BRepAdaptor_Surface surface(*shape, Standard_False);
        gp_Pnt p;
        gp_Vec du, dv;
        surface.D1(u, v, p, du, dv);
        // The length depends on the parametrisation: on a cylinder of radius 2 it is 2, so the
        // division is needed for a unit normal. Where the derivatives vanish or are parallel there
        // is no direction, and the outputs stay unset.
        const gp_Vec n = du.Crossed(dv);
        const double length = n.Magnitude();
        if (length <= 1e-300) return;
        *point = kd::P3(p);
        *normal = Vector3(n.X() / length, n.Y() / length, n.Z() / length);
        result = kModelOk;
    });
    return result;
}

int KernelFaceBox(const KernelEntity* face, Point3* low, Point3* high) {
    const TopoDS_Face* shape = FaceShape(face);
    if (!shape) return kModelFailed;
    int result = kModelFailed;
    KernelTrap("face box", [&](KernelStatus*) {
        Bnd_Box box;
        BRepBndLib::Add(*shape, box);
        // A void box has no corners and Get would throw. The box includes the tolerances of the
        // shape, so it can be a little larger than the face.
        if (box.IsVoid()) return;
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        *low = Point3(x0, y0, z0);
        *high = Point3(x1, y1, z1);
        result = kModelOk;
    });
    return result;
}

int KernelFaceClosestPoint(const KernelEntity* face, const Point3& point, Point3* out) {
    const TopoDS_Face* shape = FaceShape(face);
    if (!shape) return kModelFailed;
    int result = kModelFailed;
    KernelTrap("closest point", [&](KernelStatus*) {
        // The vertex is the first shape and the face the second, so PointOnShape2 lies on the
        // face. Solutions count from 1; among equally near points the first is taken.
        BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(kd::Pnt(point)).Vertex(), *shape);
        if (!distance.IsDone() || distance.NbSolution() < 1) return;
        *out = kd::P3(distance.PointOnShape2(1));
        result = kModelOk;
    });
    return result;
}

// --- Test edges ----------------------------------------------------------------------------------------

KernelEntity* KernelStraightEdge(const Point3& a, const Point3& b) {
    KernelEntity* edge = nullptr;
    KernelTrap("straight edge", [&](KernelStatus*) {
        const gp_Pnt pa = kd::Pnt(a), pb = kd::Pnt(b);
        if (pa.Distance(pb) < kd::Resolution()) return;
        BRepBuilderAPI_MakeEdge make(pa, pb);
        if (!make.IsDone()) return;
        edge = new KernelEntity(kKernelKindEdge, nullptr, make.Edge());
    });
    return edge;
}

int KernelEdgeFaceCrossings(const KernelEntity* edge, const KernelEntity* face, std::vector<Point3>* points) {
    const TopoDS_Face* shape = FaceShape(face);
    if (!shape || !edge || edge->kind != kKernelKindEdge || edge->shape.IsNull()) return kModelFailed;
    int result = kModelFailed;
    KernelTrap("edge crossings", [&](KernelStatus*) {
        TopoDS_Vertex v1, v2;
        TopExp::Vertices(TopoDS::Edge(edge->shape), v1, v2, Standard_True);
        if (v1.IsNull() || v2.IsNull()) return;
        const gp_Pnt a = BRep_Tool::Pnt(v1), b = BRep_Tool::Pnt(v2);
        const double length = a.Distance(b);
        if (length < kd::Resolution()) return;
        IntCurvesFace_ShapeIntersector intersector;
        intersector.Load(*shape, kd::Resolution());
        // The direction is a unit vector, so the line parameter is the distance from a. For an
        // edge from z = 0 to z = 10 the range is 0 to 10: a face at z = 4 is hit, one at z = 12 is
        // not.
        intersector.Perform(gp_Lin(a, gp_Dir(gp_Vec(a, b))), 0.0, length);
        if (!intersector.IsDone()) return;
        // Points already in the list are kept. No crossing at all is still kModelOk, with nothing
        // added.
        for (int i = 1; i <= intersector.NbPnt(); ++i) points->push_back(kd::P3(intersector.Pnt(i)));
        result = kModelOk;
    });
    return result;
}

}  // namespace drafter
