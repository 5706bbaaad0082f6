// The polyline commands through the real command loop on real drawings: keyword sequences of POLYLINE
// against the vertices, bulges, widths and flags stored, the remembered width and the continuation part
// left behind; the boundary mode of the hatch command's input; POLYLINE3D close, undo and cancel; the
// undo command taking a polyline, its width and its continuation back; a script saved and reopened.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "app/input_session.h"
#include "app/session_loop.h"
#include "commands/draw/polyline_commands.h"
#include "database/entity/entity_impl.h"
#include "database/tables/header_vars.h"
#include "display/display_services.h"
#include "display/draw_state.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/undo_log.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace polyline_commands_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

struct SeenVertex {
    double x, y, z, bulge, startWidth, endWidth;
    int flags;
};
struct SeenPolyline {
    int flags;
    double elevation;
    std::vector<SeenVertex> vertices;
    bool ended;  // its sequence end was read
};

std::vector<SeenPolyline> g_seen;
int g_others = 0;
double g_width = -1.0;
SpaceContinuation g_continuation{};
int g_depth = -1;

// The STATUS probe: the polylines of the drawing, the other entities, the remembered width, the
// continuation part and the elevation stack depth.
int Look(const char*) {
    g_seen.clear();
    g_others = 0;
    g_width = PolylineRememberedWidth();
    g_continuation = InputSpaceSettings()->continuation;
    g_depth = InputStateGet().elevationDepth;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodePolyline) {
            g_seen.push_back({r.PolylineFlags, r.Elevation, {}, false});
        } else if (r.TypeCode == kTypeCodeVertex && !g_seen.empty()) {
            g_seen.back().vertices.push_back(
                {r.P2.x, r.P2.y, r.P2.z, r.Bulge, r.VertexStartWidth, r.VertexEndWidth, r.VertexFlags});
        } else if (r.TypeCode == kTypeCodeSeqEnd && !g_seen.empty()) {
            g_seen.back().ended = true;
        } else {
            ++g_others;
        }
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

class PolylineCommandsTest : public HeadlessSession {
protected:
    // Runs the keys on a new drawing, then the probe → the exit status.
    int Session(const std::string& keys) {
        SessionLoopReset();
        *InputSpaceSettings() = SpaceSettingsRecord{};
        g_seen.clear();
        Probe(kCmdStatus, &Look);
        const std::string plan = MakeDrawing("plan" + std::to_string(++runs_));
        return Run(plan, "", keys + "STATUS\n");
    }
    int runs_ = 0;
};

constexpr double kTol = 1e-9;
const double kTan22 = std::tan(M_PI / 8.0);
const double kRoot = std::sqrt(0.5);

struct V {
    double x, y, bulge, startWidth, endWidth;
};
struct PolylineCase {
    const char* name;
    const char* keys;
    int flags;
    std::vector<V> vertices;
    double width;  // the remembered width afterwards
    // The continuation part afterwards.
    int segmentMode;
    double point[3];
    double direction[3];
};

void ExpectContinuation(int mode, const double point[3], const double direction[3]) {
    EXPECT_EQ(g_continuation.lastSegmentMode, mode);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(g_continuation.point[i], point[i], kTol) << "point " << i;
        EXPECT_NEAR(g_continuation.direction[i], direction[i], kTol) << "direction " << i;
    }
}

// Each keyword sequence against what the drawing holds afterwards and what the command leaves behind.
TEST_F(PolylineCommandsTest, KeywordSequencesMakeTheirPolylines) {
    const PolylineCase cases[] = {
        {"lines",
         "POLYLINE\n0,0\n10,0\n10,10\n\n",
         0,
         {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {10, 10, 0, 0, 0}},
         0,
         1,
         {10, 10, 0},
         {0, 1, 0}},
        // Widths 0.5 to 1: the next segment starts at 1, and 1 is remembered.
        {"width",
         "POLYLINE\n0,0\nW\n0.5\n1\n10,0\n20,0\n\n",
         0,
         {{0, 0, 0, 0.5, 1}, {10, 0, 0, 1, 1}, {20, 0, 0, 1, 1}},
         1,
         1,
         {20, 0, 0},
         {1, 0, 0}},
        // Half-widths are stored doubled; the ending half-width defaults to the starting one.
        {"halfwidth",
         "POLYLINE\n0,0\nH\n0.25\n\n10,0\nH\n\n1\n20,0\n\n",
         0,
         {{0, 0, 0, 0.5, 0.5}, {10, 0, 0, 0.5, 2}, {20, 0, 0, 2, 2}},
         2,
         1,
         {20, 0, 0},
         {1, 0, 0}},
        // Leaving east from (10, 0) for (10, 10): a half circle, ending heading west.
        {"arc",
         "POLYLINE\n0,0\n10,0\nA\n10,10\n\n",
         0,
         {{0, 0, 0, 0, 0}, {10, 0, 1, 0, 0}, {10, 10, 0, 0, 0}},
         0,
         8,
         {10, 10, 0},
         {-1, 0, 0}},
        // Line again after an arc.
        {"arc then line",
         "POLYLINE\n0,0\n10,0\nA\n10,10\nL\n0,10\n\n",
         0,
         {{0, 0, 0, 0, 0}, {10, 0, 1, 0, 0}, {10, 10, 0, 0, 0}, {0, 10, 0, 0, 0}},
         0,
         1,
         {0, 10, 0},
         {-1, 0, 0}},
        // Closed after a line: back at the start, heading from the last vertex to the start.
        {"close after a line",
         "POLYLINE\n0,0\n10,0\n10,10\nC\n",
         1,
         {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {10, 10, 0, 0, 0}},
         0,
         1,
         {0, 0, 0},
         {-kRoot, -kRoot, 0}},
        // Closed after an arc: the closing arc leaves (10, 10) heading west, as the half circle ended.
        {"close after an arc",
         "POLYLINE\n0,0\n10,0\nA\n10,10\nC\n",
         1,
         {{0, 0, 0, 0, 0}, {10, 0, 1, 0, 0}, {10, 10, kTan22, 0, 0}},
         0,
         8,
         {0, 0, 0},
         {0, -1, 0}},
        // The chord back to the start is shorter than the tolerance: a straight closing segment.
        {"close after an arc too near the start",
         "POLYLINE\n0,0\n10,0\n10,10\nA\n0.000001,0.000001\nC\n",
         1,
         {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {10, 10, 1 / kTan22, 0, 0}, {0.000001, 0.000001, 0, 0, 0}},
         0,
         1,
         {0, 0, 0},
         {-kRoot, -kRoot, 0}},
        // The last vertex lies on the start: the direction is the UCS x axis, never a zero vector.
        {"close on the start",
         "POLYLINE\n0,0\n10,0\n0,0\nC\n",
         1,
         {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
         0,
         1,
         {0, 0, 0},
         {1, 0, 0}},
        // Two vertices may be closed.
        {"close two vertices",
         "POLYLINE\n0,0\n10,0\nC\n",
         1,
         {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}},
         0,
         1,
         {0, 0, 0},
         {-1, 0, 0}},
        // Close and undo with one vertex are refused and the command goes on.
        {"close one vertex",
         "POLYLINE\n0,0\nC\nU\n10,0\n\n",
         0,
         {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}},
         0,
         1,
         {10, 0, 0},
         {1, 0, 0}},
        // Undo takes the arc back: the vertex before loses its bulge, and a line follows as before.
        {"undo",
         "POLYLINE\n0,0\n10,0\nA\n10,10\nU\nL\n20,0\n\n",
         0,
         {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {20, 0, 0, 0, 0}},
         0,
         1,
         {20, 0, 0},
         {1, 0, 0}},
        // A start point with z: the polyline lies at that elevation.
        {"elevation",
         "POLYLINE\n0,0,5\n10,0\n\n",
         0,
         {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}},
         0,
         1,
         {10, 0, 5},
         {1, 0, 0}},
        // The remembered width starts the next polyline; a cancel ends it, keeping what was drawn.
        {"remembered",
         "POLYLINE\n0,0\nW\n2\n\n10,0\n\nPOLYLINE\n0,0\n5,0\n\x03",
         0,
         {{0, 0, 0, 2, 2}, {5, 0, 0, 2, 2}},
         2,
         1,
         {5, 0, 0},
         {1, 0, 0}},
    };
    for (const PolylineCase& k : cases) {
        SCOPED_TRACE(k.name);
        Session(k.keys);
        ASSERT_FALSE(g_seen.empty()) << Output();
        const SeenPolyline& p = g_seen.back();
        EXPECT_EQ(p.flags, k.flags);
        EXPECT_TRUE(p.ended);
        ASSERT_EQ(p.vertices.size(), k.vertices.size()) << Output();
        for (std::size_t i = 0; i < k.vertices.size(); ++i) {
            SCOPED_TRACE(i);
            const V& e = k.vertices[i];
            const SeenVertex& s = p.vertices[i];
            EXPECT_NEAR(s.x, e.x, kTol);
            EXPECT_NEAR(s.y, e.y, kTol);
            EXPECT_NEAR(s.bulge, e.bulge, 1e-6);
            EXPECT_NEAR(s.startWidth, e.startWidth, kTol);
            EXPECT_NEAR(s.endWidth, e.endWidth, kTol);
            EXPECT_EQ(s.flags, 0);
        }
        EXPECT_NEAR(g_width, k.width, kTol);
        ExpectContinuation(k.segmentMode, k.point, k.direction);
        EXPECT_EQ(g_depth, 0) << "the elevation pushed by the command is popped";
    }
}

// The elevation of a polyline started with z; the refusals print their texts.
TEST_F(PolylineCommandsTest, ElevationAndRefusals) {
    Session("POLYLINE\n0,0,5\n10,0\n\n");
    ASSERT_EQ(g_seen.size(), 1u) << Output();
    EXPECT_NEAR(g_seen[0].elevation, 5, kTol);
    Session("POLYLINE\n0,0\nC\nU\n10,0\nA\n0,0\n20,0\n\n");
    EXPECT_TRUE(Has(Output(), "A polyline needs two vertices to be closed.")) << Output();
    EXPECT_TRUE(Has(Output(), "There is no vertex to take back.")) << Output();
    // Leaving east from (10, 0), (0, 0) lies straight behind: no arc.
    EXPECT_TRUE(Has(Output(), "No arc can end at that point.")) << Output();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].vertices.size(), 3u);
}

// A start point alone, or a cancel at the start, leaves nothing and the remembered width as it was; the
// width prompt shows the remembered width.
TEST_F(PolylineCommandsTest, ASingleVertexLeavesNothing) {
    for (const char* keys :
         {"POLYLINE\n0,0\n\n", "POLYLINE\n0,0\nW\n3\n3\n\n", "POLYLINE\n\x03", "POLYLINE\n\n"}) {
        SCOPED_TRACE(keys);
        Session(keys);
        EXPECT_TRUE(g_seen.empty()) << Output();
        EXPECT_EQ(g_others, 0);
        EXPECT_EQ(g_depth, 0);
    }
    Session("POLYLINE\n0,0\nW\n1.5\n\n5,0\n\nPOLYLINE\n1,1\n\n");
    EXPECT_EQ(Count(Output(), "Current line-width is 1.5"), 1) << Output();
    EXPECT_TRUE(g_seen.size() == 1u) << Output();
    EXPECT_NEAR(g_width, 1.5, kTol);
}

// The boundary mode of the hatch command's input: zero widths, the boundary keyword list (no widths, Undo
// as its fourth keyword), the remembered width left alone; a positive mode asks with its own prompt.
ObjectId g_boundary = kNullObjectId;
int g_boundaryMode = -1;
int Boundary(const char*) {
    g_boundary = PolylineCommand(g_boundaryMode);
    return kCommandDone;
}

TEST_F(PolylineCommandsTest, BoundaryModeHasNoWidths) {
    for (const int mode : {-1, 2}) {
        SCOPED_TRACE(mode);
        g_boundaryMode = mode;
        g_boundary = kNullObjectId;
        Probe(kCmdHatch, &Boundary);
        Session("POLYLINE\n0,0\nW\n3\n\n1,0\n\nHATCH\n0,0\nW\n5,0\nU\n10,0\n10,10\nC\n");
        EXPECT_NE(g_boundary, kNullObjectId);
        EXPECT_TRUE(Has(Output(), mode > 0 ? "Start point of boundary: " : "Start point: ")) << Output();
        EXPECT_TRUE(Has(Output(), "Next point or [Arc/Line/Close/Undo]: ")) << Output();
        ASSERT_EQ(g_seen.size(), 2u) << Output();
        const SeenPolyline& p = g_seen[1];
        EXPECT_EQ(p.flags, 1);
        ASSERT_EQ(p.vertices.size(), 3u);
        EXPECT_NEAR(p.vertices[1].x, 10, kTol);
        for (const SeenVertex& v : p.vertices) {
            EXPECT_EQ(v.startWidth, 0.0);
            EXPECT_EQ(v.endWidth, 0.0);
        }
        EXPECT_NEAR(g_width, 3, kTol);
    }
}

// POLYLINE3D: vertices in world coordinates with their flag, close from three vertices, undo back to the
// first, and the continuation part following the last vertex.
TEST_F(PolylineCommandsTest, Polyline3dCloseAndUndo) {
    const struct {
        const char* name;
        const char* keys;
        int flags;
        std::vector<Point3> vertices;
        double point[3];
        double direction[3];
        const char* message;
    } cases[] = {
        {"close",
         "POLYLINE3D\n0,0,0\n3,0,4\n3,4,4\nC\n",
         9,
         {{0, 0, 0}, {3, 0, 4}, {3, 4, 4}},
         {0, 0, 0},
         {-3 / std::sqrt(41.0), -4 / std::sqrt(41.0), -4 / std::sqrt(41.0)},
         nullptr},
        {"close two",
         "POLYLINE3D\n0,0,0\n1,0,0\nC\n\n",
         8,
         {{0, 0, 0}, {1, 0, 0}},
         {1, 0, 0},
         {1, 0, 0},
         "A polyline needs three vertices to be closed."},
        {"undo",
         "POLYLINE3D\n0,0,0\n0,2,0\n2,2,0\nU\n\n",
         8,
         {{0, 0, 0}, {0, 2, 0}},
         {0, 2, 0},
         {0, 1, 0},
         nullptr},
        {"undo to the first",
         "POLYLINE3D\n1,1,1\n2,2,2\nU\nU\n0,0,5\n\n",
         8,
         {{1, 1, 1}, {0, 0, 5}},
         {0, 0, 5},
         {-1 / std::sqrt(18.0), -1 / std::sqrt(18.0), 4 / std::sqrt(18.0)},
         "There is no vertex to take back."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Session(k.keys);
        ASSERT_EQ(g_seen.size(), 1u) << Output();
        const SeenPolyline& p = g_seen[0];
        EXPECT_EQ(p.flags, k.flags);
        EXPECT_TRUE(p.ended);
        ASSERT_EQ(p.vertices.size(), k.vertices.size()) << Output();
        for (std::size_t i = 0; i < k.vertices.size(); ++i) {
            EXPECT_NEAR(p.vertices[i].x, k.vertices[i].x, kTol) << i;
            EXPECT_NEAR(p.vertices[i].y, k.vertices[i].y, kTol) << i;
            EXPECT_NEAR(p.vertices[i].z, k.vertices[i].z, kTol) << i;
            EXPECT_EQ(p.vertices[i].flags & kPlineRecordVertex3d, kPlineRecordVertex3d) << i;
        }
        ExpectContinuation(1, k.point, k.direction);
        if (k.message) {
            EXPECT_TRUE(Has(Output(), k.message)) << Output();
        }
    }
}

// A cancel right after the first point of POLYLINE3D leaves the drawing and the continuation part as the
// polyline before left them.
TEST_F(PolylineCommandsTest, Polyline3dCancelAfterTheFirstPointChangesNothing) {
    Session("POLYLINE\n0,0\n3,4\n\nPOLYLINE3D\n7,7,7\n\x03");
    ASSERT_EQ(g_seen.size(), 1u) << Output();
    EXPECT_EQ(g_seen[0].flags, 0);
    EXPECT_EQ(g_others, 0);
    const double point[3] = {3, 4, 0}, direction[3] = {0.6, 0.8, 0};
    ExpectContinuation(1, point, direction);
}

// The undo command takes a polyline back with the remembered width and the continuation part it set.
TEST_F(PolylineCommandsTest, UndoTakesThePolylineWidthAndContinuationBack) {
    Session("POLYLINE\n0,0\n3,4\n\nPOLYLINE\n0,0\nW\n1\n\n5,0\n\nUNDO\n1\n");
    ASSERT_EQ(g_seen.size(), 1u) << Output();
    EXPECT_NEAR(g_seen[0].vertices[1].x, 3, kTol);
    EXPECT_NEAR(g_width, 0, kTol);
    const double point[3] = {3, 4, 0}, direction[3] = {0.6, 0.8, 0};
    ExpectContinuation(1, point, direction);
    Session("POLYLINE3D\n0,0,0\n1,0,0\n\nUNDO\n1\n");
    EXPECT_TRUE(g_seen.empty()) << Output();
    const double zero[3] = {0, 0, 0};
    ExpectContinuation(0, zero, zero);
}

// Points are typed in the user coordinate system: the 2-D polyline's vertices land in the plane of the UCS
// normal, the 3-D polyline's in world coordinates, and the continuation part is in world coordinates.
TEST_F(PolylineCommandsTest, PointsAreTypedInTheUserCoordinateSystem) {
    // User (x, y, z) is world (10 - y, 20 + x, z).
    drawingUcs_ = DrawingUcs{Point3(10, 20, 0), Vector3(0, 1, 0), Vector3(-1, 0, 0)};
    // Closed on its start: the direction is the UCS x axis turned into world.
    Session("POLYLINE\n0,0\n5,0\n0,0\nC\n");
    const double start[3] = {10, 20, 0}, turnedX[3] = {0, 1, 0};
    ExpectContinuation(1, start, turnedX);
    Session("POLYLINE\n0,0\n5,0\n\nPOLYLINE3D\n0,0,1\n0,5,1\n\n");
    drawingUcs_.reset();
    ASSERT_EQ(g_seen.size(), 2u) << Output();
    const struct {
        const SeenVertex& seen;
        Point3 expected;
    } vertices[] = {
        {g_seen[0].vertices[0], {10, 20, 0}},
        {g_seen[0].vertices[1], {10, 25, 0}},
        {g_seen[1].vertices[0], {10, 20, 1}},
        {g_seen[1].vertices[1], {5, 20, 1}},
    };
    for (const auto& v : vertices) {
        EXPECT_NEAR(v.seen.x, v.expected.x, kTol);
        EXPECT_NEAR(v.seen.y, v.expected.y, kTol);
        EXPECT_NEAR(v.seen.z, v.expected.z, kTol);
    }
    const double point[3] = {5, 20, 1}, direction[3] = {-1, 0, 0};
    ExpectContinuation(1, point, direction);
}

// In a drawing in 2-D mode a typed z is not taken: the polyline lies at the default elevation.
int Flat() {
    return 1;
}

TEST_F(PolylineCommandsTest, InA2DDrawingATypedZIsNotTaken) {
    InputPointServices flat{};
    flat.drawingIs2D = &Flat;
    flat.drawStatePush = &DrawStatePush;
    flat.drawStatePop = &DrawStatePop;
    InputPointServicesSet(flat);
    Session("POLYLINE\n0,0,5\n10,0\n\n");
    InputSessionServicesInstall();
    ASSERT_EQ(g_seen.size(), 1u) << Output();
    EXPECT_NEAR(g_seen[0].elevation, 0, kTol);
    const double point[3] = {10, 0, 0}, direction[3] = {1, 0, 0};
    ExpectContinuation(1, point, direction);
}

// Each space has its own settings record, and both lie in an undoable region.
int Paper() {
    return 1;
}

TEST_F(PolylineCommandsTest, EachSpaceHasItsOwnRecordInAnUndoableRegion) {
    SpaceSettingsRecord* model = SpaceSettings();
    const PaperSpaceActiveHook previous = PaperSpaceActiveHookSet(&Paper);
    SpaceSettingsRecord* paper = SpaceSettings();
    PaperSpaceActiveHookSet(previous);
    EXPECT_NE(model, paper);
    EXPECT_EQ(model, SpaceSettings());
    for (SpaceSettingsRecord* record : {model, paper}) {
        std::uint16_t region = 0, offset = 0;
        EXPECT_EQ(1, UndoAddressEncode(&record->continuation, sizeof record->continuation, &region, &offset));
    }
}

// The drawing's continuous-linetype-generation setting gives the header its flag, and goes with the
// drawing.
TEST_F(PolylineCommandsTest, LinetypeGenerationSettingFlagsTheHeader) {
    SessionLoopReset();
    Probe(kCmdStatus, &Look);
    const std::string plan = MakeDrawing(
        "generation", [] { HeaderLegacyHooksGet().copy->values[kHeaderPosPolylineLinetypeGen] = 1; });
    Run(plan, "", "POLYLINE\n0,0\n1,0\n\nPOLYLINE3D\n0,0,0\n1,0,0\n\nSTATUS\n");
    ASSERT_EQ(g_seen.size(), 2u) << Output();
    EXPECT_EQ(g_seen[0].flags, kPlineRecordLinetypeGen);
    EXPECT_EQ(g_seen[1].flags, kPlineRecord3d);
}

// A script through the real loop: a wide polyline with an arc closed after an arc, and a 3-D polyline,
// saved; reopened, the drawing holds the same vertices, bulges and widths.
TEST_F(PolylineCommandsTest, AScriptSavesAndTheReopenedDrawingHoldsThePolylines) {
    SessionLoopReset();
    const std::string plan = MakeDrawing("plan");
    EXPECT_EQ(0, Run(plan, Script("POLYLINE\n0,0\nW\n0.5\n1\n10,0\nA\n10,10\nC\n"
                                  "POLYLINE3D\n0,0,0\n3,0,4\n3,4,4\nC\nEND\n")))
        << Output();
    SessionLoopReset();
    Probe(kCmdStatus, &Look);
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    ASSERT_EQ(g_seen.size(), 2u) << Output();
    const SeenPolyline& wide = g_seen[0];
    EXPECT_EQ(wide.flags, 1);
    ASSERT_EQ(wide.vertices.size(), 3u);
    const V expected[] = {{0, 0, 0, 0.5, 1}, {10, 0, 1, 1, 1}, {10, 10, kTan22, 1, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(wide.vertices[i].x, expected[i].x, kTol) << i;
        EXPECT_NEAR(wide.vertices[i].y, expected[i].y, kTol) << i;
        EXPECT_NEAR(wide.vertices[i].bulge, expected[i].bulge, 1e-9) << i;
        EXPECT_NEAR(wide.vertices[i].startWidth, expected[i].startWidth, kTol) << i;
        EXPECT_NEAR(wide.vertices[i].endWidth, expected[i].endWidth, kTol) << i;
    }
    EXPECT_EQ(g_seen[1].flags, 9);
    ASSERT_EQ(g_seen[1].vertices.size(), 3u);
    EXPECT_NEAR(g_seen[1].vertices[2].z, 4, kTol);
    // The remembered width went with the drawing.
    EXPECT_NEAR(g_width, 1, kTol);
}

}  // namespace polyline_commands_test
}  // namespace drafter
