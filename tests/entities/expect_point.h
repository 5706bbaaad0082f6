// The near-compare of two points that the entity tests share.
#pragma once

#include <gtest/gtest.h>

#include "geometry/point_vector.h"

namespace drafter {
namespace entity_test_points {

// Each coordinate of have within tol of want's.
inline void ExpectPoint(const Point3& want, const Point3& have, double tol = 1e-9) {
    EXPECT_NEAR(want.x, have.x, tol);
    EXPECT_NEAR(want.y, have.y, tol);
    EXPECT_NEAR(want.z, have.z, tol);
}

}  // namespace entity_test_points
}  // namespace drafter
