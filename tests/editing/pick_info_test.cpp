// Pick information: record life and the process-wide list, the shared plain record, payloads, keyed lists
// and the sort of pick results, nested picks; name paths: growth, tracking of list items and equality;
// viewport sets.
#include "editing/pick_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "editing/viewport_sets.h"

namespace drafter {
namespace pick_info_test {

// The x coordinate serves as a mark by which the tests recognise a record's data again.
PickData At(double x) {
    return PickData{Point3(x, 0, 0)};
}

// The list from its last record back to its first.
std::vector<PickInfo*> ListBackwards() {
    std::vector<PickInfo*> out;
    // Follows only the back links, so a test that also checks the next pointers covers both
    // directions of the list.
    for (PickInfo* p = PickInfoLast(); p; p = p->previous) out.push_back(p);
    return out;
}

class PickInfoTest : public testing::Test {
protected:
    // An empty list shows that the test gave back every reference it took. The name source is
    // process-wide and is cleared here because PayloadsByKind leaves one installed.
    void TearDown() override {
        EXPECT_EQ(nullptr, PickInfoLast()) << "every record was released";
        PickInfoSourceNameSet(nullptr);
    }
};

// New records join at the end, so walking back from the last gives c, b, a. The releases then take
// out a middle record, the last one and finally the only one, which are the three ways the links
// have to be repaired.
TEST_F(PickInfoTest, RecordsLiveInOneListUntilTheirLastRelease) {
    PickInfo* a = PickInfoCreate(kPickAtPoint);
    PickInfo* b = PickInfoCreate(kPickLetter);
    PickInfo* c = PickInfoCreate(kPickValue);
    EXPECT_EQ(1, a->references);
    EXPECT_EQ(kPickLetter, b->kind);
    EXPECT_EQ(nullptr, b->payload);
    EXPECT_EQ(0, b->spare);
    EXPECT_EQ((std::vector<PickInfo*>{c, b, a}), ListBackwards());
    EXPECT_EQ(b, a->next);
    EXPECT_EQ(c, b->next);
    EXPECT_EQ(b, PickInfoAddRef(b));
    EXPECT_EQ(nullptr, PickInfoAddRef(nullptr));
    EXPECT_EQ(0, PickInfoRelease(nullptr));
    // Release returns the references that remain. The record b had two, its own from creation and
    // the one from AddRef, so the first release gives 1 and the second gives 0 and frees it.
    EXPECT_EQ(1, PickInfoRelease(b)) << "one reference left";
    EXPECT_EQ(0, PickInfoRelease(b)) << "freed: the neighbours are linked past it";
    EXPECT_EQ(c, a->next);
    EXPECT_EQ(a, c->previous);
    EXPECT_EQ(0, PickInfoRelease(c)) << "the last record: the list ends at its predecessor";
    EXPECT_EQ(a, PickInfoLast());
    EXPECT_EQ(nullptr, a->next);
    EXPECT_EQ(0, PickInfoRelease(a));
}

// Creating a plain pick while one is alive adds a reference to it instead of making a record. Each
// create therefore still needs its own release.
TEST_F(PickInfoTest, PlainPicksShareOneRecordUntilItIsFreed) {
    PickInfo* first = PickInfoCreate(kPickPlain);
    PickInfo* second = PickInfoCreate(kPickPlain);
    EXPECT_EQ(first, second);
    EXPECT_EQ(2, first->references);
    EXPECT_EQ((std::vector<PickInfo*>{first}), ListBackwards()) << "linked once";
    EXPECT_EQ(1, PickInfoRelease(first));
    EXPECT_EQ(0, PickInfoRelease(first));
    PickInfo* fresh = PickInfoCreate(kPickPlain);
    EXPECT_EQ(1, fresh->references) << "a new shared record after the old one was freed";
    // This create takes a second reference inside the check, which is why two releases follow.
    EXPECT_EQ(fresh, PickInfoCreate(kPickPlain));
    PickInfoRelease(fresh);
    PickInfoRelease(fresh);
}

TEST_F(PickInfoTest, PayloadsByKind) {
    // Kind 1: a copy of the data.
    PickData data = At(3);
    // The caller's data is changed after the call; the payload still reading 3 shows that it does
    // not point to the caller's variable.
    PickInfo* point = PickInfoSetData(PickInfoCreate(kPickAtPoint), &data);
    data.point.x = 9;
    EXPECT_EQ(3.0, static_cast<PickData*>(point->payload)->point.x);
    // Kind 10: one integer.
    PickInfo* value = PickInfoCreate(kPickValue);
    PickInfoSetValue(value, -42);
    EXPECT_EQ(-42, *static_cast<std::int32_t*>(value->payload));
    // Kind 8: the source object's name, at most 248 characters and the zero.
    PickInfo* text = PickInfoCreate(kPickText);
    // The result counts the closing zero: 1 for the empty text and 5 for the four letters of DOOR.
    // Setting the text again on the same record replaces the payload.
    EXPECT_EQ(1, PickInfoSetText(text)) << "no source object: the empty text";
    PickInfoSourceNameSet([](char* out, int size) { std::strncpy(out, "DOOR", static_cast<std::size_t>(size)); });
    EXPECT_EQ(5, PickInfoSetText(text));
    EXPECT_STREQ("DOOR", static_cast<const char*>(text->payload));
    // This source fills the whole buffer and writes no zero, so PickInfoSetText has to end the
    // text itself. The result is then the full buffer size, while strlen gives the limit.
    PickInfoSourceNameSet([](char* out, int size) {
        std::memset(out, 'x', static_cast<std::size_t>(size));  // no terminator of its own
    });
    EXPECT_EQ(kPickTextBuffer, PickInfoSetText(text));
    EXPECT_EQ(static_cast<std::size_t>(kPickTextLimit), std::strlen(static_cast<const char*>(text->payload)));
    // Kinds 2 and 3: the newest node first.
    PickInfo* area = PickInfoCreate(kPickArea);
    // Each path is put at the head of the list, so adding 1, 2, 3 reads back as 3, 2, 1.
    for (double x : {1.0, 2.0, 3.0}) {
        const PickData d = At(x);
        PickInfoAddPath(area, &d);
    }
    std::vector<double> xs;
    for (auto* n = static_cast<PickDataNode*>(area->payload); n; n = n->next) xs.push_back(n->data.point.x);
    EXPECT_EQ((std::vector<double>{3, 2, 1}), xs);
    for (PickInfo* p : {point, value, text, area}) EXPECT_EQ(0, PickInfoRelease(p));
}

// A key below the first node's goes to the front; otherwise it goes directly behind the first. For
// 5, 7, 9, 1 the list becomes 5, then 5 7, then 5 9 7, then 1 5 9 7. Only the first place is in
// order, and that is enough for PickResultKey, which gives the smallest key.
TEST_F(PickInfoTest, KeyedListsKeepTheSmallestKeyFirst) {
    struct Case {
        std::vector<double> keys;
        std::vector<double> order;
    };
    const Case cases[] = {
        {{5}, {5}},
        {{5, 3}, {3, 5}},
        {{5, 7}, {5, 7}},
        {{5, 7, 6}, {5, 6, 7}},      // each goes right after the first
        {{5, 7, 9, 1}, {1, 5, 9, 7}},  // only the first node is compared
        {{5, 5}, {5, 5}},
    };
    for (const Case& c : cases) {
        PickInfo* pick = PickInfoCreate(kPickAreaOther);
        for (double key : c.keys) {
            // The point is ten times the key, so key 7 carries x = 70. This shows that data and
            // key stay together when nodes are put in front or between.
            const PickData d = At(key * 10);
            PickInfoAddKeyed(pick, key, &d);
        }
        std::vector<double> order;
        for (auto* n = static_cast<PickKeyedNode*>(pick->payload); n; n = n->next) {
            order.push_back(n->key);
            EXPECT_EQ(n->key * 10, n->data.point.x);
        }
        EXPECT_EQ(c.order, order);
        EXPECT_EQ(c.order.front(), PickResultKey(pick));
        PickInfoRelease(pick);
    }
}

// Results sort by ascending key with a strict order; equal keys compare 0 (the old comparison answered only
// +1 or -1, which no sort may be given); a result without a key goes last.
TEST_F(PickInfoTest, PickResultsSortByTheirKeys) {
    std::vector<PickInfo*> picks;
    // The key 4.0 occurs twice to give an equal pair, picks[0] and picks[2]. The plain pick added
    // below has no key at all.
    for (double key : {4.0, 1.0, 4.0, 2.5, 0.0}) {
        PickInfo* p = PickInfoCreate(kPickArea);
        const PickData d = At(key);
        PickInfoAddKeyed(p, key, &d);
        picks.push_back(p);
    }
    PickInfo* plain = PickInfoCreate(kPickPlain);
    picks.push_back(plain);
    EXPECT_EQ(0, PickResultCompare(picks[0], picks[2]));
    EXPECT_EQ(1, PickResultCompare(picks[0], picks[1]));
    EXPECT_EQ(-1, PickResultCompare(picks[1], picks[0]));
    EXPECT_EQ(1, PickResultCompare(plain, picks[0]));
    EXPECT_FALSE(PickResultLess(picks[0], picks[2]));
    std::vector<PickInfo*> sorted = picks;
    // Reversing puts the plain pick first, so the sort has to carry it all the way to the end.
    std::reverse(sorted.begin(), sorted.end());
    std::sort(sorted.begin(), sorted.end(), &PickResultLess);
    std::vector<double> keys;
    for (PickInfo* p : sorted) keys.push_back(PickResultKey(p));
    // The sorted keys are 0, 1, 2.5, 4, 4 and then the plain pick, so index 4 is the last real
    // key. The order check below includes the plain pick, whose key must therefore be no lower
    // than 4.
    EXPECT_EQ(4.0, keys[4]);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(plain, sorted.back());
    for (PickInfo* p : picks) PickInfoRelease(p);
}

// Follows who owns what. PickInfoNested takes over the caller's reference to the inner pick but
// copies the path, so the test later frees its own path and the nested pick, and does not release
// the inner one.
TEST_F(PickInfoTest, NestedPicksOwnTheInnerPickAndACopyOfThePath) {
    NamePath path;
    NamePathInit(&path);
    PickInfo* inner = PickInfoCreate(kPickAtPoint);
    // A path of length 1 has nothing pushed on it. The inner pick comes back as it is, with no
    // block around it and no change of owner.
    EXPECT_EQ(inner, PickInfoNested(inner, &path)) << "length 1: the plain pick";
    NamePathPush(&path, -3, 77);
    PickInfo* nested = PickInfoNested(inner, &path);
    ASSERT_NE(inner, nested);
    EXPECT_EQ(kPickNested, nested->kind);
    auto* block = static_cast<PickNestedBlock*>(nested->payload);
    EXPECT_EQ(inner, block->inner);
    EXPECT_EQ(1, inner->references) << "the caller's reference passed into the block";
    EXPECT_EQ(1, NamePathEqual(&path, &block->path));
    // One push makes last 1, so the copy has room for entries 0 and 1 only, without the spare room
    // of the caller's path.
    EXPECT_EQ(2, block->path.capacity) << "the copy holds last + 1 entries";
    NamePathPop(&path);
    EXPECT_EQ(1, block->path.last) << "a copy, not the caller's path";
    NamePathFree(&path);
    EXPECT_EQ(0, PickInfoRelease(nested)) << "frees the inner pick and the path";
}

// A push writes into the top entry and opens an empty one above it. After ten pushes entries 0 to
// 9 hold entities 100 to 109, entry 10 is empty and the length is 11. Index -1 means the top
// entry.
TEST_F(PickInfoTest, NamePathsGrowAndCopy) {
    NamePath path;
    NamePathInit(&path);
    EXPECT_EQ(1, NamePathLength(&path));
    EXPECT_EQ(kNamePathEmptyCode, NamePathWordAt(&path, -1));
    EXPECT_EQ(kNamePathNoEntity, NamePathEntityAt(&path, 0));
    for (int i = 0; i < 10; ++i) NamePathPush(&path, -3, static_cast<ObjectId>(100 + i));
    EXPECT_EQ(20, path.capacity) << "the tenth push filled 10 entries; grown by 10";
    EXPECT_EQ(11, NamePathLength(&path));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<ObjectId>(100 + i), NamePathEntityAt(&path, i));
    EXPECT_EQ(kNamePathEmptyCode, NamePathWordAt(&path, -1));
    NamePathPush(&path, -5, 200);
    // The eleventh push fills entry 10, and entry 11 becomes the empty top. SetLast then
    // overwrites that top without opening another.
    EXPECT_EQ(-5, NamePathWordAt(&path, 10));
    NamePathSetLast(&path, -6, 300);
    EXPECT_EQ(300u, NamePathEntityAt(&path, -1));
    NamePath copy;
    NamePathCopy(&copy, &path);
    EXPECT_EQ(1, NamePathEqual(&copy, &path));
    // With last at 11, eleven pops reach level 0 and the remaining nine change nothing.
    for (int i = 0; i < 20; ++i) NamePathPop(&path);
    EXPECT_EQ(0, path.last) << "popping never goes below the outermost level";
    EXPECT_EQ(0, NamePathEqual(&copy, &path));
    NamePathFree(&copy);
    NamePathFree(&path);
}

// Each row feeds items to a fresh path and compares the entries left. The pair {-16, -1} is an
// empty entry without an entity: a pushing code leaves one on top, while a setting code overwrites
// the top and leaves none above it.
TEST_F(PickInfoTest, TrackingListItems) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> items;  // {code, entity}
        std::vector<std::vector<int>> entries;  // {code, entity} from 0 to last
    };
    const std::vector<Case> cases = {
        {"pushes", {{-15, 1}, {-13, 2}, {-5, 3}, {-3, 4}}, {{-15, 1}, {-13, 2}, {-5, 3}, {-3, 4}, {-16, -1}}},
        {"sets", {{-3, 1}, {-14, 2}}, {{-3, 1}, {-14, 2}}},
        {"-6 and -4 set", {{-6, 5}, {-4, 6}}, {{-4, 6}}},
        {"-12 sets without an entity", {{-12, 9}}, {{-12, -1}}},
        {"-11 and -10 pop", {{-3, 1}, {-3, 2}, {-11, 0}, {-10, 0}}, {{-3, 1}}},
        {"-7 after -14 stays", {{-3, 1}, {-14, 2}, {-7, 0}}, {{-3, 1}, {-14, 2}}},
        {"-7 after -13 pops the empty level", {{-13, 1}, {-7, 0}}, {{-13, 1}}},
        {"-7 after -15 pops the empty level", {{-15, 1}, {-7, 0}}, {{-15, 1}}},
        {"-9, -8 and others do nothing", {{-9, 1}, {-8, 2}, {-17, 3}, {-1, 4}}, {{-16, -1}}},
    };
    // In the row with -11 and -10, the items open levels for entities 1 and 2, then two pops bring
    // last from 2 back to 0. The entry uncovered keeps its code and entity, so {-3, 1} is what
    // remains.
    for (const Case& c : cases) {
        NamePath path;
        NamePathInit(&path);
        for (const auto& item : c.items) NamePathTrackItem(&path, item[0], static_cast<ObjectId>(item[1]));
        std::vector<std::vector<int>> entries;
        for (int i = 0; i <= path.last; ++i)
            entries.push_back({NamePathWordAt(&path, i), static_cast<int>(NamePathEntityAt(&path, i))});
        EXPECT_EQ(c.entries, entries) << c.name;
        NamePathFree(&path);
    }
}

// The top entries differ in entity throughout the first checks. Under -6 that difference is
// ignored, while under -4 the same kind of difference makes the paths unequal until the entities
// match.
TEST_F(PickInfoTest, NestedEqualityIgnoresTheEntityOfCodeMinus6) {
    NamePath a, b;
    NamePathInit(&a);
    NamePathInit(&b);
    NamePathPush(&a, -3, 1);
    NamePathPush(&b, -3, 1);
    NamePathSetLast(&a, -6, 10);
    NamePathSetLast(&b, -6, 20);
    EXPECT_EQ(1, NamePathEqual(&a, &b));
    NamePathSetLast(&b, -4, 10);
    EXPECT_EQ(0, NamePathEqual(&a, &b)) << "codes differ";
    NamePathSetLast(&a, -4, 20);
    EXPECT_EQ(0, NamePathEqual(&a, &b)) << "entities differ where the code is not -6";
    NamePathSetLast(&a, -4, 10);
    EXPECT_EQ(1, NamePathEqual(&a, &b));
    NamePathPush(&a, -5, 3);
    EXPECT_EQ(0, NamePathEqual(&a, &b)) << "lengths differ";
    NamePathFree(&a);
    NamePathFree(&b);
}

// Viewport sets are interned: equal sets are one node, found whatever order the viewports came in.
TEST(ViewportSetsTest, SetsAreInternedAndFreedTogether) {
    // Made-up addresses that the test uses only as distinct keys and does not read through.
    Viewport* const v1 = reinterpret_cast<Viewport*>(0x1000);
    Viewport* const v2 = reinterpret_cast<Viewport*>(0x2000);
    ViewportSetNode* a = ViewportSetWith(nullptr, v1);
    EXPECT_EQ(1, a->count);
    EXPECT_EQ(a, ViewportSetWith(nullptr, v1));
    EXPECT_EQ(a, ViewportSetWith(a, v1)) << "already held";
    ViewportSetNode* ab = ViewportSetWith(a, v2);
    EXPECT_EQ(2, ab->count);
    EXPECT_EQ(1, a->count) << "the smaller set stays";
    // The inner call makes the set of v2 alone, so the test now has three nodes: v1, v1 with v2,
    // and v2. The count of 3 below depends on this step.
    EXPECT_EQ(ab, ViewportSetWith(ViewportSetWith(nullptr, v2), v1)) << "the same set in the other order";
    EXPECT_EQ(1, PtrInCountedArray(ab, v2));
    EXPECT_EQ(0, PtrInCountedArray(a, v2));
    EXPECT_EQ(0, PtrInCountedArray(nullptr, v1));
    EXPECT_EQ(3, ViewportSetCount());
    EXPECT_EQ(nullptr, ViewportSetCurrentOnly()) << "no current viewport";
    const ViewportCurrentFn old = ViewportSetCurrentSourceSet([] { return reinterpret_cast<Viewport*>(0x2000); });
    // The set for the current viewport is the interned node of v2, so the pointers themselves can
    // be compared.
    EXPECT_EQ(ViewportSetWith(nullptr, v2), ViewportSetCurrentOnly());
    ViewportSetCurrentSourceSet(old);
    // The node pointers held by the test are void from here on. The current-viewport source was
    // put back first, as it outlives the sets.
    ViewportSetDiscardAll();
    EXPECT_EQ(0, ViewportSetCount());
}

}  // namespace pick_info_test
}  // namespace drafter
