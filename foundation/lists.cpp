/*
 * Implements doubly linked lists of object pointers and the containers built on them. LinkedList
 * does all the node work. ListCollection, which refuses values equal to one already present, and
 * Stack, which works at the front, each wrap a LinkedList of their own. ListCollection's bulk
 * removals all go through the virtual RemoveAt, and that is where TypedList hooks in to delete
 * owned elements. Iterators hold a bare node pointer, so a removal must go through the iterator
 * that is to survive it: RemoveAt steps it on before the node is freed.
 */
#include "foundation/lists.h"

#include "foundation/fatal.h"
#include "foundation/memory.h"

namespace drafter {

// The last argument names the base class and follows the C++ inheritance, so ListCollectionIter
// stands under Iterator and TypedList under ListCollection.
DRAFTER_DEFINE_CLASS(ListNode, "ListNode", kRootClassName)
DRAFTER_DEFINE_CLASS(ListIter, "ListIter", kRootClassName)
DRAFTER_DEFINE_CLASS(LinkedList, "LinkedList", kRootClassName)
DRAFTER_DEFINE_ABSTRACT_CLASS(Iterator, "Iterator", kRootClassName)
DRAFTER_DEFINE_CLASS(ListCollectionIter, "ListCollectionIter", "Iterator")
DRAFTER_DEFINE_CLASS(ListCollection, "ListCollection", kRootClassName)
DRAFTER_DEFINE_CLASS(Stack, "Stack", kRootClassName)
DRAFTER_DEFINE_CLASS(TypedList, "TypedList", "ListCollection")

namespace {

void PrintValue(const ObjectBase* value) {
    if (value) {
        value->Print();
        ErrorLogf("\n");
    } else {
        ErrorLogf("(null)\n");
    }
}

}  // namespace

// ---- ListNode -------------------------------------------------------------------------------------

ListNode::~ListNode() {
    // Only the neighbours are patched here. A list's first, last and count are not touched, so the
    // list corrects those itself before it deletes a node.
    if (next) next->prev = prev;
    if (prev) prev->next = next;
}

int ListNode::Equals(const ObjectBase* other) const {
    const ListNode* node = KindCast<ListNode>(other);
    if (!node) return 0;
    // With a null on either side there is no object to ask, so the pointers are compared: two
    // nulls are equal, a null and an object are not.
    if (!value || !node->value) return value == node->value ? 1 : 0;
    return value->Equals(node->value);
}

void ListNode::Print() const {
    ErrorLogf("ListNode: ");
    PrintValue(value);
}

ListNode* ListNodeNew(ObjectBase* value) {
    return new ListNode(value);
}

// ---- ListIter -------------------------------------------------------------------------------------

ListIter::ListIter(LinkedList* l, int fwd) : list(l), forward(fwd ? 1 : 0) {
    if (l) node = forward ? l->First() : l->Last();
}

int ListIter::Next() {
    // Once the node is null it stays null; a walk that has run off cannot be stepped back onto the
    // list.
    if (node) node = forward ? node->next : node->prev;
    return Valid();
}

int ListIter::Equals(const ObjectBase* other) const {
    const ListIter* it = KindCast<ListIter>(other);
    // Neither the direction nor the list is compared. Two iterators that have both run off hold
    // null nodes and are therefore equal, even when they belong to different lists.
    return it && it->node == node ? 1 : 0;
}

void ListIter::Print() const {
    ErrorLogf("ListIter (%s): ", forward ? "forward" : "backward");
    if (node)
        PrintValue(node->value);
    else
        ErrorLogf("past the end\n");
}

// ---- LinkedList -----------------------------------------------------------------------------------

LinkedList::~LinkedList() {
    while (RemoveFirst()) {
    }
}

ObjectBase* LinkedList::CopyFrom(const ObjectBase* other) {
    const LinkedList* list = KindCast<LinkedList>(other);
    // The self test must come before the emptying loop, which would otherwise discard the values
    // about to be copied.
    if (!list || list == this) return this;
    while (RemoveFirst()) {
    }
    for (ListNode* n = list->first_; n; n = n->next) Append(n->value);
    return this;
}

int LinkedList::Equals(const ObjectBase* other) const {
    const LinkedList* list = KindCast<LinkedList>(other);
    if (!list || list->count_ != count_) return 0;
    for (ListNode *a = first_, *b = list->first_; a && b; a = a->next, b = b->next) {
        if (a->value != b->value) return 0;
    }
    return 1;
}

void LinkedList::Print() const {
    ErrorLogf("LinkedList: %u values\n", count_);
    for (ListNode* n = first_; n; n = n->next) {
        ErrorLogf("  ");
        PrintValue(n->value);
    }
}

int LinkedList::Append(ObjectBase* value) {
    ListNode* node = ListNodeNew(value);
    if (!node) return 0;
    node->prev = last_;
    if (last_)
        last_->next = node;
    else
        first_ = node;
    // The old last node has to be linked to the new one before last_ moves. In an empty list the
    // node becomes both first and last.
    last_ = node;
    count_ += 1;
    return 1;
}

int LinkedList::Prepend(ObjectBase* value) {
    ListNode* node = ListNodeNew(value);
    if (!node) return 0;
    node->next = first_;
    if (first_)
        first_->prev = node;
    else
        last_ = node;
    first_ = node;
    count_ += 1;
    return 1;
}

int LinkedList::RemoveFirst() {
    ListNode* node = first_;
    if (!node) return 0;
    // The ends are moved off the node while its next pointer can still be read. Removing the only
    // node leaves both ends null, the state Append and Prepend test for.
    first_ = node->next;
    if (!first_) last_ = nullptr;
    count_ -= 1;
    delete node;  // unlinks itself from its neighbour
    return 1;
}

int LinkedList::InsertAt(const ListIter* it, ObjectBase* value, int flag) {
    if (!it || !it->Valid()) {
        // Run off (or no position): a forward walk ends at the back, a backward one at the front.
        if (!it || it->forward) return Append(value);
        return Prepend(value);
    }
    ListNode* p = it->node;
    ListNode* node = ListNodeNew(value);
    if (!node) return 0;
    // The flag is relative to the direction of travel, the links to list order. For A B C with the
    // iterator on B and flag 1, a forward iterator (1 == 1) gives A X B C; a backward one (1
    // against 0) gives A B X C, where X is again met just before B on the way to the front.
    if ((flag ? 1 : 0) == it->forward) {
        // Before p in list order.
        node->next = p;
        node->prev = p->prev;
        if (p->prev)
            p->prev->next = node;
        else
            first_ = node;
        p->prev = node;
    } else {
        // After p in list order.
        node->prev = p;
        node->next = p->next;
        if (p->next)
            p->next->prev = node;
        else
            last_ = node;
        p->next = node;
    }
    count_ += 1;
    return 1;
}

// The iterator must stand on this list, since this list's ends and count are the ones adjusted.
// Other iterators standing on the same node are not moved and must not be used afterwards.
int LinkedList::RemoveAt(ListIter* it) {
    if (!it || !it->Valid()) return 0;
    ListNode* node = it->node;
    // Stepping comes first because it reads the links of the node about to be deleted. A forward
    // iterator ends on the following node, a backward one on the preceding node.
    it->Next();
    if (node == first_) first_ = node->next;
    if (node == last_) last_ = node->prev;
    count_ -= 1;
    delete node;
    return 1;
}

ListIter* LinkedList::MakeIter(ListIter* storage, int forward) {
    storage->list = this;
    storage->forward = forward ? 1 : 0;
    storage->node = forward ? first_ : last_;
    return storage;
}

LinkedList* LinkedListNew() {
    return new LinkedList();
}

// ---- Iterator -------------------------------------------------------------------------------------

int Iterator::Equals(const ObjectBase* other) const {
    const Iterator* it = KindCast<Iterator>(other);
    if (!it) return 0;
    const ListIter* a = Position();
    const ListIter* b = it->Position();
    // Without a list position on both sides there is nothing to compare, so such an iterator
    // equals only itself.
    if (!a || !b) return it == this ? 1 : 0;
    return a->Equals(b);
}

void Iterator::Print() const {
    ErrorLogf("Iterator: ");
    if (Valid())
        PrintValue(Current());
    else
        ErrorLogf("past the end\n");
}

// ---- ListCollection -------------------------------------------------------------------------------

ListCollectionIter::ListCollectionIter(const ListCollection* collection) {
    if (collection) collection->List()->MakeIter(&position, 1);
}

ListCollection::ListCollection() : list_(LinkedListNew()) {
    if (!list_) OutOfMemory(sizeof(LinkedList));  // a constructor has no status to answer
}

ListCollection::~ListCollection() {
    // The qualified call states what happens anyway: during this destructor virtual calls,
    // including RemoveAt inside RemoveAll, stop at ListCollection, so no element is deleted here.
    ListCollection::RemoveAll();
    delete list_;
}

ObjectBase* ListCollection::Clone() const {
    ListCollection* copy = ListCollectionNew();
    if (!copy) return nullptr;
    // Appends straight to the list, as the source has already been through Add; going through it
    // again would search the copy for each element.
    for (ListNode* n = list_->First(); n; n = n->next) copy->list_->Append(n->value);
    return copy;
}

int ListCollection::Equals(const ObjectBase* other) const {
    const ListCollection* c = KindCast<ListCollection>(other);
    if (!c || c->Count() != Count()) return 0;
    // Order does not matter: A B equals B A. Comparing the counts first lets a one-way containment
    // test suffice as long as neither side holds duplicates.
    for (ListNode* n = list_->First(); n; n = n->next) {
        if (!c->Contains(n->value)) return 0;
    }
    return 1;
}

void ListCollection::Print() const {
    ErrorLogf("ListCollection: %u elements\n", Count());
    for (ListNode* n = list_->First(); n; n = n->next) {
        ErrorLogf("  ");
        PrintValue(n->value);
    }
}

int ListCollection::Add(ObjectBase* object) {
    if (!object) return 0;
    // An equal element already present also answers 1, so the result alone does not tell whether
    // this very pointer was stored.
    if (Contains(object)) return 1;
    return list_->Append(object);
}

void ListCollection::Remove(const ObjectBase* object) {
    if (!object) return;
    // An iterator on the stack: a removal (as in a destructor) needs no memory.
    ListCollectionIter it;
    InitIterator(&it);
    for (; it.Valid(); it.Next()) {
        if (object->Equals(it.Current())) {
            // RemoveAt may delete the element, which can be the very object passed in, so the loop
            // returns at once without using object again.
            RemoveAt(&it);
            return;
        }
    }
}

void ListCollection::RemoveAll() {
    ListCollectionIter it;
    InitIterator(&it);
    while (it.Valid()) RemoveAt(&it);
}

int ListCollection::Contains(const ObjectBase* object) const {
    if (!object) return 0;
    for (ListNode* n = list_->First(); n; n = n->next) {
        if (object->Equals(n->value)) return 1;
    }
    return 0;
}

std::uint32_t ListCollection::Count() const {
    return list_->Count();
}

void ListCollection::Retain(const ListCollection* other) {
    if (!other) {
        RemoveAll();
        return;
    }
    ListCollectionIter it;
    InitIterator(&it);
    // There is no step after a removal, because RemoveAt has already moved the iterator on; a
    // second step would skip an element unexamined.
    while (it.Valid()) {
        if (other->Contains(it.Current()))
            it.Next();
        else
            RemoveAt(&it);
    }
}

void ListCollection::AddAll(const ListCollection* other) {
    if (!other || other == this) return;
    for (ListNode* n = other->List()->First(); n; n = n->next) Add(n->value);
}

ListCollectionIter* ListCollection::NewIterator() const {
    return new ListCollectionIter(this);
}

ListCollectionIter* ListCollection::InitIterator(ListCollectionIter* storage) const {
    list_->MakeIter(&storage->position, 1);
    return storage;
}

void ListCollection::RemoveAt(ListCollectionIter* it) {
    if (!it) return;
    list_->RemoveAt(&it->position);
}

// The iterator returned on a match is a new allocation that passes to the caller; on a miss it is
// deleted here.
ListCollectionIter* ListCollection::Find(const ObjectBase* object) const {
    if (!object) return nullptr;
    ListCollectionIter* it = NewIterator();
    if (!it) return nullptr;
    for (; it->Valid(); it->Next()) {
        if (object->Equals(it->Current())) return it;
    }
    delete it;
    return nullptr;
}

ListCollection* ListCollectionNew() {
    return new ListCollection();
}

// ---- Stack ----------------------------------------------------------------------------------------

Stack::Stack() : list_(LinkedListNew()) {
    if (!list_) OutOfMemory(sizeof(LinkedList));
}

Stack::~Stack() {
    delete list_;
}

ObjectBase* Stack::CopyFrom(const ObjectBase* other) {
    const Stack* s = KindCast<Stack>(other);
    // LinkedList's CopyFrom drops this stack's old contents and appends from the top down, so the
    // order of popping is kept.
    if (s) list_->CopyFrom(s->list_);
    return this;
}

int Stack::Equals(const ObjectBase* other) const {
    const Stack* s = KindCast<Stack>(other);
    return s ? list_->Equals(s->list_) : 0;
}

void Stack::Print() const {
    ErrorLogf("Stack: ");
    list_->Print();
}

int Stack::Push(ObjectBase* value) {
    return list_->Prepend(value);
}

ObjectBase* Stack::Pop() {
    // The value is read before its node goes. Null comes back both for an empty stack and for a
    // pushed null; IsEmpty tells them apart.
    ObjectBase* value = list_->FirstValue();
    list_->RemoveFirst();
    return value;
}

int Stack::IsEmpty() const {
    return list_->Count() == 0 ? 1 : 0;
}

std::uint32_t Stack::Count() const {
    return list_->Count();
}

Stack* StackNew() {
    return new Stack();
}

// ---- TypedList ------------------------------------------------------------------------------------

TypedList::TypedList() : elementClass_(RootClassDesc()) {}

// The flag is reduced to 0 or 1 so that Equals can compare flags directly: lists made with 1 and 5
// both count as owning.
TypedList::TypedList(int owning, ClassDescriptor* elementClass)
    : owning_(owning ? 1 : 0), elementClass_(elementClass ? elementClass : RootClassDesc()) {}

TypedList::~TypedList() {
    // The base destructor cannot reach this class's RemoveAt, so the owned elements go here.
    RemoveAll();
}

int TypedList::Check(const ObjectBase* object) const {
    if (!object) return 0;
    const ClassDescriptor* have = object->ClassDesc();
    // An object without a descriptor cannot be tested and is let in, as is any object when the
    // list has no element class.
    if (!have || !elementClass_) return 1;
    return IsKindOf(have, elementClass_);
}

// An owning list takes over the object only when it is actually appended. After a refusal, or a 1
// given for an equal element already present, the caller still holds it.
int TypedList::Add(ObjectBase* object) {
    if (!object || !Check(object)) return 0;
    return ListCollection::Add(object);
}

void TypedList::AddAll(const ListCollection* other) {
    const ListCollection* c = KindCast<ListCollection>(other);
    if (!c || c == this) return;
    const TypedList* typed = KindCast<TypedList>(c);
    // KindCast lets objects without descriptor through; only a real TypedList has an owning flag.
    const bool otherOwns = typed && c->ClassDesc() && typed->owning_;
    for (ListNode* n = c->List()->First(); n; n = n->next) {
        ObjectBase* element = n->value;
        // Two owning lists must not share an element, or both would delete it. In the other cases
        // the pointer itself is added: an owning destination then deletes it later, while a
        // non-owning one relies on the source keeping it alive.
        if (owning_ && otherOwns) {
            if (!element || Contains(element)) continue;
            ObjectBase* copy = element->Clone();
            if (!copy) continue;
            // Add's result cannot decide the clone's fate, since 1 may also mean an equal element
            // was found. Only a grown count shows that the list took the clone; otherwise it would
            // leak.
            std::uint32_t before = Count();
            Add(copy);
            if (Count() == before) delete copy;  // refused: the list does not take it
        } else {
            Add(element);
        }
    }
}

void TypedList::RemoveAt(ListCollectionIter* it) {
    if (!it) return;
    if (owning_ && it->Valid()) {
        ObjectBase* element = it->Current();
        // The node's value is cleared before the delete, so the list no longer points at the
        // element while its destructor runs. The node itself goes afterwards in the base RemoveAt.
        it->position.node->value = nullptr;
        delete element;
    }
    ListCollection::RemoveAt(it);
}

ObjectBase* TypedList::Clone() const {
    TypedList* copy = new TypedList(owning_, elementClass_);
    if (!copy) return nullptr;
    for (ListNode* n = List()->First(); n; n = n->next) {
        ObjectBase* element = n->value;
        if (owning_ && element) {
            element = element->Clone();
            // An element whose clone comes back null is left out, so an owning copy can be shorter
            // than its source.
            if (!element) continue;
        }
        copy->List()->Append(element);
    }
    return copy;
}

int TypedList::Equals(const ObjectBase* other) const {
    const TypedList* t = KindCast<TypedList>(other);
    if (!t || t->owning_ != owning_) return 0;
    if (t->elementClass_ != elementClass_) {
        // Different descriptor pointers may still describe an equal class, so the descriptors' own
        // Equals decides; a null on one side only means unequal.
        if (!t->elementClass_ || !elementClass_ || !elementClass_->Equals(t->elementClass_)) return 0;
    }
    return ListCollection::Equals(other);
}

void TypedList::Print() const {
    ErrorLogf("TypedList of %s%s\n", elementClass_ ? elementClass_->NameText() : "(any class)",
              owning_ ? ", owning" : "");
    ListCollection::Print();
}

TypedList* TypedListNew(int owning) {
    // The null class is turned into the root class by the constructor.
    return new TypedList(owning, nullptr);
}

TypedList* TypedListNew(int owning, ClassDescriptor* elementClass) {
    return new TypedList(owning, elementClass);
}

}  // namespace drafter
