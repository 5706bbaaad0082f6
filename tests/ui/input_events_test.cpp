// Input events and user break: posted sequences against the reader's results, the queue's restart, the
// wait and its resize countdown, the break poll on a fake clock, the drawing view's keys and the pumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/console_output.h"
#include "tests/ui/input_world.h"

namespace drafter {
namespace input_events_test {

using input_events::CheckUserBreak;
using input_events::DisplayQueueSync;
using input_events::DrawingViewOnChar;
using input_events::DrawingViewOnKeyDown;
using input_events::InputEventPost;
using input_events::InputEventRead;
using input_events::InputEventWait;
using input_events::KeyModifiersSet;
using input_events::MessagePumpNow;
using input_events::PendingBreakKey;
using input_events::ProgressShow;
using input_events::PumpPendingEvents;
using input_events::SecondViewOnChar;
using input_events::SecondViewOnKeyDown;
using input_events::UserBreakKeyPoll;
using input_events::UserBreakPoll;

constexpr int kAny = -99999;  // a coordinate the case does not check

// The arguments of one InputEventPost call, in its order. What x and y hold depends on the code: a
// view point for 512 to 520, a button number in x for 1029, a type and a button for 1031, and the
// digitizer's own point for 1032.
struct Post {
    int code, keyState, x, y;
};
// What one read must leave in the request. Kind and state are compared on every read, x and y only
// where they differ from kAny. On a button read (state 4) x is the button number, not a
// coordinate.
struct Result {
    int kind, state, x, y;
};
// One row of the reader's table. All posts are queued before the first read, and reads may
// outnumber posts: a single 516 gives a button read and then a point read, and a last read on the
// drained queue shows what is left behind.
struct ReadCase {
    const char* name;
    std::uint16_t accept;
    std::vector<Post> posts;
    std::vector<Result> reads;  // one read each, in order
};

// A copy of one queued key for comparing. For a key-down, value packs the repeat count in the low
// 16 bits and the key flags above them.
struct KeyEntry {
    int code;
    std::int32_t value;
};

class InputEventsTest : public InputWorld {
protected:
    // Copies the entries between the read and write indices without moving either, so looking at
    // the queue doesn't consume it. Equal indices give an empty list.
    static std::vector<KeyEntry> QueuedKeys() {
        std::vector<KeyEntry> keys;
        for (int i = Block().keyRead; i < Block().keyWrite; ++i) keys.push_back({Block().keys[i].code, Block().keys[i].value});
        return keys;
    }
};

// ---- Reading ------------------------------------------------------------------------------------------------

// The view's largest pixel row is 599: a posted y of 40 is stored as 559; the digitizer pair as posted.
TEST_F(InputEventsTest, PostedSequencesGiveTheReadersResults) {
    // Mouse rows are flipped on posting, so the expected y is 599 minus the posted one: 40 gives
    // 559 and 3 gives 596. Kind 2 is the mouse, 1 the digitizer and 0 nothing. The last kind
    // outlives the record that set it, so a drained queue after a move reads {2, 0}, while one
    // that never held anything reads {0, 0}.
    const ReadCase cases[] = {
        {"a move then a pick: the pick with its point", kAcceptMouse,
         {{512, 0, 10, 20}, {513, 0, 30, 40}}, {{2, 3, 30, 559}}},
        {"three moves coalesce into the last", kAcceptMouse,
         {{512, 0, 1, 1}, {512, 0, 2, 2}, {512, 0, 3, 3}}, {{2, 2, 3, 596}, {2, 0, kAny, kAny}}},
        {"second button: button 0, then its point", kAcceptMouse,
         {{516, 0, 50, 60}}, {{2, 4, 0, kAny}, {2, 5, 50, 539}, {2, 0, kAny, kAny}}},
        {"third button: button 1, then its point", kAcceptMouse,
         {{519, 0, 70, 80}}, {{2, 4, 1, kAny}, {2, 5, 70, 519}}},
        {"digitizer type 5 button 7: button, then the digitizer point", kAcceptDigitizer,
         {{1031, 0, 5, 7}, {1032, 0, 200, 300}}, {{1, 4, 7, kAny}, {1, 5, 200, 300}}},
        {"digitizer type 3 is a pick at the digitizer point", kAcceptDigitizer,
         {{1031, 0, 3, 0}, {1032, 0, 5, 6}}, {{1, 3, 5, 6}}},
        {"digitizer type 2 is a move", kAcceptDigitizer,
         {{1031, 0, 2, 0}, {1032, 0, 8, 9}}, {{1, 2, 8, 9}}},
        {"digitizer of another type is skipped", kAcceptDigitizer,
         {{1031, 0, 9, 0}, {1032, 0, 8, 9}, {513, 0, 1, 1}}, {{2, 3, 1, 598}}},
        {"a pick release without the release bit is skipped", kAcceptMouse,
         {{514, 0, 5, 5}}, {{0, 0, kAny, kAny}}},
        {"a pick release with the release bit", kAcceptMouse | kAcceptReleases,
         {{514, 0, 5, 5}}, {{2, 7, 5, 594}}},
        {"a second-button release sets the marker, not the last kind", kAcceptMouse | kAcceptReleases,
         {{517, 0, 5, 5}}, {{2, 8, 5, 594}, {0, 0, kAny, kAny}}},
        {"double clicks and the third button's release are skipped", kAcceptMouse,
         {{515, 0, 1, 1}, {518, 0, 1, 1}, {520, 0, 1, 1}, {513, 0, 2, 2}}, {{2, 3, 2, 597}}},
        {"a wake-up", kAcceptMouse, {{1030, 0, 0, 0}}, {{2, 6, kAny, kAny}}},
        {"a button pick has no follow-up point", kAcceptMouse,
         {{1029, 0, 120, 0}}, {{2, 4, 120, kAny}, {2, 0, kAny, kAny}}},
        {"an empty queue gives nothing", kAcceptMouse, {}, {{0, 0, kAny, kAny}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader remembers the last kind from one read to the next, so without this reset a
        // case expecting kind 0 would see the 2 or 1 of the case before it.
        InputEventStateReset();
        Block().eventRead = Block().eventWrite = 0;
        for (const Post& p : c.posts) InputEventPost(p.code, p.keyState, p.x, p.y);
        // One request serves all reads of a case, with its mask set once. The fields of the
        // previous read are still in it, so each expectation also shows that the reader overwrote
        // them.
        PointerInputRequest request{};
        request.acceptMask = c.accept;
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            SCOPED_TRACE("read " + std::to_string(i));
            InputEventRead(&request);
            const Result& r = c.reads[i];
            EXPECT_EQ(r.kind, request.kind);
            EXPECT_EQ(r.state, request.state);
            if (r.x != kAny) {
                EXPECT_EQ(r.x, request.x);
            }
            if (r.y != kAny) {
                EXPECT_EQ(r.y, request.y);
            }
            // Only the second button's release is checked for the marker. The read after it gives
            // kind 0, which shows that this release left the remembered kind alone.
            if (r.state == kStateSecondReleased) {
                EXPECT_EQ(1, request.releaseMarker);
            }
        }
    }
}

TEST_F(InputEventsTest, RefreshAndEmbeddedItemRecordsGoToTheirHandlers) {
    // The counters are static because the lambdas that write them capture nothing. A static is
    // initialised once per process, so the next line zeroes them again in case the test is
    // repeated in the same run.
    static int refreshBits = 0, repaints = 0;
    refreshBits = repaints = 0;
    Services().refreshRequest = [](int bits) { refreshBits = bits; };
    Services().embeddedFramesRepaint = [] { ++repaints; };
    // A refresh record is handed over and reading goes on to the pick; a 1042 stops reading, and the pick
    // behind it waits for the next read.
    InputEventPost(15, 0, 7, 0);
    // Shift and Control travel with the record in its key state, and the reader turns them into
    // the request's modifiers. The later pick is posted with no keys, so its read must bring the
    // modifiers back to 0.
    InputEventPost(513, kKeyStateShift | kKeyStateControl, 1, 1);
    InputEventPost(1042, 0, 0, 0);
    InputEventPost(513, 0, 2, 2);
    // The mask stays zero, and both picks are still delivered: the reader itself does not hold
    // picks back for want of an accept bit.
    PointerInputRequest request{};
    InputEventRead(&request);
    EXPECT_EQ(7, refreshBits);
    EXPECT_EQ(kStatePick, request.state);
    EXPECT_EQ(kModifierShift | kModifierControl, request.modifiers);
    // This read ends on the 1042 record with no state, although a pick is already queued behind
    // it. A caller can't take kStateNone to mean that the queue is empty.
    InputEventRead(&request);
    EXPECT_EQ(1, repaints);
    EXPECT_EQ(kStateNone, request.state);
    InputEventRead(&request);
    EXPECT_EQ(kStatePick, request.state);
    EXPECT_EQ(2, request.x);
    EXPECT_EQ(0u, request.modifiers);
}

// ---- Posting ------------------------------------------------------------------------------------------------

TEST_F(InputEventsTest, PostingAtSlot98RestartsTheQueueAndDropsUnreadRecords) {
    // Fills slots 0 to 97, which leaves the write index at 98, the value at which the next post
    // restarts the queue.
    for (int i = 0; i < 98; ++i) InputEventPost(512, 0, i, 0);
    EXPECT_EQ(98, Block().eventWrite);
    // With the read index at 40, the 58 records in slots 40 to 97 are still unread. The next post
    // gives them up: it goes into slot 0, the indices become 0 and 1, and the next read returns it
    // at once.
    Block().eventRead = 40;  // some were read
    InputEventPost(513, 0, 555, 0);
    EXPECT_EQ(0, Block().eventRead);
    EXPECT_EQ(1, Block().eventWrite);
    EXPECT_EQ(513, Block().events[0].code);
    EXPECT_EQ(555, Block().events[0].x);
    PointerInputRequest request{};
    InputEventRead(&request);
    EXPECT_EQ(kStatePick, request.state);
    EXPECT_EQ(555, request.x);
}

TEST_F(InputEventsTest, PostingIsRefusedWhileNotReadyOrWhileTheWaitWordIsAboveOne) {
    // A post needs the ready flag and a wait word of 0 or 1. An accepted post leaves the word at
    // 0, which is how it ends a wait; a refused one changes neither the queue nor the word, so 4
    // stays 4 and, with the engine not ready, 1 stays 1.
    const struct {
        const char* name;
        std::uint32_t windowFlags;
        std::uint16_t waitWord;
        int queued;
        std::uint16_t waitAfter;
    } cases[] = {
        {"ready, not waiting", kWindowEngineReady, 0, 1, 0},
        {"ready, waiting: the post ends the wait", kWindowEngineReady, 1, 1, 0},
        {"posting refused (the fatal report's 4)", kWindowEngineReady, 4, 0, 4},
        {"posting refused (2)", kWindowEngineReady, 2, 0, 2},
        {"engine not ready", 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both indices start at 0, so the write index afterwards is the number of records the post
        // queued, 1 or 0.
        Block().eventRead = Block().eventWrite = 0;
        WindowSideFlags() = c.windowFlags;
        Block().waitWord = c.waitWord;
        InputEventPost(513, 0, 1, 1);
        EXPECT_EQ(c.queued, Block().eventWrite);
        EXPECT_EQ(c.waitAfter, Block().waitWord);
    }
}

// The frame layer's posting goes into the block once the window host's layer is installed.
TEST_F(InputEventsTest, TheFrameLayersPostsReachTheBlockThroughItsHook) {
    const InputEventPostHook old = InputEventPostHookSet([](int code, std::int32_t keyState, std::int32_t x,
                                                            std::int32_t y) { InputEventPost(code, keyState, x, y); });
    // The navigation bit is set beforehand so that the mouse message can be seen to clear it,
    // which the last check does.
    FrameViewStateGet().inputFlags = 0x1 | kPointerNavigationKey;  // mouse input wanted, a navigation key seen
    const int oldState = FrameViewStateGet().statusState;
    FrameViewStateGet().statusState = 1;
    ViewMouseMessage(513, 0, 10, 100);
    // The hook and the status state go back before the ASSERT below, since a failed ASSERT leaves
    // the function at once and would carry them into the next test. The posted row 100 is stored
    // as 599 - 100 = 499.
    InputEventPostHookSet(old);
    FrameViewStateGet().statusState = oldState;
    ASSERT_EQ(1, Block().eventWrite);
    EXPECT_EQ(499, Block().events[0].y);
    EXPECT_EQ(0, FrameViewStateGet().inputFlags & static_cast<int>(kPointerNavigationKey));
}

// ---- The wait ----------------------------------------------------------------------------------------------

TEST_F(InputEventsTest, AWaitTakesWhatTheWindowSidePostsInsideThePump) {
    // The queue is empty when the wait starts, so the pick can only come from inside the pump. The
    // callback gets the pump's number, counted from 1, and posts on the first. Row 22 comes back
    // as 599 - 22 = 577.
    host_.onPump = [](int pump) {
        if (pump == 1) InputEventPost(513, 0, 11, 22);
    };
    PointerInputRequest request{};
    request.acceptMask = kAcceptMouse;
    EXPECT_EQ(0, InputEventWait(&request));
    EXPECT_EQ(kResultMouse, request.kind);
    EXPECT_EQ(kStatePick, request.state);
    EXPECT_EQ(11, request.x);
    EXPECT_EQ(577, request.y);
    // The wait word was 1 inside the pump, and the post set it back to 0.
    ASSERT_FALSE(host_.waitWords.empty());
    EXPECT_EQ(1, host_.waitWords[0]);
    EXPECT_EQ(0, Block().waitWord);
    EXPECT_EQ(kEngineReading, Block().engineState);
}

// With kAcceptNoWait the wait still pumps once, so pending window messages are handled, but it
// never raises the wait word to 1. Finding nothing, it returns 0 with kResultNone, so callers must
// look at the kind and not at the return value.
TEST_F(InputEventsTest, ANoWaitRequestPumpsOnceWithTheWaitWordAtZero) {
    PointerInputRequest request{};
    request.acceptMask = kAcceptMouse | kAcceptNoWait;
    EXPECT_EQ(0, InputEventWait(&request));
    EXPECT_EQ(kResultNone, request.kind);
    EXPECT_EQ(1, host_.pumps);
    EXPECT_EQ(std::vector<int>{0}, host_.waitWords);
}

TEST_F(InputEventsTest, ACommandButtonIsTakenByAnyRequestAndOthersOnlyByTheirKind) {
    const struct {
        int button;
        int taken;
    } cases[] = {{120, 1}, {101, 1}, {100, 0}, {5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        InputEventStateReset();
        Block().eventRead = Block().eventWrite = 0;
        InputEventPost(1029, 0, c.button, 0);
        PointerInputRequest request{};
        // The mask leaves the mouse out, so only a command button can get through. The no-wait bit
        // lets the refused buttons return with kResultNone instead of waiting for more input.
        request.acceptMask = kAcceptCharacters | kAcceptNoWait;
        InputEventWait(&request);
        EXPECT_EQ(c.taken ? kResultMouse : kResultNone, request.kind);
        if (c.taken) {
            EXPECT_EQ(c.button, request.x);
        }
    }
}

TEST_F(InputEventsTest, ATypedCharacterIsDeliveredByTheWait) {
    // The character is typed through the view's handler during the pump, so it takes the whole
    // path: view, key queue, then the wait, which returns it in character rather than in x.
    host_.onPump = [](int pump) {
        if (pump == 1) DrawingViewOnChar('L', 1, 0);
    };
    PointerInputRequest request{};
    request.acceptMask = kAcceptMouse | kAcceptCharacters;
    InputEventWait(&request);
    EXPECT_EQ(kResultCharacter, request.kind);
    EXPECT_EQ('L', request.character);
}

// A taken move is given once more to the next wait that finds nothing; the third finds nothing.
TEST_F(InputEventsTest, TheLastMoveIsDeliveredOnceMore) {
    InputEventPost(512, 0, 5, 9);
    PointerInputRequest request{};
    request.acceptMask = kAcceptMouse | kAcceptNoWait;
    InputEventWait(&request);
    EXPECT_EQ(kStateMoved, request.state);
    // A fresh request for each wait, so a repeated move can only come from what the input layer
    // kept, not from fields left in the caller's request. The first repeat uses it up, and the
    // third wait reports nothing.
    PointerInputRequest again{};
    again.acceptMask = kAcceptMouse | kAcceptNoWait;
    InputEventWait(&again);
    EXPECT_EQ(kResultMouse, again.kind);
    EXPECT_EQ(kStateMoved, again.state);
    EXPECT_EQ(5, again.x);
    PointerInputRequest third{};
    third.acceptMask = kAcceptMouse | kAcceptNoWait;
    InputEventWait(&third);
    EXPECT_EQ(kResultNone, third.kind);
}

TEST_F(InputEventsTest, AWaitRestartsBothQueuesBeforeItPumpsAndStopsWhenShuttingDown) {
    // The mask below has no character bit, so this key is left unread. Both queues hold something
    // when the wait begins, and both write indices must be 0 by the time the pump runs.
    DisplayQueueAddPair('x', 1);
    InputEventPost(514, 0, 1, 1);  // not accepted: skipped, then the queues restart
    PointerInputRequest request{};
    request.acceptMask = kAcceptMouse | kAcceptNoWait;
    host_.onPump = [](int) {
        EXPECT_EQ(0, Block().eventWrite);
        EXPECT_EQ(0, Block().keyWrite);
    };
    InputEventWait(&request);
    EXPECT_EQ(1, host_.pumps);
    Block().flags |= kStatusOnlyType2;  // shutting down: no pump any more
    // The no-wait bit is dropped here, so it is the shutting-down flag alone that makes this wait
    // return. The pump count stays at the 1 of the wait before.
    request.acceptMask = kAcceptMouse;
    InputEventWait(&request);
    EXPECT_EQ(1, host_.pumps);
}

// The wait that sees the resize and the next six each raise break bit 0 (clearing bit 1); the eighth turns
// console output back on and runs the display's resize handling.
TEST_F(InputEventsTest, TheResizeCountdownBreaksSevenWaitsAndTheEighthResizes) {
    static int resizes = 0;
    resizes = 0;
    Services().resizeHandling = [] { ++resizes; };
    const int oldConsole = ConsoleOutputEnable(1);
    Block().flags |= kStatusResized;
    for (int wait = 1; wait <= 9; ++wait) {
        SCOPED_TRACE(wait);
        // Each round starts with only the pager bit set, so the result tells what the wait did:
        // waits 1 to 7 replace it with the key bit, waits 8 and 9 leave it. The ninth also shows
        // that the resize runs once. The resized flag itself is gone after the first wait, so the
        // countdown does not depend on it.
        Block().flags = (Block().flags & ~kStatusBreakBits) | kStatusBreakPager;
        PointerInputRequest request{};
        request.acceptMask = kAcceptMouse | kAcceptNoWait;
        InputEventWait(&request);
        EXPECT_EQ(0u, Block().flags & kStatusResized);
        const bool breaking = wait <= 7;
        EXPECT_EQ(breaking ? kStatusBreakKey : kStatusBreakPager, Block().flags & kStatusBreakBits);
        // The setting is read by setting it: the call returns the previous value, and the next
        // line puts that back. Without that second call the probe would itself turn the console on
        // and disturb the following rounds.
        const int console = ConsoleOutputEnable(1);
        ConsoleOutputEnable(console);
        EXPECT_EQ(breaking ? 0 : 1, console);
        EXPECT_EQ(wait >= 8 ? 1 : 0, resizes);
    }
    ConsoleOutputEnable(oldConsole);
}

// ---- The break poll -------------------------------------------------------------------------------------------

TEST_F(InputEventsTest, TheBreakPollPumpsAtMostOncePerInterval) {
    host_.now = 100000;
    EXPECT_EQ(0, UserBreakPoll());  // long after the last pump (0): pumps
    EXPECT_EQ(1, host_.pumps);
    host_.now += 200;
    EXPECT_EQ(0, UserBreakPoll());
    // The interval runs from the last pump, not from the last poll, so 200 + 133 ms counts as 333.
    // One millisecond more makes 334 and the poll pumps again.
    host_.now += 133;  // 333 ms since the pump: still within the interval
    EXPECT_EQ(0, UserBreakPoll());
    EXPECT_EQ(1, host_.pumps);
    host_.now += 1;
    EXPECT_EQ(0, UserBreakPoll());
    EXPECT_EQ(2, host_.pumps);
    // While a view changes the interval is 4000 ms.
    Services().viewChangeNesting = [] { return 1; };
    // Counted from the second pump, 3999 ms is too early and 4001 ms is enough.
    host_.now += 3999;
    EXPECT_EQ(0, UserBreakPoll());
    EXPECT_EQ(2, host_.pumps);
    host_.now += 2;
    EXPECT_EQ(0, UserBreakPoll());
    EXPECT_EQ(3, host_.pumps);
}

TEST_F(InputEventsTest, TheBreakPollAnswersABreakFoundBeforeOrByItsPump) {
    host_.now = 100000;
    // A break bit: 1 without pumping.
    Block().flags |= kStatusBreakPager;
    // A pump is due at this time, yet the bit is answered first and the pump count stays 0. The
    // test clears the bit and the pending key by hand between its steps, so that each answer has
    // one cause only.
    EXPECT_EQ(1, UserBreakPoll());
    EXPECT_EQ(0, host_.pumps);
    Block().flags &= ~kStatusBreakBits;
    // Ctrl+C pending: 1.
    PendingBreakKey() = kKeyCtrlC;
    EXPECT_EQ(1, UserBreakPoll());
    PendingBreakKey() = 0;
    // Esc typed while the pump runs: the same call answers it, after one pump.
    host_.onPump = [](int) { DrawingViewOnChar(kKeyEscape, 1, 0); };
    EXPECT_EQ(1, UserBreakPoll());
    // The count covers all three polls, so the pending Ctrl+C was answered without a pump too.
    EXPECT_EQ(1, host_.pumps);
}

TEST_F(InputEventsTest, TheEngineStateTurnsBusyFromTheSecondPollAfterARead) {
    PointerInputRequest request{};
    request.acceptMask = kAcceptMouse;
    InputEventPost(513, 0, 1, 1);
    InputEventWait(&request);
    EXPECT_EQ(kEngineReading, Block().engineState);
    // The first poll after a read leaves the state at reading; it takes another poll with no read
    // in between to call the engine busy.
    UserBreakPoll();
    EXPECT_EQ(kEngineReading, Block().engineState);
    UserBreakPoll();
    EXPECT_EQ(kEngineBusy, Block().engineState);
}

TEST_F(InputEventsTest, BreakTestsAdvanceTheWorkBudget) {
    static int hooks = 0;
    hooks = 0;
    const WorkBudgetHook old = WorkBudgetHookSet([] { ++hooks; });
    // The start value separates the two costs. CheckUserBreak adds 12, so -13 becomes -1 and the
    // hook stays quiet; UserBreakKeyPoll adds 1, which brings the counter to 0 and runs the hook
    // once.
    WorkBudgetCounter() = -13;
    host_.now = 0;  // no pump is due
    EXPECT_EQ(0, CheckUserBreak());
    EXPECT_EQ(-1, WorkBudgetCounter());
    EXPECT_EQ(0, hooks);
    EXPECT_EQ(0, UserBreakKeyPoll());
    EXPECT_EQ(0, WorkBudgetCounter());
    EXPECT_EQ(1, hooks);
    // A break found adds nothing.
    Block().flags |= kStatusBreakKey;
    EXPECT_EQ(1, CheckUserBreak());
    EXPECT_EQ(0, WorkBudgetCounter());
    WorkBudgetHookSet(old);
}

TEST_F(InputEventsTest, CheckUserBreakTakesAPendingCtrlCWithTheBreakBits) {
    host_.now = 0;
    DrawingViewOnChar(kKeyCtrlC, 1, 0);  // the break bit
    PendingBreakKey() = kKeyCtrlC;
    // One call consumes both signs of the break, the pending key and the status bits. If either
    // were left, the second call would report the same break again.
    EXPECT_EQ(1, CheckUserBreak());
    EXPECT_EQ(0, PendingBreakKey());
    EXPECT_EQ(0u, Block().flags & kStatusBreakBits);
    EXPECT_EQ(0, CheckUserBreak());
}

TEST_F(InputEventsTest, AModelessProgressDialogAnswersTheBreakTest) {
    static int pumps = 0;
    pumps = 0;
    Services().progressDialogUp = [] { return 1; };
    Services().progressDialogPump = [] { ++pumps; };
    // The dialog takes over the test completely: its pump runs once and the answer is 0, even with
    // a break bit set.
    Block().flags |= kStatusBreakKey;  // not looked at while the dialog is up
    EXPECT_EQ(0, CheckUserBreak());
    EXPECT_EQ(1, pumps);
}

// ---- Keys of the drawing view -------------------------------------------------------------------------------

TEST_F(InputEventsTest, KeyDownsGiveTheirEntriesBitsAndRing) {
    const struct {
        int virtualKey;
        int code;  // the entry queued, 0 none
        int navigation;
    } cases[] = {
        {33, 999, 1}, {34, 999, 1}, {35, 999, 1}, {36, 999, 1}, {37, 999, 1}, {38, 999, 1},
        {39, 999, 1}, {40, 999, 1}, {45, 999, 1}, {115, 999, 1}, {118, 999, 1}, {120, 999, 1},
        {46, 127, 0}, {32, 0, 0},   {41, 0, 0},   {114, 0, 0},   {121, 0, 0},   {65, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.virtualKey);
        KeyQueueClear();
        KeyHistoryClear();
        FrameViewStateGet().inputFlags = 0;
        // Repeat count 2 and flags 0x4001 are packed into one value, 0x40010002, with the count in
        // the low half.
        DrawingViewOnKeyDown(c.virtualKey, 2, 0x4001);
        const std::vector<KeyEntry> keys = QueuedKeys();
        if (c.code) {
            ASSERT_EQ(1u, keys.size());
            EXPECT_EQ(c.code, keys[0].code);
            EXPECT_EQ(2 | (0x4001 << 16), keys[0].value);
        } else {
            EXPECT_TRUE(keys.empty());
        }
        EXPECT_EQ(c.navigation ? kPointerNavigationKey : 0u,
                  static_cast<std::uint32_t>(FrameViewStateGet().inputFlags) & kPointerNavigationKey);
        // An empty ring pops -1, so this also shows that the other keys never entered it.
        EXPECT_EQ(c.navigation ? c.virtualKey : -1, KeyHistoryPop());
    }
}

TEST_F(InputEventsTest, CtrlCAndEscBreakWithoutQueueingAndOtherCharactersQueue) {
    const struct {
        int character;
        int queued;
    } cases[] = {{3, 0}, {27, 0}, {'a', 1}, {13, 1}, {127, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.character);
        KeyQueueClear();
        Block().flags = kStatusBreakPager;
        DrawingViewOnChar(c.character, 1, 0);
        // Both views feed the same queue and the same flags, so a queued character counts twice
        // and a break character not at all. A break also replaces the pager bit set above instead
        // of adding to it.
        SecondViewOnChar(c.character, 1, 0);
        EXPECT_EQ(c.queued ? 2u : 0u, QueuedKeys().size());
        EXPECT_EQ(c.queued ? kStatusBreakPager : kStatusBreakKey, Block().flags & kStatusBreakBits);
    }
}

TEST_F(InputEventsTest, AKeyBindingConsumesTheKeyDownAndItsCharacter) {
    static std::vector<int> looked;
    looked.clear();
    // Each lookup is logged as key * 10 + modifiers, so 37 without modifiers gives 370. Answering
    // 1 means the binding consumed the key.
    Services().keyBinding = [](int virtualKey, int modifiers) {
        looked.push_back(virtualKey * 10 + modifiers);
        return virtualKey == 'K' ? 1 : 0;
    };
    KeyModifiersSet(kBindingControl);
    DrawingViewOnKeyDown('K', 1, 0);
    // The character that follows the bound key-down would queue like any other control character;
    // the marker left by the binding drops it. Only two entries remain at the end, 999 for key 37
    // and the 'x'.
    DrawingViewOnChar(11, 1, 0);
    KeyModifiersSet(0);
    DrawingViewOnKeyDown(37, 1, 0);  // not bound: a navigation key as usual
    DrawingViewOnChar('x', 1, 0);    // the consumed marker went with the next key-down
    EXPECT_EQ((std::vector<int>{'K' * 10 + kBindingControl, 370}), looked);
    const std::vector<KeyEntry> keys = QueuedKeys();
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ(999, keys[0].code);
    EXPECT_EQ('x', keys[1].code);
}

TEST_F(InputEventsTest, F1SendsTheHelpCommandAndF2AndF12TheirHandlers) {
    static int toggles = 0, syncs = 0;
    toggles = syncs = 0;
    Services().textWindowToggle = [] { ++toggles; };
    Services().deviceLinkWindowSync = [] { ++syncs; };
    DrawingViewOnKeyDown(kVirtualKeyF1, 1, 0);
    EXPECT_EQ(1, CommandQueuePending());
    // Emptied here so that the last check counts only the command sent by the second view's F1.
    CommandQueueClear();
    DrawingViewOnKeyDown(kVirtualKeyF2, 1, 0);
    DrawingViewOnKeyDown(kVirtualKeyF12, 1, 0);
    SecondViewOnKeyDown(kVirtualKeyF2, 1, 0);
    SecondViewOnKeyDown(kVirtualKeyF12, 1, 0);  // the second view knows F1 and F2 only
    SecondViewOnKeyDown(37, 1, 0);
    EXPECT_EQ(2, toggles);
    EXPECT_EQ(1, syncs);
    EXPECT_TRUE(QueuedKeys().empty());
    SecondViewOnKeyDown(kVirtualKeyF1, 1, 0);
    EXPECT_EQ(1, CommandQueuePending());
}

// ---- The window host's key fetch ---------------------------------------------------------------------------

TEST_F(InputEventsTest, TheKeyFetchPumpsUntilAKeyComesAndTakesCtrlCWithTheBreak) {
    host_.onPump = [](int pump) {
        if (pump == 3) DrawingViewOnChar('Q', 1, 0);
    };
    // Starts from busy so that the synchronised state seen below can only have been set by the key
    // fetch.
    Block().engineState = kEngineBusy;
    EXPECT_EQ('Q', DisplayQueueSync());
    EXPECT_EQ(3, host_.pumps);
    EXPECT_EQ(kEngineSynchronised, Block().engineState);
    // Ctrl+C pending with a break asked: 3 at once, without a fetch, and the break bits go.
    DisplayQueueAddPair('z', 1);
    PendingBreakKey() = kKeyCtrlC;
    Block().flags |= kStatusBreakKey;
    EXPECT_EQ(kKeyCtrlC, DisplayQueueSync());
    EXPECT_EQ(0u, Block().flags & kStatusBreakBits);
    EXPECT_EQ('z', DisplayQueueSync());
    // Another pending key under a break is replaced by the next key.
    PendingBreakKey() = 'p';
    Block().flags |= kStatusBreakKey;
    // The pending 'p' is lost, because under a break only Ctrl+C is handed back; the fetch goes on
    // to the queue and returns 'n'.
    DisplayQueueAddPair('n', 1);
    EXPECT_EQ('n', DisplayQueueSync());
}

TEST_F(InputEventsTest, TheKeyFetchEndsTheInputWhenTheWindowGoes) {
    // No key ever arrives, so the loss of the main window during the second pump is what ends the
    // fetch. The caller gets kInputKeyEnd in place of a key.
    host_.onPump = [this](int pump) {
        if (pump == 2) host_.mainWindow = 0;
    };
    EXPECT_EQ(kInputKeyEnd, DisplayQueueSync());
}

// ---- Pumps and progress ------------------------------------------------------------------------------------

TEST_F(InputEventsTest, PumpPendingEventsHandsTheQueueToTheConsumerAndResetsIt) {
    static int flushes = 0, consumed = 0;
    static std::uint16_t typeSeen = 99;
    flushes = consumed = 0;
    Services().consoleFlush = [] { ++flushes; };
    // Stands in for the console: it empties the queue and answers whether there was text. That
    // answer decides the flush, so the second pump calls it but flushes nothing. It also samples
    // lastType, which is 0 here and becomes kDisplayQueueResetType by the end of the pump.
    Services().displayQueueConsume = [](InputStatusBlock* block) {
        ++consumed;
        typeSeen = block->lastType;
        const int text = block->fill > 0;
        block->fill = 0;
        return text;
    };
    std::uint8_t* r = DisplayQueueRecord;
    // Builds a record of two 16-bit words, the type 49 and the character, hence the length of 4
    // bytes in the append.
    DisplayQueuePut16(r, 49);
    DisplayQueuePut16(r + 2, 'A');
    DisplayQueueAppend(r, 4, 0);
    MessagePumpNow();
    EXPECT_EQ(1, consumed);
    EXPECT_EQ(0, typeSeen);
    EXPECT_EQ(1, flushes);
    EXPECT_EQ(kDisplayQueueResetType, Block().lastType);
    EXPECT_EQ(1, host_.pumps);
    // Nothing queued: no console text, no flush; an external driver keeps the queue from the consumer.
    PumpPendingEvents();
    EXPECT_EQ(1, flushes);
    // From here the consumer is not called at all, so its count stays at the 2 of the pumps
    // before.
    Services().externalDriverOwnsScreen = [] { return 1; };
    PumpPendingEvents();
    EXPECT_EQ(2, consumed);
}

TEST_F(InputEventsTest, ProgressShowNeedsAMainFrameAndABar) {
    // Both refusals give -1: first with no main window, then with a window but no bar service
    // installed. Once the service is there, the percentage reaches it unchanged and the result is
    // 0.
    host_.mainWindow = 0;
    EXPECT_EQ(-1, ProgressShow(40));
    host_.mainWindow = 1;
    EXPECT_EQ(-1, ProgressShow(40));  // no progress bar
    static int shown = -1;
    Services().progressBarSet = [](int percent) {
        shown = percent;
        return 0;
    };
    EXPECT_EQ(0, ProgressShow(40));
    EXPECT_EQ(40, shown);
}

}  // namespace input_events_test
}  // namespace drafter
