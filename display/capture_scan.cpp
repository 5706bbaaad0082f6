// The scanline back end's least bodies (capture_scan.h): inactive until that back end is built.
#include "display/capture_scan.h"

namespace drafter {

int ScanCaptureBegin() {
    return -1;
}

void ScanCaptureEnd() {}

int ScanAttrRecord(int, int, int, int, std::int32_t) {
    return 0;
}

void ScanPolygonAdd(const CapturePolygon*, const CaptureSurface*) {}

int ScanCaptureRun(void*) {
    return 0;
}

}  // namespace drafter
