// The session's services for the older-format conversion command.
#include "app/older_format_services.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/editing_services.h"
#include "database/core/fixed_names.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/older_format/older_format_command.h"
#include "foundation/path.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace drafter {

namespace older_format_services_detail {

int ReadLine(const char* prompt, char* out, int size) {
    char text[256];
    std::snprintf(text, sizeof text, "%s: ", prompt ? prompt : "");
    PromptShow(text, 0);
    const int status = InputReadLineStatus(kLineKindText);
    if (status == 0 && out && size > 0) {
        std::strncpy(out, InputStateGet().line, static_cast<std::size_t>(size) - 1);
        out[size - 1] = '\0';
    }
    return status;
}

int ConfirmationLevel() {
    const char* value = SettingLookup("ConfirmationLevel");
    return value ? std::atoi(value) : 0;
}

// Only with a current viewport: a session without display (a batch run, a fuzz run) has none.
void ViewMatrixRebuild() {
    if (CurrentViewport) static_cast<void>(ViewportBuildViewMatrix());
}

// The older-format drawing is asked for with its own extension.
int OlderFileNamePrompt(const char* prompt, const char* defaultName, char* out, int size, int* flags) {
    return InputFileNamePrompt(prompt, defaultName, kOlderDrawingExtension, out, size, flags);
}

}  // namespace older_format_services_detail

using namespace older_format_services_detail;

void OlderFormatServicesInstall() {
    OlderFormatSessionHooks hooks;
    hooks.fileNamePrompt = &OlderFileNamePrompt;
    hooks.readLine = &ReadLine;
    hooks.confirmationLevel = &ConfirmationLevel;
    hooks.drawingNameSet = &DrawingBaseNameSet;
    hooks.viewMatrixRebuild = &ViewMatrixRebuild;
    OlderFormatSessionHooksInstall(hooks);
}

}  // namespace drafter
