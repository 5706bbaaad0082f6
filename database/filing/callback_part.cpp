/*
 * Manages the description and preview pictures a callback part owns, and turns the setting
 * answered by one shared hook into the flag word each part takes at construction.
 */
#include "database/filing/callback_part.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace callback_part_detail {
PreviewSettingHook g_previewSetting = nullptr;
}  // namespace callback_part_detail

PreviewPicture::~PreviewPicture() = default;

// Answers the replaced hook so that a caller can put it back later; null uninstalls.
PreviewSettingHook PreviewSettingHookSet(PreviewSettingHook hook) {
    const PreviewSettingHook previous = callback_part_detail::g_previewSetting;
    callback_part_detail::g_previewSetting = hook;
    return previous;
}

std::uint16_t PreviewSetting() {
    return callback_part_detail::g_previewSetting ? callback_part_detail::g_previewSetting() : 0;
}

std::uint16_t PreviewFlagsFromSetting() {
    const std::uint16_t setting = PreviewSetting();
    // The setting is unsigned, so the upper bound alone keeps the index inside the table: 3 gives
    // 0x3, 4 gives 0.
    return setting < kPreviewFlagTableSize ? kPreviewFlagTable[setting] : 0;
}

// The setting is sampled once here; a later change of hook or setting leaves this part's flags
// alone.
CallbackPart::CallbackPart() : flags(PreviewFlagsFromSetting()) {}

CallbackPart::~CallbackPart() {
    CallbackPartDeletePictures(this);
    MemFreeAndNull(&description);
}

void CallbackPartSetMode(CallbackPart* part, std::int32_t mode) {
    part->mode = mode;
}

int CallbackPartSetDescription(CallbackPart* part, const char* text) {
    char* copy = nullptr;
    if (text) {
        const std::size_t length = std::strlen(text);
        copy = static_cast<char*>(MemAlloc(length + 1));
        if (!copy) return kStatusOutOfMemory;
        std::memcpy(copy, text, length + 1);
    }
    // Freed only after the copy exists, so text may point into the current description.
    MemFreeAndNull(&part->description);
    part->description = copy;
    return kStatusOk;
}

void CallbackPartDeletePictures(CallbackPart* part) {
    delete part->raster;
    // Nulling makes a repeated call harmless, as when the destructor follows an explicit delete.
    part->raster = nullptr;
    delete part->recorded;
    part->recorded = nullptr;
}

}  // namespace drafter
