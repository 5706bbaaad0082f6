// The small-caption window's rules (small_caption.h).
#include "ui/framework/small_caption.h"

#include <algorithm>

namespace drafter {

namespace {

// Works out the rectangles, hit codes and button decisions of a window with a thin caption along
// its top or left edge, on plain numbers and without any window or drawing calls. CaptionRectGet
// is the base: it insets the window by the frame, and the boxes and the hit test are cut from its
// strip. The hit codes are what CaptionPressDecide and CaptionButtonCommand choose by. If both
// caption bits are set, the vertical one wins. The remembered height at the end is the only state
// that changes between calls.
const RectI kEmptyCaptionRect{};

// Right and bottom are exclusive, so rectangles that share an edge never both claim a point.
bool CaptionPointIn(const RectI& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Rounds towards the larger integer for positive b: 7 / 4 gives 2 and -7 / 4 gives -1.
int CeilDiv(int a, int b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

}  // namespace

int HasSmallCaption(std::uint32_t style) {
    return (style & (kCaptionVertical | kCaptionHorizontal)) != 0 ? 1 : 0;
}

int IsVerticalCaption(std::uint32_t style) {
    return (style & kCaptionVertical) != 0 ? 1 : 0;
}

int SmallCaptionCreateHeight(int systemCaptionHeight) {
    return systemCaptionHeight / 2 + 1;
}

// A request of 0 changes nothing and returns 0; otherwise one less than the request is stored, so
// 16 stores 15. A null stored is allowed.
int SmallCaptionHeightRequest(int requested, int* stored) {
    if (requested == 0) return 0;
    if (stored) *stored = requested - 1;
    return 1;
}

std::uint32_t SmallCaptionCreateStyle(std::uint32_t style) {
    return HasSmallCaption(style) ? (style & ~kStyleDialogFrame) : style;
}

// The thick frame is tested first, so it wins when the border bit is set too; with neither, both
// sizes are 0. Either pointer may be null.
void CaptionFrameSize(const SmallCaptionGeometry& g, int* x, int* y) {
    int fx = 0, fy = 0;
    if (g.style & kStyleThickFrame) {
        fx = g.metrics.frameX;
        fy = g.metrics.frameY;
    } else if (g.style & kStyleBorder) {
        fx = g.metrics.borderX;
        fy = g.metrics.borderY;
    }
    if (x) *x = fx;
    if (y) *y = fy;
}

// For a window of 0, 0, 200, 100 with a frame of 4 and a caption height of 15, a horizontal
// caption is 4, 4, 196, 19. Without a caption style the rectangle is emptied and the result is 0.
int CaptionRectGet(const SmallCaptionGeometry& g, RectI* rect) {
    if (!HasSmallCaption(g.style)) {
        *rect = kEmptyCaptionRect;
        return 0;
    }
    int fx = 0, fy = 0;
    CaptionFrameSize(g, &fx, &fy);
    RectI r{g.window.left + fx, g.window.top + fy, g.window.right - fx, g.window.bottom - fy};
    if (IsVerticalCaption(g.style))
        r.right = r.left + g.captionHeight;
    else
        r.bottom = r.top + g.captionHeight;
    *rect = r;
    return 1;
}

int SysMenuBoxRectGet(const SmallCaptionGeometry& g, RectI* rect) {
    RectI r;
    if (!(g.style & kStyleSysMenu) || !CaptionRectGet(g, &r)) {
        *rect = kEmptyCaptionRect;
        return 0;
    }
    if (IsVerticalCaption(g.style))
        r.bottom = r.top + g.captionHeight;
    else
        r.right = r.left + g.captionHeight;
    // The box ends a pixel short on both sides: a caption height of 15 gives 14 by 14.
    r.right -= 1;
    r.bottom -= 1;
    *rect = r;
    return 1;
}

// n counts from 1 at the far end of the strip: the right end, or the bottom of a vertical caption.
// With the strip ending at 196 and a height of 15, n = 1 spans 182 to 196 and n = 2 spans 167 to
// 181, which leaves one pixel between them.
int CaptionButtonRectGet(const SmallCaptionGeometry& g, int n, RectI* rect) {
    RectI r;
    if (!CaptionRectGet(g, &r)) {
        *rect = kEmptyCaptionRect;
        return 0;
    }
    const int h = g.captionHeight;
    if (IsVerticalCaption(g.style)) {
        const int end = r.bottom;
        r.top = end - n * h + 1;
        r.bottom = end - (n - 1) * h;
    } else {
        const int end = r.right;
        r.left = end - n * h + 1;
        r.right = end - (n - 1) * h;
    }
    *rect = r;
    return 1;
}

int MinimizeBoxRectGet(const SmallCaptionGeometry& g, RectI* rect) {
    if (!(g.style & kStyleMinimizeBox)) {
        *rect = kEmptyCaptionRect;
        return 0;
    }
    // The maximize box holds the end slot, so the minimize box moves to the second one only when
    // both are there.
    return CaptionButtonRectGet(g, (g.style & kStyleMaximizeBox) ? 2 : 1, rect);
}

int MaximizeBoxRectGet(const SmallCaptionGeometry& g, RectI* rect) {
    if (!(g.style & kStyleMaximizeBox)) {
        *rect = kEmptyCaptionRect;
        return 0;
    }
    return CaptionButtonRectGet(g, 1, rect);
}

// Takes a full caption height off for each box. A strip from 4 to 196 with a height of 15 and all
// three boxes leaves 19 to 166.
RectI CaptionTextArea(const SmallCaptionGeometry& g, const RectI& caption) {
    RectI area = caption;
    const int h = g.captionHeight;
    const int buttons = ((g.style & kStyleMinimizeBox) ? 1 : 0) + ((g.style & kStyleMaximizeBox) ? 1 : 0);
    if (IsVerticalCaption(g.style)) {
        if (g.style & kStyleSysMenu) area.top += h;
        area.bottom -= buttons * h;
    } else {
        if (g.style & kStyleSysMenu) area.left += h;
        area.right -= buttons * h;
    }
    return area;
}

int CaptionHitTest(const SmallCaptionGeometry& g, int x, int y, int defaultResult) {
    // Only a point the default handling could not place is looked at; any other result, such as
    // one on the frame, passes through unchanged.
    if (defaultResult != kHitNowhere || g.minimised || !HasSmallCaption(g.style)) return defaultResult;
    RectI caption;
    (void)CaptionRectGet(g, &caption);
    if (!CaptionPointIn(caption, x, y)) return defaultResult;
    RectI r;
    if (MaximizeBoxRectGet(g, &r) && CaptionPointIn(r, x, y)) return kHitMaximize;
    if (MinimizeBoxRectGet(g, &r) && CaptionPointIn(r, x, y)) return kHitMinimize;
    if (SysMenuBoxRectGet(g, &r) && CaptionPointIn(r, x, y)) return kHitSysMenu;
    // The one-pixel gaps beside the boxes end up here and count as caption.
    return kHitCaption;
}

// Takes off only the caption strip and no frame, whereas CaptionWindowRectFromClient adds both.
RectI CaptionClientRect(const SmallCaptionGeometry& g, const RectI& defaultClient) {
    RectI r = defaultClient;
    if (g.minimised || !HasSmallCaption(g.style)) return r;
    if (IsVerticalCaption(g.style))
        r.left += g.captionHeight;
    else
        r.top += g.captionHeight;
    return r;
}

RectI CaptionWindowRectFromClient(const SmallCaptionGeometry& g, const RectI& client) {
    int fx = 0, fy = 0;
    CaptionFrameSize(g, &fx, &fy);
    RectI r{client.left - fx, client.top - fy, client.right + fx, client.bottom + fy};
    if (IsVerticalCaption(g.style))
        r.left -= g.captionHeight;
    else if (g.style & kCaptionHorizontal)
        r.top -= g.captionHeight;
    return r;
}

int CaptionMinTrackSize(const SmallCaptionGeometry& g, int* width, int* height) {
    if (!HasSmallCaption(g.style) || !(g.style & kStyleThickFrame)) return 0;
    const int h = g.captionHeight;
    RectI minBox, sysBox;
    (void)MinimizeBoxRectGet(g, &minBox);
    (void)SysMenuBoxRectGet(g, &sysBox);
    // A box that is absent has an empty rectangle and adds nothing. For a horizontal caption of
    // height 15 with both boxes this is 2 * 14 + 14 + 30 = 72.
    const int along = 2 * (minBox.right - minBox.left) + (sysBox.right - sysBox.left) + 2 * h;
    if (IsVerticalCaption(g.style)) {
        *width = h + 2 * g.metrics.frameX - 1;
        *height = along;
    } else {
        *height = h + 2 * g.metrics.frameY - 1;
        *width = along;
    }
    return 1;
}

// The two limits differ at exactly 20: the bevel is already 2 and the shift 4, but the dark line
// is not yet doubled.
CaptionButtonLook CaptionButtonLookFor(int captionHeight) {
    CaptionButtonLook look;
    look.bevel = captionHeight < 20 ? 1 : 2;
    look.darkDoubled = captionHeight > 20 ? 1 : 0;
    look.pressedShift = captionHeight < 20 ? 2 : 4;
    return look;
}

CaptionFontLook CaptionFontLookFor(int captionHeight) {
    CaptionFontLook look;
    look.height = captionHeight - 3;
    look.bold = captionHeight >= 20 ? 1 : 0;
    return look;
}

// The bar is three pixels high and starts near the middle: at a height of 15, 7 below the top of
// the box. At 4 or less there is no bar and *bar is left untouched.
int SysMenuBoxBar(const RectI& box, int captionHeight, RectI* bar) {
    if (captionHeight <= 4) return 0;
    const int top = box.top + (captionHeight - 1) / 2;
    *bar = RectI{box.left + 3, top, box.right - 1, top + 3};
    return 1;
}

// A pressed face is shifted as a whole, while a raised one is inset by its bevel.
RectI CaptionGlyphArea(const RectI& face, int captionHeight, int pressed, int systemCaptionHeight) {
    const CaptionButtonLook look = CaptionButtonLookFor(captionHeight);
    RectI r;
    if (pressed) {
        r = RectI{face.left + look.pressedShift, face.top + look.pressedShift, face.right + look.pressedShift,
                  face.bottom + look.pressedShift};
    } else {
        r = RectI{face.left + 1, face.top + 1, face.right - look.bevel, face.bottom - look.bevel};
    }
    // Compares half the system caption height with the area's width. With 18 and a width of 12, d
    // is -3 and k is -2, so each side moves in by 2 and the width becomes 8. An area narrower than
    // the half is kept.
    const int d = systemCaptionHeight / 2 + r.left - r.right;
    if (d < 1) {
        const int k = d / 2 - 1;  // negative: the area shrinks
        r.left -= k;
        r.top -= k;
        r.right += k;
        r.bottom += k;
    }
    return r;
}

// Builds triangles row by row, each row one column wider on both sides than its smaller neighbour.
// A span below 2 gives no rows.
std::vector<GlyphRow> CaptionGlyphRows(const RectI& area, int kind) {
    std::vector<GlyphRow> rows;
    const int span = area.bottom - area.top;
    const int n = span / 2;
    const int cx = area.left + (area.right - area.left + 1) / 2;
    const auto up = [&](int base) {
        for (int i = 1; i <= n; ++i) rows.push_back(GlyphRow{base + i, cx - i, cx + i - 1});
    };
    const auto down = [&](int base) {
        for (int i = n; i >= 1; --i) rows.push_back(GlyphRow{base - i, cx - i, cx + i - 1});
    };
    if (kind == kGlyphUp) {
        // With a span of 8 the four rows lie at top + 2 to top + 5.
        up(area.top + CeilDiv(span, 4) - 1);
    } else if (kind == kGlyphDown) {
        down(area.bottom - CeilDiv(span, 4) + 1);
    } else {
        int base = area.top + CeilDiv(span, 8) - 3;
        up(base);
        // Steps over both triangles' heights so that their wide rows face each other with one
        // blank row between. With a span of 8 the upper one takes top - 1 to top + 2, the lower
        // one top + 4 to top + 7.
        base += (span & ~1) + 2;
        down(base);
    }
    return rows;
}

int CaptionGlyphKind(int minimise, int maximised) {
    if (minimise) return kGlyphDown;
    return maximised ? kGlyphBoth : kGlyphUp;
}

// In a vertical caption the text height is centred across the strip and y is the lower end of the
// run: an area from 0 to 100 with a text width of 60 gives 80. Text too long for the area starts
// at its bottom, or at its left edge when horizontal, so the beginning stays in view.
void CaptionTextOrigin(const RectI& area, int vertical, int textWidth, int textHeight, int* x, int* y) {
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (vertical) {
        *x = area.left + (w - textHeight) / 2 - 1;
        *y = std::min(area.bottom, (area.top + area.bottom + textWidth) / 2);
    } else {
        *x = std::max(area.left, area.left + (w - textWidth) / 2);
        *y = area.top + (h - textHeight) / 2;
    }
}

SystemMenuStates SystemMenuStatesFor(std::uint32_t style, int minimised, int maximised) {
    SystemMenuStates s;
    const bool normal = !minimised && !maximised;
    // Every bit of the caption mask must be set; a part of it is not enough.
    s.move = normal && (style & kStyleCaption) == kStyleCaption ? 1 : 0;
    s.size = normal && (style & kStyleThickFrame) ? 1 : 0;
    s.minimize = (style & kStyleMinimizeBox) ? 1 : 0;
    s.maximize = (style & kStyleMaximizeBox) || minimised ? 1 : 0;
    s.restore = maximised ? 1 : 0;
    return s;
}

CaptionPressAction CaptionPressDecide(const SmallCaptionGeometry& g, int hit, int* latch) {
    if (g.minimised || !HasSmallCaption(g.style)) return CaptionPressAction::kDefault;
    switch (hit) {
    case kHitSysMenu:
        if (g.style & kCaptionCloseBox) return CaptionPressAction::kTrackClose;
        // A set latch swallows one press on the box and is cleared. This function never sets it,
        // so that is up to the caller.
        if (*latch == 0) return CaptionPressAction::kOpenMenu;
        *latch = 0;
        return CaptionPressAction::kNothing;
    case kHitMinimize:
        return CaptionPressAction::kTrackMinimize;
    case kHitMaximize:
        return CaptionPressAction::kTrackMaximize;
    default:
        return CaptionPressAction::kDefault;
    }
}

// The latch survives only while the hits stay on the system menu box.
int CaptionLatchAfterHit(int latch, int hit) {
    return hit == kHitSysMenu ? latch : 0;
}

std::uint32_t CaptionButtonCommand(int hit, int maximised) {
    if (hit == kHitMinimize) return kSysCommandMinimize;
    if (hit == kHitMaximize) return maximised ? kSysCommandRestore : kSysCommandMaximize;
    return 0;
}

int ImageStripSlice(int stripWidth, int stripHeight, int sourceX, int width, RectI* source) {
    if (stripWidth <= 0 || stripHeight <= 0 || width <= 0) return 0;
    *source = RectI{sourceX, 0, sourceX + width, stripHeight};
    return 1;
}

// Adds the thick-frame metrics and a top caption whatever the style says, which undoes
// TwinClientRect for a horizontal caption.
RectI TwinWindowRectFromClient(const SmallCaptionGeometry& g, const RectI& client) {
    const int fx = g.metrics.frameX, fy = g.metrics.frameY;
    return RectI{client.left - fx, client.top - fy - g.captionHeight, client.right + fx, client.bottom + fy};
}

RectI TwinClientRect(const SmallCaptionGeometry& g, const RectI& window) {
    RectI r = window;
    if (g.minimised || !HasSmallCaption(g.style)) return r;
    if (IsVerticalCaption(g.style)) {
        // A vertical caption takes no frame off here, only the strip on the left.
        r.left += g.captionHeight;
        return r;
    }
    const int fx = g.metrics.frameX, fy = g.metrics.frameY;
    return RectI{r.left + fx, r.top + fy + g.captionHeight, r.right - fx, r.bottom - fy};
}

// Returns a reference, so callers both read and set the height; it is 0 until one does.
int& SmallCaptionHeightRemembered() {
    static int height = 0;
    return height;
}

int PlatformVersionAbove39(std::uint32_t version) {
    // Only the low 16 bits count: 777 gives 0 and 778 gives 1, whatever the upper bits hold.
    return (version & 0xFFFF) > 777 ? 1 : 0;
}

}  // namespace drafter
