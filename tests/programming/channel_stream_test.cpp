// The request channel end to end: the editor's end (input/request_channel.h) against the list-language end
// serving an echo, over each transport: continuation both ways, long texts both ways, byte strings, the end
// request, a peer killed mid-wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "input/request_channel.h"
#include "input/typed_values.h"
#include "programming/channel/link.h"
#include "programming/channel/request_block.h"
#include "programming/channel/server.h"

namespace drafter {
namespace {

// Requests of the echo.
constexpr int kOpEcho = 4;        // answer every record read, in order, with op 1
constexpr int kOpBytes = 50;      // answer record 0's short count of shorts, a 22-byte string, then short 7
constexpr int kOpHang = 60;       // never answer
constexpr int kEchoExit = 7;      // the echo's exit value

// One value as the echo read it.
struct Value {
    // ReadAll stores -1 here when a record cannot be read. Both sides store a long text as
    // kTypedText, so a text compares equal whichever way it travelled.
    int type;
    // The value of a short. For a type that is neither text nor short, ReadAll puts the chunk's
    // count here, which is how the byte string test gets its 22.
    int number;
    std::string text;
};

// Stops at the first put with a negative result; the values after it are not sent.
void WriteBack(ChannelServerStream& out, const std::vector<Value>& values) {
    for (const Value& v : values) {
        const int result = v.type == kTypedShort ? ChannelServerShortPut(out, v.number)
                                                 : ChannelServerTextPut(out, v.text.data(), v.text.size(), v.type);
        if (result < 0) return;
    }
}

// The list-language end: serves requests until op 0.
int EchoMain() {
    // For the task kind the link starts this function itself; for the others StartPeer calls it in
    // a forked child. The 1 returned for a failed open differs from kEchoExit, so an echo that
    // could not open is told from one that ended on op 0.
    ChannelServerSetup();
    ChannelLink link;
    if (!ChannelServerOpen(link, ChannelServerBuffer(), kChannelBufferWords)) return 1;
    for (;;) {
        ChannelServerExchange(link);
        const int op = ChannelServerOp(link);
        if (op == 0) break;
        // Blocks without an answer until a signal comes. The test's SIGKILL ends the process here,
        // so this side does not get to close the link.
        if (op == kOpHang) pause();
        ChannelServerStream in{&link};
        ChannelServerStream out{&link};
        if (op == kOpBytes) {
            // The count is taken out before the first put, because reading and answering work over
            // the same link.
            const int count = channel_bytes::Load<std::int16_t, std::uint16_t>(link.buffer + ChannelValueOffset(0));
            for (int i = 0; i < count; ++i) ChannelServerShortPut(out, 100 + i);
            std::uint8_t bytes[22];
            for (int i = 0; i < 22; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
            ChannelServerBytesPut(out, bytes, sizeof bytes);
            ChannelServerShortPut(out, 7);
            ChannelServerStreamEnd(out, 1);
            continue;
        }
        // The request is read up to its end mark before anything is written back, since both
        // streams share the link. Texts are copied into strings, so they stay valid after the
        // buffer is refilled and after ChannelServerStreamFree.
        std::vector<Value> values;
        for (;;) {
            const int index = ChannelServerRecordNext(in);
            if (index < 0) {
                // A failed read replaces what was collected with a single short -1. The echo cases
                // send 40, 9 and 5 values, so the test then fails at its size check.
                values.clear();
                values.push_back({kTypedShort, -1, {}});
                break;
            }
            // A record's type is the 16-bit word just before its value, hence the 2 bytes taken
            // off the offset.
            const int type = channel_bytes::Load<std::int16_t, std::uint16_t>(link.buffer + ChannelValueOffset(index) - 2);
            if (type == kTypedEnd) break;
            const std::uint8_t* value = link.buffer + ChannelValueOffset(index);
            // A long text is taken from the stream, which holds it with its length, and not from
            // the record's own value.
            if (type == kChannelTypeLongText) {
                values.push_back({kTypedText, 0, std::string(in.longText, in.longTextLength)});
            } else if (type == kTypedText) {
                values.push_back({kTypedText, 0, reinterpret_cast<const char*>(value)});
            } else {
                values.push_back({type, channel_bytes::Load<std::int16_t, std::uint16_t>(value), {}});
            }
        }
        ChannelServerStreamFree(in);
        WriteBack(out, values);
        ChannelServerStreamEnd(out, 1);
    }
    ChannelServerClose(link, kEchoExit);
    return kEchoExit;
}

// A text whose characters tell their position.
std::string Numbered(std::size_t length) {
    // Steps of 7 run through all 26 letters before one repeats, and each further row of 26 starts
    // one letter later: position 0 is A, 1 is H, 26 is (182 + 1) % 26 = 1, so B.
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
    return text;
}

// The parameter is the transport kind. The channel and the editor's link are shared by the whole
// process, so SetUp resets them and TearDown ends the link after each test.
class ChannelStream : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ChannelServerReset();
        ChannelReset(Ch());
        const int kind = GetParam();
        if (kind == kChannelKindTask) {
            // The echo is registered before the link opens, because a link of the task kind runs
            // the registered main.
            ChannelServerMainSet(&EchoMain);
            ASSERT_EQ(0, ChannelEditorLinkOpen("", kChannelKindTask, 1));
        } else {
            StartPeer(kind, &EchoMain);
        }
        Ch().connected = 1;
    }

    void TearDown() override {
        // The link is ended before the wait: waitpid blocks until the child exits, and an echo
        // still waiting for a request would not.
        ChannelEditorLinkEnd(Ch());
        if (peer_ > 0) waitpid(peer_, nullptr, 0);
    }

    static RequestChannel& Ch() { return RequestChannelMain(); }

    // The peer as a forked process serving main over the block.
    void StartPeer(int kind, int (*main)()) {
        // The block and the transport's ends are made before the fork, so the child starts with
        // copies of both.
        std::uint8_t* buffer = ChannelBlockCreate(1, kChannelBlockBuffer);
        ASSERT_NE(nullptr, buffer);
        Ch().buffer = buffer;
        ChannelLink& link = ChannelEditorLink();
        link = ChannelLink{};
        link.kind = kind;
        link.buffer = buffer;
        // The size is in bytes, two for each 16-bit word of the buffer.
        link.bufferSize = 2 * kChannelBufferWords;
        link.open = 1;
        ChannelPeerEnds ends;
        ASSERT_EQ(0, ChannelTransportPrepare(link, &ends));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child leaves through _exit on both paths, so it does not return into the test
            // runner or run the parent's exit handlers. Status 3 marks a failed attach, apart from
            // the echo's own 1 and 7.
            if (!ChannelServerAttachPeer(ends)) _exit(3);
            _exit(main());
        }
        peer_ = pid;
        // The editor lets the peer go at close; the test collects it itself.
        link.failureFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        ASSERT_EQ(0, ChannelStartWait(link, &ends));
        link.peerPresent = 1;
        ChannelEditorHooksInstall();
    }

    // Reads every record of the answer.
    std::vector<Value> ReadAll() {
        std::vector<Value> values;
        RequestChannel& ch = Ch();
        ch.cursor = 0;
        for (;;) {
            const int index = ChannelPopRecord(ch);
            if (index < 0) {
                // The type -1 matches no value a test sends, so a broken answer cannot pass for a
                // complete one.
                values.push_back({-1, 0, {}});
                return values;
            }
            TypedValue value;
            const int type = ChannelRecordToValue(ch, index, &value);
            if (type == kTypedEnd) return values;
            if (type == kChannelTypeLongText || type == kTypedText) {
                values.push_back({kTypedText, 0, value.value.text});
            } else if (type == kTypedShort) {
                values.push_back({type, value.value.int16, {}});
            } else {
                values.push_back({type, value.value.chunk.count, {}});
            }
        }
    }

    // Stays -1 for the task kind, which has no child to collect.
    pid_t peer_ = -1;
};

struct StreamCase {
    const char* what;
    std::vector<Value> values;
};

std::vector<Value> Shorts(int count) {
    std::vector<Value> values;
    // Gives -20, -17 and so on up to 97 for 40 values: distinct, and of both signs.
    for (int i = 0; i < count; ++i) values.push_back({kTypedShort, i * 3 - 20, {}});
    return values;
}

TEST_P(ChannelStream, ValuesComeBackAcrossBuffers) {
    std::vector<Value> mixed = Shorts(5);
    mixed.push_back({kTypedText, 0, Numbered(495)});
    mixed.push_back({kTypedShort, 9, {}});
    mixed.push_back({kTypedText, 0, Numbered(496)});
    mixed.push_back({kTypedText, 0, Numbered(30)});
    std::vector<Value> longs = {{kTypedShort, 1, {}}, {kTypedText, 0, Numbered(990)}, {kTypedShort, 2, {}},
                                {kTypedText, 0, Numbered(1200)}, {kTypedText, 0, "after"}};
    const StreamCase cases[] = {
        {"40 records: two continuations each way", Shorts(40)},
        {"texts of 495 and 496 characters open buffers of their own", mixed},
        {"long texts in chunks of 495 both ways", longs},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        RequestChannel& ch = Ch();
        // The cases are separate requests on one link, so each also shows that the one before left
        // both sides in step.
        ChannelClear(ch);
        for (const Value& v : c.values) {
            if (v.type == kTypedShort) {
                ASSERT_EQ(kTypedShort, ChannelPutShort(ch, v.number));
            } else {
                ASSERT_GE(ChannelPutText(ch, v.text.c_str()), 0);
            }
        }
        // A null value writes the end record, at which the echo stops reading.
        ASSERT_EQ(0, ChannelPutValue(ch, nullptr));
        ChannelOpSet(ch, kOpEcho);
        ASSERT_EQ(0, ChannelSendAndWait(ch));
        const std::vector<Value> back = ReadAll();
        // An assertion, because the loop below indexes both lists by the same position.
        ASSERT_EQ(c.values.size(), back.size());
        for (std::size_t i = 0; i < back.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.values[i].type, back[i].type);
            EXPECT_EQ(c.values[i].number, back[i].number);
            EXPECT_EQ(c.values[i].text, back[i].text);
        }
    }
}

TEST_P(ChannelStream, AByteStringAdvancesByTheReadersCount) {
    // 17 shorts: the string's two writer records still fit (17 + 2 = 19), it takes one, the short follows at
    // 18. 18 shorts: 18 + 2 passes 19, the string opens the next buffer.
    for (int before : {0, 17, 18}) {
        SCOPED_TRACE(before);
        RequestChannel& ch = Ch();
        ChannelClear(ch);
        ChannelOpSet(ch, kOpBytes);
        // Only the value is written, with no type word, since the echo reads this count straight
        // from record 0's value.
        ChannelPut16(ch, ChannelValueOffset(0), static_cast<std::int16_t>(before));
        ASSERT_EQ(0, ChannelSendAndWait(ch));
        const std::vector<Value> back = ReadAll();
        // The shorts, the string and the closing 7: for 17 that is 19 values, the string counting
        // once although its writer used two records.
        ASSERT_EQ(static_cast<std::size_t>(before + 2), back.size());
        EXPECT_EQ(22, back[before].number);
        EXPECT_EQ(kTypedShort, back[before + 1].type);
        EXPECT_EQ(7, back[before + 1].number);
    }
}

TEST_P(ChannelStream, EndClosesTheLinkAndLaterExchangesReturnAtOnce) {
    RequestChannel& ch = Ch();
    ChannelSendOp(ch, 0);
    EXPECT_EQ(1, ch.closed);
    EXPECT_EQ(0, ChannelEditorLink().peerPresent);
    if (GetParam() == kChannelKindTask) {
        EXPECT_EQ(kEchoExit, ChannelEditorLink().exitValue);
    }
    ChannelOpSet(ch, kOpEcho);
    EXPECT_EQ(-1, ChannelSendAndWait(ch));
    EXPECT_EQ(kChannelOpNoAnswer, ChannelOpGet(ch));
    EXPECT_EQ(0, ch.connected);
    if (peer_ > 0) {
        int status = 0;
        ASSERT_EQ(peer_, waitpid(peer_, &status, 0));
        // The child is already collected, so TearDown must not wait for it again.
        peer_ = -1;
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(kEchoExit, WEXITSTATUS(status));
    }
}

TEST_P(ChannelStream, ANegativeAnswerIsReadAsItsValue) {
    // The echo answers op 1; written as -1 by a peer it arrives as 1 all the same.
    RequestChannel& ch = Ch();
    ChannelClear(ch);
    ChannelPutShort(ch, 5);
    ChannelPutValue(ch, nullptr);
    // The request goes out as -4. The echo branch serves every op but 0, kOpHang and kOpBytes; the
    // check is on the op of the answer.
    ChannelOpSet(ch, -kOpEcho);
    ASSERT_EQ(0, ChannelSendAndWait(ch));
    EXPECT_EQ(1, ChannelOpGet(ch));
}

using ChannelPeerKilled = ChannelStream;

TEST_P(ChannelPeerKilled, AKilledPeerFailsTheWaitAndTheSessionGoesOn) {
    RequestChannel& ch = Ch();
    // The delay lets the main thread get into its wait before the peer dies. The pid is copied
    // into the thread.
    std::thread killer([pid = peer_] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(pid, SIGKILL);
    });
    ChannelClear(ch);
    ChannelOpSet(ch, kOpHang);
    EXPECT_EQ(-1, ChannelSendAndWait(ch));
    // Joined before the thread object goes out of scope, which would otherwise end the program.
    // The check before it is an EXPECT, so a failure there cannot skip the join.
    killer.join();
    EXPECT_EQ(kChannelOpNoAnswer, ChannelOpGet(ch));
    EXPECT_EQ(0, ch.connected);
    EXPECT_EQ(0, ChannelEditorLink().open);
    // Later exchanges fail at once.
    ChannelOpSet(ch, kOpEcho);
    EXPECT_EQ(-1, ChannelSendAndWait(ch));
}

// The alias gives this test a suite of its own, run only for the kinds with a forked child. With
// the task kind peer_ would be -1, and kill with -1 signals every process the user may signal.
INSTANTIATE_TEST_SUITE_P(Processes, ChannelPeerKilled, ::testing::Values(kChannelKindPolled, kChannelKindEvents),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(ChannelKindName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Kinds, ChannelStream,
                         ::testing::Values(kChannelKindTask, kChannelKindPolled, kChannelKindEvents),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(ChannelKindName(info.param));
                         });

}  // namespace
}  // namespace drafter
