// Tests of the three-level sorted container behind id maps and id sets: shape of the splits, the leaf
// search, random work checked against the standard ordered containers, and the fatal compare answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "drawingfile/id_mapping.h"
#include "foundation/handle_values.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/status.h"

namespace drafter {
namespace id_containers_test {

// Leaf sizes per middle node, in order.
std::vector<std::vector<std::uint32_t>> Shape(const SortedTop* top) {
    std::vector<std::vector<std::uint32_t>> shape;
    for (std::int32_t m = 0; m < top->count; ++m) {
        std::vector<std::uint32_t> leaves;
        for (std::int32_t l = 0; l < top->MiddleAt(m)->count; ++l)
            leaves.push_back(top->MiddleAt(m)->LeafAt(l)->count);
        shape.push_back(leaves);
    }
    return shape;
}

// The invariants of the levels: no empty or overfull leaf or middle node.
void ExpectSoundShape(const SortedTop* top) {
    for (const auto& leaves : Shape(top)) {
        ASSERT_FALSE(leaves.empty());
        ASSERT_LE(leaves.size(), static_cast<std::size_t>(kSortedMiddleCapacity));
        for (std::uint32_t n : leaves) {
            ASSERT_GT(n, 0u);
            ASSERT_LE(n, static_cast<std::uint32_t>(kSortedLeafCapacity));
        }
    }
}

std::vector<ObjectId> SetWalk(const IdSetImpl* set) {
    std::vector<ObjectId> ids;
    for (IdSetImplIterator it(set); !it.Done(); it.Step()) ids.push_back(it.Current());
    return ids;
}

std::vector<IdPair> MapWalk(const IdMapImpl* map) {
    std::vector<IdPair> pairs;
    IdMapIterator it(map);
    IdPair pair;
    for (it.Start(); !it.Done(); it.Step()) {
        EXPECT_EQ(1, it.GetId(&pair));
        pairs.push_back(pair);
    }
    return pairs;
}

// ---- Splits ----------------------------------------------------------------------------------------

TEST(IdContainerSplitTest, RisingIdsSplitLeavesAndMiddleNodesInHalves) {
    struct Case {
        std::uint32_t ids;
        std::vector<std::size_t> leavesPerMiddle;
        std::uint32_t firstLeaf, lastLeaf;
    };
    // 256 ids fill one leaf; the 257th splits it 128 / 129. Rising ids then fill the last leaf to 256
    // each time, so a middle node is full at 255 x 128 + 256 ids and the next id splits it 128 / 129.
    const Case cases[] = {
        {1, {1}, 1, 1},
        {256, {1}, 256, 256},
        {257, {2}, 128, 129},
        {255 * 128 + 256, {256}, 128, 256},
        {255 * 128 + 257, {128, 129}, 128, 129},
    };
    for (const Case& c : cases) {
        IdSetImpl set;
        for (ObjectId id = 1; id <= c.ids; ++id) ASSERT_EQ(kStatusOk, IdSetInsert(&set, id));
        const auto shape = Shape(set.Container());
        std::vector<std::size_t> leavesPerMiddle;
        for (const auto& leaves : shape) leavesPerMiddle.push_back(leaves.size());
        EXPECT_EQ(c.leavesPerMiddle, leavesPerMiddle) << c.ids;
        EXPECT_EQ(c.firstLeaf, shape.front().front()) << c.ids;
        EXPECT_EQ(c.lastLeaf, shape.back().back()) << c.ids;
        const std::vector<ObjectId> walk = SetWalk(&set);
        ASSERT_EQ(c.ids, walk.size());
        for (std::uint32_t i = 0; i < c.ids; ++i) ASSERT_EQ(i + 1, walk[i]);
    }
}

TEST(IdContainerSplitTest, FallingIdsKeepTheLowerHalfInTheNewLeaf) {
    // Falling ids always go to index 0 of the first leaf: the split keeps 128 in the old (lower) leaf and
    // puts the new id there, the upper 128 going to the new leaf.
    IdSetImpl set;
    for (ObjectId id = 1000; id > 1000 - 257; --id) ASSERT_EQ(kStatusOk, IdSetInsert(&set, id));
    const auto shape = Shape(set.Container());
    ASSERT_EQ(1u, shape.size());
    EXPECT_EQ((std::vector<std::uint32_t>{129, 128}), shape[0]);
}

// ---- Leaf search -----------------------------------------------------------------------------------

TEST(IdContainerLeafTest, SearchGivesTheMatchOrTheLastElementBelow) {
    IdSetImpl set;
    for (ObjectId id : {10u, 20u, 30u, 40u}) ASSERT_EQ(kStatusOk, IdSetInsert(&set, id));
    const SortedLeaf* leaf = set.Container()->MiddleAt(0)->LeafAt(0);
    const struct {
        ObjectId key;
        std::int32_t at;
    } cases[] = {{5, -1}, {10, 0}, {15, 0}, {20, 1}, {25, 1}, {30, 2}, {40, 3}, {45, 3}};
    for (const auto& c : cases) EXPECT_EQ(c.at, SortedLeafSearch(leaf, &c.key, kIdSetOrder.element)) << c.key;

    SortedLeaf empty(sizeof(ObjectId));
    const ObjectId key = 1;
    EXPECT_EQ(-1, SortedLeafSearch(&empty, &key, kIdSetOrder.element));
}

TEST(IdContainerLeafTest, RangeCompareOfALeaf) {
    IdSetImpl set;
    for (ObjectId id : {10u, 20u}) ASSERT_EQ(kStatusOk, IdSetInsert(&set, id));
    const SortedLeaf* leaf = set.Container()->MiddleAt(0)->LeafAt(0);
    const struct {
        ObjectId key;
        int answer;
    } cases[] = {{5, -1}, {10, 0}, {15, 0}, {20, 0}, {25, 1}};
    for (const auto& c : cases) EXPECT_EQ(c.answer, kIdSetOrder.range(leaf, &c.key)) << c.key;
    SortedLeaf empty(sizeof(ObjectId));
    EXPECT_EQ(0, kIdSetOrder.range(&empty, &cases[0].key));
}

// ---- Random work against the standard containers ---------------------------------------------------

TEST(IdContainerRandomTest, MapAgreesWithStdMapAcrossSplitsAndDrains) {
    std::mt19937 random(4931);
    IdMapImpl map(kIdMappingKindCopy);
    std::map<ObjectId, IdPair> reference;
    // Keys from a range about twice what the map grows to, so that inserts repeat keys and some removes
    // and finds hit; the first round grows the map past one middle node before most of it is drained.
    std::uniform_int_distribution<ObjectId> keyOf(1, 200000);
    auto check = [&](ObjectId key) {
        IdPair probe(key, 7, 1, 0);
        const auto found = reference.find(key);
        ASSERT_EQ(found != reference.end() ? 1 : 0, IdMapFind(&map, &probe)) << key;
        if (found != reference.end()) {
            EXPECT_EQ(found->second.value, probe.value);
            EXPECT_EQ(found->second.flags, probe.flags);
        } else {
            EXPECT_EQ(ObjectId{7}, probe.value);  // left as it was
        }
    };
    for (int round = 0; round < 3; ++round) {
        const int inserts = round == 0 ? 100000 : 30000;
        for (int i = 0; i < inserts; ++i) {
            const ObjectId key = keyOf(random);
            const IdPair pair(key, key ^ 0x5555u, static_cast<int>(random() & 1),
                              static_cast<int>(random() & 1));
            ASSERT_EQ(kStatusOk, IdMapInsert(&map, &pair));
            reference[key] = pair;
            if (i % 7 == 0) {
                const ObjectId gone = keyOf(random);
                ASSERT_EQ(reference.erase(gone) ? 1 : 0, IdMapRemove(&map, gone)) << gone;
            }
            if (i % 5 == 0) check(keyOf(random));
        }
        ASSERT_EQ(reference.size(), map.Count());
        ASSERT_GT(map.Container()->count, 1);
        ExpectSoundShape(map.Container());
        const std::vector<IdPair> walk = MapWalk(&map);
        ASSERT_EQ(reference.size(), walk.size());
        std::size_t i = 0;
        for (const auto& [key, pair] : reference) {
            ASSERT_EQ(key, walk[i].key);
            ASSERT_EQ(pair.value, walk[i].value);
            ASSERT_EQ(pair.flags, walk[i].flags);
            ++i;
        }
        for (std::uint32_t at : {0u, 1u, 255u, 256u, map.Count() / 2, map.Count() - 1}) {
            ASSERT_NE(nullptr, map.PairAt(at));
            EXPECT_EQ(walk[at].key, map.PairAt(at)->key);
        }
        EXPECT_EQ(nullptr, map.PairAt(map.Count()));

        // Drain most of it in random order, checking finds on the way; the last round drains all.
        std::vector<ObjectId> keys;
        for (const auto& entry : reference) keys.push_back(entry.first);
        std::shuffle(keys.begin(), keys.end(), random);
        const std::size_t drain = round == 2 ? keys.size() : keys.size() * 9 / 10;
        for (std::size_t k = 0; k < drain; ++k) {
            ASSERT_EQ(1, IdMapRemove(&map, keys[k]));
            reference.erase(keys[k]);
            if (k % 11 == 0) check(keys[k]);
            if (k % 13 == 0) check(keys[(k * 7) % keys.size()]);
        }
        ExpectSoundShape(map.Container());
        ASSERT_EQ(reference.size(), map.Count());
    }
    // Empty again: no middle node left, and the iterator is done at once.
    EXPECT_EQ(0, map.Container()->count);
    EXPECT_TRUE(MapWalk(&map).empty());
}

TEST(IdContainerRandomTest, SetAgreesWithStdMultisetAcrossSplits) {
    std::mt19937 random(77);
    IdSetImpl set;
    std::multiset<ObjectId> reference;
    // A narrow range: many ids repeat, and runs of equal ids cross leaf boundaries.
    std::uniform_int_distribution<ObjectId> idOf(1, 3000);
    for (int i = 0; i < 60000; ++i) {
        const ObjectId id = idOf(random);
        ASSERT_EQ(kStatusOk, IdSetInsert(&set, id));
        reference.insert(id);
        if (i % 3 == 0) {
            const ObjectId gone = idOf(random);
            const auto at = reference.find(gone);
            const int expected = at != reference.end() ? 1 : 0;
            if (at != reference.end()) reference.erase(at);
            ASSERT_EQ(expected, SortedTopRemove(set.Container(), &gone, &kIdSetOrder)) << gone;
        }
        if (i % 4 == 0) {
            const ObjectId probe = idOf(random);
            const auto* found =
                static_cast<const ObjectId*>(SortedTopFind(set.Container(), &probe, &kIdSetOrder));
            ASSERT_EQ(reference.count(probe) > 0, found != nullptr) << probe;
            if (found) {
                EXPECT_EQ(probe, *found);
            }
        }
    }
    ASSERT_GT(set.Container()->MiddleAt(0)->count, 1);
    ExpectSoundShape(set.Container());
    const std::vector<ObjectId> walk = SetWalk(&set);
    EXPECT_EQ(std::vector<ObjectId>(reference.begin(), reference.end()), walk);

    // StepCurrent walks the same ids.
    IdSetImplIterator it(&set);
    std::vector<ObjectId> stepped;
    for (ObjectId id = it.Current(); id != kNullObjectId; id = it.StepCurrent()) stepped.push_back(id);
    EXPECT_EQ(walk, stepped);
    EXPECT_EQ(1, it.Done());
}

// ---- Emptying and refilling ------------------------------------------------------------------------

TEST(IdContainerEmptyTest, RemovingTheOnlyPairLeavesNoNodeAndAnInsertStartsAgain) {
    IdMapImpl map(0);
    IdPair probe(9, 99, 1, 1);
    EXPECT_EQ(0, IdMapFind(&map, &probe));  // empty map: not found, pair untouched
    EXPECT_EQ(ObjectId{99}, probe.value);
    EXPECT_EQ(0, IdMapRemove(&map, 9));

    const IdPair pair(5, 50, 0, 1);
    ASSERT_EQ(kStatusOk, IdMapInsert(&map, &pair));
    EXPECT_EQ(1, IdMapRemove(&map, 5));
    EXPECT_EQ(0, map.Container()->count);
    EXPECT_EQ(0u, map.Count());
    IdMapIterator empty(&map);
    EXPECT_EQ(1, empty.Done());

    ASSERT_EQ(kStatusOk, IdMapInsert(&map, &pair));
    EXPECT_EQ(1, map.Container()->count);
    IdPair again(5, 0, 0, 0);
    ASSERT_EQ(1, IdMapFind(&map, &again));
    EXPECT_EQ(ObjectId{50}, again.value);
    EXPECT_EQ(kIdPairSecondFlag, again.flags);
}

TEST(IdContainerEmptyTest, DroppedLeavesAndNodesGiveTheirMemoryBack) {
    const std::ptrdiff_t before = PoolCount(DefaultPoolInit());
    {
        IdSetImpl set;
        for (ObjectId id = 1; id <= 40000; ++id) ASSERT_EQ(kStatusOk, IdSetInsert(&set, id * 3));
        ASSERT_EQ(2, set.Container()->count);
        // Remove all but the last id: every leaf and the first middle node are dropped on the way.
        for (ObjectId id = 1; id < 40000; ++id) {
            const ObjectId gone = id * 3;
            ASSERT_EQ(1, SortedTopRemove(set.Container(), &gone, &kIdSetOrder));
        }
        EXPECT_EQ((std::vector<std::vector<std::uint32_t>>{{1}}), Shape(set.Container()));
        EXPECT_EQ((std::vector<ObjectId>{120000}), SetWalk(&set));
    }
    EXPECT_EQ(before, PoolCount(DefaultPool()));
}

// ---- Fatal compare answers -------------------------------------------------------------------------

int g_badAnswer = 2;
int CompareBadly(const void*, const void*) {
    return g_badAnswer;
}
int RangeBadly(const SortedLeaf*, const void*) {
    return g_badAnswer;
}

TEST(IdContainerDeathTest, ACompareAnswerOutsideMinusOneToOneIsFatal) {
    IdSetImpl set;
    for (ObjectId id = 1; id <= 300; ++id) ASSERT_EQ(kStatusOk, IdSetInsert(&set, id));
    const ObjectId key = 5;
    const SortedCompare badElement = {&CompareBadly, kIdSetOrder.range};
    const SortedCompare badRange = {kIdSetOrder.element, &RangeBadly};
    for (int answer : {2, -2}) {
        g_badAnswer = answer;
        EXPECT_EXIT(SortedTopFind(set.Container(), &key, &badElement), testing::ExitedWithCode(1), "");
        EXPECT_EXIT(SortedTopInsert(set.Container(), &key, &badElement), testing::ExitedWithCode(1), "");
        EXPECT_EXIT(SortedTopRemove(set.Container(), &key, &badRange), testing::ExitedWithCode(1), "");
    }
}

}  // namespace id_containers_test
}  // namespace drafter
