// Per-viewport entity words, the changed-entity list and the space marks.
#include "editing/viewport_words.h"

#include <gtest/gtest.h>

#include <memory>

#include <vector>

#include "database/entity/entity_access_data.h"
#include "tests/support/viewport_list.h"
#include "tests/editing/entity_walk_world.h"

namespace drafter {
namespace viewport_words_test {

// The display-list state the words are set from, as a test sets it.
std::uint32_t g_overall = 0;
std::uint32_t g_flags = 0;
std::uint32_t Overall() {
    return g_overall;
}
std::uint32_t Flags() {
    return g_flags;
}
// Each viewport's position: 100 + its number; the viewport numbered g_keep keeps its word.
int g_keep = 0;
std::uint32_t Position(Viewport* viewport) {
    if (viewport->number == g_keep) return kViewportWordKeep;
    return 100u + static_cast<std::uint32_t>(viewport->number);
}

// The words the display is told are cleared: {viewport number, word, entity}.
std::vector<std::vector<std::uint32_t>> g_retired;
void Retire(Viewport* viewport, std::uint32_t word, ObjectId id) {
    g_retired.push_back({static_cast<std::uint32_t>(viewport->number), word, id});
}

std::vector<ObjectId> g_updated;
void Update(ObjectId id) {
    g_updated.push_back(id);
}

// The drawing of the walk world with an overall viewport and two more, each with its word file.
class ViewportWordsTest : public entity_walk_world::EntityWalkWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        list_ = std::make_unique<TestViewportList>();
        state_ = DisplayListStateHooksSet({&Overall, &Flags, &Position, &Retire});
        line_ = Line(1);
        overall_ = TestViewportList::Add(1, 1);
        second_ = TestViewportList::Add(2, 0);
        third_ = TestViewportList::Add(3, 0);
        ASSERT_TRUE(overall_ && second_ && third_);
        g_overall = 0;
        g_flags = 0;
        g_updated.clear();
        g_retired.clear();
    }
    void TearDown() override {
        list_.reset();
        DisplayListStateHooksSet(state_);
        EntityWalkWorld::TearDown();
    }
    static EntityAccessData* Data(ObjectId id) { return static_cast<EntityAccessData*>(EntityAccessOf(id)); }
    static std::uint32_t WordIn(Viewport* viewport, ObjectId id) {
        CurrentViewport = viewport;
        std::uint32_t out = 0;
        const std::uint32_t word = EntityViewportWord(&out, id);
        EXPECT_EQ(word, out);
        return word;
    }

    std::unique_ptr<TestViewportList> list_;
    DisplayListStateHooks state_;
    ObjectId line_ = kNullObjectId;
    Viewport* overall_ = nullptr;
    Viewport* second_ = nullptr;
    Viewport* third_ = nullptr;
};

// Setting the words fills the overall word and every other viewport's file; bit 30 of the access word
// follows the state's flags (0x02 leaves it alone) and never moves the entity's word in a file.
TEST_F(ViewportWordsTest, WordsFollowTheDisplayListState) {
    ASSERT_NE(nullptr, Data(line_));
    EXPECT_EQ(0u, WordIn(second_, line_));
    g_overall = 7;
    g_flags = kDisplayStateFlagBit;
    EntityViewportWordsSet(line_);
    EXPECT_EQ(7u, Data(line_)->overallValue);
    EXPECT_TRUE(Data(line_)->word0 & kAccessDataFlagBit);
    EXPECT_EQ(102u, WordIn(second_, line_));
    EXPECT_EQ(103u, WordIn(third_, line_));
    g_flags = kDisplayStateKeepFlag;
    EntityViewportWordsSet(line_);
    EXPECT_TRUE(Data(line_)->word0 & kAccessDataFlagBit);
    g_flags = 0;
    EntityViewportWordsSet(line_);
    EXPECT_FALSE(Data(line_)->word0 & kAccessDataFlagBit);
    EXPECT_EQ(102u, WordIn(second_, line_));

    // A viewport that did not draw the entity, and the overall view, keep their words.
    g_keep = 3;
    g_overall = kViewportWordKeep;
    third_->number = 3;
    second_->number = 4;
    EntityViewportWordsSet(line_);
    second_->number = 2;
    g_keep = 0;
    EXPECT_EQ(7u, Data(line_)->overallValue);
    EXPECT_EQ(104u, WordIn(second_, line_));
    EXPECT_EQ(103u, WordIn(third_, line_));

    EntityViewportWordsClear(line_);
    EXPECT_EQ(0u, Data(line_)->overallValue);
    EXPECT_EQ(0u, WordIn(second_, line_));
    EXPECT_EQ(0u, WordIn(third_, line_));
    // Each word cleared was told to the display once, the overall one from the access data; words already
    // zero tell nothing.
    EXPECT_EQ((std::vector<std::vector<std::uint32_t>>{{1, 7, line_}, {2, 104, line_}, {3, 103, line_}}), g_retired);
    EntityViewportWordsClear(line_);
    EXPECT_EQ(3u, g_retired.size());
}

// Clearing the current entity's words starts at the viewport given and does nothing for a sequence end.
TEST_F(ViewportWordsTest, CurrentEntityClearSkipsSequenceEnds) {
    const ObjectId poly = Polyline({1});
    const ObjectId seqEnd = EntityOwnerMarkerId(poly, kEntityReaderOnEnd);
    for (const ObjectId id : {line_, seqEnd}) {
        ASSERT_EQ(0, EntityLoadById(id));
        EntityViewportWordsSet(id);
        EntityState().AccessRecord.companionWord = 5;
        CurrentEntityViewportWordsClear(third_);
        const bool isSeqEnd = id == seqEnd;
        EXPECT_EQ(102u, WordIn(second_, id));
        EXPECT_EQ(isSeqEnd ? 103u : 0u, WordIn(third_, id));
        EXPECT_EQ(isSeqEnd ? 5u : 0u, EntityState().AccessRecord.companionWord);
    }
    EXPECT_EQ((std::vector<std::vector<std::uint32_t>>{{3, 103, line_}}), g_retired);
}

// A new viewport's file holds a zero word for every order number handed out; closing it drops the file.
TEST_F(ViewportWordsTest, CreateAndClose) {
    const ObjectId later = Line(2);
    Viewport* fourth = TestViewportList::Add(4, 0);
    ASSERT_NE(nullptr, fourth);
    ASSERT_NE(nullptr, fourth->wordFile);
    EXPECT_EQ(0u, WordIn(fourth, later));
    CurrentViewport = fourth;
    ViewportWordsClose();
    EXPECT_EQ(nullptr, fourth->wordFile);
    EXPECT_EQ(0, ViewportWordsCreate());
    EXPECT_NE(nullptr, fourth->wordFile);
}

// The flush updates the entities that still exist, in order, frees every node and empties the list.
TEST_F(ViewportWordsTest, FlushSkipsVanishedEntities) {
    const ObjectId other = Line(2);
    EntityUpdateFromAttributesHook saved = EntityUpdateFromAttributesHookSet(&Update);
    ASSERT_EQ(0, ChangedEntityAdd(line_));
    ASSERT_EQ(0, ChangedEntityAdd(ModelSpaceId()));  // no entity: no access data
    ASSERT_EQ(0, ChangedEntityAdd(other));
    EXPECT_EQ(3, ChangedEntities().count);
    ChangedEntitiesFlush();
    EntityUpdateFromAttributesHookSet(saved);
    EXPECT_EQ((std::vector<ObjectId>{line_, other}), g_updated);
    EXPECT_EQ(nullptr, ChangedEntities().head);
    EXPECT_EQ(nullptr, ChangedEntities().tail);
    EXPECT_EQ(0, ChangedEntities().count);
}

}  // namespace viewport_words_test
}  // namespace drafter
