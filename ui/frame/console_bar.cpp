// The docked console bar's rules: line counts, heights, the console's place and the snapped floating frame.
#include "ui/frame/console_bar.h"

#include <algorithm>
#include <string>

#include "app/application.h"
#include "platform/ini.h"

namespace drafter {

namespace {

bool ConsoleBarText(int id, std::string* text) {
    char buffer[128];
    // An empty resource counts as missing, and the caller's string then keeps its old value.
    if (ResStringLoad(id, "", buffer, sizeof buffer) <= 0) return false;
    *text = buffer;
    return true;
}

}  // namespace

int ConsoleBarHeightFor(const ConsoleBar& bar, int lines) {
    const int extra = bar.docked ? kConsoleBarDockedExtra : kConsoleBarFloatingExtra;
    return bar.console ? extra + ConsoleHeightForLines(*bar.console, lines) : extra;
}

int ConsoleBarLinesFit(const ConsoleBar& bar, int height) {
    if (!bar.console) return 0;
    // A docked bar loses 2 + 5 = 7 pixels, the same amount ConsoleBarHeightFor adds, so the two
    // functions undo each other: a docked bar of 67 leaves 60 for the lines.
    const int inner = height - kConsoleBarFloatingExtra - (bar.docked ? kConsoleBarDockedInset : 0);
    return ConsoleLinesForHeight(*bar.console, inner);
}

int ConsoleBarTopInset(const ConsoleBar& bar) {
    // During a sizing the docked field still holds the old state, so the flag given to
    // ConsoleBarSizingBegin decides.
    const int docked = bar.sizing ? bar.sizingDocked : bar.docked;
    return docked ? kConsoleBarDockedInset : 0;
}

RectI ConsoleBarChildPlace(ConsoleBar& bar, int width, int height) {
    const int inset = ConsoleBarTopInset(bar);
    const std::uint32_t side = bar.dockSide;
    const int docked = bar.sizing ? bar.sizingDocked : bar.docked;
    const bool onTop = docked && (side & kConsoleBarTopBits) != 0;
    // The band lies on the drawing area's side. In a docked bar 67 high, the console runs from 0
    // to 62 at the top and from 5 to 67 at the bottom.
    const int y = onTop ? 0 : inset;
    RectI place{0, y, width, y + std::max(height - inset, 0)};
    // Sizes seen during a sizing or while docked must not overwrite the remembered floating ones.
    if (!bar.sizing && !bar.docked) {
        bar.floatingWidth = width;
        // The height here excludes the border that ConsoleBarLinesFit subtracts, so it is added
        // back first.
        bar.floatingLines = ConsoleBarLinesFit(bar, height + kConsoleBarFloatingExtra);
    }
    return place;
}

void ConsoleBarSizingBegin(ConsoleBar& bar, const RectI& client, int docked) {
    bar.sizingClient = client;
    bar.sizing = 1;
    bar.sizingDocked = docked;
}

int ConsoleBarDockChanged(ConsoleBar& bar, int docked, std::uint32_t side, const RectI& client, RectI* place) {
    bar.docked = docked;
    bar.dockSide = side;
    // Sizing is cleared before ConsoleBarChildPlace runs, so that the new dock and side apply
    // instead of the remembered flag.
    bar.sizing = 0;
    if (!(client == bar.sizingClient)) return 0;
    const RectI where = ConsoleBarChildPlace(bar, client.right - client.left, client.bottom - client.top);
    if (place) *place = where;
    return 1;
}

void ConsoleBarDockedSize(const ConsoleBar& bar, int* width, int* height) {
    if (!width || !height) return;
    if (!bar.console) {
        *width = *height = 0;
        return;
    }
    // The horizontal bits are passed whatever side the bar holds, so the request is always for a
    // horizontal bar.
    ConsoleBarFixedSize(*bar.console, bar.dockedLines, kDockHorizontalBits, width, height);
}

int ConsoleBarFrameHeightSnap(const ConsoleBar& bar, int height, int nonClientHeight) {
    if (height == 0 || !bar.console) return height;
    // The snap works on a floating copy, since the bar may still be marked docked and would lose
    // the band's 5 pixels too.
    ConsoleBar floating = bar;
    floating.docked = 0;
    // Height 100 with 30 non-client leaves 68 pixels inside the border; pixels beyond the last
    // whole line are dropped when the height is rebuilt.
    const int lines = std::max(ConsoleBarLinesFit(floating, height - nonClientHeight), 1);
    return nonClientHeight + ConsoleBarHeightFor(floating, lines);
}

int ConsoleBarFrameSwallows(std::uint32_t command) {
    return command >= kConsoleBarCloseFirst && command <= kConsoleBarCloseLast ? 1 : 0;
}

int ConsoleBarLinesChecked(int value) {
    // 255 is kept, while 256 becomes 3.
    return value == 0 || value > kConsoleBarMaxLines ? kConsoleBarDefaultLines : value;
}

int ConsoleBarStateLoad(ConsoleBar& bar, const char* profile, const ConsoleBarDockStore& dock) {
    std::string section, suffix, floatingKey, dockedKey;
    // These three texts are fetched before the bar is changed, so a missing one leaves it
    // untouched.
    if (!ConsoleBarText(kStringConsoleSection, &section) || !ConsoleBarText(kStringConsoleLinesSuffix, &suffix) ||
        !ConsoleBarText(kStringConsoleTitleDocked, &floatingKey))
        return 0;
    bar.floatingLines = ConsoleBarLinesChecked(
        IniReadInt(profile, section.c_str(), (floatingKey + suffix).c_str(), bar.floatingLines));
    // A missing docked key ends the load after the floating count has already been taken over.
    if (!ConsoleBarText(kStringConsoleDockedKey, &dockedKey)) return 0;
    bar.dockedLines =
        ConsoleBarLinesChecked(IniReadInt(profile, section.c_str(), (dockedKey + suffix).c_str(), bar.dockedLines));
    if (dock.load && dock.load(section.c_str(), floatingKey.c_str(), dock.context)) return 1;
    // The answer is 1 even when no fallback is set.
    if (dock.dockAt) dock.dockAt(kConsoleBarBottomSide, dock.context);
    return 1;
}

int ConsoleBarStateSave(const ConsoleBar& bar, const char* profile, const ConsoleBarDockStore& dock) {
    std::string section, suffix, floatingKey, dockedKey;
    if (!ConsoleBarText(kStringConsoleSection, &section) || !ConsoleBarText(kStringConsoleLinesSuffix, &suffix) ||
        !ConsoleBarText(kStringConsoleTitleDocked, &floatingKey))
        return 0;
    ProfileWriteInt(section.c_str(), (floatingKey + suffix).c_str(), bar.floatingLines, profile);
    if (!ConsoleBarText(kStringConsoleDockedKey, &dockedKey)) return 0;
    ProfileWriteInt(section.c_str(), (dockedKey + suffix).c_str(), bar.dockedLines, profile);
    // A missing save function answers 0, although both line counts have been written by then.
    return dock.save && dock.save(section.c_str(), floatingKey.c_str(), dock.context) ? 1 : 0;
}

}  // namespace drafter
