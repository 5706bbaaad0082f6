// MEMORYREPORT: a report of the program's own memory pools into a text file.
//
// For every pool the report gives a heading with its walk record, then a table of its blocks grouped by
// block size (blocks in use, free blocks, size, bytes in use, bytes free), sorted largest first by size,
// by block count or by bytes (ties by size), with totals. For the default pool each row also gives the
// change of the block count since the previous report (the first report after start: the full count).
// The file is written beside its name and renamed into place, so a failed report replaces nothing.
//
//   PoolReportCommand();                        // the command: choose, then file name and sort order
//   PoolReportWrite(kPoolSortBytes, "mem.txt"); // the report itself
#pragma once

#include <cstdint>
#include <ostream>

namespace drafter {

struct Pool;
struct PoolQueryRecord;
struct PoolWalkEntry;

// ---- Values --------------------------------------------------------------------------------------------

constexpr int kPoolReportKinds = 5;     // the first prompt's choices 0 .. 4; only kind 3 writes
constexpr int kPoolReportKindWrite = 3;
constexpr int kPoolSortSize = 0;
constexpr int kPoolSortCount = 1;
constexpr int kPoolSortBytes = 2;
constexpr int kPoolSizeEntries = 500;   // the block-size table
constexpr int kPoolReportNameMax = 90;  // the file name's longest length
constexpr int kPoolReportRuleLength = 79;
constexpr unsigned kPoolReportOptionFlags = 0x0C;

// One row of the block-size table: an entry with size 0 ends the used part.
struct PoolSizeEntry {
    std::uint32_t size;
    std::uint32_t blocks;
    std::uint32_t flagged;  // blocks whose walk record says not in use
};

// ---- Module state --------------------------------------------------------------------------------------

int& PoolReportKind();
int& PoolReportSort();
int& PoolReportNumber();
// Forgets the default pool's snapshot (the next report gives full counts).
void PoolReportSnapshotReset();

// ---- The walk (test seam: null members are the pool allocator's walk) -------------------------------

struct PoolReportWalk {
    int (*first)(PoolQueryRecord* record) = nullptr;  // 1 a pool, 0 the end, -1 a bad pool
    int (*next)(PoolQueryRecord* record) = nullptr;
    int (*blocks)(Pool* pool, PoolWalkEntry* entry) = nullptr;  // 1 per block, 0 the end, -1 damaged
    Pool* (*defaultPool)() = nullptr;
};
PoolReportWalk PoolReportWalkSet(const PoolReportWalk& walk);

// ---- Operations -------------------------------------------------------------------------------------------

void PoolReportCommand();
// File name and sort order, then PoolReportWrite → 1 written (or refused with a message), 0 a cancelled
// file name, -4 a cancelled sort choice.
int PoolReportAsk();
// Writes the report → 1, or 0 when the file could not be written (a message says so).
int PoolReportWrite(int sort, const char* fileName);
// Counts the pool's blocks into the emptied table; a damaged walk writes its line to out.
void PoolBlockCount(std::ostream& out, Pool* pool, PoolSizeEntry* table);
// Sorts the table, writes its rows and totals; with snapshot (the default pool) each row's change and the
// sorted table becomes the snapshot.
void PoolBlockTable(std::ostream& out, PoolSizeEntry* table, PoolSizeEntry* snapshot);

}  // namespace drafter
