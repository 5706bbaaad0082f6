// The face record of a polyface mesh.
//
// EntityPolyFaceRecordImpl names up to four vertices of its mesh: for each corner 0-3 the 1-based position
// of a vertex in the mesh's vertex sequence, 0 for no vertex. The sign of an index is the visibility of
// the edge that starts at its corner (negative: invisible); an unused corner reads as invisible.
//
// A face record is a sub-entity (object flag 0x4000) of its polyface mesh and answers the sub-entity
// operations of the vertex classes (owner, owning block record, after-write-close notice), except that
// its access-data renewal always makes a fresh short record and it keeps the object default class flags.
// It stands on the entity base, not on the vertex base, although its public class derives from the
// public vertex: vertex code reaches vertices through EntityVertexOf, which refuses face records.
//
// Corners are 16-bit values compared without sign: any corner above 3, a negative one included, answers
// kFaceRecordBadCorner and changes nothing.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"

namespace drafter {

class FilerBase;
class FilerStub;

// A face-record operation with a corner above 3.
inline constexpr int kFaceRecordBadCorner = 55;
inline constexpr int kFaceRecordCornerCount = 4;
// The vertex flag byte of every face record.
inline constexpr std::uint8_t kFaceRecordVertexFlags = 0x80;
// Group codes (interchange files: never change): 71-74 the indices of corners 0-3.
inline constexpr std::int16_t kFaceRecordCodeFirstIndex = 71;
inline constexpr std::int16_t kFaceRecordCodeFlags = 70;

class EntityPolyFaceRecordImpl : public VertexImplInterface {
public:
    // Indices 0, 0, 0, 0; the sub-entity flag set.
    explicit EntityPolyFaceRecordImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // The face-record operations, in their table order; 0, or kFaceRecordBadCorner.
    virtual int FaceRecordGetVertexIndex(std::uint16_t corner, std::int16_t* outIndex);
    // Stores the index as given, sign included.
    virtual int FaceRecordSetVertexIndex(std::uint16_t corner, std::int16_t index);
    // 1 when the index is above 0, else 0.
    virtual int FaceRecordIsEdgeVisible(std::uint16_t corner, int* outFlag);
    // A true flag makes a negative index positive, a false one a positive index negative; 0 stays 0.
    virtual int FaceRecordSetEdgeVisible(std::uint16_t corner, int visible);
    // The open check (fatal report 44).
    virtual void FaceRecordCheckOpen() const;
    // The transform: a face record holds indices only; the open check, 0.
    int TransformBy(const Matrix44& matrix) override;

    // The public face record's corner getter (the corner taken as 16 bits without sign).
    int FaceRecordGetVertexIndex(int corner, std::int16_t* outIndex) override;

    // The sub-entity operations.
    ObjectId* GetBlockId(ObjectId* outId) override;
    // Frees the held record and makes a fresh short one.
    EntityAccessData* ResetAccessData() override;
    void AfterClose() override;

    // Filing: the entity header, then the four indices (corner 0 first).
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // 100 marker, 10 (0, 0, 0), 40-42 (variant), 70 = 128, 50 (variant), 71-74 (variant or not 0).
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // Field access without checks.
    std::int16_t IndexField(int corner) const { return vertexIndex_[corner]; }

private:
    std::int16_t vertexIndex_[kFaceRecordCornerCount] = {0, 0, 0, 0};
};
template <>
struct ClassTraits<EntityPolyFaceRecordImpl> {
    static ClassDescriptor* Desc() { return EntityPolyFaceRecordImplClassDesc(); }
};

// The face-record implementation of an implementation (exactly that class; null otherwise).
EntityPolyFaceRecordImpl* EntityPolyFaceRecordOf(DbObjectImpl* impl);
// The maker of ApiPolyFaceRecord's implementation (MemAllocTracked storage); null when memory runs out.
DbObjectImpl* EntityPolyFaceRecordImplCreate(ApiObject* object);

}  // namespace drafter
