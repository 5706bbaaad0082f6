// The operations of the console window classes on the console text store: the history pane's scrolling,
// painting and mouse selection (ConsoleTextPane), the input line's prompt wrapping and sizing
// (ConsoleInputLine), and the console window's child layout (ConsoleWindow).
//
// The records are Qt-free. What a widget must do (scroll-bar ranges and positions, scrolling its contents,
// invalidating, moving the input line) goes through a ConsolePaneHost; painting goes through a
// PanePainter (the Qt side draws with a QPainter, tests record the calls). A ConsoleWindow is the store's
// listener: register it in store.listeners and it follows the store.
//
//     ConsoleWindow window(store);            // host and painter: the widget's
//     window.pane.clientWidth = 640; ...
//     store.listeners.push_back(&window);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/console/console_store.h"
#include "ui/framework/dock_bar.h"
#include "ui/profile/profile_values.h"

namespace drafter {

// ---- What the widgets do
// -----------------------------------------------------------------------------------

constexpr int kScrollHorizontal = 0;
constexpr int kScrollVertical = 1;

// Every member does nothing by default.
class ConsolePaneHost {
public:
    virtual ~ConsolePaneHost() = default;
    virtual void ScrollRangeSet(int bar, int minimum, int maximum) {
        (void)bar, (void)minimum, (void)maximum;
    }
    virtual void ScrollPositionSet(int bar, int position) { (void)bar, (void)position; }
    // Scrolls the window's contents by dy pixels (negative: up).
    virtual void ScrollContents(int dy) { (void)dy; }
    virtual void Invalidate(const RectI& rect) { (void)rect; }
    virtual void Update() {}
    // Moves and sizes the input line (console window only).
    virtual void InputLineMove(const RectI& rect) { (void)rect; }
};

class PanePainter {
public:
    virtual ~PanePainter() = default;
    // One opaque text output clipped to band: text at (x, y), the band filled with background first.
    virtual void TextOpaque(const RectI& band, int x, int y, const std::string& text,
                            std::uint32_t textColour, std::uint32_t background) = 0;
    // A solid fill (FillRectSolid).
    virtual void Fill(const RectI& rect, std::uint32_t colour) = 0;
};

// An external scroll-bar control's range and position.
struct ScrollControl {
    int minimum = 0;
    int maximum = 0;
    int position = 0;
};

// ---- The history pane
// --------------------------------------------------------------------------------------

// The position ScrollToEnd takes when the range is negative.
constexpr int kScrollEndFallback = 32700;
constexpr int kPaneLongestLineDefault = 80;

struct ConsoleTextPane {
    ConsoleTextStore* store = nullptr;
    ConsolePaneHost* host = nullptr;
    int hasFont = 0;
    int visible = 1;
    int minimised = 0;
    int firstVisible = 0;  // vertical position
    int verticalRange = 0;
    int horizontalRange = 0;
    int horizontalPosition = 0;  // characters
    int charWidth = 0;
    int lineHeight = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    int verticalDisabled = 0;
    int horizontalDisabled = 1;
    int longestLine = kPaneLongestLineDefault;
    int skipEmptyLines = 0;
    int selStartLine = -1, selStartColumn = -1, selEndLine = -1, selEndColumn = -1;
    int selecting = 0;
    int lastMouseX = 0, lastMouseY = 0;
    std::uint32_t textColour = 0x000000, background = 0xFFFFFF;
    std::uint32_t selectionText = 0xFFFFFF, selectionBackground = 0x800000;
    ScrollControl* horizontalControl = nullptr;
    ScrollControl* verticalControl = nullptr;
};

// The lines the pane shows: the non-empty ones with skipEmptyLines, else all.
int ConsoleTextPaneLineCount(const ConsoleTextPane& pane);
void ConsoleTextPaneScrollRanges(ConsoleTextPane& pane);
void ConsoleTextPaneScrollToEnd(ConsoleTextPane& pane);
void ConsoleTextPaneLinesAdded(ConsoleTextPane& pane);
// which: 0 horizontal, 1 vertical.
void ConsoleTextPaneAttachScrollBar(ConsoleTextPane& pane, int which, ScrollControl* control);
// Paints the lines that cross paintRect.
void ConsoleTextPanePaint(const ConsoleTextPane& pane, PanePainter& painter, const RectI& paintRect);
void ConsoleTextPaneMouseMove(ConsoleTextPane& pane, int x, int y);
// 1 (keep the cursor) when the window asked about is the pane and no selection drag runs; 0: the default
// handling.
int ConsoleTextPaneSetCursor(const ConsoleTextPane& pane, int windowIsPane, int hitCode, int message);

// ---- The input line
// ----------------------------------------------------------------------------------------

constexpr int kInputLineColumnsDefault = 80;

struct ConsoleInputLine {
    std::string prompt;
    std::string current;               // the last display line
    std::vector<std::string> wrapped;  // the prompt's earlier lines
    int charWidth = 0;
    int lineHeight = 0;
    std::uint32_t textColour = 0x000000, background = 0xFFFFFF;
    std::uint32_t frameColour = 0x808080, shadowColour = 0x000000;
    int frame = 0;
    int columns = kInputLineColumnsDefault;
    int clientWidth = 0;
    int clientHeight = 0;
};

// 0 for lines <= 0, else lines x line height + 1.
int ConsoleInputLineHeight(const ConsoleInputLine& line, int lines);
void ConsoleInputLineColumns(ConsoleInputLine& line, int width);
void ConsoleInputLineSetScrollFlag(ConsoleInputLine& line, int flag);
int ConsoleInputLineHeightForWidth(const ConsoleInputLine& line, int width);
void ConsoleInputLinePromptSet(ConsoleInputLine& line, const char* text);
void ConsoleInputLinePromptAppend(ConsoleInputLine& line, const char* text);
void ConsoleInputLinePaint(const ConsoleInputLine& line, PanePainter& painter);

// ---- The console window
// ------------------------------------------------------------------------------------

// A dock style with a bit of kDockHorizontalBits (ui/framework/dock_bar.h) is a horizontal dock row.
constexpr int kDockFillWidth = 0x7FFF;

class ConsoleWindow : public ConsoleStoreListener {
public:
    explicit ConsoleWindow(ConsoleTextStore* store = nullptr) { pane.store = store; }
    void LinesAdded(int count) override;
    void PartialLine(const std::string& text) override;

    ConsoleTextPane pane;
    ConsoleInputLine input;
    ConsolePaneHost* host = nullptr;
    int averageCharWidth = 0;
    int lineHeight = 0;
    int scrollColumnWidth = 0;    // twice the system's scroll-arrow and thumb widths
    int verticalScrollWidth = 0;  // the system's vertical scroll-bar width
    RectI client;
    RectI inputRect;  // where ConsoleInputLinePlace put the input line
};

void ConsoleInputLinePlace(ConsoleWindow& window, int repaint);
void ConsoleWindowLinesAdded(ConsoleWindow& window, int count);
void ConsoleWindowPartialLine(ConsoleWindow& window, const char* text);
// The window height for lines text lines.
int ConsoleHeightForLines(const ConsoleWindow& window, int lines);
// The docked bar's size: a horizontal dock style fills the row (0x7FFF) at ConsoleHeightForLines + 7;
// otherwise 0 x 0.
void ConsoleBarFixedSize(const ConsoleWindow& window, int lines, std::uint32_t dockStyle, int* width,
                         int* height);

}  // namespace drafter
