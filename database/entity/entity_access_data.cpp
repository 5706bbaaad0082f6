// Entity access data records, their serial numbers, viewport slots and page images.
#include "database/entity/entity_access_data.h"

#include <cstring>

#include "database/core/object_model.h"
#include "database/filing/object_paging.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/pool.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

// Makes, frees and pages the small records that link an entity to one 32-bit value per viewport.
// Initialisation takes the next serial from a shared counter, and that serial fixes the record's
// slot in the access file of every viewport but the overall one, so it must not change while the
// record lives, not even across page-out and page-in. Bit 31 of word 0 decides which allocator a
// record returns to and how long its image is. Viewports are reached through installed hooks, and
// a failed seek, read or write in an access file ends the program.
const std::uint8_t kEntityAccessDataDefault[kAccessDataBytesSize] = {};

namespace entity_access_data_detail {

// The counter only goes up. Freeing a record does not give its serial back, so its slots in the
// access files are not used again.
std::uint32_t g_serialCount = kAccessDataFirstSerial;
ViewportListHooks g_viewports;

// Texts of the fatal ends (message group 701), used as they stand until the message file is open.
constexpr int kAccessDataMessageGroup = 701;
// These numbers serve both as message items and as indexes into kBuiltInTexts, so entry 0 there is
// a filler and the order of the two lists must agree.
constexpr int kTextSeekBeforeRead = 1;
constexpr int kTextRead = 2;
constexpr int kTextSeekBeforeWrite = 3;
constexpr int kTextWrite = 4;
const char* const kBuiltInTexts[] = {
    "",
    "Cannot position the viewport access file for reading.",
    "Cannot read the viewport access file.",
    "Cannot position the viewport access file for writing.",
    "Cannot write the viewport access file.",
};

[[noreturn]] void AccessFileFailure(int item) {
    FatalErrorExit("%s", MsgTextOr(kAccessDataMessageGroup, item, kBuiltInTexts[item]));
}

// The viewport's access file positioned at the record's slot, or a fatal end with the seek text.
PagedFile* SeekSlot(const EntityAccessData* record, Viewport* viewport, int failureItem) {
    PagedFile* file = g_viewports.accessFile ? g_viewports.accessFile(viewport) : nullptr;
    // A slot is 4 bytes wide, so serial 5 lies at offset 20. EntityAccessDataSerial masks off the
    // flag and long bits, which would otherwise end up in the offset.
    const long offset = static_cast<long>(EntityAccessDataSerial(record)) * 4;
    // A missing hook, a viewport without a file and a failed seek all end with the text the caller
    // chose.
    if (!file || StreamSeek(file, offset, 0) != 0) AccessFileFailure(failureItem);
    return file;
}

bool ViewportListUsable() {
    const ViewportListHooks& h = g_viewports;
    // The walk in EntityAccessDataInit calls all six of these without further tests, so one
    // missing hook means no walk at all. The accessFile hook is tested in SeekSlot instead.
    return h.current && h.setCurrent && h.head && h.next && h.ensureCurrent && h.isOverall;
}

void PutWord(std::uint8_t* out, std::uint32_t word) {
    // The lowest byte goes first on every machine: 0x80000001 is stored as 01 00 00 80.
    // EntityAccessDataPageIn depends on bit 31 landing in byte 3.
    out[0] = static_cast<std::uint8_t>(word);
    out[1] = static_cast<std::uint8_t>(word >> 8);
    out[2] = static_cast<std::uint8_t>(word >> 16);
    out[3] = static_cast<std::uint8_t>(word >> 24);
}
std::uint32_t GetWord(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

}  // namespace entity_access_data_detail

using namespace entity_access_data_detail;

const ViewportListHooks& ViewportListHooksGet() {
    return g_viewports;
}

ViewportListHooks ViewportListHooksSet(const ViewportListHooks& hooks) {
    // The old hooks are copied before they are overwritten, so a caller can install its own for a
    // while and put these back.
    ViewportListHooks previous = g_viewports;
    g_viewports = hooks;
    return previous;
}

// ---- Serial numbers -----------------------------------------------------------------------------------

int EntityAccessDataSerialCount() {
    return static_cast<int>(g_serialCount);
}

int EntityAccessDataNextSerial() {
    return static_cast<int>(g_serialCount++);
}

// ---- Making and freeing -------------------------------------------------------------------------------

void* EntityAccessDataAlloc(std::size_t size) {
    return MemAllocObject(size);
}

void* EntityAccessDataAllocLong(std::size_t size) {
    // The pool's blocks are 40 bytes: a larger request cannot be met from it.
    if (size > kAccessDataLongSize) return nullptr;
    // The pool is made on first use, so no set-up call has to come before the first long record.
    if (!ItemPool()) ItemPoolCreate();
    Pool* pool = ItemPool();
    return pool ? PoolAllocFixed(pool) : nullptr;
}

EntityAccessData* EntityAccessDataInit(void* memory) {
    if (!memory) return nullptr;
    auto* record = static_cast<EntityAccessData*>(memory);
    // The serial has to be in place before the walk below, because each slot's offset is computed
    // from it. The mask also leaves bits 30 and 31 clear, so every record starts out as a short
    // one.
    record->word0 = static_cast<std::uint32_t>(EntityAccessDataNextSerial()) & kAccessDataSerialMask;
    record->overallValue = 0;
    if (!ViewportListUsable()) return record;

    // Every viewport's slot for the new serial starts at 0; the overall viewport keeps its value here.
    Viewport* remembered = g_viewports.current();
    // The current viewport itself is the cursor of this walk. After the last viewport, next gives
    // null, ensureCurrent answers 0 and the loop ends; that last call also makes the first
    // viewport current, so the remembered one must be put back afterwards.
    g_viewports.setCurrent(g_viewports.head());
    while (g_viewports.ensureCurrent()) {
        Viewport* viewport = g_viewports.current();
        if (!g_viewports.isOverall(viewport)) EntityAccessDataSetViewportValue(record, viewport, 0);
        g_viewports.setCurrent(g_viewports.next(viewport));
    }
    g_viewports.setCurrent(remembered);
    return record;
}

EntityAccessData* EntityAccessDataInitLong(void* memory) {
    EntityAccessData* base = EntityAccessDataInit(memory);
    if (!base) return nullptr;
    // The memory must hold all 40 bytes, although the shared initialisation touches just the first
    // 8.
    auto* record = static_cast<EntityAccessDataLong*>(base);
    record->accessWord1 = 0;
    record->accessWord2 = 0;
    std::memcpy(record->accessBytes, kEntityAccessDataDefault, kAccessDataBytesSize);
    // EntityAccessDataInit assigns the whole of word 0, so the bit can be added only after it.
    // Without the bit, EntityAccessDataFree would hand a pool block to MemFreeObject.
    record->word0 |= kAccessDataLongBit;
    return record;
}

void EntityAccessDataFreeLong(void* record) {
    if (record) PoolFreeFixed(record);
}

void EntityAccessDataFree(void* record) {
    if (!record) return;
    // The form is read from the record itself, so memory must have passed through an Init function
    // or a page-in before it is freed here.
    if (EntityAccessDataIsLong(static_cast<const EntityAccessData*>(record))) {
        EntityAccessDataFreeLong(record);
    } else {
        MemFreeObject(record);
    }
}

// ---- Viewport slots -----------------------------------------------------------------------------------

std::uint32_t EntityAccessDataViewportValue(const EntityAccessData* record, Viewport* viewport) {
    PagedFile* file = SeekSlot(record, viewport, kTextSeekBeforeRead);
    std::uint32_t value = 0;
    // The slot is moved as raw memory in the machine's own byte order, unlike the page image,
    // which is built byte by byte.
    if (StreamRead(&value, sizeof value, 1, file) != 1) AccessFileFailure(kTextRead);
    return value;
}

void EntityAccessDataSetViewportValue(const EntityAccessData* record, Viewport* viewport,
                                      std::uint32_t value) {
    PagedFile* file = SeekSlot(record, viewport, kTextSeekBeforeWrite);
    if (StreamWrite(&value, sizeof value, 1, file) != 1) AccessFileFailure(kTextWrite);
}

// ---- Page image ---------------------------------------------------------------------------------------

std::size_t EntityAccessDataImage(const EntityAccessData* record, std::uint8_t out[kAccessDataLongSize]) {
    PutWord(out, record->word0);
    PutWord(out + 4, record->overallValue);
    if (!EntityAccessDataIsLong(record)) return kAccessDataShortSize;
    const auto* full = static_cast<const EntityAccessDataLong*>(record);
    PutWord(out + 8, full->accessWord1);
    PutWord(out + 12, full->accessWord2);
    std::memcpy(out + 16, full->accessBytes, kAccessDataBytesSize);
    return kAccessDataLongSize;
}

int EntityAccessDataPageOut(const EntityAccessData* record, ObjectPagingFiler* writer) {
    std::uint8_t image[kAccessDataLongSize];
    // A short record fills just the first 8 bytes of the buffer; size keeps the unset rest out of
    // the page file.
    const std::size_t size = EntityAccessDataImage(record, image);
    return writer->WriteSeparate(image, size);
}

int EntityAccessDataPageIn(const void* bytes, EntityAccessData** out) {
    *out = nullptr;
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    // Byte 3 of the image holds bits 24 to 31 of word 0, so its top bit is the long bit. It has to
    // be known before the allocator is chosen.
    const bool isLong = (in[3] & 0x80) != 0;
    void* memory =
        isLong ? EntityAccessDataAllocLong(kAccessDataLongSize) : EntityAccessDataAlloc(kAccessDataShortSize);
    if (!memory) return kStatusOutOfMemory;
    auto* record = static_cast<EntityAccessData*>(memory);
    // The stored word is taken over whole instead of drawing a new serial. The record therefore
    // finds its old viewport slots again, and its long bit matches the allocator used above.
    record->word0 = GetWord(in);
    record->overallValue = GetWord(in + 4);
    if (isLong) {
        auto* full = static_cast<EntityAccessDataLong*>(record);
        full->accessWord1 = GetWord(in + 8);
        full->accessWord2 = GetWord(in + 12);
        std::memcpy(full->accessBytes, in + 16, kAccessDataBytesSize);
    }
    *out = record;
    return kStatusOk;
}

}  // namespace drafter
