// The interactive input's answer of which space is active, in its least form.
#include "input/active_space.h"

#include "database/entity/entity_impl.h"
#include "input/input_services.h"

namespace drafter {

int PaperSpaceActiveAnswer() {
    // The viewport list is the paper layout's and no model tile is in front.
    return InputViewportListIsPaper() && InputModelTileWord() == 0 ? 1 : 0;
}

void ActiveSpaceHooksInstall() {
    PaperSpaceActiveHookSet(&PaperSpaceActiveAnswer);
}

}  // namespace drafter
