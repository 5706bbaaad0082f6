// The drawing file's object map, write side: the layout that ObjectMapRead reads (object_map_format.h).
//
// The save collects one entry per object it writes (ObjectMapAdd), sorts them by handle (ObjectMapSort, a
// least-significant-byte-first radix sort that reuses each entry's node word as its chain link) and writes
// them as CRC'd chunks (ObjectMapWrite). Entries live in chunks of 4096 slots, so adding never moves them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/core/hash_map.h"
#include "database/filing/object_map_format.h"
#include "foundation/handle_values.h"

namespace drafter {

class FilerBase;
struct HandleNode;

// One object of the map: its node, its handle and the file offset of its record. 24 bytes on 64-bit.
struct ObjectMapEntry {
    union {
        HandleNode* node;      // the object's node while the map is unsorted
        ObjectMapEntry* link;  // the next entry of the sort's chain once sorted
    };
    Handle64 handle;
    std::int32_t offset;  // 0 .. 2^31-1
};

// Node flag that the save sets on every node it has put into the map; sorting or destroying clears it.
constexpr std::uint16_t kObjectMapNodeQueued = 0x0020;
// Slots of one chunk of the entry list (one stays free: 4095 entries a chunk).
constexpr int kObjectMapEntryChunkSlots = 4096;
// ObjectMapChunkAdd refuses a new entry once the chunk length is above this (2031 + 17 <= 2048).
constexpr std::size_t kObjectMapChunkAddLimit = 2031;
// Encoding kinds of ObjectMapDeltaEncode/Decode.
constexpr int kObjectMapDeltaHandle = 0;  // unsigned 64-bit value, 8 big-endian bytes
constexpr int kObjectMapDeltaOffset = 1;  // 32-bit magnitude, 4 big-endian bytes, and a sign

struct ObjectMap {
    ChunkList entries{static_cast<int>(sizeof(ObjectMapEntry)), kObjectMapEntryChunkSlots};
    ObjectMapEntry* bucketHeads[256];
    ObjectMapEntry* bucketTails[256];
    ObjectMapEntry* sortedHead;  // the sorted chain
    int sorted;
};

// The writer's chunk buffer.
struct ObjectMapChunk {
    std::uint16_t length;  // L so far: the two length bytes and the entries
    std::uint8_t buffer[kObjectMapChunkBufferSize];
    Handle64 previousHandle;
    std::int32_t previousOffset;
};

// ---- Entry differences ------------------------------------------------------------------------------

// Encodes a difference given as `width` big-endian value bytes: kind 0 an unsigned 64-bit handle
// difference (sign ignored), kind 1 an offset magnitude (at most 32 bits) with its sign (-1 or +1). The
// stored form is the one of object_map_format.h. Answers 0 with *outCount set, or 151 for a bad kind, a
// width above 8 (kind 0) or 4 (kind 1), or an offset change outside the signed 32-bit range.
int ObjectMapDeltaEncode(int kind, int sign, int width, const std::uint8_t* value, std::uint8_t* out,
                         std::size_t* outCount);
// Decodes one difference from [bytes, bytes + available): *value (kind 1: the magnitude), *sign (-1 or +1;
// +1 for kind 0) and *consumed. Answers 0, or 67 when it does not decode, 151 for a bad kind.
int ObjectMapDeltaDecode(int kind, const std::uint8_t* bytes, std::size_t available, std::uint64_t* value,
                         int* sign, std::size_t* consumed);

// ---- The map ----------------------------------------------------------------------------------------

// Empty entry list, buckets clear, not sorted.
void ObjectMapInit(ObjectMap* map);
// Fills the entry: the node, its handle (HandleNodeHandle) and the offset.
void ObjectMapEntryInit(ObjectMapEntry* entry, HandleNode* node, std::int32_t offset);
// Appends a copy: 0, or 6 when no chunk can be had.
int ObjectMapAdd(ObjectMap* map, const ObjectMapEntry* entry);
// Sorts by handle, ascending and stable; clears kObjectMapNodeQueued on every entry's node; sets sorted.
void ObjectMapSort(ObjectMap* map);
// Writes the sorted chain as chunks and the closing chunk: 0, 151 (not sorted, or an offset below 0) with
// nothing written, or the filer's write failure.
int ObjectMapWrite(FilerBase* filer, const ObjectMap* map);
// Clears kObjectMapNodeQueued on every entry's node when the map was never sorted; frees the entries.
void ObjectMapDestroy(ObjectMap* map);

// ---- Chunks -----------------------------------------------------------------------------------------

// Length 2, previous handle 0, previous offset 0.
void ObjectMapChunkReset(ObjectMapChunk* chunk);
// 0 (refused) when the length is above 2031; else appends the encoded differences to the previous entry,
// remembers this one and answers 1.
int ObjectMapChunkAdd(ObjectMapChunk* chunk, Handle64 handle, std::int32_t offset);
// Stores the length (big-endian), appends the CRC-16 over the length and entries (high byte first) and
// writes length + 2 bytes through the filer: 0 or the filer's failure.
int ObjectMapChunkFlush(ObjectMapChunk* chunk, FilerBase* filer);

// Writes entries already in strictly ascending handle order with offsets from 0 to 2^31-1 (otherwise
// nothing is written and the answer is 151); else 0 or the filer's write failure. The node words are not
// used.
int ObjectMapWrite(FilerBase* filer, const ObjectMapEntry* entries, std::size_t count);

}  // namespace drafter
