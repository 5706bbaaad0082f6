// Typed values in the profile file: integers, colours, rectangles, window placements and fonts.
//
// The window side keeps its settings in the profile (platform/ini.h: sections of key = value lines). Each
// operation here reads or writes one typed value; the caller names the file, the section and the key (or
// a key prefix, to which the placement and font operations add the suffixes of strings 8314, 8320 and
// 8319). Results are 1 on success and 0 on failure; nothing is shown to the user. The text forms:
//
//     colour      "R G B"              three decimal numbers 0..255, blanks between (a comma fails)
//     rectangle   "L T R B"            four decimal numbers
//     font        "\"Face\" H W I"     face in quotes (or up to a blank), height in points (1-3 digits,
//                                      optional '-'), weight (1-5 digits), italic (1-2 digits)
//
// Qt-free: the screen's size, its vertical pixels per inch and the check that a font can be made come
// through ProfileScreenServicesSet (the window host fills them; without them the screen is the
// application's size, else 1024 x 768, 96 pixels per inch, and every font is taken).
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

// ---- Records
// -----------------------------------------------------------------------------------------------

struct RectI {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const RectI&) const = default;
};

// A window's placement as the profile keeps it: show state (0..3) and normal rectangle.
struct WindowPlacement {
    std::int32_t showState = 1;
    RectI normal;
};

// The logical font record the font reader fills (height in points, not converted).
constexpr int kFontFaceMax = 31;  // characters of a face name, the terminator not counted
struct LogicalFontRecord {
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 0;
    char faceName[kFontFaceMax + 1] = {};
};

// Colours are 0x00BBGGRR.
constexpr std::uint32_t ColorRgb(int red, int green, int blue) {
    return static_cast<std::uint32_t>(red & 0xFF) | (static_cast<std::uint32_t>(green & 0xFF) << 8) |
           (static_cast<std::uint32_t>(blue & 0xFF) << 16);
}

// ---- String resources (group 900)
// ----------------------------------------------------------------------------

constexpr int kStringShowSuffix = 8314;  // key suffix of a placement's show state
constexpr int kStringFontSuffix = 8319;  // key suffix of a font
constexpr int kStringRectSuffix = 8320;  // key suffix of a placement's normal rectangle

// Show states outside 0..kShowStateMax read as kShowStateNormal.
constexpr int kShowStateMax = 3;
constexpr int kShowStateNormal = 1;
// The read buffer of one value.
constexpr int kProfileValueBuffer = 256;
// Digit limits of the font text's fields.
constexpr int kFontHeightDigits = 3;
constexpr int kFontWeightDigits = 5;
constexpr int kFontItalicDigits = 2;
// The colour fields: at most 3 digits, values above 255 clamped.
constexpr int kColorFieldDigits = 3;

// ---- Screen services
// ---------------------------------------------------------------------------------------

struct ProfileScreenServices {
    // The screen's width and height in pixels (null: the application's, else 1024 x 768).
    void (*screenSize)(int* width, int* height) = nullptr;
    // The screen's vertical pixels per inch (null: 96).
    int (*screenPixelsPerInchY)() = nullptr;
    // 1 when a font of this face, pixel height, weight and italic value can be made (null: 1).
    int (*fontCheck)(const LogicalFontRecord& font, int pixelHeight) = nullptr;
};
// Installs the record; answers the previous one.
ProfileScreenServices ProfileScreenServicesSet(const ProfileScreenServices& services);
// The screen's size (the record's, else the application's, else 1024 x 768) and vertical pixels per inch
// (the record's, else 96).
void ProfileScreenSize(int* width, int* height);
int ProfileScreenPixelsPerInchY();

// ---- Values
// ------------------------------------------------------------------------------------------------

int ProfileWriteInt(const char* section, const char* key, int value, const char* file);
int ProfileWriteColor(const char* section, const char* key, std::uint32_t colour, const char* file);
// Reads "R G B" (default text: the default colour's): 1 and *out set, or 0 with *out untouched.
int ProfileReadColor(const char* section, const char* key, std::uint32_t defaultColour, std::uint32_t* out,
                     const char* file);
// The colour text reader: 1 and *out set, else *out = 0 and 0.
int ColorTextParse(const char* text, std::uint32_t* out);
int ProfileWriteRect(const char* section, const char* key, const RectI& rect, const char* file);
// Four numbers into *rect; a rectangle off the screen leaves *rect as it was (result still 1); a missing
// key reads *rect's own text. 0 when the text is not four numbers.
int ProfileReadRect(const char* section, const char* key, RectI* rect, const char* file);
// prefix + 8314: the show state; prefix + 8320: the normal rectangle. A null window placement gives 0.
int ProfileWritePlacement(const char* section, const char* prefix, const char* file,
                          const WindowPlacement* window);
// The show state (its old value the default; outside 0..3 it reads 1), then the rectangle
// (ProfileReadRect decides the result).
int ProfileReadPlacement(const char* section, const char* prefix, const char* file, RectI* rect,
                         int* showState);
int ProfileReadFont(const char* section, const char* prefix, LogicalFontRecord* font, const char* file);
int ProfileWriteFont(const char* section, const char* prefix, const LogicalFontRecord& font,
                     const char* file);
// The same with section and prefix as string resource ids (prefix 0: none); 0 when a string is missing.
int ProfileReadFontById(int sectionId, int prefixId, LogicalFontRecord* font, const char* file);
int ProfileWriteFontById(int sectionId, int prefixId, const LogicalFontRecord& font, const char* file);

// The font text reader behind ProfileReadFont (without the check): 1 and *font filled, else 0.
int FontTextParse(const char* text, LogicalFontRecord* font);
// The font text of a record into out; its length (0 when it does not fit, or the face is empty or holds a
// double quote, which the reader refuses).
int FontTextFormat(const LogicalFontRecord& font, char* out, std::size_t size);

// ---- Geometry
// ----------------------------------------------------------------------------------------------

void RectNormalize(RectI* rect);
// Normalises *rect and answers 1 when it intersects (0, 0, screen width, screen height).
int RectIsOnScreen(RectI* rect);
// value x numerator / denominator rounded to the nearest, halves away from zero; -1 for a zero
// denominator.
int MulDivRound(int value, int numerator, int denominator);
// points x vertical pixels per inch / 72, and back (the device context's pixels per inch given).
int PointsToPixels(int pixelsPerInchY, int points);
int PixelsToPoints(int pixelsPerInchY, int pixels);

}  // namespace drafter
