// The container layer's items.
#include "entities/container_items.h"

#include <algorithm>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace container_items_detail {

ContainerDocument g_document;
ContainerItemRefreshHook g_refreshHook = nullptr;

void PutWord(std::vector<std::uint8_t>* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutReal(std::vector<std::uint8_t>* out, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) out->push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

std::uint32_t GetWord(const std::uint8_t* p) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return value;
}

double GetReal(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Parses serialised bytes into the fields: 1 when they are a whole item of this format.
int Parse(const std::uint8_t* bytes, std::uint32_t length, Point3* corners, std::vector<std::uint8_t>* blob) {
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
    if (blobLength != length - kContainerItemHeaderSize) return 0;
    corners[0] = Point3(v[0], v[1], v[2]);
    corners[1] = Point3(v[3], v[4], v[5]);
    blob->assign(p, p + blobLength);
    return 1;
}

ContainerItem* NewItem(ObjectId entityId) {
    auto* item = new ContainerItem();
    item->number = g_document.nextNumber++;
    // Number 0 means "no item": skip it when the numbering wraps.
    if (g_document.nextNumber == 0) g_document.nextNumber = 1;
    item->entityId = entityId;
    g_document.items.push_back(item);
    return item;
}

}  // namespace container_items_detail

ContainerDocument* ContainerDocumentGet() {
    return &container_items_detail::g_document;
}

void ContainerDocumentReset() {
    ContainerDocument& document = container_items_detail::g_document;
    for (ContainerItem* item : document.items) delete item;
    document.items.clear();
    document.activeItem = nullptr;
    document.modified = 0;
}

ContainerItem* ContainerItemCreate(ObjectId entityId, const std::uint8_t* blob, std::size_t length,
                                   const Point3& first, const Point3& second) {
    ContainerItem* item = container_items_detail::NewItem(entityId);
    if (blob && length) item->blob.assign(blob, blob + length);
    item->corners[0] = first;
    item->corners[1] = second;
    return item;
}

ContainerItem* ContainerItemByNumber(std::uint32_t number) {
    if (number == 0) return nullptr;
    for (ContainerItem* item : container_items_detail::g_document.items) {
        if (item->number == number) return item;
    }
    return nullptr;
}

ContainerItem* ContainerItemDuplicate(const ContainerItem* item, ObjectId entityId) {
    if (!item) return nullptr;
    ContainerItem* copy = container_items_detail::NewItem(entityId);
    copy->blob = item->blob;
    copy->corners[0] = item->corners[0];
    copy->corners[1] = item->corners[1];
    copy->erased = item->erased;
    return copy;
}

ContainerItem* OleItemFindByEntity(ObjectId entityId, int liveOnly) {
    if (entityId == kNullObjectId) return nullptr;
    for (ContainerItem* item : container_items_detail::g_document.items) {
        if (item->entityId == entityId && !(liveOnly && item->erased)) return item;
    }
    return nullptr;
}

ContainerItem* OleItemLoadFromBytes(ApiObject*, ObjectId entityId, std::uint8_t* bytes,
                                    std::uint32_t length) {
    Point3 corners[2];
    std::vector<std::uint8_t> blob;
    const int parsed = container_items_detail::Parse(bytes, length, corners, &blob);
    MemFree(bytes);
    if (!parsed) return nullptr;
    ContainerItem* item = OleItemFindByEntity(entityId, 0);
    if (!item) item = container_items_detail::NewItem(entityId);
    item->blob = std::move(blob);
    item->corners[0] = corners[0];
    item->corners[1] = corners[1];
    return item;
}

ContainerItem* OleItemSaveToBytes(ContainerItem* item, ObjectId entityId, std::uint8_t** outBytes,
                                  std::uint32_t* outLength) {
    *outBytes = nullptr;
    *outLength = 0;
    if (!item) item = OleItemFindByEntity(entityId, 0);
    if (!item) return nullptr;
    std::vector<std::uint8_t> out;
    out.reserve(kContainerItemHeaderSize + item->blob.size());
    container_items_detail::PutWord(&out, kContainerItemTag);
    container_items_detail::PutWord(&out, kContainerItemVersion);
    for (const Point3& corner : item->corners) {
        container_items_detail::PutReal(&out, corner.x);
        container_items_detail::PutReal(&out, corner.y);
        container_items_detail::PutReal(&out, corner.z);
    }
    container_items_detail::PutWord(&out, static_cast<std::uint32_t>(item->blob.size()));
    out.insert(out.end(), item->blob.begin(), item->blob.end());
    auto* bytes = static_cast<std::uint8_t*>(MemAlloc(out.size()));
    if (!bytes) return item;
    std::memcpy(bytes, out.data(), out.size());
    *outBytes = bytes;
    *outLength = static_cast<std::uint32_t>(out.size());
    return item;
}

void OleItemSetErased(ContainerItem* item, int flag) {
    if (!item) return;
    ContainerDocument& document = container_items_detail::g_document;
    item->erased = flag ? 1 : 0;
    if (document.activeItem == item) document.activeItem = nullptr;
    document.modified = 1;
    ContainerItemUpdate(nullptr, item, 0);
}

void OleItemDelete(ContainerItem* item) {
    if (!item) return;
    ContainerDocument& document = container_items_detail::g_document;
    auto it = std::find(document.items.begin(), document.items.end(), item);
    if (it == document.items.end()) return;
    document.items.erase(it);
    if (document.activeItem == item) document.activeItem = nullptr;
    delete item;
}

int ContainerItemCorners(const ContainerItem* item, Point3* outTwo) {
    if (!item) return kStatusBadArgument;
    outTwo[0] = item->corners[0];
    outTwo[1] = item->corners[1];
    return kStatusOk;
}

void ContainerItemUpdate(void* view, ContainerItem* item, int) {
    if (item && container_items_detail::g_refreshHook) container_items_detail::g_refreshHook(view, item);
}

ContainerItemRefreshHook ContainerItemRefreshHookSet(ContainerItemRefreshHook hook) {
    const ContainerItemRefreshHook previous = container_items_detail::g_refreshHook;
    container_items_detail::g_refreshHook = hook;
    return previous;
}

}  // namespace drafter
