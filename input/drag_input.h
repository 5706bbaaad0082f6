// Drag input: a moving image while the user points (moving or copying a selection, a polygon edge, a
// rubber-band shape chosen by the command).
//
// The command passes a callback that reads the input itself (usually through the point readers) and
// answers whether the drag goes on; DragInput calls it until it delivers a final result and has the
// image drawn and erased between positions:
//
//     int answer = DragInput(kDragEraseFirst, &MoveCallback, &selection, &DrawMoved, 0);
//
// Callback answers: -2 no input yet, -6 keep dragging (a new position), 0 a final value, any other value
// a final result of the input routines (keyword number, -1, -3, -4). The image is drawn by the command's
// draw callback; drawing it again at the same point erases it (the image is drawn by complement).
//
// The drag display (the pointer moving the image) belongs to the display, reached through
// input/input_services.h: InputDragDisplayStart raises the drag-active word when a pointer can drag. Without
// a display the drag is never active and the callback alone delivers the result.
//
// While the drag is active the point engine answers the pointer's moves too (InputPointFromMove): a
// callback that answers 0 for such a point has given a new position, so the image is drawn there and the
// drag goes on; 0 from a pick or a typed point is final. A display that keeps the image itself
// (InputDragImageKept) has each new image replace the one before and takes the last one away when the drag
// ends; without it the image is drawn, and erased by drawing it again, through the draw callback.
#pragma once

#include <cstdint>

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

// The x and y of the point block before the first position.
constexpr double kDragUnsetCoordinate = 1.0e20;

// The point block handed to the callback: the current and the previously drawn point.
struct DragPointBlock {
    Point3 current;
    Point3 previous;
};
using DragCallback = int (*)(DragPointBlock* block);
using DragDrawCallback = void (*)(const DragPointBlock* block);

// The module's drag record.
struct DragRecord {
    SelectionSet* selectionSet;
    DragCallback callback;
    DragDrawCallback drawCallback;
    int option;
    std::int16_t restart;  // the next -6 from the callback counts as a final 0
    std::int16_t flag8;
};

// Runs the callback until its answer is final and returns that answer (a final -6 as 0). The selection
// set's read cursor is rewound at the end.
int DragInput(int flags, DragCallback callback, SelectionSet* selectionSet, DragDrawCallback drawCallback,
              int option);
// DragInput with flag 8 added.
int DragInputFlagged(int flags, DragCallback callback, SelectionSet* selectionSet,
                     DragDrawCallback drawCallback, int option);
// The option value of the running drag (0 without flag 4).
int DragInputOption();
// The record of the running drag (null when none runs).
const DragRecord* DragInputRecord();
// Makes the next -6 of the running drag count as a final 0.
void DragInputRestart();
// The drag-active word: non-zero while a drag shows its image.
int& DragInputActiveWord();
// The space-change word: while it is set, a drag that finds another current viewport highlights its set
// there and has the space refreshed.
int& DragInputSpaceChangeWord();
// 1 while the image is drawn.
int DragInputImageDrawn();
// 1 while the running drag makes its first call of the callback (before its display starts).
int DragInputFirstCall();

}  // namespace drafter
