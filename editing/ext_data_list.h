// Extended-data lists of the command layer: a small handle (ExtDataList) on an extended-data store, and
// the items (ExtDataItem) through which commands read and build lists with legacy table indexes in place
// of application and layer ids.
//
// The record's list is filled by the object bridge with the entity's id only (and kExtDataListNoData when
// the entity has none); the operations that need items load them from the entity on first use. The
// pattern of a command that rebuilds a list:
//
//   ExtDataList fresh{};  ExtDataItem item{};
//   ExtDataListInit(&fresh);  ExtDataListRewind(&fresh, &item);
//   if (ExtDataReadNext(old, &item)) while (ExtDataReadItem(old, &item)) { ... ExtDataAppend(&fresh, &item); }
//   ObjectPairRelease(old);  *old = fresh;
//
// Misuse (null list or item, unknown kinds, a list that cannot be loaded) is a fatal report. Damaged
// stream data is not: ExtDataRead answers a status and leaves the list empty.
//
// Main thread only (the running CRC registers are process-wide).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database/core/db_object_root.h"
#include "foundation/crc16.h"
#include "foundation/object_id.h"
#include "foundation/stream.h"

namespace drafter {

using ExtDataList = LegacyExtDataHolder;

// An item's kind: its group code - 1000; 127 an empty item.
constexpr std::uint8_t kExtDataItemEmpty = 127;
// The most items a list can take.
constexpr int kExtDataListItemMax = 0x3FFF;

// The value of an item, shaped by its kind.
union ExtDataValue {
    struct {
        std::int32_t length;
        char* text;  // owned (MemAlloc)
    } string;                 // kind 0
    std::int16_t index;       // kinds 1 (application table) and 3 (layer table)
    std::uint8_t control;     // kind 2: 0 opens a group, 1 closes it
    const char* controlText;  // kind 2 after ExtDataControlText
    struct {
        std::int16_t length;
        std::uint8_t* bytes;  // owned (MemAlloc)
    } chunk;                  // kind 4
    std::uint8_t handle[8];   // kind 5, most significant byte first
    double point[3];          // kinds 10 to 13
    double real;              // kinds 40 to 42
    std::int16_t int16;       // kind 70
    std::int32_t int32;       // kind 71
};
static_assert(sizeof(ExtDataValue) == 24, "an item value is 24 bytes");

struct ExtDataItem {
    std::uint8_t Kind;
    ExtDataValue Value;
};

// A new empty list in the current drawing; flags 0x02.
void ExtDataListInit(ExtDataList* list);
// Empties the item and every item of the list; flags 0x02.
void ExtDataListRewind(ExtDataList* list, ExtDataItem* item);
// Appends the item (consumed: cleared afterwards) → 0. A layer index without a layer drops the item.
int ExtDataAppend(ExtDataList* list, ExtDataItem* item);
// Starts a read: 1 with the position at the first item, 0 when the list has none.
int ExtDataReadNext(ExtDataList* list, ExtDataItem* item);
// The item at the position into item (owning its text or bytes), the position advanced → 1; 0 at the end.
int ExtDataReadItem(ExtDataList* list, ExtDataItem* item);
// The count of items (application names included); 0 without loading when the entity has none.
int ExtDataRemaining(ExtDataList* list);
inline int ExtDataCount(ExtDataList* list) {
    return ExtDataRemaining(list);
}
// Frees the item's text or bytes and marks it empty → the old kind.
int ExtDataItemClear(ExtDataItem* item);
// Removes every item and the source; flags 0x02 → 0.
int ExtDataListReset(ExtDataList* list);
// Deletes both objects of the list; all four fields cleared.
void ObjectPairRelease(ExtDataList* list);
// The items the entity can still take: 16383 - its count (0 when the entity does not open).
int ExtDataRoom(ObjectId entityId);
// A control item's value replaced by its fixed text → 1; 0 for a value out of 0..2.
int ExtDataControlText(ExtDataItem* item);
// The index of a fixed control text, or -1.
int ExtDataControlIndex(const char* text);
// The items of the program's own application appended from src to dst → 1; 0 when a step fails.
int ExtDataCopyForApp(ExtDataList* src, ExtDataList* dst);
// The section of application index app in items read out of a list: the application item's position and
// the items after it up to the next application item, [begin, end); all -1 when the items hold none.
struct ExtDataItemSection {
    int app = -1;
    int begin = -1;
    int end = -1;
};
ExtDataItemSection ExtDataSectionFind(const std::vector<ExtDataItem>& items, int app);
// The position moved one item past the viewport application's name → 1; 0 when it has none.
int ExtDataSeekPastApp(ExtDataList* list);
// The list's legacy size as a 16-bit word, then its items in legacy form, through StreamWriteCrc.
void ExtDataWrite(ExtDataList* list, PagedFile* stream);
// A new list with count bytes of legacy items from the stream (the reader's CRC reset first unless
// quiet) → 0, or the failing read's status with the list left empty.
int ExtDataRead(ExtDataList* list, PagedFile* stream, int count, int quiet);

// ---- Streams with a running CRC ---------------------------------------------------------------------

// The running CRC-16 of the drawing-stream reader and of the writer.
Crc16Register& StreamReaderCrc();
Crc16Register& StreamWriterCrc();
// The reader's register back to its start value.
void Crc16Reset();
// Folds bytes into the reader's register.
void Crc16Update(const void* bytes, std::size_t length);
// Reads / writes and folds what passed into the reader's / writer's register → items passed.
std::size_t StreamReadCrc(void* buffer, std::size_t size, std::size_t count, PagedFile* stream);
std::size_t StreamWriteCrc(const void* buffer, std::size_t size, std::size_t count, PagedFile* stream);
// Gives the legacy extended-data filing the CRC-keeping stream calls.
void ExtDataListHooksInstall();

}  // namespace drafter
