// Compiled-font files: kinds by their first bytes, the writers' images read back, the big-font index with
// collisions, glyph tables with duplicates and short reads, and the replacement that keeps an old file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/fonts/shape_codes.h"
#include "display/fonts/shape_font_file.h"
#include "foundation/stream.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A record: name, NUL, codes.
ShapeRecord Record(int number, const std::string& name, const Bytes& codes) {
    // The number stays outside the bytes: it reaches the file through the font's index or table,
    // while the bytes hold only name, NUL and codes.
    ShapeRecord r;
    r.number = number;
    r.bytes.assign(name.begin(), name.end());
    // Written even for an empty name, so a nameless record such as the big-font ones starts with
    // the NUL and its codes follow at byte 1.
    r.bytes.push_back(0);
    r.bytes.insert(r.bytes.end(), codes.begin(), codes.end());
    return r;
}

// A temporary memory stream over the bytes, at its start.
PagedFile* StreamOf(const Bytes& bytes) {
    PagedFile* stream = StreamOpen(nullptr, "t");
    if (!stream) return nullptr;
    // An empty vector's data() may be null, so nothing is written for it; the cut of length 0
    // further down still gets a valid, empty stream.
    if (!bytes.empty()) StreamWrite(bytes.data(), 1, bytes.size(), stream);
    // Writing leaves the position after the last byte, and the readers go on from where the stream
    // stands.
    StreamSeek(stream, 0, 0);
    return stream;
}

TEST(ShapeFontKind, FirstBytesTellTheKind) {
    struct Case {
        std::string bytes;
        int kind;
    };
    // The tail literals are appended as C strings, so the \x00 closing the first one ends the
    // literal and is not part of that case's bytes.
    const std::vector<Case> cases = {
        {std::string(kShapeFontSignature) + "\x1A\x05\x00", kFontFileShape},
        {std::string(kBigFontSignature) + "\x1A", kFontFileBig},
        {std::string(kGlyphFontSignature) + "\x1A", kFontFileGlyph},
        {"\x80\x01\x02 binary outline font", kFontFileOutline},
        {"%!PS-AdobeFont-1.0: X 001", kFontFileOutline},
        {"D1.0 some other font file", kFontFileD10},
        {"Drafter shapes 0", kFontFileOther},  // one byte short of the signature
        {"anything else at all here", kFontFileOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Passes the string's own length when it is shorter than the kind prefix, so the reader is
        // not told of bytes the string does not have.
        const std::size_t n = std::min<std::size_t>(c.bytes.size(), kFontKindBytes);
        EXPECT_EQ(c.kind, ShapeFontKindOf(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), n));
    }
}

TEST(ShapeFontImage, OrdinaryFontReadsBack) {
    const std::vector<ShapeRecord> records = {Record(0, "font", {6, 2, 0, 1, 0}), Record(65, "A", {1, 0x14, 0}),
                                              Record(258, "SYM", {2, 0})};
    Bytes image;
    ASSERT_EQ(1, ShapeFontImage(kFontFileShape, records, nullptr, 0, &image));
    PagedFile* stream = StreamOf(image);
    ASSERT_NE(nullptr, stream);
    // The index read starts where this leaves the stream, so the text must be skipped first.
    ASSERT_EQ(1, ShapeFontSkipText(stream));
    ShapeFontIndex index;
    ASSERT_EQ(1, ShapeFontIndexRead(stream, &index));
    EXPECT_EQ(5, index.headerValue) << "the header shape's code-byte count";
    EXPECT_EQ(0, index.first);
    EXPECT_EQ(258, index.last);
    // One slot for each number from 0 to the last, 258, used or not, so a number is its own
    // subscript.
    ASSERT_EQ(259u, index.offsets.size());
    // Offset 0 marks a number without a record; no record can start there because the file opens
    // with its signature.
    EXPECT_EQ(0u, index.offsets[66]);
    ASSERT_NE(0u, index.offsets[65]);
    // Offsets count from the start of the file, so the seek is absolute.
    ASSERT_EQ(0, StreamSeek(stream, static_cast<long>(index.offsets[65]), 0));
    Bytes name, codes;
    // The length covers the whole record: 'A', the NUL and three codes make 5.
    ASSERT_EQ(1, ShapeRecordReadN(stream, 5, &name, &codes));
    EXPECT_EQ((Bytes{'A'}), name);
    EXPECT_EQ((Bytes{1, 0x14, 0}), codes);
    ASSERT_EQ(0, StreamSeek(stream, static_cast<long>(index.offsets[0]), 0));
    ASSERT_EQ(1, ShapeRecordRead(stream, &name, &codes));
    ShapeFontHeader header;
    // The codes are 6, 2, 0, 1, 0: sizes above and below the baseline come first, and the flags
    // are the fourth byte.
    ASSERT_EQ(1, ShapeFontHeaderParse(codes.data(), 5, &header));
    EXPECT_EQ(6.0, header.aboveBaseline);
    EXPECT_EQ(2.0, header.belowBaseline);
    EXPECT_EQ(1, header.flags);
    StreamClose(stream);

    // Numbers out of range and numbers given twice are refused.
    EXPECT_EQ(0, ShapeFontImage(kFontFileShape, {Record(259, "X", {0})}, nullptr, 0, &image));
    // Number 5 is in range and both records are well formed, so the repetition alone causes the
    // refusal.
    EXPECT_EQ(0, ShapeFontImage(kFontFileShape, {Record(5, "X", {0}), Record(5, "Y", {0})}, nullptr, 0, &image));
    ShapeRecord noName;
    noName.number = 7;
    // Built by hand because Record() always adds the NUL.
    noName.bytes = {'X'};
    EXPECT_EQ(0, ShapeFontImage(kFontFileShape, {noName}, nullptr, 0, &image)) << "a record needs its NUL";
}

TEST(ShapeFontHeader, FieldsStandBeforeTheEndByte) {
    ShapeFontHeader header;
    const Bytes four{0, 2, 3, 0};
    ASSERT_EQ(1, ShapeFontHeaderParse(four.data(), four.size(), &header));
    EXPECT_EQ(1.0, header.aboveBaseline) << "an above-baseline size of 0 reads as 1";
    EXPECT_EQ(0, header.flags) << "the fourth byte of a 4-byte header is its end";
    // With seven bytes the end byte is the seventh, which leaves the fifth for the cell height,
    // 10, and the sixth for the width, 12.
    const Bytes seven{8, 0, 0, 1, 10, 12, 0};
    ASSERT_EQ(1, ShapeFontHeaderParse(seven.data(), seven.size(), &header));
    EXPECT_EQ(10, header.cellHeight);
    EXPECT_EQ(12, header.cellWidth);
    // Here the sixth byte is the end byte, not a width of 0, so the width is taken from the
    // height.
    const Bytes six{8, 0, 0, 1, 10, 0};
    ASSERT_EQ(1, ShapeFontHeaderParse(six.data(), six.size(), &header));
    EXPECT_EQ(10, header.cellWidth) << "without a width the cell is square";
    EXPECT_EQ(0, ShapeFontHeaderParse(six.data(), 2, &header));
}

TEST(BigFontIndex, FindsEveryCodeThroughCollisions) {
    std::vector<ShapeRecord> records{Record(0, "big", {8, 0, 0, 0, 8, 0})};
    // Codes 0x8140 to 0x8207, whose high bytes 0x81 and 0x82 both lie in the range declared below.
    for (int code = 0x8140; code < 0x8140 + 200; ++code) records.push_back(Record(code, "", {1, 0}));
    const BigFontRange ranges[] = {{0x81, 0x9F}};
    Bytes image;
    ASSERT_EQ(1, ShapeFontImage(kFontFileBig, records, ranges, 1, &image));
    PagedFile* stream = StreamOf(image);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(1, ShapeFontSkipText(stream));
    BigFontIndex index;
    ASSERT_EQ(1, BigFontIndexRead(stream, &index));
    ASSERT_EQ(1u, index.ranges.size());
    EXPECT_EQ(0x9F, index.ranges[0].high);
    // The header record takes a slot too: 200 codes and record 0 need at least 201.
    EXPECT_GE(index.slotCount, 201);
    int longest = 0;
    for (const ShapeRecord& r : records) {
        BigFontEntry entry;
        // A positive result is the number of the probe that found the code, so 1 means its first
        // slot; a negative one means not found, and 0 a failed search.
        const int probe = BigFontIndexFind(r.number, &entry, stream, index.indexOffset, index.slotCount);
        ASSERT_GT(probe, 0) << r.number;
        longest = std::max(longest, probe);
        EXPECT_EQ(r.number, entry.code);
        // The entry's length counts name, NUL and codes: 3 for a code record, 10 for the header
        // record (3 + 1 + 6).
        EXPECT_EQ(r.bytes.size(), entry.length);
        Bytes name, codes;
        ASSERT_EQ(0, StreamSeek(stream, static_cast<long>(entry.offset), 0));
        ASSERT_EQ(1, ShapeRecordReadN(stream, entry.length, &name, &codes));
        EXPECT_EQ(r.bytes.size() - 1 - name.size(), codes.size());
    }
    EXPECT_GT(longest, 1) << "some codes were placed past a collision";
    BigFontEntry entry;
    EXPECT_LT(BigFontIndexFind(0x9000, &entry, stream, index.indexOffset, index.slotCount), 0)
        << "an empty slot ends the search";
    StreamClose(stream);

    // An index cut short fails the search, never the program.
    const Bytes cut(image.begin(), image.begin() + static_cast<long>(index.indexOffset) + 20);
    // The search below keeps the offset and slot count of the whole file, so it expects slots that
    // this stream no longer holds.
    stream = StreamOf(cut);
    ASSERT_NE(nullptr, stream);
    // A code whose slots lie within the 20 bytes kept may still be found, so the probe count is
    // bounded instead of demanding failure.
    for (const ShapeRecord& r : records)
        EXPECT_LE(BigFontIndexFind(r.number, &entry, stream, index.indexOffset, index.slotCount), 2);
    EXPECT_EQ(0, BigFontIndexFind(0x8140, &entry, nullptr, 0, 5));
    StreamClose(stream);
}

TEST(GlyphTable, LoadsKeepsTheFirstOfADuplicateAndFailsShortReadsEmpty) {
    const std::vector<ShapeRecord> records = {Record(0, "glyphs", {6, 2, 0, 1, 0}), Record(65, "A", {1, 0}),
                                              Record(0x8364, "EURO", {2, 0}), Record(65, "AGAIN", {2, 0})};
    Bytes image;
    // This writer accepts the repeated 65 that ShapeFontImage refuses for an ordinary font, which
    // lets the loader's handling be tested.
    ASSERT_EQ(1, GlyphTableImage(records, &image));
    PagedFile* stream = StreamOf(image);
    ASSERT_NE(nullptr, stream);
    GlyphTable table;
    {
        // Holds the loader's console message about the duplicate, which must name the number 65;
        // the block ends the capture.
        ConsoleCapture capture;
        ASSERT_EQ(1, GlyphTableLoad(&table, stream));
        EXPECT_NE(std::string::npos, capture.Text().find("65")) << capture.Text();
    }
    StreamClose(stream);
    // Four records were written, but the second 65 is not counted.
    EXPECT_EQ(3, table.count);
    EXPECT_EQ(1, table.loaded);
    EXPECT_EQ(1, table.type);
    EXPECT_EQ(6.0, table.header.aboveBaseline);
    ASSERT_NE(nullptr, GlyphRecordGet(&table, 65));
    EXPECT_EQ('A', GlyphRecordGet(&table, 65)->bytes[0]) << "the first definition is kept";
    // The kept record has 4 bytes, so 2 remain after the name and NUL; "AGAIN" would have given 6.
    EXPECT_EQ(2u, GlyphRecordGet(&table, 65)->bytes.size() - 2) << "A, NUL, 1, 0";
    EXPECT_NE(nullptr, GlyphRecordGet(&table, 0x8364));
    // Page 0x83 exists because of 0x8364, so this checks an empty place within a present page.
    EXPECT_EQ(nullptr, GlyphRecordGet(&table, 0x8365));
    EXPECT_EQ(nullptr, GlyphRecordGet(&table, 66));
    // A page is the high byte of the number: 0x8364 belongs to page 0x83.
    EXPECT_EQ(1, GlyphPageExists(&table, 0x83));
    EXPECT_EQ(0, GlyphPageExists(&table, 0x84));
    // Positions count from 1 within the header's codes 6, 2, 0, 1, 0, so 1 gives 6 and 4 gives 1.
    EXPECT_EQ(6, GlyphTableByte(&table, 1));
    EXPECT_EQ(1, GlyphTableByte(&table, 4));

    // Every cut of the file fails empty (a complete prefix of entries still fails: the count says more).
    for (std::size_t n = 0; n < image.size(); ++n) {
        Bytes cut(image.begin(), image.begin() + static_cast<long>(n));
        stream = StreamOf(cut);
        ASSERT_NE(nullptr, stream);
        ConsoleCapture quiet;
        EXPECT_EQ(0, GlyphTableLoad(&table, stream)) << n;
        EXPECT_EQ(0, table.count);
        EXPECT_EQ(0, table.loaded);
        EXPECT_EQ(nullptr, GlyphRecordGet(&table, 65));
        StreamClose(stream);
    }
    // A wrong signature is refused.
    image[3] ^= 0x20;
    stream = StreamOf(image);
    EXPECT_EQ(0, GlyphTableLoad(&table, stream));
    StreamClose(stream);
}

TEST(GlyphTable, TypeTwoForbidsTheSubstitute) {
    Bytes image;
    ASSERT_EQ(1, ShapeFontImage(kFontFileGlyph, {Record(0, "g", {6, 2, 0, 2, 0}), Record(65, "A", {1, 0})}, nullptr,
                                0, &image));
    PagedFile* stream = StreamOf(image);
    // The body loader starts after the signature text, whereas GlyphTableLoad is given the stream
    // at its very start.
    ASSERT_EQ(1, ShapeFontSkipText(stream));
    GlyphTable table;
    ASSERT_EQ(1, GlyphFontBodyLoad(&table, stream));
    StreamClose(stream);
    // The type comes from the header's fourth byte, 2 here and 1 in the test above, and the same
    // byte carries the flag checked next.
    EXPECT_EQ(2, table.type);
    EXPECT_TRUE(table.header.flags & kShapeFlagNoSubstitute);
}

TEST(FontFileReplace, WritesWholeOrLeavesTheOldFile) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char folder[] = "/tmp/font_replace_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/f.dff";
    const Bytes first{1, 2, 3};
    ASSERT_EQ(1, FontFileReplace(path.c_str(), first.data(), first.size()));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(first, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // A writer refusing its records writes nothing.
    EXPECT_EQ(0, ShapeFontWrite(path.c_str(), kFontFileShape, {Record(300, "X", {0})}, nullptr, 0));
    // Opened afresh because the first reader is already at its end and would go on showing the old
    // file even if the path had been replaced.
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(first, Bytes(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()));
    // A folder that does not exist.
    EXPECT_EQ(0, FontFileReplace((std::string(folder) + "/none/f.dff").c_str(), first.data(), first.size()));
    EXPECT_EQ(0, FontFileReplace(nullptr, first.data(), first.size()));
    std::system((std::string("rm -rf '") + folder + "'").c_str());
}

}  // namespace
}  // namespace drafter
