// MEMORYREPORT over a fake pool walk: the rows by block size in each of the three orders (ties by size),
// the default pool's change since the previous report (full counts the first time), a damaged pool's line,
// the totals, and the command's choice and cancel paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/session/pool_report.h"
#include "foundation/pool.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace pool_report_test {

struct FakeBlock {
    std::size_t size;
    int inUse;
};
struct FakePool {
    std::vector<FakeBlock> blocks;
    bool damaged;
};
// Pools 1 (the default), 2 (damaged after its first block) and 3, by fake handle.
std::map<std::uintptr_t, FakePool> g_pools;
std::map<std::uintptr_t, std::size_t> g_at;

Pool* Handle(std::uintptr_t n) {
    return reinterpret_cast<Pool*>(n * 0x1000);
}
std::uintptr_t Number(Pool* pool) {
    return reinterpret_cast<std::uintptr_t>(pool) / 0x1000;
}
int First(PoolQueryRecord* record) {
    *record = PoolQueryRecord{};
    record->pool = Handle(1);
    return 1;
}
int Next(PoolQueryRecord* record) {
    const std::uintptr_t n = Number(record->pool) + 1;
    if (!g_pools.count(n)) return 0;
    *record = PoolQueryRecord{};
    record->pool = Handle(n);
    return 1;
}
int Blocks(Pool* pool, PoolWalkEntry* entry) {
    const std::uintptr_t n = Number(pool);
    if (entry->block == nullptr) g_at[n] = 0;
    const FakePool& fake = g_pools[n];
    std::size_t& at = g_at[n];
    if (fake.damaged && at == 1) return -1;
    if (at >= fake.blocks.size()) return 0;
    entry->block = &g_at;  // any non-null marker
    entry->size = fake.blocks[at].size;
    entry->inUse = fake.blocks[at].inUse;
    ++at;
    return 1;
}
Pool* DefaultOne() {
    return Handle(1);
}

class PoolReportTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        g_pools = {
            {1, {{{16, 1}, {16, 0}, {32, 1}, {32, 1}, {32, 1}, {64, 0}}, false}},
            {2, {{{24, 1}, {24, 1}}, true}},
            {3, {{{8, 1}, {8, 1}, {8, 1}, {8, 1}, {16, 1}, {16, 1}}, false}},
        };
        PoolReportWalk walk;
        walk.first = &First;
        walk.next = &Next;
        walk.blocks = &Blocks;
        walk.defaultPool = &DefaultOne;
        old_ = PoolReportWalkSet(walk);
        PoolReportSnapshotReset();
    }
    void TearDown() override {
        PoolReportWalkSet(old_);
        PoolReportSnapshotReset();
        PoolReportKind() = 0;
        PoolReportSort() = kPoolSortSize;
        HeadlessSession::TearDown();
    }

    // The report written in sort order → its lines.
    std::vector<std::string> Report(int sort) {
        const std::string file = Path("report.txt");
        EXPECT_EQ(1, PoolReportWrite(sort, file.c_str()));
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The rows of pool n (the lines after its heading up to "Sizes:").
    static std::vector<std::string> Rows(const std::vector<std::string>& lines, std::uintptr_t n) {
        std::ostringstream heading;
        heading << "Pool " << std::hex << n * 0x1000;
        std::vector<std::string> rows;
        bool in = false;
        for (const std::string& line : lines) {
            if (line.rfind(heading.str(), 0) == 0) {
                in = true;
                continue;
            }
            if (in && line.rfind("Sizes:", 0) == 0) break;
            if (in) rows.push_back(line);
        }
        return rows;
    }
    static bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& line : lines)
            if (line == text) return true;
        return false;
    }

    PoolReportWalk old_;
};

TEST_F(PoolReportTest, RowsInEachOrderWithTiesBySize) {
    struct SortCase {
        int sort;
        std::vector<std::string> defaultRows;  // used, free, size, used bytes, free bytes, change
        std::vector<std::string> thirdRows;
    };
    const SortCase cases[] = {
        {kPoolSortSize,
         {"0  1  64  0  64  1", "3  0  32  96  0  3", "1  1  16  16  16  2"},
         {"2  0  16  32  0", "4  0  8  32  0"}},
        {kPoolSortCount,
         {"3  0  32  96  0  0", "1  1  16  16  16  0", "0  1  64  0  64  0"},
         {"4  0  8  32  0", "2  0  16  32  0"}},
        // Equal bytes (32): the larger size first.
        {kPoolSortBytes,
         {"3  0  32  96  0  0", "0  1  64  0  64  0", "1  1  16  16  16  0"},
         {"2  0  16  32  0", "4  0  8  32  0"}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.sort);
        const std::vector<std::string> lines = Report(c.sort);
        EXPECT_EQ(c.defaultRows, Rows(lines, 1));
        EXPECT_EQ(c.thirdRows, Rows(lines, 3));
        EXPECT_TRUE(HasLine(lines, "(the default pool)"));
        EXPECT_TRUE(HasLine(lines, "Sizes: 3"));
        EXPECT_TRUE(HasLine(lines, "Blocks: 6"));
        EXPECT_TRUE(HasLine(lines, "Bytes in use: 112"));
        EXPECT_TRUE(HasLine(lines, "Bytes free: 80"));
        EXPECT_TRUE(HasLine(lines, "End of the report."));
    }
}

TEST_F(PoolReportTest, ChangeSinceTheLastReportAndADamagedPool) {
    Report(kPoolSortSize);
    g_pools[1].blocks.push_back({32, 1});
    g_pools[1].blocks.push_back({128, 1});
    const std::vector<std::string> lines = Report(kPoolSortSize);
    EXPECT_EQ((std::vector<std::string>{"1  0  128  128  0", "0  1  64  0  64  0", "4  0  32  128  0  1",
                                        "1  1  16  16  16  0"}),
              Rows(lines, 1))
        << "a size new since the last report has no change column";
    bool damaged = false;
    for (const std::string& line : lines) damaged = damaged || line.rfind("Damaged pool 2000", 0) == 0;
    EXPECT_TRUE(damaged);
    EXPECT_EQ((std::vector<std::string>{"Damaged pool 2000: its blocks cannot all be walked.", "1  0  24  24  0"}),
              Rows(lines, 2));
}

TEST_F(PoolReportTest, TheCommandsChoices) {
    struct ChoiceCase {
        int kindBefore;
        const char* keys;
        int kindAfter;
        bool written;
    };
    const ChoiceCase cases[] = {
        {4, "\nmem.txt\n\n", 3, true},  // empty after Done: the report
        {3, "\nmem.txt\n\n", 3, true},
        {0, "\n", 2, false},               // empty otherwise: Count
        {0, "R\n\x03", 3, false},          // a cancelled file name writes nothing
        {2, "H\n", 0, false},
        {1, "\x03", 1, false},             // a cancel keeps the kind
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.keys);
        std::filesystem::remove(Path("mem.txt"));
        PoolReportKind() = c.kindBefore;
        Keys(c.keys);
        PoolReportCommand();
        EXPECT_EQ(c.kindAfter, PoolReportKind());
        EXPECT_EQ(c.written, Exists(Path("mem.txt")));
    }
    // No temporary file is left beside the report.
    for (const auto& entry : std::filesystem::directory_iterator(Path("")))
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".mem.txt.")) << entry.path();
}

TEST_F(PoolReportTest, AFileThatCannotBeWrittenIsRefused) {
    std::filesystem::create_directory(Path("box"));
    std::filesystem::create_directory(Path("box/report.txt"));
    EXPECT_EQ(0, PoolReportWrite(kPoolSortSize, Path("box/report.txt").c_str()));
    // Nothing but the directory in the way is in the folder: no temporary file is left.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("box"))) {
        ++entries;
        EXPECT_EQ("report.txt", entry.path().filename().string());
    }
    EXPECT_EQ(1, entries);
}

}  // namespace pool_report_test
}  // namespace drafter
