// The relation registry.
#include "foundation/relation_registry.h"

#include <initializer_list>

#include "foundation/fatal.h"
#include "foundation/registry_names.h"
#include "foundation/service_registry.h"

namespace drafter {

// Keeps named groups of relations in two parallel lists, one Pair of group name and dictionary per
// group in each. FindGroup, GroupToFront, GroupRemoveAt and GroupFindOrCreate change or walk both
// lists in step, so a position found in list A also serves for list B. Register and Remove first
// bring their group to the front and then work on the heads of the lists. Ownership runs through
// list A's dictionaries, so teardown handles list B first. RelationIter walks list A's
// dictionaries group by group, skipping those without entries.
DRAFTER_DEFINE_ABSTRACT_CLASS(RelationValue, kRelationValueClassName, kRootClassNameText)
DRAFTER_DEFINE_CLASS(RelationRegistry, kRelationRegistryClassName, kRootClassNameText)

namespace {

// Deletes a group pair with its name and dictionary.
void DeleteGroupPair(ObjectBase* value) {
    // The pair does not delete its members, so name and dictionary go first, while the pair can
    // still be asked for them. A value that is not a Pair is left alone.
    Pair* pair = KindCast<Pair>(value);
    if (!pair) return;
    delete pair->First();
    delete pair->Second();
    delete pair;
}

Dictionary* GroupDictionary(const ListIter& at) {
    const Pair* pair = KindCast<Pair>(at.Value());
    return pair ? KindCast<Dictionary>(pair->Second()) : nullptr;
}

// A new dictionary from the named relation entry; null when it is missing or makes none.
Dictionary* MakeGroupDictionary(const char* entryName, int a, int b, int c) {
    ServiceEntry* entry = ServiceEntryFind(kRelationDirectoryName, entryName);
    if (!entry) return nullptr;
    ObjectBase* made = entry->Create(a, b, c);
    // An object of another class is deleted here, because the caller only gets null and could not
    // release it.
    Dictionary* dictionary = KindCast<Dictionary>(made);
    if (!dictionary) delete made;
    return dictionary;
}

}  // namespace

// ---- RelationRecord -------------------------------------------------------------------------------

RelationRecord::~RelationRecord() {
    // The record took over both names at construction; the dictionaries hold their own key clones,
    // so these are deleted here.
    delete first_;
    delete second_;
}

TextString* RelationRecord::FirstName() const {
    return KindCast<TextString>(static_cast<ObjectBase*>(first_));
}

TextString* RelationRecord::SecondName() const {
    return KindCast<TextString>(static_cast<ObjectBase*>(second_));
}

void RelationRecord::Print() const {
    ErrorLogf("Relation value %d flag %d\n", static_cast<int>(value_), flag_);
}

// ---- RelationRegistry -----------------------------------------------------------------------------

RelationRegistry::RelationRegistry() : listA_(LinkedListNew()), listB_(LinkedListNew()) {}

RelationRegistry::~RelationRegistry() {
    // List A's dictionaries own the relations; list B's only refer to them, so B goes first.
    for (LinkedList* list : {listB_, listA_}) {
        if (!list) continue;
        // Each pair is taken off the list before it is deleted, so the list never holds a deleted
        // pair.
        while (list->Count() != 0) {
            ObjectBase* pair = list->FirstValue();
            list->RemoveFirst();
            DeleteGroupPair(pair);
        }
        delete list;
    }
}

// Only list A's names are compared; atB is stepped along and ends at the same group because both
// lists share one order. With a list missing, the iterators stay untouched and the answer is 0.
int RelationRegistry::FindGroup(const char* groupName, ListIter* atA, ListIter* atB) const {
    if (!listA_ || !listB_) return 0;
    NamedItem probe(groupName);
    *atA = ListIter(listA_, 1);
    *atB = ListIter(listB_, 1);
    for (; atA->Valid() && atB->Valid(); atA->Next(), atB->Next()) {
        const Pair* pair = KindCast<Pair>(atA->Value());
        if (pair && pair->First() && pair->First()->Equals(&probe)) return 1;
    }
    return 0;
}

void RelationRegistry::GroupToFront(ListIter* atA, ListIter* atB) {
    // Both pairs are read before any removal, since the iterators stop standing on them once
    // RemoveAt has run.
    ObjectBase* pairA = atA->Value();
    ObjectBase* pairB = atB->Value();
    // Checking list A's head is enough: equal order means list B's pair is at its head too.
    if (listA_->First() == atA->node) return;
    listA_->RemoveAt(atA);
    listA_->Prepend(pairA);
    listB_->RemoveAt(atB);
    listB_->Prepend(pairB);
}

void RelationRegistry::GroupRemoveAt(ListIter* atA, ListIter* atB) {
    ObjectBase* pairA = atA->Value();
    ObjectBase* pairB = atB->Value();
    // Both pairs leave their lists first; then B's dictionary, which merely refers to the
    // relations, is deleted before A's, which owns them.
    listB_->RemoveAt(atB);
    listA_->RemoveAt(atA);
    DeleteGroupPair(pairB);
    DeleteGroupPair(pairA);
}

int RelationRegistry::GroupFindOrCreate(const char* groupName, Dictionary** dictA, Dictionary** dictB) {
    *dictA = nullptr;
    *dictB = nullptr;
    ListIter atA;
    ListIter atB;
    if (FindGroup(groupName, &atA, &atB)) {
        *dictA = GroupDictionary(atA);
        *dictB = GroupDictionary(atB);
        return 0;
    }
    if (!listA_ || !listB_) return -1;
    Dictionary* a = MakeGroupDictionary(kRelationFirstEntryName, 3, 1, 1);
    Dictionary* b = MakeGroupDictionary(kRelationSecondEntryName, 3, 0, 1);
    NamedItem* nameA = new NamedItem(groupName);
    NamedItem* nameB = new NamedItem(groupName);
    Pair* pairA = new Pair(nameA, a);
    Pair* pairB = new Pair(nameB, b);
    const bool placed = a && b && nameA && nameB && pairA && pairB && listA_->Prepend(pairA);
    // When list B refuses its pair, list A's new head is taken off again so the lists stay in
    // step. The test below then finds a different head in list B and cleans up.
    if (placed && !listB_->Prepend(pairB)) listA_->RemoveFirst();
    if (!placed || listB_->FirstValue() != pairB) {
        // Nothing made here is in a list at this point, so each piece is deleted singly; null ones
        // do no harm.
        for (ObjectBase* made : {static_cast<ObjectBase*>(a), static_cast<ObjectBase*>(b),
                                 static_cast<ObjectBase*>(nameA), static_cast<ObjectBase*>(nameB),
                                 static_cast<ObjectBase*>(pairA), static_cast<ObjectBase*>(pairB)})
            delete made;
        return -1;
    }
    *dictA = a;
    *dictB = b;
    return 1;
}

int RelationRegistry::GroupSelect(const char* groupName) {
    ListIter atA;
    ListIter atB;
    if (!FindGroup(groupName, &atA, &atB)) return kRelationNotFound;
    GroupToFront(&atA, &atB);
    return kRelationOk;
}

int RelationRegistry::GroupRemove(const char* groupName) {
    ListIter atA;
    ListIter atB;
    if (!FindGroup(groupName, &atA, &atB)) return kRelationNotFound;
    GroupRemoveAt(&atA, &atB);
    return kRelationOk;
}

int RelationRegistry::Register(const char* groupName, const char* firstName, const char* secondName,
                               int flags, std::int32_t value) {
    Dictionary* dictA = nullptr;
    Dictionary* dictB = nullptr;
    const int made = GroupFindOrCreate(groupName, &dictA, &dictB);
    // An existing group answers 0 even if a dictionary cast gave null, so the pointers are checked
    // as well as the result.
    if (made < 0 || !dictA || !dictB) return kRelationNoMemory;
    if (made == 0) {
        // Lookup with allGroups 0 sees just the front group, so the group must be moved there
        // first. It stays in front even when 23 is returned. Example: with (a, b) in the group,
        // (a, c) fails on the first name and (d, b) on the second. A newly made group is empty and
        // needs no check.
        GroupSelect(groupName);
        if (Lookup(firstName, 1, 0) || Lookup(secondName, 0, 0)) return kRelationAlreadyRegistered;
    }
    NamedItem* first = new NamedItem(firstName);
    NamedItem* second = new NamedItem(secondName);
    RelationRecord* record = first && second ? new RelationRecord(value, flags, first, second) : nullptr;
    if (!record) {
        delete first;
        delete second;
        return kRelationNoMemory;
    }
    // The first dictionary owns the relation; the second refers to it. Both keep key clones.
    dictA->Add(first, record, nullptr);
    dictB->Add(second, record, nullptr);
    return kRelationOk;
}

// Walks the entries one by one and compares keys, rather than asking the dictionary by key. With
// allGroups 0 the loop ends after the front group, even if that group has no dictionary.
RelationRecord* RelationRegistry::Lookup(const char* name, int inListA, int allGroups) const {
    LinkedList* list = inListA ? listA_ : listB_;
    if (!list) return nullptr;
    NamedItem probe(name);
    for (ListIter group(list, 1); group.Valid(); group.Next()) {
        if (Dictionary* dictionary = GroupDictionary(group)) {
            DictionaryIter it(dictionary, kDictIterSlotOrder);
            for (; it.Valid(); it.Next()) {
                const ObjectBase* key = it.Key();
                if (key && key->Equals(&probe)) {
                    // The check is against RelationValue, as RelationRecord has no class
                    // descriptor of its own. The cast down to RelationRecord therefore relies on
                    // Register storing nothing else.
                    ObjectBase* checked = KindCast(it.Value(), RelationValueClassDesc());
                    return static_cast<RelationRecord*>(static_cast<RelationValue*>(checked));
                }
            }
        }
        if (!allGroups) break;
    }
    return nullptr;
}

int RelationRegistry::Remove(const char* groupName, const char* name) {
    // Selecting moves the group to both heads, which the next two lines read. The new order stays
    // even if the name is then not found, and a group emptied by Remove is kept.
    if (GroupSelect(groupName) != kRelationOk) return kRelationNotFound;
    Dictionary* dictA = GroupDictionary(ListIter(listA_, 1));
    Dictionary* dictB = GroupDictionary(ListIter(listB_, 1));
    if (!dictA || !dictB) return kRelationNotFound;
    NamedItem probe(name);
    // Index 0 stands for "not found" in both variables.
    std::uint32_t indexA = 0;
    std::uint32_t indexB = 0;
    {
        DictionaryIter a(dictA, kDictIterSlotOrder);
        DictionaryIter b(dictB, kDictIterSlotOrder);
        // The second name is not known here, so the entry in B is found by position. This relies
        // on both dictionaries holding a relation at the same place in slot order, as Register
        // adds to both and Remove takes from both.
        for (; a.Valid(); a.Next(), b.Next()) {
            const ObjectBase* key = a.Key();
            if (key && key->Equals(&probe)) {
                indexA = a.Index();
                indexB = b.Valid() ? b.Index() : 0;
                break;
            }
        }
    }
    if (indexA == 0) return kRelationNotFound;
    // B's reference goes first, because removal from the owning dictionary A ends the relation.
    if (indexB != 0) dictB->RemoveAt(indexB);
    dictA->RemoveAt(indexA);
    return kRelationOk;
}

RelationRegistry* RelationRegistryGet() {
    Dictionary* registry = ServiceRegistryGet();
    return registry ? KindCast<RelationRegistry>(registry->FindText(kRelationRegistryServiceName)) : nullptr;
}

// ---- RelationIter ---------------------------------------------------------------------------------

RelationIter::RelationIter(RelationRegistry* registry) : registry_(registry) {
    // Without both lists the group iterators stay at their defaults.
    if (registry_ && registry_->ListA() && registry_->ListB()) {
        groupA_ = ListIter(registry_->ListA(), 1);
        groupB_ = ListIter(registry_->ListB(), 1);
    }
    SettleOnGroup();
}

RelationIter::~RelationIter() {
    delete entries_;
}

void RelationIter::SettleOnGroup() {
    while (groupA_.Valid()) {
        // A null entries_ means the current group is not opened yet. After Next, an iterator that
        // still has entries returns at once; a used-up one is deleted and the next group tried.
        // Example: if the front group is empty and the second has one relation, construction stops
        // at the second.
        if (!entries_) {
            dictionary_ = GroupDictionary(groupA_);
            if (dictionary_) entries_ = new DictionaryIter(dictionary_, kDictIterSlotOrder);
        }
        if (entries_ && entries_->Valid()) return;
        delete entries_;
        entries_ = nullptr;
        dictionary_ = nullptr;
        groupA_.Next();
        groupB_.Next();
    }
}

int RelationIter::Valid() const {
    return entries_ && entries_->Valid() ? 1 : 0;
}

RelationRecord* RelationIter::Current() const {
    if (!Valid()) return nullptr;
    ObjectBase* checked = KindCast(entries_->Value(), RelationValueClassDesc());
    return static_cast<RelationRecord*>(static_cast<RelationValue*>(checked));
}

RelationRecord* RelationIter::Next() {
    if (!Valid()) return nullptr;
    // The relation is fetched before stepping, since SettleOnGroup may delete entries_ and move to
    // another group.
    RelationRecord* current = Current();
    entries_->Next();
    SettleOnGroup();
    return current;
}

TextString* RelationIter::GroupName() const {
    if (!Valid()) return nullptr;
    const Pair* pair = KindCast<Pair>(groupA_.Value());
    return pair ? KindCast<TextString>(pair->First()) : nullptr;
}

// Starts its own walk of list A, independent of where this iterator stands.
ListMapIter* RelationIter::GroupPairs() const {
    return registry_ && registry_->ListA() ? new ListMapIter(registry_->ListA()) : nullptr;
}

}  // namespace drafter
