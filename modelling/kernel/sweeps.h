// Extrude, sweep and revolve of planar regions: the three operations that turn a planar region body into
// a solid in place.
//
// Each works on a region body the caller owns (the solid entity hands it a fresh copy of its region and
// deletes that copy when the operation fails): it tidies the region's faces, prepares the sheet over the
// plane of its first face (every face of that plane is turned to face the side the sweep goes to, so that
// a region drawn either way round sweeps), then sweeps each face whose normal points the right way. The
// body then holds the solids, turned outward:
//
//   KernelBody* copy = ...;                                  // a planar region
//   if (KernelExtrudeRegion(copy, 5.0, normal, 0.0) != 0) KernelDeleteEntity(KernelBodyEntity(copy));
//
// Failures answer 150 and leave the region partly swept; messages are of group 638. The sweep never
// changes the caller's path: a path it has to reverse or move is replaced by an owned copy, deleted on
// every exit.
#pragma once

#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

// --- Messages (group 638) ------------------------------------------------------------------------------

// (638, 8) the path starts along the region's plane; (638, 9) a closed path's region was aligned;
// (638, 12) the region is too small; (638, 13) a face could not be swept; (638, 14) the path has more than
// one wire; (638, 15) the path could not be reversed; (638, 16) the sheet could not be prepared for the
// sweep; (638, 17) the region was aligned with the path; (638, 19) the revolution failed; (638, 21) the
// path was moved to the region's centroid.
constexpr int kSweepMsgAlongPlane = 8;
constexpr int kSweepMsgClosedAligned = 9;
constexpr int kSweepMsgTooSmall = 12;
constexpr int kSweepMsgFaceFailed = 13;
constexpr int kSweepMsgManyWires = 14;
constexpr int kSweepMsgReverseFailed = 15;
constexpr int kSweepMsgSheetFailed = 16;
constexpr int kSweepMsgAligned = 17;
constexpr int kSweepMsgRevolveFailed = 19;
constexpr int kSweepMsgPathMoved = 21;

// The kernel's curve types that make the sweep align the region with its path: the ellipse (when not
// round) and the free-form curve (a spline).
constexpr int kSweepCurveEllipse = 2;
constexpr int kSweepCurveFreeForm = 11;

// --- Operations ----------------------------------------------------------------------------------------

// Extrudes every face of the region by |h| along its normal (the faces facing dir for h > 0, those facing
// away for h < 0), narrowing the sides by the taper angle t (radians; positive narrows; the kernel's draft
// is -t). 150 without a message when |h| is below KernelResolution; 150 with (638, 12) for a region whose
// box has no extent across dir.
int KernelExtrudeRegion(KernelBody* region, double h, const Vector3& dir, double t);

// Sweeps the region along the path (a wire body of one wire). A path whose end lies nearer the region's
// centroid than its start is reversed; a path that does not start in the region's plane is moved to the
// centroid (638, 21); a region whose plane the path does not cross squarely is turned to meet it where the
// path's curve needs it. The draft angle t must be 0 (this kernel sweeps without a draft; else 150); the
// option is passed on and unused. 0 or 150 (or the centroid's or the alignment's failure code).
int KernelSweepRegion(KernelBody* region, KernelBody* path, double t, int option);

// What the alignment of a region with its path works with.
struct RegionAlignRecord {
    Vector3 target;        // the direction the region's normal is turned to
    Vector3 normal;        // the region's normal
    Point3 start, end;     // the path's ends (moved with the path)
    Point3 centroid;       // the region's centroid
    int mayMove = 0;       // the path may be moved to the centroid
    int owned = 0;         // *path is a copy the sweep owns
};
// Turns the region about the path's start so that its normal becomes the target direction: at once when
// the start lies in the region or at its centroid; else, with mayMove, after moving the path (an owned
// copy) to the centroid (638, 21); else 150.
int KernelAlignRegionToPath(KernelBody* region, KernelBody** path, RegionAlignRecord* record);

// Rotates the body about the point p so that direction a turns to direction b (about a x b by the angle
// between them; opposite directions turn a half turn about an axis square to a). Failures are reported
// and ignored: 0.
int KernelRotateBodyAbout(KernelBody* body, const Point3& p, const Vector3& a, const Vector3& b);

// Revolves the region about the axis through p by angle (radians; a full turn closes). The axis check
// refuses a zero axis (150) and an axis that passes through the region (150 with *flag := 1, which the
// solid reports as 154); the faces revolve toward the side the region's centroid moves to. 0 or 150.
int KernelRevolveRegion(KernelBody* region, const Point3& p, const Vector3& axis, double angle, int* flag);

}  // namespace drafter
