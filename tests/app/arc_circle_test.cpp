// The circle and arc commands through the real command loop on a real drawing: every input form against
// the centre, radius and angles made, the refusals, cancels at each prompt (the elevation stack is left as
// it was), and a script that makes circles and arcs, undoes the last circle and saves, reopened.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "app/input_session.h"
#include "app/session_loop.h"
#include "commands/draw/arc_circle.h"
#include "commands/common/entity_prep.h"
#include "display/display_services.h"
#include "display/draw_state.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "input/line_input.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace arc_circle_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

struct Made {
    int type;
    double cx, cy, elevation, radius, start, end;
};

std::vector<Made> g_made;
int g_depth = -1;
double g_lastRadius = -1.0;

// The STATUS probe: the circles and arcs of the drawing, the elevation stack depth and the last radius.
int Look(const char*) {
    g_made.clear();
    g_depth = InputStateGet().elevationDepth;
    g_lastRadius = LastCircleRadius();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeCircle || r.TypeCode == kTypeCodeArc)
            g_made.push_back({r.TypeCode, r.Center.x, r.Center.y, r.Elevation, r.Radius,
                              r.TypeCode == kTypeCodeArc ? r.StartAngle : 0.0,
                              r.TypeCode == kTypeCodeArc ? r.EndAngle : 0.0});
    }
    return kCommandDone;
}

struct FormCase {
    const char* keys;
    int type;
    double cx, cy, elevation, radius, start, end;
};

class ArcCircleTest : public HeadlessSession {
protected:
    // Runs the keys on a new drawing, then the probe; the exit status.
    int Session(const std::string& keys) {
        SessionLoopReset();
        g_made.clear();
        g_depth = -1;
        Probe(kCmdStatus, &Look);
        const std::string plan = MakeDrawing("plan" + std::to_string(++runs_));
        return Run(plan, "", keys + "STATUS\n");
    }
    // Runs the case's keys and checks the entity made last against its type, centre, elevation and radius
    // → that entity, or null (a failure recorded) when nothing was made.
    const Made* MadeBy(const FormCase& k) {
        Session(k.keys);
        if (g_made.empty()) {
            ADD_FAILURE() << "nothing made\n" << Output();
            return nullptr;
        }
        const Made& m = g_made.back();
        EXPECT_EQ(m.type, k.type);
        EXPECT_NEAR(m.cx, k.cx, 1e-9);
        EXPECT_NEAR(m.cy, k.cy, 1e-9);
        EXPECT_NEAR(m.elevation, k.elevation, 1e-9);
        EXPECT_NEAR(m.radius, k.radius, 1e-9);
        return &m;
    }
    int runs_ = 0;
};

constexpr double kDeg = M_PI / 180.0;

TEST_F(ArcCircleTest, EveryCircleFormMakesItsCircle) {
    const double r8 = std::sqrt(8.0);
    const FormCase cases[] = {
        {"CIRCLE\n5,5\n2.5\n", kTypeCodeCircle, 5, 5, 0, 2.5, 0, 0},
        {"CIRCLE\n5,5\nD\n3\n", kTypeCodeCircle, 5, 5, 0, 1.5, 0, 0},
        {"CIRCLE\n5,5\n@3,4\n", kTypeCodeCircle, 5, 5, 0, 5, 0, 0},
        {"CIRCLE\n3P\n0,0\n4,0\n0,4\n", kTypeCodeCircle, 2, 2, 0, r8, 0, 0},
        {"CIRCLE\n2PT\n0,0\n6,0\n", kTypeCodeCircle, 3, 0, 0, 3, 0, 0},
        // A centre with z: the circle lies at that elevation.
        {"CIRCLE\n1,2,5\n1\n", kTypeCodeCircle, 1, 2, 5, 1, 0, 0},
        // An empty radius takes the last one.
        {"CIRCLE\n0,0\n2\nCIRCLE\n9,9\n\n", kTypeCodeCircle, 9, 9, 0, 2, 0, 0},
    };
    for (const FormCase& k : cases) {
        SCOPED_TRACE(k.keys);
        const Made* m = MadeBy(k);
        if (!m) continue;
        EXPECT_NEAR(g_lastRadius, k.radius, 1e-9);
    }
}

TEST_F(ArcCircleTest, EveryArcFormMakesItsArc) {
    const FormCase cases[] = {
        // Start, second, end: the upper half of the circle about (3, 0).
        {"ARC\n0,0\n3,3\n6,0\n", kTypeCodeArc, 3, 0, 0, 3, 0, 180 * kDeg},
        // The same points the other way round: still the upper half.
        {"ARC\n6,0\n3,3\n0,0\n", kTypeCodeArc, 3, 0, 0, 3, 0, 180 * kDeg},
        {"ARC\n5,0\nC\n0,0\n0,5\n", kTypeCodeArc, 0, 0, 0, 5, 0, 90 * kDeg},
        {"ARC\n5,0\nC\n0,0\nA\n90\n", kTypeCodeArc, 0, 0, 0, 5, 0, 90 * kDeg},
        {"ARC\n5,0\nC\n0,0\nL\n7.0710678118654755\n", kTypeCodeArc, 0, 0, 0, 5, 0, 90 * kDeg},
        {"ARC\n5,0\nE\n0,5\n0,0\n", kTypeCodeArc, 0, 0, 0, 5, 0, 90 * kDeg},
        {"ARC\n5,0\nE\n0,5\nA\n90\n", kTypeCodeArc, 0, 0, 0, 5, 0, 90 * kDeg},
        {"ARC\n5,0\nE\n0,5\nD\n90\n", kTypeCodeArc, 0, 0, 0, 5, 0, 90 * kDeg},
        {"ARC\n5,0\nE\n0,5\nR\n5\n", kTypeCodeArc, 0, 0, 0, 5, 0, 90 * kDeg},
        // Clockwise by the tangent: start (0,5) heading right, end (5,0).
        {"ARC\n0,5\nE\n5,0\nD\n0\n", kTypeCodeArc, 0, 0, 0, 5, 0, 90 * kDeg},
        {"ARC\nC\n0,0\n5,0\n0,5\n", kTypeCodeArc, 0, 0, 0, 5, 0, 90 * kDeg},
        // An empty first answer continues tangent from the last arc's end (0,5), heading left.
        {"ARC\nC\n0,0\n5,0\n0,5\nARC\n\n-5,0\n", kTypeCodeArc, 0, 0, 0, 5, 90 * kDeg, 180 * kDeg},
        // A start with z puts the arc at that elevation.
        {"ARC\n5,0,2\nC\n0,0\n0,5\n", kTypeCodeArc, 0, 0, 2, 5, 0, 90 * kDeg},
    };
    for (const FormCase& k : cases) {
        SCOPED_TRACE(k.keys);
        const Made* m = MadeBy(k);
        if (!m) continue;
        EXPECT_NEAR(m->start, k.start, 1e-9);
        EXPECT_NEAR(m->end, k.end, 1e-9);
        EXPECT_EQ(g_depth, 0) << "the elevation pushed by the arc is popped";
    }
}

// Input that gives no arc or circle makes nothing: a start tangent along the chord (both ways), three
// points on a line, a chord longer than the diameter, a radius shorter than half the chord, no arc to
// continue from.
TEST_F(ArcCircleTest, DegenerateInputMakesNothing) {
    const char* const cases[] = {
        "ARC\n0,0\nE\n5,0\nD\n0\n",    "ARC\n0,0\nE\n5,0\nD\n180\n", "ARC\n0,0\n1,0\n2,0\n",
        "ARC\n5,0\nC\n0,0\nL\n11\n",   "ARC\n0,0\nE\n6,0\nR\n2\n",   "ARC\n\n5,5\n",
        "CIRCLE\n3P\n0,0\n1,1\n2,2\n", "CIRCLE\n2PT\n1,1\n1,1\n",
    };
    for (const char* keys : cases) {
        SCOPED_TRACE(keys);
        Session(keys);
        // The refusal raises the command-error flag, which drops the typed lines after it (the probe among
        // them): the refusal's message says what happened.
        EXPECT_TRUE(g_made.empty()) << Output();
        EXPECT_TRUE(Has(Output(), "No arc can be made") || Has(Output(), "No circle can be made") ||
                    Has(Output(), "There is no arc to continue from"))
            << Output();
        EXPECT_EQ(InputStateGet().elevationDepth, 0);
    }
}

// A cancel at each prompt ends the command with nothing made and the elevation stack as it was.
TEST_F(ArcCircleTest, ACancelAtEachPromptLeavesTheElevationStack) {
    const char* const cases[] = {
        "ARC\n\x03",
        "ARC\n0,0\n\x03",
        "ARC\n0,0\n3,3\n\x03",
        "ARC\n0,0\nC\n\x03",
        "ARC\n0,0\nC\n5,0\n\x03",
        "ARC\n0,0\nC\n5,0\nA\n\x03",
        "ARC\n0,0\nE\n\x03",
        "ARC\n0,0\nE\n5,0\n\x03",
        "ARC\n0,0\nE\n5,0\nD\n\x03",
        "ARC\n0,0\nE\n5,0\nR\n\x03",
        "ARC\nC\n\x03",
        "ARC\nC\n0,0\n\x03",
        "CIRCLE\n\x03",
        "CIRCLE\n0,0\n\x03",
        "CIRCLE\n0,0\nD\n\x03",
        "CIRCLE\n3P\n0,0\n\x03",
        "CIRCLE\nTTR\n\x03",
    };
    for (const char* keys : cases) {
        SCOPED_TRACE(keys);
        Session(keys);
        EXPECT_TRUE(g_made.empty()) << Output();
        EXPECT_EQ(g_depth, 0);
    }
}

// Points are typed in the user coordinate system: a moved UCS moves the circle, a turned one turns the
// arc's angles (the record holds them in the plane of the normal, here the world plane).
TEST_F(ArcCircleTest, PointsAreTypedInTheUserCoordinateSystem) {
    struct Case {
        Point3 origin;
        Vector3 x, y;
        const char* keys;
        double cx, cy, start, end;
    } const cases[] = {
        {{10, 20, 0}, {1, 0, 0}, {0, 1, 0}, "CIRCLE\n0,0\n1\n", 10, 20, 0, 0},
        {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, "ARC\n5,0\nC\n0,0\n0,5\n", 0, 0, 90 * kDeg, 180 * kDeg},
        {{1, 1, 0}, {0, 1, 0}, {-1, 0, 0}, "ARC\n0,0\n3,3\n6,0\n", 1, 4, 90 * kDeg, 270 * kDeg},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        drawingUcs_ = DrawingUcs{k.origin, k.x, k.y};
        Session(k.keys);
        drawingUcs_.reset();
        ASSERT_FALSE(g_made.empty()) << Output();
        const Made& m = g_made.back();
        EXPECT_NEAR(m.cx, k.cx, 1e-9);
        EXPECT_NEAR(m.cy, k.cy, 1e-9);
        if (m.type == kTypeCodeArc) {
            EXPECT_NEAR(m.start, k.start, 1e-9);
            EXPECT_NEAR(m.end, k.end, 1e-9);
        }
    }
}

// The prompts show their defaults: the last radius, and twice it for the diameter.
TEST_F(ArcCircleTest, PromptsShowTheLastRadius) {
    Session("CIRCLE\n0,0\n2.5\nCIRCLE\n1,1\nD\n\n");
    EXPECT_TRUE(Has(Output(), "Radius of circle or [Diameter] <2.5>: ")) << Output();
    EXPECT_TRUE(Has(Output(), "Diameter of circle <5>: ")) << Output();
    ASSERT_EQ(g_made.size(), 2u);
    EXPECT_DOUBLE_EQ(g_made[1].radius, 2.5);
}

// A script through the real loop: circles and arcs in several forms, a circle of 2.5 then one of 4, UNDO
// of the last, END; reopened, the entities are there without the last circle, and the last radius is 2.5.
TEST_F(ArcCircleTest, AScriptMakesSavesAndUndoes) {
    SessionLoopReset();
    const std::string plan = MakeDrawing("plan");
    EXPECT_EQ(0, Run(plan, Script("ARC\n0,0\n3,3\n6,0\nARC\n5,0\nC\n0,0\n0,5\nCIRCLE\n3P\n0,0\n4,0\n0,4\n"
                                  "CIRCLE\n5,5\n2.5\nCIRCLE\n10,10\n4\nUNDO\n1\nEND\n")))
        << Output();
    SessionLoopReset();
    Probe(kCmdStatus, &Look);
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    ASSERT_EQ(g_made.size(), 4u) << Output();
    EXPECT_EQ(g_made[0].type, kTypeCodeArc);
    EXPECT_EQ(g_made[1].type, kTypeCodeArc);
    EXPECT_EQ(g_made[2].type, kTypeCodeCircle);
    EXPECT_EQ(g_made[3].type, kTypeCodeCircle);
    EXPECT_DOUBLE_EQ(g_made[3].radius, 2.5);
    EXPECT_DOUBLE_EQ(g_made[3].cx, 5.0);
    EXPECT_DOUBLE_EQ(g_lastRadius, 2.5);
}

// Each arc form that ends on an end point asks for it with its own text: after a start and a second point,
// continuing from the last arc, and from a start point with a given direction (the step the polyline
// command shares: its probe sets the start and direction and asks for the end point).
int g_statusCalls = 0;
int BuildFromStartThenLook(const char* argument) {
    if (g_statusCalls++ > 0) return Look(argument);
    EntityNewOfType(kTypeCodeArc);
    ArcState().start = Point3(5, 0, 0);
    ArcState().direction = 90 * kDeg;
    EXPECT_EQ(0, ArcFromStartPoint(1));
    EXPECT_EQ(ArcState().method, kArcMethodStored);
    return kCommandDone;
}

TEST_F(ArcCircleTest, EachEndPointPromptHasItsOwnText) {
    Session("ARC\n0,0\n3,3\n6,0\n");
    EXPECT_TRUE(Has(Output(), "End point of arc: 6,0")) << Output();
    EXPECT_EQ(ArcState().method, kArcMethodThreePoints);
    Session("ARC\nC\n0,0\n5,0\n0,5\nARC\n\n-5,0\n");
    EXPECT_TRUE(Has(Output(), "End point of arc (continuing from the last arc): -5,0")) << Output();
    EXPECT_EQ(ArcState().method, kArcMethodStored);

    SessionLoopReset();
    g_made.clear();
    g_statusCalls = 0;
    Probe(kCmdStatus, &BuildFromStartThenLook);
    Run(MakeDrawing("from_start"), "", "STATUS\n-5,0\nSTATUS\n");
    EXPECT_TRUE(Has(Output(), "End point of arc (tangent to the start direction): -5,0")) << Output();
    // Heading up from (5, 0) to (-5, 0): the upper half of the circle about the origin.
    ASSERT_EQ(g_made.size(), 1u) << Output();
    EXPECT_NEAR(g_made[0].cx, 0, 1e-9);
    EXPECT_NEAR(g_made[0].cy, 0, 1e-9);
    EXPECT_NEAR(g_made[0].radius, 5, 1e-9);
    EXPECT_NEAR(g_made[0].start, 0, 1e-9);
    EXPECT_NEAR(g_made[0].end, 180 * kDeg, 1e-9);
}

// The append step takes the points of faces, lines and points from the user coordinate system into world
// coordinates before the record is stored (a face all four, a line and the older line variant both ends, a
// point its one point); a circle's centre is left as its command put it. The older line variant is refused
// by the append (it has no class to be stored as), so its record is looked at after the conversion. The
// records are built directly by a probe in a moved and turned UCS and read back from the drawing.
struct StoredPoints {
    int type;
    Point3 p[4];
    Point3 centre;
};
std::vector<StoredPoints> g_stored;
StoredPoints g_oldLine;
int g_appendCalls = 0;
int AppendThenRead(const char*) {
    if (g_appendCalls++ == 0) {
        const Point3 a(1, 2, 3), b(4, 5, 6), c(7, 8, 9), d(-1, -2, -3);
        for (EntityTypeCode type :
             {kTypeCodeFace, kTypeCodeLine, kTypeCodeOldLine, kTypeCodePoint, kTypeCodeCircle}) {
            EntityNewOfType(type);
            LegacyEntityRecord& r = EntityRecord();
            r.P1 = a;
            r.P2 = b;
            r.P3 = c;
            r.P4 = d;
            r.Center = a;
            r.Radius = 1;
            // The older line variant has no class of its own to be stored as: the append refuses it after
            // the conversion.
            EXPECT_EQ(type == kTypeCodeOldLine ? -1 : 0, EntityAppendAndDraw()) << type;
            if (type == kTypeCodeOldLine) g_oldLine = {type, {r.P1, r.P2, r.P3, r.P4}, r.Center};
        }
        return kCommandDone;
    }
    g_stored.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        g_stored.push_back({r.TypeCode, {r.P1, r.P2, r.P3, r.P4}, r.Center});
    }
    return kCommandDone;
}

TEST_F(ArcCircleTest, AppendedFacesLinesAndPointsAreStoredInWorldCoordinates) {
    // User (x, y, z) is world (10 - y, 20 + x, z).
    drawingUcs_ = DrawingUcs{Point3(10, 20, 0), Vector3(0, 1, 0), Vector3(-1, 0, 0)};
    SessionLoopReset();
    g_appendCalls = 0;
    Probe(kCmdStatus, &AppendThenRead);
    Run(MakeDrawing("records"), "", "STATUS\nSTATUS\n");
    drawingUcs_.reset();

    const Point3 a(8, 21, 3), b(5, 24, 6), c(2, 27, 9), d(12, 19, -3);
    ASSERT_EQ(g_stored.size(), 4u) << Output();
    const struct Expected {
        const StoredPoints* found;
        int type;
        int converted;  // how many of the points are in world coordinates
        Point3 p[4];
    } expected[] = {
        {&g_stored[0], kTypeCodeFace, 4, {a, b, c, d}},
        {&g_stored[1], kTypeCodeLine, 2, {a, b}},
        {&g_oldLine, kTypeCodeOldLine, 2, {a, b}},
        {&g_stored[2], kTypeCodePoint, 1, {a}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.type);
        EXPECT_EQ(e.found->type, e.type);
        for (int j = 0; j < e.converted; ++j) {
            EXPECT_NEAR(e.found->p[j].x, e.p[j].x, 1e-9) << j;
            EXPECT_NEAR(e.found->p[j].y, e.p[j].y, 1e-9) << j;
            EXPECT_NEAR(e.found->p[j].z, e.p[j].z, 1e-9) << j;
        }
    }
    EXPECT_EQ(g_stored[3].type, kTypeCodeCircle);
    EXPECT_NEAR(g_stored[3].centre.x, 1, 1e-9);
    EXPECT_NEAR(g_stored[3].centre.y, 2, 1e-9);
}

// In a drawing in 2-D mode a typed z is not taken: the circle and the arc lie at the default elevation.
int Flat() {
    return 1;
}

TEST_F(ArcCircleTest, InA2DDrawingATypedZIsNotTaken) {
    InputPointServices flat{};
    flat.drawingIs2D = &Flat;
    flat.drawStatePush = &DrawStatePush;
    flat.drawStatePop = &DrawStatePop;
    InputPointServicesSet(flat);
    const FormCase cases[] = {
        {"CIRCLE\n1,2,5\n1\n", kTypeCodeCircle, 1, 2, 0, 1, 0, 0},
        {"ARC\n5,0,2\nC\n0,0\n0,5\n", kTypeCodeArc, 0, 0, 0, 5, 0, 90 * kDeg},
    };
    for (const FormCase& k : cases) {
        SCOPED_TRACE(k.keys);
        MadeBy(k);
        EXPECT_EQ(g_depth, 0);
    }
    // The program's own point services again (3-D entry).
    InputSessionServicesInstall();
    MadeBy({"CIRCLE\n1,2,5\n1\n", kTypeCodeCircle, 1, 2, 5, 1, 0, 0});
}

// ---- Tangent, tangent, radius
// -------------------------------------------------------------------------------

// The drawing the tangent circles are drawn against: two lines along the axes from the origin, a line
// parallel to the first 20 below it, a line across above an arc, two circles.
void TangentFixture() {
    const struct {
        Point3 a, b;
    } lines[] = {{{0, 0, 0}, {10, 0, 0}},
                 {{0, 0, 0}, {0, 10, 0}},
                 {{0, -20, 0}, {10, -20, 0}},
                 {{-10, 40, 0}, {10, 40, 0}}};
    for (const auto& l : lines) {
        EntityNewOfType(kTypeCodeLine);
        EntityRecord().P1 = l.a;
        EntityRecord().P2 = l.b;
        EXPECT_EQ(0, EntityAppendAndDraw());
    }
    const struct {
        int type;
        double x, y, r, start, end;
    } curves[] = {{kTypeCodeCircle, 20, 0, 2, 0, 0},
                  {kTypeCodeCircle, 30, 0, 3, 0, 0},
                  {kTypeCodeArc, 0, 30, 5, 0, M_PI}};
    for (const auto& c : curves) {
        EntityNewOfType(static_cast<EntityTypeCode>(c.type));
        EntityRecord().Center = Point3(c.x, c.y, 0);
        EntityRecord().Radius = c.r;
        EntityRecord().StartAngle = c.start;
        EntityRecord().EndAngle = c.end;
        EXPECT_EQ(0, EntityAppendAndDraw());
    }
}

// A circle touching two picked objects, saved with END and found again when the drawing is reopened: the
// touching points nearest the picks decide among the circles of that radius.
TEST_F(ArcCircleTest, ATangentTangentRadiusCircleTouchesThePickedObjects) {
    const double h = std::sqrt(25.0 - 4.45 * 4.45);
    const struct Case {
        const char* name;
        const char* keys;
        double cx, cy, radius;
    } cases[] = {
        {"line and line: the corner the picks are in", "CIRCLE\nTTR\n5,0\n0,5\n2\n", 2, 2, 2},
        {"line and line, picked the other way round", "CIRCLE\nTTR\n0,5\n5,0\n2\n", 2, 2, 2},
        {"two parallel lines: the middle line between the picks", "CIRCLE\nTTR\n5,0\n5,-20\n10\n", 5, -10,
         10},
        {"line and circle: outside the circle, near both picks", "CIRCLE\nTTR\n9,0\n20,2\n1\n",
         20 - std::sqrt(8.0), 1, 1},
        {"circle and circle: the side the picks are on", "CIRCLE\nTTR\n20,2\n30,3\n3\n", 24.45, h, 3},
        {"circle and circle, picked below", "CIRCLE\nTTR\n20,-2\n30,-3\n3\n", 24.45, -h, 3},
        {"line and arc: exactly in the gap between them", "CIRCLE\nTTR\n3,40\n0,35\n2.5\n", 0, 37.5, 2.5},
        {"an empty radius takes the last one", "CIRCLE\n50,50\n2\nCIRCLE\nTTR\n5,0\n0,5\n\n", 2, 2, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SessionLoopReset();
        const std::string plan = MakeDrawing("tangent" + std::to_string(++runs_), &TangentFixture);
        EXPECT_EQ(0, Run(plan, "", std::string(k.keys) + "END\n")) << Output();
        EXPECT_TRUE(Has(Output(), "Point on object for first tangent of circle: ")) << Output();
        EXPECT_TRUE(Has(Output(), "Point on object for second tangent of circle: ")) << Output();
        SessionLoopReset();
        g_made.clear();
        Probe(kCmdStatus, &Look);
        EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
        ASSERT_FALSE(g_made.empty()) << Output();
        const Made& m = g_made.back();
        EXPECT_EQ(m.type, kTypeCodeCircle);
        EXPECT_NEAR(m.cx, k.cx, 1e-9);
        EXPECT_NEAR(m.cy, k.cy, 1e-9);
        EXPECT_NEAR(m.radius, k.radius, 1e-9);
        EXPECT_NEAR(g_lastRadius, k.radius, 1e-9);
    }
}

// No circle of the radius touches both objects, or a point is near no object: nothing is made and the
// command says why.
TEST_F(ArcCircleTest, ATangentCircleThatCannotBeMadeIsRefused) {
    const struct Case {
        const char* keys;
        const char* says;
    } cases[] = {
        // The circles are 5 apart: a circle of radius 1 cannot touch both.
        {"CIRCLE\nTTR\n22,0\n27,0\n1\n", "No circle can be made from that input."},
        // Two parallel lines 20 apart: a circle of radius 5 cannot touch both.
        {"CIRCLE\nTTR\n5,0\n5,-20\n5\n", "No circle can be made from that input."},
        // A point a unit off the line: the pick box there finds nothing, so the line is not taken.
        {"CIRCLE\nTTR\n5,1\n", "There is no line, arc or circle for the circle to touch."},
        // The same for the second point, inside the first circle and clear of it.
        {"CIRCLE\nTTR\n5,0\n20,0.5\n", "There is no line, arc or circle for the circle to touch."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        SessionLoopReset();
        g_made.clear();
        Probe(kCmdStatus, &Look);
        const std::string plan = MakeDrawing("refused" + std::to_string(++runs_), &TangentFixture);
        Run(plan, "", std::string(k.keys) + "STATUS\n");
        EXPECT_TRUE(Has(Output(), k.says)) << Output();
        // The probe runs only when the refusal let it: then it sees the fixture's two circles and arc alone.
        EXPECT_TRUE(g_made.empty() || g_made.size() == 3u) << Output();
    }
    // A drawing without lines, arcs or circles: nothing to touch.
    SessionLoopReset();
    g_made.clear();
    Probe(kCmdStatus, &Look);
    const std::string empty = MakeDrawing("empty");
    Run(empty, "", "CIRCLE\nTTR\n5,0\nSTATUS\n");
    EXPECT_TRUE(Has(Output(), "There is no line, arc or circle for the circle to touch.")) << Output();
    EXPECT_TRUE(g_made.empty()) << Output();
}

// "2P" names the two ends of a diameter: the circle is made from them alone (centre the midpoint, radius
// half their distance) and the next line is the next command, as a script writes it.
TEST_F(ArcCircleTest, CircleByTwoPointsTakesTheDiameterAndAsksNothingMore) {
    const FormCase cases[] = {
        {"CIRCLE\n2P\n1,1\n7,9\n", kTypeCodeCircle, 4, 5, 0, 5, 0, 0},
        {"CIRCLE\n2PT\n1,1\n7,9\n", kTypeCodeCircle, 4, 5, 0, 5, 0, 0},
        {"CIRCLE\n2p\n-3,0\n3,0\n", kTypeCodeCircle, 0, 0, 0, 3, 0, 0},
    };
    for (const FormCase& k : cases) {
        SCOPED_TRACE(k.keys);
        const Made* m = MadeBy(k);
        if (!m) continue;
        EXPECT_EQ(1u, g_made.size()) << Output();
        EXPECT_FALSE(Has(Output(), "Radius of circle")) << Output();
        EXPECT_EQ(0, Beeps()) << Output();
    }
    // In a script the command after the two points runs as a command.
    SessionLoopReset();
    Probe(kCmdStatus, &Look);
    const std::string plan = MakeDrawing("scripted");
    EXPECT_EQ(0, Run(plan, Script("CIRCLE\n2P\n1,1\n7,9\nCIRCLE\n20,20\n1\nSTATUS\nQUIT\n"))) << Output();
    ASSERT_EQ(2u, g_made.size()) << Output();
    EXPECT_NEAR(4, g_made[0].cx, 1e-9);
    EXPECT_NEAR(5, g_made[0].cy, 1e-9);
    EXPECT_NEAR(5, g_made[0].radius, 1e-9);
    EXPECT_NEAR(20, g_made[1].cx, 1e-9);
}

// An included angle keeps its sign: negative runs clockwise from the start, positive counter-clockwise,
// by the size typed; the stored arc runs counter-clockwise from its start angle to its end angle.
TEST_F(ArcCircleTest, AnIncludedAngleRunsClockwiseWhenNegative) {
    const FormCase cases[] = {
        // Start (0,-2) about the origin: a quarter clockwise ends at (-2,0), three quarters at (2,0).
        {"ARC\n0,-2\nC\n0,0\nA\n-90\n", kTypeCodeArc, 0, 0, 0, 2, 180 * kDeg, 270 * kDeg},
        {"ARC\n0,-2\nC\n0,0\nA\n90\n", kTypeCodeArc, 0, 0, 0, 2, 270 * kDeg, 0},
        {"ARC\n0,-2\nC\n0,0\nA\n-270\n", kTypeCodeArc, 0, 0, 0, 2, 0, 270 * kDeg},
        {"ARC\n0,-2\nC\n0,0\nA\n270\n", kTypeCodeArc, 0, 0, 0, 2, 270 * kDeg, 180 * kDeg},
        // "Centre" first, then the start: the same rule.
        {"ARC\nC\n0,0\n0,-2\nA\n-90\n", kTypeCodeArc, 0, 0, 0, 2, 180 * kDeg, 270 * kDeg},
        // Start and end given, then the angle: negative bends the arc the other way round the chord.
        {"ARC\n2,0\nE\n0,2\nA\n-90\n", kTypeCodeArc, 2, 2, 0, 2, 180 * kDeg, 270 * kDeg},
        {"ARC\n2,0\nE\n0,2\nA\n270\n", kTypeCodeArc, 2, 2, 0, 2, 270 * kDeg, 180 * kDeg},
        {"ARC\n2,0\nE\n0,2\nA\n-270\n", kTypeCodeArc, 0, 0, 0, 2, 90 * kDeg, 0},
    };
    for (const FormCase& k : cases) {
        SCOPED_TRACE(k.keys);
        const Made* m = MadeBy(k);
        if (!m) continue;
        EXPECT_NEAR(0.0, std::remainder(m->start - k.start, 2 * M_PI), 1e-9) << m->start / kDeg;
        EXPECT_NEAR(0.0, std::remainder(m->end - k.end, 2 * M_PI), 1e-9) << m->end / kDeg;
    }
}

// The shared step from a start, the chord's direction, a radius and an included angle: within a turn
// either way the sign of the angle gives the arc's direction; whole turns are taken off first.
TEST_F(ArcCircleTest, ArcFromIncludedAngleKeepsTheSignOfTheAngle) {
    struct Case {
        double included;
        double start, end;  // the arc stored, counter-clockwise
    };
    // Start (2,0) on a circle of radius 2 about the origin; the chord turns a quarter from the middle
    // radius towards the arc's side.
    const Case cases[] = {
        {-90 * kDeg, 270 * kDeg, 0},
        {90 * kDeg, 0, 90 * kDeg},
        {-270 * kDeg, 90 * kDeg, 0},
        {(360 + 90) * kDeg, 0, 90 * kDeg},
        {-(720 + 90) * kDeg, 270 * kDeg, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.included / kDeg);
        ASSERT_EQ(1, SessionDatabaseNew());
        ArcState() = ArcWorkingState{};
        ArcState().start = Point3(2, 0, 0);
        ArcState().radius = 2;
        ArcState().includedAngle = c.included;
        const double a = std::fmod(c.included, 2 * M_PI);
        ArcState().direction = a / 2 + (a > 0 ? M_PI / 2 : -M_PI / 2);
        EntityNewOfType(kTypeCodeArc);
        ASSERT_EQ(0, ArcFromIncludedAngle());
        const LegacyEntityRecord& r = EntityRecord();
        EXPECT_NEAR(0, r.Center.x, 1e-9);
        EXPECT_NEAR(0, r.Center.y, 1e-9);
        EXPECT_NEAR(2, r.Radius, 1e-9);
        EXPECT_NEAR(0.0, std::remainder(r.StartAngle - c.start, 2 * M_PI), 1e-9) << r.StartAngle / kDeg;
        EXPECT_NEAR(0.0, std::remainder(r.EndAngle - c.end, 2 * M_PI), 1e-9) << r.EndAngle / kDeg;
        CurrentDrawingDrop();
    }
}

}  // namespace arc_circle_test
}  // namespace drafter
