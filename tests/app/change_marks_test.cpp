// Change word, DayMs arithmetic and the drawing's time values.
#include "app/change_marks.h"

#include <gtest/gtest.h>

namespace drafter {
namespace {

// The time the fake clock reports. Tests set it before each call that reads the clock, so the
// expected times are exact.
std::int64_t g_now = 0;
std::int64_t FakeClock() {
    return g_now;
}

class ChangeMarksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old clock is kept for TearDown. The fake one goes in before the change word and the
        // times are cleared, so the tests do not read the real time.
        previous_ = SessionClockSet(&FakeClock);
        g_now = 0;
        ChangeWordMark(0);
        DrawingTimeValues() = DrawingTimes{};
    }
    void TearDown() override {
        // The clock, the change word and the time values are shared by the whole program, so all
        // three are put back for the tests that follow.
        SessionClockSet(previous_);
        ChangeWordMark(0);
        DrawingTimeValues() = DrawingTimes{};
    }
    SessionClock previous_ = nullptr;
};

// 2000-01-01 00:00 UTC in clock milliseconds.
constexpr std::int64_t k2000 = 946684800000LL;

// The word holds the union of the marked bits in each of its two low bytes, hence the factor 257:
// bits 4 and 1 give 5, stored as 0x0505. Marking a bit again changes nothing, and bits of 0 clear
// the word.
TEST_F(ChangeMarksTest, ChangeWordTable) {
    struct Step {
        int bits;
        std::int32_t word;
        bool takesFirstTime;  // the first-change time is (re)taken by this mark
    };
    // A clear, a value mark, an entity mark, a view mark, a clear, a mark after the clear.
    const Step steps[] = {
        {0, 0, false},          {4, 4 * 257, true},   {1, 5 * 257, false}, {1, 5 * 257, false},
        {16, 21 * 257, false},  {0, 0, false},        {8, 8 * 257, true},  {0x1F, 0x1F * 257, false},
    };
    std::int64_t tick = k2000;
    for (const Step& step : steps) {
        // Each step is one minute later than the last, so a first-change time that was wrongly
        // taken again would show a different value.
        tick += 60000;
        g_now = tick;
        const DayMs before = ChangeFirstTime();
        ChangeWordMark(step.bits);
        EXPECT_EQ(step.word, ChangeWord()) << "bits " << step.bits;
        EXPECT_EQ(step.word != 0, DrawingIsModified() == 1);
        const DayMs after = ChangeFirstTime();
        if (step.takesFirstTime) {
            EXPECT_EQ(DayMsFromClock(tick).ms, after.ms) << "bits " << step.bits;
        } else if (step.bits != 0) {
            // Later marks must keep the time of the first one. After a clear the time is not
            // checked, because only the next mark sets it again.
            EXPECT_EQ(before.ms, after.ms) << "bits " << step.bits;
        }
    }
}

TEST(DayMsTest, DateTable) {
    struct Case {
        DateTime date;
        std::int32_t day;
        std::int32_t ms;
    };
    // Dates are written month, day, year. The day number changes at midnight, so 12:30:15.250
    // stays on day 2451545 with 43200000 + 1800000 + 15250 = 45015250 milliseconds.
    const Case cases[] = {
        {{1, 1, 2000, 0, 0, 0, 0}, 2451545, 0},
        {{1, 1, 2000, 12, 30, 15, 250}, 2451545, 45015250},
        {{2, 29, 2000, 0, 0, 0, 0}, 2451604, 0},
        {{3, 1, 2000, 0, 0, 0, 0}, 2451605, 0},    // 2000 is a leap year
        {{2, 28, 1900, 0, 0, 0, 0}, 2415079, 0},
        {{3, 1, 1900, 0, 0, 0, 0}, 2415080, 0},    // 1900 is not
        {{2, 29, 2024, 0, 0, 0, 0}, 2460370, 0},
        {{3, 1, 2024, 23, 59, 59, 999}, 2460371, 86399999},
        {{12, 31, 1999, 0, 0, 0, 0}, 2451544, 0},
    };
    for (const Case& c : cases) {
        DayMs out;
        // The return value is the date's millisecond field, not a success flag: 250 for the second
        // row and 0 for a date on a full second.
        EXPECT_EQ(c.date.millisecond, DateTimeToDayMs(c.date, &out));
        EXPECT_EQ(c.day, out.day) << c.date.year << "-" << c.date.month << "-" << c.date.day;
        EXPECT_EQ(c.ms, out.ms);
    }
}

TEST(DayMsTest, ArithmeticNormalises) {
    struct Case {
        DayMs a, b;
        bool add;
        DayMs want;
    };
    // The result's milliseconds must lie from 0 to 86399999, with the excess carried into the day.
    // In the first row the plain differences are -1 day and -1000 ms; borrowing a day gives -2 and
    // 86399000. In the last row -86400001 ms needs two borrowed days, so 10 becomes 8.
    const Case cases[] = {
        // An earlier day minus a later one: a negative day, the milliseconds inside the day.
        {{2451545, 1000}, {2451546, 2000}, false, {-2, 86399000}},
        // A later minus an earlier across midnight.
        {{2451546, 1000}, {2451545, 86000000}, false, {0, 401000}},
        {{2451545, 86399999}, {0, 1}, true, {2451546, 0}},
        {{0, 86400000 * 2 + 5}, {0, 0}, true, {2, 5}},
        {{10, -1}, {0, 0}, true, {9, 86399999}},
        {{10, -86400001}, {0, 0}, true, {8, 86399999}},
    };
    for (const Case& c : cases) {
        DayMs out;
        if (c.add)
            DayMsAdd(&out, c.a, c.b);
        else
            DayMsSubtract(&out, c.a, c.b);
        EXPECT_EQ(c.want.day, out.day) << c.a.day << " " << c.a.ms;
        EXPECT_EQ(c.want.ms, out.ms) << c.a.day << " " << c.a.ms;
    }
}

TEST(DayMsTest, ClockReadingsAreCalendarDates) {
    // Day 59 after 1 January is 29 February, and 3723004 ms is 3600000 + 120000 + 3000 + 4.
    const DateTime t = DateTimeFromClock(k2000 + 59LL * 86400000 + 3723004);  // 2000-02-29 01:02:03.004
    EXPECT_EQ(2000, t.year);
    EXPECT_EQ(2, t.month);
    EXPECT_EQ(29, t.day);
    EXPECT_EQ(1, t.hour);
    EXPECT_EQ(2, t.minute);
    EXPECT_EQ(3, t.second);
    EXPECT_EQ(4, t.millisecond);
    EXPECT_EQ(2451545, DayMsFromClock(k2000).day);
    // One millisecond before 1970 must fall on the last day of 1969. This needs a division that
    // rounds down, since one that rounds toward zero would stay in 1970.
    const DateTime before1970 = DateTimeFromClock(-1);
    EXPECT_EQ(1969, before1970.year);
    EXPECT_EQ(12, before1970.month);
    EXPECT_EQ(31, before1970.day);
    EXPECT_EQ(999, before1970.millisecond);
}

TEST_F(ChangeMarksTest, TimeUpdateAccumulatesAndTheUserTimerOnlyWhenOn) {
    g_now = k2000;
    // The given time is where the first span begins, so the update 90 seconds later adds exactly
    // 90000 ms to the total.
    DrawingTimesFromDatabase(nullptr, DayMsFromClock(k2000));
    DrawingTimes& times = DrawingTimeValues();
    times.userTimerOn = 0;
    g_now = k2000 + 90000;  // 90 s later
    EXPECT_EQ(2451545, DrawingTimeUpdate(0));
    EXPECT_EQ(0, times.update.day);  // not asked to set the update time
    EXPECT_EQ(90000, times.total.ms);
    EXPECT_EQ(0, times.userTimer.ms);
    // The first update has already moved the start of the span, even with the timer off. The next
    // span is 86500000 - 90000 = 86410000 ms, or one day and 10000 ms, and that alone goes to the
    // user timer, while the total reaches one day and 100000 ms.
    times.userTimerOn = 1;
    g_now = k2000 + 86400000LL + 100000;  // the next day, 100 s after midnight
    EXPECT_EQ(2451546, DrawingTimeUpdate(1));
    EXPECT_EQ(2451546, times.update.day);
    EXPECT_EQ(100000, times.update.ms);
    EXPECT_EQ(1, times.total.day);
    EXPECT_EQ(100000, times.total.ms);
    EXPECT_EQ(1, times.userTimer.day);  // only the span while it ran
    EXPECT_EQ(10000, times.userTimer.ms);
}

}  // namespace
}  // namespace drafter
