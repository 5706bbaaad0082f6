// Drawing change marks and editing time.
//
// The session knows whether the drawing changed since it was opened or saved, which kinds of change
// happened (the kind bits below, OR-ed) and when the first change after a clear happened. Every routine
// that changes the drawing marks it through the editing layer's DrawingMarkModified (editing_hooks.h),
// whose body is ChangeWordMark here (EditingServicesInstall installs it); opening and saving clear it.
//
// The change word: 0 = unchanged; otherwise its low byte holds the OR of the kinds marked since the clear
// and its second byte repeats it ((low | bits) x 257), so the word is 256 or more once anything is marked.
//
// Times are DayMs pairs {Julian day number, milliseconds since midnight}. DrawingTimeUpdate keeps the
// drawing's time values: the time of the last update, the total editing time and the user timer (both
// durations), run by the drawing's open and save.
#pragma once

#include <cstdint>

#include "app/fatal_exit.h"

namespace drafter {

class ApiDatabase;

// ---- Change word -------------------------------------------------------------------------------------

// Change kinds the callers pass.
constexpr int kChangeEntities = 1;   // entities and database objects
constexpr int kChangeUndoCode = 2;   // a bare undo code record
constexpr int kChangeValue = 4;      // a remembered value
constexpr int kChangeViews = 8;      // the view records of the viewports, the viewport list
constexpr int kChangeViewOnly = 16;  // a view change
constexpr std::int32_t kChangeWordRepeat = 257;

// bits 0 clears the word. Otherwise the first mark after a clear takes the current time as the
// first-change time; the word becomes (its low byte | bits) x 257.
void ChangeWordMark(int bits);
// 1 when the change word is not 0.
int DrawingIsModified();
// Puts back a change word read with ChangeWord before a step that must not count as a change (the
// first-change time stays as it is).
void ChangeWordRestore(std::int32_t word);
// The whole change word, and the first-change time of the marks since the last clear.
std::int32_t ChangeWord();
struct DayMs;
DayMs ChangeFirstTime();
// The 32-bit flag the drawing open and save operations set: 1 after an open, 2 after a save.
std::int32_t& AppCurrentEditFlag();

// ---- DayMs arithmetic ----------------------------------------------------------------------------------

struct DayMs {
    std::int32_t day = 0;  // Julian day number
    std::int32_t ms = 0;   // milliseconds since midnight, 0 .. 86399999 once normalised
};
constexpr std::int32_t kDayMsPerDay = 86400000;

// DateTime: the seven 16-bit fields {month, day, year, hour, minute, second, millisecond} (fatal_exit.h).

// out = the Julian day number of the date (DateToDayNumber) and the milliseconds of the time → the
// millisecond field.
int DateTimeToDayMs(const DateTime& dateTime, DayMs* out);
// While ms is negative: ms + 86400000 and one day less; then ms above 86399999 carries whole days.
void DayMsNormalise(DayMs* value);
// Field by field, then normalised.
void DayMsAdd(DayMs* out, const DayMs& a, const DayMs& b);
void DayMsSubtract(DayMs* out, const DayMs& a, const DayMs& b);

// ---- Clock -------------------------------------------------------------------------------------------

// The clock: milliseconds since 1970-01-01 00:00 UTC. The program reads the system clock; tests install
// a fake one (null restores the system clock) → the previous clock.
using SessionClock = std::int64_t (*)();
SessionClock SessionClockSet(SessionClock clock);
std::int64_t DateTimeNow();
// A clock reading as a date and time (UTC: the drawing's times do not move with the time zone).
DateTime DateTimeFromClock(std::int64_t msSinceEpoch);
// A clock reading as DayMs.
DayMs DayMsFromClock(std::int64_t msSinceEpoch);

// ---- Drawing time values -----------------------------------------------------------------------------

struct DrawingTimes {
    DayMs update;       // the last update
    DayMs total;        // total editing time (a duration)
    DayMs userTimer;    // a duration, runs only while userTimerOn
    std::int16_t userTimerOn = 0;
    DayMs lastUpdate;   // the previous DrawingTimeUpdate
};
DrawingTimes& DrawingTimeValues();

// now as DayMs; with setUpdateTime the update time becomes now; now - last update is added to the total
// editing time and, with the user timer on, to the user timer; the last update becomes now → now's day.
// The values go to the current drawing's header dates afterwards.
std::int32_t DrawingTimeUpdate(int setUpdateTime);
// The drawing's own values from its header dates (open), the last update = now.
void DrawingTimesFromDatabase(ApiDatabase* database, const DayMs& now);
// The time command's services (TimeServicesSet) on these values: the start-up installs them.
void TimeCommandServicesInstall();
void TimeCommandServicesRemove();

// The header dates of the time values: update, total editing time, user timer.
constexpr int kHeaderDateUpdate = 91;
constexpr int kHeaderDateTotal = 92;
constexpr int kHeaderDateUserTimer = 93;

}  // namespace drafter
