// The command server: the callback's answer by transaction (type, topic, format, item), the disconnect of
// the watched conversation, execute strings into the command queue (brackets, nesting, quotes, an
// over-long command, an embedded zero), a full queue refusing a string whole, the drawing item's path,
// conversations through the message entry, the socket end to end in one process, and the idle time after
// which a silent client is closed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/drawing_operations.h"
#include "app/engine_startup.h"
#include "app/services/dde_server.h"
#include "devices/command_queue.h"
#include "foundation/path.h"
#include "platform/local_socket.h"
#include "platform/poll_watch.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace dde_server_test {

using testing_support::TempFolder;

// A text with its zero bytes, from a literal.
template <std::size_t N>
std::string S(const char (&text)[N]) {
    // N counts the terminator the compiler adds, so N - 1 drops that one and keeps the zeros
    // written in the literal. Building the string from a plain pointer would stop at the first
    // zero.
    return std::string(text, N - 1);
}

std::string Queued() {
    // Copies by length, because queued commands contain zeros. Peeking leaves the queue as it is.
    return std::string(CommandQueuePeek(), CommandQueueSize());
}

int Execute(const std::string& bytes) {
    // The data points into the string without copying it, so the string must live until the call
    // returns.
    DdeData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size())};
    return DdeExecute(&data);
}

// Fills the command queue so that room bytes are left.
void FillQueueLeaving(std::size_t room) {
    // Cleared first, so that the fill alone determines how much room is left; a room of 0 makes
    // the queue full.
    CommandQueueClear();
    const std::string fill(kCommandQueueMax - room, 'f');
    ASSERT_EQ(1, CommandQueueAdd(fill.data(), static_cast<int>(fill.size()), 0));
}

std::uint32_t ResultOf(const LocalMessage& reply) {
    // The result is the first four bytes, lowest first. A reply too short to hold one gives all
    // ones, which no test can mistake for 0 or 1.
    return reply.data.size() < 4 ? ~0u
                                 : static_cast<std::uint32_t>(reply.data[0] | (reply.data[1] << 8) |
                                                              (reply.data[2] << 16) | (reply.data[3] << 24));
}

// A client connected to the listening socket with its conversation opened → its descriptor.
int OpenClient() {
    // The caller owns the descriptor and has to close it.
    const int fd = LocalSocketConnect(DdeServerSocketPath());
    EXPECT_GE(fd, 0);
    LocalMessage open;
    open.type = kDdeTypeConnect;
    open.topic = kDdeTopicName;
    EXPECT_EQ(1, LocalMessageWrite(fd, open, 1000));
    // Client and server share this thread. The message waits in the socket until these rounds let
    // the server read it and write its reply, so reading the reply before them would just time
    // out.
    for (int i = 0; i < 10; ++i) PollWatchWait(-1, 10);
    LocalMessage reply;
    EXPECT_EQ(1, LocalMessageRead(fd, &reply, 1000));
    EXPECT_EQ(1u, ResultOf(reply));
    return fd;
}

// Sends one message and serves the socket until its reply comes → the reply (type 0 when none came).
LocalMessage Transact(int fd, std::uint16_t type, const char* item, const std::string& data) {
    // No topic is set: the conversation got its topic when it was opened.
    LocalMessage m;
    m.type = type;
    m.format = kDdeFormatText;
    m.item = item;
    m.data.assign(data.begin(), data.end());
    EXPECT_EQ(1, LocalMessageWrite(fd, m, 1000));
    for (int i = 0; i < 10; ++i) PollWatchWait(-1, 10);
    LocalMessage reply;
    if (LocalMessageRead(fd, &reply, 1000) != 1) return LocalMessage{};
    return reply;
}

// Queue and server state are process-wide, so both are cleared around each test. These tests call
// the server's functions directly and open no socket.
class DdeServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CommandQueueClear();
        ASSERT_EQ(1, DdeServerInit());
    }
    void TearDown() override {
        DdeServerStop();
        CommandQueueClear();
    }
};

TEST_F(DdeServerTest, TheCallbackAnswersByTypeTopicFormatAndItem) {
    const DdeServerState& s = DdeServerStateGet();
    const DdeString topic = s.topic.topic;
    const DdeString other = DdeStringHandleCreate("elsewhere");
    // Looks the string up without creating it, so the check below proves that the server
    // registered the item.
    const DdeString drawing = DdeStringFind("drawing");
    // This string has a handle but is no item of the topic, which separates an unknown item from
    // an unknown string.
    const DdeString missing = DdeStringHandleCreate("nothing");
    ASSERT_NE(0u, drawing);
    const std::string text = "[CIRCLE]";
    // Points into text, which must stay alive for the whole loop. The size leaves out the
    // terminating zero.
    DdeData data{reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size())};
    struct Case {
        const char* what;
        std::uint16_t type, format;
        DdeString topic, item;
        std::uintptr_t result;  // kAnyData: a data handle
    };
    // A data handle cannot be known beforehand, so this stands for any handle; the loop then asks
    // for non-zero and looks at the content.
    constexpr std::uintptr_t kAnyData = ~std::uintptr_t{0};
    // The row in capitals passes because topic names match without regard to case. Both execute
    // rows that are accepted queue CIRCLE, which the check after the loop counts.
    const Case cases[] = {
        {"connect to the topic", kDdeTypeConnect, 0, topic, 0, 1},
        {"connect to the topic, the topic's name in capitals", kDdeTypeConnect, 0, DdeStringHandleCreate("COMMANDS"), 0, 1},
        {"connect to another topic", kDdeTypeConnect, 0, other, 0, 0},
        {"wildcard connect", kDdeTypeWildConnect, 0, topic, 0, 0},
        {"execute", kDdeTypeExecute, kDdeFormatText, topic, 0, kDdeAck},
        {"execute, format 0", kDdeTypeExecute, 0, topic, 0, kDdeAck},
        {"execute in another format", kDdeTypeExecute, 2, topic, 0, 0},
        {"execute on another topic", kDdeTypeExecute, kDdeFormatText, other, 0, 0},
        {"request of the drawing", kDdeTypeRequest, kDdeFormatText, topic, drawing, kAnyData},
        {"request of an item the topic lacks", kDdeTypeRequest, kDdeFormatText, topic, missing, 0},
        {"poke of the drawing (the handler answers only requests)", kDdeTypePoke, kDdeFormatText, topic, drawing, 0},
        {"advise start of the drawing: a boolean class answers 1", 0x1030, kDdeFormatText, topic, drawing, 1},
        {"a type of no class", 0x0800, kDdeFormatText, topic, drawing, 0},
        {"connect confirm", kDdeTypeConnectConfirm, 7, other, 0, 0},
        {"disconnect", kDdeTypeDisconnect, 7, other, 0, 0},
    };
    for (const Case& c : cases) {
        // The same data goes with every type; the rows that do not execute must leave the queue
        // alone.
        const std::uintptr_t got = DdeCallback(c.type, c.format, 5, c.topic, c.item, &data, 0, 0);
        if (c.result == kAnyData) {
            ASSERT_NE(0u, got) << c.what;
            DdeData* answer = reinterpret_cast<DdeData*>(got);
            // The size of an answer includes its terminating zero.
            EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(answer->bytes)) + 1, answer->size) << c.what;
            // An answer belongs to whoever asked, so it is freed here.
            DdeDataHandleFree(answer);
        } else {
            EXPECT_EQ(c.result, got) << c.what;
        }
    }
    // Two executes were taken.
    EXPECT_EQ(S("CIRCLE\0CIRCLE\0"), Queued());
}

TEST_F(DdeServerTest, DisconnectingTheWatchedConversationSetsTheTransportFlag) {
    DdeServerState& s = DdeServerStateGet();
    // The confirm, not the connect, is what counts a conversation.
    for (std::uint32_t c : {11u, 12u}) DdeCallback(kDdeTypeConnectConfirm, 0, c, s.topic.topic, 0, nullptr, 0, 0);
    EXPECT_EQ(2, s.conversationCount);
    // The watched conversation is set by hand here, so that ending 11 and then 12 shows both
    // outcomes.
    s.watchedConversation = 12;
    DdeCallback(kDdeTypeDisconnect, 0, 11, s.topic.topic, 0, nullptr, 0, 0);
    // Ending a conversation that is not watched lowers the count and leaves the watch and the flag
    // as they were.
    EXPECT_EQ(1, s.conversationCount);
    EXPECT_EQ(12u, s.watchedConversation);
    EXPECT_EQ(0, s.transportDisconnected);
    DdeCallback(kDdeTypeDisconnect, 0, 12, s.topic.topic, 0, nullptr, 0, 0);
    EXPECT_EQ(0, s.conversationCount);
    // The watch is cleared as well, so it no longer names a conversation that has ended.
    EXPECT_EQ(0u, s.watchedConversation);
    EXPECT_EQ(1, s.transportDisconnected);
}

TEST_F(DdeServerTest, ExecuteStringsQueueTheirCommandsInOrder) {
    // Two lengths on either side of the command limit: 600 is dropped whole, 511 is kept together
    // with its zero.
    const std::string long600 = "[" + std::string(600, 'x') + "]";
    const std::string exact511 = "[" + std::string(511, 'y') + "]";
    struct Case {
        const char* what;
        // Brackets nest by depth. In [TEXT [a[b]] c] the depth goes 1, 2, 3, 2, 1, 0, and the
        // command ends at 0. A bracket inside quotes does not count, so a]b stays in one piece.
        std::string data;
        std::string queued;  // each bracketed command ends in its zero (read as Enter)
    } cases[] = {
        {"two commands", "[CIRCLE\n5,5\n3][END]", S("CIRCLE\n5,5\n3\0END\0")},
        {"blanks between commands", "[A]  \n [B] ", S("A\0B\0")},
        {"nested brackets", "[TEXT [a[b]] c][NEXT]", S("TEXT [a[b]] c\0NEXT\0")},
        {"a quoted ] belongs to the command", "[ECHO \"a]b\"][Z]", S("ECHO \"a]b\"\0Z\0")},
        {"600 characters: dropped whole, the next runs", long600 + "[AFTER]", S("AFTER\0")},
        {"511 characters: kept", exact511, std::string(511, 'y') + std::string(1, '\0')},
        {"an embedded zero ends the text", S("[ONE][TW\0O][THREE]"), S("ONE\0")},
        {"no closing bracket: dropped", "[ONE][TWO", S("ONE\0")},
        {"no leading [: the text once, as it stands", "LINE 0,0 [x]\n", "LINE 0,0 [x]\n"},
        {"no leading [ with a zero: up to the zero", S("AB\0CD"), "AB"},
        {"a zero first: nothing", S("\0[A]"), ""},
        {"empty brackets queue an Enter", "[]", S("\0")},
        {"size 0: ignored", "", ""},
    };
    for (const Case& c : cases) {
        // Each row starts from an empty queue, so the comparison sees just its own commands.
        CommandQueueClear();
        Execute(c.data);
        EXPECT_EQ(c.queued, Queued()) << c.what;
    }
}

// A string whose commands do not all fit the queue is refused whole: the execute answers 0, not the
// acknowledgement, and not one of its commands is queued (none cut short, none run without the others).
TEST_F(DdeServerTest, AFullQueueRefusesTheExecuteWhole) {
    const DdeString topic = DdeServerStateGet().topic.topic;
    struct Case {
        const char* what;
        // A bracketed command costs its length plus one zero: [X][YZ] needs 2 + 3 = 5 bytes, so 4
        // refuses both. Text without brackets gets no zero, so LINE needs 4.
        std::size_t room;  // bytes left in the queue
        std::string data;
        std::uintptr_t result;
        std::string added;  // what the queue gains
    } cases[] = {
        {"one command that just fits", 3, "[AB]", kDdeAck, S("AB\0")},
        {"one command a byte too long", 2, "[AB]", 0, ""},
        {"two commands that just fit", 5, "[X][YZ]", kDdeAck, S("X\0YZ\0")},
        {"the first fits, the second not: neither", 4, "[X][YZ]", 0, ""},
        {"text without brackets that fits", 4, "LINE", kDdeAck, "LINE"},
        {"text without brackets a byte too long", 3, "LINE", 0, ""},
        {"a full queue refuses even an Enter", 0, "[]", 0, ""},
        {"an empty string on a full queue: nothing to refuse", 0, "", kDdeAck, ""},
    };
    for (const Case& c : cases) {
        FillQueueLeaving(c.room);
        // Everything before this offset is filler; what follows it is what the row added.
        const std::size_t before = CommandQueueSize();
        DdeData data{reinterpret_cast<const std::uint8_t*>(c.data.data()), static_cast<std::uint32_t>(c.data.size())};
        EXPECT_EQ(c.result, DdeCallback(kDdeTypeExecute, kDdeFormatText, 5, topic, 0, &data, 0, 0)) << c.what;
        // Fatal, because the substring below needs a queue at least as long as it was before.
        ASSERT_EQ(before + c.added.size(), CommandQueueSize()) << c.what;
        EXPECT_EQ(c.added, Queued().substr(before)) << c.what;
    }
    // Once the editor has read what was queued, there is room again.
    FillQueueLeaving(0);
    // [AGAIN] needs six bytes, five letters and the zero. Reading six fillers below makes exactly
    // that room, and the same string is then taken.
    EXPECT_EQ(0, Execute("[AGAIN]"));
    for (int i = 0; i < 6; ++i) ASSERT_EQ('f', CommandQueueNextChar());
    EXPECT_EQ(1, Execute("[AGAIN]"));
}

// The drawing item answers the path the session has now, made full; before the first open, the drawing
// the program was started with.
TEST_F(DdeServerTest, TheDrawingItemAnswersTheCurrentDrawingsPath) {
    TempFolder folder;
    const std::string existing = folder.path.string() + "/plan.dfd";
    // An empty file is enough: its existence, not its content, decides whether the path is
    // resolved.
    std::FILE* f = std::fopen(existing.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof here));
    const DdeString topic = DdeServerStateGet().topic.topic;
    const DdeString drawing = DdeStringFind(kDdeItemDrawing);
    // Copied into a string, because the loop overwrites the session's own buffer.
    const std::string saved = DrawingOperation().path;
    // Used by the row whose session path is empty. The formatted write cuts the name at the size
    // of the array.
    std::snprintf(ProgramStartupState().drawingName, sizeof ProgramStartupState().drawingName, "%s", "first.dfd");
    struct Case {
        const char* what;
        std::string path;  // the session's current drawing
        // An existing file has its path resolved, so the "./" disappears. A file not yet written
        // cannot be resolved that way and still has to give a full path.
        std::string answer;
    } cases[] = {
        {"no drawing opened yet: the start-up name", "", std::string(here) + "/first.dfd"},
        {"a file that exists: resolved", folder.path.string() + "/./plan.dfd", existing},
        {"saved under another name, not written yet", folder.path.string() + "/renamed.dfd",
         folder.path.string() + "/renamed.dfd"},
        {"a relative name: from the current folder", "sub/new.dfd", std::string(here) + "/sub/new.dfd"},
    };
    for (const Case& c : cases) {
        // Sets the session's path just before asking, so an answer remembered from an earlier row
        // would show up as a mismatch.
        std::snprintf(DrawingOperation().path, sizeof DrawingOperation().path, "%s", c.path.c_str());
        const std::uintptr_t got = DdeCallback(kDdeTypeRequest, kDdeFormatText, 5, topic, drawing, nullptr, 0, 0);
        ASSERT_NE(0u, got) << c.what;
        DdeData* answer = reinterpret_cast<DdeData*>(got);
        EXPECT_EQ(c.answer, reinterpret_cast<const char*>(answer->bytes)) << c.what;
        EXPECT_EQ(c.answer.size() + 1, answer->size) << c.what;
        DdeDataHandleFree(answer);
    }
    // Session and start-up state belong to the whole process, so the old path goes back and the
    // start-up name is emptied.
    std::snprintf(DrawingOperation().path, sizeof DrawingOperation().path, "%s", saved.c_str());
    ProgramStartupState().drawingName[0] = '\0';
}

TEST(DdeServerIdle, TheSettingGivesTheIdleTime) {
    // Static, because a lambda without captures, as a plain function pointer needs, can use a
    // static local but not an automatic one.
    static const char* value = nullptr;
    SettingLookupSet([](const char* name) -> const char* {
        // Other settings look unset while this lookup is in place.
        return std::string(name) == kDdeIdleSetting ? value : nullptr;
    });
    struct Case {
        const char* value;
        // The setting is in minutes and the result in milliseconds: 2 gives 120000 and 0.01 gives
        // 600. Unset, empty and unreadable values fall back to ten minutes, while a negative one
        // becomes 0.
        int ms;
    } cases[] = {
        {nullptr, 600000}, {"", 600000}, {"2", 120000}, {"0.01", 600}, {"0", 0}, {"-3", 0}, {"soon", 600000},
    };
    for (const Case& c : cases) {
        value = c.value;
        EXPECT_EQ(c.ms, DdeServerIdleMsFromSetting()) << (c.value ? c.value : "(unset)");
    }
    // Takes the test's lookup out again, since it would otherwise stay in place for later tests.
    SettingLookupSet(nullptr);
}

TEST_F(DdeServerTest, TheBracketReaderNeverWritesPastItsBuffer) {
    // The first command is too long for every size tried, so the reader has to skip it and go on
    // to the second, which needs 20 characters and a zero.
    const std::string text = "[" + std::string(700, 'q') + "][" + std::string(20, 'r') + "]";
    // 21 is the exact fit for the second command, 8 and 1 are too small for it, and 4096 claims
    // more room than the reader's own limit.
    for (std::size_t size : {std::size_t{1}, std::size_t{8}, std::size_t{21}, kDdeCommandSize, std::size_t{4096}}) {
        // The 16 extra bytes stay marked with '#', so a write past the limit is caught inside
        // memory the test owns.
        std::vector<char> buffer(kDdeCommandSize + 16, '#');
        const char* cursor = text.c_str();
        const int got = DdeNextBracketCommand(&cursor, buffer.data(), size);
        // The smaller of the stated size and kDdeCommandSize holds; at 4096 the buffer really is
        // shorter than the size passed in.
        const std::size_t limit = std::min(size, kDdeCommandSize);
        for (std::size_t i = limit; i < buffer.size(); ++i) ASSERT_EQ('#', buffer[i]) << size << " at " << i;
        // 20 characters and the zero need a limit of at least 21.
        if (limit > 20) {
            EXPECT_EQ(1, got) << size;
            EXPECT_EQ(std::string(20, 'r'), buffer.data()) << size;
        } else {
            EXPECT_EQ(0, got) << size;
        }
        // The text is used up whether or not a command was found, so a caller looping on the
        // cursor comes to an end.
        EXPECT_EQ('\0', *cursor) << size;
    }
}

// Conversations as the socket serves them: the first message must open one on the topic.
TEST_F(DdeServerTest, ConversationsOpenOnTheTopicAndAnswerEachMessage) {
    auto message = [](std::uint16_t type, const char* topic, const char* item, const std::string& data) {
        LocalMessage m;
        m.type = type;
        m.format = kDdeFormatText;
        m.topic = topic;
        m.item = item;
        m.data.assign(data.begin(), data.end());
        return m;
    };
    // Decodes like ResultOf, but marks a short reply with -1.
    auto result = [](const LocalMessage& reply) {
        return reply.data.size() < 4 ? -1L
                                     : static_cast<long>(reply.data[0] | (reply.data[1] << 8) | (reply.data[2] << 16) |
                                                         (reply.data[3] << 24));
    };
    LocalMessage reply;
    // The return value says whether the conversation goes on, the reply what the client is told. A
    // refused connect gives 0 for both.
    EXPECT_EQ(0, DdeServeMessage(1, message(kDdeTypeConnect, "other", "", ""), &reply));
    EXPECT_EQ(0, result(reply));
    // Emptied before the next message, so an old result cannot pass for a new one.
    reply = {};
    EXPECT_EQ(0, DdeServeMessage(2, message(kDdeTypeConnect, "", "", ""), &reply));  // wildcard
    EXPECT_EQ(0, result(reply));
    reply = {};
    // Opens conversation 3, which the messages below rely on; they leave their topic empty.
    ASSERT_EQ(1, DdeServeMessage(3, message(kDdeTypeConnect, "commands", "drafter", ""), &reply));
    EXPECT_EQ(1, result(reply));
    EXPECT_EQ(1, DdeServerStateGet().conversationCount);
    reply = {};
    EXPECT_EQ(1, DdeServeMessage(3, message(kDdeTypeExecute, "", "", "[CIRCLE]"), &reply));
    EXPECT_EQ(static_cast<long>(kDdeAck), result(reply));
    reply = {};
    EXPECT_EQ(1, DdeServeMessage(3, message(kDdeTypeRequest, "", "drawing", ""), &reply));
    EXPECT_EQ(1, result(reply));
    reply = {};
    // An unknown item gets result 0 but a return of 1: a failed request does not end the
    // conversation.
    EXPECT_EQ(1, DdeServeMessage(3, message(kDdeTypeRequest, "", "no such item", ""), &reply));
    EXPECT_EQ(0, result(reply));
    EXPECT_EQ(S("CIRCLE\0"), Queued());
    DdeConversationEnd(3);
    EXPECT_EQ(0, DdeServerStateGet().conversationCount);
}

TEST(DdeServerSocket, AClientOfTheSameUserDrivesTheQueue) {
    TempFolder folder;
    // This test does not use the fixture, so it clears the shared queue itself, here and at the
    // end.
    CommandQueueClear();
    // The test does not create this directory; starting the server has to.
    const std::string directory = folder.path.string() + "/drafter";
    // The number becomes the end of the socket's name, commands-3.
    ASSERT_EQ(1, DdeServerStartIn(directory.c_str(), 3));
    EXPECT_EQ(directory + "/commands-3", DdeServerSocketPath());
    const int fd = LocalSocketConnect(DdeServerSocketPath());
    ASSERT_GE(fd, 0);
    LocalMessage open;
    open.type = kDdeTypeConnect;
    open.topic = kDdeTopicName;
    LocalMessage execute;
    execute.type = kDdeTypeExecute;
    execute.format = kDdeFormatText;
    const std::string text = "[CIRCLE\n1,1\n2][END]";
    execute.data.assign(text.begin(), text.end());
    ASSERT_EQ(1, LocalMessageWrite(fd, open, 1000));
    // Both messages are written before the server runs at all, so it has to take two waiting
    // messages in their order.
    ASSERT_EQ(1, LocalMessageWrite(fd, execute, 1000));
    // Waits a second at most and stops as soon as something is queued.
    for (int i = 0; i < 50 && CommandQueueSize() == 0; ++i) PollWatchWait(-1, 20);
    EXPECT_EQ(S("CIRCLE\n1,1\n2\0END\0"), Queued());
    LocalMessage reply;
    // This first reply answers the connect and is read to get it out of the way; the second
    // belongs to the execute.
    ASSERT_EQ(1, LocalMessageRead(fd, &reply, 1000));
    ASSERT_EQ(1, LocalMessageRead(fd, &reply, 1000));
    EXPECT_EQ(kDdeTypeExecute, reply.type);
    // The acknowledgement 0x8000 with its lowest byte first.
    EXPECT_EQ(0x00, reply.data[0]);
    EXPECT_EQ(0x80, reply.data[1]);
    close(fd);
    DdeServerStop();
    // Stopping has to undo the start fully: the path is empty, the socket file is gone and no
    // descriptor is still watched.
    EXPECT_STREQ("", DdeServerSocketPath());
    EXPECT_NE(0, access((directory + "/commands-3").c_str(), F_OK));
    EXPECT_EQ(0, PollWatchCount());
    CommandQueueClear();
}

// The documents topic through the socket: refused until a server is installed; its requests answered at
// once, held in order while it is blocked (a full queue answered busy at once), delivered one at a time by
// unblocking and pushed to their client; a conversation's end drops what it had held and tells the server.
std::vector<std::uint32_t> g_documentsEnded;
int DocumentsEcho(std::uint32_t, const char* item, const std::uint8_t* data, std::size_t size,
                  std::vector<std::uint8_t>* answer) {
    answer->assign(data, data + size);
    return std::strcmp(item, "fail") == 0 ? 19 : 0;
}

TEST(DdeServerSocket, DocumentsRequestsWaitWhileBlockedAndArePushedWhenDelivered) {
    TempFolder folder;
    const std::string directory = folder.path.string() + "/drafter";
    ASSERT_EQ(1, DdeServerStartIn(directory.c_str(), 6));
    LocalMessage open;
    open.type = kDdeTypeConnect;
    open.topic = kDdeTopicDocuments;
    LocalMessage reply;
    // Not const: this first connection is refused and closed, and the variable is used again for
    // the one that succeeds.
    int fd = LocalSocketConnect(DdeServerSocketPath());
    ASSERT_EQ(1, LocalMessageWrite(fd, open, 1000));
    for (int i = 0; i < 10; ++i) PollWatchWait(-1, 10);
    ASSERT_EQ(1, LocalMessageRead(fd, &reply, 1000));
    EXPECT_EQ(0u, ResultOf(reply)) << "no documents server yet";
    close(fd);
    DdeDocumentsServer server;
    server.call = &DocumentsEcho;
    server.ended = [](std::uint32_t conversation) { g_documentsEnded.push_back(conversation); };
    // The former server is kept and installed again at the end, because the setting is shared.
    const DdeDocumentsServer old = DdeDocumentsServerSet(server);
    g_documentsEnded.clear();
    fd = LocalSocketConnect(DdeServerSocketPath());
    ASSERT_EQ(1, LocalMessageWrite(fd, open, 1000));
    for (int i = 0; i < 10; ++i) PollWatchWait(-1, 10);
    ASSERT_EQ(1, LocalMessageRead(fd, &reply, 1000));
    ASSERT_EQ(1u, ResultOf(reply));
    reply = Transact(fd, kDdeTypeRequest, "call", "abc");
    EXPECT_EQ("call", reply.item);
    // A documents reply carries the four status bytes first and the server's answer after them.
    EXPECT_EQ(S("\0\0\0\0abc"), std::string(reply.data.begin(), reply.data.end()));
    reply = Transact(fd, kDdeTypeExecute, "call", "abc");
    // The echo returns 0 for "call", so this 19 comes from the refusal of the execute and not from
    // the echo.
    EXPECT_EQ(19u, ResultOf(reply)) << "only requests";
    // Blocked: held in order, no reply; one more than the queue holds is busy at once.
    DdeDocumentsBlock();
    for (std::size_t i = 0; i < kDdeHeldMax; ++i) {
        LocalMessage m;
        m.type = kDdeTypeRequest;
        // The first held request is marked "fail", so its item and status show that delivery
        // starts with the oldest.
        m.item = i == 0 ? "fail" : "call";
        m.data.push_back(static_cast<std::uint8_t>(i));
        ASSERT_EQ(1, LocalMessageWrite(fd, m, 1000));
    }
    // Writing does not make them held: the server first has to read them from the socket. The loop
    // ends early once all have arrived.
    for (int i = 0; i < 50 && DdeDocumentsHeldCount() < kDdeHeldMax; ++i) PollWatchWait(-1, 10);
    ASSERT_EQ(kDdeHeldMax, DdeDocumentsHeldCount());
    // The busy answer overtakes the held requests, which have had no reply yet.
    reply = Transact(fd, kDdeTypeRequest, "late", "");
    EXPECT_EQ("late", reply.item);
    EXPECT_EQ(kDdeStatusBusy, ResultOf(reply));
    int more = 0;
    // One call delivers one request, and more = 1 reports that others still wait.
    EXPECT_EQ(1, DdeDocumentsUnblock(&more));
    EXPECT_EQ(1, more);
    EXPECT_EQ(0, DdeDocumentsBlocked());
    // Read without another round of polling, because the reply was already sent during the
    // unblocking.
    ASSERT_EQ(1, LocalMessageRead(fd, &reply, 1000));
    EXPECT_EQ("fail", reply.item);
    EXPECT_EQ(19u, ResultOf(reply));
    // The conversation's end drops the rest and tells the server; nothing is pushed to it any more.
    close(fd);
    // The server notices the closed socket when it polls, so the end is not known before these
    // rounds.
    for (int i = 0; i < 50 && g_documentsEnded.empty(); ++i) PollWatchWait(-1, 10);
    ASSERT_EQ(1u, g_documentsEnded.size());
    EXPECT_EQ(0u, DdeDocumentsHeldCount());
    LocalMessage notice;
    notice.type = kDdeTypeNotice;
    // Pushing to a conversation that has ended answers 0, so a late notice is reported as
    // undelivered.
    EXPECT_EQ(0, DdePush(g_documentsEnded[0], notice)) << "the conversation is gone";
    DdeDocumentsServerSet(old);
    DdeServerStop();
}

// Through the socket: a client whose commands the full queue cannot take is told so (result 0), and its
// next string is taken once there is room.
TEST(DdeServerSocket, AClientIsRefusedWhenTheQueueIsFull) {
    TempFolder folder;
    const std::string directory = folder.path.string() + "/drafter";
    ASSERT_EQ(1, DdeServerStartIn(directory.c_str(), 4));
    const int fd = OpenClient();
    // [END] needs four bytes, one more than its letters, and two are left.
    FillQueueLeaving(2);
    LocalMessage reply = Transact(fd, kDdeTypeExecute, "", "[END]");
    // Checks that a reply came at all: without one the type would be 0, and a refusal could not be
    // told from silence.
    ASSERT_EQ(kDdeTypeExecute, reply.type);
    EXPECT_EQ(0u, ResultOf(reply));
    // The queue is as long as before, so no part of the refused command went in.
    EXPECT_EQ(kCommandQueueMax - 2, CommandQueueSize());
    CommandQueueClear();
    reply = Transact(fd, kDdeTypeExecute, "", "[END]");
    EXPECT_EQ(static_cast<std::uint32_t>(kDdeAck), ResultOf(reply));
    EXPECT_EQ(S("END\0"), Queued());
    close(fd);
    DdeServerStop();
    CommandQueueClear();
}

// A client that opens its conversation and says nothing more is closed after the idle time, its
// conversation ended; one that keeps asking stays.
TEST(DdeServerSocket, ASilentClientIsClosedAfterTheIdleTime) {
    TempFolder folder;
    const std::string directory = folder.path.string() + "/drafter";
    ASSERT_EQ(1, DdeServerStartIn(directory.c_str(), 5));
    // Shortened so that the test can outlast it: the loop below runs for 1400 ms, well past 800.
    DdeServerSetIdleTime(800);
    const int silent = OpenClient();
    const int asking = OpenClient();
    EXPECT_EQ(2, DdeServerStateGet().conversationCount);
    // The requests do two things: they keep their own client active, and their polling rounds give
    // the server the chance to close the silent one.
    for (const std::int64_t start = PollWatchClockMs(); PollWatchClockMs() - start < 1400;) {
        const LocalMessage reply = Transact(asking, kDdeTypeRequest, kDdeItemDrawing, "");
        ASSERT_EQ(kDdeTypeRequest, reply.type);
    }
    EXPECT_EQ(1, DdeServerStateGet().conversationCount);
    LocalMessage none;
    // A result of 0 is the closed connection; a message would have given 1.
    EXPECT_EQ(0, LocalMessageRead(silent, &none, 1000));  // closed by the server
    close(silent);
    close(asking);
    DdeServerStop();
}

TEST(DdeServerSocket, AnOpenDirectoryKeepsTheServerOff) {
    TempFolder folder;
    const std::string directory = folder.path.string() + "/drafter";
    ASSERT_EQ(0, mkdir(directory.c_str(), 0700));
    // The mode is set separately because mkdir filters its mode through the umask, while chmod
    // applies 0777 as given. The directory is then writable by other users, and the start has to
    // fail.
    ASSERT_EQ(0, chmod(directory.c_str(), 0777));
    // The refusal is told on standard output, so the output is captured to check that the user is
    // informed.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, DdeServerStartIn(directory.c_str(), 1));
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, shown.find("cannot use")) << shown;
    // A refused start leaves nothing half open: no socket path, no watched descriptor and no
    // registration.
    EXPECT_STREQ("", DdeServerSocketPath());
    EXPECT_EQ(0, PollWatchCount());
    EXPECT_EQ(0, DdeServerStateGet().registered);
}

}  // namespace dde_server_test
}  // namespace drafter
