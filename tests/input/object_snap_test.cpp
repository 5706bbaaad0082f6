// Object snap: mode names typed at a prompt, and the snap search on a small drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/message_file.h"
#include "input/derivation.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_snap.h"
#include "tests/input/input_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

// ---- Mode names ---------------------------------------------------------------------------------------------

class SnapModeParseTest : public InputWorld {
protected:
    void SetUp() override {
        InputWorld::SetUp();
        ObjectSnapHooksSet({});
        ObjectSnapStateGet() = ObjectSnapState{};
    }
    // Puts text in the command-line buffer as a reader leaves it.
    static void Line(const std::string& text) {
        InputState& s = InputStateGet();
        std::snprintf(s.line, sizeof s.line, "%s", text.c_str());
        s.inputPending = text.empty() ? 0 : 1;
    }
};

struct ParseCase {
    const char* text;
    std::uint32_t mask;
    bool accepted;  // the pending flag cleared
};

TEST_F(SnapModeParseTest, NamesJoinedByCommaOrPlusOrTheirMasksAndTheRefusals) {
    const ParseCase cases[] = {
        {"end", kSnapModeEnd, true},
        {"ENDPOINT", kSnapModeEnd, true},
        {"_end", kSnapModeEnd, true},
        {"mid,cen", kSnapModeMid | kSnapModeCentre, true},
        {"int+app", kSnapModeIntersection | kSnapModeApparent, true},
        {"end,qui", kSnapModeEnd | kSnapQuick, true},
        {"per,tan,nea", kSnapModePerpendicular | kSnapModeTangent | kSnapModeNearest, true},
        {"nod+qua+ins", kSnapModeNode | kSnapModeQuadrant | kSnapModeInsertion, true},
        {"none", 0, true},
        // Quick alone is no mode.
        {"quick", 0, false},
        // Two letters are too few; twenty too many.
        {"en", 0, false},
        {"end,mi", 0, false},
        {"endpointendpointendp", 0, false},
        // Any other character refuses the whole text.
        {"end mid", 0, false},
        {"end;mid", 0, false},
        {"end,", 0, false},
        {"end2", 0, false},
        // Not a mode keyword.
        {"line", 0, false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        Line(c.text);
        EXPECT_EQ(c.mask, SnapModeParse(1));
        EXPECT_EQ(c.accepted ? 0 : 1, InputStateGet().inputPending);
        // The text itself is never changed.
        EXPECT_STREQ(c.text, InputStateGet().line);
    }
    Line("");
    EXPECT_EQ(0u, SnapModeParse(1));
}

TEST_F(SnapModeParseTest, ThePromptShowsTheModesTextOrRefusesInPerspectiveOrWhereSnapIsForbidden) {
    ConsoleCapture console;
    Line("per");
    EXPECT_EQ(static_cast<int>(kSnapModePerpendicular), SnapModePrompt(1, 0, 1));
    EXPECT_EQ(0, InputStateGet().inputPending);
    EXPECT_NE(std::string::npos, console.Text().find("to "));

    Line("end");
    EXPECT_EQ(-1, SnapModePrompt(1, 1, 1));
    EXPECT_EQ(1, InputStateGet().inputPending);
    EXPECT_NE(std::string::npos, console.Text().find("perspective"));

    Line("end");
    EXPECT_EQ(-1, SnapModePrompt(0, 0, 1));
    EXPECT_EQ(1, InputStateGet().inputPending);
    EXPECT_NE(std::string::npos, console.Text().find("not allowed"));

    // Not a mode name: -1 with nothing printed.
    const std::string before = console.Text();
    Line("3,4");
    EXPECT_EQ(-1, SnapModePrompt(1, 0, 1));
    EXPECT_EQ(before, console.Text());

    // "none" is an override of no mode.
    Line("non");
    EXPECT_EQ(0, SnapModePrompt(1, 0, 1));
}

// The names and masks come from the message file when it is open, the same as the built-in ones.
TEST_F(SnapModeParseTest, TheMessageFileGivesTheSameNames) {
    ASSERT_NE(-1, MsgTableOpen(MsgTableDefaultPath(), nullptr));
    for (const ParseCase& c : {ParseCase{"app+tan", kSnapModeApparent | kSnapModeTangent, true},
                               ParseCase{"qui", 0, false}, ParseCase{"non", 0, true}}) {
        SCOPED_TRACE(c.text);
        Line(c.text);
        EXPECT_EQ(c.mask, SnapModeParse(0));
        EXPECT_EQ(c.accepted ? 0 : 1, InputStateGet().inputPending);
    }
    MsgTableClose(0);
}

}  // namespace
}  // namespace drafter
