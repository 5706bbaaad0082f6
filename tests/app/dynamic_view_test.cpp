// The dynamic view command through the real command loop: the option steps as a table (each option, the
// Undo option at the first step and after steps, a cancel putting the view back, a point at the prompt),
// the built-in model made once and never left in the drawing, the whole command undone, and the face table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/view/dynamic_view.h"
#include "database/tables/legacy_table.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/settings_copy.h"
#include "input/input_services.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace dynamic_view_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

struct Seen {
    DynamicViewValues view;
    int references = -1;  // block references left in the drawing
    int blocks = -1;      // records of the block table
    int model = -1;       // the model's block index (-1: none)
};
Seen g_seen;
Seen g_before;
int g_looks = 0;

// The probe (on HATCH): the view values, the references and the model's block; the first look of a
// session is kept as the view before the command.
int Look(const char*) {
    if (g_looks++ == 1) g_before = g_seen;
    g_seen = Seen{};
    g_seen.view = DynamicViewValuesGet();
    g_seen.references = 0;
    EntityReaderRewind();
    while (EntityReadNext() == 0)
        if (EntityRecord().TypeCode == kTypeCodeBlockRef) ++g_seen.references;
    IgnoreResult(CurrentObjectRelease());
    const LegacyTableHandle* blocks = LegacyTableHandleOf(kLegacyTableBlock);
    g_seen.blocks = LegacyTableCount(blocks);
    LegacyTableEntry entry{};
    g_seen.model = TableLookupByNameInTables(blocks, kDynamicViewModelName, &entry);
    return kCommandDone;
}

class DynamicViewTest : public HeadlessSession {
protected:
    void Session(const std::string& keys) {
        SessionLoopReset();
        *InputSpaceSettings() = SpaceSettingsRecord{};
        // A plan view of height 9 around (6, 4.5); the drawing about to be made takes it over.
        LegacyViewSettings* g = LegacyViewSettingsGet();
        g->target = Point3(0, 0, 0);
        g->direction = Vector3(0, 0, 1);
        g->centre = Point2{6, 4.5};
        g->viewSize = 9;
        g->twist = 0;
        g->lensLength = 50;
        g->frontClip = g->backClip = 0;
        g->viewMode = 0;
        Probe(kCmdHatch, &Look);
        g_looks = 0;
        const std::string plan = MakeDrawing("plan" + std::to_string(++runs_));
        Run(plan, "", "LINE\n1,1\n5,5\n\nHATCH\n" + keys + "HATCH\n");
    }
    int runs_ = 0;
};

constexpr double kDegree = M_PI / 180.0;

TEST_F(DynamicViewTest, OptionSteps) {
    const struct {
        const char* name;
        const char* keys;
        double twist, size;
        Point3 target;
        Vector3 direction;
        int mode, steps;
        bool nothingToUndo;
    } cases[] = {
        // size: the factor of the view height; target and direction: (0,0,0) and (0,0,1) stand for "as
        // before" where the option does not set them.
        {"twist", "DYNVIEW\n\nTwist\n30\n\n", 30 * kDegree, 1, {0, 0, 0}, {0, 0, 1}, 0, 1, false},
        {"zoom", "DYNVIEW\n\nZoom\n2\nX\n", 0, 0.5, {0, 0, 0}, {0, 0, 1}, 0, 1, false},
        {"points", "DYNVIEW\n\nPoints\n1,2,3\n1,2,13\nDone\n", 0, 1, {1, 2, 3}, {0, 0, 10}, 0, 1, false},
        {"target", "DYNVIEW\n\nTarget\n4,5,0\n\n", 0, 1, {4, 5, 0}, {0, 0, 1}, 0, 1, false},
        {"distance turns perspective on",
         "DYNVIEW\n\nDistance\n20\n\n",
         0,
         1,
         {0, 0, 0},
         {0, 0, 20},
         1,
         1,
         false},
        {"perspective twice is off",
         "DYNVIEW\n\nPerspective\nPerspective\n\n",
         0,
         1,
         {0, 0, 0},
         {0, 0, 1},
         0,
         2,
         false},
        {"front clip", "DYNVIEW\n\nClip\nFront\n2\n\n", 0, 1, {0, 0, 0}, {0, 0, 1}, 2, 1, false},
        {"camera angles", "DYNVIEW\n\nCamera\n90\n0\n\n", 0, 1, {0, 0, 0}, {0, 1, 0}, 0, 1, false},
        {"a point places the camera", "DYNVIEW\n\n3,0,4\n\n", 0, 1, {0, 0, 0}, {3, 0, 4}, 0, 1, false},
        {"a text is no option", "DYNVIEW\n\nfoo\n\n", 0, 1, {0, 0, 0}, {0, 0, 1}, 0, 0, false},
        {"undo at the first step does nothing",
         "DYNVIEW\n\nUndo\n\n",
         0,
         1,
         {0, 0, 0},
         {0, 0, 1},
         0,
         0,
         true},
        {"undo takes the last step back",
         "DYNVIEW\n\nTwist\n30\nZoom\n2\nUndo\n\n",
         30 * kDegree,
         1,
         {0, 0, 0},
         {0, 0, 1},
         0,
         1,
         false},
        {"undo twice, then nothing",
         "DYNVIEW\n\nTwist\n30\nZoom\n2\nUndo\nUndo\nUndo\n\n",
         0,
         1,
         {0, 0, 0},
         {0, 0, 1},
         0,
         0,
         true},
        {"a step after an undo",
         "DYNVIEW\n\nTwist\n30\nUndo\nZoom\n3\n\n",
         0,
         1.0 / 3,
         {0, 0, 0},
         {0, 0, 1},
         0,
         1,
         false},
        {"a cancel puts the view back",
         "DYNVIEW\n\nTwist\n30\nZoom\n2\n\x03",
         0,
         1,
         {0, 0, 0},
         {0, 0, 1},
         0,
         2,
         false},
        {"the undo command takes the command back",
         "DYNVIEW\n\nTwist\n30\nZoom\n2\n\nUNDO\n1\n",
         0,
         1,
         {0, 0, 0},
         {0, 0, 1},
         0,
         2,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session(c.keys);
        const DynamicViewValues& v = g_seen.view;
        const DynamicViewValues& b = g_before.view;
        EXPECT_NEAR(v.twist, c.twist, 1e-9) << Output();
        EXPECT_NEAR(v.size, b.size * c.size, 1e-9);
        const bool sameTarget = c.target.x == 0 && c.target.y == 0 && c.target.z == 0;
        const Point3 target = sameTarget ? b.target : c.target;
        EXPECT_NEAR(v.target.x, target.x, 1e-9);
        EXPECT_NEAR(v.target.y, target.y, 1e-9);
        EXPECT_NEAR(v.target.z, target.z, 1e-9);
        const bool sameDirection = c.direction.x == 0 && c.direction.y == 0 && c.direction.z == 1;
        const Vector3 direction = sameDirection ? b.direction : c.direction;
        EXPECT_NEAR(v.direction.x, direction.x, 1e-9);
        EXPECT_NEAR(v.direction.y, direction.y, 1e-9);
        EXPECT_NEAR(v.direction.z, direction.z, 1e-9);
        EXPECT_EQ(v.mode & 7, (b.mode & 7) ^ c.mode);
        EXPECT_EQ(DynamicViewLastSteps(), c.steps) << Output();
        EXPECT_EQ(Has(Output(), "Nothing to undo"), c.nothingToUndo) << Output();
        EXPECT_EQ(g_seen.references, 0);
        EXPECT_EQ(DynamicViewActive(), 0);
    }
}

TEST_F(DynamicViewTest, TheModelIsMadeOnceAndNeverLeft) {
    Session("");
    const int blocksBefore = g_seen.blocks;
    EXPECT_LT(g_seen.model, 0);
    Session("DYNVIEW\n\nX\nDYNVIEW\n\nTwist\n10\nX\n");
    EXPECT_GE(g_seen.model, 0) << Output();
    EXPECT_EQ(g_seen.blocks, blocksBefore + 1);
    EXPECT_EQ(g_seen.references, 0);
}

// With objects selected no model is made; the options work the same.
TEST_F(DynamicViewTest, ASelectionIsWatchedWithoutTheModel) {
    Session("DYNVIEW\nALL\n\nTwist\n45\n\n");
    EXPECT_LT(g_seen.model, 0) << Output();
    EXPECT_EQ(g_seen.references, 0);
    EXPECT_NEAR(g_seen.view.twist, 45 * kDegree, 1e-9) << Output();
    EXPECT_FALSE(Has(Output(), "could not be made")) << Output();
}

// ---- End to end ------------------------------------------------------------------------------------------

struct SeenText {
    std::string text;
    int horizontal = 0;
};
std::vector<SeenText> g_texts;

// The probe of the reopened drawing: its texts and the view values.
int LookAll(const char* name) {
    g_texts.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0)
        if (EntityRecord().TypeCode == kTypeCodeText && EntityRecord().TextString)
            g_texts.push_back({EntityRecord().TextString, EntityRecord().HorizontalAlign});
    IgnoreResult(CurrentObjectRelease());
    return Look(name);
}

// A script through the real loop replaces a word, types two lines, centres a text, turns the view and
// zooms it, prints the status and writes a PNG and an SVG, then ends (saving); reopened, the drawing holds
// the texts, the centred justification and the view, and the files hold the drawing.
TEST_F(DynamicViewTest, AScriptEditsTextsSetsTheViewAndTheReopenedDrawingKeepsThem) {
    SessionLoopReset();
    *InputSpaceSettings() = SpaceSettingsRecord{};
    LegacyViewSettings* g = LegacyViewSettingsGet();
    g->twist = 0;
    g->viewMode = 0;
    const std::string plan = MakeDrawing("plan");
    g_looks = 0;
    Probe(kCmdHatch, &LookAll);
    EXPECT_EQ(0, Run(plan, Script("TEXT\n1,1\n0.5\n0\nred fox\n"
                                  "FINDREPLACE\nY\nred\ngreen\n\n"
                                  "TEXTTYPED\n1,4\n0.5\n0\nfirst\nsecond\n\n"
                                  "TEXTEDIT\nALL\njust_centre=1\n\n\n"
                                  "HATCH\n"
                                  "DYNVIEW\n\nTwist\n30\nZoom\n2\nX\n"
                                  "STATUS\nOUTPUT\nPng\nplan.png\nOUTPUT\nSvg\nplan.svg\nEND\n")))
        << Output();
    const double size = g_seen.view.size;
    EXPECT_TRUE(Has(Output(), "Model space uses")) << Output();
    // Reopened with the session's view values put back: the drawing brings its own.
    SessionLoopReset();
    g->twist = 0;
    g->viewSize = 1;
    g_looks = 0;
    EXPECT_EQ(0, Run(plan, Script("HATCH\nQUIT\n", "probe"))) << Output();
    EXPECT_FALSE(Has(Output(), "left out")) << "the model's block reads back: " << Output();
    ASSERT_EQ(g_texts.size(), 3u) << Output();
    EXPECT_EQ(g_texts[0].text, "green fox");
    EXPECT_EQ(g_texts[0].horizontal, 1);
    EXPECT_EQ(g_texts[1].text, "first");
    EXPECT_EQ(g_texts[2].text, "second");
    EXPECT_NEAR(g_seen.view.twist, 30 * kDegree, 1e-9);
    EXPECT_NEAR(g_seen.view.size, size / 2, 1e-9);
    EXPECT_EQ(g_seen.references, 0);
    EXPECT_GE(g_seen.model, 0);
    ASSERT_TRUE(Exists(Path("plan.png")));
    EXPECT_EQ(Bytes(Path("plan.png")).substr(1, 3), "PNG");
    const std::string svg = Bytes(Path("plan.svg"));
    EXPECT_GT(Count(svg, "<line "), 10) << svg;
}

TEST(DynamicViewModel, FaceTableAndCoordinates) {
    const struct {
        std::int8_t byte;
        double value;
    } coordinates[] = {{0, 0.0},      {50, 0.5},     {49, 0.495}, {51, 0.505},
                       {-41, -0.415}, {-39, -0.385}, {100, 1.0}};
    for (const auto& c : coordinates)
        EXPECT_NEAR(DynamicViewModelCoordinate(c.byte), c.value, 1e-12) << int(c.byte);
    ASSERT_EQ(DynamicViewModelFaceCount(), 9);
    Point3 corners[4];
    int colour = -1, edges = -1;
    ASSERT_EQ(1, DynamicViewModelFace(0, corners, &colour, &edges));
    EXPECT_EQ(colour, 8);
    EXPECT_EQ(edges, 0);
    EXPECT_NEAR(corners[2].x, 1.0, 1e-12);
    EXPECT_NEAR(corners[2].y, 0.6, 1e-12);
    // The front roof slope's ridge (29) lies the offset above 0.29.
    ASSERT_EQ(1, DynamicViewModelFace(5, corners, &colour, &edges));
    EXPECT_NEAR(corners[2].y, 0.295, 1e-12);
    EXPECT_EQ(0, DynamicViewModelFace(9, corners, &colour, &edges));
}

}  // namespace dynamic_view_test
}  // namespace drafter
