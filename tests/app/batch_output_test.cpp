// The batch entity command through the real command loop: answers and counts, the layer filter, one-by-one
// answers and a stop, a run with no candidates that changes nothing, undo of a run, and the replacement
// routine's cases.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/session/batch_output.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "platform/file_fault.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace batch_output_test {

// Runs the FINDREPLACE and output commands from typed scripts on small drawings and checks what
// they changed, counted, printed and wrote. A run goes through Session, which draws two texts,
// feeds the case's keys and ends with HATCH, where the probe Look copies the resulting texts into
// g_texts. The output tests put RunOutput on EXPORTBMP, so the command's result and error flag
// land in globals as well. Those globals outlive a run, so they are reset before use. The last
// test saves, reopens the same drawing and looks again.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// Filled by Look during a run and read after it. Session empties it first, so a script that never
// reaches HATCH leaves no texts from the run before to be compared.
std::vector<std::string> g_texts;

// The probe (on HATCH): the texts of the drawing's text entities, in order.
int Look(const char*) {
    g_texts.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        // The null test comes first because a std::string cannot be built from a null pointer.
        // Storing a std::string keeps the text after the reader moves on to the next record.
        if (EntityRecord().TypeCode == kTypeCodeText && EntityRecord().TextString)
            g_texts.push_back(EntityRecord().TextString);
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

// Two texts on layer 0: "red fox red" and "blue red".
const char* const kTwoTexts = "TEXT\n1,1\n0.5\n0\nred fox red\nTEXT\n1,3\n0.5\n0\nblue red\n";

class BatchOutputTest : public HeadlessSession {
protected:
    // The keys sit between the two TEXT commands and HATCH, so they must answer every prompt of
    // their command; one answer too few and HATCH would be taken as that answer.
    int Session(const std::string& keys) {
        // Tests call Session several times, so the loop, the space settings and the collected
        // texts start afresh for each run.
        SessionLoopReset();
        *InputSpaceSettings() = SpaceSettingsRecord{};
        g_texts.clear();
        Probe(kCmdHatch, &Look);
        // The counter gives each run its own drawing, plan1, then plan2, so the two texts of one
        // case do not pile up on those of the last.
        const std::string plan = MakeDrawing("plan" + std::to_string(++runs_));
        return Run(plan, "", std::string(kTwoTexts) + keys + "HATCH\n");
    }
    int runs_ = 0;
};

TEST_F(BatchOutputTest, AnswersAndCounts) {
    const struct {
        const char* name;
        const char* keys;
        std::vector<std::string> texts;
        // The first three count text objects, the last counts occurrences. Replacing red in "red
        // fox red" and "blue red" gives changed 2 but replaced 2 + 1 = 3. Texts shut out by the
        // layer filter go to filtered and not to candidates. In the deletion case the text to find
        // is " red" with its blank, so the leading "red" of the first text stays and replaced is
        // 2. Undo restores the texts but leaves the counts of the run as they were.
        int candidates, filtered, changed, replaced;
    } cases[] = {
        {"all at once", "FINDREPLACE\n\nred\ngreen\n\n", {"green fox green", "blue green"}, 2, 0, 2, 3},
        {"replacement with blanks",
         "FINDREPLACE\nY\nfox\nbig dog\n*\n",
         {"red big dog red", "blue red"},
         1,
         0,
         1,
         1},
        {"an empty replacement deletes", "FINDREPLACE\n\n red\n\n\n", {"red fox", "blue"}, 2, 0, 2, 2},
        {"no candidates change nothing",
         "FINDREPLACE\n\npurple\ngreen\n\n",
         {"red fox red", "blue red"},
         0,
         0,
         0,
         0},
        {"the layer filter leaves them out",
         "FINDREPLACE\n\nred\ngreen\nWALLS,DOORS\n",
         {"red fox red", "blue red"},
         0,
         2,
         0,
         0},
        {"a filter with a wildcard",
         "FINDREPLACE\n\nred\ngreen\n0*\n",
         {"green fox green", "blue green"},
         2,
         0,
         2,
         3},
        {"one by one: yes then no",
         "FINDREPLACE\nN\nY\nred\ngreen\n\nY\nN\n",
         {"green fox green", "blue red"},
         2,
         0,
         1,
         2},
        {"one by one: stop at once",
         "FINDREPLACE\nN\nY\nred\ngreen\n\nS\n",
         {"red fox red", "blue red"},
         2,
         0,
         0,
         0},
        {"one by one: a cancel breaks",
         "FINDREPLACE\nN\nY\nred\ngreen\n\n\x03",
         {"red fox red", "blue red"},
         2,
         0,
         0,
         0},
        {"cancel at the text to find", "FINDREPLACE\n\n\x03", {"red fox red", "blue red"}, 0, 0, 0, 0},
        {"an empty text to find", "FINDREPLACE\n\n\n\n\n", {"red fox red", "blue red"}, 0, 0, 0, 0},
        {"undo takes the run back",
         "FINDREPLACE\n\nred\ngreen\n\nUNDO\n1\n",
         {"red fox red", "blue red"},
         2,
         0,
         2,
         3},
    };
    // After a cancel the HATCH that follows must still run as a command, since the expected texts
    // come from its probe. One by one, a single answer covers a whole text: Y on "red fox red"
    // replaces both occurrences, so changed is 1 and replaced 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session(c.keys);
        EXPECT_EQ(g_texts, c.texts) << Output();
        const BatchCounts& n = BatchLastCounts();
        EXPECT_EQ(n.candidates, c.candidates) << Output();
        EXPECT_EQ(n.filtered, c.filtered) << Output();
        EXPECT_EQ(n.changed, c.changed) << Output();
        EXPECT_EQ(n.replaced, c.replaced) << Output();
    }
}

// Y changes the first text and S stops at the second, so of 2 found, 2 - 1 = 1 is reported as
// unchanged. The second run filters on WALLS while both texts lie on layer 0, so both are reported
// as left out.
TEST_F(BatchOutputTest, TheCountsArePrintedAndAStopIsReported) {
    Session("FINDREPLACE\nN\nY\nred\ngreen\n\nY\nS\n");
    EXPECT_TRUE(Has(Output(), "2 matching objects found.")) << Output();
    EXPECT_TRUE(Has(Output(), Message(kBatchGroup, 10))) << Output();
    EXPECT_TRUE(Has(Output(), "1 matching objects left unchanged.")) << Output();
    Session("FINDREPLACE\n\nred\ngreen\nWALLS\n");
    EXPECT_TRUE(Has(Output(), "2 matching objects on other layers left out.")) << Output();
}

// Calls the routine directly, without a session. In "aaa" the match at 0 uses two letters and the
// search goes on at 2, where a lone "a" is left: "ba", count 1. Inserted text is not searched
// again, so "." to ".." ends after one replacement. An empty text to find matches nothing and
// returns 0.
TEST(BatchReplaceAll, ReplacesLeftToRightWithoutOverlap) {
    const struct {
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
        int count;
    } cases[] = {
        {"aaa", "aa", "b", "ba", 1},   {"abcabc", "abc", "", "", 2},
        {"abc", "x", "y", "abc", 0},   {"abc", "", "y", "abc", 0},
        {"a.b", ".", "..", "a..b", 1}, {"Red red", "red", "x", "Red x", 1},  // case counts
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(BatchReplaceAll(&text, c.find, c.replacement), c.count) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
}

// ---- The drawing output command
// ----------------------------------------------------------------------------

int g_outputResult = 99;
// 99 is neither of the expected values 0 and 1, so a test whose command never ran cannot pass by
// chance.
int g_errorFlag = 99;
// Read only when the command starts, so a test sets it before Session and takes it back
// afterwards.
bool g_injectFault = false;
// Returns kCommandDone even when the output failed, so the failure is seen through the two globals
// and not through the loop. The fault is cleared as soon as the command returns, which keeps it
// off the rest of the script.
int RunOutput(const char*) {
    // The disk fills up once the command runs (the drawing itself was saved before).
    if (g_injectFault) FileFaultInject(FileFaultOp::kWrite, kFileFaultDiskFull, 1000, 0);
    g_outputResult = DrawingOutputCommand();
    FileFaultClear();
    g_errorFlag = CommandErrorFlag();
    return kCommandDone;
}

// Inherits Session, so every exported drawing holds the two texts.
class DrawingOutputTest : public BatchOutputTest {
protected:
    void SetUp() override {
        BatchOutputTest::SetUp();
        Probe(kCmdExportbmp, &RunOutput);
        g_outputResult = g_errorFlag = 99;
    }
    // The fault and the clipboard function are global and would otherwise reach the next test.
    // They are taken back before the base class tears down.
    void TearDown() override {
        g_injectFault = false;
        FileFaultClear();
        OutputClipboardSet(nullptr);
        BatchOutputTest::TearDown();
    }
};

// The first answer is the kind, the second the file name; the clipboard asks for no name. A cancel
// and a failure both give result 1, and only the failure prints the message, which is why reported
// is checked apart from result.
TEST_F(DrawingOutputTest, EachKindWritesItsFileOrFails) {
    const struct {
        const char* name;
        const char* keys;
        const char* file;  // the file that must exist afterwards (nullptr: none)
        int result;
        bool reported;  // the failure message (30, 8)
    } cases[] = {
        {"an empty kind is a PNG", "EXPORTBMP\n\npic.png\n", "pic.png", 0, false},
        {"PNG by name", "EXPORTBMP\nPng\npic2.png\n", "pic2.png", 0, false},
        {"SVG", "EXPORTBMP\nSvg\nplan.svg\n", "plan.svg", 0, false},
        {"the clipboard without a window side", "EXPORTBMP\nClipboard\n", nullptr, 1, true},
        {"a cancel at the name writes nothing", "EXPORTBMP\nSvg\n\x03", nullptr, 1, false},
        {"a folder that does not exist asks again", "EXPORTBMP\nSvg\nno/such/x.svg\nthere.svg\n", "there.svg",
         0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session(c.keys);
        EXPECT_EQ(g_outputResult, c.result) << Output();
        EXPECT_EQ(g_errorFlag, c.result) << Output();
        if (c.file) {
            EXPECT_TRUE(Exists(Path(c.file))) << Output();
        }
        EXPECT_EQ(Has(Output(), Message(kOutputGroup, 8)), c.reported) << Output();
    }
    // The PNG is a PNG; the SVG holds the two texts' strokes as vectors.
    EXPECT_EQ(Bytes(Path("pic.png")).substr(1, 3), "PNG");
    const std::string svg = Bytes(Path("plan.svg"));
    EXPECT_TRUE(Has(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\"")) << svg;
    // Asks for at least 11 line elements, so a file with only the opening and closing tags would
    // not pass.
    EXPECT_GT(Count(svg, "<line "), 10) << svg;
    EXPECT_TRUE(Has(svg, "</svg>")) << svg;
}

TEST_F(DrawingOutputTest, AWriteFailingMidwayDeletesTheFile) {
    // The disk is full while the SVG is written: the file goes and the failure is reported.
    g_injectFault = true;
    Session("EXPORTBMP\nSvg\nfull.svg\n");
    g_injectFault = false;
    EXPECT_EQ(g_outputResult, 1) << Output();
    EXPECT_EQ(g_errorFlag, 1);
    EXPECT_FALSE(Exists(Path("full.svg"))) << Output();
    EXPECT_TRUE(Has(Output(), Message(kOutputGroup, 8))) << Output();
    // A file that was there before is left as it was.
    std::ofstream(Path("kept.svg")) << "earlier";
    // The temporary stream above closes at the end of its statement, so "earlier" is on the disk
    // before the fault is armed.
    g_injectFault = true;
    Session("EXPORTBMP\nSvg\nkept.svg\n");
    g_injectFault = false;
    EXPECT_EQ(g_outputResult, 1) << Output();
    EXPECT_EQ(Bytes(Path("kept.svg")), "earlier");
}

int g_clipboardCalls = 0;
std::string g_clipboardText;
// Keeps its own copy of the SVG so the test can examine it after the run. Its 0 means success, and
// the command then returns 0 too.
int Clipboard(const char* svg) {
    ++g_clipboardCalls;
    g_clipboardText = svg;
    return 0;
}

TEST_F(DrawingOutputTest, TheClipboardTakesTheSvgAndNamesKeepTheirCase) {
    OutputClipboardSet(&Clipboard);
    // The counter is global and the check below wants exactly one call, so it starts from zero
    // here.
    g_clipboardCalls = 0;
    Session("EXPORTBMP\nClipboard\n");
    EXPECT_EQ(g_outputResult, 0) << Output();
    EXPECT_EQ(g_clipboardCalls, 1);
    EXPECT_TRUE(Has(g_clipboardText, "<line ")) << g_clipboardText;
    // A typed name keeps its case and becomes the next default.
    Session("EXPORTBMP\nSvg\nMixedCase.svg\n");
    EXPECT_TRUE(Exists(Path("MixedCase.svg"))) << Output();
    EXPECT_STREQ(OutputDefaultName(), "MixedCase.svg");
    // The blank answer takes the default name. Session has reset the loop by then, so the default
    // has to survive that reset.
    Session("EXPORTBMP\nSvg\n\n");
    EXPECT_TRUE(Has(Output(), "<MixedCase.svg>")) << Output();
    // A name longer than the field is refused, not cut.
    const std::string longName = std::string(90, 'n') + ".svg";
    // The name is 90 + 4 = 94 characters long. After the refusal the command asks again, so the
    // script needs short.svg as a second answer.
    Session("EXPORTBMP\nSvg\n" + longName + "\nshort.svg\n");
    EXPECT_TRUE(Has(Output(), Message(kOutputGroup, 12))) << Output();
    EXPECT_FALSE(Exists(Path(longName)));
    EXPECT_TRUE(Exists(Path("short.svg")));
}

// ---- End to end ------------------------------------------------------------------------------------------

// A script through the real loop writes two texts, replaces a word, writes a PNG and an SVG and ends
// (saving); reopened, the drawing holds the replaced texts and the files hold the drawing.
TEST_F(BatchOutputTest, AScriptReplacesTextWritesPngAndSvgAndTheReopenedDrawingHoldsTheTexts) {
    SessionLoopReset();
    *InputSpaceSettings() = SpaceSettingsRecord{};
    // Both runs use this one path, unlike Session, because the second must open what the first
    // saved.
    const std::string plan = MakeDrawing("plan");
    // The command is reached here by its own name, OUTPUT, with no probe in between.
    EXPECT_EQ(
        0, Run(plan,
               Script(std::string(kTwoTexts) +
                      "FINDREPLACE\nY\nred\ngreen\n\nOUTPUT\nPng\nplan.png\nOUTPUT\nSvg\nplan.svg\nEND\n")))
        << Output();
    EXPECT_TRUE(Has(Output(), "3 occurrences replaced in 2 objects.")) << Output();
    // Emptying g_texts before the second run makes sure the texts compared come from the reopened
    // drawing.
    SessionLoopReset();
    g_texts.clear();
    Probe(kCmdHatch, &Look);
    EXPECT_EQ(0, Run(plan, Script("HATCH\nQUIT\n", "probe"))) << Output();
    EXPECT_EQ(g_texts, (std::vector<std::string>{"green fox green", "blue green"}));
    // Stops the test when the file is missing, since substr(1, 3) throws on an empty string.
    ASSERT_TRUE(Exists(Path("plan.png")));
    EXPECT_EQ(Bytes(Path("plan.png")).substr(1, 3), "PNG");
    const std::string svg = Bytes(Path("plan.svg"));
    EXPECT_GT(Count(svg, "<line "), 10) << svg;
}

}  // namespace batch_output_test
}  // namespace drafter
