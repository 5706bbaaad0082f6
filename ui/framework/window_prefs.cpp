// Window preferences and start-up settings (window_prefs.h).
#include "ui/framework/window_prefs.h"

#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "app/change_marks.h"
#include "app/frame_commands.h"
#include "app/menus/menu_document.h"
#include "app/menus/screen_menu.h"
#include "commands/display/tablet_menu.h"
#include "foundation/char_class.h"
#include "foundation/memory.h"
#include "input/display_queue.h"
#include "input/input_services.h"
#include "platform/ini.h"
#include "ui/console/console_window.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/command_text.h"

namespace drafter {

namespace {

// Keeps the program's window settings in file-scope state: the preference record, the start-up
// texts, the saved settings block, the font face list and the block table, reached through small
// accessors and setters. PreferencesStartupInit takes a copy of the session's settings, runs the
// loader and the settings step installed beforehand, then puts the copy back and lays the start-up
// texts over it. WindowPreferencesLoad fills a record from the profile and from text buffers A and
// B, which the text setters keep equal to the application's record.
WindowPreferences g_prefs;
StartupTexts g_texts;
PreferencesBlock g_savedBlock;
RectI g_screenRect;
PreferencesStartupServices g_startup;
ScrollBarsShowFn g_scrollBarsShow = nullptr;
FontFaceEnumerator g_faceEnumerator = nullptr;
FontFaceList g_faces;
int g_loadingFlag = 0;
char g_programName[kProgramNameMax + 1] = {};
std::int16_t g_startupWord = 0;
const char* g_profileFileName = nullptr;
std::int16_t g_screenWidth = 0;
std::int16_t g_screenHeight = 0;
std::vector<void*> g_blocks;

// The string resource's text, or "" when it is missing.
std::string Key(int id) {
    char text[128];
    return ResStringLoad(id, "", text, sizeof text) > 0 ? std::string(text) : std::string();
}

// A flag of the profile: 1 only for exactly 1 (a missing key gives its default).
std::int32_t ProfileFlag(const char* section, int keyId, int defaultValue, std::int32_t current) {
    const std::string key = Key(keyId);
    // Without the key's name the profile is not read and the record's present value stays; the
    // default applies only when the name is known. A stored 2 gives 0.
    if (key.empty()) return current;
    return IniReadInt(AppGet().profilePath, section, key.c_str(), defaultValue) == 1 ? 1 : 0;
}

int AddFace(const char* name, std::uint8_t charSet, std::uint8_t pitchAndFamily) {
    // The answer 0 tells the enumerator to stop, and it comes with the last face that fits: with
    // nine stored, the tenth call fills slot 9, raises the count to 10 and answers 0. A further
    // call stores nothing. Names are cut to 31 characters.
    if (g_faces.count >= kFontFaceSlots) return 0;
    FontFaceEntry& entry = g_faces.faces[g_faces.count++];
    std::snprintf(entry.name, sizeof entry.name, "%s", name ? name : "");
    entry.charSet = charSet;
    entry.pitchAndFamily = pitchAndFamily;
    return g_faces.count < kFontFaceSlots ? 1 : 0;
}

}  // namespace

// ---- The record
// --------------------------------------------------------------------------------------------

WindowPreferences& AppWindowPreferences() {
    // Writing through this reference bypasses the setters, so neither the scroll bar hook nor the
    // text buffers follow such a change.
    return g_prefs;
}

StartupTexts& StartupTextsGet() {
    return g_texts;
}

void WindowPreferencesLoad(WindowPreferences* record) {
    if (!record) return;
    const std::string section = Key(kStringPrefsSection);
    if (section.empty()) return;
    const char* s = section.c_str();
    record->mainFrameMaximised = ProfileFlag(s, kStringKeyMainFrameMaximised, 1, record->mainFrameMaximised);
    record->sessionFrameMaximised =
        ProfileFlag(s, kStringKeySessionFrameMaximised, 1, record->sessionFrameMaximised);
    record->thirdWindowFlag = ProfileFlag(s, kStringKeyThirdWindowFlag, 0, record->thirdWindowFlag);
    record->scrollBars = ProfileFlag(s, kStringKeyScrollBars, 1, record->scrollBars);
    // The first text from buffer A (the fixed default when it is empty).
    const std::string first = g_texts.bufferA;
    // The application's own record goes through the setter so that buffer A follows, an empty one
    // becoming kFirstTextDefault. Another record takes the text alone and leaves the shared state
    // as it was.
    if (record == &g_prefs) {
        FirstTextSet(first.c_str());
    } else {
        record->firstText = first.empty() ? kFirstTextDefault : first;
    }
    // The console history: values outside 25..2048 are passed over by the setter.
    const std::string history = Key(kStringKeyConsoleHistory);
    // The line count is not a field of the record: it goes to the console whichever record is
    // being loaded.
    if (!history.empty())
        ConsoleHistoryLinesSet(
            IniReadInt(AppGet().profilePath, s, history.c_str(), kConsoleHistoryPreferenceDefault));
    record->profileColours = ProfileFlag(s, kStringKeyProfileColours, 0, record->profileColours);
    const std::string second = g_texts.bufferB;
    if (record == &g_prefs) {
        SecondTextSet(second.c_str());
    } else {
        record->secondText = second;
    }
}

int MainFrameMaximisedSet(int value) {
    const int old = g_prefs.mainFrameMaximised;
    g_prefs.mainFrameMaximised = value;
    return old;
}

int SessionFrameMaximisedSet(int value) {
    const int old = g_prefs.sessionFrameMaximised;
    g_prefs.sessionFrameMaximised = value;
    return old;
}

int ThirdWindowFlagSet(int value) {
    const int old = g_prefs.thirdWindowFlag;
    g_prefs.thirdWindowFlag = value;
    return old;
}

int ScrollBarsGet() {
    return g_prefs.scrollBars;
}

int ScrollBarsSet(int value) {
    const int old = g_prefs.scrollBars;
    g_prefs.scrollBars = value;
    // The value is stored first, so a hook that calls ScrollBarsGet sees the new one. Outside
    // session state 2 the value is only kept. The hook also runs when the value has not changed.
    if (AppSessionState() == 2 && g_scrollBarsShow) g_scrollBarsShow(value);
    return old;
}

int ProfileColoursSet(int value) {
    const int old = g_prefs.profileColours;
    g_prefs.profileColours = value;
    return old;
}

int MainFrameMaximisedGet() {
    return g_prefs.mainFrameMaximised;
}

int SessionFrameMaximisedGet() {
    return g_prefs.sessionFrameMaximised;
}

std::string FirstTextSet(const char* text) {
    std::string old = g_prefs.firstText;
    // Null and empty both become the default. Buffer A then copies the settled text, not the
    // argument, so a later load of the application's record finds the same text again.
    g_prefs.firstText = text && *text ? text : kFirstTextDefault;
    g_texts.bufferA = g_prefs.firstText;
    return old;
}

std::string SecondTextSet(const char* text) {
    std::string old = g_prefs.secondText;
    // Unlike the first text, an empty second text is kept as empty; null is stored the same way.
    g_prefs.secondText = text ? text : "";
    g_texts.bufferB = g_prefs.secondText;
    return old;
}

ScrollBarsShowFn ScrollBarsShowHookSet(ScrollBarsShowFn hook) {
    const ScrollBarsShowFn old = g_scrollBarsShow;
    g_scrollBarsShow = hook;
    return old;
}

// ---- Start-up
// ----------------------------------------------------------------------------------------------

PreferencesBlock AppPreferencesBlock() {
    // The settings of the block are the session's preferences; the screen rectangle is kept beside them.
    return PreferencesBlock{g_screenRect, SessionPreferences()};
}

// PreferencesStartupInit copies this block's settings over the session's near its end, so a change
// made here by the loader or the settings step survives, while one made only in the session's
// preferences is replaced.
PreferencesBlock& SavedPreferencesBlock() {
    return g_savedBlock;
}

PreferencesStartupServices PreferencesStartupServicesSet(const PreferencesStartupServices& services) {
    const PreferencesStartupServices previous = g_startup;
    g_startup = services;
    return previous;
}

int& PreferencesLoadingFlag() {
    return g_loadingFlag;
}

const char* ProgramNameText() {
    return g_programName;
}

std::int16_t& StartupWord() {
    return g_startupWord;
}

// Null until PreferencesStartupInit has reached its sixth step; afterwards it points at the
// application's own profile path, not at a copy.
const char* ProfileFileName() {
    return g_profileFileName;
}

std::int16_t ScreenWidthWord() {
    return g_screenWidth;
}

std::int16_t ScreenHeightWord() {
    return g_screenHeight;
}

void PreferencesStartupInit() {
    // 1. The program's name.
    ResStringLoad(kStringProgramName, "Drafter", g_programName, sizeof g_programName);
    g_startupWord = 0;
    // 2. The default block: the screen, and the settings as start-up has built them so far.
    int cx = 0, cy = 0;
    ProfileScreenSize(&cx, &cy);
    g_savedBlock.screen = RectI{0, 0, cx, cy};
    // Must be taken before the loader runs, because step 8 restores the session's settings from
    // it.
    g_savedBlock.fields = SessionPreferences();
    g_screenRect = g_savedBlock.screen;
    // 3.
    if (g_startup.loader) g_startup.loader(kPreferenceItemsAll, 4);
    // 4. The screen size words from the application's rectangle.
    g_screenWidth = static_cast<std::int16_t>(g_screenRect.right - g_screenRect.left);
    // The rectangle starts at 0, 0, so a 1920 x 1080 screen gives the words 1920 and 1080. They
    // are set before the settings step, which can therefore read them.
    g_screenHeight = static_cast<std::int16_t>(g_screenRect.bottom - g_screenRect.top);
    AppGet().screenWidth = g_screenWidth;
    AppGet().screenHeight = g_screenHeight;
    // 5.
    if (g_startup.settingsStep) g_startup.settingsStep(0);
    // The flag is cleared before each pass, so another pass follows only if the flag is set to 1
    // again during the call. Clearing it afterwards would lose that request.
    while (g_loadingFlag == 1 && g_startup.loader) {
        g_loadingFlag = 0;
        g_startup.loader(kPreferenceItemsAll, 2);
    }
    g_loadingFlag = 0;
    // 6.
    g_profileFileName = AppGet().profilePath;
    // 7. The accelerators-suspended flag.
    const std::string key = Key(kStringKeyAcceleratorsSuspended);
    // Without the key's name the flag keeps its value; with the name but no entry in the profile
    // it becomes 0.
    if (!key.empty())
        FrameViewStateGet().acceleratorsSuspended =
            IniReadInt(AppGet().profilePath, kAppSettingsSection, key.c_str(), 0);
    // 8. The settings of the saved copy back (the screen rectangle stays as loaded).
    SessionPreferences() = g_savedBlock.fields;
    // 9. The start-up texts that were set: the temporary directory, the log file, the menu file.
    char* const fields[3] = {SessionPreferences().tempDirectory, SessionPreferences().logFile,
                             SessionPreferences().menuFile};
    // This has to follow the restore in step 8, which would otherwise overwrite these fields. The
    // separate textSet marks let an empty text count as given: it clears its field, while an unset
    // one leaves the field alone.
    for (int i = 0; i < 3; ++i)
        if (g_texts.textSet[i]) std::snprintf(fields[i], kPreferenceTextMax, "%s", g_texts.texts[i].c_str());
}

// ---- Font faces
// --------------------------------------------------------------------------------------------

FontFaceList& FontFacesGet() {
    return g_faces;
}

FontFaceEnumerator FontFaceEnumeratorSet(FontFaceEnumerator enumerator) {
    const FontFaceEnumerator old = g_faceEnumerator;
    g_faceEnumerator = enumerator;
    return old;
}

void FontFacesCollect(void* window) {
    // Only the counts are reset, so entries at or beyond them can still hold faces of an earlier
    // collection and must not be read. Without an enumerator the list ends up empty.
    g_faces.count = 0;
    g_faces.descriptionCount = 0;
    if (g_faceEnumerator) g_faceEnumerator(window, &AddFace);
}

// ---- Screen menu, driver and small services
// ----------------------------------------------------------------

int ScreenMenuLineFindIn(const std::vector<std::string>& lines, const char* text, int n) {
    // With n at 0 each line matches: the first blank line is answered as exact, otherwise the
    // first line of all, and -1 only when there are no lines.
    if (!text) n = 0;
    int prefix = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& whole = lines[i];
        const std::size_t begin = whole.find_first_not_of(' ');
        const std::size_t end = whole.find_last_not_of(' ');
        const std::string line =
            begin == std::string::npos ? std::string() : whole.substr(begin, end - begin + 1);
        const int m = static_cast<int>(line.size());
        bool match = n == 0;
        // A line shorter than the text cannot match, and this test also keeps the index k inside
        // the trimmed line below.
        if (!match && m >= n) {
            match = true;
            for (int k = 0; k < n && match; ++k) {
                const int t = static_cast<unsigned char>(text[k]);
                // The pair is skipped without looking at the line's bytes. A lead byte that is the
                // last of the n characters has no partner and is compared like a single character.
                if (CharIsLeadByte(t) && k + 1 < n) {
                    ++k;  // a double-byte pair of T is passed over
                    continue;
                }
                if (CharIsWildcard(t)) continue;
                match = CharToUpper(t) ==
                        CharToUpper(static_cast<unsigned char>(line[static_cast<std::size_t>(k)]));
            }
        }
        if (!match) continue;
        // An exact line wins even after an earlier prefix match: for "LI" with n = 2, the lines
        // "LINE" and " li " first give prefix 0, then the trimmed "li" has length 2 and 1 is
        // answered.
        if (m == n) return static_cast<int>(i);
        if (prefix < 0) prefix = static_cast<int>(i);
    }
    return prefix;
}

int ScreenMenuLineFind(const char* text, int n) {
    if (!AppGet().sessionDocument || ScreenMenuStateCurrent().disabled != 0) return -1;
    const ScreenMenuSection* page = ScreenMenuPageCurrent();
    if (!page) return -1;
    std::vector<std::string> lines;
    // A missing item still adds an empty line, so the index found is also the item's index on the
    // page.
    for (const auto& item : page->items) lines.push_back(item ? item->firstText : std::string());
    return ScreenMenuLineFindIn(lines, text, n);
}

std::vector<void*>& AppBlockTable() {
    return g_blocks;
}

void BlockTableFree() {
    // The table owns its blocks, so each may be listed only once. Clearing it afterwards makes a
    // second call harmless.
    for (void* block : g_blocks) MemFree(block);
    g_blocks.clear();
}

void WindowPrefsReset() {
    g_prefs = WindowPreferences{};
    g_texts = StartupTexts{};
    g_savedBlock = PreferencesBlock{};
    g_screenRect = RectI{};
    // The loader and the settings step are dropped too and must be installed again before the next
    // PreferencesStartupInit that needs them.
    g_startup = PreferencesStartupServices{};
    g_scrollBarsShow = nullptr;
    g_faceEnumerator = nullptr;
    g_faces = FontFaceList{};
    g_loadingFlag = 0;
    g_startupWord = 0;
    g_profileFileName = nullptr;
    BlockTableFree();
}

}  // namespace drafter
