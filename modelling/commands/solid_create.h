// Solid creation (message group 595) and entities made into regions (group 574).
//
// BOX, WEDGE, CONE, CYLINDER, SPHERE and TORUS make primitive solids placed in the current UCS; EXTRUDE
// sweeps regions and closed curves by a height (with a taper) or along a path; REVOLVE turns one about an
// axis; REGION makes region entities of closed curves and of outlines joined from lines and arcs. From a
// script:
//
//   BOX       0,0,0   2,3   4            (corner, other corner, height)
//   CYLINDER  10,0,0  1     5            (base centre, radius, height)
//   EXTRUDE   10,10   (empty)   2   10   (a picked circle, height, taper angle)
//   REVOLVE   20,0    (empty)   20,-5   20,5   (empty: a full turn)
//
// While a sweep walks its selection the drawing's source-entity setting is 0 (so nothing on the way
// erases a source); after each solid made, a non-zero setting erases the source entity, undoably.
#pragma once

#include "foundation/object_id.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

class ApiRegion;
class ApiSolid;
class ApiSpline;

// ---- Constants ----------------------------------------------------------------------------------------

constexpr int kSolidCreateMessageGroup = 595;
constexpr int kRegionsMessageGroup = 574;
// Input flags of the sphere and torus prompts.
constexpr std::uint32_t kSolidCentreFlags = 0x4004;
constexpr std::uint32_t kSolidRadiusFlags = 0x4049;
constexpr std::uint32_t kSolidDiameterFlags = 0x4041;
constexpr std::uint32_t kSolidTubeRadiusFlags = 0x4008;
constexpr std::uint32_t kSolidTubeDiameterFlags = 0x4000;
// The extrusion height's flags (no zero, keywords), the taper's and the revolve angle's (empty allowed).
constexpr std::uint32_t kSolidHeightFlags = 0x808;
constexpr std::uint32_t kSolidAngleFlags = 4;
// The pick of the extrusion path: kinds mask and flags.
constexpr int kSolidPathKinds = 416;
// The right angle of the taper limit, the full turn, and the diameter's half.
constexpr double kSolidRightAngle = 1.5707963267948966;
constexpr double kSolidFullTurn = 6.283185307179586;
constexpr double kSolidHalf = 0.5;
// Polyline flag bits the paths read: spline-fit, three-dimensional.
constexpr int kPathPolylineSplineFit = 4;
constexpr int kPathPolyline3D = 8;
inline constexpr const char* kSolidCreateStart = "Working...\n";

// ---- Primitive sizes ----------------------------------------------------------------------------------

// What the box input hands the solid: sizes and the centre (UCS) from two corners and a height.
struct BoxSizes {
    double length, width, height;
    Point3 centre;
};
// wedge 0: absolute sizes (a box); wedge 1: signed sizes (a wedge).
BoxSizes BoxSizesFromCorners(const Point3& first, const Point3& second, double height, int wedge);
// 1 when a torus of these radii is refused ((595, 12)): a negative torus radius not below the tube's in size.
int TorusRadiiRefused(double torus, double tube);
// The taper angle is refused (595, 22) when its size is not below the right angle less the resolution.
int TaperRefused(double angle);
// The revolve angle as used: 0 when refused (below the resolution), else clamped to one full turn.
int RevolveAngleUse(double* angle);

// ---- Placement and append -----------------------------------------------------------------------------

// The placement of a primitive: the UCS with its origin moved to the base point (UCS coordinates); flip
// turns it half a turn about x (a cone or cylinder drawn downwards).
Matrix44 SolidPlacement(const Point3& base, int flip);
// Transforms the new solid by the placement, gives it the drawing's defaults and appends it to the current
// space. 0, else the solid is deleted and the status answered.
int SolidAppend(ApiSolid* solid, const Matrix44& placement, ObjectId* id);

// ---- Paths and opens ----------------------------------------------------------------------------------

// The kernel path of the entity: 0 with *pathBody (null for an object entity that gives none), or 150
// with a message. *pathEntity is 1 when the body is the curve entity's own (never to be deleted).
int ExtrusionPathBody(ObjectId entityId, KernelBody** pathBody, int* pathEntity);
// 1 when the entity can be an extrusion path (*pathBody its path; delete it unless *pathEntity), else 0.
int ExtrusionPathCheck(ObjectId pickedId, KernelBody** pathBody, int* pathEntity);
// Open by id for write, kept only when of the public region (spline) class: 0, an open status, or 46.
int OpenRegionForWrite(ApiRegion** holder, ObjectId id);
int OpenSplineForWrite(ApiSpline** holder, ObjectId id);

// ---- The source-entity setting ------------------------------------------------------------------------

// The current drawing's source-entity setting (0 without a drawing) and its setter.
int SourceEntitySetting();
void SourceEntitySettingSet(int value);
// Erases the source entity: loaded, marked erased and written back (undoable).
void SourceEntityWriteBack(ObjectId id);

// ---- Commands -----------------------------------------------------------------------------------------

void BoxCommand();
void WedgeCommand();
void SphereCommand();
void TorusCommand();
void ConeCommand();
void CylinderCommand();
void ExtrudeCommand();
void RevolveCommand();
void EntitiesToRegions();

}  // namespace drafter
