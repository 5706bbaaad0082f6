// ListMap, its iterator and Pair.
#include "foundation/list_map.h"

#include "foundation/fatal.h"

namespace drafter {

DRAFTER_DEFINE_CLASS(Pair, "Pair", kRootClassName)
DRAFTER_DEFINE_ABSTRACT_CLASS(MapIter, "MapIter", "Iterator")
DRAFTER_DEFINE_CLASS(ListMap, "ListMap", kRootClassName)
DRAFTER_DEFINE_CLASS(ListMapIter, "ListMapIter", "MapIter")

const char* const kNullElementMarker = "(null)";

namespace {

// Equality of two members: null equals only null, else the first one's Equals.
int MembersEqual(const ObjectBase* a, const ObjectBase* b) {
    // When either is null, the pointer comparison gives 1 only if both are.
    if (!a || !b) return a == b ? 1 : 0;
    return a->Equals(b) ? 1 : 0;
}

void PrintElement(const ObjectBase* object) {
    if (object) {
        object->Print();
    } else {
        ErrorLogf("%s", kNullElementMarker);
    }
}

}  // namespace

// ---- Pair -----------------------------------------------------------------------------------------

ObjectBase* Pair::CopyFrom(const ObjectBase* other) {
    // Only the pointers are copied, so both pairs then refer to the same objects. An object of
    // another kind, or null, leaves this pair unchanged.
    if (const Pair* that = KindCast<Pair>(other)) {
        first_ = that->first_;
        second_ = that->second_;
    }
    return this;
}

int Pair::Equals(const ObjectBase* other) const {
    const Pair* that = KindCast<Pair>(other);
    if (!that) return 0;
    return MembersEqual(first_, that->first_) && MembersEqual(second_, that->second_) ? 1 : 0;
}

void Pair::Print() const {
    // The first member as a number (its address, 64 bits in hex), then the second's print.
    const auto first = reinterpret_cast<std::uintptr_t>(first_);
    // The address is printed as two 32-bit halves; widening to 64 bits first keeps the shift by 32
    // valid where pointers are narrower.
    ErrorLogf("Pair: %08x%08x, ", static_cast<unsigned>(static_cast<std::uint64_t>(first) >> 32),
              static_cast<unsigned>(first & 0xFFFFFFFFu));
    PrintElement(second_);
    ErrorLogf("\n");
}

// ---- ListMap --------------------------------------------------------------------------------------

ListMap::ListMap(int ownsKeys, int ownsValues)
    : pairs_(LinkedListNew()), ownsKeys_(ownsKeys ? 1 : 0), ownsValues_(ownsValues ? 1 : 0) {}

ListMap::~ListMap() {
    if (!pairs_) return;
    // The pairs belong to the map whatever the flags say; RemoveAt deletes them with what the map owns.
    ListMapIter it(pairs_);
    while (it.Valid()) RemoveAt(&it);
    // The list goes last, since the loop above removes its elements through it. That loop has no
    // Next call: it relies on RemoveAt moving the iterator on.
    delete pairs_;
}

std::uint32_t ListMap::Count() const {
    return pairs_ ? pairs_->Count() : 0;
}

// Linear search that the other lookups share. On a hit, at receives the position so that Remove
// need not search again; on a miss it is left alone.
Pair* ListMap::FindPair(const ObjectBase* key, ListIter* at) const {
    if (!pairs_) return nullptr;
    ListIter it(pairs_, 1);
    for (; it.Valid(); it.Next()) {
        Pair* pair = KindCast<Pair>(it.Value());
        if (!pair) continue;
        const ObjectBase* pairKey = pair->First();
        // The stored key's Equals decides, not that of the key passed in. A null key matches only
        // a pair whose key is null.
        if (pairKey ? pairKey->Equals(key) : key == nullptr) {
            if (at) *at = it;
            return pair;
        }
    }
    return nullptr;
}

// Replaces the value of an equal key, or appends a new pair, so keys stay unique. The old value is
// returned only if the map does not own values; null can therefore mean a new key, a deleted old
// value or an old value that was null.
ObjectBase* ListMap::Set(ObjectBase* key, ObjectBase* value) {
    Pair* pair = FindPair(key, nullptr);
    if (!pair) {
        Pair* fresh = new Pair(key, value);
        if (fresh && pairs_ && !pairs_->Append(fresh)) delete fresh;
        return nullptr;
    }
    // A map that owns its keys takes over the new key object and drops the old equal one.
    // Otherwise the pair keeps the key object it already has.
    if (ownsKeys_) {
        // Setting the very key object the pair holds must not delete it.
        if (pair->First() != key) delete pair->First();
        pair->SetFirst(key);
    }
    ObjectBase* old = pair->Second();
    pair->SetSecond(value);
    if (ownsValues_) {
        // Setting the same value object again must not delete what the pair now holds.
        if (old != value) delete old;
        return nullptr;
    }
    return old;
}

ObjectBase* ListMap::Find(const ObjectBase* key) const {
    const Pair* pair = FindPair(key, nullptr);
    // Null stands for both a missing key and a stored null value; Contains tells them apart.
    return pair ? pair->Second() : nullptr;
}

int ListMap::Contains(const ObjectBase* key) const {
    return FindPair(key, nullptr) ? 1 : 0;
}

void ListMap::RemoveAt(ListMapIter* it) {
    if (!it || !it->Valid() || !pairs_) return;
    // The pair is fetched before the list drops its element, because afterwards the position no
    // longer leads to it.
    Pair* pair = KindCast<Pair>(it->position.Value());
    pairs_->RemoveAt(&it->position);
    if (!pair) return;
    // Members are deleted only under their own flag, the pair itself in either case.
    if (ownsKeys_) delete pair->First();
    if (ownsValues_) delete pair->Second();
    delete pair;
}

ObjectBase* ListMap::Remove(const ObjectBase* key) {
    ListMapIter it;
    Pair* pair = FindPair(key, &it.position);
    if (!pair) return nullptr;
    // The value must be read now, since RemoveAt deletes the pair.
    ObjectBase* value = pair->Second();
    RemoveAt(&it);
    // An owned value has just been deleted, so its pointer is not handed out. An unowned one goes
    // back to the caller.
    return ownsValues_ ? nullptr : value;
}

int ListMap::Equals(const ObjectBase* other) const {
    const ListMap* that = KindCast<ListMap>(other);
    if (!that) return 0;
    // With equal counts and unique keys, finding each of this map's pairs in the other is enough.
    // The order of the pairs does not matter, but the ownership flags must agree.
    if (that->Count() != Count() || that->ownsKeys_ != ownsKeys_ || that->ownsValues_ != ownsValues_)
        return 0;
    for (ListMapIter it(this); it.Valid(); it.Next()) {
        const Pair* theirs = that->FindPair(it.Key(), nullptr);
        if (!theirs || !MembersEqual(it.Value(), theirs->Second())) return 0;
    }
    return 1;
}

ObjectBase* ListMap::Clone() const {
    ListMap* copy = new ListMap(ownsKeys_, ownsValues_);
    if (!copy) return nullptr;
    for (ListMapIter it(this); it.Valid(); it.Next()) {
        ObjectBase* key = it.Key();
        ObjectBase* value = it.Value();
        // Owned members are cloned because each map deletes its own; unowned ones are shared by
        // both maps. A null member stays null.
        if (ownsKeys_ && key) key = key->Clone();
        if (ownsValues_ && value) value = value->Clone();
        // Set searches the copy for each pair, so the cost grows with the square of the count.
        copy->Set(key, value);
    }
    return copy;
}

void ListMap::Print() const {
    ErrorLogf("ListMap: %u pairs\n", static_cast<unsigned>(Count()));
    for (ListMapIter it(this); it.Valid(); it.Next()) {
        ErrorLogf("  ");
        PrintElement(it.Key());
        ErrorLogf(" -> ");
        PrintElement(it.Value());
        ErrorLogf("\n");
    }
}

// ---- ListMapIter ----------------------------------------------------------------------------------

ListMapIter::ListMapIter(const ListMap* map) : position(map ? map->Pairs() : nullptr, 1) {}

ListMapIter::ListMapIter(LinkedList* pairs) : position(pairs, 1) {}

// Returns the list element itself, which is the pair; Key and Value return its members.
ObjectBase* ListMapIter::Current() const {
    return position.Value();
}

ObjectBase* ListMapIter::Key() const {
    const Pair* pair = KindCast<Pair>(position.Value());
    return pair ? pair->First() : nullptr;
}

ObjectBase* ListMapIter::Value() const {
    const Pair* pair = KindCast<Pair>(position.Value());
    return pair ? pair->Second() : nullptr;
}

// Swaps the pointer only: the old key is not deleted, even in a map that owns keys, and no check
// is made for another pair with an equal key.
void ListMapIter::SetKey(ObjectBase* key) {
    if (Pair* pair = KindCast<Pair>(position.Value())) pair->SetFirst(key);
}

// Unlike ListMap::Set, this neither deletes nor returns the old value, so a caller that needs it
// must read Value first.
void ListMapIter::SetValue(ObjectBase* value) {
    if (Pair* pair = KindCast<Pair>(position.Value())) pair->SetSecond(value);
}

int ListMapIter::Equals(const ObjectBase* other) const {
    const ListMapIter* that = KindCast<ListMapIter>(other);
    if (!that) return 0;
    // Iterators are equal when they stand on the same list node; equal keys and values in
    // different nodes do not count.
    return position.node == that->position.node ? 1 : 0;
}

void ListMapIter::Print() const {
    if (!Valid()) {
        ErrorLogf("ListMapIter: past the end\n");
        return;
    }
    ErrorLogf("ListMapIter: ");
    PrintElement(Key());
    ErrorLogf(" -> ");
    PrintElement(Value());
    ErrorLogf("\n");
}

}  // namespace drafter
