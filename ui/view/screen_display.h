// The screen display record: what the window side tells the screen device about the window it paints into
// (the frame, the drawing view, its device contexts, palettes, brushes, colours and font). Handles are
// opaque: the window side's objects, null when none.
#pragma once

#include <cstdint>

namespace drafter {

struct ScreenDisplayRecord {
    void* frame = nullptr;           // the main frame's window
    void* view = nullptr;            // the drawing view's window
    void* deviceContext = nullptr;   // the view's own drawing surface
    void* deviceContext2 = nullptr;  // a second one (none here)
    void* paintContext = nullptr;    // the one painting uses (the view's own)
    void* palette = nullptr;         // the display palette (none on a true-colour screen)
    void* palette2 = nullptr;
    void* backgroundBrush = nullptr;
    void* textBrush = nullptr;
    std::uint32_t background = 0;  // 0x00BBGGRR
    std::uint32_t text = 0;
    std::uint32_t textBackground = 0;
    std::uint32_t colour7 = 0;
    void* font = nullptr;
};

// The record (one per program) and the application's pointer to it (null until the drawing view is made).
ScreenDisplayRecord& ScreenDisplay();
ScreenDisplayRecord* AppScreenDisplay();
void AppScreenDisplaySet(ScreenDisplayRecord* record);
// Empties the record and the pointer.
void ScreenDisplayReset();

}  // namespace drafter
