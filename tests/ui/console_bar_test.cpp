// The docked console bar's rules: heights for line counts, the console's place by dock side and sizing, the
// floating frame snapped to whole lines, the Close range, and the line counts and dock state kept in the
// profile (out-of-range counts, a failed dock-state load).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/message_file.h"
#include "platform/ini.h"
#include "tests/support/message_table.h"
#include "tests/ui/console_metrics.h"
#include "tests/support/temp_folder.h"
#include "ui/frame/console_bar.h"

namespace drafter {
namespace console_bar_test {

using Messages = testing_support::MessageTableScope;

using testing_support::Console16;

TEST(ConsoleBarSize, HeightsForLinesDockedFloatingAndWithoutConsole) {
    const ConsoleWindow console = Console16();
    ConsoleBar bar;
    EXPECT_EQ(7, ConsoleBarHeightFor(bar, 3));  // no console yet
    bar.console = &console;
    const struct {
        int docked, lines, height;
    } cases[] = {{1, 1, 7 + 25}, {1, 3, 7 + 17 + 32 + 9}, {0, 1, 2 + 25}, {0, 4, 2 + 17 + 48 + 9}};
    for (const auto& k : cases) {
        bar.docked = k.docked;
        EXPECT_EQ(k.height, ConsoleBarHeightFor(bar, k.lines)) << k.docked << " " << k.lines;
        // The lines that fit in exactly that height are those lines.
        EXPECT_EQ(k.lines, ConsoleBarLinesFit(bar, k.height)) << k.docked << " " << k.lines;
    }
    int w = 0, h = 0;
    // The docked size takes its line count from dockedLines: 42 pixels of console plus the 7 of
    // the docked bar make 49.
    bar.dockedLines = 2;
    ConsoleBarDockedSize(bar, &w, &h);
    EXPECT_EQ(0x7FFF, w);
    EXPECT_EQ(17 + 16 + 9 + 7, h);
}

// A docked bar keeps a 5-pixel band on the edge away from its dock side, and the console gets the
// rest. In 300 by 60 that is 5 to 60 when docked at the bottom and 0 to 55 when docked on top; a
// floating bar has no band.
TEST(ConsoleBarPlace, ConsoleByDockSideAndSizing) {
    const ConsoleWindow console = Console16();
    ConsoleBar bar;
    bar.console = &console;
    struct Case {
        const char* what;
        int docked;
        std::uint32_t side;
        // While sizing is set, sizingDocked decides the place and docked is ignored, so the last
        // two cases give the two flags opposite values.
        int sizing, sizingDocked;
        RectI place;
    };
    const Case cases[] = {
        {"docked at the bottom: the band above", 1, 0x8200, 0, 0, {0, 5, 300, 60}},
        {"docked on top: the band below", 1, 0x2800, 0, 0, {0, 0, 300, 55}},
        {"floating", 0, 0x8200, 0, 0, {0, 0, 300, 60}},
        {"sizing remembers it was docked", 0, 0x8200, 1, 1, {0, 5, 300, 60}},
        {"sizing remembers it floated", 1, 0x8200, 1, 0, {0, 0, 300, 60}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // One bar serves all the cases, so each writes all four fields; a leftover sizing flag
        // would override the next case's docked value.
        bar.docked = k.docked;
        bar.dockSide = k.side;
        bar.sizing = k.sizing;
        bar.sizingDocked = k.sizingDocked;
        EXPECT_EQ(k.place, ConsoleBarChildPlace(bar, 300, 60));
    }
    // A bar shorter than its band gives the console no height.
    bar.sizing = 0;
    bar.docked = 1;
    // dockSide still holds 0x8200 from the last case, so the band is on top. The console's top of
    // 5 lies below the bar's height of 3, and the bottom is raised to 5 rather than left above the
    // top.
    EXPECT_EQ((RectI{0, 5, 300, 5}), ConsoleBarChildPlace(bar, 300, 3));
}

// Placing the console also has a side effect: a floating bar records the width and the whole lines
// it was given, which a docked placement must leave alone.
TEST(ConsoleBarPlace, FloatingResizeKeepsWidthAndLinesDockedDoesNot) {
    const ConsoleWindow console = Console16();
    ConsoleBar bar;
    bar.console = &console;
    bar.docked = 0;
    (void)ConsoleBarChildPlace(bar, 420, 17 + 32 + 9);  // three lines
    EXPECT_EQ(420, bar.floatingWidth);
    EXPECT_EQ(3, bar.floatingLines);
    bar.docked = 1;
    (void)ConsoleBarChildPlace(bar, 900, 300);
    // The docked call was 900 wide and had room for far more than three lines, so unchanged values
    // show that nothing was recorded.
    EXPECT_EQ(420, bar.floatingWidth);
    EXPECT_EQ(3, bar.floatingLines);
    // A dock change that did not resize places the console at once; one that did waits for the size.
    ConsoleBarSizingBegin(bar, RectI{0, 0, 300, 60}, 1);
    RectI place;
    // The rectangle equals the one given at the start of sizing, so the answer is 1, the place is
    // filled in and sizing ends.
    EXPECT_EQ(1, ConsoleBarDockChanged(bar, 1, 0x2800, RectI{0, 0, 300, 60}, &place));
    EXPECT_EQ((RectI{0, 0, 300, 55}), place);
    EXPECT_EQ(0, bar.sizing);
    ConsoleBarSizingBegin(bar, RectI{0, 0, 300, 60}, 1);
    // Here 200 by 80 differs from the 300 by 60 at the start, so the answer is 0, but the new
    // docked flag is stored all the same.
    EXPECT_EQ(0, ConsoleBarDockChanged(bar, 0, 0, RectI{0, 0, 200, 80}, &place));
    EXPECT_EQ(0, bar.docked);
}

// With 20 pixels of non-client height, one line needs 47 and two need 64. A proposed 63 therefore
// snaps down to 47, 64 stays, and anything from 1 to 46 is raised to 47.
TEST(ConsoleBarFrame, AnyHeightSnapsToWholeLinesAtLeastOne) {
    const ConsoleWindow console = Console16();
    ConsoleBar bar;
    bar.console = &console;
    bar.docked = 1;  // the floating frame's rule does not depend on the docked flag it holds
    const int nonClient = 20;
    const int one = nonClient + 2 + 25;
    // A proposed height of 0 is passed through and not raised to one line.
    EXPECT_EQ(0, ConsoleBarFrameHeightSnap(bar, 0, nonClient));
    // The expected heights need the floating margin of 2, so they are computed on a copy, while
    // the bar under test keeps its docked flag.
    ConsoleBar floating = bar;
    floating.docked = 0;
    for (int h = 1; h < 400; ++h) {
        const int snapped = ConsoleBarFrameHeightSnap(bar, h, nonClient);
        int lines = 0;  // the line count whose height the snapped one is
        // The largest height tried, 399, holds 22 lines, so 40 is ample. If no count matches,
        // lines stays 0 and the assertion below fails.
        for (int n = 1; n < 40 && !lines; ++n)
            if (nonClient + ConsoleBarHeightFor(floating, n) == snapped) lines = n;
        ASSERT_GE(lines, 1) << h;
        if (h >= one) {
            ASSERT_LE(snapped, h) << h;
            ASSERT_GT(nonClient + ConsoleBarHeightFor(floating, lines + 1), h) << h;  // the most that fit
        } else {
            ASSERT_EQ(one, snapped) << h;
        }
    }
    ConsoleBar bare;
    EXPECT_EQ(90, ConsoleBarFrameHeightSnap(bare, 90, nonClient));  // no console: as proposed
}

// Windows uses the low four bits of a system command itself, so 0xF060 to 0xF06F all mean Close.
// The values just outside, 0xF05F and 0xF070, must pass through.
TEST(ConsoleBarFrame, CloseRangeIsSwallowed) {
    const struct {
        std::uint32_t command;
        int swallowed;
    } cases[] = {{0xF060, 1}, {0xF06F, 1}, {0xF05F, 0}, {0xF070, 0}, {0xF120, 0}};
    for (const auto& k : cases) EXPECT_EQ(k.swallowed, ConsoleBarFrameSwallows(k.command)) << std::hex << k.command;
}

// ---- The profile ---------------------------------------------------------------------------------------

struct ConsoleBarProfile : testing::Test {
    Messages messages;
    testing_support::TempFolder folder;
    std::string profile;
    // The dock callbacks capture nothing and can reach only static members. These outlive a single
    // test, so SetUp resets them.
    static inline std::vector<std::string> calls;
    static inline int loadAnswer = 0;
    ConsoleBarDockStore dock;

    void SetUp() override {
        profile = folder.Dir() + "drafter.ini";
        calls.clear();
        loadAnswer = 0;
        dock.load = [](const char* section, const char* key, void*) {
            calls.push_back(std::string("load ") + section + " " + key);
            return loadAnswer;
        };
        dock.save = [](const char* section, const char* key, void*) {
            calls.push_back(std::string("save ") + section + " " + key);
            return 1;
        };
        dock.dockAt = [](std::uint32_t side, void*) { calls.push_back("dock " + std::to_string(side)); };
    }
    // A failed ASSERT here returns from this helper only; the calling test carries on.
    void Put(const char* key, const char* value) { ASSERT_TRUE(IniWriteString(profile.c_str(), "Console", key, value)); }
};

TEST_F(ConsoleBarProfile, LineCountsOutOfRangeReadAsThree) {
    const struct {
        const char* value;
        int lines;
    } cases[] = {{"0", 3}, {"256", 3}, {"255", 255}, {"1", 1}, {"7", 7}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        // Both keys get the same value, so this test does not tell which key feeds which count.
        // The accepted range is 1 to 255.
        Put("DockedConsoleLines", k.value);
        Put("DockedConsoleBarLines", k.value);
        ConsoleBar bar;
        ASSERT_EQ(1, ConsoleBarStateLoad(bar, profile.c_str(), dock));
        EXPECT_EQ(k.lines, bar.floatingLines);
        EXPECT_EQ(k.lines, bar.dockedLines);
    }
}

TEST_F(ConsoleBarProfile, AFailedDockLoadDocksAtTheBottomAndSavedStateReadsBack) {
    ConsoleBar bar;
    ASSERT_EQ(1, ConsoleBarStateLoad(bar, profile.c_str(), dock));
    EXPECT_EQ(3, bar.floatingLines);  // nothing saved: the defaults
    // loadAnswer is 0, so the failed load is followed by docking at 33280, which is 0x8200, the
    // value used for the bottom in the placement cases.
    EXPECT_EQ((std::vector<std::string>{"load Console DockedConsole", "dock 33280"}), calls);

    calls.clear();
    loadAnswer = 1;
    // The two counts differ from each other and from the default of 3, so a value that was lost or
    // read from the wrong key would show.
    bar.floatingLines = 6;
    bar.dockedLines = 2;
    ASSERT_EQ(1, ConsoleBarStateSave(bar, profile.c_str(), dock));
    ConsoleBar again;
    ASSERT_EQ(1, ConsoleBarStateLoad(again, profile.c_str(), dock));
    EXPECT_EQ(6, again.floatingLines);
    EXPECT_EQ(2, again.dockedLines);
    // With a successful dock load there is no "dock" entry: the fallback side is used only after a
    // failure.
    EXPECT_EQ((std::vector<std::string>{"save Console DockedConsole", "load Console DockedConsole"}), calls);
}

}  // namespace console_bar_test
}  // namespace drafter
