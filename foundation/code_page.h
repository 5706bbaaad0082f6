// Code-page conversion tables and character escapes.
//
// Texts are stored as bytes of some code page. A CodePageRecord holds the tables between a code page's bytes
// (single bytes and lead/trail pairs) and 16-bit character codes; records are read from the message file's
// code-page group on first use and kept for the life of the process. Characters a code page cannot express
// are written as escapes:
//   Unicode escape    \U+XXXX   (7 bytes; 'u' also accepted): a 16-bit character code;
//   code-page escape  \M+nXXXX  (8 bytes; 'm' also accepted): byte or pair XXXX of the double-byte code page
//                               in slot n (1 to 5).
// The module also keeps the composition and decomposition tables of combining marks that the font machinery
// fills, and converts texts between code pages (TextConvertCodePage).
//
// Everything here runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace drafter {

constexpr std::uint16_t kCodeUnmapped = 0xFFFD;  // the element of every table entry without a mapping
constexpr int kCodePageKindIdentity = 3;         // bytes are the codes themselves; no tables
constexpr int kCodePageKindNumbered = 4;         // a numbered double-byte code page of one of the five slots
constexpr int kCodePageSlotCount = 5;
constexpr int kCodePageGroup = 479;               // message group of the code-page records
constexpr std::size_t kUnicodeEscapeLength = 7;   // \U+XXXX
constexpr std::size_t kCodePageEscapeLength = 8;  // \M+nXXXX
constexpr std::uint16_t kEscapeJoinCode =
    0xE800;  // a Unicode escape of this code takes the next character along

struct CodePageRecord {
    char* name;                     // owned copy, canonical form
    std::int32_t kind;              // 3 identity, 4 numbered double-byte, other: tables
    std::int32_t slot;              // 1 to 5 for kind 4, else -1
    std::uint16_t lead_bitmap[16];  // byte b is a lead byte when bit (15 - (b & 15)) of word (b >> 4) is set
    std::uint16_t* forward[256];    // page h: codes of the pairs h * 256 + i (page 0: single bytes)
    std::uint16_t* reverse[256];    // page h: byte or pair value of the codes h * 256 + i
};

// One of the five numbered double-byte code pages: its standard name and its record once loaded.
struct CodePageSlot {
    const char* name;
    CodePageRecord* record;
};

// ---- Loading ---------------------------------------------------------------------------------------------

// The canonical form of a code-page name: ASCII letters upper-cased; blanks, '-' and '_' dropped; at most
// size - 1 characters kept. Returns out (always terminated when size > 0).
char* CodePageCanonicalName(const char* name, char* out, std::size_t size);

// The record of the named code page, loading it from the message file on first use; null when the name is
// null or empty or the code page cannot be read (nothing is left behind then). A loaded record whose slot is
// 1 to 5 and whose name is that slot's standard name is also stored in the slot.
CodePageRecord* CodePageLoad(const char* name);

// Reads the record of the named code page from the code-page group into record (whose tables must be empty):
// item 1 is copied into title (title_size bytes, always terminated; title may be null). A numbered (kind 4)
// record may carry mapping items after its unused item; they fill its tables like those of other kinds. Returns 0, or -1
// after a CodePageError report (9 no memory for a page, 10 missing end item, 11 name not found, 12 damaged
// record).
int CodePageRead(CodePageRecord* record, const char* name, char* title, std::size_t title_size);

// Enters the mapping pair <-> code: the forward element takes the code only while it holds 0xFFFD and the
// reverse element takes the pair only while it holds 0xFFFD (the first mapping wins both ways). Pages are
// made on first use, filled with 0xFFFD. Returns 0, or -1 when a page cannot be allocated.
int CodePageMapPair(CodePageRecord* record, unsigned pair, unsigned code);

// A new empty record (kind 0, slot -1, no pages), or null when out of memory; and its release with its name
// and pages (null ignored). A record owned by the loaded list must not be freed by callers.
CodePageRecord* CodePageRecordCreate();
void CodePageRecordFree(CodePageRecord* record);

// Slot n (1 to 5), or null for any other n.
CodePageSlot* CodePageSlotAt(int n);
// The record of slot n, loading it by the slot's standard name when needed; null when it cannot be loaded.
CodePageRecord* CodePageSlotRecord(int n);

// Frees every loaded record and clears the slots (shut-down, and tests).
void CodePageUnloadAll();

// Where the code-page records come from. The default reads the message file's code-page group; tests install
// their own. An item is 8-bit text (text, length in bytes) or 16-bit text (wide, length in units).
struct CodePageItem {
    const char* text;
    const std::uint16_t* wide;
    int length;
};
// Fills out and returns 0, or returns -1 when the item does not exist.
using CodePageItemReader = int (*)(int item, CodePageItem* out);
// Installs reader (null restores the message-file reader) and returns the previous one.
CodePageItemReader CodePageSetItemReader(CodePageItemReader reader);

// ---- Single characters -----------------------------------------------------------------------------------

// Whether byte b is a lead byte by the record's bitmap (0 for a null record).
bool CodePageIsLeadByte(const CodePageRecord* record, unsigned b);
// Kind 3: the byte itself; else forward page 0 at the byte, 0xFFFD when the page does not exist.
unsigned CharToUnicode(unsigned byte, const CodePageRecord* record);
// The code of the character at text: a lead byte with its trail (kind 3: lead * 256 + trail, else forward
// page [lead] at [trail]), else as CharToUnicode. A lead byte followed by NUL is taken as a single byte.
unsigned TextCharToUnicode(const char* text, const CodePageRecord* record);
// Reverse page [code >> 8] at [code & 0xFF], or 0xFFFD when the page does not exist.
unsigned UnicodeToChar(unsigned code, std::uint16_t* const* reverse);
// Writes the bytes of code in the record's code page into buffer, NUL-terminated: one byte, a lead/trail
// pair, or the Unicode escape when the code page cannot express the code (buffer holds 8 bytes). A null
// record expresses the codes below 256 as themselves. Returns buffer (null for a null buffer).
char* UnicodeCharToText(char* buffer, unsigned code, const CodePageRecord* record);

// ---- Escapes ---------------------------------------------------------------------------------------------

// 1 with *code when text starts with a Unicode escape, else 0. Reads at most 7 bytes, stopping at a NUL.
int EscapeParseUnicode(const char* text, unsigned* code);
// 1 with *slot and *code when text starts with a code-page escape that is valid in its slot's code page
// (loaded on demand): a code below 256 whose byte is not a lead byte there, or a code whose high byte is a
// lead byte there. Else 0. The Wide form reads a 16-bit text.
int EscapeParseCodePage(const char* text, int* slot, unsigned* code);
int EscapeParseCodePageWide(const std::uint16_t* text, int* slot, unsigned* code);
// Whether the first n bytes (n < 0: the whole NUL-terminated text) hold a complete escape of either kind.
bool TextHasEscapes(const char* text, std::ptrdiff_t n);
// Advances from text until the widths passed reach width or n bytes are used (n < 0: up to the NUL) and
// returns the position reached. Widths: a plain byte 1, a lead byte with its trail 2, a Unicode escape 1, a
// code-page escape 2 for codes of 128 and more, else 1. After an escape of code 0xE800 the next character is
// taken as well unless the width is reached or the text ends.
const char* TextEscapeSkip(const char* text, const CodePageRecord* record, std::ptrdiff_t n, int width);

// ---- Composition of combining marks
// ------------------------------------------------------------------------

// Whether code is a combining mark: one of the four classes of combining diacritical marks (U+0300-036F,
// U+1AB0-1AFF with U+1DC0-1DFF, U+20D0-20FF, U+FE20-FE2F).
bool CharIsCombiningClassTest(unsigned code);
// Filling the composition tables: base + mark composes to code (the first entry for a mark wins); base with
// the marks of mark_set (bit j: the j-th mark entered for base) composes to code. Return 0, -1 when out of
// memory or (for the set form) when the mark set is 0.
int ComposeAddMark(unsigned base, unsigned mark, unsigned composed);
int ComposeAddMarkSet(unsigned base, std::uint32_t mark_set, unsigned composed);
// The composed code at *position; moves *position past the base and the marks used. Without an entry, or
// when no mark follows, the base itself (position + 1). With several marks and no composed code for their
// set, the base alone (position + 1), so that the marks come next. A NUL at *position gives 0 and stays.
unsigned ComposeNext(const std::uint16_t** position);
// Decomposition tables 0 (A) and 1 (B): text is a NUL-terminated 16-bit text of at most kDecomposeMax - 1
// units. Returns 0, or -1 for a bad table, a too long or empty text, or no memory.
constexpr std::size_t kDecomposeMax = 8;
int DecomposeSet(int table, unsigned code, const std::uint16_t* text);
// Write the decomposition of code (out holds kDecomposeMax units), or code followed by 0 when it has none.
// Return the number of units written before the terminator.
int DecomposeA(std::uint16_t* out, unsigned code);
int DecomposeB(std::uint16_t* out, unsigned code);
// Frees the composition and decomposition tables.
void ComposeTablesClear();

// ---- 16-bit text helpers ---------------------------------------------------------------------------------

// Copies text with its terminator into out. Returns out.
std::uint16_t* WideStrCopy(std::uint16_t* out, const std::uint16_t* text);
// The first c in text (c = 0 finds the terminator), or null.
const std::uint16_t* WideStrChr(const std::uint16_t* text, unsigned c);
// Reads a decimal number (leading blanks, an optional sign, digits) from the 8-bit form of text (units above
// 255 end the number). 0 when there is none; clamped to the int range.
int WideTextToNumber(const std::uint16_t* text);

// ---- Files and errors ------------------------------------------------------------------------------------

// Opens a file for the conversion module and keeps it in the module's list; null when it cannot be opened.
std::FILE* CodePageFileOpen(const char* path, const char* mode);
// Closes a file of the list and removes it: 0, or -1 when it is not in the list or closing fails.
int CodePageFileClose(std::FILE* file);

// Error reports of the module (codes 1 to 12). Prints the message of code with the values that its text names
// on standard error; other codes print nothing.
enum CodePageErrorCode : int {
    kCodePageErrOpen = 1,       // (file name) table file cannot be opened
    kCodePageErrRead = 2,       // (file name) table file cannot be read
    kCodePageErrTableLong = 3,  // (table, count) table has too many entries
    kCodePageErrBadEntry = 4,   // (table, entry) bad table entry
    kCodePageErrBadKind = 5,    // (kind) unknown conversion kind
    kCodePageErrObject = 6,     // () no memory for a conversion object
    kCodePageErrNotListed = 7,  // (name) code page not in the list
    kCodePageErrNoTables = 8,   // (name) code page has no tables
    kCodePageErrNoMemory = 9,   // (file name, item) no memory for a page
    kCodePageErrNoEnd = 10,     // (length, file name, item) missing end item
    kCodePageErrNotFound = 11,  // (name) code page not found
    kCodePageErrDamaged = 12,   // (file name, item) damaged record
};
void CodePageError(int code, ...);
// The file name used in the reports.
extern const char* const kCodePageSourceName;

// ---- Escape conversion of typed texts
// ----------------------------------------------------------------------

// Converts the owned text *text in place to the current code page. Mode 0: Unicode escapes whose code the
// code page can express become its bytes. Mode 1: code-page escapes of the current code page's slot become
// their bytes as well. Mode 2: as mode 1, and a doubled backslash becomes one. Escapes that cannot be
// expressed stay as written. Returns the new length in bytes, or -1 for a null text.
int TextEscapeConvertMode(char** text, int mode);
// Mode 1 and mode 0.
int TextEscapeConvert(char** text);
int TextEscapeConvertPlain(char** text);
// Mode 2, then a leading backslash followed by a blank is dropped (the blank stays): the converter's result
// less 1 in that case.
int TextEscapeConvertTrim(char** text);

// The record of the current code page (the character classes' code-page name), or null when it has none or
// it cannot be loaded.
CodePageRecord* CodePageCurrentRecord();

// ---- Conversion between code pages -----------------------------------------------------------------------

// Converts length bytes of text from code page source to code page target (code-page indices of the message
// file's name list; 0 counts as 1). When the two are equal: *out_length = length, *holder is freed and
// cleared, and text is returned. Otherwise the text is decoded to 16-bit codes (escapes included) and encoded
// in the target page, characters it cannot express written as escapes, into a new zero-filled block of the
// converted length + 1 owned by *holder (its earlier block freed); *out_length is the converted length and
// the block is returned (a block that cannot be had ends the program with the out-of-memory report). When a
// code page cannot be loaded, or holder is null, the text is handed back as for equal pages. *holder must be
// null or a block of the front functions.
const char* TextConvertCodePage(int target, int* out_length, char** holder, int source, int length,
                                const char* text);

// As TextConvertCodePage, but equal pages are converted as well: the escapes are expanded into the page's
// bytes where it can express them (a text without escapes comes out as it went in).
const char* TextConvertCodePageExpand(int target, int* out_length, char** holder, int source, int length,
                                      const char* text);

// Turns a code-page index into a name (default: the message file's name list). Tests install their own.
using CodePageNameOf = const char* (*)(int index);
CodePageNameOf CodePageSetNameOf(CodePageNameOf name_of);

}  // namespace drafter
