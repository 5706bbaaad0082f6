// LENGTHEN: targets of the modes, points along polylines, the drag projections and the ellipse parameter as
// tables; then the command through the real command loop on the console host's screen: the measures of each
// type, the inputs, the refusals with their messages, the end chosen, polylines and kernel curves cut and
// extended; and a drawing made through the public classes, changed by a script, saved and reopened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "commands/common/entity_prep.h"
#include "commands/modify/break_command.h"
#include "commands/modify/curve_length.h"
#include "commands/session/area_command.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/tables/header_vars.h"
#include "display/viewport.h"
#include "entities/geometry_helpers.h"
#include "foundation/small_array.h"
#include "geometry/point_arrays.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace curve_length_test {

// Initialised before main runs, so the environment is registered before the first test starts;
// googletest sets it up ahead of all tests and owns the object afterwards.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

constexpr double kPi = 3.14159265358979323846;
// Tolerance for coordinates and for values that went through a drawing; the pure formulas are held
// to 1e-12 and the kernel curves' lengths to 1e-4.
constexpr double kTol = 1e-6;

// ---- Tables without a session
// -------------------------------------------------------------------------------

TEST(CurveLengthTarget, EachModeMakesItsTargetFromTheMeasureOfItsKind) {
    // The kind selects the measure that the value acts on, the length 10 or the span 1. An
    // increment is added (10 - 3 = 7, or 1 + 0.5 = 1.5), a scale is a percentage (50 percent of 10
    // is 5, 200 percent of 1 is 2), and a total is taken as it stands. Dragging makes no target
    // from a value.
    const struct {
        int mode, kind;
        double value, length, span, target;
        int made;
    } cases[] = {
        {kLengthModeIncrement, kLengthKindLength, 2.0, 10.0, 1.0, 12.0, 1},
        {kLengthModeIncrement, kLengthKindLength, -3.0, 10.0, 1.0, 7.0, 1},
        {kLengthModeIncrement, kLengthKindAngle, 0.5, 10.0, 1.0, 1.5, 1},
        {kLengthModeScale, kLengthKindLength, 50.0, 10.0, 1.0, 5.0, 1},
        {kLengthModeScale, kLengthKindAngle, 200.0, 10.0, 1.0, 2.0, 1},
        {kLengthModeTotal, kLengthKindLength, 4.0, 10.0, 1.0, 4.0, 1},
        {kLengthModeTotal, kLengthKindAngle, 2.0, 10.0, 1.0, 2.0, 1},
        {kLengthModeDrag, kLengthKindLength, 4.0, 10.0, 1.0, -1.0, 0},
    };
    // A reference to the state that the command itself uses. The loop checks with EXPECT, which
    // does not leave the test, so the line that puts the saved copy back is reached even when a
    // row fails.
    CurveLengthState& s = CurveLengthStateGet();
    const CurveLengthState saved = s;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << c.kind << " value " << c.value);
        s.mode = c.mode;
        s.kind = c.kind;
        s.currentLength = c.length;
        s.currentSpan = c.span;
        // No row that makes a target expects -1, so the drag row's -1 shows that the refusal left
        // the output alone.
        double target = -1.0;
        EXPECT_EQ(c.made, LengthTargetCompute(c.value, &target));
        EXPECT_NEAR(c.target, target, 1e-12);
    }
    s = saved;
}

// The bulge belongs to the segment that leaves this vertex: it is the tangent of a quarter of the
// arc's angle, so 1.0 makes a half circle to the next vertex and 0 a straight segment.
PolylinePieceVertex V(double x, double y, double bulge = 0.0, double z = 0.0) {
    PolylinePieceVertex v;
    v.point = Point3(x, y, z);
    v.bulge = bulge;
    return v;
}

TEST(PolylinePointAtDistance, StraightBulgedAndLastSegmentsAndRefusals) {
    // A straight segment of 10, a half circle of radius 5 (length 5 pi) bulging to the right of its way up,
    // and a straight last segment of 4.
    const std::vector<PolylinePieceVertex> plan = {V(0, 0), V(10, 0, 1.0), V(10, 10), V(6, 10)};
    // About 29.708. The half circle has its centre at (10, 5), so half of its length, at distance
    // 10 + 7.854, leads to its rightmost point (15, 5).
    const double total = 10 + 5 * kPi + 4;
    const struct {
        const char* what;
        double d;
        int found;
        Point3 at;
    } cases[] = {
        {"the first vertex", 0.0, 1, {0, 0, 0}},
        {"inside the straight segment", 3.0, 1, {3, 0, 0}},
        {"the end of the first segment", 10.0, 1, {10, 0, 0}},
        {"a quarter of the half circle", 10 + 5 * kPi / 2, 1, {15, 5, 0}},
        {"inside the last segment", 10 + 5 * kPi + 1, 1, {9, 10, 0}},
        {"the last vertex", total, 1, {6, 10, 0}},
        {"before the start", -0.5, 0, {}},
        {"beyond the end", total + 0.5, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Preset to a point far from every expected one, so that a success which wrote nothing
        // fails the comparison.
        Point3 p(-99, -99, -99);
        ASSERT_EQ(c.found, PolylinePointAtDistanceOn(plan, false, c.d, total, &p));
        if (!c.found) continue;
        EXPECT_NEAR(c.at.x, p.x, kTol);
        EXPECT_NEAR(c.at.y, p.y, kTol);
    }
    // A 3-D polyline goes straight through space.
    const std::vector<PolylinePieceVertex> rise = {V(0, 0, 0, 0), V(3, 0, 0, 4), V(3, 0, 0, 4)};
    Point3 p;
    // The first segment is 5 long (3 across, 4 up), so 2.5 is its middle, (1.5, 0, 2). The
    // repeated last vertex makes a segment without length, which adds nothing to the total of 5.
    ASSERT_EQ(1, PolylinePointAtDistanceOn(rise, true, 2.5, 5.0, &p));
    EXPECT_NEAR(1.5, p.x, kTol);
    EXPECT_NEAR(2.0, p.z, kTol);
}

// Without a viewport the user coordinate system's x-y plane stands for the display.
class NoViewport : public testing::Test {
protected:
    // The viewport pointer is global, so the tests of this fixture clear it and TearDown puts it
    // back; googletest calls TearDown after a failed assertion too.
    void SetUp() override {
        saved_ = CurrentViewport;
        CurrentViewport = nullptr;
    }
    void TearDown() override { CurrentViewport = saved_; }
    Viewport* saved_ = nullptr;
};

TEST_F(NoViewport, TheDraggedLineEndFollowsTheCursorsFootOnTheLinesImage) {
    // In the rising row the line's image runs from (0, 0) to (3, 0) and the cursor's foot falls on
    // (6, 0), twice as far, so the whole vector (3, 0, 4) is doubled to (6, 0, 8). The foot may
    // also lie behind the fixed end. A line seen end-on and a line without length have no image to
    // project on and are refused.
    const struct {
        const char* what;
        Point3 fixed, moving, cursor;
        int found;
        Point3 end;
    } cases[] = {
        {"a flat line: the foot of the cursor", {0, 0, 0}, {4, 0, 0}, {7, 3, 0}, 1, {7, 0, 0}},
        {"behind the fixed end", {0, 0, 0}, {4, 0, 0}, {-2, -5, 0}, 1, {-2, 0, 0}},
        // Rising out of the plane: the point of the line whose image lies under the cursor's foot.
        {"a rising line", {0, 0, 0}, {3, 0, 4}, {6, 1, 0}, 1, {6, 0, 8}},
        {"seen end-on: unchanged", {0, 0, 0}, {0, 0, 5}, {3, 3, 0}, 0, {}},
        {"no length", {1, 1, 0}, {1, 1, 0}, {3, 3, 0}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Point3 out(-99, -99, -99);
        ASSERT_EQ(c.found, DragLineProjection(c.fixed, c.moving, c.cursor, &out));
        if (!c.found) {
            // A refusal must leave the caller's point as it was.
            EXPECT_EQ(-99, out.x);
            continue;
        }
        EXPECT_NEAR(c.end.x, out.x, kTol);
        EXPECT_NEAR(c.end.y, out.y, kTol);
        EXPECT_NEAR(c.end.z, out.z, kTol);
    }
}

TEST_F(NoViewport, APickHalfwayBetweenTheEndsKeepsTheStart) {
    CurveLengthState& s = CurveLengthStateGet();
    // The ends are (0, 0) and (10, 0), so x = 5 is equally far from both, at any height, and the
    // tie goes to the start. A thousandth to either side decides it by distance.
    const struct {
        Point3 pick;
        int nearStart;
    } cases[] = {{{5, 3, 0}, 1}, {{5, 0, 7}, 1}, {{5.001, 0, 0}, 0}, {{4.999, 0, 0}, 1}};
    for (const auto& c : cases) {
        // Neither valid answer, so a call that stored nothing cannot pass on the result of the row
        // before.
        s.nearStart = -1;
        PickNearerEnd(c.pick, Point3(0, 0, 0), Point3(10, 0, 0));
        EXPECT_EQ(c.nearStart, s.nearStart) << c.pick.x << "," << c.pick.y << "," << c.pick.z;
    }
    s.nearStart = 1;
}

TEST(DragEllipseParam, RatioOneGivesTheCursorsAngleAndAFlatEllipseLeansToItsMinorAxis) {
    // Angles beyond half a turn come back as they went in, 5.9 and not 5.9 - 2 pi.
    for (double t : {0.0, 0.3, kPi / 2, 2.0, kPi, 4.0, 5.9})
        EXPECT_NEAR(t, DragEllipseParam(t, 1.0), 1e-12) << t;
    // On the ray at 45 degrees of an ellipse of ratio 0.5 lies the point of parameter atan(2).
    EXPECT_NEAR(std::atan(2.0), DragEllipseParam(kPi / 4, 0.5), 1e-12);
    // A negative angle comes back within one positive turn: the mirror image of 1.107 is 5.176,
    // not -1.107.
    EXPECT_NEAR(2 * kPi - std::atan(2.0), DragEllipseParam(-kPi / 4, 0.5), 1e-12);
}

// ---- The command through the command loop -----------------------------------------------------------------

// What the probe found in model space, in drawing order.
struct Seen {
    ObjectId id;
    const ClassDescriptor* desc;
    double length = 0.0, span = 0.0;
    // Filled only for entities read through the record; ellipses and splines keep the default
    // points.
    Point3 start, end;  // a line's ends
    int polylineFlags = 0;
};
// Look fills these two and the tests read them after the session has ended. Each Look starts the
// list anew, so a test that compares two runs has to copy the first list.
std::vector<Seen> g_seen;
double g_lastMeasured = 0.0;

// Runs inside a session in place of a command's work, so it can read the current database. It
// collects the ids of model space first, closes the block record, and then measures the entities
// one at a time.
int Look(const char*) {
    g_seen.clear();
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    HeaderVars* header = db->HeaderVariables();
    // Read before anything is measured below, so it is the value that the drawing brought with it.
    EXPECT_EQ(0, HeaderVarsGetReal(header, kHeaderPosLastPerimeter, &g_lastMeasured));
    ApiObject* model = nullptr;
    // EXPECT is used throughout, since googletest's fatal ASSERT needs a function that returns
    // void. The loop therefore tests the iterator for null itself.
    EXPECT_EQ(kStatusOk, ObjectOpen(&model, db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForRead, 0));
    ApiBlockRecordIterator* it = nullptr;
    EXPECT_EQ(kStatusOk, ApiBlockRecordNewIterator(static_cast<ApiBlockRecord*>(model), &it, 1, 1));
    std::vector<ObjectId> ids;
    for (; it && !ApiBlockRecordIteratorDone(it); ApiBlockRecordIteratorStep(it, 1, 1)) {
        ObjectId id = kNullObjectId;
        ApiBlockRecordIteratorEntityId(it, &id);
        ids.push_back(id);
    }
    // The iterator goes before the block record that it walks is closed.
    delete it;
    ObjectClose(model);
    for (ObjectId id : ids) {
        ApiObject* entity = nullptr;
        if (ObjectOpen(&entity, id, kOpenForRead, 0) != kStatusOk) continue;
        Seen seen{id, entity->ClassDesc(), 0.0, 0.0, Point3(), Point3(), 0};
        // Ellipses and splines are measured on the open object by their parameters; the other
        // types go through the record, by id, after the object has been closed.
        const bool model =
            IsKindOf(seen.desc, ApiEllipseClassDesc()) || IsKindOf(seen.desc, ApiSplineClassDesc());
        if (model) {
            EXPECT_EQ(1, CurveMeasureByParams(entity, &seen.length, &seen.span));
        }
        ObjectClose(entity);
        // A type without a measure, such as a point, fails here and keeps zero lengths, but is
        // still added to the list, so counts and indices cover it as well.
        if (!model && CurveMeasureByRecord(id, &seen.length, &seen.span) && EntityLoadById(id) == 0) {
            seen.start = EntityRecord().P1;
            seen.end = EntityRecord().P2;
            // Taken before EntityReadNext, which replaces the polyline's header in the record by
            // its first vertex; a vertex has its position in P2.
            seen.polylineFlags = EntityRecord().PolylineFlags;
            // A polyline's start is its first vertex.
            if (EntityRecord().TypeCode == kTypeCodePolyline && EntityReadNext() == 0)
                seen.start = EntityRecord().P2;
            IgnoreResult(CurrentObjectRelease());
        }
        g_seen.push_back(seen);
    }
    return kCommandDone;
}

// Counts from zero among entities of exactly this class; nth goes down only on a match, because
// the && skips it otherwise. The pointer is good until the next Look clears the list.
const Seen* Of(const ClassDescriptor* desc, int nth = 0) {
    for (const Seen& s : g_seen)
        if (s.desc == desc && nth-- == 0) return &s;
    return nullptr;
}

// A failed ASSERT returns from this helper only: a null entity skips the calls that would use it,
// while the code that builds the drawing goes on.
void Add(ApiEntity* entity) {
    ASSERT_NE(nullptr, entity);
    ApiEntitySetDatabaseDefaults(entity, CurrentDatabaseWrapper());
    ASSERT_EQ(0, EntityAddToSpaceSimple(entity));
}

// The line (0, 0)-(10, 0) and the quarter arc about (20, 0) of radius 5 from 0 to 90 degrees.
void LineAndArc() {
    // The line is added before the arc, and the tests rely on that order when they read them as
    // g_seen[0] and g_seen[1]. Their lengths are 10 and 5 pi / 2 = 7.854.
    auto* line = new ApiLine();
    ApiLineSetStart(line, Point3(0, 0, 0));
    ApiLineSetEnd(line, Point3(10, 0, 0));
    Add(line);
    auto* arc = new ApiArc();
    ApiArcSetCenter(arc, Point3(20, 0, 0));
    ApiArcSetRadius(arc, 5);
    ApiArcSetStartAngle(arc, 0);
    ApiArcSetEndAngle(arc, kPi / 2);
    Add(arc);
}

class CurveLengthTest : public HeadlessSession {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HeadlessSession::SetUp());
        saved_ = CurveLengthStateGet();
        // The command offers stored values again, such as the last total, and a stored increment's
        // sign decides what two points mean. Each test therefore starts from the default state
        // rather than from what an earlier test left.
        CurveLengthStateGet() = CurveLengthState{};
    }
    void TearDown() override {
        CurveLengthStateGet() = saved_;
        HeadlessSession::TearDown();
    }
    // Runs the script on the drawing (made fresh when empty), ENDs, and looks at the reopened drawing.
    void RunAndReopen(const std::string& script, std::string plan = "") {
        // Only a drawing made here raises the counter. With a plan passed in, the script names
        // take the number as it stands, so callers that pass plans name the drawings apart
        // themselves.
        if (plan.empty()) plan = MakeDrawing("plan" + std::to_string(++runs_));
        SessionLoopReset();
        // The whole of every drawing in view, so that typed points pick what lies under them.
        ASSERT_EQ(0, Run(plan, Script("ZOOM\nW\n-30,-30\n90,40\n" + script + "END\n",
                                      "job" + std::to_string(runs_))))
            << Output();
        // Kept now, because the probe session that follows has output of its own, while the tests'
        // checks concern the messages of the script.
        said_ = Output();
        SessionLoopReset();
        // STATUS serves only to call Look in the second session. That session opens the file which
        // END wrote, so the tests see what was saved and not what was in memory.
        Probe(kCmdStatus, &Look);
        ASSERT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe" + std::to_string(runs_)))) << Output();
    }
    // Takes the wording from the program's own message table, so a changed text does not break the
    // tests. The two arguments fill the message's placeholders; a message without any ignores
    // them.
    static std::string Said(int item, const char* a = nullptr, const char* b = nullptr) {
        char out[512];
        std::snprintf(out, sizeof out, MsgTextOr(kCurveLengthGroup, item, ""), a, b);
        return out;
    }
    // Counts every refusal in the script session's output, whichever it is. Rows compare this sum
    // with the count of the one message they expect, which shows that no other refusal came with
    // it. A new refusal message has to join this list to be noticed.
    int Refusals() const {
        int n = 0;
        for (int item : {kLengthMsgCannotChange, kLengthMsgInvalidLength, kLengthMsgAngleNotValid,
                         kLengthMsgInvalidAngle, kLengthMsgCannotMeasure, kLengthMsgTotalAngleRange,
                         kLengthMsgDragNotValid})
            n += Count(said_, Said(item));
        return n;
    }
    std::string said_;
    int runs_ = 0;
    CurveLengthState saved_;
};

TEST_F(CurveLengthTest, EachTypeReportsItsMeasureAndTheLastLengthIsKept) {
    // Each pick lies on its curve: (23, 0) on the circle's rim, (35, 0) on the arc's start, (42,
    // 0) on the polyline's first segment. The expected texts are 2 pi 3 = 18.8496 for the circle,
    // 5 pi / 2 = 7.8540 with 90 degrees for the arc, and 4 + 3 = 7 for the polyline.
    RunAndReopen(
        "LINE\n0,0\n10,0\n\nCIRCLE\n20,0\n3\nARC\nC\n30,0\n35,0\n30,5\nPOLYLINE\n40,0\n44,0\n44,3\n\n"
        "POINT\n60,0\n"
        "LENGTHEN\n5,0\n23,0\n35,0\n42,0\n60,0\n\n");
    EXPECT_EQ(1, Count(said_, Said(kLengthMsgReport, "10.0000"))) << said_;
    EXPECT_EQ(1, Count(said_, Said(kLengthMsgReport, "18.8496"))) << said_;  // a circle: no angle
    EXPECT_EQ(1, Count(said_, Said(kLengthMsgReportAngle, "7.8540", "90"))) << said_;
    EXPECT_EQ(1, Count(said_, Said(kLengthMsgReport, "7.0000"))) << said_;
    EXPECT_EQ(1, Count(said_, Said(kLengthMsgCannotMeasure))) << said_;  // the point
    // The point picked last has no measure, so the polyline's 7 remains the stored perimeter, and
    // it survives saving.
    EXPECT_NEAR(7.0, g_lastMeasured, kTol);
}

// Changes through the record by typed picks: each row's script, then the line (or arc, polyline) as reopened.
TEST_F(CurveLengthTest, LinesArcsAndPolylinesChangeAtTheEndNearerThePick) {
    // An increment given by two points takes its size from their distance, 3, and its sign from
    // the stored increment: 10 - 3 = 7 after -2, 10 + 3 = 13 after 2. In the row with two totals
    // the first cuts the end back to x = 4, and the second, picked near the start, moves that to
    // -2. The polyline with an arc is 10 + 5 pi = 25.708 long, so cutting its start to a total of
    // 20 takes off 5.708, which is the 5 pi - 10 expected for its first vertex.
    const struct {
        const char* what;
        const char* script;
        ClassDescriptor* (*desc)();
        double length;
        Point3 start;  // a line's start, a polyline's first vertex; unchecked for arcs
        int count;     // entities of the class afterwards
    } cases[] = {
        {"increment near the end",
         "LINE\n0,0\n10,0\n\nLENGTHEN\nI\n2\n8,0\n\n",
         ApiLineClassDesc,
         12,
         {0, 0, 0},
         1},
        {"a pick halfway moves the start",
         "LINE\n0,0\n10,0\n\nLENGTHEN\nI\n2\n5,0\n\n",
         ApiLineClassDesc,
         12,
         {-2, 0, 0},
         1},
        {"a stored negative increment makes two points shorten",
         "LINE\n0,0\n10,0\n\nLENGTHEN\nI\n-2\n\n"
         "LENGTHEN\nI\n0,0\n3,0\n9,0\n\n",
         ApiLineClassDesc,
         7,
         {0, 0, 0},
         1},
        {"two points after a positive increment lengthen",
         "LINE\n0,0\n10,0\n\nLENGTHEN\nI\n2\n\n"
         "LENGTHEN\nI\n0,0\n3,0\n9,0\n\n",
         ApiLineClassDesc,
         13,
         {0, 0, 0},
         1},
        {"percent near the start",
         "LINE\n0,0\n10,0\n\nLENGTHEN\nP\n150\n1,0\n\n",
         ApiLineClassDesc,
         15,
         {-5, 0, 0},
         1},
        {"total, twice",
         "LINE\n0,0\n10,0\n\nLENGTHEN\nT\n4\n9,0\n\nLENGTHEN\nT\n6\n1,0\n\n",
         ApiLineClassDesc,
         6,
         {-2, 0, 0},
         1},
        {"the stored total offered again",
         "LINE\n0,0\n10,0\n\nLENGTHEN\nT\n7\n\nLENGTHEN\nT\n\n9,0\n\n",
         ApiLineClassDesc,
         7,
         {0, 0, 0},
         1},
        {"arc by an angle",
         "ARC\nC\n0,0\n5,0\n0,5\nLENGTHEN\nI\nA\n30\n0,5\n\n",
         ApiArcClassDesc,
         5 * kPi * 2 / 3,
         {},
         1},
        {"arc to a total angle",
         "ARC\nC\n0,0\n5,0\n0,5\nLENGTHEN\nT\nA\n45\n5,0\n\n",
         ApiArcClassDesc,
         5 * kPi / 4,
         {},
         1},
        {"polyline lengthened at its start",
         "POLYLINE\n0,0\n4,0\n4,3\n\nLENGTHEN\nT\n10\n1,0\n\n",
         ApiPolyline2dClassDesc,
         10,
         {-3, 0, 0},
         1},
        {"polyline shortened into its arc",
         "POLYLINE\n0,0\n10,0\nA\n10,10\n\nLENGTHEN\nT\n20\n10.868,9.924\n\n",
         ApiPolyline2dClassDesc,
         20,
         {0, 0, 0},
         1},
        {"polyline shortened at its start",
         "POLYLINE\n0,0\n10,0\nA\n10,10\n\nLENGTHEN\nT\n20\n1,0\n\n",
         ApiPolyline2dClassDesc,
         20,
         {5 * kPi - 10, 0, 0},
         1},
        {"undone inside the command",
         "LINE\n0,0\n10,0\n\nLENGTHEN\nI\n2\n8,0\n3,0\nU\n\n",
         ApiLineClassDesc,
         12,
         {0, 0, 0},
         1},
        {"undone twice",
         "LINE\n0,0\n10,0\n\nLENGTHEN\nI\n2\n8,0\n3,0\nU\nU\n\n",
         ApiLineClassDesc,
         10,
         {0, 0, 0},
         1},
        {"a total equal to the length changes nothing",
         "LINE\n0,0\n10,0\n\nLENGTHEN\nT\n10\n8,0\n\n",
         ApiLineClassDesc,
         10,
         {0, 0, 0},
         1},
    };
    // The undo rows pass through 10, 12 and 14, as the pick at (8, 0) moves the end and the one at
    // (3, 0) the start. One U returns to 12 with the start back at 0, a second U to 10.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen(c.script);
        EXPECT_EQ(0, Refusals()) << said_;
        int count = 0;
        for (const Seen& s : g_seen) count += s.desc == c.desc();
        // The count shows that the curve was changed in place and no second one was left beside
        // it.
        ASSERT_EQ(c.count, count) << said_;
        const Seen* s = Of(c.desc());
        ASSERT_NE(nullptr, s);
        EXPECT_NEAR(c.length, s->length, 1e-6) << said_;
        if (c.desc != ApiArcClassDesc) {
            EXPECT_NEAR(c.start.x, s->start.x, kTol) << said_;
            EXPECT_NEAR(c.start.y, s->start.y, kTol);
        }
    }
}

TEST_F(CurveLengthTest, RefusalsSayWhyAndChangeNothing) {
    // The numbers lie just past each limit: 10 - 12 leaves -2, a total of 31.5 exceeds the full
    // circle of 2 pi 5 = 31.416, and 90 - 100 degrees leaves -10. The last row types 360 and then
    // 400 at the same prompt, so its message comes twice before empty lines leave the command.
    const struct {
        const char* what;
        const char* script;
        int item;   // the message, once
        int times;  // how often
    } cases[] = {
        {"a closed polyline", "POLYLINE\n0,0\n4,0\n4,3\nC\nLENGTHEN\nI\n1\n2,0\n\n", kLengthMsgCannotChange,
         1},
        {"a circle", "CIRCLE\n0,0\n3\nLENGTHEN\nI\n1\n3,0\n\n", kLengthMsgCannotChange, 1},
        {"a point", "POINT\n1,1\nLENGTHEN\nI\n1\n1,1\n\n", kLengthMsgCannotChange, 1},
        {"a line by an angle", "LINE\n0,0\n10,0\n\nLENGTHEN\nI\nA\n10\n9,0\n\n", kLengthMsgAngleNotValid, 1},
        {"a polyline by an angle", "POLYLINE\n0,0\n4,0\n\nLENGTHEN\nT\nA\n10\n3,0\n\n",
         kLengthMsgAngleNotValid, 1},
        {"a polyline dragged", "POLYLINE\n0,0\n4,0\n\nLENGTHEN\nD\n3,0\n\n", kLengthMsgDragNotValid, 1},
        {"a line shortened below nothing", "LINE\n0,0\n10,0\n\nLENGTHEN\nI\n-12\n9,0\n\n",
         kLengthMsgInvalidLength, 1},
        {"an arc to a full turn", "ARC\nC\n0,0\n5,0\n0,5\nLENGTHEN\nT\n31.5\n5,0\n\n",
         kLengthMsgInvalidLength, 1},
        {"an arc shortened below nothing by an angle", "ARC\nC\n0,0\n5,0\n0,5\nLENGTHEN\nI\nA\n-100\n5,0\n\n",
         kLengthMsgInvalidAngle, 1},
        {"a total angle of a turn and more, asked again",
         "ARC\nC\n0,0\n5,0\n0,5\nLENGTHEN\nT\nA\n360\n400\n\n\n", kLengthMsgTotalAngleRange, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every script contains LENGTHEN, and the part before it builds the drawing. Run with an
        // empty LENGTHEN, that part gives the lengths to compare with.
        const std::string plain = std::string(c.script).substr(0, std::string(c.script).find("LENGTHEN"));
        RunAndReopen(plain + "LENGTHEN\n\n");
        // A copy, since the next run clears g_seen.
        const std::vector<Seen> before = g_seen;
        RunAndReopen(c.script);
        EXPECT_EQ(c.times, Count(said_, Said(c.item))) << said_;
        EXPECT_EQ(c.times, Refusals()) << said_;
        // Fatal, because the loop below indexes both lists by the size of the first.
        ASSERT_EQ(before.size(), g_seen.size());
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(before[i].length, g_seen[i].length, 1e-9);
    }
}

// Kernel-backed curves: an elliptical arc cut at either end and extended across its start parameter; a spline
// shortened at either end, refused when lengthened, dragged or given an angle.
TEST_F(CurveLengthTest, EllipticalArcsAndSplinesAreCutOrExtendedInPlace) {
    // The ellipse is added first and the spline second, which fixes their places in g_seen. Every
    // row needs a drawing of its own, since END saves the change into the file.
    const auto drawing = [this](const std::string& name) {
        return MakeDrawing(name, [] {
            // A quarter of a circle of radius 2 about (0, 0), from (2, 0) to (0, 2); a spline from (10, 0).
            Add(ApiEllipseCreate(Point3(0, 0, 0), Vector3(0, 0, 1), Vector3(2, 0, 0), 1.0, 0.0, kPi / 2));
            Point3Array fit;
            for (const Point3& p : {Point3(10, 0, 0), Point3(12, 2, 0), Point3(14, 0, 0), Point3(16, 2, 0)})
                fit.Append(p);
            Add(ApiSplineFromFitData(fit, 4, 0.0));
        });
    };
    std::string plan = drawing("curves");
    // An empty command changes nothing; the run measures the untouched spline, whose length has no
    // simple formula, and the rows derive their expectations from it.
    RunAndReopen("LENGTHEN\n\n", plan);
    ASSERT_EQ(2u, g_seen.size());
    const double spline = g_seen[1].length;
    // The spline's ends, (10, 0) and (16, 2), lie 6.32 apart, so no correct measure can be
    // smaller. The row that cuts it to a total of 2 also needs a longer curve.
    ASSERT_GT(spline, 6.0);
    // On a radius of 2 a length of 1 is an angle of 0.5. Extending the start by 1 therefore moves
    // it back across parameter 0 to -0.5, and cutting from the start to a total of 1 moves it to
    // pi / 2 - 0.5. An increment of 90 degrees adds another pi to the length, 2 pi in all.
    const struct {
        const char* what;
        const char* script;
        double ellipse, spline;  // lengths afterwards: a quarter of a turn is pi
        int item, times;         // a refusal
        Point3 ellipseStart;
    } cases[] = {
        {"ellipse extended across its start",
         "LENGTHEN\nI\n1\n2,0\n\n",
         kPi + 1,
         spline,
         0,
         0,
         {2 * std::cos(-0.5), 2 * std::sin(-0.5), 0}},
        {"ellipse extended at its end by an angle",
         "LENGTHEN\nI\nA\n90\n0,2\n\n",
         2 * kPi,
         spline,
         0,
         0,
         {2, 0, 0}},
        {"ellipse cut at its start",
         "LENGTHEN\nT\n1\n2,0\n\n",
         1,
         spline,
         0,
         0,
         {2 * std::cos(kPi / 2 - 0.5), 2 * std::sin(kPi / 2 - 0.5), 0}},
        {"ellipse cut at its end", "LENGTHEN\nP\n50\n0,2\n\n", kPi / 2, spline, 0, 0, {2, 0, 0}},
        {"spline cut at its start", "LENGTHEN\nP\n50\n10,0\n\n", kPi, spline / 2, 0, 0, {2, 0, 0}},
        {"spline cut at its end", "LENGTHEN\nT\n2\n16,2\n\n", kPi, 2, 0, 0, {2, 0, 0}},
        {"spline lengthened", "LENGTHEN\nI\n1\n16,2\n\n", kPi, spline, kLengthMsgCannotChange, 1, {2, 0, 0}},
        {"spline by an angle",
         "LENGTHEN\nI\nA\n10\n16,2\n\n",
         kPi,
         spline,
         kLengthMsgAngleNotValid,
         1,
         {2, 0, 0}},
        {"spline dragged", "LENGTHEN\nD\n16,2\n\n", kPi, spline, kLengthMsgDragNotValid, 1, {2, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // c refers to an element of the table, so the difference of the addresses is the row's
        // index and gives each row its own file name.
        plan = drawing("curves" + std::to_string(&c - cases));
        RunAndReopen(c.script, plan);
        // Rows that expect success have item 0 and times 0, so only the sum of all refusals below
        // is checked for them.
        if (c.item) {
            EXPECT_EQ(c.times, Count(said_, Said(c.item))) << said_;
        }
        EXPECT_EQ(c.times, Refusals()) << said_;
        ASSERT_EQ(2u, g_seen.size()) << said_;
        // Changed in place: still one ellipse and one spline, in their order.
        EXPECT_EQ(ApiEllipseClassDesc(), g_seen[0].desc);
        EXPECT_EQ(ApiSplineClassDesc(), g_seen[1].desc);
        EXPECT_NEAR(c.ellipse, g_seen[0].length, 1e-4) << said_;
        EXPECT_NEAR(c.spline, g_seen[1].length, 1e-4) << said_;
        // The start point of the reopened ellipse, read in a session of its own.
        Probe(kCmdStatus, [&c](const char*) {
            ApiObject* e = nullptr;
            // Fills g_seen again, so that the id opened next comes from this session and not from
            // the one that has ended.
            Look(nullptr);
            EXPECT_EQ(kStatusOk, ObjectOpen(&e, g_seen[0].id, kOpenForRead, 0));
            Point3 p;
            // The length alone would be the same whichever end had moved; the start point tells
            // the two apart.
            EXPECT_EQ(0, ApiCurveStartPoint(static_cast<ApiCurve*>(e), &p));
            EXPECT_NEAR(c.ellipseStart.x, p.x, 1e-6);
            EXPECT_NEAR(c.ellipseStart.y, p.y, 1e-6);
            ObjectClose(e);
            return kCommandDone;
        });
        SessionLoopReset();
        // Must run within this pass of the loop, as the probe holds the row c by reference.
        ASSERT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "start" + std::to_string(runs_))));
    }
}

// Dragging: a line's end to a typed point along the line, a line dragged onto its other end refused, an arc's
// end round its circle, an elliptical arc's end round its ellipse.
TEST_F(CurveLengthTest, DraggedEndsFollowTheirCurves) {
    const auto drawing = [this](const std::string& name) {
        return MakeDrawing(name, [] {
            // Places the line at index 0 and the arc at index 1; the quarter ellipse after them
            // has half axes of 4 and 2 and ends at (40, 2), where its row picks it.
            LineAndArc();
            Add(ApiEllipseCreate(Point3(40, 0, 0), Vector3(0, 0, 1), Vector3(4, 0, 0), 0.5, 0.0, kPi / 2));
        });
    };
    // The first point picks the curve and its end, the second is the cursor. (14, 3) has its foot
    // at (14, 0), so the line becomes 14 long; (3, -1) moves the start to x = 3 and leaves 7. (0,
    // 0) would leave no length and is refused. Seen from the arc's centre (20, 0), the cursor (10,
    // 0) lies at 180 degrees, so the arc grows from a quarter to a half circle, 5 pi.
    const struct {
        const char* what;
        const char* script;
        double line, arc;
        double ellipseEnd;  // its end parameter
        int refused;
    } cases[] = {
        {"the line's end to a point off the line", "LENGTHEN\nD\n9,0\n14,3\n\n", 14, 5 * kPi / 2, kPi / 2, 0},
        {"the line's start", "LENGTHEN\nD\n1,0\n3,-1\n\n", 7, 5 * kPi / 2, kPi / 2, 0},
        {"the line onto its other end", "LENGTHEN\nD\n9,0\n0,0\n\n", 10, 5 * kPi / 2, kPi / 2, 1},
        {"the arc's end round to the far side", "LENGTHEN\nD\n20,5\n10,0\n\n", 10, 5 * kPi, kPi / 2, 0},
        {"the elliptical arc's end to the cursor's ray", "LENGTHEN\nD\n40,2\n30,0\n\n", 10, 5 * kPi / 2, kPi,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen(c.script, drawing("drag" + std::to_string(&c - cases)));
        EXPECT_EQ(c.refused, Count(said_, Said(kLengthMsgInvalidLength))) << said_;
        ASSERT_EQ(3u, g_seen.size());
        EXPECT_NEAR(c.line, g_seen[0].length, 1e-6) << said_;
        EXPECT_NEAR(c.arc, g_seen[1].length, 1e-6) << said_;
        // The elliptical arc starts at parameter 0 and only its end is dragged, so its span equals
        // its end parameter.
        EXPECT_NEAR(c.ellipseEnd, g_seen[2].span, 1e-6) << said_;
    }
}

// The drawing made through the public classes (the polyline through the current-entity record); a script
// measures each curve, then lengthens the line by 2, the arc by 30 degrees, the polyline to 10, the spline to
// 50 percent and the elliptical arc by 1, drags the line's end to a typed point and undoes that, and ENDs.
// Reopened, every length is the one computed and the last measured length is the spline's.
TEST_F(CurveLengthTest, AScriptChangesEachKindOfCurveAndTheDrawingKeepsIt) {
    const std::string plan = MakeDrawing("made", [] {
        LineAndArc();
        // The open polyline through the current-entity record.
        EntityNewOfType(kTypeCodePolyline);
        // Announces that vertices follow this header. The order is fixed: the header, then the
        // vertices, then the record that closes the sequence.
        EntityRecord().EntitiesFollow = 1;
        ASSERT_EQ(0, EntityAppendToSpace());
        for (const Point3& p : {Point3(30, 0, 0), Point3(34, 0, 0), Point3(34, 3, 0)}) {
            EntityNewOfType(kTypeCodeVertex);
            EntityRecord().P2 = p;
            ASSERT_EQ(0, EntityAppendToSpace());
        }
        EntityNewOfTypeRaw(kTypeCodeSeqEnd);
        ASSERT_EQ(0, EntityAppendToSpace());
        Add(ApiEllipseCreate(Point3(50, 0, 0), Vector3(0, 0, 1), Vector3(2, 0, 0), 1.0, 0.0, kPi / 2));
        Point3Array fit;
        for (const Point3& p : {Point3(60, 0, 0), Point3(62, 2, 0), Point3(64, 0, 0), Point3(66, 2, 0)})
            fit.Append(p);
        Add(ApiSplineFromFitData(fit, 4, 0.0));
    });
    // Leaves the drawing unchanged and supplies the spline's full length, from which two of the
    // final checks are made.
    RunAndReopen("LENGTHEN\n\n", plan);
    ASSERT_EQ(5u, g_seen.size());
    const double spline = g_seen[4].length;
    RunAndReopen(
        "LENGTHEN\n5,0\n25,0\n32,0\n52,0\n60,0\nI\n2\n9,0\n\n"
        "LENGTHEN\nI\nA\n30\n20,5\n\n"
        "LENGTHEN\nT\n10\n34,2\n\n"
        "LENGTHEN\nP\n50\n66,2\n\n"
        "LENGTHEN\nI\n1\n52,0\n\n"
        "LENGTHEN\nD\n11,0\n15,0\nU\n\n",
        plan);
    EXPECT_EQ(0, Refusals()) << said_;
    ASSERT_EQ(5u, g_seen.size());
    EXPECT_NEAR(12.0, g_seen[0].length, 1e-9) << said_;
    EXPECT_NEAR(5 * kPi * 2 / 3, g_seen[1].length, 1e-9);
    EXPECT_NEAR(10.0, g_seen[2].length, 1e-9);
    EXPECT_NEAR(kPi + 1, g_seen[3].length, 1e-6);
    EXPECT_NEAR(spline / 2, g_seen[4].length, 1e-6);
    // The full length reported by the first command, not the halved one: the later changes leave
    // the stored measure as it was.
    EXPECT_NEAR(spline, g_lastMeasured, 1e-9);
}

}  // namespace curve_length_test
}  // namespace drafter
