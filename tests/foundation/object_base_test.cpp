/*
 * Exercises the run-time class system and the containers built on it, using a few small classes
 * made for the purpose. Registering a class enters a descriptor in the class table under its name,
 * with its base known only by name; ClassResolveAll then turns those names into links. Kind
 * checks, casts and member lookup follow the links, so tests that depend on them register and
 * resolve first. The table and the service registry are process-wide, and the fixture builds and
 * destroys them around each test. Misuse that ends the program is checked in child processes.
 */
#include "foundation/object_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/dictionary.h"
#include "foundation/fatal.h"
#include "foundation/list_map.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/text_string.h"
#include "tests/support/console_capture.h"

namespace drafter {

// ---- Test classes: a small family of shapes and a counted value ---------------------------------------

class ObTestShape : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;
    // An object of another kind, or null, makes the cast answer null and leaves size as it was.
    // ObTestCircle inherits this, which is how its size of 42 reaches a duplicate.
    ObjectBase* CopyFrom(const ObjectBase* other) override {
        if (const ObTestShape* that = KindCast<ObTestShape>(other)) size = that->size;
        return this;
    }
    int size = 0;
};
// These macros supply the body of ClassDesc and the register and descriptor functions that the
// tests call. The base is given as text, so a class can be registered before its base exists.
DRAFTER_DECLARE_CLASS(ObTestShape)
DRAFTER_DEFINE_CLASS(ObTestShape, "TestShape", kRootClassName)

class ObTestCircle : public ObTestShape {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(ObTestCircle)
DRAFTER_DEFINE_CLASS(ObTestCircle, "TestCircle", "TestShape")

class ObTestSquare : public ObTestShape {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(ObTestSquare)
DRAFTER_DEFINE_CLASS(ObTestSquare, "TestSquare", "testshape")  // base names are found case-blind

// Has no factory.
class ObTestAbstract : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;
};
// Without a factory there is no way to make a fresh instance, so ObjectDuplicate answers null for
// this class.
DRAFTER_DECLARE_CLASS(ObTestAbstract)
DRAFTER_DEFINE_ABSTRACT_CLASS(ObTestAbstract, "TestAbstract", kRootClassName)

// An object whose class-descriptor query answers null.
class ObTestAnonymous : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override { return nullptr; }
};

// A value that counts its live instances; equal by number.
class ObTestValue : public ObjectBase {
public:
    // Raising the count here and lowering it in the destructor lets a test see whether a container
    // deleted a value, kept it or copied it.
    explicit ObTestValue(int n = 0) : n(n) { ++live; }
    ~ObTestValue() override { --live; }
    ClassDescriptor* ClassDesc() const override;
    // Overrides the factory-based root clone and passes the number to the constructor, so the copy
    // is equal to its source and is counted.
    ObjectBase* Clone() const override { return new ObTestValue(n); }
    // The cast answers null for another kind, so comparing with one gives 0 rather than reading a
    // number that is not there.
    int Equals(const ObjectBase* other) const override {
        const ObTestValue* that = KindCast<ObTestValue>(other);
        return that && that->n == n ? 1 : 0;
    }
    // Writes through the console log, so a ConsoleCapture sees the number when a map prints its
    // values.
    void Print() const override { ErrorLogf("%d", n); }
    int n;
    static int live;
};
// Shared by all tests in the process, so each test that counts instances sets it to 0 before
// making its own.
int ObTestValue::live = 0;
DRAFTER_DECLARE_CLASS(ObTestValue)
DRAFTER_DEFINE_CLASS(ObTestValue, "TestValue", kRootClassName)

namespace {

using testing::ExitedWithCode;


// Every test starts from a fresh registry and class table holding the root class.
class RegistryFixture : public testing::Test {
protected:
    void SetUp() override {
        // The threadsafe style starts the test program anew for each death test and runs the test
        // up to the death statement, instead of just forking the current process.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
    }
    void TearDown() override {
        // The class table has an entry in the service registry and takes it out when destroyed, so
        // it goes first, while the registry still exists.
        ClassTableDestroy();
        ServiceRegistryDelete();
    }
    // The shape family, each class registered before its base.
    void RegisterShapes() {
        // Circle and square name a base that is not in the table yet. That is allowed because
        // names are looked up in ClassResolveAll, not at registration.
        ObTestCircleClassRegister();
        ObTestSquareClassRegister();
        ObTestShapeClassRegister();
        ClassResolveAll();
    }
    // Copies the derived list into a vector, so a test can count and index the classes directly.
    static std::vector<const ClassDescriptor*> DerivedOf(const ClassDescriptor* d) {
        std::vector<const ClassDescriptor*> out;
        for (ListCollectionIter it(d->Derived()); it.Valid(); it.Next()) {
            out.push_back(KindCast<ClassDescriptor>(it.Current()));
        }
        return out;
    }
};

using ClassTableTest = RegistryFixture;
using ObjectBaseTest = RegistryFixture;
using ListMapTest = RegistryFixture;

// ---- Class table ---------------------------------------------------------------------------------------

TEST_F(ClassTableTest, IsAnIndexedOwningDictionaryInTheServiceRegistry) {
    Dictionary* table = ClassTableGet();
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(table, ServiceRegistryGet()->FindText(kClassTableServiceName));
    EXPECT_EQ(table, ClassTableCreate());  // made once
    EXPECT_EQ(200u, table->Capacity());
    EXPECT_EQ(1, table->IsOwning());
    EXPECT_EQ(1, table->IsIndexed());
    EXPECT_EQ(RootClassDesc(), table->FindText(kRootClassName));
}

TEST_F(ClassTableTest, RegisterStoresWhatItIsGiven) {
    // Before resolving, a descriptor holds the name of its base and a null base link; the next
    // checks pin down that state.
    ClassDescriptor* d = ClassRegister("Widget", kRootClassName, 7, nullptr, "first", nullptr);
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("Widget", d->NameText());
    EXPECT_STREQ(kRootClassName, d->BaseName()->Text());
    EXPECT_EQ(nullptr, d->Base());
    EXPECT_EQ(7, d->Value());
    EXPECT_STREQ("first", d->FirstExtraName()->Text());
    EXPECT_EQ(nullptr, d->SecondExtraName());
    // A null factory is replaced by NullFactory, so CreateInstance can call it without a check and
    // answers null.
    EXPECT_EQ(&NullFactory, d->Factory());
    EXPECT_EQ(nullptr, d->CreateInstance());
    EXPECT_EQ(0u, d->Derived()->Count());
    EXPECT_EQ(d, ClassTableGet()->FindText("WIDGET"));  // the table's key is case-blind
    // A missing name is refused with null, unlike a duplicate name, which is a fatal report.
    EXPECT_EQ(nullptr, ClassRegister(nullptr, kRootClassName, 0, nullptr, nullptr, nullptr));
}

// The generated function returns the existing descriptor when called again. Calling ClassRegister
// directly with a name already in the table is fatal instead.
TEST_F(ClassTableTest, RegistrationFunctionsAreIdempotent) {
    EXPECT_EQ(nullptr, ObTestShapeClassDesc());
    ClassDescriptor* first = ObTestShapeClassRegister();
    const std::uint32_t count = ClassTableGet()->Count();
    EXPECT_EQ(first, ObTestShapeClassRegister());
    EXPECT_EQ(first, ObTestShapeClassDesc());
    EXPECT_EQ(count, ClassTableGet()->Count());
}

TEST_F(ClassTableTest, FamilyWithLaterBaseResolvesAndEachStandsOnceInItsBase) {
    RegisterShapes();
    // A second family resolves again: earlier descriptors are skipped, nothing is entered twice.
    TextStringClassRegister();
    ClassResolveAll();
    ClassResolveAll();

    Dictionary* table = ClassTableGet();
    for (DictionaryIter it(table, kDictIterKeyOrder); it.Valid(); it.Next()) {
        const ClassDescriptor* d = KindCast<ClassDescriptor>(it.Value());
        ASSERT_NE(nullptr, d);
        SCOPED_TRACE(d->NameText());
        // Resolving swaps the name for the link: afterwards the base name is null and the base is
        // set. The root is the exception, with neither.
        EXPECT_EQ(nullptr, d->BaseName());
        if (d == RootClassDesc()) {
            EXPECT_EQ(nullptr, d->Base());
            continue;
        }
        ASSERT_NE(nullptr, d->Base());
        int times = 0;
        // The comparison adds 1 for each place where the class stands in its base's list, so a
        // repeated resolve that entered it again would give 2.
        for (const ClassDescriptor* e : DerivedOf(d->Base())) times += e == d;
        EXPECT_EQ(1, times);
    }
    EXPECT_EQ(ObTestShapeClassDesc(), ObTestCircleClassDesc()->Base());
    EXPECT_EQ(ObTestShapeClassDesc(), ObTestSquareClassDesc()->Base());
    EXPECT_EQ(RootClassDesc(), ObTestShapeClassDesc()->Base());
    EXPECT_EQ(2u, ObTestShapeClassDesc()->Derived()->Count());
    EXPECT_EQ(2u, RootClassDesc()->Derived()->Count());  // TestShape and TextString
}

TEST_F(ClassTableTest, IsKindOfFollowsTheBaseChain) {
    RegisterShapes();
    const ClassDescriptor* root = RootClassDesc();
    const ClassDescriptor* shape = ObTestShapeClassDesc();
    const ClassDescriptor* circle = ObTestCircleClassDesc();
    const ClassDescriptor* square = ObTestSquareClassDesc();
    struct Case {
        const ClassDescriptor* d;
        const ClassDescriptor* wanted;
        int kind;
    };
    // The cases walk the chain upwards: circle reaches shape in one step and the root in two.
    // Siblings, a base asked for its derived class, and null on either side answer 0.
    const Case cases[] = {
        {circle, circle, 1}, {circle, shape, 1},   {circle, root, 1},   {square, root, 1},
        {shape, root, 1},    {root, root, 1},      {circle, square, 0}, {shape, circle, 0},
        {root, shape, 0},    {circle, nullptr, 0}, {nullptr, root, 0},
    };
    for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].kind, IsKindOf(cases[i].d, cases[i].wanted));
    }
}

// The descriptor functions read globals, so destroying the table has to reset them; otherwise they
// would hand out deleted descriptors and a new registration would look already done.
TEST_F(ClassTableTest, DestroyClearsTheGlobalsAndTheRegistryEntry) {
    RegisterShapes();
    ClassTableDestroy();
    EXPECT_EQ(nullptr, ClassTableGet());
    EXPECT_EQ(nullptr, RootClassDesc());
    EXPECT_EQ(nullptr, ObTestShapeClassDesc());
    EXPECT_EQ(nullptr, ObTestCircleClassDesc());
    EXPECT_EQ(nullptr, ServiceRegistryGet()->FindText(kClassTableServiceName));
    // A new table starts over, the root included.
    ASSERT_NE(nullptr, ClassTableCreate());
    EXPECT_NE(nullptr, RootClassRegister());
}

TEST_F(ClassTableTest, DestroyingALeafOutsideTeardownLeavesItsBase) {
    RegisterShapes();
    ClassDescriptor* shape = ObTestShapeClassDesc();
    ClassTableGet()->RemoveText("TestCircle");  // the owning table deletes the descriptor
    EXPECT_EQ(nullptr, ObTestCircleClassDesc());
    // The deleted circle must also have left its base's list, or walking that list here would
    // touch freed memory.
    const std::vector<const ClassDescriptor*> left = DerivedOf(shape);
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(ObTestSquareClassDesc(), left[0]);
}

// Each block runs in its own child process, so nothing registered in one is seen by the next. That
// is why TestShape is unknown in the second block although the first registers it.
TEST_F(ClassTableTest, FatalReports) {
    EXPECT_EXIT(
        {
            ObTestShapeClassRegister();
            ClassRegister("testSHAPE", kRootClassName, 0, nullptr, nullptr, nullptr);
        },
        ExitedWithCode(1), "Class testSHAPE is already registered");
    EXPECT_EXIT(
        {
            ObTestCircleClassRegister();  // its base is never registered
            ClassResolveAll();
        },
        ExitedWithCode(1), "Class TestCircle names base class TestShape, which is not registered");
    EXPECT_EXIT(RootClassRegister(), ExitedWithCode(1), "root class is already registered");
    // Only classes without derived ones may be removed outside teardown, since circle and square
    // would be left with a link to a deleted base.
    EXPECT_EXIT(
        {
            RegisterShapes();
            ClassTableGet()->RemoveText("TestShape");
        },
        ExitedWithCode(1), "Class TestShape is destroyed while classes still derive from it");
}

TEST_F(ClassTableTest, RootAloneResolvesWithoutBase) {
    ClassResolveAll();
    EXPECT_EQ(nullptr, RootClassDesc()->Base());
    EXPECT_EQ(nullptr, RootClassDesc()->BaseName());
}

// ---- Descriptors ---------------------------------------------------------------------------------------

TEST_F(ClassTableTest, DescriptorsCompareByNameAndCloneUnregistered) {
    RegisterShapes();
    // Descriptors are objects too and need a descriptor of their own class, so that ClassDesc has
    // an answer and Equals can tell a descriptor from a text string.
    ClassDescriptorClassRegister();
    TextStringClassRegister();
    ClassResolveAll();
    ClassDescriptor* circle = ObTestCircleClassDesc();
    ClassDescriptor* square = ObTestSquareClassDesc();
    EXPECT_EQ(ClassDescriptorClassDesc(), circle->ClassDesc());
    EXPECT_EQ(1, circle->Equals(circle));
    EXPECT_EQ(0, circle->Equals(square));
    // TestCircle sorts before TestSquare, hence -1 this way and 1 the other way round.
    EXPECT_EQ(-1, circle->Compare(square));
    EXPECT_EQ(1, square->Compare(circle));
    // Holds the same text as the class name, which shows that the kind is checked before the names
    // are compared.
    TextString notADescriptor("TestCircle");
    EXPECT_EQ(0, circle->Equals(&notADescriptor));

    const std::uint32_t count = ClassTableGet()->Count();
    ClassDescriptor* clone = KindCast<ClassDescriptor>(circle->Clone());
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(count, ClassTableGet()->Count());
    EXPECT_EQ(1, clone->Equals(circle));
    EXPECT_STREQ("TestShape", clone->BaseName()->Text());  // the resolved base's name
    EXPECT_EQ(nullptr, clone->Base());
    EXPECT_EQ(circle->Factory(), clone->Factory());
    // The clone was not entered in the table, so no owner deletes it and the test has to.
    delete clone;
    EXPECT_EQ(2u, ObTestShapeClassDesc()->Derived()->Count());  // the clone never stood there
}

TEST_F(ClassTableTest, MembersAreInheritedAlongTheBaseChain) {
    RegisterShapes();
    TextString color("color");
    TextString width("width");
    TextString red("red");
    TextString blue("blue");
    TextString thin("thin");
    // Keys and values are locals of this test, which therefore relies on the descriptors not
    // deleting them.
    ObTestShapeClassDesc()->AddMember(&color, &red);
    ObTestShapeClassDesc()->AddMember(&width, &thin);
    ObTestCircleClassDesc()->AddMember(&color, &blue);
    TextString COLOR("COLOR");
    // The search starts at the class itself and moves to its base when the key is absent. Circle
    // finds its own blue before the red of shape, takes thin from shape, and square, with no
    // members, gets red.
    EXPECT_EQ(&blue, ObTestCircleClassDesc()->FindMember(&COLOR));
    EXPECT_EQ(&thin, ObTestCircleClassDesc()->FindMember(&width));
    EXPECT_EQ(&red, ObTestSquareClassDesc()->FindMember(&color));
    TextString missing("depth");
    EXPECT_EXIT(ObTestCircleClassDesc()->FindMember(&missing), ExitedWithCode(1),
                "No class has a member named depth");
}

TEST_F(ClassTableTest, PrintShowsAncestorsAndDerivedIndented) {
    RegisterShapes();
    ConsoleCapture capture;
    // The output starts at the root and not at the class asked for. Each level adds two spaces, so
    // the derived classes, two levels down, are indented by four.
    ObTestShapeClassDesc()->Print();
    EXPECT_EQ(
        "Class tree of TestShape:\n"
        "ObjectBase\n"
        "  TestShape\n"
        "    TestCircle\n"
        "    TestSquare\n"
        "End of class tree\n",
        capture.Text());
}

// ---- Objects -------------------------------------------------------------------------------------------

TEST_F(ObjectBaseTest, KindCastPassesKindsAndAnonymousObjects) {
    RegisterShapes();
    TextStringClassRegister();
    ClassResolveAll();
    ObTestCircle circle;
    ObTestAnonymous anonymous;
    TextString text("t");
    ObjectBase plain;

    EXPECT_EQ(&circle, KindCast<ObTestCircle>(&circle));
    EXPECT_EQ(&circle, KindCast<ObTestShape>(&circle));
    EXPECT_EQ(&circle, KindCast<ObjectBase>(&circle));
    EXPECT_EQ(nullptr, KindCast<ObTestSquare>(&circle));
    EXPECT_EQ(nullptr, KindCast<TextString>(&circle));
    // The cast goes by the real class of the object, so a plain root object is not accepted as one
    // of the classes derived from the root.
    EXPECT_EQ(nullptr, KindCast<ObTestShape>(&plain));
    EXPECT_EQ(nullptr, KindCast<ObTestShape>(static_cast<ObjectBase*>(nullptr)));
    const ObjectBase* constText = &text;
    EXPECT_EQ(&text, KindCast<TextString>(constText));
    // A query that answers null passes every class.
    for (const ClassDescriptor* wanted :
         {ObTestCircleClassDesc(), ObTestSquareClassDesc(), TextStringClassDesc(), RootClassDesc()}) {
        // The two-argument form takes the wanted descriptor as a value, which lets one loop try
        // several classes. The cast to ObjectBase selects the pointer type it expects.
        EXPECT_EQ(&anonymous, KindCast(static_cast<ObjectBase*>(&anonymous), wanted));
    }
}

TEST_F(ObjectBaseTest, DuplicateUsesTheFactoryAndCopies) {
    RegisterShapes();
    ObTestAbstractClassRegister();
    ClassResolveAll();
    ObTestCircle circle;
    circle.size = 42;
    // The class factory makes an empty circle and CopyFrom then fills it, so the copy has the
    // class of the original as well as its size.
    ObjectBase* copy = ObjectDuplicate(&circle);
    ObTestCircle* copied = KindCast<ObTestCircle>(copy);
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(&circle, copied);
    EXPECT_EQ(ObTestCircleClassDesc(), copied->ClassDesc());
    EXPECT_EQ(42, copied->size);
    ObjectBase* clone = circle.Clone();  // the root clone duplicates too
    ASSERT_NE(nullptr, KindCast<ObTestCircle>(clone));
    EXPECT_EQ(42, static_cast<ObTestCircle*>(clone)->size);
    // Duplicates belong to the caller, who must delete them.
    ObjectDelete(copy, kDeleteFreeStorage);
    ObjectDelete(clone, kDeleteFreeStorage);

    ObTestAbstract abstract;
    ObTestAnonymous anonymous;
    EXPECT_EQ(nullptr, ObjectDuplicate(&abstract));   // no factory
    EXPECT_EQ(nullptr, ObjectDuplicate(&anonymous));  // no descriptor
    EXPECT_EQ(nullptr, ObjectDuplicate(nullptr));
}

TEST_F(ObjectBaseTest, RootEqualityIsIdentityAndOrderIsTotal) {
    ObjectBase a;
    ObjectBase b;
    EXPECT_EQ(1, a.Equals(&a));
    EXPECT_EQ(0, a.Equals(&b));
    EXPECT_EQ(0, a.Compare(&a));
    // Which of the two objects sorts first is not fixed, so the test asks only that swapping them
    // flips the sign and that the result is not 0.
    EXPECT_EQ(-a.Compare(&b), b.Compare(&a));
    EXPECT_NE(0, a.Compare(&b));
    EXPECT_EQ(RootClassDesc(), a.ClassDesc());
}

TEST_F(ObjectBaseTest, StorageComesFromTheObjectAllocator) {
    ObTestValue::live = 0;
    ObTestValue* v = new ObTestValue(3);
    ASSERT_NE(nullptr, v);
    // A positive size shows that new took the storage from the library's own memory pool, which
    // knows its blocks.
    EXPECT_GT(MemBlockSize(v), 0);  // a block of the default pool
    EXPECT_EQ(1, ObTestValue::live);
    ObjectDelete(v, kDeleteFreeStorage);
    EXPECT_EQ(0, ObTestValue::live);
    ObjectDelete(nullptr, kDeleteFreeStorage);
}

// ---- ServiceRegistry ----------------------------------------------------------------------------------

TEST(ServiceRegistryTest, MadeOnceWithoutIndexAndNotOwning) {
    // This test runs without the fixture, so it drops any registry left by other code before
    // checking that none exists.
    ServiceRegistryDelete();
    EXPECT_EQ(nullptr, ServiceRegistryGet());
    Dictionary* registry = ServiceRegistryNew();
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(registry, ServiceRegistryGet());
    EXPECT_EQ(registry, ServiceRegistryNew());
    EXPECT_EQ(0, registry->IsIndexed());
    EXPECT_EQ(0, registry->IsOwning());
    EXPECT_EQ(0u, registry->Capacity());

    ObTestValue::live = 0;
    // A local on the stack, so a registry that deleted its entries would fail here; the live count
    // of 1 further down confirms that it does not.
    ObTestValue service(5);
    registry->AddText("Module Table", &service, nullptr);
    EXPECT_EQ(&service, registry->FindText("module table"));  // names are found case-blind
    registry->RemoveText("Module Table");
    EXPECT_EQ(1, ObTestValue::live);  // not owning: the service is left alone
    ServiceRegistryDelete();
    EXPECT_EQ(nullptr, ServiceRegistryGet());
}

// ---- Pair and ListMap ---------------------------------------------------------------------------------

TEST_F(ListMapTest, PairsAreEqualMemberByMember) {
    // The classes are registered so that the casts inside Equals have descriptors to tell a Pair
    // from an ObTestValue.
    ObTestValueClassRegister();
    PairClassRegister();
    ClassResolveAll();
    ObTestValue one(1), one2(1), two(2);
    struct Case {
        Pair a;
        Pair b;
        int equal;
    };
    // Members are matched by their own Equals, so one and one2, separate objects with the number
    // 1, count as the same. First and second are not interchangeable, and null matches only null.
    const Case cases[] = {
        {{&one, &two}, {&one2, &two}, 1},
        {{&one, &two}, {&two, &one}, 0},
        {{&one, nullptr}, {&one2, nullptr}, 1},
        {{&one, nullptr}, {&one, &two}, 0},
        {{nullptr, nullptr}, {nullptr, nullptr}, 1},
    };
    for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].equal, cases[i].a.Equals(&cases[i].b));
    }
    Pair p(&one, &two);
    EXPECT_EQ(0, p.Equals(&one));  // not a Pair
    p.SetFirst(&two);
    p.SetSecond(nullptr);
    EXPECT_EQ(&two, p.First());
    EXPECT_EQ(nullptr, p.Second());
}

TEST_F(ListMapTest, SetInAMapOwningNeitherReturnsTheOldValueAndKeepsTheOldKey) {
    TextString key("Layer");
    TextString sameName("LAYER");
    ObTestValue a(1), b(2);
    ListMap map;
    EXPECT_EQ(nullptr, map.Set(&key, &a));
    // Layer and LAYER are the same key, so this replaces the value and hands back the old one,
    // which the map does not own and the caller may still need.
    EXPECT_EQ(&a, map.Set(&sameName, &b));
    EXPECT_EQ(1u, map.Count());
    ListMapIter it(&map);
    EXPECT_EQ(&key, it.Key());  // the old key object stays
    EXPECT_EQ(&b, it.Value());
    EXPECT_EQ(&b, map.Find(&key));
    EXPECT_EQ(1, map.Contains(&sameName));
    TextString other("Color");
    EXPECT_EQ(nullptr, map.Find(&other));
    EXPECT_EQ(0, map.Contains(&other));
    EXPECT_EQ(&b, map.Remove(&key));
    EXPECT_EQ(0u, map.Count());
    EXPECT_EQ(nullptr, map.Remove(&key));
}

TEST_F(ListMapTest, OwningMapDeletesWhatItReplacesRemovesAndDrops) {
    TextStringClassRegister();
    ObTestValueClassRegister();
    ClassResolveAll();
    ObTestValue::live = 0;
    {
        // Owns keys and values, so both must come from new. The inner block ends the map's life
        // before the last count is checked.
        ListMap map(1, 1);
        map.Set(new TextString("a"), new ObTestValue(1));
        map.Set(new TextString("b"), new ObTestValue(2));
        ObTestValue* kept = new ObTestValue(3);
        EXPECT_EQ(nullptr, map.Set(new TextString("A"), kept));  // replaces key and value, answers null
        // Three values were made and the one under "a" was deleted when "A" replaced it: 3 - 1 =
        // 2.
        EXPECT_EQ(2, ObTestValue::live);
        ListMapIter it(&map);
        EXPECT_STREQ("A", KindCast<TextString>(it.Key())->Text());
        // Setting a pair to the objects it already holds must not delete them first, or the map
        // would keep pointers to freed memory.
        EXPECT_EQ(nullptr, map.Set(it.Key(), kept));  // the same key and value objects: nothing deleted
        EXPECT_EQ(kept, map.Find(it.Key()));
        // A key used for searching is only compared and does not pass to the map, so a local is
        // enough even when the map owns its keys.
        TextString b("b");
        EXPECT_EQ(nullptr, map.Remove(&b));  // owning values: deleted, null answered
        EXPECT_EQ(1, ObTestValue::live);
        EXPECT_EQ(1u, map.Count());
    }
    EXPECT_EQ(0, ObTestValue::live);  // the destructor drops what is left
}

TEST_F(ListMapTest, RemoveAtStepsTheIteratorOn) {
    TextString k1("1"), k2("2"), k3("3");
    ObTestValue v1(1), v2(2), v3(3);
    ListMap map;
    map.Set(&k1, &v1);
    map.Set(&k2, &v2);
    map.Set(&k3, &v3);
    ListMapIter it(&map);
    it.Next();
    // The iterator stands on the second pair. Removing through it moves it on to the third, so it
    // never points at a deleted pair.
    map.RemoveAt(&it);
    ASSERT_TRUE(it.Valid());
    EXPECT_EQ(&k3, it.Key());
    std::vector<ObjectBase*> keys;
    for (ListMapIter walk(&map); walk.Valid(); walk.Next()) keys.push_back(walk.Key());
    EXPECT_EQ((std::vector<ObjectBase*>{&k1, &k3}), keys);
    // Walking and removing every pair empties the map.
    ListMapIter all(&map);
    while (all.Valid()) map.RemoveAt(&all);
    EXPECT_EQ(0u, map.Count());
    map.RemoveAt(&all);  // not valid: nothing
    map.RemoveAt(nullptr);
}

TEST_F(ListMapTest, IteratorReadsAndWritesThePair) {
    TextString k("k"), k2("k2");
    ObTestValue v(1), w(2);
    ListMap map;
    map.Set(&k, &v);
    ListMapIter it(&map);
    ListMapIter same(&map);
    // Iterators are equal when they stand on the same pair, so two that were started separately
    // match here, and no longer do once one has run off the end.
    EXPECT_EQ(1, it.Equals(&same));
    // Current gives the pair stored in the map, not a copy, so a change made to it shows up in the
    // next Find.
    KindCast<Pair>(it.Current())->SetSecond(&w);
    EXPECT_EQ(&w, map.Find(&k));
    it.SetValue(&v);
    // The key is replaced in place and the value stays with the pair, so Find with the new key
    // returns v.
    it.SetKey(&k2);
    EXPECT_EQ(&v, map.Find(&k2));
    it.Next();
    EXPECT_FALSE(it.Valid());
    EXPECT_EQ(nullptr, it.Key());
    EXPECT_EQ(nullptr, it.Value());
    EXPECT_EQ(nullptr, it.Current());
    EXPECT_EQ(0, it.Equals(&same));
    // Built without a map, this iterator is simply not valid, like one that has reached the end.
    ListMapIter nowhere;
    EXPECT_FALSE(nowhere.Valid());
}

TEST_F(ListMapTest, EqualsComparesFlagsCountAndValuesByKey) {
    TextStringClassRegister();
    ObTestValueClassRegister();
    ListMapClassRegister();
    ClassResolveAll();
    TextString a("a"), b("b"), A("A");
    ObTestValue one(1), two(2), one2(1), three(3);
    ListMap left;
    left.Set(&a, &one);
    left.Set(&b, &two);
    ListMap sameInOtherOrder;  // order does not matter, keys match case-blind, values by Equals
    // The pairs go in the other way round, with A for a and one2 for one, so neither position nor
    // object identity can be what makes the maps equal.
    sameInOtherOrder.Set(&b, &two);
    sameInOtherOrder.Set(&A, &one2);
    ListMap otherValue;
    otherValue.Set(&a, &one);
    otherValue.Set(&b, &three);
    ListMap shorter;
    shorter.Set(&a, &one);
    // Owns its keys but not its values, hence new keys beside local values. Its contents equal
    // those of left, so the differing flags alone make the maps unequal.
    ListMap otherFlags(1, 0);
    TextString* ownedA = new TextString("a");
    TextString* ownedB = new TextString("b");
    otherFlags.Set(ownedA, &one);
    otherFlags.Set(ownedB, &two);
    EXPECT_EQ(1, left.Equals(&left));
    EXPECT_EQ(1, left.Equals(&sameInOtherOrder));
    EXPECT_EQ(0, left.Equals(&otherValue));
    EXPECT_EQ(0, left.Equals(&shorter));
    EXPECT_EQ(0, left.Equals(&otherFlags));
    // A text string is not a map, so the answer is 0 and no pairs are compared.
    EXPECT_EQ(0, left.Equals(&a));
}

TEST_F(ListMapTest, CloneCopiesOnlyWhatTheMapOwns) {
    TextStringClassRegister();
    ObTestValueClassRegister();
    ListMapClassRegister();
    ClassResolveAll();
    ObTestValue::live = 0;
    TextString sharedKey("s");
    ObTestValue sharedValue(9);
    ListMap shared;
    shared.Set(&sharedKey, &sharedValue);
    ListMap* sharedCopy = KindCast<ListMap>(shared.Clone());
    ASSERT_NE(nullptr, sharedCopy);
    ListMapIter sc(sharedCopy);
    EXPECT_EQ(&sharedKey, sc.Key());
    EXPECT_EQ(&sharedValue, sc.Value());
    // Deleting the copy leaves the shared key and value alone, so the live count stays at 1.
    delete sharedCopy;
    EXPECT_EQ(1, ObTestValue::live);

    ListMap owning(1, 1);
    owning.Set(new TextString("k"), new ObTestValue(4));
    ListMap* owningCopy = KindCast<ListMap>(owning.Clone());
    ASSERT_NE(nullptr, owningCopy);
    // One shared value, one in the owning map and one in its copy make 3. Deleting the copy takes
    // its own value along and leaves 2.
    EXPECT_EQ(3, ObTestValue::live);
    ListMapIter o(&owning), c(owningCopy);
    EXPECT_NE(o.Key(), c.Key());
    EXPECT_NE(o.Value(), c.Value());
    // The copied keys and values are different objects from the originals, yet the maps are equal
    // because both are compared by content.
    EXPECT_EQ(1, owning.Equals(owningCopy));
    delete owningCopy;
    EXPECT_EQ(2, ObTestValue::live);
}

TEST_F(ListMapTest, PrintListsThePairs) {
    TextString k("name");
    ObTestValue v(12);
    ListMap map;
    map.Set(&k, &v);
    TextString k2("none");
    // Null is a legal value: the pair is still counted and prints as (null) instead of calling
    // Print on nothing.
    map.Set(&k2, nullptr);
    // Capturing starts after the map is filled, so the text compared below comes from Print alone.
    ConsoleCapture capture;
    map.Print();
    EXPECT_EQ("ListMap: 2 pairs\n  name -> 12\n  none -> (null)\n", capture.Text());
}

}  // namespace
}  // namespace drafter
