// The raster device interface's PGM writer (raster_device.h).
#include "display/capture/raster_device.h"

#include <cstdio>
#include <cstring>

namespace drafter {

// Keeps the whole raster in memory and writes it only at the end, because rows arrive bottom first
// while a PGM stores its top row first. Begin sizes the buffer, Row fills it and End writes from
// the highest row down.
int PgmRasterDevice::Begin(int width, int height, int, int, int, int) {
    if (width < 1 || height < 1) return 1;
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    order_.clear();
    result_ = 1;
    return 0;
}

void PgmRasterDevice::Row(int row, const std::uint8_t* pixels) {
    order_.push_back(row);
    // An out-of-range row or null pixels still appears in the row order but leaves the buffer as
    // it was.
    if (row < 0 || row >= height_ || !pixels) return;
    std::memcpy(pixels_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_), pixels,
                static_cast<std::size_t>(width_));
}

void PgmRasterDevice::End(int) {
    if (width_ < 1) return;
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) return;
    bool ok = std::fprintf(f, "P5\n%d %d\n255\n", width_, height_) > 0;
    for (int row = height_ - 1; row >= 0 && ok; --row)
        ok = std::fwrite(pixels_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_), 1,
                         static_cast<std::size_t>(width_), f) == static_cast<std::size_t>(width_);
    ok = std::fclose(f) == 0 && ok;
    result_ = ok ? 0 : 1;
}

}  // namespace drafter
