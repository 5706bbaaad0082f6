// ATTDEF and TEXT through the real command loop on real drawings: the attribute modes, tag, prompt and
// value against the definition made; the text placement's continuation one line below the last text (from
// an entity, from a held packed record across other commands, after an aligned text, for attribute
// definitions); the defaults the next text starts from; cancels; and a script that saves, reopened.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/draw/attribute_definition.h"
#include "commands/common/entity_prep.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace attribute_text_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

constexpr double kDeg = M_PI / 180.0;
// One line down, in text heights.
constexpr double kLine = 5.0 / 3.0;

struct Placed {
    int type;
    Point3 at;
    Point3 align;
    double height;
    double rotation;
    int justify;
    int flags;
    std::string text, tag, prompt;
};

std::vector<Placed> g_placed;
int g_depth = -1;
int g_mode = -1;
std::int32_t g_lastText = 0;
bool g_held = false;

std::string Str(const char* text) {
    return text ? text : "";
}

// The STATUS probe: the texts and attribute definitions of the drawing, the elevation stack, the attribute
// mode word and the last-text state.
int Look(const char*) {
    g_placed.clear();
    g_depth = InputStateGet().elevationDepth;
    g_mode = AttributeModeWord();
    g_lastText = InputSpaceSettings()->lastText;
    g_held = InputSpaceSettings()->packedLastText != nullptr;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode != kTypeCodeText && r.TypeCode != kTypeCodeAttributeDef) continue;
        g_placed.push_back({r.TypeCode, r.TextPoint, r.AlignPoint, r.TextHeight, r.Rotation,
                            r.HorizontalAlign, r.AttributeFlags, Str(r.TextString), Str(r.TagString),
                            Str(r.PromptString)});
    }
    return kCommandDone;
}

class AttributeTextTest : public HeadlessSession {
protected:
    // Runs the keys on a new drawing, then the probe → the exit status.
    int Session(const std::string& keys) {
        SessionLoopReset();
        g_placed.clear();
        Probe(kCmdStatus, &Look);
        const std::string plan = MakeDrawing("plan" + std::to_string(++runs_));
        return Run(plan, "", keys + "STATUS\n");
    }
    // ATTDEF and two TEXTs by a script, saved by END; the reopened drawing holds them where they were put.
    void ScriptPlacesSavesAndReopens();
    int runs_ = 0;
};

void ExpectAt(const Point3& p, double x, double y, const char* what) {
    EXPECT_NEAR(x, p.x, 1e-9) << what;
    EXPECT_NEAR(y, p.y, 1e-9) << what;
}

// ---- ATTDEF
// ----------------------------------------------------------------------------------------------------

TEST_F(AttributeTextTest, AttributeModesTagPromptAndValue) {
    struct Case {
        const char* keys;
        int flags;
        const char* tag;
        const char* prompt;
        const char* value;
        bool asksPrompt;
    };
    const Case cases[] = {
        {"ATTDEF\n\nlow\nPr\nDef\n1,1\n0.5\n0\n", 0, "LOW", "Pr", "Def", true},
        {"ATTDEF\nI\nV\nP\n\nT\nP1\nV1\n1,1\n\n\n", 13, "T", "P1", "V1", true},
        // Toggled twice: back to clear.
        {"ATTDEF\nC\nC\n\nT\nP1\nV1\n1,1\n\n\n", 0, "T", "P1", "V1", true},
        // Constant: no prompt, the value is asked as the value itself.
        {"ATTDEF\nC\n\nT\nV1\n1,1\n\n\n", 2, "T", "", "V1", false},
        // A leading backslash-blank pair keeps the blank after it.
        {"ATTDEF\n\nT\n\\  two\n\\ v\n1,1\n\n\n", 0, "T", " two", "v", true},
        // Blanks inside a tag and mixed case.
        {"ATTDEF\n\nPart No\nP\nV\n1,1\n\n\n", 0, "PART NO", "P", "V", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(0, Session(c.keys)) << Output();
        ASSERT_EQ(1u, g_placed.size()) << Output();
        const Placed& p = g_placed[0];
        EXPECT_EQ(kTypeCodeAttributeDef, p.type);
        EXPECT_EQ(c.flags, p.flags);
        EXPECT_EQ(c.flags, g_mode) << "the mode word is the drawing's";
        EXPECT_EQ(c.tag, p.tag);
        EXPECT_EQ(c.prompt, p.prompt);
        EXPECT_EQ(c.value, p.text);
        EXPECT_EQ(c.asksPrompt, Has(Output(), "Attribute prompt: "));
        EXPECT_EQ(!c.asksPrompt, Has(Output(), "Attribute value: "));
        ExpectAt(p.at, 1, 1, "placed at the start point");
    }
}

TEST_F(AttributeTextTest, AnEmptyTagIsRefusedAndAskedAgain) {
    EXPECT_EQ(0, Session("ATTDEF\n\n\nT\nP\nV\n1,1\n\n\n")) << Output();
    EXPECT_TRUE(Has(Output(), "The attribute tag may not be empty.")) << Output();
    ASSERT_EQ(1u, g_placed.size());
    EXPECT_EQ("T", g_placed[0].tag);
}

TEST_F(AttributeTextTest, TheModeWordCarriesToTheNextDefinition) {
    EXPECT_EQ(0, Session("ATTDEF\nI\n\nA\nP\nV\n1,1\n\n\nATTDEF\n\nB\nP\nV\n5,5\n\n\n")) << Output();
    ASSERT_EQ(2u, g_placed.size());
    EXPECT_EQ(1, g_placed[1].flags);
    EXPECT_TRUE(Has(Output(), "Invisible Y, Constant N")) << Output();
}

TEST_F(AttributeTextTest, ACancelAtEachPromptMakesNothingAndLeavesTheElevationStack) {
    const char* const keys[] = {
        "ATTDEF\n\x03",
        "ATTDEF\n\n\x03",
        "ATTDEF\n\nT\n\x03",
        "ATTDEF\n\nT\nP\n\x03",
        "ATTDEF\n\nT\nP\nV\n\x03",
        "ATTDEF\n\nT\nP\nV\n1,1,3\n\x03",
        "TEXT\n\x03",
        "TEXT\n1,1\n\x03",
        "TEXT\n1,1,2\n1\n\x03",
        "TEXT\n1,1,2\n1\n0\n\x03",
        "TEXT\nJ\n\x03",
        "TEXT\nJ\nA\n0,0\n\x03",
    };
    for (const char* k : keys) {
        SCOPED_TRACE(k);
        Session(k);
        EXPECT_TRUE(g_placed.empty()) << Output();
        EXPECT_EQ(0, g_depth) << "an elevation pushed for the start point is popped";
    }
}

// ---- TEXT
// ------------------------------------------------------------------------------------------------------

TEST_F(AttributeTextTest, EmptyStartPointsContinueOneLineBelowTheLast) {
    EXPECT_EQ(0, Session("TEXT\n2,2\n0.25\n15\nFirst\nTEXT\n\nSecond\nTEXT\n\nThird\n")) << Output();
    ASSERT_EQ(3u, g_placed.size()) << Output();
    const double step = kLine * 0.25;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ExpectAt(g_placed[i].at, 2 + i * step * std::sin(15 * kDeg), 2 - i * step * std::cos(15 * kDeg),
                 "line");
        EXPECT_DOUBLE_EQ(0.25, g_placed[i].height);
        EXPECT_NEAR(15 * kDeg, g_placed[i].rotation, 1e-12);
    }
    EXPECT_EQ("Third", g_placed[2].text);
    EXPECT_EQ(kLastTextHeld, g_lastText) << "a continuation holds the next line packed";
    EXPECT_TRUE(g_held);
    EXPECT_FALSE(Has(Output(), "Text: \nHeight")) << "a continuation asks no height";
}

TEST_F(AttributeTextTest, TheHeldLineSurvivesOtherCommands) {
    EXPECT_EQ(0, Session("TEXT\n0,0\n1\n0\nA\nTEXT\n\nB\nCIRCLE\n9,9\n1\nTEXT\n\nC\n")) << Output();
    ASSERT_EQ(3u, g_placed.size()) << Output();
    ExpectAt(g_placed[2].at, 0, -2 * kLine, "the third line");
}

TEST_F(AttributeTextTest, JustifiedTextsContinueBelowTheirAlignmentPoint) {
    struct Case {
        const char* keys;
        int firstJustify;
        int nextJustify;
        double nextX, nextY;  // the next line's alignment point
    };
    const Case cases[] = {
        {"TEXT\nJ\nC\n5,5\n1\n0\nmid\nTEXT\n\nbelow\n", kJustifyCentre, kJustifyCentre, 5, 5 - kLine},
        {"TEXT\nJ\nR\n5,5\n1\n0\nend\nTEXT\n\nbelow\n", kJustifyRight, kJustifyRight, 5, 5 - kLine},
        {"TEXT\nJ\nM\n5,5\n1\n90\nmid\nTEXT\n\nbelow\n", kJustifyMiddle, kJustifyMiddle, 5 + kLine, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(0, Session(c.keys)) << Output();
        ASSERT_EQ(2u, g_placed.size()) << Output();
        EXPECT_EQ(c.firstJustify, g_placed[0].justify);
        EXPECT_EQ(c.nextJustify, g_placed[1].justify);
        ExpectAt(g_placed[1].align, c.nextX, c.nextY, "the next alignment point");
    }
}

TEST_F(AttributeTextTest, AfterAnAlignedTextTheNextLineIsLeftJustified) {
    EXPECT_EQ(0, Session("TEXT\nJ\nA\n0,0\n4,0\nabcd\nTEXT\n\nnext\n")) << Output();
    ASSERT_EQ(2u, g_placed.size()) << Output();
    EXPECT_EQ(kJustifyAligned, g_placed[0].justify);
    EXPECT_EQ(kJustifyLeft, g_placed[1].justify);
    const double h = g_placed[0].height;
    ASSERT_GT(h, 0.0);
    ExpectAt(g_placed[1].at, g_placed[0].at.x, g_placed[0].at.y - kLine * h,
             "below the aligned text's start");
}

TEST_F(AttributeTextTest, TheNextTextStartsFromTheLastHeightAndRotation) {
    EXPECT_EQ(0, Session("TEXT\n0,0\n0.75\n30\nA\nTEXT\n5,5\n\n\nB\n")) << Output();
    ASSERT_EQ(2u, g_placed.size()) << Output();
    EXPECT_TRUE(Has(Output(), "Height <0.75>: ")) << Output();
    EXPECT_TRUE(Has(Output(), "Rotation angle <30>: ")) << Output();
    EXPECT_DOUBLE_EQ(0.75, g_placed[1].height);
    EXPECT_NEAR(30 * kDeg, g_placed[1].rotation, 1e-12);
}

// TextNextLine on records set up inside a session: lines down along the rotation, the alignment point moved
// with a justified text, an aligned text turned left-justified, and a style whose fonts do not load.
struct NextLineCase {
    int style;
    int justify;
    int vertical;
    double rotationDegrees;
    int flags;
    int count;
    int result;
    double atX, atY, alignX, alignY;
    int justifyAfter;
};
const NextLineCase* g_nextLine = nullptr;
std::vector<std::string> g_nextLineFailures;
bool g_nextLineRan = false;

int NextLineProbe(const char*) {
    const NextLineCase& c = *g_nextLine;
    g_nextLineRan = true;
    EntityNewOfType(kTypeCodeText);
    LegacyEntityRecord& r = EntityRecord();
    r.TextStyleIndex = static_cast<std::int16_t>(c.style);
    r.TextHeight = 2.0;
    r.Rotation = c.rotationDegrees * kDeg;
    r.TextGenFlags = static_cast<std::int16_t>(c.flags);
    r.HorizontalAlign = static_cast<std::int16_t>(c.justify);
    r.VerticalAlign = static_cast<std::int16_t>(c.vertical);
    r.TextPoint = Point3(1, 1, 0);
    r.AlignPoint = Point3(5, 1, 0);
    const int result = TextNextLine(c.count);
    auto check = [](bool ok, const char* what) {
        if (!ok) g_nextLineFailures.push_back(what);
    };
    check(result == c.result, "result");
    check(std::fabs(r.TextPoint.x - c.atX) < 1e-9 && std::fabs(r.TextPoint.y - c.atY) < 1e-9,
          "insertion point");
    check(std::fabs(r.AlignPoint.x - c.alignX) < 1e-9 && std::fabs(r.AlignPoint.y - c.alignY) < 1e-9,
          "alignment point");
    check(r.HorizontalAlign == c.justifyAfter, "justification");
    return kCommandDone;
}

TEST_F(AttributeTextTest, NextLineMovesThePointsByTheJustification) {
    const double d = 2.0 * kLine;  // one line of a text 2 high
    const NextLineCase cases[] = {
        {0, kJustifyLeft, 0, 0, 0, 1, 0, 1, 1 - d, 5, 1, kJustifyLeft},
        {0, kJustifyLeft, 0, 0, 0, 3, 0, 1, 1 - 3 * d, 5, 1, kJustifyLeft},
        {0, kJustifyLeft, 0, 90, 0, 1, 0, 1 + d, 1, 5, 1, kJustifyLeft},
        {0, kJustifyLeft, 0, 0, kTextUpsideDown, 1, 0, 1, 1 + d, 5, 1, kJustifyLeft},
        {0, kJustifyCentre, 0, 0, 0, 1, 0, 1, 1 - d, 5, 1 - d, kJustifyCentre},
        {0, kJustifyLeft, kJustifyTop, 0, 0, 1, 0, 1, 1 - d, 5, 1 - d, kJustifyLeft},
        {0, kJustifyAligned, 0, 0, 0, 1, 0, 1, 1 - d, 5, 1, kJustifyLeft},
        {0, kJustifyFit, 0, 0, 0, 1, 0, 1, 1 - d, 5, 1 - d, kJustifyFit},
        // No such style: its fonts cannot be loaded and nothing moves.
        {999, kJustifyCentre, 0, 0, 0, 1, -1, 1, 1, 5, 1, kJustifyCentre},
    };
    for (const NextLineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "justify " << c.justify << " rotation " << c.rotationDegrees
                                        << " count " << c.count << " style " << c.style);
        g_nextLine = &c;
        g_nextLineFailures.clear();
        g_nextLineRan = false;
        SessionLoopReset();
        Probe(kCmdStatus, &NextLineProbe);
        const std::string plan = MakeDrawing("line" + std::to_string(++runs_));
        EXPECT_EQ(0, Run(plan, "", "STATUS\n")) << Output();
        EXPECT_TRUE(g_nextLineRan) << Output();
        for (const std::string& f : g_nextLineFailures) ADD_FAILURE() << f;
    }
}

TEST_F(AttributeTextTest, AnEmptyTextMakesNothingAndKeepsTheState) {
    EXPECT_EQ(0, Session("TEXT\n0,0\n1\n0\nA\nTEXT\n\n\nTEXT\n\nB\n")) << Output();
    ASSERT_EQ(2u, g_placed.size()) << Output();
    ExpectAt(g_placed[1].at, 0, -kLine, "B continues below A, not below the empty one");
}

TEST_F(AttributeTextTest, WithoutALastTextAnEmptyStartPointAsksAgain) {
    Session("TEXT\n\n1,1\n1\n0\nA\n");
    ASSERT_EQ(1u, g_placed.size()) << Output();
    ExpectAt(g_placed[0].at, 1, 1, "the start point typed after the empty answer");
}

TEST_F(AttributeTextTest, UndoOfAContinuationContinuesBelowTheTextBeforeIt) {
    EXPECT_EQ(0, Session("TEXT\n0,0\n1\n0\nA\nTEXT\n\nB\nUNDO\n1\nTEXT\n\nC\n")) << Output();
    ASSERT_EQ(2u, g_placed.size()) << Output();
    EXPECT_EQ("C", g_placed[1].text);
    ExpectAt(g_placed[1].at, 0, -kLine, "C takes B's line");
}

TEST_F(AttributeTextTest, AttributeDefinitionsContinueBelowTheLastDefinition) {
    EXPECT_EQ(0, Session("ATTDEF\n\nA\nP\nV\n1,1\n0.5\n0\nTEXT\n7,7\n\n\nx\nATTDEF\n\nB\nP\nV\n\n"))
        << Output();
    ASSERT_EQ(3u, g_placed.size()) << Output();
    EXPECT_EQ(kTypeCodeAttributeDef, g_placed[2].type);
    EXPECT_EQ("B", g_placed[2].tag);
    ExpectAt(g_placed[2].at, 1, 1 - kLine * 0.5, "below the first definition, not the text");
}

// A script through the real loop: an attribute definition and two text lines, the second continuing the
// first, END; reopened, they stand where they were placed, and the drawing's defaults came with it.
// Without a display and with one (the session's viewport set up and its display-list writers drawing each
// new text: what they answer for a drawing is no failure of the text's append).
TEST_F(AttributeTextTest, AScriptPlacesSavesAndTheReopenedDrawingHoldsThePositions) {
    for (const std::int16_t displayOff : {1, 0}) {
        SCOPED_TRACE(displayOff ? "no display" : "displayed");
        DisplayOffFlag = displayOff;
        ScriptPlacesSavesAndReopens();
    }
}

void AttributeTextTest::ScriptPlacesSavesAndReopens() {
    SessionLoopReset();
    const std::string plan = MakeDrawing(DisplayOffFlag ? "plan" : "shown");
    EXPECT_EQ(0, Run(plan, Script("ATTDEF\nC\n\nnum\n7\n1,1\n0.5\n0\nTEXT\n2,2\n0.25\n15\nFirst\nTEXT\n\n"
                                  "Second\nEND\n")))
        << Output();
    EXPECT_FALSE(Has(Output(), "could not be added")) << Output();
    SessionLoopReset();
    Probe(kCmdStatus, &Look);
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    ASSERT_EQ(3u, g_placed.size()) << Output();
    EXPECT_EQ(kTypeCodeAttributeDef, g_placed[0].type);
    EXPECT_EQ("NUM", g_placed[0].tag);
    EXPECT_EQ("7", g_placed[0].text);
    ExpectAt(g_placed[0].at, 1, 1, "the definition");
    EXPECT_EQ("First", g_placed[1].text);
    ExpectAt(g_placed[1].at, 2, 2, "the first line");
    EXPECT_EQ("Second", g_placed[2].text);
    const double step = kLine * 0.25;
    ExpectAt(g_placed[2].at, 2 + step * std::sin(15 * kDeg), 2 - step * std::cos(15 * kDeg),
             "the second line");
    EXPECT_EQ(kAttributeConstant, g_mode) << "the mode word is filed with the drawing";
}

}  // namespace attribute_text_test
}  // namespace drafter
