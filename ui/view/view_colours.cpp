// The drawing view's colours, fonts and palette (view_colours.h).
#include "ui/view/view_colours.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "devices/screen_colours.h"
#include "platform/ini.h"
#include "ui/framework/window_prefs.h"
#include "ui/profile/profile_values.h"
#include "ui/view/screen_display.h"

namespace drafter {

namespace {

// An id whose string is missing or empty gives an empty string, which the load and save functions
// take as a failed lookup and stop on.
std::string StringOf(int id) {
    char text[256];
    return ResStringLoad(id, "", text, sizeof text) > 0 ? std::string(text) : std::string();
}

// The four colours' keys in their order and the members they fill.
struct ColourKey {
    int id;
    std::uint32_t ViewColours::*member;
};
// One table drives both loading and saving through member pointers, so the two keep the same keys
// and order. The order matters on failure: if the third key fails, the first two colours have
// already been taken or written.
constexpr ColourKey kColourKeys[4] = {{kStringKeyDrawingBackground, &ViewColours::background},
                                      {kStringKeyTextColour, &ViewColours::text},
                                      {kStringKeyTextBackground, &ViewColours::textBackground},
                                      {kStringKeyColour7, &ViewColours::colour7}};

}  // namespace

// Copies the four colours only; the map flag, font and colour depth stay in the view's record.
void ViewColoursMirror(const ViewColours& c) {
    ScreenDisplayRecord& r = ScreenDisplay();
    r.background = c.background;
    r.text = c.text;
    r.textBackground = c.textBackground;
    r.colour7 = c.colour7;
}

void ViewColorsDefault(ViewColours& c, std::uint32_t windowText, std::uint32_t window) {
    c.text = windowText;
    c.textBackground = window;
    // The background alone is matched to the device here; the two text colours are kept as passed
    // in.
    c.background = DeviceColourMatch(c.colourBits, window);
    // Needs the line above first, since the contrast is taken against the matched background
    // rather than the raw window colour.
    c.colour7 = ContrastColour(c.background);
    ViewColoursMirror(c);
}

int ViewColorsLoad(ViewColours& c) {
    const std::string section = StringOf(kStringViewSection);
    const std::string flagKey = StringOf(kStringKeyFixedColourMap);
    if (section.empty() || flagKey.empty()) return 0;
    // The current flag is the fallback, so a profile without the key leaves it unchanged.
    c.fixedColourMap = IniReadInt(AppGet().profilePath, section.c_str(), flagKey.c_str(), c.fixedColourMap);
    // Success with only the flag read: the four colours keep the values they had before the call.
    if (AppWindowPreferences().profileColours == 0) return 1;
    for (const ColourKey& key : kColourKeys) {
        const std::string name = StringOf(key.id);
        if (name.empty()) return 0;
        // A local copy serves as both fallback and result, so the member changes only after a
        // successful read and is then stored device-matched.
        std::uint32_t colour = c.*key.member;
        if (!ProfileReadColor(section.c_str(), name.c_str(), colour, &colour, AppGet().profilePath)) return 0;
        c.*key.member = DeviceColourMatch(c.colourBits, colour);
    }
    ViewColoursMirror(c);
    return 1;
}

int ViewColorsSave(const ViewColours& c) {
    const std::string section = StringOf(kStringViewSection);
    const std::string flagKey = StringOf(kStringKeyFixedColourMap);
    if (section.empty() || flagKey.empty()) return 0;
    // Any nonzero flag is stored as 1.
    if (!ProfileWriteInt(section.c_str(), flagKey.c_str(), c.fixedColourMap ? 1 : 0, AppGet().profilePath))
        return 0;
    for (const ColourKey& key : kColourKeys) {
        const std::string name = StringOf(key.id);
        if (name.empty() ||
            !ProfileWriteColor(section.c_str(), name.c_str(), c.*key.member, AppGet().profilePath))
            return 0;
    }
    return 1;
}

void ViewPaletteSetup(ViewColours& c, int paletteDevice, int paletteSize, int numColours) {
    int count = paletteDevice ? paletteSize : numColours;
    // Must come before ViewPaletteCreate, which picks its mode from this flag. The flag is only
    // ever set here: a larger count leaves the profile's choice alone. For example, numColours 1
    // << 24 skips this line and is then capped to 256.
    if (count <= kFixedMapColours) c.fixedColourMap = 1;
    count = std::min(count, kColourCountCap);
    DisplayColourCountSet(count);
    ViewPaletteCreate(c);
    std::uint16_t* table = ScreenColourTable();
    // Filled backwards: i = 0 puts 7 in the last entry, and i = 17 puts 8 in the eighteenth from
    // the end.
    for (int i = 0; i < kColourTableTailCount; ++i)
        table[kScreenColourTableSize - 1 - i] = kColourTableTail[i];
}

void ViewPaletteCreate(const ViewColours& c) {
    ScreenDisplayRecord& r = ScreenDisplay();
    r.palette = ColourPaletteCreate(c.fixedColourMap ? kPaletteModeFixed : kPaletteModeDrawing);
    // A palette is taken by the view's surface before the colour numbers are mapped to it.
    if (r.palette) ColourMapBuild();
}

void ViewPaletteRelease() {
    // The screen makes no palettes (ColourPaletteCreate answers null): nothing to delete, only the
    // record's handles to clear.
    ScreenDisplayRecord& r = ScreenDisplay();
    r.palette = nullptr;
    r.palette2 = nullptr;
}

// Colour 7 is taken from the settings, not derived by contrast as in ViewColorsDefault. The
// palette isn't touched, so a changed map flag takes effect at the next ViewPaletteCreate.
void ViewColorsSet(ViewColours& c, const ViewColourSettings& settings) {
    c.fixedColourMap = settings.fixedColourMap;
    c.background = DeviceColourMatch(c.colourBits, settings.background);
    c.text = DeviceColourMatch(c.colourBits, settings.text);
    c.textBackground = DeviceColourMatch(c.colourBits, settings.textBackground);
    c.colour7 = DeviceColourMatch(c.colourBits, settings.colour7);
    ViewColoursMirror(c);
}

void ViewColorsGet(const ViewColours& c, ViewColourSettings* settings) {
    // A null record is ignored; in a given one the unused fields keep their contents.
    if (!settings) return;
    settings->background = c.background;
    settings->text = c.text;
    settings->textBackground = c.textBackground;
    settings->colour7 = c.colour7;
    settings->fixedColourMap = c.fixedColourMap ? 1 : 0;
}

int ViewFontLoad(ViewColours& c) {
    LogicalFontRecord font;
    const int dpi = ProfileScreenPixelsPerInchY();
    // A stored font with an empty face name counts as none and falls through to the defaults.
    if (ProfileReadFontById(kStringViewSection, 0, &font, AppGet().profilePath) && font.faceName[0]) {
        c.face = font.faceName;
        // The profile holds points of either sign, the view negative pixels: at 96 pixels per
        // inch, 9 points become 12 pixels, kept as -12.
        c.height = -PointsToPixels(dpi, std::abs(font.height));
        // Only the bold flag survives, not the weight: a stored 600 loads as bold and is saved
        // back as 700.
        c.bold = font.weight > kWeightNormal ? 1 : 0;
        c.italic = font.italic ? 1 : 0;
        return 1;
    }
    // The record is complete on this path too, so a result of 0 still leaves a usable font
    // description.
    c.face = kViewFontFaceDefault;
    c.height = -PointsToPixels(dpi, kViewFontPointsDefault);
    c.bold = c.italic = 0;
    return 0;
}

int ViewFontSave(const ViewColours& c) {
    LogicalFontRecord font;
    // A face name too long for the field is cut to fit and stays terminated.
    std::snprintf(font.faceName, sizeof font.faceName, "%s", c.face.c_str());
    // The sign is dropped for the profile; ViewFontLoad puts it back.
    font.height = PixelsToPoints(ProfileScreenPixelsPerInchY(), std::abs(c.height));
    font.weight = c.bold ? kWeightBold : kWeightNormal;
    font.italic = c.italic ? 1 : 0;
    (void)ProfileWriteFontById(kStringViewSection, 0, font, AppGet().profilePath);
    return 1;
}

}  // namespace drafter
