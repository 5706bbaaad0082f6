// The session's side of the interactive input: the settings record of the current space and the
// file-name prompt, with the script and command entry of command_entry.h bound into the input's services.
//
// No file dialog exists yet, so the file-name prompt answers -10 and the
// name is read from the command line. Start-up installs them with InputSessionServicesInstall.
#pragma once

#include "app/command_entry.h"
#include "input/input_services.h"

namespace drafter {

// The settings record of the current space: one record for model space and one for the paper layout,
// registered as one undoable region by InputSessionServicesInstall.
SpaceSettingsRecord* SpaceSettings();

// The file dialog: none yet, so -10.
int FileNamePrompt(const char* title, const char* defaultName, char* out, int size, int* flags);

void InputSessionServicesInstall();

}  // namespace drafter
