// The packed object filer: a memory filer whose counted blocks travel by value.
//
// The entity access layer keeps objects as filed bytes in its own streams and rebuilds them through this
// filer: it reads the object's frame from the stream, constructs a PackedObjectFiler, loads its buffer
// from the same stream (PackedObjectFilerLoad) and lets the object read its fields from it. Every filer
// operation is the MemoryFiler's except the counted blocks: the plain memory filer exchanges a block's
// length and address, this one its length (16 bits, least significant first) and its bytes, so that the
// filed image can leave memory and come back.
//
// Status: the MemoryFiler's sticky status. Once it is not 0, every counted-block operation sets it to 53
// and answers 53 without touching the buffer or the caller's block.
//
// Usage:
//   PackedObjectFiler filer;
//   PackedObjectFilerSetKind(&filer, myKind);
//   if (PackedObjectFilerLoad(&filer, stream) != 0) ... ;
//   object->ReadFields(&filer);
#pragma once

#include <cstdint>

#include "database/filing/filer.h"
#include "database/filing/memory_filer.h"
#include "foundation/object_base.h"
#include "foundation/stream.h"

namespace drafter {

// The kind word of a new filer. Callers replace it with a tag of their own.
constexpr std::uint16_t kPackedObjectFilerDefaultKind = 0xE002;

class PackedObjectFiler : public MemoryFiler {
public:
    // An empty buffer, status 0, the default kind word, no spare pointer and no owner.
    PackedObjectFiler() = default;
    ClassDescriptor* ClassDesc() const override;

    // A 16-bit length L (signed; a negative length is damaged input: 53) and L bytes. Reading gives the
    // block a new allocation of L bytes (null for 0) that the caller frees with MemFree; a failed read
    // leaves the block as it was and frees what it took. Any failure (end of the buffer, no memory, a
    // growth that fails, a null address with L > 0) sets the filer status to 53 and answers 53.
    int ReadCountedBytes(CountedBlock* out) override;
    int WriteCountedBytes(const CountedBlock& block) override;

    // The reference-start mark of the object reader means nothing to this filer: always 0.
    int MarkReferenceStart() override { return 0; }

    // The tag, the spare pointer and the owner are kept for the filer's user; the filer's own
    // operations never read them.
    std::uint16_t KindWord() const { return kindWord_; }
    void SetKindWord(std::uint16_t kind) { kindWord_ = kind; }
    void* Spare() const { return spare_; }
    void SetSpare(void* spare) { spare_ = spare; }
    // The object the filer serves, pointer-sized. Callers that name the object by id store its 32-bit
    // token here.
    std::uintptr_t Owner() const { return owner_; }
    void SetOwner(std::uintptr_t owner) { owner_ = owner; }

private:
    std::uint16_t kindWord_ = kPackedObjectFilerDefaultKind;
    void* spare_ = nullptr;
    std::uintptr_t owner_ = 0;
};
DRAFTER_DECLARE_CLASS(PackedObjectFiler)

// ---- Operations by name ------------------------------------------------------------------------------

// The filer's counted-block read and write.
int PackedObjectFilerReadChunk(PackedObjectFiler* filer, CountedBlock* out);
int PackedObjectFilerWriteChunk(PackedObjectFiler* filer, const CountedBlock& block);
// The base operation this filer answers with 0 (the reference-start mark).
int PackedObjectFilerNoOp(PackedObjectFiler* filer);
void PackedObjectFilerSetKind(PackedObjectFiler* filer, std::uint16_t kind);
void PackedObjectFilerSetOwner(PackedObjectFiler* filer, std::uintptr_t owner);
// Loads the buffer from the stream: a 4-byte length n (least significant first), then n bytes that become
// the buffer's content, read from its start. 53 when either read falls short, 6 when the buffer cannot grow
// to n bytes, else 0; a failure also becomes the filer status. A filer whose status is already set answers
// 53 and reads nothing.
int PackedObjectFilerLoad(PackedObjectFiler* filer, PagedFile* stream);

}  // namespace drafter
