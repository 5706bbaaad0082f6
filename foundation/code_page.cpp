// Code-page conversion tables and character escapes.
#include "foundation/code_page.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/char_class.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"

namespace drafter {

// Loads code pages on demand from numbered message items and uses their tables to convert between
// bytes and 16-bit codes. CodePageLoad searches the loaded list by canonical name and otherwise
// has CodePageRead walk the items and fill a record through CodePageMapPair. Escape conversion and
// whole-text conversion both write through EncodeCode; what the target cannot express stays or
// becomes an escape. Loaded records, slots, failed names and the item reader are shared by the
// whole file, and CodePageUnloadAll invalidates the records handed out. Composition and
// decomposition use tables of their own, filled by callers.
const char* const kCodePageSourceName = "the message file";

namespace {

constexpr std::size_t kNameMax = 64;  // canonical names longer than this are cut
constexpr int kEndMarker = 0xFF;
// One page number followed by 256 codes.
constexpr int kMappingUnits = 257;
// One bit for each byte value: 16 units of 16 bits make 256.
constexpr int kBitmapUnits = 16;

// ---- Loaded records and slots --------------------------------------------------------------------------

struct LoadedNode {
    LoadedNode* next;
    CodePageRecord* record;
};
LoadedNode* g_loaded = nullptr;  // load order: new nodes go at the tail

// The row is the digit of a code-page escape less one, so \M+1 belongs to the first row and \M+5
// to the last. CodePageLoad fills in the record; the order must not change, because the digits are
// stored in texts.
CodePageSlot g_slots[kCodePageSlotCount] = {
    {"CP932", nullptr},   // Japanese
    {"CP950", nullptr},   // Traditional Chinese
    {"CP949", nullptr},   // Korean (Wansung)
    {"CP1361", nullptr},  // Korean (Johab)
    {"CP936", nullptr},   // Simplified Chinese
};

// Names whose record was looked for in a readable group and not found (or found damaged), so that a drawing
// full of texts in an unknown code page does not read the group and report the failure once per text.
constexpr int kFailedMax = 8;
char g_failed[kFailedMax][kNameMax];
int g_failed_count = 0;

void FailedClear() {
    g_failed_count = 0;
}
bool FailedHas(const char* canonical) {
    for (int i = 0; i < g_failed_count; ++i)
        if (std::strcmp(g_failed[i], canonical) == 0) return true;
    return false;
}
void FailedAdd(const char* canonical) {
    if (FailedHas(canonical)) return;
    // With all eight places taken, a further name overwrites the last one. The first seven stay
    // until FailedClear, and the names that follow displace each other.
    int at = g_failed_count < kFailedMax ? g_failed_count++ : kFailedMax - 1;
    std::snprintf(g_failed[at], kNameMax, "%s", canonical);
}

// ---- Item readers --------------------------------------------------------------------------------------

int MessageFileItemReader(int item, CodePageItem* out) {
    if (!MsgTableLoaded()) return -1;
    int length = 0;
    const char* text = MsgTableLookup(kCodePageGroup, item, &length);
    // The lookup reports failures by answering special texts, which are recognised by their
    // address and not by their content.
    if (!text || text == kMsgTextBadGroup || text == kMsgTextBadItem || text == kMsgTextMissing ||
        text == kMsgTextItemMinus1)
        return -1;
    // A lookup answers the text of its entry, 8 bytes after the entry's start; byte 2 of the entry is its
    // type. 16-bit entries come in the machine's order.
    const bool wide = static_cast<unsigned char>(text[2 - static_cast<int>(kMsgEntryHeader)]) == kMsgTypeWide;
    // Exactly one of text and wide is set, and CodePageRead tests which one to tell a text item
    // from a table item. Both point into the message table; nothing is copied.
    out->text = wide ? nullptr : text;
    out->wide = wide ? reinterpret_cast<const std::uint16_t*>(text) : nullptr;
    out->length = length;
    return 0;
}

CodePageItemReader g_reader = MessageFileItemReader;

// Whether the last CodePageRead failed only because the group could not be read at all.
bool g_group_unreadable = false;

// ---- Composition tables --------------------------------------------------------------------------------

constexpr int kMarksMax = 32;  // a mark set is a 32-bit mask over the marks of an entry

// Bit j of set stands for marks[j] of the same entry. The masks therefore depend on the order in
// which ComposeAddMark added the marks, and the marks have to be added before their sets are
// worked out.
struct MarkSetCode {
    std::uint32_t set;
    std::uint16_t code;
};
// mark_codes[j] is the result of the base with marks[j] alone; results for several marks together
// are in sets. An entry of zeros is a valid empty one.
struct ComposeEntry {
    std::uint16_t marks[kMarksMax];
    std::uint16_t mark_codes[kMarksMax];
    int mark_count;
    MarkSetCode* sets;
    int set_count;
};
ComposeEntry** g_compose[256];        // by high byte: page of 256 entry pointers
std::uint16_t** g_decompose[2][256];  // by high byte: page of 256 text pointers

ComposeEntry* ComposeFind(unsigned base) {
    ComposeEntry** page = g_compose[(base >> 8) & 0xFF];
    return page ? page[base & 0xFF] : nullptr;
}

// Finds the entry of base or makes an empty one, adding the page of its high byte if needed. Both
// allocations count on zeroed memory: null pointers mark missing entries, and mark_count and
// set_count start at 0. Answers null when memory runs out.
ComposeEntry* ComposeMake(unsigned base) {
    ComposeEntry**& page = g_compose[(base >> 8) & 0xFF];
    if (!page) {
        page = static_cast<ComposeEntry**>(MemAllocElements(256, sizeof(ComposeEntry*)));
        if (!page) return nullptr;
    }
    ComposeEntry*& entry = page[base & 0xFF];
    if (!entry) {
        entry = static_cast<ComposeEntry*>(MemAllocElements(1, sizeof(ComposeEntry)));
    }
    return entry;
}

// ---- Small helpers -------------------------------------------------------------------------------------

int HexValue(int c) {
    // The range test comes first because isxdigit is defined only for unsigned char values and
    // EOF, while the readers below can answer -1.
    if (c < 0 || c > 127 || !std::isxdigit(c)) return -1;
    if (c <= '9') return c - '0';
    return std::tolower(c) - 'a' + 10;
}

// Parses four hexadecimal digits read through at(i); -1 when one is not a digit.
template <typename At>
long ParseHex4(At at, int first) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        int d = HexValue(at(first + i));
        if (d < 0) return -1;
        // For the digits 00E9 the value runs 0, 0, 14, 14 * 16 + 9 = 233.
        value = value * 16 + d;
    }
    return value;
}

// Recognises \U+ and four hexadecimal digits, in either case. The reader must answer something
// other than a digit past the end of its text, because that is what stops the parse there. The
// code is written only on success.
template <typename At>
int ParseUnicodeAt(At at, unsigned* code) {
    if (at(0) != '\\' || (at(1) != 'U' && at(1) != 'u') || at(2) != '+') return 0;
    long value = ParseHex4(at, 3);
    if (value < 0) return 0;
    if (code) *code = static_cast<unsigned>(value);
    return 1;
}

// Recognises \M+, a slot digit from 1 to 5 and four hexadecimal digits. \M+18140 gives slot 1 and
// code 0x8140, provided that 0x81 is a lead byte in that slot's page. The check needs the page's
// record, so a parse may load a code page.
template <typename At>
int ParseCodePageAt(At at, int* slot, unsigned* code) {
    if (at(0) != '\\' || (at(1) != 'M' && at(1) != 'm') || at(2) != '+') return 0;
    int digit = at(3);
    if (digit < 0 || digit > 127 || !std::isdigit(digit)) return 0;
    int n = digit - '0';
    if (n < 1 || n > kCodePageSlotCount) return 0;
    long value = ParseHex4(at, 4);
    if (value < 0) return 0;
    // Asked for only after the digits have passed, so that ordinary text behind a backslash does
    // not cause a load.
    CodePageRecord* record = CodePageSlotRecord(n);
    if (!record) return 0;
    unsigned v = static_cast<unsigned>(value);
    // A single byte must not be a lead byte, and the high byte of a pair must be one; otherwise
    // the escape names no character of that page and stays plain text.
    bool valid = v < 256 ? !CodePageIsLeadByte(record, v) : CodePageIsLeadByte(record, v >> 8);
    if (!valid) return 0;
    if (slot) *slot = n;
    if (code) *code = v;
    return 1;
}

// Reads bytes of text, giving 0 from the first NUL on (so that a short text never parses past its end).
struct BytesAt {
    const unsigned char* p;
    int limit;  // bytes available (a NUL also ends them)
    int operator()(int i) const {
        if (i >= limit) return 0;
        // Looks at all bytes up to i on each call, so that a position behind the NUL answers 0
        // without the bytes there being read.
        for (int k = 0; k <= i; ++k)
            if (p[k] == 0) return 0;
        return p[i];
    }
};
struct WideAt {
    const std::uint16_t* p;
    int operator()(int i) const {
        for (int k = 0; k <= i; ++k)
            if (p[k] == 0) return 0;
        // A unit above 255 becomes -1, which matches no escape character and no digit. Cutting it
        // to 8 bits could make a foreign character look like part of an escape.
        return p[i] > 0xFF ? -1 : p[i];
    }
};

// Writes the letter, the slot digit if slot is above 0, and four upper-case digits. Slot 1 with
// 0x8140 gives \M+18140, so out needs 9 bytes with the NUL, or 8 for the form without a slot.
void HexEscape(char* out, char letter, int slot, unsigned code) {
    static const char kDigits[] = "0123456789ABCDEF";
    int k = 0;
    out[k++] = '\\';
    out[k++] = letter;
    out[k++] = '+';
    if (slot > 0) out[k++] = static_cast<char>('0' + slot);
    for (int shift = 12; shift >= 0; shift -= 4) out[k++] = kDigits[(code >> shift) & 0xF];
    out[k] = '\0';
}

// Whether the record has any conversion table (a numbered record read without mapping items has none).
bool HasTables(const CodePageRecord* record) {
    for (auto* page : record->forward)
        if (page) return true;
    return false;
}

// The bytes of code in the record's code page: 1 or 2 bytes written to out, or 0 when it cannot be expressed.
// A null record and kind 3 express the codes below 256; a record without tables the codes below 128.
int EncodeCode(unsigned code, const CodePageRecord* record, char* out) {
    // The answer 0 means that out was not written. No NUL is added, and a pair may have 0 as its
    // second byte, so callers that build terminated texts have to check for that.
    if (code > 0xFFFF) return 0;
    unsigned value = kCodeUnmapped;
    if (!record || record->kind == kCodePageKindIdentity) {
        if (code < 256) value = code;
    } else if (!HasTables(record)) {
        // Without tables the meaning of the upper half is unknown, so only the ASCII range passes
        // unchanged.
        if (code < 128) value = code;
    } else {
        value = UnicodeToChar(code, record->reverse);
        // The marker for a missing mapping is refused even if the reverse table has an entry for
        // it, so a failed lookup is not turned into a character.
        if (code == kCodeUnmapped) value = kCodeUnmapped;
    }
    if (value == kCodeUnmapped) return 0;
    if (value < 256) {
        out[0] = static_cast<char>(value);
        return 1;
    }
    out[0] = static_cast<char>(value >> 8);
    out[1] = static_cast<char>(value & 0xFF);
    return 2;
}

// The 16-bit code of byte or pair v of slot n's code page through its tables; 0xFFFD when it has none.
unsigned SlotCharToUnicode(int n, unsigned v) {
    CodePageRecord* record = CodePageSlotRecord(n);
    // A slot whose page cannot be loaded still converts its ASCII bytes.
    if (!record || !HasTables(record)) return v < 128 ? v : kCodeUnmapped;
    const std::uint16_t* page = record->forward[(v >> 8) & 0xFF];
    return page ? page[v & 0xFF] : kCodeUnmapped;
}

unsigned FirstUnit(const CodePageItem& item) {
    if (item.length < 1) return 0;
    if (item.wide) return item.wide[0];
    // The cast keeps bytes from 128 up positive; the end marker 0xFF would otherwise compare as -1
    // where char is signed.
    return item.text ? static_cast<unsigned char>(item.text[0]) : 0;
}

char* DupText(const char* text) {
    std::size_t n = std::strlen(text);
    char* copy = static_cast<char*>(MemAlloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

}  // namespace

// ---- Loading
// -------------------------------------------------------------------------------------------------

char* CodePageCanonicalName(const char* name, char* out, std::size_t size) {
    // Upper-cases ASCII letters and drops blanks, tabs, hyphens and underscores, so that cp-932
    // and CP 932 both become CP932. A longer name is cut to size - 1 characters, and a null name
    // gives an empty one.
    if (!out || size == 0) return out;
    std::size_t k = 0;
    for (const char* p = name ? name : ""; *p && k + 1 < size; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ' || c == '\t' || c == '-' || c == '_') continue;
        out[k++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
    }
    out[k] = '\0';
    return out;
}

CodePageRecord* CodePageRecordCreate() {
    // Counts on zeroed memory: null page pointers mean that a page has no mappings. The slot is
    // set to -1 because 0 would not stand out as an unset value.
    auto* record = static_cast<CodePageRecord*>(MemAllocElements(1, sizeof(CodePageRecord)));
    if (record) record->slot = -1;
    return record;
}

void CodePageRecordFree(CodePageRecord* record) {
    if (!record) return;
    MemFree(record->name);
    for (int h = 0; h < 256; ++h) {
        MemFree(record->forward[h]);
        MemFree(record->reverse[h]);
    }
    MemFree(record);
}

// Enters one mapping in both directions and makes the two pages when they are missing. The high
// byte of pair picks the forward page, so single bytes lie in page 0. After a failure a new page
// may remain, which CodePageRecordFree releases with the record.
int CodePageMapPair(CodePageRecord* record, unsigned pair, unsigned code) {
    if (!record) return -1;
    pair &= 0xFFFF;
    code &= 0xFFFF;
    auto page_of = [](std::uint16_t*& page) {
        if (!page) {
            page = static_cast<std::uint16_t*>(MemAlloc(256 * sizeof(std::uint16_t)));
            if (!page) return false;
            // Zero is a real code, so empty places carry the marker instead.
            for (int i = 0; i < 256; ++i) page[i] = kCodeUnmapped;
        }
        return true;
    };
    std::uint16_t*& forward = record->forward[pair >> 8];
    std::uint16_t*& reverse = record->reverse[code >> 8];
    if (!page_of(forward) || !page_of(reverse)) return -1;
    // The first mapping wins in each direction. If 0x8145 and then 0xFA45 map to the same code,
    // both convert to it, but the way back gives 0x8145.
    if (forward[pair & 0xFF] == kCodeUnmapped) forward[pair & 0xFF] = static_cast<std::uint16_t>(code);
    if (reverse[code & 0xFF] == kCodeUnmapped) reverse[code & 0xFF] = static_cast<std::uint16_t>(pair);
    return 0;
}

// Item 1 is the title, item 2 the number of records, and the records follow from item 3. Their
// lengths vary, so records that do not match are walked and checked too, just to find where the
// next one starts. On failure the record may be partly filled and has to be discarded, as
// CodePageLoad does.
int CodePageRead(CodePageRecord* record, const char* name, char* title, std::size_t title_size) {
    g_group_unreadable = false;
    if (!record || !name) return -1;
    char wanted[kNameMax];
    CodePageCanonicalName(name, wanted, sizeof wanted);

    CodePageItem item{};
    if (g_reader(1, &item) != 0 || !item.text) {
        // Marks a failure of the source and not of the name, so that CodePageLoad does not put the
        // name on the failed list and a later call can try again.
        g_group_unreadable = true;
        CodePageError(kCodePageErrDamaged, kCodePageSourceName, 1);
        return -1;
    }
    if (title && title_size > 0) {
        std::size_t n = 0;
        // The item text need not end in a NUL, so its length limits the copy as well as the room
        // in title.
        while (n + 1 < title_size && n < static_cast<std::size_t>(item.length) && item.text[n]) {
            title[n] = item.text[n];
            ++n;
        }
        title[n] = '\0';
    }
    if (g_reader(2, &item) != 0 || item.length < 1) {
        g_group_unreadable = true;
        CodePageError(kCodePageErrDamaged, kCodePageSourceName, 2);
        return -1;
    }
    const int count = static_cast<int>(FirstUnit(item));

    int at = 3;
    // Captures at by reference, so the message names the item reached at the moment of the
    // failure.
    auto damaged = [&at]() {
        CodePageError(kCodePageErrDamaged, kCodePageSourceName, at);
        return -1;
    };
    for (int r = 0; r < count; ++r) {
        // Name, kind, the slot of a kind-4 record, and the lead-byte bitmap.
        if (g_reader(at, &item) != 0 || !item.text) return damaged();
        char found[kNameMax];
        {
            char raw[kNameMax];
            std::size_t n = 0;
            while (n + 1 < sizeof raw && n < static_cast<std::size_t>(item.length) && item.text[n]) {
                raw[n] = item.text[n];
                ++n;
            }
            raw[n] = '\0';
            CodePageCanonicalName(raw, found, sizeof found);
        }
        // Both names are in canonical form, so spelling differences in the message items do not
        // matter either.
        const bool match = std::strcmp(found, wanted) == 0;
        ++at;
        if (g_reader(at, &item) != 0 || item.length < 1) return damaged();
        const int kind = static_cast<int>(FirstUnit(item));
        ++at;
        int slot = -1;
        if (kind == kCodePageKindNumbered) {
            if (g_reader(at, &item) != 0 || item.length < 1) return damaged();
            slot = static_cast<int>(FirstUnit(item));
            ++at;
        }
        // The length is checked before the copy below, which takes the size of the record's bitmap
        // from the item.
        if (g_reader(at, &item) != 0 || !item.wide || item.length != kBitmapUnits) return damaged();
        if (match) {
            std::memcpy(record->lead_bitmap, item.wide, sizeof record->lead_bitmap);
            record->kind = kind;
            record->slot = kind == kCodePageKindNumbered ? slot : -1;
        }
        ++at;

        // For a numbered record starting at item 3 this gives name 3, kind 4, slot 5, bitmap 6,
        // the unused item 7 and mappings from 8. An identity record has no slot item and no
        // mappings, so its end item would be 7.
        if (kind == kCodePageKindIdentity || kind == kCodePageKindNumbered) ++at;  // one further item, not used
        if (kind != kCodePageKindIdentity) {
            // Mapping items: the page number, then the codes of its 256 bytes or pairs. A numbered record
            // carries them after its unused item, so that its escapes and texts convert to 16-bit codes.
            while (g_reader(at, &item) == 0 && item.wide && item.length == kMappingUnits) {
                if (match) {
                    unsigned page = item.wide[0];
                    if (page > 255) return damaged();
                    for (unsigned i = 0; i < 256; ++i) {
                        unsigned code = item.wide[1 + i];
                        // Skipping unmapped places avoids making reverse pages for the marker.
                        if (code == kCodeUnmapped) continue;
                        // The page number is the lead byte: page 0x81 with i = 0x40 enters the
                        // pair 0x8140.
                        if (CodePageMapPair(record, page * 256 + i, code) != 0) {
                            CodePageError(kCodePageErrNoMemory, kCodePageSourceName, at);
                            return -1;
                        }
                    }
                }
                ++at;
            }
        }

        // The end item: one character 0xFF.
        int end_length = -1;
        // When the item cannot be read the length stays -1, which fails the test below and appears
        // in the message.
        if (g_reader(at, &item) == 0) end_length = item.length;
        if (end_length != 1 || FirstUnit(item) != kEndMarker) {
            CodePageError(kCodePageErrNoEnd, end_length, kCodePageSourceName, at);
            return -1;
        }
        ++at;
        // The record counts as found only after its end item has been checked. Setting the name is
        // the last step, and the records behind it are not read.
        if (match) {
            MemFree(record->name);
            record->name = DupText(wanted);
            if (!record->name) {
                CodePageError(kCodePageErrNoMemory, kCodePageSourceName, at - 1);
                return -1;
            }
            return 0;
        }
    }
    CodePageError(kCodePageErrNotFound, wanted);
    return -1;
}

// Answers the same record for each spelling of a name. It belongs to the loaded list, so callers
// must not free it, and it lives until CodePageUnloadAll.
CodePageRecord* CodePageLoad(const char* name) {
    if (!name) return nullptr;
    char canonical[kNameMax];
    CodePageCanonicalName(name, canonical, sizeof canonical);
    // A name made only of separators is empty in canonical form and cannot name a page.
    if (!canonical[0]) return nullptr;
    for (LoadedNode* node = g_loaded; node; node = node->next)
        if (std::strcmp(node->record->name, canonical) == 0) return node->record;
    if (FailedHas(canonical)) return nullptr;

    CodePageRecord* record = CodePageRecordCreate();
    // The node is allocated before the items are read, so a record that was read successfully can
    // be linked without a further step that might fail.
    auto* node = static_cast<LoadedNode*>(MemAlloc(sizeof(LoadedNode)));
    if (!record || !node) {
        CodePageRecordFree(record);
        MemFree(node);
        return nullptr;
    }
    char title[80];
    if (CodePageRead(record, canonical, title, sizeof title) != 0) {
        // Remembers missing or damaged pages only; an unreadable group may become readable later.
        if (!g_group_unreadable) FailedAdd(canonical);
        CodePageRecordFree(record);
        MemFree(node);
        return nullptr;
    }
    node->next = nullptr;
    node->record = record;
    LoadedNode** tail = &g_loaded;
    while (*tail) tail = &(*tail)->next;
    *tail = node;

    // A record takes a slot only if its name is the slot's standard name as well. A different page
    // that claims the same number stays usable by name but does not answer the escapes of that
    // slot.
    if (record->slot >= 1 && record->slot <= kCodePageSlotCount) {
        CodePageSlot& slot = g_slots[record->slot - 1];
        char standard[kNameMax];
        CodePageCanonicalName(slot.name, standard, sizeof standard);
        if (std::strcmp(standard, record->name) == 0) slot.record = record;
    }
    return record;
}

CodePageSlot* CodePageSlotAt(int n) {
    if (n < 1 || n > kCodePageSlotCount) return nullptr;
    return &g_slots[n - 1];
}

CodePageRecord* CodePageSlotRecord(int n) {
    CodePageSlot* slot = CodePageSlotAt(n);
    if (!slot) return nullptr;
    // The load fills the slot as a side effect. If the record that was read has another slot
    // number, the slot stays empty and the answer is null.
    if (!slot->record) CodePageLoad(slot->name);
    return slot->record;
}

void CodePageUnloadAll() {
    while (g_loaded) {
        LoadedNode* node = g_loaded;
        g_loaded = node->next;
        CodePageRecordFree(node->record);
        MemFree(node);
    }
    // The slots point to records freed just above; cleared, they are loaded again on the next use.
    for (auto& slot : g_slots) slot.record = nullptr;
    FailedClear();
}

CodePageItemReader CodePageSetItemReader(CodePageItemReader reader) {
    CodePageItemReader previous = g_reader;
    g_reader = reader ? reader : MessageFileItemReader;
    // Names that the old reader could not find may exist for the new one. Records already loaded
    // stay in use until CodePageUnloadAll.
    FailedClear();
    return previous;
}

// ---- Single characters -----------------------------------------------------------------------------------

bool CodePageIsLeadByte(const CodePageRecord* record, unsigned b) {
    if (!record || b > 0xFF) return false;
    // The highest bit of a unit stands for its lowest byte value. For b = 0x81 this takes unit 8
    // and shifts by 14, the second bit from the top.
    return (record->lead_bitmap[b >> 4] >> (15 - (b & 15))) & 1;
}

unsigned CharToUnicode(unsigned byte, const CodePageRecord* record) {
    byte &= 0xFF;
    if (!record) return kCodeUnmapped;
    if (record->kind == kCodePageKindIdentity) return byte;
    const std::uint16_t* page = record->forward[0];
    return page ? page[byte] : kCodeUnmapped;
}

unsigned TextCharToUnicode(const char* text, const CodePageRecord* record) {
    if (!text) return kCodeUnmapped;
    unsigned lead = static_cast<unsigned char>(text[0]);
    // For an empty text the index is 0 again, so nothing behind the NUL is read.
    unsigned trail = static_cast<unsigned char>(text[1 - (lead == 0)]);
    // A lead byte directly before the NUL is converted as a single byte.
    if (lead != 0 && trail != 0 && CodePageIsLeadByte(record, lead)) {
        if (record->kind == kCodePageKindIdentity) return lead * 256 + trail;
        const std::uint16_t* page = record->forward[lead];
        return page ? page[trail] : kCodeUnmapped;
    }
    return CharToUnicode(lead, record);
}

unsigned UnicodeToChar(unsigned code, std::uint16_t* const* reverse) {
    if (!reverse || code > 0xFFFF) return kCodeUnmapped;
    const std::uint16_t* page = reverse[code >> 8];
    return page ? page[code & 0xFF] : kCodeUnmapped;
}

// Writes the character in the record's page or, when it has none there, its \U+ escape. The buffer
// needs 8 bytes for the escape and its NUL: without a record 0x41 gives A, but 0x20AC gives
// \U+20AC.
char* UnicodeCharToText(char* buffer, unsigned code, const CodePageRecord* record) {
    if (!buffer) return nullptr;
    int n = EncodeCode(code, record, buffer);
    if (n > 0) {
        buffer[n] = '\0';
    } else {
        HexEscape(buffer, 'U', 0, code & 0xFFFF);
    }
    return buffer;
}

// ---- Escapes
// -----------------------------------------------------------------------------------------------

int EscapeParseUnicode(const char* text, unsigned* code) {
    if (!text) return 0;
    return ParseUnicodeAt(BytesAt{reinterpret_cast<const unsigned char*>(text), 7}, code);
}

int EscapeParseCodePage(const char* text, int* slot, unsigned* code) {
    if (!text) return 0;
    return ParseCodePageAt(BytesAt{reinterpret_cast<const unsigned char*>(text), 8}, slot, code);
}

int EscapeParseCodePageWide(const std::uint16_t* text, int* slot, unsigned* code) {
    if (!text) return 0;
    return ParseCodePageAt(WideAt{text}, slot, code);
}

bool TextHasEscapes(const char* text, std::ptrdiff_t n) {
    if (!text) return false;
    if (n < 0) n = static_cast<std::ptrdiff_t>(std::strlen(text));
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (p[i] != '\\') continue;
        // The rest is capped at 8, the length of the longer escape. The length tests below keep an
        // escape that is cut off by n from counting.
        int left = static_cast<int>(n - i < 8 ? n - i : 8);
        BytesAt at{p + i, left};
        if (left >= 7 && ParseUnicodeAt(at, nullptr)) return true;
        if (left >= 8 && ParseCodePageAt(at, nullptr, nullptr)) return true;
    }
    return false;
}

// Moves over characters until width columns are passed and answers the place reached. The last
// character is passed whole, so the width can be exceeded by one: three columns over two
// double-byte characters pass both. It stops early at n or at a NUL.
const char* TextEscapeSkip(const char* text, const CodePageRecord* record, std::ptrdiff_t n, int width) {
    if (!text) return text;
    if (n < 0) n = static_cast<std::ptrdiff_t>(std::strlen(text));
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::ptrdiff_t i = 0;
    int passed = 0;
    // Passes one character at i; returns its width (0 at the end).
    auto step = [&](bool* join) -> int {
        *join = false;
        if (i >= n || p[i] == 0) return 0;
        int left = static_cast<int>(n - i < 8 ? n - i : 8);
        BytesAt at{p + i, left};
        unsigned code = 0;
        int slot = 0;
        if (p[i] == '\\' && left >= 7 && ParseUnicodeAt(at, &code)) {
            i += 7;
            *join = code == kEscapeJoinCode;
            return 1;
        }
        if (p[i] == '\\' && left >= 8 && ParseCodePageAt(at, &slot, &code)) {
            i += 8;
            return code >= 128 ? 2 : 1;
        }
        // A lead byte counts as a pair only if its second byte lies within n and is not NUL;
        // otherwise it is passed alone with width 1.
        if (CodePageIsLeadByte(record, p[i]) && i + 1 < n && p[i + 1] != 0) {
            i += 2;
            return 2;
        }
        i += 1;
        return 1;
    };
    while (passed < width) {
        bool join = false;
        int w = step(&join);
        if (w == 0) break;
        passed += w;
        if (join && passed < width) {
            bool ignored = false;
            // A join code takes the following character with it, so that the text is not divided
            // between them. The join flag of that second character is ignored, so a chain is not
            // followed further.
            passed += step(&ignored);
        }
    }
    return text + i;
}

// ---- Composition
// ---------------------------------------------------------------------------------------------

bool CharIsCombiningClassTest(unsigned code) {
    return (code >= 0x0300 && code <= 0x036F) ||  // diacritical marks
           (code >= 0x1AB0 && code <= 0x1AFF) ||
           (code >= 0x1DC0 && code <= 0x1DFF) ||  // extended, supplement
           (code >= 0x20D0 && code <= 0x20FF) ||  // marks for symbols
           (code >= 0xFE20 && code <= 0xFE2F);    // half marks
}

int ComposeAddMark(unsigned base, unsigned mark, unsigned composed) {
    ComposeEntry* entry = ComposeMake(base);
    if (!entry) return -1;
    for (int j = 0; j < entry->mark_count; ++j)
        if (entry->marks[j] == mark) return 0;
    if (entry->mark_count >= kMarksMax) return -1;
    entry->marks[entry->mark_count] = static_cast<std::uint16_t>(mark);
    entry->mark_codes[entry->mark_count] = static_cast<std::uint16_t>(composed);
    ++entry->mark_count;
    return 0;
}

int ComposeAddMarkSet(unsigned base, std::uint32_t mark_set, unsigned composed) {
    if (mark_set == 0) return -1;
    ComposeEntry* entry = ComposeMake(base);
    if (!entry) return -1;
    // The list grows by one place for each set. Duplicates are not looked for; ComposeNext takes
    // the first that fits, so an earlier set hides a later equal one.
    auto* sets =
        static_cast<MarkSetCode*>(MemResize(entry->sets, (entry->set_count + 1) * sizeof(MarkSetCode)));
    if (!sets) return -1;
    entry->sets = sets;
    sets[entry->set_count++] = MarkSetCode{mark_set, static_cast<std::uint16_t>(composed)};
    return 0;
}

// Takes one base with the marks behind it and moves the position on. After ComposeAddMark(0x61,
// 0x301, 0xE1) the text 0x61 0x301 0x62 answers 0xE1 and leaves the position at 0x62. At the end
// of the text it answers 0 and does not move.
unsigned ComposeNext(const std::uint16_t** position) {
    if (!position || !*position) return 0;
    const std::uint16_t* p = *position;
    unsigned base = p[0];
    if (base == 0) return 0;
    const ComposeEntry* entry = ComposeFind(base);
    if (!entry || !CharIsCombiningClassTest(p[1])) {
        *position = p + 1;
        return base;
    }
    std::uint32_t set = 0;
    int marks = 0;
    unsigned single = base;
    const std::uint16_t* q = p + 1;
    while (CharIsCombiningClassTest(*q)) {
        int j = 0;
        while (j < entry->mark_count && entry->marks[j] != *q) ++j;
        // A mark unknown to this base ends the run. The known ones before it can still combine,
        // and the unknown one stays in the text.
        if (j == entry->mark_count) break;
        // Marks 0 and 2 together give the mask 5 in either order, so the order of the marks in the
        // text does not matter.
        set |= std::uint32_t{1} << j;
        // Useful only when the run has a single mark; with more marks the result comes from the
        // sets.
        single = entry->mark_codes[j];
        ++marks;
        ++q;
    }
    if (marks == 1) {
        *position = q;
        return single;
    }
    if (marks > 1) {
        for (int k = 0; k < entry->set_count; ++k) {
            if (entry->sets[k].set == set) {
                *position = q;
                return entry->sets[k].code;
            }
        }
    }
    *position = p + 1;
    // No single code exists for this combination. Only the base is consumed, and its marks are
    // left for the following calls.
    return base;
}

// Stores the replacement text for code in table 0 or 1, read by DecomposeA and DecomposeB. Unlike
// the composition entries, a second call for the same code replaces the first.
int DecomposeSet(int table, unsigned code, const std::uint16_t* text) {
    if (table < 0 || table > 1 || !text || text[0] == 0 || code > 0xFFFF) return -1;
    std::size_t n = 0;
    while (text[n]) {
        // Leaves room for the final zero: at most kDecomposeMax - 1 units are accepted.
        if (++n >= kDecomposeMax) return -1;
    }
    std::uint16_t**& page = g_decompose[table][code >> 8];
    if (!page) {
        page = static_cast<std::uint16_t**>(MemAllocElements(256, sizeof(std::uint16_t*)));
        if (!page) return -1;
    }
    std::uint16_t*& slot = page[code & 0xFF];
    if (!slot) {
        // Allocated at full size regardless of the text, so that a later replacement fits into the
        // same block.
        slot = static_cast<std::uint16_t*>(MemAlloc(kDecomposeMax * sizeof(std::uint16_t)));
        if (!slot) return -1;
    }
    std::memcpy(slot, text, (n + 1) * sizeof(std::uint16_t));
    return 0;
}

namespace {
// Writes the stored text, or the code itself as a text of one unit, and answers the number of
// units without the final zero. The caller's buffer must hold kDecomposeMax units.
int Decompose(int table, std::uint16_t* out, unsigned code) {
    if (!out) return 0;
    const std::uint16_t* text = nullptr;
    if (code <= 0xFFFF) {
        std::uint16_t** page = g_decompose[table][code >> 8];
        if (page) text = page[code & 0xFF];
    }
    if (!text) {
        out[0] = static_cast<std::uint16_t>(code);
        out[1] = 0;
        return 1;
    }
    WideStrCopy(out, text);
    int n = 0;
    while (out[n]) ++n;
    return n;
}
}  // namespace

int DecomposeA(std::uint16_t* out, unsigned code) {
    return Decompose(0, out, code);
}
int DecomposeB(std::uint16_t* out, unsigned code) {
    return Decompose(1, out, code);
}

void ComposeTablesClear() {
    for (auto& page : g_compose) {
        if (!page) continue;
        for (int i = 0; i < 256; ++i) {
            if (!page[i]) continue;
            MemFree(page[i]->sets);
            MemFree(page[i]);
        }
        MemFree(page);
        // The global page pointers are set to null so that lookups find nothing and the tables can
        // be filled again.
        page = nullptr;
    }
    for (auto& table : g_decompose) {
        for (auto& page : table) {
            if (!page) continue;
            for (int i = 0; i < 256; ++i) MemFree(page[i]);
            MemFree(page);
            page = nullptr;
        }
    }
}

// ---- 16-bit text helpers
// -------------------------------------------------------------------------------------

std::uint16_t* WideStrCopy(std::uint16_t* out, const std::uint16_t* text) {
    if (!out) return out;
    std::size_t i = 0;
    if (text)
        for (; text[i]; ++i) out[i] = text[i];
    out[i] = 0;
    return out;
}

const std::uint16_t* WideStrChr(const std::uint16_t* text, unsigned c) {
    if (!text) return nullptr;
    for (;; ++text) {
        // Tested before the end, so searching for 0 answers the position of the terminator.
        if (*text == c) return text;
        if (*text == 0) return nullptr;
    }
}

// Reads an optional sign and decimal digits after blanks and tabs, and stops at the first other
// character. Without digits the answer is 0. Only the first 63 units are looked at.
int WideTextToNumber(const std::uint16_t* text) {
    if (!text) return 0;
    // The 8-bit form: units above 255 become a character that ends the number.
    char narrow[64];
    std::size_t n = 0;
    for (; text[n] && n + 1 < sizeof narrow; ++n)
        narrow[n] = text[n] > 0xFF ? '?' : static_cast<char>(text[n]);
    narrow[n] = '\0';
    const char* p = narrow;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Holding the value at INT_MAX + 1 keeps long digit strings from overflowing. Negated, it
        // is exactly INT_MIN on the usual two's complement int; positive, it is cut to INT_MAX
        // below.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

// ---- Files and errors
// ----------------------------------------------------------------------------------------

namespace {
struct FileNode {
    FileNode* next;
    std::FILE* file;
};
FileNode* g_files = nullptr;
}  // namespace

std::FILE* CodePageFileOpen(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    // The node comes first, so that an opened file can be entered in the list without a further
    // allocation.
    auto* node = static_cast<FileNode*>(MemAlloc(sizeof(FileNode)));
    if (!node) return nullptr;
    std::FILE* file = std::fopen(path, mode);
    if (!file) {
        MemFree(node);
        return nullptr;
    }
    node->file = file;
    node->next = g_files;
    g_files = node;
    return file;
}

int CodePageFileClose(std::FILE* file) {
    if (!file) return -1;
    // Closes only files that CodePageFileOpen entered. Another pointer, or one already closed and
    // taken off the list, gives -1 without reaching fclose.
    for (FileNode** link = &g_files; *link; link = &(*link)->next) {
        if ((*link)->file != file) continue;
        FileNode* node = *link;
        *link = node->next;
        MemFree(node);
        return std::fclose(file) == 0 ? 0 : -1;
    }
    return -1;
}

// The code picks the format text, so the further arguments must have the number, order and types
// which that text names. New codes need their text at position code - 1.
void CodePageError(int code, ...) {
    static const char* const kTexts[] = {
        "Cannot open the code-page table file %s.\n",
        "Cannot read the code-page table file %s.\n",
        "Code-page table %d has too many entries (%d).\n",
        "Code-page table %d: bad entry %d.\n",
        "Unknown code-page conversion kind %d.\n",
        "No memory for a code-page conversion object.\n",
        "Code page %s is not in the list of code pages.\n",
        "Code page %s has no conversion tables.\n",
        "No memory for a code-page table (%s, item %d).\n",
        "Code-page record not ended: an item of length %d in %s, item %d.\n",
        "Code page %s not found.\n",
        "Damaged code-page record in %s at item %d.\n",
    };
    if (code < 1 || code > 12) return;
    va_list args;
    va_start(args, code);
    std::vfprintf(stderr, kTexts[code - 1], args);
    va_end(args);
}

// ---- Escape conversion of typed texts
// ------------------------------------------------------------------------

CodePageRecord* CodePageCurrentRecord() {
    static char failed[kNameMax] = "";
    const char* name = CodePageName();
    if (!name || !name[0]) return nullptr;
    // A name that failed is not loaded again while it stays the current one, which saves a lookup
    // for each converted text. Another name that loads clears the memory, and another that fails
    // replaces it.
    if (failed[0] && std::strcmp(failed, name) == 0) return nullptr;
    CodePageRecord* record = CodePageLoad(name);
    if (!record) {
        std::strncpy(failed, name, kNameMax - 1);
        failed[kNameMax - 1] = '\0';
    } else {
        failed[0] = '\0';
    }
    return record;
}

// Rewrites the text in place and answers its new length. Mode 0 converts only \U+ escapes, mode 1
// also \M+ escapes, and mode 2 also turns a double backslash into a single one. An escape of 7 or
// 8 bytes gives at most 2, so writing cannot overtake reading.
int TextEscapeConvertMode(char** text, int mode) {
    if (!text || !*text) return -1;
    const CodePageRecord* current = CodePageCurrentRecord();
    auto* s = reinterpret_cast<unsigned char*>(*text);
    std::size_t r = 0, w = 0;
    while (s[r]) {
        if (s[r] == '\\') {
            BytesAt at{s + r, 8};
            unsigned code = 0;
            int slot = 0;
            char bytes[2];
            if (ParseUnicodeAt(at, &code)) {
                int n = code != 0 ? EncodeCode(code, current, bytes) : 0;
                // A zero byte would end the text early, so code 0 and pairs with a second byte of
                // 0 keep their escape.
                if (n > 0 && !(n == 2 && bytes[1] == 0)) {
                    for (int k = 0; k < n; ++k) s[w++] = static_cast<unsigned char>(bytes[k]);
                    r += kUnicodeEscapeLength;
                    continue;
                }
            } else if (mode >= 1 && ParseCodePageAt(at, &slot, &code)) {
                int n = 0;
                // In the escape's own page the bytes are taken as they stand, without tables. For
                // other pages the way leads through the 16-bit code.
                if (current && current->kind == kCodePageKindNumbered && current->slot == slot) {
                    if (code >= 256) {
                        bytes[0] = static_cast<char>(code >> 8);
                        bytes[1] = static_cast<char>(code & 0xFF);
                        n = (bytes[1] != 0) ? 2 : 0;
                    } else if (code != 0) {
                        bytes[0] = static_cast<char>(code);
                        n = 1;
                    }
                } else {
                    unsigned wide = SlotCharToUnicode(slot, code);
                    if (wide != kCodeUnmapped && wide != 0) n = EncodeCode(wide, current, bytes);
                    if (n == 2 && bytes[1] == 0) n = 0;
                }
                if (n > 0) {
                    for (int k = 0; k < n; ++k) s[w++] = static_cast<unsigned char>(bytes[k]);
                    r += kCodePageEscapeLength;
                    continue;
                }
            } else if (mode >= 2 && s[r + 1] == '\\') {
                // Both backslashes are consumed, so the second cannot start an escape: \\U+0041
                // becomes the literal \U+0041. In modes 0 and 1 the second backslash is read on
                // its own, which gives \A.
                s[w++] = '\\';
                r += 2;
                continue;
            }
        }
        // Also reached by escapes that could not be converted: the backslash is copied here and
        // the rest follows as ordinary characters.
        s[w++] = s[r++];
    }
    s[w] = '\0';
    return static_cast<int>(w);
}

int TextEscapeConvert(char** text) {
    return TextEscapeConvertMode(text, 1);
}
int TextEscapeConvertPlain(char** text) {
    return TextEscapeConvertMode(text, 0);
}

int TextEscapeConvertTrim(char** text) {
    int result = TextEscapeConvertMode(text, 2);
    if (result < 0) return result;
    char* s = *text;
    // A backslash before a leading blank protects the blank. Only the backslash is dropped, so the
    // length falls by one, and the move includes the NUL.
    if (s[0] == '\\' && s[1] == ' ') {
        std::memmove(s, s + 1, std::strlen(s + 1) + 1);
        return result - 1;
    }
    return result;
}

// ---- Conversion between code pages
// ---------------------------------------------------------------------------

namespace {

const char* MessageNameOf(int index) {
    return MsgTableLoaded() ? MsgNameAt(index) : nullptr;
}
CodePageNameOf g_name_of = MessageNameOf;

// One pass of the conversion: decodes length bytes of text in the source page and encodes them in the target
// page into out (null: only counts). Returns the converted length.
std::size_t ConvertPass(const CodePageRecord* source, const CodePageRecord* target, const char* text,
                        int length, char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // Such a page would answer unmapped for each of its bytes, so its ASCII bytes are passed
    // through separately below.
    const bool source_bare = source->kind != kCodePageKindIdentity && !HasTables(source);
    const int source_slot = source->kind == kCodePageKindNumbered ? source->slot : -1;
    const int target_slot = target->kind == kCodePageKindNumbered ? target->slot : -1;
    std::size_t total = 0;
    char piece[kCodePageEscapeLength + 1];
    auto put = [&](const char* bytes, int n) {
        // Counting and writing run through the same code, so the length of the first pass is
        // exactly what the second one writes.
        if (out) std::memcpy(out + total, bytes, static_cast<std::size_t>(n));
        total += static_cast<std::size_t>(n);
    };
    // Emits a 16-bit code, as an escape when the target cannot express it.
    auto put_code = [&](unsigned code) {
        int n = EncodeCode(code, target, piece);
        if (n > 0) {
            put(piece, n);
        } else {
            HexEscape(piece, 'U', 0, code);
            put(piece, static_cast<int>(kUnicodeEscapeLength));
        }
    };
    // Emits byte or pair v of slot n's code page: as it stands in that page, else through the slot's tables,
    // else as a code-page escape.
    auto put_slot_char = [&](int slot, unsigned v) {
        // The target has the same numbering, so the bytes fit unchanged even without any tables.
        if (slot == target_slot) {
            if (v >= 256) {
                piece[0] = static_cast<char>(v >> 8);
                piece[1] = static_cast<char>(v & 0xFF);
                put(piece, 2);
            } else {
                piece[0] = static_cast<char>(v);
                put(piece, 1);
            }
            return;
        }
        unsigned code = SlotCharToUnicode(slot, v);
        if (code != kCodeUnmapped && EncodeCode(code, target, piece) > 0) {
            put_code(code);
            return;
        }
        // Keeps a character that cannot be converted in a form that can be read back: pair 0x8140
        // of slot 1 becomes \M+18140.
        HexEscape(piece, 'M', slot, v);
        put(piece, static_cast<int>(kCodePageEscapeLength));
    };

    int i = 0;
    while (i < length) {
        int left = length - i < 8 ? length - i : 8;
        unsigned code = 0;
        int slot = 0;
        if (p[i] == '\\') {
            // Escapes are parsed from a terminated copy so that an embedded NUL or the end of the text stops
            // them.
            unsigned char window[9] = {};
            std::memcpy(window, p + i, static_cast<std::size_t>(left));
            BytesAt at{window, left};
            if (left >= 7 && ParseUnicodeAt(at, &code)) {
                put_code(code);
                i += 7;
                continue;
            }
            if (left >= 8 && ParseCodePageAt(at, &slot, &code)) {
                put_slot_char(slot, code);
                i += 8;
                continue;
            }
        }
        unsigned v = p[i];
        int used = 1;
        // A lead byte at the very end has no partner and is handled as a single byte.
        if (i + 1 < length && CodePageIsLeadByte(source, p[i])) {
            v = p[i] * 256u + p[i + 1];
            used = 2;
        }
        if (used == 1 && source_bare && v < 128) {
            code = v;
        } else if (used == 2) {
            if (source->kind == kCodePageKindIdentity) {
                code = v;
            } else {
                const std::uint16_t* page = source->forward[v >> 8];
                code = page ? page[v & 0xFF] : kCodeUnmapped;
            }
        } else {
            code = CharToUnicode(v, source);
        }
        // Only a numbered source page can name its characters by slot; the others have no such
        // escape.
        if (code == kCodeUnmapped && source_slot >= 1) {
            put_slot_char(source_slot, v);
        } else {
            // An unmapped character of an unnumbered page arrives here with the marker 0xFFFD,
            // which EncodeCode refuses, and is written as \U+FFFD.
            put_code(code);
        }
        i += used;
    }
    return total;
}

}  // namespace

CodePageNameOf CodePageSetNameOf(CodePageNameOf name_of) {
    CodePageNameOf previous = g_name_of;
    g_name_of = name_of ? name_of : MessageNameOf;
    return previous;
}

namespace {

// Answers either the caller's own text, with the holder emptied, or a new block that the holder
// owns. The result must not be freed directly, and a converted one is valid until the holder is
// used again. With same_too a text is run through even within one page, which resolves the escapes
// that the page can express.
const char* ConvertBetween(int target, int* out_length, char** holder, int source, int length, const char* text,
                           bool same_too) {
    // Index 0 counts as index 1, so a conversion between 0 and 1 is one within the same page.
    if (target == 0) target = 1;
    if (source == 0) source = 1;
    auto pass_through = [&]() {
        if (out_length) *out_length = length;
        if (holder) MemFreeAndNull(holder);
        return text;
    };
    if ((target == source && !same_too) || !text || !holder || length < 0) return pass_through();
    const CodePageRecord* from = CodePageLoad(g_name_of(source));
    const CodePageRecord* to = CodePageLoad(g_name_of(target));
    if (!from || !to) return pass_through();

    // The first pass only counts, so that the block can be made to measure with one byte more for
    // the NUL.
    std::size_t converted = ConvertPass(from, to, text, length, nullptr);
    auto* block = static_cast<char*>(MemAllocZeroed(converted + 1));
    ConvertPass(from, to, text, length, block);
    block[converted] = '\0';
    // The old block goes only after both passes have finished reading the text.
    MemFree(*holder);
    *holder = block;
    if (out_length) *out_length = static_cast<int>(converted);
    return block;
}

}  // namespace

const char* TextConvertCodePage(int target, int* out_length, char** holder, int source, int length,
                                const char* text) {
    return ConvertBetween(target, out_length, holder, source, length, text, false);
}

const char* TextConvertCodePageExpand(int target, int* out_length, char** holder, int source, int length,
                                      const char* text) {
    return ConvertBetween(target, out_length, holder, source, length, text, true);
}

}  // namespace drafter
