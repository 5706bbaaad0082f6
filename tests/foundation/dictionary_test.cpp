#include "foundation/dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lists.h"
#include "foundation/service_registry.h"
#include "foundation/text_string.h"
#include "platform/alloc_fault.h"

namespace drafter {

// A key or value object with an id: equal and ordered by id; counts live instances so that the
// dictionary's ownership of keys and values shows.
class DictProbe : public ObjectBase {
public:
    explicit DictProbe(int id = 0) : id(id) { ++live; }
    DictProbe(const DictProbe& other) : ObjectBase(), id(other.id) { ++live; }
    ~DictProbe() override { --live; }
    ClassDescriptor* ClassDesc() const override;
    ObjectBase* Clone() const override { return new DictProbe(*this); }
    int Equals(const ObjectBase* other) const override {
        const DictProbe* p = KindCast<DictProbe>(other);
        return p && p->id == id ? 1 : 0;
    }
    int Compare(const ObjectBase* other) const override {
        const DictProbe* p = KindCast<DictProbe>(other);
        if (!p) return 1;
        return id < p->id ? -1 : (id > p->id ? 1 : 0);
    }
    int id;
    static int live;
};
int DictProbe::live = 0;
DRAFTER_DECLARE_CLASS(DictProbe)
DRAFTER_DEFINE_CLASS(DictProbe, "DictProbe", kRootClassName)

namespace {

class DictionaryTest : public testing::Test {
protected:
    void SetUp() override {
        if (!RootClassDesc()) RootClassRegister();
        TextStringClassRegister();
        ListNodeClassRegister();
        LinkedListClassRegister();
        ListIterClassRegister();
        ListCollectionClassRegister();
        SkipListIterClassRegister();
        ArrayIterClassRegister();
        DictionaryIterClassRegister();
        FoundationDictionaryClassRegister();
        DictProbeClassRegister();
        ClassResolveAll();
        liveAtStart_ = DictProbe::live;
    }
    void TearDown() override {
        EXPECT_EQ(DictProbe::live, liveAtStart_) << "probes leaked or deleted twice";
        ClassTableDestroy();
        ServiceRegistryDelete();
    }

    // Texts of the keys as a walk in the given mode sees them.
    static std::string Walk(Dictionary* d, int mode) {
        std::string seen;
        DictionaryIter it(d, mode);
        for (; it.Valid(); it.Next()) seen += static_cast<TextString*>(it.Key())->Text();
        return seen;
    }

    int liveAtStart_ = 0;
};

using DictionaryDeathTest = DictionaryTest;

TEST_F(DictionaryTest, AddAndLookUpWithAndWithoutIndex) {
    for (int indexed : {0, 1}) {
        SCOPED_TRACE(indexed ? "indexed" : "not indexed");
        Dictionary d(0, 0, indexed);
        EXPECT_EQ(DictionaryIsIndexed(&d), indexed);
        DictProbe a(1), b(2), c(3);
        std::uint32_t at = 99;
        TextString key("Beta");
        EXPECT_EQ(DictionaryAdd(&d, &key, &b, &at), nullptr);
        EXPECT_EQ(at, 1u);
        EXPECT_NE(DictionaryKeyAt(&d, 1), &key);  // the dictionary keeps a clone
        EXPECT_EQ(DictionaryAddText(&d, "alpha", &a, &at), nullptr);
        EXPECT_EQ(at, 2u);
        EXPECT_EQ(DictionaryAddText(&d, "gamma", &c, nullptr), nullptr);
        EXPECT_EQ(DictionaryCount(&d), 3u);

        EXPECT_EQ(DictionaryFindText(&d, "BETA"), &b);  // TextString keys are case-blind
        EXPECT_EQ(DictionaryFindIndexText(&d, "gamma"), 3u);
        EXPECT_EQ(DictionaryFindIndexText(&d, "delta"), 0u);
        EXPECT_EQ(DictionaryFindText(&d, "delta"), nullptr);
        EXPECT_EQ(DictionaryContainsText(&d, "alpha"), 1);
        EXPECT_EQ(DictionaryContainsText(&d, "delta"), 0);
        EXPECT_EQ(DictionaryValueAt(&d, 2), &a);
        EXPECT_EQ(DictionaryValueAt(&d, 0), nullptr);
        EXPECT_EQ(DictionaryValueAt(&d, 4), nullptr);
        EXPECT_EQ(DictionaryKeyAt(&d, 4), nullptr);
        EXPECT_EQ(DictionaryHasValueAt(&d, 3), 1);
        EXPECT_EQ(DictionaryHasValueAt(&d, 0), 0);

        EXPECT_EQ(DictionaryAdd(&d, nullptr, &a, &at), nullptr);  // a null key adds nothing
        EXPECT_EQ(DictionaryCount(&d), 3u);
        EXPECT_EQ(Walk(&d, kDictIterSlotOrder), "Betaalphagamma");
        EXPECT_EQ(Walk(&d, kDictIterKeyOrder), indexed ? "alphaBetagamma" : "Betaalphagamma");
    }
}

// Memory running out at any allocation of an addition: the index answered tells whether the value went
// in (found under its key) or not (0, and the dictionary holds what it held).
TEST_F(DictionaryTest, AnAdditionThatRunsOutOfMemoryAnswersIndexZero) {
    for (int indexed : {0, 1}) {
        SCOPED_TRACE(indexed ? "indexed" : "not indexed");
        long allocations = 0;
        {
            Dictionary d(0, 0, indexed);
            DictProbe a(1);
            AllocFaultCountStart();
            std::uint32_t at = 0;
            DictionaryAddText(&d, "alpha", &a, &at);
            allocations = AllocFaultCounted();
            AllocFaultClear();
            EXPECT_EQ(1u, at);
        }
        ASSERT_GT(allocations, 0);
        for (long k = 1; k <= allocations; ++k) {
            SCOPED_TRACE(k);
            Dictionary d(0, 0, indexed);
            DictProbe a(1), b(2);
            std::uint32_t at = 0;
            DictionaryAddText(&d, "beta", &b, &at);
            ASSERT_EQ(1u, at);
            at = 99;
            AllocFaultInject(k);
            DictionaryAddText(&d, "alpha", &a, &at);
            const bool failed = AllocFaultHappened();
            AllocFaultClear();
            if (at == 0) {
                EXPECT_TRUE(failed);
                EXPECT_EQ(nullptr, DictionaryFindText(&d, "alpha"));
                EXPECT_EQ(1u, DictionaryCount(&d));
            } else {
                EXPECT_EQ(2u, at);
                EXPECT_EQ(&a, DictionaryFindText(&d, "alpha"));
            }
            EXPECT_EQ(&b, DictionaryFindText(&d, "beta"));
        }
    }
}

TEST_F(DictionaryTest, AddingAnExistingKeyReplacesTheValue) {
    for (int owning : {0, 1}) {
        SCOPED_TRACE(owning ? "owning" : "not owning");
        for (int indexed : {0, 1}) {
            Dictionary d(0, owning, indexed);
            auto* first = new DictProbe(1);
            auto* second = new DictProbe(2);
            d.AddText("k", first, nullptr);
            std::uint32_t at = 0;
            ObjectBase* old = DictionaryAddText(&d, "K", second, &at);
            EXPECT_EQ(at, 1u);
            EXPECT_EQ(DictionaryCount(&d), 1u);
            EXPECT_EQ(d.FindText("k"), second);
            if (owning) {
                EXPECT_EQ(old, nullptr);  // deleted by the dictionary
                // The same value again must not be deleted under the dictionary's feet.
                EXPECT_EQ(d.AddText("k", second, nullptr), nullptr);
                EXPECT_EQ(static_cast<DictProbe*>(d.FindText("k"))->id, 2);
            } else {
                EXPECT_EQ(old, first);
                delete first;
                delete second;
            }
        }
    }
}

TEST_F(DictionaryTest, RemovedAndEmptySlotsAreInvisible) {
    for (int indexed : {0, 1}) {
        SCOPED_TRACE(indexed ? "indexed" : "not indexed");
        Dictionary d(0, 1, indexed);
        for (const char* k : {"a", "b", "c", "d"}) d.AddText(k, new DictProbe(k[0]), nullptr);
        EXPECT_EQ(DictionaryRemoveText(&d, "b"), nullptr);  // owning: deleted
        EXPECT_EQ(DictionaryRemoveText(&d, "b"), nullptr);  // absent
        EXPECT_EQ(d.Store()->count, 4u);
        EXPECT_EQ(DictionaryCount(&d), 3u);
        EXPECT_EQ(DictionaryKeyAt(&d, 2), nullptr);  // the key went with the entry
        EXPECT_EQ(DictionaryRemoveAt(&d, 4), nullptr);
        EXPECT_EQ(d.Store()->count, 3u);  // the last used slot went: count drops to the highest in use
        DictionaryRemoveAt(&d, 3);
        EXPECT_EQ(d.Store()->count, 1u);                // slot 2 was already empty
        EXPECT_EQ(DictionaryRemoveAt(&d, 2), nullptr);  // nothing there
        EXPECT_EQ(Walk(&d, kDictIterSlotOrder), "a");
        // A re-added key goes after the used count.
        std::uint32_t at = 0;
        d.AddText("e", new DictProbe(5), &at);
        EXPECT_EQ(at, 2u);
    }
    // Not owning: the removed value is handed back.
    Dictionary plain;
    DictProbe v(1);
    plain.AddText("x", &v, nullptr);
    EXPECT_EQ(plain.RemoveText("x"), &v);
    EXPECT_EQ(plain.Count(), 0u);

    // A null value set into a slot hides it from the count, the search and the walks.
    Dictionary hidden;
    DictProbe w(2);
    hidden.AddText("x", &v, nullptr);
    hidden.AddText("y", &w, nullptr);
    EXPECT_EQ(DictionarySetValueAt(&hidden, 1, nullptr), &v);
    EXPECT_EQ(hidden.Count(), 1u);
    EXPECT_EQ(hidden.FindIndexText("x"), 0u);
    EXPECT_EQ(Walk(&hidden, kDictIterSlotOrder), "y");
}

TEST_F(DictionaryTest, TheStoreGrowsByAtLeastFiveSlots) {
    struct Case {
        std::uint32_t initialCapacity;
        std::uint32_t slot;  // set with SetAt
        std::uint32_t capacity;
    };
    const Case cases[] = {
        {0, 1, 5},       // at least capacity + 5
        {5, 6, 10},      // 6 x 1.5 = 9 is less than 5 + 5
        {10, 11, 16},    // 11 x 1.5
        {10, 100, 150},  // far past the end
        {8, 3, 8},       // fits: no growth
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initialCapacity << " -> slot " << c.slot);
        Dictionary d(c.initialCapacity, 0, 0);
        EXPECT_EQ(DictionaryCapacity(&d), c.initialCapacity);
        DictProbe v(1);
        EXPECT_EQ(DictionarySetAtText(&d, "k", c.slot, &v), 1);
        EXPECT_EQ(DictionaryCapacity(&d), c.capacity);
        EXPECT_EQ(d.Store()->count, c.slot);
        EXPECT_EQ(d.FindIndexText("k"), c.slot);
    }
}

TEST_F(DictionaryDeathTest, SettingAnUnusedSlotIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Dictionary d;
    DictProbe v(1);
    d.AddText("a", &v, nullptr);
    EXPECT_EXIT(DictionarySetValueAt(&d, 0, &v), testing::ExitedWithCode(1), "slot 0");
    EXPECT_EXIT(DictionarySetValueAt(&d, 2, &v), testing::ExitedWithCode(1), "slot 2");
    EXPECT_EXIT(DictSlotStoreSetKey(d.Store(), 2, &v), testing::ExitedWithCode(1), "slot 2");
    EXPECT_EXIT(DictionarySetAtText(&d, "b", 0, &v), testing::ExitedWithCode(1), "slot 0");
}

TEST_F(DictionaryTest, KeyClonesAreFreedWithTheirSlot) {
    // Keys are probes here, so the live count shows every clone the dictionary made or freed.
    for (int indexed : {0, 1}) {
        SCOPED_TRACE(indexed ? "indexed" : "not indexed");
        const int before = DictProbe::live;
        {
            Dictionary d(0, 1, indexed);
            DictProbe k1(1), k2(2), k3(3);
            d.Add(&k1, new DictProbe(10), nullptr);
            d.Add(&k2, new DictProbe(20), nullptr);
            d.Add(&k3, new DictProbe(30), nullptr);
            EXPECT_EQ(DictProbe::live, before + 9);
            d.Remove(&k2);  // key clone and value go
            EXPECT_EQ(DictProbe::live, before + 7);
            d.SetAt(&k1, 3, new DictProbe(40));  // overwrites slot 3's key and value
            // Without index slot 3's key clone goes; with one it stays in the index and the clone of k1,
            // a key the index already has, is not kept.
            EXPECT_EQ(DictProbe::live, before + 7);
            EXPECT_EQ(static_cast<DictProbe*>(d.ValueAt(3))->id, 40);
        }
        EXPECT_EQ(DictProbe::live, before);
    }
}

TEST_F(DictionaryTest, RemovingTheCurrentEntryMovesLiveIterators) {
    for (int mode : {kDictIterKeyOrder, kDictIterSlotOrder}) {
        SCOPED_TRACE(mode == kDictIterKeyOrder ? "key order" : "slot order");
        Dictionary d(0, 1, 1);
        for (const char* k : {"d", "b", "a", "c", "e"}) d.AddText(k, new DictProbe(k[0]), nullptr);
        DictionaryIter* it = DictionaryMakeIterator(&d, mode);
        EXPECT_EQ(d.Iterators()->Count(), 1u);
        int removed = 0;
        while (DictionaryIterValid(it)) {  // no advance: each removal moves the iterator on
            d.Remove(DictionaryIterKey(it));
            ++removed;
        }
        EXPECT_EQ(removed, 5);
        EXPECT_EQ(d.Count(), 0u);
        EXPECT_EQ(d.Iterators()->Count(), 0u);  // ran off the end: detached
        EXPECT_EQ(DictionaryIterNext(it), 0);
        delete it;
    }
    // Removing and also advancing skips every other entry.
    Dictionary d(0, 0, 1);
    DictProbe v(1);
    for (const char* k : {"a", "b", "c", "d"}) d.AddText(k, &v, nullptr);
    DictionaryIter* it = d.MakeIterator(kDictIterKeyOrder);
    std::string removed;
    for (; it->Valid(); it->Next()) {
        removed += static_cast<TextString*>(it->Key())->Text();
        d.Remove(it->Key());
    }
    EXPECT_EQ(removed, "ac");
    EXPECT_EQ(Walk(&d, kDictIterKeyOrder), "bd");
    delete it;
}

TEST_F(DictionaryTest, IteratorsReportPositionsAndOutliveTheirDictionary) {
    auto* d = DictionaryNew(0, 0, 1);
    DictProbe x(1), y(2);
    d->AddText("y", &y, nullptr);
    d->AddText("x", &x, nullptr);
    DictionaryIter* byKey = d->MakeIterator(kDictIterKeyOrder);
    EXPECT_EQ(DictionaryIterIndex(byKey), 2u);  // "x" sits in slot 2
    EXPECT_EQ(DictionaryIterValue(byKey), &x);
    DictionaryIter* bySlot = d->MakeIterator(kDictIterSlotOrder);
    EXPECT_EQ(DictionaryIterIndex(bySlot), 1u);
    EXPECT_EQ(DictionaryIterValue(bySlot), &y);
    EXPECT_EQ(d->Iterators()->Count(), 2u);

    // Without index every walk is in slot order.
    Dictionary plain;
    plain.AddText("b", &y, nullptr);
    plain.AddText("a", &x, nullptr);
    DictionaryIter* forced = plain.MakeIterator(kDictIterKeyOrder);
    EXPECT_EQ(forced->Mode(), kDictIterSlotOrder);
    EXPECT_EQ(forced->Value(), &y);
    delete forced;
    EXPECT_EQ(plain.Iterators()->Count(), 0u);  // the destructor left the list

    DictionaryDelete(d);  // detaches both
    EXPECT_FALSE(DictionaryIterValid(byKey));
    EXPECT_EQ(DictionaryIterKey(byKey), nullptr);
    EXPECT_EQ(DictionaryIterNext(bySlot), 0);
    delete byKey;
    delete bySlot;

    // An iterator in caller storage is not entered in the live list.
    Dictionary e(0, 0, 1);
    e.AddText("a", &x, nullptr);
    alignas(DictionaryIter) unsigned char storage[sizeof(DictionaryIter)];
    DictionaryIter* local = DictionaryInitIterator(&e, storage, kDictIterKeyOrder);
    EXPECT_EQ(local->Value(), &x);
    EXPECT_EQ(e.Iterators()->Count(), 0u);
    local->~DictionaryIter();
}

TEST_F(DictionaryTest, RenameMovesTheKeyAndKeepsTheSlot) {
    Dictionary d(0, 0, 1);
    DictProbe a(1), b(2), c(3);
    d.AddText("a", &a, nullptr);
    d.AddText("b", &b, nullptr);
    d.AddText("c", &c, nullptr);
    DictionaryIter* it = d.MakeIterator(kDictIterKeyOrder);
    it->Next();  // on "b"
    EXPECT_EQ(DictionaryRenameText(&d, "b", "z"), 1);
    EXPECT_EQ(d.FindIndexText("z"), 2u);
    EXPECT_EQ(d.FindText("b"), nullptr);
    EXPECT_STREQ(static_cast<TextString*>(d.KeyAt(2))->Text(), "z");
    EXPECT_EQ(it->Value(), &b);  // the live iterator follows the renamed entry
    EXPECT_EQ(Walk(&d, kDictIterKeyOrder), "acz");

    EXPECT_EQ(DictionaryRenameAtText(&d, 1, "y"), 1);
    EXPECT_EQ(d.FindText("y"), &a);
    EXPECT_EQ(DictionaryRenameText(&d, "q", "r"), 0);  // no such key
    EXPECT_EQ(DictionaryRenameText(&d, "y", "C"), 0);  // names another entry
    EXPECT_EQ(DictionaryRenameText(&d, "y", "Y"), 1);  // a new spelling of its own name
    EXPECT_EQ(DictionaryRenameAtText(&d, 7, "w"), 0);
    EXPECT_EQ(d.Count(), 3u);
    delete it;

    Dictionary plain;  // renaming needs the index
    plain.AddText("a", &a, nullptr);
    auto* key = new TextString("b");
    EXPECT_EQ(DictionaryRename(&plain, plain.KeyAt(1), key), 0);
    EXPECT_EQ(DictionaryRenameText(&plain, "a", "b"), 0);
    delete key;
    EXPECT_EQ(plain.FindText("a"), &a);
}

TEST_F(DictionaryTest, CloneEqualsAndAssign) {
    for (int indexed : {0, 1}) {
        SCOPED_TRACE(indexed ? "indexed" : "not indexed");
        Dictionary d(10, 1, indexed);
        d.AddText("a", new DictProbe(1), nullptr);
        d.AddText("b", new DictProbe(2), nullptr);
        d.AddText("c", new DictProbe(3), nullptr);
        d.RemoveText("b");  // a hole at slot 2

        ObjectBase* copy = DictionaryClone(&d);
        auto* clone = KindCast<Dictionary>(copy);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->Capacity(), 10u);
        EXPECT_EQ(clone->IsOwning(), 1);
        EXPECT_EQ(clone->IsIndexed(), indexed);
        EXPECT_EQ(clone->FindIndexText("c"), 3u);          // same slots
        EXPECT_NE(clone->FindText("c"), d.FindText("c"));  // owned values are cloned
        EXPECT_EQ(DictionaryEquals(&d, clone), 1);
        clone->AddText("d", new DictProbe(4), nullptr);
        EXPECT_EQ(DictionaryEquals(&d, clone), 0);
        delete copy;

        Dictionary wider(20, 1, indexed);  // same entries, other capacity: not equal
        DictionaryAssign(&wider, &d);
        EXPECT_EQ(wider.FindIndexText("c"), 3u);
        EXPECT_EQ(DictionaryEquals(&d, &wider), 0);

        Dictionary same(10, 1, indexed);
        same.AddText("old", new DictProbe(9), nullptr);
        EXPECT_EQ(DictionaryAssign(&same, &d), 0);
        EXPECT_EQ(same.FindText("old"), nullptr);
        EXPECT_EQ(DictionaryEquals(&d, &same), 1);

        Dictionary notOwning(10, 0, indexed);  // owning flags differ: nothing changes
        DictProbe keep(7);
        notOwning.AddText("keep", &keep, nullptr);
        EXPECT_EQ(DictionaryAssign(&notOwning, &d), 1);
        EXPECT_EQ(notOwning.Count(), 1u);
        EXPECT_EQ(DictionaryEquals(&d, &notOwning), 0);
        EXPECT_EQ(DictionaryAssign(&d, nullptr), 0);
        EXPECT_EQ(d.Count(), 2u);
    }
    Dictionary a(0, 0, 0), b(0, 0, 1);
    EXPECT_EQ(a.Equals(&b), 0);  // indexed flag differs
}

TEST_F(DictionaryTest, MakeIndexedBuildsTheIndexFromTheSlots) {
    Dictionary d(0, 1, 0);
    for (const char* k : {"e", "c", "a", "d", "b", "f", "g"}) d.AddText(k, new DictProbe(k[0]), nullptr);
    d.RemoveText("d");
    DictionaryMakeIndexed(&d, 1);
    ASSERT_EQ(d.IsIndexed(), 1);
    EXPECT_EQ(Walk(&d, kDictIterKeyOrder), "abcefg");
    EXPECT_EQ(d.Count(), 6u);
    EXPECT_EQ(d.FindIndexText("b"), 5u);
    EXPECT_EQ(d.Index()->insertsSinceRebuild, 0u);

    // A rebuild renews every node; a live key-order iterator keeps its place.
    DictionaryIter* it = d.MakeIterator(kDictIterKeyOrder);
    it->Next();
    it->Next();  // on "c"
    d.AddText("h", new DictProbe('h'), nullptr);
    DictionaryMakeIndexed(&d, 1);
    EXPECT_STREQ(static_cast<TextString*>(it->Key())->Text(), "c");
    it->Next();
    EXPECT_STREQ(static_cast<TextString*>(it->Key())->Text(), "e");
    delete it;
}

}  // namespace
}  // namespace drafter
