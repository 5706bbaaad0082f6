/*
 * Asks for one answer at the console and sorts it into a number, a keyword index, empty input or a
 * cancel. UndoInputGetInteger and UndoInputGetKeyword print the prompt, read a line into a local
 * buffer and hand it to UndoInputParse, which does the sorting and touches no stream.
 * UndoInputAskYesNo builds on the keyword reader, and UndoInputConsoleHooks packs the three
 * readers as function pointers.
 */
#include "input/undo_input.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/console.h"
#include "foundation/stream.h"

namespace drafter {

namespace undo_input_detail {

constexpr int kLineSize = 256;

void PrintText(const char* text) {
    for (const char* p = text; *p; ++p) ConsolePutChar(static_cast<unsigned char>(*p));
}

// Reads one line without its end → false at the end of input.
bool ReadLine(char* line) {
    PagedFile* in = StreamTableSlot(kStreamStdinSlot);
    if (!in || !StreamGetLine(line, kLineSize, in)) return false;
    // strcspn stops at the first CR or LF, or at the terminator when there is none, so a last line
    // without a line end stays whole.
    line[std::strcspn(line, "\r\n")] = '\0';
    return true;
}

// The 1-based index of the first keyword the word is a prefix of, or 0.
int KeywordIndex(const char* word, std::size_t length, const char* keywords) {
    int index = 0;
    const char* p = keywords;
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        ++index;
        const auto size = static_cast<std::size_t>(p - start);
        // A word longer than the keyword cannot be its prefix. With "Yes No", "n" gives 2 and
        // "yess" gives 0.
        if (length > size) continue;
        bool match = true;
        for (std::size_t i = 0; i < length && match; ++i)
            match = std::tolower(static_cast<unsigned char>(word[i])) ==
                    std::tolower(static_cast<unsigned char>(start[i]));
        if (match) return index;
    }
    return 0;
}

}  // namespace undo_input_detail

using namespace undo_input_detail;

UndoInputAnswer UndoInputParse(const char* line, const char* keywords, int low, int high) {
    UndoInputAnswer answer;
    while (*line == ' ' || *line == '\t') ++line;
    std::size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t')) --length;
    if (length == 0) return answer;
    if (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-' || line[0] == '+') {
        char* end = nullptr;
        const long value = std::strtol(line, &end, 10);
        // The number must reach exactly to the trimmed end: "12 " is taken, "12a" is a cancel. The
        // range is tested before the cast to int.
        if (static_cast<std::size_t>(end - line) == length && value >= low && value <= high) {
            answer.kind = kUndoInputNumber;
            answer.value = static_cast<int>(value);
            return answer;
        }
        answer.kind = kUndoInputCancel;
        return answer;
    }
    const int index = keywords ? KeywordIndex(line, length, keywords) : 0;
    answer.kind = index ? kUndoInputKeyword : kUndoInputCancel;
    answer.value = index;
    return answer;
}

UndoInputAnswer UndoInputGetInteger(const char* prompt, const char* keywords, int low, int high) {
    PrintText(prompt);
    char line[kLineSize];
    if (!ReadLine(line)) return UndoInputAnswer{kUndoInputCancel, 0};
    return UndoInputParse(line, keywords, low, high);
}

UndoInputAnswer UndoInputGetKeyword(const char* prompt, const char* keywords) {
    PrintText(prompt);
    char line[kLineSize];
    if (!ReadLine(line)) return UndoInputAnswer{kUndoInputCancel, 0};
    // The range 1 to 0 holds no number, so typed digits come back as a cancel.
    UndoInputAnswer answer = UndoInputParse(line, keywords, 1, 0);
    if (answer.kind == kUndoInputNumber) answer.kind = kUndoInputCancel;
    return answer;
}

int UndoInputAskYesNo(const char* prompt, int defaultYes) {
    const UndoInputAnswer answer = UndoInputGetKeyword(prompt, "Yes No");
    if (answer.kind == kUndoInputNone) return defaultYes ? 1 : 0;
    // "No", a cancel and the end of input give 0; the default counts for blank input alone.
    return answer.kind == kUndoInputKeyword && answer.value == 1 ? 1 : 0;
}

UndoInputHooks UndoInputConsoleHooks() {
    UndoInputHooks hooks;
    hooks.getInteger = &UndoInputGetInteger;
    hooks.getKeyword = &UndoInputGetKeyword;
    hooks.askYesNo = &UndoInputAskYesNo;
    return hooks;
}

}  // namespace drafter
