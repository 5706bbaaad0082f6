// The callback part of a drawing: a short description and up to two preview pictures, written in a framed
// part of the drawing file (drawingfile/callback_part_write.h writes it and makes the previews).
//
// Every database makes its callback part when it is made and deletes it with itself. The preview flags
// (bit 0 a raster picture, bit 1 a recorded picture) come from the preview setting of the command layer,
// one entry of a table of flag words; pictures are made only in mode 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

// A preview picture: its byte image as it goes into the file. The output devices implement it; deleting
// the picture frees it.
class PreviewPicture {
public:
    virtual ~PreviewPicture();
    // Bytes of the image.
    virtual std::uint32_t ByteSize() const = 0;
    // Copies the image into buffer (ByteSize bytes): 0, or a status when it cannot be had.
    virtual int Bytes(void* buffer) const = 0;
};

// Flag bits of a callback part.
constexpr std::uint32_t kPreviewFlagRaster = 0x1;
constexpr std::uint32_t kPreviewFlagRecorded = 0x2;

// The preview flag words the preview setting selects from: 0 raster only (the default), 1 none,
// 2 recorded only, 3 both.
inline constexpr std::uint16_t kPreviewFlagTable[] = {0x1, 0x0, 0x2, 0x3};
constexpr int kPreviewFlagTableSize = 4;

// The preview setting of the command layer (0 after its settings block is reset). The command layer
// installs the query; without one the setting is 0.
using PreviewSettingHook = std::uint16_t (*)();
PreviewSettingHook PreviewSettingHookSet(PreviewSettingHook hook);
std::uint16_t PreviewSetting();
// The table entry of the current setting (0 for a setting outside the table).
std::uint16_t PreviewFlagsFromSetting();

// Modes: previews are made only in mode 1.
constexpr std::int32_t kCallbackPartModeNoPreviews = 0;
constexpr std::int32_t kCallbackPartModePreviews = 1;

class CallbackPart {
public:
    // No pictures, no text, the flags of the preview setting, mode 1.
    CallbackPart();
    // Deletes both pictures and frees the text.
    ~CallbackPart();
    CallbackPart(const CallbackPart&) = delete;
    CallbackPart& operator=(const CallbackPart&) = delete;

    PreviewPicture* raster = nullptr;    // owned
    PreviewPicture* recorded = nullptr;  // owned
    char* description = nullptr;         // MemAlloc'd, owned
    std::uint32_t flags = 0;
    std::int32_t mode = kCallbackPartModePreviews;
};

// Stores the mode word.
void CallbackPartSetMode(CallbackPart* part, std::int32_t mode);
// Replaces the description by a copy of text (null clears it): 0, or 6 with the old text kept.
int CallbackPartSetDescription(CallbackPart* part, const char* text);
// Deletes both pictures and clears them.
void CallbackPartDeletePictures(CallbackPart* part);

}  // namespace drafter
