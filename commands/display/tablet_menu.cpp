// Screen-menu coordinates and picks, tablet areas and calibration, point rotation and the layer filter.
#include "commands/display/tablet_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/char_class.h"
#include "foundation/text_match.h"

namespace drafter {
namespace {

// Turns window and tablet positions into menu and drawing coordinates, runs screen-menu picks and
// row output, and tests layers against a filter. Mapping, menu, tablet and filter state live in
// the file-level objects below, which callers change through the references the accessors return.
// Calls to the window side go through g_hooks, and each hook is tested for null first. Callers
// therefore fill in the state and install the hooks before they expect real hits, output or
// transformed points.
ScreenMenuMapping g_mapping;
ScreenMenuState g_menu;
TabletState g_tablet;
LayerFilter g_current = {"*", "*", "*", kLayerFilterSavedDefault};
LayerFilter g_saved = {"*", "*", "*", kLayerFilterSavedDefault};
TabletMenuWindowHooks g_hooks;

// The built-in names of colours 1 to 7.
constexpr const char* kColourNames[8] = {nullptr, "RED", "YELLOW", "GREEN", "CYAN", "BLUE", "MAGENTA", "WHITE"};

// An installed hook replaces the built-in table completely: when it answers null, the colour has
// no name and only its number can match.
const char* ColourName(int colour) {
    if (g_hooks.colourName) return g_hooks.colourName(colour);
    return colour >= 1 && colour <= 7 ? kColourNames[colour] : nullptr;
}

std::string Upper(const char* text) {
    std::string out(text ? text : "");
    for (char& c : out) c = static_cast<char>(CharToUpper(static_cast<unsigned char>(c)));
    return out;
}

// Both sides are folded to upper case, so layer, colour and linetype patterns ignore case.
bool Matches(const char* text, const char* patterns) {
    return WildcardMatchList(Upper(text).c_str(), Upper(patterns).c_str()) != 0;
}

// The colour test: the name first (when the colour has one), then the number; "~" first negates.
bool ColourPasses(int colour, const char* pattern) {
    // The tilde is stripped once and negates the result of the whole list: "~RED,BLUE" rejects
    // colours 1 and 5 alike.
    bool negate = false;
    if (*pattern == '~') {
        negate = true;
        ++pattern;
    }
    char number[16];
    // A layer that is off carries a negative colour; the absolute value lets it match the same
    // patterns as when it is on.
    std::snprintf(number, sizeof number, "%d", std::abs(colour));
    const char* name = ColourName(std::abs(colour));
    bool matched = name && *name && Matches(name, pattern);
    if (!matched) matched = Matches(number, pattern);
    return matched != negate;
}

}  // namespace

// ---- Screen menu --------------------------------------------------------------------------------------------

ScreenMenuMapping& ScreenMenuMappingCurrent() {
    return g_mapping;
}

int ScreenToMenuCoords(int a, int b, int* x, int* y) {
    const ScreenMenuMapping& m = g_mapping;
    // A window of no size is never divided by: the middle of the ranges.
    int mx = m.rangeX / 2, my = m.rangeY / 2;
    // Multiplying before dividing keeps the integer precision. With width 200, offset 0, and scale
    // and range 1000, a = 150 gives 50 * 1000 / 200 + 500 = 750.
    if (m.windowWidth != 0) mx = (a - m.windowWidth / 2 - m.offsetX) * m.scaleX / m.windowWidth + m.rangeX / 2;
    if (m.windowHeight != 0)
        my = (b - m.windowHeight / 2 - m.offsetY) * m.scaleY / m.windowHeight + m.rangeY / 2;
    // Kept before clamping, so the caller can still tell that the position lay beyond the limits.
    const int unclamped = my;
    int cx = std::max(0, std::min(mx, m.rangeX));
    int cy = my;
    if (!m.fullRange && cy > m.topLimit) cy = m.topLimit;
    // A negative bottomLimit lets y go below 0, while a positive one has no effect.
    const int bottom = std::min(m.bottomLimit, 0);
    if (cy < bottom) cy = bottom;
    if (x) *x = cx;
    if (y) *y = cy;
    return unclamped;
}

ScreenMenuState& ScreenMenuStateCurrent() {
    return g_menu;
}

int ScreenMenuPick(int x, int y, int mode) {
    if (g_menu.disabled) return -1;
    // Stays -1 when no hit hook is installed, which then removes the highlight.
    int line = -1;
    const int result = g_hooks.menuHit ? g_hooks.menuHit(x, y, &line) : 0;
    g_menu.highlighted = line;
    if (g_hooks.menuHighlight) g_hooks.menuHighlight(line);
    if (line >= 0 && g_hooks.dragFeedbackClear) g_hooks.dragFeedbackClear();
    // Here the highlight stays and the menu's result is dropped; the caller learns only whether a
    // line was hit.
    if (mode == kScreenMenuPickLook || (result & kScreenMenuEscape)) return line < 0 ? -1 : -2;
    g_menu.highlighted = -1;
    if (g_hooks.menuHighlight) g_hooks.menuHighlight(-1);
    return result;
}

void ScreenMenuLineDraw(int row, const char* text) {
    // Tested before the row range, so even a row outside the menu leaves a redraw pending.
    if (g_menu.blanked) {
        g_menu.redrawPending = 1;
        return;
    }
    if (row < 0 || row >= g_menu.rows) return;
    std::string line(text ? text : "");
    // Longer text is not cut here; it reaches the row hook at full length.
    if (static_cast<int>(line.size()) < g_menu.width) line.append(g_menu.width - line.size(), ' ');
    if (g_hooks.menuRowWrite) g_hooks.menuRowWrite(row, line.c_str());
    if (g_hooks.menuFlush) g_hooks.menuFlush();
}

int ScreenMenuModeSet(int value) {
    const int previous = g_menu.mode;
    g_menu.mode = value;
    return previous;
}

// ---- Tablet -------------------------------------------------------------------------------------------------

TabletState& TabletStateCurrent() {
    return g_tablet;
}

int TabletAreaHit(double x, double y, int* cell) {
    // Bounds the loop by the array size should areaCount be larger. Where areas overlap, the
    // lowest index wins.
    const int count = std::min<int>(g_tablet.areaCount, kTabletAreaMax);
    for (int i = 0; i < count; ++i) {
        const TabletArea& a = g_tablet.areas[i];
        const TabletAreaCells& c = g_tablet.cells[i];
        // The upright bounding box rejects most points cheaply; a rotated area fills only part of
        // it, so the extents are tested again below.
        if (x < a.xMin || x > a.xMax || y < a.yMin || y > a.yMax) continue;
        // An area of no cell size is never divided by.
        if (c.cellWidth == 0 || c.cellHeight == 0) continue;
        const double dx = x - a.originX, dy = y - a.originY;
        // Turns the offset into the area's own axes, d along its width and e along its height.
        // With cosine 0 and sine 1, an offset of (0, 5) gives d = 5 and e = 0.
        const double e = dy * a.cosine - dx * a.sine;
        const double d = dy * a.sine + dx * a.cosine;
        if (d < 0.0 || d > a.width || e < 0.0 || e > a.height) continue;
        const int ie = static_cast<int>(e), id = static_cast<int>(d);
        // Cells count along d first, and a larger e gives a lower number. With W 30, H 40 and 10
        // by 10 cells, d = 12 and e = 25 give 4 * (3 - 2 - 1) + 1 = 1, while e = 5 gives 9.
        if (cell)
            *cell = (c.totalHeight / c.cellHeight) * (c.totalWidth / c.cellWidth - ie / c.cellWidth - 1) +
                    id / c.cellHeight;
        return i + 1;
    }
    return 0;
}

int TabletToDrawing(double x, double y, double* point) {
    // The refresh has to come before the matrix is used. If the hook leaves the two elevations
    // different, it is called again on the next transform.
    if (g_tablet.elevation != g_tablet.calibrationElevation && g_hooks.calibrationRefresh)
        g_hooks.calibrationRefresh();
    const double(&m)[3][3] = g_tablet.m;
    double X = m[0][0] * x + m[0][1] * y + m[0][2];
    double Y = m[1][0] * x + m[1][1] * y + m[1][2];
    if (g_tablet.mode & kTabletProjective) {
        const double W = m[2][0] * x + m[2][1] * y + m[2][2];
        // Written as a negated comparison so that a NaN denominator fails too.
        if (!(std::fabs(W) >= kTabletTolerance)) return -1;
        X /= W;
        Y /= W;
    }
    point[0] = X;
    point[1] = Y;
    point[2] = g_tablet.elevation;
    return 0;
}

void PointsRotateAbout(double* xs, double* ys, int count, double x0, double y0, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < count; ++i) {
        // Both old values are taken first, because each new coordinate needs both. About (0, 0), a
        // quarter-turn angle takes (1, 0) to (0, -1).
        const double x = xs[i] - x0, y = ys[i] - y0;
        xs[i] = x * c + y * s;
        ys[i] = y * c - x * s;
    }
}

// ---- Layer filter -------------------------------------------------------------------------------------------

LayerFilter& LayerFilterCurrent() {
    return g_current;
}

LayerFilter& LayerFilterSaved() {
    return g_saved;
}

int LayerFilterMatch(const LayerFilterEntry* layer, int viewportFlag, int useSaved) {
    if (!layer) return 0;
    const LayerFilter& f = useSaved ? g_saved : g_current;
    if (!Matches(layer->name, f.name)) return 0;
    if (!ColourPasses(layer->colour, f.colour)) return 0;
    const char* linetype = g_hooks.linetypeName ? g_hooks.linetypeName(layer->linetype) : nullptr;
    if (!Matches(linetype ? linetype : "", f.linetype)) return 0;
    // One row per flag bit: the layer must meet the condition when the bit is set.
    const bool on = layer->colour > 0;
    const bool frozen = (layer->flags & kLayerEntryFrozen) != 0;
    const bool locked = (layer->flags & kLayerEntryLocked) != 0;
    const bool newFrozen = (layer->flags & kLayerEntryFrozenNew) != 0;
    const bool viewport = viewportFlag != 0;
    // Setting both bits of a pair, such as on and off, rejects every layer. The default 4681 sets
    // none of these bits, so it requires nothing.
    const struct {
        std::uint16_t bit;
        bool condition;
    } requirements[] = {
        {kLayerFilterOn, on},          {kLayerFilterOff, !on},
        {kLayerFilterFrozen, frozen},  {kLayerFilterThawed, !frozen},
        {kLayerFilterLocked, locked},  {kLayerFilterUnlocked, !locked},
        {kLayerFilterViewport, viewport}, {kLayerFilterNoViewport, !viewport},
        {kLayerFilterNewFrozen, newFrozen}, {kLayerFilterNewThawed, !newFrozen},
    };
    // Requirements add up: flags 0x90 pass only a layer that is both frozen and locked.
    for (const auto& r : requirements)
        if ((f.flags & r.bit) && !r.condition) return 0;
    return 1;
}

// ---- Window hooks -----------------------------------------------------------------------------------------

TabletMenuWindowHooks TabletMenuWindowHooksSet(const TabletMenuWindowHooks& hooks) {
    const TabletMenuWindowHooks previous = g_hooks;
    // The set is replaced whole, not merged: a null member switches off a hook installed earlier.
    // Passing the returned set back restores it.
    g_hooks = hooks;
    return previous;
}

}  // namespace drafter
