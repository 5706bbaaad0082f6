/*
 * Connects the editing layer to the application's temporary files, change word, type-ahead flush
 * and drawing base name through one record of function pointers.
 */
#include "app/editing_services.h"

#include "app/change_marks.h"
#include "app/support/temp_files.h"
#include "editing/editing_hooks.h"
#include "foundation/memory.h"
#include "input/input_services.h"

namespace drafter {

namespace editing_services_detail {
char* g_drawingBaseName = nullptr;
}  // namespace editing_services_detail

const char* AppDrawingBaseName() {
    return editing_services_detail::g_drawingBaseName ? editing_services_detail::g_drawingBaseName : "";
}
void DrawingBaseNameSet(const char* name) {
    // The session's pointer is passed by address so that it receives the new copy; name stays the
    // caller's.
    StrDupInto(name, &editing_services_detail::g_drawingBaseName);
}

int DrawingModifiedWord() {
    // Bits above the low eight are masked off: 0x0104 answers 4.
    return ChangeWord() & 0xFF;
}
void DrawingModifiedWordClear() {
    ChangeWordMark(0);
}

void EditingServicesInstall() {
    EditingAppHooks hooks;
    hooks.tempFileOpenNamed = &AppTempFileOpenNamed;
    hooks.drawingMarkModified = &ChangeWordMark;
    hooks.inputFlushTypeahead = &InputFlushTypeahead;
    hooks.drawingBaseName = &AppDrawingBaseName;
    EditingAppHooksInstall(hooks);
}

}  // namespace drafter
