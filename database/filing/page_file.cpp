#include "database/filing/page_file.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <vector>

#include "database/core/handle_node.h"
#include "foundation/memory.h"
#include "foundation/pool_handle.h"
#include "foundation/pool_internal.h"
#include "platform/file_fault.h"
#include "platform/region.h"
#include "platform/sanitizer.h"
#include "platform/temp_dir.h"

namespace drafter {

using namespace pool_block;

static_assert(sizeof(PageSlotNode) <= kPageListNodeSize);
static_assert(sizeof(PageExtentNode) <= kPageListNodeSize);
static_assert(kImageBlockMaxSize + kRelocatableOverhead <=
              kImagePageSize - kImageFillThreshold + kImageThresholdExtra);

namespace {

ObjectPageFile* g_companion = nullptr;
ObjectPageFile* g_image = nullptr;
Pool* g_resident = nullptr;
std::size_t g_budget = kResidentBudgetMinimum;
PagingShortageCallback g_shortage = nullptr;

// Marks pages of the resident pool with the file they came from (the page header's spare byte).
constexpr std::uint8_t kResidentFromImage = 1;
constexpr std::uint8_t kResidentFromCompanion = 2;
constexpr std::uint32_t kPageInteriorMask = kImagePageSize - 1;  // low 14 bits

// ---- Words of an image block ------------------------------------------------------------------------

inline std::uint32_t& OwnerWord(char* block) {
    return *reinterpret_cast<std::uint32_t*>(block);
}
inline std::uint64_t& LinkWord(char* block) {
    return *reinterpret_cast<std::uint64_t*>(block + 8);
}
inline char* BlockOf(void* bytes) {
    return static_cast<char*>(bytes) - kImageWordsSize;
}
inline bool LinkIsAddress(std::uint64_t link) {
    return (link & kImageLinkTag) != 0;
}
// Whether the block's link word is the handle of a piece in memory (not 0, not an address, not the
// drawing-file position that a tagged owner word announces).
inline bool LinkIsHandle(char* block) {
    std::uint64_t link = LinkWord(block);
    return link != 0 && !LinkIsAddress(link) && !(OwnerWord(block) & kImageOwnerTag);
}
inline std::uint32_t LinkAddress(std::uint64_t link) {
    return static_cast<std::uint32_t>(link & ~kImageLinkTag);
}
// The page-file address a block in memory names as its next piece, or kPageOffsetNone: none when the link
// word is 0 or a handle, or when the owner word is tagged (the link is then a drawing-file position).
inline std::uint32_t NamedAddress(char* block) {
    const std::uint64_t link = LinkWord(block);
    return !(OwnerWord(block) & kImageOwnerTag) && LinkIsAddress(link) ? LinkAddress(link) : kPageOffsetNone;
}
// The pieces an image has in memory at once: a companion piece and the image's piece, or pages of a chain.
// A walk along the links of pieces in memory stops after this many, whatever the links say.
constexpr int kMemoryPiecesMax = 64;

// ---- Variable blocks of a pool page (the allocator's layout) -------------------------------------------

inline char* FirstBlock(PoolPage* page) {
    return reinterpret_cast<char*>(page) + kPoolPageHeaderSize;
}
inline char* SentinelOf(PoolPage* page, std::size_t pageSize) {
    return reinterpret_cast<char*>(page) + ((pageSize - 16) & ~std::size_t(7));
}

// The smallest block that can hold an image block's two words and its handle's back-pointer.
constexpr std::size_t kHandleBlockMinSize = kImageWordsSize + kBlockHandleReserve;

// The one walk over the variable blocks of a page, in address order, for pages of the pools and pages read
// back from a file alike. Each block is checked before it is handed out: at least the smallest block (the
// size mask keeps it a multiple of the 8-byte grain), a block with a handle large enough for the two words
// and the back-pointer, and ending at or before the sentinel. The step to the next block is taken from the
// size checked here, so the caller may rewrite the block's header bits. Next() answers null at the sentinel,
// or at a block that fails (Damaged() then tells so); a page that fails is never written beyond.
class PageBlockWalk {
public:
    PageBlockWalk(PoolPage* page, std::size_t pageSize)
        : at_(FirstBlock(page)), sentinel_(SentinelOf(page, pageSize)) {}
    DRAFTER_NO_ASAN char* Next() {
        if (at_ >= sentinel_) return nullptr;
        const std::uint16_t header = Header(at_);
        const std::size_t size = header & kBlockSizeMask;
        const bool handled = (header & (kBlockInUse | kBlockHasHandle)) == (kBlockInUse | kBlockHasHandle);
        if (size < kBlockMinSize || size > static_cast<std::size_t>(sentinel_ - at_) ||
            (handled && size < kHandleBlockMinSize)) {
            damaged_ = true;
            at_ = sentinel_;
            return nullptr;
        }
        char* block = at_;
        size_ = size;
        at_ += size;
        return block;
    }
    // The checked size of the block Next() answered last.
    std::size_t Size() const { return size_; }
    bool Damaged() const { return damaged_; }
    char* Sentinel() const { return sentinel_; }

private:
    char* at_;
    char* sentinel_;
    std::size_t size_ = 0;
    bool damaged_ = false;
};

// Poisons the free blocks of a page and its header again once the page's work is done.
void PoisonFreeBlocks(PoolPage* page, std::size_t pageSize) {
    PageBlockWalk walk(page, pageSize);
    while (char* at = walk.Next()) {
        if (!(Header(at) & kBlockInUse)) SanitizerPoison(at, walk.Size() - 2);
    }
    SanitizerPoison(page, kPoolPageHeaderSize);
}

class HandleLockScope {
public:
    HandleLockScope() { PoolHandleLock().Lock(); }
    ~HandleLockScope() { PoolHandleLock().Unlock(); }
    HandleLockScope(const HandleLockScope&) = delete;
    HandleLockScope& operator=(const HandleLockScope&) = delete;
};

ObjectPageFile* FileOfPool(const Pool* pool) {
    if (g_companion && pool == g_companion->pool) return g_companion;
    if (g_image && pool == g_image->pool) return g_image;
    return nullptr;
}

// The file a page-file address belongs to (bit 0).
ObjectPageFile* FileOfAddress(std::uint32_t address) {
    return (address & kPageAddressCompanion) ? g_companion : g_image;
}

// Where a block lives: its pool, its page's kind and, in the resident pool, the file its page came from.
struct BlockPlace {
    PoolPage* page;
    Pool* pool;
    int kind;
    std::uint8_t source;
};

// The pool keeps page headers poisoned: these open one for the read and close it again.
PoolPageNode* PageNodeOf(PoolPage* page) {
    SanitizerUnpoison(page, kPoolPageHeaderSize);
    PoolPageNode* node = page->node;
    SanitizerPoison(page, kPoolPageHeaderSize);
    return node;
}

BlockPlace PlaceOf(const void* block) {
    PoolPage* page = block ? PoolPageOf(block) : nullptr;
    if (!page) return BlockPlace{nullptr, nullptr, -1, 0};
    SanitizerUnpoison(page, kPoolPageHeaderSize);
    BlockPlace place{page, page->pool, page->kindWord & 7, page->unused};
    SanitizerPoison(page, kPoolPageHeaderSize);
    return place;
}

// ---- Nodes and handle records -------------------------------------------------------------------------

void* ListNodeTake() {
    for (;;) {
        if (g_companion) {
            if (void* node = PoolAllocFixed(g_companion->pool)) return node;
        }
        if (!PagingMemoryHandler(kPagingShortMemory, nullptr)) return nullptr;
    }
}

void ListNodeGive(void* node) {
    if (node) PoolFreeFixed(node);
}

// Takes a handle record from the pool's spare list (carving more when it is empty).
PoolHandle* HandleRecordTake(Pool* pool) {
    for (;;) {
        {
            HandleLockScope lock;
            if (!pool->spareHandles) PoolPreallocateHandles(pool, 1);
            if (PoolHandle* handle = pool->spareHandles) {
                pool->spareHandles = *reinterpret_cast<PoolHandle**>(handle);
                handle->address = nullptr;
                handle->word = 0;
                return handle;
            }
        }
        if (!PagingMemoryHandler(kPagingShortMemory, nullptr)) return nullptr;
    }
}

void HandleRecordGive(Pool* pool, PoolHandle* handle) {
    HandleLockScope lock;
    handle->word = 0;
    *reinterpret_cast<PoolHandle**>(handle) = pool->spareHandles;
    pool->spareHandles = handle;
}

// Size of an image block, words included: a large block counts as the whole page it was made for (its
// region is rounded up to the commit unit).
std::size_t ImageBlockBytesOfUsable(std::ptrdiff_t size) {
    if (size < 0) return 0;
    if (static_cast<std::size_t>(size) > kImageWholePage) return kImageWholePage;
    return static_cast<std::size_t>(size);
}
std::size_t ImageBlockBytes(PoolHandle* handle) {
    return ImageBlockBytesOfUsable(PoolHandleSize(handle));
}
std::size_t CapacityOfBytes(std::size_t size) {
    return size > kImageWordsSize ? size - kImageWordsSize : 0;
}

// Writes full pages of `file`'s pool out to make room for a block; true when the pool shrank.
bool MakeRoom(ObjectPageFile* file);

// A relocatable block for an image. A request with kPoolAllocNoNewPage first tries the pages the pool
// has, then room made by writing full pages out, then a new page (in the companion pool, then a large
// block); every failure after that is retried while the handler asks.
PoolHandle* AllocImageHandle(ObjectPageFile* file, std::size_t size, unsigned flags) {
    for (;;) {
        if (PoolHandle* handle = PoolAllocHandle(file->pool, flags, size)) return handle;
        if (MakeRoom(file)) continue;
        if (flags & kPoolAllocNoNewPage) {
            flags &= ~kPoolAllocNoNewPage;
            continue;
        }
        if ((flags & kPoolAllocNoLarge) && file->kind == kPageFileKindCompanion) {
            flags &= ~kPoolAllocNoLarge;  // a companion request that fits no 4 KB page
            continue;
        }
        if (!PagingMemoryHandler(kPagingShortMemory, file->fileName)) return nullptr;
    }
}

// Allocation flags for a small image block: moveable, kept out of large blocks so that it is swapped with
// its page, and first without a new page.
unsigned SmallBlockFlags() {
    return kImageBlockFlags;
}

// ---- Node states ----------------------------------------------------------------------------------------

HandleNode* OwnerNode(char* block) {
    return ObjectIdToNode(static_cast<ObjectId>(OwnerWord(block) & ~kImageOwnerTag));
}

void NodeSet(HandleNode* node, std::uint16_t state, std::uintptr_t word) {
    if (!node) return;
    node->flags =
        static_cast<std::uint16_t>((node->flags & ~(kHandleNodeStateMask | kHandleNodeResident)) | state);
    node->word0 = word;
}

void NodeClearState(HandleNode* node) {
    if (node) node->flags &= static_cast<std::uint16_t>(~kHandleNodeStateMask);
}

std::uint32_t PageAddress(ObjectPageFile* file, std::uint32_t offset) {
    return offset + (file->kind == kPageFileKindCompanion ? kPageAddressCompanion : 0);
}

// ---- Files ------------------------------------------------------------------------------------------------

void PageFileDestroy(ObjectPageFile* file) {
    if (!file) return;
    if (file->extentIndex) MemFree(file->extentIndex);
    file->extentIndex = nullptr;
    if (file->fd >= 0) {
        ::close(file->fd);
        if (file->fileName) ::unlink(file->fileName);
    }
    if (file->fileName) MemFree(file->fileName);
    if (file->pool) PoolDestroy(file->pool);  // list nodes of the companion pool go with it
    MemFree(file);
}

ObjectPageFile* PageFileCreate(std::uint32_t pageSize, std::uint32_t fill, std::uint32_t kind,
                               const char* base, const char* directory) {
    auto* file = static_cast<ObjectPageFile*>(MemAllocZeroed(sizeof(ObjectPageFile)));
    if (!file) return nullptr;
    file->fd = -1;
    file->pageSize = pageSize;
    file->fillThreshold = fill;
    file->kind = kind;
    file->position = -1;
    file->pool = PoolCreateDefault(0);
    if (!file->pool) {
        PageFileDestroy(file);
        return nullptr;
    }
    PoolSetPageSize(file->pool, pageSize);
    file->pool->threshold = static_cast<std::uint16_t>(pageSize - fill + kImageThresholdExtra);
    if (!PoolSetFixedSize(file->pool, kind == kPageFileKindCompanion ? kPageListNodeSize : 0)) {
        PageFileDestroy(file);
        return nullptr;
    }
    std::size_t baseLength = std::strlen(base);
    char name[256];
    if (baseLength + 2 > sizeof(name)) {
        PageFileDestroy(file);
        return nullptr;
    }
    std::memcpy(name, base, baseLength);
    name[baseLength] = static_cast<char>('0' + kind);
    name[baseLength + 1] = '\0';
    char path[4096];
    for (;;) {
        const char* dir = directory ? directory : TempDirPrivate(nullptr);
        file->fd = dir ? TempFileCreate(dir, name, path, sizeof(path)) : -1;
        if (file->fd >= 0) break;
        // An existing file is never truncated or reused: the open fails.
        if (errno == EEXIST || !PagingMemoryHandler(kPagingShortFile, name)) {
            PageFileDestroy(file);
            return nullptr;
        }
    }
    std::size_t pathLength = std::strlen(path);
    file->fileName = static_cast<char*>(MemAlloc(pathLength + 1));
    if (!file->fileName) {
        ::close(file->fd);
        ::unlink(path);
        file->fd = -1;
        PageFileDestroy(file);
        return nullptr;
    }
    std::memcpy(file->fileName, path, pathLength + 1);
    file->position = 0;
    return file;
}

// Seeks unless the file is already at `offset`: 1, or 0 when the handler gave up.
int SeekFor(ObjectPageFile* file, std::int64_t offset) {
    while (file->position != offset) {
        if (FileSeekTo(file->fd, offset) == 0) {
            file->position = offset;
            break;
        }
        file->position = -1;
        if (!PagingMemoryHandler(kPagingShortFile, file->fileName)) return 0;
    }
    return 1;
}

// ---- Variable pages: swap-out and rebuild -------------------------------------------------------------

// The largest free block of a variable page, by walking its blocks.
DRAFTER_NO_ASAN std::size_t LargestFree(PoolPage* page, std::size_t pageSize) {
    std::size_t largest = 0;
    PageBlockWalk walk(page, pageSize);
    while (char* at = walk.Next()) {
        if (!(Header(at) & kBlockInUse) && walk.Size() > largest) largest = walk.Size();
    }
    return largest;
}

DRAFTER_NO_ASAN bool PageHasLockedBlock(PoolPageNode* node) {
    return (node->lockWord & 0x7FFF) != 0;
}

// Whether a moveable page of `file`'s pool is full enough to be written out.
DRAFTER_NO_ASAN bool PageQualifies(ObjectPageFile* file, PoolPageNode* node) {
    if (PageHasLockedBlock(node) || node->page->inUse == 0) return false;
    std::size_t freeSize;
    if (node->lockWord & kPoolNodeSingleFree) {
        freeSize = node->hint;
    } else if (file->pool->compactPage) {
        HandleLockScope lock;
        freeSize = file->pool->compactPage(node, kPoolCompactAll);
    } else {
        freeSize = LargestFree(node->page, file->pageSize);
    }
    return freeSize < file->fillThreshold;
}

// Writes one qualifying page out and releases it. The page is prepared in a copy, so that a failed write
// leaves the page and its owners as they were. Returns 1, or 0 on failure. `follow` receives the page of a
// piece in memory that now carries an address (null when none).
DRAFTER_NO_ASAN int SwapOutPage(ObjectPageFile* file, PoolPageNode* node, PoolPage** follow) {
    *follow = nullptr;
    PoolPage* page = node->page;
    std::size_t pageSize = file->pageSize;
    std::int64_t slot;
    while ((slot = PageSlotTake(file, 1)) < 0) {
        if (!PagingMemoryHandler(kPagingShortFile, file->fileName)) return 0;
    }
    auto* copy = static_cast<char*>(MemAlloc(pageSize));
    if (!copy) {
        PageSlotGive(file, static_cast<std::uint32_t>(slot));
        return 0;
    }
    SanitizerUnpoison(page, pageSize);
    std::memcpy(copy, page, pageSize);
    char* base = reinterpret_cast<char*>(page);
    // In the copy: every block in use absorbs a free block after it; handle links are cleared.
    char* absorbing = nullptr;  // the copy's block in use just before, while it may absorb
    std::size_t absorbingSize = 0;
    PageBlockWalk prepare(page, pageSize);
    while (char* at = prepare.Next()) {
        char* mine = copy + (at - base);
        if (!(Header(at) & kBlockInUse)) {
            if (absorbing) {
                absorbingSize += prepare.Size();
                Header(absorbing) = static_cast<std::uint16_t>((Header(absorbing) & ~kBlockSizeMask) | absorbingSize);
            }
            absorbing = nullptr;
            continue;
        }
        absorbing = mine;
        absorbingSize = prepare.Size();
        if (LinkIsHandle(at)) LinkWord(mine) = 0;
    }
    bool written = !prepare.Damaged() && PageFileWrite(file, copy, slot, kPageFileOnePage) >= 0;
    MemFree(copy);
    if (!written) {
        PageSlotGive(file, static_cast<std::uint32_t>(slot));
        PoisonFreeBlocks(page, pageSize);
        return 0;
    }
    // Re-point the owners and give the handle records back.
    PageBlockWalk walk(page, pageSize);
    while (char* at = walk.Next()) {
        if (!(Header(at) & kBlockInUse) || !(Header(at) & kBlockHasHandle)) continue;
        std::uint32_t address = PageAddress(file, static_cast<std::uint32_t>(slot + (at - base)));
        std::uint64_t link = LinkWord(at);
        if (!LinkIsHandle(at)) {
            NodeSet(OwnerNode(at), kHandleNodeStatePagedOut, address);
        } else {
            auto* piece = reinterpret_cast<PoolHandle*>(link);
            char* pieceBlock = static_cast<char*>(piece->address);
            LinkWord(pieceBlock) = address | kImageLinkTag;
            PoolPage* other = PoolPageOf(pieceBlock);
            if (other && other->pool != g_resident && other != page) *follow = other;
        }
        HandleRecordGive(file->pool, BackPointer(at));
    }
    PoolReleasePage(page, false);
    return 1;
}

// Walks `file`'s moveable pages once round from `start` and writes the qualifying ones out; a page that
// holds a piece which now carries an address is visited next.
DRAFTER_NO_ASAN int SwapOutFrom(ObjectPageFile* file, PoolPageNode* start) {
    if (!start) return 1;
    std::vector<PoolPage*> pages;
    for (PoolPageNode* node = start;;) {
        pages.push_back(node->page);
        node = node->next;
        if (node == start) break;
    }
    auto forget = [&pages](PoolPage* released) {
        for (PoolPage*& page : pages) {
            if (page == released) page = nullptr;
        }
    };
    for (PoolPage*& entry : pages) {
        PoolPage* page = entry;
        ObjectPageFile* owner = file;
        while (page) {
            PoolPage* follow = nullptr;
            if (!PageQualifies(owner, page->node)) break;
            if (!SwapOutPage(owner, page->node, &follow)) return 0;
            forget(page);
            page = follow;
            owner = follow ? FileOfPool(follow->pool) : nullptr;
            if (!owner || (follow->kindWord & 7) != kPoolKindMoveable) break;
        }
    }
    return 1;
}

bool MakeRoom(ObjectPageFile* file) {
    std::size_t before = file->pool->committed;
    SwapOutFrom(file, file->pool->lists[kPoolKindMoveable]);
    return file->pool->committed < before;
}

// Whether the link word of a companion block read from a file may be kept: 0, a page-file address with the
// tag, or (owner word tagged) a drawing-file position; all of 32 bits. Anything else would later be taken
// for the handle of a piece in memory, so the page is refused.
bool CompanionLinkIsSound(char* block) {
    const std::uint64_t link = LinkWord(block);
    if (link > 0xFFFFFFFFu) return false;
    return link == 0 || (OwnerWord(block) & kImageOwnerTag) || LinkIsAddress(link);
}

// Whether a block of a page read back is still its owner's current piece: the owner is not resident and
// is paged out at this very address, or holds a piece in memory that names it.
bool BlockIsCurrentPiece(char* block, std::uint32_t address) {
    HandleNode* owner = OwnerNode(block);
    if (!owner || (owner->flags & kHandleNodeResident)) return false;
    const std::uint16_t state = owner->flags & kHandleNodeStateMask;
    if (state == kHandleNodeStatePagedOut) return owner->word0 == address;
    if (state != kHandleNodeStateInMemory || !owner->word0) return false;
    auto* h = reinterpret_cast<PoolHandle*>(owner->word0);
    for (int hops = 0; h && h->address && hops < kMemoryPiecesMax; ++hops) {
        auto* piece = static_cast<char*>(h->address);
        if (NamedAddress(piece) != kPageOffsetNone) return NamedAddress(piece) == address;
        if (!LinkIsHandle(piece)) return false;
        h = reinterpret_cast<PoolHandle*>(LinkWord(piece));
    }
    return false;
}

// Reads the page of `file` that holds the block at `offset` into a new page of the resident pool and
// rebuilds its blocks; *wanted receives the handle of that block (null when it is not a current piece).
// Returns the page, or null: no memory, a failed read, or a damaged page. A damaged page (a block that
// fails the walk's checks, a companion link word that is neither 0 nor an address nor a drawing-file
// position) is reported to the shortage callback as a file failure and released before anything outside
// it changed: its blocks stay paged out.
PoolPage* ReadResidentPage(ObjectPageFile* file, std::uint32_t offset, PoolHandle** wanted) {
    *wanted = nullptr;
    const std::uint32_t pageOffset = offset & ~(file->pageSize - 1);
    PoolPageNode* node;
    for (;;) {
        node = PoolNewPage(g_resident, kPoolKindMoveable, file->pageSize, 0);
        if (node) break;
        if (!PagingMemoryHandler(kPagingShortMemory, file->fileName)) return nullptr;
    }
    PoolPage* page = node->page;
    char* base = reinterpret_cast<char*>(page);
    std::size_t pageSize = file->pageSize;
    SanitizerUnpoison(page, pageSize);
    char* sentinel = SentinelOf(page, pageSize);
    // The blocks (from the first block's 2-byte header on) come from the file; the page header and the
    // sentinel stay those of the new page. The page is read in place, its own header and sentinel kept
    // aside and put back (also after a failed read, so that the page can be released).
    constexpr std::size_t kBlocksStart = kPoolPageHeaderSize - 2;
    constexpr std::size_t kTailMax = 32;
    const auto tailBytes = static_cast<std::size_t>(base + pageSize - sentinel);
    static_assert(kBlocksStart <= 256);
    char head[kBlocksStart];
    char tail[kTailMax];
    if (tailBytes > kTailMax) {
        PoolReleasePage(page, false);
        return nullptr;
    }
    std::memcpy(head, base, kBlocksStart);
    std::memcpy(tail, sentinel, tailBytes);
    const int read = PageFileRead(file, base, pageOffset, kPageFileOnePage);
    std::memcpy(base, head, kBlocksStart);
    std::memcpy(sentinel, tail, tailBytes);
    if (!read) {
        PoolReleasePage(page, false);
        return nullptr;
    }
    page->unused = file->kind == kPageFileKindImage ? kResidentFromImage : kResidentFromCompanion;
    char* wantedBlock = base + (offset - pageOffset);

    // 1. Check every block and decide which stay; nothing outside the page changes yet.
    bool sound = true;
    std::size_t kept = 0;
    PageBlockWalk decide(page, pageSize);
    while (char* at = decide.Next()) {
        const std::uint16_t header = Header(at);
        if (!(header & kBlockInUse)) continue;
        const auto address = PageAddress(file, static_cast<std::uint32_t>(pageOffset + (at - base)));
        if (!(header & kBlockHasHandle) || !BlockIsCurrentPiece(at, address)) {
            Header(at) = static_cast<std::uint16_t>(header & ~(kBlockInUse | kBlockHasHandle));
            continue;
        }
        if (file->kind == kPageFileKindCompanion && !CompanionLinkIsSound(at)) {
            sound = false;
            break;
        }
        ++kept;
    }
    if (!sound || decide.Damaged()) {
        PoolReleasePage(page, false);
        PagingMemoryHandler(kPagingShortFile, file->fileName);
        return nullptr;
    }
    // 2. A handle record for every block that stays, all taken before any owner is re-pointed.
    std::size_t taken = 0;
    PageBlockWalk take(page, pageSize);
    while (taken < kept) {
        char* at = take.Next();
        if (!(Header(at) & kBlockInUse)) continue;
        PoolHandle* handle = HandleRecordTake(g_resident);
        if (!handle) {
            PageBlockWalk giveBack(page, pageSize);
            for (std::size_t given = 0; given < taken;) {
                char* back = giveBack.Next();
                if (!(Header(back) & kBlockInUse)) continue;
                HandleRecordGive(g_resident, BackPointer(back));
                ++given;
            }
            PoolReleasePage(page, false);
            return nullptr;
        }
        handle->address = at;
        handle->word = 0;
        BackPointer(at) = handle;
        ++taken;
    }
    page->inUse = static_cast<decltype(page->inUse)>(kept);

    // 3. Re-point the owners of the blocks that stay, merge free space and rebuild the free list, headers
    // and footers. Every run lies inside the page: each of its blocks passed the walk's checks.
    NextFree(sentinel) = PrevFree(sentinel) = sentinel;
    Header(sentinel) = kBlockInUse;
    bool prevInUse = true;
    std::size_t largest = 0;
    std::size_t freeCount = 0;
    char* run = nullptr;
    std::size_t runSize = 0;
    auto closeRun = [&]() {
        if (!run) return;
        Header(run) = static_cast<std::uint16_t>(runSize | (prevInUse ? kBlockPrevInUse : 0));
        WriteFooter(run, runSize);
        InsertAfter(PrevFree(sentinel), run);
        if (runSize > largest) largest = runSize;
        ++freeCount;
        prevInUse = false;
        run = nullptr;
    };
    PageBlockWalk rebuild(page, pageSize);
    while (char* at = rebuild.Next()) {
        if (!(Header(at) & kBlockInUse)) {
            if (!run) {
                run = at;
                runSize = 0;
            }
            runSize += rebuild.Size();
            continue;
        }
        closeRun();
        Header(at) = static_cast<std::uint16_t>((Header(at) & ~kBlockPrevInUse) | (prevInUse ? kBlockPrevInUse : 0));
        prevInUse = true;
        PoolHandle* handle = BackPointer(at);
        const auto address = PageAddress(file, static_cast<std::uint32_t>(pageOffset + (at - base)));
        HandleNode* owner = OwnerNode(at);
        if ((owner->flags & kHandleNodeStateMask) == kHandleNodeStatePagedOut) {
            NodeSet(owner, kHandleNodeStateInMemory, reinterpret_cast<std::uintptr_t>(handle));
        } else {
            auto* h = reinterpret_cast<PoolHandle*>(owner->word0);
            for (int hops = 0; h && h->address && hops < kMemoryPiecesMax; ++hops) {
                auto* piece = static_cast<char*>(h->address);
                if (NamedAddress(piece) == address) {
                    LinkWord(piece) = reinterpret_cast<std::uintptr_t>(handle);
                    break;
                }
                if (!LinkIsHandle(piece)) break;
                h = reinterpret_cast<PoolHandle*>(LinkWord(piece));
            }
        }
        // An image-file block keeps its address; a companion page's slot is given up by the caller.
        if (file->kind == kPageFileKindImage) LinkWord(at) = address | kImageLinkTag;
        if (at == wantedBlock) *wanted = handle;
    }
    closeRun();
    Header(sentinel) = static_cast<std::uint16_t>(kBlockInUse | (prevInUse ? kBlockPrevInUse : 0));
    page->var.rover = NextFree(sentinel);
    node->hint = static_cast<std::uint16_t>(largest);
    node->lockWord = freeCount <= 1 ? kPoolNodeSingleFree : 0;
    PoisonFreeBlocks(page, pageSize);
    return page;
}

// Releases an image-file page of the resident pool after re-pointing its owners.
DRAFTER_NO_ASAN void ReleaseImagePage(PoolPage* page) {
    PageBlockWalk walk(page, kImagePageSize);
    while (char* at = walk.Next()) {
        if (!(Header(at) & kBlockInUse) || !(Header(at) & kBlockHasHandle)) continue;
        PoolHandle* handle = BackPointer(at);
        std::uint64_t carried = LinkWord(at);
        HandleNode* owner = OwnerNode(at);
        if (owner && (owner->flags & kHandleNodeStateMask) == kHandleNodeStateInMemory &&
            owner->word0 == reinterpret_cast<std::uintptr_t>(handle)) {
            if (LinkIsAddress(carried)) {
                NodeSet(owner, kHandleNodeStatePagedOut, LinkAddress(carried));
            } else {
                NodeClearState(owner);
            }
        } else if (owner && (owner->flags & kHandleNodeStateMask) == kHandleNodeStateInMemory) {
            auto* h = reinterpret_cast<PoolHandle*>(owner->word0);
            for (int hops = 0; h && h->address && hops < kMemoryPiecesMax; ++hops) {
                auto* piece = static_cast<char*>(h->address);
                if (!LinkIsHandle(piece)) break;
                if (LinkWord(piece) == reinterpret_cast<std::uintptr_t>(handle)) {
                    LinkWord(piece) = carried;
                    break;
                }
                h = reinterpret_cast<PoolHandle*>(LinkWord(piece));
            }
        }
        HandleRecordGive(g_resident, handle);
    }
    PoolReleasePage(page, false);
}

// Moves a companion page of the resident pool back into the companion pool.
DRAFTER_NO_ASAN void ReturnCompanionPage(PoolPage* page) {
    Pool* from = g_resident;
    Pool* to = g_companion->pool;
    PoolPageNode* node = page->node;
    PoolPageNode*& fromHead = from->lists[kPoolKindMoveable];
    if (node->next == node) {
        fromHead = nullptr;
    } else {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        if (fromHead == node) fromHead = node->next;
    }
    std::size_t size = MemRegionSize(page);
    from->committed -= size;
    to->committed += size;
    PoolPageNode*& toHead = to->lists[kPoolKindMoveable];
    if (!toHead) {
        node->next = node->prev = node;
        toHead = node;
    } else {
        node->prev = toHead;
        node->next = toHead->next;
        toHead->next->prev = node;
        toHead->next = node;
    }
    SanitizerUnpoison(page, kPoolPageHeaderSize);
    page->pool = to;
    page->unused = 0;
    SanitizerPoison(page, kPoolPageHeaderSize);
    // Handles move with their blocks: the records of the resident pool stay valid until it is destroyed.
    // A block that links to a piece in memory must stay in memory until that piece has an address.
    std::vector<PoolHandle*> linked;
    PageBlockWalk walk(page, kCompanionPageSize);
    while (char* at = walk.Next()) {
        if ((Header(at) & kBlockInUse) && (Header(at) & kBlockHasHandle) && LinkIsHandle(at)) {
            linked.push_back(BackPointer(at));
        }
    }
    for (PoolHandle* handle : linked) PoolHandleFix(handle);
}

}  // namespace

// ---- Globals and the handler ----------------------------------------------------------------------------

ObjectPageFile* PageFileCompanion() {
    return g_companion;
}
ObjectPageFile* PageFileImage() {
    return g_image;
}
Pool* ResidentPagePool() {
    return g_resident;
}
std::size_t ResidentPageBudget() {
    return g_budget;
}

PagingShortageCallback PagingShortageCallbackSet(PagingShortageCallback callback) {
    PagingShortageCallback old = g_shortage;
    g_shortage = callback;
    return old;
}

int PagingMemoryHandler(int kind, const char* detail) {
    return g_shortage ? g_shortage(kind, detail) : 0;
}

// ---- Files
// --------------------------------------------------------------------------------------------------

int PageFilesOpen(const char* baseName, const char* directory) {
    if (g_companion || g_image || !baseName) return 0;
    g_companion = PageFileCreate(kCompanionPageSize, kCompanionFillThreshold, kPageFileKindCompanion,
                                 baseName, directory);
    if (g_companion)
        g_image =
            PageFileCreate(kImagePageSize, kImageFillThreshold, kPageFileKindImage, baseName, directory);
    if (g_image) {
        auto* sentinel = static_cast<PageExtentNode*>(ListNodeTake());
        if (sentinel) {
            sentinel->offset = kPageOffsetNone;
            sentinel->size = 0xFFFFFFFFu;
            sentinel->next = sentinel->prev = sentinel;
            g_image->extents = sentinel;
            // Without room for the index the list is walked, as it was before it.
            g_image->extentIndex = static_cast<PageExtentIndex*>(MemAllocZeroed(sizeof(PageExtentIndex)));
        }
    }
    if (g_image && g_image->extents) g_resident = PoolCreateDefault(0);
    if (g_resident) {
        PoolSetPageSize(g_resident, kImagePageSize);
        void* probe = PoolAlloc(g_resident, 1, 0);
        if (probe) {
            PoolFreeBlock(probe);
            g_budget = kResidentBudgetMinimum;
            return 1;
        }
    }
    PageFilesClose();
    return 0;
}

void PageFilesClose() {
    PageFileDestroy(g_companion);  // before the image file's extents lose their node pool: none is read
    g_companion = nullptr;
    if (g_image) g_image->extents = nullptr;
    PageFileDestroy(g_image);
    g_image = nullptr;
    if (g_resident) PoolDestroy(g_resident);
    g_resident = nullptr;
}

std::int64_t PageFileWrite(ObjectPageFile* file, const void* bytes, std::int64_t offset,
                           std::uint32_t length) {
    if (!file || file->fd < 0) return -1;
    if (length == kPageFileOnePage) length = file->pageSize;
    bool tookSlot = false;
    if (offset == -1) {
        if (file->freeSlots) {
            offset = PageSlotTake(file, 0);
            tookSlot = true;
        } else {
            offset = file->endOfFile;
        }
    }
    for (;;) {
        if (!SeekFor(file, offset)) break;
        if (FileWriteAll(file->fd, bytes, length) == 0) {
            file->position = offset + length;
            if (offset + length > file->endOfFile) file->endOfFile = offset + file->pageSize;
            return offset;
        }
        int kind = errno == ENOSPC ? kPagingShortDiskFull : kPagingShortFile;
        file->position = -1;
        if (!PagingMemoryHandler(kind, file->fileName)) break;
    }
    if (tookSlot) PageSlotGive(file, static_cast<std::uint32_t>(offset));
    return -1;
}

int PageFileRead(ObjectPageFile* file, void* buffer, std::int64_t offset, std::uint32_t length) {
    if (!file || file->fd < 0) return 0;
    if (length == kPageFileOnePage) length = file->pageSize;
    for (;;) {
        if (!SeekFor(file, offset)) return 0;
        if (FileReadAll(file->fd, buffer, length) == static_cast<std::ptrdiff_t>(length)) {
            file->position = offset + length;
            return 1;
        }
        file->position = -1;
        if (!PagingMemoryHandler(kPagingShortFile, file->fileName)) return 0;
    }
}

std::int64_t PageSlotTake(ObjectPageFile* file, int extend) {
    if (PageSlotNode* node = file->freeSlots) {
        file->freeSlots = node->next;
        std::uint32_t offset = node->offset;
        ListNodeGive(node);
        return offset;
    }
    if (!extend) return -1;
    std::int64_t offset = file->endOfFile;
    file->endOfFile += file->pageSize;
    return offset;
}

int PageSlotGive(ObjectPageFile* file, std::uint32_t offset) {
    auto* node = static_cast<PageSlotNode*>(ListNodeTake());
    if (!node) return 0;
    node->offset = offset;
    node->next = file->freeSlots;
    file->freeSlots = node;
    return 1;
}

namespace {

// The first node of the list whose size is at least `size`, or the sentinel: the node a best fit takes and
// the node an insertion goes before.
PageExtentNode* ExtentFirstAtLeast(ObjectPageFile* file, std::uint32_t size) {
    PageExtentNode* sentinel = file->extents;
    PageExtentIndex* index = file->extentIndex;
    PageExtentNode* node;
    if (!index) {
        node = sentinel->next;
    } else if (size <= kPageExtentIndexedMax) {
        std::size_t word = size / 64;
        std::uint64_t bits = index->present[word] & (~std::uint64_t{0} << (size % 64));
        constexpr std::size_t kWords = sizeof(index->present) / sizeof(index->present[0]);
        while (!bits && ++word < kWords) bits = index->present[word];
        if (bits) return index->first[word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))];
        return index->firstAbove ? index->firstAbove : sentinel;
    } else {
        node = index->firstAbove ? index->firstAbove : sentinel;
    }
    while (node != sentinel && node->size < size) node = node->next;
    return node;
}

// Keeps the index right for a node just linked into the list (before the first node of at least its size).
void ExtentIndexLinked(ObjectPageFile* file, PageExtentNode* node) {
    PageExtentIndex* index = file->extentIndex;
    if (!index) return;
    if (node->size <= kPageExtentIndexedMax) {
        index->first[node->size] = node;
        index->present[node->size / 64] |= std::uint64_t{1} << (node->size % 64);
    } else if (!index->firstAbove || index->firstAbove == node->next) {
        index->firstAbove = node;
    }
}

// Keeps the index right for a node about to be unlinked from the list.
void ExtentIndexUnlinking(ObjectPageFile* file, PageExtentNode* node) {
    PageExtentIndex* index = file->extentIndex;
    if (!index) return;
    PageExtentNode* next = node->next != file->extents ? node->next : nullptr;
    if (node->size <= kPageExtentIndexedMax) {
        if (index->first[node->size] != node) return;
        if (next && next->size == node->size) {
            index->first[node->size] = next;
        } else {
            index->first[node->size] = nullptr;
            index->present[node->size / 64] &= ~(std::uint64_t{1} << (node->size % 64));
        }
    } else if (index->firstAbove == node) {
        index->firstAbove = next;
    }
}

}  // namespace

std::int64_t PageExtentBestFit(ObjectPageFile* file, std::uint32_t size, std::uint32_t* extentSize) {
    PageExtentNode* sentinel = file ? file->extents : nullptr;
    if (!sentinel) return -1;
    PageExtentNode* node = ExtentFirstAtLeast(file, size);
    if (node == sentinel) return -1;
    std::uint32_t slackLimit = size / 10 > 48 ? size / 10 : 48;
    if (node->size - size > slackLimit) return -1;
    ExtentIndexUnlinking(file, node);
    node->prev->next = node->next;
    node->next->prev = node->prev;
    if (extentSize) *extentSize = node->size;
    std::uint32_t offset = node->offset;
    ListNodeGive(node);
    return offset;
}

int PageExtentInsert(ObjectPageFile* file, std::uint32_t offset, std::uint32_t size) {
    PageExtentNode* sentinel = file ? file->extents : nullptr;
    if (!sentinel) return 0;
    auto* node = static_cast<PageExtentNode*>(ListNodeTake());
    if (!node) return 0;
    node->offset = offset;
    node->size = size;
    PageExtentNode* before = ExtentFirstAtLeast(file, size);
    node->next = before;
    node->prev = before->prev;
    before->prev->next = node;
    before->prev = node;
    ExtentIndexLinked(file, node);
    return 1;
}

int PageExtentGive(ObjectPageFile* file, std::uint32_t offset, std::uint32_t size) {
    static const std::uint8_t kZero[4] = {0, 0, 0, 0};
    if (PageFileWrite(file, kZero, offset, sizeof(kZero)) < 0) return 0;
    return PageExtentInsert(file, offset, size);
}

// ---- Image blocks
// -------------------------------------------------------------------------------------------

PoolHandle* ImageBlockHandle(void* bytes) {
    return bytes ? PoolHandleOf(BlockOf(bytes)) : nullptr;
}

void* ObjectMemoryAlloc(std::size_t size, int companion) {
    ObjectPageFile* file = companion ? g_companion : g_image;
    if (!file) return nullptr;
    bool whole = size > kImageBlockBoundary;
    PoolHandle* handle = whole ? AllocImageHandle(file, kImageWholePage, kImageWholePageFlags)
                               : AllocImageHandle(file, size + kImageWordsSize, SmallBlockFlags());
    if (!handle) return nullptr;
    auto* block = static_cast<char*>(PoolHandleLock(handle));
    if (!block) {
        PoolFreeHandle(handle);
        return nullptr;
    }
    OwnerWord(block) = 0;
    *reinterpret_cast<std::uint32_t*>(block + 4) = 0;
    LinkWord(block) = 0;
    return block + kImageWordsSize;
}

std::size_t ImageBlockCapacity(void* bytes) {
    return CapacityOfBytes(ImageBlockBytes(ImageBlockHandle(bytes)));
}

void* ImageBlockResize(void* bytes, std::size_t newSize, int* wholePage, unsigned percent) {
    PoolHandle* handle = ImageBlockHandle(bytes);
    if (!handle) return nullptr;
    ObjectPageFile* file = FileOfPool(PlaceOf(handle->address).pool);
    if (!file) file = g_image;
    if (percent && file == g_image) newSize += newSize * percent / 100;
    bool whole = newSize >= kImageBlockBoundary;
    if (wholePage) *wholePage = whole ? 1 : 0;
    std::size_t blockSize = whole ? kImageWholePage : newSize + kImageWordsSize;
    unsigned flags = whole ? kImageWholePageFlags : SmallBlockFlags();
    bool moveable = PoolHandleIsMoveable(handle);
    if (moveable) PoolHandleUnlock(handle);
    PoolHandle* resized;
    for (;;) {
        resized = PoolReallocHandle(handle, blockSize, flags & kPoolAllocMoveable);
        if (resized || !PagingMemoryHandler(kPagingShortMemory, file->fileName)) break;
    }
    void* block = moveable ? PoolHandleLock(handle) : handle->address;
    if (!resized) return nullptr;
    return block ? static_cast<char*>(block) + kImageWordsSize : nullptr;
}

void ImageBlockFree(void* bytes) {
    if (PoolHandle* handle = ImageBlockHandle(bytes)) PoolFreeHandle(handle);
}

// ---- Storing
// ------------------------------------------------------------------------------------------------

int ImageBlockStore(void* bytes, PagingHeader* header, int laterPiece, void* nextBlock,
                    std::uint32_t drawingPosition) {
    PoolHandle* handle = ImageBlockHandle(bytes);
    if (!handle || !header) return 0;
    char* block = BlockOf(bytes);
    ObjectPageFile* file = FileOfPool(PlaceOf(block).pool);
    if (!file) return 0;
    HandleNode* node = header->node;
    std::size_t blockSize = ImageBlockBytes(handle);

    // 1. Owner word, drawing-file position.
    OwnerWord(block) = (OwnerWord(block) & kImageOwnerTag) | ObjectIdFromNode(node);
    if (drawingPosition) {
        LinkWord(block) = drawingPosition;
        OwnerWord(block) |= kImageOwnerTag;
    }
    // 2. A memory image held by the header; an earlier piece that names this one.
    PoolHandle* earlier = nullptr;
    if (!laterPiece && header->state == kPagingLocationMemory) {
        if (file->kind == kPageFileKindCompanion && !nextBlock) {
            auto* held = reinterpret_cast<PoolHandle*>(header->location);
            OwnerWord(static_cast<char*>(held->address)) = ObjectIdFromNode(node);
            nextBlock = static_cast<char*>(held->address) + kImageWordsSize;
            header->state = kPagingLocationNone;
            header->location = kPagingLocationNoWord;
        } else {
            ObjectImageFreeMemory(header);
        }
    } else if (laterPiece && LinkIsHandle(block)) {
        earlier = reinterpret_cast<PoolHandle*>(LinkWord(block));
    }
    std::int64_t offset = -1;
    bool offsetIsSlot = false;
    bool offsetIsExtent = false;
    std::int64_t nextSlot = -1;
    // 3. Reuse the old extent in place when the block fits it.
    if (file->kind == kPageFileKindImage && !laterPiece && header->state != kPagingLocationNone &&
        header->state != kPagingLocationDrawing) {
        if (header->state == kPagingLocationExtent && header->imageSize != kImageSizeChain &&
            header->imageSize + kImageWordsSize >= blockSize) {
            offset = static_cast<std::int64_t>(header->location);
        } else {
            ObjectImageDiscard(header);
        }
    }
    PoolHandle* nextHandle = nextBlock ? ImageBlockHandle(nextBlock) : nullptr;
    if (blockSize == kImageWholePage) {
        // 4. A page of a chain.
        std::uint64_t link = LinkWord(block);
        if (LinkIsAddress(link) && !(OwnerWord(block) & kImageOwnerTag)) {
            offset = LinkAddress(link);
        } else {
            while ((offset = PageSlotTake(file, 1)) < 0) {
                if (!PagingMemoryHandler(kPagingShortFile, file->fileName)) return 0;
            }
        }
        offsetIsSlot = true;
        if (nextBlock) {
            nextSlot = PageSlotTake(file, 1);
            LinkWord(BlockOf(nextBlock)) = static_cast<std::uint64_t>(nextSlot) | kImageLinkTag;
            LinkWord(block) = static_cast<std::uint64_t>(nextSlot) | kImageLinkTag;
        } else {
            LinkWord(block) = 0;
        }
    } else if (nextBlock && offset < 0) {
        // 5. A companion piece followed by the image: linked in memory, held in place until the next piece
        // has an address.
        LinkWord(BlockOf(nextBlock)) = reinterpret_cast<std::uintptr_t>(handle);
        LinkWord(block) = reinterpret_cast<std::uintptr_t>(nextHandle);
        if (PoolHandleIsMoveable(handle)) {
            PoolHandleUnlock(handle);
            PoolHandleFix(handle);
        }
        if (!laterPiece) NodeSet(node, kHandleNodeStateInMemory, reinterpret_cast<std::uintptr_t>(handle));
        return 1;
    } else if (offset < 0) {
        // 6. No place yet: an extent of the image file, or memory.
        std::uint32_t extentSize = 0;
        if (file->kind == kPageFileKindImage) {
            offset = PageExtentBestFit(file, static_cast<std::uint32_t>(blockSize), &extentSize);
            offsetIsExtent = offset >= 0;
        }
        if (offset < 0) {
            if (!laterPiece && !drawingPosition && !nextBlock) {
                if (file->kind == kPageFileKindImage) {
                    LinkWord(block) = 0;
                } else if (header->state == kPagingLocationChain) {
                    std::int64_t first = -1;
                    for (std::int64_t page; (page = ImagePagePop(header)) >= 0;) first = page;
                    LinkWord(block) = first >= 0 ? (static_cast<std::uint64_t>(first) | kImageLinkTag) : 0;
                    header->state = kPagingLocationNone;
                } else if (header->state == kPagingLocationExtent) {
                    LinkWord(block) = header->location | kImageLinkTag;
                } else {
                    LinkWord(block) = 0;
                }
            }
            if (!laterPiece)
                NodeSet(node, kHandleNodeStateInMemory, reinterpret_cast<std::uintptr_t>(handle));
            if (PoolHandleIsMoveable(handle)) {
                PoolHandleUnlock(handle);
                ImagePagesSwapOut(bytes);
            }
            return 1;
        }
        (void)extentSize;
    }
    // 7. Write the block (words included) and free it.
    if (LinkIsHandle(block)) LinkWord(block) = 0;
    std::uint32_t writeLength =
        static_cast<std::uint32_t>(blockSize > file->pageSize ? file->pageSize : blockSize);
    std::int64_t written = PageFileWrite(file, block, offset, writeLength);
    if (written < 0) {
        if (offsetIsSlot) PageSlotGive(file, static_cast<std::uint32_t>(offset));
        if (offsetIsExtent)
            PageExtentInsert(file, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(blockSize));
        if (nextSlot >= 0) PageSlotGive(file, static_cast<std::uint32_t>(nextSlot));
        for (std::int64_t page; (page = ImagePagePop(header)) >= 0;)
            PageSlotGive(file, static_cast<std::uint32_t>(page));
        if (earlier) PoolFreeHandle(earlier);
        if (nextHandle && ImageBlockBytes(nextHandle) == kImageWholePage) {
            PoolFreeHandle(nextHandle);
        }
        PoolFreeHandle(handle);
        NodeClearState(node);
        header->stale = 1;
        return 0;
    }
    PoolFreeHandle(handle);
    // 8. Re-point the node and an earlier piece in memory.
    std::uint32_t address = PageAddress(file, static_cast<std::uint32_t>(written));
    if (!laterPiece) NodeSet(node, kHandleNodeStatePagedOut, address);
    if (earlier && earlier->address) {
        char* earlierBlock = static_cast<char*>(earlier->address);
        if (LinkWord(earlierBlock) != 0 && !LinkIsAddress(LinkWord(earlierBlock))) {
            LinkWord(earlierBlock) = address | kImageLinkTag;
        }
        if (!nextBlock) {
            PoolHandleUnfix(earlier);
            ImagePagesSwapOut(static_cast<char*>(earlier->address) + kImageWordsSize);
        }
    }
    return 1;
}

int ImagePagesSwapOut(void* bytes) {
    if (bytes) {
        PoolHandle* handle = ImageBlockHandle(bytes);
        if (!handle) return 1;
        BlockPlace place = PlaceOf(handle->address);
        ObjectPageFile* file = FileOfPool(place.pool);
        if (!file || place.kind != kPoolKindMoveable) return 1;
        return SwapOutFrom(file, PageNodeOf(place.page));
    }
    if (!g_companion) return 0;
    return SwapOutFrom(g_companion, g_companion->pool->lists[kPoolKindMoveable]);
}

// ---- Loading
// ------------------------------------------------------------------------------------------------

void* ImageBlockLoad(HandleNode* node, PagingHeader* headerCopy, int* more, std::uint32_t* drawingPosition,
                     int* companion, ImagePieceInfo* info) {
    if (more) *more = 0;
    if (companion) *companion = 0;
    if (info) *info = ImagePieceInfo{};
    if (!node || !g_image) return nullptr;
    std::uint16_t state = node->flags & kHandleNodeStateMask;
    PoolHandle* piece = nullptr;
    std::uint32_t address = 0;
    // The usable size of the piece when its lock told it (-1 when still to be found).
    std::ptrdiff_t usable = -1;
    if (state == kHandleNodeStateInMemory) {
        piece = reinterpret_cast<PoolHandle*>(node->word0);
        std::size_t size = 0;
        int locked = 0;
        if (PoolHandleLockIfMoveable(piece, &size, &locked)) usable = static_cast<std::ptrdiff_t>(size);
        char* block = static_cast<char*>(piece->address);
        std::uint64_t link = LinkWord(block);
        if (!(OwnerWord(block) & kImageOwnerTag) && LinkIsAddress(link) &&
            (LinkAddress(link) & kPageAddressCompanion)) {
            if (locked) PoolHandleUnlock(piece);
            usable = -1;
            address = LinkAddress(link);
            piece = nullptr;
        }
    } else if (state == kHandleNodeStatePagedOut) {
        address = static_cast<std::uint32_t>(node->word0);
    } else {
        return nullptr;
    }
    bool chainPage = false;
    if (!piece) {
        ObjectPageFile* file = FileOfAddress(address);
        std::uint32_t offset = address & ~kPageAddressCompanion;
        if (file->kind == kPageFileKindImage && (offset & kPageInteriorMask) == 0) {
            // 3. A page of a chain. Its link word comes from the file: 0 or the next page's address, never
            // a handle.
            PoolHandle* handle = AllocImageHandle(g_image, kImageWholePage, kImageWholePageFlags);
            if (!handle) return nullptr;
            void* block = PoolHandleLock(handle);
            if (!block || !PageFileRead(g_image, block, offset, kPageFileOnePage)) {
                PoolFreeHandle(handle);
                return nullptr;
            }
            const std::uint64_t link = LinkWord(static_cast<char*>(block));
            if (link > 0xFFFFFFFFu || (link != 0 && !LinkIsAddress(link))) {
                PoolFreeHandle(handle);
                PagingMemoryHandler(kPagingShortFile, g_image->fileName);
                return nullptr;
            }
            if (headerCopy) {
                ImagePagePush(headerCopy, offset);
                headerCopy->imageSize = kImageSizeChain;
            }
            piece = handle;
            chainPage = true;
        } else {
            // 2. A block inside a page: the whole page comes back into the resident pool.
            if (!ReadResidentPage(file, offset, &piece)) return nullptr;
            if (file->kind == kPageFileKindCompanion) PageSlotGive(file, offset & ~(file->pageSize - 1));
            if (!piece) {
                // The page holds no block of this owner at the address: a damaged page.
                PagingMemoryHandler(kPagingShortFile, file->fileName);
                ResidentPagesTrim(0);
                return nullptr;
            }
            std::size_t size = 0;
            int locked = 0;
            if (PoolHandleLockIfMoveable(piece, &size, &locked)) usable = static_cast<std::ptrdiff_t>(size);
            ResidentPagesTrim(0);
        }
    }
    // 5. Interpret the piece.
    auto pieceBytes = [&]() {
        if (usable < 0) usable = PoolHandleSize(piece);
        return ImageBlockBytesOfUsable(usable);
    };
    char* block = static_cast<char*>(piece->address);
    BlockPlace place = PlaceOf(block);
    bool isCompanion = place.pool == g_companion->pool ||
                       (place.pool == g_resident && place.source == kResidentFromCompanion);
    if (isCompanion) {
        if (companion) *companion = 1;
        if (OwnerWord(block) & kImageOwnerTag) {
            if (drawingPosition) *drawingPosition = static_cast<std::uint32_t>(LinkWord(block));
            LinkWord(block) = 0;
            OwnerWord(block) &= ~kImageOwnerTag;
        }
        if (headerCopy) headerCopy->state = kPagingLocationNone;
    } else if (!chainPage && LinkIsAddress(LinkWord(block)) && place.pool == g_resident) {
        if (headerCopy) {
            headerCopy->state = kPagingLocationExtent;
            headerCopy->location = LinkAddress(LinkWord(block));
            headerCopy->imageSize = static_cast<std::uint16_t>(pieceBytes() - kImageWordsSize);
            headerCopy->stale = 0;
        }
        LinkWord(block) = 0;
    } else if (!chainPage) {
        if (headerCopy && headerCopy->state == kPagingLocationMemory) headerCopy->state = kPagingLocationNone;
        NodeClearState(node);
    }
    // 6. The next piece.
    std::uint64_t link = LinkWord(block);
    bool follows = (OwnerWord(block) & kImageOwnerTag) || link != 0;
    if (link != 0 && LinkIsAddress(link)) {
        NodeSet(node, kHandleNodeStatePagedOut, LinkAddress(link));
    } else if (link != 0) {
        auto* next = reinterpret_cast<PoolHandle*>(link);
        char* nextBlock = static_cast<char*>(next->address);
        if (LinkWord(nextBlock) != 0 && !LinkIsAddress(LinkWord(nextBlock))) LinkWord(nextBlock) = 0;
        NodeSet(node, kHandleNodeStateInMemory, link);
    }
    if (more) *more = follows ? 1 : 0;
    if (info) {
        info->handle = piece;
        info->capacity = CapacityOfBytes(pieceBytes());
    }
    return block + kImageWordsSize;
}

// ---- Header operations ------------------------------------------------------------------------------------

int ImagePagePush(PagingHeader* header, std::uint32_t offset) {
    if (header->state != kPagingLocationChain) header->location = 0;
    auto* node = static_cast<PageSlotNode*>(ListNodeTake());
    if (!node) return 0;
    node->offset = offset;
    node->next = reinterpret_cast<PageSlotNode*>(header->location);
    header->location = reinterpret_cast<std::uintptr_t>(node);
    header->state = kPagingLocationChain;
    return 1;
}

std::int64_t ImagePagePop(PagingHeader* header) {
    if (header->state != kPagingLocationChain || header->location == 0) return -1;
    auto* node = reinterpret_cast<PageSlotNode*>(header->location);
    header->location = reinterpret_cast<std::uintptr_t>(node->next);
    std::uint32_t offset = node->offset;
    ListNodeGive(node);
    return offset;
}

void ObjectImageFreeMemory(PagingHeader* header) {
    if (header->state != kPagingLocationMemory) return;
    if (auto* handle = reinterpret_cast<PoolHandle*>(header->location)) PoolFreeHandle(handle);
    header->state = kPagingLocationNone;
    header->location = kPagingLocationNoWord;
}

void ObjectImageRelease(PagingHeader* header) {
    HandleNode* node = header->node;
    if (header->state == kPagingLocationMemory) {
        auto* handle = reinterpret_cast<PoolHandle*>(header->location);
        OwnerWord(static_cast<char*>(handle->address)) = ObjectIdFromNode(node);
        NodeSet(node, kHandleNodeStateInMemory, header->location);
    } else if (header->state == kPagingLocationExtent) {
        NodeSet(node, kHandleNodeStatePagedOut, header->location);
    } else if (header->state == kPagingLocationChain) {
        // The first page of the chain was pushed first: it is the last node of the list.
        std::int64_t first = -1;
        for (std::int64_t page; (page = ImagePagePop(header)) >= 0;) first = page;
        NodeSet(node, kHandleNodeStatePagedOut, static_cast<std::uintptr_t>(first));
    } else {
        return;
    }
    header->state = kPagingLocationNone;
    header->location = kPagingLocationNoWord;
}

void ObjectImageDiscard(PagingHeader* header) {
    if (header->state == kPagingLocationChain) {
        for (std::int64_t page; (page = ImagePagePop(header)) >= 0;)
            PageSlotGive(g_image, static_cast<std::uint32_t>(page));
    } else if (header->state == kPagingLocationExtent) {
        PageExtentGive(g_image, static_cast<std::uint32_t>(header->location),
                       header->imageSize + kImageWordsSize);
    } else if (header->state == kPagingLocationMemory) {
        ObjectImageFreeMemory(header);
    }
    header->state = kPagingLocationNone;
    header->location = kPagingLocationNoWord;
}

void ObjectImageMarkStale(PagingHeader* header) {
    header->stale = 1;
    NodeClearState(header->node);
    if (header->state == kPagingLocationChain || header->imageSize == kImageSizeChain) {
        ObjectImageDiscard(header);
    } else if (header->state == kPagingLocationMemory) {
        ObjectImageFreeMemory(header);
    } else if (header->state == kPagingLocationDrawing) {
        header->state = kPagingLocationNone;
        header->location = kPagingLocationNoWord;
    }
}

void ObjectImageForget(PagingHeader* header) {
    ObjectImageDiscard(header);
    NodeClearState(header->node);
}

// ---- The resident page pool
// ----------------------------------------------------------------------------------

void ResidentPageBudgetSet(std::size_t limit) {
    if (!g_resident) return;
    MemRegionInfo info{};
    std::size_t committed = MemRegionFind(g_resident, &info) ? info.committed : 0;
    std::size_t budget = committed > 120 ? (((committed - 120) & ~std::size_t(15)) * 256 + 4096) : 4096;
    if (budget > limit) budget = limit;
    if (budget < kResidentBudgetMinimum) budget = kResidentBudgetMinimum;
    g_budget = budget;
    ResidentPagesTrim(0);
}

DRAFTER_NO_ASAN void ResidentPagesTrim(std::size_t bytes) {
    if (!g_resident) return;
    if (bytes == 0) {
        std::size_t committed = g_resident->committed;
        if (committed <= g_budget) return;
        bytes = committed - g_budget;
    }
    bool movedCompanion = false;
    for (int pass = 0; pass < 2 && bytes > 0; ++pass) {
        std::uint8_t wanted = pass == 0 ? kResidentFromImage : kResidentFromCompanion;
        PoolPageNode* head = g_resident->lists[kPoolKindMoveable];
        if (!head) break;
        std::size_t count = 0;
        for (PoolPageNode* n = head;;) {
            ++count;
            n = n->next;
            if (n == head) break;
        }
        PoolPageNode* node = head;
        for (std::size_t i = 0; i < count && bytes > 0 && node; ++i) {
            PoolPageNode* next = node->next;
            PoolPage* page = node->page;
            SanitizerUnpoison(page, kPoolPageHeaderSize);
            std::uint8_t from = page->unused;
            SanitizerPoison(page, kPoolPageHeaderSize);
            if (from == wanted && !PageHasLockedBlock(node)) {
                std::size_t size = MemRegionSize(page);
                if (wanted == kResidentFromImage) {
                    ReleaseImagePage(page);
                } else {
                    ReturnCompanionPage(page);
                    movedCompanion = true;
                }
                bytes = bytes > size ? bytes - size : 0;
            }
            node = next;
        }
    }
    if (movedCompanion) {
        PoolShrink(g_companion->pool);
        ImagePagesSwapOut(nullptr);
    }
}

}  // namespace drafter
