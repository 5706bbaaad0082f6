// Text typed on screen through the real command loop: one text per visible line, each below the last,
// blank lines and an empty entry making nothing, a cancel making nothing; the record layout and the
// double-byte order of the replay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/draw/typed_text.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "input/input_services.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace typed_text_test {

// Drives the typed-text command with scripted keystrokes and checks what ends up in the drawing.
// Session runs the keys on a new drawing and then issues HATCH, whose handler is replaced by Look;
// Look walks the entities and leaves each text in g_texts for the test to compare. The record
// tests at the end need no session and call the encoding functions directly.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

struct SeenText {
    std::string text;
    Point3 at;
};
// Global because Look is passed as a plain function pointer and has no fixture to write to.
std::vector<SeenText> g_texts;

int Look(const char*) {
    g_texts.clear();
    EntityReaderRewind();
    // A zero return means an entity was read; any other value ends the walk.
    while (EntityReadNext() == 0) {
        if (EntityRecord().TypeCode == kTypeCodeText && EntityRecord().TextString)
            g_texts.push_back({EntityRecord().TextString, EntityRecord().TextPoint});
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

class TypedTextTest : public HeadlessSession {
protected:
    // The keys must finish or cancel their command, or the appended HATCH would be taken as its
    // input and Look would not run.
    void Session(const std::string& keys) {
        SessionLoopReset();
        *InputSpaceSettings() = SpaceSettingsRecord{};
        g_texts.clear();
        Probe(kCmdHatch, &Look);
        // The counter gives each run within a test its own drawing name: plan1, plan2 and so on.
        const std::string plan = MakeDrawing("plan" + std::to_string(++runs_));
        Run(plan, "", keys + "HATCH\n");
    }
    int runs_ = 0;
};

TEST_F(TypedTextTest, EachVisibleLineBecomesATextBelowTheLast) {
    const struct {
        const char* name;
        const char* keys;
        std::vector<std::string> texts;
        int made;
    } cases[] = {
        {"two lines", "TEXTTYPED\n1,1\n0.5\n0\nfirst\nsecond\n\n", {"first", "second"}, 2},
        {"a blank line makes nothing",
         "TEXTTYPED\n1,1\n0.5\n0\nfirst\n   \nthird\n\n",
         {"first", "third"},
         2},
        {"nothing typed", "TEXTTYPED\n1,1\n0.5\n0\n\n", {}, 0},
        {"a cancel makes nothing", "TEXTTYPED\n1,1\n0.5\n0\nfirst\nsec\x03", {}, 0},
        {"blanks inside are kept", "TEXTTYPED\n1,1\n0.5\n0\n a  b \n\n", {" a  b "}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session(c.keys);
        std::vector<std::string> texts;
        for (const SeenText& t : g_texts) texts.push_back(t.text);
        EXPECT_EQ(texts, c.texts) << Output();
        EXPECT_EQ(TextTypedLastCount(), c.made);
    }
    // The lines go down the page from the start point.
    Session("TEXTTYPED\n1,1\n0.5\n0\nfirst\n \nthird\n\n");
    // Stops the test on a wrong count, because the checks below index both entries.
    ASSERT_EQ(g_texts.size(), 2u) << Output();
    EXPECT_NEAR(g_texts[0].at.x, 1.0, 1e-9);
    EXPECT_NEAR(g_texts[0].at.y, 1.0, 1e-9);
    EXPECT_NEAR(g_texts[1].at.x, 1.0, 1e-9);
    // With height 0.5 the bound is y = 0, so the third typed line must sit more than two text
    // heights below the first.
    EXPECT_LT(g_texts[1].at.y, 1.0 - 2 * 0.5);
}

// The code 0x8140 must come out as bytes 81 40, while the record stores 0x1234 low byte first, as
// 34 12. The expected literal is split because b is a hex digit and would join the escape before
// it.
TEST(TypedRecords, ThirtyTwoBytesFieldByFieldAndDoubleByteOrder) {
    const TypedRecord r{0x1234, kTypedWordChar, Point3(1.5, -2.0, 3.25)};
    std::uint8_t bytes[kTypedRecordBytes];
    TypedRecordEncode(r, bytes);
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[1], 0x12);
    const TypedRecord back = TypedRecordDecode(bytes);
    EXPECT_EQ(back.code, r.code);
    EXPECT_EQ(back.word, r.word);
    // Exact comparison works because these coordinates have exact binary values.
    EXPECT_EQ(back.point.x, 1.5);
    EXPECT_EQ(back.point.y, -2.0);
    EXPECT_EQ(back.point.z, 3.25);
    // A double-byte code goes into the text high byte first.
    EXPECT_EQ(TypedLineText({'a', 0x8140, 'b'}), std::string("a\x81\x40"
                                                             "b"));
    EXPECT_EQ(TypedReplayBufferSize(10), 24);
}

}  // namespace typed_text_test
}  // namespace drafter
