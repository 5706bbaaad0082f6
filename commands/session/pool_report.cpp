// MEMORYREPORT (pool_report.h).
#include "commands/session/pool_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

#include "commands/common/entity_prep.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"
#include "platform/file_fault.h"

namespace drafter {

namespace {

// The module's texts (literals of the module, not message-file entries).
constexpr const char* kKindKeywords = "Help Version Count Report Done";
// Names, texts and the keyword string share one order, because the option choice less 1 indexes
// them and is kept as the kind. A new choice has to be added in the same place in each.
constexpr const char* kKindNames[kPoolReportKinds] = {"Help", "Version", "Count", "Report", "Done"};
constexpr const char* kKindTexts[kPoolReportKinds] = {
    "MEMORYREPORT writes a report of the memory pools to a text file: choose Report.\n",
    "The memory pools of this program keep their own page lists.\n",
    "Choose Report to count the blocks of every pool.\n",
    "",
    "No report written.\n",
};
constexpr const char* kSortKeywords = "Size Count Bytes";
// Indexed by the kPoolSort values, and in the order of the sort keywords.
constexpr const char* kSortNames[3] = {"Size", "Count", "Bytes"};
constexpr const char* kNameFormat = "memory%d.txt";
// Indexed by the lowest bit of a pool's flags.
constexpr const char* kFlagTexts[2] = {"plain", "serialised"};
constexpr const char* kSeparator = "  ";
constexpr char kRuleCharacter = '-';

int g_kind = 0;
int g_sort = kPoolSortSize;
int g_number = 1;
// The default pool's sorted table from its previous report. The flag beside it tells an empty
// snapshot before the first report from one that was really taken.
PoolSizeEntry g_snapshot[kPoolSizeEntries] = {};
bool g_snapshotTaken = false;
PoolReportWalk g_walk;

InputRequest g_request;
// Hands out the one shared request, cleared on each call so that no field stays from the prompt
// before. The pointer is good only until the next call.
InputRequest* Request(unsigned flags, const char* keywords, const char* prompt) {
    g_request = InputRequest{};
    g_request.flags = flags | kInputCallerPrompt;
    g_request.keywords = keywords;
    g_request.prompt = prompt;
    return &g_request;
}

// Each of these four wrappers uses its replacement function if one is set and the allocator's own
// walk otherwise, so replacements can be given singly.
int WalkFirst(PoolQueryRecord* record) {
    return g_walk.first ? g_walk.first(record) : PoolFirst(record);
}
int WalkNext(PoolQueryRecord* record) {
    return g_walk.next ? g_walk.next(record) : PoolNext(record);
}
int WalkBlocks(Pool* pool, PoolWalkEntry* entry) {
    return g_walk.blocks ? g_walk.blocks(pool, entry) : PoolWalk(pool, entry);
}
Pool* WalkDefault() {
    return g_walk.defaultPool ? g_walk.defaultPool() : DefaultPool();
}

std::uint64_t Bytes(std::uint32_t size, std::uint32_t count) {
    // One factor is widened before the multiplication: 65536 blocks of 65536 bytes give
    // 4294967296, which a 32-bit product would turn into 0.
    return static_cast<std::uint64_t>(size) * count;
}

// qsort passes no context, so the order is read from g_sort, which must be set before the table is
// sorted. A negative result puts x first, and so larger values come first.
int Compare(const void* a, const void* b) {
    const auto& x = *static_cast<const PoolSizeEntry*>(a);
    const auto& y = *static_cast<const PoolSizeEntry*>(b);
    // Empty entries go last.
    if ((x.size == 0) != (y.size == 0)) return x.size == 0 ? 1 : -1;
    // Breaks ties in the other two orders. Used rows have distinct sizes, so their order is fully
    // determined.
    auto bySize = [&]() { return x.size > y.size ? -1 : x.size < y.size ? 1 : 0; };
    switch (g_sort) {
        case kPoolSortCount:
            if (x.blocks != y.blocks) return x.blocks > y.blocks ? -1 : 1;
            return bySize();
        // With 100 blocks of 16 bytes (1600) and 4 blocks of 512 bytes (2048), this order puts
        // size 512 first, whereas the order by count puts size 16 first.
        case kPoolSortBytes: {
            const std::uint64_t bx = Bytes(x.size, x.blocks);
            const std::uint64_t by = Bytes(y.size, y.blocks);
            if (bx != by) return bx > by ? -1 : 1;
            return bySize();
        }
        default:
            return bySize();
    }
}

}  // namespace

int& PoolReportKind() {
    return g_kind;
}
int& PoolReportSort() {
    return g_sort;
}
int& PoolReportNumber() {
    return g_number;
}
void PoolReportSnapshotReset() {
    // Both parts are reset together: with the flag left set, the next report would not fall back
    // on the full counts.
    std::memset(g_snapshot, 0, sizeof g_snapshot);
    g_snapshotTaken = false;
}

PoolReportWalk PoolReportWalkSet(const PoolReportWalk& walk) {
    // The earlier set is returned so that a caller can put it back afterwards.
    const PoolReportWalk old = g_walk;
    g_walk = walk;
    return old;
}

void PoolBlockCount(std::ostream& out, Pool* pool, PoolSizeEntry* table) {
    PoolWalkEntry entry{};
    // A null block with list index -1 marks the start of the walk. The same entry is handed back
    // at each step, because it carries the walk's position.
    entry.block = nullptr;
    entry.listIndex = -1;
    int result;
    while ((result = WalkBlocks(pool, &entry)) == 1) {
        const auto size = static_cast<std::uint32_t>(entry.size);
        for (int i = 0; i < kPoolSizeEntries; ++i) {
            // The first unused entry is claimed for a new size. Blocks of 32, 64 and 32 bytes fill
            // entry 0 with size 32 and two blocks, and entry 1 with size 64 and one block.
            if (table[i].size == 0) table[i].size = size;
            if (table[i].size != size) continue;
            ++table[i].blocks;
            if (entry.inUse == 0) ++table[i].flagged;
            break;
        }
    }
    // Blocks counted before the damage stay in the table, so the caller still prints rows for them
    // below this line.
    if (result < 0) out << "Damaged pool " << std::hex << reinterpret_cast<std::uintptr_t>(pool) << std::dec
                        << ": its blocks cannot all be walked.\n";
}

void PoolBlockTable(std::ostream& out, PoolSizeEntry* table, PoolSizeEntry* snapshot) {
    // The whole table is sorted, unused entries included; as those go last, the loop below can
    // stop at the first size of 0.
    std::qsort(table, kPoolSizeEntries, sizeof(PoolSizeEntry), &Compare);
    std::uint64_t sizes = 0, blocks = 0, usedBytes = 0, freeBytes = 0;
    for (int i = 0; i < kPoolSizeEntries && table[i].size != 0; ++i) {
        const PoolSizeEntry& e = table[i];
        // flagged counts a part of blocks, so the difference cannot go below 0: 10 blocks with 3
        // free leave 7 in use.
        const std::uint32_t used = e.blocks - e.flagged;
        out << used << kSeparator << e.flagged << kSeparator << e.size << kSeparator << Bytes(e.size, used)
            << kSeparator << Bytes(e.size, e.flagged);
        if (snapshot) {
            bool found = false;
            // The rows are matched by size and not by position, since the two reports may have
            // been sorted differently.
            for (int k = 0; k < kPoolSizeEntries && snapshot[k].size != 0; ++k) {
                if (snapshot[k].size != e.size) continue;
                // Signed, because a count can fall: 7 blocks now against 10 before gives -3.
                out << kSeparator << static_cast<std::int64_t>(e.blocks) - snapshot[k].blocks;
                found = true;
                break;
            }
            // The first report after start measures against nothing: the full count.
            if (!found && !g_snapshotTaken) out << kSeparator << e.blocks;
        }
        out << "\n";
        ++sizes;
        blocks += e.blocks;
        usedBytes += Bytes(e.size, used);
        freeBytes += Bytes(e.size, e.flagged);
    }
    out << "Sizes: " << sizes << "\n"
        << "Blocks: " << blocks << "\n"
        << "Bytes in use: " << usedBytes << "\n"
        << "Bytes free: " << freeBytes << "\n";
    if (snapshot) {
        // Copied only after the rows are out; done earlier, each row would be compared with itself
        // and show 0.
        std::memcpy(snapshot, table, sizeof(PoolSizeEntry) * kPoolSizeEntries);
        g_snapshotTaken = true;
    }
}

int PoolReportWrite(int sort, const char* fileName) {
    // Sets the order for Compare and also stays as the default that the next sort prompt offers.
    g_sort = sort;
    // The report is composed whole, then replaces the file at once.
    std::ostringstream out;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    out << "Memory pools, " << stamp << "\n";
    PoolQueryRecord record{};
    int walked = WalkFirst(&record);
    // Static, so 500 entries do not sit on the stack. One table serves all pools in turn and is
    // cleared for each before counting.
    static PoolSizeEntry table[kPoolSizeEntries];
    while (walked == 1) {
        out << "\n" << std::string(kPoolReportRuleLength, kRuleCharacter) << "\n";
        const bool isDefault = record.pool == WalkDefault();
        if (isDefault) out << "(the default pool)\n";
        out << "Pool " << std::hex << reinterpret_cast<std::uintptr_t>(record.pool) << std::dec << kSeparator
            << kFlagTexts[record.flags & 1] << kSeparator << record.fixedSize << kSeparator << record.pageSize
            << kSeparator << std::hex << static_cast<std::int64_t>(record.floor) << kSeparator
            << static_cast<std::int64_t>(record.ceiling) << std::dec << "\n";
        std::memset(table, 0, sizeof table);
        PoolBlockCount(out, record.pool, table);
        // Only the default pool has a snapshot; the other pools get null and so no change column.
        PoolBlockTable(out, table, isDefault ? g_snapshot : nullptr);
        walked = WalkNext(&record);
    }
    // Written only when the walk ends normally. After a bad pool the report is still saved, and
    // the absence of this line shows that it stops early.
    if (walked == 0) out << "\nEnd of the report.\n";
    const std::string text = out.str();
    if (FileReplaceWhole(fileName, text.data(), text.size()) != 0) {
        ConsolePrint("The report %s cannot be written.\n", fileName);
        return 0;
    }
    return 1;
}

int PoolReportAsk() {
    char name[kPoolReportNameMax + 1];
    // The number advances with each question, even if the user then types another name or cancels:
    // memory1.txt is followed by memory2.txt.
    std::snprintf(name, sizeof name, kNameFormat, g_number++);
    char prompt[160];
    std::snprintf(prompt, sizeof prompt, "Report file <%s>: ", name);
    PromptShow(prompt, 0);
    const int read = InputReadLineStatus(kLineKindText);
    InputStateGet().inputPending = 0;
    if (read == kInputCancel) return 0;
    // An empty line keeps the proposed name.
    if (read == 0 && InputStateGet().line[0]) {
        std::strncpy(name, InputStateGet().line, kPoolReportNameMax);
        // strncpy adds no terminator when the typed line has 90 characters or more, so it is set
        // here and a longer name is cut.
        name[kPoolReportNameMax] = '\0';
    }
    char sortPrompt[96];
    std::snprintf(sortPrompt, sizeof sortPrompt, "Sort by [Size/Count/Bytes] <%s>: ", kSortNames[g_sort]);
    const int choice = InputGetOption(Request(kPoolReportOptionFlags, kSortKeywords, sortPrompt));
    if (choice == kInputCancel) return kInputCancel;
    // Choices count from 1 and sort values from 0. Empty input falls outside the range and keeps
    // the order shown in the prompt.
    if (choice >= 1 && choice <= 3) g_sort = choice - 1;
    // The result is not passed on: a failed write has already printed its message, and the caller
    // still gets 1.
    PoolReportWrite(g_sort, name);
    return 1;
}

void PoolReportCommand() {
    char prompt[128];
    // The default shown is Report after a Report or Done, and Count after the first three kinds.
    // The handling of empty input below repeats this rule, so the two must change together.
    std::snprintf(prompt, sizeof prompt, "Memory report [Help/Version/Count/Report/Done] <%s>: ",
                  g_kind >= kPoolReportKindWrite ? kKindNames[kPoolReportKindWrite] : kKindNames[2]);
    const int choice = InputGetOption(Request(kPoolReportOptionFlags, kKindKeywords, prompt));
    if (choice == kInputCancel) return;
    if (choice >= 1 && choice <= kPoolReportKinds) g_kind = choice - 1;
    else if (choice == kInputEmpty) g_kind = g_kind == 3 || g_kind == 4 ? 3 : 2;
    // The kind chosen is already stored, so it sets the next default even if the questions that
    // follow are cancelled.
    if (g_kind == kPoolReportKindWrite) {
        (void)PoolReportAsk();
        return;
    }
    ConsolePrint("%s", kKindTexts[g_kind]);
}

}  // namespace drafter
