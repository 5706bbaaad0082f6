// Segment output: single 3-D segments of entities into every viewport of the active chain, clipped to each
// viewport's window, extruded by the entity's thickness and broken into dashes by its effective linetype.
//
//     SegmentDrawInstall();                   // start-up: the entity drawing's segment hooks
//     LinetypedSegmentDraw(&a, &b, 0);        // first segment of an entity: its pattern starts
//     LinetypedSegmentDraw(&b, &c, 1);        // the next one: the pattern runs on
//
// Every viewport keeps its own LinetypeState, so a pattern runs on across the segments of one entity in
// each viewport at that viewport's scale.
#pragma once

#include <cmath>
#include <cstdint>

#include "database/tables/legacy_table.h"
#include "display/viewport.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Window clipping and plain segments ---------------------------------------------------------------------

// ClipSegmentToView past its quick test: the whole test and clip.
int ClipSegmentToViewFull(double* x0, double* y0, double* x1, double* y1);
// Clips the segment (x0, y0)-(x1, y1) in display coordinates to the current viewport's limitWindow → 1 with
// the ends moved inside, 0 when nothing of it is inside (ClippedFlag set then) or a value is not finite.
// Inline: a segment with both ends finite and inside, the common case, is answered without a call.
inline int ClipSegmentToView(double* x0, double* y0, double* x1, double* y1) {
    const Viewport* v = CurrentViewport;
    const double* w = v ? v->limitWindow : nullptr;
    if (w && *x0 >= w[0] && *x0 <= w[1] && *y0 >= w[2] && *y0 <= w[3] && *x1 >= w[0] && *x1 <= w[1] &&
        *y1 >= w[2] && *y1 <= w[3] && std::isfinite(*x0) && std::isfinite(*y0) && std::isfinite(*x1) &&
        std::isfinite(*y1))
        return 1;
    return ClipSegmentToViewFull(x0, y0, x1, y1);
}
// One segment (entity coordinates: through the entity matrix) into every chained viewport; with thickness
// the face from, to, to + t, from + t as its outline (one edge where the thickness is thinner than a pixel).
void SegmentToViewports(const Point3* from, const Point3* to);
// The same for a segment already in world coordinates.
void WorldSegmentToViewports(const Point3* from, const Point3* to);
// The segment hook of the entity drawing is SegmentToViewports.
inline constexpr auto& SegmentDraw3d = SegmentToViewports;
// Installs SegmentToViewports and LinetypedSegmentDraw as the entity drawing's segment hooks.
void SegmentDrawInstall();

// ---- Linetype patterns --------------------------------------------------------------------------------------

// The pattern state of one viewport.
struct LinetypeState {
    std::uint8_t solid;      // 1: the segment draws without a pattern
    std::uint8_t dot;        // 1: a dot-only pattern drawn as dots at the segment ends
    std::uint8_t dashCount;
    std::uint8_t alignment;  // 'A' aligned, 'S' scaled
    double patternLength;
    double dash[kLegacyDashMax];  // negative: a gap; 0: a dot
    std::int16_t dashFlags[kLegacyDashMax];
    std::int16_t dashShape[kLegacyDashMax];
    std::int16_t dashStyle[kLegacyDashMax];
    double dashScale[kLegacyDashMax];
    double dashRotation[kLegacyDashMax];
    double dashOffsetX[kLegacyDashMax];
    double dashOffsetY[kLegacyDashMax];
    int repeats;
    double lead;          // the lead length C of an aligned pattern
    std::int16_t index;   // the current dash; -1 the lead-in, -2 the lead-out
    double used;          // how much of the current dash or lead part is used
    double length;        // L of the pattern start
    double priorTravelled;
    double travelled;
};

// The pattern state of a viewport (made on first use, dropped with LinetypeStatesClear).
LinetypeState* LinetypeStateOf(const Viewport* viewport);
void LinetypeStatesClear();

// Module values. A dash or piece comparison allows kLinetypeTolerance; a pattern shorter than
// kLinetypeMinimumPixels virtual pixels, or repeating more than kLinetypeMaxRepeats times in one segment
// (kLinetypeMaxRepeatsDragging while dragging), draws solid.
constexpr double kLinetypeMinimumPixels = 2.0;
constexpr int kLinetypeMaxRepeats = 50000;
constexpr int kLinetypeMaxRepeatsDragging = 1000;
extern const double kLinetypeTolerance;
// Set while the pointer drags entities.
extern std::int16_t LinetypeDragging;

// Copies linetype index's entry of the linetype table into entry → 0, non-zero when it cannot be fetched.
int LinetypeEntryLoad(int index, LegacyTableEntry* entry);
// Starts a pattern of linetype index over a length (start offset s into it); kind '*' keeps the pattern's own
// alignment letter, another replaces it. Index 0, a linetype that cannot be loaded, a pattern too short
// or repeating too often: solid.
void LinetypePatternStart(double length, double offset, int kind, int index, LinetypeState* state);
// Draws the segment a..b (world coordinates) with the pattern state into the current chain.
void LinetypeDashWalk(const Point3* a, const Point3* b, LinetypeState* state);
// Moves the pattern on by a length without drawing.
void LinetypePatternAdvance(double length, LinetypeState* state);
// One segment (entity coordinates) with the entity's effective linetype; cont = 1 when it follows the
// previous segment of the same entity (the pattern runs on).
void LinetypedSegmentDraw(const Point3* from, const Point3* to, int cont);
// The same for a segment of a path (a curve's chords): the pattern starts over the whole path length (world
// units) when cont is 0; a negative length is the segment's own.
void LinetypedPathSegmentDraw(const Point3* from, const Point3* to, int cont, double pathLength);

// The complex elements of a pattern (shapes and texts) go through this seam, which the font module fills:
// the element's point (world), its angle (radians) and the state and dash it belongs to. Null: nothing.
using LinetypeElementDrawFn = void (*)(const Point3* at, double angle, const LinetypeState* state, int dash);
LinetypeElementDrawFn LinetypeElementSeamSet(LinetypeElementDrawFn draw);
// Dash flags as the linetype table files them.
constexpr std::int16_t kDashFlagRelativeAngle = 1;
constexpr std::int16_t kDashFlagText = 2;

}  // namespace drafter
