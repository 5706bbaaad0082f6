// The console window's limit, layout, profile font and colours, size handler and the docked bar's band.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QFontDatabase>
#include <QFontInfo>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "foundation/message_file.h"
#include "platform/ini.h"
#include "ui/console/console_panes.h"
#include "ui/console/console_store.h"
#include "ui/console/console_window.h"
#include "ui/console/console_window_widget.h"
#include "ui/profile/profile_values.h"

namespace drafter {
namespace console_window_test {

struct Messages {
    Messages() {
        if (!MsgTableLoaded()) opened = MsgTableOpen(MsgTableDefaultPath(), nullptr) >= 0;
    }
    ~Messages() {
        if (opened) MsgTableClose(0);
    }
    bool opened = false;
};

// A store holding lines "0".."count-1", every third one empty.
void Fill(ConsoleTextStore& store, int count) {
    store.maxLines = 4096;
    for (int i = 0; i < count; ++i) ConsoleStoreAddLine(store, i % 3 == 2 ? "" : std::to_string(i).c_str());
}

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
    EXPECT_EQ(-1, ConsoleHistoryLimitSet(store, 19));
    EXPECT_EQ(4096, store.maxLines);
    EXPECT_EQ(60u, store.history.size());

    EXPECT_EQ(0, ConsoleHistoryLimitSet(store, 20));
    ASSERT_EQ(20u, store.history.size());
    EXPECT_EQ("40", store.history.front());  // the oldest went
    EXPECT_EQ(NonEmpty(store), store.nonEmptyCount);

    EXPECT_EQ(0, ConsoleHistoryLimitSet(store, 500));  // raising drops nothing
    EXPECT_EQ(20u, store.history.size());
    EXPECT_EQ(500, store.maxLines);
}

TEST(ConsoleHistoryLimit, ThePreferenceTakesOnly25To2048AndAnswersTheOldLimit) {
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
    ASSERT_EQ(1u, store.listeners.size());
    EXPECT_EQ(&b, store.listeners[0]);
}

// ---- Geometry
// ----------------------------------------------------------------------------------------------

// Input row 10 (h = 11), history line 10, character 8, scroll column 40, vertical bar 16.
ConsoleWindow MakeWindow(ConsoleTextStore& store) {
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
    const struct {
        int height;
        int lines;
    } cases[] = {{-5, 0}, {0, 0}, {18, 0}, {19, 1}, {28, 1}, {29, 1}, {30, 2}, {39, 2}, {40, 3}, {100, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(c.lines, ConsoleLinesForHeight(window, c.height));
    }
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(n, ConsoleLinesForHeight(window, ConsoleHeightForLines(window, n)));
    EXPECT_EQ(19, ConsoleHeightForLines(window, 0));
    window.lineHeight = 0;
    EXPECT_EQ(0, ConsoleLinesForHeight(window, 100));

    EXPECT_EQ(0, ConsoleWidthForColumns(window, 0));
    EXPECT_EQ(0, ConsoleWidthForColumns(window, -3));
    EXPECT_EQ(80 * 8 + 8, ConsoleWidthForColumns(window, 80));
}

TEST(ConsoleGeometry, LayoutRectanglesAgainstClientAreas) {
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
    ConsoleTextPaneScrollRanges(pane);
    pane.firstVisible = 0;

    ConsoleTextPaneOnSize(pane, 310, 200, 16, 16);  // wider
    ASSERT_EQ(1u, host.invalid.size());
    EXPECT_EQ((RectI{284, 0, 310, 200}), host.invalid[0]);
    EXPECT_EQ(0, pane.firstVisible);

    host.invalid.clear();
    ConsoleTextPaneOnSize(pane, 300, 200, 16, 16);  // narrower: nothing to repaint
    EXPECT_TRUE(host.invalid.empty());
    EXPECT_EQ(0, pane.firstVisible);

    ConsoleTextPaneOnSize(pane, 300, 230, 16, 16);  // taller
    ASSERT_EQ(1u, host.invalid.size());
    EXPECT_EQ((RectI{0, 184, 300, 230}), host.invalid[0]);
    EXPECT_GT(pane.verticalRange, 0);
    EXPECT_EQ(pane.verticalRange, pane.firstVisible);

    host.invalid.clear();
    pane.firstVisible = 0;
    ConsoleTextPaneOnSize(pane, 5, 5, 16, 16);  // both shrink past the bars: no strip, still to the end
    EXPECT_TRUE(host.invalid.empty());
    EXPECT_EQ(pane.verticalRange, pane.firstVisible);
}

// ---- Profile font and colours
// ------------------------------------------------------------------------------

class ConsoleProfile : public ::testing::Test {
protected:
    Messages messages_;
    void SetUp() override {
        char pattern[] = "/tmp/console_window_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        file_ = dir_ + "/drafter.ini";
        ProfileScreenServices screen;
        screen.screenPixelsPerInchY = [] { return 96; };
        screen.fontCheck = [](const LogicalFontRecord&, int) { return 1; };
        saved_ = ProfileScreenServicesSet(screen);
    }
    void TearDown() override {
        ProfileScreenServicesSet(saved_);
        std::filesystem::remove_all(dir_);
    }
    const char* F() const { return file_.c_str(); }
    std::string dir_, file_;
    ProfileScreenServices saved_;
};

TEST_F(ConsoleProfile, ABold13PixelFontGoesThroughTeardownIntoANewConsole) {
    ASSERT_TRUE(messages_.opened || MsgTableLoaded());
    ConsoleWindowSettings first;
    first.titleId = kStringConsoleTitleDocked;
    first.faceName = "Mono";
    first.fontHeight = -13;
    first.bold = 1;
    EXPECT_EQ(1, ConsoleFontSave(first, F(), 96));
    LogicalFontRecord raw;
    ASSERT_EQ(1, ProfileReadFontById(kStringConsoleSection, kStringConsoleTitleDocked, &raw, F()));
    EXPECT_EQ(700, raw.weight);
    EXPECT_EQ(PixelsToPoints(96, 13), raw.height);
    EXPECT_STREQ("Mono", raw.faceName);

    ConsoleWindowSettings next;
    next.titleId = kStringConsoleTitleDocked;
    ASSERT_EQ(1, ConsoleFontLoad(next, F(), 96));
    EXPECT_EQ("Mono", next.faceName);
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
    EXPECT_EQ(1, ConsoleFontAccept(console, 1, "Fixed", 96));
    EXPECT_EQ("Serif", console.faceName);
    EXPECT_EQ(0, ConsoleFontAccept(console, 0, "Fixed", 96));
    EXPECT_EQ("Fixed", console.faceName);
    EXPECT_EQ(-13, console.fontHeight);  // MulDiv(-10, 96, 72)
    EXPECT_EQ(0, console.bold);
    ConsoleFontAccept(console, 0, "Fixed", 144);
    EXPECT_EQ(-20, console.fontHeight);
}

TEST_F(ConsoleProfile, ColoursAreWrittenAlwaysAndReadOnlyWithTheFlag) {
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
    IniReadString(F(), "Console", "TextConsoleText", "", text, sizeof text);
    EXPECT_STREQ("200 0 0", text);

    ConsoleWindowSettings off;
    off.titleId = kStringConsoleTitleText;
    EXPECT_EQ(1, ConsoleColorsLoad(off, F(), 0, system));
    EXPECT_EQ(system.text, off.colours.text);
    EXPECT_EQ(system.highlightBackground, off.colours.highlightBackground);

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
    std::vector<std::pair<RectI, std::uint32_t>> fills;
    void TextOpaque(const RectI&, int, int, const std::string&, std::uint32_t, std::uint32_t) override {}
    void Fill(const RectI& rect, std::uint32_t colour) override { fills.emplace_back(rect, colour); }
};

TEST(ConsoleBarBand, TheBandSitsAtTheEdgeFacingTheDrawingAndOnlyWhileDocked) {
    const RectI client{0, 0, 300, 60};
    const ConsoleBandColours colours;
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
        ASSERT_EQ(6u, painter.fills.size());
        EXPECT_EQ((RectI{0, c.lineY, 300, c.lineY + 1}), painter.fills[0].first);
        EXPECT_EQ(colours.frame, painter.fills[0].second);
        EXPECT_EQ((RectI{1, c.band.top + 1, 299, c.band.bottom - 1}), painter.fills.back().first);
        EXPECT_EQ(colours.face, painter.fills.back().second);
        EXPECT_EQ(colours.shadow, painter.fills[1].second);     // top
        EXPECT_EQ(colours.highlight, painter.fills[3].second);  // bottom

        FillRecorder floating;
        ConsoleBarOnPaint(floating, client, 0, c.dock, colours);
        EXPECT_TRUE(floating.fills.empty());
    }
    InvalidateRecorder host;
    ConsoleBarBandDraw(nullptr, RectI{0, 0, 300, 4}, colours, &host);
    ASSERT_EQ(1u, host.invalid.size());
    EXPECT_EQ((RectI{0, 0, 300, 4}), host.invalid[0]);
}

// ---- The widget
// --------------------------------------------------------------------------------------------

// A console widget made and destroyed with the application's profile in a private folder.
class ConsoleWidgetProfile : public ConsoleProfile {
protected:
    void SetUp() override {
        ConsoleProfile::SetUp();
        std::snprintf(saved_path_, sizeof saved_path_, "%s", AppGet().profilePath);
        std::snprintf(AppGet().profilePath, sizeof AppGet().profilePath, "%s", F());
    }
    void TearDown() override {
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
    EXPECT_EQ(0, console.ConsoleFontSet(&proportional));
    EXPECT_EQ(MulDivRound(-10, console.logicalDpiY(), 72), console.Settings().fontHeight);
    EXPECT_EQ(QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toStdString(),
              console.Settings().faceName);
}

}  // namespace console_window_test
}  // namespace drafter
