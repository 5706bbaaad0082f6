// Task checks and channel signalling with fake task machinery: the record checks of the switch and call
// entries, and the signalling of each transport kind before the wait.
#include "ui/framework/task_checks.h"

#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "programming/channel/request_block.h"

namespace drafter {
namespace task_checks_test {
namespace {

struct Calls {
    int switches = 0, calls = 0, waits = 0;
    std::uint32_t* second = nullptr;
    std::uint32_t* first = nullptr;
    void* argument = nullptr;
    long a = 0, b = 0;
    int waitAnswer = 0;
};
Calls g_calls;

class TaskChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = Calls{};
        std::memset(area_, 0, sizeof area_);
        for (TaskRecord& r : area_) r.words[0] = kTaskMagic;
        TaskAreaSet(&area_[0], &area_[2]);
        TaskHooks hooks;
        hooks.taskSwitch = [](TaskRecord*, TaskRecord*) { return ++g_calls.switches, 41; };
        hooks.taskCall = [](std::uint32_t* second, std::uint32_t* first, void* argument) {
            ++g_calls.calls;
            g_calls.second = second;
            g_calls.first = first;
            g_calls.argument = argument;
            return 42;
        };
        hooks.channelWait = [](TaskChannel*, long a, long b) {
            ++g_calls.waits;
            g_calls.a = a;
            g_calls.b = b;
            return g_calls.waitAnswer;
        };
        saved_ = TaskHooksSet(hooks);
    }
    void TearDown() override {
        TaskHooksSet(saved_);
        TaskAreaSet(nullptr, nullptr);
    }
    TaskRecord area_[3];
    TaskRecord outside_{};
    TaskHooks saved_;
};

TEST_F(TaskChecksTest, RecordStatuses) {
    outside_.words[0] = kTaskMagic;
    TaskRecord& wrong = area_[1];
    wrong.words[0] = 0xDCA1;
    struct Case {
        const char* what;
        TaskRecord* record;
        int check;
        int switchStatus, switchResult;
        int callStatus, callResult;
    };
    const Case cases[] = {
        {"valid", &area_[0], kTaskValid, 0, 41, 0, 42},
        {"last of the area", &area_[2], kTaskValid, 0, 41, 0, 42},
        {"null", nullptr, kTaskNull, 1, 0, 1, 0},
        {"outside the area: the call still runs", &outside_, kTaskOutside, 1, 0, 0, 42},
        {"wrong magic", &wrong, kTaskWrongMagic, 1, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_calls = Calls{};
        EXPECT_EQ(c.check, TaskCheck(c.record));
        int status = -1;
        EXPECT_EQ(c.switchResult, TaskSwitchChecked(c.record, &area_[0], &status));
        EXPECT_EQ(c.switchStatus, status);
        EXPECT_EQ(c.switchResult ? 1 : 0, g_calls.switches);
        status = -1;
        int argument = 0;
        EXPECT_EQ(c.callResult, TaskCallChecked(c.record, &argument, &status));
        EXPECT_EQ(c.callStatus, status);
        EXPECT_EQ(c.callResult ? 1 : 0, g_calls.calls);
        if (c.callResult) {
            EXPECT_EQ(&c.record->words[11], g_calls.second);
            EXPECT_EQ(&c.record->words[4], g_calls.first);
            EXPECT_EQ(&argument, g_calls.argument);
        }
        // The status pointer may be null.
        EXPECT_EQ(c.switchResult, TaskSwitchChecked(c.record, &area_[0], nullptr));
        EXPECT_EQ(c.callResult, TaskCallChecked(c.record, nullptr, nullptr));
    }
}

TEST_F(TaskChecksTest, ChannelKinds) {
    // Kind 3's shared block: the request block.
    std::uint8_t* user = ChannelBlockCreate(1, kChannelBlockBuffer);
    ASSERT_NE(nullptr, user);
    const std::uint8_t* header = user - kChannelBlockHeader;
    const int event = eventfd(0, EFD_NONBLOCK);
    ASSERT_GE(event, 0);
    std::uint8_t foreign[128] = {};
    TaskRecord bad{};

    struct Case {
        const char* what;
        TaskChannel channel;
        int waitAnswer;
        int result;
        int waits;
    };
    const Case cases[] = {
        {"kind 2", {kChannelDirect, &area_[1], &area_[0], nullptr, 0, -1}, 0, 1, 1},
        {"kind 2, the wait fails", {kChannelDirect, &area_[1], &area_[0], nullptr, 0, -1}, 5, 0, 1},
        {"kind 2, a bad task", {kChannelDirect, &bad, &area_[0], nullptr, 0, -1}, 0, 0, 0},
        {"kind 3", {kChannelShared, nullptr, nullptr, user, 3, -1}, 0, 1, 1},
        {"kind 3, the bit already set", {kChannelShared, nullptr, nullptr, user, 3, -1}, 0, 0, 0},
        {"kind 3, not the open block", {kChannelShared, nullptr, nullptr, foreign + 68, 3, -1}, 0, 0, 0},
        {"kind 5", {kChannelEvents, nullptr, nullptr, nullptr, 0, event}, 0, 1, 1},
        {"kind 5, no event", {kChannelEvents, nullptr, nullptr, nullptr, 0, -1}, 0, 0, 0},
        {"kind 4: no wait", {4, nullptr, nullptr, nullptr, 0, -1}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_calls = Calls{};
        g_calls.waitAnswer = c.waitAnswer;
        TaskChannel channel = c.channel;
        EXPECT_EQ(c.result, ChannelSignalAndWait(&channel, 7, 8));
        EXPECT_EQ(c.waits, g_calls.waits);
        if (c.waits) {
            EXPECT_EQ(7, g_calls.a);
            EXPECT_EQ(8, g_calls.b);
        }
    }
    // Side 3's request bit is bit 2 of the table; the event was set once.
    EXPECT_EQ(0x04, header[4] & 0x04);
    std::uint64_t count = 0;
    EXPECT_EQ(static_cast<ssize_t>(sizeof count), read(event, &count, sizeof count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(0, ChannelSignalAndWait(nullptr, 0, 0));
    // Without the machinery no wait succeeds.
    TaskHooksSet(TaskHooks{});
    TaskChannel channel{kChannelEvents, nullptr, nullptr, nullptr, 0, event};
    EXPECT_EQ(0, ChannelSignalAndWait(&channel, 0, 0));
    close(event);
    ChannelBlockRelease(user);
}

}  // namespace
}  // namespace task_checks_test
}  // namespace drafter
