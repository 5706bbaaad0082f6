#include "app/editing_services.h"

#include "app/support/temp_files.h"
#include "editing/editing_hooks.h"
#include "foundation/memory.h"
#include "input/input_services.h"

namespace drafter {

namespace editing_services_detail {
int g_modifiedWord = 0;
char* g_drawingBaseName = nullptr;
}  // namespace editing_services_detail

const char* AppDrawingBaseName() {
    return editing_services_detail::g_drawingBaseName ? editing_services_detail::g_drawingBaseName : "";
}
void DrawingBaseNameSet(const char* name) {
    StrDupInto(name, &editing_services_detail::g_drawingBaseName);
}

int DrawingModifiedWord() {
    return editing_services_detail::g_modifiedWord;
}
void DrawingModifiedWordClear() {
    editing_services_detail::g_modifiedWord = 0;
}

void EditingDrawingMarkModified(int kind) {
    editing_services_detail::g_modifiedWord |= kind;
}

void EditingServicesInstall() {
    EditingAppHooks hooks;
    hooks.tempFileOpenNamed = &AppTempFileOpenNamed;
    hooks.drawingMarkModified = &EditingDrawingMarkModified;
    hooks.inputFlushTypeahead = &InputFlushTypeahead;
    hooks.drawingBaseName = &AppDrawingBaseName;
    EditingAppHooksInstall(hooks);
}

}  // namespace drafter
