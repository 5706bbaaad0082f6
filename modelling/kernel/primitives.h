// Wires, sheets and primitive solids: circle wires, covering closed wires with planar faces, the plane of a
// region, the smoothness test of a wire, the orientation of coplanar faces, and the cone, torus and wedge
// bodies beside the box and sphere of kernel.h (KernelWireFromPoints and KernelPolylineWire are there too).
//
// Every builder returns 0 or 150 and starts its out body null; a body it made belongs to the caller, who
// deletes it with KernelDeleteEntity. The builders take the sizes as given: the model-entity layer checks
// them against KernelResolution first (the checks below), a size that is not above it giving 151.
#pragma once

#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

// --- Wires and sheets ----------------------------------------------------------------------------------

// A wire body of one circular edge about centre in the plane of normal, of radius r, from angle a0 to a1
// measured from the x axis of the normal's arbitrary-axis frame (ExtrusionXAxis); equal angles make a full
// circle. 150 when r is below KernelResolution, for a normal without a direction, or when the kernel fails.
int KernelCircleWire(const Vector3& normal, const Point3& centre, double r, double a0, double a1,
                     KernelBody** out);
// Covers each closed wire of the body with a planar face (the kernel chooses the plane); the body becomes a
// sheet, its edges keeping their handles. 150 for a null body, a body without wires, or a wire that is
// open or not planar; quiet failures print nothing, others are reported through KernelStatusOk.
int KernelCoverWires(KernelBody* body, int quiet);
// 1 when the body's wire turns smoothly at every junction of one edge and the next (the cross product of
// the unit tangents not longer than KernelAngleTolerance), a closed wire also where its last edge meets its
// first; 0 at a corner, and for a body without a wire. A body of more than one wire prints (638, 6) and
// gives 0.
int KernelWireIsSmooth(KernelBody* body);
// The plane of a region: the start point of the first edge of the first face's outer loop, and the face's
// unit normal (turned with a reversed face). 150 when no face has a surface or it is not a plane.
int KernelRegionPlane(KernelBody* region, Point3* outPoint, Vector3* outNormal);
// Turns over every face of the sheet that lies on the first face's plane facing the other way. 150 when a
// face is not planar or the kernel fails; else the result of KernelBodyCheck.
int KernelOrientCoplanarFaces(KernelBody* sheet);

// --- Primitive solids ----------------------------------------------------------------------------------

// A cone or cylinder of the height along z, centred on the origin (base at -height / 2), its base an
// ellipse of radius rx along x and ry along y and its top the base scaled by top / rx (a point for top 0;
// the base again for top = rx, a cylinder).
int KernelMakeCone(double height, double rx, double ry, double top, KernelBody** out);
// A torus about the z axis through the origin. A major radius above the minor gives the ring (equal: the
// ring closed at the axis); one below it (negative too) is the solid swept by the part of the tube circle, centred at the major radius
// on the x axis, that lies on the positive side of the axis: a spindle for a positive major radius, the
// lens inside it for a negative one (which needs minor > |major|).
int KernelMakeTorus(double major, double minor, KernelBody** out);
// A wedge in the box of the sizes centred on the origin: its right-angled triangle lies in the plane
// y = -y / 2 with its right angle at (-x / 2, -z / 2) and its legs to x / 2 and to z / 2, swept by y.
// Negative sizes mirror it. Failures print (638, 7).
int KernelMakeWedge(double x, double y, double z, KernelBody** out);

// --- Size checks of the model-entity layer -------------------------------------------------------------
// Each answers 0 when the sizes are above r = KernelResolution as the primitive needs them, else 151
// (kModelSizeTooSmall).

// Each size above r.
int BoxSizesCheck(double length, double width, double height);
// Height and both base radii above r, the top radius not negative.
int ConeSizesCheck(double height, double rx, double ry, double top);
int SphereSizeCheck(double radius);
// Minor above r, |major| above r, and for a negative major radius minor above r + |major|.
int TorusSizesCheck(double major, double minor);
// |x|, |y| and |z| above r.
int WedgeSizesCheck(double x, double y, double z);

}  // namespace drafter
