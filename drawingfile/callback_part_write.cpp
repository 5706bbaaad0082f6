/*
 * Saves a callback part as a framed block with an offset table, and makes its preview pictures
 * through services installed from outside. CallbackPartWrite holds a place for the length, asks
 * CallbackPartMakePreviews for pictures when they are wanted, lists the items at offsets computed
 * in advance, has WriteItem put out their bytes, then goes back to fill in the length and close
 * the frame. The pictures travel in the part itself: the maker stores them there and the writer
 * deletes them.
 */
#include "drawingfile/callback_part_write.h"

#include <cstring>

#include "drawingfile/file_layout.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace callback_part_write_detail {

PreviewServices g_services;

struct Item {
    int type;
    std::uint32_t size;
    PreviewPicture* picture;  // null for the description
};

// Writes one item: the description or the picture's bytes.
int WriteItem(const CallbackPart* part, const Item& item, DrawingFileFiler* filer) {
    // The zeroed buffer does the padding: a short description leaves zeros up to item.size, and a
    // part without one gives zeros only. Size 0 still asks for one byte, so that a null result is
    // read as out of memory.
    auto* buffer = static_cast<std::uint8_t*>(MemAllocZeroed(item.size ? item.size : 1));
    if (!buffer) return kStatusOutOfMemory;
    int status = kStatusOk;
    if (item.picture) {
        status = item.picture->Bytes(buffer);
    } else if (part->description) {
        std::memcpy(buffer, part->description, std::strlen(part->description) + 1);
    }
    if (status == kStatusOk) status = filer->WriteBytes(buffer, item.size);
    MemFree(buffer);
    return status;
}

}  // namespace callback_part_write_detail

PreviewServices PreviewServicesSet(const PreviewServices& services) {
    const PreviewServices previous = callback_part_write_detail::g_services;
    callback_part_write_detail::g_services = services;
    return previous;
}

int CallbackPartWrite(CallbackPart* part, DrawingFileFiler* filer) {
    using callback_part_write_detail::Item;
    const std::uint8_t* sentinel = kDrawingSentinels[kDrawingSentinelCallbackPart];
    if (const int status = filer->WriteBytes(sentinel, kSectionSentinelSize)) return status;
    const std::int64_t start = filer->Tell();
    filer->WriteInt32(0);

    // A failure here does not stop the write: the maker deletes its pictures on that path, and the
    // part goes out with its description alone.
    if (part->mode == kCallbackPartModePreviews && !part->raster && !part->recorded)
        CallbackPartMakePreviews(part, nullptr, -1);

    Item items[3];
    int count = 0;
    std::uint32_t descriptionSize = kCallbackDescriptionSize;
    if (part->description) {
        const std::size_t length = std::strlen(part->description);
        // 79 characters and the zero make exactly 80 and keep the fixed size; 80 characters need
        // 81, so the item grows.
        if (length + 1 > kCallbackDescriptionSize) descriptionSize = static_cast<std::uint32_t>(length + 1);
    }
    items[count++] = Item{kCallbackEntryDescription, descriptionSize, nullptr};
    if (part->raster) items[count++] = Item{kCallbackEntryRaster, part->raster->ByteSize(), part->raster};
    if (part->recorded)
        items[count++] = Item{kCallbackEntryRecorded, part->recorded->ByteSize(), part->recorded};

    int status = filer->Status();
    if (status == kStatusOk) {
        // The table takes one count byte and 9 bytes per entry (1 + 4 + 4). With two items and the
        // table at 1000, the description is listed at 1019 and, at 80 bytes, the picture at 1099.
        // Each item must therefore write exactly its listed size.
        std::int64_t offset = filer->Tell() + 1 + 9 * count;
        filer->WriteByte(static_cast<std::uint8_t>(count));
        for (int i = 0; i < count; ++i) {
            filer->WriteByte(static_cast<std::uint8_t>(items[i].type));
            filer->WriteInt32(static_cast<std::int32_t>(offset));
            filer->WriteInt32(static_cast<std::int32_t>(items[i].size));
            offset += items[i].size;
        }
        status = filer->Status();
        for (int i = 0; i < count && status == kStatusOk; ++i)
            status = callback_part_write_detail::WriteItem(part, items[i], filer);
    }
    CallbackPartDeletePictures(part);

    // Close the frame also after a failure, so that the part reads as an empty one; the failure is kept.
    std::uint32_t length = 0;
    if (status == kStatusOk) {
        // start is the position of the length field, whose own 4 bytes do not count as body.
        length = static_cast<std::uint32_t>(filer->Tell() - start - 4);
    } else {
        filer->SetStatus(kStatusOk);
        if (filer->Stream()) StreamClearError(filer->Stream());
    }
    std::uint8_t closing[kSectionSentinelSize];
    for (std::size_t i = 0; i < kSectionSentinelSize; ++i)
        closing[i] = static_cast<std::uint8_t>(~sentinel[i]);
    int result = filer->Seek(start, kSeekFromStart);
    if (result == kStatusOk) result = filer->WriteInt32(static_cast<std::int32_t>(length));
    // After a failure length is 0, so this stays directly behind the length field and the closing
    // sentinel overwrites the start of what was written.
    if (result == kStatusOk) result = filer->Seek(length, kSeekFromCurrent);
    if (result == kStatusOk) result = filer->WriteBytes(closing, kSectionSentinelSize);
    if (status != kStatusOk) {
        filer->SetStatus(status);
        return status;
    }
    if (result != kStatusOk && filer->Status() == kStatusOk) filer->SetStatus(result);
    return result;
}

int CallbackPartMakePreviews(CallbackPart* part, const SelectionSet* selection, int viewport) {
    const PreviewServices& services = callback_part_write_detail::g_services;
    if (part->mode != kCallbackPartModePreviews) return kStatusOk;
    int recorded = viewport;
    if (selection) {
        recorded = services.currentViewport ? services.currentViewport() : viewport;
    } else if (services.paperSpaceActive && services.paperSpaceActive()) {
        recorded = -1;
    }
    void* recording = services.begin ? services.begin(recorded) : nullptr;
    part->flags = PreviewFlagsFromSetting();
    // The old pictures go even when no recording could be begun; the part then has none.
    CallbackPartDeletePictures(part);
    if (!recording) return kStatusOk;
    if ((part->flags & kPreviewFlagRaster) && services.makeRaster)
        part->raster = services.makeRaster(recording, kPreviewRasterSize, kPreviewRasterSize);
    if ((part->flags & kPreviewFlagRecorded) && services.makeRecorded)
        part->recorded = services.makeRecorded(recording, kPreviewRecordedLimit);
    int status = kStatusOk;
    if (part->flags != 0 && (!services.draw || services.draw(recording, selection) == 0)) {
        // The recording is still open here, so it has to let go of the pictures before they are
        // deleted.
        if (services.detach) {
            if (part->raster) services.detach(recording, part->raster);
            if (part->recorded) services.detach(recording, part->recorded);
        }
        CallbackPartDeletePictures(part);
        status = kStatusOutOfMemory;
    }
    if (services.end) services.end(recording);
    return status;
}

}  // namespace drafter
