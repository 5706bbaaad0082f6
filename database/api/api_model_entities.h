// Public region, solid and embedded-frame classes, and the word pair of the modelling layer.
//
// The region and the solid wrap kernel-backed entities of the modelling bridge, the embedded frame an
// entity that holds an embedded document; all three are made and forward as the other public entity
// classes do (api_entity_classes.h). The region's and the solid's operations carry their entities' names and
// types, with their positional names (ApiRegionQuery1 ... ApiRegionChange, ApiSolidBuild1 ... ApiSolidChange3)
// as inline aliases; the other operations known only by their shape are named by position and pass their
// words unchanged. The status queries answer
// non-zero when the kernel did not build the body.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/api_object.h"

namespace drafter {

#define DRAFTER_API_MODEL_ENTITY_CLASS(Cls)                         \
    class Cls : public ApiEntity {                                  \
    public:                                                         \
        Cls();                                                      \
        ~Cls() override;                                            \
        ClassDescriptor* ClassDesc() const override;                \
    };                                                              \
    ClassDescriptor* Cls##ClassDesc();                              \
    template <>                                                     \
    struct ClassTraits<Cls> {                                       \
        static ClassDescriptor* Desc() { return Cls##ClassDesc(); } \
    };

DRAFTER_API_MODEL_ENTITY_CLASS(ApiRegion)
DRAFTER_API_MODEL_ENTITY_CLASS(ApiSolid)
DRAFTER_API_MODEL_ENTITY_CLASS(ApiOleFrame)

#undef DRAFTER_API_MODEL_ENTITY_CLASS

// A new solid (the solid commands construct one, call one constructive operation and delete the solid
// when the status is not 0); null when the modelling implementation is not installed.
inline ApiSolid* ApiSolidCreate() {
    return ApiCreatedOrNull(new ApiSolid());
}
inline ApiSolid* ApiBodyCreate() {
    return ApiCreatedOrNull(new ApiSolid());
}

// ---- The region (operations in the order of its table) ----
// A new region without a body; null when the modelling implementation is not installed.
inline ApiRegion* ApiRegionCreate() {
    return ApiCreatedOrNull(new ApiRegion());
}
int ApiRegionNormal(const ApiRegion* object, Vector3* out);
int ApiRegionPerimeter(const ApiRegion* object, double* out);
KernelBody* ApiRegionBody(const ApiRegion* object);
int ApiRegionAreaProperties(const ApiRegion* object, const Point3& origin, const Vector3& xAxis,
                            const Vector3& yAxis, double* perimeter, double* area, double centroid[2],
                            double moments[2], double* product, double principal[2], Vector2 axes[2],
                            double radii[2], double low[2], double high[2], double* accuracy);
int ApiRegionPlane(const ApiRegion* object, Plane* out);
int ApiRegionStatus(const ApiRegion* object);
int ApiRegionCoplanarWith(const ApiRegion* object, ApiRegion* other);
int ApiRegionPlanePoint(const ApiRegion* object, Point3* point, Vector3* normal);
// Attaching changes the entity: it goes through the implementation for writing.
int ApiRegionAttachBody(ApiRegion* object, KernelBody* body);
int ApiRegionBoolean(ApiRegion* object, int type, ApiRegion* other);
int ApiRegionQuery11(const ApiRegion* object, std::uintptr_t word1);

// The positional names of the same operations.
inline int ApiRegionQuery1(const ApiRegion* o, Vector3* out) {
    return ApiRegionNormal(o, out);
}
inline int ApiRegionQuery2(const ApiRegion* o, double* out) {
    return ApiRegionPerimeter(o, out);
}
inline KernelBody* ApiRegionQuery3(const ApiRegion* o) {
    return ApiRegionBody(o);
}
inline int ApiRegionWideQuery(const ApiRegion* o, const Point3& origin, const Vector3& xAxis, const Vector3& yAxis,
                              double* perimeter, double* area, double centroid[2], double moments[2],
                              double* product, double principal[2], Vector2 axes[2], double radii[2],
                              double low[2], double high[2], double* accuracy) {
    return ApiRegionAreaProperties(o, origin, xAxis, yAxis, perimeter, area, centroid, moments, product, principal,
                                   axes, radii, low, high, accuracy);
}
inline int ApiRegionQuery5(const ApiRegion* o, Plane* out) {
    return ApiRegionPlane(o, out);
}
inline int ApiRegionQuery7(const ApiRegion* o, ApiRegion* other) {
    return ApiRegionCoplanarWith(o, other);
}
inline int ApiRegionQuery8(const ApiRegion* o, Point3* point, Vector3* normal) {
    return ApiRegionPlanePoint(o, point, normal);
}
inline int ApiRegionQuery9(ApiRegion* o, KernelBody* body) {
    return ApiRegionAttachBody(o, body);
}
inline int ApiRegionChange(ApiRegion* o, int type, ApiRegion* other) {
    return ApiRegionBoolean(o, type, other);
}
// ---- The solid (operations in the order of its table) ----
// Creation: each builds the solid's body from its arguments; a size at or below the kernel resolution
// answers 151 and makes nothing, a kernel failure 150.
int ApiSolidMakeBox(ApiSolid* object, double a, double b, double c);
int ApiSolidMakeCone(ApiSolid* object, double a, double b, double c, double d);
int ApiSolidMakeSphere(ApiSolid* object, double radius);
int ApiSolidMakeTorus(ApiSolid* object, double major, double minor);
int ApiSolidMakeWedge(ApiSolid* object, double a, double b, double c);
int ApiSolidExtrude(ApiSolid* object, ApiRegion* region, double height, double taper);
int ApiSolidSweep(ApiSolid* object, ApiRegion* region, ApiEntity* path);
int ApiSolidRevolve(ApiSolid* object, ApiRegion* region, const Point3& point, const Vector3& direction,
                    double angle);
// Queries.
int ApiSolidArea(const ApiSolid* object, double* out);
KernelBody* ApiSolidBody(const ApiSolid* object);
// flag := 1 when the two share a volume; with wantBody that volume as a new solid in out.
int ApiSolidInterfere(const ApiSolid* object, ApiSolid* other, int wantBody, int* flag, ApiSolid** out);
// Volume, centroid, moments (xx, yy, zz), products (xy, yz, zx), principal moments and axes, radii of
// gyration, box (low x, y, z, high x, y, z) and the achieved accuracy.
int ApiSolidMassProperties(const ApiSolid* object, double* volume, double centroid[3], double moments[3],
                           double products[3], double principal[3], Vector3 axes[3], double radii[3],
                           double box[6], double* accuracy);
int ApiSolidStatus(const ApiSolid* object);
int ApiSolidList(const ApiSolid* object);
int ApiSolidExport(const ApiSolid* object, const char* fileName, int textMode);
int ApiSolidSection(const ApiSolid* object, const Plane& plane, ApiRegion** out);
// Changes.
int ApiSolidBoolean(ApiSolid* object, int type, ApiSolid* other);
int ApiSolidAttachBody(ApiSolid* object, KernelBody* body);
int ApiSolidSlice(ApiSolid* object, const Plane& plane, int keepBoth, ApiSolid** out);
// Known only by shape.
int ApiSolidQuery8(const ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2);
int ApiSolidQuery9(const ApiSolid* object, std::uintptr_t word1);

// The positional names of the same operations.
inline int ApiSolidBuild1(ApiSolid* o, double a, double b, double c) {
    return ApiSolidMakeBox(o, a, b, c);
}
inline int ApiSolidBuild2(ApiSolid* o, double a, double b, double c, double d) {
    return ApiSolidMakeCone(o, a, b, c, d);
}
inline int ApiSolidBuild3(ApiSolid* o, double radius) {
    return ApiSolidMakeSphere(o, radius);
}
inline int ApiSolidBuild4(ApiSolid* o, double major, double minor) {
    return ApiSolidMakeTorus(o, major, minor);
}
inline int ApiSolidBuild5(ApiSolid* o, double a, double b, double c) {
    return ApiSolidMakeWedge(o, a, b, c);
}
inline int ApiSolidBuild6(ApiSolid* o, ApiRegion* region, double height, double taper) {
    return ApiSolidExtrude(o, region, height, taper);
}
inline int ApiSolidBuild7(ApiSolid* o, ApiRegion* region, ApiEntity* path) {
    return ApiSolidSweep(o, region, path);
}
inline int ApiSolidBuild8(ApiSolid* o, ApiRegion* region, const Point3& point, const Vector3& direction,
                          double angle) {
    return ApiSolidRevolve(o, region, point, direction, angle);
}
inline int ApiSolidQuery1(const ApiSolid* o, double* out) {
    return ApiSolidArea(o, out);
}
inline KernelBody* ApiSolidQuery2(const ApiSolid* o) {
    return ApiSolidBody(o);
}
inline int ApiSolidQuery3(const ApiSolid* o, ApiSolid* other, int wantBody, int* flag, ApiSolid** out) {
    return ApiSolidInterfere(o, other, wantBody, flag, out);
}
inline int ApiSolidQuery4(const ApiSolid* o, double* volume, double centroid[3], double moments[3],
                          double products[3], double principal[3], Vector3 axes[3], double radii[3],
                          double box[6], double* accuracy) {
    return ApiSolidMassProperties(o, volume, centroid, moments, products, principal, axes, radii, box,
                                  accuracy);
}
inline int ApiSolidQuery6(const ApiSolid* o, const char* fileName, int textMode) {
    return ApiSolidExport(o, fileName, textMode);
}
inline int ApiSolidQuery7(const ApiSolid* o, const Plane& plane, ApiRegion** out) {
    return ApiSolidSection(o, plane, out);
}
inline int ApiSolidChange1(ApiSolid* o, int type, ApiSolid* other) {
    return ApiSolidBoolean(o, type, other);
}
inline int ApiSolidChange2(ApiSolid* o, KernelBody* body) {
    return ApiSolidAttachBody(o, body);
}
inline int ApiSolidChange3(ApiSolid* o, const Plane& plane, int keepBoth, ApiSolid** out) {
    return ApiSolidSlice(o, plane, keepBoth, out);
}
int ApiOleFrameObjectOp1(ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameObjectOp2(const ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameObjectOp3(ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameObjectOp4(const ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameObjectOp5(ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameObjectOp6(const ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameEntityOp1(ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameEntityOp2(ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameEntityOp3(const ApiOleFrame* object, std::uintptr_t word1);
int ApiOleFrameQuery(const ApiOleFrame* object, std::uintptr_t word1, std::uintptr_t word2);
int ApiOleFrameChange(ApiOleFrame* object, std::uintptr_t word1);

// Two 32-bit words, first and second.
struct WordPair {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};
WordPair WordPairInit(std::uint32_t first, std::uint32_t second);
// 1 when both words are equal, else 0.
int WordPairEquals(const WordPair& pair, const WordPair& other);
std::uint32_t WordPairFirst(const WordPair& pair);
std::uint32_t WordPairSecond(const WordPair& pair);

}  // namespace drafter
