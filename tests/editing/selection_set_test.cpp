// Selection sets: operation sequences against the header words and walks, the equality table, pick
// references back to their start after every operation that copies, moves or drops members, the undo-step
// table, highlighting through the display hooks, viewport-set tokens, and the fatal read of a cut stream.
#include "editing/selection_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/support/temp_files.h"
#include "editing/editing_hooks.h"
#include "editing/pick_info.h"
#include "editing/viewport_sets.h"
#include "foundation/stream.h"
#include "platform/temp_dir.h"

namespace drafter {
namespace selection_set_test {

using testing::ExitedWithCode;
using testing::HasSubstr;

// Made-up addresses, used only to tell viewports apart. Shifted right by 12 bits they give 1, 2
// and 3, the digits that Ids prints.
Viewport* const kV1 = reinterpret_cast<Viewport*>(0x1000);
Viewport* const kV2 = reinterpret_cast<Viewport*>(0x2000);
Viewport* const kV3 = reinterpret_cast<Viewport*>(0x3000);

// The display calls the set made, one line each.
std::vector<std::string> g_calls;
// The source installed by SetUp reads this on each call, so a test changes the current viewport by
// assigning to it.
Viewport* g_current = nullptr;

// Goes through the viewports in a fixed order, so a node prints the same whatever order it was
// built in: the first two give "12". An empty or null set gives "-".
std::string Ids(const ViewportSetNode* node) {
    std::string text;
    for (Viewport* v : {kV1, kV2, kV3})
        if (PtrInCountedArray(node, v)) text += std::to_string(reinterpret_cast<std::uintptr_t>(v) >> 12);
    return text.empty() ? "-" : text;
}

// Each display hook adds one line to g_calls with the entity and, where it gets one, its viewport
// set. The tests compare these lines exactly, order included, so a changed wording here has to be
// changed in them too.
SelectionSetHooks RecordingHooks() {
    SelectionSetHooks h;
    h.highlightIn = [](ObjectId e, ViewportSetNode* n, int) {
        g_calls.push_back("hi " + std::to_string(e) + " " + Ids(n));
    };
    h.unhighlight = [](ObjectId e, ViewportSetNode* n) {
        g_calls.push_back("un " + std::to_string(e) + " " + Ids(n));
    };
    h.rehighlight = [](ObjectId e) { g_calls.push_back("re " + std::to_string(e)); };
    // Returns the set of kV2 as the viewports the entity was highlighted in. SelSetForEach stores
    // it in a member that had none, which the display operations test sees as "un 2 2".
    h.highlight = [](ObjectId e) {
        g_calls.push_back("hl " + std::to_string(e));
        return ViewportSetWith(nullptr, kV2);
    };
    h.redraw = [](ObjectId e) { g_calls.push_back("redraw " + std::to_string(e)); };
    h.erase = [](ObjectId e) { g_calls.push_back("erase " + std::to_string(e)); };
    h.viewportSetAll = [] {
        return ViewportSetWith(ViewportSetWith(ViewportSetWith(nullptr, kV1), kV2), kV3);
    };
    // An entity below 100 covers e to e + 10 across and 2e to 2e + 10 up, so entity 5 gives 5, 10,
    // 15, 20. From 100 on the box is left as it was, which stands for a member not drawn.
    h.extentsGrow = [](ObjectId e, std::int32_t box[4]) {
        if (e >= 100) return;  // not drawn in the current viewport
        box[0] = std::min<std::int32_t>(box[0], static_cast<std::int32_t>(e));
        box[1] = std::min<std::int32_t>(box[1], static_cast<std::int32_t>(e) * 2);
        box[2] = std::max<std::int32_t>(box[2], static_cast<std::int32_t>(e) + 10);
        box[3] = std::max<std::int32_t>(box[3], static_cast<std::int32_t>(e) * 2 + 10);
    };
    // Entity 7 is the only one with marker points, so a test decides by adding it whether the
    // markers are removed.
    h.markerPointsInSpace = [](ObjectId e) { return e == 7 ? 1 : 0; };
    h.markersRemove = [](ObjectId e) { g_calls.push_back("markers " + std::to_string(e)); };
    return h;
}

class SelectionSetTest : public testing::Test {
protected:
    // Hooks go in before the set is created. The number of live picks is noted first, so that
    // TearDown compares with the state at the start and not with zero.
    void SetUp() override {
        previous_ = SelectionSetHooksInstall(RecordingHooks());
        oldCurrent_ = ViewportSetCurrentSourceSet([] { return g_current; });
        g_calls.clear();
        g_current = kV1;
        picksAtStart_ = PickInfoLiveCount();
        SelSetCreate(&set_);
    }
    // The set is freed before picks are counted, because its live slots still hold references. The
    // viewport sets are discarded last, when no member needs them.
    void TearDown() override {
        SelSetFree(&set_);
        EXPECT_EQ(picksAtStart_, PickInfoLiveCount()) << "every pick reference went back";
        SelectionSetHooksInstall(previous_);
        ViewportSetCurrentSourceSet(oldCurrent_);
        ViewportSetDiscardAll();
    }
    // The header words {count, cursor, unique, lowest deleted} and the live entities by a forward walk.
    static std::vector<std::int32_t> Header(const SelectionSet& s) {
        return {s.count, s.cursor, s.unique, s.lowestDeleted};
    }
    // A slot of -1 stands before the first one. SelSetNext moves it on and returns 0 for as long
    // as it finds a live member, so deleted slots do not show up in the result.
    static std::vector<ObjectId> Walk(SelectionSet* s) {
        std::vector<ObjectId> out;
        SelectionMember m;
        for (std::int32_t slot = -1; SelSetNext(s, &slot, &m) == 0;) out.push_back(m.entity);
        return out;
    }
    // Here the same -1 means starting from the end, so the result is the live members in reverse.
    static std::vector<ObjectId> WalkBack(SelectionSet* s) {
        std::vector<ObjectId> out;
        SelectionMember m;
        for (std::int32_t c = -1; SelSetReadBackward(s, &c, &m) == 0;) out.push_back(m.entity);
        return out;
    }
    // Adds plain members with neither viewports nor a pick and without highlighting, which keeps
    // g_calls empty.
    static void AddAll(SelectionSet* s, std::initializer_list<ObjectId> ids) {
        for (ObjectId id : ids) SelSetAdd(s, id, nullptr, nullptr, 0);
    }

    SelectionSet set_{};
    SelectionSetHooks previous_;
    ViewportCurrentFn oldCurrent_ = nullptr;
    int picksAtStart_ = 0;
};

using Ids_ = std::vector<ObjectId>;
using Words = std::vector<std::int32_t>;

TEST_F(SelectionSetTest, NewAndFreedSetsHaveTheStartHeader) {
    // No slots, cursor at 0, unique set, and -1 for no deleted slot. Several operations return a
    // set to these words, so later tests compare with the same four values.
    EXPECT_EQ((Words{0, 0, 1, -1}), Header(set_));
    EXPECT_EQ(0, SelSetIsClosed(&set_));
    EXPECT_EQ(1, SelSetIsEmpty(&set_));
    EXPECT_EQ(1, SelSetIsEmpty(nullptr));
    SelectionMember m;
    std::int32_t cursor = -1;
    EXPECT_EQ(-1, SelSetNext(&set_, &cursor, &m));
    EXPECT_EQ(-1, SelSetReadEntry(&set_, 0, &m));
    EXPECT_EQ(-1, SelSetRewind(&set_)) << "no slots";
    // Freeing closes the stream but leaves the start header behind, so only the null file tells a
    // freed set from a new one. An empty check alone cannot.
    SelSetFree(&set_);
    EXPECT_EQ(nullptr, set_.file);
    EXPECT_EQ(1, SelSetIsClosed(&set_));
    EXPECT_EQ(1, SelSetNotOpen(&set_));
    EXPECT_EQ((Words{0, 0, 1, -1}), Header(set_));
    EXPECT_EQ(-1, SelSetReadNext(&set_, &m));
    // Opened again because the next check compares its stream with that of a second set, which
    // needs both to be open.
    SelSetCreate(&set_);

    SelectionSet* heap = SelSetNew();
    AddAll(heap, {1});
    EXPECT_NE(heap->file, set_.file) << "every set has a stream of its own";
    SelSetDelete(heap);
    SelSetDelete(nullptr);
}

// Removing the last slot shrinks the count; any other leaves a deleted slot; appends never reuse one.
TEST_F(SelectionSetTest, RemovalsAgainstHeaderWordsAndWalks) {
    AddAll(&set_, {10, 11, 12, 13});
    EXPECT_EQ((Words{4, 0, 1, -1}), Header(set_));
    EXPECT_EQ(0, SelSetRemoveAt(&set_, 3, 0));
    EXPECT_EQ((Words{3, 0, 1, -1}), Header(set_)) << "the last slot dropped";
    // Slot 1 lies below the last slot, so it stays in place as deleted and the count remains 3.
    // Other members keep their slot numbers.
    EXPECT_EQ(0, SelSetRemoveAt(&set_, 1, 0));
    EXPECT_EQ((Words{3, 0, 1, 1}), Header(set_)) << "slot 1 deleted";
    EXPECT_EQ(0, SelSetRemoveAt(&set_, 0, 0));
    EXPECT_EQ((Words{3, 0, 1, 0}), Header(set_)) << "the lowest deleted slot moves down";
    // The new member gets slot 3 although slots 0 and 1 are deleted. The stream then holds
    // deleted, deleted, 12, 14, and the count word is 4 while two members are live.
    EXPECT_EQ(1, SelSetAdd(&set_, 14, nullptr, nullptr, 0) == 3);
    EXPECT_EQ((Ids_{12, 14}), Walk(&set_));
    EXPECT_EQ((Ids_{14, 12}), WalkBack(&set_));
    EXPECT_EQ(2, SelSetCount(&set_));
    EXPECT_EQ(0, SelSetIsEmpty(&set_));
    SelectionMember m;
    EXPECT_EQ(0, SelSetReadEntry(&set_, 1, &m));
    EXPECT_EQ(0u, m.entity) << "deleted slots are read as they are";
    EXPECT_EQ(-1, SelSetRemoveAt(&set_, 4, 0));
    EXPECT_EQ(-1, SelSetRemoveAt(&set_, -1, 0));

    // Dropping slots down to the deleted ones leaves no known deleted slot below the count.
    SelSetRemoveAt(&set_, 3, 0);
    SelSetRemoveAt(&set_, 2, 0);
    // Removing slots 3 and 2 takes the count to 2 and no further: the shrinking does not go on
    // through deleted slots below. The lowest deleted slot stays 0, so emptiness has to be judged
    // by live members and not by the count word.
    EXPECT_EQ((Words{2, 0, 1, 0}), Header(set_));
    EXPECT_EQ(1, SelSetIsEmpty(&set_)) << "only deleted slots";
    EXPECT_EQ(0, SelSetCount(&set_));
}

// Count and the n-th member agree on a set whose slots are live, deleted, live.
TEST_F(SelectionSetTest, CountAndMemberAtAgreeAcrossDeletedSlots) {
    AddAll(&set_, {20, 21, 22});
    SelSetRemoveAt(&set_, 1, 0);
    EXPECT_EQ(2, SelSetCount(&set_));
    // Slots below the lowest deleted one are all live, so only the rest need counting. Here slot 1
    // is deleted: one live slot below it plus one from there on gives 2.
    EXPECT_EQ(set_.lowestDeleted + 1, SelSetCount(&set_)) << "lowest deleted + live slots from there";
    SelectionMember m;
    EXPECT_EQ(0, SelSetMemberAt(&set_, &m, 0));
    EXPECT_EQ(20u, m.entity);
    // The result is the slot number and not the member number, so success is any value from 0 up
    // and only -1 means failure.
    EXPECT_EQ(2, SelSetMemberAt(&set_, &m, 1)) << "member 1 is the third slot";
    EXPECT_EQ(22u, m.entity);
    EXPECT_EQ(-1, SelSetMemberAt(&set_, &m, 2)) << "fewer live members";
    EXPECT_EQ(-1, SelSetMemberAt(&set_, &m, -1));
    EXPECT_EQ(-1, SelSetMemberAt(&set_, &m, 3));
}

TEST_F(SelectionSetTest, WriteAtOverwritesAndKeepsTheLowestDeletedSlot) {
    AddAll(&set_, {1, 2, 3, 4});
    // A default member has entity 0, which marks a slot as deleted. Writing one is thus another
    // way to delete, without the shrinking that removal of the last slot brings.
    EXPECT_EQ(0, SelSetWriteAt(&set_, 2, SelectionMember{}));
    EXPECT_EQ(0, SelSetWriteAt(&set_, 3, SelectionMember{}));
    EXPECT_EQ(2, set_.lowestDeleted) << "not raised by a higher deleted slot";
    // Slot 2 is live again, yet the lowest deleted word stays 2. The word is a lower bound: no
    // slot below it is deleted, but the slot it names may be live.
    EXPECT_EQ(0, SelSetWriteAt(&set_, 2, SelSetMemberMake(nullptr, 9, nullptr)));
    EXPECT_EQ((Ids_{1, 2, 9}), Walk(&set_));
    EXPECT_EQ(1, SelSetFind(&set_, SelSetMemberMake(nullptr, 2, nullptr)));
    EXPECT_EQ(-1, SelSetFind(&set_, SelSetMemberMake(nullptr, 3, nullptr))) << "overwritten";
    // Two slots below the bound, plus one live slot from there on (entity 9 in slot 2, slot 3
    // being deleted), gives 3.
    EXPECT_EQ(3, SelSetCount(&set_));
    EXPECT_EQ(-1, SelSetWriteAt(&set_, 4, SelectionMember{}));
    // Appending a deleted member still takes a slot, number 4. The lowest deleted word remains 2,
    // since the new slot lies above it.
    EXPECT_EQ(3u, SelSetAppend(&set_, SelectionMember{}) == 4 ? 3u : 0u);
    EXPECT_EQ(2, set_.lowestDeleted);
}

// Sequential reading from a rewind passes deleted slots and shares the stream position.
TEST_F(SelectionSetTest, SequentialReadingAfterRewind) {
    AddAll(&set_, {5, 6, 7});
    SelSetRemoveAt(&set_, 1, 0);
    ASSERT_EQ(0, SelSetRewind(&set_));
    std::vector<ObjectId> read;
    SelectionMember m;
    while (SelSetReadNext(&set_, &m) == 0) read.push_back(m.entity);
    EXPECT_EQ((Ids_{5, 7}), read);
    // The cursor counts slots and not members, so it ends at 3 although only two members were
    // read.
    EXPECT_EQ(3, set_.cursor);
    ASSERT_EQ(0, SelSetRewind(&set_));
    EXPECT_EQ(0, set_.cursor);
    ASSERT_EQ(0, SelSetReadNext(&set_, &m));
    EXPECT_EQ(5u, m.entity);
}

// The equality rule: same entity, and same pick, or neither nested (none counts as plain), or nested with
// equal paths.
TEST_F(SelectionSetTest, EqualityTable) {
    PickInfo* plainA = PickInfoCreate(kPickAtPoint);
    PickInfo* plainB = PickInfoCreate(kPickLetter);
    NamePath path1;
    NamePathInit(&path1);
    NamePathPush(&path1, -3, 40);
    NamePathPush(&path1, -3, 41);
    NamePath path2;
    NamePathInit(&path2);
    NamePathPush(&path2, -3, 40);
    NamePathPush(&path2, -3, 42);
    // Each nested pick takes over the reference of the inner pick created in the call, so only the
    // nested ones are released at the end. The first two are separate records with equal paths,
    // and the third differs from them in its last entity.
    PickInfo* nested1 = PickInfoNested(PickInfoCreate(kPickAtPoint), &path1);
    PickInfo* nested1b = PickInfoNested(PickInfoCreate(kPickAtPoint), &path1);
    PickInfo* nested2 = PickInfoNested(PickInfoCreate(kPickAtPoint), &path2);
    ASSERT_EQ(kPickNested, nested1->kind);
    struct Case {
        ObjectId ea;
        PickInfo* pa;
        ObjectId eb;
        PickInfo* pb;
        int equal;
    };
    const Case cases[] = {
        {1, nullptr, 1, nullptr, 1},   // two plain members
        {1, nullptr, 2, nullptr, 0},   // different entities
        {1, plainA, 1, plainA, 1},     // the same pick
        {1, plainA, 1, plainB, 1},     // two plain picks
        {1, nullptr, 1, plainA, 1},    // none and a plain pick
        {1, nullptr, 1, nested1, 0},   // none and a nested pick
        {1, plainA, 1, nested1, 0},    // a plain and a nested pick
        {1, nested1, 1, nested1, 1},   // the same nested pick
        {1, nested1, 1, nested1b, 1},  // nested picks with equal paths
        {1, nested1, 1, nested2, 0},   // nested picks with different paths
        {1, nested1, 2, nested1, 0},   // the same pick, another entity
    };
    // Each pair is compared both ways round, so a rule that looked only at the first member's pick
    // would fail.
    for (const Case& c : cases) {
        const SelectionMember a = SelSetMemberMake(nullptr, c.ea, c.pa);
        const SelectionMember b = SelSetMemberMake(nullptr, c.eb, c.pb);
        EXPECT_EQ(c.equal, SelSetMembersEqual(a, b))
            << c.ea << " " << c.eb << " " << (c.pa ? c.pa->kind : 0) << " " << (c.pb ? c.pb->kind : 0);
        EXPECT_EQ(c.equal, SelSetMembersEqual(b, a)) << "symmetric";
    }
    // A plain and a nested pick of one entity are two members; a second plain pick adds nothing.
    SelSetAdd(&set_, 1, nullptr, nested1, 0);
    // The nested pick is already in slot 0, but a member without a pick counts as plain and is not
    // equal to it, so it gets slot 1. The second attempt finds slot 1 and returns -1.
    EXPECT_EQ(1, SelSetAddUnique(&set_, 1, nullptr, 0));
    EXPECT_EQ(-1, SelSetAddUnique(&set_, 1, nullptr, 0));
    EXPECT_EQ(2, SelSetCount(&set_));
    EXPECT_EQ(0, SelSetFind(&set_, SelSetMemberMake(nullptr, 1, nested1b)));
    EXPECT_EQ(1, SelSetFind(&set_, SelSetMemberMake(nullptr, 1, plainB)));
    EXPECT_EQ(0, SelSetContains(&set_, SelSetMemberMake(nullptr, 1, nested2)));
    for (PickInfo* p : {plainA, plainB, nested1, nested1b, nested2}) PickInfoRelease(p);
    NamePathFree(&path1);
    NamePathFree(&path2);
}

// Each live slot holds one reference: after copy, move, union, subtract, dedupe, undo and free every pick is
// back to the caller's one reference.
TEST_F(SelectionSetTest, PickReferencesReturnToTheirStart) {
    PickInfo* p1 = PickInfoCreate(kPickAtPoint);
    PickInfo* p2 = PickInfoCreate(kPickAtPoint);
    SelSetAdd(&set_, 1, nullptr, p1, 0);
    SelSetAdd(&set_, 2, nullptr, p2, 0);
    SelSetAdd(&set_, 3, nullptr, p1, 0);
    EXPECT_EQ(3, p1->references) << "the caller's and two members'";
    EXPECT_EQ(2, p2->references);

    SelectionSet copy{};
    SelSetCopy(&copy, &set_);
    EXPECT_EQ(5, p1->references);
    // The target already holds three members. Their two references to p1 are released and two new
    // ones taken: 5 - 2 + 2 = 5.
    SelSetCopyEx(&copy, &set_);
    EXPECT_EQ(5, p1->references) << "the old copy's members were released";
    EXPECT_EQ((Ids_{1, 2, 3}), Walk(&copy));

    SelectionSet moved{};
    SelSetMove(&moved, &copy);
    EXPECT_EQ(nullptr, copy.file);
    EXPECT_EQ(5, p1->references) << "a move changes the owner only";

    SelectionSet other{};
    SelSetCreate(&other);
    SelSetAdd(&other, 2, nullptr, p2, 0);
    SelSetAdd(&other, 4, nullptr, p2, 0);
    SelectionSet result{};
    SelSetCreate(&result);
    // The union keeps the members of the first set with their picks, then adds those of the second
    // that are not yet there. Entity 2 is found and left out, so only entity 4 is new, and it
    // takes no reference to p2.
    EXPECT_EQ(-1, SelSetUnion(&result, &set_, &other));
    EXPECT_EQ((Ids_{1, 2, 3, 4}), Walk(&result)) << "members of b come plain, without their picks";
    EXPECT_EQ(6, p2->references) << "caller, set_, moved, result's copy of set_, other x2";
    // The result still holds the union, whose references have to go first. It ends with entities 1
    // and 3, both on p1: caller 1, set_ 2, moved 2 and result 2 make 7.
    EXPECT_EQ(-1, SelSetSubtract(&result, &set_, &other));
    EXPECT_EQ((Ids_{1, 3}), Walk(&result));
    EXPECT_EQ(7, p1->references);

    // Allows equal members, so that the second entity 1 below is a duplicate for the dedupe to
    // find. Its pick differs, but neither pick is nested, so the two are equal.
    SelSetMarkMayDuplicate(&moved);
    SelSetAdd(&moved, 1, nullptr, p2, 0);
    SelSetAdd(&moved, 5, nullptr, nullptr, 0);
    SelSetDedupe(&moved);
    EXPECT_EQ((Ids_{1, 2, 3, 5}), Walk(&moved)) << "the first of equal members kept, in order";
    // The fifth slot is gone and no deleted slot is left in its place. The unique word is back at
    // 1, since no equal members remain.
    EXPECT_EQ((Words{4, 0, 1, -1}), Header(moved));

    SelectionSet history{};
    SelSetCreate(&history);
    // Builds one step by hand: begin, added-begin, entity 7, added-end, end. Undoing it takes
    // entity 7 out of set_ and gives back the references of both its copies, in the set and in the
    // history.
    for (ObjectId marker : {kSelStepBegin, kSelStepAddedBegin})
        SelSetAppend(&history, SelSetMemberMake(nullptr, marker, nullptr));
    SelSetAdd(&history, 7, nullptr, p1, 0);
    SelSetAdd(&set_, 7, nullptr, p1, 0);
    for (ObjectId marker : {kSelStepAddedEnd, kSelStepEnd})
        SelSetAppend(&history, SelSetMemberMake(nullptr, marker, nullptr));
    EXPECT_EQ(0, SelSetUndoStep(&set_, &history, 0));
    EXPECT_EQ((Ids_{1, 2, 3}), Walk(&set_));

    // The set called copy is missing here because the move closed it and passed its members on to
    // moved.
    for (SelectionSet* s : {&moved, &other, &result, &history}) SelSetFree(s);
    SelSetFree(&set_);
    EXPECT_EQ(1, p1->references);
    EXPECT_EQ(1, p2->references);
    PickInfoRelease(p1);
    PickInfoRelease(p2);
    // Opened again so that TearDown finds the set in the state SetUp left it in.
    SelSetCreate(&set_);
}

// A move onto a set that still has its stream frees that stream (it would be lost otherwise).
TEST_F(SelectionSetTest, MoveOntoAnOpenSetFreesItsStream) {
    PickInfo* p = PickInfoCreate(kPickAtPoint);
    SelSetAdd(&set_, 1, nullptr, p, 0);
    SelectionSet src{};
    SelSetCreate(&src);
    AddAll(&src, {8});
    // The member of entity 1 has to be released before the new stream takes its place, which
    // brings p back to the caller's single reference.
    SelSetMove(&set_, &src);
    EXPECT_EQ(1, p->references);
    EXPECT_EQ((Ids_{8}), Walk(&set_));
    EXPECT_EQ((Words{0, 0, 1, -1}), Header(src));
    PickInfoRelease(p);
}

// Undo of the last selection step, by the popped entity words.
TEST_F(SelectionSetTest, UndoStepTable) {
    struct Case {
        const char* name;
        std::vector<ObjectId> start;    // the set before
        std::vector<ObjectId> history;  // slots in order (the last is popped first)
        int result;
        std::vector<ObjectId> after;
        std::int32_t historyLeft;
    };
    constexpr ObjectId B = kSelStepBegin, E = kSelStepEnd, AB = kSelStepAddedBegin, AE = kSelStepAddedEnd,
                       RB = kSelStepRemovedBegin, RE = kSelStepRemovedEnd;
    // Markers are popped from the end, so an end marker opens a stretch and the matching begin
    // marker closes it. In the last row 11 is put back between the removed markers, then 12 is
    // taken out between the added ones, which leaves 10 and 11.
    const Case cases[] = {
        {"empty history", {10, 11}, {}, 1, {10, 11}, 0},
        {"added two", {10, 11, 12}, {B, AB, 11, 12, AE, E}, 0, {10}, 0},
        {"removed one", {10}, {B, RB, 20, RE, E}, 0, {10, 20}, 0},
        {"only the last step", {10, 11}, {B, AB, 10, AE, E, B, AB, 11, AE, E}, 0, {10}, 5},
        {"no step marker", {10, 11}, {AB, 11, AE}, 1, {10}, 0},
        {"outside a mode", {10, 11}, {B, 11, E}, 0, {10, 11}, 0},
        {"deleted slot", {10, 11}, {B, AB, 11, 0, AE, E}, 0, {10}, 0},
        {"added and removed", {10, 12}, {B, AB, 12, AE, RB, 11, RE, E}, 0, {10, 11}, 0},
    };
    // The result is 0 when a begin marker was reached and 1 when the history ran out first.
    // Without a begin marker the members are still undone and the history emptied, as the fifth
    // row shows. Undo of one step stops at its begin marker, so the two-step row keeps 5 of its 10
    // slots.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelSetFree(&set_);
        SelSetCreate(&set_);
        for (ObjectId id : c.start) SelSetAdd(&set_, id, nullptr, nullptr, 0);
        SelectionSet history{};
        SelSetCreate(&history);
        for (ObjectId id : c.history) SelSetAppend(&history, SelSetMemberMake(nullptr, id, nullptr));
        EXPECT_EQ(c.result, SelSetUndoStep(&set_, &history, 0));
        EXPECT_EQ(c.after, Walk(&set_));
        EXPECT_EQ(c.historyLeft, history.count);
        SelSetFree(&history);
    }
}

// Undo with entity numbers above the markers, checked member by member.
TEST_F(SelectionSetTest, UndoStepRemovesAddedAndReaddsRemovedMembers) {
    AddAll(&set_, {10, 11, 12});
    SelectionSet history{};
    SelSetCreate(&history);
    // Only entity 20 is stored with viewports, the set of kV2. When it is added back, the
    // highlight uses that stored set and not the current viewport.
    const std::vector<ObjectId> words = {kSelStepBegin,    kSelStepAddedBegin,   11, 12,
                                         kSelStepAddedEnd, kSelStepRemovedBegin, 20, kSelStepRemovedEnd,
                                         kSelStepEnd};
    for (ObjectId id : words)
        SelSetAppend(&history,
                     SelSetMemberMake(id == 20 ? ViewportSetWith(nullptr, kV2) : nullptr, id, nullptr));
    SelSetAppend(&history, SelectionMember{});  // a deleted slot: nothing
    EXPECT_EQ(0, SelSetUndoStep(&set_, &history, 1));
    // Entity 20 joins at the end and not at a former place. Entities 11 and 12 were added without
    // viewports, and their removal gives no display call.
    EXPECT_EQ((Ids_{10, 20}), Walk(&set_));
    EXPECT_EQ(0, history.count);
    EXPECT_EQ((std::vector<std::string>{"hi 20 2"}), g_calls) << "re-added highlighted in its viewports";
    EXPECT_EQ(1, SelSetUndoStep(&set_, &history, 1)) << "nothing left to undo";
    EXPECT_EQ((Ids_{10, 20}), Walk(&set_));
    SelSetFree(&history);
}

// With equal members allowed, removing one with unhighlighting spares the viewports the other still shows.
TEST_F(SelectionSetTest, UnhighlightSparesViewportsOfEqualMembers) {
    ViewportSetNode* v12 = ViewportSetWith(ViewportSetWith(nullptr, kV1), kV2);
    ViewportSetNode* v2 = ViewportSetWith(nullptr, kV2);
    // The set has to allow equal members for this test: the viewports to spare come from another
    // member equal to the one removed.
    SelSetMarkMayDuplicate(&set_);
    SelSetAdd(&set_, 30, v2, nullptr, 1);
    SelSetAdd(&set_, 30, v12, nullptr, 1);
    SelSetAdd(&set_, 31, v2, nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"hi 30 2", "hi 30 12"}), g_calls);
    g_calls.clear();
    // The last equal member, slot 1, goes first. It shows in viewports 1 and 2 while slot 0 still
    // shows in 2, so only 1 is cleared. With slot 0 no equal member is left and its viewport 2 is
    // cleared in full. Entity 31 also shows in 2 but is not equal, so it spares nothing.
    EXPECT_EQ(1, SelSetRemove(&set_, SelSetMemberMake(nullptr, 30, nullptr), 1)) << "the last equal member";
    EXPECT_EQ(0, SelSetRemove(&set_, SelSetMemberMake(nullptr, 30, nullptr), 1));
    EXPECT_EQ((std::vector<std::string>{"un 30 1", "un 30 2"}), g_calls);
    EXPECT_EQ(-1, SelSetRemove(&set_, SelSetMemberMake(nullptr, 30, nullptr), 1));
    g_calls.clear();
    SelSetAdd(&set_, 32, v2, nullptr, 0);
    SelSetAdd(&set_, 32, v2, nullptr, 0);
    SelSetRemove(&set_, SelSetMemberMake(nullptr, 32, nullptr), 1);
    EXPECT_TRUE(g_calls.empty()) << "the same viewports are still shown by the equal member";
}

TEST_F(SelectionSetTest, ForEachAppliesTheDisplayOperations) {
    SelSetAdd(&set_, 1, ViewportSetWith(nullptr, kV1), nullptr, 0);
    SelSetAdd(&set_, 2, nullptr, nullptr, 0);
    EXPECT_EQ(-1, SelSetForEach(&set_, kSelSetOpRedraw, 0));
    EXPECT_EQ(-1, SelSetForEach(&set_, kSelSetOpErase, 0));
    EXPECT_EQ(-1, SelSetForEach(&set_, kSelSetOpHighlight, 0));
    EXPECT_EQ(-1, SelSetForEach(&set_, kSelSetOpUnhighlight, 0));
    // An operation number that is not known makes no display call and gives the same -1 as the
    // others.
    EXPECT_EQ(-1, SelSetForEach(&set_, 9, 0));
    EXPECT_EQ((std::vector<std::string>{"redraw 1", "redraw 2", "erase 1", "erase 2", "hi 1 1", "hl 2",
                                        "un 1 1", "un 2 2"}),
              g_calls)
        << "a member without viewports stores those of its highlight; the unhighlight uses them";
    g_calls.clear();
    // With the last argument 1 the members first get the set of all viewports, so both are cleared
    // in 1, 2 and 3 and not only where they were highlighted.
    SelSetForEach(&set_, kSelSetOpUnhighlight, 1);
    EXPECT_EQ((std::vector<std::string>{"un 1 123", "un 2 123"}), g_calls) << "restamped with every viewport";

    g_calls.clear();
    SelSetFreeRestore(&set_, 0);
    EXPECT_TRUE(g_calls.empty()) << "mode 0 leaves the highlight";
    EXPECT_NE(nullptr, set_.file) << "the stream is kept";
    EXPECT_EQ((Words{0, 0, 1, -1}), Header(set_));
    SelSetAdd(&set_, 3, ViewportSetWith(nullptr, kV3), nullptr, 0);
    SelSetAdd(&set_, 4, nullptr, nullptr, 0);
    // Mode -1 clears the highlight before emptying. Entity 4 has no viewports stored, so it makes
    // no call.
    SelSetFreeRestore(&set_, -1);
    EXPECT_EQ((std::vector<std::string>{"un 3 3"}), g_calls) << "only members with viewports";
    EXPECT_EQ(1, SelSetIsEmpty(&set_));
}

TEST_F(SelectionSetTest, HighlightCurrentViewAddsTheCurrentViewport) {
    EXPECT_EQ(0, SelSetHighlightCurrentView(&set_)) << "empty";
    SelSetAdd(&set_, 1, ViewportSetWith(nullptr, kV1), nullptr, 0);
    SelSetAdd(&set_, 2, ViewportSetWith(nullptr, kV2), nullptr, 0);
    g_current = kV2;
    // Entity 1 is highlighted in viewport 1 only, so it is highlighted anew and viewport 2 is
    // added to its stored set. Entity 2 already holds viewport 2 and is passed over. The result is
    // 1 because at least one member changed.
    EXPECT_EQ(1, SelSetHighlightCurrentView(&set_));
    EXPECT_EQ((std::vector<std::string>{"re 1"}), g_calls);
    SelectionMember m;
    SelSetReadEntry(&set_, 0, &m);
    EXPECT_EQ("12", Ids(SelSetMemberViewports(m)));
    EXPECT_EQ(0, SelSetHighlightCurrentView(&set_)) << "nothing left to change";
}

TEST_F(SelectionSetTest, ExtentsCoverTheDrawnMembers) {
    std::int32_t box[4];
    EXPECT_EQ(-1, SelSetExtents(&set_, box));
    // The start box is inside out, with lower corners at the largest value and upper corners at
    // -1, so the first drawn member replaces all four. When none is drawn the box stays like this
    // and the result is -1.
    EXPECT_EQ((Words{0x7FFF, 0x7FFF, -1, -1}), Words(box, box + 4));
    AddAll(&set_, {100, 101});
    EXPECT_EQ(-1, SelSetExtents(&set_, box)) << "members not drawn in the current viewport";
    AddAll(&set_, {5, 3});
    EXPECT_EQ(0, SelSetExtents(&set_, box));
    // Entity 5 gives 5, 10, 15, 20 and entity 3 gives 3, 6, 13, 16. The smaller lower corners and
    // larger upper ones together make 3, 6, 15, 20, while 100 and 101 add nothing.
    EXPECT_EQ((Words{3, 6, 15, 20}), Words(box, box + 4));
}

TEST_F(SelectionSetTest, FlushIfMarkedNeedsOneMemberWithMarkerPoints) {
    AddAll(&set_, {5, 6});
    EXPECT_EQ(1, SelSetFlushIfMarked(&set_));
    EXPECT_TRUE(g_calls.empty());
    AddAll(&set_, {7});
    // One member with marker points is enough: the markers of all members are then removed, 5 and
    // 6 included, and the result turns from 1 to 0.
    EXPECT_EQ(0, SelSetFlushIfMarked(&set_));
    EXPECT_EQ((std::vector<std::string>{"markers 5", "markers 6", "markers 7"}), g_calls);
}

// Member tokens of viewport sets read as none after the nodes were discarded.
TEST_F(SelectionSetTest, ViewportSetTokensOfAnEarlierGenerationReadAsNone) {
    ViewportSetNode* v1 = ViewportSetWith(nullptr, kV1);
    ViewportSetNode* v12 = ViewportSetWith(v1, kV2);
    const std::uint32_t token = ViewportSetToken(v12);
    EXPECT_NE(0u, token);
    EXPECT_EQ(v12, ViewportSetFromToken(token));
    EXPECT_EQ(0u, ViewportSetToken(nullptr));
    EXPECT_EQ(nullptr, ViewportSetFromToken(0));
    // Removing a viewport leads to the interned node of what is left, so the result is v1 itself.
    // If nothing is left the result is null, not an empty node.
    EXPECT_EQ(v1, ViewportSetWithout(v12, kV2));
    EXPECT_EQ(v12, ViewportSetWithout(v12, kV3)) << "not held";
    EXPECT_EQ(nullptr, ViewportSetWithout(v1, kV1));
    EXPECT_EQ(nullptr, ViewportSetDifference(v12, v12));
    EXPECT_EQ(ViewportSetWith(nullptr, kV2), ViewportSetMinus(v12, v1));
    EXPECT_EQ(v12, ViewportSetDifference(v12, nullptr));
    EXPECT_EQ(nullptr, ViewportSetDifference(nullptr, v1));
    SelSetAdd(&set_, 1, v12, nullptr, 0);
    // The member stores a token and not a pointer. After the nodes are gone the token is no longer
    // matched, so reading the member gives null instead of a pointer to freed memory.
    ViewportSetDiscardAll();
    EXPECT_EQ(nullptr, ViewportSetFromToken(token));
    SelectionMember m;
    SelSetReadEntry(&set_, 0, &m);
    EXPECT_EQ(nullptr, SelSetMemberViewports(m));
}

// An in-memory index must not change the answers of a plain walk: many adds, removals and a dedupe checked
// against a vector.
TEST_F(SelectionSetTest, IndexAgreesWithTheStreamAfterManyOperations) {
    std::vector<ObjectId> model;
    SelSetMarkMayDuplicate(&set_);
    for (ObjectId i = 0; i < 300; ++i) {
        // The numbers run over 97 different entities, since 7 and 97 have no common factor. With
        // 300 additions each occurs about three times, which gives the index many equal members to
        // keep apart.
        const ObjectId id = 1000 + (i * 7) % 97;
        SelSetAdd(&set_, id, nullptr, nullptr, 0);
        model.push_back(id);
        if (i % 5 == 4) {
            // Not every removal finds something: at i = 4 the set holds 1000, 1007, 1014, 1021 and
            // 1028, and 1012 is asked for. The set has to answer -1 just when the vector lacks the
            // entity.
            const ObjectId gone = 1000 + (i * 3) % 97;
            const bool had = std::find(model.begin(), model.end(), gone) != model.end();
            const std::int32_t slot = SelSetRemove(&set_, SelSetMemberMake(nullptr, gone, nullptr), 0);
            EXPECT_EQ(had, slot != -1);
            // Searches from the end because SelSetRemove takes the last of several equal members.
            // Removing another one would leave the same members in a different order, and the walk
            // would no longer match.
            for (auto it = model.rbegin(); it != model.rend(); ++it)
                if (*it == gone) {
                    // The base of a reverse iterator is one place behind its element, so the next
                    // one's base is the element itself. Erasing makes the iterators invalid, hence
                    // the break.
                    model.erase(std::next(it).base());
                    break;
                }
        }
    }
    EXPECT_EQ(model, Walk(&set_));
    EXPECT_EQ(static_cast<std::int32_t>(model.size()), SelSetCount(&set_));
    SelSetDedupe(&set_);
    // Keeps the first of equal entities, as SelSetDedupe does, so the order can be compared as
    // well.
    std::vector<ObjectId> unique;
    for (ObjectId id : model)
        if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);
    EXPECT_EQ(unique, Walk(&set_));
}

// Members of distinct entities removed in scattered order, with entities coming back: every member left is
// still found, every one removed is not (the index closes the gaps its removals leave).
TEST_F(SelectionSetTest, IndexFindsEveryMemberAfterScatteredRemovals) {
    constexpr ObjectId kCount = 3000;
    // The remainder is taken before 7 is added, so the entities lie between 7 and 1000009. They
    // are spread widely and are never 0, which marks a deleted slot.
    const auto id = [](ObjectId i) { return 7 + i * 2654435761u % 1000003u; };
    for (ObjectId i = 0; i < kCount; ++i) SelSetAdd(&set_, id(i), nullptr, nullptr, 0);
    std::vector<bool> in(kCount, true);
    for (ObjectId i = 0; i < kCount; i += 2) {
        // Steps through the even positions in scattered order: 0, 838, 1676 and so on. As 7919 and
        // 3000 have no common factor, no position comes twice, so each of the 1500 removals must
        // find its member.
        const ObjectId k = (i * 7919) % kCount;
        EXPECT_NE(-1, SelSetRemove(&set_, SelSetMemberMake(nullptr, id(k), nullptr), 0)) << k;
        in[k] = false;
    }
    // Of the multiples of 3, those that are also even were removed, so 500 members come back. With
    // the 1500 that stayed, 2000 are live at the end.
    for (ObjectId k = 0; k < kCount; k += 3)
        if (!in[k]) {
            SelSetAdd(&set_, id(k), nullptr, nullptr, 0);
            in[k] = true;
        }
    std::int32_t live = 0;
    for (ObjectId k = 0; k < kCount; ++k) {
        live += in[k] ? 1 : 0;
        EXPECT_EQ(in[k] ? 1 : 0, SelSetContains(&set_, SelSetMemberMake(nullptr, id(k), nullptr))) << k;
    }
    EXPECT_EQ(live, SelSetCount(&set_));
    // Entity 0 marks deleted slots and empty buckets alike: never a member.
    EXPECT_EQ(-1, SelSetFind(&set_, SelSetMemberMake(nullptr, 0, nullptr)));
    EXPECT_EQ(-1, SelSetRemove(&set_, SelSetMemberMake(nullptr, 0, nullptr), 0));
    EXPECT_EQ(live, SelSetCount(&set_));
}

// Pick tokens name live records only; a freed record's token reads as none until it is given again.
TEST(PickInfoTokenTest, TokensNameLiveRecords) {
    // Counts are compared with this starting value, as records from elsewhere may be alive.
    const int live = PickInfoLiveCount();
    PickInfo* a = PickInfoCreate(kPickAtPoint);
    PickInfo* b = PickInfoCreate(kPickLetter);
    EXPECT_EQ(live + 2, PickInfoLiveCount());
    const std::uint32_t ta = PickInfoToken(a);
    EXPECT_NE(0u, ta);
    EXPECT_NE(ta, PickInfoToken(b));
    EXPECT_EQ(a, PickInfoFromToken(ta));
    EXPECT_EQ(0u, PickInfoToken(nullptr));
    EXPECT_EQ(nullptr, PickInfoFromToken(0));
    EXPECT_EQ(nullptr, PickInfoFromToken(0xFFFFFF));
    PickInfoRelease(a);
    EXPECT_EQ(nullptr, PickInfoFromToken(ta));
    // Resetting empties the list without freeing its records. The record b keeps its reference and
    // its token, so it still has to be released and still counts as live until then.
    PickInfoListReset();
    EXPECT_EQ(nullptr, PickInfoLast());
    EXPECT_EQ(b, PickInfoFromToken(PickInfoToken(b))) << "the record outlives the list";
    PickInfoRelease(b);
    EXPECT_EQ(live, PickInfoLiveCount());
}

using SelectionSetDeathTest = SelectionSetTest;

TEST_F(SelectionSetDeathTest, AStreamCutShortMakesTheNextReadFatal) {
    AddAll(&set_, {1, 2, 3});
    // Three members take 48 bytes, so a slot has 16. With 20 bytes left, slot 0 can be read whole,
    // while slot 2 would start at byte 32, past the end.
    ASSERT_TRUE(StreamSetLength(set_.file, 20));
    SelectionMember m;
    EXPECT_EQ(0, SelSetReadEntry(&set_, 0, &m));
    EXPECT_EXIT(SelSetReadEntry(&set_, 2, &m), ExitedWithCode(1), HasSubstr("selection set file error 1"));
    ASSERT_TRUE(StreamSetLength(set_.file, 48))
        << "whole again (zero slots read as deleted) for the tear-down";
}

TEST_F(SelectionSetDeathTest, EmptyingASetWithoutAStreamIsFatal) {
    SelectionSet closed{};
    // Here the set has never been opened, so its file is null. The call ends the child process
    // with an error instead of treating the set as already empty.
    EXPECT_EXIT(SelSetFreeRestore(&closed, 0), ExitedWithCode(1), HasSubstr("selection set file error 0"));
}

// A set whose file could not be opened is closed; appending to it or writing into it is the fatal file
// error, never a write through a null stream.
TEST_F(SelectionSetDeathTest, ASetWithoutAFileTakesNoMember) {
    EditingAppHooks app;
    // Stands in for a temporary file that cannot be opened. The earlier hooks are put back
    // straight after the create, so nothing but this one set is affected.
    app.tempFileOpenNamed = [](const char*) -> PagedFile* { return nullptr; };
    const EditingAppHooks previous = EditingAppHooksInstall(app);
    SelectionSet none{};
    EXPECT_EQ(nullptr, SelSetCreate(&none));
    EditingAppHooksInstall(previous);
    EXPECT_EQ(1, SelSetIsClosed(&none));
    EXPECT_EQ(1, SelSetIsEmpty(&none));
    EXPECT_EXIT(SelSetAdd(&none, 5, nullptr, nullptr, 0), ExitedWithCode(1),
                HasSubstr("selection set file error 4"));
    EXPECT_EXIT(SelSetAppend(&none, SelSetMemberMake(nullptr, 5, nullptr)), ExitedWithCode(1),
                HasSubstr("selection set file error 4"));
    // Writing into a slot ends with a different error number from appending, 2 instead of 4, which
    // tells the two apart in the message.
    EXPECT_EXIT(SelSetWriteAt(&none, 0, SelSetMemberMake(nullptr, 5, nullptr)), ExitedWithCode(1),
                HasSubstr("selection set file error 2"));
    SelSetFree(&none);
}

// Member files are named from the template and the process-wide counter: two sets made one after the other
// ask for different names of at most 11 characters, and with the application's temporary files installed
// get files of different names in the private directory.
TEST_F(SelectionSetTest, SetsMadeOneAfterTheOtherHaveFilesOfDifferentNames) {
    // Static because the hook is a lambda without captures and could not reach a local variable.
    // It is cleared at the start, since its contents would outlast a repeated run of the test.
    static std::vector<std::string> asked;
    asked.clear();
    EditingAppHooks recording;
    recording.tempFileOpenNamed = [](const char* name) {
        asked.push_back(name);
        return StreamOpen(nullptr, "t");
    };
    EditingAppHooks previous = EditingAppHooksInstall(recording);
    SelectionSet a{}, b{};
    SelSetCreate(&a);
    SelSetCreate(&b);
    ASSERT_EQ(2u, asked.size());
    EXPECT_NE(asked[0], asked[1]);
    for (const std::string& name : asked) EXPECT_LE(name.size(), 11u) << name;
    SelSetFree(&a);
    SelSetFree(&b);

    // The first part checked the names asked for; from here real files are opened through the
    // application's function, to see that different requests lead to different files.
    EditingAppHooks app = recording;
    app.tempFileOpenNamed = &AppTempFileOpenNamed;
    EditingAppHooksInstall(app);
    SelSetCreate(&a);
    SelSetCreate(&b);
    ASSERT_NE(nullptr, a.file);
    ASSERT_NE(nullptr, b.file);
    EXPECT_STRNE(a.file->name, b.file->name);
    EXPECT_THAT(a.file->name, testing::HasSubstr(std::string("/") + kTempDirPrefix));
    EXPECT_THAT(a.file->name, testing::EndsWith(".tmp"));
    // Members are added to both sets while both are open, so the walks show that neither writes
    // into the other's file.
    AddAll(&a, {1, 2});
    AddAll(&b, {3});
    EXPECT_EQ((Ids_{1, 2}), Walk(&a));
    EXPECT_EQ((Ids_{3}), Walk(&b));
    // Both sets are closed while the hooks they were opened under are still installed; only then
    // do the earlier hooks return.
    SelSetFree(&a);
    SelSetFree(&b);
    EditingAppHooksInstall(previous);
}

}  // namespace selection_set_test
}  // namespace drafter
