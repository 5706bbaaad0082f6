/*
 * Turns a drawing file's object map into handle table entries, and also keeps the process's
 * drawing file options and steps over the auxiliary section. ObjectMapRead loads one chunk at a
 * time into a heap reader, decodes its entries as differences from the entry before, and stores
 * each file offset in the node of its handle. It stops at the chunk that holds no entries or at
 * the first failure. The running handle and offset live in the reader, so entries must be taken in
 * order after a chunk has been read. The auxiliary section is checked only by its length and its
 * two sentinels.
 */
#include "database/filing/object_map.h"

#include <cstring>

#include "database/filing/filer.h"
#include "database/core/handle_table.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// ObjectMapRead does not consult this value; it goes by the options its caller passes.
std::uint32_t g_drawingFileOptions = 0;

}  // namespace

// ---- Chunk reader -----------------------------------------------------------------------------------

void ObjectMapReaderReset(ObjectMapReader* reader) {
    // With this length and a negative position the reader counts as at its end, so no entry can be
    // taken before a chunk is read.
    reader->chunkLength = kObjectMapEndChunkLength;
    reader->position = -1;
    reader->previousHandle = Handle64{0, 0};
    reader->previousOffset = 0;
}

void ObjectMapReaderStart(ObjectMapReader* reader) {
    // Entries begin after the two length bytes.
    reader->position = 2;
}

// The length is stored high byte first: 0x01 0x10 gives L = 272, so 270 bytes of entries follow
// and the check bytes land at buffer[272] and buffer[273]. The reader's own fields change only
// once the whole chunk is accepted, though the buffer is overwritten before that.
int ObjectMapReaderReadChunk(ObjectMapReader* reader, FilerBase* filer, int checkCrc) {
    int status = filer->ReadBytes(reader->buffer, 2);
    if (status != kStatusOk) return status;
    const std::size_t length = (std::size_t{reader->buffer[0]} << 8) | reader->buffer[1];
    if (length > kObjectMapChunkMax) return kStatusChunkTooLong;
    // The length counts its own two bytes: a smaller one is damage, not an end chunk.
    if (length < kObjectMapEndChunkLength) return kStatusSizeMismatch;
    // The entries (L - 2 bytes) and the two check bytes.
    status = filer->ReadBytes(reader->buffer + 2, length);
    if (status != kStatusOk) return status;
    if (checkCrc) {
        FilerStatusRecord* record = filer->StatusRecord();
        if (record == nullptr) return kStatusOutOfMemory;
        // Seeding after the reads discards whatever the filer's record had accumulated. The sum
        // covers the length bytes and the entries, not the two check bytes.
        Crc16SetValue(&record->crc, kObjectMapCrcSeed);
        Crc16UpdateState(&record->crc, reader->buffer, length);
        const std::uint16_t stored =
            static_cast<std::uint16_t>((reader->buffer[length] << 8) | reader->buffer[length + 1]);
        if (stored != Crc16Value(record->crc)) return kStatusCrcMismatch;
    }
    reader->chunkLength = static_cast<std::uint16_t>(length);
    reader->position = -1;
    // Differences restart in each chunk, so its first entry holds the full handle and offset.
    reader->previousHandle = Handle64{0, 0};
    reader->previousOffset = 0;
    return kStatusOk;
}

int ObjectMapReaderLastChunk(const ObjectMapReader* reader) {
    return reader->chunkLength < 3;
}

// Before the start only the length decides: with L = 10, position -1 is not the end, while
// position 10 is.
int ObjectMapReaderAtEnd(const ObjectMapReader* reader) {
    if (reader->position < 0) return reader->chunkLength == kObjectMapEndChunkLength;
    return reader->position >= reader->chunkLength;
}

// After handle 0x10 at offset 100, an increase of 5 and a change of -20 give handle 0x15 at offset
// 80. Handle, offset and outputs are updated only when both numbers decode and the offset is
// acceptable.
int ObjectMapReaderNextEntry(ObjectMapReader* reader, Handle64* handle, std::int32_t* offset) {
    if (ObjectMapReaderAtEnd(reader)) return kStatusEndOfChunk;
    if (reader->position < 0) ObjectMapReaderStart(reader);
    const std::size_t start = static_cast<std::size_t>(reader->position);
    const std::size_t end = reader->chunkLength;
    std::uint64_t increase = 0;
    const std::size_t n1 = ObjectMapDecodeUnsigned(reader->buffer + start, end - start, &increase);
    if (n1 == 0) return kStatusSizeMismatch;
    std::int32_t change = 0;
    const std::size_t n2 = ObjectMapDecodeSigned(reader->buffer + start + n1, end - start - n1, &change);
    if (n2 == 0) return kStatusSizeMismatch;
    // Modular sums: a damaged map must not overflow signed arithmetic.
    const std::int32_t newOffset = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(reader->previousOffset) + static_cast<std::uint32_t>(change));
    // A file offset is never negative; such an entry would later send the object read anywhere.
    if (newOffset < 0) return kStatusSizeMismatch;
    reader->previousHandle = Handle64FromU64(Handle64ToU64(reader->previousHandle) + increase);
    reader->previousOffset = newOffset;
    reader->position = static_cast<std::int32_t>(start + n1 + n2);
    *handle = reader->previousHandle;
    *offset = newOffset;
    return kStatusOk;
}

// ---- Reading the map --------------------------------------------------------------------------------

int ObjectMapRead(HandleTable* table, FilerBase* filer, std::uint32_t fileOptions) {
    // The chunk buffer is too large for a comfortable stack frame in deep call chains.
    auto* reader = static_cast<ObjectMapReader*>(MemAlloc(sizeof(ObjectMapReader)));
    if (reader == nullptr) return kStatusOutOfMemory;
    const int checkCrc = (fileOptions & kDrawingFileOptionCheckCrc) != 0;
    ObjectMapReaderReset(reader);
    int status = kStatusOk;
    for (;;) {
        status = ObjectMapReaderReadChunk(reader, filer, checkCrc);
        // The end chunk passes through the same reading and checks first, so leaving here with an
        // OK status means the map was properly closed.
        if (status != kStatusOk || ObjectMapReaderLastChunk(reader)) break;
        ObjectMapReaderStart(reader);
        Handle64 handle{};
        std::int32_t offset = 0;
        while (!ObjectMapReaderAtEnd(reader)) {
            status = ObjectMapReaderNextEntry(reader, &handle, &offset);
            if (status != kStatusOk) break;
            HandleNode* node = nullptr;
            status = HandleTableFindOrCreate(table, handle, &node);
            if (status != kStatusOk) break;
            node = HandleNodeResolve(node);
            // The old state bits are cleared before the new state is set, since or-ing alone could
            // mix two states. word0 then holds the file offset. Nodes filled before a later
            // failure stay in the table.
            node->flags = static_cast<std::uint16_t>(
                (node->flags & ~(kHandleNodeStateMask | kHandleNodeResident)) | kHandleNodeStateInFile);
            node->word0 = static_cast<std::uintptr_t>(offset);
        }
        // An entry that cannot be taken fails the read instead of dropping the rest of its chunk.
        if (status != kStatusOk) break;
        ObjectMapReaderReset(reader);
    }
    MemFree(reader);
    return status;
}

std::uint32_t DrawingFileOptions() {
    return g_drawingFileOptions;
}

// Answers the previous options so that a caller can put them back.
std::uint32_t DrawingFileOptionsSet(std::uint32_t options) {
    const std::uint32_t previous = g_drawingFileOptions;
    g_drawingFileOptions = options;
    return previous;
}

// ---- Auxiliary section ------------------------------------------------------------------------------

AuxSectionRecord::AuxSectionRecord() : codePage(FilerCurrentCodePage()) {}

// The record owns all three: first and second must come from new, buffer from the MemAlloc family.
AuxSectionRecord::~AuxSectionRecord() {
    delete first;
    delete second;
    if (buffer != nullptr) MemFree(buffer);
}

// The payload is skipped, not parsed, so the record holds just what its constructor gives it. The
// caller owns it on success; on failure *out stays null.
int AuxSectionRead(FilerBase* filer, AuxSectionRecord** out) {
    *out = nullptr;
    std::uint8_t sentinel[kAuxSectionSentinelSize];
    int status = filer->ReadBytes(sentinel, sizeof sentinel);
    if (status != kStatusOk) return status;
    if (std::memcmp(sentinel, kAuxSectionSentinel, sizeof sentinel) != 0) return kStatusSentinelMismatch;
    std::int32_t length = 0;
    status = FilerReadLongRaw(filer, &length);
    if (status != kStatusOk) return status;
    auto* record = new AuxSectionRecord();
    if (record == nullptr) return kStatusOutOfMemory;
    // The length is an unsigned 32-bit count: the seek only ever moves forward.
    status = filer->Seek(static_cast<std::int64_t>(static_cast<std::uint32_t>(length)), 1);
    if (status == kStatusOk) status = filer->ReadBytes(sentinel, sizeof sentinel);
    if (status == kStatusOk) {
        for (std::size_t i = 0; i < kAuxSectionSentinelSize; ++i) {
            // The closing sentinel is the bitwise complement of the opening one: 0x5A is answered
            // by 0xA5. The cast is needed because ~ works on int and would leave the upper bits
            // set.
            if (sentinel[i] != static_cast<std::uint8_t>(~kAuxSectionSentinel[i])) {
                status = kStatusSentinelMismatch;
                break;
            }
        }
    }
    if (status != kStatusOk) {
        delete record;
        return status;
    }
    *out = record;
    return kStatusOk;
}

}  // namespace drafter
