/*
 * Turns the handle and offset pairs of a save into checked chunks of differences. Entries are
 * copied into a chunk list, threaded by handle into one chain, and written by walking that chain.
 * The chain link shares its word with the node pointer, so everything that needs the nodes must
 * happen before or during the sort. The calls therefore go init, add, sort once, write, destroy.
 * The array overload of ObjectMapWrite skips the list and the sort but builds its chunks through
 * the same three chunk functions.
 */
#include "drawingfile/object_map_write.h"

#include <cstring>

#include "database/filing/filer.h"
#include "database/core/handle_node.h"
#include "foundation/crc16.h"
#include "foundation/status.h"

namespace drafter {

namespace object_map_write_detail {

// The byte of the handle at position i (0 = least significant).
inline unsigned HandleByte(const Handle64& handle, int i) {
    // Bytes 0 to 3 come from the low word and 4 to 7 from the high word. With low 0x1234, position
    // 1 gives 0x12; position 5 gives the second byte of high.
    const std::uint32_t word = i < 4 ? handle.low : handle.high;
    return (word >> (8 * (i & 3))) & 0xFFu;
}

// Calls fn on every stored entry in list order.
template <typename Fn>
void ForEachEntry(ObjectMap* map, Fn fn) {
    for (ChunkListChunk* chunk = map->entries.head; chunk != nullptr; chunk = chunk->next) {
        std::uint8_t* elements = ChunkListChunkElements(chunk);
        for (std::int32_t k = 0; k < chunk->count; ++k) {
            // The slots of a chunk are used as a ring, so the index wraps: with first 4095 and
            // capacity 4096, k = 1 lands in slot 0.
            const std::int32_t slot = (chunk->first + k) % chunk->capacity;
            fn(reinterpret_cast<ObjectMapEntry*>(elements + static_cast<std::size_t>(slot) * sizeof(ObjectMapEntry)));
        }
    }
}

void ClearBuckets(ObjectMap* map) {
    for (int b = 0; b < 256; ++b) {
        map->bucketHeads[b] = nullptr;
        map->bucketTails[b] = nullptr;
    }
}

void BucketAppend(ObjectMap* map, ObjectMapEntry* entry, unsigned byte) {
    // The link is cleared first, so the last entry of a bucket always ends its list. This
    // overwrites the node pointer, so a caller must be done with the node. Appending at the tail
    // keeps equal bytes in arrival order, which the byte-by-byte sort depends on.
    entry->link = nullptr;
    if (map->bucketTails[byte] == nullptr) {
        map->bucketHeads[byte] = entry;
    } else {
        map->bucketTails[byte]->link = entry;
    }
    map->bucketTails[byte] = entry;
}

}  // namespace object_map_write_detail

// ---- Entry differences ------------------------------------------------------------------------------

int ObjectMapDeltaEncode(int kind, int sign, int width, const std::uint8_t* value, std::uint8_t* out,
                         std::size_t* outCount) {
    const int maxWidth = kind == kObjectMapDeltaHandle ? 8 : 4;
    if ((kind != kObjectMapDeltaHandle && kind != kObjectMapDeltaOffset) || width < 0 || width > maxWidth) {
        return kStatusValueOutOfRange;
    }
    std::uint64_t v = 0;
    // Bytes are taken most significant first: 01 02 gives 258. A width of 0 gives 0.
    for (int i = 0; i < width; ++i) v = (v << 8) | value[i];
    if (kind == kObjectMapDeltaHandle) {
        *outCount = ObjectMapEncodeUnsigned(v, out);
        return kStatusOk;
    }
    // The offset change as a signed 32-bit value.
    const std::int64_t change = sign < 0 ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    // A 4-byte magnitude can exceed the signed range: 2^31 passes with a negative sign and is
    // refused with a positive one.
    if (change < INT32_MIN || change > INT32_MAX) return kStatusValueOutOfRange;
    *outCount = ObjectMapEncodeSigned(static_cast<std::int32_t>(change), out);
    return kStatusOk;
}

int ObjectMapDeltaDecode(int kind, const std::uint8_t* bytes, std::size_t available, std::uint64_t* value,
                         int* sign, std::size_t* consumed) {
    if (kind == kObjectMapDeltaHandle) {
        const std::size_t n = ObjectMapDecodeUnsigned(bytes, available, value);
        if (n == 0) return kStatusSizeMismatch;
        *sign = 1;
        *consumed = n;
        return kStatusOk;
    }
    if (kind != kObjectMapDeltaOffset) return kStatusValueOutOfRange;
    std::int32_t change = 0;
    const std::size_t n = ObjectMapDecodeSigned(bytes, available, &change);
    if (n == 0) return kStatusSizeMismatch;
    // Widened before negating, because the magnitude of -2^31 does not fit in 32 bits.
    const std::int64_t wide = change;
    *sign = wide < 0 ? -1 : 1;
    *value = static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
    *consumed = n;
    return kStatusOk;
}

// ---- The map ----------------------------------------------------------------------------------------

void ObjectMapInit(ObjectMap* map) {
    // The struct gives the buckets, the chain and the sorted flag no initial values, so this must
    // run before any other call on the map.
    ChunkListClear(&map->entries);
    object_map_write_detail::ClearBuckets(map);
    map->sortedHead = nullptr;
    map->sorted = 0;
}

void ObjectMapEntryInit(ObjectMapEntry* entry, HandleNode* node, std::int32_t offset) {
    entry->node = node;
    // The handle is copied because the sort later overwrites the node pointer and still needs the
    // key.
    entry->handle = HandleNodeHandle(node);
    entry->offset = offset;
}

int ObjectMapAdd(ObjectMap* map, const ObjectMapEntry* entry) {
    // Adding must be finished before the sort: a later entry would be in the list but not in the
    // chain that ObjectMapWrite follows.
    return ChunkListAppend(&map->entries, entry);
}

void ObjectMapSort(ObjectMap* map) {
    using namespace object_map_write_detail;
    // Call this once per filled map, since a second call would take the links for nodes. Handles
    // 0x201, 0x105, 0x103 become 201, 103, 105 by byte 0, then 103, 105, 201 by byte 1. Byte 2
    // puts all in one bucket, and as the bytes above are zero the loop ends there.
    ClearBuckets(map);
    ForEachEntry(map, [map](ObjectMapEntry* entry) {
        // The flag must be cleared before BucketAppend replaces the node pointer with a link.
        if (entry->node != nullptr) entry->node->flags &= static_cast<std::uint16_t>(~kObjectMapNodeQueued);
        BucketAppend(map, entry, HandleByte(entry->handle, 0));
    });
    map->sorted = 1;
    ObjectMapEntry* chain = nullptr;
    for (int pass = 1; pass <= 8; ++pass) {
        // Concatenate the buckets into one chain.
        ObjectMapEntry* tail = nullptr;
        chain = nullptr;
        int used = 0;
        for (int b = 0; b < 256; ++b) {
            if (map->bucketHeads[b] == nullptr) continue;
            ++used;
            if (tail == nullptr) {
                chain = map->bucketHeads[b];
            } else {
                tail->link = map->bucketHeads[b];
            }
            tail = map->bucketTails[b];
        }
        ClearBuckets(map);
        // Pass 8 only joins the buckets filled by byte 7; there is no further byte to distribute
        // by.
        if (pass == 8) break;
        // The scan of the higher bytes is tried only when the last byte put all entries in one
        // bucket, which keeps it from running on each pass. An empty map also leaves here, with a
        // null chain.
        if (used <= 1) {
            // Sorted already when no entry has a byte at this position or above.
            bool higher = false;
            for (ObjectMapEntry* e = chain; e != nullptr && !higher; e = e->link) {
                for (int i = pass; i < 8 && !higher; ++i) higher = HandleByte(e->handle, i) != 0;
            }
            if (!higher) break;
        }
        for (ObjectMapEntry* e = chain; e != nullptr;) {
            // Read before BucketAppend, which clears the link.
            ObjectMapEntry* next = e->link;
            BucketAppend(map, e, HandleByte(e->handle, pass));
            e = next;
        }
    }
    map->sortedHead = chain;
}

int ObjectMapWrite(FilerBase* filer, const ObjectMap* map) {
    if (!map->sorted) return kStatusValueOutOfRange;
    // Offsets are checked over the whole chain first, so a bad one is found before any chunk has
    // reached the filer.
    for (const ObjectMapEntry* e = map->sortedHead; e != nullptr; e = e->link) {
        if (e->offset < 0) return kStatusValueOutOfRange;
    }
    ObjectMapChunk chunk;
    ObjectMapChunkReset(&chunk);
    for (const ObjectMapEntry* e = map->sortedHead; e != nullptr;) {
        if (ObjectMapChunkAdd(&chunk, e->handle, e->offset)) {
            e = e->link;
            continue;
        }
        // A refusal means the chunk is full: it is written, reset, and the same entry is tried
        // again. That retry succeeds, because the chunk is empty and an offset of 0 or more fits
        // as a difference from 0.
        const int status = ObjectMapChunkFlush(&chunk, filer);
        if (status != kStatusOk) return status;
        ObjectMapChunkReset(&chunk);
    }
    // A length above 2 means the last chunk carries entries, so an empty one must follow to close
    // the map. With no entries the first flush already writes that closing chunk.
    const bool held = chunk.length > kObjectMapEndChunkLength;
    int status = ObjectMapChunkFlush(&chunk, filer);
    if (status == kStatusOk && held) {
        ObjectMapChunkReset(&chunk);
        status = ObjectMapChunkFlush(&chunk, filer);
    }
    return status;
}

void ObjectMapDestroy(ObjectMap* map) {
    // After a sort the shared word holds links and the flags are already cleared, so nodes are
    // touched only in an unsorted map. Those nodes must still exist at this point.
    if (!map->sorted) {
        object_map_write_detail::ForEachEntry(map, [](ObjectMapEntry* entry) {
            if (entry->node != nullptr) entry->node->flags &= static_cast<std::uint16_t>(~kObjectMapNodeQueued);
        });
    }
    ChunkListClear(&map->entries);
    object_map_write_detail::ClearBuckets(map);
    map->sortedHead = nullptr;
    map->sorted = 0;
}

// ---- Chunks -----------------------------------------------------------------------------------------

void ObjectMapChunkReset(ObjectMapChunk* chunk) {
    // Length starts after the two bytes kept for the length itself. Zeroing the previous values
    // makes each chunk decodable on its own, its first entry being stored in full.
    chunk->length = kObjectMapEndChunkLength;
    chunk->previousHandle = Handle64{0, 0};
    chunk->previousOffset = 0;
}

int ObjectMapChunkAdd(ObjectMapChunk* chunk, Handle64 handle, std::int32_t offset) {
    // After a reset, handle 0x10 at offset 100 is stored as 16 and 100; handle 0x12 at offset 80
    // then as 2 and -20.
    if (chunk->length > kObjectMapChunkAddLimit) return 0;
    // Handle difference modulo 2^64, as 8 big-endian bytes.
    const std::uint64_t increase = Handle64ToU64(handle) - Handle64ToU64(chunk->previousHandle);
    std::uint8_t value[8];
    for (int i = 0; i < 8; ++i) value[i] = static_cast<std::uint8_t>(increase >> (8 * (7 - i)));
    std::size_t n = 0;
    std::size_t m = 0;
    ObjectMapDeltaEncode(kObjectMapDeltaHandle, 1, 8, value, chunk->buffer + chunk->length, &n);
    // Offset difference: magnitude and sign.
    const std::int64_t change = static_cast<std::int64_t>(offset) - chunk->previousOffset;
    const std::uint32_t magnitude = static_cast<std::uint32_t>(change < 0 ? -change : change);
    for (int i = 0; i < 4; ++i) value[i] = static_cast<std::uint8_t>(magnitude >> (8 * (3 - i)));
    if (ObjectMapDeltaEncode(kObjectMapDeltaOffset, change < 0 ? -1 : 1, 4, value,
                             chunk->buffer + chunk->length + n, &m) != kStatusOk) {
        // The handle bytes already written lie beyond length, so returning here leaves the chunk
        // as it was.
        return 0;
    }
    chunk->length = static_cast<std::uint16_t>(chunk->length + n + m);
    chunk->previousHandle = handle;
    chunk->previousOffset = offset;
    return 1;
}

int ObjectMapChunkFlush(ObjectMapChunk* chunk, FilerBase* filer) {
    // Length counts itself and the entries but not the CRC: 300 is stored as 01 2C, the CRC covers
    // those 300 bytes and 302 are written. The length must be in place before the CRC is taken.
    // The chunk is not reset, which is left to the caller.
    const std::size_t length = chunk->length;
    chunk->buffer[0] = static_cast<std::uint8_t>(length >> 8);
    chunk->buffer[1] = static_cast<std::uint8_t>(length & 0xFF);
    Crc16Register crc;
    Crc16SetValue(&crc, kObjectMapCrcSeed);
    Crc16UpdateState(&crc, chunk->buffer, length);
    const std::uint16_t check = Crc16Value(crc);
    chunk->buffer[length] = static_cast<std::uint8_t>(check >> 8);
    chunk->buffer[length + 1] = static_cast<std::uint8_t>(check & 0xFF);
    return filer->WriteBytes(chunk->buffer, length + 2);
}

int ObjectMapWrite(FilerBase* filer, const ObjectMapEntry* entries, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].offset < 0) return kStatusValueOutOfRange;
        // Each handle must be above its neighbour's, so duplicates are refused too. The whole
        // array is checked before anything is written.
        if (i > 0 && !Handle64Less(entries[i - 1].handle, entries[i].handle)) return kStatusValueOutOfRange;
    }
    ObjectMapChunk chunk;
    ObjectMapChunkReset(&chunk);
    for (std::size_t i = 0; i < count;) {
        if (ObjectMapChunkAdd(&chunk, entries[i].handle, entries[i].offset)) {
            ++i;
            continue;
        }
        const int status = ObjectMapChunkFlush(&chunk, filer);
        if (status != kStatusOk) return status;
        ObjectMapChunkReset(&chunk);
    }
    const bool held = chunk.length > kObjectMapEndChunkLength;
    int status = ObjectMapChunkFlush(&chunk, filer);
    if (status == kStatusOk && held) {
        ObjectMapChunkReset(&chunk);
        status = ObjectMapChunkFlush(&chunk, filer);
    }
    return status;
}

}  // namespace drafter
