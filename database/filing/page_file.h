// Page files and image storage.
//
// Object paging moves closed objects out of memory as serialised images. Images are built in relocatable
// blocks (image blocks) of two pools, one per page file: the companion file (kind 1, 4 KB pages) holds the
// small companion records of entities, the image file (kind 0, 16 KB pages) the images proper. A small
// image is written into a reusable extent of its own size, or stays in memory until a whole pool page of
// such blocks can be written out at once; a large image is a chain of whole 16 KB pages. Pages read back
// live in the resident page pool under a byte budget.
//
// 64-bit layout (the design counted 4-byte words and pointers; the routing stays the same):
//  - An image block starts with two words, kImageWordsSize (16) bytes: the owner word (the owner node's
//    32-bit ObjectId, tag kImageOwnerTag in a bit ids never use, then 4 bytes of padding) and the link
//    word (pointer-sized: a PoolHandle* in memory, or a 32-bit page-file address with kImageLinkTag).
//    Was 8 bytes.
//  - A request up to kImageBlockBoundary (16076) bytes is one block of up to kImageBlockMaxSize (16092,
//    was 16084) bytes; one byte more is a whole page whose capacity is kImageWholePageCapacity (16368,
//    was 16376).
//  - The large-block threshold of a page file's pool is page size - fill threshold + kImageThresholdExtra
//    (30 = the two words and the relocatable block's 14 bytes of overhead; was 14 = 8 + 6), 4078 and 16106
//    (were 4062 and 16090), so that the boundary request still lies in a pool page.
//  - The list nodes of this module (free slots, extents, chain pages) are kPageListNodeSize (32) bytes, the
//    fixed block size of the companion pool (was 16).
//  - PagingHeader is kPagingHeaderSize (40) bytes (was 16): its links and location word are pointer-sized,
//    and it carries its owner node, which storing needs for the owner word.
//  - File offsets and page-file addresses stay 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/object_id.h"
#include "foundation/pool.h"

namespace drafter {

struct HandleNode;

constexpr std::uint32_t kCompanionPageSize = 4096;
constexpr std::uint32_t kCompanionFillThreshold = 48;
constexpr std::uint32_t kImagePageSize = 16384;
constexpr std::uint32_t kImageFillThreshold = 308;
constexpr std::uint32_t kPageFileKindImage = 0;
constexpr std::uint32_t kPageFileKindCompanion = 1;

constexpr std::size_t kImageWordsSize = 16;
constexpr std::size_t kImageBlockBoundary = kImagePageSize - kImageFillThreshold;  // 16076
constexpr std::size_t kImageBlockMaxSize = kImageBlockBoundary + kImageWordsSize;  // 16092
constexpr std::size_t kImageWholePage = 0x4000;
constexpr std::size_t kImageWholePageCapacity = kImageWholePage - kImageWordsSize;  // 16368
constexpr std::size_t kRelocatableOverhead = 14;  // block header and handle back-pointer
constexpr std::uint32_t kImageThresholdExtra = kImageWordsSize + kRelocatableOverhead;  // 30
constexpr std::size_t kPageListNodeSize = 32;
constexpr std::size_t kPagingHeaderSize = 40;

constexpr std::uint32_t kImageOwnerTag = 0x80000000u;   // ids never reach bit 31
constexpr std::uint64_t kImageLinkTag = 0x2;            // a page-file address, not a handle
constexpr std::uint32_t kPageAddressCompanion = 0x1;    // added to companion-file addresses
constexpr std::uint32_t kPageOffsetNone = 0xFFFFFFFFu;  // -1
constexpr std::uint16_t kImageSizeChain = 0xFFFF;       // image size of a chain of whole pages

// Image block flags: a moveable block kept out of large blocks, first without a new page.
constexpr unsigned kImageBlockFlags = 0x32;
constexpr unsigned kImageWholePageFlags = 0x2;

// Least budget of the resident page pool.
constexpr std::size_t kResidentBudgetMinimum = 0x6000;

// Handle node state 3 (beside the states of handle_node.h): word 0 is the handle of the image's first piece
// held in memory.
constexpr std::uint16_t kHandleNodeStateInMemory = 3;

struct PageSlotNode {
    std::uint32_t offset;
    PageSlotNode* next;
};

struct PageExtentNode {
    std::uint32_t offset;  // kPageOffsetNone for the sentinel
    PageExtentNode* next;
    PageExtentNode* prev;
    std::uint32_t size;  // 0xFFFFFFFF for the sentinel
};

// An index over the extent list, so that finding the first extent of at least a size (for a best fit and
// for the place of an insertion) takes no walk: for each size up to kPageExtentIndexedMax the first node of
// that size in the list, a bit per size that has one, and the first node above that size. The list itself
// stays as it is, in the same order; the index only finds places in it.
constexpr std::uint32_t kPageExtentIndexedMax = kImagePageSize;
struct PageExtentIndex {
    PageExtentNode* first[kPageExtentIndexedMax + 1];
    std::uint64_t present[kPageExtentIndexedMax / 64 + 1];
    PageExtentNode* firstAbove;  // the first node larger than kPageExtentIndexedMax, or null
};

struct ObjectPageFile {
    std::uint32_t pageSize;
    Pool* pool;
    char* fileName;  // full path in the private temporary directory
    std::uint32_t fillThreshold;
    std::uint32_t kind;
    std::int64_t position;   // where the last transfer ended
    std::int64_t endOfFile;  // next unused page-aligned offset
    int fd;                  // -1 when not open
    PageSlotNode* freeSlots;
    PageExtentNode* extents;  // sentinel; null for the companion file
    PageExtentIndex* extentIndex;  // null: places are found by walking the list
};

// Location states of a PagingHeader.
enum PagingLocation : std::uint8_t {
    kPagingLocationNone = 0,
    kPagingLocationExtent = 1,   // one block in the image file at the location word
    kPagingLocationChain = 2,    // whole pages; the location word is a list of page offsets
    kPagingLocationMemory = 3,   // the location word is the image block's handle
    kPagingLocationDrawing = 4,  // the body lies unchanged in the drawing file at the location word
};

// The record in front of every pageable implementation object.
struct PagingHeader {
    std::uint16_t imageSize;  // bytes of the last image block minus the two words; kImageSizeChain
    std::uint8_t state;       // PagingLocation
    std::uint8_t stale;
    PagingHeader* next;  // the paging list
    PagingHeader* prev;
    std::uintptr_t location;  // by state; kPagingLocationNoWord when none
    HandleNode* node;         // owner node (kept beside the header by object paging)
};
constexpr std::uintptr_t kPagingLocationNoWord = ~std::uintptr_t{0};
static_assert(sizeof(PagingHeader) == kPagingHeaderSize);

// The three globals of this module.
ObjectPageFile* PageFileCompanion();
ObjectPageFile* PageFileImage();
Pool* ResidentPagePool();
std::size_t ResidentPageBudget();

// The memory-shortage callback of the start-up (kind, detail) -> nonzero to retry. Returns the old one.
using PagingShortageCallback = int (*)(int kind, const char* detail);
PagingShortageCallback PagingShortageCallbackSet(PagingShortageCallback callback);
// Calls the callback (if any) and returns its answer. Kinds: 0 no memory, 1 disk full, 2 file failure.
int PagingMemoryHandler(int kind, const char* detail);
constexpr int kPagingShortMemory = 0;
constexpr int kPagingShortDiskFull = 1;
constexpr int kPagingShortFile = 2;

// Page files. `directory` null means the program's private temporary directory under the default parent.
int PageFilesOpen(const char* baseName, const char* directory = nullptr);
void PageFilesClose();
constexpr std::uint32_t kPageFileOnePage = 0xFFFF;  // length meaning one page
std::int64_t PageFileWrite(ObjectPageFile* file, const void* bytes, std::int64_t offset,
                           std::uint32_t length);
int PageFileRead(ObjectPageFile* file, void* buffer, std::int64_t offset, std::uint32_t length);
std::int64_t PageSlotTake(ObjectPageFile* file, int extend);
int PageSlotGive(ObjectPageFile* file, std::uint32_t offset);
std::int64_t PageExtentBestFit(ObjectPageFile* file, std::uint32_t size, std::uint32_t* extentSize);
int PageExtentGive(ObjectPageFile* file, std::uint32_t offset, std::uint32_t size);
int PageExtentInsert(ObjectPageFile* file, std::uint32_t offset, std::uint32_t size);

// Image blocks; `bytes` is the address of a block's image bytes (after the two words).
void* ObjectMemoryAlloc(std::size_t size, int companion);
std::size_t ImageBlockCapacity(void* bytes);
void* ImageBlockResize(void* bytes, std::size_t newSize, int* wholePage, unsigned percent);
void ImageBlockFree(void* bytes);
// The handle of the block holding `bytes`.
PoolHandle* ImageBlockHandle(void* bytes);

int ImageBlockStore(void* bytes, PagingHeader* header, int laterPiece, void* nextBlock,
                    std::uint32_t drawingPosition);
// What ImageBlockLoad found out about the piece it hands out: its handle and its usable capacity (as
// ImageBlockHandle and ImageBlockCapacity would answer), so that the reader of the piece need not look
// them up again.
struct ImagePieceInfo {
    PoolHandle* handle = nullptr;
    std::size_t capacity = 0;
};
void* ImageBlockLoad(HandleNode* node, PagingHeader* headerCopy, int* more, std::uint32_t* drawingPosition,
                     int* companion, ImagePieceInfo* info = nullptr);
int ImagePagesSwapOut(void* bytes);

void ObjectImageRelease(PagingHeader* header);
void ObjectImageDiscard(PagingHeader* header);
void ObjectImageMarkStale(PagingHeader* header);
void ObjectImageForget(PagingHeader* header);
void ObjectImageFreeMemory(PagingHeader* header);
int ImagePagePush(PagingHeader* header, std::uint32_t offset);
std::int64_t ImagePagePop(PagingHeader* header);

void ResidentPageBudgetSet(std::size_t limit);
void ResidentPagesTrim(std::size_t bytes);

}  // namespace drafter
