// The session's side of the interactive input: the settings record of the current space and the
// file-name prompt (app/services/file_name_prompt.h), with the script and command entry of command_entry.h
// bound into the input's services. Start-up installs them with InputSessionServicesInstall.
#pragma once

#include "app/command_entry.h"
#include "input/input_services.h"

namespace drafter {

// The settings record of the current space: one record for model space and one for the paper layout,
// registered as one undoable region by InputSessionServicesInstall.
SpaceSettingsRecord* SpaceSettings();
// Both records back to a new drawing's (no last point, text or polyline end, an empty previous-UCS
// history, elevation 0), the held text record freed: they belong to the drawing that ends.
void SpaceSettingsReset();

void InputSessionServicesInstall();

}  // namespace drafter
