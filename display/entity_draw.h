// Drawing the current entity into the viewports of the active chain.
//
// DrawEntityCore resolves the entity's effective layer, colour and linetype (by-layer and by-block values,
// inherited inside block references), announces it to the attribute callback with its drawing kind, narrows
// the chain to the viewports it can reach, draws it through the per-type table and ends it with the end
// callback, whose answer it returns:
//
//     OutputCallbacksWriterInstall();   // regeneration: the display-list writers
//     EntityLoadById(id);               // the entity into EntityRecord()
//     DrawCurrentEntity();
//
// The per-type table holds the drawing primitive of each entity type; a type without one draws nothing.
// Lines and points draw their segments through the segment hook the command layer installs.
#pragma once

#include <cstdint>

#include "display/draw_state.h"
#include "geometry/point_vector.h"

namespace drafter {

// The drawing state of the entity being drawn.
struct EntityDrawStateRecord {
    void* blockContext;
    std::int16_t nestingDepth;
    std::int16_t drawingKind;
    std::int16_t inheritedLayer;
    std::int16_t inheritedSpace;
    std::int16_t effectiveLayer;
    std::int16_t effectiveLinetype;
    std::int16_t effectiveColour;
    std::int16_t inheritedColour;
    std::int16_t inheritedLinetype;
    std::int16_t overrideFlag;
    std::int16_t specialModeA;
    std::int16_t specialModeC;
    std::int16_t signFlip;
    std::int16_t thicknessFlag;
};
extern EntityDrawStateRecord EntityDrawState;

// Top-level inherited values.
constexpr std::int16_t kInheritedLinetypeTop = 32766;
// The colour that stands for the layer's.
constexpr std::int16_t kColourByLayer = 256;
// The z of the array step vectors of an arrayed block reference (in its plane).
constexpr double kArrayStepZ = 0.0;

// Drawing kinds (top level / nested).
constexpr int kDrawKindEntity = 1;
constexpr int kDrawKindEntityNested = 13;

// The drawing kind of the current entity at the current nesting depth.
int DrawEntityKind();
// Draws the current entity (flag 0); one call draws a block reference with its contents.
int DrawCurrentEntity();
// Draws one entity; keepLayer non-zero keeps the effective layer the caller set.
int DrawEntityCore(int keepLayer);
// With the given callbacks (null = none) installed for the call, ExtentsTracking cleared when
// suppressExtents is 1; everything restored after.
int DrawCurrentEntityWith(OutputVectorFn vector, OutputAttrFn attr, OutputEndFn end, int suppressExtents);
int DrawCurrentEntityPlain();
// The effective layer and the culling step: viewports the entity cannot reach go to the culled chain.
void DrawEntityCull();
// The per-type dispatch.
int DrawEntityByType();
// Puts the vector-output state back to the top level: the end callback with 0, every level of the block
// context closed, the inherited values of the top level and every entity matrix popped.
void EntityDrawStateReset();

// The per-type table: the primitive of an entity type (0 .. kEntityTypeSlots - 1); null draws nothing.
constexpr int kEntityTypeSlots = 32;
using EntityPrimitiveFn = int (*)();
EntityPrimitiveFn EntityPrimitiveSet(int type, EntityPrimitiveFn primitive);

// The segment hook: a 3-D segment in world coordinates into every viewport of the active chain.
using SegmentDrawFn = void (*)(const Point3* from, const Point3* to);
SegmentDrawFn EntitySegmentDrawSet(SegmentDrawFn draw);

}  // namespace drafter
