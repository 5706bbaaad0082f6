// The input status block of console mode and the pump that empties its display queue.
//
// Until the window side keeps the block, the program has this plain one: a record area of
// kConsoleQueueCapacity bytes. Console mode has no window side to read the queue, so the pump of window
// messages simply empties it. ConsoleInputInstall hands both to the input's device services.
#pragma once

#include "input/display_queue.h"

namespace drafter {

// Bytes of the record area of the console's block.
constexpr int kConsoleQueueCapacity = 4096;

// The console's block (its area kConsoleQueueCapacity bytes).
InputStatusBlock* ConsoleStatusBlock();
// Pumps the window messages of console mode: the queue is read by nobody and emptied.
void ConsoleMessagePump();

}  // namespace drafter
