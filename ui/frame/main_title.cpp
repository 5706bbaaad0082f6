// The main window's title (main_title.h).
#include "ui/frame/main_title.h"

#include "app/application.h"
#include "ui/framework/command_text.h"

namespace drafter {

namespace {

// Builds the main window's title from one shared state, which callers reach by reference and which
// the compose call both updates and reads. The texts are looked up again on each compose, so a
// changed mode word shows only in the next title composed.
MainTitleState g_title;

struct TitleString {
    int modeWord;
    int id;
    const char* fallback;
};
const TitleString kModeTexts[] = {
    {5, kStringTitleMode5, "Display mode 5"},    {6, kStringTitleMode6, "Display mode 6"},
    {9, kStringTitleMode9, "Display mode 9"},    {10, kStringTitleMode10, "Display mode 10"},
    {17, kStringTitleMode17, "Display mode 17"}, {18, kStringTitleMode18, "Display mode 18"},
};

std::string Resource(int id, const char* fallback) {
    char text[256];
    (void)ResStringLoad(id, fallback, text, sizeof text);
    return text;
}

}  // namespace

MainTitleState& MainTitleStateGet() {
    return g_title;
}

std::string MainTitleModeText(int modeWord) {
    for (const TitleString& mode : kModeTexts)
        if (mode.modeWord == modeWord) return Resource(mode.id, mode.fallback);
    return std::string();
}

std::string MainWindowTitleCompose(const char* text, int reset, const char* sessionTitle) {
    if (reset) g_title.documentTitle.clear();
    if (text) g_title.documentTitle = text;
    std::string title = Resource(kStringProgramName, "Drafter");
    std::string document = g_title.documentTitle;
    if (document.empty() && AppGet().sessionDocument) {
        document = sessionTitle ? sessionTitle : "";
        if (document.empty()) document = Resource(kStringUntitledDocument, "Untitled");
    }
    if (!document.empty()) title += kTitleSeparator + document;
    const std::string mode = MainTitleModeText(g_title.modeWord);
    // A mode word such as 7 has no row in the table, so neither a text nor its separator is added.
    if (!mode.empty()) title += kTitleSeparator + mode;
    return title;
}

}  // namespace drafter
