// The small-caption window's rules: the strip, box and button rectangles by side and boxes, the hit codes,
// the tracking sizes, the look of the buttons and the font, the glyph rows and the system-menu latch.
#include <gtest/gtest.h>

#include <vector>

#include "ui/framework/small_caption.h"

namespace drafter {
namespace small_caption_test {

// A 200 x 100 window at (100, 50) with a thick frame of 4 and a caption of 10.
SmallCaptionGeometry Window(std::uint32_t style) {
    SmallCaptionGeometry g;
    g.style = style | kStyleThickFrame;
    g.captionHeight = 10;
    g.window = RectI{100, 50, 300, 150};
    g.metrics = CaptionSystemMetrics{};
    return g;
}

constexpr std::uint32_t kAllBoxes = kStyleSysMenu | kStyleMinimizeBox | kStyleMaximizeBox;

TEST(SmallCaptionGeometry, StripBoxAndButtonsBySideAndBoxes) {
    struct Case {
        const char* what;
        std::uint32_t style;
        RectI caption, box, minimise, maximise;
    };
    const RectI none{};
    const Case cases[] = {
        // Across the top: the strip from the frame in, 10 high; the box at its start less 1 on the far sides;
        // buttons counted from the end: n spans E - n*h + 1 .. E - (n-1)*h.
        {"horizontal, all", kCaptionHorizontal | kAllBoxes, {104, 54, 296, 64}, {104, 54, 113, 63},
         {277, 54, 286, 64}, {287, 54, 296, 64}},
        // A minimise box without a maximise box sits in the last square.
        {"horizontal, minimise only", kCaptionHorizontal | kStyleMinimizeBox, {104, 54, 296, 64}, none,
         {287, 54, 296, 64}, none},
        // Down the left side: the strip 10 wide, buttons counted up from the bottom.
        {"vertical, all", kCaptionVertical | kAllBoxes, {104, 54, 114, 146}, {104, 54, 113, 63},
         {104, 127, 114, 136}, {104, 137, 114, 146}},
        // Both bits: vertical wins.
        {"both bits", kCaptionVertical | kCaptionHorizontal | kStyleSysMenu, {104, 54, 114, 146},
         {104, 54, 113, 63}, none, none},
        // Neither bit: no caption at all.
        {"no caption", kAllBoxes, none, none, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SmallCaptionGeometry g = Window(c.style);
        RectI r;
        EXPECT_EQ(c.caption != none, CaptionRectGet(g, &r) == 1);
        EXPECT_EQ(c.caption, r);
        (void)SysMenuBoxRectGet(g, &r);
        EXPECT_EQ(c.box, r);
        (void)MinimizeBoxRectGet(g, &r);
        EXPECT_EQ(c.minimise, r);
        (void)MaximizeBoxRectGet(g, &r);
        EXPECT_EQ(c.maximise, r);
    }
}

TEST(SmallCaptionGeometry, FrameByStyleAndTheWindowRectangleFromTheClient) {
    SmallCaptionGeometry g = Window(kCaptionHorizontal);
    g.style = kCaptionHorizontal | kStyleBorder;  // thin border: 1 on every side
    RectI r;
    (void)CaptionRectGet(g, &r);
    EXPECT_EQ((RectI{101, 51, 299, 61}), r);
    g.style = kCaptionHorizontal;  // no frame at all
    (void)CaptionRectGet(g, &r);
    EXPECT_EQ((RectI{100, 50, 300, 60}), r);

    // Client to window: the frame round it, then the caption on its side; the size calculation undoes it.
    g = Window(kCaptionVertical);
    const RectI client{10, 20, 110, 70};
    const RectI window = CaptionWindowRectFromClient(g, client);
    EXPECT_EQ((RectI{-4, 16, 114, 74}), window);
    EXPECT_EQ((RectI{6, 16, 114, 74}), CaptionClientRect(g, window));
    g.minimised = 1;
    EXPECT_EQ(window, CaptionClientRect(g, window));
    EXPECT_EQ((RectI{6, 6, 114, 74}), CaptionWindowRectFromClient(Window(kCaptionHorizontal), client));
}

TEST(SmallCaptionGeometry, HitCodesTestTheButtonsBeforeTheBox) {
    struct Case {
        const char* what;
        std::uint32_t style;
        int x, y, defaultResult, expected;
    };
    const Case cases[] = {
        {"maximise", kCaptionHorizontal | kAllBoxes, 290, 58, 0, kHitMaximize},
        {"minimise", kCaptionHorizontal | kAllBoxes, 280, 58, 0, kHitMinimize},
        {"box", kCaptionHorizontal | kAllBoxes, 105, 58, 0, kHitSysMenu},
        {"box's far edge is outside", kCaptionHorizontal | kAllBoxes, 113, 58, 0, kHitCaption},
        {"caption between", kCaptionHorizontal | kAllBoxes, 200, 58, 0, kHitCaption},
        {"below the strip", kCaptionHorizontal | kAllBoxes, 200, 100, 0, kHitNowhere},
        {"default answered", kCaptionHorizontal | kAllBoxes, 290, 58, 1, 1},
        {"box without the bit is caption", kCaptionHorizontal, 105, 58, 0, kHitCaption},
        {"vertical minimise", kCaptionVertical | kAllBoxes, 108, 130, 0, kHitMinimize},
        {"vertical box", kCaptionVertical | kAllBoxes, 108, 56, 0, kHitSysMenu},
        {"no caption", kAllBoxes, 105, 58, 0, kHitNowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, CaptionHitTest(Window(c.style), c.x, c.y, c.defaultResult));
    }
    SmallCaptionGeometry minimised = Window(kCaptionHorizontal | kAllBoxes);
    minimised.minimised = 1;
    EXPECT_EQ(kHitNowhere, CaptionHitTest(minimised, 105, 58, 0));
}

TEST(SmallCaptionGeometry, MinimumTrackingSizeAcrossAndAlong) {
    int w = 0, h = 0;
    // Across: h + 2 * frame - 1 = 10 + 8 - 1; along: 2 * minimise width (9) + box width (9) + 2 * h.
    ASSERT_EQ(1, CaptionMinTrackSize(Window(kCaptionHorizontal | kAllBoxes), &w, &h));
    EXPECT_EQ(17, h);
    EXPECT_EQ(47, w);
    ASSERT_EQ(1, CaptionMinTrackSize(Window(kCaptionVertical | kAllBoxes), &w, &h));
    EXPECT_EQ(17, w);
    // The vertical boxes' widths are their horizontal extents: 10 and 9.
    EXPECT_EQ(49, h);
    // Without boxes only the caption heights count.
    ASSERT_EQ(1, CaptionMinTrackSize(Window(kCaptionHorizontal), &w, &h));
    EXPECT_EQ(20, w);
    // Only a thick frame with a small caption has one.
    SmallCaptionGeometry thin = Window(kCaptionHorizontal);
    thin.style = kCaptionHorizontal | kStyleBorder;
    EXPECT_EQ(0, CaptionMinTrackSize(thin, &w, &h));
    EXPECT_EQ(0, CaptionMinTrackSize(Window(0), &w, &h));
}

TEST(SmallCaptionHeight, CreationAndTheSetter) {
    EXPECT_EQ(10, SmallCaptionCreateHeight(18));
    EXPECT_EQ(10, SmallCaptionCreateHeight(19));
    int stored = 77;
    EXPECT_EQ(0, SmallCaptionHeightRequest(0, &stored));
    EXPECT_EQ(77, stored);
    EXPECT_EQ(1, SmallCaptionHeightRequest(12, &stored));
    EXPECT_EQ(11, stored);
    // Creation drops the dialog frame only from small-caption windows.
    EXPECT_EQ(kCaptionHorizontal, SmallCaptionCreateStyle(kCaptionHorizontal | kStyleDialogFrame));
    EXPECT_EQ(kStyleDialogFrame, SmallCaptionCreateStyle(kStyleDialogFrame));
}

TEST(SmallCaptionLook, BevelDarkLinesFontAndBoxBarByHeight) {
    struct Case {
        int h, bevel, doubled, shift, font, bold;
    };
    const Case cases[] = {
        {10, 1, 0, 2, 7, 0}, {19, 1, 0, 2, 16, 0}, {20, 2, 0, 4, 17, 1}, {21, 2, 1, 4, 18, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        const CaptionButtonLook look = CaptionButtonLookFor(c.h);
        EXPECT_EQ(c.bevel, look.bevel);
        EXPECT_EQ(c.doubled, look.darkDoubled);
        EXPECT_EQ(c.shift, look.pressedShift);
        const CaptionFontLook font = CaptionFontLookFor(c.h);
        EXPECT_EQ(c.font, font.height);
        EXPECT_EQ(c.bold, font.bold);
    }
    RectI bar;
    EXPECT_EQ(0, SysMenuBoxBar(RectI{0, 0, 3, 3}, 4, &bar));
    ASSERT_EQ(1, SysMenuBoxBar(RectI{0, 0, 9, 9}, 10, &bar));
    EXPECT_EQ((RectI{3, 4, 8, 7}), bar);
}

TEST(SmallCaptionLook, GlyphAreaAndRows) {
    // Released: 1 in on the left and top, the bevel on the right and bottom; a wide area is limited to about
    // half the system caption height.
    EXPECT_EQ((RectI{1, 1, 9, 9}), CaptionGlyphArea(RectI{0, 0, 10, 10}, 10, 0, 40));
    EXPECT_EQ((RectI{2, 2, 12, 12}), CaptionGlyphArea(RectI{0, 0, 10, 10}, 10, 1, 40));
    // d = 18 / 2 + 1 - 28 = -18: the area shrinks by 10 on every side.
    EXPECT_EQ((RectI{11, 11, 18, 18}), CaptionGlyphArea(RectI{0, 0, 30, 30}, 30, 0, 18));

    // An 8-high area: 4 rows, centre x = 0 + 9 / 2 = 4.
    const RectI area{0, 0, 8, 8};
    const std::vector<GlyphRow> up = CaptionGlyphRows(area, kGlyphUp);
    EXPECT_EQ((std::vector<GlyphRow>{{2, 3, 4}, {3, 2, 5}, {4, 1, 6}, {5, 0, 7}}), up);
    const std::vector<GlyphRow> down = CaptionGlyphRows(area, kGlyphDown);
    EXPECT_EQ((std::vector<GlyphRow>{{3, 0, 7}, {4, 1, 6}, {5, 2, 5}, {6, 3, 4}}), down);
    EXPECT_EQ(8u, CaptionGlyphRows(area, kGlyphBoth).size());
    EXPECT_EQ(kGlyphDown, CaptionGlyphKind(1, 1));
    EXPECT_EQ(kGlyphBoth, CaptionGlyphKind(0, 1));
    EXPECT_EQ(kGlyphUp, CaptionGlyphKind(0, 0));
}

TEST(SmallCaptionLook, TextAreaAndTextOrigin) {
    const SmallCaptionGeometry g = Window(kCaptionHorizontal | kAllBoxes);
    RectI caption;
    (void)CaptionRectGet(g, &caption);
    EXPECT_EQ((RectI{114, 54, 276, 64}), CaptionTextArea(g, caption));
    int x = 0, y = 0;
    CaptionTextOrigin(RectI{0, 0, 100, 10}, 0, 40, 8, &x, &y);
    EXPECT_EQ(30, x);
    EXPECT_EQ(1, y);
    // A title wider than the area starts at its left.
    CaptionTextOrigin(RectI{0, 0, 100, 10}, 0, 140, 8, &x, &y);
    EXPECT_EQ(0, x);
    // Vertical: upwards from the middle, never below the area.
    CaptionTextOrigin(RectI{0, 0, 10, 100}, 1, 40, 8, &x, &y);
    EXPECT_EQ(0, x);
    EXPECT_EQ(70, y);
    CaptionTextOrigin(RectI{0, 0, 10, 100}, 1, 400, 8, &x, &y);
    EXPECT_EQ(100, y);
}

TEST(SmallCaptionPress, LatchCloseBoxAndButtons) {
    SmallCaptionGeometry g = Window(kCaptionHorizontal | kAllBoxes);
    int latch = 0;
    EXPECT_EQ(CaptionPressAction::kOpenMenu, CaptionPressDecide(g, kHitSysMenu, &latch));
    latch = 1;  // the menu opened
    // The second click while the latch is set opens nothing and clears it.
    EXPECT_EQ(CaptionPressAction::kNothing, CaptionPressDecide(g, kHitSysMenu, &latch));
    EXPECT_EQ(0, latch);
    EXPECT_EQ(CaptionPressAction::kOpenMenu, CaptionPressDecide(g, kHitSysMenu, &latch));
    // Any hit but the box clears the latch.
    EXPECT_EQ(1, CaptionLatchAfterHit(1, kHitSysMenu));
    for (int hit : {kHitNowhere, kHitCaption, kHitMinimize, kHitMaximize}) EXPECT_EQ(0, CaptionLatchAfterHit(1, hit));

    g.style |= kCaptionCloseBox;
    latch = 1;
    EXPECT_EQ(CaptionPressAction::kTrackClose, CaptionPressDecide(g, kHitSysMenu, &latch));
    EXPECT_EQ(1, latch);
    EXPECT_EQ(CaptionPressAction::kTrackMinimize, CaptionPressDecide(g, kHitMinimize, &latch));
    EXPECT_EQ(CaptionPressAction::kTrackMaximize, CaptionPressDecide(g, kHitMaximize, &latch));
    EXPECT_EQ(CaptionPressAction::kDefault, CaptionPressDecide(g, kHitCaption, &latch));
    g.minimised = 1;
    EXPECT_EQ(CaptionPressAction::kDefault, CaptionPressDecide(g, kHitSysMenu, &latch));
    EXPECT_EQ(CaptionPressAction::kDefault, CaptionPressDecide(Window(kAllBoxes), kHitSysMenu, &latch));

    EXPECT_EQ(kSysCommandMinimize, CaptionButtonCommand(kHitMinimize, 0));
    EXPECT_EQ(kSysCommandMaximize, CaptionButtonCommand(kHitMaximize, 0));
    EXPECT_EQ(kSysCommandRestore, CaptionButtonCommand(kHitMaximize, 1));
}

TEST(SmallCaptionSystemMenu, EntriesByStyleAndState) {
    struct Case {
        std::uint32_t style;
        int minimised, maximised;
        SystemMenuStates expected;
    };
    const Case cases[] = {
        {kStyleCaption | kStyleThickFrame | kStyleMinimizeBox, 0, 0, {1, 1, 1, 0, 0}},
        {kStyleCaption | kStyleThickFrame | kStyleMaximizeBox, 0, 1, {0, 0, 0, 1, 1}},
        {0x400000 | kStyleThickFrame, 0, 0, {0, 1, 0, 0, 0}},  // one caption bit is not enough to move
        {0, 1, 0, {0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        const SystemMenuStates s = SystemMenuStatesFor(c.style, c.minimised, c.maximised);
        EXPECT_EQ(c.expected.move, s.move);
        EXPECT_EQ(c.expected.size, s.size);
        EXPECT_EQ(c.expected.minimize, s.minimize);
        EXPECT_EQ(c.expected.maximize, s.maximize);
        EXPECT_EQ(c.expected.restore, s.restore);
    }
}

// The tool-bar layer's twin frames every window alike: the frame on all sides and the caption at the top.
TEST(SmallCaptionTwin, WindowFromClientAndClientFromWindowBySide) {
    const RectI client{0, 0, 100, 40};
    for (const std::uint32_t style : {kCaptionHorizontal, kCaptionVertical, kCaptionHorizontal | kStyleBorder}) {
        SmallCaptionGeometry g = Window(style);
        g.style = style;  // no thick frame: the twin still takes the system frame
        EXPECT_EQ((RectI{-4, -14, 104, 44}), TwinWindowRectFromClient(g, client)) << style;
    }
    const RectI window{0, 0, 120, 60};
    const struct {
        std::uint32_t style;
        int minimised;
        RectI expected;
    } cases[] = {
        {kCaptionHorizontal, 0, {4, 14, 116, 56}},
        {kCaptionVertical, 0, {10, 0, 120, 60}},  // the caption off the left only
        {kCaptionVertical | kCaptionHorizontal, 0, {10, 0, 120, 60}},
        {kCaptionHorizontal, 1, {0, 0, 120, 60}},
        {0, 0, {0, 0, 120, 60}},  // no small caption
    };
    for (const auto& c : cases) {
        SmallCaptionGeometry g = Window(c.style);
        g.minimised = c.minimised;
        EXPECT_EQ(c.expected, TwinClientRect(g, window)) << c.style << "/" << c.minimised;
    }
}

TEST(SmallCaptionTwin, PlatformVersionAboveThreeNineByTheLowWord) {
    const struct {
        std::uint32_t version;
        int above;
    } cases[] = {{776, 0}, {777, 0}, {778, 1}, {0x0A00, 1}, {0x50000 | 777, 0}, {0x50000 | 0x0400, 1}};
    for (const auto& c : cases) EXPECT_EQ(c.above, PlatformVersionAbove39(c.version)) << c.version;
}

}  // namespace small_caption_test
}  // namespace drafter
