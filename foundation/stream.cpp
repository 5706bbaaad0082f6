#include "foundation/stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

#include "foundation/console.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/pool.h"
#include "foundation/small_services.h"
#include "platform/temp_dir.h"

namespace drafter {

StreamSettings g_streamSettings;

static_assert(offsetof(PageBlock, data) == kFixedBlockDataLinkOffset, "data pointer where the pool sets it");
static_assert(sizeof(PageBlock) == kFixedBlockDataOffset, "data right after the header");
static_assert(kPageHeaderSize == kFixedBlockDataOffset);

namespace {

// ---- Global state -----------------------------------------------------------------------------------------

PagedFile* g_table[kStreamTableSize];
PagedFile g_standard[3];
bool g_standardMade = false;
bool g_cleanupRegistered = false;
bool g_fatalClosing = false;  // the fatal-exit clean-up runs: no new swap files, no second fatal report
int g_forcedLockFlags = -1;   // set by StreamOpenByFlags for the duration of its open

// Pages of all memory streams.
PageBlock* g_residentHead = nullptr;  // most recently used
PageBlock* g_residentTail = nullptr;
int g_residentCount = 0;
int g_cleanResident = 0;  // resident pages that a file or swap copy holds (NeedsWrite false)
PageBlock* g_spareHead = nullptr;
int g_spareCount = 0;
std::size_t g_blocksOwned = 0;   // resident and spare blocks (the reserve block not counted)
PageBlock* g_reserve = nullptr;  // one block kept back for when memory runs out
bool g_reserveMade = false;
bool g_exhausted = false;

// Swap files and their slot bitmap. Slots below g_firstCapacity are written to the first file, the others to
// the second (at slot - g_firstCapacity); a page's flags say where its copy actually is.
constexpr std::uint32_t kSwapUnlimited = 0x10000;
constexpr int kBitmapGrowWords = 56;  // 896 slots at a time
constexpr int kBitmapMaxWords = 0x10000 / 16;
PagedFile* g_swap[2] = {nullptr, nullptr};
bool g_swapFailed[2] = {false, false};
std::uint32_t g_firstCapacity = kSwapUnlimited;
std::uint16_t* g_bitmap = nullptr;
int g_bitmapWords = 0;
int g_lowestFreeWord = 0;
int g_swapSlotsUsed = 0;
unsigned g_swapSequence = 0;
char g_swapNames[2][PATH_MAX];

constexpr std::uint8_t kPageCacheValid = 0x40;  // a cached stream's buffer holds a page

MemMessageLookup g_messageLookup = nullptr;

// ---- Texts
// --------------------------------------------------------------------------------------------------

const char* SwapText(int item) {
    if (g_messageLookup) {
        if (const char* text = g_messageLookup(22, item)) return text;
    }
    switch (item) {
        case 1:
            return "Cannot use the swap directory %s.";
        case 2:
            return "Swap files go to %s instead.";
        case 3:
            return "Cannot write the swap file %s.";
        case 4:
            return "No memory for the swap-slot table.";
        case 5:
            return "No memory to grow the swap-slot table.";
        default:
            return "";
    }
}

// ---- Small helpers ----------------------------------------------------------------------------------------

bool IsStandard(const PagedFile* stream) {
    return stream >= &g_standard[0] && stream <= &g_standard[2];
}

bool IsMemory(const PagedFile* stream) {
    return (stream->flags & kStreamMemory) != 0;
}
bool IsCached(const PagedFile* stream) {
    return (stream->flags & kStreamCached) != 0;
}

void SetError(PagedFile* stream) {
    stream->flags |= kStreamError;
}

// The size of the open file, or -1.
long long FileSize(std::FILE* file) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

bool NeedsWrite(const PageBlock* page);

// The oldest resident pages known to need writing, so that page-outs under a budget full of such pages do
// not walk the same headers again each time: g_dirtyRunCount pages from the tail up to g_dirtyRunEnd (not
// included; null when the run is the whole list). Known only while g_dirtyRunKnown; anything that could make
// a page of the run clean, or take out a page of the run other than its first, forgets it. Taking out the
// page that ends the run (a clean page the page-out took) leaves the run as it was, ended by the next page
// toward the head.
bool g_dirtyRunKnown = false;
PageBlock* g_dirtyRunEnd = nullptr;
int g_dirtyRunCount = 0;

void ResidentUnlink(PageBlock* page) {
    if (!NeedsWrite(page)) --g_cleanResident;
    if (g_dirtyRunKnown) {
        if (page == g_residentTail && g_dirtyRunCount > 0)
            --g_dirtyRunCount;  // the run's first page
        else if (page == g_dirtyRunEnd)
            g_dirtyRunEnd = page->prev;  // null: the run is now the whole list
        else
            g_dirtyRunKnown = false;
    }
    if (page->prev)
        page->prev->next = page->next;
    else
        g_residentHead = page->next;
    if (page->next)
        page->next->prev = page->prev;
    else
        g_residentTail = page->prev;
    page->next = page->prev = nullptr;
    --g_residentCount;
}

void ResidentPushHead(PageBlock* page) {
    page->prev = nullptr;
    page->next = g_residentHead;
    if (g_residentHead) g_residentHead->prev = page;
    g_residentHead = page;
    if (!g_residentTail) g_residentTail = page;
    ++g_residentCount;
    if (!NeedsWrite(page)) ++g_cleanResident;
    if (g_dirtyRunKnown && !g_dirtyRunEnd) g_dirtyRunEnd = page;  // a run of the whole list ends before it
}

// Sets the flags of a resident page, keeping the count of clean ones.
void SetResidentFlags(PageBlock* page, std::uint8_t flags) {
    const bool wasClean = !NeedsWrite(page);
    page->pageFlags = flags;
    const bool clean = !NeedsWrite(page);
    g_cleanResident += static_cast<int>(clean) - static_cast<int>(wasClean);
    if (clean && !wasClean) g_dirtyRunKnown = false;
}

void ResidentMoveToHead(PageBlock* page) {
    if (g_residentHead == page) return;
    ResidentUnlink(page);
    ResidentPushHead(page);
}

// A block of the shared fixed-size pool (null when that pool was made for smaller records).
PageBlock* PageBlockNew() {
    return static_cast<PageBlock*>(FixedBlockAlloc(kPageBlockSize));
}

void ClearHeader(PageBlock* block) {
    std::memset(block, 0, kPageHeaderSize);
    block->data = reinterpret_cast<std::uint8_t*>(block) + kPageHeaderSize;
}

// Raw positioned transfers on a stream's own C library file.
bool FileWriteAt(std::FILE* file, long long offset, const void* data, std::size_t n) {
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fwrite(data, 1, n, file) == n;
}

std::size_t FileReadAt(std::FILE* file, long long offset, void* data, std::size_t n) {
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
    return std::fread(data, 1, n, file);
}

// ---- Swap slots -------------------------------------------------------------------------------------------

// A free slot at or above min_slot, or -1 when all 65536 are taken. A bitmap that cannot be made or grown is
// a fatal error.
int SwapSlotAlloc(std::uint32_t min_slot) {
    if (!g_bitmap) {
        g_bitmap = static_cast<std::uint16_t*>(MemAllocElements(kBitmapGrowWords, sizeof(std::uint16_t)));
        if (!g_bitmap) FatalErrorExit(SwapText(4));
        g_bitmapWords = kBitmapGrowWords;
        g_lowestFreeWord = 0;
    }
    for (;;) {
        int word = static_cast<int>(min_slot / 16);
        if (word < g_lowestFreeWord) word = g_lowestFreeWord;
        for (; word < g_bitmapWords; ++word) {
            if (g_bitmap[word] == 0xFFFF) continue;
            for (int bit = 0; bit < 16; ++bit) {
                const std::uint32_t slot = static_cast<std::uint32_t>(word * 16 + bit);
                if (slot < min_slot || (g_bitmap[word] & (1u << bit))) continue;
                g_bitmap[word] = static_cast<std::uint16_t>(g_bitmap[word] | (1u << bit));
                if (min_slot == 0) g_lowestFreeWord = word;
                ++g_swapSlotsUsed;
                return static_cast<int>(slot);
            }
        }
        if (g_bitmapWords >= kBitmapMaxWords) return -1;
        const int words = g_bitmapWords + kBitmapGrowWords > kBitmapMaxWords
                              ? kBitmapMaxWords
                              : g_bitmapWords + kBitmapGrowWords;
        auto* grown = static_cast<std::uint16_t*>(MemResize(g_bitmap, words * sizeof(std::uint16_t)));
        if (!grown) FatalErrorExit(SwapText(5));
        std::memset(grown + g_bitmapWords, 0, (words - g_bitmapWords) * sizeof(std::uint16_t));
        g_bitmap = grown;
        g_bitmapWords = words;
    }
}

void SwapSlotFree(std::uint32_t slot) {
    const int word = static_cast<int>(slot / 16);
    if (!g_bitmap || word >= g_bitmapWords) return;
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << (slot % 16));
    if (!(g_bitmap[word] & bit)) return;
    g_bitmap[word] = static_cast<std::uint16_t>(g_bitmap[word] & ~bit);
    --g_swapSlotsUsed;
    if (word < g_lowestFreeWord) g_lowestFreeWord = word;
}

// ---- Swap files -------------------------------------------------------------------------------------------

PagedFile* AttachFile(std::FILE* file, const char* name, std::uint32_t flags);

// The swap file of index which (0 or 1), opened on first use; null when it cannot be.
PagedFile* SwapOpen(int which) {
    if (g_swap[which]) return g_swap[which];
    if (g_swapFailed[which] || g_fatalClosing) return nullptr;
    const char* name = TempStreamName(which);
    std::FILE* file = nullptr;
    if (name) {
        // TempStreamName composed the path from a private directory and a file name; create it exclusively.
        const char* slash = std::strrchr(name, '/');
        char dir[PATH_MAX];
        const std::size_t dirLength = static_cast<std::size_t>(slash - name);
        std::memcpy(dir, name, dirLength);
        dir[dirLength] = '\0';
        char path[PATH_MAX];
        const int fd = TempFileCreate(dir, slash + 1, path, sizeof path);
        if (fd >= 0) {
            file = fdopen(fd, "w+b");
            if (!file) close(fd);
        }
    }
    if (file) {
        std::setvbuf(file, nullptr, _IONBF, 0);  // each page goes straight to the file: failures show at once
        g_swap[which] = AttachFile(file, name, kStreamRead | kStreamWrite);
        if (!g_swap[which]) {
            std::fclose(file);
            unlink(name);
        } else {
            ++g_swapSequence;
        }
    }
    if (!g_swap[which]) g_swapFailed[which] = true;
    return g_swap[which];
}

// Writes a page to the swap file that its slot belongs to. On a failed first file the remaining slots go
// to the second; when the second fails too the program ends (during the fatal clean-up: false).
bool SwapWrite(PageBlock* page) {
    int slot;
    if (page->pageFlags & kPageInSwap) {
        slot = page->swapSlot;
    } else {
        slot = SwapSlotAlloc(0);
    }
    for (;;) {
        if (slot < 0) break;
        const int which = static_cast<std::uint32_t>(slot) < g_firstCapacity ? 0 : 1;
        PagedFile* swap = SwapOpen(which);
        const long long offset =
            static_cast<long long>(which == 0 ? slot : slot - static_cast<int>(g_firstCapacity)) *
            kStreamPageSize;
        if (swap && FileWriteAt(swap->file, offset, page->data, kStreamPageSize)) {
            page->swapSlot = static_cast<std::uint16_t>(slot);
            page->copySlot = swap->slot;
            SetResidentFlags(page, static_cast<std::uint8_t>(
                (page->pageFlags & ~(kPageDirty | kPageInOwnFile | kPageInSecondSwap)) | kPageInSwap |
                (which == 1 ? kPageInSecondSwap : 0)));
            return true;
        }
        if (which == 1) break;
        if (g_firstCapacity == kSwapUnlimited) {
            g_firstCapacity = static_cast<std::uint32_t>(slot);  // this slot and all above: second file
        } else {
            SwapSlotFree(static_cast<std::uint32_t>(slot));
            slot = SwapSlotAlloc(g_firstCapacity);
        }
    }
    if (slot >= 0 && !(page->pageFlags & kPageInSwap)) SwapSlotFree(static_cast<std::uint32_t>(slot));
    g_exhausted = true;
    if (g_fatalClosing) return false;
    const char* name = g_swap[1] ? g_swap[1]->name : TempStreamName(1);
    FatalPagerFailureMark();
    FatalErrorExit(SwapText(3), name ? name : "?");
}

// ---- Page blocks ------------------------------------------------------------------------------------------

bool NeedsWrite(const PageBlock* page) {
    return (page->pageFlags & kPageDirty) || !(page->pageFlags & (kPageInOwnFile | kPageInSwap));
}

// Takes the block of a resident page: clean pages near the least recently used end are preferred; the
// contents of a dirty page go to a swap file. The page's table entry becomes a stub.
PageBlock* PageOut() {
    if (!g_residentTail) return nullptr;
    PageBlock* victim = nullptr;
#ifndef NDEBUG
    int clean = 0;
    for (PageBlock* p = g_residentTail; p; p = p->prev) clean += NeedsWrite(p) ? 0 : 1;
    if (clean != g_cleanResident)
        FatalReport("%s(%d): %d clean resident pages counted, %d held", __FILE__, __LINE__, g_cleanResident, clean);
    if (g_dirtyRunKnown) {
        PageBlock* p = g_residentTail;
        for (int i = 0; i < g_dirtyRunCount; ++i, p = p ? p->prev : nullptr) {
            if (!p || !NeedsWrite(p))
                FatalReport("%s(%d): the run of %d pages that need writing is not one", __FILE__, __LINE__,
                            g_dirtyRunCount);
        }
        if (p != g_dirtyRunEnd) FatalReport("%s(%d): the run of pages that need writing ends elsewhere", __FILE__, __LINE__);
    }
#endif
    // Without a clean resident page the walk over the window (one header a page, each usually out of the
    // processor's cache) would find none: the tail goes, as it would after the walk.
    // The walk starts past the pages it found needing writing last time, when nothing has changed them.
    if (g_cleanResident > 0) {
        const int window = g_exhausted ? g_residentCount : g_residentCount / 4;
        PageBlock* p = g_dirtyRunKnown ? g_dirtyRunEnd : g_residentTail;
        int i = g_dirtyRunKnown ? g_dirtyRunCount : 0;
        for (; i < window && p; ++i, p = p->prev) {
            if (!NeedsWrite(p)) {
                victim = p;
                break;
            }
        }
        g_dirtyRunKnown = true;
        g_dirtyRunEnd = p;
        g_dirtyRunCount = i;
    }
    if (!victim) victim = g_residentTail;
    auto* stub = static_cast<PageBlock*>(MemAlloc(kPageHeaderSize));
    if (!stub) return nullptr;
    if (NeedsWrite(victim)) {
        // The victim's swap copy makes it clean; when it is the run's first page it leaves the run with
        // the unlink below, and the rest of the run still needs writing.
        const bool keepRun = victim == g_residentTail && g_dirtyRunKnown && g_dirtyRunCount > 0;
        PageBlock* const runEnd = g_dirtyRunEnd;
        const int runCount = g_dirtyRunCount;
        if (!SwapWrite(victim)) {
            MemFree(stub);
            return nullptr;
        }
        if (keepRun) {
            g_dirtyRunKnown = true;
            g_dirtyRunEnd = runEnd;
            g_dirtyRunCount = runCount;
        }
    }
    std::memcpy(stub, victim, kPageHeaderSize);
    stub->next = stub->prev = nullptr;
    stub->data = nullptr;
    PagedFile* owner = g_table[victim->ownerSlot];
    owner->pages[victim->pageIndex] = stub;
    if (owner->currentPage == victim) owner->currentPage = nullptr;
    ResidentUnlink(victim);
    return victim;
}

// A page block with a cleared header: spare, new within the budget, taken from another page, or the reserve.
PageBlock* PageAllocate() {
    if (!g_reserveMade) {
        g_reserveMade = true;
        g_reserve = PageBlockNew();
    }
    PageBlock* block = nullptr;
    if (g_spareHead) {
        block = g_spareHead;
        g_spareHead = block->next;
        --g_spareCount;
    } else if ((g_blocksOwned + 1) * kPageBlockSize <= g_streamSettings.memoryBudget &&
               (block = PageBlockNew()) != nullptr) {
        ++g_blocksOwned;
    } else if ((block = PageOut()) != nullptr) {
    } else if (g_reserve) {
        block = g_reserve;
        g_reserve = nullptr;
        ++g_blocksOwned;
        g_exhausted = true;
    } else {
        return nullptr;
    }
    ClearHeader(block);
    return block;
}

// Gives a block back: to the reserve when it was used, to the spare list below its limit, else freed.
void BlockReturn(PageBlock* block) {
    if (g_reserveMade && !g_reserve) {
        g_reserve = block;
        --g_blocksOwned;
        g_exhausted = false;
        return;
    }
    if (g_spareCount < g_streamSettings.spareLimit) {
        block->pageFlags = kPageSpare;
        block->next = g_spareHead;
        block->prev = nullptr;
        g_spareHead = block;
        ++g_spareCount;
        return;
    }
    FixedBlockFree(block);
    --g_blocksOwned;
}

void PageRelease(PageBlock* page) {
    if (page->pageFlags & kPageInSwap) SwapSlotFree(page->swapSlot);
    if (!page->data) {
        MemFree(page);
        return;
    }
    ResidentUnlink(page);
    BlockReturn(page);
}

// Brings page index of the stream back into memory from the file holding its copy.
PageBlock* PageIn(PagedFile* stream, std::uint32_t index) {
    PageBlock* stub = stream->pages[index];
    PageBlock* block = PageAllocate();
    if (!block) {
        SetError(stream);
        return nullptr;
    }
    // PageAllocate may have turned other pages into stubs, never this one: it was not resident.
    stub = stream->pages[index];
    std::uint8_t* data = block->data;
    std::memcpy(block, stub, kPageHeaderSize);
    block->data = data;
    block->next = block->prev = nullptr;
    MemFree(stub);
    stream->pages[index] = block;
    ResidentPushHead(block);

    bool ok = true;
    if (block->pageFlags & kPageInSwap) {
        const bool second = (block->pageFlags & kPageInSecondSwap) != 0;
        PagedFile* swap = g_swap[second ? 1 : 0];
        const long long slot =
            second ? block->swapSlot - static_cast<long long>(g_firstCapacity) : block->swapSlot;
        ok = swap && FileReadAt(swap->file, slot * kStreamPageSize, data, kStreamPageSize) == kStreamPageSize;
    } else if (block->pageFlags & kPageInOwnFile) {
        const long long start = static_cast<long long>(index) * kStreamPageSize;
        const std::size_t n = stream->file ? FileReadAt(stream->file, start, data, kStreamPageSize) : 0;
        if (n < kStreamPageSize) {
            std::memset(data + n, 0, kStreamPageSize - n);
            // Short only for the last page of the file, and only when it still covers the stream's length.
            ok = index + 1 == stream->pageCount && start + static_cast<long long>(n) >= stream->length;
        }
    } else {
        std::memset(data, 0, kStreamPageSize);
    }
    if (!ok) {
        std::memset(data, 0, kStreamPageSize);
        SetError(stream);
        return nullptr;
    }
    return block;
}

// ---- Cached streams ---------------------------------------------------------------------------------------

int CacheAllocate(PagedFile* stream) {
    for (int i = 0; i < g_streamSettings.cacheBuffers; ++i) {
        PageBlock* block = PageBlockNew();
        if (!block) break;
        ClearHeader(block);
        block->ownerSlot = stream->slot;
        block->next = stream->cachePages;
        if (stream->cachePages) stream->cachePages->prev = block;
        stream->cachePages = block;
    }
    return stream->cachePages ? 0 : -1;
}

// Writes a dirty buffer back at its page's place, the last page only up to the length.
bool CacheWriteBack(PagedFile* stream, PageBlock* block) {
    if (!(block->pageFlags & kPageCacheValid) || !(block->pageFlags & kPageDirty)) return true;
    const long long start = static_cast<long long>(block->pageIndex) * kStreamPageSize;
    if (start >= stream->length) {
        block->pageFlags = static_cast<std::uint8_t>(block->pageFlags & ~kPageDirty);
        return true;
    }
    const long long rest = stream->length - start;
    const std::size_t n = rest < kStreamPageSize ? static_cast<std::size_t>(rest) : kStreamPageSize;
    if (!stream->file || !FileWriteAt(stream->file, start, block->data, n)) return false;
    block->pageFlags = static_cast<std::uint8_t>(block->pageFlags & ~kPageDirty);
    return true;
}

void CacheMoveToFront(PagedFile* stream, PageBlock* block) {
    if (stream->cachePages == block) return;
    if (block->prev) block->prev->next = block->next;
    if (block->next) block->next->prev = block->prev;
    block->prev = nullptr;
    block->next = stream->cachePages;
    stream->cachePages->prev = block;
    stream->cachePages = block;
}

PageBlock* CachePageSelect(PagedFile* stream, std::uint32_t index) {
    int count = 0;
    PageBlock* last = nullptr;
    for (PageBlock* b = stream->cachePages; b; b = b->next) {
        if ((b->pageFlags & kPageCacheValid) && b->pageIndex == index) {
            CacheMoveToFront(stream, b);
            return b;
        }
        ++count;
        last = b;
    }
    if (!last) return nullptr;
    PageBlock* victim = last;
    // With 8 or more buffers the buffer of page 0 (headers live there) stays.
    if (count >= 8 && (victim->pageFlags & kPageCacheValid) && victim->pageIndex == 0 && victim->prev) {
        victim = victim->prev;
    }
    if (!CacheWriteBack(stream, victim)) {
        SetError(stream);
        return nullptr;
    }
    const long long start = static_cast<long long>(index) * kStreamPageSize;
    std::size_t n = stream->file ? FileReadAt(stream->file, start, victim->data, kStreamPageSize) : 0;
    if (n < kStreamPageSize) {
        if (stream->file && std::ferror(stream->file)) {
            victim->pageFlags = 0;
            SetError(stream);
            return nullptr;
        }
        std::memset(victim->data + n, 0, kStreamPageSize - n);
    }
    victim->pageIndex = static_cast<std::uint16_t>(index);
    victim->pageFlags = kPageCacheValid;
    CacheMoveToFront(stream, victim);
    return victim;
}

bool CacheFlush(PagedFile* stream) {
    bool ok = true;
    for (PageBlock* b = stream->cachePages; b; b = b->next) ok = CacheWriteBack(stream, b) && ok;
    return ok;
}

void CacheRelease(PagedFile* stream) {
    PageBlock* b = stream->cachePages;
    while (b) {
        PageBlock* next = b->next;
        FixedBlockFree(b);
        b = next;
    }
    stream->cachePages = nullptr;
}

// ---- Memory stream pages ----------------------------------------------------------------------------------

enum class Select { kRead = 1, kWrite = 2 };

// The page of index, made resident and most recent. Reading fails beyond the last page; writing appends
// fresh zeroed pages up to the one needed.
PageBlock* StreamPageSelect(PagedFile* stream, std::uint32_t index, Select mode) {
    if (IsCached(stream)) {
        if (mode == Select::kRead && static_cast<long long>(index) * kStreamPageSize >= stream->length) {
            return nullptr;
        }
        if (index >= kStreamMaxPages) {
            SetError(stream);
            return nullptr;
        }
        PageBlock* page = CachePageSelect(stream, index);
        if (page && index >= stream->pageCount) stream->pageCount = static_cast<std::uint16_t>(index + 1);
        stream->currentPage = page;
        return page;
    }
    if (index >= stream->pageCount) {
        if (mode == Select::kRead) return nullptr;
        if (index >= kStreamMaxPages) {
            SetError(stream);
            return nullptr;
        }
        const std::uint32_t capacity = (stream->pageCount + 15u) & ~15u;
        if (index >= capacity) {
            const std::uint32_t grown = (index + 16u) & ~15u;
            auto* table = static_cast<PageBlock**>(MemResize(stream->pages, grown * sizeof(PageBlock*)));
            if (!table) {
                SetError(stream);
                return nullptr;
            }
            stream->pages = table;
        }
        while (stream->pageCount <= index) {
            PageBlock* block = PageAllocate();
            if (!block) {
                SetError(stream);
                return nullptr;
            }
            block->pageIndex = stream->pageCount;
            block->ownerSlot = stream->slot;
            std::memset(block->data, 0, kStreamPageSize);
            stream->pages[stream->pageCount] = block;
            ++stream->pageCount;
            ResidentPushHead(block);
        }
    }
    PageBlock* page = stream->pages[index];
    if (!page->data) {
        page = PageIn(stream, index);
        if (!page) return nullptr;
    }
    ResidentMoveToHead(page);
    stream->currentPage = page;
    stream->pageOffset = static_cast<std::uint16_t>(stream->position % kStreamPageSize);
    return page;
}

// Walks the pages of a memory stream from its position over n bytes, handing each piece (page, offset in
// the page, bytes done so far, piece length) to `piece_fn` and moving the position on. Returns the bytes done.
template <class PieceFn>
std::size_t MemoryWalk(PagedFile* stream, std::size_t n, Select mode, PieceFn piece_fn) {
    std::size_t done = 0;
    while (done < n) {
        const std::uint32_t index = stream->position / kStreamPageSize;
        const std::uint32_t offset = stream->position % kStreamPageSize;
        PageBlock* page = StreamPageSelect(stream, index, mode);
        if (!page) break;
        std::size_t piece = kStreamPageSize - offset;
        if (piece > n - done) piece = n - done;
        piece_fn(page, offset, done, piece);
        done += piece;
        stream->position += static_cast<std::uint32_t>(piece);
    }
    return done;
}

// Copies n bytes (zeros when data is null) into a memory stream at its position.
std::size_t MemoryWriteBytes(PagedFile* stream, const std::uint8_t* data, std::size_t n) {
    return MemoryWalk(stream, n, Select::kWrite,
                      [&](PageBlock* page, std::uint32_t offset, std::size_t done, std::size_t piece) {
                          if (data)
                              std::memcpy(page->data + offset, data + done, piece);
                          else
                              std::memset(page->data + offset, 0, piece);
                          // A cached stream's buffer is not a resident page: no count to keep.
                          if (IsCached(stream))
                              page->pageFlags |= kPageDirty;
                          else
                              SetResidentFlags(page, static_cast<std::uint8_t>(page->pageFlags | kPageDirty));
                          const std::uint32_t end = stream->position + static_cast<std::uint32_t>(piece);
                          if (end > stream->length) stream->length = end;
                          stream->flags |= kStreamDirty;
                      });
}

// Fills the stretch between the length and the position with zeros, so that a write past the end never
// shows stale page contents.
bool MemoryFillGap(PagedFile* stream) {
    if (stream->position <= stream->length) return true;
    const std::uint32_t target = stream->position;
    const std::size_t gap = target - stream->length;
    stream->position = stream->length;
    const std::size_t done = MemoryWriteBytes(stream, nullptr, gap);
    stream->position = target;
    return done == gap;
}

// The resident page of a memory stream (not a cached one) that holds n bytes from the position whole, or
// null: a small read or write there goes straight to the page, with what StreamPageSelect and the page walk
// would do for it (the page made most recent, the current page and its offset set).
PageBlock* WholeInResidentPage(PagedFile* stream, std::size_t n) {
    if (IsCached(stream)) return nullptr;
    const std::uint32_t index = stream->position / kStreamPageSize;
    const std::uint32_t offset = stream->position % kStreamPageSize;
    if (offset + n > kStreamPageSize || index >= stream->pageCount) return nullptr;
    PageBlock* page = stream->pages[index];
    if (!page->data) return nullptr;
    ResidentMoveToHead(page);
    stream->currentPage = page;
    stream->pageOffset = static_cast<std::uint16_t>(offset);
    return page;
}

std::size_t MemoryRead(PagedFile* stream, std::uint8_t* out, std::size_t size, std::size_t total) {
    std::size_t want = stream->length > stream->position ? stream->length - stream->position : 0;
    if (want > total) want = total;
    if (want < total) want -= want % size;  // total is whole items already
    const std::size_t done = MemoryWalk(
        stream, want, Select::kRead, [&](PageBlock* page, std::uint32_t offset, std::size_t at, std::size_t piece) {
            std::memcpy(out + at, page->data + offset, piece);
        });
    return done / size;
}

// Writes a memory stream out to its file from the start; the last page up to the length.
void MemoryFlush(PagedFile* stream) {
    if (!stream->file) {
        std::FILE* file = std::fopen(stream->name, "w+b");
        if (!file) {
            SetError(stream);
            return;
        }
        stream->file = file;
        std::strcpy(stream->runtimeMode, "w+b");
        stream->runtimeBuffer = static_cast<char*>(MemAlloc(kStreamPageSize));
        if (stream->runtimeBuffer) std::setvbuf(file, stream->runtimeBuffer, _IOFBF, kStreamPageSize);
    }
    bool ok = true;
    if (IsCached(stream)) {
        ok = CacheFlush(stream);
    } else {
        const std::uint32_t pages = (stream->length + kStreamPageSize - 1) / kStreamPageSize;
        for (std::uint32_t i = 0; i < pages && i < stream->pageCount && ok; ++i) {
            PageBlock* page = stream->pages[i];
            // A page never changed since it was read from this file is there already.
            if (!(page->pageFlags & (kPageDirty | kPageInSwap)) && (page->pageFlags & kPageInOwnFile))
                continue;
            const std::uint32_t keep = stream->position;
            page = StreamPageSelect(stream, i, Select::kRead);
            stream->position = keep;
            if (!page) {
                ok = false;
                break;
            }
            const long long start = static_cast<long long>(i) * kStreamPageSize;
            const long long rest = stream->length - start;
            const std::size_t n = rest < kStreamPageSize ? static_cast<std::size_t>(rest) : kStreamPageSize;
            if (!FileWriteAt(stream->file, start, page->data, n)) {
                ok = false;
                break;
            }
            // The file now holds the page's copy: a later page-out needs no swap write.
            if (page->pageFlags & kPageInSwap) SwapSlotFree(page->swapSlot);
            page->swapSlot = page->pageIndex;
            page->copySlot = stream->slot;
            SetResidentFlags(page, kPageInOwnFile);
        }
    }
    if (ok && std::fflush(stream->file) != 0) ok = false;
    if (ok && FileSize(stream->file) > static_cast<long long>(stream->length)) {
        ok = ftruncate(fileno(stream->file), static_cast<off_t>(stream->length)) == 0;
    }
    if (ok) fseeko(stream->file, static_cast<off_t>(stream->length), SEEK_SET);
    if (!ok) {
        SetError(stream);
        return;
    }
    stream->flags &= ~kStreamDirty;
}

void ReleasePages(PagedFile* stream) {
    if (IsCached(stream)) {
        CacheRelease(stream);
        return;
    }
    for (std::uint32_t i = 0; i < stream->pageCount; ++i) {
        if (stream->pages[i]) PageRelease(stream->pages[i]);
    }
    stream->pageCount = 0;
    stream->currentPage = nullptr;
    MemFreeAndNull(&stream->pages);
}

// ---- Disk streams -----------------------------------------------------------------------------------------

// The C library requires a seek between a write and a following read, and the other way round.
void DiskDirection(PagedFile* stream, std::uint32_t now) {
    const std::uint32_t other = now == kStreamLastRead ? kStreamLastWrite : kStreamLastRead;
    if (stream->flags & other) std::fseek(stream->file, 0, SEEK_CUR);
    stream->flags = (stream->flags & ~other) | now;
}

bool WritesThroughConsole(const PagedFile* stream) {
    return stream == &g_standard[kStreamConsoleSlot] || stream == &g_standard[kStreamStderrSlot] ||
           (stream->flags & kStreamConsoleDevice);
}

// Closes the stream's file and frees the record; the pages are already released.
int CloseRecord(PagedFile* stream) {
    int result = (stream->flags & kStreamError) ? -1 : 0;
    if (stream->flags & kStreamLocked) StreamLock(stream, 2);
    if (stream->file && std::fclose(stream->file) != 0) result = -1;
    stream->file = nullptr;
    MemFreeAndNull(&stream->runtimeBuffer);
    MemFreeAndNull(&stream->name);
    if (g_table[stream->slot] == stream) g_table[stream->slot] = nullptr;
    for (auto& swap : g_swap) {
        if (swap == stream) swap = nullptr;
    }
    MemFree(stream);
    return result;
}

void FatalCleanupStreams(void*) {
    g_fatalClosing = true;
    StreamCloseAll();
}

// A record in a free slot for a file opened here (the swap files).
PagedFile* AttachFile(std::FILE* file, const char* name, std::uint32_t flags) {
    StreamStandardCreate();
    int slot = kStreamFirstOpenSlot;
    while (slot < kStreamTableSize && g_table[slot]) ++slot;
    if (slot >= kStreamTableSize) return nullptr;
    auto* stream = static_cast<PagedFile*>(MemAllocElements(1, sizeof(PagedFile)));
    if (!stream) return nullptr;
    stream->file = file;
    stream->flags = flags;
    stream->slot = static_cast<std::uint8_t>(slot);
    StrDupInto(name, &stream->name);
    std::strcpy(stream->runtimeMode, "w+b");
    g_table[slot] = stream;
    return stream;
}

struct ModeInfo {
    bool read = false, write = false, append = false, plus = false, binary = false, deferred = false;
    bool lockL = false, noLock = false, memory = false, cached = false, temporary = false;
    char letters[8] = {};  // r, w, a and + in the order met
};

ModeInfo ParseMode(const char* mode) {
    ModeInfo info;
    int n = 0;
    for (const char* m = mode ? mode : ""; *m; ++m) {
        const char c = *m;
        switch (c) {
            case 'r':
                info.read = true;
                break;
            case 'w':
                info.write = true;
                break;
            case 'a':
                info.append = true;
                break;
            case '+':
                info.plus = true;
                break;
            case 'b':
                info.binary = true;
                break;
            case 'd':
                info.deferred = info.memory = true;
                break;
            case 'h':
                info.lockL = false;
                break;
            case 'l':
                info.lockL = true;
                break;
            case 'n':
                info.noLock = true;
                break;
            case 'p':
                info.memory = true;
                break;
            case 'q':
                if (g_streamSettings.cacheBuffers > 0) info.cached = info.memory = true;
                break;
            case 's':
                break;
            case 't':
                info.temporary = info.memory = info.noLock = true;
                break;
            default:
                FatalErrorExit("!Unknown stream mode letter '%c' in \"%s\".", c, mode);
        }
        if ((c == 'r' || c == 'w' || c == 'a' || c == '+') && n < 7) info.letters[n++] = c;
    }
    return info;
}

// The C library mode of a memory stream's file: always binary and readable, since pages are read back from
// it; "w" truncates, "a" keeps the contents (the stream starts at their end).
const char* MemoryRuntimeMode(const ModeInfo& info) {
    if (info.write) return "w+b";
    if (info.append || info.plus) return "r+b";
    return "rb";
}

bool OpenDiskFile(PagedFile* stream, const ModeInfo& info) {
    std::FILE* file = nullptr;
    if (info.memory && !info.cached) {
        std::strcpy(stream->runtimeMode, MemoryRuntimeMode(info));
        file = std::fopen(stream->name, stream->runtimeMode);
        if (!file && info.append && errno == ENOENT) {
            std::strcpy(stream->runtimeMode, "w+b");
            file = std::fopen(stream->name, stream->runtimeMode);
        }
    } else {
        ModeTextConvert(info.letters, (stream->flags & kStreamText) && (stream->flags & kStreamWrite),
                        stream->runtimeMode);
        file = std::fopen(stream->name, stream->runtimeMode);
        if (file && info.cached) {
            // The first open applies the mode (creating or truncating); the cache then works in update mode.
            std::fclose(file);
            std::strcpy(stream->runtimeMode, info.write || info.append || info.plus ? "r+b" : "rb");
            file = std::fopen(stream->name, stream->runtimeMode);
        }
    }
    if (!file) return false;
    stream->file = file;
    const bool binary = !(stream->flags & kStreamText) || info.memory;
    if (binary && !(info.memory && stream->runtimeMode[0] == 'w')) {
        stream->runtimeBuffer = static_cast<char*>(MemAlloc(kStreamPageSize));
        if (stream->runtimeBuffer) std::setvbuf(file, stream->runtimeBuffer, _IOFBF, kStreamPageSize);
    }
    // The kind of file: a disk file is fine, a character device or pipe is a device, anything else (a
    // directory) is refused.
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return true;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        stream->flags |= kStreamCharDevice;
        if (isatty(fileno(file))) stream->flags |= kStreamConsoleDevice;
        return true;  // binary mode is the only mode here
    }
    return false;
}

}  // namespace

// ---- The table --------------------------------------------------------------------------------------------

void StreamStandardCreate() {
    if (g_standardMade) return;
    g_standardMade = true;
    static char names[3][8] = {"stdin", "console", "stderr"};
    for (int i = 0; i < 3; ++i) {
        PagedFile& s = g_standard[i];
        s = PagedFile{};
        s.slot = static_cast<std::uint8_t>(i);
        s.name = names[i];
        g_table[i] = &s;
    }
    g_standard[kStreamStdinSlot].file = stdin;
    g_standard[kStreamStdinSlot].flags = kStreamRead | kStreamText;
    g_standard[kStreamConsoleSlot].flags = kStreamWrite | kStreamText | kStreamConsoleDevice;
    g_standard[kStreamStderrSlot].file = stderr;
    g_standard[kStreamStderrSlot].flags = kStreamWrite | kStreamText;
}

PagedFile* StreamTableSlot(int slot) {
    if (slot < 0 || slot >= kStreamTableSize) return nullptr;
    StreamStandardCreate();
    return g_table[slot];
}

// ---- Open and close ---------------------------------------------------------------------------------------

PagedFile* StreamOpen(const char* name, const char* mode) {
    StreamStandardCreate();
    int slot = kStreamFirstOpenSlot;
    while (slot < kStreamTableSize && g_table[slot]) ++slot;
    if (slot >= kStreamTableSize) return nullptr;
    auto* stream = static_cast<PagedFile*>(MemAllocElements(1, sizeof(PagedFile)));
    if (!stream) return nullptr;
    stream->flags = kStreamText;
    stream->slot = static_cast<std::uint8_t>(slot);
    g_table[slot] = stream;
    if (!g_cleanupRegistered) {
        g_cleanupRegistered = true;
        FatalCleanupAdd(FatalCleanupStreams, nullptr);
    }

    const ModeInfo info = ParseMode(mode);
    if (info.read || info.plus) stream->flags |= kStreamRead;
    if (info.write || info.append || info.plus) stream->flags |= kStreamWrite;
    if (info.binary) stream->flags &= ~kStreamText;
    if (info.memory) stream->flags |= kStreamMemory;
    if (info.temporary) stream->flags |= kStreamTemporary;
    if (info.cached) stream->flags |= kStreamCached;
    StrDupInto(name ? name : "", &stream->name);

    if (!info.temporary) {
        if (!name || !name[0]) SetError(stream);
        const bool exists = !(stream->flags & kStreamError) && access(stream->name, F_OK) == 0;
        if (!(stream->flags & kStreamError) && !info.noLock &&
            ((stream->flags & kStreamWrite) || exists || info.deferred)) {
            int lockFlags = 1 | ((stream->flags & kStreamWrite) ? 0x4 : 0) | (info.lockL ? 0x8 : 0);
            if (g_forcedLockFlags >= 0) lockFlags = g_forcedLockFlags;
            if (StreamLock(stream, lockFlags) == -2) SetError(stream);
        }
        if (!(stream->flags & kStreamError) && !info.deferred && !OpenDiskFile(stream, info)) {
            SetError(stream);
            if (stream->flags & kStreamLocked) StreamLock(stream, 2);
        }
    }

    if (info.memory && stream->file && !(stream->flags & kStreamError)) {
        const long long size = FileSize(stream->file);
        if (size < 0 || size > static_cast<long long>(kStreamMaxPages) * kStreamPageSize) {
            SetError(stream);  // too large for a memory stream
        } else {
            stream->length = static_cast<std::uint32_t>(size);
            stream->pageCount =
                static_cast<std::uint16_t>((stream->length + kStreamPageSize - 1) / kStreamPageSize);
            if (info.cached) {
                if (CacheAllocate(stream) != 0) SetError(stream);
            } else if (stream->pageCount > 0) {
                const std::uint32_t capacity = (stream->pageCount + 15u) & ~15u;
                stream->pages = static_cast<PageBlock**>(MemAllocElements(capacity, sizeof(PageBlock*)));
                if (!stream->pages) {
                    stream->pageCount = 0;
                    SetError(stream);
                }
                for (std::uint32_t i = 0; stream->pages && i < stream->pageCount; ++i) {
                    auto* stub = static_cast<PageBlock*>(MemAllocElements(1, kPageHeaderSize));
                    if (!stub) {
                        stream->pageCount = static_cast<std::uint16_t>(i);
                        SetError(stream);
                        break;
                    }
                    stub->pageFlags = kPageInOwnFile;
                    stub->swapSlot = static_cast<std::uint16_t>(i);
                    stub->pageIndex = static_cast<std::uint16_t>(i);
                    stub->ownerSlot = stream->slot;
                    stub->copySlot = stream->slot;
                    stream->pages[i] = stub;
                }
            }
            if (info.append) stream->position = stream->length;
        }
    }

    if (stream->flags & kStreamError) {
        // Closed again without touching the file.
        if (IsMemory(stream)) ReleasePages(stream);
        CloseRecord(stream);
        return nullptr;
    }
    return stream;
}

PagedFile* StreamOpenByFlags(const char* name, const char* mode, int flags) {
    char fixed[8];
    if (mode && std::strcmp(mode, "d") == 0) {
        std::strcpy(fixed, (flags & 0x4) ? "r+b" : "rb");
        if (flags & 0x8) std::strcat(fixed, "l");
        mode = fixed;
    }
    const int saved = g_forcedLockFlags;
    g_forcedLockFlags = flags & 0x2F;
    PagedFile* stream = StreamOpen(name, mode);
    g_forcedLockFlags = saved;
    return stream;
}

int StreamClose(PagedFile* stream) {
    if (!stream) return -1;
    if (IsStandard(stream)) {
        if (stream->file && std::fflush(stream->file) != 0) SetError(stream);
        return (stream->flags & kStreamError) ? -1 : 0;
    }
    int result = StreamFlush(stream);
    if (IsMemory(stream)) ReleasePages(stream);
    if (CloseRecord(stream) != 0) result = -1;
    return result;
}

int StreamCloseAndDelete(PagedFile* stream) {
    if (!stream) return -1;
    if (IsStandard(stream)) return -1;
    char* name = nullptr;
    const bool deletes = !(stream->flags & kStreamTemporary) && stream->name && stream->name[0];
    const bool hadFile = stream->file != nullptr;
    if (deletes) StrDupInto(stream->name, &name);
    if (IsMemory(stream)) ReleasePages(stream);
    stream->flags &= ~kStreamError;  // a failed open or write is not a failure of the close
    int result = CloseRecord(stream);
    if (name) {
        if (unlink(name) != 0 && (hadFile || errno != ENOENT)) result = -1;
        MemFree(name);
    }
    return result;
}

int StreamCloseAndNull(PagedFile** holder) {
    if (!holder) return -1;
    PagedFile* stream = *holder;
    *holder = nullptr;
    return StreamClose(stream);
}

int StreamDiscardAndNull(PagedFile** holder) {
    if (!holder) return -1;
    PagedFile* stream = *holder;
    *holder = nullptr;
    return StreamCloseAndDelete(stream);
}

void StreamCloseAll() {
    for (int slot = kStreamFirstOpenSlot; slot < kStreamTableSize; ++slot) {
        PagedFile* stream = g_table[slot];
        if (stream && stream != g_swap[0] && stream != g_swap[1]) StreamClose(stream);
    }
    for (auto& swap : g_swap) {
        if (swap) StreamCloseAndDelete(swap);
        swap = nullptr;
    }
    // Only the spare blocks and the reserve are left; give them back and start afresh.
    while (g_spareHead) {
        PageBlock* next = g_spareHead->next;
        FixedBlockFree(g_spareHead);
        g_spareHead = next;
        --g_blocksOwned;
    }
    g_spareCount = 0;
    if (g_reserve) FixedBlockFree(g_reserve);
    g_reserve = nullptr;
    g_reserveMade = false;
    g_exhausted = false;
    MemFreeAndNull(&g_bitmap);
    g_bitmapWords = 0;
    g_lowestFreeWord = 0;
    g_swapSlotsUsed = 0;
    g_swapFailed[0] = g_swapFailed[1] = false;
    g_firstCapacity = kSwapUnlimited;
}

// ---- Input and output -------------------------------------------------------------------------------------

namespace {

// The item count cut to what a byte count can hold (the division only where items of several bytes come
// several at a time: reads and writes of one item or of bytes are most, and a division costs as much as
// the small copy).
std::size_t CountThatFits(std::size_t size, std::size_t count) {
    if (size > 1 && count > 1 && count > SIZE_MAX / size) return SIZE_MAX / size;
    return count;
}

}  // namespace

std::size_t StreamRead(void* buffer, std::size_t size, std::size_t count, PagedFile* stream) {
    if (!stream || !buffer || size == 0 || count == 0) return 0;
    count = CountThatFits(size, count);
    if (IsMemory(stream)) {
        const std::size_t total = size * count;
        // Every item there, on one resident page: copied straight from it.
        if (stream->length > stream->position && stream->length - stream->position >= total) {
            if (PageBlock* page = WholeInResidentPage(stream, total)) {
                std::memcpy(buffer, page->data + stream->pageOffset, total);
                stream->position += static_cast<std::uint32_t>(total);
                return count;
            }
        }
        return MemoryRead(stream, static_cast<std::uint8_t*>(buffer), size, total);
    }
    if (!stream->file) return 0;
    DiskDirection(stream, kStreamLastRead);
    const std::size_t n = std::fread(buffer, size, count, stream->file);
    if (n < count && std::ferror(stream->file)) SetError(stream);
    return n;
}

std::size_t StreamWrite(const void* buffer, std::size_t size, std::size_t count, PagedFile* stream) {
    if (!stream || !buffer || size == 0 || count == 0) return 0;
    count = CountThatFits(size, count);
    if (IsMemory(stream)) {
        const std::uint64_t end = static_cast<std::uint64_t>(stream->position) + size * count;
        const std::uint64_t limit = static_cast<std::uint64_t>(kStreamMaxPages) * kStreamPageSize;
        std::size_t total = size * count;
        if (end > limit) {
            SetError(stream);  // beyond the largest memory stream: write the whole items that fit
            total = stream->position >= limit ? 0 : static_cast<std::size_t>(limit - stream->position);
            total -= total % size;
        }
        if (!MemoryFillGap(stream)) return 0;
        if (total > 0) {
            if (PageBlock* page = WholeInResidentPage(stream, total)) {
                std::memcpy(page->data + stream->pageOffset, buffer, total);
                SetResidentFlags(page, static_cast<std::uint8_t>(page->pageFlags | kPageDirty));
                const std::uint32_t after = stream->position + static_cast<std::uint32_t>(total);
                if (after > stream->length) stream->length = after;
                stream->flags |= kStreamDirty;
                stream->position = after;
                return total == size * count ? count : total / size;
            }
        }
        return MemoryWriteBytes(stream, static_cast<const std::uint8_t*>(buffer), total) / size;
    }
    if (WritesThroughConsole(stream)) {
        const char* text = static_cast<const char*>(buffer);
        for (std::size_t i = 0; i < count; ++i) {
            if (StreamWriteText(stream, text + i * size, static_cast<int>(size)) < 0) return i;
        }
        return count;
    }
    if (!stream->file) return 0;
    DiskDirection(stream, kStreamLastWrite);
    const std::size_t n = std::fwrite(buffer, size, count, stream->file);
    if (n < count) SetError(stream);
    return n;
}

int StreamPutChar(int character, PagedFile* stream) {
    const unsigned char byte = static_cast<unsigned char>(character);
    return StreamWrite(&byte, 1, 1, stream) == 1 ? byte : -1;
}

int StreamSeek(PagedFile* stream, long offset, int whence) {
    if (!stream) return -1;
    if (IsMemory(stream)) {
        long long base;
        switch (whence) {
            case 0:
                base = 0;
                break;
            case 1:
                base = stream->position;
                break;
            case 2:
                base = stream->length;
                break;
            default:
                SetError(stream);
                return -1;
        }
        const long long target = base + offset;
        if (target < 0 || target > static_cast<long long>(UINT32_MAX)) {
            SetError(stream);
            return -1;
        }
        stream->position = static_cast<std::uint32_t>(target);
        stream->pageOffset = static_cast<std::uint16_t>(stream->position % kStreamPageSize);
        return 0;
    }
    if (!stream->file) return -1;
    stream->flags &= ~(kStreamLastRead | kStreamLastWrite);
    return std::fseek(stream->file, offset, whence) == 0 ? 0 : -1;
}

long StreamTell(PagedFile* stream) {
    if (!stream) return -1;
    if (IsMemory(stream)) return static_cast<long>(stream->position);
    if (!stream->file) return -1;
    return std::ftell(stream->file);
}

int StreamGetChar(PagedFile* stream) {
    if (!stream) return -1;
    if (IsMemory(stream)) {
        unsigned char byte;
        return StreamRead(&byte, 1, 1, stream) == 1 ? byte : -1;
    }
    if (!stream->file) return -1;
    DiskDirection(stream, kStreamLastRead);
    const int c = std::fgetc(stream->file);
    if (c == EOF) {
        if (std::ferror(stream->file)) SetError(stream);
        return -1;
    }
    if (!(stream->flags & kStreamText)) return c;
    if (c == 26) {
        std::fseek(stream->file, 0, SEEK_END);
        return -1;
    }
    if (c == '\r' || c == '\n') {
        const int other = c == '\r' ? '\n' : '\r';
        const int d = std::fgetc(stream->file);
        if (d != EOF && d != other) std::ungetc(d, stream->file);
        return '\n';
    }
    return c;
}

char* StreamGetLine(char* buffer, int size, PagedFile* stream) {
    if (stream && IsMemory(stream)) {
        FatalErrorExit("!Line read from the memory stream %s.", stream->name ? stream->name : "");
    }
    if (!buffer || size <= 0 || !stream) return nullptr;
    int n = 0;
    while (n < size - 1) {
        const int c = StreamGetChar(stream);
        if (c < 0) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    if (n == 0 && size > 1) return nullptr;
    return buffer;
}

int StreamFlush(PagedFile* stream) {
    if (!stream) return -1;
    if (IsMemory(stream)) {
        if ((stream->flags & kStreamDirty) && !(stream->flags & (kStreamTemporary | kStreamError)) &&
            stream->length > 0) {
            MemoryFlush(stream);
        }
    } else if (stream->file && std::fflush(stream->file) != 0) {
        SetError(stream);
    }
    return (stream->flags & kStreamError) ? -1 : 0;
}

int StreamHasError(PagedFile* stream) {
    if (!stream) return 1;
    if (stream->file && std::ferror(stream->file)) stream->flags |= kStreamError;
    return (stream->flags & kStreamError) ? 1 : 0;
}

void StreamClearError(PagedFile* stream) {
    if (!stream) return;
    if (stream->file) std::clearerr(stream->file);
    stream->flags &= ~kStreamError;
}

bool StreamSetLength(PagedFile* stream, std::uint32_t length) {
    if (!stream) return false;
    if (IsMemory(stream)) {
        if (length > static_cast<std::uint64_t>(kStreamMaxPages) * kStreamPageSize) return false;
        if (length > stream->length) {
            const std::uint32_t keep = stream->position;
            stream->position = length;
            const bool ok = MemoryFillGap(stream);
            stream->position = keep;
            return ok;
        }
        stream->length = length;
        stream->flags |= kStreamDirty;
        return true;
    }
    if (!stream->file || std::fflush(stream->file) != 0) return false;
    const off_t keep = ftello(stream->file);
    const long long size = FileSize(stream->file);
    if (keep < 0 || size < 0) return false;
    bool ok = true;
    if (static_cast<long long>(length) < size) {
        ok = ftruncate(fileno(stream->file), static_cast<off_t>(length)) == 0;
    } else if (static_cast<long long>(length) > size) {
        static const char zeros[1024] = {};
        ok = fseeko(stream->file, 0, SEEK_END) == 0;
        long long left = static_cast<long long>(length) - size;
        while (ok && left > 0) {
            const std::size_t piece = left < 1024 ? static_cast<std::size_t>(left) : 1024;
            ok = std::fwrite(zeros, 1, piece, stream->file) == piece;
            left -= static_cast<long long>(piece);
        }
        ok = std::fflush(stream->file) == 0 && ok;
    }
    stream->flags &= ~(kStreamLastRead | kStreamLastWrite);
    if (fseeko(stream->file, keep, SEEK_SET) != 0) ok = false;
    return ok;
}

char* StreamGetName(PagedFile* stream, char* buffer, std::size_t size) {
    if (!stream || !buffer || size == 0) return nullptr;
    const char* name = stream->name ? stream->name : "";
    std::size_t n = std::strlen(name);
    if (n >= size) n = size - 1;
    std::memcpy(buffer, name, n);
    buffer[n] = '\0';
    return buffer;
}

char* ModeTextConvert(const char* mode, bool text, char* out) {
    int n = 0;
    for (const char* m = mode ? mode : ""; *m && n < 6; ++m) {
        if (*m == 'r' || *m == 'w' || *m == 'a' || *m == '+') out[n++] = *m;
    }
    if (n == 0) out[n++] = 'r';
    if (!text) out[n++] = 'b';
    out[n] = '\0';
    return out;
}

int StreamMoveFile(PagedFile** holder, const char* new_name, const char* mode) {
    PagedFile* stream = holder ? *holder : nullptr;
    if (!stream || !new_name || !new_name[0] || IsStandard(stream) || (stream->flags & kStreamTemporary)) {
        return -1;
    }
    if (!stream->file) {
        // Nothing open yet (a deferred memory stream): move what is on disk, if anything, and take the name.
        if (std::rename(stream->name, new_name) != 0 && errno != ENOENT) return -1;
        StrDupInto(new_name, &stream->name);
        return 0;
    }
    if (std::fflush(stream->file) != 0) return -1;
    const off_t position = ftello(stream->file);
    // Reopening must not truncate: "w" becomes "r+".
    char reopen[8];
    if (stream->runtimeMode[0] == 'w') {
        std::strcpy(reopen, "r+");
        std::strcat(reopen, stream->runtimeMode + 1 + (stream->runtimeMode[1] == '+' ? 1 : 0));
    } else {
        std::strcpy(reopen, stream->runtimeMode);
    }
    std::fclose(stream->file);
    stream->file = nullptr;
    MemFreeAndNull(&stream->runtimeBuffer);
    stream->flags &= ~(kStreamLastRead | kStreamLastWrite);

    const char* target = nullptr;
    if (std::rename(stream->name, new_name) == 0) {
        stream->file = std::fopen(new_name, reopen);
        if (!stream->file) FatalErrorExit("Cannot reopen %s.", new_name);
        target = new_name;
    } else {
        stream->file = std::fopen(stream->name, reopen);
        if (!stream->file) FatalErrorExit("Cannot reopen %s.", stream->name);
        char converted[8];
        if (IsMemory(stream))
            std::strcpy(converted, "w+b");
        else
            ModeTextConvert(mode, false, converted);
        std::FILE* copy = std::fopen(new_name, converted);
        if (!copy) {
            fseeko(stream->file, position, SEEK_SET);
            return -1;
        }
        auto* chunk = static_cast<char*>(MemAlloc(kStreamPageSize));
        bool ok = chunk && std::fseek(stream->file, 0, SEEK_SET) == 0;
        while (ok) {
            const std::size_t n = std::fread(chunk, 1, kStreamPageSize, stream->file);
            if (n == 0) {
                ok = !std::ferror(stream->file);
                break;
            }
            ok = std::fwrite(chunk, 1, n, copy) == n;
        }
        MemFree(chunk);
        if (std::fflush(copy) != 0) ok = false;
        if (!ok) {
            std::fclose(copy);
            unlink(new_name);
            fseeko(stream->file, position, SEEK_SET);
            return -1;
        }
        std::fclose(stream->file);
        unlink(stream->name);
        stream->file = copy;
        std::strcpy(reopen, converted);
        target = new_name;
    }
    std::strcpy(stream->runtimeMode, reopen);
    fseeko(stream->file, position, SEEK_SET);
    StrDupInto(target, &stream->name);
    return 0;
}

void ReportOpenStreams(PagedFile* target) {
    struct FlagName {
        std::uint32_t mask, value;
        const char* name;
    };
    static const FlagName kFlagNames[15] = {
        {kStreamRead, kStreamRead, "read"},
        {kStreamWrite, kStreamWrite, "write"},
        {kStreamText, kStreamText, "text"},
        {kStreamConsoleDevice, kStreamConsoleDevice, "console"},
        {kStreamDirty, kStreamDirty, "dirty"},
        {kStreamError, kStreamError, "error"},
        {kStreamMemory | kStreamCached, kStreamMemory, "memory"},
        {kStreamCached, kStreamCached, "cached"},
        {kStreamTemporary, kStreamTemporary, "temporary"},
        {kStreamCharDevice, kStreamCharDevice, "device"},
        {kStreamLastWrite, kStreamLastWrite, "last-write"},
        {kStreamLocked | kStreamLockKindMask, 0x28000, "lock-1"},
        {kStreamLocked | kStreamLockKindMask, 0x08000, "lock-2"},
        {kStreamLocked | kStreamLockKindMask, 0x38000, "lock-4"},
        {kStreamLocked | kStreamLockKindMask, 0x18000, "lock-8"},
    };
    if (!target) target = ConsoleStream();
    StreamPrint(target, "Open streams: slot, size, name, flags\n");
    for (int slot = kStreamFirstOpenSlot; slot < kStreamTableSize; ++slot) {
        PagedFile* s = g_table[slot];
        if (!s || s == target) continue;
        long long size = s->length > s->position ? s->length : s->position;
        if (!IsMemory(s) && s->file) {
            const long long fileSize = FileSize(s->file);
            const long long at = std::ftell(s->file);
            size = fileSize > at ? fileSize : at;
        }
        StreamPrint(target, "%3d %10d  %s", slot, static_cast<int>(size),
                    s->name && s->name[0] ? s->name : "(no name)");
        for (const FlagName& f : kFlagNames) {
            if ((s->flags & f.mask) == f.value) StreamPrint(target, " %s", f.name);
        }
        StreamPrint(target, "\n");
    }
}

StreamPagingInfo StreamPagingQuery() {
    StreamPagingInfo info;
    info.residentPages = g_residentCount;
    info.sparePages = g_spareCount;
    info.bytesInUse = g_blocksOwned * kPageBlockSize;
    info.swapSlotsUsed = g_swapSlotsUsed;
    info.exhausted = g_exhausted;
    return info;
}

const char* TempStreamName(int slot) {
    if (slot != 0 && slot != 1) return nullptr;
    if (g_swap[slot]) return g_swap[slot]->name;
    const char* parent = slot == 0 ? g_streamSettings.swapDirectory : g_streamSettings.secondSwapDirectory;
    if (slot == 1 && !parent) parent = "/var/tmp";
    const char* dir = TempDirPrivate(parent);
    if (!dir) {
        const char* fallback = TempDirPrivate(nullptr);
        if (slot == 0) {
            ConsolePrint(SwapText(1), parent ? parent : TempDirDefaultParent());
            ConsolePrint("\n");
            ConsolePrint(SwapText(2), fallback ? fallback : "?");
            ConsolePrint("\n");
        }
        dir = fallback;
    }
    if (!dir) return nullptr;
    const int n =
        std::snprintf(g_swapNames[slot], sizeof g_swapNames[slot], "%s/swap%d-%u", dir, slot, g_swapSequence);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof g_swapNames[slot]) return nullptr;
    return g_swapNames[slot];
}

void StreamMessageLookupSet(MemMessageLookup lookup) {
    g_messageLookup = lookup;
}

// ---- Stream system and small helpers -----------------------------------------------------------------------

int StreamSystemOpen(int flags) {
    StreamStandardCreate();
    // The first page stream (swap file 1), unless a file of its name can already be read.
    const char* first = TempStreamName(1);
    if (!first) return -1;
    if (std::FILE* existing = std::fopen(first, "rb")) {
        std::fclose(existing);
    } else if (!SwapOpen(1)) {
        return -1;
    }
    // The second (swap file 0) on request. A third page stream has no record in this stream layer.
    if ((flags & kStreamSystemOpenSecond) && !SwapOpen(0)) return -1;
    return 0;
}

int StreamSystemClose() {
    int result = 0;
    // A swap file that still holds pages of open memory streams stays: closing it would lose them.
    if (g_swapSlotsUsed == 0) {
        for (int which = 1; which >= 0; --which) {
            if (!g_swap[which]) continue;
            result = StreamCloseAndDelete(g_swap[which]);
            g_swap[which] = nullptr;
            g_swapFailed[which] = false;
        }
    } else {
        result = -1;
    }
    MemoryLimits& limits = g_memoryLimits;
    if (limits.shutdown) limits.shutdown();
    if (limits.firstBlock) {
        if (limits.release)
            limits.release(limits.firstBlock);
        else
            MemFree(limits.firstBlock);
        limits.firstBlock = nullptr;
    }
    return result;
}

int StreamTruncate(PagedFile* stream) {
    StreamSetLength(stream, 0);
    StreamSeek(stream, 0, 0);
    return 0;
}

int StreamSyncToDisk(PagedFile* stream) {
    if (!stream || !stream->file) return 0;
    if (std::fflush(stream->file) != 0) return -1;
    if (fsync(fileno(stream->file)) != 0 && errno != EINVAL && errno != EROFS) return -1;
    return 0;
}

int StreamUngetChar(int character, PagedFile* stream) {
    if (stream && (IsMemory(stream) || IsCached(stream)))
        FatalErrorExit("A character cannot be put back into the paged stream %s.",
                       stream->name ? stream->name : "?");
    if (!stream || !stream->file) return -1;
    return std::ungetc(character, stream->file);
}

long StreamOwnerCheck(const PagedFile* stream) {
    if (!stream || !stream->file)
        FatalErrorExit("The stream %s has no file.", stream && stream->name ? stream->name : "?");
    struct stat info = {};
    if (fstat(fileno(stream->file), &info) != 0) return -1;
    return static_cast<long>(info.st_uid);
}

}  // namespace drafter
