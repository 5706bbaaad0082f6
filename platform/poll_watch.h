// The main loop's poll set: descriptors that are served while the program waits for input.
//
// A module that owns a descriptor the program must answer while it waits (the command server's listening
// socket and its connections, a child program's process descriptor) adds it here with a handler. Every wait
// for input goes through PollWatchWait, which waits on the caller's own descriptor and on the watched ones,
// runs the handlers of those that are ready, and answers whether the caller's descriptor is ready:
//
//     PollWatchAdd(listenFd, &Accept, server);   // Accept(listenFd, server) runs when a client connects
//     while (PollWatchWait(STDIN_FILENO, -1) != 1) {}   // the keyboard, serving the socket meanwhile
//
// A watch may also carry a deadline (PollWatchSetDeadline): when it passes with no input, the handler runs
// all the same (its read then finds nothing), so a module can end what has been silent too long; a wait
// with no time limit then returns 0 early, and its callers wait again.
//
// A handler may add and remove watches (its own included). Everything runs on the main thread.
#pragma once

#include <cstdint>

namespace drafter {

// At most this many descriptors are watched at once.
constexpr int kPollWatchMax = 32;

using PollWatchHandler = void (*)(int fd, void* context);

// Watches fd for input (or its hang-up) → 0, or -1 when fd is negative, already watched or the set is full.
int PollWatchAdd(int fd, PollWatchHandler handler, void* context);
// Stops watching fd (nothing when it is not watched).
void PollWatchRemove(int fd);
// The deadline of a watched fd, in PollWatchClockMs time (0: none) → 0, or -1 when fd is not watched. A
// deadline that passes is cleared before the handler runs (the handler sets the next one).
int PollWatchSetDeadline(int fd, std::int64_t deadlineMs);
// The monotonic clock of the deadlines, in milliseconds.
std::int64_t PollWatchClockMs();
// The number of descriptors watched.
int PollWatchCount();
// Waits up to timeoutMs (-1: no limit) for fd (-1: none) and the watched descriptors; runs the handlers of
// the watched ones that are ready or whose deadline has passed. → 1 when fd is ready for reading (or hung up, or not open: its read
// then fails), 0 when it is not (the time ran out or only watched ones were ready), -1 when there is
// nothing to wait on (fd -1 and no watches) or the wait failed.
int PollWatchWait(int fd, int timeoutMs);

}  // namespace drafter
