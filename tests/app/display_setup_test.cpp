// The display set-up step over fake display services: which change bits restart the device, release slot 1,
// re-create the windows (and whether the screen counts as changed) and refresh the layout; the reference
// driver's skipped restarts; a cancelled dialog.
#include "app/display_setup.h"

#include <gtest/gtest.h>

#include <string>

namespace drafter {
namespace display_setup_test {
namespace {

// Each fake appends its name and a blank, so a single string comparison checks which services ran,
// how often and in what order.
std::string g_calls;
std::string g_driver;
int g_width = 0, g_height = 0, g_newWidth = 0, g_newHeight = 0;
double g_aspect = 0.0, g_newAspect = 0.0;
int g_sizeReads = 0;
int g_dialogStatus = 1;
std::uint16_t g_dialogBits = 0;

// The fakes share the globals above, which SetUp returns to an unchanged 800 by 600 screen. The
// services that were installed before are kept in saved_ and put back afterwards.
class DisplaySetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_driver = "raster";
        g_width = g_newWidth = 800;
        g_height = g_newHeight = 600;
        g_aspect = g_newAspect = 1.0;
        g_sizeReads = 0;
        DisplaySetupServices s;
        s.driverName = [] { return g_driver.c_str(); };
        // The word is filled in even when the status is 0, so the cancelled case shows that the
        // step ignores the bits and not that there were none.
        s.runDialog = [](std::uint16_t* word) {
            g_calls += "dialog ";
            *word = g_dialogBits;
            return g_dialogStatus;
        };
        s.linkNotify = [] { g_calls += "notify "; };
        s.restart = [] { g_calls += "restart "; };
        s.slotRelease = [](int slot) { g_calls += "release" + std::to_string(slot) + " "; };
        s.layoutRefresh = [] { g_calls += "layout "; };
        s.screenSize = [](int* w, int* h, double* a) {
            // The comparison sees the count before it is raised, so the first read gives the old
            // screen and every later one the new. The count has to be zeroed before each step for
            // this to hold.
            const bool first = g_sizeReads++ == 0;
            *w = first ? g_width : g_newWidth;
            *h = first ? g_height : g_newHeight;
            *a = first ? g_aspect : g_newAspect;
        };
        s.windowsReset = [] { g_calls += "windows "; };
        s.reinitialize = [](int changed) { g_calls += "reinit" + std::to_string(changed) + " "; };
        s.menuRedraw = [] { g_calls += "menu "; };
        // Only r[2] is recorded; with the unchanged screen it is 800, the width.
        s.windowPlace = [](const int r[4]) { g_calls += "place" + std::to_string(r[2]) + " "; };
        saved_ = DisplaySetupServicesSet(s);
    }
    void TearDown() override { DisplaySetupServicesSet(saved_); }
    DisplaySetupServices saved_;
};

TEST_F(DisplaySetupTest, ChangeBitsAndTheReferenceDriver) {
    struct Case {
        const char* driver;
        std::uint16_t bits;
        const char* calls;
    };
    // The release and windows bits each end with one placing of the window, while restart or
    // layout alone does not. For "console" the notice, the restart and the slot release are all
    // skipped, but the placing and the window steps remain.
    const Case cases[] = {
        {"raster", 0, ""},
        {"raster", kSetupRestart, "notify restart "},
        {"raster", kSetupReleaseSlot, "notify release1 restart place800 "},
        {"raster", kSetupRestart | kSetupReleaseSlot, "notify restart place800 "},  // one restart only
        {"raster", kSetupWindows, "windows reinit0 menu place800 "},
        {"raster", kSetupLayout, "layout "},
        {"raster", kSetupRestart | kSetupLayout | kSetupWindows,
         "notify restart layout windows reinit0 menu place800 "},
        {"console", kSetupRestart | kSetupReleaseSlot, "place800 "},
        {"console", kSetupWindows, "windows reinit0 menu place800 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.driver << " " << c.bits);
        g_calls.clear();
        g_sizeReads = 0;
        g_driver = c.driver;
        EXPECT_EQ(1, DisplaySetupStep(0, c.bits));
        EXPECT_EQ(c.calls, g_calls);
        // The word keeps the bits as given, even where the driver's name made the step skip the
        // restart they ask for.
        EXPECT_EQ(c.bits, DisplayChangeWord());
    }
}

TEST_F(DisplaySetupTest, ScreenChangeChoosesTheReinitialisation) {
    struct Case {
        int width, height;
        double aspect;
        const char* reinit;
    };
    // The old screen is 800 by 600 with aspect 1.0. A difference of 1e-12 in the aspect counts as
    // no change, and the last three rows each change one value, which is enough for reinit1.
    const Case cases[] = {
        {800, 600, 1.0, "reinit0"},  {800, 600, 1.0 + 1e-12, "reinit0"},  // nearly equal aspect
        {1024, 600, 1.0, "reinit1"}, {800, 768, 1.0, "reinit1"},         {800, 600, 1.25, "reinit1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reinit);
        g_calls.clear();
        g_sizeReads = 0;
        g_newWidth = c.width;
        g_newHeight = c.height;
        g_newAspect = c.aspect;
        DisplaySetupStep(0, kSetupWindows);
        EXPECT_NE(std::string::npos, g_calls.find(c.reinit)) << g_calls;
    }
    // The last row has 800 by 600 again, so its size is what is expected here and not the 1024 or
    // 768 of earlier rows.
    int w = 0, h = 0;
    DisplayWindowSize(&w, &h);
    EXPECT_EQ(800, w);
    EXPECT_EQ(600, h);
}

TEST_F(DisplaySetupTest, TheDialogFillsTheChangeWord) {
    g_dialogBits = kSetupRestart;
    g_dialogStatus = 1;
    // With a first argument of 1 the dialog's bits replace the ones passed in: kSetupWindows is
    // given, yet no windows call appears.
    EXPECT_EQ(1, DisplaySetupStep(1, kSetupWindows));
    EXPECT_EQ("dialog notify restart ", g_calls);
    g_calls.clear();
    g_dialogStatus = 0;
    EXPECT_EQ(0, DisplaySetupStep(1, kSetupWindows));
    EXPECT_EQ("dialog ", g_calls);
}

}  // namespace
}  // namespace display_setup_test
}  // namespace drafter
