// Tests of the paging trim and shortage report, and of the application's paging start-up and shut-down.
#include "editing/paging_trim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/paging_startup.h"
#include "database/core/api_object.h"
#include "database/core/db_object_root.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/object_paging.h"
#include "database/filing/page_file.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "platform/temp_dir.h"

namespace drafter {
namespace paging_trim_test {

// Collects what the console writer is handed, one character per call of Capture. The fixture
// clears it before each test, and the table of kinds clears it again for each row so that one
// report is compared alone.
std::string g_console;
void Capture(void*, int character) {
    g_console += static_cast<char>(character);
}

std::map<std::string, std::string> g_settings;
// The pointer leads into the map's own string, so it holds only until that entry is changed or
// erased. An absent name gives null and not an empty text, which lets the default apply, as the
// null row of MinimumResidentFromItsSetting shows.
const char* Lookup(const char* name) {
    auto it = g_settings.find(name);
    return it == g_settings.end() ? nullptr : it->second.c_str();
}

class PagingReportTest : public testing::Test {
protected:
    void SetUp() override {
        g_console.clear();
        ConsoleWriterSet(&Capture, nullptr);
        PagingSuspendCount = 0;
    }
    // Opening(0) ends the record-only mode that one of the tests switches on and leaves on.
    // Without it, later reports would be recorded and not printed, and their text checks would
    // fail.
    void TearDown() override {
        ConsoleWriterSet(nullptr, nullptr);
        PagingShortageOpening(0);
        PagingSuspendCount = 0;
    }
};

TEST_F(PagingReportTest, EachKindIsReportedWithItsDetailAndStopsPaging) {
    struct Case {
        int kind;
        const char* expected;
    };
    const Case cases[] = {
        {0, "Not enough memory to page objects out (page01); paging is stopped.\n"},
        {1, "The disk is full: the page file page01 cannot be written; paging is stopped.\n"},
        {2, "The page file page01 cannot be used; paging is stopped.\n"},
        // A kind the pager does not name has a text of its own, not the file failure's.
        {4, "Object paging reported a condition it does not name (page01).\n"},
        {-1, "Object paging reported a condition it does not name (page01).\n"},
    };
    int suspended = 0;
    for (const Case& c : cases) {
        g_console.clear();
        EXPECT_EQ(0, PagingShortageReport(c.kind, "page01"));
        EXPECT_EQ(c.expected, g_console);
        // The count is not reset between rows, so each report has to add exactly one. After the
        // five rows it stands at 5, the two unnamed kinds included.
        EXPECT_EQ(++suspended, PagingSuspendCount);
    }
}

TEST_F(PagingReportTest, WhileThePageFilesOpenTheKindIsOnlyRecorded) {
    PagingShortageOpening(1);
    // Opening(1) starts with no kind recorded, shown as -1, so a 2 read afterwards can only come
    // from the report that follows.
    EXPECT_EQ(-1, PagingShortageRecordedKind());
    EXPECT_EQ(0, PagingShortageReport(2, "page01"));
    EXPECT_EQ(2, PagingShortageRecordedKind());
    EXPECT_EQ("", g_console);
    // Recording holds back the text only. The report still raises the suspend count, so paging is
    // stopped in this mode too.
    EXPECT_EQ(1, PagingSuspendCount);
}

TEST_F(PagingReportTest, AFatalShortageEndsTheProgram) {
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. The
    // message is looked for on the child's standard error and not in g_console.
    EXPECT_EXIT(PagingShortageReport(kPagingShortFatal, "page01"), testing::ExitedWithCode(1),
                "Object paging cannot go on: page01");
}

// ---- The trim
// -----------------------------------------------------------------------------------------------

class PagingTrimTest : public testing::Test {
protected:
    // Setting the object pool to null puts aside the pool in use, whose pointer is kept for
    // TearDown, before the test's own pools are made. The page files are opened before paging is
    // switched on, and the suspend count is cleared last because a raised count makes
    // ObjectPagingTrim return without work.
    void SetUp() override {
        previousPool_ = ObjectPoolSet(nullptr);
        ObjectPoolCreate();
        ItemPoolCreate();
        ASSERT_EQ(1, PageFilesOpen("trim_test"));
        ASSERT_EQ(1, PagingSwitchOn());
        PagingSuspendCount = 0;
        // A marker value: the trim has to replace it with a computed share.
        g_objectPaging.heapShare = 12345;
        // Some committed bytes in both pools.
        heapBlock_ = MemAllocPrivate(5000);
        recordBlock_ = PoolAllocFixed(ItemPool());
    }
    // The two blocks go back while their pools still exist, and paging is off and its files closed
    // before the pools are destroyed. The previous object pool returns only after the test's own
    // is gone. The limit and minimum are process-wide, so they are put back for later tests.
    void TearDown() override {
        MemFree(heapBlock_);
        PoolFreeFixed(recordBlock_);
        PagingSwitchOff();
        PagingHooksRemove();
        PageFilesClose();
        ObjectPoolDestroy();
        ItemPoolDestroy();
        ObjectPoolSet(previousPool_);
        PagingHeapLimitSet(kPagingHeapUnlimited);
        PagingMinResidentSet(0);
        PagingSuspendCount = 0;
    }
    static std::size_t Committed(Pool* pool) { return static_cast<std::size_t>(PoolInfo(pool)); }

    Pool* previousPool_ = nullptr;
    void* heapBlock_ = nullptr;
    void* recordBlock_ = nullptr;
};

// The limit is divided between the two pools by their committed bytes. With 60000 bytes in the
// heap and 20000 in records, a limit of 1000 gives 1000 * 60000 / 80000 = 750. The multiplication
// comes first; dividing first would truncate the ratio to 0.
TEST_F(PagingTrimTest, TheHeapsShareOfTheLimitIsComputedAndStored) {
    const std::size_t heap = Committed(ObjectPool());
    const std::size_t records = Committed(ItemPool());
    ASSERT_GT(heap, 0u);
    ASSERT_GT(records, 0u);
    for (std::size_t limit : {std::size_t{100000}, std::size_t{1000}, std::size_t{0x100000}}) {
        SCOPED_TRACE(limit);
        PagingHeapLimitSet(limit);
        PagingMinResidentSet(heap);  // nothing above the minimum: one round, no reclaim
        ObjectPagingTrim(64);
        EXPECT_EQ(limit * heap / (heap + records), g_objectPaging.heapShare);
    }
}

// The value 777 stands for an untouched share. The count goes back to 0 before paging is switched
// off, so that the second trim is held back by the switch alone and each condition is tested by
// itself.
TEST_F(PagingTrimTest, NothingIsDoneWhileSuspendedOrOff) {
    PagingHeapLimitSet(1000);
    g_objectPaging.heapShare = 777;
    PagingSuspendCount = 1;
    ObjectPagingTrim(64);
    EXPECT_EQ(777u, g_objectPaging.heapShare);
    PagingSuspendCount = 0;
    PagingSwitchOff();
    ObjectPagingTrim(64);
    EXPECT_EQ(777u, g_objectPaging.heapShare);
}

// ---- Application start-up
// ---------------------------------------------------------------------------------------

TEST(PagingStartupSettings, MinimumResidentFromItsSetting) {
    struct Case {
        const char* text;
        std::size_t bytes;
    };
    // Zero is raised to 1, while a missing, negative or non-numeric text gives the default of
    // 0x8000, which is 32768 bytes.
    const Case cases[] = {{nullptr, 0x8000}, {"0", 1}, {"-5", 0x8000}, {"70000", 70000}, {"x", 0x8000}};
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, PagingMinResidentFromSetting(c.text)) << (c.text ? c.text : "null");
}

class PagingStartupTest : public testing::Test {
protected:
    void SetUp() override {
        g_settings.clear();
        SettingLookupSet(&Lookup);
        previousPool_ = ObjectPoolSet(nullptr);
        // Starts at 3 so that a start-up which failed to clear the count would be noticed; the
        // page file test expects 0 after AppPagingStartup.
        PagingSuspendCount = 3;
    }
    // Shut-down runs here even where the test has already called it, so it has to bear a second
    // call. It comes before the previous pool is put back, because it drops the pools that
    // start-up made. The callbacks are cleared so that later tests do not reach the paging code.
    void TearDown() override {
        PagingShutdown();
        PagingHooksRemove();
        SettingLookupSet(nullptr);
        PagingPeriod = 0;
        PagingHeapLimitSet(kPagingHeapUnlimited);
        PagingShortageCallbackSet(nullptr);
        MemoryShortageHandlerSet(nullptr);
        ObjectPagingTrimHookSet(nullptr);
        ObjectPoolSet(previousPool_);
        PagingSuspendCount = 0;
    }
    Pool* previousPool_ = nullptr;
};

TEST_F(PagingStartupTest, WithoutPeriodOrLimitOnlyThePoolsAreMade) {
    PagingSettingsLoad();
    AppPagingStartup();
    EXPECT_NE(nullptr, ObjectPool());
    EXPECT_NE(nullptr, ItemPool());
    EXPECT_FALSE(PagingEnabled());
    EXPECT_EQ(nullptr, PageFileImage());
}

// A period is enough to switch paging on. The test follows one set of page files from the choice
// of a free name, through a shortage, to their removal.
TEST_F(PagingStartupTest, APeriodOpensTheFirstFreePageFilesAndShutDownRemovesThem) {
    g_settings["PagingPeriod"] = "4";
    g_settings["PagingMinResident"] = "0";
    const char* dir = TempDirPrivate(nullptr);
    ASSERT_NE(nullptr, dir);
    // page0 is taken by someone else's file.
    const std::string taken = std::string(dir) + "/page00";
    int fd = ::open(taken.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    PagingSettingsLoad();
    EXPECT_EQ(4, PagingPeriod);
    AppPagingStartup();
    EXPECT_TRUE(PagingEnabled());
    EXPECT_STREQ("page1", PagingBaseName());
    EXPECT_EQ(0, PagingSuspendCount);
    EXPECT_EQ(1u, PagingMinResident());
    ASSERT_NE(nullptr, PageFileImage());
    // Copied into a string of its own because the name is needed once more after PagingShutdown,
    // when the image can no longer be asked for it.
    const std::string image = PageFileImage()->fileName;
    EXPECT_EQ(0, ::access(image.c_str(), F_OK));
    // A shortage now goes to the report, which stops paging.
    EXPECT_EQ(0, PagingMemoryHandler(kPagingShortMemory, "x"));
    EXPECT_EQ(1, PagingSuspendCount);
    PagingShutdown();
    EXPECT_FALSE(PagingEnabled());
    // Shut-down also clears the suspension left by the shortage, so a later start-up does not
    // inherit a stopped pager.
    EXPECT_EQ(0, PagingSuspendCount);
    EXPECT_NE(0, ::access(image.c_str(), F_OK));
    EXPECT_EQ(nullptr, ObjectPool());
    ::unlink(taken.c_str());
}

TEST_F(PagingStartupTest, AHeapLimitAloneSwitchesPagingOn) {
    g_settings["PagingHeapLimit"] = "200000";
    PagingSettingsLoad();
    // The period stays 0, which shows that the limit alone is enough to switch paging on. With no
    // minimum set, the default of 0x8000 applies.
    EXPECT_EQ(0, PagingPeriod);
    EXPECT_EQ(200000u, PagingHeapLimit());
    AppPagingStartup();
    EXPECT_TRUE(PagingEnabled());
    EXPECT_EQ(0x8000u, PagingMinResident());
}

// ---- The trim through the allocator
// -----------------------------------------------------------------------------

// Objects whose data (4 KB each) lives in the object heap.
class HeavyImpl : public DbObjectImpl {
public:
    explicit HeavyImpl(ApiObject* object) : DbObjectImpl(object) {
        // Each byte gets the same pattern, so that after paging out and back a single byte at the
        // far end shows whether the whole block was restored.
        data = static_cast<std::uint8_t*>(MemAllocPrivate(kHeavyBytes));
        std::memset(data, 0x5A, kHeavyBytes);
    }
    ~HeavyImpl() override { MemFree(data); }
    int WriteBinary(FilerBase* f) override {
        DbObjectWriteHeader(this, f);
        return f->WriteBytes(data, kHeavyBytes);
    }
    // Reads in the order WriteBinary wrote: header first, then the same 4096 bytes. The two must
    // change together, or the data would be taken from the wrong place in the record.
    int ReadBinary(FilerBase* f) override {
        DbObjectReadHeader(this, f);
        return f->ReadBytes(data, kHeavyBytes);
    }
    static constexpr std::size_t kHeavyBytes = 4096;
    std::uint8_t* data = nullptr;
};
ClassDescriptor* g_heavyDesc = nullptr;
class HeavyObject : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return g_heavyDesc; }
};
ObjectBase* MakeHeavy() {
    return new HeavyObject();
}
class HeavyFactory : public ApiFactoryInterface {
public:
    // The flag marks the object as one that may be paged out. A failed allocation is passed on as
    // null, without touching the flags.
    DbObjectImpl* Create(ApiClass, ApiObject* object) override {
        DbObjectImpl* impl = ImplNewTracked<HeavyImpl>(object);
        if (impl) impl->SetFlags(impl->Flags() | kDbFlagPageable);
        return impl;
    }
    DatabaseImplInterface* CreateDatabase(ApiDatabase*) override { return nullptr; }
};
// Answers with the one class of this test whatever number is asked for, so the fixed number from
// HeavyNumber need not match anything here.
int HeavyLookup(ApiDatabase*, int, ClassDescriptor** out, int* isEntity) {
    *out = g_heavyDesc;
    *isEntity = 0;
    return 1;
}
int HeavyNumber(const DbObjectImpl*) {
    return 700;
}

// Builds classes, hooks, pools and page files by hand, fills the heap with 64 objects, and lets an
// ordinary allocation start the trim. Each installed hook returns its predecessor, which is kept
// and put back at the end.
TEST(PagingTrimThroughAllocator, AnObjectHeapOverItsShareIsTrimmedFromTheColdEnd) {
    ASSERT_NE(nullptr, ClassTableCreate());
    ASSERT_NE(nullptr, RootClassRegister());
    ApiObjectClassesRegister();
    ClassRegisterInto(&g_heavyDesc, "PagingTrimHeavy", "ApiObject", 0, &MakeHeavy, nullptr, nullptr);
    ClassResolveAll();
    HeavyFactory factory;
    ApiFactoryInterface* previousFactory = ObjectFactoryInstall(&factory);
    ObjectReaderHooks hooks;
    hooks.classLookup = &HeavyLookup;
    const ObjectReaderHooks previousHooks = ObjectReaderSetHooks(hooks);
    DbObjectRootHooks root;
    root.ownClassNumber = &HeavyNumber;
    const DbObjectRootHooks previousRoot = DbObjectRootSetHooks(root);
    Pool* previousPool = ObjectPoolSet(nullptr);
    ObjectPoolCreate();
    ItemPoolCreate();
    ASSERT_EQ(1, PageFilesOpen("trim_alloc"));
    ASSERT_EQ(1, PagingSwitchOn());
    PagingSuspendCount = 0;
    HandleTable table{};
    HandleTableInit(&table, nullptr);

    std::vector<ObjectId> ids;
    // Handles run from 1 to 64, and the objects are closed in that order, so the first id is the
    // coldest and the last the warmest. Together their data takes 64 * 4096 = 262144 bytes.
    for (int i = 0; i < 64; ++i) {
        HandleNode* node = nullptr;
        ASSERT_EQ(kStatusOk, HandleTableFindOrCreate(&table, Handle64FromU64(i + 1), &node));
        auto* object = new HeavyObject();
        node->word0 = 0;
        node->flags = kHandleNodeResident;
        ObjectImpl(object)->Attach(node);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        ids.push_back(ObjectIdFromNode(node));
    }
    // Measured once all objects exist. Half of it as the limit puts the heap over its share for
    // certain, and a minimum of 1 byte leaves the trim free to page out.
    const std::size_t heap = static_cast<std::size_t>(PoolInfo(ObjectPool()));
    PagingHeapLimitSet(heap / 2);
    PagingMinResidentSet(1);
    ObjectPagingTrimHookSet(&ObjectPagingTrim);
    void* block = MemAllocTracked(64);
    ASSERT_NE(nullptr, block);
    MemFreeTracked(block);
    // Taken out before the checks, since opening the objects again allocates memory and could
    // start further trims.
    ObjectPagingTrimHookSet(nullptr);
    // The coldest object went first; the share was computed against the record pool.
    const auto resident = [](ObjectId id) { return HandleNodeObject(ObjectIdToNode(id)) != nullptr; };
    EXPECT_FALSE(resident(ids.front()));
    // The share is (heap / 2) * heap / (heap + records), which cannot exceed heap / 2; the added 1
    // allows for equality.
    EXPECT_LT(g_objectPaging.heapShare, heap / 2 + 1);
    std::size_t paged = 0;
    for (ObjectId id : ids) paged += resident(id) ? 0 : 1;
    EXPECT_GT(paged, 0u);
    for (std::size_t i = 1; i < ids.size(); ++i) {
        // Paged out objects form the cold end: none after a resident one.
        if (resident(ids[i - 1])) {
            EXPECT_TRUE(resident(ids[i])) << i;
        }
    }
    // Every object comes back with its data.
    for (ObjectId id : ids) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        EXPECT_EQ(0x5A, static_cast<HeavyImpl*>(ObjectImpl(object))->data[4095]);
        ObjectClose(object);
        // The object leaves the paging list before it is detached and deleted, so the list keeps
        // no link to a deleted object.
        PagingListUnlink(PagingHeaderOf(ObjectImpl(object)));
        ObjectImpl(object)->Detach();
        delete object;
    }
    HandleTableDestroy(&table);
    PagingSwitchOff();
    PagingHooksRemove();
    PageFilesClose();
    ObjectPoolDestroy();
    ItemPoolDestroy();
    ObjectPoolSet(previousPool);
    PagingHeapLimitSet(kPagingHeapUnlimited);
    PagingMinResidentSet(0);
    DbObjectRootSetHooks(previousRoot);
    ObjectReaderSetHooks(previousHooks);
    ObjectFactoryInstall(previousFactory);
    ClassTableDestroy();
    ServiceRegistryDelete();
}

}  // namespace paging_trim_test
}  // namespace drafter
