// The text window's start: an 80 x 25 console's client size, the frame centred on the main frame (never at
// a negative place), the saved rectangle taken, and the saved show state kept only when hidden or minimised.
#include <gtest/gtest.h>

#include <string>

#include "foundation/message_file.h"
#include "platform/ini.h"
#include "tests/support/message_table.h"
#include "tests/ui/console_metrics.h"
#include "tests/support/temp_folder.h"
#include "ui/frame/text_window.h"

namespace drafter {
namespace text_window_test {

using Messages = testing_support::MessageTableScope;

using testing_support::Console16;

// Works through how a text console's frame gets its first size and place. A cell count becomes a
// view size, the view size plus the borders becomes a frame rectangle, and TextWindowFramePlace
// centres that on the main frame unless a saved rectangle takes over. The last test sends a
// placement through an ini file in a temporary folder and feeds what it reads back into the same
// function.
TEST(TextWindowSize, EightyByTwentyFiveWithTheFramesBorders) {
    const ConsoleWindow console = Console16();
    int w = -1, h = -1;
    TextWindowViewSizeFor(&console, 80, 25, &w, &h);
    EXPECT_EQ(80 * 8 + 8, w);
    // One row counts 17 and the other 24 count 16 each; with 9 added this is 17 + 384 + 9 = 410.
    EXPECT_EQ(17 + 24 * 16 + 9, h);
    TextWindowViewSizeFor(nullptr, 80, 25, &w, &h);
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
    const FrameNonClient borders{4, 42, 4, 4};  // caption and menu above
    EXPECT_EQ((RectI{-4, -42, 648 + 4, 410 + 4}), TextWindowFrameClientFit(&console, borders));
    EXPECT_EQ(RectI{}, TextWindowFrameClientFit(nullptr, borders));  // no view size: unchanged
}

TEST(TextWindowStartTest, PlacementsByFrameAndSavedState) {
    // Placement uses just the size of this rectangle. Centred on 100..1100 and 50..850 it starts
    // at 600 - 328 = 272 and 450 - 228 = 222.
    const RectI fit{-4, -42, 652, 414};  // 656 x 456
    struct Case {
        const char* what;
        RectI mainFrame;
        // Without a view the main frame is inset on each side by twice the caption height of 20:
        // 100 + 40 = 140 and 1100 - 40 = 1060.
        bool hasView;
        // The rectangle flag and the show state act separately: a minimised state without a saved
        // rectangle still gets the centred place.
        TextWindowSaved saved;
        RectI rect;
        int show;
    };
    const Case cases[] = {
        {"centred on a large frame", {100, 50, 1100, 850}, true, {0, {}, 1}, {272, 222, 928, 678}, 0},
        {"a small frame: left and top become 0", {0, 0, 400, 300}, true, {0, {}, 1}, {0, 0, 656, 456}, 0},
        {"no view: the frame less twice the caption", {100, 50, 1100, 850}, false, {0, {}, 1},
         {140, 90, 1060, 810}, 0},
        {"saved rectangle, hidden", {100, 50, 1100, 850}, true, {1, {5, 6, 305, 206}, 0}, {5, 6, 305, 206}, 0},
        {"saved normal starts hidden", {100, 50, 1100, 850}, true, {1, {5, 6, 305, 206}, 1}, {5, 6, 305, 206}, 0},
        {"saved minimised stays minimised", {100, 50, 1100, 850}, true, {0, {}, 2}, {272, 222, 928, 678}, 2},
        {"saved maximised starts hidden", {100, 50, 1100, 850}, true, {0, {}, 3}, {272, 222, 928, 678}, 0},
        {"state 7 counts as normal", {100, 50, 1100, 850}, true, {0, {}, 7}, {272, 222, 928, 678}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const TextWindowStart start = TextWindowFramePlace(k.mainFrame, k.hasView ? &fit : nullptr, 20, k.saved);
        EXPECT_EQ(k.rect, start.rect);
        EXPECT_EQ(k.show, start.show);
    }
}

TEST(TextWindowStartTest, PlacementWrittenIsReadBackAndStateSevenStartsHidden) {
    Messages messages;
    testing_support::TempFolder folder;
    const std::string profile = folder.Dir() + "drafter.ini";
    EXPECT_EQ(0, TextWindowSavedRead(profile.c_str()).hasRect);  // nothing saved yet
    WindowPlacement placement;
    placement.showState = 2;
    placement.normal = RectI{10, 20, 330, 220};
    ASSERT_EQ(1, TextWindowPlacementWrite(profile.c_str(), placement));
    TextWindowSaved saved = TextWindowSavedRead(profile.c_str());
    EXPECT_EQ(1, saved.hasRect);
    EXPECT_EQ(placement.normal, saved.rect);
    EXPECT_EQ(2, TextWindowFramePlace(RectI{0, 0, 800, 600}, nullptr, 20, saved).show);
    // Changes the show state alone in the file. 7 is taken as normal, and a normal window starts
    // hidden, hence 0 below.
    ASSERT_TRUE(IniWriteString(profile.c_str(), "Console", "TextConsoleShow", "7"));
    saved = TextWindowSavedRead(profile.c_str());
    EXPECT_EQ(0, TextWindowFramePlace(RectI{0, 0, 800, 600}, nullptr, 20, saved).show);
}

}  // namespace text_window_test
}  // namespace drafter
