/*
 * Creates and destroys coroutine tasks and keeps the records behind them. Creation takes a record
 * from the instance, maps a stack, prepares a fiber on it and switches in at once, so the creator
 * gets control back only when the task first hands out a value. Destroyed records go on the
 * instance's free list instead of back to the allocator, and the next creation takes from that
 * list first. Record bounds and free list are changed without locking, so an instance belongs to
 * one thread.
 */
#include "programming/channel/tasks.h"

#include <new>

#include "foundation/fatal.h"
#include "foundation/memory.h"

namespace drafter {

namespace {

void SetError(int* error, int code) {
    if (error) *error = code;
}

// Compares addresses only, so callers can refuse a foreign pointer before reading its magic.
bool WithinBounds(const TaskInstance& instance, const Task* task) {
    return instance.lowest && task >= instance.lowest && task <= instance.highest;
}

// The begin routine of every task's stack: the task function, then (should it return) the exit trap.
void TaskEnter(void* argument) {
    auto* task = static_cast<Task*>(argument);
    task->function(task);
}

void TaskTrap(void* argument) {
    auto* task = static_cast<Task*>(argument);
    task->instance->exitTrap(task);
}

// A reused record still holds its old fields, which Create overwrites; it already lies within the
// bounds, so only a fresh allocation widens them.
Task* RecordTake(TaskInstance& instance) {
    if (Task* reused = instance.freeRecords) {
        instance.freeRecords = reused->nextFree;
        return reused;
    }
    void* memory = MemAlloc(sizeof(Task));
    if (!memory) return nullptr;
    auto* task = new (memory) Task{};
    if (!instance.lowest || task < instance.lowest) instance.lowest = task;
    if (!instance.highest || task > instance.highest) instance.highest = task;
    return task;
}

// Clearing the magic makes later checks refuse the record while its memory stays readable on the
// list.
void RecordGiveBack(TaskInstance& instance, Task* task) {
    task->magic = 0;
    task->nextFree = instance.freeRecords;
    instance.freeRecords = task;
}

std::intptr_t Create(TaskFunction function, std::size_t stackSize, void** stackBlock, std::intptr_t userData,
                     Task** out, int* error, TaskInstance& instance) {
    if (!out) {
        SetError(error, kTaskErrNoPlace);
        return 0;
    }
    *out = nullptr;
    if (!function) {
        SetError(error, kTaskErrNoFunction);
        return 0;
    }
    if (stackSize < kTaskStackMin) {
        SetError(error, kTaskErrStackSize);
        return 0;
    }
    // 1007 becomes 1000; the minimum is itself a multiple of 8, so rounding never goes below it.
    stackSize &= ~static_cast<std::size_t>(7);
    Task* task = RecordTake(instance);
    if (!task) {
        SetError(error, kTaskErrNoMemory);
        return 0;
    }
    // A request for 1000 runs on 65536 bytes, while stackSize still records 1000.
    const std::size_t used = stackSize < kTaskStackFloor ? kTaskStackFloor : stackSize;
    FiberStack stack;
    if (!FiberStackAllocate(used, &stack)) {
        // The record returns to the free list, but the widened bounds remain.
        RecordGiveBack(instance, task);
        SetError(error, kTaskErrNoMemory);
        return 0;
    }
    // The task's stack is the low bytes of the mapping, right above its guard page.
    FiberStack running = stack;
    running.high = stack.low + used;
    task->magic = kTaskRecordMagic;
    task->userData = userData;
    task->stackBlock = stack.low;
    task->caller = FiberContext{};
    task->stackStart = stack.low;
    task->stackEnd = running.high;
    task->stackSize = stackSize;
    task->stack = stack;
    task->function = function;
    task->instance = &instance;
    task->nextFree = nullptr;
    FiberPrepare(&task->context, running, &TaskEnter, task, &TaskTrap);
    *out = task;
    if (stackBlock) *stackBlock = stack.low;
    // Every output must be set before the switch, because the task's code runs before this
    // function returns.
    SetError(error, kTaskOk);
    return FiberSwitch(&task->caller, &task->context, reinterpret_cast<std::intptr_t>(task));
}

}  // namespace

std::intptr_t TaskCreate(TaskFunction function, std::size_t stackSize, std::intptr_t userData, Task** task,
                         int* error, TaskInstance& instance) {
    return Create(function, stackSize, nullptr, userData, task, error, instance);
}

std::intptr_t TaskCreate(TaskFunction function, std::size_t stackSize, void** stackBlock,
                         std::intptr_t userData, Task** task, int* error, TaskInstance& instance) {
    // Cleared first, so a failed creation leaves null here.
    if (stackBlock) *stackBlock = nullptr;
    return Create(function, stackSize, stackBlock, userData, task, error, instance);
}

int TaskDestroy(Task* task, TaskInstance& instance) {
    if (!task) return kTaskErrNull;
    // Bounds come before the magic, since reading the magic dereferences the pointer.
    if (!WithinBounds(instance, task)) return kTaskErrOutside;
    if (task->magic != kTaskRecordMagic) return kTaskErrMagic;
    FiberStackRelease(&task->stack);
    task->stackBlock = nullptr;
    task->stackStart = nullptr;
    task->stackEnd = nullptr;
    RecordGiveBack(instance, task);
    return kTaskOk;
}

// No instance is passed, so only the magic is checked and tasks of either instance are accepted.
std::intptr_t TaskUserData(Task* task, int* error) {
    if (!task) {
        SetError(error, kTaskErrNull);
        return 0;
    }
    if (task->magic != kTaskRecordMagic) {
        SetError(error, kTaskErrMagic);
        return 0;
    }
    SetError(error, kTaskOk);
    return task->userData;
}

void TaskExitTrap(Task*) {
    FatalReport("!A program task ended without handing control back");
}

void TaskExitTrapList(Task*) {
    FatalReport("!The list-language task ended without handing control back");
}

}  // namespace drafter
