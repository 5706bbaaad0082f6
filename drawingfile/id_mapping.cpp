// Id maps and id sets over the three-level sorted container.
#include "drawingfile/id_mapping.h"

#include <cstring>
#include <type_traits>

#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

// The elements are stored and compared as raw bytes: exactly 12 and 4 bytes each.
static_assert(sizeof(IdPair) == 12 && std::is_trivially_copyable_v<IdPair>);
static_assert(sizeof(ObjectId) == 4);

namespace id_mapping_detail {

// A compare answer, checked: anything but -1, 0 and 1 is an internal error.
int Checked(int answer) {
    return SortedCompareChecked(answer);
}

// The key the page search hands to the range compares of the middle and top levels.
struct SearchKey {
    const void* key;
    const SortedCompare* compare;
};

// Page compare of a middle node's items (leaves): the container's range compare.
int LeafRange(const void* item, const void* key) {
    const auto* search = static_cast<const SearchKey*>(key);
    return search->compare->range(static_cast<const SortedLeaf*>(item), search->key);
}

// Page compare of the top's items (middle nodes): the range of the first leaf's first element to the last
// leaf's last element.
int MiddleRange(const void* item, const void* key) {
    const auto* middle = static_cast<const SortedMiddle*>(item);
    if (middle->count <= 0) return 0;
    if (Checked(LeafRange(middle->LeafAt(0), key)) == -1) return -1;
    if (Checked(LeafRange(middle->LeafAt(middle->count - 1), key)) == 1) return 1;
    return 0;
}

// The child of a middle or top page whose range takes the key; 0 when the key orders before them all.
std::int32_t ChildFor(const SortedPtrPage* page, const SearchKey* key, SortedPtrCompare range) {
    const std::int32_t at = SortedPtrPageSearch(page, key, range);
    return at < 0 ? 0 : at;
}

void* NewStorage(std::uint32_t elementSize) {
    return MemAlloc(static_cast<std::size_t>(kSortedLeafCapacity) * elementSize);
}

// Puts the element at index, moving the later ones up; the caller guarantees room.
void LeafPut(SortedLeaf* leaf, std::uint32_t index, const void* element) {
    std::memmove(leaf->ElementAt(index + 1), leaf->ElementAt(index),
                 static_cast<std::size_t>(leaf->count - index) * leaf->elementSize);
    std::memcpy(leaf->ElementAt(index), element, leaf->elementSize);
    ++leaf->count;
}

// Takes the element at index out, moving the later ones down.
void LeafTake(SortedLeaf* leaf, std::uint32_t index) {
    std::memmove(leaf->ElementAt(index), leaf->ElementAt(index + 1),
                 static_cast<std::size_t>(leaf->count - index - 1) * leaf->elementSize);
    --leaf->count;
}

// SortedLeafInsert, also telling where the element went (for undoing a split).
int LeafInsertPlaced(SortedLeaf* leaf, SortedLeaf** outNewLeaf, const void* element,
                     SortedElementCompare compare, SortedLeaf** outPlacedLeaf,
                     std::uint32_t* outPlacedIndex) {
    *outNewLeaf = nullptr;
    if (!leaf->storage) {
        leaf->storage = static_cast<std::uint8_t*>(NewStorage(leaf->elementSize));
        if (!leaf->storage) return kStatusOutOfMemory;
        leaf->capacity = kSortedLeafCapacity;
        leaf->count = 0;
    }
    // After an equal element; to 0 when the key orders before them all.
    const auto at = static_cast<std::uint32_t>(SortedLeafSearch(leaf, element, compare) + 1);
    if (leaf->count < leaf->capacity) {
        LeafPut(leaf, at, element);
        *outPlacedLeaf = leaf;
        *outPlacedIndex = at;
        return kStatusOk;
    }
    SortedLeaf* split = leaf->NewLeaf();
    if (!split) return kStatusOutOfMemory;
    split->storage = static_cast<std::uint8_t*>(NewStorage(leaf->elementSize));
    if (!split->storage) {
        delete split;
        return kStatusOutOfMemory;
    }
    split->capacity = kSortedLeafCapacity;
    const std::uint32_t kept = leaf->count / 2;
    const std::uint32_t moved = leaf->count - kept;
    std::memcpy(split->storage, leaf->ElementAt(kept), static_cast<std::size_t>(moved) * leaf->elementSize);
    split->count = moved;
    leaf->count = kept;
    SortedLeaf* target = at > kept ? split : leaf;
    const std::uint32_t index = at > kept ? at - kept : at;
    LeafPut(target, index, element);
    *outPlacedLeaf = target;
    *outPlacedIndex = index;
    *outNewLeaf = split;
    return kStatusOk;
}

// Undoes a leaf split whose new leaf could not be linked in: the element comes out again and the split
// half returns to the leaf, which then holds exactly what it held before.
void LeafUnsplit(SortedLeaf* leaf, SortedLeaf* split, SortedLeaf* placedLeaf, std::uint32_t placedIndex) {
    LeafTake(placedLeaf, placedIndex);
    std::memcpy(leaf->ElementAt(leaf->count), split->storage,
                static_cast<std::size_t>(split->count) * leaf->elementSize);
    leaf->count += split->count;
    delete split;
}

// Inserts into a middle node; a middle node split off is handed up in *outNewMiddle. → 0 or 6 (nothing
// changed).
int MiddleInsert(SortedMiddle* middle, SortedMiddle** outNewMiddle, const void* element,
                 const SortedCompare* compare) {
    *outNewMiddle = nullptr;
    SortedLeaf* split = nullptr;
    SortedLeaf* placedLeaf = nullptr;
    std::uint32_t placedIndex = 0;
    if (middle->count == 0) {
        // First insertion: the leaf array with one leaf.
        if (!middle->items) {
            middle->items = static_cast<void**>(MemAlloc(kSortedMiddleCapacity * sizeof(void*)));
            if (!middle->items) return kStatusOutOfMemory;
            middle->capacity = kSortedMiddleCapacity;
        }
        auto* leaf = new SortedLeaf(middle->elementSize);
        if (!leaf) return kStatusOutOfMemory;
        const int status =
            LeafInsertPlaced(leaf, &split, element, compare->element, &placedLeaf, &placedIndex);
        if (status != kStatusOk) {
            delete leaf;
            return status;
        }
        SortedPtrPageInsertAt(middle, 0, leaf);
        return kStatusOk;
    }
    const SearchKey key{element, compare};
    const std::int32_t at = ChildFor(middle, &key, &LeafRange);
    SortedLeaf* leaf = middle->LeafAt(at);
    int status = LeafInsertPlaced(leaf, &split, element, compare->element, &placedLeaf, &placedIndex);
    if (status != kStatusOk || !split) return status;
    SortedPtrPage* newMiddle = nullptr;
    status = SortedPtrPageInsertSplit(middle, &newMiddle, at + 1, split, kSortedMiddleCapacity);
    if (status != kStatusOk) {
        LeafUnsplit(leaf, split, placedLeaf, placedIndex);
        return status;
    }
    *outNewMiddle = static_cast<SortedMiddle*>(newMiddle);
    return kStatusOk;
}

// Gives the top room for one more middle node.
int TopReserve(SortedTop* top) {
    if (top->count < top->capacity) return kStatusOk;
    if (top->capacity >= 0x7FFFFFFF) return kStatusOutOfMemory;
    const std::int32_t capacity = top->capacity + 1;
    auto* items = static_cast<void**>(MemAlloc(static_cast<std::size_t>(capacity) * sizeof(void*)));
    if (!items) return kStatusOutOfMemory;
    if (top->count > 0) std::memcpy(items, top->items, static_cast<std::size_t>(top->count) * sizeof(void*));
    MemFree(top->items);
    top->items = items;
    top->capacity = capacity;
    return kStatusOk;
}

// Takes the pointer at index out of a page, moving the later ones down.
void PageTake(SortedPtrPage* page, std::int32_t index) {
    std::memmove(page->items + index, page->items + index + 1,
                 static_cast<std::size_t>(page->count - index - 1) * sizeof(void*));
    --page->count;
}

// The range compare of a container from its element compare.
template <SortedElementCompare Element>
int RangeOf(const SortedLeaf* leaf, const void* key) {
    if (leaf->count == 0) return 0;
    if (Checked(Element(leaf->ElementAt(0), key)) == -1) return -1;
    if (Checked(Element(leaf->ElementAt(leaf->count - 1), key)) == 1) return 1;
    return 0;
}

int IdCompare(ObjectId element, ObjectId key) {
    return element > key ? -1 : element == key ? 0 : 1;
}

// The map orders by the pairs' key ids; the key is a pair too.
int IdMapElementCompare(const void* element, const void* key) {
    return IdCompare(static_cast<const IdPair*>(element)->key, static_cast<const IdPair*>(key)->key);
}

int IdSetElementCompare(const void* element, const void* key) {
    return IdCompare(*static_cast<const ObjectId*>(element), *static_cast<const ObjectId*>(key));
}

// The leaf (and its middle node) whose range takes the key, or null when the key orders before them all.
SortedLeaf* LeafFor(const SortedTop* top, const void* key, const SortedCompare* compare,
                    std::int32_t* outMiddleIndex, std::int32_t* outLeafIndex) {
    if (top->count <= 0) return nullptr;
    const SearchKey search{key, compare};
    std::int32_t middleIndex = 0;
    if (top->count > 1) {
        middleIndex = SortedPtrPageSearch(top, &search, &MiddleRange);
        if (middleIndex < 0) return nullptr;
    }
    const SortedMiddle* middle = top->MiddleAt(middleIndex);
    const std::int32_t leafIndex = SortedPtrPageSearch(middle, &search, &LeafRange);
    if (leafIndex < 0) return nullptr;
    *outMiddleIndex = middleIndex;
    *outLeafIndex = leafIndex;
    return middle->LeafAt(leafIndex);
}

// The index of the element equal to the key in the leaf, or -1.
std::int32_t MatchIn(const SortedLeaf* leaf, const void* key, SortedElementCompare compare) {
    const std::int32_t at = SortedLeafSearch(leaf, key, compare);
    if (at < 0) return -1;
    return Checked(compare(leaf->ElementAt(static_cast<std::uint32_t>(at)), key)) == 0 ? at : -1;
}

}  // namespace id_mapping_detail

const SortedCompare kIdMapOrder = {&id_mapping_detail::IdMapElementCompare,
                                   &id_mapping_detail::RangeOf<&id_mapping_detail::IdMapElementCompare>};
const SortedCompare kIdSetOrder = {&id_mapping_detail::IdSetElementCompare,
                                   &id_mapping_detail::RangeOf<&id_mapping_detail::IdSetElementCompare>};

// ---- Leaves ----------------------------------------------------------------------------------------

SortedLeaf::~SortedLeaf() {
    MemFreeAndNull(&storage);
    capacity = count = 0;
}

SortedLeaf* SortedLeaf::NewLeaf() const {
    return new SortedLeaf(elementSize);
}

std::int32_t SortedLeafSearch(const SortedLeaf* leaf, const void* key, SortedElementCompare compare) {
    return SortedBinarySearch(
        static_cast<std::int32_t>(leaf->count),
        [leaf](std::int32_t i) { return leaf->ElementAt(static_cast<std::uint32_t>(i)); }, key, compare);
}

int SortedLeafInsert(SortedLeaf* leaf, SortedLeaf** outNewLeaf, const void* element,
                     SortedElementCompare compare) {
    SortedLeaf* placedLeaf = nullptr;
    std::uint32_t placedIndex = 0;
    return id_mapping_detail::LeafInsertPlaced(leaf, outNewLeaf, element, compare, &placedLeaf, &placedIndex);
}

// ---- Middle and top nodes --------------------------------------------------------------------------

SortedMiddle::~SortedMiddle() {
    for (std::int32_t i = 0; i < count; ++i) delete LeafAt(i);
    count = 0;
}

SortedPtrPage* SortedMiddle::NewPage() const {
    return new SortedMiddle(elementSize);
}

SortedTop::~SortedTop() {
    for (std::int32_t i = 0; i < count; ++i) delete MiddleAt(i);
    count = 0;
}

int SortedTopInsert(SortedTop* top, const void* element, const SortedCompare* compare) {
    using namespace id_mapping_detail;
    SortedMiddle* split = nullptr;
    if (top->count == 0) {
        // First insertion (or the first since the container emptied): one middle node.
        int status = TopReserve(top);
        if (status != kStatusOk) return status;
        auto* middle = new SortedMiddle(top->elementSize);
        if (!middle) return kStatusOutOfMemory;
        status = MiddleInsert(middle, &split, element, compare);
        if (status != kStatusOk) {
            delete middle;
            return status;
        }
        SortedPtrPageInsertAt(top, 0, middle);
        return kStatusOk;
    }
    const SearchKey key{element, compare};
    const std::int32_t at = ChildFor(top, &key, &MiddleRange);
    SortedMiddle* middle = top->MiddleAt(at);
    // A full middle node may split: the room for its new half is taken before anything changes.
    if (middle->count >= kSortedMiddleCapacity) {
        const int status = TopReserve(top);
        if (status != kStatusOk) return status;
    }
    const int status = MiddleInsert(middle, &split, element, compare);
    if (status != kStatusOk) return status;
    if (split) SortedPtrPageInsertAt(top, at + 1, split);
    return kStatusOk;
}

void* SortedTopFind(const SortedTop* top, const void* key, const SortedCompare* compare) {
    std::int32_t middleIndex = 0;
    std::int32_t leafIndex = 0;
    SortedLeaf* leaf = id_mapping_detail::LeafFor(top, key, compare, &middleIndex, &leafIndex);
    if (!leaf) return nullptr;
    const std::int32_t at = id_mapping_detail::MatchIn(leaf, key, compare->element);
    return at < 0 ? nullptr : leaf->ElementAt(static_cast<std::uint32_t>(at));
}

int SortedTopRemove(SortedTop* top, const void* key, const SortedCompare* compare) {
    using namespace id_mapping_detail;
    std::int32_t middleIndex = 0;
    std::int32_t leafIndex = 0;
    SortedLeaf* leaf = LeafFor(top, key, compare, &middleIndex, &leafIndex);
    if (!leaf) return 0;
    const std::int32_t at = MatchIn(leaf, key, compare->element);
    if (at < 0) return 0;
    LeafTake(leaf, static_cast<std::uint32_t>(at));
    if (leaf->count > 0) return 1;
    // Empty leaves and middle nodes are dropped.
    SortedMiddle* middle = top->MiddleAt(middleIndex);
    delete leaf;
    PageTake(middle, leafIndex);
    if (middle->count > 0) return 1;
    delete middle;
    PageTake(top, middleIndex);
    return 1;
}

// ---- Iteration -------------------------------------------------------------------------------------

SortedTopIterator::SortedTopIterator(const SortedTop* top) : top_(top) {
    Start();
}

void SortedTopIterator::Start() {
    Settle(0, 0, 0);
}

void SortedTopIterator::Settle(std::int32_t middle, std::int32_t leaf, std::int32_t element) {
    for (; middle < top_->count; ++middle, leaf = 0, element = 0) {
        const SortedMiddle* node = top_->MiddleAt(middle);
        for (; leaf < node->count; ++leaf, element = 0) {
            if (static_cast<std::uint32_t>(element) < node->LeafAt(leaf)->count) {
                middleIndex_ = middle;
                leafIndex_ = leaf;
                elementIndex_ = element;
                return;
            }
        }
    }
    elementIndex_ = -1;
}

const void* SortedTopIterator::Current() const {
    if (elementIndex_ < 0 || middleIndex_ >= top_->count) return nullptr;
    const SortedMiddle* middle = top_->MiddleAt(middleIndex_);
    if (leafIndex_ >= middle->count) return nullptr;
    const SortedLeaf* leaf = middle->LeafAt(leafIndex_);
    if (static_cast<std::uint32_t>(elementIndex_) >= leaf->count) return nullptr;
    return leaf->ElementAt(static_cast<std::uint32_t>(elementIndex_));
}

void SortedTopIterator::Step() {
    if (elementIndex_ < 0) return;
    Settle(middleIndex_, leafIndex_, elementIndex_ + 1);
}

// ---- IdMapImpl -------------------------------------------------------------------------------------

IdMapImpl::IdMapImpl(int kind) : pairs_(sizeof(IdPair)), kind_(kind) {}

IdMapImpl::~IdMapImpl() = default;

int IdMapImpl::Assign(const IdPair* pair) {
    // One pair per source id: a key already present takes the new copy id and flags in place.
    if (void* present = SortedTopFind(&pairs_, pair, &kIdMapOrder)) {
        std::memcpy(present, pair, sizeof(IdPair));
        return kStatusOk;
    }
    const int status = SortedTopInsert(&pairs_, pair, &kIdMapOrder);
    if (status == kStatusOk) ++count_;
    return status;
}

int IdMapImpl::Compute(IdPair* pair) const {
    const auto* present = static_cast<const IdPair*>(SortedTopFind(&pairs_, pair, &kIdMapOrder));
    if (!present) return 0;
    pair->value = present->value;
    const std::uint32_t bits = kIdPairFirstFlag | kIdPairSecondFlag;
    pair->flags = (pair->flags & ~bits) | (present->flags & bits);
    return 1;
}

int IdMapImpl::Delete(ObjectId key) {
    IdPair probe;
    probe.key = key;
    const int removed = SortedTopRemove(&pairs_, &probe, &kIdMapOrder);
    if (removed) --count_;
    return removed;
}

int IdMapImpl::Query() const {
    return kind_ != 0 ? 1 : 0;
}

const IdPair* IdMapImpl::PairAt(std::uint32_t index) const {
    if (index >= count_) return nullptr;
    for (std::int32_t m = 0; m < pairs_.count; ++m) {
        const SortedMiddle* middle = pairs_.MiddleAt(m);
        for (std::int32_t l = 0; l < middle->count; ++l) {
            const SortedLeaf* leaf = middle->LeafAt(l);
            if (index < leaf->count) return static_cast<const IdPair*>(leaf->ElementAt(index));
            index -= leaf->count;
        }
    }
    return nullptr;
}

// ---- IdMapIterator ---------------------------------------------------------------------------------

void IdMapIterator::Start() {
    walk_.Start();
}

int IdMapIterator::GetId(IdPair* out) {
    const void* pair = walk_.Current();
    if (!pair) return 0;
    std::memcpy(out, pair, sizeof(IdPair));
    return 1;
}

void IdMapIterator::Step() {
    walk_.Step();
}

int IdMapIterator::Done() const {
    return walk_.Done();
}

// ---- Makers ----------------------------------------------------------------------------------------

IdMappingImpl* IdMapMake(int kind) {
    return new IdMapImpl(kind);
}

IdIteratorImpl* IdMapIteratorMake(ApiIdMapping* mapping) {
    // Every mapping implementation comes from IdMapMake (the makers are installed as a pair).
    const IdMappingImpl* impl = mapping ? mapping->Impl() : nullptr;
    if (!impl) return nullptr;
    return new IdMapIterator(static_cast<const IdMapImpl*>(impl));
}

void IdMapMakersInstall() {
    IdMappingMakersSet(&IdMapMake, &IdMapIteratorMake);
}

// ---- Id sets ---------------------------------------------------------------------------------------

int IdSetInsert(IdSetImpl* set, ObjectId id) {
    return SortedTopInsert(set->Container(), &id, &kIdSetOrder);
}

ObjectId IdSetImplIterator::Current() const {
    const void* id = walk_.Current();
    if (!id) return kNullObjectId;
    ObjectId value;
    std::memcpy(&value, id, sizeof(value));
    return value;
}

ObjectId IdSetImplIterator::StepCurrent() {
    walk_.Step();
    return Current();
}

}  // namespace drafter
