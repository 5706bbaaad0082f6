// Text typed on screen (message group 153): TEXTTYPED places a text like TEXT, then takes the characters as
// they are typed; each line that holds a visible character becomes a text entity, the next line starting
// below the last (or at a picked point in the window side).
//
// The console host takes one input line's characters as keys, the line's end as the end-of-line key (13)
// and an empty line as the end key. Every key is kept as a 32-byte record {code, word, point} in a temporary
// stream, written field by field; at the end the records are replayed into the entities.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/point_vector.h"

namespace drafter {

struct PagedFile;

constexpr int kTypedTextGroup = 153;
// One record of the typed-character stream: code (32 bits), word (32 bits), point (three doubles).
constexpr int kTypedRecordBytes = 32;
// The end-of-line code; codes of 256 and above are double-byte characters, high byte first in the text.
constexpr std::int32_t kTypedEndOfLine = 13;
constexpr std::int32_t kTypedDoubleByteFirst = 256;
// Record words: the line's start (insertion point), its alignment point, a character, the line's end and
// the two closing records.
constexpr std::int32_t kTypedWordStart = 1;
constexpr std::int32_t kTypedWordAlign = 2;
constexpr std::int32_t kTypedWordChar = 0;
constexpr std::int32_t kTypedWordEnd = 3;
constexpr std::int32_t kTypedWordClose = 4;

struct TypedRecord {
    std::int32_t code = 0;
    std::int32_t word = 0;
    Point3 point;
};
// The record's 32 bytes, little-endian, and back.
void TypedRecordEncode(const TypedRecord& record, std::uint8_t out[kTypedRecordBytes]);
TypedRecord TypedRecordDecode(const std::uint8_t in[kTypedRecordBytes]);
// The text of a line's character codes (a double-byte code as two bytes, high byte first).
std::string TypedLineText(const std::vector<std::int32_t>& codes);
// The replay buffer's size for the longest line: 2 x longest + 4.
inline int TypedReplayBufferSize(int longest) {
    return 2 * longest + 4;
}

// TEXTTYPED → 0.
int TextTypedCommand();
// The typed entry (called by the text placement while TextTypedEntryFlag is set) → 0 when at least one text
// entity was made (the last one is loaded), -1 when none was, -4 when cancelled.
int TextTypedEntry();
// Texts made by the last entry (for the report and tests).
int TextTypedLastCount();

}  // namespace drafter
