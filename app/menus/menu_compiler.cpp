// The menu source compiler: reader, scanner, line parser and statement executor.
#include "app/menus/menu_compiler.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/application.h"
#include "app/menus/menu_document.h"
#include "database/core/def_load.h"
#include "database/core/fixed_names.h"
#include "foundation/console.h"
#include "foundation/format.h"
#include "foundation/stream_helpers.h"
#include "geometry/view_services.h"

namespace drafter {

namespace {

// ---- Tables ---------------------------------------------------------------------------------------------

struct WordCode {
    const char* word;
    int code;
};

// Section keywords of the header line ":: KIND NAME".
constexpr WordCode kSectionKeywords[] = {
    {"strings", kMenuKindStringsA}, {"lists", kMenuKindStringsB},  {"pulldown", kMenuKindPulldown},
    {"pairs", kMenuKindPairs},      {"screen", kMenuKindScreen},   {"buttons", kMenuKindButtons},
    {"keys", kMenuKindKeys},        {"tags", kMenuKindTags},       {"toolbars", kMenuKindToolBars},
};

// Tool-bar line words (mode = code - kMenuTokBar).
constexpr WordCode kToolBarWords[] = {
    {"bar", kMenuTokBar},         {"button", kMenuTokButton}, {"control", kMenuTokControl},
    {"builtin", kMenuTokBuiltin}, {"space", kMenuTokSpace},
};

// Modifier words: codes 292..296, adding kMenuModifierBits[code - 292].
constexpr WordCode kModifierWords[] = {
    {"ctrl", 292}, {"shift", 293}, {"alt", 294}, {"meta", 295}, {"super", 296},
};

// Pull-down flag options.
constexpr WordCode kFlagOptions[] = {
    {"popup", static_cast<int>(kMenuFlagPopup)},         {"end", static_cast<int>(kMenuItemCloses)},
    {"gray", static_cast<int>(kMenuFlagGrayed)},         {"check", static_cast<int>(kMenuFlagChecked)},
    {"separator", static_cast<int>(kMenuFlagSeparator)}, {"extra", static_cast<int>(kMenuItemExtra)},
};

}  // namespace

// Key names of accelerators and their key codes (the window side's virtual-key numbering).
struct MenuKeyName {
    const char* name;
    std::uint32_t code;
};
// A const object at namespace scope has internal linkage by default; these extern declarations
// give the table and its count external linkage, so other source files can use them.
extern const MenuKeyName kMenuKeyNames[];
extern const int kMenuKeyNameCount;
const MenuKeyName kMenuKeyNames[] = {
    {"F1", 0x70},       {"F2", 0x71},       {"F3", 0x72},    {"F4", 0x73},     {"F5", 0x74},     {"F6", 0x75},
    {"F7", 0x76},       {"F8", 0x77},       {"F9", 0x78},    {"F10", 0x79},    {"F11", 0x7A},    {"F12", 0x7B},
    {"Home", 0x24},     {"End", 0x23},      {"Insert", 0x2D}, {"Delete", 0x2E}, {"PageUp", 0x21}, {"PageDown", 0x22},
    {"Left", 0x25},     {"Right", 0x27},    {"Up", 0x26},    {"Down", 0x28},   {"Escape", 0x1B}, {"Tab", 0x09},
    {"Enter", 0x0D},    {"Backspace", 0x08}, {"Space", 0x20},
};
// The count is derived from the table, so adding a key name needs no second change.
const int kMenuKeyNameCount = static_cast<int>(sizeof(kMenuKeyNames) / sizeof(kMenuKeyNames[0]));

namespace {

template <std::size_t N>
int WordLookup(const WordCode (&table)[N], const std::string& word, bool foldCase) {
    // 0 is the answer for an unknown word, so no table entry may carry the code 0.
    for (const WordCode& entry : table) {
        if (foldCase ? MenuUpper(word) == MenuUpper(entry.word) : word == entry.word) return entry.code;
    }
    return 0;
}

// Diagnostic texts (built-in defaults of the string resources).
struct ResourceDefault {
    int id;
    const char* text;
};
// A "%d" in a text marks where Diagnose puts the line number. The texts without it are progress
// prefixes, apart from the one that takes a group name through "%s".
constexpr ResourceDefault kResourceDefaults[] = {
    {kMenuResReading, "Reading menu "},
    {kMenuResWriting, "Writing menu "},
    {kMenuResGeneratedWriting, "Writing menu source "},
    {kMenuResDuplicateDocument, "Menu group %s is already loaded."},
    {kMenuResCloseTooMany, "Line %d: more submenus closed than are open."},
    {kMenuResBeforeSection, "Line %d: an item or name comes before any section."},
    {kMenuResNoToolBar, "Line %d: a button comes before any tool bar."},
    {kMenuResDuplicateSection, "Line %d: the section name is already in use; its lines are skipped."},
    {kMenuResTooLong, "Line %d: text too long; the menu compilation stops."},
    {kMenuResEmptyName, "Line %d: a name is missing."},
    {kMenuResNoBitmapText, "Line %d: a bitmap item without its bitmap name is dropped."},
    {kMenuResLineSkipped, "Line %d: the line is skipped."},
    {kMenuResSecondGroup, "Line %d: the group name comes too late; the menu compilation stops."},
    {kMenuResStopped, "Line %d: the menu compilation stopped."},
};

}  // namespace

// An unknown id gives an empty text and never null, so the result can be handed straight to
// ResStringLoad.
const char* MenuResourceDefault(int id) {
    for (const ResourceDefault& entry : kResourceDefaults) {
        if (entry.id == id) return entry.text;
    }
    return "";
}

namespace {

// ---- State ----------------------------------------------------------------------------------------------

struct ReaderState {
    // Borrowed from the caller: MenuSourceClose forgets the pointer without freeing the document.
    // Statements reach the document through Doc() while this is set.
    MenuDocument* document = nullptr;
    std::FILE* file = nullptr;
    std::string path;
    // The file's size in bytes, used for the progress percentage alone; the end of input is found
    // by fread.
    long length = 0;
    long bytesRead = 0;
    int lastProgress = -1;
    unsigned char block[kMenuReadBlock];
    // The unread bytes are block[position] up to block[fill - 1]; equal values call for a refill.
    int fill = 0;
    int position = 0;
    // Once set, every further read answers -1 until a source is opened or closed.
    bool ended = false;
};

struct ScanState {
    std::string text;          // the token text
    std::int32_t number = 0;   // the token number
    // Works as a stack: the character put back last is read first.
    std::vector<int> pushBack;
    int condition = 0;         // the section kind in force (0 before any)
    // Counts the line ends consumed so far, plus one. MenuScanInput raises it and MenuScanUnput
    // lowers it, so a line end that is put back is not counted twice.
    int line = 1;
    bool atLineStart = true;
    bool newlinePending = false;  // token 10 returned, its '\n' not yet read
    bool stopped = false;         // an overlong token stopped the compilation
    std::uint32_t modifiers = 0;
    // Holds one physical line without its '\n'. linePos is the scanner's place in it, and a
    // position at its end means that the statement has no more tokens.
    std::string lineText;         // the statement line being cut into tokens
    std::size_t linePos = 0;
    int lineStep = 0;             // what the line scanner expects next (per section)
};

struct ExecState {
    // -1 until the first section header has run; afterwards the kind of the section whose lines
    // are being executed.
    int kind = -1;
    std::uint32_t bits = 0;  // 1: the group name is known or sections began; 2: a section is open
    // Set by a numbered label, put back to 1 by a section header, and copied into a screen section
    // when that is opened.
    int page = 1;
    int errors = 0;
    bool skipToHeader = false;  // the section's registration was refused
    // The names under which the next section is to be registered. Headers and label lines collect
    // them here because the section itself is not made until its first item line arrives.
    std::vector<std::string> pending;
    // The enclosing menus of the open sub-menu, outermost first. The pointers are borrowed; the
    // menus belong to the document's section list and to the items that hold sub-menus.
    std::vector<PopupMenuSection*> submenuStack;
    // This and the pointers below name the open section of each kind. They are borrowed from the
    // document, and for most kinds they count as open only while bit 2 is also set.
    PopupMenuSection* popup = nullptr;
    PairTextSection* pairs = nullptr;
    ScreenMenuSection* screen = nullptr;
    StringListSection* strings = nullptr;
    MacroListSection* macros = nullptr;
    ToolBarSection* toolBar = nullptr;
};

ReaderState g_reader;
ScanState g_scan;
ExecState g_exec;
std::vector<MenuDiagnostic> g_diagnostics;

void Diagnose(int resource) {
    char format[128];
    ResStringLoad(resource, MenuResourceDefault(resource), format, sizeof format);
    // Our texts take the line as their one argument.
    std::string out = format;
    std::size_t mark = out.find("%d");
    if (mark != std::string::npos) out.replace(mark, 2, std::to_string(g_scan.line));
    g_diagnostics.push_back({resource, g_scan.line, out});
    ConsolePrint("%s\n", out.c_str());
    // This count is what MenuSourceRead compares with kMenuErrorLimit, so enough diagnostics end
    // the compilation.
    ++g_exec.errors;
}

// Drops the pointers alone; the sections stay in the document that owns them.
void ForgetOpen() {
    g_exec.popup = nullptr;
    g_exec.pairs = nullptr;
    g_exec.screen = nullptr;
    g_exec.strings = nullptr;
    g_exec.macros = nullptr;
    g_exec.toolBar = nullptr;
    g_exec.submenuStack.clear();
}

void ExecReset() {
    g_exec = ExecState();
}

}  // namespace

// ---- Reader -----------------------------------------------------------------------------------------------

int MenuSourceRead() {
    ReaderState& r = g_reader;
    if (r.ended || !r.file) return -1;
    // Tested before every character. A user break or too many errors looks like the end of the
    // file to the scanner, which needs no separate path for it. The message is recorded directly
    // here, so the error count does not rise.
    if (CheckUserBreak() || g_exec.errors >= kMenuErrorLimit) {
        char format[128];
        ResStringLoad(kMenuResStopped, MenuResourceDefault(kMenuResStopped), format, sizeof format);
        std::string out = format;
        std::size_t mark = out.find("%d");
        if (mark != std::string::npos) out.replace(mark, 2, std::to_string(g_scan.line));
        g_diagnostics.push_back({kMenuResStopped, g_scan.line, out});
        ConsolePrint("%s\n", out.c_str());
        r.ended = true;
        return -1;
    }
    // The block is used up: refill it and start again at its beginning. A result of 0 bytes covers
    // the end of the file as well as a read error.
    if (r.position >= r.fill) {
        r.fill = static_cast<int>(std::fread(r.block, 1, sizeof r.block, r.file));
        r.position = 0;
        if (r.fill <= 0) {
            r.ended = true;
            return -1;
        }
        r.bytesRead += r.fill;
        // An empty or unmeasurable length would make the division below meaningless, so no
        // progress is shown for it.
        if (r.length > 0) {
            int progress = static_cast<int>(static_cast<double>(r.bytesRead) / r.length * 100.0);
            // Rounded down to a multiple of 5, so the display is refreshed when the step changes
            // and not for every block: 37 percent is shown as 35.
            progress -= progress % 5;
            if (progress != r.lastProgress) {
                r.lastProgress = progress;
                char text[128];
                ResStringLoad(kMenuResReading, MenuResourceDefault(kMenuResReading), text, sizeof text);
                std::string shown = std::string(text) + r.path;
                ConsoleProgressShow(shown.c_str(), progress);
            }
        }
    }
    int c = r.block[r.position++];
    // A carriage return becomes a blank, so a line ending in "\r\n" just has a trailing blank,
    // which MenuScan strips. Bytes come back as 0 to 255 and cannot be mistaken for the -1 of the
    // end.
    return c == '\r' ? ' ' : c;
}

int MenuSourceOpen(MenuDocument* document, const char* path) {
    // The previous run's error count and diagnostics are cleared here and not on closing, so they
    // can still be asked for after a compilation has finished.
    ExecReset();
    g_diagnostics.clear();
    // Has to run before the document is stored, because closing sets the document pointer to null.
    MenuSourceClose();
    g_reader.document = document;
    if (!path) return 0;
    g_reader.file = std::fopen(path, "rb");
    if (!g_reader.file) {
        g_reader.document = nullptr;
        return 0;
    }
    g_reader.path = path;
    // The size is found by seeking to the end; the position must go back to the start before the
    // first read.
    std::fseek(g_reader.file, 0, SEEK_END);
    g_reader.length = std::ftell(g_reader.file);
    std::fseek(g_reader.file, 0, SEEK_SET);
    g_reader.bytesRead = 0;
    g_reader.lastProgress = -1;
    g_reader.fill = g_reader.position = 0;
    g_reader.ended = false;
    return 1;
}

int MenuSourceClose() {
    // The test lets this be called with no file open, as MenuSourceOpen does before its first
    // source.
    if (g_reader.file) std::fclose(g_reader.file);
    g_reader.file = nullptr;
    g_reader.document = nullptr;
    g_reader.ended = false;
    return 1;
}

// ---- Character input --------------------------------------------------------------------------------------

int MenuScanInput() {
    int c;
    // Characters that were put back come before new ones from the file, in reverse order of their
    // return.
    if (!g_scan.pushBack.empty()) {
        c = g_scan.pushBack.back();
        g_scan.pushBack.pop_back();
    } else {
        c = MenuSourceRead();
    }
    if (c == '\n') ++g_scan.line;
    return c;
}

namespace {

void ScanStop() {
    // The diagnostic is given once, however many callers notice the stop. The flag stays set until
    // MenuScanReset, and MenuScan answers the end token while it is.
    if (!g_scan.stopped) Diagnose(kMenuResTooLong);
    g_scan.stopped = true;
}

}  // namespace

void MenuScanUnput(int character) {
    // The end of input (-1) may be passed in and is ignored, so callers need not test for it after
    // looking one character ahead.
    if (character < 0) return;
    if (static_cast<int>(g_scan.pushBack.size()) >= kMenuPushBackMax) {
        ScanStop();
        return;
    }
    // Takes back the count that MenuScanInput made; reading the character again will add it once
    // more.
    if (character == '\n') --g_scan.line;
    g_scan.pushBack.push_back(character);
}

int MenuScanSkipTo(const char* text) {
    std::size_t length = std::strlen(text), matched = 0;
    while (matched < length) {
        int c = MenuScanInput();
        if (c < 0) {
            // The input is used up at this point, so the next read ends the scan. The message goes
            // to the diagnostics without raising the error count.
            MenuCompileError("a comment is not closed");
            return 0;
        }
        matched = c == static_cast<unsigned char>(text[matched]) ? matched + 1
                  : c == static_cast<unsigned char>(text[0]) ? 1
                                                             : 0;
    }
    return 1;
}

void MenuScanReset() {
    // Also puts the line number back to 1 and forgets the section kind in force, so it belongs
    // before a new source and not between sections.
    g_scan = ScanState();
}

const std::string& MenuScanText() {
    return g_scan.text;
}
std::int32_t MenuScanNumber() {
    return g_scan.number;
}
int MenuScanLine() {
    return g_scan.line;
}

// ---- Scanner ----------------------------------------------------------------------------------------------

namespace {

bool IsBlank(int c) {
    return c == ' ' || c == '\t';
}

// Reads the rest of the physical line (the '\n' stays unread). false when it is too long to be a statement.
bool ReadLine(std::string& out) {
    out.clear();
    for (;;) {
        int c = MenuScanInput();
        // A last line without a '\n' is still a valid line.
        if (c < 0) return true;
        if (c == '\n') {
            // Leaving the line end unread keeps g_scan.line on this line while its tokens are cut
            // and its statement is run, so diagnostics name the right line.
            MenuScanUnput(c);
            return true;
        }
        out.push_back(static_cast<char>(c));
        // Allows four times the label limit, since a statement can hold several labels as well as
        // a macro; the narrower limits are applied per token.
        if (out.size() > static_cast<std::size_t>(kMenuLabelMax) * 4) {
            ScanStop();
            return false;
        }
    }
}

void SkipBlanks(const std::string& s, std::size_t& pos) {
    while (pos < s.size() && IsBlank(static_cast<unsigned char>(s[pos]))) ++pos;
}

std::string Trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Sets the token text, stopping the compilation when it is longer than limit.
int Token(int code, std::string text, std::int32_t number = 0, int limit = kMenuTokenMax) {
    // On a stop the earlier token's text and number stay in g_scan; callers have to go by the
    // returned end code.
    if (static_cast<int>(text.size()) > limit) {
        ScanStop();
        return kMenuTokEnd;
    }
    g_scan.text = std::move(text);
    g_scan.number = number;
    return code;
}

// The macro at the line position: the rest of the line, continued over lines with a trailing '+'.
int ScanMacro() {
    std::string piece = g_scan.lineText.substr(g_scan.linePos);
    // Marks the statement line as used up before continuation lines are read. Those go into piece
    // and not into lineText, so the scanner afterwards finds nothing left and reports the line
    // end.
    g_scan.linePos = g_scan.lineText.size();
    std::string whole;
    for (;;) {
        while (!piece.empty() && IsBlank(static_cast<unsigned char>(piece.back()))) piece.pop_back();
        bool continued = !piece.empty() && piece.back() == '+';
        if (continued) piece.pop_back();
        // Two limits apply: each line's piece may have kMenuTokenMax characters, the joined macro
        // kMenuLabelMax.
        if (static_cast<int>(piece.size()) > kMenuTokenMax) {
            ScanStop();
            return kMenuTokEnd;
        }
        whole += piece;
        if (static_cast<int>(whole.size()) > kMenuLabelMax) {
            ScanStop();
            return kMenuTokEnd;
        }
        if (!continued) break;
        // The line end has to be consumed before ReadLine, which would otherwise stop on it and
        // return an empty piece. The last continuation line's own '\n' stays unread, as MenuScan
        // expects. At the end of the file the macro ends with what it has.
        int c = MenuScanInput();  // the line end
        if (c != '\n') break;
        if (!ReadLine(piece)) return kMenuTokEnd;
        piece.erase(0, piece.find_first_not_of(" \t") == std::string::npos ? piece.size()
                                                                            : piece.find_first_not_of(" \t"));
    }
    return Token(kMenuTokMacro, whole, 0, kMenuLabelMax);
}

// A bracketed label at the line position (on '[').
int ScanLabel() {
    const std::string& s = g_scan.lineText;
    // Starts behind the '['; the text is collected up to the first ']' that is neither escaped nor
    // preceded by a high byte.
    std::size_t pos = g_scan.linePos + 1;
    std::string label;
    // A byte above 127 makes the next byte be copied as it stands, so a second byte with the value
    // of ']' or '\' neither ends the label nor starts an escape.
    bool afterHigh = false;
    for (;;) {
        if (pos >= s.size()) {
            // Moving to the line's end stops further tokens of this line. The error token tells
            // MenuParse that the message has already been given.
            g_scan.linePos = pos;
            MenuCompileError("a label is not closed");
            return Token(kMenuTokLabelError, label);
        }
        unsigned char c = static_cast<unsigned char>(s[pos++]);
        if (afterHigh) {
            label.push_back(static_cast<char>(c));
            afterHigh = false;
        } else if (c == ']') {
            break;
        } else if (c == '\\' && pos < s.size()) {
            unsigned char next = static_cast<unsigned char>(s[pos++]);
            // "\t" becomes a tab. Any other escaped character keeps its backslash in the label:
            // [A\]B] yields A\]B, where the ']' does not close it.
            if (next == 't') {
                label.push_back('\t');
            } else {
                label.push_back('\\');
                label.push_back(static_cast<char>(next));
                afterHigh = next > 127;
            }
        } else {
            label.push_back(static_cast<char>(c));
            afterHigh = c > 127;
        }
        if (static_cast<int>(label.size()) > kMenuLabelMax) {
            ScanStop();
            return kMenuTokEnd;
        }
    }
    g_scan.linePos = pos;
    return Token(kMenuTokBracketed, label, 0, kMenuLabelMax);
}

// A word at the line position (up to a blank, or a stop character).
std::string ScanWord(const char* stops = "") {
    const std::string& s = g_scan.lineText;
    std::size_t begin = g_scan.linePos;
    // (A NUL byte of the line is an ordinary character here, never a stop.)
    while (g_scan.linePos < s.size() && !IsBlank(static_cast<unsigned char>(s[g_scan.linePos])) &&
           (s[g_scan.linePos] == 0 || !std::strchr(stops, s[g_scan.linePos])))
        ++g_scan.linePos;
    return s.substr(begin, g_scan.linePos - begin);
}

int ScanTag() {
    std::string word = ScanWord();
    std::size_t first = word.find('^'), last = word.rfind('^');
    // Takes the text between the first and last '^', or all that follows a single one: both
    // "^ID_LINE^" and "^ID_LINE" give "ID_LINE".
    std::string tag = last > first ? word.substr(first + 1, last - first - 1) : word.substr(first + 1);
    return Token(kMenuTokTag, tag);
}

int ScanNumberOrWord() {
    std::string word = ScanWord();
    char* end = nullptr;
    long value = std::strtol(word.c_str(), &end, 10);
    // The whole word must be decimal to count as a number: "12" is one, "12x" stays a word. Base
    // 10 keeps a leading zero from meaning octal, so "010" is 10.
    if (!word.empty() && end && *end == 0) return Token(kMenuTokNumber, word, static_cast<std::int32_t>(value));
    return Token(kMenuTokWord, word);
}

// The pull-down option list between braces: one token per option, then the construct end.
int ScanOption() {
    const std::string& s = g_scan.lineText;
    SkipBlanks(s, g_scan.linePos);
    // The line ended inside the braces. The word token fits no option, so BuildItem refuses the
    // line.
    if (g_scan.linePos >= s.size()) return Token(kMenuTokWord, "{");
    if (s[g_scan.linePos] == '}') {
        ++g_scan.linePos;
        // Back to step 0, so that a tag, a label and a macro may follow the closing brace.
        g_scan.lineStep = 0;
        return Token(kMenuTokConstructEnd, "}");
    }
    // The '}' also ends a word, so "{popup}" works without blanks around the option.
    std::string word = ScanWord("}");
    std::size_t eq = word.find('=');
    std::string key = eq == std::string::npos ? word : word.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
    // Exactly one character is accepted: "key=L" gives the mnemonic 'L', while "key=LL" ends as an
    // unknown word and makes the line a syntax error.
    if (key == "key" && value.size() == 1) return Token(kMenuTokMnemonic, value, static_cast<unsigned char>(value[0]));
    if (key == "bitmap" && !value.empty()) {
        if (static_cast<int>(value.size()) > kMenuOptionTextMax) return Token(kMenuTokWord, word);
        return Token(kMenuTokBitmap, value);
    }
    if (eq == std::string::npos) {
        // Case matters for these words. An option written with '=' never gets here, so "popup=1"
        // is not taken as "popup".
        if (int bit = WordLookup(kFlagOptions, key, false)) return Token(kMenuTokFlagOption, key, bit);
    }
    return Token(kMenuTokWord, word);
}

// An accelerator key in quotes at the line position.
int ScanKey() {
    const std::string& s = g_scan.lineText;
    std::size_t pos = g_scan.linePos + 1;
    // If the second character after the opening quote is a quote, it closes the text whatever
    // stands between them. This lets three quotes in a row name the quote key itself; longer names
    // are searched from their first character.
    std::size_t close = pos + 1 < s.size() && s[pos + 1] == '"' ? pos + 1 : s.find('"', pos);
    // An unclosed or empty key uses up the line and returns a word, which BuildItem refuses.
    if (close == std::string::npos || close == pos) {
        g_scan.linePos = s.size();
        return Token(kMenuTokWord, s.substr(pos - 1));
    }
    std::string text = s.substr(pos, close - pos);
    g_scan.linePos = close + 1;
    if (text.size() == 1) {
        // A single character is stored in upper case, so "a" and "A" both give 65.
        return Token(kMenuTokKey, text, std::toupper(static_cast<unsigned char>(text[0])));
    }
    for (int i = 0; i < kMenuKeyNameCount; ++i) {
        if (MenuUpper(text) == MenuUpper(kMenuKeyNames[i].name)) {
            // Must be set before the token is returned, because MenuParse copies the modifiers
            // with each token. "F5" returns 0x74 with this bit added.
            g_scan.modifiers |= kAccelKeyByName;
            return Token(kMenuTokKey, text, static_cast<std::int32_t>(kMenuKeyNames[i].code));
        }
    }
    return Token(kMenuTokWord, text);
}

// The next token of an item line, by the section kind in force.
int ScanItemPiece() {
    const std::string& s = g_scan.lineText;
    SkipBlanks(s, g_scan.linePos);
    // -1 lies outside the token codes; MenuScan turns it into the line-end token.
    if (g_scan.linePos >= s.size()) return -1;  // the line is done
    char c = s[g_scan.linePos];
    std::size_t begin = g_scan.linePos;
    switch (g_scan.condition) {
    case kMenuKindPulldown:
        if (g_scan.lineStep == 1) return ScanOption();
        // Options are recognized at the very start of the line alone. A brace further on belongs
        // to the macro.
        if (c == '{' && begin == 0) {
            ++g_scan.linePos;
            g_scan.lineStep = 1;
            return ScanOption();
        }
        if (c == '^' && g_scan.lineStep == 0) {
            g_scan.lineStep = 2;
            return ScanTag();
        }
        // Step 3 admits one label; a second '[' is therefore part of the macro text.
        if (c == '[' && g_scan.lineStep < 3) {
            g_scan.lineStep = 3;
            return ScanLabel();
        }
        return ScanMacro();
    case kMenuKindPairs:
        if (g_scan.lineStep == 0) {
            g_scan.lineStep = 1;
            return Token(kMenuTokName, ScanWord());
        }
        if (c == '[' && g_scan.lineStep < 3) {
            // The step goes from 1 to 2 to 3, which allows two labels after the name; whatever
            // follows is the macro, even when it begins with '['.
            ++g_scan.lineStep;
            return ScanLabel();
        }
        return ScanMacro();
    case kMenuKindScreen:
        // The whole line has to be "---"; with anything added it is read as a label or macro.
        if (g_scan.lineStep == 0 && Trimmed(s) == "---") {
            g_scan.linePos = s.size();
            return Token(kMenuTokLineBreak, "---");
        }
        if (c == '[' && g_scan.lineStep == 0) {
            g_scan.lineStep = 1;
            return ScanLabel();
        }
        return ScanMacro();
    case kMenuKindKeys:
        if (g_scan.lineStep >= 2) return ScanMacro();
        if (c == '^' && g_scan.lineStep == 0) {
            g_scan.lineStep = 1;
            return ScanTag();
        }
        if (c == '"') {
            int token = ScanKey();
            // After the key everything left on the line is the macro. A failed key leaves the step
            // alone, as its word token already spoils the line.
            if (token == kMenuTokKey) g_scan.lineStep = 2;
            return token;
        }
        {
            // Modifier words, each ending in '+', give no token: they add their bits.
            std::string word = ScanWord("\"");
            // Every modifier needs its '+', the last one included, since the key's quote follows
            // directly. This also guarantees that the search for '+' below succeeds on each round.
            if (word.empty() || word.back() != '+') return Token(kMenuTokWord, word);
            std::size_t from = 0;
            while (from < word.size()) {
                std::size_t plus = word.find('+', from);
                int code = WordLookup(kModifierWords, word.substr(from, plus - from), true);
                if (!code) return Token(kMenuTokWord, word);
                // The codes 292 to 296 index the bit table. In ctrl+shift+"F5" the word is
                // "ctrl+shift+": the first round adds the bit at index 0, the second the bit at
                // index 1.
                g_scan.modifiers |= kMenuModifierBits[code - 292];
                from = plus + 1;
            }
            // Modifiers alone are not a token, so the scan goes on to what follows them; each such
            // word moves linePos, which ends the recursion.
            return ScanItemPiece();
        }
    case kMenuKindTags:
        if (c == '^' && g_scan.lineStep == 0) {
            g_scan.lineStep = 1;
            return ScanTag();
        }
        g_scan.linePos = s.size();
        return Token(kMenuTokPlainText, Trimmed(s.substr(begin)));
    case kMenuKindToolBars:
        if (g_scan.lineStep == 0) {
            g_scan.lineStep = 1;
            std::string word = ScanWord();
            int code = WordLookup(kToolBarWords, word, false);
            // An unknown first word is passed on as a word, which BuildItem refuses because it is
            // no tool-bar line.
            return code ? Token(code, word) : Token(kMenuTokWord, word);
        }
        if (c == '^' && g_scan.lineStep == 1) {
            g_scan.lineStep = 2;
            return ScanTag();
        }
        // From here on a '^' no longer starts a tag. Labels and numbers may repeat, and BuildItem
        // limits how many a line may have.
        g_scan.lineStep = 2;
        if (c == '[') return ScanLabel();
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') return ScanNumberOrWord();
        return ScanMacro();
    default:  // string lists, button lists, and lines before any section
        // A lone "-" stands for an entry without text. It yields an empty line in a string list
        // and kMenuEmptyButtonText in a button list.
        if (Trimmed(s.substr(begin)) == "-") {
            g_scan.linePos = s.size();
            return Token(kMenuTokNoMacro, "-");
        }
        return ScanMacro();
    }
}

// A statement line's first token: the forms valid everywhere, else the item's first piece.
int ScanLineStart() {
    std::string& s = g_scan.lineText;
    // State left from the previous line must go, above all the modifiers, which would otherwise be
    // added to this line's key.
    g_scan.linePos = 0;
    g_scan.lineStep = 0;
    g_scan.modifiers = 0;
    if (s.compare(0, 2, "::") == 0) {
        std::size_t pos = 2;
        SkipBlanks(s, pos);
        std::size_t end = pos;
        while (end < s.size() && !IsBlank(static_cast<unsigned char>(s[end]))) ++end;
        std::string keyword = s.substr(pos, end - pos);
        std::string name = Trimmed(s.substr(end));
        g_scan.linePos = s.size();
        int code = WordLookup(kSectionKeywords, keyword, true);
        // The section kind in force is left unchanged here, so lines after an unknown header are
        // still read by the rules of the section before it.
        if (!code) return Token(kMenuTokUnknownHeader, keyword);
        // Takes effect at once for scanning, while the executor changes its section when the
        // header statement is run.
        g_scan.condition = code;
        return Token(code, name);
    }
    if (s.compare(0, 5, "group") == 0 && s.find('=') != std::string::npos &&
        Trimmed(s.substr(5, s.find('=') - 5)).empty()) {
        g_scan.linePos = s.size();
        // The name starts after the last '=' of the line: "group = A=B" gives "B".
        return Token(kMenuTokGroupName, Trimmed(s.substr(s.rfind('=') + 1)));
    }
    if (s.compare(0, 9, "named as ") == 0) {
        g_scan.linePos = s.size();
        return Token(kMenuTokLabel, Trimmed(s.substr(9)));
    }
    if (s[0] == '*') {
        g_scan.linePos = s.size();
        // The number of leading stars does not matter. "***MENU1 3" gives the name "MENU1" and the
        // number 3; without a blank the number is 0.
        std::string rest = s.substr(s.rfind('*') + 1);
        std::size_t blank = rest.find_first_of(" \t");
        std::string name = rest.substr(0, blank);
        std::size_t firstBlank = s.find_first_of(" \t");
        std::int32_t number = firstBlank == std::string::npos ? 0 : std::atoi(s.c_str() + firstBlank);
        return Token(kMenuTokNumberedLabel, name, number);
    }
    return ScanItemPiece();
}

}  // namespace

int MenuScan() {
    for (;;) {
        if (g_scan.stopped) return kMenuTokEnd;
        if (g_scan.newlinePending) {
            g_scan.newlinePending = false;
            // The line end is consumed on the call after its token was returned. MenuParse runs
            // the statement between the two calls, so a diagnostic from it still carries the
            // statement's own line number.
            MenuScanInput();  // the '\n' of the line just ended
            g_scan.atLineStart = true;
        }
        if (!g_scan.atLineStart) {
            // Guards against an endless loop: a piece that did not move the position would be
            // scanned again and again, so the rest of the line is handed out at once.
            std::size_t before = g_scan.linePos;
            int token = ScanItemPiece();
            if (token >= 0 && g_scan.linePos == before) {
                // A piece that took nothing: the rest of the line is one word no rule knows.
                g_scan.linePos = g_scan.lineText.size();
                return Token(kMenuTokWord, g_scan.lineText.substr(before));
            }
            if (g_scan.stopped) return kMenuTokEnd;
            if (token >= 0) {
                return token;
            }
            g_scan.newlinePending = true;
            return Token(kMenuTokNewline, "");
        }
        // At the start of a line: blanks, empty lines and comments are skipped.
        int c = MenuScanInput();
        while (IsBlank(c)) c = MenuScanInput();
        if (c < 0) return kMenuTokEnd;
        if (c == '\n') continue;
        if (c == '#') {
            while (c >= 0 && c != '\n') c = MenuScanInput();
            // The loop above also consumed the '\n', so scanning is already at the start of the
            // next line.
            continue;
        }
        if (c == '/') {
            int next = MenuScanInput();
            if (next == '*') {
                // The result can be ignored: an unclosed comment has used up the input, and the
                // next read ends the scan. Text behind a closed comment is taken as a line start.
                MenuScanSkipTo("*/");
                continue;
            }
            // The later character goes back first, since the push-back is a stack: for "/A" the
            // 'A' is returned here and the '/' after it, so they are read in source order.
            MenuScanUnput(next);
        }
        MenuScanUnput(c);
        if (!ReadLine(g_scan.lineText)) return kMenuTokEnd;
        // This removes the blank that a carriage return became, as well as blanks typed at the end
        // of the line.
        while (!g_scan.lineText.empty() && IsBlank(static_cast<unsigned char>(g_scan.lineText.back())))
            g_scan.lineText.pop_back();
        g_scan.atLineStart = false;
        int token = ScanLineStart();
        if (g_scan.stopped) return kMenuTokEnd;
        if (token >= 0) return token;
    }
}

// ---- Parser -----------------------------------------------------------------------------------------------

void MenuCompileError(const char* format, ...) {
    char text[512];
    // Text beyond 511 characters is cut off by vsnprintf.
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string out = "Line " + std::to_string(g_scan.line) + ": " + text + ".";
    // Recorded with resource 0 and without raising g_exec.errors. A refused line is counted once,
    // through the skipped-line diagnostic that MenuParse adds.
    g_diagnostics.push_back({0, g_scan.line, out});
    ConsolePrint("%s\n", out.c_str());
}

namespace {

struct LineToken {
    // Each token needs its own copy, because the next MenuScan overwrites the text and number in
    // g_scan. The modifiers are those gathered on the line up to this token.
    int code;
    std::string text;
    std::int32_t number;
    std::uint32_t modifiers;
};

// Builds the statement record of one item line from its tokens; false on a syntax error.
bool BuildItem(int condition, const std::vector<LineToken>& t, MenuStatement& st) {
    st.kind = kMenuKindItem;
    std::size_t i = 0;
    // Answers false past the last token, so the checks below need no bounds test of their own.
    auto at = [&](int code) { return i < t.size() && t[i].code == code; };
    auto macro = [&]() {
        if (at(kMenuTokMacro)) {
            st.macro = t[i++].text;
            st.hasMacro = true;
        }
    };
    switch (condition) {
    case kMenuKindPulldown:
        if (i < t.size() && (at(kMenuTokFlagOption) || at(kMenuTokMnemonic) || at(kMenuTokBitmap) ||
                             at(kMenuTokConstructEnd))) {
            // Without a closing brace the index runs past the tokens, no test matches, and the
            // last branch refuses the line.
            while (!at(kMenuTokConstructEnd)) {
                if (at(kMenuTokFlagOption)) {
                    st.flags |= static_cast<std::uint32_t>(t[i].number);
                    // The flag bit can be set just once, so repeated "end" options are counted:
                    // "{end end}" closes two sub-menus.
                    if (t[i].number == static_cast<std::int32_t>(kMenuItemCloses)) ++st.closeCount;
                } else if (at(kMenuTokMnemonic)) {
                    st.flags |= kMenuItemMnemonic;
                    st.mnemonic = static_cast<char>(t[i].number);
                } else if (at(kMenuTokBitmap)) {
                    st.flags |= kMenuFlagBitmap;
                    st.optionText = t[i].text;
                } else {
                    return false;
                }
                ++i;
            }
            ++i;
        }
        if (at(kMenuTokTag)) st.tag = t[i++].text;
        if (at(kMenuTokBracketed)) st.name = t[i++].text;
        macro();
        break;
    case kMenuKindPairs:
        if (at(kMenuTokName)) st.name = t[i++].text;
        if (at(kMenuTokBracketed)) st.third = t[i++].text;
        if (at(kMenuTokBracketed)) st.fourth = t[i++].text;
        macro();
        break;
    case kMenuKindScreen:
        if (at(kMenuTokLineBreak)) {
            // Given its own kind so that MenuStatementRun handles it as a break and not as an
            // ordinary item.
            st.kind = kMenuTokLineBreak;
            st.name = kMenuScreenBreakName;
            ++i;
            break;
        }
        if (at(kMenuTokBracketed)) st.name = t[i++].text;
        macro();
        break;
    case kMenuKindKeys:
        if (at(kMenuTokTag)) st.tag = t[i++].text;
        if (!at(kMenuTokKey)) return false;
        st.key = static_cast<std::uint32_t>(t[i].number);
        st.flags = t[i].modifiers;
        ++i;
        // An accelerator runs either a tagged item or its own macro. With a tag the macro is not
        // taken, so one that is present remains as an unread token and the line is refused.
        if (!st.tag.empty()) {
            st.flags |= kAccelTextIsTag;
        } else {
            macro();
        }
        break;
    case kMenuKindTags:
        if (!at(kMenuTokTag)) return false;
        st.tag = t[i++].text;
        if (at(kMenuTokPlainText)) st.name = t[i++].text;
        break;
    case kMenuKindToolBars: {
        // Relies on the five tool-bar codes being consecutive from kMenuTokBar to kMenuTokSpace;
        // the mode is the distance from the first, 0 to 4.
        if (i >= t.size() || t[i].code < kMenuTokBar || t[i].code > kMenuTokSpace) return false;
        st.buttonMode = static_cast<std::uint32_t>(t[i++].code - kMenuTokBar);
        if (at(kMenuTokTag)) st.tag = t[i++].text;
        std::vector<std::string> texts;
        while (at(kMenuTokBracketed)) texts.push_back(t[i++].text);
        std::vector<std::int32_t> numbers;
        switch (st.buttonMode) {
        case 0:
            if (texts.size() > 1) return false;
            st.name = texts.empty() ? std::string() : texts[0];
            while (at(kMenuTokNumber)) numbers.push_back(t[i++].number);
            // The first three numbers have fixed places and values has room for three more, so a
            // seventh would write past it.
            if (numbers.size() > 6) return false;
            // The line: bar [Draw] 2 0 1 10 20 3 gives buttonValue 2, flags 0x02 and the values
            // 10, 20, 3. Without numbers buttonValue is 1 and the rest keeps its defaults.
            st.buttonValue = numbers.size() > 0 ? static_cast<std::uint32_t>(numbers[0]) : 1;
            if (numbers.size() > 1 && numbers[1]) st.flags |= 0x01;
            if (numbers.size() > 2 && numbers[2]) st.flags |= 0x02;
            for (std::size_t k = 3; k < numbers.size(); ++k) st.values[k - 3] = numbers[k];
            break;
        case 1:
            if (texts.size() > 3) return false;
            // The first label is the name and the others move down one place: three labels fill
            // name, buttonTexts[0] and buttonTexts[1]. The limits of three here and four for a
            // control keep the index within the three texts.
            for (std::size_t k = 0; k < texts.size(); ++k) (k == 0 ? st.name : st.buttonTexts[k - 1]) = texts[k];
            macro();
            break;
        case 2:
            if (texts.size() > 4) return false;
            for (std::size_t k = 0; k < texts.size(); ++k) (k == 0 ? st.name : st.buttonTexts[k - 1]) = texts[k];
            // The number is consumed even when it is 0; otherwise it would remain as an unread
            // token and the line would be refused.
            if (at(kMenuTokNumber) && t[i++].number) st.flags |= 0x04;
            break;
        case 3:
            if (!texts.empty()) return false;
            if (at(kMenuTokNumber)) st.state = t[i++].number;
            break;
        default:
            if (!texts.empty()) return false;
            break;
        }
        break;
    }
    default:
        if (at(kMenuTokNoMacro)) {
            // hasMacro stays false, which is how ItemRun tells a "-" line from one with a macro.
            ++i;
            break;
        }
        macro();
        break;
    }
    // Any token left over means that the line had more than its form allows.
    return i == t.size();
}

}  // namespace

int MenuParse() {
    for (;;) {
        std::vector<LineToken> tokens;
        int code;
        int line = 0;
        bool error = false;
        int condition = g_scan.condition;
        while ((code = MenuScan()) != kMenuTokNewline && code != kMenuTokEnd) {
            if (tokens.empty()) {
                line = g_scan.line;
                // Read after the first token, since scanning that token may have changed the
                // section kind; later tokens of a line do not change it.
                condition = g_scan.condition;
            }
            if (code == kMenuTokLabelError) error = true;
            tokens.push_back({code, g_scan.text, g_scan.number, g_scan.modifiers});
        }
        // The line on which the scanner stopped is not executed; its tokens may be incomplete.
        if (g_scan.stopped) return 1;
        if (tokens.empty()) {
            // Distinguishes the end of the source, answered with 0, from a stopped compilation,
            // answered with 1.
            if (code == kMenuTokEnd) return 0;
            continue;
        }
        (void)line;
        MenuStatement st;
        int first = tokens[0].code;
        bool header = first == kMenuKindStringsA || first == kMenuKindStringsB || first == kMenuKindPulldown ||
                      first == kMenuKindPairs || first == kMenuKindScreen || first == kMenuKindButtons ||
                      first == kMenuKindKeys || first == kMenuKindTags || first == kMenuKindToolBars;
        if (error) {
            // The label error was reported by the scanner; the line is absorbed.
        } else if (header || first == kMenuTokGroupName || first == kMenuTokLabel ||
                   first == kMenuTokNumberedLabel) {
            st.kind = first;
            st.name = tokens[0].text;
            st.page = tokens[0].number;
            error = tokens.size() != 1;
        } else if (first == kMenuTokUnknownHeader) {
            error = true;
        } else {
            // An item line is read with the section kind of its own line (a header sets the next line's).
            error = !BuildItem(condition, tokens, st);
        }
        if (error) {
            // The syntax message is left out when a label error opens or closes the token list,
            // because the scanner has already reported that line. The skipped-line diagnostic
            // follows in both cases and raises the error count.
            if (tokens[0].code != kMenuTokLabelError && !(tokens.size() > 0 && tokens.back().code == kMenuTokLabelError))
                MenuCompileError("syntax error near \"%.40s\"", tokens[0].text.c_str());
            Diagnose(kMenuResLineSkipped);
        } else {
            MenuStatementRun(st);
        }
        // A last line without a line end has been executed by now, so the end may be acted on.
        if (code == kMenuTokEnd) return g_scan.stopped ? 1 : 0;
    }
}

// ---- Executor ---------------------------------------------------------------------------------------------

int MenuMacroTranslate(std::string& text) {
    // An empty macro stays empty and gets no closing blank.
    if (text.empty()) return 0;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A '^' as the very last character has nothing to modify and is copied as it is.
        if (c == '^' && i + 1 < text.size()) {
            char next = text[++i];
            // "^ " quotes the next character: "^ ;" gives a plain ';' instead of a line end.
            if (next == ' ' && i + 1 < text.size()) {
                out.push_back(text[++i]);
            } else if (next == ' ') {
                out.push_back(' ');
            } else {
                // Keeping the low five bits makes the control character: 'C' (0x43) becomes 0x03.
                // So "^C^CLINE;" turns into two 0x03 bytes, "LINE" and a line end.
                out.push_back(static_cast<char>(next & 0x1F));
            }
        } else if (c == ';') {
            out.push_back('\n');
        } else if (c == '\t') {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    // The closing blank ends a word as ';' would: "LINE" becomes "LINE ", while a macro that ends
    // in a line end, a blank or '\' gets nothing.
    unsigned char last = out.empty() ? 0 : static_cast<unsigned char>(out.back());
    // Printable and neither a blank nor '\': 0x21..0x5B and 0x5D..0x7F.
    if (last >= 0x21 && last <= 0x7F && last != '\\') out.push_back(' ');
    text = out;
    return 1;
}

void TextTrimTrailing(std::string& text, char character) {
    while (!text.empty() && text.back() == character) text.pop_back();
}

namespace {

MenuDocument* Doc() {
    return g_reader.document;
}

// Registers a new section in list under the pending labels; on refusal prints 8483 and skips to the next
// header. The section's address, or null.
template <typename T>
T* Register(MenuEntryList& list, std::unique_ptr<T> section) {
    // The address is taken before ownership moves on; the callers go on filling the section
    // through it after it has been registered.
    T* raw = section.get();
    std::unique_ptr<MenuObject> object(std::move(section));
    if (!MenuSectionRegister(list, object, g_exec.pending)) {
        Diagnose(kMenuResDuplicateSection);
        g_exec.skipToHeader = true;
        // The address must not be used after a refusal, since the document's list did not accept
        // the section. The flag silences the lines that would have filled it.
        return nullptr;
    }
    g_exec.bits |= 2;
    return raw;
}

ScreenMenuSection* ScreenOpen(const std::string& name) {
    // The screen is made when its first item or break arrives, so labels and a page number given
    // after the header still apply to it. Null means that the registration was refused.
    if (g_exec.screen && (g_exec.bits & 2)) return g_exec.screen;
    auto section = std::make_unique<ScreenMenuSection>();
    section->name = name;
    section->page = g_exec.page;
    g_exec.screen = Register(Doc()->screenSections, std::move(section));
    return g_exec.screen;
}

void PulldownItem(const MenuStatement& st, std::string macro) {
    if (st.name.empty()) {
        Diagnose(kMenuResEmptyName);
        return;
    }
    std::string label = st.name;
    if (st.flags & kMenuItemMnemonic) {
        std::size_t at = label.find(st.mnemonic);
        // The '&' goes before the first character equal to the mnemonic, case included: "Line"
        // with 'n' becomes "Li&ne". A label without that character stays unchanged.
        if (at != std::string::npos) label.insert(at, "&");
    }
    // These three bits instruct the compiler and are acted on below, so they are kept out of the
    // stored item flags.
    std::uint32_t flags = st.flags & ~(kMenuItemCloses | kMenuItemMnemonic | kMenuItemExtra);
    if (!g_exec.popup || !(g_exec.bits & 2)) {
        // The first line after a header or label line gives the menu its title and adds no item.
        // The stack may still point into the previous menu and has to be emptied first.
        g_exec.submenuStack.clear();
        g_exec.popup = Register(Doc()->popupSections, std::make_unique<PopupMenuSection>(label, st.tag, kMenuFlagPopup));
        return;
    }
    if ((flags & kMenuFlagBitmap) && st.optionText.empty()) {
        Diagnose(kMenuResNoBitmapText);
        return;
    }
    if (flags & kMenuFlagPopup) {
        auto submenu = std::make_unique<PopupMenuSection>(kMenuSubmenuName, st.tag, kMenuFlagPopup);
        // Taken before the sub-menu moves into its item, because following lines are added through
        // this address.
        PopupMenuSection* sub = submenu.get();
        auto item = std::make_unique<PopupMenuItem>(label, std::move(submenu));
        item->tag = st.tag;
        item->flags = flags;
        if (flags & kMenuFlagBitmap) item->SetBitmapName(st.optionText);
        if (st.flags & kMenuItemExtra) item->extra = 1;
        MenuRuntimeIndexSet(Doc(), st.tag.c_str(), item.get());
        g_exec.popup->items.push_back(std::move(item));
        // The parent is remembered and the new sub-menu becomes the target of the following lines,
        // until an item with "end" brings the parent back.
        g_exec.submenuStack.push_back(g_exec.popup);
        g_exec.popup = sub;
        return;
    }
    auto item = std::make_unique<PopupMenuItem>(label, std::move(macro), st.tag, flags);
    if (flags & kMenuFlagBitmap) item->SetBitmapName(st.optionText);
    if (st.flags & kMenuItemExtra) item->extra = 1;
    MenuRuntimeIndexSet(Doc(), st.tag.c_str(), item.get());
    g_exec.popup->items.push_back(std::move(item));
    // The closing item has already been added, so it is the last entry of the sub-menu that it
    // closes. Two levels down, "{end end}" steps back twice to the outer menu; one more "end"
    // finds the stack empty and is reported.
    if (st.flags & kMenuItemCloses) {
        for (int k = 0; k < st.closeCount; ++k) {
            if (g_exec.submenuStack.empty()) {
                Diagnose(kMenuResCloseTooMany);
                break;
            }
            g_exec.popup = g_exec.submenuStack.back();
            g_exec.submenuStack.pop_back();
        }
    }
}

std::string ToolBarLabel(const std::string& name) {
    // Names with blanks cannot serve as a label as they are: "Draw Tools" becomes the prefix
    // followed by "Draw_Tools". Other names are used unchanged and without the prefix.
    if (name.find_first_of(" \t") == std::string::npos) return name;
    std::string label = kMenuToolBarPrefix;
    for (char c : name) label.push_back(c == ' ' || c == '\t' ? '_' : c);
    return label;
}

void ItemRun(const MenuStatement& st) {
    MenuDocument* doc = Doc();
    if (!(g_exec.bits & 1) || g_exec.kind < 0) {
        Diagnose(kMenuResBeforeSection);
        return;
    }
    // After a refused registration the section's lines are skipped up to the next header (a tool bar's
    // buttons up to the next tool bar).
    bool opensToolBar = g_exec.kind == kMenuKindToolBars && st.buttonMode == 0;
    if (g_exec.skipToHeader && !opensToolBar) return;
    std::string macro;
    if (st.hasMacro) {
        macro = st.macro;
        // Trailing blanks go first, so that the translation adds at most one closing blank.
        TextTrimTrailing(macro, ' ');
        MenuMacroTranslate(macro);
    }
    switch (g_exec.kind) {
    case kMenuKindStringsA:
    case kMenuKindStringsB: {
        // Bit 2 is cleared by headers and label lines, so the first line after either starts a new
        // list even though the old pointer may still be set.
        bool open = g_exec.strings && (g_exec.bits & 2);
        if (!open) {
            if (g_exec.kind == kMenuKindStringsA) {
                g_exec.strings = Register(doc->stringListsA, std::make_unique<StringListSectionA>());
            } else {
                g_exec.strings = Register(doc->stringListsB, std::make_unique<StringListSectionB>());
            }
        }
        if (g_exec.strings) g_exec.strings->lines.push_back(macro);
        break;
    }
    case kMenuKindPulldown:
        PulldownItem(st, std::move(macro));
        break;
    case kMenuKindPairs:
        // As with pull-down menus, the first line names the section and adds no item; the lines
        // after it become the items.
        if (g_exec.pairs && (g_exec.bits & 2)) {
            if (st.name.empty()) {
                Diagnose(kMenuResEmptyName);
                return;
            }
            g_exec.pairs->items.push_back(std::make_unique<PairTextItem>(st.name, macro, st.third, st.fourth));
        } else {
            // The title may be missing as a name and is then taken from the first bracketed text.
            std::string name = st.name.empty() ? st.third : st.name;
            if (name.empty()) {
                Diagnose(kMenuResEmptyName);
                return;
            }
            auto section = std::make_unique<PairTextSection>();
            section->name = name;
            g_exec.pairs = Register(doc->pairTextSections, std::move(section));
        }
        break;
    case kMenuKindScreen: {
        if (st.name.empty() && macro.empty()) {
            Diagnose(kMenuResEmptyName);
            return;
        }
        // An item without a label shows its macro. The first such name also becomes the name of
        // the screen it opens, and the item is added there as well.
        std::string name = st.name.empty() ? macro : st.name;
        if (ScreenMenuSection* screen = ScreenOpen(name)) {
            screen->items.push_back(std::make_unique<MenuItemBase>(name, macro));
        }
        break;
    }
    case kMenuKindButtons: {
        if (!(g_exec.macros && (g_exec.bits & 2))) {
            g_exec.macros = Register(doc->macroLists, std::make_unique<MacroListSection>());
        }
        if (g_exec.macros) g_exec.macros->lines.push_back(st.hasMacro ? macro : std::string(kMenuEmptyButtonText));
        break;
    }
    case kMenuKindKeys: {
        // Accelerators go straight into the document's one list: they open no section and use no
        // pending labels.
        auto record = std::make_unique<AcceleratorRecord>();
        record->key = st.key;
        record->flags = st.flags;
        record->text = (st.flags & kAccelTextIsTag) ? st.tag : macro;
        // The plain address has to be read before the move below empties record; the object itself
        // stays where it is.
        MenuRuntimeIndexSet(doc, st.tag.c_str(), record.get());
        doc->accelerators.push_back(std::move(record));
        break;
    }
    case kMenuKindTags:
        // A line with a tag but no text passes null and not an empty text.
        MenuTagTextSet(doc, st.tag.c_str(), st.name.empty() ? nullptr : st.name.c_str());
        MenuRuntimeIndexSet(doc, st.tag.c_str(), nullptr);
        break;
    case kMenuKindToolBars:
        if (st.buttonMode == 0) {
            // Each bar is registered on its own, so a refused one must not silence the bars after
            // it.
            g_exec.skipToHeader = false;
            // If this bar turns out to have no name, its buttons are reported as having no tool
            // bar instead of landing in the previous bar.
            g_exec.toolBar = nullptr;
            auto section = std::make_unique<ToolBarSection>();
            section->name = st.name;
            section->caption = st.tag;
            section->style = static_cast<std::uint16_t>(st.flags & 0x2);
            auto record = std::make_unique<ToolBarRecord>();
            record->buttonValue = static_cast<std::uint16_t>(st.buttonValue);
            record->flags = st.flags;
            for (int k = 0; k < 3; ++k) record->values[k] = st.values[k];
            // The bar's own record has to come first: the image strips count their cells from
            // record index 1.
            section->records->records.push_back(std::move(record));
            if (st.name.empty()) {
                Diagnose(kMenuResEmptyName);
                return;
            }
            // The header of a tool-bar section adds no label, so each bar brings its own name here
            // before it is registered.
            g_exec.pending.push_back(ToolBarLabel(st.name));
            ToolBarSection* raw = section.get();
            g_exec.toolBar = Register(doc->toolBarSections, std::move(section));
            if (g_exec.toolBar) MenuRuntimeIndexSet(doc, st.tag.c_str(), raw);
        } else {
            if (!g_exec.toolBar) {
                Diagnose(kMenuResNoToolBar);
                return;
            }
            auto item = std::make_unique<ToolButtonItem>(st.name, macro, st.tag);
            auto record = std::make_unique<ToolButtonRecord>();
            record->mode = static_cast<std::uint16_t>(st.buttonMode);
            record->flags = st.flags;
            for (int k = 0; k < 3; ++k) record->texts[k] = st.buttonTexts[k];
            record->state = static_cast<std::uint16_t>(st.state);
            // Indexed before ownership of the item passes to the bar, because item is empty after
            // the move.
            MenuRuntimeIndexSet(doc, st.tag.c_str(), item.get());
            g_exec.toolBar->ItemAdd(std::move(item), std::move(record));
        }
        break;
    default:
        break;
    }
}

// The path without its extension: the name of a document that has no group statement.
std::string PathWithoutExtension(const std::string& path) {
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.find_last_of("/\\");
    // A '.' inside a folder name is no extension: "/a.b/menu" is returned whole, "/a.b/menu.x" as
    // "/a.b/menu".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(0, dot);
    return path;
}

}  // namespace

void MenuStatementRun(const MenuStatement& statement) {
    MenuDocument* doc = Doc();
    // Without an open source there is no document to fill, and the statement is dropped.
    if (!doc) return;
    MenuStatement st = statement;
    switch (st.kind) {
    case kMenuKindStringsA:
    case kMenuKindStringsB:
    case kMenuKindPulldown:
    case kMenuKindPairs:
    case kMenuKindScreen:
    case kMenuKindButtons:
    case kMenuKindKeys:
    case kMenuKindTags:
    case kMenuKindToolBars:
        if (!(g_exec.bits & 1)) {
            // The first header settles the group name from the path if no group statement came
            // before it. From then on bit 1 refuses a later group statement.
            doc->name = PathWithoutExtension(g_reader.path);
            g_exec.bits |= 1;
        }
        g_exec.kind = st.kind;
        // Ends the section that was open; the next one is created by the first item line under
        // this header.
        g_exec.bits &= ~2u;
        g_exec.page = 1;
        ForgetOpen();
        g_exec.skipToHeader = false;
        g_exec.pending.clear();
        // A tool-bar header's name is not used, because every bar inside the section is registered
        // under its own.
        if (st.kind != kMenuKindToolBars && !st.name.empty()) g_exec.pending.push_back(st.name);
        break;
    case kMenuTokGroupName:
        if (g_exec.bits & 1) {
            Diagnose(kMenuResSecondGroup);
            // Reaching the limit makes the next MenuSourceRead report the stop and end the input,
            // so the compilation ends without a separate signal.
            g_exec.errors = kMenuErrorLimit;
        } else if (st.name.empty()) {
            Diagnose(kMenuResEmptyName);
        } else {
            doc->name = st.name;
            g_exec.bits |= 1;
        }
        break;
    case kMenuTokNumberedLabel:
        // The next item line opens a new section of the same kind. Labels add up, so several in a
        // row can name one section.
        g_exec.bits &= ~2u;
        g_exec.pending.push_back(st.name);
        g_exec.page = st.page;
        g_exec.skipToHeader = false;
        break;
    case kMenuTokLabel:
        // A plain label needs a section header before it, since the header decides what kind of
        // section the label will name.
        if (!(g_exec.bits & 1) || g_exec.kind < 0) {
            Diagnose(kMenuResBeforeSection);
            break;
        }
        g_exec.bits &= ~2u;
        g_exec.skipToHeader = false;
        g_exec.pending.push_back(st.name);
        break;
    case kMenuTokLineBreak:
        if (g_exec.kind != kMenuKindScreen) break;
        if (g_exec.skipToHeader) break;
        if (st.name.empty()) {
            Diagnose(kMenuResEmptyName);
            break;
        }
        // A break as the first line also opens the screen, which then takes kMenuScreenBreakName
        // as its name.
        if (ScreenMenuSection* screen = ScreenOpen(st.name)) {
            screen->items.push_back(std::make_unique<MenuItemBase>(st.name, std::string()));
        }
        break;
    case kMenuKindItem:
        ItemRun(st);
        break;
    default:
        break;
    }
}

const std::vector<MenuDiagnostic>& MenuCompileDiagnostics() {
    // The reference stays valid, but the next MenuSourceOpen empties the list behind it.
    return g_diagnostics;
}

int MenuCompileErrorCount() {
    return g_exec.errors;
}

int MenuSourceCompile(MenuDocument* document, const char* basePath, const char* extension) {
    if (!document || !basePath) return 0;
    // The name's extension (after its last '.', past its last separator) gives way to the given one.
    std::string path = basePath;
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of('/');
    // Only an extension of the file name is removed: "/menus.d/drafter" keeps its folder's '.',
    // while "/menus/drafter.old" becomes "/menus/drafter" before the new extension is added.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    path += extension ? extension : kMenuSourceExtension;
    if (!MenuSourceOpen(document, path.c_str())) return 0;
    // The status text with the progress, which the reader advances as it reads. No layer offers a wait
    // cursor yet: there is none to show.
    char text[128];
    ResStringLoad(kMenuResReading, MenuResourceDefault(kMenuResReading), text, sizeof text);
    const std::string status = std::string(text) + path;
    ConsoleProgressShow(status.c_str(), 0);
    // Follows the opening because the scanner's state is global: characters put back or a stop
    // left from an earlier run would otherwise reach this one.
    MenuScanReset();
    MenuParse();
    ConsoleProgressEnd();
    // The error count and diagnostics outlive the closing, so the caller can still read them. The
    // 1 returned below says that the source was opened and read, not that it had no errors.
    MenuSourceClose();
    MenuScanReset();
    StatusBarIdleText();
    document->sourceStamp = FileStampSeconds(path.c_str());
    return 1;
}

}  // namespace drafter
