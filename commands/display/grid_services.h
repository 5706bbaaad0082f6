// The command layer's services of the grid and the cursor pipeline: the rotation of a list of 2-D points
// (the grid takes its quadrilaterals into the snap frame with it), the ortho and step constraints of the
// cursor and the ORTHO command.
//
//     GridCommandServicesInstall();   // start-up: the rotation, ortho (setting and step) and step adjuster
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// Rotates count 2-D points (x, y pairs) about (baseX, baseY) by angle, counter-clockwise, into out (out may
// be points).
void PointListRotateAboutBase(const double* points, double* out, int count, double baseX, double baseY,
                              double angle);
// The ortho constraint of the cursor point: onto the horizontal or vertical line through base (in the
// snap frame; |dx| > |dy| horizontal, a tie vertical), or onto an isometric axis when isometric snap is
// on; z from the base → 1 with *out the point, or 0 with *out = *point in a perspective view. Ortho is on
// (the display services' orthoOn) while the drawing's ortho setting is on and the point being read is drawn
// from a base point.
int OrthoConstrainPoint(const Point3* base, const Point3* point, Point3* out);

// ---- Step constraints of the cursor point ---------------------------------------------------------------

// Modes: off, steps along a direction from the base, angle steps about it, distance steps from it.
constexpr std::int32_t kStepModeOff = 1;
constexpr std::int32_t kStepModeGrid = 2;
constexpr std::int32_t kStepModeAngle = 3;
constexpr std::int32_t kStepModeDistance = 4;
// An angle step above the limit (a half turn) has a full turn taken off.
constexpr double kStepAngleLimit = 3.14159265358979323846;
constexpr double kStepAngleReduction = 6.28318530717958647692;

// The record (saved for undo as a whole).
struct StepConstraint {
    std::int32_t mode = kStepModeOff;
    Point3 base{0, 0, 0};
    Vector3 rotation{1, 0, 0};   // the unit direction with its y negated
    Vector3 direction{1, 0, 0};  // the unit plan direction
    double stepLength = 0.0;     // mode 2: the plan length of the direction vector
    double angleStep = 0.0;      // mode 3
    double distanceStep = 0.0;   // mode 4
};
const StepConstraint& StepConstraintGet();
// The setters record for undo and answer 0; a zero direction answers -1 and keeps the mode.
int StepConstraintOff();
int StepConstraintGrid(const Point3* first, const Point3* second);
int StepConstraintAngle(const Point3* point, double angle);
int StepConstraintDistance(const Point3* point, double distance);

// ORTHO: the drawing's ortho setting on or off (undoable).
int OrthoCommand();

void GridCommandServicesInstall();

}  // namespace drafter
