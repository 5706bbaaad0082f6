/*
 * Turns handles, nodes and object ids into one another and brings a node's object into memory. A
 * node block gets its number from the id directory first, since the ids of its nodes are built
 * from that number. The directory's free list and counter are changed under one mutex, while id
 * lookups read its entries without a lock. Loading follows the forward chain, then reads from the
 * drawing file or pages in through installed hooks; attaching makes the node point at the object.
 * The block pool at the end is independent of the nodes and supplies aligned memory in chunks.
 */
#include "database/core/handle_node.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/core/handle_table.h"
#include "database/filing/object_paging.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

// ---- Handle64 operations ---------------------------------------------------------------------------

Handle64& Handle64Increment(Handle64& h) {
    // The low word wraps to 0 only when it was 0xFFFFFFFF, so that is the one case with a carry.
    // The all-ones handle becomes 0.
    if (++h.low == 0) {
        ++h.high;
    }
    return h;
}

Handle64 Handle64PostIncrement(Handle64& h) {
    Handle64 old = h;
    Handle64Increment(h);
    return old;
}

Handle64& Handle64AddAssign(Handle64& a, const Handle64& b) {
    a = Handle64FromU64(Handle64ToU64(a) + Handle64ToU64(b));
    return a;
}

Handle64 Handle64Subtract(const Handle64& a, const Handle64& b) {
    // Unsigned arithmetic wraps, so 3 - 5 gives 0xFFFFFFFFFFFFFFFE rather than an error; a caller
    // that wants a distance must know that a is not less than b.
    return Handle64FromU64(Handle64ToU64(a) - Handle64ToU64(b));
}

std::uint32_t Handle64ToInt32(const Handle64& h) {
    // Saturates instead of cutting off: 0x100000005 gives 0xFFFFFFFF, not 5.
    return h.high != 0 ? 0xFFFFFFFFu : h.low;
}

Handle64 Handle64FromBytes(const std::uint8_t* bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 8) | bytes[i];
    }
    return Handle64FromU64(v);
}

Handle64 Handle64FromMinimalBytes(const std::uint8_t* bytes, int n) {
    if (n < 0) {
        n = 0;
    }
    if (n > 8) {
        n = 8;
    }
    // Each byte moves the earlier ones up, so the bytes 0x01 0x2C with n = 2 give 0x12C. With n =
    // 0 no byte is read and the handle is 0.
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        v = (v << 8) | bytes[i];
    }
    return Handle64FromU64(v);
}

Handle64 Handle64FromHex(const char* text) {
    if (text == nullptr) {
        return kInvalidHandle64;
    }
    while (*text == ' ') {
        ++text;
    }
    // The length is taken after the leading spaces, so they don't count towards the 16 digits. A
    // space further on fails the digit test below.
    const std::size_t length = std::strlen(text);
    if (length > 16) {
        return kInvalidHandle64;
    }
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < length; ++k) {
        const char c = text[k];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return kInvalidHandle64;
        }
        // The first digit is the most significant, so its place depends on the length: in "1F" the
        // 1 is shifted by 4 and the F by 0, giving 0x1F. The limit of 16 digits keeps the shift at
        // 60 or less.
        v |= std::uint64_t{digit} << (4 * (length - 1 - k));
    }
    return Handle64FromU64(v);
}

// ---- Nodes -----------------------------------------------------------------------------------------

void HandleNodeForward(HandleNode* node, HandleNode* target) {
    // Word 0 is overwritten, so an object pointer or file position in it is lost unless it was
    // moved to the target first. The other flags stay, including the resident bit, which is why a
    // node must be resolved before that bit or word 0 is used.
    node->word0 = reinterpret_cast<std::uintptr_t>(target);
    node->flags = static_cast<std::uint16_t>(node->flags | kHandleNodeForwarded);
}

// Uses the stored index, not the node's position in the block, because a block's handles may have
// gaps. With base 0x100 and index 5 the handle is 0x105, wherever the node sits.
Handle64 HandleNodeHandle(const HandleNode* node) {
    node = HandleNodeResolve(node);
    const HandleNodeBlock* block = HandleNodeBlockOf(node);
    return Handle64FromU64(Handle64ToU64(block->base) + node->index);
}

HandleTable* HandleNodeTable(const HandleNode* node) {
    if (node == nullptr) {
        return nullptr;
    }
    return HandleNodeBlockOf(HandleNodeResolve(node))->table;
}

ApiDatabase* HandleNodeDatabase(const HandleNode* node) {
    HandleTable* table = HandleNodeTable(node);
    return table != nullptr ? table->database : nullptr;
}

// ---- The id directory ------------------------------------------------------------------------------
// (its layout and the id-to-node step: handle_node.h)

namespace handle_directory_detail {
std::atomic<DirectoryPage*> gDirectoryPages[kDirectoryPageCount];
}  // namespace handle_directory_detail

namespace {

using namespace handle_directory_detail;

std::mutex gDirectoryMutex;
// Starts at 1 because 0 means "no number" in a block's trailer, ends the free list and makes the
// null id.
std::uint32_t gDirectoryNext = 1;      // first number never handed out
std::uint32_t gDirectoryFreeHead = 0;  // last freed number, 0 for none

}  // namespace

// Freed numbers are used again before new ones are taken. On failure the block's trailer is left
// as it was.
int HandleNodeBlockRegister(HandleNodeBlock* block) {
    std::lock_guard<std::mutex> lock(gDirectoryMutex);
    std::uint32_t number;
    if (gDirectoryFreeHead != 0) {
        number = gDirectoryFreeHead;
        // Pops the free list: if entry 7 holds (3 << 1) | 1 = 7, the shift gives 3, the next free
        // number.
        gDirectoryFreeHead = static_cast<std::uint32_t>(DirectoryEntry(number)->load() >> 1);
    } else {
        if (gDirectoryNext >= kDirectoryNumberLimit) {
            return kStatusOutOfMemory;
        }
        number = gDirectoryNext;
        // A page is made when its first number is reached; number 4096, for example, falls on page
        // 1, entry 0.
        std::atomic<DirectoryPage*>& slot = gDirectoryPages[number >> kDirectoryPageBits];
        if (slot.load(std::memory_order_relaxed) == nullptr) {
            void* memory = MemAllocObject(sizeof(DirectoryPage));
            if (memory == nullptr) {
                return kStatusOutOfMemory;
            }
            // A zero entry reads as "no block", so the page must be cleared before it is
            // published. The release store then pairs with the acquire load in DirectoryEntry, so
            // readers without the lock see the cleared entries.
            std::memset(memory, 0, sizeof(DirectoryPage));
            slot.store(static_cast<DirectoryPage*>(memory), std::memory_order_release);
        }
        // Advanced only once the page exists, so a failed allocation uses up no number.
        ++gDirectoryNext;
    }
    DirectoryEntry(number)->store(reinterpret_cast<std::uintptr_t>(block), std::memory_order_release);
    block->directoryNumber = number;
    return kStatusOk;
}

// Does nothing for a block that holds no number or whose entry names another block, so a second
// call for the same block is harmless. The freed number is the next one handed out, and ids kept
// from the old block may then find nodes of the new one.
void HandleNodeBlockUnregister(HandleNodeBlock* block) {
    std::lock_guard<std::mutex> lock(gDirectoryMutex);
    const std::uint32_t number = block->directoryNumber;
    if (number == 0 || number >= gDirectoryNext) {
        return;
    }
    std::atomic<std::uintptr_t>* entry = DirectoryEntry(number);
    if (entry->load() != reinterpret_cast<std::uintptr_t>(block)) {
        return;
    }
    // The set low bit marks the entry as free for readers, who then answer null instead of
    // following the value as a pointer.
    entry->store((std::uintptr_t{gDirectoryFreeHead} << 1) | 1u, std::memory_order_release);
    gDirectoryFreeHead = number;
    block->directoryNumber = 0;
}

ObjectId ObjectIdFromNode(const HandleNode* node) {
    if (node == nullptr) {
        return kNullObjectId;
    }
    const HandleNodeBlock* block = HandleNodeBlockOf(node);
    // The position must fit in 7 bits, which the handle index need not. Position 5 in block number
    // 3 gives (3 << 7) | 5 = 389. A forwarded node gets an id of its own, different from its
    // target's.
    const auto position = static_cast<std::uint32_t>(node - block->nodes);
    return (block->directoryNumber << kObjectIdPositionBits) | position;
}

ObjectIdHolder* ObjectIdCopy(ObjectIdHolder* holder, ObjectId id) {
    holder->id = id;
    return holder;
}

ObjectIdHolder* ObjectIdHolderSet(ObjectIdHolder* holder, const ObjectIdHolder* source) {
    holder->id = source->id;
    return holder;
}

// ---- Load and attach -------------------------------------------------------------------------------

namespace {

// Read without a lock at each use. Without a reader or page-in hook a load fails with a status;
// without the other two their step is left out.
ObjectLoadFromFileHook gLoadFromFile = nullptr;
ObjectPageInHook gPageIn = nullptr;
PagingListPushFrontHook gPushFront = nullptr;
ClassMapEnsureHook gClassMapEnsure = nullptr;

}  // namespace

ObjectLoadFromFileHook ObjectLoadFromFileHookSet(ObjectLoadFromFileHook hook) { return std::exchange(gLoadFromFile, hook); }

ObjectPageInHook ObjectPageInHookSet(ObjectPageInHook hook) { return std::exchange(gPageIn, hook); }

PagingListPushFrontHook PagingListPushFrontHookSet(PagingListPushFrontHook hook) { return std::exchange(gPushFront, hook); }

ClassMapEnsureHook ClassMapEnsureHookSet(ClassMapEnsureHook hook) { return std::exchange(gClassMapEnsure, hook); }

int ObjectLoadFromFile(HandleNode* node, std::uintptr_t filePosition, ApiObject** out) {
    // No file reader installed: the node has no file to be read from.
    const int status = gLoadFromFile != nullptr ? gLoadFromFile(node, filePosition, out) : kStatusNoHandle;
    if (status == kStatusOk && *out != nullptr) {
        DbObjectImpl* impl = ObjectImpl(*out);
        if (impl != nullptr && (impl->Flags() & kDbFlagPageable) != 0) {
            PagingRecordFilePosition(impl, filePosition);
        }
    }
    return status;
}

int ObjectLoad(HandleNode* node, ApiObject** out) {
    node = HandleNodeResolve(node);
    if (node == nullptr) {
        *out = nullptr;
        return kStatusNullId;
    }
    // Tested before the state bits, because a resident node can also be in the in-file state, and
    // word 0 is then the object and not a file position. This path leaves the paging list alone.
    if ((node->flags & kHandleNodeResident) != 0) {
        *out = reinterpret_cast<ApiObject*>(node->word0);
        return kStatusOk;
    }
    *out = nullptr;
    const unsigned state = node->flags & kHandleNodeStateMask;
    int status;
    if (state == kHandleNodeStateInFile) {
        // No file reader installed: the node has no file to be read from.
        status = ObjectLoadFromFile(node, node->word0, out);
    } else if ((state & kHandleNodeStatePagedOut) != 0) {
        // Tests the bit rather than the value, so state 3 pages in as well.
        status = gPageIn != nullptr ? gPageIn(node, out) : kStatusNoHandle;
    } else {
        // Reached with state 0 on a node that is not resident: neither a file position nor a
        // paged-out copy exists to load from.
        FatalReport("%s(%d): %s", __FILE__, __LINE__, "object in no loadable state");
    }
    if (status == kStatusOk && *out != nullptr) {
        DbObjectImpl* impl = ObjectImpl(*out);
        if (impl != nullptr && (impl->Flags() & kDbFlagPageable) != 0 && gPushFront != nullptr) {
            gPushFront(impl);
        }
    }
    return status;
}

void DbObjectAttach(DbObjectImpl* impl, HandleNode* node) {
    // The implementation keeps the node it was given, even a forwarder, while word 0 and the flags
    // are written on the resolved node, where lookups end.
    impl->SetNode(node);
    HandleNode* resolved = HandleNodeResolve(node);
    ApiObject* object = impl->PublicObject();
    resolved->word0 = reinterpret_cast<std::uintptr_t>(object);
    resolved->flags = static_cast<std::uint16_t>(resolved->flags | kHandleNodeResident);
    // The bit is only ever set here; an object without reactors doesn't clear one left from
    // before. The state bits are also kept, so a node read from the file still counts as in file.
    if (DbObjectHasPersistentReactors(impl)) {
        resolved->flags = static_cast<std::uint16_t>(resolved->flags | kHandleNodeHasReactors);
    }
    if (gClassMapEnsure != nullptr) {
        gClassMapEnsure(HandleNodeDatabase(resolved), object);
    }
}

// ---- Block pool ------------------------------------------------------------------------------------

void BlockPoolInit(BlockPool* pool, std::size_t alignment, std::size_t itemSize, std::size_t itemsPerChunk) {
    // Allocates nothing. Calling it on a pool that holds chunks would lose them, as both lists are
    // reset.
    pool->alignment = alignment;
    pool->itemSize = itemSize;
    pool->itemsPerChunk = itemsPerChunk;
    pool->freeChunks = nullptr;
    pool->fullChunks = nullptr;
}

namespace {

void ChunkPushFront(BlockPoolChunk** head, BlockPoolChunk* chunk) {
    chunk->previous = nullptr;
    chunk->next = *head;
    if (*head != nullptr) {
        (*head)->previous = chunk;
    }
    *head = chunk;
}

void ChunkUnlink(BlockPoolChunk* chunk) {
    BlockPool* pool = chunk->pool;
    // A chunk without a predecessor is either the head of one of the two lists or in no list, so
    // comparing with both heads finds the one to move on.
    if (chunk->previous != nullptr) {
        chunk->previous->next = chunk->next;
    } else if (pool->freeChunks == chunk) {
        pool->freeChunks = chunk->next;
    } else if (pool->fullChunks == chunk) {
        pool->fullChunks = chunk->next;
    }
    if (chunk->next != nullptr) {
        chunk->next->previous = chunk->previous;
    }
    chunk->next = nullptr;
    chunk->previous = nullptr;
}

}  // namespace

int BlockPoolChunkCreate(BlockPool* pool, BlockPoolChunk** out) {
    *out = nullptr;
    auto* chunk = static_cast<BlockPoolChunk*>(MemAllocObject(sizeof(BlockPoolChunk)));
    if (chunk == nullptr) {
        return kStatusOutOfMemory;
    }
    // The extra alignment bytes leave room for itemsPerChunk items wherever the allocation starts.
    const std::size_t bytes = pool->itemSize * pool->itemsPerChunk + pool->alignment;
    void* raw = MemAllocObject(bytes);
    if (raw == nullptr) {
        MemFreeObject(chunk);
        return kStatusOutOfMemory;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // Rounds up to the next multiple of the alignment, which works only for a power of two: 0x1010
    // with alignment 0x800 gives 0x1800. Later items follow at itemSize steps, so they are aligned
    // only if itemSize is a multiple of the alignment.
    const std::uintptr_t first = (start + pool->alignment - 1) & ~(pool->alignment - 1);
    // Counts what really fits, which can exceed itemsPerChunk. With 15 items of 2048 bytes aligned
    // to 2048, an allocation that is already aligned holds 16. The cap keeps one mask bit for each
    // item.
    std::size_t count = (start + bytes - first) / pool->itemSize;
    if (count > static_cast<std::size_t>(kBlockPoolMaxItemsPerChunk)) {
        count = kBlockPoolMaxItemsPerChunk;
    }
    chunk->pool = pool;
    chunk->raw = raw;
    chunk->first = first;
    chunk->count = static_cast<std::uint32_t>(count);
    chunk->usedMask = 0;
    ChunkPushFront(&pool->freeChunks, chunk);
    *out = chunk;
    return kStatusOk;
}

void BlockPoolChunkRelease(BlockPoolChunk* chunk) {
    ChunkUnlink(chunk);
    MemFreeObject(chunk->raw);
    MemFreeObject(chunk);
}

void* BlockPoolAlloc(BlockPool* pool) {
    if (pool->freeChunks == nullptr) {
        BlockPoolChunk* made;
        if (BlockPoolChunkCreate(pool, &made) != kStatusOk) {
            return nullptr;
        }
    }
    BlockPoolChunk* chunk = pool->freeChunks;
    std::uint32_t i = 0;
    while (i < chunk->count && (chunk->usedMask & (1u << i)) != 0) {
        ++i;
    }
    if (i >= chunk->count) {
        FatalReport("%s(%d): %s", __FILE__, __LINE__, "block pool chunk on the free list is full");
    }
    chunk->usedMask |= 1u << i;
    // All items are out when the mask is 2^count - 1; for 15 items, 0x7FFF + 1 equals 1 << 15. The
    // sum is done in 64 bits because a count of 32 would overflow 32.
    if (std::uint64_t{chunk->usedMask} + 1 == (std::uint64_t{1} << chunk->count)) {
        // Moving the full chunk at once keeps the rule that the head of the free list has a free
        // item, which the search above relies on.
        ChunkUnlink(chunk);
        ChunkPushFront(&pool->fullChunks, chunk);
    }
    return reinterpret_cast<void*>(chunk->first + i * pool->itemSize);
}

void BlockPoolDestroy(BlockPool* pool) {
    // Each release unlinks the head, so the loop ends. Items still in use become invalid with
    // their chunk.
    while (pool->freeChunks != nullptr) {
        BlockPoolChunkRelease(pool->freeChunks);
    }
    while (pool->fullChunks != nullptr) {
        BlockPoolChunkRelease(pool->fullChunks);
    }
}

}  // namespace drafter
