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

// A flat table from a sub-shape (its TShape and location, as the body's handle table tells sub-shapes
// apart) to a number: the collection looks each edge occurrence up here, and asks the body's handle table
// only once per edge and per vertex.
class ShapeNumbers {
public:
    // The number of the sub-shape (locations[number] is its location), or -1; *slot is where an Add of it
    // goes.
    int Find(const TopoDS_Shape& shape, const std::vector<TopLoc_Location>& locations,
             std::size_t* slot) const {
        const TopoDS_TShape* key = shape.TShape().get();
        std::size_t i = Hash(key);
        while (keys_[i]) {
            if (keys_[i] == key && locations[static_cast<std::size_t>(values_[i])].IsEqual(shape.Location()))
                return values_[i];
            i = (i + 1) & mask_;
        }
        *slot = i;
        return -1;
    }
    void Add(const TopoDS_Shape& shape, int number, std::size_t slot) {
        keys_[slot] = shape.TShape().get();
        values_[slot] = number;
        if (++count_ * 2 > keys_.size()) Rehash(keys_.size() * 2);
    }
    ShapeNumbers() { Rehash(1024); }
    // Room for n numbers without growing on the way.
    void Reserve(std::size_t n) {
        std::size_t size = keys_.size();
        while (size < 2 * n + 2) size *= 2;
        if (size > keys_.size()) Rehash(size);
    }

private:
    std::size_t Hash(const TopoDS_TShape* key) const {
        return static_cast<std::size_t>(
                   (reinterpret_cast<std::uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull >> (64 - bits_)) &
               mask_;
    }
    void Rehash(std::size_t size) {
        std::vector<const TopoDS_TShape*> keys(size, nullptr);
        std::vector<int> values(size, -1);
        keys.swap(keys_);
        values.swap(values_);
        mask_ = size - 1;
        bits_ = 0;
        while ((std::size_t{1} << bits_) < size) ++bits_;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!keys[i]) continue;
            std::size_t j = Hash(keys[i]);
            while (keys_[j]) j = (j + 1) & mask_;
            keys_[j] = keys[i];
            values_[j] = values[i];
        }
    }
    std::vector<const TopoDS_TShape*> keys_;
    std::vector<int> values_;
    std::size_t mask_ = 0, count_ = 0;
    int bits_ = 0;
};

// Collects one body's topology into t.
//
// Each wire's edges are first looked up (each distinct edge once per collection, its vertices numbered
// then) and the walking order is decided on those numbers; the topology's records are then made in
// walking order, so the edges, vertices and handles come in the order the walk meets them.
class Collector {
public:
    Collector(KernelBody* body, KernelTopology* t) : body_(body), t_(t) {}

    void Run() {
        // The body's handles (made by earlier collections) bound the counts of faces, edges and vertices.
        const std::size_t known = static_cast<std::size_t>(body_->handles.Extent());
        edgesSeen_.reserve(known / 2);
        edgeNumbers_.Reserve(known / 2);
        vertexNumbers_.Reserve(known / 3);
        edgeLocations_.reserve(known / 2);
        verticesSeen_.reserve(known / 3);
        vertexLocations_.reserve(known / 3);
        t_->edges.reserve(known / 2);
        lastCoedge_.reserve(known / 2);
        t_->coedges.reserve(known);
        t_->coedgeRuns.reserve(known);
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
    // An edge met in this collection: its shape (the body holds it for the collection's length, so no
    // reference is counted; the location is in edgeLocations_), its vertices by number as the edge's own
    // children hold them (forward and reversed ones, first and last of each), its handle once asked for.
    // regular: at most one forward and one reversed vertex, so the vertices an occurrence starts and ends
    // at follow from its orientation alone.
    struct EdgeSeen {
        const TopoDS_TShape* tshape;
        KernelEntity* handle;
        int firstForward, lastForward, firstReversed, lastReversed;
        bool regular;
    };
    // A vertex met in this collection: its shape (as for an edge; the location is in vertexLocations_)
    // and its handle once asked for.
    struct VertexSeen {
        const TopoDS_TShape* tshape;
        KernelEntity* handle;
    };
    // An edge of a wire as the wire holds it: the edge seen, its orientation there, the vertices it starts
    // and ends at (-1 for none).
    struct Occurrence {
        int edge;
        TopAbs_Orientation orientation;
        int start, end;
    };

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
        // The face's handle is asked for after its loops, its index slot loading meanwhile.
        body_->handles.Prefetch(face.TShape().get());
        const int f = static_cast<int>(t_->faces.size());
        t_->faces.push_back({nullptr, shell, static_cast<int>(t_->loops.size()), 0,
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
        KernelEntity* handle = kd::BodyHandle(body_, face, kKernelKindFace);
        handle->shape = face;  // the face's sense as its shell holds it
        handle->topologyIndex = f;
        handle->topologyStamp = t_->stamp;
        t_->faces[static_cast<std::size_t>(f)].handle = handle;
    }

    // The number of a vertex met in this collection (numbered on first sight).
    int VertexNumber(const TopoDS_Shape& vertex) {
        std::size_t slot = 0;
        const int found = vertexNumbers_.Find(vertex, vertexLocations_, &slot);
        if (found >= 0) return found;
        const int number = static_cast<int>(verticesSeen_.size());
        body_->handles.Prefetch(vertex.TShape().get());
        verticesSeen_.push_back({vertex.TShape().get(), nullptr});
        vertexLocations_.push_back(vertex.Location());
        vertexNumbers_.Add(vertex, number, slot);
        return number;
    }
    // The number of an edge met in this collection (numbered, its vertices with it, on first sight).
    int EdgeNumber(const TopoDS_Shape& edge) {
        std::size_t slot = 0;
        const int found = edgeNumbers_.Find(edge, edgeLocations_, &slot);
        if (found >= 0) return found;
        body_->handles.Prefetch(edge.TShape().get());
        EdgeSeen seen{edge.TShape().get(), nullptr, -1, -1, -1, -1, true};
        int forward = 0, reversed = 0;
        // The children in the edge's own frame (orientations as stored, locations composed).
        for (TopoDS_Iterator it(edge, Standard_False, Standard_True); it.More(); it.Next()) {
            const TopoDS_Shape& vertex = it.Value();
            const TopAbs_Orientation orientation = vertex.Orientation();
            if (orientation != TopAbs_FORWARD && orientation != TopAbs_REVERSED) continue;
            if (vertex.ShapeType() != TopAbs_VERTEX) {
                seen.regular = false;
                continue;
            }
            const int v = VertexNumber(vertex);
            if (orientation == TopAbs_FORWARD) {
                if (forward++ == 0) seen.firstForward = v;
                seen.lastForward = v;
            } else {
                if (reversed++ == 0) seen.firstReversed = v;
                seen.lastReversed = v;
            }
        }
        if (forward > 1 || reversed > 1) seen.regular = false;
        const int number = static_cast<int>(edgesSeen_.size());
        edgesSeen_.push_back(seen);
        edgeLocations_.push_back(edge.Location());
        edgeNumbers_.Add(edge, number, slot);
        return number;
    }
    // An occurrence of an edge; false when its ends cannot be read from the edge's numbers (an edge with
    // several vertices of one orientation, or an occurrence neither forward nor reversed).
    bool OccurrenceOf(const TopoDS_Shape& edge, Occurrence* out) {
        out->edge = EdgeNumber(edge);
        out->orientation = edge.Orientation();
        const EdgeSeen& seen = edgesSeen_[static_cast<std::size_t>(out->edge)];
        if (out->orientation == TopAbs_FORWARD) {
            out->start = seen.firstForward;
            out->end = seen.firstReversed;
        } else if (out->orientation == TopAbs_REVERSED) {
            out->start = seen.firstReversed;
            out->end = seen.firstForward;
        } else {
            out->start = out->end = -1;
            return false;
        }
        return seen.regular;
    }
    TopoDS_Edge OccurrenceShape(const Occurrence& o) const {
        return TopoDS::Edge(ShapeOf(edgesSeen_[static_cast<std::size_t>(o.edge)].tshape,
                                    edgeLocations_[static_cast<std::size_t>(o.edge)], o.orientation));
    }

    bool ChainedBackwards() const {
        for (std::size_t i = occurrences_.size(); i-- > 1;) {
            const int end = occurrences_[i].end;
            if (end < 0 || end != occurrences_[i - 1].start) return false;
        }
        return true;
    }
    // A small face loop whose edges are stored out of walking order: chained from its first edge by
    // vertices, when every step has exactly one way on and the chain closes. False leaves the walk to the
    // wire explorer (which also reads the edges' curves on the face).
    static constexpr std::size_t kSmallLoop = 16;
    bool ChainSmallLoop() {
        const std::size_t n = occurrences_.size();
        for (const Occurrence& o : occurrences_)
            if (o.start < 0 || o.end < 0) return false;
        order_.assign(1, 0);
        std::vector<char> used(n, 0);
        used[0] = 1;
        for (std::size_t k = 1; k < n; ++k) {
            const int end = occurrences_[static_cast<std::size_t>(order_.back())].end;
            int found = -1;
            for (std::size_t j = 0; j < n; ++j) {
                if (used[j] || occurrences_[j].start != end) continue;
                if (found >= 0) return false;
                found = static_cast<int>(j);
            }
            if (found < 0) return false;
            used[static_cast<std::size_t>(found)] = 1;
            order_.push_back(found);
        }
        return occurrences_[static_cast<std::size_t>(order_.back())].end == occurrences_[0].start;
    }
    // The ends of the occurrences read from their shapes, for a wire with an edge OccurrenceOf cannot
    // read: the vertices by number, -1 for none.
    void OccurrenceEndsFromShapes() {
        for (Occurrence& o : occurrences_) {
            const TopoDS_Edge edge = OccurrenceShape(o);
            const TopoDS_Vertex start = TopExp::FirstVertex(edge, Standard_True);
            const TopoDS_Vertex end = TopExp::LastVertex(edge, Standard_True);
            o.start = start.IsNull() ? -1 : VertexNumber(start);
            o.end = end.IsNull() ? -1 : VertexNumber(end);
        }
    }
    // The coedges of a wire in walking order: the wire's own order when its edges already run head to tail
    // (the common case, and the order the wire explorer gives them), else the wire explorer's. The count.
    int AddWireCoedges(const TopoDS_Wire& wire, const TopoDS_Face* face, int loop, int w) {
        occurrences_.clear();
        bool readable = true;
        for (TopoDS_Iterator e(wire); e.More(); e.Next()) {
            if (e.Value().ShapeType() != TopAbs_EDGE) continue;
            Occurrence o;
            if (!OccurrenceOf(e.Value(), &o)) readable = false;
            occurrences_.push_back(o);
        }
        if (!readable) OccurrenceEndsFromShapes();
        for (const Occurrence& o : occurrences_) Resolve(o.edge);
        bool chained = true;
        for (std::size_t i = 1; i < occurrences_.size() && chained; ++i)
            if (occurrences_[i].start < 0 || occurrences_[i].start != occurrences_[i - 1].end)
                chained = false;
        if (chained) {
            for (const Occurrence& o : occurrences_) AddCoedge(o, loop, w);
            return static_cast<int>(occurrences_.size());
        }
        // A loop of a reversed face lists its edges against the walk: last to first they run head to tail.
        if (face && ChainedBackwards()) {
            for (auto o = occurrences_.rbegin(); o != occurrences_.rend(); ++o) AddCoedge(*o, loop, w);
            return static_cast<int>(occurrences_.size());
        }
        if (face && occurrences_.size() <= kSmallLoop && ChainSmallLoop()) {
            for (int i : order_) AddCoedge(occurrences_[static_cast<std::size_t>(i)], loop, w);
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
            for (const Occurrence& o : occurrences_) AddCoedge(o, loop, w), ++n;
        return n;
    }
    void AddWire(const TopoDS_Wire& wire) {
        const int w = static_cast<int>(t_->wires.size());
        const int first = static_cast<int>(t_->coedges.size());
        t_->wires.push_back({first, 0, 0});
        const int n = AddWireCoedges(wire, nullptr, -1, w);
        const bool closed = n > 0 && t_->coedgeRuns[first].startVertex >= 0 &&
                            t_->coedgeRuns[first].startVertex == t_->coedgeRuns[first + n - 1].endVertex;
        t_->wires[w].coedgeCount = n;
        t_->wires[w].closed = closed ? 1 : 0;
        Ring(first, n, closed);
    }
    // next and previous within [first, first + n): a ring, or a chain with open ends.
    void Ring(int first, int n, bool closed) {
        for (int i = 0; i < n; ++i) {
            t_->coedges[first + i].next = i + 1 < n ? first + i + 1 : (closed ? first : -1);
            t_->coedgeRuns[first + i].previous = i > 0 ? first + i - 1 : (closed ? first + n - 1 : -1);
        }
    }
    // The handles of an edge met for the first time and of its vertices, when they have them, found
    // before the wire's coedges are made: their index slots were asked for when the edge and vertices
    // were numbered, and the handles themselves start loading here, several at a time.
    void Resolve(int edge) {
        EdgeSeen& seen = edgesSeen_[static_cast<std::size_t>(edge)];
        if (seen.handle) return;
        seen.handle = body_->handles.Find(seen.tshape, edgeLocations_[static_cast<std::size_t>(edge)]);
        if (seen.handle) __builtin_prefetch(seen.handle, 1);
        for (int v : {seen.firstForward, seen.lastForward, seen.firstReversed, seen.lastReversed}) {
            if (v < 0) continue;
            VertexSeen& vertex = verticesSeen_[static_cast<std::size_t>(v)];
            if (vertex.handle) continue;
            vertex.handle = body_->handles.Find(vertex.tshape, vertexLocations_[static_cast<std::size_t>(v)]);
            if (vertex.handle) __builtin_prefetch(vertex.handle, 1);
        }
    }
    // A sub-shape of the body from its parts.
    static TopoDS_Shape ShapeOf(const TopoDS_TShape* tshape, const TopLoc_Location& location,
                                TopAbs_Orientation orientation) {
        TopoDS_Shape shape;
        shape.TShape(Handle(TopoDS_TShape)(const_cast<TopoDS_TShape*>(tshape)));
        shape.Location(location, Standard_False);  // the body holds it with this location already
        shape.Orientation(orientation);
        return shape;
    }
    // The handle of a sub-shape, made with the given orientation when it has none yet (the body's index
    // is asked first, so that no shape is made for the look-up).
    KernelEntity* HandleOf(const TopoDS_TShape* tshape, const TopLoc_Location& location,
                           TopAbs_Orientation orientation, int kind) {
        if (KernelEntity* found = body_->handles.Find(tshape, location)) return found;
        return kd::BodyHandle(body_, ShapeOf(tshape, location, orientation), kind);
    }
    // The topology's index of a vertex met in this collection, its handle asked for (made with the
    // orientation the edge's own sense gives the vertex) on first use.
    int VertexOf(int number, TopAbs_Orientation orientation) {
        VertexSeen& seen = verticesSeen_[static_cast<std::size_t>(number)];
        if (!seen.handle)
            seen.handle = HandleOf(seen.tshape, vertexLocations_[static_cast<std::size_t>(number)],
                                   orientation, kKernelKindVertex);
        KernelEntity* handle = seen.handle;
        if (handle->topologyStamp != t_->stamp) {
            handle->topologyStamp = t_->stamp;
            handle->topologyIndex = static_cast<int>(t_->vertices.size());
            t_->vertices.push_back({handle});
        }
        return handle->topologyIndex;
    }
    int VertexOf(const TopoDS_Vertex& v) {
        if (v.IsNull()) return -1;
        const int number = VertexNumber(v);
        VertexSeen& seen = verticesSeen_[static_cast<std::size_t>(number)];
        if (!seen.handle) seen.handle = kd::BodyHandle(body_, v, kKernelKindVertex);
        return VertexOf(number, v.Orientation());
    }
    void AddCoedge(const TopoDS_Shape& shape, int loop, int wire) {
        Occurrence o;
        OccurrenceOf(shape, &o);
        AddCoedge(o, loop, wire);
    }
    void AddCoedge(const Occurrence& o, int loop, int wire) {
        EdgeSeen& seen = edgesSeen_[static_cast<std::size_t>(o.edge)];
        const int c = static_cast<int>(t_->coedges.size());
        const TopLoc_Location& location = edgeLocations_[static_cast<std::size_t>(o.edge)];
        if (!seen.handle) seen.handle = HandleOf(seen.tshape, location, o.orientation, kKernelKindEdge);
        KernelEntity* handle = seen.handle;
        int e = handle->topologyIndex;
        if (handle->topologyStamp != t_->stamp) {
            handle->topologyStamp = t_->stamp;
            e = handle->topologyIndex = static_cast<int>(t_->edges.size());
            const TopoDS_Shape& own = handle->shape;
            const TopAbs_Orientation sense = own.Orientation();
            int startVertex = -1, endVertex = -1;
            if (seen.regular && (sense == TopAbs_FORWARD || sense == TopAbs_REVERSED) &&
                own.TShape().get() == seen.tshape && own.Location().IsEqual(location)) {
                // The handle's own sense picks the vertex it starts at from the edge's children.
                const int first = sense == TopAbs_FORWARD ? seen.lastForward : seen.lastReversed;
                const int last = sense == TopAbs_FORWARD ? seen.lastReversed : seen.lastForward;
                if (first >= 0) startVertex = VertexOf(first, TopAbs_FORWARD);
                if (last >= 0) endVertex = VertexOf(last, TopAbs_REVERSED);
            } else {
                TopoDS_Vertex v1, v2;
                TopExp::Vertices(TopoDS::Edge(own), v1, v2, Standard_True);
                startVertex = VertexOf(v1);
                endVertex = VertexOf(v2);
            }
            t_->edges.push_back(
                {handle, c, BRep_Tool::Degenerated(TopoDS::Edge(own)) ? 0 : 1, startVertex, endVertex});
            lastCoedge_.push_back(c);
        } else {
            t_->coedges[lastCoedge_[e]].partner = c;
            lastCoedge_[e] = c;
        }
        // The coedge runs from the edge's start to its end, or the other way round.
        const int reversed = o.orientation != handle->shape.Orientation() ? 1 : 0;
        const KernelTopology::Edge& te = t_->edges[static_cast<std::size_t>(e)];
        t_->coedges.push_back({e, -1, -1, loop});
        t_->coedgeRuns.push_back(
            {-1, wire, reversed, reversed ? te.endVertex : te.startVertex, reversed ? te.startVertex : te.endVertex});
    }

    KernelBody* body_;
    KernelTopology* t_;
    std::vector<int> lastCoedge_;
    ShapeNumbers edgeNumbers_, vertexNumbers_;
    std::vector<EdgeSeen> edgesSeen_;
    std::vector<TopLoc_Location> edgeLocations_;
    std::vector<VertexSeen> verticesSeen_;
    std::vector<TopLoc_Location> vertexLocations_;
    std::vector<Occurrence> occurrences_;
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
        // The same shape checked again since its facts were last dropped: its counts are known.
        if (body->countsKnown && body->shape.IsEqual(body->checkedShape)) {
            for (int i = 0; i < 6; ++i) counts[i] = body->checkCounts[i];
            return;
        }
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
        for (int i = 0; i < 6; ++i) body->checkCounts[i] = counts[i];
        body->checkedShape = body->shape;
        body->countsKnown = true;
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
    // Emptied with their storage kept, for a caller that meshes face after face.
    out->nodes.clear();
    out->normals.clear();
    out->polygonSizes.clear();
    out->polygonNodes.clear();
    out->planar = 0;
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
        const int nodeCount = mesh->NbNodes();
        const int triangleCount = mesh->NbTriangles();
        out->nodes.resize(static_cast<std::size_t>(nodeCount));
        Point3* nodes = out->nodes.data();
        if (location.IsIdentity()) {
            for (int i = 1; i <= nodeCount; ++i) {
                const gp_Pnt p = mesh->Node(i);
                nodes[i - 1] = Point3(p.X(), p.Y(), p.Z());
            }
        } else {
            const gp_Trsf& trsf = location.Transformation();
            for (int i = 1; i <= nodeCount; ++i) {
                const gp_Pnt p = mesh->Node(i).Transformed(trsf);
                nodes[i - 1] = Point3(p.X(), p.Y(), p.Z());
            }
        }
        BRepAdaptor_Surface surface(*shape, Standard_False);
        out->planar = surface.GetType() == GeomAbs_Plane ? 1 : 0;
        const bool normals = withNormals == 1 || (withNormals == kKernelMeshNormalsIfPlanar && out->planar);
        if (normals && mesh->HasUVNodes()) {
            // The normal at a node: the cross product of the surface's derivatives there, unit length,
            // turned with the face's sense.
            auto normalAt = [&](int i) {
                const gp_Pnt2d uv = mesh->UVNode(i);
                gp_Pnt p;
                gp_Vec du, dv;
                surface.D1(uv.X(), uv.Y(), p, du, dv);
                gp_Vec n = du.Crossed(dv);
                if (n.Magnitude() > 1e-300) n.Normalize();
                if (reversed) n.Reverse();
                return Vector3(n.X(), n.Y(), n.Z());
            };
            if (out->planar) {
                // A plane's derivatives are its axes wherever they are taken: one normal serves every node.
                out->normals.assign(out->nodes.size(), normalAt(1));
            } else {
                out->normals.resize(out->nodes.size());
                Vector3* normal = out->normals.data();
                for (int i = 1; i <= nodeCount; ++i) normal[i - 1] = normalAt(i);
            }
        }
        out->polygonSizes.assign(static_cast<std::size_t>(triangleCount), 3);
        out->polygonNodes.resize(static_cast<std::size_t>(triangleCount) * 3);
        int* corner = out->polygonNodes.data();
        for (int i = 1; i <= triangleCount; ++i) {
            int a, b, c;
            mesh->Triangle(i).Get(a, b, c);
            if (reversed) std::swap(b, c);
            *corner++ = a - 1;
            *corner++ = b - 1;
            *corner++ = c - 1;
        }
    });
    if (status.code != kKernelOk) return kModelFailed;
    return result;
}

}  // namespace drafter
