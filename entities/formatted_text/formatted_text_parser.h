// The formatting-code parser of formatted (multi-line) text.
//
// FormattedTextParse scans the contents of a formatted text once, from start to end, keeps the current
// RunFormat on a stack of eight (the base format and at most seven groups opened with '{'), and hands the
// text to a RunCallback piece by piece, each with the format that applies and the index of its line:
//   - runs of plain text (the pending run, handed over when a code, a brace, a line break or the end
//     interrupts it; in the wrapping pass also every word with its trailing blanks);
//   - stacked texts (\S): the upper text, with the lower text behind its terminator in the same buffer and
//     runFlags bit 0 set;
//   - literal characters (\\, \{, \}) and the fixed one-character texts of \~ and of an unrecognised code;
//   - paragraph breaks (\P) as a null text of length 0.
// The callback's answer steers the scan: 0 stops it (the parse answers 0); 2 replaces the pending run by
// the format's `replacement` (RunReplace); 3 breaks the line in front of the run, stacked text or literal
// (LineBreakInsert) and hands it over again on the new line; anything else goes on. Malformed codes are
// counted in faultCount and never stop the scan.
//
// Every pass over a formatted text runs through here: the wrapping and measuring passes of layout, the
// draw, the fragment enumeration, the run emission and the spelling check. The parser keeps no state of
// its own between calls; what it reads and changes lives in the FormattedTextParseState that the formatted
// text keeps. Positions inside the contents are offsets, never addresses, so a replacement or a break that
// moves the text leaves nothing dangling; the callback's text pointer is valid only during the call.
//
// The parse allocates nothing: the format stack and the stacked-text buffer live on the stack of the call,
// runs are handed over as pointers into the contents, and the breaks and replacements go into the spare
// bytes of the contents buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Limits and constants --------------------------------------------------------------------------------

// Lines of a formatted text: indices 0 to 99; the parser counts no line beyond the last.
constexpr int kFormattedTextMaxLines = 100;
constexpr int kFormattedTextLastLine = kFormattedTextMaxLines - 1;
// Spare bytes the contents buffer holds beyond the text and its terminator, for the line breaks of the
// wrapping pass and for replacements that grow a run.
constexpr std::size_t kFormattedTextSpareBytes = 200;
// The line-break character the wrapping pass inserts, which also breaks a line where it stands.
constexpr char kFormattedTextLineBreak = '\n';

// Formats on the stack: the base format and at most seven open groups.
constexpr int kRunFormatStackSize = 8;
constexpr int kRunFormatMaxGroups = kRunFormatStackSize - 1;
// The stacked-text buffer: upper text, its terminator, lower text, its terminator.
constexpr std::size_t kStackedTextBufferSize = 1024;
// A font name in a format: at most 255 characters and the terminator.
constexpr std::size_t kRunFormatNameSize = 256;

// Wrapping is on when the reference width is not smaller than the height times this factor; it is also the
// lower bound of a \W width factor.
constexpr double kFormattedTextWrapThresholdFactor = 0.1;
// Upper bound of a \W width factor (both bounds included).
constexpr double kRunFormatMaxWidthFactor = 10.0;
// Bounds of a \T tracking factor (both included).
constexpr double kRunFormatMinTrackingFactor = 0.75;
constexpr double kRunFormatMaxTrackingFactor = 4.0;

// The main font of the base format when the text has no style whose fonts load and the alternate font
// setting is empty.
constexpr const char* kFormattedTextDefaultFontName = "standard";
// The session setting that names the alternate font (read through SettingLookup).
constexpr const char* kFormattedTextAlternateFontSetting = "AlternateFont";
// The one-character text handed over for \~ outside the wrapping pass.
constexpr const char* kFormattedTextHardSpaceText = " ";
// The one-character text handed over for an unrecognised code: the backslash, so that the code shows as
// it was written (its letter starts the next run).
constexpr const char* kFormattedTextFaultText = "\\";

// runFlags bits.
constexpr std::uint32_t kRunFlagStacked = 0x1;      // the text is a stacked text
constexpr std::uint32_t kRunFlagFractionBar = 0x2;  // stacked with a bar ('/'); meaningful with bit 0 only
constexpr std::uint32_t kRunFlagUnderline = 0x4;
constexpr std::uint32_t kRunFlagOverline = 0x8;

// Answers of a RunCallback.
constexpr int kRunAnswerStop = 0;
constexpr int kRunAnswerGoOn = 1;
constexpr int kRunAnswerReplace = 2;
constexpr int kRunAnswerBreak = 3;

// ---- Run format and callback -----------------------------------------------------------------------------

struct RunFormat {
    char fontName[kRunFormatNameSize];     // main font file name
    char bigFontName[kRunFormatNameSize];  // font file name for double-byte characters
    double height;                         // character height
    double widthFactor;
    double obliqueAngle;  // radians
    double trackingFactor;
    std::int16_t colour;
    std::int32_t alignment;  // 0, 1 or 2
    std::uint32_t runFlags;  // kRunFlag*
    // The text that replaces the pending run when the callback answers 2 (kept in this process only; the
    // parser clears it after use). It must not point into the contents.
    const char* replacement;
};

// Called with the text (a null text of length 0 for a paragraph break), its length, the format that
// applies (the callback may set its replacement), the line index and the parse's user value.
using RunCallback = int (*)(const char* text, std::size_t length, RunFormat* format, int lineIndex,
                            void* userValue);

// ---- The fields a parse works on -------------------------------------------------------------------------

// What a formatted text gives the parser and gets back. The formatted text entity keeps one; other
// entities that measure text through a temporary formatted text do the same.
struct FormattedTextParseState {
    // The contents: zero-terminated, or null for an empty text. contentsSize is the number of bytes
    // allocated for them (text, terminator and spare bytes); breaks and growing replacements are refused
    // when they would not fit.
    char* contents = nullptr;
    std::size_t contentsSize = 0;
    // Scratch of the current line, reset at every line break; the callbacks of layout keep their running
    // extent here.
    Vector3 pen;
    double advance = 0.0;
    // The current line during a parse, the last line afterwards (0 to 99).
    std::int32_t lineIndex = 0;
    // Formatting faults the last parse met.
    std::int32_t faultCount = 0;
    // What the base format is made from: the text style (null for none), the nominal height and the colour
    // (the entity's colour number; the owner refreshes it before a parse).
    ObjectId textStyle = kNullObjectId;
    double height = 0.0;
    std::int16_t colour = 0;
    // Where LineBreakInsert put its breaks, in ascending order (offsets into the contents, kept current
    // by later breaks and replacements): ContentsStripBreaks removes exactly these, so line-break
    // characters that came with the contents stay. At most one break per line after the first.
    std::uint32_t insertedBreaks[kFormattedTextLastLine] = {};
    std::int32_t insertedBreakCount = 0;
};

// ---- Seams -----------------------------------------------------------------------------------------------

// Fills fontName, bigFontName, widthFactor and obliqueAngle of the format from the text style and answers
// 1 when the style's fonts load; any other answer leaves the fallback. Installed by the text-style layer;
// without it no style counts as loaded.
using RunFormatStyleHook = int (*)(ObjectId textStyle, RunFormat* format);
// Installs the hook (null removes it) and answers the previous one.
RunFormatStyleHook RunFormatStyleHookSet(RunFormatStyleHook hook);

// ---- Operations ------------------------------------------------------------------------------------------

// The base format of a parse: the style's fonts, width factor and oblique angle when the text has a style
// and its fonts load; else the alternate font setting (when not empty) or the default font, no big font,
// width factor 1 and oblique angle 0. Tracking factor 1, the text's height and colour, alignment 0, no
// run flags, no replacement.
void RunFormatBase(const FormattedTextParseState* text, RunFormat* format);

// Scans the contents once (above). pen, advance, lineIndex and faultCount start at zero. wrapFlag is
// non-zero only in the wrapping pass of layout: blanks end words there and \~ joins two words. The callback
// gets userValue as its last argument. Answers 1 when the whole text was scanned (also for null contents,
// where the callback is never called) and 0 when the parse stopped.
int FormattedTextParse(FormattedTextParseState* text, RunCallback callback, int wrapFlag, void* userValue);

// Inserts one line-break character at the offset, shifting the rest of the text and its terminator one
// place on, and records it for ContentsStripBreaks; adds 1 to lineIndex and resets pen and advance.
// Answers 1; 0 with nothing changed when lineIndex is already the last line, the break record is full or
// the buffer has no spare byte left.
int LineBreakInsert(FormattedTextParseState* text, std::size_t position);

// Removes, in place, the line breaks that LineBreakInsert put into the contents since the last strip, so
// that the contents are again as they were given (byte for byte), and forgets them.
void ContentsStripBreaks(FormattedTextParseState* text);

// Answer of RunReplace when it replaced nothing.
constexpr std::ptrdiff_t kRunReplaceRefused = PTRDIFF_MIN;

// Replaces the length characters at the offset by the replacement, moving the rest of the contents (with
// its terminator), and answers the replacement's length minus length. kRunReplaceRefused, with nothing
// changed, for a null replacement or contents, a run that passes the end of the text, or growth beyond
// the spare bytes left.
std::ptrdiff_t RunReplace(FormattedTextParseState* text, std::size_t position, std::size_t length,
                          const char* replacement);

// Reads the real number of a \H, \Q, \T or \W code at the offset in text and moves the offset past it:
// an optional sign, digits with an optional decimal point, an optional exponent. Mode 1 (\Q) reads an
// angle in degrees and answers radians. Without a number there the offset stays and the current value is
// the answer; a number out of range is passed over and the current value is the answer.
double CodeNumberRead(const char* text, std::size_t* position, int mode, double current);

}  // namespace drafter
