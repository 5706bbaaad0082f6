// The program's own attributes on kernel entities.
//
// A body keeps a table of attributes by sub-entity (kernel_internal.h); every entry is an owned chain of
// ProgramAttributeBase objects, at most one of each class (a spline edge with a colour keeps its fit data
// beside its colour tag). The body operations carry them: a copy of a body duplicates them onto the copy's
// sub-entities, an operation in place moves them to what their sub-entity became, a transform of the body
// transforms them, and a sub-entity the operation deletes, or the body's own deletion, deletes them.
//
// TagAttribute is the colour index of a face or an edge (the entity lists hang and read it).
//
// PointSetAttribute is the fit data of a spline: the points it was fitted through, its end tangents (a
// tangent not given is the zero vector) and the fit tolerance. The spline operations (spline_ops.h) hang it
// on the spline's edge and read and change it.
//
// Attribute objects come from the kernel's allocator (so that its leak accounting sees them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

// Type identifiers by derivation depth: the kernel's attribute base at depth 1, ProgramAttributeBase at
// 2, PointSetAttribute at 3. Identity(level) answers -1 for a level beyond the class's depth.
constexpr int kAttributeKernelBaseId = 1;
constexpr int kProgramAttributeBaseId = 2;
constexpr int kPointSetAttributeId = 3;
constexpr int kTagAttributeId = 4;
constexpr int kProgramAttributeBaseDepth = 2;
constexpr int kPointSetAttributeDepth = 3;
constexpr int kTagAttributeDepth = 3;
// The fit tolerance of a default-built point set.
constexpr double kPointSetDefaultTolerance = 1e-10;
// A tangent whose every component is within this of zero counts as not given (a transform keeps it).
constexpr double kPointSetZeroTolerance = 1e-12;

class ProgramAttributeBase {
public:
    ProgramAttributeBase() = default;
    virtual ~ProgramAttributeBase() = default;
    ProgramAttributeBase(const ProgramAttributeBase&) = delete;
    ProgramAttributeBase& operator=(const ProgramAttributeBase&) = delete;

    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    // The type identifier at a derivation level: 0 and the class's depth give its own identifier, a
    // level beyond the depth -1, a negative level asks the parent for level + 1, levels in between the
    // parent unchanged.
    virtual int Identity(int level) const;
    virtual const char* ClassName() const;
    virtual std::size_t Size() const;
    // A new attribute of the same class with equal fields (null when memory runs out).
    virtual ProgramAttributeBase* Duplicate() const;
    // Follows a transform of the owner (nothing for attributes without geometry).
    virtual void Transform(const KernelTransform& transform);

    // The next attribute of the same sub-entity (another class), null at the end of the chain.
    ProgramAttributeBase* Next() const { return next_; }
    void SetNext(ProgramAttributeBase* next) { next_ = next; }

private:
    ProgramAttributeBase* next_ = nullptr;
};

class PointSetAttribute final : public ProgramAttributeBase {
public:
    // No points, no tangents, the default tolerance.
    PointSetAttribute();
    // Copies count points and, when given, the two tangents (start, end). A block that cannot be
    // allocated leaves the attribute without it (count 0 for the points).
    PointSetAttribute(int count, const Point3* points, const Vector3* tangents, double tolerance);
    ~PointSetAttribute() override;

    int Identity(int level) const override;
    const char* ClassName() const override;
    std::size_t Size() const override;
    ProgramAttributeBase* Duplicate() const override;
    // Fit points as positions, tangents that are not zero as vectors.
    void Transform(const KernelTransform& transform) override;
    // Makes this attribute's fields equal to other's (nothing when other is this attribute).
    void CopyFrom(const PointSetAttribute& other);

    int FitPointCount() const { return count_; }
    const Point3* FitPoints() const { return points_; }
    // The tangent block (start, end), null when the attribute has none.
    const Vector3* Tangents() const { return tangents_; }
    // Indices are the caller's to keep below the count (points) and 2 (tangents).
    Point3 FitPointAt(int i) const { return points_[i]; }
    void SetFitPointAt(int i, const Point3& point) { points_[i] = point; }
    // The zero vector when the attribute has no tangent block.
    Vector3 TangentAt(int i) const { return tangents_ ? tangents_[i] : Vector3(); }
    // Makes the tangent block when there is none.
    void SetTangentAt(int i, const Vector3& vector);
    double Tolerance() const { return tolerance_; }
    void SetTolerance(double tolerance) { tolerance_ = tolerance; }

private:
    std::int32_t count_ = 0;
    Point3* points_ = nullptr;
    Vector3* tangents_ = nullptr;
    double tolerance_ = kPointSetDefaultTolerance;
};

// The attribute as a point set, null for none or another class.
PointSetAttribute* PointSetAttributeOf(ProgramAttributeBase* attribute);

// The colour index of a face or an edge.
class TagAttribute final : public ProgramAttributeBase {
public:
    explicit TagAttribute(int value) : value_(value) {}
    int Identity(int level) const override;
    const char* ClassName() const override;
    std::size_t Size() const override;
    ProgramAttributeBase* Duplicate() const override;
    int Value() const { return value_; }

private:
    friend void TagAttributeSetValue(TagAttribute* tag, int value);
    std::int32_t value_;
};
// Stores value; an equal value changes nothing.
void TagAttributeSetValue(TagAttribute* tag, int value);
// A new TagAttribute of tag's value on entity (one already there is replaced). 0 or 150.
int TagAttributeCopyTo(const TagAttribute* tag, KernelEntity* entity);
// The attribute as a tag, null for none or another class.
TagAttribute* TagAttributeOf(ProgramAttributeBase* attribute);

// --- Attributes of a sub-entity ------------------------------------------------------------------------
// The entity is the handle of a body's face, edge or vertex; standalone edges carry none.

// The entity's attribute of the class (kPointSetAttributeId, kTagAttributeId), null when it has none.
ProgramAttributeBase* KernelAttributeFind(KernelEntity* entity, int classId);
// Hangs attribute on the entity, which then owns it; an attribute of the same class already there is
// deleted, attributes of other classes stay. 0, or 150 when the entity cannot carry attributes (the
// attribute is then deleted).
int KernelAttributeAttach(KernelEntity* entity, ProgramAttributeBase* attribute);
// Takes the entity's attribute of the class off it and gives it to the caller (null when there is none).
ProgramAttributeBase* KernelAttributeDetach(KernelEntity* entity, int classId);
// Deletes every attribute of a chain.
void KernelAttributeChainDelete(ProgramAttributeBase* chain);
// A duplicate of every attribute of a chain (null when memory runs out for all of them).
ProgramAttributeBase* KernelAttributeChainDuplicate(const ProgramAttributeBase* chain);
// Adds the attributes of incoming to the chain whose classes it lacks; the others are deleted. Returns
// the merged chain.
ProgramAttributeBase* KernelAttributeChainMerge(ProgramAttributeBase* chain, ProgramAttributeBase* incoming);

// --- Fit data of an edge -------------------------------------------------------------------------------
// The edge is the handle of a body's edge (a standalone edge has no attribute table).

// The edge's fit data (its PointSetAttribute), null when it has none.
ProgramAttributeBase* KernelEdgeAttribute(KernelEntity* edge);
// Hangs attribute on the edge, which then owns it (one of the same class already there is deleted). 0, or
// 150 when the edge is not a body's edge (the attribute is then deleted).
int KernelEdgeAttach(KernelEntity* edge, ProgramAttributeBase* attribute);
// Takes the edge's fit data off it and gives it to the caller (null when there is none).
ProgramAttributeBase* KernelEdgeDetach(KernelEntity* edge);

// --- Attribute records ---------------------------------------------------------------------------------
// A body's attributes travel with its saved text (body_transfer.h), one record a line, each item a
// text token: the class's save identifier and version 3, ProgramAttributeBase's save identifier and
// version 2, the base's own data (the index of the owning sub-entity in the body's sub-shape order), then
// a TagAttribute's value, or a PointSetAttribute's count, its points (x y z each), its two tangents (a set
// without a tangent block writes two zero vectors) and its tolerance. Written in every drawing file:
// never change the identifiers.
constexpr int kProgramAttributeBaseSaveId = 7101;
constexpr int kPointSetAttributeSaveId = 7102;
constexpr int kTagAttributeSaveId = 7103;
constexpr int kProgramAttributeBaseSaveVersion = 2;
constexpr int kAttributeSaveVersion = 3;

// Appends the attribute's record, ended by a newline, to out.
void AttributeRecordWrite(const ProgramAttributeBase* attribute, int owner, std::string* out);
// Reads one record from [*at, end) and moves *at past it: *out is the new attribute (the caller's),
// *owner its sub-entity index. 0, or 150 for a record that does not parse, has an unknown identifier or
// version, or counts more points than the bytes left can hold (nothing is allocated then).
int AttributeRecordRead(const char** at, const char* end, ProgramAttributeBase** out, int* owner);

}  // namespace drafter
