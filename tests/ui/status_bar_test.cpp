// The status bar's text-and-progress layout, the progress bar control and the text window requests.
#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "ui/frame/status_bar.h"
#include "ui/frame/status_bar_widget.h"

namespace drafter {
namespace status_bar_test {

struct Recorder : PanePainter {
    struct Text {
        RectI band;
        int x, y;
        std::string text;
        std::uint32_t colour, background;
    };
    std::vector<Text> texts;
    void TextOpaque(const RectI& band, int x, int y, const std::string& text, std::uint32_t colour,
                    std::uint32_t background) override {
        texts.push_back({band, x, y, text, colour, background});
    }
    void Fill(const RectI&, std::uint32_t) override {}
};

TEST(ProgressBar, PositionsAbsoluteRelativeAndOutsideTheRange) {
    const struct {
        int start;
        int position;
        int result;
        int after;
    } cases[] = {
        {10, -5, 15, 15},     // negative: relative
        {10, 40, 40, 40},     // absolute
        {10, 0, 0, 0},        // the minimum
        {10, 100, 100, 100},  // the maximum
        {10, 101, -1, 10},    // above: refused
        {98, -5, -1, 98},     // relative past the maximum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        StatusProgressBar bar;
        bar.position = c.start;
        EXPECT_EQ(c.result, ProgressBarSetPos(bar, c.position, 0));
        EXPECT_EQ(c.after, bar.position);
    }
}

TEST(ProgressBar, BadRangesAreIgnored) {
    StatusProgressBar bar;
    EXPECT_EQ(0, ProgressBarSetRange(bar, -1, 50));
    EXPECT_EQ(0, ProgressBarSetRange(bar, 5, -2));
    EXPECT_EQ(0, ProgressBarSetRange(bar, 5, 5));
    EXPECT_EQ(0, ProgressBarSetRange(bar, 9, 3));
    EXPECT_EQ(0, bar.minimum);
    EXPECT_EQ(100, bar.maximum);
    EXPECT_EQ(1, ProgressBarSetRange(bar, 10, 20));
    EXPECT_EQ(-1, ProgressBarSetPos(bar, 5, 0));
    EXPECT_EQ(15, ProgressBarSetPos(bar, 15, 0));
}

TEST(ProgressBar, TheDonePartByDirectionAndThePercentText) {
    // 0..99 is 100 steps; position 25 in a 200 x 40 client.
    const struct {
        int direction;
        RectI done;
        RectI rest;
    } cases[] = {
        {0, {0, 0, 50, 40}, {50, 0, 200, 40}},
        {kProgressFromRight, {150, 0, 200, 40}, {0, 0, 150, 40}},
        {kProgressFromTop, {0, 0, 200, 10}, {0, 10, 200, 40}},
        {kProgressFromBottom, {0, 30, 200, 40}, {0, 0, 200, 30}},
        {7, {0, 0, 50, 40}, {50, 0, 200, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        StatusProgressBar bar;
        bar.maximum = 99;
        bar.position = 25;
        bar.direction = c.direction;
        bar.client = RectI{0, 0, 200, 40};
        EXPECT_EQ(c.done, ProgressBarDoneRect(bar));
        Recorder painter;
        ProgressBarPaint(bar, painter, 30, 10);
        ASSERT_EQ(2u, painter.texts.size());
        EXPECT_EQ(c.done, painter.texts[0].band);
        EXPECT_EQ(bar.doneBackground, painter.texts[0].background);
        EXPECT_EQ(c.rest, painter.texts[1].band);
        EXPECT_EQ(bar.restBackground, painter.texts[1].background);
        EXPECT_EQ("25%", painter.texts[0].text);  // 25 x 100 / 99
        EXPECT_EQ(85, painter.texts[0].x);
        EXPECT_EQ(15, painter.texts[0].y);
    }
    StatusProgressBar full;
    full.client = RectI{0, 0, 200, 40};
    full.position = 100;
    EXPECT_EQ(full.client, ProgressBarDoneRect(full));
    Recorder painter;
    ProgressBarPaint(full, painter, 0, 0);
    ASSERT_EQ(1u, painter.texts.size());  // nothing remains
    EXPECT_EQ("100%", painter.texts[0].text);
}

TEST(StatusBar, TextAndProgressLayoutThenBackToOnePane) {
    StatusBarEx bar;
    bar.client = RectI{0, 0, 400, 20};
    bar.measure = [](const std::string& text) { return static_cast<int>(text.size()) * 7; };
    const struct {
        const char* text;
        int width;
    } cases[] = {{"Saving", 6 * 7 + 4}, {"", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        ASSERT_EQ(0, StatusBarSetText(bar, c.text, 0, 50));
        ASSERT_EQ(2u, bar.panes.size());
        EXPECT_EQ(c.width, bar.panes[0].width);
        EXPECT_EQ(0u, bar.panes[0].style & kPaneStretch);
        EXPECT_EQ(kStringProgressPane, bar.panes[1].id);
        ASSERT_TRUE(bar.progress);
        EXPECT_EQ(1, bar.progressMode);
        EXPECT_EQ(50, bar.progress->maximum);
        // Pane 1 starts after pane 0 (width + 4), takes the rest and is shrunk by 2 and 1.
        EXPECT_EQ((RectI{c.width + 4 + 2, 1, 398, 19}), bar.progress->client);
    }
    StatusBarMainSet(&bar);
    EXPECT_EQ(0, StatusProgressSet(30));
    EXPECT_EQ(30, bar.progress->position);
    EXPECT_EQ(0, StatusProgressSet(-5));
    EXPECT_EQ(35, bar.progress->position);
    StatusProgressEnd(bar);
    EXPECT_FALSE(bar.progress);
    EXPECT_EQ(-1, StatusProgressSet(10));  // no progress bar shown
    EXPECT_EQ(1, StatusBarNormal(bar));
    EXPECT_EQ(1u, bar.panes.size());
    StatusBarMainSet(nullptr);
    EXPECT_EQ(-1, StatusProgressSet(10));
}

TEST(AuxWindow, RequestCodesToKinds) {
    const struct {
        int code;
        int kind;
    } cases[] = {{0, 2}, {2, 1}, {3, 3}, {-3, 4}, {-2, 5}, {-1, 6}, {1, 0}, {7, 0}, {-4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.kind, AuxWindowKind(c.code));
        EXPECT_EQ(0, AuxWindowSetState(c.code));  // no text window
    }
    EXPECT_EQ(1, SessionIsRunning(2));
    EXPECT_EQ(0, SessionIsRunning(1));
    EXPECT_EQ(1, SessionIsActive(1));
    EXPECT_EQ(0, SessionIsActive(0));
}

}  // namespace status_bar_test
}  // namespace drafter

namespace drafter {
namespace status_bar_test {

// The widget paints the done part of its progress bar in the done colour, and the progress worker
// (StatusProgressSet) reaches it while it is the main bar.
TEST(StatusBarWidgetPaint, TheDonePartShowsAndTheMainBarTakesProgress) {
    StatusBarWidget bar;
    bar.resize(400, 24);
    ASSERT_EQ(StatusBarMain(), &bar.Record());
    ASSERT_EQ(0, bar.SetText("Saving", 0, 100));
    EXPECT_EQ(0, StatusProgressSet(50));
    const StatusProgressBar& progress = *bar.Record().progress;
    EXPECT_EQ(50, progress.position);
    QImage image(bar.size(), QImage::Format_RGB32);
    bar.render(&image);
    const RectI done = ProgressBarDoneRect(progress);
    const QColor inDone = image.pixelColor(done.left + 1, done.top + 1);
    const QColor inRest = image.pixelColor(progress.client.right - 2, progress.client.top + 1);
    EXPECT_EQ(progress.doneBackground, ColorRgb(inDone.red(), inDone.green(), inDone.blue()));
    EXPECT_EQ(progress.restBackground, ColorRgb(inRest.red(), inRest.green(), inRest.blue()));
}

}  // namespace status_bar_test
}  // namespace drafter
