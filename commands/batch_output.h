// The batch entity command: find and replace text over the drawing's texts, attributes and attribute
// definitions (message group 29).
//
// FINDREPLACE asks whether to replace every match at once (default yes); on no it asks whether to search
// the whole drawing or a selection, then reads the text to find, its replacement and a layer filter. The
// candidates (the matching entities) go to a temporary file, field by field; each is then changed at once
// or after a yes/no/stop question. Every entity changed is recorded for undo (64 before, 128 after) and the
// whole run is one undo group.
//
//     BatchEntityCommand();   // FINDREPLACE
#pragma once

#include <cstdint>
#include <string>

#include "foundation/object_id.h"

namespace drafter {

// Message group of the module (its texts live in data/messages/0029_batch_output.txt).
constexpr int kBatchGroup = 29;
// Undo entity codes around a changed candidate and the group mark after a run that changed anything.
constexpr int kBatchUndoBefore = 64;
constexpr int kBatchUndoAfter = 128;
constexpr int kBatchUndoGroupMark = 32;
// Bytes of one candidate record in the temporary file: the entity id (32 bits), the matches in it (16 bits).
constexpr int kBatchCandidateBytes = 6;

// The counts of the last run (for the report and for tests).
struct BatchCounts {
    int candidates = 0;  // matching entities found
    int filtered = 0;    // matching entities the layer filter left out
    int changed = 0;     // entities changed
    int replaced = 0;    // occurrences replaced
};
const BatchCounts& BatchLastCounts();

// FINDREPLACE.
void BatchEntityCommand();

// Replaces every occurrence of find in text (case-sensitive, left to right, no overlap) → the count.
int BatchReplaceAll(std::string* text, const std::string& find, const std::string& replacement);

}  // namespace drafter
