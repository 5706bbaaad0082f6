// A setter with a range test for real properties of database objects.
//
// Objects whose real property must stay within fixed bounds store it through SetBoundedReal: the write is
// asserted (and undo recorded) first, as for every setter, then the value is tested.
#pragma once

namespace drafter {

class DbObjectImpl;

// The bounds of the property (inclusive).
constexpr double kBoundedRealLower = 0.0;
constexpr double kBoundedRealUpper = 1.0e10;
// The status of a value outside the bounds.
constexpr int kBoundedRealOutOfRange = 3;

// Asserts a write open of impl and records undo (DbObjectNotifyWriter; not open for write is a fatal
// report); then a value below kBoundedRealLower, above kBoundedRealUpper or not a number gives 3 and
// leaves *property unchanged; otherwise *property takes value and the result is 0.
int SetBoundedReal(DbObjectImpl* impl, double* property, double value);

}  // namespace drafter
