// The polyline and mesh editors: POLYEDIT changes a picked polyline in place (close, open, join, width,
// vertex editing, curve fit, decurve, undo, spline fit, linetype generation), each option one undo step
// of the command; a picked line or arc becomes a polyline after a yes; a polygon mesh goes to the mesh
// loop (open or close it in M or N, smooth or desmooth its surface, move its vertices). Texts of the
// polyline loop are message group 279, of the mesh loop group 224.
//
//     PolylineEditCommand();      // POLYEDIT and MESHEDIT (the same entry)
//
// Keyword answers keep the indexes the loops act on (1 close, 2 open, 3 join, 4 width, 5 vertex edit, 6
// fit, 7 and 8 decurve, 9 undo, 10 and 11 exit, 12 spline, 13 linetype generation).
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

constexpr int kPolylineEditGroup = 279;
constexpr int kMeshEditGroup = 224;

// The pick's filter mask: unlocked, in the current space, no paper viewport (a line or arc must pass, to be
// offered the conversion).
constexpr std::uint32_t kPolylineEditPickMask = 0x1A0;

// The shared minimum length is (display-unit size x factor) squared; the factors of the two loops.
constexpr double kPolylineEditFactor = 2.0;
constexpr double kMeshEditFactor = 2.0;
// The factor of the incoming direction: a segment with bulge b turns by twice atan(b) against its chord.
constexpr double kPolylineBulgeTurn = 2.0;

// Polyline flags.
constexpr std::int16_t kPolyEditClosed = 0x01;
constexpr std::int16_t kPolyEditCurveFit = 0x02;
constexpr std::int16_t kPolyEditSplineFit = 0x04;
constexpr std::int16_t kPolyEdit3D = 0x08;
constexpr std::int16_t kPolyEditMesh = 0x10;
constexpr std::int16_t kPolyEditMeshClosedN = 0x20;
constexpr std::int16_t kPolyEditPolyface = 0x40;
constexpr std::int16_t kPolyEditLinetypeGen = 0x80;

// The shared minimum squared length of the running edit loop.
double& PolylineEditMinimum();

// The bulge of the closing arc from last to first that leaves last in direction (radians): tan of half the
// signed angle from the direction to the chord.
double PolylineClosingBulge(const Point3& last, const Point3& first, double direction);

// The pick filter: 1 when the designated entity can be used in the current UCS plane (3-D polylines and
// meshes always; a line when its ends lie at one height).
int PickLiesInUcsPlane(ObjectId entity);

// Commands.
int PolylineEditCommand();
// The mesh loop for the mesh whose header id is given.
int MeshEditCommand(ObjectId header);

// Close (index 1) and open (index 2) of the polyline whose header is given, with their refits.
void PolylineEditClose(ObjectId header);
void PolylineEditOpen(ObjectId header);

}  // namespace drafter
