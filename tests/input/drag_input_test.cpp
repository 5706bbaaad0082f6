// Drag input: scripted callback answers against the calls, the image drawn and erased, the final result,
// the first call left out, the drag display, continuation mode, the restart, and the selection set rewound.
#include "input/drag_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/selection_set.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"

namespace drafter {
namespace drag_input_test {

// One answer of the scripted callback: the result, the x of the new position, and whether the drag ends
// (the pointer released) with it.
struct Answer {
    int result;
    double x = 0.0;
    bool release = false;
    bool restart = false;
    bool move = false;  // the answer's point came from a move of the pointer
};

std::vector<Answer> g_script;
std::size_t g_at = 0;
std::vector<std::string> g_events;
int g_dragMode = 0;

int Callback(DragPointBlock* block) {
    if (g_at >= g_script.size()) {
        g_events.push_back("cb end");
        return -4;
    }
    const Answer a = g_script[g_at++];
    g_events.push_back("cb " + std::to_string(a.result));
    block->current.x = a.x;
    if (a.release) DragInputActiveWord() = 0;
    if (a.restart) DragInputRestart();
    if (a.move) PointInputStateGet().fromMove = 1;
    return a.result;
}

void DrawImage(const DragPointBlock* block) {
    g_events.push_back("draw " + std::to_string(static_cast<int>(block->current.x)));
}

class DragInputTest : public testing::Test {
protected:
    void SetUp() override {
        g_script.clear();
        g_at = 0;
        g_events.clear();
        g_dragMode = 0;
        InputStateReset();
        DragInputActiveWord() = 0;
        DragInputSpaceChangeWord() = 0;
        InputDisplayServices display{};
        display.dragDisplayStart = [] {
            g_events.push_back("start");
            DragInputActiveWord() = 1;
        };
        InputDisplayServicesSet(display);
        InputSessionServices session{};
        session.dragModeSetting = [] { return g_dragMode; };
        InputSessionServicesSet(session);
    }
    void TearDown() override {
        InputDisplayServicesSet(InputDisplayServices{});
        InputSessionServicesSet(InputSessionServices{});
        InputStateReset();
    }
    using Events = std::vector<std::string>;
};

TEST_F(DragInputTest, AnAnswerOfZeroAtOnceReturnsZeroWithoutAnImage) {
    g_script = {{0}};
    EXPECT_EQ(0, DragInput(kDragEraseFirst, &Callback, nullptr, &DrawImage, 0));
    EXPECT_EQ((Events{"cb 0"}), g_events);
    EXPECT_EQ(0, DragInputActiveWord());
}

// Without a drag display the callback alone runs until its answer is not -2; a final -6 is 0.
TEST_F(DragInputTest, WithoutADragDisplayTheCallbackDeliversTheResult) {
    InputDisplayServicesSet(InputDisplayServices{});
    g_script = {{-2}, {-2}, {3}};
    EXPECT_EQ(3, DragInput(0, &Callback, nullptr, &DrawImage, 0));
    EXPECT_EQ((Events{"cb -2", "cb -2", "cb 3"}), g_events);
    g_events.clear();
    g_at = 0;
    g_script = {{-6}};
    EXPECT_EQ(0, DragInput(0, &Callback, nullptr, &DrawImage, 0)) << "a final -6 is returned as 0";
}

// Flag 2 and drag mode 2 start the drag display before any call of the callback.
TEST_F(DragInputTest, NoFirstCallWithFlagTwoOrDragModeTwo) {
    g_script = {{-2}, {5}};
    EXPECT_EQ(5, DragInput(kDragNoFirstCall, &Callback, nullptr, &DrawImage, 0));
    EXPECT_EQ((Events{"start", "cb -2", "cb 5"}), g_events) << "no input yet keeps dragging; 5 is final";
    g_events.clear();
    g_at = 0;
    g_dragMode = 2;
    EXPECT_EQ(5, DragInput(0, &Callback, nullptr, &DrawImage, 0));
    EXPECT_EQ((Events{"start", "cb -2", "cb 5"}), g_events);
}

// On a first pass (and after a restart) -6 counts as a final 0.
TEST_F(DragInputTest, KeepDraggingOnTheFirstPassIsFinal) {
    g_script = {{-2}, {-6}};
    EXPECT_EQ(0, DragInput(0, &Callback, nullptr, &DrawImage, 0));
    EXPECT_EQ((Events{"cb -2", "start", "cb -6"}), g_events);
    EXPECT_EQ(0, DragInputActiveWord()) << "the final result ended the drag";
}

// In continuation mode every 0 is a new position: with flag 1 the old image is erased first and the new
// one drawn at the current point; the drag ends when the pointer releases it.
TEST_F(DragInputTest, ContinuationModeMovesTheImage) {
    InputStateGet().continuationMode = 1;
    g_script = {{0, 10}, {0, 20}, {-6, 25}, {0, 30}, {7, 0, true}};
    EXPECT_EQ(7, DragInput(kDragEraseFirst | kDragNoFirstCall, &Callback, nullptr, &DrawImage, 0));
    EXPECT_EQ((Events{"start", "cb 0", "draw 10", "cb 0", "draw 10", "draw 20", "cb -6", "cb 0", "draw 20",
                      "draw 30", "cb 7"}),
              g_events)
        << "each erase draws the image again where it was";

    // Without flag 1 the image is drawn at each position and never erased here.
    g_events.clear();
    g_at = 0;
    g_script = {{0, 10}, {0, 20}, {-6, 0, true}};
    EXPECT_EQ(0, DragInput(kDragNoFirstCall, &Callback, nullptr, &DrawImage, 0));
    EXPECT_EQ((Events{"start", "cb 0", "draw 10", "cb 0", "draw 20", "cb -6"}), g_events);
}

// A final answer other than 0 or -6 ends a drag in continuation mode even while the pointer holds it.
TEST_F(DragInputTest, ContinuationModeEndsOnAFinalAnswer) {
    InputStateGet().continuationMode = 1;
    g_script = {{0, 10}, {-4}};
    EXPECT_EQ(-4, DragInput(kDragNoFirstCall, &Callback, nullptr, &DrawImage, 0));
    EXPECT_EQ((Events{"start", "cb 0", "draw 10", "cb -4"}), g_events);
    EXPECT_EQ(0, DragInputActiveWord()) << "the word is back as it was before the drag";
}

// After a restart the next -6 counts as 0: in continuation mode a new position.
TEST_F(DragInputTest, RestartTurnsTheNextKeepDraggingIntoAPosition) {
    InputStateGet().continuationMode = 1;
    g_script = {{0, 10}, {-6, 15}, {-6, 20, false, true}, {-6, 25, true}};
    EXPECT_EQ(0, DragInput(kDragNoFirstCall, &Callback, nullptr, &DrawImage, 0));
    EXPECT_EQ((Events{"start", "cb 0", "draw 10", "cb -6", "cb -6", "draw 20", "cb -6"}), g_events)
        << "the -6 after the restart drew; the one before and the one after did not";
}

// Outside continuation mode an answer of 0 for a point the pointer's move gave is a new position: the image
// is drawn there and the drag goes on, while 0 for a pick (or any other answer) ends it. A display that
// keeps the image brackets each drawing (the image before is replaced inside it), takes the image away
// where flag 1 erases, and takes the last one away when the drag ends.
TEST_F(DragInputTest, PointerMovesAreNewPositionsAndAKeptImageIsReplaced) {
    struct Case {
        const char* what;
        int flags;
        bool kept;
        std::vector<Answer> script;
        int result;
        Events events;
    };
    const Case cases[] = {
        {"drawn by the callback",
         0,
         false,
         {{-2}, {0, 10, false, false, true}, {0, 20, false, false, true}, {0, 30}},
         0,
         {"cb -2", "start", "cb 0", "draw 10", "cb 0", "draw 20", "cb 0"}},
        {"erased by drawing again",
         kDragEraseFirst,
         false,
         {{-2}, {0, 10, false, false, true}, {0, 20, false, false, true}, {5}},
         5,
         {"cb -2", "start", "cb 0", "draw 10", "cb 0", "draw 10", "draw 20", "cb 5"}},
        {"kept, erased first",
         kDragEraseFirst,
         true,
         {{-2}, {0, 10, false, false, true}, {0, 20, false, false, true}, {0, 30}},
         0,
         {"cb -2", "start", "cb 0", "begin", "draw 10", "end", "cb 0", "clear", "begin", "draw 20", "end", "cb 0",
          "clear"}},
        {"kept, replaced",
         0,
         true,
         {{-2}, {0, 10, false, false, true}, {-6, 15}, {-4}},
         -4,
         {"cb -2", "start", "cb 0", "begin", "draw 10", "end", "cb -6", "begin", "draw 15", "end", "cb -4",
          "clear"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputDisplayServices display{};
        display.dragDisplayStart = [] {
            g_events.push_back("start");
            DragInputActiveWord() = 1;
        };
        if (c.kept) {
            display.dragImageBegin = [] { g_events.push_back("begin"); };
            display.dragImageEnd = [] { g_events.push_back("end"); };
            display.dragImageClear = [] { g_events.push_back("clear"); };
        }
        InputDisplayServicesSet(display);
        g_events.clear();
        g_at = 0;
        g_script = c.script;
        EXPECT_EQ(c.result, DragInput(c.flags, &Callback, nullptr, &DrawImage, 0));
        EXPECT_EQ(c.events, g_events);
        EXPECT_EQ(0, DragInputActiveWord());
    }
}

TEST_F(DragInputTest, OptionRecordAndFlaggedForm) {
    static int seenOption = -1;
    static int seenFlag8 = -1;
    auto callback = [](DragPointBlock* block) {
        seenOption = DragInputOption();
        seenFlag8 = DragInputRecord()->flag8;
        EXPECT_EQ(kDragUnsetCoordinate, block->current.x) << "the block starts unset";
        return 0;
    };
    DragInput(kDragTakeOption, callback, nullptr, nullptr, 42);
    EXPECT_EQ(42, seenOption);
    EXPECT_EQ(0, seenFlag8);
    DragInputFlagged(0, callback, nullptr, nullptr, 42);
    EXPECT_EQ(0, seenOption) << "without flag 4";
    EXPECT_EQ(kDragFlag8, seenFlag8);
    EXPECT_EQ(nullptr, DragInputRecord());
    EXPECT_EQ(0, DragInputOption());
}

TEST_F(DragInputTest, TheDraggedSetIsRewound) {
    SelectionSet set{};
    SelSetCreate(&set);
    SelSetAdd(&set, 11, nullptr, nullptr, 0);
    SelSetAdd(&set, 12, nullptr, nullptr, 0);
    SelectionMember m;
    SelSetRewind(&set);
    SelSetReadNext(&set, &m);
    SelSetReadNext(&set, &m);
    EXPECT_EQ(2, set.cursor);
    g_script = {{0}};
    DragInput(0, &Callback, &set, &DrawImage, 0);
    EXPECT_EQ(0, set.cursor);
    ASSERT_EQ(0, SelSetReadNext(&set, &m));
    EXPECT_EQ(11u, m.entity);
    SelSetFree(&set);
}

}  // namespace drag_input_test
}  // namespace drafter
