// msgc: compiles message sources (data/messages/*.txt, UTF-8) into the binary message file the program reads.
//
//   msgc [-a] [-c HEADER] -o OUTPUT INPUT...
//
// -a appends the message data to the existing OUTPUT (the reader finds it through the trailer). -c writes a C++
// header that defines DRAFTER_MESSAGE_CHECK_TEXT, the checksum in decimal: the check value the program accepts.
// On success the checksum of the message data is printed on standard output; a malformed source is reported as
// "file:line: message" on standard error with exit code 1. The source format is described in
// data/messages/README.md. This program uses only the standard library and the layout constants of
// foundation/message_file.h; it does not link the engine.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/message_file.h"

namespace {

using namespace drafter;

// Turns message sources into one block of binary data in three stages. ReadSource parses each
// input into a single shared Source, so groups and settings from several files merge there before
// anything is laid out. Build then makes the bytes from the finished Source, with offsets counted
// from the start of the data, and main adds a checksum and a trailer and replaces the output file.
// An error at any stage is thrown as a Failure and ends in main's one handler, so the helpers
// return no error codes of their own.
constexpr int kTypeDefault = 2;  // scrambled, text followed by a NUL that is not part of it

// One message, complete once ReadSource stores it: text already holds the closing NUL of a default
// entry and the byte pairs of a wide one. Build only adds the entry header and the scrambling.
struct Entry {
    int item = 0;
    int type = kTypeDefault;
    std::vector<unsigned char> text;  // the text area as stored before scrambling (big-endian for type 9)
};

// The entries of one group, sorted by item number; Build relies on that order to take the last key
// as the highest item. file and line name the place where the group was first opened, for errors
// that are found only during layout.
struct Group {
    std::string file;
    int line = 0;
    std::map<int, Entry> items;
};

// Everything gathered from all inputs. A later file overrides the single header settings of an
// earlier one, while resident numbers and groups accumulate.
struct Source {
    std::string codepage = "ISO8859-1";
    std::string subname;
    long per_block = 10;
    // Negative means no budget; Build writes that as 0xFFFFFFFF.
    long long budget = -1;
    std::set<int> resident;
    int kind = 0;  // 0: no character table given
    std::vector<long> flags, other, weight;
    std::map<int, Group> groups;
};

// The one exception type that main catches; message is the whole text printed after "msgc: ".
struct Failure {
    std::string message;
};

// Never returns, so callers can use it as the last statement of a switch case or a failed check
// without a break or return after it.
[[noreturn]] void Fail(const std::string& file, int line, const std::string& message) {
    throw Failure{file + ":" + std::to_string(line) + ": " + message};
}

// Strips blanks and tabs only. A text of nothing but blanks gives an empty string, which
// ReadSource treats as an empty line or value.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Accepts the whole string or nothing, and leaves *value untouched on failure. Base 0 lets the
// prefix choose the base: "0x30" is 48 and "010" is octal, so 8. Range checks are left to the
// callers.
bool ParseNumber(const std::string& text, long long* value) {
    if (text.empty()) return false;
    // strtoll reports overflow only through errno and does not clear it, so an old error must be
    // wiped first.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    *value = v;
    return true;
}

// Decodes UTF-8 into code points; false on a malformed sequence.
bool DecodeUtf8(const std::string& s, std::vector<std::uint32_t>* out) {
    // The lead byte gives the number of continuation bytes and the first bits of the code point;
    // each continuation byte adds six more. E2 82 AC starts with 2, becomes 0x82 and then 0x20AC.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            // A sequence cut off by the end of the string is malformed, and the check also keeps
            // the next read inside it.
            if (i + k >= s.size()) return false;
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point that needs each length, indexed by the number of continuation
        // bytes. It rejects overlong forms: C0 80 decodes to 0, which is below 0x80. The test
        // below also refuses surrogates and values above U+10FFFF.
        static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out->push_back(cp);
        i += extra + 1;
    }
    return true;
}

// A text value: escapes resolved, then converted to the code page (8-bit) or to 16-bit units (wide).
// Escapes: \n \r \t \s (space) \0 \\ \xHH (one byte or unit of that value, as it stands).
std::vector<std::uint32_t> ParseText(const std::string& value, const std::string& file, int line, bool wide) {
    // Ordinary bytes collect in plain and are decoded in runs, because a UTF-8 character may span
    // several bytes. Escapes go straight into units, so \xE9 gives the unit 0xE9 without being
    // read as UTF-8.
    std::vector<std::uint32_t> units;
    std::string plain;
    auto flush = [&]() {
        std::vector<std::uint32_t> cps;
        if (!DecodeUtf8(plain, &cps)) Fail(file, line, "text is not valid UTF-8");
        for (std::uint32_t cp : cps) {
            // A code point is stored under its own number, with no mapping table. U+20AC therefore
            // fails in 8-bit text but fits a wide entry, and anything above U+FFFF fails in both,
            // as no surrogate pairs are made.
            const std::uint32_t limit = wide ? 0xFFFF : 0xFF;
            if (cp > limit) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "character U+%04X is not in the file's code page", cp);
                Fail(file, line, buf);
            }
            units.push_back(cp);
        }
        plain.clear();
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            plain += value[i];
            continue;
        }
        if (++i >= value.size()) Fail(file, line, "backslash at the end of the text");
        std::uint32_t unit = 0;
        switch (value[i]) {
            case 'n': unit = '\n'; break;
            case 'r': unit = '\r'; break;
            case 't': unit = '\t'; break;
            case 's': unit = ' '; break;
            case '0': unit = 0; break;
            case '\\': unit = '\\'; break;
            case 'x': {
                // Exactly two digits are taken, so \x41B is the unit 0x41 followed by the letter
                // B. At the end of the text substr gives a short string, which the size test
                // catches.
                const std::string hex = value.substr(i + 1, 2);
                if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
                    !std::isxdigit(static_cast<unsigned char>(hex[1])))
                    Fail(file, line, "\\x needs two hex digits");
                unit = static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
                // Leaves i on the second digit; the loop's own increment then steps past it.
                i += 2;
                break;
            }
            default: Fail(file, line, std::string("unknown escape \\") + value[i]);
        }
        // The text before the escape must be emitted first, or the escape's unit would land ahead
        // of it.
        flush();
        units.push_back(unit);
    }
    flush();
    return units;
}

// Parses the numbers of an array body ("1 2, 0x30 ..."), checking each against limit.
void ParseArrayBody(const std::string& body, long limit, std::vector<long>* out, const std::string& file, int line) {
    // Splits at white space first and at commas second, and skips empty pieces, so "1 2", "1,2"
    // and "1, 2" all give the same two values.
    std::string token;
    std::istringstream in(body);
    std::string chunk;
    while (in >> chunk) {
        std::stringstream parts(chunk);
        while (std::getline(parts, token, ',')) {
            if (token.empty()) continue;
            long long v = 0;
            if (!ParseNumber(token, &v) || v < 0 || v > limit) Fail(file, line, "bad array value '" + token + "'");
            out->push_back(static_cast<long>(v));
        }
    }
}

// Appends the high byte first: 0x1234 becomes 12 34. Bits above the low 16 are dropped, so callers
// check ranges beforehand.
void PutBe16(std::vector<unsigned char>* b, unsigned v) {
    b->push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    b->push_back(static_cast<unsigned char>(v & 0xFF));
}
void PutBe32(std::vector<unsigned char>* b, std::uint32_t v) {
    PutBe16(b, v >> 16);
    PutBe16(b, v & 0xFFFF);
}
// Overwrites four bytes that must already exist in b. Build uses it to fill in header fields whose
// values are known only after later parts have been appended.
void SetBe32(std::vector<unsigned char>* b, std::size_t at, std::uint32_t v) {
    (*b)[at] = static_cast<unsigned char>(v >> 24);
    (*b)[at + 1] = static_cast<unsigned char>(v >> 16);
    (*b)[at + 2] = static_cast<unsigned char>(v >> 8);
    (*b)[at + 3] = static_cast<unsigned char>(v);
}

// Adds one file to *src. The current section is local, so each file must open its own section
// before its first entry. Errors found anywhere in the file are thrown, leaving *src partly
// filled.
void ReadSource(const std::string& file, Source* src) {
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail(file, 0, "cannot open");
    enum class Section { kNone, kHeader, kCharTable, kGroup } section = Section::kNone;
    Group* group = nullptr;
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // A UTF-8 byte order mark must go before the line is examined, or a leading '[' or '#'
        // would not be recognised.
        if (line == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        std::string text = Trim(raw);
        // A '#' starts a comment only as the first character of a line; after a value it belongs
        // to the value.
        if (text.empty() || text[0] == '#') continue;
        if (text[0] == '[') {
            if (text.back() != ']') Fail(file, line, "section header without ']'");
            const std::string name = Trim(text.substr(1, text.size() - 2));
            if (name == "header") {
                section = Section::kHeader;
            } else if (name == "chartable") {
                section = Section::kCharTable;
            } else if (name.rfind("group", 0) == 0) {
                long long g = 0;
                if (!ParseNumber(Trim(name.substr(5)), &g) || g < 0 || g > 32767)
                    Fail(file, line, "bad group number in '" + text + "'");
                section = Section::kGroup;
                // Naming a group again, in this file or another, continues the same one. The
                // pointer stays valid while further groups are added, since std::map does not move
                // its elements.
                group = &src->groups[static_cast<int>(g)];
                if (group->file.empty()) {
                    group->file = file;
                    group->line = line;
                }
            } else {
                Fail(file, line, "unknown section '" + name + "'");
            }
            continue;
        }
        // Only the first '=' separates, so the value may contain more of them. Blanks around the
        // value are trimmed; a text that starts or ends with a space needs \s there.
        const auto eq = text.find('=');
        if (eq == std::string::npos) Fail(file, line, "expected 'name = value'");
        std::string key = Trim(text.substr(0, eq));
        std::string value = Trim(text.substr(eq + 1));
        // Line where the entry starts, kept for messages because reading a long array moves line
        // onwards.
        const int first_line = line;
        // An array may run over several lines up to its closing bracket.
        const bool is_array = value.rfind("u16[", 0) == 0 || value.rfind("u8[", 0) == 0;
        if (is_array) {
            while (value.find(']') == std::string::npos) {
                if (!std::getline(in, raw)) Fail(file, first_line, "array without ']'");
                ++line;
                if (!raw.empty() && raw.back() == '\r') raw.pop_back();
                const std::string more = Trim(raw);
                if (!more.empty() && more[0] == '#') continue;
                // The space keeps the last number of one line from joining the first of the next.
                value += " " + more;
            }
            if (Trim(value.substr(value.find(']') + 1)) != "") Fail(file, line, "text after the array's ']'");
        }
        // Call this only when is_array is true: it relies on both brackets being present in value.
        auto array_values = [&](long limit) {
            std::vector<long> values;
            const auto open = value.find('[');
            ParseArrayBody(value.substr(open + 1, value.find(']') - open - 1), limit, &values, file, first_line);
            return values;
        };
        switch (section) {
            case Section::kNone: Fail(file, first_line, "entry outside any section");
            case Section::kHeader: {
                long long v = 0;
                if (key == "codepage") {
                    // Build copies the name into the header without a length check of its own, so
                    // this limit, like the one for the sub-name, is what bounds that copy.
                    if (value.empty() || value.size() > 20) Fail(file, first_line, "code-page name of 1 to 20 characters");
                    src->codepage = value;
                } else if (key == "subname") {
                    if (value.size() > 8) Fail(file, first_line, "sub-name of at most 8 characters");
                    src->subname = value;
                } else if (key == "per_block") {
                    // Build divides by this number, so zero must not get through.
                    if (!ParseNumber(value, &v) || v < 1 || v > 32767) Fail(file, first_line, "per_block: 1 to 32767");
                    src->per_block = static_cast<long>(v);
                } else if (key == "budget") {
                    if (value == "none") {
                        src->budget = -1;
                    } else if (!ParseNumber(value, &v) || v < 1 || v >= 0xFFFFFFFFLL) {
                        Fail(file, first_line, "budget: a positive byte count or 'none'");
                    } else {
                        src->budget = v;
                    }
                } else if (key == "resident") {
                    std::istringstream list(value);
                    std::string g;
                    while (list >> g) {
                        if (!ParseNumber(g, &v) || v < 0 || v > 32767) Fail(file, first_line, "bad resident group '" + g + "'");
                        // The group need not exist; Build looks the number up only for groups that
                        // have entries.
                        src->resident.insert(static_cast<int>(v));
                    }
                } else {
                    Fail(file, first_line, "unknown header setting '" + key + "'");
                }
                break;
            }
            case Section::kCharTable: {
                if (key == "kind") {
                    long long v = 0;
                    if (!ParseNumber(value, &v) || v < 1 || v > 3) Fail(file, first_line, "kind: 1 to 3");
                    src->kind = static_cast<int>(v);
                } else if (key == "flags" || key == "other" || key == "weight") {
                    if (!is_array) Fail(file, first_line, key + " needs an array of 256 values");
                    // flags may use all 16 bits, while other and weight must each be a byte value.
                    // Whether all three arrays are there is checked in main, after the last input,
                    // so they may come from different files.
                    auto values = array_values(key == "flags" ? 0xFFFF : 0xFF);
                    if (values.size() != 256) Fail(file, first_line, key + " needs exactly 256 values");
                    (key == "flags" ? src->flags : key == "other" ? src->other : src->weight) = values;
                } else {
                    Fail(file, first_line, "unknown character-table setting '" + key + "'");
                }
                break;
            }
            case Section::kGroup: {
                // "item [!mark] = value"
                std::string mark;
                // The mark is looked for in the key alone; a '!' in the message text has no
                // effect.
                const auto bang = key.find('!');
                if (bang != std::string::npos) {
                    mark = Trim(key.substr(bang + 1));
                    key = Trim(key.substr(0, bang));
                }
                long long item = 0;
                if (!ParseNumber(key, &item) || item < 1 || item > 32767) Fail(file, first_line, "item number 1 to 32767");
                // Covers all inputs read so far, so two files cannot define the same item of a
                // group.
                if (group->items.count(static_cast<int>(item))) Fail(file, first_line, "item " + key + " given twice");
                Entry e;
                e.item = static_cast<int>(item);
                const bool u16 = value.rfind("u16[", 0) == 0;
                // Without a mark, the form of the value picks the type: u16[...] is wide, u8[...]
                // is plain, and anything else is default text. A mark then replaces that choice.
                e.type = is_array ? (u16 ? kMsgTypeWide : kMsgTypePlain) : kTypeDefault;
                if (mark == "plain") {
                    e.type = kMsgTypePlain;
                } else if (mark == "wide") {
                    e.type = kMsgTypeWide;
                } else if (mark == "scrambled") {
                    e.type = kMsgTypeScrambled;
                } else if (!mark.empty()) {
                    Fail(file, first_line, "unknown mark '!" + mark + "'");
                }
                // A u16 value can exceed 0xFF and would lose its high byte in an entry stored one
                // byte per unit, so a mark that makes the entry anything but wide is an error.
                if (is_array && u16 && e.type != kMsgTypeWide) Fail(file, first_line, "a u16 array is a wide entry");
                if (is_array && !u16 && e.type == kMsgTypeWide) Fail(file, first_line, "a wide entry needs a u16 array");
                std::vector<std::uint32_t> units;
                if (is_array) {
                    for (long v : array_values(u16 ? 0xFFFF : 0xFF)) units.push_back(static_cast<std::uint32_t>(v));
                } else {
                    units = ParseText(value, file, first_line, e.type == kMsgTypeWide);
                }
                // Wide units take two bytes, high byte first, so 0x20AC is stored as 20 AC. In the
                // other branch each unit is at most 0xFF, as the array limit and ParseText have
                // both ensured.
                for (std::uint32_t u : units) {
                    if (e.type == kMsgTypeWide) {
                        PutBe16(&e.text, u);
                    } else {
                        e.text.push_back(static_cast<unsigned char>(u));
                    }
                }
                // The NUL counts in the stored length: "Hi" occupies three bytes of text.
                if (e.type == kTypeDefault) e.text.push_back(0);
                // Build writes the length, entry header included, into a 16-bit field.
                if (e.text.size() + kMsgEntryHeader > 32767) Fail(file, first_line, "entry too long");
                group->items[e.item] = std::move(e);
                break;
            }
        }
    }
}

// Lays out the message data; returns its bytes (base at 0).
std::vector<unsigned char> Build(const Source& src) {
    // The index has a slot for each number from 0 to the highest group, used or not: groups 0 and
    // 3 alone give four slots, with 1 and 2 left empty.
    const int group_count = src.groups.empty() ? 0 : src.groups.rbegin()->first + 1;
    struct BlockOut {
        std::vector<unsigned char> bytes;
        unsigned flags;
    };
    // For each group, its highest item number and the position of its first block in blocks.
    std::vector<std::pair<int, std::uint32_t>> index(group_count, {0, 0});
    std::vector<BlockOut> blocks;
    for (int g = 0; g < group_count; ++g) {
        // Set before the empty-group test, so an unused group has a count of 0 and the position
        // where the next block will go.
        index[g].second = static_cast<std::uint32_t>(blocks.size());
        auto it = src.groups.find(g);
        if (it == src.groups.end() || it->second.items.empty()) continue;
        const Group& group = it->second;
        // The highest item number, not the number of entries; gaps still take up places in the
        // blocks.
        const int count = group.items.rbegin()->first;
        index[g].first = count;
        // Rounds up. With 10 items per block and a highest item of 25, (25 + 9) / 10 gives 3
        // blocks, and item 21 falls into block (21 - 1) / 10 = 2, the third.
        const int block_count = static_cast<int>((count + src.per_block - 1) / src.per_block);
        const std::size_t first = blocks.size();
        // All blocks of the group are made before the loop takes references into the vector;
        // growing it inside the loop would invalidate them.
        blocks.resize(first + block_count);
        for (const auto& [item, e] : group.items) {
            BlockOut& b = blocks[first + (item - 1) / src.per_block];
            if (b.bytes.size() & 1) b.bytes.push_back(0);  // entries start at even offsets
            const std::size_t n = e.text.size();
            const std::size_t length = n + kMsgEntryHeader;
            // Entry header: item number, type, length and three zero bytes, eight bytes in all.
            // The length covers header and text but not the padding byte that may follow.
            PutBe16(&b.bytes, static_cast<unsigned>(item));
            b.bytes.push_back(static_cast<unsigned char>(e.type));
            PutBe16(&b.bytes, static_cast<unsigned>(length));
            b.bytes.insert(b.bytes.end(), 3, 0);
            for (std::size_t j = 0; j < n; ++j) {
                unsigned char c = e.text[j];
                // Each byte is XORed with the low byte of n + j, so the same operation with the
                // same length restores it. "Hi" with its NUL has n = 3: 48 69 00 becomes 4B 6D 05.
                if (e.type != kMsgTypePlain && e.type != kMsgTypeWide) c = static_cast<unsigned char>(c ^ ((n + j) & 0xFF));
                b.bytes.push_back(c);
            }
            // The size goes into a 16-bit field of the block table.
            if (b.bytes.size() > 32767)
                Fail(group.file, group.line,
                     "block " + std::to_string((item - 1) / src.per_block) + " of group " + std::to_string(g) +
                         " is longer than 32767 bytes; lower per_block");
        }
        // Blocks without entries are marked as existing too: items 1 and 25 at 10 per block leave
        // a middle block of size 0.
        for (int k = 0; k < block_count; ++k) blocks[first + k].flags = kMsgBlockExists | (src.resident.count(g) ? kMsgBlockResident : 0);
    }

    // The parts follow in a fixed order: header, character table, group index, block table, block
    // data. The header starts as zeros and gets each offset when that part is about to be
    // appended.
    std::vector<unsigned char> out(kMsgHeaderSize, 0);
    std::memcpy(&out[kMsgHeaderCodePageName], src.codepage.data(), src.codepage.size());
    std::memcpy(&out[kMsgHeaderSubName], src.subname.data(), src.subname.size());
    const std::uint32_t char_table = static_cast<std::uint32_t>(out.size());
    SetBe32(&out, kMsgHeaderCharTable, char_table);
    // Three 16-bit values per character, 1536 bytes in all, followed by the kind. src.kind alone
    // decides whether the arrays are read, so they must hold 256 values when it is set.
    for (int c = 0; c < 256; ++c) {
        // Without a table: no classes, every character its own other case and weight.
        PutBe16(&out, src.kind ? static_cast<unsigned>(src.flags[c]) : 0);
        PutBe16(&out, src.kind ? static_cast<unsigned>(src.other[c]) : static_cast<unsigned>(c));
        PutBe16(&out, src.kind ? static_cast<unsigned>(src.weight[c]) : static_cast<unsigned>(c));
    }
    PutBe16(&out, src.kind ? static_cast<unsigned>(src.kind) : 1u);
    SetBe32(&out, kMsgHeaderGroups, static_cast<std::uint32_t>(group_count));
    // Must be taken here, after the character table and before the first index entry, because it
    // records the current end of the data.
    SetBe32(&out, kMsgHeaderIndex, static_cast<std::uint32_t>(out.size()));
    SetBe32(&out, kMsgHeaderPerBlock, static_cast<std::uint32_t>(src.per_block));
    SetBe32(&out, kMsgHeaderBlocks, static_cast<std::uint32_t>(blocks.size()));
    SetBe32(&out, kMsgHeaderBudget, static_cast<std::uint32_t>(src.budget < 0 ? 0xFFFFFFFFu : src.budget));
    for (const auto& [count, first] : index) {
        PutBe16(&out, static_cast<unsigned>(count));
        PutBe32(&out, first);
    }
    // Block data starts behind the block table, whose records are 8 bytes each: flags, size and
    // offset. The offsets are worked out before any block is appended.
    std::size_t offset = out.size() + blocks.size() * 8;
    for (const BlockOut& b : blocks) {
        // Must match the padding in the loop below, or the offsets would miss their blocks. A
        // 13-byte block at 3000 ends at 3013, so the next one is recorded at 3014, and the loop
        // below adds one byte to get there.
        if (offset & 1) ++offset;
        PutBe16(&out, b.flags);
        PutBe16(&out, static_cast<unsigned>(b.bytes.size()));
        PutBe32(&out, static_cast<std::uint32_t>(offset));
        offset += b.bytes.size();
    }
    for (const BlockOut& b : blocks) {
        if (out.size() & 1) out.push_back(0);
        out.insert(out.end(), b.bytes.begin(), b.bytes.end());
    }
    // Also keeps the total within the 32-bit length that main writes in the trailer.
    if (out.size() > 0x7FFFFFFF) throw Failure{"message data larger than 2 GB"};
    return out;
}

}  // namespace

// The fuzz target of the compiler includes this file for ReadSource and Build, without the program's entry.
#ifndef DRAFTER_MSGC_NO_MAIN
int main(int argc, char** argv) {
    std::string output;
    std::string checkHeader;
    bool append = false;
    std::vector<std::string> inputs;
    // An -o or -c given as the last argument has no value and ends up as an unknown option. If
    // either is repeated, the last one counts.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-a") {
            append = true;
        } else if (arg == "-c" && i + 1 < argc) {
            checkHeader = argv[++i];
        } else if (arg == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "msgc: unknown option %s\n", arg.c_str());
            return 2;
        } else {
            inputs.push_back(arg);
        }
    }
    if (output.empty() || inputs.empty()) {
        std::fprintf(stderr, "usage: msgc [-a] [-c HEADER] -o OUTPUT INPUT...\n");
        return 2;
    }
    try {
        Source src;
        for (const std::string& file : inputs) ReadSource(file, &src);
        // Tested once all inputs are in and before Build, which indexes the arrays from 0 to 255
        // without checking.
        if (src.kind != 0 && (src.flags.size() != 256 || src.other.size() != 256 || src.weight.size() != 256))
            throw Failure{inputs.front() + ":0: the character table needs flags, other and weight"};
        std::vector<unsigned char> data = Build(src);
        std::uint32_t checksum = 0;
        // XORs the first kMsgChecksumBytes bytes as big-endian 32-bit words, counting bytes past
        // the end of the data as 0. The words 0x00000102 and 0x00000304 give 0x00000206.
        for (std::size_t i = 0; i < kMsgChecksumBytes; i += 4) {
            std::uint32_t word = 0;
            for (int k = 0; k < 4; ++k) word = (word << 8) | (i + k < data.size() ? data[i + k] : 0);
            checksum ^= word;
        }
        // Comes last in the file: the length of the data, then the signature. With the length, the
        // start of the data can be found by counting back from the trailer, whatever precedes it.
        std::vector<unsigned char> trailer;
        PutBe32(&trailer, static_cast<std::uint32_t>(data.size()));
        for (std::size_t i = 0; i < kMsgSignatureLength; ++i) trailer.push_back(MsgSignatureByte(i));

        // Written beside the output and renamed over it, so that a failure never leaves a partial file.
        const std::string temp = output + ".tmp";
        std::vector<unsigned char> prefix;
        // The old file is read whole and becomes the start of the new one. Offsets inside the
        // message data count from its own beginning, so they need no change. Message data appended
        // earlier stays in the prefix and is not replaced.
        if (append) {
            std::ifstream old(output, std::ios::binary);
            if (!old) throw Failure{output + ": cannot open the file to append to"};
            prefix.assign(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>());
        }
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        if (f == nullptr) throw Failure{temp + ": cannot create"};
        const bool ok = (prefix.empty() || std::fwrite(prefix.data(), 1, prefix.size(), f) == prefix.size()) &&
                        std::fwrite(data.data(), 1, data.size(), f) == data.size() &&
                        std::fwrite(trailer.data(), 1, trailer.size(), f) == trailer.size();
        // fclose stands first in the condition so that the file is closed even when a write has
        // failed. It can itself report an error, since buffered bytes may be written only then.
        if (std::fclose(f) != 0 || !ok) {
            std::remove(temp.c_str());
            throw Failure{temp + ": cannot write"};
        }
        if (std::rename(temp.c_str(), output.c_str()) != 0) {
            std::remove(temp.c_str());
            throw Failure{output + ": cannot replace"};
        }
        // Reached only after the output has been replaced, so a failed compile does not touch an
        // existing header.
        if (!checkHeader.empty()) {
            std::FILE* h = std::fopen(checkHeader.c_str(), "w");
            if (h == nullptr) throw Failure{checkHeader + ": cannot create"};
            std::fprintf(h,
                         "// Written by msgc: the check value of the message file the build compiles.\n"
                         "#pragma once\n#define DRAFTER_MESSAGE_CHECK_TEXT \"%u\"\n",
                         static_cast<unsigned>(checksum));
            if (std::fclose(h) != 0) throw Failure{checkHeader + ": cannot write"};
        }
        // Printed last, so the checksum appears only when each requested file has been written.
        std::printf("checksum 0x%08X\n", checksum);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "msgc: %s\n", failure.message.c_str());
        return 1;
    }
    return 0;
}
#endif
