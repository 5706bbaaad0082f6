/*
 * Loads the conversion tables of one code page into a single process-wide state and converts text
 * between that code page's bytes and 16-bit codes. CodePageTablesOpen puts a source on the open
 * list, CodePageTablesLoad parses that source into the state, and CodePageObjectsCreate makes the
 * objects the convert functions ask for; CodePageInit runs the three in that order. Decoding uses
 * the lead-byte set, the pair pages and byte table 0, while encoding uses page table 0 and falls
 * back to a written escape. CodePageShutdown frees objects and tables before it closes the
 * sources. The sparse tables share none of this state and belong to their callers.
 */
#include "foundation/code_page_tables.h"

#include <cstdio>
#include <cstring>

#include "foundation/char_class.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"

namespace drafter {

const std::uint32_t kCodePageConversionHeader[3] = {1, kCodePageObjectCount, 16};
const char* const kCodePageDefaultTableSource = "messages";

namespace code_page_tables_detail {

// ---- Process-wide state -----------------------------------------------------------------------------------

constexpr int kOpenSourcesMax = 8;
// The owner is kept beside its source because closing must go back to the owner that opened it.
struct OpenSource {
    CodePageTableOwner* owner;
    CodePageTableSource* source;
};

// A page pointer stays null until an item supplies that page, and null means that no code in the
// block has an entry. Code 0x2013, for example, uses page 0x20 and slot 0x13.
struct Tables {
    char sourceName[kCodePageNameBufferSize * 8];
    OpenSource open[kOpenSourcesMax];
    int openCount;
    char name[kCodePageNameBufferSize];
    char kind;
    std::uint16_t sets[kCodePageByteSetCount][kCodePageByteSetEntries];
    std::uint16_t bytes[kCodePageByteTableCount][kCodePageByteTableEntries];
    std::uint16_t* pages[2][256];  // page tables: 256 page pointers, each page 256 slots
    std::uint16_t* pairs[256];     // conversion data: the codes of the pairs of each lead byte
    std::uint32_t* header;
    CodePageConversion* objects[kCodePageObjectCount];
    int lastResult;
    bool loaded;
};
Tables g_tables = {};
// Index 0 is a valid load result, so the zero-filled lastResult alone could not tell "nothing
// loaded yet" from "first name in the list".
bool g_lastResultSet = false;

// The pointers must be nulled as well as freed, because ReadPages treats a non-null pointer as a
// page already given.
void FreePages(std::uint16_t** pages) {
    for (int i = 0; i < 256; ++i) {
        MemFree(pages[i]);
        pages[i] = nullptr;
    }
}

// Leaves the name, the header, the loaded flag and the objects alone. CodePageTablesParse relies
// on this, since it stores the name just before it calls here.
void ClearTables() {
    std::memset(g_tables.sets, 0, sizeof g_tables.sets);
    std::memset(g_tables.bytes, 0, sizeof g_tables.bytes);
    FreePages(g_tables.pages[0]);
    FreePages(g_tables.pages[1]);
    FreePages(g_tables.pairs);
    g_tables.kind = 0;
}

// CodePageTablesOpen empties the list before adding its source, so the last entry is also the sole
// one.
CodePageTableSource* CurrentSource() {
    return g_tables.openCount > 0 ? g_tables.open[g_tables.openCount - 1].source : nullptr;
}

// ---- Reading items ----------------------------------------------------------------------------------------

// Copies exactly count 16-bit values of an item (a u16 array) into out; a u8 item of one byte 0xFF is the
// end item. Returns 1 for the values, 0 for the end item, -1 for anything else.
int ReadWords(CodePageTableSource* source, int item, std::uint16_t* out, int count) {
    CodePageItem it = {};
    if (source->ItemRead(kCodePageTablesGroup, item, &it) != 0) return -1;
    // The end item is a byte item, so it has to be recognised before the test for 16-bit data,
    // which would report it as damage.
    if (it.text && it.length == 1 && static_cast<unsigned char>(it.text[0]) == kCodePageEndItem) return 0;
    if (!it.wide || it.length != count) return -1;
    std::memcpy(out, it.wide, sizeof(std::uint16_t) * static_cast<std::size_t>(count));
    return 1;
}

// Reads page items into pages until the end item; *item is advanced past the end item. 0 or -1.
int ReadPages(CodePageTableSource* source, int* item, std::uint16_t** pages, std::uint16_t fill) {
    std::uint16_t words[kCodePagePageItemEntries];
    // Allows 257 reads: at most 256 different pages and then the end item.
    for (int guard = 0; guard <= 256; ++guard) {
        const int got = ReadWords(source, (*item)++, words, kCodePagePageItemEntries);
        if (got == 0) return 0;
        // A page number above 0xFF would index past the 256 pointers.
        if (got < 0 || words[0] > 0xFF || pages[words[0]]) return -1;  // a page given twice is damage
        auto* page = static_cast<std::uint16_t*>(MemAllocElements(256, sizeof(std::uint16_t)));
        if (!page) return -1;
        // An empty slot takes the table's own "none" value here, so lookups need no second test.
        // With fill kCodeUnmapped, a stored 0 can therefore never be read back as code 0.
        for (int i = 0; i < 256; ++i) page[i] = words[i + 1] ? words[i + 1] : fill;
        // Pages stored before a later failure stay in the table; CodePageTablesLoad frees them
        // when the parse answers -1.
        pages[words[0]] = page;
    }
    return -1;  // no end item after 256 pages
}

// ---- Default owner: the open message file ---------------------------------------------------------------

class MessageFileSource final : public CodePageTableSource {
public:
    int ItemRead(int group, int item, CodePageItem* out) override {
        if (!MsgTableLoaded()) return -1;
        int length = 0;
        // Failed lookups are recognised by the address of the fixed texts, not by their content,
        // so an entry that happens to have the same wording is still accepted.
        const char* text = MsgTableLookup(group, item, &length);
        if (!text || text == kMsgTextBadGroup || text == kMsgTextBadItem || text == kMsgTextMissing ||
            text == kMsgTextItemMinus1)
            return -1;
        // The entry's type byte stands 6 bytes before its text (entry header: item, type, length, spare).
        const bool wide =
            static_cast<unsigned char>(text[2 - static_cast<int>(kMsgEntryHeader)]) == kMsgTypeWide;
        // Just one of text and wide is set, and readers tell the two item types apart by testing
        // for null.
        out->text = wide ? nullptr : text;
        out->wide = wide ? reinterpret_cast<const std::uint16_t*>(text) : nullptr;
        out->length = length;
        return 0;
    }
};

// Hands out its one member source, so the caller gets a pointer it must not free, and closing has
// nothing to release. The message file itself is neither opened nor closed here.
class MessageFileOwner final : public CodePageTableOwner {
public:
    CodePageTableSource* SourceOpen(const char* name) override {
        if (!name || std::strcmp(name, kCodePageDefaultTableSource) != 0 || !MsgTableLoaded()) return nullptr;
        return &source_;
    }
    int SourceClose(CodePageTableSource*) override { return 0; }

private:
    MessageFileSource source_;
};
MessageFileOwner g_defaultOwner;

// ---- Conversion helpers ----------------------------------------------------------------------------------

bool InSet(const std::uint16_t* set, unsigned byte) {
    // The word index skips the count word. Byte 0x41 is looked up in word 1 + 4 = 5 at bit 1. A
    // null set has no members.
    return set && byte < 256 && (set[1 + (byte >> 4)] & (1u << (byte & 15))) != 0;
}

// Four digits reach at most 0xFFFF, which leaves 0x10000 free as the failure value. With a larger
// n a real value could collide with it.
unsigned HexValue(const char* p, int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) {
        const char c = p[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else
            return 0x10000;  // not a hexadecimal digit
        v = v * 16 + d;
    }
    return v;
}

// The code of a Unicode escape at p (left bytes remain), or -1.
long UnicodeEscapeAt(const char* p, std::size_t left) {
    if (left < kUnicodeEscapeLength || p[0] != '\\' || (p[1] != 'U' && p[1] != 'u') || p[2] != '+') return -1;
    const unsigned v = HexValue(p + 3, 4);
    return v > 0xFFFF ? -1 : static_cast<long>(v);
}

// The code of a code-page escape at p, or -1.
long CodePageEscapeAt(const char* p, std::size_t left) {
    if (left < kCodePageEscapeLength || p[0] != '\\' || (p[1] != 'M' && p[1] != 'm') || p[2] != '+')
        return -1;
    // The slot digit is only checked for range; it is not part of the returned code.
    if (p[3] < '1' || p[3] > '0' + kCodePageSlotCount) return -1;
    const unsigned v = HexValue(p + 4, 4);
    return v > 0xFFFF ? -1 : static_cast<long>(v);
}

// Decodes the character at text (left bytes): its code and the bytes it takes.
unsigned DecodeAt(const char* text, std::size_t left, std::size_t* used) {
    // Escapes are tried before any table, so a well-formed one is decoded the same way under every
    // code page.
    const long escape = UnicodeEscapeAt(text, left);
    if (escape >= 0) {
        *used = kUnicodeEscapeLength;
        return static_cast<unsigned>(escape);
    }
    const auto b = static_cast<unsigned char>(text[0]);
    // A lead byte that ends the text has no trail, so it falls through to the single-byte table
    // and takes one byte.
    if (left >= 2 && InSet(g_tables.sets[kByteSetLead], b)) {
        *used = 2;
        const std::uint16_t* page = g_tables.pairs[b];
        // A lead byte without a page still uses up its trail, which keeps the decoder from reading
        // that trail as a character of its own.
        return page ? page[static_cast<unsigned char>(text[1])] : kCodeUnmapped;
    }
    *used = 1;
    // The added 1 steps over the default word at the head of the table.
    return g_tables.bytes[kByteTableToWide][1 + b];
}

// Writes the bytes of code into out (room for 8): its byte or pair, or its Unicode escape. Returns the count.
int EncodeChar(unsigned code, char* out) {
    const std::uint16_t* page = g_tables.pages[kPageTableFromWide][(code >> 8) & 0xFF];
    const unsigned bytes = code == 0 ? 0 : (page ? page[code & 0xFF] : 0);
    // In the page table 0 means "no entry", so code 0 needs its own case; without it a NUL would
    // come out as an escape.
    if (code == 0) {
        out[0] = '\0';
        return 1;
    }
    // The escape is seven characters and its terminator fills the eighth, which is why callers
    // pass eight bytes. The returned count leaves the terminator out.
    if (bytes == 0) return std::snprintf(out, 8, "\\U+%04X", code & 0xFFFF);
    // A value above 0xFF is a pair with the lead in the high byte: 0x8140 is written as 0x81,
    // 0x40.
    if (bytes > 0xFF) {
        out[0] = static_cast<char>(bytes >> 8);
        out[1] = static_cast<char>(bytes & 0xFF);
        return 2;
    }
    out[0] = static_cast<char>(bytes);
    return 1;
}

// The loaded flag is checked at each conversion, so objects that outlive their tables are refused
// until a load succeeds again.
bool ObjectUsable(const CodePageConversion* object, int wanted) {
    return object && object->conversionClass == wanted && g_tables.loaded;
}

}  // namespace code_page_tables_detail

// ---- Sparse tables ----------------------------------------------------------------------------------------

int SparseTextTableSet(SparseTextTable* pages, unsigned code, const std::uint16_t* chars) {
    if (!pages || !chars) return -1;
    // A reference to the table's own pointer, so a page allocated below is stored in the table at
    // once. Bits of code above the low 16 are ignored.
    SparseTextSlot*& page = pages->pages[(code >> 8) & 0xFF];
    if (!page) {
        page = static_cast<SparseTextSlot*>(MemAllocElements(256, sizeof(SparseTextSlot)));
        if (!page) return -1;
    }
    std::uint16_t* slot = page[code & 0xFF];
    int i = 0;
    for (; i < 3 && chars[i]; ++i) slot[i] = chars[i];
    // Clears the rest of the slot, so a shorter text leaves no tail of a longer one: "ab" stored
    // over "xyz" gives a, b, 0, 0.
    for (; i < 4; ++i) slot[i] = 0;
    return 0;
}

const std::uint16_t* SparseTextTableGet(const SparseTextTable* pages, unsigned code) {
    if (!pages) return nullptr;
    const SparseTextSlot* page = pages->pages[(code >> 8) & 0xFF];
    // A slot that starts with 0 counts as absent, so storing an empty text has the effect of
    // removing the entry.
    if (!page || page[code & 0xFF][0] == 0) return nullptr;
    return page[code & 0xFF];
}

// On an empty slot, the record {0x41, 0x300, 0x301, 0} with exclusive set and value 9 makes two
// entries at positions 0 and 1 with value 0, then the mask entry {3, 9}. With exclusive 0 both
// entries get value 9 and no mask entry is made. A failure partway keeps the entries already
// added.
int SparseMaskTableSet(SparseMaskTable* pages, const std::uint16_t* record, int exclusive, unsigned value) {
    if (!pages || !record || record[1] == 0) return -1;
    const unsigned code = record[0];
    SparseMaskSlot*& page = pages->pages[(code >> 8) & 0xFF];
    if (!page) {
        page = static_cast<SparseMaskSlot*>(MemAllocElements(256, sizeof(SparseMaskSlot)));
        if (!page) return -1;
    }
    SparseMaskSlot& slot = page[code & 0xFF];
    const std::uint16_t taken = exclusive ? 0 : static_cast<std::uint16_t>(value);
    unsigned mask = 0;
    for (const std::uint16_t* follow = record + 1; *follow; ++follow) {
        int at = 0;
        while (at < slot.count && slot.entries[at].code != *follow) ++at;
        if (at == slot.count) {
            // Position 16 would have no bit in the 16-bit mask.
            if (slot.count >= kSparseMaskEntriesMax) return -1;
            auto* grown = static_cast<SparseMaskEntry*>(
                MemResize(slot.entries, sizeof(SparseMaskEntry) * static_cast<std::size_t>(slot.count + 1)));
            // The new pointer is tested before it replaces the slot's own, so a failed resize does
            // not lose the existing vector.
            if (!grown) return -1;
            slot.entries = grown;
            slot.entries[slot.count++] = SparseMaskEntry{*follow, 0};
        }
        // The first non-zero value stays; later records for the same pair do not overwrite it.
        if (slot.entries[at].value == 0) slot.entries[at].value = taken;
        // A following code repeated within the record finds the same position and sets the same
        // bit, so it changes nothing.
        mask |= 1u << at;
    }
    // The test is on taken, so a call with exclusive 0 and value 0 also appends here. Existing
    // mask entries are not searched, so the same mask can occur more than once.
    if (taken == 0) {
        auto* grown = static_cast<SparseMaskMaskEntry*>(MemResize(
            slot.maskEntries, sizeof(SparseMaskMaskEntry) * static_cast<std::size_t>(slot.maskCount + 1)));
        if (!grown) return -1;
        slot.maskEntries = grown;
        slot.maskEntries[slot.maskCount++] =
            SparseMaskMaskEntry{static_cast<std::uint16_t>(mask), static_cast<std::uint16_t>(value)};
    }
    return 0;
}

// Unlike the text table's lookup, this returns a slot with no entries when its page exists, so
// callers must look at the counts.
const SparseMaskSlot* SparseMaskTableGet(const SparseMaskTable* pages, unsigned code) {
    if (!pages) return nullptr;
    const SparseMaskSlot* page = pages->pages[(code >> 8) & 0xFF];
    return page ? &page[code & 0xFF] : nullptr;
}

void SparseTextTableFree(SparseTextTable* pages) {
    if (!pages) return;
    for (auto& page : pages->pages) {
        MemFree(page);
        page = nullptr;
    }
}

void SparseMaskTableFree(SparseMaskTable* pages) {
    if (!pages) return;
    for (auto& page : pages->pages) {
        if (!page) continue;
        // The vectors are reachable only through the page, so they have to go before it.
        for (int i = 0; i < 256; ++i) {
            MemFree(page[i].entries);
            MemFree(page[i].maskEntries);
        }
        MemFree(page);
        page = nullptr;
    }
}

// ---- Sources and loading ----------------------------------------------------------------------------------

CodePageTableOwner* CodePageDefaultOwner() {
    return &code_page_tables_detail::g_defaultOwner;
}

int CodePageInit(CodePageTableOwner* owner, const char* listName, const char* tableSource,
                 const char* const* nameList) {
    // Stops at the first failing step without undoing the earlier ones: after a failed load the
    // source stays open until the next open or close.
    if (CodePageTablesOpen(owner, tableSource) != 0) return -1;
    // Any result from 0 up is a list index and means success.
    if (CodePageTablesLoad(listName, nameList) < 0) return -1;
    if (CodePageObjectsCreate() != 0) return -1;
    return 0;
}

// Tables from an earlier load are not touched. They were copied out of their source, so
// conversions do not depend on it staying open.
int CodePageTablesOpen(CodePageTableOwner* owner, const char* tableSource) {
    if (!owner) owner = &code_page_tables_detail::g_defaultOwner;
    const char* name = tableSource ? tableSource : kCodePageDefaultTableSource;
    std::snprintf(code_page_tables_detail::g_tables.sourceName,
                  sizeof code_page_tables_detail::g_tables.sourceName, "%s", name);
    CodePageCloseAll();  // the list starts empty; sources of an earlier open are not left open
    CodePageTableSource* source = owner->SourceOpen(code_page_tables_detail::g_tables.sourceName);
    if (!source) {
        CodePageFilesClose();
        return -1;
    }
    code_page_tables_detail::g_tables.open[code_page_tables_detail::g_tables.openCount++] =
        code_page_tables_detail::OpenSource{owner, source};
    return 0;
}

int CodePageTablesLoad(const char* codePageName, const char* const* nameList) {
    // The header is allocated once and reused by later loads, until CodePageTablesFree drops it.
    if (!code_page_tables_detail::g_tables.header) {
        code_page_tables_detail::g_tables.header =
            static_cast<std::uint32_t*>(MemAllocElements(kCodePageHeaderWords, sizeof(std::uint32_t)));
        if (!code_page_tables_detail::g_tables.header) {
            code_page_tables_detail::g_tables.lastResult = -1;
            code_page_tables_detail::g_tables.loaded = false;
            return -1;
        }
        std::memcpy(code_page_tables_detail::g_tables.header, kCodePageConversionHeader,
                    sizeof kCodePageConversionHeader);
        code_page_tables_detail::g_tables.header[3] = 0;
    }
    const int result = CodePageTablesParse(codePageName, nameList, code_page_tables_detail::CurrentSource());
    if (result < 0) {
        code_page_tables_detail::g_tables.loaded = false;
        // A result of -2 comes before the parse has changed anything, so the old tables stay in
        // memory, though the flag bars their use. A result of -1 may leave them half filled, so
        // they are freed along with the header.
        if (result == -1) CodePageTablesFree();
    } else {
        code_page_tables_detail::g_tables.loaded = true;
    }
    code_page_tables_detail::g_tables.lastResult = result;
    code_page_tables_detail::g_lastResultSet = true;
    return result;
}

int CodePageTablesParse(const char* codePageName, const char* const* nameList, CodePageTableSource* source) {
    if (!codePageName || !source) return -2;
    // Stored before anything can fail in the source, so after a failed parse CodePageTablesName
    // gives the name that was tried.
    CodePageCanonicalName(codePageName, code_page_tables_detail::g_tables.name,
                          sizeof code_page_tables_detail::g_tables.name);
    // Must come before the page items are read, since pages left from an earlier load would look
    // like pages given twice.
    code_page_tables_detail::ClearTables();

    CodePageItem it = {};
    if (source->ItemRead(kCodePageTablesGroup, kCodePageTablesItemName, &it) != 0 || !it.text) return -1;
    char title[kCodePageNameBufferSize * 2];
    // At most 63 bytes are kept, leaving room for the terminator; a longer text is cut before it
    // is compared.
    const std::size_t n = static_cast<std::size_t>(it.length) < sizeof title - 1
                              ? static_cast<std::size_t>(it.length)
                              : sizeof title - 1;
    std::memcpy(title, it.text, n);
    title[n] = '\0';  // the entry may carry its own NUL within the length: the text ends there
    int index = -1;
    // What is searched for is the source's own identifying text; codePageName only fills the name
    // buffer. The first exact match wins, and a null list matches nothing.
    for (int i = 0; nameList && nameList[i]; ++i) {
        if (std::strcmp(nameList[i], title) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        CodePageError(kCodePageErrNotListed, title);
        return -1;
    }

    if (source->ItemRead(kCodePageTablesGroup, kCodePageTablesItemKind, &it) != 0 || !it.text ||
        it.length < 1)
        return -1;
    const char kind = it.text[0];
    if (kind != kCodePageKindSingle && kind != kCodePageKindDouble) {
        CodePageError(kCodePageErrBadKind, static_cast<int>(static_cast<unsigned char>(kind)));
        return -1;
    }

    // The number has to be carried along, because page runs vary in length. The sets take items 3
    // to 11 and the two byte tables 12 and 13, so page items start at 14; later positions depend
    // on how many pages came before.
    int item = kCodePageTablesFirstItem;
    for (auto& set : code_page_tables_detail::g_tables.sets)
        if (code_page_tables_detail::ReadWords(source, item++, set, kCodePageByteSetEntries) != 1) return -1;
    for (int t = kByteTableToWide; t <= kByteTableWeight; ++t)
        if (code_page_tables_detail::ReadWords(source, item++, code_page_tables_detail::g_tables.bytes[t],
                                               kCodePageByteTableEntries) != 1)
            return -1;
    // Here the fill is 0, the value EncodeChar and CodePageMapChar take as "no entry"; the two
    // runs after it hold codes, so their empty slots become kCodeUnmapped.
    if (code_page_tables_detail::ReadPages(
            source, &item, code_page_tables_detail::g_tables.pages[kPageTableFromWide], 0) != 0)
        return -1;
    if (code_page_tables_detail::ReadPages(
            source, &item, code_page_tables_detail::g_tables.pages[kPageTableReadBack], kCodeUnmapped) != 0)
        return -1;
    // The conversion data: pair pages for a double-byte code page, the end item alone otherwise.
    if (code_page_tables_detail::ReadPages(source, &item, code_page_tables_detail::g_tables.pairs,
                                           kCodeUnmapped) != 0)
        return -1;
    // A single-byte code page must have no pair pages, so any page found here marks the source as
    // damaged.
    if (kind == kCodePageKindSingle) {
        for (auto* page : code_page_tables_detail::g_tables.pairs)
            if (page) return -1;
    }
    for (int t = kByteTableUpper; t <= kByteTableLower; ++t)
        if (code_page_tables_detail::ReadWords(source, item++, code_page_tables_detail::g_tables.bytes[t],
                                               kCodePageByteTableEntries) != 1)
            return -1;
    // Set only once every table has been read, so a parse that fails partway leaves the kind at 0.
    code_page_tables_detail::g_tables.kind = kind;
    return index;
}

int CodePageTablesLastResult() {
    return code_page_tables_detail::g_lastResultSet ? code_page_tables_detail::g_tables.lastResult : -1;
}

bool CodePageTablesLoaded() {
    return code_page_tables_detail::g_tables.loaded;
}

const char* CodePageTablesName() {
    return code_page_tables_detail::g_tables.name;
}

bool CodePageByteInSet(int set, unsigned byte) {
    if (!code_page_tables_detail::g_tables.loaded || set < 0 || set >= kCodePageByteSetCount) return false;
    return code_page_tables_detail::InSet(code_page_tables_detail::g_tables.sets[set], byte);
}

unsigned CodePageByteTableValue(int table, unsigned byte) {
    // A refused request and a stored 0 give the same answer, so callers cannot tell them apart.
    if (!code_page_tables_detail::g_tables.loaded || table < 0 || table >= kCodePageByteTableCount ||
        byte > 255)
        return 0;
    return code_page_tables_detail::g_tables.bytes[table][1 + byte];
}

char CodePageTablesKind() {
    return code_page_tables_detail::g_tables.loaded ? code_page_tables_detail::g_tables.kind : '\0';
}

const std::uint32_t* CodePageConversionHeader() {
    return code_page_tables_detail::g_tables.header;
}

// ---- Conversion objects -----------------------------------------------------------------------------------

int CodePageObjectsCreate() {
    // Pointers obtained earlier from CodePageObjectAt are no longer valid after this call.
    CodePageObjectsFree();
    CodePageTableSource* source = code_page_tables_detail::CurrentSource();
    if (!source) return -1;
    for (int i = 0; i < kCodePageObjectCount; ++i) {
        auto* object = static_cast<CodePageConversion*>(MemAllocElements(1, sizeof(CodePageConversion)));
        if (!object) {
            // Drops the objects already made, so either all classes have an object or none has.
            CodePageObjectsFree();
            return -1;
        }
        *object = CodePageConversion{i + 1, source, kCodePageObjectFresh};
        code_page_tables_detail::g_tables.objects[i] = object;
    }
    return 0;
}

CodePageConversion* CodePageObjectAt(int conversionClass) {
    if (conversionClass < 1 || conversionClass > kCodePageObjectCount) return nullptr;
    return code_page_tables_detail::g_tables.objects[conversionClass - 1];
}

void CodePageObjectsFree() {
    for (auto& object : code_page_tables_detail::g_tables.objects) {
        MemFree(object);
        object = nullptr;
    }
}

// ---- Mapping ----------------------------------------------------------------------------------------------

unsigned CodePageMapChar(unsigned c) {
    const unsigned high = (c >> 8) & 0xFF;
    const std::uint16_t* first = code_page_tables_detail::g_tables.pages[kPageTableFromWide][high];
    if (!first || first[c & 0xFF] == 0) return c;
    const std::uint16_t* second = code_page_tables_detail::g_tables.pages[kPageTableReadBack][high];
    const unsigned mapped = second ? second[c & 0xFF] : kCodeUnmapped;
    return mapped == kCodeUnmapped ? c : mapped;
}

std::uint16_t* CodePageMapText(std::uint16_t* dst, const std::uint16_t* src) {
    if (!dst || !src) return dst;
    std::size_t i = 0;
    // Each code maps to one code, so working in place is possible and dst needs as many units as
    // src with its terminator. Empty slots were filled with kCodeUnmapped at load, so no mapped
    // code is 0 and the text is not cut short.
    for (; src[i]; ++i) dst[i] = static_cast<std::uint16_t>(CodePageMapChar(src[i]));
    dst[i] = 0;
    return dst;
}

// Uses the caller's lead set, not the loaded one, so it also works before any load. The eight
// bytes A\U+0042 count as 1 + 1 = 2.
std::size_t CodePageEscapedLength(const char* text, const std::uint16_t* leadSet, std::size_t len) {
    if (!text) return 0;
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < len) {
        const char* p = text + i;
        const std::size_t left = len - i;
        const long unicode = code_page_tables_detail::UnicodeEscapeAt(p, left);
        if (unicode >= 0) {
            i += kUnicodeEscapeLength;
            // The join code takes the next character along: it adds nothing of its own.
            if (!(unicode == kEscapeJoinCode && i < len)) ++count;
            continue;
        }
        const long page = code_page_tables_detail::CodePageEscapeAt(p, left);
        if (page >= 0) {
            i += kCodePageEscapeLength;
            // The size follows the escape's code: 0x0041 counts 1 and 0x8140 counts 2.
            count += page >= 128 ? 2 : 1;
            continue;
        }
        if (code_page_tables_detail::InSet(leadSet, static_cast<unsigned char>(*p)) && left >= 2) {
            i += 2;
            count += 2;
            continue;
        }
        ++i;
        ++count;
    }
    return count;
}

int CodePageConvertToWide(const char* text, int length, CodePageConversion* object, std::uint16_t* out,
                          int capacity) {
    // A refused call leaves the object's state as it was; running out of room below records -1
    // there.
    if (!text || !out || length < 0 || capacity < 1 ||
        !code_page_tables_detail::ObjectUsable(object, kCodePageToWide))
        return -1;
    int n = 0;
    std::size_t i = 0;
    const auto total = static_cast<std::size_t>(length);
    while (i < total) {
        // One unit is held back for the terminator, so capacity 3 takes two codes. On overflow out
        // keeps the codes written so far, without a terminator.
        if (n + 1 >= capacity) return object->state = -1;
        std::size_t used = 1;
        out[n++] = static_cast<std::uint16_t>(code_page_tables_detail::DecodeAt(text + i, total - i, &used));
        i += used;
    }
    out[n] = 0;
    return object->state = n;
}

int CodePageConvertFromWide(const std::uint16_t* text, int length, CodePageConversion* object, char* out,
                            int capacity) {
    if (!text || !out || length < 0 || capacity < 1 ||
        !code_page_tables_detail::ObjectUsable(object, kCodePageFromWide))
        return -1;
    int n = 0;
    for (int i = 0; i < length; ++i) {
        char bytes[8];
        const int k = code_page_tables_detail::EncodeChar(text[i], bytes);
        // The whole character must fit together with the terminator, so a pair or an escape is
        // never split. One escape of seven bytes needs capacity 8.
        if (n + k >= capacity) return object->state = -1;
        std::memcpy(out + n, bytes, static_cast<std::size_t>(k));
        n += k;
    }
    out[n] = '\0';
    return object->state = n;
}

int CodePageConvertBytes(const char* text, int length, CodePageConversion* object, char* out, int capacity) {
    if (!text || !out || length < 0 || capacity < 1 ||
        !code_page_tables_detail::ObjectUsable(object, kCodePageBytes))
        return -1;
    int n = 0;
    std::size_t i = 0;
    const auto total = static_cast<std::size_t>(length);
    while (i < total) {
        std::size_t used = 1;
        const unsigned code = code_page_tables_detail::DecodeAt(text + i, total - i, &used);
        char bytes[8];
        int k;
        if (code == kCodeUnmapped) {  // a byte without a code stays as it was
            k = static_cast<int>(used);
            // Copies the source bytes, both of them for an unmapped pair. An escape that spells
            // the unmapped code itself also comes here and is kept as written.
            std::memcpy(bytes, text + i, used);
        } else {
            // Mapping before encoding replaces a character by what it reads back as in the code
            // page.
            k = code_page_tables_detail::EncodeChar(CodePageMapChar(code), bytes);
        }
        if (n + k >= capacity) return object->state = -1;
        std::memcpy(out + n, bytes, static_cast<std::size_t>(k));
        n += k;
        i += used;
    }
    out[n] = '\0';
    return object->state = n;
}

std::size_t CodePageWideSize(const std::uint16_t* text, std::size_t* size) {
    std::size_t length = 0;
    if (text)
        while (text[length]) ++length;
    // The size is in bytes and leaves out the terminator: three characters give 6. A null text
    // gives 0 for both.
    if (size) *size = 2 * length;
    return length;
}

// ---- Shut-down --------------------------------------------------------------------------------------------

void CodePageTablesFree() {
    // The name and the last result survive this, so both can still be asked for after a failed
    // load.
    code_page_tables_detail::ClearTables();
    MemFree(code_page_tables_detail::g_tables.header);
    code_page_tables_detail::g_tables.header = nullptr;
    code_page_tables_detail::g_tables.loaded = false;
}

void CodePageFilesClose() {
    CodePageCloseAll();
}

int CodePageCloseAll() {
    int closed = 0;
    bool failed = false;
    // Closes in reverse order of opening and carries on after a failure, so one bad source does
    // not keep the others open.
    for (int i = code_page_tables_detail::g_tables.openCount - 1; i >= 0; --i) {
        if (code_page_tables_detail::g_tables.open[i].owner->SourceClose(
                code_page_tables_detail::g_tables.open[i].source) != 0)
            failed = true;
        else
            ++closed;
    }
    // Emptied even when a close failed, so no source is closed a second time.
    code_page_tables_detail::g_tables.openCount = 0;
    return failed ? -1 : closed;
}

namespace {

int g_codePageByte = 0;
char g_setupName[kCodePageNameBufferSize] = "";
char g_setupSecond[kCodePageNameBufferSize] = "";

}  // namespace

void CodePageShutdown() {
    // The objects hold pointers to the source, so they go before it is closed.
    CodePageObjectsFree();
    CodePageTablesFree();
    CodePageFilesClose();
    g_codePageByte = 0;
    g_setupName[0] = '\0';
    g_setupSecond[0] = '\0';
}

int CodePageByte() {
    return g_codePageByte;
}

int CodePageSetup(const char* name, const char* second) {
    if (!name || !*name) return -1;
    const int index = MsgNameIndex(name);
    // An unlisted name gives 0, the same as the first listed name, so 0 does not show that the
    // name was found.
    g_codePageByte = index < 0 ? 0 : index;
    std::snprintf(g_setupName, sizeof g_setupName, "%s", name);
    std::snprintf(g_setupSecond, sizeof g_setupSecond, "%s", second ? second : "");
    // Only the first name decides the outcome. The byte and both names are already stored by now
    // and stay set when this fails.
    if (!CodePageLoad(name)) return -1;
    if (second && *second) CodePageLoad(second);
    // The character classes of the name, when the message file has them under the current sub-name.
    char wanted[kCodePageNameBufferSize];
    char current[kCodePageNameBufferSize];
    CodePageCanonicalName(name, wanted, sizeof wanted);
    CodePageCanonicalName(CodePageName() ? CodePageName() : "", current, sizeof current);
    // Comparing the normalised forms means that another spelling of the current code page does not
    // trigger a new selection.
    if (std::strcmp(wanted, current) != 0) {
        CodePageSelect(name, CodePageSubName() ? CodePageSubName() : "", kCodePageRecordGroup);
    }
    // The conversion tables, looked up in the message file's name list.
    if (MsgTableLoaded()) {
        // The extra element stays null and ends the list. The array can be local because
        // CodePageInit reads it only during the call.
        const char* names[kMsgNameCount + 1] = {};
        for (int i = 0; i < kMsgNameCount; ++i) names[i] = MsgNameAt(i);
        // The result is dropped on purpose: a code page without conversion tables still counts as
        // set up, and the convert functions then answer -1.
        CodePageInit(nullptr, name, nullptr, names);
    }
    return 0;
}

const char* CodePageSetupName() {
    return g_setupName;
}

const char* CodePageSetupSecondName() {
    return g_setupSecond;
}

}  // namespace drafter
