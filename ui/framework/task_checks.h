// Checked entries into coroutine tasks, and the signalling of the other side of a request channel.
//
// The list-language interpreter and in-process applications run as coroutine tasks. Before the editor
// switches to a task or calls into one, the task record is checked (its magic, and for a switch that it lies
// in the task area); a request handed to the other side of a channel is signalled by the channel's transport
// kind and then waited for:
//
//     int status = 0;
//     TaskSwitchChecked(task, self, &status);      // status 0 ran, 1 null, 2 outside the area, 3 wrong magic
//     if (ChannelSignalAndWait(channel, a, b)) ... // the other side answered
//
// The task switch, the task call and the channel's wait step are the task machinery's (TaskHooksSet, which
// the request channel installs); without them a switch or call answers 0 and no wait succeeds.
#pragma once

#include <cstdint>

namespace drafter {

constexpr std::uint32_t kTaskMagic = 0xDCA0;

// Check statuses.
constexpr int kTaskValid = 0;
constexpr int kTaskNull = 1;
constexpr int kTaskOutside = 2;
constexpr int kTaskWrongMagic = 3;

// A task record: its first word the magic; the call entry passes the parts from its fifth and twelfth words.
constexpr int kTaskRecordWords = 16;
constexpr int kTaskPartFirst = 4;
constexpr int kTaskPartSecond = 11;
struct TaskRecord {
    std::uint32_t words[kTaskRecordWords];
};

// Channel transport kinds.
constexpr int kChannelDirect = 2;  // a direct switch to the other side's task
constexpr int kChannelShared = 3;  // a request bit in a shared-memory block, polled by the other side
constexpr int kChannelEvents = 5;  // two events
struct TaskChannel {
    int kind = 0;
    TaskRecord* otherTask = nullptr;      // kind 2
    TaskRecord* ownTask = nullptr;        // kind 2: the task switched from
    std::uint8_t* sharedBlock = nullptr;  // kind 3: the user area of the shared block
    int otherSide = 0;                    // kind 3: the other side's number (its request bit is side - 1)
    int eventFd = -1;                     // kind 5: the event the other side waits on
};

// The task machinery's operations.
struct TaskHooks {
    int (*taskSwitch)(TaskRecord* record, TaskRecord* other) = nullptr;
    int (*taskCall)(std::uint32_t* secondPart, std::uint32_t* firstPart, void* argument) = nullptr;
    int (*channelWait)(TaskChannel* channel, long a, long b) = nullptr;  // 0 when the answer arrived
};
// Installs the hooks (copied) → the previous ones.
TaskHooks TaskHooksSet(const TaskHooks& hooks);
// The task area: the lowest and highest record address a switch accepts (both null: no area, every
// switch is outside it).
void TaskAreaSet(const TaskRecord* lowest, const TaskRecord* highest);

int TaskCheck(const TaskRecord* record);
int TaskSwitchChecked(TaskRecord* record, TaskRecord* other, int* status);
int TaskCallChecked(TaskRecord* record, void* argument, int* status);
int ChannelSignalAndWait(TaskChannel* channel, long a, long b);

}  // namespace drafter
