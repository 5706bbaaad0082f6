// The records the dialogs exchange through files: the attribute record (name 82 bytes at 0, value 257 at
// 82, record i at i x 339), the prompt replacement by tag, the attribute dialog writing the values back
// only when accepted, the coordinate-system list record (344 bytes, fields at their offsets) and the layer
// record (260 bytes, the colour at 256, negative when off).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/draw/attrib_dialogs.h"
#include "commands/dialogs/dialog_model.h"
#include "commands/view/ucs_dialogs.h"
#include "editing/editing_hooks.h"
#include "foundation/stream.h"

namespace drafter {
namespace dialog_records_test {

std::string At(const std::uint8_t* bytes, int offset) {
    return reinterpret_cast<const char*>(bytes + offset);
}

TEST(AttribRecordTest, FieldsAtTheirOffsetsAndCut) {
    AttribDialogRecord r;
    AttribRecordFill(&r, std::string(100, 'n').c_str(), std::string(300, 'v').c_str());
    std::uint8_t bytes[kAttribRecordSize];
    AttribRecordPack(r, bytes);
    EXPECT_EQ(std::string(80, 'n'), At(bytes, 0));
    EXPECT_EQ(0, bytes[80]);
    EXPECT_EQ(0, bytes[81]);
    EXPECT_EQ(std::string(256, 'v'), At(bytes, 82));
    EXPECT_EQ(0, bytes[338]);
    AttribDialogRecord back;
    AttribRecordUnpack(bytes, &back);
    EXPECT_EQ(std::string(80, 'n'), back.name);
    EXPECT_EQ(std::string(256, 'v'), back.value);
}

class AttribFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = TempFileOpenNamed("dfattest");
        ASSERT_NE(nullptr, file_);
    }
    void TearDown() override { StreamClose(file_); }
    void Put(int i, const char* name, const char* value) {
        AttribDialogRecord r;
        AttribRecordFill(&r, name, value);
        ASSERT_EQ(1, AttribRecordWrite(file_, i, r));
    }
    AttribDialogRecord Get(int i) {
        AttribDialogRecord r{};
        EXPECT_EQ(1, AttribRecordRead(file_, i, &r));
        return r;
    }
    PagedFile* file_ = nullptr;
};

TEST_F(AttribFileTest, RecordsLieAtTheirPlaces) {
    Put(0, "A", "1");
    Put(2, "C", "3");
    Put(1, "B", "2");
    ASSERT_EQ(0, StreamSeek(file_, 2 * kAttribRecordSize + kAttribValueOffset, 0));
    char c = 0;
    ASSERT_EQ(1u, StreamRead(&c, 1, 1, file_));
    EXPECT_EQ('3', c);
    EXPECT_STREQ("B", Get(1).name);
    AttribDialogRecord none;
    EXPECT_EQ(0, AttribRecordRead(file_, 3, &none));
}

TEST_F(AttribFileTest, PromptReplacementByTag) {
    struct Case {
        const char* tag;
        const char* prompt;
        int expected;
    };
    Put(0, "ROOM", "101");
    Put(1, "OWNER", "Kim");
    Put(2, "ROOM", "102");
    const Case cases[] = {
        {"ROOM", "Room number", 0},  // a tag twice: the first record takes the prompt
        {"ROOM", "Second", 2},       // the first now carries the prompt: the next ROOM
        {"OWNER", "", -1},           // an empty prompt leaves the tag
        {"NOBODY", "Who", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, AttribPromptReplace(file_, 3, c.tag, c.prompt)) << c.tag;
    EXPECT_STREQ("Room number", Get(0).name);
    EXPECT_STREQ("101", Get(0).value);  // the value stays
    EXPECT_STREQ("OWNER", Get(1).name);
    EXPECT_STREQ("Second", Get(2).name);
    // 80 characters are compared: a longer tag matches on its first 80.
    Put(3, std::string(80, 'T').c_str(), "x");
    EXPECT_EQ(3, AttribPromptReplace(file_, 4, (std::string(80, 'T') + "MORE").c_str(), "Long"));
    EXPECT_TRUE(AttribValuesDiffer("a", "b"));
    EXPECT_FALSE(AttribValuesDiffer("same", "same"));
}

// The scripted host: sets value_1 and ends with the status given.
int g_end = 1;
int g_tiles = 0;
int ScriptRun(Dialog* d) {
    g_tiles = static_cast<int>(d->tiles.size());
    if (DialogTile* t = DialogTileFind(d, "value_1")) t->value = "changed";
    DialogModelEnd(d, g_end);
    return d->status;
}

TEST_F(AttribFileTest, DialogWritesBackOnlyWhenAccepted) {
    DialogServices s = DialogConsoleServices();
    s.run = &ScriptRun;
    const DialogServices saved = DialogServicesSet(s);
    Put(0, "Room number", "101");
    Put(1, "OWNER", "Kim");
    g_end = 0;
    EXPECT_EQ(0, AttribDialogRun(file_, 2, kAttribModeEdit));
    EXPECT_STREQ("101", Get(0).value);
    g_end = 1;
    EXPECT_EQ(1, AttribDialogRun(file_, 2, kAttribModeInsert));
    EXPECT_STREQ("changed", Get(0).value);
    EXPECT_STREQ("Kim", Get(1).value);
    EXPECT_STREQ("Room number", Get(0).name);
    // No records (every attribute constant): a dialog without entries.
    EXPECT_EQ(1, AttribDialogRun(file_, 0, kAttribModeInsert));
    EXPECT_EQ(3, g_tiles);  // title, OK, Cancel
    DialogServicesSet(saved);
}

TEST(UcsListRecordTest, FieldsAtTheirOffsets) {
    UcsListRecord r;
    r.index = kUcsListPrevious;
    r.flags = 0x40;
    r.name = "TILTED";
    r.frame = UcsFrame{Point3(1, 2, 3), Vector3(0, 1, 0), Vector3(-1, 0, 0)};
    std::uint8_t bytes[kUcsListRecordSize];
    std::memset(bytes, 0xAA, sizeof bytes);
    UcsListRecordPack(r, bytes);
    std::int32_t index = 0;
    std::memcpy(&index, bytes, 4);  // little-endian host
    EXPECT_EQ(-3, index);
    EXPECT_EQ(0, bytes[4] | bytes[5] | bytes[6] | bytes[7]);
    EXPECT_EQ(0x40, bytes[8]);
    EXPECT_EQ("TILTED", At(bytes, 9));
    double v[9];
    std::memcpy(v, bytes + 264, sizeof v);
    EXPECT_EQ(1.0, v[0]);
    EXPECT_EQ(3.0, v[2]);
    EXPECT_EQ(1.0, v[4]);   // x axis at 288
    EXPECT_EQ(-1.0, v[6]);  // y axis at 312
    EXPECT_EQ(0, bytes[336] | bytes[337]);
    for (int i = 338; i < kUcsListRecordSize; ++i) EXPECT_EQ(0, bytes[i]) << i;
    UcsListRecord back;
    UcsListRecordUnpack(bytes, &back);
    EXPECT_EQ(r.index, back.index);
    EXPECT_EQ(r.name, back.name);
    EXPECT_EQ(-1.0, back.frame.yAxis.x);
}

TEST(LayerRecordTest, ColourAt256NegativeWhenOff) {
    LayerRecord r;
    r.name = "WALLS";
    r.colour = -5;
    std::uint8_t bytes[kLayerRecordSize];
    LayerRecordPack(r, bytes);
    EXPECT_EQ("WALLS", At(bytes, 0));
    EXPECT_EQ(0xFB, bytes[256]);
    EXPECT_EQ(0xFF, bytes[257]);
    EXPECT_EQ(0, bytes[258] | bytes[259]);
    LayerRecord back;
    LayerRecordUnpack(bytes, &back);
    EXPECT_EQ(-5, back.colour);
    EXPECT_EQ("WALLS", back.name);
    EXPECT_EQ("13", UcsValueKey(1, 3));
}

}  // namespace dialog_records_test
}  // namespace drafter
