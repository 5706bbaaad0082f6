// Embedded-object items: the bytes are an item's serialised form as frame records carry it (tag, version,
// two corners, blob length, blob). They are read into a new item and, a second time, into the item already
// bound to the same entity; an item that reads is written back, and the written bytes must be the bytes
// read, then duplicated, erased and deleted. The document is emptied after every input.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "entities/container_items.h"
#include "foundation/memory.h"
#include "fuzz/fuzz_world.h"

namespace {

using namespace drafter;

// A MemAlloc copy of the bytes (the load frees it); null when it cannot be made.
std::uint8_t* Copy(const std::uint8_t* data, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(MemAlloc(size ? size : 1));
    if (bytes && size) std::memcpy(bytes, data, size);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorldStart();
    if (size > 0xFFFFFFFFu) return 0;
    const auto length = static_cast<std::uint32_t>(size);
    const auto entityId = static_cast<ObjectId>(0x4D2);
    for (int pass = 0; pass < 2; ++pass) {
        std::uint8_t* bytes = Copy(data, size);
        if (!bytes) break;
        ContainerItem* item = OleItemLoadFromBytes(nullptr, entityId, bytes, length);
        if (!item) continue;
        std::uint8_t* written = nullptr;
        std::uint32_t writtenLength = 0;
        if (OleItemSaveToBytes(item, entityId, &written, &writtenLength) == item) {
            // What reads is exactly what is written back.
            if (writtenLength != length || std::memcmp(written, data, length) != 0) std::abort();
        }
        MemFree(written);
        Point3 corners[2];
        (void)ContainerItemCorners(item, corners);
        if (OleItemFindByEntity(entityId, 1) != item) std::abort();
    }
    if (ContainerItem* item = OleItemFindByEntity(entityId, 0)) {
        ContainerItem* copy = ContainerItemDuplicate(item, entityId + 1);
        OleItemSetErased(item, 1);
        if (OleItemFindByEntity(entityId, 1) != nullptr) std::abort();
        OleItemDelete(copy);
        OleItemDelete(item);
    }
    ContainerDocumentReset();
    return 0;
}
