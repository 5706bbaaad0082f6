// The screen display record (screen_display.h).
#include "ui/view/screen_display.h"

namespace drafter {

namespace {
ScreenDisplayRecord g_record;
ScreenDisplayRecord* g_pointer = nullptr;
}  // namespace

ScreenDisplayRecord& ScreenDisplay() {
    return g_record;
}

ScreenDisplayRecord* AppScreenDisplay() {
    return g_pointer;
}

// Only the address is kept, so the record must outlive its use through AppScreenDisplay().
void AppScreenDisplaySet(ScreenDisplayRecord* record) {
    g_pointer = record;
}

void ScreenDisplayReset() {
    // Overwritten in place: references from ScreenDisplay() stay valid, and the objects behind the
    // handles are not released.
    g_record = ScreenDisplayRecord{};
    g_pointer = nullptr;
}

}  // namespace drafter
