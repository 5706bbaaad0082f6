// Typed values on the request channel: records to nodes and back, group-coded runs, texts and chunks at
// their limits, long texts, damaged buffers and the freeing of lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory.h"
#include "foundation/pool.h"
#include "platform/region.h"
#include "input/request_channel.h"
#include "input/typed_values.h"

namespace drafter {
namespace {

// An interpreter side that answers every exchange with the buffer as it stands, counting the ops it saw.
class EchoPeer {
public:
    // The list of ops is static and so shared by every EchoPeer, which is why a new peer empties
    // it before it installs its hook.
    EchoPeer() {
        ops().clear();
        ChannelTransportHooks hooks{};
        hooks.exchange = [](std::uint8_t* buffer) {
            // The op is read as a signed 16-bit little-endian word from the first two bytes of the
            // buffer. The bytes F5 FF give 0xFFF5, which the cast turns into -11; without the cast
            // it would be recorded as 65525.
            ops().push_back(static_cast<std::int16_t>(buffer[0] | (buffer[1] << 8)));
            // The buffer goes back unchanged, so records already written behind the op word are
            // still there for the reader after the exchange.
            return 1;
        };
        old_ = ChannelTransportHooksSet(hooks);
    }
    // Puts the earlier hooks back when the test's scope ends, also when an ASSERT leaves the test
    // early, so later tests do not talk to this peer.
    ~EchoPeer() { ChannelTransportHooksSet(old_); }
    // A function-local static lets the hook, a lambda without captures, reach the list without an
    // EchoPeer pointer.
    static std::vector<int>& ops() {
        static std::vector<int> seen;
        return seen;
    }

private:
    ChannelTransportHooks old_;
};

// Gives each test a cleared channel and compares the pool's block count before and after it, so a
// leak in any test of this fixture fails in TearDown. The members are public because the damage
// functions further down are plain functions that reach them through a ChannelTest reference.
class ChannelTest : public ::testing::Test {
public:
    void SetUp() override {
        ChannelClear(channel_);
        // The baseline is taken after the clear, so only what the test itself takes and keeps
        // shows up as a difference.
        blocksBefore_ = PoolCount(DefaultPoolInit());
    }
    void TearDown() override {
        // The clear must come before the count: a test may leave an assembled long text in the
        // channel, and that block would otherwise be counted as a leak.
        ChannelClear(channel_);
        // Every list read and freed gave back all it took.
        EXPECT_EQ(blocksBefore_, PoolCount(DefaultPoolInit()));
    }

    // A plain node with a value set by fill.
    template <typename Fill>
    static TypedValueNode* Node(int code, Fill fill) {
        TypedValueNode* node = TypedValueNodeAlloc(code);
        fill(node->item.value);
        return node;
    }
    // Builds a node that owns its text. The block comes from MemAlloc and the code must have the
    // text shape, because TypedValueListFree decides by the code whether there is a text to give
    // back.
    static TypedValueNode* TextNode(int code, const std::string& text) {
        TypedValueNode* node = TypedValueNodeAlloc(code);
        node->item.value.text = static_cast<char*>(MemAlloc(text.size() + 1));
        std::memcpy(node->item.value.text, text.c_str(), text.size() + 1);
        return node;
    }

    // Writes a raw record: its type word and value bytes.
    void Record(int index, int type, const std::vector<std::uint8_t>& value = {}) {
        // Only the type word and the given value bytes are written; the remaining bytes of the
        // record keep what they held. A value of more than 24 bytes runs on into the following
        // records, so the next record has to be placed after the last one it covers.
        ChannelRecordTypeSet(channel_, index, static_cast<std::int16_t>(type));
        if (!value.empty())
            std::memcpy(channel_.buffer + ChannelValueOffset(index), value.data(), value.size());
    }
    void TextRecord(int index, int type, const std::string& text) {
        ChannelRecordTypeSet(channel_, index, static_cast<std::int16_t>(type));
        // The terminator is copied too, since the reader finds the end of an inline text by it and
        // not by a stored length.
        std::memcpy(channel_.buffer + ChannelValueOffset(index), text.c_str(), text.size() + 1);
    }

    // Collects the nodes in list order so that tests can count and index them. The pointers are
    // borrowed and go stale once the list is freed.
    static std::vector<const TypedValueNode*> Nodes(const TypedValueNode* list) {
        std::vector<const TypedValueNode*> out;
        for (; list; list = list->next) out.push_back(list);
        return out;
    }

    RequestChannel channel_{};
    std::ptrdiff_t blocksBefore_ = 0;
};

// ---- Plain values: node, record bytes, node again ------------------------------------------------------

TEST_F(ChannelTest, PlainValuesRoundTripThroughTheirRecords) {
    // Each case holds a node built before the loop starts; the loop writes it, reads it back and
    // frees it. For these plain kinds the node code is 5000 plus the record type, so 5010 is
    // written as type 10 and comes back as 5010.
    struct Case {
        const char* what;
        TypedValueNode* node;
        int type;  // written
        int code;  // read back
    };
    const Case cases[] = {
        {"real", Node(5001, [](TypedValueData& v) { v.real = -2.5; }), 1, 5001},
        {"long", Node(5010, [](TypedValueData& v) { v.int32 = -123456789; }), 10, 5010},
        {"short", Node(5003, [](TypedValueData& v) { v.int16 = -7; }), 3, 5003},
        {"2-D point",
         Node(5002,
              [](TypedValueData& v) {
                  v.point[0] = 1;
                  v.point[1] = 2;
                  // This third coordinate is there to be lost: type 2 does not carry it, and the
                  // check below expects kChannelFixedZ instead of 99.
                  v.point[2] = 99;
              }),
         2, 5002},
        {"3-D point",
         Node(5009,
              [](TypedValueData& v) {
                  v.point[0] = 1;
                  v.point[1] = 2;
                  v.point[2] = 3;
              }),
         9, 5009},
        {"entity name",
         Node(5006, [](TypedValueData& v) { std::memcpy(v.bytes, "\x11\x22\x33\x44\x55\x66\x77\x08", 8); }),
         6, 5006},
        {"set name",
         Node(5007, [](TypedValueData& v) { std::memcpy(v.bytes, "\x01\x00\x00\x00\xFF\xFF\xFF\xFF", 8); }),
         7, 5007},
        {"marker 14", Node(5014, [](TypedValueData& v) { v.int16 = 5; }), 14, 5014},
        {"marker 21", Node(5021, [](TypedValueData&) {}), 21, 5021},
        {"text", TextNode(5005, "hello"), 5, 5005},
        {"empty text", TextNode(5005, ""), 5, 5005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelClear(channel_);
        EXPECT_EQ(c.type, ChannelPutValue(channel_, c.node));
        EXPECT_EQ(1, channel_.cursor);
        // A null node writes the end record, type 0. Without it the list read below would run on
        // past the single value.
        EXPECT_EQ(0, ChannelPutValue(channel_, nullptr));
        EXPECT_EQ(c.type, ChannelRecordType(channel_, 0));

        TypedValueNode* list = nullptr;
        // The read starts at record 0 although the two writes have moved the cursor on, so nothing
        // has to be rewound first.
        ASSERT_EQ(100, ChannelReadValueList(channel_, &list));
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(nullptr, list->next);
        EXPECT_EQ(c.code, list->item.code);
        const TypedValueData& in = c.node->item.value;
        const TypedValueData& out = list->item.value;
        switch (c.type) {
            case 1:
                // Exact comparison is right here: -2.5 has an exact binary form and its eight
                // bytes are carried over without any arithmetic.
                EXPECT_EQ(in.real, out.real);
                break;
            case 10:
                EXPECT_EQ(in.int32, out.int32);
                break;
            case 3:
                EXPECT_EQ(in.int16, out.int16);
                break;
            case 14:
            case 21:
                EXPECT_EQ(-1, out.int16) << "markers are sent with -1";
                break;
            case 2:
                EXPECT_EQ(1.0, out.point[0]);
                EXPECT_EQ(2.0, out.point[1]);
                EXPECT_EQ(kChannelFixedZ, out.point[2]) << "a 2-D point reads with the fixed z";
                break;
            case 9:
                for (int i = 0; i < 3; ++i) EXPECT_EQ(in.point[i], out.point[i]);
                break;
            case 6:
            case 7:
                EXPECT_EQ(0, std::memcmp(in.bytes, out.bytes, 8));
                break;
            case 5:
                EXPECT_STREQ(in.text, out.text);
                EXPECT_NE(in.text, out.text) << "the node owns a copy";
                break;
        }
        TypedValueListFree(list);
        TypedValueListFree(c.node);
    }
}

// Pins the byte layout itself, which a round trip cannot do, since a writer and a reader that
// share the same mistake would still agree.
TEST_F(ChannelTest, RecordsAreLittleEndianFieldByField) {
    TypedValueNode* real = Node(5001, [](TypedValueData& v) { v.real = 1.5; });
    TypedValueNode* name = Node(5006, [](TypedValueData& v) {
        const std::uint32_t words[2] = {0x01020304u, 0xA0B0C0D0u};
        std::memcpy(v.bytes, words, 8);
    });
    ASSERT_EQ(1, ChannelPutValue(channel_, real));
    ASSERT_EQ(6, ChannelPutValue(channel_, name));
    // The type word 1 comes first, then the double 1.5, whose bits are 0x3FF8000000000000, lowest
    // byte first. The value follows the type directly, without padding to an 8-byte boundary.
    const std::uint8_t realRecord[] = {1, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    EXPECT_EQ(0, std::memcmp(channel_.buffer + 2, realRecord, sizeof realRecord));
    const std::uint8_t nameRecord[] = {6, 0, 4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0};
    // Record 0 begins at byte 2, after the op word, and records are 26 bytes apart, so record 1
    // begins at byte 28. A name goes out as two 32-bit words, each lowest byte first: 0x01020304
    // becomes 04 03 02 01.
    EXPECT_EQ(0, std::memcmp(channel_.buffer + 2 + 26, nameRecord, sizeof nameRecord));
    TypedValueListFree(real);
    TypedValueListFree(name);
}

// Code 10 is a group code and not one of the 5000 codes, so ChannelPutValue has no plain record
// for it. It writes an end record in its place, returns 0 and still uses up one record.
TEST_F(ChannelTest, AKindWithoutARecordWritesTheEnd) {
    TypedValueNode* group = Node(10, [](TypedValueData&) {});
    EXPECT_EQ(0, ChannelPutValue(channel_, group));
    EXPECT_EQ(1, channel_.cursor);
    TypedValueListFree(group);
}

// ---- Group-coded records -------------------------------------------------------------------------------

TEST_F(ChannelTest, GroupCodedRecordsTakeTheShapeOfTheirCode) {
    // The word is what stands in the record, the code is what the node gets. 0x1000 | 40 gives 40,
    // 0x5000 | 41 gives 1041, and 0x1802 gives -2. The shape then follows from the resulting code,
    // so 4 under 0x5000 is the chunk code 1004.
    struct Case {
        int word;
        int code;
        TypedShape shape;
    };
    const Case cases[] = {
        {0x1000 | 0, 0, kShapeText},      {0x1000 | 8, 8, kShapeText},      {0x1000 | 104, 104, kShapeText},
        {0x1000 | 300, 300, kShapeText},  {0x1000 | 310, 310, kShapeChunk}, {0x5000 | 4, 1004, kShapeChunk},
        {0x5000 | 5, 1005, kShapeText},   {0x1000 | 10, 10, kShapePoint},   {0x1000 | 210, 210, kShapePoint},
        {0x5000 | 10, 1010, kShapePoint}, {0x1000 | 40, 40, kShapeReal},    {0x1000 | 140, 140, kShapeReal},
        {0x5000 | 41, 1041, kShapeReal},  {0x1000 | 90, 90, kShapeLong},    {0x5000 | 71, 1071, kShapeLong},
        {0x5000 | 70, 1070, kShapeShort}, {0x1000 | 62, 62, kShapeShort},   {0x1000 | 175, 175, kShapeShort},
        {0x1000 | 280, 280, kShapeShort}, {0x1000 | 330, 330, kShapeName},  {0x1000 | 360, 360, kShapeName},
        {0x1802, -2, kShapeName},         {0x1801, -1, kShapeName},         {0x1803, -3, kShapeNoValue},
        {0x1804, -4, kShapeText},         {0x3000 | 10, 10, kShapePoint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ChannelClear(channel_);
        switch (c.shape) {
            case kShapeText:
                TextRecord(0, c.word, "ab");
                break;
            case kShapeChunk:
                // A chunk starts with a 16-bit count, here 3, followed by that many bytes; it has
                // no terminator.
                Record(0, c.word, {3, 0, 7, 8, 9});
                break;
            case kShapePoint:
                // Three little-endian doubles, 1.0, 2.0 and 3.0, which fill the 24 value bytes of
                // one record exactly. Different values per axis show up swapped coordinates.
                Record(0, c.word, {0, 0, 0, 0,    0, 0, 0xF0, 0x3F, 0, 0, 0,    0,
                                   0, 0, 0, 0x40, 0, 0, 0,    0,    0, 0, 0x08, 0x40});
                break;
            case kShapeReal:
                Record(0, c.word, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
                break;
            case kShapeLong:
                Record(0, c.word, {0xFF, 0xFF, 0xFF, 0x7F});
                break;
            case kShapeShort:
                // 0xFFFE is -2 as a signed 16-bit value; an unsigned reading would give 65534 and
                // fail the check below.
                Record(0, c.word, {0xFE, 0xFF});
                break;
            case kShapeName:
                Record(0, c.word, {1, 2, 3, 4, 5, 6, 7, 8});
                break;
            default:
                // Code -3 carries no value, so the type word alone makes the record complete.
                Record(0, c.word);
                break;
        }
        Record(1, 0);
        TypedValueNode* list = nullptr;
        ASSERT_EQ(100, ChannelReadValueList(channel_, &list));
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(c.code, list->item.code);
        EXPECT_EQ(c.shape, TypedNodeShape(list->item.code));
        const TypedValueData& v = list->item.value;
        switch (c.shape) {
            case kShapeText:
                EXPECT_STREQ("ab", v.text);
                break;
            case kShapeChunk:
                ASSERT_EQ(3, v.chunk.count);
                EXPECT_EQ(0, std::memcmp("\x07\x08\x09", v.chunk.bytes, 3));
                break;
            case kShapePoint:
                EXPECT_EQ(1.0, v.point[0]);
                EXPECT_EQ(2.0, v.point[1]);
                EXPECT_EQ(3.0, v.point[2]);
                break;
            case kShapeReal:
                EXPECT_EQ(1.0, v.real);
                break;
            case kShapeLong:
                EXPECT_EQ(0x7FFFFFFF, v.int32);
                break;
            case kShapeShort:
                EXPECT_EQ(-2, v.int16);
                break;
            case kShapeName:
                EXPECT_EQ(0, std::memcmp("\x01\x02\x03\x04\x05\x06\x07\x08", v.bytes, 8));
                break;
            default:
                break;
        }
        TypedValueListFree(list);
    }
}

// A group code without a shape is skipped and does not end the list: the records on both sides of
// 400 still arrive, in order, and the status is still 100.
TEST_F(ChannelTest, UnrepresentableGroupCodesAreDropped) {
    Record(0, 0x1000 | 40, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
    Record(1, 0x1000 | 400);  // tenth 40: no shape
    Record(2, 0x1000 | 62, {5, 0});
    Record(3, 0);
    TypedValueNode* list = nullptr;
    ASSERT_EQ(100, ChannelReadValueList(channel_, &list));
    const auto nodes = Nodes(list);
    ASSERT_EQ(2u, nodes.size());
    EXPECT_EQ(40, nodes[0]->item.code);
    EXPECT_EQ(62, nodes[1]->item.code);
    TypedValueListFree(list);

    TypedValue value;
    // Asked for that single record, the reader reports 0 and the code 5000, the same answer it
    // gives for a plain type it has no value for.
    EXPECT_EQ(0, ChannelRecordToValue(channel_, 1, &value));
    EXPECT_EQ(5000, value.code);
}

TEST_F(ChannelTest, AGroupRunEndsOnThePlainRecordAfterIt) {
    TextRecord(0, 0x1000 | 0, "LINE");
    Record(1, 0x1000 | 10, std::vector<std::uint8_t>(24, 0));
    // The text has 40 characters. With the type word and the terminator it needs 43 bytes, so it
    // covers records 2 and 3 and the next record has to be number 4.
    TextRecord(2, 5, "a plain text long enough for two records");
    Record(4, 1, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
    Record(5, 0);

    int status = 0;
    // The group reader works from the cursor, which is still 0 here, and leaves the first record
    // that is not group-coded unread for its caller.
    TypedValueNode* run = ChannelReadGroupList(channel_, nullptr, 0, 0, &status);
    EXPECT_EQ(100, status);
    EXPECT_EQ(2u, Nodes(run).size());
    EXPECT_EQ(2, channel_.cursor) << "the cursor stands on the plain record";
    TypedValueListFree(run);

    // The whole list: the run spliced in, then the plain values.
    TypedValueNode* list = nullptr;
    // This read begins again at record 0, whatever the cursor says, so the two group records
    // appear a second time as new nodes.
    ASSERT_EQ(100, ChannelReadValueList(channel_, &list));
    const auto nodes = Nodes(list);
    ASSERT_EQ(4u, nodes.size());
    EXPECT_EQ(0, nodes[0]->item.code);
    EXPECT_EQ(10, nodes[1]->item.code);
    EXPECT_EQ(5005, nodes[2]->item.code);
    EXPECT_EQ(5001, nodes[3]->item.code);
    TypedValueListFree(list);
}

// The name passed in as a 5006 node heads the run as a node of code -1 with the same eight bytes.
// The caller keeps its own node, so both the run and the name are freed at the end.
TEST_F(ChannelTest, AGroupRunCanBeginWithTheEntityName) {
    TypedValueNode* name = Node(5006, [](TypedValueData& v) { std::memcpy(v.bytes, "ABCDEFGH", 8); });
    Record(3, 0x1000 | 8);
    TextRecord(3, 0x1000 | 8, "0");
    Record(4, 0);
    // The run is read from the cursor, so setting it to 3 leaves records 0 to 2 out of the result.
    channel_.cursor = 3;
    int status = 0;
    TypedValueNode* run = ChannelReadGroupList(channel_, name, 1, 0, &status);
    ASSERT_EQ(100, status);
    const auto nodes = Nodes(run);
    ASSERT_EQ(2u, nodes.size());
    EXPECT_EQ(-1, nodes[0]->item.code);
    EXPECT_EQ(0, std::memcmp("ABCDEFGH", nodes[0]->item.value.bytes, 8));
    EXPECT_EQ(8, nodes[1]->item.code);
    // The run stops on the end record without stepping over it.
    EXPECT_EQ(4, channel_.cursor);
    TypedValueListFree(run);
    TypedValueListFree(name);
}

// ---- Texts and chunks at their limits ------------------------------------------------------------------

TEST_F(ChannelTest, TextsAndChunksSpanTheRecordsTheirLengthNeeds) {
    // A text needs 2 bytes of type, its characters and a terminator; a chunk needs 2 of type, 2 of
    // count and its bytes. The sum is rounded up to records of 26. Text of 23 makes 26 bytes, one
    // record, and 24 makes 27, two. A chunk of 22 makes 26 and one of 23 makes 27.
    struct Case {
        int type;
        std::size_t length;
        int records;
    };
    const Case cases[] = {
        {5, 0, 1},
        {5, 23, 1},
        {5, 24, 2},
        {5, 49, 2},
        {5, 50, 3},
        {0x1804, 23, 1},
        {0x1804, 24, 2},
        {0x1000 | 1, 30, 2},
        {0x5000 | 0, 30, 2},
        {0x1000 | 310, 22, 1},
        {0x1000 | 310, 23, 2},
        {0x5000 | 4, 48, 2},
        {0x5000 | 4, 49, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " length " + std::to_string(c.length));
        ChannelClear(channel_);
        if (TypedNodeShape(ChannelGroupCode(c.type)) == kShapeChunk) {
            // The length goes into the low byte of the count with a high byte of 0, so a chunk
            // case in this table must stay below 256 bytes.
            std::vector<std::uint8_t> value{static_cast<std::uint8_t>(c.length), 0};
            value.resize(2 + c.length, 0xAB);
            Record(0, c.type, value);
        } else {
            TextRecord(0, c.type, std::string(c.length, 'x'));
        }
        // Popping steps the cursor over every record the value covers, not just one, so it lands
        // on the next type word.
        EXPECT_EQ(0, ChannelPopRecord(channel_));
        EXPECT_EQ(c.records, channel_.cursor);
    }
}

TEST_F(ChannelTest, ATextOf506CharactersStaysInlineAnd507GoesAsALongText) {
    TypedValueNode* inlineText = TextNode(5005, std::string(506, 'a'));
    EXPECT_EQ(5, ChannelPutValue(channel_, inlineText));
    // 2 bytes of type and 507 of text make 509, which is 20 steps of 26. The cursor thus passes
    // the 19 records there are, and nothing more can follow such a text.
    EXPECT_EQ(20, channel_.cursor);
    // The value begins at byte 4, so 506 characters end at byte 509 and the terminator takes byte
    // 510.
    EXPECT_EQ(0, channel_.buffer[510]);
    EXPECT_EQ('a', channel_.buffer[509]);
    TypedValue value;
    EXPECT_EQ(5, ChannelRecordToValue(channel_, 0, &value));
    EXPECT_EQ(506u, std::strlen(value.value.text));

    ChannelClear(channel_);
    TypedValueNode* longText = TextNode(5005, std::string(507, 'b'));
    EXPECT_EQ(25, ChannelPutValue(channel_, longText));
    EXPECT_EQ(1, channel_.cursor);
    // A long text record holds the full length at byte 4, the type the text would have had at byte
    // 8, and the first piece from byte 12. That piece is 495 bytes long, so its last character
    // lies at 12 + 494.
    EXPECT_EQ(507, ChannelGet32(channel_, ChannelValueOffset(0)));
    EXPECT_EQ(5, ChannelGet32(channel_, ChannelValueOffset(0) + 4));
    EXPECT_EQ('b', channel_.buffer[12 + 494]);
    // The channel keeps the node's own pointer and no copy, so the node has to stay alive until
    // the text is sent.
    EXPECT_EQ(longText->item.value.text, channel_.longTextOut);
    // The rest of a long text comes only through the channel.
    TypedValueNode* list = nullptr;
    EXPECT_EQ(-1, ChannelReadValueList(channel_, &list));
    EXPECT_EQ(nullptr, list);

    TypedValueListFree(inlineText);
    TypedValueListFree(longText);
}

// 490 characters would be short enough for an inline text in record 0, but after a real the value
// starts at byte 30 and would run to byte 520. The writer returns -1 and leaves the marker in the
// record where the text would have begun.
TEST_F(ChannelTest, ATextThatNoLongerFitsMarksTheContinuation) {
    TypedValueNode* real = Node(5001, [](TypedValueData& v) { v.real = 1; });
    TypedValueNode* text = TextNode(5005, std::string(490, 'c'));
    ASSERT_EQ(1, ChannelPutValue(channel_, real));
    EXPECT_EQ(-1, ChannelPutValue(channel_, text));
    EXPECT_EQ(kChannelTypeContinuation, ChannelRecordType(channel_, 1));
    TypedValueListFree(real);
    TypedValueListFree(text);
}

TEST_F(ChannelTest, NineteenRecordsFillTheBuffer) {
    TypedValueNode* value = Node(5003, [](TypedValueData& v) { v.int16 = 1; });
    for (int i = 0; i < kChannelRecordCount; ++i) ASSERT_EQ(3, ChannelPutValue(channel_, value)) << i;
    EXPECT_EQ(-1, ChannelPutValue(channel_, value));
    // The end record needs a free record like any value, so a full buffer refuses it too.
    EXPECT_EQ(-1, ChannelPutValue(channel_, nullptr));
    EXPECT_EQ(-1, ChannelPopRecord(channel_)) << "the cursor stands past record 18";
    TypedValueListFree(value);
}

// A text sent as type 25 must come back under the code of the kind named in the record, such as
// 1000 for 0x5000 | 0, so that the long form stays invisible to users of the list.
TEST_F(ChannelTest, AnAssembledLongTextKeepsItsSourceKind) {
    struct Case {
        int source;
        int code;
    };
    EchoPeer peer;  // acknowledges the end of the text
    for (const Case c : {Case{5, 5005}, Case{0x1000 | 1, 1}, Case{0x5000 | 0, 1000}}) {
        SCOPED_TRACE(c.source);
        ChannelReset(channel_);
        // A text that ends before record 1, so that the list's end can follow it in this buffer.
        const std::string text = "fourteen chars";
        // The text starts at byte 12 and its 14 characters end before byte 26, which leaves record
        // 1, from byte 28, free for the end.
        Record(0, 25);
        ChannelPut32(channel_, ChannelValueOffset(0), static_cast<std::int32_t>(text.size()));
        ChannelPut32(channel_, ChannelValueOffset(0) + 4, c.source);
        std::memcpy(channel_.buffer + 12, text.data(), text.size());
        Record(1, 0);

        TypedValueNode* list = nullptr;
        ASSERT_EQ(100, ChannelReadValueList(channel_, &list));
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(c.code, list->item.code) << "never 5026";
        EXPECT_EQ(text, list->item.value.text);
        EXPECT_EQ(nullptr, channel_.longTextIn) << "the list took the text over";
        // Assembly rewrites the type from 25 to 26 in place, which marks the record as one whose
        // text has been gathered.
        EXPECT_EQ(26, ChannelRecordType(channel_, 0));
        TypedValueListFree(list);
    }
}

TEST_F(ChannelTest, ALongTextAssemblesFromItsPiecesAndAcknowledgesTheEnd) {
    EchoPeer peer;  // answers a request for the next piece with the same bytes again
    // 495 characters fit the first piece, so only the closing -4 is sent. 496 leave one character
    // over, which takes a -11 request before the -4.
    for (std::size_t length : {std::size_t{495}, std::size_t{496}}) {
        SCOPED_TRACE(length);
        ChannelReset(channel_);
        EchoPeer::ops().clear();
        Record(0, 25);
        ChannelPut32(channel_, ChannelValueOffset(0), static_cast<std::int32_t>(length));
        ChannelPut32(channel_, ChannelValueOffset(0) + 4, 5);
        // With one letter throughout, the repeated bytes from the peer serve as a valid next
        // piece, and the result can be compared with a plain run of that letter.
        std::memset(channel_.buffer + 12, 'p', 495);
        EXPECT_EQ(0, ChannelPopRecord(channel_));
        EXPECT_EQ(1, channel_.cursor);
        const std::vector<int> ops = length > kChannelLongTextPiece ? std::vector<int>{-11, -4} : std::vector<int>{-4};
        EXPECT_EQ(ops, EchoPeer::ops()) << "the further pieces come through the channel";
        TypedValue value;
        EXPECT_EQ(26, ChannelRecordToValue(channel_, 0, &value));
        EXPECT_EQ(5005, value.code);
        EXPECT_EQ(std::string(length, 'p'), value.value.text);
    }
}

// A session that keeps reading long texts the peer cuts off (each claims the longest length, so its text
// gets a block of its own, freed when the peer stops answering) gives back everything each one took and
// takes no new address space for the next: the peer's probe region, made while the text's block is live,
// lies at the same place every time instead of walking down the address space.
TEST_F(ChannelTest, LongTextsThePeerCutsOffTakeNothingAndNoFreshAddresses) {
    // The hook captures nothing, so it reports through statics; they are set again on each run of
    // the test.
    static std::uintptr_t lowest, highest;
    lowest = UINTPTR_MAX;
    highest = 0;
    ChannelTransportHooks hooks{};
    hooks.exchange = [](std::uint8_t*) {
        void* probe = MemRegionCreate(kRegionCommitUnit, 0);
        if (probe) {
            const auto at = reinterpret_cast<std::uintptr_t>(probe);
            lowest = std::min(lowest, at);
            highest = std::max(highest, at);
            MemRegionRelease(probe);
        }
        return 0;  // the peer is gone
    };
    const ChannelTransportHooks old = ChannelTransportHooksSet(hooks);
    const std::size_t regionsBefore = MemRegionCount();
    const std::ptrdiff_t committedBefore = PoolInfo(DefaultPoolInit());
    for (int round = 0; round < 24; ++round) {
        ChannelReset(channel_);
        Record(0, 25);
        ChannelPut32(channel_, ChannelValueOffset(0), kChannelLongTextMax);
        ChannelPut32(channel_, ChannelValueOffset(0) + 4, 5);
        TypedValueNode* list = nullptr;
        ASSERT_EQ(-1, ChannelReadValueList(channel_, &list));
        // The partly gathered text must be gone as soon as the read fails, not only at the next
        // reset.
        ASSERT_EQ(nullptr, channel_.longTextIn);
    }
    ChannelTransportHooksSet(old);
    EXPECT_EQ(regionsBefore, MemRegionCount());
    EXPECT_EQ(committedBefore, PoolInfo(DefaultPoolInit()));
    // Shows that a probe was really made. Otherwise highest - lowest would be 0 - UINTPTR_MAX,
    // which wraps to 1 and would pass the limit below.
    ASSERT_NE(0u, highest);
    const std::size_t oneText = static_cast<std::size_t>(kChannelLongTextMax) + 2 * kRegionGranularity;
    // The spread may reach two text blocks, whereas 24 rounds that each took fresh addresses would
    // spread over about 23.
    EXPECT_LE(highest - lowest, 2 * oneText) << "the texts walked " << (highest - lowest) / oneText << " blocks";
}

// ---- Damaged buffers -----------------------------------------------------------------------------------

TEST_F(ChannelTest, DamagedBuffersAnswerMinusOneAndLeakNothing) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and get the fixture as an
        // argument.
        void (*damage)(ChannelTest&);
    };
    const Case cases[] = {
        {"a text without its terminator",
         [](ChannelTest& t) {
             // The fill runs to the end of the buffer and wipes out the end record at 3 as well,
             // so no zero byte is left to stop the text.
             std::memset(t.channel_.buffer + ChannelValueOffset(2), 'z',
                         kChannelBufferSize - ChannelValueOffset(2));
             t.Record(2, 5, {'z'});
         }},
        {"a group text without its terminator in the last record",
         [](ChannelTest& t) {
             // Valid shorts in records 2 to 17 replace the end record at 3 and lead the reader as
             // far as record 18, the last one.
             for (int i = 2; i < 18; ++i) t.Record(i, 3, {1, 0});
             std::memset(t.channel_.buffer + ChannelValueOffset(18), 'z',
                         kChannelBufferSize - ChannelValueOffset(18));
             t.Record(18, 0x1000 | 1, {'z'});
         }},
        {"a chunk past the end",
         [](ChannelTest& t) {
             // The count is 0x01FF, or 511 bytes. They would start at byte 58, far too late to fit
             // into the buffer.
             t.Record(2, 0x1000 | 310, {0xFF, 0x01});
         }},
        {"a chunk of negative count",
         [](ChannelTest& t) {
             // 0xFFFF is -1 as a signed count, which has to be refused before it is used as a
             // size.
             t.Record(2, 0x5000 | 4, {0xFF, 0xFF});
         }},
        {"an unknown type", [](ChannelTest& t) { t.Record(2, 4); }},
        {"a negative type", [](ChannelTest& t) { t.Record(2, -5); }},
        {"a continuation marker", [](ChannelTest& t) { t.Record(2, 13); }},
        {"a long text without its text",
         [](ChannelTest& t) {
             // Type 26 claims a text already gathered, but the channel holds none in longTextIn.
             t.Record(2, 26, {0, 0, 0, 0, 5, 0, 0, 0});
         }},
        {"a long text of negative length",
         [](ChannelTest& t) {
             t.Record(2, 25, {0xFF, 0xFF, 0xFF, 0xFF, 5});
         }},
        {"no end record",
         [](ChannelTest& t) {
             for (int i = 2; i < kChannelRecordCount; ++i) t.Record(i, 3, {1, 0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelClear(channel_);
        // Two good texts stand before the damage, so the reader already owns nodes and copies when
        // it fails. It must free them itself, as the caller gets only a null list; the count in
        // TearDown checks this.
        TextRecord(0, 0x1000 | 1, "text of the run");
        TextRecord(1, 5, "plain");
        Record(3, 0);
        // The damage is done last because several cases overwrite the end record just written.
        c.damage(*this);
        // Starts as a pointer that is not null and not a node, so the check below proves that a
        // failed read sets it to null.
        TypedValueNode* list = reinterpret_cast<TypedValueNode*>(this);
        EXPECT_EQ(-1, ChannelReadValueList(channel_, &list));
        EXPECT_EQ(nullptr, list);
    }
}

TEST_F(ChannelTest, RecordToValueReadsInPlace) {
    TextRecord(0, 5, "in place");
    TypedValue value;
    EXPECT_EQ(5, ChannelRecordToValue(channel_, 0, &value));
    EXPECT_EQ(5005, value.code);
    // The text points into the channel's buffer, so it must not be freed and holds only while the
    // buffer is unchanged. ChannelReadValueList, by contrast, hands out copies.
    EXPECT_EQ(reinterpret_cast<char*>(channel_.buffer + ChannelValueOffset(0)), value.value.text);
    Record(1, 8);
    EXPECT_EQ(0, ChannelRecordToValue(channel_, 1, &value));
    EXPECT_EQ(5000, value.code);
    // Valid indexes run from 0 to 18; one past either end gives -1, which differs from the 0 for a
    // record without a value.
    EXPECT_EQ(-1, ChannelRecordToValue(channel_, 19, &value));
    EXPECT_EQ(-1, ChannelRecordToValue(channel_, -1, &value));
}

// A cleared channel reads as an end record at 0. That is a success with status 100 and a null
// list, so callers must tell it from a failure by the status.
TEST_F(ChannelTest, AnEmptyListReadsAsNothing) {
    TypedValueNode* list = reinterpret_cast<TypedValueNode*>(this);
    EXPECT_EQ(100, ChannelReadValueList(channel_, &list));
    EXPECT_EQ(nullptr, list);
    // Unlike a group run, the value list steps over the end record.
    EXPECT_EQ(1, channel_.cursor);
}

// ---- Freeing lists -------------------------------------------------------------------------------------

TEST_F(ChannelTest, ListFreeReleasesWhatEachShapeOwns) {
    // Texts of code 0 and chunks of 1310-1319 are owned like their neighbours.
    TypedValueNode* list = TextNode(0, "LINE");
    // Points at the link to fill next, so each loop can append a node without searching for the
    // end of the list.
    TypedValueNode** tail = &list->next;
    for (int code : {1, 105, 300, 1000, 1005, -4, 5005}) {
        *tail = TextNode(code, "t");
        tail = &(*tail)->next;
    }
    for (int code : {310, 1004, 1310}) {
        TypedValueNode* chunk = TypedValueNodeAlloc(code);
        chunk->item.value.chunk.count = 2;
        chunk->item.value.chunk.bytes = static_cast<std::uint8_t*>(MemAlloc(2));
        *tail = chunk;
        tail = &chunk->next;
    }
    // One or more codes for each shape that owns no memory: point, real, short, long, name and no
    // value, then plain and negative 5000 codes.
    for (int code : {10, 40, 62, 90, 330, -1, -3, 5001, 5006, -5010}) {
        *tail = TypedValueNodeAlloc(code);
        (*tail)->item.value.int32 = 12345;  // a value that is no pointer
        tail = &(*tail)->next;
    }
    EXPECT_EQ(100, TypedValueListFree(list));
    EXPECT_EQ(100, TypedValueListFree(nullptr));
}

// TypedValueNodeFree releases the node alone, which lets a caller take over the text. The pointer
// has to be fetched before the node is freed, and the caller then frees the text.
TEST_F(ChannelTest, NodeFreeLeavesWhatTheNodeOwns) {
    TypedValueNode* node = TextNode(5005, "kept");
    char* text = node->item.value.text;
    TypedValueNodeFree(node);
    EXPECT_STREQ("kept", text);
    MemFree(text);
}

}  // namespace
}  // namespace drafter
