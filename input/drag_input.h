// Drag input as the other readers see it, in its least form: the callback is called until it answers
// a final result (neither -2, no input yet, nor -6, keep dragging); no image is drawn. The drag-input
// module replaces it in place.
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

struct SelectionSet;

// Callback results besides the input routines' codes.
constexpr int kDragNoInput = -2;
constexpr int kDragContinue = -6;

// Flags of DragInput.
constexpr int kDragEraseFirst = 1;
constexpr int kDragNoFirstCall = 2;
constexpr int kDragTakeOption = 4;
constexpr int kDragFlag8 = 8;

// The point block handed to the callback: the current and the previously drawn point.
struct DragPointBlock {
    Point3 current;
    Point3 previous;
};
using DragCallback = int (*)(DragPointBlock* block);
using DragDrawCallback = void (*)(const DragPointBlock* block);

// Runs the callback until its answer is final and returns that answer (a final -6 as 0).
int DragInput(int flags, DragCallback callback, SelectionSet* selectionSet, DragDrawCallback drawCallback,
              int option);
// The option value of the running drag (0 without flag 4).
int DragInputOption();
// The drag-active word: non-zero while a drag shows its image.
int& DragInputActiveWord();

}  // namespace drafter
