// Control-bar docking without a window system: the profile's side numbers of the four side words, a
// docked bar's row and column, and a bar's place kept in the profile (side under prefix + "Side", window
// rectangle under prefix + "Rect"). The Qt bars answer the ControlBar questions.
//
//     ControlBarStateSave(&bar, "drafter.ini", "ToolBars", "Draw");   // side 3 (left), its rectangle
//     ControlBarStateLoad(&bar, "drafter.ini", "ToolBars", "Draw", defaultRect, 5, kDockSideTop);
#pragma once

#include <cstdint>

#include "ui/framework/dock_bar.h"
#include "ui/profile/profile_values.h"

namespace drafter {

constexpr int kStringDragStatus = 8303;  // the status text while a tool window is dragged
constexpr int kStringSideSuffix = 8315;  // key suffix of a bar's side
// Profile side numbers.
constexpr int kProfileSideFloating = 0;
constexpr int kProfileSideTop = 1;
constexpr int kProfileSideBottom = 2;
constexpr int kProfileSideLeft = 3;
constexpr int kProfileSideRight = 4;

// The profile side number of a style: the first of top, bottom, left, right whose bits the style's side
// byte carries; 0 when none.
int ControlBarProfileSide(std::uint32_t style);
// The side word of a profile side number 1..4; 0 for any other.
std::uint32_t ControlBarSideWord(int profileSide);

// The index of the bar's entry other than skipIndex (-1 none).
int DockBarFindBar(const DockBarModel& bar, const DockBarWindow* window, int skipIndex);
// Row and column of a docked window: in a top or bottom bar rows count from -1 at each null entry (the
// leading null makes the first row 0) and the column from 0 within a row; in a left or right bar the
// column counts the nulls and the row the place down the column. 1 when found.
int DockBarPosition(const DockBarModel& bar, const DockBarWindow* window, int* row, int* column);

// What the profile operations need of a control bar.
class ControlBar {
public:
    virtual ~ControlBar() = default;
    virtual int BarDocked() const = 0;             // 0 floating
    virtual std::uint32_t BarStyle() const = 0;     // bits 8 to 15: the side word
    virtual RectI BarWindowRect() const = 0;        // screen coordinates
    virtual int BarFloat(const RectI& rect, int show) = 0;  // ControlBarFloat
    virtual int BarDockAt(std::uint32_t side) = 0;          // ControlBarDockAt without a rectangle
};

// Reads the side (default: the style's side number) and the rectangle (default the one given): side 0
// floats the bar at the rectangle, 1 to 4 dock it on that side whatever the rectangle; an unreadable
// rectangle or any other side gives 0.
int ControlBarStateLoad(ControlBar* bar, const char* file, const char* section, const char* prefix,
                        const RectI& defaultRect, int show, std::uint32_t style);
// Writes the side (0 when floating) and the window rectangle; whether the rectangle was written.
int ControlBarStateSave(const ControlBar* bar, const char* file, const char* section, const char* prefix);

}  // namespace drafter
