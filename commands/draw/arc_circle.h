// The arc and circle commands (entity types 8 and 3), reached through the entity-creation dispatch.
//
// CIRCLE: a centre then a radius or "Diameter"; "3P" three points on the circle; "2P" (or "2PT") the two
// ends of a diameter; "Ttr" a point on each of two objects (lines, arcs, circles) and a radius: the circle touching
// both whose touching points lie nearest those points. ARC: start, second point, end; start, "Centre", then end, "Angle" or "Length" (of the chord);
// start, "End", then centre, "Angle", "Direction" (of the tangent at the start) or "Radius"; "Centre"
// first, then start and end, angle or length; an empty first answer continues tangent from the last arc.
// Points are read in the user coordinate system; the new entity lies in its plane.
//
// The last circle radius is the default of the next circle; each circle records the old value for undo.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// ---- Module constants ----------------------------------------------------------------------------------

// The half and quarter factors: the bulge is the tangent of a quarter of the included angle, the chord
// twice the radius times the sine of half of it.
constexpr double kArcHalfFactor = 0.5;
constexpr double kArcQuarterFactor = 0.25;
// The bulge angle may not come near A or -(A x kArcExcludedFactor) (a quarter and three quarters of a
// turn, once normalised): the tangent taken next is infinite there.
constexpr double kArcExcludedAngle = 1.5707963267948966;
constexpr double kArcExcludedFactor = -3.0;
constexpr double kArcAngleTolerance = 1e-10;
// A bulge below this makes no arc (the start tangent runs along the chord).
constexpr double kArcBulgeTolerance = 1e-10;
// The legacy position of the last circle radius among the header reals (a real of the drawing: filed
// with it, so never move it).
constexpr int kHeaderPosLastCircleRadius = 73;

// Construction methods.
constexpr int kArcMethodThreePoints = 16;
constexpr int kArcMethodStored = 17;

// ---- Working state ---------------------------------------------------------------------------------------------

struct ArcWorkingState {
    Point3 start;
    Point3 second;
    Point3 end;
    std::int32_t method;
    double direction;  // tangent at the start, or the chord's direction (ArcFromIncludedAngle)
    double chordDirection;
    double bulgeAngle;  // a quarter of the included angle
    double bulge;
    double radius;
    double includedAngle;
};
ArcWorkingState& ArcState();
// The tangent direction at the end of the last arc made, and its end point (1 when one was made).
int ArcLastTangent(Point3* end, double* direction);

// ---- Commands and shared steps ---------------------------------------------------------------------------------

void ArcCommand();
void CircleCommand();
// 3-point arc from start, second and end (method 16): 0 when made (appended when append is non-zero).
int ArcTwoPointsGiven(int append);
// The arc from the stored point (the last arc's end) and from the start point (method 17).
int ArcFromStoredPoint(int append);
int ArcFromStartPoint(int append);
// Copies state into the working state (when given) and builds with option.
int ArcSetStateAndBuild(const ArcWorkingState* state, int option);
// From start, end and direction (the tangent at the start): the bulge, then the arc (option 4); a tangent
// along the chord raises CommandErrorFlag and makes nothing → 0 made, -1 refused.
int ArcFromStartEndDirection();
// From start, direction (of the chord), radius and included angle: the end point and the bulge, then the
// arc (option 2) → 0 made, -1 refused.
int ArcFromIncludedAngle();
// The record's arc fields from start, end and bulge (centre, radius, angles in the plane of the UCS) → 0,
// or -1 when the bulge is below the tolerance.
int ArcBulgeBuild(int option);

// The last circle radius of the drawing (0 without a drawing).
double LastCircleRadius();

}  // namespace drafter
