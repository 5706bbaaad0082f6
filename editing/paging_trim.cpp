/*
 * Keeps the object heap within its share of the paging limit and turns paging failures into
 * console text or a program end. ObjectPagingTrim measures both pools afresh each round and asks
 * ObjectPagingReclaim for the excess. A shortage report raises PagingSuspendCount, and that same
 * count makes later trims return at once. While the opening flag is set, a report leaves only its
 * kind behind, to be read back through PagingShortageRecordedKind.
 */
#include "editing/paging_trim.h"

#include <cstdint>
#include <cstdio>

#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/object_paging.h"
#include "foundation/console.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/pool.h"

namespace drafter {

namespace paging_trim_detail {

bool g_trimRunning = false;
int g_opening = 0;
int g_recordedKind = -1;

// Used until the message file is open.
const char* const kBuiltInTexts[] = {
    "",
    "Not enough memory to page objects out (%s); paging is stopped.",
    "The disk is full: the page file %s cannot be written; paging is stopped.",
    "The page file %s cannot be used; paging is stopped.",
    "Object paging cannot go on: %s",
    "Cannot open the page files %s.",
    "Object paging reported a condition it does not name (%s).",
};
constexpr int kTextCount = 6;

std::int64_t CommittedOf(Pool* pool) {
    const std::ptrdiff_t info = pool ? PoolInfo(pool) : 0;
    return info > 0 ? static_cast<std::int64_t>(info) : 0;
}

void ConsoleText(const char* text) {
    for (const char* p = text; *p; ++p) ConsolePutChar(static_cast<unsigned char>(*p));
}

}  // namespace paging_trim_detail

using namespace paging_trim_detail;

const char* PagingMessageText(int item) {
    if (item < 1 || item > kTextCount) return "";
    return MsgTextOr(kPagingMessageGroup, item, kBuiltInTexts[item]);
}

void ObjectPagingTrim(std::size_t bytes) {
    if (g_trimRunning || !PagingEnabled() || PagingSuspendCount > 0) return;
    g_trimRunning = true;
    for (int round = 0; round < kPagingTrimRounds; ++round) {
        const std::int64_t heap = CommittedOf(ObjectPool());
        const std::int64_t records = CommittedOf(ItemPool());
        const auto limit = static_cast<std::int64_t>(PagingHeapLimit());
        // With a limit of 60, a heap of 60 and records of 20, the share is 60 * 60 / 80 = 45. A
        // request of 1 is then 16 over, but a resident minimum of 50 lowers the amount to 10.
        const std::int64_t share = heap + records > 0 ? limit * heap / (heap + records) : limit;
        g_objectPaging.heapShare = static_cast<std::size_t>(share);
        const std::int64_t aboveMinimum = heap - static_cast<std::int64_t>(PagingMinResident());
        const std::int64_t overShare = static_cast<std::int64_t>(bytes) + heap - share;
        const std::int64_t toFree = aboveMinimum < overShare ? aboveMinimum : overShare;
        if (toFree <= 0) break;
        if (ObjectPagingReclaim(static_cast<std::size_t>(toFree)) == 0) break;
    }
    g_trimRunning = false;
}

int PagingShortageReport(int kind, const char* detail) {
    ++PagingSuspendCount;
    if (g_opening) {
        g_recordedKind = kind;
        return 0;
    }
    const char* name = detail ? detail : "";
    if (kind == kPagingShortFatal) FatalErrorExit(PagingMessageText(kind + 1), name);
    // Kinds 0 to 2 take items 1 to 3. Kind 4 must not become item 5, the text for page files that
    // cannot be opened, so it goes to item 6 like a negative kind.
    const int item = kind >= 0 && kind < kPagingShortFatal ? kind + 1 : kPagingMessageOtherKind;
    char line[600];
    std::snprintf(line, sizeof line, PagingMessageText(item), name);
    ConsoleText(line);
    ConsoleText("\n");
    return 0;
}

int PagingShortageReportKind(int kind) {
    return PagingShortageReport(kind, nullptr);
}

void PagingShortageOpening(int on) {
    g_opening = on ? 1 : 0;
    // Only switching on clears the kind, so it can still be read after switching off.
    if (on) g_recordedKind = -1;
}

int PagingShortageRecordedKind() {
    return g_recordedKind;
}

}  // namespace drafter
