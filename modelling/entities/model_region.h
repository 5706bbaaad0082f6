// The region entity (class number 37): a model entity whose body is a planar region, a kernel sheet whose
// faces all lie in one plane facing one way (BodyIsPlanarRegion).
//
// ModelRegion answers its plane, normal, area, perimeter, box and area moments, combines with another
// region, intersects with other entities (seen along a projection plane's normal when asked), counts the
// crossings of a line with its boundary, and lists itself. Solids are extruded, swept and revolved from
// regions; the free functions RegionPlaneFrame, RegionPlane and RegionBodyCopy are what the solid asks of
// a public region. The public ApiRegion forwards to these operations (database/api/api_model_entities.h):
//
//   ApiRegion* region = ApiRegionCreate();
//   if (ApiRegionAttachBody(region, body) != 0) ...          // 3: not a planar region
//   double perimeter, area, ...;
//   ApiRegionAreaProperties(region, origin, x, y, &perimeter, &area, ...);
//
// Operations on a region without a body answer 0 with their defaults (normal (0, 0, 1), the x-y plane,
// zero measures); a body that is not a planar region answers 3; kernel failures 150. Nothing is changed
// when a check fails before the kernel is called. ModelEntityMakersInstall installs the maker and caster.
#pragma once

#include <cstdint>

#include "database/api/api_model_entities.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/hit_list.h"

namespace drafter {

struct Plane;

// ---- Constants ----------------------------------------------------------------------------------------

constexpr double kRegionZero = 0.0;
constexpr double kRegionUnit = 1.0;
// The length and direction tolerance of the frame checks and the crossing count.
constexpr double kRegionTolerance = 1e-9;
// The area of the list is also given in these units when the drawing's units are engineering or
// architectural (inches to square feet).
constexpr double kRegionAreaConversion = 1.0 / 144.0;
// The factors of the principal-axis rotation.
constexpr double kRegionDoubling = 2.0;
constexpr double kRegionHalving = 0.5;
// Texts of the list, group 615.
constexpr int kRegionMessageGroup = 615;
constexpr int kRegionMsgHighFormat = 1;
constexpr int kRegionMsgArea = 2;
constexpr int kRegionMsgPerimeter = 3;
constexpr int kRegionMsgBounding = 4;
constexpr int kRegionMsgBox = 5;
constexpr int kRegionMsgLowFormat = 6;
constexpr int kRegionMsgUpTo = 7;
constexpr int kRegionMsgPerimeterFormat = 8;
constexpr int kRegionMsgAreaConverted = 9;
constexpr int kRegionMsgAreaFormat = 10;

// ---- The entity ---------------------------------------------------------------------------------------

class ModelRegion : public ModelEntityBase<RegionImplInterface, ModelEntity> {
public:
    explicit ModelRegion(ApiObject* publicObject) : ModelEntityBase(publicObject) {}

    // ---- The public operations ----
    int RegionNormal(Vector3* out) override;
    int RegionPerimeter(double* out) override;
    KernelBody* Body() override { return ModelEntity::Body(); }
    int RegionAreaProperties(const Point3& origin, const Vector3& xAxis, const Vector3& yAxis, double* perimeter,
                             double* area, double centroid[2], double moments[2], double* product,
                             double principal[2], Vector2 axes[2], double radii[2], double low[2], double high[2],
                             double* accuracy) override;
    int RegionPlane(Plane* out) override;
    int RegionStatus() override { return HasNoBody(); }
    int RegionCoplanarWith(ApiRegion* other) override;
    int RegionPlanePoint(Point3* point, Vector3* normal) override;
    int RegionAttachBody(KernelBody* body) override;
    int RegionBoolean(int type, ApiRegion* other) override;

    // ---- Operations of the modelling layer ----
    // The crossings of the segment with the region's edges: hits appended, their number added to *count
    // (never reset). With a direction it must be the region's normal (or its opposite) within the
    // tolerance; with clip the segment is first clipped to the region's box widened by the tolerance.
    int RegionCountCrossings(const Point3& start, const Point3& end, HitList* hits, int* count,
                             const Vector3* direction, int clip);
    // The box of a planar-region body (zeros otherwise).
    void RegionBox(Point3* low, Point3* high);
    // 1 when both have planar-region bodies in one plane, in either orientation.
    int RegionCoplanarWithImpl(ModelRegion* other);
    // Point and normal of the plane (the double output set to zero); nothing without a planar region.
    void RegionPlaneFrame(Point3* point, Vector3* normal, double* out);
    // A copy of a planar-region body (the caller owns it), or null.
    KernelBody* RegionBodyCopy();
    // The kernel's planar moments: area, perimeter, centroid, Ixx, Iyy, Ixy, extents (low x, low y, high
    // x, high y) in the region's own frame, that frame and the accuracy. 3 without a planar region.
    int RegionMoments(double* area, double* perimeter, Point2* centroid, double* ixx, double* iyy, double* ixy,
                      double extents[4], Point3* origin, Vector3* xAxis, Vector3* yAxis, double* accuracy);
    // The list: area, perimeter and box, in lines of group 615.
    int RegionList();
    // ---- Tagged filing (the records of model_records.h) ----
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // ---- Entity operations ----
    int Area(double* out) override;
    int IntersectWith(const ApiEntity* other, int kind, Point3Array* out, std::uintptr_t markerThis,
                      std::uintptr_t markerOther) override;
    int IntersectWithPlane(const ApiEntity* other, int kind, const void* plane, Point3Array* out,
                           std::uintptr_t markerThis, std::uintptr_t markerOther) override;

private:
    // The body when it is a planar region, else null.
    KernelBody* PlanarBody();
    int IntersectPoints(const ApiEntity* other, int kind, const Plane* plane, Point3Array* out);
};

// The region behind a public region (null for any other object).
ModelRegion* ModelRegionOf(const ApiObject* object);
// The region's maker and caster (ModelEntityMakersInstall calls it).
void ModelRegionMakersInstall();

// ---- What the solid asks of a public region ----

// The region's plane point and normal: 0, or 3 without a planar region.
int RegionPlaneFrame(ApiRegion* region, Point3* point, Vector3* normal);
int RegionPlane(ApiRegion* region, Plane* out);
KernelBody* RegionBodyCopy(ApiRegion* region);

// The intersections of a public region (its edges) with another entity's kernel edges, appended to hits
// with the region's parameter first: every region edge (or the one markerThis names) with every other
// edge. With a plane the other edges are first projected onto the region's plane along the plane's normal,
// and a region seen edge-on is replaced by one spanning line. The number of hits appended.
int RegionIntersectHits(ApiEntity* region, KernelEntity* curve, const Plane* plane, HitList* hits,
                        int extendCurve, std::uintptr_t regionMarker, std::uintptr_t curveMarker);

}  // namespace drafter
