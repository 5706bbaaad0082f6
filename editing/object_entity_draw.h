// Drawing of object entities: the current object (an object entity, entity type code 26) draws itself.
//
// Entities of the older kinds are drawn by the display from the current-entity record; an object entity
// is handed to the world drawing context and, when its world drawing does not report itself complete, to
// the per-viewport context once for every viewport of the active display chain, each viewport standing
// alone in the chain while it is drawn. The display owns the contexts and the viewport chain, so it
// installs the road that does this (and its viewport notice) at start-up; this module gives the road the
// current object's two draw operations.
//
//     ObjectEntityDrawServicesSet({&GraphicsObjectDraw, &ViewContextViewportRemoved});   // start-up
//     CurrentObjectEntityDraw();            // the display's object-entity primitive
//     ViewContextSetViewport(viewport);     // a viewport is being deleted
#pragma once

namespace drafter {

struct Viewport;

// What the display installs. Without it nothing is drawn (0) and the notice goes nowhere.
struct ObjectEntityDrawServices {
    // Draws the object through both contexts with the two draw operations (object, context) → the last
    // pass's end result.
    int (*road)(int (*worldDraw)(void* object, void* context),
                int (*viewportDraw)(void* object, void* context), void* object) = nullptr;
    // The per-viewport context's notice of a deleted viewport.
    void (*viewportRemoved)(Viewport* viewport) = nullptr;
};
// Installs the services (copied) and returns the previous ones.
ObjectEntityDrawServices ObjectEntityDrawServicesSet(const ObjectEntityDrawServices& services);

// The current object through the road: its world draw (non-zero when complete), then its per-viewport
// draw → the per-viewport pass's end result, or the world pass's. 0 without a current entity object or
// without the road.
int CurrentObjectEntityDraw();

// Forwards a viewport that is being deleted to the per-viewport context.
void ViewContextSetViewport(Viewport* viewport);

}  // namespace drafter
