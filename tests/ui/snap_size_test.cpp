// Snap sizing of a floating palette's frame: the edge hit codes, the client-to-window rectangle, and the size
// each edge drag proposes at distances up to 0 and beyond the largest size, with the far edge kept.
#include <gtest/gtest.h>

#include "ui/framework/snap_size.h"

namespace drafter {
namespace snap_size_test {

// A frame with a horizontal 10-pixel caption and a 4-pixel frame at (100, 200), sized for the first of three
// offered sizes (one, two and three rows). A client size (w, h) makes a window rectangle of w + 8 by h + 18,
// which the centring puts at (0, -5, w + 8, h + 13).
struct Frame {
    SnapSizeList list;
    SmallCaptionGeometry g;
    Frame() {
        list.sizes = {{200, 30}, {110, 55}, {80, 80}};
        list.current = 0;
        g.style = kCaptionHorizontal | kStyleThickFrame;
        g.captionHeight = 10;
        g.metrics.frameX = g.metrics.frameY = 4;
        g.window = RectI{100, 200, 308, 248};
    }
};

TEST(SnapWindowRect, ClientGrownAndCentred) {
    Frame f;
    const RectI r = WindowRectForClientSize(f.g, RectI{0, 0, 110, 55});
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(-5, r.top);
    EXPECT_EQ(118, r.right);
    EXPECT_EQ(68, r.bottom);
    // An odd growth (17 down) moves by 8.
    f.g.captionHeight = 9;
    EXPECT_EQ(-5, WindowRectForClientSize(f.g, RectI{0, 0, 10, 10}).top);
    EXPECT_EQ(22, WindowRectForClientSize(f.g, RectI{0, 0, 10, 10}).bottom);
    const RectI s = ScreenRectFromWindow(f.g, RectI{1, 2, 3, 4});
    EXPECT_EQ(101, s.left);
    EXPECT_EQ(204, s.bottom);
}

TEST(SnapHitTest, EdgesWithoutCorners) {
    Frame f;
    const struct {
        int x, y, defaultResult, code;
    } cases[] = {
        {150, 201, 0, kHitTopEdge},    {150, 246, 0, kHitBottomEdge}, {306, 230, 0, kHitRightEdge},
        {101, 230, 0, kHitLeftEdge},   {104, 230, 0, kHitLeftEdge},   {101, 201, 0, kHitTopEdge},
        {306, 246, 0, kHitBottomEdge}, {150, 230, 0, kHitNowhere},    {150, 208, 0, kHitCaption},
        {150, 246, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, SnapSizeHitTest(f.g, c.x, c.y, c.defaultResult)) << c.x << "," << c.y;
}

TEST(SnapStart, NeedsAnEdgeAndSizes) {
    Frame f;
    SnapSizeState state;
    EXPECT_EQ(0, SnapSizeStart(&state, f.g, kHitCaption, &f.list, 0, 0));
    SnapSizeList none;
    EXPECT_EQ(0, SnapSizeStart(&state, f.g, kHitBottomEdge, &none, 0, 0));
    SnapSizeCancel(&state);
    ASSERT_EQ(1, SnapSizeStart(&state, f.g, kHitBottomEdge, &f.list, 150, 248));
    EXPECT_EQ(0, SnapSizeIsCancelled(state));
    EXPECT_EQ(200, state.anchor);
}

// Bottom and top edges: window bottoms of the three sizes are 43, 68 and 93; a distance beyond the bottom of
// size n proposes size n + 1.
TEST(SnapAlongDrag, BottomAndTopEdges) {
    const struct {
        int distance, index;
    } cases[] = {{-20, 0}, {0, 0}, {40, 0}, {43, 0}, {44, 1}, {68, 1}, {69, 2}, {94, 2}, {1000, 2}};
    for (const auto& c : cases) {
        Frame f;
        SnapSizeState state;
        ASSERT_EQ(1, SnapSizeStart(&state, f.g, kHitBottomEdge, &f.list, 150, 248));
        SnapSizeMove(&state, 150, 200 + c.distance);
        EXPECT_EQ(c.index, state.proposedIndex) << "bottom " << c.distance;
        const SnapSize& s = f.list.sizes[c.index];
        EXPECT_EQ(200, state.proposed.top) << "the top stays";
        EXPECT_EQ(100, state.proposed.left);
        EXPECT_EQ(200 + s.height, state.proposed.bottom);
        EXPECT_EQ(100 + s.width, state.proposed.right);

        ASSERT_EQ(1, SnapSizeStart(&state, f.g, kHitTopEdge, &f.list, 150, 200));
        SnapSizeMove(&state, 150, 248 - c.distance);
        EXPECT_EQ(c.index, state.proposedIndex) << "top " << c.distance;
        EXPECT_EQ(230, state.proposed.bottom) << "the bottom stays";
        EXPECT_EQ(230 - s.height, state.proposed.top);
    }
}

// Right and left edges: window rights of the sizes are 208, 118 and 88; the first size narrower than twice
// the distance, else the last.
TEST(SnapAcrossDrag, RightAndLeftEdges) {
    const struct {
        int distance, index;
    } cases[] = {{-5, 2}, {0, 2}, {30, 2}, {44, 2}, {45, 2}, {59, 2}, {60, 1}, {104, 1}, {105, 0}, {900, 0}};
    for (const auto& c : cases) {
        Frame f;
        SnapSizeState state;
        ASSERT_EQ(1, SnapSizeStart(&state, f.g, kHitRightEdge, &f.list, 308, 230));
        SnapSizeMove(&state, 100 + c.distance, 230);
        EXPECT_EQ(c.index, state.proposedIndex) << "right " << c.distance;
        const SnapSize& s = f.list.sizes[c.index];
        EXPECT_EQ(100, state.proposed.left) << "the left stays";
        EXPECT_EQ(100 + s.width, state.proposed.right);

        ASSERT_EQ(1, SnapSizeStart(&state, f.g, kHitLeftEdge, &f.list, 100, 230));
        SnapSizeMove(&state, 308 - c.distance, 230);
        EXPECT_EQ(c.index, state.proposedIndex) << "left " << c.distance;
        EXPECT_EQ(300, state.proposed.right) << "the right stays";
        EXPECT_EQ(300 - s.width, state.proposed.left);
    }
}

// From a current size other than the first, the far edge is measured from that size.
TEST(SnapAlongDrag, FarSideFromTheCurrentSize) {
    Frame f;
    f.list.current = 2;
    f.g.window = RectI{100, 200, 188, 298};
    SnapSizeState state;
    ASSERT_EQ(1, SnapSizeStart(&state, f.g, kHitTopEdge, &f.list, 150, 200));
    SnapSizeMove(&state, 150, 298);  // distance 0: the first size
    EXPECT_EQ(0, state.proposedIndex);
    EXPECT_EQ(280, state.proposed.bottom);
    EXPECT_EQ(250, state.proposed.top);
}

}  // namespace snap_size_test
}  // namespace drafter
