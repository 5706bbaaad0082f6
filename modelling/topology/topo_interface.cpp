// The entries and factories of the topology iterator interface.
#include "modelling/topology/topo_interface.h"

#include <new>

#include "modelling/entities/model_entity.h"
#include "modelling/kernel/geometry_kinds.h"
#include "modelling/topology/cursors.h"

namespace drafter {
namespace {

// Gives the factories a status pointer that is never null, already set to success, so that only
// failures need to write. The result may point to the caller's local, so it must not outlive that
// variable.
int* StatusOr(int* status, int* local) {
    *local = kTopoOk;
    if (status) *status = kTopoOk;
    return status ? status : local;
}

// Stores the code and yields a null of the wanted type, so that a failure is a single return. The
// pointer is written without a test and therefore has to come from StatusOr or be known to be
// non-null.
template <class T>
T* Fail(int* status, int code) {
    *status = code;
    return nullptr;
}

// ---- Entity-level ----

using RootCursorMaker = TopologyCursor* (*)(TopologyMirror* root);
// Gives the cursor constructors a common function type, so that one creation routine serves lumps,
// faces, edges and vertices. The caller owns the cursor.
template <class Cursor>
TopologyCursor* MakeRootCursor(TopologyMirror* root) {
    return new Cursor(root);
}

// Makes an iterator over a whole container. The mirror is found or built first, then a cursor is
// set on it, and on success the cursor is handed to the iterator; notFound is the status for a
// cursor that cannot be positioned.
template <class Impl, class Result>
Result* EntityIteratorCreate(ModelEntity* container, TopologyIterator* position, int* status,
                             RootCursorMaker makeCursor, int notFound) {
    int local;
    status = StatusOr(status, &local);
    if (!container) return Fail<Result>(status, kTopoInvalid);
    TopologyMirror* mirror = nullptr;
    bool built = false;
    if (position) {
        // A position refers to nodes of an existing mirror, so on this path the mirror is neither
        // built nor renewed: one that is missing, outdated or different from the position's is
        // answered with a status.
        if (position->Container() != container) return Fail<Result>(status, kTopoOtherContainer);
        mirror = container->MirrorPeek();
        if (!mirror) return Fail<Result>(status, kTopoInvalid);
        if (mirror->stamp != container->ChangeStamp() || position->Mirror() != mirror)
            return Fail<Result>(status, kTopoStale);
    } else {
        mirror = container->MirrorPeek();
        // Without a position there is no node to preserve, so an outdated mirror is simply dropped
        // and built again.
        if (mirror && mirror->stamp != container->ChangeStamp()) {
            container->MirrorDiscard();
            mirror = nullptr;
        }
        if (!mirror) {
            mirror = container->MirrorGet();
            built = true;
        }
        if (!mirror) return Fail<Result>(status, kTopoInvalid);
    }
    // Undoes just what this call did: a mirror that was already there stays for its other users.
    // Example: asking for the edges of a body that has none builds the mirror, finds nothing to
    // stand on, discards the mirror again and answers kTopoNoEdges.
    auto failed = [&](int code) -> Result* {
        if (built) container->MirrorDiscard();
        return Fail<Result>(status, code);
    };
    TopologyCursor* cursor = makeCursor(mirror);
    if (!cursor) return failed(kTopoInvalid);
    // A position that has no current node passes null here, the same as no position at all.
    if (!CursorPosition(cursor, position ? position->CurrentNode() : nullptr)) {
        delete cursor;
        return failed(notFound);
    }
    Result* iterator = new Impl(container, cursor, nullptr, nullptr);
    if (!iterator) {
        delete cursor;
        return failed(kTopoInvalid);
    }
    return iterator;
}

// ---- Child ----

// The source's checks: 0, or the status to answer.
int SourceCheck(TopologyIterator* source, TopologyIterator* position) {
    // The order matters: the source is tested for null before it is asked for its own state, whose
    // status is passed on unchanged. The last test guarantees the callers a node they can cast.
    if (!source) return kTopoInvalid;
    if (int s = source->Check()) return s;
    if (position && position->Container() != source->Container()) return kTopoOtherContainer;
    if (!source->CurrentNode()) return kTopoInvalid;
    return kTopoOk;
}

// Makes an iterator over the parts of the node the source stands on. The cast to Node is
// unchecked, so the source has to be of the matching kind; the typed entries at the end see to
// that. The source is read but not moved.
template <class Impl, class Result, class Cursor, class Node>
Result* ChildIteratorCreate(TopologyIterator* source, TopologyIterator* position, int* status, int notFound,
                            bool ownerIsSource) {
    int local;
    status = StatusOr(status, &local);
    if (int s = SourceCheck(source, position)) return Fail<Result>(status, s);
    Node* node = static_cast<Node*>(source->CurrentNode());
    Cursor* cursor = new Cursor(node);
    if (!cursor) return Fail<Result>(status, kTopoInvalid);
    if (!CursorPosition(cursor, position ? position->CurrentNode() : nullptr)) {
        delete cursor;
        return Fail<Result>(status, notFound);
    }
    // The node is handed to the iterator as owner for the faces of a shell and the edges of a
    // loop; the other child iterators get null.
    Result* iterator = new Impl(source->Container(), cursor, nullptr, ownerIsSource ? node : nullptr);
    if (!iterator) {
        delete cursor;
        return Fail<Result>(status, kTopoInvalid);
    }
    return iterator;
}

// A handle's model entity (no class test: any model entity is taken), or null with 103.
ModelEntity* ContainerOf(ApiObject* handle, int* status) {
    int local;
    status = StatusOr(status, &local);
    // The comma expression stores the status first and then returns null.
    if (!handle) return *status = kTopoInvalid, nullptr;
    ModelEntity* container = ModelEntityOf(handle);
    if (!container) *status = kTopoInvalid;
    return container;
}

// The region entries' gate: the container, or null with the status.
ModelEntity* RegionContainerOf(ApiObject* handle, int* status) {
    ModelEntity* container = ContainerOf(handle, status);
    if (!container) return nullptr;
    if (int s = RegionBodyCheck(container)) {
        // Unlike in ContainerOf, status is still the caller's own pointer here and may be null.
        if (status) *status = s;
        return nullptr;
    }
    return container;
}

}  // namespace

// Turns the kernel's answer into an iterator status. A body of another kind has its own code,
// kTopoNotSheet; a missing body and the kernel's remaining answers become kTopoInvalid.
int RegionBodyCheck(ModelEntity* container) {
    if (!container) return kTopoInvalid;
    KernelBody* body = container->State()->kernelBody;
    if (!body) return kTopoInvalid;
    switch (KernelSingleFaceSheetCheck(body)) {
        case kKernelGeomOk:
            return kTopoOk;
        case kKernelGeomOtherKind:
            return kTopoNotSheet;
        default:
            return kTopoInvalid;
    }
}

// ---- Factories -----------------------------------------------------------------------------------------

LumpIterator* LumpIteratorCreate(ModelEntity* container, TopologyIterator* position, int* status) {
    // Lumps and faces have no status of their own for an empty result, so kTopoInvalid covers it;
    // edges and vertices each have one.
    return EntityIteratorCreate<LumpIteratorImpl, LumpIterator>(container, position, status,
                                                                &MakeRootCursor<LumpCursor>, kTopoInvalid);
}
FaceIterator* FaceIteratorCreate(ModelEntity* container, TopologyIterator* position, int* status) {
    return EntityIteratorCreate<FaceIteratorImpl, FaceIterator>(
        container, position, status, &MakeRootCursor<BodyFaceCursor>, kTopoInvalid);
}
EdgeIterator* EdgeIteratorCreate(ModelEntity* container, TopologyIterator* position, int* status) {
    return EntityIteratorCreate<EdgeIteratorImpl, EdgeIterator>(
        container, position, status, &MakeRootCursor<BodyEdgeCursor>, kTopoNoEdges);
}
VertexIterator* VertexIteratorCreate(ModelEntity* container, TopologyIterator* position, int* status) {
    return EntityIteratorCreate<VertexIteratorImpl, VertexIterator>(
        container, position, status, &MakeRootCursor<BodyVertexCursor>, kTopoNoVertices);
}

ShellIterator* ShellIteratorCreate(TopologyIterator* source, TopologyIterator* position, int* status) {
    return ChildIteratorCreate<ShellIteratorImpl, ShellIterator, LumpShellCursor, MirrorLump>(
        source, position, status, kTopoInvalid, false);
}
FaceIterator* ShellFaceIteratorCreate(TopologyIterator* source, TopologyIterator* position, int* status) {
    return ChildIteratorCreate<FaceIteratorImpl, FaceIterator, ShellFaceCursor, MirrorShell>(
        source, position, status, kTopoInvalid, true);
}
FaceIterator* EdgeFaceIteratorCreate(TopologyIterator* source, TopologyIterator* position, int* status) {
    return ChildIteratorCreate<FaceIteratorImpl, FaceIterator, EdgeFaceCursor, MirrorEdge>(
        source, position, status, kTopoInvalid, false);
}
LoopIterator* LoopIteratorCreate(TopologyIterator* source, TopologyIterator* position, int* status) {
    return ChildIteratorCreate<LoopIteratorImpl, LoopIterator, FaceLoopCursor, MirrorFace>(
        source, position, status, kTopoNoLoops, false);
}
EdgeIterator* LoopEdgeIteratorCreate(TopologyIterator* source, TopologyIterator* position, int* status) {
    int local;
    status = StatusOr(status, &local);
    // This call already reports its own failures through status, so a null result is returned
    // below without another write.
    EdgeIterator* iterator = ChildIteratorCreate<EdgeIteratorImpl, EdgeIterator, LoopEdgeCursor, MirrorLoop>(
        source, position, status, kTopoLoopNoEdges, true);
    if (!iterator) return nullptr;
    // The edge it stands on must have a curve of a listed kind.
    if (EdgeCurveKindOf(static_cast<MirrorEdge*>(iterator->CurrentNode()), nullptr) != kTopoOk) {
        // Only the edge the iterator stands on is tested, which is the position's edge when one
        // was given. The iterator was complete by then and has to be deleted. A point loop, whose
        // edge has no curve, ends here; PointLoopVertexIteratorCreate is the way to its vertex.
        delete iterator;
        return Fail<EdgeIterator>(status, kTopoLoopNoEdges);
    }
    return iterator;
}
VertexIterator* EdgeVertexIteratorCreate(TopologyIterator* source, TopologyIterator* position, int* status) {
    return ChildIteratorCreate<VertexIteratorImpl, VertexIterator, EdgeVertexCursor, MirrorEdge>(
        source, position, status, kTopoEdgeNoVertices, false);
}

VertexIterator* PointLoopVertexIteratorCreate(TopologyIterator* source, int* status) {
    int local;
    status = StatusOr(status, &local);
    if (int s = SourceCheck(source, nullptr)) return Fail<VertexIterator>(status, s);
    // The loop's first edge must have no curve: then the loop is a point loop.
    LoopEdgeCursor loopEdges(static_cast<MirrorLoop*>(source->CurrentNode()));
    // The loop's cursor is needed just to reach the first edge, so it lives on the stack; a loop
    // without an edge to stand on answers kTopoInvalid.
    if (!CursorPosition(&loopEdges, nullptr)) return Fail<VertexIterator>(status, kTopoInvalid);
    auto* edge = static_cast<MirrorEdge*>(loopEdges.Current());
    // Here kTopoInvalid is the wanted answer, meaning that the edge has no curve. With any other
    // result, a listed curve kind included, the loop is not a point loop and the status is
    // kTopoNotApplicable.
    if (EdgeCurveKindOf(edge, nullptr) != kTopoInvalid)
        return Fail<VertexIterator>(status, kTopoNotApplicable);
    auto* cursor = new EdgeVertexCursor(edge);
    if (!cursor) return Fail<VertexIterator>(status, kTopoInvalid);
    // The cursor has to be positioned before its current vertex is read below as the iterator's
    // start.
    if (!CursorPosition(cursor, nullptr)) {
        delete cursor;
        return Fail<VertexIterator>(status, kTopoInvalid);
    }
    // Start and current are the vertex: More answers 0 at once.
    VertexIterator* iterator =
        new VertexIteratorImpl(source->Container(), cursor, cursor->Current(), nullptr);
    if (!iterator) {
        delete cursor;
        return Fail<VertexIterator>(status, kTopoInvalid);
    }
    return iterator;
}

// ---- Entries -------------------------------------------------------------------------------------------

LumpIterator* TopoLumpIterNew(ApiObject* handle, LumpIterator* position, int* status) {
    // When there is no container, ContainerOf has already stored the reason, so the entry just
    // returns null.
    ModelEntity* container = ContainerOf(handle, status);
    return container ? LumpIteratorCreate(container, position, status) : nullptr;
}
LumpIterator* TopoLumpIterNew2(ApiObject* handle, LumpIterator* position, int* status) {
    return TopoLumpIterNew(handle, position, status);
}
LumpIterator* TopoRegionLumpIterNew(ApiObject* handle, LumpIterator* position, int* status) {
    // The region entries differ from the plain ones in this gate alone; a body that passes it goes
    // through the same factory.
    ModelEntity* container = RegionContainerOf(handle, status);
    return container ? LumpIteratorCreate(container, position, status) : nullptr;
}
ShellIterator* TopoShellIterNew(LumpIterator* lumps, ShellIterator* position, int* status) {
    // The child entries take no handle: the container comes from the source iterator, and the
    // parameter types fix which kind of node it stands on.
    return ShellIteratorCreate(lumps, position, status);
}
FaceIterator* TopoFaceIterNew(ApiObject* handle, FaceIterator* position, int* status) {
    ModelEntity* container = ContainerOf(handle, status);
    return container ? FaceIteratorCreate(container, position, status) : nullptr;
}
FaceIterator* TopoFaceIterNew2(ApiObject* handle, FaceIterator* position, int* status) {
    return TopoFaceIterNew(handle, position, status);
}
FaceIterator* TopoRegionFaceIterNew(ApiObject* handle, FaceIterator* position, int* status) {
    ModelEntity* container = RegionContainerOf(handle, status);
    return container ? FaceIteratorCreate(container, position, status) : nullptr;
}
FaceIterator* TopoShellFaceIterNew(ShellIterator* shells, FaceIterator* position, int* status) {
    return ShellFaceIteratorCreate(shells, position, status);
}
FaceIterator* TopoEdgeFaceIterNew(EdgeIterator* edges, FaceIterator* position, int* status) {
    return EdgeFaceIteratorCreate(edges, position, status);
}
LoopIterator* TopoLoopIterNew(FaceIterator* faces, LoopIterator* position, int* status) {
    return LoopIteratorCreate(faces, position, status);
}
EdgeIterator* TopoEdgeIterNew(ApiObject* handle, EdgeIterator* position, int* status) {
    ModelEntity* container = ContainerOf(handle, status);
    return container ? EdgeIteratorCreate(container, position, status) : nullptr;
}
EdgeIterator* TopoEdgeIterNew2(ApiObject* handle, EdgeIterator* position, int* status) {
    return TopoEdgeIterNew(handle, position, status);
}
EdgeIterator* TopoRegionEdgeIterNew(ApiObject* handle, EdgeIterator* position, int* status) {
    ModelEntity* container = RegionContainerOf(handle, status);
    return container ? EdgeIteratorCreate(container, position, status) : nullptr;
}
EdgeIterator* TopoLoopEdgeIterNew(LoopIterator* loops, EdgeIterator* position, int* status) {
    return LoopEdgeIteratorCreate(loops, position, status);
}
VertexIterator* TopoVertexIterNew(ApiObject* handle, VertexIterator* position, int* status) {
    ModelEntity* container = ContainerOf(handle, status);
    return container ? VertexIteratorCreate(container, position, status) : nullptr;
}
VertexIterator* TopoVertexIterNew2(ApiObject* handle, VertexIterator* position, int* status) {
    return TopoVertexIterNew(handle, position, status);
}
VertexIterator* TopoRegionVertexIterNew(ApiObject* handle, VertexIterator* position, int* status) {
    ModelEntity* container = RegionContainerOf(handle, status);
    return container ? VertexIteratorCreate(container, position, status) : nullptr;
}
VertexIterator* TopoEdgeVertexIterNew(EdgeIterator* edges, VertexIterator* position, int* status) {
    return EdgeVertexIteratorCreate(edges, position, status);
}
// Takes no position, since the iterator covers a single vertex and there is nowhere else to start.
VertexIterator* TopoPointLoopVertexIterNew(LoopIterator* loops, int* status) {
    return PointLoopVertexIteratorCreate(loops, status);
}

}  // namespace drafter
