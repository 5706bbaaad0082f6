// Application fonts, services and settings: the bold font and the text font of the application, the two
// window services it registers, the profile settings loaded at start-up, the tool-tips switch, the command
// input lock and the text window's close. The host's start-up runs them in one step:
//
//     if (!AppWindowStartup(window)) return 0;   // services, settings, fonts; a failure has been reported
//
// Qt-free: the window host makes a font from its description (AppFontServicesSet); the console host keeps
// the descriptions only.
#pragma once

#include <cstdint>

namespace drafter {

// ---- Fonts
// -------------------------------------------------------------------------------------------------

// A logical font: height in pixels (negative: the character height), width, weight and the GDI-style
// precision, quality and pitch-and-family bytes.
constexpr int kAppFontFaceMax = 32;
struct AppLogicalFont {
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 0;
    std::uint8_t outPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 0;
    std::uint8_t pitchAndFamily = 0;
    char faceName[kAppFontFaceMax] = {};
};
// The fonts' fixed faces, points and values.
inline constexpr const char* kBoldFontFace = "DejaVu Sans";
inline constexpr const char* kTextFontFace = "DejaVu Sans";
constexpr int kAppFontPoints = 8;
constexpr int kAppFontWeightBold = 700;
constexpr int kAppFontWeightNormal = 400;
constexpr int kTextFontWidth = 7;
constexpr std::uint8_t kOutStringPrecision = 1;
constexpr std::uint8_t kClipStrokePrecision = 2;
constexpr std::uint8_t kDraftQuality = 1;
constexpr std::uint8_t kVariablePitch = 0x02;
constexpr std::uint8_t kFamilySwiss = 0x20;

// The window host's font maker: a font for the description (null when it cannot be made) and its release.
struct AppFontServices {
    void* (*make)(const AppLogicalFont& description) = nullptr;
    void (*release)(void* font) = nullptr;
};
AppFontServices AppFontServicesSet(const AppFontServices& services);

// -(8 x pixels per inch / 72), rounded: -11 at 96.
int AppFontHeight(int pixelsPerInchY);
// The bold font from the description, or (null) the fixed bold one at the screen's pixels per inch: 1, or
// 0 when the font cannot be made.
int AppBoldFontCreate(const AppLogicalFont* description);
// The text font (width 7, weight 400, variable pitch, swiss): 1 or 0.
int AppTextFontCreate();
// The bold font's handle (null on the console host or before it is made) and the two descriptions.
void* AppFontHandle();
void* AppTextFontHandle();
const AppLogicalFont& AppBoldFontDescription();
const AppLogicalFont& AppTextFontDescription();

// ---- Services and settings
// ---------------------------------------------------------------------------------

// Registers the foundation's and the window side's classes, then makes the frame-event service and the
// second window service and registers them under their names: 1, or 0 when one cannot be made or its name
// is taken by another object.
int AppServicesRegister();
// The second window service object (null before registration).
void* AppSecondService();
// The recent-file list's settings, then the screen and application settings (PreferencesStartupInit), then
// the window preferences (WindowPreferencesLoad).
void ProfileSettingsLoad();
// The previous flag.
std::int16_t ToolTipsEnable(std::int16_t on);
// The command-input lock (while non-zero the menu document's key bindings send nothing): the previous one.
std::int32_t AppInputLockSet(std::int32_t value);
std::int32_t AppInputLock();
// The text window's frame action that destroys its frame (kinds 1..6 are AuxWindowAction's).
constexpr int kTextFrameDestroy = 0;
// The start-up failures' texts (group 900).
constexpr int kStringServicesFailed = 8415;
constexpr int kStringFontsFailed = 8416;
// Destroys the text window's frame when it has a view: 1.
int TextWindowClose();

// The host's start-up of these: services, settings, then both fonts. 1, or 0 (printed why) when a service
// or font could not be made.
int AppWindowStartup();
// Releases the fonts and forgets the state (tests; the services stay with the registry until it goes).
void AppFontsReset();

}  // namespace drafter
