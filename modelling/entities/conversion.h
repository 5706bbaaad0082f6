// Kernel entities become drawing entities, bodies are cut into their faces and edges, cut by planes, and
// written as facet files.
//
// KernelEntityToApi looks at what a kernel entity is and makes the matching new public entity, in this
// order: a straight curve a line, a full circle a circle, another circle an arc, an ellipse a public ellipse,
// a spline a public spline, a planar region a region, a strict closed solid (only with allowBody) a solid,
// any other body a body; anything else null. The new entity is in no database yet: the caller appends it.
//
//   PtrArray pieces;
//   if (BodyDecompose(body, &pieces) == 0)
//       for (each piece) if (ApiEntity* made = KernelEntityToApi(piece, 1, 0, nullptr)) append(made);
//
// BodySlice and BodySection answer 0 with cut 0 when the plane misses the body's box (by more than the box
// diagonal times kCutSizeFactor from its centre): callers read cut. BodyExportFacets checks the body before
// it touches any file, writes a temporary file beside the target and renames it over the target only when
// everything was written, so a refusal or a failure leaves an existing file as it was.
#pragma once

#include <cstdint>

#include "foundation/small_array.h"
#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

class ApiEntity;

// ---- Constants --------------------------------------------------------------------------------------------

// The module's zero (thickness of new curves, the reference normal's dot test, the square's height), its
// default normal and its full turn (radians).
constexpr double kConversionZero = 0.0;
constexpr double kConversionFullTurn = 6.283185307179586;
inline const Vector3 kConversionDefaultNormal{0.0, 0.0, 1.0};
// The plane test: the box centre is low + weight * (high - low); the size is the box diagonal times the
// size factor. The half-space block reaches twice the size along the normal, so with a factor of at least
// one half it covers every point of the body on its side of any plane the test lets through.
constexpr double kCutBoxWeight = 0.5;
constexpr double kCutSizeFactor = 1.0;
constexpr double kCutBlockDepthFactor = 2.0;
// Facet export messages, group 579: the file cannot be opened, the body is refused, writing failed.
constexpr int kFacetMessageGroup = 579;
constexpr int kFacetMsgCannotOpen = 1;
constexpr int kFacetMsgRefused = 2;
constexpr int kFacetMsgWriteFailed = 3;
// Facet export results beyond 0: the file cannot be opened; writing the facets failed (150: refused).
constexpr int kFacetCannotOpen = 72;
constexpr int kFacetWriteFailed = 3;
// The binary facet file: an 80-byte header (a fixed text, then zero bytes), a 4-byte facet count, then 50
// bytes a facet (normal and three corners as 32-bit floats, a 16-bit attribute word 0). An open format:
// other programs read these files, so the layout never changes.
constexpr int kFacetBinaryHeaderSize = 80;
constexpr int kFacetBinaryCountSize = 4;
constexpr int kFacetBinaryRecordSize = 50;
inline constexpr const char* kFacetBinaryHeaderText = "Drafter facets";
// The first and last lines of the text form (the word after "solid" names the part).
inline constexpr const char* kFacetTextSolidName = "drafter";

// ---- Conversion -------------------------------------------------------------------------------------------

// A new public entity of the kernel entity, or null. deleteAfter: the kernel entity of a line, circle, arc
// or ellipse is deleted after the new entity was filled (also when the public object could not be made),
// a spline's source is consumed by the spline's body making; a body handed to a region, solid or body is
// that entity's. allowBody lets a closed solid become a solid (else a body). referenceNormal (may be null):
// lines take it as their normal; circles, arcs and ellipses whose normal points against it are turned
// over (arcs keep their sweep, ellipses mirror their parameters).
ApiEntity* KernelEntityToApi(KernelEntity* entity, int deleteAfter, int allowBody,
                             const Vector3* referenceNormal);

// The centre an arc or circle setter takes for a normal: the world centre in the normal's object system.
Point3 ConversionCentreForNormal(const Vector3& normal, const Point3& centre);

// ---- Decomposition ----------------------------------------------------------------------------------------

// Empties pieces, then fills it with new kernel entities: a body of one face and no wires gives the wire
// bodies of its boundary edges only; any other body one body per face (face order), then a wire body per
// wire edge that has a curve. 0, or 150 with the list empty (what was made is deleted).
int BodyDecompose(KernelBody* body, PtrArray* pieces);

// ---- Cutting ----------------------------------------------------------------------------------------------

// Cuts *holder by the plane through point with normal: on a cut *holder is the half on the normal's side
// and, with keepBoth, *second the other half; cut is 1 when the body was cut. 0, 150 without a body, or
// the failing step's status (the holder then keeps the uncut body).
int BodySlice(const Point3& point, const Vector3& normal, int keepBoth, int* cut, KernelBody** holder,
              KernelBody** second);
// The planar section of the body with the plane: a new body in *section (its colour tags removed) and cut
// 1 when there is one. 0, 150 without a body, or the failing step's status.
int BodySection(const Point3& point, const Vector3& normal, int* cut, KernelBody* body, KernelBody** section);

// ---- Facet export -----------------------------------------------------------------------------------------

// Writes the body's facets to the file: text (textMode non-zero) or binary. 0; 150 for a body the export
// check refuses (no file touched, message (579, 2)); 72 when the file cannot be made (579, 1); 3 when the
// writing failed (579, 3; the target is left as it was). A null body writes an empty file.
int BodyExportFacets(const char* fileName, int textMode, KernelBody* body);
// The export check: a body with faces.
int FacetExportCheck(KernelBody* body);

}  // namespace drafter
