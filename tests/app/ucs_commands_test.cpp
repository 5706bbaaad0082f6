// The user coordinate system commands through the real command loop: the options against the frames they
// make, the history of ten previous systems, saving over a name the history refers to, deleting with
// wildcards, undo of a change, and the frame of an entity by type and pick.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/input_session.h"
#include "app/session_loop.h"
#include "commands/common/entity_prep.h"
#include "commands/view/ucs_commands.h"
#include "database/entity/entity_complex.h"
#include "display/display_services.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/settings_copy.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace ucs_commands_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

constexpr double kTol = 1e-9;

struct Seen {
    UcsFrame frame;
    int index;
    int historyCount;
};
std::vector<Seen> g_seen;

// The STATUS probe: the current frame, its name index and the history count.
int Look(const char*) {
    g_seen.push_back({UcsCurrentFrame(), UcsCurrentNameIndex(), SelectSpaceSettings()->ucsHistoryCount});
    return kCommandDone;
}

// The world system in both spaces: the settings the drawing about to be made takes over.
void WorldUcsBothSpaces() {
    for (int w = 0; w < 2; ++w) {
        LegacySpaceSettings* l = LegacySpaceSettingsOf(w);
        l->origin = Point3(0, 0, 0);
        l->axes[0] = Vector3(1, 0, 0);
        l->axes[1] = Vector3(0, 1, 0);
        l->ucsIndex = -1;
    }
    DisplayUcsMatricesUpdate();
}

class UcsCommandsTest : public HeadlessSession {
protected:
    // Runs the keys on a new drawing, then the probe → the exit status.
    int Session(const std::string& keys) {
        SessionLoopReset();
        *InputSpaceSettings() = SpaceSettingsRecord{};
        WorldUcsBothSpaces();
        g_seen.clear();
        Probe(kCmdStatus, &Look);
        const std::string plan = MakeDrawing("plan" + std::to_string(++runs_));
        return Run(plan, "", keys + "STATUS\n");
    }
    int runs_ = 0;
};

void ExpectVector(const Vector3& got, const Vector3& want) {
    EXPECT_NEAR(got.x, want.x, kTol);
    EXPECT_NEAR(got.y, want.y, kTol);
    EXPECT_NEAR(got.z, want.z, kTol);
}
void ExpectFrame(const UcsFrame& got, const Point3& origin, const Vector3& x, const Vector3& y) {
    ExpectVector(Vector3(got.origin.x, got.origin.y, got.origin.z), Vector3(origin.x, origin.y, origin.z));
    ExpectVector(got.xAxis, x);
    ExpectVector(got.yAxis, y);
}

const Vector3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);
const Vector3 kMinusX(-1, 0, 0), kMinusZ(0, 0, -1);

// Each option against the frame and name index it leaves.
TEST_F(UcsCommandsTest, OptionsMakeTheirFrames) {
    const struct {
        const char* name;
        const char* keys;
        Point3 origin;
        Vector3 x, y;
        int index;
        int history;
    } cases[] = {
        {"origin", "UCS\nO\n1,2,3\n", {1, 2, 3}, kX, kY, -1, 1},
        {"empty answer: world", "UCS\nO\n1,2,3\nUCS\n\n", {0, 0, 0}, kX, kY, -1, 2},
        {"world keyword", "UCS\nO\n1,2,3\nUCS\nW\n", {0, 0, 0}, kX, kY, -1, 2},
        // The origin is typed in the current UCS.
        {"origin in a turned UCS", "UCS\nZ\n90\nUCS\nO\n1,0\n", {0, 1, 0}, kY, kMinusX, -1, 2},
        // The arbitrary-axis rule: x along world z cross the new z.
        {"z axis", "UCS\nZA\n0,0,0\n1,0,0\n", {0, 0, 0}, kY, kZ, -1, 1},
        {"z axis down", "UCS\nZA\n1,1,1\n1,1,0\n", {1, 1, 1}, kMinusX, kY, -1, 1},
        {"z axis defaults", "UCS\nZA\n\n\n", {0, 0, 0}, kX, kY, -1, 1},
        {"three points", "UCS\n3\n1,1,0\n1,2,0\n0,1,0\n", {1, 1, 0}, kY, kMinusX, -1, 1},
        {"about x", "UCS\nX\n90\n", {0, 0, 0}, kX, kZ, -1, 1},
        {"about y", "UCS\nY\n90\n", {0, 0, 0}, kMinusZ, kY, -1, 1},
        {"about z", "UCS\nZ\n90\n", {0, 0, 0}, kY, kMinusX, -1, 1},
        {"about z by default", "UCS\nZ\n\n", {0, 0, 0}, kY, kMinusX, -1, 1},
        {"view of a plan view", "UCS\nO\n1,1\nUCS\nV\n", {1, 1, 0}, kX, kY, -1, 2},
        // Save names the current system without a history entry; restore brings it back with its index.
        {"save", "UCS\nO\n1,2,3\nUCS\nS\nA\n", {1, 2, 3}, kX, kY, 0, 1},
        {"restore", "UCS\nO\n1,2,3\nUCS\nS\nA\nUCS\n\nUCS\nR\nA\n", {1, 2, 3}, kX, kY, 0, 3},
        // A change after a restore leaves the name.
        {"change after restore", "UCS\nO\n1,2,3\nUCS\nS\nA\nUCS\nO\n1,0\n", {2, 2, 3}, kX, kY, -1, 2},
        // A cancelled step changes nothing.
        {"cancelled", "UCS\nO\n1,2,3\nUCS\n3\n0,0\n\x03", {1, 2, 3}, kX, kY, -1, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Session(k.keys);
        ASSERT_FALSE(g_seen.empty()) << Output();
        const Seen& s = g_seen.back();
        ExpectFrame(s.frame, k.origin, k.x, k.y);
        EXPECT_EQ(s.index, k.index) << Output();
        EXPECT_EQ(s.historyCount, k.history);
    }
}

// Eleven changes, then eleven requests for the previous system: ten come back, newest first; the eleventh
// finds none.
TEST_F(UcsCommandsTest, TheHistoryKeepsTheLastTen) {
    std::string keys;
    for (int i = 0; i < 11; ++i) keys += "UCS\nO\n1,0\n";
    for (int i = 0; i < 11; ++i) keys += "STATUS\nUCS\nP\n";
    Session(keys);
    ASSERT_GE(g_seen.size(), 11u) << Output();
    // g_seen[0] is after the eleventh change; then after each previous.
    EXPECT_NEAR(g_seen[0].frame.origin.x, 11, kTol);
    EXPECT_EQ(g_seen[0].historyCount, 10);
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(g_seen[i].frame.origin.x, 11 - i, kTol);
        EXPECT_EQ(g_seen[i].historyCount, 10 - i);
    }
    EXPECT_EQ(Count(Output(), "There is no previous UCS."), 1) << Output();
    EXPECT_NEAR(g_seen.back().frame.origin.x, 1, kTol) << "the eleventh request changes nothing";
}

// Saving over a name clears it from the history: the previous system comes back unnamed. Answering no
// keeps the saved system.
TEST_F(UcsCommandsTest, SavingOverANameClearsItFromTheHistory) {
    Session("UCS\nO\n1,0\nUCS\nS\nA\nUCS\nO\n1,0\nUCS\nS\nA\nY\nUCS\nP\n");
    EXPECT_TRUE(Has(Output(), "UCS A already exists. Replace it")) << Output();
    ASSERT_FALSE(g_seen.empty());
    EXPECT_NEAR(g_seen.back().frame.origin.x, 1, kTol);
    EXPECT_EQ(g_seen.back().index, -1);
    // Without the save over it, the same previous system is named.
    Session("UCS\nO\n1,0\nUCS\nS\nA\nUCS\nO\n1,0\nUCS\nP\n");
    EXPECT_EQ(g_seen.back().index, 0);
    // No: the name keeps its system; restoring it gives origin 1.
    Session("UCS\nO\n1,0\nUCS\nS\nA\nUCS\nO\n1,0\nUCS\nS\nA\nN\nUCS\nR\nA\n");
    EXPECT_NEAR(g_seen.back().frame.origin.x, 1, kTol);
    EXPECT_EQ(g_seen.back().index, 0);
}

// Deleting by wildcard counts the entries erased, not those erased before; one and several are told apart.
TEST_F(UcsCommandsTest, DeleteWithWildcards) {
    Session("UCS\nS\nA1\nUCS\nS\nA2\nUCS\nS\nB1\nUCS\nD\nA*\nUCS\nD\nA*\nUCS\nD\nB1\nUCS\nR\nA1\n\x03");
    EXPECT_EQ(Count(Output(), "Deleted 2 UCSs."), 1) << Output();
    EXPECT_EQ(Count(Output(), "No matching UCS found."), 1) << Output();
    EXPECT_EQ(Count(Output(), "Deleted 1 UCS."), 1) << Output();
    EXPECT_TRUE(Has(Output(), "A1")) << Output();
}

// Undo takes a change back: the frame, its name index and the history.
TEST_F(UcsCommandsTest, UndoTakesAChangeBack) {
    Session("UCS\nO\n1,2\nUCS\nZ\n90\nUNDO\n1\n");
    ASSERT_EQ(g_seen.size(), 1u) << Output();
    ExpectFrame(g_seen[0].frame, {1, 2, 0}, kX, kY);
    EXPECT_EQ(g_seen[0].historyCount, 1);
    // The transforms follow the frame put back: UCS (1, 0) is world (2, 2).
    Point3 world;
    const Point3 ucs(1, 0, 0);
    PointUcsPlaneToWorld(&ucs, &world);
    EXPECT_NEAR(world.x, 2, kTol);
    EXPECT_NEAR(world.y, 2, kTol);
    // Back to the start: the world system and no history.
    Session("UCS\nO\n1,2\nUCS\nZ\n90\nUNDO\n2\n");
    ExpectFrame(g_seen[0].frame, {0, 0, 0}, kX, kY);
    EXPECT_EQ(g_seen[0].historyCount, 0);
}

// ---- The frame of an entity ------------------------------------------------------------------------------

struct EntityCase {
    const char* name;
    void (*make)();
    int picked;
    Point3 pick;
    int result;
    Point3 origin;
    Vector3 x, y;
    const char* message;
};
const EntityCase* g_case = nullptr;
int g_result = 0;
UcsFrame g_frame{};

void Line() {
    EntityNewOfType(kTypeCodeLine);
    EntityRecord().P1 = Point3(0, 0, 0);
    EntityRecord().P2 = Point3(10, 0, 0);
}
void Circle() {
    EntityNewOfType(kTypeCodeCircle);
    EntityRecord().Center = Point3(5, 5, 0);
    EntityRecord().Radius = 2;
}
void Arc() {
    EntityNewOfType(kTypeCodeArc);
    EntityRecord().Center = Point3(0, 0, 0);
    EntityRecord().Radius = 1;
    EntityRecord().StartAngle = 0;
    EntityRecord().EndAngle = M_PI / 2;
}
void PointEntity() {
    EntityNewOfType(kTypeCodePoint);
    EntityRecord().P1 = Point3(3, 4, 5);
}
void Face() {
    EntityNewOfType(kTypeCodeFace);
    EntityRecord().P1 = Point3(0, 0, 0);
    EntityRecord().P2 = Point3(0, 1, 0);
    EntityRecord().P3 = Point3(0, 1, 1);
    EntityRecord().P4 = Point3(0, 0, 1);
}
void FlatFace() {
    EntityNewOfType(kTypeCodeFace);
    EntityRecord().P1 = Point3(0, 0, 0);
    EntityRecord().P2 = Point3(1, 0, 0);
    EntityRecord().P3 = Point3(2, 0, 0);
    EntityRecord().P4 = Point3(3, 0, 0);
}
void Solid() {
    EntityNewOfType(kTypeCodeSolid);
    EntityRecord().P1 = Point3(2, 2, 0);
    EntityRecord().P2 = Point3(2, 2, 0);
    EntityRecord().P3 = Point3(2, 4, 0);
    EntityRecord().P4 = Point3(2, 4, 0);
}
void Trace() {
    EntityNewOfType(kTypeCodeTrace);
    EntityRecord().P1 = Point3(0, 0, 0);
    EntityRecord().P2 = Point3(0, 2, 0);
    EntityRecord().P3 = Point3(4, 0, 0);
    EntityRecord().P4 = Point3(4, 2, 0);
}
void Text() {
    EntityNewOfType(kTypeCodeText);
    EntityRecord().TextPoint = Point3(1, 2, 0);
    EntityRecord().Rotation = M_PI / 2;
}
void Reference() {
    EntityNewOfType(kTypeCodeBlockRef);
    EntityRecord().P1 = Point3(3, 0, 0);
    EntityRecord().Elevation = 1;
    EntityRecord().InsertRotation = M_PI;
}
void BlockBegin() {
    EntityNewOfType(kTypeCodeBlockBegin);
}
// The first polyline header of the drawing.
void FirstPolyline() {
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        if (EntityRecord().TypeCode == kTypeCodePolyline) return;
    }
}

int FromEntity(const char*) {
    g_case->make();
    g_result = UcsFromEntity(&g_frame, 0, g_case->picked, g_case->pick, 0);
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

TEST_F(UcsCommandsTest, TheFrameOfAnEntityByTypeAndPick) {
    const EntityCase cases[] = {
        {"line, no pick", &Line, 0, {}, 0, {0, 0, 0}, kX, kY, nullptr},
        {"line picked near its second end",
         &Line,
         1,
         {9, 0.1, 0},
         0,
         {10, 0, 0},
         kMinusX,
         Vector3(0, -1, 0),
         nullptr},
        {"line picked near its first end", &Line, 1, {1, 0, 0}, 0, {0, 0, 0}, kX, kY, nullptr},
        {"circle, no pick: the UCS x", &Circle, 0, {}, 0, {5, 5, 0}, kX, kY, nullptr},
        {"circle picked above", &Circle, 1, {5, 8, 0}, 0, {5, 5, 0}, kY, kMinusX, nullptr},
        {"arc, no pick: its start", &Arc, 0, {}, 0, {0, 0, 0}, kX, kY, nullptr},
        {"arc picked near its end", &Arc, 1, {0.1, 1, 0}, 0, {0, 0, 0}, kY, kMinusX, nullptr},
        {"point", &PointEntity, 0, {}, 0, {3, 4, 5}, kX, kY, nullptr},
        {"face", &Face, 0, {}, 0, {0, 0, 0}, kY, kZ, nullptr},
        {"solid: corner 3 when 2 coincides", &Solid, 0, {}, 0, {2, 2, 0}, kY, kMinusX, nullptr},
        {"text: its insertion point and rotation", &Text, 0, {}, 0, {1, 2, 0}, kY, kMinusX, nullptr},
        {"block reference", &Reference, 0, {}, 0, {3, 0, 1}, kMinusX, Vector3(0, -1, 0), nullptr},
        {"trace", &Trace, 0, {}, 0, {0, 1, 0}, kX, kY, nullptr},
        {"face on a line", &FlatFace, 0, {}, -1, {}, {}, {}, "The corners of the face lie on a line"},
        {"block begin", &BlockBegin, 0, {}, -1, {}, {}, {}, "A UCS cannot be aligned with a block begin."},
        {"polyline", &FirstPolyline, 0, {}, 0, {1, 1, 0}, kY, kMinusX, nullptr},
    };
    for (const EntityCase& k : cases) {
        SCOPED_TRACE(k.name);
        g_case = &k;
        g_result = 99;
        Probe(kCmdHatch, &FromEntity);
        Session("POLYLINE\n1,1\n1,5\n\nHATCH\n");
        ASSERT_EQ(g_result, k.result) << Output();
        if (k.result == 0) ExpectFrame(g_frame, k.origin, k.x, k.y);
        if (k.message) {
            EXPECT_TRUE(Has(Output(), k.message)) << Output();
        }
    }
}

// A coordinate system moved in one drawing stays with that drawing: the next drawing of the same process
// takes its own (here the world), and a point typed there lands where it is typed; the moved drawing,
// opened again, still has its own.
TEST_F(UcsCommandsTest, EachDrawingTypesPointsInItsOwnCoordinateSystem) {
    static std::vector<Point3> starts;
    Probe(kCmdStatus, [](const char*) {
        EntityReaderRewind();
        while (EntityReadNext() == 0)
            if (EntityRecord().TypeCode == kTypeCodeLine) starts.push_back(EntityRecord().P1);
        IgnoreResult(CurrentObjectRelease());
        return kCommandDone;
    });
    SessionLoopReset();
    const std::string moved = MakeDrawing("moved");
    ASSERT_EQ(0, Run(moved, Script("UCS\nO\n5,5\nEND\n", "move"))) << Output();
    static const std::string kNoFile;  // stands for a name with no file: the session makes the drawing
    const struct {
        const std::string* drawing;
        std::string name;
        double x;
    } cases[] = {{nullptr, "a new drawing", 1.0},
                 {&moved, "the moved drawing again", 6.0},
                 {&kNoFile, "a drawing the session makes", 1.0},
                 {&moved, "the moved drawing after it", 6.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionLoopReset();
        starts.clear();
        std::string drawing = c.drawing ? *c.drawing : MakeDrawing("plain");
        if (c.drawing == &kNoFile) drawing = Path("fresh.dfd");
        ASSERT_EQ(0, Run(drawing, Script("LINE\n1,2\n4,2\n\nSTATUS\nEND\n", "line"))) << Output();
        ASSERT_FALSE(starts.empty());
        EXPECT_NEAR(c.x, starts.back().x, kTol);
        EXPECT_NEAR(c.x + 1.0, starts.back().y, kTol);
    }
}

// Three-dimensional polylines, meshes and polylines without two distinct first vertices define no UCS.
TEST_F(UcsCommandsTest, PolylinesThatDefineNoUcs) {
    const EntityCase polyline{"", &FirstPolyline, 0, {}, -1, {}, {}, {}, nullptr};
    g_case = &polyline;
    Probe(kCmdHatch, &FromEntity);
    const struct {
        const char* keys;
        const char* message;
    } cases[] = {
        {"POLYLINE3D\n0,0,0\n1,0,0\n\nHATCH\n", "A 3-D polyline cannot define a UCS."},
        {"POLYLINE\n1,1\n1,1\n1,5\n\nHATCH\n", "The first two vertices of the polyline coincide"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keys);
        g_result = 99;
        Session(k.keys);
        EXPECT_EQ(g_result, -1) << Output();
        EXPECT_TRUE(Has(Output(), k.message)) << Output();
    }
}

// The frame of an entity made current quietly: no history, and the transforms follow it.
int Quiet(const char*) {
    UcsFrame f{Point3(1, 1, 0), Vector3(0, 1, 0), Vector3(-1, 0, 0)};
    UcsSetQuiet(f, -1);
    return kCommandDone;
}

TEST_F(UcsCommandsTest, SetQuietKeepsNoHistory) {
    Probe(kCmdHatch, &Quiet);
    Session("HATCH\n");
    ASSERT_EQ(g_seen.size(), 1u);
    ExpectFrame(g_seen[0].frame, {1, 1, 0}, kY, kMinusX);
    EXPECT_EQ(g_seen[0].historyCount, 0);
    Point3 world;
    const Point3 ucs(1, 0, 0);
    PointUcsPlaneToWorld(&ucs, &world);
    EXPECT_NEAR(world.x, 1, kTol);
    EXPECT_NEAR(world.y, 2, kTol);
}

// The display's UCS record follows the display's selection: the paper frame while the paper grid is drawn,
// the model frame after, whichever space is active.
TEST_F(UcsCommandsTest, TheDisplaysRecordIsTheSelectedSpacesFrame) {
    static std::vector<double> origins;
    origins.clear();
    Probe(kCmdAudit, [](const char*) {
        LegacySpaceSettingsOf(0)->origin = Point3(1, 0, 0);
        LegacySpaceSettingsOf(1)->origin = Point3(5, 0, 0);
        for (const int paper : {1, 0, 1}) {
            DisplayUcsRecordSelect(paper);
            origins.push_back(DisplayUcsRecord()->origin.x);
        }
        DisplayUcsRecordSelect(PaperSpaceActive());
        return kCommandDone;
    });
    EXPECT_EQ(0, Session("AUDIT\n"));
    EXPECT_EQ((std::vector<double>{5, 1, 5}), origins);
}

// PLAN of the current, a named and the world system, and the marker command's two stages, in a session on
// the console's view (whose marker a new drawing shows): they ask what they ask and leave the UCS as it is;
// an unknown name is asked again; UCSDIALOG's list, in the dialog model's console form, chooses the world.
TEST_F(UcsCommandsTest, PlanAndMarkerCommandsLeaveTheUcs) {
    Session(
        "UCS\nO\n1,2,3\nUCS\nS\nA\nPLAN\n\nPLAN\nW\nPLAN\nU\nB\nA\nUCSICON\nA\nON\nUCSICON\nOFF\n"
        "UCSDIALOG\nucs_list=0\n\n");
    EXPECT_EQ(Count(Output(), "<Current UCS>/Ucs/World: "), 3) << Output();
    EXPECT_TRUE(Has(Output(), "Name of UCS: B")) << Output();
    EXPECT_TRUE(Has(Output(), "[All/Noorigin/ORigin/OFF/ON] <ON>: A")) << Output();
    EXPECT_TRUE(Has(Output(), "[Noorigin/ORigin/OFF/ON] <ON>: ON")) << Output();
    ASSERT_FALSE(g_seen.empty());
    // UCSDIALOG runs the list in the dialog model's console form: the world entry chosen.
    EXPECT_TRUE(Has(Output(), "Dialog ucs_list")) << Output();
    ExpectFrame(g_seen.back().frame, {0, 0, 0}, kX, kY);
}

}  // namespace ucs_commands_test
}  // namespace drafter
