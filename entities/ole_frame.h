// The embedded-object frame: the drawing entity that stands for an object embedded from another
// application.
//
// The embedded object itself is an item of the container document (container_items.h). The frame keeps
// the item's 32-bit number while the drawing is open, files the item record (OleItemSaveToBytes) in the
// drawing file and in the tagged form (90 the length, 310 chunks of at most 32 bytes, 1 the end text), and
// makes the item again from those bytes when it is read (OleItemLoadFromBytes; a damaged record makes no
// item and the rest of the drawing reads on). Its drawing comes from the item's bottom-left and top-right
// corners, its extents from the box of all four.
//
// In-memory filers (copies, undo, paging) carry the item number instead of the bytes. A memory copy (filer
// kind 1) binds a duplicate of the item, so two frames never share one item and releasing the item of
// one cannot leave the other on a deleted item; undo, references-only and paging read the number back as
// it was written (the same object reads it).
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"

namespace drafter {

class FilerBase;
class FilerStub;
struct ContainerItem;

// ---- Constants ----------------------------------------------------------------------------------------

// The frame data's version of a new frame (code 70).
inline constexpr std::int32_t kOleFrameVersion = 1;
// Bytes per 310 chunk of the tagged form (interchange files: never change).
inline constexpr std::uint32_t kOleFrameChunkSize = 32;
// Group codes of the tagged record (interchange files: never change).
inline constexpr std::int16_t kOleFrameCodeEnd = 1;
inline constexpr std::int16_t kOleFrameCodeVersion = 70;
inline constexpr std::int16_t kOleFrameCodeLength = 90;
inline constexpr std::int16_t kOleFrameCodeItem = 91;
inline constexpr std::int16_t kOleFrameCodeChunk = 310;

// ---- Drawing ------------------------------------------------------------------------------------------

// Draws the frame's rectangle through its two corners with a drawing context's geometry: the world context
// of the all-views drawing or the per-viewport context of one viewport (display/ installs it). Answers the
// geometry call's result. Without a hook nothing is drawn.
using OleFrameDrawHook = int (*)(void* drawContext, const Point3& first, const Point3& second);
OleFrameDrawHook OleFrameDrawHookSet(OleFrameDrawHook hook);

// ---- EntityOleFrameImpl -------------------------------------------------------------------------------

class EntityOleFrameImpl : public OleFrameImplInterface {
public:
    explicit EntityOleFrameImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // 1: the bound item; without one the document's live item bound to this entity's id; else null.
    virtual ContainerItem* OleFrameGetItem();
    // 2: binds the item (null unbinds); a different item bound before is released from the document.
    virtual void OleFrameSetItem(ContainerItem* item);

    // Erasing and unerasing pass the state on to the bound item.
    int Erase(int flag) override;
    // The drawing for all views: re-binds the item to this entity's id and draws its rectangle into the
    // world context; a pending update refreshes the item in the view. Answers 1 (drawn completely), also
    // without an item.
    int DrawInto(void* drawContext) override;
    // The drawing for one viewport: the item's rectangle into the per-viewport context. Answers the
    // geometry call's result; 0 without an item or without the draw hook.
    virtual int ViewportDrawInto(void* viewportContext);
    // The per-viewport pass of the drawing road is ViewportDrawInto.
    int DrawIntoViewport(void* viewportContext) override { return ViewportDrawInto(viewportContext); }
    // Grows the box by the box of the item's four corners; without an item the box is left as it is. Answers 0.
    int GetExtents(Point3* outPair) override;
    // Filing: the entity header and the version, then the item number and needsUpdate (in-memory kinds)
    // or the item's byte count and bytes (drawing file).
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // 100 marker, 70, then 91 and 1 (variant filer) or 90, the 310 chunks and 1 when there are bytes.
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // Field access without checks.
    std::uint32_t ItemNumberField() const { return oleItem_; }
    std::int32_t NeedsUpdateField() const { return needsUpdate_; }
    std::int32_t VersionField() const { return frameVersion_; }

private:
    ObjectId OwnId() const;

    std::uint32_t oleItem_ = 0;  // the item number; 0 when none is bound
    std::int32_t needsUpdate_ = 0;
    std::int32_t frameVersion_ = kOleFrameVersion;
};
template <>
struct ClassTraits<EntityOleFrameImpl> {
    static ClassDescriptor* Desc() { return EntityOleFrameImplClassDesc(); }
};

// The maker of ApiOleFrame's implementation (MemAllocTracked storage); null when memory runs out.
DbObjectImpl* EntityOleFrameImplCreate(ApiObject* object);

}  // namespace drafter
