/*
 * Converts between calendar fields, a day count with milliseconds, and a fractional day number,
 * and does carrying arithmetic on the pair. DateImpl holds the two integers; ApiDate owns one
 * DateImpl and forwards to it, falling back to zero or an out-of-memory status when it has none.
 * Time fields, sums and differences pass through Normalise, which keeps the milliseconds within
 * one day. The plain setters and the binary read store values as given, so a date can be out of
 * range until DateNormalise is run.
 */
#include "database/core/date_value.h"

#include <cmath>

#include "database/filing/filer.h"
#include "foundation/status.h"

namespace drafter {

// ---- Conversions -----------------------------------------------------------------------------------------

std::int32_t DateToDayNumber(int month, int day, int year) {
    std::int64_t y = year;
    std::int64_t e;
    if (month <= 2) {
        // The year is counted from March, so January and February become months 10 and 11 of the
        // previous year and the leap day falls at its end.
        e = month + 9;
        y -= 1;
    } else {
        e = month - 3;
    }
    // The terms are days before the month, days in the years of the century, and days in whole
    // centuries. For 1 January 2000, e is 10 and y is 1999: 306 + 36159 + 693960 + 1 + 1721119 =
    // 2451545.
    const std::int64_t number =
        (153 * e + 2) / 5 + (y % 100) * 1461 / 4 + (y / 100) * 146097 / 4 + day + 1721119;
    return static_cast<std::int32_t>(number);
}

// Inverse of DateToDayNumber, working in quarter days to peel off centuries, years and then
// months. The year is narrowed to 16 bits.
void DayNumberToDate(const DateImpl* date, std::int16_t* month, std::int16_t* day, std::int16_t* year) {
    // 64-bit intermediates: 4 j leaves the 32-bit range for large day numbers. C++ division truncates
    // toward zero, as the steps require.
    const std::int64_t j = date->DayNumber();
    // 6884477 is 4 x 1721119 + 1, undoing the offset added by DateToDayNumber. Day 2451545 gives a
    // = 2921703, so century is 19.
    const std::int64_t a = 4 * j - 6884477;
    const std::int64_t century = a / 146097;
    // Dividing and multiplying by 4 drops the odd quarter days, leaving whole days of the century.
    // The example continues with b = 145860, c = 99, d = 307 and e = 1532.
    const std::int64_t b = 4 * ((a % 146097) / 4);
    const std::int64_t c = (b + 3) / 1461;
    const std::int64_t d = (b - 1461 * c + 7) / 4;
    const std::int64_t e = 5 * d - 3;
    const std::int64_t m = e / 153;
    const std::int64_t dayOfMonth = ((e % 153) + 5) / 5;
    std::int64_t y = 100 * century + c;
    std::int64_t mon;
    // m counts from March, so 10 and 11 are January and February of the next calendar year. In the
    // example m = 10 gives month 1 and turns 1999 into 2000.
    if (m < 10) {
        mon = m + 3;
    } else {
        mon = m - 9;
        y += 1;
    }
    *month = static_cast<std::int16_t>(mon);
    *day = static_cast<std::int16_t>(dayOfMonth);
    *year = static_cast<std::int16_t>(y);
}

void MillisecondsToTime(const DateImpl* date, std::int16_t* hours, std::int16_t* minutes,
                        std::int16_t* seconds, std::int16_t* milliseconds) {
    // Each unit is taken from what the larger one left: 45296789 gives 12, 34, 56 and 789. A value
    // of a day or more is not wrapped and yields hours above 23.
    const std::int32_t t = date->Milliseconds();
    const std::int32_t h = t / 3600000;
    std::int32_t r = t - 3600000 * h;
    const std::int32_t m = r / 60000;
    r -= 60000 * m;
    const std::int32_t s = r / 1000;
    *hours = static_cast<std::int16_t>(h);
    *minutes = static_cast<std::int16_t>(m);
    *seconds = static_cast<std::int16_t>(s);
    *milliseconds = static_cast<std::int16_t>(r - 1000 * s);
}

// ---- DateImpl --------------------------------------------------------------------------------------------

std::int32_t DateImpl::DayNumber() const {
    return dayNumber_;
}

std::int32_t DateImpl::Milliseconds() const {
    return milliseconds_;
}

void DateImpl::SetDayNumber(std::int32_t dayNumber) {
    dayNumber_ = dayNumber;
}

void DateImpl::SetMilliseconds(std::int32_t milliseconds) {
    milliseconds_ = milliseconds;
}

void DateImpl::SetBoth(std::int32_t dayNumber, std::int32_t milliseconds) {
    dayNumber_ = dayNumber;
    milliseconds_ = milliseconds;
}

void DateImpl::SetDateFields(std::int16_t month, std::int16_t day, std::int16_t year) {
    dayNumber_ = DateToDayNumber(month, day, year);
}

void DateImpl::SetTimeFields(std::int16_t hours, std::int16_t minutes, std::int16_t seconds,
                             std::int16_t milliseconds) {
    // The hours are widened before multiplying, since a large 16-bit count times 3600000 would
    // overflow 32 bits.
    const std::int64_t t = std::int64_t{hours} * 3600000 + std::int64_t{minutes} * 60000 +
                           std::int64_t{seconds} * 1000 + milliseconds;
    // Excess time is carried into the day already stored: 25 hours adds one day and leaves
    // 3600000. Set the date fields first, because setting them afterwards overwrites that carry.
    Normalise(dayNumber_, t);
}

void DateImpl::Normalise(std::int64_t dayNumber, std::int64_t milliseconds) {
    std::int64_t days = milliseconds / kMillisecondsPerDay;
    milliseconds -= days * kMillisecondsPerDay;
    // Division truncates toward zero, so a negative total leaves a negative remainder and must
    // borrow a day: -1 becomes 86399999 on the day before.
    if (milliseconds < 0) {
        milliseconds += kMillisecondsPerDay;
        days -= 1;
    }
    dayNumber_ = static_cast<std::int32_t>(dayNumber + days);
    milliseconds_ = static_cast<std::int32_t>(milliseconds);
}

DateImpl* DateImpl::Add(const DateImpl* other) {
    if (other) {
        // Both sums are computed in 64 bits before Normalise stores anything, so adding a date to
        // itself works. A null operand leaves the date unchanged.
        Normalise(std::int64_t{dayNumber_} + other->dayNumber_,
                  std::int64_t{milliseconds_} + other->milliseconds_);
    }
    return this;
}

DateImpl* DateImpl::Subtract(const DateImpl* other) {
    if (other) {
        Normalise(std::int64_t{dayNumber_} - other->dayNumber_,
                  std::int64_t{milliseconds_} - other->milliseconds_);
    }
    return this;
}

int DateImpl::ReadBinary(FilerBase* filer) {
    // Read into locals so that a failure on either value leaves the date as it was. The day number
    // comes first, matching WriteBinary.
    std::int32_t dayNumber = 0;
    std::int32_t milliseconds = 0;
    if (filer->ReadInt32(&dayNumber) != kStatusOk) return filer->Status();
    if (filer->ReadInt32(&milliseconds) != kStatusOk) return filer->Status();
    SetBoth(dayNumber, milliseconds);
    return filer->Status();
}

int DateImpl::WriteBinary(FilerBase* filer) const {
    if (filer->WriteInt32(dayNumber_) != kStatusOk) return filer->Status();
    filer->WriteInt32(milliseconds_);
    return filer->Status();
}

int DateImplReadBinary(DateImpl* date, FilerBase* filer) {
    return date->ReadBinary(filer);
}

int DateImplWriteBinary(const DateImpl* date, FilerBase* filer) {
    return date->WriteBinary(filer);
}

// ---- Date arithmetic -----------------------------------------------------------------------------------

int DateIsValid(const DateImpl* date) {
    const std::int32_t ms = date->Milliseconds();
    // Only the milliseconds are checked; every day number passes.
    return ms >= 0 && ms < kMillisecondsPerDay ? 1 : 0;
}

void DateNormalise(DateImpl* date) {
    // Adding a zero date normalises through the one carrying rule.
    const DateImpl zero;
    date->Add(&zero);
}

double DateToReal(const DateImpl* date) {
    return static_cast<double>(date->DayNumber()) +
           static_cast<double>(date->Milliseconds()) / static_cast<double>(kMillisecondsPerDay);
}

void DateFromReal(DateImpl* date, double value) {
    // Floor rather than truncation keeps the fraction non-negative: -0.25 becomes day -1 with
    // 64800000 milliseconds.
    const double whole = std::floor(value);
    const double ms = std::round((value - whole) * static_cast<double>(kMillisecondsPerDay));
    date->SetBoth(static_cast<std::int32_t>(whole), static_cast<std::int32_t>(ms));
    // Rounding can reach a full day, as with 5.9999999999, which is then carried to day 6 with 0
    // milliseconds.
    if (!DateIsValid(date)) DateNormalise(date);
}

DateImpl* DateAddNew(const DateImpl* a, const DateImpl* b) {
    // The operands stay untouched and the caller owns the new date. With b null the result is a
    // plain copy of a.
    auto* sum = new DateImpl();
    if (!sum) return nullptr;
    sum->SetBoth(a->DayNumber(), a->Milliseconds());
    return sum->Add(b);
}

DateImpl* DateSubtractNew(const DateImpl* a, const DateImpl* b) {
    auto* difference = new DateImpl();
    if (!difference) return nullptr;
    difference->SetBoth(a->DayNumber(), a->Milliseconds());
    return difference->Subtract(b);
}

int DateEquals(const DateImpl* a, const DateImpl* b) {
    // Compares the stored pairs, so day 0 with 86400000 milliseconds differs from day 1 with 0
    // until normalised.
    return a->DayNumber() == b->DayNumber() && a->Milliseconds() == b->Milliseconds() ? 1 : 0;
}

// ---- ApiDate ---------------------------------------------------------------------------------------------

ApiDate::ApiDate() : impl_(new DateImpl()) {}

ApiDate::ApiDate(const ApiDate& other) : ObjectBase(other), impl_(new DateImpl()) {
    // Copies the values into an own DateImpl; sharing the pointer would make both destructors
    // delete it.
    if (impl_ && other.impl_) impl_->SetBoth(other.impl_->DayNumber(), other.impl_->Milliseconds());
}

ApiDate& ApiDate::operator=(const ApiDate& other) {
    if (this != &other && impl_ && other.impl_)
        impl_->SetBoth(other.impl_->DayNumber(), other.impl_->Milliseconds());
    return *this;
}

ApiDate::~ApiDate() {
    delete impl_;
}

std::int32_t ApiDate::DayNumber() const {
    return impl_ ? impl_->DayNumber() : 0;
}

std::int32_t ApiDate::Milliseconds() const {
    return impl_ ? impl_->Milliseconds() : 0;
}

void ApiDate::SetDayNumber(std::int32_t dayNumber) {
    if (impl_) impl_->SetDayNumber(dayNumber);
}

void ApiDate::SetMilliseconds(std::int32_t milliseconds) {
    if (impl_) impl_->SetMilliseconds(milliseconds);
}

void ApiDate::SetBoth(std::int32_t dayNumber, std::int32_t milliseconds) {
    if (impl_) impl_->SetBoth(dayNumber, milliseconds);
}

void ApiDate::SetDateFields(std::int16_t month, std::int16_t day, std::int16_t year) {
    if (impl_) impl_->SetDateFields(month, day, year);
}

void ApiDate::SetTimeFields(std::int16_t hours, std::int16_t minutes, std::int16_t seconds,
                            std::int16_t milliseconds) {
    if (impl_) impl_->SetTimeFields(hours, minutes, seconds, milliseconds);
}

ApiDate* ApiDate::Add(const ApiDate& other) {
    if (impl_) impl_->Add(other.impl_);
    return this;
}

ApiDate* ApiDate::Subtract(const ApiDate& other) {
    if (impl_) impl_->Subtract(other.impl_);
    return this;
}

int ApiDate::Read(FilerBase* filer) {
    if (!impl_) return kStatusOutOfMemory;
    return impl_->ReadBinary(filer);
}

int ApiDate::Write(FilerBase* filer) const {
    if (!impl_) return kStatusOutOfMemory;
    return impl_->WriteBinary(filer);
}

}  // namespace drafter
