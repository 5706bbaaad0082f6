// The session's side of the dimensioning mode: the command stack, the transparent command runner, the command
// word check, the script's key check and the names-check option, installed for commands/dimensions/dim_mode.h.
#pragma once

namespace drafter {

// Installs the dimensioning mode's services (DimModeServicesSet).
void DimModeSessionInstall();

}  // namespace drafter
