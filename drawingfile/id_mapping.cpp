// The id map of object copies.
#include "drawingfile/id_mapping.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace {
// The first capacity of a map's pair array, and its growth: doubled.
constexpr std::uint32_t kIdMapFirstCapacity = 16;
}  // namespace

IdMapImpl::IdMapImpl(int kind) : kind_(kind) {}

IdMapImpl::~IdMapImpl() {
    MemFree(pairs_);
    pairs_ = nullptr;
    count_ = capacity_ = 0;
}

std::uint32_t IdMapImpl::LowerBound(ObjectId key) const {
    std::uint32_t low = 0;
    std::uint32_t high = count_;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (pairs_[mid].key < key) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

int IdMapImpl::Assign(const IdPair* pair) {
    const std::uint32_t at = LowerBound(pair->key);
    if (at < count_ && pairs_[at].key == pair->key) {
        pairs_[at] = *pair;
        return kStatusOk;
    }
    if (count_ == capacity_) {
        if (capacity_ > UINT32_MAX / 2 / sizeof(IdPair)) return kStatusOutOfMemory;
        const std::uint32_t wanted = capacity_ ? capacity_ * 2 : kIdMapFirstCapacity;
        auto* grown = static_cast<IdPair*>(MemAlloc(static_cast<std::size_t>(wanted) * sizeof(IdPair)));
        if (!grown) return kStatusOutOfMemory;
        if (count_) std::memcpy(grown, pairs_, static_cast<std::size_t>(count_) * sizeof(IdPair));
        MemFree(pairs_);
        pairs_ = grown;
        capacity_ = wanted;
    }
    std::memmove(&pairs_[at + 1], &pairs_[at], static_cast<std::size_t>(count_ - at) * sizeof(IdPair));
    pairs_[at] = *pair;
    ++count_;
    return kStatusOk;
}

int IdMapImpl::Compute(IdPair* pair) const {
    const std::uint32_t at = LowerBound(pair->key);
    if (at >= count_ || pairs_[at].key != pair->key) return 0;
    pair->value = pairs_[at].value;
    const std::uint32_t bits = kIdPairFirstFlag | kIdPairSecondFlag;
    pair->flags = (pair->flags & ~bits) | (pairs_[at].flags & bits);
    return 1;
}

int IdMapImpl::Delete(ObjectId key) {
    const std::uint32_t at = LowerBound(key);
    if (at >= count_ || pairs_[at].key != key) return 0;
    std::memmove(&pairs_[at], &pairs_[at + 1], static_cast<std::size_t>(count_ - at - 1) * sizeof(IdPair));
    --count_;
    return 1;
}

int IdMapImpl::Query() const {
    return kind_ != 0 ? 1 : 0;
}

// ---- IdMapIterator ---------------------------------------------------------------------------------

void IdMapIterator::Start() {
    index_ = 0;
}

int IdMapIterator::GetId(IdPair* out) {
    const IdPair* pair = map_->PairAt(index_);
    if (!pair) return 0;
    *out = *pair;
    return 1;
}

void IdMapIterator::Step() {
    if (index_ < map_->Count()) ++index_;
}

int IdMapIterator::Done() const {
    return index_ >= map_->Count() ? 1 : 0;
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

}  // namespace drafter
