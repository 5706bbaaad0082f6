// Keyword matching and input messages.
#include "input/keywords.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/fixed_names.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/request_loop.h"

namespace drafter {

namespace {

// Items of groups 179 and 180.
constexpr int kMsgInvalidInput = 25;
constexpr int kMsgCandidateSeparator = 59;
constexpr int kMsgMarkedKeyword = 60;
constexpr int kMsgMarkedKeywordNote = 61;
constexpr int kMsgWhichOne = 62;
constexpr int kMsgTooMany = 63;
constexpr int kMsgEmptyAnswer = 64;
constexpr int kMsgClarifyTail = 65;
constexpr int kMsgScriptLocalKeyword = 80;
constexpr int kMsgScriptAnswer = 81;

std::string Text180(int item, const char* fallback) {
    return MsgTextOr(kKeywordMessageGroup, item, fallback);
}

// Marks the optional letters of a keyword as it is written in a list. The minus counts with them,
// so it can stand in a prefix or end an abbreviation.
bool IsLowerOrMinus(int c) {
    return c == '-' || CharIsLower(c);
}

// The cast to unsigned char keeps characters above 127 from reaching the case conversion as
// negative numbers.
std::string Upper(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(CharToUpper(static_cast<unsigned char>(c)));
    return out;
}

// Agreement over n characters, as strncmp counts it: a text that ends before n agrees only with a text
// that ends at the same place.
bool Agree(const std::string& a, const std::string& b, std::size_t n) {
    // The count may exceed both lengths, because strncmp stops at the terminating zero. "LA" and
    // "L" over 2 characters differ, while "LA" and "LAYER" over 2 agree.
    return std::strncmp(a.c_str(), b.c_str(), n) == 0;
}

// One keyword of a list, parsed.
struct Keyword {
    std::string prefix;  // as written
    std::string proper;  // as written, at most kKeywordProperMax characters
    // How many leading characters of proper an answer must give at least. "LAyer" has 2, so "L" is
    // too short and "LA" is enough.
    std::size_t abbreviation = 0;
    bool hidden = false;
    std::string Full() const { return prefix + proper; }
};

// Takes a keyword apart in one of two notations: "word,abbreviation", or a single word whose
// capitals are the abbreviation. Both "eXit,X" and "eXit" give prefix "e", proper "Xit" and
// abbreviation 1.
Keyword ParseKeyword(const std::string& token, bool answerEmpty) {
    Keyword k;
    const std::size_t comma = token.find(',');
    if (comma != std::string::npos) {
        const std::string word = token.substr(0, comma);
        const std::string abbreviation = token.substr(comma + 1);
        k.proper = word;
        k.abbreviation = abbreviation.size();
        // Only an abbreviation that starts with another letter than the word needs the cut. With
        // the same first letter, as in "LType,LT", the prefix stays empty and the whole word is
        // matched.
        if (!abbreviation.empty() && !word.empty() &&
            CharToUpper(static_cast<unsigned char>(abbreviation[0])) !=
                CharToUpper(static_cast<unsigned char>(word[0]))) {
            // The keyword is cut where its abbreviation stands.
            const std::size_t at = Upper(word).find(Upper(abbreviation));
            if (at != std::string::npos) {
                k.prefix = word.substr(0, at);
                k.proper = word.substr(at);
            }
        }
    } else {
        std::size_t i = 0;
        // For an empty answer the leading small letters stay in proper. A token such as "none"
        // then has abbreviation 0, which an empty answer meets, so it acts as the keyword for just
        // pressing Enter.
        if (!answerEmpty) {
            while (i < token.size() && IsLowerOrMinus(static_cast<unsigned char>(token[i]))) ++i;
        }
        k.prefix = token.substr(0, i);
        k.proper = token.substr(i);
        std::size_t n = 0;
        while (n < k.proper.size() && !IsLowerOrMinus(static_cast<unsigned char>(k.proper[n]))) ++n;
        k.abbreviation = n;
    }
    if (k.proper.size() > static_cast<std::size_t>(kKeywordProperMax)) k.proper.resize(kKeywordProperMax);
    // A hidden keyword is never matched or listed, but it stays in the vector and so keeps its
    // place in the numbering.
    k.hidden = k.prefix == kHiddenKeywordMarker;
    return k;
}

// The position in the result gives the keyword's number, so order matters. Runs of spaces and a
// trailing space add no entry. The explicit length lets the caller pass the part before the
// underscore without copying it.
std::vector<Keyword> ParseList(const char* list, std::size_t length, bool answerEmpty) {
    std::vector<Keyword> keywords;
    std::size_t i = 0;
    while (i < length) {
        while (i < length && list[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < length && list[i] != ' ') ++i;
        if (i > start) keywords.push_back(ParseKeyword(std::string(list + start, i - start), answerEmpty));
    }
    return keywords;
}

bool InputFromScript() {
    const InputState& s = InputStateGet();
    return (s.inputSource & (kSourceScript | kSourceMacro)) != 0 || s.scriptMode != 0;
}

// These two names are let through the script check in either case of letters, since they are
// values and not keywords of the local language.
bool IsByName(const char* text) {
    return std::strcmp(Upper(text).c_str(), kLinetypeByBlockName) == 0 ||
           std::strcmp(Upper(text).c_str(), kLinetypeByLayerName) == 0;
}

// Matches answer against the keywords: the number, or 0 with the candidates of an ambiguous answer.
int MatchAnswer(const char* list, const std::string& rawAnswer, int mode,
                std::vector<std::string>* candidates, std::string* candidateText, bool* tooLong) {
    // The language-neutral part answers an answer that begins with an underscore.
    const bool neutral = !rawAnswer.empty() && rawAnswer[0] == '_';
    const std::string answer = Upper(neutral ? rawAnswer.substr(1) : rawAnswer);
    // In "Ja Nein _Yes No" the answer "nein" is looked up in the first part and "_no" in the
    // second, and both give 2. The two parts must therefore list their keywords in the same order.
    // Without an underscore in the list, either kind of answer searches all of it.
    const char* underscore = std::strchr(list, '_');
    const char* part = list;
    std::size_t partLength = std::strlen(list);
    if (underscore) {
        if (neutral) {
            part = underscore + 1;
            partLength = std::strlen(part);
        } else {
            partLength = static_cast<std::size_t>(underscore - list);
        }
    }
    const std::vector<Keyword> keywords = ParseList(part, partLength, answer.empty());
    const std::string separator = Text180(kMsgCandidateSeparator, ", ");
    // Compared with the keyword as written, including its case, so the note is added only when the
    // list spells the word exactly as this message item does.
    const std::string marked = Text180(kMsgMarkedKeyword, "Undo");
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        const Keyword& k = keywords[i];
        if (k.hidden) continue;
        const std::string proper = Upper(k.proper);
        // The longer of the two lengths makes the answer reach the abbreviation and also agree in
        // all it has. For "LAyer", "L" fails, "LA" and "LAY" match, and "LAYERS" fails. The first
        // keyword that agrees wins, even if a later one would too.
        if (Agree(proper, answer, std::max(k.abbreviation, answer.size()))) return static_cast<int>(i + 1);
        if (!k.prefix.empty()) {
            const std::string full = Upper(k.Full());
            // The answer must cover at least the whole prefix. "E" is long enough for "eXit", but
            // a word all in small letters must be typed in full.
            const std::size_t over = std::max(k.prefix.size(), answer.size());
            if (Agree(full, answer, over)) {
                // The count includes the keyword itself, so 1 means unique. With "eXit" and
                // "eDit", "E" counts 2 and is refused here, while "EX" counts 1.
                int agreeing = 0;
                for (const Keyword& other : keywords)
                    agreeing += Agree(Upper(other.Full()), full, over) ? 1 : 0;
                if (agreeing == 1) return static_cast<int>(i + 1);
            }
        }
        if ((mode & (kMatchListCandidates | kMatchAcceptText)) && Agree(proper, answer, answer.size())) {
            std::string entry = k.Full();
            if (entry == marked) entry += Text180(kMsgMarkedKeywordNote, " (the last step)");
            std::string grown = candidateText->empty() ? entry : *candidateText + separator + entry;
            if (grown.size() < static_cast<std::size_t>(kCandidateListMax))
                *candidateText = grown;
            else
                *tooLong = true;
            // Recorded even when the text had no room for it, because the caller judges ambiguity
            // by the number of candidates.
            candidates->push_back(k.Full());
        }
    }
    return 0;
}

}  // namespace

// Returns the keyword's number counted from 1, or 0 for a cancel, a refused script answer or no
// match. Only a match clears inputPending, and InputReportInvalid relies on it still being set
// after a failure.
int InputMatchKeyword(const char* list, int mode) {
    InputState& s = InputStateGet();
    if (InputWasCancelled() || !list) return 0;
    // Only lines that begin with a letter are refused, so "_Yes", numbers and empty lines pass.
    if (!(mode & kMatchNoScriptCheck) && s.scriptKeywordCheck && InputFromScript() &&
        CharIsLetter(static_cast<unsigned char>(s.line[0])) && !IsByName(s.line)) {
        // Scripts answer in the language-neutral words.
        MessagePrint(MsgTextOr(kKeywordMessageGroup, kMsgScriptLocalKeyword,
                               "A script answered with a keyword of the local language; scripts use the "
                               "words that begin with \"_\".\n"));
        // The message item is used as a format with the answer as its one string, so any
        // replacement text must keep exactly one %s.
        ConsolePrint(MsgTextOr(kKeywordMessageGroup, kMsgScriptAnswer, "The answer was \"%s\".\n"), s.line);
        return 0;
    }
    std::string answer = s.line;
    for (;;) {
        std::vector<std::string> candidates;
        std::string candidateText;
        bool tooLong = false;
        const int number = MatchAnswer(list, answer, mode, &candidates, &candidateText, &tooLong);
        if (number > 0) {
            s.inputPending = 0;
            return number;
        }
        // A single candidate is not taken: "L" for a lone "LAyer" is still too short. Without one
        // of the two listing modes there are no candidates, so the question is never asked.
        if (candidates.size() < 2) return 0;

        // Ambiguous: ask which one is meant.
        const std::string prompt =
            Text180(kMsgWhichOne, "Which one is meant: ") +
            (tooLong ? Text180(kMsgTooMany, "(too many words to list)") : candidateText) +
            Text180(kMsgClarifyTail, "? ");
        const int flags = kClarifyReadFlags | ((mode & kMatchAcceptText) ? kClarifyReadTextFlag : 0);
        for (;;) {
            PromptShow(prompt.c_str(), 0);
            // Suspended before the read, so that the script's next characters are not taken as the
            // reply.
            if (InputScriptIsRunning()) InputScriptFileControl(kScriptSuspend);
            InputCommandEntry(flags);
            if (InputWasCancelled()) return 0;
            if (s.line[0] != '\0') break;
            MessagePrint(Text180(kMsgEmptyAnswer, "Please type one of the words.\n").c_str());
        }
        // The reply is matched against the whole list again, not just the candidates, and may
        // itself be ambiguous and lead to another question.
        answer = s.line;
    }
}

void InputReportInvalid() {
    if (InputStateGet().inputPending)
        MessagePrint(MsgTextOr(kInputMessageGroup, kMsgInvalidInput, "Invalid input.\n"));
}

// A null text prints the standard message, while an empty one prints nothing but still drops
// type-ahead and beeps. In continuation mode nothing happens at all.
void InputPrintMessage(const char* text, int reprompt) {
    InputState& s = InputStateGet();
    if (s.continuationMode) return;
    InputDragImageClear();
    // Done before the cancel test, so a running script is suspended even when the message itself
    // is dropped.
    if (InputScriptIsRunning()) InputScriptFileControl(kScriptSuspend);
    if (InputWasCancelled()) return;
    if (!text) text = MsgTextOr(kInputMessageGroup, kMsgInvalidInput, "Invalid input.\n");
    if (*text) MessagePrint(text);
    if (!s.keepTypeahead) InputFlushTypeahead();
    if (s.interpreterCommandMode && InputGet(kInputGetMessageShown) < 0) {
        // The interpreter side is gone: the input is the editor's again.
        s.interpreterCommandMode = 0;
    }
    InputBeep();
    if (reprompt) PromptShow(s.lastPrompt, 0);
}

int InputIsInteractive() {
    const InputState& s = InputStateGet();
    if (s.breakRequested) return 1;
    // Unlike InputFromScript, a macro whose input is marked as typed counts as interactive here. A
    // requested break has already answered 1, whatever the source.
    const bool fed = (s.inputSource & kSourceScript) ||
                     ((s.inputSource & kSourceMacro) && !(s.inputSource & kSourceMacroTyped)) || s.scriptMode;
    return fed ? 0 : 1;
}

int InputSourceIsEditor() {
    InputState& s = InputStateGet();
    if (s.breakRequested) return 1;
    if (s.inputSource & kSourceEditor) return 0;
    if (!s.interpreterCommandMode) return 1;
    // A negative answer ends interpreter command mode, so later calls return 1 without asking
    // again, as long as the mode stays off and the source bit is clear.
    if (InputGet(kInputGetSourceQuery) >= 0) return 0;
    s.interpreterCommandMode = 0;
    return 1;
}

}  // namespace drafter
