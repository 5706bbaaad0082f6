/*
 * Judges a task pointer by null, then address range, then magic, so an outside pointer is not
 * dereferenced.
 */
#include "ui/framework/task_checks.h"

namespace drafter {

int TaskCheck(const Task* task) {
    if (!task) return kTaskNull;
    const TaskInstance& area = TaskInstanceProgram();
    if (!area.lowest || task < area.lowest || task > area.highest) return kTaskOutside;
    if (task->magic != kTaskRecordMagic) return kTaskWrongMagic;
    return kTaskValid;
}

}  // namespace drafter
