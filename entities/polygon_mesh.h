// The polygon mesh: an M by N grid of vertices stored row by row.
//
// EntityPolyMeshImpl is a complex entity (database/entity/entity_complex.h): its vertices
// (EntityMeshVertexImpl, world positions) are the sub-entities of its list, and the sequence ends with a
// marker (entities/seq_end.h). It may be closed in either direction; its surface type and the two
// smoothing densities are only kept and filed. Nothing checks that the number of vertices equals M x N.
// It is the implementation behind ApiPolygonMesh (PolygonMeshImplInterface).
//
// Getters check the open; property setters assert a write open with the whole object recorded for undo.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"

namespace drafter {

class ApiDbObjectHolder;
class FilerBase;
class FilerStub;

// Polyline flag bits a mesh uses (code 70; files: never change).
constexpr std::uint16_t kMeshClosedM = 0x01;
constexpr std::uint16_t kMeshClosedN = 0x20;
constexpr std::uint16_t kPolylinePolygonMesh = 0x10;
constexpr std::uint16_t kPolylinePolyFaceMesh = 0x40;
// Group codes of the mesh records (interchange files: never change): 71-74 counts and densities, 75 the
// surface type.
constexpr std::int16_t kGroupCodeMeshFirstCount = 71;
constexpr std::int16_t kGroupCodeMeshSurfaceType = 75;

class EntityPolyMeshImpl : public PolygonMeshImplInterface {
public:
    // Flags 16 (polygon mesh), surface type, counts and densities 0, an empty vertex list.
    explicit EntityPolyMeshImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // The mesh operations, in their table order.
    virtual int MeshGetSurfaceType();
    virtual void MeshSetSurfaceType(int type);
    virtual int MeshGetMCount();
    virtual void MeshSetMCount(int count);
    virtual int MeshGetNCount();
    virtual void MeshSetNCount(int count);
    virtual int MeshIsClosedM();
    virtual void MeshSetClosedM(int closed);
    virtual int MeshIsClosedN();
    virtual void MeshSetClosedN(int closed);
    // Appends a vertex (21 for a wrong kind, the database taking it back); the id out (null on failure).
    virtual int MeshAppendVertex(ObjectId* outId, ApiObject* vertex);
    virtual int MeshAppendVertex(ApiObject* vertex);
    // Opens a vertex with the opening flag set (16 for a null id, 93 for a non-entity).
    virtual int MeshOpenVertex(ApiObject** outVertex, ObjectId id, int mode, int openErased);
    // A new holder over the vertex ids (the caller deletes it); null when none can be made.
    virtual ApiDbObjectHolder* MeshVertexIterator();

    // The public mesh's setters: M, N and the two densities; 0.
    int PolygonMeshSetRowCount(int count) override;
    int PolygonMeshSetColumnCount(int count) override;
    int PolygonMeshSetRowDensity(int count) override;
    int PolygonMeshSetColumnDensity(int count) override;
    // The transform: every vertex through its own transform; 0 or the first failure.
    int TransformBy(const Matrix44& matrix) override;

    // The box of the positions of the vertices that open; 0.
    int GetExtents(Point3* outPair) override;
    // The entity header; flags, surface type, M, N and the densities as shorts; the vertex list; the
    // sequence-end id.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // Field access without checks.
    std::uint16_t FlagsField() const { return polylineFlags_; }
    // The fit bits (curve fit 0x02, smoothed surface 0x04) of the flags; the other bits kept.
    void SetFitFlags(std::uint16_t fit) {
        polylineFlags_ = static_cast<std::uint16_t>((polylineFlags_ & ~0x06u) | (fit & 0x06u));
    }
    std::int16_t MDensityField() const { return mDensity_; }
    std::int16_t NDensityField() const { return nDensity_; }

private:
    std::uint16_t polylineFlags_ = kPolylinePolygonMesh;
    std::uint16_t surfaceType_ = 0;
    std::int16_t mCount_ = 0;
    std::int16_t nCount_ = 0;
    std::int16_t mDensity_ = 0;
    std::int16_t nDensity_ = 0;
};
template <>
struct ClassTraits<EntityPolyMeshImpl> {
    static ClassDescriptor* Desc() { return EntityPolyMeshImplClassDesc(); }
};

// Calls visit with each sub-entity of the owner in list order: opened for read by id (one that does not
// open is passed over) and closed again, or, before the list is in a database, the pending objects.
using MeshSubEntityVisit = void (*)(EntityImpl* sub, void* context);
void MeshWalkSubEntities(EntityComplexImpl* owner, MeshSubEntityVisit visit, void* context);

// The polygon-mesh implementation of an implementation (null when it is of another class).
EntityPolyMeshImpl* EntityPolyMeshOf(DbObjectImpl* impl);
// The maker of ApiPolygonMesh's implementation (MemAllocTracked storage).
DbObjectImpl* EntityPolyMeshImplCreate(ApiObject* object);

}  // namespace drafter
