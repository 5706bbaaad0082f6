// Dock bars' rows and the docking manager's sites (dock_bar.h).
#include "ui/framework/dock_bar.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace drafter {

// Keeps each dock bar as one flat list of windows in which a null entry closes a row, and turns
// that list into window positions. DockBarInsertAt and DockRowInsert add a window by place or by
// dropped rectangle, and DockBarRemoveBar takes one out; they change the list only, so
// DockBarLayout has to run afterwards to move the windows. The layout counts a row's thickness
// when it meets the closing null, so the last row needs one too. In left and right bars the rows
// run downwards, with x and y exchanged.
int DockStyleHorizontal(std::uint32_t style) {
    return (style & kDockHorizontalBits) != 0 ? 1 : 0;
}

// Walks the entries with a cursor x, y and the current row's thickness t. Take a top bar holding
// one window 100 wide and 30 high: it starts at -1, -1, t becomes 29, the closing null moves y to
// 28, and the final step for top bars makes the height 29.
void DockBarLayout(DockBarModel* bar, int availableWidth, int availableHeight) {
    const bool horizontal = DockStyleHorizontal(bar->style) != 0;
    // Starting at -1 puts the windows' outer border line just outside the bar. Right bars start at
    // x 0 and bottom bars at y 0 instead.
    const int startX = (bar->style & kDockSideRight) ? 0 : -1;
    const int startY = (bar->style & kDockSideBottom) ? 0 : -1;
    // The length along the rows is the full-length mark, for the owner to fit; only the thickness
    // across grows from 0 below.
    bar->width = horizontal ? kDockFullLength : 0;
    bar->height = horizontal ? 0 : kDockFullLength;
    if (bar->entries.empty()) return;
    int x = startX, y = startY, t = 0;
    for (DockBarWindow* window : bar->entries) {
        // A null ends the row: the cursor moves across by the row's thickness and returns to the
        // start. The leading null has t = 0 and so moves nothing.
        if (!window) {
            if (horizontal) {
                y += t;
            } else {
                x += t;
            }
            bar->width = std::max(bar->width, x);
            bar->height = std::max(bar->height, y);
            if (horizontal) {
                x = startX;
            } else {
                y = startY;
            }
            t = 0;
            continue;
        }
        // A hidden window takes no room but keeps its entry, so it returns to the same place when
        // shown.
        if (!window->DockVisible()) continue;
        RectI r = window->DockRect();
        int w = 0, h = 0;
        window->DockFixedSize(bar->style, &w, &h);
        bool moved = false;
        if (w == kDockFullLength) {
            // The extra pixels push both end borders out of sight: 600 available from a start of
            // -1 gives 602, covering -1 to 601.
            w = availableWidth + 2 * std::abs(startX);
            if (horizontal && r.left != startX) {
                r = RectI{startX, r.top, startX + (r.right - r.left), r.bottom};
                // Only the local rectangle has changed so far; the flag makes the branch below
                // place the window even when its size and row already match.
                moved = true;
            }
        }
        if (h == kDockFullLength) {
            h = availableHeight + 2 * std::abs(startY);
            if (!horizontal && r.top != startY) {
                r = RectI{r.left, startY, r.right, startY + (r.bottom - r.top)};
                moved = true;
            }
        }
        if (horizontal) {
            const bool differs = (r.right - r.left) != w || (r.bottom - r.top) != h || r.top != y;
            if (differs || r.left < x || moved) {
                // A window keeps a gap to its left, and is pushed right only when it would overlap
                // the one before it.
                const int left = std::max(x, r.left);
                r = RectI{left, y, left + w, y + h};
                window->DockPlace(r);
            } else if (r.right > availableWidth) {
                // Pulls an overhanging window back, but not over its neighbour. With 600 available
                // and a window from 550 to 650, the shift is 50 when x is 100, but only 20 when x
                // is 530.
                const int shift = std::min(r.right - availableWidth, r.left - x);
                r = RectI{r.left - shift, r.top, r.right - shift, r.bottom};
                window->DockPlace(r);
            }
            // One pixel less than the width, so that neighbours share a border line; the row
            // thickness loses a pixel for the same reason.
            x = r.left + w - 1;
            t = std::max(t, h - 1);
        } else {
            const bool differs = (r.right - r.left) != w || (r.bottom - r.top) != h || r.left != x;
            if (differs || r.top < y || moved) {
                const int top = std::max(y, r.top);
                r = RectI{x, top, x + w, top + h};
                window->DockPlace(r);
            } else if (r.bottom > availableHeight) {
                const int shift = std::min(r.bottom - availableHeight, r.top - y);
                r = RectI{r.left, r.top - shift, r.right, r.bottom - shift};
                window->DockPlace(r);
            }
            y = r.top + h - 1;
            t = std::max(t, w - 1);
        }
    }
    // The start at -1 leaves the sum one pixel short; without this the last row's lower border
    // would be cut off.
    if (horizontal && (bar->style & kDockSideTop)) {
        y += 1;
        bar->height = std::max(bar->height, y);
    }
    if (!horizontal && (bar->style & kDockSideLeft)) {
        x += 1;
        bar->width = std::max(bar->width, x);
    }
}

int DockBarInsertAt(DockBarModel* bar, DockBarWindow* window, int row, int column) {
    const bool horizontal = DockStyleHorizontal(bar->style) != 0;
    if (bar->entries.empty()) bar->entries.push_back(nullptr);
    int r = 0, c = 0;
    // Starts after the leading null, so the first real row is number 0.
    for (std::size_t i = 1; i < bar->entries.size(); ++i) {
        DockBarWindow* entry = bar->entries[i];
        if (!entry) {
            // The requested row ends before the requested column, so the window goes last in it. A
            // very large column is therefore a way to ask for the row's end.
            if (horizontal ? r == row : c == column) {
                bar->entries.insert(bar->entries.begin() + static_cast<std::ptrdiff_t>(i), window);
                return 1;
            }
            if (horizontal) {
                ++r;
                c = 0;
            } else {
                ++c;
                r = 0;
            }
            continue;
        }
        if (!entry->DockVisible()) continue;
        if (r == row && c == column) {
            int w = 0, h = 0;
            entry->DockFixedSize(bar->style, &w, &h);
            const bool full = horizontal ? w == kDockFullLength : h == kDockFullLength;
            auto at = bar->entries.begin() + static_cast<std::ptrdiff_t>(i);
            // Leaves window, null, full-length window in the list, giving the stretching one a row
            // of its own. The iterator is taken again because insert invalidates it.
            if (full) at = bar->entries.insert(at, nullptr);
            bar->entries.insert(at, window);
            return 1;
        }
        if (horizontal) {
            ++c;
        } else {
            ++r;
        }
    }
    // A row past the end becomes the next row, whatever its number; no empty rows are made to
    // reach it.
    bar->entries.push_back(window);
    bar->entries.push_back(nullptr);
    return 1;
}

namespace {

// 1 when the window's size on the bar's side stretches along the row.
bool DockRowStretches(const DockBarModel& bar, const DockBarWindow* window, bool horizontal) {
    if (!window) return false;
    int w = 0, h = 0;
    window->DockFixedSize(bar.style, &w, &h);
    return (horizontal ? w : h) == kDockFullLength;
}

}  // namespace

int DockRowInsert(DockBarModel* bar, DockBarWindow* window, const RectI& rect) {
    const bool horizontal = DockStyleHorizontal(bar->style) != 0;
    try {
        auto& slots = bar->entries;
        if (slots.empty()) slots.push_back(nullptr);
        auto insertAt = [&slots](std::size_t at, DockBarWindow* entry) {
            at = std::min(at, slots.size());
            slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(at), entry);
        };
        const int midX = (rect.left + rect.right) / 2, midY = (rect.top + rect.bottom) / 2;
        const int midAlong = horizontal ? midX : midY, midAcross = horizontal ? midY : midX;
        // pos is the entry the window will follow, after tells whether that entry is a window
        // lying before the drop point, and total sums the thickness of the rows passed.
        std::ptrdiff_t pos = 0;
        int total = 0, thickness = 0, after = 0;
        std::size_t stop = slots.size();
        for (std::size_t i = 0; i < slots.size(); ++i) {
            DockBarWindow* entry = slots[i];
            if (entry && entry->DockVisible()) {
                const RectI r = entry->DockRect();
                // One less than the size, matching the shared border pixel in DockBarLayout.
                thickness = std::max(thickness, (horizontal ? r.bottom - r.top : r.right - r.left) - 1);
                // A stretching window is placed by its row, the others by their place along it.
                const int coordinate = DockRowStretches(*bar, entry, horizontal)
                                           ? (horizontal ? (r.top + r.bottom) / 2 : (r.left + r.right) / 2)
                                           : (horizontal ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2);
                const int mid = DockRowStretches(*bar, entry, horizontal) ? midAcross : midAlong;
                if (coordinate < mid) {
                    after = 1;
                    pos = static_cast<std::ptrdiff_t>(i);
                } else {
                    after = 0;
                }
                continue;
            }
            total += thickness;
            thickness = 0;
            // The drop centre lies in the row that ends here. At the leading null total is still
            // 0, so only a centre above the bar stops there.
            if (midAcross < total) {
                stop = i;
                break;
            }
            pos = static_cast<std::ptrdiff_t>(i);
        }
        if (stop == slots.size()) {
            // Below the last row: a row of its own at the end.
            insertAt(static_cast<std::size_t>(pos + 1), nullptr);
            insertAt(static_cast<std::size_t>(pos + 1), window);
            return static_cast<int>(pos + 1);
        }
        // Above the first row: this null will close the new row once the window is put in front of
        // it.
        if (stop == 0) insertAt(static_cast<std::size_t>(pos + 1), nullptr);
        // The window it would land beside: the one before it when after is set, otherwise the one
        // it would push along.
        const std::ptrdiff_t neighbour = after ? pos : pos + 1;
        const bool neighbourStretches =
            neighbour >= 0 && static_cast<std::size_t>(neighbour) < slots.size() &&
            DockRowStretches(*bar, slots[static_cast<std::size_t>(neighbour)], horizontal);
        if (DockRowStretches(*bar, window, horizontal) || neighbourStretches) {
            const std::ptrdiff_t step = after ? 1 : -1;
            // Walks to the null at the row's edge, forwards when the window goes after its
            // neighbour, else backwards. Dropped past a stretching A in null, A, null, pos goes
            // from 1 to 2 and the list ends as null, A, null, window, null.
            while (pos >= 0 && static_cast<std::size_t>(pos) < slots.size() &&
                   slots[static_cast<std::size_t>(pos)] != nullptr)
                pos += step;
            if (pos < 0) pos = -1;
            if (stop != 0) insertAt(static_cast<std::size_t>(pos + 1), nullptr);
        }
        insertAt(static_cast<std::size_t>(pos + 1), window);
        return static_cast<int>(pos + 1);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// A null window is never found, although the list holds null entries. skipIndex serves a window
// that is listed twice while it moves within one bar.
int DockBarIndexOf(const DockBarModel& bar, const DockBarWindow* window, int skipIndex) {
    for (std::size_t i = 0; i < bar.entries.size(); ++i)
        if (bar.entries[i] == window && window && static_cast<int>(i) != skipIndex) return static_cast<int>(i);
    return -1;
}

// The window is compared by address and never called, so its destructor can use this. Removing A
// from null, A, null, B, null leaves two nulls side by side; one goes, giving null, B, null.
int DockBarRemoveBar(DockBarModel* bar, const DockBarWindow* window, int skipIndex) {
    const int index = DockBarIndexOf(*bar, window, skipIndex);
    if (index < 0) return 0;
    auto at = bar->entries.begin() + index;
    at = bar->entries.erase(at);
    // Two null entries in a row: the row is empty, one goes (the leading null stays first).
    if (at != bar->entries.end() && *at == nullptr && index > 0 && bar->entries[static_cast<std::size_t>(index) - 1] == nullptr)
        bar->entries.erase(at);
    return 1;
}

int DockBarModelEmpty(const DockBarModel& bar) {
    // Hidden windows still hold an entry, so a bar with nothing visible in it may not be empty.
    for (const DockBarWindow* entry : bar.entries)
        if (entry) return 0;
    return 1;
}

DockManager::DockManager() {
    // This order must agree with the indices in DockBarForSide.
    const std::uint32_t sides[4] = {kDockSideTop, kDockSideBottom, kDockSideLeft, kDockSideRight};
    for (int i = 0; i < 4; ++i) sites[i].side = sides[i];
}

DockSite* DockBarForSide(DockManager* manager, std::uint32_t style) {
    if (!manager) return nullptr;
    // The whole word must match; a side word with further bits set finds no site.
    switch (style) {
    case kDockSideTop:
        return &manager->sites[0];
    case kDockSideBottom:
        return &manager->sites[1];
    case kDockSideLeft:
        return &manager->sites[2];
    case kDockSideRight:
        return &manager->sites[3];
    default:
        return nullptr;
    }
}

}  // namespace drafter
