// Drawing 3-D segments into the viewports of the active chain: each end through the entity matrix and the
// viewport's view (with perspective), the segment clipped to the viewport's window, then sent to the vector
// callback in virtual pixels.
#pragma once

#include "display/entity_draw.h"
#include "geometry/point_vector.h"

namespace drafter {

// Clips the segment (x0, y0)-(x1, y1) in display coordinates to the current viewport's limitWindow → 1 with
// the ends moved inside, 0 when nothing of it is inside (ClippedFlag, display/entity_draw.h, set then).
int ClipSegmentToView(double* x0, double* y0, double* x1, double* y1);
// The segment into every chained viewport (the current viewport restored).
void SegmentDraw3d(const Point3* from, const Point3* to);
// Installs SegmentDraw3d as the entity drawing's segment hook.
void SegmentDrawInstall();

}  // namespace drafter
