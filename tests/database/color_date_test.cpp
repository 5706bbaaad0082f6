/*
 * Tests colour values and dates in memory and in their filed forms. A colour value holds either an
 * index of its own or a counted reference to a ColorObject, and the tests follow one form turning
 * into the other through assignment and reading. A date is a day number with milliseconds, where
 * time past either end of a day carries into the day number. Filing tests write to a byte filer,
 * compare the exact bytes and feed them to a second filer; failed reads must leave the old value
 * in place.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "database/core/color_value.h"
#include "database/core/date_value.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "foundation/status.h"
#include "foundation/text_string.h"
#include "tests/database/bytes_filer.h"

namespace drafter {
namespace color_date_test {
namespace {

// ---- Test filers ---------------------------------------------------------------------------------------

// A group-code filer serving 16-bit items (code, value), and recording 16-bit group writes.
class ShortItemsFiler : public GroupCodeFiler {
public:
    explicit ShortItemsFiler(std::vector<std::pair<std::int16_t, std::int16_t>> items)
        : items_(std::move(items)) {}
    // Answers 1 when an item is current and 0 when none is left. A pushed-back item is served
    // first and without moving on, so an item the reader returned is seen again rather than
    // skipped.
    int FetchRawItem() override {
        if (ConsumePushBack()) return 1;
        if (next_ >= items_.size()) return 0;
        CurrentItem()->item.code = items_[next_].first;
        CurrentItem()->item.value.int16 = items_[next_].second;
        ++next_;
        return 1;
    }
    // Keeps the pair for the test to compare and passes on the filer's present status.
    int WriteGroupInt16(std::int16_t code, std::int16_t value) override {
        written.emplace_back(code, value);
        return Status();
    }
    std::vector<std::pair<std::int16_t, std::int16_t>> written;

private:
    std::vector<std::pair<std::int16_t, std::int16_t>> items_;
    std::size_t next_ = 0;
};

// ---- ColorValue ----------------------------------------------------------------------------------------

TEST(ColorValue, ImmediateIndexIsStoredAsOddWord) {
    ColorValue value;
    EXPECT_EQ(value.Word(), 1u);
    EXPECT_EQ(ColorValueGet(&value), 0);
    EXPECT_EQ(ColorValueSet(&value, 7), 0);
    EXPECT_EQ(value.Word(), 15u);
    EXPECT_EQ(value.Get(), 7);
    EXPECT_EQ(value.Shared(), nullptr);
    EXPECT_EQ(value.AnswerYes(), 1);
}

TEST(ColorValue, IndexLimits) {
    const struct {
        int index;
        int status;
        int after;
    } cases[] = {{256, 0, 256}, {0, 0, 0}, {257, kStatusValueOutOfRange, 5}, {-1, kStatusValueOutOfRange, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        ColorValue value;
        value.Set(5);
        EXPECT_EQ(value.Set(c.index), c.status);
        EXPECT_EQ(value.Get(), c.after);

        ColorObject object;
        object.SetIndex(5);
        // Declared after the object, so it is destroyed first and can still give its reference
        // back.
        ColorValue shared(&object);
        EXPECT_EQ(shared.Set(c.index), c.status);
        EXPECT_EQ(object.GetIndex(), c.after);
    }
}

TEST(ColorValue, SharedObjectChangesEveryValueAndCountsReferences) {
    ColorObject object;
    object.SetIndex(3);
    {
        ColorValue a(&object);
        ColorValue b(a);
        ColorValue c;
        c = b;
        // One reference each for the constructor from the object, the copy and the assignment. No
        // value has a colour of its own here, so the Set through one is seen by the others.
        EXPECT_EQ(object.RefCount(), 3);
        EXPECT_EQ(a.Word() & 1u, 0u);
        EXPECT_EQ(a.Set(9), 0);
        EXPECT_EQ(b.Get(), 9);
        EXPECT_EQ(c.Get(), 9);
        // An immediate value assigned over a shared one gives its reference back.
        c = ColorValue();
        EXPECT_EQ(object.RefCount(), 2);
        EXPECT_EQ(c.Get(), 0);
        // Self-assignment keeps the object.
        ColorValue& self = a;
        a = self;
        EXPECT_EQ(object.RefCount(), 2);
        EXPECT_EQ(a.Get(), 9);
    }
    // The inner block has ended, and with it the last two references. The object lives on the
    // stack, so a delete at zero would be fatal.
    EXPECT_EQ(object.RefCount(), 0);
    EXPECT_EQ(object.GetIndex(), 9);  // values never delete an owner's object
}

TEST(ColorValue, BinaryFormsWriteAndReadBack) {
    // Immediate index 7: the single word 7.
    ColorValue immediate;
    immediate.Set(7);
    BytesFiler out;
    EXPECT_EQ(ColorValueWrite(&immediate, &out), 0);
    // The filed word is the plain index, not the 15 held in memory.
    EXPECT_EQ(out.bytes, (std::vector<std::uint8_t>{7, 0}));

    // Shared object with index 3: 265, then the object's index word.
    ColorObject object;
    object.SetIndex(3);
    ColorValue shared(&object);
    BytesFiler sharedOut;
    EXPECT_EQ(shared.Write(&sharedOut), 0);
    // 265 is 0x0109, stored low byte first. It lies above the highest index, 256, so a reader can
    // tell from the first word which form follows.
    EXPECT_EQ(sharedOut.bytes, (std::vector<std::uint8_t>{0x09, 0x01, 3, 0}));

    // Read back: the immediate form into a fresh value.
    BytesFiler in;
    in.bytes = out.bytes;
    ColorValue back;
    EXPECT_EQ(ColorValueRead(&back, &in), 0);
    EXPECT_EQ(back.Get(), 7);
    EXPECT_EQ(back.Word(), 15u);

    // The shared form into a value sharing another object: that object reads the index.
    ColorObject target;
    ColorValue sharing(&target);
    BytesFiler sharedIn;
    sharedIn.bytes = sharedOut.bytes;
    EXPECT_EQ(sharing.Read(&sharedIn), 0);
    EXPECT_EQ(target.GetIndex(), 3);
    EXPECT_EQ(sharing.Shared(), &target);
}

// An immediate value has no object to read into, so the read creates one. Unlike an object
// supplied by an owner, it is marked as freed by the values that share it.
TEST(ColorValue, SharedFormIntoImmediateValueMakesItsOwnObject) {
    BytesFiler in;
    in.bytes = {0x09, 0x01, 42, 0};
    ColorValue value;
    value.Set(5);
    EXPECT_EQ(value.Read(&in), 0);
    ASSERT_NE(value.Shared(), nullptr);
    EXPECT_TRUE(value.Shared()->FreedByValues());
    EXPECT_EQ(value.Get(), 42);
    {
        // The copy raises the count to 2 and gives its reference back at the end of the block, so
        // the value is again the sole holder for the next read.
        ColorValue copy(value);
        EXPECT_EQ(value.Shared()->RefCount(), 2);
    }
    // Reading an immediate word gives the object up; the last value frees it (the leak check sees it).
    BytesFiler again;
    again.bytes = {4, 0};
    EXPECT_EQ(value.Read(&again), 0);
    EXPECT_EQ(value.Shared(), nullptr);
    EXPECT_EQ(value.Get(), 4);
}

// Neither the marker word alone nor an empty input may change anything: the shared object keeps 6
// and the plain value keeps 8.
TEST(ColorValue, ShortInputLeavesValueAndAnswersFilerStatus) {
    BytesFiler in;
    in.bytes = {0x09, 0x01};  // 265 without the object's index
    ColorObject object;
    object.SetIndex(6);
    ColorValue value(&object);
    EXPECT_EQ(value.Read(&in), kStatusEndOfData);
    EXPECT_EQ(object.GetIndex(), 6);

    BytesFiler empty;
    ColorValue plain;
    plain.Set(8);
    EXPECT_EQ(plain.Read(&empty), kStatusEndOfData);
    EXPECT_EQ(plain.Get(), 8);
}

TEST(ColorValue, ValueFilingFlags) {
    BytesFiler filer;
    // Starts with the per-object flag alone. The begin step adds the header flag and leaves the
    // other; the embedded write takes the per-object flag away.
    filer.StatusRecord()->flags = kFilerFlagPerObject;
    EXPECT_EQ(ValueFilingBeginWrite(&filer), 0);
    EXPECT_EQ(filer.StatusRecord()->flags, kFilerFlagHeader | kFilerFlagPerObject);
    ColorObject object;
    EXPECT_EQ(ValueFilingEmbeddedWrite(&object, &filer), 0);
    // Cleared before the object wrote itself, which set bit 0 again with its begin step.
    EXPECT_EQ(filer.StatusRecord()->flags, kFilerFlagHeader);
    // The group-code counterparts answer 1 even with a null filer.
    EXPECT_EQ(ValueFilingBeginCodesRead(nullptr), 1);
    EXPECT_EQ(ValueFilingBeginCodesEmbeddedWrite(&object, nullptr), 1);
}

// ---- ColorObject ---------------------------------------------------------------------------------------

TEST(ColorValueObject, CopyFromTakesOnlyColorObjects) {
    ColorObject source;
    source.SetIndex(12);
    source.AddRef();
    ColorObject target;
    EXPECT_EQ(target.CopyFrom(&source), &target);
    EXPECT_EQ(target.GetIndex(), 12);
    // The target had no references before, so this 1 comes from the source: CopyFrom takes over
    // the count together with the index.
    EXPECT_EQ(target.RefCount(), 1);

    TextString other("not a colour");
    ColorObject untouched;
    untouched.SetIndex(4);
    untouched.CopyFrom(&other);
    EXPECT_EQ(untouched.GetIndex(), 4);
    EXPECT_EQ(untouched.RefCount(), 0);
}

// Release answers the count that remains. A second release at zero stays at zero and does not turn
// negative.
TEST(ColorValueObject, ReleaseNeverGoesBelowZero) {
    ColorObject object;
    EXPECT_EQ(ColorObjectAddRef(&object), &object);
    EXPECT_EQ(ColorObjectRelease(&object), 0);
    EXPECT_EQ(ColorObjectRelease(&object), 0);
    EXPECT_EQ(object.AnswerYes(), 1);
}

TEST(ColorValueObject, GroupCodeForm) {
    const struct {
        const char* name;
        std::vector<std::pair<std::int16_t, std::int16_t>> items;
        int status;
        int index;
    } cases[] = {
        {"code 62", {{62, 9}}, 0, 9},
        {"another code", {{70, 9}}, kStatusUnexpectedGroupCode, 1},
        {"nothing left", {}, kStatusUnexpectedGroupCode, 1},
        {"index above the limit", {{62, 300}}, kStatusValueOutOfRange, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShortItemsFiler filer(c.items);
        ColorObject object;
        object.SetIndex(1);
        EXPECT_EQ(ColorObjectReadCodes(&object, &filer), c.status);
        EXPECT_EQ(object.GetIndex(), c.index);
        // A failure is also recorded in the filer, not only returned to the caller.
        EXPECT_EQ(filer.StatusWord(), c.status);
    }
    ShortItemsFiler writer({});
    ColorObject object;
    object.SetIndex(5);
    EXPECT_EQ(ColorObjectWriteCodes(&object, &writer), 0);
    ASSERT_EQ(writer.written.size(), 1u);
    EXPECT_EQ(writer.written[0], (std::pair<std::int16_t, std::int16_t>{62, 5}));
}

TEST(ColorValueObject, FixedNames) {
    TextString* name = ColorObjectClassName();
    TextString* record = ColorObjectRecordName();
    ASSERT_NE(name, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(name->Text(), "ColorObject");
    EXPECT_STREQ(record->Text(), "SHARED_COLOR");
    // The names are handed out as objects that the caller has to delete.
    delete name;
    delete record;
}

// ---- Dates ---------------------------------------------------------------------------------------------

TEST(DateConversion, CalendarDatesRoundTrip) {
    const struct {
        int month, day, year;
        std::int32_t dayNumber;
    } cases[] = {
        {2, 29, 2000, 2451604},  {3, 1, 2000, 2451605},   {1, 1, 2000, 2451545},
        {12, 31, 1999, 2451544}, {1, 1, 1970, 2440588},   {2, 28, 1900, 2415079},
        {3, 1, 1900, 2415080},   {10, 15, 1582, 2299161}, {12, 31, 9999, 5373484},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dayNumber);
        EXPECT_EQ(DateToDayNumber(c.month, c.day, c.year), c.dayNumber);
        DateImpl date;
        date.SetDayNumber(c.dayNumber);
        std::int16_t month = 0, day = 0, year = 0;
        DayNumberToDate(&date, &month, &day, &year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(year, c.year);
    }
}

TEST(DateConversion, MillisecondsToTime) {
    const struct {
        std::int32_t ms;
        int h, m, s, milli;
    } cases[] = {{0, 0, 0, 0, 0}, {86399999, 23, 59, 59, 999}, {45296789, 12, 34, 56, 789}};
    for (const auto& c : cases) {
        DateImpl date;
        date.SetMilliseconds(c.ms);
        // Starting at -1 shows that zeros are really written for midnight.
        std::int16_t h = -1, m = -1, s = -1, milli = -1;
        MillisecondsToTime(&date, &h, &m, &s, &milli);
        EXPECT_EQ(h, c.h) << c.ms;
        EXPECT_EQ(m, c.m) << c.ms;
        EXPECT_EQ(s, c.s) << c.ms;
        EXPECT_EQ(milli, c.milli) << c.ms;
    }
}

TEST(DateImpl, TimeFieldsAndCombiningNormalise) {
    DateImpl date;
    // February 28, 2000 is day 2451603, the start for the carries below.
    date.SetDateFields(2, 28, 2000);
    date.SetTimeFields(24, 0, 0, 0);  // a whole day carries into the day number
    EXPECT_EQ(date.DayNumber(), 2451604);
    EXPECT_EQ(date.Milliseconds(), 0);
    // Counts from the day the previous call carried to, 2451604, so the negative hour borrows that
    // day and leaves 23:00 on 2451603.
    date.SetTimeFields(-1, 0, 0, 0);  // one hour before midnight
    EXPECT_EQ(date.DayNumber(), 2451603);
    EXPECT_EQ(date.Milliseconds(), 23 * 3600000);

    DateImpl step;
    step.SetBoth(1, 3600000);
    date.Add(&step);  // 23:00 + 1 day 1 hour = next day + 1, 00:00
    EXPECT_EQ(date.DayNumber(), 2451605);
    EXPECT_EQ(date.Milliseconds(), 0);
    // Taking the hour from 00:00 borrows one day and the step takes another: 2451605 goes back to
    // 2451603 at 23:00.
    date.Subtract(&step);
    EXPECT_EQ(date.DayNumber(), 2451603);
    EXPECT_EQ(date.Milliseconds(), 23 * 3600000);
    EXPECT_EQ(date.Add(nullptr), &date);
}

TEST(DateImpl, BinaryFormIsDayNumberThenMilliseconds) {
    DateImpl date;
    date.SetBoth(2451604, 86399999);
    BytesFiler out;
    EXPECT_EQ(DateImplWriteBinary(&date, &out), 0);
    // Two 32-bit numbers, low byte first: 2451604 is 0x00256894 and 86399999 is 0x05265BFF.
    EXPECT_EQ(out.bytes, (std::vector<std::uint8_t>{0x94, 0x68, 0x25, 0x00, 0xFF, 0x5B, 0x26, 0x05}));

    BytesFiler in;
    in.bytes = out.bytes;
    DateImpl back;
    EXPECT_EQ(DateImplReadBinary(&back, &in), 0);
    EXPECT_EQ(back.DayNumber(), 2451604);
    EXPECT_EQ(back.Milliseconds(), 86399999);

    // A short record leaves the date as it was.
    BytesFiler shortIn;
    // Five bytes hold a whole day number but just one byte of the milliseconds. The day number
    // must not be taken over on its own, or the date would mix old and new parts.
    shortIn.bytes = {1, 2, 3, 4, 5};
    EXPECT_EQ(DateImplReadBinary(&back, &shortIn), kStatusEndOfData);
    EXPECT_EQ(back.DayNumber(), 2451604);
    EXPECT_EQ(back.Milliseconds(), 86399999);
}

// Both the copy constructor and the assignment make a separate implementation, so changing the
// copy leaves the source at 2451604 and 1000.
TEST(DateApi, CopyOwnsItsOwnImplementation) {
    ApiDate source;
    source.SetBoth(2451604, 1000);
    ApiDate copy(source);
    ASSERT_NE(copy.Impl(), nullptr);
    EXPECT_NE(copy.Impl(), source.Impl());
    EXPECT_EQ(copy.DayNumber(), 2451604);
    EXPECT_EQ(copy.Milliseconds(), 1000);
    copy.SetDayNumber(1);
    copy.SetMilliseconds(2);
    EXPECT_EQ(source.DayNumber(), 2451604);
    EXPECT_EQ(source.Milliseconds(), 1000);

    ApiDate assigned;
    assigned = source;
    EXPECT_NE(assigned.Impl(), source.Impl());
    EXPECT_EQ(assigned.DayNumber(), 2451604);
}

TEST(DateApi, ForwardsToItsImplementation) {
    ApiDate date;
    date.SetDateFields(3, 1, 2000);
    date.SetTimeFields(23, 59, 59, 999);
    EXPECT_EQ(date.DayNumber(), 2451605);
    EXPECT_EQ(date.Milliseconds(), 86399999);
    ApiDate oneMs;
    oneMs.SetBoth(0, 1);
    // One millisecond past 23:59:59.999 gives the next day at 0, and subtracting it leads back to
    // 2451605 with 86399999, the state that is written and read back below.
    EXPECT_EQ(date.Add(oneMs), &date);
    EXPECT_EQ(date.DayNumber(), 2451606);
    EXPECT_EQ(date.Milliseconds(), 0);
    EXPECT_EQ(date.Subtract(oneMs), &date);
    EXPECT_EQ(date.DayNumber(), 2451605);

    BytesFiler out;
    EXPECT_EQ(date.Write(&out), 0);
    ApiDate back;
    BytesFiler in;
    in.bytes = out.bytes;
    EXPECT_EQ(back.Read(&in), 0);
    EXPECT_EQ(back.DayNumber(), 2451605);
    EXPECT_EQ(back.Milliseconds(), 86399999);
}

}  // namespace
}  // namespace color_date_test
}  // namespace drafter
