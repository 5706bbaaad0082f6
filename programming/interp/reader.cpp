// The reader, its input text and the load stack of program files.
#include "programming/interp/reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "programming/interp/eval.h"
#include "programming/interp/fixed_names.h"
#include "programming/interp/print.h"

namespace drafter::interp {
namespace {

// One open program file, owned by the load stack and closed by LoadClose when popped. The reading
// functions all draw characters through GetChar, which takes the top load if there is one and the
// input text otherwise. Each load keeps its own read-ahead character, so a file interrupted by a
// nested load goes on exactly where it stopped.
struct LoadEntry {
    std::FILE* file = nullptr;
    // -2 is used because -1 already means the end of the source.
    int ahead = -2;  // one character read ahead, -2 for none
    bool interruptedAtEnd = false;
};

struct Input {
    std::string text;  // the input text's copy
    std::size_t position = 0;
    bool hasText = false;
    bool atEnd = true;
    std::vector<LoadEntry> loads;
};

Input& In() {
    static Input input;
    return input;
}

// The next character of the current source, -1 at its end.
int GetChar() {
    Input& in = In();
    // The end of a load answers -1 and does not fall through to the source below; that one is read
    // again only after InterpLoadPop.
    if (!in.loads.empty()) {
        LoadEntry& e = in.loads.back();
        if (e.ahead != -2) {
            const int c = e.ahead;
            e.ahead = -2;
            return c;
        }
        return TextFileGetChar(e.file);
    }
    if (!in.hasText || in.position >= in.text.size()) return -1;
    // The unsigned cast keeps byte 255 from looking like the end mark -1.
    return static_cast<unsigned char>(in.text[in.position++]);
}

// Takes back one character, which must be the last one read from the same source: for the input
// text only the position moves and c is not stored. The end mark is ignored, so callers may pass
// it without a test.
void UngetChar(int c) {
    if (c < 0) return;
    Input& in = In();
    if (!in.loads.empty()) {
        in.loads.back().ahead = c;
    } else if (in.position > 0) {
        --in.position;
    }
}

// The end of input counts as a delimiter, so a token may be the last thing in the source. A dot
// does not count, which keeps 1.5 in one token.
bool IsDelimiter(int c) {
    return c < 0 || c == '(' || c == ')' || c == '\'' || c == '"' || c == ';' || c == ' ' || c == '\t' ||
           c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Skips white space and comments → the first other character (or -1).
int SkipBlank() {
    for (;;) {
        int c = GetChar();
        if (c == ';') {
            while (c >= 0 && c != '\n') c = GetChar();
            // A comment cut off by the end of the source also comes here; the next GetChar answers
            // -1 again and that is returned.
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
        return c;
    }
}

[[noreturn]] void ReadError(int item) {
    InterpRaiseMessage(kMsgGroupEval, item);
}

Cell* ReadString() {
    std::string text;
    for (;;) {
        int c = GetChar();
        if (c < 0) ReadError(kMsgUnclosedString);
        if (c == '"') break;
        if (c == '\\') {
            c = GetChar();
            if (c < 0) ReadError(kMsgUnclosedString);
            switch (c) {
                case 'n':
                    c = '\n';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 'e':
                    c = 27;
                    break;
                default:
                    if (c >= '0' && c <= '7') {
                        int value = c - '0';
                        for (int i = 0; i < 2; ++i) {
                            const int d = GetChar();
                            // The end mark is below '0' and stops the digits too; the main loop
                            // then reports the unclosed string. Example: \101 gives 1, then 8,
                            // then 65, the letter A.
                            if (d < '0' || d > '7') {
                                UngetChar(d);
                                break;
                            }
                            value = value * 8 + (d - '0');
                        }
                        // Three digits can reach 511, so only the low byte is kept: \777 gives
                        // 255.
                        c = value & 0xFF;
                    }
                    break;
            }
        }
        if (c == 0) continue;  // a string cannot hold a zero byte
        text += static_cast<char>(c);
        // The limit for strings is 504 * 64 = 32256 characters, far above that for other tokens.
        if (text.size() > static_cast<std::size_t>(kTokenMax) * 64) ReadError(kMsgTokenTooLong);
    }
    return CellMakeString(text.c_str(), text.size());
}

// A number when the whole token is one, else null with *isNumber false.
Cell* ReadNumber(const std::string& token, bool* isNumber) {
    *isNumber = false;
    // The whole token is checked before any conversion. "1." and ".5" are reals, while "+", "1e"
    // and "1+" are not numbers and become symbols.
    const char* s = token.c_str();
    const char* p = s;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    bool integer = true;
    while (*p >= '0' && *p <= '9') {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        integer = false;
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            digits = true;
        }
    }
    if (!digits) return nullptr;
    if (*p == 'e' || *p == 'E') {
        integer = false;
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!(*p >= '0' && *p <= '9')) return nullptr;
        while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p) return nullptr;
    *isNumber = true;
    if (integer) {
        // strtoll sets errno on overflow but never clears it, so an old value would spoil the
        // test. 2147483647 stays an integer; 2147483648 falls through to the real below.
        errno = 0;
        const long long value = std::strtoll(s, nullptr, 10);
        if (errno == 0 && value >= INT32_MIN && value <= INT32_MAX)
            return CellMakeInteger(static_cast<std::int32_t>(value));
    }
    return CellMakeReal(std::strtod(s, nullptr));
}

Cell* ReadExpression(int c);

Cell* ReadList() {
    // The head in keep[0] reaches every cell linked so far, so tail needs no slot of its own while
    // further cells are made.
    ProtectFrame<2> keep;  // head, tail's last value
    Cell* tail = nullptr;
    for (;;) {
        if (InterpStackLow()) InterpRaiseMessage(kMsgGroupEval, kMsgTooDeep);
        int c = SkipBlank();
        if (c < 0) ReadError(kMsgUnclosedList);
        if (c == ')') return keep[0];
        if (c == '.') {
            // One character of lookahead tells a dotted tail from a token that starts with a dot:
            // (a . b) and (a .(b)) are dotted, (a .5) holds a real. A dot directly before a quote
            // mark goes on to ReadExpression, which reports a bad dot.
            const int next = GetChar();
            UngetChar(next);
            if (IsDelimiter(next) && next != '"' && next != '\'') {
                // A dotted tail: one expression, then the closing parenthesis.
                if (!tail) ReadError(kMsgBadDot);
                c = SkipBlank();
                if (c < 0) ReadError(kMsgUnclosedList);
                if (c == ')') ReadError(kMsgBadDot);
                Cell* rest = ReadExpression(c);
                // The tail is linked before anything else is read, so it is reachable from the
                // head at once.
                tail->second.cell = rest;
                c = SkipBlank();
                if (c < 0) ReadError(kMsgUnclosedList);
                if (c != ')') ReadError(kMsgBadDot);
                return keep[0];
            }
        }
        // The new value is held here while CellCons makes the cell that will link it.
        keep[1] = ReadExpression(c);
        Cell* link = CellCons(keep[1], nullptr);
        if (tail) {
            tail->second.cell = link;
        } else {
            keep[0] = link;
        }
        tail = link;
    }
}

// Here c is the first character, already read and neither blank nor the start of a comment.
// Recursion through lists and quotes is bounded by the stack check.
Cell* ReadExpression(int c) {
    if (InterpStackLow()) InterpRaiseMessage(kMsgGroupEval, kMsgTooDeep);
    if (c == '(') return ReadList();
    if (c == ')') ReadError(kMsgStrayClose);
    if (c == '"') return ReadString();
    if (c == '\'') {
        const int next = SkipBlank();
        if (next < 0) ReadError(kMsgUnclosedList);
        ProtectFrame<1> keep;
        // 'x is built from the inside out: first (x), then (QUOTE x), with the unfinished part
        // kept in the frame during each allocation.
        keep[0] = ReadExpression(next);
        keep[0] = CellCons(keep[0], nullptr);
        return CellCons(InterpInternName("QUOTE"), keep[0]);
    }
    std::string token;
    while (!IsDelimiter(c)) {
        token += static_cast<char>(c);
        if (token.size() > static_cast<std::size_t>(kTokenMax)) ReadError(kMsgTokenTooLong);
        c = GetChar();
    }
    // The delimiter goes back because it may matter to the caller, such as the ")" that closes the
    // list around this token.
    UngetChar(c);
    if (token == ".") ReadError(kMsgBadDot);
    bool isNumber = false;
    if (Cell* number = ReadNumber(token, &isNumber); isNumber) return number;
    return InterpIntern(token.data());
}

void LoadClose(LoadEntry& e) {
    if (e.file) std::fclose(e.file);
    e.file = nullptr;
}

}  // namespace

// The end is told by *atEnd, not by the result, because an expression such as NIL also reads as
// null.
Cell* InterpRead(bool* atEnd) {
    const int c = SkipBlank();
    if (c < 0) {
        *atEnd = true;
        return nullptr;
    }
    *atEnd = false;
    return ReadExpression(c);
}

void InterpSetInput(const char* text) {
    // Loads go first: GetChar would prefer them to the new text, and popping them rewrites atEnd,
    // which is set below.
    InterpLoadPopAll();
    Input& in = In();
    in.text.clear();
    in.position = 0;
    in.hasText = text != nullptr;
    in.atEnd = text == nullptr;
    if (text) in.text = text;
}

int InterpLoadFile(const char* name, bool quiet) {
    std::string copy = name;
    if (InterpStateMain().lowerCaseNames) {
        // Only the part after the last slash is lowered, so Lib/Foo.DFP becomes Lib/foo.dfp and
        // directories keep their case.
        const std::size_t slash = copy.find_last_of('/');
        for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < copy.size(); ++i)
            copy[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(copy[i])));
    }
    std::string path;
    std::FILE* file = nullptr;
    if (InterpHooksCurrent().findFile(copy.c_str(), kLoadSuffix, &path))
        file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (quiet) return -1;
        // A dot starts an extension unless a slash or a second dot follows it.
        bool hasExtension = false;
        // "a.b" has an extension; "dir.x/name" has none because a slash follows the dot, and in
        // "../name" the two dots are skipped as a pair.
        for (std::size_t i = 0; i < copy.size(); ++i) {
            if (copy[i] != '.') continue;
            if (i + 1 < copy.size() && copy[i + 1] == '.') {
                ++i;
                continue;
            }
            hasExtension = copy.find('/', i) == std::string::npos;
        }
        char line[700];
        std::snprintf(line, sizeof line, InterpMessage(kMsgGroupLoad, kMsgNotFound, "Cannot find %s%s"),
                      copy.c_str(),
                      hasExtension ? kLoadNotFoundWithExtension : kLoadNotFoundWithoutExtension);
        InterpOutputText(line);
        InterpOutputLineEnd();
        InterpRaiseMessage(kMsgGroupLoad, kMsgLoadFailed);
    }
    Input& in = In();
    LoadEntry e;
    e.file = file;
    e.interruptedAtEnd = in.atEnd;
    // From here the load stack owns the file and InterpLoadPop closes it.
    in.loads.push_back(e);
    in.atEnd = false;
    return 0;
}

// Does nothing on an empty stack. The read-ahead character of the popped file is dropped with it.
void InterpLoadPop() {
    Input& in = In();
    if (in.loads.empty()) return;
    in.atEnd = in.loads.back().interruptedAtEnd;
    LoadClose(in.loads.back());
    in.loads.pop_back();
}

void InterpLoadPopAll() {
    while (!In().loads.empty()) InterpLoadPop();
}

int InterpLoadDepth() {
    return static_cast<int>(In().loads.size());
}

Cell* InterpLoad(const char* name) {
    // Taken before the push, so that the clean-up removes this file and any loads left above it,
    // but none of the loads that were already open.
    const std::size_t depth = In().loads.size();
    InterpLoadFile(name, false);
    struct PopOnExit {
        std::size_t depth;
        ~PopOnExit() {
            while (In().loads.size() > depth) InterpLoadPop();
        }
    } pop{depth};
    // The expression and the last value need separate slots: the read that finds the end
    // overwrites keep[0], while keep[1] still holds the result.
    ProtectFrame<2> keep;
    for (;;) {
        bool atEnd = false;
        keep[0] = InterpRead(&atEnd);
        if (atEnd) break;
        // An expression of the file may itself load: read this file's next one only once back here.
        keep[1] = CellEval(keep[0]);
    }
    return keep[1];
}

int TextFileGetChar(std::FILE* file) {
    const int c = std::fgetc(file);
    if (c == EOF) return -1;
    // Moving to the end of the file makes later reads answer -1 as well, not the bytes after the
    // mark.
    if (c == 26) {
        std::fseek(file, 0, SEEK_END);
        return -1;
    }
    if (c == '\r' || c == '\n') {
        const int next = std::fgetc(file);
        // Only two different characters make one line end: CR LF gives one '\n', while LF LF gives
        // two, the second being put back for the next call.
        if (next != EOF && next != c && (next == '\r' || next == '\n')) return '\n';
        if (next != EOF) std::ungetc(next, file);
        return '\n';
    }
    return c;
}

// Size counts the closing zero and must be at least 1. A longer line comes back in pieces, and a
// piece without '\n' at its end was cut by the size or by the end of the reading.
char* TextFileGetLine(char* buffer, int size, std::FILE* file) {
    int n = 0;
    while (n < size - 1) {
        const int c = TextFileGetChar(file);
        if (c < 0) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (n == 0 && size > 1) return nullptr;
    buffer[n] = '\0';
    return buffer;
}

char* TextFileGetLineRetry(char* buffer, int size, std::FILE* file) {
    for (int attempt = 0;; ++attempt) {
        if (char* line = TextFileGetLine(buffer, size, file)) return line;
        if (!std::ferror(file)) return nullptr;  // the end of the file
        if (attempt == 1) InterpRaiseMessage(kMsgGroupLoad, kMsgCannotRead);
        // The error mark stays set until cleared; left in place, a plain end of file on the second
        // try would be taken for another failure.
        std::clearerr(file);
        CellCollect();
    }
}

}  // namespace drafter::interp
