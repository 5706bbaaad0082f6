// The drawing-state stack and the output callback triple: a push during recording draws on the screen
// only, the pop returns to the writer with the append pair; the end callback's entity bookkeeping.
#include "display/draw_state.h"

#include <gtest/gtest.h>

#include "display/display_list.h"
#include "display/screen_output.h"
#include "display/later_parts.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/layer_colours.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace draw_state_test {

int ChainLength() {
    int n = 0;
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) ++n;
    return n;
}

class DrawStateTest : public testing::Test {
protected:
    void SetUp() override {
        v1_ = TestViewportList::Add(1, 0);
        v2_ = TestViewportList::Add(2, 0);
        ASSERT_TRUE(v1_ && v2_);
        for (Viewport* v = ViewportListHead; v; v = v->next) {
            CurrentViewport = v;
            DisplayListStart();
        }
        CurrentViewport = v1_;
        ViewportChainOnlyCurrent();
        OutputCallbacksWriterInstall();
        // A regeneration leaves extents tracking on; these cases start without it and with nothing open.
        ExtentsTracking = 0;
        DisplayEntityOpen = 0;
        DisplayPendingHeader = kNullObjectId;
    }
    void TearDown() override {
        while (DrawStateDepth > 0) DrawStatePop();
        OutputVector = nullptr;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
        ChainHold = 0;
        DragDrawing = 0;
        DisplayEntityOpen = 0;
        DisplayPendingHeader = kNullObjectId;
        ExtentsTracking = 0;
        CurrentViewport = &OverallPaperView;
        DisplayListFileClose();
        LayerColourTableClear();
    }
    TestViewportList list_;
    Viewport* v1_ = nullptr;
    Viewport* v2_ = nullptr;
};

TEST_F(DrawStateTest, APushDuringRecordingDrawsOnTheScreenAndThePopAppends) {
    RecordingDriver driver;
    DragDrawing = 1;
    ASSERT_EQ(1, ChainLength());
    DrawStatePush();
    EXPECT_EQ(1, DrawStateDepth);
    EXPECT_EQ(0, OutputCallbacksRecording());
    EXPECT_EQ(nullptr, OutputAttr);
    EXPECT_EQ(nullptr, OutputEnd);
    EXPECT_EQ(2, ChainLength()) << "every viewport chained";
    EXPECT_EQ(0, DrawStateDeferredMark()) << "the new level is not deferred";

    // Items are drawn, not recorded.
    OutputVector(kVectorLine, 1, 2, 3, 4);
    EXPECT_EQ(0, v1_->displayList.writePos);
    EXPECT_EQ(1u, driver.Calls().size());

    // A nested push swaps nothing; its pop leaves the screen callbacks.
    DragDrawing = 0;
    DrawStatePush();
    DrawStatePop();
    EXPECT_EQ(&ScreenOutputVector, OutputVector);
    EXPECT_EQ(0, DragDrawing) << "the level's drag-drawing flag comes back";
    EXPECT_EQ(1, DrawStateDepth);

    v1_->flushMarker = v2_->flushMarker = 5;
    v1_->displayList.appendLayer = v2_->displayList.appendLayer = 3;
    CurrentViewport = v2_;
    DrawStatePop();
    EXPECT_EQ(0, DrawStateDepth);
    EXPECT_EQ(1, OutputCallbacksRecording());
    EXPECT_EQ(&DisplayListAppendAttr, OutputAttr);
    EXPECT_EQ(&DisplayListAppendEnd, OutputEnd);
    EXPECT_EQ(2, ChainHold);
    EXPECT_EQ(1, ChainLength()) << "the chain of before the push";
    EXPECT_EQ(v2_, CurrentViewport);
    for (Viewport* v : {v1_, v2_}) {
        EXPECT_EQ(0, v->flushMarker);
        EXPECT_EQ(-1, v->displayList.appendLayer) << "every viewport's append pass is reset";
    }

    // Another push while the append pair is installed swaps again: the vector callback decides.
    DrawStatePush();
    EXPECT_EQ(&ScreenOutputVector, OutputVector);
    DrawStatePop();
    EXPECT_EQ(1, OutputCallbacksRecording());
}

TEST_F(DrawStateTest, APushWithoutRecordingKeepsCallbacksAndChain) {
    OutputVector = nullptr;
    OutputAttr = nullptr;
    DrawStatePush();
    EXPECT_EQ(nullptr, OutputVector);
    EXPECT_EQ(1, ChainLength());
    DrawStatePop();
    EXPECT_EQ(nullptr, OutputVector);
    EXPECT_EQ(nullptr, OutputAttr);
    EXPECT_EQ(0, ChainHold);
    DrawStatePop();  // nothing pushed: nothing happens
    EXPECT_EQ(0, DrawStateDepth);
}

TEST_F(DrawStateTest, TheEndCallbackClosesOnlyAnOpenEntity) {
    // An entity start without an entity to open: nothing is open.
    DisplayListWriteAttr(1, 0, 7, kNullObjectId);
    EXPECT_EQ(0, DisplayEntityOpen);
    DisplayListWriteVector(kVectorLine, 1, 1, 2, 2);
    const int written = v1_->displayList.writePos;
    ASSERT_GT(written, 0);

    // Kinds 0, 3 and 25 with nothing open, and 4 with nothing pending, leave the segment alone.
    for (int kind : {0, 3, 25, 4}) {
        EXPECT_EQ(0, DisplayListEntityBracket(kind)) << kind;
        EXPECT_EQ(written, v1_->displayList.writePos) << kind;
    }
    // A pending header without extents tracking is dropped, not opened.
    DisplayPendingHeader = 77;
    DisplayListEntityBracket(4);
    EXPECT_EQ(kNullObjectId, DisplayPendingHeader);
    EXPECT_EQ(0, DisplayEntityOpen);

    // Kind 1 ends the segment whether or not an entity is open.
    DisplayListEntityBracket(1);
    EXPECT_EQ(0, v1_->displayList.writePos);
    EXPECT_GT(v1_->displayList.listEnd, v1_->displayList.chunkStart);
}

}  // namespace draw_state_test
}  // namespace drafter
