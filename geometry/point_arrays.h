// Point2Array and Point3Array: the small-buffer arrays of two- and three-double points (see
// foundation/small_array.h for the storage rules). Up to 4 points live inside the record; Point3Array's
// inline points are made by the point default constructor (the origin), and a point fetched beyond the
// count with the growing access is the origin until it is written.
#pragma once

#include <cstdint>

#include "foundation/small_array.h"
#include "geometry/point_vector.h"

namespace drafter {

// Growth factors: a growth to n points asks for trunc(n x factor) slots, at least capacity + 4.
inline constexpr double kPoint2ArrayGrowthFactor = 1.5;
inline constexpr double kPoint3ArrayGrowthFactor = 1.5;

using Point2Array = SmallArray<Point2, kPoint2ArrayGrowthFactor>;
using Point3Array = SmallArray<Point3, kPoint3ArrayGrowthFactor>;
static_assert(sizeof(Point2) == 16 && sizeof(Point3) == 24, "points are copied as two or three doubles");

// ---- Point2Array -----------------------------------------------------------------------------------

inline Point2& Point2ArrayAt(Point2Array* a, std::int32_t i) {
    return a->At(i);
}
inline void Point2ArrayResize(Point2Array* a, std::int32_t n) {
    a->Resize(n);
}
inline void Point2ArrayGrow(Point2Array* a, std::int32_t n) {
    a->Grow(n);
}

// ---- Point3Array -----------------------------------------------------------------------------------

// Releases any storage and sizes the array to capacity (0: empty and uninitialised).
inline void Point3ArrayInit(Point3Array* a, std::int32_t capacity = 0) {
    a->Init(capacity);
}
// Frees the storage: count and capacity 0.
inline void Point3ArrayClear(Point3Array* a) {
    a->Clear();
}
inline Point3& Point3ArrayAt(Point3Array* a, std::int32_t i) {
    return a->At(i);
}
inline Point3 Point3ArrayGet(const Point3Array* a, std::int32_t i) {
    return a->Get(i);
}
inline void Point3ArrayGet(const Point3Array* a, std::int32_t i, Point3* out) {
    *out = a->Get(i);
}
inline void Point3ArraySet(Point3Array* a, std::int32_t i, const Point3& p) {
    a->Set(i, p);
}
inline std::int32_t Point3ArrayCount(const Point3Array* a) {
    return a->Count();
}
inline Point3* Point3ArrayData(Point3Array* a) {
    return a->Data();
}
inline const Point3* Point3ArrayData(const Point3Array* a) {
    return a->Data();
}
// Makes a a copy of other; nothing when other is a.
inline void Point3ArrayAssign(Point3Array* a, const Point3Array* other) {
    a->Assign(*other);
}
inline std::int32_t Point3ArrayAppend(Point3Array* a, const Point3& p) {
    return a->Append(p);
}
inline void Point3ArrayInsertAt(Point3Array* a, std::int32_t i, const Point3& p) {
    a->InsertAt(i, p);
}
inline void Point3ArrayRemoveAt(Point3Array* a, std::int32_t i) {
    a->RemoveAt(i);
}
inline void Point3ArrayReverse(Point3Array* a) {
    a->Reverse();
}
inline void Point3ArrayGrow(Point3Array* a, std::int32_t n) {
    a->Grow(n);
}
inline void Point3ArrayResize(Point3Array* a, std::int32_t n) {
    a->Resize(n);
}

}  // namespace drafter
