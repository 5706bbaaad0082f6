/*
 * Checks small runtime services: keyword matching, memory limits and swap files, linked lists,
 * character classes, a settings state block and paged streams. Much of the tested state is
 * process-wide, so the fixtures bring it to a known value in SetUp and undo it in TearDown, which
 * keeps one test's values out of the next. Settings reach the memory code through a lookup
 * function that reads a map held here. Several tests also pin down ownership: which side frees a
 * block, and that nothing is left over for the leak check.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "database/core/fixed_names.h"
#include "foundation/char_class.h"
#include "foundation/lock_file.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/small_services.h"
#include "foundation/stream.h"

namespace drafter {
namespace runtime_services_test {

std::map<std::string, std::string> g_settings;
// An absent name gives nullptr, which is how a test says "not set"; operator[] would instead add
// an empty entry. The pointer refers into the map's string, so it dies when that entry is changed
// or cleared.
const char* Setting(const char* name) {
    auto it = g_settings.find(name);
    return it == g_settings.end() ? nullptr : it->second.c_str();
}

struct Keyword {
    const char* text;
    int value;
};
// The order matters to the ambiguous cases: "L" first matches LINE at index 0, so the result is
// -(0 + 1) = -1. LINE and LINETYPE share a prefix to set exact matches against prefix matches.
const Keyword kKeywords[] = {{"LINE", 1}, {"LAYER", 2}, {"xyLIST", 3}, {"ARC", 4}, {"LINETYPE", 5}};

TEST(RuntimeMatchKeyword, ExactUniqueAmbiguousAndNone) {
    struct Case {
        const char* word;
        int allowPrefix;
        int expected;
    };
    const Case cases[] = {
        {"LINE", 0, 1},                              // exact, though a prefix of LINETYPE
        {"LINE", 1, 1},                              // exact wins at once
        {"LIST", 0, 3},                              // leading lower-case letters are skipped
        {"xyLIST", 0, 0}, {"LA", 1, 2},              // unique prefix
        {"LA", 0, 0},                                // prefixes not allowed
        {"L", 1, -1},                                // ambiguous from entry 0: negative, not 0
        {"LIN", 1, -1},                              // LINE and LINETYPE
        {"A", 1, 4},      {"ZZ", 1, 0}, {"", 1, 0},  // the empty word is no prefix
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // The matcher gets the entry count and the record size separately from the table, so a
        // keyword added to kKeywords is searched only once the 5 is raised too.
        EXPECT_EQ(MatchKeyword(c.word, kKeywords, 5, sizeof(Keyword), c.allowPrefix), c.expected);
    }
    // Here entry 0 does not match and the first hit is LINE at index 1, giving -(1 + 1) = -2. This
    // tells the index formula apart from a fixed -1. The zero values cannot be mistaken for a
    // result.
    const Keyword laterFirst[] = {{"ARC", 0}, {"LINE", 0}, {"LAYER", 0}};
    EXPECT_EQ(MatchKeyword("L", laterFirst, 3, sizeof(Keyword), 1), -2);  // minus (first index + 1)
}

class RuntimeLimitsTest : public testing::Test {
protected:
    void SetUp() override {
        g_settings.clear();
        SettingLookupSet(Setting);
        // Saved before any test calls MemoryLimitsInit, which writes the cache size into
        // g_streamSettings.memoryBudget.
        saved_ = g_streamSettings;
        g_memoryLimits = MemoryLimits{};
    }
    void TearDown() override {
        // Frees the block MemoryLimitsInit left behind, and must come before the reset below,
        // which would lose the pointer. After a test that closed the stream system the pointer is
        // already null.
        if (g_memoryLimits.firstBlock) MemFree(g_memoryLimits.firstBlock);
        g_memoryLimits = MemoryLimits{};
        g_streamSettings = saved_;
        SettingLookupSet(nullptr);
    }
    StreamSettings saved_;
};

TEST_F(RuntimeLimitsTest, SettingsAreDerivedAndClamped) {
    struct Case {
        const char* cache;
        const char* swap;
        const char* pages;
        std::size_t cacheSize;
        std::uint16_t pageCount;
        std::int64_t resident;
    };
    const std::size_t minCache = kMemoryCacheMinBlocks * kPageBlockSize;
    // Swap 81920 gives 10 pages, so 50 resident pages are cut to 10 and -5 is raised to 0. Text
    // that is no number counts as zero: "junk" gives no pages, and the 7 resident pages then drop
    // to 0 as well.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, minCache, 0, 0},
        {"1000", "81920", "5", minCache, 10, 5},                     // small cache raised to 8 blocks
        {"100000000", "81920", "50", 100000000, 10, 10},             // resident pages within the page count
        {"100000000", "1000000000000", "-5", 100000000, 0xFFFF, 0},  // at most 65535 pages
        {"x", "junk", "7", minCache, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swap ? c.swap : "none");
        // A null column means the setting is absent, so the values of the previous row have to go
        // first.
        g_settings.clear();
        if (c.cache) g_settings[kSettingStreamCache] = c.cache;
        if (c.swap) g_settings[kSettingStreamSwap] = c.swap;
        if (c.pages) g_settings[kSettingStreamPages] = c.pages;
        ASSERT_EQ(MemoryLimitsInit(), 0);
        EXPECT_EQ(g_memoryLimits.cacheSize, c.cacheSize);
        EXPECT_EQ(StreamCacheSize(), c.cacheSize);
        EXPECT_EQ(g_streamSettings.memoryBudget, c.cacheSize);
        EXPECT_EQ(g_memoryLimits.pageCount, c.pageCount);
        EXPECT_EQ(g_memoryLimits.residentPages, c.resident);
        EXPECT_EQ(g_memoryLimits.blockSize, kPageBlockSize);
        EXPECT_NE(g_memoryLimits.firstBlock, nullptr);
        // A list head whose next is itself is an empty circular list.
        EXPECT_EQ(g_memoryLimits.lists[0].next, &g_memoryLimits.lists[0]);
    }
}

TEST_F(RuntimeLimitsTest, BudgetDefaultsThenSettingsOverride) {
    MemoryBudgetRecord record;
    MemoryBudgetSettings(&record);
    EXPECT_EQ(record.budget, static_cast<std::int64_t>(MemoryBudgetDefault()));
    g_settings[kSettingMemoryBudget] = "12";
    g_settings[kSettingMemoryReserve] = "20000";
    MemoryBudgetRecord set;
    set.budget = 5;  // already set: the setting still overrides
    MemoryBudgetSettings(&set);
    // The budget setting is in units of 2^20 bytes, so "12" becomes 12582912, while the reserve of
    // 20000 is taken unscaled.
    EXPECT_EQ(set.budget, 12 << 20);
    EXPECT_EQ(set.reserve, 20000);
}

int g_released = 0;
// As the release hook this has to free the block itself as well as count the call; otherwise the
// block would leak.
void CountRelease(void* block) {
    ++g_released;
    MemFree(block);
}
int g_shutdowns = 0;

TEST_F(RuntimeLimitsTest, StreamSystemOpensAndClosesSwapFiles) {
    ASSERT_EQ(MemoryLimitsInit(), 0);
    // The hooks go in after SetUp has reset g_memoryLimits, and the reset in TearDown takes them
    // out again.
    g_memoryLimits.release = CountRelease;
    g_memoryLimits.shutdown = [] { ++g_shutdowns; };
    ASSERT_EQ(StreamSystemOpen(kStreamSystemOpenSecond), 0);
    // The names are copied into strings so that they can still be checked once the stream system
    // is closed.
    const std::string first = TempStreamName(1);
    const std::string second = TempStreamName(0);
    EXPECT_EQ(access(first.c_str(), F_OK), 0);
    EXPECT_EQ(access(second.c_str(), F_OK), 0);
    EXPECT_EQ(StreamReleaseLocks(1), 0);  // closes the stream system
    EXPECT_NE(access(first.c_str(), F_OK), 0);
    EXPECT_NE(access(second.c_str(), F_OK), 0);
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(g_shutdowns, 1);
    EXPECT_EQ(g_memoryLimits.firstBlock, nullptr);
}

TEST(RuntimeLists, CircularTakeLastAndNodeChains) {
    CircularListNode anchor, a, b;
    CircularListInit(&anchor);
    EXPECT_EQ(CircularListTakeLast(&anchor), nullptr);
    // The initializers are {next, prev}, which links the ring anchor, a, b and back to anchor. The
    // last node is therefore anchor.prev, and taking b must rejoin a and the anchor in both
    // directions.
    a = {&b, &anchor};
    b = {&anchor, &a};
    anchor = {&a, &b};
    EXPECT_EQ(CircularListTakeLast(&anchor), &b);
    EXPECT_EQ(anchor.prev, &a);
    EXPECT_EQ(a.next, &anchor);
    EXPECT_EQ(CircularListTakeLast(&anchor), &a);
    EXPECT_EQ(anchor.next, &anchor);

    PlainListNode* head = nullptr;
    for (int i = 0; i < 3; ++i) ListNodeInsert(&head, nullptr, 32);
    FreeNodeChain(&head);  // the leak check sees any node left
    EXPECT_EQ(head, nullptr);
}

TEST(RuntimeCharacters, ClassAccessors) {
    unsigned flags = 0;
    int other = 0, order = 0;
    ASSERT_EQ(CharClassGet('A', &flags, &other, &order), 0);
    EXPECT_TRUE(flags & kCharUpper);
    EXPECT_EQ(other, 'a');
    EXPECT_TRUE(CharIsUpper('A'));
    EXPECT_FALSE(CharIsUpper('a'));
    EXPECT_TRUE(CharClassIsFlag16('!'));
    EXPECT_FALSE(CharClassIsFlag16('b'));
    // A code outside the table is reported as -1 by CharClassGet, whereas CharIsUpper has no error
    // result and simply answers false.
    EXPECT_EQ(CharClassGet(300, &flags, nullptr, nullptr), -1);
    EXPECT_FALSE(CharIsUpper(-1));
}

TEST(RuntimeReaderObjects, IndexKeepsSentinelAndInsertsAtCursor) {
    int a = 0, b = 0;
    auto* index = new MsgReaderIndexClass;
    ASSERT_GE(index->Items().count, 1);
    EXPECT_EQ(index->Items().items[0], kMsgReaderIndexSentinel);
    // Insertion stores at the cursor and moves it on by one: the sentinel holds item 0, a goes to
    // 1, b to 2, and the cursor ends at 3. The index keeps addresses of stack variables, so
    // deleting it must not free its items.
    index->MsgReaderIndexInsert(&a);
    index->MsgReaderIndexInsert(&b);
    EXPECT_EQ(index->Items().items[1], &a);
    EXPECT_EQ(index->Items().items[2], &b);
    EXPECT_EQ(index->Cursor(), 3);
    delete index;

    auto* pair = new ContainerPairB;
    ASSERT_NE(pair->keys, nullptr);
    EXPECT_EQ(pair->keys->capacity, 256);
    // A new key set has a capacity of 256 but no table allocated yet.
    EXPECT_EQ(pair->keys->table, nullptr);
    EXPECT_EQ(pair->backRef->owner, pair);
    delete pair;  // the leak check sees the owned objects freed
    delete new ContainerPairA;
}

class RuntimeStateBlockTest : public testing::Test {
protected:
    void SetUp() override {
        AppStateBlock empty = {};
        StateBlockRestore(&empty);
        // A name once found in the block is kept and wins over later block contents, so without
        // this a name from one test would answer in the next.
        SettingsNameCacheClear();
        SettingsNameDefaultsSet(0, 0);
    }
    void TearDown() override {
        SetUp();
        StateBlockSeamsSet(nullptr, nullptr);
    }
    // Reads the whole block, changes the name and writes it back, so the other fields survive.
    // strncpy fills the rest of its range with zeros, so "OTHER" written over "SESSION" leaves no
    // old letters behind.
    static void PutName(const char* name) {
        AppStateBlock block;
        ASSERT_EQ(StateBlockSave(&block), 0);
        std::strncpy(reinterpret_cast<char*>(block.bytes + kStateBlockName), name, kStateBlockNameSize - 1);
        StateBlockRestore(&block);
    }
};

TEST_F(RuntimeStateBlockTest, FieldsAtTheirOffsets) {
    SettingsRecordSetShort(0x1234);
    AppStateBlock block;
    ASSERT_EQ(StateBlockSave(&block), 0);
    // The low byte is stored first: 0x34 | 0x12 << 8 = 0x1234.
    EXPECT_EQ(block.bytes[kStateBlockFlag] | block.bytes[kStateBlockFlag + 1] << 8, 0x1234);
    const std::int32_t value = -7;
    std::memcpy(block.bytes + kStateBlockValue, &value, sizeof value);
    StateBlockRestore(&block);
    EXPECT_EQ(SettingsRecordGetInt(), -7);
}

TEST_F(RuntimeStateBlockTest, NameFromBlockCacheOrDefault) {
    EXPECT_EQ(SettingsNameGet(nullptr), nullptr);
    SettingsNameDefaultsSet('D', 'D');
    EXPECT_EQ(SettingsNameGet(nullptr), nullptr);  // the default equals the second setting
    SettingsNameDefaultsSet('D', 'E');
    char* name = SettingsNameGet(nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "D");
    // The default "D" was not cached, so a name in the block now replaces it. Each call takes over
    // the pointer passed in, so only the last result is freed.
    PutName("SESSION");
    name = SettingsNameGet(name);  // reuses the block
    EXPECT_STREQ(name, "SESSION");
    PutName("OTHER");
    name = SettingsNameGet(name);
    EXPECT_STREQ(name, "SESSION");  // cached
    MemFree(name);
    // Forgets SESSION so that the next call has to read the block. The defaults are still 'D' and
    // 'E', yet the result is null: a failed read does not fall back to the default.
    SettingsNameCacheClear();
    StateBlockSeamsSet([](AppStateBlock*) { return -1; }, nullptr);
    EXPECT_EQ(SettingsNameGet(nullptr), nullptr);  // the block cannot be read
}

TEST_F(RuntimeStateBlockTest, TextFieldCopiedOrNull) {
    char* text = static_cast<char*>(MemAlloc(4));
    SettingsTextGet(&text);
    EXPECT_EQ(text, nullptr);  // empty field: freed and cleared
    AppStateBlock block;
    ASSERT_EQ(StateBlockSave(&block), 0);
    std::memset(block.bytes + kStateBlockText, 'x', kStateBlockTextSize);  // no terminator in the field
    StateBlockRestore(&block);
    SettingsTextGet(&text);
    ASSERT_NE(text, nullptr);
    // With the field full, the last byte gives way to the terminator. The text was null before the
    // call, so this block is newly allocated and the caller frees it.
    EXPECT_EQ(std::strlen(text), kStateBlockTextSize - 1);
    MemFree(text);
}

class RuntimeStreamTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/runtime_services_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so a file name newly used by a test must be added
        // here. Unlinking a name that was not created just fails.
        for (const char* name : {"/a.txt", "/plan.dfd", "/plan.df1", "/plan.df2"})
            unlink((dir_ + name).c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_;
};

TEST_F(RuntimeStreamTest, TruncateSyncAndUnget) {
    PagedFile* stream = StreamOpen((dir_ + "/a.txt").c_str(), "w+b");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(StreamWrite("hello", 1, 5, stream), 5u);
    EXPECT_EQ(StreamSyncToDisk(stream), 0);
    // Truncating empties the stream and also moves the position from 5 back to 0, so 'q' becomes
    // the first byte.
    EXPECT_EQ(StreamTruncate(stream), 0);
    EXPECT_EQ(StreamTell(stream), 0);
    EXPECT_EQ(StreamPutChar('q', stream), 'q');
    EXPECT_EQ(StreamSeek(stream, 0, 0), 0);
    EXPECT_EQ(StreamGetChar(stream), 'q');
    EXPECT_EQ(StreamUngetChar('z', stream), 'z');
    EXPECT_EQ(StreamGetChar(stream), 'z');
    EXPECT_GE(StreamOwnerCheck(stream), 0);
    EXPECT_EQ(StreamClose(stream), 0);
    EXPECT_EQ(StreamSyncToDisk(nullptr), 0);
}

TEST_F(RuntimeStreamTest, LockFileExistsForEitherLockName) {
    LockExtensionsInstall(kLockExtensionTable, kLockExtensionTableCount);
    const std::string data = dir_ + "/plan.dfd";
    // plan.dfd itself is never created: the answer depends on the lock names derived from it, not
    // on the data file.
    EXPECT_EQ(LockFileExists(data.c_str()), 0);
    for (const char* lock : {"/plan.df1", "/plan.df2"}) {
        SCOPED_TRACE(lock);
        // If open fails it returns -1 and close(-1) fails too, so one assertion covers both calls.
        ASSERT_EQ(close(open((dir_ + lock).c_str(), O_CREAT | O_WRONLY, 0600)), 0);
        EXPECT_EQ(LockFileExists(data.c_str()), 1);
        unlink((dir_ + lock).c_str());
    }
    EXPECT_EQ(LockFileExists((dir_ + "/a.txt").c_str()), 0);  // not a lockable kind
}

using RuntimeStreamDeathTest = RuntimeStreamTest;

// EXPECT_EXIT runs its statement in a child process, so the exit does not end the test program and
// the stream opened there needs no closing here. The text is matched against the child's error
// output.
TEST_F(RuntimeStreamDeathTest, UngetOnMemoryStreamAndOwnerWithoutFile) {
    EXPECT_EXIT(
        {
            PagedFile* stream = StreamOpen((dir_ + "/a.txt").c_str(), "w+bt");
            StreamUngetChar('a', stream);
        },
        testing::ExitedWithCode(1), "cannot be put back");
    EXPECT_EXIT(StreamOwnerCheck(StreamTableSlot(kStreamConsoleSlot)), testing::ExitedWithCode(1),
                "has no file");
}

}  // namespace runtime_services_test
}  // namespace drafter
