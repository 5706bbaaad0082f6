// Sequence containers of the foundation: LinkedList with its ListNodes and ListIter positions,
// ListCollection (a set-like collection walked through ListCollectionIter), Stack, and TypedList (a
// ListCollection of one element class that may own its elements).
//
// Lists hold object pointers. A LinkedList owns its nodes, never the values in them; a ListCollection
// never owns its elements; a TypedList owns them when made owning (it deletes what it removes or drops
// and clones what it copies). Membership tests use the searched object's own Equals.
#pragma once

#include <cstdint>

#include "foundation/object_base.h"

namespace drafter {

class LinkedList;

// ---- ListNode -------------------------------------------------------------------------------------

class ListNode : public ObjectBase {
public:
    ListNode() = default;  // ListNodeEmpty
    explicit ListNode(ObjectBase* value) : value(value) {}
    // Joins the neighbours to each other (the node leaves the chain); the value is not touched.
    ~ListNode() override;

    ClassDescriptor* ClassDesc() const override;
    // The other must be a ListNode; equal when the values are equal by the value's Equals (two null
    // values are equal).
    int Equals(const ObjectBase* other) const override;
    void Print() const override;

    ListNode* next = nullptr;
    ListNode* prev = nullptr;
    ObjectBase* value = nullptr;  // not owned
};
DRAFTER_DECLARE_CLASS(ListNode)

// A new node holding value; null when allocation fails.
ListNode* ListNodeNew(ObjectBase* value);
inline void ListNodeDelete(ListNode* node) {
    delete node;
}
inline int ListNodeEquals(const ListNode* node, const ObjectBase* other) {
    return node->Equals(other);
}
inline void ListNodeDump(const ListNode* node) {
    node->Print();
}

// ---- ListIter -------------------------------------------------------------------------------------

// A position in a LinkedList that runs forward (from the first node) or backward (from the last).
class ListIter : public ObjectBase {
public:
    ListIter() = default;  // no list, no node, forward
    // Stands on the first node (forward != 0) or the last (forward == 0) of list.
    ListIter(LinkedList* list, int forward);

    ClassDescriptor* ClassDesc() const override;
    // The other must be a ListIter; equal when both stand on the same node.
    int Equals(const ObjectBase* other) const override;
    void Print() const override;

    int Valid() const { return node != nullptr ? 1 : 0; }
    // Steps to the next node in the direction of travel; returns Valid().
    int Next();
    // The value of the current node, or null.
    ObjectBase* Value() const { return node ? node->value : nullptr; }
    int IsForward() const { return forward; }

    ListNode* node = nullptr;
    LinkedList* list = nullptr;
    int forward = 1;
};
DRAFTER_DECLARE_CLASS(ListIter)

inline int ListIterValid(const ListIter* it) {
    return it->Valid();
}
inline int ListIterNext(ListIter* it) {
    return it->Next();
}
inline ObjectBase* ListIterValue(const ListIter* it) {
    return it->Value();
}
inline int ListIterEquals(const ListIter* it, const ObjectBase* other) {
    return it->Equals(other);
}
inline int ListIterIsForward(const ListIter* it) {
    return it->IsForward();
}
inline void ListIterDump(const ListIter* it) {
    it->Print();
}

// ---- LinkedList -----------------------------------------------------------------------------------

class LinkedList : public ObjectBase {
public:
    LinkedList() = default;
    // Removes the first node until none is left.
    ~LinkedList() override;
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    ClassDescriptor* ClassDesc() const override;
    // Empties this list, then appends the other's value pointers in order (other must be a LinkedList).
    ObjectBase* CopyFrom(const ObjectBase* other) override;
    // The other must pass KindCast to LinkedList; equal when the counts are equal and the value pointers
    // are identical in order (identity, not value equality).
    int Equals(const ObjectBase* other) const override;
    void Print() const override;  // the count and each value

    // New node after the last / before the first; 1, or 0 when no node could be allocated.
    int Append(ObjectBase* value);
    int Prepend(ObjectBase* value);
    // 0 when empty; else deletes the first node and returns 1.
    int RemoveFirst();
    ObjectBase* FirstValue() const { return first_ ? first_->value : nullptr; }
    // With flag equal to the iterator's direction the value goes just before the iterator's node in its
    // direction of travel; with the other flag just after it; an iterator that has run off puts it at the
    // far end (forward: after the last, backward: before the first). 1, or 0 when no node could be made.
    int InsertAt(const ListIter* it, ObjectBase* value, int flag);
    // 0 for a null or invalid iterator. Otherwise the iterator steps on to the following node in its
    // direction, the node it stood on is unlinked and deleted, and 1 is returned.
    int RemoveAt(ListIter* it);
    // Sets *storage to a position on this list: the first node (forward) or the last; returns storage.
    ListIter* MakeIter(ListIter* storage, int forward);

    ListNode* First() const { return first_; }
    ListNode* Last() const { return last_; }
    std::uint32_t Count() const { return count_; }

private:
    friend class ListNode;
    ListNode* first_ = nullptr;
    ListNode* last_ = nullptr;
    std::uint32_t count_ = 0;
};
DRAFTER_DECLARE_CLASS(LinkedList)

// A new empty list; null when allocation fails.
LinkedList* LinkedListNew();
inline void LinkedListDelete(LinkedList* list) {
    delete list;
}
inline int LinkedListAppend(LinkedList* list, ObjectBase* value) {
    return list->Append(value);
}
inline int LinkedListPrepend(LinkedList* list, ObjectBase* value) {
    return list->Prepend(value);
}
inline int LinkedListRemoveFirst(LinkedList* list) {
    return list->RemoveFirst();
}
inline ObjectBase* LinkedListFirstValue(const LinkedList* list) {
    return list->FirstValue();
}
inline int LinkedListInsertAt(LinkedList* list, const ListIter* it, ObjectBase* value, int flag) {
    return list->InsertAt(it, value, flag);
}
inline int LinkedListInsertAfter(LinkedList* list, const ListIter* it, ObjectBase* value) {
    return list->InsertAt(it, value, 1);
}
inline int LinkedListRemoveAt(LinkedList* list, ListIter* it) {
    return list->RemoveAt(it);
}
inline ListIter* LinkedListMakeIter(LinkedList* list, ListIter* storage, int forward) {
    return list->MakeIter(storage, forward);
}
inline int LinkedListEquals(const LinkedList* list, const ObjectBase* other) {
    return list->Equals(other);
}
inline void LinkedListDump(const LinkedList* list) {
    list->Print();
}

// ---- Iterator (abstract) --------------------------------------------------------------------------

// The abstract iterator of the collections: valid, advance, current element. Keyed iterators add the
// current key, value and index.
class Iterator : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;
    // Iterators are equal when both have a list position and the positions stand on the same node.
    int Equals(const ObjectBase* other) const override;
    void Print() const override;

    virtual int Valid() const = 0;
    virtual int Next() = 0;
    virtual ObjectBase* Current() const = 0;
    // The embedded list position, or null for iterators without one.
    virtual const ListIter* Position() const { return nullptr; }
};
DRAFTER_DECLARE_CLASS(Iterator)

inline int IteratorEquals(const Iterator* it, const ObjectBase* other) {
    return it->Equals(other);
}
inline void IteratorDump(const Iterator* it) {
    it->Print();
}

// ---- ListCollection -------------------------------------------------------------------------------

class ListCollection;

// A forward walk over a ListCollection.
class ListCollectionIter : public Iterator {
public:
    ListCollectionIter() = default;  // on no collection: not valid
    // Stands on the first element of the collection.
    explicit ListCollectionIter(const ListCollection* collection);

    ClassDescriptor* ClassDesc() const override;
    int Valid() const override { return position.Valid(); }
    int Next() override { return position.Next(); }
    ObjectBase* Current() const override { return position.Value(); }
    const ListIter* Position() const override { return &position; }

    ListIter position;
};
DRAFTER_DECLARE_CLASS(ListCollectionIter)

inline ObjectBase* ListCollectionIterCurrent(const ListCollectionIter* it) {
    return it->Current();
}

class ListCollection : public ObjectBase {
public:
    ListCollection();
    // Removes every element through this class's RemoveAt, then deletes the list. (A subclass that owns
    // its elements empties itself in its own destructor.)
    ~ListCollection() override;
    ListCollection(const ListCollection&) = delete;
    ListCollection& operator=(const ListCollection&) = delete;

    ClassDescriptor* ClassDesc() const override;
    ObjectBase* Clone() const override;  // a new ListCollection holding the same element pointers
    // The other must be a ListCollection; equal when the counts are equal and every element of this one
    // is contained in the other.
    int Equals(const ObjectBase* other) const override;
    void Print() const override;  // the count and each element's print

    // Collection operations, in slot order.
    // 0 for null; 1 without adding when an equal element is present; else appended, 1 (0 when no node
    // could be allocated).
    virtual int Add(ObjectBase* object);
    // Removes the first element equal to object (nothing when none).
    virtual void Remove(const ObjectBase* object);
    virtual void RemoveAll();
    // 1 when some element e satisfies object->Equals(e).
    virtual int Contains(const ObjectBase* object) const;
    virtual std::uint32_t Count() const;
    // Removes every element that other does not contain; a null other removes all.
    virtual void Retain(const ListCollection* other);
    // Adds every element of other through Add, in order.
    virtual void AddAll(const ListCollection* other);
    // A new iterator on the first element (null when allocation fails).
    virtual ListCollectionIter* NewIterator() const;
    // Places *storage on the first element; returns storage.
    virtual ListCollectionIter* InitIterator(ListCollectionIter* storage) const;
    // Removes the element under the iterator, which steps on; nothing for null.
    virtual void RemoveAt(ListCollectionIter* it);

    // A new iterator standing on the first element e with object->Equals(e), or null.
    ListCollectionIter* Find(const ObjectBase* object) const;
    LinkedList* List() const { return list_; }

private:
    LinkedList* list_ = nullptr;
};
DRAFTER_DECLARE_CLASS(ListCollection)

ListCollection* ListCollectionNew();
inline void ListCollectionDelete(ListCollection* c) {
    delete c;
}
inline int ListCollectionAdd(ListCollection* c, ObjectBase* object) {
    return c->Add(object);
}
inline int ListCollectionContains(const ListCollection* c, const ObjectBase* object) {
    return c->Contains(object);
}
inline ListCollectionIter* ListCollectionFind(const ListCollection* c, const ObjectBase* object) {
    return c->Find(object);
}
inline void ListCollectionRemove(ListCollection* c, const ObjectBase* object) {
    c->Remove(object);
}
inline void ListCollectionRemoveAt(ListCollection* c, ListCollectionIter* it) {
    c->RemoveAt(it);
}
inline void ListCollectionRemoveAll(ListCollection* c) {
    c->RemoveAll();
}
inline void ListCollectionRetain(ListCollection* c, const ListCollection* other) {
    c->Retain(other);
}
inline void ListCollectionAddAll(ListCollection* c, const ListCollection* other) {
    c->AddAll(other);
}
inline std::uint32_t ListCollectionCount(const ListCollection* c) {
    return c->Count();
}
inline int ListCollectionEquals(const ListCollection* c, const ObjectBase* other) {
    return c->Equals(other);
}
inline ObjectBase* ListCollectionClone(const ListCollection* c) {
    return c->Clone();
}
inline void ListCollectionDump(const ListCollection* c) {
    c->Print();
}

// ---- Stack ----------------------------------------------------------------------------------------

// A stack of object pointers; the top is the front of its list. Values are not owned.
class Stack : public ObjectBase {
public:
    Stack();
    ~Stack() override;
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    ClassDescriptor* ClassDesc() const override;
    ObjectBase* CopyFrom(const ObjectBase* other) override;  // the same values in the same order
    // The other must be a Stack whose list is equal by LinkedListEquals.
    int Equals(const ObjectBase* other) const override;
    void Print() const override;

    int Push(ObjectBase* value);  // 1, or 0 when no node could be allocated
    ObjectBase* Pop();            // the top value, removed; null when empty
    int IsEmpty() const;
    std::uint32_t Count() const;
    LinkedList* List() const { return list_; }

private:
    LinkedList* list_ = nullptr;
};
DRAFTER_DECLARE_CLASS(Stack)

Stack* StackNew();
inline void StackDelete(Stack* s) {
    delete s;
}
inline int StackPush(Stack* s, ObjectBase* value) {
    return s->Push(value);
}
inline ObjectBase* StackPop(Stack* s) {
    return s->Pop();
}
inline int StackIsEmpty(const Stack* s) {
    return s->IsEmpty();
}
inline std::uint32_t StackCount(const Stack* s) {
    return s->Count();
}
inline int StackEquals(const Stack* s, const ObjectBase* other) {
    return s->Equals(other);
}
inline void StackDump(const Stack* s) {
    s->Print();
}

// ---- TypedList ------------------------------------------------------------------------------------

// A ListCollection whose elements are of one class (or have no class descriptor), optionally owned.
class TypedList : public ListCollection {
public:
    // Not owning, elements of any class (the root class).
    TypedList();
    // elementClass null stands for the root class.
    TypedList(int owning, ClassDescriptor* elementClass);
    // Removes every element (deleting them when owning).
    ~TypedList() override;

    ClassDescriptor* ClassDesc() const override;
    // A new TypedList with the same flag and class, holding clones of the elements when owning.
    ObjectBase* Clone() const override;
    // The other must be a TypedList with the same owning flag and an equal element class; then the
    // ListCollection comparison.
    int Equals(const ObjectBase* other) const override;
    void Print() const override;  // the element class's name, then the collection

    // 0 for null or an object of another class; else ListCollection::Add.
    int Add(ObjectBase* object) override;
    // When both this list and other (a TypedList) own their elements, clones of the other's elements not
    // yet contained are added; otherwise the elements themselves.
    void AddAll(const ListCollection* other) override;
    // Deletes the element first when owning.
    void RemoveAt(ListCollectionIter* it) override;

    // 1 when the object's class descriptor is null or is, or derives from, the element class.
    int Check(const ObjectBase* object) const;
    int IsOwning() const { return owning_; }
    ClassDescriptor* ElementClass() const { return elementClass_; }

private:
    int owning_ = 0;
    ClassDescriptor* elementClass_ = nullptr;
};
DRAFTER_DECLARE_CLASS(TypedList)

// Allocation helpers: owning with the root class; owning with the given class.
TypedList* TypedListNew(int owning);
TypedList* TypedListNew(int owning, ClassDescriptor* elementClass);
inline void TypedListDelete(TypedList* t) {
    delete t;
}
inline int TypedListCheck(const TypedList* t, const ObjectBase* object) {
    return t->Check(object);
}
inline int TypedListAdd(TypedList* t, ObjectBase* object) {
    return t->Add(object);
}
inline void TypedListAddAll(TypedList* t, const ListCollection* other) {
    t->AddAll(other);
}
inline void TypedListRemoveAt(TypedList* t, ListCollectionIter* it) {
    t->RemoveAt(it);
}
inline int TypedListEquals(const TypedList* t, const ObjectBase* other) {
    return t->Equals(other);
}
inline ObjectBase* TypedListClone(const TypedList* t) {
    return t->Clone();
}
inline void TypedListDump(const TypedList* t) {
    t->Print();
}

}  // namespace drafter
