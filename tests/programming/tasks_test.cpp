// Coroutine tasks: creation checks, values both ways, destroyed records, the exit trap.
#include "programming/channel/tasks.h"

#include <gtest/gtest.h>

namespace drafter {
namespace {

// Passes out its user data, then echoes every value it is given plus 1.
void Echo(Task* task) {
    std::intptr_t value = TaskResume(task, TaskUserData(task, nullptr), nullptr);
    for (;;) value = TaskResume(task, value + 1, nullptr);
}

void Returns(Task*) {}

struct CreateCase {
    const char* what;
    TaskFunction function;
    std::size_t size;
    bool outGiven;
    int error;
};

TEST(Tasks, CreateChecksInOrder) {
    const CreateCase cases[] = {
        {"no out pointer, no function, small stack", nullptr, 10, false, kTaskErrNoPlace},
        {"no function, small stack", nullptr, 10, true, kTaskErrNoFunction},
        {"999 bytes", &Echo, 999, true, kTaskErrStackSize},
        {"1000 bytes", &Echo, 1000, true, kTaskOk},
        {"1005 bytes", &Echo, 1005, true, kTaskOk},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.what);
        Task* task = reinterpret_cast<Task*>(1);
        int error = -1;
        const std::intptr_t first = TaskCreate(c.function, c.size, 77, c.outGiven ? &task : nullptr, &error);
        EXPECT_EQ(c.error, error);
        if (c.error != kTaskOk) {
            EXPECT_EQ(0, first);
            if (c.outGiven) {
                EXPECT_EQ(nullptr, task);
            }
            continue;
        }
        // The task ran at once: its first value out is the result.
        EXPECT_EQ(77, first);
        // 1005 is used as 1000.
        EXPECT_EQ(1000u, task->stackSize);
        EXPECT_EQ(0, TaskDestroy(task));
    }
}

TEST(Tasks, ValuesCrossBothWays) {
    Task* task = nullptr;
    int error = -1;
    ASSERT_EQ(5, TaskCreate(&Echo, 65536, 5, &task, &error));
    // The value given to TaskSwitch is what TaskResume answers inside; TaskResume's value comes out here.
    for (std::intptr_t v : {std::intptr_t{0}, std::intptr_t{41}, std::intptr_t{-7}, INTPTR_MAX - 1}) {
        EXPECT_EQ(v + 1, TaskSwitch(task, v, &error));
        EXPECT_EQ(kTaskOk, error);
    }
    // A pointer-sized value survives whole.
    const auto big = static_cast<std::intptr_t>(0x123456789ABCLL);
    EXPECT_EQ(big + 1, TaskSwitch(task, big, &error));
    EXPECT_EQ(0, TaskDestroy(task));
}

// Two tasks switching into each other nest: each returns to whoever switched into it.
Task* g_inner = nullptr;
void Outer(Task* task) {
    std::intptr_t value = TaskResume(task, 0, nullptr);
    for (;;) value = TaskResume(task, TaskSwitch(g_inner, value * 10, nullptr) + 1, nullptr);
}

TEST(Tasks, NestedSwitchesReturnToTheirCaller) {
    Task* outer = nullptr;
    int error = 0;
    TaskCreate(&Echo, 65536, 0, &g_inner, &error);
    TaskCreate(&Outer, 65536, 0, &outer, &error);
    EXPECT_EQ(32, TaskSwitch(outer, 3, &error));  // (3 x 10 + 1) + 1
    EXPECT_EQ(0, TaskDestroy(outer));
    EXPECT_EQ(0, TaskDestroy(g_inner));
}

TEST(Tasks, DestroyedAndForeignRecordsAreRefused) {
    Task* task = nullptr;
    int error = 0;
    TaskCreate(&Echo, 65536, 9, &task, &error);
    EXPECT_EQ(9, TaskUserData(task, &error));
    EXPECT_EQ(0, TaskDestroy(task));

    // A destroyed record keeps magic 0: switch 1, destroy 3, user data 3.
    EXPECT_EQ(0, TaskSwitch(task, 1, &error));
    EXPECT_EQ(kTaskErrNull, error);
    EXPECT_EQ(kTaskErrMagic, TaskDestroy(task));
    EXPECT_EQ(0, TaskUserData(task, &error));
    EXPECT_EQ(kTaskErrMagic, error);

    // A record outside the instance's bounds: switch 1, destroy 2; null: 1 everywhere.
    Task foreign{};
    foreign.magic = kTaskRecordMagic;
    Task* outside = &foreign;
    EXPECT_EQ(0, TaskSwitch(outside, 1, &error));
    EXPECT_EQ(kTaskErrNull, error);
    EXPECT_EQ(kTaskErrOutside, TaskDestroy(outside));
    EXPECT_EQ(kTaskErrNull, TaskDestroy(nullptr));
    EXPECT_EQ(0, TaskResume(nullptr, 0, &error));
    EXPECT_EQ(kTaskErrNull, error);

    // The program side's records are not the list side's.
    Task* again = nullptr;
    TaskCreate(&Echo, 65536, 4, &again, &error);
    EXPECT_EQ(kTaskErrOutside, TaskDestroy(again, TaskInstanceList()));
    EXPECT_EQ(0, TaskDestroy(again));
}

TEST(Tasks, ListSideCreateGivesTheStackBlock) {
    Task* task = nullptr;
    void* block = nullptr;
    int error = -1;
    EXPECT_EQ(3, TaskCreate(&Echo, 65536, &block, 3, &task, &error));
    EXPECT_EQ(kTaskOk, error);
    EXPECT_EQ(task->stackStart, block);
    EXPECT_EQ(8, TaskSwitch(task, 7, &error, TaskInstanceList()));
    EXPECT_EQ(0, TaskSwitch(task, 7, &error));  // not a program-side task
    EXPECT_EQ(kTaskErrNull, error);
    EXPECT_EQ(0, TaskDestroy(task, TaskInstanceList()));
}

TEST(TasksDeathTest, AReturningTaskFunctionEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Task* task = nullptr;
            int error = 0;
            TaskCreate(&Returns, 65536, 0, &task, &error);
        },
        ::testing::ExitedWithCode(1), "task ended");
}

}  // namespace
}  // namespace drafter
