// Application fonts, services and settings (app_fonts.h).
#include "ui/framework/app_fonts.h"

#include <cstdio>
#include <string>

#include "app/application.h"
#include "app/frame_commands.h"
#include "foundation/class_families.h"
#include "foundation/format.h"
#include "foundation/registry_names.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/command_text.h"
#include "ui/framework/window_prefs.h"
#include "ui/profile/profile_values.h"

namespace drafter {

namespace {

// Keeps the application's bold and text fonts and runs the start-up that leads to them: services
// first, then settings, then the two fonts, stopping at the first failure. A font is a description
// plus an opaque handle made by the host's AppFontServices; with no maker installed, the
// description alone is kept and creation still succeeds. Changing the services does not remake the
// fonts, so the host installs its maker before AppWindowStartup. The input lock and the tool-tips
// flag set here are stored elsewhere, and AppFontsReset puts them back along with the fonts.
struct AppFont {
    AppLogicalFont description;
    void* handle = nullptr;
};
AppFont g_bold;
AppFont g_text;
AppFontServices g_fontServices;

void FontRelease(AppFont* font) {
    // The handle goes to the release function installed now, so that function must match the maker
    // that produced it. Clearing the handle afterwards makes a second release do nothing.
    if (font->handle && g_fontServices.release) g_fontServices.release(font->handle);
    font->handle = nullptr;
}

// Makes the font of the description into font (the console host keeps the description only): 1 or 0.
int FontMake(AppFont* font, const AppLogicalFont& description) {
    void* made = nullptr;
    if (g_fontServices.make) {
        made = g_fontServices.make(description);
        if (!made) return 0;
    }
    // The old font is released only once the new one exists; when the maker fails, the earlier
    // description and handle stay in use.
    FontRelease(font);
    font->description = description;
    font->handle = made;
    return 1;
}

void FaceSet(AppLogicalFont* font, const char* face) {
    // A face name longer than 31 bytes is cut, and the result is always terminated.
    std::snprintf(font->faceName, sizeof font->faceName, "%s", face);
}

std::string FailureText(int id, const char* fallback) {
    char text[256];
    ResStringLoad(id, fallback, text, sizeof text);
    return text;
}

}  // namespace

// ---- Fonts
// -------------------------------------------------------------------------------------------------

AppFontServices AppFontServicesSet(const AppFontServices& services) {
    const AppFontServices previous = g_fontServices;
    g_fontServices = services;
    return previous;
}

int AppFontHeight(int pixelsPerInchY) {
    // The minus sign marks a character height. At 120 pixels per inch, 8 x 120 / 72 is 13.3, which
    // gives -13.
    return -MulDivRound(kAppFontPoints, pixelsPerInchY, 72);
}

int AppBoldFontCreate(const AppLogicalFont* description) {
    AppLogicalFont font;
    if (description) {
        font = *description;
    } else {
        // Only height, weight and face are set; the other fields keep their zero defaults.
        font.height = AppFontHeight(ProfileScreenPixelsPerInchY());
        font.weight = kAppFontWeightBold;
        FaceSet(&font, kBoldFontFace);
    }
    return FontMake(&g_bold, font);
}

int AppTextFontCreate() {
    AppLogicalFont font;
    font.height = AppFontHeight(ProfileScreenPixelsPerInchY());
    font.width = kTextFontWidth;
    font.weight = kAppFontWeightNormal;
    font.outPrecision = kOutStringPrecision;
    font.clipPrecision = kClipStrokePrecision;
    font.quality = kDraftQuality;
    font.pitchAndFamily = kVariablePitch | kFamilySwiss;
    FaceSet(&font, kTextFontFace);
    return FontMake(&g_text, font);
}

void* AppFontHandle() {
    return g_bold.handle;
}

void* AppTextFontHandle() {
    return g_text.handle;
}

const AppLogicalFont& AppBoldFontDescription() {
    return g_bold.description;
}

const AppLogicalFont& AppTextFontDescription() {
    return g_text.description;
}

// ---- Services and settings
// ---------------------------------------------------------------------------------

int AppServicesRegister() {
    FoundationClassesRegister();
    WindowClassesRegister();
    if (!WindowServiceRegister(0)) return 0;
    return WindowServiceRegister(1) ? 1 : 0;
}

void* AppSecondService() {
    return WindowService(1);
}

void ProfileSettingsLoad() {
    // The recent-file list keeps its names in the frame layer (its own settings); then ours.
    PreferencesStartupInit();
    WindowPreferencesLoad(&AppWindowPreferences());
}

std::int16_t ToolTipsEnable(std::int16_t on) {
    // The old value is answered so that a caller can put it back later.
    const std::int16_t old = ToolTipsFlag();
    ToolTipsFlag() = on;
    return old;
}

std::int32_t AppInputLockSet(std::int32_t value) {
    const std::int32_t old = FrameViewStateGet().commandBlock;
    // The lock is a plain value, not a count, so nested callers must restore what they were given.
    // If an outer caller sets 1 and gets 0, an inner one sets 1 and gets 1; restoring 1 keeps the
    // outer lock in place.
    FrameViewStateGet().commandBlock = value;
    return old;
}

std::int32_t AppInputLock() {
    return FrameViewStateGet().commandBlock;
}

int TextWindowClose() {
    // The view is null when there is no text window; nothing is destroyed then and the answer is
    // still 1.
    void* view = TextWindowFirstView();
    const TextWindowServices& services = TextWindowServicesGet();
    // Kind 0 of the text window's frame actions destroys its frame window.
    if (view && services.frameAction) services.frameAction(view, kTextFrameDestroy);
    return 1;
}

int AppWindowStartup() {
    if (!AppServicesRegister()) {
        ConsolePrint("%s",
                     FailureText(kStringServicesFailed, "The window services cannot be made.\n").c_str());
        return 0;
    }
    ProfileSettingsLoad();
    // The text font is not tried when the bold one fails. A bold font already made stays until
    // AppFontsReset or the next creation.
    if (!AppBoldFontCreate(nullptr) || !AppTextFontCreate()) {
        ConsolePrint("%s",
                     FailureText(kStringFontsFailed, "The application's fonts cannot be made.\n").c_str());
        return 0;
    }
    return 1;
}

void AppFontsReset() {
    // The handles must be released before the records are overwritten, or the fonts behind them
    // would be lost without being freed.
    FontRelease(&g_bold);
    FontRelease(&g_text);
    g_bold = AppFont{};
    g_text = AppFont{};
    ToolTipsFlag() = 1;
    FrameViewStateGet().commandBlock = 0;
}

}  // namespace drafter
