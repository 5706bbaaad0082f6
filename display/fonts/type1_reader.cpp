/*
 * Parses a Type 1 font from a byte source into a Type1FontRecord, answers lookups on that record,
 * and writes fonts of the same format from a spec. Inside Reader, Raw strips segment headers, Byte
 * undoes hexadecimal and the eexec cipher, Token and the value readers build on Byte, and Key
 * turns the name after a slash into a field of the record. Type1FontParse drives this loop, and
 * Eexec must have switched decryption on before the private part makes sense. Flags set along the
 * way decide which keys count in which part of the font. Charstring and subroutine bytes stay
 * under their own cipher in the record.
 */
#include "display/fonts/type1_reader.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/stream.h"

namespace drafter {

namespace {

// ---- The standard encoding ----

struct CodeName {
    int code;
    const char* name;
};
// Gaps in the codes carry meaning: 176 and 181 are absent, so Type1StandardName falls through to
// kType1NotDef for them.
constexpr CodeName kStandardUpper[] = {
    {161, "exclamdown"}, {162, "cent"}, {163, "sterling"}, {164, "fraction"}, {165, "yen"}, {166, "florin"},
    {167, "section"}, {168, "currency"}, {169, "quotesingle"}, {170, "quotedblleft"}, {171, "guillemotleft"},
    {172, "guilsinglleft"}, {173, "guilsinglright"}, {174, "fi"}, {175, "fl"}, {177, "endash"}, {178, "dagger"},
    {179, "daggerdbl"}, {180, "periodcentered"}, {182, "paragraph"}, {183, "bullet"}, {184, "quotesinglbase"},
    {185, "quotedblbase"}, {186, "quotedblright"}, {187, "guillemotright"}, {188, "ellipsis"},
    {189, "perthousand"}, {191, "questiondown"}, {193, "grave"}, {194, "acute"}, {195, "circumflex"},
    {196, "tilde"}, {197, "macron"}, {198, "breve"}, {199, "dotaccent"}, {200, "dieresis"}, {202, "ring"},
    {203, "cedilla"}, {205, "hungarumlaut"}, {206, "ogonek"}, {207, "caron"}, {208, "emdash"}, {225, "AE"},
    {227, "ordfeminine"}, {232, "Lslash"}, {233, "Oslash"}, {234, "OE"}, {235, "ordmasculine"}, {241, "ae"},
    {245, "dotlessi"}, {248, "lslash"}, {249, "oslash"}, {250, "oe"}, {251, "germandbls"},
};
// Indexed by code minus 32, so order matters: code 65 takes entry 33, "A". The 95 entries cover
// codes 32 to 126.
constexpr const char* kStandardAscii[95] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright", "parenleft",
    "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three", "four",
    "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "quoteleft", "a",
    "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
};

// Exists for its address alone. A font whose encoding pointer equals this address uses the
// standard table, so the pointer is compared, and must not be freed or indexed like a font's own
// 256-entry array.
const char* const kStandardMarkStorage[1] = {nullptr};

// ---- Reading ----

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}
// These characters end a token and are also tokens by themselves, so "/Foo" arrives as "/" and
// then "Foo", and "<<" as two tokens.
bool IsDelimiter(int c) {
    return c == '/' || c == '[' || c == ']' || c == '{' || c == '}' || c == '(' || c == ')' || c == '<' ||
           c == '>' || c == '%';
}
// The -1 for other characters is what lets Byte step over line breaks between hexadecimal digits.
int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The high byte of the key masks the data, and the key then advances by the cipher byte. Bytes
// must therefore pass through here in order and without gaps, even those whose plain value is
// thrown away.
std::uint8_t Decrypt(std::uint8_t cipher, std::uint16_t& key) {
    const std::uint8_t plain = static_cast<std::uint8_t>(cipher ^ (key >> 8));
    key = Type1KeyNext(cipher, key);
    return plain;
}
// Mirror of Decrypt. The key advances by the cipher byte here too, not by the plain one; otherwise
// the two key sequences would part after the first byte.
std::uint8_t Encrypt(std::uint8_t plain, std::uint16_t& key) {
    const std::uint8_t cipher = static_cast<std::uint8_t>(plain ^ (key >> 8));
    key = Type1KeyNext(cipher, key);
    return cipher;
}

// State of one parse. It is built on the stack by Type1FontParse and has no destructor, so the
// record in font must be either handed out or freed there.
struct Reader {
    Type1ByteSource source;
    void* context;
    // Decryption state.
    bool encrypted = false;
    // Settled once by Eexec from the first four bytes of the encrypted part.
    bool hex = false;
    std::uint16_t key = 0;
    // Binary-segment layout.
    bool segments = false;
    int segmentType = 0;
    // Data bytes still unread in the current segment; at 0, Raw expects another header.
    std::uint32_t segmentLeft = 0;
    bool ended = false;
    // A byte held back (after a token that ended on a delimiter).
    int held = -1;
    Type1FontRecord* font = nullptr;
    // The first failure's code; see Fail.
    int error = 0;
    // Divides the public keys from the private ones: set at the first /Private, it closes the
    // former and opens the latter.
    bool privateSeen = false;
    // Set at a further /Private, after which most private keys are ignored, so the values of the
    // first dictionary stay.
    bool secondPrivate = false;
    bool hires = false;
    // Until this is set, Type1FontParse passes over a "closefile" instead of ending there.
    bool charStringsRead = false;
    // Keeps a later /CharStrings from replacing the table already allocated.
    bool charStringsStarted = false;
    bool boxRead = false;
    int subrSets = 0;

    int Source() { return ended ? -1 : source(context); }

    // Reads a segment header (six bytes) with decryption off → false at the end of the file.
    bool SegmentHeaderRead() {
        std::uint8_t header[6];
        for (int i = 0; i < 6; ++i) {
            const int c = Source();
            if (c < 0) return false;
            header[i] = static_cast<std::uint8_t>(c);
            // The end marker has no length field, so it is tested after two bytes, before the loop
            // asks for four more that need not exist.
            if (i == 1 && header[0] == 0x80 && header[1] == 3) return false;  // the end segment
        }
        if (header[0] != 0x80 || header[1] < 1 || header[1] > 2) return false;
        segmentType = header[1];
        // The length is stored low byte first: 00 02 00 00 gives 512.
        segmentLeft = static_cast<std::uint32_t>(header[2]) | static_cast<std::uint32_t>(header[3]) << 8 |
                      static_cast<std::uint32_t>(header[4]) << 16 | static_cast<std::uint32_t>(header[5]) << 24;
        return true;
    }

    // The next byte of the file, across segment headers.
    int Raw() {
        if (!segments) return Source();
        // A loop, not a single test, because a segment may have length 0 and be followed directly
        // by another header.
        while (segmentLeft == 0) {
            if (!SegmentHeaderRead()) {
                ended = true;
                return -1;
            }
        }
        const int c = Source();
        if (c < 0) {
            ended = true;
            return -1;
        }
        --segmentLeft;
        return c;
    }

    // The next (decrypted) byte.
    int Byte() {
        // The held byte was already decrypted when it was first read, so it goes out before any
        // decryption; running it through Decrypt again would put the key out of step.
        if (held >= 0) {
            const int c = held;
            held = -1;
            return c;
        }
        if (!encrypted) return Raw();
        int cipher;
        if (hex) {
            int high = -1, low = -1;
            // Non-hexadecimal characters are skipped before either digit, so a line break may fall
            // even in the middle of a pair. For example "4", newline, "1" gives 0x41.
            while (high < 0) {
                const int c = Raw();
                if (c < 0) return -1;
                high = HexValue(c);
            }
            while (low < 0) {
                const int c = Raw();
                if (c < 0) return -1;
                low = HexValue(c);
            }
            cipher = high << 4 | low;
        } else {
            cipher = Raw();
            if (cipher < 0) return -1;
        }
        return Decrypt(static_cast<std::uint8_t>(cipher), key);
    }

    // The next token (at most kType1TokenMax characters) → false when none can be read. A string in
    // parentheses is skipped as one token "()" unless stringOut is given.
    bool Token(char* out) {
        int c;
        for (;;) {
            c = Byte();
            if (c < 0) return false;
            // Comments are recognised in the clear part. After eexec a '%' is returned as a
            // delimiter token instead, so that it can't swallow bytes up to some later line end.
            if (c == '%' && !encrypted) {
                while (c >= 0 && c != '\n' && c != '\r') c = Byte();
                continue;
            }
            if (!IsSpace(c)) break;
        }
        int n = 0;
        if (IsDelimiter(c)) {
            out[n++] = static_cast<char>(c);
            out[n] = 0;
            // The contents are dropped so that words inside a string can't be taken for keys. The
            // caller sees just "(" as the token.
            if (c == '(') SkipString();
            return true;
        }
        while (c >= 0 && !IsSpace(c) && !IsDelimiter(c)) {
            // Characters past the limit are read but dropped, so an overlong token is cut short
            // and the reader still ends up behind it.
            if (n < kType1TokenMax) out[n++] = static_cast<char>(c);
            c = Byte();
        }
        // A delimiter that ends the token is kept for the next read: in "/FullName(abc)" the '('
        // must still reach String. A blank that ends it is consumed, and exactly one. CharStrings
        // and Subrs depend on this, since binary data starts right after that one blank.
        if (c >= 0 && IsDelimiter(c)) held = c;
        out[n] = 0;
        return true;
    }

    // Skips a string after its '(' (nested parentheses, backslash escapes).
    void SkipString() {
        int depth = 1;
        while (depth > 0) {
            const int c = Byte();
            if (c < 0) return;
            // The character after a backslash is passed over unseen, so "\)" does not close the
            // string.
            if (c == '\\') {
                Byte();
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            }
        }
    }

    // Reads a parenthesised string into out (at most max characters kept) → false without one.
    bool String(char* out, int max) {
        int c;
        do c = Byte();
        while (c >= 0 && IsSpace(c));
        // The opening parenthesis may come from the held byte, which is why this reads through
        // Byte and not Raw.
        if (c != '(') return false;
        int depth = 1, n = 0;
        for (;;) {
            c = Byte();
            if (c < 0) return false;
            // The escaped character is stored as it stands: "\(" keeps "(" without changing the
            // depth, and "\101" keeps the three digits. Nested parentheses are kept as text.
            if (c == '\\') {
                c = Byte();
                if (c < 0) return false;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                break;
            }
            // Text beyond max is dropped without an error. The buffer needs max + 1 bytes for the
            // terminating zero.
            if (n < max) out[n++] = static_cast<char>(c);
        }
        out[n] = 0;
        return true;
    }

    bool Number(double* value) {
        char token[kType1TokenMax + 1];
        if (!Token(token)) return false;
        return ParseNumber(token, value);
    }
    static bool ParseNumber(const char* token, double* value) {
        if (!*token) return false;
        char* end = nullptr;
        const double v = std::strtod(token, &end);
        // The whole token must be consumed, so "12x" fails. The finite test turns away "inf" and
        // "nan", which strtod accepts.
        if (end == token || *end || !std::isfinite(v)) return false;
        *value = v;
        return true;
    }
    bool Integer(std::int32_t* value) {
        double v;
        // The range test comes before the cast, because converting a double that does not fit is
        // undefined. A fraction is cut off: 7.9 becomes 7.
        if (!Number(&v) || v < -2147483648.0 || v > 2147483647.0) return false;
        *value = static_cast<std::int32_t>(v);
        return true;
    }
    // A count 0..65535.
    bool Count(std::uint16_t* value) {
        double v;
        // Unlike Integer this refuses fractions: 12 passes, 12.5 does not.
        if (!Number(&v) || v < 0 || v > kType1CountMax || v != std::floor(v)) return false;
        *value = static_cast<std::uint16_t>(v);
        return true;
    }
    // A bracketed number array ("[" or "{") → count, or -1.
    int Array(double* values, int max) {
        char token[kType1TokenMax + 1];
        // Either bracket kind is accepted at both ends, and the pair need not match.
        if (!Token(token) || (std::strcmp(token, "[") != 0 && std::strcmp(token, "{") != 0)) return -1;
        int n = 0;
        for (;;) {
            if (!Token(token)) return -1;
            if (!std::strcmp(token, "]") || !std::strcmp(token, "}")) return n;
            double v;
            // One number too many is a failure, not a cut: with max 1, "[50 60]" returns -1.
            if (!ParseNumber(token, &v) || n >= max) return -1;
            values[n++] = v;
        }
    }
    // A private number array stored in a new block.
    bool ArrayStored(double** where, std::uint16_t* count) {
        double values[kType1ArrayMax];
        const int n = Array(values, kType1ArrayMax);
        if (n < 0) return false;
        // An empty array still gets a block of one element, so a null pointer here means that
        // memory ran out.
        auto* block = static_cast<double*>(MemAllocElements(n ? n : 1, sizeof(double)));
        if (!block) return false;
        std::memcpy(block, values, sizeof(double) * n);
        // The earlier block is freed after the new one is complete. A key given twice keeps the
        // later array, and a failed read leaves the earlier one in place.
        MemFree(*where);
        *where = block;
        *count = static_cast<std::uint16_t>(n);
        return true;
    }

    // Keeps the first code, so an outer caller can report a general failure without hiding the
    // precise one set further in. The false result allows "return Fail(code)" and "Number(&x) ||
    // Fail(code)".
    bool Fail(int code) {
        if (!error) error = code;
        return false;
    }

    // Reads exactly length bytes into a new block → null (with the error) when memory or the bytes run out.
    std::uint8_t* Bytes(std::uint32_t length, int memoryError, int shortError) {
        // The block grows with the bytes actually read, so that a length past the end of a short file
        // fails before its whole size is allocated.
        std::uint32_t capacity = length < 256 ? (length ? length : 1) : 256;
        // Length 0 still allocates one byte, so that null stands for failure and not for empty
        // data.
        auto* data = static_cast<std::uint8_t*>(MemAlloc(capacity));
        if (!data) {
            Fail(memoryError);
            return nullptr;
        }
        for (std::uint32_t i = 0; i < length; ++i) {
            const int c = Byte();
            if (c < 0) {
                MemFree(data);
                Fail(shortError);
                return nullptr;
            }
            if (i == capacity) {
                // Doubles until the next step would reach the length, then takes the length
                // itself: 1000 bytes go through 256, 512 and 1000.
                capacity = capacity * 2 < length ? capacity * 2 : length;
                auto* grown = static_cast<std::uint8_t*>(MemResize(data, capacity));
                if (!grown) {
                    MemFree(data);
                    Fail(memoryError);
                    return nullptr;
                }
                data = grown;
            }
            data[i] = static_cast<std::uint8_t>(c);
        }
        return data;
    }

    bool Eexec();
    bool Key(const char* key);
    bool CharStrings();
    bool Subrs();
    bool Encoding();
    bool Box();
};

// Switches the reader from clear text to the eexec cipher. It takes the first four raw bytes to
// tell hexadecimal from binary, then runs the four leading cipher bytes through the key and
// discards their plain values, leaving the next Byte at the first real character.
bool Reader::Eexec() {
    // The whitespace after the operator is not part of the encrypted text.
    // In the segment layout only the rest of the text segment is skipped: a binary segment's first byte may
    // well be a space.
    int c = -2;
    if (segments) {
        while (segmentType == 1 && segmentLeft > 0) {
            c = Raw();
            if (c < 0 || !IsSpace(c)) break;
            c = -2;
        }
        // Still -2 means that the text segment ran out on blanks or had nothing left, so this read
        // crosses the next header and fetches the first byte of the following segment.
        if (c == -2) c = Raw();
    } else {
        do c = Raw();
        while (c >= 0 && IsSpace(c));
    }
    if (c < 0) return Fail(kType1ErrEexec);
    int next[3];
    for (int& n : next) {
        n = Raw();
        if (n < 0) return Fail(kType1ErrEexecShort);
    }
    // One byte outside 0-9, a-f and A-F among the four is enough to make the data binary.
    hex = std::isxdigit(c) && std::isxdigit(next[0]) && std::isxdigit(next[1]) && std::isxdigit(next[2]);
    key = kEexecKey;
    encrypted = true;
    if (hex) {
        // In hexadecimal the four characters read so far make up two cipher bytes, so two more
        // leading bytes must still be read and dropped. In binary the four characters are all four
        // of them.
        Decrypt(static_cast<std::uint8_t>(HexValue(c) << 4 | HexValue(next[0])), key);
        Decrypt(static_cast<std::uint8_t>(HexValue(next[1]) << 4 | HexValue(next[2])), key);
        if (Byte() < 0 || Byte() < 0) return Fail(kType1ErrEexecShort);
    } else {
        Decrypt(static_cast<std::uint8_t>(c), key);
        for (const int n : next) Decrypt(static_cast<std::uint8_t>(n), key);
    }
    return true;
}

// Takes the box from whichever part of the font it appears in. The four codes from kType1ErrBox1
// on must stay consecutive, because the index of the failing number is added to the first.
bool Reader::Box() {
    char token[kType1TokenMax + 1];
    if (!Token(token) || (std::strcmp(token, "{") != 0 && std::strcmp(token, "[") != 0))
        return Fail(kType1ErrBoxBracket);
    double box[4];
    for (int i = 0; i < 4; ++i)
        if (!Number(&box[i])) return Fail(kType1ErrBox1 + i);
    // The first box counts even when it is rejected below; later ones are parsed and ignored.
    if (!boxRead) {
        boxRead = true;
        // Width plus height is compared with the tolerance. An almost empty box leaves the default
        // set by Type1FontParse in place.
        if (std::fabs(box[2] - box[0] + (box[3] - box[1])) >= kType1BoxTolerance)
            std::memcpy(font->fontBBox, box, sizeof box);
    }
    return true;
}

// Fills the glyph table in file order. The declared count is an upper limit: an "end" before it
// closes the table without error, and charStringCount tells how many entries are in use.
bool Reader::CharStrings() {
    char token[kType1TokenMax + 1];
    if (hires) {
        // Skip to the second dictionary marker.
        int marks = 0;
        while (marks < 2) {
            if (!Token(token)) return Fail(kType1ErrKey);
            if (!std::strcmp(token, "dict")) ++marks;
        }
    }
    // Read directly after the key, or after the second "dict" in a hires font, so the number must
    // be the very next token.
    std::uint16_t count;
    if (!Count(&count)) return Fail(kType1ErrCharStringCount);
    font->charStrings = static_cast<Type1CharString*>(MemAllocElements(count ? count : 1, sizeof(Type1CharString)));
    if (!font->charStrings) return Fail(kType1ErrCharStringMemory);
    charStringsStarted = true;
    for (int i = 0; i < count; ++i) {
        // Looks for the slash that opens a glyph name, passing over what closes the previous
        // entry, such as "ND".
        for (;;) {
            if (!Token(token)) return Fail(kType1ErrCharStringsEnd);
            if (!std::strcmp(token, "/")) break;
            if (!std::strcmp(token, "end")) {
                charStringsRead = true;
                return true;
            }
        }
        if (!Token(token) || std::strlen(token) > kType1GlyphNameMax || IsDelimiter(static_cast<unsigned char>(token[0])))
            return Fail(kType1ErrGlyphName);
        Type1CharString& entry = font->charStrings[font->charStringCount];
        const std::size_t nameLength = std::strlen(token);
        entry.name = static_cast<char*>(MemAlloc(nameLength + 1));
        if (!entry.name) return Fail(kType1ErrCharStringMemory);
        std::memcpy(entry.name, token, nameLength + 1);
        ++font->charStringCount;  // counted now so that a failure below frees the name
        double length;
        if (!Number(&length) || length < 0 || length > 65535 || length != std::floor(length))
            return Fail(kType1ErrCharStringLength);
        // Consumes the read operator, whatever its name, along with the one blank behind it. The
        // next byte is the first of the charstring.
        if (!Token(token)) return Fail(kType1ErrCharStringRead);
        // The bytes come out of the eexec cipher but still carry the charstring cipher and its
        // leading bytes, so length counts those too.
        entry.data = Bytes(static_cast<std::uint32_t>(length), kType1ErrCharStringMemory, kType1ErrCharStringShort);
        if (!entry.data) return false;
        entry.length = static_cast<std::uint32_t>(length);
    }
    charStringsRead = true;
    return true;
}

// Entries carry their own index and may come in any order, but the loop asks for as many "dup"
// entries as the count declares.
bool Reader::Subrs() {
    std::uint16_t count;
    if (!Count(&count)) return Fail(kType1ErrSubrCount);
    font->subrs = static_cast<Type1Subr*>(MemAllocElements(count ? count : 1, sizeof(Type1Subr)));
    if (!font->subrs) return Fail(kType1ErrSubrsMemory);
    // Set before the entries are read, so that after a failure halfway Type1FontFree visits all
    // slots. That relies on MemAllocElements returning zeroed memory for the slots not yet filled.
    font->subrCount = count;
    char token[kType1TokenMax + 1];
    for (int i = 0; i < count; ++i) {
        do {
            if (!Token(token)) return Fail(kType1ErrSubrsEnd);
        } while (std::strcmp(token, "dup") != 0);
        double index, length;
        if (!Number(&index) || index < 0 || index >= count || index != std::floor(index))
            return Fail(kType1ErrSubrIndex);
        if (!Number(&length) || length < 0 || length > 65535 || length != std::floor(length))
            return Fail(kType1ErrSubrLength);
        if (!Token(token)) return Fail(kType1ErrSubrRead);
        std::uint8_t* data = Bytes(static_cast<std::uint32_t>(length), kType1ErrSubrsMemory, kType1ErrSubrShort);
        if (!data) return false;
        Type1Subr& entry = font->subrs[static_cast<int>(index)];
        MemFree(entry.data);  // an index given twice keeps the later data
        entry.data = data;
        entry.length = static_cast<std::uint32_t>(length);
    }
    return true;
}

// Leaves font->encoding in one of three states: null, the standard mark, or an owned array of 256
// owned names. The code that reads or frees it has to tell these apart.
bool Reader::Encoding() {
    char token[kType1TokenMax + 1];
    if (!Token(token)) return Fail(kType1ErrEncoding);
    if (!std::strcmp(token, "StandardEncoding")) {
        // A standard encoding replaces an array read earlier, whose names are released first.
        if (font->encoding != kType1StandardEncodingMark) {
            if (font->encoding)
                for (int i = 0; i < 256; ++i) MemFree(const_cast<char*>(font->encoding[i]));
            MemFree(font->encoding);
        }
        font->encoding = const_cast<const char**>(kType1StandardEncodingMark);
        return true;
    }
    if (font->encoding && font->encoding != kType1StandardEncodingMark) return true;  // the first one stays
    font->encoding = static_cast<const char**>(MemAllocElements(256, sizeof(char*)));
    if (!font->encoding) return Fail(kType1ErrEncodingMemory);
    for (;;) {
        if (!Token(token)) return Fail(kType1ErrEncodingEnd);
        if (!std::strcmp(token, "def") || !std::strcmp(token, "readonly")) return true;
        // Everything before a "dup" is skipped, including the usual loop that fills the array with
        // /.notdef. Slots without an entry stay null, and Type1EncodingName reports them as
        // kType1NotDef.
        if (std::strcmp(token, "dup") != 0) continue;
        double code;
        if (!Number(&code) || code < 0 || code > 255 || code != std::floor(code)) return Fail(kType1ErrEncodingCode);
        if (!Token(token) || std::strcmp(token, "/") != 0 || std::strlen(token) > kType1SlashNameMax)
            return Fail(kType1ErrEncodingSlash);
        if (!Token(token) || std::strlen(token) > kType1GlyphNameMax || IsDelimiter(static_cast<unsigned char>(token[0])))
            return Fail(kType1ErrGlyphName);
        const std::size_t n = std::strlen(token);
        auto* name = static_cast<char*>(MemAlloc(n + 1));
        if (!name) return Fail(kType1ErrEncodingName);
        std::memcpy(name, token, n + 1);
        const int slot = static_cast<int>(code);
        // A code given twice keeps the later name.
        MemFree(const_cast<char*>(font->encoding[slot]));
        font->encoding[slot] = name;
    }
}

// Handles one name that followed a slash. Unknown names, and known ones in the wrong part of the
// font, return true with nothing consumed, and the main loop walks on over their values. False
// ends the parse.
bool Reader::Key(const char* key) {
    Type1Private& p = font->priv;
    // Public keys close at /Private because such names return later in another role: a font may
    // end with "/FontName get", where a second reading as a definition would fail.
    const bool publicOk = !privateSeen;
    const bool privateOk = privateSeen && !secondPrivate;
    double scratch[kType1ArrayMax];
    switch (key[0]) {
        case 'B':
            if (!privateOk) return true;
            if (!std::strcmp(key, "BlueValues"))
                return ArrayStored(&p.blueValues, &p.blueValuesCount) || Fail(kType1ErrBlueValues);
            if (!std::strcmp(key, "BlueScale")) return Number(&p.blueScale) || Fail(kType1ErrBlueScale);
            if (!std::strcmp(key, "BlueShift")) return Integer(&p.blueShift) || Fail(kType1ErrBlueShift);
            if (!std::strcmp(key, "BlueFuzz")) return Integer(&p.blueFuzz) || Fail(kType1ErrBlueFuzz);
            return true;
        case 'C':
            // Accepted even after a second /Private, unlike the hint values, since the glyph table
            // may follow it.
            if (!std::strcmp(key, "CharStrings") && !charStringsStarted) return CharStrings();
            return true;
        case 'E':
            if (!std::strcmp(key, "Encoding") && publicOk) return Encoding();
            return true;
        case 'F':
            if (!std::strcmp(key, "FontBBox")) return Box();
            if (!std::strcmp(key, "FamilyOtherBlues"))
                return ArrayStored(&p.familyOtherBlues, &p.familyOtherBluesCount) || Fail(kType1ErrFamilyOtherBlues);
            if (!std::strcmp(key, "FamilyBlues")) {
                if (!privateOk) return true;
                return ArrayStored(&p.familyBlues, &p.familyBluesCount) || Fail(kType1ErrFamilyBlues);
            }
            if (!std::strcmp(key, "ForceBold")) {
                if (!privateOk) return true;
                // The value has to be one of the two words; a number is refused.
                char token[kType1TokenMax + 1];
                if (!Token(token)) return Fail(kType1ErrForceBold);
                if (!std::strcmp(token, "true")) p.forceBold = 1;
                else if (!std::strcmp(token, "false")) p.forceBold = 0;
                else return Fail(kType1ErrForceBold);
                return true;
            }
            if (!publicOk) return true;
            if (!std::strcmp(key, "FontName")) {
                char token[kType1TokenMax + 1];
                if (!Token(token) || std::strcmp(token, "/") != 0) return Fail(kType1ErrFontNameToken);
                if (!Token(token) || !token[0] || IsDelimiter(static_cast<unsigned char>(token[0])))
                    return Fail(kType1ErrFontName);
                std::strcpy(font->fontName, token);
                return true;
            }
            if (!std::strcmp(key, "FontMatrix")) {
                const int n = Array(scratch, kType1ArrayMax);
                if (n < 0) return Fail(kType1ErrMatrix);
                // Collected in scratch first, so a matrix with the wrong count leaves the default
                // untouched.
                if (n != 6) return Fail(kType1ErrMatrixCount);
                std::memcpy(font->fontMatrix, scratch, sizeof font->fontMatrix);
                return true;
            }
            if (!std::strcmp(key, "FullName")) return String(font->info, kType1TokenMax) || Fail(kType1ErrInfo);
            return true;
        case 'L':
            if (!std::strcmp(key, "LanguageGroup") && privateOk)
                return Integer(&p.languageGroup) || Fail(kType1ErrLanguageGroup);
            return true;
        case 'O':
            if (!std::strcmp(key, "OtherBlues") && privateOk)
                return ArrayStored(&p.otherBlues, &p.otherBluesCount) || Fail(kType1ErrOtherBlues);
            return true;
        case 'P':
            if (!std::strcmp(key, "Private")) {
                if (privateSeen) secondPrivate = true;
                privateSeen = true;
            }
            return true;
        case 'S': {
            if (!privateOk) return true;
            if (!std::strcmp(key, "StdHW") || !std::strcmp(key, "StdVW")) {
                const bool h = key[3] == 'H';
                // A one-element array is required here, so both an empty array and two values
                // fail.
                if (Array(scratch, 1) != 1) return Fail(h ? kType1ErrStdHW : kType1ErrStdVW);
                (h ? p.stdHW : p.stdVW) = scratch[0];
                return true;
            }
            if (!std::strcmp(key, "StemSnapH"))
                return ArrayStored(&p.stemSnapH, &p.stemSnapHCount) || Fail(kType1ErrStemSnapH);
            if (!std::strcmp(key, "StemSnapV"))
                return ArrayStored(&p.stemSnapV, &p.stemSnapVCount) || Fail(kType1ErrStemSnapV);
            if (!std::strcmp(key, "Subrs")) {
                ++subrSets;
                if (font->subrs) return true;  // a hires font's second set, or a repeat, is skipped
                return Subrs();
            }
            return true;
        }
        case 'U':
            if (!std::strcmp(key, "UniqueID") && publicOk) {
                std::int32_t v;
                // An unreadable number is passed over without failing the font, and the field
                // keeps its earlier value.
                if (Integer(&v)) p.uniqueId = v;
            }
            return true;
        case 'h':
            if (!std::strcmp(key, "hires")) hires = true;
            return true;
        case 'l':
            if (!std::strcmp(key, "lenIV") && privateOk) {
                std::int32_t v;
                // The cast below stores -1 as 65535, the value to test for when looking for
                // unencrypted charstrings.
                if (!Integer(&v) || v < -1 || v > 255) return Fail(kType1ErrLenIV);
                // -1 marks charstrings stored without encryption.
                font->lenIV = static_cast<std::uint16_t>(v);
            }
            return true;
        default:
            return true;
    }
}

// A cursor over bytes owned by the caller.
struct MemorySource {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t at;
};
// Once the end is reached, further calls keep returning -1 and leave the position alone.
int MemoryByte(void* context) {
    auto* m = static_cast<MemorySource*>(context);
    return m->at < m->size ? m->bytes[m->at++] : -1;
}
int StreamByte(void* context) {
    return StreamGetChar(static_cast<PagedFile*>(context));
}

}  // namespace

const char* const* const kType1StandardEncodingMark = kStandardMarkStorage;

// Codes 32 to 126 index the table directly and others are searched for. The result points to
// static text and must not be freed.
const char* Type1StandardName(int code) {
    if (code >= 32 && code <= 126) return kStandardAscii[code - 32];
    for (const CodeName& entry : kStandardUpper)
        if (entry.code == code) return entry.name;
    return kType1NotDef;
}

// Also takes a partly filled record, which is how Type1FontParse cleans up after a failure. It
// depends on the counts matching what was stored, and on unfilled pointers being null.
void Type1FontFree(Type1FontRecord* font) {
    if (!font) return;
    for (int i = 0; i < font->charStringCount; ++i) {
        MemFree(font->charStrings[i].name);
        MemFree(font->charStrings[i].data);
    }
    MemFree(font->charStrings);
    if (font->subrs)
        for (int i = 0; i < font->subrCount; ++i) MemFree(font->subrs[i].data);
    MemFree(font->subrs);
    // The standard mark is shared static storage, so neither it nor its one entry may reach
    // MemFree.
    if (font->encoding && font->encoding != kType1StandardEncodingMark) {
        for (int i = 0; i < 256; ++i) MemFree(const_cast<char*>(font->encoding[i]));
        MemFree(font->encoding);
    }
    Type1Private& p = font->priv;
    for (double* block : {p.blueValues, p.otherBlues, p.familyBlues, p.familyOtherBlues, p.stemSnapH, p.stemSnapV})
        MemFree(block);
    MemFree(font);
}

// Returns 1 with a record that the caller must release with Type1FontFree, or 0 with a null record
// and an error code. The source has to deliver bytes in order and a negative value at the end.
int Type1FontParse(Type1ByteSource source, void* context, Type1FontRecord** out, int* error) {
    *out = nullptr;
    *error = 0;
    Reader r{source, context};
    // No constructor runs on this block, so counts, pointers and flags start at zero only through
    // zeroed memory from MemAllocElements.
    r.font = static_cast<Type1FontRecord*>(MemAllocElements(1, sizeof(Type1FontRecord)));
    if (!r.font) {
        *error = kType1ErrMemory;
        return 0;
    }
    std::memcpy(r.font->fontBBox, kType1DefaultBox, sizeof r.font->fontBBox);
    r.font->lenIV = 4;
    // The format's defaults of the blue values a font may leave out.
    r.font->priv.blueScale = kType1DefaultBlueScale;
    r.font->priv.blueShift = kType1DefaultBlueShift;
    r.font->priv.blueFuzz = kType1DefaultBlueFuzz;
    // Used when the font gives no matrix: 1000 glyph units become 1, so 500 becomes 0.5.
    const double identity[6] = {0.001, 0, 0, 0.001, 0, 0};
    std::memcpy(r.font->fontMatrix, identity, sizeof identity);
    // The first byte picks the layout: 0x80 starts a segment header, '%' starts plain text, and
    // anything else is refused.
    const int first = source(context);
    bool ok = true;
    if (first == 0x80) {
        // The first segment's header: its type and length.
        std::uint8_t header[5];
        for (std::uint8_t& b : header) {
            const int c = source(context);
            if (c < 0) {
                ok = r.Fail(kType1ErrLayout);
                break;
            }
            b = static_cast<std::uint8_t>(c);
        }
        if (ok && header[0] != 1 && header[0] != 2) ok = r.Fail(kType1ErrLayout);
        if (ok) {
            r.segments = true;
            r.segmentType = header[0];
            r.segmentLeft = static_cast<std::uint32_t>(header[1]) | static_cast<std::uint32_t>(header[2]) << 8 |
                            static_cast<std::uint32_t>(header[3]) << 16 |
                            static_cast<std::uint32_t>(header[4]) << 24;
        }
    } else if (first == '%') {
        // Put back so that Token sees the first line as a comment; without its '%' the line would
        // be read as tokens.
        r.held = '%';
    } else {
        ok = r.Fail(kType1ErrLayout);
    }
    char token[kType1TokenMax + 1];
    while (ok) {
        if (!r.Token(token)) {
            ok = r.Fail(kType1ErrEnd);
            break;
        }
        if (!std::strcmp(token, "/")) {
            if (!r.Token(token)) {
                ok = r.Fail(kType1ErrKey);
                break;
            }
            // Key may consume the value after the name, so the loop resumes wherever it stopped.
            ok = r.Key(token);
        } else if (!std::strcmp(token, "eexec") && !r.encrypted) {
            ok = r.Eexec();
        } else if (!std::strcmp(token, "closefile") && r.charStringsRead) {
            // What follows, such as the rows of zeros, is not read. A "closefile" met before the
            // glyph table is passed over, and a font that then runs out fails with kType1ErrEnd.
            break;
        }
    }
    if (!ok) {
        Type1FontFree(r.font);
        *error = r.error ? r.error : kType1ErrEnd;
        return 0;
    }
    *out = r.font;
    return 1;
}

int Type1FontReadStream(PagedFile* stream, Type1FontRecord** out, int* error) {
    return Type1FontParse(StreamByte, stream, out, error);
}

int Type1FontReadBytes(const std::uint8_t* bytes, std::size_t size, Type1FontRecord** out, int* error) {
    // The cursor can live on the stack because the record holds copies of names and data and no
    // pointer into bytes.
    MemorySource m{bytes, size, 0};
    return Type1FontParse(MemoryByte, &m, out, error);
}

// Searches from the start, so the first of two equal names wins. The result points into the font's
// own table and ends with the font. On success the error value is left as it was.
const Type1CharString* CharStringFind(const Type1FontRecord* font, const char* name, int* error) {
    if (font && name)
        for (int i = 0; i < font->charStringCount; ++i)
            if (font->charStrings[i].name && !std::strcmp(font->charStrings[i].name, name))
                return &font->charStrings[i];
    if (error) *error = kType1ErrNoGlyph;
    return nullptr;
}

// A slot that the file left without data gives null, just like an index out of range.
const Type1Subr* Type1SubrGet(const Type1FontRecord* font, int n) {
    if (!font || n < 0 || n >= font->subrCount || !font->subrs[n].data) return nullptr;
    return &font->subrs[n];
}

// Null means that there is no encoding or the code is outside 0 to 255. A valid code without a
// name gives kType1NotDef instead.
const char* Type1EncodingName(const Type1FontRecord* font, int code) {
    if (!font || code < 0 || code > 255) return nullptr;
    if (font->encoding == kType1StandardEncodingMark) return Type1StandardName(code);
    if (!font->encoding) return nullptr;
    return font->encoding[code] ? font->encoding[code] : kType1NotDef;
}

// 0 is the standard encoding, 1 an own array with at least one real name, and 2 no usable
// encoding. An array holding nothing but null or .notdef entries therefore counts as 2.
int Type1EncodingKind(const Type1FontRecord* font) {
    if (font && font->encoding == kType1StandardEncodingMark) return 0;
    if (!font || !font->encoding) return 2;
    for (int i = 0; i < 256; ++i)
        if (font->encoding[i] && std::strcmp(font->encoding[i], kType1NotDef) != 0) return 1;
    return 2;
}

// ---- Our writer ----

void Type1CharStringNumber(std::vector<std::uint8_t>& out, int v) {
    // Small values take one byte: -107 gives 32 and 107 gives 246, so the bytes below 32 stay free
    // for operators.
    if (v >= -107 && v <= 107) {
        out.push_back(static_cast<std::uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        // Two bytes, the first holding the upper part. For 500, 392 / 256 is 1 and leaves 136, so
        // the bytes are 248 and 136.
        out.push_back(static_cast<std::uint8_t>((v - 108) / 256 + 247));
        out.push_back(static_cast<std::uint8_t>((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
        // The same on the negative side: -500 gives 252 and 136. The first byte ends at 254, which
        // keeps 255 free as the marker of the long form.
        out.push_back(static_cast<std::uint8_t>((-v - 108) / 256 + 251));
        out.push_back(static_cast<std::uint8_t>((-v - 108) % 256));
    } else {
        // Shifting an unsigned copy gives the two's complement bytes, high byte first: 2000
        // becomes 255, 0, 0, 7, 208.
        const auto u = static_cast<std::uint32_t>(v);
        out.push_back(255);
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(u >> shift));
    }
}
void Type1CharStringOp(std::vector<std::uint8_t>& out, int op) {
    out.push_back(static_cast<std::uint8_t>(op));
}
void Type1CharStringEscape(std::vector<std::uint8_t>& out, int op) {
    // 12 marks an operator of two bytes, with the actual code in the second.
    out.push_back(12);
    out.push_back(static_cast<std::uint8_t>(op));
}

namespace {

void Put(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}
std::string Num(double v) {
    char buffer[64];
    // Ten significant digits without trailing zeros, so 0.001 is written as "0.001" and 50 as
    // "50".
    std::snprintf(buffer, sizeof buffer, "%.10g", v);
    return buffer;
}
// A charstring encrypted with its key after lenIV leading bytes.
std::vector<std::uint8_t> CharStringEncrypt(const std::vector<std::uint8_t>& plain, int lenIV) {
    std::vector<std::uint8_t> out;
    std::uint16_t key = kCharStringKey;
    // The leading bytes are zeros, but they move the key on and become part of the data: 10 plain
    // bytes with lenIV 4 give 14, the length to be declared in the font.
    for (int i = 0; i < lenIV; ++i) out.push_back(Encrypt(0, key));
    for (const std::uint8_t b : plain) out.push_back(Encrypt(b, key));
    return out;
}
void PutSegment(std::vector<std::uint8_t>& out, int type, const std::vector<std::uint8_t>& body) {
    out.push_back(0x80);
    out.push_back(static_cast<std::uint8_t>(type));
    const auto n = static_cast<std::uint32_t>(body.size());
    // Low byte first, as SegmentHeaderRead expects: 300 is written as 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

// Builds the clear part, the private part and the trailer separately, then joins them in the
// binary or the hexadecimal layout. Switches in the spec yield fonts that are cut short or
// unusual, to match branches of Reader.
std::vector<std::uint8_t> Type1FontWrite(const Type1FontSpec& spec) {
    std::vector<std::uint8_t> clear;
    Put(clear, "%!PS-AdobeFont-1.0: " + spec.fontName + " 001.000\n");
    Put(clear, "12 dict begin\n/FontInfo 3 dict dup begin\n/FullName (" + spec.info + ") readonly def\n");
    Put(clear, "/FamilyName (Drafter) readonly def\nend readonly def\n");
    Put(clear, "/FontName /" + spec.fontName + " def\n/PaintType 0 def\n/FontType 1 def\n/FontMatrix [");
    for (const double v : spec.matrix) Put(clear, Num(v) + " ");
    Put(clear, "] readonly def\n");
    if (spec.encoding.empty()) {
        Put(clear, "/Encoding StandardEncoding def\n");
    } else {
        // The filling loop holds no "dup", so Encoding skips it and starts with the first entry
        // written below.
        Put(clear, "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n");
        for (const auto& [code, name] : spec.encoding) Put(clear, "dup " + std::to_string(code) + " /" + name + " put\n");
        Put(clear, "readonly def\n");
    }
    Put(clear, "/FontBBox {" + Num(spec.box[0]) + " " + Num(spec.box[1]) + " " + Num(spec.box[2]) + " " +
                   Num(spec.box[3]) + "} readonly def\n/UniqueID 4999999 def\ncurrentdict end\ncurrentfile eexec\n");

    std::vector<std::uint8_t> priv;
    Put(priv, "dup /Private 9 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n");
    Put(priv, "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n");
    Put(priv, "/BlueValues [");
    for (const double v : spec.blueValues) Put(priv, Num(v) + " ");
    Put(priv, "] def\n");
    if (!spec.otherBlues.empty()) {
        Put(priv, "/OtherBlues [");
        for (const double v : spec.otherBlues) Put(priv, Num(v) + " ");
        Put(priv, "] def\n");
    }
    if (!spec.familyBlues.empty()) {
        Put(priv, "/FamilyBlues [");
        for (const double v : spec.familyBlues) Put(priv, Num(v) + " ");
        Put(priv, "] def\n");
    }
    Put(priv, "/BlueScale " + Num(spec.blueScale) + " def\n/BlueShift " + std::to_string(spec.blueShift) +
                  " def\n/BlueFuzz " + std::to_string(spec.blueFuzz) + " def\n/StdHW [50] def\n/StdVW [80] def\n");
    Put(priv, "/StemSnapH [50 52] def\n/ForceBold false def\n/LanguageGroup 0 def\n");
    if (spec.lenIV != 4) Put(priv, "/lenIV " + std::to_string(spec.lenIV) + " def\n");
    if (spec.earlyClosefile) {
        // Closes the private part before any glyph table, the case in which Type1FontParse does
        // not stop at "closefile".
        Put(priv, "mark currentfile closefile\n");
    } else {
        Put(priv, "/MinFeature {16 16} def\n/password 5839 def\n");
        Put(priv, "/Subrs " + std::to_string(spec.subrs.size()) + " array\n");
        for (std::size_t i = 0; i < spec.subrs.size(); ++i) {
            const auto data = CharStringEncrypt(spec.subrs[i], spec.lenIV);
            // Exactly one blank may stand after RD, since the data begins at the next byte.
            Put(priv, "dup " + std::to_string(i) + " " + std::to_string(data.size()) + " RD ");
            priv.insert(priv.end(), data.begin(), data.end());
            Put(priv, " NP\n");
        }
        Put(priv, "ND\n");
        // The second dictionary has different blue values, so a reader that took them over would
        // show it in its results.
        if (spec.twoPrivate)
            Put(priv, "/Private 3 dict dup begin\n/BlueValues [-30 0 500 530] def\n/BlueScale 0.5 def\nend\n");
        Put(priv, "2 index /CharStrings " + std::to_string(spec.glyphs.size()) + " dict dup begin\n");
        for (std::size_t i = 0; i < spec.glyphs.size(); ++i) {
            const auto data = CharStringEncrypt(spec.glyphs[i].second, spec.lenIV);
            std::size_t declared = data.size();
            // The last glyph declares one byte more than is written, and the output ends there, so
            // Bytes runs out and the parse fails with kType1ErrCharStringShort.
            if (spec.shortCharString && i + 1 == spec.glyphs.size()) declared += 1;
            Put(priv, "/" + spec.glyphs[i].first + " " + std::to_string(declared) + " RD ");
            priv.insert(priv.end(), data.begin(), data.end());
            if (spec.shortCharString && i + 1 == spec.glyphs.size()) break;  // the file ends inside it
            Put(priv, " ND\n");
        }
        if (!spec.shortCharString) Put(priv, "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n");
    }
    // The private part, eexec-encrypted after four leading bytes.
    std::vector<std::uint8_t> cipher;
    // One key runs through the leading bytes and the whole private part, so both loops must share
    // it in this order.
    std::uint16_t key = kEexecKey;
    // Leading bytes chosen so that the binary form never starts like hexadecimal text.
    for (const std::uint8_t b : {std::uint8_t{0xF3}, std::uint8_t{0x11}, std::uint8_t{0x5A}, std::uint8_t{0x00}})
        cipher.push_back(Encrypt(b, key));
    for (const std::uint8_t b : priv) cipher.push_back(Encrypt(b, key));
    // The trailer (none when the file is to end inside a charstring).
    std::string trailer;
    if (!spec.shortCharString) {
        for (int line = 0; line < 8; ++line) trailer += std::string(64, '0') + "\n";
        trailer += "cleartomark\n";
    }

    std::vector<std::uint8_t> out;
    if (spec.binaryLayout) {
        // The clear text ends with "eexec" and a newline, so its segment is used up when that
        // token has been read, and Eexec finds the cipher at the start of the next segment.
        PutSegment(out, 1, clear);
        PutSegment(out, 2, cipher);
        std::vector<std::uint8_t> tail;
        Put(tail, trailer);
        if (!spec.shortCharString) {
            PutSegment(out, 1, tail);
            out.push_back(0x80);
            out.push_back(3);
        }
    } else {
        out = clear;
        static const char kHex[] = "0123456789abcdef";
        for (std::size_t i = 0; i < cipher.size(); ++i) {
            out.push_back(static_cast<std::uint8_t>(kHex[cipher[i] >> 4]));
            out.push_back(static_cast<std::uint8_t>(kHex[cipher[i] & 15]));
            // Breaks after 32 bytes, which is 64 digits. Byte ignores the line ends when it
            // decodes.
            if (i % 32 == 31) out.push_back('\n');
        }
        out.push_back('\n');
        Put(out, trailer);
    }
    // Overwrites the '%' or 0x80 that names the layout, so Type1FontParse answers kType1ErrLayout.
    if (spec.badFirstByte) out[0] = 'X';
    return out;
}

}  // namespace drafter
