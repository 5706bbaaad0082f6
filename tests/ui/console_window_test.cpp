// The console window's limit, layout, profile font and colours, size handler and the docked bar's band.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/message_table.h"
#include "app/application.h"
#include "devices/command_queue.h"
#include "foundation/message_file.h"
#include "platform/ini.h"
#include "ui/console/console_panes.h"
#include "ui/console/console_store.h"
#include "ui/console/console_window.h"
#include "ui/console/console_window_widget.h"
#include "ui/profile/profile_values.h"

namespace drafter {
namespace console_window_test {

using Messages = testing_support::MessageTableScope;

// A store holding lines "0".."count-1", every third one empty.
void Fill(ConsoleTextStore& store, int count) {
    // The limit goes up before the first add, so none of the lines added below is trimmed; the
    // largest fill in these tests is 60 lines.
    store.maxLines = 4096;
    // Empty lines fall at 2, 5, 8 and so on, so line n holds the text of n unless n % 3 is 2. A
    // fill of 60 gives 20 empty lines.
    for (int i = 0; i < count; ++i) ConsoleStoreAddLine(store, i % 3 == 2 ? "" : std::to_string(i).c_str());
}

// Recounts from the history itself, which gives an independent figure to hold against the store's
// running nonEmptyCount.
int NonEmpty(const ConsoleTextStore& store) {
    int n = 0;
    for (const auto& line : store.history) n += line.empty() ? 0 : 1;
    return n;
}

// ---- The history limit
// -------------------------------------------------------------------------------------

TEST(ConsoleHistoryLimit, RefusedBelow20AndLoweringDropsTheOldestAtOnce) {
    ConsoleTextStore store;
    Fill(store, 60);
    // 19 is one below the lowest limit accepted. The refusal has to leave both the limit and the
    // lines as they were.
    EXPECT_EQ(-1, ConsoleHistoryLimitSet(store, 19));
    EXPECT_EQ(4096, store.maxLines);
    EXPECT_EQ(60u, store.history.size());

    // Lowering to 20 trims within the call, without waiting for the next line: 40 of the 60 lines
    // go and "40" to "59" stay.
    EXPECT_EQ(0, ConsoleHistoryLimitSet(store, 20));
    ASSERT_EQ(20u, store.history.size());
    EXPECT_EQ("40", store.history.front());  // the oldest went
    EXPECT_EQ(NonEmpty(store), store.nonEmptyCount);

    EXPECT_EQ(0, ConsoleHistoryLimitSet(store, 500));  // raising drops nothing
    EXPECT_EQ(20u, store.history.size());
    EXPECT_EQ(500, store.maxLines);
}

// The preference has a narrower range than ConsoleHistoryLimitSet, which accepts 20 and 4096. Here
// 24 and 2049 are turned down without a change.
TEST(ConsoleHistoryLimit, ThePreferenceTakesOnly25To2048AndAnswersTheOldLimit) {
    // The application's store is shared between tests, so it is released first to give the
    // no-store answer and again at the end to leave nothing behind.
    ConsoleStoreRelease();
    EXPECT_EQ(0, ConsoleHistoryLinesGet());  // no store
    ConsoleTextStore& store = AppConsoleStoreEnsure();
    ConsoleTextStoreAppInit(store);
    EXPECT_EQ(2048, ConsoleHistoryLinesGet());
    EXPECT_EQ(80, store.lineWidth);
    EXPECT_EQ(1, store.logFlag);
    const struct {
        int n;
        int after;
    } cases[] = {{19, 2048}, {24, 2048}, {25, 25}, {2049, 25}, {2048, 2048}, {0, 2048}, {-5, 2048}};
    // Carries the limit in force from one case to the next. The setter answers the old limit even
    // when it refuses the new one: after 25 is taken, 2049 answers 25 and 25 stays, then 2048
    // answers 25 and is taken.
    int before = 2048;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(before, ConsoleHistoryLinesSet(c.n));
        EXPECT_EQ(c.after, ConsoleHistoryLinesGet());
        before = c.after;
    }
    ConsoleStoreRelease();
}

TEST(ConsoleRegistry, RegisterOnceAndUnregisterOnlyWhatIsListed) {
    // Two windows share one store, as a store keeps a list of listeners. A null window or a second
    // registration answers 0 and leaves the list alone.
    ConsoleTextStore store;
    ConsoleWindow a(&store), b(&store);
    EXPECT_EQ(0, ConsoleRegister(&store, nullptr));
    EXPECT_EQ(1, ConsoleRegister(&store, &a));
    EXPECT_EQ(0, ConsoleRegister(&store, &a));
    EXPECT_EQ(1, ConsoleRegister(&store, &b));
    EXPECT_EQ(2u, store.listeners.size());
    EXPECT_EQ(0, ConsoleUnregister(&store, nullptr));
    EXPECT_EQ(1, ConsoleUnregister(&store, &a));
    EXPECT_EQ(0, ConsoleUnregister(&store, &a));
    // Removing the first listener moves the second one down to index 0, with no gap left in the
    // list.
    ASSERT_EQ(1u, store.listeners.size());
    EXPECT_EQ(&b, store.listeners[0]);
}

// ---- Geometry
// ----------------------------------------------------------------------------------------------

// Input row 10 (h = 11), history line 10, character 8, scroll column 40, vertical bar 16.
ConsoleWindow MakeWindow(ConsoleTextStore& store) {
    // The metrics are set by hand, so the geometry tests need no real font and their expected
    // pixels can be worked out on paper. Window, input line and pane carry the same character and
    // line sizes, which keeps their results consistent.
    ConsoleWindow window(&store);
    window.lineHeight = 10;
    window.averageCharWidth = 8;
    window.input.charWidth = 8;
    window.input.lineHeight = 10;
    window.verticalScrollWidth = 16;
    window.scrollColumnWidth = 40;
    window.pane.charWidth = 8;
    window.pane.lineHeight = 10;
    window.pane.hasFont = 1;
    return window;
}

TEST(ConsoleGeometry, HeightsAndLinesAgreeAndOnlyTheInputLineFitsAt1) {
    ConsoleTextStore store;
    ConsoleWindow window = MakeWindow(store);
    // The margins take 4 + 4 and the input row 11, so 19 is the first height with a line. The
    // first history line costs 11, one pixel of it a gap, and each later one 10: 30 gives 2, 40
    // gives 3. At 100, 81 is left after 19, the gap leaves 80, and 8 history lines plus the input
    // line make 9.
    const struct {
        int height;
        int lines;
    } cases[] = {{-5, 0}, {0, 0}, {18, 0}, {19, 1}, {28, 1}, {29, 1}, {30, 2}, {39, 2}, {40, 3}, {100, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(c.lines, ConsoleLinesForHeight(window, c.height));
    }
    // The two functions must be inverses for whole line counts, because the docked bar picks its
    // height from a number of lines and the layout then counts the lines back from that height.
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(n, ConsoleLinesForHeight(window, ConsoleHeightForLines(window, n)));
    // Asking for no lines still leaves room for the input line, 8 + 11 pixels.
    EXPECT_EQ(19, ConsoleHeightForLines(window, 0));
    // A line height of 0 answers 0 lines instead of being used as a divisor.
    window.lineHeight = 0;
    EXPECT_EQ(0, ConsoleLinesForHeight(window, 100));

    EXPECT_EQ(0, ConsoleWidthForColumns(window, 0));
    EXPECT_EQ(0, ConsoleWidthForColumns(window, -3));
    // 80 columns of 8 pixels are 640, and 8 more come on top, giving 648. Zero or negative columns
    // answer 0 without that extra.
    EXPECT_EQ(80 * 8 + 8, ConsoleWidthForColumns(window, 80));
}

TEST(ConsoleGeometry, LayoutRectanglesAgainstClientAreas) {
    // The bar's right end is the inner right edge less the vertical bar: 396 - 16 = 380. Its left
    // end is that minus the column width plus 3: 380 - 40 + 3 = 343, and in the narrow case 28 - 6
    // + 3 = 25. With one line there is no room for history, so pane and bar are both parked.
    const struct {
        const char* name;
        RectI client;
        int horizontalBar;
        int lines;
        RectI pane, bar;
    } cases[] = {
        // C = (4, 4, 396, 96); right = 380; width min(40, 94).
        {"roomy", {0, 0, 400, 100}, 16, 9, {4, 4, 396, 84}, {343, 85, 380, 96}},
        // A bar lower than the input row: its bottom is its top + the bar height.
        {"thin bar", {0, 0, 400, 100}, 8, 9, {4, 4, 396, 84}, {343, 85, 380, 93}},
        // Narrow: a quarter of the width (24 / 4 = 6) is less than the column.
        {"narrow", {0, 0, 48, 100}, 16, 9, {4, 4, 44, 84}, {25, 85, 28, 96}},
        {"input line only", {0, 0, 400, 25}, 16, 1, kConsoleParked, kConsoleParked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleTextStore store;
        ConsoleWindow window = MakeWindow(store);
        window.client = c.client;
        // The call has two results: it returns the pane and scroll-bar rectangles and also writes
        // the input line's rectangle into the window.
        const ConsoleWindowLayoutRects r = ConsoleWindowLayout(window, c.horizontalBar);
        EXPECT_EQ(c.lines, r.lines);
        EXPECT_EQ(c.pane, r.pane);
        EXPECT_EQ(c.bar, r.scrollBar);
        EXPECT_EQ(c.client.bottom - 4, window.inputRect.bottom);  // the input line was placed
    }
}

// ---- The text pane's size handler
// --------------------------------------------------------------------------

struct InvalidateRecorder : ConsolePaneHost {
    // Keeps the rectangles in call order, so a test can check how many repaints were asked for as
    // well as where.
    std::vector<RectI> invalid;
    void Invalidate(const RectI& rect) override { invalid.push_back(rect); }
};

TEST(ConsoleTextPaneSize, OnlyGrownStripsRepaintAndOnlyAHeightChangeScrollsToTheEnd) {
    ConsoleTextStore store;
    Fill(store, 50);
    ConsoleTextPane pane;
    InvalidateRecorder host;
    pane.store = &store;
    pane.host = &host;
    pane.hasFont = 1;
    pane.charWidth = 8;
    pane.lineHeight = 10;
    pane.clientWidth = 300;
    pane.clientHeight = 200;
    // The ranges are worked out for the starting size first; the view is then put at the top so
    // that a later jump to the end shows up.
    ConsoleTextPaneScrollRanges(pane);
    pane.firstVisible = 0;

    // The strip starts at 284, the old width 300 less the 16 pixel scroll bar, since the place
    // where the old bar stood needs painting too. The height is unchanged, so the view stays at
    // the top.
    ConsoleTextPaneOnSize(pane, 310, 200, 16, 16);  // wider
    ASSERT_EQ(1u, host.invalid.size());
    EXPECT_EQ((RectI{284, 0, 310, 200}), host.invalid[0]);
    EXPECT_EQ(0, pane.firstVisible);

    host.invalid.clear();
    ConsoleTextPaneOnSize(pane, 300, 200, 16, 16);  // narrower: nothing to repaint
    EXPECT_TRUE(host.invalid.empty());
    EXPECT_EQ(0, pane.firstVisible);

    // The same rule downwards: the strip starts at 200 - 16 = 184 and runs to the new bottom, 230.
    // This time the height changed, so the view moves to the last line.
    ConsoleTextPaneOnSize(pane, 300, 230, 16, 16);  // taller
    ASSERT_EQ(1u, host.invalid.size());
    EXPECT_EQ((RectI{0, 184, 300, 230}), host.invalid[0]);
    EXPECT_GT(pane.verticalRange, 0);
    EXPECT_EQ(pane.verticalRange, pane.firstVisible);

    host.invalid.clear();
    // The previous resize left the view at the end, so it goes back to the top; otherwise the last
    // check would hold without any scrolling.
    pane.firstVisible = 0;
    ConsoleTextPaneOnSize(pane, 5, 5, 16, 16);  // both shrink past the bars: no strip, still to the end
    EXPECT_TRUE(host.invalid.empty());
    EXPECT_EQ(pane.verticalRange, pane.firstVisible);
}

// ---- Profile font and colours
// ------------------------------------------------------------------------------

class ConsoleProfile : public ::testing::Test {
protected:
    // Being a member, the message table is set up before SetUp runs and lasts through TearDown.
    // Section and title are passed as message ids, so the profile functions need the table to
    // build their names.
    Messages messages_;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal. Each test gets its own folder and starts without a profile.
        char pattern[] = "/tmp/console_window_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        file_ = dir_ + "/drafter.ini";
        ProfileScreenServices screen;
        // A fixed 96 pixels per inch and a font check that accepts every font make the conversions
        // independent of the machine's screen and installed fonts.
        screen.screenPixelsPerInchY = [] { return 96; };
        screen.fontCheck = [](const LogicalFontRecord&, int) { return 1; };
        // The services are global to the process. The former set is kept here so that TearDown can
        // put it back for other tests.
        saved_ = ProfileScreenServicesSet(screen);
    }
    void TearDown() override {
        ProfileScreenServicesSet(saved_);
        std::filesystem::remove_all(dir_);
    }
    // The pointer belongs to file_ and stays valid while that string is unchanged, which holds
    // from SetUp to the end of a test.
    const char* F() const { return file_.c_str(); }
    std::string dir_, file_;
    ProfileScreenServices saved_;
};

TEST_F(ConsoleProfile, ABold13PixelFontGoesThroughTeardownIntoANewConsole) {
    // Either this scope opened the table or it was loaded already; both will do, since what
    // matters is that the ids can be resolved.
    ASSERT_TRUE(messages_.opened || MsgTableLoaded());
    ConsoleWindowSettings first;
    first.titleId = kStringConsoleTitleDocked;
    first.faceName = "Mono";
    // A negative height counts pixels of character height, the convention of Windows logical
    // fonts, so -13 is a 13 pixel font.
    first.fontHeight = -13;
    first.bold = 1;
    EXPECT_EQ(1, ConsoleFontSave(first, F(), 96));
    LogicalFontRecord raw;
    ASSERT_EQ(1, ProfileReadFontById(kStringConsoleSection, kStringConsoleTitleDocked, &raw, F()));
    // The settings hold bold as a flag, but the profile holds a weight: 1 is written as 700 and
    // read back as 1. The height is stored in points, which keeps the entry usable at another
    // resolution.
    EXPECT_EQ(700, raw.weight);
    EXPECT_EQ(PixelsToPoints(96, 13), raw.height);
    EXPECT_STREQ("Mono", raw.faceName);

    ConsoleWindowSettings next;
    next.titleId = kStringConsoleTitleDocked;
    ASSERT_EQ(1, ConsoleFontLoad(next, F(), 96));
    EXPECT_EQ("Mono", next.faceName);
    // The stored points are turned back into pixels at the same 96 per inch, and the round trip
    // must land on -13 again, sign included.
    EXPECT_EQ(-13, next.fontHeight);
    EXPECT_EQ(1, next.bold);
    EXPECT_EQ(0, next.italic);

    ConsoleWindowSettings other;  // another title reads nothing
    other.titleId = kStringConsoleTitleText;
    EXPECT_EQ(0, ConsoleFontLoad(other, F(), 96));
}

TEST_F(ConsoleProfile, AProportionalFontIsRefusedForTheTenPointDefault) {
    ConsoleWindowSettings console;
    console.faceName = "Serif";
    console.fontHeight = -20;
    console.bold = 1;
    // The second argument says whether the font is fixed pitch. With 1 the settings stay
    // untouched; with 0 face, height and bold are all replaced.
    EXPECT_EQ(1, ConsoleFontAccept(console, 1, "Fixed", 96));
    EXPECT_EQ("Serif", console.faceName);
    EXPECT_EQ(0, ConsoleFontAccept(console, 0, "Fixed", 96));
    EXPECT_EQ("Fixed", console.faceName);
    EXPECT_EQ(-13, console.fontHeight);  // MulDiv(-10, 96, 72)
    EXPECT_EQ(0, console.bold);
    // The default is sized in points, so its pixels follow the resolution: -10 * 144 / 72 = -20.
    ConsoleFontAccept(console, 0, "Fixed", 144);
    EXPECT_EQ(-20, console.fontHeight);
}

TEST_F(ConsoleProfile, ColoursAreWrittenAlwaysAndReadOnlyWithTheFlag) {
    // Every colour has a different value, so one copied into the wrong field would show.
    ConsoleColours system;
    system.text = ColorRgb(1, 2, 3);
    system.background = ColorRgb(4, 5, 6);
    system.highlightText = ColorRgb(7, 8, 9);
    system.highlightBackground = ColorRgb(10, 11, 12);

    ConsoleWindowSettings writer;
    writer.titleId = kStringConsoleTitleText;
    writer.colours.text = ColorRgb(200, 0, 0);
    writer.colours.background = ColorRgb(0, 0, 50);
    EXPECT_EQ(1, ConsoleColorsSave(writer, F()));
    char text[64] = {};
    // The key is the title's name followed by the colour's suffix, which keeps the colours of
    // differently titled consoles apart in one section. The value is three decimal numbers
    // separated by blanks.
    IniReadString(F(), "Console", "TextConsoleText", "", text, sizeof text);
    EXPECT_STREQ("200 0 0", text);

    // With the flag at 0 the system colours win, although the file by now holds colours for this
    // very title.
    ConsoleWindowSettings off;
    off.titleId = kStringConsoleTitleText;
    EXPECT_EQ(1, ConsoleColorsLoad(off, F(), 0, system));
    EXPECT_EQ(system.text, off.colours.text);
    EXPECT_EQ(system.highlightBackground, off.colours.highlightBackground);

    // With the flag set, the highlight pair comes from the two colours read and not from the
    // system pair: the text colour 200 0 0 becomes the highlight background.
    ConsoleWindowSettings on;
    on.titleId = kStringConsoleTitleText;
    EXPECT_EQ(1, ConsoleColorsLoad(on, F(), 1, system));
    EXPECT_EQ(ColorRgb(200, 0, 0), on.colours.text);
    EXPECT_EQ(ColorRgb(0, 0, 50), on.colours.background);
    EXPECT_EQ(ColorRgb(0, 0, 50), on.colours.highlightText);  // a selection inverts
    EXPECT_EQ(ColorRgb(200, 0, 0), on.colours.highlightBackground);

    ConsoleWindowSettings untitled;  // title id 0: the keys are the bare suffixes
    untitled.titleId = 0;
    untitled.colours.text = ColorRgb(9, 9, 9);
    EXPECT_EQ(1, ConsoleColorsSave(untitled, F()));
    IniReadString(F(), "Console", "Text", "", text, sizeof text);
    EXPECT_STREQ("9 9 9", text);
}

// ---- The docked bar's band
// ---------------------------------------------------------------------------------

struct FillRecorder : PanePainter {
    // The order of the fills is kept, because the band test identifies each part by its position
    // in the list. Text is ignored.
    std::vector<std::pair<RectI, std::uint32_t>> fills;
    void TextOpaque(const RectI&, int, int, const std::string&, std::uint32_t, std::uint32_t) override {}
    void Fill(const RectI& rect, std::uint32_t colour) override { fills.emplace_back(rect, colour); }
};

TEST(ConsoleBarBand, TheBandSitsAtTheEdgeFacingTheDrawingAndOnlyWhileDocked) {
    const RectI client{0, 0, 300, 60};
    const ConsoleBandColours colours;
    // The band is 4 pixels high and the line takes the row next to it on the console's side. In a
    // client 60 high, a band at the bottom covers 56 to 60 with its line at 55; a band at the top
    // covers 0 to 4 with its line at 4.
    const struct {
        std::uint32_t dock;
        RectI band;
        int lineY;
    } cases[] = {
        {0x2000, {0, 56, 300, 60}, 55},
        {0x0800, {0, 56, 300, 60}, 55},
        {0x8000, {0, 0, 300, 4}, 4},
        {0x1000, {0, 0, 300, 4}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dock);
        EXPECT_EQ(c.band, ConsoleBarBandRect(client, c.dock));
        FillRecorder painter;
        ConsoleBarOnPaint(painter, client, 1, c.dock, colours);
        // The six fills are the line, the band's four edges and its inside, in that order. The
        // inside comes last and is one pixel smaller on each side: 57 to 59 for a band from 56 to
        // 60.
        ASSERT_EQ(6u, painter.fills.size());
        EXPECT_EQ((RectI{0, c.lineY, 300, c.lineY + 1}), painter.fills[0].first);
        EXPECT_EQ(colours.frame, painter.fills[0].second);
        EXPECT_EQ((RectI{1, c.band.top + 1, 299, c.band.bottom - 1}), painter.fills.back().first);
        EXPECT_EQ(colours.face, painter.fills.back().second);
        EXPECT_EQ(colours.shadow, painter.fills[1].second);     // top
        EXPECT_EQ(colours.highlight, painter.fills[3].second);  // bottom

        // The docked flag decides, not the dock side: the side is still passed here, yet nothing
        // is painted.
        FillRecorder floating;
        ConsoleBarOnPaint(floating, client, 0, c.dock, colours);
        EXPECT_TRUE(floating.fills.empty());
    }
    InvalidateRecorder host;
    // Without a painter the band cannot be drawn at once, so its rectangle is handed to the host
    // to be repainted.
    ConsoleBarBandDraw(nullptr, RectI{0, 0, 300, 4}, colours, &host);
    ASSERT_EQ(1u, host.invalid.size());
    EXPECT_EQ((RectI{0, 0, 300, 4}), host.invalid[0]);
}

// ---- Copy and paste
// ---------------------------------------------------------------------------------------

TEST(ConsoleCopy, RangesColumnsAndTheNonEmptyCount) {
    ConsoleTextStore store;
    store.maxLines = 100;
    for (const char* line : {"alpha", "", "bravo", "charlie"}) ConsoleStoreAddLine(store, line);
    // The last column is exclusive: columns 1 to 4 of "bravo" give "rav". A first line of -1 takes
    // the whole history and ignores the columns. With nonEmpty set, indexes skip empty lines, so 0
    // to 2 means alpha, bravo, charlie. Each copied line ends in a line break, even when its
    // columns lie past the end.
    const struct {
        const char* name;
        int first, last, firstColumn, lastColumn, nonEmpty;
        const char* text;
    } cases[] = {
        {"the whole history", -1, 0, 3, 3, 0, "alpha\n\nbravo\ncharlie\n"},
        {"columns cut the first and last lines only", 0, 3, 2, 3, 0, "pha\n\nbravo\ncha\n"},
        {"counted among the non-empty lines", 0, 2, 2, 3, 1, "pha\nbravo\ncha\n"},
        {"one line, both columns", 2, 2, 1, 4, 0, "rav\n"},
        {"columns past the end", 0, 0, 10, 20, 0, "\n"},
        {"no column limits, a last line past the end", 2, 99, -1, -1, 0, "bravo\ncharlie\n"},
        {"a first line past the end", 9, 12, -1, -1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text,
                  ConsoleCopyRangeText(store, c.first, c.last, c.firstColumn, c.lastColumn, c.nonEmpty));
    }
}

TEST(ConsoleCopy, TheSelectionInEitherDirectionAndNoneWithoutOne) {
    ConsoleTextStore store;
    store.maxLines = 100;
    for (const char* line : {"alpha", "", "bravo", "charlie"}) ConsoleStoreAddLine(store, line);
    ConsoleTextPane pane;
    pane.store = &store;
    // A pane fresh from its constructor has no selection, so the answer is empty and not the whole
    // history.
    EXPECT_EQ("", ConsoleSelectionText(pane));
    pane.selStartLine = 0, pane.selStartColumn = 3, pane.selEndLine = 2, pane.selEndColumn = 2;
    EXPECT_EQ("ha\n\nbr\n", ConsoleSelectionText(pane));
    // Line and column are swapped as pairs. The two ends must be put in order before copying, or
    // an upward drag would give the wrong columns.
    std::swap(pane.selStartLine, pane.selEndLine);  // dragged upwards
    std::swap(pane.selStartColumn, pane.selEndColumn);
    EXPECT_EQ("ha\n\nbr\n", ConsoleSelectionText(pane));
    pane.skipEmptyLines = 1;  // the docked console counts the lines it shows
    EXPECT_EQ("ha\nbravo\nch\n", ConsoleSelectionText(pane));
    pane.selEndLine = pane.selStartLine, pane.selEndColumn = pane.selStartColumn;  // a click, no drag
    EXPECT_EQ("", ConsoleSelectionText(pane));
}

TEST(ConsolePaste, OnlyTheTextUpToTheFirstLineBreakIsSentAsCommandText) {
    // Either a line feed or a carriage return ends the text, and the break itself is not sent. If
    // nothing stands before it, as in "\nLINE", the call answers 0 and queues nothing; it does not
    // go on to the next line.
    const struct {
        const char* clipboard;
        int result;
        const char* sent;
    } cases[] = {
        {"LINE 1,2\nERASE ALL\n", 1, "LINE 1,2"},
        {"ZOOM E\rQUIT", 1, "ZOOM E"},
        {"CIRCLE", 1, "CIRCLE"},
        {"\nLINE", 0, ""},
        {"", 0, ""},
        {nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboard ? c.clipboard : "null");
        // The queue is shared, so it is emptied before each case; otherwise text left from the
        // case before could pass for this one's.
        CommandQueueClear();
        EXPECT_EQ(c.result, ConsolePasteText(c.clipboard));
        EXPECT_STREQ(c.sent, CommandQueueSize() ? CommandQueuePeek() : "");
    }
    CommandQueueClear();
}

// ---- The pane's font
// ---------------------------------------------------------------------------------------

TEST(ConsoleTextPaneFont, ANewFontResetsThePositionsAndRepaintsUnlessMinimised) {
    ConsoleTextStore store;
    Fill(store, 50);
    ConsoleTextPane pane;
    InvalidateRecorder host;
    pane.host = &host;
    pane.clientWidth = 300;
    pane.clientHeight = 100;
    ConsoleTextPaneAttachStore(pane, &store);
    EXPECT_EQ(&store, pane.store);
    // With 0 as the last argument the font is set without a repaint, which is why the host has
    // recorded nothing up to the check below.
    ConsoleTextPaneSetFont(pane, 8, 10, 0);
    ConsoleTextPaneScrollToEnd(pane);
    ASSERT_GT(pane.firstVisible, 0);
    // Both positions must be away from 0 before the font changes, or the reset could not be seen.
    pane.horizontalPosition = 3;
    EXPECT_TRUE(host.invalid.empty());

    ConsoleTextPaneSetFont(pane, 7, 12, 1);
    EXPECT_EQ(0, pane.firstVisible);
    EXPECT_EQ(0, pane.horizontalPosition);
    EXPECT_EQ(12, pane.lineHeight);
    // 100 / 12 leaves 8 whole lines in view, so 50 - 8 = 42 is the last first line.
    EXPECT_EQ(50 - 100 / 12, pane.verticalRange);  // recomputed for the new line height
    ASSERT_EQ(1u, host.invalid.size());
    EXPECT_EQ((RectI{0, 0, 300, 100}), host.invalid[0]);

    // A repaint is asked for again, but the minimised pane adds none: the count stays at 1.
    pane.minimised = 1;
    ConsoleTextPaneSetFont(pane, 7, 12, 1);
    EXPECT_EQ(1u, host.invalid.size());
}

// ---- The console's frame
// -----------------------------------------------------------------------------------

bool Filled(const FillRecorder& painter, const RectI& rect, std::uint32_t colour) {
    // Looks for an exact rectangle and colour anywhere in the list, so the frame tests do not
    // depend on the painting order.
    for (const auto& [r, c] : painter.fills)
        if (r == rect && c == colour) return true;
    return false;
}

// C = (4, 4, 396, 96): the outer frame at C + 2, the pane's frame at C + 1 down to the pane's bottom,
// its bottom edge ending at the scroll-bar column (343); the input band framed below it.
TEST(ConsoleFrame, TheMarginTheOuterFrameAndThePaneAndInputBandsFramedApart) {
    ConsoleTextStore store;
    ConsoleWindow window = MakeWindow(store);
    window.client = RectI{0, 0, 400, 100};
    const ConsoleWindowLayoutRects layout = ConsoleWindowLayout(window, 16);
    // The expected rectangles below are written with 343 and 85. Checking both here makes a change
    // in the layout fail at its cause instead of as a row of missing fills.
    ASSERT_EQ(343, layout.scrollBar.left);
    ASSERT_EQ(85, window.inputRect.top);
    ConsoleBandColours colours;
    // Four different small numbers, so that a fill with the wrong colour cannot match by chance.
    colours.face = 1, colours.shadow = 2, colours.highlight = 3, colours.frame = 4;
    FillRecorder painter;
    ConsoleWindowFramePaint(painter, window, layout, colours);
    // The pane's bottom edge and the input band's top edge share row 84 but differ in colour, and
    // the band's right edge closes at 342, just left of the scroll-bar column.
    const struct {
        const char* name;
        RectI rect;
        std::uint32_t colour;
    } expected[] = {
        {"margin top", {0, 0, 400, 4}, 1},
        {"margin right", {396, 4, 400, 96}, 1},
        {"outer top", {2, 2, 397, 3}, 2},
        {"outer bottom", {2, 97, 398, 98}, 3},
        {"pane top", {3, 3, 396, 4}, 4},
        {"pane right", {396, 3, 397, 85}, 1},
        {"pane bottom, up to the scroll-bar column", {3, 84, 343, 85}, 1},
        {"input band top", {3, 84, 342, 85}, 4},
        {"input band right, at the scroll-bar column", {342, 84, 343, 97}, 1},
    };
    for (const auto& e : expected) EXPECT_TRUE(Filled(painter, e.rect, e.colour)) << e.name;

    // Only the input line fits: no pane frame; the band runs across the whole width.
    window.client = RectI{0, 0, 400, 25};
    const ConsoleWindowLayoutRects small = ConsoleWindowLayout(window, 16);
    ASSERT_EQ(1, small.lines);
    FillRecorder one;
    ConsoleWindowFramePaint(one, window, small, colours);
    EXPECT_FALSE(Filled(one, RectI{396, 3, 397, 85}, 1));
    // The inner area ends at 21 here, so the band's frame reaches 22. With no scroll-bar column in
    // the way, its right edge stands at 396 instead of 342.
    EXPECT_TRUE(Filled(one, RectI{396, window.inputRect.top - 1, 397, 22}, 1));
}

TEST(ConsoleBarConsole, TheConsoleLeavesTheBandAndItsLineFree) {
    const RectI client{0, 0, 300, 60};
    // The console gives up 5 pixels, 4 for the band and 1 for the line, at the bottom for this
    // side and at the top for the next. Floating, it gives up none, whatever side is passed.
    EXPECT_EQ((RectI{0, 0, 300, 55}), ConsoleBarConsoleRect(client, 1, 0x2000));
    EXPECT_EQ((RectI{0, 5, 300, 60}), ConsoleBarConsoleRect(client, 1, 0x8000));
    EXPECT_EQ(client, ConsoleBarConsoleRect(client, 0, 0x2000));
}

// ---- The widget
// --------------------------------------------------------------------------------------------

// A console widget made and destroyed with the application's profile in a private folder.
class ConsoleWidgetProfile : public ConsoleProfile {
protected:
    void SetUp() override {
        // The base goes first because it creates the folder and the file name that F() returns.
        ConsoleProfile::SetUp();
        // The application's path is copied out before it is overwritten, since console widgets
        // read and write their settings through it.
        std::snprintf(saved_path_, sizeof saved_path_, "%s", AppGet().profilePath);
        std::snprintf(AppGet().profilePath, sizeof AppGet().profilePath, "%s", F());
    }
    void TearDown() override {
        // The shared path is restored and the store released before the base removes the folder,
        // so neither is left over for the next test.
        std::snprintf(AppGet().profilePath, sizeof AppGet().profilePath, "%s", saved_path_);
        ConsoleStoreRelease();
        ConsoleProfile::TearDown();
    }
    char saved_path_[kPathMax] = {};
};

TEST_F(ConsoleWidgetProfile, ABoldFixedFontGoesBackToTheProfileAndIntoTheNextConsole) {
    QFont bold = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    bold.setPixelSize(13);
    bold.setBold(true);
    if (!QFontInfo(bold).fixedPitch()) GTEST_SKIP() << "no fixed-pitch font on this platform";
    {
        // The block ends the widget's life on purpose: its teardown writes the font to the profile
        // and takes it off the store's listeners. Both are checked after the closing brace.
        ConsoleWindowWidget first(kStringConsoleTitleDocked);
        first.resize(400, 120);
        EXPECT_EQ(1, first.ConsoleFontSet(&bold));
        EXPECT_EQ(1, first.Settings().bold);
        EXPECT_EQ(1u, AppConsoleStore()->listeners.size());
    }
    EXPECT_EQ(0u, AppConsoleStore()->listeners.size());  // unregistered at teardown
    LogicalFontRecord raw;
    ASSERT_EQ(1, ProfileReadFontById(kStringConsoleSection, kStringConsoleTitleDocked, &raw, F()));
    EXPECT_EQ(700, raw.weight);

    // No font is set on this one; what it shows was read from the profile while it was
    // constructed.
    ConsoleWindowWidget next(kStringConsoleTitleDocked);
    EXPECT_EQ(1, next.Settings().bold);
    EXPECT_EQ(bold.family().toStdString(), next.Settings().faceName);
}

TEST_F(ConsoleWidgetProfile, AProportionalFontGivesTheFixedDefault) {
    QFont proportional(QStringLiteral("Sans Serif"));
    proportional.setStyleHint(QFont::SansSerif);
    proportional.setPixelSize(20);
    if (QFontInfo(proportional).fixedPitch()) GTEST_SKIP() << "no proportional font on this platform";
    ConsoleWindowWidget console(kStringConsoleTitleText);
    // The answer 0 means refused, but the console does change: it takes the system's fixed font at
    // ten points.
    EXPECT_EQ(0, console.ConsoleFontSet(&proportional));
    // The widget works with its own screen's resolution, not the fixture's 96, so the expected
    // height is computed from logicalDpiY.
    EXPECT_EQ(MulDivRound(-10, console.logicalDpiY(), 72), console.Settings().fontHeight);
    EXPECT_EQ(QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toStdString(),
              console.Settings().faceName);
}

// Copy puts the selection (or without one the whole history) on the clipboard, also from Ctrl+C typed
// into the console; paste sends the clipboard's first line as command text.
TEST_F(ConsoleWidgetProfile, CopyAndPasteGoThroughTheClipboard) {
    // A fresh store keeps lines from earlier tests out of the copied text.
    ConsoleStoreRelease();
    ConsoleTextStore& store = AppConsoleStoreEnsure();
    for (const char* line : {"Command: LINE", "Specify first point: 1,2"}) ConsoleStoreAddLine(store, line);
    ConsoleWindowWidget console(kStringConsoleTitleText);
    console.resize(400, 160);
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(nullptr, clipboard);
    ConsoleTextPane& pane = console.Record().pane;
    // The expected text is taken once the console exists, so it covers whatever the store holds by
    // then. The find below makes sure that it includes the lines added here.
    const std::string whole = ConsoleCopyRangeText(store, -1, 0, 0, 0, 0);
    ASSERT_NE(std::string::npos, whole.find("Specify first point: 1,2\n"));
    EXPECT_EQ(1, console.Copy());
    EXPECT_EQ(whole, clipboard->text().toStdString());

    const int last = static_cast<int>(store.history.size()) - 1;
    // Columns 0 to 7 of the last line cover "Specify". The index comes from the history's size, so
    // it does not rely on the store holding just two lines.
    pane.selStartLine = last, pane.selStartColumn = 0, pane.selEndLine = last, pane.selEndColumn = 7;
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    // sendEvent delivers the key before it returns and does not take ownership, so the event can
    // live on the stack and the clipboard can be checked on the next line.
    QCoreApplication::sendEvent(&console, &copy);
    EXPECT_EQ("Specify\n", clipboard->text().toStdString());

    CommandQueueClear();
    clipboard->setText(QStringLiteral("CIRCLE 5,5 2\nERASE ALL"));
    EXPECT_EQ(1, console.Paste());
    EXPECT_STREQ("CIRCLE 5,5 2", CommandQueuePeek());
    CommandQueueClear();
    // An empty clipboard answers 0 and queues nothing, so no blank command is sent. The queue was
    // cleared above to make that visible.
    clipboard->setText(QString());
    EXPECT_EQ(0, console.Paste());
    EXPECT_EQ(0u, CommandQueueSize());
}

// Packs the pixel with ColorRgb, the same way as the palette colours it is compared with.
std::uint32_t Pixel(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return ColorRgb(c.red(), c.green(), c.blue());
}

// The docked bar sizes itself for its lines, keeps its console off the band and paints the band at the
// edge that faces the drawing; floating, the console takes the whole bar.
TEST_F(ConsoleWidgetProfile, TheDockedBarSizesForItsLinesAndPaintsItsBand) {
    ConsoleBarWidget bar;
    EXPECT_EQ(1, bar.Console().Settings().docked);
    EXPECT_EQ(1, bar.Console().Record().pane.skipEmptyLines);
    EXPECT_EQ(kStringConsoleTitleDocked, bar.Console().Settings().titleId);
    bar.resize(500, 100);
    bar.DockSet(1, 0x2000);  // docked at the top: the band at the bottom
    bar.LinesSet(4);
    // Of the 7 extra pixels, 5 go to the band and its line and 2 stay with the console, whose
    // geometry is the bar's height less 5.
    EXPECT_EQ(ConsoleHeightForLines(bar.Console().Record(), 4) + 7, bar.height());
    EXPECT_EQ(QRect(0, 0, 500, bar.height() - 5), bar.Console().geometry());
    QImage image(bar.size(), QImage::Format_RGB32);
    // The flags leave out the child widgets, so the image holds what the bar paints itself and the
    // console cannot cover the rows that are checked.
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QPalette& p = bar.palette();
    const auto rgb = [](const QColor& c) { return ColorRgb(c.red(), c.green(), c.blue()); };
    const int h = bar.height();
    // The rows are counted up from the bottom: the band takes the last four, h - 4 to h - 1, and
    // the line lies above it at h - 5. Column 100 is well away from the band's side edges.
    EXPECT_EQ(rgb(p.color(QPalette::Shadow)), Pixel(image, 100, h - 5));  // the line
    EXPECT_EQ(rgb(p.color(QPalette::Dark)), Pixel(image, 100, h - 4));    // the band's top edge
    EXPECT_EQ(rgb(p.color(QPalette::Button)), Pixel(image, 100, h - 3));  // inside the band

    // A bigger font: the bar lays itself out again for the same number of lines.
    QFont big = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    big.setPixelSize(24);
    // If the system font is not fixed pitch at this size it would be refused, so this part is
    // passed over without ending the test.
    if (QFontInfo(big).fixedPitch()) {
        const int before = bar.height();
        EXPECT_EQ(1, bar.Console().ConsoleFontSet(&big));
        // The bar remembers the 4 lines and not the pixels, so the larger line height makes it
        // taller without another LinesSet.
        EXPECT_EQ(ConsoleHeightForLines(bar.Console().Record(), 4) + 7, bar.height());
        EXPECT_GT(bar.height(), before);
    }

    bar.DockSet(1, 0x8000);  // docked at the bottom: the band on top
    // The console keeps its size and moves down by the 5 pixels that the band and its line now
    // take at the top.
    EXPECT_EQ(QRect(0, 5, 500, bar.height() - 5), bar.Console().geometry());
    bar.DockSet(0, 0x8000);
    EXPECT_EQ(QRect(0, 0, 500, bar.height()), bar.Console().geometry());
}

}  // namespace console_window_test
}  // namespace drafter
