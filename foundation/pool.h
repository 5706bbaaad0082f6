// The pool allocator: every dynamic allocation of the program ends here.
//
// A pool draws memory from the region layer in pages. Requests up to the pool's fixed block size come
// from pages of equal-sized blocks, mid-sized requests from pages of variable-sized blocks with boundary
// tags, and requests above the large-block threshold get a region of their own. Every page starts at a
// 64 KB boundary, so a block finds its page header by clearing the low 16 bits of its address and a free
// needs no pool argument. Errors go to one process-wide error handler, which may ask for a retry.
//
// 64-bit layout (the allocator was designed around 4-byte pointers; these constants scale it to 8):
//  - kPoolPageHeaderSize is 56 (28 with 4-byte pointers): every size rule that counts the page header
//    (fixed size <= page size - header, page size >= fixed size + header, large region = size + header)
//    uses it, and blocks start at this offset, 8-aligned.
//  - Variable blocks are 8-aligned, their sizes multiples of 8 with a minimum of 24 bytes (a 2-byte header,
//    two 8-byte free-list links and a 2-byte footer); a request of n bytes takes (n + 9) rounded down to a
//    multiple of 8, at least 24 (with 4-byte pointers: (n + 5) rounded down to a multiple of 4, at least 12).
//  - The split minimum of moveable pages is 24 (was 12); of fixed-position pages max(fixed size + 3, 24).
//  - Fixed block sizes are rounded up to a multiple of 8 (was 4) so that the free-list link fits and every
//    block stays 8-aligned.
//  - Committed bytes, floor and ceiling are 64-bit counts; "no limit" is kPoolNoLimit (was 0xFFFFFFFE).
//  - A variable page is at most kPoolVariablePageMax (0x8000) bytes even when the page size is larger, so
//    that the biggest free block still fits the 15-bit size field of a block header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

struct Pool;
struct PoolPage;
struct PoolPageNode;

// Error codes passed to the error handler.
enum PoolErrorCode : std::uint32_t {
    kPoolErrorUnspecified = 1,
    kPoolErrorNoMemory = 2,
    kPoolErrorBadFixedSize = 3,
    kPoolErrorZeroSize = 4,  // size 0, or no fixed size set
    kPoolErrorResize = 5,
    kPoolErrorLock = 6,  // lock error of a relocatable block
    kPoolErrorCeiling = 7,
    kPoolErrorBadPool = 10,
    kPoolErrorDamaged = 11,
    kPoolErrorBadHandle = 13,
    kPoolErrorForeign = 14,  // address not in a pool page, or in another pool than the one given
};

// Pool flags.
constexpr unsigned kPoolSerialized = 0x2;  // every operation holds the pool's lock
constexpr unsigned kPoolZeroPages = 0x100;  // every new page is zero-filled

// Allocation and resize flags.
constexpr unsigned kPoolAllocZero = 0x1;       // zero-fill the block (or the growth)
constexpr unsigned kPoolAllocMoveable = 0x2;   // a moveable block (relocatable blocks only)
constexpr unsigned kPoolResizeNoMove = 0x8;    // the block must stay where it is
constexpr unsigned kPoolAllocNoNewPage = 0x10;  // do not add a variable page
constexpr unsigned kPoolAllocNoLarge = 0x20;   // do not fall back to a large block

// Page kinds, which are also the indices of the pool's page lists.
constexpr int kPoolKindFixedPosition = 0;  // variable-sized, fixed-position blocks
constexpr int kPoolKindFixedSize = 1;
constexpr int kPoolKindMoveable = 2;  // variable-sized, moveable blocks
constexpr int kPoolKindLarge = 3;
constexpr int kPoolKindReserved = 4;
constexpr int kPoolListCount = 5;

// Block kinds as walks and queries report them.
constexpr int kPoolBlockFixedSize = 1;
constexpr int kPoolBlockMoveable = 2;
constexpr int kPoolBlockFixedPosition = 4;

constexpr std::uint16_t kPoolSignature = 0xBEAD;
constexpr std::uint16_t kPoolKindWordBase = 0xCAD0;
constexpr unsigned kPoolVersion = 0x2201;
constexpr std::size_t kPoolPageHeaderSize = 56;
constexpr std::size_t kPoolVariablePageMax = 0x8000;
constexpr unsigned kPoolDefaultPageSize = 0x4000;
constexpr unsigned kPoolDefaultThreshold = 4096;
constexpr std::size_t kPoolNoLimit = SIZE_MAX - 1;  // the default ceiling
constexpr std::size_t kPoolRefused = SIZE_MAX;      // "-1" of the floor and ceiling setters
constexpr int kPoolThreadTableSize = 25;

// The handle of a relocatable block: the block's address, and a word whose second byte is the lock count.
struct PoolHandle {
    void* address;
    std::uint32_t word;
};

struct PoolErrorInfo {
    std::uint32_t code;
    Pool* pool;  // null when unknown
};

// Returns nonzero to ask for the failed step to be retried.
using PoolErrorHandler = int (*)(PoolErrorInfo* info);

struct PoolQueryRecord {
    Pool* pool;
    unsigned kinds;  // kPoolBlock* bits of the pages present
    unsigned fixedSize;
    unsigned pageSize;
    std::size_t floor;
    std::size_t ceiling;
    unsigned flags;
    PoolErrorHandler handler;
};

struct PoolWalkEntry {
    void* block;  // null to start
    Pool* pool;
    int kind;  // kPoolBlock*
    int inUse;
    std::size_t size;  // usable size
    PoolHandle* handle;
    unsigned lockCount;
    int listIndex;  // -1 to start
    PoolPageNode* node;
};

// Pools.
Pool* PoolCreate(unsigned fixedSize, unsigned initialCount, unsigned flags);
Pool* PoolCreateDefault(unsigned flags);  // PoolCreate(16, 0, flags)
Pool* PoolCreateFixed(unsigned fixedSize, unsigned count, unsigned flags);
int PoolDestroy(Pool* pool);

// Settings. PoolSetPageSize returns the old page size, or 0 when unchanged. The floor and ceiling setters
// return the old value, or kPoolRefused; kPoolRefused as the new value means kPoolNoLimit.
unsigned PoolSetPageSize(Pool* pool, unsigned size);
bool PoolSetFixedSize(Pool* pool, unsigned size);
std::size_t PoolSetFloor(Pool* pool, std::size_t bytes);
std::size_t PoolSetCeiling(Pool* pool, std::size_t bytes);

// Blocks.
void* PoolAlloc(Pool* pool, std::size_t size, unsigned flags);
void* PoolAllocFixed(Pool* pool);
int PoolFreeBlock(void* address);  // any kind of block
int PoolFreeFixed(void* address);  // blocks of fixed-size pages only
void* PoolResize(void* address, std::size_t size, unsigned flags);
std::ptrdiff_t PoolBlockSize(const void* address);  // usable size, or -1

// Statistics and maintenance.
std::ptrdiff_t PoolInfo(Pool* pool);   // committed bytes, or -1
std::ptrdiff_t PoolCount(Pool* pool);  // blocks in use, or -1
std::size_t PoolShrink(Pool* pool);
std::ptrdiff_t PoolPreallocate(Pool* pool, std::size_t bytes, int kind);  // kind 1, 2 or 4
int PoolWalk(Pool* pool, PoolWalkEntry* entry);
int PoolQuery(Pool* pool, PoolQueryRecord* record);
int PoolQueryPointer(Pool* pool, const void* address, PoolQueryRecord* record);
int PoolFirst(PoolQueryRecord* record);
int PoolNext(PoolQueryRecord* record);

// Errors.
int PoolReportError(Pool* pool, std::uint32_t code);
PoolErrorHandler PoolSetErrorHandler(PoolErrorHandler handler);
void PoolErrorLeave();
int PoolDefaultErrorHandler(PoolErrorInfo* info);
const char* PoolErrorText(std::uint32_t code);  // the handler's text for a code (at most 25 characters)

// The allocator as a whole.
unsigned PoolVersion();
int PoolAllocatorStart();
int PoolAllocatorStop();

// One shared fixed-size pool, made on first use with the first caller's size and page size 0x10000.
// Each record handed out has the pointer-sized word at kFixedBlockDataLinkOffset set to the address
// kFixedBlockDataOffset bytes into the record (the data pointer of a paged-stream page record).
constexpr std::size_t kFixedBlockDataLinkOffset = 24;
constexpr std::size_t kFixedBlockDataOffset = 32;
// A request larger than the shared pool's block size gets null.
void* FixedBlockAlloc(std::size_t size);
void FixedBlockFree(void* address);
// The shared pool, or null before its first use.
Pool* FixedBlockPool();

// The lock that serialises creation of the default pool.
void PoolDefaultCreationLock();
void PoolDefaultCreationUnlock();

}  // namespace drafter
