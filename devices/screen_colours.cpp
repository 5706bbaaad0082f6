// The screen's colour services (screen_colours.h).
#include "devices/screen_colours.h"

#include <algorithm>
#include <iterator>

namespace drafter {

namespace {

// Keeps the screen's colour table and the display's colour count as process-wide state, and
// computes matched and contrast colours without touching either. A colour is split into its 8-bit
// components, each component is adjusted alone, and the results are packed again. The palette
// calls do nothing, and the reset zeroes the table and the count together.
std::uint16_t g_table[kScreenColourTableSize] = {};
int g_colourCount = 0;

int Red(std::uint32_t c) {
    return static_cast<int>(c & 0xFF);
}
int Green(std::uint32_t c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
int Blue(std::uint32_t c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
std::uint32_t Pack(int r, int g, int b) {
    return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b) << 16;
}

// A component cut to 5 bits and spread back to 0..255.
int FiveBits(int v) {
    // Copying the top bits down into the low three keeps the ends of the range: 255 gives 31 and
    // comes back as 248 | 7 = 255. A middle value such as 200 gives 25, then 200 | 6 = 206.
    const int five = v >> 3;
    return five << 3 | five >> 2;
}

// A component to the nearest of 0, 128 and 255.
int ThreeLevels(int v) {
    if (v < 64) return 0;
    if (v < 192) return 128;
    return 255;
}

}  // namespace

std::uint32_t ContrastColour(std::uint32_t colour) {
    // One component at 50 or more is enough for black, so pure blue counts as a light background.
    const bool dark = Red(colour) < kContrastThreshold && Green(colour) < kContrastThreshold &&
                      Blue(colour) < kContrastThreshold;
    return dark ? kColourWhite : kColourBlack;
}

std::uint32_t DeviceColourMatch(int colourBits, std::uint32_t colour) {
    colour &= 0xFFFFFFu;
    if (colourBits <= 0 || colourBits >= 24) return colour;
    if (colourBits >= 15) return Pack(FiveBits(Red(colour)), FiveBits(Green(colour)), FiveBits(Blue(colour)));
    return Pack(ThreeLevels(Red(colour)), ThreeLevels(Green(colour)), ThreeLevels(Blue(colour)));
}

std::uint16_t* ScreenColourTable() {
    return g_table;
}

void DisplayColourCountSet(int count) {
    g_colourCount = std::max(0, count);
}

int DisplayColourCount() {
    return g_colourCount;
}

void* ColourPaletteCreate(int) {
    return nullptr;
}

void ColourMapBuild() {}

void ScreenColoursReset() {
    std::fill(std::begin(g_table), std::end(g_table), std::uint16_t{0});
    g_colourCount = 0;
}

}  // namespace drafter
