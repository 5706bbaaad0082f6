/*
 * Files blocks of bytes as a 16-bit length followed by the bytes themselves, and loads a whole
 * filed image from a stream into the filer's buffer. The counted read and write mirror each other
 * and go through the inherited byte calls. A failure sticks, so a caller can run several block
 * operations and test the status once at the end. The load has to come before the fields are read.
 */
#include "entities/packed_object_filer.h"

#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

DRAFTER_DEFINE_CLASS(PackedObjectFiler, "PackedObjectFiler", "MemoryFiler")

int PackedObjectFiler::ReadCountedBytes(CountedBlock* out) {
    if (Status() != kStatusOk) return Failed();
    std::uint8_t lengthBytes[2];
    if (ReadBytes(lengthBytes, sizeof lengthBytes) != kStatusOk) return Failed();
    // Low byte first: 0x2C, 0x01 gives 300. From 0x8000 up the value turns negative and is
    // refused, so a block holds at most 32767 bytes.
    const auto length = static_cast<std::int16_t>(lengthBytes[0] | lengthBytes[1] << 8);
    if (length < 0) return Failed();
    void* bytes = nullptr;
    if (length > 0) {
        bytes = MemAlloc(static_cast<std::size_t>(length));
        if (!bytes) return Failed();
        if (ReadBytes(bytes, static_cast<std::size_t>(length)) != kStatusOk) {
            MemFree(bytes);
            return Failed();
        }
    }
    // The caller's block is filled only here, after the last read that can fail.
    out->length = length;
    out->bytes = bytes;
    SetStatus(kStatusOk);
    return kStatusOk;
}

int PackedObjectFiler::WriteCountedBytes(const CountedBlock& block) {
    if (Status() != kStatusOk) return Failed();
    // Checked before the length goes out, so that a bad block adds nothing to the buffer.
    if (block.length < 0 || (block.length > 0 && !block.bytes)) return Failed();
    const auto length = static_cast<std::uint16_t>(block.length);
    const std::uint8_t lengthBytes[2] = {static_cast<std::uint8_t>(length),
                                         static_cast<std::uint8_t>(length >> 8)};
    if (WriteBytes(lengthBytes, sizeof lengthBytes) != kStatusOk) return Failed();
    if (length > 0 && WriteBytes(block.bytes, length) != kStatusOk) return Failed();
    SetStatus(kStatusOk);
    return kStatusOk;
}

int PackedObjectFilerReadChunk(PackedObjectFiler* filer, CountedBlock* out) {
    return filer->ReadCountedBytes(out);
}

int PackedObjectFilerWriteChunk(PackedObjectFiler* filer, const CountedBlock& block) {
    return filer->WriteCountedBytes(block);
}

int PackedObjectFilerNoOp(PackedObjectFiler* filer) {
    return filer->MarkReferenceStart();
}

void PackedObjectFilerSetKind(PackedObjectFiler* filer, std::uint16_t kind) {
    filer->SetKindWord(kind);
}

void PackedObjectFilerSetOwner(PackedObjectFiler* filer, std::uintptr_t owner) {
    filer->SetOwner(owner);
}

int PackedObjectFilerLoad(PackedObjectFiler* filer, PagedFile* stream) {
    if (filer->Status() != kStatusOk) return kStatusIoError;
    const int status = MemBufferLoad(filer->Buffer(), stream);
    // Kept in the filer as well, so that counted-block calls after a failed load fail too.
    if (status != kStatusOk) filer->SetStatus(status);
    return status;
}

}  // namespace drafter
