// The entity index's box query in its least form: until a spatial index exists, the current space is
// walked in drawing order and each entity is kept when its extents, seen through the current viewport, meet
// the query's box of virtual pixels. Entities without extents, and every entity in a perspective view,
// are kept: the pick query's candidate test (input/pick_query.h) decides from their display-list vectors.
//
// Start-up installs it into the input's hook with EntityIndexBoxQueryInstall. The current space is paper
// space while the paper layout's overall view is the current viewport, else model space.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct Viewport;

void EntityIndexBoxQueryInstall();

// A world box's eight corners (four when it is flat) taken through the viewport's view into virtual
// pixels: their bounds {x0, y0, x1, y1}.
void ViewPixelBoxOf(Viewport* v, const Point3 extents[2], std::int32_t box[4]);
// The entity's extents as a box of virtual pixels of the current viewport {x0, y0, x1, y1} → 1, or 0 when
// the entity has no extents, does not open, or the view is in perspective.
int EntityPixelExtents(ObjectId entity, std::int32_t box[4]);

}  // namespace drafter
