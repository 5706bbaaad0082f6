// Public region, solid and embedded-frame classes, and the word pair.
#include "database/api/api_model_entities.h"

#include "database/core/object_model.h"
#include "foundation/status.h"

namespace drafter {

// Carries calls on the public region, solid and embedded-frame classes over to the implementation
// objects behind them, and adds small helpers for a pair of 32-bit words. A const object is
// resolved through ApiImplRead and a non-const one through ApiImplWrite, so the signature of each
// forwarder decides which access it asks for. The interface method then gets the arguments
// unchanged, and its result goes straight back to the caller. No geometry is computed and no state
// is kept here. The resolved pointer is used at once, so a missing implementation has to be dealt
// with inside those two helpers.
DRAFTER_API_WRAPPER_DEFINE(ApiRegion, ApiEntity, kRegion, BodyClass37Desc())
DRAFTER_API_WRAPPER_DEFINE(ApiSolid, ApiEntity, kSolid, BodyClass38Desc())
DRAFTER_API_WRAPPER_DEFINE(ApiOleFrame, ApiEntity, kOleFrame, EntityOleFrameImplClassDesc())

int ApiRegionNormal(const ApiRegion* object, Vector3* out) {
    return ApiImplRead<RegionImplInterface>(object)->RegionNormal(out);
}
int ApiRegionPerimeter(const ApiRegion* object, double* out) {
    return ApiImplRead<RegionImplInterface>(object)->RegionPerimeter(out);
}
// Hands back a bare pointer with no status beside it, so a caller that needs to know how the body
// was built asks ApiRegionStatus separately.
KernelBody* ApiRegionBody(const ApiRegion* object) {
    return ApiImplRead<RegionImplInterface>(object)->Body();
}
// The long argument list must keep the order of RegionAreaProperties. Many neighbours share the
// type double*, so two swapped outputs would still compile and silently exchange their results.
int ApiRegionAreaProperties(const ApiRegion* object, const Point3& origin, const Vector3& xAxis,
                            const Vector3& yAxis, double* perimeter, double* area, double centroid[2],
                            double moments[2], double* product, double principal[2], Vector2 axes[2],
                            double radii[2], double low[2], double high[2], double* accuracy) {
    return ApiImplRead<RegionImplInterface>(object)->RegionAreaProperties(
        origin, xAxis, yAxis, perimeter, area, centroid, moments, product, principal, axes, radii, low, high,
        accuracy);
}
int ApiRegionPlane(const ApiRegion* object, Plane* out) {
    return ApiImplRead<RegionImplInterface>(object)->RegionPlane(out);
}
int ApiRegionStatus(const ApiRegion* object) {
    return ApiImplRead<RegionImplInterface>(object)->RegionStatus();
}
// Only the first region is resolved here, and for reading. The second is passed on as a public
// object, so reaching its implementation is left to RegionCoplanarWith.
int ApiRegionCoplanarWith(const ApiRegion* object, ApiRegion* other) {
    return ApiImplRead<RegionImplInterface>(object)->RegionCoplanarWith(other);
}
int ApiRegionPlanePoint(const ApiRegion* object, Point3* point, Vector3* normal) {
    return ApiImplRead<RegionImplInterface>(object)->RegionPlanePoint(point, normal);
}
// Needs a non-const region because the body is replaced through the write path, while
// ApiRegionBody reads it through the read path.
int ApiRegionAttachBody(ApiRegion* object, KernelBody* body) {
    return ApiImplWrite<RegionImplInterface>(object)->RegionAttachBody(body);
}
// Write access is requested for the region that receives the result. The operand is handed over as
// it is, and type is not checked here, so an unknown value is for the implementation to answer.
int ApiRegionBoolean(ApiRegion* object, int type, ApiRegion* other) {
    return ApiImplWrite<RegionImplInterface>(object)->RegionBoolean(type, other);
}
int ApiRegionQuery11(const ApiRegion* object, std::uintptr_t word1) {
    return ApiImplRead<RegionImplInterface>(object)->RegionQuery11(word1);
}
// The creation calls work on a solid that already exists, such as one from ApiSolidCreate, and ask
// for write access because they give it a body. Sizes are not tested here, so the status must be
// checked before the solid is used.
int ApiSolidMakeBox(ApiSolid* object, double a, double b, double c) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidMakeBox(a, b, c);
}
int ApiSolidMakeCone(ApiSolid* object, double a, double b, double c, double d) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidMakeCone(a, b, c, d);
}
int ApiSolidMakeSphere(ApiSolid* object, double radius) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidMakeSphere(radius);
}
int ApiSolidMakeTorus(ApiSolid* object, double major, double minor) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidMakeTorus(major, minor);
}
int ApiSolidMakeWedge(ApiSolid* object, double a, double b, double c) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidMakeWedge(a, b, c);
}
// The profile region is passed as a public object and no access to it is requested here. The write
// access covers the solid alone.
int ApiSolidExtrude(ApiSolid* object, ApiRegion* region, double height, double taper) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidExtrude(region, height, taper);
}
int ApiSolidSweep(ApiSolid* object, ApiRegion* region, ApiEntity* path) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidSweep(region, path);
}
int ApiSolidRevolve(ApiSolid* object, ApiRegion* region, const Point3& point, const Vector3& direction,
                    double angle) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidRevolve(region, point, direction, angle);
}
int ApiSolidArea(const ApiSolid* object, double* out) {
    return ApiImplRead<SolidImplInterface>(object)->SolidArea(out);
}
KernelBody* ApiSolidBody(const ApiSolid* object) {
    return ApiImplRead<SolidImplInterface>(object)->SolidBody();
}
// Takes read access although it can produce a new solid, because the result goes to out and
// neither operand is the target. The const on object covers the first solid only.
int ApiSolidInterfere(const ApiSolid* object, ApiSolid* other, int wantBody, int* flag, ApiSolid** out) {
    return ApiImplRead<SolidImplInterface>(object)->SolidInterfere(other, wantBody, flag, out);
}
// As with the region's area properties, the outputs are told apart by position alone. An array
// bound in a parameter list is not enforced, so the caller must supply the full sizes, for example
// six doubles for box.
int ApiSolidMassProperties(const ApiSolid* object, double* volume, double centroid[3], double moments[3],
                           double products[3], double principal[3], Vector3 axes[3], double radii[3],
                           double box[6], double* accuracy) {
    return ApiImplRead<SolidImplInterface>(object)->SolidMassProperties(volume, centroid, moments, products,
                                                                        principal, axes, radii, box, accuracy);
}
int ApiSolidStatus(const ApiSolid* object) {
    return ApiImplRead<SolidImplInterface>(object)->SolidStatus();
}
int ApiSolidList(const ApiSolid* object) {
    return ApiImplRead<SolidImplInterface>(object)->SolidList();
}
int ApiSolidExport(const ApiSolid* object, const char* fileName, int textMode) {
    return ApiImplRead<SolidImplInterface>(object)->SolidExport(fileName, textMode);
}
// The section is delivered as a separate region through out, which is why read access to the solid
// is enough, whereas ApiSolidSlice asks for write access.
int ApiSolidSection(const ApiSolid* object, const Plane& plane, ApiRegion** out) {
    return ApiImplRead<SolidImplInterface>(object)->SolidSection(plane, out);
}
int ApiSolidBoolean(ApiSolid* object, int type, ApiSolid* other) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidBoolean(type, other);
}
int ApiSolidAttachBody(ApiSolid* object, KernelBody* body) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidAttachBody(body);
}
// Slicing changes the solid itself, so it is resolved for writing. The out argument is passed
// through untouched whatever keepBoth says, so its content after the call is decided by
// SolidSlice.
int ApiSolidSlice(ApiSolid* object, const Plane& plane, int keepBoth, ApiSolid** out) {
    return ApiImplWrite<SolidImplInterface>(object)->SolidSlice(plane, keepBoth, out);
}
// The words are pointer-sized integers and travel without conversion, so the caller has to know
// what the implementation expects in them.
int ApiSolidQuery8(const ApiSolid* object, std::uintptr_t word1, std::uintptr_t word2) {
    return ApiImplRead<SolidImplInterface>(object)->SolidQuery8(word1, word2);
}
int ApiSolidQuery9(const ApiSolid* object, std::uintptr_t word1) {
    return ApiImplRead<SolidImplInterface>(object)->SolidQuery9(word1);
}
// In this group the access differs from one operation to the next: Op1, Op3 and Op5 resolve the
// frame for writing, Op2, Op4 and Op6 for reading. Changing the const on a parameter means
// changing the helper with it.
int ApiOleFrameObjectOp1(ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplWrite<OleFrameImplInterface>(object)->OleFrameObjectOp1(word1);
}
int ApiOleFrameObjectOp2(const ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplRead<OleFrameImplInterface>(object)->OleFrameObjectOp2(word1);
}
int ApiOleFrameObjectOp3(ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplWrite<OleFrameImplInterface>(object)->OleFrameObjectOp3(word1);
}
int ApiOleFrameObjectOp4(const ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplRead<OleFrameImplInterface>(object)->OleFrameObjectOp4(word1);
}
int ApiOleFrameObjectOp5(ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplWrite<OleFrameImplInterface>(object)->OleFrameObjectOp5(word1);
}
int ApiOleFrameObjectOp6(const ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplRead<OleFrameImplInterface>(object)->OleFrameObjectOp6(word1);
}
int ApiOleFrameEntityOp1(ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplWrite<OleFrameImplInterface>(object)->OleFrameEntityOp1(word1);
}
int ApiOleFrameEntityOp2(ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplWrite<OleFrameImplInterface>(object)->OleFrameEntityOp2(word1);
}
// The third entity operation reads, while the two before it write.
int ApiOleFrameEntityOp3(const ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplRead<OleFrameImplInterface>(object)->OleFrameEntityOp3(word1);
}
int ApiOleFrameQuery(const ApiOleFrame* object, std::uintptr_t word1, std::uintptr_t word2) {
    return ApiImplRead<OleFrameImplInterface>(object)->OleFrameQuery(word1, word2);
}
int ApiOleFrameChange(ApiOleFrame* object, std::uintptr_t word1) {
    return ApiImplWrite<OleFrameImplInterface>(object)->OleFrameChange(word1);
}

// The order of the arguments is kept, so the first one is what WordPairFirst later returns.
WordPair WordPairInit(std::uint32_t first, std::uint32_t second) {
    return WordPair{first, second};
}
// Compares position by position: (1, 2) equals (1, 2) and gives 1, but (1, 2) against (2, 1) gives
// 0.
int WordPairEquals(const WordPair& pair, const WordPair& other) {
    return pair.first == other.first && pair.second == other.second ? 1 : 0;
}
std::uint32_t WordPairFirst(const WordPair& pair) {
    return pair.first;
}
std::uint32_t WordPairSecond(const WordPair& pair) {
    return pair.second;
}

}  // namespace drafter
