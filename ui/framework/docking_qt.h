// Control-bar docking on Qt: a dockable tool window docked on a side of the main frame, floated in a
// small-caption window of its own, its row and column, and its place saved and loaded in the profile.
//
//     ControlBarDockAt(frame, kDockSideLeft, nullptr);      // the left dock bar, laid out upright
//     ControlBarStateSave(frame, file, "ToolBars", "Draw"); // side and rectangle
#pragma once

#include <cstdint>

#include "ui/framework/dock_bar_qt.h"
#include "ui/framework/docking.h"

namespace drafter {

// Docks the bar in the main frame's dock bar of the side at the rectangle (that bar's coordinates; null:
// the first row's end): 1, or 0 without a main frame or for another side word.
int ControlBarDockAt(DockableToolWindow* bar, std::uint32_t side, const RectI* rect);
int DockManagerDock(std::uint32_t side, DockableToolWindow* bar, const RectI* rect);
// A site's docking: into its dock bar at the rectangle (null: the first row's end), or at a row and column.
int DockSiteDock(DockSite* site, DockableToolWindow* bar, const RectI* rect);
int DockSiteDockAt(DockSite* site, DockableToolWindow* bar, int row, int column);
// Docks at a row and column of the side's dock bar.
int ControlBarDockAtPosition(DockableToolWindow* bar, std::uint32_t side, int row, int column);
// Floats the bar in a small-caption window at the rectangle's corner (screen), registered as a tool window
// of the main frame; a docked bar leaves its dock bar. 1, or 0 without a main frame.
int ControlBarFloat(DockableToolWindow* bar, const RectI& rect, int show);
// The docked bar's row and column in its dock bar: 1, or 0 when floating or not found.
int ControlBarDockPosition(const DockableToolWindow* bar, int* row, int* column);
// A bar that hosts a panel lays it out for its new place: floating, along a top or bottom bar, or upright
// in a left or right one; then the docked flag and style are stored.
void PanelBarDockStateSet(DockableToolWindow* bar, int docked, std::uint32_t style);
// The profile: side under prefix + "Side", the window rectangle under prefix + "Rect".
int ControlBarStateSave(DockableToolWindow* bar, const char* file, const char* section, const char* prefix);
int ControlBarStateLoad(DockableToolWindow* bar, const char* file, const char* section, const char* prefix,
                        const RectI& defaultRect, int show, std::uint32_t style);

}  // namespace drafter
