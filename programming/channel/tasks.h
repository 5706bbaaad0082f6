// Coroutine tasks: functions that run on stacks of their own on the creating thread.
//
// Control passes between a task and whoever switched into it only by explicit switches, each carrying one
// pointer-sized value. TaskCreate enters the new task at once and answers the first value the task passes
// out; TaskSwitch continues a suspended task; inside the task TaskResume hands control back. A task function
// must never return: the instance's exit trap ends the process when one does.
//
//     void Server(Task* task) {
//         std::intptr_t request = TaskResume(task, 0, nullptr);          // ready
//         for (;;) request = TaskResume(task, Serve(request), nullptr);
//     }
//     Task* task = nullptr; int error = 0;
//     TaskCreate(&Server, 65536, 0, &task, &error);
//     std::intptr_t answer = TaskSwitch(task, request, &error);
//
// Two instances exist, one for the program side and one for the list-language side; each keeps the bounds
// of the task records it handed out and its own exit trap. A record is valid for an instance when it lies
// within those bounds and carries the magic. Destroyed records keep magic 0 and are reused by the next
// TaskCreate of the instance, so a stale task pointer is refused without reading freed memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fiber.h"

namespace drafter {

// ---- Records ---------------------------------------------------------------------------------------------

constexpr std::uintptr_t kTaskRecordMagic = 0xDCA0;
constexpr std::size_t kTaskStackMin = 1000;
// 64-bit: the stack a task actually runs on is at least this large, whatever size it asked for; the
// library calls a task makes (the dynamic linker's lazy binding saves the whole vector register file, the
// sanitizers keep frames of their own) need far more than a 32-bit task's 1000 bytes.
constexpr std::size_t kTaskStackFloor = 64 * 1024;

// Error codes (through the optional out-parameter; 0 = success).
constexpr int kTaskOk = 0;
constexpr int kTaskErrNull = 1;       // null task (TaskSwitch: also outside the bounds or a bad magic)
constexpr int kTaskErrOutside = 2;    // outside the instance's bounds (TaskDestroy)
constexpr int kTaskErrMagic = 3;      // bad magic
constexpr int kTaskErrStackSize = 4;  // stack size below kTaskStackMin
constexpr int kTaskErrNoFunction = 5;
constexpr int kTaskErrNoMemory = 6;   // no memory for the record or the stack
constexpr int kTaskErrNoPlace = 7;    // null out-pointer for the new task

struct Task;
using TaskFunction = void (*)(Task* task);

// One task. The fields are pointer-sized (the values crossing a switch are too).
struct Task {
    std::uintptr_t magic;    // kTaskRecordMagic while valid, 0 once destroyed
    std::intptr_t userData;  // the value given at creation
    void* stackBlock;        // the stack's low end
    FiberContext caller;     // whoever last switched in, while the task runs
    FiberContext context;    // the task itself, while it is switched out
    std::uint8_t* stackEnd;    // the stack's high end
    std::uint8_t* stackStart;  // the stack's low end
    std::size_t stackSize;     // the size asked for, rounded down to a multiple of 8
    FiberStack stack;          // the mapping behind the stack
    TaskFunction function;
    struct TaskInstance* instance;  // the instance that made it (its exit trap)
    Task* nextFree;  // the instance's list of destroyed records
};

// One instance of the facility.
struct TaskInstance {
    const Task* lowest = nullptr;   // the lowest record handed out
    const Task* highest = nullptr;  // the highest record handed out
    void (*exitTrap)(Task* task) = nullptr;
    Task* freeRecords = nullptr;    // destroyed records, reused first
};
// The program side's exit trap: a task function returned, which no caller can recover from (FatalReport).
[[noreturn]] void TaskExitTrap(Task* task);
// The list-language side's exit trap.
[[noreturn]] void TaskExitTrapList(Task* task);

namespace task_detail {
inline TaskInstance g_programTasks{nullptr, nullptr, &TaskExitTrap, nullptr};
inline TaskInstance g_listTasks{nullptr, nullptr, &TaskExitTrapList, nullptr};
}  // namespace task_detail
// The program side's instance and the list-language side's.
inline TaskInstance& TaskInstanceProgram() {
    return task_detail::g_programTasks;
}
inline TaskInstance& TaskInstanceList() {
    return task_detail::g_listTasks;
}

// ---- Operations ------------------------------------------------------------------------------------------

// Checks in order: out task given (7), function given (5), stack size >= 1000 (4); rounds the size down to a
// multiple of 8, takes a record (6 when none) and a stack (6), fills the record, stores it in *task and
// enters it at once. Answers the value the task passes at its first switch out (error 0); on failure *task
// is null (when given) and the result 0.
std::intptr_t TaskCreate(TaskFunction function, std::size_t stackSize, std::intptr_t userData, Task** task,
                         int* error, TaskInstance& instance = TaskInstanceProgram());
// The list-language side's form: as TaskCreate on its instance, *stackBlock receiving the stack's low end.
std::intptr_t TaskCreate(TaskFunction function, std::size_t stackSize, void** stackBlock,
                         std::intptr_t userData, Task** task, int* error,
                         TaskInstance& instance = TaskInstanceList());
// Continues task (valid for the instance; else error 1 and 0) with value as the result of its last
// TaskResume; answers the value it passes back at its next switch out. Inline, as TaskResume: the switch
// then sits in the caller's own code (platform/fiber.h says why that matters).
inline std::intptr_t TaskSwitch(Task* task, std::intptr_t value, int* error,
                                TaskInstance& instance = TaskInstanceProgram()) {
    if (!task || !instance.lowest || task < instance.lowest || task > instance.highest || task->magic != kTaskRecordMagic) {
        if (error) *error = kTaskErrNull;
        return 0;
    }
    if (error) *error = kTaskOk;
    return FiberSwitch(&task->caller, &task->context, value);
}
// Inside task: hands value back to whoever switched in; answers the value of the next TaskSwitch into it.
// Errors: null 1, bad magic 3.
inline std::intptr_t TaskResume(Task* task, std::intptr_t value, int* error) {
    if (!task || task->magic != kTaskRecordMagic) {
        if (error) *error = task ? kTaskErrMagic : kTaskErrNull;
        return 0;
    }
    if (error) *error = kTaskOk;
    return FiberSwitch(&task->context, &task->caller, value);
}
// Ends a suspended task for good: null 1, outside the bounds 2, bad magic 3; else 0 (its stack is freed
// without unwinding). Never for the running task.
int TaskDestroy(Task* task, TaskInstance& instance = TaskInstanceProgram());
// The user data of a task with a good magic (error 0); null 1, bad magic 3, result 0.
std::intptr_t TaskUserData(Task* task, int* error);
// The primitive beneath every switch.
inline std::intptr_t TaskContextSwap(FiberContext* save, FiberContext* load, std::intptr_t value) {
    return FiberSwitch(save, load, value);
}
// The checked switch of the window side's task checks (ui/framework/task_checks.h): TaskSwitch on the
// program side's instance (status 1 for a null task, one outside the instance's records or a bad magic).
inline std::intptr_t TaskSwitchChecked(Task* task, std::intptr_t value, int* error) {
    return TaskSwitch(task, value, error);
}
// The checked call of the window side's task checks: from inside task, hands value to whoever switched in
// along the task's own two contexts (TaskResume: status 1 null, 3 bad magic; the bounds are not tested, so
// a record kept outside the instance's records with the magic still runs).
inline std::intptr_t TaskCallChecked(Task* task, std::intptr_t value, int* error) {
    return TaskResume(task, value, error);
}

}  // namespace drafter
