/*
 * Forwards calls from the editing layer to function pointers that the layers above install, so
 * this code needs no link to them. Each layer's record is one global, swapped whole by its install
 * function, which hands back the old record. A front function tests its own entry at each call, so
 * a record may be filled in part, and a missing entry gives that function's fallback. The globals
 * have no lock, so installs must not overlap with calls from another thread.
 */
#include "editing/editing_hooks.h"

#include <utility>

#include "foundation/format.h"
#include "foundation/stream.h"

namespace drafter {

std::int16_t ProgramErrorNumber = 0;

namespace editing_hooks_detail {
// The entries are null from constant initialisation, so a front function called before any install
// takes its fallback.
EditingAppHooks g_app;
std::uint64_t g_changeSerial = 0;
EditingCommandHooks g_commands;
EditingInputHooks g_input;
EditingDisplayHooks g_display;
EditingProgrammingHooks g_programming;
}  // namespace editing_hooks_detail

using namespace editing_hooks_detail;

// Entries left null in the new record are not inherited from the old one. To change one entry,
// copy the current record, edit the copy and install that.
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
    // Counted before the hook runs and even without one, so a hook that reads the serial already
    // sees the new value: 5 becomes 6, whatever the kind.
    ++g_changeSerial;
    if (g_app.drawingMarkModified) g_app.drawingMarkModified(kind);
}
std::uint64_t DrawingChangeSerial() {
    return g_changeSerial;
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
// A null from an installed entry is passed on; only a missing entry leads to the fallback, which
// ignores the name.
PagedFile* TempFileOpenNamed(const char* name) {
    // Without an application the set or log still gets a stream: an anonymous temporary one.
    return g_app.tempFileOpenNamed ? g_app.tempFileOpenNamed(name) : StreamOpen(nullptr, "t");
}

const char* DrawingBaseName() {
    return g_app.drawingBaseName ? g_app.drawingBaseName() : nullptr;
}

void StatusLayerItemUpdate() {
    if (g_app.statusLayerItemUpdate) g_app.statusLayerItemUpdate();
}
void LimitsFollowUp() {
    if (g_app.limitsFollowUp) g_app.limitsFollowUp();
}
void PurgeModeSet(int on) {
    if (g_app.purgeModeSet) g_app.purgeModeSet(on);
}

// The input routines' cancel answer.
constexpr int kEditingInputCancel = -4;

int EditingGetOption(const char* prompt, const char* keywords) {
    return g_input.getOption ? g_input.getOption(prompt, keywords) : kEditingInputCancel;
}
// On the cancel fallback entry, index and name are left unwritten, so callers must check the
// result before using them.
int EditingGetTableRecordName(const char* prompt, const char* tableName, const LegacyTableHandle* table,
                              LegacyTableEntry* entry, int* index, char* name, std::size_t size) {
    return g_input.getTableRecordName
               ? g_input.getTableRecordName(prompt, tableName, table, entry, index, name, size)
               : kEditingInputCancel;
}
int EditingGetPointXYZ(std::uint32_t flags, const char* prompt, const char* keywords, double* x, double* y,
                       double* z) {
    return g_input.getPointXYZ ? g_input.getPointXYZ(flags, prompt, keywords, x, y, z) : kEditingInputCancel;
}
int EditingAskYesNo(const char* question, int defaultAnswer) {
    // Without an entry the answer is 0 (no), even when defaultAnswer is 1.
    return g_input.askYesNo ? g_input.askYesNo(question, defaultAnswer) : 0;
}
void EditingPrintMessage(const char* text) {
    if (g_input.printMessage)
        g_input.printMessage(text);
    else
        ConsolePrint("%s", text);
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
const EditingInputHooks& EditingInputHooksGet() {
    return g_input;
}
const EditingDisplayHooks& EditingDisplayHooksGet() {
    return g_display;
}
EditingProgrammingHooks EditingProgrammingHooksInstall(const EditingProgrammingHooks& hooks) {
    return std::exchange(g_programming, hooks);
}

namespace {
AfterOperationFn g_afterOperation = nullptr;
}  // namespace

// Passing null removes the callback.
AfterOperationFn AfterOperationCallbackSet(AfterOperationFn callback) {
    const AfterOperationFn previous = g_afterOperation;
    g_afterOperation = callback;
    return previous;
}

void AfterOperationRun() {
    if (g_afterOperation) g_afterOperation();
}

}  // namespace drafter
