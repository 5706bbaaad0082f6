// Panel sizes and tips without a window: the size table over a measure whose row count jumps, the entry a
// saved row count picks on the first build only, the pointer's classification for tips and the tip timing
// over a fake clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <map>
#include <string>
#include <vector>

#include "ui/framework/panel_create.h"
#include "ui/framework/tool_panel.h"
#include "ui/util/window_side_utils.h"

namespace drafter {
namespace panel_create_test {

// Rows by length: 100 and longer one row, 50 two, 30 four (never three), 20 five, shorter six.
class JumpingMeasure : public SizeTableMeasure {
public:
    // The row count only falls as the length grows, and it jumps from four to two at length 50, so
    // a search for three rows crosses that edge and never lands. Both out parameters are written
    // without a null check, so a caller has to pass both.
    int MeasureAt(int length, int* widest, int* total) override {
        ++calls;
        const int rows = length >= 100 ? 1 : length >= 50 ? 2 : length >= 30 ? 4 : length >= 20 ? 5 : 6;
        *widest = std::min(length, 100);
        *total = rows * 20;
        return rows;
    }
    // Counts the probes of one build, since the test makes a new measure for each case.
    int calls = 0;
};

TEST(SizeTable, CountsThatJumpLeaveGapsAndEntriesAddBordersAndFrame) {
    struct Case {
        const char* what;
        SizeTableHost host;
        // Worked entry: length 51 gives two rows, so the width is 6 + 5 + 51 + 8 = 70 and the
        // height is 4 + 2 * 20 + 6 = 50.
        std::vector<ItemTableEntry> expected;  // rows, length, width, height
    };
    // Width: margin 6 + left border 5 + widest + frame 8; height: bottom border 4 + total + frame 6.
    const Case cases[] = {
        {"three rows never fit: left out; four found by growing then shrinking",
         {100, 20, 100},
         {{1, 100, 119, 30}, {2, 51, 70, 50}, {4, 49, 68, 90}, {5, 21, 40, 110}}},
        {"the shortest length ends the walk", {100, 40, 100}, {{1, 100, 119, 30}, {2, 51, 70, 50}}},
        {"a search may not go below the shortest", {100, 50, 1}, {{1, 100, 119, 30}, {2, 51, 70, 50}}},
    };
    // Each case gets its own table, measure and frame, so neither the entries nor the probe count
    // carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItemTable table;
        ItemTableInit(&table);
        JumpingMeasure measure;
        SizeTableFrame frame;
        frame.frameWidth = 8;
        frame.frameHeight = 6;
        SizeTableEntriesBuild(&table, c.host, measure, frame);
        // Fatal on a mismatch, because the loop below indexes the table by the expected count.
        ASSERT_EQ(static_cast<int>(c.expected.size()), ItemTableCount(table));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.expected[i].rows, table.entries[i].rows);
            EXPECT_EQ(c.expected[i].length, table.entries[i].length);
            EXPECT_EQ(c.expected[i].width, table.entries[i].width);
            EXPECT_EQ(c.expected[i].height, table.entries[i].height);
        }
        // Bounds the work of a build: a row count that no length gives, such as three here, must
        // not keep the search probing.
        EXPECT_LT(measure.calls, 2000);
    }
}

// The index for a saved row count may lie outside the table, as -1 or as 1 in a table of one
// entry. It therefore has to go through SizeTableIndexClip before it is used on the entries.
TEST(SizeTable, SavedRowCountPicksTheIndex) {
    // Only the row count of each entry is set, as the choice of the index is tested on rows alone.
    // The cases list their rows in ascending order, as the built tables above do.
    auto table = [](std::vector<int> rows) {
        ItemTable t;
        ItemTableInit(&t);
        for (int r : rows) {
            ItemTableEntry e;
            e.rows = r;
            ItemTableAdd(&t, e);
        }
        return t;
    };
    struct Case {
        std::vector<int> rows;
        // saved and hasItems are the inputs; index is the raw answer and clipped is the same
        // answer brought into the table.
        int saved, hasItems, index, clipped;
    };
    const Case cases[] = {
        {{1, 3}, 2, 1, 1, 1},        // the first with more rows is index 1: it stays 1
        {{1, 2, 4}, 3, 1, 1, 1},     // the entry before the first with more rows
        {{1, 2, 4}, 2, 1, 1, 1},     // exact
        {{2, 3}, 1, 1, -1, 0},       // below the first: -1, clipped to 0
        {{1, 2, 4}, 5, 1, 0, 0},     // none with as many
        {{1, 2, 4}, 0, 0, 1, 1},     // no items
        {{1}, 0, 0, 1, 0},           // no items, one entry: clipped to the last
    };
    for (const Case& c : cases) {
        const ItemTable t = table(c.rows);
        // For rows 1, 2, 4 and a saved 3, the first entry with more rows is index 2, so the answer
        // is the one before it, index 1.
        const int index = SizeTableIndexForRows(t, c.saved, c.hasItems);
        EXPECT_EQ(c.index, index) << c.saved;
        EXPECT_EQ(c.clipped, SizeTableIndexClip(t, index)) << c.saved;
    }
}

TEST(SizeTable, PanelTakesTheSavedRowCountOnTheFirstBuildOnly) {
    ToolPanelRecord record("Draw", 0, 0, 3, kToolPanelFloating, 1);
    // Four buttons with the same caption differ only in command id (10 to 13) and image index (0
    // to 3), so the row counts follow from how many fit side by side.
    for (int i = 0; i < 4; ++i) ToolPanelRecordItemAdd(&record, ToolButtonItemMake(10 + i, "B", i));
    ToolPanelCore core;
    // The core keeps a plain pointer to the record, so the record is declared first and outlives
    // it.
    core.record = &record;
    ASSERT_EQ(1, ToolPanelRecalc(&core));
    // Three rows cannot occur with four equal buttons: three to a row and two to a row both give
    // two rows, and one to a row already gives four.
    ASSERT_EQ(3, core.sizes.count);  // 1, 2 and 4 rows
    EXPECT_EQ(1, core.sizes.current);  // saved 3: the two-row entry
    // Stands for a size chosen after the first build. If the second recalculation applied the
    // saved 3 again, the index would fall back to 1.
    core.sizes.current = 2;
    ASSERT_EQ(1, ToolPanelRecalc(&core));
    EXPECT_EQ(2, core.sizes.current);
    // Upright: one button a row, four rows high.
    int widest = 0, total = 0;
    EXPECT_EQ(4, ToolPanelMeasureAt(core, core.verticalLength, &widest, &total));
    // The upright size adds the borders but no frame, unlike the floating entries of the size
    // table, and it starts from the length rather than from the widest row.
    EXPECT_EQ(core.margin + core.leftBorder + core.verticalLength, core.verticalWidth);
    EXPECT_EQ(core.bottomBorder + total, core.verticalHeight);

    // A panel without items must still end up with one usable entry of one row, so that code
    // reading the current entry has something to read.
    ToolPanelRecord empty("Empty", 0, 0, 0, kToolPanelFloating, 1);
    ToolPanelCore none;
    none.record = &empty;
    ASSERT_EQ(1, ToolPanelRecalc(&none));
    ASSERT_EQ(1, none.sizes.count);
    EXPECT_EQ(0, none.sizes.current);  // index 1 for no items, clipped to the only entry
    EXPECT_EQ(1, none.sizes.entries[0].rows);
}

// ---- Image strips ---------------------------------------------------------------------------------------------------

class StripFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and is
        // copied to dir_ only after the call.
        char pattern[] = "/tmp/panel_strips_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Writes the bytes and opens the file (closed by the fixture's caller).
    int Open(const std::vector<std::uint8_t>& bytes) {
        // Every call uses the same path and overwrites the previous file, so a test finishes with
        // one descriptor before it opens the next.
        const std::string path = dir_ + "/strips.dfy";
        // The stream is a temporary that is destroyed at the end of this statement. That flushes
        // the bytes to disk before open() below reads the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return open(path.c_str(), O_RDONLY);
    }
    std::string dir_;
};

TEST_F(StripFile, StripsLoadAtTheirOffsetsAndABadHeaderReadsNothing) {
    // Two 24-bit pixels take 6 bytes, padded to 8 for the row; with 54 bytes of headers the file
    // has 62 bytes.
    const std::vector<std::uint8_t> small = BmpEncode(2, 1, 24, {0x112233, 0x445566});
    const std::vector<std::uint8_t> large = BmpEncode(3, 2, 24, std::vector<std::uint32_t>(6, 0x0000FF));
    std::vector<std::uint8_t> pastEnd = small;
    // Byte 2 is the low byte of the file size in the header. 62 + 40 = 102 still fits in one byte,
    // so the other size bytes can stay as they are.
    pastEnd[2] = static_cast<std::uint8_t>(small.size() + 40);  // the header claims more than the file holds
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        std::int32_t offset;
        int width;  // 0: no strip
    };
    // The three prefix bytes put the small bitmap at offset 3 and the large one at 3 + 62 = 65, so
    // a loader that ignored the offset would start on the prefix.
    std::vector<std::uint8_t> both = {'P', 'A', 'D'};
    both.insert(both.end(), small.begin(), small.end());
    const std::int32_t largeAt = static_cast<std::int32_t>(both.size());
    both.insert(both.end(), large.begin(), large.end());
    // The refused cases each fail at another point: the claimed size, a file of 10 bytes that ends
    // inside the 14-byte file header, a start with nothing left to read, and a start on bytes that
    // are not a bitmap signature.
    const Case cases[] = {
        {"small strip after a prefix", both, 3, 2},
        {"large strip after the small one", both, largeAt, 3},
        {"header size past the file's end", pastEnd, 0, 0},
        {"cut inside the header", std::vector<std::uint8_t>(small.begin(), small.begin() + 10), 0, 0},
        {"offset at the file's end", small, static_cast<std::int32_t>(small.size()), 0},
        {"offset not on a bitmap", both, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int file = Open(c.file);
        ASSERT_GE(file, 0);
        PanelImagePair pair;
        // The large strip is also reached through smallOffset, because the last argument of the
        // load below is 0 and selects the small strip.
        pair.smallOffset = c.offset;
        const auto strip = ImagePairStripLoad(pair, file, 0);
        // The descriptor is closed before the strip is looked at, so the strip cannot depend on
        // the file staying open.
        close(file);
        if (c.width == 0) {
            EXPECT_EQ(nullptr, strip);
        } else {
            ASSERT_NE(nullptr, strip);
            EXPECT_EQ(c.width, strip->width);
        }
    }
    // With no valid descriptor the load gives null, here for the large strip.
    EXPECT_EQ(nullptr, ImagePairStripLoad(PanelImagePair{}, -1, 1));
}

TEST_F(StripFile, AFailedStripIsLoadedAgainAtTheNextRequestAndTheSettingPicksTheStrip) {
    ToolPanelRecord record("Draw", 0, 0, 0, kToolPanelTop, 1);
    // Both offsets point at the start of the file, so one bitmap serves as the small and as the
    // large strip.
    record.images.smallOffset = 0;
    record.images.largeOffset = 0;
    const int bad = Open({1, 2, 3});
    // The result is 1 although nothing could be loaded, so it does not tell whether a strip
    // exists; a caller has to look at the pointer in the record.
    EXPECT_EQ(1, ToolPanelRecordStripEnsure(&record, bad, 0));
    close(bad);
    // The pointer stays null after the failure, and that is what lets the next request try again.
    EXPECT_EQ(nullptr, record.images.small);
    const int good = Open(BmpEncode(4, 1, 24, std::vector<std::uint32_t>(4, 0)));
    EXPECT_EQ(1, ToolPanelRecordStripEnsure(&record, good, 0));
    // The second load uses the same descriptor after the first one has already read from it.
    EXPECT_EQ(1, ToolPanelRecordStripEnsure(&record, good, 1));
    close(good);
    ASSERT_NE(nullptr, record.images.small);
    EXPECT_EQ(record.images.small, ToolPanelRecordCurrentStrip(&record, 0));
    EXPECT_EQ(record.images.large, ToolPanelRecordCurrentStrip(&record, 1));
    // A loaded strip stays: the next request reads nothing.
    const auto kept = record.images.small;
    // Descriptor -1 could not supply a strip, so the unchanged pointer below shows that the loaded
    // one was kept.
    EXPECT_EQ(1, ToolPanelRecordStripEnsure(&record, -1, 0));
    EXPECT_EQ(kept, record.images.small);
}

TEST(PanelRecord, PrepareGivesEveryItemItsButtonAndFloatFrameSize) {
    // Here the kind is the last argument, while the ToolPanelRecord constructor used above takes
    // it before its last one.
    auto record = ToolPanelRecordInit("Draw", 1, 2, 3, 1, kToolPanelLeft);
    EXPECT_EQ("Draw", ToolPanelRecordName(record.get()));
    EXPECT_EQ(kToolPanelLeft, record->kind);
    EXPECT_EQ(3, record->placement[2]);
    std::vector<ToolButtonSlot> buttons;
    // A record without items still yields one button slot, so the list is never empty after this
    // call.
    EXPECT_EQ(1, ToolPanelRecordPrepare(record.get(), &buttons));
    EXPECT_EQ(1u, buttons.size());  // at least one button
    ToolPanelRecordItemAdd(record.get(), ToolButtonItemMake(41, "Line", 7));
    ToolPanelRecordItemAdd(record.get(), ToolButtonItemMake(42, "Arc", 8));
    // The button list is a snapshot: items added to the record show up in it only after another
    // prepare.
    EXPECT_EQ(1, ToolPanelRecordPrepare(record.get(), &buttons));
    ASSERT_EQ(2u, buttons.size());
    EXPECT_EQ(42u, buttons[1].commandId);
    EXPECT_EQ(8, buttons[1].imageIndex);
    EXPECT_EQ("Arc", ToolPanelRecordItemAt(record.get(), 1)->name);
    int w = 0, h = 0;
    // Without a frame the size is 1 by 1, not zero and not left unwritten.
    FloatFrameSize(nullptr, &w, &h);
    EXPECT_EQ(1, w);
    EXPECT_EQ(1, h);
    ToolPanelCore core;
    core.record = record.get();
    // The recalculation has to come before the frame is created, because the frame takes its size
    // from the current entry of the core's size table.
    ASSERT_EQ(1, ToolPanelRecalc(&core));
    FloatPanelFrame frame;
    FloatFramePanelSet(&frame, &core);
    FloatFrameCreate(&frame, &w, &h);
    EXPECT_EQ(kFloatFrameBarStyle, frame.barStyle);
    EXPECT_EQ(ItemTableAt(core.sizes, core.sizes.current).width, w);
    EXPECT_EQ(ItemTableAt(core.sizes, core.sizes.current).height, h);
}

// ---- Tips ----------------------------------------------------------------------------------------------------------

TEST(ToolBarTipHitTest, CodesInTheirOrder) {
    struct Case {
        TipHitFacts facts;
        int item, rc, hit;
    };
    // The default facts pass every check, so each variant below sets only what it needs to fail.
    TipHitFacts all;
    // Most variants fail two checks at once to show which is asked first: inactive (-4) wins over
    // not valid (-5), not valid over focus in the bar (-6), pointer elsewhere (-3) over focus, and
    // focus over a covered bar (-2).
    TipHitFacts notActive = all;
    notActive.frameActive = 0;
    notActive.frameValid = 0;
    TipHitFacts notValid = all;
    notValid.frameValid = 0;
    notValid.focusInBar = 1;
    TipHitFacts elsewhere = all;
    elsewhere.pointerOverBar = 0;
    elsewhere.focusInFrame = 1;
    elsewhere.focusInBar = 1;
    TipHitFacts focused = all;
    focused.focusInBar = 1;
    focused.underIsBar = 0;
    TipHitFacts covered = all;
    covered.underIsBar = 0;
    const Case cases[] = {
        {notActive, 5, -4, -1}, {notValid, 5, -5, -1}, {elsewhere, 5, -3, -1}, {focused, 5, -6, -1},
        {covered, 5, -2, -1},   {all, 5, 0, 5},        {all, -1, -1, -1},
    };
    for (const Case& c : cases) {
        // 99 is no expected value, so the comparison shows that the hit is written on failure too,
        // as -1.
        int hit = 99;
        EXPECT_EQ(c.rc, ToolBarTipHitTest(c.facts, c.item, &hit));
        EXPECT_EQ(c.hit, hit);
        // The drop target test gives the same codes and accepts a null hit pointer.
        EXPECT_EQ(c.rc, DropTargetTest(c.facts, c.item, nullptr));
    }
}

// A bar of two buttons (x 0..21 Line = 5, 22..43 Circle = 6) with timer 1 on a fake clock.
class ClockBar : public ToolTipBar {
public:
    int TipHitTest(int x, int y, int* hit) override {
        const int item = TipItemHit(x, y);
        if (hit) *hit = item;
        return item == -1 ? -1 : 0;
    }
    // The limits are half open: x 21 is still the first button, x 22 the second, and x 44 or y 22
    // is off the bar.
    int TipItemHit(int x, int y) override {
        if (y < 0 || y >= 22 || x < 0) return -1;
        return x < 22 ? 5 : x < 44 ? 6 : -1;
    }
    void TipShow(int, int, int commandId) override { shown.push_back({now, commandId}); }
    void TipHideWindow(int) override { ++hides; }
    // Only one due time is held, so starting the timer again replaces the pending one, as a window
    // timer with the same id would.
    void TipTimerStart(int ms) override { due = now + ms; }
    // The clock starts at 0 and only goes up, so -1 never comes due.
    void TipTimerKill() override { due = -1; }
    struct Shown {
        int at, id;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown;
    int now = 0, due = -1, hides = 0;
};

// Events have to be listed in order of time, because RunTips only looks at the next one.
struct TipEvent {
    int at;
    int message;
    int x, y;
};

// Runs the events and the timer up to the end time: the tips shown (time, command id).
std::vector<ClockBar::Shown> RunTips(const std::vector<TipEvent>& events, int end, ToolTipState* state = nullptr,
                                     const void* under = nullptr) {
    ToolTipState own;
    if (!state) state = &own;
    ClockBar bar;
    std::size_t next = 0;
    // The last pointer position, handed to the timer. Only moves and left presses update it, so
    // the 99, 99 of an unrelated message does not reach the timer.
    int cx = 0, cy = 0;
    // The clock steps by one millisecond and includes the end, so a tip due exactly at the end
    // time is still recorded.
    for (bar.now = 0; bar.now <= end; ++bar.now) {
        while (next < events.size() && events[next].at == bar.now) {
            const TipEvent& e = events[next++];
            if (e.message == kTipMouseMove || e.message == kTipLeftDown) {
                cx = e.x;
                cy = e.y;
            }
            ToolTipTrack(state, &bar, e.message, e.x, e.y, under);
        }
        // Events of the same millisecond run first, so they can cancel or re-arm a timer that is
        // due now. The timer fires once per start; a refresh needs ToolTipTimer to start it again.
        if (bar.due == bar.now) ToolTipTimer(state, &bar, cx, cy);
    }
    return bar.shown;
}

TEST(ToolTipTrack, TimingOverAFakeClock) {
    using S = ClockBar::Shown;
    struct Case {
        const char* what;
        std::vector<TipEvent> events;
        int end;
        std::vector<S> shown;
    };
    // In the second case the move at 301 repeats the point of 300 and does not restart the wait,
    // so the tip comes at 300 + 600 = 900 and not 901. In the third, the move at 700 reaches the
    // other button while a tip is up, which gives 700 + 50 = 750 and replaces the refresh due at
    // 800.
    const Case cases[] = {
        {"600 ms at rest, then refreshed every 200", {{0, kTipMouseMove, 10, 10}}, 1000, {{600, 5}, {800, 5}, {1000, 5}}},
        {"moving inside the button waits again from the last move",
         {{0, kTipMouseMove, 10, 10}, {300, kTipMouseMove, 12, 10}, {301, kTipMouseMove, 12, 10}},
         950,
         {{900, 5}}},
        {"once shown, the next button follows in 50 ms",
         {{0, kTipMouseMove, 10, 10}, {700, kTipMouseMove, 30, 10}},
         760,
         {{600, 5}, {750, 6}}},
        {"a key press hides and re-arms at 200",
         {{0, kTipMouseMove, 10, 10}, {700, 0x100, 10, 10}},
         900,
         {{600, 5}, {900, 5}}},
        {"a button press before the tip re-arms at 200", {{0, kTipMouseMove, 10, 10}, {100, kTipLeftDown, 10, 10}}, 300,
         {{300, 5}}},
        {"off the buttons the tip goes and stays away",
         {{0, kTipMouseMove, 10, 10}, {700, kTipMouseMove, 60, 10}},
         2000,
         {{600, 5}}},
        {"other messages change nothing", {{0, kTipMouseMove, 10, 10}, {300, 0x2A3, 99, 99}}, 600, {{600, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.shown, RunTips(c.events, c.end));
    }
}

TEST(ToolTipTrack, FlyoutOpenerHidesAtOnce) {
    // Only the addresses of these two matter; they stand for windows that are compared by pointer.
    int opener = 0, flyout = 0;
    ToolTipState state;
    state.flyoutOpen = 1;
    state.flyoutOpener = &opener;
    state.flyoutWindow = &flyout;
    // Starts as if the Line button had been hit before, so that the -1 below shows a reset and not
    // just the initial value.
    state.lastHit = 5;
    // Without the open flyout this move would show a tip at 600; over the opener nothing appears
    // in the whole second.
    EXPECT_TRUE(RunTips({{0, kTipMouseMove, 10, 10}}, 1000, &state, &opener).empty());
    EXPECT_EQ(-1, state.lastHit);
    EXPECT_EQ(-0x7FFF, state.lastX);  // the last point is not taken
    // Inside the flyout a press counts as a move: the tip still comes.
    ToolTipState inFlyout;
    inFlyout.flyoutOpen = 1;
    inFlyout.flyoutOpener = &opener;
    inFlyout.flyoutWindow = &flyout;
    // The press at 0 leads to a tip at 600, the delay of a move; an ordinary press re-arms at 200.
    EXPECT_EQ((std::vector<ClockBar::Shown>{{600, 5}}), RunTips({{0, kTipLeftDown, 10, 10}}, 700, &inFlyout, &flyout));
}

}  // namespace panel_create_test
}  // namespace drafter
