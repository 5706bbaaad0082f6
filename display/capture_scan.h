// The scanline back end of the visibility pass: the entry points the capture (capture.h) calls. Until the
// scanline back end is built, its least bodies (capture_scan.cpp) are inactive: the start answers -1, so
// a capture without the grid or export back end does not start.
#pragma once

#include <cstdint>

namespace drafter {

struct CapturePolygon;
struct CaptureSurface;

// Opens the back end → 0, or -1 when it cannot run.
int ScanCaptureBegin();
void ScanCaptureEnd();
// Stores an attribute entry (what 1) or an end entry (what 0) → 0, or nonzero on failure.
int ScanAttrRecord(int what, int kind, int layer, int colour, std::int32_t value);
// Adds the prepared polygon (with its per-vertex depths) and its surface (null: none).
void ScanPolygonAdd(const CapturePolygon* polygon, const CaptureSurface* surface);
// Resolves the pass and sends the visible pieces to the saved output.
int ScanCaptureRun(void* report);

}  // namespace drafter
