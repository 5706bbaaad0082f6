// Pool allocator: error reporting. Bad pools and foreign addresses, the handler slot, retries after out of
// memory (through the region layer's fault injection), errors raised inside the handler, the per-thread
// nesting table, the standard handler's boxes, and starting and stopping the allocator.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/pool.h"
#include "platform/message_box.h"
#include "platform/region.h"
#include "pool_test_support.h"

namespace drafter::pooltest {
namespace {

using Codes = std::vector<std::uint32_t>;

// ---------------------------------------------------------------------------------------------------------
// Bad pools and foreign addresses

TEST_F(PoolTest, DestroyTwiceReportsBadPool) {
    Pool* pool = PoolCreate(16, 0, 0);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(PoolDestroy(pool), 1);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
    EXPECT_EQ(PoolDestroy(pool), 0);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorBadPool});
}

// Every operation on a pool checks it first and fails with error 10 and its failure value.
TEST_F(PoolTest, OperationsOnABadPoolReportError10) {
    struct Call {
        const char* name;
        std::function<bool(Pool*)> failed;  // true when the failure value came back
    };
    const Call calls[] = {
        {"PoolAlloc", [](Pool* p) { return PoolAlloc(p, 100, 0) == nullptr; }},
        {"PoolAlloc large", [](Pool* p) { return PoolAlloc(p, 9000, 0) == nullptr; }},
        {"PoolAllocFixed", [](Pool* p) { return PoolAllocFixed(p) == nullptr; }},
        {"PoolInfo", [](Pool* p) { return PoolInfo(p) == -1; }},
        {"PoolCount", [](Pool* p) { return PoolCount(p) == -1; }},
        {"PoolShrink", [](Pool* p) { return PoolShrink(p) == 0; }},
        {"PoolPreallocate", [](Pool* p) { return PoolPreallocate(p, 0x4000, kPoolKindReserved) == -1; }},
        {"PoolSetPageSize", [](Pool* p) { return PoolSetPageSize(p, 8192) == 0; }},
        {"PoolSetFixedSize", [](Pool* p) { return !PoolSetFixedSize(p, 32); }},
        {"PoolSetFloor", [](Pool* p) { return PoolSetFloor(p, 8192) == kPoolRefused; }},
        {"PoolSetCeiling", [](Pool* p) { return PoolSetCeiling(p, 1 << 20) == kPoolRefused; }},
        {"PoolQuery",
         [](Pool* p) {
             PoolQueryRecord rec{};
             return PoolQuery(p, &rec) == 0;
         }},
        {"PoolQueryPointer",
         [](Pool* p) {
             PoolQueryRecord rec{};
             return PoolQueryPointer(p, nullptr, &rec) == 0;
         }},
        {"PoolWalk",
         [](Pool* p) {
             PoolWalkEntry e{};
             e.listIndex = -1;
             return PoolWalk(p, &e) != 1;
         }},
        {"PoolDestroy", [](Pool* p) { return PoolDestroy(p) == 0; }},
    };

    PoolHolder live = MakePool(16);  // its first page: a pool page, not a pool
    void* block = PoolAlloc(live.get(), 100, 0);
    ASSERT_NE(block, nullptr);
    // Destroyed last: no region may be made after this, or it could take the old header's place.
    Pool* destroyed = PoolCreate(16, 0, kPoolSerialized);
    ASSERT_NE(destroyed, nullptr);
    ASSERT_EQ(PoolDestroy(destroyed), 1);
    alignas(64) static unsigned char zeros[8192];  // readable, but no pool
    std::memset(zeros, 0, sizeof zeros);

    const struct {
        const char* name;
        Pool* pool;
    } pools[] = {
        {"destroyed pool", destroyed},
        {"zeroed memory", reinterpret_cast<Pool*>(zeros)},
        {"null", nullptr},
        {"a pool page", reinterpret_cast<Pool*>(PageOf(block))},
    };
    for (const auto& bad : pools) {
        for (const Call& call : calls) {
            SCOPED_TRACE(testing::Message() << call.name << " on " << bad.name);
            ErrorRecorder::Clear();
            EXPECT_TRUE(call.failed(bad.pool));
            EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorBadPool});
        }
    }
    EXPECT_EQ(PoolBlockSize(block), 102);  // the page was not touched
    EXPECT_EQ(PoolCount(live.get()), 1);
}

// The pool is checked before the other arguments: a bad pool with a bad kind is still error 10.
TEST_F(PoolTest, PreallocateChecksThePoolFirst) {
    EXPECT_EQ(PoolPreallocate(nullptr, 0x4000, kPoolKindLarge), -1);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorBadPool});
}

// A foreign address gets error 14 and nothing at it or its would-be page header is read.
TEST_F(PoolTest, ForeignAddressesAreRejected) {
    int onStack = 0;
    auto onHeap = std::make_unique<long[]>(64);
    // A span with no access at all: reading its would-be page header would fault.
    const std::size_t span = 0x30000;
    void* noAccess = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(noAccess, MAP_FAILED);
    const std::uintptr_t aligned = (Addr(noAccess) + 0xFFFF) & ~std::uintptr_t(0xFFFF);

    PoolHolder empty = MakePool(16);  // no pages: its header region holds no page
    ASSERT_TRUE(empty);
    Pool* gone = PoolCreate(16, 0, 0);
    ASSERT_NE(gone, nullptr);
    void* goneFixed = PoolAllocFixed(gone);
    void* goneVariable = PoolAlloc(gone, 100, 0);
    void* goneLarge = PoolAlloc(gone, 9000, 0);
    ASSERT_TRUE(goneFixed && goneVariable && goneLarge);
    ASSERT_EQ(PoolDestroy(gone), 1);

    const struct {
        const char* name;
        void* address;
    } cases[] = {
        {"stack", &onStack},
        {"heap", onHeap.get() + 8},
        {"no-access memory", reinterpret_cast<void*>(aligned + 0x100)},
        {"no-access memory at the block offset", reinterpret_cast<void*>(aligned + kPoolPageHeaderSize)},
        {"pool header region", reinterpret_cast<char*>(empty.get()) + 256},
        {"fixed block of a destroyed pool", goneFixed},
        {"variable block of a destroyed pool", goneVariable},
        {"large block of a destroyed pool", goneLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorRecorder::Clear();
        EXPECT_EQ(PoolFreeBlock(c.address), 0);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorForeign});
        ErrorRecorder::Clear();
        EXPECT_EQ(PoolFreeFixed(c.address), 0);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorForeign});
        ErrorRecorder::Clear();
        EXPECT_EQ(PoolBlockSize(c.address), -1);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorForeign});
        ErrorRecorder::Clear();
        EXPECT_EQ(PoolResize(c.address, 10, 0), nullptr);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorForeign});
        ErrorRecorder::Clear();
        PoolQueryRecord rec{};
        EXPECT_EQ(PoolQueryPointer(nullptr, c.address, &rec), 0);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorForeign});
    }
    EXPECT_EQ(onStack, 0);
    EXPECT_EQ(PoolCount(empty.get()), 0);
    EXPECT_EQ(PoolInfo(empty.get()), 4096);
    munmap(noAccess, span);
}

TEST_F(PoolTest, FreeFixedTakesOnlyFixedBlocks) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    void* f = PoolAllocFixed(pool.get());
    void* v = PoolAlloc(pool.get(), 100, 0);
    void* l = PoolAlloc(pool.get(), 5000, 0);
    ASSERT_TRUE(f && v && l);
    for (void* other : {v, l}) {
        ErrorRecorder::Clear();
        EXPECT_EQ(PoolFreeFixed(other), 0);
        std::vector<RecordedError> errors = ErrorRecorder::Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, kPoolErrorForeign);
    }
    EXPECT_EQ(PoolCount(pool.get()), 3);
    EXPECT_EQ(PoolBlockSize(v), 102);
    EXPECT_EQ(PoolFreeFixed(f), 1);
    EXPECT_EQ(PoolCount(pool.get()), 2);
    EXPECT_EQ(ErrorRecorder::CountOf(kPoolErrorForeign), 1u);
}

// ---------------------------------------------------------------------------------------------------------
// The handler slot and the report

int OtherHandler(PoolErrorInfo*) {
    return 0;
}

TEST_F(PoolTest, SetErrorHandlerKeepsTheSlotOnNull) {
    EXPECT_EQ(PoolSetErrorHandler(nullptr), nullptr);
    ErrorRecorder::SetAnswer(1);
    EXPECT_NE(PoolReportError(nullptr, kPoolErrorResize), 0);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorResize});  // the recorder is still installed

    EXPECT_EQ(PoolSetErrorHandler(&OtherHandler), &ErrorRecorder::Handler);
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    EXPECT_EQ(Query(pool.get()).handler, &OtherHandler);
    EXPECT_EQ(PoolSetErrorHandler(&ErrorRecorder::Handler), &OtherHandler);
    EXPECT_EQ(Query(pool.get()).handler, &ErrorRecorder::Handler);
}

TEST_F(PoolTest, ReportErrorPassesCodeAndPoolAndReturnsTheAnswer) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    for (int answer : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "answer " << answer);
        ErrorRecorder::Clear();
        ErrorRecorder::SetAnswer(answer);
        EXPECT_EQ(PoolReportError(pool.get(), kPoolErrorDamaged) != 0, answer != 0);
        EXPECT_EQ(PoolReportError(nullptr, kPoolErrorNoMemory) != 0, answer != 0);
        std::vector<RecordedError> errors = ErrorRecorder::Errors();
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0].code, kPoolErrorDamaged);
        EXPECT_EQ(errors[0].pool, pool.get());
        EXPECT_EQ(errors[1].code, kPoolErrorNoMemory);
        EXPECT_EQ(errors[1].pool, nullptr);
    }
    EXPECT_TRUE(BoxRecorder::Boxes().empty());
}

TEST_F(PoolTest, ErrorTextsAreShort) {
    for (std::uint32_t code = 1; code <= 14; ++code) {
        const char* text = PoolErrorText(code);
        ASSERT_NE(text, nullptr) << "code " << code;
        EXPECT_GT(std::strlen(text), 0u) << "code " << code;
        EXPECT_LE(std::strlen(text), 25u) << "code " << code;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Out of memory and retries

TEST_F(PoolTest, OutOfMemoryIsRetriedWhileTheHandlerAsks) {
    for (int failures : {1, 3}) {
        SCOPED_TRACE(testing::Message() << failures << " failed region creations");
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        ErrorRecorder::Clear();
        ErrorRecorder::SetAnswer(1);
        MemRegionInjectFailures(failures, 0);
        void* large = PoolAlloc(pool.get(), 5000, 0);
        MemRegionInjectFailures(0, 0);
        ASSERT_NE(large, nullptr);
        EXPECT_EQ(OffsetInPage(large), kPoolPageHeaderSize);
        std::vector<RecordedError> errors = ErrorRecorder::Errors();
        ASSERT_EQ(errors.size(), std::size_t(failures));
        for (const RecordedError& e : errors) {
            EXPECT_EQ(e.code, kPoolErrorNoMemory);
            EXPECT_EQ(e.pool, pool.get());
        }
        EXPECT_EQ(PoolCount(pool.get()), 1);
    }
}

TEST_F(PoolTest, OutOfMemoryFailsWhenTheHandlerDeclines) {
    for (std::size_t size : {16, 100, 5000}) {
        SCOPED_TRACE(testing::Message() << "request " << size);
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        ErrorRecorder::Clear();
        ErrorRecorder::SetAnswer(0);
        MemRegionInjectFailures(1000, 0);
        EXPECT_EQ(PoolAlloc(pool.get(), size, 0), nullptr);
        MemRegionInjectFailures(0, 0);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorNoMemory});
        EXPECT_EQ(PoolCount(pool.get()), 0);
        EXPECT_EQ(PoolInfo(pool.get()), 4096);
        EXPECT_NE(PoolAlloc(pool.get(), size, 0), nullptr);  // and works again afterwards
    }
}

// Requests too large for any region fail cleanly: no wrapped size arithmetic, nothing committed.
TEST_F(PoolTest, HugeRequestsFail) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    void* keep = PoolAlloc(pool.get(), 5000, 0);
    ASSERT_NE(keep, nullptr);
    Fill(keep, 5000, 5);
    const std::ptrdiff_t committed = PoolInfo(pool.get());
    const std::size_t sizes[] = {SIZE_MAX, SIZE_MAX - 8, SIZE_MAX - kPoolPageHeaderSize, SIZE_MAX / 2,
                                 std::size_t(1) << 52};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(testing::Message() << "request " << size);
        ErrorRecorder::Clear();
        EXPECT_EQ(PoolAlloc(pool.get(), size, 0), nullptr);
        EXPECT_FALSE(ErrorRecorder::Codes().empty());
        EXPECT_EQ(PoolResize(keep, size, 0), nullptr);
        EXPECT_EQ(PoolResize(keep, size, kPoolResizeNoMove), nullptr);
        EXPECT_EQ(PoolInfo(pool.get()), committed);
        EXPECT_EQ(PoolCount(pool.get()), 1);
    }
    EXPECT_EQ(FirstPatternMismatch(keep, 5000, 5), 5000u);
}

// A fixed page that cannot be had is tried at half the size before anything is reported.
TEST_F(PoolTest, FixedPageIsHalvedBeforeReportingOutOfMemory) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    MemRegionInjectFailures(1, 0);
    void* f = PoolAllocFixed(pool.get());
    MemRegionInjectFailures(0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
    EXPECT_EQ(PoolInfo(pool.get()), 4096 + 0x2000);
}

// A variable request whose page cannot be added is served as a large block unless that is forbidden.
TEST_F(PoolTest, VariableRequestFallsBackToALargeBlock) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    MemRegionInjectFailures(1, 0);
    void* v = PoolAlloc(pool.get(), 100, 0);
    MemRegionInjectFailures(0, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(OffsetInPage(v), kPoolPageHeaderSize);
    WalkResult walk = WalkPool(pool.get());
    const PoolWalkEntry* e = FindBlock(walk, v);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->listIndex, kPoolKindLarge);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{});

    PoolHolder strict = MakePool(16);
    ASSERT_TRUE(strict);
    MemRegionInjectFailures(1, 0);
    EXPECT_EQ(PoolAlloc(strict.get(), 100, kPoolAllocNoLarge), nullptr);
    MemRegionInjectFailures(0, 0);
    EXPECT_EQ(PoolCount(strict.get()), 0);
}

TEST_F(PoolTest, NoNewPageFlag) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    void* first = PoolAlloc(pool.get(), 100, kPoolAllocNoNewPage);  // no variable page yet: a large block
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OffsetInPage(first), kPoolPageHeaderSize);
    EXPECT_EQ(PoolAlloc(pool.get(), 100, kPoolAllocNoNewPage | kPoolAllocNoLarge), nullptr);

    void* v = PoolAlloc(pool.get(), 100, 0);
    ASSERT_NE(v, nullptr);
    void* w = PoolAlloc(pool.get(), 100, kPoolAllocNoNewPage);  // the page now exists
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(PageOf(w), PageOf(v));
    EXPECT_EQ(Addr(v) - Addr(w), 104u);
}

TEST_F(PoolTest, CreateRetriesOutOfMemory) {
    const std::size_t regions = MemRegionCount();
    ErrorRecorder::SetAnswer(1);
    MemRegionInjectFailures(2, 0);
    PoolHolder pool = PoolHolder(PoolCreate(16, 0, 0));
    MemRegionInjectFailures(0, 0);
    ASSERT_TRUE(pool);
    std::vector<RecordedError> errors = ErrorRecorder::Errors();
    ASSERT_EQ(errors.size(), 2u);
    for (const RecordedError& e : errors) {
        EXPECT_EQ(e.code, kPoolErrorNoMemory);
        EXPECT_EQ(e.pool, nullptr);
    }
    EXPECT_EQ(PoolInfo(pool.get()), 4096);
    pool.reset();

    ErrorRecorder::Clear();
    ErrorRecorder::SetAnswer(0);
    MemRegionInjectFailures(1, 0);
    EXPECT_EQ(PoolCreate(16, 0, 0), nullptr);
    MemRegionInjectFailures(0, 0);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorNoMemory});
    EXPECT_EQ(MemRegionCount(), regions);
}

// ---------------------------------------------------------------------------------------------------------
// Errors inside the handler

TEST_F(PoolTest, ErrorInsideTheHandlerIsNotHandledAgain) {
    int local = 0;
    struct Case {
        const char* name;
        std::function<bool(Pool*)> inner;  // raises an error; true when it returned the failure value
    };
    const Case cases[] = {
        {"report", [](Pool* p) { return PoolReportError(p, kPoolErrorBadFixedSize) == 0; }},
        {"foreign free", [&local](Pool*) { return PoolFreeBlock(&local) == 0; }},
        {"zero-size request", [](Pool* p) { return PoolAlloc(p, 0, 0) == nullptr; }},
        {"bad pool", [](Pool*) { return PoolInfo(nullptr) == -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxRecorder::Reset();
        ErrorRecorder::Clear();
        PoolHolder pool = MakePool(16);
        ASSERT_TRUE(pool);
        int calls = 0;
        bool innerFailed = false;
        ErrorRecorder::SetCallback([&](PoolErrorInfo*) {
            if (++calls == 1) innerFailed = c.inner(pool.get());
            return 1;  // a retry would be asked for, but no nested call may reach here
        });
        EXPECT_EQ(PoolAlloc(pool.get(), 0, 0), nullptr);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(innerFailed);
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorZeroSize});
        EXPECT_EQ(BoxRecorder::Boxes().size(), 1u);  // the box for an error inside the handler

        // The nesting is over: the next error reaches the handler again, without a box.
        ErrorRecorder::SetCallback(nullptr);
        ErrorRecorder::SetAnswer(0);
        EXPECT_EQ(PoolReportError(pool.get(), kPoolErrorResize), 0);
        EXPECT_EQ(ErrorRecorder::Codes(), (Codes{kPoolErrorZeroSize, kPoolErrorResize}));
        EXPECT_EQ(BoxRecorder::Boxes().size(), 1u);
    }
}

// A handler that leaves by an exception ends its nesting first; the next error is handled normally.
TEST_F(PoolTest, HandlerLeavingByExceptionCallsErrorLeave) {
    PoolHolder pool = MakePool(16);
    ASSERT_TRUE(pool);
    ErrorRecorder::SetCallback([](PoolErrorInfo*) -> int {
        PoolErrorLeave();
        throw std::runtime_error("abandoned");
    });
    EXPECT_THROW(PoolReportError(pool.get(), kPoolErrorBadFixedSize), std::runtime_error);
    ErrorRecorder::SetCallback(nullptr);
    ErrorRecorder::SetAnswer(1);
    EXPECT_NE(PoolReportError(pool.get(), kPoolErrorResize), 0);
    EXPECT_EQ(ErrorRecorder::Codes(), (Codes{kPoolErrorBadFixedSize, kPoolErrorResize}));
    EXPECT_TRUE(BoxRecorder::Boxes().empty());
}

// While the handler runs its thread holds no allocator lock: another thread can use the same serialised
// pool and the pool list.
TEST_F(PoolTest, HandlerRunsWithoutAllocatorLocks) {
    PoolHolder pool = MakePool(16, 0, kPoolSerialized);
    ASSERT_TRUE(pool);
    ASSERT_NE(PoolAlloc(pool.get(), 100, 0), nullptr);  // the lock has been used once
    std::future<bool> helper;
    bool finishedInTime = false;
    ErrorRecorder::SetCallback([&](PoolErrorInfo*) {
        helper = std::async(std::launch::async, [&] {
            void* v = PoolAlloc(pool.get(), 200, 0);
            void* f = PoolAllocFixed(pool.get());
            Pool* other = PoolCreate(16, 0, 0);
            bool ok = v && f && other && PoolFreeBlock(v) == 1 && PoolFreeBlock(f) == 1;
            if (other) ok = PoolDestroy(other) == 1 && ok;
            return ok;
        });
        // A hang guard only: the helper needs no time to speak of unless it is blocked.
        finishedInTime = helper.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        return 0;
    });
    EXPECT_EQ(PoolAlloc(pool.get(), 0, 0), nullptr);
    ErrorRecorder::SetCallback(nullptr);
    EXPECT_TRUE(finishedInTime) << "the helper thread was blocked while the handler ran";
    ASSERT_TRUE(helper.valid());
    EXPECT_TRUE(helper.get());  // joins in any case: the lock is free once the request has returned
    EXPECT_EQ(PoolCount(pool.get()), 1);
    EXPECT_EQ(ErrorRecorder::Codes(), Codes{kPoolErrorZeroSize});
}

// Errors nest per thread: 25 threads may be inside the handler at once; the 26th finds the table full,
// gets a box and no handler call.
TEST_F(PoolTest, ThreadTableHoldsTwentyFiveNestings) {
    std::mutex m;
    std::condition_variable cv;
    int inside = 0;
    bool release = false;
    const std::thread::id main = std::this_thread::get_id();
    std::atomic<int> mainCalls{0};
    ErrorRecorder::SetCallback([&](PoolErrorInfo*) {
        if (std::this_thread::get_id() == main) {
            ++mainCalls;
            return 1;
        }
        std::unique_lock<std::mutex> lock(m);
        ++inside;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return release; });  // hang guard only
        return 0;
    });

    std::vector<std::thread> threads;
    for (int i = 0; i < kPoolThreadTableSize; ++i)
        threads.emplace_back([] { PoolReportError(nullptr, kPoolErrorBadFixedSize); });
    bool allInside;
    {
        std::unique_lock<std::mutex> lock(m);
        allInside =
            cv.wait_for(lock, std::chrono::seconds(60), [&] { return inside == kPoolThreadTableSize; });
    }
    EXPECT_TRUE(allInside) << inside << " threads reached the handler";
    EXPECT_TRUE(BoxRecorder::Boxes().empty());

    EXPECT_EQ(PoolReportError(nullptr, kPoolErrorResize), 0);
    EXPECT_EQ(mainCalls.load(), 0);
    EXPECT_EQ(BoxRecorder::Boxes().size(), 1u);  // the box for a full table

    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    for (std::thread& t : threads) t.join();

    // Every entry has left the table again.
    EXPECT_NE(PoolReportError(nullptr, kPoolErrorResize), 0);
    EXPECT_EQ(mainCalls.load(), 1);
    EXPECT_EQ(BoxRecorder::Boxes().size(), 1u);
    EXPECT_EQ(ErrorRecorder::CountOf(kPoolErrorBadFixedSize), std::size_t(kPoolThreadTableSize));
}

// ---------------------------------------------------------------------------------------------------------
// The standard handler

TEST_F(PoolTest, DefaultHandlerBoxesAndAnswers) {
    constexpr int kConsole = -1;  // no hook: the console form takes the default button
    struct Case {
        std::uint32_t code;
        std::vector<int> answers;  // of the successive boxes
        int result;
        unsigned buttons;
    };
    const Case cases[] = {
        {kPoolErrorNoMemory, {kBoxAnswerRetry}, 1, kBoxAbortRetryIgnore},
        {kPoolErrorNoMemory, {kBoxAnswerIgnore}, 0, kBoxAbortRetryIgnore},
        {kPoolErrorNoMemory, {kConsole}, 1, kBoxAbortRetryIgnore},  // default second button: Retry
        {kPoolErrorBadFixedSize, {kBoxAnswerOk}, 0, kBoxOkCancel},
        {kPoolErrorCeiling, {kBoxAnswerOk}, 0, kBoxOkCancel},
        {kPoolErrorForeign, {kBoxAnswerOk}, 0, kBoxOkCancel},
        {kPoolErrorBadPool, {0, kBoxAnswerOk}, 0, kBoxOkCancel},  // not shown: once more
        {kPoolErrorNoMemory, {0, kBoxAnswerRetry}, 1, kBoxAbortRetryIgnore},
        {99, {kBoxAnswerOk}, 0, kBoxOkCancel},  // shown as code 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", " << c.answers.size() << " answers");
        BoxRecorder::Reset();
        PoolErrorInfo info{c.code, nullptr};
        int result;
        if (c.answers[0] == kConsole) {
            MessageBoxSetHook(nullptr);
            result = PoolDefaultErrorHandler(&info);
            MessageBoxSetHook(&BoxRecorder::Hook);
            EXPECT_EQ(result, c.result);
            continue;
        }
        for (int a : c.answers) BoxRecorder::QueueAnswers({a});
        result = PoolDefaultErrorHandler(&info);
        EXPECT_EQ(result, c.result);
        std::vector<RecordedBox> boxes = BoxRecorder::Boxes();
        ASSERT_EQ(boxes.size(), c.answers.size());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const unsigned style = boxes[i].style;
            EXPECT_EQ(style & kBoxButtonMask, c.buttons);
            EXPECT_NE(style & kBoxIconStop, 0u);
            EXPECT_NE(style & kBoxDefaultSecond, 0u);
            if (i == 0) {
                EXPECT_NE(style & kBoxTaskModal, 0u);
            }
            if (i == 1) {
                EXPECT_NE(style & kBoxSystemModal, 0u);
            }
        }
        if (c.code >= 3 && c.code <= 14) {
            EXPECT_NE(boxes[0].text.find(PoolErrorText(c.code)), std::string::npos);
        }
        if (c.code == 99) {
            EXPECT_NE(boxes[0].text.find(PoolErrorText(1)), std::string::npos);
        }
        EXPECT_EQ(ErrorRecorder::Codes(), Codes{});
    }
}

void DefaultHandlerWithAnswer(std::uint32_t code, int answer) {
    if (answer)
        MessageBoxSetHook([](const char*, const char*, unsigned style) {
            return (style & kBoxButtonMask) == kBoxAbortRetryIgnore ? kBoxAnswerAbort : kBoxAnswerCancel;
        });
    else
        MessageBoxSetHook(nullptr);  // the console form takes the default button
    PoolErrorInfo info{code, nullptr};
    PoolDefaultErrorHandler(&info);
    std::fprintf(stderr, "the handler returned\n");
    std::_Exit(0);
}

TEST_F(PoolTest, DefaultHandlerCancelAndAbortEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Console: codes 3 to 14 default to Cancel.
    EXPECT_EXIT(DefaultHandlerWithAnswer(kPoolErrorBadFixedSize, 0), testing::ExitedWithCode(3), "");
    EXPECT_EXIT(DefaultHandlerWithAnswer(kPoolErrorForeign, 0), testing::ExitedWithCode(3), "");
    // Cancel and Abort pressed.
    EXPECT_EXIT(DefaultHandlerWithAnswer(kPoolErrorCeiling, 1), testing::ExitedWithCode(3), "");
    EXPECT_EXIT(DefaultHandlerWithAnswer(kPoolErrorNoMemory, 1), testing::ExitedWithCode(3), "");
}

// ---------------------------------------------------------------------------------------------------------
// Starting and stopping the allocator. The last stop destroys every pool, so these run in a child.

[[noreturn]] void Finish(int code, const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::_Exit(code);
}

void StopDestroysPoolsMadeBeforeStart() {
    Pool* pool = PoolCreate(16, 0, 0);
    if (!pool || !PoolAlloc(pool, 100, 0)) Finish(10, "pool not made");
    PoolAllocatorStart();  // pools exist: the count becomes 2
    PoolAllocatorStop();
    if (PoolInfo(pool) != 4096 + 0x4000) Finish(11, "first stop destroyed the pool");
    ErrorRecorder::Clear();
    PoolAllocatorStop();
    if (PoolInfo(pool) != -1) Finish(12, "last stop left the pool alive");
    if (ErrorRecorder::Codes() != Codes{kPoolErrorBadPool}) Finish(13, "no error 10 for the destroyed pool");
    Pool* again = PoolCreate(16, 0, 0);  // the allocator can be used again
    if (!again || !PoolAlloc(again, 100, 0) || PoolDestroy(again) != 1) Finish(14, "no pool after stop");
    Finish(0, "stopped");
}

void StopDestroysPoolsMadeAfterStart() {
    PoolAllocatorStart();  // no pools yet: the count becomes 1
    Pool* a = PoolCreate(16, 0, 0);
    Pool* b = PoolCreate(0, 0, kPoolSerialized);
    if (!a || !b || !PoolAlloc(a, 5000, 0) || !PoolAllocFixed(a)) Finish(10, "pools not made");
    const std::size_t regions = MemRegionCount();
    PoolAllocatorStop();
    if (PoolInfo(a) != -1 || PoolInfo(b) != -1) Finish(12, "stop left a pool alive");
    if (MemRegionCount() + 4 > regions) Finish(13, "the pools' regions were not released");
    PoolQueryRecord rec{};
    if (PoolFirst(&rec) == 1 && (rec.pool == a || rec.pool == b))
        Finish(14, "a destroyed pool is still listed");
    Finish(0, "stopped");
}

TEST_F(PoolTest, AllocatorStopDestroysEveryPool) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(PoolVersion(), kPoolVersion);
    EXPECT_EXIT(StopDestroysPoolsMadeBeforeStart(), testing::ExitedWithCode(0), "stopped");
    EXPECT_EXIT(StopDestroysPoolsMadeAfterStart(), testing::ExitedWithCode(0), "stopped");
}

}  // namespace
}  // namespace drafter::pooltest
