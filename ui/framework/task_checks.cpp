#include "ui/framework/task_checks.h"

#include <sched.h>
#include <unistd.h>

#include "programming/channel/request_block.h"

namespace drafter {

namespace {

TaskHooks g_taskHooks;
const TaskRecord* g_areaLowest = nullptr;
const TaskRecord* g_areaHighest = nullptr;

void StatusOut(int* status, int value) {
    if (status) *status = value;
}

}  // namespace

TaskHooks TaskHooksSet(const TaskHooks& hooks) {
    const TaskHooks old = g_taskHooks;
    g_taskHooks = hooks;
    return old;
}

void TaskAreaSet(const TaskRecord* lowest, const TaskRecord* highest) {
    g_areaLowest = lowest;
    g_areaHighest = highest;
}

int TaskCheck(const TaskRecord* record) {
    if (!record) return kTaskNull;
    if (!g_areaLowest || record < g_areaLowest || record > g_areaHighest) return kTaskOutside;
    if (record->words[0] != kTaskMagic) return kTaskWrongMagic;
    return kTaskValid;
}

int TaskSwitchChecked(TaskRecord* record, TaskRecord* other, int* status) {
    if (TaskCheck(record) != kTaskValid) {
        StatusOut(status, kTaskNull);
        return 0;
    }
    StatusOut(status, kTaskValid);
    return g_taskHooks.taskSwitch ? g_taskHooks.taskSwitch(record, other) : 0;
}

int TaskCallChecked(TaskRecord* record, void* argument, int* status) {
    // The area is not tested here: a call may reach a task record kept elsewhere.
    if (!record || record->words[0] != kTaskMagic) {
        StatusOut(status, record ? kTaskWrongMagic : kTaskNull);
        return 0;
    }
    StatusOut(status, kTaskValid);
    return g_taskHooks.taskCall ? g_taskHooks.taskCall(&record->words[kTaskPartSecond],
                                                       &record->words[kTaskPartFirst], argument)
                                : 0;
}

int ChannelSignalAndWait(TaskChannel* channel, long a, long b) {
    if (!channel) return 0;
    switch (channel->kind) {
        case kChannelDirect: {
            int status = 0;
            (void)TaskSwitchChecked(channel->otherTask, channel->ownTask, &status);
            if (status != kTaskValid) return 0;
            break;
        }
        case kChannelShared:
            if (ChannelSignalSet(channel->sharedBlock, channel->otherSide) != 1) return 0;
            sched_yield();
            break;
        case kChannelEvents: {
            const std::uint64_t one = 1;
            if (channel->eventFd < 0 ||
                ::write(channel->eventFd, &one, sizeof one) != static_cast<ssize_t>(sizeof one))
                return 0;
            break;
        }
        default:
            return 0;
    }
    return g_taskHooks.channelWait && g_taskHooks.channelWait(channel, a, b) == 0 ? 1 : 0;
}

}  // namespace drafter
