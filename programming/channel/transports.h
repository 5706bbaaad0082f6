// Request-channel transports: how a link passes the turn between its client end and its server end.
//
// Kinds (named in the profile: never renumber): 2 task (the server is a coroutine task of the client's
// thread), 3 polled (another process; the slot's signal bit of the request block passes the turn, both ends
// poll it), 5 events (another process; each end holds one end of a socket pair, a byte written is the
// other end's event). Kinds 0, 1 and 4 can be named but open no link.
//
// Every wait but the task switch also watches a descriptor that becomes readable when the peer is gone
// (the peer's process descriptor on the client end, a lifeline pipe on the server end), so a dead peer
// fails the wait instead of hanging it. The client's waits pump the window messages (MessagePumpNow) and
// serve the program's poll set (PollWatchWait) meanwhile, so the windows repaint and the command server and
// child programs are still answered.
#pragma once

#include <cstdint>

namespace drafter {

struct ChannelLink;

// ---- Kinds and names (read from the profile: never change) ------------------------------------------

constexpr int kChannelKindOff = 0;
constexpr int kChannelKindDirect = 1;
constexpr int kChannelKindTask = 2;
constexpr int kChannelKindPolled = 3;
constexpr int kChannelKindMessage = 4;
constexpr int kChannelKindEvents = 5;
constexpr int kChannelKindCount = 6;
constexpr int kChannelKindNameMax = 20;

// The transport names, by kind: off direct task polled message events.
const char* ChannelKindName(int kind);
// Empty or null → 2; a transport name in any case mix → its kind; any other text → 0.
int ChannelKindFromName(const char* text);
// The transport setting (key Transport of section [Drafter], at most 20 characters, default empty) of
// the profile file profilePath → ChannelKindFromName of it.
int ChannelKindSetting(const char* profilePath);
// The file-name suffix of the list-language module for a kind: "-task" (1, 2), "-peer" (3 to 5),
// "-none" (any other value).
const char* ChannelPeerSuffix(int kind);
// The suffix of application files: "-app" for kinds 1 to 5 (applications are always programs of their
// own), "-appnone" for any other value.
const char* ChannelAppSuffix(int kind);
// 1 when an event pair can be made here (one is made and closed again), else 0.
int ChannelEventsAvailable();

// ---- Passing the turn ----------------------------------------------------------------------------------

// The client end: posts the request by the link's kind, then waits for the answer → 1, or 0 when either
// failed (a closed link, a dead peer, a refused signal, a stamp mismatch).
int ChannelTransportClientPost(ChannelLink& link);
int ChannelTransportClientWait(ChannelLink& link);
// The server end: posts the answer (kind 3 clears the slot's bit, which must have been set; kind 5 sets
// the answer event; kind 2 nothing) → 1 or 0; waits for the next request → 1, or 0 on failure.
int ChannelTransportServerPost(ChannelLink& link);
int ChannelTransportServerWait(ChannelLink& link);

}  // namespace drafter
