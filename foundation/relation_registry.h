// RelationRegistry: named groups of relations between pairs of names.
//
// A group has a name and two dictionaries of its relations: one keyed by the relations' first names
// (list A, owning the relations) and one keyed by their second names (list B). Both lists hold one Pair
// (group name, dictionary) per group, in the same order; the front group is the one at their heads.
// The dictionaries are made by the two relation entries of the relation directory. Names compare
// case-blind (NamedItem). Results: 0 done, 22 name not found, 23 name already registered.
#pragma once

#include <cstdint>

#include "foundation/dictionary.h"
#include "foundation/list_map.h"
#include "foundation/lists.h"
#include "foundation/named_item.h"

namespace drafter {

constexpr int kRelationOk = 0;
constexpr int kRelationNotFound = 22;
constexpr int kRelationAlreadyRegistered = 23;
// The group's dictionaries could not be made (no relation entries, or no memory).
constexpr int kRelationNoMemory = 6;

// The class of relation values.
class RelationValue : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(RelationValue)

// One relation: a value, a flag and the two names.
class RelationRecord : public RelationValue {
public:
    // Takes over both items.
    RelationRecord(std::int32_t value, int flag, NamedItem* first, NamedItem* second)
        : value_(value), flag_(flag & 1), first_(first), second_(second) {}
    ~RelationRecord() override;
    RelationRecord(const RelationRecord&) = delete;
    RelationRecord& operator=(const RelationRecord&) = delete;

    void Print() const override;  // RelationRecordDump: value and flag

    // The names, checked as TextString (null otherwise).
    TextString* FirstName() const;
    TextString* SecondName() const;
    std::int32_t Value() const { return value_; }
    int Flag() const { return flag_; }
    void SetValue(std::int32_t value) { value_ = value; }
    void SetFlag(int flag) { flag_ = flag & 1; }

private:
    std::int32_t value_ = 0;
    int flag_ = 0;
    NamedItem* first_ = nullptr;
    NamedItem* second_ = nullptr;
};

inline TextString* RelationRecordFirstName(const RelationRecord* r) {
    return r->FirstName();
}
inline TextString* RelationRecordSecondName(const RelationRecord* r) {
    return r->SecondName();
}
inline void RelationRecordDump(const RelationRecord* r) {
    r->Print();
}

class RelationRegistry : public ObjectBase {
public:
    RelationRegistry();
    // Deletes every group (its pairs, names and dictionaries with their relations) and both lists.
    ~RelationRegistry() override;
    RelationRegistry(const RelationRegistry&) = delete;
    RelationRegistry& operator=(const RelationRegistry&) = delete;

    ClassDescriptor* ClassDesc() const override;

    // 0 with the group's two dictionaries when it exists; otherwise makes them (create (3, 1, 1) and
    // (3, 0, 1) of the relation entries), puts the group at the front and answers 1. -1 with nulls when
    // the dictionaries cannot be made.
    int GroupFindOrCreate(const char* groupName, Dictionary** dictA, Dictionary** dictB);
    // Moves the group to the front of both lists: 0, or 22 (nothing moves).
    int GroupSelect(const char* groupName);
    // Takes the group out of both lists and deletes it with its relations: 0, or 22.
    int GroupRemove(const char* groupName);
    // 0, 23 when the group exists and has firstName in list A or secondName in list B, or 6.
    int Register(const char* groupName, const char* firstName, const char* secondName, int flags,
                 std::int32_t value);
    // The relation whose first (inListA) or second name is name, in the front group or in every group
    // from the front; null when none.
    RelationRecord* Lookup(const char* name, int inListA, int allGroups) const;
    // Selects the group and removes the relation whose first name is name: 0, or 22.
    int Remove(const char* groupName, const char* name);

    LinkedList* ListA() const { return listA_; }
    LinkedList* ListB() const { return listB_; }

private:
    // The position of the named group in list A (and the same place in list B); 1 when found.
    int FindGroup(const char* groupName, ListIter* atA, ListIter* atB) const;
    void GroupToFront(ListIter* atA, ListIter* atB);
    void GroupRemoveAt(ListIter* atA, ListIter* atB);

    LinkedList* listA_ = nullptr;
    LinkedList* listB_ = nullptr;
};
DRAFTER_DECLARE_CLASS(RelationRegistry)

inline int RelationGroupFindOrCreate(RelationRegistry* r, const char* group, Dictionary** a, Dictionary** b) {
    return r->GroupFindOrCreate(group, a, b);
}
inline int RelationGroupSelect(RelationRegistry* r, const char* group) {
    return r->GroupSelect(group);
}
inline int RelationGroupRemove(RelationRegistry* r, const char* group) {
    return r->GroupRemove(group);
}
inline int RelationRegister(RelationRegistry* r, const char* group, const char* first, const char* second,
                            int flags, std::int32_t value) {
    return r->Register(group, first, second, flags, value);
}
inline RelationRecord* RelationLookup(const RelationRegistry* r, const char* name, int inListA,
                                      int allGroups) {
    return r->Lookup(name, inListA, allGroups);
}
// The two front forms: all groups of list A (by first name) or of list B (by second name).
inline RelationRecord* RelationLookupFirst(const RelationRegistry* r, const char* name) {
    return r->Lookup(name, 1, 1);
}
inline RelationRecord* RelationLookupSecond(const RelationRegistry* r, const char* name) {
    return r->Lookup(name, 0, 1);
}
inline int RelationRemove(RelationRegistry* r, const char* group, const char* name) {
    return r->Remove(group, name);
}

// The relation registry in the ServiceRegistry, or null.
RelationRegistry* RelationRegistryGet();

// A walk over the relations of every group (list A's dictionaries), from the front group.
class RelationIter : public ObjectBase {
public:
    explicit RelationIter(RelationRegistry* registry);
    ~RelationIter() override;
    RelationIter(const RelationIter&) = delete;
    RelationIter& operator=(const RelationIter&) = delete;

    int Valid() const;
    // The current relation, then on to the next (through the following groups); null at the end.
    RelationRecord* Next();
    RelationRecord* Current() const;
    // The current group's name, checked as TextString; null at the end.
    TextString* GroupName() const;
    // A new iterator over the group pairs of list A (the caller deletes it).
    ListMapIter* GroupPairs() const;

private:
    // From the current group on, the first group whose dictionary has an entry.
    void SettleOnGroup();
    RelationRegistry* registry_ = nullptr;
    ListIter groupA_;
    ListIter groupB_;
    DictionaryIter* entries_ = nullptr;
    Dictionary* dictionary_ = nullptr;
};

inline int RelationIterValid(const RelationIter* it) {
    return it->Valid();
}
inline RelationRecord* RelationIterNext(RelationIter* it) {
    return it->Next();
}
inline RelationRecord* RelationIterCurrent(const RelationIter* it) {
    return it->Current();
}
inline TextString* RelationIterGroupName(const RelationIter* it) {
    return it->GroupName();
}

}  // namespace drafter
