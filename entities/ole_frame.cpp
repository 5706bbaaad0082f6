// The embedded-object frame.
#include "entities/ole_frame.h"

#include <algorithm>
#include <cstring>

#include "database/core/api_object.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/object_factory.h"
#include "entities/container_items.h"
#include "entities/geometry_helpers.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace entity_ole_frame_detail {

// Shared by every frame and by both drawing passes. It is null until a hook is installed, so
// DrawInto and ViewportDrawInto test it before each call.
OleFrameDrawHook g_drawHook = nullptr;

}  // namespace entity_ole_frame_detail

// Hands back the hook it replaces, so that a temporary hook can be undone by setting the earlier
// one again.
OleFrameDrawHook OleFrameDrawHookSet(OleFrameDrawHook hook) {
    const OleFrameDrawHook previous = entity_ole_frame_detail::g_drawHook;
    entity_ole_frame_detail::g_drawHook = hook;
    return previous;
}

EntityOleFrameImpl::EntityOleFrameImpl(ApiObject* publicObject) : OleFrameImplInterface(publicObject) {}

ClassDescriptor* EntityOleFrameImpl::ClassDesc() const {
    return EntityOleFrameImplClassDesc();
}

// An entity without a handle node answers the null id, and that is then what the item calls below
// receive as the owner.
ObjectId EntityOleFrameImpl::OwnId() const {
    return Node() ? ObjectIdFromNode(Node()) : kNullObjectId;
}

ContainerItem* EntityOleFrameImpl::OleFrameGetItem() {
    // A stored number decides alone: when it is not 0 there is no fallback to the search by entity
    // id. An item found by that search is returned but not stored, so oleItem_ stays 0 and the
    // next call searches again.
    if (oleItem_ != 0) return ContainerItemByNumber(oleItem_);
    return OleItemFindByEntity(OwnId(), 1);
}

void EntityOleFrameImpl::OleFrameSetItem(ContainerItem* item) {
    const std::uint32_t number = item ? item->number : 0;
    // The old item is deleted only when the number really changes. Setting item 7 on a frame that
    // holds 7 must keep it, or the frame would be left with the number of a deleted item; setting
    // 9 or null deletes 7.
    if (oleItem_ != 0 && oleItem_ != number) OleItemDelete(ContainerItemByNumber(oleItem_));
    oleItem_ = number;
}

int EntityOleFrameImpl::Erase(int flag) {
    // The base class goes first and the item follows only when it succeeds, so that a refused
    // erase does not change the item's state alone.
    const int status = OleFrameImplInterface::Erase(flag);
    if (status == kStatusOk) {
        if (ContainerItem* item = OleFrameGetItem()) OleItemSetErased(item, flag);
    }
    return status;
}

int EntityOleFrameImpl::DrawInto(void* drawContext) {
    ContainerItem* item = OleFrameGetItem();
    if (!item) return 1;
    OleItemBind(item, OwnId());
    Point3 corners[2];
    ContainerItemCorners(item, corners);
    // The hook's answer is dropped here, unlike in ViewportDrawInto; this method answers 1 either
    // way.
    if (entity_ole_frame_detail::g_drawHook)
        entity_ole_frame_detail::g_drawHook(drawContext, corners[0], corners[1]);
    if (needsUpdate_) {
        ContainerItemUpdate(nullptr, item, 0);
        // Cleared after one refresh, so that the item is not updated again on each redraw.
        // ReadBinary is what raises the flag.
        needsUpdate_ = 0;
    }
    return 1;
}

int EntityOleFrameImpl::ViewportDrawInto(void* viewportContext) {
    // This pass leaves the item's binding and needsUpdate_ alone: a pending refresh waits for
    // DrawInto.
    ContainerItem* item = OleFrameGetItem();
    if (!item || !entity_ole_frame_detail::g_drawHook) return 0;
    Point3 corners[2];
    ContainerItemCorners(item, corners);
    return entity_ole_frame_detail::g_drawHook(viewportContext, corners[0], corners[1]);
}

int EntityOleFrameImpl::GetExtents(Point3* outPair) {
    ContainerItem* item = OleFrameGetItem();
    if (!item) return kStatusOk;
    Point3 corners[2];
    // Both corners are added to what outPair already holds, so the caller must hand in a box that
    // is set up; nothing is reset here.
    OleItemExtents(item, corners);
    EntityBoxGrow(corners[0], outPair);
    EntityBoxGrow(corners[1], outPair);
    return kStatusOk;
}

int EntityOleFrameImpl::WriteBinary(FilerBase* filer) {
    const FilerKind kind = filer->Kind();
    if (EntityImplWriteBinary(this, filer) != kStatusOk) return filer->Status();
    filer->WriteInt32(frameVersion_);
    // ReadBinary branches on the same kind and reads in the same order, so the two must change
    // together. The stored number is written as it is, not that of an item found by entity id, so
    // an unbound frame writes 0.
    if (kind != kFilerKindFile) {
        filer->WriteInt32(static_cast<std::int32_t>(oleItem_));
        filer->WriteInt32(needsUpdate_);
        return filer->Status();
    }
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    // Without an item the length stays 0 and only that count is written; ReadBinary stops at it.
    if (ContainerItem* item = OleFrameGetItem()) OleItemSaveToBytes(item, OwnId(), &bytes, &length);
    filer->WriteInt32(static_cast<std::int32_t>(length));
    if (length != 0) filer->WriteBytes(bytes, length);
    MemFree(bytes);
    return filer->Status();
}

int EntityOleFrameImpl::ReadBinary(FilerBase* filer) {
    const FilerKind kind = filer->Kind();
    if (EntityImplReadBinary(this, filer) != kStatusOk) return filer->Status();
    filer->ReadInt32(&frameVersion_);
    if (kind != kFilerKindFile) {
        std::int32_t number = 0;
        filer->ReadInt32(&number);
        filer->ReadInt32(&needsUpdate_);
        if (filer->Status() != kStatusOk) return filer->Status();
        if (kind == kFilerKindMemory) {
            // A copy gets an item of its own.
            ContainerItem* copy =
                ContainerItemDuplicate(ContainerItemByNumber(static_cast<std::uint32_t>(number)), OwnId());
            // Assigned directly, not through OleFrameSetItem, which would delete the item bound
            // before. When no duplicate is made the frame ends up unbound instead of sharing the
            // original's item.
            oleItem_ = copy ? copy->number : 0;
        } else {
            oleItem_ = static_cast<std::uint32_t>(number);
        }
        return filer->Status();
    }
    std::int32_t count = 0;
    if (filer->ReadInt32(&count) != kStatusOk) return filer->Status();
    const auto length = static_cast<std::uint32_t>(count);
    if (length == 0) return filer->Status();
    auto* bytes = static_cast<std::uint8_t*>(MemAlloc(length));
    if (!bytes) return filer->Status();
    if (filer->ReadBytes(bytes, length) != kStatusOk) {
        MemFree(bytes);
        return filer->Status();
    }
    // The bytes are handed over with this call: they are not freed afterwards, unlike on the
    // failed read above.
    if (ContainerItem* item = OleItemLoadFromBytes(PublicObject(), OwnId(), bytes, length)) {
        OleFrameSetItem(item);
        // An item read into a database other than the current one is marked for a refresh, which
        // DrawInto carries out at its next draw.
        if (Database() != CurrentDatabaseWrapper()) needsUpdate_ = 1;
    }
    return filer->Status();
}

int EntityOleFrameImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kOleFrameSubclassMarker);
    filer->WriteGroupInt16(kOleFrameCodeVersion, static_cast<std::int16_t>(frameVersion_));
    if (variant) {
        const ContainerItem* item = OleFrameGetItem();
        filer->WriteGroupInt32(kOleFrameCodeItem, static_cast<std::int32_t>(item ? item->number : 0));
        filer->WriteGroupText(kOleFrameCodeEnd, kOleFrameEndText);
        return filer->Status();
    }
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (ContainerItem* item = OleFrameGetItem()) OleItemSaveToBytes(item, OwnId(), &bytes, &length);
    filer->WriteGroupInt32(kOleFrameCodeLength, static_cast<std::int32_t>(length));
    if (length != 0) {
        auto* work = static_cast<std::uint8_t*>(MemAlloc(length));
        if (work) {
            for (std::uint32_t done = 0; done < length;) {
                // The last chunk takes the remainder: 70 bytes go out as 32, 32 and 6. Since n is
                // at most 32, the cast to 16 bits below loses nothing.
                const std::uint32_t n = std::min(kOleFrameChunkSize, length - done);
                std::memcpy(work + done, bytes + done, n);
                const GroupChunk chunk{static_cast<std::int16_t>(n), work + done};
                filer->WriteGroupChunk(kOleFrameCodeChunk, &chunk);
                done += n;
            }
            MemFree(work);
        }
        filer->WriteGroupText(kOleFrameCodeEnd, kOleFrameEndText);
    }
    MemFree(bytes);
    return filer->Status();
}

int EntityOleFrameImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    if (!GroupCodeSubclassAccept(filer, kOleFrameSubclassMarker)) return filer->Status();
    std::uint8_t* buffer = nullptr;
    std::int64_t declared = 0;
    std::int64_t received = 0;
    for (;;) {
        TypedValueNode node{};
        // Preset so that a read that succeeds without filling the node also ends the loop.
        node.item.code = kNoGroupCode;
        if (filer->ReadNext(&node) != kStatusOk || node.item.code == kNoGroupCode) break;
        const TypedValueData& value = node.item.value;
        switch (node.item.code) {
            case kOleFrameCodeVersion:
                frameVersion_ = value.int16;
                break;
            case kOleFrameCodeLength:
                // A repeated length drops the earlier buffer and starts the count again, so the
                // last length wins.
                MemFree(buffer);
                buffer = nullptr;
                declared = value.int32;
                received = 0;
                // A length below 1 makes no buffer; the buffer starts zeroed so that missing chunks
                // never leave stray bytes.
                if (declared >= 1) {
                    buffer = static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(declared)));
                    if (buffer) std::memset(buffer, 0, static_cast<std::size_t>(declared));
                }
                break;
            case kOleFrameCodeChunk: {
                const std::int64_t n = value.chunk.count;
                // Only a chunk that fits whole is copied. With 40 bytes declared, a first chunk of
                // 32 leaves room for 8; a second of 32 is dropped, yet received becomes 64, so the
                // room is -24 and no later chunk is copied either. The counts are signed so that
                // this difference can go below zero.
                if (n > 0 && buffer && value.chunk.bytes && declared - received >= n) {
                    std::memcpy(buffer + received, value.chunk.bytes, static_cast<std::size_t>(n));
                }
                // Chunks that do not fit are dropped, but they still count.
                if (n > 0) received += n;
                break;
            }
            case kOleFrameCodeEnd:
                if (buffer) {
                    ContainerItem* item = OleItemLoadFromBytes(PublicObject(), OwnId(), buffer,
                                                               static_cast<std::uint32_t>(declared));
                    // The load has taken the buffer over, so the pointer is cleared: the later
                    // MemFree must not free it again, and a second end code finds nothing to load.
                    buffer = nullptr;
                    if (item) OleFrameSetItem(item);
                }
                break;
            default:
                break;
        }
    }
    // The buffer is still set here only when no end code followed its length; it is then released
    // without making an item.
    MemFree(buffer);
    // Running out of data is a normal way for the loop to end, so it is reported as success.
    return filer->Status() == kStatusEndOfData ? kStatusOk : filer->Status();
}

DbObjectImpl* EntityOleFrameImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityOleFrameImpl>(object);
}

}  // namespace drafter
