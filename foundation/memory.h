// Memory front functions: the program's ordinary way to memory, over two pools.
//
// The default pool (made on first use) serves general blocks and objects; the ObjectPool (made by the
// object model) serves database objects. The front functions fix which calls may return null and which
// never do, how a failed allocation is retried, and how an unrecoverable one ends the program.
//
// Blocks of the default pool taken with MemAlloc, MemAllocElements, MemResize and MemResizeInPlace carry
// 2 spare bytes: the pool is asked for n + 2 and MemBlockSize reports the pool's size less 2.
// MemAllocObject, MemAllocPrivate, MemAllocTracked and the pool functions add nothing.
//
// 64-bit: the tracked-block header is 40 bytes (was 16): it is the object paging layer's header, laid out
// empty (all zero but its pointer-sized location word at offset 24, which is all ones), and keeps the
// address handed out 8-aligned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

struct Pool;

// ---- The default pool ------------------------------------------------------------------------------

// Settings of the default pool, read once when it is created.
struct DefaultPoolSettings {
    unsigned flags = 0;     // creation flags
    unsigned pageSize = 0;  // 0 keeps the pool's default page size
    int fixedSize = -1;     // -1 keeps the default fixed block size (16)
};
extern DefaultPoolSettings g_defaultPoolSettings;

// Creates the default pool under the default-pool creation lock when there is none yet, applying the
// settings. Returns the default pool, or null when it could not be created.
Pool* DefaultPoolInit();
// Detaches and destroys the default pool; returns PoolDestroy's result, or 0 when there was none.
int DefaultPoolDestroy();
// The default pool, or null before the first allocation.
Pool* DefaultPool();

// A block of at least n bytes from the default pool (the pool is asked for n + 2), or null.
void* MemAlloc(std::size_t n);
// count x size zero-filled bytes (the pool is asked for count x size + 2), or null (also on overflow).
void* MemAllocElements(std::size_t count, std::size_t size);
// Null address: MemAlloc(n). n = 0: frees the block, returns null. Else resizes to n + 2; may move.
void* MemResize(void* address, std::size_t n);
// Resizes to n + 2 where the block lies; returns the address, or null when it cannot stay there.
void* MemResizeInPlace(void* address, std::size_t n);
// Frees a block of any pool; null is ignored (0). Otherwise PoolFreeBlock's result.
int MemFree(void* address);
// The usable size of a front-function block (the pool's size less 2), or -1 for a foreign address.
std::ptrdiff_t MemBlockSize(const void* address);
// Returns unused pages of the default pool to the system; returns 0.
int MemShrink();

// ---- Allocation with retry -------------------------------------------------------------------------

// Called with the requested size after a failed attempt: nonzero retries, 0 gives up.
using MemRetryHandler = int (*)(std::size_t size);
// Called after a failed attempt when no retry handler is installed; the attempt is then repeated.
using MemFailureCallback = void (*)();

// Installs the handler or callback (null removes it); returns the previous one.
MemRetryHandler MemSetRetryHandler(MemRetryHandler handler);
MemFailureCallback MemSetFailureCallback(MemFailureCallback callback);

// n bytes (0 counts as 1) from the pool with the pool flags, retried as the retry handler or the
// failure callback say. Null when it gives up.
void* MemAllocWithHandler(std::size_t n, unsigned flags, Pool* pool);
// The program's object allocation: MemAllocWithHandler(n, 0, default pool), without spare bytes.
void* MemAllocObject(std::size_t n);
int MemFreeObject(void* address);

// ---- Never-null allocations ------------------------------------------------------------------------

// n zero-filled bytes (0 counts as 1); ends the program through OutOfMemory when they cannot be had.
void* MemAllocZeroed(std::size_t n);
// MemAllocZeroed(count x size); an overflowing product ends in OutOfMemory as well.
void* MemAllocZeroedArray(std::size_t count, std::size_t size);

// Ends the program through FatalErrorExit with the out-of-memory report: message (221, 1) followed by
// the size, or without the size when it is 0.
[[noreturn]] void OutOfMemory(std::size_t size);
// OutOfMemory(n x 16).
[[noreturn]] void OutOfMemoryUnits(std::size_t n);

// Message texts for the report, filled in by the message table once it is open: (group, item) gives the
// text, or null when it has none. Installs the lookup (null removes it) and returns the previous one.
using MemMessageLookup = const char* (*)(int group, int item);
MemMessageLookup MemSetMessageLookup(MemMessageLookup lookup);
// The text of the report before the message table is open.
extern const char* const kOutOfMemoryBuiltinText;

// ---- Owned pointers and strings --------------------------------------------------------------------

// When both the pointer and the block are non-null, frees the block, clears the pointer and returns
// MemFree's result; else 0.
int MemFreeAndNull(void** pointer);
template <typename T>
int MemFreeAndNull(T** pointer) {
    if (!pointer || !*pointer) return 0;
    void* block = *pointer;
    int result = MemFreeAndNull(&block);
    *pointer = nullptr;
    return result;
}

// Copies text into the block *owner owns and returns it. A null text frees the owned block, clears
// *owner and returns null. The owned block is kept when L <= L2 <= L + 16 (L: length + 1 of the new text,
// L2: length + 1 of the text it holds), else replaced by a new one of L bytes. A null owner returns a new
// block. Never null for a non-null text: failure ends in OutOfMemory.
char* StrDupInto(const char* text, char** owner);

// ---- The ObjectPool and tracked blocks -------------------------------------------------------------

// The pool of database objects, made and destroyed by the object model; null until then.
Pool* ObjectPool();
// Sets the ObjectPool (null clears it); returns the previous one.
Pool* ObjectPoolSet(Pool* pool);

// n bytes from the ObjectPool: no retry, no spare bytes; null on failure. Freed with MemFree.
void* MemAllocPrivate(std::size_t n);
void* MemAllocPrivatePool(std::size_t n);

// Size of the header in front of every tracked block while object paging is on (the paging header of
// the object layer; was 16 with 4-byte pointers).
constexpr std::size_t kMemTrackedHeaderSize = 40;
// Offset of the header's location word, laid out as "none" (all bits set).
constexpr std::size_t kMemTrackedHeaderLocationOffset = 24;

// Object paging as the tracked allocator sees it. The paging layer sets these; the allocator only reads
// them. Paging must not be switched between the allocation and the release of a tracked block.
struct ObjectPagingSettings {
    bool enabled = false;
    std::size_t heapShare = 0;  // the object heap's share of the paging limit, in bytes
    std::size_t base = 0;       // below this many committed bytes nothing is paged out
};
extern ObjectPagingSettings g_objectPaging;

// The paging layer's trim, asked to page objects out before bytes are taken from a full object heap.
using ObjectPagingTrimHook = void (*)(std::size_t bytes);
// Installs the hook (null removes it); returns the previous one.
ObjectPagingTrimHook ObjectPagingTrimHookSet(ObjectPagingTrimHook hook);

// Allocation of database objects from the ObjectPool: with paging off MemAllocWithHandler(n, 0,
// ObjectPool); with paging on, trims when the heap is over its share, takes n + 16 bytes, lays out the
// tracked header and returns the address after it. Null on failure.
void* MemAllocTracked(std::size_t n);
// What MemAllocTracked does before it takes n bytes: while paging is on and the object heap is over its
// share of the heap limit (and above the resident minimum), the trim hook pages objects out. The page-in
// calls it before it suspends paging, so that reading objects back keeps the heap within its limit too.
void MemTrackedMakeRoom(std::size_t n);
// Frees a tracked block (stepping back over the header while paging is on); null is ignored (0).
int MemFreeTracked(void* address);

}  // namespace drafter
