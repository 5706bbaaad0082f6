// The main loop's poll set.
#include "platform/poll_watch.h"

#include <poll.h>

#include <cerrno>

namespace drafter {

namespace {

struct Watch {
    int fd = -1;
    PollWatchHandler handler = nullptr;
    void* context = nullptr;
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
    g_watches[i] = g_watches[--g_count];
    g_watches[g_count] = Watch{};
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
    const int own = fd >= 0 ? n : -1;
    if (fd >= 0) fds[n++] = pollfd{fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(fds, static_cast<nfds_t>(n), timeoutMs);
    } while (ready < 0 && errno == EINTR && timeoutMs < 0);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    for (int i = 0; i < count; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
        // Still watched by the same handler (an earlier handler may have removed it).
        const int now = Find(watched[i].fd);
        if (now < 0 || g_watches[now].handler != watched[i].handler) continue;
        watched[i].handler(watched[i].fd, watched[i].context);
    }
    return own >= 0 && (fds[own].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ? 1 : 0;
}

}  // namespace drafter
