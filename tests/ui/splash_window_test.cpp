// The splash window: its picture by the screen's colours, its palette, its place, a damaged picture, and
// the start-up that shows it until the idle step takes it away.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>

#include "database/core/fixed_names.h"
#include "ui/frame/splash_window.h"
#include "ui/framework/app_window_services.h"

namespace drafter {
namespace splash_window_test {

// ---- The splash window
// -------------------------------------------------------------------------------------

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the real name over the X's in place, so the pattern must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/splash_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        // The slash belongs to dir_ because Copy and the damaged-picture test append file names to
        // it directly.
        dir_ = std::string(pattern) + "/";
    }
    void TearDown() override {
        // The picture folder is set through a free function and outlasts the fixture, so it is
        // reset before the folder is deleted.
        SplashImageDirSet(nullptr);
        std::filesystem::remove_all(dir_);
    }
    // Copies the program's picture id (or writes bytes) into the test's folder and reads pictures there.
    void Copy(int id) const {
        const std::string name = "splash" + std::to_string(id) + kPictureResourceExtension;
        // copy_file throws when the target already exists, so a picture can be copied only once
        // into the same folder.
        std::filesystem::copy_file(std::string(DRAFTER_SOURCE_DIR) + "/data/images/" + name, dir_ + name);
    }
    // This hands over a pointer into dir_, so dir_ must not change until TearDown has reset the
    // folder.
    void Use() const { SplashImageDirSet(dir_.c_str()); }
    std::string dir_;
};

TEST_F(SplashTest, ThePictureByTheScreensColoursAndItsPlace) {
    // The fallback goes one way: a 256-colour screen without 137 takes 136, but a 16-colour screen
    // never takes 137 and creation fails with -1 and id 0.
    const struct {
        const char* name;
        bool has137, has136;
        int bits;
        int result, id;
        bool palette;
    } cases[] = {
        {"256 colours: the 256-colour picture with its palette", true, true, 8, 0, 137, true},
        {"true colour: the same", true, true, 24, 0, 137, true},
        {"16 colours: the other picture, no palette", true, true, 4, 0, 136, false},
        {"256 colours without 137: 136, no palette", false, true, 8, 0, 136, false},
        {"no picture at all", false, false, 8, -1, 0, false},
        {"16 colours and only 137", true, false, 4, -1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder; a picture left by the case before would hide a
        // missing one and make Copy throw.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
        if (c.has137) Copy(kSplashBitmap256);
        if (c.has136) Copy(kSplashBitmap);
        Use();
        SplashWindow window;
        EXPECT_EQ(c.result, window.OnCreate(c.bits, 1, 640, 480));
        EXPECT_EQ(c.id, window.ResourceId());
        EXPECT_EQ(c.palette, window.HasPalette());
        // Centred: (640 - 200) / 2 = 220 across and (480 - 100) / 2 = 190 down.
        if (c.result == 0) {
            // A 200 x 100 picture on a 640 x 480 screen.
            EXPECT_EQ(QRect(220, 190, 200, 100), window.geometry());
            EXPECT_EQ(QSize(200, 100), window.Picture().size());
        }
    }
}

TEST_F(SplashTest, ColourCountsPositionsAndPalettes) {
    EXPECT_EQ((PointI{220, 190}), SplashPosition(640, 480, 200, 100));
    EXPECT_EQ((PointI{220, 190}), SplashPosition(641, 481, 201, 101));  // halves toward zero
    // A picture larger than the screen stays centred and is not held at 0: (100 - 200) / 2 = -50.
    EXPECT_EQ((PointI{-50, -25}), SplashPosition(100, 50, 200, 100));
    EXPECT_EQ(256, ScreenColourCount(8, 1));
    EXPECT_EQ(16, ScreenColourCount(4, 1));
    // Bits and planes multiply: 4 * 2 = 8 bits give 256 colours. 32 bits count as 24.
    EXPECT_EQ(256, ScreenColourCount(4, 2));
    EXPECT_EQ(std::int64_t{1} << 24, ScreenColourCount(32, 1));

    const std::vector<std::uint8_t> picture = BitmapResourceLoad(kSplashBitmap256);
    // Must stop here on an empty picture, since size() - 14 below would wrap round to a huge
    // length.
    ASSERT_FALSE(picture.empty());
    // The first 14 bytes are the bitmap file header; both functions expect the info header that
    // follows it.
    EXPECT_EQ(256, BitmapColourCount(picture.data() + 14, picture.size() - 14));
    QVector<QRgb> palette;
    EXPECT_EQ(1, SplashPaletteCreate(picture.data() + 14, picture.size() - 14, &palette));
    EXPECT_EQ(256, palette.size());
    const std::vector<std::uint8_t> small = BitmapResourceLoad(kSplashBitmap);
    ASSERT_FALSE(small.empty());
    EXPECT_EQ(16, BitmapColourCount(small.data() + 14, small.size() - 14));
    // Headers by table: bits per pixel and used colours give the table's entries; another header size none.
    const struct {
        std::uint32_t size;
        int bits;
        std::uint32_t used;
        int colours;
    } headers[] = {{40, 1, 0, 2},   {40, 4, 0, 16}, {40, 8, 0, 256},
                   {40, 8, 20, 20}, {40, 24, 0, 0}, {12, 8, 0, 0}};
    for (const auto& h : headers) {
        // Room for a 40-byte header and the largest table, 256 entries of 4 bytes.
        std::vector<std::uint8_t> info(40 + 4 * 256, 0);
        // Header size, bits per pixel and used colours sit at offsets 0, 14 and 32, low byte
        // first. One byte each is enough, as the values stay below 256.
        info[0] = static_cast<std::uint8_t>(h.size);
        info[14] = static_cast<std::uint8_t>(h.bits);
        info[32] = static_cast<std::uint8_t>(h.used);
        EXPECT_EQ(h.colours, BitmapColourCount(info.data(), info.size())) << h.bits << " " << h.used;
        // A palette is made only when the table has entries, so 24 bits and the 12-byte header
        // give 0.
        EXPECT_EQ(h.colours > 0 ? 1 : 0, SplashPaletteCreate(info.data(), info.size(), &palette));
    }
}

TEST_F(SplashTest, ADamagedPictureRefusesTheWindow) {
    std::ifstream in(std::string(DRAFTER_SOURCE_DIR) + "/data/images/splash136" + kPictureResourceExtension,
                     std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() / 2);  // the bits cut short
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // OnCreate reads them.
    std::ofstream(dir_ + "splash136" + kPictureResourceExtension, std::ios::binary) << bytes;
    Use();
    SplashWindow window;
    // 4 bits select picture 136, the damaged one. The file exists, so the refusal comes from its
    // contents.
    EXPECT_EQ(-1, window.OnCreate(4, 1, 640, 480));
    EXPECT_EQ(0, window.ResourceId());
}

TEST_F(SplashTest, TheStartupShowsItAndTheIdleStepTakesItAway) {
    const AppIdleServices savedIdle = AppIdleServicesGet();
    // AppIdleStateGet gives a reference to shared state; this copy is what the last line of the
    // test puts back.
    const AppIdleState savedState = AppIdleStateGet();
    AppIdleServices services = savedIdle;
    // Static, so that the lambda can read the changing time without a capture.
    static std::int64_t now = 1000;
    services.ticks = [] { return now; };
    AppIdleServicesSet(services);
    ASSERT_EQ(1, SplashWindowShow());
    ASSERT_NE(nullptr, SplashWindowCurrent());
    EXPECT_EQ(0, SplashWindowShow()) << "one splash at a time";
    EXPECT_TRUE(SplashWindowCurrent()->isVisible());
    EXPECT_EQ(1, AppIdleStateGet().splashUp);
    // Shown at 1000, the splash is still up after exactly 2500 ticks and goes at 2501.
    now = 3500;
    EXPECT_EQ(1, AppOnIdle(0));
    EXPECT_NE(nullptr, SplashWindowCurrent());
    now = 3501;
    (void)AppOnIdle(0);
    EXPECT_EQ(nullptr, SplashWindowCurrent());
    AppIdleServicesSet(savedIdle);
    AppIdleStateGet() = savedState;
}

}  // namespace splash_window_test
}  // namespace drafter
