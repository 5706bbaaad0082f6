/*
 * Tests a doubly linked list and the collection, stack and typed list that work over such lists,
 * using probe objects that count their live instances. A shared fixture registers the classes,
 * makes five probes and, after the test, deletes them and compares the live count with its
 * starting value. Most containers here merely point at their elements, so a wrong deletion or a
 * leak shows up in that count. Twins, separate probes with the same id, tell comparison by address
 * from comparison through Equals: the linked list and the stack use the first, the collection the
 * second.
 */
#include "foundation/lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/service_registry.h"
#include "foundation/text_string.h"

namespace drafter {

// A value object with an id; equal by id; counts live instances so that ownership shows.
class ListsProbe : public ObjectBase {
public:
    explicit ListsProbe(int id = 0) : id(id) { ++live; }
    // The copy must be counted too. Clone goes through here, and an uncounted clone would still
    // lower the count when it is destroyed.
    ListsProbe(const ListsProbe& other) : ObjectBase(), id(other.id) { ++live; }
    ~ListsProbe() override { --live; }
    ClassDescriptor* ClassDesc() const override;
    ObjectBase* Clone() const override { return new ListsProbe(*this); }
    // The cast answers null for an object of another class, which makes the probe unequal to it
    // instead of reading an id that is not there.
    int Equals(const ObjectBase* other) const override {
        const ListsProbe* p = KindCast<ListsProbe>(other);
        return p && p->id == id ? 1 : 0;
    }
    int id;
    // Shared by all the probes, including twins on the stack, so expected counts must include the
    // twins alive at that point.
    static int live;
};
int ListsProbe::live = 0;
DRAFTER_DECLARE_CLASS(ListsProbe)
DRAFTER_DEFINE_CLASS(ListsProbe, "ListsProbe", kRootClassName)

// An object whose class-descriptor query answers null.
class ListsAnonymous : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override { return nullptr; }
};

namespace {

// This runs before each test because TearDown destroys the class table. The root class is
// registered just when it is absent, and the resolve step comes last, after all the classes have
// been registered.
void RegisterListClasses() {
    if (!RootClassDesc()) RootClassRegister();
    ClassDescriptorClassRegister();
    TextStringClassRegister();
    ListNodeClassRegister();
    ListIterClassRegister();
    LinkedListClassRegister();
    IteratorClassRegister();
    ListCollectionIterClassRegister();
    ListCollectionClassRegister();
    StackClassRegister();
    TypedListClassRegister();
    ListsProbeClassRegister();
    ClassResolveAll();
}

class ListsTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterListClasses();
        // The count is taken before the probes are made, so deleting exactly those five must bring
        // it back to this value.
        liveAtStart_ = ListsProbe::live;
        for (int i = 0; i < 5; ++i) probes_.push_back(new ListsProbe(i));
    }
    void TearDown() override {
        for (ListsProbe* p : probes_) delete p;
        EXPECT_EQ(ListsProbe::live, liveAtStart_) << "probes leaked or deleted twice";
        // Leave no class table behind for the next test.
        ClassTableDestroy();
        ServiceRegistryDelete();
    }
    // Valid for 0 to 4; the index is not checked. The fixture keeps ownership, so a test must not
    // hand these probes to a list that owns its elements, or TearDown would delete them a second
    // time.
    ListsProbe* P(int i) { return probes_[static_cast<size_t>(i)]; }

    // Ids of the values in list order, checked against the backward links and the count.
    static std::vector<int> Ids(const LinkedList& list) {
        // Each value is cast to ListsProbe without a check, so this helper may be used just on
        // lists that hold nothing but probes.
        std::vector<int> forward;
        for (ListNode* n = list.First(); n; n = n->next)
            forward.push_back(static_cast<ListsProbe*>(n->value)->id);
        // Walking back from the last node and inserting at the front gives the ids in list order
        // again, so the two vectors can be compared directly.
        std::vector<int> backward;
        for (ListNode* n = list.Last(); n; n = n->prev)
            backward.insert(backward.begin(), static_cast<ListsProbe*>(n->value)->id);
        EXPECT_EQ(forward, backward) << "next and prev links disagree";
        EXPECT_EQ(forward.size(), list.Count());
        if (list.First()) {
            EXPECT_EQ(list.First()->prev, nullptr);
        }
        if (list.Last()) {
            EXPECT_EQ(list.Last()->next, nullptr);
        }
        return forward;
    }
    // Also serves typed lists, which are collections, by reading the linked list underneath.
    static std::vector<int> Ids(const ListCollection& c) { return Ids(*c.List()); }

    std::vector<ListsProbe*> probes_;
    int liveAtStart_ = 0;
};

using LinkedListTest = ListsTest;
using ListCollectionTest = ListsTest;
using StackTest = ListsTest;
using TypedListTest = ListsTest;

// ---- LinkedList -----------------------------------------------------------------------------------

TEST_F(LinkedListTest, AppendPrependAndRemoveFirstKeepBothEnds) {
    LinkedList list;
    EXPECT_EQ(list.FirstValue(), nullptr);
    // Removing from an empty list answers 0 and is not an error; a removal that took a node
    // answers 1.
    EXPECT_EQ(LinkedListRemoveFirst(&list), 0);
    LinkedListAppend(&list, P(1));
    LinkedListAppend(&list, P(2));
    LinkedListPrepend(&list, P(0));
    EXPECT_EQ(Ids(list), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(LinkedListFirstValue(&list), P(0));
    EXPECT_EQ(LinkedListRemoveFirst(&list), 1);
    EXPECT_EQ(LinkedListRemoveFirst(&list), 1);
    EXPECT_EQ(Ids(list), (std::vector<int>{2}));
    // With one node left, both ends must be that node. Removing it has to clear both, because a
    // last pointer left behind would lead to a deleted node.
    EXPECT_EQ(list.First(), list.Last());
    EXPECT_EQ(LinkedListRemoveFirst(&list), 1);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    // Prepend into an emptied list sets the last node too.
    LinkedListPrepend(&list, P(3));
    EXPECT_EQ(list.Last(), list.First());
}

TEST_F(LinkedListTest, IteratorsWalkBothWays) {
    LinkedList list;
    for (int i = 0; i < 3; ++i) list.Append(P(i));
    for (int forward : {1, 0}) {
        ListIter it;
        LinkedListMakeIter(&list, &it, forward);
        EXPECT_EQ(ListIterIsForward(&it), forward);
        std::vector<int> seen;
        for (; ListIterValid(&it); ListIterNext(&it))
            seen.push_back(static_cast<ListsProbe*>(ListIterValue(&it))->id);
        EXPECT_EQ(seen, forward ? (std::vector<int>{0, 1, 2}) : (std::vector<int>{2, 1, 0}));
        // Once it has run off, the iterator gives a null value and a further step answers 0, in
        // either direction.
        EXPECT_EQ(ListIterValue(&it), nullptr);
        EXPECT_EQ(ListIterNext(&it), 0);
    }
    // An iterator not attached to a list is invalid but still reports the forward direction.
    ListIter empty;
    EXPECT_FALSE(ListIterValid(&empty));
    EXPECT_EQ(empty.IsForward(), 1);
}

// The iterator has to move while its node still exists, since the link to the neighbour is read
// from that node. It moves in its own direction: going forward on node 2 of 0, 1, 2, 3 it ends on
// 3, while going backward on node 3 it ends on 2.
TEST_F(LinkedListTest, RemoveAtStepsTheIteratorOnBeforeDeleting) {
    struct Case {
        int forward;
        int steps;  // steps from the start before removing
        std::vector<int> remaining;
        int nextId;  // id the iterator stands on afterwards, -1 when it ran off
    };
    const Case cases[] = {
        {1, 0, {1, 2, 3}, 1},   // first node
        {1, 2, {0, 1, 3}, 3},   // middle
        {1, 3, {0, 1, 2}, -1},  // last node: the iterator runs off
        {0, 0, {0, 1, 2}, 2},   // backward from the last
        {0, 3, {1, 2, 3}, -1},  // backward on the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "forward " << c.forward << " steps " << c.steps);
        LinkedList list;
        for (int i = 0; i < 4; ++i) list.Append(P(i));
        ListIter it(&list, c.forward);
        for (int s = 0; s < c.steps; ++s) it.Next();
        EXPECT_EQ(LinkedListRemoveAt(&list, &it), 1);
        EXPECT_EQ(Ids(list), c.remaining);
        if (c.nextId < 0) {
            EXPECT_FALSE(it.Valid());
        } else {
            EXPECT_EQ(static_cast<ListsProbe*>(it.Value())->id, c.nextId);
        }
    }
}

TEST_F(LinkedListTest, RemoveAtOnlyNodeAndInvalidIterators) {
    LinkedList list;
    list.Append(P(0));
    ListIter it(&list, 1);
    EXPECT_EQ(list.RemoveAt(&it), 1);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_FALSE(it.Valid());
    // The iterator ran off with the removal above, so using it again removes nothing and answers
    // 0, as does a null iterator.
    EXPECT_EQ(list.RemoveAt(&it), 0);
    EXPECT_EQ(list.RemoveAt(nullptr), 0);
}

// Flag 1 inserts before the current node as the iterator walks, and flag 0 inserts after it. Going
// backward over 0, 1, 2, one step leads to 1; flag 1 then puts 4 between 2 and 1 as walked, which
// in list order is 0, 1, 4, 2. An iterator that has run off inserts at the end it left by: forward
// appends and backward prepends.
TEST_F(LinkedListTest, InsertAtPlacesBeforeTheIteratorInItsDirection) {
    struct Case {
        const char* name;
        int initial;  // values 0 .. initial - 1
        int forward;
        int steps;  // steps before inserting (past the end: runs off)
        int flag;
        std::vector<int> expected;  // 4 is the inserted value
    };
    const Case cases[] = {
        {"forward, flag 1: before in list order", 3, 1, 1, 1, {0, 4, 1, 2}},
        {"forward, flag 0: after in list order", 3, 1, 1, 0, {0, 1, 4, 2}},
        {"backward, flag 1: after in list order", 3, 0, 1, 1, {0, 1, 4, 2}},
        {"backward, flag 0: before in list order", 3, 0, 1, 0, {0, 4, 1, 2}},
        {"forward on the first becomes first", 3, 1, 0, 1, {4, 0, 1, 2}},
        {"backward on the last becomes last", 3, 0, 0, 1, {0, 1, 2, 4}},
        {"forward, flag 0 on the last becomes last", 3, 1, 2, 0, {0, 1, 2, 4}},
        {"backward, flag 0 on the first becomes first", 3, 0, 2, 0, {4, 0, 1, 2}},
        {"forward run off appends", 3, 1, 3, 1, {0, 1, 2, 4}},
        {"backward run off prepends", 3, 0, 3, 1, {4, 0, 1, 2}},
        {"backward on an empty list", 0, 0, 0, 1, {4}},
        {"forward on an empty list", 0, 1, 0, 0, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkedList list;
        for (int i = 0; i < c.initial; ++i) list.Append(P(i));
        ListIter it(&list, c.forward);
        for (int s = 0; s < c.steps; ++s) it.Next();
        EXPECT_EQ(LinkedListInsertAt(&list, &it, P(4), c.flag), 1);
        EXPECT_EQ(Ids(list), c.expected);
    }
    // InsertAfter is the flag-1 form.
    LinkedList list;
    list.Append(P(0));
    ListIter it(&list, 1);
    // "After" does not mean later in list order: for a forward iterator on 0 the new value lands
    // in front of it, giving 1, 0.
    LinkedListInsertAfter(&list, &it, P(1));
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 0}));
}

TEST_F(LinkedListTest, EqualsComparesValuePointersInOrder) {
    ListsProbe twin(0);  // equal to P(0) by value, another object
    LinkedList a, b, c, d;
    a.Append(P(0)), a.Append(P(1));
    b.Append(P(0)), b.Append(P(1));
    // This list has the same ids as the first one but another object in front, so it must compare
    // unequal.
    c.Append(&twin), c.Append(P(1));
    d.Append(P(1)), d.Append(P(0));
    EXPECT_EQ(LinkedListEquals(&a, &b), 1);
    EXPECT_EQ(LinkedListEquals(&a, &c), 0);
    EXPECT_EQ(LinkedListEquals(&a, &d), 0);
    b.Append(P(2));
    EXPECT_EQ(LinkedListEquals(&a, &b), 0);
    EXPECT_EQ(LinkedListEquals(&a, P(0)), 0);  // not a list
    EXPECT_EQ(LinkedListEquals(&a, nullptr), 0);
    // Nodes compare by the values' Equals.
    ListNode n1(P(0)), n2(&twin), n3(P(1));
    EXPECT_EQ(ListNodeEquals(&n1, &n2), 1);
    EXPECT_EQ(ListNodeEquals(&n1, &n3), 0);
}

TEST_F(LinkedListTest, DestructionLeavesValuesAlive) {
    auto* list = LinkedListNew();
    for (int i = 0; i < 3; ++i) list->Append(P(i));
    LinkedListDelete(list);
    // The five probes of the fixture are still alive, so deleting the list freed just its nodes.
    EXPECT_EQ(ListsProbe::live, liveAtStart_ + 5);
}

// ---- ListCollection -------------------------------------------------------------------------------

TEST_F(ListCollectionTest, AddKeepsOneOfEachEqualElement) {
    ListCollection c;
    EXPECT_EQ(ListCollectionAdd(&c, nullptr), 0);
    EXPECT_EQ(ListCollectionAdd(&c, P(0)), 1);
    EXPECT_EQ(ListCollectionAdd(&c, P(1)), 1);
    ListsProbe twin(1);
    // The answer 1 means that an equal element is present afterwards, not that the argument was
    // stored. A caller cannot tell from it whether the collection now points at its object.
    EXPECT_EQ(ListCollectionAdd(&c, &twin), 1);  // equal to an element: answers 1, adds nothing
    EXPECT_EQ(ListCollectionCount(&c), 2u);
    EXPECT_EQ(c.List()->Last()->value, P(1));
    EXPECT_EQ(ListCollectionContains(&c, &twin), 1);
    EXPECT_EQ(ListCollectionContains(&c, P(2)), 0);
    EXPECT_EQ(ListCollectionContains(&c, nullptr), 0);
}

TEST_F(ListCollectionTest, FindRemoveAndRemoveAll) {
    ListCollection c;
    for (int i = 0; i < 4; ++i) c.Add(P(i));
    ListsProbe twin(2);
    // Find allocates an iterator that the caller must delete. When nothing equal is present it
    // answers null, and there is nothing to delete.
    ListCollectionIter* it = ListCollectionFind(&c, &twin);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(ListCollectionIterCurrent(it), P(2));  // the stored element, not the search object
    delete it;
    EXPECT_EQ(ListCollectionFind(&c, P(4)), nullptr);

    // Removal goes by equality, so a twin that was never stored takes out the stored element with
    // id 2.
    ListCollectionRemove(&c, &twin);
    EXPECT_EQ(Ids(c), (std::vector<int>{0, 1, 3}));
    ListCollectionRemove(&c, P(4));  // absent: nothing
    EXPECT_EQ(c.Count(), 3u);
    ListCollectionRemoveAt(&c, nullptr);
    EXPECT_EQ(c.Count(), 3u);

    ListCollectionRemoveAll(&c);
    EXPECT_EQ(c.Count(), 0u);
    EXPECT_EQ(c.List()->First(), nullptr);
}

TEST_F(ListCollectionTest, RetainAndAddAll) {
    ListCollection c, keep;
    for (int i = 0; i < 5; ++i) c.Add(P(i));
    ListsProbe twin1(1), twin3(3);
    keep.Add(&twin1);
    keep.Add(&twin3);
    // An element stays when the other collection holds an equal one, so the twins of 1 and 3
    // reduce 0 to 4 to just those two ids.
    ListCollectionRetain(&c, &keep);
    EXPECT_EQ(Ids(c), (std::vector<int>{1, 3}));

    ListCollection more;
    more.Add(P(4));
    more.Add(&twin3);  // equal to one present
    more.Add(P(0));
    // New elements are appended in the order of the other collection. The twin of 3 is skipped as
    // already present, which leaves 1, 3, 4, 0.
    ListCollectionAddAll(&c, &more);
    EXPECT_EQ(Ids(c), (std::vector<int>{1, 3, 4, 0}));

    // A null collection to retain acts like an empty one, so everything is removed.
    ListCollectionRetain(&c, nullptr);
    EXPECT_EQ(c.Count(), 0u);
}

TEST_F(ListCollectionTest, EqualsIgnoresOrderAndCloneSharesElements) {
    ListCollection a, b;
    a.Add(P(0)), a.Add(P(1));
    ListsProbe twin0(0);
    b.Add(P(1)), b.Add(&twin0);
    EXPECT_EQ(ListCollectionEquals(&a, &b), 1);
    // Every element of the first collection is still found in the second, yet they are no longer
    // equal: finding all of one side's elements is not enough.
    b.Add(P(2));
    EXPECT_EQ(ListCollectionEquals(&a, &b), 0);
    EXPECT_EQ(ListCollectionEquals(&a, P(0)), 0);

    ObjectBase* copy = ListCollectionClone(&a);
    auto* clone = KindCast<ListCollection>(copy);
    ASSERT_NE(clone, nullptr);
    // The clone points at the same objects as the original, in the same order. Deleting it must
    // leave them alive: five fixture probes and the twin make the 6 expected below.
    EXPECT_EQ(clone->List()->First()->value, P(0));
    EXPECT_EQ(clone->List()->Last()->value, P(1));
    delete copy;  // the elements stay
    EXPECT_EQ(ListsProbe::live, liveAtStart_ + 6);
}

TEST_F(ListCollectionTest, IteratorsWalkAndCompareByPosition) {
    ListCollection c;
    for (int i = 0; i < 3; ++i) c.Add(P(i));
    ListCollectionIter* a = c.NewIterator();
    ListCollectionIter b(&c);
    // The iterators are different objects, but they stand on the same element and so compare equal
    // until one of them moves.
    EXPECT_EQ(IteratorEquals(a, &b), 1);
    a->Next();
    EXPECT_EQ(IteratorEquals(a, &b), 0);
    EXPECT_EQ(a->Current(), P(1));
    // From element 1 the first step reaches 2 and the second runs off the end.
    a->Next();
    a->Next();
    EXPECT_FALSE(a->Valid());
    EXPECT_EQ(a->Current(), nullptr);
    delete a;

    ListCollectionIter empty;
    EXPECT_FALSE(empty.Valid());
    c.InitIterator(&empty);
    EXPECT_EQ(empty.Current(), P(0));
}

// ---- Stack ----------------------------------------------------------------------------------------

TEST_F(StackTest, PushPopIsLastInFirstOut) {
    Stack s;
    EXPECT_EQ(StackIsEmpty(&s), 1);
    EXPECT_EQ(StackPop(&s), nullptr);  // empty: null, nothing changes
    EXPECT_EQ(StackCount(&s), 0u);
    for (int i = 0; i < 3; ++i) StackPush(&s, P(i));
    EXPECT_EQ(StackCount(&s), 3u);
    EXPECT_EQ(StackIsEmpty(&s), 0);
    EXPECT_EQ(StackPop(&s), P(2));
    EXPECT_EQ(StackPop(&s), P(1));
    EXPECT_EQ(StackPop(&s), P(0));
    EXPECT_EQ(StackPop(&s), nullptr);
    EXPECT_EQ(StackIsEmpty(&s), 1);
}

TEST_F(StackTest, EqualsComparesTheListsByIdentity) {
    Stack a, b, c;
    ListsProbe twin(1);
    a.Push(P(0)), a.Push(P(1));
    b.Push(P(0)), b.Push(P(1));
    c.Push(P(0)), c.Push(&twin);
    EXPECT_EQ(StackEquals(&a, &b), 1);
    // The twin has the same id as the probe in the other stack, but the address decides, so the
    // stacks differ.
    EXPECT_EQ(StackEquals(&a, &c), 0);
    LinkedList notAStack;
    EXPECT_EQ(StackEquals(&a, &notAStack), 0);
}

// ---- TypedList ------------------------------------------------------------------------------------

TEST_F(TypedListTest, AddChecksTheElementClass) {
    // The 0 makes a list that does not own its elements, which is needed because they are local
    // objects that must not be deleted through it.
    TypedList texts(0, TextStringClassDesc());
    TextString text("abc");
    LinkedList unrelated;
    ListsAnonymous anonymous;
    EXPECT_EQ(TypedListCheck(&texts, &text), 1);
    EXPECT_EQ(TypedListAdd(&texts, &text), 1);
    EXPECT_EQ(TypedListAdd(&texts, &unrelated), 0);
    EXPECT_EQ(TypedListAdd(&texts, &anonymous), 1);  // no descriptor: passes
    EXPECT_EQ(TypedListAdd(&texts, nullptr), 0);
    // The text and the object without a descriptor were accepted; the linked list and the null
    // were refused.
    EXPECT_EQ(texts.Count(), 2u);

    TypedList any;  // the root class: everything passes
    EXPECT_EQ(any.ElementClass(), RootClassDesc());
    EXPECT_EQ(any.Add(&unrelated), 1);
    EXPECT_EQ(any.Add(&text), 1);
}

TEST_F(TypedListTest, OwningListDeletesWhatItRemovesOrDrops) {
    ListsProbe key(11);
    // Taken after the search key was created, so the key is part of this number and the
    // differences below concern the list's own elements alone.
    const int before = ListsProbe::live;
    auto* list = TypedListNew(1);
    for (int i = 10; i < 14; ++i) list->Add(new ListsProbe(i));
    EXPECT_EQ(ListsProbe::live, before + 4);
    ListCollectionRemove(list, &key);  // deletes the stored element
    EXPECT_EQ(ListsProbe::live, before + 3);
    ListCollectionIter it(list);
    // The iterator stands on 10, the first of 10, 12 and 13 after 11 was removed. Removing 10
    // deletes it, and deleting the list then takes the last two.
    TypedListRemoveAt(list, &it);
    EXPECT_EQ(ListsProbe::live, before + 2);
    TypedListDelete(list);
    EXPECT_EQ(ListsProbe::live, before);

    // A list that does not own leaves its elements alone.
    auto* plain = TypedListNew(0, nullptr);
    plain->Add(P(0));
    plain->RemoveAll();
    delete plain;
    EXPECT_EQ(ListsProbe::live, before);
}

TEST_F(TypedListTest, CloneAndAddAllCopyOwnedElements) {
    const int before = ListsProbe::live;
    TypedList owning(1, ListsProbeClassDesc());
    owning.Add(new ListsProbe(20));
    owning.Add(new ListsProbe(21));

    // A clone of an owning list owns as well, so it needs its own copies of the elements; with
    // shared pointers both lists would delete the same objects. Two originals and two copies make
    // the 4 expected below.
    ObjectBase* copy = TypedListClone(&owning);
    auto* clone = KindCast<TypedList>(copy);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->IsOwning(), 1);
    EXPECT_NE(clone->List()->First()->value, owning.List()->First()->value);
    EXPECT_EQ(TypedListEquals(clone, &owning), 1);
    EXPECT_EQ(ListsProbe::live, before + 4);

    // Both own: clones of the elements not yet present.
    TypedList target(1, ListsProbeClassDesc());
    target.Add(new ListsProbe(21));
    // Id 21 is already present, so just 20 is cloned. The count goes from 4 to 5 with the probe
    // added to the target and to 6 with this clone.
    TypedListAddAll(&target, &owning);
    EXPECT_EQ(Ids(target), (std::vector<int>{21, 20}));
    EXPECT_NE(target.List()->Last()->value, owning.List()->First()->value);
    EXPECT_EQ(ListsProbe::live, before + 6);
    delete copy;

    // The other does not own: the elements themselves.
    TypedList shared(0, ListsProbeClassDesc());
    ListCollection plain;
    plain.Add(P(0));
    plain.Add(P(1));
    // Neither list owns its elements, so the pointers themselves are taken over and nothing is
    // cloned.
    TypedListAddAll(&shared, &plain);
    EXPECT_EQ(shared.List()->First()->value, P(0));
}

TEST_F(TypedListTest, EqualsNeedsTheSameFlagAndClass) {
    TypedList a(0, ListsProbeClassDesc()), b(0, ListsProbeClassDesc()), owning(1, ListsProbeClassDesc()),
        other(0, TextStringClassDesc());
    a.Add(P(0)), b.Add(P(0));
    EXPECT_EQ(a.Equals(&b), 1);
    EXPECT_EQ(a.Equals(&owning), 0);
    EXPECT_EQ(a.Equals(&other), 0);
    ListCollection plain;
    plain.Add(P(0));
    EXPECT_EQ(a.Equals(&plain), 0);  // not a TypedList
    // Equality is not symmetric here, because the list on the left decides what it accepts: a
    // typed list demands another typed list, while a plain collection accepts any collection with
    // equal elements.
    EXPECT_EQ(plain.Equals(&a), 1);  // but a TypedList is a ListCollection
}

}  // namespace
}  // namespace drafter
