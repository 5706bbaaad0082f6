// The application's least services for the undo log.
//
// Until the command line and the script runner exist, every command line counts as typed (no input-source
// bits), no script runs, no command is named as running, and the undo log prints on the console.
// UndoServicesInstall installs them with the display's and the input's least forms and binds the log to
// the object layer; ProgramStart calls it.
#pragma once

namespace drafter {

int UndoInputSourceFlagsAnswer();
int UndoScriptFlagsAnswer();
const char* UndoRunningCommandAnswer();  // the running command's word (session_loop.h)
void UndoConsolePrint(const char* text);

void UndoServicesInstall();

}  // namespace drafter
