#include "app/undo_services.h"

#include "app/session_loop.h"

#include "display/regen.h"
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
    return SessionRunningCommandWord();
}

void UndoConsolePrint(const char* text) {
    for (const char* p = text; *p; ++p) ConsolePutChar(static_cast<unsigned char>(*p));
}

// Erasing a viewport entity records the views for undo before its viewport leaves the display.
void ViewportEraseUndoViews(ApiObject*, int) {
    UndoRecordViews(0);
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
    // The viewport's settings stored in the erased viewport entity wait for the viewport sync of the
    // command layer (null: nothing is stored).
    ViewportEraseSeamsSet(&ViewportEraseUndoViews, nullptr);
}

}  // namespace drafter
