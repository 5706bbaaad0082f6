// The point reader and the window side's pointer: while a point is read, a pick of the drawing view
// answers it, and the window side's cursor follows what the reader waits for.
//
// The window host's key fetch answers kInputKeyPick when the next queued entry is a pick and a point is
// being read (InputPointerRequest().wanted); the line reader then ends the line empty, and the point
// reader takes the pick through InputPointerEvent (input_services.h):
//
//     if (InputLineEndedByPick() && InputPointerEvent(&point, &modifiers)) ...   // the pick answers
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

// The key the key fetch answers, while a point is read, when a pick of the view comes next.
constexpr int kInputKeyPick = -3;

// What the point reader waits for: wanted is 1 while a point is read, band the rubber-band kind (0 none;
// 1 a box, 2 a line, 12 a vector, 9 and 13 a pick box) and base its base point (current coordinates).
// The rubber-band kinds of a point request the pointer follows: a box from the base point (a window's other
// corner), a line from it, a vector, and the pick boxes of a selection.
constexpr int kRubberBandBox = 1;
constexpr int kRubberBandLine = 2;
constexpr int kRubberBandPickBox = 9;
constexpr int kRubberBandVector = 12;
constexpr int kRubberBandAperture = 13;

// prompt is 1 while the command prompt reads the command word: a pick then answers the prompt too (the line
// ends on it as on a point read), and the command loop takes the pick as a prompt pick.
// moves is 1 while the pointer's moves answer the point too (a drag shows its image at the pointer).
struct PointerRequestState {
    int wanted = 0;
    int moves = 0;
    int band = 0;
    Point3 base;
    int prompt = 0;
};
PointerRequestState& InputPointerRequest();

// 1 when the last line read ended on a pick of the view (the line is empty); the call clears the flag.
int InputLineEndedByPick();

}  // namespace drafter
