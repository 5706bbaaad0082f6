// The application's fonts at the screen's pixels per inch, the window services and the small switches.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <string>

#include "app/frame_commands.h"
#include "foundation/dictionary.h"
#include "foundation/registry_names.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "ui/framework/app_fonts.h"
#include "ui/framework/app_fonts_qt.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/command_text.h"
#include "ui/profile/profile_values.h"

namespace drafter {
namespace app_fonts_test {

// The screen of these tests. The service's lambda captures nothing and reads the static value when
// it is called, so a test changes the resolution by assigning value, with no need to install the
// services again.
struct Dpi {
    static inline int value = 96;
    static ProfileScreenServices Services() {
        ProfileScreenServices s;
        s.screenPixelsPerInchY = [] { return value; };
        return s;
    }
};

class AppFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = ProfileScreenServicesSet(Dpi::Services());
        AppFontsReset();
    }
    void TearDown() override {
        // The fonts are reset while the test's own font services are still set, so whatever the
        // reset releases goes to the release function that belongs with them; only then do the
        // default services return.
        AppFontsReset();
        AppFontServicesSet(AppFontServices{});
        ProfileScreenServicesSet(saved_);
    }
    ProfileScreenServices saved_;
};

TEST_F(AppFontsTest, BothFontsAreEightPointsHighAtTheScreensPixelsPerInch) {
    // The height is eight points in pixels, rounded and negative: 8 * 96 / 72 = 10.67 gives -11, 8
    // * 120 / 72 = 13.33 gives -13, while 72 and 144 come out even at -8 and -16.
    const struct { int dpi, height; } cases[] = {{96, -11}, {120, -13}, {72, -8}, {144, -16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        Dpi::value = c.dpi;
        EXPECT_EQ(c.height, AppFontHeight(c.dpi));
        ASSERT_EQ(1, AppBoldFontCreate(nullptr));
        ASSERT_EQ(1, AppTextFontCreate());
        const AppLogicalFont& bold = AppBoldFontDescription();
        EXPECT_EQ(c.height, bold.height);
        EXPECT_EQ(kAppFontWeightBold, bold.weight);
        EXPECT_EQ(0, bold.pitchAndFamily);
        EXPECT_STREQ(kBoldFontFace, bold.faceName);
        const AppLogicalFont& text = AppTextFontDescription();
        EXPECT_EQ(c.height, text.height);
        EXPECT_EQ(7, text.width);
        EXPECT_EQ(400, text.weight);
        EXPECT_EQ(1, text.outPrecision);
        EXPECT_EQ(2, text.clipPrecision);
        EXPECT_EQ(1, text.quality);
        EXPECT_EQ(0x22, text.pitchAndFamily);
    }
    // value is static and SetUp does not set it, so it goes back to 96 for the tests that follow.
    Dpi::value = 96;
    // A description given is taken as it is.
    AppLogicalFont own;
    // At 96 pixels per inch the derived height would be -11, so -20 shows that nothing was
    // recomputed.
    own.height = -20;
    own.weight = 600;
    std::snprintf(own.faceName, sizeof own.faceName, "%s", "Own");
    ASSERT_EQ(1, AppBoldFontCreate(&own));
    EXPECT_EQ(-20, AppBoldFontDescription().height);
    EXPECT_STREQ("Own", AppBoldFontDescription().faceName);
}

TEST_F(AppFontsTest, TheWindowHostMakesQtFontsAndAFailedFontFailsTheStartup) {
    AppFontsQtInstall();
    ASSERT_EQ(1, AppBoldFontCreate(nullptr));
    ASSERT_NE(nullptr, AppFontHandle());
    const QFont* bold = static_cast<const QFont*>(AppFontHandle());
    // The pixel size is the logical height without its sign: -11 at 96 pixels per inch.
    EXPECT_EQ(11, bold->pixelSize());
    EXPECT_EQ(QFont::Bold, bold->weight());
    ASSERT_EQ(1, AppTextFontCreate());
    EXPECT_EQ(QFont::SansSerif, static_cast<const QFont*>(AppTextFontHandle())->styleHint());
    // A maker that cannot make the font: the creation fails, the old font stays.
    AppFontServices failing;
    failing.make = [](const AppLogicalFont&) -> void* { return nullptr; };
    // release must still delete a QFont: the fonts made above by the Qt services are still held,
    // and this is now the function they would be released through.
    failing.release = [](void* font) { delete static_cast<QFont*>(font); };
    AppFontServicesSet(failing);
    EXPECT_EQ(0, AppBoldFontCreate(nullptr));
    // The handle is the same pointer as before, so the old font may be given up only after a new
    // one has been made.
    EXPECT_EQ(bold, AppFontHandle());
    EXPECT_EQ(0, AppWindowStartup());
}

TEST_F(AppFontsTest, ServicesAndSwitches) {
    ASSERT_EQ(1, AppServicesRegister());
    void* second = AppSecondService();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, WindowService(1));
    ASSERT_NE(nullptr, WindowService(0));
    // Registered again: the same objects.
    EXPECT_EQ(1, AppServicesRegister());
    EXPECT_EQ(second, AppSecondService());
    // Another object under the name: the registration fails.
    WindowServicesDelete();
    Dictionary* registry = ServiceRegistryGet();
    ASSERT_NE(nullptr, registry);
    OneFieldService* foreign = OneFieldServiceNew();
    registry->AddText(kWindowSecondServiceName, foreign, nullptr);
    EXPECT_EQ(0, AppServicesRegister());
    // The entry leaves the registry before its object is deleted, or the registry would keep a
    // dangling pointer. The registration then works again, so the failed attempt left nothing in
    // its way.
    registry->RemoveText(kWindowSecondServiceName);
    delete foreign;
    EXPECT_EQ(1, AppServicesRegister());

    // Tool tips: the previous flag, so two calls restore it.
    const std::int16_t first = ToolTipsEnable(0);
    EXPECT_EQ(0, ToolTipsEnable(first));
    EXPECT_EQ(first, ToolTipsFlag());
    EXPECT_EQ(0, AppInputLockSet(3));
    EXPECT_EQ(3, AppInputLock());
    EXPECT_EQ(3, AppInputLockSet(0));

    // The text window's close destroys its frame when it has a view.
    static int action = -1;
    static int view = 0;
    // Without services there is no view: the close still answers 1 and no frame action runs.
    EXPECT_EQ(1, TextWindowClose());
    EXPECT_EQ(-1, action);
    TextWindowServices text;
    text.templateFirst = [] { return static_cast<void*>(&view); };
    text.firstView = [](void*) { return static_cast<void*>(&view); };
    text.frameAction = [](void*, int kind) { action = kind; };
    const TextWindowServices saved = TextWindowServicesSet(text);
    EXPECT_EQ(1, TextWindowClose());
    EXPECT_EQ(kTextFrameDestroy, action);
    TextWindowServicesSet(saved);
}

}  // namespace app_fonts_test
}  // namespace drafter
