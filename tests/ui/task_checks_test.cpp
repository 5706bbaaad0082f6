// Task checks and channel signalling on real task records and links: the record checks of the switch and
// call entries, and the post and wait of each transport kind.
#include "ui/framework/task_checks.h"

#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "programming/channel/request_block.h"

namespace drafter {
namespace task_checks_test {
namespace {

constexpr std::intptr_t kSwitchAnswer = 41;
constexpr std::intptr_t kCallArgument = 7;
constexpr std::intptr_t kCallAnswer = 43;

// What a worker does at its next entry: a checked call on a record from inside the task, or nothing.
struct Order {
    Task* record = nullptr;
    std::intptr_t argument = 0;
    int* status = nullptr;
    std::intptr_t result = -1;
};
int g_entries = 0;

// Counts each entry, runs the entry's order and hands kSwitchAnswer back to whoever switched in.
void Worker(Task* self) {
    std::intptr_t value = TaskResume(self, 0, nullptr);
    for (;;) {
        ++g_entries;
        if (auto* order = reinterpret_cast<Order*>(value))
            order->result = TaskCallChecked(order->record, order->argument, order->status);
        value = TaskResume(self, kSwitchAnswer, nullptr);
    }
}

class TaskChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_entries = 0;
        for (Task*& task : area_) {
            int error = -1;
            TaskCreate(&Worker, 64 * 1024, 0, &task, &error);
            ASSERT_EQ(kTaskOk, error);
        }
        // A record with the magic kept outside the program side's records.
        outside_.magic = kTaskRecordMagic;
    }
    void TearDown() override {
        for (Task* task : area_) {
            if (task) {
                EXPECT_EQ(kTaskOk, TaskDestroy(task));
            }
        }
    }
    // The record of ours that is the highest of the instance.
    Task* Highest() {
        Task* highest = area_[0];
        for (Task* task : area_)
            if (task > highest) highest = task;
        return highest;
    }
    // Runs TaskCallChecked(record, kCallArgument, status) inside a task that then gets kCallAnswer as the
    // call's result; answers the value the call handed out (0 when no call ran). A record of the area runs
    // it inside itself; the outside record inside area_[0], whose state the call saves into the outside
    // record (whose caller context is this function's).
    std::intptr_t CallFromInside(Task* record, int* status, Order* order) {
        *order = Order{record, kCallArgument, status, -1};
        const auto orderValue = reinterpret_cast<std::intptr_t>(order);
        if (record == &outside_) {
            const std::intptr_t out = TaskContextSwap(&outside_.caller, &area_[0]->context, orderValue);
            if (out != kCallArgument) return out;
            EXPECT_EQ(kSwitchAnswer, TaskContextSwap(&area_[0]->caller, &outside_.context, kCallAnswer));
            return out;
        }
        const std::intptr_t out = TaskSwitch(record, orderValue, nullptr);
        if (out == kCallArgument) {
            EXPECT_EQ(kSwitchAnswer, TaskSwitch(record, kCallAnswer, nullptr));
        }
        return out;
    }
    Task* area_[3] = {};
    Task outside_{};
};

TEST_F(TaskChecksTest, RecordStatuses) {
    Task* wrong = area_[1];
    struct Case {
        const char* what;
        Task* record;
        int check;
        int switchStatus;
        std::intptr_t switchResult;
        int callStatus;
        bool callRuns;
    };
    const Case cases[] = {
        {"valid", area_[0], kTaskValid, 0, kSwitchAnswer, 0, true},
        {"last of the area", Highest(), kTaskValid, 0, kSwitchAnswer, 0, true},
        {"null", nullptr, kTaskNull, 1, 0, 1, false},
        {"outside the area: the call still runs", &outside_, kTaskOutside, 1, 0, 0, true},
        {"wrong magic", wrong, kTaskWrongMagic, 1, 0, 3, false},
    };
    ASSERT_EQ(TaskInstanceProgram().highest, Highest());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.check == kTaskWrongMagic) wrong->magic = 0xDCA1;
        g_entries = 0;
        EXPECT_EQ(c.check, TaskCheck(c.record));
        int status = -1;
        EXPECT_EQ(c.switchResult, TaskSwitchChecked(c.record, 0, &status));
        EXPECT_EQ(c.switchStatus, status);
        EXPECT_EQ(c.switchResult ? 1 : 0, g_entries);
        // The call: it hands its argument out and passes the next value in back as its result.
        status = -1;
        if (c.callRuns) {
            Order order;
            EXPECT_EQ(kCallArgument, CallFromInside(c.record, &status, &order));
            EXPECT_EQ(kCallAnswer, order.result);
        } else {
            EXPECT_EQ(0, TaskCallChecked(c.record, kCallArgument, &status));
        }
        EXPECT_EQ(c.callStatus, status);
        // The status pointer may be null.
        EXPECT_EQ(c.switchResult, TaskSwitchChecked(c.record, 0, nullptr));
        if (c.callRuns) {
            Order order;
            EXPECT_EQ(kCallArgument, CallFromInside(c.record, nullptr, &order));
        } else {
            EXPECT_EQ(0, TaskCallChecked(c.record, kCallArgument, nullptr));
        }
        if (c.check == kTaskWrongMagic) wrong->magic = kTaskRecordMagic;
    }
}

// The list-language side's server task of a kind-2 link: counts each request it serves.
int g_served = 0;
void Server(Task* self) {
    TaskResume(self, 0, nullptr);
    for (;;) {
        ++g_served;
        TaskResume(self, 0, nullptr);
    }
}

TEST(TaskChannelTest, ChannelKinds) {
    // Kind 3's shared block: the request block; the peer's request bit for slot 3 is bit 2 of the table.
    std::uint8_t* user = ChannelBlockCreate(1, kChannelBlockBuffer);
    ASSERT_NE(nullptr, user);
    const std::uint8_t* header = user - kChannelBlockHeader;
    std::uint8_t foreign[kChannelBlockBuffer + kChannelBlockHeader] = {};
    // Kind 2's server task.
    Task* server = nullptr;
    int error = -1;
    TaskCreate(&Server, 64 * 1024, nullptr, 0, &server, &error);
    ASSERT_EQ(kTaskOk, error);
    Task destroyed{};  // a record with no magic, outside the list side's records

    enum Peer { kNone, kAnswers, kSilentGone, kBitSet };
    struct Case {
        const char* what;
        int kind;
        Task* task;
        std::uint8_t* buffer;
        Peer peer;
        int result;
        int served;  // the kind-2 server's turns; kinds 3, 5: the requests the peer saw (or the bit left set)
    };
    const Case cases[] = {
        {"kind 2", kChannelKindTask, server, user, kAnswers, 1, 1},
        {"kind 2, a bad task", kChannelKindTask, &destroyed, user, kAnswers, 0, 0},
        {"kind 3", kChannelKindPolled, nullptr, user, kAnswers, 1, 1},
        {"kind 3, the wait fails: the peer is gone", kChannelKindPolled, nullptr, user, kSilentGone, 0, 1},
        {"kind 3, the bit already set (and left so)", kChannelKindPolled, nullptr, user, kBitSet, 0, 1},
        {"kind 3, not the open block", kChannelKindPolled, nullptr, foreign + kChannelBlockHeader, kAnswers, 0, 0},
        {"kind 5", kChannelKindEvents, nullptr, user, kAnswers, 1, 1},
        {"kind 5, the wait fails: the peer is gone", kChannelKindEvents, nullptr, user, kSilentGone, 0, 1},
        {"kind 5, no event", kChannelKindEvents, nullptr, user, kNone, 0, 0},
        {"kind 4: no wait", kChannelKindMessage, nullptr, user, kAnswers, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_served = 0;
        ChannelLink link;
        link.open = 1;
        link.peerPresent = 1;
        link.buffer = c.buffer;
        link.kind = c.kind;
        link.peerTask = c.task;
        link.slot = 3;
        int events[2] = {-1, -1};
        int gone[2] = {-1, -1};
        std::atomic<int> seen{0};
        std::thread peer;
        if (c.kind == kChannelKindEvents && c.peer != kNone) {
            ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, events));
            link.eventFd = events[0];
            if (c.peer == kAnswers) {
                const char answer = 1;
                ASSERT_EQ(1, write(events[1], &answer, 1));
            } else {
                shutdown(events[1], SHUT_WR);  // the peer's end hangs up without answering
            }
        }
        if (c.kind == kChannelKindPolled) {
            ASSERT_EQ(0, pipe(gone));
            link.failureFd = gone[0];
            if (c.peer == kAnswers && c.buffer == user) {
                peer = std::thread([&] {
                    while (ChannelSignalTest(user, 3) != 1) sched_yield();
                    seen = header[4] & 0x04;
                    ChannelSignalClear(user, 3);
                });
            } else if (c.peer == kSilentGone) {
                close(gone[1]);  // the peer went: its end of the failure pipe is closed
                gone[1] = -1;
            } else if (c.peer == kBitSet) {
                ASSERT_EQ(1, ChannelSignalSet(user, 3));
            }
        }
        EXPECT_EQ(c.result, ChannelSignalAndWait(link));
        if (peer.joinable()) peer.join();
        if (c.kind == kChannelKindTask) {
            EXPECT_EQ(c.served, g_served);
        }
        if (c.kind == kChannelKindPolled && c.buffer == user) {
            const int requested = c.peer == kAnswers ? (seen == 0x04 ? 1 : 0) : ChannelSignalTest(user, 3);
            EXPECT_EQ(c.served, requested);
            ChannelSignalClear(user, 3);
        }
        if (events[1] >= 0) {
            // The peer's end received the request exactly once.
            char got[2] = {};
            EXPECT_EQ(c.served, static_cast<int>(recv(events[1], got, sizeof got, MSG_DONTWAIT) > 0 ? 1 : 0));
        }
        // A failed post or wait leaves the link closed with its peer absent.
        EXPECT_EQ(c.result, link.open);
        EXPECT_EQ(c.result, link.peerPresent);
        for (int fd : {events[0], events[1], gone[0], gone[1]})
            if (fd >= 0) close(fd);
    }
    // A link that is not open, or whose peer is absent, fails at once: the server is not entered.
    g_served = 0;
    ChannelLink closed;
    closed.kind = kChannelKindTask;
    closed.peerTask = server;
    EXPECT_EQ(0, ChannelSignalAndWait(closed));
    ChannelLink absent = closed;
    absent.open = 1;
    EXPECT_EQ(0, ChannelSignalAndWait(absent));
    EXPECT_EQ(0, g_served);
    EXPECT_EQ(kTaskOk, TaskDestroy(server, TaskInstanceList()));
    ChannelBlockRelease(user);
}

}  // namespace
}  // namespace task_checks_test
}  // namespace drafter
