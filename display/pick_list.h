// The display's half of the pick query and of object selection: an entity's display-list items in the
// current viewport handed to the input's candidate test (input/pick_query.h), and the selection services
// (input/input_services.h: the highlighted selection, the previous set, the pixel sizes). Start-up installs
// both with PickListInstall.
#pragma once

namespace drafter {

void PickListInstall();

}  // namespace drafter
