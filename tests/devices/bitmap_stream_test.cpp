// Device-independent bitmap file images: the written form byte by byte, what the reader takes and refuses,
// and the scaling of pictures.
#include "devices/bitmap_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace drafter {
namespace bitmap_stream_test {

using Bytes = std::vector<unsigned char>;

// Puts four bytes together, lowest first. The top byte is cast before the shift because it would
// otherwise be promoted to a signed int, and 0x80 or more would reach the sign bit. The caller
// must make sure that at + 3 is inside the buffer.
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The reverse of U32: overwrites four bytes in place, lowest first, and does not grow the buffer.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A picture file built by hand: headers, the colour table (0xRRGGBB each) and the rows as stored.
Bytes HandMade(int bits, int width, int height, const std::vector<std::uint32_t>& palette,
               const Bytes& rows) {
    // 54 bytes are the 14 of the file header and the 40 of the information header. Fields not set
    // below stay zero, among them the compression at 30 and the image size at 34.
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    // The pixels start after the colour table: three colours give 54 + 12 = 66.
    Put32(b, 10, static_cast<std::uint32_t>(54 + 4 * palette.size()));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(width));
    // A negative height survives the cast as two's complement, so -2 is stored as 0xFFFFFFFE and
    // marks rows stored top-down.
    Put32(b, 22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<unsigned char>(bits);
    Put32(b, 46, static_cast<std::uint32_t>(palette.size()));
    for (std::uint32_t c : palette) {
        b.push_back(static_cast<unsigned char>(c));
        b.push_back(static_cast<unsigned char>(c >> 8));
        b.push_back(static_cast<unsigned char>(c >> 16));
        b.push_back(0);
    }
    // The rows go in untouched, so the caller supplies the padding to 4 bytes and the stored row
    // order.
    b.insert(b.end(), rows.begin(), rows.end());
    // The file size is filled in last, when the colour table and rows have been added.
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// Gives each pixel of the small pictures used here its own colour, so swapped rows, columns or
// channels show up: (0, 0) is 0x010203, (1, 0) is 0x020406 and (0, 1) is 0x110203.
DeviceBitmap Pattern(int width, int height) {
    DeviceBitmap bitmap = DeviceBitmapMake(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.At(x, y) = static_cast<std::uint32_t>(0x010203 * (x + 1) + 0x100000 * y);
    return bitmap;
}

// A 2 x 2 bitmap written: the headers' fields, the bottom row first, blue green red, rows padded to 4.
TEST(BitmapStreamTest, TheWrittenFormIsTheLeastTwentyFourBitImage) {
    DeviceBitmap b = DeviceBitmapMake(2, 2, 0);
    b.At(0, 0) = 0x112233;  // top row
    b.At(1, 0) = 0x445566;
    b.At(0, 1) = 0x778899;  // bottom row
    b.At(1, 1) = 0xAABBCC;
    const Bytes out = BitmapStreamBytes(b);
    // Two pixels take 6 bytes, padded to 8, so two rows add 16 bytes to the 54 of headers.
    ASSERT_EQ(54u + 2 * 8, out.size());
    EXPECT_EQ('B', out[0]);
    EXPECT_EQ('M', out[1]);
    EXPECT_EQ(out.size(), U32(out, 2));
    EXPECT_EQ(54u, U32(out, 10));
    EXPECT_EQ(40u, U32(out, 14));
    EXPECT_EQ(2u, U32(out, 18));
    EXPECT_EQ(2u, U32(out, 22));  // positive height: the bottom row comes first
    EXPECT_EQ(1, out[26]);
    EXPECT_EQ(24, out[28]);
    EXPECT_EQ(0u, U32(out, 30));
    EXPECT_EQ(16u, U32(out, 34));
    const Bytes rows(out.begin() + 54, out.end());
    EXPECT_EQ((Bytes{0x99, 0x88, 0x77, 0xCC, 0xBB, 0xAA, 0, 0, 0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0, 0}),
              rows);
    EXPECT_TRUE(BitmapStreamBytes(DeviceBitmap{}).empty());
}

// Written at the file's position, one image after another, and read back at each image's offset.
TEST(BitmapStreamTest, ImagesWrittenAtTheFilesPositionReadBack) {
    // A writable array, because mkstemp replaces the X characters with the name it chose.
    char name[] = "/tmp/drafter-bitmap-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    // Four bytes in front put the first image at offset 4, so a writer that went back to the start
    // of the file would be caught.
    ASSERT_EQ(4, ::write(fd, "head", 4));
    // The widths give rows of 3, 9, 12 and 15 bytes, padded by 1, 3, 0 and 1. With headers the
    // images take 58, 78, 66 and 102 bytes, so they start at 4, 62, 140 and 206 and the file ends
    // at 308.
    const DeviceBitmap sizes[] = {Pattern(1, 1), Pattern(3, 2), Pattern(4, 1), Pattern(5, 3)};
    std::vector<std::size_t> offsets;
    for (const DeviceBitmap& b : sizes) {
        // The offset is taken before the save, since saving moves the file's position to the end
        // of the image.
        offsets.push_back(static_cast<std::size_t>(::lseek(fd, 0, SEEK_CUR)));
        ASSERT_EQ(1, BitmapStreamSave(fd, b));
    }
    const off_t total = ::lseek(fd, 0, SEEK_END);
    Bytes file(static_cast<std::size_t>(total));
    ASSERT_EQ(total, ::pread(fd, file.data(), file.size(), 0));
    EXPECT_EQ(0, BitmapStreamSave(fd, DeviceBitmap{}));  // nothing to write
    ::close(fd);
    ::unlink(name);
    EXPECT_EQ(0, BitmapStreamSave(fd, sizes[0]));  // a closed file
    EXPECT_EQ(0, BitmapStreamSave(-1, sizes[0]));
    EXPECT_EQ("head", std::string(file.begin(), file.begin() + 4));
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        SCOPED_TRACE(i);
        DeviceBitmap back;
        std::size_t used = 0;
        // The reader is given all that is left of the file, not just one image, so it must find
        // the end of the picture from its headers and report it in used.
        ASSERT_EQ(1, BitmapStreamLoad(file.data() + offsets[i], file.size() - offsets[i], &back, &used));
        EXPECT_EQ(sizes[i].width, back.width);
        EXPECT_EQ(sizes[i].height, back.height);
        EXPECT_EQ(sizes[i].pixels, back.pixels);
        // The last image has no follower and ends with the file: 308 - 206 = 102.
        const std::size_t next = i + 1 < offsets.size() ? offsets[i + 1] : file.size();
        EXPECT_EQ(next - offsets[i], used);
    }
}

// The forms pictures come in: indexed 1, 4 and 8 bits, 32 bits, and rows stored top-down.
TEST(BitmapStreamTest, TheReaderTakesIndexedThirtyTwoBitAndTopDownPictures) {
    const std::uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF;
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::uint32_t> pixels;  // top row first
    };
    // Indexes are packed from the high bits down: 0xA0 starts with 1 0 1, which is white, red,
    // white, and 0x20 0x10 holds the nibbles 2 0 1. Bottom-up files list their last row first, so
    // the rows change places in the expected pixels. In the 32-bit case the fourth byte of each
    // pixel, 0xFF, does not appear in the result.
    const Case cases[] = {
        // 3 x 2, 1 bit: bottom row 1 0 1, top row 0 1 1.
        {"1 bit",
         HandMade(1, 3, 2, {red, white}, {0xA0, 0, 0, 0, 0x60, 0, 0, 0}),
         {red, white, white, white, red, white}},
        // 3 x 1, 4 bits: indexes 2 0 1.
        {"4 bits", HandMade(4, 3, 1, {red, green, blue}, {0x20, 0x10, 0, 0}), {blue, red, green}},
        // 2 x 2, 8 bits: bottom 1 2, top 0 1.
        {"8 bits",
         HandMade(8, 2, 2, {red, green, blue}, {1, 2, 0, 0, 0, 1, 0, 0}),
         {red, green, green, blue}},
        // An index past the colour table is black.
        {"8 bits past the table", HandMade(8, 1, 1, {red}, {7, 0, 0, 0}), {0}},
        {"32 bits",
         HandMade(32, 2, 1, {}, {0x03, 0x02, 0x01, 0xFF, 0x06, 0x05, 0x04, 0xFF}),
         {0x010203, 0x040506}},
        {"top-down 24 bits",
         HandMade(24, 1, -2, {}, {0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0}),
         {0x112233, 0x445566}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBitmap b;
        std::size_t used = 0;
        ASSERT_EQ(1, BitmapStreamLoad(c.file.data(), c.file.size(), &b, &used));
        EXPECT_EQ(c.pixels, b.pixels);
        EXPECT_EQ(c.file.size(), used);
    }
}

TEST(BitmapStreamTest, DamagedImagesAreRefused) {
    // A sound image of 54 + 2 * 12 = 78 bytes; each case below spoils one thing in it.
    const Bytes good = BitmapStreamBytes(Pattern(3, 2));
    struct Case {
        const char* what;
        std::size_t at;  // a 32-bit field to change (0: none)
        std::uint32_t value;
        std::size_t length;  // the bytes handed to the reader
    };
    // Offset 26 holds two 16-bit fields, planes in the low half and bits in the high half, so both
    // are written together. The pixel offset 0xFFFFFFF0 is chosen near the top of the range: added
    // to the 24 pixel bytes in 32 bits it would wrap round to 8 and seem to fit.
    const Case cases[] = {
        {"not an image", 0, 0x4D42 ^ 0x0101, good.size()},
        {"pixels cut short", 0, 0, good.size() - 1},
        {"headers cut short", 0, 0, 53},
        {"compressed", 30, 1, good.size()},
        {"two planes and 24 bits", 26, 2 | 24u << 16, good.size()},
        {"16 bits", 26, 1 | 16u << 16, good.size()},
        {"no width", 18, 0, good.size()},
        {"negative width", 18, 0xFFFFFFFF, good.size()},
        {"no height", 22, 0, good.size()},
        {"a huge height", 22, 1u << 20, good.size()},
        {"pixels past the end", 10, 0xFFFFFFF0, good.size()},
        {"pixels inside the headers", 10, 20, good.size()},
        {"a short information header", 14, 12, good.size()},
        {"an information header past the end", 14, 0x7FFFFFFF, good.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so damage does not pile up.
        Bytes bytes = good;
        if (c.at) Put32(bytes, c.at, c.value);
        // Offset 0 also stands for no change, so a value that is not 0 marks the signature case.
        // Only the two letters are replaced, 0x4D42 becoming 0x4C43; the upper half, which belongs
        // to the file size, is kept.
        if (c.at == 0 && c.value) Put32(bytes, 0, (U32(bytes, 0) & 0xFFFF0000) | c.value);
        DeviceBitmap b;
        // The length comes from the case and not from the vector, so a cut image is simply a
        // shorter count: 53 is one byte less than the headers. The null last argument shows that
        // the used count may be left out.
        EXPECT_EQ(0, BitmapStreamLoad(bytes.data(), c.length, &b, nullptr));
        EXPECT_TRUE(b.pixels.empty());
    }
    // A colour table longer than the bits allow.
    Bytes indexed = HandMade(1, 1, 1, {0, 0, 0}, {0, 0, 0, 0});
    DeviceBitmap b;
    // One bit can choose between two colours, but this table has three. The next call passes a
    // null pointer with a length that is not 0, which must be refused as well.
    EXPECT_EQ(0, BitmapStreamLoad(indexed.data(), indexed.size(), &b, nullptr));
    EXPECT_EQ(0, BitmapStreamLoad(nullptr, 100, &b, nullptr));
}

TEST(BitmapStreamTest, ScalingAveragesTheAreaEachPixelCovers) {
    DeviceBitmap four = DeviceBitmapMake(4, 4, 0);
    // Top-left quarter: 0x000000, 0x0000FF, 0x00FF00, 0xFF0000 -> averages rounded.
    four.At(0, 0) = 0x000000;
    four.At(1, 0) = 0x0000FF;
    four.At(0, 1) = 0x00FF00;
    four.At(1, 1) = 0xFF0000;
    // The other three quarters have one flat colour, whose average is itself, so any leak from the
    // first quarter would show.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (x >= 2 || y >= 2) four.At(x, y) = 0x102030;
    // Each result pixel covers a 2 x 2 block and the channels are averaged apart. In the first
    // block each channel is 255 once and 0 three times: 255 / 4 = 63.75, rounded to 64 = 0x40,
    // where cutting off would give 0x3F.
    const DeviceBitmap half = DeviceBitmapScaled(four, 2, 2);
    ASSERT_EQ(2, half.width);
    ASSERT_EQ(2, half.height);
    EXPECT_EQ((std::vector<std::uint32_t>{0x404040, 0x102030, 0x102030, 0x102030}), half.pixels);
    // Enlarging repeats each pixel.
    DeviceBitmap one = DeviceBitmapMake(2, 1, 0);
    one.At(0, 0) = 0xABCDEF;
    one.At(1, 0) = 0x123456;
    // Two columns become four and one row becomes two, so each source pixel fills a 2 x 2 block.
    const DeviceBitmap big = DeviceBitmapScaled(one, 4, 2);
    EXPECT_EQ((std::vector<std::uint32_t>{0xABCDEF, 0xABCDEF, 0x123456, 0x123456, 0xABCDEF, 0xABCDEF,
                                          0x123456, 0x123456}),
              big.pixels);
    // Uneven: 3 -> 2 takes one source pixel, then two.
    DeviceBitmap three = DeviceBitmapMake(3, 1, 0);
    three.At(0, 0) = 0x000010;
    three.At(1, 0) = 0x000020;
    three.At(2, 0) = 0x000040;
    // The edges fall at 0, 3 / 2 = 1 and 3 in whole numbers, so the second pixel averages 0x20 and
    // 0x40 to 0x30.
    EXPECT_EQ((std::vector<std::uint32_t>{0x000010, 0x000030}), DeviceBitmapScaled(three, 2, 1).pixels);
    // An empty source, a target side of 0 and a side one past the limit each give a bitmap with no
    // pixels.
    EXPECT_TRUE(DeviceBitmapScaled(DeviceBitmap{}, 2, 2).pixels.empty());
    EXPECT_TRUE(DeviceBitmapScaled(four, 0, 2).pixels.empty());
    EXPECT_TRUE(DeviceBitmapMake(kBitmapStreamMaxSide + 1, 1, 0).pixels.empty());
}

}  // namespace bitmap_stream_test
}  // namespace drafter
