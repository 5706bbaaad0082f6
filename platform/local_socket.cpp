// A local message server on a Unix-domain socket.
#include "platform/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/poll_watch.h"

namespace drafter {

namespace {

// Numbers travel low byte first whatever the host's byte order; the Get and Put helpers must stay
// in step.
std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put16(std::vector<std::uint8_t>* out, std::uint16_t v) {
    out->push_back(static_cast<std::uint8_t>(v));
    out->push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The path needs room for its terminator: with Linux's 108-byte sun_path, 107 characters fit. A
// longer one is refused, since a cut path would name another socket.
bool AddressMake(const char* path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (!path || std::strlen(path) >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path, std::strlen(path));
    return true;
}

std::int64_t NowMs() {
    return PollWatchClockMs();
}

// Waits for fd to be ready for events until deadline (ms, monotonic) → 1, or 0 on time-out or error.
int WaitReady(int fd, short events, std::int64_t deadline) {
    for (;;) {
        // Worked out anew on each turn, so that signals do not lengthen the wait. With 0 ms left,
        // poll still looks once without blocking.
        const std::int64_t left = deadline - NowMs();
        if (left < 0) return 0;
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        // Also true for a hang-up or an error, which poll reports unasked; the caller's next send
        // or recv then shows what happened.
        if (r > 0) return 1;
        if (r == 0) return 0;
        if (errno != EINTR) return 0;
    }
}

// Sends first and waits only when the socket's buffer is full. The time limit covers the whole
// buffer, not each piece. After a 0, part of the bytes may already be out, so the stream can no
// longer carry another message.
int WriteAll(int fd, const std::uint8_t* bytes, std::size_t size, int timeoutMs) {
    const std::int64_t deadline = NowMs() + timeoutMs;
    while (size > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that could end the
        // process. MSG_DONTWAIT keeps the time limit in force on blocking client sockets too.
        const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(fd, POLLOUT, deadline)) continue;
        return 0;
    }
    return 1;
}

// Null when no slot holds fd; ConnectionReadable then leaves the event alone.
LocalConnection* ConnectionOf(LocalServer* server, int fd) {
    for (LocalConnection& c : server->connections)
        if (c.fd == fd) return &c;
    return nullptr;
}

void ConnectionClose(LocalServer* server, LocalConnection* c) {
    // The watch goes before the close, because the kernel may hand the same descriptor number out
    // again at once.
    PollWatchRemove(c->fd);
    close(c->fd);
    // Both values are taken before the slot is reset, and the handler runs after it, when the
    // place is already free. A connection that never completed a message is closed without a
    // report.
    const std::uint32_t id = c->id;
    const bool reported = c->framer.messages > 0;
    *c = LocalConnection{};
    if (reported && server->handlers.closed) server->handlers.closed(server->handlers.context, id);
}

// The connection's deadline: its last input plus the idle time (none without one).
void IdleDeadlineSet(const LocalServer* server, const LocalConnection* c) {
    (void)PollWatchSetDeadline(c->fd, server->idleMs > 0 ? c->lastInputMs + server->idleMs : 0);
}

// Closes the connection when it has been silent for the idle time → true.
bool IdleClose(LocalServer* server, LocalConnection* c) {
    // Free slots are passed over, since ListenReadable offers every slot. The test agrees with
    // IdleDeadlineSet: with idleMs 5000 and last input at 1000, the deadline is 6000, and at 6000
    // the difference is no longer below 5000, so the connection closes.
    if (server->idleMs <= 0 || c->fd < 0 || NowMs() - c->lastInputMs < server->idleMs) return false;
    ++server->closedIdle;
    ConnectionClose(server, c);
    return true;
}

void ConnectionReadable(int fd, void* context) {
    LocalServer* server = static_cast<LocalServer*>(context);
    LocalConnection* c = ConnectionOf(server, fd);
    if (!c) return;
    std::uint8_t buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Nothing to read: woken by the deadline, the connection has been silent too long, or not yet.
        if (!IdleClose(server, c)) IdleDeadlineSet(server, c);
        return;
    }
    // 0 means the peer has ended its side; a negative count here is a real error.
    if (n <= 0) return ConnectionClose(server, c);
    c->lastInputMs = NowMs();
    IdleDeadlineSet(server, c);
    std::size_t at = 0;
    // One read may hold several messages or end inside one. If 30 bytes hold an 18-byte message
    // and the first 12 of a longer one, the first feed uses 18 and returns 1, the second uses 12
    // and returns 0, and the framer keeps them for the next read.
    while (at < static_cast<std::size_t>(n)) {
        std::size_t used = 0;
        LocalMessage message;
        const int got = LocalFramerFeed(&c->framer, buffer + at, static_cast<std::size_t>(n) - at, &used, &message);
        at += used;
        if (got < 0) return ConnectionClose(server, c);
        if (got == 0) break;
        LocalMessage reply;
        // Without a message handler keep is 0, so the connection ends after its first message.
        const int keep = server->handlers.message
                             ? server->handlers.message(server->handlers.context, c->id, message, &reply)
                             : 0;
        // A reply with type 0 and no data is not sent, even if its topic or item is set. Sending
        // comes before the look at keep, so a handler can answer and end the connection in one
        // step.
        if (reply.type != 0 || !reply.data.empty()) {
            std::vector<std::uint8_t> bytes;
            if (!LocalMessageEncode(reply, &bytes) || !WriteAll(fd, bytes.data(), bytes.size(), 1000))
                return ConnectionClose(server, c);
        }
        if (!keep) return ConnectionClose(server, c);
    }
}

void ListenReadable(int fd, void* context) {
    LocalServer* server = static_cast<LocalServer*>(context);
    // Connections silent too long give their places up first.
    for (LocalConnection& c : server->connections) (void)IdleClose(server, &c);
    // Both flags are set in the same call, which leaves no moment when a program started by
    // another thread could inherit the descriptor.
    const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
    // The peer's user is checked before any byte of it is read.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // SO_PEERCRED gives the user the kernel recorded for the peer at connect time, not something
    // the peer sends.
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials || credentials.uid != server->allowedUid) {
        ++server->refusedPeers;
        close(client);
        return;
    }
    for (LocalConnection& c : server->connections) {
        if (c.fd >= 0) continue;
        // Watched before the slot is filled, so a failure leaves the slot free. That client is
        // then closed and counted in refusedFull like one that found no place.
        if (PollWatchAdd(client, &ConnectionReadable, server) != 0) break;
        c.fd = client;
        c.id = server->nextId++;
        c.framer = LocalFramer{};
        c.framer.firstType = server->handlers.firstType;
        c.lastInputMs = NowMs();
        IdleDeadlineSet(server, &c);
        return;
    }
    ++server->refusedFull;
    close(client);
}

}  // namespace

// ---- Messages ------------------------------------------------------------------------------------------

int LocalMessageEncode(const LocalMessage& message, std::vector<std::uint8_t>* out) {
    // Checked before anything is appended, so a refusal leaves out as it was. On success the
    // message is added behind what out already holds.
    if (message.topic.size() > kLocalNameMax || message.item.size() > kLocalNameMax ||
        message.data.size() > kLocalDataMax)
        return 0;
    // Twelve header bytes (type, format, two name lengths, data length) come before the topic,
    // item and data. Topic "ab", item "c" and 3 data bytes make 12 + 2 + 1 + 3 = 18 bytes.
    // LocalFramerFeed reads the same offsets.
    Put16(out, message.type);
    Put16(out, message.format);
    Put16(out, static_cast<std::uint16_t>(message.topic.size()));
    Put16(out, static_cast<std::uint16_t>(message.item.size()));
    Put32(out, static_cast<std::uint32_t>(message.data.size()));
    out->insert(out->end(), message.topic.begin(), message.topic.end());
    out->insert(out->end(), message.item.begin(), message.item.end());
    out->insert(out->end(), message.data.begin(), message.data.end());
    return 1;
}

// Takes bytes up to the end of one message and no further; used tells the caller where to go on.
// Returns 1 with out filled, 0 when more input is needed, or -1 for a refused header. After -1 the
// header counts as complete without a body made for it, so the framer must be reset before any
// further use.
int LocalFramerFeed(LocalFramer* f, const std::uint8_t* bytes, std::size_t size, std::size_t* used,
                    LocalMessage* out) {
    std::size_t at = 0;
    if (f->headerGot < kLocalHeaderSize) {
        // The header itself may arrive in pieces, so headerGot carries the progress from call to
        // call.
        const std::size_t take = std::min(size, kLocalHeaderSize - f->headerGot);
        std::memcpy(f->header + f->headerGot, bytes, take);
        f->headerGot += take;
        at += take;
        if (f->headerGot < kLocalHeaderSize) {
            *used = at;
            return 0;
        }
        // The header's claims are checked before the body is allocated.
        const std::uint16_t type = Get16(f->header);
        f->topicLength = Get16(f->header + 4);
        f->itemLength = Get16(f->header + 6);
        f->dataLength = Get32(f->header + 8);
        // The type is tested on the first message only, and a firstType of 0 turns that test off.
        if (f->topicLength > kLocalNameMax || f->itemLength > kLocalNameMax || f->dataLength > kLocalDataMax ||
            (f->messages == 0 && f->firstType != 0 && type != f->firstType)) {
            *used = at;
            return -1;
        }
        f->body.assign(static_cast<std::size_t>(f->topicLength) + f->itemLength + f->dataLength, 0);
        f->bodyGot = 0;
    }
    // With an empty body take is 0 and the message is complete in the same call as its last header
    // byte.
    const std::size_t take = std::min(size - at, f->body.size() - f->bodyGot);
    if (take > 0) std::memcpy(f->body.data() + f->bodyGot, bytes + at, take);
    f->bodyGot += take;
    at += take;
    *used = at;
    if (f->bodyGot < f->body.size()) return 0;

    out->type = Get16(f->header);
    out->format = Get16(f->header + 2);
    const char* body = reinterpret_cast<const char*>(f->body.data());
    out->topic.assign(body, f->topicLength);
    out->item.assign(body + f->topicLength, f->itemLength);
    // The body is cut by the header's lengths: with 2, 1 and 3 the topic is bytes 0 to 1, the item
    // byte 2 and the data bytes 3 to 5.
    out->data.assign(f->body.begin() + f->topicLength + f->itemLength, f->body.end());
    f->headerGot = 0;
    f->body.clear();
    // clear alone keeps the capacity; this asks for it back, so that a quiet connection need not
    // hold the memory of its last large message.
    f->body.shrink_to_fit();
    f->bodyGot = 0;
    ++f->messages;
    return 1;
}

// ---- The server ----------------------------------------------------------------------------------------

int LocalDirectoryCheck(const char* directory, uid_t uid) {
    if (!directory || directory[0] != '/') return kLocalDirectoryRefused;
    // An existing entry is fine at this point; the lstat below decides whether it will do.
    if (mkdir(directory, 0700) != 0 && errno != EEXIST) return kLocalDirectoryRefused;
    struct stat s {};
    // lstat does not follow links, so a link to a directory is refused. No group or other
    // permission may be set: 0755 & 077 is 055, so such a directory is refused, while 0700 passes.
    if (lstat(directory, &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != uid || (s.st_mode & 077) != 0)
        return kLocalDirectoryRefused;
    return kLocalOk;
}

// Checks the directory, clears a dead socket from the path, binds and listens, then fills in the
// server and starts watching. The server must not be running already.
int LocalServerStart(LocalServer* server, const char* directory, const char* name,
                     const LocalServerHandlers& handlers, uid_t allowedUid) {
    if (!server || !name) return kLocalSocketFailed;
    if (LocalDirectoryCheck(directory, geteuid()) != kLocalOk) return kLocalDirectoryRefused;
    const std::string path = std::string(directory) + "/" + name;
    sockaddr_un address{};
    if (!AddressMake(path.c_str(), &address)) return kLocalSocketFailed;

    // A socket left at the path is taken over only when no server answers on it.
    struct stat s {};
    if (lstat(path.c_str(), &s) == 0) {
        if (!S_ISSOCK(s.st_mode)) return kLocalSocketFailed;
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0) return kLocalSocketFailed;
        const int connected = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // Saved before close, which may change errno.
        const int error = errno;
        close(probe);
        // ECONNREFUSED from an existing socket file means that nobody listens on it. A successful
        // connect means a live server, and other errors leave the matter open, so both keep the
        // file in place.
        if (connected == 0 || error != ECONNREFUSED) return kLocalSocketFailed;
        if (unlink(path.c_str()) != 0) return kLocalSocketFailed;
    }

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return kLocalSocketFailed;
    // Made 0600 from the start: the umask covers the moment between bind and chmod.
    const mode_t saved = umask(0177);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    umask(saved);
    if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, kLocalConnectionsMax) != 0) {
        // Only a path that this bind made is removed; when bind failed, the file there may be
        // someone else's.
        if (bound == 0) unlink(path.c_str());
        close(fd);
        return kLocalSocketFailed;
    }
    // Set before the watch is added: ListenReadable works from these fields, and LocalServerStop
    // needs listenFd and path to undo a failed start.
    server->listenFd = fd;
    server->path = path;
    server->allowedUid = allowedUid;
    server->handlers = handlers;
    // Slots are emptied without closing their descriptors, so connections of an earlier run must
    // have been ended by LocalServerStop.
    for (LocalConnection& c : server->connections) c = LocalConnection{};
    if (PollWatchAdd(fd, &ListenReadable, server) != 0) {
        LocalServerStop(server);
        return kLocalSocketFailed;
    }
    return kLocalOk;
}

// Connections go first, and their closed handlers run from here, while listenFd and path are still
// set. A second call finds listenFd at -1 and leaves the path alone.
void LocalServerStop(LocalServer* server) {
    if (!server) return;
    for (LocalConnection& c : server->connections)
        if (c.fd >= 0) ConnectionClose(server, &c);
    if (server->listenFd >= 0) {
        PollWatchRemove(server->listenFd);
        close(server->listenFd);
        unlink(server->path.c_str());
    }
    server->listenFd = -1;
    server->path.clear();
}

int LocalServerSend(LocalServer* server, std::uint32_t id, const LocalMessage& message) {
    if (!server || id == 0) return 0;
    for (LocalConnection& c : server->connections) {
        if (c.fd < 0 || c.id != id) continue;
        std::vector<std::uint8_t> bytes;
        if (LocalMessageEncode(message, &bytes) && WriteAll(c.fd, bytes.data(), bytes.size(), 1000)) return 1;
        // A message may have gone out in part, and the client could not find the start of the next
        // one, so the connection is given up.
        ConnectionClose(server, &c);
        return 0;
    }
    return 0;
}

void LocalServerSetIdleTime(LocalServer* server, int idleMs) {
    if (!server) return;
    server->idleMs = idleMs > 0 ? idleMs : 0;
    // Deadlines are counted from the last input, not from now, so a shorter time can make a
    // connection overdue at once.
    for (const LocalConnection& c : server->connections)
        if (c.fd >= 0) IdleDeadlineSet(server, &c);
}

int LocalServerConnectionCount(const LocalServer* server) {
    int n = 0;
    for (const LocalConnection& c : server->connections)
        if (c.fd >= 0) ++n;
    return n;
}

// ---- Clients -------------------------------------------------------------------------------------------

int LocalSocketConnect(const char* path) {
    sockaddr_un address{};
    if (!AddressMake(path, &address)) return -1;
    // The descriptor stays blocking and belongs to the caller on success. The time limits of the
    // read and write calls still hold, because they pass MSG_DONTWAIT.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int LocalMessageWrite(int fd, const LocalMessage& message, int timeoutMs) {
    std::vector<std::uint8_t> bytes;
    if (!LocalMessageEncode(message, &bytes)) return 0;
    return WriteAll(fd, bytes.data(), bytes.size(), timeoutMs);
}

// Returns 1 with a message, 0 when the peer closes, even in the middle of a message, and -1 on
// time-out, error or a refused header. The framer lives for one call, so bytes of a message cut
// short by a time-out are lost.
int LocalMessageRead(int fd, LocalMessage* message, int timeoutMs) {
    const std::int64_t deadline = NowMs() + timeoutMs;
    LocalFramer framer;
    for (;;) {
        if (!WaitReady(fd, POLLIN, deadline)) return -1;
        // One byte at a time would be slow; a peek-free chunked read could take bytes of a later message,
        // so a reply is read in exact pieces: the header, then its body.
        const std::size_t want = framer.headerGot < kLocalHeaderSize ? kLocalHeaderSize - framer.headerGot
                                                                     : framer.body.size() - framer.bodyGot;
        std::uint8_t buffer[4096];
        // want is never 0, since an empty body completes with its header; a recv of 0 bytes would
        // look like a closed peer. A body of 10000 bytes comes in pieces of at most 4096.
        const ssize_t n = recv(fd, buffer, std::min(want, sizeof buffer), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) return -1;
        if (n == 0) return 0;
        std::size_t used = 0;
        const int got = LocalFramerFeed(&framer, buffer, static_cast<std::size_t>(n), &used, message);
        if (got != 0) return got;
    }
}

}  // namespace drafter
