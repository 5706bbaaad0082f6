// Drawing change marks and editing time (change_marks.h).
#include "app/change_marks.h"
#include "commands/session/style_frame_time.h"

#include <chrono>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/date_value.h"
#include "database/tables/header_vars.h"

namespace drafter {

namespace change_marks_detail {

// ChangeWordMark leaves this at 0 or at a value whose two low bytes are equal, while
// ChangeWordRestore stores whatever it is given.
std::int32_t g_changeWord = 0;
// Clearing the word leaves this time standing, so it describes the current marks only while
// g_changeWord is not 0.
DayMs g_firstChange;
std::int32_t g_editFlag = 0;
DrawingTimes g_times;
SessionClock g_clock = nullptr;

std::int64_t SystemClock() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Reads through DateTimeNow, so a clock installed with SessionClockSet governs the change marks
// and the editing times alike.
DayMs Now() {
    return DayMsFromClock(DateTimeNow());
}

// Null when there is no current database or it has no implementation object. Callers then skip the
// header write and g_times alone carries the values.
HeaderVars* CurrentHeader() {
    ApiDatabase* database = CurrentDatabaseWrapper();
    DatabaseImpl* db = database ? DatabaseImplOf(database) : nullptr;
    return db ? db->HeaderVariables() : nullptr;
}

void HeaderDatePut(HeaderVars* header, int position, const DayMs& value) {
    ApiDate date;
    date.SetDayNumber(value.day);
    date.SetMilliseconds(value.ms);
    HeaderVarsSetDate(header, position, date);
}

// A failed read gives the zero pair. A stored pair is normalised before use, because its
// milliseconds may lie outside one day.
DayMs HeaderDateGet(HeaderVars* header, int position) {
    ApiDate date;
    if (HeaderVarsGetDate(header, position, &date) != 0) return DayMs{};
    DayMs value{date.DayNumber(), date.Milliseconds()};
    DayMsNormalise(&value);
    return value;
}

}  // namespace change_marks_detail

using namespace change_marks_detail;

void ChangeWordMark(int bits) {
    if (bits == 0) {
        g_changeWord = 0;
        return;
    }
    // Any word made by a mark with a kind bit in its low byte is at least 257, so a value below
    // 256 means nothing was marked since the clear. Later marks keep the first time.
    if (g_changeWord < 256) g_firstChange = Now();
    // Only the low byte is merged, then copied into the second byte. With kind 1 marked the word
    // is 257; marking kind 4 gives 1 | 4 = 5, and 5 * 257 = 1285 (0x0505).
    g_changeWord = ((g_changeWord & 0xFF) | (bits & 0xFF)) * kChangeWordRepeat;
}

// Overwrites instead of merging, so marks made between reading the word and this call are dropped.
void ChangeWordRestore(std::int32_t word) {
    g_changeWord = word;
}

int DrawingIsModified() {
    return g_changeWord != 0 ? 1 : 0;
}

std::int32_t ChangeWord() {
    return g_changeWord;
}

DayMs ChangeFirstTime() {
    return g_firstChange;
}

std::int32_t& AppCurrentEditFlag() {
    return g_editFlag;
}

int DateTimeToDayMs(const DateTime& t, DayMs* out) {
    out->day = DateToDayNumber(t.month, t.day, t.year);
    // 01:02:03.004 gives 4 + 3000 + 120000 + 3600000 = 3723004. The sum is not normalised here;
    // fields within their usual ranges stay below one day.
    out->ms = t.millisecond + t.second * 1000 + t.minute * 60000 + t.hour * 3600000;
    return t.millisecond;
}

void DayMsNormalise(DayMs* value) {
    // Negative milliseconds borrow whole days first, so the division below sees only values of 0
    // or more. {10, -1} becomes {9, 86399999} and {10, 90000000} becomes {11, 3600000}.
    while (value->ms < 0) {
        value->ms += kDayMsPerDay;
        value->day -= 1;
    }
    if (value->ms > kDayMsPerDay - 1) {
        value->day += value->ms / kDayMsPerDay;
        value->ms %= kDayMsPerDay;
    }
}

// The result is built in a local and stored last, so out may be the same object as a or b.
// DrawingTimeUpdate relies on this when it adds to the totals in place.
void DayMsAdd(DayMs* out, const DayMs& a, const DayMs& b) {
    // 64-bit sums: two normalised values cannot overflow, but a caller's raw ones may.
    DayMs sum{static_cast<std::int32_t>(static_cast<std::int64_t>(a.day) + b.day),
              static_cast<std::int32_t>(static_cast<std::int64_t>(a.ms) + b.ms)};
    DayMsNormalise(&sum);
    *out = sum;
}

void DayMsSubtract(DayMs* out, const DayMs& a, const DayMs& b) {
    // Across midnight the milliseconds go negative and the normalising borrows a day: {100, 1000}
    // - {99, 86399000} is {1, -86398000}, which becomes {0, 2000}.
    DayMs difference{a.day - b.day, a.ms - b.ms};
    DayMsNormalise(&difference);
    *out = difference;
}

SessionClock SessionClockSet(SessionClock clock) {
    const SessionClock previous = g_clock;
    g_clock = clock;
    return previous;
}

std::int64_t DateTimeNow() {
    return g_clock ? g_clock() : SystemClock();
}

DateTime DateTimeFromClock(std::int64_t ms) {
    // Days since 1970-01-01 (floor), then the civil date of that day.
    constexpr std::int64_t kDay = kDayMsPerDay;
    // C++ division rounds towards zero, so times before 1970 need the correction below: -1 gives
    // day 0 and rest -1, then day -1 and rest 86399999, the last millisecond of 1969-12-31.
    std::int64_t days = ms / kDay, rest = ms % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    // The civil calendar from a day count (era of 400 years, March-based years).
    const std::int64_t z = days + 719468;
    // Years run from March, which puts the leap day at the very end of a year. Day 0 traced: z
    // 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, giving 1 January 1970.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a March-based year, so they belong to the next civil year.
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    DateTime t{};
    t.year = static_cast<std::int16_t>(y);
    t.month = static_cast<std::int16_t>(m);
    t.day = static_cast<std::int16_t>(d);
    t.hour = static_cast<std::int16_t>(rest / 3600000);
    t.minute = static_cast<std::int16_t>(rest / 60000 % 60);
    t.second = static_cast<std::int16_t>(rest / 1000 % 60);
    t.millisecond = static_cast<std::int16_t>(rest % 1000);
    return t;
}

DayMs DayMsFromClock(std::int64_t ms) {
    DayMs out;
    DateTimeToDayMs(DateTimeFromClock(ms), &out);
    return out;
}

DrawingTimes& DrawingTimeValues() {
    return g_times;
}

std::int32_t DrawingTimeUpdate(int setUpdateTime) {
    const DayMs now = Now();
    if (setUpdateTime) g_times.update = now;
    DayMs elapsed;
    // lastUpdate must already hold a real time, as DrawingTimesFromDatabase sets it; from the
    // default {0, 0} the whole of now would count as editing time.
    DayMsSubtract(&elapsed, now, g_times.lastUpdate);
    DayMsAdd(&g_times.total, g_times.total, elapsed);
    // The entire interval since the last update is credited by the flag as it stands now, so an
    // update just before switching the timer keeps the split exact.
    if (g_times.userTimerOn) DayMsAdd(&g_times.userTimer, g_times.userTimer, elapsed);
    g_times.lastUpdate = now;
    if (HeaderVars* header = CurrentHeader()) {
        HeaderDatePut(header, kHeaderDateUpdate, g_times.update);
        HeaderDatePut(header, kHeaderDateTotal, g_times.total);
        HeaderDatePut(header, kHeaderDateUserTimer, g_times.userTimer);
    }
    return now.day;
}

void DrawingTimesFromDatabase(ApiDatabase* database, const DayMs& now) {
    DatabaseImpl* db = database ? DatabaseImplOf(database) : nullptr;
    HeaderVars* header = db ? db->HeaderVariables() : nullptr;
    // The timer switch is session state and survives the reset; the other values start from zero
    // and stay there when the database has no header.
    const std::int16_t timerOn = g_times.userTimerOn;
    g_times = DrawingTimes{};
    g_times.userTimerOn = timerOn;
    if (header) {
        g_times.update = HeaderDateGet(header, kHeaderDateUpdate);
        g_times.total = HeaderDateGet(header, kHeaderDateTotal);
        g_times.userTimer = HeaderDateGet(header, kHeaderDateUserTimer);
    }
    // Starting the interval at now keeps the time before this call out of the total.
    g_times.lastUpdate = now;
}

namespace {

void TimesRead(std::int32_t now[2], std::int32_t updated[2], std::int32_t total[2], std::int32_t timer[2]) {
    // Only the current time is fresh here. Total and timer are as the last DrawingTimeUpdate left
    // them, since reading does not advance them.
    const DayMs n = Now();
    const DayMs* values[4] = {&n, &g_times.update, &g_times.total, &g_times.userTimer};
    std::int32_t* out[4] = {now, updated, total, timer};
    for (int i = 0; i < 4; ++i) {
        out[i][0] = values[i]->day;
        out[i][1] = values[i]->ms;
    }
}
std::int16_t* TimerOn() {
    return &g_times.userTimerOn;
}
void TimerReset() {
    g_times.userTimer = DayMs{};
    // The header gets the zero at once instead of waiting for the next DrawingTimeUpdate.
    if (HeaderVars* header = CurrentHeader()) HeaderDatePut(header, kHeaderDateUserTimer, g_times.userTimer);
}

}  // namespace

void TimeCommandServicesInstall() {
    TimeServices services;
    services.update = &DrawingTimeUpdate;
    services.read = &TimesRead;
    services.timerOn = &TimerOn;
    services.timerReset = &TimerReset;
    TimeServicesSet(services);
}

void TimeCommandServicesRemove() {
    TimeServicesSet(TimeServices{});
}

}  // namespace drafter
