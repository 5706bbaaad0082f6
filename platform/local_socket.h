// A local message server on a Unix-domain socket, for processes of the same user only.
//
// The server listens on a socket in a private directory: the directory must be the user's own, mode 0700,
// and no link (it is made so when missing; anything else refuses the server); the socket is 0600. Each
// connection is checked with SO_PEERCRED before a byte is read: a peer of another user is closed unread.
// At most kLocalConnectionsMax connections are open at once; a further one is closed at once. With an idle
// time set (LocalServerSetIdleTime), a connection that sends nothing for that long is closed, so silent clients
// cannot hold every place.
//
// The bytes on a connection are messages, each a 12-byte little-endian header {16-bit type, 16-bit
// format, 16-bit topic length, 16-bit item length, 32-bit data length} and then the topic, item and data
// bytes. The header is checked before anything is allocated: a topic or item longer than 255 bytes, data
// longer than 64 KiB, or a first message whose type is not the server's opening type closes the
// connection. Partial messages wait for their rest. Replies use the same framing.
//
//     LocalServer server;
//     LocalServerStart(&server, dir, "commands-1", handlers, getuid());   // 0: listening
//     ... the main loop's poll set (platform/poll_watch.h) serves it while the program waits ...
//     LocalServerStop(&server);
//
// Clients connect with LocalSocketConnect and talk with LocalMessageWrite and LocalMessageRead.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drafter {

// ---- Messages ------------------------------------------------------------------------------------------

// Bounds of one message: fixed by the wire format the client tool speaks.
constexpr std::size_t kLocalHeaderSize = 12;
constexpr std::size_t kLocalNameMax = 255;       // topic and item
constexpr std::uint32_t kLocalDataMax = 65536;   // data
constexpr int kLocalConnectionsMax = 8;

struct LocalMessage {
    std::uint16_t type = 0;
    std::uint16_t format = 0;
    std::string topic;
    std::string item;
    std::vector<std::uint8_t> data;
};

// The bytes of a message (header and body) appended to out → 1, or 0 when a field exceeds its bound.
int LocalMessageEncode(const LocalMessage& message, std::vector<std::uint8_t>* out);

// Reads the messages of one connection from its bytes as they come.
struct LocalFramer {
    std::uint8_t header[kLocalHeaderSize] = {};
    std::size_t headerGot = 0;
    std::uint16_t topicLength = 0, itemLength = 0;
    std::uint32_t dataLength = 0;
    std::vector<std::uint8_t> body;  // allocated only once a header has passed its checks
    std::size_t bodyGot = 0;
    int messages = 0;                // complete messages so far
    std::uint16_t firstType = 0;     // the type the first message must have (0: any)
};
// Takes bytes from [bytes, bytes + size); *used is how many were taken. → 1 when a message is complete
// (in *out; the rest of the bytes are not taken yet), 0 when all were taken and the message is partial, -1
// when the header breaks a bound or the first message is of another type (the connection must close).
int LocalFramerFeed(LocalFramer* framer, const std::uint8_t* bytes, std::size_t size, std::size_t* used,
                    LocalMessage* out);

// ---- The server ----------------------------------------------------------------------------------------

struct LocalServerHandlers {
    // A complete message of connection `id`; fills *reply (left empty: no reply) → 1 to keep the
    // connection, 0 to close it.
    int (*message)(void* context, std::uint32_t id, const LocalMessage& message, LocalMessage* reply) = nullptr;
    // Connection `id` is gone (closed by its peer, refused after its header, or by the server's stop).
    // Only connections that delivered a message are reported.
    void (*closed)(void* context, std::uint32_t id) = nullptr;
    void* context = nullptr;
    std::uint16_t firstType = 0;  // the type every connection's first message must have
};

struct LocalConnection {
    int fd = -1;
    std::uint32_t id = 0;
    LocalFramer framer;
    std::int64_t lastInputMs = 0;  // when it last sent bytes (or was accepted), PollWatchClockMs time
};

struct LocalServer {
    int listenFd = -1;
    std::string path;
    uid_t allowedUid = 0;
    LocalServerHandlers handlers;
    LocalConnection connections[kLocalConnectionsMax];
    std::uint32_t nextId = 1;
    int refusedPeers = 0;  // connections closed unread because their peer is another user
    int refusedFull = 0;   // connections closed because kLocalConnectionsMax were open
    int idleMs = 0;        // a connection silent this long is closed (0: never)
    int closedIdle = 0;    // connections closed for their silence
};

// LocalServerStart's results.
constexpr int kLocalOk = 0;
constexpr int kLocalDirectoryRefused = -1;  // the directory is not ours, a link, or open to others
constexpr int kLocalSocketFailed = -2;      // the socket could not be made or bound (or one is live there)

// Checks the directory (makes it 0700 when it is missing): 0 when it is a real directory owned by uid with
// no group or other permission bits, else kLocalDirectoryRefused.
int LocalDirectoryCheck(const char* directory, uid_t uid);
// Listens on directory/name (a directory of this process's user, LocalDirectoryCheck) and joins the poll set; peers whose uid is not allowedUid are closed unread. A
// socket already at that path is removed only when connecting to it is refused (a server that died).
int LocalServerStart(LocalServer* server, const char* directory, const char* name,
                     const LocalServerHandlers& handlers, uid_t allowedUid);
// Closes every connection (reporting them), the listening socket and its file; leaves the poll set.
void LocalServerStop(LocalServer* server);
// The connections open now.
int LocalServerConnectionCount(const LocalServer* server);
// Sends message to connection id outside of a reply (a notice), waiting at most 1 s for room → 1; 0 when no
// such connection is open or the write failed (the connection is then closed).
int LocalServerSend(LocalServer* server, std::uint32_t id, const LocalMessage& message);
// Sets the idle time (milliseconds; 0 or less: connections are never closed for silence); the open
// connections are timed from their last input.
void LocalServerSetIdleTime(LocalServer* server, int idleMs);

// ---- Clients -------------------------------------------------------------------------------------------

// A connected socket to path → its descriptor, or -1.
int LocalSocketConnect(const char* path);
// Writes a whole message (waiting up to timeoutMs for room) → 1, or 0 on failure.
int LocalMessageWrite(int fd, const LocalMessage& message, int timeoutMs);
// Reads one whole message (waiting up to timeoutMs in all) → 1, 0 when the peer closed, -1 on failure,
// time-out or a message that breaks the bounds.
int LocalMessageRead(int fd, LocalMessage* message, int timeoutMs);

}  // namespace drafter
