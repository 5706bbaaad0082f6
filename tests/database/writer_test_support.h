// A small world for the object writer's tests: a class table with the public object classes, a test
// factory whose implementations file a payload of every value kind, and a database over a handle table
// in which nodes are made for chosen handles.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/api_object.h"
#include "database/filing/bit_stream.h"
#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_model.h"
#include "database/filing/object_reader.h"
#include "foundation/crc16.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/database/bytes_filer.h"

namespace drafter {
namespace writer_test_support {

inline Handle64 H(std::uint64_t v) {
    return Handle64FromU64(v);
}

// Everything the payload object files, in filing order.
struct Payload {
    std::int16_t s = 0;
    std::int32_t l = 0;
    double d = 0.0;
    bool b = false;
    std::string text;
    Point3 p3;
    Point2 p2{0.0, 0.0};
    ObjectId hardOwner = kNullObjectId;
    ObjectId softOwner = kNullObjectId;
    ObjectId hardPointer = kNullObjectId;
    ObjectId softPointer = kNullObjectId;
    ObjectId relative = kNullObjectId;
    std::uint8_t raw = 0;
};

// Doubles are compared with ==, so a value must come back bit for bit as good as unchanged, with
// no tolerance, and a payload holding a NaN never equals even itself.
inline bool SamePayload(const Payload& a, const Payload& b) {
    return a.s == b.s && a.l == b.l && a.d == b.d && a.b == b.b && a.text == b.text && a.p3.x == b.p3.x &&
           a.p3.y == b.p3.y && a.p3.z == b.p3.z && a.p2.x == b.p2.x && a.p2.y == b.p2.y &&
           a.hardOwner == b.hardOwner && a.softOwner == b.softOwner && a.hardPointer == b.hardPointer &&
           a.softPointer == b.softPointer && a.relative == b.relative && a.raw == b.raw;
}

// The slot is handed out by reference so that class registration can take its address and fill it.
// As a static inside an inline function it is one slot for all test files that include this
// header. It is null until SetUp has run, and TearDown makes it null again.
inline ClassDescriptor*& PayloadObjectDesc() {
    static ClassDescriptor* desc = nullptr;
    return desc;
}

class PayloadImpl : public DbObjectImpl {
public:
    explicit PayloadImpl(ApiObject* object) : DbObjectImpl(object) {}

    // Files the header, then each field in a fixed order. ReadPayload makes the matching calls in
    // the same order, so a field added, dropped or moved here needs the same change there.
    int WriteBinary(FilerBase* f) override {
        DbObjectWriteHeader(this, f);
        f->WriteInt16(payload.s);
        f->WriteInt32(payload.l);
        f->WriteDouble(payload.d);
        f->WriteBool(payload.b);
        f->WriteString(payload.text.c_str());
        f->WritePoint3(payload.p3);
        f->WritePoint2(payload.p2);
        f->WriteHardOwnerId(payload.hardOwner);
        f->WriteSoftOwnerId(payload.softOwner);
        f->WriteHardPointerId(payload.hardPointer);
        f->WriteSoftPointerId(payload.softPointer);
        // The relative id is filed against this object's own node; ReadPayload passes the same
        // base, so both sides must run with the object on the same handle for the id to come back
        // equal.
        f->WriteRelativeId(payload.relative, ObjectIdFromNode(Node()));
        f->WriteByte(payload.raw);
        return f->Status();
    }
    int ReadPayload(FilerBase* f) {
        // A failed header read leaves the payload untouched. The results of the later reads are
        // not looked at one by one; the caller gets the filer's status after the last of them.
        if (DbObjectReadHeader(this, f) != kStatusOk) return f->Status();
        f->ReadInt16(&payload.s);
        f->ReadInt32(&payload.l);
        f->ReadDouble(&payload.d);
        f->ReadBool(&payload.b);
        // The string arrives in a buffer that this method must release with MemFree once it is
        // copied. A null result becomes the empty string, since a std::string cannot be assigned
        // from a null pointer.
        char* text = nullptr;
        f->ReadString(&text);
        payload.text = text ? text : "";
        MemFree(text);
        f->ReadPoint3(&payload.p3);
        f->ReadPoint2(&payload.p2);
        f->ReadHardOwnerId(&payload.hardOwner);
        f->ReadSoftOwnerId(&payload.softOwner);
        f->ReadHardPointerId(&payload.hardPointer);
        f->ReadSoftPointerId(&payload.softPointer);
        f->ReadRelativeId(&payload.relative, ObjectIdFromNode(Node()));
        f->ReadByte(&payload.raw);
        return f->Status();
    }
    Payload payload;
};

class PayloadObject : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return PayloadObjectDesc(); }
};
inline ObjectBase* PayloadObjectFactory() {
    return new PayloadObject();
}

class TestDatabaseImpl : public DatabaseImplInterface {
public:
    // The handle table is a member by value, so the nodes made through it belong to this database
    // and go when it is deleted.
    explicit TestDatabaseImpl(ApiDatabase* database) { HandleTableInit(&table, database); }
    ~TestDatabaseImpl() override { HandleTableDestroy(&table); }
    void InitialContents(int) override {}
    void SetUndoRecorder(ObjectBase*) override {}
    int Read(FilerBase*) override { return kStatusOk; }
    int OpenBlockTable(ApiBlockTable** outTable, int) override {
        *outTable = nullptr;
        return kStatusOpenFailed;
    }
    // Only looks the handle up and never makes a node: a handle that no test has asked for through
    // Node gives the null id and kStatusHandleNotFound.
    int IdFromHandle(ObjectId* outId, int, Handle64 handle, int) override {
        HandleNode* node = HandleTableLookup(&table, handle);
        *outId = node ? ObjectIdFromNode(node) : kNullObjectId;
        return node ? kStatusOk : kStatusHandleNotFound;
    }
    FilerBase* DrawingFiler() override { return nullptr; }
    // Adding through the database is refused; tests place objects on nodes with
    // WriterWorld::Attached instead.
    int AddObject(ObjectId* outId, ApiObject*) override {
        *outId = kNullObjectId;
        return kStatusFailed;
    }
    HandleTable table{};
};

class TestFactory : public ApiFactoryInterface {
public:
    // The class argument is ignored and every object gets a PayloadImpl. The cast in
    // ReadPayloadBinary depends on this.
    DbObjectImpl* Create(ApiClass, ApiObject* object) override { return new PayloadImpl(object); }
    DatabaseImplInterface* CreateDatabase(ApiDatabase* database) override {
        return new TestDatabaseImpl(database);
    }
};

// Every class number names the payload class; its read reads the payload.
inline int LookupPayloadClass(ApiDatabase*, int, ClassDescriptor** outDescriptor, int*) {
    *outDescriptor = PayloadObjectDesc();
    return 1;
}
inline int ReadPayloadBinary(ApiObject* object, FilerBase* filer) {
    // The static_cast is unchecked, so the object's implementation must have come from
    // TestFactory.
    return static_cast<PayloadImpl*>(ObjectImpl(object))->ReadPayload(filer);
}

// The class table, the test factory, the reader's hooks and a database.
class WriterWorld : public testing::Test {
protected:
    // The order matters. The class table comes first, then the root and public classes, then the
    // payload class that names ApiObject as its parent, and only then the resolving of them all.
    // The factory goes in before the database is made, because Db expects the implementation that
    // this factory creates.
    void SetUp() override {
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        ClassRegisterInto(&PayloadObjectDesc(), "WriterPayloadObject", "ApiObject", 0, &PayloadObjectFactory,
                          nullptr, nullptr);
        ClassResolveAll();
        previousFactory_ = ObjectFactoryInstall(&factory_);
        ObjectReaderHooks hooks;
        hooks.classLookup = &LookupPayloadClass;
        hooks.binaryRead = &ReadPayloadBinary;
        // Like the factory, the earlier hooks are kept so that TearDown can put them back for the
        // tests that follow.
        previousHooks_ = ObjectReaderSetHooks(hooks);
        database_ = new ApiDatabase(0);
        ASSERT_NE(nullptr, database_);
    }
    // Takes the world down from the inside out: objects leave their nodes while the handle table
    // still exists, then the database and its table go. The hooks and factory are restored after
    // that, and the descriptor slot is cleared so that it does not point into a destroyed class
    // table.
    void TearDown() override {
        for (ApiObject* object : objects_) {
            ObjectImpl(object)->Detach();
            delete object;
        }
        delete database_;
        ObjectReaderSetHooks(previousHooks_);
        ObjectFactoryInstall(previousFactory_);
        PayloadObjectDesc() = nullptr;
        ClassTableDestroy();
        ServiceRegistryDelete();
    }

    // The cast holds because the database was made while factory_ was installed, so its
    // implementation is a TestDatabaseImpl.
    TestDatabaseImpl* Db() const { return static_cast<TestDatabaseImpl*>(database_->Impl()); }
    // Makes the node if the handle has none, so merely asking for a node or an Id changes the
    // table. A failure is recorded but does not stop the test.
    HandleNode* Node(std::uint64_t handle) {
        HandleNode* node = nullptr;
        EXPECT_EQ(kStatusOk, HandleTableFindOrCreate(&Db()->table, H(handle), &node));
        return node;
    }
    ObjectId Id(std::uint64_t handle) { return ObjectIdFromNode(Node(handle)); }

    // A payload object attached to the node of the handle; cleaned up at the end of the test.
    PayloadObject* Attached(std::uint64_t handle) {
        auto* object = new PayloadObject();
        HandleNode* node = HandleNodeResolve(Node(handle));
        // The node is prepared before Attach: word0 is cleared and the resident bit is added while
        // the other flags stay as they were.
        node->word0 = 0;
        node->flags = static_cast<std::uint16_t>(node->flags | kHandleNodeResident);
        ObjectImpl(object)->Attach(node);
        objects_.push_back(object);
        return object;
    }
    // Hands the object over to TearDown, which detaches and deletes it. It must come from new and
    // be given once; objects from Attached are already in the list, and a second entry would
    // delete them twice.
    void Keep(ApiObject* object) { objects_.push_back(object); }

    TestFactory factory_;
    ApiFactoryInterface* previousFactory_ = nullptr;
    ObjectReaderHooks previousHooks_;
    ApiDatabase* database_ = nullptr;
    std::vector<ApiObject*> objects_;
};

// The bits of a stream from its start to its length mark, as '0' and '1'.
inline std::string BitsOf(BitStream* stream) {
    const std::uint64_t n = BitStreamLengthBits(stream);
    // Rounds up to whole bytes and adds a spare one, so the buffer is not empty even for a stream
    // of no bits: 0 bits give 1 byte, 10 bits give 3.
    std::vector<std::uint8_t> bytes((n + 7) / 8 + 1);
    // The position is saved in bits and restored with BitStreamSeekBits, so a test can look at a
    // stream in the middle of a byte and go on from there.
    const std::uint64_t back = BitStreamPosition(stream);
    EXPECT_EQ(kStatusOk, BitStreamSeek(stream, 0, kSeekFromStart));
    EXPECT_EQ(kStatusOk, BitStreamRead(stream, bytes.data(), static_cast<std::size_t>(n)));
    EXPECT_EQ(kStatusOk, BitStreamSeekBits(stream, static_cast<std::int64_t>(back), kSeekFromStart));
    std::string out;
    // Bit i sits in byte i / 8, counted from the top: bit 10 is in byte 1, shifted down by 7 - 2 =
    // 5.
    for (std::uint64_t i = 0; i < n; ++i) out += (bytes[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    return out;
}

// The bits of bytes, most significant first.
inline std::string BitsOfBytes(const std::vector<std::uint8_t>& bytes) {
    // Same bit order as BitsOf, so the two strings can be compared: 0xA0 becomes "10100000". The
    // length is always a multiple of 8.
    std::string out;
    for (std::uint8_t b : bytes)
        for (int i = 7; i >= 0; --i) out += (b >> i) & 1 ? '1' : '0';
    return out;
}

// The bytes of a stream from its start to its length mark (a partial last byte included).
inline std::vector<std::uint8_t> BytesOf(BitStream* stream) {
    const std::uint64_t n = BitStreamLengthBits(stream);
    // No spare byte here, as the size of the result counts: 10 bits give 2 bytes and an empty
    // stream gives none, which is why the read below is skipped when n is 0.
    std::vector<std::uint8_t> bytes((n + 7) / 8);
    const std::uint64_t back = BitStreamPosition(stream);
    EXPECT_EQ(kStatusOk, BitStreamSeek(stream, 0, kSeekFromStart));
    if (n) {
        EXPECT_EQ(kStatusOk, BitStreamRead(stream, bytes.data(), static_cast<std::size_t>(n)));
    }
    EXPECT_EQ(kStatusOk, BitStreamSeekBits(stream, static_cast<std::int64_t>(back), kSeekFromStart));
    return bytes;
}

}  // namespace writer_test_support
}  // namespace drafter
