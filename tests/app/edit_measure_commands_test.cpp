// CHANGE, BREAK, MESH, POLYFACE and AREA through the real command loop on real drawings, saved and
// reopened: what each command leaves in the drawing is read back through a probe. The pure rules (face
// records of a polyface, polygon areas, polyline pieces, the text position drag flags) are tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/session/area_command.h"
#include "commands/modify/break_command.h"
#include "commands/modify/change_command.h"
#include "commands/common/entity_prep.h"
#include "commands/draw/mesh_commands.h"
#include "database/tables/header_vars.h"
#include "display/display_services.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/settings_copy.h"
#include "foundation/memory.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace edit_measure_commands_test {

// Registered during static initialisation, so the environment is in place before main runs the
// tests. GoogleTest takes ownership of the object and deletes it; the pointer is kept because a
// namespace-scope call needs a variable to initialise.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// An absolute tolerance in drawing units, also used for radians. Areas that the commands print are
// compared as text with four decimals instead, so this value does not apply to them.
constexpr double kTol = 1e-6;
const double kPi = std::acos(-1.0);

// ---- What the drawing holds
// ---------------------------------------------------------------------------------

struct SeenVertex {
    // Filled from P2 of the vertex record, not P1.
    Point3 p;
    double bulge, startWidth, endWidth;
    std::int16_t flags;
    // Signed vertex numbers counted from 1. A negative number hides the edge that starts at that
    // vertex, and 0 marks an unused slot, so {-1, 4, 5, 0} is a triangle whose edge from 1 to 4 is
    // hidden.
    std::array<std::int16_t, 4> face;
    std::int16_t colour;
};
struct SeenPolyline {
    // For a mesh, m and n are the grid size. For a polyface, m is the number of vertices and n the
    // number of face records, so the two must be read together with flags.
    std::int16_t flags, m, n;
    std::vector<SeenVertex> vertices;
    // Becomes true when the sequence-end record after the vertices is read, so a polyline saved
    // without its terminator stays false.
    bool ended = false;
};
struct SeenArc {
    Point3 centre;
    // Angles are in radians, and the arc runs counter-clockwise from start to end. Circles use the
    // same struct with both angles 0.
    double radius, start, end;
};
struct SeenText {
    Point3 at;
    double height, rotation;
    std::string text;
};
struct SeenDefinition {
    std::string tag, prompt, value;
};
struct Seen {
    std::vector<SeenDefinition> definitions;
    std::vector<std::pair<Point3, Point3>> lines;
    std::vector<SeenArc> circles, arcs;
    std::vector<std::array<Point3, 4>> traces;
    std::vector<SeenPolyline> polylines;
    std::vector<SeenText> texts;
    // One entry for each entity read, in drawing order. Polyline vertices and sequence ends are
    // left out, so a polyline adds just its own colour.
    std::vector<std::int16_t> colours;
    int objects = 0;
    double lastArea = 0.0, lastPerimeter = 0.0;
    // Attribute definitions and curve objects are not part of this sum; tests that draw those look
    // at definitions or objects instead.
    std::size_t count() const {
        return lines.size() + circles.size() + arcs.size() + traces.size() + polylines.size() + texts.size();
    }
};
// Global because the probe is a plain function that has no parameter for a result. It keeps the
// values of the latest STATUS until the next one runs, so a test must read it before running
// another drawing.
Seen g_seen;

// The STATUS probe: the drawing's entities and its last area and perimeter.
int Look(const char*) {
    // Starting from an empty record keeps the entities of an earlier case from being added to
    // those of this drawing.
    g_seen = Seen{};
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        switch (r.TypeCode) {
            case kTypeCodeLine:
                g_seen.lines.push_back({r.P1, r.P2});
                break;
            case kTypeCodeCircle:
                g_seen.circles.push_back({r.Center, r.Radius, 0, 0});
                break;
            case kTypeCodeArc:
                g_seen.arcs.push_back({r.Center, r.Radius, r.StartAngle, r.EndAngle});
                break;
            case kTypeCodeTrace:
                g_seen.traces.push_back({r.P1, r.P2, r.P3, r.P4});
                break;
            case kTypeCodeText:
                g_seen.texts.push_back(
                    {r.TextPoint, r.TextHeight, r.Rotation, r.TextString ? r.TextString : ""});
                break;
            case kTypeCodeAttributeDef:
                g_seen.definitions.push_back({r.TagString ? r.TagString : "",
                                              r.PromptString ? r.PromptString : "",
                                              r.TextString ? r.TextString : ""});
                break;
            case kTypeCodePolyline:
                // The polyline starts with no vertices and not ended. Its vertices and its end
                // follow as records of their own, and the cases below attach them to the polyline
                // read last.
                g_seen.polylines.push_back({r.PolylineFlags, r.MeshCountM, r.MeshCountN, {}, false});
                break;
            case kTypeCodeVertex:
                // Calling back() on an empty vector is undefined, so a vertex that no polyline
                // precedes is skipped.
                if (!g_seen.polylines.empty())
                    g_seen.polylines.back().vertices.push_back(
                        {r.P2,
                         r.Bulge,
                         r.VertexStartWidth,
                         r.VertexEndWidth,
                         r.VertexFlags,
                         {r.FaceVertex[0], r.FaceVertex[1], r.FaceVertex[2], r.FaceVertex[3]},
                         r.Color});
                break;
            case kTypeCodeSeqEnd:
                if (!g_seen.polylines.empty()) g_seen.polylines.back().ended = true;
                break;
            case kTypeCodeObjectEntity:
                ++g_seen.objects;
                break;
            default:
                break;
        }
        if (r.TypeCode != kTypeCodeVertex && r.TypeCode != kTypeCodeSeqEnd) g_seen.colours.push_back(r.Color);
    }
    IgnoreResult(CurrentObjectRelease());
    // With no copy of the header available, both values stay at the 0.0 they got from the reset
    // above.
    if (const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy) {
        g_seen.lastArea = copy->reals[kHeaderPosLastArea];
        g_seen.lastPerimeter = copy->reals[kHeaderPosLastPerimeter];
    }
    return kCommandDone;
}

void WorldUcsBothSpaces() {
    // Both spaces get the same origin and axes, so the coordinates typed in the scripts mean the
    // same point whichever space is current.
    for (int w = 0; w < 2; ++w) {
        LegacySpaceSettings* l = LegacySpaceSettingsOf(w);
        l->origin = Point3(0, 0, 0);
        l->axes[0] = Vector3(1, 0, 0);
        l->axes[1] = Vector3(0, 1, 0);
        l->ucsIndex = -1;
    }
    // Called after both spaces are set, because matrices worked out earlier would still describe
    // the previous axes.
    DisplayUcsMatricesUpdate();
}

// Compares x and y and ignores z. Tests that care about height, such as the one for meshes,
// compare z themselves.
bool Near(const Point3& a, double x, double y) {
    return std::fabs(a.x - x) < kTol && std::fabs(a.y - y) < kTol;
}

class EditMeasureTest : public HeadlessSession {
protected:
    // Runs the script on a fresh drawing, saves it and reads the reopened drawing through the probe.
    void RunAndReopen(const std::string& name, const std::string& script) {
        // Two sessions run on the same file: the first draws and saves with END, the second opens
        // it and runs STATUS. What g_seen then holds has therefore passed through saving and
        // loading. A failed ASSERT in here leaves just this helper; the calling test goes on,
        // which is why the tests check sizes with ASSERT before indexing.
        SessionLoopReset();
        WorldUcsBothSpaces();
        const std::string plan = MakeDrawing(name);
        // END is appended here, so a script must finish at the command prompt. A script that stops
        // inside a command would hand END to that command as an answer.
        ASSERT_EQ(0, Run(plan, Script(script + "END\n"))) << Output();
        // Kept now because the probe session below is a run of its own. Tests look for messages of
        // the drawing commands in firstOutput_, not in Output().
        firstOutput_ = Output();
        SessionLoopReset();
        // The probe is registered after the reset and before the run, in this helper and in Type;
        // keep that order when changing either.
        Probe(kCmdStatus, &Look);
        ASSERT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    }
    // Types the keys on a fresh drawing and looks at it in the same session (nothing saved).
    void Type(const std::string& name, const std::string& keys) {
        WorldUcsBothSpaces();
        const std::string plan = MakeDrawing(name);
        SessionLoopReset();
        Probe(kCmdStatus, &Look);
        // The keys go in as typed input with an empty script, and STATUS follows in the same
        // session. After a cancel the command loop must therefore be back at its prompt for the
        // probe to run at all.
        Run(plan, "", keys + "STATUS\nQUIT\n");
    }
    std::string firstOutput_;
};

// ---- Pure rules
// --------------------------------------------------------------------------------------------

TEST(PolyfaceFaceRecords, FacesOfMoreThanFourVerticesBecomeARecordAndTriangles) {
    using Slots = std::array<std::int16_t, 4>;
    // A face of up to four vertices fits one record, padded with 0. A longer one puts its first
    // four vertices in a record and fans the rest into triangles from vertex 1. The diagonals this
    // adds are hidden by negative numbers: with five vertices, -4 hides the diagonal from 4 back
    // to 1, and -1 hides the same diagonal in the triangle {-1, 4, 5, 0}.
    struct Case {
        // Signs typed by the user must survive the split. In the last row the typed -4 hides the
        // edge from 4 to 5 in the triangle {-1, -4, -5, 0}, where -5 hides an added diagonal. The
        // next triangle has 5 positive again, because the edge from 5 to 6 was typed as visible.
        std::vector<std::int16_t> typed;
        std::vector<Slots> records;
    } const cases[] = {
        {{1, -2, 3}, {{1, -2, 3, 0}}},  // the hidden edge from vertex 2 stays hidden
        {{1, 2, 3, 4}, {{1, 2, 3, 4}}},
        {{1, 2, 3, 4, 5}, {{1, 2, 3, -4}, {-1, 4, 5, 0}}},  // the last vertex keeps its sign
        {{1, 2, 3, 4, 5, 6}, {{1, 2, 3, -4}, {-1, 4, -5, 0}, {-1, 5, 6, 0}}},
        {{-1, 2, 3, -4, 5, -6}, {{-1, 2, 3, -4}, {-1, -4, -5, 0}, {-1, 5, -6, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        EXPECT_EQ(PolyfaceFaceRecords(c.typed), c.records);
    }
}

TEST(AreaOfPolygon, AreasPerimetersAndErrors) {
    // The area is signed: positive counter-clockwise, negative clockwise. Points that enclose
    // nothing give area 0 and error 1, but the perimeter is still worked out: two points 10 apart,
    // closed, give 10 there and 10 back, hence 20.
    struct Case {
        const char* what;
        std::vector<Point3> points;
        // A bulge belongs to the edge that starts at the point of the same index and is the
        // tangent of a quarter of the arc's angle. A bulge of 1 is thus tan(45 degrees), a half
        // circle. An empty list means that the edges are straight.
        std::vector<double> bulges;
        // Affects the perimeter and not the area: the open square still measures 100, but its
        // length is 30, without the last side of 10.
        bool closed;
        // In the bulged square, the half circle over the bottom edge of length 2 has radius 1. It
        // adds pi / 2 to the area of 4 and replaces a side of 2 by an arc of pi, so the perimeter
        // is 3 * 2 + pi.
        double area, perimeter;
        int error;
    } const cases[] = {
        {"counter-clockwise square", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {}, true, 100, 40, 0},
        {"clockwise square", {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}, {}, true, -100, 40, 0},
        {"open square leaves out the closing edge",
         {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
         {},
         false,
         100,
         30,
         0},
        {"two points", {{0, 0, 0}, {10, 0, 0}}, {}, true, 0, 20, 1},
        {"a line of three points", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, true, 0, 4, 1},
        // A closed polyline of two half-circle arcs: a circle of radius 1.
        {"two half circles", {{0, 0, 0}, {2, 0, 0}}, {1.0, 1.0}, true, kPi, 2 * kPi, 0},
        // A square with its bottom edge bulged outward by a half circle (radius 1): 4 + pi / 2.
        {"bulged square",
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}},
         {1.0, 0, 0, 0},
         true,
         4 + kPi / 2,
         6 + kPi,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double area = 0, perimeter = 0;
        // Starts at a value that no row expects, so a call that forgets to set the error fails the
        // test.
        int error = -1;
        AreaOfPolygon(c.points, c.bulges, c.closed, &area, &perimeter, &error);
        EXPECT_NEAR(area, c.area, kTol);
        EXPECT_NEAR(perimeter, c.perimeter, kTol);
        EXPECT_EQ(error, c.error);
    }
}

TEST(PolylinePiece, ACutArcKeepsItsShareOfTheAngleAndWidthsAreInterpolated) {
    // A half circle from (0, 0) to (2, 0) (bulge 1, below the chord), then a straight segment to (2, 2)
    // whose width grows from 0 to 1.
    std::vector<PolylinePieceVertex> v(3);
    v[0].point = Point3{0, 0, 0};
    v[0].bulge = 1.0;
    v[1].point = Point3{2, 0, 0};
    // Widths, like bulges, are stored on the vertex where the segment starts, so these describe
    // the way from (2, 0) to (2, 2).
    v[1].startWidth = 0.0;
    v[1].endWidth = 1.0;
    v[2].point = Point3{2, 2, 0};
    const double half = kPi;  // the half circle's length
    // The cut positions are lengths along the polyline. The first, pi / 2, is halfway round the
    // arc; the second, pi + 1, is one unit into the straight segment of length 2.
    const auto piece = PolylinePiece(v, false, false, half / 2, half + 1.0);
    ASSERT_EQ(piece.size(), 3u);
    EXPECT_NEAR(piece[0].point.x, 1.0, kTol);  // the bottom of the half circle
    EXPECT_NEAR(piece[0].point.y, -1.0, kTol);
    // Half of the 180 degrees is left, so the bulge is tan(90 / 4 degrees), about 0.414. It is not
    // half of the old bulge, because the tangent is not linear in the angle.
    EXPECT_NEAR(piece[0].bulge, std::tan(kPi / 2 / 4), kTol);  // a quarter turn kept
    EXPECT_TRUE(Near(piece[1].point, 2, 0));
    EXPECT_NEAR(piece[1].startWidth, 0.0, kTol);
    // The segment is cut at 1 of its 2 units, so the end width is halfway between 0 and 1.
    EXPECT_NEAR(piece[1].endWidth, 0.5, kTol);
    EXPECT_TRUE(Near(piece[2].point, 2, 1));
    // A closed square's piece may run through its start.
    std::vector<PolylinePieceVertex> square(4);
    square[0].point = Point3{0, 0, 0};
    square[1].point = Point3{4, 0, 0};
    square[2].point = Point3{4, 4, 0};
    square[3].point = Point3{0, 4, 0};
    // The perimeter is 16, so a position beyond it wraps round. Position 14 is 2 units down the
    // last side, which starts at 12, giving (0, 2); position 18 is 2 units past the start, giving
    // (2, 0).
    const auto round = PolylinePiece(square, true, false, 14.0, 18.0);
    ASSERT_EQ(round.size(), 3u);
    EXPECT_TRUE(Near(round[0].point, 0, 2));
    EXPECT_TRUE(Near(round[1].point, 0, 0));
    EXPECT_TRUE(Near(round[2].point, 2, 0));
}

TEST(TextPositionDragFlags, TheDragOptionAndTheAlignment) {
    struct Case {
        int dragOption;
        std::int16_t align;
        // Two independent bits: 2 is set for drag option 2, and 1 is set for left and centre
        // alignment but clear for aligned and fit. Drag option 2 with centred text therefore gives
        // 3, and with aligned text 2.
        int flags;
    } const cases[] = {{0, kJustifyLeft, 1},    {2, kJustifyLeft, 3}, {0, kJustifyAligned, 0},
                       {2, kJustifyAligned, 2}, {0, kJustifyFit, 0},  {2, kJustifyCentre, 3}};
    for (const Case& c : cases) EXPECT_EQ(TextPositionDragFlags(c.dragOption, c.align), c.flags);
}

// ---- MESH and POLYFACE
// ---------------------------------------------------------------------------------------

TEST_F(EditMeasureTest, MeshSizesOutsideTwoTo256AreAskedAgain) {
    struct Case {
        const char* size;
        bool accepted;
    } const cases[] = {{"1", false}, {"2", true}, {"256", true}, {"257", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The character \x03 is the cancel key. It ends MESH at whichever prompt follows the size,
        // so both accepted and refused sizes leave an empty drawing.
        Type(std::string("size") + c.size, std::string("MESH\n") + c.size + "\n\x03");
        // The question for N comes after M has been accepted, so its appearance tells whether the
        // size passed.
        EXPECT_EQ(Has(Output(), "Mesh N size"), c.accepted) << Output();
        EXPECT_EQ(Has(Output(), "between 2 and 256"), !c.accepted) << Output();
        EXPECT_EQ(g_seen.count(), 0u);
    }
}

TEST_F(EditMeasureTest, MeshAndPolyfaceAreSavedWithTheirRecords) {
    // The mesh takes its two sizes and then 2 * 3 points. POLYFACE takes vertices up to a blank
    // line, then faces as vertex numbers, each closed by a blank line. C and 3 between the faces
    // set the colour of the following face, and a blank in place of a new face ends the command.
    RunAndReopen("meshes",
                 "MESH\n2\n3\n0,0,0\n1,0,0\n2,0,1\n0,1,0\n1,1,0\n2,1,1\n"
                 "POLYFACE\n0,0\n1,0\n1,1\n0,1\n2,2\n3,3\n\n1\n-2\n3\n4\n5\n6\n\nC\n3\n4\n5\n6\n\n\n");
    ASSERT_EQ(g_seen.polylines.size(), 2u) << firstOutput_;
    const SeenPolyline& mesh = g_seen.polylines[0];
    // The mask 0x50 covers both kind bits, 0x10 for a mesh and 0x40 for a polyface, so the test
    // also fails if the wrong bit is set as well.
    EXPECT_EQ(mesh.flags & 0x50, 0x10);
    EXPECT_EQ(mesh.m, 2);
    EXPECT_EQ(mesh.n, 3);
    ASSERT_EQ(mesh.vertices.size(), 6u);
    // Points are stored as typed, row by row, with the N index running fastest: entries 0 to 2 are
    // the first row and 3 to 5 the second.
    const double want[6][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {0, 1, 0}, {1, 1, 0}, {2, 1, 1}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Under the mask 0xC0 a mesh vertex has 0x40 alone, a polyface position has both bits, and
        // a face record has 0x80 alone. A reader tells positions from faces by this.
        EXPECT_EQ(mesh.vertices[i].flags & 0xC0, 0x40);
        EXPECT_NEAR(mesh.vertices[i].p.x, want[i][0], kTol);
        EXPECT_NEAR(mesh.vertices[i].p.y, want[i][1], kTol);
        EXPECT_NEAR(mesh.vertices[i].p.z, want[i][2], kTol);
    }
    EXPECT_TRUE(mesh.ended);

    const SeenPolyline& face = g_seen.polylines[1];
    EXPECT_EQ(face.flags & 0x50, 0x40);
    EXPECT_EQ(face.m, 6);  // vertices
    EXPECT_EQ(face.n,
              4);  // face records: the six-vertex face's record and two triangles, and the second face
    // The positions come first, then the face records: entries 0 to 5 are the six vertices, 6 to 8
    // the split first face, and 9 the second face.
    ASSERT_EQ(face.vertices.size(), 6u + 3u + 1u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(face.vertices[i].flags & 0xC0, 0xC0);
    using Slots = std::array<std::int16_t, 4>;
    // The typed -2 is kept, while the minus on 4 comes from the split: it hides the diagonal from
    // 4 to 1.
    EXPECT_EQ(face.vertices[6].face, (Slots{1, -2, 3, -4}));
    EXPECT_EQ(face.vertices[7].face, (Slots{-1, 4, -5, 0}));
    EXPECT_EQ(face.vertices[8].face, (Slots{-1, 5, 6, 0}));
    EXPECT_EQ(face.vertices[9].face, (Slots{4, 5, 6, 0}));
    EXPECT_EQ(face.vertices[9].colour, 3);  // the second face's own colour
    for (int i = 6; i < 10; ++i) EXPECT_EQ(face.vertices[i].flags & 0xC0, 0x80);
}

TEST_F(EditMeasureTest, ACancelAtAnyPromptLeavesTheDrawingAsItWas) {
    // Each string stops at a different prompt. Most end with the cancel key, but one POLYFACE ends
    // with a blank answer to its first question, which must also add nothing.
    const char* const cases[] = {
        "MESH\n\x03",
        "MESH\n2\n\x03",
        "MESH\n2\n2\n0,0\n1,0\n0,1\n\x03",
        "POLYFACE\n\x03",
        "POLYFACE\n0,0\n1,0\n1,1\n\n1\n2\n\x03",
        "POLYFACE\n0,0\n1,0\n1,1\n\nC\n\x03",
        "POLYFACE\n0,0\n1,0\n1,1\n\nL\n\x03",
        "POLYFACE\n\n",
        "BREAK\n\x03",
        "BREAK\nL\n\x03",
        "BREAK\nL\n12,0\n\x03",
        "CHANGE\n\x03",
        "CHANGE\nL\n\n\x03",
        "CHANGE\nL\n\n\n\x03",
        "AREA\n\x03",
        "AREA\n0,0\n5,0\n\x03",
        "AREA\nE\n\x03",
        "EXTEND\n\x03",
        "EXTEND\nALL\n\x03",
        "EXTEND\nALL\n\nL\n\x03",
        "EXTEND\nALL\n\nL\n12,0\n\x03",
    };
    for (const char* keys : cases) {
        SCOPED_TRACE(keys);
        // The circle is drawn first, so it is what L selects in these commands. The point (12, 0)
        // typed for BREAK and EXTEND lies on it.
        Type("cancel", std::string("CIRCLE\n10,0\n2\n") + keys);
        ASSERT_EQ(g_seen.circles.size(), 1u) << Output();
        EXPECT_EQ(g_seen.count(), 1u) << Output();
        EXPECT_NEAR(g_seen.circles[0].radius, 2.0, kTol);
        EXPECT_TRUE(Near(g_seen.circles[0].centre, 10, 0));
    }
}

// ---- BREAK
// -------------------------------------------------------------------------------------------------------

TEST_F(EditMeasureTest, BreakCutsLinesByWhereTheBreakPointsFall) {
    struct Case {
        // The points need not be typed in the line's direction, nor lie on it. A point beyond an
        // end counts as that end: with -2 and 4 nothing is left before the start, and just 4 to 10
        // remains.
        const char* points;  // first and second break point
        std::vector<std::pair<Point3, Point3>> lines;
    } const cases[] = {
        {"3,0\n6,0\n", {{{0, 0, 0}, {3, 0, 0}}, {{6, 0, 0}, {10, 0, 0}}}},
        {"6,0\n3,0\n", {{{0, 0, 0}, {3, 0, 0}}, {{6, 0, 0}, {10, 0, 0}}}},  // B1 is the one nearer E1
        {"-2,0\n4,0\n", {{{4, 0, 0}, {10, 0, 0}}}},                         // from the start: shortened
        {"4,0\n12,0\n", {{{0, 0, 0}, {4, 0, 0}}}},                          // to the end: no second piece
        {"-1,0\n11,0\n", {}},                                               // both beyond the ends: gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        // The index comes from the address of c within cases, which works because c is a
        // reference; with a copy the subtraction would be meaningless. It gives every case a
        // drawing name of its own.
        RunAndReopen("line" + std::to_string(&c - cases),
                     std::string("LINE\n0,0\n10,0\n\nBREAK\nL\n") + c.points);
        ASSERT_EQ(g_seen.lines.size(), c.lines.size()) << firstOutput_;
        // Pieces are compared by position, so their order in the drawing is part of the rule: the
        // piece at the line's start comes first.
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_TRUE(Near(g_seen.lines[i].first, c.lines[i].first.x, c.lines[i].first.y));
            EXPECT_TRUE(Near(g_seen.lines[i].second, c.lines[i].second.x, c.lines[i].second.y));
        }
    }
}

TEST_F(EditMeasureTest, BreakTurnsCirclesIntoArcsAndCutsArcs) {
    struct Case {
        const char* script;
        // Break points count by their angle about the centre, not their distance: (0, 3) cuts a
        // radius 2 arc at 90 degrees. The point (3, -1) is at about -18 degrees, outside an arc
        // from 0 to 180, and stands for the nearer end, the start. What is cut from a circle runs
        // counter-clockwise from the first point to the second.
        std::vector<SeenArc> arcs;
        int circles;
    } const cases[] = {
        // From angle 0 to a quarter turn: the arc runs from the quarter turn round to 0.
        {"CIRCLE\n0,0\n2\nBREAK\nL\n2,0\n0,2\n", {{{0, 0, 0}, 2, kPi / 2, 0}}, 0},
        {"CIRCLE\n0,0\n2\nBREAK\nL\n2,0\n2,0\n", {}, 1},  // coinciding points: the circle stays
        // An arc from 0 to a half turn cut between 45 and 90 degrees: two arcs.
        {"ARC\n2,0\nC\n0,0\n-2,0\nBREAK\nL\n1,1\n0,3\n",
         {{{0, 0, 0}, 2, 0, kPi / 4}, {{0, 0, 0}, 2, kPi / 2, kPi}},
         0},
        // From its start: one arc left.
        {"ARC\n2,0\nC\n0,0\n-2,0\nBREAK\nL\n3,-1\n0,3\n", {{{0, 0, 0}, 2, kPi / 2, kPi}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunAndReopen("circle" + std::to_string(&c - cases), c.script);
        EXPECT_EQ(static_cast<int>(g_seen.circles.size()), c.circles) << firstOutput_;
        ASSERT_EQ(g_seen.arcs.size(), c.arcs.size()) << firstOutput_;
        for (std::size_t i = 0; i < c.arcs.size(); ++i) {
            EXPECT_NEAR(g_seen.arcs[i].radius, c.arcs[i].radius, kTol);
            // Angles a full turn apart mean the same direction, so the difference is folded first:
            // an end stored as 2 * pi matches an expected 0.
            EXPECT_NEAR(std::remainder(g_seen.arcs[i].start - c.arcs[i].start, 2 * kPi), 0.0, kTol);
            EXPECT_NEAR(std::remainder(g_seen.arcs[i].end - c.arcs[i].end, 2 * kPi), 0.0, kTol);
        }
    }
}

TEST_F(EditMeasureTest, BreakCutsPolylinesIntoPiecesAndRefusesBothEnds) {
    struct Case {
        const char* script;
        // The x and y of each vertex; the height of the 3D polyline is not compared. In the closed
        // square of perimeter 16 the points lie at lengths 2 and 14, so the 12 units between them
        // go and the 4 units from (0, 2) through (0, 0) to (2, 0) stay.
        std::vector<std::vector<std::pair<double, double>>> pieces;
        bool refused;
    } const cases[] = {
        {"POLYLINE\n0,0\n10,0\n10,10\n\nBREAK\nL\n4,0\n10,5\n",
         {{{0, 0}, {4, 0}}, {{10, 5}, {10, 10}}},
         false},
        {"POLYLINE\n0,0\n10,0\n10,10\n\nBREAK\nL\n0,0\n10,5\n", {{{10, 5}, {10, 10}}}, false},
        {"POLYLINE\n0,0\n10,0\n10,10\n\nBREAK\nL\n4,0\n10,10\n", {{{0, 0}, {4, 0}}}, false},
        {"POLYLINE\n0,0\n10,0\n10,10\n\nBREAK\nL\n0,0\n10,10\n", {{{0, 0}, {10, 0}, {10, 10}}}, true},
        // A closed square loses the part between the points along its direction; what is left is one
        // piece round through its start.
        {"POLYLINE\n0,0\n4,0\n4,4\n0,4\nC\nBREAK\nL\n2,0\n0,2\n", {{{0, 2}, {0, 0}, {2, 0}}}, false},
        {"POLYLINE3D\n0,0,0\n10,0,0\n10,10,5\n\nBREAK\nL\n4,0,0\n10,10,5\n", {{{0, 0}, {4, 0}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunAndReopen("polyline" + std::to_string(&c - cases), c.script);
        // Checked in both directions: the message must appear when both points are at the ends,
        // and must be absent from the other cases. The refused polyline keeps its three vertices.
        EXPECT_EQ(Has(firstOutput_, "Both break points lie at the ends"), c.refused) << firstOutput_;
        ASSERT_EQ(g_seen.polylines.size(), c.pieces.size()) << firstOutput_;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const SeenPolyline& p = g_seen.polylines[i];
            ASSERT_EQ(p.vertices.size(), c.pieces[i].size());
            EXPECT_TRUE(p.ended);
            for (std::size_t v = 0; v < p.vertices.size(); ++v)
                EXPECT_TRUE(Near(p.vertices[v].p, c.pieces[i][v].first, c.pieces[i][v].second))
                    << i << "," << v << ": " << p.vertices[v].p.x << "," << p.vertices[v].p.y;
        }
    }
}

TEST_F(EditMeasureTest, BreakCutsATraceAcrossItsLongSides) {
    WorldUcsBothSpaces();
    // The trace is put straight into the drawing through the entity record instead of being typed,
    // so this test runs its own two sessions and does not use RunAndReopen.
    const std::string plan = MakeDrawing("trace", [] {
        EntityNewOfType(kTypeCodeTrace);
        LegacyEntityRecord& r = EntityRecord();
        // The corners go in pairs: P1 and P2 are one short end, P3 and P4 the other. The long
        // sides thus run from P1 to P3 and from P2 to P4.
        r.P1 = Point3{0, 0, 0};
        r.P2 = Point3{0, 2, 0};
        r.P3 = Point3{10, 0, 0};
        r.P4 = Point3{10, 2, 0};
        ASSERT_EQ(0, EntityAppendAndDraw());
        IgnoreResult(CurrentObjectRelease());
    });
    // Both points lie on the middle line at y 1, and each cut goes straight across: the one at x 4
    // gives the corners (4, 0) and (4, 2).
    ASSERT_EQ(0, Run(plan, Script("BREAK\nL\n4,1\n6,1\nEND\n"))) << Output();
    SessionLoopReset();
    Probe(kCmdStatus, &Look);
    ASSERT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    ASSERT_EQ(g_seen.traces.size(), 2u);
    EXPECT_TRUE(Near(g_seen.traces[0][2], 4, 0));
    EXPECT_TRUE(Near(g_seen.traces[0][3], 4, 2));
    EXPECT_TRUE(Near(g_seen.traces[1][0], 6, 0));
    EXPECT_TRUE(Near(g_seen.traces[1][1], 6, 2));
    EXPECT_TRUE(Near(g_seen.traces[1][2], 10, 0));
    EXPECT_TRUE(Near(g_seen.traces[1][3], 10, 2));
}

TEST_F(EditMeasureTest, BreakCutsACurveObjectWhichThenHasNoArea) {
    // A closed ellipse broken between two points is one open piece: measured, it encloses no area.
    RunAndReopen("ellipse", "ELLIPSE\n0,0\n4,0\n2\nAREA\nE\nL\nBREAK\nL\n4,0\n0,2\nAREA\nE\nL\n\n");
    EXPECT_TRUE(Has(firstOutput_, "Area = 12.5664")) << firstOutput_;
    EXPECT_TRUE(Has(firstOutput_, "That object encloses no area")) << firstOutput_;
    // The break shortens the one curve; no second object is added.
    EXPECT_EQ(g_seen.objects, 1);
}

// ---- CHANGE
// ------------------------------------------------------------------------------------------------------

TEST_F(EditMeasureTest, ChangeWithAndWithoutAChangePoint) {
    struct Case {
        const char* what;
        const char* script;
        // When this is null there is no message to look for, and just the geometry is checked
        // below.
        const char* message;  // printed, or null
    } const cases[] = {
        {"line end to the point", "LINE\n0,0\n10,0\n\nCHANGE\nL\n\n9,3\n", nullptr},
        {"circle radius to the point", "CIRCLE\n0,0\n1\nCHANGE\nL\n\n0,5\n", nullptr},
        {"two circles ask their radii", "CIRCLE\n0,0\n1\nCIRCLE\n20,0\n1\nCHANGE\nALL\n\n0,5\n2\n3\n",
         "each circle is asked for its radius"},
        {"one text moves to the point", "TEXT\n1,1\n0.5\n0\nhello\nCHANGE\nL\n\n4,4\n\n\n\n\n", nullptr},
        {"text steps without a point", "TEXT\n1,1\n0.5\n0\nhi\nCHANGE\nL\n\n\n6,6\n\n2\n45\nnew text\n",
         nullptr},
        {"nothing changeable", "POLYLINE\n0,0\n1,0\n\nCHANGE\nL\n\n5,5\n", "Nothing selected can be changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen("change" + std::to_string(&c - cases), c.script);
        if (c.message) {
            EXPECT_TRUE(Has(firstOutput_, c.message)) << firstOutput_;
        }
        // A std::string so that == compares the characters and not the pointers. The texts below
        // must match the names in the table exactly; a case renamed in one place would run without
        // its geometry checks.
        const std::string what = c.what;
        if (what == "line end to the point") {
            ASSERT_EQ(g_seen.lines.size(), 1u);
            EXPECT_TRUE(Near(g_seen.lines[0].first, 0, 0));
            // The end nearer the change point moves: (9, 3) is about 3.2 from (10, 0) but about
            // 9.5 from (0, 0).
            EXPECT_TRUE(Near(g_seen.lines[0].second, 9, 3));
        } else if (what == "circle radius to the point") {
            ASSERT_EQ(g_seen.circles.size(), 1u);
            EXPECT_NEAR(g_seen.circles[0].radius, 5.0, kTol);
        } else if (what == "two circles ask their radii") {
            ASSERT_EQ(g_seen.circles.size(), 2u);
            // With two circles the point (0, 5) sets no radius. The answers 2 and 3 are taken in
            // drawing order.
            EXPECT_NEAR(g_seen.circles[0].radius, 2.0, kTol);
            EXPECT_NEAR(g_seen.circles[1].radius, 3.0, kTol);
        } else if (what == "one text moves to the point") {
            ASSERT_EQ(g_seen.texts.size(), 1u);
            EXPECT_TRUE(Near(g_seen.texts[0].at, 4, 4));
            // The change point has already placed the text, so the question for its position must
            // be left out; the blank answers in the script are counted on that.
            EXPECT_FALSE(Has(firstOutput_, "New text insertion point")) << firstOutput_;
        } else if (what == "text steps without a point") {
            ASSERT_EQ(g_seen.texts.size(), 1u);
            EXPECT_TRUE(Near(g_seen.texts[0].at, 6, 6));
            EXPECT_NEAR(g_seen.texts[0].height, 2.0, kTol);
            // The rotation is typed as 45 degrees and stored in radians.
            EXPECT_NEAR(g_seen.texts[0].rotation, kPi / 4, kTol);
            EXPECT_EQ(g_seen.texts[0].text, "new text");
        }
    }
}

TEST_F(EditMeasureTest, ChangeUpperCasesANewTagAndAsksAConstantDefinitionNoPrompt) {
    struct Case {
        const char* modes;  // answers to the mode question of ATTDEF
        // Typed after six blank answers, which end the selection and leave the earlier properties
        // as they are. The constant case has one answer fewer, since it is not asked for a prompt.
        const char* answers;
        bool constant;
    } const cases[] = {
        {"\n", "newtag\nnew prompt\nnew value\n", false},
        {"C\n\n", "newtag\nnew value\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modes);
        // A constant definition is not asked for a prompt in ATTDEF either. Typing one would shift
        // every later answer by one question.
        const std::string prompt = c.constant ? "" : "Prompt me\n";
        RunAndReopen(std::string("attdef") + (c.constant ? "c" : "v"),
                     std::string("ATTDEF\n") + c.modes + "abc\n" + prompt + "val\n1,1\n0.5\n0\n" +
                         "CHANGE\nL\n\n\n\n\n\n\n" + c.answers);
        ASSERT_EQ(g_seen.definitions.size(), 1u) << firstOutput_;
        EXPECT_EQ(g_seen.definitions[0].tag, "NEWTAG");
        EXPECT_EQ(g_seen.definitions[0].value, "new value");
        EXPECT_EQ(Has(firstOutput_, "New prompt"), !c.constant) << firstOutput_;
        if (!c.constant) {
            EXPECT_EQ(g_seen.definitions[0].prompt, "new prompt");
        }
    }
}

TEST_F(EditMeasureTest, ChangePropertiesSetsTheColourOfTheWholeSelection) {
    RunAndReopen("properties", "LINE\n0,0\n1,0\n\nCIRCLE\n5,5\n1\nCHANGE\nALL\n\nP\nC\n3\n\n");
    ASSERT_EQ(g_seen.colours.size(), 2u) << firstOutput_;
    for (std::int16_t c : g_seen.colours) EXPECT_EQ(c, 3);
}

// ---- AREA
// --------------------------------------------------------------------------------------------------------

TEST_F(EditMeasureTest, AreaTotalsAddAndSubtractAndUndoRestoresTheLastArea) {
    // A first AREA leaves 100; then adding 10 and subtracting 4 leaves 6; UNDO takes the second AREA back.
    const std::string first = "AREA\n0,0\n10,0\n10,10\n0,10\n\n";
    // The added rectangle is 5 * 2 = 10. The subtracted square is typed clockwise, so its signed
    // area would be -4; the total of 6 shows that S takes away the size, whatever the direction.
    const std::string second = "AREA\nA\n0,0\n5,0\n5,2\n0,2\n\nS\n0,0\n0,2\n2,2\n2,0\n\n\n";
    RunAndReopen("area1", first);
    EXPECT_NEAR(g_seen.lastArea, 100.0, kTol);
    EXPECT_NEAR(g_seen.lastPerimeter, 40.0, kTol);
    RunAndReopen("area2", first + second);
    EXPECT_NEAR(g_seen.lastArea, 6.0, kTol) << firstOutput_;
    // The perimeter is that of the last figure, the 2 by 2 square, and not a total over both.
    EXPECT_NEAR(g_seen.lastPerimeter, 8.0, kTol);
    EXPECT_TRUE(Has(firstOutput_, "Total area (subtracting) = 6.0000")) << firstOutput_;
    // One UNDO step must cover the whole second AREA with both of its figures, bringing back 100
    // and 40 and not the 10 reached in between.
    RunAndReopen("area3", first + second + "UNDO\n1\n");
    EXPECT_NEAR(g_seen.lastArea, 100.0, kTol) << firstOutput_;
    EXPECT_NEAR(g_seen.lastPerimeter, 40.0, kTol);
}

TEST_F(EditMeasureTest, AreaOfPickedCirclesAndPolylines) {
    RunAndReopen("areapick",
                 "POLYLINE\n0,0\n4,0\n4,3\nC\nAREA\nE\nL\nCIRCLE\n20,20\n1\nAREA\nE\nL\nLINE\n0,0\n1,"
                 "1\n\nAREA\nE\nL\n");
    // A right triangle with sides 4, 3 and 5: area 4 * 3 / 2 and perimeter 12. C closes it, so the
    // side of 5 is counted.
    EXPECT_TRUE(Has(firstOutput_, "Area = 6.0000, Perimeter = 12.0000")) << firstOutput_;
    EXPECT_TRUE(Has(firstOutput_, "Area = 3.1416, Circumference = 6.2832")) << firstOutput_;
    EXPECT_TRUE(Has(firstOutput_, "That object has no area")) << firstOutput_;
    EXPECT_NEAR(g_seen.lastArea, kPi, kTol);  // the line left the circle's values
}

TEST_F(EditMeasureTest, UndoTakesEachCommandBackWhole) {
    // A circle of radius 2 at the origin and an L-shaped polyline; each command, then UNDO 1.
    const std::string shapes = "POLYLINE\n0,10\n10,10\n10,20\n\nCIRCLE\n0,0\n2\n";
    const char* const commands[] = {
        "BREAK\nL\n2,0\n0,2\n",
        "CHANGE\nL\n\n0,5\n",
        "MESH\n2\n2\n0,0\n1,0\n0,1\n1,1\n",
        "POLYFACE\n0,0\n1,0\n1,1\n\n1\n2\n3\n\n\n",
        "CHANGE\nALL\n\nP\nC\n5\n\n",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        // UNDO 1 takes back a single step, so a command that records its work in several steps
        // would leave part of it behind.
        RunAndReopen("undo" + std::to_string(&command - commands), shapes + command + "UNDO\n1\n");
        ASSERT_EQ(g_seen.circles.size(), 1u) << firstOutput_;
        EXPECT_NEAR(g_seen.circles[0].radius, 2.0, kTol);
        // Each check below or above catches one kind of leftover: an arc from BREAK, a radius of 5
        // from CHANGE, a second polyline from MESH or POLYFACE, or colour 5 from the property
        // change.
        EXPECT_EQ(g_seen.arcs.size(), 0u);
        ASSERT_EQ(g_seen.polylines.size(), 1u) << firstOutput_;
        EXPECT_EQ(g_seen.polylines[0].vertices.size(), 3u);
        for (std::int16_t c : g_seen.colours) EXPECT_NE(c, 5);
    }
}

// ---- End to end
// ------------------------------------------------------------------------------------------------

TEST_F(EditMeasureTest, OneScriptDrawsChangesBreaksMeshesAndMeasuresThenReopens) {
    RunAndReopen("whole",
                 "CIRCLE\n0,0\n1\nCHANGE\nL\n\n0,3\n"  // radius 3
                 "BREAK\nL\n3,0\n0,3\n"                // the quarter turn's arc is left
                 "POLYLINE\n10,0\n20,0\n20,10\n\nBREAK\nL\n14,0\n20,5\n"
                 "MESH\n2\n3\n0,0,0\n1,0,0\n2,0,1\n0,1,0\n1,1,0\n2,1,1\n"
                 "POLYFACE\n0,0\n1,0\n1,1\n0,1\n2,2\n3,3\n\n1\n2\n3\n4\n5\n6\n\n\n"
                 "AREA\nA\n0,0\n5,0\n5,2\n0,2\n\nS\n0,0\n0,2\n2,2\n2,0\n\n\n");
    ASSERT_EQ(g_seen.arcs.size(), 1u) << firstOutput_;
    EXPECT_NEAR(g_seen.arcs[0].radius, 3.0, kTol);
    // The cut goes counter-clockwise from (3, 0) to (0, 3), so what remains starts at 90 degrees.
    EXPECT_NEAR(g_seen.arcs[0].start, kPi / 2, kTol);
    EXPECT_EQ(g_seen.circles.size(), 0u);
    ASSERT_EQ(g_seen.polylines.size(), 4u);  // two pieces, the mesh and the polyface
    // The corner at (20, 0) lies between the break points and goes with the cut, which leaves (10,
    // 0) to (14, 0) and (20, 5) to (20, 10).
    EXPECT_EQ(g_seen.polylines[0].vertices.size(), 2u);
    EXPECT_EQ(g_seen.polylines[1].vertices.size(), 2u);
    EXPECT_EQ(g_seen.polylines[2].vertices.size(), 6u);
    // Six positions, then one record and two triangles for the six-vertex face.
    EXPECT_EQ(g_seen.polylines[3].vertices.size(), 6u + 3u);
    EXPECT_NEAR(g_seen.lastArea, 6.0, kTol);
}

// ---- EXTEND
// -------------------------------------------------------------------------------------------------------

TEST_F(EditMeasureTest, ExtendMovesTheNearerEndToTheNearestBoundaryAndSurvivesReopening) {
    // The boundaries are every entity (ALL); the object is the last one, with a point near its end.
    struct Case {
        const char* what;
        const char* script;
        // The boundary lines are listed too, so the test also shows that they stay unchanged. The
        // pick decides which end moves: (4, 4) is 1 from the end (5, 4) and 3 from the start (1,
        // 4). The circle about (9, 4) crosses the extension at x 7.5 and 10.5, and the first is
        // taken.
        std::vector<std::pair<Point3, Point3>> lines;  // in drawing order
    } const cases[] = {
        // The boundary at x 10; the line's end nearer the pick (4, 4) moves to it.
        {"end moves",
         "LINE\n10,1\n10,8\n\nLINE\n1,4\n5,4\n\nEXTEND\nALL\n\nL\n4,4\n\n",
         {{{10, 1, 0}, {10, 8, 0}}, {{1, 4, 0}, {10, 4, 0}}}},
        // Picked near its start: the start moves back to the boundary at x 0.5.
        {"start moves",
         "LINE\n0.5,1\n0.5,8\n\nLINE\n2,4\n6,4\n\nEXTEND\nALL\n\nL\n3,4\n\n",
         {{{0.5, 1, 0}, {0.5, 8, 0}}, {{0.5, 4, 0}, {6, 4, 0}}}},
        // Two boundaries: the nearer one beyond the end wins.
        {"nearest boundary",
         "LINE\n11,1\n11,8\n\nLINE\n8,1\n8,8\n\nLINE\n1,4\n5,4\n\nEXTEND\nALL\n\nL\n4,4\n\n",
         {{{11, 1, 0}, {11, 8, 0}}, {{8, 1, 0}, {8, 8, 0}}, {{1, 4, 0}, {8, 4, 0}}}},
        // A boundary the line's extension misses: nothing changes.
        {"no hit",
         "LINE\n10,5\n10,8\n\nLINE\n1,4\n5,4\n\nEXTEND\nALL\n\nL\n4,4\n\n",
         {{{10, 5, 0}, {10, 8, 0}}, {{1, 4, 0}, {5, 4, 0}}}},
        // A circle boundary: the first crossing beyond the end.
        {"circle boundary",
         "CIRCLE\n9,4\n1.5\nLINE\n1,4\n5,4\n\nEXTEND\nALL\n\nL\n4,4\n\n",
         {{{1, 4, 0}, {7.5, 4, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen(std::string("extend") + std::to_string(&c - cases), c.script);
        ASSERT_EQ(g_seen.lines.size(), c.lines.size()) << firstOutput_;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_TRUE(Near(g_seen.lines[i].first, c.lines[i].first.x, c.lines[i].first.y))
                << i << firstOutput_;
            EXPECT_TRUE(Near(g_seen.lines[i].second, c.lines[i].second.x, c.lines[i].second.y))
                << i << firstOutput_;
        }
    }
}

TEST_F(EditMeasureTest, ExtendTurnsAnArcsEndToTheBoundary) {
    // An arc from 0 to a quarter turn about (4, 4), radius 2; the boundary x = 3 crosses its circle at 120
    // and 240 degrees. Picked near its end (at 80 degrees), the end moves counter-clockwise to 120 degrees.
    RunAndReopen("extendarc",
                 "LINE\n3,1\n3,8\n\nARC\n6,4\nC\n4,4\n4,6\nEXTEND\nALL\n\nL\n4.347296,5.969616\n\n");
    ASSERT_EQ(g_seen.arcs.size(), 1u) << firstOutput_;
    EXPECT_NEAR(g_seen.arcs[0].radius, 2.0, kTol);
    EXPECT_NEAR(std::remainder(g_seen.arcs[0].start, 2 * kPi), 0.0, kTol);
    // Compared modulo a full turn, as with the start, so the test does not depend on how the
    // stored angle was normalised.
    EXPECT_NEAR(std::remainder(g_seen.arcs[0].end - 2 * kPi / 3, 2 * kPi), 0.0, kTol) << firstOutput_;
}

TEST_F(EditMeasureTest, ExtendRefusesWhatItCannotExtendAndChangesNothing) {
    const struct {
        const char* what;
        const char* script;
        // Two different refusals: when no boundary meets the extended line, nothing counts as
        // found. In the last row the boundary at x 0 does meet it, but the pick chose the end at x
        // 5, and the hit lies on the other side of the line.
        const char* message;
    } cases[] = {
        {"circle", "LINE\n10,1\n10,8\n\nCIRCLE\n4,4\n1\nEXTEND\nALL\n\nL\n5,4\n\n", "cannot be extended"},
        {"no boundary", "LINE\n1,4\n5,4\n\nEXTEND\n\n", "Nothing was found"},
        // No boundary meets the line's extension: the boundary step finds nothing.
        {"line beside every boundary", "LINE\n10,5\n10,8\n\nLINE\n1,4\n5,4\n\nEXTEND\nALL\n\nL\n4,4\n\n",
         "Nothing was found"},
        // The only hit lies behind the fixed end.
        {"hit behind the line", "LINE\n0,1\n0,8\n\nLINE\n1,4\n5,4\n\nEXTEND\nALL\n\nL\n4,4\n\n",
         "No boundary edge lies beyond that end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Type(std::string("refuse") + std::to_string(&c - cases), c.script);
        EXPECT_NE(Output().find(c.message), std::string::npos) << Output();
    }
    // The loop leaves g_seen with the drawing of its last case, so the circle case is run again to
    // look at its entities.
    Type("refusecircle", cases[0].script);
    ASSERT_EQ(g_seen.circles.size(), 1u) << Output();
    EXPECT_NEAR(g_seen.circles[0].radius, 1.0, kTol);
}

}  // namespace edit_measure_commands_test
}  // namespace drafter
