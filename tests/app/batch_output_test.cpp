// The batch entity command through the real command loop: answers and counts, the layer filter, one-by-one
// answers and a stop, a run with no candidates that changes nothing, undo of a run, and the replacement
// routine's cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/batch_output.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "input/input_services.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace batch_output_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

std::vector<std::string> g_texts;

// The probe (on HATCH): the texts of the drawing's text entities, in order.
int Look(const char*) {
    g_texts.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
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
    int Session(const std::string& keys) {
        SessionLoopReset();
        *InputSpaceSettings() = SpaceSettingsRecord{};
        g_texts.clear();
        Probe(kCmdHatch, &Look);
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
        int candidates, filtered, changed, replaced;
    } cases[] = {
        {"all at once", "FINDREPLACE\n\nred\ngreen\n\n", {"green fox green", "blue green"}, 2, 0, 2, 3},
        {"replacement with blanks", "FINDREPLACE\nY\nfox\nbig dog\n*\n", {"red big dog red", "blue red"}, 1, 0, 1, 1},
        {"an empty replacement deletes", "FINDREPLACE\n\n red\n\n\n", {"red fox", "blue"}, 2, 0, 2, 2},
        {"no candidates change nothing", "FINDREPLACE\n\npurple\ngreen\n\n", {"red fox red", "blue red"}, 0, 0, 0, 0},
        {"the layer filter leaves them out", "FINDREPLACE\n\nred\ngreen\nWALLS,DOORS\n", {"red fox red", "blue red"}, 0, 2, 0, 0},
        {"a filter with a wildcard", "FINDREPLACE\n\nred\ngreen\n0*\n", {"green fox green", "blue green"}, 2, 0, 2, 3},
        {"one by one: yes then no", "FINDREPLACE\nN\nY\nred\ngreen\n\nY\nN\n", {"green fox green", "blue red"}, 2, 0, 1, 2},
        {"one by one: stop at once", "FINDREPLACE\nN\nY\nred\ngreen\n\nS\n", {"red fox red", "blue red"}, 2, 0, 0, 0},
        {"one by one: a cancel breaks", "FINDREPLACE\nN\nY\nred\ngreen\n\n\x03", {"red fox red", "blue red"}, 2, 0, 0, 0},
        {"cancel at the text to find", "FINDREPLACE\n\n\x03", {"red fox red", "blue red"}, 0, 0, 0, 0},
        {"an empty text to find", "FINDREPLACE\n\n\n\n\n", {"red fox red", "blue red"}, 0, 0, 0, 0},
        {"undo takes the run back", "FINDREPLACE\n\nred\ngreen\n\nUNDO\n1\n", {"red fox red", "blue red"}, 2, 0, 2, 3},
    };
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

TEST_F(BatchOutputTest, TheCountsArePrintedAndAStopIsReported) {
    Session("FINDREPLACE\nN\nY\nred\ngreen\n\nY\nS\n");
    EXPECT_TRUE(Has(Output(), "2 matching objects found.")) << Output();
    EXPECT_TRUE(Has(Output(), Message(kBatchGroup, 10))) << Output();
    EXPECT_TRUE(Has(Output(), "1 matching objects left unchanged.")) << Output();
    Session("FINDREPLACE\n\nred\ngreen\nWALLS\n");
    EXPECT_TRUE(Has(Output(), "2 matching objects on other layers left out.")) << Output();
}

TEST(BatchReplaceAll, ReplacesLeftToRightWithoutOverlap) {
    const struct {
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
        int count;
    } cases[] = {
        {"aaa", "aa", "b", "ba", 1},
        {"abcabc", "abc", "", "", 2},
        {"abc", "x", "y", "abc", 0},
        {"abc", "", "y", "abc", 0},
        {"a.b", ".", "..", "a..b", 1},
        {"Red red", "red", "x", "Red x", 1},  // case counts
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(BatchReplaceAll(&text, c.find, c.replacement), c.count) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
}

}  // namespace batch_output_test
}  // namespace drafter
