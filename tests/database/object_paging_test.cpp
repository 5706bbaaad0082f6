// Tests of object paging: images written at page-out come back equal at page-in, unchanged objects are
// dropped without a write, damaged images leave nothing behind, PagingPeriod with suspension and pins, the
// reclaim loop, failures of the disk and the discarding of images at database destruction.
#include "database/filing/object_paging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/db_object_root.h"
#include "database/entity/entity_access_data.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/pool_handle.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "platform/file_fault.h"
#include "writer_test_support.h"

namespace drafter {
namespace object_paging_test {

// LookupClass knows the first two numbers and has no descriptor for the other two. An image
// written under 602 or 603 therefore comes back as a proxy of its kind.
constexpr int kEntityClass = 600;
constexpr int kObjectClass = 601;
constexpr int kUnknownEntityClass = 602;
constexpr int kUnknownObjectClass = 603;

// Raised by the constructors of both payload implementations and lowered by their destructors.
// TearDown expects 0, so an object left behind by a failed page-in shows up there.
int g_liveImpls = 0;
bool g_readShort = false;  // the next reads leave the last payload byte unread
ObjectId g_failWrite = 0;  // the object whose binary write fails
std::vector<int> g_shortages;

// The payload lives in the ObjectPool, as object data does.
struct Payload {
    // Owned by the payload: Set, Read and the destructor free it. Copying a Payload would leave
    // two owners of the same block, so it is handed around by reference.
    std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    int classNumber = 0;

    // Byte i is (i * 7 + seed) modulo 256, so only the low byte of the seed counts. Seed 0x1234
    // gives 0x34, 0x3B, 0x42 and so on, and seeds that differ by 256 give equal patterns.
    void Set(std::uint32_t n, std::uint32_t seed) {
        MemFree(bytes);
        bytes = n ? static_cast<std::uint8_t*>(MemAllocPrivate(n)) : nullptr;
        size = n;
        for (std::uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    bool Equals(std::uint32_t n, std::uint32_t seed) const {
        // The size is compared first, so the loop never reads beyond the block.
        if (size != n) return false;
        for (std::uint32_t i = 0; i < n; ++i)
            if (bytes[i] != static_cast<std::uint8_t>(i * 7 + seed)) return false;
        return true;
    }
    int Write(DbObjectImpl* impl, FilerBase* f) const {
        // The failure is planted in the filer's status and reaches the caller through the return
        // value at the end. An implementation not yet attached has no node and cannot be the
        // chosen one.
        if (impl->Node() && ObjectIdFromNode(impl->Node()) == g_failWrite) f->SetStatus(kStatusFailed);
        // The count goes out low byte first, whatever the byte order of the machine: 40000 is
        // 0x9C40 and becomes 40 9C 00 00. Read puts it together in the same order.
        std::uint8_t count[4] = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                 static_cast<std::uint8_t>(size >> 16),
                                 static_cast<std::uint8_t>(size >> 24)};
        f->WriteBytes(count, 4);
        if (size) f->WriteBytes(bytes, size);
        return f->Status();
    }
    int Read(FilerBase* f) {
        std::uint8_t count[4] = {};
        // If the count cannot be read, the old payload stays as it was; it is replaced only after
        // this point.
        if (f->ReadBytes(count, 4) != kStatusOk) return f->Status();
        // The top byte is widened to unsigned before the shift, because a value of 128 or more
        // shifted by 24 does not fit a signed int.
        const std::uint32_t n =
            count[0] | (count[1] << 8) | (count[2] << 16) | (std::uint32_t{count[3]} << 24);
        MemFree(bytes);
        bytes = n ? static_cast<std::uint8_t*>(MemAllocPrivate(n)) : nullptr;
        size = n;
        // With g_readShort the block still has n bytes but only n - 1 are read, for example 99 of
        // 100. The filer then stops one byte before the place where Write ended, which the page-in
        // must notice. An empty payload has no byte to leave out.
        const std::uint32_t wanted = g_readShort && n ? n - 1 : n;
        if (wanted) f->ReadBytes(bytes, wanted);
        return f->Status();
    }
    ~Payload() { MemFree(bytes); }
};

// Entity whose image is the data of EntityImpl followed by the payload. ReadBinary must keep the
// order of WriteBinary, and both stop at a failure of the base part before touching the payload.
class PayloadEntityImpl : public EntityImpl {
public:
    explicit PayloadEntityImpl(ApiObject* object) : EntityImpl(object) {
        ++g_liveImpls;
        // OwnClassNumber reports this number. Payload::Write does not store it, so a newly created
        // implementation starts with the known class again, even if Make had given the old one an
        // unknown number.
        payload.classNumber = kEntityClass;
    }
    ~PayloadEntityImpl() override { --g_liveImpls; }
    int WriteBinary(FilerBase* f) override {
        if (EntityImpl::WriteBinary(f) != kStatusOk) return f->Status();
        return payload.Write(this, f);
    }
    int ReadBinary(FilerBase* f) override {
        if (EntityImpl::ReadBinary(f) != kStatusOk) return f->Status();
        return payload.Read(f);
    }
    Payload payload;
};

// The counterpart for objects that are not entities. Here the object header functions take the
// place of the base class methods, again with the header first and the payload after it.
class PayloadObjectImpl : public DbObjectImpl {
public:
    explicit PayloadObjectImpl(ApiObject* object) : DbObjectImpl(object) {
        ++g_liveImpls;
        payload.classNumber = kObjectClass;
    }
    ~PayloadObjectImpl() override { --g_liveImpls; }
    int WriteBinary(FilerBase* f) override {
        if (DbObjectWriteHeader(this, f) != kStatusOk) return f->Status();
        return payload.Write(this, f);
    }
    int ReadBinary(FilerBase* f) override {
        if (DbObjectReadHeader(this, f) != kStatusOk) return f->Status();
        return payload.Read(f);
    }
    Payload payload;
};

// The entity flag picks the cast, and nothing checks it further, so this holds only for
// implementations that PagingFactory created.
Payload& PayloadOf(DbObjectImpl* impl) {
    return (impl->Flags() & kDbFlagEntity) ? static_cast<PayloadEntityImpl*>(impl)->payload
                                           : static_cast<PayloadObjectImpl*>(impl)->payload;
}

// Filled by ClassRegisterInto in SetUp and returned by ClassDesc, so the two classes below have a
// descriptor only once SetUp has registered them.
ClassDescriptor* g_entityDesc = nullptr;
ClassDescriptor* g_objectDesc = nullptr;

class PagingEntity : public ApiEntity {
public:
    ClassDescriptor* ClassDesc() const override { return g_entityDesc; }
};
class PagingObject : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return g_objectDesc; }
};
// The proxies get their implementations from PagingFactory as well, so a test can look at a
// proxy's payload through PayloadOf like any other.
class PagingProxyEntity : public ApiEntity {
public:
    ClassDescriptor* ClassDesc() const override { return ProxyEntityClassDesc(); }
};
class PagingProxyObject : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return ProxyObjectClassDesc(); }
};
ObjectBase* MakeEntity() {
    return new PagingEntity();
}
ObjectBase* MakeObject() {
    return new PagingObject();
}
ObjectBase* MakeProxyEntity() {
    return new PagingProxyEntity();
}
ObjectBase* MakeProxyObject() {
    return new PagingProxyObject();
}

class PagingFactory : public ApiFactoryInterface {
public:
    DbObjectImpl* Create(ApiClass cls, ApiObject* object) override {
        DbObjectImpl* impl = cls == ApiClass::kEntity
                                 ? static_cast<DbObjectImpl*>(ImplNewTracked<PayloadEntityImpl>(object))
                                 : static_cast<DbObjectImpl*>(ImplNewTracked<PayloadObjectImpl>(object));
        // Each implementation is made pageable at birth, including those created during a page-in,
        // so an object can go through several rounds. A null result is returned as it is.
        if (impl) impl->SetFlags(impl->Flags() | kDbFlagPageable);
        return impl;
    }
    DatabaseImplInterface* CreateDatabase(ApiDatabase* database) override {
        return new writer_test_support::TestDatabaseImpl(database);
    }
};

// Returns 1 with a descriptor for 600 and 601. For 602 and 603 it returns 0 and leaves *out alone,
// but *isEntity is set in either case, because the reader needs it to choose between the entity
// proxy (602) and the object proxy (603).
int LookupClass(ApiDatabase*, int number, ClassDescriptor** out, int* isEntity) {
    *isEntity = number == kUnknownEntityClass || number == kEntityClass;
    if (number == kEntityClass) *out = g_entityDesc;
    if (number == kObjectClass) *out = g_objectDesc;
    return number == kEntityClass || number == kObjectClass;
}
int OwnClassNumber(const DbObjectImpl* impl) {
    // The cast is needed only because PayloadOf takes a non-const pointer; nothing is changed
    // through it.
    return PayloadOf(const_cast<DbObjectImpl*>(impl)).classNumber;
}
// Keeps the kinds in the order of the reports. Since each report also suspends paging, a test that
// wants to page out afterwards must set PagingSuspendCount back to 0.
int RecordShortage(int kind, const char*) {
    g_shortages.push_back(kind);
    ++PagingSuspendCount;  // as the program's report does: paging stops
    return 0;
}

// A drawing file that "holds" entities whose payload is named by the position.
int LoadFromFakeFile(HandleNode* node, std::uintptr_t position, ApiObject** out) {
    auto* object = new PagingEntity();
    // The position doubles as the seed and the size is fixed at 64, so a test can tell from the
    // position alone which bytes to expect.
    PayloadOf(ObjectImpl(object)).Set(64, static_cast<std::uint32_t>(position));
    HandleNode* resolved = HandleNodeResolve(node);
    // Until now word0 held the file position, as InFile stored it. It is cleared before the object
    // is attached, as Make does too.
    resolved->word0 = 0;
    resolved->flags = static_cast<std::uint16_t>(resolved->flags | kHandleNodeResident);
    ObjectImpl(object)->Attach(node);
    ObjectImpl(object)->SetOpenMode(kOpenModeClosed);
    ObjectImpl(object)->SetFlags(ObjectImpl(object)->Flags() & ~kDbFlagNew);
    // The state is a field of several bits, so the old value is masked out before the new one is
    // set. State "in file" marks the object as unchanged, which lets a page-out drop it without a
    // write.
    resolved->flags =
        static_cast<std::uint16_t>((resolved->flags & ~kHandleNodeStateMask) | kHandleNodeStateInFile);
    *out = object;
    return kStatusOk;
}

// Gives each test its own class table, pools, page files and database, with the program's hooks
// replaced by the functions above. Objects come from Make or InFile, are paged out with PageOut
// and are checked with ExpectIntact.
class PagingWorld : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        ClassRegisterInto(&g_entityDesc, "PagingTestEntity", "ApiEntity", 0, &MakeEntity, nullptr, nullptr);
        ClassRegisterInto(&g_objectDesc, "PagingTestObject", "ApiObject", 0, &MakeObject, nullptr, nullptr);
        // The proxy classes are registered too, because the page-in of an unknown class number has
        // to create one of them.
        ClassRegisterInto(&g_ProxyEntityClassDesc, "ProxyEntity", "ApiEntity", 0, &MakeProxyEntity, nullptr,
                          nullptr);
        ClassRegisterInto(&g_ProxyObjectClassDesc, "ProxyObject", "ApiObject", 0, &MakeProxyObject, nullptr,
                          nullptr);
        // The classes name their parents as text, so they are resolved only after all of them are
        // registered.
        ClassResolveAll();
        // Each of these setters hands back what was installed before, and TearDown puts it back,
        // so later tests in the same program are not affected.
        previousFactory_ = ObjectFactoryInstall(&factory_);
        ObjectReaderHooks hooks;
        hooks.classLookup = &LookupClass;
        previousReaderHooks_ = ObjectReaderSetHooks(hooks);
        DbObjectRootHooks rootHooks;
        rootHooks.ownClassNumber = &OwnClassNumber;
        previousRootHooks_ = DbObjectRootSetHooks(rootHooks);
        previousLoad_ = ObjectLoadFromFileHookSet(&LoadFromFakeFile);

        // A heap of its own, empty, so that paging can be switched on.
        previousPool_ = ObjectPoolSet(nullptr);
        ObjectPoolCreate();
        ItemPoolCreate();
        g_shortages.clear();
        PagingShortageCallbackSet(&RecordShortage);
        ASSERT_EQ(1, PageFilesOpen("paging_test"));
        ASSERT_EQ(1, PagingSwitchOn());
        PagingSuspendCount = 0;
        // Period 0 keeps a close from paging anything out. Tests rely on this when they use an
        // object pointer after ObjectClose, and page out explicitly through PageOut or
        // ObjectPagingReclaim.
        PagingPeriod = 0;
        PagingCloseCount = 0;
        PagingCountersReset();
        g_liveImpls = 0;
        g_readShort = false;
        g_failWrite = 0;
        // Made after the factory is installed, because Table() counts on the database
        // implementation being the TestDatabaseImpl that CreateDatabase returns.
        database_ = new ApiDatabase(0);
    }
    void TearDown() override {
        // Faults a test left behind are removed first, so the cleanup below does not run into
        // them.
        FileFaultClear();
        for (ObjectId id : ids_) {
            HandleNode* node = HandleNodeResolve(ObjectIdToNode(id));
            // Only resident objects are left to delete. A paged-out object, or one the test
            // deleted itself, has no object at its node and is skipped.
            ApiObject* object = node ? HandleNodeObject(node) : nullptr;
            if (!object) continue;
            DbObjectImpl* impl = ObjectImpl(object);
            PagingListUnlink(PagingHeaderOf(impl));
            impl->Detach();
            delete object;
        }
        delete database_;
        // Checked after all resident objects are gone, so a nonzero count means an implementation
        // that no node names any more, or one deleted twice.
        EXPECT_EQ(0, g_liveImpls);
        // Paging is switched off and its hooks are removed while the page files and both pools
        // still exist; these are closed and destroyed afterwards.
        PagingSwitchOff();
        PagingHooksRemove();
        PageFilesClose();
        PagingShortageCallbackSet(nullptr);
        ObjectPoolDestroy();
        ItemPoolDestroy();
        ObjectPoolSet(previousPool_);
        PagingSuspendCount = 0;
        PagingPeriod = 0;
        PagingCloseCount = 0;
        ObjectLoadFromFileHookSet(previousLoad_);
        DbObjectRootSetHooks(previousRootHooks_);
        ObjectReaderSetHooks(previousReaderHooks_);
        ObjectFactoryInstall(previousFactory_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }

    HandleTable* Table() const {
        return &static_cast<writer_test_support::TestDatabaseImpl*>(database_->Impl())->table;
    }
    HandleNode* NodeOf(std::uint64_t handle) {
        HandleNode* node = nullptr;
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns one. After a failure the caller goes on with what the node
        // pointer then holds.
        EXPECT_EQ(kStatusOk, HandleTableFindOrCreate(Table(), Handle64FromU64(handle), &node));
        return node;
    }

    // A closed object on the paging list, changed (node state 0), with a payload and maybe a companion.
    ObjectId Make(std::uint64_t handle, std::uint32_t size, std::size_t companion = 0, bool entity = true,
                  int classNumber = 0) {
        // The handle also serves as the seed of the payload and the companion, so ExpectIntact can
        // be called with the handle. A companion needs entity = true, because the implementation
        // is cast to EntityImpl. Class number 0 keeps the number set by the constructor.
        ApiObject* object = entity ? static_cast<ApiObject*>(new PagingEntity()) : new PagingObject();
        DbObjectImpl* impl = ObjectImpl(object);
        PayloadOf(impl).Set(size, static_cast<std::uint32_t>(handle));
        if (classNumber) PayloadOf(impl).classNumber = classNumber;
        if (companion) EntityCompanionSet(static_cast<EntityImpl*>(impl), NewCompanion(companion, handle));
        HandleNode* node = HandleNodeResolve(NodeOf(handle));
        // Only the resident bit is added, and the state bits keep what the node had. The object
        // counts as changed because a new node starts with state 0, so each handle should be used
        // for one object only.
        node->word0 = 0;
        node->flags = static_cast<std::uint16_t>(node->flags | kHandleNodeResident);
        impl->Attach(node);
        // The close puts the object at the front of the paging list, so the first object made ends
        // up at the cold end.
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        const ObjectId id = ObjectIdFromNode(node);
        // TearDown finds the objects to delete through this list.
        ids_.push_back(id);
        return id;
    }
    // A node whose object lies in the (fake) drawing file at the position.
    ObjectId InFile(std::uint64_t handle, std::uintptr_t position) {
        HandleNode* node = HandleNodeResolve(NodeOf(handle));
        node->word0 = position;
        // The flags are replaced as a whole, so the node is not resident. The first ObjectOpen
        // then goes to LoadFromFakeFile with the position from word0.
        node->flags = kHandleNodeStateInFile;
        const ObjectId id = ObjectIdFromNode(node);
        ids_.push_back(id);
        return id;
    }
    static void FillCompanion(std::uint8_t* record, std::size_t length, std::uint64_t seed) {
        for (std::size_t i = 0; i < length; ++i) record[i] = static_cast<std::uint8_t>(seed + i * 3);
        // The first four bytes of the pattern are overwritten with a word whose long bit must
        // agree with the length of the record. The length must be at least 4.
        const std::uint32_t first = length == kEntityCompanionLongSize ? kEntityCompanionLongBit | 5u : 5u;
        std::memcpy(record, &first, 4);
    }
    // Long records come from the access-data pool, short ones from the general allocator.
    static void* NewCompanion(std::size_t length, std::uint64_t seed) {
        void* memory = length == kEntityCompanionLongSize ? EntityAccessDataAllocLong(length)
                                                          : EntityAccessDataAlloc(length);
        auto* record = static_cast<std::uint8_t*>(memory);
        FillCompanion(record, length, seed);
        return record;
    }
    static bool CompanionEquals(DbObjectImpl* impl, std::size_t length, std::uint64_t seed) {
        const auto* have =
            static_cast<const std::uint8_t*>(EntityCompanionGet(static_cast<EntityImpl*>(impl)));
        // A missing record matches only an expected length of 0. The buffer below has the long
        // size, which is the greatest length that may be compared.
        if (!have) return length == 0;
        std::uint8_t want[kEntityCompanionLongSize] = {};
        FillCompanion(want, length, seed);
        return std::memcmp(have, want, length) == 0;
    }

    static HandleNode* Node(ObjectId id) { return HandleNodeResolve(ObjectIdToNode(id)); }
    static bool Resident(ObjectId id) { return HandleNodeObject(Node(id)) != nullptr; }
    static unsigned State(ObjectId id) { return Node(id)->flags & kHandleNodeStateMask; }
    // Takes the header off the list before ObjectPageOut gets it. The result is 1 when the object
    // has left memory and 0 when paging is suspended or the write failed. The object must be
    // resident, since its header is reached through it.
    static int PageOut(ObjectId id) {
        DbObjectImpl* impl = ObjectImpl(HandleNodeObject(Node(id)));
        PagingListUnlink(PagingHeaderOf(impl));
        return ObjectPageOut(PagingHeaderOf(impl), 1);
    }
    // Opens for read, checks the payload (and companion), closes.
    void ExpectIntact(ObjectId id, std::uint32_t size, std::uint32_t seed, std::size_t companion = 0) {
        // The open brings a paged-out object back, and the close leaves it resident at the front
        // of the list. One seed serves both payload and companion. A failing ASSERT leaves only
        // this helper, and the test goes on.
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        EXPECT_TRUE(PayloadOf(ObjectImpl(object)).Equals(size, seed));
        if (companion) {
            EXPECT_TRUE(CompanionEquals(ObjectImpl(object), companion, seed));
        }
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }

    PagingFactory factory_;
    ApiFactoryInterface* previousFactory_ = nullptr;
    ObjectReaderHooks previousReaderHooks_;
    DbObjectRootHooks previousRootHooks_;
    ObjectLoadFromFileHook previousLoad_ = nullptr;
    Pool* previousPool_ = nullptr;
    ApiDatabase* database_ = nullptr;
    std::vector<ObjectId> ids_;
};

// The bytes an image of the object takes (measured by writing it into a large block).
std::size_t ImageBytes(ObjectId id) {
    // The object must be resident. It stays so, because the image goes into a block of its own and
    // not into the page files.
    DbObjectImpl* impl = ObjectImpl(HandleNodeObject(HandleNodeResolve(ObjectIdToNode(id))));
    ObjectPagingFiler filer(impl->Database(), impl, 0);
    filer.block = ObjectMemoryAlloc(kImageBlockBoundary, 0);
    EXPECT_EQ(kStatusOk, ObjectImageWrite(impl, &filer));
    // The position counts bits, and a started byte counts as a whole one: 800 bits make 100 bytes,
    // 801 make 101.
    const std::size_t bytes = (filer.Position() + 7) / 8;
    ImageBlockFree(filer.block);
    // The block has been freed, so the filer must not name it any longer.
    filer.block = nullptr;
    return bytes;
}

// ---- Images --------------------------------------------------------------------------------------------

TEST_F(PagingWorld, ImagesComeBackEqualAfterPageOutAndPageIn) {
    // The payload that makes an image of 0 payload bytes, to aim at exact image sizes.
    const std::size_t overhead = ImageBytes(Make(0x10, 0));
    struct Case {
        std::size_t imageBytes;
        std::size_t companion;
        std::size_t pieces;  // image pieces written at the first page-out
    };
    const Case cases[] = {
        {100, 0, 1},
        {100, kEntityCompanionShortSize, 1},
        {16076, 0, 1},
        {16077, 0, 1},
        {16077, kEntityCompanionLongSize, 1},
        {40000, 0, 3},
        {40000, kEntityCompanionLongSize, 3},
        {16076, kEntityCompanionShortSize, 1},
    };
    std::uint64_t handle = 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.imageBytes << " bytes, companion " << c.companion);
        // The count in front of the payload takes 4 bytes for each size, so the rest of the image
        // does not grow with the payload. With an overhead of 40, say, a 100-byte image needs a
        // payload of 60.
        const auto size = static_cast<std::uint32_t>(c.imageBytes - overhead);
        const ObjectId id = Make(++handle, size, c.companion);
        // The sizes agree for the cases with a companion too, so the record is not part of the
        // measured image.
        ASSERT_EQ(c.imageBytes, ImageBytes(id));
        PagingCountersReset();
        ASSERT_EQ(1, PageOut(id));
        EXPECT_FALSE(Resident(id));
        EXPECT_EQ(1u, PagingCountersGet().pagedOutWritten);
        // This counter counts images, not pieces: a case with 3 pieces adds 1.
        EXPECT_EQ(c.pieces > 1 ? 1u : 0u, PagingCountersGet().multiPieceImages);
        ExpectIntact(id, size, static_cast<std::uint32_t>(handle), c.companion);
        // Unchanged since. An image on disk stays valid, so the object is dropped without a write; an image
        // held in memory was taken back by the page-in, so it is written again.
        ASSERT_EQ(1, PageOut(id));
        // The counters are not reset between the two page-outs. The first one was a write, so a
        // drop counted here belongs to the second.
        EXPECT_EQ(c.imageBytes >= kImageBlockBoundary ? 1u : 0u, PagingCountersGet().pagedOutDropped);
        ExpectIntact(id, size, static_cast<std::uint32_t>(handle), c.companion);
    }
    EXPECT_TRUE(g_shortages.empty());
}

TEST_F(PagingWorld, AChangedObjectIsWrittenAgainAndStaysEqual) {
    const ObjectId id = Make(0x20, 300);
    ASSERT_EQ(1, PageOut(id));
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    // Size and seed both differ from what Make used, so the old 300-byte image cannot pass for the
    // new one.
    PayloadOf(ObjectImpl(object)).Set(5000, 9);
    ObjectImpl(object)->NotifyWriter(0, 0, kUndoKindSetter);
    Node(id)->flags &= static_cast<std::uint16_t>(~kHandleNodeStateMask);  // changed: no valid image
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // Forgets the first page-out, so the count of 1 below belongs to the changed object.
    PagingCountersReset();
    ASSERT_EQ(1, PageOut(id));
    EXPECT_EQ(1u, PagingCountersGet().pagedOutWritten);
    ExpectIntact(id, 5000, 9);
}

TEST_F(PagingWorld, AnUnchangedObjectFromTheDrawingFilePagesOutWithoutAWrite) {
    for (std::size_t companion : {std::size_t{0}, kEntityCompanionLongSize}) {
        SCOPED_TRACE(companion);
        const std::uintptr_t position = 0x1234 + companion;
        // Adding the companion length to the position and the handle gives the second round a node
        // and a payload of its own.
        const ObjectId id = InFile(0x30 + companion, position);
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        if (companion) {
            // The record is attached without touching the node state, so the object still counts
            // as unchanged and remains in the drawing.
            EntityCompanionSet(static_cast<EntityImpl*>(ObjectImpl(object)),
                               NewCompanion(companion, position));
        }
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        EXPECT_EQ(kPagingLocationDrawing, PagingHeaderOf(ObjectImpl(object))->state);
        // Every write would fail: none may happen.
        FileFaultInject(FileFaultOp::kWrite, kFileFaultDiskFull, 1000);
        ASSERT_EQ(1, PageOut(id));
        EXPECT_EQ(0, FileFaultInjectedCount(FileFaultOp::kWrite));
        EXPECT_TRUE(g_shortages.empty());
        EXPECT_FALSE(Resident(id));
        // Without a companion the node must be back exactly as InFile made it, with the position
        // in word0, so that the next open reads from the drawing file again.
        if (!companion) {
            EXPECT_EQ(kHandleNodeStateInFile, State(id));
            EXPECT_EQ(position, Node(id)->word0);
        }
        FileFaultClear();
        // LoadFromFakeFile creates no companion, so the record compared here must have been kept
        // by the page-out, which made no write.
        ExpectIntact(id, 64, static_cast<std::uint32_t>(position), companion);
    }
}

TEST_F(PagingWorld, AnUnknownClassComesBackAsAProxyOfItsKind) {
    // Both objects are ordinary payload objects that only claim another number. The image is
    // written under 602 or 603, LookupClass refuses it at page-in, and the proxy must still
    // receive the complete payload.
    const ObjectId entity = Make(0x40, 200, 0, true, kUnknownEntityClass);
    const ObjectId object = Make(0x41, 200, 0, false, kUnknownObjectClass);
    ASSERT_EQ(1, PageOut(entity));
    ASSERT_EQ(1, PageOut(object));
    ApiObject* out = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&out, entity, kOpenForRead, 0));
    EXPECT_EQ(ProxyEntityClassDesc(), out->ClassDesc());
    EXPECT_TRUE(PayloadOf(ObjectImpl(out)).Equals(200, 0x40));
    ObjectClose(out);
    ASSERT_EQ(kStatusOk, ObjectOpen(&out, object, kOpenForRead, 0));
    EXPECT_EQ(ProxyObjectClassDesc(), out->ClassDesc());
    EXPECT_TRUE(PayloadOf(ObjectImpl(out)).Equals(200, 0x41));
    ObjectClose(out);
}

TEST_F(PagingWorld, ADamagedEndCountIs67AndLeavesNoObject) {
    for (std::uint32_t size : {100u, 40000u}) {
        SCOPED_TRACE(size);
        const ObjectId id = Make(0x50 + size, size);
        ASSERT_EQ(1, PageOut(id));
        // Both counts are taken after the page-out, when the object is already gone. A failed
        // page-in that frees everything it created, and keeps the image, brings them back to the
        // same values.
        const int liveBefore = g_liveImpls;
        const std::ptrdiff_t blocksBefore = PoolCount(ObjectPool());
        g_readShort = true;
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusSizeMismatch, ObjectOpen(&object, id, kOpenForRead, 0));
        g_readShort = false;
        EXPECT_EQ(nullptr, object);
        EXPECT_FALSE(Resident(id));
        EXPECT_EQ(liveBefore, g_liveImpls);
        EXPECT_EQ(blocksBefore, PoolCount(ObjectPool()));
        // The image itself is unharmed.
        ExpectIntact(id, size, 0x50 + size);
    }
}

TEST_F(PagingWorld, AnObjectOfADamagedPageIsLostAloneAndTheDrawingStaysUsable) {
    // Enough small objects to fill image pages, all paged out.
    std::vector<ObjectId> objects;
    for (std::uint64_t i = 0; i < 300; ++i) {
        objects.push_back(Make(0x400 + i, 100));
        ASSERT_EQ(1, PageOut(objects.back()));
    }
    const ObjectId victim = objects[0];
    // So many objects are made to get the oldest image out to the file. In this state word0 is an
    // address in the page file, which the steps below depend on.
    ASSERT_EQ(kHandleNodeStatePagedOut, State(victim));
    const auto address = static_cast<std::uint32_t>(Node(victim)->word0);
    ObjectPageFile* file = PageFileImage();
    // This works because the page size is a power of two. With pages of 0x4000, for example,
    // address 0x8123 lies in the page at 0x8000, at 0x123 within it, and its block header starts
    // at 0x121.
    const std::uint32_t pageOffset = address & ~(file->pageSize - 1);
    std::vector<std::uint8_t> page(file->pageSize);
    ASSERT_EQ(1, PageFileRead(file, page.data(), pageOffset, kPageFileOnePage));
    // The victim's block header (just before its address) claims a size of 0.
    const std::size_t header = address - pageOffset - 2;
    // Seen as a 16-bit word with the low byte first, the masks clear bits 3 to 14 and keep the
    // other four.
    page[header] &= 0x07;
    page[header + 1] &= 0x80;
    // A successful write returns the offset written to, unlike the read above, which returns 1.
    ASSERT_EQ(pageOffset, PageFileWrite(file, page.data(), pageOffset, kPageFileOnePage));

    ApiObject* object = nullptr;
    EXPECT_EQ(kStatusPieceNotLoaded, ObjectOpen(&object, victim, kOpenForRead, 0));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(std::vector<int>{kPagingShortFile}, g_shortages) << "the loss is reported";
    EXPECT_FALSE(Resident(victim));
    EXPECT_EQ(kHandleNodeStatePagedOut, State(victim)) << "its image stays where it was";
    // Objects of the other pages come back whole, and new objects are made and kept as before.
    std::size_t loaded = 0;
    for (std::size_t i = 1; i < objects.size(); ++i) {
        const auto at = static_cast<std::uint32_t>(Node(objects[i])->word0);
        // Objects in the damaged page are left out. The state has to be tested along with the
        // address, because word0 is a file address only for objects in the paged-out state.
        if (State(objects[i]) == kHandleNodeStatePagedOut && (at & ~(file->pageSize - 1)) == pageOffset) continue;
        // The reported loss has raised PagingSuspendCount, so these opens also show that objects
        // can be brought in while paging out is suspended.
        ExpectIntact(objects[i], 100, static_cast<std::uint32_t>(0x400 + i));
        ++loaded;
    }
    // Keeps the loop from passing when nearly all of the 299 other objects were skipped.
    EXPECT_GT(loaded, 100u);
    ExpectIntact(Make(0x900, 64), 64, 0x900);
}

TEST_F(PagingWorld, ATransientReactorComesBackThroughItsTokenNotItsAddress) {
    ObjectReactor reactor;
    const ObjectId id = Make(0x950, 100);
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->AddReactor(&reactor));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    ASSERT_EQ(1, PageOut(id));
    ASSERT_FALSE(Resident(id));
    // The image holds the token, not the reactor's address.
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&reactor));
    ObjectPageFile* file = PageFileImage();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->endOfFile));
    if (State(id) == kHandleNodeStatePagedOut) {
        ASSERT_EQ(1, PageFileRead(file, bytes.data(), 0, static_cast<std::uint32_t>(bytes.size())));
    } else {
        // The image is still in memory, and word0 points to the pool handle of its block. The
        // bytes searched are the words in front of the image, kImageWordsSize long, and then the
        // block's full capacity.
        auto* handle = reinterpret_cast<PoolHandle*>(Node(id)->word0);
        const auto* block = static_cast<const std::uint8_t*>(handle->address);
        bytes.assign(block, block + kImageWordsSize + ImageBlockCapacity(const_cast<std::uint8_t*>(block) + kImageWordsSize));
    }
    std::uint8_t pattern[8];
    std::memcpy(pattern, &address, 8);
    EXPECT_EQ(bytes.end(), std::search(bytes.begin(), bytes.end(), pattern, pattern + 8));
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
    ObjectReactorIter* it = DbObjectReactors(ObjectImpl(object));
    ASSERT_NE(nullptr, it);
    EXPECT_EQ(&reactor, it->Value());
    DbObjectReactorsDone(ObjectImpl(object), it);
    // The reactor lives on the stack of this test, while TearDown deletes the object only after
    // the test body has ended, so it must be removed here.
    ASSERT_EQ(kStatusOk, ObjectImpl(object)->RemoveReactor(&reactor));
    EXPECT_EQ(kStatusOk, ObjectClose(object));
}

// ---- PagingPeriod, suspension and pins --------------------------------------------------------------------

TEST_F(PagingWorld, EveryPeriodthCloseOfAPageableObjectPagesItOut) {
    struct Case {
        const char* name;
        int period;
        int suspend;
        int pinned;  // index of a pinned object, or -1
        std::vector<int> pagedOut;
    };
    // Closes are counted from 1, so with period 3 the third and sixth act, which are indexes 2 and
    // 5. With index 1 pinned and period 2, the counted closes are those of 0, 2, 3, 4 and 5. The
    // second and fourth of these are indexes 2 and 4.
    const Case cases[] = {
        {"period 3", 3, 0, -1, {2, 5}},
        {"period 1", 1, 0, -1, {0, 1, 2, 3, 4, 5}},
        {"period 0", 0, 0, -1, {}},
        {"suspended", 3, 1, -1, {}},
        {"below zero acts", 3, -1, -1, {2, 5}},
        {"a pinned object is not counted", 2, 0, 1, {2, 4}},
    };
    std::uint64_t base = 0x1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base += 0x100;
        std::vector<ObjectId> ids;
        // PagingPeriod is still 0 here, so the closes inside Make page nothing out.
        for (int i = 0; i < 6; ++i) ids.push_back(Make(base + i, 50));
        if (c.pinned >= 0) ObjectPin(ids[c.pinned]);
        PagingPeriod = c.period;
        PagingCloseCount = 0;
        PagingSuspendCount = c.suspend;
        for (ObjectId id : ids) {
            ApiObject* object = nullptr;
            ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
            ASSERT_EQ(kStatusOk, ObjectClose(object));
        }
        // Switched off before the check, because ExpectIntact closes objects too and would
        // otherwise page some out again.
        PagingPeriod = 0;
        PagingSuspendCount = 0;
        std::vector<int> pagedOut;
        for (int i = 0; i < 6; ++i)
            if (!Resident(ids[i])) pagedOut.push_back(i);
        EXPECT_EQ(c.pagedOut, pagedOut);
        if (c.pinned >= 0) ObjectUnpin(ids[c.pinned]);
        for (int i = 0; i < 6; ++i) ExpectIntact(ids[i], 50, static_cast<std::uint32_t>(base + i));
    }
}

// ---- The list and reclaiming
// --------------------------------------------------------------------------------

TEST_F(PagingWorld, ReclaimPagesOutFromTheColdEndAndStopsAtAFailure) {
    std::vector<ObjectId> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(Make(0x200 + i, 3000));  // the last made is the front
    ASSERT_EQ(5u, PagingListLength());
    // Reclaiming starts with ids[0], the coldest. It gets rid of 0 and 1, fails at 2 and stops
    // there, so 3 and 4 are not tried.
    g_failWrite = ids[2];
    ObjectPagingReclaim(0);
    EXPECT_FALSE(Resident(ids[0]));
    EXPECT_FALSE(Resident(ids[1]));
    EXPECT_TRUE(Resident(ids[2]));
    EXPECT_TRUE(Resident(ids[3]));
    // The object that failed is back where it was: the cold end.
    ASSERT_EQ(3u, PagingListLength());
    EXPECT_EQ(PagingHeaderOf(ObjectImpl(HandleNodeObject(Node(ids[2])))), PagingListBack());
    EXPECT_EQ(PagingHeaderOf(ObjectImpl(HandleNodeObject(Node(ids[4])))), PagingListFront());
    g_failWrite = 0;
    for (int i = 0; i < 5; ++i) ExpectIntact(ids[i], 3000, 0x200 + i);
}

TEST_F(PagingWorld, OpenAndPinTakeAnObjectOffTheListAndCloseAndUnpinPutItInFront) {
    const ObjectId a = Make(0x300, 10);
    const ObjectId b = Make(0x301, 10);
    // The headers stay valid for the whole test, because neither object is paged out in it.
    PagingHeader* ha = PagingHeaderOf(ObjectImpl(HandleNodeObject(Node(a))));
    PagingHeader* hb = PagingHeaderOf(ObjectImpl(HandleNodeObject(Node(b))));
    EXPECT_EQ(hb, PagingListFront());
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, a, kOpenForRead, 0));
    EXPECT_FALSE(PagingListContains(ha));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(ha, PagingListFront());
    ObjectPin(b);
    EXPECT_FALSE(PagingListContains(hb));
    ObjectUnpin(b);
    EXPECT_EQ(hb, PagingListFront());
    EXPECT_EQ(2u, PagingListLength());
}

// ---- Failures ---------------------------------------------------------------------------------------------

TEST_F(PagingWorld, AFullDiskIsReportedOnceAndStopsPaging) {
    const ObjectId a = Make(0x400, 40000);
    const ObjectId b = Make(0x401, 40000);
    FileFaultInject(FileFaultOp::kWrite, kFileFaultDiskFull, 1000);
    EXPECT_EQ(0, PageOut(a));
    EXPECT_EQ(std::vector<int>{kPagingShortDiskFull}, g_shortages);
    const int writes = FileFaultInjectedCount(FileFaultOp::kWrite);
    // The report for the first object has suspended paging through RecordShortage. The second
    // attempt is therefore refused before it reaches the disk, with no new report and no further
    // write.
    EXPECT_EQ(0, PageOut(b));
    EXPECT_EQ(std::vector<int>{kPagingShortDiskFull}, g_shortages);
    EXPECT_EQ(writes, FileFaultInjectedCount(FileFaultOp::kWrite));
    FileFaultClear();
    // Nothing was lost.
    EXPECT_TRUE(Resident(a));
    EXPECT_TRUE(Resident(b));
    PagingSuspendCount = 0;
    ExpectIntact(a, 40000, 0x400);
    ExpectIntact(b, 40000, 0x401);
}

TEST_F(PagingWorld, NothingActsWhileSuspended) {
    const ObjectId id = Make(0x500, 10);
    PagingSuspend(1);
    EXPECT_EQ(0, PageOut(id));
    EXPECT_TRUE(Resident(id));
    PagingSuspend(0);
    // The refused attempt left the object resident, so the same call works once the suspension is
    // lifted.
    EXPECT_EQ(1, PageOut(id));
}

// ---- Database destruction ---------------------------------------------------------------------------------

// List nodes of the page files (free slots and extents), which share the companion pool's fixed blocks.
std::ptrdiff_t ListNodes() {
    std::ptrdiff_t n = 0;
    for (ObjectPageFile* file : {PageFileImage(), PageFileCompanion()}) {
        for (PageSlotNode* slot = file->freeSlots; slot; slot = slot->next) ++n;
    }
    // The extents form a ring with a head node. The walk starts behind the head and ends on
    // reaching it again, so the head is not counted.
    for (PageExtentNode* e = PageFileImage()->extents->next; e != PageFileImage()->extents; e = e->next) ++n;
    return n;
}

TEST_F(PagingWorld, DiscardingImagesFreesEveryPiece) {
    const std::ptrdiff_t imageBlocks = PoolCount(PageFileImage()->pool);
    // The list nodes are subtracted because discarding images creates some. If three pages become
    // free slots, the pool holds three more nodes, and the difference still counts companion
    // blocks alone.
    const std::ptrdiff_t companionBlocks = PoolCount(PageFileCompanion()->pool) - ListNodes();
    // Covers a small image alone, one with a short companion, an image of several pieces with a
    // long companion, and a single large piece.
    std::vector<ObjectId> ids = {Make(0x600, 100), Make(0x601, 100, kEntityCompanionShortSize),
                                 Make(0x602, 40000, kEntityCompanionLongSize), Make(0x603, 16077)};
    for (ObjectId id : ids) ASSERT_EQ(1, PageOut(id));
    for (ObjectId id : ids) {
        ObjectImageDiscardAll(Node(id));
        EXPECT_EQ(0u, State(id));
    }
    EXPECT_EQ(imageBlocks, PoolCount(PageFileImage()->pool));
    EXPECT_EQ(companionBlocks, PoolCount(PageFileCompanion()->pool) - ListNodes());
    // The chain's pages are free slots again.
    EXPECT_GE(ListNodes(), 3);
}

// Deleting a resident object whose image is stored takes it off the list and gives the image's page back.
TEST_F(PagingWorld, DeletingAnObjectReleasesItsListPlaceAndItsImage) {
    const ObjectId id = Make(0x700, 16077);
    const ObjectId other = Make(0x701, 10);
    ASSERT_EQ(1, PageOut(id));
    ExpectIntact(id, 16077, 0x700);  // resident again, its page still named by its header
    ASSERT_EQ(2u, PagingListLength());
    // Taken after the page-in, so the one additional free slot below can come only from deleting
    // the object.
    const std::ptrdiff_t freeBefore = ListNodes();
    ApiObject* object = HandleNodeObject(Node(id));
    // Unlike TearDown, the test does not unlink the header itself; the deletion has to do that.
    ObjectImpl(object)->Detach();
    delete object;
    EXPECT_EQ(1u, PagingListLength());
    EXPECT_EQ(freeBefore + 1, ListNodes());
    EXPECT_TRUE(Resident(other));
    ObjectPagingReclaim(0);  // walks a list without the deleted header
    EXPECT_FALSE(Resident(other));
}

}  // namespace object_paging_test
}  // namespace drafter
