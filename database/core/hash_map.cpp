/*
 * Keeps key-to-value entries in chained hash buckets, and fixed-size elements in first-in
 * first-out chains of ring-buffer chunks. An insert searches its bucket first, then draws an entry
 * from a free list that is refilled a block at a time; entries do not move until the whole map is
 * emptied. Lists append at the tail chunk and take from the head chunk, and an emptied head goes
 * back through one function that either frees it or keeps it in a program-wide cache. That cache
 * is shared between lists and outlives them, so it has to be emptied separately.
 */
#include "database/core/hash_map.h"

#include <cstring>

#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

DRAFTER_DEFINE_ABSTRACT_CLASS(ChunkList, "ChunkList", "ObjectBase")
DRAFTER_DEFINE_CLASS(RefList, "RefList", "ChunkList")

// ---- HashMap ---------------------------------------------------------------------------------------------

HashMap::HashMap(std::uint32_t entriesPerBlock, HashKeyKind keyKind)
    : entriesPerBlock(entriesPerBlock), keyKind(keyKind) {
    // With zero entries a block the free list would still be null after a refill, and
    // HashMapNewEntry would read through it.
    if (entriesPerBlock == 0)
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusValueOutOfRange));
}

HashMap::~HashMap() {
    HashMapRemoveAll(this);
}

void* HashMap::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}

void HashMap::operator delete(void* address) noexcept {
    MemFreeObject(address);
}

// Entries linked in an old array are not carried over to the new one, so a bucket count has to be
// chosen before the first insert.
int HashMapInitBuckets(HashMap* map, std::uint32_t count) {
    if (map->buckets) MemFreeObject(map->buckets);
    map->buckets = nullptr;
    if (count == 0) return kStatusValueOutOfRange;
    auto* buckets = static_cast<HashEntry**>(MemAllocObject(std::size_t{count} * sizeof(HashEntry*)));
    if (!buckets) return kStatusOutOfMemory;
    std::memset(buckets, 0, std::size_t{count} * sizeof(HashEntry*));
    map->buckets = buckets;
    // Set only on success: after a failure the earlier non-zero count stays, and the finders can
    // go on dividing by it.
    map->bucketCount = count;
    return kStatusOk;
}

void HashMapRemoveAll(HashMap* map) {
    if (map->buckets) {
        // The key copies are freed before the blocks because the walk reads entries that live
        // inside those blocks.
        if (map->keyKind == HashKeyKind::kText) {
            for (std::uint32_t i = 0; i < map->bucketCount; ++i) {
                for (HashEntry* entry = map->buckets[i]; entry; entry = entry->next) {
                    MemFree(reinterpret_cast<void*>(entry->key));
                }
            }
        }
        MemFreeObject(map->buckets);
        map->buckets = nullptr;
    }
    map->count = 0;
    // The free list points into the blocks about to be freed. bucketCount is kept, so the next
    // insert makes a new array of the same size.
    map->freeList = nullptr;
    EntryBlockFreeChain(map->blocks);
    map->blocks = nullptr;
}

// The entry comes back counted but in no bucket; InsertEntry does the linking.
HashEntry* HashMapNewEntry(HashMap* map) {
    if (!map->freeList) {
        EntryBlock* block = EntryBlockAlloc(&map->blocks, map->entriesPerBlock, sizeof(HashEntry));
        if (!block) return nullptr;
        auto* entries = static_cast<HashEntry*>(EntryBlockEntries(block));
        // Pushed from the last so that the lowest entry comes out first.
        for (std::uint32_t i = map->entriesPerBlock; i-- > 0;) {
            entries[i].next = map->freeList;
            map->freeList = &entries[i];
        }
    }
    HashEntry* entry = map->freeList;
    map->freeList = entry->next;
    entry->next = nullptr;
    entry->bucket = 0;
    entry->key = 0;
    entry->value = 0;
    ++map->count;
    return entry;
}

// Arithmetic wraps modulo 2^32. "AB" gives 33 * 65 + 66 = 2211, which is bucket 167 of 511; a byte
// 0xE9 counts as -23, not 233.
std::uint32_t HashText(const char* text) {
    std::uint32_t h = 0;
    for (const char* p = text; *p; ++p) {
        h = 33 * h + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
    }
    return h;
}

// Keys 0x2000 and 0x2008 both give 512 % 511 = bucket 1, so the whole key is compared along the
// chain.
HashEntry* HashFind(const HashMap* map, std::uintptr_t key, std::uint32_t* outBucket) {
    const std::uint32_t bucket = HashAddressBucket(key, map->bucketCount);
    // Stored before the array is looked at, because HashMapAt needs the bucket for its insert even
    // when the map has no array yet.
    if (outBucket) *outBucket = bucket;
    if (!map->buckets) return nullptr;
    for (HashEntry* entry = map->buckets[bucket]; entry; entry = entry->next) {
        if (entry->key == key) return entry;
    }
    return nullptr;
}

int HashFindValue(const HashMap* map, std::uintptr_t key, std::uintptr_t* outValue) {
    const HashEntry* entry = HashFind(map, key, nullptr);
    if (!entry) return 0;
    *outValue = entry->value;
    return 1;
}

HashEntry* HashFindText(const HashMap* map, const char* text, std::uint32_t* outBucket) {
    const std::uint32_t bucket = HashText(text) % map->bucketCount;
    if (outBucket) *outBucket = bucket;
    if (!map->buckets) return nullptr;
    for (HashEntry* entry = map->buckets[bucket]; entry; entry = entry->next) {
        if (std::strcmp(reinterpret_cast<const char*>(entry->key), text) == 0) return entry;
    }
    return nullptr;
}

namespace {

// Makes the bucket array when absent; takes an entry and links it at the head of its bucket.
HashEntry* InsertEntry(HashMap* map, std::uint32_t bucket) {
    // This has to come before the entry is taken: a failed array then leaves the count and the
    // free list as they were.
    if (!map->buckets && HashMapInitBuckets(map, map->bucketCount) != kStatusOk) return nullptr;
    HashEntry* entry = HashMapNewEntry(map);
    if (!entry) return nullptr;
    entry->bucket = bucket;
    entry->next = map->buckets[bucket];
    map->buckets[bucket] = entry;
    return entry;
}

// HashFind and HashFindText do not test the key kind themselves; HashMapAt and HashMapAtText do it
// before calling them.
void KeyKindMismatch() {
    FatalReport("%s(%d): %s", __FILE__, __LINE__, "hash map used with the wrong kind of key");
}

}  // namespace

// The returned address stays valid while other keys are added, since entries never move or get
// rehashed; HashMapRemoveAll ends it. A new key and a key stored with value 0 look the same to the
// caller.
std::uintptr_t* HashMapAt(HashMap* map, std::uintptr_t key) {
    if (map->keyKind != HashKeyKind::kAddress) KeyKindMismatch();
    std::uint32_t bucket = 0;
    if (HashEntry* entry = HashFind(map, key, &bucket)) return &entry->value;
    HashEntry* entry = InsertEntry(map, bucket);
    if (!entry) return nullptr;
    entry->key = key;
    return &entry->value;
}

std::uintptr_t* HashMapAtText(HashMap* map, const char* text) {
    if (map->keyKind != HashKeyKind::kText || !text) KeyKindMismatch();
    std::uint32_t bucket = 0;
    if (HashEntry* entry = HashFindText(map, text, &bucket)) return &entry->value;
    const std::size_t length = std::strlen(text) + 1;
    // Copied before the entry is linked, so that running out of memory cannot leave an entry
    // without a text in a bucket, where HashFindText would hand its key to strcmp.
    auto* copy = static_cast<char*>(MemAlloc(length));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    HashEntry* entry = InsertEntry(map, bucket);
    if (!entry) {
        MemFree(copy);
        return nullptr;
    }
    entry->key = reinterpret_cast<std::uintptr_t>(copy);
    return &entry->value;
}

// ---- Entry blocks
// ------------------------------------------------------------------------------------------

EntryBlock* EntryBlockAlloc(EntryBlock** chain, std::uint32_t n, std::size_t entrySize) {
    // Tests by division, since the product itself could wrap. For 64 entries of 32 bytes behind a
    // 16-byte header the block takes 16 + 64 * 32 = 2064 bytes.
    if (entrySize != 0 && n > (SIZE_MAX - sizeof(EntryBlock)) / entrySize) return nullptr;
    auto* block = static_cast<EntryBlock*>(MemAllocObject(sizeof(EntryBlock) + std::size_t{n} * entrySize));
    if (!block) return nullptr;
    block->count = n;
    block->zero = 0;
    block->next = *chain;
    *chain = block;
    return block;
}

void EntryBlockFreeChain(EntryBlock* first) {
    while (first) {
        EntryBlock* next = first->next;
        MemFreeObject(first);
        first = next;
    }
}

// ---- Chunk lists
// -------------------------------------------------------------------------------------------

ChunkList::ChunkList(int elementSize, int chunkCapacity)
    : elementSize(elementSize), chunkCapacity(chunkCapacity) {}

// Chunks go through RefListChunkPut, so with the cache on they outlive the list.
ChunkList::~ChunkList() {
    ChunkListClear(this);
}

// With 256 slots and one kept free, each chunk holds 255 pairs in 256 * 5 = 1280 bytes after its
// header.
RefList::RefList() : ChunkList(kRefListElementSize, kRefListChunkCapacity) {}

namespace hash_map_detail {

// The chunk cache: chunks given back while it is on, linked through their next fields.
int g_chunkCacheOn = 0;
ChunkListChunk* g_chunkCache = nullptr;
// Has to equal the length of the g_chunkCache chain; getting, putting and freeing chunks each
// adjust both.
int g_chunkCacheCount = 0;

std::size_t ChunkBytes(std::int32_t capacity, std::int32_t elementSize) {
    return sizeof(ChunkListChunk) +
           static_cast<std::size_t>(capacity) * static_cast<std::size_t>(elementSize);
}

}  // namespace hash_map_detail

// The search does not ask whether the cache is on, so chunks kept before it was switched off are
// still handed out.
ChunkListChunk* RefListChunkGet(const ChunkList* list) {
    using namespace hash_map_detail;
    // One slot of a chunk stays free: at least two slots, so that a chunk holds an element.
    const std::int32_t capacity = list->chunkCapacity > 1 ? list->chunkCapacity : 2;
    const std::int32_t elementSize = list->elementSize > 0 ? list->elementSize : 1;
    // The cache keeps chunks of any size; take the first that fits this list.
    for (ChunkListChunk** link = &g_chunkCache; *link; link = &(*link)->next) {
        ChunkListChunk* chunk = *link;
        // Both values must match, not just the byte total: 10 slots of 4 bytes and 5 of 8 take
        // equal space, but the ring arithmetic uses the chunk's own capacity and element size.
        if (chunk->capacity == capacity && chunk->elementSize == elementSize) {
            *link = chunk->next;
            --g_chunkCacheCount;
            chunk->next = nullptr;
            return chunk;
        }
    }
    auto* chunk = static_cast<ChunkListChunk*>(MemAllocObject(ChunkBytes(capacity, elementSize)));
    if (!chunk) return nullptr;
    chunk->next = nullptr;
    chunk->first = 0;
    chunk->count = 0;
    chunk->capacity = capacity;
    chunk->elementSize = elementSize;
    return chunk;
}

// The caller must have unlinked the chunk and read its next field already, because the chunk is
// either freed or has that field reused as the cache link.
void RefListChunkPut(ChunkListChunk* chunk) {
    using namespace hash_map_detail;
    if (!chunk) return;
    if (!g_chunkCacheOn) {
        MemFreeObject(chunk);
        return;
    }
    chunk->first = 0;
    chunk->count = 0;
    chunk->next = g_chunkCache;
    g_chunkCache = chunk;
    ++g_chunkCacheCount;
}

// Leaves the switch alone: if the cache is still on, chunks given back later collect in it again.
void RefListCacheFree() {
    using namespace hash_map_detail;
    while (g_chunkCache) {
        ChunkListChunk* next = g_chunkCache->next;
        MemFreeObject(g_chunkCache);
        g_chunkCache = next;
    }
    g_chunkCacheCount = 0;
}

int RefListCacheSet(int on) {
    const int previous = hash_map_detail::g_chunkCacheOn;
    hash_map_detail::g_chunkCacheOn = on ? 1 : 0;
    return previous;
}

int RefListCacheCount() {
    return hash_map_detail::g_chunkCacheCount;
}

namespace hash_map_detail {

std::uint8_t* ChunkSlot(const ChunkListChunk* chunk, std::int32_t slot) {
    return ChunkListChunkElements(const_cast<ChunkListChunk*>(chunk)) +
           static_cast<std::size_t>(slot) * static_cast<std::size_t>(chunk->elementSize);
}

// Adding the capacity keeps the dividend from going negative when first and count are both 0. With
// first 250, count 10 and capacity 256 the back slot is 515 % 256 = 3.
std::int32_t ChunkBackSlot(const ChunkListChunk* chunk) {
    return (chunk->first + chunk->count - 1 + chunk->capacity) % chunk->capacity;
}

// Takes the list's head chunk off and gives it back.
void ChunkListDropHead(ChunkList* list) {
    ChunkListChunk* head = list->head;
    list->head = head->next;
    // A tail left pointing at the returned chunk would make the next ChunkListAppend write into
    // it.
    if (!list->head) list->tail = nullptr;
    RefListChunkPut(head);
}

}  // namespace hash_map_detail

int ChunkPeek(const ChunkListChunk* chunk, void* out) {
    if (chunk->count == 0) return 0;
    std::memcpy(out, hash_map_detail::ChunkSlot(chunk, chunk->first),
                static_cast<std::size_t>(chunk->elementSize));
    return 1;
}

int ChunkPush(ChunkListChunk* chunk, const void* element) {
    if (chunk->count >= chunk->capacity - 1) return kStatusChunkFull;
    // The write position wraps: first 254 and count 3 in a ring of 256 give slot 1.
    const std::int32_t at = (chunk->first + chunk->count) % chunk->capacity;
    std::memcpy(hash_map_detail::ChunkSlot(chunk, at), element, static_cast<std::size_t>(chunk->elementSize));
    ++chunk->count;
    return kStatusOk;
}

// Only the indexes move; the element's bytes stay in the slot until a later push overwrites them.
int ChunkPop(ChunkListChunk* chunk) {
    if (chunk->count == 0) return kStatusValueOutOfRange;
    chunk->first = (chunk->first + 1) % chunk->capacity;
    --chunk->count;
    return kStatusOk;
}

double ChunkFill(const ChunkListChunk* chunk) {
    // Avoids dividing by zero, and reporting such a chunk as full matches ChunkPush, which refuses
    // it.
    if (chunk->capacity <= 1) return 1.0;
    return static_cast<double>(chunk->count) / static_cast<double>(chunk->capacity - 1);
}

int ChunkListAppend(ChunkList* list, const void* element) {
    ChunkListChunk* tail = list->tail;
    // A full tail is not an error here; it falls through to opening a new chunk.
    if (tail && ChunkPush(tail, element) == kStatusOk) return kStatusOk;
    ChunkListChunk* chunk = RefListChunkGet(list);
    if (!chunk) return kStatusOutOfMemory;
    if (tail) {
        tail->next = chunk;
    } else {
        list->head = chunk;
    }
    list->tail = chunk;
    // Cannot find the chunk full, since RefListChunkGet gives at least two slots and a count of 0.
    return ChunkPush(chunk, element);
}

int ChunkListPopFront(ChunkList* list) {
    ChunkListChunk* head = list->head;
    if (!head) return kStatusValueOutOfRange;
    if (const int status = ChunkPop(head)) return status;
    // Dropping the head as soon as it empties lets ChunkListIsEmpty look at the head alone.
    if (head->count == 0) hash_map_detail::ChunkListDropHead(list);
    return kStatusOk;
}

int ChunkListPeekFront(const ChunkList* list, void* out) {
    if (ChunkListIsEmpty(list)) return 0;
    return ChunkPeek(list->head, out);
}

int ChunkListMerge(ChunkList* list, ChunkList* other, double threshold) {
    // Merging a list into itself would end by clearing its own head and tail, losing its chunks.
    if (list == other || !other->head) return kStatusOk;
    if (!list->head) {
        list->head = other->head;
        list->tail = other->tail;
        other->head = nullptr;
        other->tail = nullptr;
        return kStatusOk;
    }
    constexpr std::size_t kStackElement = 64;
    // Both lists must have the same element size: bytes are copied out by the source chunk's size
    // and in by the tail chunk's.
    const auto size = static_cast<std::size_t>(other->head->elementSize);
    alignas(std::max_align_t) std::uint8_t onStack[kStackElement];
    void* scratch = onStack;
    if (size > kStackElement) {
        scratch = MemAlloc(size);
        if (!scratch) return kStatusOutOfMemory;
    }
    ChunkListChunk* tail = list->tail;
    ChunkListChunk* chunk = other->head;
    // The fill is tested before each move. With 4 usable slots, 1 in use and a threshold of 0.5,
    // one element moves (0.25 to 0.5) and the loop stops.
    while (chunk && ChunkFill(tail) < threshold) {
        if (ChunkPeek(chunk, scratch)) {
            // Reached with a full tail when the threshold is above 1. The pop comes after the
            // push, so the refused element is still in its chunk and is linked over below.
            if (ChunkPush(tail, scratch) != kStatusOk) break;
            ChunkPop(chunk);
        }
        if (chunk->count == 0) {
            ChunkListChunk* next = chunk->next;
            if (other->tail == chunk) other->tail = nullptr;
            RefListChunkPut(chunk);
            chunk = next;
        }
    }
    // The old tail may stay partly filled in the middle of the chain; later appends go to the
    // other list's tail. If everything was moved, the list keeps its own tail.
    if (chunk) {
        tail->next = chunk;
        list->tail = other->tail;
    }
    // The remaining chunks now belong to list, and clearing these keeps the other's destructor
    // from giving them back a second time.
    other->head = nullptr;
    other->tail = nullptr;
    if (scratch != onStack) MemFree(scratch);
    return kStatusOk;
}

void ChunkListIteratorInit(ChunkListIterator* it) {
    it->list = nullptr;
    it->chunk = nullptr;
    it->slot = -1;
}

// A rewind has to follow before the first advance, which without a position only reports the end.
void ChunkListIteratorBind(ChunkListIterator* it, const ChunkList* list) {
    it->list = list;
    it->chunk = nullptr;
    it->slot = -1;
}

void ChunkListIteratorRewind(ChunkListIterator* it) {
    it->chunk = it->list ? it->list->head : nullptr;
    while (it->chunk && it->chunk->count == 0) it->chunk = it->chunk->next;
    it->slot = it->chunk ? it->chunk->first : -1;
}

int ChunkListIteratorAdvance(ChunkListIterator* it) {
    if (!it->chunk || it->slot < 0) return kStatusEndOfChunk;
    // The back slot is compared rather than the highest index, because a wrapped ring may run from
    // slot 255 on to slot 0.
    if (it->slot != hash_map_detail::ChunkBackSlot(it->chunk)) {
        it->slot = (it->slot + 1) % it->chunk->capacity;
        return kStatusOk;
    }
    it->chunk = it->chunk->next;
    while (it->chunk && it->chunk->count == 0) it->chunk = it->chunk->next;
    it->slot = it->chunk ? it->chunk->first : -1;
    return it->chunk ? kStatusOk : kStatusEndOfChunk;
}

int ChunkListIteratorGet(const ChunkListIterator* it, void* out) {
    const void* current = ChunkListIteratorCurrent(it);
    if (!current) return kStatusEndOfChunk;
    std::memcpy(out, current, static_cast<std::size_t>(it->chunk->elementSize));
    return kStatusOk;
}

// Points into the chunk itself. Elements are packed, so 5-byte ones start at offsets 0, 5, 10 and
// may be unaligned for wider types.
const void* ChunkListIteratorCurrent(const ChunkListIterator* it) {
    if (!it->chunk || it->slot < 0) return nullptr;
    return hash_map_detail::ChunkSlot(it->chunk, it->slot);
}

int ChunkListIteratorAtEnd(const ChunkListIterator* it) {
    return !it->chunk || it->slot < 0 ? 1 : 0;
}

int ChunkListTake(ChunkList* list, void* out) {
    ChunkListChunk* head = list->head;
    // Chunks are given back when they empty, so only a lone chunk can be empty.
    if (!head || head->count == 0) return kStatusEndOfChunk;
    // The copy must come first, as the chunk may be freed below.
    std::memcpy(out, ChunkListChunkElements(head) + static_cast<std::size_t>(head->first) * head->elementSize,
                static_cast<std::size_t>(head->elementSize));
    head->first = (head->first + 1) % head->capacity;
    if (--head->count == 0) {
        // The next link is read before RefListChunkPut, which may overwrite it with the cache
        // link.
        list->head = head->next;
        if (!list->head) list->tail = nullptr;
        RefListChunkPut(head);
    }
    return kStatusOk;
}

int ChunkListIsEmpty(const ChunkList* list) {
    return !list->head || list->head->count == 0 ? 1 : 0;
}

void ChunkListClear(ChunkList* list) {
    ChunkListChunk* chunk = list->head;
    // The list is detached first and each next link saved before its chunk goes back, since the
    // chunk may then be freed or relinked.
    list->head = nullptr;
    list->tail = nullptr;
    while (chunk) {
        ChunkListChunk* next = chunk->next;
        RefListChunkPut(chunk);
        chunk = next;
    }
}

}  // namespace drafter
