// The raster display driver: a display driver that draws the screen into an RGB image instead of a window,
// so that tests and tools can look at what the display made.
//
//     RasterDisplayDriver driver(256, 192);   // a black W x H image; ScreenMaxX() = W - 1 once bound
//     driver.Bind();                           // OutputDeviceBind with this driver's operations
//     ... regenerate and redraw ...
//     std::uint32_t rgb = driver.Pixel(10, 5); // 0xRRGGBB of screen pixel (10, 5), y growing upward
//     RasterDriverWritePng(driver, "out.png"); // 0, or non-zero when it could not be written
//
// Vectors are 1 pixel wide, through pixel centres, with both end pixels lit; the highlight flag draws them
// dashed (4 on, 4 off) unless the unhighlight bit is set. Complementing vectors and the cursors invert the
// pixels they cover without antialiasing, so drawing one twice restores the image exactly. Polygons are
// filled even-odd in the front end's draw colour. The text screen is a second image of 80 x 24 cells drawn
// with the driver's own 5 x 7 glyphs. Menu operations draw nothing.
//
// One raster driver is bound at a time; the destructor binds the driver that draws nothing when this one
// is the bound one.
#pragma once

#include <cstdint>
#include <memory>

#include "input/input_services.h"

namespace drafter {

// The colours of the screen: 0 the black background, 1-7 red, yellow, green, cyan, blue, magenta, white,
// 8-255 a fixed table; anything else draws white. → 0xRRGGBB.
std::uint32_t RasterColour(int colour);

// The text screen's size in cells and the size of one cell in pixels.
constexpr int kRasterTextColumns = 80;
constexpr int kRasterTextLines = 24;
constexpr int kRasterCellWidth = 8;
constexpr int kRasterCellHeight = 12;

// The largest side of the image (Cairo's image surfaces go no further).
constexpr int kRasterMaxSide = 32767;

class RasterDisplayDriver {
public:
    // A black image of width x height pixels (each clamped to 1..kRasterMaxSide) and an empty text screen.
    RasterDisplayDriver(int width, int height);
    ~RasterDisplayDriver();
    RasterDisplayDriver(const RasterDisplayDriver&) = delete;
    RasterDisplayDriver& operator=(const RasterDisplayDriver&) = delete;

    // Binds this driver through OutputDeviceBind (ScreenMaxX = width - 1, ScreenMaxY = height - 1, aspect 1,
    // a text screen of 24 lines of 80 characters, whole polygons).
    void Bind();
    // The operation table Bind gives, for a binding made elsewhere (a display driver entry); this driver
    // is the one the operations draw into from now on.
    DisplayDriverOps Ops();
    bool IsBound() const;
    // A new image of width x height (clamped as by the constructor) in the background colour; the text
    // screen stays. The binder binds again (Ops) so that the screen's limits follow.
    void Resize(int width, int height);
    // The image's bytes (rows from the top, 32 bits a pixel, 0x00RRGGBB in native order) and row stride;
    // pending drawing is flushed first. Valid until the next Resize.
    unsigned char* ImageBytes();
    int Stride() const;
    // The colours of colour numbers 0 (the background) and 7 (0xRRGGBB); by default black and white.
    void ColoursSet(std::uint32_t background, std::uint32_t colour7);
    // The 0xRRGGBB a colour number draws in.
    std::uint32_t ColourOf(int colour) const;

    int Width() const;
    int Height() const;
    // The colour of screen pixel (x, y) as 0xRRGGBB (y grows upward: image row height - 1 - y); 0 outside.
    std::uint32_t Pixel(int x, int y) const;
    // The colour at column x of image row `row` (row 0 the top), as a PNG stores it.
    std::uint32_t ImagePixel(int x, int row) const;
    // Fills the image with a colour number (the clear draws colour 0).
    void Fill(int colour);

    // Drawing without Bind(), in a colour of its own (0xRRGGBB), so that another driver can stay bound (a
    // plot draws here while the screen's driver stays the display's): a vector through the centres of
    // pixels (x1, y1) and (x2, y2), both ends lit, and a polygon filled even-odd. Pixels are screen
    // pixels (y upward); parts beyond the image are cut off.
    void DrawVector(int x1, int y1, int x2, int y2, std::uint32_t rgb);
    void DrawPolygon(const int* xy, int count, std::uint32_t rgb);
    void FillRgb(std::uint32_t rgb);

    // The text screen: an image of 640 x 288 pixels, row 0 the top.
    int TextWidth() const { return kRasterTextColumns * kRasterCellWidth; }
    int TextHeight() const { return kRasterTextLines * kRasterCellHeight; }
    std::uint32_t TextPixel(int x, int row) const;
    // The character at a text cell (0 when none was written there).
    int TextCell(int column, int line) const;

    struct Impl;

private:
    friend int RasterDriverWritePng(const RasterDisplayDriver& driver, const char* path);
    std::unique_ptr<Impl> impl_;
};

// Writes the drawing image as a PNG: first to a temporary file beside path, then renamed over it, so a
// failed write leaves any earlier file in place. → 0, or non-zero when the image could not be written.
int RasterDriverWritePng(const RasterDisplayDriver& driver, const char* path);

}  // namespace drafter
