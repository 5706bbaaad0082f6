// Tests of the object-model start-up and shut-down, the object factory, the model pools and the public
// id mapping without its drawing-file implementation.
#include "database/core/object_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/api_id_mapping.h"
#include "database/filing/filer.h"
#include "database/core/object_factory.h"
#include "foundation/class_families.h"
#include "foundation/dictionary.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/registry_names.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/text_string.h"

namespace drafter {
namespace object_model_test {
namespace {

using testing::ExitedWithCode;

// What the hooks saw, in the order they ran.
std::vector<std::string> g_events;

// The spy folds a state check into the recorded word: a non-null ApiObject descriptor at this
// moment turns the entry into "kernel-start-late". One comparison of g_events therefore checks
// both the order of the hooks and what existed when each ran.
void KernelStartupSpy() {
    // Step 2 runs before any model descriptor is registered.
    g_events.push_back(ApiObjectClassDesc() ? "kernel-start-late" : "kernel-start");
}
// The kernel stop is expected after the factory is gone, the reverse of DatabaseDestroySpy below,
// which needs the factory still in place. Together the two pin the removal of the factory between
// the hooks.
void KernelShutdownSpy() {
    g_events.push_back(ObjectFactoryInstance() ? "kernel-stop-early" : "kernel-stop");
}
void BodyClassesSpy() {
    // The modelling bridge's five come after the multiline style and before the group class.
    const bool inPlace = ApiMlineStyleClassDesc() != nullptr && GroupObjectImplClassDesc() == nullptr;
    g_events.push_back(inPlace ? "bodies" : "bodies-misplaced");
}
void DatabaseDestroySpy() {
    // Step 2 of the shut-down: the factory still exists.
    g_events.push_back(ObjectFactoryInstance() ? "database-destroy" : "database-destroy-late");
}

// The registry as the application's start-up leaves it before the object-model family runs.
void RegistryUp() {
    // ASSERT_EQ returns from the function it stands in, so the helper has to be void; on a failed
    // RegistryInit the services are not registered.
    ASSERT_EQ(0, RegistryInit());
    // Start-up needs the model service directory that this call provides. Without it
    // ObjectModelStartup ends the process, as the death test further down shows.
    ServicesRegister();
}

// Undoes RegistryUp in reverse order: the services go while the registry that holds them still
// exists.
void RegistryDown() {
    ServicesShutdown();
    RegistryShutdown();
}

// Puts each test inside a full bracket of registry, start-up and shut-down. A test may shut the
// object model down itself; TearDown notices that by the missing factory and goes on with the
// registry.
class ObjectModelTest : public testing::Test {
protected:
    void SetUp() override {
        // Every database made starts the process-wide object pool and none takes it back, so a test run
        // earlier in this process may have left one; these tests start without it (an empty pool goes).
        ObjectPoolDestroy();
        // The list is a global that outlives a test, so entries of the previous shut-down would
        // otherwise stand before this test's own.
        g_events.clear();
        // The hooks have to be in place before ObjectModelStartup, which calls the kernel start
        // and the body-class hook during its run.
        ObjectModelKernelHooksSet(&KernelStartupSpy, &KernelShutdownSpy);
        BodyClassesRegisterHookSet(&BodyClassesSpy);
        DrawingDatabaseDestroyHookSet(&DatabaseDestroySpy);
        RegistryUp();
        ObjectModelStartup();
    }
    void TearDown() override {
        // A null factory means the test has already run the shut-down.
        if (ObjectFactoryInstance()) ObjectModelShutdown();
        RegistryDown();
        // Cleared after the shut-down, because that still calls the kernel stop and the database
        // destroy hook.
        ObjectModelKernelHooksSet(nullptr, nullptr);
        BodyClassesRegisterHookSet(nullptr);
        DrawingDatabaseDestroyHookSet(nullptr);
    }
};

ServiceDirectory* FactoryDirectory() {
    return ServiceDirectoryFind(kObjectFactoryDirectoryName);
}

// Walks all positions by index. The hook spy ran but registered nothing, so exactly the five body
// positions must be null and the others filled.
TEST_F(ObjectModelTest, StartupRegistersEveryDescriptorButTheBridgesInOrder) {
    // Without the modelling bridge's routines the five model-entity slots stay empty.
    for (std::size_t i = 0; i < kObjectModelClassCount; ++i) {
        const bool body = i >= kObjectModelBodyClassFirst && i < kObjectModelBodyClassFirst + 5;
        if (body) {
            EXPECT_EQ(nullptr, ObjectModelClassDesc(i)) << i;
        } else {
            EXPECT_NE(nullptr, ObjectModelClassDesc(i)) << i;
        }
    }
    // One past the last index is answered with null, so a caller may probe that position.
    EXPECT_EQ(nullptr, ObjectModelClassDesc(kObjectModelClassCount));
    // Every registered descriptor is a distinct class.
    for (std::size_t i = 0; i < kObjectModelClassCount; ++i) {
        // Empty slots are skipped because two of the five nulls would compare equal and fail the
        // test without being a duplicate class.
        if (!ObjectModelClassDesc(i)) continue;
        for (std::size_t j = i + 1; j < kObjectModelClassCount; ++j) {
            EXPECT_NE(ObjectModelClassDesc(i), ObjectModelClassDesc(j)) << i << " " << j;
        }
    }
    // SetUp cleared the list just before the start-up, so these two entries are the whole of what
    // start-up recorded.
    EXPECT_EQ((std::vector<std::string>{"kernel-start", "bodies"}), g_events);
}

// Pins numeric positions, so a class inserted or moved in the registration order shows up here.
// Positions 51 and 57 leave 52 to 56 between them, as many as there are model-entity slots.
TEST_F(ObjectModelTest, FixedPositionsHoldTheNamedClasses) {
    struct Case {
        std::size_t index;
        ClassDescriptor* desc;
    };
    // The table is built inside the test because the descriptor getters have values to give only
    // after SetUp has registered the classes.
    const Case cases[] = {
        {2, EntityClassDesc()},
        {5, ApiObjectClassDesc()},
        {7, ObjectReactorClassDesc()},
        {8, PersistentReactorEntryClassDesc()},
        {11, CurveClassDesc()},
        {12, EntityMultilineImplClassDesc()},
        {32, EntityLineImplClassDesc()},
        {51, MlineStyleImplClassDesc()},
        {57, GroupObjectImplClassDesc()},
        {59, MemoryFilerClassDesc()},
        {66, EntityOleFrameImplClassDesc()},
        {72, SymbolTableImplClassDesc()},
        {85, TableRecordImplClassDesc()},
        {86, BlockRecordImplClassDesc()},
        {98, EntityConstructionLineImplClassDesc()},
        {99, EntityRayImplClassDesc()},
    };
    for (const Case& c : cases) EXPECT_EQ(c.desc, ObjectModelClassDesc(c.index)) << c.index;
}

// Checks chains of several steps as well as direct bases: the line answers as a curve, as an
// entity and as an object. The zero answers at the end show that the kind test also tells classes
// apart.
TEST_F(ObjectModelTest, BasesFollowTheClassHierarchy) {
    // Resolved bases make the kind tests of the persistent model work.
    EXPECT_EQ(1, IsKindOf(EntityLineImplClassDesc(), EntityClassDesc()));
    EXPECT_EQ(1, IsKindOf(EntityLineImplClassDesc(), CurveClassDesc()));
    EXPECT_EQ(1, IsKindOf(EntityLineImplClassDesc(), ApiObjectClassDesc()));
    EXPECT_EQ(1, IsKindOf(EntityAttributeDefImplClassDesc(), EntityTextImplClassDesc()));
    EXPECT_EQ(1, IsKindOf(EntityBlockRefArrayImplClassDesc(), EntityBlockRefImplClassDesc()));
    EXPECT_EQ(1, IsKindOf(EntityDimDiameterImplClassDesc(), EntityDimensionImplClassDesc()));
    EXPECT_EQ(1, IsKindOf(EntityPolyFaceRecordImplClassDesc(), EntityVertexBaseImplClassDesc()));
    EXPECT_EQ(1, IsKindOf(ViewportRecordImplClassDesc(), ViewTableRecordImplClassDesc()));
    EXPECT_EQ(1, IsKindOf(ViewRecordImplClassDesc(), TableRecordImplClassDesc()));
    EXPECT_EQ(1, IsKindOf(ViewportNumberTableImplClassDesc(), SymbolTableImplClassDesc()));
    EXPECT_EQ(1, IsKindOf(UndoSnapshotFilerClassDesc(), FilerBaseClassDesc()));
    EXPECT_EQ(1, IsKindOf(ProxyEntityClassDesc(), EntityClassDesc()));
    // Objects that are not entities.
    EXPECT_EQ(0, IsKindOf(MlineStyleImplClassDesc(), EntityClassDesc()));
    EXPECT_EQ(0, IsKindOf(ProxyObjectClassDesc(), EntityClassDesc()));
    EXPECT_EQ(0, IsKindOf(BlockRecordImplClassDesc(), EntityClassDesc()));
    EXPECT_EQ(0, IsKindOf(EntityTextImplClassDesc(), CurveClassDesc()));
}

// An abstract class keeps a descriptor for kind tests but makes no instance and carries no extra
// name. A concrete one has two names: the class name "ApiLine" and the extra name "Line".
TEST_F(ObjectModelTest, AbstractClassesHaveNoCreateFunctionConcreteOnesTheirNames) {
    EXPECT_EQ(nullptr, CurveClassDesc()->CreateInstance());
    EXPECT_EQ(nullptr, ClassDescriptorFirstExtraName(CurveClassDesc()));
    // Asserted rather than expected, since the next line dereferences the result.
    ASSERT_NE(nullptr, ClassDescriptorFirstExtraName(EntityLineImplClassDesc()));
    EXPECT_STREQ("Line", ClassDescriptorFirstExtraName(EntityLineImplClassDesc())->Text());
    EXPECT_STREQ("ApiLine", EntityLineImplClassDesc()->NameText());
}

// Registration can be repeated: the second call answers the existing descriptor, and the unchanged
// table count shows that no entry was added beside it.
TEST_F(ObjectModelTest, RegisteringTwiceMakesOneDescriptor) {
    Dictionary* table = ClassTableGet();
    ASSERT_NE(nullptr, table);
    const auto before = table->Count();
    ClassDescriptor* line = EntityLineImplClassDesc();
    EXPECT_EQ(line, EntityLineImplClassRegister());
    EXPECT_EQ(ApiObjectClassDesc(), ApiObjectClassRegister());
    EXPECT_EQ(before, table->Count());
}

TEST_F(ObjectModelTest, FactoryIsInstalledAndPublishedUntilShutdown) {
    ApiFactoryInterface* factory = ObjectFactoryInstance();
    ASSERT_NE(nullptr, factory);
    ServiceDirectory* directory = FactoryDirectory();
    ASSERT_NE(nullptr, directory);
    ObjectBase* published = directory->FindText(kObjectFactoryServiceName);
    // The factory is held as ApiFactoryInterface and published as ObjectBase, two bases of
    // ObjectFactory whose addresses may differ. Going down to ObjectFactory and up again lets the
    // compiler adjust the pointer before the comparison.
    EXPECT_EQ(static_cast<ObjectBase*>(static_cast<ObjectFactory*>(factory)), published);
    EXPECT_NE(nullptr, KindCast<BufferedServiceObject>(published));
    EXPECT_NE(nullptr, ModelServiceValue());
    EXPECT_NE(nullptr, ModelCopyFiler());

    // Shut down inside the test, so TearDown finds no factory and skips its own call. The
    // directory pointer taken above stays usable below: the entry leaves the directory, while the
    // directory lives on with the registry.
    ObjectModelShutdown();
    EXPECT_EQ(nullptr, ObjectFactoryInstance());
    EXPECT_EQ(nullptr, ModelCopyFiler());
    EXPECT_EQ(nullptr, directory->FindText(kObjectFactoryServiceName));
    EXPECT_EQ(nullptr, ModelServiceValue());
    // The descriptors stay registered.
    EXPECT_NE(nullptr, EntityLineImplClassDesc());
    EXPECT_EQ((std::vector<std::string>{"kernel-start", "bodies", "database-destroy", "kernel-stop"}),
              g_events);
}

TEST_F(ObjectModelTest, StartupAndShutdownRunOncePerBracket) {
    ApiFactoryInterface* factory = ObjectFactoryInstance();
    ObjectBase* value = ModelServiceValue();
    ObjectModelStartup();  // a family run again: no second factory, no second service value
    EXPECT_EQ(factory, ObjectFactoryInstance());
    EXPECT_EQ(value, ModelServiceValue());
    ObjectModelShutdown();
    ObjectModelShutdown();  // nothing left to undo
    // Start-up was called twice, in SetUp and here, and shut-down twice as well, yet each hook
    // appears once.
    EXPECT_EQ((std::vector<std::string>{"kernel-start", "bodies", "database-destroy", "kernel-stop"}),
              g_events);
}

// The two words are the memory shortage handler and the model counter; both are process-wide and
// would otherwise carry over into the next start-up.
TEST_F(ObjectModelTest, ShutdownClearsTheTwoModelWords) {
    MemoryShortageHandler handler = [](int) { return 1; };
    // The setter answers the handler just installed, not the one it replaced.
    EXPECT_EQ(handler, MemoryShortageHandlerSet(handler));
    EXPECT_EQ(handler, MemoryShortageHandlerGet());
    ModelCounterReset();
    // The two calls hand out 0 and 1, so without a reset the next would give 2. The 0 expected
    // after the shut-down therefore proves that the counter was cleared.
    ModelCounterNext();
    ModelCounterNext();
    ObjectModelShutdown();
    EXPECT_EQ(nullptr, MemoryShortageHandlerGet());
    EXPECT_EQ(0u, ModelCounterNext());
}

TEST_F(ObjectModelTest, ApiObjectGetsABareImplementationBoundToIt) {
    // The pool has to exist before the object is made, because the factory takes the
    // implementation's storage from it and gives null without one.
    ObjectPoolCreate();
    ASSERT_NE(nullptr, ObjectPool());
    // Counted after the pool is made and before the object, so the difference of one below belongs
    // to the implementation alone; the public object's own storage is not counted here.
    const std::ptrdiff_t before = PoolCount(ObjectPool());
    auto* object = new ApiObject();
    ASSERT_NE(nullptr, object);
    DbObjectImpl* impl = object->Impl();
    ASSERT_NE(nullptr, impl);
    EXPECT_EQ(object, ImplPublicObject(impl));
    EXPECT_EQ(DbObjectImplClassDesc(), impl->ClassDesc());  // no derived implementation
    EXPECT_EQ(kOpenModeWrite, impl->OpenMode());
    EXPECT_EQ(impl, FactoryImplOf(object));
    // The implementation came from the object pool.
    EXPECT_EQ(before + 1, PoolCount(ObjectPool()));
    // Deleting the public object takes its implementation along, which brings the count back to
    // the starting value.
    delete object;
    EXPECT_EQ(before, PoolCount(ObjectPool()));
    FactoryDestroyImpl(nullptr);
    // Removes the pool because nothing in it is live any more; a pool still in use would stay.
    ObjectPoolDestroy();
    EXPECT_EQ(nullptr, ObjectPool());
}

TEST_F(ObjectModelTest, CreateWithoutObjectPoolOrImplementationClassGivesNull) {
    // SetUp dropped a pool left by earlier tests, and this test depends on starting without one.
    ASSERT_EQ(nullptr, ObjectPool());
    // Raw storage is used because constructing an ApiObject would itself ask the factory for an
    // implementation. It serves as an address to hand over, and since no constructor ran it is
    // released with MemFreeObject instead of delete.
    ApiObject* object = static_cast<ApiObject*>(MemAllocObject(sizeof(ApiObject)));
    ASSERT_NE(nullptr, object);
    // No pool to take tracked storage from: null, no constructor run.
    EXPECT_EQ(nullptr, ObjectFactoryCreate(ApiClass::kObject, object));
    // Implementation classes that are not built yet.
    ObjectPoolCreate();
    // The pool exists now, so this null comes from the class and not from missing storage.
    EXPECT_EQ(nullptr, ObjectFactoryCreate(ApiClass::kRay, object));
    // The database implementation exists: the factory makes it.
    DatabaseImplInterface* database = ObjectFactoryInstance()->CreateDatabase(nullptr);
    EXPECT_NE(nullptr, database);
    delete database;
    MemFreeObject(object);
    ObjectPoolDestroy();
}

TEST_F(ObjectModelTest, ImplementationDeletedThroughTheFactory) {
    ObjectPoolCreate();
    auto* object = new ApiObject();
    ASSERT_NE(nullptr, object);
    DbObjectImpl* impl = object->Impl();
    // Detached first, so that the implementation has a single owner: FactoryDestroyImpl deletes it
    // here, and the later delete of the object finds nothing to delete a second time.
    object->SetImpl(nullptr);
    const std::ptrdiff_t held = PoolCount(ObjectPool());
    FactoryDestroyImpl(impl);
    EXPECT_EQ(held - 1, PoolCount(ObjectPool()));
    delete object;  // no implementation left: nothing else is deleted
    ObjectPoolDestroy();
    // A pool is kept while blocks are live, so its disappearance confirms that the implementation
    // was returned exactly as expected.
    EXPECT_EQ(nullptr, ObjectPool());
}

TEST_F(ObjectModelTest, FamilyHookRunsTheStartup) {
    // The descriptors survive a shut-down, so the registry has to be rebuilt too before the hook's
    // effect can be seen. TearDown later undoes the start-up that the hook ran.
    ObjectModelShutdown();
    RegistryDown();
    RegistryUp();
    EXPECT_EQ(nullptr, ApiObjectClassDesc());
    ObjectModelFamilyInstall();
    ObjectModelFamilyRun();
    // The installed family is process-wide and is taken out again so that later tests do not find
    // it.
    ObjectModelFamilySet(nullptr);
    EXPECT_NE(nullptr, ObjectFactoryInstance());
    EXPECT_NE(nullptr, EntityLineImplClassDesc());
}

// A plain TEST, because the fixture's SetUp would register the services. EXPECT_EXIT runs the
// block in a child process and matches the text against its error output, so the registry made
// there does not reach this process.
TEST(ObjectModelDeathTest, StartupWithoutTheModelServiceEntryIsFatal) {
    EXPECT_EXIT(
        {
            ASSERT_EQ(0, RegistryInit());  // no services family: no model service directory
            ObjectModelStartup();
        },
        ExitedWithCode(1), "ModelService");
}

// ---- Model pools --------------------------------------------------------------------------------------

TEST(ObjectModelPoolTest, ObjectPoolInUseIsKept) {
    ObjectPoolCreate();
    Pool* pool = ObjectPool();
    ASSERT_NE(nullptr, pool);
    ObjectPoolCreate();  // a second call makes no second pool
    EXPECT_EQ(pool, ObjectPool());
    // One live tracked block is enough to keep the pool through ObjectPoolDestroy; once it is
    // freed, the same call removes the pool.
    void* block = MemAllocTracked(24);
    ASSERT_NE(nullptr, block);
    ObjectPoolDestroy();
    EXPECT_EQ(pool, ObjectPool());
    MemFreeTracked(block);
    ObjectPoolDestroy();
    EXPECT_EQ(nullptr, ObjectPool());
}

// ItemPoolDestroy answers how many items are still live and removes the pool at zero. Here the
// answers run 0 without a pool, 2 with two items held, and 0 at the end when the pool goes.
TEST(ObjectModelPoolTest, ItemPoolAnswersItsLiveCountWhileInUse) {
    EXPECT_EQ(0, ItemPoolDestroy());  // no pool: nothing
    ItemPoolCreate();
    Pool* pool = ItemPool();
    ASSERT_NE(nullptr, pool);
    void* a = PoolAllocFixed(pool);
    void* b = PoolAllocFixed(pool);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    // At least, not equal: the block handed out may be larger than the size asked for.
    EXPECT_GE(PoolBlockSize(a), static_cast<std::ptrdiff_t>(kItemBlockSize));
    EXPECT_EQ(2, ItemPoolDestroy());
    EXPECT_EQ(pool, ItemPool());
    // Items are told apart by bit 31 of their first word.
    const std::uint32_t tagged = kItemFromPoolBit | 7u;
    std::memcpy(a, &tagged, sizeof tagged);
    std::memcpy(b, &tagged, sizeof tagged);
    // The set bit 31 sends the block back to the item pool, whatever the lower bits hold. The item
    // has to carry this word before it is freed.
    ItemFree(a);
    ItemFree(b);
    void* plain = MemAllocObject(kItemBlockSize);
    ASSERT_NE(nullptr, plain);
    // All bits but bit 31 are set, so the choice of pool can rest on that bit alone.
    const std::uint32_t untagged = 0x7FFFFFFFu;
    std::memcpy(plain, &untagged, sizeof untagged);
    // Taken after the plain block was allocated, so a drop by one is that block's release.
    const std::ptrdiff_t defaultCount = PoolCount(DefaultPool());
    ItemFree(plain);  // goes back to the default pool
    EXPECT_EQ(defaultCount - 1, PoolCount(DefaultPool()));
    ItemFree(nullptr);
    EXPECT_EQ(0, ItemPoolDestroy());
    EXPECT_EQ(nullptr, ItemPool());
}

TEST(ObjectModelPoolTest, BlockReleaseAndCounter) {
    void* block = MemAllocObject(32);
    ASSERT_NE(nullptr, block);
    const std::ptrdiff_t count = PoolCount(DefaultPool());
    PoolBlockRelease(block);
    EXPECT_EQ(count - 1, PoolCount(DefaultPool()));
    PoolBlockRelease(nullptr);

    // The counter is shared by the process, so it is reset before exact values are expected. It
    // answers the current value and then steps: 0, 1, 2, and 0 again after the second reset.
    ModelCounterReset();
    EXPECT_EQ(0u, ModelCounterNext());
    EXPECT_EQ(1u, ModelCounterNext());
    EXPECT_EQ(2u, ModelCounterNext());
    ModelCounterReset();
    EXPECT_EQ(0u, ModelCounterNext());
}

// ---- Id mapping without implementation ------------------------------------------------------------------

// A factory whose id-mapping operations can be told to fail or to hand out counting spies.
int g_spyMappingsDeleted = 0;

class SpyMapping : public IdMappingImpl {
public:
    // The destructor is what the spy is for: a count of 0 would mean a leaked implementation and 2
    // a double delete.
    ~SpyMapping() override { ++g_spyMappingsDeleted; }
    int Assign(const IdPair*) override { return 0; }
    int Compute(IdPair*) const override { return 0; }
    int Delete(ObjectId) override { return 0; }
    int Query() const override { return 0; }
};

// Both operations answer null. The factory is there because making an ApiIdMapping without an
// installed factory is fatal; the mappings' implementations come from the makers set through
// IdMappingMakersSet.
class IdMappingFactory : public ApiFactoryInterface {
public:
    DbObjectImpl* Create(ApiClass, ApiObject*) override { return nullptr; }
    DatabaseImplInterface* CreateDatabase(ApiDatabase*) override { return nullptr; }
};

class IdMappingNoImplTest : public testing::Test {
protected:
    void SetUp() override {
        // The installer answers the factory it replaces. That one has to be put back in TearDown,
        // because factory_ is a member and ends with the fixture.
        previous_ = ObjectFactoryInstall(&factory_);
        IdMappingMakersSet(nullptr, nullptr);
    }
    void TearDown() override {
        IdMappingMakersSet(nullptr, nullptr);
        ObjectFactoryInstall(previous_);
    }
    IdMappingFactory factory_;
    ApiFactoryInterface* previous_ = nullptr;
};

TEST_F(IdMappingNoImplTest, MappingWithoutImplementationAnswersFailure) {
    ApiIdMapping mapping(kIdMappingKindCopy);
    ASSERT_EQ(nullptr, mapping.Impl());
    IdPair pair(5, 9, 1, 0);
    // The failure values differ by operation: assign reports failure as non-zero, while compute,
    // delete and query report it as 0.
    EXPECT_NE(0, ApiIdMappingAssign(&mapping, &pair));
    IdPair query;
    query.key = 5;
    EXPECT_EQ(0, ApiIdMappingCompute(&mapping, &query));
    EXPECT_EQ(kNullObjectId, query.value);
    EXPECT_EQ(0, ApiIdMappingDelete(&mapping, 5));
    EXPECT_EQ(0, ApiIdMappingQuery(&mapping));
    // Translation falls back to the source id itself when there is no mapping to ask.
    EXPECT_EQ(ObjectId{5}, IdMappingTranslate(&mapping, 5));

    ApiIdIterator iterator(&mapping);
    ASSERT_EQ(nullptr, iterator.Impl());
    ApiIdIteratorStart(&iterator);
    // Done at once, so a loop of the form start, test, step ends without visiting a pair.
    EXPECT_NE(0, ApiIdIteratorDone(&iterator));
    IdPair out;
    EXPECT_EQ(0, ApiIdIteratorGetId(&iterator, &out));
    ApiIdIteratorStep(&iterator);
    EXPECT_EQ(0, ApiIdIteratorSpare(&iterator, 3));
}

TEST_F(IdMappingNoImplTest, DestroyingAMappingDeletesItsImplementationOnce) {
    // A lambda without captures converts to the plain function pointer that the maker hook takes.
    IdMappingMakersSet([](int) -> IdMappingImpl* { return new SpyMapping(); }, nullptr);
    g_spyMappingsDeleted = 0;
    auto* mapping = new ApiIdMapping(0);
    ASSERT_NE(nullptr, mapping);
    ASSERT_NE(nullptr, mapping->Impl());
    delete mapping;
    EXPECT_EQ(1, g_spyMappingsDeleted);
}

// Requires that earlier tests put the factory back; a leftover factory would let the mapping be
// made and the expected exit would not come.
TEST(IdMappingDeathTest, MappingWithoutFactoryIsFatal) {
    ASSERT_EQ(nullptr, ObjectFactoryInstance());
    EXPECT_EXIT({ ApiIdMapping mapping(1); }, ExitedWithCode(1), "no object factory");
}

}  // namespace
}  // namespace object_model_test
}  // namespace drafter
