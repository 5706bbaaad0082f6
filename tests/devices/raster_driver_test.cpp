// The raster display driver: pixels of vectors, complementing vectors, polygons, the cursors and the text
// screen, reached through the bound driver's operations as the screen output front end calls them.
#include "devices/raster_driver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display/screen_output.h"
#include "input/input_services.h"

namespace drafter {
namespace {

constexpr int kW = 64;
constexpr int kH = 48;

class RasterDriverTest : public testing::Test {
protected:
    void SetUp() override {
        driver_ = std::make_unique<RasterDisplayDriver>(kW, kH);
        driver_->Bind();
        savedColour_ = DrawColour;
    }
    void TearDown() override {
        DrawColour = savedColour_;
        driver_.reset();
    }
    static const DisplayDriverOps& Ops() { return DisplayDriver(); }
    // Every pixel of the image, row by row.
    std::vector<std::uint32_t> Image() const {
        std::vector<std::uint32_t> out;
        for (int row = 0; row < kH; ++row)
            for (int x = 0; x < kW; ++x) out.push_back(driver_->ImagePixel(x, row));
        return out;
    }
    // The lit (non-black) pixels as "x,y" in screen pixels.
    std::vector<std::string> Lit() const {
        std::vector<std::string> out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (driver_->Pixel(x, y) != 0) out.push_back(std::to_string(x) + "," + std::to_string(y));
        return out;
    }
    std::unique_ptr<RasterDisplayDriver> driver_;
    std::int16_t savedColour_ = 0;
};

TEST_F(RasterDriverTest, BindingSetsTheDrawingAreaAndTextScreenAndTheDestructorUnbinds) {
    EXPECT_EQ(kW - 1, ScreenMaxX());
    EXPECT_EQ(kH - 1, ScreenMaxY());
    EXPECT_DOUBLE_EQ(static_cast<double>(kW) / kH, ScreenAspect());  // the area's width to its height
    EXPECT_EQ(1, Ops().polygonWhole);
    EXPECT_EQ(24, TextScreenGet().lineCount);
    EXPECT_EQ(80, TextScreenGet().lineWidth);
    EXPECT_EQ(0, Ops().reinitQuery());
    driver_.reset();
    EXPECT_EQ(1023, ScreenMaxX());
    EXPECT_EQ(nullptr, TextScreenGet().block);
}

TEST_F(RasterDriverTest, ColoursOfTheScreen) {
    const std::uint32_t base[8] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00,
                                   0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(base[c], RasterColour(c)) << c;
    // The fixed table: every entry a colour, the hues of one shade distinct, out-of-range white.
    std::vector<std::uint32_t> hues;
    for (int c = 10; c < 250; c += 10) hues.push_back(RasterColour(c));
    std::sort(hues.begin(), hues.end());
    EXPECT_EQ(hues.end(), std::adjacent_find(hues.begin(), hues.end()));
    EXPECT_EQ(0xFFFFFFu, RasterColour(256));
    EXPECT_EQ(0xFFFFFFu, RasterColour(-1));
}

TEST_F(RasterDriverTest, VectorsLightTheirEndsAndThePixelsBetween) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        std::vector<std::string> lit;
    };
    const std::vector<Case> cases = {
        {"horizontal", 3, 5, 7, 5, {"3,5", "4,5", "5,5", "6,5", "7,5"}},
        {"reversed", 7, 5, 3, 5, {"3,5", "4,5", "5,5", "6,5", "7,5"}},
        {"vertical", 2, 1, 2, 3, {"2,1", "2,2", "2,3"}},
        {"zero length", 9, 9, 9, 9, {"9,9"}},
        {"zero length in the corner", 0, kH - 1, 0, kH - 1, {"0," + std::to_string(kH - 1)}},
        {"along the bottom edge",
         kW - 3,
         0,
         kW + 40,
         0,
         {std::to_string(kW - 3) + ",0", std::to_string(kW - 2) + ",0", std::to_string(kW - 1) + ",0"}},
        {"outside", -10, -5, -2, -5, {}},
    };
    for (const Case& c : cases) {
        driver_->Fill(0);
        Ops().vector(c.x1, c.y1, c.x2, c.y2, 1, 0, 0, 0);
        EXPECT_EQ(c.lit, Lit()) << c.name;
        for (const std::string& p : Lit()) {
            const int x = std::stoi(p), y = std::stoi(p.substr(p.find(',') + 1));
            EXPECT_EQ(0xFF0000u, driver_->Pixel(x, y)) << c.name << " " << p;
        }
    }
}

TEST_F(RasterDriverTest, PixelYGrowsUpwardFromTheLastImageRow) {
    Ops().vector(4, 0, 4, 0, 7, 0, 0, 0);
    EXPECT_EQ(0xFFFFFFu, driver_->ImagePixel(4, kH - 1));
    EXPECT_EQ(0u, driver_->ImagePixel(4, 0));
}

TEST_F(RasterDriverTest, TheHighlightDashesFourOnFourOffAndTheUnhighlightBitDrawsPlain) {
    // Over the entity's plain line: the dashes' gaps show the background; the unhighlight restores it.
    Ops().vector(0, 10, 31, 10, 3, 0, 0, 0);
    Ops().vector(0, 10, 31, 10, 3, 1, 1, 0);
    for (int x = 0; x < 32; ++x) EXPECT_EQ((x / 4) % 2 == 0 ? 0x00FF00u : 0u, driver_->Pixel(x, 10)) << x;
    Ops().vector(0, 10, 31, 10, 3, 1, 1, kVectorUnhighlight);
    for (int x = 0; x < 32; ++x) EXPECT_EQ(0x00FF00u, driver_->Pixel(x, 10)) << x;
}

TEST_F(RasterDriverTest, VectorsOfTheWholeIntRangeDrawTheirVisiblePart) {
    // Nearly horizontal through the middle of the image: every column lit near y = kH / 2.
    Ops().vector(INT32_MIN, 0, INT32_MAX, kH, 7, 0, 0, 0);
    for (int x = 0; x < kW; ++x) {
        bool lit = false;
        for (int y = kH / 2 - 1; y <= kH / 2 + 1; ++y) lit = lit || driver_->Pixel(x, y) != 0;
        EXPECT_TRUE(lit) << x;
    }
    EXPECT_EQ(0u, driver_->Pixel(0, 0));
    // A vertical one far outside draws nothing; a highlighted one across the image still dashes.
    driver_->Fill(0);
    Ops().vector(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, 7, 0, 0, 0);
    EXPECT_TRUE(Lit().empty());
    Ops().vector(INT32_MIN, 7, INT32_MAX, 7, 7, 1, 0, 0);
    int lit = 0;
    for (int x = 0; x < kW; ++x) lit += driver_->Pixel(x, 7) != 0;
    EXPECT_EQ(kW / 2, lit);
}

TEST_F(RasterDriverTest, ComplementsAndCursorsDrawnTwiceRestoreTheImageByteForByte) {
    // Antialiased content first, so the restore is tested over colours other than black and white.
    Ops().vector(0, 0, kW - 1, kH - 1, 2, 0, 0, 0);
    Ops().vector(5, 40, 60, 3, 4, 1, 0, 0);
    DrawColour = 5;
    const PixelPoint tri[3] = {{10, 10}, {50, 15}, {20, 40}};
    const ScreenPolygon polygon{3, 1, tri};
    Ops().polygon(&polygon, 0, 0);
    const std::vector<std::uint32_t> before = Image();

    auto complements = [] {
        Ops().vectorComplement(0, 10, kW - 1, 10, kCursorColour);
        Ops().vectorComplement(30, 0, 30, kH - 1, kCursorColour);
        Ops().vectorComplement(3, 2, 61, 45, kCursorColour);
        Ops().vectorComplement(7, 44, 59, 1, kCursorColour | kVectorUnhighlight);
        Ops().vectorComplement(12, 12, 12, 12, kCursorColour);
        Ops().vectorComplement(INT32_MIN, 20, INT32_MAX, 21, kCursorColour);
    };
    const std::uint32_t under = driver_->Pixel(12, 12);
    complements();
    EXPECT_NE(before, Image());
    EXPECT_EQ(under ^ 0xFFFFFFu, driver_->Pixel(12, 12)) << "a complemented pixel is inverted";
    complements();
    EXPECT_EQ(before, Image());

    // The system cursor: a cross of 9 pixels each way, moved by erasing the old one, removed by the driver.
    driver_->Fill(0);
    Ops().systemCursor(20, 20);
    std::vector<std::string> cross;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if ((y == 20 && x >= 16 && x <= 24) || (x == 20 && y >= 16 && y <= 24))
                cross.push_back(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(cross, Lit());
    EXPECT_EQ(0xFFFFFFu, driver_->Pixel(20, 20)) << "the centre is inverted once";
    Ops().systemCursor(40, 30);
    EXPECT_EQ(0u, driver_->Pixel(20, 20));
    EXPECT_EQ(17u, Lit().size());
    Ops().cursorImageRemove(0, 0);
    EXPECT_TRUE(Lit().empty());
}

TEST_F(RasterDriverTest, PolygonsFillEvenOddInTheDrawColourInBothForms) {
    // A convex pentagon and a five-pointed star whose centre is outside under the even-odd rule.
    const PixelPoint pentagon[5] = {{32, 44}, {52, 30}, {44, 6}, {20, 6}, {12, 30}};
    const PixelPoint star[5] = {{32, 44}, {44, 6}, {12, 30}, {52, 30}, {20, 6}};
    DrawColour = 3;
    const ScreenPolygon whole{5, 1, pentagon};
    Ops().polygon(&whole, 0, 0);
    for (const PixelPoint& inside : {PixelPoint{32, 24}, PixelPoint{25, 12}, PixelPoint{45, 29}})
        EXPECT_EQ(0x00FF00u, driver_->Pixel(inside.x, inside.y)) << inside.x << "," << inside.y;
    for (const PixelPoint& outside : {PixelPoint{2, 2}, PixelPoint{60, 44}, PixelPoint{14, 40}})
        EXPECT_EQ(0u, driver_->Pixel(outside.x, outside.y)) << outside.x << "," << outside.y;
    const std::vector<std::uint32_t> wholeImage = Image();

    // The count + 2 form gives the same pixels.
    driver_->Fill(0);
    Ops().polygon(nullptr, 5, -1);
    for (const PixelPoint& p : pentagon) Ops().polygon(nullptr, p.x, p.y);
    Ops().polygon(nullptr, 5, -1);
    EXPECT_EQ(wholeImage, Image());

    driver_->Fill(0);
    DrawColour = 1;
    const ScreenPolygon starPolygon{5, 1, star};
    Ops().polygon(&starPolygon, 0, 0);
    EXPECT_EQ(0u, driver_->Pixel(32, 24)) << "the star's centre";
    EXPECT_EQ(0xFF0000u, driver_->Pixel(32, 38)) << "its top point";

    // Far-off vertices are clipped before they reach Cairo: a triangle over the whole int range covers
    // the image.
    driver_->Fill(0);
    const PixelPoint huge[3] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {0, INT32_MAX}};
    const ScreenPolygon hugePolygon{3, 1, huge};
    Ops().polygon(&hugePolygon, 0, 0);
    EXPECT_EQ(0xFF0000u, driver_->Pixel(kW / 2, kH / 2));
    EXPECT_EQ(0xFF0000u, driver_->Pixel(kW / 2, 0));
}

TEST_F(RasterDriverTest, ClearDrawsTheBackgroundAndMenuOperationsDrawNothing) {
    Ops().vector(0, 0, 10, 10, 7, 0, 0, 0);
    const std::vector<std::uint32_t> drawn = Image();
    Ops().charOut('X');
    Ops().charsEnd();
    Ops().menuTextHighlighted("LINE");
    Ops().menuTextPlain("LINE");
    Ops().menuSelect(2, 10);
    Ops().auxOperation();
    Ops().cursorMove(5, 5);
    Ops().cursorStateNotice(1);
    EXPECT_EQ(drawn, Image());
    Ops().clearScreen();
    EXPECT_TRUE(Lit().empty());
}

TEST_F(RasterDriverTest, TextScreenWritesGlyphsReturnsFeedsAndScrolls) {
    for (char c : std::string("AB\r\nx\xC3")) Ops().textScreenChar(static_cast<unsigned char>(c));
    EXPECT_EQ('A', driver_->TextCell(0, 0));
    EXPECT_EQ('B', driver_->TextCell(1, 0));
    EXPECT_EQ('x', driver_->TextCell(0, 1));
    EXPECT_EQ('?', driver_->TextCell(1, 1)) << "bytes outside 32-126";
    // The glyph of A: its crossbar (fourth row) lit across, its top corners dark; B beside it in the next
    // cell.
    for (int c = 0; c < 5; ++c) EXPECT_EQ(0xFFFFFFu, driver_->TextPixel(1 + c, 2 + 3)) << c;
    EXPECT_EQ(0u, driver_->TextPixel(1, 2));
    EXPECT_EQ(0xFFFFFFu, driver_->TextPixel(2, 2));
    EXPECT_EQ(0xFFFFFFu, driver_->TextPixel(8 + 1, 2)) << "B's stem";
    EXPECT_EQ(0u, driver_->TextPixel(8 + 5, 2)) << "B's top right";
    for (int x = 0; x < 16; ++x)
        for (int row : {0, 1, 9, 10, 11}) EXPECT_EQ(0u, driver_->TextPixel(x, row)) << "cell margins";

    // 23 more feeds scroll the first line off: "x?" moves up to line 0... after one more.
    for (int i = 0; i < 23; ++i) Ops().textScreenChar('\n');
    EXPECT_EQ('x', driver_->TextCell(0, 0));
    EXPECT_EQ(0, driver_->TextCell(0, 1));
    bool lit = false;
    for (int row = 0; row < 12; ++row)
        for (int x = 0; x < 8; ++x) lit = lit || driver_->TextPixel(x, row) != 0;
    EXPECT_TRUE(lit) << "the pixels scroll with the cells";
    Ops().textScreenChar('\r');
    Ops().textScreenChar('Z');
    EXPECT_EQ('Z', driver_->TextCell(0, 23));
}

TEST(RasterGlyphTest, EveryPrintableCharacterHasADistinctGlyph) {
    RasterDisplayDriver driver(4, 4);
    driver.Bind();
    // One character a cell across the first lines (80 per line), then the cells compared.
    for (int c = 32; c <= 126; ++c) DisplayDriver().textScreenChar(c);
    std::vector<std::string> glyphs;
    for (int c = 32; c <= 126; ++c) {
        const int cell = c - 32, column = cell % 80, line = cell / 80;
        EXPECT_EQ(c, driver.TextCell(column, line));
        std::string bits;
        for (int row = 0; row < 12; ++row)
            for (int x = 0; x < 8; ++x) bits += driver.TextPixel(column * 8 + x, line * 12 + row) ? '#' : '.';
        glyphs.push_back(bits);
    }
    std::vector<std::string> sorted = glyphs;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
}

TEST(RasterPngTest, WritesThroughATemporaryFileAndReportsFailure) {
    char dirTemplate[] = "/tmp/raster_png_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dirTemplate));
    const std::filesystem::path dir = dirTemplate;
    RasterDisplayDriver driver(16, 8);
    const std::string path = (dir / "out.png").string();
    ASSERT_EQ(0, RasterDriverWritePng(driver, path.c_str()));
    ASSERT_EQ(0, RasterDriverWritePng(driver, path.c_str())) << "replaces an earlier file";
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), std::string(signature, 8));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(1, files) << "no temporary file left behind";
    EXPECT_NE(0, RasterDriverWritePng(driver, (dir / "missing" / "out.png").string().c_str()));
    EXPECT_NE(0, RasterDriverWritePng(driver, ""));
    EXPECT_NE(0, RasterDriverWritePng(driver, nullptr));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace drafter
