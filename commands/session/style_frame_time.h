// Small command modules: the current text style (STYLE), the saved frame (SAVEDFRAME), the drawing's times
// (TIME) with the date helpers, and the frozen layers of the paper layout's viewports (VPLAYER).
//
//     CurrentStyleCommand(0);                       // "Text style <STANDARD>:" and a name, '?' lists
//     SavedFrameCommand();                          // On, Off, Define, List
//     std::int16_t date[3]; DateFromJulianDay(2440588, date);      // {1, 1, 1970}
//     TimeCommand();                                // Display, ON, OFF, Reset
//     ViewportOptionsCommand();                     // ? Freeze Thaw Reset Newfrz Vpvisdflt
#pragma once

#include "commands/view/viewport_settings.h"
#include <cstdint>

namespace drafter {

struct InputRequest;

constexpr int kStyleGroup = 314;
constexpr int kFrameGroup = 318;
constexpr int kTimeGroup = 321;
constexpr int kLayerOptionsGroup = 351;

// ---- Text style (314) -----------------------------------------------------------------------------------

// Makes a text style current by name → 0, or the input's result.
int CurrentStyleCommand(int quiet);
// Lists the text styles that match a pattern → 0, or the input's result.
int CurrentStyleList(int quiet);

// ---- Saved frame (318) --------------------------------------------------------------------------------

// SavedFrameAccess's answers.
constexpr int kFrameNoDrawing = 68;
constexpr int kFrameNotSaved = 69;
// Flag bits of the saved frame.
constexpr int kFrameSaved = 0x1;
constexpr int kFramePaper = 0x4;
constexpr int kFrameTilted = 0x8;
// The frame's display mode value (the index ModeValueSet takes): the display mode value of the viewports.
constexpr int kFrameDisplayMode = kDisplayModeFrame;

void SavedFrameCommand();
// set 0: copies the saved frame (nine doubles) and direction (three) out → 0, 68 or 69; set 1: stores them.
int SavedFrameAccess(int set, double frame[9], double direction[3]);
// Asks the frame's three points (origin, x axis, y axis) and stores the frame → 0, or the input's result.
int SavedFrameDefine();
// The frame's flags (kFrame...), 0 when none is saved.
int SavedFrameFlags();
void SavedFrameReset();

// A point read with the frame display on for the reading (switched back when it was off) → the input's
// result, with the point's x and y.
int SavedFrameGetPoint(InputRequest* request, double* x, double* y);
// The current view rectangle's width and height (its corner minus its origin), kept for the display.
void ViewRectangleSize();
void ViewRectangleGet(double* width, double* height);

// The current dimension's first and second definition points into the record's first and second points,
// and back.
void DimPointsToLine();
void LineToDimPoints();

// A day number and its month, day and year (date[0..2]).
void DateFromJulianDay(std::int32_t day, std::int16_t date[3]);
// {day number, milliseconds} → {month, day, year, hours, minutes, seconds, milliseconds}.
void DateTimeFromStamp(const std::int32_t stamp[2], std::int16_t out[7]);
// 1 when a is later than b, -1 when earlier, 0 when equal.
int StampCompareDescending(const std::int32_t a[2], const std::int32_t b[2]);

// ---- Times (321) --------------------------------------------------------------------------------------

// The drawing's time values, installed by the session at start-up (TimeServicesSet).
struct TimeServices {
    // Brings the times up to date → now's day number.
    std::int32_t (*update)(int setUpdateTime) = nullptr;
    // {day, ms} of now, the last update, the total editing time and the user timer.
    void (*read)(std::int32_t now[2], std::int32_t updated[2], std::int32_t total[2],
                 std::int32_t timer[2]) = nullptr;
    // The user timer: on or off, and back to zero.
    std::int16_t* (*timerOn)() = nullptr;
    void (*timerReset)() = nullptr;
};
TimeServices TimeServicesSet(const TimeServices& services);

void TimeCommand();

// ---- Layers of viewports (351) ------------------------------------------------------------------------

void ViewportOptionsCommand();

}  // namespace drafter
