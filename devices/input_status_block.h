// The input status block both hosts share, and the console's pump that empties its display queue.
//
// The platform set-up makes the block once (InputStatusBlockCreate); the console host and the window host
// hand the same block to the input's device services. Console mode has no window side to read the queue,
// so its pump of window messages simply empties it:
//
//     InputStatusBlockCreate();                   // zeroed; queue capacity 2500, input state 2
//     devices.statusBlock = &ConsoleStatusBlock;  // the block made here
#pragma once

#include "input/display_queue.h"

namespace drafter {

// The record area's capacity (the display queue's, kept under the console's name).
constexpr int kConsoleQueueCapacity = kDisplayQueueCapacity;

// Makes the block with its record area (for the life of the process) and sets it up: zeroed, no break, the
// window side's word 2, the display queue's capacity 2500, the input state 2, the next record at the area's
// start. A block made before is set up again in place → 0.
int InputStatusBlockCreate();
// The block InputStatusBlockCreate made (made on first use).
InputStatusBlock* ConsoleStatusBlock();
// Pumps the window messages of console mode: the queue is read by nobody and emptied.
void ConsoleMessagePump();

}  // namespace drafter
