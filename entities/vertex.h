// Vertices: the sub-entities that follow a polyline or a mesh in its sequence.
//
// EntityVertexBaseImpl is the common base (the implementation behind ApiVertex); four classes derive from
// it, one per owner kind:
//   EntityVertex2dImpl        2-D polyline    x, y in the owner's plane; optional widths, bulge, tangent, z
//   EntityVertex3dImpl        3-D polyline    world point; reports flag 0x20
//   EntityMeshVertexImpl      polygon mesh    world point; reports flag 0x40
//   EntityFaceMeshVertexImpl  polyface mesh   world point; reports flags 0xC0
//
// Vertex flag byte (group code 70): 1 made by curve fitting, 2 tangent defined, 8 made by spline fitting,
// 16 spline frame control point; 0x20, 0x40, 0x80 are the class bits. Only 1, 2, 8 and 16 are stored, in
// entity flag bits 11-14 (1 and 2 in bits 11 and 12, 8 and 16 in bits 13 and 14); VertexGetFlags adds the
// class bits.
//
// The five optional doubles of a 2-D vertex (start width, end width, bulge, tangent, z) are entity derived
// slots 0-4 (presence bits 20-24), each present only while its value is not 0 (NaN counts as 0).
// 64-bit: each takes one pointer-sized slot word holding the double's bits (two 32-bit words on a 32-bit
// build), so an element's index is 1 + the base and entity slots + the present lower 2-D elements.
//
// Every vertex is a sub-entity (entities/seq_end.h): object flag 0x4000, the owner's block record as its
// owning block, a short access-data record, and every write close reported to its owner.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"
#include "geometry/point_vector.h"

namespace drafter {

class FilerBase;
class FilerStub;

// ---- Constants ------------------------------------------------------------------------------------------

// Object flag of a sub-entity (the access layer's kind 2).
constexpr std::uint32_t kDbFlagSubEntity = 0x4000;

// Vertex flag bits (group code 70; interchange and drawing files: never change).
constexpr std::uint8_t kVertexFlagCurveFitExtra = 0x01;
constexpr std::uint8_t kVertexFlagTangentUsed = 0x02;
constexpr std::uint8_t kVertexFlagSplineFitExtra = 0x08;
constexpr std::uint8_t kVertexFlagSplineFrame = 0x10;
constexpr std::uint8_t kVertexStoredFlagsMask = 0x1B;
constexpr std::uint8_t kVertexClassBits3d = 0x20;
constexpr std::uint8_t kVertexClassBitsMesh = 0x40;
constexpr std::uint8_t kVertexClassBitsFaceMesh = 0xC0;
// Where the stored bits live in the entity flag word: bits 1, 2 at 11, 12; bits 8, 16 at 13, 14.
constexpr unsigned kVertexFlagsLowShift = 11;
constexpr unsigned kVertexFlagsHighShift = 10;
constexpr std::uint32_t kVertexEntityFlagsMask = 0x00007800;

// The optional elements of a 2-D vertex, in presence-bit order (entity derived slots 0-4, bits 20-24).
enum Vertex2dElement : int {
    kVertex2dStartWidth = 0,
    kVertex2dEndWidth = 1,
    kVertex2dBulge = 2,
    kVertex2dTangent = 3,
    kVertex2dZ = 4,
};

// Group codes of the vertex records (interchange files: never change).
constexpr std::int16_t kGroupCodeVertexPoint = 10;
constexpr std::int16_t kGroupCodeVertexStartWidth = 40;
constexpr std::int16_t kGroupCodeVertexEndWidth = 41;
constexpr std::int16_t kGroupCodeVertexBulge = 42;
constexpr std::int16_t kGroupCodeVertexTangent = 50;
constexpr std::int16_t kGroupCodeVertexFlags = 70;
constexpr std::int16_t kGroupCodeVertexIndexFirst = 71;  // 71-74

// The answer of the vertex base's fourth table operation (no behaviour of its own).
constexpr int kVertexReservedAnswer = 1;

// ---- EntityVertexBaseImpl -------------------------------------------------------------------------------

class EntityVertexBaseImpl : public VertexImplInterface {
public:
    // The entity base, then object flag 0x4000 (sub-entity).
    explicit EntityVertexBaseImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // 1, 2: the position (each class).
    Point3* VertexGetPosition(Point3* outPoint) override;
    int VertexSetPosition(const Point3& point) override;
    // 3: the open check (fatal report 44).
    virtual void VertexCheckOpen() const;
    // 4: the table's further operation: kVertexReservedAnswer.
    virtual int VertexReserved();
    // 5: stores bits 1, 2, 8 and 16 in entity flag bits 11-14 (no assert, no undo).
    virtual void VertexSetFlags(std::uint8_t flags);
    // 6: the stored bits plus the class bits.
    virtual std::uint8_t VertexGetFlags();

    // Sub-entity operations (entities/seq_end.h).
    ObjectId* GetBlockId(ObjectId* outId) override;
    EntityAccessData* ResetAccessData() override;
    void AfterClose() override;
    // Both corners are the position; 0.
    int GetExtents(Point3* outPair) override;
    // The entity header, the flag byte, the position (and the 2-D vertex's reals).
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // The entity header and 100 with the vertex-base marker.
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;
    // The class-flags query of the object layer.
    std::uint32_t ClassFlags() const;

    // The stored flag bits (no open check).
    std::uint8_t StoredFlags() const;
    void StoreFlags(std::uint8_t flags);

protected:
    // The class bits VertexGetFlags adds.
    virtual std::uint8_t ClassBits() const { return 0; }
    // Takes the position the binary reader read (VertexSetPosition, or a store without recording).
    virtual void StorePosition(const Point3& point);
};
template <>
struct ClassTraits<EntityVertexBaseImpl> {
    static ClassDescriptor* Desc() { return EntityVertexBaseImplClassDesc(); }
};

// ---- EntityVertex2dImpl ---------------------------------------------------------------------------------

class EntityVertex2dImpl : public EntityVertexBaseImpl {
public:
    explicit EntityVertex2dImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // x, y and the optional z (0 when absent); no open check.
    Point3* VertexGetPosition(Point3* outPoint) override;
    // Stores x and y and sets the optional z; no assert, no undo. 0.
    int VertexSetPosition(const Point3& point) override;

    // 1: 1 for flag 16, else 2 for flag 8, else 3 for flag 1, else 0.
    virtual int VertexGetType();
    // 2: keeps flag 2 only, then 16, 8 or 1 for types 1, 2, 3 (other values: nothing more).
    virtual void VertexSetType(int type);
    // 3-8, 11, 12: the optional elements (absent reads 0). The setters record the whole object.
    virtual double VertexGetStartWidth();
    // A value below 0 cannot be filed (a negative first real means two equal widths): nothing changes.
    virtual void VertexSetStartWidth(double width);
    virtual double VertexGetEndWidth();
    virtual void VertexSetEndWidth(double width);
    virtual double VertexGetBulge();
    virtual void VertexSetBulge(double bulge);
    // 9, 10: flag bit 2 (the setter goes through VertexSetFlags: no assert, no undo).
    virtual int VertexGetTangentUsed();
    virtual void VertexSetTangentUsed(int used);
    virtual double VertexGetTangent();
    virtual void VertexSetTangent(double tangent);
    // The transform of a vertex of a 2-D polyline: the matrix works in the polyline's plane coordinates
    // (the polyline passes its plane map, with its elevation taken off): x, y and z as a point, the widths
    // by the in-plane factor, the tangent as the image of its direction, the bulge's sign flipped by a
    // mirror. 0, or 6 when memory runs out for an element.
    int TransformBy(const Matrix44& matrix) override;

    // The public 2-D vertex getters.
    double Vertex2dGetBulge() override { return VertexGetBulge(); }
    double Vertex2dGetTangent() override { return VertexGetTangent(); }

    // After the base's items: the widths (one negative real for equal positive widths), bulge, tangent.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // The base's codes, then 100, 10 at the owner's elevation, 40, 41, 42, 70, 50.
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // The raw element access of the readers and the command layer's entity record: no assert, no undo;
    // 0 or NaN removes the element. 0, or 6 when memory runs out (nothing changes then).
    double ElementGet(int element) const;
    int ElementSet(int element, double value);
    int ElementPresent(int element) const;

protected:
    void StorePosition(const Point3& point) override;

private:
    double x_ = 0.0;
    double y_ = 0.0;
};
template <>
struct ClassTraits<EntityVertex2dImpl> {
    static ClassDescriptor* Desc() { return EntityVertex2dImplClassDesc(); }
};

// ---- Vertices with a world position ---------------------------------------------------------------------

// The common part of the 3-D polyline, polygon-mesh and polyface-mesh vertices.
class EntityVertexPointImpl : public EntityVertexBaseImpl {
public:
    explicit EntityVertexPointImpl(ApiObject* publicObject) : EntityVertexBaseImpl(publicObject) {}

    // Open check, then the position.
    Point3* VertexGetPosition(Point3* outPoint) override;
    // Records the whole object, then stores. 0.
    int VertexSetPosition(const Point3& point) override;
    // 1: open check; 1 for flag 16, else 2 for flag 8, else 0.
    virtual int VertexGetType();
    // 2: records the whole object; types 0, 1, 2 replace the stored flags by 0, 16, 8; others nothing.
    virtual void VertexSetType(int type);
    // The transform: the position as a point (whole object recorded); 0.
    int TransformBy(const Matrix44& matrix) override;

    // The base's codes, then 100 with the class marker, 10, (40-42), 70 with the class bits, (50, 71-74).
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    const Point3& PositionField() const { return position_; }

protected:
    virtual const char* SubclassMarker() const = 0;
    void StorePosition(const Point3& point) override;

private:
    Point3 position_;
};

class EntityVertex3dImpl : public EntityVertexPointImpl {
public:
    explicit EntityVertex3dImpl(ApiObject* publicObject) : EntityVertexPointImpl(publicObject) {}
    ClassDescriptor* ClassDesc() const override;

protected:
    std::uint8_t ClassBits() const override { return kVertexClassBits3d; }
    const char* SubclassMarker() const override;
};
template <>
struct ClassTraits<EntityVertex3dImpl> {
    static ClassDescriptor* Desc() { return EntityVertex3dImplClassDesc(); }
};

class EntityMeshVertexImpl : public EntityVertexPointImpl {
public:
    explicit EntityMeshVertexImpl(ApiObject* publicObject) : EntityVertexPointImpl(publicObject) {}
    ClassDescriptor* ClassDesc() const override;

protected:
    std::uint8_t ClassBits() const override { return kVertexClassBitsMesh; }
    const char* SubclassMarker() const override;
};
template <>
struct ClassTraits<EntityMeshVertexImpl> {
    static ClassDescriptor* Desc() { return EntityMeshVertexImplClassDesc(); }
};

class EntityFaceMeshVertexImpl : public EntityVertexPointImpl {
public:
    explicit EntityFaceMeshVertexImpl(ApiObject* publicObject) : EntityVertexPointImpl(publicObject) {}
    ClassDescriptor* ClassDesc() const override;

protected:
    std::uint8_t ClassBits() const override { return kVertexClassBitsFaceMesh; }
    const char* SubclassMarker() const override;
};
template <>
struct ClassTraits<EntityFaceMeshVertexImpl> {
    static ClassDescriptor* Desc() { return EntityFaceMeshVertexImplClassDesc(); }
};

// The vertex implementation of an implementation (null when it is none; a face record is none).
EntityVertexBaseImpl* EntityVertexOf(DbObjectImpl* impl);

// The makers of the public vertex classes' implementations (MemAllocTracked storage); null when memory
// runs out.
DbObjectImpl* EntityVertexBaseImplCreate(ApiObject* object);
DbObjectImpl* EntityVertex2dImplCreate(ApiObject* object);
DbObjectImpl* EntityVertex3dImplCreate(ApiObject* object);
DbObjectImpl* EntityMeshVertexImplCreate(ApiObject* object);
DbObjectImpl* EntityFaceMeshVertexImplCreate(ApiObject* object);

}  // namespace drafter
