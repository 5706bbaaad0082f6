// Device-independent bitmap file images: a bitmap written at an open file's position, and read back from
// bytes (a picture file, or one image inside a file that holds several, such as a menu's image file).
//
// The written form is the least one: the 14-byte file header ("BM", the image's size, the offset of the
// pixels), the 40-byte information header and 24-bit rows, bottom row first, each padded to 4 bytes. The
// reader also takes the uncompressed 1-, 4-, 8- and 32-bit forms and top-down rows, as picture files come.
//
//     DeviceBitmap strip = DeviceBitmapMake(64, 32, 0xC0C0C0);
//     if (!BitmapStreamSave(fd, strip)) ...                  // written at fd's position; 0 on failure
//     DeviceBitmap back;
//     std::size_t used = 0;
//     BitmapStreamLoad(bytes + offset, size - offset, &back, &used);  // 1, or 0 for a damaged image
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drafter {

// A bitmap in memory: width x height pixels 0xRRGGBB, the top row first.
struct DeviceBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The sizes of the written form (stored in every written image: never change).
inline constexpr std::size_t kBitmapFileHeaderSize = 14;
inline constexpr std::size_t kBitmapInfoHeaderSize = 40;
// The reader refuses larger images, so that a damaged header cannot ask for a huge allocation.
inline constexpr int kBitmapStreamMaxSide = 1 << 15;
inline constexpr std::int64_t kBitmapStreamMaxPixels = std::int64_t{1} << 26;

// A bitmap of that size filled with one colour (an empty one for a size below 1 or above the limits).
DeviceBitmap DeviceBitmapMake(int width, int height, std::uint32_t rgb);
// The bitmap scaled to width x height, each target pixel the average of the source area it covers. An
// empty source or size gives an empty bitmap.
DeviceBitmap DeviceBitmapScaled(const DeviceBitmap& source, int width, int height);

// The written form's bytes of a bitmap (empty for an empty bitmap).
std::vector<unsigned char> BitmapStreamBytes(const DeviceBitmap& bitmap);
// Writes the bitmap's image at the open file's position (fd advanced past it): 1, or 0 for an empty bitmap
// or a failed write.
int BitmapStreamSave(int fd, const DeviceBitmap& bitmap);
// Reads the image that starts at bytes: 1 and the bitmap (used, when given, the image's length: its pixels'
// end), or 0 when the bytes do not hold a whole image of a form the reader takes.
int BitmapStreamLoad(const unsigned char* bytes, std::size_t size, DeviceBitmap* bitmap, std::size_t* used);

}  // namespace drafter
