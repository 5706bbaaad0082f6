#include "programming/channel/transports.h"

#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "input/input_services.h"
#include "platform/ini.h"
#include "platform/poll_watch.h"
#include "programming/channel/link.h"
#include "programming/channel/request_block.h"

namespace drafter {

namespace {

// Table order is the kind (profile values: never reorder).
const char* const kKindNames[kChannelKindCount] = {"off", "direct", "task", "polled", "message", "events"};

// A polled wait looks for a dead peer (and serves the poll set) once every this many turns.
constexpr int kPolledCheckEvery = 64;

// 1 when fd is readable or hung up now (the peer is gone), 0 otherwise; -1 fd: never.
int GoneNow(int fd) {
    if (fd < 0) return 0;
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 ? 1 : 0;
}

// A client wait's turn of pumping: the window messages and the program's poll set.
constexpr int kClientPumpMs = 16;

// The client's check while it polls: pumps the window messages, serves the program's poll set and answers
// whether the peer is gone.
int ClientPeerGone(const ChannelLink& link) {
    MessagePumpNow();
    if (PollWatchCount() > 0) return PollWatchWait(link.failureFd, 0) == 1 ? 1 : 0;
    return GoneNow(link.failureFd);
}

int EventSend(int fd) {
    const char byte = 1;
    ssize_t sent;
    do {
        sent = send(fd, &byte, 1, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == 1 ? 1 : 0;
}

// Takes one event byte → 1, or 0 when the other end is gone or the read failed.
int EventTake(int fd) {
    char byte = 0;
    ssize_t got;
    do {
        got = recv(fd, &byte, 1, 0);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? 1 : 0;
}

}  // namespace

const char* ChannelKindName(int kind) {
    return kind >= 0 && kind < kChannelKindCount ? kKindNames[kind] : "";
}

int ChannelKindFromName(const char* text) {
    if (!text || !*text) return kChannelKindTask;
    for (int kind = 0; kind < kChannelKindCount; ++kind) {
        const char* name = kKindNames[kind];
        std::size_t i = 0;
        while (name[i] && text[i] &&
               std::tolower(static_cast<unsigned char>(text[i])) == static_cast<unsigned char>(name[i]))
            ++i;
        if (!name[i] && !text[i]) return kind;
    }
    return kChannelKindOff;
}

int ChannelKindSetting(const char* profilePath) {
    char value[kChannelKindNameMax + 1] = "";
    if (profilePath && *profilePath) IniReadString(profilePath, "Drafter", "Transport", "", value, sizeof value);
    return ChannelKindFromName(value);
}

const char* ChannelPeerSuffix(int kind) {
    if (kind == kChannelKindDirect || kind == kChannelKindTask) return "-task";
    if (kind >= kChannelKindPolled && kind <= kChannelKindEvents) return "-peer";
    return "-none";
}

const char* ChannelAppSuffix(int kind) {
    // Applications are programs of their own whatever the setting (kinds 1 and 2 are taken as 5).
    if (kind >= kChannelKindDirect && kind <= kChannelKindEvents) return "-app";
    return "-appnone";
}

int ChannelEventsAvailable() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    close(pair[0]);
    close(pair[1]);
    return 1;
}

// ---- Passing the turn ----------------------------------------------------------------------------------

int ChannelTransportClientPost(ChannelLink& link) {
    switch (link.kind) {
        case kChannelKindTask: {
            // The switch runs the server until it waits again: the answer is in the buffer on return.
            int error = 0;
            TaskSwitch(link.peerTask, 0, &error, TaskInstanceList());
            return error == kTaskOk ? 1 : 0;
        }
        case kChannelKindPolled:
            if (ChannelSignalSet(link.buffer, link.slot) != 1) return 0;
            sched_yield();
            return 1;
        case kChannelKindEvents:
            return link.eventFd >= 0 && EventSend(link.eventFd);
        default:
            return 0;
    }
}

int ChannelTransportClientWait(ChannelLink& link) {
    switch (link.kind) {
        case kChannelKindTask:
            return 1;
        case kChannelKindPolled:
            for (int turn = 1;; ++turn) {
                const int bit = ChannelSignalTest(link.buffer, link.slot);
                if (bit == 0) return 1;
                if (bit < 0) return 0;
                if (turn % kPolledCheckEvery == 0 && ClientPeerGone(link)) return 0;
                sched_yield();
            }
        case kChannelKindEvents:
            if (link.eventFd < 0) return 0;
            for (;;) {
                const int ready = PollWatchWait(link.eventFd, kClientPumpMs);
                if (ready == 1) return EventTake(link.eventFd);
                if (ready < 0) return 0;
                MessagePumpNow();
            }
        default:
            return 0;
    }
}

int ChannelTransportServerPost(ChannelLink& link) {
    switch (link.kind) {
        case kChannelKindPolled:
            return ChannelSignalClear(link.buffer, link.slot) == 1 ? 1 : 0;
        case kChannelKindEvents:
            return link.eventFd >= 0 && EventSend(link.eventFd);
        default:
            return 1;
    }
}

int ChannelTransportServerWait(ChannelLink& link) {
    switch (link.kind) {
        case kChannelKindTask: {
            int error = 0;
            TaskResume(link.peerTask, 0, &error);
            return error == kTaskOk ? 1 : 0;
        }
        case kChannelKindPolled:
            for (int turn = 1;; ++turn) {
                const int bit = ChannelSignalTest(link.buffer, link.slot);
                if (bit == 1) return 1;
                if (bit < 0) return 0;
                if (turn % kPolledCheckEvery == 0 && GoneNow(link.failureFd)) return 0;
                sched_yield();
            }
        case kChannelKindEvents: {
            if (link.eventFd < 0) return 0;
            pollfd entries[2] = {{link.eventFd, POLLIN, 0}, {link.failureFd, POLLIN, 0}};
            for (;;) {
                const int ready = poll(entries, link.failureFd >= 0 ? 2 : 1, -1);
                if (ready < 0 && errno == EINTR) continue;
                if (ready <= 0) return 0;
                if (entries[1].revents) return 0;
                if (entries[0].revents) return EventTake(link.eventFd);
            }
        }
        default:
            return 0;
    }
}

}  // namespace drafter
