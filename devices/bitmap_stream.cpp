// Device-independent bitmap file images (bitmap_stream.h).
#include "devices/bitmap_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace drafter {

namespace {

// Each side is checked before the product, which is taken in 64 bits. Zero and negative sizes
// fail. Creation, writing and reading all share this test.
bool BitmapSizeTaken(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kBitmapStreamMaxSide && height <= kBitmapStreamMaxSide &&
           width * height <= kBitmapStreamMaxPixels;
}

// Bytes of one row of bits-per-pixel pixels, padded to 4 bytes.
std::size_t BitmapRowBytes(std::int64_t width, int bits) {
    // Rounds the bits up to whole 32-bit words. Three pixels of 24 bits: (72 + 31) / 32 = 3 words,
    // so 12 bytes, 9 of pixels and 3 of padding.
    return static_cast<std::size_t>(((width * bits + 31) / 32) * 4);
}

// Put together byte by byte, low byte first, so neither the alignment of p nor the byte order of
// the host matters. The caller makes sure that four bytes are there.
std::uint32_t BitmapRead32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t BitmapRead16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Overwrites bytes in place and never grows the vector, so out must already have its full size.
void BitmapPut32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

void BitmapPut16(std::vector<unsigned char>& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<unsigned char>(value);
    out[at + 1] = static_cast<unsigned char>(value >> 8);
}

}  // namespace

DeviceBitmap DeviceBitmapMake(int width, int height, std::uint32_t rgb) {
    DeviceBitmap bitmap;
    // A refused size gives a bitmap without pixels, which is how callers recognise the failure.
    if (!BitmapSizeTaken(width, height)) return bitmap;
    bitmap.width = width;
    bitmap.height = height;
    // The top byte is cleared, so a pixel holds red in bits 16 to 23, green in 8 to 15 and blue in
    // 0 to 7.
    bitmap.pixels.assign(static_cast<std::size_t>(width) * height, rgb & 0xFFFFFF);
    return bitmap;
}

DeviceBitmap DeviceBitmapScaled(const DeviceBitmap& source, int width, int height) {
    DeviceBitmap out = DeviceBitmapMake(width, height, 0);
    if (out.pixels.empty() || source.pixels.empty()) return DeviceBitmap{};
    const std::int64_t sw = source.width, sh = source.height;
    for (int ty = 0; ty < height; ++ty) {
        // The source rows this row covers (at least one: enlarging repeats the nearest).
        const std::int64_t y0 = ty * sh / height;
        // Shrinking 5 rows to 2 gives the spans 0-2 and 2-5, end excluded, so each source row
        // counts once. Enlarging 2 rows to 4 gives y0 = 0, 0, 1, 1 with one row each. As y0 stays
        // below sh, y0 + 1 never passes the last row.
        const std::int64_t y1 = std::max(y0 + 1, (ty + 1) * sh / height);
        for (int tx = 0; tx < width; ++tx) {
            const std::int64_t x0 = tx * sw / width;
            const std::int64_t x1 = std::max(x0 + 1, (tx + 1) * sw / width);
            std::uint64_t r = 0, g = 0, b = 0;
            for (std::int64_t y = y0; y < y1; ++y) {
                for (std::int64_t x = x0; x < x1; ++x) {
                    const std::uint32_t p = source.At(static_cast<int>(x), static_cast<int>(y));
                    r += (p >> 16) & 0xFF;
                    g += (p >> 8) & 0xFF;
                    b += p & 0xFF;
                }
            }
            // At least 1, since both spans hold at least one pixel, so the divisions are defined.
            // Adding n / 2 first does the rounding: 10 and 11 sum to 21, and (21 + 1) / 2 = 11.
            // The result cannot exceed 255.
            const std::uint64_t n = static_cast<std::uint64_t>((y1 - y0) * (x1 - x0));
            // Rounded to the nearest.
            out.At(tx, ty) = static_cast<std::uint32_t>((r + n / 2) / n) << 16 |
                             static_cast<std::uint32_t>((g + n / 2) / n) << 8 |
                             static_cast<std::uint32_t>((b + n / 2) / n);
        }
    }
    return out;
}

std::vector<unsigned char> BitmapStreamBytes(const DeviceBitmap& bitmap) {
    std::vector<unsigned char> out;
    // The pixel count must match the size, because the copying loop below reads by width and
    // height alone. An empty result means refused, and BitmapStreamSave relies on that.
    if (!BitmapSizeTaken(bitmap.width, bitmap.height) ||
        bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height)
        return out;
    const std::size_t stride = BitmapRowBytes(bitmap.width, 24);
    const std::size_t offset = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;
    const std::size_t imageBytes = stride * static_cast<std::size_t>(bitmap.height);
    // Zero filling also settles the row padding and the header fields that are not set below.
    out.assign(offset + imageBytes, 0);
    out[0] = 'B';
    out[1] = 'M';
    BitmapPut32(out, 2, static_cast<std::uint32_t>(out.size()));
    BitmapPut32(out, 10, static_cast<std::uint32_t>(offset));
    BitmapPut32(out, 14, static_cast<std::uint32_t>(kBitmapInfoHeaderSize));
    BitmapPut32(out, 18, static_cast<std::uint32_t>(bitmap.width));
    BitmapPut32(out, 22, static_cast<std::uint32_t>(bitmap.height));  // positive: the bottom row first
    BitmapPut16(out, 26, 1);                                          // planes
    BitmapPut16(out, 28, 24);                                         // bits per pixel
    BitmapPut32(out, 30, 0);                                          // uncompressed
    BitmapPut32(out, 34, static_cast<std::uint32_t>(imageBytes));
    BitmapPut32(out, 38, 2835);  // 72 dots per inch, in dots per metre
    BitmapPut32(out, 42, 2835);
    for (int y = 0; y < bitmap.height; ++y) {
        // Rows are stored upside down: with height 3, y = 0 goes to stored row 2 and y = 2 to
        // stored row 0.
        unsigned char* row = out.data() + offset + static_cast<std::size_t>(bitmap.height - 1 - y) * stride;
        for (int x = 0; x < bitmap.width; ++x) {
            const std::uint32_t p = bitmap.At(x, y);
            // The file order within a pixel is blue, green, red.
            row[3 * x] = static_cast<unsigned char>(p);
            row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(p >> 16);
        }
    }
    return out;
}

// Writes at the descriptor's current position and leaves it open. On a 0 answer part of the image
// may already have been written.
int BitmapStreamSave(int fd, const DeviceBitmap& bitmap) {
    const std::vector<unsigned char> bytes = BitmapStreamBytes(bitmap);
    if (bytes.empty() || fd < 0) return 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked, so each pass goes on from what is done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted call wrote nothing and is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, otherwise the loop could spin without progress.
        if (n <= 0) return 0;
        done += static_cast<std::size_t>(n);
    }
    return 1;
}

// Every check comes before the outputs are set, so a 0 answer leaves both bitmap and used as they
// were.
int BitmapStreamLoad(const unsigned char* bytes, std::size_t size, DeviceBitmap* bitmap, std::size_t* used) {
    if (!bytes || !bitmap || size < kBitmapFileHeaderSize + kBitmapInfoHeaderSize) return 0;
    if (bytes[0] != 'B' || bytes[1] != 'M') return 0;
    const std::uint32_t pixelsAt = BitmapRead32(bytes + 10);
    // The size test above keeps the subtraction in the next check from wrapping below zero.
    const std::uint32_t infoSize = BitmapRead32(bytes + 14);
    // The information header and its later, longer forms share the fields read here.
    if (infoSize < kBitmapInfoHeaderSize || infoSize > size - kBitmapFileHeaderSize) return 0;
    const std::int64_t width = static_cast<std::int32_t>(BitmapRead32(bytes + 18));
    // The height is signed in the file, and negative means that the top row is stored first.
    // Widening to 64 bits lets even the lowest 32-bit value be negated without overflow.
    const std::int64_t rawHeight = static_cast<std::int32_t>(BitmapRead32(bytes + 22));
    const int planes = BitmapRead16(bytes + 26);
    const int bits = BitmapRead16(bytes + 28);
    const std::uint32_t compression = BitmapRead32(bytes + 30);
    const std::uint32_t coloursUsed = BitmapRead32(bytes + 46);
    const bool topDown = rawHeight < 0;
    const std::int64_t height = topDown ? -rawHeight : rawHeight;
    // Only uncompressed pixels are taken, so 32-bit images that carry their own channel masks are
    // refused as well.
    if (planes != 1 || compression != 0 || !BitmapSizeTaken(width, height)) return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return 0;
    // The colour table of the indexed forms follows the information header.
    std::vector<std::uint32_t> palette;
    const std::size_t paletteAt = kBitmapFileHeaderSize + infoSize;
    if (bits <= 8) {
        const std::uint32_t most = 1u << bits;
        // A count of zero stands for the full table, for example 16 entries at 4 bits. A larger
        // count than the index can reach is refused.
        const std::uint32_t count = coloursUsed ? coloursUsed : most;
        if (count > most || paletteAt + std::size_t{4} * count > size) return 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Entries are four bytes, blue, green, red and one that is ignored.
            const unsigned char* e = bytes + paletteAt + 4 * i;
            palette.push_back(static_cast<std::uint32_t>(e[2]) << 16 | static_cast<std::uint32_t>(e[1]) << 8 |
                              e[0]);
        }
    }
    const std::size_t stride = BitmapRowBytes(width, bits);
    // Counts whole strides, so the padding of the last row must be present too.
    const std::size_t end = static_cast<std::size_t>(pixelsAt) + stride * static_cast<std::size_t>(height);
    // The pixels may not begin inside the headers or colour table, and must end within the buffer.
    // The loops below depend on this and check no bounds of their own.
    if (pixelsAt < paletteAt + 4 * palette.size() || pixelsAt > size || end > size) return 0;
    DeviceBitmap out = DeviceBitmapMake(static_cast<int>(width), static_cast<int>(height), 0);
    for (int y = 0; y < out.height; ++y) {
        // Whatever the stored order, the result has its top row at y = 0.
        const std::size_t stored =
            topDown ? static_cast<std::size_t>(y) : static_cast<std::size_t>(out.height - 1 - y);
        const unsigned char* row = bytes + pixelsAt + stored * stride;
        for (int x = 0; x < out.width; ++x) {
            std::uint32_t p = 0;
            if (bits >= 24) {
                // Steps 3 or 4 bytes per pixel; the fourth byte of the 32-bit form is dropped.
                const unsigned char* q = row + static_cast<std::size_t>(x) * (bits / 8);
                p = static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[1]) << 8 | q[0];
            } else {
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 2 starts
                // at bit 8 and shifts byte 1 by 4, taking its high half; x = 3 starts at bit 12
                // and shifts by 0, taking the low half.
                const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index past the table is black, as a display would show it.
                p = index < palette.size() ? palette[index] : 0;
            }
            out.At(x, y) = p;
        }
    }
    *bitmap = std::move(out);
    // Counted from the start of the headers, so a caller whose buffer holds more data can go on
    // from there.
    if (used) *used = end;
    return 1;
}

}  // namespace drafter
