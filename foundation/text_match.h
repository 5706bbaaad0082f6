// Small text helpers shared across the program: case-blind comparison over a length, the wildcard pattern
// language of name filters, the string holder that leaves room for a code-page conversion, the in-place
// mapping of names through the drawing's code page, and two tiny bit-table and object-list helpers.
//
// Wildcard patterns (the text is matched from its start to its end):
//   "~" first in the pattern  reverses the answer (only there; elsewhere it is an ordinary character)
//   "#"  one digit            "@"  one letter            "."  one character that is neither
//   "?"  any one character    "*"  any run, also empty (several in a row count as one)
//   " "  one or more blanks (blanks in a row in the pattern, and in the text, are taken together)
//   "[set]"  one character of the set; "[~set]" one not in it; "a-z" a range; a "]" right after "[" or
//            "[~" is a member; a "[" without its "]" is an ordinary character
//   "`"  takes the next character literally (also inside a set)
//   any other character matches itself exactly (case-sensitive)
// The matcher keeps only the position after the last "*" to go back to, so a pattern such as "*a*a*a*b"
// costs at most text length x pattern length steps, never an exponential search.
//
//   if (WildcardMatchList(name, "A*,B`,C")) ...   // "B`,C" is one pattern that matches "B,C"
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

class LinkedList;

// ---- Comparison ------------------------------------------------------------------------------------------

// StrCompareNoCase (char_class.h) over at most n characters: 0 when the first n agree after lowering.
int StrCompareNoCaseN(const char* a, const char* b, std::size_t n);

// ---- Wildcards -------------------------------------------------------------------------------------------

// The escape character of patterns (grave accent) and the separator of pattern lists.
constexpr char kWildcardEscape = '`';
constexpr char kWildcardListSeparator = ',';

// 1 when text matches pattern, else 0; the reverse for a pattern that begins with "~". Null text or
// pattern: 0.
int WildcardMatch(const char* text, const char* pattern);
// Tries each pattern of the comma-separated list in turn (a comma after an odd number of grave accents
// belongs to its pattern) and answers the first non-zero WildcardMatch; 0 when none matches. The list is
// not changed.
int WildcardMatchList(const char* text, const char* patterns);

// ---- String holder ---------------------------------------------------------------------------------------

// Room for a text of n characters converted to any code page: every character may become an escape.
constexpr std::size_t kHolderBytesPerChar = 8;

// Null text: frees *holder and clears it, returns null. Otherwise makes *holder a block of at least
// 8 x (the text's characters in the current code page) + 1 bytes (the block already held is kept when it
// is large enough, else resized; the text may be the held block itself or lie inside it), copies the text
// into it and returns the block. Null when no block can be had (the holder is then unchanged).
char* StrAssignHolder(const char* text, char** holder);

// ---- Code-page mapping of names ---------------------------------------------------------------------------

// Maps a text in place through the drawing's code page, so that spellings the code page folds together
// compare equal: each character is decoded with the code page's table, mapped through its upper-case map
// and encoded back. A character whose mapped form would not fit in its own bytes (a double-byte character,
// an unmapped byte) stays as it is, so the text never grows. Without a code-page record the single-byte
// characters are upper-cased through the character classes. Null does nothing.
void StrMapCodePage(char* text);

// ---- Bit tables and object lists --------------------------------------------------------------------------

// Bit (0x8000 >> (code mod 16)) of 16-bit word 6 + ((code / 16) mod 16) of table: a 256-bit set of byte
// values held in 16 words from the table's thirteenth byte. Non-zero when set; 0 for a null table.
int BitTableTest(int code, const std::uint16_t* table);

// Deletes every object of the list (through its virtual destructor) and empties the list. Null ignored.
void ObjectListDeleteAll(LinkedList* list);

}  // namespace drafter
