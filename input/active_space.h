// The interactive input's answer of which space is active.
//
// The entity base asks PaperSpaceActive (database/entity/entity_impl.h) whether an entity without a node belongs
// to paper space when it writes the tagged entity header; the answer comes from the display's viewport
// list (input/input_services.h). Start-up installs the answer with ActiveSpaceHooksInstall.
#pragma once

namespace drafter {

// 1 when the paper layout is the active space (the viewport list is the paper layout's and the model-tile
// word is 0), else 0.
int PaperSpaceActiveAnswer();

// Installs PaperSpaceActiveAnswer into the entity base's hook.
void ActiveSpaceHooksInstall();

}  // namespace drafter
