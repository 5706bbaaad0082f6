// The code conversion table of the outline-font engine: one row per character that the program's single-byte
// code pages or the Type 1 standard encoding can express, holding that character's code in each of four
// encodings and its glyph name. The engine converts a character code of one kind into another through it,
// for instance a Unicode value into the glyph name a Type 1 font's charstrings are found by.
//
// Kinds: 0 and 1 do not convert; 2 the Type 1 standard encoding, 3 Unicode, 4 Windows-1252, 5 ISO 8859-1
// (16-bit codes); 6 the glyph name (text, at most 32 characters). The rows come from
// display/fonts/code_convert_rows.h (tools/msgc/gen_code_convert.py); the standard encoding's codes are taken
// from the Type 1 reader's standard names when the table is first used.
//
// Usage: CodeValue v; v.code = 0xE4; CodeConvert(kCodeKindUnicode, kCodeKindName, &v) gives v.name
// "adieresis". Main thread only: the table is sorted by the kind last converted from.
#pragma once

#include <cstdint>

namespace drafter {

constexpr int kCodeKindStandard = 2;
constexpr int kCodeKindUnicode = 3;
constexpr int kCodeKindWindows = 4;
constexpr int kCodeKindLatin1 = 5;
constexpr int kCodeKindName = 6;
// The longest glyph name a conversion copies.
constexpr int kCodeNameMax = 32;
// The code of a kind that lacks the character.
constexpr std::uint16_t kCodeAbsent = 0xFFFF;

// A value of some kind: a code (kinds 2 to 5) or a glyph name (kind 6).
struct CodeValue {
    std::uint32_t code = 0;
    char name[kCodeNameMax + 1] = {};
};

// Converts value from kind `from` into kind `to`, in place → 1; kinds 0 and 1 leave it as it is, and so does
// from = to. 0 when the table has no such character, the target kind lacks it, or a kind is unknown (value
// unchanged).
int CodeConvert(int from, int to, CodeValue* value);

// The number of rows, and row i's value of a kind (for tests; the rows in the order of the last sort).
int CodeConvertRowCount();
int CodeConvertRow(int i, int kind, CodeValue* value);

}  // namespace drafter
