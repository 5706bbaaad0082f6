// The container layer's items: the embedded objects that embedded-object frames stand for.
//
// One process-wide container document holds the items of the drawing the session has open; they go when
// the session ends (ContainerDocumentReset). An item has a 32-bit number (from 1, never reused while the
// process runs), the id of the frame entity it is bound to, and two descriptions of where it is: a pixel
// rectangle in the drawing view (y down) and four world corners (what the drawing stores). The window side
// (ui/embedded/item.h) keeps the two in step; this layer holds the record, its filing and the look-ups.
// The document owns its items: they are made here, looked up by number or by entity id, and deleted only by
// OleItemDelete (or ContainerDocumentReset).
//
// The item record a frame files (little-endian, written and read field by field: never change):
//   version word (16 bits: 0x5501 with autoSize, else 0x5500), the corners top-left, top-right,
//   bottom-right, bottom-left (three doubles each), viewport id (32 bits), layout mode (32 bits), then the
//   client part: tag (32 bits, kContainerItemTag), client version (32 bits, 2), kind (32 bits: 1 embedded,
//   2 linked, 3 static), the MIME type, class, document and item names (16-bit length, at most 1024 bytes
//   each, then the bytes), the size in 0.01 mm (two signed 32-bit values), the preview PNG and the object
//   bytes (32-bit length, then the bytes; each within the bytes left). Nothing may follow.
// The first form of the record (tag, version 1, two corners, blob length, blob) still loads: its two
// corners become four, its viewport id 0 and its layout mode 1. Anything else makes no item.
//
// The presentation of an item (the window side's drawing of the embedded object) is refreshed through a
// hook that ui/ installs; until then a refresh does nothing.
//
// 64-bit: nothing here holds an address that leaves the process; the frame keeps the 32-bit item number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiObject;

// ---- Serialised form ----------------------------------------------------------------------------------

// Written in drawing and interchange files (inside frame records): never change.
inline constexpr std::uint16_t kOleItemVersionWord = 0x5500;  // the high byte marks the record
inline constexpr std::uint16_t kOleItemVersionMask = 0xFF00;
inline constexpr std::uint16_t kOleItemAutoSizeBit = 0x0001;
inline constexpr std::uint32_t kContainerItemTag = 0x54494344u;  // "DCIT" read as little-endian bytes
inline constexpr std::uint32_t kContainerItemVersion = 1;        // the first form of the record
inline constexpr std::uint32_t kContainerItemClientVersion = 2;  // the client part of the item record
// Bytes of the first form before the blob: tag, version, six doubles, blob length.
inline constexpr std::size_t kContainerItemHeaderSize = 4 + 4 + 6 * 8 + 4;
// Bytes of the item record before the client part: version word, twelve doubles, viewport id, layout.
inline constexpr std::size_t kOleItemPlacementSize = 2 + 12 * 8 + 4 + 4;
// Bytes of a client part whose names, preview and object are empty.
inline constexpr std::size_t kOleItemClientFixedSize = 4 + 4 + 4 + 4 * 2 + 2 * 4 + 2 * 4;
// The longest name of the client part.
inline constexpr std::size_t kOleItemNameMax = 1024;
// Client kinds.
inline constexpr std::int32_t kOleItemEmbedded = 1;
inline constexpr std::int32_t kOleItemLinked = 2;
inline constexpr std::int32_t kOleItemStatic = 3;

// The archive exception's generic cause: a version word with another high byte.
inline constexpr int kArchiveCauseGeneric = 1;

// Filing sizes of the item record's memory file and archive.
inline constexpr std::size_t kOleItemFileGrowth = 1024;
inline constexpr std::size_t kOleItemArchiveBuffer = 512;

// Every coordinate of the corners of an item that was never placed (not stored anywhere).
inline constexpr double kOleItemUnsetCoordinate = 1.0e20;

// ---- Items and the document ---------------------------------------------------------------------------

// A pixel rectangle of the drawing view (y grows downward); empty when right <= left or bottom <= top.
struct ItemRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ItemRect&) const = default;
};
inline bool ItemRectIsEmpty(const ItemRect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// A saved placement of the placement stack.
struct ItemPlacement {
    ItemRect rect;
    std::int32_t viewportId = 0;
};

// Corner slots of ContainerItem::corners (the order in memory; the record stores TL, TR, BR, BL).
enum OleItemCorner { kCornerTopLeft = 0, kCornerTopRight = 1, kCornerBottomLeft = 2, kCornerBottomRight = 3 };

struct ContainerItem {
    std::uint32_t number = 0;
    ItemRect rect;  // pixels of the drawing view
    Point3 corners[4] = {
        Point3(kOleItemUnsetCoordinate, kOleItemUnsetCoordinate, kOleItemUnsetCoordinate),
        Point3(kOleItemUnsetCoordinate, kOleItemUnsetCoordinate, kOleItemUnsetCoordinate),
        Point3(kOleItemUnsetCoordinate, kOleItemUnsetCoordinate, kOleItemUnsetCoordinate),
        Point3(kOleItemUnsetCoordinate, kOleItemUnsetCoordinate, kOleItemUnsetCoordinate)};
    std::int32_t autoSize = 1;
    std::int32_t bound = 0;
    std::int32_t reserved = 0;
    ObjectId entityId = kNullObjectId;
    std::int32_t viewportId = 0;
    std::vector<ItemPlacement> rectStack;  // the last saved placement at the back
    ItemRect plotRect;
    std::int32_t erased = 0;
    std::int32_t layoutMode = 1;
    std::int32_t needsRepaint = 0;
    // The client part: what the embedded object is and holds.
    std::int32_t kind = kOleItemEmbedded;
    std::string mimeType;
    std::string className;
    std::string documentName;
    std::string itemName;
    std::int32_t sizeWidth = 0;  // 0.01 mm
    std::int32_t sizeHeight = 0;
    std::vector<std::uint8_t> preview;  // PNG
    std::vector<std::uint8_t> blob;     // the object's own bytes
};
using OleFrameItem = ContainerItem;

struct ContainerDocument {
    std::vector<ContainerItem*> items;
    ContainerItem* activeItem = nullptr;
    int modified = 0;
    std::uint32_t nextNumber = 1;
};

// The process-wide document (ContainerDocument of the window layer).
ContainerDocument* ContainerDocumentGet();
// Deletes every item and clears the document (the numbering goes on). The session's end runs it: a
// drawing's items never outlive it, so a later drawing's entity ids never meet them.
void ContainerDocumentReset();

// OleItemCreate: a new unbound item of the document (rectangle empty, corners unset, autoSize 1).
ContainerItem* OleItemCreate(ContainerDocument* document);
// A new item of the document bound to the entity id, holding a copy of the blob; the corners are the
// rectangle with first as its bottom-left and second as its top-right corner.
ContainerItem* ContainerItemCreate(ObjectId entityId, const std::uint8_t* blob, std::size_t length,
                                   const Point3& first, const Point3& second);
// Sets the four corners from two: first bottom-left, second top-right (each keeps its own z).
void ContainerItemCornersFromTwo(ContainerItem* item, const Point3& first, const Point3& second);
// The item of that number, or null (0 and numbers of deleted items give null).
ContainerItem* ContainerItemByNumber(std::uint32_t number);
// A new item with the same placement, client part and erased flag under a number of its own, bound to the
// entity id.
ContainerItem* ContainerItemDuplicate(const ContainerItem* item, ObjectId entityId);

// Stores the entity id and sets bound.
void OleItemBind(ContainerItem* item, ObjectId entityId);
// ContainerItemLookup: the first item in list order bound to the entity id; with visibleOnly the first
// match is answered only when it is not erased, else null (the window side's OleItemFindByEntityVisible
// adds the layout and viewport tests). The null id finds nothing.
ContainerItem* OleItemFindByEntity(ObjectId entityId, int visibleOnly);
// ContainerItemFromBytes: owns the bytes (MemAlloc block) and frees them in every case. An item already
// bound to the entity id (not the null id) is only re-bound and answered: the bytes are not read.
// Otherwise a new item read from the bytes and bound to the entity; null when the bytes are damaged (no
// item is left behind).
ContainerItem* OleItemLoadFromBytes(ApiObject* entity, ObjectId entityId, std::uint8_t* bytes,
                                    std::uint32_t length);
// ContainerItemToBytes: a null item is looked up by the entity id (any visibility; none: null). Binds the
// item to the entity and answers it with its record in a new MemAlloc block for the caller; null with
// outBytes null and outLength 0 when the block cannot be made or the record cannot be written.
ContainerItem* OleItemSaveToBytes(ContainerItem* item, ObjectId entityId, std::uint8_t** outBytes,
                                  std::uint32_t* outLength);
// ContainerItemSetErased: stores the flag, clears the document's active item when it is this one, marks
// the document modified and refreshes the item.
void OleItemSetErased(ContainerItem* item, int flag);
// ContainerItemRelease: removes the item from the document and deletes it; null does nothing. An item
// with a non-empty rectangle marks the document modified and is refreshed (its area repainted) first.
void OleItemDelete(ContainerItem* item);
// The box of the four corners: out[0] the minimum and out[1] the maximum point (an unplaced item gives
// the unset coordinate throughout).
void OleItemExtents(const ContainerItem* item, Point3* outTwo);
// The item's rectangle in drawing coordinates as two points (bottom-left, top-right) → 0; 3 for a null
// item.
int ContainerItemCorners(const ContainerItem* item, Point3* outTwo);
// Updates the item's presentation in a view (null: every view) → the refresh.
void ContainerItemUpdate(void* view, ContainerItem* item, int flag);

// ---- The archive ----------------------------------------------------------------------------------------

// A storing or loading archive over a growing memory file (growth 1024 bytes) with a 512-byte buffer. A
// failure (no memory, a short read, a version word with another high byte) sets cause and stops every later
// transfer; the caller reads cause at the end.
struct ItemArchive {
    bool storing = true;
    std::vector<std::uint8_t> file;  // the memory file
    std::size_t filePos = 0;         // loading: the next byte of the file
    std::uint8_t buffer[kOleItemArchiveBuffer] = {};
    std::size_t bufferUsed = 0;  // storing: bytes waiting; loading: bytes in the buffer
    std::size_t bufferPos = 0;   // loading: the next byte of the buffer
    int cause = 0;               // 0 while all is well
};
void ArchiveWriteBytes(ItemArchive* archive, const void* data, std::size_t length);
void ArchiveReadBytes(ItemArchive* archive, void* data, std::size_t length);
void ArchiveFlush(ItemArchive* archive);
void ArchiveWritePoint3(ItemArchive* archive, const Point3& point);
void ArchiveReadPoint3(ItemArchive* archive, Point3* point);
// Writes or reads the item record (placement, then the client part) through the archive; loading checks
// the version word, the kind, the name lengths and the byte lengths against what is left.
void OleItemSerialize(ContainerItem* item, ItemArchive* archive);

// ---- Hooks ----------------------------------------------------------------------------------------------

// The presentation refresh (ui/ installs it); answers the previous hook.
using ContainerItemRefreshHook = void (*)(void* view, ContainerItem* item);
ContainerItemRefreshHook ContainerItemRefreshHookSet(ContainerItemRefreshHook hook);

}  // namespace drafter
