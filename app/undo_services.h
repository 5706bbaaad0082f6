// The application's least services for the undo log.
//
// The input-source flags are the command line's source in the undo log's bits (script line, menu or
// keyboard), the script flags
// the script's state word (command_entry.h); the running command is the session loop's, and the undo log
// prints on the console.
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
