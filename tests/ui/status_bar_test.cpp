// The status bar's text-and-progress layout, the progress bar control and the text window requests.
#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "ui/frame/status_bar.h"
#include "ui/frame/status_bar_widget.h"
#include "ui/framework/app_window_services.h"

namespace drafter {
namespace status_bar_test {

// Tests a status bar at three levels: progress and pane arithmetic on plain records, painting
// through recorders that keep each call, and a widget rendered into an image. Most tests fill a
// StatusBarEx or StatusProgressBar, call a free function on it and compare rectangles, texts or
// return codes. The main bar is process-wide state, so a test that points it at a local bar sets
// it back to null before that bar goes out of scope. The text window test likewise swaps a shared
// table of services and restores it.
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
        // Texts are kept in call order, so index 0 is the band painted first; the paint test
        // relies on the done part coming before the rest.
        texts.push_back({band, x, y, text, colour, background});
    }
    void Fill(const RectI&, std::uint32_t) override {}
};

TEST(ProgressBar, PositionsAbsoluteRelativeAndOutsideTheRange) {
    // A negative position is a step forward by its size, so -5 from 10 gives 15. The result is the
    // new position, or -1 when the target leaves the range.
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
        // A fresh bar in each round has the default range 0 to 100, so 98 + 5 = 103 is refused
        // just as 101 is, and no round starts from an earlier round's position.
        StatusProgressBar bar;
        bar.position = c.start;
        EXPECT_EQ(c.result, ProgressBarSetPos(bar, c.position, 0));
        // A refusal must leave the stored position alone: 98 is still 98 after the step to 103 is
        // turned down.
        EXPECT_EQ(c.after, bar.position);
    }
}

// A negative minimum, equal ends and a maximum below the minimum are each refused with 0; an
// accepted range answers 1.
TEST(ProgressBar, BadRangesAreIgnored) {
    StatusProgressBar bar;
    EXPECT_EQ(0, ProgressBarSetRange(bar, -1, 50));
    EXPECT_EQ(0, ProgressBarSetRange(bar, 5, -2));
    EXPECT_EQ(0, ProgressBarSetRange(bar, 5, 5));
    EXPECT_EQ(0, ProgressBarSetRange(bar, 9, 3));
    // After four refusals the default ends still stand, so a bad request changes neither of them.
    EXPECT_EQ(0, bar.minimum);
    EXPECT_EQ(100, bar.maximum);
    EXPECT_EQ(1, ProgressBarSetRange(bar, 10, 20));
    // 5 lies below the new minimum of 10. Being positive it counts as an absolute position, not as
    // a step, and is refused.
    EXPECT_EQ(-1, ProgressBarSetPos(bar, 5, 0));
    EXPECT_EQ(15, ProgressBarSetPos(bar, 15, 0));
}

TEST(ProgressBar, TheDonePartByDirectionAndThePercentText) {
    // 0..99 is 100 steps; position 25 in a 200 x 40 client.
    const struct {
        // Selects the edge the done part grows from. 0 means the left, and a value outside the
        // named directions, such as 7, is treated the same.
        int direction;
        RectI done;
        // Together with done this covers the whole 200 x 40 client without overlap.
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
        // The share is counted in steps: 200 x 25 / 100 = 50 pixels across, or 40 x 25 / 100 = 10
        // down. The percent text below divides by 99 instead and drops the fraction.
        EXPECT_EQ(c.done, ProgressBarDoneRect(bar));
        Recorder painter;
        // The last two arguments are the text's size. It is centred in the whole client, so x =
        // (200 - 30) / 2 = 85 and y = (40 - 10) / 2 = 15.
        ProgressBarPaint(bar, painter, 30, 10);
        // An ASSERT, because the indexing below would run past the vector if a band were missing.
        ASSERT_EQ(2u, painter.texts.size());
        EXPECT_EQ(c.done, painter.texts[0].band);
        EXPECT_EQ(bar.doneBackground, painter.texts[0].background);
        EXPECT_EQ(c.rest, painter.texts[1].band);
        EXPECT_EQ(bar.restBackground, painter.texts[1].background);
        EXPECT_EQ("25%", painter.texts[0].text);  // 25 x 100 / 99
        // The same place is expected for each direction, so the text stays put while the edge
        // between the two colours moves across it.
        EXPECT_EQ(85, painter.texts[0].x);
        EXPECT_EQ(15, painter.texts[0].y);
    }
    StatusProgressBar full;
    full.client = RectI{0, 0, 200, 40};
    full.position = 100;
    // Counted in steps, 0..100 has 101 of them and the share would be 200 x 100 / 101 = 198. The
    // maximum therefore counts as complete, with no strip of 2 pixels left over.
    EXPECT_EQ(full.client, ProgressBarDoneRect(full));
    Recorder painter;
    ProgressBarPaint(full, painter, 0, 0);
    ASSERT_EQ(1u, painter.texts.size());  // nothing remains
    EXPECT_EQ("100%", painter.texts[0].text);
}

TEST(StatusBar, TextAndProgressLayoutThenBackToOnePane) {
    StatusBarEx bar;
    bar.client = RectI{0, 0, 400, 20};
    // A fixed 7 pixels a character makes the widths independent of fonts: six characters measure
    // 42, and the layout adds 4 to give 46.
    bar.measure = [](const std::string& text) { return static_cast<int>(text.size()) * 7; };
    const struct {
        const char* text;
        // An empty or null text gives 0, not the 4 extra pixels alone.
        int width;
    } cases[] = {{"Saving", 6 * 7 + 4}, {"", 0}, {nullptr, 0}};
    // All rounds use the same bar, so the later ones also show that a new call replaces the two
    // panes instead of adding more.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        ASSERT_EQ(0, StatusBarSetText(bar, c.text, 0, 50));
        ASSERT_EQ(2u, bar.panes.size());
        // For the first row pane 0 is 46 wide, so pane 1 begins at 46 + 4 = 50 and the progress
        // bar's client at 52.
        EXPECT_EQ(c.width, bar.panes[0].width);
        // With the stretch style pane 0 would take the free width, and the progress pane would no
        // longer start right behind the text.
        EXPECT_EQ(0u, bar.panes[0].style & kPaneStretch);
        EXPECT_EQ(kStringProgressPane, bar.panes[1].id);
        ASSERT_TRUE(bar.progress);
        EXPECT_EQ(1, bar.progressMode);
        EXPECT_EQ(50, bar.progress->maximum);
        // Pane 1 starts after pane 0 (width + 4), takes the rest and is shrunk by 2 and 1.
        EXPECT_EQ((RectI{c.width + 4 + 2, 1, 398, 19}), bar.progress->client);
    }
    // StatusProgressSet takes no bar argument and finds its target through the main bar, so this
    // has to come first.
    StatusBarMainSet(&bar);
    EXPECT_EQ(0, StatusProgressSet(30));
    EXPECT_EQ(30, bar.progress->position);
    // The answer is a status, 0 for done, and not the new position that ProgressBarSetPos returns.
    // A negative value is again a step, from 30 to 35.
    EXPECT_EQ(0, StatusProgressSet(-5));
    EXPECT_EQ(35, bar.progress->position);
    StatusProgressEnd(bar);
    EXPECT_FALSE(bar.progress);
    EXPECT_EQ(-1, StatusProgressSet(10));  // no progress bar shown
    // Success is 1 here, unlike the 0 of StatusBarSetText.
    EXPECT_EQ(1, StatusBarNormal(bar));
    EXPECT_EQ(1u, bar.panes.size());
    // The bar is a local, so the shared pointer must be cleared before it goes. The call after
    // this covers having no main bar at all.
    StatusBarMainSet(nullptr);
    EXPECT_EQ(-1, StatusProgressSet(10));
}

TEST(AuxWindow, RequestCodesToKinds) {
    // Six codes have a kind of their own; the others tried here, 1, 7 and -4, give kind 0.
    const struct {
        int code;
        int kind;
    } cases[] = {{0, 2}, {2, 1}, {3, 3}, {-3, 4}, {-2, 5}, {-1, 6}, {1, 0}, {7, 0}, {-4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.kind, AuxWindowKind(c.code));
        // The answer tells whether a window took the request, not whether the code is known, so
        // codes with a valid kind get 0 as well.
        EXPECT_EQ(0, AuxWindowSetState(c.code));  // no text window
    }
    // State 1 is active but not running, so the two questions are not interchangeable.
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
    // The record is already the main bar although this test does not call StatusBarMainSet; that
    // is how StatusProgressSet reaches it below.
    ASSERT_EQ(StatusBarMain(), &bar.Record());
    ASSERT_EQ(0, bar.SetText("Saving", 0, 100));
    EXPECT_EQ(0, StatusProgressSet(50));
    // Taken after SetText, because the progress bar exists only from that call on.
    const StatusProgressBar& progress = *bar.Record().progress;
    EXPECT_EQ(50, progress.position);
    QImage image(bar.size(), QImage::Format_RGB32);
    bar.render(&image);
    const RectI done = ProgressBarDoneRect(progress);
    // One pixel in from the corner keeps the sample clear of the centred percent text, so it reads
    // plain background.
    const QColor inDone = image.pixelColor(done.left + 1, done.top + 1);
    // The right edge is exclusive, so right - 2 is the last column but one of the client.
    const QColor inRest = image.pixelColor(progress.client.right - 2, progress.client.top + 1);
    EXPECT_EQ(progress.doneBackground, ColorRgb(inDone.red(), inDone.green(), inDone.blue()));
    EXPECT_EQ(progress.restBackground, ColorRgb(inRest.red(), inRest.green(), inRest.blue()));
}

}  // namespace status_bar_test
}  // namespace drafter

namespace drafter {
namespace status_bar_test {

// ---- The panes' paint
// --------------------------------------------------------------------------------------

struct DrawnPane {
    RectI rect;
    std::string text;
    int border, disabled;
};

struct PaneRecorder : StatusBarPainter {
    std::vector<DrawnPane> panes;
    // Filled when message mode clears the inside of the bar; it stays empty when the panes are
    // shown.
    std::vector<RectI> faces;
    void Pane(const RectI& rect, const std::string& text, int border, int disabled) override {
        panes.push_back({rect, text, border, disabled});
    }
    void Face(const RectI& rect) override { faces.push_back(rect); }
};

StatusBarEx Bar(std::vector<StatusPane> panes) {
    StatusBarEx bar;
    // The list replaces whatever panes a new bar starts with, so a test's pane indexes match its
    // own list.
    bar.panes = std::move(panes);
    return bar;
}

// Inside (2, 2, 402, 22), gap 2, right border 10: free = 2 + 400 - 10 - sum(gap + width + 4).
TEST(StatusBarDoPaint, PaneRectanglesBordersAndWhatIsDrawn) {
    const RectI inside{2, 2, 402, 22};
    const RectI all{0, 0, 1000, 1000};
    const struct {
        const char* name;
        // Free width is added to the stretch pane's own width. In the third row that is 10 + 344 =
        // 354, so pane 0 ends at 2 + 354 + 4 = 360 and the next starts after the gap at 362.
        std::vector<StatusPane> panes;
        // In the last row the clip runs from 100 to 200: it misses the pane at 2 to 56 and meets
        // the one at 58 to 392, which is passed on with its full rectangle and not cut to the
        // clip.
        RectI clip;
        std::vector<DrawnPane> drawn;
    } cases[] = {
        {"one stretch pane: the free width, one pixel taller",
         {{0, kPaneStretch, 0, "Ready"}},
         all,
         {{{2, 1, 392, 23}, "Ready", kPaneBorderSunken, 0}}},  // free 392 - 6 = 386 -> 386 + 4
        {"a fixed pane and a stretch pane: the stretch takes the rest",
         {{0, 0, 50, "a"}, {1, kPaneStretch, 0, "b"}},
         all,
         {{{2, 2, 56, 22}, "a", kPaneBorderSunken, 0},
          {{58, 2, 392, 22}, "b", kPaneBorderSunken, 0}}},  // free 392 - 56 - 6 = 330
        {"only the first stretch pane stretches; borders and the disabled style by the style word",
         {{0, kPaneStretch | kPaneNoBorders, 10, "a"},
          {1, kPaneStretch | kPanePopout, 10, "b"},
          {2, kPaneDisabled, 10, "c"}},
         all,
         {{{2, 2, 360, 22}, "a", kPaneBorderNone, 0},
          {{362, 2, 376, 22}, "b", kPaneBorderRaised, 0},
          {{378, 2, 392, 22}, "c", kPaneBorderSunken, 1}}},  // free 392 - 48 = 344
        {"a pane of no width is not drawn, and the next starts after its 4 pixels and the gap",
         {{0, 0, 0, "a"}, {1, 0, 20, "b"}},
         all,
         {{{8, 2, 32, 22}, "b", kPaneBorderSunken, 0}}},
        {"a pane outside the paint rectangle is not drawn",
         {{0, 0, 50, "a"}, {1, kPaneStretch, 0, "b"}},
         RectI{100, 0, 200, 30},
         {{{58, 2, 392, 22}, "b", kPaneBorderSunken, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneRecorder painter;
        (void)StatusBarDoPaint(Bar(c.panes), painter, inside, 2, 10, c.clip);
        ASSERT_EQ(c.drawn.size(), painter.panes.size());
        for (std::size_t i = 0; i < c.drawn.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.drawn[i].rect, painter.panes[i].rect);
            EXPECT_EQ(c.drawn[i].text, painter.panes[i].text);
            EXPECT_EQ(c.drawn[i].border, painter.panes[i].border);
            EXPECT_EQ(c.drawn[i].disabled, painter.panes[i].disabled);
        }
    }
}

// A stretch pane whose share of the free width leaves it no width is not drawn.
TEST(StatusBarDoPaint, AStretchPaneSqueezedToNothingIsNotDrawn) {
    PaneRecorder painter;
    // Free = 2 + 390 - 0 - (2 + 380 + 4) - (2 + 0 + 4) = 0, so the stretch pane keeps its width of
    // 0.
    const StatusBarEx bar = Bar({{0, 0, 380, "wide"}, {1, kPaneStretch, 0, "gone"}});
    (void)StatusBarDoPaint(bar, painter, RectI{0, 0, 390, 20}, 2, 0, RectI{0, 0, 1000, 1000});
    ASSERT_EQ(1u, painter.panes.size());
    EXPECT_EQ("wide", painter.panes[0].text);
}

TEST(StatusBarPaintFirstPane, MessageModeFillsTheFaceAndDrawsOnlyPaneZero) {
    const RectI inside{2, 2, 402, 22};
    const RectI all{0, 0, 1000, 1000};
    StatusBarEx bar = Bar({{0, 0, 50, "message"}, {kStringProgressPane, kPaneStretch, 0, "pane"}});
    // In mode 0 pane 0 is laid out as if it were alone, and the stretch pane beside it has no
    // influence: the right edge is 2 + 50 + 4 = 56.
    bar.panesMode = 0;
    PaneRecorder message;
    (void)StatusBarPaintFirstPane(bar, message, inside, 2, 0, all);
    ASSERT_EQ(1u, message.faces.size());
    EXPECT_EQ(inside, message.faces[0]);
    ASSERT_EQ(1u, message.panes.size());
    EXPECT_EQ("message", message.panes[0].text);
    EXPECT_EQ((RectI{2, 1, 56, 23}), message.panes[0].rect);  // drawn as the only pane: one pixel taller

    bar.panesMode = 1;
    // A new recorder, since the first still holds the face and pane of message mode.
    PaneRecorder panes;
    (void)StatusBarPaintFirstPane(bar, panes, inside, 2, 0, all);
    EXPECT_TRUE(panes.faces.empty());
    EXPECT_EQ(2u, panes.panes.size());
}

// The idle message goes into pane 0 of the main bar, but not over a progress bar.
TEST(StatusBarIdleText, TheIdleMessageShowsInPaneZeroUnlessAProgressBarShows) {
    StatusBarEx bar;
    StatusBarMainSet(&bar);
    StatusBarIdleTextShow();
    EXPECT_EQ("Ready", bar.panes[0].text);
    // While a progress bar shows, pane 0 belongs to the running operation, so the idle message
    // must not replace its text.
    ASSERT_EQ(0, StatusBarSetText(bar, "Saving", 0, 10));
    StatusBarIdleTextShow();
    EXPECT_EQ("Saving", bar.panes[0].text);
    StatusBarMainSet(nullptr);
    StatusBarIdleTextShow();  // no bar: nothing
    EXPECT_EQ("Saving", bar.panes[0].text);
}

// Every layout change repaints the bar through its window: the text and progress layout, its end, the
// single pane again and the idle message.
TEST(StatusBar, EveryLayoutChangeRepaintsTheBar) {
    struct Host : ConsolePaneHost {
        std::vector<RectI> invalid;
        int updates = 0;
        void Invalidate(const RectI& rect) override { invalid.push_back(rect); }
        void Update() override { ++updates; }
    } host;
    StatusBarEx bar;
    bar.client = RectI{2, 2, 302, 22};
    // The bar keeps a pointer to the host, which is declared first and so outlives it.
    bar.host = &host;
    ASSERT_EQ(0, StatusBarSetText(bar, "Saving", 0, 10));
    // One request for the whole change, although the call sets up two panes and a progress bar.
    EXPECT_EQ(1u, host.invalid.size());
    StatusProgressEnd(bar);
    EXPECT_EQ(2u, host.invalid.size());
    StatusProgressEnd(bar);  // none shown: nothing
    EXPECT_EQ(2u, host.invalid.size());
    EXPECT_EQ(1, StatusBarNormal(bar));
    EXPECT_EQ(3u, host.invalid.size());
    // Three changes gave three updates, so each invalidation is paired with one update and the
    // second StatusProgressEnd added neither.
    EXPECT_EQ(3, host.updates);
    StatusBarMainSet(&bar);
    StatusBarIdleTextShow();
    StatusBarMainSet(nullptr);
    ASSERT_EQ(4u, host.invalid.size());
    // Each repaint covers the whole client, because a change to one pane can move the others.
    for (const RectI& r : host.invalid) EXPECT_EQ(bar.client, r);
}

// ---- The text window
// ---------------------------------------------------------------------------------------

// With a text window the request codes reach its frame as their kinds, and the lookups find its view.
TEST(AuxWindow, RequestsReachTheTextWindowsFrame) {
    // Static storage lets the lambdas use these without capturing them. Just the addresses of the
    // ints matter, as distinct marks for a view, a template and a frame.
    static int view = 0, templ = 0, frame = 0;
    static std::vector<int> kinds;
    // The vector outlives a run of the test, so a repeated run has to start by emptying it.
    kinds.clear();
    TextWindowServices services;
    services.templateFirst = [] { return static_cast<void*>(&templ); };
    services.firstView = [](void* t) { return t == &templ ? static_cast<void*>(&view) : nullptr; };
    services.frameHandle = [](void* v) { return v == &view ? static_cast<void*>(&frame) : nullptr; };
    services.frameAction = [](void* v, int kind) {
        if (v == &view) kinds.push_back(kind);
    };
    const TextWindowServices saved = TextWindowServicesSet(services);
    // Each lookup builds on the one before: the template, its first view, then that view's frame.
    // The lambdas answer null for a foreign pointer, so a broken link in the chain would show.
    EXPECT_EQ(&templ, TextTemplateFirst());
    EXPECT_EQ(&view, TextWindowFirstView());
    EXPECT_EQ(&frame, AuxWindowHandle());
    // Codes 1 and 7 answer 1 too: with a view present they are passed on as kind 0 instead of
    // being dropped.
    for (const int code : {0, 2, 3, -3, -2, -1, 1, 7}) EXPECT_EQ(1, AuxWindowSetState(code));
    EXPECT_EQ((std::vector<int>{2, 1, 3, 4, 5, 6, 0, 0}), kinds);

    services.firstView = [](void*) -> void* { return nullptr; };  // a template without a view
    TextWindowServicesSet(services);
    EXPECT_EQ(nullptr, AuxWindowHandle());
    EXPECT_EQ(0, AuxWindowSetState(3));
    // Still the eight entries from above, so without a view the frame action is not called.
    EXPECT_EQ(8u, kinds.size());
    TextWindowServicesSet(saved);
    EXPECT_EQ(nullptr, AuxWindowHandle());
}

TEST(StatusBarWidgetLife, TheClassIsRegisteredAndEachBarRunsItsOwnTimer) {
    QWidget parent;
    // The parent owns this bar as a child widget and deletes it, so the test does not.
    StatusBarWidget* bar = StatusBarExCreate(&parent);
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(kStatusBarClassName, bar->Record().className);
    // Id and style are Qt properties looked up by these exact names; an unknown name would read as
    // 0.
    EXPECT_EQ(0xE801, bar->property("controlId").toInt());
    EXPECT_EQ(0x50008200u, bar->property("style").toUInt());
    EXPECT_EQ(&parent, bar->parentWidget());
    EXPECT_EQ(Qt::ArrowCursor, bar->cursor().shape());
    EXPECT_EQ(QPalette::Button, bar->backgroundRole());
    EXPECT_NE(0, bar->TimerId());
    // Declared after the parent, so it is destroyed first and leaves the parent's child list. In
    // the other order the parent would try to delete a stack object.
    StatusBarWidget second(&parent);
    EXPECT_NE(0, second.TimerId());
    EXPECT_NE(bar->TimerId(), second.TimerId());
}

}  // namespace status_bar_test
}  // namespace drafter
