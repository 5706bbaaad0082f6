// TransformPoint's inline product against the term-by-term product of TransformPointSparse: the same
// bits for every mask shape, including results that are zero (of either sign) or not a number, and
// inputs with zero, infinite and not-a-number coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "geometry/transform34.h"

namespace drafter::transform_point_paths_test {

// Zero times infinity is NaN, so a product that drops a zero term and one that evaluates it can
// differ. These values in the matrices and points make such a difference visible.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct PathCase {
    const char* name;
    Transform34 t;
};

// Copies the twelve elements by row, the fourth of each row being the translation. The mask is
// updated last because it has to describe the elements just copied.
Transform34 FromElements(const double (&m)[3][4]) {
    Transform34 t;
    std::memcpy(t.m, m, sizeof t.m);
    UpdateTransformMask(&t);
    return t;
}

std::vector<PathCase> PathCases() {
    std::vector<PathCase> cases;
    Transform34 identity;
    TransformSetIdentity(&identity);
    cases.push_back({"identity", identity});
    cases.push_back({"x translation", FromElements({{1, 0, 0, 7}, {0, 1, 0, 0}, {0, 0, 1, 0}})});
    cases.push_back({"planar rotation", FromElements({{0.6, -0.8, 0, 2}, {0.8, 0.6, 0, -3}, {0, 0, 1, 0}})});
    cases.push_back({"planar, z translation", FromElements({{0.6, -0.8, 0, 2}, {0.8, 0.6, 0, 0}, {0, 0, 1, 5}})});
    cases.push_back({"x scale only", FromElements({{-2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}})});
    cases.push_back({"sparse 3-D", FromElements({{1.2, 0.3, -2.4, 10}, {0, 2, 0, -4}, {1.6, 0.4, 1.8, 2.5}})});
    cases.push_back({"full 3-D", FromElements({{1, 2, 3, 4}, {-5, 6, -7, 8}, {9, -10, 11, -12}})});
    // With y = 0 the first row evaluates inf x 0, which is NaN, so both products must agree on
    // whether that term takes part.
    cases.push_back({"infinite element", FromElements({{1, kInf, 0, 0}, {0, 1, 0, 0}, {0, kInf, 1, 0}})});
    // -1 x 0.0 is -0, and adding a +0 term would turn it into +0, so a stray zero term shows up in
    // the bits.
    cases.push_back({"negative zero rows", FromElements({{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}})});
    // For the point (1, 1, 0) the first row gives 1 + 1 - 2 = 0 and the second 1 - 1 = 0.
    cases.push_back({"cancelling rows", FromElements({{1, 1, 0, -2}, {1, -1, 0, 0}, {0, 0, 1, 0}})});
    return cases;
}

std::vector<Point3> PathPoints() {
    // 1e-310 is subnormal. Eleven values each for x and y and five for z give 11 x 11 x 5 = 605
    // points.
    const double values[] = {0.0, -0.0, 1.0, -1.0, 2.0, 0.5, kInf, -kInf, kNaN, 1e-310, 3.25};
    std::vector<Point3> points;
    for (double x : values) {
        for (double y : values) {
            for (double z : {0.0, -0.0, 1.0, -2.0, kInf}) points.emplace_back(x, y, z);
        }
    }
    return points;
}

// Compares bytes because == treats 0 and -0 as equal and NaN as unequal to itself. This needs a
// Point3 without padding, whose bytes would be compared too.
bool SameBits(const Point3& a, const Point3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(TransformPointPaths, InlineProductGivesTheTermByTermBits) {
    const std::vector<Point3> points = PathPoints();
    for (const PathCase& c : PathCases()) {
        SCOPED_TRACE(c.name);
        for (int is_point = 0; is_point <= 1; ++is_point) {
            for (const Point3& p : points) {
                // Both outputs start at 9, so a coordinate that only one function leaves unwritten
                // normally shows as a mismatch.
                Point3 fast(9, 9, 9), term(9, 9, 9);
                TransformPoint(&fast, &p, &c.t, is_point);
                TransformPointSparse(&term, &p, &c.t, is_point);
                EXPECT_TRUE(SameBits(fast, term)) << "point (" << p.x << ", " << p.y << ", " << p.z << ") -> ("
                                                  << fast.x << ", " << fast.y << ", " << fast.z << ") vs ("
                                                  << term.x << ", " << term.y << ", " << term.z << ")"
                                                  << (is_point ? " point" : " vector");
                // Output aliases input here, so all coordinates must be read before any is
                // written. For the planar rotation and the point (1, 0, 0), y is 0.8 x 1 - 3 =
                // -2.2; using the new x of 2.6 would give -0.92.
                Point3 in_place = p;
                TransformPoint(&in_place, &in_place, &c.t, is_point);
                EXPECT_TRUE(SameBits(in_place, term)) << "in place";
            }
        }
    }
}

// Zero results keep the sign the skipped terms give them: -0 stays -0 through a rotation that
// leaves it untouched, and a sum that cancels to zero is +0.
TEST(TransformPointPaths, SignsOfZeroResults) {
    const Transform34 t = FromElements({{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
    Point3 out;
    const Point3 negativeZero(-0.0, -0.0, -0.0);
    TransformPoint(&out, &negativeZero, &t, 1);
    // The == test accepts either zero, so signbit is what tells -0 from +0.
    EXPECT_TRUE(out.x == 0.0 && std::signbit(out.x));  // -0 + (1 x -0 skipped): -0
    EXPECT_TRUE(std::signbit(out.y));
    EXPECT_TRUE(std::signbit(out.z));
    const Point3 cancel(2.0, -2.0, 0.0);
    TransformPoint(&out, &cancel, &t, 1);
    EXPECT_TRUE(out.x == 0.0 && !std::signbit(out.x));
}

}  // namespace drafter::transform_point_paths_test
