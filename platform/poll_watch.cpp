// The main loop's poll set.
#include "platform/poll_watch.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace drafter {

namespace {

// Waits on the caller's descriptor and a fixed table of watched ones in a single poll call, then
// runs the handlers of those with input or a passed deadline. The entries in use stay packed at
// the front of the table. A wait polls a snapshot but looks each descriptor up again before its
// handler runs, so changes made by earlier handlers count.
struct Watch {
    int fd = -1;
    PollWatchHandler handler = nullptr;
    void* context = nullptr;
    std::int64_t deadline = 0;  // 0: none
};
Watch g_watches[kPollWatchMax];
int g_count = 0;

int Find(int fd) {
    for (int i = 0; i < g_count; ++i)
        if (g_watches[i].fd == fd) return i;
    return -1;
}

}  // namespace

int PollWatchAdd(int fd, PollWatchHandler handler, void* context) {
    if (fd < 0 || !handler || Find(fd) >= 0 || g_count >= kPollWatchMax) return -1;
    g_watches[g_count++] = Watch{fd, handler, context};
    return 0;
}

void PollWatchRemove(int fd) {
    const int i = Find(fd);
    if (i < 0) return;
    // The last entry fills the hole: removing index 1 of 4 moves index 3 there, so an index must
    // not be kept across a removal.
    g_watches[i] = g_watches[--g_count];
    g_watches[g_count] = Watch{};
}

int PollWatchSetDeadline(int fd, std::int64_t deadlineMs) {
    const int i = Find(fd);
    if (i < 0) return -1;
    g_watches[i].deadline = deadlineMs > 0 ? deadlineMs : 0;
    return 0;
}

std::int64_t PollWatchClockMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int PollWatchCount() {
    return g_count;
}

int PollWatchWait(int fd, int timeoutMs) {
    if (fd < 0 && g_count == 0) return -1;
    // A copy: handlers change the set while the ready ones are served.
    Watch watched[kPollWatchMax];
    const int count = g_count;
    pollfd fds[kPollWatchMax + 1];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        watched[i] = g_watches[i];
        fds[n++] = pollfd{watched[i].fd, POLLIN, 0};
    }
    // The caller's descriptor goes after the watched ones, so that fds[i] and watched[i] describe
    // the same entry.
    const int own = fd >= 0 ? n : -1;
    if (fd >= 0) fds[n++] = pollfd{fd, POLLIN, 0};
    // The nearest deadline shortens the wait.
    std::int64_t nearest = 0;
    for (int i = 0; i < count; ++i)
        if (watched[i].deadline > 0 && (nearest == 0 || watched[i].deadline < nearest)) nearest = watched[i].deadline;
    int timeout = timeoutMs;
    if (nearest > 0) {
        const std::int64_t left = std::max<std::int64_t>(0, nearest - PollWatchClockMs());
        // With 2500 ms left, a timeout of -1 becomes 2500 and one of 1000 stays. The cap keeps a
        // far deadline within int.
        if (timeout < 0 || left < timeout) timeout = static_cast<int>(std::min<std::int64_t>(left, 1 << 30));
    }
    int ready;
    // An interrupted wait with a time limit returns 0, since restarting it would begin its full
    // time again.
    do {
        ready = poll(fds, static_cast<nfds_t>(n), timeout);
    } while (ready < 0 && errno == EINTR && timeoutMs < 0);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    const std::int64_t now = nearest > 0 ? PollWatchClockMs() : 0;
    for (int i = 0; i < count; ++i) {
        // Still watched by the same handler (an earlier handler may have removed it or moved its deadline).
        const int at = Find(watched[i].fd);
        if (at < 0 || g_watches[at].handler != watched[i].handler) continue;
        const bool input = (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
        // The live deadline is read, not the copy, so one that an earlier handler pushed past now
        // does not fire in this pass.
        const bool due = nearest > 0 && g_watches[at].deadline > 0 && now >= g_watches[at].deadline;
        if (!input && !due) continue;
        if (due) g_watches[at].deadline = 0;
        watched[i].handler(watched[i].fd, watched[i].context);
    }
    return own >= 0 && (fds[own].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ? 1 : 0;
}

}  // namespace drafter
