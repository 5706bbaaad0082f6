// The editing state's side of object paging: the heap-limit trim and the memory-shortage report.
//
// The tracked allocator (MemAllocTracked) asks ObjectPagingTrim to page objects out before it takes bytes
// from an object heap that is over its share of the heap limit; the trim computes that share and reclaims
// the excess from the cold end of the paging list. PagingShortageReport is the callback the page files call
// when memory, the disk or a file fails: it reports the failure once and stops paging for good (until the
// next start-up of paging).
//
// The application's paging start-up installs both (ObjectPagingTrimHookSet, PagingShortageCallbackSet and
// MemoryShortageHandlerSet).
#pragma once

#include <cstddef>

namespace drafter {

// Message group of the paging reports (data/messages/0700_paging.txt); items by kind + 1, and the item of
// the report that the page files cannot be opened.
constexpr int kPagingMessageGroup = 700;
constexpr int kPagingMessageOpenFailed = 5;
// The item of a report whose kind is none of the four.
constexpr int kPagingMessageOtherKind = 6;

// Kinds of a shortage report: the three of the page files, and a fatal one that ends the program.
constexpr int kPagingShortFatal = 3;

// Rounds of reclaiming a trim makes at most.
constexpr int kPagingTrimRounds = 5;

// Does nothing while it is already running, while paging is off or while PagingSuspendCount is above 0.
// Otherwise up to 5 rounds: the object heap's share of the limit is limit x heap / (heap + record pool)
// (committed bytes of the ObjectPool and of the pool of 40-byte records), stored as g_objectPaging.heapShare;
// the bytes to free are min(heap - minimum resident, request + heap - share); it stops when that is 0 or
// less or when ObjectPagingReclaim frees nothing.
void ObjectPagingTrim(std::size_t bytes);

// Raises PagingSuspendCount and reports: kind 0 no memory, 1 disk full, 2 file failure with the detail (the
// page file's name), any other kind a text of its own (item 6), on the console; kind 3 ends the program
// through FatalErrorExit. While the page files are being opened (PagingShortageOpening(1)) the kind is only
// recorded. Returns 0: never a retry.
int PagingShortageReport(int kind, const char* detail);
// The same for the object model's handler, which passes no detail.
int PagingShortageReportKind(int kind);

// Opening mode of the report, and the kind recorded meanwhile (-1 when none).
void PagingShortageOpening(int on);
int PagingShortageRecordedKind();

// The report's text of a (group 700) item: the message file's, or the built-in one.
const char* PagingMessageText(int item);

}  // namespace drafter
