// The program-wide output callback triple and the drawing-state stack.
//
// Entity drawing sends what it produces to three callbacks: the vector callback (kind, x1, y1, x2, y2 in
// viewport pixels), the attribute callback (drawing kind, layer, colour, entity reference) and the end
// callback (drawing kind). Regeneration installs the display-list writers; between regenerations the
// writer's vector callback stays with the append pair, so single entities drawn later are appended.
//
// DrawStatePush / DrawStatePop bracket drawing that must reach the screen only: a push while the display-list
// vector callback is installed swaps in the screen callbacks (items drawn, not recorded), resets the vector
// output (the reset the application core installs, DrawStateResetSet; skipped while VectorOutputHold is
// set), marks the level deferred, pushes the viewport chain and chains every viewport; the pop that returns
// to a deferred level re-installs the writer's vector callback with the append pair, resets every viewport's
// append pass and pops the chain.
//
// Each level is a heap record linked through its first field: {previous, the output triple at the push,
// deferred mark, saved display word (DragDrawing)}; 28 bytes with the 32-bit pointers of the original
// layout, pointer-sized fields here. The bottom record is static and never popped.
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

// While non-zero a push leaves the vector output's pen state alone (no reset).
extern std::int16_t VectorOutputHold;
// The vector output reset a push runs (VectorOutputReset, installed by the application core at start-up;
// null: none). Answers the previous one.
using DrawStateResetFn = void (*)();
DrawStateResetFn DrawStateResetSet(DrawStateResetFn reset);

// One level of the drawing-state stack.
struct DrawStateRecord {
    DrawStateRecord* previous;
    OutputVectorFn vector;  // the output triple when the level was pushed
    OutputAttrFn attr;
    OutputEndFn end;
    std::int16_t deferred;     // kDrawStateDeferred: the push switched the output away from the writer
    std::int16_t displayWord;  // DragDrawing
};
// The live record (never null).
const DrawStateRecord* DrawStateTop();

void DrawStatePush();
// Popping with no level pushed does nothing.
void DrawStatePop();
// The live level's deferred mark (0 when nothing was pushed).
std::int16_t DrawStateDeferredMark();

}  // namespace drafter
