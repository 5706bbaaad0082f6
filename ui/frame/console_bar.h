// The docked console bar's rules, without a toolkit: its line counts (docked and floating) kept in the
// profile, the height for a number of lines, the band above the console when docked, where the console goes
// inside the bar, and the floating frame's height snapped to whole lines. The Qt bar (console_bar_qt.h) holds
// one ConsoleBar and asks it.
//
//     ConsoleBar bar;  bar.console = &consoleWindow;
//     ConsoleBarStateLoad(bar, profile, dock);             // line counts, then the dock state (bottom else)
//     RectI where = ConsoleBarChildPlace(bar, w, h);       // the console inside the bar
//     int h = ConsoleBarFrameHeightSnap(bar, H, nonClient); // the floating frame's height, whole lines
#pragma once

#include <cstdint>

#include "ui/console/console_panes.h"
#include "ui/console/console_window.h"
#include "ui/profile/profile_values.h"

namespace drafter {

// String resources of the text window and the console bar (group 900).
constexpr int kStringTextWindowCloseText = 8287;  // the text window's system-menu Close item
constexpr int kStringConsoleDockedKey = 8313;     // key stem of the docked line count
constexpr int kStringConsoleBarTitle = 8322;      // the floating frame's title
constexpr int kStringConsoleLinesSuffix = 8323;   // key suffix of the line counts
constexpr int kStringTextWindowCaption = 8508;    // the text window's caption

// The bar's defaults and limits.
constexpr int kConsoleBarDefaultLines = 3;
constexpr int kConsoleBarMaxLines = 255;
constexpr int kConsoleBarDockedExtra = 7;    // the docked bar's border and band
constexpr int kConsoleBarFloatingExtra = 2;  // the floating bar's border
constexpr int kConsoleBarDockedInset = 5;    // the band between a docked bar and the drawing area
// The sides the bar docks on: top and bottom.
constexpr std::uint32_t kConsoleBarSides = 0xAA00;
constexpr std::uint32_t kConsoleBarTopBits = 0x2800;
constexpr std::uint32_t kConsoleBarBottomSide = 0x8200;
// The system commands of the Close range, which the floating frame swallows.
constexpr std::uint32_t kConsoleBarCloseFirst = 0xF060;
constexpr std::uint32_t kConsoleBarCloseLast = 0xF06F;
// The floating frame's child id of its bar, and the console's child id in the bar.
constexpr int kConsoleBarFrameChildId = 5;
constexpr int kConsoleBarConsoleId = 1;

struct ConsoleBar {
    const ConsoleWindow* console = nullptr;  // null: the bar has no console (yet)
    int docked = 1;
    std::uint32_t dockSide = kConsoleBarBottomSide;
    int dockedLines = kConsoleBarDefaultLines;
    int floatingLines = kConsoleBarDefaultLines;
    int floatingWidth = -1;  // -1: not yet known
    RectI sizingClient;      // the client rectangle when a sizing started
    int sizing = 0;
    int sizingDocked = 0;
    std::uint32_t allowedSides = kConsoleBarSides;
};

// The dock state of the bar as the docking layer keeps it in the profile (section, key): 1 when done.
struct ConsoleBarDockStore {
    int (*load)(const char* section, const char* key, void* context) = nullptr;
    int (*save)(const char* section, const char* key, void* context) = nullptr;
    // Docks the bar at the side word (the failed load's fallback).
    void (*dockAt)(std::uint32_t side, void* context) = nullptr;
    void* context = nullptr;
};

// (7 docked, else 2) + ConsoleHeightForLines(n); 7 or 2 alone without a console.
int ConsoleBarHeightFor(const ConsoleBar& bar, int lines);
// The lines that fit in a bar height: 2 pixels less, 5 more when docked, then ConsoleLinesForHeight.
int ConsoleBarLinesFit(const ConsoleBar& bar, int height);
// While sizing: 5 when the remembered docked flag is set; otherwise 5 when docked; else 0.
int ConsoleBarTopInset(const ConsoleBar& bar);
// Where the console goes in a w x h bar (y 0 when docked at the top, else the inset; height never below 0).
// Not sizing and floating, the floating width and line count follow the size.
RectI ConsoleBarChildPlace(ConsoleBar& bar, int width, int height);
void ConsoleBarSizingBegin(ConsoleBar& bar, const RectI& client, int docked);
// Stores the dock and clears sizing; when the client is still the one the sizing began with, answers 1 and
// *place is the console's rectangle (ConsoleBarChildPlace of that size); 0 when the size changed.
int ConsoleBarDockChanged(ConsoleBar& bar, int docked, std::uint32_t side, const RectI& client, RectI* place);
// The docked bar's size request: full width (0x7FFF) by ConsoleHeightForLines(docked lines) + 7.
void ConsoleBarDockedSize(const ConsoleBar& bar, int* width, int* height);
// The floating frame's height for a proposed height H (0 stays 0): non-client + the height for the lines
// that fit in H - non-client, at least one line.
int ConsoleBarFrameHeightSnap(const ConsoleBar& bar, int height, int nonClientHeight);
// 1 when the floating frame swallows the system command (the Close range).
int ConsoleBarFrameSwallows(std::uint32_t command);

// A profile line count: 0 or above 255 read as 3.
int ConsoleBarLinesChecked(int value);
// Loads the line counts (section 8321, keys 8316 + 8323 floating, 8313 + 8323 docked), then the dock state
// (key 8316), docking at the bottom when that fails. 1 when either succeeded; 0 when a text is missing.
int ConsoleBarStateLoad(ConsoleBar& bar, const char* profile, const ConsoleBarDockStore& dock);
// Writes the line counts and the dock state: 1 when the dock state was written.
int ConsoleBarStateSave(const ConsoleBar& bar, const char* profile, const ConsoleBarDockStore& dock);

}  // namespace drafter
