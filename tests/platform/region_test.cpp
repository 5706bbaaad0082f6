// Tests of the virtual-memory region layer: alignment, commit rounding, the size cap, zero fill, growth and
// shrinking inside the reservation, moves, address lookups, the lock-free base index, fault injection and
// the registry under concurrent use.
#include "platform/region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace drafter {
namespace {

constexpr std::size_t k64K = kRegionGranularity;
constexpr std::size_t k4K = kRegionCommitUnit;
constexpr std::uintptr_t k2To48 = std::uintptr_t(1) << 48;

std::uintptr_t Addr(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}
void* Ptr(std::uintptr_t a) {
    return reinterpret_cast<void*>(a);
}
unsigned char* Bytes(void* p) {
    return static_cast<unsigned char*>(p);
}

// A position-dependent pattern, so that a copy from the wrong offset shows.
unsigned char PatternByte(std::size_t i, unsigned seed) {
    return static_cast<unsigned char>((i * 31 + seed) | 1);
}

void FillPattern(void* p, std::size_t n, unsigned seed) {
    for (std::size_t i = 0; i < n; ++i) Bytes(p)[i] = PatternByte(i, seed);
}

bool HasPattern(const void* p, std::size_t n, unsigned seed) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != PatternByte(i, seed)) return false;
    return true;
}

bool AllZero(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

// True when `address` is the base of a region according to the registry (the slow, locked path).
bool RegistryHasBase(const void* address) {
    MemRegionInfo info{};
    return MemRegionFind(address, &info) && info.base == address;
}

// True when `address` lies in the region based at `base`.
bool InRegion(const void* address, const void* base) {
    MemRegionInfo info{};
    return MemRegionFind(address, &info) && info.base == base;
}

// Small xorshift generator, fixed seeds: the same addresses and sizes on every run.
struct XorShift {
    std::uint64_t state;
    std::uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Releases what a test made and clears any fault injection it left behind.
class RegionTest : public testing::Test {
protected:
    void TearDown() override {
        MemRegionInjectFailures(0, 0);
        for (void* p : made_)
            if (MemRegionIsBase(p)) MemRegionRelease(p);
    }
    void* Create(std::size_t size, unsigned flags = 0) { return Keep(MemRegionCreate(size, flags)); }
    void* Keep(void* p) {
        if (p) made_.insert(p);
        return p;
    }

private:
    std::set<void*> made_;
};

struct CreateCase {
    std::size_t size;
    unsigned flags;
    std::size_t committed;
    std::size_t reserved;
};

const CreateCase kCreateCases[] = {
    {1, 0, 0x1000, 0x10000},
    {0x1000, 0, 0x1000, 0x10000},
    {0x1001, 0, 0x2000, 0x10000},
    {0xFFFF, 0, 0x10000, 0x10000},
    {0x10000, 0, 0x10000, 0x10000},
    {0x10001, 0, 0x11000, 0x20000},
    {0x25000, 0, 0x25000, 0x30000},
    {0x12345, kRegionZeroFill | 0x8000, 0x13000, 0x20000},  // unknown bits are ignored
    {0x100, kRegionCapSize, 0x1000, 0x10000},
    {0xFFFF, kRegionCapSize, 0x10000, 0x10000},
    {0x25000, kRegionCapSize, 0x10000, 0x10000},
    {0x12345, kRegionCapSize | kRegionZeroFill, 0x10000, 0x10000},
    {SIZE_MAX, kRegionCapSize, 0x10000, 0x10000},
};

TEST_F(RegionTest, CreateAlignsRoundsCapsAndZeroes) {
    for (const CreateCase& c : kCreateCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "size 0x" << c.size << " flags 0x" << c.flags);
        std::size_t before = MemRegionCount();
        void* p = Create(c.size, c.flags);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Addr(p) % k64K, 0u);
        EXPECT_EQ(MemRegionCount(), before + 1);
        EXPECT_TRUE(MemRegionIsBase(p));
        EXPECT_EQ(MemRegionSize(p), c.committed);
        EXPECT_EQ(MemRegionFirstGranuleCommitted(p), std::min(c.committed, k64K));
        MemRegionInfo info{};
        ASSERT_TRUE(MemRegionFind(p, &info));
        EXPECT_EQ(info.base, p);
        EXPECT_EQ(info.reserved, c.reserved);
        EXPECT_EQ(info.committed, c.committed);
        EXPECT_TRUE(AllZero(p, c.committed));
        // Every committed byte, the last one included, can be written.
        std::memset(p, 0x5A, c.committed);
        EXPECT_EQ(Bytes(p)[c.committed - 1], 0x5A);
        EXPECT_TRUE(MemRegionRelease(p));
        EXPECT_EQ(MemRegionCount(), before);
        EXPECT_FALSE(MemRegionIsBase(p));
        EXPECT_EQ(MemRegionFirstGranuleCommitted(p), 0u);
    }
}

TEST_F(RegionTest, CreateRefusesZeroAndSizesBeyondTheAddressSpace) {
    // The largest sizes would wrap to nothing when rounded to 4 KB or 64 KB.
    const std::size_t sizes[] = {0,
                                 SIZE_MAX,
                                 SIZE_MAX - 1,
                                 SIZE_MAX - 0xFFF,
                                 SIZE_MAX - 0x1000,
                                 SIZE_MAX - 0xFFFF,
                                 SIZE_MAX / 2 + 1,
                                 k2To48};
    std::size_t before = MemRegionCount();
    for (std::size_t size : sizes) {
        SCOPED_TRACE(testing::Message() << std::hex << "size 0x" << size);
        EXPECT_EQ(Create(size, 0), nullptr);
        EXPECT_EQ(Create(size, kRegionZeroFill), nullptr);
    }
    EXPECT_EQ(MemRegionCount(), before);
}

// Committed bytes are real: the page past the committed part faults, before and after a shrink.
TEST_F(RegionTest, BytesPastTheCommittedPartAreInaccessible) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    void* p = Create(0x3000, kRegionZeroFill);
    ASSERT_NE(p, nullptr);
    auto* bytes = static_cast<volatile unsigned char*>(p);
    bytes[0x2FFF] = 1;
    EXPECT_DEATH(bytes[0x3000] = 1, "");
    ASSERT_TRUE(MemRegionResize(p, 0x1000, kRegionZeroFill));
    bytes[0xFFF] = 1;
    EXPECT_DEATH(bytes[0x1000] = 1, "");
    EXPECT_DEATH(bytes[0x2FFF] = 1, "");
}

// Lines of /proc/self/maps: the process's mappings, of which the system allows only so many (about 65,000).
std::size_t MappingCount() {
    std::ifstream maps("/proc/self/maps");
    std::size_t n = 0;
    for (std::string line; std::getline(maps, line);) ++n;
    return n;
}

// The allocator's pages are capped regions: made one after another they join into a few mappings, so that
// a drawing of millions of objects never meets the system's limit on mappings. Shrunk and grown again, a
// capped page reads zero past what it kept.
TEST_F(RegionTest, CappedRegionsMadeInARowShareTheirMappings) {
    constexpr int kPages = 400;
    const std::size_t before = MappingCount();
    std::vector<void*> pages;
    for (int i = 0; i < kPages; ++i) {
        void* p = Create(0x8000, kRegionCapSize | kRegionZeroFill);
        ASSERT_NE(p, nullptr);
        Bytes(p)[0] = 1;
        Bytes(p)[0x7FFF] = 2;
        pages.push_back(p);
    }
    // Two mappings a page (the opened part and the rest) would add 800; the system may place a few apart.
    EXPECT_LT(MappingCount(), before + kPages / 4);

    void* p = pages.back();
    FillPattern(p, 0x8000, 7);
    ASSERT_TRUE(MemRegionResize(p, 0x2000, kRegionCapSize | kRegionZeroFill));
    EXPECT_EQ(MemRegionSize(p), 0x2000u);
    ASSERT_TRUE(MemRegionResize(p, 0x8000, kRegionCapSize | kRegionZeroFill));
    EXPECT_TRUE(HasPattern(p, 0x2000, 7));
    EXPECT_TRUE(AllZero(Bytes(p) + 0x2000, 0x6000));
}

TEST_F(RegionTest, ResizeStaysInPlaceInsideTheReservation) {
    void* p = Create(0x1000, kRegionZeroFill);
    ASSERT_NE(p, nullptr);
    struct Step {
        std::size_t size;
        unsigned flags;
        bool ok;
        std::size_t committed;  // after the step
    };
    const Step steps[] = {
        {0x2800, 0, true, 0x3000},                 // grows, rounded up to 4 KB
        {0x10000, 0, true, 0x10000},               // up to the whole reservation
        {0x10001, 0, false, 0x10000},              // one byte beyond: refused, unchanged
        {0x20000, 0, false, 0x10000},              //
        {0x4000, 0, true, 0x4000},                 // shrinks
        {0x30000, kRegionCapSize, true, 0x10000},  // the cap brings it back inside
        {1, 0, true, 0x1000},                      //
        {SIZE_MAX, 0, false, 0x1000},              // absurd sizes are refused, never wrapped
        {SIZE_MAX - 0x800, 0, false, 0x1000},      //
        {SIZE_MAX - 0xF000, 0, false, 0x1000},     //
        {0xF001, kRegionZeroFill, true, 0x10000},  //
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << std::hex << "size 0x" << s.size << " flags 0x" << s.flags);
        EXPECT_EQ(MemRegionResize(p, s.size, s.flags), s.ok);
        EXPECT_TRUE(MemRegionIsBase(p));
        MemRegionInfo info{};
        ASSERT_TRUE(MemRegionFind(p, &info));
        EXPECT_EQ(info.base, p);
        EXPECT_EQ(info.reserved, k64K);
        EXPECT_EQ(info.committed, s.committed);
        EXPECT_EQ(MemRegionFirstGranuleCommitted(p), s.committed);
        std::memset(p, 0x33, info.committed);  // all of it is usable
    }
}

TEST_F(RegionTest, ResizeRefusesAddressesThatAreNotBases) {
    void* p = Create(0x2000);
    ASSERT_NE(p, nullptr);
    int local = 0;
    auto heap = std::make_unique<char[]>(64);
    const void* others[] = {Bytes(p) + 1, Bytes(p) + k4K, Bytes(p) + k64K, nullptr, &local, heap.get()};
    for (const void* q : others) {
        SCOPED_TRACE(q);
        EXPECT_FALSE(MemRegionResize(const_cast<void*>(q), 0x4000, 0));
        EXPECT_FALSE(MemRegionResize(const_cast<void*>(q), 0x1000, 0));
    }
    EXPECT_EQ(MemRegionSize(p), 0x2000u);
}

// Decommitted pages come back as zero, even when they held data and even across 64 KB granules.
TEST_F(RegionTest, ShrinkThenRegrowGivesZeroedPages) {
    struct Case {
        std::size_t size;
        std::size_t shrunk;
    };
    const Case cases[] = {{0x8000, 0x6000}, {0x10000, 0xE000}, {0x30000, 0x11000}, {0x5000, 0x1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "size 0x" << c.size << " shrunk 0x" << c.shrunk);
        void* p = Create(c.size, kRegionZeroFill);
        ASSERT_NE(p, nullptr);
        FillPattern(p, c.size, 7);
        ASSERT_TRUE(MemRegionResize(p, c.shrunk, kRegionZeroFill));
        EXPECT_EQ(MemRegionSize(p), c.shrunk);
        EXPECT_TRUE(HasPattern(p, c.shrunk, 7));
        ASSERT_TRUE(MemRegionResize(p, c.size, kRegionZeroFill));
        EXPECT_EQ(MemRegionSize(p), c.size);
        EXPECT_TRUE(HasPattern(p, c.shrunk, 7));  // the kept part is untouched
        EXPECT_TRUE(AllZero(Bytes(p) + c.shrunk, c.size - c.shrunk));
        EXPECT_TRUE(MemRegionRelease(p));
    }
}

TEST_F(RegionTest, MoveCopiesTheSmallerSizeZeroesTheTailAndReleasesTheOld) {
    struct Case {
        std::size_t from;
        std::size_t to;
        unsigned flags;
        std::size_t committed;  // of the new region
    };
    const Case cases[] = {
        {0x3000, 0x1000, 0, 0x1000},                                    // smaller
        {0x2000, 0x5000, kRegionZeroFill, 0x5000},                      // larger, same reservation size
        {0x11000, 0x30000, kRegionZeroFill, 0x30000},                   // beyond the old reservation
        {0x30000, 0x20000, kRegionCapSize | kRegionZeroFill, 0x10000},  // capped
        {0x4000, 0x4000, 0, 0x4000},                                    // same size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "from 0x" << c.from << " to 0x" << c.to);
        void* p = Create(c.from, kRegionZeroFill);
        ASSERT_NE(p, nullptr);
        FillPattern(p, c.from, 3);
        std::size_t before = MemRegionCount();
        void* q = Keep(MemRegionMove(p, c.to, c.flags));
        ASSERT_NE(q, nullptr);
        EXPECT_NE(q, p);
        EXPECT_EQ(Addr(q) % k64K, 0u);
        EXPECT_EQ(MemRegionCount(), before);
        EXPECT_TRUE(MemRegionIsBase(q));
        EXPECT_EQ(MemRegionSize(q), c.committed);
        EXPECT_EQ(MemRegionFirstGranuleCommitted(q), std::min(c.committed, k64K));
        std::size_t copied = std::min(c.from, c.committed);
        EXPECT_TRUE(HasPattern(q, copied, 3));
        EXPECT_TRUE(AllZero(Bytes(q) + copied, c.committed - copied));
        // The old region is gone from the index and the registry.
        EXPECT_FALSE(MemRegionIsBase(p));
        EXPECT_EQ(MemRegionSize(p), 0u);
        EXPECT_EQ(MemRegionFirstGranuleCommitted(p), 0u);
        EXPECT_FALSE(MemRegionFind(p, nullptr));
        EXPECT_FALSE(MemRegionRelease(p));
        EXPECT_TRUE(MemRegionRelease(q));
    }
}

TEST_F(RegionTest, FailedMoveLeavesTheOldRegionAlone) {
    void* p = Create(0x3000, kRegionZeroFill);
    ASSERT_NE(p, nullptr);
    FillPattern(p, 0x3000, 5);
    std::size_t before = MemRegionCount();
    const std::size_t sizes[] = {0, SIZE_MAX, SIZE_MAX - 0x800, SIZE_MAX - 0xF000, SIZE_MAX / 2 + 1};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(testing::Message() << std::hex << "size 0x" << size);
        EXPECT_EQ(Keep(MemRegionMove(p, size, 0)), nullptr);
        EXPECT_TRUE(MemRegionIsBase(p));
        EXPECT_EQ(MemRegionSize(p), 0x3000u);
        EXPECT_EQ(MemRegionCount(), before);
    }
    int local = 0;
    EXPECT_EQ(Keep(MemRegionMove(Bytes(p) + k4K, 0x1000, 0)), nullptr);
    EXPECT_EQ(Keep(MemRegionMove(&local, 0x1000, 0)), nullptr);
    EXPECT_EQ(Keep(MemRegionMove(nullptr, 0x1000, 0)), nullptr);
    EXPECT_EQ(MemRegionCount(), before);
    EXPECT_TRUE(HasPattern(p, 0x3000, 5));
}

// The reserved but uncommitted part still belongs to the region; the address just past the reservation
// does not, nor do the stack, the heap or null.
TEST_F(RegionTest, SizeAndFindLocateTheHoldingRegion) {
    void* p = Create(0x3000);
    ASSERT_NE(p, nullptr);
    const std::size_t inside[] = {0, 1, 0x2FFF, 0x3000, 0x8000, 0xFFF8, 0xFFFF};
    for (std::size_t offset : inside) {
        SCOPED_TRACE(testing::Message() << std::hex << "offset 0x" << offset);
        EXPECT_EQ(MemRegionSize(Bytes(p) + offset), 0x3000u);
        MemRegionInfo info{};
        ASSERT_TRUE(MemRegionFind(Bytes(p) + offset, &info));
        EXPECT_EQ(info.base, p);
        EXPECT_EQ(info.reserved, k64K);
        EXPECT_EQ(info.committed, 0x3000u);
    }
    // Just outside the reservation, on either side; another region may sit there, but not this one.
    EXPECT_FALSE(InRegion(Bytes(p) + k64K, p));
    EXPECT_FALSE(InRegion(Bytes(p) - 1, p));

    int local = 0;
    auto heap = std::make_unique<char[]>(256);
    const void* outside[] = {nullptr,
                             &local,
                             heap.get(),
                             heap.get() + 255,
                             Ptr(1),
                             Ptr(k2To48 + Addr(p)),
                             Ptr(~std::uintptr_t(0))};
    for (const void* q : outside) {
        SCOPED_TRACE(q);
        EXPECT_EQ(MemRegionSize(q), 0u);
        MemRegionInfo info{};
        EXPECT_FALSE(MemRegionFind(q, &info));
    }
}

// The lock-free index must agree with the registry for any address, and never alias addresses above 2^48.
TEST_F(RegionTest, IsBaseAnswersOnlyForLiveBases) {
    void* p = Create(0x1000);
    void* q = Create(0x20000);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(MemRegionIsBase(p));
    EXPECT_TRUE(MemRegionIsBase(q));

    const void* notBases[] = {Bytes(p) + 1,
                              Bytes(p) + k4K,
                              Bytes(q) + k64K,  // 64 KB aligned, inside q's reservation
                              Bytes(q) + 0x1FFFF,
                              Ptr(Addr(p) + k2To48),
                              Ptr(Addr(p) | (std::uintptr_t(1) << 63)),
                              Ptr(Addr(q) + (std::uintptr_t(5) << 48)),
                              Ptr(k2To48),
                              Ptr(0xFFFF800000000000),
                              Ptr(~std::uintptr_t(0) & ~(k64K - 1)),
                              nullptr};
    for (const void* a : notBases) {
        SCOPED_TRACE(a);
        EXPECT_FALSE(MemRegionIsBase(a));
        EXPECT_EQ(MemRegionFirstGranuleCommitted(a), 0u);
    }
    // Next to p another region might live, so ask the registry there.
    EXPECT_EQ(MemRegionIsBase(Bytes(p) + k64K), RegistryHasBase(Bytes(p) + k64K));

    // Random addresses, aligned and not, all over the user address space.
    XorShift rng{0x9E3779B97F4A7C15};
    for (int i = 0; i < 20000; ++i) {
        std::uintptr_t a = rng.Next() % k2To48;
        if (i % 2 == 0) a &= ~(k64K - 1);
        ASSERT_EQ(MemRegionIsBase(Ptr(a)), RegistryHasBase(Ptr(a))) << std::hex << a;
        ASSERT_EQ(MemRegionFirstGranuleCommitted(Ptr(a)) != 0, RegistryHasBase(Ptr(a))) << std::hex << a;
    }

    ASSERT_TRUE(MemRegionRelease(p));
    EXPECT_FALSE(MemRegionIsBase(p));
    EXPECT_TRUE(MemRegionIsBase(q));
}

TEST_F(RegionTest, ReleaseTakesOnlyBasesAndOnlyOnce) {
    void* p = Create(0x5000);
    ASSERT_NE(p, nullptr);
    std::size_t before = MemRegionCount();
    int local = 0;
    auto heap = std::make_unique<char[]>(16);
    void* others[] = {Bytes(p) + 1, Bytes(p) + k4K, Bytes(p) + 0x8000, nullptr, &local, heap.get()};
    for (void* q : others) {
        SCOPED_TRACE(q);
        EXPECT_FALSE(MemRegionRelease(q));
    }
    EXPECT_EQ(MemRegionCount(), before);
    EXPECT_TRUE(MemRegionIsBase(p));
    EXPECT_EQ(MemRegionSize(p), 0x5000u);

    EXPECT_TRUE(MemRegionRelease(p));
    EXPECT_EQ(MemRegionCount(), before - 1);
    EXPECT_FALSE(MemRegionIsBase(p));
    EXPECT_EQ(MemRegionSize(p), 0u);
    EXPECT_FALSE(MemRegionRelease(p));
    EXPECT_EQ(MemRegionCount(), before - 1);
}

// Releasing many at once: only live bases count (each once), a region between released ones survives with
// its bytes, and the released ones can be made again, zeroed.
TEST_F(RegionTest, ReleaseManyTakesOnlyBasesAndSparesTheRegionsBetween) {
    std::vector<void*> made;
    for (int i = 0; i < 7; ++i) {
        made.push_back(Create(0x4000, kRegionCapSize));
        ASSERT_NE(made.back(), nullptr);
        FillPattern(made.back(), 0x4000, static_cast<unsigned>(i));
    }
    const std::size_t before = MemRegionCount();
    int local = 0;
    void* kept = made[3];
    void* list[] = {made[6], Bytes(made[0]) + 1, made[0], made[1], &local, made[2], made[0], made[4], nullptr,
                    made[5], Bytes(kept) + k4K};
    EXPECT_EQ(MemRegionReleaseMany(list, std::size(list)), 6u);
    EXPECT_EQ(MemRegionCount(), before - 6);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(MemRegionIsBase(made[i]), i == 3) << "region " << i;
    EXPECT_TRUE(HasPattern(kept, 0x4000, 3));
    EXPECT_EQ(MemRegionSize(kept), 0x4000u);
    EXPECT_EQ(MemRegionReleaseMany(list, 0), 0u);

    for (int i = 0; i < 6; ++i) {
        void* again = Create(0x4000, kRegionCapSize);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(AllZero(again, 0x4000));
        EXPECT_TRUE(MemRegionRelease(again));
    }
    EXPECT_TRUE(MemRegionRelease(kept));
}

TEST_F(RegionTest, CountFollowsCreateAndRelease) {
    std::size_t before = MemRegionCount();
    std::vector<void*> made;
    for (std::size_t i = 1; i <= 6; ++i) {
        made.push_back(Create(i * 0x7000));
        ASSERT_NE(made.back(), nullptr);
        EXPECT_EQ(MemRegionCount(), before + i);
    }
    // Release out of order.
    const int order[] = {3, 0, 5, 1, 4, 2};
    std::size_t live = made.size();
    for (int i : order) {
        EXPECT_TRUE(MemRegionRelease(made[i]));
        EXPECT_EQ(MemRegionCount(), before + --live);
    }
}

TEST_F(RegionTest, InjectedFailuresHitExactlyTheNextCreationsAndGrowths) {
    std::size_t before = MemRegionCount();

    // Three creations fail, the fourth succeeds; growths are untouched meanwhile.
    MemRegionInjectFailures(3, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Create(0x1000), nullptr) << i;
    void* p = Create(0x1000, kRegionZeroFill);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemRegionCount(), before + 1);

    // Two growths fail and leave the size alone; shrinks and creations do not take a growth failure.
    MemRegionInjectFailures(-1, 2);
    EXPECT_FALSE(MemRegionResize(p, 0x3000, 0));
    EXPECT_EQ(MemRegionSize(p), 0x1000u);
    void* other = Create(0x1000);
    EXPECT_NE(other, nullptr);
    ASSERT_TRUE(MemRegionResize(p, 0x1000, 0));  // same size: no growth
    EXPECT_FALSE(MemRegionResize(p, 0x2000, 0));
    EXPECT_EQ(MemRegionSize(p), 0x1000u);
    ASSERT_TRUE(MemRegionResize(p, 0x4000, 0));
    EXPECT_EQ(MemRegionSize(p), 0x4000u);
    EXPECT_TRUE(MemRegionResize(p, 0x2000, 0));
    EXPECT_TRUE(MemRegionResize(p, 0x3000, 0));

    // A move is a creation: it fails and leaves the old region as it was.
    FillPattern(p, 0x3000, 9);
    MemRegionInjectFailures(1, -1);
    EXPECT_EQ(Keep(MemRegionMove(p, 0x8000, 0)), nullptr);
    EXPECT_TRUE(MemRegionIsBase(p));
    EXPECT_EQ(MemRegionSize(p), 0x3000u);
    EXPECT_TRUE(HasPattern(p, 0x3000, 9));
    void* q = Keep(MemRegionMove(p, 0x8000, 0));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(HasPattern(q, 0x3000, 9));

    // Negative counts leave a counter as it is; zero clears it.
    MemRegionInjectFailures(1, 1);
    MemRegionInjectFailures(-1, 0);
    EXPECT_TRUE(MemRegionResize(q, 0x9000, 0));
    EXPECT_EQ(Create(0x1000), nullptr);
    MemRegionInjectFailures(2, -1);
    MemRegionInjectFailures(0, -1);
    EXPECT_NE(Create(0x1000), nullptr);
}

// Threads create, check, fill and release regions at once while another thread probes the lock-free
// index; no two live regions may overlap and the registry must end where it began.
TEST_F(RegionTest, ConcurrentCreateAndReleaseKeepTheRegistryConsistent) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    constexpr int kLivePerThread = 6;
    std::size_t before = MemRegionCount();
    std::atomic<int> errors{0};
    std::atomic<bool> done{false};
    std::atomic<std::uintptr_t> published[kThreads] = {};

    auto worker = [&](int t) {
        XorShift rng{0x1234567ull * (t + 1)};
        struct Live {
            void* base;
            std::size_t committed;
        };
        std::vector<Live> live;
        auto releaseOne = [&](std::size_t i) {
            Live r = live[i];
            // Nobody else wrote into this region while it was ours.
            const auto* b = static_cast<const unsigned char*>(r.base);
            if (b[0] != t + 1 || b[r.committed - 1] != t + 1 || MemRegionSize(r.base) != r.committed)
                ++errors;
            if (!MemRegionRelease(r.base)) ++errors;
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        };
        for (int round = 0; round < kRounds; ++round) {
            std::size_t size = 1 + rng.Next() % 0x30000;
            void* p = MemRegionCreate(size, kRegionZeroFill);
            if (!p) {
                ++errors;
                continue;
            }
            std::size_t committed = (size + k4K - 1) & ~(k4K - 1);
            if (Addr(p) % k64K != 0 || !MemRegionIsBase(p) || MemRegionSize(p) != committed ||
                !AllZero(p, std::min<std::size_t>(committed, 2 * k4K)))
                ++errors;
            Bytes(p)[0] = static_cast<unsigned char>(t + 1);
            Bytes(p)[committed - 1] = static_cast<unsigned char>(t + 1);
            published[t].store(Addr(p), std::memory_order_relaxed);
            live.push_back({p, committed});
            if (live.size() > kLivePerThread) releaseOne(rng.Next() % live.size());
        }
        while (!live.empty()) releaseOne(live.size() - 1);
    };
    // Probes addresses that come and go; must never crash, whatever it reads.
    std::atomic<std::uint64_t> probes{0};
    auto prober = [&] {
        while (!done.load()) {
            for (auto& a : published) {
                std::uintptr_t x = a.load(std::memory_order_relaxed);
                MemRegionIsBase(Ptr(x));
                MemRegionIsBase(Ptr(x + k64K));
                MemRegionSize(Ptr(x + 1));
                probes.fetch_add(1, std::memory_order_relaxed);
            }
        }
    };

    std::thread probe(prober);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
    for (auto& th : threads) th.join();
    done = true;
    probe.join();

    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(MemRegionCount(), before);
    for (auto& a : published) {
        void* last = Ptr(a.load());
        EXPECT_EQ(MemRegionIsBase(last), RegistryHasBase(last));
        EXPECT_FALSE(RegistryHasBase(last));
    }
}

// Regions made among releases (often at the addresses released ones left) are still aligned, zero-filled
// and apart from every live region, whose contents stay as they were written.
TEST_F(RegionTest, RegionsMadeAfterReleasesAreAlignedZeroedAndApart) {
    const std::size_t sizes[] = {0x1000, 0x4000, 0x10000, 0x11000, 0x4000, 0x30000};
    const unsigned flagsOf[] = {kRegionCapSize, 0, kRegionCapSize | kRegionZeroFill, 0};
    std::vector<std::pair<void*, std::size_t>> live;  // base, committed
    XorShift random{0x51ED2701};
    for (int round = 0; round < 400; ++round) {
        const std::uint64_t r = random.Next();
        if (!live.empty() && r % 3 == 0) {
            const std::size_t i = (r >> 8) % live.size();
            ASSERT_TRUE(
                HasPattern(live[i].first, live[i].second, static_cast<unsigned>(Addr(live[i].first) >> 16)));
            ASSERT_TRUE(MemRegionRelease(live[i].first));
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const std::size_t size = sizes[(r >> 4) % std::size(sizes)];
        void* p = Create(size, flagsOf[(r >> 12) % std::size(flagsOf)]);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(Addr(p) % k64K, 0u);
        MemRegionInfo info{};
        ASSERT_TRUE(MemRegionFind(p, &info));
        ASSERT_EQ(info.base, p);
        for (const auto& other : live) {
            MemRegionInfo o{};
            ASSERT_TRUE(MemRegionFind(other.first, &o));
            const bool apart =
                Addr(p) + info.reserved <= Addr(o.base) || Addr(o.base) + o.reserved <= Addr(p);
            ASSERT_TRUE(apart) << "round " << round;
        }
        ASSERT_TRUE(AllZero(p, info.committed)) << "round " << round;
        FillPattern(p, info.committed, static_cast<unsigned>(Addr(p) >> 16));
        live.emplace_back(p, info.committed);
    }
    for (const auto& region : live) {
        EXPECT_TRUE(HasPattern(region.first, region.second, static_cast<unsigned>(Addr(region.first) >> 16)));
        EXPECT_TRUE(MemRegionRelease(region.first));
    }
}

// A region made and released in turn, as a big block made and freed per request is, takes the addresses
// the released one left rather than fresh address space each time: a long session must not walk down the
// address space (every granule it passes costs index leaves, and under AddressSanitizer shadow pages, that
// are never given back). Released out of order too: the lowest first, then the ones above it.
TEST_F(RegionTest, RegionsMadeAfterReleasesReuseTheAddressesTheyLeft) {
    struct Case {
        const char* what;
        std::size_t size;
        int together;  // regions made before they are released, lowest first
    };
    const Case cases[] = {
        {"one big region at a time", std::size_t{16} << 20, 1},
        {"three regions, the lowest released first", 0x30000, 3},
        {"page regions", 0x1000, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<std::uintptr_t> bases;
        for (int round = 0; round < 64; ++round) {
            std::vector<void*> made;
            for (int i = 0; i < c.together; ++i) {
                void* p = MemRegionCreate(c.size, 0);
                ASSERT_NE(p, nullptr);
                made.push_back(p);
                bases.insert(Addr(p));
            }
            std::sort(made.begin(), made.end());
            for (void* p : made) ASSERT_TRUE(MemRegionRelease(p));
        }
        // Reuse gives one round's addresses again and again; walking gives 64 rounds' worth. Other mappings
        // of the process (the sanitizer's, the test's own) may take a freed place now and then and move the
        // next round elsewhere, so a few rounds of fresh addresses are allowed.
        EXPECT_LE(bases.size(), static_cast<std::size_t>(8 * c.together))
            << "the regions took " << bases.size() / static_cast<std::size_t>(c.together)
            << " rounds of addresses";
    }
}

}  // namespace
}  // namespace drafter
