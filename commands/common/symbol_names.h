// Symbol names and code pages: the rule every symbol-table name must pass, the length of a name in the code
// pages, conversions of texts between code pages, readers of fixed-width name fields and two text rewrites.
//
// A name field of a table record holds 31 characters, each of which may be written as an 8-byte escape, and
// a terminating zero: width 249. A name is valid when it is made of letters and digits of the current code
// page, '$', '_', '-', double-byte characters and escapes of such characters ('|' joins a dependent
// record's drawing name to its own, where the caller allows it), and fits 31 characters in some code page.
//
//     if (!SymbolNameIsValid(name, 0)) ...              // installed as the tables' NameIsValid
//     ConvertTextInPlace(drawingPage, 0, text, FilerCurrentCodePage());
//
// Code pages are the indices of the message file's name list (0 is taken as 1). The current one is the
// filers' (FilerCurrentCodePage); the drawing's is the current database's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

struct PagedFile;

// ---- Constants
// ---------------------------------------------------------------------------------------------

constexpr int kSymbolNameGroup = 378;
// The width of a stored name field (31 characters of at most 8 bytes, and the zero) and its capacity.
constexpr int kSymbolNameWidth = 249;
constexpr int NameFieldCapacity(int width) {
    return (width - 1) / 8;
}
// The code pages a name is tried in (0 to 31; index 0 is taken as 1).
constexpr int kCodePageIndexLast = 31;
// The code page whose lead bytes are not taken as double-byte characters in names (its number: the first
// character of its sub-name times 128 plus the second).
constexpr int kCodePageNumberNoLeadBytes = 13807;
// The three-character codes the text drawing turns back into the degree, plus-minus and diameter symbols.
constexpr const char* kSpecialCharCodes[3] = {"%%d", "%%p", "%%c"};
constexpr unsigned kSpecialCharCodePoints[3] = {0x00B0, 0x00B1, 0x2205};

// ---- Names
// -------------------------------------------------------------------------------------------------

// 1 when name may name a symbol-table record ('|' allowed inside with allowBar), else 0. The program
// installs it as the tables' name test (NameIsValidHookSet); callers reach it as NameIsValid.
int SymbolNameIsValid(const char* name, int allowBar);
// 1 when name fits a field of width w in some code page: the current one first, then 1 to 31 (those
// available first).
int NameFitsLength(int w, const char* name);
// Copies at most w - 1 bytes of src into dst (w bytes) and drops trailing bytes until the copy fits width w
// → dst.
char* NameTruncateToFit(char* dst, const char* src, int w);
// 1 when the code page of that index can be loaded (its tables are there).
int CodePageIsAvailable(int index);
// 1 when the 16-bit code is a letter or digit of the wide character classes.
int WideCharIsLetterOrDigit(unsigned code);

// ---- Conversions
// -------------------------------------------------------------------------------------------

// When target and source differ, or the text holds escapes, converts length bytes of text through the wide
// form into the module's conversion buffer (valid until the next conversion) → that buffer, its length in
// *outLength. Otherwise → text itself with *outLength = length. outText, when given, receives the answer.
const char* TextCodePageConvert(int target, int* outLength, const char** outText, int source, int length,
                                const char* text);
// The forwarder: the whole NUL-terminated text.
const char* TextCodePageConvertText(int target, int* outLength, int source, const char* text);
// Converts text in place from source to target (the second argument is not used); text must hold the
// converted form and its zero.
void ConvertTextInPlace(int target, int ignored, char* text, int source);
// The form the entities and dimensions call: from the current code page to the current drawing's.
void ConvertTextToDrawingPage(char* text);
// The code page of the current drawing (0 without one).
int DrawingCodePage();

// Installs the name test (NameIsValidHookSet), the entities' conversion (ConvertTextInPlaceHookSet) and the
// dimensions' (DimensionServices.convertTextInPlace) at program start; the removal takes them back.
void SymbolNamesInstall();
void SymbolNamesRemove();

// ---- Name fields
// -------------------------------------------------------------------------------------------

// A field check of the readers: the text and the code page it came with → 1 to accept.
using NameFieldCheck = int (*)(const char* text, int codePage);
// Where a reader reads: the stream, the code page of its texts, and (the Crc forms) the register its bytes
// pass through.
struct NameFieldSource {
    PagedFile* stream = nullptr;
    int codePage = 0;
    std::uint16_t* crc = nullptr;
    NameFieldCheck check = nullptr;  // null: the name test of the tables with '|' allowed
};
// Read (w - 1) / 8 + 1 bytes into out (w bytes), end the text after (w - 1) / 8, check it with the source's
// code page → the bytes read, 0 on a short read or a refused field.
int NameFieldRead(NameFieldSource* source, char* out, int w);
int NameFieldReadCrc(NameFieldSource* source, char* out, int w);
// Read a code-page byte first, then (w - 1) / 8 bytes, check them with that byte's code page.
int NameFieldReadWithCodePage(NameFieldSource* source, char* out, int w);
int NameFieldReadWithCodePageCrc(NameFieldSource* source, char* out, int w);

// ---- Text rewrites
// -----------------------------------------------------------------------------------------

// When src holds a run of double-byte characters of the current code page, converts the run through
// table 1 (to the wide form as Unicode escapes) into dst and → 1; else copies src (dst differing) → 0.
int TextDoubleByteRunConvert(char* dst, const char* src);
// Only when src is longer than (w - 1) / 8 + 1 bytes; else copies → 0.
int TextDoubleByteRunConvertIfLong(char* dst, const char* src, int w);
// Converts every unit of the run → the run finder's result (1 found, 0 not).
int TextDoubleByteRunConvertAll(char* dst, const char* src);
// Writes the degree, plus-minus and diameter symbols (bytes or Unicode escapes) as their three-character
// codes into dst (large enough for src) → 1 when one was replaced.
int TextSpecialCharsToCodes(char* dst, const char* src);

}  // namespace drafter
