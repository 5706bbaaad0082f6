// The ellipse entity made by the ellipse command: the modelling layer's side of ELLIPSE (message group 590).
//
// The command (commands/draw/ellipse_ring_polygon.h) reads the axes in the user coordinate system and hands
// them here through the hook that EllipseCreateInstall (start-up) installs:
//
//     EllipseFromAxes(centre, axisEnd, otherHalfAxis, elevation);   // → 1 made or cancelled, 0 refused
//
// The first axis runs from the centre to the axis end; the ratio is the other half axis over the first, and
// when it is above 1 the axes swap (the major axis is always the longer, the angle a quarter turn on). With
// the command's arc flag set the start and end are asked: as angles from the major axis (keyword Angle, the
// default), as ellipse parameters (Parameter), or the end as an included angle from the start (Included;
// an empty answer takes the last included angle). An end equal to the start gives the whole ellipse.
//
//   ELLIPSE  A  0,0  4,0  2   30   120        (an arc from 30 to 120 degrees off the major axis)
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

constexpr int kEllipseArcGroup = 590;
// The arc steps' input flags: empty answers allowed, keywords, the caller's prompt (0x19).
constexpr unsigned kEllipseArcInputFlags = 25;
// Sizes not above it make no ellipse; parameters closer than it are one.
constexpr double kEllipseArcTolerance = 1e-10;

int EllipseFromAxes(const Point3& centre, const Point3& axisEnd, double otherHalfAxis, double elevation);

// The arc's parameters from the answers of the two steps, as EllipseFromAxes takes them: mode 1 angles
// (from the major axis), 2 parameters, 3 the end as an included angle after the start (in angles). An end
// equal to the start moves on by a full turn. → the start and end parameters.
struct EllipseArcEnds {
    double startParam, endParam;
};
EllipseArcEnds EllipseArcFromAnswers(double ratio, int startMode, double start, int endMode, double end);
// The ellipse parameter of the point at an angle from the major axis, in [0, full turn).
double EllipseParamAtAngle(double angle, double ratio);

// Installs EllipseFromAxes as the ellipse command's creation hook (start-up).
void EllipseCreateInstall();

}  // namespace drafter
