// Window preferences and start-up settings: the application's window preference record with its
// accessors (the preferences dialog reads and writes it through them), its profile loader, the start-up
// step that settles the preferences block and the screen size words, the font face list, the memory file
// over a mapped file, the screen-menu line lookup, the output driver's attach and detach, and three small
// application services.
//
// Qt-free: the font faces come from the window host's enumerator (FontFaceEnumeratorSet).
//
//     PreferencesStartupInit();                        // defaults, screen words, the start-up texts
//     WindowPreferencesLoad(&AppWindowPreferences());  // the record from the profile's section 7
//     if (MainFrameMaximisedGet()) ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/settings.h"
#include "platform/mapped_file.h"
#include "ui/profile/profile_values.h"

namespace drafter {

// ---- String resources (group 900): the profile section and keys of the record
// ---------------------------------

constexpr int kStringPrefsSection = 7;
constexpr int kStringKeyMainFrameMaximised = 164;
constexpr int kStringKeySessionFrameMaximised = 165;
constexpr int kStringKeyConsoleHistory = 166;
constexpr int kStringKeyThirdWindowFlag = 168;
constexpr int kStringKeyScrollBars = 46;
constexpr int kStringKeyProfileColours = 8331;
// The accelerators-suspended key of the application's settings section (the frames' own id 0xE802 is above
// the message ids).
constexpr int kStringKeyAcceleratorsSuspended = 8412;
// The application's settings section of the profile.
inline constexpr const char* kAppSettingsSection = "Settings";
// The console history's default line count.
constexpr int kConsoleHistoryPreferenceDefault = 400;
// The first text when start-up gave none.
inline constexpr const char* kFirstTextDefault = "drafter";
// The program-name buffer's length.
constexpr int kProgramNameMax = 80;

// ---- The record
// --------------------------------------------------------------------------------------------

struct WindowPreferences {
    std::int32_t mainFrameMaximised = 1;
    std::int32_t sessionFrameMaximised = 1;
    std::int32_t thirdWindowFlag = 0;
    std::int32_t scrollBars = 1;
    std::string secondText;
    std::string firstText;
    std::int32_t profileColours = 0;
};
// The application's record.
WindowPreferences& AppWindowPreferences();

// The start-up texts: two buffers (A the first text's, B the second's) and three optional texts that
// overwrite the temporary directory, the log file and the menu file of the preferences block.
struct StartupTexts {
    std::string bufferA;
    std::string bufferB;
    std::string texts[3];
    bool textSet[3] = {false, false, false};
};
StartupTexts& StartupTextsGet();

// Reads the record's keys from section 7 in the order 164, 165, 168, 46, the first text, 166 (the console
// history, 25..2048), 8331, the second text. Nothing without section 7's text; a missing key text skips it.
void WindowPreferencesLoad(WindowPreferences* record);

// Each setter answers the previous value.
int MainFrameMaximisedSet(int value);
int SessionFrameMaximisedSet(int value);
int ThirdWindowFlagSet(int value);
int ScrollBarsGet();
// Also shows or hides the drawing view's scroll bars while a session runs (the view's hook).
int ScrollBarsSet(int value);
int ProfileColoursSet(int value);
int MainFrameMaximisedGet();
int SessionFrameMaximisedGet();
// An empty text takes kFirstTextDefault; the text is copied into buffer A.
std::string FirstTextSet(const char* text);
// The text is copied into buffer B.
std::string SecondTextSet(const char* text);
inline int MainFrameMaximisedSetFwd(int value) {
    return MainFrameMaximisedSet(value);
}
inline int SessionFrameMaximisedSetFwd(int value) {
    return SessionFrameMaximisedSet(value);
}
inline std::string FirstTextSetFwd(const char* text) {
    return FirstTextSet(text);
}
// The drawing view's scroll bars (null: none to switch).
using ScrollBarsShowFn = void (*)(int show);
ScrollBarsShowFn ScrollBarsShowHookSet(ScrollBarsShowFn hook);

// ---- Start-up
// ----------------------------------------------------------------------------------------------

// The preferences block: the screen rectangle, then the named settings.
struct PreferencesBlock {
    RectI screen;
    PreferencesRecord fields;
};
// The application's block as it stands (its settings are the session's preferences) and the saved copy.
PreferencesBlock AppPreferencesBlock();
PreferencesBlock& SavedPreferencesBlock();
// The loader of the configuration (item mask, mode 4 or 2) and the editor's settings step (null: nothing).
struct PreferencesStartupServices {
    void (*loader)(std::uint32_t items, int mode) = nullptr;
    void (*settingsStep)(int argument) = nullptr;
};
PreferencesStartupServices PreferencesStartupServicesSet(const PreferencesStartupServices& services);
constexpr std::uint32_t kPreferenceItemsAll = 0xFFFF;
// The loading flag: 1 while the loader runs again in mode 2.
int& PreferencesLoadingFlag();
// The program-name buffer, the start-up word, the profile file name and the 16-bit screen size words.
const char* ProgramNameText();
std::int16_t& StartupWord();
const char* ProfileFileName();
std::int16_t ScreenWidthWord();
std::int16_t ScreenHeightWord();
// The start-up of the screen and application settings (see the file's head).
void PreferencesStartupInit();

// ---- Font faces
// --------------------------------------------------------------------------------------------

constexpr int kFontFaceSlots = 10;
constexpr int kFontFaceNameMax = 32;
constexpr int kFontDescriptionSlots = 20;
struct FontFaceEntry {
    char name[kFontFaceNameMax] = {};
    std::uint8_t charSet = 0;
    std::uint8_t pitchAndFamily = 0;
};
struct FontFaceList {
    FontFaceEntry faces[kFontFaceSlots];
    int count = 0;
    LogicalFontRecord descriptions[kFontDescriptionSlots];
    int descriptionCount = 0;
};
FontFaceList& FontFacesGet();
// The host's enumeration of a window's screen faces: calls add for each until it answers 0.
using FontFaceAdd = int (*)(const char* name, std::uint8_t charSet, std::uint8_t pitchAndFamily);
using FontFaceEnumerator = void (*)(void* window, FontFaceAdd add);
FontFaceEnumerator FontFaceEnumeratorSet(FontFaceEnumerator enumerator);
// Clears both counts and collects up to 10 faces.
void FontFacesCollect(void* window);

// ---- Screen menu, driver and small services
// ---------------------------------------------------------------

// The index of the line that T's n characters find among lines (see the Part): an exact line at once,
// else the first line they begin; -1 for none.
int ScreenMenuLineFindIn(const std::vector<std::string>& lines, const char* text, int n);
// The same over the current screen-menu page; -1 without a session document or page, or while the screen
// menu is off.
int ScreenMenuLineFind(const char* text, int n);

// The display driver's window side is attached by the output devices (devices/driver_bind.h).

// The application's block table (filled by start-up) and its release at exit.
std::vector<void*>& AppBlockTable();
void BlockTableFree();
inline void BlockTableFreeFwd() {
    BlockTableFree();
}

// The record, block, texts, faces and hooks back to their start (tests).
void WindowPrefsReset();

}  // namespace drafter
