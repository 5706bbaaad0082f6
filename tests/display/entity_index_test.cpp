// The entity index's store: the six-value boxes of kind 1 (outside the range refused), and box queries that
// find exactly what a plain walk of the entries finds while entries move and are removed; the unlinking of a
// query result; a world box's pixel bounds under a tilted view.
#include "commands/display/entity_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "commands/display/entity_index_box_query.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace entity_index_test {

struct StoreDeleter {
    void operator()(EntityIndexStore* s) const { EntityIndexStoreFree(s); }
};
using Store = std::unique_ptr<EntityIndexStore, StoreDeleter>;

TEST(EntityIndexStore, WorldBoxesAreQuantisedAndOutsideTheRangeRefused) {
    Store s(EntityIndexStoreNew(kIndexKindWorld));
    const struct {
        Point3 lo, hi;
        bool ok;
    } cases[] = {
        {{0, 0, 0}, {1, 2, 3}, true},
        {{-5, -5, -5}, {-4, -4, -4}, true},
        {{0, 0, 0}, {0, 0, 0}, true},
        {{0, 0, 0}, {2 * kIndexWorldHalfRange, 1, 1}, false},
        {{-2 * kIndexWorldHalfRange, 0, 0}, {0, 1, 1}, false},
        {{1, 0, 0}, {0, 1, 1}, false},  // not a box
    };
    for (const auto& c : cases) {
        const Point3 pair[2] = {c.lo, c.hi};
        std::int32_t box[6];
        ASSERT_EQ(c.ok ? 1 : 0, EntityIndexBoxOf(s.get(), pair, box)) << c.lo.x << " " << c.hi.x;
        if (!c.ok) continue;
        for (int i = 0; i < 3; ++i) EXPECT_LE(box[i], box[i + 3]);
    }
    // Order is kept: a box to the right quantises to larger values.
    const Point3 a[2] = {{0, 0, 0}, {1, 1, 1}}, b[2] = {{2, 0, 0}, {3, 1, 1}};
    std::int32_t ba[6], bb[6];
    ASSERT_EQ(1, EntityIndexBoxOf(s.get(), a, ba));
    ASSERT_EQ(1, EntityIndexBoxOf(s.get(), b, bb));
    EXPECT_LT(ba[3], bb[0]);
}

// 10,000 entries of assorted sizes (some spanning many cells) move and are removed; 1,000 random boxes find
// exactly the live entries a plain walk finds, in the order the entries were first made.
TEST(EntityIndexStore, BoxQueriesFindWhatAPlainWalkFinds) {
    Store s(EntityIndexStoreNew(kIndexKindWorld));
    std::mt19937 random(194);
    std::uniform_real_distribution<double> coord(-5000.0, 5000.0);
    std::uniform_real_distribution<double> size(0.0, 50.0);
    std::uniform_int_distribution<int> pick(1, 10000);
    std::map<ObjectId, std::array<std::int32_t, 6>> plain;
    const auto put = [&](ObjectId id) {
        const double x = coord(random), y = coord(random), z = coord(random) / 100.0;
        // Every hundredth entry is large: it spans more cells than the grid keeps per entry.
        const double w = id % 100 == 0 ? 3000.0 : size(random);
        const Point3 pair[2] = {{x, y, z}, {x + w, y + size(random), z + 1.0}};
        std::array<std::int32_t, 6> box;
        ASSERT_EQ(1, EntityIndexBoxOf(s.get(), pair, box.data()));
        EntityIndexStorePut(s.get(), id, box.data());
        plain[id] = box;
    };
    for (ObjectId id = 1; id <= 10000; ++id) put(id);
    std::vector<ObjectId> found;
    for (int round = 0; round < 1000; ++round) {
        // Some entries move, some go, some come back.
        for (int k = 0; k < 20; ++k) put(pick(random));
        for (int k = 0; k < 5; ++k) {
            const ObjectId id = pick(random);
            EntityIndexStoreRemove(s.get(), id);
            plain.erase(id);
        }
        const double x = coord(random), y = coord(random), w = size(random) * 20.0;
        const Point3 pair[2] = {{x, y, -100.0}, {x + w, y + w, 100.0}};
        std::int32_t box[6];
        ASSERT_EQ(1, EntityIndexBoxOf(s.get(), pair, box));
        EntityIndexBoxFind(s.get(), box, &found);
        std::vector<ObjectId> expected;
        for (const auto& [id, b] : plain) {
            bool meets = true;
            for (int i = 0; i < 3; ++i) meets = meets && b[i] <= box[i + 3] && box[i] <= b[i + 3];
            if (meets) expected.push_back(id);
        }
        std::vector<ObjectId> sorted = found;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(expected, sorted) << "round " << round;
        // Entries made first come first (ids were made in order; one that came back keeps its place).
        EXPECT_TRUE(std::is_sorted(found.begin(), found.end())) << "round " << round;
    }
    const EntityIndexStats st = EntityIndexStatistics(s.get());
    EXPECT_EQ(static_cast<std::int32_t>(plain.size()), st.entries);
    EXPECT_GT(st.large, 0);
    EXPECT_EQ(1000, st.queries);
}

TEST(EntityIndexStore, RemovingAnEntryWithoutOneChangesNothing) {
    Store s(EntityIndexStoreNew(kIndexKindWorld));
    const std::int32_t box[6] = {0, 0, 0, 10, 10, 10};
    EntityIndexStorePut(s.get(), 7, box);
    EntityIndexStoreRemove(s.get(), 8);
    EntityIndexStoreRemove(s.get(), 1000000);
    std::int32_t got[6];
    EXPECT_EQ(1, EntityIndexEntry(s.get(), 7, got));
    EXPECT_EQ(0, EntityIndexEntry(s.get(), 8, got));
    EXPECT_EQ(1, EntityIndexStatistics(s.get()).entries);
    EXPECT_EQ(0, EntityIndexStatistics(s.get()).removals);
}

// Unlinking takes the node out of the result list and the object out of the caller's chain (linked through
// each object's first field); an object in neither changes nothing.
TEST(EntityIndexQueries, UnlinkTakesTheObjectOutOfTheListAndTheChain) {
    struct Item {
        Item* next;
        int value;
    };
    Item items[3] = {{&items[1], 0}, {&items[2], 1}, {nullptr, 2}};
    IndexResultNode nodes[3] = {{&nodes[1], &items[0]}, {&nodes[2], &items[1]}, {nullptr, &items[2]}};
    IndexResultNode* list = &nodes[0];
    void* chain = &items[0];
    Item stranger{nullptr, 9};
    IndexResultUnlink(&list, &chain, &stranger);
    EXPECT_EQ(&nodes[0], list);
    EXPECT_EQ(&items[1], items[0].next);
    IndexResultUnlink(&list, &chain, &items[1]);
    EXPECT_EQ(&nodes[2], nodes[0].next);
    EXPECT_EQ(&items[2], items[0].next);
    IndexResultUnlink(&list, &chain, &items[0]);
    EXPECT_EQ(&nodes[2], list);
    EXPECT_EQ(&items[2], chain);
}

// Without an index (no drawing) every update returns at once and a query finds nothing, leaving the
// caller's chain untouched.
TEST(EntityIndexQueries, WithoutAnIndexUpdatesReturnAndQueriesLeaveTheChain) {
    ASSERT_EQ(nullptr, EntityIndexCurrent());
    EntityAccessRecord access{};
    const Point3 pair[2] = {{0, 0, 0}, {1, 1, 1}};
    EntityIndexUpdateFrom(&access, 5, pair);
    for (const std::uint8_t b : access.data) EXPECT_EQ(0, b) << "the access bytes stay";
    PickQueryItem items[2];
    PickQueryItem sentinel{};
    PickQueryItem* first = &sentinel;
    IndexQuery query;
    std::vector<ObjectId> results;
    const std::int32_t box[6] = {0, 0, 0, 1, 1, 1};
    EXPECT_EQ(0, IndexPickQuery(&query, 1, 2, items, box, &first, &results));
    EXPECT_EQ(&sentinel, first);
    EXPECT_EQ(kIndexPickMode | kIndexQueryChain, query.flags);
    // The items are linked and flagged for the query all the same.
    EXPECT_EQ(&items[1], items[0].next);
    EXPECT_EQ(&items[0], items[0].self);
    EXPECT_EQ(1, items[1].flags[0]);
}

// Under a view tilted about x a box's height moves its upper corners on the screen: its pixel bounds take in
// all eight corners, and a flat box's (its four) come out the same as the eight corners taken one by one.
TEST(ViewPixelBox, BoundsTakeInEveryCornerOfTheBoxUnderATiltedView) {
    TestViewportList list;
    Viewport* v = list.Add(1, 0);
    ASSERT_NE(nullptr, v);
    TestViewportList::ScaledViews({v});
    CurrentViewport = v;
    const double c = std::cos(0.5), s = std::sin(0.5);
    const Vector3 x(1, 0, 0), y(0, c, s), z(0, -s, c);
    const Point3 origin(0, 0, 0);
    TransformFromColumns(&v->viewMatrix(), &x, &y, &z, &origin);
    // The bounds of the first n corners, each taken through the view by itself.
    const auto cornerBounds = [&](const Point3 box[2], int n, std::int32_t out[4]) {
        for (int i = 0; i < n; ++i) {
            const Point3 world(box[i & 1].x, box[(i >> 1) & 1].y, box[(i >> 2) & 1].z);
            Point3 eye;
            TransformPoint(&eye, &world, &v->viewMatrix(), 1);
            int px = 0, py = 0;
            ViewToPixel(eye.x, eye.y, &px, &py);
            out[0] = i ? std::min(out[0], px) : px;
            out[1] = i ? std::min(out[1], py) : py;
            out[2] = i ? std::max(out[2], px) : px;
            out[3] = i ? std::max(out[3], py) : py;
        }
    };
    const Point3 tall[2] = {{10, 20, 0}, {30, 40, 25}};
    const Point3 flat[2] = {{10, 20, 5}, {30, 40, 5}};
    for (const Point3* box : {tall, flat}) {
        std::int32_t got[4], all[4];
        ViewPixelBoxOf(v, box, got);
        cornerBounds(box, 8, all);
        EXPECT_EQ(std::vector<std::int32_t>(all, all + 4), std::vector<std::int32_t>(got, got + 4))
            << "box with z " << box[0].z << ".." << box[1].z;
    }
    // The tall box's upper corners lie apart from its lower ones on the screen: four corners would miss them.
    std::int32_t lower[4], got[4];
    cornerBounds(tall, 4, lower);
    ViewPixelBoxOf(v, tall, got);
    EXPECT_NE(std::vector<std::int32_t>(lower, lower + 4), std::vector<std::int32_t>(got, got + 4));
}

}  // namespace entity_index_test
}  // namespace drafter
