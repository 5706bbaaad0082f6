// The freehand sketch command (SKETCH): while the pen is down every pointer position the input reports
// (a pick, as the dynamic zoom box reads them) at least the record increment away from the last point adds
// a temporary segment, drawn in a temporary colour and kept in a private temporary file, until the user
// records the segments as lines, erases some, connects again or leaves. Keys act at once while it runs
// (SketchKeyHandler, the input's key handler for the command's length):
//
//     P pen up/down   . line to the cursor   R record   X or Enter or blank: record and end
//     Q discard and end   E erase the last segment   C connect to the last end point
//     Ctrl+B snap, Ctrl+E isometric plane, Ctrl+G grid, Ctrl+O ortho (each recorded for undo)
#pragma once

#include <cstdint>

namespace drafter {

constexpr int kSketchGroup = 306;

// Pending actions a key sets.
constexpr int kSketchPen = 0;
constexpr int kSketchLineToCursor = 1;
constexpr int kSketchRecord = 2;
constexpr int kSketchRecordEnd = 3;
constexpr int kSketchDiscardEnd = 4;
constexpr int kSketchErase = 5;
constexpr int kSketchConnect = 6;

// The record increment (a drawing setting; negative: the alternate mode, segments of exactly the
// increment).
double& SketchIncrement();
// The ortho word the sketch's Ctrl+O toggles.
std::int16_t& SketchOrthoWord();

void SketchCommand();
// → kKeyHandled (3) when the key set a pending action, 0 otherwise.
int SketchKeyHandler(int character);

// What the sketch holds (tests): running, pen down, temporary segments, the pending action (-1 none), the
// temporary colour.
struct SketchState {
    int running;
    int penDown;
    int temporary;
    int pending;
    int colour;
};
SketchState SketchStateGet();

}  // namespace drafter
