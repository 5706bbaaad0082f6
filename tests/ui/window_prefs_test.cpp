// Window preferences from the profile, the start-up of the screen and application settings, the screen-menu
// line lookup, the font face list, the driver attach bit and the small application services.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "app/application.h"
#include "app/change_marks.h"
#include "app/frame_commands.h"
#include "app/session_loop.h"
#include "foundation/char_class.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "input/display_queue.h"
#include "input/input_services.h"
#include "ui/console/console_store.h"
#include "ui/console/console_window.h"
#include "ui/framework/app_fonts_qt.h"
#include "ui/framework/window_prefs.h"

namespace drafter {
namespace window_prefs_test {

// A profile of the test's own in a private folder, made the application's for the test.
class WindowPrefsTest : public ::testing::Test {
protected:
    // Saves what the tests change before anything is overwritten: the profile path, the session
    // preferences and the console's line limit. TearDown puts these copies back, so a new test
    // that touches other application state must save that state here too.
    void SetUp() override {
        // mkdtemp writes the folder's real name over the six X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/window_prefs_XXXXXX";
        // The message table may still be loaded from an earlier test. Only a table opened here
        // sets openedMessages_, so TearDown leaves one that was already open alone.
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
            openedMessages_ = true;
        }
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        std::memcpy(savedProfile_, AppGet().profilePath, sizeof savedProfile_);
        std::snprintf(AppGet().profilePath, sizeof AppGet().profilePath, "%s/drafter.ini", dir_.c_str());
        savedPrefs_ = SessionPreferences();
        WindowPrefsReset();
        // Loading the window preferences can change this store's maxLines, which outlives the
        // test, so the limit is kept with the other saved values.
        store_ = &AppConsoleStoreEnsure();
        savedLimit_ = store_->maxLines;
    }
    void TearDown() override {
        WindowPrefsReset();
        if (openedMessages_) MsgTableClose(0);
        store_->maxLines = savedLimit_;
        SessionPreferences() = savedPrefs_;
        std::memcpy(AppGet().profilePath, savedProfile_, sizeof savedProfile_);
        // StartupInitKeepsTheSettingsAndAppliesTheStartupTexts turns this on through its profile;
        // it is set to 0 here, not to a saved value.
        FrameViewStateGet().acceleratorsSuspended = 0;
        std::filesystem::remove_all(dir_);
    }
    // Replaces the whole profile. The temporary stream is closed at the end of the statement, so
    // the text is in the file before the next call reads it.
    void Profile(const std::string& text) const { std::ofstream(AppGet().profilePath) << text; }

    std::string dir_;
    // Takes its size from the application's own array, so the memcpy calls in SetUp and TearDown
    // cover the whole path.
    char savedProfile_[sizeof(Application::profilePath)] = {};
    PreferencesRecord savedPrefs_;
    // Borrowed from the application; the fixture does not delete it.
    ConsoleTextStore* store_ = nullptr;
    int savedLimit_ = 0;
    bool openedMessages_ = false;
};

// Each row is the text below the section header and the record expected from it. The history rows
// stand on both sides of the accepted range: 25 and 2048 are taken, 24 and 2049 are not.
TEST_F(WindowPrefsTest, TheRecordFromTheProfile) {
    const struct {
        const char* name;
        std::string section;
        std::int32_t mainMax, sessionMax, third, scroll, colours;
        int history;  // the console's limit afterwards (it was 1000)
    } cases[] = {
        {"nothing in the profile: the defaults", "", 1, 1, 0, 1, 0, 400},
        {"flags are 1 only for exactly 1",
         "MainFrameMaximised=2\nDrawingFrameMaximised=0\nThirdWindowFlag=1\nScrollBars=5\nProfileColours=1\n",
         0, 0, 1, 0, 1, 400},
        {"history 24 is passed over", "ConsoleHistoryLines=24\n", 1, 1, 0, 1, 0, 1000},
        {"history 25", "ConsoleHistoryLines=25\n", 1, 1, 0, 1, 0, 25},
        {"history 2048", "ConsoleHistoryLines=2048\n", 1, 1, 0, 1, 0, 2048},
        {"history 2049 is passed over", "ConsoleHistoryLines=2049\n", 1, 1, 0, 1, 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Profile("[WindowPreferences]\n" + c.section);
        // No row writes 1000 in its profile, so finding 1000 after the load means the limit was
        // left alone. With no history line at all the load sets 400 instead.
        store_->maxLines = 1000;
        WindowPreferences& record = AppWindowPreferences();
        record = WindowPreferences{};
        // 7 is a value no row expects, so a load that skipped this field would fail the
        // comparison.
        record.mainFrameMaximised = 7;  // every field is read
        WindowPreferencesLoad(&record);
        EXPECT_EQ(c.mainMax, record.mainFrameMaximised);
        EXPECT_EQ(c.sessionMax, record.sessionFrameMaximised);
        EXPECT_EQ(c.third, record.thirdWindowFlag);
        EXPECT_EQ(c.scroll, record.scrollBars);
        EXPECT_EQ(c.colours, record.profileColours);
        EXPECT_EQ(c.history, store_->maxLines);
    }
}

TEST_F(WindowPrefsTest, TheTwoTextsAndTheirBuffers) {
    Profile("");
    StartupTextsGet().bufferB = "second";
    WindowPreferencesLoad(&AppWindowPreferences());
    // An empty buffer A gives the fixed default, copied back.
    EXPECT_EQ(kFirstTextDefault, AppWindowPreferences().firstText);
    EXPECT_EQ(kFirstTextDefault, StartupTextsGet().bufferA);
    EXPECT_EQ("second", AppWindowPreferences().secondText);
    // The setter answers the text it replaces, here the default from the load, while the buffer
    // already holds the new one.
    EXPECT_EQ(kFirstTextDefault, FirstTextSetFwd("menu2"));
    EXPECT_EQ("menu2", StartupTextsGet().bufferA);
    EXPECT_EQ("second", SecondTextSet("b"));
    EXPECT_EQ("b", StartupTextsGet().bufferB);
}

TEST_F(WindowPrefsTest, SettersAnswerThePreviousValueAndScrollBarsReachARunningView) {
    // Static so that the hook's lambda can reach it without a capture; cleared because a static
    // keeps its content when the test is repeated in one process.
    static std::vector<int> shown;
    shown.clear();
    ScrollBarsShowHookSet([](int show) { shown.push_back(show); });
    EXPECT_EQ(1, MainFrameMaximisedSetFwd(0));
    EXPECT_EQ(0, MainFrameMaximisedGet());
    EXPECT_EQ(1, SessionFrameMaximisedSetFwd(0));
    EXPECT_EQ(0, ThirdWindowFlagSet(1));
    EXPECT_EQ(0, ProfileColoursSet(1));
    // With no session running the value is stored but the hook is not called. The next
    // ScrollBarsSet answers 0, which shows that this one was kept.
    EXPECT_EQ(1, ScrollBarsSet(0));
    EXPECT_TRUE(shown.empty()) << "no session runs";
    // The flag is up for a single call, so the hook must have been given exactly one value, the 1
    // set there.
    SessionLoopStateGet().sessionRunning = 1;
    EXPECT_EQ(0, ScrollBarsSet(1));
    SessionLoopStateGet().sessionRunning = 0;
    EXPECT_EQ(std::vector<int>{1}, shown);
    EXPECT_EQ(1, ScrollBarsGet());
}

TEST_F(WindowPrefsTest, StartupInitKeepsTheSettingsAndAppliesTheStartupTexts) {
    Profile("[Settings]\nAcceleratorsSuspended=1\n");
    std::snprintf(SessionPreferences().supportPath, kPreferenceTextMax, "%s", "/support");
    StartupTextsGet().texts[1] = "/tmp/log.txt";
    // The text at index 1 is marked as set, and after the start-up it is expected in the
    // preferences' logFile.
    StartupTextsGet().textSet[1] = true;
    static std::vector<std::pair<std::uint32_t, int>> loads;
    static std::vector<int> steps;
    loads.clear();
    steps.clear();
    PreferencesStartupServices services;
    // Records each load. The one in mode 4 raises the loading flag, which the start-up answers
    // with a second load in mode 2; that one leaves the flag down, so the list ends at two
    // entries.
    services.loader = [](std::uint32_t items, int mode) {
        loads.emplace_back(items, mode);
        // The first load asks for one more in mode 2.
        if (mode == 4) PreferencesLoadingFlag() = 1;
    };
    services.settingsStep = [](int argument) { steps.push_back(argument); };
    PreferencesStartupServicesSet(services);
    PreferencesStartupInit();
    EXPECT_STREQ("Drafter", ProgramNameText());
    EXPECT_EQ(0, StartupWord());
    EXPECT_EQ((std::vector<std::pair<std::uint32_t, int>>{{0xFFFF, 4}, {0xFFFF, 2}}), loads);
    EXPECT_EQ(std::vector<int>{0}, steps);
    EXPECT_EQ(0, PreferencesLoadingFlag());
    int w = 0, h = 0;
    // The expected size is asked for and not written as numbers; what is checked is that both
    // words and the screen rectangle agree with it.
    ProfileScreenSize(&w, &h);
    EXPECT_EQ(w, ScreenWidthWord());
    EXPECT_EQ(h, ScreenHeightWord());
    EXPECT_EQ((RectI{0, 0, w, h}), AppPreferencesBlock().screen);
    EXPECT_STREQ(AppGet().profilePath, ProfileFileName());
    EXPECT_EQ(1, FrameViewStateGet().acceleratorsSuspended);
    EXPECT_STREQ("/support", SessionPreferences().supportPath) << "settings start-up built stay";
    EXPECT_STREQ("/tmp/log.txt", SessionPreferences().logFile);
}

TEST(ScreenMenuLineFind, LinesByTheirTrimmedText) {
    // LAYER stands before LA on purpose: a search that took the first line beginning with the text
    // would answer 1 for "LA" instead of 2.
    const std::vector<std::string> lines = {"  LINE  ", "LAYER", "LA", "ZOOM", ""};
    const struct {
        const char* text;
        int n, line;
    } cases[] = {
        {"line", 4, 0},    // another letter case, blanks round the line
        {"LA", 2, 2},      // an exact line wins over an earlier prefix
        {"lay", 3, 1},     // the first line it begins
        {"Z", 1, 3},       // a prefix
        {"Q", 1, -1},      // no line
        {"LINES", 5, -1},  // longer than every line
        {"", 0, 4},        // no text: the empty line is exact
    };
    for (const auto& c : cases) EXPECT_EQ(c.line, ScreenMenuLineFindIn(lines, c.text, c.n)) << c.text;
    // A character of the wildcard class matches any.
    for (int c = 33; c < 127; ++c) {
        if (!CharIsWildcard(c)) continue;
        const char text[] = {'Z', static_cast<char>(c), 'O', 'M', '\0'};
        EXPECT_EQ(3, ScreenMenuLineFindIn(lines, text, 4)) << static_cast<char>(c);
        break;
    }
    // Without a session document there is no page.
    SessionDocument* saved = AppGet().sessionDocument;
    // The checks here do not end the test on failure, so the saved document is put back either
    // way.
    AppGet().sessionDocument = nullptr;
    EXPECT_EQ(-1, ScreenMenuLineFind("LINE", 4));
    AppGet().sessionDocument = saved;
}

TEST(FontFaces, AtMostTenFacesAreKept) {
    // Offers twelve faces, Face0 to Face11, and stops early once add answers zero. Ten are kept in
    // the order offered, so the last slot holds Face9 with character set 9.
    FontFaceEnumeratorSet([](void*, FontFaceAdd add) {
        for (int i = 0; i < 12; ++i) {
            const std::string name = "Face" + std::to_string(i);
            if (!add(name.c_str(), static_cast<std::uint8_t>(i), 0x22)) return;
        }
    });
    FontFacesCollect(nullptr);
    const FontFaceList& list = FontFacesGet();
    EXPECT_EQ(kFontFaceSlots, list.count);
    EXPECT_STREQ("Face9", list.faces[9].name);
    EXPECT_EQ(9, list.faces[9].charSet);
    EXPECT_EQ(0x22, list.faces[9].pitchAndFamily);
    EXPECT_EQ(0, list.descriptionCount);
    // The screen's faces through Qt.
    AppFontsQtInstall();
    FontFacesCollect(nullptr);
    // How many fonts Qt reports depends on the machine, so only the upper limit can be checked.
    EXPECT_LE(FontFacesGet().count, kFontFaceSlots);
    // With the enumerator and the font services both taken away, a new collection must give 0:
    // each one replaces the earlier list and does not add to it.
    FontFaceEnumeratorSet(nullptr);
    AppFontServicesSet(AppFontServices{});
    FontFacesCollect(nullptr);
    EXPECT_EQ(0, FontFacesGet().count);
}

TEST(SmallServices, TheBlockTable) {
    // The blocks are handed over to the table, and the test keeps no pointers of its own. The call
    // below releases them and must leave the table empty.
    AppBlockTable().push_back(MemAlloc(16));
    AppBlockTable().push_back(MemAlloc(32));
    BlockTableFreeFwd();
    EXPECT_TRUE(AppBlockTable().empty());
}

}  // namespace window_prefs_test
}  // namespace drafter
