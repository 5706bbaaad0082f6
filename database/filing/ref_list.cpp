// Reference lists, their iterator, the reference-collecting filers and the object filer's lists.
#include "database/filing/ref_list.h"

#include <utility>

#include "database/core/handle_node.h"
#include "foundation/status.h"

namespace drafter {

// Keeps object references, each an id with a kind, as packed elements of chunked lists, and
// gathers them while an object is being read. RefCollectingFiler passes its calls on to an inner
// filer and, after a successful read through one of its four owner or pointer id methods, appends
// the id to its collected list. That list is then drained by the RefCollectingNext functions or
// inspected by the RefCollectingHas ones. The ObjectFiler functions add references to an object
// reader's lists, write them out or hand them to a collecting filer. A list's owning flag, set by
// its first element or by merging an owning list, decides whether a handover keeps its contents.
DRAFTER_DEFINE_ABSTRACT_CLASS(RefCollectingFiler, "RefCollectingFiler", "FilerBase")
DRAFTER_DEFINE_CLASS(RefCollectingMemoryFiler, "RefCollectingMemoryFiler", "RefCollectingFiler")

namespace ref_list_detail {

// The id is stored low byte first whatever the machine's byte order, so 0x12345678 becomes 78 56
// 34 12. The kind gets a single byte, so just values from 0 to 255 survive the round trip through
// Decode.
void Encode(ObjectId id, int kind, std::uint8_t out[kRefListElementSize]) {
    out[0] = static_cast<std::uint8_t>(id);
    out[1] = static_cast<std::uint8_t>(id >> 8);
    out[2] = static_cast<std::uint8_t>(id >> 16);
    out[3] = static_cast<std::uint8_t>(id >> 24);
    out[4] = static_cast<std::uint8_t>(kind);
}

// Each byte is widened to 32 unsigned bits before the shift; as a plain int, a top byte of 0x80 or
// more would be shifted into the sign bit.
void Decode(const std::uint8_t* in, ObjectId* outId, int* outKind) {
    *outId = static_cast<ObjectId>(std::uint32_t{in[0]} | (std::uint32_t{in[1]} << 8) |
                                   (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[3]} << 24));
    *outKind = in[4];
}

// The element under the iterator (valid position only).
const std::uint8_t* ElementAt(const ChunkListChunk* chunk, std::int32_t index) {
    // A chunk is a ring: index counts from its oldest slot, first, and wraps at capacity. With
    // first 6, capacity 8 and index 3, the element lies in slot 9 % 8 = 1.
    const std::int32_t at = (chunk->first + index) % chunk->capacity;
    return ChunkListChunkElements(const_cast<ChunkListChunk*>(chunk)) +
           static_cast<std::size_t>(at) * static_cast<std::size_t>(chunk->elementSize);
}

}  // namespace ref_list_detail

// ---- List operations -------------------------------------------------------------------------------

int RefListAppend(RefList* list, ObjectId id, int kind) {
    std::uint8_t element[kRefListElementSize];
    ref_list_detail::Encode(id, kind, element);
    if (const int status = ChunkListAppend(list, element)) return status;
    // The first element appended settles the owning flag for the list; later appends leave it
    // alone whatever their kind. Taking elements out does not reopen the decision here either.
    if (!list->owningDecided) {
        list->owningDecided = 1;
        list->owning = ReferenceKindIsOwning(kind);
    }
    return kStatusOk;
}

// Removes one element from the list. When nothing can be taken, the status is returned and both
// outputs keep their old values, so callers must test it first.
int RefListTake(RefList* list, ObjectId* outId, int* outKind) {
    std::uint8_t element[kRefListElementSize];
    if (const int status = ChunkListTake(list, element)) return status;
    ref_list_detail::Decode(element, outId, outKind);
    return kStatusOk;
}

int RefListAppendList(RefList* list, const RefList* other) {
    // A null source counts as an empty list. Appending a list to itself is refused, because the
    // iterator would keep meeting the elements just added and never reach the end.
    if (other == nullptr || other == list) return other == nullptr ? kStatusOk : kStatusBadSeekMode;
    RefListIterator it;
    ObjectIteratorInit(&it, other);
    for (ObjectIteratorStart(&it); !ObjectIteratorDone(&it); ObjectIteratorNext(&it)) {
        ObjectId id = kNullObjectId;
        int kind = 0;
        ObjectIteratorGet(&it, &id, &kind);
        // A failure part way leaves the elements already copied in the target, and the owning flag
        // is then not carried over.
        if (const int status = RefListAppend(list, id, kind)) return status;
    }
    // An owning source makes the target owning even if its own first element had decided
    // otherwise. A source that is not owning never clears the flag.
    if (other->owning) {
        list->owning = 1;
        list->owningDecided = 1;
    }
    return kStatusOk;
}

// Exchanges the chunk chains and flags without copying elements, so it cannot fail. The owning
// flags must travel with the chains, since they describe the contents.
void RefListSwap(RefList* list, RefList* other) {
    std::swap(list->head, other->head);
    std::swap(list->tail, other->tail);
    std::swap(list->owning, other->owning);
    std::swap(list->owningDecided, other->owningDecided);
}

// Adds up the counts of the chunks, so the cost grows with the number of chunks rather than
// elements; an empty list gives 0.
std::uint32_t RefListCount(const RefList* list) {
    std::uint32_t n = 0;
    for (const ChunkListChunk* chunk = list->head; chunk; chunk = chunk->next) {
        n += static_cast<std::uint32_t>(chunk->count);
    }
    return n;
}

// ---- Iterator ------------------------------------------------------------------------------------------

void ObjectIteratorInit(RefListIterator* it, const RefList* list) {
    it->list = list;
    ObjectIteratorStart(it);
}

// Frees nothing, as the iterator merely points into the list. Afterwards it reports done until it
// is initialised again.
void ObjectIteratorDestroy(RefListIterator* it) {
    it->list = nullptr;
    it->chunk = nullptr;
    it->index = 0;
}

void ObjectIteratorStart(RefListIterator* it) {
    it->chunk = it->list != nullptr ? it->list->head : nullptr;
    it->index = 0;
    // Only a lone chunk can be empty.
    if (it->chunk != nullptr && it->chunk->count == 0) it->chunk = nullptr;
}

int ObjectIteratorDone(const RefListIterator* it) {
    return it->list == nullptr || it->chunk == nullptr ? 1 : 0;
}

// Stepping off the last element still returns kStatusOk; the end shows in ObjectIteratorDone, and
// a further call returns kStatusEndOfChunk. A following chunk is entered without checking its
// count, which relies on the rule that only a lone chunk can be empty.
int ObjectIteratorNext(RefListIterator* it) {
    if (ObjectIteratorDone(it)) return kStatusEndOfChunk;
    if (++it->index >= it->chunk->count) {
        it->chunk = it->chunk->next;
        it->index = 0;
    }
    return kStatusOk;
}

// Past the end the outputs are left untouched, which is why the loops here preset id and kind.
int ObjectIteratorGet(const RefListIterator* it, ObjectId* outId, int* outKind) {
    if (ObjectIteratorDone(it)) return kStatusEndOfChunk;
    ref_list_detail::Decode(ref_list_detail::ElementAt(it->chunk, it->index), outId, outKind);
    return kStatusOk;
}

// ---- RefCollectingFiler ----------------------------------------------------------------------------

RefCollectingFiler::RefCollectingFiler(FilerBase* inner) : inner_(inner) {}

// Runs after the inner read has filled *out. A failed read records nothing. If recording fails,
// the read is turned into a failure and the inner filer's status is set too, so that no reference
// is silently missing from the collected list. Null ids are recorded like others.
int RefCollectingFiler::Collect(int status, const ObjectId* out, int kind) {
    if (status == kStatusOk) {
        if (const int appended = RefListAppend(&collected_, *out, kind)) {
            inner_->SetStatus(appended);
            return appended;
        }
    }
    return status;
}

// The wrapper keeps no status of its own; reading and setting it go to the inner filer, so both
// always agree. An inner filer must be in place before this or another forwarded call.
int RefCollectingFiler::Status() const {
    return inner_->Status();
}
FilerKind RefCollectingFiler::Kind() const {
    return inner_->Kind();
}
void RefCollectingFiler::SetStatus(int status) {
    inner_->SetStatus(status);
}
FilerStatusRecord* RefCollectingFiler::StatusRecord() const {
    return inner_->StatusRecord();
}

// The four id reads differ in the kind they record, which is what the draining functions later
// select by.
int RefCollectingFiler::ReadHardOwnerId(ObjectId* out) {
    return Collect(inner_->ReadHardOwnerId(out), out, kRefHardOwner);
}
int RefCollectingFiler::ReadSoftOwnerId(ObjectId* out) {
    return Collect(inner_->ReadSoftOwnerId(out), out, kRefSoftOwner);
}
int RefCollectingFiler::ReadHardPointerId(ObjectId* out) {
    return Collect(inner_->ReadHardPointerId(out), out, kRefHardPointer);
}
int RefCollectingFiler::ReadSoftPointerId(ObjectId* out) {
    return Collect(inner_->ReadSoftPointerId(out), out, kRefSoftPointer);
}
// Writing an id records nothing; references are collected when the data is read back.
int RefCollectingFiler::WriteHardOwnerId(ObjectId id) {
    return inner_->WriteHardOwnerId(id);
}
int RefCollectingFiler::WriteSoftOwnerId(ObjectId id) {
    return inner_->WriteSoftOwnerId(id);
}
int RefCollectingFiler::WriteHardPointerId(ObjectId id) {
    return inner_->WriteHardPointerId(id);
}
int RefCollectingFiler::WriteSoftPointerId(ObjectId id) {
    return inner_->WriteSoftPointerId(id);
}
int RefCollectingFiler::ReadInt8(std::int8_t* out) {
    return inner_->ReadInt8(out);
}
int RefCollectingFiler::WriteInt8(std::int8_t value) {
    return inner_->WriteInt8(value);
}
int RefCollectingFiler::ReadString(char** holder) {
    return inner_->ReadString(holder);
}
int RefCollectingFiler::WriteString(const char* text) {
    return inner_->WriteString(text);
}
int RefCollectingFiler::ReadOwnHandle(Handle64* out) {
    return inner_->ReadOwnHandle(out);
}
int RefCollectingFiler::ReadInt32(std::int32_t* out) {
    return inner_->ReadInt32(out);
}
int RefCollectingFiler::WriteInt32(std::int32_t value) {
    return inner_->WriteInt32(value);
}
int RefCollectingFiler::ReadInt16(std::int16_t* out) {
    return inner_->ReadInt16(out);
}
int RefCollectingFiler::WriteInt16(std::int16_t value) {
    return inner_->WriteInt16(value);
}
int RefCollectingFiler::ReadCount(std::uint32_t* out) {
    return inner_->ReadCount(out);
}
int RefCollectingFiler::WriteCount(std::uint32_t value) {
    return inner_->WriteCount(value);
}
int RefCollectingFiler::ReadUInt16(std::uint16_t* out) {
    return inner_->ReadUInt16(out);
}
int RefCollectingFiler::WriteUInt16(std::uint16_t value) {
    return inner_->WriteUInt16(value);
}
int RefCollectingFiler::ReadByte(std::uint8_t* out) {
    return inner_->ReadByte(out);
}
int RefCollectingFiler::WriteByte(std::uint8_t value) {
    return inner_->WriteByte(value);
}
int RefCollectingFiler::ReadBool(bool* out) {
    return inner_->ReadBool(out);
}
int RefCollectingFiler::WriteBool(bool value) {
    return inner_->WriteBool(value);
}
int RefCollectingFiler::ReadDouble(double* out) {
    return inner_->ReadDouble(out);
}
int RefCollectingFiler::WriteDouble(double value) {
    return inner_->WriteDouble(value);
}
int RefCollectingFiler::ReadPoint2(Point2* out) {
    return inner_->ReadPoint2(out);
}
int RefCollectingFiler::WritePoint2(const Point2& point) {
    return inner_->WritePoint2(point);
}
int RefCollectingFiler::ReadPoint3(Point3* out) {
    return inner_->ReadPoint3(out);
}
int RefCollectingFiler::WritePoint3(const Point3& point) {
    return inner_->WritePoint3(point);
}
int RefCollectingFiler::ReadBytes(void* buffer, std::size_t count) {
    return inner_->ReadBytes(buffer, count);
}
int RefCollectingFiler::WriteBytes(const void* buffer, std::size_t count) {
    return inner_->WriteBytes(buffer, count);
}
int RefCollectingFiler::ReadReactor(ObjectReactor** out) {
    return inner_->ReadReactor(out);
}
int RefCollectingFiler::WriteReactor(ObjectReactor* reactor) {
    return inner_->WriteReactor(reactor);
}
int RefCollectingFiler::Seek(std::int64_t position, int mode) {
    return inner_->Seek(position, mode);
}
int RefCollectingFiler::HasMore() {
    return inner_->HasMore();
}
int RefCollectingFiler::Rewind() {
    return inner_->Rewind();
}
int RefCollectingFiler::SetClassNumber(int classNumber) {
    return inner_->SetClassNumber(classNumber);
}
int RefCollectingFiler::MarkReferenceStart() {
    return inner_->MarkReferenceStart();
}
int RefCollectingFiler::WriteRelativeId(ObjectId id, ObjectId ownId) {
    return inner_->WriteRelativeId(id, ownId);
}
// Ids read this way are passed through without being added to the collected list.
int RefCollectingFiler::ReadRelativeId(ObjectId* out, ObjectId ownId) {
    return inner_->ReadRelativeId(out, ownId);
}

// The base class is constructed before memory_, so it starts with a null inner filer and gets the
// address once memory_ exists. No forwarded call may happen in between.
RefCollectingMemoryFiler::RefCollectingMemoryFiler() : RefCollectingFiler(nullptr) {
    SetInner(&memory_);
}

// ---- Draining and handing over ---------------------------------------------------------------------

namespace ref_list_detail {

// Consumes the collected list: elements of other kinds met on the way are dropped for good. If the
// takes yield a soft pointer to 5 and then a hard owner of 7, a search for owners discards 5 and
// returns 7. Null means that the list ran out or a take failed, but also a matching element whose
// id is null.
ObjectId NextOfKinds(RefCollectingFiler* filer, int a, int b) {
    ObjectId id = kNullObjectId;
    int kind = 0;
    while (RefListTake(filer->Collected(), &id, &kind) == kStatusOk) {
        if (kind == a || kind == b) return id;
    }
    return kNullObjectId;
}

// Looks without consuming, unlike NextOfKinds. The cast is needed because Collected() is not
// const; the list is just read.
int HasOfKinds(const RefCollectingFiler* filer, int a, int b) {
    RefListIterator it;
    ObjectIteratorInit(&it, const_cast<RefCollectingFiler*>(filer)->Collected());
    for (ObjectIteratorStart(&it); !ObjectIteratorDone(&it); ObjectIteratorNext(&it)) {
        ObjectId id = kNullObjectId;
        int kind = 0;
        if (const int status = ObjectIteratorGet(&it, &id, &kind)) return status;
        if (kind == a || kind == b) return 1;
    }
    return 0;
}

}  // namespace ref_list_detail

// Hard owners match both this and RefCollectingNextHard. Since each drops what it skips, draining
// by one leaves nothing for the other: hard pointers are lost here, soft owners there.
ObjectId RefCollectingNextOwned(RefCollectingFiler* filer) {
    return ref_list_detail::NextOfKinds(filer, kRefHardOwner, kRefSoftOwner);
}
ObjectId RefCollectingNextHard(RefCollectingFiler* filer) {
    return ref_list_detail::NextOfKinds(filer, kRefHardOwner, kRefHardPointer);
}
int RefCollectingHasOwned(const RefCollectingFiler* filer) {
    return ref_list_detail::HasOfKinds(filer, kRefHardOwner, kRefSoftOwner);
}
int RefCollectingHasHard(const RefCollectingFiler* filer) {
    return ref_list_detail::HasOfKinds(filer, kRefHardOwner, kRefHardPointer);
}

// Puts the list's elements in front of those already collected by appending the latter and then
// swapping. With list [A, B] and collected [C], the filer ends with [A, B, C] and the list with
// [C]. If appending fails, the swap is skipped and the filer keeps its own list.
int RefCollectingMergeList(RefCollectingFiler* filer, RefList* list) {
    if (const int status = RefListAppendList(list, filer->Collected())) return status;
    RefListSwap(list, filer->Collected());
    return kStatusOk;
}

// The owning flag, not a scan of the elements, decides. An owning list is merged into the filer;
// another is emptied and its references are dropped, leaving the filer's collection as it was.
int RefCollectingTakeList(RefCollectingFiler* filer, RefList* list) {
    if (list->owning) return RefCollectingMergeList(filer, list);
    ChunkListClear(list);
    return kStatusOk;
}

// ---- The object filer's lists --------------------------------------------------------------------------

int ObjectFilerAddRefList(ObjectReader* filer, const RefList* list) {
    // The second list is requested on first need; later calls add to the same one.
    RefList* second = filer->SecondList() != nullptr ? filer->SecondList() : filer->UseSecondList();
    if (const int status = RefListAppendList(second, list)) {
        filer->SetStatus(status);
        return status;
    }
    // An error already held by the filer is reported even when this append succeeded.
    return filer->Status();
}

// Records the chain as three consecutive elements: owner, first, last. They are built in a local
// list first, so a failure while building leaves nothing in the filer's lists, just its status
// set.
int ObjectFilerAddChain(ObjectReader* filer, ObjectId owner, ObjectId first, ObjectId last) {
    RefList chain;
    int status = RefListAppend(&chain, owner, kRefChainOwner);
    if (status == kStatusOk) status = RefListAppend(&chain, first, kRefChainFirst);
    if (status == kStatusOk) status = RefListAppend(&chain, last, kRefChainLast);
    if (status != kStatusOk) {
        filer->SetStatus(status);
        return status;
    }
    return ObjectFilerAddRefList(filer, &chain);
}

int ObjectFilerWriteRefs(ObjectReader* filer, const HandleNode* ownNode) {
    RefList* list = filer->ReferenceList();
    if (list == nullptr) return kStatusNullArgument;
    RefListIterator it;
    ObjectIteratorInit(&it, list);
    for (ObjectIteratorStart(&it); !ObjectIteratorDone(&it); ObjectIteratorNext(&it)) {
        ObjectId id = kNullObjectId;
        int kind = 0;
        ObjectIteratorGet(&it, &id, &kind);
        // Kinds from kRefSoftRelative upwards are written with the object's own node, the rest
        // with null. This depends on the numeric order of the kinds, so a new kind must be placed
        // on the right side of that bound.
        const int status =
            filer->WriteReference(nullptr, id, kind, 0, kind >= kRefSoftRelative ? ownNode : nullptr);
        if (status != kStatusOk) return status;
    }
    return filer->Status();
}

// Hands over the reference list and then, if that worked, the second list when there is one. Each
// merge goes in front, so with owning lists [A] and [B] and collected [C] the other filer ends
// with [B, A, C].
int ObjectFilerPassRefs(ObjectReader* filer, RefCollectingFiler* other) {
    if (other == nullptr) return kStatusBadSeekMode;
    RefList* list = filer->ReferenceList();
    if (list == nullptr) return kStatusNullArgument;
    int status = RefCollectingTakeList(other, list);
    if (status == kStatusOk && filer->SecondList() != nullptr) {
        status = RefCollectingTakeList(other, filer->SecondList());
    }
    // A failed handover is noted on the receiving filer, not on the object filer; the two argument
    // checks above return without setting either.
    if (status != kStatusOk) other->SetStatus(status);
    return status;
}

}  // namespace drafter
