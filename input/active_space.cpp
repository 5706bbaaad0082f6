// The interactive input's answer of which space is active, in its least form.
#include "input/active_space.h"

#include "database/entity_impl.h"

namespace drafter {

int PaperSpaceActiveAnswer() {
    return 0;
}

void ActiveSpaceHooksInstall() {
    PaperSpaceActiveHookSet(&PaperSpaceActiveAnswer);
}

}  // namespace drafter
