// The console window's own state and life: the history limit of the application's store, the console
// list, the child layout for a client rectangle, the profile font and colours of a console (read when it is
// made, written back when it goes), the text pane's size handler, and the band a docked console bar paints
// between itself and the drawing area.
//
// Qt-free: the widgets call these with what Qt measures (pixels per inch, pitch, palette colours, scroll
// bar sizes); painting goes through a PanePainter and invalidation through a ConsolePaneHost.
//
//     ConsoleWindowSettings s;  s.titleId = kStringConsoleTitleDocked;
//     ConsoleColorsLoad(s, profile, flag, system);    // at creation
//     ConsoleWindowLayoutRects r = ConsoleWindowLayout(window, horizontalBarHeight);
//     ConsoleColorsSave(s, profile); ConsoleFontSave(s, profile, dpi);   // at teardown
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/console/console_panes.h"
#include "ui/console/console_store.h"
#include "ui/profile/profile_values.h"

namespace drafter {

// ---- Constants
// ---------------------------------------------------------------------------------------------

// A history limit below this is refused.
constexpr int kConsoleHistoryFloor = 20;
// The preference takes only limits in this range.
constexpr int kConsoleHistoryPreferenceMin = 25;
constexpr int kConsoleHistoryPreferenceMax = 2048;
// What the application's store starts with.
constexpr int kConsoleStoreAppLimit = 2048;
constexpr int kConsoleStoreAppWidth = 80;

// String resources (group 900): window titles (also the profile key stems), key suffixes, the section.
constexpr int kStringConsoleTitleText = 8312;    // the text window's console
constexpr int kStringConsoleTitleDocked = 8316;  // the docked console
constexpr int kStringConsoleBackSuffix = 8317;   // background colour key suffix
constexpr int kStringConsoleTextSuffix = 8318;   // text colour key suffix
constexpr int kStringConsoleSection = 8321;      // the profile section

// The margin round the children, and the docked bar's band.
constexpr int kConsoleInset = 4;
constexpr int kConsoleBandHeight = 4;
// A dock word with one of these bits docks the bar at the top.
constexpr std::uint32_t kDockTopBits = 0x2800;
// The default font: 10 points.
constexpr int kConsoleDefaultPoints = 10;
constexpr int kFontWeightNormal = 400;
constexpr int kFontWeightBold = 700;

// ---- The store's limit and the console list
// ---------------------------------------------------------------

// Sets the application's values on a new store: limit 2048, width 80, log and expand-tabs on.
void ConsoleTextStoreAppInit(ConsoleTextStore& store);
// -1 for n below 20; else drops the oldest lines above n at once (the non-empty count kept right),
// stores n and answers 0.
int ConsoleHistoryLimitSet(ConsoleTextStore& store, int n);
// The preference's setter on the application's store: acts only for 25..2048; answers the old limit.
int ConsoleHistoryLinesSet(int n);
// The application's store's limit; 0 when there is none.
int ConsoleHistoryLinesGet();
// Appends the listener unless null or already listed: 1 when appended.
int ConsoleRegister(ConsoleTextStore* store, ConsoleStoreListener* console);
// Removes it: 1 when it was found, 0 for null or not listed.
int ConsoleUnregister(ConsoleTextStore* store, ConsoleStoreListener* console);

// ---- Geometry
// ----------------------------------------------------------------------------------------------

// 0 for n <= 0, else n x character width + 8.
int ConsoleWidthForColumns(const ConsoleWindow& window, int columns);
// The lines a client height H shows (1: only the input line fits).
int ConsoleLinesForHeight(const ConsoleWindow& window, int height);

// Where the children go; a parked child is at (-1, -1, 0, 0).
struct ConsoleWindowLayoutRects {
    int lines = 0;
    RectI pane;
    RectI scrollBar;
};
inline constexpr RectI kConsoleParked{-1, -1, 0, 0};
// Lays out window.client: the pane and scroll bar rectangles, then places the input line
// (ConsoleInputLinePlace without repainting). horizontalBarHeight: the system's horizontal scroll-bar height.
ConsoleWindowLayoutRects ConsoleWindowLayout(ConsoleWindow& window, int horizontalBarHeight);

// The text pane's size handler: invalidates only the grown strips (the old scroll-bar strip included),
// updates the scroll ranges, and scrolls to the end when the height changed.
void ConsoleTextPaneOnSize(ConsoleTextPane& pane, int width, int height, int verticalBarWidth,
                           int horizontalBarHeight);

// ---- Font and colours
// --------------------------------------------------------------------------------------

struct ConsoleColours {
    std::uint32_t text = 0x000000, background = 0xFFFFFF;
    std::uint32_t highlightText = 0xFFFFFF, highlightBackground = 0x800000;
};

// What a console keeps besides its panes.
struct ConsoleWindowSettings {
    int titleId = kStringConsoleTitleText;
    std::string faceName;
    int fontHeight = 0;  // pixels; negative: character height
    int bold = 0;
    int italic = 0;
    ConsoleColours colours;
    int docked = 0;
    std::unique_ptr<std::vector<std::uint8_t>> reserved;  // an owned block, null by default
};

// The system colours, then (when colourFlag is 1) the profile's text and background colours; both read:
// the highlight colours are the two swapped. 1, or 0 when a string is missing or a read fails.
int ConsoleColorsLoad(ConsoleWindowSettings& console, const char* profile, int colourFlag,
                      const ConsoleColours& system);
// Writes both colours whatever the flag: 1 when both were written.
int ConsoleColorsSave(const ConsoleWindowSettings& console, const char* profile);
// Writes the font (height in points of the positive pixel height, weight 700 when bold). 1.
int ConsoleFontSave(const ConsoleWindowSettings& console, const char* profile, int pixelsPerInchY);
// Reads the stored font: 1 and the console's face, negative pixel height, bold and italic set; else 0.
int ConsoleFontLoad(ConsoleWindowSettings& console, const char* profile, int pixelsPerInchY);
// The default font: face, 10 points in pixels (negative), not bold, not italic.
void ConsoleFontDefault(ConsoleWindowSettings& console, const char* face, int pixelsPerInchY);
// Takes a candidate font: a variable-pitch one is refused and the default put in its place. 1 when the
// candidate was taken.
int ConsoleFontAccept(ConsoleWindowSettings& console, int fixedPitch, const char* defaultFace,
                      int pixelsPerInchY);

// ---- Pane fonts and the store
// -----------------------------------------------------------------------------

// Binds the pane to the store and shows the end of its history.
void ConsoleTextPaneAttachStore(ConsoleTextPane& pane, ConsoleTextStore* store);
// A font measured (average character width, height + leading) on the pane: both positions to 0, both
// cached ranges forced (-1) and the scroll bars updated; with redraw the pane is repainted unless it is
// minimised.
void ConsoleTextPaneSetFont(ConsoleTextPane& pane, int charWidth, int lineHeight, int redraw);
// The same on the input line, without the scroll reset.
void ConsoleInputLineSetFont(ConsoleInputLine& line, int charWidth, int lineHeight);

// ---- Copy and paste
// ---------------------------------------------------------------------------------------

// The console's copy operation: history lines firstLine..lastLine (firstLine negative: the whole
// history), counted among the non-empty lines with nonEmpty; the first line from firstColumn and the last
// up to lastColumn (negative: no limit); a line break after each line.
std::string ConsoleCopyRangeText(const ConsoleTextStore& store, int firstLine, int lastLine, int firstColumn,
                                 int lastColumn, int nonEmpty);
// The pane's selection in order as ConsoleCopyRangeText gives it; "" without a selection.
std::string ConsoleSelectionText(const ConsoleTextPane& pane);
// The console's paste: sends the text up to its first carriage return or line feed as command text; 1
// when something was sent.
int ConsolePasteText(const char* text);

// ---- The docked bar's band
// ---------------------------------------------------------------------------------

struct ConsoleBandColours {
    std::uint32_t face = 0xC0C0C0, shadow = 0x808080, highlight = 0xFFFFFF, frame = 0x000000;
};
// 4 pixels across the client width: at the bottom when docked at the top, else at the top.
RectI ConsoleBarBandRect(const RectI& client, std::uint32_t dockWord);
// With a painter: the 3-D frame (shadow top and left, highlight bottom and right) and the face inside;
// without one the rectangle is invalidated through host (when given).
void ConsoleBarBandDraw(PanePainter* painter, const RectI& rect, const ConsoleBandColours& colours,
                        ConsolePaneHost* host);
// Paints a docked bar's 1-pixel line and band; a floating bar paints nothing.
void ConsoleBarOnPaint(PanePainter& painter, const RectI& client, int docked, std::uint32_t dockWord,
                       const ConsoleBandColours& colours);
// Where a bar's console goes: the client less the band and its line when docked (5 pixels at the bottom
// when docked at the top, else at the top); the whole client when floating.
RectI ConsoleBarConsoleRect(const RectI& client, int docked, std::uint32_t dockWord);

// ---- The frame round the children
// -------------------------------------------------------------------------

// Paints the 4-pixel margin in the button face with a sunken frame in it (shadow top and left, highlight
// bottom and right), then the inner frames (window frame top and left, face bottom and right): round the
// text pane when it shows (its bottom edge ends where the scroll-bar column begins) and round the input
// line's band (up to the scroll-bar column).
void ConsoleWindowFramePaint(PanePainter& painter, const ConsoleWindow& window,
                             const ConsoleWindowLayoutRects& layout, const ConsoleBandColours& colours);

}  // namespace drafter
