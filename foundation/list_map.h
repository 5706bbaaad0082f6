// ListMap: a small association list of key and value objects, kept in insertion order, with its iterator,
// and Pair, the two-object value it is made of.
//
// Keys are compared with the stored key's Equals. A map may own its keys, its values, both or neither
// (a class descriptor's member map owns neither); what it owns it deletes when it replaces, removes or
// drops it, and clones when the map is cloned.
#pragma once

#include <cstdint>

#include "foundation/lists.h"
#include "foundation/object_base.h"

namespace drafter {

// ---- Pair -----------------------------------------------------------------------------------------

// Two objects, neither owned.
class Pair : public ObjectBase {
public:
    Pair() = default;
    Pair(ObjectBase* first, ObjectBase* second) : first_(first), second_(second) {}

    ClassDescriptor* ClassDesc() const override;
    ObjectBase* CopyFrom(const ObjectBase* other) override;  // the same two pointers
    // The other must be a Pair; first equals first and second equals second (null equals only null).
    int Equals(const ObjectBase* other) const override;
    void Print() const override;  // the first as a number, then the second (null: the null marker)

    ObjectBase* First() const { return first_; }
    ObjectBase* Second() const { return second_; }
    void SetFirst(ObjectBase* first) { first_ = first; }
    void SetSecond(ObjectBase* second) { second_ = second; }

private:
    ObjectBase* first_ = nullptr;
    ObjectBase* second_ = nullptr;
};
DRAFTER_DECLARE_CLASS(Pair)

inline ObjectBase* PairFirst(const Pair* p) {
    return p->First();
}
inline ObjectBase* PairSecond(const Pair* p) {
    return p->Second();
}
inline void PairSetFirst(Pair* p, ObjectBase* first) {
    p->SetFirst(first);
}
inline void PairSetSecond(Pair* p, ObjectBase* second) {
    p->SetSecond(second);
}
inline int PairEquals(const Pair* p, const ObjectBase* other) {
    return p->Equals(other);
}
inline void PairDump(const Pair* p) {
    p->Print();
}

// The text printed for a null element by the collection dumps.
extern const char* const kNullElementMarker;

// ---- MapIter (abstract) ---------------------------------------------------------------------------

// The abstract map iterator: the collection iterator's valid, advance and current element, plus the
// current key and value and setting them.
class MapIter : public Iterator {
public:
    ClassDescriptor* ClassDesc() const override;

    virtual ObjectBase* Key() const = 0;
    virtual ObjectBase* Value() const = 0;
    virtual void SetKey(ObjectBase* key) = 0;
    virtual void SetValue(ObjectBase* value) = 0;
};
DRAFTER_DECLARE_CLASS(MapIter)

// ---- ListMap --------------------------------------------------------------------------------------

class ListMapIter;

class ListMap : public ObjectBase {
public:
    ListMap() : ListMap(0, 0) {}
    ListMap(int ownsKeys, int ownsValues);
    // Removes every pair through RemoveAt when the map owns keys or values, then deletes the pair list.
    ~ListMap() override;
    ListMap(const ListMap&) = delete;
    ListMap& operator=(const ListMap&) = delete;

    ClassDescriptor* ClassDesc() const override;
    // A new map with the same flags; owned keys and values are cloned, others shared.
    ObjectBase* Clone() const override;
    // The other must be a ListMap with the same count and flags, and for every pair of this map the
    // other's value for its key must equal its value.
    int Equals(const ObjectBase* other) const override;
    void Print() const override;  // the count, then key and value of each pair

    // At the first pair whose key equals key: an owning map deletes the old key and keeps the new one
    // (else the old key stays and key is not taken); an owning map deletes the old value and answers
    // null, else the old value is answered; the pair takes value. Without a match a new pair is appended
    // and null answered.
    ObjectBase* Set(ObjectBase* key, ObjectBase* value);
    // The value of the first pair whose key equals key, or null.
    ObjectBase* Find(const ObjectBase* key) const;
    int Contains(const ObjectBase* key) const;
    // Deletes the pair's owned key and value and removes the pair; the iterator steps on.
    void RemoveAt(ListMapIter* it);
    // Removes the first pair whose key equals key. Answers its value; null when there was none or when
    // the map owns its values (the value is then deleted).
    ObjectBase* Remove(const ObjectBase* key);
    std::uint32_t Count() const;

    int OwnsKeys() const { return ownsKeys_; }
    int OwnsValues() const { return ownsValues_; }
    LinkedList* Pairs() const { return pairs_; }

private:
    // The pair whose key equals key, with the list position standing on it; null when none.
    Pair* FindPair(const ObjectBase* key, ListIter* at) const;

    LinkedList* pairs_ = nullptr;
    std::int32_t ownsKeys_ = 0;
    std::int32_t ownsValues_ = 0;
};
DRAFTER_DECLARE_CLASS(ListMap)

inline ObjectBase* ListMapSet(ListMap* m, ObjectBase* key, ObjectBase* value) {
    return m->Set(key, value);
}
inline ObjectBase* ListMapFind(const ListMap* m, const ObjectBase* key) {
    return m->Find(key);
}
inline int ListMapContains(const ListMap* m, const ObjectBase* key) {
    return m->Contains(key);
}
inline void ListMapRemoveAt(ListMap* m, ListMapIter* it) {
    m->RemoveAt(it);
}
inline ObjectBase* ListMapRemove(ListMap* m, const ObjectBase* key) {
    return m->Remove(key);
}
inline int ListMapEquals(const ListMap* m, const ObjectBase* other) {
    return m->Equals(other);
}
inline ObjectBase* ListMapClone(const ListMap* m) {
    return m->Clone();
}
inline void ListMapDump(const ListMap* m) {
    m->Print();
}

// ---- ListMapIter ----------------------------------------------------------------------------------

// A forward walk over the pairs of a ListMap.
class ListMapIter : public MapIter {
public:
    ListMapIter() = default;  // on nothing: not valid
    explicit ListMapIter(const ListMap* map);
    explicit ListMapIter(LinkedList* pairs);

    ClassDescriptor* ClassDesc() const override;
    // The other must be a ListMapIter standing on the same pair node.
    int Equals(const ObjectBase* other) const override;
    void Print() const override;  // the current key and value, or that it is past the end

    int Valid() const override { return position.Valid(); }
    int Next() override { return position.Next(); }
    ObjectBase* Current() const override;  // the current Pair, or null
    const ListIter* Position() const override { return &position; }

    ObjectBase* Key() const override;    // of the current pair; null when not valid
    ObjectBase* Value() const override;  // of the current pair; null when not valid
    // Replace the current pair's key or value (nothing is deleted; nothing when not valid).
    void SetKey(ObjectBase* key) override;
    void SetValue(ObjectBase* value) override;

    ListIter position;
};
DRAFTER_DECLARE_CLASS(ListMapIter)

inline ObjectBase* ListMapIterKey(const ListMapIter* it) {
    return it->Key();
}
inline ObjectBase* ListMapIterValue(const ListMapIter* it) {
    return it->Value();
}
inline void ListMapIterSetKey(ListMapIter* it, ObjectBase* key) {
    it->SetKey(key);
}
inline void ListMapIterSetValue(ListMapIter* it, ObjectBase* value) {
    it->SetValue(value);
}
inline ObjectBase* ListMapIterCurrent(const ListMapIter* it) {
    return it->Current();
}
inline int ListMapIterEquals(const ListMapIter* it, const ObjectBase* other) {
    return it->Equals(other);
}
inline void ListMapIterDump(const ListMapIter* it) {
    it->Print();
}

}  // namespace drafter
