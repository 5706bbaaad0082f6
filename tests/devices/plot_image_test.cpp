// The image-file plotter: drawing into a raster image while another driver stays bound, the paper's
// colours, its size at 150 dots per inch, the turn of a rotated plot, and a PNG that cannot be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "devices/plot_image.h"
#include "devices/raster_driver.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace {

using testing_support::TempFolder;

TEST(PlotImage, VectorsAndPolygonsDrawWithoutBindingTheImage) {
    RasterDisplayDriver screen(32, 32);
    screen.Bind();
    RasterDisplayDriver paper(40, 30);
    paper.FillRgb(kPlotPaperRgb);
    paper.DrawVector(0, 0, 39, 0, 0x123456);
    const int square[] = {10, 10, 20, 10, 20, 20, 10, 20};
    paper.DrawPolygon(square, 4, 0xFF0000);
    EXPECT_EQ(0x123456u, paper.Pixel(0, 0));
    EXPECT_EQ(0x123456u, paper.Pixel(39, 0));
    EXPECT_EQ(0xFF0000u, paper.Pixel(15, 15));
    EXPECT_EQ(kPlotPaperRgb, paper.Pixel(25, 25));
    // The bound screen saw none of it.
    EXPECT_EQ(0u, screen.Pixel(0, 0));
    EXPECT_EQ(0u, screen.Pixel(15, 15));
}

TEST(PlotImage, ColoursSizesAndTurns) {
    EXPECT_EQ(kPlotInkRgb, PlotColourRgb(7)) << "white on the screen is black on paper";
    EXPECT_EQ(kPlotInkRgb, PlotColourRgb(0));
    EXPECT_EQ(RasterColour(1), PlotColourRgb(1));
    int w = 0, h = 0;
    PlotImageSize(PlotSetup{10.5, 8.0, 0, 0, 1, 1, {}}, &w, &h);
    EXPECT_EQ(1575, w);
    EXPECT_EQ(1200, h);
    PlotImageSize(PlotSetup{1000.0, 0.0, 0, 0, 1, 1, {}}, &w, &h);
    EXPECT_EQ(kRasterMaxSide, w);
    EXPECT_EQ(1, h);
    // A plot of the area (0, 0)-(2, 1) at 100 pixels a unit (scaled 2/3 inch a unit) on 3 x 2 inches, turned:
    // the area's far corner (2, 1) lands where the turn takes it.
    struct Case {
        int rotation;
        int x, y;  // the image pixel of (2, 1)
    };
    const Case cases[] = {
        {0, 200, 100}, {90, 299 - 100, 200}, {180, 449 - 200, 299 - 100}, {270, 100, 449 - 200}};
    for (const Case& c : cases) {
        PlotSetup setup{3.0, 2.0, c.rotation, 1, 2.0, 3.0, {0, 0, 2, 1}};
        if (c.rotation == 90 || c.rotation == 270) std::swap(setup.paperWidth, setup.paperHeight);
        PlotSetupUse(setup);
        // No viewport: the transform is set from the rectangle alone.
        const double rect[4] = {0, 0, 2, 1};
        PlotAreaRect(rect);
        int x = 0, y = 0;
        PlotMapPoint(2, 1, &x, &y);
        EXPECT_EQ(c.x, x) << c.rotation;
        EXPECT_EQ(c.y, y) << c.rotation;
    }
}

TEST(PlotImage, APlotThatCannotBeWrittenLeavesNothing) {
    TempFolder folder;
    PlotImage image(PlotSetup{1.0, 1.0, 0, 0, 1, 1, {}});
    const std::string bad = folder.Dir() + "missing/out.png";
    EXPECT_EQ(-1, image.Write(bad.c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder.Dir() + "missing"));
    const std::string good = folder.Dir() + "out.png";
    EXPECT_EQ(0, image.Write(good.c_str()));
    EXPECT_GT(std::filesystem::file_size(good), 0u);
}

}  // namespace
}  // namespace drafter
