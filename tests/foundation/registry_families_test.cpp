// The registration families and the registry's start-up and shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/class_families.h"
#include "foundation/dictionary.h"
#include "foundation/list_map.h"
#include "foundation/lists.h"
#include "foundation/module_table.h"
#include "foundation/named_item.h"
#include "foundation/registry_names.h"
#include "foundation/relation_registry.h"
#include "foundation/service_hub.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/text_string.h"
#include "foundation/typed_collections.h"
#include "registry_test_support.h"

namespace drafter {
namespace {

using registry_test::StartedRegistry;
using testing::ExitedWithCode;

using FamiliesTest = StartedRegistry;
using RegistryStartupTest = StartedRegistry;

// The descriptors of the ClassTable in slot order (the order of registration).
std::vector<ClassDescriptor*> TableInSlotOrder() {
    // The slot-order walk puts the i-th registered class at index i of the result, so two
    // snapshots can be compared position by position.
    std::vector<ClassDescriptor*> out;
    Dictionary* table = ClassTableGet();
    DictionaryIter it(table, kDictIterSlotOrder);
    for (; it.Valid(); it.Next()) out.push_back(KindCast<ClassDescriptor>(it.Value()));
    return out;
}

// The same walk over the service registry, but collecting keys instead of values. Each name is
// copied into a std::string, so a snapshot taken earlier still holds its text after the registry
// changes.
std::vector<std::string> RegistryNames() {
    std::vector<std::string> out;
    DictionaryIter it(ServiceRegistryGet(), kDictIterSlotOrder);
    for (; it.Valid(); it.Next()) out.push_back(static_cast<TextString*>(it.Key())->Text());
    return out;
}

// The expected table follows the fixture's SetUp: foundation, services, support, then late. The
// window family is not part of it, so its descriptors must not be counted here.
TEST_F(FamiliesTest, FoundationClassesAreRegisteredFirstInTheirOrder) {
    const std::vector<ClassDescriptor*> table = TableInSlotOrder();
    // This has to stop the test, because the loop below indexes table[i] up to
    // kFoundationClassCount.
    ASSERT_GE(table.size(), kFoundationClassCount);
    // Position i pairs with FoundationClassDesc(i). A class inserted in the middle shifts every
    // later name, and with it the indexes 15 and 18 below and the factory numbers of the next
    // test. A missing name leaves a null pointer at the end of the array, which EXPECT_STREQ
    // reports as a mismatch.
    const char* const expectedNames[kFoundationClassCount] = {kRootClassName,
                                                              kAbstractReportClassName,
                                                              kServiceDirectoryClassName,
                                                              kModuleInterfaceClassName,
                                                              kModuleListenerClassName,
                                                              kModuleManagerClassName,
                                                              kServiceProviderClassName,
                                                              kServiceEntryClassName,
                                                              kPluginItemClassName,
                                                              kRegistryEntryClassName,
                                                              kAbstractCollectionClassName,
                                                              kAbstractValueClassName,
                                                              kMapIterClassName,
                                                              kTextStringClassName,
                                                              kClassDescriptorClassName,
                                                              kFoundationDictionaryClassName,
                                                              kDictionaryIterClassName,
                                                              kModuleTableClassName,
                                                              kBufferedServiceClassName,
                                                              kListCollectionClassName,
                                                              kIteratorClassName,
                                                              kStackClassName,
                                                              kListMapClassName,
                                                              kListMapIterClassName,
                                                              kListNodeClassName,
                                                              kLinkedListClassName,
                                                              kListIterClassName,
                                                              kPairClassName,
                                                              kTypedDictionaryClassName,
                                                              kTypedListClassName,
                                                              kTypedMapClassName,
                                                              kIntValueClassName};
    for (std::size_t i = 0; i < kFoundationClassCount; ++i) {
        // The trace is 1-based, so a failure shows the same class number that the factory test
        // uses.
        SCOPED_TRACE(i + 1);
        ASSERT_NE(nullptr, FoundationClassDesc(i));
        EXPECT_EQ(FoundationClassDesc(i), table[i]);
        EXPECT_STREQ(expectedNames[i], table[i]->NameText());
    }
    // The getters of the classes answer the descriptors of the table.
    EXPECT_EQ(FoundationClassDesc(15), FoundationDictionaryClassDesc());
    // The index counts from 0: 18 is the nineteenth name in the list above,
    // kBufferedServiceClassName.
    EXPECT_EQ(FoundationClassDesc(18), BufferedServiceClassDesc());
    // Then the services family, the support family (11) and the late family (1).
    EXPECT_EQ(kFoundationClassCount + kServicesClassCount + kSupportClassCount + 1, table.size());
    // SetUp runs the late family last, so its single descriptor must hold the last slot.
    EXPECT_EQ(table.back(), LateBufferedObjectClassDesc());
}

// Checks both directions: a listed class must make an object, and a class that is not listed must
// answer null.
TEST_F(FamiliesTest, FoundationFactoriesAreExactlyTheListedOnes) {
    // 1-based numbers of the foundation classes that have a factory.
    const std::vector<int> withFactory = {16, 18, 19, 20, 22, 23, 25, 26, 27, 29, 30, 31, 32};
    for (std::size_t i = 0; i < kFoundationClassCount; ++i) {
        // Index 15 becomes number 16, the dictionary, which is listed. Index 16 becomes 17, the
        // dictionary's iterator, which is not.
        const int number = static_cast<int>(i) + 1;
        const bool listed = std::find(withFactory.begin(), withFactory.end(), number) != withFactory.end();
        ObjectBase* made = FoundationClassDesc(i)->CreateInstance();
        EXPECT_EQ(listed, made != nullptr) << "class " << number << " " << FoundationClassDesc(i)->NameText();
        // The new object must name the very descriptor that made it, which catches a factory
        // attached to the wrong class.
        if (made) {
            EXPECT_EQ(FoundationClassDesc(i), made->ClassDesc()) << "class " << number;
        }
        // The caller owns what CreateInstance made. Deleting null does nothing, so classes without
        // a factory need no branch.
        delete made;
    }
}

// A factory takes no arguments, so the flags and values checked here are what every caller of
// CreateInstance starts with: no ownership, no index, a forward iterator without a list, and the
// number 0.
TEST_F(FamiliesTest, FactoriesMakeTheDefaultInstances) {
    ObjectBase* dictionary = FoundationDictionaryClassDesc()->CreateInstance();
    EXPECT_EQ(0, KindCast<Dictionary>(dictionary)->IsIndexed());
    EXPECT_EQ(0, KindCast<Dictionary>(dictionary)->IsOwning());
    delete dictionary;
    ObjectBase* typedDictionary = TypedDictionaryClassDesc()->CreateInstance();
    EXPECT_EQ(0, KindCast<TypedDictionary>(typedDictionary)->IsIndexed());
    delete typedDictionary;
    ObjectBase* map = ListMapClassDesc()->CreateInstance();
    EXPECT_EQ(0, KindCast<ListMap>(map)->OwnsKeys());
    EXPECT_EQ(0, KindCast<ListMap>(map)->OwnsValues());
    delete map;
    ObjectBase* list = TypedListClassDesc()->CreateInstance();
    EXPECT_EQ(0, KindCast<TypedList>(list)->IsOwning());
    delete list;
    ObjectBase* iter = ListIterClassDesc()->CreateInstance();
    EXPECT_EQ(1, KindCast<ListIter>(iter)->IsForward());
    EXPECT_EQ(nullptr, KindCast<ListIter>(iter)->list);
    delete iter;
    ObjectBase* value = IntValueClassDesc()->CreateInstance();
    EXPECT_EQ(0, KindCast<IntValue>(value)->Get());
    delete value;
}

TEST_F(FamiliesTest, ConcreteClassesAreKindsOfTheirAbstractBases) {
    struct Case {
        ClassDescriptor* concrete;
        ClassDescriptor* base;
        int kind;
    };
    // Built inside the test, after SetUp, because the getters have descriptors to answer only
    // while the registry is up. Some rows skip a level: the typed dictionary reaches the service
    // directory through the foundation dictionary. The last three rows expect 0, two of them being
    // earlier relations turned round, since a base is not a kind of its derived class.
    const Case cases[] = {
        {FoundationDictionaryClassDesc(), ServiceDirectoryClassDesc(), 1},
        {TypedDictionaryClassDesc(), FoundationDictionaryClassDesc(), 1},
        {TypedDictionaryClassDesc(), ServiceDirectoryClassDesc(), 1},
        {TypedMapClassDesc(), ListMapClassDesc(), 1},
        {TypedListClassDesc(), ListCollectionClassDesc(), 1},
        {ListMapIterClassDesc(), MapIterClassDesc(), 1},
        {ListMapIterClassDesc(), IteratorClassDesc(), 1},
        {ModuleTableClassDesc(), ModuleManagerClassDesc(), 1},
        {ModuleTableClassDesc(), ModuleInterfaceClassDesc(), 1},
        {ModuleListenerClassDesc(), ModuleInterfaceClassDesc(), 1},
        {ServiceEntryClassDesc(), ServiceProviderClassDesc(), 1},
        {ServiceEntryObjectClassDesc(), ServiceEntryClassDesc(), 1},
        {PluginItemClassDesc(), RegistryEntryClassDesc(), 1},
        {NamedItemClassDesc(), TextStringClassDesc(), 1},
        {ServicesBufferedObjectClassDesc(), BufferedServiceClassDesc(), 1},
        {SupportBufferedObjectClassDesc(), BufferedServiceClassDesc(), 1},
        {LateBufferedObjectClassDesc(), BufferedServiceClassDesc(), 1},
        {IntValueClassDesc(), RootClassDesc(), 1},
        {ListMapClassDesc(), ServiceDirectoryClassDesc(), 0},
        {FoundationDictionaryClassDesc(), TypedDictionaryClassDesc(), 0},
        {ListCollectionClassDesc(), TypedListClassDesc(), 0},
    };
    for (const Case& c : cases) {
        ASSERT_NE(nullptr, c.concrete);
        ASSERT_NE(nullptr, c.base);
        EXPECT_EQ(c.kind, IsKindOf(c.concrete, c.base))
            << c.concrete->NameText() << " / " << c.base->NameText();
    }
    // Objects pass KindCast to their directory interface.
    Dictionary* dictionary = DictionaryNew(0);
    // The cast to ObjectBase first makes KindCast start from the root type, as it would for an
    // object found in a directory.
    EXPECT_EQ(dictionary, KindCast<ServiceDirectory>(static_cast<ObjectBase*>(dictionary)));
    delete dictionary;
}

TEST_F(FamiliesTest, RunningEveryFamilyAgainChangesNothing) {
    // SetUp leaves the window family out. Without this first run the snapshot would lack its
    // descriptors, and the run below would add kWindowClassCount of them.
    WindowClassesRegister();
    const std::vector<ClassDescriptor*> before = TableInSlotOrder();
    const std::vector<std::string> servicesBefore = RegistryNames();
    // The directory comes back as a ServiceDirectory, so it goes through ObjectBase and KindCast
    // to reach the dictionary's Count.
    const std::uint32_t objectsBefore =
        KindCast<Dictionary>(static_cast<ObjectBase*>(ServiceDirectoryFind(kServiceObjectsDirectoryName)))
            ->Count();
    // Both objects are compared by address later, so a family that replaced one with a fresh
    // object would be noticed even though the names stay the same.
    ServiceBase* hub = ServiceHubGet();
    RelationRegistry* relations = RelationRegistryGet();

    FoundationClassesRegister();
    ServicesRegister();
    SupportClassesRegister();
    LateClassRegister();
    WindowClassesRegister();

    // Compares descriptor pointers slot by slot: a descriptor that was made again, moved or added
    // twice fails.
    EXPECT_EQ(before, TableInSlotOrder());
    EXPECT_EQ(servicesBefore, RegistryNames());
    EXPECT_EQ(objectsBefore, KindCast<Dictionary>(
                                 static_cast<ObjectBase*>(ServiceDirectoryFind(kServiceObjectsDirectoryName)))
                                 ->Count());
    EXPECT_EQ(hub, ServiceHubGet());
    EXPECT_EQ(relations, RelationRegistryGet());
}

TEST_F(FamiliesTest, WindowFamilyRegistersEightAbstractDescriptors) {
    const std::size_t before = ClassTableGet()->Count();
    WindowClassesRegister();
    // The exact growth shows that none of these descriptors was registered by SetUp.
    EXPECT_EQ(before + kWindowClassCount, ClassTableGet()->Count());
    for (std::size_t i = 0; i < kWindowClassCount; ++i) {
        ASSERT_NE(nullptr, WindowClassDesc(i));
        EXPECT_EQ(nullptr, WindowClassDesc(i)->CreateInstance());
        // Index 0 is the base of the whole family. At i = 0 this also checks that a class is a
        // kind of itself.
        EXPECT_EQ(1, IsKindOf(WindowClassDesc(i), WindowClassDesc(0)));
    }
    for (std::size_t i = 0; i < kSupportClassCount; ++i) ASSERT_NE(nullptr, SupportClassDesc(i)) << i;
    // One index past the end answers null.
    EXPECT_EQ(nullptr, WindowClassDesc(kWindowClassCount));
}

TEST_F(FamiliesTest, FamiliesMakeTheirServiceObjects) {
    Dictionary* registry = ServiceRegistryGet();
    EXPECT_NE(nullptr, KindCast<RelationRegistry>(registry->FindText(kRelationRegistryServiceName)));
    EXPECT_NE(nullptr, ServiceHubGet());
    ServiceDirectory* objects = ServiceDirectoryFind(kServiceObjectsDirectoryName);
    ASSERT_NE(nullptr, objects);
    struct Case {
        const char* name;
        ClassDescriptor* cls;
    };
    // These three objects share one directory but come from three different families, so each row
    // checks that its family has run.
    for (const Case& c : {Case{kServicesBufferedObjectName, ServicesBufferedObjectClassDesc()},
                          Case{kSupportBufferedObjectName, SupportBufferedObjectClassDesc()},
                          Case{kLateBufferedObjectName, LateBufferedObjectClassDesc()}}) {
        ObjectBase* object = objects->FindText(c.name);
        ASSERT_NE(nullptr, object) << c.name;
        // Tests for the exact class. A kind test against BufferedServiceClassDesc() would pass for
        // all three and would not tell them apart.
        EXPECT_EQ(c.cls, object->ClassDesc()) << c.name;
    }
    // The foundation's object sits in the module table.
    ObjectBase* foundation = ModuleTableGet()->Modules()->FindText(kFoundationBufferedObjectName);
    ASSERT_NE(nullptr, foundation);
    EXPECT_EQ(BufferedServiceClassDesc(), foundation->ClassDesc());
    // The late object is deleted on its own before the others.
    LateServiceDelete();
    // TearDown calls LateServiceDelete again, so the function also has to cope with a late object
    // that is already gone.
    EXPECT_EQ(nullptr, objects->FindText(kLateBufferedObjectName));
    EXPECT_NE(nullptr, objects->FindText(kServicesBufferedObjectName));
}

TEST_F(FamiliesTest, ModelDirectoryAndEntryPassTheStartupChecks) {
    ServiceEntry* entry = ServiceEntryFind(kModelServiceDirectoryName, kModelServiceEntryName);
    ASSERT_NE(nullptr, entry);
    // The model's service value is handed over: a new one for each ask.
    ObjectBase* first = entry->SharedObject();
    ObjectBase* second = entry->SharedObject();
    EXPECT_NE(nullptr, first);
    // Both objects are still alive here. If the first were deleted before the second ask, the
    // allocator could hand out the same address again and the comparison would mean nothing.
    EXPECT_NE(first, second);
    delete first;
    delete second;
    // The factory's directory accepts an object and gives it back by name.
    ServiceDirectory* factories = ServiceDirectoryFind(kObjectFactoryDirectoryName);
    ASSERT_NE(nullptr, factories);
    // The object lives on the stack, so it has to be taken out of the directory again before the
    // test returns. Otherwise the directory would still point to it during TearDown.
    BufferedServiceObject factory;
    factories->AddText(kObjectFactoryServiceName, &factory, nullptr);
    // The lower-case spelling must reach the object that was added under the constant's name.
    EXPECT_EQ(&factory, factories->FindText("objectfactory"));
    EXPECT_EQ(&factory, factories->RemoveText(kObjectFactoryServiceName));
}

// The hook is a plain function without a context argument, so its run count has to live outside
// the test, which resets it before use.
int g_modelFamilyRuns = 0;
void FakeObjectModelFamily() {
    ++g_modelFamilyRuns;
    // The object model's classes register after the services family: its classes are there.
    EXPECT_NE(nullptr, ServiceBaseClassDesc());
}

// Does not use the fixture, because SetUp already calls ObjectModelFamilyRun, while this test must
// install its hook before the registry starts.
TEST(FamiliesHookTest, ObjectModelFamilyRunsOnlyWhenInstalled) {
    g_modelFamilyRuns = 0;
    ObjectModelFamilyRun();
    EXPECT_EQ(0, g_modelFamilyRuns);
    // The hook that was set before is kept so that it can be put back at the end.
    ObjectModelFamily previous = ObjectModelFamilySet(&FakeObjectModelFamily);
    RegistryInit();
    // Has to come before the hook runs, since FakeObjectModelFamily expects the services family's
    // descriptor to exist.
    ServicesRegister();
    ObjectModelFamilyRun();
    EXPECT_EQ(1, g_modelFamilyRuns);
    // One call does two jobs: it restores the earlier hook, so that later fixtures do not run the
    // fake, and its answer proves that the fake was the one installed.
    EXPECT_EQ(&FakeObjectModelFamily, ObjectModelFamilySet(previous));
    // There is no TearDown here, so the test shuts down by itself, services before registry. A
    // registry left behind would fail the first assertion of the next fixture's SetUp.
    ServicesShutdown();
    RegistryShutdown();
}

// ---- Registry start-up and shut-down --------------------------------------------------------------

TEST_F(RegistryStartupTest, TablesAreFoundByNameCaseBlind) {
    Dictionary* registry = ServiceRegistryGet();
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(0, registry->IsIndexed());
    EXPECT_EQ(0, registry->IsOwning());
    EXPECT_EQ(ClassTableGet(), registry->FindText(kClassTableServiceName));
    // The constant and the upper-case spelling must lead to the same table object.
    EXPECT_EQ(ClassTableGet(), registry->FindText("CLASSTABLE"));
    ModuleTable* modules = ModuleTableGet();
    ASSERT_NE(nullptr, modules);
    EXPECT_EQ(modules, registry->FindText(kModuleTableServiceName));
    // The module table's dictionary owns its modules and is indexed, unlike the registry above and
    // the typed table below.
    EXPECT_EQ(1, modules->Modules()->IsOwning());
    EXPECT_EQ(1, modules->Modules()->IsIndexed());
    TypedDictionary* items = TypedServiceTableGet();
    ASSERT_NE(nullptr, items);
    EXPECT_EQ(PluginItemClassDesc(), items->ElementClass());
    EXPECT_EQ(0, items->IsIndexed());
    // Not owning, because plug-in items belong to whoever registered them. The next test deletes
    // its items itself for this reason.
    EXPECT_EQ(0, items->IsOwning());
}

TEST_F(RegistryStartupTest, ClearingTheTypedTableRemovesEveryEntry) {
    std::vector<PluginItem*> items;
    const char* const names[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};
    for (const char* name : names) {
        // Kept in a separate vector as well, since the table will not delete the items and forgets
        // them when it is cleared.
        items.push_back(new PluginItem());
        ASSERT_EQ(1, ModuleItemRegister(name, items.back()));
    }
    TypedDictionary* table = TypedServiceTableGet();
    // Proves that there is something to clear. With five entries, a clear that lost its place
    // after a removal would leave some of them behind.
    ASSERT_EQ(5u, DictionaryCount(table));
    TypedServiceTableClear(table);
    for (const char* name : names) EXPECT_EQ(nullptr, table->FindText(name)) << name;
    // A walk finds nothing left.
    DictionaryIter it(table, kDictIterSlotOrder);
    EXPECT_EQ(0, it.Valid());
    // Deleted only after the clear, so the table never holds a pointer to a dead item.
    for (PluginItem* item : items) delete item;
}

TEST(RegistryShutdownTest, ShutdownWithItemsLeftInTheTypedTable) {
    RegistryInit();
    ServicesRegister();
    // Stack objects: a shut-down that deleted the items left in the table would break here.
    PluginItem first;
    PluginItem second;
    ModuleItemRegister("First", &first);
    ModuleItemRegister("Second", &second);
    // The typed table is deliberately not cleared first. Shut-down has to deal with the two
    // entries that remain.
    ServicesShutdown();
    RegistryShutdown();
    // After shut-down the getters answer null instead of pointers to deleted tables, which is also
    // what SetUp relies on to detect a leftover registry.
    EXPECT_EQ(nullptr, ServiceRegistryGet());
    EXPECT_EQ(nullptr, ClassTableGet());
    EXPECT_EQ(nullptr, FoundationDictionaryClassDesc());
    // The items are the modules': they survive, with the records made for them.
    EXPECT_NE(nullptr, first.Record());
    // The registry comes up again after a shut-down.
    RegistryInit();
    EXPECT_NE(nullptr, TypedServiceTableGet());
    // Leaves no registry behind for the next test.
    RegistryShutdown();
}

}  // namespace
}  // namespace drafter
