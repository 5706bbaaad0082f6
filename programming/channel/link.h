// Request-channel links: the client end (the editor's link to the list-language side, a list-language
// side's links to applications) and its opening, exchanges and closing.
//
// A link record names the transport and the peer; the bytes travel in the one request buffer of the program
// instance (programming/channel/request_block.h). The editor's link is ChannelEditorLink(); its buffer is
// RequestChannelMain().buffer (input/request_channel.h), whose exchanges (ChannelExchange, here also called
// ChannelClientExchange) reach this link through the transport hooks that the opener installs:
//
//     ChannelEditorLinkOpen(path, kind, instance);   // 0: the peer answered; the hooks are in
//     ChannelSendOp(RequestChannelMain(), 0);         // at exit: op 0, and the link closes
//
// Until the list-language side's main routine is installed (ChannelServerMainSet, programming/channel/
// server.h) and its peer module exists, the opener answers -4 and the editor runs without programs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/request_channel.h"
#include "platform/process.h"
#include "programming/channel/tasks.h"
#include "programming/channel/transports.h"

namespace drafter {

// One link (the editor's, or an application's, which the application start routine extends).
struct ChannelLink {
    std::int16_t open = 0;           // 1 while usable
    std::uint8_t* buffer = nullptr;  // the instance's request buffer
    std::int16_t bufferSize = 0;     // 2 x the words given at opening
    std::int32_t kind = 0;           // kChannelKind...
    char* peerName = nullptr;        // owned; freed when the link closes after an end request
    Task* peerTask = nullptr;        // kind 2: the server's task
    int slot = 0;                    // kinds 3, 5: the link's slot, 1 to 256
    std::intptr_t exitValue = 0;     // kind 2: the server's exit value
    int eventFd = -1;                // kind 5: this end of the event pair
    int failureFd = -1;              // a descriptor readable once the peer is gone (-1: none)
    std::intptr_t startWord = 0;     // the start routine's own word
    int peerPresent = 0;             // the peer answered its start and has not gone since
    int lifelineFd = -1;             // the write end of the peer's lifeline (closed with the link)
    ProcessChild child;              // kinds 3, 5: the peer process
};

// The words of a request buffer (256 words, 512 bytes).
constexpr int kChannelBufferWords = 256;
// The stack of the list-language side's task (kind 2).
constexpr std::size_t kChannelServerStack = 1024 * 1024;
// The start block's texts.
constexpr std::size_t kChannelStartTextMax = 195;

// What ChannelStart hands to the start routine.
struct ChannelStartBlock {
    char peerName[kChannelStartTextMax + 1];
    char preferences[kChannelStartTextMax + 1];
    void* mainWindow;
};

// What a peer process receives (as its argument vector) to serve a link of kind 3 or 5.
struct ChannelPeerEnds {
    int kind = 0;
    int blockFd = -1;
    int slot = 0;
    int eventFd = -1;     // the peer's end of the event pair (kind 5)
    int lifelineFd = -1;  // the read end of the lifeline: hung up once the client is gone
};
// The option that opens the peer's argument vector.
inline constexpr char kChannelPeerOption[] = "--link";

// ---- The client end --------------------------------------------------------------------------------------

ChannelLink& ChannelEditorLink();

// Sets size (2 x words), buffer, open flag 1 and kind; marks the peer absent; keeps a copy of the peer
// name; runs ChannelStart with the start block; the peer counts as present when it answered (0). Clears
// the op word → 0.
int ChannelConnect(const char* peerName, ChannelLink& link, std::uint8_t* buffer, int words, int kind);
// Opens the transport by kind and waits for the peer's first answer: kind 2 creates the list-language
// side's task, kinds 3 and 5 claim a slot (kind 5 also the event pair), start the peer module named in the
// start block and wait. 0 on success; otherwise the link is closed and the result non-zero (-1 for a kind
// other than 2, 3 or 5).
int ChannelStart(ChannelLink& link, const ChannelStartBlock& start);
// Closes the transport: kind 2 → the server's exit value (its task destroyed); kinds 3 and 5 release the
// slot (when the link has one), close the descriptors and let the peer go → 1; other kinds -1.
std::intptr_t ChannelClose(ChannelLink& link);
// Posts the request by kind and waits for the answer → 1, or 0 (the open flag then 0, the peer absent; the
// op word left as it was). A link whose peer is absent fails at once.
int ChannelClientPost(ChannelLink& link);
// An application link's exchange: 0, or -1 when it failed (the application counts as dead). A negative
// answer op loses its sign; after op 0 or 500 the buffer gets op 1 and the link's name is freed.
int ChannelAppExchange(ChannelLink& link);

// The landed exchange of the editor's buffer (input/request_channel.h) under this name.
inline int ChannelClientExchange(RequestChannel& channel) {
    return ChannelExchange(channel);
}
// The client post with its wait under the window side's task checks' name.
inline int ChannelSignalAndWait(ChannelLink& link) {
    return ChannelClientPost(link);
}
// Writes op and exchanges (ChannelClientExchange) → 0. The exit and the fatal exit send op 0 through it.
int ChannelSendOp(RequestChannel& channel, int op);
inline int RequestChannelClose(RequestChannel& channel, int op) {
    return ChannelSendOp(channel, op);
}

// ---- Opening in parts (the peer process's start, and tests that start the peer themselves) -------------

// Kinds 3 and 5: claims the link's slot, makes the event pair (kind 5) and the lifeline; fills ends with
// what the peer needs → 0, or -1 (nothing left claimed).
int ChannelTransportPrepare(ChannelLink& link, ChannelPeerEnds* ends);
// The client's side after the peer was started: closes the peer's ends here and waits for the peer's
// first answer → 0, or -1 (the link closed).
int ChannelStartWait(ChannelLink& link, ChannelPeerEnds* ends);
// The peer's argument vector: kChannelPeerOption, kind, block descriptor, slot, event descriptor, lifeline
// descriptor (decimal texts) → 1 with ends filled, else 0.
int ChannelPeerEndsRead(int count, const char* const* vector, ChannelPeerEnds* ends);

// ---- The program's opener ------------------------------------------------------------------------------

// Start-up's link opener: creates the request block (instance labels it), points the editor's buffer at
// it, connects the editor link to the peer module at path with the kind and installs the transport hooks
// → 0 when the peer answered, -4 when there is no peer (no list-language main for kind 2, no peer module
// for kinds 3 and 5, an unusable kind).
int ChannelEditorLinkOpen(const char* path, int kind, int instance);
// Installs the editor link's transport hooks (the input layer's exchanges then reach ChannelEditorLink())
// and reopens the editor's buffer for exchanges; the opener's last step.
void ChannelEditorHooksInstall();
// Ends the editor's link (op 0 when it is still open) and undoes the opener: the server's main and state,
// the request block, the editor's own buffer back, the transport hooks and the editor link emptied.
void ChannelEditorLinkEnd(RequestChannel& channel);

}  // namespace drafter
