// Screen-menu, tablet and layer-filter helpers: the mapping of window positions to menu coordinates, the
// screen-menu pick and line drawing, the tablet menu-area hit test and calibration transform, a point-array
// rotation, and the layer filter test of the layer lists.
//
// The window side provides the screen-menu hit routine and the drawing of menu lines, the colour and
// linetype names of a layer and the calibration refresh through TabletMenuWindowHooksSet; without them
// nothing is hit, lines are not drawn, colours are written with the built-in names of colours 1 to 7,
// linetypes are nameless and a calibration is used as it stands.
#pragma once

#include <cstdint>

namespace drafter {

// ---- Screen-menu coordinates and picks ------------------------------------------------------------------

// The mapping of window positions into menu coordinates (integers).
struct ScreenMenuMapping {
    int windowWidth = 0, windowHeight = 0;  // Ww, Wh
    int offsetX = 0, offsetY = 0;           // ox, oy
    int scaleX = 0, scaleY = 0;             // sx, sy
    int rangeX = 0, rangeY = 0;             // Lx, Ly
    int topLimit = 0;                       // y is clamped above to it unless fullRange is set
    int bottomLimit = 0;                    // y is clamped below to the smaller of it and 0
    int fullRange = 0;
};
ScreenMenuMapping& ScreenMenuMappingCurrent();
// a, b in the window → *x, *y in menu coordinates (clamped); answers the unclamped y. A window of no size
// maps to the middle of the ranges.
int ScreenToMenuCoords(int a, int b, int* x, int* y);

// The screen menu's state: disabled, the mode word (ScreenMenuModeSet), blanked (lines are not drawn, a
// redraw is left pending), its size in rows and characters, the highlighted row.
struct ScreenMenuState {
    int disabled = 0;
    int mode = 0;
    int blanked = 0;
    int redrawPending = 0;
    int rows = 0;
    int width = 0;
    int highlighted = -1;
};
ScreenMenuState& ScreenMenuStateCurrent();

// The mode of ScreenMenuPick that only looks (highlights, picks nothing); the escape bit of a hit's result.
constexpr int kScreenMenuPickLook = 2;
constexpr int kScreenMenuEscape = 0x8000;
// -1 while disabled; else the line at (x, y) is highlighted. With mode 2 or the escape bit: -1 when no line
// was hit, -2 when one was. Else the highlight goes and the answer is the menu's selected value.
int ScreenMenuPick(int x, int y, int mode);
// Writes text padded with blanks to the menu width on the row (inside the menu); in the blanked mode only
// sets the redraw-pending flag.
void ScreenMenuLineDraw(int row, const char* text);
// Stores the mode → the previous one.
int ScreenMenuModeSet(int value);

// ---- Tablet -------------------------------------------------------------------------------------------------

// A menu area of the tablet: bounding box, origin, extents along its own axes, the cosine and sine of its
// rotation; and its total size and cell size (W, H, cw, ch).
struct TabletArea {
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double originX = 0.0, originY = 0.0;
    double width = 0.0, height = 0.0;
    double cosine = 1.0, sine = 0.0;
};
struct TabletAreaCells {
    int totalWidth = 0, totalHeight = 0;  // W, H
    int cellWidth = 0, cellHeight = 0;    // cw, ch
};
constexpr int kTabletAreaMax = 4;
// The mode word's bit of a projective calibration.
constexpr std::uint16_t kTabletProjective = 0x100;
// |W| below this fails a projective transform.
constexpr double kTabletTolerance = 1e-10;
struct TabletState {
    std::int16_t areaCount = 0;
    TabletArea areas[kTabletAreaMax];
    TabletAreaCells cells[kTabletAreaMax];
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::uint16_t mode = 0;
    double calibrationElevation = 0.0;
    double elevation = 0.0;  // the current elevation (z of a transformed point)
};
TabletState& TabletStateCurrent();

// The 1-based number of the first area that holds (x, y) (edges included) with its cell in *cell, or 0. An
// area of no cell size is skipped.
int TabletAreaHit(double x, double y, int* cell);
// The drawing point of a tablet point → 0, or -1 when a projective transform's denominator vanishes (the
// point is then not written).
int TabletToDrawing(double x, double y, double* point);

// Moves each point by (-x0, -y0), then turns it by -angle: (x cos + y sin, y cos - x sin). The base point is
// not added back.
void PointsRotateAbout(double* xs, double* ys, int count, double x0, double y0, double angle);

// ---- Layer filter -------------------------------------------------------------------------------------------

// What the filter looks at of a layer.
constexpr std::uint8_t kLayerEntryFrozen = 1;
constexpr std::uint8_t kLayerEntryFrozenNew = 2;
constexpr std::uint8_t kLayerEntryLocked = 4;
struct LayerFilterEntry {
    const char* name = "";
    int colour = 7;  // negative: the layer is off
    int linetype = 0;
    std::uint8_t flags = 0;
};
// A filter: comma-separated wildcard lists and the flags word (one requirement per bit below).
struct LayerFilter {
    char name[256] = "*";
    char colour[256] = "*";
    char linetype[256] = "*";
    std::uint16_t flags = 0;
};
constexpr std::uint16_t kLayerFilterOn = 0x2;
constexpr std::uint16_t kLayerFilterOff = 0x4;
constexpr std::uint16_t kLayerFilterFrozen = 0x10;
constexpr std::uint16_t kLayerFilterThawed = 0x20;
constexpr std::uint16_t kLayerFilterLocked = 0x80;
constexpr std::uint16_t kLayerFilterUnlocked = 0x100;
constexpr std::uint16_t kLayerFilterViewport = 0x400;
constexpr std::uint16_t kLayerFilterNoViewport = 0x800;
constexpr std::uint16_t kLayerFilterNewFrozen = 0x2000;
constexpr std::uint16_t kLayerFilterNewThawed = 0x4000;
// The saved filter's start: every group at its "no requirement" bit (1, 8, 0x40, 0x200, 0x1000).
constexpr std::uint16_t kLayerFilterSavedDefault = 4681;
// The current and the saved filter (both start as match-everything patterns with flags 4681).
LayerFilter& LayerFilterCurrent();
LayerFilter& LayerFilterSaved();
// 1 when the layer passes the filter (the saved one when useSaved is non-zero).
int LayerFilterMatch(const LayerFilterEntry* layer, int viewportFlag, int useSaved);

// ---- Window hooks -----------------------------------------------------------------------------------------

struct TabletMenuWindowHooks {
    // The screen menu's line at (x, y) into *line (-1 none) → the menu's result word (selected value, and
    // the escape bit).
    int (*menuHit)(int x, int y, int* line) = nullptr;
    void (*menuHighlight)(int line) = nullptr;  // -1 removes the highlight
    void (*dragFeedbackClear)() = nullptr;
    void (*menuRowWrite)(int row, const char* text) = nullptr;
    void (*menuFlush)() = nullptr;
    // The name of a named colour (upper case), null for others.
    const char* (*colourName)(int colour) = nullptr;
    // The linetype's name.
    const char* (*linetypeName)(int linetype) = nullptr;
    // Brings the calibration to the current elevation.
    void (*calibrationRefresh)() = nullptr;
};
// Installs the hooks (copied) → the previous ones.
TabletMenuWindowHooks TabletMenuWindowHooksSet(const TabletMenuWindowHooks& hooks);

}  // namespace drafter
