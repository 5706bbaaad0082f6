// The raster device: where a rendered raster goes, one pixel row at a time.
//
// The renderer (banded_raster.h) begins the raster, hands every row in order from row 0 (the bottom row:
// pixel y grows upward) with one byte per pixel (the colour number), and ends it. Output devices (devices/)
// fill the interface; PgmRasterDevice writes a binary PGM file, for tests and for a quick look:
//
//     PgmRasterDevice device("view.pgm");
//     device.Begin(800, 600, 10, -1, 7, 0);
//     device.Row(0, pixels);  ...  device.Row(599, pixels);
//     device.End(10);          // writes the file
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drafter {

class RasterDevice {
public:
    virtual ~RasterDevice() = default;
    // Starts a raster of width x height pixels; code, a, b, c: the renderer's raster kind (10, -1, 7, 0).
    // 0, or nonzero when the device cannot take the raster.
    virtual int Begin(int width, int height, int code, int a, int b, int c) = 0;
    // Row `row` (0 at the bottom) of width bytes.
    virtual void Row(int row, const std::uint8_t* pixels) = 0;
    // Ends the raster (code: the renderer's raster kind).
    virtual void End(int code) = 0;
};

// Writes the raster as a binary PGM (P5, maxval 255, pixel = colour number), top row first. Rows not handed
// over stay 0.
class PgmRasterDevice : public RasterDevice {
public:
    explicit PgmRasterDevice(std::string path) : path_(std::move(path)) {}
    int Begin(int width, int height, int code, int a, int b, int c) override;
    void Row(int row, const std::uint8_t* pixels) override;
    void End(int code) override;
    // 0 when the file was written at the end, else nonzero.
    int Result() const { return result_; }
    // The rows handed over, in order.
    const std::vector<int>& RowOrder() const { return order_; }

private:
    std::string path_;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;  // row 0 first
    std::vector<int> order_;
    int result_ = 1;
};

}  // namespace drafter
