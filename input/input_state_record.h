// The caller-owned record into which a nested input request saves the input state (InputStateSave and
// InputStateRestore of the application core, app/support/input_state.h), and the request flags record a save
// marks. The request loop keeps both on its own stack around every request it serves: nothing is allocated.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"
#include "input/derivation.h"
#include "input/line_input.h"
#include "input/point_input.h"

namespace drafter {

// Save kinds: 1 the pending-request word and the request flags; 2 the complete state for a nested input.
constexpr std::int16_t kInputSaveLight = 1;
constexpr std::int16_t kInputSaveFull = 2;

// The point input's keyword and option block: its nesting levels, rubber-band base, state word and the
// prompt-shown flag. The first word (the nesting level) is cleared after a full save copies it.
struct InputKeywordBlock {
    std::int32_t level;  // PointInputState::level
    InputLevel levels[3];
    Point3 rubberBandBase;
    std::uint32_t stateWord;
    std::int16_t promptShown;  // InputState::promptShown
};

struct InputStateRecord {
    std::int16_t inputMode;       // InputState::dialogInputMode (full saves)
    std::int16_t kind;            // kInputSaveLight / kInputSaveFull; a restore of a full save makes it light
    std::int16_t pendingRequest;  // InputState::inputPending, taken and cleared on every save
    InputKeywordBlock keywords;   // full saves
    Point3 currentPoint;          // the point kept in the current UCS record
    Point3 lastPoint;             // InputLastPoint()
    std::int32_t inputLevel;      // the point input's nesting level (as keywords.level)
    std::int16_t lastKey;         // InputState::terminator, put back by the restore
    // The two texts the record owns between a full save and its restore: the command-line buffer and the
    // last point's derivation (PointInputState::lastPointDerivation), each with its length.
    char line[kCommandLineSize];
    InputDerivation* derivation;
    std::int16_t lineLength;
    std::int16_t derivationLength;  // the derivation's item count
};

// Request flags record (the second argument of a save): the request flags of the input layer, marked with
// bit 31 by the first save, and a count ORed with 1 by every save.
constexpr std::uint32_t kRequestFlagsSaved = 0x80000000u;
struct InputRequestFlags {
    std::uint32_t flags;
    std::int16_t count;
};

}  // namespace drafter
