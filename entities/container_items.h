// The container layer's items: the embedded objects that embedded-object frames stand for.
//
// One process-wide container document holds the items. An item has a 32-bit number (from 1, never reused
// while the process runs), the id of the frame entity it is bound to, an opaque blob (the embedded
// object's data), the two corners of its rectangle in drawing coordinates and an erased flag. The document
// owns its items: they are made here, looked up by number or by entity id, and deleted only by
// OleItemDelete (or ContainerDocumentReset).
//
// An item travels in files as its serialised bytes, written field by field, little-endian:
//   tag (32 bits, kContainerItemTag), version (32 bits, 1), the six doubles of the two corners (x, y, z of
//   the first, then of the second), the blob length (32 bits), the blob.
// Bytes that are short, long, of another tag or version make no item.
//
// The presentation of an item (the window side's drawing of the embedded object) is refreshed through a
// hook that ui/ installs; until then a refresh does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiObject;

// ---- Serialised form ----------------------------------------------------------------------------------

// Written in drawing and interchange files (inside frame records): never change.
inline constexpr std::uint32_t kContainerItemTag = 0x54494344u;  // "DCIT" read as little-endian bytes
inline constexpr std::uint32_t kContainerItemVersion = 1;
// Bytes before the blob: tag, version, six doubles, blob length.
inline constexpr std::size_t kContainerItemHeaderSize = 4 + 4 + 6 * 8 + 4;

// ---- Items and the document ---------------------------------------------------------------------------

struct ContainerItem {
    std::uint32_t number = 0;
    ObjectId entityId = kNullObjectId;
    std::vector<std::uint8_t> blob;
    Point3 corners[2];
    int erased = 0;
};

struct ContainerDocument {
    std::vector<ContainerItem*> items;
    ContainerItem* activeItem = nullptr;
    int modified = 0;
    std::uint32_t nextNumber = 1;
};

// The process-wide document (ContainerDocument of the window layer).
ContainerDocument* ContainerDocumentGet();
// Deletes every item and clears the document (the numbering goes on).
void ContainerDocumentReset();

// A new item of the document bound to the entity id, holding a copy of the blob and the corners.
ContainerItem* ContainerItemCreate(ObjectId entityId, const std::uint8_t* blob, std::size_t length,
                                   const Point3& first, const Point3& second);
// The item of that number, or null (0 and numbers of deleted items give null).
ContainerItem* ContainerItemByNumber(std::uint32_t number);
// A new item with the same blob, corners and erased flag under a number of its own, bound to the entity id.
ContainerItem* ContainerItemDuplicate(const ContainerItem* item, ObjectId entityId);

// ContainerItemLookup: the item bound to the entity id (live items only when liveOnly is set), or null;
// the null id finds nothing.
ContainerItem* OleItemFindByEntity(ObjectId entityId, int liveOnly);
// ContainerItemFromBytes: the item made from serialised bytes (MemAlloc block), bound to the entity id. An
// existing item of that id (not the null id) takes the bytes' contents instead of a new one. The call
// frees the bytes in every case. Null when the bytes are damaged (an existing item is then left as it
// was).
ContainerItem* OleItemLoadFromBytes(ApiObject* entity, ObjectId entityId, std::uint8_t* bytes,
                                    std::uint32_t length);
// ContainerItemToBytes: the item's serialised bytes in a MemAlloc block for the caller (outBytes null and
// outLength 0 on failure); a null item is looked up by the entity id. Answers the item, or null.
ContainerItem* OleItemSaveToBytes(ContainerItem* item, ObjectId entityId, std::uint8_t** outBytes,
                                  std::uint32_t* outLength);
// ContainerItemSetErased: stores the flag, clears the document's active item when it is this one, marks
// the document modified and refreshes the item.
void OleItemSetErased(ContainerItem* item, int flag);
// ContainerItemRelease: removes the item from the document and deletes it; null does nothing.
void OleItemDelete(ContainerItem* item);
// The item's rectangle in drawing coordinates (two points) → 0; 3 for a null item.
int ContainerItemCorners(const ContainerItem* item, Point3* outTwo);
// Updates the item's presentation in a view (null: every view) → the refresh.
void ContainerItemUpdate(void* view, ContainerItem* item, int flag);

// The presentation refresh (ui/ installs it); answers the previous hook.
using ContainerItemRefreshHook = void (*)(void* view, ContainerItem* item);
ContainerItemRefreshHook ContainerItemRefreshHookSet(ContainerItemRefreshHook hook);

}  // namespace drafter
