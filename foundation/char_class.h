// Character classes and the current code page.
//
// The program classifies, case-converts and compares its own texts through one process-wide table of 256
// entries (one per byte value) for the current code page, never through the C library's locale. The table is
// filled from the message file when that file is opened and rebuilt when another code page is selected; until
// then it holds a built-in single-byte ASCII default, so that case conversion and case-blind comparison work
// from the first moment of the process.
//
// Every test on one character uses only the argument's low 8 bits to select the entry and returns the masked
// flags (nonzero means true). The double-byte tests answer 0 unless the current code-page kind is 2.
// The table is changed on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

// Class flags of a table entry.
constexpr unsigned kCharUpper = 0x1;          // upper-case letter (has a lower-case form)
constexpr unsigned kCharLower = 0x2;          // lower-case letter (has an upper-case form)
constexpr unsigned kCharDigit = 0x4;          // decimal digit
constexpr unsigned kCharSpace = 0x8;          // white space
constexpr unsigned kCharPunct = 0x10;         // punctuation (graphic, neither letter nor digit)
constexpr unsigned kCharControl = 0x20;       // control character
constexpr unsigned kCharHexLetter = 0x40;     // hexadecimal letter
constexpr unsigned kCharBlank = 0x80;         // printable but not graphic (the space character)
constexpr unsigned kCharLeadByte = 0x100;     // lead byte of a double-byte character
constexpr unsigned kCharLeadChecked = 0x200;  // lead byte whose pairs are checked against kCharTrailByte
constexpr unsigned kCharTrailByte = 0x400;    // valid trail byte
constexpr unsigned kCharWildcard = 0x800;     // wildcard in name matching

// The code-page kind of a double-byte code page; the double-byte tests answer 0 under any other kind.
constexpr int kCodePageKindDoubleByte = 2;
constexpr std::size_t kCodePageNameMax = 20;    // characters of the code-page name
constexpr std::size_t kCodePageSubNameMax = 8;  // characters of the code-page sub-name

// One entry of the character-class table.
struct CharClassEntry {
    std::uint16_t flags;      // class flags above
    std::uint8_t other_case;  // the character of the other case (the character itself when it has none)
    std::uint16_t weight;     // collation weight (0 to 255)
};

// The current table, 256 entries indexed by byte value.
const CharClassEntry* CharClassTable();

// Sets entry c (0 to 255) to the given flags (16 bits), other-case character (8 bits) and collation weight
// (a byte). Returns 0, or -1 and changes nothing when c is outside 0 to 255.
int CharClassSet(int c, unsigned flags, int other_case, int weight);
// Restores the built-in single-byte default table and the default code-page identity (kind 1, no name).
void CharClassResetDefault();

// Code-page identity.
// Accepts a kind of 1 to 3 and returns it; any other value returns -1 and changes nothing.
int CodePageSetKind(int kind);
int CodePageKind();
// Stores the code-page name (at most 20 characters) and sub-name (at most 8) and recomputes the code-page
// number. Returns 0, or -1 and changes nothing when either text is null or too long.
int CodePageSetIdentity(const char* name, const char* sub_name);
const char* CodePageName();
const char* CodePageSubName();

// Message group of the code-page records read by CodePageSelect, and the name that ends the records.
constexpr int kCodePageRecordGroup = 478;
extern const char* const kCodePageRecordEnd;
// Rebuilds the table from a code-page record of the message file's group: records of six items from item 1
// (name; sub-names, two characters each, ended by a NUL; kind, one character; 256 flags as a 16-bit entry;
// 256 other-case characters; 256 collation weights). Returns 0, or -1 when no record matches, the sub-name
// is not listed, or the record is malformed (nothing is changed then).
int CodePageSelect(const char* name, const char* sub_name, int group);
// First character of the sub-name times 128 plus its second character.
int CodePageNumber();

// Tests on one character: the masked flags of its entry.
unsigned CharIsLetter(int c);    // 0x03
unsigned CharIsLower(int c);     // 0x02
unsigned CharIsDigit(int c);     // 0x04
unsigned CharIsSpace(int c);     // 0x08
unsigned CharIsGraph(int c);     // 0x17
unsigned CharIsPrint(int c);     // 0x97
unsigned CharIsControl(int c);   // 0x20
unsigned CharIsHexDigit(int c);  // 0x44
unsigned CharIsLeadByte(int c);  // 0x100, and 0 unless the code-page kind is 2
unsigned CharIsWildcard(int c);  // 0x800

// The other-case character when c is a lower-case letter (flag 2), else c.
int CharToUpper(int c);
// The other-case character when c is an upper-case letter (flag 1), else c.
int CharToLower(int c);
int CharStripHighBit(int c);  // c & 0x7F
int CharIsAscii(int c);       // 1 when c is 0 to 127
int CharIsAsciiAlnum(int c);  // 1 for 'A'-'Z', 'a'-'z', '0'-'9' by code range, not through the table

// Double-byte kind of v, a byte or a 16-bit pair with the lead byte high: 0 unless the kind is 2; 3 when the
// high byte has flag 0x200 and the low byte flag 0x400; else 2 when the high byte is a lead byte; else 1 when
// the high byte is 0 and the low byte is a lead byte; else 0. For one byte, nonzero means it starts a
// double-byte character.
int CharDbcsKind(unsigned v);
// 0 unless the kind is 2; 2 when the high byte is a lead byte; else 1 when the low byte is; else 0.
int CharDbcsLeadKind(unsigned v);

// Upper-cases a NUL-terminated text in place, leaving both bytes of every double-byte character as they are.
// Returns text.
char* StrUpperInPlace(char* text);
// Case-blind comparison by collation weight: 0 when the weights agree up to and including the terminating
// NUL; else 1 when a's weight at the first difference is the greater, -1 otherwise. A null text counts as "".
int StrEqualNoCase(const char* a, const char* b);
// 0 when the texts are equal after lower-casing each character with CharToLower; at the first difference -1
// when a's raw character (as a signed byte) is the smaller, else 1. A null text counts as "". The sign of
// bytes above 127 is part of the stored order of names: keep it.
int StrCompareNoCase(const char* a, const char* b);
// Copies at most n characters of source, stopping at its NUL (a null source copies nothing), and always
// terminates destination, which must hold n + 1 bytes. Returns destination.
char* StrCopyBounded(char* destination, const char* source, std::size_t n);
// Nonzero when the last byte of [first, end) is the trail byte of a double-byte character.
int IsDbcsTrailAtEnd(const char* first, const char* end);

}  // namespace drafter
