// The drawing view's scroll bars without widgets: the scroll messages' effect on the thumb, the pan
// accumulators and the pan command sent; the thumb drag's pan; the pan command's end; the thumbs following
// the view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "devices/command_queue.h"
#include "display/viewport.h"
#include "foundation/message_file.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "tests/support/viewport_list.h"
#include "tests/ui/scroll_click.h"
#include "ui/view/session_view.h"
#include "ui/view/view_scroll.h"

namespace drafter {
namespace view_scroll_test {

// A bar that keeps what the arithmetic sets, and every position it was given.
class FakeBar final : public ScrollBarAccess {
public:
    int Minimum() const override { return minimum; }
    int Maximum() const override { return maximum; }
    int Position() const override { return position; }
    void RangeSet(int lo, int hi, bool) override {
        minimum = lo;
        maximum = hi;
    }
    void PositionSet(int at, bool) override {
        position = at;
        set.push_back(at);
    }
    void Show(bool on) override { shown = on ? 1 : 0; }

    int minimum = 0, maximum = 0, position = 0, shown = -1;
    std::vector<int> set;
};

struct Message {
    int code;
    int position;
};

class ViewScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        Viewport* v = list_.Add(1, 1);
        ASSERT_NE(nullptr, v);
        // A view 20 wide and 10 high.
        v->viewHeight() = 10.0;
        v->aspectRatio() = 2.0;
        v->viewCentreX = 5.0;
        v->viewCentreY = 5.0;
        ScrollBarsAttach(&bars_[0], &bars_[1]);
        ViewScrollReset();
        ScrollBarsInit();
        bars_[0].set.clear();
        bars_[1].set.clear();
        CommandQueueClear();
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
            openedMessages_ = true;
        }
    }
    void TearDown() override {
        ScrollBarsAttach(nullptr, nullptr);
        ViewScrollReset();
        CommandQueueClear();
        if (openedMessages_) MsgTableClose(0);
    }

    void Send(int bar, const std::vector<Message>& messages) {
        for (const Message& m : messages) ViewScroll(m.code, m.position, bar);
    }
    // The queued command text, as it stands.
    static std::string Queued() {
        const char* text = CommandQueuePeek();
        return text ? std::string(text, CommandQueueSize()) : std::string();
    }
    static constexpr const char* kPanText = "'_SCROLLPAN\n";

    TestViewportList list_;
    FakeBar bars_[2];
    bool openedMessages_ = false;
};

TEST_F(ViewScrollTest, TheBarsStartAtRestOverTheFullRange) {
    for (const FakeBar& bar : bars_) {
        EXPECT_EQ(kScrollRangeMinimum, bar.minimum);
        EXPECT_EQ(kScrollRangeMaximum, bar.maximum);
        EXPECT_EQ(kScrollRestPosition, bar.position);
    }
    ScrollBarsShow(1);
    EXPECT_EQ(1, bars_[0].shown);
    EXPECT_EQ(1, bars_[1].shown);
    EXPECT_EQ(1, ViewScrollStateGet().barsShown);
    ScrollBarsShow(0);
    EXPECT_EQ(0, bars_[1].shown);
}

// Single clicks on the arrows and the page areas: the thumb does not move; the end of the scroll adds the
// view's width (height) x the line or page fraction to the accumulator, negated forward (and taken from y),
// and sends one pan command.
TEST_F(ViewScrollTest, ASingleClickPansByAFractionOfTheViewAndSendsOneCommand) {
    struct Case {
        const char* what;
        int bar;
        int code;
        double x, y;
    } cases[] = {
        {"right arrow", kScrollBarHorizontal, kScrollCodeLineForward, -2.0, 0.0},
        {"left arrow", kScrollBarHorizontal, kScrollCodeLineBack, 2.0, 0.0},
        {"page right", kScrollBarHorizontal, kScrollCodePageForward, -16.0, 0.0},
        {"page left", kScrollBarHorizontal, kScrollCodePageBack, 16.0, 0.0},
        {"down arrow", kScrollBarVertical, kScrollCodeLineForward, 0.0, 1.0},
        {"up arrow", kScrollBarVertical, kScrollCodeLineBack, 0.0, -1.0},
        {"page down", kScrollBarVertical, kScrollCodePageForward, 0.0, 8.0},
        {"page up", kScrollBarVertical, kScrollCodePageBack, 0.0, -8.0},
    };
    const std::string command = MsgTextOr(kScrollPanMessageGroup, kScrollPanMessageItem, "");
    ASSERT_EQ("'_SCROLLPAN\n", command);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewScrollReset();
        CommandQueueClear();
        Send(c.bar, {{c.code, 0}, {kScrollCodeEnd, 0}});
        const ViewScrollState& state = ViewScrollStateGet();
        EXPECT_DOUBLE_EQ(c.x, state.pan[0]);
        EXPECT_DOUBLE_EQ(c.y, state.pan[1]);
        EXPECT_TRUE(bars_[c.bar].set.empty());
        EXPECT_EQ(kScrollRestPosition, bars_[c.bar].position);
        EXPECT_EQ(command, Queued());
        EXPECT_EQ(1, state.panInProgress);
        // The scroll is over: the next one starts afresh.
        EXPECT_EQ(0, state.repeat);
        EXPECT_EQ(0, state.step);
        EXPECT_EQ(1, state.firstMessage);
    }
}

// A held page area moves the thumb by 0, then 8 x 200, then 8 x 300 (the first message only records the
// start), clamped to the range; a held arrow by 0, 200, 300.
TEST_F(ViewScrollTest, AHeldPageOrArrowMovesTheThumbFurtherEachRepeatWithinTheRange) {
    struct Case {
        const char* what;
        int code;
        int start;
        std::vector<int> thumb;  // the positions set, from the second message on
    } cases[] = {
        {"page down", kScrollCodePageForward, kScrollRestPosition, {16383 + 1600, 16383 + 1600 + 2400}},
        {"page up", kScrollCodePageBack, kScrollRestPosition, {16383 - 1600, 16383 - 1600 - 2400}},
        {"page down at the end", kScrollCodePageForward, 32000, {32767, 32767}},
        {"page up at the start", kScrollCodePageBack, 500, {0, 0}},
        {"arrow down", kScrollCodeLineForward, kScrollRestPosition, {16383 + 200, 16383 + 200 + 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewScrollReset();
        FakeBar& bar = bars_[kScrollBarVertical];
        bar.position = c.start;
        bar.set.clear();
        Send(kScrollBarVertical, {{c.code, 0}, {c.code, 0}, {c.code, 0}});
        EXPECT_EQ(c.thumb, bar.set);
        const ViewScrollState& state = ViewScrollStateGet();
        EXPECT_EQ(3, state.repeat);
        EXPECT_EQ(300, state.step);
        EXPECT_EQ(c.start, state.startPosition);
        EXPECT_EQ(c.thumb.back(), state.newPosition);
        EXPECT_EQ(c.code, state.lastCode);
    }
}

// A thumb dragged away and back to where it started pans nothing and sends nothing; dragged elsewhere it
// pans by the thumb's pan and sends one command. Either way the next scroll records its own start.
TEST_F(ViewScrollTest, ADragReleasedAtItsStartSendsNothing) {
    Send(kScrollBarHorizontal, {{kScrollCodeThumbTrack, 20000},
                                {kScrollCodeThumbTrack, kScrollRestPosition},
                                {kScrollCodeThumbPosition, kScrollRestPosition},
                                {kScrollCodeEnd, 0}});
    const ViewScrollState& state = ViewScrollStateGet();
    EXPECT_EQ(0.0, state.pan[0]);
    EXPECT_EQ(0, state.panInProgress);
    EXPECT_EQ(0u, CommandQueueSize());
    EXPECT_EQ(1, state.firstMessage);

    bars_[kScrollBarHorizontal].position = 1000;
    Send(kScrollBarHorizontal, {{kScrollCodeThumbTrack, 3000}, {kScrollCodeEnd, 0}});
    EXPECT_EQ(1000, state.startPosition);
    EXPECT_EQ(3000, state.newPosition);
    EXPECT_EQ(1, state.lastCode);  // moved forward
    EXPECT_EQ(ViewThumbPan(), state.pan[0]);
    EXPECT_LT(state.pan[0], 0.0);   // forward on the horizontal bar
    EXPECT_GT(state.pan[0], -1e6);  // an empty drawing's extents are not taken as a box
    EXPECT_EQ(kPanText, Queued());
    EXPECT_EQ(1, state.panInProgress);
}

// While the pan command is outstanding every message is ignored: no thumb moves, nothing accumulates, no
// second command goes out. The command's run returns everything to rest and the bars serve again.
TEST_F(ViewScrollTest, MessagesAreIgnoredWhileThePanIsOutstandingAndServedAfterIt) {
    Send(kScrollBarHorizontal, {{kScrollCodeLineForward, 0}, {kScrollCodeEnd, 0}});
    ASSERT_EQ(1, ViewScrollStateGet().panInProgress);
    Send(kScrollBarHorizontal,
         {{kScrollCodeLineForward, 0}, {kScrollCodeLineForward, 0}, {kScrollCodeEnd, 0}});
    Send(kScrollBarVertical, {{kScrollCodePageForward, 0}, {kScrollCodePageForward, 0}, {kScrollCodeEnd, 0}});
    const ViewScrollState& state = ViewScrollStateGet();
    EXPECT_DOUBLE_EQ(-2.0, state.pan[0]);
    EXPECT_EQ(0.0, state.pan[1]);
    EXPECT_TRUE(bars_[0].set.empty());
    EXPECT_TRUE(bars_[1].set.empty());
    EXPECT_EQ(kPanText, Queued());
    EXPECT_EQ(0, state.repeat);

    // The scroll pan command: the view panned right by the accumulated 2, the accumulators to rest, the flag
    // cleared.
    EXPECT_EQ(kCommandDone, ScrollPanCommand(nullptr));
    EXPECT_DOUBLE_EQ(7.0, CurrentViewport->viewCentreX);
    EXPECT_DOUBLE_EQ(5.0, CurrentViewport->viewCentreY);
    EXPECT_EQ(0, state.panInProgress);
    EXPECT_EQ(0.0, state.pan[0]);
    EXPECT_EQ(0.0, state.pan[1]);
    EXPECT_EQ(0.0, state.pan[2]);
    CommandQueueClear();
    // (The bare test viewport's view is given its height again: the pan's redraw derives it from display
    // values this world never set.)
    CurrentViewport->viewHeight() = 10.0;
    Send(kScrollBarVertical, {{kScrollCodeLineBack, 0}, {kScrollCodeEnd, 0}});
    EXPECT_DOUBLE_EQ(-1.0, state.pan[1]);
    EXPECT_EQ(kPanText, Queued());
}

// After a view change the thumbs follow: a view 4 by 2 further right gives the horizontal thumb a larger
// position, a view further down the vertical one; both bars are set.
TEST_F(ViewScrollTest, SyncMovesTheThumbsWhereTheViewLies) {
    // A plan view of a drawing drawn over (0, 0)-(12, 9): the thumbs measure the view against it.
    TransformSetIdentity(&CurrentViewport->viewMatrix());
    const ViewGeometryServices saved = ViewGeometryServicesSet(ViewGeometryServices{});
    ViewGeometryServices view = saved;
    view.spaceBounds = [](int, SpaceBounds* out) {
        *out = SpaceBounds{Point3(0, 0, 0), Point3(12, 9, 0), Point2{0, 0}, Point2{12, 9}, 0};
    };
    ViewGeometryServicesSet(view);
    struct Placed {
        int x, y;
    };
    const auto place = [this](double left, double bottom) {
        ViewportGeometry& g = CurrentViewport->geometry;
        g.windowMin = Point2(left, bottom);
        g.windowMax = Point2(left + 4.0, bottom + 2.0);
        bars_[0].set.clear();
        bars_[1].set.clear();
        EXPECT_EQ(1, ScrollBarsSync());
        EXPECT_EQ(1u, bars_[0].set.size());
        EXPECT_EQ(1u, bars_[1].set.size());
        return Placed{bars_[0].position, bars_[1].position};
    };
    // Inside the drawing's window (the empty drawing's limits).
    const Placed centre = place(4.0, 5.0);
    const Placed right = place(6.0, 5.0);
    const Placed down = place(4.0, 3.0);
    EXPECT_GT(right.x, centre.x);
    EXPECT_EQ(right.y, centre.y);
    EXPECT_GT(down.y, centre.y);
    EXPECT_EQ(down.x, centre.x);
    for (const Placed& p : {centre, right, down}) {
        EXPECT_GE(p.x, kScrollRangeMinimum);
        EXPECT_LE(p.x, kScrollRangeMaximum);
        EXPECT_GE(p.y, kScrollRangeMinimum);
        EXPECT_LE(p.y, kScrollRangeMaximum);
    }
    ViewGeometryServicesSet(saved);
}

// The drawing view's own bars: the drawing area is the view less the bars; a click on the horizontal bar's
// right arrow (pressed and released) leaves the thumb at rest, adds a tenth of the view's width, negated, to
// x and sends one pan command; the pan command's run frees the bars again.
TEST_F(ViewScrollTest, AClickOnTheViewsRightArrowSendsOnePan) {
    SessionView view;
    view.resize(300, 200);
    view.ScrollBarsShow(1);
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.HorizontalBar();
    ASSERT_NE(nullptr, bar);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(view.DrawingHeight(), bar->y());
    EXPECT_EQ(view.DrawingWidth(), view.VerticalBar()->x());
    EXPECT_LT(view.DrawingWidth(), 300);
    EXPECT_EQ(kScrollRestPosition, bar->value());
    ScrollBarForwardArrowClick(bar);
    const ViewScrollState& state = ViewScrollStateGet();
    EXPECT_DOUBLE_EQ(-2.0, state.pan[0]);
    EXPECT_EQ(0.0, state.pan[1]);
    EXPECT_EQ(kScrollRestPosition, bar->value());
    EXPECT_EQ(kPanText, Queued());
    EXPECT_EQ(1, state.panInProgress);
    ViewPanApply();
    EXPECT_EQ(0, state.panInProgress);
    EXPECT_EQ(0.0, state.pan[0]);
}

// A pan command that never runs (refused, as inside another view change, or its text cancelled) leaves no
// deaf bars: once the editor is idle with nothing queued, the next message is served.
TEST_F(ViewScrollTest, APanCommandThatNeverRunsFreesTheBars) {
    Send(kScrollBarHorizontal, {{kScrollCodeLineForward, 0}, {kScrollCodeEnd, 0}});
    ASSERT_EQ(1, ViewScrollStateGet().panInProgress);
    CommandQueueClear();  // the cancel empties the queue
    Send(kScrollBarHorizontal, {{kScrollCodeLineBack, 0}, {kScrollCodeEnd, 0}});
    const ViewScrollState& state = ViewScrollStateGet();
    EXPECT_DOUBLE_EQ(2.0, state.pan[0]);  // the old pan dropped, the new one alone
    EXPECT_EQ(1, state.panInProgress);
    EXPECT_EQ(kPanText, Queued());
}

// No current viewport, or no bars: nothing is served.
TEST_F(ViewScrollTest, NoViewportOrNoBarsServesNothing) {
    Viewport* const current = CurrentViewport;
    CurrentViewport = nullptr;
    Send(kScrollBarHorizontal, {{kScrollCodeLineForward, 0}, {kScrollCodeEnd, 0}});
    EXPECT_EQ(0u, CommandQueueSize());
    EXPECT_EQ(0, ScrollBarsSync());
    CurrentViewport = current;
    ScrollBarsAttach(nullptr, nullptr);
    Send(kScrollBarHorizontal, {{kScrollCodeLineForward, 0}, {kScrollCodeEnd, 0}});
    EXPECT_EQ(0u, CommandQueueSize());
    EXPECT_EQ(0, ScrollBarsSync());
    EXPECT_EQ(0, ViewScrollStateGet().repeat);
}

TEST_F(ViewScrollTest, ScrollCodeTests) {
    struct Case {
        int code, page, forward, back;
    } cases[] = {{0, 0, 0, 1}, {1, 0, 1, 0}, {2, 1, 0, 1}, {3, 1, 1, 0},
                 {4, 0, 0, 0}, {5, 0, 0, 0}, {8, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.page, ScrollIsPage(c.code));
        EXPECT_EQ(c.forward, ScrollIsForward(c.code));
        EXPECT_EQ(c.back, ScrollIsBack(c.code));
    }
}

// The thumb's pan by direction and the signs of d1 = A - P and d2 = Q - B, both bars, the thumb at the end of
// the range (base = | |S| - V |). The horizontal bar: window 0..10 around centre 0 (S = 10), the extents'
// right end against 10 gives d1, their left end against 0 gives d2; the vertical bar likewise with the bottom
// (d1) and the top (d2). Forward on the horizontal bar and back on the vertical one never pan positive.
TEST(ViewThumbPanTable, ResultsByDirectionAndEnds) {
    struct Case {
        const char* what;
        int bar;
        int forward;
        double extentsLow, extentsHigh;
        double viewSize;
        double centre;
        double result;
    } cases[] = {
        // Horizontal: d1 = extents max - 10 - c, d2 = c - extents min (window 0..10).
        {"h fwd no no", 0, 1, 1, 8, 4, 0, -5},  // base 6 + d2 -1
        {"h fwd yes no", 0, 1, 1, 13, 4, 0, 0},
        {"h fwd yes yes", 0, 1, -2, 13, 4, 0, -3},      // 6 - 3
        {"h fwd no yes", 0, 1, -2, 8, 4, 0, -8},        // V < S: 6 + 2
        {"h fwd no yes wide", 0, 1, -2, 8, 12, 0, -4},  // V >= S: base 2 - (-2)
        {"h back no no", 0, 0, 1, 8, 4, 0, 5},
        {"h back yes no", 0, 0, 1, 13, 4, 0, 5},        // V < S: 6 - 1
        {"h back yes no wide", 0, 0, 1, 13, 12, 0, 1},  // V >= S: 2 - 3, made positive
        {"h back no yes", 0, 0, -2, 8, 4, 0, 0},
        {"h back yes yes", 0, 0, -2, 13, 4, 0, 3},
        {"h centred at 1", 0, 1, 1, 8, 4, 1, -6},  // A -11, B 1, S 12: base 8 + d2 -2
        // Vertical: d1 = bottom - extents min, d2 = extents max - 10 (window 0..10).
        {"v fwd no no", 1, 1, 1, 8, 4, 0, 4},
        {"v fwd yes no", 1, 1, -3, 8, 4, 0, 0},
        {"v fwd yes yes", 1, 1, -3, 12, 4, 0, 3},
        {"v fwd no yes", 1, 1, 1, 12, 4, 0, 8},
        {"v back no no", 1, 0, 1, 8, 4, 0, -4},
        {"v back yes no", 1, 0, -3, 8, 4, 0, -4},
        {"v back no yes", 1, 0, 1, 12, 4, 0, 0},
        {"v back yes yes", 1, 0, -3, 12, 4, 0, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThumbPanView view{};
        view.width = view.height = c.viewSize;
        view.centreX = view.centreY = c.centre;
        view.windowLeft = view.windowBottom = 0.0;
        view.windowRight = view.windowTop = 10.0;
        view.extentsMinX = view.extentsMinY = c.extentsLow;
        view.extentsMaxX = view.extentsMaxY = c.extentsHigh;
        EXPECT_DOUBLE_EQ(c.result, ThumbPanOf(view, c.bar, c.forward, kScrollRangeMaximum));
    }
    // The position scales the base: half-way, half of it.
    ThumbPanView view{};
    view.width = 4;
    view.windowRight = 10;
    view.extentsMinX = 1;
    view.extentsMaxX = 8;
    EXPECT_NEAR(-(6.0 * 16383 / 32767 - 1), ThumbPanOf(view, 0, 1, 16383), 1e-12);
}

// The scroll pan command is a transparent command of the table, switched on by its handler, and among the
// view changes.
TEST(ScrollPanCommand, IsATransparentViewChangeOfTheTable) {
    EXPECT_STREQ("SCROLLPAN", CommandTableName(kCmdScrollpan));
    EXPECT_NE(0, CommandTableFlags(kCmdScrollpan) & kCommandFlagTransparent);
    bool listed = false;
    for (int n : kDispatchViewChanges) listed = listed || n == kCmdScrollpan - kDispatcherOffset;
    EXPECT_TRUE(listed);
    ScrollPanCommandInstall();
    const CommandHandler installed = CommandHandlerSet(kCmdScrollpan, nullptr);
    EXPECT_EQ(&ScrollPanCommand, installed);
    CommandHandlerSet(kCmdScrollpan, installed);
}

}  // namespace view_scroll_test
}  // namespace drafter
