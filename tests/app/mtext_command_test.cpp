// MTEXT: the keyword table of the two corner prompts (one numbering for both), and the command through the
// loop: two typed lines become two paragraphs, the width comes from the corners (zero for corners with the
// same x, and for a width below the height), and a cancelled text line leaves nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/draw/mtext_command.h"
#include "database/api/api_annotation.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace mtext_command_test {

// Values copied out of one MTEXT while the drawing is still open, so the checks can run after the
// session has ended. Width and height start at -1 because 0 is an expected width: a field that was
// not filled cannot pass for "no width".
struct Seen {
    std::string contents;
    double width = -1, height = -1, rotation = 0;
    int attachment = 0, flow = 0;
    Point3 location;
};
// Look takes no context argument, so its findings reach the test body through this list.
std::vector<Seen> g_seen;

// Runs as the STATUS command inside the session and lists the drawing's MTEXT entities. It clears
// the list first, so a script has to reach STATUS; otherwise the previous case's findings would be
// compared.
int Look(const char*) {
    g_seen.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        // The cast below needs a live object, so other record types and empty object pointers are
        // passed over first; objects of another kind then drop out through the null cast result.
        if (r.TypeCode != kTypeCodeObjectEntity || !r.CurrentObject) continue;
        auto* text = KindCast<ApiMText>(static_cast<ObjectBase*>(r.CurrentObject));
        if (!text) continue;
        Seen s;
        const char* contents = ApiMTextGetContents(text);
        // Assigning a null pointer to a std::string is undefined, so null contents are recorded as
        // empty text.
        s.contents = contents ? contents : "";
        s.width = ApiMTextGetWidth(text);
        s.rotation = ApiMTextGetRotation(text);
        s.height = ApiMTextGetHeight(text);
        s.attachment = ApiMTextGetAttachment(text);
        s.flow = ApiMTextGetDrawingDirection(text);
        ApiMTextGetLocation(text, &s.location);
        g_seen.push_back(s);
    }
    return kCommandDone;
}

class MTextCommandTest : public HeadlessSession {
protected:
    // Lets one test run several sessions: the script, the loop and the input state left by the
    // last run are dropped first. The interactive flag must be cleared after the modes are
    // replaced, since the fresh SessionModes would overwrite it.
    int RunAgain(const std::string& drawing, const std::string& script, const std::string& keys = "") {
        ScriptFileControl(kScriptStop);
        SessionAbandon();
        SessionLoopReset();
        SessionModesGet() = SessionModes{};
        SessionModesGet().interactive = 0;
        InputStateReset();
        return Run(drawing, script, keys);
    }
};

// The answer is the option's own number when the prompt goes on, 0 when a width ends the corner
// input, and -4 for a cancel or an unknown number such as 19.
TEST_F(MTextCommandTest, OneNumberingForBothCorners) {
    struct OptionCase {
        int number;
        const char* keys;
        int answer;
        MTextOptions expect;
    };
    // Attachment 9 and flow 2 differ from the 1 that an empty answer or H gives, so a change
    // shows, and a cancelled option must leave both as they were.
    MTextOptions base;
    base.attachment = 9;
    base.flow = 2;
    auto with = [&](auto change) {
        MTextOptions o = base;
        change(o);
        return o;
    };
    // Numbers 6, 10 and 14 give attachments 1, 5 and 9, the number less 5. For 18 the width is the
    // distance between the points: 1,1 to 4,5 is 3 across and 4 up, so 5.
    const OptionCase cases[] = {
        {6, "", 6, with([](MTextOptions& o) { o.attachment = 1; })},
        {14, "", 14, with([](MTextOptions& o) { o.attachment = 9; })},
        {10, "", 10, with([](MTextOptions& o) { o.attachment = 5; })},
        {15, "", 15, with([](MTextOptions& o) { o.flow = 1; })},
        {16, "", 16, with([](MTextOptions& o) { o.flow = 2; })},
        {1, "MR\n", 1, with([](MTextOptions& o) { o.attachment = 6; })},
        {1, "\n", 1, with([](MTextOptions& o) { o.attachment = 1; })},  // empty: top left
        {1, "\x03", -4, base},
        {5, "H\n", 5, with([](MTextOptions& o) { o.flow = 1; })},
        {4, "2.5\n", 4, with([](MTextOptions& o) { o.height = 2.5; })},
        {17, "4.5\n", 0, with([](MTextOptions& o) { o.width = 4.5; })},     // ends the corner input
        {18, "1,1\n4,5\n", 0, with([](MTextOptions& o) { o.width = 5.0; })}, // two points
        {17, "\x03", -4, base},
        {19, "", -4, base},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.number);
        SCOPED_TRACE(c.keys);
        MTextOptions options = base;
        Keys(c.keys);
        EXPECT_EQ(c.answer, MTextOption(&options, c.number));
        EXPECT_EQ(c.expect.attachment, options.attachment);
        EXPECT_EQ(c.expect.flow, options.flow);
        EXPECT_NEAR(c.expect.rotation, options.rotation, 1e-9);
        EXPECT_NEAR(c.expect.width, options.width, 1e-9);
        EXPECT_NEAR(c.expect.height, options.height, 1e-9);
    }
}

TEST_F(MTextCommandTest, ThroughTheCommandLoop) {
    struct LoopCase {
        const char* label;
        const char* script;  // after MTEXT; the text lines follow the corners
        const char* keys;    // typed after the script (a cancel)
        int count;
        const char* contents;
        double width;
        int attachment;
        double rotation = 0.0;
    };
    // The width is the x distance of the corners: 1 to 8 gives 7, also under a rotation of 90
    // degrees. With height 2, corners at 1 and 2.5 are only 1.5 apart, so the width becomes 0. The
    // blank line after the text ends the input.
    const LoopCase cases[] = {
        {"two lines, two paragraphs", "1,9\n8,7\nFirst line\nSecond\n\n", "", 1, "First line\\PSecond", 7.0, 1},
        {"corners with the same x: no width", "1,9\n1,7\nX\n\n", "", 1, "X", 0.0, 1},
        {"a width below the height is none", "1,9\nH\n2\n2.5,7\nX\n\n", "", 1, "X", 0.0, 1},
        {"a keyword attachment at the first corner", "BR\n1,9\n8,7\nX\n\n", "", 1, "X", 7.0, 9},
        {"an empty attachment answer is top left", "BR\nJ\n\n1,9\n8,7\nX\n\n", "", 1, "X", 7.0, 1},
        {"the width keyword ends the opposite corner", "1,9\nW\n3\nX\n\n", "", 1, "X", 3.0, 1},
        {"a rotation keyword", "R\n90\n1,9\n8,7\nX\n\n", "", 1, "X", 7.0, 1, M_PI / 2},
        {"a cancelled text line makes nothing", "1,9\n8,7\nA\n", "\x03STATUS\nQUIT\n", 0, "", 0.0, 0},
    };
    Probe(kCmdStatus, &Look);
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string plan = MakeDrawing("plan");
        // A case with keys must leave the script at the open text prompt, so that the cancel
        // arrives there; its keys then bring their own STATUS and QUIT. Added here as well, STATUS
        // would be read as a line of text.
        const std::string tail = *c.keys ? "" : "STATUS\nQUIT\n";
        RunAgain(plan, Script(std::string("MTEXT\n") + c.script + tail), c.keys);
        // Stops the test on a wrong count, because the checks below index the first element.
        ASSERT_EQ(static_cast<std::size_t>(c.count), g_seen.size()) << Output();
        if (c.count == 0) continue;
        EXPECT_EQ(c.contents, g_seen[0].contents);
        EXPECT_NEAR(c.width, g_seen[0].width, 1e-9);
        EXPECT_EQ(c.attachment, g_seen[0].attachment);
        EXPECT_NEAR(c.rotation, g_seen[0].rotation, 1e-9);
        // Each case that makes a text picks 1,9 first, and the location stays at that corner even
        // with the bottom right attachment.
        EXPECT_NEAR(1.0, g_seen[0].location.x, 1e-9);
        EXPECT_NEAR(9.0, g_seen[0].location.y, 1e-9);
    }
}

}  // namespace mtext_command_test
}  // namespace drafter
