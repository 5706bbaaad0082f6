// Keyword matching and input messages.
//
// A keyword list is a text of blank-separated keywords, numbered from 1. An underscore splits the local
// words from the language-neutral ones: an answer that begins with an underscore is matched, without it,
// against the part after the underscore. In a keyword, lower-case letters and minus signs before any
// capital or digit are a prefix; capitals mark the shortest abbreviation ("LTscale" accepts "LT", "LTS",
// ...); "Word,abbr" gives the abbreviation explicitly. A keyword whose prefix is kHiddenKeywordMarker is
// never matched.
//
//     InputReadLine(0);
//     switch (InputMatchKeyword("Yes No Maybe", 1)) { ... }  // 0: no keyword matched
#pragma once

namespace drafter {

// Modes of InputMatchKeyword.
constexpr int kMatchListCandidates = 1;  // ask which one when the answer is ambiguous
constexpr int kMatchAcceptText = 2;      // the same, and the clarifying read accepts any text
constexpr int kMatchNoScriptCheck = 4;   // skip the script keyword check
constexpr int kMatchNameInput = 5;

constexpr const char* kHiddenKeywordMarker = "--";
constexpr int kKeywordProperMax = 29;  // characters of a keyword proper
constexpr int kCandidateListMax = 70;  // characters of the clarifying list

// Message groups.
constexpr int kInputMessageGroup = 179;
constexpr int kKeywordMessageGroup = 180;

// Request flags of the clarifying read.
constexpr int kClarifyReadFlags = 0x2000000;
constexpr int kClarifyReadTextFlag = 0x400;

// Matches the command-line buffer against list: the keyword's number from 1, or 0.
int InputMatchKeyword(const char* list, int mode);
// Prints the generic invalid-input text when text is pending.
void InputReportInvalid();
// Reports invalid input: text (the generic text when null, nothing when empty), then the beep; reprompt
// shows the last prompt again. Nothing in continuation mode.
void InputPrintMessage(const char* text, int reprompt);
// 1 when a break is requested, 0 while a script or macro feeds the input, else 1.
int InputIsInteractive();
// 1 when the input comes from the editor's own line.
int InputSourceIsEditor();

}  // namespace drafter
