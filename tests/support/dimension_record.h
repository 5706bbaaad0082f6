// A dimension of each kind in the current-entity record, with definition points that give every kind a
// picture: the record the tests append as the dimension commands do.
#pragma once

#include <cstdint>

#include "commands/dimensions/dim_angles.h"
#include "editing/current_entity.h"
#include "geometry/point_vector.h"

namespace drafter {

// Starts a new dimension of the kind in the record (standard style, no picture block yet).
inline void DimensionRecordOfKind(int kind) {
    EntityNewOfType(kTypeCodeDimension);
    LegacyEntityRecord& r = EntityRecord();
    r.DimensionFlags = static_cast<std::int16_t>(kind);
    r.DimStyleIndex = 0;
    r.BlockIndex = -1;
    switch (kind) {
        case kDimAngular2Line:
            r.P5 = Point3(1, 0, 0);
            r.P6 = Point3(5, 0, 0);
            r.P7 = Point3(0, 1, 0);
            r.P8 = Point3(0, 5, 0);
            r.ArcPoint = Point3(4, 4, 0);
            break;
        case kDimAngular3Point:
            r.P5 = Point3(45, 0, 0);
            r.P6 = Point3(40, 5, 0);
            r.P7 = Point3(40, 0, 0);
            r.P8 = Point3(44, 4, 0);
            break;
        case kDimDiameter:
            r.P7 = Point3(20, 0, 0);
            r.P8 = Point3(10, 0, 0);
            break;
        case kDimRadius:
            r.P8 = Point3(30, 0, 0);
            r.P7 = Point3(34, 3, 0);
            break;
        case kDimOrdinate:
            r.P8 = Point3(0, 0, 0);
            r.P5 = Point3(50, 3, 0);
            r.P6 = Point3(55, 8, 0);
            break;
        default:
            r.P5 = Point3(0, 0, 0);
            r.P6 = Point3(8, 2, 0);
            r.P8 = Point3(8, 6, 0);
            break;
    }
}

}  // namespace drafter
