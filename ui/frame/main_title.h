// The main window's title: the program's title text, then the document title when there is one, then the
// text of the display mode word when it has one, joined by kTitleSeparator. The document title is kept
// here (callers set it); while it is empty, once the session has started (a session document exists), the
// session document's title the caller gives stands for it, or string 284 when that is empty too.
//
//     MainTitleStateGet().modeWord = 9;
//     MainWindowTitleCompose("plan.dfd", 0, "");   // "Drafter - plan.dfd - Display mode 9"
#pragma once

#include <string>

namespace drafter {

inline constexpr const char* kTitleSeparator = " - ";
// String resources of the title (group 900), each with its built-in default.
inline constexpr int kStringUntitledDocument = 284;
inline constexpr int kStringTitleMode5 = 8510;
inline constexpr int kStringTitleMode9 = 8511;
inline constexpr int kStringTitleMode17 = 8512;
inline constexpr int kStringTitleMode6 = 8513;
inline constexpr int kStringTitleMode10 = 8514;
inline constexpr int kStringTitleMode18 = 8515;

struct MainTitleState {
    std::string documentTitle;  // the stored document title ("" none)
    int modeWord = 0;           // the display's title mode word: 5, 6, 9, 10, 17, 18 have texts
};
MainTitleState& MainTitleStateGet();

// The text of a title mode word, "" for a word without one.
std::string MainTitleModeText(int modeWord);
// With reset the stored document title is emptied first; a non-null text becomes it; then the title.
std::string MainWindowTitleCompose(const char* text, int reset, const char* sessionTitle);

}  // namespace drafter
