/*
 * Maps key objects to value objects through an array of slots numbered from 1, where a slot
 * without a value counts as empty even if it still holds a key. An optional skip list maps keys to
 * slot numbers; without it a lookup walks the slots. Keys belong to the store when there is no
 * index, otherwise to the index, whose key object the slot merely points to. Iterators made by
 * MakeIterator are listed in the dictionary, which moves them on before an entry is removed and
 * detaches them when it is destroyed. Changes to an entry must keep slot, index and listed
 * iterators in step.
 */
#include "foundation/dictionary.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/char_class.h"
#include "foundation/fatal.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/registry_names.h"
#include "foundation/text_string.h"

namespace drafter {

// Report formats of the slot store.
const char* const kDictResizeFormat = "Dictionary: cannot resize from %u to %u slots";
const char* const kDictBadSlotFormat = "Dictionary: slot %u is not in use (used count %u)";

ClassDescriptor* g_FoundationDictionaryClassDesc = nullptr;

// A dictionary is always a service directory: registering the dictionary class registers the directory
// interface first (nothing when the foundation family already did).
ClassDescriptor* FoundationDictionaryClassRegister() {
    ServiceDirectoryClassRegister();
    return ClassRegisterInto(&g_FoundationDictionaryClassDesc, kFoundationDictionaryClassName,
                             kServiceDirectoryClassName, 0, &FoundationDictionaryFactory, nullptr, nullptr);
}
ClassDescriptor* FoundationDictionaryClassDesc() {
    return g_FoundationDictionaryClassDesc;
}
ObjectBase* FoundationDictionaryFactory() {
    return new Dictionary(0);
}
ClassDescriptor* Dictionary::ClassDesc() const {
    return g_FoundationDictionaryClassDesc;
}

DRAFTER_DEFINE_CLASS(ArrayIter, "ArrayIter", kRootClassName)
DRAFTER_DEFINE_CLASS(DictionaryIter, "DictionaryIter", kRootClassName)

namespace {

// Drops one slot: its value (owning) and its key (when the store owns keys) are deleted; cleared.
void DropSlot(DictSlotStore* store, DictSlot* slot) {
    if (store->owning) delete slot->value;
    if (store->ownsKeys) delete slot->key;
    slot->key = nullptr;
    slot->value = nullptr;
}

void PrintObject(const ObjectBase* object) {
    if (object)
        object->Print();
    else
        ErrorLogf("(null)");
}

}  // namespace

// ---- DictSlotStore --------------------------------------------------------------------------------

void DictSlotStoreInit(DictSlotStore* store, std::uint32_t capacity, int owning) {
    store->slots = nullptr;
    store->capacity = 0;
    store->count = 0;
    store->owning = owning ? 1 : 0;
    store->ownsKeys = 0;
    DictSlotStoreResize(store, capacity);
}

void DictSlotStoreResize(DictSlotStore* store, std::uint32_t n) {
    if (n == 0) {
        if (store->slots) {
            for (std::uint32_t i = 0; i < store->capacity; ++i) DropSlot(store, &store->slots[i]);
            MemFree(store->slots);
        }
        store->slots = nullptr;
        store->capacity = 0;
        store->count = 0;
        return;
    }
    if (n == store->capacity && store->slots) return;
    if (!store->slots) {
        auto* slots = static_cast<DictSlot*>(MemAllocElements(n, sizeof(DictSlot)));
        if (!slots) OutOfMemory(static_cast<std::size_t>(n) * sizeof(DictSlot));  // no status to answer
        store->slots = slots;
        store->capacity = n;
        return;
    }
    if (n < store->capacity) {
        // The slots to be cut off are dropped while the array still has them. From capacity 8 and
        // count 7 to n = 4, slots 5 to 8 are cleared and the recount walks down from 7 to 4 or
        // lower.
        for (std::uint32_t i = n; i < store->capacity; ++i) DropSlot(store, &store->slots[i]);
        if (store->count > n) DictSlotStoreRecount(store);
    }
    auto* slots =
        static_cast<DictSlot*>(MemResize(store->slots, static_cast<std::size_t>(n) * sizeof(DictSlot)));
    if (!slots) FatalReport(kDictResizeFormat, store->capacity, n);
    for (std::uint32_t i = store->capacity; i < n; ++i) slots[i] = DictSlot{};
    store->slots = slots;
    store->capacity = n;
}

void DictSlotStoreGrow(DictSlotStore* store, std::uint32_t index) {
    constexpr std::uint64_t kMax = 0xFFFFFFFFu;
    // The new size is the largest of index times the growth factor, the capacity plus the minimum
    // step, and index itself, capped at the 32-bit maximum. Working in 64 bits keeps a capacity
    // near that maximum from wrapping round to a small one.
    auto wanted = static_cast<std::uint64_t>(static_cast<double>(index) * kDictGrowthFactor);
    if (wanted <= store->capacity) return;
    wanted = std::max<std::uint64_t>(wanted, static_cast<std::uint64_t>(store->capacity) + kDictMinGrowth);
    wanted = std::max<std::uint64_t>(wanted, index);
    DictSlotStoreResize(store, static_cast<std::uint32_t>(std::min(wanted, kMax)));
}

// Lowers the used count to the last slot holding a value; it never raises it. With values in slots
// 1, 2 and 5, emptying slot 5 takes the count from 5 to 2, as 3 and 4 are passed over. Keys in
// slots above the new count are not touched here.
void DictSlotStoreRecount(DictSlotStore* store) {
    std::uint32_t i = std::min(store->count, store->capacity);
    while (i > 0 && !store->slots[i - 1].value) --i;
    store->count = i;
}

// Puts a key and value in a slot from 1 up, growing the array if needed; slots skipped on the way
// stay empty. Answers the displaced value when the store does not own values; an owning store
// deletes it and answers null.
ObjectBase* DictionarySlotSet(DictSlotStore* store, std::uint32_t index, ObjectBase* key, ObjectBase* value) {
    if (index == 0) FatalReport(kDictBadSlotFormat, index, store->count);
    if (index > store->capacity) DictSlotStoreGrow(store, index);
    store->count = std::max(store->count, index);
    DictSlot* slot = &store->slots[index - 1];
    ObjectBase* oldKey = slot->key;
    ObjectBase* old = slot->value;
    slot->key = key;
    slot->value = value;
    // Setting the same key or value object again must not delete it, hence the comparisons with
    // the new pointers.
    if (store->ownsKeys && oldKey && oldKey != key) delete oldKey;
    if (store->owning && old) {
        if (old != value) delete old;
        return nullptr;
    }
    return old;
}

std::uint32_t DictSlotStoreAppend(DictSlotStore* store, ObjectBase* key, ObjectBase* value) {
    std::uint32_t index = store->count + 1;
    DictionarySlotSet(store, index, key, value);
    return index;
}

// Empties the value only; the key stays in the slot and Dictionary::Remove clears it afterwards.
// Null is the answer for an empty slot, for an index out of range, and after an owning store has
// deleted the value.
ObjectBase* DictSlotStoreTakeValue(DictSlotStore* store, std::uint32_t index) {
    if (index == 0 || index > store->capacity) return nullptr;
    ObjectBase* value = store->slots[index - 1].value;
    store->slots[index - 1].value = nullptr;
    if (index == store->count) DictSlotStoreRecount(store);
    if (store->owning) {
        delete value;
        return nullptr;
    }
    return value;
}

// A null value hides the entry but leaves its key and the used count as they are. Unlike in the
// read functions, an index outside the used count is a fatal report.
ObjectBase* DictSlotStoreSetValue(DictSlotStore* store, std::uint32_t index, ObjectBase* value) {
    if (index == 0 || index > store->count) FatalReport(kDictBadSlotFormat, index, store->count);
    DictSlot* slot = &store->slots[index - 1];
    ObjectBase* old = slot->value;
    slot->value = value;
    if (store->owning && old) {
        if (old != value) delete old;
        return nullptr;
    }
    return old;
}

// Does not delete the old key, even in a store that owns keys. In RenameIndex the old key has
// already been freed, so the pointer answered there must not be followed.
ObjectBase* DictSlotStoreSetKey(DictSlotStore* store, std::uint32_t index, ObjectBase* key) {
    if (index == 0 || index > store->count) FatalReport(kDictBadSlotFormat, index, store->count);
    ObjectBase* old = store->slots[index - 1].key;
    store->slots[index - 1].key = key;
    return old;
}

ObjectBase* DictSlotStoreValueAt(const DictSlotStore* store, std::uint32_t index) {
    if (index == 0 || index > store->count) return nullptr;
    return store->slots[index - 1].value;
}

ObjectBase* DictSlotStoreKeyAt(const DictSlotStore* store, std::uint32_t index) {
    if (index == 0 || index > store->count) return nullptr;
    return store->slots[index - 1].key;
}

int DictSlotStoreHasValue(const DictSlotStore* store, std::uint32_t index) {
    if (index == 0 || index > store->capacity) return 0;
    return store->slots[index - 1].value ? 1 : 0;
}

std::uint32_t DictSlotStoreValueCount(const DictSlotStore* store) {
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < store->count; ++i) {
        if (store->slots[i].value) ++n;
    }
    return n;
}

void DictSlotStoreDump(const DictSlotStore* store) {
    ErrorLogf("slots: capacity %u, used count %u, %s\n", store->capacity, store->count,
              store->owning ? "owning" : "not owning");
    for (std::uint32_t i = 0; i < store->count; ++i) {
        const DictSlot& slot = store->slots[i];
        if (!slot.value) continue;
        ErrorLogf("  %u: ", i + 1);
        PrintObject(slot.key);
        ErrorLogf(" = ");
        PrintObject(slot.value);
        ErrorLogf("\n");
    }
}

// ---- ArrayIter ------------------------------------------------------------------------------------

ArrayIter::ArrayIter(const DictSlotStore* s) : store(s) {
    Begin();
}

int ArrayIter::Begin() {
    index = 0;
    return Next();
}

int ArrayIter::Valid() const {
    return store && index >= 1 && index <= store->count ? 1 : 0;
}

int ArrayIter::Next() {
    if (!store || index > store->count) return 0;
    do {
        ++index;
    } while (index <= store->count && !store->slots[index - 1].value);
    return Valid();
}

std::uint32_t ArrayIter::Index() const {
    return Valid() ? index : 0;
}
ObjectBase* ArrayIter::Item() const {
    return Valid() ? store->slots[index - 1].key : nullptr;
}
ObjectBase* ArrayIter::Entry() const {
    return Valid() ? store->slots[index - 1].value : nullptr;
}

// ---- DictionaryIter -------------------------------------------------------------------------------

DictionaryIter::DictionaryIter(Dictionary* dictionary, int mode) : dictionary_(dictionary) {
    if (!dictionary) return;
    // Key order needs the skip list; asked of a dictionary without index it falls back to slot
    // order. Just one of keyPos_ and slotPos_ is made, and the methods below tell the mode by
    // which one is set.
    mode_ = (mode == kDictIterKeyOrder && dictionary->index_) ? kDictIterKeyOrder : kDictIterSlotOrder;
    if (mode_ == kDictIterKeyOrder)
        keyPos_ = new SkipListIter(dictionary->index_);
    else
        slotPos_ = new ArrayIter(dictionary->store_);
    if (!keyPos_ && !slotPos_) dictionary_ = nullptr;  // no memory for the position: past the end
}

DictionaryIter::~DictionaryIter() {
    Detach();
    delete keyPos_;
    delete slotPos_;
}

// Cuts the link for good: from here on the iterator reads as past the end, and its destructor no
// longer reaches for the dictionary.
void DictionaryIter::Detach() {
    if (!dictionary_) return;
    Dictionary* d = dictionary_;
    dictionary_ = nullptr;
    if (d->iterators_) d->iterators_->Remove(this);
}

int DictionaryIter::Valid() const {
    if (!dictionary_) return 0;
    return keyPos_ ? keyPos_->Valid() : (slotPos_ ? slotPos_->Valid() : 0);
}

void DictionaryIter::Step() {
    if (!dictionary_) return;
    int valid = keyPos_ ? keyPos_->Next() : slotPos_->Next();
    if (!valid) Detach();
}

int DictionaryIter::Next() {
    if (pendingStep_) {
        pendingStep_ = 0;
        return 1;
    }
    Step();
    return Valid();
}

ObjectBase* DictionaryIter::Value() const {
    if (!Valid()) return nullptr;
    // The skip list stores slot numbers, not values, so key order takes a second step through the
    // slot array.
    if (keyPos_) return dictionary_->ValueAt(keyPos_->Value());
    return slotPos_->Entry();
}

ObjectBase* DictionaryIter::Key() const {
    if (!Valid()) return nullptr;
    return keyPos_ ? keyPos_->Key() : slotPos_->Item();
}

std::uint32_t DictionaryIter::Index() const {
    if (!Valid()) return 0;
    return keyPos_ ? keyPos_->Value() : slotPos_->Index();
}

void DictionaryIter::Print() const {
    if (!Valid()) {
        ErrorLogf("DictionaryIter: past the end\n");
        return;
    }
    ErrorLogf("DictionaryIter: %u: ", Index());
    PrintObject(Key());
    ErrorLogf(" = ");
    PrintObject(Value());
    ErrorLogf("\n");
}

// ---- Dictionary -----------------------------------------------------------------------------------

Dictionary::Dictionary(int indexed) {
    Construct(0, 0, indexed);
}

Dictionary::Dictionary(std::uint32_t initialCapacity, int owning, int indexed) {
    Construct(initialCapacity, owning, indexed);
}

void Dictionary::Construct(std::uint32_t initialCapacity, int owning, int indexed) {
    store_ = static_cast<DictSlotStore*>(MemAllocObject(sizeof(DictSlotStore)));
    if (!store_) OutOfMemory(sizeof(DictSlotStore));
    new (store_) DictSlotStore();
    DictSlotStoreInit(store_, initialCapacity, owning);
    if (indexed) {
        index_ = SkipListMapNew();
        if (!index_) OutOfMemory(sizeof(SkipListMap));
    }
    // Without index the store owns the key clones it is given.
    store_->ownsKeys = index_ ? 0 : 1;
    iterators_ = ListCollectionNew();
    if (!iterators_) OutOfMemory(sizeof(ListCollection));
}

Dictionary::~Dictionary() {
    // Detach takes the iterator out of this list, which is what ends the loop. The iterators
    // themselves are not deleted: their holders may still query them and find them past the end.
    while (iterators_->Count() != 0) {
        auto* it = static_cast<DictionaryIter*>(iterators_->List()->FirstValue());
        if (it) {
            it->Detach();
        } else {
            iterators_->List()->RemoveFirst();
        }
    }
    delete iterators_;
    iterators_ = nullptr;
    if (index_) SkipListMapDelete(index_);
    index_ = nullptr;
    // In an indexed dictionary the slots' key pointers may be dead by now; with ownsKeys 0 they
    // are cleared without being followed, and only owned values are deleted.
    DictSlotStoreResize(store_, 0);
    MemFreeObject(store_);
    store_ = nullptr;
}

// Prepares a slot for a new entry by removing a key whose value is null, as SetValueAt with null
// leaves behind. Otherwise an index would keep mapping the old key to the slot, and a lookup of it
// would find the new entry's value.
void Dictionary::ClearStaleKey(std::uint32_t index) {
    if (index == 0 || index > store_->capacity) return;
    DictSlot* slot = &store_->slots[index - 1];
    if (!slot->key || slot->value) return;
    ObjectBase* key = slot->key;
    slot->key = nullptr;
    if (index_) {
        // The index still maps the invisible key to this slot: take it out (this frees the key).
        if (SkipListMapGet(index_, key) == index) SkipListMapRemove(index_, key);
    } else if (store_->ownsKeys) {
        delete key;
    }
}

// Enters the key in the index and answers the key object the slot must point to: the clone if the
// index took it, the index's own equal key if there was one, or null if neither is there. The
// clone is deleted in the last two cases, so a caller must go on with the answer, not its old
// pointer.
ObjectBase* Dictionary::IndexKeyFor(ObjectBase* clone, std::uint32_t index) {
    if (!index_) return clone;
    std::uint32_t before = index_->count;
    SkipListMapInsert(index_, clone, index);
    if (index_->count != before) return clone;
    // The index already holds an equal key (now pointing at this slot) and did not take the clone: the
    // slot shares the index's key object instead.
    SkipListNode* node = SkipListMapFindNode(index_, clone);
    delete clone;
    return node ? node->key : nullptr;
}

ObjectBase* Dictionary::ValueAt(std::uint32_t index) const {
    return DictSlotStoreValueAt(store_, index);
}

ObjectBase* Dictionary::KeyAt(std::uint32_t index) const {
    return DictSlotStoreKeyAt(store_, index);
}

int Dictionary::HasValueAt(std::uint32_t index) const {
    return DictSlotStoreHasValue(store_, index);
}

// The two ways differ for an entry whose value is null: the index still answers its slot, while
// the walk passes over it and answers 0. A null key also answers 0, which is not a slot number.
std::uint32_t Dictionary::FindIndex(const ObjectBase* key) const {
    if (!key) return 0;
    if (index_) return SkipListMapGet(index_, key);
    for (std::uint32_t i = 1; i <= store_->count; ++i) {
        const DictSlot& slot = store_->slots[i - 1];
        if (slot.value && key->Equals(slot.key)) return i;
    }
    return 0;
}

namespace dictionary_detail {
// Whether a key made from text holds all of it (its buffer could be allocated).
bool DictionaryKeyHolds(const TextString& key, const char* text) {
    return !text || key.Length() == std::strlen(text);
}
}  // namespace dictionary_detail
using dictionary_detail::DictionaryKeyHolds;

std::uint32_t Dictionary::FindIndexText(const char* text) const {
    TextString key(text);
    return FindIndex(&key);
}

ObjectBase* Dictionary::Find(const ObjectBase* key) const {
    return ValueAt(FindIndex(key));
}

ObjectBase* Dictionary::FindText(const char* text) const {
    TextString key(text);
    if (DictionaryKeyHolds(key, text)) return Find(&key);
    // No memory for the key: the text keys are compared slot by slot as the key's Equals would (a
    // destructor that unregisters itself must still find its entry).
    for (std::uint32_t i = 1; i <= store_->count; ++i) {
        const TextString* slotKey = KindCast<TextString>(store_->slots[i - 1].key);
        if (slotKey && slotKey->Length() != 0 && text && *text && StrEqualNoCase(slotKey->Text(), text) == 0)
            return store_->slots[i - 1].value;
    }
    return nullptr;
}

int Dictionary::Contains(const ObjectBase* key) const {
    if (!key) return 0;
    if (index_) return SkipListMapContains(index_, key);
    return FindIndex(key) != 0 ? 1 : 0;
}

int Dictionary::ContainsText(const char* text) const {
    TextString key(text);
    return Contains(&key);
}

std::uint32_t Dictionary::Count() const {
    // An indexed dictionary counts keys, including those whose value is null; without index only
    // slots with a value count.
    return index_ ? index_->count : DictSlotStoreValueCount(store_);
}

std::uint32_t Dictionary::Capacity() const {
    return store_->capacity;
}

int Dictionary::IsOwning() const {
    return store_->owning;
}

int Dictionary::IsIndexed() const {
    return index_ ? 1 : 0;
}

ObjectBase* Dictionary::SetValueAt(std::uint32_t index, ObjectBase* value) {
    return DictSlotStoreSetValue(store_, index, value);
}

// A key already present keeps its slot and gets the new value; the displaced value is answered, or
// deleted if the store owns values. A new key is cloned into the slot after the used count, so the
// caller keeps its own key object. Null is answered for a new entry and for a failure alike;
// outIndex tells them apart, being 0 on failure.
ObjectBase* Dictionary::Add(const ObjectBase* key, ObjectBase* value, std::uint32_t* outIndex) {
    if (outIndex) *outIndex = 0;
    if (!key) return nullptr;
    std::uint32_t found = FindIndex(key);
    if (found != 0) {
        if (outIndex) *outIndex = found;
        if (found <= store_->count) return SetValueAt(found, value);
        // An indexed key whose slot fell past the used count (its value was null): set it in place.
        return DictionarySlotSet(store_, found, store_->slots[found - 1].key, value);
    }
    ObjectBase* clone = key->Clone();
    if (!clone) return nullptr;
    if (KindCast<TextString>(key) && !clone->Equals(key)) {
        delete clone;
        return nullptr;
    }
    std::uint32_t index = store_->count + 1;
    ClearStaleKey(index);
    DictSlotStoreAppend(store_, clone, value);
    if (index_) {
        store_->slots[index - 1].key = IndexKeyFor(clone, index);
        if (!store_->slots[index - 1].key) {
            // The index could not take the key (memory ran out): the slot is left empty, the value
            // stays the caller's and the index answered is 0, so that the caller can tell.
            DictionarySlotSet(store_, index, nullptr, nullptr);
            // Clearing the slot left the used count at index, so it is lowered again: a failed add
            // to slot 4 brings it back to 3 if slot 3 has a value.
            DictSlotStoreRecount(store_);
            return nullptr;
        }
    }
    if (outIndex) *outIndex = index;
    return nullptr;
}

ObjectBase* Dictionary::AddText(const char* text, ObjectBase* value, std::uint32_t* outIndex) {
    if (outIndex) *outIndex = 0;
    TextString key(text);
    // A key that could not hold its text (memory ran out) would enter the value under an empty name.
    if (!DictionaryKeyHolds(key, text)) return nullptr;
    return Add(&key, value, outIndex);
}

// Enters a clone of the key in the slot the caller names and answers 1, or 0 if the key is null or
// cannot be copied or indexed. A value displaced from the slot is not answered: an owning store
// deletes it, and otherwise the caller must hold it already.
int Dictionary::SetAt(const ObjectBase* key, std::uint32_t index, ObjectBase* value) {
    if (!key) return 0;
    if (index == 0) FatalReport(kDictBadSlotFormat, index, store_->count);
    ObjectBase* clone = key->Clone();
    if (!clone) return 0;
    // A text key whose copy could not get memory for its text would stand as an empty name.
    if (KindCast<TextString>(key) && !clone->Equals(key)) {
        delete clone;
        return 0;
    }
    ClearStaleKey(index);
    DictionarySlotSet(store_, index, clone, value);
    if (index_) {
        store_->slots[index - 1].key = IndexKeyFor(clone, index);
        if (!store_->slots[index - 1].key) {
            // The index could not take the key (memory ran out): the slot is left empty and the value
            // stays the caller's.
            DictionarySlotSet(store_, index, nullptr, nullptr);
            return 0;
        }
    }
    return 1;
}

int Dictionary::SetAtText(const char* text, std::uint32_t index, ObjectBase* value) {
    TextString key(text);
    if (!DictionaryKeyHolds(key, text)) return 0;
    return SetAt(&key, index, value);
}

// Answers the removed value if the store does not own values. An owning store deletes it and
// answers null, the same as for a key that is not found.
ObjectBase* Dictionary::Remove(const ObjectBase* key) {
    if (!key) return nullptr;
    // Live iterators standing on the entry move on before it disappears. An iterator that runs off the
    // end leaves the list, so the next node is taken first.
    for (ListNode* n = iterators_->List()->First(); n;) {
        ListNode* next = n->next;
        DictionaryIter* it = KindCast<DictionaryIter>(n->value);
        if (it && it->Valid()) {
            ObjectBase* current = it->Key();
            if (current && current->Equals(key)) it->Step();
        }
        n = next;
    }
    // The slot must be found while its value is still set, as the unindexed walk ignores slots
    // without one. With an index, this call both finds the slot and frees the stored key.
    std::uint32_t index = index_ ? SkipListMapRemove(index_, key) : FindIndex(key);
    // `key` may be the stored key, which is freed from here on.
    if (index == 0) return nullptr;
    ObjectBase* value = DictSlotStoreTakeValue(store_, index);
    if (index <= store_->capacity) {
        DictSlot* slot = &store_->slots[index - 1];
        // In an indexed dictionary the key is already gone, so the pointer is cleared without
        // being used.
        if (store_->ownsKeys) delete slot->key;
        slot->key = nullptr;
    }
    return value;
}

ObjectBase* Dictionary::RemoveText(const char* text) {
    TextString key(text);
    return Remove(&key);
}

ObjectBase* Dictionary::RemoveAt(std::uint32_t index) {
    ObjectBase* key = KeyAt(index);
    return key ? Remove(key) : nullptr;
}

// Gives the entry in slot index a new key while value and slot stay as they are. On 1 the
// dictionary has taken over newKey; on 0 it still belongs to the caller, which is why RenameText
// and RenameAtText delete it then. Without an index nothing is renamed.
int Dictionary::RenameIndex(std::uint32_t index, const ObjectBase* oldKey, ObjectBase* newKey) {
    if (!index_ || index == 0 || index > store_->count || !newKey) return 0;
    // A new key that already names another entry is refused.
    std::uint32_t other = SkipListMapGet(index_, newKey);
    // The entry's own slot is allowed, so a text key can be renamed to one differing only in case.
    if (other != 0 && other != index) return 0;
    // After the removal this node serves only as an address to recognise iterators that stood on
    // it; it is not read again.
    SkipListNode* oldNode = SkipListMapFindNode(index_, oldKey);
    if (!oldNode) return 0;
    SkipListMapRemove(index_, oldKey);  // frees the stored key (possibly oldKey itself)
    // The old key has to be out first: if the new key equals it, an insert would find it present
    // and not take newKey.
    SkipListMapInsert(index_, newKey, index);
    DictSlotStoreSetKey(store_, index, newKey);
    RepositionIterators(oldNode, newKey);
    return 1;
}

int Dictionary::Rename(const ObjectBase* oldKey, ObjectBase* newKey) {
    if (!index_ || !oldKey) return 0;
    return RenameIndex(SkipListMapGet(index_, oldKey), oldKey, newKey);
}

int Dictionary::RenameText(const char* oldText, const char* newText) {
    TextString oldKey(oldText);
    auto* newKey = new TextString(newText);
    if (!newKey) return 0;
    if (!DictionaryKeyHolds(*newKey, newText)) {
        delete newKey;
        return 0;
    }
    int done = Rename(&oldKey, newKey);
    if (!done) delete newKey;
    return done;
}

int Dictionary::RenameAt(std::uint32_t index, ObjectBase* newKey) {
    ObjectBase* key = KeyAt(index);
    if (!key || !index_) return 0;
    return RenameIndex(index, key, newKey);
}

int Dictionary::RenameAtText(std::uint32_t index, const char* newText) {
    auto* newKey = new TextString(newText);
    if (!newKey) return 0;
    if (!DictionaryKeyHolds(*newKey, newText)) {
        delete newKey;
        return 0;
    }
    int done = RenameAt(index, newKey);
    if (!done) delete newKey;
    return done;
}

void Dictionary::RepositionIterators(SkipListNode* from, const ObjectBase* key) {
    SkipListNode* to = SkipListMapFindNode(index_, key);
    for (ListNode* n = iterators_->List()->First(); n; n = n->next) {
        DictionaryIter* it = KindCast<DictionaryIter>(n->value);
        // Only key-order iterators hold a node; slot-order ones stay right because a rename keeps
        // the slot.
        if (it && it->keyPos_ && it->keyPos_->node == from) it->keyPos_->node = to;
    }
}

void Dictionary::MakeIndexed(int force) {
    if (!index_) {
        index_ = SkipListMapNew();
        if (!index_) OutOfMemory(sizeof(SkipListMap));
        store_->ownsKeys = 0;
        // The walk covers the whole capacity because slots above the used count can still hold
        // keys.
        for (std::uint32_t i = 1; i <= store_->capacity; ++i) {
            DictSlot* slot = &store_->slots[i - 1];
            if (!slot->key) continue;
            if (!slot->value) {
                // An invisible slot's key belonged to the store; nobody would free it now.
                delete slot->key;
                slot->key = nullptr;
                continue;
            }
            // Equal keys in two slots end up as one: if slots 2 and 5 hold equal names, the index
            // finishes at slot 5, and slot 5 points to the key object taken from slot 2.
            slot->key = IndexKeyFor(slot->key, i);
        }
    }
    // A rebuild makes every node new: live key-order iterators move to the new node of their key.
    std::vector<std::pair<DictionaryIter*, ObjectBase*>> standing;
    for (ListNode* n = iterators_->List()->First(); n; n = n->next) {
        DictionaryIter* it = KindCast<DictionaryIter>(n->value);
        // The key is noted now because the old nodes cannot be read after the rebuild; slot-order
        // iterators need nothing.
        if (it && it->keyPos_ && it->keyPos_->node) standing.emplace_back(it, it->keyPos_->node->key);
    }
    if (!SkipListMapRebuild(index_, force)) return;
    for (auto& [it, key] : standing) {
        it->keyPos_->node = SkipListMapFindNode(index_, key);
        it->keyPos_->map = index_;
    }
}

DictionaryIter* Dictionary::MakeIterator(int mode) {
    auto* it = new DictionaryIter(this, mode);
    if (!it) return nullptr;
    // An iterator that could not be listed would miss removals and the dictionary's destruction,
    // so it is cut off and reads as past the end.
    if (it->dictionary_ && !iterators_->Add(it)) it->dictionary_ = nullptr;
    return it;
}

DictionaryIter* Dictionary::InitIterator(void* storage, int mode) {
    // Built in the caller's memory and not entered in iterators_: Remove does not move it on and
    // ~Dictionary does not detach it, so it must end before the dictionary. The caller ends it by
    // calling the destructor, not delete.
    return new (storage) DictionaryIter(this, mode);
}

// Entries keep their slot numbers, gaps included. Keys are cloned; values are cloned only if this
// store owns values, otherwise both dictionaries point to the same objects. An entry whose value
// cannot be cloned is left out.
void Dictionary::CopyEntries(const Dictionary* other) {
    const DictSlotStore* from = other->store_;
    for (std::uint32_t i = 1; i <= from->count; ++i) {
        const DictSlot& slot = from->slots[i - 1];
        if (!slot.value) continue;
        ObjectBase* key = slot.key ? slot.key->Clone() : nullptr;
        ObjectBase* value = store_->owning ? slot.value->Clone() : slot.value;
        if (!value) {
            delete key;
            continue;
        }
        ClearStaleKey(i);
        DictionarySlotSet(store_, i, key, value);
        if (index_ && key) store_->slots[i - 1].key = IndexKeyFor(key, i);
    }
}

ObjectBase* Dictionary::Clone() const {
    auto* copy = new Dictionary(store_->capacity, store_->owning, index_ ? 1 : 0);
    if (!copy) return nullptr;
    copy->CopyEntries(this);
    return copy;
}

int Dictionary::Assign(const ObjectBase* other) {
    const Dictionary* d = KindCast<Dictionary>(other);
    if (!d || d == this) return 0;
    if (d->store_->owning != store_->owning) return d->store_->owning;
    // The count is read anew each turn but drops only when the last used slot is emptied: with
    // values in 1 and 3 it stays 3 through slots 1 and 2 and falls to 0 at slot 3.
    for (std::uint32_t i = 1; i <= store_->count; ++i) RemoveAt(i);
    CopyEntries(d);
    return 0;
}

ObjectBase* Dictionary::CopyFrom(const ObjectBase* other) {
    Assign(other);
    return this;
}

int Dictionary::Equals(const ObjectBase* other) const {
    const Dictionary* d = KindCast<Dictionary>(other);
    if (!d) return 0;
    if (d == this) return 1;
    // Layout counts as well as content: the same entries in stores of different capacity are
    // unequal.
    if (d->store_->owning != store_->owning || d->store_->capacity != store_->capacity ||
        (d->index_ != nullptr) != (index_ != nullptr)) {
        return 0;
    }
    ArrayIter a(store_);
    ArrayIter b(d->store_);
    for (; a.Valid() && b.Valid(); a.Next(), b.Next()) {
        if (a.Index() != b.Index()) return 0;
        ObjectBase* ka = a.Item();
        ObjectBase* kb = b.Item();
        if (ka != kb && (!ka || !ka->Equals(kb))) return 0;
        if (!a.Entry()->Equals(b.Entry())) return 0;
    }
    // Both walks must end together, otherwise one dictionary has entries left over.
    return !a.Valid() && !b.Valid() ? 1 : 0;
}

void Dictionary::Print() const {
    ErrorLogf("Dictionary: %s\n", index_ ? "indexed" : "not indexed");
    if (index_) SkipListMapDump(index_);
    DictSlotStoreDump(store_);
}

Dictionary* DictionaryNew(std::uint32_t initialCapacity, int owning, int indexed) {
    return new Dictionary(initialCapacity, owning, indexed);
}

Dictionary* DictionaryNew(int indexed) {
    return new Dictionary(indexed);
}

}  // namespace drafter
