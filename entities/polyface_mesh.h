// The polyface mesh: a list of vertices followed by face records that name up to four of them.
//
// EntityPolyFaceMeshImpl is a complex entity (database/entity/entity_complex.h) whose list holds its vertices
// (EntityFaceMeshVertexImpl) and then its face records (EntityPolyFaceRecordImpl), ended by a
// sequence-end marker. It accepts vertices until its first face record; the two counts move only through
// the appends and through filing.
#pragma once

#include <cstdint>

#include "database/entity/entity_complex.h"
#include "database/core/object_model.h"

namespace drafter {

class ApiDbObjectHolder;
class FilerBase;
class FilerStub;

// A vertex appended after a face record.
inline constexpr int kPolyFaceVertexAfterFaces = 54;
// A face record with a corner index whose absolute value exceeds the vertex count.
inline constexpr int kPolyFaceIndexBeyondVertices = 56;

class EntityPolyFaceMeshImpl : public EntityComplexImpl {
public:
    explicit EntityPolyFaceMeshImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // The polyface operations, in their table order.
    virtual int PolyFaceGetVertexCount();
    virtual int PolyFaceGetFaceCount();
    // 54 once a face record was appended; else the append (the vertex count grows on success).
    virtual int PolyFaceAppendVertex(ObjectId* outId, ApiObject* vertex);
    virtual int PolyFaceAppendVertex(ApiObject* vertex);
    // Corners 0-3 read through the public face record up to the first 0: 56 for an index beyond the
    // vertices; else the append (the face count grows on success). Anything but a face record: 21.
    virtual int PolyFaceAppendFace(ObjectId* outId, ApiObject* faceRecord);
    virtual int PolyFaceAppendFace(ApiObject* faceRecord);
    virtual int PolyFaceOpenVertex(ApiObject** outObject, ObjectId id, int mode, int openErased);
    virtual int PolyFaceOpenFace(ApiObject** outObject, ObjectId id, int mode, int openErased);
    // A new holder over the ids of the vertices and face records (the caller deletes it).
    virtual ApiDbObjectHolder* PolyFaceIterator();
    // The transform: every vertex (and face record) through its own transform; 0 or the first failure.
    int TransformBy(const Matrix44& matrix) override;
    // A sub-entity added to the list by id (the record append, the older-format reader, an import): the
    // header's vertex or face count is raised to the number appended so far when it is below it.
    int AppendSubEntity(ObjectId id) override;

    // The first sub-entity that opens writes its extents into the box whatever it answers; later ones
    // widen it only when they answer 0 (face records answer 30). 0.
    int GetExtents(Point3* outPair) override;
    // The entity header; the two counts as shorts; the list; the sequence-end id.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

private:
    std::int16_t vertexCount_ = 0;
    std::int16_t faceCount_ = 0;
    // The vertices and face records appended by id so far (in memory only): the counts above never fall
    // below them, and a mesh read with its counts (a file, an import) keeps those while its list fills.
    std::int32_t appendedVertices_ = 0;
    std::int32_t appendedFaces_ = 0;
};
template <>
struct ClassTraits<EntityPolyFaceMeshImpl> {
    static ClassDescriptor* Desc() { return EntityPolyFaceMeshImplClassDesc(); }
};

// The polyface-mesh implementation of an implementation (null when it is of another class).
EntityPolyFaceMeshImpl* EntityPolyFaceMeshOf(DbObjectImpl* impl);
// The maker of ApiPolyFaceMesh's implementation (MemAllocTracked storage).
DbObjectImpl* EntityPolyFaceMeshImplCreate(ApiObject* object);

// Installs the makers of the two meshes, the face record, the point and the three-dimensional face.
void MeshMakersInstall();

}  // namespace drafter
