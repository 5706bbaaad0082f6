// Conversion tables of one named code page, the conversions built on them, and sparse 16-bit tables.
//
// Besides the character classes and the code-page records of code_page.h, the program can load the full
// conversion tables of one code page from a table source (the message file by default) and convert texts
// between the code page's bytes and 16-bit character codes with them. Callers load once at start-up:
//
//   CodePageInit(owner, "ISO8859-1", nullptr, names);   // -1 when the tables cannot be had
//   CodePageConvertToWide(text, length, CodePageObjectAt(kCodePageToWide), out, capacity);
//   ...
//   CodePageShutdown();
//
// Table source layout (message group 480, one code page; written by tools/msgc/gen_code_pages.py):
//   1       the code page's identifying text, looked up in the caller's name list
//   2       the kind letter: 'S' single-byte, 'D' double-byte
//   3-11    nine byte sets, u16[17]: word 0 the member count, words 1-16 a 256-bit map (byte b is a member
//           when bit b & 15 of word 1 + (b >> 4) is set). Set 0 lead bytes; sets 1-8 upper-case letters,
//           lower-case letters, digits, white space, punctuation, control characters, hexadecimal letters,
//           blanks
//   12, 13  two byte tables, u16[257]: word 0 the default, then one value per byte. Table 0 the 16-bit
//           code of each single byte (0xFFFD none; the default is the code of an unmapped byte); table 1
//           the collation weight of each byte
//   then    the two page tables, each as page items u16[257] (the page number, then 256 slots) ended by
//           the end item u8[0xFF]. Page table 0: the bytes that write a 16-bit code (a byte, or lead * 256 +
//           trail; 0 = no entry), best-fit substitutes included. Page table 1: the code those bytes read
//           back as (0xFFFD none)
//   then    the conversion data: for kind 'D' the pages of the double-byte pairs (the lead byte, then the
//           256 codes of its trail bytes), ended by the end item; for kind 'S' the end item alone
//   then    two more byte tables, u16[257]: the upper-case and the lower-case byte of each byte (default 0)
//
// Everything here runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/code_page.h"

namespace drafter {

// ---- Constants -------------------------------------------------------------------------------------------

constexpr int kCodePageTablesGroup = 480;         // message group of the conversion tables
constexpr int kCodePageTablesItemName = 1;        // the identifying text
constexpr int kCodePageTablesItemKind = 2;        // the kind letter
constexpr int kCodePageTablesFirstItem = 3;       // the first table
constexpr int kCodePageByteSetCount = 9;          // byte sets of 17 entries
constexpr int kCodePageByteSetEntries = 17;       // count word + 16 map words
constexpr int kCodePageByteTableEntries = 257;    // default word + 256 values
constexpr int kCodePagePageItemEntries = 257;     // page number + 256 slots
constexpr std::uint16_t kCodePageEndItem = 0xFF;  // ends a run of page items
constexpr char kCodePageKindSingle = 'S';
constexpr char kCodePageKindDouble = 'D';
constexpr std::size_t kCodePageNameBufferSize = 32;  // the normalised code-page name with its terminator

// Byte sets.
enum CodePageByteSet : int {
    kByteSetLead = 0,
    kByteSetUpper = 1,
    kByteSetLower = 2,
    kByteSetDigit = 3,
    kByteSetSpace = 4,
    kByteSetPunct = 5,
    kByteSetControl = 6,
    kByteSetHex = 7,
    kByteSetBlank = 8,
};

// Byte tables: the two read before the page tables, then the two read after the conversion data.
enum CodePageByteTable : int {
    kByteTableToWide = 0,
    kByteTableWeight = 1,
    kByteTableUpper = 2,
    kByteTableLower = 3,
    kCodePageByteTableCount = 4,
};

// Page tables.
constexpr int kPageTableFromWide = 0;
constexpr int kPageTableReadBack = 1;

// The three conversion objects, by class.
enum CodePageConversionClass : int {
    kCodePageToWide = 1,    // bytes -> 16-bit codes
    kCodePageFromWide = 2,  // 16-bit codes -> bytes
    kCodePageBytes = 3,     // bytes -> bytes, every character mapped with CodePageMapChar
};
constexpr int kCodePageObjectCount = 3;
constexpr int kCodePageObjectFresh = -3;  // state word of a conversion object not used yet

// The conversion header's three words (a module constant; version 1, three objects, 16-bit codes) and the
// null word after them.
constexpr int kCodePageHeaderWords = 4;
extern const std::uint32_t kCodePageConversionHeader[3];

// The default table source: the program's open message file.
extern const char* const kCodePageDefaultTableSource;  // "messages"

// ---- Sparse tables ---------------------------------------------------------------------------------------
// A 16-bit code c selects page c / 256 (made zero-filled on first use) and slot c mod 256.

// Text table: each slot holds up to three 16-bit characters and a terminating 0.
using SparseTextSlot = std::uint16_t[4];
struct SparseTextTable {
    SparseTextSlot* pages[256];
};

// Mask table: each slot holds entries {code, value} for the codes that follow the slot's code, and mask
// entries {bit mask over the entries' positions, value} for combinations of them.
struct SparseMaskEntry {
    std::uint16_t code;
    std::uint16_t value;
};
struct SparseMaskMaskEntry {
    std::uint16_t mask;
    std::uint16_t value;
};
struct SparseMaskSlot {
    SparseMaskEntry* entries;
    int count;
    SparseMaskMaskEntry* maskEntries;
    int maskCount;
};
constexpr int kSparseMaskEntriesMax = 16;  // the positions must fit the 16-bit mask
struct SparseMaskTable {
    SparseMaskSlot* pages[256];
};

// Stores up to three characters of the NUL-terminated text chars (further characters are not kept) as the
// slot of code. 0, or -1 when a page cannot be allocated or an argument is null.
int SparseTextTableSet(SparseTextTable* pages, unsigned code, const std::uint16_t* chars);
// The slot of code (its NUL-terminated text), or null when the code has none.
const std::uint16_t* SparseTextTableGet(const SparseTextTable* pages, unsigned code);

// record = {code, following codes..., 0}. Each following code is found in (or appended to) the slot's entry
// vector; an entry without a value (0) takes value when exclusive is 0, else 0. The entries' positions form
// a bit mask; with exclusive set a mask entry {mask, value} is appended. 0, or -1 when memory fails, an
// argument is null, the record has no following code or a slot would need more than 16 entries.
int SparseMaskTableSet(SparseMaskTable* pages, const std::uint16_t* record, int exclusive, unsigned value);
// The slot of code, or null when its page does not exist.
const SparseMaskSlot* SparseMaskTableGet(const SparseMaskTable* pages, unsigned code);

// Free every page (and every slot's vectors) and clear the page pointers; null is ignored.
void SparseTextTableFree(SparseTextTable* pages);
void SparseMaskTableFree(SparseMaskTable* pages);

// ---- Table sources ---------------------------------------------------------------------------------------

// A source of table items by (group, item). Answers 0 and fills out, or -1 when the item does not exist.
class CodePageTableSource {
public:
    virtual int ItemRead(int group, int item, CodePageItem* out) = 0;

protected:
    ~CodePageTableSource() = default;
};

// Opens and closes table sources by name. The default owner (CodePageDefaultOwner) opens only the default
// source, over the message file when it is open.
class CodePageTableOwner {
public:
    // The source of that name, or null when it cannot be opened.
    virtual CodePageTableSource* SourceOpen(const char* name) = 0;
    // 0, or -1 when closing fails.
    virtual int SourceClose(CodePageTableSource* source) = 0;

protected:
    ~CodePageTableOwner() = default;
};
CodePageTableOwner* CodePageDefaultOwner();

// ---- Loading ---------------------------------------------------------------------------------------------

// CodePageTablesOpen (owner, tableSource), CodePageTablesLoad (listName, nameList), CodePageObjectsCreate;
// -1 as soon as one fails, else 0.
int CodePageInit(CodePageTableOwner* owner, const char* listName, const char* tableSource,
                 const char* const* nameList);

// Keeps the table-source name (null: the default), clears the open-source list and opens the source through
// the owner (null: the default owner). On failure every open source is closed and -1 returned; else 0.
int CodePageTablesOpen(CodePageTableOwner* owner, const char* tableSource);

// Allocates the conversion header (-1 when that fails) and runs CodePageTablesParse over the last opened
// source. A negative result clears the loaded flag (-1 also frees the tables); otherwise the loaded flag is
// set. The result is kept (CodePageTablesLastResult) and returned.
int CodePageTablesLoad(const char* codePageName, const char* const* nameList);

// -2 when the name or the source is null. The name is normalised (CodePageCanonicalName) into the name
// buffer; every table is cleared; item (480, 1) is looked up byte-wise in nameList (a null-terminated list
// of texts): absent, CodePageError(7) is reported and -1 returned. Then item 2 gives the kind letter and
// the tables are read in their fixed order; any failure (a missing, short or damaged item, an unknown kind,
// no memory) gives -1, success the text's index in the list.
int CodePageTablesParse(const char* codePageName, const char* const* nameList, CodePageTableSource* source);

// The last load's result (-1 before any), whether the tables are loaded, and the normalised name.
int CodePageTablesLastResult();
bool CodePageTablesLoaded();
const char* CodePageTablesName();

// The loaded byte set, byte table and kind letter (0 when not loaded).
bool CodePageByteInSet(int set, unsigned byte);
unsigned CodePageByteTableValue(int table, unsigned byte);
char CodePageTablesKind();
// The conversion header: kCodePageHeaderWords words, or null when none is allocated.
const std::uint32_t* CodePageConversionHeader();

// ---- Conversion objects -----------------------------------------------------------------------------------

struct CodePageConversion {
    int conversionClass;          // CodePageConversionClass
    CodePageTableSource* source;  // the table source the tables came from
    int state;                    // kCodePageObjectFresh until used, then the last result
};
// Makes the three objects {class, source, -3}; 0, or -1 when memory fails or no source is open.
int CodePageObjectsCreate();
// The object of a class (1 to 3), or null.
CodePageConversion* CodePageObjectAt(int conversionClass);
void CodePageObjectsFree();

// ---- Mapping ---------------------------------------------------------------------------------------------

// c unchanged when page table 0 has no entry for it; else page table 1's code for c, where 0xFFFD also
// keeps c (the character c reads back as after a trip through the code page).
unsigned CodePageMapChar(unsigned c);
// Maps the NUL-terminated 16-bit text src into dst (which may be src). Returns dst.
std::uint16_t* CodePageMapText(std::uint16_t* dst, const std::uint16_t* src);

// The bytes len bytes of text take once their escapes become characters: a Unicode escape (\U+XXXX) counts
// 1, but 0 when its code is 0xE800 and more text follows; a code-page escape (\M+nXXXX, n 1 to 5) counts 1,
// or 2 for a code of 128 or more; a lead byte by leadSet (a 17-entry byte set; null: none) counts 2 and
// consumes its trail (at the end of the text it counts 1); any other byte 1.
std::size_t CodePageEscapedLength(const char* text, const std::uint16_t* leadSet, std::size_t len);

// Conversions through an object of the matching class; each writes at most capacity units (the result and
// a terminating 0) and answers the count written before the terminator, or -1 when an argument is null,
// the object is of another class, the tables are not loaded or the result does not fit.
// Bytes -> codes: lead and trail through the conversion data, single bytes through byte table 0; Unicode
// escapes become their code.
int CodePageConvertToWide(const char* text, int length, CodePageConversion* object, std::uint16_t* out,
                          int capacity);
// Codes -> bytes through page table 0; a code without an entry is written as its Unicode escape.
int CodePageConvertFromWide(const std::uint16_t* text, int length, CodePageConversion* object, char* out,
                            int capacity);
// Bytes -> bytes: each character decoded, mapped with CodePageMapChar and encoded again.
int CodePageConvertBytes(const char* text, int length, CodePageConversion* object, char* out, int capacity);

// The length in characters of a NUL-terminated 16-bit text; *size (may be null) gets 2 x length.
std::size_t CodePageWideSize(const std::uint16_t* text, std::size_t* size);

// ---- Shut-down --------------------------------------------------------------------------------------------

// Frees every table and the conversion header; clears the loaded flag.
void CodePageTablesFree();
// Closes every open table source (results ignored) and empties the list.
void CodePageFilesClose();
// Closes every open table source: the number closed, or -1 when a close fails (the list is emptied anyway).
int CodePageCloseAll();
// The two closing steps (CodePageObjectsFree, then CodePageTablesFree and CodePageFilesClose), then the
// session's code-page byte is set to 0 and the two set-up names are cleared.
void CodePageShutdown();

// ---- Session set-up ----------------------------------------------------------------------------------------

// The session's current code-page byte: the index of its code-page name in the message file's name list
// (MsgNameIndex), 0 when none is set up or the name is not listed.
int CodePageByte();
// Sets the code-page byte from name, installs the code-page records of name and of second (null or "":
// none), and runs the two start-up steps of the character layer: the character classes of name are
// selected (a code page the message file has no classes for keeps the current ones) and its conversion
// tables are loaded (CodePageInit over the default owner and the message file's name list; a code page
// without tables is reported there and left without them). 0, or -1 when name is null or empty or its
// record cannot be had. Undone by CodePageShutdown.
int CodePageSetup(const char* name, const char* second);
// The two names of the last CodePageSetup ("" before one and after CodePageShutdown).
const char* CodePageSetupName();
const char* CodePageSetupSecondName();

}  // namespace drafter
