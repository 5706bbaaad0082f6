// Tests of the writing side of the object filer: the packed writers, references, records written by
// DbObjectWriteRecord and read back by the reader, the stream operations and the section frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/filing/bit_stream.h"
#include "database/filing/object_reader.h"
#include "database/core/object_record.h"
#include "database/filing/ref_list.h"
#include "database/filing/section_frame.h"
#include "writer_test_support.h"

namespace drafter {
namespace object_writer_test {

using namespace writer_test_support;

// ---- Packed values: value against bits ----------------------------------------------------------------

// Each value is written after three bits "101", so that the forms are also checked off byte boundaries.
constexpr const char* kLead = "101";

// bits is the text expected after the lead: a two-bit form code, then the value's bytes with the
// low byte first.
struct ShortCase {
    std::int16_t value;
    const char* bits;
};

// Four forms are covered: 0 is the code 10 alone, 256 is 11 alone, 1 to 255 is 01 and one byte,
// and other values are 00 and two bytes. Negative values fall in the last group, so -256 (0xFF00)
// is written as 00, then 0x00, then 0xFF.
TEST(ObjectWriterPacked, ShortTakesTheShortestForm) {
    const ShortCase cases[] = {
        {0, "10"},
        {1,
         "01"
         "00000001"},
        {255,
         "01"
         "11111111"},
        {256, "11"},
        {257,
         "00"
         "00000001"
         "00000001"},
        {0x1234,
         "00"
         "00110100"
         "00010010"},
        {-1,
         "00"
         "11111111"
         "11111111"},
        {-256,
         "00"
         "00000000"
         "11111111"},
    };
    for (const ShortCase& c : cases) {
        BitStream s;
        ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 3, 1));
        // Bits are taken from the top of the byte, so the first three bits of 0xA0 (1010 0000)
        // give the lead 101. The form code then starts at bit 3.
        BitStreamWrite(&s, "\xA0", 3);
        ASSERT_EQ(kStatusOk, PackedPutShort(&s, c.value)) << c.value;
        EXPECT_EQ(std::string(kLead) + c.bits, BitsOf(&s)) << c.value;
        // The lead is not a packed value, so the reader has to start after it, on the form code
        // itself.
        ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, 3, kSeekFromStart));
        EXPECT_EQ(c.value, PackedGetShort(&s));
        // PackedGetShort returns the value and not a status, so a failed read would show only
        // here.
        EXPECT_EQ(kStatusOk, s.status);
    }
}

struct LongCase {
    std::uint32_t value;
    const char* bits;
};

// The forms match those of the short writer except that 256 has no code of its own: it costs 2 +
// 32 bits, where a short 256 costs only 2. Four bytes follow the code 00, low byte first, so
// 0x12345678 goes out as 78 56 34 12.
TEST(ObjectWriterPacked, LongTakesTheShortestForm) {
    const LongCase cases[] = {
        {0, "10"},
        {1,
         "01"
         "00000001"},
        {255,
         "01"
         "11111111"},
        // 256 has no short form of its own for 32-bit values.
        {256,
         "00"
         "00000000"
         "00000001"
         "00000000"
         "00000000"},
        {0x12345678,
         "00"
         "01111000"
         "01010110"
         "00110100"
         "00010010"},
        {0xFFFFFFFF,
         "00"
         "11111111"
         "11111111"
         "11111111"
         "11111111"},
    };
    for (const LongCase& c : cases) {
        BitStream s;
        ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 5, 1));
        BitStreamWrite(&s, "\xA0", 3);
        ASSERT_EQ(kStatusOk, PackedPutLong(&s, c.value)) << c.value;
        EXPECT_EQ(std::string(kLead) + c.bits, BitsOf(&s)) << c.value;
        ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, 3, kSeekFromStart));
        // The cast compares the values as 32-bit patterns, so 0xFFFFFFFF matches whether the
        // reader hands it back as signed or unsigned.
        EXPECT_EQ(c.value, static_cast<std::uint32_t>(PackedGetLong(&s)));
    }
}

// Only 0.0 and 1.0 have a two-bit form here; other values take the code 00 and their eight raw
// bytes. 1.0000000000000002 is the next double above 1.0, so it would come back changed if the
// writer compared with a tolerance.
TEST(ObjectWriterPacked, DoubleAndBit) {
    struct Case {
        double value;
        const char* prefix;
        // True when the eight raw bytes follow the prefix, which makes the value 66 bits long
        // instead of 2.
        bool rawBytes;
    };
    const Case cases[] = {
        {0.0, "10", false},
        {1.0, "01", false},
        {2.5, "00", true},
        {-1.0, "00", true},
        {1.0000000000000002, "00", true},
    };
    for (const Case& c : cases) {
        BitStream s;
        ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 4, 1));
        BitStreamWrite(&s, "\xA0", 3);
        ASSERT_EQ(kStatusOk, PackedPutDouble(&s, c.value));
        std::string expected = std::string(kLead) + c.prefix;
        if (c.rawBytes) {
            // The pattern is copied out with memcpy and split by shifts, so the expected bytes are
            // low byte first on any host. For 2.5, whose pattern is 0x4004000000000000, that gives
            // six zero bytes, then 0x04 and 0x40.
            std::uint64_t bits;
            std::memcpy(&bits, &c.value, sizeof bits);
            std::vector<std::uint8_t> le;
            for (int i = 0; i < 8; ++i) le.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
            expected += BitsOfBytes(le);
        }
        EXPECT_EQ(expected, BitsOf(&s)) << c.value;
        ASSERT_EQ(kStatusOk, BitStreamSeekBits(&s, 3, kSeekFromStart));
        EXPECT_EQ(c.value, PackedGetDouble(&s));
    }
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 4, 1));
    PackedPutBit(&s, 1);
    PackedPutBit(&s, 0);
    // A value other than 0 and 1 still takes one bit: 7 adds a single 1, and the stream ends up
    // three bits long.
    PackedPutBit(&s, 7);
    EXPECT_EQ("101", BitsOf(&s));
}

// A status once set acts as a latch: each writer hands it back and adds no bits. Callers can
// therefore write a run of values and check the status once at the end, as the filer tests below
// do.
TEST(ObjectWriterPacked, WritersChangeNothingOnceTheStatusIsSet) {
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 4, 1));
    PackedPutShort(&s, 7);
    const std::uint64_t bits = BitStreamLengthBits(&s);
    // The failure is set by hand after a good write, so the length compared at the end is not zero
    // and a writer that cleared the stream would be noticed too.
    s.status = kStatusIoError;
    EXPECT_EQ(kStatusIoError, PackedPutShort(&s, 300));
    EXPECT_EQ(kStatusIoError, PackedPutLong(&s, 0));
    EXPECT_EQ(kStatusIoError, PackedPutDouble(&s, 2.0));
    EXPECT_EQ(kStatusIoError, PackedPutBit(&s, 1));
    EXPECT_EQ(kStatusIoError, BitStreamPutRawLong(&s, 1));
    EXPECT_EQ(bits, BitStreamLengthBits(&s));
}

// ---- The filer's writers --------------------------------------------------------------------------------

using ObjectWriterFilerTest = WriterWorld;

// The stream holds no field names or types for these values, so the reads must follow the writes
// in exactly the same order. One value read with the wrong width would shift what comes after it,
// which is why the closing comparison of position and length matters as much as the single values.
TEST_F(ObjectWriterFilerTest, ValuesStringsAndHandlesReadBackThroughTheReader) {
    ObjectReader w(database_, nullptr);
    w.WriteInt16(-5);
    // 256 is the value with its own two-bit form, here taken through the unsigned pair of calls.
    w.WriteUInt16(256);
    w.WriteInt32(70000);
    w.WriteDouble(1.0);
    w.WriteBool(true);
    w.WriteByte(0xC3);
    w.WriteRawShort(0xBEEF);
    w.WriteRawLong(0xDEADBEEF);
    const std::uint8_t sixteen[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    w.WriteRaw16(sixteen);
    w.WritePoint2(Point2(1.5, -2.5));
    w.WritePoint3(Point3(0.0, 1.0, 3.25));
    w.WriteString("layer one");
    // A null string is accepted, and reads back as an empty string rather than as a null pointer.
    w.WriteString(nullptr);
    w.WriteHandle(H(0x1234));
    w.WriteHandle(H(0));
    const std::uint8_t blob[3] = {9, 8, 7};
    // The buffer type holds a non-const pointer, so the cast is needed to pass constant bytes for
    // writing.
    w.WriteCounted(CountedBuffer{3, const_cast<std::uint8_t*>(blob)});
    ASSERT_EQ(kStatusOk, w.Status());

    // Writing leaves the position at the end, so the stream must be rewound before the first read.
    ASSERT_EQ(kStatusOk, w.Rewind());
    std::int16_t s = 0;
    std::uint16_t us = 0;
    std::int32_t l = 0;
    double d = 0;
    bool b = false;
    std::uint8_t byte = 0;
    std::uint16_t rawShort = 0;
    std::uint32_t rawLong = 0;
    std::uint8_t back16[16] = {};
    Point2 p2(0, 0);
    Point3 p3;
    char* text = nullptr;
    char* empty = nullptr;
    Handle64 handle{}, zero{};
    CountedBuffer counted;
    w.ReadInt16(&s);
    w.ReadUInt16(&us);
    w.ReadInt32(&l);
    w.ReadDouble(&d);
    w.ReadBool(&b);
    w.ReadByte(&byte);
    w.ReadRawShort(&rawShort);
    w.ReadRawLong(&rawLong);
    w.ReadRaw16(back16);
    w.ReadPoint2(&p2);
    w.ReadPoint3(&p3);
    w.ReadString(&text);
    w.ReadString(&empty);
    w.ReadOwnHandle(&handle);
    w.ReadOwnHandle(&zero);
    ObjectFilerGetString(&w, &counted);
    ASSERT_EQ(kStatusOk, w.Status());
    EXPECT_EQ(-5, s);
    EXPECT_EQ(256, us);
    EXPECT_EQ(70000, l);
    EXPECT_EQ(1.0, d);
    EXPECT_TRUE(b);
    EXPECT_EQ(0xC3, byte);
    EXPECT_EQ(0xBEEF, rawShort);
    EXPECT_EQ(0xDEADBEEFu, rawLong);
    EXPECT_EQ(0, std::memcmp(sixteen, back16, 16));
    EXPECT_EQ(1.5, p2.x);
    EXPECT_EQ(-2.5, p2.y);
    EXPECT_EQ(3.25, p3.z);
    EXPECT_STREQ("layer one", text);
    EXPECT_STREQ("", empty);
    EXPECT_EQ(0x1234u, Handle64ToU64(handle));
    EXPECT_TRUE(Handle64IsNull(zero));
    ASSERT_EQ(3u, counted.count);
    EXPECT_EQ(0, std::memcmp(blob, counted.bytes, 3));
    // The whole stream was used, to the bit.
    EXPECT_EQ(w.LengthBits(), w.Position());
    // The reader allocates the strings and the counted bytes, and the caller owns them, the empty
    // string included. They have to go back through MemFree.
    MemFree(text);
    MemFree(empty);
    MemFree(counted.bytes);
}

// An ordinary error can be cleared by setting kStatusOk, after which writing works again. Out of
// memory cannot: neither kStatusOk nor a later error replaces it.
TEST_F(ObjectWriterFilerTest, SetStatusNeverReplacesOutOfMemory) {
    ObjectReader w(database_, nullptr);
    ObjectFilerSetStatus(&w, kStatusIoError);
    EXPECT_EQ(kStatusIoError, w.Status());
    EXPECT_EQ(kStatusIoError, w.WriteInt32(5));
    // The refused write left nothing behind, not even a form code.
    EXPECT_EQ(0u, w.LengthBits());
    ObjectFilerSetStatus(&w, kStatusOk);
    EXPECT_EQ(kStatusOk, w.WriteInt32(5));
    ObjectFilerSetStatus(&w, kStatusOutOfMemory);
    ObjectFilerSetStatus(&w, kStatusOk);
    EXPECT_EQ(kStatusOutOfMemory, w.Status());
    // The filer and its bit stream have to agree on the status, because the packed writers look at
    // the stream's own field.
    EXPECT_EQ(kStatusOutOfMemory, w.Stream().status);
    ObjectFilerSetStatus(&w, kStatusIoError);
    EXPECT_EQ(kStatusOutOfMemory, w.Status());
}

// The length is checked before anything is written: the stream stays at 0 bits, with no count and
// no partial text that a reader could trip over.
TEST_F(ObjectWriterFilerTest, AStringLongerThanTheCountCanSayIsRefused) {
    ObjectReader w(database_, nullptr);
    const std::string text(70000, 'a');
    EXPECT_EQ(kStatusValueOutOfRange, w.WriteString(text.c_str()));
    EXPECT_EQ(0u, w.LengthBits());
}

// ---- References: own handle, target, kind and erased state against bytes --------------------------------

struct RefCase {
    const char* what;
    std::uint64_t own;     // 0: no own node
    std::uint64_t target;  // 0: the null id
    // The kind is the code byte with an empty low half: 32 soft owner, 48 hard owner, 64 soft
    // pointer, 80 hard pointer, 96 soft relative, 112 hard relative.
    int kind;
    bool erased;
    bool skipErased;
    // The first byte has the form in its high half and the number of following bytes in its low
    // half; those bytes come high byte first. Thus 0x52 0x01 0x05 is a hard pointer with two
    // bytes, to handle 0x105.
    std::vector<std::uint8_t> bytes;
    bool readsNull;  // the reader gives the null id back
};

using ObjectWriterReferenceTest = WriterWorld;

// In these rows a relative kind is stored as a difference when that is not zero and is smaller
// than the target handle. From 0x10 to 0x2000 it is 0x1FF0, so B2 1F F0; from 0x200 to 0x100 it is
// 0x100, no smaller than the target, so the absolute 42 01 00. One up or down needs no bytes at
// all. The absolute fallback turns soft relative into soft pointer (0x4_) and hard relative into
// hard pointer (0x5_), so the relative kind is not kept.
TEST_F(ObjectWriterReferenceTest, ChoosesTheShortestFormAndReadsBackToTheSameId) {
    const RefCase cases[] = {
        {"hard relative, own + 1", 0x100, 0x101, 112, false, false, {0x70}, false},
        {"soft relative, own + 1", 0x100, 0x101, 96, false, false, {0x60}, false},
        {"soft relative, own - 1", 0x100, 0xFF, 96, false, false, {0x80}, false},
        {"hard relative, own - 1", 0x100, 0xFF, 112, false, false, {0x90}, false},
        {"soft relative, own - 5", 0x100, 0xFB, 96, false, false, {0xC1, 0x05}, false},
        {"hard relative, own + 5", 0x100, 0x105, 112, false, false, {0xB1, 0x05}, false},
        {"relative, difference of two bytes", 0x10, 0x2000, 112, false, false, {0xB2, 0x1F, 0xF0}, false},
        {"relative, far below: absolute", 0x100, 0x03, 96, false, false, {0x41, 0x03}, false},
        {"relative, as long as the handle: absolute",
         0x200,
         0x100,
         96,
         false,
         false,
         {0x42, 0x01, 0x00},
         false},
        {"relative to the own handle: absolute", 0x100, 0x100, 96, false, false, {0x42, 0x01, 0x00}, false},
        {"relative without own node: absolute", 0, 0x105, 112, false, false, {0x52, 0x01, 0x05}, false},
        {"hard pointer beside an own node", 0x100, 0x105, 80, false, false, {0x52, 0x01, 0x05}, false},
        {"soft owner", 0, 0x2A, 32, false, false, {0x21, 0x2A}, false},
        {"hard owner, five bytes",
         0,
         0x123456789A,
         48,
         false,
         false,
         {0x35, 0x12, 0x34, 0x56, 0x78, 0x9A},
         false},
        {"soft pointer", 0, 0x7, 64, false, false, {0x41, 0x07}, false},
        {"null soft relative", 0x100, 0, 96, false, false, {0x40}, true},
        {"null hard relative", 0x100, 0, 112, false, false, {0x50}, true},
        {"null hard owner", 0, 0, 48, false, false, {0x30}, true},
        {"erased, skipped: hard relative", 0x100, 0x101, 112, true, true, {0x50}, true},
        {"erased, skipped: soft owner", 0, 0x101, 32, true, true, {0x20}, true},
        {"erased, not skipped", 0x100, 0x101, 112, true, false, {0x70}, false},
    };
    for (const RefCase& c : cases) {
        SCOPED_TRACE(c.what);
        HandleNode* own = c.own ? Node(c.own) : nullptr;
        const ObjectId id = c.target ? Id(c.target) : kNullObjectId;
        if (c.target) {
            HandleNode* node = HandleNodeResolve(Node(c.target));
            // Several rows point at 0x101 with different erased states, so the flag is set or
            // cleared outright for each row instead of relying on what an earlier row left.
            node->flags = static_cast<std::uint16_t>(c.erased ? node->flags | kHandleNodeErased
                                                              : node->flags & ~kHandleNodeErased);
        }
        ObjectReader w(database_, nullptr);
        w.SetSkipErased(c.skipErased);
        // Starts at -1, which no row expects, so a write that leaves the count unset fails the
        // check.
        int count = -1;
        ASSERT_EQ(kStatusOk, ObjectFilerWriteReference(&w, &count, id, c.kind, 0, own));
        // The count covers the bytes after the code byte: 2 for B2 1F F0, and 0 for the single
        // byte 0x70.
        EXPECT_EQ(static_cast<int>(c.bytes.size()) - 1, count);
        EXPECT_EQ(c.bytes, BytesOf(&w.Stream()));

        // The landed reader: relative codes against the same own node.
        ASSERT_EQ(kStatusOk, w.Rewind());
        ObjectId back = 0xFFFFFFFF;
        // The reader must get the same own node as the writer, since C1 05 says only "five below":
        // from 0x100 that is 0xFB, from another node it would be another object.
        ASSERT_EQ(kStatusOk, w.ReadReference(&back, own));
        EXPECT_EQ(c.readsNull ? kNullObjectId : id, back);
        // The flag is cleared again after the checks, so an erased target does not outlast its
        // row. Rows with the null id have no target node to restore.
        if (c.target)
            HandleNodeResolve(Node(c.target))->flags &= static_cast<std::uint16_t>(~kHandleNodeErased);
    }
}

// Collecting and writing are separate switches. With collecting alone a reference goes both to the
// list and to the stream; with collect-only it goes to the list alone, and a list must exist for
// that.
TEST_F(ObjectWriterReferenceTest, CollectingRecordsPairsAndCollectOnlyWritesNothing) {
    const ObjectId a = Id(0x20);
    const ObjectId erased = Id(0x21);
    HandleNodeResolve(Node(0x21))->flags |= kHandleNodeErased;

    // Collect-only without a list refuses with 15.
    ObjectReader none(database_, nullptr);
    none.SetCollectOnly(1);
    EXPECT_EQ(kStatusNullArgument, none.WriteHardOwnerId(a));
    EXPECT_EQ(0u, none.LengthBits());

    ObjectReader w(database_, nullptr);
    w.CollectReferences(1);
    w.SetSkipErased(1);
    w.WriteSoftPointerId(a);  // collected and written
    w.SetCollectOnly(1);
    w.WriteHardOwnerId(erased);  // collected as null, not written
    // The own id 0x1F would allow the one-byte form for 0x20, but the list keeps the kind as asked
    // for, 96. The form is chosen only when bytes are written.
    w.WriteRelativeId(a, Id(0x1F));
    ASSERT_EQ(kStatusOk, w.Status());
    EXPECT_EQ((std::vector<std::uint8_t>{0x41, 0x20}), BytesOf(&w.Stream()));

    // Taking removes pairs in the order they were added, and the loop ends when the list has no
    // more to give. The erased target appears as the null id with its kind 48 kept, so it still
    // has its place in the sequence.
    std::vector<std::pair<ObjectId, int>> pairs;
    ObjectId id;
    int kind;
    while (RefListTake(w.ReferenceList(), &id, &kind) == kStatusOk) pairs.emplace_back(id, kind);
    EXPECT_EQ((std::vector<std::pair<ObjectId, int>>{{a, 64}, {kNullObjectId, 48}, {a, 96}}), pairs);
}

// This is the two-step use of the list: collect the references first, then write them together.
// The list holds only ids and kinds, so the own node is passed again to ObjectFilerWriteRefs,
// which works out the relative forms at that point.
TEST_F(ObjectWriterReferenceTest, WriteRefsWritesTheCollectedPairsRelativeToTheOwnNode) {
    ObjectReader w(database_, nullptr);
    // There is no list until collecting is switched on, and the call refuses instead of writing an
    // empty run.
    EXPECT_EQ(kStatusNullArgument, ObjectFilerWriteRefs(&w, Node(0x100)));
    w.CollectReferences(1);
    w.SetCollectOnly(1);
    w.WriteHardPointerId(Id(0x105));
    w.WriteHardRelativeId(Id(0x101), Id(0x100));
    w.WriteRelativeId(Id(0xFB), Id(0x100));
    EXPECT_EQ(0u, w.LengthBits());
    // Collect-only must be off before the list is written, because in that mode references do not
    // reach the stream.
    w.SetCollectOnly(0);
    ASSERT_EQ(kStatusOk, ObjectFilerWriteRefs(&w, Node(0x100)));
    // The bytes split into 52 01 05 for the hard pointer, which stays absolute even beside its own
    // node, 70 for own + 1, and C1 05 for own - 5.
    EXPECT_EQ((std::vector<std::uint8_t>{0x52, 0x01, 0x05, 0x70, 0xC1, 0x05}), BytesOf(&w.Stream()));
    // Written without collecting again.
    EXPECT_EQ(3u, RefListCount(w.ReferenceList()));
}

// ---- Records: DbObjectWriteRecord read back by ObjectReaderReadObject -----------------------------------

class ObjectWriterRecordTest : public WriterWorld {
protected:
    // DbObjectWriteRecord gets its writer through an installed maker. The setter returns the maker
    // it replaces, which is kept so that TearDown can put it back and other tests do not inherit
    // this one.
    void SetUp() override {
        WriterWorld::SetUp();
        previousMaker_ = ObjectRecordWriterMakerSet(&ObjectReaderMakeWriter);
    }
    void TearDown() override {
        ObjectRecordWriterMakerSet(previousMaker_);
        WriterWorld::TearDown();
    }
    // Writes the object's record, detaches the object and reads the record back into the same node.
    int RoundTrip(PayloadObject* object, PayloadImpl** outRead, std::size_t* outFileSize = nullptr) {
        CrcBytesFiler file;
        // The node is fetched while the object is still attached, since it is needed after Detach
        // as the place to read the record into.
        HandleNode* node = ObjectImpl(object)->Node();
        if (const int status = DbObjectWriteRecord(ObjectImpl(object), &file)) return status;
        if (outFileSize) *outFileSize = file.bytes.size();
        ObjectImpl(object)->Detach();
        ApiObject* read = nullptr;
        Handle64 handle{};
        // The status is held rather than returned at once, so the handle and position checks below
        // run for a failed read too. A failed write has already returned and leaves outRead
        // untouched, so callers start it at null.
        const int status = ObjectReaderReadObject(&read, node, &handle, database_, &file);
        if (read) Keep(read);
        EXPECT_EQ(Handle64ToU64(HandleNodeHandle(node)), Handle64ToU64(handle));
        // Every byte of the record was read.
        EXPECT_EQ(file.bytes.size(), file.position);
        *outRead = read ? static_cast<PayloadImpl*>(ObjectImpl(read)) : nullptr;
        return status;
    }
    ObjectRecordWriterMaker previousMaker_ = nullptr;
};

TEST_F(ObjectWriterRecordTest, ARecordReadsBackEqual) {
    PayloadObject* object = Attached(0x100);
    Payload& p = static_cast<PayloadImpl*>(ObjectImpl(object))->payload;
    p.s = 300;
    p.l = -7;
    p.d = 0.1;
    p.b = true;
    p.text = "WALLS";
    p.p3 = Point3(1.0, 0.0, -4.5);
    p.p2 = Point2(8.0, 9.0);
    p.hardOwner = Id(0x2000);
    p.softOwner = kNullObjectId;
    p.hardPointer = Id(0x7);
    p.softPointer = Id(0x100);  // its own id
    p.relative = Id(0x101);
    p.raw = 0x5A;
    // A copy, not a reference: p belongs to the object that RoundTrip detaches, and the comparison
    // must not depend on it afterwards.
    const Payload expected = p;

    PayloadImpl* read = nullptr;
    ASSERT_EQ(kStatusOk, RoundTrip(object, &read));
    ASSERT_NE(nullptr, read);
    EXPECT_TRUE(SamePayload(expected, read->payload));
    EXPECT_EQ(kNullObjectId, static_cast<ObjectId>(read->SlotWord(0)));
}

TEST_F(ObjectWriterRecordTest, ALargeRecordSpansPagesAndTakesTwoSizeWords) {
    PayloadObject* object = Attached(0x300);
    Payload& p = static_cast<PayloadImpl*>(ObjectImpl(object))->payload;
    // 40000 characters pass 0x8000 (32768), which is what forces the second size word. The size
    // check at the end allows for 4 bytes of size words and 2 of CRC on top of the data.
    p.text.assign(40000, 'q');
    // 0x300 - 0x2FB is 5, so this reference takes a difference byte rather than one of the
    // one-byte neighbour forms.
    p.relative = Id(0x2FB);
    const Payload expected = p;
    PayloadImpl* read = nullptr;
    std::size_t fileSize = 0;
    ASSERT_EQ(kStatusOk, RoundTrip(object, &read, &fileSize));
    ASSERT_NE(nullptr, read);
    EXPECT_TRUE(SamePayload(expected, read->payload));
    // Two size words, the data (more than 0x8000 bytes, over several pages), the CRC word.
    EXPECT_GT(fileSize, 0x8000u + 6);
}

// One writer is reused between records, so data, references or a status left from one record would
// spoil the next. Each round uses its own handle and value, which makes such a leftover visible.
TEST_F(ObjectWriterRecordTest, TheSharedWriterServesRecordAfterRecord) {
    for (std::uint64_t handle : {0x400u, 0x401u, 0x402u}) {
        PayloadObject* object = Attached(handle);
        Payload& p = static_cast<PayloadImpl*>(ObjectImpl(object))->payload;
        p.l = static_cast<std::int32_t>(handle);
        p.relative = Id(handle - 1);
        const Payload expected = p;
        PayloadImpl* read = nullptr;
        ASSERT_EQ(kStatusOk, RoundTrip(object, &read));
        EXPECT_TRUE(SamePayload(expected, read->payload)) << handle;
    }
}

// ---- Copies, the reference stream and trimming ---------------------------------------------------------

using ObjectWriterStreamTest = WriterWorld;

// Each reference comes out as its code byte with the length half cleared, then the object id in
// four bytes, low byte first: 31 42 becomes 30 and the id of 0x42. A null reference of length 0
// comes out as its code byte alone.
TEST_F(ObjectWriterStreamTest, ResolveRefStreamTurnsHandlesIntoIds) {
    ObjectReader w(database_, nullptr);
    w.WriteInt32(12345);  // data before the references
    const std::uint64_t start = w.Position();
    w.WriteHardOwnerId(Id(0x42));
    w.WriteSoftPointerId(kNullObjectId);
    // Written by hand, because the reference writers above give no such length. It resolves to
    // 0x40 followed by the null id in full, unlike the plain null before it.
    w.WriteByte(0x49);  // a length nibble above 8: no bytes follow
    w.WriteSoftOwnerId(Id(0x1234));
    ASSERT_EQ(kStatusOk, w.Status());
    // Resolving starts at this position and not at the current one, which is at the end. The
    // leading 12345 is therefore absent from the output.
    w.SetReferencePosition(start);

    BitStream target;
    ASSERT_EQ(kStatusOk, BitStreamInit(&target, nullptr, 16, 1));
    ASSERT_EQ(kStatusOk, ObjectFilerResolveRefStream(&w, &target));
    auto le = [](ObjectId id) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                                         static_cast<std::uint8_t>(id >> 16),
                                         static_cast<std::uint8_t>(id >> 24)};
    };
    std::vector<std::uint8_t> expected{0x30};
    for (auto b : le(Id(0x42))) expected.push_back(b);
    expected.push_back(0x40);
    expected.push_back(0x40);
    for (auto b : le(kNullObjectId)) expected.push_back(b);
    expected.push_back(0x20);
    for (auto b : le(Id(0x1234))) expected.push_back(b);
    EXPECT_EQ(expected, BytesOf(&target));

    // Without a database the first handle fails with 35.
    ObjectReader lone(nullptr, nullptr);
    // These two bytes are a well-formed hard owner reference to handle 0x42, so what fails is the
    // lookup of the handle and not the parsing.
    lone.WriteByte(0x31);
    lone.WriteByte(0x42);
    BitStream other;
    ASSERT_EQ(kStatusOk, BitStreamInit(&other, nullptr, 16, 1));
    EXPECT_EQ(kStatusNoDatabase, ObjectFilerResolveRefStream(&lone, &other));
}

// The single bit in front makes the data start at bit 1, off a byte boundary. 300 takes 18 bits
// and 2.0 takes 66, so exactly 84 bits are expected in the target.
TEST_F(ObjectWriterStreamTest, CopyDataBitsStopsWhereTheReferencesBegin) {
    ObjectReader w(database_, nullptr);
    w.WriteBool(true);
    const std::uint64_t dataStart = w.Position();
    w.WriteInt16(300);
    w.WriteDouble(2.0);
    const std::uint64_t refStart = w.Position();
    w.WriteHardOwnerId(Id(0x42));
    w.SetReferencePosition(refStart);
    const std::string all = BitsOf(&w.Stream());
    // The copy runs from the current position up to the reference position, so the stream has to
    // be moved back to where the data begins.
    ASSERT_EQ(kStatusOk, w.SeekBits(static_cast<std::int64_t>(dataStart), kSeekFromStart));
    BitStream target;
    ASSERT_EQ(kStatusOk, BitStreamInit(&target, nullptr, 8, 1));
    ASSERT_EQ(kStatusOk, w.CopyDataBitsTo(&target));
    EXPECT_EQ(all.substr(dataStart, refStart - dataStart), BitsOf(&target));
}

TEST_F(ObjectWriterStreamTest, CopyToWritesEveryUsedByteAndKeepsThePosition) {
    ObjectReader w(nullptr, nullptr);
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 9000; ++i) data.push_back(static_cast<std::uint8_t>(i * 7));
    w.WriteBytes(data.data(), data.size());
    w.WriteBool(true);  // a partly used last byte
    const std::uint64_t at = w.Position();
    CrcBytesFiler out;
    ASSERT_EQ(kStatusOk, ObjectFilerCopyTo(&w, &out));
    ASSERT_EQ(data.size() + 1, out.bytes.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.bytes.begin()));
    // The one bit set in the last byte is its top bit, and the seven unused bits go out as zeros.
    EXPECT_EQ(0x80, out.bytes.back());
    EXPECT_EQ(at, w.Position());
    // A stream cannot be copied onto itself. This is refused with a status, and the copy below
    // still gets as far as the failing target.
    EXPECT_EQ(kStatusBadSeekMode, ObjectFilerCopyTo(&w, &w));

    // A failing target's status is kept by the stream.
    CrcBytesFiler failing;
    failing.failAfter = 100;
    EXPECT_EQ(kStatusIoError, ObjectFilerCopyTo(&w, &failing));
    EXPECT_EQ(kStatusIoError, w.Status());
}

// The source is 8 + 12000 + 2 = 12010 bits long, as the bytes start at byte 1 after three bits and
// padding. The page sizes passed, 64, 100 and 32, differ so that source and target do not reach
// their page ends together.
TEST(ObjectWriterBitCopies, CopyBitsFromAndToMoveBitsAcrossPages) {
    BitStream source;
    ASSERT_EQ(kStatusOk, BitStreamInit(&source, nullptr, 64, 1));
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 1500; ++i) data.push_back(static_cast<std::uint8_t>(i * 13 + 1));
    BitStreamWrite(&source, "\xE0", 3);
    BitStreamWriteBytes(&source, data.data(), data.size());  // aligns: the writes start at byte 1
    BitStreamWrite(&source, "\xC0", 2);
    const std::string all = BitsOf(&source);

    BitStream target;
    ASSERT_EQ(kStatusOk, BitStreamInit(&target, nullptr, 100, 1));
    // One bit in front shifts the whole copy, so no source byte lands on a byte boundary of the
    // target.
    BitStreamWrite(&target, "\x80", 1);
    ASSERT_EQ(kStatusOk, BitStreamCopyBitsTo(&source, &target));
    EXPECT_EQ("1" + all, BitsOf(&target));

    // From the middle: 8 x 600 + 5 bits from bit 11.
    BitStream piece;
    ASSERT_EQ(kStatusOk, BitStreamInit(&piece, nullptr, 32, 1));
    ASSERT_EQ(kStatusOk, BitStreamSeekBits(&source, 11, kSeekFromStart));
    // This reads 4805 bits from bit 11, inside a byte, and leaves the source at bit 4816. Only
    // 7194 bits remain, so the request for 16000 that follows must run out of data.
    ASSERT_EQ(kStatusOk, BitStreamCopyBitsFrom(&piece, &source, 8 * 600 + 5));
    EXPECT_EQ(all.substr(11, 8 * 600 + 5), BitsOf(&piece));
    // Past the source's end: the source's failure becomes the target's status.
    EXPECT_EQ(kStatusEndOfData, BitStreamCopyBitsFrom(&piece, &source, 8 * 2000));
}

TEST(ObjectWriterBitTrim, TrimKeepsTheUsedBytesAndRefusesWritesUntilReset) {
    BitStream s;
    ASSERT_EQ(kStatusOk, BitStreamInit(&s, nullptr, 8, 1));
    std::vector<std::uint8_t> data(20);
    for (int i = 0; i < 20; ++i) data[i] = static_cast<std::uint8_t>(i + 1);
    BitStreamWriteBytes(&s, data.data(), data.size());
    // Going back to byte 2 puts the position on the first page. Of the three steps below, two pass
    // over the pages that hold data and the third adds an empty fourth.
    ASSERT_EQ(kStatusOk, BitStreamSeek(&s, 2, kSeekFromStart));
    // Pages past the data that a seek would have made are freed too.
    BitStreamNextWritePage(&s);
    BitStreamNextWritePage(&s);
    BitStreamNextWritePage(&s);
    ASSERT_EQ(4, s.pages.count);
    ASSERT_EQ(kStatusOk, BitStreamSeek(&s, 0, kSeekFromStart));

    // With 8 bytes to a page, 20 bytes need three pages, so trimming drops just the empty one.
    ASSERT_EQ(kStatusOk, BitStreamTrim(&s));
    EXPECT_EQ(3, s.pages.count);
    std::vector<std::uint8_t> back(20);
    ASSERT_EQ(kStatusOk, BitStreamReadBytes(&s, back.data(), back.size()));
    EXPECT_EQ(data, back);
    EXPECT_EQ(kStatusValueOutOfRange, BitStreamWriteBytes(&s, "x", 1));

    // Reset clears the status left by the refused write and allows writing again. The 17 bytes
    // then written need a third page once more, so storage must still grow after a trim.
    BitStreamReset(&s);
    ASSERT_EQ(kStatusOk, s.status);
    std::vector<std::uint8_t> more(17, 0x5A);
    ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&s, more.data(), more.size()));
    ASSERT_EQ(kStatusOk, BitStreamSeek(&s, 0, kSeekFromStart));
    std::vector<std::uint8_t> again(17);
    ASSERT_EQ(kStatusOk, BitStreamReadBytes(&s, again.data(), again.size()));
    EXPECT_EQ(more, again);
}

// ---- Section frame ---------------------------------------------------------------------------------------

using ObjectWriterSectionTest = WriterWorld;

// The expected frame is built by hand: 16 sentinel bytes, the body length in four bytes, the body,
// an optional CRC word and the sentinel inverted. Numbers are low byte first.
TEST_F(ObjectWriterSectionTest, FrameHoldsSentinelLengthBodyCrcAndComplement) {
    std::uint8_t sentinel[kSectionSentinelSize];
    // Each byte differs from the others, so a shifted or reordered sentinel cannot pass. The last
    // is 0x10 + 15 * 9 = 0x97, which makes the frame end in 0x68.
    for (std::size_t i = 0; i < kSectionSentinelSize; ++i)
        sentinel[i] = static_cast<std::uint8_t>(0x10 + i * 9);
    for (const int withCrc : {1, 0}) {
        SCOPED_TRACE(withCrc);
        ObjectReader body(nullptr, nullptr);
        body.WriteInt32(0x12345);
        body.WriteString("header");
        const std::vector<std::uint8_t> bytes = BytesOf(&body.Stream());
        CrcBytesFiler target;
        ASSERT_EQ(kStatusOk, FileSectionWrite(&body, &target, sentinel, withCrc, 1));

        std::vector<std::uint8_t> expected(sentinel, sentinel + kSectionSentinelSize);
        // The length counts the body alone, without itself, the CRC or the sentinels.
        const auto n = static_cast<std::uint32_t>(bytes.size());
        const std::vector<std::uint8_t> length{
            static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
        expected.insert(expected.end(), length.begin(), length.end());
        expected.insert(expected.end(), bytes.begin(), bytes.end());
        if (withCrc) {
            Crc16Register crc;
            Crc16Seed(&crc);
            // The CRC covers the length and the body, in that order, but neither sentinel.
            Crc16UpdateState(&crc, length.data(), length.size());
            Crc16UpdateState(&crc, bytes.data(), bytes.size());
            const std::uint16_t word = Crc16Value(crc);
            expected.push_back(static_cast<std::uint8_t>(word));
            expected.push_back(static_cast<std::uint8_t>(word >> 8));
        }
        for (std::uint8_t b : sentinel) expected.push_back(static_cast<std::uint8_t>(~b));
        EXPECT_EQ(expected, target.bytes);
        EXPECT_EQ(static_cast<std::uint8_t>(~sentinel[15]), target.bytes.back());
        // The target's running CRC must be off when the frame is done, or later writes to the same
        // target would still be counted in.
        EXPECT_EQ(0, target.StatusRecord()->crcOn);
    }
}

TEST_F(ObjectWriterSectionTest, AFailingTargetEndsTheFrameWithItsStatus) {
    std::uint8_t sentinel[kSectionSentinelSize] = {};
    ObjectReader body(nullptr, nullptr);
    body.WriteInt32(99);
    CrcBytesFiler target;
    // The 16 sentinel bytes fit, and the failure comes after two of the four length bytes, so the
    // frame is cut short before the body.
    target.failAfter = 18;  // inside the length
    EXPECT_EQ(kStatusIoError, FileSectionWrite(&body, &target, sentinel, 1, 0));
    // A null target is reported as such even though the call before it ended in an I/O error.
    EXPECT_EQ(kStatusNullArgument, FileSectionWrite(&body, nullptr, sentinel, 1, 0));
}

}  // namespace object_writer_test
}  // namespace drafter
