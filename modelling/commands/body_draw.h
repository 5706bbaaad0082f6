// How a kernel-backed model entity draws its cached body: the view-independent draw (edges, isolines,
// facets) and the view-dependent draw of the outlines.
//
// Every record of a list is drawn with the colour of its display value and the marker of its index (edges
// positive, faces negative), as a segment (Polyline of 2), a circle through three points, an arc through
// three points or a polyline. The context's poll is asked between the steps; a poll that says stop ends
// the draw.
#pragma once

#include "modelling/display/body_cache.h"
#include "modelling/display/entity_lists.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

// The display modes of a context's regeneration kind that draw the body.
constexpr int kBodyDrawWireMode1 = 1;
constexpr int kBodyDrawWireMode2 = 2;
constexpr int kBodyDrawShadedMode3 = 3;
constexpr int kBodyDrawShadedMode4 = 4;
constexpr int kBodyDrawWireMode5 = 5;

// The view-independent draw into a GraphicsContext (context): the cache brought up to date with the body
// (a drag copy without a body draws its cache as it is), then by the display mode: modes 1, 2 and 5 the
// face-edge list, the wire-edge list, the wire-display routine and, when the context asks for isolines,
// the isoline list; modes 3 and 4 the shaded routine (each face's facets in its tag colour, marker minus
// the face's number), then the wire-edge list; other modes nothing. Answers 0.
int BodyDrawCached(KernelBody* body, void* context, int colour, BodyCache* cache, EntityListCache* lists);
// The view-dependent draw into a ViewGraphicsContext (context): in display modes 1 and 2 the outlines of
// the context's view, brought up to date and drawn. Answers 0.
int BodyDrawSilhouettes(KernelBody* body, void* context, int colour, BodyCache* cache);
// The second entry of the view-dependent draw: forwards to BodyDrawSilhouettes.
int BodyDrawViewDependent(KernelBody* body, void* context, int colour, BodyCache* cache);
// 1 when the current draw should stop: asks the view-independent context of the draw that runs, else its
// view context; 0 outside a draw.
int DrawContextPoll();

}  // namespace drafter
