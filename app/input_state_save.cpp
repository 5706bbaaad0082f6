// The save and restore of the interactive input state around a request served for a program.
#include "app/input_state_save.h"

#include <cstring>
#include <new>

#include "input/derivation.h"
#include "input/line_input.h"
#include "input/point_input.h"

namespace drafter {

// Sets the interactive input state aside so that a request can run, then puts it back.
// InputStateSave fills a heap record and, for a nested input, also clears the live state;
// InputStateRestore goes by the record's kind, writes back the part that was saved and deletes the
// record. Each record is therefore good for one restore, and saves made inside one another have to
// be restored in reverse order.
struct InputStateSaved {
    int kind;
    // Kind 1: the input word and the flags.
    int dialogInputMode;
    int inputPending;
    std::int16_t promptShown;
    int terminator;
    std::uint32_t stateWord;
    // Kind 2: the rest of the input layer's state.
    char line[kCommandLineSize];
    int level;
    InputLevel levels[3];
    Point3 rubberBandBase;
    InputDerivation* lastPointDerivation;
    Point3 lastPoint;
};

InputStateSaved* InputStateSave(int kind) {
    auto* saved = new (std::nothrow) InputStateSaved{};
    if (!saved) return nullptr;
    InputState& input = InputStateGet();
    PointInputState& point = PointInputStateGet();
    saved->kind = kind;
    saved->dialogInputMode = input.dialogInputMode;
    saved->inputPending = input.inputPending;
    saved->promptShown = input.promptShown;
    saved->terminator = input.terminator;
    saved->stateWord = point.stateWord;
    // Other kinds end here with the live state untouched; the later fields stay zero and the
    // restore skips them.
    if (kind != kInputSaveNested) return saved;
    std::memcpy(saved->line, input.line, sizeof saved->line);
    saved->level = point.level;
    for (int i = 0; i < 3; ++i) saved->levels[i] = point.levels[i];
    saved->rubberBandBase = point.rubberBandBase;
    saved->lastPointDerivation = point.lastPointDerivation;
    saved->lastPoint = InputLastPoint();
    // The nested input starts afresh.
    input.line[0] = '\0';
    input.inputPending = 0;
    input.promptShown = 0;
    input.terminator = 0;
    point.stateWord = 0;
    point.level = 0;
    for (InputLevel& level : point.levels) level = InputLevel{};
    // The record holds the derivation from here on. Left set, the pointer would be freed by the
    // restore and then put back dangling.
    point.lastPointDerivation = nullptr;
    return saved;
}

void InputStateRestore(InputStateSaved* saved) {
    if (!saved) return;
    InputState& input = InputStateGet();
    PointInputState& point = PointInputStateGet();
    input.dialogInputMode = saved->dialogInputMode;
    input.inputPending = saved->inputPending;
    input.promptShown = saved->promptShown;
    input.terminator = saved->terminator;
    point.stateWord = saved->stateWord;
    if (saved->kind == kInputSaveNested) {
        std::memcpy(input.line, saved->line, sizeof input.line);
        point.level = saved->level;
        for (int i = 0; i < 3; ++i) point.levels[i] = saved->levels[i];
        point.rubberBandBase = saved->rubberBandBase;
        // The derivation left by the nested input is released before the saved pointer overwrites
        // it.
        InputDerivationFree(point.lastPointDerivation);
        point.lastPointDerivation = saved->lastPointDerivation;
        InputLastPointSet(saved->lastPoint);
    }
    delete saved;
}

void InputStateSaveInstall() {
    // The setter hands back the table it replaces, so an empty one is set briefly to fetch the
    // present services.
    RequestLoopServices services = RequestLoopServicesSet({});
    services.inputStateSave = &InputStateSave;
    services.inputStateRestore = &InputStateRestore;
    RequestLoopServicesSet(services);
}

}  // namespace drafter
