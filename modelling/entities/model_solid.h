// The solid entity (class number 38): a model entity whose body is a closed kernel solid.
//
// ModelSolid makes its body as a primitive (box, cone, sphere, torus, wedge) or from a public region
// (extrusion, sweep along a path, revolution), combines it with another solid, slices and sections it by a
// plane, tests interference with another solid, reports its mass properties, exports its facets and lists
// itself. The public ApiSolid forwards to these operations (database/api/api_model_entities.h):
//
//   ApiSolid* solid = ApiSolidCreate();
//   if (ApiSolidMakeBox(solid, 2, 3, 4) != 0) delete solid;   // 151: a size at or below the resolution
//
// Every creation checks its sizes against KernelResolution first (151, nothing made), then hands the new
// body to SolidBodyAttach; a kernel failure answers 150. Operations on a solid without a body answer 0 and
// change nothing (the creations do not look at the current body); operations that need a closed solid
// answer 3 for any other body. ModelEntityMakersInstall installs the maker and the caster.
#pragma once

#include "database/api/api_model_entities.h"
#include "modelling/entities/model_entity.h"

namespace drafter {

struct Plane;

// ---- Constants ----------------------------------------------------------------------------------------

// The zero and unit values of the outputs.
constexpr double kSolidZero = 0.0;
constexpr double kSolidUnit = 1.0;
// The largest taper angle of an extrusion (radians, just under a quarter turn).
constexpr double kSolidTaperMax = 1.5707963267948966;
// Revolution angles (radians): one full turn, and the lower limit below which an angle stands for it.
constexpr double kSolidRevolveMax = 6.283185307179586;
constexpr double kSolidRevolveMin = 0.0;
// A revolution the kernel wrapper refused with its flag.
constexpr int kSolidRevolveRefused = 154;
// Boolean types of SolidBoolean: union, intersection, this minus the other.
constexpr int kSolidUnion = 0;
constexpr int kSolidIntersect = 1;
constexpr int kSolidSubtract = 2;
// Texts of the list and of the tapered extrusion, group 616.
constexpr int kSolidMessageGroup = 616;
constexpr int kSolidMsgHighFormat = 1;
constexpr int kSolidMsgBounding = 2;
constexpr int kSolidMsgBox = 3;
constexpr int kSolidMsgLowFormat = 4;
constexpr int kSolidMsgUpTo = 5;
constexpr int kSolidMsgTaperCurves = 6;

// ---- The entity ---------------------------------------------------------------------------------------

class ModelSolid : public ModelEntityBase<SolidImplInterface, ModelEntity> {
public:
    explicit ModelSolid(ApiObject* publicObject) : ModelEntityBase(publicObject) {}

    // ---- Creation ----
    int SolidMakeBox(double a, double b, double c) override;
    int SolidMakeCone(double a, double b, double c, double d) override;
    int SolidMakeSphere(double radius) override;
    int SolidMakeTorus(double major, double minor) override;
    int SolidMakeWedge(double a, double b, double c) override;
    int SolidExtrude(ApiRegion* region, double height, double taper) override;
    int SolidSweep(ApiRegion* region, ApiEntity* path) override;
    int SolidRevolve(ApiRegion* region, const Point3& point, const Vector3& direction, double angle) override;

    // ---- Queries ----
    int SolidArea(double* out) override { return Area(out); }
    KernelBody* SolidBody() override { return Body(); }
    int SolidStatus() override { return HasNoBody(); }
    int SolidInterfere(ApiSolid* other, int wantBody, int* flag, ApiSolid** out) override;
    int SolidMassProperties(double* volume, double centroid[3], double moments[3], double products[3],
                            double principal[3], Vector3 axes[3], double radii[3], double box[6],
                            double* accuracy) override;
    int SolidExport(const char* fileName, int textMode) override;
    int SolidSection(const Plane& plane, ApiRegion** out) override;

    // ---- Changes ----
    int SolidBoolean(int type, ApiSolid* other) override;
    int SolidAttachBody(KernelBody* body) override;
    int SolidSlice(const Plane& plane, int keepBoth, ApiSolid** out) override;
    // The two refused grip edits: 0 without a body, 150 for a closed solid, 3 otherwise.
    int MoveEditPoints(const IntArray* indices, const Vector3& offset) override;
    int MoveStretchPoints(const IntArray* indices, const Vector3& offset) override;

    // ---- Entity operations ----
    // The area of a closed solid's faces; 0 without a body, 3 for another body.
    int Area(double* out) override;
    // The box of the body in the current user coordinate system, in lines of group 616.
    int SolidList() override;
    // ---- Tagged filing (the records of model_records.h) ----
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

private:
    // Attaches a body a creation made, or deletes it and answers 150 when the kernel failed.
    int AttachMade(int status, KernelBody* body);
    // The body when it is a closed solid; 3 into *status otherwise (0 and null without a body).
    int ClosedSolidCheck();
};

// The solid behind a public solid (null for any other object).
ModelSolid* ModelSolidOf(const ApiObject* object);
// Makes body the public solid's body through its attaching operation; that status (3 for no solid).
int SolidBodyAttach(KernelBody* body, ApiSolid* solid);
// Lists a kernel body's bounding box in the current UCS with the texts of a message group laid out as the
// solid's (items 1 to 5); a null body lists zero corners. The solid's and the body entity's lists.
int ModelBodyBoxList(KernelBody* body, int messageGroup);
// The solid's maker and caster (ModelEntityMakersInstall calls it).
void ModelSolidMakersInstall();

}  // namespace drafter
