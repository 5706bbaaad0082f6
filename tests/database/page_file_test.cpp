/*
 * Exercises the paging of object images to disk from the bottom up: page slots and page transfers,
 * the sorted list of free extents, the blocks that hold images, and the store and load of an image
 * through its handle node. The fixture opens an image file and a companion file for each test; the
 * later fixtures inherit it. A node's flags and word0 tell whether its image is in memory or on
 * disk and at which address, while a PagingHeader carries the image's earlier place from a load to
 * the next store. Failures are injected below the page files and come back through the shortage
 * callback, which logs them in g_kinds.
 */
#include "database/filing/page_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "foundation/pool_handle.h"
#include "foundation/pool_internal.h"
#include "platform/file_fault.h"

namespace drafter {
namespace page_file_test {
namespace {

std::vector<int> g_kinds;
// How many more times the callback asks for a retry by answering 1. At 0 it answers 0 and the
// transfer gives up, which is what most tests rely on.
int g_retries = 0;

int RecordingCallback(int kind, const char*) {
    g_kinds.push_back(kind);
    if (g_retries > 0) {
        // Counted down on each use, so a fault that persists cannot keep the transfer repeating
        // without end.
        --g_retries;
        return 1;
    }
    return 0;
}

class PageFileTest : public testing::Test {
protected:
    // The globals are reset and the callback is in place before the page files open, so each test
    // starts with an empty log and no pending retries.
    void SetUp() override {
        g_kinds.clear();
        g_retries = 0;
        PagingShortageCallbackSet(RecordingCallback);
        ASSERT_EQ(PageFilesOpen("drafter_page"), 1);
        HandleTableInit(&table_, nullptr);
    }
    void TearDown() override {
        // A fault that a test injected but did not use up is dropped first, so that it cannot
        // strike while the page files are closed.
        FileFaultClear();
        PageFilesClose();
        HandleTableDestroy(&table_);
        PagingShortageCallbackSet(nullptr);
    }
    HandleNode* NewNode(std::uint32_t handle) {
        HandleNode* node = nullptr;
        EXPECT_EQ(HandleTableCreate(&table_, Handle64{handle, 0}, &node), 0);
        node->flags = 0;  // paged out: not resident
        return node;
    }
    HandleTable table_{};
};

TEST_F(PageFileTest, FilesAreNamedByKindInAPrivateDirectory) {
    ObjectPageFile* image = PageFileImage();
    ObjectPageFile* companion = PageFileCompanion();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(image->pageSize, 16384u);
    EXPECT_EQ(companion->pageSize, 4096u);
    EXPECT_EQ(image->fileName[std::strlen(image->fileName) - 1], '0');
    EXPECT_EQ(companion->fileName[std::strlen(companion->fileName) - 1], '1');
    // The range runs from the start of the name up to its last slash, which gives the directory
    // without the slash.
    std::string dir(image->fileName, std::strrchr(image->fileName, '/'));
    struct stat info {};
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    // Access for the owner alone, with no bits for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The path is copied out so that the check after the close does not read through the image
    // pointer.
    std::string path = image->fileName;
    PageFilesClose();
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "closed page files are removed";
    // An existing file is never reused or truncated.
    int fd = ::open((dir + "/drafter_again0").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The directory outlives the close and is used again, so the image file of this name would be
    // exactly the drafter_again0 created above. The open has to refuse it and answer 0.
    EXPECT_EQ(PageFilesOpen("drafter_again"), 0);
    ::unlink((dir + "/drafter_again0").c_str());
    // Opened again so that TearDown finds the state SetUp left, with open page files to close.
    ASSERT_EQ(PageFilesOpen("drafter_page"), 1);
}

TEST_F(PageFileTest, SlotsAreTakenLastFreedFirst) {
    ObjectPageFile* file = PageFileImage();
    // With 0 as the second argument a slot may come from the free list alone, so an empty list
    // gives -1. With 1 the file may grow by a page: offsets 0 and 16384, after which its end is
    // 32768.
    EXPECT_EQ(PageSlotTake(file, 0), -1);
    EXPECT_EQ(PageSlotTake(file, 1), 0);
    EXPECT_EQ(PageSlotTake(file, 1), 16384);
    EXPECT_EQ(file->endOfFile, 32768);
    // The free list works as a stack: 0 is given back before 16384, so 16384 is taken first, then
    // 0, and then the list is empty again.
    ASSERT_EQ(PageSlotGive(file, 0), 1);
    ASSERT_EQ(PageSlotGive(file, 16384), 1);
    EXPECT_EQ(PageSlotTake(file, 1), 16384);
    EXPECT_EQ(PageSlotTake(file, 0), 0);
    EXPECT_EQ(PageSlotTake(file, 0), -1);
}

TEST_F(PageFileTest, WriteAndReadRoundTripAndExtendTheFile) {
    ObjectPageFile* file = PageFileCompanion();
    std::vector<unsigned char> page(4096), back(4096);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<unsigned char>(i * 7);
    // An offset of -1 lets the write choose its slot. The free list is empty, so the file grows:
    // the first page goes to 0, the second to 4096, and the end moves to 8192.
    EXPECT_EQ(PageFileWrite(file, page.data(), -1, kPageFileOnePage), 0);
    EXPECT_EQ(file->endOfFile, 4096);
    EXPECT_EQ(PageFileWrite(file, page.data(), -1, kPageFileOnePage), 4096);
    EXPECT_EQ(file->endOfFile, 8192);
    ASSERT_EQ(PageFileRead(file, back.data(), 4096, kPageFileOnePage), 1);
    EXPECT_EQ(page, back);
    // 8192 is the first offset beyond the two pages written, so there is nothing to read and the
    // answer is 0.
    EXPECT_EQ(PageFileRead(file, back.data(), 8192, kPageFileOnePage), 0) << "past the end";
}

TEST_F(PageFileTest, FailedTransfersCallTheHandlerByKind) {
    ObjectPageFile* file = PageFileCompanion();
    char page[4096] = {};
    struct Case {
        FileFaultOp op;
        FileFaultKind fault;
        int expectedKind;
    };
    const Case cases[] = {
        {FileFaultOp::kWrite, kFileFaultDiskFull, kPagingShortDiskFull},
        {FileFaultOp::kWrite, kFileFaultOther, kPagingShortFile},
        {FileFaultOp::kSeek, kFileFaultOther, kPagingShortFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        g_kinds.clear();
        FileFaultInject(c.op, c.fault, 1);
        // No real offset equals -1, so the write cannot skip the seek. Without this the seek case
        // might find the file already in place and not meet its fault.
        file->position = -1;  // forces a seek
        // Puts one slot on the free list, which the write with offset -1 takes. After the failure
        // it has to be there again; taking it out below leaves the list empty for the next case.
        ASSERT_NE(PageSlotGive(file, 8192), 0);
        EXPECT_EQ(PageFileWrite(file, page, -1, kPageFileOnePage), -1);
        EXPECT_EQ(g_kinds, std::vector<int>{c.expectedKind});
        EXPECT_EQ(PageSlotTake(file, 0), 8192) << "the slot taken goes back to the free list";
        FileFaultClear();
    }
    // A retry asked for by the handler repeats the write, which then succeeds.
    g_kinds.clear();
    // One retry: the callback logs the full disk and answers 1, the second write succeeds, and so
    // g_kinds holds a single entry.
    g_retries = 1;
    FileFaultInject(FileFaultOp::kWrite, kFileFaultDiskFull, 1);
    EXPECT_EQ(PageFileWrite(file, page, 0, kPageFileOnePage), 0);
    EXPECT_EQ(g_kinds, std::vector<int>{kPagingShortDiskFull});
    // Reads fail with kind 2.
    g_kinds.clear();
    FileFaultInject(FileFaultOp::kRead, kFileFaultOther, 1);
    // The write above used up the one retry, so the callback now answers 0 and the read gives up
    // after one report.
    EXPECT_EQ(PageFileRead(file, page, 0, kPageFileOnePage), 0);
    EXPECT_EQ(g_kinds, std::vector<int>{kPagingShortFile});
}

TEST_F(PageFileTest, BestFitTakesTheSmallestExtentWithinItsSlack) {
    ObjectPageFile* file = PageFileImage();
    struct Case {
        std::vector<std::uint32_t> extents;  // sizes, offsets 16*(i+1)
        std::uint32_t request;
        std::int64_t offset;  // -1: refused
    };
    // The slack is the larger of 48 and a tenth of the request. For 100 it is 48, so 148 fits and
    // 149 does not; for 1000 it is 100, so 1100 fits and 1101 does not. In the case with 90, 120
    // and 130 the second extent is taken, at offset 16 * 2 = 32.
    const Case cases[] = {
        {{148, 500}, 100, 16},  // slack 48
        {{149, 150}, 100, -1},  // slack 49: refused even though larger extents exist
        {{1100}, 1000, 16},     // slack 100 = request / 10
        {{1101}, 1000, -1},    {{90, 120, 130}, 100, 32},  // smallest that fits
        {{50}, 100, -1},                                   // nothing large enough
        {{}, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        for (std::size_t i = 0; i < c.extents.size(); ++i) {
            ASSERT_EQ(PageExtentInsert(file, static_cast<std::uint32_t>(16 * (i + 1)), c.extents[i]), 1);
        }
        // Receives the size of the whole extent, not of the request: 120 for a request of 100 in
        // the case of three extents.
        std::uint32_t size = 0;
        std::int64_t got = PageExtentBestFit(file, c.request, &size);
        EXPECT_EQ(got, c.offset);
        if (got >= 0) {
            // Turns the offset back into an index: 32 / 16 - 1 = 1, the extent of 120.
            EXPECT_EQ(size, c.extents[static_cast<std::size_t>(got / 16 - 1)]);
        }
        // The list is circular with file->extents as its head, so it is empty when the head's next
        // is the head itself. Asking for the first extent's own size leaves no slack and takes it,
        // which empties the list for the next case.
        while (file->extents->next != file->extents) {
            ASSERT_GE(PageExtentBestFit(file, file->extents->next->size, &size), 0);
        }
    }
}

TEST_F(PageFileTest, EqualExtentsComeBackInReverseOrder) {
    ObjectPageFile* file = PageFileImage();
    // Each new extent goes before those of equal size, so the list reads 500, 300, 100 and a best
    // fit takes them from the front.
    ASSERT_EQ(PageExtentInsert(file, 100, 200), 1);
    ASSERT_EQ(PageExtentInsert(file, 300, 200), 1);
    ASSERT_EQ(PageExtentInsert(file, 500, 200), 1);
    std::uint32_t size = 0;
    EXPECT_EQ(PageExtentBestFit(file, 200, &size), 500);
    EXPECT_EQ(PageExtentBestFit(file, 200, &size), 300);
    EXPECT_EQ(PageExtentBestFit(file, 200, &size), 100);
}

// Long mixed sequences of insertions and best fits give the answers of the rule itself: a list kept in
// ascending size, a new extent before the first of equal or larger size, a best fit taking the first of at
// least the request within its slack. Sizes repeat (equal extents), and some lie around and above one page.
TEST_F(PageFileTest, ExtentPlacesFollowTheSortedListRule) {
    ObjectPageFile* file = PageFileImage();
    struct Extent {
        std::uint32_t offset;
        std::uint32_t size;
    };
    struct Case {
        const char* name;
        std::vector<std::uint32_t> sizes;  // the sizes inserted and asked for
        int inserts;                       // of every 100 steps
    };
    const Case cases[] = {
        {"few sizes, many equal", {64, 72, 72, 120, 128}, 60},
        {"small sizes", {24, 40, 48, 56, 64, 96, 104, 200, 300, 1000, 1100, 1101}, 55},
        {"around a page", {16000, 16376, 16383, 16384, 16385, 16392, 20000, 40000}, 55},
        {"mixed", {8, 64, 100, 148, 149, 5000, 16384, 16385, 17000, 65536}, 50},
        {"mostly fits", {100, 104, 108, 112, 116, 120, 16390, 16400}, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Extent> model;
        std::uint32_t seed = 12345;
        // A small generator with a fixed seed, so a failing step comes up again on each run. The
        // unsigned arithmetic wraps by design, and the bits from 16 upwards are used because the
        // low bits of such a generator repeat after short cycles.
        auto next = [&seed]() {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        std::uint32_t offset = 0;
        for (int step = 0; step < 3000; ++step) {
            const std::uint32_t size = c.sizes[next() % c.sizes.size()];
            // The share of insertions decides how the list develops: at 60 of 100 it keeps
            // growing, at 35 requests outnumber insertions and it often runs empty.
            if (static_cast<int>(next() % 100) < c.inserts) {
                // Each offset is used once, so the offset identifies the extent and a wrong choice
                // among equal sizes shows up.
                offset += 16;
                ASSERT_EQ(PageExtentInsert(file, offset, size), 1);
                // The first extent of equal or larger size marks the place. If there is none, the
                // search gives the end and the new extent becomes the last.
                auto at = std::find_if(model.begin(), model.end(), [&](const Extent& e) { return e.size >= size; });
                model.insert(at, Extent{offset, size});
            } else {
                std::int64_t expected = -1;
                std::uint32_t expectedSize = 0;
                auto at = std::find_if(model.begin(), model.end(), [&](const Extent& e) { return e.size >= size; });
                // A single candidate is enough: the extents after it are at least as large and
                // would leave at least as much over. For 16384 the slack is 1638, so an extent of
                // 17000 with 616 bytes over is taken.
                if (at != model.end() && at->size - size <= std::max<std::uint32_t>(size / 10, 48)) {
                    expected = at->offset;
                    expectedSize = at->size;
                    model.erase(at);
                }
                std::uint32_t got = 0;
                ASSERT_EQ(PageExtentBestFit(file, size, &got), expected) << "step " << step;
                if (expected >= 0) {
                    ASSERT_EQ(got, expectedSize);
                }
            }
        }
        // The list holds the model's extents in the model's order, linked both ways.
        std::vector<std::uint32_t> walked, expectedOrder;
        for (PageExtentNode* e = file->extents->next; e != file->extents; e = e->next) {
            // For the last extent e->next is the list head, so the head's back link is checked
            // too.
            ASSERT_EQ(e->next->prev, e);
            walked.push_back(e->offset);
        }
        for (const Extent& e : model) expectedOrder.push_back(e.offset);
        EXPECT_EQ(walked, expectedOrder);
        // Emptied smallest first, as a best fit of each node's own size takes it.
        std::uint32_t got = 0;
        while (file->extents->next != file->extents) {
            const PageExtentNode* front = file->extents->next;
            // Copied beforehand, since the best fit takes the node out of the list and front must
            // not be read after that.
            const std::uint32_t frontOffset = front->offset;
            ASSERT_EQ(PageExtentBestFit(file, front->size, &got), frontOffset);
        }
    }
}

TEST_F(PageFileTest, ImageBlockOrWholePageBySize) {
    struct Case {
        std::size_t size;
        bool wholePage;
    };
    // The boundary itself still gives a block; one byte more gives a whole page. The resize below
    // draws the line differently, with the boundary already a whole page.
    const Case cases[] = {{1, false},
                          {100, false},
                          {kImageBlockBoundary, false},
                          {kImageBlockBoundary + 1, true},
                          {40000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* bytes = ObjectMemoryAlloc(c.size, 0);
        ASSERT_NE(bytes, nullptr);
        std::size_t capacity = ImageBlockCapacity(bytes);
        if (c.wholePage) {
            // The capacity is that of one page whatever was asked for, even 40000 bytes. A larger
            // image therefore needs several pieces, as StoreImage makes them.
            EXPECT_EQ(capacity, kImageWholePageCapacity);
        } else {
            EXPECT_GE(capacity, c.size);
            // A block is rounded up by at most 7 bytes: a request of 100 gives a capacity from 100
            // to 107.
            EXPECT_LT(capacity, c.size + 8);
        }
        PoolHandle* handle = ImageBlockHandle(bytes);
        EXPECT_EQ(PoolHandleLockCount(handle), 1u) << "handed out locked";
        ImageBlockFree(bytes);
    }
    // A resize makes a block only below the boundary.
    struct ResizeCase {
        std::size_t size;
        int wholePage;
    };
    // The resizes follow one another on the same bytes: block, whole page, and back to a block.
    // The smallest size is 200, so the 100 bytes filled at the start have to survive all three.
    const ResizeCase resizes[] = {{kImageBlockBoundary - 1, 0}, {kImageBlockBoundary, 1}, {200, 0}};
    void* bytes = ObjectMemoryAlloc(100, 0);
    std::memset(bytes, 0x5A, 100);
    for (const ResizeCase& r : resizes) {
        SCOPED_TRACE(r.size);
        int whole = -1;
        // The resize may answer a different address, so the old pointer is replaced at once.
        bytes = ImageBlockResize(bytes, r.size, &whole, 0);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(whole, r.wholePage);
        // Byte 99 is the last one filled, so it would be the first lost if too little were copied.
        EXPECT_EQ(static_cast<unsigned char*>(bytes)[99], 0x5A) << "contents kept";
    }
    ImageBlockFree(bytes);
}

void Fill(void* bytes, std::size_t size, unsigned seed) {
    auto* p = static_cast<unsigned char*>(bytes);
    // i * 31 alone repeats every 256 bytes, and a page is a multiple of that; mixing in i >> 8
    // makes chunks swapped within an image show up. The seed counts modulo 256, so 777 gives the
    // same bytes as 9.
    for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<unsigned char>((i * 31 + seed) ^ (i >> 8));
}

bool Same(const void* bytes, std::size_t size, unsigned seed) {
    std::vector<unsigned char> want(size);
    Fill(want.data(), size, seed);
    return std::memcmp(bytes, want.data(), size) == 0;
}

class ImageStoreTest : public PageFileTest {};

// Stores one image of `size` bytes for `node`: one block, or a chain of whole pages.
void StoreImage(HandleNode* node, PagingHeader* header, std::size_t size, unsigned seed) {
    std::vector<unsigned char> image(size);
    Fill(image.data(), size, seed);
    header->node = node;
    // The header says that the image has no earlier place on disk, so the store has to find one
    // for it.
    header->state = kPagingLocationNone;
    header->location = kPagingLocationNoWord;
    if (size <= kImageBlockBoundary) {
        void* bytes = ObjectMemoryAlloc(size, 0);
        ASSERT_NE(bytes, nullptr);
        std::memcpy(bytes, image.data(), size);
        ASSERT_EQ(ImageBlockStore(bytes, header, 0, nullptr, 0), 1);
        return;
    }
    std::vector<void*> pieces;
    for (std::size_t done = 0; done < size; done += kImageWholePageCapacity) {
        // Asks for the full size each time and not for what remains. A remainder at or below the
        // boundary would come back as a small block instead of a whole page.
        void* bytes = ObjectMemoryAlloc(size, 0);
        ASSERT_NE(bytes, nullptr);
        // The last piece holds just what is left, and the rest of its page is not filled.
        std::size_t n = std::min(kImageWholePageCapacity, size - done);
        std::memcpy(bytes, image.data() + done, n);
        pieces.push_back(bytes);
    }
    // Storing waits until all pieces exist, because each store names the piece that follows it.
    // The third argument marks the pieces after the first as continuations, and a null next ends
    // the chain. The bytes are not touched here once they are stored.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        void* next = i + 1 < pieces.size() ? pieces[i + 1] : nullptr;
        ASSERT_EQ(ImageBlockStore(pieces[i], header, i > 0, next, 0), 1);
    }
}

// Loads every piece of the node's image and compares it with what was stored.
void ExpectImage(HandleNode* node, std::size_t size, unsigned seed) {
    // Starts from a header that knows nothing but the node, so the image has to be found through
    // the node itself.
    PagingHeader copy{};
    copy.node = node;
    copy.location = kPagingLocationNoWord;
    std::vector<unsigned char> image;
    int more = 1;
    while (more) {
        std::uint32_t position = 0;
        int companion = 0;
        void* bytes = ImageBlockLoad(node, &copy, &more, &position, &companion);
        ASSERT_NE(bytes, nullptr);
        // The capacity may exceed the image: a 100-byte image may sit in a block of up to 107, and
        // the last page of a chain is partly unused. Cutting at the remaining size keeps that
        // surplus out of the comparison and the subtraction from going below zero.
        std::size_t n = std::min(ImageBlockCapacity(bytes), size - image.size());
        auto* p = static_cast<unsigned char*>(bytes);
        image.insert(image.end(), p, p + n);
        ImageBlockFree(bytes);
    }
    ASSERT_EQ(image.size(), size);
    EXPECT_TRUE(Same(image.data(), size, seed));
}

TEST_F(ImageStoreTest, ImagesSwapOutAsPagesAndComeBackByteForByte) {
    const std::size_t sizes[] = {100, kImageBlockBoundary, kImageBlockBoundary + 1, 40000};
    // Enough 100-byte images to fill pages, plus the other sizes.
    std::vector<HandleNode*> nodes;
    // Sized up front, so the header addresses passed to the stores stay valid while the loop runs.
    std::vector<PagingHeader> headers(200);
    std::vector<std::size_t> imageSizes;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        // The first four images cover the sizes on both sides of the boundary and a chain of
        // pages; the other 196 are small ones that share pages.
        std::size_t size = i < 4 ? sizes[i] : 100;
        nodes.push_back(NewNode(static_cast<std::uint32_t>(i + 1)));
        imageSizes.push_back(size);
        StoreImage(nodes[i], &headers[i], size, static_cast<unsigned>(i));
    }
    // The boundary image fills a page on its own, the larger ones are whole pages: all went to disk.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(nodes[i]->flags & kHandleNodeStateMask, kHandleNodeStatePagedOut) << i;
    }
    std::size_t onDisk = 0;
    for (std::size_t i = 4; i < nodes.size(); ++i) {
        if ((nodes[i]->flags & kHandleNodeStateMask) == kHandleNodeStatePagedOut) ++onDisk;
    }
    EXPECT_GT(onDisk, 100u) << "full pages of small images were swapped out";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        // Covers both states: images on disk are read back, and those of a page that has not
        // filled up yet come straight from memory.
        ExpectImage(nodes[i], imageSizes[i], static_cast<unsigned>(i));
    }
}

TEST_F(ImageStoreTest, PagesReadBackAreTrimmedAndReadAgain) {
    std::vector<HandleNode*> nodes;
    std::vector<PagingHeader> headers(130);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        nodes.push_back(NewNode(static_cast<std::uint32_t>(i + 1)));
        StoreImage(nodes[i], &headers[i], 100, static_cast<unsigned>(i));
    }
    ASSERT_EQ(nodes[0]->flags & kHandleNodeStateMask, kHandleNodeStatePagedOut);
    // For a paged-out node word0 is the address on disk, kept here to compare with its neighbour's
    // address after the trim.
    std::uintptr_t address = nodes[0]->word0;
    // Loading one image brings its page into the resident pool; its neighbours become memory images.
    ExpectImage(nodes[0], 100, 0);
    EXPECT_GT(PoolInfo(ResidentPagePool()), 0);
    EXPECT_EQ(nodes[1]->flags & kHandleNodeStateMask, kHandleNodeStateInMemory);
    // Trimming releases the page: the neighbours go back to their addresses on disk.
    ResidentPagesTrim(1);
    EXPECT_EQ(nodes[1]->flags & kHandleNodeStateMask, kHandleNodeStatePagedOut);
    // Node 1 was stored after node 0, so within the page it lies at a higher address.
    EXPECT_GT(nodes[1]->word0, address);
    ExpectImage(nodes[1], 100, 1);
    ExpectImage(nodes[2], 100, 2);
    // The budget never drops below its floor.
    ResidentPageBudgetSet(100);
    EXPECT_EQ(ResidentPageBudget(), kResidentBudgetMinimum);
}

TEST_F(ImageStoreTest, APageWithALockedBlockStaysInMemory) {
    void* held = ObjectMemoryAlloc(100, 0);  // locked until released below
    ASSERT_NE(held, nullptr);
    std::vector<HandleNode*> nodes;
    // The next test stores the same 125 images without a held block and finds an early one on
    // disk, so it is the lock that keeps this page in memory.
    std::vector<PagingHeader> headers(125);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        nodes.push_back(NewNode(static_cast<std::uint32_t>(i + 1)));
        StoreImage(nodes[i], &headers[i], 100, static_cast<unsigned>(i));
    }
    EXPECT_EQ(nodes[0]->flags & kHandleNodeStateMask, kHandleNodeStateInMemory)
        << "its page holds a locked block";
    PoolHandle* handle = ImageBlockHandle(held);
    // The unlock answers the locks that remain; 0 means that the allocation's own lock was the
    // last one.
    EXPECT_EQ(PoolHandleUnlock(handle), 0u);
    ImageBlockFree(held);
    void* probe = ObjectMemoryAlloc(100, 0);  // fills the hole again, then the page qualifies
    // The probe is handed out locked like any other block, and that lock would hold the page back
    // just as the first block did.
    PoolHandleUnlock(ImageBlockHandle(probe));
    EXPECT_EQ(ImagePagesSwapOut(probe), 1);
    EXPECT_EQ(nodes[0]->flags & kHandleNodeStateMask, kHandleNodeStatePagedOut);
    ExpectImage(nodes[0], 100, 0);
}

TEST_F(ImageStoreTest, AnImageReadBackIsRewrittenInItsExtentOrABestFit) {
    std::vector<HandleNode*> nodes;
    std::vector<PagingHeader> headers(125);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        nodes.push_back(NewNode(static_cast<std::uint32_t>(i + 1)));
        StoreImage(nodes[i], &headers[i], 100, static_cast<unsigned>(i));
    }
    ASSERT_EQ(nodes[5]->flags & kHandleNodeStateMask, kHandleNodeStatePagedOut);
    std::uintptr_t address = nodes[5]->word0;
    // Loading records the extent in the header copy.
    PagingHeader copy{};
    copy.node = nodes[5];
    copy.location = kPagingLocationNoWord;
    int more = 0;
    std::uint32_t position = 0;
    int companion = 0;
    void* bytes = ImageBlockLoad(nodes[5], &copy, &more, &position, &companion);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(more, 0);
    // After the load the header names the extent the image came from. The store below relies on
    // this to write to the same place.
    EXPECT_EQ(copy.state, kPagingLocationExtent);
    EXPECT_EQ(copy.location, address);
    ImageBlockFree(bytes);
    // Paged out again with new contents of the same size: written over its extent in place.
    void* fresh = ObjectMemoryAlloc(100, 0);
    Fill(fresh, 100, 777);
    ASSERT_EQ(ImageBlockStore(fresh, &copy, 0, nullptr, 0), 1);
    EXPECT_EQ(nodes[5]->flags & kHandleNodeStateMask, kHandleNodeStatePagedOut);
    EXPECT_EQ(nodes[5]->word0, address);
    // The page read earlier is dropped from the resident pool, so the check below has to fetch the
    // new contents from the file.
    ResidentPagesTrim(1);
    ExpectImage(nodes[5], 100, 777);
    // A discarded extent serves the next image of about its size.
    PagingHeader other{};
    other.node = nodes[5];
    other.state = kPagingLocationExtent;
    other.location = address;
    other.imageSize = copy.imageSize;
    ObjectImageDiscard(&other);
    HandleNode* newcomer = NewNode(1000);
    PagingHeader header{};
    // 96 bytes fit the extent of a 100-byte image within the slack of 48. The image is written
    // there at once and does not wait in memory for a page to fill.
    StoreImage(newcomer, &header, 96, 55);
    EXPECT_EQ(newcomer->flags & kHandleNodeStateMask, kHandleNodeStatePagedOut);
    EXPECT_EQ(newcomer->word0, address);
    ExpectImage(newcomer, 96, 55);
}

TEST_F(ImageStoreTest, CompanionRecordsKeepTheirDrawingPositionThroughTheCompanionFile) {
    // 44-byte records fill a 4 KB companion page to below its fill threshold.
    constexpr std::size_t kRecord = 44;
    std::vector<HandleNode*> nodes;
    std::vector<PagingHeader> headers(60);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        nodes.push_back(NewNode(static_cast<std::uint32_t>(i + 1)));
        headers[i].node = nodes[i];
        headers[i].location = kPagingLocationNoWord;
        // The second argument 1 asks for a companion block, where the image blocks elsewhere pass
        // 0.
        void* bytes = ObjectMemoryAlloc(kRecord, 1);
        ASSERT_NE(bytes, nullptr);
        Fill(bytes, kRecord, static_cast<unsigned>(i));
        // Every record gets its own position, 1000 for the first and 1177 for the last, so a
        // record that came back with another's position would be noticed.
        ASSERT_EQ(ImageBlockStore(bytes, &headers[i], 0, nullptr, static_cast<std::uint32_t>(1000 + i * 3)),
                  1);
    }
    ASSERT_EQ(nodes[0]->flags & kHandleNodeStateMask, kHandleNodeStatePagedOut);
    EXPECT_EQ(nodes[0]->word0 & kPageAddressCompanion, 1u) << "companion addresses are odd";
    EXPECT_EQ(nodes[59]->flags & kHandleNodeStateMask, kHandleNodeStateInMemory) << "its page is not full";
    // Node 0 is on disk and node 59 still in memory, as checked above; the load has to give the
    // same bytes, position and companion mark in either case.
    for (std::size_t i : {std::size_t{0}, std::size_t{7}, std::size_t{59}}) {
        SCOPED_TRACE(i);
        PagingHeader copy{};
        copy.node = nodes[i];
        copy.location = kPagingLocationNoWord;
        int more = -1;
        int companion = 0;
        std::uint32_t position = 0;
        void* bytes = ImageBlockLoad(nodes[i], &copy, &more, &position, &companion);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(companion, 1);
        EXPECT_EQ(position, 1000 + i * 3);
        EXPECT_TRUE(Same(bytes, kRecord, static_cast<unsigned>(i)));
        ImageBlockFree(bytes);
    }
    // Companion pages read back return to the companion pool when trimmed; their records survive the move.
    std::ptrdiff_t before = PoolInfo(ResidentPagePool());
    ResidentPagesTrim(1);  // moves the page back, compacts the companion pool and swaps full pages out
    EXPECT_LT(PoolInfo(ResidentPagePool()), before);
    // Called without a particular block; the answer 1 says that the swap succeeded.
    EXPECT_EQ(ImagePagesSwapOut(nullptr), 1);
    PagingHeader copy{};
    // Node 8 was not loaded above, so its record has been through the moves between the pools
    // without a test holding it.
    copy.node = nodes[8];
    copy.location = kPagingLocationNoWord;
    int more = -1;
    int companion = 0;
    std::uint32_t position = 0;
    void* bytes = ImageBlockLoad(nodes[8], &copy, &more, &position, &companion);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(position, 1000u + 8 * 3);
    EXPECT_TRUE(Same(bytes, kRecord, 8));
    ImageBlockFree(bytes);
}

TEST_F(ImageStoreTest, FullDiskWhileStoringReportsKindOneAndGivesUp) {
    HandleNode* node = NewNode(1);
    PagingHeader header{};
    header.node = node;
    header.location = kPagingLocationNoWord;
    // One byte above the boundary makes this a whole page, which is written during the store
    // itself, so the injected fault strikes there.
    void* bytes = ObjectMemoryAlloc(kImageBlockBoundary + 1, 0);
    ASSERT_NE(bytes, nullptr);
    FileFaultInject(FileFaultOp::kWrite, kFileFaultDiskFull, 1);
    EXPECT_EQ(ImageBlockStore(bytes, &header, 0, nullptr, 0), 0);
    EXPECT_EQ(g_kinds, std::vector<int>{kPagingShortDiskFull});
    // After the failure the header is marked stale, the node's state bits stay clear, and slot 0,
    // taken for the write, is on the free list again.
    EXPECT_EQ(header.stale, 1);
    EXPECT_EQ(node->flags & kHandleNodeStateMask, 0);
    EXPECT_EQ(PageSlotTake(PageFileImage(), 0), 0) << "the slot went back";
}

// Damaged pages, as a failing or full disk leaves them. Each is refused as a file failure through the
// shortage callback; the block stays paged out at its address, the resident pool gains nothing, images
// of other pages still load, and the same image loads again once its page is sound.
class DamagedPageTest : public ImageStoreTest {
protected:
    enum Kind { kImagePage, kCompanionPage, kChainPage };
    struct Damage {
        const char* what;
        Kind kind;
        // Changes the page; `block` is the offset of the damaged node's block in it.
        void (*apply)(std::vector<unsigned char>& page, std::size_t block);
    };

    static void Put16(std::vector<unsigned char>& page, std::size_t at, std::uint16_t value) {
        // Written byte by byte with the low byte first, so the result does not depend on alignment
        // or on the host's byte order. Get16 reads the same layout.
        page[at] = static_cast<unsigned char>(value);
        page[at + 1] = static_cast<unsigned char>(value >> 8);
    }
    static std::uint16_t Get16(const std::vector<unsigned char>& page, std::size_t at) {
        return static_cast<std::uint16_t>(page[at] | (page[at + 1] << 8));
    }
    static void Put64(std::vector<unsigned char>& page, std::size_t at, std::uint64_t value) {
        for (int i = 0; i < 8; ++i) page[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }

    // Stores images of the kind and answers the node whose page is damaged and one on another page.
    void Build(Kind kind) {
        // Enough images to reach a second page, which other_ needs; the assertion further down
        // stops the test if they do not.
        headers_.assign(kind == kCompanionPage ? 140 : 260, PagingHeader{});
        for (std::size_t i = 0; i < headers_.size(); ++i) {
            nodes_.push_back(NewNode(static_cast<std::uint32_t>(i + 1)));
            if (kind == kCompanionPage) {
                headers_[i].node = nodes_[i];
                headers_[i].location = kPagingLocationNoWord;
                void* bytes = ObjectMemoryAlloc(44, 1);
                ASSERT_NE(bytes, nullptr);
                Fill(bytes, 44, static_cast<unsigned>(i));
                ASSERT_EQ(ImageBlockStore(bytes, &headers_[i], 0, nullptr, static_cast<std::uint32_t>(1000 + i)), 1);
            } else {
                // For a chain just the first image is large, spread over several pages; the small
                // ones after it supply the image on another page.
                std::size_t size = kind == kChainPage && i == 0 ? 40000 : 100;
                StoreImage(nodes_[i], &headers_[i], size, static_cast<unsigned>(i));
            }
        }
        victim_ = nodes_[0];
        ASSERT_EQ(victim_->flags & kHandleNodeStateMask, kHandleNodeStatePagedOut);
        file_ = kind == kCompanionPage ? PageFileCompanion() : PageFileImage();
        address_ = static_cast<std::uint32_t>(victim_->word0);
        // Companion addresses carry a mark in their lowest bit, which has to come off before the
        // address is used as an offset.
        const std::uint32_t offset = address_ & ~kPageAddressCompanion;
        // The page size is a power of two, so masking rounds down to the start of the page. A
        // companion address of 4137 loses its mark and becomes 4136, which is page 4096 and block
        // 40.
        pageOffset_ = offset & ~(file_->pageSize - 1);
        block_ = offset - pageOffset_;
        for (HandleNode* node : nodes_) {
            // The node has to be on disk and on a page other than the damaged one, so that the
            // damage cannot reach it.
            if ((node->flags & kHandleNodeStateMask) == kHandleNodeStatePagedOut &&
                ((node->word0 & ~kPageAddressCompanion) & ~std::uintptr_t(file_->pageSize - 1)) != pageOffset_) {
                other_ = node;
                break;
            }
        }
        ASSERT_NE(other_, nullptr) << "images on a second page";
        sound_.resize(file_->pageSize);
        // The page as it was written: each damage is applied to a copy of it, and it is written
        // back later to show that the image loads again.
        ASSERT_EQ(PageFileRead(file_, sound_.data(), pageOffset_, kPageFileOnePage), 1);
    }

    std::size_t Index(HandleNode* node) const {
        // The index is also the seed of the node's bytes and the offset of its drawing position
        // from 1000, so it is all a check needs.
        return static_cast<std::size_t>(std::find(nodes_.begin(), nodes_.end(), node) - nodes_.begin());
    }

    std::vector<HandleNode*> nodes_;
    std::vector<PagingHeader> headers_;
    HandleNode* victim_ = nullptr;
    HandleNode* other_ = nullptr;
    ObjectPageFile* file_ = nullptr;
    // The address as word0 holds it, with the companion mark still in place, for comparison after
    // a refused load.
    std::uint32_t address_ = 0;
    std::uint32_t pageOffset_ = 0;
    std::size_t block_ = 0;
    std::vector<unsigned char> sound_;
};

TEST_F(DamagedPageTest, DamagedPagesAreRefusedAndNothingElseIsLost) {
    // The page's first block header lies just before the end of the pool's page header.
    constexpr std::size_t firstHeader = kPoolPageHeaderSize - 2;
    // The lambdas capture nothing, which lets them convert to the plain function pointers in
    // Damage; firstHeader is a constant and needs no capture. A block's 16-bit header lies just
    // before the block, at block - 2, with size and flag bits together, so the size-0 cases clear
    // the size and keep the flags.
    const Damage cases[] = {
        {"the first block has size 0", kImagePage,
         [](std::vector<unsigned char>& page, std::size_t) {
             Put16(page, firstHeader, static_cast<std::uint16_t>(Get16(page, firstHeader) & ~kBlockSizeMask));
         }},
        {"a later block has size 0", kImagePage,
         [](std::vector<unsigned char>& page, std::size_t block) {
             Put16(page, block - 2, static_cast<std::uint16_t>(Get16(page, block - 2) & ~kBlockSizeMask));
         }},
        {"a block smaller than the least block", kImagePage,
         [](std::vector<unsigned char>& page, std::size_t block) {
             // The size becomes 16 and the flag bits stay as they were, so the size alone is what
             // makes the block unacceptable.
             Put16(page, block - 2, static_cast<std::uint16_t>((Get16(page, block - 2) & ~kBlockSizeMask) | 16));
         }},
        {"a free run reaching 32 KB past the page", kImagePage,
         [](std::vector<unsigned char>& page, std::size_t block) { Put16(page, block - 2, kBlockSizeMask); }},
        {"a free run reaching 8 bytes past the sentinel", kImagePage,
         [](std::vector<unsigned char>& page, std::size_t block) {
             const std::size_t sentinel = (page.size() - 16) & ~std::size_t(7);
             // The size is chosen so that the run ends 8 bytes beyond the sentinel. In a page of
             // 16384 the sentinel is at 16368; a block at 48 gets 16368 - 48 + 8 = 16328 and so
             // ends at 16376.
             Put16(page, block - 2, static_cast<std::uint16_t>(sentinel - block + 8));
         }},
        {"a companion link word without the address tag", kCompanionPage,
         [](std::vector<unsigned char>& page, std::size_t block) {
             page[block + 3] &= 0x7F;  // the owner word's tag: no drawing-file position
             Put64(page, block + 8, 0x12345678);
         }},
        {"a companion link word wider than an address", kCompanionPage,
         [](std::vector<unsigned char>& page, std::size_t block) {
             page[block + 3] &= 0x7F;
             // The upper half of the word is not zero, so the value does not fit in a 32-bit
             // address.
             Put64(page, block + 8, 0x0000123400000002ull);
         }},
        {"a zero-size block in a companion page", kCompanionPage,
         [](std::vector<unsigned char>& page, std::size_t block) {
             Put16(page, block - 2, static_cast<std::uint16_t>(Get16(page, block - 2) & ~kBlockSizeMask));
         }},
        {"a chain page whose link word is not an address", kChainPage,
         [](std::vector<unsigned char>& page, std::size_t block) { Put64(page, block + 8, 0x4000); }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts on new page files and a new handle table, so damage from one case
        // cannot reach the next. The nodes go with the old table, which is why the lists of them
        // are cleared here.
        TearDown();
        SetUp();
        nodes_.clear();
        other_ = nullptr;
        Build(c.kind);
        // A failed ASSERT inside Build just returns from Build, so the test has to stop itself
        // before it uses half-built state.
        if (HasFatalFailure()) return;
        std::vector<unsigned char> damaged = sound_;
        c.apply(damaged, block_);
        ASSERT_EQ(PageFileWrite(file_, damaged.data(), pageOffset_, kPageFileOnePage), pageOffset_);
        // Taken before the loads, so the check further down can tell whether a refused page was
        // left in the resident pool.
        const std::ptrdiff_t resident = PoolInfo(ResidentPagePool());
        g_kinds.clear();
        // The second attempt shows that the first refusal left nothing behind that lets the
        // damaged page through. Each attempt reports once, which gives the two entries expected in
        // g_kinds.
        for (int attempt = 0; attempt < 2; ++attempt) {
            PagingHeader copy{};
            copy.node = victim_;
            copy.location = kPagingLocationNoWord;
            int more = 0;
            std::uint32_t position = 0;
            int companion = 0;
            EXPECT_EQ(ImageBlockLoad(victim_, &copy, &more, &position, &companion), nullptr);
            EXPECT_EQ(copy.state, kPagingLocationNone) << "no page list for a refused chain page";
        }
        EXPECT_EQ(g_kinds, (std::vector<int>{kPagingShortFile, kPagingShortFile}));
        EXPECT_EQ(victim_->flags & kHandleNodeStateMask, kHandleNodeStatePagedOut) << "left paged out";
        EXPECT_EQ(victim_->word0, address_);
        EXPECT_EQ(PoolInfo(ResidentPagePool()), resident) << "the refused page was given back";
        // Images on other pages load; with its page sound again the refused image loads too.
        const std::size_t size = c.kind == kCompanionPage ? 44 : (c.kind == kChainPage ? 40000 : 100);
        // The damaged page is still on disk at this point, so the load shows that the damage does
        // not spread to other pages.
        if (c.kind != kCompanionPage) ExpectImage(other_, 100, static_cast<unsigned>(Index(other_)));
        ASSERT_EQ(PageFileWrite(file_, sound_.data(), pageOffset_, kPageFileOnePage), pageOffset_);
        if (c.kind != kCompanionPage) {
            ExpectImage(victim_, size, 0);
        } else {
            // Companion records are loaded here directly, because ExpectImage does not check the
            // drawing position. Both nodes are read after the sound page is back.
            for (HandleNode* node : {victim_, other_}) {
                PagingHeader copy{};
                copy.node = node;
                copy.location = kPagingLocationNoWord;
                int more = -1;
                std::uint32_t position = 0;
                int companion = 0;
                void* bytes = ImageBlockLoad(node, &copy, &more, &position, &companion);
                ASSERT_NE(bytes, nullptr);
                // The position Build stored with the record, 1000 plus its index.
                EXPECT_EQ(position, 1000 + Index(node));
                EXPECT_TRUE(Same(bytes, size, static_cast<unsigned>(Index(node))));
                ImageBlockFree(bytes);
            }
        }
    }
}

}  // namespace
}  // namespace page_file_test
}  // namespace drafter
