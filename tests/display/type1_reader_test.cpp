// The Type 1 font reader: both layouts give equal records (fonts of our writer and a packaged font), the
// private values and their rules, the bounds on counts, indexes and codes, and damaged fonts with their codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/fonts/type1_reader.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "tests/support/type1_charstring.h"

namespace drafter {
namespace {

// Baseline font of the tests, which change a copy of it. Three subroutines and three glyphs, with
// "A" at index 1 and "B" at index 2: later cases index the glyphs by position and search the
// written text for "/Subrs 3 ", "dup 2 " and "/CharStrings 3 ", so adding or reordering entries
// means changing those too. Fields not set here keep the defaults of Type1FontSpec.
Type1FontSpec SmallFont() {
    Type1FontSpec spec;
    spec.subrs = {Type1CharStringOf({1011}), Type1CharStringOf({1011}), Type1CharStringOf({1011})};
    spec.glyphs = {{".notdef", Type1CharStringOf({0, 500, 1013, 1014})},
                   {"A", Type1CharStringOf({20, 600, 1013, 0, 1004, 560, 700, 1005, -560, -700, 1005, 1009, 1014})},
                   {"B", Type1CharStringOf({30, 620, 1013, 200, 1004, 300, 0, 0, 400, -300, 0, 1008, 1009, 1014})}};
    return spec;
}

// The blocks in use in the default pool (where the reader allocates), so that a failed read can be seen to
// free everything it took.
int BlocksInUse() {
    Pool* pool = DefaultPool();
    if (!pool) return 0;
    PoolWalkEntry entry{};
    // Index -1 places the walk before its first list. The same entry goes into each PoolWalk call,
    // because it carries the position from one block to the next.
    entry.listIndex = -1;
    int n = 0;
    while (PoolWalk(pool, &entry) == 1)
        if (entry.inUse) ++n;
    return n;
}

// One read of a font. The constructor reads at once and the destructor frees the record, so a
// record lives exactly as long as its Read. error starts at 0, which lets a test see that a failed
// read really set a code.
struct Read {
    Type1FontRecord* font = nullptr;
    int error = 0;
    int ok = 0;
    // The bytes may be a temporary that dies when the constructor returns, as in Read
    // r(Type1FontWrite(spec)); tests then go on using font, so the record must not point into the
    // input.
    explicit Read(const std::vector<std::uint8_t>& bytes) { ok = Type1FontReadBytes(bytes.data(), bytes.size(), &font, &error); }
    ~Read() { Type1FontFree(font); }
};

// Every field of two records is equal (names, data and private values by content).
void ExpectSameRecord(const Type1FontRecord& a, const Type1FontRecord& b) {
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(a.fontMatrix[i], b.fontMatrix[i]);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(a.fontBBox[i], b.fontBBox[i]);
    EXPECT_STREQ(a.fontName, b.fontName);
    EXPECT_STREQ(a.info, b.info);
    EXPECT_EQ(a.lenIV, b.lenIV);
    // The counts are asserted before the loops index both arrays with one bound. A failed ASSERT
    // leaves only this helper: the calling test is marked failed but runs on.
    ASSERT_EQ(a.charStringCount, b.charStringCount);
    for (int i = 0; i < a.charStringCount; ++i) {
        EXPECT_STREQ(a.charStrings[i].name, b.charStrings[i].name);
        // Equal lengths are a precondition of the memcmp below, which uses a's length for both
        // buffers.
        ASSERT_EQ(a.charStrings[i].length, b.charStrings[i].length);
        EXPECT_EQ(0, std::memcmp(a.charStrings[i].data, b.charStrings[i].data, a.charStrings[i].length));
    }
    ASSERT_EQ(a.subrCount, b.subrCount);
    for (int i = 0; i < a.subrCount; ++i) {
        ASSERT_EQ(a.subrs[i].length, b.subrs[i].length);
        // An empty subroutine has no content to compare, so its data pointer is not used.
        if (a.subrs[i].length) {
            EXPECT_EQ(0, std::memcmp(a.subrs[i].data, b.subrs[i].data, a.subrs[i].length));
        }
    }
    // The encodings are compared by the name each of the 256 codes gives, not by how the record
    // stores them. A null name counts as equal to an empty one.
    for (int code = 0; code < 256; ++code) {
        const char* na = Type1EncodingName(&a, code);
        const char* nb = Type1EncodingName(&b, code);
        EXPECT_STREQ(na ? na : "", nb ? nb : "") << code;
    }
    ASSERT_EQ(a.priv.blueValuesCount, b.priv.blueValuesCount);
    for (int i = 0; i < a.priv.blueValuesCount; ++i) EXPECT_DOUBLE_EQ(a.priv.blueValues[i], b.priv.blueValues[i]);
    EXPECT_DOUBLE_EQ(a.priv.blueScale, b.priv.blueScale);
    EXPECT_EQ(a.priv.blueShift, b.priv.blueShift);
    EXPECT_DOUBLE_EQ(a.priv.stdHW, b.priv.stdHW);
    EXPECT_DOUBLE_EQ(a.priv.stdVW, b.priv.stdVW);
    EXPECT_EQ(a.priv.uniqueId, b.priv.uniqueId);
}

TEST(Type1Reader, OurFontReadsAlikeInBothLayoutsWithItsValues) {
    Type1FontSpec spec = SmallFont();
    // "B" is reached by two codes, 66 and 200, and code 67 is left out so that the fallback to
    // .notdef can be checked below.
    spec.encoding = {{65, "A"}, {66, "B"}, {200, "B"}};
    const auto text = Type1FontWrite(spec);
    spec.binaryLayout = true;
    const auto binary = Type1FontWrite(spec);
    // The first bytes prove that the writer made two different layouts; otherwise the comparison
    // below could pass by reading one layout twice.
    ASSERT_EQ('%', text[0]);
    ASSERT_EQ(0x80, binary[0]);
    Read a(text), b(binary);
    ASSERT_EQ(1, a.ok) << a.error;
    ASSERT_EQ(1, b.ok) << b.error;
    ExpectSameRecord(*a.font, *b.font);

    const Type1FontRecord& f = *a.font;
    EXPECT_STREQ("DrafterTest", f.fontName);
    EXPECT_STREQ("Drafter Test", f.info);
    EXPECT_DOUBLE_EQ(0.001, f.fontMatrix[0]);
    EXPECT_DOUBLE_EQ(900, f.fontBBox[3]);
    EXPECT_EQ(3, f.charStringCount);
    EXPECT_EQ(3, f.subrCount);
    EXPECT_EQ(4, f.lenIV);
    ASSERT_EQ(4, f.priv.blueValuesCount);
    EXPECT_DOUBLE_EQ(715, f.priv.blueValues[3]);
    EXPECT_DOUBLE_EQ(0.039625, f.priv.blueScale);
    EXPECT_EQ(7, f.priv.blueShift);
    EXPECT_EQ(1, f.priv.blueFuzz);
    EXPECT_DOUBLE_EQ(50, f.priv.stdHW);
    EXPECT_DOUBLE_EQ(80, f.priv.stdVW);
    EXPECT_EQ(2, f.priv.stemSnapHCount);
    EXPECT_EQ(4999999, f.priv.uniqueId);
    EXPECT_STREQ("B", Type1EncodingName(&f, 200));
    EXPECT_STREQ(".notdef", Type1EncodingName(&f, 67));
    // Kind 1 is the answer for a font with its own encoding; a spec without entries gives kind 0,
    // as the tests below expect.
    EXPECT_EQ(1, Type1EncodingKind(&f));
    int error = 0;
    ASSERT_NE(nullptr, CharStringFind(&f, "B", &error));
    // "Bee" begins with the existing name "B", so this fails if the lookup matches by prefix
    // rather than by whole name.
    EXPECT_EQ(nullptr, CharStringFind(&f, "Bee", &error));
    EXPECT_EQ(kType1ErrNoGlyph, error);
    // The stored charstring is still encrypted: lenIV leading bytes plus the plain length.
    EXPECT_EQ(SmallFont().glyphs[1].second.size() + 4, CharStringFind(&f, "A", &error)->length);
}

TEST(Type1Reader, FreeingARecordGivesBackItsBlocks) {
    { Read warm(Type1FontWrite(SmallFont())); }
    // Counted after a first read has come and gone, so blocks that the first use of the reader may
    // leave in the pool for good are in both counts.
    const int before = BlocksInUse();
    {
        // The inner block ends the life of r, so its destructor has freed the record before the
        // last count is taken.
        Read r(Type1FontWrite(SmallFont()));
        ASSERT_EQ(1, r.ok);
        EXPECT_GT(BlocksInUse(), before + 6);  // the record, names, charstrings, subroutines, arrays
    }
    EXPECT_EQ(before, BlocksInUse());
}

TEST(Type1Reader, StandardEncodingAndLenIV) {
    Type1FontSpec spec = SmallFont();
    spec.lenIV = 0;
    Read r(Type1FontWrite(spec));
    ASSERT_EQ(1, r.ok) << r.error;
    EXPECT_EQ(0, r.font->lenIV);
    EXPECT_EQ(0, Type1EncodingKind(r.font));
    EXPECT_STREQ("A", Type1EncodingName(r.font, 65));
    // The font has no quoteright or germandbls glyph, so these names must come from the standard
    // encoding itself and not from the font's charstrings. Code 10 has no character there and
    // gives .notdef.
    EXPECT_STREQ("quoteright", Type1EncodingName(r.font, 39));
    EXPECT_STREQ("germandbls", Type1EncodingName(r.font, 251));
    EXPECT_STREQ(".notdef", Type1EncodingName(r.font, 10));
}

std::vector<std::uint8_t> FileBytes(const char* path) {
    // A missing file gives an empty vector, not an error; the packaged font test uses that to skip
    // itself.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text layout of a segment-layout font: the clear segments as they are, the binary one in hexadecimal.
std::vector<std::uint8_t> ToTextLayout(const std::vector<std::uint8_t>& pfb) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    static const char kHex[] = "0123456789abcdef";
    // Each segment starts with six bytes: the 0x80 mark, a type and a four-byte length. The loop
    // ends at type 3, at a byte that is not the mark, or when fewer than six bytes are left.
    while (at + 6 <= pfb.size() && pfb[at] == 0x80 && pfb[at + 1] != 3) {
        const int type = pfb[at + 1];
        // The length is little endian: bytes 34 12 00 00 (hexadecimal) give 0x1234, or 4660. The
        // top byte is widened before the shift, since a value of 0x80 or more shifted by 24 would
        // not fit a signed int.
        const std::size_t n = pfb[at + 2] | pfb[at + 3] << 8 | pfb[at + 4] << 16 | std::size_t{pfb[at + 5]} << 24;
        at += 6;
        // The second condition stops at the end of the file when a segment claims more bytes than
        // there are.
        for (std::size_t i = 0; i < n && at + i < pfb.size(); ++i) {
            if (type == 1) {
                out.push_back(pfb[at + i]);
            } else {
                // High digit first: byte 0xA7 becomes "a7".
                out.push_back(static_cast<std::uint8_t>(kHex[pfb[at + i] >> 4]));
                out.push_back(static_cast<std::uint8_t>(kHex[pfb[at + i] & 15]));
                // A line break after every 32 bytes, or 64 digits, so a break never splits the two
                // digits of one byte.
                if (i % 32 == 31) out.push_back('\n');
            }
        }
        at += n;
    }
    return out;
}

TEST(Type1Reader, PackagedFontReadsAlikeInEveryLayout) {
    const auto pfb = FileBytes("/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb");
    const auto raw = FileBytes("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    if (pfb.empty() || raw.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    Read segments(pfb), hex(ToTextLayout(pfb)), binaryText(raw);
    ASSERT_EQ(1, segments.ok) << segments.error;
    ASSERT_EQ(1, hex.ok) << hex.error;
    ASSERT_EQ(1, binaryText.ok) << binaryText.error;
    EXPECT_STREQ("NimbusSans-Regular", segments.font->fontName);
    // Lower bounds rather than exact counts, so another release of the font package can still
    // pass.
    EXPECT_GT(segments.font->charStringCount, 200);
    EXPECT_GT(segments.font->subrCount, 4);
    EXPECT_EQ(0, Type1EncodingKind(segments.font));
    ExpectSameRecord(*segments.font, *hex.font);
    ExpectSameRecord(*segments.font, *binaryText.font);
}

TEST(Type1Reader, SecondPrivateKeepsTheFirstValues) {
    Type1FontSpec spec = SmallFont();
    spec.twoPrivate = true;
    Read r(Type1FontWrite(spec));
    ASSERT_EQ(1, r.ok) << r.error;
    // Four values, not more: those of a second Private must neither replace the first ones nor be
    // added to them.
    ASSERT_EQ(4, r.font->priv.blueValuesCount);
    EXPECT_DOUBLE_EQ(-15, r.font->priv.blueValues[0]);
    EXPECT_DOUBLE_EQ(0.039625, r.font->priv.blueScale);
    EXPECT_EQ(3, r.font->charStringCount);
}

// Replaces the first occurrence of from by to in the clear text of a text-layout font.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, const std::string& from, const std::string& to) {
    std::string s(bytes.begin(), bytes.end());
    const std::size_t at = s.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return {s.begin(), s.end()};
}

// The bytes up to the end of the first occurrence of text, and extra bytes more.
std::vector<std::uint8_t> Cut(const std::vector<std::uint8_t>& bytes, const std::string& text, std::size_t extra = 0) {
    const std::string s(bytes.begin(), bytes.end());
    const std::size_t at = s.find(text);
    EXPECT_NE(std::string::npos, at) << text;
    // With text found at 100, "eexec\n" and extra 2, the result is the first 108 bytes. The caller
    // must keep extra within the font.
    return {bytes.begin(), bytes.begin() + static_cast<long>(at + text.size() + extra)};
}

TEST(Type1Reader, DamagedFontsFailWithTheirCodes) {
    struct Case {
        const char* what;
        int expected;
        std::vector<std::uint8_t> bytes;
    };
    // Takes a plain function pointer, to which lambdas without captures convert, so each row can
    // state its own change to a fresh SmallFont.
    auto spec = [](void (*change)(Type1FontSpec&)) {
        Type1FontSpec s = SmallFont();
        change(s);
        return Type1FontWrite(s);
    };
    const auto good = Type1FontWrite(SmallFont());
    // Limits are tried just outside where possible: codes -1 and 256 lie on either side of 0 to
    // 255. The four box numbers have consecutive error codes, so the third one reports
    // kType1ErrBox1 + 2.
    const std::vector<Case> cases = {
        {"five-number matrix", kType1ErrMatrixCount, spec([](Type1FontSpec& s) { s.matrix = {0.001, 0, 0, 0.001, 0}; })},
        {"short charstring", kType1ErrCharStringShort, spec([](Type1FontSpec& s) { s.shortCharString = true; })},
        {"short charstring, segments", kType1ErrCharStringShort,
         spec([](Type1FontSpec& s) { s.shortCharString = true; s.binaryLayout = true; })},
        {"closefile before CharStrings", kType1ErrEnd, spec([](Type1FontSpec& s) { s.earlyClosefile = true; })},
        {"bad first byte", kType1ErrLayout, spec([](Type1FontSpec& s) { s.badFirstByte = true; })},
        {"short segment header", kType1ErrLayout, {0x80, 1, 0}},
        {"empty file", kType1ErrLayout, {}},
        {"matrix not an array", kType1ErrMatrix, Patched(good, "/FontMatrix [", "/FontMatrix x [")},
        {"box without bracket", kType1ErrBoxBracket, Patched(good, "/FontBBox {", "/FontBBox ")},
        {"box third number", kType1ErrBox1 + 2, Patched(good, "/FontBBox {0 -200 800", "/FontBBox {0 -200 x")},
        {"font name not a name", kType1ErrFontNameToken, Patched(good, "/FontName /", "/FontName ")},
        {"encoding code 256", kType1ErrEncodingCode, spec([](Type1FontSpec& s) { s.encoding = {{256, "A"}}; })},
        {"encoding code -1", kType1ErrEncodingCode, spec([](Type1FontSpec& s) { s.encoding = {{-1, "A"}}; })},
        {"glyph name too long", kType1ErrGlyphName,
         spec([](Type1FontSpec& s) { s.glyphs[1].first = std::string(33, 'g'); })},
        {"nothing after eexec", kType1ErrEexec, Cut(good, "eexec\n")},
        {"two bytes after eexec", kType1ErrEexecShort, Cut(good, "eexec\n", 2)},
    };
    { Read warm(good); }  // the pool's first pages
    for (const Case& c : cases) {
        const int before = BlocksInUse();
        Read r(c.bytes);
        EXPECT_EQ(0, r.ok) << c.what;
        EXPECT_EQ(c.expected, r.error) << c.what;
        EXPECT_EQ(nullptr, r.font) << c.what;
        // r is still alive here, so its destructor has freed nothing yet: the reader itself must
        // have released everything before it returned the error.
        EXPECT_EQ(before, BlocksInUse()) << c.what << ": blocks left allocated";
    }
}

// Private-part damage needs the eexec part rewritten: these fonts are written with a patched plain text.
TEST(Type1Reader, BoundsOnCountsIndexesAndLengths) {
    // Built from the writer's pieces: a private part whose Subrs index or counts are out of bounds.
    struct Case {
        const char* what;
        int expected;
        std::string from, to;
    };
    // With lenIV 0 the stored length of a charstring equals its plain size, so these numbers are
    // the ones the writer puts before RD.
    const std::string bLength = std::to_string(SmallFont().glyphs[2].second.size());
    const std::string subrLength = std::to_string(SmallFont().subrs[2].size());
    // Each row replaces one piece of the decrypted private text. Three subroutines allow indexes 0
    // to 2, so 3 is the first one refused, and 65536 is the first count above the limit.
    const std::vector<Case> cases = {
        {"subr index past the count", kType1ErrSubrIndex, "dup 2 ", "dup 3 "},
        {"subr count above 65535", kType1ErrSubrCount, "/Subrs 3 ", "/Subrs 65536 "},
        {"charstring count above 65535", kType1ErrCharStringCount, "/CharStrings 3 ", "/CharStrings 70000 "},
        {"charstring length past the end", kType1ErrCharStringShort, "/B " + bLength + " RD", "/B 60000 RD"},
        {"subr length past the end", kType1ErrSubrShort, "dup 2 " + subrLength + " RD", "dup 2 65000 RD"},
        {"lenIV not a number", kType1ErrLenIV, "/lenIV 0 ", "/lenIV x "},
        {"BlueScale not a number", kType1ErrBlueScale, "/BlueScale 0.039625", "/BlueScale x"},
        {"StdHW of two numbers", kType1ErrStdHW, "/StdHW [50]", "/StdHW [50 60]"},
        {"ForceBold not a boolean", kType1ErrForceBold, "/ForceBold false", "/ForceBold 7"},
    };
    for (const Case& c : cases) {
        Type1FontSpec spec = SmallFont();
        spec.lenIV = 0;  // plain charstrings, so that the lengths in the text are known
        spec.binaryLayout = true;
        // Write, decrypt our own private part, patch it, and write it again encrypted.
        const auto bytes = Type1FontWrite(spec);
        // Segment 2 holds the private part: decrypt, patch, encrypt.
        const std::size_t n1 = bytes[2] | bytes[3] << 8 | bytes[4] << 16;
        // Start of the second segment's header. If n1 is 500, the header is at 506, its length
        // field at 508 and the encrypted bytes at 512.
        const std::size_t at2 = 6 + n1;
        const std::size_t n2 = bytes[at2 + 2] | bytes[at2 + 3] << 8 | bytes[at2 + 4] << 16;
        std::string plain;
        // The key for each byte depends on the cipher bytes before it, so a change in the middle
        // alters everything after it. The whole part is therefore decrypted and encrypted again.
        // The leading filler bytes stay in plain and go back unchanged.
        std::uint16_t key = kEexecKey;
        for (std::size_t i = 0; i < n2; ++i) {
            const std::uint8_t cipher = bytes[at2 + 6 + i];
            plain.push_back(static_cast<char>(cipher ^ (key >> 8)));
            key = Type1KeyNext(cipher, key);
        }
        const std::size_t where = plain.find(c.from);
        // Stops the test if the writer's wording no longer contains the text to patch; without the
        // patch the case would read an undamaged font.
        ASSERT_NE(std::string::npos, where) << c.what << ": " << c.from;
        plain.replace(where, c.from.size(), c.to);
        std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + static_cast<long>(at2));
        out.push_back(0x80);
        out.push_back(2);
        const auto m = static_cast<std::uint32_t>(plain.size());
        // The length of the patched text, low byte first: 700 (0x02BC) is written as BC 02 00 00.
        // The old length would cut the private part short or run into the next segment.
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(m >> shift));
        key = kEexecKey;
        for (const char ch : plain) {
            const auto cipher = static_cast<std::uint8_t>(static_cast<std::uint8_t>(ch) ^ (key >> 8));
            // The key advances by the cipher byte in both directions: the byte read when
            // decrypting, the byte just made when encrypting.
            key = Type1KeyNext(cipher, key);
            out.push_back(cipher);
        }
        // The rest of the font follows unchanged. It is found with the old length n2, because
        // bytes still holds the unpatched font.
        out.insert(out.end(), bytes.begin() + static_cast<long>(at2 + 6 + n2), bytes.end());
        const int before = BlocksInUse();
        Read r(out);
        EXPECT_EQ(0, r.ok) << c.what;
        EXPECT_EQ(c.expected, r.error) << c.what;
        EXPECT_EQ(before, BlocksInUse()) << c.what << ": blocks left allocated";
    }
}

TEST(Type1Reader, EveryTruncationFailsCleanly) {
    // Each prefix of a font in both layouts either reads or fails with a code; nothing leaks (the sanitizer
    // build checks) and nothing reads outside the bytes.
    for (const bool binary : {false, true}) {
        Type1FontSpec spec = SmallFont();
        spec.binaryLayout = binary;
        const auto bytes = Type1FontWrite(spec);
        // Steps of 7 from 0, so the empty input is tried and the complete font is not.
        for (std::size_t n = 0; n < bytes.size(); n += 7) {
            // A vector of its own with exactly n bytes, so that a read past the prefix leaves the
            // allocation and the sanitizer can see it; a shorter length over the full buffer would
            // hide it.
            std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(n));
            Read r(prefix);
            // Success is allowed, since a cut near the end may remove only bytes that the reader
            // does not need.
            if (!r.ok) {
                EXPECT_NE(0, r.error) << n;
                EXPECT_EQ(nullptr, r.font);
            }
        }
    }
}

}  // namespace
}  // namespace drafter
