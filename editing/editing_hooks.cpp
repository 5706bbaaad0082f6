#include "editing/editing_hooks.h"

#include <utility>

namespace drafter {

std::int16_t ProgramErrorNumber = 0;

namespace editing_hooks_detail {
EditingAppHooks g_app;
EditingCommandHooks g_commands;
EditingInputHooks g_input;
EditingDisplayHooks g_display;
EditingProgrammingHooks g_programming;
}  // namespace editing_hooks_detail

using namespace editing_hooks_detail;

EditingAppHooks EditingAppHooksInstall(const EditingAppHooks& hooks) {
    return std::exchange(g_app, hooks);
}
const EditingAppHooks& EditingAppHooksGet() {
    return g_app;
}

void DrawingStateTreeRebuild() {
    if (g_app.drawingStateTreeRebuild) g_app.drawingStateTreeRebuild();
}
void DrawingStateTreeRelease() {
    if (g_app.drawingStateTreeRelease) g_app.drawingStateTreeRelease();
}
void DrawingMarkModified(int kind) {
    if (g_app.drawingMarkModified) g_app.drawingMarkModified(kind);
}
void EditingFlushTypeahead() {
    if (g_app.inputFlushTypeahead) g_app.inputFlushTypeahead();
}
void FontTablesResize() {
    if (g_app.fontTablesResize) g_app.fontTablesResize();
}
void ChangedEntitiesRedraw() {
    if (g_app.changedEntitiesRedraw) g_app.changedEntitiesRedraw();
}
PagedFile* TempFileOpenNamed(const char* name) {
    return g_app.tempFileOpenNamed ? g_app.tempFileOpenNamed(name) : nullptr;
}

const char* DrawingBaseName() {
    return g_app.drawingBaseName ? g_app.drawingBaseName() : nullptr;
}

EditingCommandHooks EditingCommandHooksInstall(const EditingCommandHooks& hooks) {
    return std::exchange(g_commands, hooks);
}
EditingInputHooks EditingInputHooksInstall(const EditingInputHooks& hooks) {
    return std::exchange(g_input, hooks);
}
EditingDisplayHooks EditingDisplayHooksInstall(const EditingDisplayHooks& hooks) {
    return std::exchange(g_display, hooks);
}
EditingProgrammingHooks EditingProgrammingHooksInstall(const EditingProgrammingHooks& hooks) {
    return std::exchange(g_programming, hooks);
}

}  // namespace drafter
