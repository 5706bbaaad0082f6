// The topology iterator interface as a service of the program: at start-up TopoServiceRegister
// registers the iterator and service classes and enters one service object under kTopoServiceEntryName
// in the model's service directory of the ServiceRegistry; at exit TopoServiceRemove takes it out and
// deletes it. A program beside the editor finds the object by those names and calls the entries
// (topo_interface.h) through it.
//
// The unit also keeps seven cached look-ups of the services its callers use next to it (TopoLookup).
#pragma once

#include <cstddef>

#include "foundation/service_objects.h"
#include "modelling/topology/topo_interface.h"

namespace drafter {

// Where the service object is entered (found by plug-ins: never change).
inline constexpr const char* kTopoServiceDirectoryName = "ModelServices";
inline constexpr const char* kTopoServiceEntryName = "TopologyIterators";

// The interface of the service object: every entry of topo_interface.h, in its order.
class TopologyInterface : public OwnedBufferObject {
public:
    ClassDescriptor* ClassDesc() const override;
    virtual LumpIterator* LumpIterNew(ApiObject* handle, LumpIterator* position, int* status) = 0;
    virtual LumpIterator* LumpIterNew2(ApiObject* handle, LumpIterator* position, int* status) = 0;
    virtual LumpIterator* RegionLumpIterNew(ApiObject* handle, LumpIterator* position, int* status) = 0;
    virtual ShellIterator* ShellIterNew(LumpIterator* lumps, ShellIterator* position, int* status) = 0;
    virtual FaceIterator* FaceIterNew(ApiObject* handle, FaceIterator* position, int* status) = 0;
    virtual FaceIterator* FaceIterNew2(ApiObject* handle, FaceIterator* position, int* status) = 0;
    virtual FaceIterator* RegionFaceIterNew(ApiObject* handle, FaceIterator* position, int* status) = 0;
    virtual FaceIterator* ShellFaceIterNew(ShellIterator* shells, FaceIterator* position, int* status) = 0;
    virtual FaceIterator* EdgeFaceIterNew(EdgeIterator* edges, FaceIterator* position, int* status) = 0;
    virtual LoopIterator* LoopIterNew(FaceIterator* faces, LoopIterator* position, int* status) = 0;
    virtual EdgeIterator* EdgeIterNew(ApiObject* handle, EdgeIterator* position, int* status) = 0;
    virtual EdgeIterator* EdgeIterNew2(ApiObject* handle, EdgeIterator* position, int* status) = 0;
    virtual EdgeIterator* RegionEdgeIterNew(ApiObject* handle, EdgeIterator* position, int* status) = 0;
    virtual EdgeIterator* LoopEdgeIterNew(LoopIterator* loops, EdgeIterator* position, int* status) = 0;
    virtual VertexIterator* VertexIterNew(ApiObject* handle, VertexIterator* position, int* status) = 0;
    virtual VertexIterator* VertexIterNew2(ApiObject* handle, VertexIterator* position, int* status) = 0;
    virtual VertexIterator* RegionVertexIterNew(ApiObject* handle, VertexIterator* position, int* status) = 0;
    virtual VertexIterator* EdgeVertexIterNew(EdgeIterator* edges, VertexIterator* position, int* status) = 0;
    virtual VertexIterator* PointLoopVertexIterNew(LoopIterator* loops, int* status) = 0;
};
DRAFTER_DECLARE_CLASS(TopologyInterface)

// Registers the classes and enters the service object (once; again harmless). 0, or 1 when the
// registry or the directory is missing or the object cannot be made.
int TopoServiceRegister();
// Takes the service object out of the directory and deletes it; forgets the cached look-ups.
void TopoServiceRemove();
// The service object entered under the fixed names, checked as TopologyInterface; null when absent.
TopologyInterface* TopoServiceGet();

// ---- The seven look-ups ----

constexpr std::size_t kTopoLookupCount = 7;
// (directory, entry) of each: 0 this interface's service object, 1 the model service entry, 2 the
// dictionary service entry, 3 the object factory, 4 the collection factory, 5 the database object entry,
// 6 the loaded-module list.
extern const char* const kTopoLookupNames[kTopoLookupCount][2];
// The object entered under pair slot; found once and then answered from the cache (a look-up that
// found nothing tries again next time). Null for a slot out of range.
ObjectBase* TopoLookup(std::size_t slot);
// Runs every look-up once (the start-up hook).
void TopoLookupsWarm();

}  // namespace drafter
