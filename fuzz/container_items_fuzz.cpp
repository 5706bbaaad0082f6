// Embedded-object items: the bytes are an item record as frame records carry it (placement, then the
// client part; or the first form of the record). They are read into a new item and, a second time, for
// the same entity, which only re-binds the item read first. An item that reads is written back: a record
// of the current form gives back the bytes read (the version word's low byte becomes the autoSize bit),
// and every record written reads again into an item that writes the same bytes. Then the item is
// duplicated, erased and deleted. The document is emptied after every input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// The item's record, empty when it cannot be written.
std::vector<std::uint8_t> Save(ContainerItem* item, ObjectId entityId) {
    std::uint8_t* written = nullptr;
    std::uint32_t length = 0;
    std::vector<std::uint8_t> out;
    if (OleItemSaveToBytes(item, entityId, &written, &length) == item) out.assign(written, written + length);
    MemFree(written);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorldStart();
    if (size > 0xFFFFFFFFu) return 0;
    const auto length = static_cast<std::uint32_t>(size);
    const auto entityId = static_cast<ObjectId>(0x4D2);
    ContainerItem* first = nullptr;
    for (int pass = 0; pass < 2; ++pass) {
        std::uint8_t* bytes = Copy(data, size);
        if (!bytes) break;
        ContainerItem* item = OleItemLoadFromBytes(nullptr, entityId, bytes, length);
        if (pass == 1 && item != first) std::abort();  // the second load only re-binds
        first = item;
    }
    if (first) {
        const std::vector<std::uint8_t> written = Save(first, entityId);
        if (written.empty()) std::abort();
        const bool currentForm = size >= 2 && (data[1] << 8 & kOleItemVersionMask) == kOleItemVersionWord;
        if (currentForm) {
            // What reads is what is written back, but for the low byte of the version word.
            if (written.size() != size || written[0] != (data[0] & kOleItemAutoSizeBit) ||
                std::memcmp(written.data() + 1, data + 1, size - 1) != 0)
                std::abort();
        }
        ContainerItem* again =
            OleItemLoadFromBytes(nullptr, entityId + 2, Copy(written.data(), written.size()),
                                 static_cast<std::uint32_t>(written.size()));
        if (!again || Save(again, entityId + 2) != written) std::abort();
        Point3 box[2];
        OleItemExtents(first, box);
        ContainerItem* copy = ContainerItemDuplicate(first, entityId + 1);
        OleItemSetErased(first, 1);
        if (OleItemFindByEntity(entityId, 1) != nullptr) std::abort();
        OleItemDelete(copy);
        OleItemDelete(first);
    }
    ContainerDocumentReset();
    return 0;
}
