// The hatch and boundary commands: polylines from traced chains (bulges under a mirroring mapping, closed
// and open builders), the command-line options (with the refused "X" and "Y"), the option dialogs' statuses
// through a scripted dialog host (and the fatal one), the association data written by HATCH and read back,
// relinking without repeats, the update of linked hatches (a boundary changed, an erased boundary object,
// a locked layer), a cancelled pick loop; and, end to end, a script that hatches with islands, edits the
// hatch's pattern with HATCHEDIT and traces a boundary with BOUNDARY, saved and reopened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/hatch/boundary_edges.h"
#include "commands/hatch/boundary_pick.h"
#include "commands/dialogs/dialog_fields.h"
#include "commands/dialogs/dialog_model.h"
#include "commands/common/entity_prep.h"
#include "commands/hatch/hatch_assoc.h"
#include "commands/hatch/hatch_command.h"
#include "commands/hatch/hatch_dialogs.h"
#include "commands/hatch/hatch_from_chains.h"
#include "commands/hatch/hatch_pattern.h"
#include "commands/hatch/hatch_state.h"
#include "commands/modify/marker_points.h"
#include "database/core/fixed_names.h"
#include "database/entity/entity_complex.h"
#include "database/tables/legacy_table.h"
#include "display/display_list.h"
#include "display/highlight_control.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_chain.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "entities/ext_data.h"
#include "foundation/message_file.h"
#include "input/object_select.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace hatch_command_test {

constexpr double kPi = 3.14159265358979323846;

// GoogleTest takes ownership of the environment, so nothing here deletes it. Registering from a
// static initialiser puts it in place before main starts the tests.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// ---- Helpers
// ------------------------------------------------------------------------------------------------

ObjectId Last() {
    // AddLine returns this id straight after its append, so it relies on the global reader
    // standing on the entity just added.
    return EntityReaderCurrent(&GlobalEntityReader());
}
ObjectId AddLine(double x1, double y1, double x2, double y2) {
    // The three steps share the one global entity record: begin the type, fill the fields, append.
    // Appending before the fields are set would put an unfilled line into the drawing.
    EntityNewOfType(kTypeCodeLine);
    EntityRecord().P1 = Point3(x1, y1, 0);
    EntityRecord().P2 = Point3(x2, y2, 0);
    // EXPECT does not stop the function, so after a failed append the caller still gets an id, but
    // the test is marked as failed.
    EXPECT_EQ(0, EntityAppendAndDraw());
    return Last();
}
std::vector<ObjectId> AddSquare(double x0, double y0, double x1, double y1) {
    // A braced list is evaluated left to right, so the sides enter the drawing as bottom, right,
    // top, left. Tests that take the first or last line of the drawing depend on this order.
    return {AddLine(x0, y0, x1, y0), AddLine(x1, y0, x1, y1), AddLine(x1, y1, x0, y1),
            AddLine(x0, y1, x0, y0)};
}

// An entity of the drawing as the walk found it.
struct Seen {
    ObjectId id;
    int type;
    int layer;
};
// Walks the drawing from the start and copies out what it needs. Because the result is a plain
// vector, a caller can load other entities while going through it; doing that inside the reading
// loop would move the shared reader.
std::vector<Seen> Walk() {
    std::vector<Seen> out;
    EntityReaderRewind();
    while (EntityReadNext() == 0)
        out.push_back({EntityState().CurrentEntityId, EntityRecord().TypeCode, EntityRecord().LayerIndex});
    IgnoreResult(CurrentObjectRelease());
    return out;
}
// Ids come back in the order of the walk, which lets callers use front() for the oldest entity of
// a type and back() for the newest.
std::vector<ObjectId> OfType(int type) {
    std::vector<ObjectId> ids;
    for (const Seen& s : Walk())
        if (s.type == type) ids.push_back(s.id);
    return ids;
}

// The vertices of a polyline: points and bulges; its flags.
struct Vertices {
    std::vector<Point3> points;
    std::vector<double> bulges;
    int flags = 0;
};
// Loads the polyline and reads onwards until the first entity that is not a vertex. If the load
// fails, the result has no vertices and flags 0.
Vertices VerticesOf(ObjectId polyline) {
    Vertices v;
    if (EntityLoadById(polyline) != 0) return v;
    // The flags are taken before the first read, because reading the next entity replaces the
    // shared record.
    v.flags = EntityRecord().PolylineFlags;
    while (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeVertex) {
        v.points.push_back(EntityRecord().P2);
        v.bulges.push_back(EntityRecord().Bulge);
    }
    IgnoreResult(CurrentObjectRelease());
    return v;
}

// The lines of a hatch's block.
std::vector<std::pair<Point3, Point3>> HatchLines(ObjectId hatch) {
    std::vector<std::pair<Point3, Point3>> lines;
    if (EntityLoadById(hatch) != 0) return lines;
    // The block index is copied out before the release, since the record is reused as soon as the
    // reader moves into the block.
    const int index = EntityRecord().BlockIndex;
    IgnoreResult(CurrentObjectRelease());
    ObjectId block = kNullObjectId;
    ObjectIdFromIndex(&block, index, kLegacyKindBlock, CurrentDatabaseWrapper());
    IdResolveAndForward(&GlobalEntityReader(), block, 1);
    // A hatch is read here as a block reference: its lines lie in the block's own entity list, and
    // the block-end entity closes that list. Entities of other types are passed over.
    while (EntityReadNext() == 0 && EntityRecord().TypeCode != kTypeCodeBlockEnd)
        if (EntityRecord().TypeCode == kTypeCodeLine) lines.push_back({EntityRecord().P1, EntityRecord().P2});
    IgnoreResult(CurrentObjectRelease());
    return lines;
}

// Fixture for the tests below. The hatch modules keep their state in globals, so it is reset both
// before and after a test; otherwise options, picks or a plane from one test would show up in the
// next.
class HatchCommandTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        Reset();
        const std::filesystem::path built =
            std::filesystem::path(MsgTableDefaultPath()).parent_path() / kHatchPatternFileName;
        // The pattern file is copied from beside the message table into the test's own directory.
        // With no copy options, copy_file fails if the target already exists, so each test needs a
        // fresh directory.
        std::filesystem::copy_file(built, Path(kHatchPatternFileName));
    }
    void TearDown() override {
        // The hatch state goes first, while the session under it still exists.
        Reset();
        HeadlessSession::TearDown();
    }
    static void Reset() {
        HatchPatternReset();
        HatchStateReset();
        HatchCommandReset();
        HatchDialogsReset();
        HatchFromChainsReset();
        BoundaryPickReset();
        BoundaryEdgesReset();
        EntityChainPlaneSet(nullptr);
        // The pending set and the notifiers come back as the program installs them.
        HatchAssocReset();
        // Starting comes after the reset, which would otherwise undo it.
        HatchAssocStart();
    }
};

// ---- Polylines from chains
// -----------------------------------------------------------------------------------

// A chain: a line (0,0)-(4,0), a half turn anticlockwise (4,0)-(4,4) about (4,2), a line back to (0,0).
EntityChain* HalfDiscChain() {
    // The caller owns the returned chain and frees it with EntityChainFree. The three pieces are
    // joined end to start, so the last one ends where the first began.
    EntityChain* chain = EntityChainCreate();
    BoundaryEdge piece{};
    piece.kind = kEdgeLine;
    piece.start = Point3(0, 0, 0);
    piece.end = Point3(4, 0, 0);
    EntityChainAppend(chain, BoundaryChainRecordNew(piece));
    piece.kind = kEdgeArc;
    piece.start = Point3(4, 0, 0);
    piece.end = Point3(4, 4, 0);
    piece.centre = Point3(4, 2, 0);
    piece.radius = 2;
    // A bulge is the tangent of a quarter of the arc's angle, positive when anticlockwise. A half
    // turn gives tan(180/4 degrees) = tan(45 degrees) = 1.
    piece.bulge = 1.0;
    EntityChainAppend(chain, BoundaryChainRecordNew(piece));
    // The same variable serves all three pieces, so it is cleared here; otherwise the arc's
    // centre, radius and bulge would be carried into the closing line.
    piece = BoundaryEdge{};
    piece.kind = kEdgeLine;
    piece.start = Point3(4, 4, 0);
    piece.end = Point3(0, 0, 0);
    EntityChainAppend(chain, BoundaryChainRecordNew(piece));
    return chain;
}

struct BuilderCase {
    const char* name;
    bool open;
    bool mirrored;
};
// Filled inside the lambda that MakeDrawing runs and checked after it returns.
Vertices g_built;
// Starts at a value no check expects, so a builder that was never called cannot pass as success.
int g_builtCode = -100;

TEST_F(HatchCommandTest, BothBuildersNegateBulgesUnderAMirroringMapping) {
    const BuilderCase cases[] = {{"closed", false, false},
                                 {"closed mirrored", false, true},
                                 {"open", true, false},
                                 {"open mirrored", true, true}};
    for (const BuilderCase& k : cases) {
        // The suffix gives each case its own drawing name: builderC, builderCM, builderO and
        // builderOM.
        MakeDrawing(std::string("builder") + (k.open ? "O" : "C") + (k.mirrored ? "M" : ""), [&] {
            const Vector3 down(0, 0, -1);
            // A plane normal pointing down mirrors the mapping: by the usual axis rule its X axis
            // is (-1,0,0), while Y stays as it was. The normal is a local variable, so the plane
            // is cleared again before the lambda ends.
            EntityChainPlaneSet(k.mirrored ? &down : nullptr);
            HatchChainMapping m;
            HatchChainMappingGet(&m);
            EXPECT_EQ(k.mirrored ? kChainMappingMirrors : 0, m.flags) << k.name;
            EntityChain* chain = HalfDiscChain();
            SelectionSet* set = SelSetNew();
            // The two builders deliver their result differently: the open one adds its polyline to
            // the selection set, the closed one leaves it in chain->entity. The lookup below
            // follows the same split.
            g_builtCode = k.open ? BoundaryPolylinesFromChain(chain, set) : BoundaryPolylineFromChain(chain);
            SelectionMember member;
            const ObjectId polyline =
                k.open ? (SelSetMemberAt(set, &member, 0) == 0 ? member.entity : 0) : chain->entity;
            g_built = VerticesOf(polyline);
            chain->entity = kNullObjectId;
            EntityChainFree(&chain);
            SelSetDelete(set);
            EntityChainPlaneSet(nullptr);
        });
        EXPECT_EQ(0, g_builtCode) << k.name;
        // One factor covers both effects of the mirror: x changes sign and so does the bulge,
        // since a mirrored arc turns the other way.
        const double sign = k.mirrored ? -1.0 : 1.0;
        // Three pieces give three vertices when closed and four when open, because the open
        // polyline has to repeat its start. This is an ASSERT since the lines below index into the
        // vectors.
        ASSERT_EQ(k.open ? 4u : 3u, g_built.bulges.size()) << k.name;
        EXPECT_DOUBLE_EQ(0.0, g_built.bulges[0]) << k.name;
        EXPECT_DOUBLE_EQ(sign * 1.0, g_built.bulges[1])
            << k.name << ": the arc turns the other way when mirrored";
        EXPECT_DOUBLE_EQ(0.0, g_built.bulges[2]) << k.name;
        // The second vertex is the chain's (4,0), so x is 4 in the plain mapping and -4 in the
        // mirrored one.
        EXPECT_NEAR(sign * 4.0, g_built.points[1].x, 1e-12) << k.name;
        EXPECT_EQ(k.open ? 0 : 1, g_built.flags & 1) << k.name << ": only the closed builder closes";
        if (k.open) {
            EXPECT_NEAR(g_built.points[0].x, g_built.points[3].x, 1e-12)
                << "the open one repeats the first point";
            EXPECT_NEAR(g_built.points[0].y, g_built.points[3].y, 1e-12);
        }
    }
    // A null chain is refused with -1, without touching any drawing.
    EXPECT_EQ(-1, BoundaryPolylineFromChain(nullptr));
}

// ---- Options on the command line
// ------------------------------------------------------------------------------

struct OptionsSeen {
    // The values -100 and -1 are not expected by any case for these fields, except -1 as a result,
    // so a probe that did not run is noticed.
    int result = -100;
    int islands = -1, direction = -1, keep = -1, associative = -1, kind = -1;
    Point3 ray;
};
OptionsSeen g_options;
int g_optionsMode = kHatchModeHatch;
// Runs in place of the STATUS command, so the prompt reads its answers from the session's own
// input. The outcome is copied into g_options for the test to check once the session has returned.
int RunOptions(const char*) {
    HatchContext& c = HatchContextGet();
    HatchContextInit(&c);
    // The mode is set after the initialisation and before the prompt, because the menu offered
    // depends on it.
    c.mode = g_optionsMode;
    g_options.result = BoundaryOptionsPrompt(&c);
    g_options.islands = HatchIslandDetection();
    g_options.direction = RayDirectionIndex();
    g_options.keep = c.keepBoundaries;
    g_options.associative = c.associative;
    g_options.kind = HatchObjectKind();
    // Read after the prompt, so the index is the one the answers chose and the vector belongs to
    // it.
    RayDirectionGet(RayDirectionIndex(), &g_options.ray);
    return kCommandDone;
}

// One row is a set of typed answers and the state expected afterwards. Going by the rows below,
// direction is 1 for +X, 2 for -X, 3 for +Y, 4 for -Y and 0 when it was never set.
struct OptionCase {
    const char* name;
    const char* keys;
    int result, islands, direction, keep, associative, kind;
    int refusals;  // (491, 48) printed
};

class OptionsTest : public HatchCommandTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionsTest, AnswersSetTheOptions) {
    const OptionCase& k = GetParam();
    Probe(kCmdStatus, &RunOptions);
    // Cleared before the run, because parameterised cases share this global and an earlier case's
    // values could satisfy the checks.
    g_options = OptionsSeen{};
    g_optionsMode = kHatchModeHatch;
    const std::string plan = MakeDrawing("options");
    // The first input line starts the probe; the remaining keys answer the prompts that the probe
    // opens.
    Run(plan, "", std::string("STATUS\n") + k.keys);
    EXPECT_EQ(k.result, g_options.result) << Output();
    EXPECT_EQ(k.islands, g_options.islands) << Output();
    EXPECT_EQ(k.direction, g_options.direction) << Output();
    EXPECT_EQ(k.keep, g_options.keep);
    EXPECT_EQ(k.associative, g_options.associative);
    // The answer must reach the program-wide setting as well as the context of this command.
    EXPECT_EQ(k.associative, HatchAssociativeSetting());
    EXPECT_EQ(k.kind, g_options.kind);
    EXPECT_EQ(k.refusals, Count(Output(), Message(kHatchCommandGroup, kHatchRayRefused))) << Output();
}

// Turning islands off leads on to the ray prompt. In "I, N, Y, Y, -Y, empty" both bare Y answers
// are refused and asked again, -Y sets index 4 and the empty line ends the menu with -1: two
// refusals. In "I, N, empty, empty" the first empty line keeps index 0 and the second ends the
// menu. Turning islands on again leaves the chosen direction alone, hence 2 in the last row.
INSTANTIATE_TEST_SUITE_P(
    Answers, OptionsTest,
    ::testing::Values(OptionCase{"EmptyEndsTheMenu", "\n", -1, 1, 0, 0, 1, 0, 0},
                      OptionCase{"SelectEndsTheMenu", "S\n", 6, 1, 0, 0, 1, 0, 0},
                      OptionCase{"CancelEndsIt", "\x03", -4, 1, 0, 0, 1, 0, 0},
                      OptionCase{"KeepYes", "K\nY\n\n", -1, 1, 0, 1, 1, 0, 0},
                      OptionCase{"NotAssociative", "A\nN\n\n", -1, 1, 0, 0, 0, 0, 0},
                      OptionCase{"ObjectKindRegion", "O\nR\n\n", -1, 1, 0, 0, 1, 1, 0},
                      OptionCase{"IslandsOffMinusX", "I\nN\n-X\n\n", -1, 0, 2, 0, 1, 0, 0},
                      OptionCase{"BareXIsRefused", "I\nN\nX\n+X\n\n", -1, 0, 1, 0, 1, 0, 1},
                      OptionCase{"BareYIsRefused", "I\nN\nY\nY\n-Y\n\n", -1, 0, 4, 0, 1, 0, 2},
                      OptionCase{"PlusY", "I\nN\n+Y\n\n", -1, 0, 3, 0, 1, 0, 0},
                      OptionCase{"EmptyKeepsTheIndex", "I\nN\n\n\n", -1, 0, 0, 0, 1, 0, 0},
                      OptionCase{"IslandsBackOn", "I\nN\n-X\nI\nY\n\n", -1, 1, 2, 0, 1, 0, 0}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// The ray set from an angle; an empty answer with index 5 asks for the angle again.
TEST_F(HatchCommandTest, AngleRayIsAskedAgainOnAnEmptyAnswer) {
    Probe(kCmdStatus, &RunOptions);
    g_options = OptionsSeen{};
    g_optionsMode = kHatchModeHatch;
    const std::string plan = MakeDrawing("angle");
    // The first I, N, A, 30 selects the angle ray. On the second I, N the empty answer keeps that
    // index, which brings the angle prompt back, and 90 replaces 30. The last empty line ends the
    // menu.
    Run(plan, "", "STATUS\nI\nN\nA\n30\nI\nN\n\n90\n\n");
    EXPECT_EQ(kRayDirectionAngle, g_options.direction) << Output();
    // 90 degrees gives (cos 90, sin 90) = (0, 1). The cosine of a rounded half pi is not exactly
    // zero, so a tolerance is used.
    EXPECT_NEAR(0.0, g_options.ray.x, 1e-12) << "the second angle";
    EXPECT_NEAR(1.0, g_options.ray.y, 1e-12);
    // Two prompts, one for 30 and one for 90: the empty answer did not silently reuse the old
    // angle.
    EXPECT_EQ(2, Count(Output(), Message(kHatchCommandGroup, kHatchRayAnglePrompt))) << Output();
}

// The boundary command's menu has no associative option: its keywords map to options 1, 3 and 5.
TEST_F(HatchCommandTest, BoundaryModeMenuMapsItsKeywords) {
    Probe(kCmdStatus, &RunOptions);
    g_options = OptionsSeen{};
    g_optionsMode = kHatchModeBoundary;
    const std::string plan = MakeDrawing("boundary");
    Run(plan, "", "STATUS\nO\nR\nI\nN\n+Y\n\n");
    EXPECT_EQ(-1, g_options.result) << Output();
    EXPECT_EQ(1, g_options.kind);
    EXPECT_EQ(3, g_options.direction);
    // No answer in this script touches the associative option, so it keeps its initial value of 1.
    EXPECT_EQ(1, g_options.associative);
}

// ---- Option dialogs through a scripted host
// --------------------------------------------------------------------

int g_scriptedStatus = 0;
std::string g_scriptedError;
std::string g_scriptedIslands;
bool g_scriptedStartFails = false;
// Stands in for the user's work in a dialog. It notes the error text and the starting tile value,
// changes two tiles, then ends with the status the test chose.
int ScriptedRun(Dialog* d) {
    g_scriptedError = d->error;
    char text[kDialogValueSize];
    // Read before the tile is overwritten below, so the test sees the value the dialog was opened
    // with.
    TileGetValue(d, "islands", text, sizeof text);
    g_scriptedIslands = text;
    // The user turned island detection off before the dialog ended.
    TileSetValue(d, "islands", "0");
    // Both tiles get the opposite of what the test set beforehand (islands 1 to 0, kind 0 to 1),
    // so a write-back shows in either value.
    TileSetValue(d, "kind", "1");
    return g_scriptedStatus;
}
// Passes the call through to the real dialog model unless the test asks for a failed start, which
// is reported as a null dialog.
Dialog* ScriptedStart(const char* name, const void* bindings, DialogTileAction callback, int flags) {
    return g_scriptedStartFails ? nullptr : DialogModelStart(name, bindings, callback, flags);
}

std::string g_alerts;
// Alerts are collected rather than shown. The newline keeps neighbouring messages apart when the
// test searches the text.
int RecordAlert(const char* text) {
    g_alerts += text;
    g_alerts += "\n";
    return 1;
}

// Installs the scripted host for the lifetime of the object and puts the previous services and
// alert hook back at the end, also when a failed ASSERT leaves the test early.
class ScriptedDialogs {
public:
    ScriptedDialogs() {
        g_alerts.clear();
        oldAlert_ = AlertBoxHookSet(&RecordAlert);
        // Starting from the console services keeps their other entries working; just run and start
        // are replaced.
        DialogServices s = DialogConsoleServices();
        s.run = &ScriptedRun;
        s.start = &ScriptedStart;
        old_ = DialogServicesSet(s);
        g_scriptedStartFails = false;
    }
    ~ScriptedDialogs() {
        DialogServicesSet(old_);
        AlertBoxHookSet(oldAlert_);
    }

private:
    DialogServices old_;
    AlertBoxHook oldAlert_ = nullptr;
};

// One dialog status with what must follow from it. islandsAfter holds for the hatch dialog; the
// boundary dialog differs for status 3, which the test handles separately.
struct StatusCase {
    int status;
    int result;
    int islandsAfter;  // the program value after the dialog
    int alertItem;     // (492, n) printed; 0 none
};

TEST_F(HatchCommandTest, OptionDialogStatuses) {
    ScriptedDialogs host;
    // Status 1 accepts and writes back. Status 0 cancels and changes nothing. Status 2 reports a
    // bad value and returns 0. Status 3 returns 2, for the caller to run the callback.
    const StatusCase cases[] = {{1, 1, 0, 0}, {0, 0, 1, 0}, {2, 0, 1, kHatchDialogBadValue}, {3, 2, 1, 0}};
    for (const StatusCase& k : cases) {
        for (int boundary = 0; boundary < 2; ++boundary) {
            // Set again on each pass, because an accepted dialog has already written 0 and 1 over
            // these program values.
            HatchIslandDetection() = 1;
            HatchObjectKind() = 0;
            HatchDialogState state{};
            HatchDialogStateInit(&state);
            g_scriptedStatus = k.status;
            g_alerts.clear();
            const int r = boundary ? BoundaryOptionsDialog(&state, nullptr, 0)
                                   : HatchOptionsDialog(&state, nullptr, 0, 1);
            const std::string out = g_alerts;
            EXPECT_EQ(k.result, r) << k.status << " boundary " << boundary;
            EXPECT_EQ("1", g_scriptedIslands) << "the dialog starts from the program value";
            // OK writes back; status 3 writes back only in the boundary dialog.
            const int islands = k.status == 3 && boundary ? 0 : k.islandsAfter;
            EXPECT_EQ(islands, HatchIslandDetection()) << k.status << " boundary " << boundary;
            // The conditional operator binds more loosely than ||, so the whole test picks between
            // 1 and 0.
            EXPECT_EQ(k.status == 1 || (k.status == 3 && boundary) ? 1 : 0, HatchObjectKind());
            if (k.status == 3) {
                // The dialog does not define the boundary set itself: it leaves the routine in the
                // state's callback.
                EXPECT_EQ(&BoundarySetDefine, state.callback);
            }
            if (k.alertItem) {
                EXPECT_NE(std::string::npos, out.find(Message(kHatchDialogGroup, k.alertItem))) << out;
            }
        }
    }
    // A dialog that cannot start: (492, 6) and 0.
    g_scriptedStartFails = true;
    HatchDialogState state{};
    HatchDialogStateInit(&state);
    g_alerts.clear();
    EXPECT_EQ(0, HatchOptionsDialog(&state, nullptr, 0, 1));
    EXPECT_NE(std::string::npos, g_alerts.find(Message(kHatchDialogGroup, kHatchDialogNoStart))) << g_alerts;
}

TEST_F(HatchCommandTest, AnyOtherStatusIsFatal) {
    // This style runs the death test in a freshly started copy of the program instead of a plain
    // fork, so threads already running do not disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A normal exit with code 1 is required. Returning from the dialog or ending by a signal would
    // fail the test.
    EXPECT_EXIT(
        {
            ScriptedDialogs host;
            g_scriptedStatus = 7;
            HatchDialogState state{};
            HatchDialogStateInit(&state);
            HatchOptionsDialog(&state, nullptr, 0, 1);
        },
        testing::ExitedWithCode(1), "");
}

// After a boundary set that could not be made, the re-entered dialog shows (492, 1).
int g_setDefined = -100;
// Makes the set definition fail first, then opens the options dialog in the same session, so the
// failure remembered by the first call is there for the second to show.
int FailedSetThenReenter(const char*) {
    ScriptedDialogs host;
    g_setDefined = BoundarySetDefine(&HatchContextGet());
    HatchDialogState state{};
    HatchDialogStateInit(&state);
    // Status 0 cancels the dialog, so nothing is written back and the error text is all that the
    // visit leaves behind.
    g_scriptedStatus = 0;
    // The third argument is 1 here and 0 in the other tests: it marks a return to the dialog,
    // which is when the stored failure is shown.
    HatchOptionsDialog(&state, nullptr, 1, 1);
    return kCommandDone;
}

TEST_F(HatchCommandTest, ReentryAfterAFailedSetShowsItsError) {
    Probe(kCmdStatus, &FailedSetThenReenter);
    const std::string plan = MakeDrawing("reentry");
    // The first line starts the probe and the empty one answers the object selection, which leaves
    // the set without members.
    Run(plan, "", "STATUS\n\n");
    EXPECT_EQ(0, g_setDefined) << Output();
    EXPECT_EQ(2, HatchBoundarySetState());
    EXPECT_EQ(Message(kHatchDialogGroup, kHatchDialogSetFailed), g_scriptedError);
}

}  // namespace hatch_command_test
}  // namespace drafter

namespace drafter {
namespace hatch_command_test {

// ---- Association data and updates through the command loop
// -----------------------------------------------------

// What a probe saw.
struct AssocSeen {
    // A snapshot of the drawing taken inside a session, kept in plain values so that the test can
    // check it after the command has ended. The -1 values remain where no hatch or no data was
    // found.
    std::vector<ObjectId> hatches;
    std::vector<ObjectId> lines;
    std::vector<ObjectId> polylines;
    std::vector<int> lineKinds;
    int hatchKind = -1;
    HatchAssocRecord record{};
    int groups = -1;
    std::vector<int> groupFlags;
    std::vector<int> groupCounts;
    int handleCount = -1;
    double maxX = 0.0;
};
AssocSeen g_seen;

// Gathers the snapshot from the newest hatch. Block references are counted as hatches, which holds
// because the drawings of these tests have no other inserts.
AssocSeen Look() {
    AssocSeen s;
    s.hatches = OfType(kTypeCodeBlockRef);
    s.lines = OfType(kTypeCodeLine);
    s.polylines = OfType(kTypeCodePolyline);
    for (ObjectId id : s.lines) s.lineKinds.push_back(HatchAssocKindOf(id));
    if (!s.hatches.empty()) {
        const ObjectId hatch = s.hatches.back();
        s.hatchKind = HatchAssocKindOf(hatch);
        // Reading the data also fills a shared list of boundary groups, so the groups are copied
        // out and freed within this branch; a later read then starts from an empty list.
        if (HatchAssocReadOf(hatch, nullptr, &s.record)) {
            s.groups = BoundaryGroupCount();
            for (const BoundaryGroup* g = BoundaryGroupList(); g; g = g->next) {
                s.groupFlags.push_back(g->flags);
                s.groupCounts.push_back(g->count);
            }
            BoundaryGroupsFree();
        }
        // maxX starts at 0, which is enough here because the test drawings lie at x of 0 or more.
        for (const auto& [p, q] : HatchLines(hatch)) s.maxX = std::max({s.maxX, p.x, q.x});
    }
    return s;
}

int LookProbe(const char*) {
    g_seen = Look();
    return kCommandDone;
}

// HATCH on a square of four lines: the hatch names its four lines in one traced group; each line names the
// hatch; relinking replaces the handle and a second run adds no repeat.
int Relink(const char*) {
    // The snapshot is taken before any relinking, so the test still sees the links as HATCH wrote
    // them. Just handleCount is filled in afterwards.
    g_seen = Look();
    const ObjectId hatch = g_seen.hatches.back();
    const ObjectId line = g_seen.lines.front();
    const ObjectId other = g_seen.lines.back();  // any other object serves as the "new hatch"
    // The first call swaps the hatch's handle for the other object's. The second no longer finds
    // the old handle and must not add the new one again. The third has no old handle at all, a
    // plain add, and must not repeat it either. One handle is left.
    EXPECT_EQ(0, ObjectHatchLinkAdd(line, hatch, other, kHatchLinkBoundary));
    EXPECT_EQ(0, ObjectHatchLinkAdd(line, hatch, other, kHatchLinkBoundary));
    EXPECT_EQ(0, ObjectHatchLinkAdd(line, kNullObjectId, other, kHatchLinkBoundary));
    g_seen.handleCount = HatchLinkHandleCount(line);
    ObjectId linked[4];
    // The 4 is the capacity of the array; the return value is the number of links found.
    EXPECT_EQ(1, HatchAssocLinkedHatches(line, linked, 4));
    EXPECT_EQ(other, linked[0]);
    std::uint8_t handle[8];
    ExtDataHandleBytesOfId(other, handle);
    // Removal reports 1 when the handle was found. As it was the last one, the link data goes too,
    // so the same call below finds nothing and gives 0.
    EXPECT_EQ(1, ObjectHatchLinkRemove(line, handle));
    EXPECT_EQ(kHatchAssocNone, HatchAssocKindOf(line)) << "the data goes with its last handle";
    EXPECT_EQ(0, ObjectHatchLinkRemove(line, handle)) << "no data";
    EXPECT_EQ(-1, ObjectHatchLinkAdd(kNullObjectId, kNullObjectId, hatch, kHatchLinkBoundary));
    return kCommandDone;
}

TEST_F(HatchCommandTest, HatchWritesTheLinksBothWaysAndRelinksWithoutRepeats) {
    const std::string plan = MakeDrawing("assoc", [] { AddSquare(0, 0, 4, 4); });
    // The hatch is made and saved in one session and examined in another, so the links are checked
    // as they come back from the file, not as they stood in memory.
    ASSERT_EQ(0, Run(plan, Script("HATCH\nU\n0\n1\nN\n\n2,2\n\nEND\n", "assoc"))) << Output();
    SessionLoopReset();
    Probe(kCmdStatus, &Relink);
    Run(plan, "", "STATUS\n");
    ASSERT_EQ(1u, g_seen.hatches.size()) << Output();
    EXPECT_EQ(kHatchAssocHatch, g_seen.hatchKind);
    EXPECT_EQ(std::vector<int>(4, kHatchAssocBoundary), g_seen.lineKinds);
    EXPECT_STREQ("U", g_seen.record.name);
    EXPECT_DOUBLE_EQ(1.0, g_seen.record.spacing);
    EXPECT_NEAR(2.0, g_seen.record.point.x, 1e-9) << "the internal point";
    EXPECT_NEAR(2.0, g_seen.record.point.y, 1e-9);
    EXPECT_EQ(1, g_seen.groups);
    // One group with four members: the single picked point traced one loop through the four
    // separate lines.
    EXPECT_EQ(std::vector<int>{kBoundaryGroupTraced}, g_seen.groupFlags);
    EXPECT_EQ(std::vector<int>{4}, g_seen.groupCounts);
    EXPECT_EQ(1, g_seen.handleCount) << "relinked twice: one handle";
    EXPECT_TRUE(OfType(kTypeCodePolyline).empty()) << "the traced polyline was released";
}

// The update: the boundary polyline changed → the hatch is rebuilt to it, linked to the same polyline.
ObjectId g_oldHatch = kNullObjectId;
int g_rebuilt = -1;
int MoveVertexAndUpdate(const char*) {
    const AssocSeen before = Look();
    g_oldHatch = before.hatches.back();
    const ObjectId polyline = before.polylines.front();
    EXPECT_EQ(0, EntityLoadById(polyline));
    while (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeVertex) {
        // Picks the two right-hand corners, (4,0) and (4,4), so the square becomes a rectangle 6
        // wide and 4 high.
        if (EntityRecord().P2.x > 3.0) {
            EntityRecord().P2.x = 6.0;
            // Committed vertex by vertex, because the next read replaces the record and an
            // uncommitted change would be lost.
            EXPECT_EQ(0, CurrentObjectCommit());
        }
    }
    IgnoreResult(CurrentObjectRelease());
    // The old hatch shows its markers: the new one takes its place in the marker set.
    IgnoreResult(HighlightControl('Q', nullptr, nullptr));
    SelSetAdd(&MarkerSet, g_oldHatch, nullptr, nullptr, 0);
    // The update is asked for through the boundary object, not the hatch; its links lead to the
    // hatches that depend on it. The result counts the hatches rebuilt.
    g_rebuilt = HatchEdit(polyline, 0, 0);
    g_seen = Look();
    SelectionMember member;
    member.entity = g_oldHatch;
    EXPECT_EQ(0, SelSetContains(&MarkerSet, member));
    member.entity = g_seen.hatches.empty() ? kNullObjectId : g_seen.hatches.back();
    EXPECT_EQ(1, SelSetContains(&MarkerSet, member));
    // The marker set and table are shared by the program, so they are emptied here rather than
    // left to the tests that follow.
    SelSetFree(&MarkerSet);
    MarkerTableClear();
    // The polyline names the new hatch, once.
    ObjectId linked[4];
    EXPECT_EQ(1, HatchAssocLinkedHatches(polyline, linked, 4));
    EXPECT_EQ(g_seen.hatches.empty() ? kNullObjectId : g_seen.hatches.back(), linked[0]);
    g_seen.handleCount = HatchLinkHandleCount(polyline);
    return kCommandDone;
}

TEST_F(HatchCommandTest, AChangedBoundaryRebuildsItsHatch) {
    const std::string plan = MakeDrawing("moved");
    ASSERT_EQ(
        0, Run(plan, Script("POLYLINE\n0,0\n4,0\n4,4\n0,4\nC\nHATCH\nU\n0\n1\nN\n\n2,2\n\nEND\n", "moved")))
        << Output();
    SessionLoopReset();
    Probe(kCmdStatus, &MoveVertexAndUpdate);
    Run(plan, "", "STATUS\n");
    EXPECT_EQ(1, g_rebuilt) << Output();
    ASSERT_EQ(1u, g_seen.hatches.size()) << "the old hatch went";
    // The rebuild makes a new entity instead of changing the old one, so the id must differ. That
    // is also why the links and the marker set have to be carried over.
    EXPECT_NE(g_oldHatch, g_seen.hatches.back());
    EXPECT_EQ(kHatchAssocHatch, g_seen.hatchKind);
    // The pattern runs at angle 0, so its lines are horizontal and end on the moved side at x = 6.
    EXPECT_NEAR(6.0, g_seen.maxX, 1e-6) << "the lines reach the moved side";
    EXPECT_EQ(1, g_seen.handleCount) << "the old handle was replaced";
}

// An erased side of a four-line boundary: the update of erased objects (quiet) cannot trace it again and
// drops the association; a live object is not taken by that update.
int EraseSideAndUpdate(const char*) {
    // The ids are collected first, because the walk does not return the side once it has been
    // erased.
    const AssocSeen before = Look();
    const ObjectId side = before.lines.front();
    EXPECT_EQ(0, HatchEdit(before.lines.back(), kHatchEditErasedOnly, 0)) << "a live object is left alone";
    IgnoreResult(CurrentObjectRelease());
    // The call is a toggle, and 1 says the side is now erased. A second call would bring it back.
    EXPECT_EQ(1, EntityEraseToggle(side));
    g_rebuilt = HatchEdit(side, kHatchEditErasedOnly, 0);
    g_seen = Look();
    return kCommandDone;
}

TEST_F(HatchCommandTest, AnErasedBoundaryObjectDropsTheAssociation) {
    const std::string plan = MakeDrawing("erased", [] { AddSquare(0, 0, 4, 4); });
    ASSERT_EQ(0, Run(plan, Script("HATCH\nU\n0\n1\nN\n\n2,2\n\nEND\n", "erased"))) << Output();
    SessionLoopReset();
    Probe(kCmdStatus, &EraseSideAndUpdate);
    Run(plan, "", "STATUS\n");
    EXPECT_EQ(0, g_rebuilt) << Output();
    // Three sides no longer close a loop, so nothing is rebuilt (0 above) and the hatch is counted
    // as dropped.
    EXPECT_EQ(1, HatchUpdateCountsGet().dropped);
    ASSERT_EQ(1u, g_seen.hatches.size()) << "the hatch stays as it was";
    EXPECT_EQ(kHatchAssocNone, g_seen.hatchKind);
    // Three entries, not four: the erased side is missing from the walk.
    EXPECT_EQ(std::vector<int>(3, kHatchAssocNone), g_seen.lineKinds) << "the other sides are unlinked";
    EXPECT_FALSE(Has(Output(), Message(kHatchAssocGroup, kHatchUpdating))) << "quiet";
}

// A hatch on a locked layer is skipped and counted.
int LockAndUpdate(const char*) {
    const AssocSeen before = Look();
    LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    LegacyTableEntry entry{};
    EXPECT_EQ(0, LegacyTableFetchAltInTables(layers, 0, &entry));
    // The bit is added with OR so that the layer's other flags survive, and the entry has to be
    // stored back, since the fetch filled a local copy.
    entry.flags |= 0x4;
    EXPECT_EQ(0, LegacyTableStore(layers, 0, &entry));
    g_oldHatch = before.hatches.back();
    g_rebuilt = HatchEdit(before.lines.front(), 0, 0);
    g_seen = Look();
    return kCommandDone;
}

TEST_F(HatchCommandTest, AHatchOnALockedLayerIsSkipped) {
    const std::string plan = MakeDrawing("locked", [] { AddSquare(0, 0, 4, 4); });
    ASSERT_EQ(0, Run(plan, Script("HATCH\nU\n0\n1\nN\n\n2,2\n\nEND\n", "locked"))) << Output();
    SessionLoopReset();
    Probe(kCmdStatus, &LockAndUpdate);
    Run(plan, "", "STATUS\n");
    EXPECT_EQ(0, g_rebuilt) << Output();
    // Skipped is counted apart from dropped: the hatch keeps its association and can be updated
    // once the layer is unlocked.
    EXPECT_EQ(1, HatchUpdateCountsGet().skipped);
    ASSERT_EQ(1u, g_seen.hatches.size());
    EXPECT_EQ(g_oldHatch, g_seen.hatches.back());
    EXPECT_EQ(kHatchAssocHatch, g_seen.hatchKind) << "still associative";
}

// A cancel in the pick loop leaves the drawing as it was.
TEST_F(HatchCommandTest, ACancelledPickLoopLeavesTheDrawingUnchanged) {
    const std::string plan = MakeDrawing("cancel", [] { AddSquare(0, 0, 4, 4); });
    Probe(kCmdStatus, &LookProbe);
    // The cancel comes where an empty line would have ended the picks and made the hatch. The
    // escape \x03 takes in as many hex digits as follow it; it ends here because S is not one, but
    // a command starting with A to F would be swallowed.
    Run(plan, "", "HATCH\nU\n0\n1\nN\n\n2,2\n\x03STATUS\n");
    EXPECT_TRUE(g_seen.hatches.empty()) << Output();
    // The loop traced for the accepted point 2,2 must not stay behind as a polyline.
    EXPECT_TRUE(g_seen.polylines.empty());
    EXPECT_EQ(4u, g_seen.lines.size());
    EXPECT_EQ(std::vector<int>(4, kHatchAssocNone), g_seen.lineKinds);
}

// HATCHEDIT on an object that is no associative hatch refuses it.
TEST_F(HatchCommandTest, NotAnAssociativeHatchIsRefusedByHatchEdit) {
    const std::string plan = MakeDrawing("plain", [] { AddSquare(0, 0, 4, 4); });
    // L takes the last entity, here the left side of the square, a plain line without hatch data.
    Run(plan, "", "HATCHEDIT\nL\n");
    EXPECT_TRUE(Has(Output(), Message(kHatchAssocGroup, kHatchNotAssociativeText))) << Output();
}

// ---- End to end
// ------------------------------------------------------------------------------------------------

struct EndSeen {
    AssocSeen assoc;
    std::vector<std::pair<Point3, Point3>> lines;
    Vertices kept;
    int circles = 0;
    int texts = 0;
    ObjectId circle = kNullObjectId;
    int circleKind = -1, polylineKind = -1;
    std::vector<int> keptKinds;
};
EndSeen g_end;

// Combines the general snapshot with what the end-to-end test needs on top: circle, text, hatch
// lines and the link kind of each polyline.
int LookEnd(const char*) {
    g_end = EndSeen{};
    g_end.assoc = Look();
    for (const Seen& s : Walk()) {
        if (s.type == kTypeCodeCircle) {
            ++g_end.circles;
            g_end.circle = s.id;
        }
        if (s.type == kTypeCodeText) ++g_end.texts;
    }
    if (!g_end.assoc.hatches.empty()) g_end.lines = HatchLines(g_end.assoc.hatches.back());
    g_end.circleKind = HatchAssocKindOf(g_end.circle);
    for (ObjectId p : g_end.assoc.polylines) g_end.keptKinds.push_back(HatchAssocKindOf(p));
    // Taken just when the expected three polylines exist. BOUNDARY runs last in the script, so its
    // polyline is the last in the drawing.
    if (g_end.assoc.polylines.size() == 3) g_end.kept = VerticesOf(g_end.assoc.polylines.back());
    return kCommandDone;
}

// A script draws a rectangle with a circle and a text inside, hatches by an internal point (islands,
// associative), changes the pattern with HATCHEDIT and traces another area with BOUNDARY; the drawing is
// saved and reopened.
TEST_F(HatchCommandTest, ScriptHatchesEditsAndTracesThenTheDrawingReopens) {
    const std::string plan = MakeDrawing("end");
    // The point 1,5 lies inside the first rectangle and about 4.1 from the circle's centre, so
    // outside its radius of 2. HATCHEDIT takes the hatch by L, so it must follow HATCH directly.
    // The point 25,4 lies in the second rectangle, which no hatch uses.
    ASSERT_EQ(0, Run(plan, Script("POLYLINE\n0,0\n10,0\n10,8\n0,8\nC\nCIRCLE\n5,4\n2\n"
                                  "TEXT\n7.5,6.5\n0.5\n0\nAB\n"
                                  "POLYLINE\n20,0\n30,0\n30,8\n20,8\nC\n"
                                  "HATCH\nU\n0\n1\nN\n\n1,5\n\n"
                                  "HATCHEDIT\nL\nP\nU\n90\n0.5\nN\n"
                                  "ZOOM\nE\nBOUNDARY\n\n25,4\n\n"
                                  "END\n",
                                  "end")))
        << Output();
    SessionLoopReset();
    Probe(kCmdStatus, &LookEnd);
    ASSERT_EQ(0, Run(plan, "", "STATUS\n")) << Output();
    ASSERT_EQ(1u, g_end.assoc.hatches.size()) << Output();
    EXPECT_EQ(1, g_end.circles);
    EXPECT_EQ(1, g_end.texts);
    // The new pattern: vertical lines 0.5 apart.
    EXPECT_STREQ("U", g_end.assoc.record.name);
    // The script gives the angle in degrees; the record holds it in radians, so 90 is read back as
    // half pi.
    EXPECT_NEAR(kPi / 2, g_end.assoc.record.angle, 1e-9);
    EXPECT_DOUBLE_EQ(0.5, g_end.assoc.record.spacing);
    ASSERT_FALSE(g_end.lines.empty());
    for (const auto& [p, q] : g_end.lines) {
        EXPECT_NEAR(p.x, q.x, 1e-9) << "vertical";
        const Point3 mid((p.x + q.x) / 2, (p.y + q.y) / 2, 0);
        // The midpoint shows whether a line was cut at the circle. At x = 5 the pieces run from 0
        // to 2 and from 6 to 8, with midpoints 3 from the centre; one uncut line from 0 to 8 would
        // have its midpoint at the centre itself.
        EXPECT_GE(std::hypot(mid.x - 5, mid.y - 4), 2 - 1e-6) << "a piece crosses the circle";
        // The box starts at the text's insertion point (7.5, 6.5) and is 0.5 high, the text
        // height. The small margins let a piece lie along its edge.
        const bool inTextBox = mid.x > 7.5 + 1e-6 && mid.x < 8.5 && mid.y > 6.5 + 1e-6 && mid.y < 7.0 - 1e-6;
        EXPECT_FALSE(inTextBox) << "a piece crosses the text at " << mid.x << "," << mid.y;
        EXPECT_GE(std::min(p.y, q.y), -1e-9);
        EXPECT_LE(std::max(p.y, q.y), 8 + 1e-9);
    }
    // Links both ways: the rectangle and the circle name the hatch, which names them.
    EXPECT_EQ(kHatchAssocHatch, g_end.assoc.hatchKind);
    EXPECT_EQ(kHatchAssocBoundary, g_end.circleKind);
    ASSERT_EQ(3u, g_end.assoc.polylines.size()) << "two rectangles and the traced boundary";
    // The polylines come in drawing order: the hatched rectangle, the second rectangle, then the
    // one traced by BOUNDARY.
    EXPECT_EQ(kHatchAssocBoundary, g_end.keptKinds[0]);
    EXPECT_EQ(kHatchAssocNone, g_end.keptKinds[1]);
    EXPECT_EQ(kHatchAssocNone, g_end.keptKinds[2]) << "the traced boundary is no hatch's";
    int members = 0;
    // Summed over all groups, so the check does not depend on how the rectangle and the circle are
    // divided among them.
    for (int n : g_end.assoc.groupCounts) members += n;
    EXPECT_GE(members, 2);
    // The kept polyline of BOUNDARY: the second rectangle's corners, closed.
    ASSERT_EQ(4u, g_end.kept.points.size());
    EXPECT_EQ(1, g_end.kept.flags & 1);
    std::vector<std::pair<double, double>> corners;
    // Rounding removes small tracing errors, and sorting makes the result independent of the
    // corner where the trace began and the way it turned.
    for (const Point3& p : g_end.kept.points) corners.push_back({std::round(p.x), std::round(p.y)});
    std::sort(corners.begin(), corners.end());
    // The extra parentheses are needed because the preprocessor would take the commas inside the
    // braces as separators of macro arguments.
    EXPECT_EQ((std::vector<std::pair<double, double>>{{20, 0}, {20, 8}, {30, 0}, {30, 8}}), corners);
}

}  // namespace hatch_command_test
}  // namespace drafter

namespace drafter {
namespace hatch_command_test {

// ---- The hatch dialog in its console form
// --------------------------------------------------------------------

int RunHatchDialog(const char*) {
    // The argument 1 asks for the dialog instead of the command-line prompts. The snapshot is
    // taken whatever the command returned, so cancelled cases are checked as well.
    IgnoreResult(HatchCommand(1));
    g_seen = Look();
    return kCommandDone;
}

// One row is a dialog session typed at the console. hatchKind stays at -1 when no hatch is left,
// after a cancel or an explode.
struct DialogCase {
    const char* name;
    const char* keys;
    std::size_t hatches;
    int hatchKind;
    bool loose;  // the hatch was exploded into the drawing
};

class HatchDialogTest : public HatchCommandTest, public ::testing::WithParamInterface<DialogCase> {};

// Picks in the dialog, a preview, OK and cancel: OK makes the hatch (again when an explode request came after
// the preview), a cancel erases the preview.
TEST_P(HatchDialogTest, DialogLoopMakesOrErasesTheHatch) {
    const DialogCase& k = GetParam();
    Probe(kCmdStatus, &RunHatchDialog);
    g_seen = AssocSeen{};
    const std::string plan = MakeDrawing("dialog", [] { AddSquare(0, 0, 4, 4); });
    Run(plan, "", std::string("STATUS\n") + k.keys);
    EXPECT_EQ(k.hatches, g_seen.hatches.size()) << Output();
    EXPECT_EQ(k.hatchKind, g_seen.hatchKind) << Output();
    // y = 1, 2, 3 and along the top edge.
    EXPECT_EQ(k.loose ? 4u + 4u : 4u, g_seen.lines.size()) << "lines of an exploded hatch join the drawing";
}

// An empty line after 2,2 ends the picks, one after a preview returns to the dialog, and the final
// one is OK. In the explode row the preview was made as a block, so OK cannot keep it and makes
// loose lines instead. Rows without a spacing still expect four hatch lines, so they rely on a
// default spacing of 1.
INSTANTIATE_TEST_SUITE_P(
    Console, HatchDialogTest,
    ::testing::Values(
        DialogCase{"PickThenOk", "pattern=U\nspacing=1\npick\n2,2\n\n\n", 1, kHatchAssocHatch, false},
        DialogCase{"PreviewThenOkKeepsThePreview", "pattern=U\npick\n2,2\n\npreview\n\n\n", 1,
                   kHatchAssocHatch, false},
        DialogCase{"PreviewThenCancelErasesIt", "pattern=U\npick\n2,2\n\npreview\n\n\x03", 0, -1, false},
        DialogCase{"ExplodeAfterPreviewRemakes", "pattern=U\npick\n2,2\n\npreview\n\nexplode=1\n\n", 0, -1,
                   true},
        DialogCase{"NotAssociative", "pattern=U\nassociative=0\npick\n2,2\n\n\n", 1, kHatchAssocNone, false}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

}  // namespace hatch_command_test
}  // namespace drafter
