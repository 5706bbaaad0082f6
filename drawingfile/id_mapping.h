// Id maps and id sets: the tables of object copies and the sets of ids behind the copy operations.
//
// Both are built on one ordered container of fixed-size elements kept in three levels of sorted arrays: a
// SortedTop holds SortedMiddle nodes, a middle node holds up to 256 SortedLeafs, a leaf holds up to 256
// packed elements. A full leaf or middle node splits in halves and the new half is linked in just after
// it; nothing is ever rebalanced or merged, and a leaf or middle node that becomes empty is dropped. A
// look-up costs three binary searches and an insertion moves at most 256 elements or pointers per level,
// so the container stays fast for tens of thousands of entries.
//
// The middle and top levels are SortedPtrPages (database/filing/sorted_pages.h) and find their child with the
// page search under a range compare; leaves find elements with the same search over their elements.
// Each container supplies its order as a SortedCompare: the element compare and the range compare of a
// leaf. A key is a record of the element's layout with its ordering fields set (the id map's key is an
// IdPair whose key id is set).
//
// IdMapImpl keeps IdPairs (source id, copy id, two flag bits; 12 bytes) ordered by source id, one pair
// per source id; it is the implementation behind ApiIdMapping, and IdMapIterator walks it in key order.
// The object factory reaches both through the makers that IdMapMakersInstall puts into the object
// layer. IdSetImpl keeps ObjectIds (4 bytes) in id order; an id inserted twice is kept twice.
//
// No container may change while an iterator walks it: the walk would skip or repeat elements.
#pragma once

#include <cstdint>

#include "database/core/api_id_mapping.h"
#include "database/filing/sorted_pages.h"
#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;
class SortedLeaf;

// ---- Order of a sorted container -------------------------------------------------------------------

// (element, key) → -1 the element orders after the key, 0 equal, 1 the element orders before the key.
// Any other answer is an internal error and ends the program with a fatal report.
using SortedElementCompare = int (*)(const void* element, const void* key);
// (leaf, key) → 1 the key orders after the leaf's last element, -1 before its first, 0 otherwise (and
// for an empty leaf). Other answers are fatal, as above.
using SortedRangeCompare = int (*)(const SortedLeaf* leaf, const void* key);

struct SortedCompare {
    SortedElementCompare element;
    SortedRangeCompare range;
};

// Capacities of the levels.
constexpr std::int32_t kSortedLeafCapacity = 256;    // elements in a leaf
constexpr std::int32_t kSortedMiddleCapacity = 256;  // leaves in a middle node

// ---- Leaves ----------------------------------------------------------------------------------------

class SortedLeaf : public ObjectBase {
public:
    // An empty leaf of elements of elementSize bytes; its storage comes with the first insertion.
    explicit SortedLeaf(std::uint32_t elementSize) : elementSize(elementSize) {}
    // Frees the storage.
    ~SortedLeaf() override;
    SortedLeaf(const SortedLeaf&) = delete;
    SortedLeaf& operator=(const SortedLeaf&) = delete;

    // A new empty leaf of the same element size (null when memory runs out); split leaves are made with it.
    virtual SortedLeaf* NewLeaf() const;

    // The element at index (no check: index within the storage).
    void* ElementAt(std::uint32_t index) { return storage + static_cast<std::size_t>(index) * elementSize; }
    const void* ElementAt(std::uint32_t index) const {
        return storage + static_cast<std::size_t>(index) * elementSize;
    }

    std::uint32_t elementSize;        // bytes per element
    std::uint32_t capacity = 0;       // elements the storage holds; 0 until the first insertion
    std::uint32_t count = 0;          // elements in use, packed from index 0 in ascending order
    std::uint8_t* storage = nullptr;  // capacity x elementSize bytes (MemAlloc'd), owned
};

// The index of the element equal to the key, else of the last element before it; -1 when the key orders
// before every element (and for an empty leaf). The page search of the sorted pages, over elements.
std::int32_t SortedLeafSearch(const SortedLeaf* leaf, const void* key, SortedElementCompare compare);
// Inserts the element after any equal one. A full leaf keeps count / 2 elements and hands the rest to a
// new leaf in *outNewLeaf (else null), the element going to whichever half its place falls in. → 0, or 6
// when memory runs out (the leaf unchanged).
int SortedLeafInsert(SortedLeaf* leaf, SortedLeaf** outNewLeaf, const void* element,
                     SortedElementCompare compare);

// ---- Middle and top nodes --------------------------------------------------------------------------

// A middle node: a page of up to 256 SortedLeaf pointers, owned, in element order.
class SortedMiddle : public SortedPtrPage {
public:
    explicit SortedMiddle(std::uint32_t elementSize) : elementSize(elementSize) {}
    // Deletes the leaves.
    ~SortedMiddle() override;
    // A new empty middle node of the same element size (the page split makes new halves with it).
    SortedPtrPage* NewPage() const override;

    SortedLeaf* LeafAt(std::int32_t index) const { return static_cast<SortedLeaf*>(items[index]); }

    std::uint32_t elementSize;  // handed to new leaves
};

// The container: a page of SortedMiddle pointers, owned, in element order; room for one at the first
// insertion, grown by one as middle nodes split.
class SortedTop : public SortedPtrPage {
public:
    explicit SortedTop(std::uint32_t elementSize) : elementSize(elementSize) {}
    // Deletes the middle nodes (and through them the leaves).
    ~SortedTop() override;

    SortedMiddle* MiddleAt(std::int32_t index) const { return static_cast<SortedMiddle*>(items[index]); }

    std::uint32_t elementSize;
};

// Inserts a copy of the element (elementSize bytes) after any equal one. → 0, or 6 when memory runs out
// (the container unchanged).
int SortedTopInsert(SortedTop* top, const void* element, const SortedCompare* compare);
// The element equal to the key (one of them when several are), or null.
void* SortedTopFind(const SortedTop* top, const void* key, const SortedCompare* compare);
// Removes one element equal to the key: 1, or 0 when none matched.
int SortedTopRemove(SortedTop* top, const void* key, const SortedCompare* compare);

// Walks a container in order. The walk keeps the indices of its middle node, leaf and element (the
// element index -1 at the end) and looks the nodes up by them, so a changed container never leaves it
// holding a dropped node.
class SortedTopIterator {
public:
    // Positioned on the first element.
    explicit SortedTopIterator(const SortedTop* top);

    // To the first element, or at the end when the container is empty.
    void Start();
    // The current element, or null at the end.
    const void* Current() const;
    // To the next element, or to the end.
    void Step();
    // 1 at the end, else 0.
    int Done() const { return Current() ? 0 : 1; }

private:
    // The first element at or after (middle, leaf, element), or the end.
    void Settle(std::int32_t middle, std::int32_t leaf, std::int32_t element);

    const SortedTop* top_;
    std::int32_t middleIndex_ = 0;
    std::int32_t leafIndex_ = 0;
    std::int32_t elementIndex_ = -1;
};

// ---- Id maps ---------------------------------------------------------------------------------------

// The order of the id map (by the pairs' key ids) and of the id set (by id).
extern const SortedCompare kIdMapOrder;
extern const SortedCompare kIdSetOrder;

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
    // Whether a copy into the destination has begun through this map (its notifications suspended).
    std::int32_t Started() const { return started_; }
    void SetStarted(std::int32_t started) { started_ = started; }

    // The pairs, in key order. PairAt walks the leaves: for whole walks use IdMapIterator.
    std::uint32_t Count() const { return count_; }
    const IdPair* PairAt(std::uint32_t index) const;

    const SortedTop* Container() const { return &pairs_; }

private:
    SortedTop pairs_;  // IdPair elements
    std::uint32_t count_ = 0;
    ApiDatabase* database_ = nullptr;
    std::int32_t started_ = 0;
    std::int32_t kind_ = 0;
};

// The id map's operations under their own names (the same as the members above).
inline int IdMapInsert(IdMapImpl* map, const IdPair* pair) {
    return map->Assign(pair);
}
inline int IdMapFind(const IdMapImpl* map, IdPair* pair) {
    return map->Compute(pair);
}
inline int IdMapRemove(IdMapImpl* map, ObjectId key) {
    return map->Delete(key);
}
inline ApiDatabase* IdMapDatabase(const IdMapImpl* map) {
    return map->Database();
}
inline void IdMapSetDatabase(IdMapImpl* map, ApiDatabase* database) {
    map->SetDatabase(database);
}

class IdMapIterator : public IdIteratorImpl {
public:
    // Walks the map, which must outlive the iterator; positioned on the first pair.
    explicit IdMapIterator(const IdMapImpl* map) : walk_(map->Container()) {}

    void Start() override;
    // The current pair (key, copy id and flags) into *out: 1, or 0 at the end (out untouched).
    int GetId(IdPair* out) override;
    void Step() override;
    // 1 at the end (at once for an empty map), else 0.
    int Done() const override;

private:
    SortedTopIterator walk_;
};

// The makers the object factory calls (null when memory runs out, or, for the iterator, when the
// mapping has no implementation).
IdMappingImpl* IdMapMake(int kind);
IdIteratorImpl* IdMapIteratorMake(ApiIdMapping* mapping);
// Installs the two makers into the object layer.
void IdMapMakersInstall();

// ---- Id sets ---------------------------------------------------------------------------------------

class IdSetImpl : public ObjectBase {
public:
    IdSetImpl() : ids_(sizeof(ObjectId)) {}
    IdSetImpl(const IdSetImpl&) = delete;
    IdSetImpl& operator=(const IdSetImpl&) = delete;

    SortedTop* Container() { return &ids_; }
    const SortedTop* Container() const { return &ids_; }

private:
    SortedTop ids_;  // ObjectId elements
};

// Adds the id (after an equal one: an id inserted twice is kept twice). → 0, or 6 when memory runs out.
int IdSetInsert(IdSetImpl* set, ObjectId id);

// (Named apart from the handle table's IdSetIterator, which walks a database's nodes.)
class IdSetImplIterator {
public:
    // Walks the set, which must outlive the iterator; positioned on the first id.
    explicit IdSetImplIterator(const IdSetImpl* set) : walk_(set->Container()) {}

    void Start() { walk_.Start(); }
    // The current id, or the null id at the end.
    ObjectId Current() const;
    void Step() { walk_.Step(); }
    // Step, then the id reached (null at the end).
    ObjectId StepCurrent();
    // 1 at the end, else 0.
    int Done() const { return walk_.Done(); }

private:
    SortedTopIterator walk_;
};

}  // namespace drafter
