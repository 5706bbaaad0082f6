// Entity access data: the small record every entity and sub-entity holds for the display and the entity
// access layer.
//
// A record gives its entity a serial number unique within the process and, through it, a 32-bit slot in
// the access file of every viewport but the overall one (slot at serial x 4, machine byte order). The
// value for the overall viewport lives in the record itself. Two forms, told apart by bit 31 of word 0:
//   short (8 bytes, sub-entities): word 0 = serial (bits 0-29) | flag (bit 30); word 1 = overall value;
//   long (40 bytes, entities): the same, bit 31 set, then two access words and 24 access bytes that the
//        entity access layer copies from an opened entity's access record when it closes it.
// Long records come from the 40-byte item pool (ItemPool, object_model.h), short ones from
// MemAllocObject. Each entity owns its record and frees it with EntityAccessDataFree.
//
// Callers: the entity's access-data renewal makes a record (EntityAccessDataAllocLong + ...InitLong, or
// EntityAccessDataAlloc + ...Init for sub-entities); object paging writes it out with the entity
// (EntityAccessDataPageOut) and rebuilds it on page-in (EntityAccessDataPageIn); the display and the
// entity access layer read and write the per-viewport slots.
//
// The viewport list belongs to the display layer above; it is reached through ViewportListHooks, which
// the display side installs. Without hooks there are no viewports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

class ObjectPagingFiler;
struct PagedFile;
struct Viewport;  // the display layer's viewport record; opaque here

// ---- The record ---------------------------------------------------------------------------------------

// Word 0 bits. The page image keeps them as they stand (page files live only as long as the process).
constexpr std::uint32_t kAccessDataSerialMask = 0x3FFFFFFFu;
constexpr std::uint32_t kAccessDataFlagBit = 0x40000000u;
constexpr std::uint32_t kAccessDataLongBit = 0x80000000u;
constexpr std::size_t kAccessDataShortSize = 8;
constexpr std::size_t kAccessDataLongSize = 40;
constexpr std::size_t kAccessDataBytesSize = 24;
// Serial numbers handed out start here.
constexpr std::uint32_t kAccessDataFirstSerial = 0;

// Both forms begin with these two words; only a record whose word 0 has kAccessDataLongBit set may be
// used as an EntityAccessDataLong.
struct EntityAccessData {
    std::uint32_t word0;         // serial | flag | long
    std::uint32_t overallValue;  // the value for the overall viewport
};
struct EntityAccessDataLong : EntityAccessData {
    std::uint32_t accessWord1;
    std::uint32_t accessWord2;
    std::uint8_t accessBytes[kAccessDataBytesSize];
};
static_assert(sizeof(EntityAccessData) == kAccessDataShortSize);
static_assert(sizeof(EntityAccessDataLong) == kAccessDataLongSize);

// The 24-byte access default a fresh long record carries (the same as a fresh access record's data).
extern const std::uint8_t kEntityAccessDataDefault[kAccessDataBytesSize];

inline bool EntityAccessDataIsLong(const EntityAccessData* record) {
    return (record->word0 & kAccessDataLongBit) != 0;
}
inline std::uint32_t EntityAccessDataSerial(const EntityAccessData* record) {
    return record->word0 & kAccessDataSerialMask;
}

// ---- Serial numbers -----------------------------------------------------------------------------------

// The serial numbers handed out so far (process-wide; serials start at 0, so it is also the next one).
int EntityAccessDataSerialCount();
// Returns the counter, then adds 1 to it.
int EntityAccessDataNextSerial();

// ---- Making and freeing -------------------------------------------------------------------------------

// MemAllocObject (with the allocation-failure handler); callers ask for 8. Null when memory runs out.
void* EntityAccessDataAlloc(std::size_t size);
// One block of the item pool (made when absent); callers ask for 40. Null when the pool has no block or
// the size is not 40.
void* EntityAccessDataAllocLong(std::size_t size);
// Makes a short record in the memory given: the next serial, value 0, and a 0 in the record's slot of
// every viewport but the overall one (the current viewport is put back). Null memory gives null.
EntityAccessData* EntityAccessDataInit(void* record);
// EntityAccessDataInit, then words 2 and 3 = 0, the access default in bytes 16-39 and bit 31 set.
EntityAccessData* EntityAccessDataInitLong(void* record);
// Returns a long record to its pool; null does nothing.
void EntityAccessDataFreeLong(void* record);
// Null does nothing; bit 31 set: EntityAccessDataFreeLong; else MemFreeObject.
void EntityAccessDataFree(void* record);

// ---- Viewport slots -----------------------------------------------------------------------------------

// Read and write the record's slot in the viewport's access file. A failed seek, read or write (also a
// viewport without an access file) ends the program through FatalErrorExit.
std::uint32_t EntityAccessDataViewportValue(const EntityAccessData* record, Viewport* viewport);
void EntityAccessDataSetViewportValue(const EntityAccessData* record, Viewport* viewport,
                                      std::uint32_t value);

// ---- Page image ---------------------------------------------------------------------------------------

// The record's page image, little-endian words then the bytes: 40 bytes for the long form, 8 for the
// short one. Answers the size.
std::size_t EntityAccessDataImage(const EntityAccessData* record, std::uint8_t out[kAccessDataLongSize]);
// Writes the image as the object's separate first piece: 0, or the writer's failure (211/212).
int EntityAccessDataPageOut(const EntityAccessData* record, ObjectPagingFiler* writer);
// Rebuilds a record from its image (40 bytes when bit 7 of byte 3 is set, else 8), serial and flags
// unchanged: 0, or 6 with *out null when memory runs out.
int EntityAccessDataPageIn(const void* bytes, EntityAccessData** out);

// ---- The viewport list (display layer) ----------------------------------------------------------------

// What the access data needs of the display's viewport list. Every member may be null (no viewports).
struct ViewportListHooks {
    Viewport* (*current)() = nullptr;  // the current viewport, or null
    void (*setCurrent)(Viewport* viewport) = nullptr;
    Viewport* (*head)() = nullptr;  // the first viewport of the list, or null
    Viewport* (*next)(Viewport* viewport) = nullptr;
    // 1 when a viewport is current; otherwise makes the first one current and answers 0.
    int (*ensureCurrent)() = nullptr;
    int (*isOverall)(const Viewport* viewport) = nullptr;
    PagedFile* (*accessFile)(const Viewport* viewport) = nullptr;  // null for the overall one
    // Gives the viewport its access file (null: none) and its number.
    void (*setAccessFile)(Viewport* viewport, PagedFile* file) = nullptr;
    int (*number)(const Viewport* viewport) = nullptr;
};
// Installs the hooks and returns the previous ones.
ViewportListHooks ViewportListHooksSet(const ViewportListHooks& hooks);
const ViewportListHooks& ViewportListHooksGet();

}  // namespace drafter
