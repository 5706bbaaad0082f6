// The two four-corner filled entities.
//
// EntityQuadImpl is the planar four-corner figure: four corners (x, y) in the coordinate system of its
// normal, one elevation shared by all four, an extrusion thickness along the normal and the normal. It is
// the implementation behind ApiQuadrangle (QuadrangleImplInterface). EntityQuadVariantImpl, behind
// ApiQuadrangleVariant, is the second four-corner kind: it has no fields of its own and files and behaves
// exactly as its base (subclass marker included).
//
// Getters check the open; setters assert a write open with the whole object recorded for undo. A corner
// index above 3 names no corner: the corner operations answer 0 for it and 1 otherwise.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"
#include "geometry/point_vector.h"

namespace drafter {

class FilerBase;
class FilerStub;

// The smallest |thickness| the exchange filer writes as code 39.
inline constexpr double kQuadThicknessTolerance = 1e-10;  // TolLength
// Group codes of the tagged record (interchange files: never change): corners 0-3 are 10-13.
inline constexpr std::int16_t kQuadCodeFirstCorner = 10;
inline constexpr int kQuadCornerCount = 4;

class EntityQuadImpl : public QuadrangleImplInterface {
public:
    explicit EntityQuadImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // The quadrilateral operations, in their table order.
    // Corner (x, y, elevation) → 1; 0 for an index above 3 (out untouched).
    virtual int QuadGetCorner(std::uint16_t index, Point3* outPoint);
    // Stores x and y in the corner and z as the elevation of all four corners → 1; 0 for an index above 3
    // (the whole-object undo record is written first in either case).
    virtual int QuadSetCorner(std::uint16_t index, const Point3& point);
    virtual double QuadGetThickness();
    virtual int QuadSetThickness(double thickness);
    virtual Vector3 QuadGetNormal();
    virtual int QuadSetNormal(const Vector3& normal);

    // The public quadrangle's operations: the corner setter (a negative index names no corner) and the
    // normal setter. Each answers 0 on success.
    int QuadrangleSetPointAt(int corner, const Point3& point) override;
    int QuadrangleSetNormal(const Vector3& normal) override;

    // The box of the eight points (corner, elevation + i x thickness), i = 0 and 1, in world coordinates.
    int GetExtents(Point3* outPair) override;
    // The transform: the corners and the elevation through the plane map, thickness and normal as an
    // extrusion; 3 (nothing changes) when the matrix squeezes the plane.
    int TransformBy(const Matrix44& matrix) override;
    // Filing: the entity header, then thickness, elevation, corners 0-3 as Point2 and the normal.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // 100 marker, 10-13 the corners as (x, y, elevation), 39 thickness, 210 normal.
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // Field access without checks (tests, other filers).
    const Point2& CornerField(int index) const { return corners_[index]; }
    double ElevationField() const { return elevation_; }

private:
    Point2 corners_[kQuadCornerCount];
    double elevation_ = 0.0;
    double thickness_ = 0.0;
    Vector3 normal_{0.0, 0.0, 1.0};
};
template <>
struct ClassTraits<EntityQuadImpl> {
    static ClassDescriptor* Desc() { return EntityQuadImplClassDesc(); }
};

class EntityQuadVariantImpl : public EntityQuadImpl {
public:
    explicit EntityQuadVariantImpl(ApiObject* publicObject) : EntityQuadImpl(publicObject) {}
    ClassDescriptor* ClassDesc() const override;
};
template <>
struct ClassTraits<EntityQuadVariantImpl> {
    static ClassDescriptor* Desc() { return EntityQuadVariantImplClassDesc(); }
};

// The makers of the two public classes' implementations (MemAllocTracked storage); null when memory runs
// out.
DbObjectImpl* EntityQuadImplCreate(ApiObject* object);
DbObjectImpl* EntityQuadVariantImplCreate(ApiObject* object);

}  // namespace drafter
