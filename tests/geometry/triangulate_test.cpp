// Polygon triangulation: exact strips of small convex loops, the sweep on concave loops and loops with
// holes (area, winding, coverage), in other coordinate planes and either winding, and the tracked blocks.
#include "geometry/triangulate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace drafter {
namespace triangulate_test {

using Triangle = std::array<int, 3>;

// Receives one triangle per call. The user pointer must be a std::vector<Triangle>, since the cast
// is unchecked; triangles are kept in the order they are emitted, which the strip test compares.
void Collect(void* user, int i0, int i1, int i2) {
    static_cast<std::vector<Triangle>*>(user)->push_back({i0, i1, i2});
}

// A loop is stored as a vertex count followed by that many indices into points, and further loops
// follow directly; a negative count marks a hole. The size passed on is the number of ints, not of
// loops. A null normal is handed through unchanged.
std::vector<Triangle> Triangles(const std::vector<Point3>& points, const std::vector<int>& loops,
                                const Vector3* normal = nullptr) {
    std::vector<Triangle> out;
    TriangulatePolygon(points.data(), normal, loops.data(), static_cast<int>(loops.size()), Collect, &out);
    return out;
}

// Signed area in the plane that drops the given axis.
double Area2(const Point3& a, const Point3& b, const Point3& c, int drop) {
    // The two remaining axes are taken in cyclic order (yz, zx, xy), so a positive area means
    // counterclockwise seen from the positive side of the dropped axis, whichever axis that is.
    auto u = [drop](const Point3& p) { return drop == 0 ? p.y : (drop == 1 ? p.z : p.x); };
    auto v = [drop](const Point3& p) { return drop == 0 ? p.z : (drop == 1 ? p.x : p.y); };
    return 0.5 * ((u(b) - u(a)) * (v(c) - v(a)) - (v(b) - v(a)) * (u(c) - u(a)));
}

// Sums a fan of signed triangles from the first vertex. On concave loops the negative ones cancel
// what lies outside: the comb's ten add up to 11, with -4 and -2 among them, which is its 5 x 3
// box less two 1 x 2 slots. Fewer than three vertices give 0.
double LoopArea(const std::vector<Point3>& pts, const int* loop, int n, int drop) {
    double area = 0.0;
    for (int i = 1; i + 1 < n; ++i) area += Area2(pts[loop[0]], pts[loop[i]], pts[loop[i + 1]], drop);
    return area;
}

// The triangles cover the polygon's area exactly, all with the outer loop's winding, and no block is left.
void ExpectCovering(const std::vector<Point3>& pts, const std::vector<int>& loops,
                    const std::vector<Triangle>& tris, int drop, size_t count) {
    EXPECT_EQ(count, tris.size());
    double want = 0.0;
    double sign = 0.0;
    for (size_t pos = 0; pos < loops.size();) {
        const int n = std::abs(loops[pos]);
        const double area = LoopArea(pts, &loops[pos + 1], n, drop);
        // The first loop must be the outer one: it alone sets the expected sign. Later loops are
        // subtracted by absolute area, so a hole may wind either way; the square with a hole wants
        // 16 - 4 = 12.
        if (pos == 0) sign = area > 0 ? 1.0 : -1.0;
        want += pos == 0 ? std::fabs(area) : -std::fabs(area);
        pos += 1 + n;
    }
    double got = 0.0;
    for (const Triangle& t : tris) {
        const double area = Area2(pts[t[0]], pts[t[1]], pts[t[2]], drop);
        // The strict comparison rejects zero-area triangles as well as flipped ones.
        EXPECT_GT(area * sign, 0.0) << t[0] << " " << t[1] << " " << t[2];
        got += std::fabs(area);
    }
    EXPECT_NEAR(want, got, 1e-9);
    EXPECT_EQ(0, TriangulateTrackedCount());
}

TEST(TriangulateStrip, ExactTrianglesOfSmallConvexLoops) {
    const std::vector<Point3> pts = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 3, 0}, {-1, 1, 0}};
    struct Case {
        std::vector<int> loops;
        std::vector<Triangle> want;
    };
    // Triples are compared exactly, so the same triangle starting at another vertex would fail. A
    // loop of two vertices, or a lone loop with a negative count, yields no triangles.
    const Case cases[] = {
        {{3, 0, 1, 2}, {{0, 1, 2}}},
        {{3, 4, 2, 0}, {{4, 2, 0}}},
        {{4, 0, 1, 3, 4}, {{0, 1, 4}, {3, 4, 1}}},
        {{5, 0, 1, 2, 3, 4}, {{0, 1, 4}, {2, 4, 1}, {4, 2, 3}}},
        {{2, 0, 1}, {}},
        {{-4, 0, 1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, Triangles(pts, c.loops)) << c.loops[0];
        EXPECT_EQ(0, TriangulateTrackedCount());
    }
    // Longer strips alternate front and back; every triangle shares an edge with the one before.
    std::vector<Triangle> strip;
    // Indices start at 10 so that they cannot be mistaken for positions in the loop. No points are
    // needed, as the strip depends on the order of the indices alone.
    const int hexagon[] = {6, 10, 11, 12, 13, 14, 15};
    ZigZagStrip(hexagon, Collect, &strip);
    const std::vector<Triangle> want = {{10, 11, 15}, {12, 15, 11}, {15, 12, 14}, {13, 14, 12}};
    EXPECT_EQ(want, strip);
}

TEST(TriangulateConvexity, FlagsAndProjectionAxis) {
    const std::vector<Point3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<Point3> ell = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    const std::vector<Point3> same = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    std::vector<Point3> star;  // a pentagram: five points visited twice around
    // Each step turns 4 x 180 / 5 = 144 degrees, so five steps make 720 degrees, two full turns.
    for (int i = 0; i < 5; ++i) star.push_back({std::cos(i * 4 * M_PI / 5), std::sin(i * 4 * M_PI / 5), 0});
    const int four[] = {4, 0, 1, 2, 3}, six[] = {6, 0, 1, 2, 3, 4, 5}, five[] = {5, 0, 1, 2, 3, 4};
    // The last argument is the array length including the leading count: 5 for four vertices.
    EXPECT_EQ(kConvexityBase, ConvexityTest(square.data(), four, 5));
    // The reflex corner is vertex 3 at (1, 1), where the path turns right while the other corners
    // turn left.
    EXPECT_EQ(kConvexityBase | kConvexityReflex, ConvexityTest(ell.data(), six, 7));
    EXPECT_EQ(kConvexityAllZero, ConvexityTest(same.data(), four, 5));
    // Only the multi-turn bit is tested, so other flags may be set too.
    EXPECT_TRUE(ConvexityTest(star.data(), five, 6) & kConvexityMultiTurn);

    // The axis follows the largest absolute component. On a tie, x against y gives y (axis 1), and
    // x against z gives x (axis 0).
    const Vector3 tiedXY(1, -1, 0.5), tiedXZ(-2, 1, 2), zOnly(0, 0, -3);
    EXPECT_EQ(1, ProjectionAxis(&tiedXY, nullptr, nullptr));
    EXPECT_EQ(0, ProjectionAxis(&tiedXZ, nullptr, nullptr));
    EXPECT_EQ(2, ProjectionAxis(&zOnly, nullptr, nullptr));
    // Without a normal the axis comes from the loop itself: this rectangle lies in y = 0, so y is
    // dropped.
    const std::vector<Point3> wall = {{0, 0, 0}, {4, 0, 0}, {4, 0, 3}, {0, 0, 3}};
    EXPECT_EQ(1, ProjectionAxis(nullptr, wall.data(), four));
}

// The L-shaped hexagon and the square with a square hole, in each coordinate plane and both windings.
struct SweepCase {
    const char* name;
    std::vector<Point3> points;  // in the xy plane
    std::vector<int> loops;
    // Vertices plus two per hole, minus two: the L gives 6 - 2 = 4, the square with one hole 8 + 2
    // - 2 = 8, two holes 12 + 4 - 2 = 14.
    size_t triangles;
};

std::vector<SweepCase> SweepCases() {
    return {
        {"L hexagon",
         {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
         {6, 0, 1, 2, 3, 4, 5},
         4},
        {"square with hole",
         {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}},
         {4, 0, 1, 2, 3, -4, 4, 5, 6, 7},
         8},
        {"hole given the same way round",
         {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}},
         {4, 0, 1, 2, 3, -4, 4, 5, 6, 7},
         8},
        {"comb",
         {{0, 0, 0},
          {5, 0, 0},
          {5, 3, 0},
          {4, 3, 0},
          {4, 1, 0},
          {3, 1, 0},
          {3, 3, 0},
          {2, 3, 0},
          {2, 1, 0},
          {1, 1, 0},
          {1, 3, 0},
          {0, 3, 0}},
         {12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         10},
        {"two holes",
         {{0, 0, 0},
          {6, 0, 0},
          {6, 3, 0},
          {0, 3, 0},
          {1, 1, 0},
          {1, 2, 0},
          {2, 2, 0},
          {2, 1, 0},
          {4, 1, 0},
          {4, 2, 0},
          {5, 2, 0},
          {5, 1, 0}},
         {4, 0, 1, 2, 3, -4, 4, 5, 6, 7, -4, 8, 9, 10, 11},
         14},
    };
}

TEST(TriangulateSweep, CoversConcaveLoopsAndHolesWithTheInputWinding) {
    for (const SweepCase& c : SweepCases()) {
        for (int plane = 0; plane < 3; ++plane) {
            for (int reversed = 0; reversed < 2; ++reversed) {
                SCOPED_TRACE(testing::Message() << c.name << " plane " << plane << " reversed " << reversed);
                // Place the polygon in the plane that drops axis `plane`.
                std::vector<Point3> pts;
                for (const Point3& p : c.points) {
                    // The coordinates are permuted to match the axis order in Area2, so each loop
                    // keeps its signed area in every plane. The constants 7 and -2 put the polygon
                    // off the origin.
                    pts.push_back(plane == 2 ? p : (plane == 0 ? Point3(7, p.x, p.y) : Point3(p.y, -2, p.x)));
                }
                std::vector<int> loops = c.loops;
                if (reversed) {
                    for (size_t pos = 0; pos < loops.size();) {
                        const int n = std::abs(loops[pos]);
                        // Reverses the indices of each loop separately and leaves its count in
                        // place, so outer loop and holes both change winding.
                        std::reverse(loops.begin() + pos + 1, loops.begin() + pos + 1 + n);
                        pos += 1 + n;
                    }
                }
                Vector3 normal;
                // The normal stays the same for reversed loops and then opposes their winding; the
                // triangles must still follow the outer loop. The other two components rely on the
                // default constructor being zero.
                normal.Data()[plane] = 1.0;
                ExpectCovering(pts, loops, Triangles(pts, loops, &normal), plane, c.triangles);
                ExpectCovering(pts, loops, Triangles(pts, loops, nullptr), plane, c.triangles);
            }
        }
    }
}

TEST(TriangulateSweep, ManySidedStarIsCoveredAndTrackedBlocksAreReleased) {
    std::vector<Point3> pts;
    std::vector<int> loop = {40};
    for (int i = 0; i < 40; ++i) {
        // Odd vertices sit at radius 1 and even ones between 3.0 and 3.6, for example 3.2 at i =
        // 2, so every odd vertex is reflex.
        const double r = i % 2 ? 1.0 : 3.0 + 0.1 * (i % 7);
        pts.push_back({r * std::cos(i * M_PI / 20), r * std::sin(i * M_PI / 20), 0});
        loop.push_back(i);
    }
    ExpectCovering(pts, loop, Triangles(pts, loop), 2, 38);

    void* a = TriangulateAlloc(16);
    // The absolute counts below rely on no block being tracked beforehand, which ExpectCovering
    // has just checked. Two blocks are needed so that one is left for TriangulateFreeAll after the
    // single free; b must not be freed again after that.
    void* b = TriangulateAlloc(32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(2, TriangulateTrackedCount());
    TriangulateFree(a);
    EXPECT_EQ(1, TriangulateTrackedCount());
    TriangulateFreeAll();
    EXPECT_EQ(0, TriangulateTrackedCount());
}

}  // namespace triangulate_test
}  // namespace drafter
