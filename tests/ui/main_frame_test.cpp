// The main frame, the session frame and the drawing view on Qt's offscreen platform: placements from the
// profile, the nested enable, the tool-window list, the pane texts; the view's record fields, its colours,
// font and palette, and its painting of what the display driver draws.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QStyle>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/application.h"
#include "app/display_binding.h"
#include "devices/input_status_block.h"
#include "devices/output_device.h"
#include "devices/screen_colours.h"
#include "foundation/message_file.h"
#include "input/input_services.h"
#include "ui/console/console_window_widget.h"
#include "ui/frame/main_frame.h"
#include "ui/frame/status_bar_widget.h"
#include "ui/framework/window_prefs.h"
#include "ui/profile/profile_values.h"
#include "ui/view/screen_display.h"
#include "ui/view/session_view.h"
#include "ui/view/view_colours.h"

namespace drafter {
namespace main_frame_test {

// A profile of the test's own in a private folder, made the application's for the test.
class MainFrameTest : public ::testing::Test {
protected:
    // The profile path, window preferences, screen display and screen colours are process-wide, so
    // each test starts from a redirected path and reset records. The resets come after the path
    // has been switched to the private folder.
    void SetUp() override {
        // The flag remembers that this fixture opened the message table, so TearDown leaves alone
        // a table that was already loaded.
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
            openedMessages_ = true;
        }
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/main_frame_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        // The whole buffer is copied, not just the string in it, and before snprintf overwrites
        // it; TearDown then puts back the same bytes.
        std::memcpy(savedProfile_, AppGet().profilePath, sizeof savedProfile_);
        std::snprintf(AppGet().profilePath, sizeof AppGet().profilePath, "%s/drafter.ini", dir_.c_str());
        WindowPrefsReset();
        ScreenDisplayReset();
        ScreenColoursReset();
    }
    // Undoes SetUp: the records are reset while the path still names the private profile, then the
    // old path returns before the folder is deleted.
    void TearDown() override {
        WindowPrefsReset();
        ScreenDisplayReset();
        ScreenColoursReset();
        if (openedMessages_) MsgTableClose(0);
        std::memcpy(AppGet().profilePath, savedProfile_, sizeof savedProfile_);
        std::filesystem::remove_all(dir_);
    }
    // Replaces the whole profile, since opening the stream truncates the file. The temporary
    // stream is destroyed at the end of the statement, so the text is flushed and closed before
    // the code under test reads it.
    void Profile(const std::string& text) const { std::ofstream(AppGet().profilePath) << text; }
    // Reads the raw characters, spaces and line ends included; a profile that does not exist gives
    // an empty string.
    std::string ProfileText() const {
        std::ifstream in(AppGet().profilePath);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir_;
    char savedProfile_[sizeof(Application::profilePath)] = {};
    bool openedMessages_ = false;
};

// ---- Placement
// ---------------------------------------------------------------------------------------------

TEST_F(MainFrameTest, ThePlacementTakesTheStoredOneTheMaximiseSettingAndTheCallersCommand) {
    // The fallback rectangle, expected in the rows whose profile has no Rect.
    const RectI screen{2, 2, 1022, 766};
    // shown is the command for the window and answer the one handed back. They differ only in the
    // row where the caller asks for minimised: with Show=3 stored, the window is minimised but
    // maximised is answered. In the last row the maximise setting beats a stored Show=0.
    struct Case {
        const char* profile;
        int maximised;
        int caller;
        RectI rect;
        int shown;
        int answer;
    } cases[] = {
        {"", 0, kShowNormal, screen, kShowNormal, kShowNormal},
        {"", 1, kShowNormal, screen, kShowMaximised, kShowMaximised},
        {"[MainFrame]\nShow=0\nRect=10 20 400 300\n",
         0,
         kShowNormal,
         {10, 20, 400, 300},
         kShowHide,
         kShowHide},
        // A stored state outside 0..3 reads 1.
        {"[MainFrame]\nShow=7\nRect=10 20 400 300\n",
         0,
         kShowNormal,
         {10, 20, 400, 300},
         kShowNormal,
         kShowNormal},
        // The caller's minimise wins, the stored command is answered.
        {"[MainFrame]\nShow=3\nRect=10 20 400 300\n",
         0,
         kShowMinimised,
         {10, 20, 400, 300},
         kShowMinimised,
         kShowMaximised},
        {"[MainFrame]\nShow=0\n", 1, kShowNormal, screen, kShowMaximised, kShowMaximised},
    };
    for (const Case& c : cases) {
        Profile(c.profile);
        const PlacementDecision d =
            FramePlacementDecide(kStringMainFrameSection, screen, kShowNormal, c.maximised, c.caller);
        EXPECT_EQ(c.rect, d.rect) << c.profile;
        EXPECT_EQ(c.shown, d.shown) << c.profile;
        EXPECT_EQ(c.answer, d.answer) << c.profile;
    }
}

TEST_F(MainFrameTest, TheFrameIsPlacedFromTheProfileAndWritesItsPlacementBack) {
    // Rect holds left, top, right and bottom, so the expected size is 610 - 10 = 600 by 420 - 20 =
    // 400.
    Profile("[MainFrame]\nShow=1\nRect=10 20 610 420\n");
    (void)MainFrameMaximisedSet(0);
    // The maximise setting is cleared first because it would win over the stored Show=1.
    MainFrame frame;
    ASSERT_EQ(0, frame.MainFrameOnCreate());
    int show = kShowNormal;
    frame.MainFramePlacementRestore(&show);
    EXPECT_EQ(kShowNormal, show);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(frame.isMaximized());
    EXPECT_EQ(600, frame.width());
    EXPECT_EQ(400, frame.height());
    EXPECT_GE(frame.minimumWidth(), kFrameMinWidth);
    EXPECT_GE(frame.minimumHeight(), kFrameMinHeight);
    // The display record outlives this local frame, so its pointer to the frame has to be cleared
    // by MainFrameOnDestroy, as checked at the end.
    EXPECT_EQ(&frame, ScreenDisplay().frame);
    frame.resize(500, 300);
    frame.PlacementSave();
    // The corner stays at 10, 20 and the far edges follow the new size: 10 + 500 = 510 and 20 +
    // 300 = 320.
    EXPECT_NE(std::string::npos, ProfileText().find("Rect=10 20 510 320")) << ProfileText();
    frame.MainFrameOnDestroy();
    EXPECT_EQ(nullptr, ScreenDisplay().frame);
}

TEST_F(MainFrameTest, PlacementsByStringIdsRoundTrip) {
    QWidget window;
    window.setGeometry(30, 40, 300, 200);
    window.show();
    EXPECT_EQ(1, WindowPlacementSaveById(kStringMainFrameSection, 0, &window));
    RectI rect;
    // Starts at a value other than the expected one, so that kShowNormal afterwards proves the
    // load wrote it.
    int show = kShowHide;
    // Without a window the load answers 0, even though a placement has just been saved under these
    // ids.
    EXPECT_EQ(0, WindowPlacementLoadById(kStringMainFrameSection, 0, nullptr, &rect, &show));
    EXPECT_EQ(1, WindowPlacementLoadById(kStringMainFrameSection, 0, &window, &rect, &show));
    EXPECT_EQ(kShowNormal, show);
    // The saved geometry comes back as edges: 30 + 300 = 330 and 40 + 200 = 240.
    EXPECT_EQ((RectI{30, 40, 330, 240}), rect);
}

// ---- Enable, tool windows, panes
// ---------------------------------------------------------------------------

TEST_F(MainFrameTest, EnableAndDisableNest) {
    MainFrame frame;
    auto* tool = new QWidget;
    auto* text = new QWidget;
    frame.TextWindowSet(text);
    ASSERT_EQ(1, frame.MainFrameToolWindowAdd(tool, 0));
    // Compares each window with the wanted state, so for false all three must be disabled, not
    // merely one of them.
    const auto allEnabled = [&](bool on) {
        return tool->isEnabled() == on && text->isEnabled() == on && frame.isEnabled() == on;
    };
    // Disabling counts up, enabling counts down, and the windows are enabled only at zero. The
    // steps run 1, 2, 1, 0, 0, 1, 0: the surplus enable at zero does not go negative, so the
    // disable after it takes effect at once.
    struct Step {
        int enable;
        int count;
        bool enabled;
    } steps[] = {{0, 1, false}, {0, 2, false}, {1, 1, false}, {1, 0, true},
                 {1, 0, true},  {0, 1, false}, {1, 0, true}};
    int n = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(1, frame.MainFrameEnableWindows(s.enable));
        EXPECT_EQ(s.count, frame.DisableCount()) << "step " << n;
        EXPECT_TRUE(allEnabled(s.enabled)) << "step " << n;
        ++n;
    }
    // Only the text window is deleted by hand; the registered tool window goes with the frame, as
    // the next test shows.
    delete text;
}

TEST_F(MainFrameTest, ToolWindowsAreRegisteredOnceAndGoWithTheFrame) {
    // A QPointer turns null when its widget is deleted, which lets the test ask about destruction
    // without touching freed memory.
    QPointer<QWidget> shown = new QWidget;
    shown->show();
    QPointer<QWidget> hidden = new QWidget;
    QPointer<QWidget> withFrame = new QWidget;
    {
        // The frame lives in an inner scope so that its destructor has run before the check on the
        // remaining tool window.
        MainFrame frame;
        EXPECT_EQ(0, frame.MainFrameToolWindowAdd(nullptr, 0));
        EXPECT_EQ(1, frame.MainFrameToolWindowAdd(shown, 0));
        // A window already in the list is refused, even with a different second argument, so the
        // list holds three entries below.
        EXPECT_EQ(0, frame.MainFrameToolWindowAdd(shown, 1));
        EXPECT_EQ(1, frame.MainFrameToolWindowAdd(hidden, 0));
        EXPECT_EQ(1, frame.MainFrameToolWindowAdd(withFrame, 1));
        ASSERT_EQ(3u, frame.ToolWindows().size());
        // With 0 as second argument the state follows the window's visibility when it was added;
        // with 1 it is kToolWindowWithFrame, though that window was not shown either.
        EXPECT_EQ(kToolWindowVisible, frame.ToolWindows()[0].state);
        EXPECT_EQ(kToolWindowHidden, frame.ToolWindows()[1].state);
        EXPECT_EQ(kToolWindowWithFrame, frame.ToolWindows()[2].state);
        QWidget stranger;
        // An unregistered window must be refused without being destroyed, although 1 is passed:
        // this one is on the stack.
        EXPECT_EQ(0, frame.MainFrameToolWindowRemove(&stranger, 1));
        // The second argument decides the window's fate. With 1 it is destroyed before the call
        // returns; with 0 it only leaves the list and belongs to the caller again, hence the
        // delete at the end of the test.
        EXPECT_EQ(1, frame.MainFrameToolWindowRemove(hidden, 1));
        EXPECT_TRUE(hidden.isNull());
        EXPECT_EQ(1, frame.MainFrameToolWindowRemove(withFrame, 0));
        EXPECT_FALSE(withFrame.isNull());
    }
    EXPECT_TRUE(shown.isNull());  // destroyed with the frame
    delete withFrame.data();
}

TEST_F(MainFrameTest, PaneTextsStartFromTheirStringsAndAreTrimmed) {
    MainFrame frame;
    ASSERT_EQ(0, frame.MainFrameOnCreate());
    for (const int id : {8368, 8376, 8373, 8383, 8379, 8369, 8381, 8382})
        EXPECT_FALSE(frame.PaneText(id).isEmpty()) << id;
    // The fitted pane is the exception: it has no text until one is set.
    EXPECT_TRUE(frame.PaneText(kPaneFitted).isEmpty());
    ASSERT_NE(nullptr, frame.StatusBar());
    EXPECT_EQ(static_cast<std::size_t>(kStatusPaneCount), frame.StatusBar()->Record().panes.size());

    // Spaces and tabs are cut at both ends while inner spaces stay. A null text empties the pane
    // and still answers 1.
    EXPECT_EQ(1, frame.MainFramePaneTextSet("  Drawing a line \t"));
    EXPECT_EQ(QStringLiteral("Drawing a line"), frame.PaneText(kPaneMessage));
    EXPECT_EQ(1, frame.MainFramePaneTextSet(nullptr));
    EXPECT_TRUE(frame.PaneText(kPaneMessage).isEmpty());

    // Text in the fitted pane switches the extra layout on and gives the pane a width. Text that
    // trims to nothing switches it off and sets the width to 0, but the pane keeps its place at
    // index 0 of the record.
    frame.MainFrameFittedPaneTextSet(" 12.5000, 3.0000 ");
    EXPECT_EQ(1, frame.ExtraPaneLayout());
    const StatusPane& fitted = frame.StatusBar()->Record().panes[0];
    EXPECT_EQ(kPaneFitted, fitted.id);
    EXPECT_EQ("12.5000, 3.0000", fitted.text);
    EXPECT_GT(fitted.width, 0);
    frame.MainFrameFittedPaneTextSet("   ");
    EXPECT_EQ(0, frame.ExtraPaneLayout());
    EXPECT_EQ(0, frame.StatusBar()->Record().panes[0].width);
}

TEST_F(MainFrameTest, TheConsoleBarIsDockedUnderTheDocumentWindowsOnce) {
    MainFrame frame;
    ASSERT_EQ(0, frame.MainFrameOnCreate());
    frame.resize(800, 600);
    EXPECT_EQ(1, frame.MainFrameConsoleBarCreate());
    ConsoleBarWidget* bar = frame.ConsoleBar();
    ASSERT_NE(nullptr, bar);
    // A second call also answers 1 but must keep the existing bar, so the pointer is compared and
    // not just the result.
    EXPECT_EQ(1, frame.MainFrameConsoleBarCreate());
    EXPECT_EQ(bar, frame.ConsoleBar());
    EXPECT_EQ(kConsoleBarLines, bar->Lines());
    frame.show();
    // The layout has to run before the positions of the bar and the document area mean anything.
    QApplication::processEvents();
    EXPECT_GE(bar->y(), frame.MdiArea()->y() + frame.MdiArea()->height());
}

// ---- The session frame and the view --------------------------------------------------------------------

TEST_F(MainFrameTest, TheSessionFrameFillsTheClientAreaMaximisedByDefault) {
    (void)SessionFrameMaximisedSet(0);
    MainFrame frame;
    ASSERT_EQ(0, frame.MainFrameOnCreate());
    frame.resize(800, 600);
    frame.show();
    QApplication::processEvents();
    // The view is handed to the session frame; the test later deletes only the session.
    auto* view = new SessionView;
    SessionFrame* session = SessionFrameCreate(&frame, view);
    EXPECT_TRUE(session->isMaximized());
    EXPECT_FALSE(session->windowFlags() & Qt::WindowCloseButtonHint);
    // Creating the session registers the view with the application, the screen display and, if
    // there is one, the input status block. Deleting it has to clear each of these, or they would
    // keep a dangling pointer.
    EXPECT_EQ(view, AppDrawingView());
    EXPECT_EQ(view, ScreenDisplay().view);
    EXPECT_EQ(&ScreenDisplay(), AppScreenDisplay());
    InputStatusBlock* block = InputStatusBlockGet();
    // The block may be absent, in which case its checks are skipped here and after the deletion.
    if (block) {
        EXPECT_EQ(view, block->view);
    }
    // Deleted while the main frame still exists; the frame itself goes at the end of the test.
    delete session;
    EXPECT_EQ(nullptr, AppDrawingView());
    EXPECT_EQ(nullptr, ScreenDisplay().view);
    EXPECT_EQ(nullptr, ScreenDisplay().deviceContext);
    if (block) {
        EXPECT_EQ(nullptr, block->view);
    }
}

// The view binds its raster driver through the display driver entry; what the display draws shows in the
// view's image and in a grab of the widget, in colour 7 of the view's background.
// The plot preview: the picture shown over the frame, scaled into nine tenths of it with its aspect kept,
// until closed; a picture that cannot be read is not shown.
// The smallest size the frame may take is raised to at least 200 x 100; a larger one is kept.
TEST_F(MainFrameTest, TheMinimumTrackingSizeIsAtLeast200By100) {
    MainFrame frame;
    // Width and height are raised independently: 300 x 50 becomes 300 x 100, and 150 x 400 becomes
    // 200 x 400.
    const struct {
        QSize given, expected;
    } cases[] = {{{0, 0}, {200, 100}}, {{300, 50}, {300, 100}}, {{150, 400}, {200, 400}}, {{250, 150}, {250, 150}}};
    for (const auto& c : cases) {
        QSize size = c.given;
        frame.MainFrameOnGetMinMaxInfo(&size);
        EXPECT_EQ(c.expected, size) << c.given.width() << "x" << c.given.height();
    }
    EXPECT_EQ(QSize(200, 100), frame.minimumSize());
    // The minimum is also set on the widget itself, so Qt clamps this resize to 200 x 100.
    frame.resize(50, 20);
    EXPECT_EQ(QSize(200, 100), frame.size());
    EXPECT_EQ(1, frame.MainFramePreCreate());
    EXPECT_EQ(1, frame.MainFrameOnCreateClient());
    EXPECT_NE(nullptr, frame.MdiArea());
}

TEST_F(MainFrameTest, ThePlotPreviewShowsThePictureFittedIntoTheFrame) {
    auto* frame = new MainFrame;
    ASSERT_EQ(0, frame->MainFrameOnCreate());
    // The preview call takes only a path and finds its frame through the application, so the frame
    // is registered first and unregistered before it is deleted.
    AppMainFrameSet(frame);
    frame->resize(400, 300);
    const std::string picture = dir_ + "/preview.png";
    QImage image(1000, 500, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    // Static so that the lambda can use them without a capture; the size is cleared below because
    // a static keeps its value if the test runs again in the same process.
    static QSize shown;
    static QString title;
    shown = QSize();
    // Armed before the preview opens, because the call blocks until the window is closed. The
    // timer fires inside the modal loop, notes the title and picture size, and closes the window
    // so that the call can return.
    QTimer::singleShot(0, [] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window) return;
        title = window->windowTitle();
        if (auto* label = window->findChild<QLabel*>()) shown = label->pixmap().size();
        window->close();
    });
    EXPECT_EQ(0, MainFramePlotPreviewShow(picture.c_str()));
    // Nine tenths of 400 x 300 is 360 x 270. The 1000 x 500 picture is limited by its width,
    // factor 0.36, which gives 360 x 180.
    EXPECT_EQ(QSize(360, 180), shown);
    EXPECT_EQ(QStringLiteral("Plot preview"), title);
    // No timer is armed for these two calls, so they must fail before a modal window opens, or the
    // test would hang.
    EXPECT_EQ(-1, MainFramePlotPreviewShow((dir_ + "/missing.png").c_str()));
    EXPECT_EQ(-1, MainFramePlotPreviewShow(nullptr));
    AppMainFrameSet(nullptr);
    delete frame;
}

TEST_F(MainFrameTest, TheViewPaintsWhatTheDisplayDriverDraws) {
    SessionView view;
    view.resize(120, 80);
    view.show();
    QApplication::processEvents();
    const DisplayDriverOps* ops = SessionViewDriverEntry(0);
    ASSERT_NE(nullptr, ops);
    OutputDeviceBind(ops);
    // The drawing area is the view less its scroll bars.
    const int bars = view.ScrollBarsShown() ? view.style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    // The limits are the largest coordinates, not the size: a width of 120 ends at 119, less the
    // scroll bar if shown.
    EXPECT_EQ(119 - bars, ScreenMaxX());
    EXPECT_EQ(79 - bars, ScreenMaxY());
    DisplayDriver().clearScreen();
    // A horizontal line from x 10 to 100 at y 40, so the point 50, 40 checked below lies on it.
    DisplayDriver().vector(10, 40, 100, 40, 7, 0, 0, 0);
    const std::uint32_t seven = view.Driver().ColourOf(7);
    const std::uint32_t background = view.Driver().ColourOf(0);
    // If both colours were equal, the pixel checks below could not tell the line from the
    // background.
    EXPECT_NE(seven, background);
    EXPECT_EQ(seven, view.Driver().Pixel(50, 40));
    const QImage grabbed = view.grab().toImage();
    // The driver counts y upwards from the bottom of the drawing area and the image counts
    // downwards from the top, so y 40 is image row 79 - 40 = 39 without scroll bars. The mask
    // drops the alpha byte, which the driver's colours do not carry.
    EXPECT_EQ(seven, grabbed.pixel(50, 79 - bars - 40) & 0xFFFFFFu);
    EXPECT_EQ(background, grabbed.pixel(50, 10) & 0xFFFFFFu);
    // A resize re-binds: the screen's limits follow.
    view.resize(200, 100);
    QApplication::processEvents();
    EXPECT_EQ(199 - bars, ScreenMaxX());
    EXPECT_EQ(99 - bars, ScreenMaxY());
    // Unbound before the view is destroyed at the end of the test, so the output device does not
    // keep a driver whose view is gone.
    OutputDeviceBind(nullptr);
}

// ---- Colours, palette, font ---------------------------------------------------------------------------

TEST_F(MainFrameTest, ColourCountFlagColourSevenAndTheTable) {
    // The limit lies at 50: with all channels at 49 the contrast is white, while a single red or
    // blue channel at 50 already gives black.
    EXPECT_EQ(kColourWhite, ContrastColour(ColorRgb(0, 0, 0)));
    EXPECT_EQ(kColourWhite, ContrastColour(ColorRgb(49, 49, 49)));
    EXPECT_EQ(kColourBlack, ContrastColour(ColorRgb(50, 0, 0)));
    EXPECT_EQ(kColourBlack, ContrastColour(ColorRgb(0, 0, 50)));
    EXPECT_EQ(kColourBlack, ContrastColour(ColorRgb(255, 255, 255)));
    // Without a palette device the number of colours decides, capped at 256, so 257 gives 256.
    // With one, the palette size decides and the number of colours is ignored: size 2 with 300
    // colours gives 2. The flag is set in the rows that end with two colours.
    struct Case {
        int paletteDevice, paletteSize, numColours;
        int flag, count;
    } cases[] = {
        {0, 0, 2, 1, 2}, {0, 0, 1 << 24, 0, 256}, {1, 16, 2, 0, 16}, {1, 2, 300, 1, 2}, {0, 0, 257, 0, 256}};
    for (const Case& c : cases) {
        ViewColours colours;
        // Reset for each row, so the count and the table come from this row's setup alone.
        ScreenColoursReset();
        ViewPaletteSetup(colours, c.paletteDevice, c.paletteSize, c.numColours);
        EXPECT_EQ(c.flag, colours.fixedColourMap) << c.numColours;
        EXPECT_EQ(c.count, DisplayColourCount()) << c.numColours;
        const std::uint16_t* table = ScreenColourTable();
        // Listed backwards: tail[0] is compared with the last entry of the table and tail[17] with
        // the eighteenth from the end. The entry before those must still be 0.
        const std::uint16_t tail[18] = {7, 0, 5, 7, 8, 7, 1, 8, 7, 5, 8, 7, 5, 8, 0, 7, 8, 8};
        for (int i = 0; i < 18; ++i) EXPECT_EQ(tail[i], table[kScreenColourTableSize - 1 - i]) << i;
        EXPECT_EQ(0, table[kScreenColourTableSize - 19]);
    }
    // Default colours: a dark window gives a white colour 7, a light one black; mirrored.
    ViewColours dark;
    // Colour 7 follows the third argument, the window colour, and not the second: 10, 20, 30 is
    // below the contrast limit in each channel and gives white.
    ViewColorsDefault(dark, ColorRgb(200, 200, 200), ColorRgb(10, 20, 30));
    EXPECT_EQ(kColourWhite, dark.colour7);
    EXPECT_EQ(ColorRgb(10, 20, 30), ScreenDisplay().background);
    ViewColours light;
    ViewColorsDefault(light, 0, ColorRgb(240, 240, 240));
    EXPECT_EQ(kColourBlack, light.colour7);
    EXPECT_EQ(kColourBlack, ScreenDisplay().colour7);
}

TEST_F(MainFrameTest, ColoursLoadInOrderAndStopAtTheFirstBadOne) {
    // Without the profile-colours setting only the flag is read.
    Profile("[Drafter]\nFixedColourMap=1\nDrawingBackground=1 2 3\n");
    ViewColours c;
    // A marker value: finding it unchanged shows that the load did not touch the field.
    c.background = 0x111111;
    EXPECT_EQ(1, ViewColorsLoad(c));
    EXPECT_EQ(1, c.fixedColourMap);
    EXPECT_EQ(0x111111u, c.background);
    (void)ProfileColoursSet(1);
    // The third key is bad: the first two are taken, the rest stay.
    Profile("[Drafter]\nDrawingBackground=1 2 3\nText=4 5 6\nBackground=7,8,9\nColour7=255 255 255\n");
    ViewColours d;
    // The key Background fills textBackground, while DrawingBackground fills background.
    // Background=7,8,9 has commas where spaces are expected, so this marker stays, and so does the
    // one in colour7 although its own key is valid.
    d.textBackground = 0x222222;
    d.colour7 = 0x333333;
    EXPECT_EQ(0, ViewColorsLoad(d));
    EXPECT_EQ(ColorRgb(1, 2, 3), d.background);
    EXPECT_EQ(ColorRgb(4, 5, 6), d.text);
    EXPECT_EQ(0x222222u, d.textBackground);
    EXPECT_EQ(0x333333u, d.colour7);
    // A round trip through the profile, and the preferences' record.
    ViewColours e;
    ViewColourSettings settings;
    // Four different colours, so that two fields swapped on the way would show up in the
    // comparison.
    settings.background = ColorRgb(0, 0, 0);
    settings.text = ColorRgb(1, 1, 1);
    settings.textBackground = ColorRgb(2, 2, 2);
    settings.colour7 = ColorRgb(3, 3, 3);
    settings.fixedColourMap = 1;
    // The values travel from the settings into e, through the profile into f, and back into a
    // settings record. The profile-colours setting is still on from above; without it the load
    // would read only the flag.
    ViewColorsSet(e, settings);
    EXPECT_EQ(1, ViewColorsSave(e));
    ViewColours f;
    EXPECT_EQ(1, ViewColorsLoad(f));
    ViewColourSettings back;
    ViewColorsGet(f, &back);
    EXPECT_EQ(settings.background, back.background);
    EXPECT_EQ(settings.text, back.text);
    EXPECT_EQ(settings.textBackground, back.textBackground);
    EXPECT_EQ(settings.colour7, back.colour7);
    EXPECT_EQ(1, back.fixedColourMap);
}

TEST_F(MainFrameTest, TheViewFontRoundTripsThroughTheProfile) {
    ViewColours none;
    // No profile has been written yet, so the load answers 0 but still fills in the default face
    // and a negative height.
    EXPECT_EQ(0, ViewFontLoad(none));
    EXPECT_EQ(std::string(kViewFontFaceDefault), none.face);
    EXPECT_LT(none.height, 0);
    ViewColours c;
    c.face = "Sans";
    // The height is kept negative, like the default, and converted from 12 points at the profile's
    // vertical resolution.
    c.height = -PointsToPixels(ProfileScreenPixelsPerInchY(), 12);
    c.bold = 1;
    c.italic = 1;
    EXPECT_EQ(1, ViewFontSave(c));
    ViewColours back;
    EXPECT_EQ(1, ViewFontLoad(back));
    EXPECT_EQ("Sans", back.face);
    EXPECT_EQ(c.height, back.height);
    EXPECT_EQ(1, back.bold);
    EXPECT_EQ(1, back.italic);
    // The view writes its font and colours back as it goes.
    {
        SessionView view;
        // Only the view's own record is changed and no save is called; the view's destruction at
        // the end of the scope has to replace the stored Sans with Serif.
        view.Colours().face = "Serif";
    }
    ViewColours written;
    EXPECT_EQ(1, ViewFontLoad(written));
    EXPECT_EQ("Serif", written.face);
}

}  // namespace main_frame_test
}  // namespace drafter
