// Memory front functions over the default pool and the ObjectPool, and the out-of-memory report.
#include "foundation/memory.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "foundation/fatal.h"
#include "foundation/pool.h"

namespace drafter {

// DefaultPoolInit reads these settings when it creates the pool, so a change made later has no
// effect on a pool that already exists.
DefaultPoolSettings g_defaultPoolSettings;
ObjectPagingSettings g_objectPaging;
const char* const kOutOfMemoryBuiltinText = "Out of memory";

namespace {

// The spare bytes every default-pool block of MemAlloc and its relatives carries.
constexpr std::size_t kSpareBytes = 2;
// Where the out-of-memory text lives in the message file.
constexpr int kOutOfMemoryGroup = 221;
constexpr int kOutOfMemoryItem = 1;

// Null until the first DefaultPoolInit succeeds, and null again after DefaultPoolDestroy, so a
// later allocation creates a new pool.
std::atomic<Pool*> g_defaultPool{nullptr};
// Nothing here creates this pool: it stays null until ObjectPoolSet installs one.
std::atomic<Pool*> g_objectPool{nullptr};
std::atomic<MemRetryHandler> g_retryHandler{nullptr};
std::atomic<MemFailureCallback> g_failureCallback{nullptr};
std::atomic<MemMessageLookup> g_messageLookup{nullptr};
std::atomic<ObjectPagingTrimHook> g_pagingTrim{nullptr};

// a x b, or SIZE_MAX when the product does not fit.
std::size_t SaturatingProduct(std::size_t a, std::size_t b) {
    std::size_t product;
    // Saturating instead of wrapping lets the callers' ordinary checks refuse the request:
    // SIZE_MAX fails the test in WithSpare, whereas a wrapped product would yield a block that is
    // too small.
    if (__builtin_mul_overflow(a, b, &product)) return SIZE_MAX;
    return product;
}

// A request with its spare bytes, or false when it cannot be expressed: the pool's error handler hears of
// it as an ordinary shortage and the caller gives up.
bool WithSpare(Pool* pool, std::size_t n, std::size_t* total) {
    // The limit is tested by subtraction because n + 2 could itself wrap round to a tiny size.
    if (n > SIZE_MAX - kSpareBytes) {
        PoolReportError(pool, kPoolErrorNoMemory);
        return false;
    }
    *total = n + kSpareBytes;
    return true;
}

// Writes value in decimal at out (room for 21 bytes); returns the number of characters.
int SizeToDecimal(std::size_t value, char* out) {
    char digits[24];
    int count = 0;
    // Digits come out lowest first and are reversed below; the test at the end makes 0 give "0"
    // rather than an empty string.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    out[count] = '\0';
    return count;
}

}  // namespace

// ---- The default pool ------------------------------------------------------------------------------

Pool* DefaultPool() {
    return g_defaultPool.load(std::memory_order_acquire);
}

// Creates the pool on first use with a double-checked lock: the unlocked load serves the usual
// case, and the second load under the lock catches a pool another thread made in the meantime. A
// failed creation leaves the pointer null, so the next call tries again.
Pool* DefaultPoolInit() {
    Pool* pool = g_defaultPool.load(std::memory_order_acquire);
    if (pool) return pool;
    PoolDefaultCreationLock();
    pool = g_defaultPool.load(std::memory_order_acquire);
    if (!pool) {
        const DefaultPoolSettings settings = g_defaultPoolSettings;
        pool = PoolCreateDefault(settings.flags);
        if (pool) {
            // A page size of 0 and a fixed size of -1 leave what PoolCreateDefault set up.
            if (settings.pageSize != 0) PoolSetPageSize(pool, settings.pageSize);
            if (settings.fixedSize != -1) PoolSetFixedSize(pool, static_cast<unsigned>(settings.fixedSize));
            // Published last, with release order, so that a thread that skips the lock sees the
            // pool with its settings already applied.
            g_defaultPool.store(pool, std::memory_order_release);
        }
    }
    PoolDefaultCreationUnlock();
    return pool;
}

// The pointer is taken out under the creation lock, so one caller gets the pool and a repeated
// call returns 0.
int DefaultPoolDestroy() {
    PoolDefaultCreationLock();
    Pool* pool = g_defaultPool.exchange(nullptr, std::memory_order_acq_rel);
    PoolDefaultCreationUnlock();
    return pool ? PoolDestroy(pool) : 0;
}

void* MemAlloc(std::size_t n) {
    Pool* pool = DefaultPoolInit();
    if (!pool) return nullptr;
    std::size_t total;
    if (!WithSpare(pool, n, &total)) return nullptr;
    return PoolAlloc(pool, total, 0);
}

void* MemAllocElements(std::size_t count, std::size_t size) {
    Pool* pool = DefaultPoolInit();
    if (!pool) return nullptr;
    std::size_t total;
    if (!WithSpare(pool, SaturatingProduct(count, size), &total)) return nullptr;
    return PoolAlloc(pool, total, kPoolAllocZero);
}

// Follows realloc: a null address allocates, and size 0 frees the block and returns null. A size
// too large for the spare bytes returns null with the old block untouched.
void* MemResize(void* address, std::size_t n) {
    if (!address) return MemAlloc(n);
    if (n == 0) {
        MemFree(address);
        return nullptr;
    }
    std::size_t total;
    if (!WithSpare(nullptr, n, &total)) return nullptr;
    return PoolResize(address, total, 0);
}

// Unlike MemResize, size 0 does not free here; it asks the pool for a block of just the 2 spare
// bytes.
void* MemResizeInPlace(void* address, std::size_t n) {
    if (!address) return nullptr;
    std::size_t total;
    if (!WithSpare(nullptr, n, &total)) return nullptr;
    return PoolResize(address, total, kPoolResizeNoMove);
}

int MemFree(void* address) {
    return address ? PoolFreeBlock(address) : 0;
}

// Takes the spare bytes off again, so a pool size of 34 is reported as 32. Sizes below 2 give 0,
// because -1 is kept for a failed query.
std::ptrdiff_t MemBlockSize(const void* address) {
    std::ptrdiff_t size = PoolBlockSize(address);
    if (size < 0) return -1;
    return size >= static_cast<std::ptrdiff_t>(kSpareBytes) ? size - static_cast<std::ptrdiff_t>(kSpareBytes)
                                                            : 0;
}

int MemShrink() {
    // Uses DefaultPool, not DefaultPoolInit, so no pool is created merely to be shrunk.
    if (Pool* pool = DefaultPool()) PoolShrink(pool);
    return 0;
}

// ---- Allocation with retry -------------------------------------------------------------------------

MemRetryHandler MemSetRetryHandler(MemRetryHandler handler) {
    return g_retryHandler.exchange(handler);
}

MemFailureCallback MemSetFailureCallback(MemFailureCallback callback) {
    return g_failureCallback.exchange(callback);
}

// Loops until the pool delivers or a handler gives up. The retry handler takes precedence and ends
// the loop by returning 0; the failure callback has no result, so it must free memory, change the
// handlers or not return, or the loop goes on. Without either, null is returned. A null pool
// counts as a failed try.
void* MemAllocWithHandler(std::size_t n, unsigned flags, Pool* pool) {
    if (n == 0) n = 1;
    for (;;) {
        if (pool) {
            if (void* block = PoolAlloc(pool, n, flags)) return block;
        }
        if (MemRetryHandler retry = g_retryHandler.load()) {
            if (retry(n) == 0) return nullptr;
        } else if (MemFailureCallback callback = g_failureCallback.load()) {
            callback();
        } else {
            return nullptr;
        }
    }
}

// Goes to the pool without the spare bytes MemAlloc adds, so MemBlockSize reports 2 less than the
// pool's size for such a block.
void* MemAllocObject(std::size_t n) {
    return MemAllocWithHandler(n, 0, DefaultPoolInit());
}

int MemFreeObject(void* address) {
    return MemFree(address);
}

// ---- Never-null allocations ------------------------------------------------------------------------

void* MemAllocZeroed(std::size_t n) {
    if (n == 0) n = 1;
    void* block = MemAlloc(n);
    // The memset below relies on OutOfMemory not returning.
    if (!block) OutOfMemory(n);
    std::memset(block, 0, n);
    return block;
}

void* MemAllocZeroedArray(std::size_t count, std::size_t size) {
    return MemAllocZeroed(SaturatingProduct(count, size));
}

MemMessageLookup MemSetMessageLookup(MemMessageLookup lookup) {
    return g_messageLookup.exchange(lookup);
}

void OutOfMemory(std::size_t size) {
    // The report is put together on the stack: the heap is what just ran out.
    const char* text = nullptr;
    if (MemMessageLookup lookup = g_messageLookup.load()) text = lookup(kOutOfMemoryGroup, kOutOfMemoryItem);
    if (!text || !*text) text = kOutOfMemoryBuiltinText;
    char report[200];
    std::size_t length = std::strlen(text);
    // Keeps the report within its 200 bytes: 160 of text, 2 for the bracket, up to 20 digits, 7
    // for the ending and the NUL make 190.
    if (length > 160) length = 160;
    std::memcpy(report, text, length);
    if (size != 0) {
        // Second part of the report: " (<size> bytes)".
        std::memcpy(report + length, " (", 2);
        length += 2;
        length += static_cast<std::size_t>(SizeToDecimal(size, report + length));
        std::memcpy(report + length, " bytes)", 7);
        length += 7;
    }
    report[length] = '\0';
    // The text is passed as an argument, so a percent sign in a looked-up message is not read as a
    // format.
    FatalErrorExit("%s", report);
}

// Reports n units of 16 bytes: 3 gives "(48 bytes)".
void OutOfMemoryUnits(std::size_t n) {
    OutOfMemory(SaturatingProduct(n, 16));
}

// ---- Owned pointers and strings --------------------------------------------------------------------

int MemFreeAndNull(void** pointer) {
    if (!pointer || !*pointer) return 0;
    int result = MemFree(*pointer);
    *pointer = nullptr;
    return result;
}

// Replaces the string held by owner, or simply returns a new copy when owner is null. A null text
// frees and clears the owner. If text pointed into the old block, it must not be used after the
// call.
char* StrDupInto(const char* text, char** owner) {
    if (!text) {
        if (owner) {
            MemFree(*owner);
            *owner = nullptr;
        }
        return nullptr;
    }
    std::size_t length = std::strlen(text) + 1;
    char* old = owner ? *owner : nullptr;
    if (old) {
        std::size_t oldLength = std::strlen(old) + 1;
        // Reuses the block when the new text fits and wastes at most 16 bytes. Going from 8 bytes
        // to 5 reuses it (8 <= 21); going from 40 to 5 does not. The old size is measured from the
        // string, not from the block, so it never overstates the room.
        if (length <= oldLength && oldLength <= length + 16) {
            std::memmove(old, text, length);  // the text may lie inside the block
            return old;
        }
    }
    // The new copy is made before the old block goes, since the text may lie inside it.
    auto* block = static_cast<char*>(MemAllocZeroed(length));
    std::memcpy(block, text, length);
    if (owner) {
        MemFree(old);
        *owner = block;
    }
    return block;
}

// ---- The ObjectPool and tracked blocks -------------------------------------------------------------

Pool* ObjectPool() {
    return g_objectPool.load(std::memory_order_acquire);
}

// The previous pool is handed back, not destroyed; it is the caller's to deal with.
Pool* ObjectPoolSet(Pool* pool) {
    return g_objectPool.exchange(pool, std::memory_order_acq_rel);
}

// Makes a single try, with no spare bytes and no retry handler, and returns null while no
// ObjectPool is set.
void* MemAllocPrivate(std::size_t n) {
    Pool* pool = ObjectPool();
    return pool ? PoolAlloc(pool, n, 0) : nullptr;
}

void* MemAllocPrivatePool(std::size_t n) {
    return MemAllocPrivate(n);
}

ObjectPagingTrimHook ObjectPagingTrimHookSet(ObjectPagingTrimHook hook) {
    return g_pagingTrim.exchange(hook);
}

void MemTrackedMakeRoom(std::size_t n) {
    if (!g_objectPaging.enabled) return;
    Pool* pool = ObjectPool();
    const std::ptrdiff_t info = pool ? PoolInfo(pool) : 0;
    const std::size_t committed = info > 0 ? static_cast<std::size_t>(info) : 0;
    const std::size_t share = g_objectPaging.heapShare;
    // The first test guards the subtraction in the second against wrapping. With a share of 1000
    // and 900 committed, a request of 200 is over, since 200 > 100; the trim still waits until
    // committed exceeds the base.
    const bool overShare = committed > share || n > share - committed;
    if (overShare && committed > g_objectPaging.base) {
        if (ObjectPagingTrimHook trim = g_pagingTrim.load()) trim(n);
    }
}

// With paging on, the caller gets the address just past a header; with paging off, a plain block.
// MemFreeTracked decides by the same switch, so it must stand the same when a block is freed as
// when it was allocated.
void* MemAllocTracked(std::size_t n) {
    Pool* pool = ObjectPool();
    if (!g_objectPaging.enabled) return MemAllocWithHandler(n, 0, pool);
    MemTrackedMakeRoom(n);
    if (n > SIZE_MAX - kMemTrackedHeaderSize) return nullptr;
    auto* block = static_cast<char*>(MemAllocWithHandler(n + kMemTrackedHeaderSize, 0, pool));
    if (!block) return nullptr;
    // The header belongs to the paging layer, which fills it; here it is only laid out empty.
    std::memset(block, 0, kMemTrackedHeaderSize);
    // Must follow the zeroing, which would otherwise wipe the all-ones location word.
    std::memset(block + kMemTrackedHeaderLocationOffset, 0xFF, sizeof(std::uintptr_t));
    return block + kMemTrackedHeaderSize;
}

int MemFreeTracked(void* address) {
    if (!address) return 0;
    // Steps back to the start of the block, the address the pool gave out.
    if (g_objectPaging.enabled) address = static_cast<char*>(address) - kMemTrackedHeaderSize;
    return MemFreeObject(address);
}

}  // namespace drafter
