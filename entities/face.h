// The three-dimensional four-corner face.
//
// EntityFaceImpl holds four corners in world coordinates and a word of invisible-edge bits: bit i set
// means the edge from corner i to corner i + 1 (edge 3 back to corner 0) is not drawn. A triangle repeats
// one corner. Bits 4 to 15 of the word are filed as they stand and read by no operation. It is the
// implementation behind ApiFace (FaceImplInterface).
//
// Getters check the open; setters assert a write open with the whole object recorded for undo, and they
// do so before testing the index, so an index above 3 answers 0 after the undo record was taken.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"
#include "geometry/point_vector.h"

namespace drafter {

class FilerBase;
class FilerStub;

inline constexpr int kFaceCornerCount = 4;
// Group codes (interchange files: never change): corners 0-3 are 10-13; the invisible-edge word is 70.
inline constexpr std::int16_t kFaceCodeFirstCorner = 10;
inline constexpr std::int16_t kFaceCodeInvisibleEdges = 70;

class EntityFaceImpl : public FaceImplInterface {
public:
    explicit EntityFaceImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // The face operations, in their table order: 1 on success, 0 for an index above 3.
    virtual int FaceGetCorner(std::uint16_t index, Point3* outPoint);
    virtual int FaceSetCorner(std::uint16_t index, const Point3& point);
    virtual int FaceIsEdgeInvisible(std::uint16_t index, int* outFlag);
    virtual int FaceSetEdgeInvisible(std::uint16_t index, int flag);

    // The public face's setters (a negative index names no corner): 0, or 3 for a bad index. A non-zero
    // edge flag makes the edge invisible.
    int FaceSetVertexAt(int corner, const Point3& point) override;
    int FaceSetEdgeFlag(int edge, int flag) override;

    // The box of the four corners as they stand; 0.
    int GetExtents(Point3* outPair) override;
    // The transform: the four corners as points; 0.
    int TransformBy(const Matrix44& matrix) override;
    // Filing: the entity header, then corners 0-3 and the invisible-edge word.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // 100 marker, 10-13 the corners, 70 the word (variant filer or not 0).
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // Field access without checks.
    std::uint16_t InvisibleEdgesField() const { return invisibleEdges_; }
    void SetInvisibleEdgesField(std::uint16_t word) { invisibleEdges_ = word; }

private:
    Point3 corners_[kFaceCornerCount];
    std::uint16_t invisibleEdges_ = 0;
};
template <>
struct ClassTraits<EntityFaceImpl> {
    static ClassDescriptor* Desc() { return EntityFaceImplClassDesc(); }
};

// The face implementation of an implementation (null when it is of another class).
EntityFaceImpl* EntityFaceOf(DbObjectImpl* impl);
// The maker of ApiFace's implementation (MemAllocTracked storage); null when memory runs out.
DbObjectImpl* EntityFaceImplCreate(ApiObject* object);

}  // namespace drafter
