// The drawing view's window handlers: a size message wakes the engine only when the client size changed, a
// paint asks the driver to paint without regenerating twice, and focus changes reach the driver.
#include <gtest/gtest.h>

#include "tests/ui/input_world.h"
#include "ui/view/view_handlers.h"

namespace drafter {
namespace view_handlers_test {

class ViewHandlersTest : public InputWorld {
protected:
    void SetUp() override {
        InputWorld::SetUp();
        DrawingViewDisplayReset();
        clears = paints = 0;
        DrawingViewOps& ops = DrawingViewDisplayGet().ops;
        ops.clear = [](void*, int, int, std::uint32_t) { ++clears; };
        ops.paintImage = [](void*) { ++paints; };
    }
    void TearDown() override {
        DrawingViewDisplayReset();
        InputWorld::TearDown();
    }
    static inline int clears = 0;
    static inline int paints = 0;
};

// The first size message of a view clears it; with notices wanted it raises the resized bit (and with
// capability 0x20 the break bit, the pager's cleared) and wakes the engine. The same size again neither
// clears nor wakes; a skipped clear skips the wake too and is used up; a minimised view stops before the
// size.
TEST_F(ViewHandlersTest, OnlyAChangedClientSizeClearsAndWakes) {
    struct Case {
        const char* what;
        std::uint32_t capability;
        int skip;
        int type;
        int clears;
        std::uint32_t flags;  // of the input status block, starting from the pager's break bit
        int wakes;
    } cases[] = {
        {"notices", kDisplayCapNotices, 0, kSizeRestored, 1, kStatusBreakPager | kStatusResized, 1},
        {"notices and break", kDisplayCapNotices | kDisplayCapResizeBreak, 0, kSizeMaximised, 1,
         kStatusBreakKey | kStatusResized, 1},
        {"no notices", 0, 0, kSizeRestored, 1, kStatusBreakPager, 0},
        {"clear skipped", kDisplayCapNotices, 1, kSizeRestored, 0, kStatusBreakPager, 0},
        {"minimised", kDisplayCapNotices, 0, kSizeMinimised, 0, kStatusBreakPager, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawingViewDisplay& display = DrawingViewDisplayGet();
        display.capability = c.capability;
        display.clientWidth = 0;
        display.clientHeight = 0;
        display.skipNextClear = c.skip;
        clears = 0;
        Block().flags = kStatusBreakPager;
        Block().eventRead = Block().eventWrite = 0;
        DrawingViewOnSize(c.type, 300, 200);
        EXPECT_EQ(c.clears, clears);
        EXPECT_EQ(c.flags, Block().flags);
        EXPECT_EQ(c.wakes, Block().eventWrite);
        if (c.wakes) {
            EXPECT_EQ(kInputEventWake, Block().events[0].code);
        }
        EXPECT_EQ(0, display.skipNextClear);
        EXPECT_EQ(300, display.lastWidth);

        // The same size again: nothing cleared, nothing raised, nobody woken.
        if (c.type == kSizeMinimised) continue;
        EXPECT_EQ(300, display.clientWidth);
        EXPECT_EQ(200, display.clientHeight);
        clears = 0;
        Block().flags = 0;
        const int before = Block().eventWrite;
        DrawingViewOnSize(c.type, 300, 200);
        EXPECT_EQ(0, clears);
        EXPECT_EQ(0u, Block().flags);
        EXPECT_EQ(before, Block().eventWrite);
    }
}

// A restored or maximised view shows or hides its bars by its setting and is marked resized; a maximised
// view with show-state bits 2 and 3 toggles both, and bit 3 ends cleared in every case.
TEST_F(ViewHandlersTest, SizeTypesShowTheBarsAndSettleTheShowState) {
    static int shown = -1;
    shown = -1;
    DrawingViewDisplay& display = DrawingViewDisplayGet();
    display.ops.scrollBarsShow = [](int show) { shown = show; };
    display.showScrollBars = 1;
    display.showBits = kShowStateBit2 | kShowStateBit3;
    DrawingViewOnSize(kSizeMaximised, 10, 10);
    EXPECT_EQ(1, shown);
    EXPECT_EQ(1, display.resized);
    EXPECT_EQ(0, display.showBits);

    shown = -1;
    display.resized = 0;
    display.showBits = kShowStateBit3;
    DrawingViewOnSize(kSizeMinimised, 0, 0);
    EXPECT_EQ(-1, shown);
    EXPECT_EQ(0, display.resized);
    EXPECT_EQ(kShowStateBit3, display.showBits);  // a minimised view stops before the show state
    DrawingViewOnSize(kSizeRestored, 10, 10);
    EXPECT_EQ(0, display.showBits);
}

// A paint with the driver attached: when a regeneration already ran (the regeneration-done word), the driver
// is asked to paint (request 136) without a second one; the word is used up and the queue's refresh word set.
// A paint the driver asked for itself only paints.
TEST_F(ViewHandlersTest, APaintAfterARegenerationPaintsWithoutRegeneratingAgain) {
    DrawingViewDisplay& display = DrawingViewDisplayGet();
    Block().flags = kStatusNotices;  // the display driver is attached
    display.regenDone = 1;
    DrawingViewPaint(nullptr);
    EXPECT_EQ(1, paints);
    EXPECT_EQ(0, display.regenDone);
    EXPECT_EQ(1, display.refreshWord);
    EXPECT_EQ(1, display.firstPaint);
    EXPECT_EQ(0u, display.viewState & kViewStateRegenInPaint);

    display.refreshWord = 0;
    display.paintRequested = 1;
    DrawingViewOnDraw(nullptr);
    EXPECT_EQ(2, paints);
    EXPECT_EQ(0, display.refreshWord);
}

// Focus changes update view-state bit 0 whether notices go to a device link or not, and send request 23
// with +-104 while the driver is attached and wants notices; otherwise no request goes out.
TEST_F(ViewHandlersTest, FocusChangesSetBitZeroAndSendTheFocusNotice) {
    struct Case {
        const char* what;
        std::uint32_t blockFlags;
        std::uint32_t capability;
        int gained, lost;  // the notice the driver recorded
    } cases[] = {
        {"attached, notices wanted", kStatusNotices, kDisplayCapNotices, kFocusNotice, -kFocusNotice},
        {"detached", 0, kDisplayCapNotices, 0, 0},
        {"no notices wanted", kStatusNotices, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawingViewDisplayReset();
        DrawingViewDisplay& display = DrawingViewDisplayGet();
        display.capability = c.capability;
        display.noticeFlag = 0;  // notices off: no device link hears of it
        Block().flags = c.blockFlags;
        DrawingViewOnSetFocus(nullptr);
        EXPECT_EQ(kViewStateFocus, display.viewState & kViewStateFocus);
        EXPECT_EQ(c.gained, display.lastFocusNotice);
        DrawingViewOnKillFocus(nullptr);
        EXPECT_EQ(0u, display.viewState & kViewStateFocus);
        EXPECT_EQ(c.lost, display.lastFocusNotice);
    }
}

// The frames report a size change as 7 (minimised), 9 (maximised) or 13.
TEST_F(ViewHandlersTest, FrameSizeEventsByType) {
    EXPECT_EQ(kFrameEventOther, FrameSizeEventOf(kSizeRestored));
    EXPECT_EQ(kFrameEventMinimised, FrameSizeEventOf(kSizeMinimised));
    EXPECT_EQ(kFrameEventMaximised, FrameSizeEventOf(kSizeMaximised));
    EXPECT_EQ(kFrameEventOther, FrameSizeEventOf(4));
}

}  // namespace view_handlers_test
}  // namespace drafter
