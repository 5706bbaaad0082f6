#include "app/undo_services.h"

#include "display/undo_display.h"
#include "editing/undo_log.h"
#include "foundation/console.h"
#include "input/undo_input.h"

namespace drafter {

int UndoInputSourceFlagsAnswer() {
    return 0;
}

int UndoScriptFlagsAnswer() {
    return 0;
}

const char* UndoRunningCommandAnswer() {
    return "";
}

void UndoConsolePrint(const char* text) {
    for (const char* p = text; *p; ++p) ConsolePutChar(static_cast<unsigned char>(*p));
}

void UndoServicesInstall() {
    UndoAppHooks app;
    app.inputSourceFlags = &UndoInputSourceFlagsAnswer;
    app.scriptFlags = &UndoScriptFlagsAnswer;
    app.runningCommandName = &UndoRunningCommandAnswer;
    app.print = &UndoConsolePrint;
    UndoAppHooksInstall(app);
    UndoDisplayHooksInstall(UndoDisplayLeastHooks());
    UndoInputHooksInstall(UndoInputConsoleHooks());
    UndoLogInstall();
}

}  // namespace drafter
