#include "app/undo_services.h"

#include "app/command_entry.h"
#include "app/session_loop.h"
#include "commands/view/view_changes.h"
#include "commands/view/view_regen.h"
#include "commands/view/viewport_settings.h"

#include "display/regen.h"
#include "display/undo_display.h"
#include "display/viewport.h"
#include "display/window_hooks.h"
#include "editing/undo_log.h"
#include "foundation/console.h"
#include "input/line_input.h"
#include "input/undo_input.h"

namespace drafter {

int UndoInputSourceFlagsAnswer() {
    // The command line's source in the undo log's bits.
    const unsigned source = InputStateGet().inputSource;
    if (source & kSourceScript) return kInputSourceScriptLine;
    if (source & (kSourceMacro | kSourceMacroTyped)) return kInputSourceMenu;
    return kInputSourceKeyboard;
}

int UndoScriptFlagsAnswer() {
    return ScriptState();
}

const char* UndoRunningCommandAnswer() {
    return SessionRunningCommandWord();
}

void UndoConsolePrint(const char* text) {
    for (const char* p = text; *p; ++p) ConsolePutChar(static_cast<unsigned char>(*p));
}

// The undo command reads its answers through the command line (the script, then the keyboard), as every
// command does: the prompt is shown, one line read and parsed against the keywords and the range.
UndoInputAnswer UndoLineAnswer(const char* prompt, const char* keywords, int low, int high, bool keywordOnly) {
    PromptShow(prompt, 0);
    const int status = InputReadLineStatus(kLineKindText);
    if (status == -4) return UndoInputAnswer{kUndoInputCancel, 0};
    InputStateGet().inputPending = 0;
    if (status == -1) return UndoInputAnswer{};
    UndoInputAnswer answer = UndoInputParse(InputStateGet().line, keywords, low, high);
    if (keywordOnly && answer.kind == kUndoInputNumber) answer.kind = kUndoInputCancel;
    return answer;
}
UndoInputAnswer UndoLineInteger(const char* prompt, const char* keywords, int low, int high) {
    return UndoLineAnswer(prompt, keywords, low, high, false);
}
UndoInputAnswer UndoLineKeyword(const char* prompt, const char* keywords) {
    return UndoLineAnswer(prompt, keywords, 1, 0, true);
}
int UndoLineYesNo(const char* prompt, int defaultYes) {
    const UndoInputAnswer answer = UndoLineKeyword(prompt, "Yes No");
    if (answer.kind == kUndoInputNone) return defaultYes ? 1 : 0;
    return answer.kind == kUndoInputKeyword && answer.value == 1 ? 1 : 0;
}

// An undone view change: the viewport shows the view it had before (its view history stays as recorded).
void UndoRestoreView(int number, const std::uint8_t* view) {
    Viewport* const saved = CurrentViewport;
    Viewport* const v = ViewportByNumber(number);
    if (!v) return;
    CurrentViewport = v;
    ViewRestoreSaved(view);
    ViewRefreshCurrentPaper();
    WindowViewportUpdate();
    CurrentViewport = saved;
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
    UndoDisplayHooks display = UndoDisplayViewportHooks();
    display.viewportRestoreView = &UndoRestoreView;
    UndoDisplayHooksInstall(display);
    UndoInputHooks input;
    input.getInteger = &UndoLineInteger;
    input.getKeyword = &UndoLineKeyword;
    input.askYesNo = &UndoLineYesNo;
    UndoInputHooksInstall(input);
    UndoLogInstall();
    // The viewport's settings are stored in the erased viewport entity.
    ViewportEraseSeamsSet(&ViewportEraseUndoViews, &ViewportSettingsToErasedEntity);
}

}  // namespace drafter
