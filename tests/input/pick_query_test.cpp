// The pick query: the segment, box and polygon tests; the entity index's box query with its extents
// prefilter; the candidate test of each region kind on a small regenerated drawing, with the nesting path of
// a pick inside a block reference.
#include "input/pick_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "editing/pick_info.h"
#include "tests/input/pick_world.h"

namespace drafter {
namespace pick_query_test {

TEST(PickGeometry, SegmentsBoxesAndPolygons) {
    const std::int32_t box[4] = {10, 10, 20, 20};
    struct SegmentCase {
        std::int32_t x1, y1, x2, y2;
        int meets;
    };
    const SegmentCase segments[] = {
        {12, 12, 15, 15, 1},  // inside
        {0, 15, 30, 15, 1},   // through both sides
        {0, 0, 30, 30, 1},    // through the corners
        {0, 0, 5, 30, 0},     // beside it
        {0, 21, 30, 21, 0},   // just above
        {20, 25, 25, 20, 0},  // past the corner
        {0, 30, 30, 0, 1},    // across the diagonal
        {20, 20, 40, 40, 1},  // touching a corner
    };
    for (const SegmentCase& c : segments)
        EXPECT_EQ(c.meets, SegmentMeetsBox(box, c.x1, c.y1, c.x2, c.y2)) << c.x1 << "," << c.y1 << " " << c.x2;

    const std::vector<PixelPoint> ell = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
    struct PointCase {
        std::int32_t x, y;
        int inside;
    };
    const PointCase points[] = {{5, 5, 1}, {15, 5, 1}, {5, 15, 1}, {15, 15, 0}, {25, 5, 0},
                                {20, 5, 1} /* on an edge */, {0, 0, 1} /* a vertex */, {-1, 10, 0}};
    for (const PointCase& c : points) EXPECT_EQ(c.inside, PointInPolygon(ell, c.x, c.y)) << c.x << "," << c.y;

    EXPECT_EQ(1, SegmentsMeet(0, 0, 10, 10, 0, 10, 10, 0));
    EXPECT_EQ(1, SegmentsMeet(0, 0, 10, 0, 10, 0, 20, 5)) << "a shared end";
    EXPECT_EQ(1, SegmentsMeet(0, 0, 10, 0, 5, 0, 20, 0)) << "collinear overlap";
    EXPECT_EQ(0, SegmentsMeet(0, 0, 10, 0, 11, 0, 20, 0)) << "collinear apart";
    EXPECT_EQ(0, SegmentsMeet(0, 0, 10, 10, 0, 1, 10, 11)) << "parallel";

    const PickRegion r = PickRegionBox(kPickRegionWindow, 30, 40, 10, 5);
    EXPECT_EQ((std::vector<std::int32_t>{10, 5, 30, 40}), std::vector<std::int32_t>(r.box, r.box + 4));
    const PickRegion p = PickRegionPolygon(kPickRegionFence, {{5, 9}, {-3, 4}, {7, 1}});
    EXPECT_EQ((std::vector<std::int32_t>{-3, 1, 7, 9}), std::vector<std::int32_t>(p.box, p.box + 4));
}

class PickQueryTest : public pick_world::PickWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PickWorld::SetUp());
        a_ = LineAt(10, 10, 20, 10);
        b_ = LineAt(10, 30, 20, 40);
        circle_ = CircleAt(50, 50, 5);
        arc_ = ArcAt(50, 20, 5, 0, 3.14159265358979 / 2);
        block_ = BlockOfLine("TICK", 10);
        ref_ = BlockRefAt(block_, 70, 20);
        Regen();
    }
    int Test(const PickRegion& region, ObjectId id) { return PickCandidateTest(&region, id, nullptr); }
    // A box region of drawing coordinates.
    static PickRegion Box(int kind, double x0, double y0, double x1, double y1) {
        return PickRegionBox(kind, Px(x0), Px(y0), Px(x1), Px(y1));
    }
    static PickRegion Poly(int kind, const std::vector<std::vector<double>>& points) {
        std::vector<PixelPoint> v;
        for (const auto& p : points) v.push_back(PixelPoint{Px(p[0]), Px(p[1])});
        return PickRegionPolygon(kind, v);
    }
    ObjectId a_{}, b_{}, circle_{}, arc_{}, block_{}, ref_{};
};

// The prefilter keeps the entities whose extents meet the box, in drawing order; without the installed
// query nothing is found.
TEST_F(PickQueryTest, BoxQueryKeepsTheEntitiesWhoseExtentsMeetTheBox) {
    EXPECT_EQ((std::vector<ObjectId>{a_, b_, circle_, arc_, ref_}), Candidates(0, 0, 100, 100));
    EXPECT_EQ((std::vector<ObjectId>{a_}), Candidates(12, 8, 14, 12));
    EXPECT_EQ((std::vector<ObjectId>{circle_}), Candidates(44, 44, 46, 46)) << "inside the circle's box";
    EXPECT_EQ((std::vector<ObjectId>{}), Candidates(90, 90, 99, 99));
    const EntityIndexBoxQueryHooks saved = EntityIndexBoxQueryHooksSet({});
    EXPECT_EQ((std::vector<ObjectId>{}), Candidates(0, 0, 100, 100));
    EntityIndexBoxQueryHooksSet(saved);
}

// Each region kind against each entity: window kinds need every vector inside, the others one meeting.
TEST_F(PickQueryTest, RegionTable) {
    struct Case {
        const char* name;
        PickRegion region;
        std::vector<ObjectId> hits;
    };
    const Case cases[] = {
        {"window round a", Box(kPickRegionWindow, 5, 5, 25, 15), {a_}},
        {"window over half of a", Box(kPickRegionWindow, 5, 5, 15, 15), {}},
        {"crossing over half of a", Box(kPickRegionCrossing, 5, 5, 15, 15), {a_}},
        {"pick box on a", Box(kPickRegionCrossing, 14, 9, 16, 11), {a_}},
        {"pick box inside the circle", Box(kPickRegionCrossing, 49, 49, 51, 51), {}},
        {"pick box on the circle", Box(kPickRegionCrossing, 54, 49, 56, 51), {circle_}},
        {"window round the circle", Box(kPickRegionWindow, 40, 40, 60, 60), {circle_}},
        {"crossing on the arc's missing part", Box(kPickRegionCrossing, 44, 14, 46, 16), {}},
        {"crossing on the arc", Box(kPickRegionCrossing, 54, 19, 56, 21), {arc_}},
        {"window round the reference", Box(kPickRegionWindow, 65, 15, 85, 25), {ref_}},
        {"crossing on the reference", Box(kPickRegionCrossing, 74, 19, 76, 21), {ref_}},
        {"window polygon round a and b", Poly(kPickRegionWindowPolygon, {{5, 5}, {30, 5}, {30, 45}, {5, 45}}), {a_, b_}},
        {"window polygon, b outside its notch",
         Poly(kPickRegionWindowPolygon, {{5, 5}, {30, 5}, {30, 25}, {15, 35}, {5, 45}}), {a_}},
        {"crossing polygon touching b", Poly(kPickRegionCrossingPolygon, {{5, 25}, {15, 25}, {15, 36}}), {b_}},
        {"crossing polygon with b inside", Poly(kPickRegionCrossingPolygon, {{0, 25}, {30, 25}, {30, 50}, {0, 50}}), {b_}},
        {"fence across a and the circle", Poly(kPickRegionFence, {{15, 5}, {15, 15}, {50, 60}, {50, 40}}), {a_, circle_}},
        {"fence ending short of a", Poly(kPickRegionFence, {{15, 0}, {15, 9}}), {}},
    };
    for (const Case& c : cases) {
        std::vector<ObjectId> hits;
        for (ObjectId id : {a_, b_, circle_, arc_, ref_})
            if (Test(c.region, id)) hits.push_back(id);
        EXPECT_EQ(c.hits, hits) << c.name;
    }
}

// A pick on the reference's line names the reference and the block's line in its path; a window path
// of a plain line stays at the top level.
TEST_F(PickQueryTest, NestedPickPath) {
    NamePath path;
    NamePathInit(&path);
    const PickRegion pick = Box(kPickRegionCrossing, 74, 19, 76, 21);
    ASSERT_EQ(1, PickCandidateTest(&pick, ref_, &path));
    // The reference opened the level; the block's line is the innermost entity.
    ASSERT_EQ(2, NamePathLength(&path));
    EXPECT_EQ(ref_, NamePathEntityAt(&path, 0));
    const std::vector<ObjectId> inBlock = ListIds(block_);
    EXPECT_NE(inBlock.end(), std::find(inBlock.begin(), inBlock.end(), NamePathEntityAt(&path, -1)));
    NamePathFree(&path);
    NamePathInit(&path);
    const PickRegion window = Box(kPickRegionWindow, 5, 5, 25, 15);
    ASSERT_EQ(1, PickCandidateTest(&window, a_, &path));
    EXPECT_EQ(1, NamePathLength(&path));
    NamePathFree(&path);
    const PickListServices saved = PickListServicesSet({});
    EXPECT_EQ(0, PickCandidateTest(&window, a_, nullptr)) << "no display reader, nothing found";
    PickListServicesSet(saved);
}

}  // namespace pick_query_test
}  // namespace drafter
