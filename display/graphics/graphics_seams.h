// The draw seams of the complex entities filled with the drawing contexts.
//
// Rays and construction lines, leaders, multilines, tolerance frames, embedded-object frames and formatted
// text draw through seams of their own (entities/); their void* drawing context is a GraphicsContext (the
// world pass) or TheViewGraphicsContext (the per-viewport pass). GraphicsSeamsInstall fills the draw
// primitives of those seams with the contexts' sinks, keeping every other member, and the run measurer of
// formatted text with TextStyleParams::Extents, and the object-entity drawing of the editing layer
// (editing/object_entity_draw.h) with the road. EntityDrawThroughContexts is the road for one entity:
//
//     GraphicsSeamsInstall();                    // start-up, after the viewport chain's install
//     EntityDrawThroughContexts(entityImpl);     // DrawInto, then DrawIntoViewport per viewport
#pragma once

namespace drafter {

class EntityImpl;

void GraphicsSeamsInstall();
// The road (GraphicsObjectDraw) with the entity's DrawInto and DrawIntoViewport.
int EntityDrawThroughContexts(EntityImpl* entity);

}  // namespace drafter
