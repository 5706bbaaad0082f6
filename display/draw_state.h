// The program-wide output callback triple and the drawing-state stack.
//
// Entity drawing sends what it produces to three callbacks: the vector callback (kind, x1, y1, x2, y2 in
// viewport pixels), the attribute callback (drawing kind, layer, colour, entity reference) and the end
// callback (drawing kind). Regeneration installs the display-list writers; between regenerations the
// writer's vector callback stays with the append pair, so single entities drawn later are appended.
//
// DrawStatePush / DrawStatePop bracket drawing that must reach the screen only: a push while the display-list
// vector callback is installed swaps in the screen callbacks (items drawn, not recorded), marks the level
// deferred, pushes the viewport chain and chains every viewport; the pop that returns to a deferred level
// re-installs the writer's vector callback with the append pair, resets every viewport's append pass and
// pops the chain.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

using OutputVectorFn = void (*)(int kind, int x1, int y1, int x2, int y2);
using OutputAttrFn = void (*)(int kind, int layer, int colour, ObjectId reference);
using OutputEndFn = int (*)(int kind);

// The installed triple; null = none.
extern OutputVectorFn OutputVector;
extern OutputAttrFn OutputAttr;
extern OutputEndFn OutputEnd;

// The regeneration triple: DisplayListWriteVector, DisplayListWriteAttr, DisplayListEntityBracket.
void OutputCallbacksWriterInstall();
// The writer's vector callback with the append pair (between regenerations).
void OutputCallbacksAppendInstall();
// 1 while the display-list vector callback is installed.
int OutputCallbacksRecording();
// The screen triple's vector callback: a line (kind 1) drawn in the current viewport, nothing recorded.
void ScreenOutputVector(int kind, int x1, int y1, int x2, int y2);

// The drawing-state deferred mark.
constexpr std::int16_t kDrawStateDeferred = 2;
// The number of pushed levels (each keeps the screen output's DragDrawing flag).
extern std::int16_t DrawStateDepth;

void DrawStatePush();
// Popping with no level pushed does nothing.
void DrawStatePop();
// The live level's deferred mark (0 when nothing was pushed).
std::int16_t DrawStateDeferredMark();

}  // namespace drafter
