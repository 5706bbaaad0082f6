// Dictionary: the foundation's keyed collection of objects.
//
// Entries sit in a growable array of numbered slots (1-based), each holding a key object (as a rule a
// TextString) and a value object; an optional ordered key index (a SkipListMap) maps each key to its slot
// number. Without the index, look-ups scan the slots with the search key's Equals. Slot numbers and
// indices are 1-based; 0 means none. A slot whose value is null is not in use and is invisible.
//
// Ownership: an owning dictionary owns its values (it deletes values it replaces, takes out or drops,
// and clones them when cloned; an operation that would hand back an owned value returns null). Keys are
// clones made by Add and SetAt; in an indexed dictionary the index owns every key, a dictionary without
// index deletes the key clones itself when their slot is cleared or it is destroyed. Keys given to the
// rename operations are taken over.
//
// Live iterators made by MakeIterator are kept in a list: removing an entry first advances every live
// iterator standing on it, so a loop that removes the current entry without advancing empties the
// dictionary (and a loop that also advances skips entries).
#pragma once

#include <cstdint>

#include "foundation/object_base.h"
#include "foundation/service_objects.h"
#include "foundation/skip_list_map.h"

namespace drafter {

class Dictionary;
class ListCollection;

// ---- The slot store -------------------------------------------------------------------------------

// 64-bit: a slot holds two pointer-sized words.
struct DictSlot {
    ObjectBase* key = nullptr;
    ObjectBase* value = nullptr;
};

struct DictSlotStore {
    DictSlot* slots = nullptr;   // MemAllocElements / MemResize
    std::uint32_t capacity = 0;  // slots allocated
    std::int32_t owning = 0;     // values belong to the store
    std::uint32_t count = 0;     // the last slot that may be in use (1-based); 0 when none
    std::int32_t ownsKeys = 0;   // keys belong to the store (a dictionary without index)
};

// The growth factor of the store: a slot past the capacity grows it to index x this, at least + 5.
constexpr double kDictGrowthFactor = 1.5;
constexpr std::uint32_t kDictMinGrowth = 5;

void DictSlotStoreInit(DictSlotStore* store, std::uint32_t capacity, int owning);
// n = 0 drops every slot (deleting values when owning, keys when it owns them) and frees the array;
// shrinking drops the slots past n the same way. A failed allocation is a fatal report.
void DictSlotStoreResize(DictSlotStore* store, std::uint32_t n);
// Grows so that index fits: to index x growth factor, at least capacity + 5.
void DictSlotStoreGrow(DictSlotStore* store, std::uint32_t index);
// The index of the highest slot that has a value (0 when none) becomes the count.
void DictSlotStoreRecount(DictSlotStore* store);
// Stores key and value at index (growing as needed) and returns the old value; an owning store deletes
// the old value and returns null. The slot's old key, when it is another object, is deleted by a store
// that owns its keys.
ObjectBase* DictionarySlotSet(DictSlotStore* store, std::uint32_t index, ObjectBase* key, ObjectBase* value);
// Stores at count + 1; returns that index.
std::uint32_t DictSlotStoreAppend(DictSlotStore* store, ObjectBase* key, ObjectBase* value);
// Clears the slot's value (and recounts when it was the last); returns it, or null when owning (it is
// then deleted). The key stays.
ObjectBase* DictSlotStoreTakeValue(DictSlotStore* store, std::uint32_t index);
// Index 0 or beyond the count is a fatal report. They return the old value (deleted and null when
// owning) or the old key (never deleted: the caller takes it back).
ObjectBase* DictSlotStoreSetValue(DictSlotStore* store, std::uint32_t index, ObjectBase* value);
ObjectBase* DictSlotStoreSetKey(DictSlotStore* store, std::uint32_t index, ObjectBase* key);
// Null for index 0 or beyond the count.
ObjectBase* DictSlotStoreValueAt(const DictSlotStore* store, std::uint32_t index);
ObjectBase* DictSlotStoreKeyAt(const DictSlotStore* store, std::uint32_t index);
// 1 when index is within the capacity and the slot has a value.
int DictSlotStoreHasValue(const DictSlotStore* store, std::uint32_t index);
// The number of slots up to the count that have a value.
std::uint32_t DictSlotStoreValueCount(const DictSlotStore* store);
void DictSlotStoreDump(const DictSlotStore* store);

// ---- ArrayIter ------------------------------------------------------------------------------------

// A walk over the slots that have a value, in ascending order.
class ArrayIter : public ObjectBase {
public:
    ArrayIter() = default;
    // Index 0, then advanced to the first slot that has a value.
    explicit ArrayIter(const DictSlotStore* store);

    ClassDescriptor* ClassDesc() const override;

    int Begin();                  // back to the first slot with a value; returns Valid()
    int Valid() const;            // 1 <= index <= count
    int Next();                   // on to the next slot with a value; returns Valid()
    std::uint32_t Index() const;  // 0 when not valid
    ObjectBase* Item() const;     // the slot's key, or null
    ObjectBase* Entry() const;    // the slot's value, or null

    const DictSlotStore* store = nullptr;
    std::uint32_t index = 0;
};
DRAFTER_DECLARE_CLASS(ArrayIter)

inline int ArrayIterBegin(ArrayIter* it) {
    return it->Begin();
}
inline int ArrayIterValid(const ArrayIter* it) {
    return it->Valid();
}
inline int ArrayIterAtEnd(const ArrayIter* it) {
    return it->Valid();
}
inline int ArrayIterNext(ArrayIter* it) {
    return it->Next();
}
inline std::uint32_t ArrayIterIndex(const ArrayIter* it) {
    return it->Index();
}
inline ObjectBase* ArrayIterItem(const ArrayIter* it) {
    return it->Item();
}
inline ObjectBase* ArrayIterEntry(const ArrayIter* it) {
    return it->Entry();
}

// ---- DictionaryIter -------------------------------------------------------------------------------

constexpr int kDictIterKeyOrder = 0;   // through the index, in key order
constexpr int kDictIterSlotOrder = 1;  // the slots in ascending order

class DictionaryIter : public ObjectBase {
public:
    DictionaryIter() = default;  // detached, not valid
    // A position on the dictionary in the given mode (slot order when it has no index). Not entered in
    // the dictionary's list of live iterators: use DictionaryMakeIterator for a live one.
    DictionaryIter(Dictionary* dictionary, int mode);
    // Detaches (leaves the live list) and deletes the position.
    ~DictionaryIter() override;
    DictionaryIter(const DictionaryIter&) = delete;
    DictionaryIter& operator=(const DictionaryIter&) = delete;

    ClassDescriptor* ClassDesc() const override;
    void Print() const override;  // index, key and value, or that it is past the end

    // Operations in slot order.
    virtual int Valid() const;
    // Pending step set: clears it and returns 1. Otherwise advances; an iterator that falls off the end
    // detaches itself. Returns Valid().
    virtual int Next();
    virtual ObjectBase* Value() const;
    virtual ObjectBase* Key() const;
    virtual std::uint32_t Index() const;  // slot number (in key order: the index's value)

    // Leaves the dictionary's live list and forgets the dictionary.
    void Detach();
    // Moves the position on once, ignoring the pending step (used by Remove). Detaches at the end.
    void Step();
    Dictionary* GetDictionary() const { return dictionary_; }
    int Mode() const { return mode_; }
    SkipListIter* KeyPosition() const { return keyPos_; }

private:
    friend class Dictionary;
    Dictionary* dictionary_ = nullptr;
    int mode_ = kDictIterSlotOrder;
    SkipListIter* keyPos_ = nullptr;  // key order, owned
    ArrayIter* slotPos_ = nullptr;    // slot order, owned
    int pendingStep_ = 0;
};
DRAFTER_DECLARE_CLASS(DictionaryIter)

inline int DictionaryIterValid(const DictionaryIter* it) {
    return it->Valid();
}
inline int DictionaryIterNext(DictionaryIter* it) {
    return it->Next();
}
inline ObjectBase* DictionaryIterValue(const DictionaryIter* it) {
    return it->Value();
}
inline ObjectBase* DictionaryIterKey(const DictionaryIter* it) {
    return it->Key();
}
inline std::uint32_t DictionaryIterIndex(const DictionaryIter* it) {
    return it->Index();
}
inline void DictionaryIterDetach(DictionaryIter* it) {
    it->Detach();
}
inline void DictionaryIterDump(const DictionaryIter* it) {
    it->Print();
}

// ---- Dictionary -----------------------------------------------------------------------------------

// A Dictionary is the foundation's service directory: directories in the ServiceRegistry are dictionaries.
class Dictionary : public ServiceDirectory {
public:
    // Capacity 0, not owning.
    explicit Dictionary(int indexed = 0);
    Dictionary(std::uint32_t initialCapacity, int owning, int indexed);
    // Detaches the live iterators, frees the index with its keys and drops every slot.
    ~Dictionary() override;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    // Root operations.
    ClassDescriptor* ClassDesc() const override;  // FoundationDictionaryClassDesc()
    // Same capacity and flags; key clones, value clones when owning; same slots.
    ObjectBase* Clone() const override;
    // DictionaryAssign; returns this.
    ObjectBase* CopyFrom(const ObjectBase* other) override;
    // The other must be a Dictionary with the same owning flag, capacity and indexed flag, and the same
    // slots holding equal keys and equal values.
    int Equals(const ObjectBase* other) const override;
    void Print() const override;  // DictionaryDump

    // Operations in slot order.
    virtual ObjectBase* ValueAt(std::uint32_t index) const;  // null beyond the count
    virtual ObjectBase* Find(const ObjectBase* key) const;
    ObjectBase* FindText(const char* text) const override;
    virtual ObjectBase* SetValueAt(std::uint32_t index, ObjectBase* value);
    // → the previous value of an existing key, else null. *outIndex is the entry's index, and 0 when
    // nothing was added (a null key, or memory ran out: the value stays the caller's); a caller that must
    // know whether the value went in passes outIndex.
    virtual ObjectBase* Add(const ObjectBase* key, ObjectBase* value, std::uint32_t* outIndex);
    ObjectBase* AddText(const char* text, ObjectBase* value, std::uint32_t* outIndex) override;
    virtual int RenameAt(std::uint32_t index, ObjectBase* newKey);
    virtual int RenameAtText(std::uint32_t index, const char* newText);
    virtual int Rename(const ObjectBase* oldKey, ObjectBase* newKey);
    virtual int RenameText(const char* oldText, const char* newText);
    virtual ObjectBase* RemoveAt(std::uint32_t index);
    virtual ObjectBase* Remove(const ObjectBase* key);
    ObjectBase* RemoveText(const char* text) override;
    virtual int Contains(const ObjectBase* key) const;
    virtual int ContainsText(const char* text) const;
    virtual std::uint32_t FindIndex(const ObjectBase* key) const;
    virtual std::uint32_t FindIndexText(const char* text) const;
    virtual std::uint32_t Capacity() const;
    DictionaryIter* MakeIterator(int mode) override;
    virtual int IsOwning() const;
    virtual int IsIndexed() const;
    virtual DictionaryIter* InitIterator(void* storage, int mode);
    virtual ObjectBase* KeyAt(std::uint32_t index) const;  // null beyond the count
    virtual int HasValueAt(std::uint32_t index) const;
    virtual std::uint32_t Count() const;
    virtual void MakeIndexed(int force);
    virtual int SetAt(const ObjectBase* key, std::uint32_t index, ObjectBase* value);
    virtual int SetAtText(const char* text, std::uint32_t index, ObjectBase* value);

    // Empties this dictionary and copies the other's entries. Nothing for null, self or a non-dictionary
    // (0); when the owning flags differ nothing changes and the other's owning flag is returned; else 0.
    int Assign(const ObjectBase* other);

    SkipListMap* Index() const { return index_; }
    DictSlotStore* Store() const { return store_; }
    ListCollection* Iterators() const { return iterators_; }

private:
    friend class DictionaryIter;
    void Construct(std::uint32_t initialCapacity, int owning, int indexed);
    // Copies the other's entries into the same slots (clones of keys, of values when owning).
    void CopyEntries(const Dictionary* other);
    // Moves live key-order iterators standing on node `from` to the node holding key (after the index
    // replaced the node).
    void RepositionIterators(SkipListNode* from, const ObjectBase* key);
    // A slot that keeps a key but no value (invisible) gives the key up before the slot is reused.
    void ClearStaleKey(std::uint32_t index);
    // Enters a key clone in the index for slot index and returns the key object the slot keeps: the
    // clone, or the index's own equal key when it already had one (the clone is then deleted).
    ObjectBase* IndexKeyFor(ObjectBase* clone, std::uint32_t index);
    int RenameIndex(std::uint32_t index, const ObjectBase* oldKey, ObjectBase* newKey);

    SkipListMap* index_ = nullptr;
    DictSlotStore* store_ = nullptr;
    ListCollection* iterators_ = nullptr;
};

// The dictionary class registers as FoundationDictionary (the object model has its own dictionary class).
extern ClassDescriptor* g_FoundationDictionaryClassDesc;
ClassDescriptor* FoundationDictionaryClassRegister();
ClassDescriptor* FoundationDictionaryClassDesc();
ObjectBase* FoundationDictionaryFactory();
template <>
struct ClassTraits<Dictionary> {
    static ClassDescriptor* Desc() { return g_FoundationDictionaryClassDesc; }
};

// Construction.
Dictionary* DictionaryNew(std::uint32_t initialCapacity, int owning, int indexed);
Dictionary* DictionaryNew(int indexed);
inline void DictionaryDelete(Dictionary* d) {
    delete d;
}

// Part-named forms of the operations.
inline ObjectBase* DictionaryValueAt(const Dictionary* d, std::uint32_t index) {
    return d->ValueAt(index);
}
inline ObjectBase* DictionaryKeyAt(const Dictionary* d, std::uint32_t index) {
    return d->KeyAt(index);
}
inline int DictionaryHasValueAt(const Dictionary* d, std::uint32_t index) {
    return d->HasValueAt(index);
}
inline ObjectBase* DictionaryFind(const Dictionary* d, const ObjectBase* key) {
    return d->Find(key);
}
inline ObjectBase* DictionaryFindText(const Dictionary* d, const char* text) {
    return d->FindText(text);
}
inline std::uint32_t DictionaryFindIndex(const Dictionary* d, const ObjectBase* key) {
    return d->FindIndex(key);
}
inline std::uint32_t DictionaryFindIndexText(const Dictionary* d, const char* text) {
    return d->FindIndexText(text);
}
inline int DictionaryContains(const Dictionary* d, const ObjectBase* key) {
    return d->Contains(key);
}
inline int DictionaryContainsText(const Dictionary* d, const char* text) {
    return d->ContainsText(text);
}
inline std::uint32_t DictionaryCount(const Dictionary* d) {
    return d->Count();
}
inline std::uint32_t DictionaryCapacity(const Dictionary* d) {
    return d->Capacity();
}
inline int DictionaryIsOwning(const Dictionary* d) {
    return d->IsOwning();
}
inline int DictionaryIsIndexed(const Dictionary* d) {
    return d->IsIndexed();
}
inline ObjectBase* DictionarySetValueAt(Dictionary* d, std::uint32_t index, ObjectBase* value) {
    return d->SetValueAt(index, value);
}
inline ObjectBase* DictionaryAdd(Dictionary* d, const ObjectBase* key, ObjectBase* value,
                                 std::uint32_t* outIndex) {
    return d->Add(key, value, outIndex);
}
inline ObjectBase* DictionaryAddText(Dictionary* d, const char* text, ObjectBase* value,
                                     std::uint32_t* outIndex) {
    return d->AddText(text, value, outIndex);
}
inline int DictionarySetAt(Dictionary* d, const ObjectBase* key, std::uint32_t index, ObjectBase* value) {
    return d->SetAt(key, index, value);
}
inline int DictionarySetAtText(Dictionary* d, const char* text, std::uint32_t index, ObjectBase* value) {
    return d->SetAtText(text, index, value);
}
inline ObjectBase* DictionaryRemove(Dictionary* d, const ObjectBase* key) {
    return d->Remove(key);
}
inline ObjectBase* DictionaryRemoveText(Dictionary* d, const char* text) {
    return d->RemoveText(text);
}
inline ObjectBase* DictionaryRemoveAt(Dictionary* d, std::uint32_t index) {
    return d->RemoveAt(index);
}
inline int DictionaryRename(Dictionary* d, const ObjectBase* oldKey, ObjectBase* newKey) {
    return d->Rename(oldKey, newKey);
}
inline int DictionaryRenameText(Dictionary* d, const char* oldText, const char* newText) {
    return d->RenameText(oldText, newText);
}
inline int DictionaryRenameAt(Dictionary* d, std::uint32_t index, ObjectBase* newKey) {
    return d->RenameAt(index, newKey);
}
inline int DictionaryRenameAtText(Dictionary* d, std::uint32_t index, const char* newText) {
    return d->RenameAtText(index, newText);
}
inline void DictionaryMakeIndexed(Dictionary* d, int force) {
    d->MakeIndexed(force);
}
inline ObjectBase* DictionaryClone(const Dictionary* d) {
    return d->Clone();
}
inline int DictionaryEquals(const Dictionary* d, const ObjectBase* other) {
    return d->Equals(other);
}
inline int DictionaryAssign(Dictionary* d, const ObjectBase* other) {
    return d->Assign(other);
}
inline void DictionaryDump(const Dictionary* d) {
    d->Print();
}
inline DictionaryIter* DictionaryMakeIterator(Dictionary* d, int mode) {
    return d->MakeIterator(mode);
}
// Constructs an iterator in caller storage (at least sizeof(DictionaryIter), suitably aligned), not
// entered in the live list; the caller ends it with its destructor (it->~DictionaryIter()).
inline DictionaryIter* DictionaryInitIterator(Dictionary* d, void* storage, int mode) {
    return d->InitIterator(storage, mode);
}

}  // namespace drafter
