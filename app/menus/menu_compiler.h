// The menu source compiler: turns a menu source (the language of data/menus/README.md) into the content of a
// MenuDocument. A reader hands the file in 2048-byte blocks, a hand-written scanner cuts it into tokens, a
// hand-written line parser builds one statement record per statement and the executor creates the sections,
// items and records of the document. The compiler is one instance (not re-entrant).
//
//     if (MenuSourceCompile(&document, "/menus/drafter", ".dfm")) ...  // 0 only when the source cannot be opened
//     for (const MenuDiagnostic& d : MenuCompileDiagnostics()) ...      // what the last compilation reported
//
// Diagnostics name their line and go to the console; twenty of them, a user break or a late group name end the
// input early, and what was built so far stays in the document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drafter {

class MenuDocument;

// ---- Token codes (what the parser and the statement records rely on) ----------------------------------
enum MenuToken : int {
    kMenuTokEnd = 0,
    kMenuTokNewline = 10,
    kMenuTokError = 256,
    kMenuKindStringsA = 258,
    kMenuKindStringsB = 259,
    kMenuKindPulldown = 260,
    kMenuKindPairs = 261,
    kMenuKindScreen = 262,
    kMenuKindButtons = 263,
    kMenuTokGroupName = 264,
    kMenuTokUnknownHeader = 265,
    kMenuTokNumberedLabel = 266,
    kMenuTokLabel = 267,
    kMenuTokName = 268,
    kMenuTokLineBreak = 269,
    kMenuTokMacro = 270,
    kMenuKindKeys = 271,
    kMenuKindTags = 272,
    kMenuKindToolBars = 273,
    kMenuTokBar = 275,       // the five tool-bar line words, mode 0..4
    kMenuTokButton = 276,
    kMenuTokControl = 277,
    kMenuTokBuiltin = 278,
    kMenuTokSpace = 279,
    kMenuTokTag = 281,
    kMenuTokBracketed = 283,
    kMenuTokConstructEnd = 284,  // '}' of an option list; after an accelerator key: the modifier bits
    kMenuTokPlainText = 285,
    kMenuTokKey = 291,
    kMenuTokNoMacro = 301,   // "-" alone: a macro line without a macro
    kMenuTokWord = 302,      // a word no option table knows
    kMenuTokNumber = 303,
    kMenuTokFlagOption = 304,
    kMenuTokMnemonic = 305,
    kMenuTokBitmap = 306,
    kMenuTokLabelError = 307,
    kMenuKindItem = 283,     // statement kind of items
};

// Modifier bits of accelerators (codes 292..296 of the modifier table add these).
inline constexpr std::uint32_t kMenuModifierBits[5] = {2, 4, 1, 16, 32};

// ---- Limits -------------------------------------------------------------------------------------------
inline constexpr int kMenuTokenMax = 1023;      // characters of one token
inline constexpr int kMenuLabelMax = 2047;      // characters of a bracketed label or a continued macro
inline constexpr int kMenuPushBackMax = 1024;   // characters pushed back
inline constexpr int kMenuOptionTextMax = 63;   // characters of an option text (a bitmap name)
inline constexpr int kMenuReadBlock = 2048;     // bytes the reader takes at once
inline constexpr int kMenuErrorLimit = 20;      // diagnostics that end the input

// String resources (group kResStringGroup) of the compiler's diagnostics and status texts.
enum MenuResource : int {
    kMenuResReading = 8326,
    kMenuResWriting = 8327,
    kMenuResGeneratedWriting = 8328,
    kMenuResDuplicateDocument = 8403,
    kMenuResCloseTooMany = 8480,
    kMenuResBeforeSection = 8481,
    kMenuResNoToolBar = 8482,
    kMenuResDuplicateSection = 8483,
    kMenuResTooLong = 8484,
    kMenuResEmptyName = 8485,
    kMenuResNoBitmapText = 8486,
    kMenuResLineSkipped = 8487,
    kMenuResSecondGroup = 8488,
    kMenuResStopped = 8489,
};

// The fixed texts the executor puts in.
inline constexpr const char* kMenuToolBarPrefix = "TB_";        // before a tool-bar name that holds blanks
inline constexpr const char* kMenuSubmenuName = "SUBMENU";      // the name of a cascading submenu
inline constexpr const char* kMenuScreenBreakName = "---";      // the name of a screen-menu line break
inline constexpr const char* kMenuEmptyButtonText = "\x03";     // a button line without a macro (cancel)

// ---- Statement record ----------------------------------------------------------------------------------
struct MenuStatement {
    int kind = 0;  // 258..263, 271..273 section headers, 264 group name, 266, 267 labels, 269, 283 item
    std::string tag;
    std::string name;
    std::string macro;
    bool hasMacro = false;
    std::uint32_t flags = 0;
    std::int32_t closeCount = 0;
    char mnemonic = 0;
    std::string optionText;
    std::int32_t page = 0;
    std::string third;
    std::string fourth;
    std::uint32_t key = 0;
    std::uint32_t buttonValue = 0;
    std::uint32_t buttonMode = 0;
    std::string buttonTexts[3];
    std::int32_t values[3] = {0, 0, 0};
    std::int32_t state = 0;
};

// Item flags the executor takes out first.
inline constexpr std::uint32_t kMenuItemCloses = 0x10000;
inline constexpr std::uint32_t kMenuItemMnemonic = 0x20000;
inline constexpr std::uint32_t kMenuItemExtra = 0x40000;

// One diagnostic of the last compilation: its resource (0 for a syntax error), line and text.
struct MenuDiagnostic {
    int resource;
    int line;
    std::string text;
};

// ---- Interfaces ---------------------------------------------------------------------------------------

// Resets the executor, remembers the document, opens the source. 1, or 0 when it cannot be opened.
int MenuSourceOpen(MenuDocument* document, const char* path);
// Closes the source and forgets the document. 1.
int MenuSourceClose();
// Scanner back to its start: line 1, start condition 0, nothing pushed back.
void MenuScanReset();
// The parser: 0 on success, 1 when it could not recover (the scanner stopped on an overlong token).
int MenuParse();
// The next token code; 0 at the end of input. Its text and number: MenuScanText(), MenuScanNumber().
int MenuScan();
const std::string& MenuScanText();
std::int32_t MenuScanNumber();
int MenuScanLine();
// The executor.
void MenuStatementRun(const MenuStatement& statement);
// The reader: the next byte (a carriage return given as a blank) or -1.
int MenuSourceRead();
// Character input with line counting, push-back (at most kMenuPushBackMax) and skipping past a text.
int MenuScanInput();
void MenuScanUnput(int character);
// Reads until text has been read; 1, or 0 when the input ended first (reported).
int MenuScanSkipTo(const char* text);
// The parser's diagnostic: the line and the formatted text, on the console.
void MenuCompileError(const char* format, ...);
// What the last compilation reported, and its error count.
const std::vector<MenuDiagnostic>& MenuCompileDiagnostics();
int MenuCompileErrorCount();

// The window side's compile: replaces basePath's extension by extension (the template extension when null),
// opens it (0 at once when that fails), runs the parser with status text 8326 and the file name, progress 0 to
// 100, closes, resets the scanner, shows the idle status text and stores the source's stamp in the document.
// 1, whatever the parser reported.
int MenuSourceCompile(MenuDocument* document, const char* basePath, const char* extension);

// The macro-text service: '^' and a blank give the next character as it is, '^' and c give c AND 0x1F, ';' a
// line end, a tab a blank; a blank is appended when the last character is printable and neither a blank nor
// '\'. 0 for an empty text, else 1.
int MenuMacroTranslate(std::string& text);
inline int MenuTextDecode(std::string& text) {
    return MenuMacroTranslate(text);
}
// Removes every trailing occurrence of character.
void TextTrimTrailing(std::string& text, char character);

}  // namespace drafter
