// The screen's colour services: the colour-number table of the screen, the display's colour count, the
// device's nearest colour and the contrast colour of a background.
//
// Colours here are 0x00BBGGRR, as the profile keeps them (ui/profile/profile_values.h ColorRgb). The screen
// is a true-colour device: its nearest colour to any colour is the colour itself, and it has no palettes
// (ColourPaletteCreate answers null, and the colour maps need none).
//
//     std::uint32_t seven = ContrastColour(background);   // white on a dark background, else black
//     ScreenColourTable()[kScreenColourTableSize - 1] = 7;
#pragma once

#include <cstdint>

namespace drafter {

// White when all three components are below this, else black.
constexpr int kContrastThreshold = 50;
constexpr std::uint32_t kColourWhite = 0xFFFFFF;
constexpr std::uint32_t kColourBlack = 0x000000;

std::uint32_t ContrastColour(std::uint32_t colour);

// The device's nearest colour (colourBits: the device's bits per pixel; 0 or 24 and more keep the colour).
// Below 24 bits the components are cut to the device's levels (5 bits each for 15 and 16 bits, the 16
// standard colours' levels of 0, 128 and 255 for 8 bits and fewer).
std::uint32_t DeviceColourMatch(int colourBits, std::uint32_t colour);

// The screen's table of 16-bit colour numbers: entries for the screen's own marks (cursor, grips, the
// drag rectangle), set by the drawing view.
constexpr int kScreenColourTableSize = 256;
std::uint16_t* ScreenColourTable();

// The display's colour count (the caller caps it at 256); 0 until set.
void DisplayColourCountSet(int count);
int DisplayColourCount();

// Palette modes of ColourPaletteCreate.
constexpr int kPaletteModeDrawing = 0;
constexpr int kPaletteModeFixed = 1;
// The display palette from the colour maps: a true-colour screen has none (null).
void* ColourPaletteCreate(int mode);
// The mapping from colour numbers to the display palette: nothing to build without a palette.
void ColourMapBuild();

// Puts the table and the count back to their start.
void ScreenColoursReset();

}  // namespace drafter
