// The drawing's extents, kept as the drawing changes: the lower and upper corner of each space's entities
// (space 0 model, 1 paper), held in the space settings so that the drawing's header saves them.
//
// An entity added, changed or unerased grows its space's extents by its own; erasing one that reaches their
// edge marks them stale. They shrink only when recomputed from the entities: by the next full regeneration
// (which clears the stale mark) or by the next reader of stale extents. A fit (ZOOM E) reads them without
// walking the drawing.
//
//     DrawingExtentsInstall();                     // the program's start-up: entity closes tell the extents
//     DrawingExtentsSessionBegin(opened);          // a drawing became current
//     Point3 lo, hi;
//     if (DrawingExtentsGet(0, &lo, &hi)) ...      // model space's extents (recomputed first when stale)
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

class ApiObject;

// The space's extents (recomputed first when stale) → false when the space has nothing with extents.
bool DrawingExtentsGet(int space, Point3* lo, Point3* hi);
// The kept box as it stands, stale or not → false when empty.
bool DrawingExtentsKept(int space, Point3* lo, Point3* hi);
// Grows the space's extents by a box.
void DrawingExtentsGrow(int space, const Point3& lo, const Point3& hi);
// The stale mark: the extents may be larger than the entities.
bool DrawingExtentsStale(int space);
void DrawingExtentsStaleSet(int space);
// Recomputes the space's extents from its entities and clears its stale mark.
void DrawingExtentsRecompute(int space);
// A drawing became current: a new one (opened 0) starts empty; an opened one keeps the extents its header
// saved, unless they were never kept (both corners at the origin), which marks them stale.
void DrawingExtentsSessionBegin(int opened);
// The receiver of the entity closes (database/entity/entity_impl.h, EntityExtentsHookSet).
void DrawingExtentsEntityNotice(ApiObject* entity, int erased, int eraseChanged);
// Installs and removes the receiver.
void DrawingExtentsInstall();
void DrawingExtentsRemove();

}  // namespace drafter
