// The radius, diameter and centre-mark sub-commands of the dimensioning mode, and the curve pick the
// dimension commands share.
//
//     DimPickCurve(prompt);     // 3: the curve in the current-entity record (1 line, 3 circle, 8 arc)
//     DimCurvePickPoints();     // points 13 = 15 on the curve nearest the pick, 14 = 10 half a turn on
//
// The pick accepts lines, arcs, circles, segments of polylines (a straight one as a line, a bulged one as
// an arc), and curves inside block references, which are turned through the block reference's transform
// into the drawing's coordinates. A pick answered with a word offers it to the variable setter. Texts are
// in message groups 118 and 121.
#pragma once

#include "geometry/point_vector.h"
#include "input/object_select.h"

namespace drafter {

// ---- Messages ---------------------------------------------------------------------------------------------

constexpr int kDimRadialMessages = 118;
constexpr int kDimDiameterPickItem = 1;
constexpr int kDimDiameterRefusedItem = 2;
constexpr int kDimRadiusPickItem = 3;
constexpr int kDimRadiusRefusedItem = 4;
constexpr int kDimCentreSizeZeroItem = 8;
constexpr int kDimCentrePickItem = 9;
constexpr int kDimCentreRefusedItem = 10;
// In group 121: a pick that names nothing usable; a nested entity that cannot be copied.
constexpr int kDimPickNothingItem = 21;
constexpr int kDimPickNoCopyItem = 22;

// ---- Constants of ours ----------------------------------------------------------------------------------

// Bulges below this count as straight segments.
constexpr double kDimBulgeTolerance = 1e-10;

// ---- The pick -------------------------------------------------------------------------------------------

// → 1 cancelled, 2 an empty answer, 3 with the curve in the record.
int DimPickCurve(const char* prompt);
// The steps after the pick on a resolved pick record: the block references of a nested pick, polyline
// segments, object entities, circles → 3 with the curve in the record, 0 when the pick cannot be used.
int DimPickResolve(const PickRecord& record);
// The pick point of the last DimPickCurve (also DimWork().savedPoints[1]).
Point3 DimPickPoint();
// The nearest point of the arc (centre, radius, start and end angle) to p.
Point3 DimArcNearest(const Point3& centre, double radius, double start, double end, const Point3& p);
// From the picked curve (a circle or an arc in the record) and the pick point: points 13 and 15 the
// nearest point of the curve, 14 and 10 half a turn further.
void DimCurvePickPoints();

// ---- The sub-commands
// --------------------------------------------------------------------------------------

int DimDiameterCommand();
int DimRadCommand();
int DimCentreMarkCommand();

}  // namespace drafter
