// Drawing into the current viewport in its own screen pixels, for pictures that do not come from the
// drawing (a slide shown in the viewport), and the display's busy word that keeps such a picture up.
//
//     DisplayBusyFlag = 1;                       // the viewport shows a picture of its own
//     ViewportClearArea();                       // the viewport's rectangle in the background colour
//     ViewportVectorDraw(0, 0, 99, 99, 0x800);   // in DrawColour, clipped to the viewport
//     ViewportPolygonFill(record);               // {count, fill value, vertices}
//     DisplayBusyFlag = 0;
//
// While bit 0 of DisplayBusyFlag is set a redraw of the current viewport only clears it (the display list
// is not replayed over the picture); a regeneration asked for meanwhile sets bit 1.
#pragma once

#include <cstdint>

#include "input/input_services.h"

namespace drafter {

// Bit 0: a drawing that must not be disturbed is under way; bit 1: a regeneration or view change was
// deferred meanwhile.
extern std::int16_t DisplayBusyFlag;
constexpr std::int16_t kDisplayBusyDrawing = 0x1;
constexpr std::int16_t kDisplayBusyDeferred = 0x2;

// The drawing-mode word of vectors that are not part of the drawing.
constexpr int kViewportVectorPicture = 0x800;

// A vector between two screen pixels of the current viewport (origin at its lower left corner), in
// DrawColour, clipped to the viewport. Nothing without a current viewport.
void ViewportVectorDraw(int x1, int y1, int x2, int y2, int mode);
// A filled polygon of screen pixels of the current viewport, in DrawColour.
void ViewportPolygonFill(const ScreenPolygon& polygon);
// The current viewport's rectangle in the background colour (the whole screen through the driver's clear
// when the viewport covers it).
void ViewportClearArea();

}  // namespace drafter
