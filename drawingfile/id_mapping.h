// The id map of object copies: the implementation behind ApiIdMapping and its iterator.
//
// IdMapImpl keeps IdPairs (source id, copy id, two flag bits) ordered by source id, one pair per
// source id; IdMapIterator walks them in that order. The object factory reaches both through the
// makers that IdMapMakersInstall puts into the object layer.
#pragma once

#include <cstdint>

#include "database/api_id_mapping.h"
#include "foundation/handle_values.h"

namespace drafter {

class ApiDatabase;

class IdMapImpl : public IdMappingImpl {
public:
    // kind: the public constructor's kind word; a non-zero kind (the copy drivers pass 1) makes
    // unmapped ids translate to null.
    explicit IdMapImpl(int kind);
    ~IdMapImpl() override;
    IdMapImpl(const IdMapImpl&) = delete;
    IdMapImpl& operator=(const IdMapImpl&) = delete;

    // Enters the pair; a source id already present takes the new copy id and flags. 0, or 6 when
    // memory runs out (the map is then unchanged).
    int Assign(const IdPair* pair) override;
    // 1 with the copy id and both flags copied into the pair when its key is present; else 0 and the
    // pair is left as it is.
    int Compute(IdPair* pair) const override;
    // 1 when the key's pair was removed, else 0.
    int Delete(ObjectId key) override;
    // 1 when unmapped ids translate to null.
    int Query() const override;

    // The destination database of the copy (null until set).
    ApiDatabase* Database() const { return database_; }
    void SetDatabase(ApiDatabase* database) { database_ = database; }

    // The pairs, in key order.
    std::uint32_t Count() const { return count_; }
    const IdPair* PairAt(std::uint32_t index) const { return index < count_ ? &pairs_[index] : nullptr; }

private:
    // Index of the first pair whose key is not below key (count_ when none).
    std::uint32_t LowerBound(ObjectId key) const;

    IdPair* pairs_ = nullptr;
    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = 0;
    ApiDatabase* database_ = nullptr;
    std::int32_t kind_ = 0;
};

class IdMapIterator : public IdIteratorImpl {
public:
    // Walks the map, which must outlive the iterator; positioned on the first pair.
    explicit IdMapIterator(const IdMapImpl* map) : map_(map) {}

    void Start() override;
    int GetId(IdPair* out) override;
    void Step() override;
    int Done() const override;

private:
    const IdMapImpl* map_;
    std::uint32_t index_ = 0;
};

// The makers the object factory calls (null when memory runs out, or, for the iterator, when the
// mapping has no implementation).
IdMappingImpl* IdMapMake(int kind);
IdIteratorImpl* IdMapIteratorMake(ApiIdMapping* mapping);
// Installs the two makers into the object layer.
void IdMapMakersInstall();

}  // namespace drafter
