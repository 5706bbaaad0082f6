/*
 * Checks how database objects are filed: the sticky status and raw-byte defaults of the filer
 * base, the read helpers, the object header, growing id arrays and the stream filer. Byte-level
 * tests use an in-memory byte filer. Header tests use a scripted filer that tags each value with
 * its operation, so a read checks the order and type of the items as well as their values, and a
 * write yields a script that can be compared. One table of header scripts drives both directions.
 * Hooks are process-wide, so whoever installs one puts the old one back.
 */
#include "database/filing/filer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/filing/stream_filer.h"
#include "foundation/crc16.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "tests/database/bytes_filer.h"

namespace drafter {
namespace filer_test {
namespace {

using testing::ExitedWithCode;

// Gives a non-null address to use as the public object. It really points at an int, so it must not
// be dereferenced as an ApiObject, and each impl built here shares the same address.
ApiObject* FakePublic() {
    static int token;
    return reinterpret_cast<ApiObject*>(&token);
}

// ---- Test filers ---------------------------------------------------------------------------------------

// A filer without any store: every operation is the base default.
class NullFiler : public FilerBase {
public:
    // The kind is the one thing this class supplies, so whatever a test sees from it comes from
    // the base class.
    FilerKind Kind() const override { return kFilerKindNoOwner; }
};

// The operations the object header uses, as tags of a script.
enum class Op {
    kHardOwner,
    kSoftOwner,
    kHardPointer,
    kSoftPointer,
    kRelative,
    kBool,
    kByte,
    kCount,
    kInt32,
    kReactor
};

// The enumerator's value is the index into the table, so the names must stay in the order of Op. A
// new operation needs its name at the same position.
const char* OpName(Op op) {
    static const char* const names[] = {"hard owner", "soft owner", "hard pointer", "soft pointer",
                                        "relative",   "bool",       "byte",         "count",
                                        "int32",      "reactor"};
    return names[static_cast<int>(op)];
}

// One filed value with the operation that filed it. Ids, bools, counts and addresses are all
// widened to 64 bits, so one vector can hold a whole header, and comparing two vectors checks
// operation and value together.
struct Item {
    Op op;
    std::uint64_t value;
    bool operator==(const Item& other) const { return op == other.op && value == other.value; }
};

// Lets GoogleTest print items in readable form when two scripts differ, and is also used by the
// mismatch message in ScriptFiler. Values come out in decimal, so id 0x21 shows as 33.
std::ostream& operator<<(std::ostream& out, const Item& item) {
    return out << OpName(item.op) << " " << item.value;
}

// Turns an address into the value form of an Item. ReadReactor makes the reverse conversion, so a
// reactor's address survives a trip through a script.
std::uint64_t Word(const void* address) {
    return reinterpret_cast<std::uintptr_t>(address);
}

// Serves reads from a script of tagged values (a read of another operation than the next item's is a test
// failure and status 150; past the end, 41) and records writes as such a script.
class ScriptFiler : public FilerBase {
public:
    // The kind decides which header layout the code under test picks. A filer meant for writing is
    // built without a script, so that items ends up holding just what was written.
    explicit ScriptFiler(FilerKind kind, std::vector<Item> script = {})
        : items(std::move(script)), kind_(kind) {}
    FilerKind Kind() const override { return kind_; }

    // The id operations all carry the same type and differ just in their tag. That tag is what
    // reveals a header that files, say, a soft pointer where a hard owner belongs.
    int ReadHardOwnerId(ObjectId* out) override { return Take(Op::kHardOwner, out); }
    int WriteHardOwnerId(ObjectId id) override { return Put(Op::kHardOwner, id); }
    int ReadSoftOwnerId(ObjectId* out) override { return Take(Op::kSoftOwner, out); }
    int WriteSoftOwnerId(ObjectId id) override { return Put(Op::kSoftOwner, id); }
    int ReadHardPointerId(ObjectId* out) override { return Take(Op::kHardPointer, out); }
    int WriteHardPointerId(ObjectId id) override { return Put(Op::kHardPointer, id); }
    int ReadSoftPointerId(ObjectId* out) override { return Take(Op::kSoftPointer, out); }
    int WriteSoftPointerId(ObjectId id) override { return Put(Op::kSoftPointer, id); }
    int ReadRelativeId(ObjectId* out, ObjectId own) override {
        // The object's own id is not part of the script, so it is noted separately for tests to
        // check. It is recorded before Take runs, and so also when the read fails.
        ownIds.push_back(own);
        return Take(Op::kRelative, out);
    }
    int WriteRelativeId(ObjectId id, ObjectId own) override {
        ownIds.push_back(own);
        return Put(Op::kRelative, id);
    }
    int ReadBool(bool* out) override { return Take(Op::kBool, out); }
    int WriteBool(bool value) override { return Put(Op::kBool, value ? 1 : 0); }
    int ReadByte(std::uint8_t* out) override { return Take(Op::kByte, out); }
    int WriteByte(std::uint8_t value) override { return Put(Op::kByte, value); }
    int ReadCount(std::uint32_t* out) override { return Take(Op::kCount, out); }
    int WriteCount(std::uint32_t value) override { return Put(Op::kCount, value); }
    int ReadInt32(std::int32_t* out) override { return Take(Op::kInt32, out); }
    // The cast through the unsigned 32-bit type stops sign extension into the 64-bit value: -1 is
    // recorded as 0xFFFFFFFF, not as 0xFFFFFFFFFFFFFFFF.
    int WriteInt32(std::int32_t value) override { return Put(Op::kInt32, static_cast<std::uint32_t>(value)); }
    int ReadReactor(ObjectReactor** out) override {
        // Take converts with static_cast, which cannot make a pointer from an integer, so the
        // address is read into a local first. The caller's pointer is set after success alone,
        // like the other outputs.
        std::uintptr_t address = 0;
        const int status = Take(Op::kReactor, &address);
        if (status == kStatusOk) *out = reinterpret_cast<ObjectReactor*>(address);
        return status;
    }
    int WriteReactor(ObjectReactor* reactor) override { return Put(Op::kReactor, Word(reactor)); }

    // The script to read from, or the record of what was written. Writes append at the end and
    // leave the read position alone.
    std::vector<Item> items;
    // Index of the next item to read. It moves after a successful read alone, so comparing it with
    // the script's size shows whether a header consumed everything.
    std::size_t next = 0;
    std::vector<ObjectId> ownIds;

private:
    template <typename T>
    int Take(Op op, T* out) {
        // Both Take and Put honour the sticky status: after a failure nothing is read or recorded
        // until SetStatus clears it. That is how the tests see whether a reader stops at the first
        // failure.
        if (Status() != kStatusOk) return Status();
        if (next >= items.size()) {
            SetStatus(kStatusEndOfData);
            return Status();
        }
        // The failure is reported without ending the test, and the status is set so that the code
        // under test stops as it would on a real error. The output and the read position stay
        // untouched.
        if (items[next].op != op) {
            ADD_FAILURE() << "item " << next << ": read " << OpName(op) << ", script has " << items[next];
            SetStatus(kStatusFailed);
            return Status();
        }
        *out = static_cast<T>(items[next++].value);
        return kStatusOk;
    }
    int Put(Op op, std::uint64_t value) {
        if (Status() != kStatusOk) return Status();
        items.push_back({op, value});
        return kStatusOk;
    }

    FilerKind kind_;
};

// The ids the reactor list names, in order: transient reactors by address, persistent entries by id.
struct ReactorView {
    std::vector<std::uintptr_t> transient;
    std::vector<ObjectId> persistent;
};

// Splits the reactor list by what each entry answers as its persistent id: null counts as
// transient, anything else as persistent. Relative order is kept within each group. An object
// without a list gives an empty view.
ReactorView ViewReactors(const DbObjectImpl* impl) {
    ReactorView view;
    const ObjectReactorList* list = DbObjectGetReactorList(impl);
    for (int i = 0; list && i < list->Count(); ++i) {
        const ObjectId id = list->At(i)->PersistentReactorId();
        if (id == kNullObjectId) {
            view.transient.push_back(reinterpret_cast<std::uintptr_t>(list->At(i)));
        } else {
            view.persistent.push_back(id);
        }
    }
    return view;
}

// The two space block records the stand-in database reports to the header.
struct SpaceRecords {
    static inline ObjectId first = 0;
    static inline ObjectId second = 0;
    static inline ApiDatabase* askedFor = nullptr;
    static inline int asked = 0;
    // The hook is a plain function pointer without a context argument, so its answers and what it
    // was asked have to live in static members. SetUp resets them, which keeps one test's ids from
    // leaking into the next.
    static void Hook(ApiDatabase* database, ObjectId* outFirst, ObjectId* outSecond) {
        askedFor = database;
        ++asked;
        *outFirst = first;
        *outSecond = second;
    }
};

// Installs the space-record hook with two fixed ids and removes it again.
class FilerHeaderTest : public testing::Test {
protected:
    void SetUp() override {
        SpaceRecords::first = 0x501;
        SpaceRecords::second = 0x502;
        SpaceRecords::askedFor = nullptr;
        SpaceRecords::asked = 0;
        // The previous hook is kept so that TearDown can restore it, even when a test has
        // installed another one or none in the meantime.
        old_ = FilerSetSpaceBlockRecordsHook(&SpaceRecords::Hook);
        impl_ = new DbObjectImpl(FakePublic());
    }
    void TearDown() override {
        // The node is detached before the object is deleted. A test that gave the object a node
        // from its own handle table does this itself before it destroys that table.
        impl_->SetNode(nullptr);
        delete impl_;
        FilerSetSpaceBlockRecordsHook(old_);
    }
    // Adds the entity flag and keeps the others. In a file header this flag switches the owner
    // from a single relative id to two space bools, followed by an id when neither is true.
    void MakeEntity() { impl_->SetFlags(impl_->Flags() | kDbFlagEntity); }

    DbObjectImpl* impl_ = nullptr;
    FilerSpaceBlockRecordsHook old_ = nullptr;
};

// ---- Status record and base defaults
// ------------------------------------------------------------------------

int CodePageSeven() {
    return 7;
}

TEST(FilerBase, StatusRecordStartsGoodWithCurrentCodePage) {
    // The hook is in place just while the filer is constructed, so finding 7 afterwards shows that
    // the code page is taken at construction and then kept in the record.
    FilerCurrentCodePageHook old = FilerSetCurrentCodePageHook(&CodePageSeven);
    BytesFiler filer;
    FilerSetCurrentCodePageHook(old);
    const FilerStatusRecord* record = filer.StatusRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->status, 0);
    EXPECT_EQ(record->crcOn, 0);
    EXPECT_EQ(record->flags & (kFilerFlagHeader | kFilerFlagPerObject), 0u);
    EXPECT_EQ(record->codePage, 7);
    EXPECT_EQ(filer.Status(), kStatusOk);

    // Dirties the record first, so that the init below has something to clear. The flags hold bits
    // 0 and 1 plus 0x10, which is 0x13, and init must leave 0x10.
    filer.StatusRecord()->flags = kFilerFlagHeader | kFilerFlagPerObject | 0x10;
    filer.StatusRecord()->crcOn = 1;
    filer.SetStatus(53);
    FilerStatusInit(filer.StatusRecord());
    EXPECT_EQ(filer.Status(), kStatusOk);
    EXPECT_EQ(record->crcOn, 0);
    EXPECT_EQ(record->flags, 0x10u) << "only bits 0 and 1 are cleared";
    EXPECT_EQ(record->codePage, 0) << "no code-page query installed";
}

// Writes one value of each kind through the base defaults and reads them back in the same order.
// The bytes carry no type tags, so the read sequence below has to match the write sequence
// exactly.
TEST(FilerBase, DefaultsFileEveryValueThroughRawBytesAndReadItBack) {
    BytesFiler out;
    out.WriteInt8(-5);
    out.WriteInt16(-2);
    out.WriteUInt16(0xBEEF);
    out.WriteInt32(0x01020304);
    out.WriteCount(4000000000u);
    out.WriteByte(0xAB);
    out.WriteBool(true);
    out.WriteDouble(-1.25);
    out.WritePoint2(Point2(1.5, -2.5));
    out.WritePoint3(Point3(3, 4, 5));
    out.WriteHardOwnerId(11);
    out.WriteSoftOwnerId(12);
    out.WriteHardPointerId(13);
    out.WriteSoftPointerId(14);
    out.WriteRelativeId(15, 99);
    out.WriteString("abc");
    out.WriteString(nullptr);
    ASSERT_EQ(out.Status(), kStatusOk);

    // Little-endian layout of the 32-bit value (after int8, int16 and uint16: 5 bytes).
    ASSERT_GE(out.bytes.size(), 9u);
    // The low byte 0x04 of 0x01020304 comes first, at offset 1 + 2 + 2 = 5, and the high byte 0x01
    // comes last, at offset 8.
    EXPECT_EQ(out.bytes[5], 0x04);
    EXPECT_EQ(out.bytes[8], 0x01);
    // A string is a 16-bit length and its bytes, no terminator.
    const std::vector<std::uint8_t> tail(out.bytes.end() - 7, out.bytes.end());
    // The seven bytes are 2 + 3 for "abc" and 2 for the null string, which is filed as length
    // zero.
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{3, 0, 'a', 'b', 'c', 0, 0}));

    BytesFiler in;
    in.bytes = out.bytes;
    std::int8_t i8 = 0;
    std::int16_t i16 = 0;
    std::uint16_t u16 = 0;
    std::int32_t i32 = 0;
    std::uint32_t count = 0;
    std::uint8_t byte = 0;
    bool flag = false;
    double real = 0;
    Point2 p2;
    Point3 p3;
    ObjectId ids[5] = {};
    char* text = nullptr;
    char* empty = nullptr;
    in.ReadInt8(&i8);
    in.ReadInt16(&i16);
    in.ReadUInt16(&u16);
    in.ReadInt32(&i32);
    in.ReadCount(&count);
    in.ReadByte(&byte);
    in.ReadBool(&flag);
    in.ReadDouble(&real);
    in.ReadPoint2(&p2);
    in.ReadPoint3(&p3);
    in.ReadHardOwnerId(&ids[0]);
    in.ReadSoftOwnerId(&ids[1]);
    in.ReadHardPointerId(&ids[2]);
    in.ReadSoftPointerId(&ids[3]);
    // The own id 99 is the same as on the write side, since it is an input to the relative form in
    // both directions.
    in.ReadRelativeId(&ids[4], 99);
    in.ReadString(&text);
    in.ReadString(&empty);
    ASSERT_EQ(in.Status(), kStatusOk);
    // Ending exactly at the last byte shows that each read took as many bytes as its write had
    // produced.
    EXPECT_EQ(in.position, in.bytes.size());
    EXPECT_EQ(i8, -5);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i32, 0x01020304);
    EXPECT_EQ(count, 4000000000u);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_TRUE(flag);
    EXPECT_EQ(real, -1.25);
    EXPECT_EQ(p2.x, 1.5);
    EXPECT_EQ(p2.y, -2.5);
    EXPECT_EQ(p3.z, 5);
    EXPECT_EQ(std::vector<ObjectId>(ids, ids + 5), (std::vector<ObjectId>{11, 12, 13, 14, 15}));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    // A null string was written, but an empty one comes back: the two share the length zero. The
    // reader still allocates a buffer for it, which the caller releases with MemFree.
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    MemFree(text);
    MemFree(empty);
}

TEST(FilerBase, FirstFailureSticksAndLaterOperationsDoNothing) {
    BytesFiler filer;
    // Two bytes are too few for the four of an int32, but enough for the single byte asked for
    // next. The second failure therefore comes from the sticky status and not from a lack of data.
    filer.bytes = {1, 2};
    std::int32_t value = 77;
    EXPECT_EQ(filer.ReadInt32(&value), kStatusEndOfData);
    EXPECT_EQ(value, 77) << "a failed read leaves its output";
    std::uint8_t byte = 9;
    EXPECT_EQ(filer.ReadByte(&byte), kStatusEndOfData);
    EXPECT_EQ(byte, 9) << "the byte that is there is not read";
    EXPECT_EQ(filer.WriteInt32(5), kStatusEndOfData);
    EXPECT_EQ(filer.bytes.size(), 2u) << "nothing written";
    Point3 point(1, 2, 3);
    EXPECT_EQ(filer.ReadPoint3(&point), kStatusEndOfData);
    EXPECT_EQ(point.x, 1);

    filer.SetStatus(kStatusOk);
    EXPECT_EQ(filer.ReadByte(&byte), kStatusOk) << "set status clears it";
    // The value is the first byte of the store, so the failed int32 read did not use up the two
    // bytes that were there.
    EXPECT_EQ(byte, 1);
}

// The mode is checked before the store is needed: modes 0 and 2 get as far as the general failure,
// while 3 and -1 are refused as bad modes. Each case takes a new filer because the first status
// would otherwise stick.
TEST(FilerBase, FilerWithoutStoreFailsAndSeekChecksTheMode) {
    struct Case {
        int mode;
        int status;
    };
    for (const Case c : {Case{0, kStatusFailed}, Case{2, kStatusFailed}, Case{3, kStatusBadSeekMode},
                         Case{-1, kStatusBadSeekMode}}) {
        NullFiler filer;
        EXPECT_EQ(filer.Seek(0, c.mode), c.status) << "mode " << c.mode;
    }
    NullFiler filer;
    std::uint8_t byte = 0;
    // A transfer of zero bytes succeeds even without a store and leaves the status good, so the
    // failure in the next read is that read's own.
    EXPECT_EQ(filer.ReadBytes(&byte, 0), kStatusOk) << "nothing to transfer";
    ObjectReactor* reactor = nullptr;
    EXPECT_EQ(filer.ReadReactor(&reactor), kStatusFailed);
    EXPECT_EQ(filer.WriteByte(1), kStatusFailed) << "sticky";
    EXPECT_EQ(filer.HasMore(), 0);
}

// The length field has 16 bits, so 65535 is the largest length it can hold. The 70000 characters
// are refused before the length is written, which leaves no half-filed string behind.
TEST(FilerBase, StringLongerThan65535BytesIsRefused) {
    BytesFiler filer;
    std::string text(70000, 'x');
    EXPECT_EQ(filer.WriteString(text.c_str()), kStatusValueOutOfRange);
    EXPECT_TRUE(filer.bytes.empty());
}

// ---- Shared read helpers
// ------------------------------------------------------------------------------------

TEST(FilerGetString, ReplacesTheHolderAndReadsZeroLengthAsEmpty) {
    BytesFiler filer;
    // Two strings follow each other: length 0, then length 2 with "hi".
    filer.bytes = {0, 0, 2, 0, 'h', 'i'};
    // The holder starts with a buffer from MemAlloc because the helper takes over whatever the
    // holder has and puts a new buffer in its place. The last one is released with MemFree at the
    // end.
    char* holder = static_cast<char*>(MemAlloc(8));
    std::strcpy(holder, "old");
    ASSERT_EQ(FilerGetString(&filer, &holder), kStatusOk);
    ASSERT_NE(holder, nullptr);
    EXPECT_STREQ(holder, "");
    ASSERT_EQ(FilerGetString(&filer, &holder), kStatusOk);
    EXPECT_STREQ(holder, "hi");
    MemFree(holder);
}

TEST(FilerGetString, ShortTextLeavesAnEmptyHolderAndTheStatus) {
    BytesFiler filer;
    // The length promises five bytes and just two follow. The holder ends up with an empty string
    // and not the partial "ab", and the status tells the caller why.
    filer.bytes = {5, 0, 'a', 'b'};
    char* holder = nullptr;
    EXPECT_EQ(FilerGetString(&filer, &holder), kStatusEndOfData);
    ASSERT_NE(holder, nullptr);
    EXPECT_STREQ(holder, "");
    // A set status reads nothing and keeps the holder.
    char* before = holder;
    EXPECT_EQ(FilerGetString(&filer, &holder), kStatusEndOfData);
    EXPECT_EQ(holder, before);
    MemFree(holder);
}

// Text is still delivered when its code page cannot be loaded: the three bytes come back
// unconverted and the status stays good, so an unknown code page does not make the string
// unreadable.
TEST(FilerGetString, TextOfAnotherCodePageThatCannotBeLoadedIsKept) {
    BytesFiler filer;
    filer.bytes = {3, 0, 'c', 'a', 'f'};
    filer.StatusRecord()->codePage = 250;  // no such code page
    char* holder = nullptr;
    ASSERT_EQ(FilerGetString(&filer, &holder), kStatusOk);
    ASSERT_NE(holder, nullptr);
    EXPECT_STREQ(holder, "caf");
    MemFree(holder);
}

// The first byte gives the number of bytes that follow, highest first, so 3, 1, 2, 3 reads as
// 0x010203. Eight bytes fill the 64 bits, and a count of nine is refused.
TEST(FilerReadHandleBytes, CountAndMostSignificantBytesFirst) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int status;
        std::uint64_t handle;
    };
    const Case cases[] = {
        {{0}, kStatusOk, 0},
        {{3, 0x01, 0x02, 0x03}, kStatusOk, 0x010203},
        {{8, 1, 2, 3, 4, 5, 6, 7, 8}, kStatusOk, 0x0102030405060708},
        {{9, 1, 2, 3, 4, 5, 6, 7, 8, 9}, kStatusInvalidHandle, 0xDEAD},  // damaged: refused
        {{2, 0x01}, kStatusEndOfData, 0xDEAD},                           // short
    };
    for (const Case& c : cases) {
        BytesFiler filer;
        filer.bytes = c.bytes;
        // Preset to a value that none of the inputs encodes, so the two failing cases can show
        // that the handle is left as it was.
        Handle64 handle = Handle64FromU64(0xDEAD);
        EXPECT_EQ(FilerReadHandleBytes(&filer, &handle), c.status) << "count " << int{c.bytes[0]};
        EXPECT_EQ(Handle64ToU64(handle), c.handle) << "count " << int{c.bytes[0]};
    }
}

// The values cover zero, a one-byte handle, the first that needs two bytes, and the full eight
// bytes. ReadOwnHandle of the base reads the form that FilerWriteHandleBytes writes.
TEST(FilerReadHandleBytes, WriterTwinRoundTrips) {
    for (std::uint64_t value :
         {std::uint64_t{0}, std::uint64_t{0x7F}, std::uint64_t{0x100}, std::uint64_t{0xFFFFFFFFFFFFFFFF}}) {
        BytesFiler filer;
        ASSERT_EQ(FilerWriteHandleBytes(&filer, Handle64FromU64(value)), kStatusOk);
        Handle64 back{};
        ASSERT_EQ(filer.ReadOwnHandle(&back), kStatusOk);
        EXPECT_EQ(Handle64ToU64(back), value);
        EXPECT_EQ(filer.position, filer.bytes.size());
    }
}

TEST(FilerReadRaw, ByteAndLongOnlyWhileGood) {
    BytesFiler filer;
    // One byte, then the little-endian long 0x12345678, then a spare byte. The spare one is there
    // to be read, so the position staying at 1 + 4 = 5 shows that a bad status alone stops the
    // read.
    filer.bytes = {0x7F, 0x78, 0x56, 0x34, 0x12, 0x01};
    std::uint8_t byte = 0;
    std::int32_t value = 0;
    EXPECT_EQ(FilerReadByteRaw(&filer, &byte), kStatusOk);
    EXPECT_EQ(byte, 0x7F);
    EXPECT_EQ(FilerReadLongRaw(&filer, &value), kStatusOk);
    EXPECT_EQ(value, 0x12345678);
    filer.SetStatus(kStatusCrcMismatch);
    EXPECT_EQ(FilerReadByteRaw(&filer, &byte), kStatusCrcMismatch);
    EXPECT_EQ(filer.position, 5u);
}

// ---- Object header: reads per filer kind
// ---------------------------------------------------------------------

struct HeaderCase {
    // One header layout with its meaning. The script is the input when reading and the expected
    // output when writing; owner, persistent and extDict are the expected results when reading and
    // the object's state when writing.
    const char* name;
    FilerKind kind;
    bool entity;
    std::vector<Item> script;
    ObjectId owner;
    std::vector<ObjectId> persistent;
    ObjectId extDict;
};

// Each script runs in filing order: the full state's flags, the owner, the reactor counts, the
// reactors, and the extension dictionary as a hard owner. Just the full state has two counts,
// transient before persistent. Objects file a relative owner, while entities file two space bools
// and add the relative id if both are false. This holds for the file and full-state kinds; memory,
// undo and group code use a soft pointer, and the no-owner kind files no owner at all.
std::vector<HeaderCase> HeaderCases() {
    using enum Op;
    return {
        {"file, object: relative owner",
         kFilerKindFile,
         false,
         {{kRelative, 0x21}, {kCount, 1}, {kSoftPointer, 0x31}, {kHardOwner, 0x41}},
         0x21,
         {0x31},
         0x41},
        {"file, entity in first space",
         kFilerKindFile,
         true,
         {{kBool, 1}, {kBool, 0}, {kCount, 0}, {kHardOwner, 0}},
         0x501,
         {},
         0},
        {"file, entity in second space",
         kFilerKindFile,
         true,
         {{kBool, 0}, {kBool, 1}, {kCount, 0}, {kHardOwner, 0}},
         0x502,
         {},
         0},
        {"file, entity in a block",
         kFilerKindFile,
         true,
         {{kBool, 0}, {kBool, 0}, {kRelative, 0x22}, {kCount, 0}, {kHardOwner, 0x42}},
         0x22,
         {},
         0x42},
        {"memory: soft pointer owner",
         kFilerKindMemory,
         true,
         {{kSoftPointer, 0x23}, {kCount, 2}, {kSoftPointer, 0x32}, {kSoftPointer, 0x33}, {kHardOwner, 0}},
         0x23,
         {0x32, 0x33},
         0},
        {"undo snapshot",
         kFilerKindUndoSnapshot,
         false,
         {{kSoftPointer, 0x24}, {kCount, 0}, {kHardOwner, 0x44}},
         0x24,
         {},
         0x44},
        {"group code",
         kFilerKindGroupCode,
         false,
         {{kSoftPointer, 0x25}, {kCount, 0}, {kHardOwner, 0}},
         0x25,
         {},
         0},
        {"no owner",
         kFilerKindNoOwner,
         true,
         {{kCount, 1}, {kSoftPointer, 0x34}, {kHardOwner, 0x45}},
         0x77,
         {0x34},
         0x45},
        {"full state, object",
         kFilerKindFullState,
         false,
         {{kBool, 0},
          {kBool, 0},
          {kByte, 0},
          {kRelative, 0x26},
          {kCount, 0},
          {kCount, 1},
          {kSoftPointer, 0x35},
          {kHardOwner, 0x46}},
         0x26,
         {0x35},
         0x46},
        {"full state, entity in first space",
         kFilerKindFullState,
         true,
         {{kBool, 0},
          {kBool, 0},
          {kByte, 0},
          {kBool, 1},
          {kBool, 0},
          {kCount, 0},
          {kCount, 0},
          {kHardOwner, 0}},
         0x501,
         {},
         0},
    };
}

TEST_F(FilerHeaderTest, ReadsPerFilerKind) {
    for (const HeaderCase& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        DbObjectImpl impl(FakePublic());
        if (c.entity) impl.SetFlags(impl.Flags() | kDbFlagEntity);
        // Slot word 0 holds the owner. It is preset to 0x77, so the no-owner case can show that
        // the reader left it alone, while in the other cases the filed owner must replace it.
        impl.SetSlotWord(0, 0x77);
        ScriptFiler filer(c.kind, c.script);
        EXPECT_EQ(DbObjectReadHeader(&impl, &filer), kStatusOk);
        EXPECT_EQ(filer.next, c.script.size()) << "every item read";
        EXPECT_EQ(DbObjectGetOwnerId(&impl), c.owner);
        EXPECT_EQ(ViewReactors(&impl).persistent, c.persistent);
        EXPECT_EQ(DbObjectGetExtDictId(&impl), c.extDict);
        // Index 0 stands for a slot that does not exist. The dictionary slot is thus present
        // exactly when a non-null id was filed.
        EXPECT_EQ(impl.BaseSlotIndex(kDbSlotExtDictId) != 0, c.extDict != 0) << "a null id leaves no slot";
        // Reading a header also marks this in the filer's status record, where the flag outlives
        // the call.
        EXPECT_NE(filer.StatusRecord()->flags & kFilerFlagHeader, 0u);
    }
}

// Puts each object into the state that the matching read produced and expects the same script
// back. An owner of 0x501 or 0x502 has to be recognised as a space record and written as bools
// without an id.
TEST_F(FilerHeaderTest, WriterFilesWhatTheReaderReads) {
    for (const HeaderCase& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        if (c.kind == kFilerKindNoOwner) continue;  // its owner is not filed: no round trip of 0x77
        DbObjectImpl impl(FakePublic());
        if (c.entity) impl.SetFlags(impl.Flags() | kDbFlagEntity);
        impl.SetSlotWord(0, c.owner);
        for (ObjectId id : c.persistent) ASSERT_EQ(impl.AddPersistentReactor(id), kStatusOk);
        ASSERT_EQ(DbObjectSetExtDictId(&impl, c.extDict), kStatusOk);
        // The script's flag fields of the full state are all clear: so is the object (apart from "new").
        impl.SetFlags(impl.Flags() & ~kDbFlagNew);
        ScriptFiler filer(c.kind);
        EXPECT_EQ(DbObjectWriteHeader(&impl, &filer), kStatusOk);
        EXPECT_EQ(filer.items, c.script);
        // The flag was taken off for the comparison alone and is put back before the object is
        // destroyed.
        impl.SetFlags(impl.Flags() | kDbFlagNew);
    }
}

// The two bools and the byte follow different rules. A true bool sets its flag, 0x0200 for the
// first and 0x0400 for the second, while a false one clears nothing. The byte replaces the three
// bits from bit 24 up: 0x05 gives 0x05000000, and 0xFA is cut to 2 and gives 0x02000000.
TEST_F(FilerHeaderTest, FullStateFlagsAreSetByTrueBoolsAndBitsReplaced) {
    using enum Op;
    struct Case {
        std::uint32_t before;
        bool noUndo;
        bool isNew;
        std::uint8_t byte;
        std::uint32_t after;
    };
    const Case cases[] = {
        {0x0000, true, true, 0x05, 0x0600 | 0x05000000},
        {0x0600 | 0x07000000, false, false, 0x00, 0x0600},  // false bools leave the flags as they were
        {0x0000, false, true, 0xFA, 0x0400 | 0x02000000},   // only the low three bits of the byte count
    };
    for (const Case& c : cases) {
        DbObjectImpl impl(FakePublic());
        // Clears the flags under test before setting the case's start value, so the result does
        // not depend on what the constructor set.
        impl.SetFlags((impl.Flags() & ~(0x0600u | kDbHeaderBitsMask)) | c.before);
        ScriptFiler filer(kFilerKindFullState, {{kBool, c.noUndo},
                                                {kBool, c.isNew},
                                                {kByte, c.byte},
                                                {kRelative, 0x20},
                                                {kCount, 0},
                                                {kCount, 0},
                                                {kHardOwner, 0}});
        ASSERT_EQ(DbObjectReadHeader(&impl, &filer), kStatusOk);
        EXPECT_EQ(impl.Flags() & (0x0600u | kDbHeaderBitsMask), c.after) << "byte " << int{c.byte};
    }

    // A kind-0 header touches none of them.
    DbObjectImpl impl(FakePublic());
    // Both kinds of flags start out set in part, 0x0200 and 0x03000000, so that a change in either
    // direction would show.
    impl.SetFlags((impl.Flags() & ~0x0600u) | 0x0200 | 0x03000000);
    ScriptFiler filer(kFilerKindFile, {{kRelative, 0x20}, {kCount, 0}, {kHardOwner, 0}});
    ASSERT_EQ(DbObjectReadHeader(&impl, &filer), kStatusOk);
    EXPECT_EQ(impl.Flags() & (0x0600u | kDbHeaderBitsMask), 0x0200u | 0x03000000);
}

TEST_F(FilerHeaderTest, FiledPersistentReactorsReplaceOldOnesAndTransientOnesSurvive) {
    using enum Op;
    ObjectReactor transient;
    ASSERT_EQ(impl_->AddReactor(&transient), kStatusOk);
    ASSERT_EQ(impl_->AddPersistentReactor(0x61), kStatusOk);
    ASSERT_EQ(impl_->AddPersistentReactor(0x62), kStatusOk);
    // The count of 3 includes the null id, so three ids are read and two are stored. The old
    // entries 0x61 and 0x62 must be gone, and the transient reactor must stay because this kind
    // does not file it.
    ScriptFiler filer(kFilerKindMemory, {{kSoftPointer, 0x20},
                                         {kCount, 3},
                                         {kSoftPointer, 0x63},
                                         {kSoftPointer, 0},  // null ids are skipped
                                         {kSoftPointer, 0x64},
                                         {kHardOwner, 0}});
    ASSERT_EQ(DbObjectReadHeader(impl_, &filer), kStatusOk);
    const ReactorView view = ViewReactors(impl_);
    EXPECT_EQ(view.transient, (std::vector<std::uintptr_t>{Word(&transient)}));
    EXPECT_EQ(view.persistent, (std::vector<ObjectId>{0x63, 0x64}));

    // Without anything filed and no transient reactor left, the list and its slot go.
    ASSERT_EQ(impl_->RemoveReactor(&transient), kStatusOk);
    ScriptFiler again(kFilerKindMemory, {{kSoftPointer, 0x20}, {kCount, 0}, {kHardOwner, 0}});
    ASSERT_EQ(DbObjectReadHeader(impl_, &again), kStatusOk);
    EXPECT_EQ(DbObjectGetReactorList(impl_), nullptr);
    EXPECT_EQ(impl_->BaseSlotIndex(kDbSlotReactors), 0);
}

// Both counts come before the first entry, so the reader has to hold on to them: two reactors by
// address, then one id. The order of the addresses is kept in the list.
TEST_F(FilerHeaderTest, FullStateReadsTransientReactorsBeforePersistentIds) {
    using enum Op;
    ObjectReactor a;
    ObjectReactor b;
    ScriptFiler filer(kFilerKindFullState, {{kBool, 0},
                                            {kBool, 0},
                                            {kByte, 0},
                                            {kRelative, 0x20},
                                            {kCount, 2},
                                            {kCount, 1},
                                            {kReactor, Word(&a)},
                                            {kReactor, Word(&b)},
                                            {kSoftPointer, 0x65},
                                            {kHardOwner, 0}});
    ASSERT_EQ(DbObjectReadHeader(impl_, &filer), kStatusOk);
    const ReactorView view = ViewReactors(impl_);
    EXPECT_EQ(view.transient, (std::vector<std::uintptr_t>{Word(&a), Word(&b)}));
    EXPECT_EQ(view.persistent, (std::vector<ObjectId>{0x65}));

    // Written back, the full state gives the same script.
    impl_->SetSlotWord(0, 0x20);
    // The object's own "new" flag would be written as a true second bool, whereas the script has 0
    // there.
    impl_->SetFlags(impl_->Flags() & ~kDbFlagNew);
    ScriptFiler out(kFilerKindFullState);
    ASSERT_EQ(DbObjectWriteHeader(impl_, &out), kStatusOk);
    EXPECT_EQ(out.items, filer.items);
    // The reactors are locals, while the object lives until TearDown. They are removed here so
    // that its list does not keep addresses of objects that no longer exist.
    impl_->RemoveReactor(&a);
    impl_->RemoveReactor(&b);
}

TEST_F(FilerHeaderTest, PersistentEntryWithClearedIdIsNeitherTransientNorKept) {
    using enum Op;
    ASSERT_NE(ObjectReactorClassRegister(), nullptr);
    ASSERT_NE(PersistentReactorEntryClassRegister(), nullptr);
    ObjectReactor transient;
    ASSERT_EQ(impl_->AddReactor(&transient), kStatusOk);
    ASSERT_EQ(impl_->AddPersistentReactor(0x61), kStatusOk);
    ASSERT_EQ(impl_->AddPersistentReactor(0x62), kStatusOk);
    ObjectReactorList* list = DbObjectGetReactorList(impl_);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 3);
    // A notification that found no object cleared the first entry's id.
    static_cast<PersistentReactorEntry*>(list->At(1))->id = kNullObjectId;

    // The full state files the one transient reactor and the one persistent id.
    impl_->SetSlotWord(0, 0x20);
    impl_->SetFlags(impl_->Flags() & ~kDbFlagNew);
    ScriptFiler out(kFilerKindFullState);
    ASSERT_EQ(DbObjectWriteHeader(impl_, &out), kStatusOk);
    // The cleared entry is in neither count. The counts and the entries written after them have to
    // leave out the same entries, or a reader would take the following items for the wrong type.
    EXPECT_EQ(out.items, (std::vector<Item>{{kBool, 0},
                                            {kBool, 0},
                                            {kByte, 0},
                                            {kRelative, 0x20},
                                            {kCount, 1},
                                            {kCount, 1},
                                            {kReactor, Word(&transient)},
                                            {kSoftPointer, 0x62},
                                            {kHardOwner, 0}}));

    // Reading a header replaces every persistent entry, the cleared one too.
    ScriptFiler in(kFilerKindMemory,
                   {{kSoftPointer, 0x20}, {kCount, 1}, {kSoftPointer, 0x63}, {kHardOwner, 0}});
    ASSERT_EQ(DbObjectReadHeader(impl_, &in), kStatusOk);
    // The view files an entry that answers a null id under transient, so the exact match on one
    // address also shows that no such entry was left behind.
    const ReactorView view = ViewReactors(impl_);
    EXPECT_EQ(view.transient, (std::vector<std::uintptr_t>{Word(&transient)}));
    EXPECT_EQ(view.persistent, (std::vector<ObjectId>{0x63}));
    impl_->RemoveReactor(&transient);
}

TEST_F(FilerHeaderTest, DamagedCountsEndWithTheFilerStatus) {
    using enum Op;
    // A count far beyond the data: the read stops at the first failure instead of running on.
    ScriptFiler filer(kFilerKindMemory, {{kSoftPointer, 0x20}, {kCount, 0xFFFFFFFF}, {kSoftPointer, 0x66}});
    EXPECT_EQ(DbObjectReadHeader(impl_, &filer), kStatusEndOfData);
    EXPECT_EQ(ViewReactors(impl_).persistent, (std::vector<ObjectId>{0x66}));

    // A header cut short after the owner stores the owner and nothing more.
    DbObjectImpl impl(FakePublic());
    // The script ends where the reactor count should follow. The owner is stored as soon as it is
    // read and is not taken back when the rest fails.
    ScriptFiler cut(kFilerKindFile, {{kRelative, 0x20}});
    EXPECT_EQ(DbObjectReadHeader(&impl, &cut), kStatusEndOfData);
    EXPECT_EQ(DbObjectGetOwnerId(&impl), 0x20u);
}

TEST_F(FilerHeaderTest, ReadIntoObjectNotOpenForWriteIsFatal) {
    using enum Op;
    // The statement runs in a child process, so the open mode set inside it does not reach the
    // fixture's object. The test expects exit code 1 and the message on the error output.
    EXPECT_EXIT(
        {
            impl_->SetOpenMode(1);  // one reader
            ScriptFiler filer(kFilerKindMemory, {{kSoftPointer, 0x20}, {kCount, 1}, {kSoftPointer, 0x61}});
            DbObjectReadHeader(impl_, &filer);
        },
        ExitedWithCode(1), "not open for write");
}

// The stand-in database: a handle table whose first word names the database; the object and the two space
// block records have nodes in it.
TEST_F(FilerHeaderTest, EntityOwnerUsesTheDatabaseOfItsNodeAndItsOwnId) {
    using enum Op;
    // Its address alone identifies the database. The table is given that address, and the hook is
    // expected to be asked with the same one, found by way of the object's node.
    static int databaseToken;
    auto* database = reinterpret_cast<ApiDatabase*>(&databaseToken);
    HandleTable table;
    HandleTableInit(&table, database);
    HandleNode* first = nullptr;
    HandleNode* second = nullptr;
    HandleNode* own = nullptr;
    ASSERT_EQ(HandleTableCreate(&table, Handle64{0x1F, 0}, &first), kStatusOk);
    ASSERT_EQ(HandleTableCreate(&table, Handle64{0x20, 0}, &second), kStatusOk);
    ASSERT_EQ(HandleTableCreate(&table, Handle64{0x80, 0}, &own), kStatusOk);
    // Replaces the fixed ids from SetUp with ids of real nodes. This has to happen before the
    // header is read, because the hook hands out whatever is stored at the time it is called.
    SpaceRecords::first = ObjectIdFromNode(first);
    SpaceRecords::second = ObjectIdFromNode(second);
    MakeEntity();
    impl_->SetNode(own);

    ScriptFiler inFirst(kFilerKindFile, {{kBool, 1}, {kBool, 0}, {kCount, 0}, {kHardOwner, 0}});
    ASSERT_EQ(DbObjectReadHeader(impl_, &inFirst), kStatusOk);
    EXPECT_EQ(DbObjectGetOwnerId(impl_), ObjectIdFromNode(first));
    EXPECT_EQ(SpaceRecords::askedFor, database);

    ScriptFiler inBlock(kFilerKindFile,
                        {{kBool, 0}, {kBool, 0}, {kRelative, 0x99}, {kCount, 0}, {kHardOwner, 0}});
    ASSERT_EQ(DbObjectReadHeader(impl_, &inBlock), kStatusOk);
    EXPECT_EQ(DbObjectGetOwnerId(impl_), 0x99u);
    // The own id passed to the relative read comes from the object's node. There is a single entry
    // because this filer read one relative id.
    EXPECT_EQ(inBlock.ownIds, (std::vector<ObjectId>{ObjectIdFromNode(own)}));

    // Written: the second space record files two bools and no id.
    impl_->SetSlotWord(0, ObjectIdFromNode(second));
    ScriptFiler out(kFilerKindFile);
    ASSERT_EQ(DbObjectWriteHeader(impl_, &out), kStatusOk);
    EXPECT_EQ(out.items, (std::vector<Item>{{kBool, 0}, {kBool, 1}, {kCount, 0}, {kHardOwner, 0}}));

    // The object's node belongs to the table, so the link is cut before the table is destroyed.
    // TearDown runs later and would otherwise still find the old node on the object.
    impl_->SetNode(nullptr);
    HandleTableDestroy(&table);
}

TEST_F(FilerHeaderTest, WithoutDatabaseHookSpaceOwnersAreNull) {
    using enum Op;
    FilerSetSpaceBlockRecordsHook(nullptr);
    MakeEntity();
    // Preset to a non-null owner, so the null found after the read was actually stored and is not
    // just what the object started with.
    impl_->SetSlotWord(0, 0x55);
    ScriptFiler filer(kFilerKindFile, {{kBool, 1}, {kBool, 0}, {kCount, 0}, {kHardOwner, 0}});
    ASSERT_EQ(DbObjectReadHeader(impl_, &filer), kStatusOk);
    EXPECT_EQ(DbObjectGetOwnerId(impl_), kNullObjectId);
    // A null owner of an entity is never taken for a space record when written.
    ScriptFiler out(kFilerKindFile);
    ASSERT_EQ(DbObjectWriteHeader(impl_, &out), kStatusOk);
    EXPECT_EQ(out.items,
              (std::vector<Item>{{kBool, 0}, {kBool, 0}, {kRelative, 0}, {kCount, 0}, {kHardOwner, 0}}));
}

// ---- Id arrays -------------------------------------------------------------------------------------------

TEST(IdArrayGrow, GrowsByTenPercentAndAtLeastSixteen) {
    // A full array grows by the larger of 16 and a tenth of its capacity: 50 goes to 66, 200 to
    // 220, and 161 to 177 because its tenth rounds down to 16. With 199 of 200 in use there is
    // still room, so the capacity stays.
    struct Case {
        std::int32_t capacity;
        std::int32_t count;
        std::int32_t after;
    };
    const Case cases[] = {
        {0, 0, 16}, {50, 50, 66}, {200, 200, 220}, {159, 159, 175}, {161, 161, 177}, {200, 199, 200},
    };
    for (const Case& c : cases) {
        IdArray array{nullptr, 0, 0};
        if (c.capacity) {
            array.ids = static_cast<ObjectId*>(MemAllocElements(static_cast<std::size_t>(c.capacity), 4));
            for (std::int32_t i = 0; i < c.count; ++i) array.ids[i] = static_cast<ObjectId>(i + 1);
        }
        array.capacity = c.capacity;
        array.count = c.count;
        ASSERT_EQ(IdArrayGrow(&array), kStatusOk);
        EXPECT_EQ(array.capacity, c.after) << "capacity " << c.capacity;
        ASSERT_NE(array.ids, nullptr);
        // Growing may move the array, so the old entries are checked by value. They are numbered
        // from 1 to tell them apart from the nulls expected behind them.
        for (std::int32_t i = 0; i < c.count; ++i) ASSERT_EQ(array.ids[i], static_cast<ObjectId>(i + 1));
        for (std::int32_t i = c.count; i < array.capacity; ++i)
            ASSERT_EQ(array.ids[i], 0u) << "new entries null";
        IdArrayFree(&array);
        EXPECT_EQ(array.ids, nullptr);
    }
}

TEST(IdArrayGrow, CapacityThatCannotGrowAnswers6AndKeepsTheArray) {
    ObjectId one = 5;
    // Adding even the minimum of 16 to this capacity would exceed the int32 range. The array
    // points at a single local, so the refusal has to come before any entry is copied or the
    // memory is released.
    IdArray array{&one, INT32_MAX - 8, INT32_MAX - 8};
    EXPECT_EQ(IdArrayGrow(&array), kStatusOutOfMemory);
    EXPECT_EQ(array.capacity, INT32_MAX - 8);
    EXPECT_EQ(array.ids, &one);
}

// The list is filed as an object header, an int32 count and that many soft owner ids. The header
// must succeed first; after that the old content is dropped, and null ids are read but not stored.
TEST_F(FilerHeaderTest, TableIdListReadsHeaderCountAndNonNullIds) {
    using enum Op;
    IdArray ids{nullptr, 0, 0};
    ASSERT_EQ(IdArrayGrow(&ids), kStatusOk);
    ids.ids[0] = 0x99;
    ids.count = 1;  // replaced by what is read
    std::vector<Item> script = {{kSoftPointer, 0x20}, {kCount, 0}, {kHardOwner, 0}, {kInt32, 20}};
    // Each fifth id is null: 5, 10, 15 and 20. That leaves 16 of the 20, which just fit the
    // capacity of 16, with 6 at index 4 and 19 at index 15.
    for (ObjectId i = 1; i <= 20; ++i) script.push_back({kSoftOwner, i % 5 == 0 ? 0 : i});
    ScriptFiler filer(kFilerKindMemory, script);
    ASSERT_EQ(TableIdListReadBinary(impl_, &ids, &filer), kStatusOk);
    ASSERT_EQ(ids.count, 16);
    EXPECT_EQ(ids.capacity, 16);
    EXPECT_EQ(ids.ids[0], 1u);
    EXPECT_EQ(ids.ids[4], 6u);
    EXPECT_EQ(ids.ids[15], 19u);

    // Cut short: the ids read so far stay, the status is the filer's.
    ScriptFiler cut(kFilerKindMemory,
                    {{kSoftPointer, 0x20}, {kCount, 0}, {kHardOwner, 0}, {kInt32, 1000000}, {kSoftOwner, 7}});
    EXPECT_EQ(TableIdListReadBinary(impl_, &ids, &cut), kStatusEndOfData);
    EXPECT_EQ(ids.count, 1);
    EXPECT_EQ(ids.ids[0], 7u);

    // A failed header leaves the list alone.
    ScriptFiler bad(kFilerKindMemory, {{kSoftPointer, 0x20}});
    EXPECT_EQ(TableIdListReadBinary(impl_, &ids, &bad), kStatusEndOfData);
    EXPECT_EQ(ids.count, 1);
    IdArrayFree(&ids);
}

// ---- Stream filer
// ---------------------------------------------------------------------------------------------

class FilerStreamTest : public testing::Test {
protected:
    void SetUp() override {
        stream_ = StreamOpen(nullptr, "t");
        ASSERT_NE(stream_, nullptr);
    }
    void TearDown() override { StreamClose(stream_); }
    // Writes the bytes and rewinds, since a filer reads from wherever the stream stands. The
    // ASSERT macros return from this helper alone, so the calling test goes on after a failure
    // here.
    void Put(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(StreamWrite(bytes.data(), 1, bytes.size(), stream_), bytes.size());
        ASSERT_EQ(StreamSeek(stream_, 0, 0), 0);
    }
    // Opened and closed by the fixture. Tests attach several filers to it one after another, and
    // the stream stays open when such a filer goes away.
    PagedFile* stream_ = nullptr;
};

TEST_F(FilerStreamTest, RawReadsAreLittleEndianAndFeedTheCrcWhileOn) {
    const std::vector<std::uint8_t> bytes = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 'a', 'b', 'c', 0x01, 0x02};
    Put(bytes);
    StreamFiler filer;
    filer.Attach(stream_);
    FilerStatusRecord* record = filer.StatusRecord();
    // The register is seeded before the CRC is switched on, so the sum starts from the same state
    // as the expected one below.
    Crc16Seed(&record->crc);
    record->crcOn = 1;

    std::int32_t value = 0;
    std::int16_t shortValue = 0;
    char text[3] = {};
    EXPECT_EQ(StreamFilerReadLong(&filer, &value), kStatusOk);
    EXPECT_EQ(value, 0x12345678);
    EXPECT_EQ(StreamFilerGetShort(&filer, &shortValue), kStatusOk);
    EXPECT_EQ(shortValue, -2);
    EXPECT_EQ(StreamFilerReadBytes(&filer, text, 3), kStatusOk);
    EXPECT_EQ(std::string(text, 3), "abc");

    Crc16Register expected;
    Crc16Seed(&expected);
    // Covers the nine bytes read so far: four of the long, two of the short and three of text. The
    // last two bytes are still unread.
    Crc16UpdateState(&expected, bytes.data(), 9);
    EXPECT_EQ(Crc16Value(record->crc), Crc16Value(expected));

    // CRC off: the register stays.
    record->crcOn = 0;
    std::uint8_t byte = 0;
    EXPECT_EQ(filer.ReadByte(&byte), kStatusOk);  // a base read through the stream
    EXPECT_EQ(byte, 0x01);
    EXPECT_EQ(Crc16Value(record->crc), Crc16Value(expected));
}

TEST_F(FilerStreamTest, LongReadsGoInStepsAndShortReadSets53) {
    std::vector<std::uint8_t> bytes(40000);
    // The second term changes the pattern from one 256-byte block to the next. With i * 7 alone
    // each block would be the same, and a step that was repeated or left out could go unnoticed.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    Put(bytes);
    StreamFiler filer;
    filer.Attach(stream_);
    filer.StatusRecord()->crcOn = 1;
    std::vector<std::uint8_t> back(bytes.size());
    // The data is long enough to be read in several steps. The result and the CRC must not depend
    // on where the steps end, so both are compared with the whole buffer handled at once.
    ASSERT_EQ(StreamFilerReadBytes(&filer, back.data(), back.size()), kStatusOk);
    EXPECT_EQ(back, bytes);
    Crc16Register expected;
    Crc16UpdateState(&expected, bytes.data(), bytes.size());
    EXPECT_EQ(Crc16Value(filer.StatusRecord()->crc), Crc16Value(expected));

    // Leaves two bytes before the end, too few for the four of a long. The stream filer reports
    // this as an I/O error, where the in-memory filer answers end of data.
    ASSERT_EQ(StreamFilerSeek(&filer, -2, 2), kStatusOk);
    std::int32_t value = 77;
    EXPECT_EQ(StreamFilerReadLong(&filer, &value), kStatusIoError);
    EXPECT_EQ(value, 77);
    // The seek neither consults nor changes the sticky status.
    EXPECT_EQ(StreamFilerSeek(&filer, 0, 0), kStatusOk);
    EXPECT_EQ(filer.Status(), kStatusIoError) << "sticky";
    // After the seek to the start there is data for a short again, so this failure comes from the
    // sticky status alone.
    std::int16_t shortValue = 5;
    EXPECT_EQ(StreamFilerGetShort(&filer, &shortValue), kStatusIoError);
    EXPECT_EQ(shortValue, 5);
}

// Mode 0 counts from the start, 1 from the current position and 2 from the end. On 10, 20, 30, 40
// a seek to 2 reads 30, -1 from the end reads 40, and 1 from the current position 0 reads 20. A
// position before the start is an I/O error, an unknown mode a status of its own.
TEST_F(FilerStreamTest, SeekModesAndRefusals) {
    Put({10, 20, 30, 40});
    struct Case {
        std::int64_t position;
        int mode;
        int status;
        int next;  // the byte read after the seek, or -1
    };
    const Case cases[] = {
        {2, 0, kStatusOk, 30},          {-1, 2, kStatusOk, 40},      {1, 1, kStatusOk, 20},
        {0, 3, kStatusBadSeekMode, -1}, {-5, 0, kStatusIoError, -1},
    };
    for (const Case& c : cases) {
        StreamFiler filer;
        filer.Attach(stream_);
        // The filers share one stream, so it is rewound for each case. The relative seek of mode 1
        // depends on starting at 0.
        ASSERT_EQ(StreamSeek(stream_, 0, 0), 0);
        EXPECT_EQ(filer.Seek(c.position, c.mode), c.status) << c.position << " mode " << c.mode;
        if (c.next >= 0) {
            std::uint8_t byte = 0;
            EXPECT_EQ(filer.ReadByte(&byte), kStatusOk);
            EXPECT_EQ(byte, c.next);
        }
    }
    StreamFiler detached;
    std::uint8_t byte = 0;
    EXPECT_EQ(detached.ReadByte(&byte), kStatusIoError);
    // A second detached filer is used so that the status checked is the seek's own and not the one
    // left by the failed read.
    StreamFiler detachedSeek;
    EXPECT_EQ(detachedSeek.Seek(0, 0), kStatusIoError);
    EXPECT_EQ(detached.Kind(), kFilerKindFile);
}

// The stream filer inherits the typed reads, which fetch their bytes through it. Bytes laid down
// by the in-memory filer can therefore be read from a stream, as both share the base's format.
TEST_F(FilerStreamTest, TypedReadsOfTheBaseGoThroughTheStream) {
    BytesFiler writer;
    writer.WriteDouble(2.5);
    writer.WriteString("layer");
    FilerWriteHandleBytes(&writer, Handle64{0x1234, 0});
    Put(writer.bytes);
    StreamFiler filer;
    filer.Attach(stream_);
    double real = 0;
    char* text = nullptr;
    Handle64 handle{};
    filer.ReadDouble(&real);
    filer.ReadString(&text);
    filer.ReadOwnHandle(&handle);
    ASSERT_EQ(filer.Status(), kStatusOk);
    EXPECT_EQ(real, 2.5);
    EXPECT_STREQ(text, "layer");
    EXPECT_EQ(handle.low, 0x1234u);
    MemFree(text);
}

}  // namespace
}  // namespace filer_test
}  // namespace drafter
