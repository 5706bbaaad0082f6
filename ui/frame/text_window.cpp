// The text window's rules: its client size, its first rectangle and the show state it starts with.
#include "ui/frame/text_window.h"

#include <string>

#include "app/application.h"
#include "ui/console/console_window.h"

namespace drafter {

namespace {

// Works out where the text window starts, and loads and stores its placement, using plain
// rectangles. The fit comes from the console's size, the saved placement from the profile, and
// TextWindowFramePlace chooses between them. The helper below loads the profile's section and key
// names; when either fails, nothing is read or written.
bool TextWindowString(int id, std::string* text) {
    char buffer[128];
    if (ResStringLoad(id, "", buffer, sizeof buffer) <= 0) return false;
    *text = buffer;
    return true;
}

}  // namespace

void TextWindowViewSizeFor(const ConsoleWindow* console, int columns, int lines, int* width, int* height) {
    if (!width || !height) return;
    if (!console) {
        *width = *height = 0;
        return;
    }
    *width = ConsoleWidthForColumns(*console, columns);
    *height = ConsoleHeightForLines(*console, lines);
}

RectI TextWindowFrameClientFit(const ConsoleWindow* console, const FrameNonClient& frame) {
    int width = 0, height = 0;
    TextWindowViewSizeFor(console, kTextWindowColumns, kTextWindowLines, &width, &height);
    // The empty rectangle tells the caller that there is no usable size to centre.
    if (width == 0 || height == 0) return RectI{};
    return RectI{-frame.left, -frame.top, width + frame.right, height + frame.bottom};
}

TextWindowStart TextWindowFramePlace(const RectI& m, const RectI* fit, int captionHeight,
                                     const TextWindowSaved& saved) {
    TextWindowStart start;
    if (fit) {
        const RectI& r = *fit;
        // Half the spare width, counted from the main frame's left edge: a 640 wide fit in a frame
        // from 100 to 1100 starts at (1100 - 100 - 640) / 2 + 100 = 280. A fit larger than the
        // frame can come out negative, which the next lines raise to 0.
        int left = (m.right + r.left - m.left - r.right) / 2 + m.left;
        int top = (m.bottom + r.top - m.top - r.bottom) / 2 + m.top;
        if (left <= 0) left = 0;
        if (top <= 0) top = 0;
        start.rect = RectI{left, top, left + (r.right - r.left), top + (r.bottom - r.top)};
    } else {
        const int d = 2 * captionHeight;
        start.rect = RectI{m.left + d, m.top + d, m.right - d, m.bottom - d};
    }
    // The saved rectangle is taken as it stands, without the limit at 0 applied above.
    if (saved.hasRect) start.rect = saved.rect;
    const int show = saved.showState >= 0 && saved.showState <= 3 ? saved.showState : 1;
    // Only 0 and 2 survive: a saved 3 gives 0, and 7 first becomes 1 and then 0.
    start.show = show == 0 || show == 2 ? show : 0;
    return start;
}

TextWindowSaved TextWindowSavedRead(const char* profile) {
    TextWindowSaved saved;
    std::string section, key;
    if (!TextWindowString(kStringConsoleSection, &section) || !TextWindowString(kTextWindowPlacementKey, &key))
        return saved;
    RectI rect{-1, -1, -1, -1};
    int show = 0;
    ProfileReadPlacement(section.c_str(), key.c_str(), profile, &rect, &show);
    saved.showState = show;
    // All -1 marks a placement that was not filled in. An empty or inverted rectangle is refused
    // too, yet the show state read with it is kept.
    if (!(rect == RectI{-1, -1, -1, -1}) && rect.right > rect.left && rect.bottom > rect.top) {
        saved.hasRect = 1;
        saved.rect = rect;
    }
    return saved;
}

int TextWindowPlacementWrite(const char* profile, const WindowPlacement& placement) {
    std::string section, key;
    if (!TextWindowString(kStringConsoleSection, &section) || !TextWindowString(kTextWindowPlacementKey, &key))
        return 0;
    return ProfileWritePlacement(section.c_str(), key.c_str(), profile, &placement);
}

}  // namespace drafter
