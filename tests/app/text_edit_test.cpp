// The text edit command through the real command loop: the dialog's answers as a table (value, a line
// passed over, justification, mirror flags, style of the same name, a bad point, a refused two-point
// justification, a cancelled dialog), the command's Undo keyword (at once, after one and after two edits),
// and an attribute definition's tag, prompt and default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/modify/text_edit.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "input/input_services.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace text_edit_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

struct Seen {
    std::string text;
    Point3 insert, align;
    int horizontal = 0, vertical = 0, flags = 0;
    std::string tag, prompt;
};
std::vector<Seen> g_seen;

// The probe (on HATCH): the texts and attribute definitions of the drawing, in order.
int Look(const char*) {
    g_seen.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode != kTypeCodeText && r.TypeCode != kTypeCodeAttributeDef) continue;
        Seen s;
        s.text = r.TextString ? r.TextString : "";
        s.insert = r.TextPoint;
        s.align = r.AlignPoint;
        s.horizontal = r.HorizontalAlign;
        s.vertical = r.VerticalAlign;
        s.flags = r.TextGenFlags;
        s.tag = r.TagString ? r.TagString : "";
        s.prompt = r.PromptString ? r.PromptString : "";
        g_seen.push_back(s);
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

// Two texts on layer 0, "alpha" at (1,1) and "beta" at (1,3). The headless session has no pixels to pick
// at: ALL picks the first entity (alpha) and Last the last one (beta).
const char* const kDrawing = "TEXT\n1,1\n0.5\n0\nalpha\nTEXT\n1,3\n0.5\n0\nbeta\n";

class TextEditTest : public HeadlessSession {
protected:
    void Session(const std::string& keys) {
        SessionLoopReset();
        *InputSpaceSettings() = SpaceSettingsRecord{};
        g_seen.clear();
        Probe(kCmdHatch, &Look);
        const std::string plan = MakeDrawing("plan" + std::to_string(++runs_));
        Run(plan, "", std::string(kDrawing) + keys + "HATCH\n");
    }
    int runs_ = 0;
};

bool Near(const Point3& p, double x, double y) {
    return std::abs(p.x - x) < 1e-9 && std::abs(p.y - y) < 1e-9;
}

TEST_F(TextEditTest, DialogAnswers) {
    const struct {
        const char* name;
        const char* keys;
        std::vector<std::string> texts;
        int edits;
        int horizontal, vertical, flags;
    } cases[] = {
        {"the value", "TEXTEDIT\nALL\ntext=omega\n\n\n", {"omega", "beta"}, 1, 0, 0, 0},
        {"a line is passed over",
         "LINE\n5,8\n9,8\n\nTEXTEDIT\nL\nALL\ntext=gamma\n\n\n",
         {"gamma", "beta"},
         1,
         0,
         0,
         0},
        {"two texts one after the other",
         "TEXTEDIT\nALL\ntext=one\n\nL\ntext=two\n\n\n",
         {"one", "two"},
         2,
         0,
         0,
         0},
        {"nothing changed is no edit", "TEXTEDIT\nALL\n\n\n", {"alpha", "beta"}, 0, 0, 0, 0},
        {"a cancelled dialog changes nothing",
         "TEXTEDIT\nALL\ntext=omega\n\x03\n",
         {"alpha", "beta"},
         0,
         0,
         0,
         0},
        {"centre justification", "TEXTEDIT\nALL\njust_centre=1\n\n\n", {"alpha", "beta"}, 1, 1, 0, 0},
        {"the first justification set decides",
         "TEXTEDIT\nALL\njust_bottom_right=1\njust_top_left=1\n\n\n",
         {"alpha", "beta"},
         1,
         0,
         3,
         0},
        {"mirror flags", "TEXTEDIT\nALL\nmirror_x=1\nupside_down=1\n\n\n", {"alpha", "beta"}, 1, 0, 0, 6},
        {"a bad point is kept", "TEXTEDIT\nALL\npoint=abc\n\n\n", {"alpha", "beta"}, 0, 0, 0, 0},
        {"fit with one point is refused", "TEXTEDIT\nALL\njust_fit=1\n\n\n", {"alpha", "beta"}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session(c.keys);
        ASSERT_EQ(g_seen.size(), 2u) << Output();
        std::vector<std::string> texts;
        for (const Seen& s : g_seen) texts.push_back(s.text);
        EXPECT_EQ(texts, c.texts) << Output();
        EXPECT_EQ(TextEditLastCount(), c.edits) << Output();
        EXPECT_EQ(g_seen[0].horizontal, c.horizontal);
        EXPECT_EQ(g_seen[0].vertical, c.vertical);
        EXPECT_EQ(g_seen[0].flags, c.flags);
    }
}

TEST_F(TextEditTest, PointsFollowTheJustification) {
    // Changing only the text of a left text keeps its insertion point.
    Session("TEXTEDIT\nALL\ntext=a much longer text\n\n\n");
    ASSERT_EQ(g_seen.size(), 2u) << Output();
    EXPECT_TRUE(Near(g_seen[0].insert, 1, 1));
    // A new centre pair takes the dialog's point (the insertion point shown) as the alignment point.
    Session("TEXTEDIT\nALL\njust_centre=1\n\n\n");
    ASSERT_EQ(g_seen.size(), 2u) << Output();
    EXPECT_TRUE(Near(g_seen[0].align, 1, 1)) << g_seen[0].align.x << "," << g_seen[0].align.y;
    EXPECT_LT(g_seen[0].insert.x, 1.0);
    // Middle left with a point typed: the alignment point is the point given.
    Session("TEXTEDIT\nALL\njust_middle_left=1\npoint=4,5\n\n\n");
    ASSERT_EQ(g_seen.size(), 2u) << Output();
    EXPECT_TRUE(Near(g_seen[0].align, 4, 5));
    // Fit between two points: the insertion point and the alignment point are the dialog's two.
    Session("TEXTEDIT\nALL\njust_fit=1\npoint=2,2\nsecond=6,2\n\n\n");
    ASSERT_EQ(g_seen.size(), 2u) << Output();
    EXPECT_EQ(g_seen[0].horizontal, 5);
    EXPECT_TRUE(Near(g_seen[0].insert, 2, 2));
    EXPECT_TRUE(Near(g_seen[0].align, 6, 2));
    // A bad point is reported and the point kept.
    Session("TEXTEDIT\nALL\npoint=abc\n\n\n");
    EXPECT_TRUE(Has(Output(), "is not a point")) << Output();
    EXPECT_TRUE(Near(g_seen[0].insert, 1, 1));
}

TEST_F(TextEditTest, UndoKeyword) {
    const struct {
        const char* name;
        const char* keys;
        std::vector<std::string> texts;
        bool nothing;
    } cases[] = {
        {"at once finds nothing", "TEXTEDIT\nU\n\n", {"alpha", "beta"}, true},
        {"takes the edit back", "TEXTEDIT\nALL\ntext=omega\n\nU\n\n", {"alpha", "beta"}, false},
        {"takes only the last edit back",
         "TEXTEDIT\nALL\ntext=omega\n\nL\ntext=gamma\n\nU\n\n",
         {"omega", "beta"},
         false},
        {"twice takes both back",
         "TEXTEDIT\nALL\ntext=omega\n\nL\ntext=gamma\n\nU\nU\n\n",
         {"alpha", "beta"},
         false},
        {"once more than edits finds nothing",
         "TEXTEDIT\nALL\ntext=omega\n\nU\nU\n\n",
         {"alpha", "beta"},
         true},
        {"an edit after an undo stays",
         "TEXTEDIT\nALL\ntext=omega\n\nU\nL\ntext=gamma\n\n\n",
         {"alpha", "gamma"},
         false},
        {"the undo command takes the whole command back",
         "TEXTEDIT\nALL\ntext=omega\n\nL\ntext=gamma\n\n\nUNDO\n1\n",
         {"alpha", "beta"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session(c.keys);
        std::vector<std::string> texts;
        for (const Seen& s : g_seen) texts.push_back(s.text);
        EXPECT_EQ(texts, c.texts) << Output();
        EXPECT_EQ(Has(Output(), "Nothing of this command to undo"), c.nothing) << Output();
    }
}

TEST_F(TextEditTest, AttributeDefinition) {
    Session(
        "ATTDEF\n\nSIZE\nSize?\nsmall\n8,1\n0.5\n0\n"
        "TEXTEDIT\nL\ntag=WIDTH\nprompt=Width?\ndefault=wide\n\n\n");
    ASSERT_EQ(g_seen.size(), 3u) << Output();
    EXPECT_EQ(g_seen[2].tag, "WIDTH") << Output();
    EXPECT_EQ(g_seen[2].prompt, "Width?");
    EXPECT_EQ(g_seen[2].text, "wide");
}

TEST(TextEditTable, JustificationsAreDistinct) {
    for (int i = 0; i < kTextEditJustificationCount; ++i)
        for (int j = i + 1; j < kTextEditJustificationCount; ++j) {
            const auto& a = kTextEditJustifications[i];
            const auto& b = kTextEditJustifications[j];
            EXPECT_FALSE(a.horizontal == b.horizontal && a.vertical == b.vertical) << a.key << " " << b.key;
        }
}

}  // namespace text_edit_test
}  // namespace drafter
