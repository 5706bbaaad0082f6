// Typed profile values over the profile store.
#include "ui/profile/profile_values.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app/application.h"
#include "platform/ini.h"

namespace drafter {

namespace {

// Screen callbacks shared by the pixel conversion, the font check and the on-screen test below. A
// null member selects that service's fallback, so values can be read before a window host has
// installed a record.
ProfileScreenServices g_screen;

constexpr int kScreenDefaultWidth = 1024;
constexpr int kScreenDefaultHeight = 768;
constexpr int kScreenDefaultPixelsPerInch = 96;
constexpr int kPointsPerInch = 72;
// Room for one loaded string, terminator included. SectionAndPrefix passes this size for buffers
// its callers declare, so those arrays must not be shorter.
constexpr int kStringBuffer = 128;

// The cast matters: the <cctype> tests are undefined for negative values, which a signed char
// holds for bytes above 127.
bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
const char* SkipBlanks(const char* p) {
    while (*p && IsBlank(*p)) ++p;
    return p;
}
// 1 to maxDigits digits at p (a further digit fails): the value, p moved past them; -1 on failure.
long DigitField(const char*& p, int maxDigits) {
    int count = 0;
    long value = 0;
    while (IsDigit(*p)) {
        // Counting before the digit is added keeps value within maxDigits digits, so it cannot
        // overflow. With a limit of 3, "123" gives 123, while "1234" fails with p left on the 4.
        if (++count > maxDigits) return -1;
        value = value * 10 + (*p - '0');
        ++p;
    }
    // Having no digit is a failure rather than 0, which tells a missing field from a written zero.
    return count == 0 ? -1 : value;
}

// An empty result means that the suffix text did not load. Callers must stop on it, because the
// bare prefix would name a different key.
std::string Key(const char* prefix, int suffixId) {
    char suffix[kStringBuffer];
    if (ResStringLoad(suffixId, "", suffix, sizeof suffix) <= 0) return {};
    return std::string(prefix ? prefix : "") + suffix;
}

// A null callback and a non-positive answer both give 96, so PointsToPixels gets a positive
// resolution from here.
int ScreenPixelsPerInchY() {
    const int dpi = g_screen.screenPixelsPerInchY ? g_screen.screenPixelsPerInchY() : 0;
    return dpi > 0 ? dpi : kScreenDefaultPixelsPerInch;
}

}  // namespace

ProfileScreenServices ProfileScreenServicesSet(const ProfileScreenServices& services) {
    const ProfileScreenServices previous = g_screen;
    g_screen = services;
    return previous;
}

// ---- Values
// ------------------------------------------------------------------------------------------------

int ProfileWriteInt(const char* section, const char* key, int value, const char* file) {
    // A 32-bit int needs at most 12 characters: a sign, ten digits and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return IniWriteString(file, section, key, text) ? 1 : 0;
}

// The bytes are taken from the lowest up, so 0x00FF8000 is written as "0 128 255". The top byte is
// dropped.
int ProfileWriteColor(const char* section, const char* key, std::uint32_t colour, const char* file) {
    char text[16];
    std::snprintf(text, sizeof text, "%u %u %u", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return IniWriteString(file, section, key, text) ? 1 : 0;
}

int ColorTextParse(const char* text, std::uint32_t* out) {
    if (out) *out = 0;
    if (!text || !out) return 0;
    int fields[3];
    const char* p = text;
    // "300 0 12" gives 255, 0, 12 through the clamp, but "1000 0 0" fails on the digit limit. A
    // minus sign or a comma fails because DigitField finds no digit there.
    for (int& field : fields) {
        p = SkipBlanks(p);
        const long value = DigitField(p, kColorFieldDigits);
        if (value < 0) return 0;
        field = value > 255 ? 255 : static_cast<int>(value);
    }
    *out = ColorRgb(fields[0], fields[1], fields[2]);
    return 1;
}

int ProfileReadColor(const char* section, const char* key, std::uint32_t defaultColour, std::uint32_t* out,
                     const char* file) {
    if (!out) return 0;
    char fallback[16];
    // The default goes in as text, so that it passes through the same parser as a stored value.
    std::snprintf(fallback, sizeof fallback, "%u %u %u", defaultColour & 0xFF, (defaultColour >> 8) & 0xFF,
                  (defaultColour >> 16) & 0xFF);
    char text[kProfileValueBuffer];
    IniReadString(file, section, key, fallback, text, sizeof text);
    // Parsed into a local because ColorTextParse zeroes its output on failure, while *out must
    // then keep its value.
    std::uint32_t colour = 0;
    if (!ColorTextParse(text, &colour)) return 0;
    *out = colour;
    return 1;
}

int ProfileWriteRect(const char* section, const char* key, const RectI& rect, const char* file) {
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d", rect.left, rect.top, rect.right, rect.bottom);
    return IniWriteString(file, section, key, text) ? 1 : 0;
}

int ProfileReadRect(const char* section, const char* key, RectI* rect, const char* file) {
    if (!rect) return 0;
    char fallback[64];
    // The caller's rectangle serves as the default, so it must be initialised before the call.
    std::snprintf(fallback, sizeof fallback, "%d %d %d %d", rect->left, rect->top, rect->right, rect->bottom);
    char text[kProfileValueBuffer];
    if (IniReadString(file, section, key, fallback, text, sizeof text) == 0) return 0;
    RectI scanned;
    if (std::sscanf(text, "%d %d %d %d", &scanned.left, &scanned.top, &scanned.right, &scanned.bottom) != 4) {
        return 0;
    }
    // The test also puts the edges in order, so the normalised copy is stored: "500 400 100 50" on
    // a 1024 x 768 screen becomes 100, 50, 500, 400.
    if (RectIsOnScreen(&scanned)) *rect = scanned;
    return 1;
}

int ProfileWritePlacement(const char* section, const char* prefix, const char* file,
                          const WindowPlacement* window) {
    const std::string rectKey = Key(prefix, kStringRectSuffix);
    const std::string showKey = Key(prefix, kStringShowSuffix);
    if (rectKey.empty() || showKey.empty() || !window) return 0;
    // The show state goes first, and a failure here leaves the rectangle unwritten.
    if (!ProfileWriteInt(section, showKey.c_str(), window->showState, file)) return 0;
    return ProfileWriteRect(section, rectKey.c_str(), window->normal, file);
}

int ProfileReadPlacement(const char* section, const char* prefix, const char* file, RectI* rect,
                         int* showState) {
    const std::string rectKey = Key(prefix, kStringRectSuffix);
    const std::string showKey = Key(prefix, kStringShowSuffix);
    if (rectKey.empty() || showKey.empty() || !rect || !showState) return 0;
    // *showState must hold a default on entry. It is updated before the rectangle is read, so a
    // result of 0 from that read does not mean that both outputs are unchanged.
    int show = IniReadInt(file, section, showKey.c_str(), *showState);
    if (show < 0 || show > kShowStateMax) show = kShowStateNormal;
    *showState = show;
    return ProfileReadRect(section, rectKey.c_str(), rect, file);
}

// ---- Fonts
// -------------------------------------------------------------------------------------------------

int FontTextParse(const char* text, LogicalFontRecord* font) {
    if (!text || !font) return 0;
    // Example: "Sans Bold" in quotes followed by -12 700 1 gives that face, height -12, weight 700
    // and italic 1.
    const char* p = SkipBlanks(text);
    std::string face;
    if (*p == '"') {
        const char* close = std::strchr(p + 1, '"');
        if (!close) return 0;
        face.assign(p + 1, close);
        p = close + 1;
    } else {
        // An unquoted face ends at the first blank, so Sans Bold 10 400 0 reads the face Sans and
        // then fails on Bold as the height.
        const char* end = p;
        while (*end && !IsBlank(*end)) ++end;
        face.assign(p, end);
        p = end;
    }
    while (!face.empty() && IsBlank(face.back())) face.pop_back();
    // The length limit keeps the memcpy below inside faceName and leaves its last byte for the
    // terminator.
    if (face.empty() || face.size() > static_cast<std::size_t>(kFontFaceMax)) return 0;
    // A quote inside the name could not be written back between quotes.
    if (face.find('"') != std::string::npos) return 0;

    p = SkipBlanks(p);
    // The sign is taken here because DigitField refuses it. A blank between the minus and the
    // digits fails.
    int sign = 1;
    if (*p == '-') {
        sign = -1;
        ++p;
    }
    const long height = DigitField(p, kFontHeightDigits);
    if (height < 0) return 0;
    p = SkipBlanks(p);
    const long weight = DigitField(p, kFontWeightDigits);
    if (weight < 0) return 0;
    p = SkipBlanks(p);
    const long italic = DigitField(p, kFontItalicDigits);
    if (italic < 0) return 0;

    // A fresh record is zeroed, which terminates the copied name and sets width, underline,
    // strikeOut and charSet to 0 in the caller's font.
    LogicalFontRecord record;
    std::memcpy(record.faceName, face.data(), face.size());
    record.height = sign * static_cast<std::int32_t>(height);
    record.weight = static_cast<std::int32_t>(weight);
    record.italic = static_cast<std::uint8_t>(italic);
    *font = record;
    return 1;
}

int FontTextFormat(const LogicalFontRecord& font, char* out, std::size_t size) {
    if (!out || size == 0) return 0;
    char face[kFontFaceMax + 1];
    std::snprintf(face, sizeof face, "%s", font.faceName);
    if (face[0] == '\0' || std::strchr(face, '"')) {
        out[0] = '\0';
        return 0;
    }
    const int length = std::snprintf(out, size, "\"%s\" %d %d %d", face, font.height, font.weight,
                                     static_cast<int>(font.italic));
    // snprintf returns the length it needed, so a result of size or more means cut text. The
    // buffer is emptied rather than left with half a font.
    if (length < 0 || static_cast<std::size_t>(length) >= size) {
        out[0] = '\0';
        return 0;
    }
    return length;
}

// The caller's record is replaced after both the parse and the screen check, so a failure leaves
// it untouched. Its height stays in points; the pixel height is for the check alone.
int ProfileReadFont(const char* section, const char* prefix, LogicalFontRecord* font, const char* file) {
    const std::string key = Key(prefix, kStringFontSuffix);
    if (key.empty() || !font) return 0;
    char text[kProfileValueBuffer];
    if (IniReadString(file, section, key.c_str(), "", text, sizeof text) == 0) return 0;
    LogicalFontRecord record;
    if (!FontTextParse(text, &record)) return 0;
    // The font must be one the screen can make at that size.
    const int pixels = PointsToPixels(ScreenPixelsPerInchY(), record.height);
    if (g_screen.fontCheck && !g_screen.fontCheck(record, pixels)) return 0;
    *font = record;
    return 1;
}

int ProfileWriteFont(const char* section, const char* prefix, const LogicalFontRecord& font,
                     const char* file) {
    const std::string key = Key(prefix, kStringFontSuffix);
    if (key.empty()) return 0;
    char text[kProfileValueBuffer];
    // A font that cannot be formatted is not written, so the value already in the file stays.
    if (FontTextFormat(font, text, sizeof text) == 0) return 0;
    return IniWriteString(file, section, key.c_str(), text) ? 1 : 0;
}

namespace {

// The section and prefix texts of two string ids (prefix 0: none); false when one is missing.
bool SectionAndPrefix(int sectionId, int prefixId, char* section, char* prefix) {
    prefix[0] = '\0';
    if (ResStringLoad(sectionId, "", section, kStringBuffer) <= 0) return false;
    return prefixId == 0 || ResStringLoad(prefixId, "", prefix, kStringBuffer) > 0;
}

}  // namespace

int ProfileReadFontById(int sectionId, int prefixId, LogicalFontRecord* font, const char* file) {
    char section[kStringBuffer], prefix[kStringBuffer];
    if (!SectionAndPrefix(sectionId, prefixId, section, prefix)) return 0;
    return ProfileReadFont(section, prefix, font, file);
}

int ProfileWriteFontById(int sectionId, int prefixId, const LogicalFontRecord& font, const char* file) {
    char section[kStringBuffer], prefix[kStringBuffer];
    if (!SectionAndPrefix(sectionId, prefixId, section, prefix)) return 0;
    return ProfileWriteFont(section, prefix, font, file);
}

// ---- Geometry
// ----------------------------------------------------------------------------------------------

void RectNormalize(RectI* rect) {
    if (!rect) return;
    if (rect->left > rect->right) std::swap(rect->left, rect->right);
    if (rect->top > rect->bottom) std::swap(rect->top, rect->bottom);
}

void ProfileScreenSize(int* width, int* height) {
    int w = 0, h = 0;
    if (g_screen.screenSize) {
        g_screen.screenSize(&w, &h);
    } else {
        w = AppGet().screenWidth;
        h = AppGet().screenHeight;
    }
    // One bad dimension replaces both, so a reported 1920 x 0 becomes 1024 x 768 and not a
    // mixture.
    if (w <= 0 || h <= 0) {
        w = kScreenDefaultWidth;
        h = kScreenDefaultHeight;
    }
    if (width) *width = w;
    if (height) *height = h;
}

int ProfileScreenPixelsPerInchY() {
    return ScreenPixelsPerInchY();
}

int RectIsOnScreen(RectI* rect) {
    if (!rect) return 0;
    // The comparisons below need ordered edges. The caller's rectangle is therefore changed even
    // when the answer is 0.
    RectNormalize(rect);
    int width = 0, height = 0;
    ProfileScreenSize(&width, &height);
    // Intersection of half-open rectangles: both must have some area in common.
    return rect->left < width && rect->right > 0 && rect->top < height && rect->bottom > 0 &&
                   rect->left < rect->right && rect->top < rect->bottom
               ? 1
               : 0;
}

int MulDivRound(int value, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // The product is formed in 64 bits because two int factors can exceed 32. 10 points at 96 per
    // inch: 960 / 72 is 13 remainder 24, and 2 x 24 is below 72, so 13 stays. 3 points at 60 per
    // inch: 180 / 72 is 2 remainder 36, a half, which gives 3.
    const long long product = static_cast<long long>(value) * numerator;
    long long quotient = product / denominator;
    const long long remainder = product % denominator;
    // Halves away from zero.
    if (2 * std::llabs(remainder) >= std::llabs(static_cast<long long>(denominator))) {
        // Integer division has cut towards zero, so the step away from zero takes its sign from
        // the two operands; -3 points at 60 per inch gives -3.
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    }
    return static_cast<int>(quotient);
}

int PointsToPixels(int pixelsPerInchY, int points) {
    return MulDivRound(points, pixelsPerInchY, kPointsPerInch);
}

int PixelsToPoints(int pixelsPerInchY, int pixels) {
    return MulDivRound(pixels, kPointsPerInch, pixelsPerInchY);
}

}  // namespace drafter
