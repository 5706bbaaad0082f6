/*
 * Opens, uses and closes a link to a peer that runs either as a task in this process or as a child
 * process sharing the buffer block. ChannelConnect fills the link and calls ChannelStart, which
 * creates the task, or prepares the transport, spawns the child and waits for its first answer.
 * After that an exchange writes the request into the shared buffer, passes the turn to the peer
 * and finds the answer in the same buffer. A failed exchange clears open and peerPresent, so later
 * ones fail at once. The editor's own link is a single static object, reached by the input layer
 * through transport hooks.
 */
#include "programming/channel/link.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "foundation/memory.h"
#include "programming/channel/request_block.h"
#include "programming/channel/server.h"

namespace drafter {

namespace {

ChannelLink g_editorLink;

// Null is copied as an empty string, so a null result means only that memory ran out. The link
// owns the copy until NameFree.
char* NameCopy(const char* text) {
    const std::size_t length = std::strlen(text ? text : "");
    auto* copy = static_cast<char*>(MemAlloc(length + 1));
    if (copy) std::memcpy(copy, text ? text : "", length + 1);
    return copy;
}

// The pointer is cleared because closing, an ending exchange and a reconnect can each come here
// for the same link.
void NameFree(ChannelLink& link) {
    MemFree(link.peerName);
    link.peerName = nullptr;
}

void CloseFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

void PeerEndsClose(ChannelPeerEnds* ends) {
    if (!ends) return;
    CloseFd(&ends->eventFd);
    CloseFd(&ends->lifelineFd);
}

// The task of the list-language side: its main routine, then (when that returns) the end of the link with
// the main routine's value; it never returns.
void ServerTaskMain(Task* task) {
    ChannelServerTaskEnter(task);
    const int code = ChannelServerMainRun();
    ChannelServerRelease(ChannelServerLink(), code);
    // A switch into the finished task lands in this loop and is handed straight back.
    for (;;) TaskResume(task, 0, nullptr);
}

// Accepts a whole decimal number from -1 to 2^30: "-1", the mark of a closed descriptor, passes,
// while "12x" fails because strtol stops at the x. On failure *out is left untouched.
int ParseInt(const char* text, int* out) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end || value < -1 || value > 1 << 30) return 0;
    *out = static_cast<int>(value);
    return 1;
}

// The editor link's transport, as the input layer's exchanges call it. The task transport's switch is
// written here, in the hook itself, so that the fewest frames lie between the exchange and the switch.
int EditorExchange(std::uint8_t*) {
    ChannelLink& link = g_editorLink;
    // A task link without a peer, or already closed, falls through to ChannelClientPost, which
    // refuses it.
    if (link.kind == kChannelKindTask && link.peerPresent && link.open) {
        int error = kTaskOk;
        TaskSwitch(link.peerTask, 0, &error, TaskInstanceList());
        if (error == kTaskOk) return 1;
        link.open = 0;
        link.peerPresent = 0;
        return 0;
    }
    return ChannelClientPost(link);
}

void EditorClose() {
    ChannelClose(g_editorLink);
    NameFree(g_editorLink);
    g_editorLink.peerPresent = 0;
}

}  // namespace

ChannelLink& ChannelEditorLink() {
    return g_editorLink;
}

// The result is 0 even when the start fails; callers learn the outcome from link.peerPresent.
int ChannelConnect(const char* peerName, ChannelLink& link, std::uint8_t* buffer, int words, int kind) {
    // The size is kept in bytes in 16 bits, so words may be at most 16383.
    link.bufferSize = static_cast<std::int16_t>(2 * words);
    link.buffer = buffer;
    link.open = 1;
    link.kind = kind;
    link.peerPresent = 0;
    ChannelStartBlock start{};
    std::snprintf(start.peerName, sizeof start.peerName, "%s", peerName ? peerName : "");
    start.mainWindow = nullptr;
    NameFree(link);
    link.peerName = NameCopy(start.peerName);
    if (ChannelStart(link, start) == 0) link.peerPresent = 1;
    // The op word is zeroed after the start, so that nothing left there while the peer started is
    // taken for an op.
    if (link.buffer) {
        link.buffer[0] = 0;
        link.buffer[1] = 0;
    }
    return 0;
}

// Gives 0 once the peer has started and handed control back. -4 means there was no usable peer: no
// server main routine, no regular file at the path, a failed spawn, or a server not open after its
// first run. -1 means the transport, the task or the first wait failed, or the kind is unknown.
int ChannelStart(ChannelLink& link, const ChannelStartBlock& start) {
    if (link.kind == kChannelKindTask) {
        if (!ChannelServerMainInstalled()) {
            link.open = 0;
            return -4;
        }
        // The server's first wait hands control back: TaskCreate returns then.
        Task* task = nullptr;
        int error = 0;
        // The server has to know its link before TaskCreate, since it already runs inside that
        // call.
        ChannelServerAttachTask(link);
        TaskCreate(&ServerTaskMain, kChannelServerStack, nullptr, 0, &task, &error, TaskInstanceList());
        link.peerTask = task;
        if (error != kTaskOk || !task || !ChannelServerIsOpen()) {
            ChannelClose(link);
            link.open = 0;
            return error != kTaskOk ? -1 : -4;
        }
        return 0;
    }
    if (link.kind != kChannelKindPolled && link.kind != kChannelKindEvents) {
        link.open = 0;
        return -1;
    }
    struct stat status {};
    if (stat(start.peerName, &status) != 0 || !S_ISREG(status.st_mode)) {
        link.open = 0;
        return -4;
    }
    ChannelPeerEnds ends;
    if (ChannelTransportPrepare(link, &ends) != 0) {
        link.open = 0;
        return -1;
    }
    char kind[16], block[16], slot[16], event[16], lifeline[16];
    std::snprintf(kind, sizeof kind, "%d", ends.kind);
    std::snprintf(block, sizeof block, "%d", ends.blockFd);
    std::snprintf(slot, sizeof slot, "%d", ends.slot);
    std::snprintf(event, sizeof event, "%d", ends.eventFd);
    std::snprintf(lifeline, sizeof lifeline, "%d", ends.lifelineFd);
    const char* argv[] = {start.peerName, kChannelPeerOption, kind, block, slot, event, lifeline, nullptr};
    // The peer's ends and the block stay open across the start of the peer; everything else of ours closes.
    for (int fd : {ends.blockFd, ends.eventFd, ends.lifelineFd}) {
        if (fd >= 0) fcntl(fd, F_SETFD, 0);
    }
    const int failed = ProcessSpawn(start.peerName, argv, &link.child);
    // The block's descriptor stays open here after the spawn, so it is marked close-on-exec again
    // to keep it out of processes started later.
    if (ends.blockFd >= 0) fcntl(ends.blockFd, F_SETFD, FD_CLOEXEC);
    if (failed != 0) {
        PeerEndsClose(&ends);
        ChannelClose(link);
        link.open = 0;
        return -4;
    }
    // This is the child's own pidfd, not a duplicate; ChannelClose therefore leaves it to
    // ProcessRelease and only resets the field.
    link.failureFd = link.child.pidfd;
    return ChannelStartWait(link, &ends);
}

// Each failure undoes the steps before it, leaving link.slot at 0, the value for no slot.
int ChannelTransportPrepare(ChannelLink& link, ChannelPeerEnds* ends) {
    *ends = ChannelPeerEnds{};
    ends->kind = link.kind;
    ends->blockFd = ChannelBlockFd();
    const int slot = ChannelSlotClaim(link.buffer);
    if (slot <= 0) return -1;
    link.slot = slot;
    ends->slot = slot;
    int lifeline[2];
    // The peer gets the read end and sees end of file when this process closes the write end or
    // dies. Close-on-exec keeps the write end out of the peer, which would otherwise hold its own
    // pipe open.
    if (pipe2(lifeline, O_CLOEXEC) != 0) {
        ChannelSlotRelease(link.buffer, slot);
        link.slot = 0;
        return -1;
    }
    ends->lifelineFd = lifeline[0];
    link.lifelineFd = lifeline[1];
    // The server's first act is to post its answer to the start, clearing the bit: it is set before the peer
    // can run.
    if (link.kind == kChannelKindPolled) ChannelSignalSet(link.buffer, slot);
    if (link.kind == kChannelKindEvents) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            PeerEndsClose(ends);
            CloseFd(&link.lifelineFd);
            ChannelSlotRelease(link.buffer, slot);
            link.slot = 0;
            return -1;
        }
        link.eventFd = pair[0];
        ends->eventFd = pair[1];
    }
    return 0;
}

int ChannelStartWait(ChannelLink& link, ChannelPeerEnds* ends) {
    // Our copies of the peer's ends go before the wait; with the peer's event socket still open
    // here, its death would not show as end of file on ours.
    PeerEndsClose(ends);
    if (!ChannelTransportClientWait(link)) {
        ChannelClose(link);
        link.open = 0;
        return -1;
    }
    return 0;
}

int ChannelPeerEndsRead(int count, const char* const* vector, ChannelPeerEnds* ends) {
    // Seven entries are needed: the program, the option and five numbers in the order ChannelStart
    // writes them.
    if (!ends || count < 7 || !vector[1] || std::strcmp(vector[1], kChannelPeerOption) != 0) return 0;
    // Parsing goes into a local, so a refused command line leaves the caller's ends unchanged.
    ChannelPeerEnds read;
    if (!ParseInt(vector[2], &read.kind) || !ParseInt(vector[3], &read.blockFd) || !ParseInt(vector[4], &read.slot) ||
        !ParseInt(vector[5], &read.eventFd) || !ParseInt(vector[6], &read.lifelineFd))
        return 0;
    if (read.kind != kChannelKindPolled && read.kind != kChannelKindEvents) return 0;
    *ends = read;
    return 1;
}

// Leaves open, peerPresent and peerName to the caller. The result is the exit value for a task
// link, 1 for a process link and -1 for an unknown kind.
std::intptr_t ChannelClose(ChannelLink& link) {
    switch (link.kind) {
        case kChannelKindTask: {
            if (link.peerTask) TaskDestroy(link.peerTask, TaskInstanceList());
            link.peerTask = nullptr;
            return link.exitValue;
        }
        case kChannelKindPolled:
        case kChannelKindEvents:
            if (link.slot > 0) ChannelSlotRelease(link.buffer, link.slot);
            link.slot = 0;
            CloseFd(&link.eventFd);
            CloseFd(&link.lifelineFd);
            if (link.child.pid > 0) {
                ProcessRelease(&link.child);
            } else {
                CloseFd(&link.failureFd);
            }
            link.failureFd = -1;
            return 1;
        default:
            return -1;
    }
}

int ChannelClientPost(ChannelLink& link) {
    if (!link.peerPresent || !link.open) {
        link.open = 0;
        return 0;
    }
    // The task transport's switch is written here, not a call deeper: it returns straight into this frame.
    int error = kTaskOk;
    // The comma expression drops TaskSwitch's result and judges by error alone. The other kinds
    // post and then wait, so on success the answer is already in the buffer.
    const bool posted = link.kind == kChannelKindTask
                            ? (TaskSwitch(link.peerTask, 0, &error, TaskInstanceList()), error == kTaskOk)
                            : ChannelTransportClientPost(link) && ChannelTransportClientWait(link);
    if (!posted) {
        link.open = 0;
        link.peerPresent = 0;
        return 0;
    }
    return 1;
}

int ChannelAppExchange(ChannelLink& link) {
    // The op is read before the post, because the answer overwrites the same word.
    const std::int16_t sent = channel_bytes::Load<std::int16_t, std::uint16_t>(link.buffer);
    const bool ending = sent == 0 || sent == 500;
    if (!ChannelClientPost(link)) return -1;
    const std::int16_t answer = channel_bytes::Load<std::int16_t, std::uint16_t>(link.buffer);
    // A negative answer is handed on as its positive value: -3 becomes 3.
    if (answer < 0) channel_bytes::Store<std::int16_t, std::uint16_t>(link.buffer, static_cast<std::int16_t>(-answer));
    if (ending) {
        // After op 0 or 500 the caller reads 1, whatever the peer answered.
        channel_bytes::Store<std::int16_t, std::uint16_t>(link.buffer, 1);
        NameFree(link);
    }
    return 0;
}

int ChannelSendOp(RequestChannel& channel, int op) {
    ChannelOpSet(channel, static_cast<std::int16_t>(op));
    ChannelClientExchange(channel);
    return 0;
}

int ChannelEditorLinkOpen(const char* path, int kind, int instance) {
    // The block must exist before ChannelConnect, since the start passes its descriptor to a
    // spawned peer.
    std::uint8_t* buffer = ChannelBlockBuffer();
    if (!buffer) buffer = ChannelBlockCreate(instance, kChannelBlockBuffer);
    if (!buffer) return -4;
    RequestChannel& channel = RequestChannelMain();
    std::memcpy(buffer, channel.buffer, kChannelBufferSize);
    channel.buffer = buffer;
    ChannelConnect(path, g_editorLink, buffer, kChannelBufferWords, kind);
    if (!g_editorLink.peerPresent) {
        g_editorLink.open = 0;
        return -4;
    }
    ChannelEditorHooksInstall();
    return 0;
}

void ChannelEditorHooksInstall() {
    // Setting empty hooks returns the current ones, so the other hooks survive when the set is put
    // back with these two replaced.
    ChannelTransportHooks hooks = ChannelTransportHooksSet({});
    hooks.exchange = &EditorExchange;
    hooks.close = &EditorClose;
    ChannelTransportHooksSet(hooks);
    RequestChannelMain().closed = 0;
}

void ChannelEditorLinkEnd(RequestChannel& channel) {
    // Op 0 goes out first because it travels through the hooks and the block that the next steps
    // take away.
    if (!channel.closed) ChannelSendOp(channel, 0);
    ChannelServerMainSet(nullptr);
    ChannelServerReset();
    ChannelBlockRelease(ChannelBlockBuffer());
    channel.buffer = channel.own;
    ChannelReset(channel);
    ChannelTransportHooksSet({});
    ChannelEditorLink() = ChannelLink{};
}

}  // namespace drafter
