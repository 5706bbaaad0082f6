// Memory front functions: the spare bytes of the default-pool calls, resizing, the retry loop, the
// never-null calls and the out-of-memory report, owned strings, the default pool's settings, and the
// ObjectPool with tracked blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "pool_test_support.h"

namespace drafter {
namespace {

using pooltest::ErrorRecorder;
using pooltest::VariableUsable;

// A request no pool can meet: the pool reports error 2 at once, without retrying.
constexpr std::size_t kHugeRequest = std::size_t(1) << 50;

// Installs the recording pool error handler (answering 0) and clears the retry handler and callback.
class MemTest : public pooltest::PoolTest {
protected:
    // The base fixture is set up first, so its recording error handler is in place before the
    // retry hooks are touched. Each setter returns the value it replaces, and that value is kept
    // for TearDown. The "threadsafe" style starts the test binary afresh for a death test instead
    // of going on in a plain fork, which matters in a process that may have other threads.
    void SetUp() override {
        PoolTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        previousRetry_ = MemSetRetryHandler(nullptr);
        previousCallback_ = MemSetFailureCallback(nullptr);
    }
    // Undoes SetUp in reverse: the hooks go back first, the base fixture last. The hooks are
    // process-wide, so one left installed would change how later tests fail.
    void TearDown() override {
        MemSetRetryHandler(previousRetry_);
        MemSetFailureCallback(previousCallback_);
        PoolTest::TearDown();
    }

    MemRetryHandler previousRetry_ = nullptr;
    MemFailureCallback previousCallback_ = nullptr;
};

// Answers true for n = 0, since the loop then reads nothing. The caller must own at least n
// readable bytes at p.
bool AllZero(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Blocks of the default pool

// The default pool hands out 16-byte fixed blocks, so the 2 spare bytes decide the kind of block: a call
// that adds them moves from a fixed block to a variable one two bytes earlier than one that does not.
TEST_F(MemTest, FrontCallsAddTwoSpareBytesWhereTheyShould) {
    // One row is one front call; the wrapped lambda delays the allocation until the loop runs it,
    // so a failure is traced to its own row.
    struct Case {
        const char* call;
        std::function<void*()> alloc;
        std::ptrdiff_t poolSize;  // the pool's usable size of the block
    };
    // The rows sit on both sides of the 16-byte limit. MemAlloc(14) asks for 14 + 2 = 16 and still
    // fits a fixed block, while MemAlloc(15) asks for 17 and does not. MemAllocElements(3, 5) is
    // 15 bytes and so also 17. MemAllocObject adds nothing: 16 stays fixed and 17 is the first
    // variable size.
    const Case cases[] = {
        {"MemAlloc(0)", [] { return MemAlloc(0); }, 16},
        {"MemAlloc(14)", [] { return MemAlloc(14); }, 16},
        {"MemAlloc(15)", [] { return MemAlloc(15); }, static_cast<std::ptrdiff_t>(VariableUsable(17))},
        {"MemAlloc(100)", [] { return MemAlloc(100); }, static_cast<std::ptrdiff_t>(VariableUsable(102))},
        {"MemAllocElements(1, 14)", [] { return MemAllocElements(1, 14); }, 16},
        {"MemAllocElements(3, 5)", [] { return MemAllocElements(3, 5); },
         static_cast<std::ptrdiff_t>(VariableUsable(17))},
        {"MemAllocObject(0)", [] { return MemAllocObject(0); }, 16},
        {"MemAllocObject(16)", [] { return MemAllocObject(16); }, 16},
        {"MemAllocObject(17)", [] { return MemAllocObject(17); },
         static_cast<std::ptrdiff_t>(VariableUsable(17))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        void* block = c.alloc();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(PoolBlockSize(block), c.poolSize);
        // MemBlockSize takes the two spare bytes off whichever call made the block. A 16-byte
        // fixed block thus reads as 14 even when it came from MemAllocObject, which never added
        // them.
        EXPECT_EQ(MemBlockSize(block), c.poolSize - 2);
        EXPECT_EQ(MemFree(block), 1);
    }
    // Also shows that the two zero-byte rows reach the pool without raising an error.
    EXPECT_TRUE(ErrorRecorder::Codes().empty());
}

TEST_F(MemTest, ElementsAreZeroFilled) {
    // Dirty a block first so that a reused block would show old bytes.
    auto* dirty = static_cast<unsigned char*>(MemAlloc(300));
    ASSERT_NE(dirty, nullptr);
    // The fill covers all 300 bytes, the same count as the 30 * 10 requested below, so a block
    // handed out again would show 0xAB if it were not cleared.
    std::memset(dirty, 0xAB, 300);
    MemFree(dirty);
    void* block = MemAllocElements(30, 10);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllZero(block, 300));
    MemFree(block);
}

// None of these sizes can be computed or rounded up without wrapping: SIZE_MAX + 2 would become 1
// and SIZE_MAX - 1 + 2 would become 0. A wrapped size would be met with a tiny block, so the calls
// must answer null and report a shortage instead.
TEST_F(MemTest, OverflowingRequestsFailAsShortages) {
    EXPECT_EQ(MemAllocElements(SIZE_MAX / 2, 3), nullptr);
    EXPECT_EQ(MemAlloc(SIZE_MAX), nullptr);
    EXPECT_EQ(MemAlloc(SIZE_MAX - 1), nullptr);
    // One report per call. SetUp cleared the retry hooks, so no request is tried twice.
    EXPECT_EQ(ErrorRecorder::CountOf(kPoolErrorNoMemory), 3u);
}

TEST_F(MemTest, ResizeKeepsContentsAndAddsSpareBytes) {
    auto* block = static_cast<unsigned char*>(MemResize(nullptr, 40));  // as MemAlloc(40)
    ASSERT_NE(block, nullptr);
    // The two spare bytes are added on this path too: 40 becomes 42.
    EXPECT_EQ(PoolBlockSize(block), static_cast<std::ptrdiff_t>(VariableUsable(42)));
    pooltest::Fill(block, 40, 7);

    // From here the old pointer must not be used, because the contents may have moved to another
    // block.
    auto* grown = static_cast<unsigned char*>(MemResize(block, 6000));  // past the large-block threshold
    ASSERT_NE(grown, nullptr);
    EXPECT_GE(MemBlockSize(grown), 6000);
    // An answer equal to the checked length means that no byte differed. Only the 40 bytes filled
    // earlier have defined contents; the rest of the grown block is not looked at.
    EXPECT_EQ(pooltest::FirstPatternMismatch(grown, 40, 7), 40u);

    Pool* pool = DefaultPool();
    // The default pool is shared by the whole process and may hold other blocks, so the test
    // compares the count before and after instead of expecting a fixed number.
    std::ptrdiff_t live = PoolCount(pool);
    EXPECT_EQ(MemResize(grown, 0), nullptr);  // frees
    EXPECT_EQ(PoolCount(pool), live - 1);
    EXPECT_TRUE(ErrorRecorder::Codes().empty());
}

TEST_F(MemTest, ResizeInPlaceStaysOrFails) {
    auto* block = static_cast<unsigned char*>(MemAlloc(200));
    ASSERT_NE(block, nullptr);
    pooltest::Fill(block, 200, 3);
    // Shrinking in place must answer the very same address, since the caller may hold other
    // pointers to it.
    EXPECT_EQ(MemResizeInPlace(block, 100), block);
    EXPECT_GE(MemBlockSize(block), 100);
    // The usable size has to fall below that of the first request, 200 + 2 bytes. This proves that
    // the tail was really given up and that the call did not just answer the old block.
    EXPECT_LT(PoolBlockSize(block), static_cast<std::ptrdiff_t>(VariableUsable(202)));
    EXPECT_EQ(pooltest::FirstPatternMismatch(block, 100, 3), 100u);
    // A variable block cannot become a large one where it lies: error 5, and the block is unchanged.
    EXPECT_EQ(MemResizeInPlace(block, 20000), nullptr);
    // Comparing the whole list also proves that the failure was reported once and that nothing
    // before it raised an error.
    EXPECT_EQ(ErrorRecorder::Codes(), std::vector<std::uint32_t>{kPoolErrorResize});
    EXPECT_EQ(pooltest::FirstPatternMismatch(block, 100, 3), 100u);
    // MemResize treats a null block as a new allocation; the in-place call has nothing to resize
    // and answers null.
    EXPECT_EQ(MemResizeInPlace(nullptr, 10), nullptr);
    MemFree(block);
}

// Null is an accepted argument for the free calls: they answer 0 and report nothing. An address
// outside the pools is an error, so the two are checked apart, with the error list read in
// between.
TEST_F(MemTest, FreeAndSizeOfNullOrForeignAddresses) {
    EXPECT_EQ(MemFree(nullptr), 0);
    EXPECT_EQ(MemFreeObject(nullptr), 0);
    EXPECT_TRUE(ErrorRecorder::Codes().empty());
    // A stack variable has a valid address that belongs to no pool. The size call answers -1,
    // which cannot be mistaken for a real size, and reports the foreign address.
    int local = 0;
    EXPECT_EQ(MemBlockSize(&local), -1);
    EXPECT_EQ(ErrorRecorder::Codes(), std::vector<std::uint32_t>{kPoolErrorForeign});
    EXPECT_EQ(MemShrink(), 0);
}

TEST_F(MemTest, FreeAndNullClearsTheOwner) {
    // Two different nulls are tried: first there is no owner variable at all, then there is an
    // owner that holds null. Both answer 0.
    EXPECT_EQ(MemFreeAndNull(static_cast<void**>(nullptr)), 0);
    char* owner = nullptr;
    EXPECT_EQ(MemFreeAndNull(&owner), 0);
    owner = static_cast<char*>(MemAlloc(10));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(MemFreeAndNull(&owner), 1);
    // Clearing the owner is what makes a second MemFreeAndNull on it harmless, as it then meets
    // the null case above.
    EXPECT_EQ(owner, nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// The retry loop

int g_retryCalls = 0;
int g_retryAnswers = 0;  // nonzero answers left before the handler gives up
// The size passed to the latest call, to show that the handler is told the size of the failed
// request.
std::size_t g_retrySize = 0;
// Counts down g_retryAnswers: 1 asks for another try, 0 gives up. With 1 answer left, the first
// call returns 1 and the second returns 0. The counter goes below zero at the end, so a test must
// set it again before the next use.
int RetryHandler(std::size_t n) {
    ++g_retryCalls;
    g_retrySize = n;
    return g_retryAnswers-- > 0 ? 1 : 0;
}

// The hooks are plain function pointers and cannot capture, so their counts live in globals that
// the tests reset themselves.
int g_callbackCalls = 0;
// Does nothing but count. Returning at all is what lets the allocation be tried again, so the
// caller must arrange for it to succeed in the end.
void FailureCallback() {
    ++g_callbackCalls;
}

TEST_F(MemTest, RetryHandlerDecidesHowOftenToRetry) {
    // DefaultPoolInit makes the pool if there is none yet, so this test does not depend on an
    // earlier allocation.
    Pool* pool = DefaultPoolInit();
    ASSERT_NE(pool, nullptr);
    MemSetRetryHandler(RetryHandler);
    MemSetFailureCallback(FailureCallback);  // never reached while a retry handler is installed
    for (int answers : {0, 1, 3}) {
        SCOPED_TRACE(answers);
        g_retryCalls = 0;
        g_callbackCalls = 0;
        g_retryAnswers = answers;
        ErrorRecorder::Clear();
        EXPECT_EQ(MemAllocWithHandler(kHugeRequest, 0, pool), nullptr);
        // The handler is asked after each failed try, including the one it gives up on. With 3
        // answers, calls one to three say retry and the fourth says stop, which makes 4 calls.
        EXPECT_EQ(g_retryCalls, answers + 1);
        EXPECT_EQ(g_retrySize, kHugeRequest);
        // Each try reaches the pool and is reported there, so the error count equals the number of
        // tries: 1, 2 and 4 for the three rows.
        EXPECT_EQ(ErrorRecorder::CountOf(kPoolErrorNoMemory), static_cast<std::size_t>(answers + 1));
        // With both hooks installed the retry handler alone decides; its final 0 does not hand the
        // request on to the callback.
        EXPECT_EQ(g_callbackCalls, 0);
    }
}

TEST_F(MemTest, WithoutHandlersOneFailureGivesUp) {
    // SetUp has cleared both hooks, so these two calls try once each and give up, which accounts
    // for the count of 2.
    EXPECT_EQ(MemAllocWithHandler(kHugeRequest, 0, DefaultPoolInit()), nullptr);
    EXPECT_EQ(MemAllocObject(kHugeRequest), nullptr);
    EXPECT_EQ(ErrorRecorder::CountOf(kPoolErrorNoMemory), 2u);
    // Without a pool there is nothing to try; the handler still has its say.
    g_retryCalls = 0;
    g_retryAnswers = 0;
    MemSetRetryHandler(RetryHandler);
    // Ten bytes could easily be met, so the null answer comes from the missing pool alone. The
    // handler is asked once and, with no answers left, ends the loop.
    EXPECT_EQ(MemAllocWithHandler(10, 0, nullptr), nullptr);
    EXPECT_EQ(g_retryCalls, 1);
}

TEST_F(MemTest, FailureCallbackAloneRetriesUntilSuccess) {
    // A pool of its own is used so that the injected region failures do not meet the memory the
    // default pool already holds.
    pooltest::PoolHolder pool(PoolCreateDefault(0));
    ASSERT_NE(pool, nullptr);
    g_callbackCalls = 0;
    // With no retry handler the callback keeps the loop going without limit. It ends here because
    // the number of injected failures is finite.
    MemSetFailureCallback(FailureCallback);
    // A large block needs a region of its own; the next three region creations fail.
    MemRegionInjectFailures(3, 0);
    // Tries one to three each lose a region creation and call the callback. The fourth gets its
    // region, so the callback count is exactly 3.
    void* block = MemAllocWithHandler(100000, 0, pool.get());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(g_callbackCalls, 3);
    EXPECT_GE(PoolBlockSize(block), 100000);
    PoolFreeBlock(block);
}

TEST_F(MemTest, ZeroBytesCountAsOneAndSettersReturnThePrevious) {
    void* block = MemAllocWithHandler(0, 0, DefaultPoolInit());
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(ErrorRecorder::Codes().empty());  // no zero-size error from the pool
    MemFree(block);
    // SetUp left both hooks null, hence the null from the first setter. The second call then gives
    // back the handler just installed and leaves the hook clear again.
    EXPECT_EQ(MemSetRetryHandler(RetryHandler), nullptr);
    EXPECT_EQ(MemSetRetryHandler(nullptr), &RetryHandler);
    EXPECT_EQ(MemSetFailureCallback(FailureCallback), nullptr);
    EXPECT_EQ(MemSetFailureCallback(nullptr), &FailureCallback);
}

// ---------------------------------------------------------------------------------------------------------
// Never-null allocations and the out-of-memory report

TEST_F(MemTest, ZeroedBlocksAreZeroOverTheirSize) {
    // The sizes cover different kinds of block: 0 and 1 are the smallest, 14 is the last that fits
    // a fixed block with its spare bytes, 300 is variable and 9000 is past the large-block
    // threshold.
    for (std::size_t n :
         {std::size_t(0), std::size_t(1), std::size_t(14), std::size_t(300), std::size_t(9000)}) {
        SCOPED_TRACE(n);
        // A request for 0 bytes still gives a real block, so one byte is dirtied and checked for
        // it.
        std::size_t want = n ? n : 1;
        auto* dirty = static_cast<unsigned char*>(MemAlloc(want));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xCD, want);
        // Freed just before the zeroed request of the same size, so that its dirty bytes are there
        // to be handed out again.
        MemFree(dirty);
        void* block = MemAllocZeroed(n);
        ASSERT_NE(block, nullptr);
        EXPECT_GE(MemBlockSize(block), static_cast<std::ptrdiff_t>(want));
        EXPECT_TRUE(AllZero(block, want));
        MemFree(block);
    }
    void* array = MemAllocZeroedArray(7, 13);
    ASSERT_NE(array, nullptr);
    // 7 * 13 = 91 bytes; the clearing has to cover the product, not just one element.
    EXPECT_GE(MemBlockSize(array), 91);
    EXPECT_TRUE(AllZero(array, 91));
    MemFree(array);
}

// Answers for a single group and item. A report that asked for any other pair would get null and
// print the built-in words, and the expected text would not match.
const char* TestMessages(int group, int item) {
    return group == 221 && item == 1 ? "Memory exhausted" : nullptr;
}
// Stands for a table that is installed but lacks the text, which must lead back to the built-in
// wording.
const char* NoMessages(int, int) {
    return nullptr;
}

// Shows the exact message of the report between brackets on standard error.
void EchoReport(const char*, const char* message) {
    // The death test searches for its expression anywhere in the output, so the brackets pin both
    // ends of the message: "[Out of memory]" does not match a report with a byte count after it.
    std::fprintf(stderr, "[%s]\n", message);
}

TEST_F(MemTest, OutOfMemoryReportEndsTheProgram) {
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* report;  // the message, as a regular expression
    };
    // OutOfMemoryUnits counts in units of 16 bytes, so 5 gives 80. The zeroed row prints 1 << 50
    // in full. In the array row SIZE_MAX / 2 * 4 overflows, and the report gives SIZE_MAX instead
    // of a wrapped product. A size of 0 leaves out the byte count.
    const Case cases[] = {
        {"size", [] { OutOfMemory(1234); }, "\\[Out of memory \\(1234 bytes\\)\\]"},
        {"no size", [] { OutOfMemory(0); }, "\\[Out of memory\\]"},
        {"units", [] { OutOfMemoryUnits(5); }, "\\[Out of memory \\(80 bytes\\)\\]"},
        {"zeroed", [] { MemAllocZeroed(kHugeRequest); }, "\\[Out of memory \\(1125899906842624 bytes\\)\\]"},
        {"array", [] { MemAllocZeroedArray(SIZE_MAX / 2, 4); },
         "\\[Out of memory \\(18446744073709551615 bytes\\)\\]"},
        {"message file",
         [] {
             // Set inside the lambda, and so in the child process alone; the lookup of the test
             // process stays as it was.
             MemSetMessageLookup(TestMessages);
             OutOfMemory(77);
         },
         "\\[Memory exhausted \\(77 bytes\\)\\]"},
        {"message file, no size",
         [] {
             MemSetMessageLookup(TestMessages);
             OutOfMemory(0);
         },
         "\\[Memory exhausted\\]"},
        {"message table without the text",
         [] {
             MemSetMessageLookup(NoMessages);
             OutOfMemory(77);
         },
         "\\[Out of memory \\(77 bytes\\)\\]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The child must leave with code 1 and print the report. The reporter is also installed in
        // the child, so it needs no restoring.
        EXPECT_EXIT(
            {
                FatalReporterSet(EchoReport);
                c.call();
            },
            testing::ExitedWithCode(1), c.report);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Owned strings

TEST_F(MemTest, StrDupIntoReusesBlocksWithinSixteenBytes) {
    // The lengths leave out the terminator; the block sizes L and L2 in the rule below count it.
    struct Case {
        std::size_t oldLength;  // length of the text the owner holds
        std::size_t newLength;
        bool reused;
    };
    // L = new length + 1, L2 = old length + 1; reused when L <= L2 <= L + 16.
    const Case cases[] = {
        {20, 10, true},   // L 11, L2 21
        {40, 10, false},  // L2 > L + 16
        {5, 10, false},   // L2 < L
        {10, 10, true},   // same length
        {26, 10, true},   // L2 = L + 16
        {27, 10, false},  // L2 = L + 17
        {0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldLength << " -> " << c.newLength);
        std::string oldText(c.oldLength, 'o');
        std::string newText(c.newLength, 'n');
        char* owner = nullptr;
        char* first = StrDupInto(oldText.c_str(), &owner);
        // The call both stores the new pointer in the owner and returns it, and the two must
        // agree.
        ASSERT_EQ(first, owner);
        ASSERT_STREQ(owner, oldText.c_str());
        char* second = StrDupInto(newText.c_str(), &owner);
        EXPECT_EQ(second, owner);
        EXPECT_STREQ(owner, newText.c_str());
        // Compares addresses only. After a replacement the first pointer no longer refers to a
        // live block and must not be read.
        EXPECT_EQ(second == first, c.reused);
        MemFree(owner);
    }
    EXPECT_TRUE(ErrorRecorder::Codes().empty());  // every replaced block was freed exactly once
}

TEST_F(MemTest, StrDupIntoNullTextsOwnersAndOverlap) {
    // With no owner to store into, the returned pointer is the sole reference, and the caller has
    // to free it.
    char* owner = StrDupInto("drawing", nullptr);  // without an owner: a fresh copy
    ASSERT_NE(owner, nullptr);
    EXPECT_STREQ(owner, "drawing");
    // A null text means that the owner should hold nothing, so the old block is freed and the
    // owner cleared, without an error.
    EXPECT_EQ(StrDupInto(nullptr, &owner), nullptr);  // frees and clears
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(StrDupInto(nullptr, nullptr), nullptr);

    // A text that lies inside the owned block, both when the block is kept and when it is replaced.
    owner = StrDupInto("0123456789abcdefghijklmnopqrstuvwxyz0123", nullptr);
    char* kept = owner;
    // The tail from offset 16 has 24 characters. L2 = 41 is exactly L + 16, the last size that is
    // kept. Source and target overlap in one block, so the copy has to cope with that.
    EXPECT_EQ(StrDupInto(owner + 16, &owner), kept);  // L 25, L2 41: kept
    EXPECT_STREQ(owner, "ghijklmnopqrstuvwxyz0123");
    // Three characters are left, and 25 is more than 4 + 16, so a new block is taken. The text
    // lies in the old block, which means it must be copied before that block is freed.
    EXPECT_NE(StrDupInto(owner + 21, &owner), kept);  // L 4, L2 25: replaced
    EXPECT_STREQ(owner, "123");
    MemFree(owner);
    EXPECT_TRUE(ErrorRecorder::Codes().empty());
}

// ---------------------------------------------------------------------------------------------------------
// The default pool's creation and settings, in a fresh process so that no other block of the default
// pool is affected.

TEST_F(MemTest, DefaultPoolIsMadeOnceWithItsSettings) {
    // Settings are applied when the pool is made, so the old pool is destroyed before they change.
    // Eight threads then race to create it and must all get one pool. A 40-byte object fits the
    // 48-byte fixed blocks. Once the defaults are back, the next MemAlloc makes a pool with
    // 16-byte blocks again.
    EXPECT_EXIT(
        {
            int failures = 0;
            auto check = [&failures](bool ok, const char* what) {
                // Assertion results in the child do not reach the parent test. Failures are
                // therefore printed and counted, and the count becomes the exit code, which must
                // be 0.
                if (!ok) {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++failures;
                }
            };
            DefaultPoolDestroy();
            check(DefaultPoolDestroy() == 0, "destroying no pool gives 0");
            check(DefaultPool() == nullptr, "no pool after destroy");
            g_defaultPoolSettings.fixedSize = 48;
            g_defaultPoolSettings.pageSize = 0x8000;
            std::vector<Pool*> seen(8);
            std::vector<std::thread> threads;
            for (std::size_t i = 0; i < seen.size(); ++i)
                threads.emplace_back([&seen, i] { seen[i] = DefaultPoolInit(); });
            for (std::thread& t : threads) t.join();
            for (Pool* p : seen) check(p != nullptr && p == seen[0], "every thread gets the same pool");
            PoolQueryRecord record{};
            PoolQuery(seen[0], &record);
            check(record.fixedSize == 48, "fixed size applied");
            check(record.pageSize == 0x8000, "page size applied");
            void* block = MemAllocObject(40);
            check(PoolBlockSize(block) == 48, "object block is a fixed block");
            MemFree(block);
            check(DefaultPoolDestroy() == 1, "destroy answers PoolDestroy");
            g_defaultPoolSettings = DefaultPoolSettings{};
            block = MemAlloc(1);
            check(block != nullptr && DefaultPool() != nullptr, "made again on the next allocation");
            record = PoolQueryRecord{};
            PoolQuery(DefaultPool(), &record);
            check(record.fixedSize == 16, "default fixed size");
            std::exit(failures);
        },
        testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------------------------------------
// The ObjectPool and tracked blocks

std::vector<std::size_t> g_trimRequests;
// Keeps the sizes in call order, so a test can check both how often a trim was asked for and with
// what amount.
void RecordTrim(std::size_t n) {
    g_trimRequests.push_back(n);
}

// Gives each test a fresh pool as the ObjectPool, so block counts and committed bytes start from a
// known state and are not mixed with those of the default pool.
class MemObjectPoolTest : public MemTest {
protected:
    void SetUp() override {
        MemTest::SetUp();
        pool_.reset(PoolCreateDefault(0));
        ASSERT_NE(pool_, nullptr);
        // The ObjectPool, the trim hook and the paging settings are process-wide. The first two
        // are swapped through setters that return the old value; the settings are copied whole,
        // because tests write their fields directly.
        previousPool_ = ObjectPoolSet(pool_.get());
        previousTrim_ = ObjectPagingTrimHookSet(RecordTrim);
        previousPaging_ = g_objectPaging;
        g_trimRequests.clear();
    }
    // The order matters: the previous ObjectPool is put back before pool_ is released, otherwise
    // the global would for a moment name a destroyed pool. The base fixture goes last.
    void TearDown() override {
        g_objectPaging = previousPaging_;
        ObjectPagingTrimHookSet(previousTrim_);
        ObjectPoolSet(previousPool_);
        pool_.reset();
        MemTest::TearDown();
    }

    // Bytes the test's pool has committed, made unsigned so that they can be compared with the
    // share and base settings.
    std::size_t Committed() { return static_cast<std::size_t>(PoolInfo(pool_.get())); }

    pooltest::PoolHolder pool_;
    Pool* previousPool_ = nullptr;
    ObjectPagingTrimHook previousTrim_ = nullptr;
    ObjectPagingSettings previousPaging_;
};

TEST_F(MemObjectPoolTest, PrivateBlocksComeFromTheObjectPoolWithoutSpareBytes) {
    // 16 bytes is the telling size: with two spare bytes added it would be 18 and no longer fit a
    // fixed block.
    void* fixed = MemAllocPrivate(16);
    void* variable = MemAllocPrivatePool(17);
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(PoolBlockSize(fixed), 16);
    EXPECT_EQ(PoolBlockSize(variable), static_cast<std::ptrdiff_t>(VariableUsable(17)));
    EXPECT_EQ(PoolCount(pool_.get()), 2);
    // MemFree is given no pool, yet the count of the test's own pool falls to 0, so the owner is
    // found from the block itself.
    EXPECT_EQ(MemFree(fixed), 1);
    EXPECT_EQ(MemFree(variable), 1);
    EXPECT_EQ(PoolCount(pool_.get()), 0);

    // The fixture still holds the pool in pool_, and TearDown installs the earlier ObjectPool
    // whatever the test leaves here.
    ObjectPoolSet(nullptr);
    EXPECT_EQ(MemAllocPrivate(16), nullptr);  // no ObjectPool yet: null, and no error
    EXPECT_TRUE(ErrorRecorder::Codes().empty());
}

TEST_F(MemObjectPoolTest, TrackedBlocksWithoutPaging) {
    g_objectPaging.enabled = false;
    void* block = MemAllocTracked(24);
    ASSERT_NE(block, nullptr);
    // The usable size is that of a plain 24-byte request, so with paging off no header is placed
    // in front.
    EXPECT_EQ(PoolBlockSize(block), static_cast<std::ptrdiff_t>(VariableUsable(24)));  // the block itself
    EXPECT_EQ(PoolCount(pool_.get()), 1);
    EXPECT_EQ(MemFreeTracked(block), 1);
    EXPECT_EQ(PoolCount(pool_.get()), 0);
    EXPECT_EQ(MemFreeTracked(nullptr), 0);
    EXPECT_TRUE(g_trimRequests.empty());
    EXPECT_TRUE(ErrorRecorder::Codes().empty());
}

TEST_F(MemObjectPoolTest, TrackedBlocksWithPagingCarryTheHeader) {
    g_objectPaging.enabled = true;
    // The largest possible share keeps the heap from ever counting as over it, so trimming plays
    // no part in this test.
    g_objectPaging.heapShare = SIZE_MAX;
    auto* block = static_cast<unsigned char*>(MemAllocTracked(40));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u);
    // The caller's pointer lies just past the header; stepping back gives the address that the
    // pool knows.
    unsigned char* start = block - kMemTrackedHeaderSize;
    EXPECT_EQ(PoolBlockSize(start), static_cast<std::ptrdiff_t>(VariableUsable(40 + kMemTrackedHeaderSize)));
    // An empty paging header: every byte 0 but the location word, which is all ones.
    for (std::size_t i = 0; i < kMemTrackedHeaderSize; ++i) {
        // True for the bytes of one pointer-sized word at the location offset; these must read
        // 0xFF and the others 0.
        const bool location = i >= kMemTrackedHeaderLocationOffset &&
                              i < kMemTrackedHeaderLocationOffset + sizeof(std::uintptr_t);
        EXPECT_EQ(start[i], location ? 0xFF : 0x00) << i;
    }
    // The free call takes the caller's pointer, not the start of the pool block. The pool count of
    // 0 proves that it stepped back over the header itself.
    EXPECT_EQ(MemFreeTracked(block), 1);
    EXPECT_EQ(PoolCount(pool_.get()), 0);
    EXPECT_TRUE(ErrorRecorder::Codes().empty());
}

TEST_F(MemObjectPoolTest, TrimIsAskedOnlyWhenTheHeapIsOverItsShareAndAboveTheBase) {
    // Held through all the rows so that the heap has committed bytes to measure, and so that
    // freeing a tracked block does not leave the pool empty.
    void* warm = MemAllocPrivate(100);  // some committed bytes
    ASSERT_NE(warm, nullptr);
    const std::size_t committed = Committed();
    ASSERT_GT(committed, 0u);
    struct Case {
        const char* name;
        std::size_t share;
        std::size_t base;
        std::size_t request;
        bool trims;
    };
    // A trim needs both committed + request > share and committed > base. With a share of
    // committed + 100, a request of 100 lands exactly on it and passes, while 101 is over. With
    // half the share, a base equal to committed holds the trim back and a base one lower lets it
    // through.
    const Case cases[] = {
        {"within the share", committed + 100, 0, 50, false},
        {"exactly at the share", committed + 100, 0, 100, false},
        {"over the share", committed + 100, 0, 101, true},
        {"already over", committed / 2, 0, 8, true},
        {"over, at the base", committed / 2, committed, 8, false},
        {"over, above the base", committed / 2, committed - 1, 8, true},
    };
    g_objectPaging.enabled = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_trimRequests.clear();
        g_objectPaging.heapShare = c.share;
        g_objectPaging.base = c.base;
        void* block = MemAllocTracked(c.request);
        ASSERT_NE(block, nullptr);
        // The hook is told the caller's size, without the header, and is called at most once per
        // request.
        EXPECT_EQ(g_trimRequests, c.trims ? std::vector<std::size_t>{c.request} : std::vector<std::size_t>{});
        MemFreeTracked(block);
        // The rows are built from the first reading, so a heap that had grown would make the later
        // ones meaningless; the test stops instead.
        ASSERT_EQ(Committed(), committed);  // the next case sees the same heap
    }
    MemFree(warm);
}

}  // namespace
}  // namespace drafter
