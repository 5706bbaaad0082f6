// Dock bars without a window system: the four side words, the row model of a dock bar (its docked windows in
// row order, a null entry ending a row), the layout of the rows, the insertion at a row and column, and the
// docking manager's four sites. The Qt dock bar (dock_bar_qt.h) keeps a DockBarModel of its windows.
//
//     DockBarModel bar;
//     bar.style = kDockSideTop;
//     DockBarInsertAt(&bar, &window, 0, 0);     // the first row
//     DockBarLayout(&bar, 600, 400);            // windows placed; bar.height the bar's height
#pragma once

#include <cstdint>
#include <vector>

#include "ui/profile/profile_values.h"

namespace drafter {

// ---- Side words ----------------------------------------------------------------------------------------------

constexpr std::uint32_t kDockSideTop = 0x2800;     // align top, border bottom
constexpr std::uint32_t kDockSideBottom = 0x8200;  // align bottom, border top
constexpr std::uint32_t kDockSideLeft = 0x1400;    // align left, border right
constexpr std::uint32_t kDockSideRight = 0x4100;   // align right, border left
// A style with a bit of these is horizontal (top or bottom), of those vertical.
constexpr std::uint32_t kDockHorizontalBits = 0xAA00;
constexpr std::uint32_t kDockVerticalBits = 0x5500;
// "As long as the dock bar" in a fixed size.
constexpr int kDockFullLength = 0x7FFF;
// The dock bar window's styles: child, visible, clip siblings, clip children.
constexpr std::uint32_t kDockBarWindowStyle = 0x56000000;

int DockStyleHorizontal(std::uint32_t style);

// What a dock bar needs of a docked window.
class DockBarWindow {
public:
    virtual ~DockBarWindow() = default;
    virtual int DockVisible() const = 0;
    // Its rectangle in the dock bar's client coordinates.
    virtual RectI DockRect() const = 0;
    // Its fixed size for the bar's style (kDockFullLength: as long as the bar).
    virtual void DockFixedSize(std::uint32_t style, int* width, int* height) const = 0;
    virtual void DockPlace(const RectI& rect) = 0;
};

struct DockBarModel {
    std::uint32_t style = kDockSideTop;
    int width = 0, height = 0;  // computed by the layout
    // The docked windows in row order; a null entry ends a row; the first entry is a leading null.
    std::vector<DockBarWindow*> entries{nullptr};
};

// Positions the docked windows in rows within the available width and height, and computes the bar's
// width and height.
void DockBarLayout(DockBarModel* bar, int availableWidth, int availableHeight);
// Inserts the window at a row and column (a column and row in a left or right bar): before the window at
// that place (with a null entry between when that window asks for the full length), at the end of that row,
// or appended as a new row. 1.
int DockBarInsertAt(DockBarModel* bar, DockBarWindow* window, int row, int column);
// Where a window dropped at a rectangle (the bar's client coordinates) goes: rows are walked by their
// thickness across until the one holding the rectangle's centre; within it the window goes after the last
// window whose centre lies before the rectangle's. Above the first row or below the last a row of its own;
// a stretching window, or one landing next to a stretching neighbour, walks to the row's edge and gets a
// row of its own. The index it took (-1 when memory ran out).
int DockRowInsert(DockBarModel* bar, DockBarWindow* window, const RectI& rect);
// Removes the window's entry (except the one at skipIndex; -1 none); an emptied row loses its null entry.
// 1 when an entry went.
int DockBarRemoveBar(DockBarModel* bar, const DockBarWindow* window, int skipIndex);
// 1 when no window is left in the bar (its window then goes).
int DockBarModelEmpty(const DockBarModel& bar);
// The index of the window's entry (-1: none).
int DockBarIndexOf(const DockBarModel& bar, const DockBarWindow* window, int skipIndex = -1);

// ---- Docking manager --------------------------------------------------------------------------------------------

// One side of the docking manager: its side word, the scroll-bar thicknesses, the dock bar, the window it
// accepts, its owner and the closing word.
struct DockSite {
    std::uint32_t side = 0;
    int scrollWidth = 0, scrollHeight = 0;
    void* dockBar = nullptr;  // the side's dock bar window
    void* accepted = nullptr;
    void* owner = nullptr;
    // The dock bar's client rectangle in screen coordinates while it has a window (set by the drag).
    RectI barRect;
    std::uint32_t closing = 0;
};
struct DockManager {
    DockSite sites[4];
    DockManager();
};
// The site of a side word (top, bottom, left, right: the first to fourth site); null for any other word.
DockSite* DockBarForSide(DockManager* manager, std::uint32_t style);

}  // namespace drafter
