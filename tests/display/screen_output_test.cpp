// The screen output front end against the recording driver's calls: list vectors with multiple viewports on
// and off, the unhighlight bit, the hook paths of obscured windows, polygons of 0, 1, 2 and 5 points for
// drivers with and without whole polygons, the cursor kinds, the text screen and the screen-menu lines.
#include "display/screen_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/display/screen_clip.h"
#include "display/display_services.h"
#include "display/regen.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/window_hooks.h"
#include "input/line_input.h"
#include "tests/support/console_capture.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace screen_output_test {

using Calls = std::vector<std::string>;

// The fixture places one viewport of 320 x 240 pixels at screen pixels (100, 50) to (419, 289) and
// sets draw colour 3. Expected driver calls follow from that: where the origin is added, viewport
// point (10, 10) becomes screen point (110, 60). The output code works on process-wide globals, so
// SetUp saves hooks, services and settings, and TearDown puts them back.
class ScreenOutputTest : public testing::Test {
protected:
    void SetUp() override {
        // Both setters return the previous set, which is kept for TearDown. With the hooks empty,
        // output reaches the recording driver unless a test installs a hook of its own.
        savedHooks_ = WindowHooksSet(WindowHooks{});
        savedServices_ = DisplayServicesSet(DisplayServices{});
        ScreenClipServicesInstall();
        v_ = TestViewportList::Add(1, 0);
        ViewportGeometryInit(&v_->geometry);
        v_->screenWidth = 320;
        v_->screenHeight = 240;
        v_->pixelX0 = 100;
        v_->pixelY0 = 50;
        v_->pixelX1 = 419;
        v_->pixelY1 = 289;
        DrawColour = 3;
        // This is a copy, while ScreenSettingsGet gives a reference, so tests can change the live
        // settings freely and still return to these values.
        settings_ = ScreenSettingsGet();
        CursorStateReset();
    }
    void TearDown() override {
        list_.RemoveAll();
        WindowHooksSet(savedHooks_);
        DisplayServicesSet(savedServices_);
        ScreenSettingsGet() = settings_;
        // These globals would otherwise carry over into the next test. MultipleViewports and
        // TiledLayout are not among them: a test that changes either sets it back itself.
        DrawColour = HighlightFlag = UnhighlightFlag = EightBitChars = DragDrawing = 0;
        TextScreenFree();
    }

    TestViewportList list_;
    Viewport* v_ = nullptr;
    WindowHooks savedHooks_;
    DisplayServices savedServices_;
    ScreenSettings settings_;
};

// ---- Vectors ----------------------------------------------------------------------------------------------

TEST_F(ScreenOutputTest, ListVectorsAreClippedAndMovedOnlyWithMultipleViewports) {
    struct Case {
        const char* name;
        int multiple, unhighlight;
        int x1, y1, x2, y2;
        Calls calls;
    };
    // The last number of each call holds the flags; the unhighlight bit is 4096 (0x1000). In the
    // left-side case x = -10 is cut to 0 before the origin is added, which gives 100.
    const Case cases[] = {
        {"single viewport: no origin", 0, 0, 10, 10, 50, 60, {"vector 10 10 50 60 3 0 0 0"}},
        {"multiple viewports: origin added", 1, 0, 10, 10, 50, 60, {"vector 110 60 150 110 3 0 0 0"}},
        {"unhighlight bit", 1, 1, 10, 10, 50, 60, {"vector 110 60 150 110 3 0 0 4096"}},
        {"clipped at the left side", 1, 0, -10, 10, 10, 10, {"vector 100 60 110 60 3 0 0 0"}},
        {"outside: nothing", 1, 0, 400, 10, 500, 10, {}},
    };
    // Each case has a new driver, so its call list starts empty.
    for (const Case& c : cases) {
        RecordingDriver driver;
        MultipleViewports = static_cast<std::int16_t>(c.multiple);
        UnhighlightFlag = static_cast<std::int16_t>(c.unhighlight);
        ScreenListVector(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(c.calls, driver.Calls()) << c.name;
    }
    MultipleViewports = 0;
}

// The flag word is the caller's 0x10 joined with 0x1000, which is 4112. ScreenPolygonEdge and
// ScreenVectorHooked take no flags from the caller and supply 1024, so they show 1024 + 4096 =
// 5120. The edge and raw calls pass their coordinates on as they are, while the others add the
// viewport origin: (1, 2) becomes (101, 52).
TEST_F(ScreenOutputTest, EveryDriverVectorCarriesTheUnhighlightBit) {
    RecordingDriver driver;
    UnhighlightFlag = 1;
    ScreenVectorDrawMode(1, 2, 3, 4, 0x10);
    ScreenVectorDraw(1, 2, 3, 4, 0x10);
    ScreenVectorDrawPlane(1, 2, 3, 4, 0x10);
    ScreenPolygonEdge(1, 2, 3, 4);
    ScreenVectorDrawRaw(1, 2, 3, 4, 0x10);
    ScreenVectorHooked(1, 2, 3, 4);
    EXPECT_EQ((Calls{"vector 101 52 103 54 3 0 1 4112", "complement 101 52 103 54 4112",
                     "vector 101 52 103 54 3 0 1 4112", "vector 1 2 3 4 3 0 1 5120",
                     "complement 1 2 3 4 4112", "complement 101 52 103 54 5120"}),
              driver.Calls());
    // Without the unhighlight flag the edge keeps only its own 1024, which shows that the 4096
    // above came from the flag.
    UnhighlightFlag = 0;
    driver.Clear();
    ScreenPolygonEdge(1, 2, 3, 4);
    EXPECT_EQ((Calls{"vector 1 2 3 4 3 0 1 1024"}), driver.Calls());
}

TEST_F(ScreenOutputTest, ObscuredWindowsTakeTheHooksUnclipped) {
    // The list is static because a lambda without captures cannot use an ordinary local variable.
    // A static outlives the test body, hence the clear before use.
    static Calls s_hooks;
    s_hooks.clear();
    WindowHooks hooks{};
    hooks.listVector = [](int x1, int, int, int, int colour, int, int id) {
        s_hooks.push_back("list " + std::to_string(x1) + " " + std::to_string(colour) + " " +
                          std::to_string(id));
    };
    hooks.flaggedVector = [](int x1, int, int, int, int colour, int, int id, int flags) {
        s_hooks.push_back("flagged " + std::to_string(x1) + " " + std::to_string(colour) + " " +
                          std::to_string(id) + " " + std::to_string(flags));
    };
    WindowHooksSet(hooks);
    // virtualPixels is on from the start, so virtualScreenOn is the only thing that differs
    // between the two ScreenVectorDraw calls below.
    RecordingDriver driver([](DisplayDriverOps& ops) { ops.virtualPixels = 1; });
    v_->windowObscured = 1;
    ScreenListVector(-50, 0, 10, 10);
    ScreenVectorDrawMode(-50, 0, 10, 10, 8);
    ScreenVectorDraw(-50, 0, 10, 10, 8);  // the virtual screen is off: the driver path
    v_->virtualScreenOn = 1;
    ScreenVectorDraw(-50, 0, 10, 10, 8);
    // The hooks receive x = -50 unclipped. ScreenVectorDraw hands its hook colour -1 where
    // ScreenVectorDrawMode hands over the draw colour 3.
    EXPECT_EQ((Calls{"list -50 3 1", "flagged -50 3 1 8", "flagged -50 -1 1 8"}), s_hooks);
    // This is the one call made with the virtual screen off, and it is clipped. The line from
    // (-50, 0) to (10, 10) meets x = 0 at y = 8.33, taken as 8, so with the origin it starts at
    // (100, 58).
    EXPECT_EQ((Calls{"complement 100 58 110 60 8"}), driver.Calls());
}

// The same vector is sent twice and only DragDrawing differs: x = -50 is first cut to 0, then
// passed on whole. The hook receives viewport coordinates without the origin, and it takes the
// place of the driver, which records nothing.
TEST_F(ScreenOutputTest, HookedVectorsAreUnclippedWhileDragDrawing) {
    static Calls s_hooks;
    s_hooks.clear();
    WindowHooks hooks{};
    hooks.targetVector = [](int id, int x1, int y1, int x2, int y2, int) {
        s_hooks.push_back(std::to_string(id) + ": " + std::to_string(x1) + " " + std::to_string(y1) + " " +
                          std::to_string(x2) + " " + std::to_string(y2));
    };
    WindowHooksSet(hooks);
    RecordingDriver driver;
    ScreenVectorHooked(-50, 10, 10, 10);
    DragDrawing = 1;
    ScreenVectorHooked(-50, 10, 10, 10);
    EXPECT_EQ((Calls{"1: 0 10 10 10", "1: -50 10 10 10"}), s_hooks);
    EXPECT_TRUE(driver.Calls().empty());
}

// A drag image: its list vectors are drawn by complement and kept; the next image first takes the kept one
// away by drawing it again, and so do the space refresh and DragFeedbackClear, once. A cleared screen
// forgets the image (nothing is drawn over the new picture), and vectors after the image are plain again.
TEST_F(ScreenOutputTest, ADragImageIsDrawnByComplementAndTakenAwayOnce) {
    RecordingDriver driver;
    // Draws an image of a single vector, from (x, 10) to (x + 40, 60), so that x tells the images
    // apart in the expected calls.
    auto image = [](int x) {
        ScreenDragImageBegin();
        ScreenListVector(x, 10, x + 40, 60);
        ScreenDragImageEnd();
    };
    image(10);
    EXPECT_EQ(0, DragDrawing) << "the image's end gives the flag back";
    image(20);
    EXPECT_EQ(1, ScreenDragImageVectors());
    ScreenListVector(1, 2, 3, 4);
    // In order: image 10 is drawn, image 10 is taken away as the next one begins, image 20 is
    // drawn, and then the vector sent after the image's end goes out plain.
    EXPECT_EQ((Calls{"complement 10 10 50 60 0", "complement 10 10 50 60 0", "complement 20 10 60 60 0",
                     "vector 1 2 3 4 3 0 0 0"}),
              driver.Calls());
    driver.Clear();
    EXPECT_EQ(1, ScreenDragSpaceRefresh());
    EXPECT_EQ(0, ScreenDragSpaceRefresh()) << "nothing left to take away";
    image(30);
    DragFeedbackClear();
    DragFeedbackClear();
    image(40);
    ScreenDragImageForget();
    DragFeedbackClear();
    // In order: the refresh takes image 20 away, image 30 is drawn and cleared, and image 40 is
    // drawn. The second refresh, the second clear and the clear after the forget add nothing. An
    // extra complement would make the image visible again.
    EXPECT_EQ((Calls{"complement 20 10 60 60 0", "complement 30 10 70 60 0", "complement 30 10 70 60 0",
                     "complement 40 10 80 60 0"}),
              driver.Calls());
}

// ---- Polygons ---------------------------------------------------------------------------------------------

TEST_F(ScreenOutputTest, PolygonsOfZeroOneTwoAndFivePointsForBothDriverKinds) {
    const PixelPoint points[5] = {{0, 0}, {10, 0}, {10, 10}, {5, 15}, {0, 10}};
    struct Case {
        int count;
        int whole;
        Calls calls;
    };
    // One point is drawn as an edge from the point to itself and two points as a single edge, even
    // when the driver takes whole polygons. From five points on this table the driver's ability
    // decides: one polygonWhole call, or the points one by one between an opening and a closing
    // "polygon 5 -2".
    const Case cases[] = {
        {0, 0, {}},
        {1, 0, {"vector 100 50 100 50 3 0 1 1024"}},
        {2, 1, {"vector 100 50 110 50 3 0 1 1024"}},
        {5, 1, {"polygonWhole 5 2 1 0 100,50 110,50 110,60 105,65 100,60"}},
        {5,
         0,
         {"polygon 5 -2", "polygon 100 50", "polygon 110 50", "polygon 110 60", "polygon 105 65",
          "polygon 100 60", "polygon 5 -2"}},
    };
    for (const Case& c : cases) {
        // Naming the function pointer type gives the conditional below a common type with nullptr,
        // which the bare lambda would not have.
        void (*whole)(DisplayDriverOps&) = [](DisplayDriverOps& ops) { ops.polygonWhole = 1; };
        RecordingDriver driver(c.whole ? whole : nullptr);
        ScreenPolygonFill(ScreenPolygon{static_cast<std::int16_t>(c.count), 2, points}, 0, 1);
        EXPECT_EQ(c.calls, driver.Calls()) << c.count << " " << c.whole;
    }
}

TEST_F(ScreenOutputTest, VirtualPixelPolygonsAreConvertedThenClippedToTheViewport) {
    // One virtual pixel per screen pixel; the square runs beyond the viewport's right side.
    v_->screenPerVirtualX = v_->screenPerVirtualY = 1;
    v_->windowPixelX0 = v_->windowPixelY0 = 0;
    const PixelPoint square[4] = {{300, 10}, {400, 10}, {400, 20}, {300, 20}};
    RecordingDriver driver([](DisplayDriverOps& ops) { ops.polygonWhole = 1; });
    // The argument 1 after the polygon asks for the conversion from virtual pixels; the other
    // polygon tests pass 0. With scale 1 and window start 0 the conversion changes no value, so x
    // = 300 becomes 400 with the origin, and x = 400 would become 500 but is cut at the viewport's
    // last pixel, 419.
    ScreenPolygonFill(ScreenPolygon{4, 1, square}, 1, 0);
    ASSERT_EQ(1u, driver.Calls().size());
    EXPECT_EQ("polygonWhole 4 1 0 0 400,60 419,60 419,70 400,70", driver.Calls()[0]);
    // The record itself is left as it was.
    EXPECT_EQ(300, square[0].x);
}

TEST_F(ScreenOutputTest, FilledPolygonsGoThroughTheLineFillWhenItFills) {
    static int s_fills = 0;
    // Starting from the current services replaces only the fill; a fresh set would lose the
    // others.
    DisplayServices services = DisplayServicesGet();
    services.regionFillLines = [](const int*, int count, void (*line)(int, int, int, int), int spacing) {
        // The sum records both the arguments and the number of calls: 3 points and spacing 4 give
        // 304, and a second call would make it 608.
        s_fills += count * 100 + spacing;
        line(0, 0, 1, 1);
        // The answer 1 means the region was filled, so no polygon call follows. What the driver
        // records is the one vector drawn through the line callback, without the viewport origin.
        return 1;
    };
    DisplayServicesSet(services);
    ScreenSettingsGet().fillPatternSpacing = 4;
    const PixelPoint points[3] = {{0, 0}, {10, 0}, {10, 10}};
    RecordingDriver driver;
    ScreenPolygonFill(ScreenPolygon{3, 1, points}, 0, 0);
    EXPECT_EQ(304, s_fills);
    EXPECT_EQ((Calls{"vector 0 0 1 1 3 0 0 0"}), driver.Calls());
}

// The window start is subtracted before scaling: (30 - 10) * 0.5 = 10, plus the origin 100, is
// 110. Scaling first would give 105. For y, 20 * 0.5 + 50 is 60.
TEST_F(ScreenOutputTest, CursorMoveConvertsAndAddsTheOrigin) {
    v_->screenPerVirtualX = v_->screenPerVirtualY = 0.5;
    v_->windowPixelX0 = 10;
    v_->windowPixelY0 = 0;
    RecordingDriver driver;
    ScreenCursorMove(30, 20);
    EXPECT_EQ((Calls{"cursorMove 110 60"}), driver.Calls());
}

// ---- Cursor -----------------------------------------------------------------------------------------------

TEST_F(ScreenOutputTest, CursorShowTwiceDrawsOnce) {
    RecordingDriver driver;
    CursorShow(10, 20, kCursorCrosshair);
    const Calls once{"cursorState 1", "complement 100 70 419 70 32", "complement 110 50 110 289 32"};
    EXPECT_EQ(once, driver.Calls());
    CursorShow(10, 20, kCursorCrosshair);
    EXPECT_EQ(once, driver.Calls());
    CursorShow(10, 20, kCursorKeep);  // kind 15 keeps the crosshair: the same again
    EXPECT_EQ(once, driver.Calls());
    EXPECT_EQ(kCursorCrosshair, CursorStateGet().kind);
    CursorShow(500, 20, kCursorCrosshair);  // outside the viewport: forgotten, nothing drawn
    EXPECT_EQ(once, driver.Calls());
    EXPECT_EQ(-1, CursorStateGet().x);
}

TEST_F(ScreenOutputTest, CursorKinds) {
    struct Case {
        const char* name;
        int kind;
        int perspective;
        int pickBox;
        Calls calls;
    };
    // The point (10, 20) lies at screen pixel (110, 70). A pick box reaches its half size to each
    // side of it: size 6 gives 104 to 116, and size 0 is raised to 1, giving 109 to 111.
    const Case cases[] = {
        {"pick box, half size at least 1",
         kCursorPickBox,
         0,
         0,
         {"cursorState 1", "complement 109 69 111 69 32", "complement 111 69 111 71 32",
          "complement 111 71 109 71 32", "complement 109 71 109 69 32"}},
        {"pick box 6 is 6 pixels half",
         kCursorPickBox,
         0,
         6,
         {"cursorState 1", "complement 104 64 116 64 32", "complement 116 64 116 76 32",
          "complement 116 76 104 76 32", "complement 104 76 104 64 32"}},
        {"perspective turns the pick box into the crosshair",
         kCursorPickBox,
         1,
         3,
         {"cursorState 1", "complement 100 70 419 70 32", "complement 110 50 110 289 32"}},
        {"system cursor", kCursorSystem, 0, 3, {"systemCursor 10 20"}},
        {"none: the state notice only", kCursorNone, 0, 3, {"cursorState 1"}},
        {"plain becomes the crosshair",
         kCursorPlain,
         0,
         3,
         {"cursorState 1", "complement 100 70 419 70 32", "complement 110 50 110 289 32"}},
    };
    for (const Case& c : cases) {
        // The cases share one point, and several share a kind. Without the reset a cursor that
        // counts as already shown would not be drawn again.
        CursorStateReset();
        RecordingDriver driver;
        v_->viewMode = static_cast<std::int16_t>(c.perspective ? kViewModePerspective : 0);
        ScreenSettingsGet().pickBoxSize = c.pickBox;
        CursorShow(10, 20, c.kind);
        EXPECT_EQ(c.calls, driver.Calls()) << c.name;
        // The state keeps the kind that was asked for, even when another is drawn: in perspective
        // the pick box is drawn as a crosshair but stays recorded as a pick box.
        EXPECT_EQ(c.kind, CursorStateGet().kind) << c.name;
    }
}

// The answer follows the kind shown last: 0 after the reset in SetUp, 1 once the held system
// cursor is up, and 0 again when a crosshair replaces it.
TEST_F(ScreenOutputTest, CursorIsSystemOnlyForAHeldSystemCursor) {
    RecordingDriver driver;
    EXPECT_EQ(0, CursorIsSystem(0));
    CursorShow(10, 20, kCursorSystemHeld);
    EXPECT_EQ(1, CursorIsSystem(1));
    CursorShow(11, 20, kCursorCrosshair);
    EXPECT_EQ(0, CursorIsSystem(0));
}

// ---- Text screen ------------------------------------------------------------------------------------------

TEST_F(ScreenOutputTest, TextScreenAllocationAndItsLimit) {
    // A negative width switches the filter mode on, and its absolute value becomes the line width.
    TextScreenAlloc(24, -80);
    const TextScreenBuffer& t = TextScreenGet();
    EXPECT_EQ(24, t.lineCount);
    EXPECT_EQ(80, t.lineWidth);
    EXPECT_EQ(1, t.filter);
    // Every line holds its full width and terminator without touching the next.
    for (int i = 0; i < 24; ++i) {
        std::memset(t.lines[i], 'a' + i % 26, 80);
        // Index 80 is the byte after the 80 columns, so each line needs room for 81.
        t.lines[i][80] = '\0';
    }
    EXPECT_EQ(std::string(80, 'a'), std::string(t.lines[0]));
    EXPECT_EQ(1, TextScreenClearLines());
    EXPECT_EQ('\0', t.lines[23][0]);
    EXPECT_EQ(t.lines[0] + 80, t.lineEnd);
}

// EXPECT_EXIT runs each statement in a child process, so the exit does not end the test program.
// The empty pattern accepts any error output; only exit code 1 is checked.
TEST(ScreenOutputDeathTest, TextScreenOfTooManyLinesOrColumnsEndsTheProgram) {
    EXPECT_EXIT(TextScreenAlloc(256, 10), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(TextScreenAlloc(10, -256), testing::ExitedWithCode(1), "");
}

TEST_F(ScreenOutputTest, TextScreenEchoLeavesOutTheLineFeedAfterAFullLineInFilterMode) {
    static std::string s_echo;
    s_echo.clear();
    WindowHooks hooks{};
    hooks.character = [](int c) { s_echo += static_cast<char>(c); };
    WindowHooksSet(hooks);
    TextScreenAlloc(4, -80);
    TextScreenBuffer& t = TextScreenGet();
    std::memset(t.lines[2], 'x', 80);
    t.lines[2][80] = '\0';
    std::strcpy(t.lines[1], "short");
    std::strcpy(t.lines[0], "last");
    t.writeLine = 2;
    TextScreenEcho();
    EXPECT_EQ(std::string(80, 'x') + "\r" + "short\r\n" + "last", s_echo);
}

TEST_F(ScreenOutputTest, TextScreenReplaySendsTheNewestLinesSkippingEmptyOnes) {
    RecordingDriver driver;
    TextScreenAlloc(8, 10);
    TextScreenBuffer& t = TextScreenGet();
    const char* lines[6] = {"0", "1", "", "3", "4", "5"};
    for (int i = 0; i < 6; ++i) std::strcpy(t.lines[i], lines[i]);
    t.writeLine = 5;
    t.lines[3][1] = static_cast<char>(0xE9);  // sent as '?'
    TextScreenReplay(3);
    EXPECT_EQ((Calls{"textScreenChar 51", "textScreenChar 63", "textScreenChar 13", "textScreenChar 10",
                     "textScreenChar 49", "textScreenChar 13", "textScreenChar 10", "textScreenChar 48"}),
              driver.Calls());
}

// ---- Menus and texts --------------------------------------------------------------------------------

TEST_F(ScreenOutputTest, ScreenMenuLinesAreHighlightedAndRestored) {
    RecordingDriver driver;
    ScreenSettings& s = ScreenSettingsGet();
    s.screenMenuLines = 10;
    s.screenMenuWidth = 6;
    // With -1 here the first write has no earlier line to restore. The input state is not part of
    // what TearDown puts back, so the test sets it to -1 again at its end.
    InputStateGet().screenMenuPending = -1;
    ScreenMenuLineWrite(4, "ABC");
    ScreenMenuLineWrite(5, "LONGER TEXT\xE9");
    EXPECT_EQ((Calls{"menuSelect 4 10", "menuTextHighlighted ABC   ", "menuSelect 4 10",
                     "menuTextPlain ABC   ", "menuSelect 5 10", "menuTextHighlighted LONGER"}),
              driver.Calls());
    driver.Clear();
    // A screen menu of no lines turns the write into a no-op.
    s.screenMenuLines = 0;
    ScreenMenuLineWrite(6, "X");
    EXPECT_TRUE(driver.Calls().empty());
    InputStateGet().screenMenuPending = -1;
}

TEST_F(ScreenOutputTest, CharactersAndTextsOfHighBytesAreSubstituted) {
    static std::string s_text;
    WindowHooks hooks{};
    hooks.text = [](int, int, int, int, const char* text, int, int) { s_text = text; };
    WindowHooksSet(hooks);
    ScreenSettingsGet().substituteByte = 0xF0;
    // The literal is split because 'b' is a hexadecimal digit and would otherwise be read as part
    // of the \xF0 escape. The substitute byte 0xF0 becomes 0x80, 0xE9 becomes '?', and a 0x80
    // already in the text stays.
    ScreenTextOut(0, 0, 0, 0,
                  "a\xF0"
                  "b\xE9\x80",
                  0, 0);
    EXPECT_EQ(
        "a\x80"
        "b?\x80",
        s_text);
    // With EightBitChars set, high bytes pass unchanged.
    EightBitChars = 1;
    ScreenTextOut(0, 0, 0, 0, "a\xE9", 0, 0);
    EXPECT_EQ("a\xE9", s_text);
    RecordingDriver driver;
    ScreenCharOut(0xE9);
    EightBitChars = 0;
    ScreenCharOut(0xE9);
    // 0xE9 is 233, which reads as -23 in a signed char; with EightBitChars off it is sent as '?',
    // code 63.
    EXPECT_EQ((Calls{"charOut -23", "charOut 63"}), driver.Calls());
}

// ---- Classification, placement and re-initialisation ----------------------------------------------------

TEST_F(ScreenOutputTest, PointClassification) {
    // Points are given in screen pixels, so (10, 10) lies outside the viewport that starts at
    // (100, 50).
    ScreenSettings& s = ScreenSettingsGet();
    EXPECT_EQ(-1, ScreenPointClassify(150, 100, 0));  // inside the current viewport
    EXPECT_EQ(-6, ScreenPointClassify(10, 10, 0));    // on no viewport
    s.inputLocked = 1;
    EXPECT_EQ(-1, ScreenPointClassify(10, 10, 0));
    s.cursorSuppress = 1;
    // inputLocked is still set here, so the -2 of a suppressed cursor with busy input wins over
    // the -1 of the lock.
    s.inputBusy = 1;
    EXPECT_EQ(-2, ScreenPointClassify(150, 100, 0));
    // The assignment goes through the reference and resets the live settings, so the side menu
    // case is not affected by the flags set above.
    s = settings_;
    s.sideMenuX = 600;
    EXPECT_EQ(-3, ScreenPointClassify(610, 100, 0));
}

TEST_F(ScreenOutputTest, ViewportPlaceWithoutAHookLinksTheViewportBehindTheList) {
    Viewport* other = TestViewportList::Add(2, 0);
    other->chainNext = nullptr;
    // The virtual screen already has the default size, so the first placement changes nothing and
    // answers 0.
    v_->virtualScreenWidth = kVirtualScreenDefault;
    v_->virtualScreenHeight = kVirtualScreenDefault;
    EXPECT_EQ(0, ViewportPlace(other, nullptr));
    EXPECT_EQ(v_, other->chainNext);
    v_->virtualScreenWidth = 5;  // the placement changes the virtual screen: -1
    EXPECT_EQ(-1, ViewportPlace(other, nullptr));
}

TEST_F(ScreenOutputTest, ReinitInThePaperLayoutWithOnlyTheOverallViewReports) {
    // This removes the fixture's viewport as well, so v_ must not be used from here on.
    list_.RemoveAll();
    TiledLayout = 0;
    static_cast<void>(TestViewportList::Add(1, 1));
    ScreenSettingsGet().drawingOpen = 1;
    RecordingDriver driver;
    // The driver answers that the screen was reinitialised; without that, ScreenReinit stops after
    // its query, as the next test shows.
    driver.ReinitAnswer(1);
    ConsoleCapture console;
    ScreenReinit();
    EXPECT_EQ(&OverallPaperView, CurrentViewport);
    EXPECT_NE(std::string::npos, console.Text().find("No viewport"));
    TiledLayout = 1;
}

TEST_F(ScreenOutputTest, ReinitWithoutAReinitialisedScreenKeepsTheSavedWords) {
    ScreenSettings& s = ScreenSettingsGet();
    s.refreshPending = 1;
    s.refreshEnabled = 1;
    RecordingDriver driver;
    ScreenReinit();
    // The query is the only driver call, and both refresh settings keep the value 1 they had
    // before.
    EXPECT_EQ((Calls{"reinitQuery"}), driver.Calls());
    EXPECT_EQ(1, s.refreshPending);
    EXPECT_EQ(1, s.refreshEnabled);
}

}  // namespace screen_output_test
}  // namespace drafter
