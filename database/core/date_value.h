// Date values: a day number and the milliseconds since midnight.
//
// DateImpl holds the value; ApiDate is the public value class in front of it, owning its own DateImpl.
// The day number is a Julian day number: DateToDayNumber and DayNumberToDate convert it to and from the
// proleptic Gregorian calendar, MillisecondsToTime splits a time of day. A date is filed as two 32-bit
// values, the day number first.
//
// Setting the time fields, and the two combining operations (add, subtract: part by part), normalise the
// value: milliseconds below 0 or above 86399999 carry whole days into the day number. The plain setters of
// the day number and the milliseconds store what they are given.
#pragma once

#include <cstdint>

#include "foundation/object_base.h"

namespace drafter {

class FilerBase;

constexpr std::int32_t kMillisecondsPerDay = 86400000;

class DateImpl : public ObjectBase {
public:
    // Day number 0, milliseconds 0.
    DateImpl() = default;

    // Operations in slot order.
    virtual std::int32_t DayNumber() const;
    virtual std::int32_t Milliseconds() const;
    virtual void SetDayNumber(std::int32_t dayNumber);
    virtual void SetMilliseconds(std::int32_t milliseconds);
    virtual void SetBoth(std::int32_t dayNumber, std::int32_t milliseconds);
    // The day number of the calendar date; the time is kept.
    virtual void SetDateFields(std::int16_t month, std::int16_t day, std::int16_t year);
    // The time of day from its fields, normalised; the day number takes any whole days.
    virtual void SetTimeFields(std::int16_t hours, std::int16_t minutes, std::int16_t seconds,
                               std::int16_t milliseconds);
    // Adds / subtracts the other date part by part and normalises; null changes nothing. Returns this.
    virtual DateImpl* Add(const DateImpl* other);
    virtual DateImpl* Subtract(const DateImpl* other);
    // DateImplReadBinary / DateImplWriteBinary.
    virtual int ReadBinary(FilerBase* filer);
    virtual int WriteBinary(FilerBase* filer) const;

private:
    void Normalise(std::int64_t dayNumber, std::int64_t milliseconds);

    std::int32_t dayNumber_ = 0;
    std::int32_t milliseconds_ = 0;
};

// Reads the day number, then the milliseconds, each through the filer's 32-bit read; a value that could not
// be read leaves the date as it was. Answers the filer's status.
int DateImplReadBinary(DateImpl* date, FilerBase* filer);
// Writes the day number, then the milliseconds, as 32-bit values. Answers the filer's status.
int DateImplWriteBinary(const DateImpl* date, FilerBase* filer);

// The Julian day number of a proleptic Gregorian date (months 1 to 12; integer divisions).
std::int32_t DateToDayNumber(int month, int day, int year);
// The calendar date of the date's day number.
void DayNumberToDate(const DateImpl* date, std::int16_t* month, std::int16_t* day, std::int16_t* year);
// The time of day of the date's milliseconds.
void MillisecondsToTime(const DateImpl* date, std::int16_t* hours, std::int16_t* minutes,
                        std::int16_t* seconds, std::int16_t* milliseconds);

// ---- Date arithmetic -----------------------------------------------------------------------------------

// A date's value is valid when its milliseconds lie in 0 .. 86399999.
int DateIsValid(const DateImpl* date);
// Carries milliseconds outside the day into the day number (negative ones borrow whole days).
void DateNormalise(DateImpl* date);
// The date as a real: day number + milliseconds / 86400000.
double DateToReal(const DateImpl* date);
// Sets the date from a real: the whole part is the day number, the fraction the milliseconds (rounded
// to the nearest millisecond), normalised.
void DateFromReal(DateImpl* date, double value);
// A new date that is the sum / difference of the two, part by part and normalised (null when memory runs
// out). The in-place forms are DateImpl::Add / Subtract.
DateImpl* DateAddNew(const DateImpl* a, const DateImpl* b);
DateImpl* DateSubtractNew(const DateImpl* a, const DateImpl* b);
// 1 when both parts are equal.
int DateEquals(const DateImpl* a, const DateImpl* b);

// The public date value. It owns its DateImpl (null when that could not be allocated: the getters then
// answer 0, the setters do nothing and Read answers 6).
class ApiDate : public ObjectBase {
public:
    ApiDate();
    // An own DateImpl with the source's day number and milliseconds.
    ApiDate(const ApiDate& other);
    // Copies the source's day number and milliseconds.
    ApiDate& operator=(const ApiDate& other);
    ~ApiDate() override;

    std::int32_t DayNumber() const;
    std::int32_t Milliseconds() const;
    void SetDayNumber(std::int32_t dayNumber);
    void SetMilliseconds(std::int32_t milliseconds);
    void SetBoth(std::int32_t dayNumber, std::int32_t milliseconds);
    void SetDateFields(std::int16_t month, std::int16_t day, std::int16_t year);
    void SetTimeFields(std::int16_t hours, std::int16_t minutes, std::int16_t seconds,
                       std::int16_t milliseconds);
    ApiDate* Add(const ApiDate& other);
    ApiDate* Subtract(const ApiDate& other);
    int Read(FilerBase* filer);
    int Write(FilerBase* filer) const;

    DateImpl* Impl() const { return impl_; }

private:
    DateImpl* impl_ = nullptr;
};

}  // namespace drafter
