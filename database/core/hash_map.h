// The object layer's own small containers: chained hash maps with their entries in chained blocks, and the
// chunk lists that reference lists are made of.
//
// A HashMap has 511 buckets (made on the first insert) and is keyed either by an address or by a text. The
// bucket of an address key is (key / 16) modulo the bucket count (the low four bits of an address carry no
// information); the bucket of a text key is its hash h = 33 h + c over the text's characters taken as signed
// bytes, modulo the bucket count. Texts compare exactly (case counts). A text map owns copies of its keys.
// Entries come from blocks of a fixed number of entries, chained together; they are never freed one by one:
// HashMapRemoveAll frees the blocks wholesale. Values are one pointer-sized word (an address or a 32-bit
// number).
//
// 64-bit: entries hold pointer-sized next links, keys and values (32 bytes an entry); the entry block header
// is {next block, count, 32-bit 0} in 16 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/object_base.h"

namespace drafter {

constexpr std::uint32_t kHashMapBucketCount = 511;

struct HashEntry {
    HashEntry* next;       // next entry of the bucket (or of the free list)
    std::uint32_t bucket;  // bucket index
    std::uintptr_t key;    // the address, or the owned copy of a text key
    std::uintptr_t value;
};

// A block of entries: the header, then the entries.
struct EntryBlock {
    EntryBlock* next;
    std::uint32_t count;
    std::uint32_t zero;
};

enum class HashKeyKind : int { kAddress = 0, kText = 1 };

struct HashMap {
    // Bucket array null, 511 buckets, no entries, empty free list and block chain.
    explicit HashMap(std::uint32_t entriesPerBlock, HashKeyKind keyKind = HashKeyKind::kAddress);
    // HashMapRemoveAll.
    ~HashMap();
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* address) noexcept;

    HashEntry** buckets = nullptr;
    std::uint32_t bucketCount = kHashMapBucketCount;
    std::uint32_t count = 0;
    HashEntry* freeList = nullptr;
    EntryBlock* blocks = nullptr;
    std::uint32_t entriesPerBlock;
    HashKeyKind keyKind;
};

// Frees an existing bucket array and makes count null buckets: 0, or 6 (no array then, count kept).
int HashMapInitBuckets(HashMap* map, std::uint32_t count);
// Frees the bucket array (and, for text keys, every key copy) and every entry block; count 0.
void HashMapRemoveAll(HashMap* map);
// Takes an entry from the free list, making a block when it is empty (the lowest entry comes out first);
// key and value cleared, count raised. Null when memory runs out.
HashEntry* HashMapNewEntry(HashMap* map);

// The bucket of an address key and the hash of a text.
inline std::uint32_t HashAddressBucket(std::uintptr_t key, std::uint32_t bucketCount) {
    return static_cast<std::uint32_t>((key / 16) % bucketCount);
}
std::uint32_t HashText(const char* text);

// The entry of an address key, or null; stores the bucket index. Null, without touching a bucket, when
// the map has no bucket array yet.
HashEntry* HashFind(const HashMap* map, std::uintptr_t key, std::uint32_t* outBucket);
// The value form: 1 with the value stored, or 0.
int HashFindValue(const HashMap* map, std::uintptr_t key, std::uintptr_t* outValue);
// The entry of a text key, or null; stores the bucket index.
HashEntry* HashFindText(const HashMap* map, const char* text, std::uint32_t* outBucket);

// The address of the key's value; a new entry (value 0) when the key is absent. Null when memory runs out.
std::uintptr_t* HashMapAt(HashMap* map, std::uintptr_t key);
// The same for a text key (the map keeps a copy of the text).
std::uintptr_t* HashMapAtText(HashMap* map, const char* text);

// Allocates a block of n entries of entrySize bytes after the header, stores n and 0 and links it at the
// head of the chain. Null when memory runs out.
EntryBlock* EntryBlockAlloc(EntryBlock** chain, std::uint32_t n, std::size_t entrySize);
// Frees every block of the chain.
void EntryBlockFreeChain(EntryBlock* first);
// The entries of a block.
inline void* EntryBlockEntries(EntryBlock* block) {
    return block + 1;
}

// ---- Chunk lists -----------------------------------------------------------------------------------------

// A chunk of a chunk list: a ring buffer of the list's chunk capacity of slots, the elements after the
// header. Elements are taken at first and appended at (first + count) modulo the capacity. One slot stays
// free, so a chunk holds at most capacity - 1 elements (full: (back + 2) mod capacity = front, with back
// the slot of the last element).
struct ChunkListChunk {
    ChunkListChunk* next;
    std::int32_t first;     // index of the oldest element
    std::int32_t count;     // elements in use
    std::int32_t capacity;  // elements the chunk holds
    std::int32_t elementSize;
};

inline std::uint8_t* ChunkListChunkElements(ChunkListChunk* chunk) {
    return reinterpret_cast<std::uint8_t*>(chunk + 1);
}

// A first-in first-out list of fixed-size elements kept in chained chunks. This layer makes the list and
// its chunk operations; the reference lists (ref_list.h) and the entity layer's lists build on them.
class ChunkList : public ObjectBase {
public:
    // Head and tail null; the element size (bytes) and the chunk capacity (elements) stored.
    ChunkList(int elementSize, int chunkCapacity);
    // Gives every chunk back (ChunkListClear).
    ~ChunkList() override;
    ChunkList(const ChunkList&) = delete;
    ChunkList& operator=(const ChunkList&) = delete;
    ClassDescriptor* ClassDesc() const override;

    ChunkListChunk* head = nullptr;
    ChunkListChunk* tail = nullptr;
    int elementSize;
    int chunkCapacity;
};
DRAFTER_DECLARE_CLASS(ChunkList)

// Size of one reference-list element: a 32-bit id and its 8-bit reference kind.
constexpr int kRefListElementSize = 5;
constexpr int kRefListChunkCapacity = 256;

// A list of (id, reference kind) pairs; owning flag 0 at construction. The flag is decided once, by the
// first pair ever appended (ref_list.h).
class RefList : public ChunkList {
public:
    RefList();
    ClassDescriptor* ClassDesc() const override;

    int owning = 0;
    int owningDecided = 0;  // set by the first append
};
DRAFTER_DECLARE_CLASS(RefList)

// ---- Chunk operations ------------------------------------------------------------------------------------

// 0 when the chunk is empty, else copies the front element into out and answers 1.
int ChunkPeek(const ChunkListChunk* chunk, void* out);
// 7 when the chunk is full; else the element is copied after the last one: 0.
int ChunkPush(ChunkListChunk* chunk, const void* element);
// 151 when the chunk is empty; else the front element is dropped: 0.
int ChunkPop(ChunkListChunk* chunk);
// The fill fraction count / (capacity - 1): 0 for an empty chunk, 1 for a full one.
double ChunkFill(const ChunkListChunk* chunk);

// Appends one element (elementSize bytes) at the tail, opening a new tail chunk when the tail is full or
// there is none: 0, or 6 when no chunk can be had (list unchanged).
int ChunkListAppend(ChunkList* list, const void* element);
// Drops the oldest element: 0, or 151 when the list is empty. An emptied head chunk is given back.
int ChunkListPopFront(ChunkList* list);
// 0 when the list is empty, else copies the oldest element into out and answers 1.
int ChunkListPeekFront(const ChunkList* list, void* out);
// Moves every element of other to the end of the list; other ends empty. A list without chunks takes over
// the other's chain; else the other's front elements top up the list's tail chunk while its fill fraction
// is below the threshold, and the rest of the other's chunks are linked after it. Elements above 64 bytes
// move through an allocated scratch element: 0, or 6 (both lists unchanged) when it cannot be had.
int ChunkListMerge(ChunkList* list, ChunkList* other, double threshold);
// Takes the oldest element into out: 0, or 40 when the list is empty. An emptied chunk is given back.
int ChunkListTake(ChunkList* list, void* out);
// Whether the list holds no element.
int ChunkListIsEmpty(const ChunkList* list);
// Gives every chunk back; head and tail null.
void ChunkListClear(ChunkList* list);

// Walks the elements of a chunk list in order without removing them. Changing the list ends the walk's
// validity.
struct ChunkListIterator {
    const ChunkList* list = nullptr;
    const ChunkListChunk* chunk = nullptr;
    std::int32_t slot = -1;  // ring slot of the current element, -1 = none
};
// Empty: no list, no position.
void ChunkListIteratorInit(ChunkListIterator* it);
// Binds to a list, without a position.
void ChunkListIteratorBind(ChunkListIterator* it, const ChunkList* list);
// To the front element (no position for an empty list).
void ChunkListIteratorRewind(ChunkListIterator* it);
// To the next element: 0, or 40 past the end (no position then).
int ChunkListIteratorAdvance(ChunkListIterator* it);
// Copies the current element: 0, or 40 without a position.
int ChunkListIteratorGet(const ChunkListIterator* it, void* out);
// The current element's address, or null.
const void* ChunkListIteratorCurrent(const ChunkListIterator* it);
// 1 without a position, else 0.
int ChunkListIteratorAtEnd(const ChunkListIterator* it);

// A new empty chunk for the list: from the chunk cache when it is on and holds one of the list's size,
// else allocated. Null when memory runs out.
ChunkListChunk* RefListChunkGet(const ChunkList* list);
// Gives a chunk back: reset to empty and kept in the cache when the cache is on, else freed.
void RefListChunkPut(ChunkListChunk* chunk);
// Frees every chunk the cache keeps (the drawing save does so when it ends).
void RefListCacheFree();
// The program-wide switch of the chunk cache (off at start); answers the previous setting. Switching it off
// does not free the cached chunks.
int RefListCacheSet(int on);
// Chunks the cache keeps now.
int RefListCacheCount();

}  // namespace drafter
