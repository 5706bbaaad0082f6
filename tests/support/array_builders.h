// Point and real arrays written as lists in tests.
#pragma once

#include <initializer_list>

#include "foundation/small_array.h"
#include "geometry/point_arrays.h"

namespace drafter {

inline Point3Array Point3ArrayOf(std::initializer_list<Point3> list) {
    Point3Array a;
    for (const Point3& p : list) a.Append(p);
    return a;
}
inline DoubleArray DoubleArrayOf(std::initializer_list<double> list) {
    DoubleArray a;
    for (double d : list) a.Append(d);
    return a;
}

}  // namespace drafter
