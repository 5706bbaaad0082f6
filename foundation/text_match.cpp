// Text helpers: case-blind comparison over a length, wildcard patterns, the string holder, name mapping
// through the code page, bit tables and object lists.
#include "foundation/text_match.h"

#include <cstdint>
#include <cstring>

#include "foundation/char_class.h"
#include "foundation/code_page.h"
#include "foundation/lists.h"
#include "foundation/memory.h"

namespace drafter {

// ---- Comparison ------------------------------------------------------------------------------------------

int StrCompareNoCaseN(const char* a, const char* b, std::size_t n) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (CharToLower(ca) != CharToLower(cb)) {
            return static_cast<signed char>(ca) < static_cast<signed char>(cb) ? -1 : 1;
        }
        if (ca == 0) return 0;  // both ended together
    }
    return 0;
}

// ---- Wildcards -------------------------------------------------------------------------------------------

namespace {

using Byte = unsigned char;

// Reads one possibly escaped character of a set at *q (q < end) and steps past it.
Byte SetChar(const char** q, const char* end) {
    if (**q == kWildcardEscape && *q + 1 < end) {
        const Byte c = static_cast<Byte>((*q)[1]);
        *q += 2;
        return c;
    }
    return static_cast<Byte>(*(*q)++);
}

// The set starting at p ("[" at p): whether c is matched; *next gets the position after the "]". False with
// *next = null when the set has no closing "]".
bool SetMatch(const char* p, const char* end, Byte c, const char** next) {
    const char* q = p + 1;
    bool negate = false;
    if (q < end && *q == '~') {
        negate = true;
        ++q;
    }
    bool found = false;
    bool first = true;
    while (q < end) {
        if (*q == ']' && !first) {
            *next = q + 1;
            return found != negate;
        }
        first = false;
        const Byte low = SetChar(&q, end);
        Byte high = low;
        if (q + 1 < end && *q == '-' && q[1] != ']') {
            ++q;
            high = SetChar(&q, end);
        }
        if (c >= low && c <= high) found = true;
    }
    *next = nullptr;
    return false;
}

// Matches the pattern element at *p (p < end) against the text at t: the number of text bytes it takes (0
// when it does not match; every element takes at least one), with *p stepped past the element.
std::size_t ElementMatch(const Byte* t, const char** p, const char* end) {
    if (*t == 0) return 0;
    const char* q = *p;
    const char c = *q;
    switch (c) {
        case '#':
            *p = q + 1;
            return CharIsDigit(*t) ? 1 : 0;
        case '@':
            *p = q + 1;
            return CharIsLetter(*t) ? 1 : 0;
        case '.':
            *p = q + 1;
            return !CharIsLetter(*t) && !CharIsDigit(*t) ? 1 : 0;
        case '?':
            *p = q + 1;
            return 1;
        case ' ': {
            while (q < end && *q == ' ') ++q;
            *p = q;
            std::size_t n = 0;
            while (t[n] == ' ') ++n;
            return n;
        }
        case '[': {
            const char* next = nullptr;
            const bool in = SetMatch(q, end, *t, &next);
            if (next) {
                *p = next;
                return in ? 1 : 0;
            }
            break;  // no closing "]": an ordinary "["
        }
        case kWildcardEscape:
            if (q + 1 < end) {
                *p = q + 2;
                return static_cast<Byte>(q[1]) == *t ? 1 : 0;
            }
            break;
        default:
            break;
    }
    *p = q + 1;
    return static_cast<Byte>(c) == *t ? 1 : 0;
}

// Matches text against the pattern [p, end) without the reversing "~". Only the position after the last
// "*" is kept: when an element fails, the "*" takes one more text byte and the rest is tried again, which
// bounds the work by text length x pattern length.
bool MatchRange(const Byte* t, const char* p, const char* end) {
    const char* star_p = nullptr;
    const Byte* star_t = nullptr;
    for (;;) {
        if (p < end && *p == '*') {
            while (p < end && *p == '*') ++p;
            star_p = p;
            star_t = t;
            continue;
        }
        if (*t == 0) break;
        if (p < end) {
            const char* q = p;
            const std::size_t n = ElementMatch(t, &q, end);
            if (n > 0) {
                t += n;
                p = q;
                continue;
            }
        }
        if (!star_p) return false;
        ++star_t;  // *star_t is not 0: t stood on a byte when the element failed, and t >= star_t
        t = star_t;
        p = star_p;
    }
    while (p < end && *p == '*') ++p;
    return p == end;
}

int MatchTop(const char* text, const char* p, const char* end) {
    bool reverse = false;
    if (p < end && *p == '~') {
        reverse = true;
        ++p;
    }
    const bool matched = MatchRange(reinterpret_cast<const Byte*>(text), p, end);
    return matched != reverse ? 1 : 0;
}

}  // namespace

int WildcardMatch(const char* text, const char* pattern) {
    if (!text || !pattern) return 0;
    return MatchTop(text, pattern, pattern + std::strlen(pattern));
}

int WildcardMatchList(const char* text, const char* patterns) {
    if (!text || !patterns) return 0;
    const char* start = patterns;
    std::size_t graves = 0;
    for (const char* q = patterns;; ++q) {
        if (*q == '\0' || (*q == kWildcardListSeparator && graves % 2 == 0)) {
            if (const int answer = MatchTop(text, start, q)) return answer;
            if (*q == '\0') return 0;
            start = q + 1;
            graves = 0;
            continue;
        }
        graves = *q == kWildcardEscape ? graves + 1 : 0;
    }
}

// ---- String holder ---------------------------------------------------------------------------------------

char* StrAssignHolder(const char* text, char** holder) {
    if (!holder) return nullptr;
    if (!text) {
        MemFree(*holder);
        *holder = nullptr;
        return nullptr;
    }
    const std::size_t length = std::strlen(text);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < length; ++chars) {
        i += (CharIsLeadByte(static_cast<Byte>(text[i])) && text[i + 1] != '\0') ? 2 : 1;
    }
    const std::size_t need = kHolderBytesPerChar * chars + 1;

    char* block = *holder;
    const std::ptrdiff_t size = block ? MemBlockSize(block) : -1;
    if (block && size >= static_cast<std::ptrdiff_t>(need)) {
        std::memmove(block, text, length + 1);
        return block;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    const auto base = reinterpret_cast<std::uintptr_t>(block);
    if (block && size > 0 && at >= base && at < base + static_cast<std::uintptr_t>(size)) {
        // The text lies in the held block: growing keeps the bytes, so it is found again at its offset.
        const std::size_t offset = at - base;
        auto* grown = static_cast<char*>(MemResize(block, need));
        if (!grown) return nullptr;
        std::memmove(grown, grown + offset, length + 1);
        *holder = grown;
        return grown;
    }
    auto* fresh = static_cast<char*>(MemAlloc(need));
    if (!fresh) return nullptr;
    std::memcpy(fresh, text, length + 1);
    MemFree(block);
    *holder = fresh;
    return fresh;
}

// ---- Code-page mapping of names ---------------------------------------------------------------------------

namespace {

// The upper-case form of code in the record's code page: the code's single byte upper-cased through the
// character classes (which describe the same code page) and read back. Codes of no single byte stay.
unsigned UpperCode(unsigned code, const CodePageRecord* record) {
    if (code == kCodeUnmapped) return code;
    char bytes[kCodePageEscapeLength + 1];
    UnicodeCharToText(bytes, code, record);
    if (bytes[0] == '\0' || bytes[1] != '\0') return code;
    const int upper = CharToUpper(static_cast<Byte>(bytes[0]));
    if (upper == static_cast<Byte>(bytes[0])) return code;
    return CharToUnicode(static_cast<unsigned>(upper), record);
}

}  // namespace

void StrMapCodePage(char* text) {
    if (!text) return;
    const CodePageRecord* record = CodePageCurrentRecord();
    if (!record) {
        StrUpperInPlace(text);
        return;
    }
    char bytes[kCodePageEscapeLength + 1];
    for (char* p = text; *p;) {
        const std::size_t width = (CodePageIsLeadByte(record, static_cast<Byte>(*p)) && p[1] != '\0') ? 2 : 1;
        const unsigned code = TextCharToUnicode(p, record);
        const unsigned mapped = UpperCode(code, record);
        if (mapped != code) {
            UnicodeCharToText(bytes, mapped, record);
            if (std::strlen(bytes) == width) std::memcpy(p, bytes, width);
        }
        p += width;
    }
}

// ---- Bit tables and object lists --------------------------------------------------------------------------

int BitTableTest(int code, const std::uint16_t* table) {
    if (!table) return 0;
    const auto c = static_cast<unsigned>(code);
    return (table[6 + ((c / 16) % 16)] & (0x8000u >> (c % 16))) != 0 ? 1 : 0;
}

void ObjectListDeleteAll(LinkedList* list) {
    if (!list) return;
    for (ListNode* node = list->First(); node; node = node->next) {
        delete node->value;
        node->value = nullptr;
    }
    while (list->RemoveFirst()) {
    }
}

}  // namespace drafter
