// Tests of the dimension-variable block: field table, defaults, binary and tagged forms.
#include "database/tables/dim_vars.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "database/core/color_value.h"
#include "database/filing/filer_stub.h"
#include "database/core/holders.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "tests/database/bytes_filer.h"

namespace drafter {
namespace dim_vars_test {

// One tagged item as written.
struct Written {
    int code;
    // Flags, bytes, shorts, colours and ids all land here widened to int; text and real items
    // leave it 0.
    int value;
    double real;
    std::string text;
};

// Stands in for a real output filer: each override appends one item to the list, so a test can
// check both the order of the codes and the value passed with each.
class RecordingStub : public FilerStub {
public:
    int WriteGroupText(std::int16_t code, const char* text) override {
        // A null pointer is recorded as "(null)", which keeps it distinct from an empty string.
        // The tagged test relies on this when it expects "" for a text whose holder was freed.
        items.push_back({code, 0, 0.0, text ? text : "(null)"});
        return Status();
    }
    int WriteGroupInt16(std::int16_t code, std::int16_t value) override {
        items.push_back({code, value, 0.0, ""});
        return Status();
    }
    int WriteGroupReal(std::int16_t code, double value, int precision) override {
        // Every real must arrive with precision -1; any other value fails the test that is
        // writing.
        EXPECT_EQ(-1, precision);
        items.push_back({code, 0, value, ""});
        return Status();
    }
    int WriteGroupId(std::int16_t code, const ObjectId* id) override {
        items.push_back({code, static_cast<int>(*id), 0.0, ""});
        return Status();
    }
    const Written& Of(int code) const {
        // Finds the first item with the code, so a second item with the same code would go unseen
        // here.
        for (const Written& item : items)
            if (item.code == code) return item;
        // Static, because the caller receives a reference that must outlive the call. A missing
        // code reads as value 0 and empty text, so an expectation of 0 or "" proves nothing unless
        // the list of codes is checked as well.
        static const Written none{-1, 0, 0.0, ""};
        return none;
    }
    std::vector<Written> items;
};

// A block with every field set from a seed.
void Fill(DimVars* block, int seed) {
    // The block must already be initialised, since the text step below assigns into existing
    // holders. With seed 3 the flags run 1, 0, 1 and so on.
    for (int i = 0; i < kDimVarsFlagCount; ++i) block->flags[i] = (i + seed) % 2;
    for (int i = 0; i < kDimVarsByteCount; ++i) block->bytes[i] = static_cast<std::uint8_t>(seed * 10 + i);
    // Negative values, from -3 downwards for seed 3, so that a lost sign shows up in the round
    // trip.
    for (int i = 0; i < kDimVarsShortCount; ++i) block->shorts[i] = static_cast<std::int16_t>(-seed - i);
    block->textStyleId = static_cast<ObjectId>(0x40 + seed);
    // Steps of a quarter are exact in binary floating point, so the reals can be compared with
    // plain equality.
    for (int i = 0; i < kDimVarsRealCount; ++i) block->reals[i] = seed + i * 0.25;
    for (int i = 0; i < kDimVarsTextCount; ++i)
        StringHolderAssign(("t" + std::to_string(seed + i)).c_str(), &block->texts[i]);
    for (int i = 0; i < kDimVarsColorCount; ++i) block->colors[i].Set(seed + i);
}

TEST(DimVarsFieldTable, EveryFieldHasItsOwnCodeAndPlace) {
    std::set<int> codes;
    std::set<std::pair<int, int>> places;
    // Indexed by the field's type, so the byte count stands twice: once for signed and once for
    // plain bytes. The single 1 is for the text style id.
    const int counts[] = {kDimVarsFlagCount, kDimVarsByteCount, kDimVarsByteCount, kDimVarsShortCount, 1,
                          kDimVarsRealCount, kDimVarsTextCount, kDimVarsColorCount};
    int perType[8] = {};
    for (const DimVarsField& field : kDimVarsFields) {
        EXPECT_TRUE(codes.insert(field.code).second) << field.code;
        // Signed and plain bytes share one array.
        const int array = field.type == kDimVarsSignedByte ? static_cast<int>(kDimVarsByte) : field.type;
        // Two fields sharing a slot would overwrite each other's value; the insert reports false
        // for such a repeat.
        EXPECT_TRUE(places.insert({array, field.index}).second) << field.code;
        EXPECT_LT(field.index, counts[field.type]) << field.code;
        ++perType[array];
        // Compares addresses: the lookup must return the table's own entry, not an equal one.
        EXPECT_EQ(&field, DimVarsFieldOfCode(field.code));
    }
    // With no slot used twice and every index below its limit, a total equal to the array size
    // means that no slot lacks a field.
    EXPECT_EQ(kDimVarsFlagCount, perType[kDimVarsBool]);
    EXPECT_EQ(kDimVarsByteCount, perType[kDimVarsByte]);
    EXPECT_EQ(kDimVarsRealCount, perType[kDimVarsReal]);
    EXPECT_EQ(nullptr, DimVarsFieldOfCode(279));
}

TEST(DimVarsDefaults, ComeFromMessageGroup119) {
    // The table has to be open before the block is initialised, as the defaults are read from it
    // at that moment.
    ASSERT_NE(MsgTableOpen(MsgTableDefaultPath(), nullptr), -1);
    DimVars block;
    DimVarsInit(&block);
    // Closed before the checks, so the block must hold its own values, and the second half of the
    // test runs without a table.
    MsgTableClose(0);
    EXPECT_EQ(1.0, block.reals[DimVarsFieldOfCode(40)->index]);
    EXPECT_EQ(0.18, block.reals[DimVarsFieldOfCode(41)->index]);
    EXPECT_EQ(25.4, block.reals[DimVarsFieldOfCode(143)->index]);
    EXPECT_EQ(0.09, block.reals[DimVarsFieldOfCode(147)->index]);
    EXPECT_EQ(1, block.flags[DimVarsFieldOfCode(73)->index]);
    EXPECT_EQ(0, block.flags[DimVarsFieldOfCode(71)->index]);
    EXPECT_EQ(2, block.bytes[DimVarsFieldOfCode(171)->index]);
    EXPECT_EQ(3, block.bytes[DimVarsFieldOfCode(287)->index]);
    EXPECT_EQ(1, block.bytes[DimVarsFieldOfCode(283)->index]);
    EXPECT_EQ(4, block.shorts[DimVarsFieldOfCode(271)->index]);
    EXPECT_EQ(kNullObjectId, block.textStyleId);
    for (char* text : block.texts) {
        ASSERT_NE(nullptr, text);
        EXPECT_STREQ("", text);
    }
    EXPECT_EQ(0, ColorValueGet(&block.colors[0]));
    DimVarsDestroy(&block);
    for (char* text : block.texts) EXPECT_EQ(nullptr, text);

    // Without the message file every field is 0.
    DimVars bare;
    DimVarsInit(&bare);
    EXPECT_EQ(0.0, bare.reals[0]);
    EXPECT_EQ(0, bare.flags[2]);
    DimVarsDestroy(&bare);
}

TEST(DimVarsTagged, WritesAll55ItemsInCodeOrderWhateverTheirValues) {
    DimVars block;
    DimVarsInit(&block);
    // Null texts are written empty.
    for (char*& text : block.texts) StringHolderFree(&text);
    // Stored as the byte 254. Code 77 is a signed byte, so it must come out as -2 again.
    block.bytes[DimVarsFieldOfCode(77)->index] = static_cast<std::uint8_t>(-2);
    // Above 127, so sign extension by mistake would give -56.
    block.bytes[DimVarsFieldOfCode(280)->index] = 200;
    block.flags[DimVarsFieldOfCode(288)->index] = 0xFF;
    block.shorts[DimVarsFieldOfCode(275)->index] = -300;
    block.colors[1].Set(256);
    block.textStyleId = static_cast<ObjectId>(0x55);
    RecordingStub out;
    EXPECT_EQ(kStatusOk, DimVarsWriteTagged(&block, &out));
    std::vector<int> codes;
    for (const Written& item : out.items) codes.push_back(item.code);
    // The expected order is that of the groups, not a numeric sort: 71 follows 147, and the id's
    // code 340 sits between 274 and 275.
    std::vector<int> expected = {3, 4, 5, 6, 7};
    for (int c = 40; c <= 48; ++c) expected.push_back(c);
    for (int c = 140; c <= 147; ++c) expected.push_back(c);
    for (int c = 71; c <= 78; ++c) expected.push_back(c);
    for (int c : {170, 171, 172, 173, 174, 175, 176, 177, 178, 270, 271, 272, 273, 274, 340, 275})
        expected.push_back(c);
    for (int c = 280; c <= 288; ++c) expected.push_back(c);
    // Guards the list built above: 5 + 9 + 8 + 8 + 16 + 9 = 55.
    ASSERT_EQ(55u, expected.size());
    EXPECT_EQ(expected, codes);
    EXPECT_EQ("", out.Of(3).text);
    EXPECT_EQ(-2, out.Of(77).value);    // signed byte, sign-extended
    EXPECT_EQ(200, out.Of(280).value);  // plain byte
    EXPECT_EQ(-1, out.Of(288).value);   // its low byte, sign-extended
    EXPECT_EQ(-300, out.Of(275).value);
    EXPECT_EQ(256, out.Of(177).value);
    EXPECT_EQ(0x55, out.Of(340).value);
    DimVarsDestroy(&block);
}

TEST(DimVarsBinary, WriteAndReadBackGiveEveryField) {
    DimVars source;
    DimVarsInit(&source);
    Fill(&source, 3);
    // One filer serves both directions: the write fills its bytes and the read then consumes them.
    BytesFiler filer;
    ASSERT_EQ(kStatusOk, DimVarsWriteBinary(&source, &filer));
    DimVars target;
    DimVarsInit(&target);
    ASSERT_EQ(kStatusOk, DimVarsReadBinary(&target, &filer));
    // The read must use up exactly what was written; a field skipped on either side would leave
    // the position short or make the read fail.
    EXPECT_EQ(filer.bytes.size(), filer.position);
    for (int i = 0; i < kDimVarsFlagCount; ++i) EXPECT_EQ(source.flags[i], target.flags[i]) << i;
    for (int i = 0; i < kDimVarsByteCount; ++i) EXPECT_EQ(source.bytes[i], target.bytes[i]) << i;
    for (int i = 0; i < kDimVarsShortCount; ++i) EXPECT_EQ(source.shorts[i], target.shorts[i]) << i;
    EXPECT_EQ(source.textStyleId, target.textStyleId);
    for (int i = 0; i < kDimVarsRealCount; ++i) EXPECT_EQ(source.reals[i], target.reals[i]) << i;
    for (int i = 0; i < kDimVarsTextCount; ++i) EXPECT_STREQ(source.texts[i], target.texts[i]) << i;
    for (int i = 0; i < kDimVarsColorCount; ++i)
        EXPECT_EQ(ColorValueGet(&source.colors[i]), ColorValueGet(&target.colors[i])) << i;
    DimVarsDestroy(&source);
    DimVarsDestroy(&target);
}

TEST(DimVarsBinary, AColourObjectIsWrittenAs265AndTaggedAsItsIndex) {
    ColorObject object;
    object.SetIndex(6);
    DimVars block;
    DimVarsInit(&block);
    block.colors[2] = ColorValue(&object);
    BytesFiler filer;
    ASSERT_EQ(kStatusOk, DimVarsWriteBinary(&block, &filer));
    // The last four bytes: the word 265 and the object's index.
    const std::vector<std::uint8_t> tail(filer.bytes.end() - 4, filer.bytes.end());
    // 265 is 0x0109, stored low byte first as 09 01; the index 6 follows as 06 00.
    EXPECT_EQ((std::vector<std::uint8_t>{0x09, 0x01, 6, 0}), tail);
    RecordingStub tagged;
    DimVarsWriteTagged(&block, &tagged);
    // Code 178 belongs to the same colour, but the tagged form carries the index alone, without
    // the 265 marker.
    EXPECT_EQ(6, tagged.Of(178).value);

    // A write that fails at a colour ends there with the filer's status.
    CrcBytesFiler full;
    // Three bytes short of the full length, so the failure falls within the four bytes of the last
    // colour, after all other fields have gone out.
    full.failAfter = static_cast<long>(filer.bytes.size()) - 3;
    EXPECT_EQ(kStatusIoError, DimVarsWriteBinary(&block, &full));
    DimVarsDestroy(&block);
}

}  // namespace dim_vars_test
}  // namespace drafter
