// The display's half of the pick query: an entity's display-list items in the current viewport handed to
// the input's candidate test (input/pick_query.h). Start-up installs it with PickListInstall.
#pragma once

namespace drafter {

void PickListInstall();

}  // namespace drafter
