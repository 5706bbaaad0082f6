#include "foundation/char_class.h"

#include <array>
#include <cstring>

#include "foundation/message_file.h"

namespace drafter {

namespace {

using Table = std::array<CharClassEntry, 256>;

// The built-in single-byte table used until the message file supplies the code page's own: ASCII letters
// with their cases, digits, white space, punctuation, control characters and hexadecimal letters, so that
// every test gives the ASCII answer. Collation weights fold case onto the lower-case letter and are the byte
// value otherwise; bytes from 128 have no class, no other case and their own value as weight. '*' and '?'
// are the wildcards of name matching.
constexpr Table MakeDefaultTable() {
    Table t{};
    for (unsigned c = 0; c < 256; ++c) {
        unsigned flags = 0;
        unsigned other = c;
        unsigned weight = c;
        if (c >= 'A' && c <= 'Z') {
            flags = kCharUpper;
            other = c - 'A' + 'a';
            weight = other;
        } else if (c >= 'a' && c <= 'z') {
            flags = kCharLower;
            other = c - 'a' + 'A';
        } else if (c >= '0' && c <= '9') {
            flags = kCharDigit;
        } else if (c == ' ') {
            flags = kCharSpace | kCharBlank;
        } else if (c >= '\t' && c <= '\r') {
            flags = kCharSpace | kCharControl;
        } else if (c < 0x20 || c == 0x7F) {
            flags = kCharControl;
        } else if (c < 0x7F) {
            flags = kCharPunct;
        }
        if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) flags |= kCharHexLetter;
        if (c == '*' || c == '?') flags |= kCharWildcard;
        t[c] = CharClassEntry{static_cast<std::uint16_t>(flags), static_cast<std::uint8_t>(other),
                              static_cast<std::uint16_t>(weight)};
    }
    return t;
}

constexpr Table kDefaultTable = MakeDefaultTable();

Table g_table = kDefaultTable;
int g_kind = 1;
char g_name[kCodePageNameMax + 1] = {};
char g_sub_name[kCodePageSubNameMax + 1] = {};
int g_number = 0;

inline const CharClassEntry& Entry(int c) {
    return g_table[static_cast<unsigned>(c) & 0xFF];
}
inline unsigned Flags(int c) {
    return Entry(c).flags;
}
inline bool DoubleByte() {
    return g_kind == kCodePageKindDoubleByte;
}

}  // namespace

const CharClassEntry* CharClassTable() {
    return g_table.data();
}

int CharClassSet(int c, unsigned flags, int other_case, int weight) {
    if (c < 0 || c > 255) return -1;
    g_table[c] = CharClassEntry{static_cast<std::uint16_t>(flags & 0xFFFF),
                                static_cast<std::uint8_t>(static_cast<unsigned>(other_case) & 0xFF),
                                static_cast<std::uint16_t>(static_cast<unsigned>(weight) & 0xFF)};
    return 0;
}

void CharClassResetDefault() {
    g_table = kDefaultTable;
    g_kind = 1;
    g_name[0] = '\0';
    g_sub_name[0] = '\0';
    g_number = 0;
}

int CodePageSetKind(int kind) {
    if (kind < 1 || kind > 3) return -1;
    g_kind = kind;
    return kind;
}

int CodePageKind() {
    return g_kind;
}

int CodePageSetIdentity(const char* name, const char* sub_name) {
    if (name == nullptr || sub_name == nullptr) return -1;
    const std::size_t name_len = std::strlen(name);
    const std::size_t sub_len = std::strlen(sub_name);
    if (name_len > kCodePageNameMax || sub_len > kCodePageSubNameMax) return -1;
    std::memcpy(g_name, name, name_len + 1);
    std::memcpy(g_sub_name, sub_name, sub_len + 1);
    const auto first = static_cast<unsigned char>(g_sub_name[0]);
    const auto second = first != 0 ? static_cast<unsigned char>(g_sub_name[1]) : 0;
    g_number = first * 128 + second;
    return 0;
}

const char* CodePageName() {
    return g_name;
}
const char* CodePageSubName() {
    return g_sub_name;
}
int CodePageNumber() {
    return g_number;
}

unsigned CharIsLetter(int c) {
    return Flags(c) & (kCharUpper | kCharLower);
}
unsigned CharIsLower(int c) {
    return Flags(c) & kCharLower;
}
unsigned CharIsDigit(int c) {
    return Flags(c) & kCharDigit;
}
unsigned CharIsSpace(int c) {
    return Flags(c) & kCharSpace;
}
unsigned CharIsGraph(int c) {
    return Flags(c) & 0x17;
}
unsigned CharIsPrint(int c) {
    return Flags(c) & 0x97;
}
unsigned CharIsControl(int c) {
    return Flags(c) & kCharControl;
}
unsigned CharIsHexDigit(int c) {
    return Flags(c) & (kCharDigit | kCharHexLetter);
}
unsigned CharIsLeadByte(int c) {
    return DoubleByte() ? Flags(c) & kCharLeadByte : 0;
}
unsigned CharIsWildcard(int c) {
    return Flags(c) & kCharWildcard;
}

int CharToUpper(int c) {
    return (Flags(c) & kCharLower) ? Entry(c).other_case : c;
}
int CharToLower(int c) {
    return (Flags(c) & kCharUpper) ? Entry(c).other_case : c;
}
int CharStripHighBit(int c) {
    return c & 0x7F;
}
int CharIsAscii(int c) {
    return c >= 0 && c < 128 ? 1 : 0;
}

int CharIsAsciiAlnum(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? 1 : 0;
}

int CharDbcsKind(unsigned v) {
    if (!DoubleByte()) return 0;
    const unsigned high = (v >> 8) & 0xFF;
    const unsigned low = v & 0xFF;
    const unsigned high_flags = g_table[high].flags;
    const unsigned low_flags = g_table[low].flags;
    if ((high_flags & kCharLeadChecked) && (low_flags & kCharTrailByte)) return 3;
    if (high_flags & kCharLeadByte) return 2;
    if (high == 0 && (low_flags & kCharLeadByte)) return 1;
    return 0;
}

int CharDbcsLeadKind(unsigned v) {
    if (!DoubleByte()) return 0;
    if (g_table[(v >> 8) & 0xFF].flags & kCharLeadByte) return 2;
    if (g_table[v & 0xFF].flags & kCharLeadByte) return 1;
    return 0;
}

char* StrUpperInPlace(char* text) {
    if (text == nullptr) return text;
    for (char* p = text; *p != '\0'; ++p) {
        if (CharDbcsKind(static_cast<unsigned char>(*p)) != 0) {
            // Leave the pair alone; a lead byte right before the NUL has no trail to skip.
            if (*++p == '\0') break;
            continue;
        }
        *p = static_cast<char>(CharToUpper(static_cast<unsigned char>(*p)));
    }
    return text;
}

int StrEqualNoCase(const char* a, const char* b) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (;; ++a, ++b) {
        const unsigned wa = Entry(static_cast<unsigned char>(*a)).weight;
        const unsigned wb = Entry(static_cast<unsigned char>(*b)).weight;
        if (wa != wb) return wa > wb ? 1 : -1;
        if (*a == '\0' || *b == '\0') {
            // Equal weights at an end: equal when both ended; a table that weighs a character like the NUL
            // must not lead the walk past the shorter text, which then sorts first.
            if (*a == *b) return 0;
            return *a == '\0' ? -1 : 1;
        }
    }
}

int StrCompareNoCase(const char* a, const char* b) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(*a);
        const auto cb = static_cast<unsigned char>(*b);
        // The order comes from the characters as they stand, compared as signed bytes: a text that
        // continues with a byte above 127 sorts before the text that ends there.
        if (CharToLower(ca) != CharToLower(cb)) {
            return static_cast<signed char>(ca) < static_cast<signed char>(cb) ? -1 : 1;
        }
        if (ca == 0) return 0;  // both ended together
    }
}

char* StrCopyBounded(char* destination, const char* source, std::size_t n) {
    if (destination == nullptr) return destination;
    std::size_t i = 0;
    if (source != nullptr) {
        for (; i < n && source[i] != '\0'; ++i) destination[i] = source[i];
    }
    destination[i] = '\0';
    return destination;
}

int IsDbcsTrailAtEnd(const char* first, const char* end) {
    if (first == nullptr || end == nullptr || end - first <= 1) return 0;
    const char* before_last = end - 2;
    if (!CharIsLeadByte(static_cast<unsigned char>(*before_last))) return 0;
    const char* p = first;
    while (p < before_last) p += CharIsLeadByte(static_cast<unsigned char>(*p)) ? 2 : 1;
    return p == before_last ? 1 : 0;
}

const char* const kCodePageRecordEnd = "END";

int CodePageSelect(const char* name, const char* sub_name, int group) {
    if (name == nullptr || sub_name == nullptr || !MsgTableLoaded()) return -1;
    const std::size_t name_len = std::strlen(name);
    const std::size_t sub_len = std::strlen(sub_name);
    // The identity is checked before anything changes, so that a refused selection leaves the table whole.
    if (name_len > kCodePageNameMax || sub_len > kCodePageSubNameMax) return -1;
    // A text entry's own length, without a terminating NUL the file may carry.
    auto text_of = [](const char* text, int length) {
        std::size_t n = 0;
        while (n < static_cast<std::size_t>(length) && text[n] != '\0') ++n;
        return n;
    };
    for (int first = 1; first > 0 && first <= 0x7FFF - 5; first += 6) {
        int length = 0;
        const char* record_name = MsgTableLookup(group, first, &length);
        // Running past the group (a fixed text) ends the search as the end marker does.
        if (record_name == nullptr || MsgTableIsFixedText(record_name)) return -1;
        const std::size_t n = text_of(record_name, length);
        if (n == std::strlen(kCodePageRecordEnd) && std::memcmp(record_name, kCodePageRecordEnd, n) == 0) return -1;
        if (n != name_len || std::memcmp(record_name, name, n) != 0) continue;

        const char* subs = MsgTableLookup(group, first + 1, &length);
        if (subs == nullptr || MsgTableIsFixedText(subs)) return -1;
        bool listed = false;
        const std::size_t subs_len = text_of(subs, length);
        const char want_b = sub_len > 1 ? sub_name[1] : '\0';
        for (std::size_t i = 0; i < subs_len && !listed; i += 2) {
            const char b = i + 1 < subs_len ? subs[i + 1] : '\0';
            listed = subs[i] == sub_name[0] && b == want_b;
        }
        if (!listed) return -1;

        // Each table is copied at once: a later lookup may purge the block that holds an earlier one.
        int item_len = 0;
        const char* text = MsgTableLookup(group, first + 2, &item_len);
        if (MsgTableIsFixedText(text) || item_len != 1) return -1;
        const int kind = static_cast<unsigned char>(text[0]);
        if (kind < 1 || kind > 3) return -1;
        std::uint16_t flags[256];
        unsigned char other[256], weight[256];
        text = MsgTableLookup(group, first + 3, &item_len);
        if (MsgTableIsFixedText(text) || item_len != 256) return -1;
        std::memcpy(flags, text, sizeof flags);
        text = MsgTableLookup(group, first + 4, &item_len);
        if (MsgTableIsFixedText(text) || item_len != 256) return -1;
        std::memcpy(other, text, sizeof other);
        text = MsgTableLookup(group, first + 5, &item_len);
        if (MsgTableIsFixedText(text) || item_len != 256) return -1;
        std::memcpy(weight, text, sizeof weight);
        CodePageSetKind(kind);
        for (int c = 0; c < 256; ++c) CharClassSet(c, flags[c], other[c], weight[c]);
        CodePageSetIdentity(name, sub_name);
        return 0;
    }
    return -1;
}

}  // namespace drafter
