// The queue of command text that reaches the editor as typed input.
//
// Text from outside the keyboard (the command server's execute strings) is queued here and read by the
// keyboard's reader before anything typed: the console's DisplayQueueSync answers the queue's characters
// first. A zero byte in the queue reads as Enter, so a command queued with its terminating zero
// (CommandQueueAdd (text, 0, 0)) runs as if typed and ended with Enter; text queued with its length runs
// as typed, without an Enter of its own.
#pragma once

#include <cstddef>

namespace drafter {

// The queue holds at most this many bytes; more is refused (a client cannot fill the memory).
constexpr std::size_t kCommandQueueMax = 1 << 20;

// Queues length bytes of text (length 0: the zero-terminated text and its zero). take non-zero hands the
// buffer (from MemAlloc) to the queue, which frees it. → 1, or 0 when the text does not fit the queue (a
// taken buffer is freed all the same).
int CommandQueueAdd(const char* text, int length, int take);
// The next queued character (a queued zero answers '\r'); -1 when the queue is empty.
int CommandQueueNextChar();
// 1 while characters wait.
int CommandQueuePending();
// The queued bytes as they stand (tests and the fuzz target look at them).
std::size_t CommandQueueSize();
const char* CommandQueuePeek();
void CommandQueueClear();

}  // namespace drafter
