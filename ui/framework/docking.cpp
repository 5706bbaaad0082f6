// Control-bar docking rules and the bars' places in the profile (docking.h).
#include "ui/framework/docking.h"

#include <string>

#include "app/application.h"
#include "platform/ini.h"

namespace drafter {

namespace {

// prefix + the string resource's text; empty when the string is missing.
std::string DockingKey(const char* prefix, int suffixId) {
    char suffix[64];
    // A result of zero or less gives an empty key, which the load and save below take as a reason
    // to stop before touching the profile.
    if (ResStringLoad(suffixId, "", suffix, sizeof suffix) <= 0) return {};
    return std::string(prefix ? prefix : "") + suffix;
}

}  // namespace

// Only bits 8 to 15 count, and both bits of a pair must be set: 0x2800 gives 0x28, the top, while
// 0x2000 alone matches no pair and counts as floating. The first match wins, so 0x3C00, which
// holds the top and left pairs, is top.
int ControlBarProfileSide(std::uint32_t style) {
    const std::uint32_t byte = (style >> 8) & 0xFF;
    if ((byte & 0x28) == 0x28) return kProfileSideTop;
    if ((byte & 0x82) == 0x82) return kProfileSideBottom;
    if ((byte & 0x14) == 0x14) return kProfileSideLeft;
    if ((byte & 0x41) == 0x41) return kProfileSideRight;
    return kProfileSideFloating;
}

std::uint32_t ControlBarSideWord(int profileSide) {
    switch (profileSide) {
    case kProfileSideTop:
        return kDockSideTop;
    case kProfileSideBottom:
        return kDockSideBottom;
    case kProfileSideLeft:
        return kDockSideLeft;
    case kProfileSideRight:
        return kDockSideRight;
    default:
        return 0;
    }
}

int DockBarFindBar(const DockBarModel& bar, const DockBarWindow* window, int skipIndex) {
    return DockBarIndexOf(bar, window, skipIndex);
}

// A null entry opens a new row, so the count across starts at -1 and a leading null brings it to
// 0. With null, A, B, null, C, window C is at row 1, column 0 in a horizontal bar and at row 0,
// column 1 in a vertical one. When the window is not found, row and column are left unwritten.
int DockBarPosition(const DockBarModel& bar, const DockBarWindow* window, int* row, int* column) {
    const bool horizontal = DockStyleHorizontal(bar.style) != 0;
    int across = -1, along = 0;
    for (const DockBarWindow* entry : bar.entries) {
        if (!entry) {
            ++across;
            along = 0;
            continue;
        }
        if (entry == window) {
            *row = horizontal ? across : along;
            *column = horizontal ? along : across;
            return 1;
        }
        ++along;
    }
    return 0;
}

int ControlBarStateLoad(ControlBar* bar, const char* file, const char* section, const char* prefix,
                        const RectI& defaultRect, int show, std::uint32_t style) {
    if (!bar) return 0;
    const std::string sideKey = DockingKey(prefix, kStringSideSuffix);
    const std::string rectKey = DockingKey(prefix, kStringRectSuffix);
    if (sideKey.empty() || rectKey.empty()) return 0;
    const int side = IniReadInt(file, section, sideKey.c_str(), ControlBarProfileSide(style));
    RectI rect = defaultRect;
    // Read before the side is acted on, so a failure here also stops a bar that would dock.
    if (!ProfileReadRect(section, rectKey.c_str(), &rect, file)) return 0;
    if (side == kProfileSideFloating) return bar->BarFloat(rect, show);
    const std::uint32_t word = ControlBarSideWord(side);
    // A side number outside the known ones gives word 0, and the bar is not moved.
    return word ? bar->BarDockAt(word) : 0;
}

int ControlBarStateSave(const ControlBar* bar, const char* file, const char* section, const char* prefix) {
    if (!bar) return 0;
    const std::string sideKey = DockingKey(prefix, kStringSideSuffix);
    const std::string rectKey = DockingKey(prefix, kStringRectSuffix);
    if (sideKey.empty() || rectKey.empty()) return 0;
    // The style's side bits count only while the bar is docked.
    const int side = bar->BarDocked() ? ControlBarProfileSide(bar->BarStyle()) : kProfileSideFloating;
    (void)ProfileWriteInt(section, sideKey.c_str(), side, file);
    return ProfileWriteRect(section, rectKey.c_str(), bar->BarWindowRect(), file);
}

}  // namespace drafter
