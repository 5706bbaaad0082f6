// The typed-value filers: the list reader's items, end and search; the writer's header reordering in list
// and channel mode, its channel records and its list values.
#include "editing/typed_value_filers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/handle_node.h"
#include "database/core/open_helpers.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "input/channel_filer.h"
#include "input/request_channel.h"

namespace drafter {
namespace {

// ---- Lists made by the tests ------------------------------------------------------------------------------

struct ListBuilder {
    // tail points at the link the next node goes into: head while the list is empty, then the next
    // field of the last node. Because it can point into the builder itself, a copied builder would
    // append to the original's list.
    TypedValueNode* head = nullptr;
    TypedValueNode** tail = &head;
    // The builder owns its nodes, so a reader on head must not be used after the builder is gone.
    ~ListBuilder() { TypedValueFilerListFree(head); }
    TypedValueNode* Add(int code) {
        // Appends in constant time through tail. The value is left for the caller to fill, and the
        // walk in CodesOf relies on the new node's next being null.
        TypedValueNode* node = TypedValueFilerNodeAlloc(code);
        *tail = node;
        tail = &node->next;
        return node;
    }
    ListBuilder& Text(int code, const char* text) {
        TypedValueNode* node = Add(code);
        // The node gets its own allocated copy, since the list is freed as a whole and must not
        // hold a pointer to a literal.
        node->item.value.text = static_cast<char*>(MemAlloc(std::strlen(text) + 1));
        std::strcpy(node->item.value.text, text);
        return *this;
    }
    ListBuilder& Short(int code, int value) {
        Add(code)->item.value.int16 = static_cast<std::int16_t>(value);
        return *this;
    }
    ListBuilder& Real(int code, double value) {
        Add(code)->item.value.real = value;
        return *this;
    }
    // A reference or name: the id with its seal (a forged seal when asked).
    ListBuilder& Name(int code, ObjectId id, bool forged = false) {
        // The name is an id with a check word that EntityRefSeal computes. Flipping bits of the
        // finished check gives a name that still has its id but no longer passes as sealed.
        EntityName name{static_cast<std::uint32_t>(id), 0};
        EntityRefSeal(&name);
        if (forged) name.check ^= 0x5A5A;
        TypedValueNode* node = Add(code);
        // The id goes into bytes 0 to 3 of the value and the check into bytes 4 to 7, the layout
        // nameOf reads back in the writer test.
        std::memcpy(node->item.value.bytes, &name.id, 4);
        std::memcpy(node->item.value.bytes + 4, &name.check, 4);
        return *this;
    }
    ListBuilder& Chunk(int code, int count, const std::vector<std::uint8_t>& bytes) {
        TypedValueNode* node = Add(code);
        // The count is given apart from the bytes, so a test can build a chunk whose count does
        // not match its data, such as -4 with a single byte.
        node->item.value.chunk.count = static_cast<std::int16_t>(count);
        // The extra byte keeps the request above zero for an empty vector. The copy is skipped
        // then as well, because data() of an empty vector may be null and memcpy does not accept
        // null even for length 0.
        node->item.value.chunk.bytes = static_cast<std::uint8_t*>(MemAlloc(bytes.size() + 1));
        if (!bytes.empty()) std::memcpy(node->item.value.chunk.bytes, bytes.data(), bytes.size());
        return *this;
    }
};

std::vector<int> CodesOf(const TypedValueNode* list) {
    std::vector<int> codes;
    for (; list; list = list->next) codes.push_back(list->item.code);
    return codes;
}

// ---- The reader -------------------------------------------------------------------------------------------

TEST(TypedValueListReaderTest, DeliversItemsThenAHeldBackEndItemWithStatus41Once) {
    ListBuilder list;
    list.Short(70, 4).Real(40, 2.5);
    TypedValueListReader reader(list.head);
    reader.SetStopAtMarkers(0);
    TypedValueNode item{};
    ASSERT_EQ(kStatusOk, reader.ReadNext(&item));
    EXPECT_EQ(70, item.item.code);
    EXPECT_EQ(4, item.item.value.int16);
    // Put back: the same item once more.
    ASSERT_EQ(kStatusOk, reader.PushBack());
    ASSERT_EQ(kStatusOk, reader.ReadNext(&item));
    EXPECT_EQ(70, item.item.code);
    ASSERT_EQ(kStatusOk, reader.ReadNext(&item));
    EXPECT_EQ(2.5, item.item.value.real);

    // Past the end: 41 with the end-of-list text, the end item (code 0, zero value) held back.
    EXPECT_EQ(kStatusEndOfData, reader.ReadNext(&item));
    EXPECT_STREQ("End of the value list.", reader.MessageText());
    EXPECT_EQ(kStatusEndOfData, reader.StatusWord());
    // Once the status is taken back, every later read meets the same end item again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Clearing the status lets the held-back end item out with an ok result. The read after it
        // runs into the end again and holds another one back, so the second round goes exactly
        // like the first.
        reader.ClearStatus();
        ASSERT_EQ(kStatusOk, reader.ReadNext(&item));
        EXPECT_EQ(0, item.item.code);
        EXPECT_EQ(nullptr, item.item.value.text);
        EXPECT_EQ(kStatusEndOfData, reader.ReadNext(&item));
    }
}

TEST(TypedValueListReaderTest, ObjectEndTestSeesTheEndOfTheList) {
    ListBuilder list;
    list.Short(70, 1);
    TypedValueListReader reader(list.head);
    TypedValueNode item{};
    ASSERT_EQ(kStatusOk, reader.ReadNext(&item));
    // The list has no group of code 0 after the 70; running out of items counts as the end of the
    // object too.
    EXPECT_EQ(1, reader.AtObjectEnd());
}

TEST(TypedValueListReaderTest, CopiesValuesByKind) {
    Handle64 handle{};
    handle.low = 0x2A5;
    char hex[kHandleHexSize];
    Handle64ToHex(handle, hex);
    // The checks below step through these nodes with node->next, so the order here and the order
    // of the checks belong together.
    ListBuilder list;
    list.Text(1, "words")
        .Name(330, 77)
        .Name(340, 78, /*forged=*/true)
        .Chunk(310, 3, {1, 2, 3})
        .Chunk(1004, -4, {9})
        .Chunk(1004, 0, {})
        .Text(1005, hex);
    TypedValueNode item{};
    const TypedValueNode* node = list.head;

    TypedValueListReader::ListItemCopy(node, &item);
    EXPECT_STREQ("words", item.item.value.text);
    EXPECT_NE(node->item.value.text, item.item.value.text);  // a copy of its own
    // The copy belongs to the item. It is freed before the next ListItemCopy overwrites the
    // pointer, which would leak it.
    GroupValueFree(&item);

    node = node->next;
    TypedValueListReader::ListItemCopy(node, &item);
    // The seal fits, so the eight bytes of the name come down to the plain id 77.
    EXPECT_EQ(77u, item.item.value.id);
    node = node->next;
    TypedValueListReader::ListItemCopy(node, &item);
    EXPECT_EQ(kNullObjectId, item.item.value.id) << "a reference whose seal fails copies no id";

    node = node->next;
    TypedValueListReader::ListItemCopy(node, &item);
    ASSERT_EQ(3, item.item.value.chunk.count);
    EXPECT_NE(node->item.value.chunk.bytes, item.item.value.chunk.bytes);
    EXPECT_EQ(3, item.item.value.chunk.bytes[2]);
    GroupValueFree(&item);
    // Covers the chunk with count -4 and the one with count 0. Both become an empty chunk with a
    // null pointer, so the byte 9 is not copied and there is nothing to free.
    for (int i = 0; i < 2; ++i) {
        node = node->next;
        TypedValueListReader::ListItemCopy(node, &item);
        EXPECT_EQ(0, item.item.value.chunk.count);
        EXPECT_EQ(nullptr, item.item.value.chunk.bytes);
    }

    node = node->next;
    TypedValueListReader::ListItemCopy(node, &item);
    // The text is the hex form of 0x2A5 made above; reading the item's handle bytes back gives the
    // same low word.
    EXPECT_EQ(0x2A5u, Handle64FromBytes(item.item.value.handle).low) << "a handle's text becomes its bytes";
}

TEST(TypedValueListReaderTest, FindItemLeavesTheCursorAndStopsAtStructure) {
    struct Case {
        const char* what;
        int stopCode;  // the code placed before the wanted one (0: none)
        int found;
    };
    const Case cases[] = {
        {"found", 70, 1}, {"past an object end", 0, 0}, {"past an application", 1001, 0}, {"past -3", -3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListBuilder list;
        // Each list is 62, one item in the middle, then 40. An ordinary 70 is passed over and 40
        // is found; a 0, 1001 or -3 ends the search, although a 40 follows.
        list.Short(62, 3);
        if (c.stopCode == 0) list.Text(0, "NEXT");
        if (c.stopCode == 1001) list.Text(1001, "APP");
        if (c.stopCode == -3) list.Add(-3);
        if (c.stopCode == 70) list.Short(70, 1);
        list.Real(40, 7.0);
        TypedValueListReader reader(list.head);
        TypedValueNode item{};
        EXPECT_EQ(c.found, reader.FindItem(40, &item));
        if (c.found) {
            EXPECT_EQ(7.0, item.item.value.real);
        }
        // Holds for a failed search as well as a successful one: FindItem looks ahead from the
        // cursor but does not move it.
        EXPECT_EQ(list.head, reader.Cursor());
    }
    ListBuilder list;
    list.Short(62, 3);
    // With a single 62 the search meets neither the code nor a stopping item, and must end cleanly
    // at the null link.
    TypedValueListReader reader(list.head);
    TypedValueNode item{};
    EXPECT_EQ(0, reader.FindItem(40, &item)) << "the end of the list";
}

TEST(TypedValueListReaderTest, PrescanGathersHeaderValuesAndRewinds) {
    ListBuilder list;
    // Layer, colour, elevation and thickness come from codes 8, 62, 38 and 39, which stand after
    // the name and the class texts.
    list.Name(-1, 5).Text(0, "LINE").Text(100, "DrEntity").Text(8, "WALLS").Short(62, 3).Real(38, 1.5).Real(39, 4.0);
    TypedValueListReader reader(list.head);
    EXPECT_EQ(kStatusOk, reader.TypedValueListPrescan());
    EXPECT_STREQ("WALLS", reader.Layer());
    EXPECT_EQ(3, reader.Color());
    EXPECT_EQ(1.5, reader.CapturedElevation());
    EXPECT_EQ(4.0, reader.CapturedThickness());
    EXPECT_EQ(0, reader.ReadHeader());
    // The prescan has walked the list, yet the cursor is at the head again, so an object can read
    // the same items in order afterwards.
    EXPECT_EQ(list.head, reader.Cursor());
    TypedValueNode item{};
    ASSERT_EQ(kStatusOk, reader.ReadNext(&item));
    EXPECT_EQ(-1, item.item.code) << "reading starts again at the head";
}

// ---- The writer's header reordering ------------------------------------------------------------------------

// One write of a sequence: t text, h handle, s short, r reference.
struct Write {
    int code;
    char kind;
};
// Plays a sequence into a writer in either mode. The values are fixed because the sequence tests
// compare codes and their order, not values.
void RunWrites(TypedValueWriter* writer, const std::vector<Write>& writes) {
    for (const Write& w : writes) {
        switch (w.kind) {
            case 'h': {
                Handle64 handle{};
                handle.low = 0x1F;
                writer->WriteGroupHandle(static_cast<std::int16_t>(w.code), &handle);
                break;
            }
            case 's':
                writer->WriteGroupInt16(static_cast<std::int16_t>(w.code), 1);
                break;
            case 'r': {
                // The id is a local passed by address, so it has to live until the call returns.
                const ObjectId id = 9;
                writer->WriteGroupId(static_cast<std::int16_t>(w.code), &id);
                break;
            }
            default:
                writer->WriteGroupText(static_cast<std::int16_t>(w.code), "x");
                break;
        }
    }
}

struct SequenceCase {
    const char* what;
    std::vector<Write> writes;
    std::vector<int> out;
};
// One table serves both modes. out holds bare codes: the list test puts -1 in front of them, and
// the channel test turns them into code words with an end record behind.
const std::vector<SequenceCase>& SequenceCases() {
    // In the third case 5 and 67 are held while 102, 330, 102 go out. The 100 shows that the
    // extension-dictionary group is over, so 5 is written before it; 67 waits longer and goes out
    // just before the 8. In the first case no 102 follows, so 5 keeps its place.
    static const std::vector<SequenceCase> cases = {
        {"0 then 5 then another code: the handle at once", {{0, 't'}, {5, 'h'}, {100, 't'}, {8, 't'}}, {0, 5, 100, 8}},
        {"0, 5 and the first entry: the handle after the extension-dictionary group",
         {{0, 't'}, {5, 'h'}, {102, 't'}, {330, 'r'}, {102, 't'}, {100, 't'}, {8, 't'}},
         {0, 102, 330, 102, 5, 100, 8}},
        {"67 early: held until its entry, just before the item that passes it",
         {{0, 't'}, {5, 'h'}, {67, 's'}, {102, 't'}, {330, 'r'}, {102, 't'}, {100, 't'}, {8, 't'}},
         {0, 102, 330, 102, 5, 100, 67, 8}},
        {"67 early, reordering ended at the first entry: the handle, then 67, nothing lost",
         {{0, 't'}, {5, 'h'}, {67, 's'}, {8, 't'}},
         {0, 5, 67, 8}},
        {"67 late: written where it stands", {{0, 't'}, {5, 'h'}, {100, 't'}, {8, 't'}, {67, 's'}}, {0, 5, 100, 8, 67}},
        {"finish without 5: nothing extra", {{0, 't'}, {100, 't'}, {8, 't'}}, {0, 100, 8}},
        {"finish with the handle and 67 held: both go out, handle first",
         {{0, 't'}, {5, 'h'}, {67, 's'}},
         {0, 5, 67}},
    };
    return cases;
}

TEST(TypedValueWriterTest, WriteSequencesInListMode) {
    for (const SequenceCase& c : SequenceCases()) {
        SCOPED_TRACE(c.what);
        // The argument picks the mode: 1 builds a list, 0 writes channel records.
        TypedValueWriter writer(1);
        writer.TypedValueWriterBegin(42);
        RunWrites(&writer, c.writes);
        // Finish has to come before the list is taken, because it writes whatever is still held,
        // as in the case that ends with both the handle and 67 waiting.
        ASSERT_EQ(kStatusOk, writer.TypedValueWriterFinish());
        TypedValueNode* list = writer.TypedValueWriterTakeList();
        // Begin puts the entity name, code -1, ahead of the written groups.
        std::vector<int> expected = {-1};
        expected.insert(expected.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(expected, CodesOf(list));
        // Taking the list hands it over: the writer has none left, and the test frees it.
        EXPECT_EQ(nullptr, writer.TypedValueWriterTakeList());
        TypedValueFilerListFree(list);
    }
}

TEST(TypedValueWriterTest, HoldingTheHandleMarksTheStatusRecordWritten) {
    TypedValueWriter writer(1);
    writer.TypedValueWriterBegin(1);
    ASSERT_NE(nullptr, writer.StatusRecord());
    // Cleared so that the flag found below can come from the handle write alone.
    writer.StatusRecord()->flags = 0;
    Handle64 handle{};
    handle.low = 3;
    writer.WriteGroupHandle(5, &handle);
    EXPECT_EQ(kFilerFlagPerObject, writer.StatusRecord()->flags & kFilerFlagPerObject);
    // The handle is held and not yet written out, yet the status record already carries the
    // per-object flag. Waiting for the real output would set it too late for code that looks in
    // between.
    EXPECT_EQ(0, writer.Reorder().position);
    EXPECT_EQ(1, writer.Reorder().heldHandle);
}

TEST(TypedValueWriterTest, ListValuesOfEveryWrite) {
    TypedValueWriter writer(1);
    writer.TypedValueWriterBegin(42);
    Handle64 handle{};
    handle.low = 0xABC;
    // Code 1005 is not the header's 5, so this handle is not held back and stands right after -1
    // in the list.
    writer.WriteGroupHandle(1005, &handle);
    const ObjectId id = 31;
    writer.WriteGroupId(340, &id);
    writer.WriteGroupInt32(90, -7);
    writer.WriteGroupReal(40, 0.25, -1);
    const double point[3] = {1, 2, 3};
    writer.WriteGroupPoint(10, point, -1);
    const double xy[2] = {4, 5};
    writer.WriteGroupPoint2(11, xy);
    std::uint8_t bytes[2] = {7, 8};
    const GroupChunk chunk{2, bytes};
    writer.WriteGroupChunk(310, &chunk);
    writer.WriteXdataStart();
    ASSERT_EQ(kStatusOk, writer.TypedValueWriterFinish());
    TypedValueNode* list = writer.TypedValueWriterTakeList();
    EXPECT_EQ((std::vector<int>{-1, 1005, 340, 90, 40, 10, 11, 310, -3}), CodesOf(list));

    // Rebuilds the name from the packed bytes, so that EntityRefCheck can test the seal and not
    // just the id.
    auto nameOf = [](const TypedValueNode* node) {
        EntityName name{};
        std::memcpy(&name.id, node->item.value.bytes, 4);
        std::memcpy(&name.check, node->item.value.bytes + 4, 4);
        return name;
    };
    const TypedValueNode* n = list;
    EntityName name = nameOf(n);
    EXPECT_EQ(42u, name.id);
    EXPECT_EQ(1, EntityRefCheck(&name)) << "the entity name is sealed";
    n = n->next;
    // A handle is stored in a list as hex text, the reverse of what ListItemCopy does with code
    // 1005.
    EXPECT_STREQ("ABC", n->item.value.text);
    n = n->next;
    name = nameOf(n);
    EXPECT_EQ(31u, name.id);
    EXPECT_EQ(1, EntityRefCheck(&name));
    n = n->next;
    EXPECT_EQ(-7, n->item.value.int32);
    n = n->next;
    EXPECT_EQ(0.25, n->item.value.real);
    n = n->next;
    EXPECT_EQ(3.0, n->item.value.point[2]);
    n = n->next;
    EXPECT_EQ(5.0, n->item.value.point[1]);
    // A two-dimensional point fills the same three-real value, with z set to 0 by the write.
    EXPECT_EQ(0.0, n->item.value.point[2]);
    n = n->next;
    ASSERT_EQ(2, n->item.value.chunk.count);
    EXPECT_EQ(8, n->item.value.chunk.bytes[1]);
    TypedValueFilerListFree(list);
}

// ---- Channel mode --------------------------------------------------------------------------------------

class ChannelWriterTest : public testing::Test {
protected:
    // The channel is one global object, so it is reset here and again in TearDown, and has to
    // count as connected before a writer uses it. sent_ is static too and would still hold the
    // exchanges of the previous test.
    void SetUp() override {
        ChannelReset(RequestChannelMain());
        RequestChannelMain().connected = 1;
        ChannelFilerHooksInstall();
        sent_.clear();
        ChannelTransportHooks hooks{};
        // Stands in for the other side of the channel. The lambda captures nothing and therefore
        // reaches just static data such as sent_. The buffer is copied before the reply overwrites
        // its first two bytes.
        hooks.exchange = [](std::uint8_t* buffer) {
            std::array<std::uint8_t, kChannelBufferSize> copy;
            std::memcpy(copy.data(), buffer, copy.size());
            sent_.push_back(copy);
            buffer[0] = 1;  // go on
            buffer[1] = 0;
            return 1;
        };
        ChannelTransportHooksSet(hooks);
    }
    // Removes the transport before the filer hooks, then resets the channel so that no records or
    // connection are left for other tests.
    void TearDown() override {
        ChannelTransportHooksSet({});
        ChannelFilerHooksRemove();
        ChannelReset(RequestChannelMain());
    }
    static RequestChannel& Ch() { return RequestChannelMain(); }
    // The cast through 16 unsigned bits keeps a word with its top bit set from turning negative as
    // an int.
    static int Type(int record) { return static_cast<std::uint16_t>(ChannelRecordType(Ch(), record)); }
    static std::string TextAt(int record) {
        return reinterpret_cast<const char*>(Ch().buffer + ChannelValueOffset(record));
    }
    // The type words from record 1 up to the end record.
    static std::vector<int> Words() {
        std::vector<int> words;
        for (int record = 1; record < kChannelRecordCount; ++record) {
            const int type = Type(record);
            words.push_back(type);
            if (type == 0) break;
        }
        return words;
    }
    static inline std::vector<std::array<std::uint8_t, kChannelBufferSize>> sent_;
};

TEST_F(ChannelWriterTest, WriteSequencesInChannelMode) {
    for (const SequenceCase& c : SequenceCases()) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty buffer, or its records would follow those of the case before.
        // The reset is followed by setting connected again, as in SetUp.
        ChannelReset(Ch());
        Ch().connected = 1;
        TypedValueWriter writer(0);
        writer.TypedValueWriterBegin(42);
        EXPECT_EQ(1, Ch().cursor) << "record 0 is the caller's";
        RunWrites(&writer, c.writes);
        ASSERT_EQ(kStatusOk, writer.TypedValueWriterFinish());
        // In channel mode the records are the output, so there is no list to take.
        EXPECT_EQ(nullptr, writer.TypedValueWriterTakeList());
        std::vector<int> expected;
        // For these small positive codes the word is the code plus 0x1000: 5 gives 0x1005 and 330,
        // which is 0x14A, gives 0x114A.
        for (const int code : c.out) expected.push_back(code | 0x1000);
        expected.push_back(0);  // the end record
        EXPECT_EQ(expected, Words());
    }
}

TEST_F(ChannelWriterTest, CodeWordsAndRecordValues) {
    TypedValueWriter writer(0);
    // Unlike TypedValueWriterBegin, this fills record 0 itself, with the id and, four bytes
    // further on, its check word.
    writer.TypedValueWriterBeginEntry(42);
    // Record 0 of an entry: the sealed name.
    EXPECT_EQ(6, Type(0));
    EntityName name{static_cast<std::uint32_t>(ChannelGet32(Ch(), ChannelValueOffset(0))),
                    static_cast<std::uint32_t>(ChannelGet32(Ch(), ChannelValueOffset(0) + 4))};
    EXPECT_EQ(42u, name.id);
    EXPECT_EQ(1, EntityRefCheck(&name));

    writer.WriteGroupText(1000, "ext");
    const double point[3] = {1, 2, 3};
    writer.WriteGroupPoint(10, point, -1);
    writer.WriteGroupPoint(1010, point, -1);
    writer.WriteXdataStart();
    const ObjectId id = 12;
    writer.WriteGroupId(-2, &id);
    writer.WriteGroupId(330, &id);
    std::uint8_t text[4] = {'a', 'p', 'p', 'x'};
    // Counts three of the four bytes, so the x must not show up in the text read back from record
    // 7.
    const GroupChunk asText{3, text};
    writer.WriteGroupChunk(1001, &asText);
    const GroupChunk chunk{4, text};
    writer.WriteGroupChunk(1004, &chunk);
    writer.WriteGroupInt32(90, 77);
    ASSERT_EQ(kStatusOk, writer.TypedValueWriterFinish());
    // The expected words show the scheme. Each starts from 0x1000; a point adds 0x2000; a code
    // from 1000 up adds 0x4000 and keeps its distance from 1000; a negative code adds 0x800 and
    // keeps its magnitude. So 1010 as a point is 0x1000 + 0x2000 + 0x4000 + 0xA = 0x700A, and -3
    // is 0x1803.
    EXPECT_EQ((std::vector<int>{0x5000, 0x300A, 0x700A, 0x1803, 0x1802, 0x114A, 0x5001, 0x5004, 0x105A, 0}), Words());
    EXPECT_EQ("ext", TextAt(1));
    // The z value is the third real of the point, 16 bytes into the value.
    EXPECT_EQ(3.0, ChannelGetReal(Ch(), ChannelValueOffset(2) + 16));
    // Record 6 is the 330 reference: the six writes after record 0 are 1000, 10, 1010, -3, -2 and
    // 330.
    EXPECT_EQ(12, ChannelGet32(Ch(), ChannelValueOffset(6)));
    EntityName ref{static_cast<std::uint32_t>(ChannelGet32(Ch(), ChannelValueOffset(6))),
                   static_cast<std::uint32_t>(ChannelGet32(Ch(), ChannelValueOffset(6) + 4))};
    EXPECT_EQ(1, EntityRefCheck(&ref));
    EXPECT_EQ("app", TextAt(7)) << "a 1001 chunk stands as an inline text";
    EXPECT_EQ(4, ChannelGet16(Ch(), ChannelValueOffset(8)));
    EXPECT_EQ(77, ChannelGet32(Ch(), ChannelValueOffset(9)));
    // All records fitted into the buffer, and finishing a writer does not itself trigger an
    // exchange.
    EXPECT_TRUE(sent_.empty());
}

TEST_F(ChannelWriterTest, ATextTooLongForTheBufferGoesAtOnceAsALongText) {
    TypedValueWriter writer(0);
    writer.TypedValueWriterBegin(42);
    // Leaves a record standing in the buffer, so the test can see that it is sent ahead of the
    // long text.
    writer.WriteGroupText(8, "LAYER");
    const std::string longText(700, 'q');
    writer.WriteGroupText(1, longText.c_str());
    ASSERT_EQ(kStatusOk, writer.Status());
    // The records standing went out first, then the long text's header and pieces.
    ASSERT_GE(sent_.size(), 2u);
    // sent_[0] is the buffer with the LAYER record, so the header is in sent_[1]. Loading it into
    // a local channel lets the usual accessors read it.
    RequestChannel header{};
    std::memcpy(header.buffer, sent_[1].data(), kChannelBufferSize);
    EXPECT_EQ(kChannelTypeLongTextHeader, ChannelRecordType(header, 0));
    EXPECT_EQ(700, ChannelGet32(header, ChannelValueOffset(0)));
    EXPECT_EQ(0x1001, ChannelGet32(header, ChannelValueOffset(0) + 4)) << "the header carries the code word";
    // The writer was given a pointer to the caller's text. Nothing may still refer to it after the
    // call, when the caller is free to release it.
    EXPECT_EQ(nullptr, Ch().longTextOut) << "sent while the text lives";
}

TEST(TypedValueWriterTest, AnObjectsReportBecomesTheStatusAndTheFirstStands) {
    TypedValueWriter writer(1);
    writer.TypedValueWriterBegin(1);
    // Report returns the status it was given, so an object can report and return in one statement.
    EXPECT_EQ(kStatusUnexpectedGroupCode, writer.Report(kStatusUnexpectedGroupCode, "%s", "x"));
    writer.Report(kStatusOutOfMemory, nullptr);
    // The later out-of-memory report does not replace the first status, and Finish passes the
    // first one on. ClearStatus is what makes the writer ok again.
    EXPECT_EQ(kStatusUnexpectedGroupCode, writer.TypedValueWriterFinish());
    writer.ClearStatus();
    EXPECT_EQ(kStatusOk, writer.Status());
}

TEST(TypedValueWriterChannelTest, WithoutTheChannelEveryWriteFails) {
    // Empty hooks leave channel mode with nothing to write through. The failed write must not pass
    // unnoticed: Finish has to return the error.
    TypedValueChannelHooksInstall({});
    TypedValueWriter writer(0);
    writer.TypedValueWriterBegin(1);
    writer.WriteGroupText(1, "x");
    EXPECT_NE(kStatusOk, writer.TypedValueWriterFinish());
}

}  // namespace
}  // namespace drafter
