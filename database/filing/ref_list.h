// Reference lists: which objects an object refers to, and how.
//
// Saving, cloning and purging need the references of an object as (id, kind) pairs: whether the object
// owns the target (the target must follow it) or only points at it, and whether the reference is hard (it
// must stay valid) or soft. The object writer collects the pairs while it writes (object_reader.h); a
// RefCollectingFiler collects them while an object is read through it, in front of any other filer.
//
// A RefList (hash_map.h) keeps its pairs first in, first out in chunks of 256 five-byte elements (the
// 32-bit id, least significant byte first, and the kind byte). Its owning flag is decided once, by the
// first pair ever appended: 1 when that pair's kind is an owning kind. Appending an owning list makes a
// list owning. The chunk cache (RefListCacheSet) keeps given-back chunks for reuse during a save.
//
// Usage: collect with RefListAppend or a collecting filer; walk with the iterator (ObjectIteratorInit,
// Start, Done, Get, Next), which removes nothing; drain with RefListTake or RefCollectingNextOwned /
// RefCollectingNextHard.
#pragma once

#include <cstdint>

#include "database/filing/filer.h"
#include "database/core/hash_map.h"
#include "database/filing/memory_filer.h"
#include "database/filing/object_reader.h"
#include "foundation/object_id.h"

namespace drafter {

struct HandleNode;

// ---- Reference kinds -------------------------------------------------------------------------------

// The kind stored with each id: the high nibble of the reference codes of object records (written in every
// drawing file: never change).
enum ReferenceKind : int {
    kRefSoftOwner = 32,
    kRefHardOwner = 48,
    kRefSoftPointer = 64,
    kRefHardPointer = 80,
    kRefSoftRelative = 96,   // a soft pointer that may be written relative to the writer's own handle
    kRefHardRelative = 112,  // the same, hard
};
static_assert(kRefSoftOwner == kWriterRefSoftOwner && kRefHardRelative == kWriterRefHardRelative);

// Pseudo kinds of a save's writer (never filed): three pairs in a record's second list that stand for the
// live entities of the owner's chain between its first and its last entity, which the save then steps
// through itself (ObjectFilerAddChain).
constexpr int kRefChainOwner = 1;
constexpr int kRefChainFirst = 2;
constexpr int kRefChainLast = 3;

// Kinds 32 and 48 own their target; 48 and 80 are hard.
inline int ReferenceKindIsOwning(int kind) {
    return kind == kRefSoftOwner || kind == kRefHardOwner ? 1 : 0;
}
inline int ReferenceKindIsHard(int kind) {
    return kind == kRefHardOwner || kind == kRefHardPointer ? 1 : 0;
}

// ---- List operations -------------------------------------------------------------------------------

// Appends the pair: 0, or 6 when no chunk can be had (nothing appended). The first pair ever appended
// decides the owning flag.
int RefListAppend(RefList* list, ObjectId id, int kind);
// Takes the oldest pair: 0, or 40 when the list is empty (outputs untouched).
int RefListTake(RefList* list, ObjectId* outId, int* outKind);
// Appends the other list's pairs (the other keeps them); the list becomes owning when either is. → 0, or
// 6 with the pairs appended so far kept.
int RefListAppendList(RefList* list, const RefList* other);
// Exchanges the pairs and flags of the two lists.
void RefListSwap(RefList* list, RefList* other);
// The number of pairs.
std::uint32_t RefListCount(const RefList* list);

// ---- Iterator ------------------------------------------------------------------------------------------

// Walks the pairs of a list in order without removing them. Changing the list ends the walk's validity.
struct RefListIterator {
    const RefList* list = nullptr;
    const ChunkListChunk* chunk = nullptr;
    std::int32_t index = 0;  // element of the chunk, counted from its first
};

void ObjectIteratorInit(RefListIterator* it, const RefList* list);
// Nothing to free.
void ObjectIteratorDestroy(RefListIterator* it);
// To the first pair.
void ObjectIteratorStart(RefListIterator* it);
// 0, or 40 without a list or past the end.
int ObjectIteratorNext(RefListIterator* it);
// The current pair: 0, or 40 without a list or past the end.
int ObjectIteratorGet(const RefListIterator* it, ObjectId* outId, int* outKind);
// 1 without a list or past the end, else 0.
int ObjectIteratorDone(const RefListIterator* it);

// ---- Reference-collecting filers ---------------------------------------------------------------------

// Sits in front of another filer: every operation passes to the inner filer unchanged (also the status
// record, seeking, the has-more query and the kind), except that a successful read of the four id kinds
// also appends the id with its kind: hard owner 48, soft owner 32, hard pointer 80, soft pointer 64.
class RefCollectingFiler : public FilerBase {
public:
    explicit RefCollectingFiler(FilerBase* inner);
    ClassDescriptor* ClassDesc() const override;

    FilerBase* Inner() const { return inner_; }
    RefList* Collected() { return &collected_; }

    int Status() const override;
    FilerKind Kind() const override;
    void SetStatus(int status) override;
    FilerStatusRecord* StatusRecord() const override;

    int ReadHardOwnerId(ObjectId* out) override;
    int WriteHardOwnerId(ObjectId id) override;
    int ReadSoftOwnerId(ObjectId* out) override;
    int WriteSoftOwnerId(ObjectId id) override;
    int ReadHardPointerId(ObjectId* out) override;
    int WriteHardPointerId(ObjectId id) override;
    int ReadSoftPointerId(ObjectId* out) override;
    int WriteSoftPointerId(ObjectId id) override;
    int ReadInt8(std::int8_t* out) override;
    int WriteInt8(std::int8_t value) override;
    int ReadString(char** holder) override;
    int WriteString(const char* text) override;
    int ReadOwnHandle(Handle64* out) override;
    int ReadInt32(std::int32_t* out) override;
    int WriteInt32(std::int32_t value) override;
    int ReadInt16(std::int16_t* out) override;
    int WriteInt16(std::int16_t value) override;
    int ReadCount(std::uint32_t* out) override;
    int WriteCount(std::uint32_t value) override;
    int ReadUInt16(std::uint16_t* out) override;
    int WriteUInt16(std::uint16_t value) override;
    int ReadByte(std::uint8_t* out) override;
    int WriteByte(std::uint8_t value) override;
    int ReadBool(bool* out) override;
    int WriteBool(bool value) override;
    int ReadDouble(double* out) override;
    int WriteDouble(double value) override;
    int ReadPoint2(Point2* out) override;
    int WritePoint2(const Point2& point) override;
    int ReadPoint3(Point3* out) override;
    int WritePoint3(const Point3& point) override;
    int ReadBytes(void* buffer, std::size_t count) override;
    int WriteBytes(const void* buffer, std::size_t count) override;
    int ReadReactor(ObjectReactor** out) override;
    int WriteReactor(ObjectReactor* reactor) override;
    int Seek(std::int64_t position, int mode) override;
    int HasMore() override;
    int Rewind() override;
    int SetClassNumber(int classNumber) override;
    int MarkReferenceStart() override;
    int WriteRelativeId(ObjectId id, ObjectId ownId) override;
    int ReadRelativeId(ObjectId* out, ObjectId ownId) override;

protected:
    // For a subclass that makes its inner filer itself.
    void SetInner(FilerBase* inner) { inner_ = inner; }

private:
    int Collect(int status, const ObjectId* out, int kind);

    FilerBase* inner_;
    RefList collected_;
};
DRAFTER_DECLARE_CLASS(RefCollectingFiler)

// A collecting filer over a MemoryFiler of its own.
class RefCollectingMemoryFiler : public RefCollectingFiler {
public:
    RefCollectingMemoryFiler();
    ClassDescriptor* ClassDesc() const override;
    MemoryFiler* Memory() { return &memory_; }

private:
    MemoryFiler memory_;
};
DRAFTER_DECLARE_CLASS(RefCollectingMemoryFiler)

// Takes collected pairs until one of kind 48 or 32 and answers its id; the pairs before it are dropped.
// Null when none is left (the list is then empty).
ObjectId RefCollectingNextOwned(RefCollectingFiler* filer);
// The same for the hard kinds 48 and 80.
ObjectId RefCollectingNextHard(RefCollectingFiler* filer);
// Whether an owning (hard) pair is collected, without removing anything: 1 or 0.
int RefCollectingHasOwned(const RefCollectingFiler* filer);
int RefCollectingHasHard(const RefCollectingFiler* filer);
// When the list is owning, the collected pairs are appended to it and the two lists swapped, so that the
// filer holds the combined pairs (the list keeps the filer's old ones); otherwise the list is emptied.
// → 0 or the append's failure.
int RefCollectingTakeList(RefCollectingFiler* filer, RefList* list);
// The append and swap without testing the owning flag.
int RefCollectingMergeList(RefCollectingFiler* filer, RefList* list);

// ---- The object filer's lists --------------------------------------------------------------------------

// Appends the list's pairs to the object filer's second list, made active on first use. → status.
int ObjectFilerAddRefList(ObjectReader* filer, const RefList* list);
// Names the owner's entity chain in the second list by the three pseudo pairs (owner, first, last) instead
// of listing the entities: only for a writer that says it steps chains itself (ObjectReader::StepsChains).
// → status.
int ObjectFilerAddChain(ObjectReader* filer, ObjectId owner, ObjectId first, ObjectId last);
// Writes every collected pair as a reference of its kind (relative to ownNode for kinds 96 and above)
// until one fails; 15 when the filer collects no references. → status.
int ObjectFilerWriteRefs(ObjectReader* filer, const HandleNode* ownNode);
// Hands the collected list and then the second list (when there is one) to the other filer
// (RefCollectingTakeList): 3 without a filer, 15 when the object filer collects none; a failure is stored
// as the other filer's status and returned.
int ObjectFilerPassRefs(ObjectReader* filer, RefCollectingFiler* other);

}  // namespace drafter
