// Checked entries into coroutine tasks, and the signalling of the other side of a request channel.
//
// The list-language interpreter and in-process applications run as coroutine tasks (programming/channel/
// tasks.h). Before the editor switches to a task, or a task hands control back, the task record is checked;
// a request handed to the other side of a channel link is posted by the link's transport kind and then
// waited for:
//
//     int status = 0;
//     TaskCheck(task);                               // 0 valid, 1 null, 2 outside the task area, 3 wrong magic
//     TaskSwitchChecked(task, value, &status);       // status 0 ran, 1 null, outside the area or wrong magic
//     TaskCallChecked(task, value, &status);         // inside task: status 0 ran, 1 null, 3 wrong magic
//     if (ChannelSignalAndWait(link)) ...            // the other side answered
//
// The checked switch and call are the tasks' own (TaskSwitch, TaskResume), the signal and wait the link's
// post and wait (ChannelClientPost). The task area is the program side's instance's: the records it handed
// out, from its lowest to its highest.
#pragma once

#include "programming/channel/link.h"
#include "programming/channel/tasks.h"

namespace drafter {

// Check statuses.
constexpr int kTaskValid = kTaskOk;
constexpr int kTaskNull = kTaskErrNull;
constexpr int kTaskOutside = kTaskErrOutside;
constexpr int kTaskWrongMagic = kTaskErrMagic;

// The status of task against the program side's task area and the record magic.
int TaskCheck(const Task* task);

}  // namespace drafter
