// The topology iterator interface for programs beside the editor: entry functions that make iterators
// over the lumps, shells, faces, loops, edges and vertices of a solid, region or body entity, and the
// factories behind them. This is the one header plug-ins include.
//
// Calling order: make an iterator with an entry (on status 0 it stands on its first item, or on the item
// of the positioning iterator); read the item through its queries, step with Next until More answers 0,
// compare with Equal, make child iterators from it; delete every iterator given (the client owns it).
//
// Every entry sets *status (0 and 100 to 114, item_queries.h) and answers null whenever it is not 0; no
// entry prints. The handle is the entity's public object; the entity-level entries build the entity's
// topology mirror when it has none, and replace a stale one (a body change since it was built) when they
// are called without a positioning iterator. Child entries never build or replace: a stale source gives
// 100, and the client makes new iterators from the handle.
#pragma once

#include "modelling/topology/iterators.h"

namespace drafter {

class ApiObject;

// ---- Entries -------------------------------------------------------------------------------------------

LumpIterator* TopoLumpIterNew(ApiObject* handle, LumpIterator* position, int* status);
LumpIterator* TopoLumpIterNew2(ApiObject* handle, LumpIterator* position, int* status);
LumpIterator* TopoRegionLumpIterNew(ApiObject* handle, LumpIterator* position, int* status);
ShellIterator* TopoShellIterNew(LumpIterator* lumps, ShellIterator* position, int* status);
FaceIterator* TopoFaceIterNew(ApiObject* handle, FaceIterator* position, int* status);
FaceIterator* TopoFaceIterNew2(ApiObject* handle, FaceIterator* position, int* status);
FaceIterator* TopoRegionFaceIterNew(ApiObject* handle, FaceIterator* position, int* status);
FaceIterator* TopoShellFaceIterNew(ShellIterator* shells, FaceIterator* position, int* status);
FaceIterator* TopoEdgeFaceIterNew(EdgeIterator* edges, FaceIterator* position, int* status);
LoopIterator* TopoLoopIterNew(FaceIterator* faces, LoopIterator* position, int* status);
EdgeIterator* TopoEdgeIterNew(ApiObject* handle, EdgeIterator* position, int* status);
EdgeIterator* TopoEdgeIterNew2(ApiObject* handle, EdgeIterator* position, int* status);
EdgeIterator* TopoRegionEdgeIterNew(ApiObject* handle, EdgeIterator* position, int* status);
EdgeIterator* TopoLoopEdgeIterNew(LoopIterator* loops, EdgeIterator* position, int* status);
VertexIterator* TopoVertexIterNew(ApiObject* handle, VertexIterator* position, int* status);
VertexIterator* TopoVertexIterNew2(ApiObject* handle, VertexIterator* position, int* status);
VertexIterator* TopoRegionVertexIterNew(ApiObject* handle, VertexIterator* position, int* status);
VertexIterator* TopoEdgeVertexIterNew(EdgeIterator* edges, VertexIterator* position, int* status);
VertexIterator* TopoPointLoopVertexIterNew(LoopIterator* loops, int* status);

// ---- Factories -----------------------------------------------------------------------------------------

// Entity-level: over the container's whole mirror (built or replaced as the header says).
LumpIterator* LumpIteratorCreate(ModelEntity* container, TopologyIterator* position, int* status);
FaceIterator* FaceIteratorCreate(ModelEntity* container, TopologyIterator* position, int* status);
EdgeIterator* EdgeIteratorCreate(ModelEntity* container, TopologyIterator* position, int* status);
VertexIterator* VertexIteratorCreate(ModelEntity* container, TopologyIterator* position, int* status);
// Child: over the source's current item.
ShellIterator* ShellIteratorCreate(TopologyIterator* source, TopologyIterator* position, int* status);
FaceIterator* ShellFaceIteratorCreate(TopologyIterator* source, TopologyIterator* position, int* status);
FaceIterator* EdgeFaceIteratorCreate(TopologyIterator* source, TopologyIterator* position, int* status);
LoopIterator* LoopIteratorCreate(TopologyIterator* source, TopologyIterator* position, int* status);
EdgeIterator* LoopEdgeIteratorCreate(TopologyIterator* source, TopologyIterator* position, int* status);
VertexIterator* EdgeVertexIteratorCreate(TopologyIterator* source, TopologyIterator* position, int* status);
VertexIterator* PointLoopVertexIteratorCreate(TopologyIterator* source, int* status);

// The region entries' check of the container's body: 0 for a single-face sheet, 104 for any other
// body, 103 when the body or its first lump, shell or face (or that face's surface) is missing.
int RegionBodyCheck(ModelEntity* container);

}  // namespace drafter
