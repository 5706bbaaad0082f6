// The local message server: its directory check, the peer check before any read, the bounds of a header
// before any allocation, messages split over many writes, a client killed in the middle, the connection
// limit, connections closed after their idle time, and a socket left by a dead server.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/local_socket.h"
#include "platform/poll_watch.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace local_socket_test {

using testing_support::TempFolder;

// The type that the fixture demands of the first message on each connection; the tests use 0x4050
// for messages that follow it.
constexpr std::uint16_t kOpen = 0x1062;

// What the handlers were told, in order of arrival. The server's handlers point to it, so the
// server must be stopped before it goes away.
struct Seen {
    std::vector<LocalMessage> messages;
    std::vector<std::uint32_t> closed;
};

// Keeps a copy of the message for the test to inspect, and answers with the same type so that a
// client can match replies to what it sent.
int OnMessage(void* context, std::uint32_t, const LocalMessage& message, LocalMessage* reply) {
    static_cast<Seen*>(context)->messages.push_back(message);
    reply->type = message.type;
    reply->data = {1, 0, 0, 0};
    return 1;
}
void OnClosed(void* context, std::uint32_t id) {
    static_cast<Seen*>(context)->closed.push_back(id);
}

// Builds the 12 header bytes alone, low byte first, with lengths that need not match any body: a
// topic length of 256 becomes the bytes 0, 1. This lets a test announce sizes that it never sends.
std::vector<std::uint8_t> Header(std::uint16_t type, std::uint16_t topic, std::uint16_t item, std::uint32_t data) {
    std::vector<std::uint8_t> h = {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8), 1, 0,
                                   static_cast<std::uint8_t>(topic), static_cast<std::uint8_t>(topic >> 8),
                                   static_cast<std::uint8_t>(item), static_cast<std::uint8_t>(item >> 8)};
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(data >> (8 * i)));
    return h;
}

// Goes through the real encoder, for messages that are meant to be accepted.
std::vector<std::uint8_t> Encoded(std::uint16_t type, const std::string& topic, const std::string& data) {
    LocalMessage m;
    m.type = type;
    m.topic = topic;
    m.data.assign(data.begin(), data.end());
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(1, LocalMessageEncode(m, &bytes));
    return bytes;
}

void SendRaw(int fd, const std::vector<std::uint8_t>& bytes) {
    // MSG_NOSIGNAL makes a send to a closed connection fail with an error instead of a SIGPIPE
    // that would end the test program. A failed ASSERT leaves only this helper, so the calling
    // test goes on.
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
}

// Serves the poll set until nothing more is ready.
void Pump() {
    // Several rounds, because one wait may accept a connection and only a later one read its bytes
    // or notice its end.
    for (int i = 0; i < 10; ++i) PollWatchWait(-1, 10);
}

// 1 when the peer closed the connection (what is still unread is skipped).
bool PeerClosed(int fd) {
    char byte;
    for (int i = 0; i < 100; ++i) {
        // A return of 0 is an orderly end; an error other than EAGAIN, such as a reset, counts as
        // closed too. EAGAIN sleeps 10 ms, so an open, quiet connection answers false after about
        // a second. Each unread byte uses up one of the 100 tries. The poll set is not served
        // here, so the server must have had its turn before the call.
        const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0 && errno != EAGAIN) return true;
        if (n < 0) usleep(10000);
    }
    return false;
}

// Server and clients share one thread. A client can connect and send while the server does
// nothing, and the server acts only when the test serves the poll set, so each check of its state
// follows a Pump or a PollWatchWait.
class LocalSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the name is set here; the directory is missing until the server or the directory
        // check makes it.
        directory = folder.path.string() + "/run";
        handlers.message = &OnMessage;
        handlers.closed = &OnClosed;
        handlers.context = &seen;
        handlers.firstType = kOpen;
    }
    void TearDown() override {
        // Runs after tests where the server never started, too. The poll set is shared by the
        // whole process, so a watch left in it would be served during later tests.
        LocalServerStop(&server);
        EXPECT_EQ(0, PollWatchCount());
    }
    // The uid is the user whose clients are let in; passing another one turns every client of the
    // test into a stranger.
    void Start(uid_t uid) { ASSERT_EQ(kLocalOk, LocalServerStart(&server, directory.c_str(), "server-socket", handlers, uid)); }
    // The caller owns the descriptor and closes it.
    int Client() {
        const int fd = LocalSocketConnect((directory + "/server-socket").c_str());
        EXPECT_GE(fd, 0);
        return fd;
    }

    TempFolder folder;
    std::string directory;
    LocalServerHandlers handlers;
    LocalServer server;
    Seen seen;
};

TEST_F(LocalSocketTest, TheDirectoryMustBeOursPrivateAndNoLink) {
    // Missing: made 0700.
    EXPECT_EQ(kLocalOk, LocalDirectoryCheck(directory.c_str(), getuid()));
    struct stat s {};
    ASSERT_EQ(0, lstat(directory.c_str(), &s));
    EXPECT_EQ(0700u, s.st_mode & 0777);

    const std::string open = folder.path.string() + "/open";
    ASSERT_EQ(0, mkdir(open.c_str(), 0700));
    // The umask can take bits away from mkdir's mode, so chmod sets the group bits for certain.
    ASSERT_EQ(0, chmod(open.c_str(), 0750));
    const std::string link = folder.path.string() + "/link";
    // The target is a directory that has just passed, so being a link is the only ground for
    // refusal.
    ASSERT_EQ(0, symlink(directory.c_str(), link.c_str()));
    const std::string file = folder.path.string() + "/file";
    folder.Write("file", "x");
    struct Case {
        std::string path;
        uid_t uid;
    } cases[] = {{open, getuid()}, {link, getuid()}, {file, getuid()}, {directory, getuid() + 1}, {"relative", getuid()}};
    // Each case breaks one rule: open to the group, a link, a plain file, another owner, and a
    // path that is not absolute.
    for (const Case& c : cases) EXPECT_EQ(kLocalDirectoryRefused, LocalDirectoryCheck(c.path.c_str(), c.uid)) << c.path;
    // A refused directory leaves the server off, with nothing made in it.
    EXPECT_EQ(kLocalDirectoryRefused, LocalServerStart(&server, open.c_str(), "server-socket", handlers, getuid()));
    EXPECT_NE(0, access((open + "/server-socket").c_str(), F_OK));
}

TEST_F(LocalSocketTest, TheSocketIsPrivateAndServesMessagesInOrder) {
    Start(getuid());
    struct stat s {};
    ASSERT_EQ(0, lstat((directory + "/server-socket").c_str(), &s));
    EXPECT_EQ(0600u, s.st_mode & 0777);
    const int fd = Client();
    std::vector<std::uint8_t> both = Encoded(kOpen, "commands", "");
    const std::vector<std::uint8_t> second = Encoded(0x4050, "", "[LINE]");
    // Both messages leave in one write, so the server has to find the border from the lengths in
    // the first header and carry on with the bytes after it.
    both.insert(both.end(), second.begin(), second.end());
    SendRaw(fd, both);
    Pump();
    ASSERT_EQ(2u, seen.messages.size());
    EXPECT_EQ("commands", seen.messages[0].topic);
    EXPECT_EQ(0x4050, seen.messages[1].type);
    EXPECT_EQ("[LINE]", std::string(seen.messages[1].data.begin(), seen.messages[1].data.end()));
    LocalMessage reply;
    ASSERT_EQ(1, LocalMessageRead(fd, &reply, 1000));
    EXPECT_EQ(kOpen, reply.type);
    ASSERT_EQ(1, LocalMessageRead(fd, &reply, 1000));
    EXPECT_EQ(0x4050, reply.type);
    // The server learns of the close only when the poll set is next served; it then reports the
    // connection once and frees its place.
    close(fd);
    Pump();
    EXPECT_EQ(1u, seen.closed.size());
    EXPECT_EQ(0, LocalServerConnectionCount(&server));
}

TEST_F(LocalSocketTest, AnotherUserIsClosedBeforeAByteIsRead) {
    Start(getuid() + 1);  // every peer of this test is "another user"
    const int fd = Client();
    SendRaw(fd, Encoded(kOpen, "commands", ""));
    Pump();
    // Neither handler hears of a refused peer. Closing with bytes unread can reach the client as a
    // reset rather than an end of stream, and PeerClosed accepts both.
    EXPECT_EQ(1, server.refusedPeers);
    EXPECT_TRUE(seen.messages.empty());
    EXPECT_TRUE(seen.closed.empty());
    EXPECT_TRUE(PeerClosed(fd));
    close(fd);
}

TEST_F(LocalSocketTest, AHeaderBreakingABoundClosesTheConnectionUnallocated) {
    Start(getuid());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"topic of 256", Header(kOpen, 256, 0, 0)},
        {"item of 256", Header(kOpen, 0, 256, 0)},
        {"data of 64 KiB + 1", Header(kOpen, 0, 0, kLocalDataMax + 1)},
        {"data of 4 GiB - 1", Header(kOpen, 0, 0, 0xFFFFFFFFu)},
        {"first message not the opening one", Header(0x4050, 0, 0, 0)},
    };
    // No body follows these headers, so a server that waited for the announced bytes would keep
    // the connection open and PeerClosed would answer false. The last case is within all bounds
    // and fails only by its type.
    for (const Case& c : cases) {
        const int fd = Client();
        SendRaw(fd, c.bytes);
        Pump();
        EXPECT_TRUE(PeerClosed(fd)) << c.what;
        EXPECT_EQ(0, LocalServerConnectionCount(&server)) << c.what;
        close(fd);
    }
    EXPECT_TRUE(seen.messages.empty());
    // The framer itself: the header is refused before its body is allocated.
    LocalFramer framer;
    const std::vector<std::uint8_t> big = Header(kOpen, 0, 0, kLocalDataMax + 1);
    std::size_t used = 0;
    LocalMessage out;
    EXPECT_EQ(-1, LocalFramerFeed(&framer, big.data(), big.size(), &used, &out));
    // Capacity rather than size, because storage reserved for the body would leave the size at 0.
    EXPECT_EQ(0u, framer.body.capacity());
    // The largest message allowed passes.
    const std::string data(kLocalDataMax, 'x');
    const std::vector<std::uint8_t> largest = Encoded(kOpen, std::string(255, 't'), data);
    LocalFramer fresh;
    // The bounds are inclusive: 255 bytes of topic and kLocalDataMax of data pass. The result is 1
    // for a complete message and -1 for a refused header, and used tells how far into the input
    // the message reached.
    EXPECT_EQ(1, LocalFramerFeed(&fresh, largest.data(), largest.size(), &used, &out));
    EXPECT_EQ(largest.size(), used);
    EXPECT_EQ(kLocalDataMax, out.data.size());
}

TEST_F(LocalSocketTest, AMessageSplitOverManyWritesWaitsForItsRest) {
    Start(getuid());
    const int fd = Client();
    const std::vector<std::uint8_t> bytes = Encoded(kOpen, "commands", "payload");
    // The check comes before each send, so it covers every incomplete prefix, including the one
    // that lacks just the last byte.
    for (std::uint8_t b : bytes) {
        EXPECT_TRUE(seen.messages.empty());
        SendRaw(fd, {b});
        PollWatchWait(-1, 20);
    }
    Pump();
    ASSERT_EQ(1u, seen.messages.size());
    EXPECT_EQ("payload", std::string(seen.messages[0].data.begin(), seen.messages[0].data.end()));
    close(fd);
}

TEST_F(LocalSocketTest, AClientKilledInTheMiddleOfAMessageEndsItsConversation) {
    Start(getuid());
    const std::string path = directory + "/server-socket";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = LocalSocketConnect(path.c_str());
        std::vector<std::uint8_t> bytes = Encoded(kOpen, "commands", "");
        // Announces 100 data bytes that never come, so the server is in the middle of a message
        // when the child dies. The complete message ahead of it is what makes the connection count
        // as a conversation whose end is reported.
        const std::vector<std::uint8_t> half = Header(0x4050, 0, 0, 100);
        bytes.insert(bytes.end(), half.begin(), half.end());
        if (fd >= 0) (void)!write(fd, bytes.data(), bytes.size());
        // Holds the connection open until the parent kills the child. Should pause return, _exit
        // skips the fixture's teardown, which would otherwise act on the folder that the parent
        // still uses.
        pause();
        _exit(0);
    }
    // The child runs at its own pace, so this waits for the result, up to 200 rounds of 20 ms or
    // about 4 s, instead of a fixed number of rounds.
    for (int i = 0; i < 200 && seen.messages.empty(); ++i) PollWatchWait(-1, 20);
    ASSERT_EQ(1u, seen.messages.size());
    // SIGKILL gives the child no chance to close anything; the kernel closes its socket, and the
    // server sees the stream end.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    for (int i = 0; i < 200 && seen.closed.empty(); ++i) PollWatchWait(-1, 20);
    EXPECT_EQ(1u, seen.closed.size());
    EXPECT_EQ(0, LocalServerConnectionCount(&server));
}

TEST_F(LocalSocketTest, ANinthConnectionIsClosedAtOnce) {
    Start(getuid());
    std::vector<int> fds;
    for (int i = 0; i < kLocalConnectionsMax + 1; ++i) {
        fds.push_back(Client());
        // Serving after each connect fills the places one by one, so the client that finds them
        // all taken is the last.
        Pump();
    }
    EXPECT_EQ(kLocalConnectionsMax, LocalServerConnectionCount(&server));
    EXPECT_EQ(1, server.refusedFull);
    EXPECT_TRUE(PeerClosed(fds.back()));
    for (int fd : fds) close(fd);
    Pump();
    EXPECT_EQ(0, LocalServerConnectionCount(&server));
}

// With an idle time, a silent connection is closed and one that keeps talking stays; the deadline wakes a
// long wait, so the silent one goes even while nothing else happens.
TEST_F(LocalSocketTest, SilentConnectionsAreClosedAfterTheIdleTime) {
    Start(getuid());
    LocalServerSetIdleTime(&server, 300);
    const int silent = Client();
    // This one sends its opening message and then falls silent, to show that having spoken once
    // doesn't exempt a connection.
    const int opened = Client();
    const int talking = Client();
    SendRaw(opened, Encoded(kOpen, "commands", ""));
    SendRaw(talking, Encoded(kOpen, "commands", ""));
    Pump();
    ASSERT_EQ(3, LocalServerConnectionCount(&server));
    // 900 ms is three idle times, while the talking client sends about every 40 ms and so keeps
    // pushing its deadline back.
    for (const std::int64_t start = PollWatchClockMs(); PollWatchClockMs() - start < 900;) {
        SendRaw(talking, Encoded(0x4050, "", "x"));
        PollWatchWait(-1, 40);
        char reply[64];
        // Takes the replies off the socket so that they don't pile up unread.
        while (recv(talking, reply, sizeof reply, MSG_DONTWAIT) > 0) {}
    }
    EXPECT_TRUE(PeerClosed(silent));
    EXPECT_TRUE(PeerClosed(opened));
    EXPECT_EQ(1, LocalServerConnectionCount(&server));
    EXPECT_EQ(2, server.closedIdle);
    // Only a connection that delivered a message is reported closed.
    EXPECT_EQ(1u, seen.closed.size());
    // Now quiet too: waits of 5 s each end at its deadline.
    const std::int64_t start = PollWatchClockMs();
    while (LocalServerConnectionCount(&server) > 0 && PollWatchClockMs() - start < 3000) PollWatchWait(-1, 5000);
    // The loop looks at the clock only between waits, so a single wait of the full 5000 ms would
    // break this limit. It holds only if the wait ends at the idle deadline, about 300 ms after
    // the last message.
    EXPECT_LT(PollWatchClockMs() - start, 2000);
    EXPECT_TRUE(PeerClosed(talking));
    EXPECT_EQ(3, server.closedIdle);
    close(silent);
    close(opened);
    close(talking);
}

TEST_F(LocalSocketTest, SilentConnectionsGiveTheirPlacesToNewClients) {
    Start(getuid());
    std::vector<int> fds;
    for (int i = 0; i < kLocalConnectionsMax; ++i) fds.push_back(Client());
    Pump();
    ASSERT_EQ(kLocalConnectionsMax, LocalServerConnectionCount(&server));
    // Without an idle time they hold every place.
    fds.push_back(Client());
    Pump();
    EXPECT_TRUE(PeerClosed(fds.back()));
    EXPECT_EQ(1, server.refusedFull);
    // With one, a new client gets in once they have been silent that long.
    LocalServerSetIdleTime(&server, 300);
    // Sleeps past the 300 ms without serving the poll set, so the expired connections still hold
    // every place when the late client connects. They must be closed before the server judges
    // whether it is full, or refusedFull would rise to 2.
    usleep(350000);
    const int late = Client();
    SendRaw(late, Encoded(kOpen, "commands", ""));
    Pump();
    EXPECT_EQ(1u, seen.messages.size());
    EXPECT_EQ(1, LocalServerConnectionCount(&server));
    EXPECT_EQ(1, server.refusedFull);
    // The client refused earlier never held a place, so it isn't among those closed for idleness.
    EXPECT_EQ(kLocalConnectionsMax, server.closedIdle);
    for (int fd : fds) close(fd);
    close(late);
}

TEST_F(LocalSocketTest, ASocketIsTakenOverOnlyFromADeadServer) {
    Start(getuid());
    // A live server keeps its socket.
    LocalServer second;
    // The failed start must also leave the socket file of the running server in place.
    EXPECT_EQ(kLocalSocketFailed, LocalServerStart(&second, directory.c_str(), "server-socket", handlers, getuid()));
    EXPECT_EQ(0, access((directory + "/server-socket").c_str(), F_OK));
    // A dead one's socket (left behind: the file stays, nobody listens) is replaced.
    const std::string path = directory + "/server-socket";
    // Imitates a server's death: closing a socket doesn't remove its file. The watch goes first,
    // so that the poll set never holds a closed descriptor, and -1 keeps the stop in TearDown from
    // closing a number that may by then belong to something else.
    PollWatchRemove(server.listenFd);
    close(server.listenFd);
    server.listenFd = -1;
    ASSERT_EQ(0, access(path.c_str(), F_OK));
    EXPECT_EQ(kLocalOk, LocalServerStart(&second, directory.c_str(), "server-socket", handlers, getuid()));
    const int fd = Client();
    SendRaw(fd, Encoded(kOpen, "commands", ""));
    Pump();
    EXPECT_EQ(1u, seen.messages.size());
    close(fd);
    // Frees the second server, whose struct is used again for the next start.
    LocalServerStop(&second);
    // A file that is not a socket is never removed.
    folder.Write("run/plain", "keep");
    EXPECT_EQ(kLocalSocketFailed, LocalServerStart(&second, directory.c_str(), "plain", handlers, getuid()));
    EXPECT_EQ(0, access((directory + "/plain").c_str(), F_OK));
}

}  // namespace local_socket_test
}  // namespace drafter
