// The interactive input's answer of which space is active, in its least form.
//
// The entity base asks PaperSpaceActive (database/entity_impl.h) whether an entity without a node belongs
// to paper space when it writes the tagged entity header. Until the paper layout exists the model space
// is always the active one. Start-up installs the answer with ActiveSpaceHooksInstall.
#pragma once

namespace drafter {

// 1 when the paper layout is the active space, else 0 (always 0 until the paper layout exists).
int PaperSpaceActiveAnswer();

// Installs PaperSpaceActiveAnswer into the entity base's hook.
void ActiveSpaceHooksInstall();

}  // namespace drafter
