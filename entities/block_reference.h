// Block references and block reference arrays.
//
// EntityBlockRefImpl places a block record's contents at an insertion point (in the coordinate system of
// its normal) with three scale factors and a rotation about the normal. It may carry attributes as a
// sub-entity sequence closed by a sequence-end marker: the first appended attribute makes the marker and
// sets hasAttributes. Without attributes it keeps no list and no marker. EntityBlockRefArrayImpl repeats
// the placement in columns and rows; both share one tagged body writer.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"
#include "foundation/object_id.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiDbObjectHolder;

// The subclass markers of the tagged records (interchange files: never change).
// Messages of the tagged read (data/messages/0711_block_references.txt).
inline constexpr int kBlockRefMessageGroup = 711;
inline constexpr int kBlockRefMsgBlockMissing = 1;  // with the block's name

inline constexpr const char* kBlockRefSubclassMarker = "DrBlockReference";
inline constexpr const char* kBlockRefArraySubclassMarker = "DrMInsertBlock";
// Group codes of the tagged body (interchange files: never change).
inline constexpr std::int16_t kBlockRefCodeAttributesFollow = 66;
inline constexpr std::int16_t kBlockRefCodeName = 2;
inline constexpr std::int16_t kBlockRefCodePosition = 10;
inline constexpr std::int16_t kBlockRefCodeScaleX = 41;
inline constexpr std::int16_t kBlockRefCodeScaleY = 42;
inline constexpr std::int16_t kBlockRefCodeScaleZ = 43;
inline constexpr std::int16_t kBlockRefCodeRotation = 50;
inline constexpr std::int16_t kBlockRefCodeColumns = 70;
inline constexpr std::int16_t kBlockRefCodeRows = 71;
inline constexpr std::int16_t kBlockRefCodeColumnSpacing = 44;
inline constexpr std::int16_t kBlockRefCodeRowSpacing = 45;
// The two texts logged when the extents cannot open the block record.
inline constexpr const char* kBlockRefExtentsOpenFailed =
    "Block reference extents: the block record cannot be opened";
inline constexpr const char* kBlockRefExtentsStatus = "Block reference extents: status %d";

class EntityBlockRefImpl : public BlockRefImplInterface {
public:
    explicit EntityBlockRefImpl(ApiObject* publicObject);
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    ClassDescriptor* ClassDesc() const override;

    // The block reference operations, in their table order.
    virtual ObjectId BlockRefGetBlockRecordId();
    // Opens the id for read (its failure returned); 35 when this entity is in a database and the record
    // is of another; 34 when it is no block record; else stores it (no undo record).
    virtual int BlockRefSetBlockRecordId(ObjectId id);
    Point3* BlockRefGetPosition(Point3* outPoint) override;
    int BlockRefSetPosition(const Point3& point) override;
    virtual Scale3 BlockRefGetScale();
    virtual int BlockRefSetScale(const Scale3& scale);
    double BlockRefGetRotation() override;
    int BlockRefSetRotation(double angle) override;
    Vector3* BlockRefGetNormal(Vector3* outNormal) override;
    int BlockRefSetNormal(const Vector3& normal) override;
    // 124 without a node; the first append makes and closes the sequence-end marker; 21 for an object
    // that is not an attribute.
    virtual int BlockRefAppendAttribute(ApiObject* attribute, ObjectId* outId);
    virtual int BlockRefAppendAttribute(ApiObject* attribute);
    // 16 for a null id; else opens it as an entity with complex flag 0x100 set (left set).
    virtual int BlockRefOpenAttribute(ApiObject** out, ObjectId id, int mode, int openErased);
    // A holder owning a new iterator over the attributes (null without attributes).
    virtual ApiDbObjectHolder* BlockRefAttributeIterator();
    virtual int BlockRefWriteTaggedBody(FilerStub* filer, std::uint16_t columns, std::uint16_t rows,
                                        double columnSpacing, double rowSpacing);
    // The reference's subsection after its marker read back (the array's counts and spacings where given);
    // the block by its name in the current drawing (a name it does not hold fails the read with
    // 22, no record of that name) → the filer's status.
    int BlockRefReadTaggedBody(FilerStub* filer, const char* marker, std::uint16_t* columns, std::uint16_t* rows,
                               double* columnSpacing, double* rowSpacing);

    ObjectId* BlockRefGetBlockId(ObjectId* outId) override;

    // The attribute list while the reference has attributes, else null.
    EntityContainer* EntityList() override;
    // 16 without a sequence end, else the base's open.
    int OpenSequenceEnd(ApiObject** out, int mode) override;
    int Erase(int flag) override;
    EntityAccessData* ResetAccessData() override;
    void AfterClose() override;
    int GetExtents(Point3* outPair) override;
    // The transform: the insertion point and the plane through the plane map, the rotation and scale
    // factors as the image of the placement (a mirror makes the x scale negative), the attributes as
    // entities of their own. 3 (nothing changes) when the matrix squeezes the plane or the placement's
    // image is no rotation after scales.
    int TransformBy(const Matrix44& matrix) override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    int HasAttributesField() const { return hasAttributes_; }
    // Marks the reference as carrying attributes without making its sequence end: for a reader that adds
    // the attributes and the sequence end it found itself (no undo is recorded).
    void SetHasAttributesField(int value) { hasAttributes_ = value; }

private:
    // The block reference's own part of the binary record (after the entity header).
    int ReadOwn(FilerBase* filer);
    int WriteOwn(FilerBase* filer);

    Point3 position_;
    Scale3 scale_{1.0, 1.0, 1.0};
    double rotation_ = 0.0;
    Vector3 normal_{0.0, 0.0, 1.0};
    int hasAttributes_ = 0;
    ObjectId blockRecordId_ = kNullObjectId;
};
template <>
struct ClassTraits<EntityBlockRefImpl> {
    static ClassDescriptor* Desc() { return EntityBlockRefImplClassDesc(); }
};

class EntityBlockRefArrayImpl : public EntityBlockRefImpl {
public:
    explicit EntityBlockRefArrayImpl(ApiObject* publicObject) : EntityBlockRefImpl(publicObject) {}
    ClassDescriptor* ClassDesc() const override;

    virtual std::uint16_t BlockArrayGetColumnCount();
    virtual int BlockArraySetColumnCount(std::uint16_t count);
    virtual std::uint16_t BlockArrayGetRowCount();
    virtual int BlockArraySetRowCount(std::uint16_t count);
    virtual double BlockArrayGetColumnSpacing();
    virtual int BlockArraySetColumnSpacing(double spacing);
    virtual double BlockArrayGetRowSpacing();
    virtual int BlockArraySetRowSpacing(double spacing);
    // The transform: the reference's, then the spacings by what the matrix makes of the column and row
    // directions (signed along the new ones).
    int TransformBy(const Matrix44& matrix) override;

    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // The entity header, only the array marker, then the body with the array's values.
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

private:
    std::uint16_t columnCount_ = 0;
    std::uint16_t rowCount_ = 0;
    double columnSpacing_ = 0.0;
    double rowSpacing_ = 0.0;
};
template <>
struct ClassTraits<EntityBlockRefArrayImpl> {
    static ClassDescriptor* Desc() { return EntityBlockRefArrayImplClassDesc(); }
};

DbObjectImpl* EntityBlockRefImplCreate(ApiObject* object);
DbObjectImpl* EntityBlockRefArrayImplCreate(ApiObject* object);

}  // namespace drafter
