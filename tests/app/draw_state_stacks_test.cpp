// The drawing-state stacks of the application core: the vector output reset and its place in a push, the
// entity-transform pop, the 1032-byte state block and its reset, viewport sets, exit callbacks, the session
// scratch and the small holder.
#include "app/support/draw_state_stacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/fatal_exit.h"
#include "display/display_list.h"
#include "display/entity_draw.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "input/point_input.h"
#include "input/request_loop.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace draw_state_stacks_test {

// What the end callback saw when the reset called it.
struct EndCall {
    int kind;
    std::int16_t linetype;
    std::int16_t colour;
    // Tells whether the callback ran before or after the matrix stack was emptied.
    int matrixDepth;
};
std::vector<EndCall> g_ends;
// Samples the live state at the moment of the call. Looking at it after the reset could not show
// the order of the steps, because by then everything is cleared.
int RecordEnd(int kind) {
    g_ends.push_back({kind, EntityDrawState.inheritedLinetype, EntityDrawState.inheritedColour,
                      EntityMatrixDepth()});
    return 0;
}
int g_resets = 0;
// Takes the place of the installed reset, so a test can count how often a push asks for one. The
// pen is not cleared while it is in place.
void CountReset() {
    ++g_resets;
}

// An identity matrix moved along x, so that m[0][3] alone tells which matrix is current.
Transform34 Shifted(double x) {
    Transform34 t;
    TransformSetIdentity(&t);
    const Point3 p(x, 0, 0);
    SetTransformTranslation(&t, &p);
    return t;
}

// The stacks, the pen and the output callbacks are globals, so each test must leave them at rest
// for the next.
class DrawStateStacksTest : public testing::Test {
protected:
    void SetUp() override {
        DrawStateStacksInstall();
        g_ends.clear();
        g_resets = 0;
    }
    // The pops come first. They bring back saved output callbacks and matrices, and would undo the
    // clearing below if they ran after it.
    void TearDown() override {
        while (DrawStateDepth > 0) DrawStatePop();
        // Pops until the stack answers 0 for empty. Only then does the identity below land on the
        // bottom level.
        while (EntityMatrixPop()) {
        }
        TransformSetIdentity(EntityMatrix());
        EntityDrawState = EntityDrawStateRecord{};
        EntityDrawState.inheritedLinetype = kInheritedLinetypeTop;
        OutputVector = nullptr;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
        VectorOutputHold = 0;
        ChainHold = 0;
        // Also drops a counting reset that a test put in; the next SetUp installs the regular one
        // again.
        DrawStateResetSet(nullptr);
        AppStateBlock empty = {};
        StateBlockRestore(&empty);
        StateBlockSeamsSet(nullptr, nullptr);
    }
};

// ---- Vector output ------------------------------------------------------------------------------------------

TEST_F(DrawStateStacksTest, TheVectorOutputResetClearsThePenThenFlushesThenEmptiesTheStacks) {
    // A reference, so the checks after the reset read the live state. Each field gets a value
    // different from its resting one, or a reset that skipped it would go unnoticed.
    EntityDrawStateRecord& s = EntityDrawState;
    s.inheritedLayer = 4;
    s.inheritedColour = 5;
    s.inheritedLinetype = 7;
    s.inheritedSpace = 1;
    s.overrideFlag = 1;
    s.specialModeA = 1;
    s.specialModeC = 1;
    s.nestingDepth = 2;
    const Transform34 a = Shifted(1);
    const Transform34 b = Shifted(2);
    // Each set pushes the current matrix before replacing it, so two sets give depth 2 with the
    // starting identity at the bottom.
    EntityMatrixSet(&a);
    EntityMatrixSet(&b);
    ASSERT_EQ(2, EntityMatrixDepth());
    OutputEnd = &RecordEnd;

    VectorOutputReset();

    // The flush saw the pen reset already and the stacks not yet flushed.
    ASSERT_EQ(1u, g_ends.size());
    EXPECT_EQ(0, g_ends[0].kind);
    EXPECT_EQ(32766, g_ends[0].linetype);
    EXPECT_EQ(0, g_ends[0].colour);
    // Still 2: the end callback runs while the matrices of the pending output are in place, and
    // the stack is emptied after it.
    EXPECT_EQ(2, g_ends[0].matrixDepth);
    EXPECT_EQ(0, s.inheritedLayer);
    EXPECT_EQ(0, s.inheritedColour);
    EXPECT_EQ(32766, s.inheritedLinetype);
    EXPECT_EQ(0, s.inheritedSpace);
    EXPECT_EQ(0, s.overrideFlag);
    EXPECT_EQ(0, s.specialModeA);
    EXPECT_EQ(0, s.specialModeC);
    EXPECT_EQ(0, s.nestingDepth);
    EXPECT_EQ(0, EntityMatrixDepth());
    // The first pushed state is back: the identity matrix the test started with.
    EXPECT_EQ(0.0, EntityMatrix()->m[0][3]);

    // Without an end callback the reset still resets.
    OutputEnd = nullptr;
    s.inheritedColour = 3;
    VectorOutputReset();
    EXPECT_EQ(0, s.inheritedColour);
    // The count has not moved since the first reset, as there was no callback to call.
    EXPECT_EQ(1u, g_ends.size());
}

TEST_F(DrawStateStacksTest, EntityMatrixPopOnAnEmptyStackAnswersZeroAndKeepsTheState) {
    *EntityMatrix() = Shifted(5);
    // The matrix was written in place without a push, so there is nothing to pop, and the shift of
    // 5 has to survive the attempt.
    EXPECT_EQ(0, EntityMatrixPop());
    EXPECT_EQ(5.0, EntityMatrix()->m[0][3]);
    const Transform34 t = Shifted(9);
    EntityMatrixSet(&t);
    // The set saved the shift of 5 beneath the 9, and this pop brings it back.
    EXPECT_EQ(1, EntityMatrixPop());
    EXPECT_EQ(5.0, EntityMatrix()->m[0][3]);
    EXPECT_EQ(0, EntityMatrixPop());
}

TEST_F(DrawStateStacksTest, NestedPushesDeferOnlyOnceAndResetTheOutputOnlyThen) {
    DrawStateResetSet(&CountReset);
    // Directs the output to the display list writer, so that the first push has something to
    // switch away from.
    OutputCallbacksWriterInstall();
    // Compared relative to this value, so the test does not depend on how deep the chain stack was
    // at the start.
    const std::int16_t chainDepth = ChainDepth;

    DrawStatePush();
    EXPECT_EQ(1, g_resets);
    EXPECT_EQ(&ScreenOutputVector, OutputVector);
    EXPECT_EQ(chainDepth + 1, ChainDepth);
    // The level below the new one is marked deferred and remembers the writer's triple.
    const DrawStateRecord* top = DrawStateTop();
    ASSERT_NE(nullptr, top->previous);
    // The mark sits on the level that was left, not on the new one, because that level holds the
    // callbacks to put back when it becomes the top again.
    EXPECT_EQ(kDrawStateDeferred, top->previous->deferred);
    EXPECT_EQ(&DisplayListWriteVector, top->previous->vector);
    EXPECT_EQ(0, top->deferred);

    DrawStatePush();  // the output goes to the screen already: no second switch, reset or chain push
    EXPECT_EQ(1, g_resets);
    EXPECT_EQ(chainDepth + 1, ChainDepth);
    EXPECT_EQ(2, DrawStateDepth);
    // The middle level is not marked, as no switch took place above it. The first pop below
    // therefore leaves the output on the screen, and only the second, which returns to the marked
    // level, restores the writer and the chain.
    EXPECT_EQ(0, DrawStateTop()->previous->deferred);

    DrawStatePop();
    EXPECT_EQ(&ScreenOutputVector, OutputVector);
    DrawStatePop();
    EXPECT_EQ(1, OutputCallbacksRecording());
    EXPECT_EQ(chainDepth, ChainDepth);
    EXPECT_EQ(0, DrawStateDepth);
    // A bottom record remains at depth 0, so the top can still be read there.
    EXPECT_EQ(nullptr, DrawStateTop()->previous);
}

TEST_F(DrawStateStacksTest, TheHoldFlagKeepsThePenAcrossAPush) {
    OutputCallbacksWriterInstall();
    EntityDrawState.inheritedColour = 6;
    // With the hold set, the push switches the output as usual but the colour 6 survives it.
    VectorOutputHold = 1;
    DrawStatePush();
    EXPECT_EQ(6, EntityDrawState.inheritedColour);
    DrawStatePop();
    // The installed reset (VectorOutputReset) runs without the hold.
    VectorOutputHold = 0;
    // The pop before gave the output back to the writer, so this push switches again and its reset
    // clears the pen.
    DrawStatePush();
    EXPECT_EQ(0, EntityDrawState.inheritedColour);
    EXPECT_EQ(32766, EntityDrawState.inheritedLinetype);
    DrawStatePop();
}

// ---- The state block ----------------------------------------------------------------------------------------

TEST_F(DrawStateStacksTest, TheResetKeepsItsBytesAndInstallsOnlyWhenAsked) {
    EXPECT_EQ(1032u, kStateBlockSize);
    AppStateBlock record;
    // A nonzero pattern, so that bytes the reset leaves alone can be told from those it clears.
    std::memset(record.bytes, 0xAB, sizeof record.bytes);
    StateBlockReset(&record, 0);
    for (std::size_t i = 0; i < kStateBlockSize; ++i) {
        // 31 bytes survive in all: byte 31, the 28 bytes from 36 to 63, and the pair 942 and 943.
        const bool kept = i == 31 || (i >= 36 && i <= 63) || i == 942 || i == 943;
        ASSERT_EQ(kept ? 0xAB : 0, record.bytes[i]) << "byte " << i;
    }
    AppStateBlock block;
    ASSERT_EQ(0, StateBlockSave(&block));
    EXPECT_EQ(0, block.bytes[40]);  // install 0: the state block is untouched

    // The record goes into the state block with its kept bytes still at 0xAB, so the comparison
    // covers those as well as the cleared ones.
    StateBlockReset(&record, 1);
    ASSERT_EQ(0, StateBlockSave(&block));
    EXPECT_EQ(0, std::memcmp(block.bytes, record.bytes, kStateBlockSize));
    StateBlockReset(nullptr, 1);  // nothing happens
}

TEST_F(DrawStateStacksTest, TheStateBlockWordIsTheWordAtByte652OfTheCoresBlock) {
    AppStateBlock block = {};
    // Four different bytes, so a word read from a shifted offset would not match.
    const std::int32_t word = 0x12345678;
    // Copied bytewise, since a position inside a byte array need not be aligned for a 32-bit
    // access.
    std::memcpy(block.bytes + 652, &word, sizeof word);
    block.bytes[1031] = 0x5A;  // the last byte of the grown block goes out and comes back
    StateBlockRestore(&block);
    EXPECT_EQ(word, StateBlockWord());
    AppStateBlock copy;
    ASSERT_EQ(0, StateBlockSave(&copy));
    EXPECT_EQ(0x5A, copy.bytes[1031]);
    // The landed fields read through the same block.
    SettingsRecordSetShort(77);
    EXPECT_EQ(word, StateBlockWord());
    ASSERT_EQ(0, StateBlockSave(&copy));
    // Read back from a saved copy, which shows that the setter wrote into the same block at
    // kStateBlockFlag and not into a variable of its own.
    std::int16_t flag = 0;
    std::memcpy(&flag, copy.bytes + kStateBlockFlag, sizeof flag);
    EXPECT_EQ(77, flag);
}

// ---- Viewport sets ------------------------------------------------------------------------------------------

class ViewportSetsTest : public DrawStateStacksTest {
protected:
    void SetUp() override {
        DrawStateStacksTest::SetUp();
        a_ = TestViewportList::Add(1, 0);
        b_ = TestViewportList::Add(2, 0);
        c_ = TestViewportList::Add(3, 0);
        // A failed ASSERT in SetUp makes gtest skip the test body, so the tests can use the three
        // pointers unchecked.
        ASSERT_TRUE(a_ && b_ && c_);
    }
    void TearDown() override {
        // The sets hold viewport pointers, so they go while the viewports still exist; list_ is
        // destroyed with the fixture, after TearDown.
        ViewportSetsFree();
        DrawStateStacksTest::TearDown();
    }
    TestViewportList list_;
    Viewport* a_ = nullptr;
    Viewport* b_ = nullptr;
    Viewport* c_ = nullptr;
};

TEST_F(ViewportSetsTest, SetsAreInternedWhateverTheOrderTheirMembersCameIn) {
    // A set grows from null, the empty set, by one member per call. Equal sets share one node, so
    // comparing pointers is enough to compare sets.
    ViewportSetNode* const ab = ViewportSetFindOrAdd(ViewportSetFindOrAdd(nullptr, a_), b_);
    ASSERT_NE(nullptr, ab);
    EXPECT_EQ(2, ab->count);
    EXPECT_EQ(ab, ViewportSetFindOrAdd(ViewportSetFindOrAdd(nullptr, a_), b_));  // same arguments, same set
    EXPECT_EQ(ab, ViewportSetFindOrAdd(ViewportSetFindOrAdd(nullptr, b_), a_));  // other order, same set
    EXPECT_EQ(ab, ViewportSetFindOrAdd(ab, a_));                                  // a member already
    const int count = ViewportSetCount();
    // Adding c_ yields another node and leaves ab as it was, which the membership checks below
    // confirm.
    ViewportSetNode* const abc = ViewportSetFindOrAdd(ab, c_);
    EXPECT_EQ(abc, ViewportSetFindOrAdd(ViewportSetFindOrAdd(ViewportSetFindOrAdd(nullptr, c_), b_), a_));
    EXPECT_EQ(1, PtrInCountedArray(abc, c_));
    EXPECT_EQ(0, PtrInCountedArray(ab, c_));
    EXPECT_EQ(0, PtrInCountedArray(nullptr, a_));
    // Only "more than before" is checked: building the same set in the order c, b, a can add
    // smaller sets on the way.
    EXPECT_LT(count, ViewportSetCount());

    // Sets live until the drawing closes: the scratch resets leave them.
    const int before = ViewportSetCount();
    SessionScratchReset(0);
    SessionScratchReset(1);
    EXPECT_EQ(before, ViewportSetCount());
    EXPECT_EQ(ab, ViewportSetFindOrAdd(ViewportSetFindOrAdd(nullptr, b_), a_));
    // The nodes are gone from here on, so ab and abc must not be used any more.
    ViewportSetsFree();
    EXPECT_EQ(0, ViewportSetCount());
}

TEST_F(ViewportSetsTest, ChainingAllOnAPushedLevelComesBackWithThePop) {
    // Starts from a chain that holds only b_, so that both the head and the links differ from the
    // full chain a, b, c.
    CurrentViewport = b_;
    ViewportChainOnlyCurrent();
    ViewportsChainAllPushed();
    EXPECT_EQ(a_, ActiveChainHead);
    EXPECT_EQ(b_, a_->chainNext);
    EXPECT_EQ(c_, b_->chainNext);
    EXPECT_EQ(nullptr, SecondaryChainHead);
    DisplayListHeadsPop();
    EXPECT_EQ(b_, ActiveChainHead);
    // The link is stored in the viewport itself. The pop must therefore rebuild the links too:
    // with the head alone restored, b_ would still lead to c_.
    EXPECT_EQ(nullptr, b_->chainNext);
}

// ---- Exit callbacks, scratch, holders -----------------------------------------------------------------------

std::vector<int> g_calls;
// Starts at 0, so the -1 seen later also proves that the release was called.
int g_slotRelease = 0;
void First() {
    g_calls.push_back(1);
    // Removes itself as a callback is expected to, while the run is still going on.
    ExitCallbackRemove(&First);
}
void Second() {
    g_calls.push_back(2);
    ExitCallbackRemove(&Second);
}
void Stubborn() {  // never removes itself
    g_calls.push_back(3);
}
void SlotsRelease(int slot) {
    g_slotRelease = slot;
}

TEST_F(DrawStateStacksTest, ExitCallbacksRunLastFirstUntilNoneIsLeftThenTheSlotsGo) {
    g_calls.clear();
    g_slotRelease = 0;
    FatalSideCleanups sides{};
    sides.slotsRelease = &SlotsRelease;
    // The former table comes back from the call and is put in again at the end of the test.
    const FatalSideCleanups held = FatalSideCleanupsSet(sides);
    ASSERT_EQ(0, ExitCallbackPush(&First));
    ASSERT_EQ(0, ExitCallbackPush(&Stubborn));
    ASSERT_EQ(0, ExitCallbackPush(&Second));
    ExitCallbacksRun();
    // Last pushed runs first: Second, Stubborn, First. Stubborn appears once although it stays
    // registered, so the run itself has to drop a callback that does not remove itself, or it
    // would not end.
    EXPECT_EQ((std::vector<int>{2, 3, 1}), g_calls);
    EXPECT_EQ(-1, g_slotRelease);
    g_calls.clear();
    ExitCallbacksRun();
    EXPECT_TRUE(g_calls.empty());
    // -1 means not registered.
    EXPECT_EQ(-1, ExitCallbackRemove(&First));
    FatalSideCleanupsSet(held);
}

TEST_F(DrawStateStacksTest, TheScratchResetFreesTheTableAndTheFullOneRunsTheExitCallbacksAndThePendingRequest) {
    // The count before the allocation. Finding it again after the reset proves that the scratch
    // block was freed.
    const std::ptrdiff_t blocks = PoolCount(DefaultPoolInit());
    void* scratch = MemAlloc(64);
    ASSERT_NE(nullptr, scratch);
    // Registers the address of the variable, not the block, which is what allows the reset to free
    // the block and set the variable to null.
    ASSERT_EQ(0, SessionScratchAdd(&scratch));
    ASSERT_EQ(0, SessionScratchAdd(&scratch));  // once only
    g_calls.clear();
    ASSERT_EQ(0, ExitCallbackPush(&First));
    // A pending request with flags other than the default, so that the full reset has something to
    // clear.
    RequestLoopStateGet().pendingFlags = 0x8;
    std::strcpy(RequestLoopStateGet().pendingKeywords, "Yes No");
    EntityDrawState.inheritedColour = 4;

    SessionScratchReset(0);
    EXPECT_EQ(nullptr, scratch);
    EXPECT_EQ(blocks, PoolCount(DefaultPoolInit()));
    // The pen is reset in the partial case as well.
    EXPECT_EQ(0, EntityDrawState.inheritedColour);
    EXPECT_TRUE(g_calls.empty());  // not a full reset: the callbacks stay
    EXPECT_STREQ("Yes No", RequestLoopStateGet().pendingKeywords);

    SessionScratchReset(1);
    EXPECT_EQ((std::vector<int>{1}), g_calls);
    EXPECT_STREQ("", RequestLoopStateGet().pendingKeywords);
    EXPECT_EQ(kPendingFlagsDefault, RequestLoopStateGet().pendingFlags);
    // The registration outlives both resets and has to be taken back here, because scratch is a
    // local variable whose address is dead once the test returns. The second removal fails, which
    // shows that adding it twice made only one entry.
    EXPECT_EQ(0, SessionScratchRemove(&scratch));
    EXPECT_EQ(-1, SessionScratchRemove(&scratch));
    RequestLoopReset();
}

TEST_F(DrawStateStacksTest, TheSmallHolderResetClearsAllThreeFields) {
    const std::ptrdiff_t blocks = PoolCount(DefaultPoolInit());
    // The block comes from the pool, so the reset must free it before it clears the pointer; the
    // block count below would show a leak.
    SmallHolder holder{5, 3, MemAlloc(32)};
    SmallHolderReset(&holder);
    EXPECT_EQ(0, holder.word);
    EXPECT_EQ(0, holder.count);
    EXPECT_EQ(nullptr, holder.block);
    EXPECT_EQ(blocks, PoolCount(DefaultPoolInit()));
    SmallHolderReset(&holder);  // again: nothing to free
    SmallHolderReset(nullptr);
}

TEST_F(DrawStateStacksTest, CallbackInvokeWithoutADragAnswersCancel) {
    // No drag has been started, so the call has nothing to run and must answer at once.
    DragPointBlock block{};
    EXPECT_EQ(kInputCancel, CallbackInvoke(&block));
}

}  // namespace draw_state_stacks_test
}  // namespace drafter
