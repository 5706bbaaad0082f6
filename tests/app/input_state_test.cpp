// The input state's save and restore against the input layer's real state: what a light save touches, how a
// full save moves the texts into the record and its restore frees the nested ones and gives the saved ones
// back, the light second restore, and the marks of the request flags record.
#include "app/support/input_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "display/draw_state.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "input/input_services.h"
#include "input/request_loop.h"

namespace drafter {
namespace input_state_test {

class InputStateTest : public testing::Test {
protected:
    void SetUp() override {
        InputStateReset();
        PointInputReset();
        RequestLoopReset();
        *InputSpaceSettings() = SpaceSettingsRecord{};
        blocksBefore_ = PoolCount(DefaultPoolInit());
    }
    void TearDown() override {
        PointInputReset();
        InputStateReset();
        RequestLoopReset();
        *InputSpaceSettings() = SpaceSettingsRecord{};
        while (DrawStateDepth > 0) DrawStatePop();
        EXPECT_EQ(blocksBefore_, PoolCount(DefaultPoolInit())) << "pool blocks leaked";
    }

    // An outer command in the middle of its input: a line, a cancel, a derivation, a nesting level, a prompt.
    static InputDerivation* OuterInput() {
        InputState& input = InputStateGet();
        std::strcpy(input.line, "OUTER LINE");
        input.terminator = kCancelChar;
        input.inputPending = 1;
        input.promptShown = 1;
        input.dialogInputMode = 2;
        PointInputState& point = PointInputStateGet();
        point.level = 1;
        point.levels[1].mask = kMaskOnlyX;
        point.stateWord = kInputStateValueTaken;
        point.lastPointDerivation = InputDerivationNewNumber(7.0);
        InputLastPointSet(Point3(1, 2, 3));
        RequestLoopStateGet().pendingFlags = kPendingFlagsDefault | kInputKeywords;
        std::strcpy(RequestLoopStateGet().pendingKeywords, "Close Undo");
        return point.lastPointDerivation;
    }

    std::ptrdiff_t blocksBefore_ = 0;
};

TEST_F(InputStateTest, ALightSaveAndRestoreTouchOnlyThePendingWordAndTheFlagsRecord) {
    InputDerivation* const derivation = OuterInput();
    const int depth = DrawStateDepth;
    InputStateRecord record{};
    InputRequestFlags flags{};
    int out = 5;
    InputStateSave(kInputSaveLight, &record, &flags, &out);

    EXPECT_EQ(0, InputStateGet().inputPending);
    EXPECT_EQ(1, record.pendingRequest);
    EXPECT_EQ(kInputSaveLight, record.kind);
    EXPECT_EQ(0, out);
    EXPECT_EQ(kRequestFlagsSaved | kPendingFlagsDefault | kInputKeywords, flags.flags);
    EXPECT_EQ(1, flags.count);
    // Nothing else moved.
    EXPECT_STREQ("OUTER LINE", InputStateGet().line);
    EXPECT_EQ(1, InputWasCancelled());
    EXPECT_EQ(derivation, PointInputStateGet().lastPointDerivation);
    EXPECT_EQ(1, PointInputStateGet().level);
    EXPECT_EQ(depth, DrawStateDepth);

    InputStateRestore(&record);
    EXPECT_EQ(1, InputStateGet().inputPending);
    EXPECT_STREQ("OUTER LINE", InputStateGet().line);
    EXPECT_EQ(derivation, PointInputStateGet().lastPointDerivation);
    EXPECT_EQ(2, InputStateGet().dialogInputMode);
    // A light restore leaves the request state alone.
    EXPECT_STREQ("Close Undo", RequestLoopStateGet().pendingKeywords);
    EXPECT_EQ(kPendingFlagsDefault | kInputKeywords, RequestLoopStateGet().pendingFlags);
    EXPECT_EQ(depth, DrawStateDepth);
}

TEST_F(InputStateTest, AFullSaveTakesTheTextsAndItsRestoreFreesTheNestedOnesAndGivesTheSavedBack) {
    InputDerivation* const outer = OuterInput();
    const int depth = DrawStateDepth;
    InputStateRecord record{};
    InputRequestFlags flags{};
    InputStateSave(kInputSaveFull, &record, &flags, nullptr);

    // The nested input starts afresh: no texts, no cancel, level 0, the drawing state pushed.
    InputState& input = InputStateGet();
    PointInputState& point = PointInputStateGet();
    EXPECT_STREQ("", input.line);
    EXPECT_EQ(nullptr, point.lastPointDerivation);
    EXPECT_EQ(' ', input.terminator);
    EXPECT_EQ(0, InputWasCancelled());
    EXPECT_EQ(0, point.level);
    EXPECT_EQ(0, point.levels[1].mask);
    EXPECT_EQ(0, input.promptShown);
    EXPECT_EQ(0, input.inputPending);
    EXPECT_EQ(depth + 1, DrawStateDepth);
    EXPECT_STREQ("OUTER LINE", record.line);
    EXPECT_EQ(10, record.lineLength);
    EXPECT_EQ(outer, record.derivation);

    // The nested request reads a line, snaps a point, sets options and is cancelled.
    std::strcpy(input.line, "NESTED");
    input.terminator = kCancelChar;
    point.lastPointDerivation = InputDerivationNewNumber(9.0);
    point.level = 2;
    InputLastPointSet(Point3(7, 8, 9));
    input.dialogInputMode = 0;
    RequestLoopStateGet().pendingDialogMode = 1;

    InputStateRestore(&record);
    EXPECT_EQ(kInputSaveLight, record.kind);
    EXPECT_STREQ("OUTER LINE", input.line);
    EXPECT_EQ(outer, point.lastPointDerivation);  // the nested one was freed (the pool count says so)
    EXPECT_EQ(nullptr, record.derivation);
    EXPECT_EQ(1, point.level);
    EXPECT_EQ(kMaskOnlyX, point.levels[1].mask);
    EXPECT_EQ(kInputStateValueTaken, point.stateWord);
    EXPECT_EQ(1, input.promptShown);
    EXPECT_EQ(2, input.dialogInputMode);
    EXPECT_EQ(1, input.inputPending);
    EXPECT_EQ(1, InputWasCancelled());  // the outer input's own cancel
    const Point3 last = InputLastPoint();
    EXPECT_EQ(1.0, last.x);
    EXPECT_EQ(3.0, last.z);
    EXPECT_EQ(depth, DrawStateDepth);
    // The request state is back to its start.
    EXPECT_STREQ("", RequestLoopStateGet().pendingKeywords);
    EXPECT_EQ(kPendingFlagsDefault, RequestLoopStateGet().pendingFlags);
    EXPECT_EQ(0, RequestLoopStateGet().pendingDialogMode);

    // A second restore is light: only the pending word, nothing freed or popped again.
    std::strcpy(input.line, "LATER");
    input.inputPending = 0;
    record.pendingRequest = 1;
    InputStateRestore(&record);
    EXPECT_STREQ("LATER", input.line);
    EXPECT_EQ(outer, point.lastPointDerivation);
    EXPECT_EQ(1, input.inputPending);
    EXPECT_EQ(depth, DrawStateDepth);
}

TEST_F(InputStateTest, EverySaveMarksTheRequestFlagsRecord) {
    RequestLoopStateGet().pendingFlags = 0x4004;
    struct Case {
        InputRequestFlags before;
        InputRequestFlags after;
    };
    const Case cases[] = {
        {{0, 0}, {0x80004004u, 1}},            // first save: the layer's flags, marked, count 1
        {{0x10, 6}, {0x80004004u, 1}},         // not yet marked: taken afresh
        {{0x80000010u, 2}, {0x80000010u, 3}},  // marked already: bit 31 kept, the count ORed
        {{0x80000010u, 1}, {0x80000010u, 1}},
    };
    for (const Case& c : cases) {
        for (const int kind : {kInputSaveLight, kInputSaveFull}) {
            InputRequestFlags flags = c.before;
            InputStateRecord record{};
            InputStateSave(kind, &record, &flags, nullptr);
            InputStateRestore(&record);
            EXPECT_EQ(c.after.flags, flags.flags) << std::hex << c.before.flags << " kind " << kind;
            EXPECT_EQ(c.after.count, flags.count) << std::hex << c.before.flags << " kind " << kind;
        }
    }
    // Two saves into one record: the second keeps the mark.
    InputRequestFlags flags{};
    InputStateRecord outer{};
    InputStateRecord inner{};
    InputStateSave(kInputSaveFull, &outer, &flags, nullptr);
    InputStateSave(kInputSaveLight, &inner, &flags, nullptr);
    InputStateRestore(&inner);
    InputStateRestore(&outer);
    EXPECT_EQ(0x80004004u, flags.flags);
    EXPECT_EQ(1, flags.count);
}

TEST_F(InputStateTest, ThePendingWordMovesIntoTheRecordAndBack) {
    InputStateGet().inputPending = 1;
    InputStateRecord record{};
    PendingRequestTake(&record);
    EXPECT_EQ(1, record.pendingRequest);
    EXPECT_EQ(0, InputStateGet().inputPending);
    PendingRequestPut(&record);
    EXPECT_EQ(1, InputStateGet().inputPending);
}

}  // namespace input_state_test
}  // namespace drafter
