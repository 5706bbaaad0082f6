// Relocatable blocks: a pool hands out a PoolHandle instead of an address; the caller locks the handle to
// get the block's address for a while and unlocks it again. Unlocked blocks in moveable pages (kind 2) and
// moveable large blocks may be moved by the pool to close gaps (compaction), and the handle is rewritten
// to the new address. Blocks in fixed-position pages (kind 0) and fixed large blocks never move.
//
// A relocatable variable block carries kBlockHasHandle in its header and keeps its handle's address in
// its last kBlockHandleReserve bytes; a relocatable large block is named by its page header's handle field.
//
// Every handle operation validates the handle under the handle lock first; a handle that fails reports
// kPoolErrorBadHandle (13) and returns the failure value named below. A caller must not keep the address
// of an unlocked moveable block across any allocation from the same pool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/pool.h"

namespace drafter {

constexpr unsigned kPoolHandleMaxLocks = 255;
constexpr unsigned kPoolHandleBadCount = 0xFFFF;  // failure value of the lock-count functions
// PoolCompactMoveable with this request releases pages that evacuation empties.
constexpr std::size_t kPoolCompactAll = 0xFFFF;

// The lock count kept in a handle's word (second byte).
inline unsigned PoolHandleCountOf(const PoolHandle* handle) {
    return (handle->word >> 8) & 0xFF;
}

// A new relocatable block of `size` bytes. kPoolAllocZero zero-fills; kPoolAllocMoveable asks for a
// moveable block (lock count 0); without it the block is fixed and starts locked (count 1).
// Null on failure (error 4 for size 0, 10 for a bad pool).
PoolHandle* PoolAllocHandle(Pool* pool, unsigned flags, std::size_t size);
// Resizes the block: kPoolResizeNoMove forbids a move, kPoolAllocMoveable allows a move even of a locked
// block. Returns the handle, or null (error 5 when a move is needed but not allowed; error 4 for size 0).
PoolHandle* PoolReallocHandle(PoolHandle* handle, std::size_t size, unsigned flags);
// Frees the block and the handle: 1, or 0 with error 13.
int PoolFreeHandle(PoolHandle* handle);
// The handle of the relocatable block at `address` (its start); null with error 14 for any other address.
PoolHandle* PoolHandleOf(const void* address);
// Usable size of the block, or -1 with error 13.
std::ptrdiff_t PoolHandleSize(PoolHandle* handle);
// The lock count, or kPoolHandleBadCount with error 13.
unsigned PoolHandleLockCount(PoolHandle* handle);
// 1 when the block may move (kind-2 page or moveable large block), 0 otherwise or with error 13.
int PoolHandleIsMoveable(PoolHandle* handle);
// Raises the lock count and returns the block address; null with error 6 for a fixed block or at 255.
void* PoolHandleLock(PoolHandle* handle);
// Lowers the lock count and returns it; kPoolHandleBadCount with error 6 for a fixed block or at 0.
unsigned PoolHandleUnlock(PoolHandle* handle);
// PoolHandleIsMoveable, PoolHandleLock when it answers 1, and PoolHandleSize in one validation: the block
// address with *usable its usable size and *locked 1 when the lock count was raised (0 for a fixed block,
// whose count stays). Null with error 13 for a handle that is not valid, error 6 for a moveable block at
// 255 locks (nothing changes then).
void* PoolHandleLockIfMoveable(PoolHandle* handle, std::size_t* usable, int* locked);
// Makes the block fixed (moving it out of a moveable page when unlocked) and raises the lock count;
// returns the (possibly new) block address, or null.
void* PoolHandleFix(PoolHandle* handle);
// Lowers the lock count of a fixed block; at 0 the block becomes moveable again. Returns the new count,
// or kPoolHandleBadCount.
unsigned PoolHandleUnfix(PoolHandle* handle);
// Carves handle regions for `count` handles in advance; returns the number of handles added.
std::size_t PoolPreallocateHandles(Pool* pool, std::size_t count);

// Compaction routines, installed in a pool by its first PoolAllocHandle. They expect the handle lock and
// the pool's lock to be held by the caller (PoolCompactMoveable takes the handle lock itself as well).
// Makes a free moveable block of at least `bytes` in the pool's moveable pages; returns the largest
// free block made on the page reached (kPoolCompactAll also releases pages left empty).
std::size_t PoolCompactMoveable(Pool* pool, std::size_t bytes);
// Slides runs of unlocked relocatable blocks down over free space; returns the largest free block.
std::size_t PoolSlidePage(PoolPageNode* node, std::size_t bytes);
// Moves unlocked relocatable blocks out of the page into the pool's other moveable pages until a free
// run of `bytes` appears; returns the largest free block, or kPoolCompactAll when the page was released.
std::size_t PoolEvacuatePage(PoolPageNode* node, std::size_t bytes);

}  // namespace drafter
