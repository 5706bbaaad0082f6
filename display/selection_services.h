// The display's services to object selection (input/input_services.h): the highlighted selection, the
// previous and spare sets, the highlight setting, the size of a screen pixel in virtual pixels and the
// current viewport's window. Start-up installs them with SelectionServicesInstall.
#pragma once

namespace drafter {

void SelectionServicesInstall();

}  // namespace drafter
