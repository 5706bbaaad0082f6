#include "drawingfile/object_map_write.h"

#include "database/filer.h"
#include "database/handle_node.h"
#include "database/object_map_format.h"
#include "foundation/crc16.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// Builds one chunk at a time: the length bytes, the entries and, when flushed, the check bytes.
struct ChunkWriter {
    std::uint8_t buffer[kObjectMapChunkBufferSize];
    std::size_t length = 2;  // L so far: the length bytes and the entries
    Handle64 previousHandle{0, 0};
    std::int32_t previousOffset = 0;

    // Encodes the entry relative to the chunk's running values; answers its byte count.
    std::size_t Encode(const ObjectMapEntry& entry, std::uint8_t* out) const {
        const std::uint64_t increase = Handle64ToU64(entry.handle) - Handle64ToU64(previousHandle);
        // Both offsets lie in 0..2^31-1, so the change fits a signed 32-bit value.
        const std::int32_t change = entry.offset - previousOffset;
        const std::size_t n = ObjectMapEncodeUnsigned(increase, out);
        return n + ObjectMapEncodeSigned(change, out + n);
    }

    // Writes the chunk (length, entries, CRC) and starts the next one.
    int Flush(FilerBase* filer) {
        buffer[0] = static_cast<std::uint8_t>(length >> 8);
        buffer[1] = static_cast<std::uint8_t>(length & 0xFF);
        Crc16Register crc;
        Crc16SetValue(&crc, kObjectMapCrcSeed);
        Crc16UpdateState(&crc, buffer, length);
        const std::uint16_t check = Crc16Value(crc);
        buffer[length] = static_cast<std::uint8_t>(check >> 8);
        buffer[length + 1] = static_cast<std::uint8_t>(check & 0xFF);
        const int status = filer->WriteBytes(buffer, length + 2);
        length = 2;
        previousHandle = Handle64{0, 0};
        previousOffset = 0;
        return status;
    }
};

}  // namespace

int ObjectMapWrite(FilerBase* filer, const ObjectMapEntry* entries, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].offset < 0) return kStatusValueOutOfRange;
        if (i > 0 && !Handle64Less(entries[i - 1].handle, entries[i].handle)) return kStatusValueOutOfRange;
    }
    ChunkWriter chunk;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t bytes[kObjectMapMaxEntryBytes];
        std::size_t n = chunk.Encode(entries[i], bytes);
        if (chunk.length + n > kObjectMapChunkMax) {
            const int status = chunk.Flush(filer);
            if (status != kStatusOk) return status;
            n = chunk.Encode(entries[i], bytes);
        }
        for (std::size_t k = 0; k < n; ++k) {
            chunk.buffer[chunk.length + k] = bytes[k];
        }
        chunk.length += n;
        chunk.previousHandle = entries[i].handle;
        chunk.previousOffset = entries[i].offset;
    }
    if (chunk.length > kObjectMapEndChunkLength) {
        const int status = chunk.Flush(filer);
        if (status != kStatusOk) return status;
    }
    // The end chunk: no entries.
    return chunk.Flush(filer);
}

}  // namespace drafter
