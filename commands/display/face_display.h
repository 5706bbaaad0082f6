// The display's face routines: faces in world coordinates into every viewport of the active chain, through
// each viewport's view and depth planes. Filled faces go through the polygon output (FaceDrawClipped), the
// others as their drawn edges (FaceDrawPlain); in a capture view (viewKind 2) a face is handed to the
// visibility pass as a polygon with its plane and hidden edges instead.
//
//     FaceDisplayInstall();   // start-up: the face output's hook record
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

// World corners (count 2 to kPolygonPointsMax) with the face flag (editing/face_output.h).
void FaceDrawClipped(const Point3* points, int count, int flag);
void FaceDrawPlain(const Point3* points, int count, int flag);
// The face a, b, b + t, a + t of a segment with thickness (world) into the current viewport: its outline,
// through the depth planes when the viewport clips in depth.
void ThicknessFaceDraw(const Point3 face[4]);
// A segment in the current viewport's eye coordinates: perspective, clipped to the window and drawn as a
// vector / drawn without the window clip.
void DrawVectorClipped(const Point3* a, const Point3* b);
void DrawVectorDirect(const Point3* a, const Point3* b);
// Installs the face output's hook record over the current viewport, the entity matrix and the vector
// callback.
void FaceDisplayInstall();

}  // namespace drafter
