// The save and restore of the interactive input state around a nested input request (input_state.h).
#include "app/support/input_state.h"

#include <cstring>

#include "display/display_services.h"
#include "display/draw_state.h"
#include "input/request_loop.h"

namespace drafter {

namespace {

// The request flags record takes the input layer's request flags and is marked as saved into.
void RequestFlagsMark(InputRequestFlags* flags) {
    if (!flags) return;
    if (!(flags->flags & kRequestFlagsSaved)) {
        flags->flags = RequestLoopStateGet().pendingFlags | kRequestFlagsSaved;
        flags->count = 1;
    } else {
        flags->count = static_cast<std::int16_t>(flags->count | 1);
    }
}

std::int16_t LineLength(const char* line) {
    return static_cast<std::int16_t>(strnlen(line, kCommandLineSize - 1));
}

}  // namespace

void PendingRequestTake(InputStateRecord* record) {
    InputState& input = InputStateGet();
    record->pendingRequest = static_cast<std::int16_t>(input.inputPending);
    input.inputPending = 0;
}

void PendingRequestPut(const InputStateRecord* record) {
    InputStateGet().inputPending = record->pendingRequest;
}

void InputStateSave(int kind, InputStateRecord* record, InputRequestFlags* flags, int* out) {
    if (!record) return;
    RequestFlagsMark(flags);
    PendingRequestTake(record);
    if (out) *out = 0;
    record->kind = static_cast<std::int16_t>(kind);
    if (kind != kInputSaveFull) return;

    InputState& input = InputStateGet();
    PointInputState& point = PointInputStateGet();
    record->inputLevel = point.level;
    InputKeywordBlock& block = record->keywords;
    block.level = point.level;
    for (int i = 0; i < 3; ++i) block.levels[i] = point.levels[i];
    block.rubberBandBase = point.rubberBandBase;
    block.stateWord = point.stateWord;
    block.promptShown = input.promptShown;
    // The nested input starts at the outer level with nothing taken and no prompt shown. Its levels start
    // empty too: they hold derivations the outer input owns, which the nested one must not free.
    point.level = 0;
    for (InputLevel& level : point.levels) level = InputLevel{};
    point.stateWord = 0;
    input.promptShown = 0;

    DrawStatePush();

    record->lastKey = static_cast<std::int16_t>(input.terminator);
    input.terminator = ' ';

    // The texts move into the record: the input layer keeps none.
    record->lineLength = LineLength(input.line);
    std::memcpy(record->line, input.line, static_cast<std::size_t>(record->lineLength));
    record->line[record->lineLength] = '\0';
    input.line[0] = '\0';
    record->derivation = point.lastPointDerivation;
    record->derivationLength = static_cast<std::int16_t>(record->derivation ? record->derivation->itemCount : 0);
    point.lastPointDerivation = nullptr;

    record->inputMode = static_cast<std::int16_t>(input.dialogInputMode);
    record->currentPoint = DisplayUcsRecord()->lastPoint;
    record->lastPoint = InputLastPoint();
}

void InputStateRestore(InputStateRecord* record) {
    if (!record) return;
    if (record->kind == kInputSaveFull) {
        record->kind = kInputSaveLight;
        // The request state of the nested request goes.
        RequestLoopState& loop = RequestLoopStateGet();
        loop.pendingKeywords[0] = '\0';
        loop.pendingFlags = kPendingFlagsDefault;
        loop.pendingDialogMode = 0;

        DrawStatePop();

        InputState& input = InputStateGet();
        PointInputState& point = PointInputStateGet();
        const InputKeywordBlock& block = record->keywords;
        for (int i = 0; i < 3; ++i) point.levels[i] = block.levels[i];
        point.rubberBandBase = block.rubberBandBase;
        point.stateWord = block.stateWord;
        input.promptShown = block.promptShown;
        DisplayUcsRecord()->lastPoint = record->currentPoint;
        InputLastPointSet(record->lastPoint);
        point.level = record->inputLevel;
        input.dialogInputMode = record->inputMode;
        input.terminator = record->lastKey;

        // What the nested request left goes; the saved texts come back (the record no longer owns them).
        std::memcpy(input.line, record->line, static_cast<std::size_t>(record->lineLength));
        input.line[record->lineLength] = '\0';
        InputDerivationFree(point.lastPointDerivation);
        point.lastPointDerivation = record->derivation;
        record->derivation = nullptr;
    }
    PendingRequestPut(record);
}

void InputStateSaveInstall() {
    RequestLoopServices services = RequestLoopServicesSet({});
    services.inputStateSave = &InputStateSave;
    services.inputStateRestore = &InputStateRestore;
    RequestLoopServicesSet(services);
}

}  // namespace drafter
