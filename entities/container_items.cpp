// The container layer's items.
#include "entities/container_items.h"

#include <algorithm>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace container_items_detail {

// Keeps the embedded items of one shared document and files each item as a byte record. NewItem
// numbers an item and lists it in g_document, Unlist takes it out again, and the look-ups search
// that list from the front. Loading and saving share OleItemSerialize, where the archive's storing
// flag sets the direction of each transfer, so both keep one field order. Bytes pass through a
// small buffer to or from a memory file, and the first failure sets cause, which stops later
// transfers and is checked at the end.
ContainerDocument g_document;
// Null until ContainerItemRefreshHookSet installs one; ContainerDocumentReset leaves it in place.
ContainerItemRefreshHook g_refreshHook = nullptr;

std::uint32_t GetWord(const std::uint8_t* p) {
    std::uint32_t value = 0;
    // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int. The bytes 44 43 49 54 give 0x54494344 on a host of either byte order.
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return value;
}

double GetReal(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    double value = 0;
    // Copying the bits reinterprets them as a double without breaking the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The first form of the record: 1 when the bytes are a whole record of that form, with its fields.
int ParseFirstForm(const std::uint8_t* bytes, std::uint32_t length, Point3* two, std::vector<std::uint8_t>* blob) {
    // This test also keeps the later subtraction of the header size from wrapping below zero.
    if (!bytes || length < kContainerItemHeaderSize) return 0;
    if (GetWord(bytes) != kContainerItemTag || GetWord(bytes + 4) != kContainerItemVersion) return 0;
    const std::uint8_t* p = bytes + 8;
    double v[6];
    for (double& value : v) {
        value = GetReal(p);
        p += 8;
    }
    const std::uint32_t blobLength = GetWord(p);
    p += 4;
    // The header takes 60 bytes, so a record of 70 bytes must state a blob length of exactly 10.
    // Nothing is written to the outputs before this check passes.
    if (blobLength != length - kContainerItemHeaderSize) return 0;
    two[0] = Point3(v[0], v[1], v[2]);
    two[1] = Point3(v[3], v[4], v[5]);
    blob->assign(p, p + blobLength);
    return 1;
}

// The item is in the document's list as soon as it is made, so a caller that gives up on it must
// call Unlist before deleting it.
ContainerItem* NewItem(ObjectId entityId) {
    auto* item = new ContainerItem();
    item->number = g_document.nextNumber++;
    // Number 0 means "no item": skip it when the numbering wraps.
    if (g_document.nextNumber == 0) g_document.nextNumber = 1;
    item->entityId = entityId;
    g_document.items.push_back(item);
    return item;
}

// Removes the item from the document's list without deleting it.
void Unlist(ContainerItem* item) {
    ContainerDocument& document = g_document;
    auto it = std::find(document.items.begin(), document.items.end(), item);
    if (it != document.items.end()) document.items.erase(it);
    // The active item is cleared too, since callers delete the item next and the pointer would
    // dangle.
    if (document.activeItem == item) document.activeItem = nullptr;
}

// ---- Field transfers of the archive

void Word16(ItemArchive* a, std::uint16_t* v) {
    std::uint8_t b[2];
    if (a->storing) {
        b[0] = static_cast<std::uint8_t>(*v);
        b[1] = static_cast<std::uint8_t>(*v >> 8);
        ArchiveWriteBytes(a, b, 2);
    } else {
        ArchiveReadBytes(a, b, 2);
        *v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
}

void Word32(ItemArchive* a, std::uint32_t* v) {
    std::uint8_t b[4];
    if (a->storing) {
        for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(*v >> (8 * i));
        ArchiveWriteBytes(a, b, 4);
    } else {
        // A failed read yields 0 rather than a value built from some of its bytes.
        ArchiveReadBytes(a, b, 4);
        *v = a->cause ? 0 : GetWord(b);
    }
}

void Int32(ItemArchive* a, std::int32_t* v) {
    // The sign survives the trip through the unsigned word: -1 is stored as FF FF FF FF and comes
    // back as -1.
    auto u = static_cast<std::uint32_t>(*v);
    Word32(a, &u);
    if (!a->storing) *v = static_cast<std::int32_t>(u);
}

// What a loading archive has left to read (file and buffer).
std::size_t LoadLeft(const ItemArchive* a) {
    // Bytes already moved into the buffer but not yet consumed still count. With a 1000-byte file,
    // one refill of 512 and 100 bytes consumed, 412 + 488 = 900 are left.
    return (a->bufferUsed - a->bufferPos) + (a->file.size() - a->filePos);
}

// A name: 16-bit length (at most kOleItemNameMax), then its bytes.
void Name(ItemArchive* a, std::string* text) {
    std::uint16_t length = static_cast<std::uint16_t>(std::min(text->size(), kOleItemNameMax));
    // A name that is too long fails the whole save instead of being cut short without notice.
    if (a->storing && text->size() > kOleItemNameMax) {
        a->cause = kArchiveCauseGeneric;
        return;
    }
    Word16(a, &length);
    if (a->cause) return;
    if (a->storing) {
        ArchiveWriteBytes(a, text->data(), length);
        return;
    }
    // The length comes from the record, so it is checked before the string is sized; on failure
    // the old text stays.
    if (length > kOleItemNameMax || length > LoadLeft(a)) {
        a->cause = kArchiveCauseGeneric;
        return;
    }
    text->assign(length, '\0');
    ArchiveReadBytes(a, text->data(), length);
}

// A byte block: 32-bit length within what is left, then the bytes.
void Block(ItemArchive* a, std::vector<std::uint8_t>* bytes) {
    // The length field has 32 bits, and a larger size would be truncated by the cast below.
    if (a->storing && bytes->size() > 0xFFFFFFFFu) {
        a->cause = kArchiveCauseGeneric;
        return;
    }
    auto length = static_cast<std::uint32_t>(bytes->size());
    Word32(a, &length);
    if (a->cause) return;
    if (a->storing) {
        ArchiveWriteBytes(a, bytes->data(), length);
        return;
    }
    // Checking before the resize keeps a damaged length from asking for up to 4 GB of memory.
    if (length > LoadLeft(a)) {
        a->cause = kArchiveCauseGeneric;
        return;
    }
    bytes->resize(length);
    ArchiveReadBytes(a, bytes->data(), length);
}

}  // namespace container_items_detail

namespace cid = container_items_detail;

// ---- The archive ----------------------------------------------------------------------------------------

void ArchiveFlush(ItemArchive* a) {
    // After a failure the waiting bytes stay in the buffer and the file is left as it was.
    if (!a->storing || a->bufferUsed == 0 || a->cause) return;
    // The memory file grows in whole steps.
    const std::size_t need = a->file.size() + a->bufferUsed;
    if (need > a->file.capacity()) {
        // Rounds up to a multiple of 1024: a need of 1500 bytes gives 2 steps, so 2048 are
        // reserved.
        const std::size_t steps = (need + kOleItemFileGrowth - 1) / kOleItemFileGrowth;
        a->file.reserve(steps * kOleItemFileGrowth);
    }
    a->file.insert(a->file.end(), a->buffer, a->buffer + a->bufferUsed);
    a->bufferUsed = 0;
}

void ArchiveWriteBytes(ItemArchive* a, const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (length > 0 && !a->cause) {
        // The flush happens only when more bytes arrive at a full buffer, so the last bytes of a
        // record, up to 512 of them, wait there until the caller runs ArchiveFlush.
        if (a->bufferUsed == kOleItemArchiveBuffer) ArchiveFlush(a);
        const std::size_t n = std::min(length, kOleItemArchiveBuffer - a->bufferUsed);
        std::memcpy(a->buffer + a->bufferUsed, p, n);
        a->bufferUsed += n;
        p += n;
        length -= n;
    }
}

void ArchiveReadBytes(ItemArchive* a, void* data, std::size_t length) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (length > 0 && !a->cause) {
        if (a->bufferPos == a->bufferUsed) {
            // Refill the buffer from the memory file.
            const std::size_t n = std::min(kOleItemArchiveBuffer, a->file.size() - a->filePos);
            if (n == 0) {
                a->cause = kArchiveCauseGeneric;  // the record ends early
                break;
            }
            std::memcpy(a->buffer, a->file.data() + a->filePos, n);
            a->filePos += n;
            a->bufferUsed = n;
            a->bufferPos = 0;
        }
        const std::size_t n = std::min(length, a->bufferUsed - a->bufferPos);
        std::memcpy(p, a->buffer + a->bufferPos, n);
        a->bufferPos += n;
        p += n;
        length -= n;
    }
    // Here p has moved past the bytes already delivered, so only the missing tail is zeroed. A
    // read begun after a failure zeroes its whole target, which leaves callers no uninitialised
    // bytes.
    if (a->cause && length > 0) std::memset(p, 0, length);
}

void ArchiveWritePoint3(ItemArchive* a, const Point3& point) {
    const double values[3] = {point.x, point.y, point.z};
    for (double value : values) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        std::uint8_t b[8];
        // Writes the lowest byte first, the order GetReal reassembles.
        for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        ArchiveWriteBytes(a, b, 8);
    }
}

void ArchiveReadPoint3(ItemArchive* a, Point3* point) {
    double values[3] = {0, 0, 0};
    for (double& value : values) {
        std::uint8_t b[8];
        ArchiveReadBytes(a, b, 8);
        value = cid::GetReal(b);
    }
    // The point changes only when all three coordinates arrived.
    if (!a->cause) *point = Point3(values[0], values[1], values[2]);
}

// One pass serves both directions, so a field added or moved here changes the stored format for
// both. A failed load can leave the item partly filled; OleItemLoadFromBytes then discards it.
void OleItemSerialize(ContainerItem* item, ItemArchive* a) {
    // Placement: version word, corners TL, TR, BR, BL, viewport id, layout mode.
    static constexpr int kStoredOrder[4] = {kCornerTopLeft, kCornerTopRight, kCornerBottomRight,
                                            kCornerBottomLeft};
    // The flag shares the word with the record mark: with autoSize the word is 0x5501, and masking
    // it with 0xFF00 gives 0x5500 again on loading.
    std::uint16_t version = static_cast<std::uint16_t>(kOleItemVersionWord | (item->autoSize ? 1 : 0));
    cid::Word16(a, &version);
    if (!a->storing) {
        if (a->cause) return;
        if ((version & kOleItemVersionMask) != kOleItemVersionWord) {
            a->cause = kArchiveCauseGeneric;
            return;
        }
        item->autoSize = version & kOleItemAutoSizeBit;
    }
    // The slots run 0, 1, 3, 2, so a plain count from 0 to 3 would swap the two bottom corners in
    // the file.
    for (int slot : kStoredOrder) {
        if (a->storing)
            ArchiveWritePoint3(a, item->corners[slot]);
        else
            ArchiveReadPoint3(a, &item->corners[slot]);
    }
    cid::Int32(a, &item->viewportId);
    cid::Int32(a, &item->layoutMode);
    // The client part.
    std::uint32_t tag = kContainerItemTag;
    std::uint32_t clientVersion = kContainerItemClientVersion;
    cid::Word32(a, &tag);
    cid::Word32(a, &clientVersion);
    // Testing cause first keeps the zeros of a failed read from being judged as a wrong tag.
    if (!a->storing && !a->cause && (tag != kContainerItemTag || clientVersion != kContainerItemClientVersion)) {
        a->cause = kArchiveCauseGeneric;
        return;
    }
    cid::Int32(a, &item->kind);
    if (!a->storing && !a->cause && (item->kind < kOleItemEmbedded || item->kind > kOleItemStatic)) {
        a->cause = kArchiveCauseGeneric;
        return;
    }
    // The order of this list is the order of the names in the record.
    for (std::string* name : {&item->mimeType, &item->className, &item->documentName, &item->itemName})
        cid::Name(a, name);
    cid::Int32(a, &item->sizeWidth);
    cid::Int32(a, &item->sizeHeight);
    cid::Block(a, &item->preview);
    cid::Block(a, &item->blob);
}

// ---- The document -----------------------------------------------------------------------------------------

ContainerDocument* ContainerDocumentGet() {
    return &cid::g_document;
}

// The next number is left alone, so a number kept from before the reset does not find a newer
// item. All item pointers held elsewhere become invalid, and no refresh runs.
void ContainerDocumentReset() {
    ContainerDocument& document = cid::g_document;
    for (ContainerItem* item : document.items) delete item;
    document.items.clear();
    document.activeItem = nullptr;
    document.modified = 0;
}

ContainerItem* OleItemCreate(ContainerDocument* document) {
    // NewItem adds to the one shared document, so any other pointer, null included, is refused.
    if (document != &cid::g_document) return nullptr;
    return cid::NewItem(kNullObjectId);
}

void ContainerItemCornersFromTwo(ContainerItem* item, const Point3& first, const Point3& second) {
    item->corners[kCornerBottomLeft] = first;
    item->corners[kCornerTopRight] = second;
    // Each derived corner takes its z from the point that gives its x: (0,0,0) and (4,3,1) make
    // top-left (0,3,0) and bottom-right (4,0,1).
    item->corners[kCornerTopLeft] = Point3(first.x, second.y, first.z);
    item->corners[kCornerBottomRight] = Point3(second.x, first.y, second.z);
}

ContainerItem* ContainerItemCreate(ObjectId entityId, const std::uint8_t* blob, std::size_t length,
                                   const Point3& first, const Point3& second) {
    ContainerItem* item = cid::NewItem(entityId);
    if (blob && length) item->blob.assign(blob, blob + length);
    ContainerItemCornersFromTwo(item, first, second);
    return item;
}

ContainerItem* ContainerItemByNumber(std::uint32_t number) {
    // Number 0 stands for no item, so it is answered without a search.
    if (number == 0) return nullptr;
    for (ContainerItem* item : cid::g_document.items) {
        if (item->number == number) return item;
    }
    return nullptr;
}

ContainerItem* ContainerItemDuplicate(const ContainerItem* item, ObjectId entityId) {
    if (!item) return nullptr;
    ContainerItem* copy = cid::NewItem(entityId);
    // The assignment below overwrites every field, so the copy's own number is saved first and put
    // back; otherwise two items would share one number.
    const std::uint32_t number = copy->number;
    *copy = *item;
    copy->number = number;
    copy->entityId = entityId;
    copy->bound = entityId != kNullObjectId;
    // Saved placements belong to the source item and are not carried over.
    copy->rectStack.clear();
    return copy;
}

void OleItemBind(ContainerItem* item, ObjectId entityId) {
    if (!item) return;
    item->entityId = entityId;
    item->bound = 1;
}

ContainerItem* OleItemFindByEntity(ObjectId entityId, int visibleOnly) {
    if (entityId == kNullObjectId) return nullptr;
    for (ContainerItem* item : cid::g_document.items) {
        if (item->entityId != entityId) continue;
        // An erased first match ends the search, even if a later item with the same id is visible.
        if (visibleOnly && item->erased) return nullptr;
        return item;
    }
    return nullptr;
}

ContainerItem* OleItemLoadFromBytes(ApiObject*, ObjectId entityId, std::uint8_t* bytes,
                                    std::uint32_t length) {
    // An entity that has its item keeps it: the bytes are not read.
    if (ContainerItem* existing = OleItemFindByEntity(entityId, 0)) {
        MemFree(bytes);
        OleItemBind(existing, entityId);
        return existing;
    }
    if (!bytes) return nullptr;
    ContainerItem* item = cid::NewItem(entityId);
    item->bound = 1;
    Point3 two[2];
    int loaded = 0;
    // The forms cannot be confused: the tag's low 16 bits are 0x4344, whose high byte is not 0x55.
    // A damaged record of the first form therefore also fails the version check in
    // OleItemSerialize.
    if (cid::ParseFirstForm(bytes, length, two, &item->blob)) {
        // The first form: two corners, no viewport (0), tiled layout (1).
        ContainerItemCornersFromTwo(item, two[0], two[1]);
        item->viewportId = 0;
        item->layoutMode = 1;
        loaded = 1;
    } else {
        ItemArchive archive;
        archive.storing = false;
        archive.file.reserve((length + kOleItemFileGrowth - 1) / kOleItemFileGrowth * kOleItemFileGrowth);
        archive.file.assign(bytes, bytes + length);
        OleItemSerialize(item, &archive);
        // The whole record and nothing after it.
        loaded = archive.cause == 0 && cid::LoadLeft(&archive) == 0;
    }
    MemFree(bytes);
    if (!loaded) {
        // NewItem has already listed the item, so it must leave the list before it is deleted.
        cid::Unlist(item);
        delete item;
        return nullptr;
    }
    OleItemBind(item, entityId);
    return item;
}

ContainerItem* OleItemSaveToBytes(ContainerItem* item, ObjectId entityId, std::uint8_t** outBytes,
                                  std::uint32_t* outLength) {
    *outBytes = nullptr;
    *outLength = 0;
    if (!item) item = OleItemFindByEntity(entityId, 0);
    if (!item) return nullptr;
    // The binding stays even when the save fails further down.
    OleItemBind(item, entityId);
    ItemArchive archive;
    archive.storing = true;
    OleItemSerialize(item, &archive);
    // Without this flush the tail would be missing. An item with empty names, preview and blob
    // takes 106 + 36 = 142 bytes, all of which would still be in the buffer.
    ArchiveFlush(&archive);
    // The size is handed back in 32 bits, so a larger record is refused.
    if (archive.cause || archive.file.size() > 0xFFFFFFFFu) return nullptr;
    auto* bytes = static_cast<std::uint8_t*>(MemAlloc(archive.file.empty() ? 1 : archive.file.size()));
    if (!bytes) return nullptr;
    std::memcpy(bytes, archive.file.data(), archive.file.size());
    *outBytes = bytes;
    *outLength = static_cast<std::uint32_t>(archive.file.size());
    return item;
}

void OleItemSetErased(ContainerItem* item, int flag) {
    if (!item) return;
    ContainerDocument& document = cid::g_document;
    // The item stops being active whether the flag is set or cleared.
    if (document.activeItem == item) document.activeItem = nullptr;
    item->erased = flag ? 1 : 0;
    document.modified = 1;
    ContainerItemUpdate(nullptr, item, 0);
}

void OleItemDelete(ContainerItem* item) {
    if (!item) return;
    ContainerDocument& document = cid::g_document;
    // Only pointer values are compared here, so an item that is not listed is left alone without
    // being read.
    if (std::find(document.items.begin(), document.items.end(), item) == document.items.end()) return;
    if (!ItemRectIsEmpty(item->rect)) {
        document.modified = 1;
        // The hook receives the item itself, so the refresh must come before Unlist and delete.
        ContainerItemUpdate(nullptr, item, 0);
    }
    cid::Unlist(item);
    delete item;
}

void OleItemExtents(const ContainerItem* item, Point3* outTwo) {
    // Starting from a real corner rather than zero keeps the origin out of the box.
    Point3 low = item->corners[0];
    Point3 high = item->corners[0];
    for (const Point3& c : item->corners) {
        low = Point3(std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z));
        high = Point3(std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z));
    }
    outTwo[0] = low;
    outTwo[1] = high;
}

int ContainerItemCorners(const ContainerItem* item, Point3* outTwo) {
    if (!item) return kStatusBadArgument;
    // The corners come back as stored, not sorted: an item made from (4,0,1) and (0,3,0) gives
    // those two points, while OleItemExtents gives (0,0,0) and (4,3,1).
    outTwo[0] = item->corners[kCornerBottomLeft];
    outTwo[1] = item->corners[kCornerTopRight];
    return kStatusOk;
}

// The last parameter has no effect, and the view goes to the hook unchanged, null included.
void ContainerItemUpdate(void* view, ContainerItem* item, int) {
    if (item && cid::g_refreshHook) cid::g_refreshHook(view, item);
}

// A caller can keep the answer to restore the earlier hook later; passing null turns refreshes
// off.
ContainerItemRefreshHook ContainerItemRefreshHookSet(ContainerItemRefreshHook hook) {
    const ContainerItemRefreshHook previous = cid::g_refreshHook;
    cid::g_refreshHook = hook;
    return previous;
}

}  // namespace drafter
