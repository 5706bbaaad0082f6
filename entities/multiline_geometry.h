// Multiline geometry: vertex set-up, break lists, miter angles and element lines (multiline.h for the
// entity). All geometry is in the multiline's plane; angles are measured there from the plane's x axis.
#pragma once

#include <functional>
#include <vector>

#include "entities/multiline.h"

namespace drafter {

// Sets up a vertex: position, unit direction and the miter (the plane's x axis turned by miterAngle);
// L[0] of every element from the justification's reference offset and the bounded sine; a vertex not
// set up before gets L[1] = 0; unless the direction stays the same the distances after L[1] go, else the
// breaks are shifted by the move along the direction (last: the vertex ends an open multiline).
void MlineSetUpVertex(MultilineVertex* vertex, const MultilineStyleView& view, const Plane& plane,
                      const Point3& position, const Vector3& direction, double miterAngle, int last);
// Drops, for every element, the break distances (> 0) that reach the next vertex's corner point.
void MlineTrimBreaks(MultilineVertex* vertex, const MultilineVertex* next);
// The sine of (miter angle - direction angle), kept out of the band between the small sine bounds.
double MlineBoundedSine(double miterAngle, double directionAngle);

// The miter angle of vertex index of the entity's vertices (positions and directions already stored):
// start / end angles of an open multiline's ends, the corner bisector elsewhere.
double MlineMiterAngle(const EntityMultilineImpl& mline, int index);
// The miter angle for a vertex inserted into a straight segment of that direction.
double MlineMiterAngleStraight(const Vector3& direction, const Plane& plane);

// A vertex as the listing prints it: in the current user coordinate system (the seam; world without it).
Point3 MlineListPoint(const Point3& p);

// Walks the visible pieces of element e, handing each polyline to piece → the first non-zero answer.
int MlineWalkElement(const EntityMultilineImpl& mline, int e,
                     const std::function<int(const std::vector<Point3>&)>& piece);

}  // namespace drafter
