/*
 * Checks symbol names, converts text between code pages, reads fixed-width name fields from a
 * stream and rewrites special or double-byte characters. The four field readers share one routine,
 * which passes what it read to the source's own check or else to the installed name check.
 * Conversions run through a single buffer, g_convertBuffer, so a returned pointer may be the
 * caller's own text or that buffer, and a later conversion can overwrite it. Even a length test
 * converts, so copy a result before calling anything here that measures a name. SymbolNamesInstall
 * puts the validator and the in-place conversion behind their hooks; SymbolNamesRemove clears them
 * and frees the buffer.
 */
#include "commands/common/symbol_names.h"

#include <cstdio>
#include <cstring>

#include <string>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/filing/filer.h"
#include "database/tables/table_record_filing.h"
#include "entities/dimension.h"
#include "entities/text.h"
#include "foundation/char_class.h"
#include "foundation/code_page.h"
#include "foundation/crc16.h"
#include "foundation/memory.h"
#include "foundation/stream.h"

namespace drafter {

namespace {

// The letter and digit blocks of the wide character classes: ASCII digits and letters, then the letters
// of the other scripts from Latin-1 on, less the blocks of symbols and punctuation.
struct WideRange {
    // Both ends belong to the range.
    unsigned low, high;
};
constexpr WideRange kWideLetterDigitRanges[] = {
    {0x0030, 0x0039}, {0x0041, 0x005A}, {0x0061, 0x007A},
    {0x00C0, 0x1FFF}, {0x3040, 0xD7FF}, {0xF900, 0xFFDC},
};
// Inside those blocks: the two Latin-1 signs of arithmetic.
constexpr unsigned kWideTimes = 0x00D7;
// Both signs lie inside the block 0x00C0 to 0x1FFF, so they have to be refused before the ranges
// are searched.
constexpr unsigned kWideDivide = 0x00F7;

// The bar counts as a name character only when the caller allows it; its position is judged in
// SymbolNameIsValid.
bool NameCharOk(unsigned c, int allowBar) {
    return c == '$' || c == '_' || c == '-' || (allowBar && c == '|');
}

// Letters and digits of the current code page: class bits 1, 2 and 4.
bool ClassLetterOrDigit(unsigned char c) {
    return (CharClassTable()[c].flags & (kCharUpper | kCharLower | kCharDigit)) != 0;
}

// The conversion service's buffer.
char* g_convertBuffer = nullptr;

int CurrentPage() {
    return FilerCurrentCodePage();
}

// The converted length of name from the current page into page target.
int ConvertedLength(int target, const char* name) {
    int length = 0;
    // No text is asked for, but the conversion still goes through the shared buffer, so an earlier
    // result held there may be lost.
    TextCodePageConvert(target, &length, nullptr, CurrentPage(), static_cast<int>(std::strlen(name)), name);
    return length;
}

// The double-byte check of code page slot n: the high byte is a lead byte there.
bool SlotLeadByteOk(int slot, unsigned code) {
    // A code such as 0x8140 is tested by its high byte, 0x81; a slot without a record fails.
    const CodePageRecord* record = CodePageSlotRecord(slot);
    return record && CodePageIsLeadByte(record, code >> 8);
}

// The first run of double-byte characters (a lead byte with its trail) of the current code page in src:
// its start and end, 1 when there is one.
int RunFind(const char* src, std::size_t* start, std::size_t* end) {
    const std::size_t n = std::strlen(src);
    // Written as i + 1 < n because n - 1 would wrap round for an empty string. It also keeps a
    // lead byte at the very end, which has no trail, from starting a run.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (!CharIsLeadByte(static_cast<unsigned char>(src[i]))) continue;
        // Steps by whole pairs, so a trail byte is never tested as a lead. For one letter, two
        // pairs and one letter (6 bytes), j goes 1, 3, 5 and the run is [1, 5).
        std::size_t j = i;
        while (j + 1 < n && CharIsLeadByte(static_cast<unsigned char>(src[j]))) j += 2;
        *start = i;
        *end = j;
        return 1;
    }
    return 0;
}

// Writes the pairs of [start, end) of src as Unicode escapes through the current code page's table (table 1);
// with all, pairs without a code are written as the unmapped code, else they stay as they are.
int RunConvert(char* dst, const char* src, int all) {
    // Only the first run is rewritten; later runs are copied as they stand. The result is 1
    // whenever a run was found, even if its pairs were all kept. The caller must give dst enough
    // room, since each two-byte pair can grow to a seven-character escape: 6 bytes with two pairs
    // become 16 plus the terminator.
    std::size_t start = 0, end = 0;
    if (!RunFind(src, &start, &end)) {
        if (dst != src) std::memmove(dst, src, std::strlen(src) + 1);
        return 0;
    }
    const CodePageRecord* record = CodePageCurrentRecord();
    // The result is built apart and copied last, so dst may be the same buffer as src.
    std::string out(src, start);
    for (std::size_t i = start; i < end; i += 2) {
        unsigned code = record ? TextCharToUnicode(src + i, record) : kCodeUnmapped;
        if (code == kCodeUnmapped && !all) {
            out.append(src + i, 2);
            continue;
        }
        char escape[kUnicodeEscapeLength + 1];
        // The mask holds the code to four hex digits, so the escape keeps its fixed length.
        std::snprintf(escape, sizeof escape, "\\U+%04X", code & 0xFFFF);
        out += escape;
    }
    out += src + end;
    std::memcpy(dst, out.c_str(), out.size() + 1);
    return 1;
}

// Reads count bytes from the source, through its CRC register when asked → 1 when all came.
int ReadBytes(NameFieldSource* source, void* out, std::size_t count, bool crc) {
    if (!source || !source->stream) return 0;
    // A short read leaves the CRC as it was, though the stream may have moved.
    if (StreamRead(out, 1, count, source->stream) != count) return 0;
    if (crc && source->crc) {
        // The register starts from the source's stored value and its result goes back there, so
        // one checksum runs on across successive reads.
        Crc16Register reg{};
        Crc16SetValue(&reg, *source->crc);
        Crc16UpdateState(&reg, out, count);
        *source->crc = Crc16Value(reg);
    }
    return 1;
}

int FieldCheck(const NameFieldSource* source, const char* text, int codePage) {
    // A source's own check also receives the code page; the general check gets only the text, with
    // bars allowed.
    if (source->check) return source->check(text, codePage);
    return NameIsValid(text, 1) ? 1 : 0;
}

// Both layouts take capacity + 1 bytes from the stream. With a capacity of 31, that is a page byte
// and 31 of text, or 32 of text. The return value counts the text bytes only, 31 or 32, and 0
// means failure. out needs capacity + 1 bytes. When the check fails, the stream has already passed
// the field and out holds the refused text.
int FieldRead(NameFieldSource* source, char* out, int w, bool withPage, bool crc) {
    if (!source || !out || w < 9) return 0;
    const int capacity = NameFieldCapacity(w);
    int codePage = source->codePage;
    if (withPage) {
        std::uint8_t page = 0;
        if (!ReadBytes(source, &page, 1, crc)) return 0;
        codePage = page;
    }
    const int count = withPage ? capacity : capacity + 1;
    if (!ReadBytes(source, out, static_cast<std::size_t>(count), crc)) return 0;
    // Without a page byte this overwrites the last byte read; with one it is the first place after
    // the text.
    out[capacity] = '\0';
    if (!FieldCheck(source, out, codePage)) return 0;
    return count;
}

}  // namespace

// ---- Names
// -------------------------------------------------------------------------------------------------

int WideCharIsLetterOrDigit(unsigned code) {
    if (code == kWideTimes || code == kWideDivide) return 0;
    for (const WideRange& r : kWideLetterDigitRanges)
        if (code >= r.low && code <= r.high) return 1;
    return 0;
}

int CodePageIsAvailable(int index) {
    if (index < 0 || index > kCodePageIndexLast) return 0;
    char* holder = nullptr;
    int length = 0;
    // A conversion that loads both pages hands back a new block; one that cannot hands the text back.
    const char* out = TextConvertCodePage(index == 1 ? 2 : 1, &length, &holder, index, 1, "A");
    // Must be settled before the release below, which sets holder to null.
    const int available = out == holder && holder != nullptr;
    MemFreeAndNull(&holder);
    return available;
}

// Walks the name one unit at a time: a plain byte, a double-byte pair, a Unicode escape or a code
// page escape. last remembers whether the latest unit was a bar; '+' stands for any accepted
// character whose value no longer matters. With bars allowed, "A|B" passes, while "|A" and "A|"
// fail.
int SymbolNameIsValid(const char* name, int allowBar) {
    if (!name || !*name || name[0] == '|') return 0;
    const bool leadBytes = CodePageNumber() != kCodePageNumberNoLeadBytes;
    unsigned last = 0;
    const std::size_t n = std::strlen(name);
    for (std::size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (ClassLetterOrDigit(c) || NameCharOk(c, allowBar)) {
            last = c;
            i += 1;
            continue;
        }
        // A lead byte without a trail falls through and is refused below, as it is no backslash.
        if (leadBytes && CharIsLeadByte(c) && i + 1 < n) {
            last = '+';
            i += 2;
            continue;
        }
        if (c != '\\') return 0;
        unsigned code = 0;
        // i is below n here, so the unsigned difference cannot wrap.
        if (n - i >= kUnicodeEscapeLength && EscapeParseUnicode(name + i, &code)) {
            if (code == '|' && allowBar) {
                last = '|';
            } else if (WideCharIsLetterOrDigit(code) || (code < 128 && NameCharOk(code, 0))) {
                last = '+';
            } else {
                return 0;
            }
            i += kUnicodeEscapeLength;
            continue;
        }
        int slot = 0;
        if (n - i >= kCodePageEscapeLength && EscapeParseCodePage(name + i, &slot, &code)) {
            // Codes from 256 up are double-byte and need a valid lead byte in their slot; 128 to
            // 255 are refused, and lower ones follow the rules for plain bytes.
            if (code >= 256) {
                if (!SlotLeadByteOk(slot, code)) return 0;
                last = '+';
            } else {
                if (code >= 128) return 0;
                if (!ClassLetterOrDigit(static_cast<unsigned char>(code)) && !NameCharOk(code, allowBar))
                    return 0;
                last = code;
            }
            i += kCodePageEscapeLength;
            continue;
        }
        return 0;
    }
    if (last == '|') return 0;
    return NameFitsLength(kSymbolNameWidth, name);
}

// A name fits when its converted length is within the capacity on at least one page, not
// necessarily the current one. The current page is tried first, then the other available pages,
// then the unavailable ones.
int NameFitsLength(int w, const char* name) {
    if (!name) return 0;
    const int capacity = NameFieldCapacity(w);
    const int current = CurrentPage();
    if (ConvertedLength(current, name) <= capacity) return 1;
    const int currentIndex = current == 0 ? 1 : current;
    for (int pass = 0; pass < 2; ++pass) {
        for (int page = 1; page <= kCodePageIndexLast; ++page) {
            if (page == currentIndex) continue;
            const bool available = CodePageIsAvailable(page) != 0;
            // Pass 0 skips the unavailable pages and pass 1 the available ones, so each other page
            // is measured at most once.
            if (available != (pass == 0)) continue;
            if (ConvertedLength(page, name) <= capacity) return 1;
        }
    }
    return 0;
}

// Cuts to w - 1 bytes first (31 for a width of 32), then drops bytes from the end until the name
// fits. dst needs w bytes and may overlap src; a null src gives an empty string.
char* NameTruncateToFit(char* dst, const char* src, int w) {
    if (!dst || w <= 0) return dst;
    std::size_t keep = src ? std::strlen(src) : 0;
    if (keep > static_cast<std::size_t>(w - 1)) keep = static_cast<std::size_t>(w - 1);
    if (src) std::memmove(dst, src, keep);
    dst[keep] = '\0';
    while (keep > 0 && !NameFitsLength(w, dst)) dst[--keep] = '\0';
    return dst;
}

// ---- Conversions
// -------------------------------------------------------------------------------------------

const char* TextCodePageConvert(int target, int* outLength, const char** outText, int source, int length,
                                const char* text) {
    // Page 0 is treated as page 1, so a request from 0 to 1 counts as no change of page.
    const int t = target == 0 ? 1 : target;
    const int s = source == 0 ? 1 : source;
    // Text that needs no conversion is handed back by the same pointer, which ConvertTextInPlace
    // relies on to see that nothing has to be copied.
    const char* answer = text;
    int answerLength = length;
    // Through the wide form (source to wide, wide to target) into the service's buffer.
    if (text && length >= 0 && (t != s || TextHasEscapes(text, length)))
        answer = TextConvertCodePageExpand(t, &answerLength, &g_convertBuffer, s, length, text);
    if (outLength) *outLength = answerLength;
    if (outText) *outText = answer;
    return answer;
}

const char* TextCodePageConvertText(int target, int* outLength, int source, const char* text) {
    return TextCodePageConvert(target, outLength, nullptr, source,
                               text ? static_cast<int>(std::strlen(text)) : 0, text);
}

// The text may grow, so its buffer must hold the converted length and a terminator. The second
// parameter is ignored.
void ConvertTextInPlace(int target, int, char* text, int source) {
    if (!text) return;
    int length = 0;
    const char* out = TextCodePageConvertText(target, &length, source, text);
    if (out == text) return;
    std::memcpy(text, out, static_cast<std::size_t>(length));
    text[length] = '\0';
}

// Without a current database or its section table the answer is 0, which the conversions treat as
// page 1.
int DrawingCodePage() {
    const DatabaseImpl* database = DatabaseImplOf(CurrentDatabaseWrapper());
    const FileSectionTable* sections = database ? database->Sections() : nullptr;
    return sections ? sections->codePage : 0;
}

void ConvertTextToDrawingPage(char* text) {
    ConvertTextInPlace(DrawingCodePage(), 0, text, CurrentPage());
}

void SymbolNamesInstall() {
    NameIsValidHookSet(&SymbolNameIsValid);
    ConvertTextInPlaceHookSet(&ConvertTextToDrawingPage);
    // The whole set is fetched, one entry changed and the set stored again, so the other dimension
    // services keep their values.
    DimensionServices services = DimensionServicesGet();
    services.convertTextInPlace = &ConvertTextToDrawingPage;
    DimensionServicesSet(services);
}

void SymbolNamesRemove() {
    NameIsValidHookSet(nullptr);
    ConvertTextInPlaceHookSet(nullptr);
    DimensionServices services = DimensionServicesGet();
    services.convertTextInPlace = nullptr;
    DimensionServicesSet(services);
    // Pointers from earlier conversions into this buffer end here; the hooks are cleared first.
    MemFreeAndNull(&g_convertBuffer);
}

// ---- Name fields
// -------------------------------------------------------------------------------------------

int NameFieldRead(NameFieldSource* source, char* out, int w) {
    return FieldRead(source, out, w, false, false);
}

int NameFieldReadCrc(NameFieldSource* source, char* out, int w) {
    return FieldRead(source, out, w, false, true);
}

int NameFieldReadWithCodePage(NameFieldSource* source, char* out, int w) {
    return FieldRead(source, out, w, true, false);
}

// The page byte goes into the CRC too, ahead of the text.
int NameFieldReadWithCodePageCrc(NameFieldSource* source, char* out, int w) {
    return FieldRead(source, out, w, true, true);
}

// ---- Text rewrites
// -----------------------------------------------------------------------------------------

int TextDoubleByteRunConvert(char* dst, const char* src) {
    if (!dst || !src) return 0;
    return RunConvert(dst, src, 0);
}

int TextDoubleByteRunConvertIfLong(char* dst, const char* src, int w) {
    if (!dst || !src) return 0;
    // With a capacity of 31, text of up to 32 bytes is copied unchanged and conversion starts at
    // 33.
    if (std::strlen(src) > static_cast<std::size_t>(NameFieldCapacity(w) + 1)) return RunConvert(dst, src, 0);
    if (dst != src) std::memmove(dst, src, std::strlen(src) + 1);
    return 0;
}

int TextDoubleByteRunConvertAll(char* dst, const char* src) {
    if (!dst || !src) return 0;
    return RunConvert(dst, src, 1);
}

// Replaces the three special characters by their short codes, whether they appear as a byte of the
// current page or as a Unicode escape, and returns 1 if at least one was replaced. dst may be src,
// because the result is copied only at the end.
int TextSpecialCharsToCodes(char* dst, const char* src) {
    if (!dst || !src) return 0;
    const CodePageRecord* record = CodePageCurrentRecord();
    std::string out;
    int replaced = 0;
    for (std::size_t i = 0; src[i];) {
        unsigned code = 0;
        std::size_t step = 1;
        const bool escape = EscapeParseUnicode(src + i, &code) != 0;
        if (escape) {
            step = kUnicodeEscapeLength;
        } else {
            const auto byte = static_cast<unsigned char>(src[i]);
            // Without a page record the byte's own value serves as its code.
            code = record ? CharToUnicode(byte, record) : byte;
        }
        int which = -1;
        for (int k = 0; k < 3; ++k)
            if (code == kSpecialCharCodePoints[k]) which = k;
        if (which >= 0) {
            out += kSpecialCharCodes[which];
            replaced = 1;
        } else {
            // An escape that matches none of the three is copied whole, not byte by byte.
            out.append(src + i, step);
        }
        i += step;
    }
    std::memcpy(dst, out.c_str(), out.size() + 1);
    return replaced;
}

}  // namespace drafter
