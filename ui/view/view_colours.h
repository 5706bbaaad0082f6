// The drawing view's colours, text font and palette: kept in the view's record, mirrored into the screen
// display record, read from and written to the profile (section string 8290).
//
// Qt-free: the view (session_view.h) makes the font from the record's description and gives the device's
// colour depth; colours are 0x00BBGGRR.
//
//     ViewColours c;
//     ViewColorsDefault(c, windowText, window, 24);   // the system's colours, colour 7 by contrast
//     ViewColorsLoad(c, 24);                          // the profile's, when the preferences keep them
//     ViewPaletteSetup(c, 0, 0, 1 << 24);             // colour count, fixed map, the colour-number table
#pragma once

#include <cstdint>
#include <string>

namespace drafter {

// ---- String resources (group 900) ----------------------------------------------------------------------

constexpr int kStringViewSection = 8290;
constexpr int kStringKeyFixedColourMap = 8332;
constexpr int kStringKeyDrawingBackground = 8330;
constexpr int kStringKeyTextColour = 8318;
constexpr int kStringKeyTextBackground = 8317;
constexpr int kStringKeyColour7 = 8291;

// The colour count a device of at most this many colours maps to the fixed palette; the cap of the count.
constexpr int kFixedMapColours = 2;
constexpr int kColourCountCap = 256;
// The last entries of the screen's colour-number table, counted back from its end.
constexpr int kColourTableTailCount = 18;
constexpr std::uint16_t kColourTableTail[kColourTableTailCount] = {7, 0, 5, 7, 8, 7, 1, 8, 7,
                                                                   5, 8, 7, 5, 8, 0, 7, 8, 8};
// The view's font when the profile has none: this face at 8 points.
constexpr const char* kViewFontFaceDefault = "Monospace";
constexpr int kViewFontPointsDefault = 8;
constexpr int kWeightBold = 700;
constexpr int kWeightNormal = 400;

struct ViewColours {
    int fixedColourMap = 0;
    std::uint32_t background = 0;      // the drawing background, as the device matched it
    std::uint32_t text = 0;            // the text colour
    std::uint32_t textBackground = 0;  // the text background
    std::uint32_t colour7 = 0;         // colour number 7: white on a dark background, black on a light one
    // The font: face, height in pixels (negative: a character height), bold, italic.
    std::string face;
    int height = 0;
    int bold = 0;
    int italic = 0;
    int colourBits = 24;  // the device's bits per pixel (DeviceColourMatch)
};

// The colour settings record exchanged with the preferences dialog: fields 1, 2, 3, 8 and 10 are used.
struct ViewColourSettings {
    std::uint32_t background = 0;
    std::uint32_t text = 0;
    std::uint32_t textBackground = 0;
    std::uint32_t unused4to7[4] = {};
    std::uint32_t colour7 = 0;
    std::uint32_t unused9 = 0;
    std::int32_t fixedColourMap = 0;
};

// The system's colours: text = windowText, text background = window, background = the device's nearest to
// window, colour 7 its contrast colour; mirrored into the display record.
void ViewColorsDefault(ViewColours& c, std::uint32_t windowText, std::uint32_t window);
// The fixed-map flag from key 8332, then (when the preferences keep colours in the profile) keys 8330, 8318,
// 8317 and 8291 in this order, each device-matched: 1, or 0 at the first missing key string or colour
// (what was read so far stays).
int ViewColorsLoad(ViewColours& c);
// Key 8332 (0 or 1) and the four colours, stopping at the first failure: 1 when all were written.
int ViewColorsSave(const ViewColours& c);
// The colour count (paletteDevice: paletteSize, else numColours): 2 or fewer sets the fixed map, capped at
// 256 and recorded; the palette (none on this screen); the last 18 entries of the colour-number table.
void ViewPaletteSetup(ViewColours& c, int paletteDevice, int paletteSize, int numColours);
// The display palette from the colour maps in fixed or drawing mode by the flag, into the display record;
// with a palette the colour maps are built for it. (None on this screen.)
void ViewPaletteCreate(const ViewColours& c);
// The display palette and the second palette out of the display record.
void ViewPaletteRelease();
// The preferences' record into the view: flag, the four colours device-matched, mirrored.
void ViewColorsSet(ViewColours& c, const ViewColourSettings& settings);
void ViewColorsGet(const ViewColours& c, ViewColourSettings* settings);
// Mirrors the colours into the screen display record.
void ViewColoursMirror(const ViewColours& c);

// The font from the profile (section 8290, no key): 1 and the record's face, pixel height (negative),
// bold and italic set; 0 when none is stored (the record then takes the default face at 8 points).
int ViewFontLoad(ViewColours& c);
// Face, height in points, weight (700 bold, else 400) and italic to the profile: 1.
int ViewFontSave(const ViewColours& c);

}  // namespace drafter
