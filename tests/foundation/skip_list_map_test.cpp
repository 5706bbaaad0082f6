/*
 * Tests a skip list map from text or integer keys to 32-bit values, by calling its functions and
 * also by reading its nodes, links and counters directly. The fixture registers the classes, makes
 * an empty map and frees its nodes before the class table goes. Helpers list the keys and link
 * counts along level 0 and check that the upper levels agree with it. The tests build on one rule:
 * the trailing one bits of the insert counter choose a new node's level, so the layout can be
 * predicted exactly.
 */
#include "foundation/skip_list_map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/service_registry.h"
#include "foundation/text_string.h"

namespace drafter {

// An integer key that logs every Compare made on it, to show who compares what.
class SkipProbeKey : public ObjectBase {
public:
    explicit SkipProbeKey(int v) : value(v) {}
    // The key has no class record, so Compare casts without a check. A map holding these keys must
    // hold no other kind, and must be searched with this kind only.
    ClassDescriptor* ClassDesc() const override { return nullptr; }
    int Compare(const ObjectBase* other) const override {
        auto* o = static_cast<const SkipProbeKey*>(other);
        // The key that was asked comes first and the one it was compared with second. The log is
        // shared by all probe keys, so inserts fill it as well as searches.
        log.emplace_back(this, o);
        return value < o->value ? -1 : (value > o->value ? 1 : 0);
    }
    int value;
    static std::vector<std::pair<const ObjectBase*, const ObjectBase*>> log;
};
std::vector<std::pair<const ObjectBase*, const ObjectBase*>> SkipProbeKey::log;

namespace {

class SkipListMapTest : public testing::Test {
protected:
    void SetUp() override {
        // The root class may already be registered. The classes used here are registered next, and
        // only then are all of them resolved, before the first key object is made.
        if (!RootClassDesc()) RootClassRegister();
        TextStringClassRegister();
        SkipListIterClassRegister();
        ClassResolveAll();
        ASSERT_EQ(SkipListMapInit(&map_), 1);
    }
    void TearDown() override {
        // The nodes hold key objects, so they are freed while the class table still exists.
        SkipListMapFreeNodes(&map_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }

    // Returns 0 for a new key and the old value for one already present. The map takes over the
    // key object only when the key is new, so this helper is meant for keys that are not in the
    // map yet.
    std::uint32_t Insert(const char* key, std::uint32_t value) {
        return SkipListMapInsert(&map_, new TextString(key), value);
    }
    // An absent key also gives 0, so a stored 0 cannot be told from a miss. The search key may
    // live on the stack because a look-up does not keep it.
    std::uint32_t Get(const char* key) {
        TextString k(key);
        return SkipListMapGet(&map_, &k);
    }
    // Keys along level 0 and the number of links of each node.
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        // The head carries links but no entry, so the walk starts at its successor.
        for (SkipListNode* n = map_.head->next[0]; n; n = n->next[0])
            keys.push_back(static_cast<TextString*>(n->key)->Text());
        return keys;
    }
    std::vector<std::uint32_t> Links() {
        std::vector<std::uint32_t> links;
        for (SkipListNode* n = map_.head->next[0]; n; n = n->next[0]) links.push_back(n->levels);
        return links;
    }
    // Every level is a sorted sub-list of level 0 and no link reaches past a node's own levels.
    void ExpectWellFormed() {
        EXPECT_EQ(map_.head->levels, map_.topLevel + 1);
        for (std::uint32_t level = 0; level <= map_.topLevel; ++level) {
            // This pointer walks level 0 once for each level and only moves forward. A node that
            // is missing from level 0 or out of order there lets it run to the end, and the null
            // then fails the check.
            SkipListNode* below = map_.head;
            for (SkipListNode* n = map_.head->next[level]; n; n = n->next[level]) {
                // This check stands before the loop reads next[level], which a node with too few
                // links does not have.
                ASSERT_LT(level, n->levels);
                while (below && below != n) below = below->next[0];
                ASSERT_EQ(below, n) << "level " << level << " is out of order or not on level 0";
            }
        }
    }

    SkipListMap map_;
};

// When a new node is taller than the head it becomes the head, and the former head, with its fewer
// links, is reused for the entry. So "c" ends up in a node with one link although its insert made
// one with two.
TEST_F(SkipListMapTest, SecondInsertRaisesTheTopAndTheOldHeadTakesTheEntry) {
    EXPECT_EQ(map_.head->levels, 1u);
    EXPECT_EQ(Insert("m", 1), 0u);  // counter 0: level 0
    EXPECT_EQ(map_.topLevel, 0u);
    EXPECT_EQ(Links(), (std::vector<std::uint32_t>{1}));
    SkipListNode* oldHead = map_.head;
    EXPECT_EQ(Insert("c", 2), 0u);  // counter 1: level 1, becomes the head
    EXPECT_NE(map_.head, oldHead);
    EXPECT_EQ(map_.topLevel, 1u);
    EXPECT_EQ(map_.head->levels, 2u);
    EXPECT_EQ(static_cast<TextString*>(oldHead->key)->Text(), std::string("c"));
    EXPECT_EQ(Keys(), (std::vector<std::string>{"c", "m"}));
    EXPECT_EQ(map_.count, 2u);
    EXPECT_EQ(map_.insertCounter, 2u);
    EXPECT_EQ(map_.insertsSinceRebuild, 2u);
    ExpectWellFormed();
}

TEST_F(SkipListMapTest, InsertGetAndReplaceKeepTheFirstKeyObject) {
    const char* keys[] = {"delta", "alpha", "echo", "charlie", "bravo", "golf", "foxtrot", "hotel", "india"};
    std::uint32_t v = 10;
    // The values run from 10 in insertion order, so "alpha" has 11 and "charlie" has 13.
    for (const char* k : keys) EXPECT_EQ(Insert(k, v++), 0u);
    ExpectWellFormed();
    EXPECT_EQ(Keys(), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta", "echo", "foxtrot",
                                                "golf", "hotel", "india"}));
    v = 10;
    for (const char* k : keys) EXPECT_EQ(Get(k), v++) << k;
    EXPECT_EQ(Get("ALPHA"), 11u);  // TextString keys compare case-blind
    EXPECT_EQ(Get("zulu"), 0u);
    TextString absent("kilo");
    EXPECT_EQ(SkipListMapContains(&map_, &absent), 0);

    TextString probe("charlie");
    SkipListNode* node = SkipListMapFindNode(&map_, &probe);
    ASSERT_NE(node, nullptr);
    ObjectBase* storedKey = node->key;
    auto* again = new TextString("CHARLIE");
    EXPECT_EQ(SkipListMapInsert(&map_, again, 99), 13u);  // the old value
    EXPECT_EQ(node->key, storedKey);                      // the first key object stays
    EXPECT_EQ(Get("charlie"), 99u);
    EXPECT_EQ(map_.count, 9u);
    EXPECT_EQ(map_.insertsSinceRebuild, 9u);  // a replacement is not a new key
    delete again;                             // not taken over
}

TEST_F(SkipListMapTest, RemoveUnlinksEveryLevelAndNeverLowersTheTop) {
    for (const char* k : {"a", "b", "c", "d", "e", "f", "g", "h"})
        Insert(k, static_cast<std::uint32_t>(k[0]));
    // Eight inserts use the counters 0 to 7. The last one has three trailing one bits, so the top
    // level is 3 and must still be 3 after seven removals.
    const std::uint32_t top = map_.topLevel;
    TextString absent("x");
    EXPECT_EQ(SkipListMapRemove(&map_, &absent), 0u);
    EXPECT_EQ(map_.count, 8u);
    for (const char* k : {"d", "h", "a", "b", "c", "e", "f"}) {
        TextString key(k);
        EXPECT_EQ(SkipListMapRemove(&map_, &key), static_cast<std::uint32_t>(k[0])) << k;
        EXPECT_EQ(SkipListMapContains(&map_, &key), 0) << k;
        ExpectWellFormed();
    }
    EXPECT_EQ(Keys(), (std::vector<std::string>{"g"}));
    EXPECT_EQ(map_.count, 1u);
    EXPECT_EQ(map_.topLevel, top);
}

TEST_F(SkipListMapTest, ForcedRebuildGivesTheRegularLayout) {
    for (const char* k : {"g", "a", "f", "b", "e", "c", "d"}) Insert(k, static_cast<std::uint32_t>(k[0]));
    EXPECT_EQ(SkipListMapRebuild(&map_, 1), 1);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
    // The layout is the one that inserting the seven keys in order would give. Counters 1 and 3
    // raise the top, so "b" and "d" land in the former heads with 1 and 2 links. Counter 5 gives
    // "f" its 2 links without a new head.
    EXPECT_EQ(Links(), (std::vector<std::uint32_t>{1, 1, 1, 2, 1, 2, 1}));
    EXPECT_EQ(map_.head->levels, 3u);
    EXPECT_EQ(map_.topLevel, 2u);
    EXPECT_EQ(map_.count, 7u);
    EXPECT_EQ(map_.insertCounter, 7u);
    EXPECT_EQ(map_.insertsSinceRebuild, 0u);
    for (const char* k : {"a", "b", "c", "d", "e", "f", "g"})
        EXPECT_EQ(Get(k), static_cast<std::uint32_t>(k[0]));
    ExpectWellFormed();
}

// After a rebuild of eight keys the top level is 3, so an unforced rebuild waits for 2 * 3 = 6 new
// keys. The first five attempts answer 0 and change nothing that would reset the count.
TEST_F(SkipListMapTest, RebuildWithoutForceWaitsForTwiceTheTopLevelInserts) {
    for (int i = 0; i < 8; ++i) Insert(std::string(1, static_cast<char>('a' + i)).c_str(), 1);
    ASSERT_EQ(SkipListMapRebuild(&map_, 1), 1);
    ASSERT_EQ(map_.topLevel, 3u);
    for (int i = 0; i < 5; ++i) {
        Insert(std::string(1, static_cast<char>('m' + i)).c_str(), 1);
        EXPECT_EQ(SkipListMapRebuild(&map_, 0), 0) << "after " << i + 1 << " inserts";
    }
    Insert("z", 1);
    EXPECT_EQ(map_.insertsSinceRebuild, 6u);
    EXPECT_EQ(SkipListMapRebuild(&map_, 0), 1);
    EXPECT_EQ(map_.insertsSinceRebuild, 0u);
    EXPECT_EQ(map_.count, 14u);
    ExpectWellFormed();
}

TEST_F(SkipListMapTest, CounterWrapsAfterTheTallestNode) {
    Insert("b", 2);
    map_.insertCounter = 0x7FFFFFFF;
    Insert("a", 1);  // 31 trailing ones: 32 links, becomes the head
    EXPECT_EQ(map_.insertCounter, 0u);
    EXPECT_EQ(map_.topLevel, 31u);
    EXPECT_EQ(map_.head->levels, 32u);
    Insert("c", 3);  // counter 0 again: level 0
    // The node with 32 links is now the head and is not listed. "a" sits in the former head with
    // its single link.
    EXPECT_EQ(Links(), (std::vector<std::uint32_t>{1, 1, 1}));
    EXPECT_EQ(Get("a"), 1u);
    EXPECT_EQ(Get("b"), 2u);
    EXPECT_EQ(Get("c"), 3u);
    ExpectWellFormed();
}

TEST_F(SkipListMapTest, OnlyTheSearchKeyComparesAndNeverTheSameNodeTwiceInARow) {
    for (int v = 0; v < 40; ++v)
        SkipListMapInsert(&map_, new SkipProbeKey((v * 17) % 40), static_cast<std::uint32_t>(v));
    SkipListMapRebuild(&map_, 1);
    // The keys -1 and 40 are misses just before the first and just after the last entry.
    for (int v = -1; v <= 40; ++v) {
        for (int allLevels : {0, 1}) {
            SkipProbeKey key(v);
            // The inserts and earlier searches have logged comparisons too, so the log is emptied
            // right before the search under test.
            SkipProbeKey::log.clear();
            SkipListSearchState state;
            EXPECT_EQ(SkipListMapSearch(&map_, &key, allLevels, &state), v >= 0 && v < 40 ? 1 : 0);
            ASSERT_FALSE(SkipProbeKey::log.empty());
            for (size_t i = 0; i < SkipProbeKey::log.size(); ++i) {
                EXPECT_EQ(SkipProbeKey::log[i].first, &key) << "a stored key was asked to compare";
                if (i > 0) {
                    // Going down a level often leads to the node that was just found too large.
                    // The search has to remember it, since a second comparison could only give the
                    // same answer.
                    EXPECT_NE(SkipProbeKey::log[i].second, SkipProbeKey::log[i - 1].second)
                        << "node compared twice";
                }
            }
        }
    }
}

TEST_F(SkipListMapTest, IteratorWalksInKeyOrder) {
    SkipListIter empty(&map_);
    EXPECT_FALSE(SkipListIterValid(&empty));
    EXPECT_EQ(SkipListIterKey(&empty), nullptr);
    EXPECT_EQ(SkipListIterValue(&empty), 0u);
    for (const char* k : {"b", "c", "a"}) Insert(k, static_cast<std::uint32_t>(k[0]));
    SkipListIter it(&map_);
    std::string seen;
    // A new iterator already stands on the first entry, so the loop reads before it steps.
    for (; SkipListIterValid(&it); SkipListIterNext(&it)) {
        seen += static_cast<TextString*>(SkipListIterKey(&it))->Text();
        EXPECT_EQ(SkipListIterValue(&it), static_cast<std::uint32_t>(seen.back()));
        EXPECT_EQ(SkipListIterNode(&it)->key, SkipListIterKey(&it));
    }
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(SkipListIterNext(&it), 0);
}

}  // namespace
}  // namespace drafter
