/*
 * Connects the editing layer's table commands to interactive input and the display through two
 * records of function pointers. The request-based readers each fill a zeroed InputRequest with the
 * caller's prompt and pass the reader's result code back unchanged. The display functions work on
 * the shared viewport list and the current coordinate system. Installing builds both records and
 * hands them to the editing layer.
 */
#include "app/table_command_services.h"

#include <cstdio>

#include "database/tables/legacy_table.h"
#include "display/display_list.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace table_command_services_detail {

int GetOption(const char* prompt, const char* keywords) {
    InputRequest request{};
    request.flags = kInputCallerPrompt | kInputAllowEmpty | kInputKeywords;
    request.prompt = prompt;
    request.keywords = keywords;
    return InputGetOption(&request);
}

int GetTableRecordName(const char* prompt, const char* tableName, const LegacyTableHandle* table,
                       LegacyTableEntry* entry, int* index, char* name, std::size_t size) {
    InputRequest request{};
    request.flags = kInputCallerPrompt;
    request.prompt = prompt;
    const int result = InputGetTableRecordName(&request, tableName, table, entry, 0, index, 0);
    // The typed text is taken from the shared input state only on kInputOk; with other results
    // name keeps its old content. A longer text is cut to size - 1 characters.
    if (result == kInputOk && name && size) std::snprintf(name, size, "%s", InputStateGet().line);
    return result;
}

int GetPointXYZ(std::uint32_t flags, const char* prompt, const char* keywords, double* x, double* y,
                double* z) {
    InputRequest request{};
    request.flags = flags | kInputCallerPrompt;
    request.prompt = prompt;
    request.keywords = keywords;
    // Without a keyword list the flag is removed even when the caller's flags carry it, so no
    // matching is requested against a null list.
    if (!keywords) request.flags &= ~kInputKeywords;
    return InputGetPointXYZ(&request, x, y, z);
}

int AskYesNoOrCancel(const char* question, int defaultAnswer) {
    const int answer = AskYesNo(question, defaultAnswer);
    // Only an answer of 0 can hide a cancel, so the cancel state is asked for just then.
    return !answer && InputWasCancelled() ? kInputCancel : answer;
}

void PrintInputMessage(const char* text) {
    InputPrintMessage(text, 0);
}

int ChainFirstIsPaper() {
    return ViewportListHead == &OverallPaperView ? 1 : 0;
}

// The copy is taken before the switch; the caller keeps it and passes both values to UcsRestore.
void UcsSaveSetWorld(double saved[9], std::int16_t* nameIndex) {
    UcsRecordCopy(saved, nameIndex);
    UcsSetWorld();
}

void UcsRestore(const double saved[9], std::int16_t nameIndex) {
    UcsSet(saved, nameIndex);
}

void GridViewportsRegen() {
    DisplayListHeadsPush();
    Viewport* chain = nullptr;
    Viewport** tail = &chain;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        if (!v->gridShown || !(v->gridState < 1)) continue;
        *tail = v;
        // Linking through chainNext leaves the list being walked intact. If A and C of A, B, C
        // qualify, the chain is A, C, null.
        tail = &v->chainNext;
    }
    *tail = nullptr;
    if (chain) RegenViewports(nullptr, chain, nullptr);
    DisplayListHeadsPop();
}

}  // namespace table_command_services_detail

using namespace table_command_services_detail;

EditingInputHooks TableCommandInputHooks() {
    EditingInputHooks hooks;
    hooks.getOption = &GetOption;
    hooks.getTableRecordName = &GetTableRecordName;
    hooks.getPointXYZ = &GetPointXYZ;
    hooks.askYesNo = &AskYesNoOrCancel;
    hooks.printMessage = &PrintInputMessage;
    return hooks;
}

EditingDisplayHooks TableCommandDisplayHooks() {
    EditingDisplayHooks hooks;
    hooks.chainFirstIsPaper = &ChainFirstIsPaper;
    hooks.ucsSaveSetWorld = &UcsSaveSetWorld;
    hooks.ucsRestore = &UcsRestore;
    hooks.gridViewportsRegen = &GridViewportsRegen;
    return hooks;
}

void TableCommandServicesInstall() {
    EditingInputHooksInstall(TableCommandInputHooks());
    EditingDisplayHooksInstall(TableCommandDisplayHooks());
}

}  // namespace drafter
