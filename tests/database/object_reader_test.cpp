// Tests of the object reader: its typed reads, references, and the read of whole object records built bit
// by bit in small fixtures.
#include "database/filing/object_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_model.h"
#include "database/filing/stream_filer.h"
#include "foundation/crc16.h"
#include "foundation/memory.h"
#include "foundation/object_base.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {

// ---- Classes of the fixture ---------------------------------------------------------------------------

int g_readerImplsDestroyed = 0;
// Counts destructions of ReaderTestPlain objects; SetUp sets it back to 0, so a test reads the
// count of its own run alone.
int g_readerPlainDestroyed = 0;

// The implementation that ReaderTestFactory hands out. Its destructor counts, so a test can set
// the number destroyed against the factory's creates and see that a failed read gave back what it
// had made.
class ReaderTestImpl : public DbObjectImpl {
public:
    explicit ReaderTestImpl(ApiObject* object) : DbObjectImpl(object) {}
    ~ReaderTestImpl() override { ++g_readerImplsDestroyed; }
};

class ReaderTestObject : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override;
};
// The class's descriptor and registration function go by names built from the class name:
// ReaderTestObjectClassDesc() is used by TestClassLookup and ReaderTestObjectClassRegister() by
// SetUp. A new fixture class needs its call in SetUp as well as its macro pair here.
DRAFTER_DECLARE_CLASS(ReaderTestObject)
DRAFTER_DEFINE_CLASS(ReaderTestObject, "ReaderTestObject", "ApiObject")

class ReaderTestEntity : public ApiEntity {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(ReaderTestEntity)
DRAFTER_DEFINE_CLASS(ReaderTestEntity, "ReaderTestEntity", "ApiEntity")

// A registered class that is not a public object.
class ReaderTestPlain : public ObjectBase {
public:
    ~ReaderTestPlain() override { ++g_readerPlainDestroyed; }
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(ReaderTestPlain)
DRAFTER_DEFINE_CLASS(ReaderTestPlain, "ReaderTestPlain", "ObjectBase")

// The proxy classes, registered into the object model's proxy slots with factories of their own.
class ReaderTestProxyEntity : public ApiEntity {
public:
    // Answers the descriptor held in the object model's slot instead of one of its own, so a test
    // can compare the class of a read object with ProxyEntityClassDesc().
    ClassDescriptor* ClassDesc() const override { return ProxyEntityClassDesc(); }
};
class ReaderTestProxyObject : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return ProxyObjectClassDesc(); }
};
// SetUp passes this to ClassRegisterInto, so the proxy made for an unknown entity class is a
// ReaderTestProxyEntity.
ObjectBase* ReaderTestProxyEntityFactory() {
    return new ReaderTestProxyEntity();
}
ObjectBase* ReaderTestProxyObjectFactory() {
    return new ReaderTestProxyObject();
}

namespace {

Handle64 H(std::uint64_t v) {
    return Handle64FromU64(v);
}

// ---- Database and factory stand-ins -----------------------------------------------------------------

class ReaderTestDatabaseImpl : public DatabaseImplInterface {
public:
    // The handle table lives exactly as long as this implementation: set up here, destroyed in the
    // destructor. Objects still attached to its nodes must be detached before the database is
    // deleted, as TearDown does.
    explicit ReaderTestDatabaseImpl(ApiDatabase* database) { HandleTableInit(&table, database); }
    ~ReaderTestDatabaseImpl() override { HandleTableDestroy(&table); }
    void InitialContents(int) override {}
    void SetUndoRecorder(ObjectBase*) override {}
    int Read(FilerBase*) override { return kStatusOk; }
    int OpenBlockTable(ApiBlockTable** outTable, int) override {
        *outTable = nullptr;
        return kStatusOpenFailed;
    }
    // Looks the handle up and never adds a node, whatever create says; the value of create is only
    // recorded for the test to check. An unknown handle gives the null id together with
    // kStatusHandleNotFound, which the reference reads turn into a null reference with status ok.
    int IdFromHandle(ObjectId* outId, int create, Handle64 handle, int) override {
        lastCreate = create;
        HandleNode* node = HandleTableLookup(&table, handle);
        *outId = node != nullptr ? ObjectIdFromNode(node) : kNullObjectId;
        return node != nullptr ? kStatusOk : kStatusHandleNotFound;
    }
    FilerBase* DrawingFiler() override { return nullptr; }
    int AddObject(ObjectId* outId, ApiObject*) override {
        *outId = kNullObjectId;
        return kStatusFailed;
    }
    // Public because the fixture's Node() makes nodes in it directly, without going through
    // IdFromHandle.
    HandleTable table{};
    // The create argument of the latest IdFromHandle call; -1 means that no call has come in yet.
    int lastCreate = -1;
};

class ReaderTestFactory : public ApiFactoryInterface {
public:
    // The count goes up before failCreate is looked at, so a refused creation counts too. A test
    // that compares creates with destroyed implementations must therefore leave failCreate at 0.
    DbObjectImpl* Create(ApiClass cls, ApiObject* object) override {
        ++creates;
        if (failCreate) return nullptr;
        auto* impl = new ReaderTestImpl(object);
        // Entities carry their kind as a flag on the implementation; AKnownEntitySkipsItsGraphics
        // checks that the flag outlives the read.
        if (cls == ApiClass::kEntity) impl->SetFlags(impl->Flags() | kDbFlagEntity);
        return impl;
    }
    DatabaseImplInterface* CreateDatabase(ApiDatabase* database) override {
        return new ReaderTestDatabaseImpl(database);
    }
    int creates = 0;
    int failCreate = 0;
};

// The file filer stand-in: bytes in memory, fed to the running CRC while it is on; a short read is 53.
class TestFileFiler : public FilerBase {
public:
    FilerKind Kind() const override { return kFilerKindFile; }
    int ReadBytes(void* buffer, std::size_t count) override {
        // The status sticks: after one failure all further reads return it without moving, until
        // SetStatus clears it. The fixture's Read() does that before it starts on a new file.
        if (Status() != kStatusOk || count == 0) return Status();
        // A short read is refused whole: nothing is copied and position stays put. The subtraction
        // needs position to be no greater than data.size(), so set both together when changing the
        // contents by hand.
        if (count > data.size() - position) return Fail(kStatusIoError);
        reads.push_back(count);
        std::memcpy(buffer, data.data() + position, count);
        // Must run before position moves on, because it takes the same bytes as the copy above.
        // With crcOn at 0 the bytes still go to the caller but leave the CRC untouched.
        if (StatusRecord()->crcOn) Crc16UpdateState(&StatusRecord()->crc, data.data() + position, count);
        position += count;
        return Status();
    }
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
    std::vector<std::size_t> reads;  // the count of every raw read
};

// ---- Building records bit by bit -------------------------------------------------------------------

class RecordBuilder {
public:
    RecordBuilder() { BitStreamInit(&stream_, nullptr, 64, 1); }

    // Writes the low n bits of value, highest bit first. They are shifted to the top of a 32-bit
    // word and then split into bytes: Bits(2, 2) gives 0x80000000, so the stream takes the bits 1
    // and 0 from byte 0x80. n must be 1 to 32; with 0 the shift would be by the full width, which
    // the language leaves undefined.
    RecordBuilder& Bits(std::uint32_t value, int n) {
        std::uint8_t bytes[4];
        const std::uint32_t aligned = value << (32 - n);
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(aligned >> (24 - 8 * i));
        EXPECT_EQ(kStatusOk, BitStreamWrite(&stream_, bytes, static_cast<std::size_t>(n)));
        return *this;
    }
    RecordBuilder& Bit(bool on) { return Bits(on ? 1 : 0, 1); }
    RecordBuilder& RawByte(std::uint8_t b) { return Bits(b, 8); }
    RecordBuilder& RawBytes(const std::vector<std::uint8_t>& bytes) {
        for (std::uint8_t b : bytes) RawByte(b);
        return *this;
    }
    // Low byte first, whatever the byte order of the machine: 0xDEADBEEF goes out as EF BE AD DE.
    // The bytes need not fall on byte boundaries of the stream.
    RecordBuilder& RawLong(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) RawByte(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Copies the bit pattern with memcpy, since reading a double through an integer pointer would
    // break the aliasing rules, then writes its eight bytes low byte first.
    RecordBuilder& RawDouble(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        for (int i = 0; i < 8; ++i) RawByte(static_cast<std::uint8_t>(bits >> (8 * i)));
        return *this;
    }
    // The writer's choice of encodings.
    RecordBuilder& PackedShort(int v) {
        // A two-bit prefix chooses the form: 2 is zero, 3 is 256, 1 is followed by one byte, 0 by
        // two bytes with the low one first. So 3 takes 10 bits and 500 takes 18, while -2 falls
        // through to the last form as FE FF.
        if (v == 0) return Bits(2, 2);
        if (v == 256) return Bits(3, 2);
        if (v > 0 && v < 256) return Bits(1, 2).RawByte(static_cast<std::uint8_t>(v));
        return Bits(0, 2).RawByte(static_cast<std::uint8_t>(v)).RawByte(static_cast<std::uint8_t>(v >> 8));
    }
    // The same prefixes as PackedShort but without the short form for 256, so 256 takes 2 + 32
    // bits here. Negative values also take the full form, because the one-byte form holds 1 to 255
    // only.
    RecordBuilder& PackedLong(std::int32_t v) {
        if (v == 0) return Bits(2, 2);
        if (v > 0 && v < 256) return Bits(1, 2).RawByte(static_cast<std::uint8_t>(v));
        return Bits(0, 2).RawLong(static_cast<std::uint32_t>(v));
    }
    RecordBuilder& PackedDouble(double d) {
        // Only exact 0.0 and 1.0 have short forms of 2 bits; other values take 66. Negative zero
        // compares equal to 0.0 and so loses its sign.
        if (d == 0.0) return Bits(2, 2);
        if (d == 1.0) return Bits(1, 2);
        return Bits(0, 2).RawDouble(d);
    }
    // A handle: a count byte and the minimal big-endian bytes.
    RecordBuilder& HandleBytes(std::uint64_t handle) {
        // For example 0x1F2 becomes the bytes 02 01 F2, and 0x100 becomes 02 01 00. The count is
        // what lets the reader know where the handle stops.
        std::uint8_t bytes[8];
        int count = 0;
        Handle64ToMinimalBytes(H(handle), &count, bytes);
        RawByte(static_cast<std::uint8_t>(count));
        for (int i = 0; i < count; ++i) RawByte(bytes[i]);
        return *this;
    }

    // Class number and own handle.
    RecordBuilder& Start(int classNumber, std::uint64_t handle) {
        return PackedShort(classNumber).HandleBytes(handle);
    }
    // No extended data; for entities a graphics bit of 0; then the placeholder of the reference start.
    RecordBuilder& Prologue(bool entity) {
        // The order is fixed: the extended data's count, then the graphics bit for entities alone,
        // then the placeholder. Tests that want extended data or graphics write these parts
        // themselves and call Placeholder() afterwards.
        PackedShort(0);
        if (entity) Bit(false);
        return Placeholder();
    }
    RecordBuilder& Placeholder() {
        // Remembers the bit position, not a byte position, so that ReferencesStart() can come back
        // to exactly these 32 bits. Call one of the two before ReferencesStart(), or the patch
        // lands on bit 0, over the class number.
        placeholder_ = BitStreamPosition(&stream_);
        return RawLong(0);
    }
    // The common object header's data part (the owner and extension-dictionary ids are references).
    RecordBuilder& HeaderData(bool entity) {
        // Entities have two more bits ahead of the packed zero, so this takes 4 bits for an entity
        // and 2 for another object. The entity argument must match that of Prologue().
        if (entity) Bit(false).Bit(false);
        return PackedLong(0);
    }
    // Patches the placeholder with the current position: the references begin here.
    RecordBuilder& ReferencesStart() {
        // The value stored is counted in bits from the record's start. For a plain object of class
        // 500 with handle 0x100, the start takes 42 bits, the extended data count 2, the
        // placeholder 32 and the header data 2, so the references begin at bit 78.
        referenceStart_ = BitStreamPosition(&stream_);
        const std::uint64_t end = referenceStart_;
        EXPECT_EQ(kStatusOk,
                  BitStreamSeekBits(&stream_, static_cast<std::int64_t>(placeholder_), kSeekFromStart));
        // Overwrites the placeholder with a value of the same width, so nothing behind it shifts.
        // The seek that follows puts the stream back at the end; without it the references would
        // be written over the header data.
        RawLong(static_cast<std::uint32_t>(referenceStart_));
        EXPECT_EQ(kStatusOk, BitStreamSeekBits(&stream_, static_cast<std::int64_t>(end), kSeekFromStart));
        return *this;
    }
    // The header's owner (null) and extension dictionary (null).
    RecordBuilder& HeaderRefs() { return RawByte(0x40).RawByte(0x30); }

    std::uint64_t ReferenceStart() const { return referenceStart_; }
    std::uint64_t Bits() const { return BitStreamLengthBits(&stream_); }
    // Rounds up to whole bytes: 94 bits become 12 bytes, the last two bits being padding left at
    // zero. A reader loaded with the result therefore sees a length of 96 bits, which matters for
    // tests that count the bits left over.
    std::vector<std::uint8_t> Bytes() {
        const std::size_t n = static_cast<std::size_t>((BitStreamLengthBits(&stream_) + 7) / 8);
        std::vector<std::uint8_t> out(n);
        EXPECT_EQ(kStatusOk, BitStreamSeek(&stream_, 0, kSeekFromStart));
        const std::uint64_t bits = BitStreamLengthBits(&stream_);
        EXPECT_EQ(kStatusOk, BitStreamRead(&stream_, out.data(), static_cast<std::size_t>(bits)));
        // Leaves the stream at its end, so the builder can be written to after its bytes were
        // taken.
        EXPECT_EQ(kStatusOk, BitStreamSeekBits(&stream_, static_cast<std::int64_t>(bits), kSeekFromStart));
        return out;
    }

private:
    BitStream stream_;
    std::uint64_t placeholder_ = 0;
    std::uint64_t referenceStart_ = 0;
};

// The record on file: size word(s), the bytes, the CRC word (low byte first); crcDelta spoils the CRC.
std::vector<std::uint8_t> FileRecord(const std::vector<std::uint8_t>& bytes, int crcDelta = 0) {
    // For a 12-byte record the result is 16 bytes: one size word, the record and the CRC word.
    std::vector<std::uint8_t> out;
    const std::size_t n = bytes.size();
    auto word = [&out](std::uint16_t w) {
        out.push_back(static_cast<std::uint8_t>(w));
        out.push_back(static_cast<std::uint8_t>(w >> 8));
    };
    // Sizes below 0x8000 fit one word. Larger ones set the top bit as a sign that a second word
    // follows, put the low 15 bits in the first and the rest in the second: 40000 is 0x9C40,
    // giving 0x9C40 and then 1.
    if (n < 0x8000) {
        word(static_cast<std::uint16_t>(n));
    } else {
        word(static_cast<std::uint16_t>(0x8000 | (n & 0x7FFF)));
        word(static_cast<std::uint16_t>(n >> 15));
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    Crc16Register crc;
    Crc16Seed(&crc);
    // The sum runs over the size words as well as the record's bytes, and is taken before its own
    // word is appended.
    Crc16UpdateState(&crc, out.data(), out.size());
    word(static_cast<std::uint16_t>(Crc16Value(crc) + crcDelta));
    return out;
}

// ---- Hooks of the fixture ---------------------------------------------------------------------------

constexpr int kClassObject = 500;
// Class numbers 500 to 502 have a descriptor in TestClassLookup; 600 and 601 have none and lead to
// the proxies.
constexpr int kClassEntity = 501;
constexpr int kClassPlain = 502;
constexpr int kClassUnknownEntity = 600;
constexpr int kClassUnknownObject = 601;

// Class reads by class number; a class without one reads the common header only.
std::map<int, std::function<int(ApiObject*, ObjectReader*)>> g_classReads;
// One entry for each call of the proxyGraphics hook, so an empty list shows that the hook was not
// called.
std::vector<std::vector<std::uint8_t>> g_proxyGraphics;
int g_progressCalls = 0;
// The answer of the crcCheck hook; 0 makes the reader accept a record whose CRC word does not
// match.
int g_crcCheck = 1;

// Answers 1 with a descriptor for a known class. For others it answers 0 and sets outIsEntity,
// which decides between a proxy entity and a proxy object; on that path the descriptor is left as
// it was.
int TestClassLookup(ApiDatabase*, int number, ClassDescriptor** outDescriptor, int* outIsEntity) {
    switch (number) {
        case kClassObject:
            *outDescriptor = ReaderTestObjectClassDesc();
            return 1;
        case kClassEntity:
            *outDescriptor = ReaderTestEntityClassDesc();
            return 1;
        case kClassPlain:
            *outDescriptor = ReaderTestPlainClassDesc();
            return 1;
        case kClassUnknownEntity:
            *outIsEntity = 1;
            return 0;
        default:
            *outIsEntity = 0;
            return 0;
    }
}

int TestBinaryRead(ApiObject* object, FilerBase* filer) {
    // The cast holds because the reader passes itself as the filer of this hook. The hook must not
    // be used with a filer of another type.
    auto* reader = static_cast<ObjectReader*>(filer);
    // The common header comes first in the data, so the class read may start only after it. A
    // header failure returns here, and the test's class read is then not run.
    const int status = DbObjectReadHeader(ObjectImpl(object), filer);
    if (status != kStatusOk) return status;
    auto it = g_classReads.find(reader->ClassNumber());
    return it == g_classReads.end() ? kStatusOk : it->second(object, reader);
}

// The hook owns the buffer it is given: it copies the bytes for the test and then frees them with
// MemFree. Without that the graphics of a proxy would leak.
void TestProxyGraphics(ApiObject*, std::uint8_t* bytes, std::size_t n) {
    g_proxyGraphics.emplace_back(bytes, bytes + n);
    MemFree(bytes);
}

void TestProgress() {
    ++g_progressCalls;
}

int TestCrcCheck(ApiDatabase*) {
    return g_crcCheck;
}

// ---- Fixture ------------------------------------------------------------------------------------------

class ObjectReaderFixture : public testing::Test {
protected:
    void SetUp() override {
        // The class table and its root have to exist before a class can be registered, and the
        // fixture's classes name ApiObject, ApiEntity or ObjectBase as their parent.
        // ClassResolveAll() comes after the last registration, so that parents given by name can
        // be found.
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        ReaderTestObjectClassRegister();
        ReaderTestEntityClassRegister();
        ReaderTestPlainClassRegister();
        // Registers into the object model's own slot variable, because the proxy's ClassDesc() and
        // the tests read the descriptor through ProxyEntityClassDesc().
        ClassRegisterInto(&g_ProxyEntityClassDesc, "ProxyEntity", "ApiEntity", 0,
                          &ReaderTestProxyEntityFactory, nullptr, nullptr);
        ClassRegisterInto(&g_ProxyObjectClassDesc, "ProxyObject", "ApiObject", 0,
                          &ReaderTestProxyObjectFactory, nullptr, nullptr);
        ClassResolveAll();
        // Has to come before the database is made: Db() casts the database's implementation to
        // ReaderTestDatabaseImpl, which is only right if this factory created it.
        previousFactory_ = ObjectFactoryInstall(&factory_);
        ObjectReaderHooks hooks;
        hooks.classLookup = &TestClassLookup;
        hooks.binaryRead = &TestBinaryRead;
        hooks.proxyGraphics = &TestProxyGraphics;
        hooks.progress = &TestProgress;
        hooks.crcCheck = &TestCrcCheck;
        previousHooks_ = ObjectReaderSetHooks(hooks);
        // These globals outlive a test. A class read left over could hold references to locals of
        // a test that has ended, so the map is emptied before the next one runs.
        g_classReads.clear();
        g_proxyGraphics.clear();
        g_progressCalls = 0;
        g_crcCheck = 1;
        g_readerImplsDestroyed = 0;
        g_readerPlainDestroyed = 0;

        database_ = new ApiDatabase(0);
        ASSERT_NE(nullptr, database_);
        // Handle 0x100 is also the own handle written by most record builders in the tests, and
        // the base of the relative references.
        own_ = Node(0x100);
    }
    void TearDown() override {
        // Objects go first, each detached before it is deleted, because their nodes are in the
        // table that dies with the database. The hooks and factory are put back only after that,
        // and the class table goes once no object needs its class.
        for (ApiObject* object : objects_) {
            ObjectImpl(object)->Detach();
            delete object;
        }
        delete database_;
        ObjectReaderSetHooks(previousHooks_);
        ObjectFactoryInstall(previousFactory_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }

    ReaderTestDatabaseImpl* Db() const { return static_cast<ReaderTestDatabaseImpl*>(database_->Impl()); }
    // Finds the node or makes it, so repeated calls with one handle give the same node. Tests call
    // it ahead of a read to make a handle known to the database.
    HandleNode* Node(std::uint64_t handle) {
        HandleNode* node = nullptr;
        EXPECT_EQ(kStatusOk, HandleTableFindOrCreate(&Db()->table, H(handle), &node));
        return node;
    }
    ObjectId Id(std::uint64_t handle) { return ObjectIdFromNode(Node(handle)); }

    // Reads one record from a file of the given bytes; a read object is cleaned up at the end of the test.
    int Read(const std::vector<std::uint8_t>& file, ApiObject** out, HandleNode* node = nullptr) {
        // Clears what an earlier call left behind, including a failure status, so one test can
        // read several files in turn.
        file_.data = file;
        file_.position = 0;
        file_.SetStatus(kStatusOk);
        Handle64 handle{};
        const int status =
            ObjectReaderReadObject(out, node != nullptr ? node : own_, &handle, database_, &file_);
        lastHandle_ = handle;
        // Looks at *out even after a failed read, so it relies on the reader setting it to null on
        // failure. A stale pointer would be put on the list and deleted in TearDown.
        if (*out != nullptr) objects_.push_back(*out);
        return status;
    }

    ReaderTestFactory factory_;
    ApiFactoryInterface* previousFactory_ = nullptr;
    ObjectReaderHooks previousHooks_;
    ApiDatabase* database_ = nullptr;
    // The node Read() loads into unless the caller names another.
    HandleNode* own_ = nullptr;
    TestFileFiler file_;
    Handle64 lastHandle_{};
    // Objects to delete in TearDown. Read() adds its own; an object obtained by calling
    // ObjectReaderReadObject directly has to be added by the test.
    std::vector<ApiObject*> objects_;
};

using ObjectReaderReadTest = ObjectReaderFixture;
using ObjectReaderProxyTest = ObjectReaderFixture;
using ReferenceReadTest = ObjectReaderFixture;
using ObjectReaderOpsTest = ObjectReaderFixture;

// A reader over the given bits (built with b), for the database of the fixture.
void LoadReader(ObjectReader* reader, RecordBuilder& b) {
    std::vector<std::uint8_t> bytes = b.Bytes();
    // Writing leaves the reader at the end of the stream, hence the rewind before the first read.
    // The length is a whole number of bytes, so up to seven zero bits can follow what the builder
    // wrote.
    ASSERT_EQ(kStatusOk, BitStreamWriteBytes(&reader->Stream(), bytes.data(), bytes.size()));
    ASSERT_EQ(kStatusOk, reader->Rewind());
}

// ---- Typed reads --------------------------------------------------------------------------------------

TEST_F(ObjectReaderOpsTest, ReadsDecodeThePackedRawAndBitForms) {
    RecordBuilder b;
    // The first seven items take 2 + 18 + 34 + 10 + 2 + 66 + 1 = 133 bits, so the raw byte behind
    // them starts at bit offset 5. The raw reads are thus tested across byte boundaries.
    b.PackedShort(256)
        .PackedShort(-2)
        .PackedLong(70000)
        .PackedLong(5)
        .PackedDouble(1.0)
        .PackedDouble(2.5)
        .Bit(true)
        .RawByte(0xF0)
        .RawBytes({1, 2, 3})
        .RawDouble(-1.5)
        .RawDouble(4.0)
        .PackedDouble(0.0)
        .PackedDouble(1.0)
        .PackedDouble(7.25)
        .RawLong(0xDEADBEEF)
        .PackedShort(0x1234);
    ObjectReader reader(database_, nullptr);
    LoadReader(&reader, b);

    std::int16_t s16 = 0;
    std::uint16_t u16 = 0;
    std::int32_t s32 = 0;
    std::uint32_t count = 0;
    double d = 0;
    bool flag = false;
    std::uint8_t byte = 0;
    std::int8_t signedByte = 0;
    std::uint8_t bytes[3] = {};
    Point2 p2;
    Point3 p3;
    std::uint32_t raw = 0;
    EXPECT_EQ(kStatusOk, reader.ReadInt16(&s16));
    EXPECT_EQ(256, s16);
    EXPECT_EQ(kStatusOk, reader.ReadUInt16(&u16));
    // The same two bytes FE FF are -2 as a signed short; the unsigned read keeps the bits and
    // gives 0xFFFE.
    EXPECT_EQ(0xFFFE, u16);
    EXPECT_EQ(kStatusOk, reader.ReadInt32(&s32));
    EXPECT_EQ(70000, s32);
    EXPECT_EQ(kStatusOk, reader.ReadCount(&count));
    EXPECT_EQ(5u, count);
    EXPECT_EQ(kStatusOk, reader.ReadDouble(&d));
    EXPECT_EQ(1.0, d);
    EXPECT_EQ(kStatusOk, reader.ReadDouble(&d));
    EXPECT_EQ(2.5, d);
    EXPECT_EQ(kStatusOk, reader.ReadBool(&flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(kStatusOk, reader.ReadInt8(&signedByte));
    // The raw byte 0xF0 is taken as signed: 240 - 256 = -16.
    EXPECT_EQ(-16, signedByte);
    EXPECT_EQ(kStatusOk, reader.ReadBytes(bytes, 3));
    EXPECT_EQ(3, bytes[2]);
    // The two point reads use different encodings: this one takes two raw doubles, ReadPoint3
    // takes three packed ones. The builder's lines have to keep to that order.
    EXPECT_EQ(kStatusOk, reader.ReadPoint2(&p2));
    EXPECT_EQ(-1.5, p2.x);
    EXPECT_EQ(4.0, p2.y);
    EXPECT_EQ(kStatusOk, reader.ReadPoint3(&p3));
    EXPECT_EQ(0.0, p3.x);
    EXPECT_EQ(1.0, p3.y);
    EXPECT_EQ(7.25, p3.z);
    EXPECT_EQ(kStatusOk, reader.ReadRawLong(&raw));
    EXPECT_EQ(0xDEADBEEFu, raw);
    EXPECT_EQ(kStatusOk, reader.ReadUInt16(&u16));
    EXPECT_EQ(0x1234, u16);

    // Past the end: the status is kept and the output left as it was.
    byte = 0x77;
    // The items take 413 bits, padded to 52 bytes or 416 bits. The three bits left are too few for
    // a byte.
    EXPECT_EQ(kStatusEndOfData, reader.ReadByte(&byte));
    EXPECT_EQ(0x77, byte);
    EXPECT_EQ(kStatusEndOfData, reader.Status());
    // Rewind does not clear a failure but returns it; Reset() is what makes a reader usable again.
    EXPECT_EQ(kStatusEndOfData, reader.Rewind());
}

TEST_F(ObjectReaderOpsTest, StringsAndHandlesUseTheReadersEncodings) {
    RecordBuilder b;
    // The leading bit moves the string and the handle off the byte boundaries. A string is a
    // packed count and its bytes; the last byte, 9, is a handle count above the permitted 8.
    b.Bit(true).PackedShort(3).RawBytes({'a', 'b', 'c'}).PackedShort(0).HandleBytes(0x1F2).RawByte(9);
    ObjectReader reader(database_, nullptr);
    LoadReader(&reader, b);
    bool flag = false;
    char* text = nullptr;
    char* empty = nullptr;
    Handle64 handle{};
    EXPECT_EQ(kStatusOk, reader.ReadBool(&flag));
    EXPECT_EQ(kStatusOk, reader.ReadString(&text));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("abc", text);
    EXPECT_EQ(kStatusOk, reader.ReadString(&empty));
    // A count of 0 still yields an allocated empty string rather than null, so it is freed like
    // the other one below.
    ASSERT_NE(nullptr, empty);
    EXPECT_STREQ("", empty);
    EXPECT_EQ(kStatusOk, reader.ReadOwnHandle(&handle));
    EXPECT_EQ(0x1F2u, Handle64ToU64(handle));
    // A handle count above 8 is damaged input.
    EXPECT_EQ(kStatusInvalidHandle, reader.ReadOwnHandle(&handle));
    MemFree(text);
    MemFree(empty);
}

TEST_F(ObjectReaderOpsTest, SeeksLoadAndConstruction) {
    ObjectReader plain;
    EXPECT_EQ(1, plain.FinalFlag());
    EXPECT_EQ(nullptr, plain.Database());
    EXPECT_EQ(kObjectReaderPageSize, plain.Stream().pageSize);
    EXPECT_EQ(kFilerKindFile, plain.Kind());
    // A reader cannot be loaded from itself. The refusal is only returned and does not stick in
    // the status, unlike the bad mode given to Seek() further down.
    EXPECT_EQ(kStatusBadSeekMode, ObjectReaderLoad(&plain, &plain, 4));
    EXPECT_EQ(kStatusOk, plain.Status());

    ObjectReader reader(database_, nullptr);
    EXPECT_EQ(0, reader.FinalFlag());
    EXPECT_EQ(database_, reader.Database());
    file_.data = {1, 2, 3, 4, 5};
    EXPECT_EQ(kStatusOk, ObjectReaderLoad(&reader, &file_, 5));
    EXPECT_EQ(40u, reader.LengthBits());
    EXPECT_EQ(40u, reader.Position());
    // 40 - 13 = 27, which is byte 3, bit 3. The byte seek below counts from byte 3 and drops the
    // bit offset, so it lands on bit 32 and not 35.
    EXPECT_EQ(kStatusOk, reader.SeekBits(-13, kSeekFromCurrent));
    EXPECT_EQ(27u, ObjectReaderPosition(&reader));
    EXPECT_EQ(kStatusOk, reader.Seek(1, kSeekFromCurrent));  // byte 4, bit offset cleared
    EXPECT_EQ(32u, reader.Position());
    EXPECT_EQ(kStatusBadSeekMode, reader.Seek(0, 7));
    EXPECT_EQ(kStatusBadSeekMode, reader.Status());

    // Loading takes the file's bytes 512 at a time.
    reader.Reset();
    file_.data.assign(1300, 0x5A);
    file_.position = 0;
    file_.reads.clear();
    EXPECT_EQ(kStatusOk, ObjectReaderLoad(&reader, &file_, 1300));
    // 1300 = 512 + 512 + 276; the filer records the size of each raw read that succeeds.
    EXPECT_EQ((std::vector<std::size_t>{512, 512, 276}), file_.reads);
    EXPECT_EQ(1300u * 8, reader.LengthBits());

    // Loading more than the file holds: the file filer's status becomes the reader's.
    reader.Reset();
    EXPECT_EQ(kStatusOk, reader.Status());
    EXPECT_EQ(0u, reader.LengthBits());
    file_.data = {1, 2, 3, 4, 5};
    // Two bytes remain from position 3, fewer than the five asked for, so the file filer refuses
    // the read.
    file_.position = 3;
    EXPECT_EQ(kStatusIoError, ObjectReaderLoad(&reader, &file_, 5));
    EXPECT_EQ(kStatusIoError, reader.Status());
}

// ---- References ---------------------------------------------------------------------------------------

TEST_F(ReferenceReadTest, CodesAndLengths) {
    // Makes the expected targets known before the reads, as the reader makes none itself. 0x7777
    // is missing here on purpose: its case expects the null id.
    for (std::uint64_t h : {0x05, 0xFB, 0xFF, 0x101, 0x105, 0x1234}) Node(h);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool relative;           // read relative to the own handle 0x100, else an absolute read
        std::uint64_t expected;  // 0: the null id
        std::uint64_t bits;      // bits the read takes
    };
    // The high half of the first byte is the code, the low half the number of handle bytes, high
    // byte first. In a relative read codes 6 and 7 mean the next handle, 8 and 9 the one before,
    // 0xA adds the bytes and 0xC and 0xF subtract them: 0x100 - 5 = 0xFB. A count above 8 gives
    // null and takes only the code byte.
    const Case cases[] = {
        {"0x40 null", {0x40}, false, 0, 8},
        {"0x51 0xFF", {0x51, 0xFF}, false, 0xFF, 16},
        {"0x32 two bytes", {0x32, 0x12, 0x34}, false, 0x1234, 24},
        {"absolute n = 9: null, no bytes", {0x49, 0x01}, false, 0, 8},
        {"relative code in an absolute read is absolute", {0xC1, 0x05}, false, 0x05, 16},
        {"0x60 in an absolute read has no bytes: null", {0x60}, false, 0, 8},
        {"0x60 own + 1", {0x60}, true, 0x101, 8},
        {"0x70 own + 1", {0x70}, true, 0x101, 8},
        {"0x80 own - 1", {0x80}, true, 0xFF, 8},
        {"0x91 bytes read and ignored", {0x91, 0x33}, true, 0xFF, 16},
        {"0x61 bytes read and ignored", {0x61, 0x33}, true, 0x101, 16},
        {"0xA1 own + 5", {0xA1, 0x05}, true, 0x105, 16},
        {"0xC1 0x05 own - 5", {0xC1, 0x05}, true, 0xFB, 16},
        {"0xF1 own - 5", {0xF1, 0x05}, true, 0xFB, 16},
        {"relative n = 9: null, no bytes", {0xC9, 0x05}, true, 0, 8},
        {"absolute code in a relative read", {0x51, 0xFF}, true, 0xFF, 16},
        {"unknown handle names no object", {0x52, 0x77, 0x77}, false, 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordBuilder b;
        // The extra byte gives a read that goes too far something to consume, so the position
        // check catches it instead of the end of the stream.
        b.RawBytes(c.bytes).RawByte(0xEE);
        ObjectReader reader(database_, nullptr);
        LoadReader(&reader, b);
        // A value no case expects, so a read that left the output unwritten would fail, the null
        // cases included.
        ObjectId id = 0xDEAD;
        Db()->lastCreate = -1;
        const int status =
            c.relative ? reader.ReadRelativeId(&id, ObjectIdFromNode(own_)) : reader.ReadSoftPointerId(&id);
        EXPECT_EQ(kStatusOk, status);
        EXPECT_EQ(c.expected != 0 ? Id(c.expected) : kNullObjectId, id);
        EXPECT_EQ(c.bits, reader.Position());
        // Passes for 0, a plain lookup, and for -1, when the reader did not ask the database at
        // all, as with a null reference.
        EXPECT_NE(1, Db()->lastCreate);  // never asks for a node to be made
    }
}

TEST_F(ReferenceReadTest, TheFourAbsoluteReadsAcceptEveryCode) {
    Node(0x42);
    RecordBuilder b;
    // Four references with the codes 5, 4, 2 and 3, all with one handle byte, 0x42. The code read
    // need not match the kind of the read called.
    b.RawBytes({0x51, 0x42, 0x41, 0x42, 0x21, 0x42, 0x31, 0x42});  // hard pointer code used for all four
    ObjectReader reader(database_, nullptr);
    LoadReader(&reader, b);
    ObjectId ids[4] = {};
    EXPECT_EQ(kStatusOk, reader.ReadHardOwnerId(&ids[0]));
    EXPECT_EQ(kStatusOk, reader.ReadSoftOwnerId(&ids[1]));
    EXPECT_EQ(kStatusOk, reader.ReadHardPointerId(&ids[2]));
    EXPECT_EQ(kStatusOk, reader.ReadSoftPointerId(&ids[3]));
    for (ObjectId id : ids) EXPECT_EQ(Id(0x42), id);
}

TEST_F(ReferenceReadTest, WithoutADatabaseOnlyTheNullReferenceReads) {
    RecordBuilder b;
    b.RawBytes({0x40, 0x51, 0x42});
    ObjectReader reader;
    LoadReader(&reader, b);
    ObjectId id = 7;
    EXPECT_EQ(kStatusOk, reader.ReadSoftPointerId(&id));
    EXPECT_EQ(kNullObjectId, id);
    id = 7;
    // A reference that names a handle needs a database to look it up. The failure leaves id at 7
    // and sticks in the reader's status, whereas the null reference before it needs no lookup.
    EXPECT_EQ(kStatusNoDatabase, reader.ReadSoftPointerId(&id));
    EXPECT_EQ(7u, id);
    EXPECT_EQ(kStatusNoDatabase, reader.Status());
}

TEST_F(ReferenceReadTest, ReferenceStreamIsReadApartFromTheData) {
    Node(0x101);
    Node(0x22);
    // Data: 3, 4 (packed longs); references after them: own + 1, then 0x22.
    RecordBuilder b;
    b.PackedLong(3).PackedLong(4);
    // Two packed longs of 10 bits each put the references at bit 20; they run to bit 44 and the
    // buffer is padded to 48.
    const std::uint64_t referenceStart = b.Bits();
    b.RawByte(0x60).RawBytes({0x51, 0x22});
    ObjectReader reader(database_, nullptr);
    LoadReader(&reader, b);
    ASSERT_EQ(kStatusOk, reader.SeekBits(static_cast<std::int64_t>(referenceStart), kSeekFromStart));
    // Takes the current position as the start of the references, which is why the seek comes first
    // and the rewind after it. From here on data and references each keep a position of their own.
    ASSERT_EQ(kStatusOk, reader.MarkReferenceStart());
    EXPECT_EQ(1, reader.ReferenceMode());
    ASSERT_EQ(kStatusOk, reader.Rewind());

    std::int32_t v = 0;
    ObjectId id = 0;
    EXPECT_EQ(kStatusOk, reader.ReadInt32(&v));
    EXPECT_EQ(3, v);
    EXPECT_EQ(kStatusOk, reader.ReadRelativeId(&id, ObjectIdFromNode(own_)));
    EXPECT_EQ(Id(0x101), id);
    EXPECT_EQ(10u, reader.Position());  // back on the data
    EXPECT_EQ(referenceStart + 8, reader.ReferencePosition());
    EXPECT_EQ(kStatusOk, reader.ReadInt32(&v));
    EXPECT_EQ(4, v);
    EXPECT_EQ(kStatusOk, reader.ReadHardPointerId(&id));
    EXPECT_EQ(Id(0x22), id);
    // One byte for the first reference and two for the second make 24 bits. The four padding bits
    // behind them cannot hold another code byte, so the last read ends with kStatusEndOfData.
    EXPECT_EQ(referenceStart + 24, reader.ReferencePosition());
    EXPECT_EQ(20u, reader.Position());
    // The reference stream is used up: a further reference read is past the end.
    EXPECT_EQ(kStatusEndOfData, reader.ReadHardPointerId(&id));
}

TEST_F(ReferenceReadTest, TheReferenceStreamAdvancesPastTheCountedBytesOfAnInvalidCount) {
    Node(0x22);
    // A code byte with a count of 9 reads no bytes but the reference stream moves past all nine.
    RecordBuilder b;
    b.PackedLong(3);
    const std::uint64_t referenceStart = b.Bits();
    // The skip is 8 + 9 * 8 = 80 bits. The skipped bytes begin with 0x51 0x33, itself a
    // well-formed reference to an unknown handle, so a reader that moved past the code byte alone
    // would give null in the second read and not 0x22.
    b.RawByte(0x49).RawBytes({0x51, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}).RawBytes({0x51, 0x22});
    ObjectReader reader(database_, nullptr);
    LoadReader(&reader, b);
    ASSERT_EQ(kStatusOk, reader.SeekBits(static_cast<std::int64_t>(referenceStart), kSeekFromStart));
    ASSERT_EQ(kStatusOk, reader.MarkReferenceStart());
    ASSERT_EQ(kStatusOk, reader.Rewind());

    ObjectId id = 7;
    EXPECT_EQ(kStatusOk, reader.ReadHardPointerId(&id));
    EXPECT_EQ(kNullObjectId, id);
    EXPECT_EQ(referenceStart + 80, reader.ReferencePosition());
    EXPECT_EQ(0u, reader.Position());  // back on the data
    EXPECT_EQ(kStatusOk, reader.ReadHardPointerId(&id));
    EXPECT_EQ(Id(0x22), id);
}

// ---- Reading whole records ----------------------------------------------------------------------------

TEST_F(ObjectReaderReadTest, AKnownObjectIsMadeAttachedAndClosed) {
    Node(0x22);
    // The two values come from the data and the id from the references. TestBinaryRead has already
    // read the common header, and with it the two null references ahead of this one.
    g_classReads[kClassObject] = [](ApiObject* object, ObjectReader* reader) {
        std::int32_t value = 0;
        double d = 0;
        ObjectId id = 0;
        reader->ReadInt32(&value);
        reader->ReadDouble(&d);
        reader->ReadSoftPointerId(&id);
        EXPECT_EQ(1234, value);
        EXPECT_EQ(2.5, d);
        EXPECT_NE(kNullObjectId, id);
        // Flags of the open that the read must not keep, and some it must.
        DbObjectImpl* impl = ObjectImpl(object);
        // The read is expected to clear the modified and graphics-changed flags when it closes the
        // object, and to keep the others. The bit 0x01000000 lies in the high part and shows below
        // as a HeaderBits() of 1.
        impl->SetFlags(impl->Flags() | kDbFlagModified | kDbFlagGraphicsChanged | kDbFlagPageable | 0x4000 |
                       kDbFlagNoUndo | 0x01000000);
        return reader->Status();
    };
    RecordBuilder b;
    b.Start(kClassObject, 0x100).Prologue(false).HeaderData(false).PackedLong(1234).PackedDouble(2.5);
    b.ReferencesStart().HeaderRefs().RawBytes({0x51, 0x22});
    const std::vector<std::uint8_t> file = FileRecord(b.Bytes());
    file_.StatusRecord()->codePage = 29;

    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, Read(file, &object));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(ReaderTestObjectClassDesc(), object->ClassDesc());
    EXPECT_EQ(0x100u, Handle64ToU64(lastHandle_));
    EXPECT_EQ(file.size(), file_.position);  // size words, bytes and CRC consumed
    EXPECT_EQ(0, file_.StatusRecord()->crcOn);
    EXPECT_EQ(0, ObjectReaderDepth());
    EXPECT_EQ(1, g_progressCalls);

    DbObjectImpl* impl = ObjectImpl(object);
    // Object and node must point at each other after the read: the implementation names its node
    // and the node, marked resident, gives back the object.
    EXPECT_EQ(own_, impl->Node());
    EXPECT_EQ(object, HandleNodeObject(own_));
    EXPECT_NE(0, own_->flags & kHandleNodeResident);
    EXPECT_EQ(kOpenModeClosed, impl->OpenMode());
    EXPECT_EQ(kDbFlagPageable | 0x4000u | kDbFlagNoUndo, impl->Flags() & kDbFlagLowMask);
    EXPECT_EQ(1u, impl->HeaderBits());  // the high flags are kept
    EXPECT_EQ(0u, impl->Flags() & kDbFlagSlotsExpanded);
}

TEST_F(ObjectReaderReadTest, TheReaderTakesTheFileFilersCodePage) {
    int seen = -1;
    // Captures a local by reference, which is sound because the read runs within this test and
    // SetUp clears the map before the next.
    g_classReads[kClassObject] = [&seen](ApiObject*, ObjectReader* reader) {
        seen = reader->StatusRecord()->codePage;
        return kStatusOk;
    };
    RecordBuilder b;
    b.Start(kClassObject, 0x100).Prologue(false).HeaderData(false).ReferencesStart().HeaderRefs();
    file_.StatusRecord()->codePage = 29;
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, Read(FileRecord(b.Bytes()), &object));
    EXPECT_EQ(29, seen);
}

TEST_F(ObjectReaderReadTest, ARecordOf40000BytesHasTwoSizeWordsAndSpansPages) {
    std::vector<std::uint8_t> payload(39980);
    // The pattern repeats only after 256 bytes, as 7 is odd, so a byte lost or doubled within the
    // payload makes the comparison fail.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    g_classReads[kClassObject] = [&payload](ApiObject*, ObjectReader* reader) {
        std::vector<std::uint8_t> in(payload.size());
        reader->ReadBytes(in.data(), in.size());
        EXPECT_EQ(payload, in);
        return reader->Status();
    };
    RecordBuilder b;
    // Header and payload take 78 + 319840 = 319918 bits and the references 16 more, so 66 padding
    // bits bring the record to 320000. They come after the references, so the data still ends
    // exactly where the references begin.
    b.Start(kClassObject, 0x100).Prologue(false).HeaderData(false).RawBytes(payload);
    b.ReferencesStart().HeaderRefs();
    // Pad the record with bits the reference stream does not use up to exactly 40000 bytes.
    while (b.Bits() < 40000u * 8) b.Bit(false);
    const std::vector<std::uint8_t> bytes = b.Bytes();
    ASSERT_EQ(40000u, bytes.size());
    const std::vector<std::uint8_t> file = FileRecord(bytes);
    EXPECT_EQ(0x40, file[0]);  // 0x9C40 low byte first
    EXPECT_EQ(0x9C, file[1]);
    EXPECT_EQ(0x01, file[2]);  // 40000 >> 15
    EXPECT_EQ(0x00, file[3]);

    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, Read(file, &object));
    EXPECT_NE(nullptr, object);
    EXPECT_EQ(file.size(), file_.position);
}

TEST_F(ObjectReaderReadTest, AWrongCrcIs65AndMakesNoObject) {
    RecordBuilder b;
    b.Start(kClassObject, 0x100).Prologue(false).HeaderData(false).ReferencesStart().HeaderRefs();
    const std::uint16_t flagsBefore = own_->flags;
    // Starts as a pointer that is not null, to show that the read sets the output to null itself
    // when it fails.
    ApiObject* object = reinterpret_cast<ApiObject*>(std::uintptr_t{0x10});
    EXPECT_EQ(kStatusCrcMismatch, Read(FileRecord(b.Bytes(), 1), &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(0, factory_.creates);
    EXPECT_EQ(flagsBefore, own_->flags);
    EXPECT_EQ(0, file_.StatusRecord()->crcOn);
    EXPECT_EQ(0, ObjectReaderDepth());

    // With the header's CRC check off the same record reads.
    g_crcCheck = 0;
    // The file is spoilt in the same way as before, so only the hook's answer can account for the
    // different result.
    EXPECT_EQ(kStatusOk, Read(FileRecord(b.Bytes(), 1), &object));
    EXPECT_NE(nullptr, object);
}

TEST_F(ObjectReaderReadTest, DamagedRecordsReturnTheStatusAndLeaveTheNodeAsItWas) {
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>()> file;
        int status;
        int created;  // objects made (and deleted again)
    };
    auto good = [] {
        RecordBuilder b;
        b.Start(kClassObject, 0x100).Prologue(false).HeaderData(false).ReferencesStart().HeaderRefs();
        return FileRecord(b.Bytes());
    };
    const Case cases[] = {
        {"one unread data bit",
         [] {
             // The references begin at bit 79 but the class reads only up to bit 78. The data must
             // be read exactly to the start of the references.
             RecordBuilder b;
             b.Start(kClassObject, 0x100)
                 .Prologue(false)
                 .HeaderData(false)
                 .Bit(true)
                 .ReferencesStart()
                 .HeaderRefs();
             return FileRecord(b.Bytes());
         },
         kStatusSizeMismatch, 1},
        {"reference start beyond the record",
         [] {
             RecordBuilder b;
             // Puts 99999 where the placeholder would be, a bit position far past a record of 10
             // bytes. The object exists by then, as its class number was read earlier, so it has
             // to be deleted again.
             b.Start(kClassObject, 0x100).PackedShort(0).RawLong(99999).HeaderData(false);
             return FileRecord(b.Bytes());
         },
         kStatusValueOutOfRange, 1},
        {"class read runs past the end",
         [] {
             RecordBuilder b;
             // Only the owner reference is present. It ends at bit 86 and the padding at 88, so
             // the extension dictionary's reference finds no whole byte.
             b.Start(kClassObject, 0x100).Prologue(false).HeaderData(false).ReferencesStart().RawByte(0x40);
             return FileRecord(b.Bytes());
         },
         kStatusEndOfData, 1},
        {"truncated file",
         [good] {
             const std::vector<std::uint8_t> f = good();
             // Cuts the CRC word and the last data byte: 13 of 16 bytes stay, and the size word
             // still announces 12 data bytes where 11 are left. The read ends before an object is
             // made.
             return std::vector<std::uint8_t>(f.begin(), f.end() - 3);
         },
         kStatusIoError, 0},
        {"record too short for its class number", [] { return FileRecord({}); }, kStatusEndOfData, 0},
        {"class of no public object",
         [] {
             RecordBuilder b;
             // The class is known, so its object is made, but it is not an ApiObject. No
             // implementation is asked for, which is why the created count is 0.
             b.Start(kClassPlain, 0x100).Prologue(false).HeaderData(false).ReferencesStart().HeaderRefs();
             return FileRecord(b.Bytes());
         },
         kStatusOutOfMemory, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, so a node changed by one case cannot hide or cause a failure in
        // the next.
        own_->word0 = 0x1234;  // the file position of a node not yet loaded
        own_->flags = kHandleNodeStateInFile;
        // The counters run on through the loop, so each case compares the difference. Equal
        // differences show that each implementation made for a failed read was destroyed.
        const int destroyedBefore = g_readerImplsDestroyed;
        const int createsBefore = factory_.creates;
        ApiObject* object = nullptr;
        EXPECT_EQ(c.status, Read(c.file(), &object));
        EXPECT_EQ(nullptr, object);
        EXPECT_EQ(c.created, factory_.creates - createsBefore);
        EXPECT_EQ(c.created, g_readerImplsDestroyed - destroyedBefore);
        EXPECT_EQ(0x1234u, own_->word0);
        EXPECT_EQ(kHandleNodeStateInFile, own_->flags);
        EXPECT_EQ(0, ObjectReaderDepth());
        EXPECT_EQ(0, g_progressCalls);
    }
    // The plain class's object was made and deleted before the read answered 6.
    EXPECT_EQ(1, g_readerPlainDestroyed);
    // After all that the static reader still reads a good record.
    ApiObject* object = nullptr;
    EXPECT_EQ(kStatusOk, Read(good(), &object));
}

TEST_F(ObjectReaderReadTest, AFailingClassReadEndsTheReadWithItsStatus) {
    // Returns a failure while the reader's own status stays ok, so the test shows that the
    // returned status alone is enough to stop the read.
    g_classReads[kClassObject] = [](ApiObject*, ObjectReader*) { return kStatusFailed; };
    RecordBuilder b;
    b.Start(kClassObject, 0x100).Prologue(false).HeaderData(false).ReferencesStart().HeaderRefs();
    ApiObject* object = nullptr;
    EXPECT_EQ(kStatusFailed, Read(FileRecord(b.Bytes()), &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(1, g_readerImplsDestroyed);
    EXPECT_EQ(nullptr, HandleNodeObject(own_));
}

TEST_F(ObjectReaderReadTest, ImplementationCreationFailureIs6) {
    factory_.failCreate = 1;
    RecordBuilder b;
    b.Start(kClassObject, 0x100).Prologue(false).HeaderData(false).ReferencesStart().HeaderRefs();
    ApiObject* object = nullptr;
    EXPECT_EQ(kStatusOutOfMemory, Read(FileRecord(b.Bytes()), &object));
    EXPECT_EQ(nullptr, object);
}

TEST_F(ObjectReaderReadTest, NullArgumentsAre15) {
    Handle64 handle{};
    ApiObject* object = nullptr;
    EXPECT_EQ(kStatusNullArgument, ObjectReaderReadObject(nullptr, own_, &handle, database_, &file_));
    EXPECT_EQ(kStatusNullArgument, ObjectReaderReadObject(&object, nullptr, &handle, database_, &file_));
    EXPECT_EQ(kStatusNullArgument, ObjectReaderReadObject(&object, own_, &handle, database_, nullptr));
    // A refused call must leave the nesting depth at 0; otherwise the next outermost read would be
    // taken for a nested one.
    EXPECT_EQ(0, ObjectReaderDepth());
}

TEST_F(ObjectReaderReadTest, AFileFilerWithoutStatusRecordIs6) {
    // A stream filer whose status record could not be allocated still answers status 0.
    class NoRecordFiler : public StreamFiler {
    public:
        FilerStatusRecord* StatusRecord() const override { return nullptr; }
    };
    NoRecordFiler file;
    // Checks the premise: Status() answers ok here, so the reader cannot learn from it that the
    // record is absent.
    ASSERT_EQ(kStatusOk, file.Status());
    Handle64 handle{};
    ApiObject* object = nullptr;
    EXPECT_EQ(kStatusOutOfMemory, ObjectReaderReadObject(&object, own_, &handle, database_, &file));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(0, ObjectReaderDepth());
}

TEST_F(ObjectReaderReadTest, ExtendedDataIsKeptWithTheImplementation) {
    RecordBuilder b;
    // Written without Prologue(), which would put a count of 0 here. The three bytes follow their
    // count directly and the placeholder comes after them.
    b.Start(kClassObject, 0x100).PackedShort(3).RawBytes({7, 8, 9}).Placeholder().HeaderData(false);
    b.ReferencesStart().HeaderRefs();
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, Read(FileRecord(b.Bytes()), &object));
    auto* store = static_cast<ExtDataBytes*>(DbObjectGetExtData(ObjectImpl(object)));
    ASSERT_NE(nullptr, store);
    ASSERT_EQ(3u, store->count);
    EXPECT_EQ(9, store->bytes[2]);
}

TEST_F(ObjectReaderReadTest, AKnownEntitySkipsItsGraphics) {
    g_classReads[kClassEntity] = [](ApiObject*, ObjectReader* reader) {
        std::int32_t v = 0;
        reader->ReadInt32(&v);
        EXPECT_EQ(77, v);
        return reader->Status();
    };
    RecordBuilder b;
    // The graphics are a bit, a raw count and the bytes, followed by the placeholder. If the count
    // were not honoured, the placeholder would be read from the wrong bits and the value 77
    // missed.
    b.Start(kClassEntity, 0x100).PackedShort(0).Bit(true).RawLong(3).RawBytes({1, 2, 3}).Placeholder();
    b.HeaderData(true).PackedLong(77).ReferencesStart().HeaderRefs();
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, Read(FileRecord(b.Bytes()), &object));
    EXPECT_EQ(ReaderTestEntityClassDesc(), object->ClassDesc());
    EXPECT_NE(0u, ObjectImpl(object)->Flags() & kDbFlagEntity);
    EXPECT_TRUE(g_proxyGraphics.empty());
}

// ---- Proxies ------------------------------------------------------------------------------------------

// A proxy keeps what follows its header as bytes, up to the record's last whole byte.
int ProxyKeepsTheRest(ApiObject*, ObjectReader* reader) {
    std::uint8_t byte = 0;
    // Stops at a failure or when fewer than 8 bits are left, so it leaves at most seven, the most
    // a proxy may leave unread.
    while (reader->Status() == kStatusOk && reader->LengthBits() - reader->Position() >= 8)
        reader->ReadByte(&byte);
    return reader->Status();
}

TEST_F(ObjectReaderProxyTest, AnUnknownEntityClassBecomesAProxyEntityWithItsGraphics) {
    g_classReads[kClassUnknownEntity] = &ProxyKeepsTheRest;
    RecordBuilder b;
    b.Start(kClassUnknownEntity, 0x100).PackedShort(0).Bit(true).RawLong(4).RawBytes({0xA, 0xB, 0xC, 0xD});
    // The record takes 182 bits and is padded to 184. After whole bytes have been read from the
    // header's end, 7 bits remain, which the reader still accepts.
    b.Placeholder().HeaderData(true).ReferencesStart().HeaderRefs().RawBytes({0x55, 0x66}).Bits(0, 5);
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, Read(FileRecord(b.Bytes()), &object));
    EXPECT_EQ(ProxyEntityClassDesc(), object->ClassDesc());
    ASSERT_EQ(1u, g_proxyGraphics.size());
    EXPECT_EQ((std::vector<std::uint8_t>{0xA, 0xB, 0xC, 0xD}), g_proxyGraphics[0]);
}

TEST_F(ObjectReaderProxyTest, AnUnknownObjectClassBecomesAProxyObject) {
    g_classReads[kClassUnknownObject] = &ProxyKeepsTheRest;
    RecordBuilder b;
    b.Start(kClassUnknownObject, 0x100).Prologue(false).HeaderData(false).ReferencesStart().HeaderRefs();
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, Read(FileRecord(b.Bytes()), &object));
    EXPECT_EQ(ProxyObjectClassDesc(), object->ClassDesc());
}

TEST_F(ObjectReaderProxyTest, AProxyMustReadToWithinSevenBitsOfTheEnd) {
    struct Case {
        int unread;  // bits the proxy's read leaves before the record's end
        int status;
    };
    // The values lie on both sides of the limit: 7 unread bits can be padding, 8 are a whole byte
    // that was missed. The record has whole bytes, 128 bits here, so a case of 7 ends at bit 121.
    const Case cases[] = {
        {0, kStatusOk}, {7, kStatusOk}, {8, kStatusSizeMismatch}, {15, kStatusSizeMismatch}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unread);
        RecordBuilder b;
        b.Start(kClassUnknownObject, 0x100).Prologue(false).HeaderData(false).ReferencesStart().HeaderRefs();
        b.RawBytes({1, 2, 3, 4});
        const int unread = c.unread;
        g_classReads[kClassUnknownObject] = [unread](ApiObject*, ObjectReader* reader) {
            return reader->SeekBits(static_cast<std::int64_t>(reader->LengthBits()) - unread, kSeekFromStart);
        };
        ApiObject* object = nullptr;
        EXPECT_EQ(c.status, Read(FileRecord(b.Bytes()), &object));
        EXPECT_EQ(c.status == kStatusOk, object != nullptr);
    }
}

TEST_F(ObjectReaderProxyTest, AGraphicsCountBeyondTheRecordIs67AndAllocatesNothing) {
    RecordBuilder b;
    // The count claims far more bytes than the record holds, with only two written. It has to be
    // held against what is left in the record before it is used; the hook is not reached and the
    // implementation already made is destroyed.
    b.Start(kClassUnknownEntity, 0x100).PackedShort(0).Bit(true).RawLong(0x7FFFFFF0).RawBytes({1, 2});
    b.Placeholder().HeaderData(true).ReferencesStart().HeaderRefs();
    ApiObject* object = nullptr;
    EXPECT_EQ(kStatusSizeMismatch, Read(FileRecord(b.Bytes()), &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_TRUE(g_proxyGraphics.empty());
    EXPECT_EQ(1, g_readerImplsDestroyed);
}

TEST_F(ObjectReaderProxyTest, WithoutAProxyClassTheReadIs6) {
    ClassDescriptor* saved = g_ProxyObjectClassDesc;
    g_ProxyObjectClassDesc = nullptr;
    RecordBuilder b;
    b.Start(kClassUnknownObject, 0x100).Prologue(false).HeaderData(false).ReferencesStart().HeaderRefs();
    ApiObject* object = nullptr;
    // An EXPECT and not an ASSERT, which would leave the test on failure and skip the restoring of
    // the slot on the next line.
    EXPECT_EQ(kStatusOutOfMemory, Read(FileRecord(b.Bytes()), &object));
    g_ProxyObjectClassDesc = saved;
}

// ---- Nesting ------------------------------------------------------------------------------------------

TEST_F(ObjectReaderReadTest, ANestedReadGetsAReaderOfItsOwn) {
    // The inner record needs a node, a handle and a file filer of its own, because the outer read
    // is still under way on own_ and file_.
    HandleNode* innerNode = Node(0x200);
    RecordBuilder inner;
    inner.Start(kClassEntity, 0x200).Prologue(true).HeaderData(true).ReferencesStart().HeaderRefs();
    const std::vector<std::uint8_t> innerFile = FileRecord(inner.Bytes());

    std::vector<FilerBase*> readers;
    ApiObject* innerObject = nullptr;
    TestFileFiler innerFiler;
    innerFiler.data = innerFile;
    g_classReads[kClassEntity] = [&readers](ApiObject*, ObjectReader* reader) {
        readers.push_back(reader);
        EXPECT_EQ(2, ObjectReaderDepth());
        return kStatusOk;
    };
    g_classReads[kClassObject] = [&](ApiObject*, ObjectReader* reader) {
        // Added before the nested read starts, so readers[0] is the outer reader and readers[1]
        // the inner one.
        readers.push_back(reader);
        EXPECT_EQ(1, ObjectReaderDepth());
        Handle64 handle{};
        EXPECT_EQ(kStatusOk,
                  ObjectReaderReadObject(&innerObject, innerNode, &handle, database_, &innerFiler));
        EXPECT_EQ(1, ObjectReaderDepth());
        // The outer record reads on undisturbed.
        std::int32_t v = 0;
        // The value lies behind the nested call in the outer record's data. Getting 99 shows that
        // the inner read neither moved nor refilled the outer reader's stream.
        reader->ReadInt32(&v);
        EXPECT_EQ(99, v);
        return reader->Status();
    };
    RecordBuilder outer;
    outer.Start(kClassObject, 0x100)
        .Prologue(false)
        .HeaderData(false)
        .PackedLong(99)
        .ReferencesStart()
        .HeaderRefs();
    const std::vector<std::uint8_t> outerFile = FileRecord(outer.Bytes());

    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, Read(outerFile, &object));
    ASSERT_NE(nullptr, innerObject);
    // This object did not come through Read(), so it is put on the list by hand for TearDown to
    // detach and delete.
    objects_.push_back(innerObject);
    EXPECT_EQ(innerObject, HandleNodeObject(innerNode));
    ASSERT_EQ(2u, readers.size());
    EXPECT_NE(readers[0], readers[1]);
    FilerBase* outerReader = readers[0];
    EXPECT_EQ(0, ObjectReaderDepth());
    EXPECT_EQ(2, g_progressCalls);

    // The outermost read always takes the same (static) reader.
    readers.clear();
    // Replaces the class read that starts a nested read, so the same outer file now makes one read
    // only.
    g_classReads[kClassObject] = [&readers](ApiObject*, ObjectReader* reader) {
        readers.push_back(reader);
        std::int32_t v = 0;
        return reader->ReadInt32(&v);
    };
    ApiObject* again = nullptr;
    // Reads into a fresh node because own_ already holds the object of the first read. The file
    // still carries the handle 0x100; the node to fill is the one the caller passes.
    ASSERT_EQ(kStatusOk, Read(outerFile, &again, Node(0x300)));
    ASSERT_EQ(1u, readers.size());
    EXPECT_EQ(outerReader, readers[0]);
}

}  // namespace
}  // namespace drafter
