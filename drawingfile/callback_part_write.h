// Writing the callback part of a drawing file and making its preview pictures.
//
// Frame: sentinel 3, the body length L (32 bits), the body, sentinel 3 complemented. Body: the entry count
// N (1 byte, 1 to 3), N entries {type (1 byte), absolute file offset (32 bits), size (32 bits)} and the
// items in entry order. Type 1, the description, is always there: 80 bytes (the text zero-padded) when
// the text and its zero fit, else the text and its zero. Types 2 (raster picture) and 3 (recorded picture)
// follow when the part holds that picture, each as the picture's own byte image.
#pragma once

#include <cstdint>

#include "database/filing/callback_part.h"
#include "database/filing/stream_filer.h"

namespace drafter {

struct SelectionSet;

constexpr int kCallbackEntryDescription = 1;
constexpr int kCallbackEntryRaster = 2;
constexpr int kCallbackEntryRecorded = 3;
constexpr std::uint32_t kCallbackDescriptionSize = 80;
constexpr int kPreviewRasterSize = 256;       // width and height of the raster picture
constexpr int kPreviewRecordedLimit = 32000;  // limit of the recorded picture

// The output and command layers' services the previews need. Without them (null members) no picture is
// made and nothing is drawn.
struct PreviewServices {
    // A picture recording for a viewport number (-1 every viewport); null when it cannot be begun.
    void* (*begin)(int viewport) = nullptr;
    // Makes a picture attached to the recording: raster (size x size) or recorded (with the limit); null
    // when it cannot be made.
    PreviewPicture* (*makeRaster)(void* recording, int width, int height) = nullptr;
    PreviewPicture* (*makeRecorded)(void* recording, int limit) = nullptr;
    // Draws the selection (each selected entity with its sub-entities) or, for null, the whole drawing into
    // the recording's viewports: 0 when it fails.
    int (*draw)(void* recording, const SelectionSet* selection) = nullptr;
    void (*detach)(void* recording, PreviewPicture* picture) = nullptr;
    void (*end)(void* recording) = nullptr;
    // 1 when the paper layout is the active space; the current viewport's number.
    int (*paperSpaceActive)() = nullptr;
    int (*currentViewport)() = nullptr;
};
// Installs the services (copied); answers the previous ones.
PreviewServices PreviewServicesSet(const PreviewServices& services);

// Writes the whole frame at the filer's position. In mode 1 without pictures the previews are made first
// (no selection, -1); the pictures are deleted after the write. L is the body's length, or 0 when a write
// of the body failed; the frame is closed in both cases, and the failure is answered.
int CallbackPartWrite(CallbackPart* part, DrawingFileFiler* filer);

// Makes the previews (outside mode 1: 0, nothing changes): recorded for the current viewport with a
// selection, else for -1 in paper space and for viewport otherwise; the flags are taken again from the
// preview setting; the old pictures are deleted and the flagged ones made; with flags, the selection or
// the drawing is drawn. → 0, or 6 when the drawing failed (the pictures are deleted then).
int CallbackPartMakePreviews(CallbackPart* part, const SelectionSet* selection, int viewport);

}  // namespace drafter
