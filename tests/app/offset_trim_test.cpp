// OFFSET, TRIM and EXTEND's shared boundary selection through the real command loop on a displayed session
// (the window host's viewports); the entity is picked as the last one drawn, the side or cut point typed, saved, reopened and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/settings_copy.h"
#include "commands/modify/curve_records.h"
#include "display/display_services.h"
#include "display/polyline_walk.h"
#include "foundation/memory.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace offset_trim_test {

// The initialiser of this namespace-scope constant runs before main, so the environment is
// registered before the tests start. Google Test takes ownership of the object, so the plain new
// has no matching delete here.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// One absolute tolerance serves drawing units, radians and bulges alike. Expected values in the
// tables must therefore be exact or computed, such as std::acos(0.4), and not rounded by hand to a
// few digits.
constexpr double kTol = 1e-6;
const double kPi = std::acos(-1.0);

// The bulge belongs to the segment that leaves this vertex. It is the tangent of a quarter of the
// swept angle: a straight segment has 0, and a half circle has tan(45°) = 1. The tables fill this
// struct by position, so the order of the fields matters.
struct SeenVertex {
    Point3 p;
    double bulge, startWidth, endWidth;
};
struct SeenPolyline {
    std::int16_t flags;
    std::vector<SeenVertex> vertices;
};
// Angles are in radians and the arc runs counter-clockwise from start to end. Circles are stored
// in the same struct with both angles left at 0.
struct SeenArc {
    Point3 centre;
    double radius, start, end;
};
// Each kind has its own list in the order the reader delivers it. The tests rely on that order: an
// entity made from another one follows its source, so index 1 is the offset copy of index 0. The
// order between different kinds is not kept.
struct Seen {
    std::vector<std::pair<Point3, Point3>> lines;
    std::vector<SeenArc> circles, arcs;
    std::vector<SeenPolyline> polylines;
    int objects = 0;
};
// The probe is a plain function without a context argument, so it hands its result to the test
// through this global. It holds the last drawing that was read.
Seen g_seen;

// Walks the whole drawing once and sorts what it finds by type. The result is cleared first, so
// nothing from the case before can satisfy the counts of this one.
int Look(const char*) {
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
            case kTypeCodePolyline:
                g_seen.polylines.push_back({r.PolylineFlags, {}});
                break;
            case kTypeCodeVertex:
                // Vertices arrive as entities of their own after their polyline, so each is added
                // to the polyline seen last. The test for an empty list keeps back() from being
                // called when there is no polyline yet.
                if (!g_seen.polylines.empty())
                    g_seen.polylines.back().vertices.push_back({r.P2, r.Bulge, r.VertexStartWidth, r.VertexEndWidth});
                break;
            case kTypeCodeObjectEntity:
                ++g_seen.objects;
                break;
            default:
                break;
        }
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

// Compares x and y separately and ignores z, so a wrong elevation does not show up here.
bool Near(const Point3& p, double x, double y) {
    return std::fabs(p.x - x) < kTol && std::fabs(p.y - y) < kTol;
}
// Takes the difference to the nearest whole turn, so angles that differ by a multiple of 2π count
// as equal. The expected start of about -2.30 in the circle trim thus matches a stored 3.98. The
// same rule makes 0 and 2π equal.
bool SameAngle(double a, double b) {
    return std::fabs(std::remainder(a - b, 2 * kPi)) < kTol;
}

// Gives both spaces the world axes at the origin, because the scripts type plain world coordinates
// and some of them change the UCS themselves. The display matrices are updated after both settings
// are written, so that they are derived from the new values.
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

// The checks go through a saved and reopened drawing, so they see what was stored and not just
// what the running session held.
class OffsetTrimTest : public HeadlessSession {
protected:
    // Runs the script on a fresh displayed drawing, saves it and reads the reopened drawing.
    void RunAndReopen(const std::string& name, const std::string& script) {
        // The settings, the new drawing and the loop's state are all prepared before the script
        // runs, so a case does not depend on the one before it. A failed ASSERT leaves this helper
        // alone; the calling test carries on with its own checks.
        WorldUcsBothSpaces();
        const std::string plan = MakeDrawing(name);
        DisplayOffFlag = 0;
        SessionLoopReset();
        ASSERT_EQ(0, Run(plan, Script(script + "END\n"))) << Output();
        // Kept before the second run, because the tests look for messages of the script and not
        // for those of the probing session.
        firstOutput_ = Output();
        SessionLoopReset();
        // The second session runs STATUS only to reach Look, which reads the reopened drawing, and
        // then leaves with QUIT.
        Probe(kCmdStatus, &Look);
        ASSERT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    }
    std::string firstOutput_;
};

// ---- OFFSET -----------------------------------------------------------------------------------------------

TEST_F(OffsetTrimTest, OffsetBuildsParallelsOrRefuses) {
    // In each script a blank line ends LINE, and L picks the entity drawn last. OFFSET then takes
    // a distance or T, the pick, and the side or through point. With T the distance follows from
    // the point: for the arc about (0, 0), the point (0, 8) asks for radius 8.
    const struct {
        const char* what;
        const char* script;
        const char* message;  // printed, or ""
        // Totals of the reopened drawing with the source included: a successful offset gives 2 of
        // its kind, a refused one 1.
        int lines, circles, arcs;
        // The new entity's geometry: line ends, or centre x, y and radius.
        Point3 a, b;
        // Read for circles and arcs; for a line the ends a and b are compared instead.
        double radius;
    } cases[] = {
        {"line by a distance, side above", "LINE\n0,0\n10,0\n\nOFFSET\n2\nL\n5,7\n\n", "", 2, 0, 0,
         {0, 2, 0}, {10, 2, 0}, 0},
        {"line by a distance, side below", "LINE\n0,0\n10,0\n\nOFFSET\n2\nL\n5,-7\n\n", "", 2, 0, 0,
         {0, -2, 0}, {10, -2, 0}, 0},
        {"line through a point", "LINE\n0,0\n10,0\n\nOFFSET\nT\nL\n3,4\n\n", "", 2, 0, 0,
         {0, 4, 0}, {10, 4, 0}, 0},
        {"through point on the line", "LINE\n0,0\n10,0\n\nOFFSET\nT\nL\n3,0\n\n", "lies on the object", 1, 0, 0,
         {}, {}, 0},
        {"circle grows outward", "CIRCLE\n0,0\n10\nOFFSET\n3\nL\n20,0\n\n", "", 0, 2, 0, {0, 0, 0}, {}, 13},
        {"circle inward by 3", "CIRCLE\n0,0\n10\nOFFSET\n3\nL\n1,0\n\n", "", 0, 2, 0, {0, 0, 0}, {}, 7},
        {"circle inward by its radius", "CIRCLE\n0,0\n10\nOFFSET\n10\nL\n1,0\n\n", "cannot be offset inward", 0,
         1, 0, {}, {}, 0},
        {"side point on the circle grows it", "CIRCLE\n0,0\n10\nOFFSET\n3\nL\n0,10\n\n", "", 0, 2, 0,
         {0, 0, 0}, {}, 13},
        // Seen end-on (a line along the view) or edge-on (a circle standing in the x-z plane): refused before
        // any point is asked.
        {"line seen end-on", "LINE\n0,0,0\n0,0,5\n\nOFFSET\n2\nL\n\n", "edge-on", 1, 0, 0, {}, {}, 0},
        {"circle seen edge-on", "UCS\nX\n90\nCIRCLE\n0,0\n5\nUCS\nW\nOFFSET\n2\nL\n\n", "edge-on", 0, 1, 0,
         {}, {}, 0},
        {"arc through a point", "ARC\nC\n0,0\n5,0\n0,5\nOFFSET\nT\nL\n0,8\n\n", "", 0, 0, 2,
         {0, 0, 0}, {}, 8},
    };
    // The loop variable must stay a reference into the table, because its address minus the
    // table's start is the case number that gives each drawing its own name, such as off0 and
    // off1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen(std::string("off") + std::to_string(&c - cases), c.script);
        if (*c.message) {
            EXPECT_NE(firstOutput_.find(c.message), std::string::npos) << firstOutput_;
        }
        // The counts are checked for refused cases too. They show that a refusal added nothing and
        // left the source in place.
        ASSERT_EQ(g_seen.lines.size(), std::size_t(c.lines)) << firstOutput_;
        ASSERT_EQ(g_seen.circles.size(), std::size_t(c.circles)) << firstOutput_;
        ASSERT_EQ(g_seen.arcs.size(), std::size_t(c.arcs)) << firstOutput_;
        // A refused case has no second entity, so the indexing with 1 below must not be reached.
        if (*c.message) continue;
        if (c.lines == 2) {
            EXPECT_TRUE(Near(g_seen.lines[1].first, c.a.x, c.a.y)) << g_seen.lines[1].first.y << firstOutput_;
            EXPECT_TRUE(Near(g_seen.lines[1].second, c.b.x, c.b.y));
        } else {
            // With lines ruled out, the new entity is either the second circle or the second arc,
            // and the expected circle count tells which.
            const SeenArc& made = c.circles == 2 ? g_seen.circles[1] : g_seen.arcs[1];
            EXPECT_TRUE(Near(made.centre, c.a.x, c.a.y));
            EXPECT_NEAR(made.radius, c.radius, kTol) << firstOutput_;
            // Offsetting an arc changes its radius but not its angles, so the copy must start and
            // end where its source does.
            if (c.arcs == 2) {
                EXPECT_TRUE(SameAngle(made.start, g_seen.arcs[0].start));
                EXPECT_TRUE(SameAngle(made.end, g_seen.arcs[0].end));
            }
        }
    }
}

// The source vertices are (0, 0), (10, 0) and (10, 10), and the side point (5, 3) lies above the
// straight segment. The last vertex of the copy is at y = 5 + 4 = 9, the top of the smaller half
// circle.
TEST_F(OffsetTrimTest, OffsetOfAPolylineKeepsWidthsArcsAndClosure) {
    // An open polyline: a straight segment with widths 1 to 2, then a half circle about (10, 5) of radius 5
    // turning counter-clockwise. Offset 1 to the left (inside the arc): the straight segment moves up, the
    // arc shrinks to radius 4, and they still meet at (10, 1).
    RunAndReopen("poly", "POLYLINE\n0,0\nW\n1\n2\n10,0\nW\n0\n0\nA\n10,10\n\nOFFSET\n1\nL\n5,3\n\n");
    ASSERT_EQ(g_seen.polylines.size(), 2u) << firstOutput_;
    const std::vector<SeenVertex>& v = g_seen.polylines[1].vertices;
    ASSERT_EQ(v.size(), 3u) << firstOutput_;
    EXPECT_TRUE(Near(v[0].p, 0, 1));
    EXPECT_TRUE(Near(v[1].p, 10, 1));
    EXPECT_TRUE(Near(v[2].p, 10, 9));
    // The widths are carried over as they are; the offset distance does not enter into them.
    EXPECT_NEAR(v[0].startWidth, 1.0, kTol);
    EXPECT_NEAR(v[0].endWidth, 2.0, kTol);
    // The bulge depends on the swept angle alone, so it stays 1 although the radius went from 5 to
    // 4.
    EXPECT_NEAR(v[1].bulge, 1.0, kTol);
    // A closed square offset outward stays closed, its corners joined where the sides meet.
    RunAndReopen("square", "POLYLINE\n0,0\n10,0\n10,10\n0,10\nC\nOFFSET\n2\nL\n5,-5\n\n");
    ASSERT_EQ(g_seen.polylines.size(), 2u) << firstOutput_;
    const SeenPolyline& square = g_seen.polylines[1];
    // Bit 1 of the flags marks a closed polyline. The closing side needs no repeated first vertex,
    // which is why four vertices are expected and not five.
    EXPECT_EQ(square.flags & 1, 1);
    ASSERT_EQ(square.vertices.size(), 4u) << firstOutput_;
    // The side point (5, -5) lies outside the square, so each side moves out by 2. The bottom goes
    // to y = -2 and the left side to x = -2, and they meet at (-2, -2).
    EXPECT_TRUE(Near(square.vertices[0].p, -2, -2)) << square.vertices[0].p.x << "," << square.vertices[0].p.y;
    EXPECT_TRUE(Near(square.vertices[2].p, 12, 12));
}

// ---- TRIM ---------------------------------------------------------------------------------------------------

TEST_F(OffsetTrimTest, TrimCutsLinesCirclesAndArcs) {
    const std::string edges = "LINE\n3,-5\n3,5\n\nLINE\n7,-5\n7,5\n\n";
    // The pick point decides which part goes. On the line from 0 to 10, a pick at x 5 lies between
    // the cuts at 3 and 7, so 0 to 3 and 7 to 10 remain. A pick at x 9 lies after the last cut, so
    // 0 to 7 remains.
    const struct {
        const char* what;
        const char* script;
        const char* message;
        std::vector<std::pair<Point3, Point3>> lines;  // the trimmed entity's lines after the cutting edges
        // What is left of a circle or an arc. The circle about (5, 0) of radius 3 meets x 3 where
        // the cosine is -2/3, at about ±131.8°. The pick at (2, 0) removes the part through 180°,
        // and the rest runs counter-clockwise through 0°.
        std::vector<SeenArc> arcs;
        int circles;
    } cases[] = {
        {"line picked between two edges", "LINE\n0,0\n10,0\n\nTRIM\nALL\n\nL\n5,0\n\n", "",
         {{{0, 0, 0}, {3, 0, 0}}, {{7, 0, 0}, {10, 0, 0}}}, {}, 0},
        {"line picked outside the edges", "LINE\n0,0\n10,0\n\nTRIM\nALL\n\nL\n9,0\n\n", "",
         {{{0, 0, 0}, {7, 0, 0}}}, {}, 0},
        {"crossing at the line's end is no cut", "LINE\n3,0\n5,0\n\nTRIM\nALL\n\nL\n4,0\n\n", "",
         {{{3, 0, 0}, {5, 0, 0}}}, {}, 0},
        {"crossing at the end with one inside", "LINE\n3,0\n10,0\n\nTRIM\nALL\n\nL\n9,0\n\n", "",
         {{{3, 0, 0}, {7, 0, 0}}}, {}, 0},
        {"two edges at one crossing give one hit", "LINE\n3,-5\n3,5\n\nLINE\n0,0\n10,0\n\nTRIM\nALL\n\nL\n1,0\n\n", "",
         {{{3, -5, 0}, {3, 5, 0}}, {{3, 0, 0}, {10, 0, 0}}}, {}, 0},
        {"circle crossed by both edges", "CIRCLE\n5,0\n3\nTRIM\nALL\n\nL\n2,0\n\n", "",
         {}, {{{5, 0, 0}, 3, -std::acos(-2.0 / 3.0) , std::acos(-2.0 / 3.0)}}, 0},
        {"arc cut between two edges", "ARC\nC\n5,0\n10,0\n0,0\nTRIM\nALL\n\nL\n5,5\n\n", "",
         {}, {{{5, 0, 0}, 5, 0, std::acos(0.4)}, {{5, 0, 0}, 5, std::acos(-0.4), kPi}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen(std::string("trim") + std::to_string(&c - cases), edges + c.script);
        if (*c.message) {
            EXPECT_NE(firstOutput_.find(c.message), std::string::npos) << firstOutput_;
        }
        // The 2 stands for the cutting edges, which TRIM must leave in the drawing. In the case
        // with a doubled edge, the extra line is listed among the expected lines.
        ASSERT_EQ(g_seen.lines.size(), 2 + c.lines.size()) << firstOutput_;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_TRUE(Near(g_seen.lines[2 + i].first, c.lines[i].first.x, c.lines[i].first.y))
                << i << ": " << g_seen.lines[2 + i].first.x << firstOutput_;
            EXPECT_TRUE(Near(g_seen.lines[2 + i].second, c.lines[i].second.x, c.lines[i].second.y))
                << i << ": " << g_seen.lines[2 + i].second.x;
        }
        // A trimmed circle comes back as an arc, so the circle itself must be gone.
        EXPECT_EQ(g_seen.circles.size(), std::size_t(c.circles));
        ASSERT_EQ(g_seen.arcs.size(), c.arcs.size()) << firstOutput_;
        for (std::size_t i = 0; i < c.arcs.size(); ++i) {
            EXPECT_NEAR(g_seen.arcs[i].radius, c.arcs[i].radius, kTol);
            EXPECT_TRUE(SameAngle(g_seen.arcs[i].start, c.arcs[i].start)) << i << ": " << g_seen.arcs[i].start;
            EXPECT_TRUE(SameAngle(g_seen.arcs[i].end, c.arcs[i].end)) << i << ": " << g_seen.arcs[i].end;
        }
    }
}

// The second case has the line x 5 touching the circle of radius 5 at (5, 0). A single point does
// not divide a circle into two parts, so there is nothing to remove. In the third case the lines y
// 0 and y 5 are parallel and never meet.
TEST_F(OffsetTrimTest, TrimRefusesWhatItCannotCut) {
    const struct {
        const char* what;
        const char* script;
        const char* message;
    } cases[] = {
        {"no cutting edges", "TRIM\n\n", "Nothing was found"},
        {"circle cut at one point", "LINE\n5,-5\n5,5\n\nCIRCLE\n0,0\n5\nTRIM\nALL\n\nL\n-5,0\n\n", "stays whole"},
        {"line crossing nothing", "LINE\n0,0\n10,0\n\nLINE\n0,5\n10,5\n\nTRIM\nALL\n\nL\n5,0\n\n", "Nothing was found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen(std::string("refuse") + std::to_string(&c - cases), c.script);
        EXPECT_NE(firstOutput_.find(c.message), std::string::npos) << firstOutput_;
    }
}

TEST_F(OffsetTrimTest, TrimCutsPolylinesIntoTheirRemainingPieces) {
    // These edges reach up to y 15, so that they cross the top of the square at y 10 as well as
    // its bottom. Downward, y -5 is enough for the half circle, which is at about y -4.58 where x
    // is 3 or 7.
    const std::string edges = "LINE\n3,-5\n3,15\n\nLINE\n7,-5\n7,15\n\n";
    // The half circle about (5, 0) starts at 180° and is cut at x 3, at about 113.6°. The first
    // piece sweeps 66.4°, which is acos(0.4), so its bulge is tan(16.6°), about 0.30, instead of 1
    // for the whole half circle.
    const struct {
        const char* what;
        const char* script;
        // Each remaining piece: its vertices (point and bulge).
        std::vector<std::vector<SeenVertex>> pieces;
    } cases[] = {
        {"open polyline between its crossings", "POLYLINE\n0,0\n10,0\n10,10\n\nTRIM\nALL\n\nL\n5,0\n\n",
         {{{{0, 0, 0}, 0, 0, 0}, {{3, 0, 0}, 0, 0, 0}},
          {{{7, 0, 0}, 0, 0, 0}, {{10, 0, 0}, 0, 0, 0}, {{10, 10, 0}, 0, 0, 0}}}},
        {"open polyline before its first crossing", "POLYLINE\n0,0\n10,0\n10,10\n\nTRIM\nALL\n\nL\n1,0\n\n",
         {{{{3, 0, 0}, 0, 0, 0}, {{10, 0, 0}, 0, 0, 0}, {{10, 10, 0}, 0, 0, 0}}}},
        // A closed square from (0, 0) to (10, 10) crossed on its bottom and top: picked on its left side
        // (the wrap-around through the first vertex) it keeps the part from the first crossing to the last.
        {"closed polyline picked in the wrap-around", "POLYLINE\n0,0\n10,0\n10,10\n0,10\nC\nTRIM\nALL\n\nL\n0,5\n\n",
         {{{{3, 0, 0}, 0, 0, 0}, {{10, 0, 0}, 0, 0, 0}, {{10, 10, 0}, 0, 0, 0}, {{3, 10, 0}, 0, 0, 0}}}},
        // A half circle below the chord from (0, 0) to (10, 0) (leaving the first segment's downward
        // direction), cut by the edges at x 3 and x 7 and picked at its bottom: each piece keeps the bulge of
        // the arc it still spans.
        {"arc segment cut in its middle", "POLYLINE\n0,5\n0,0\nA\n10,0\n\nTRIM\nALL\n\nL\n5,-5\n\n",
         {{{{0, 5, 0}, 0, 0, 0}, {{0, 0, 0}, std::tan(std::acos(0.4) / 4), 0, 0}, {{3, -std::sqrt(21.0), 0}, 0, 0, 0}},
          {{{7, -std::sqrt(21.0), 0}, std::tan(std::acos(0.4) / 4), 0, 0}, {{10, 0, 0}, 0, 0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen(std::string("ptrim") + std::to_string(&c - cases), edges + c.script);
        // The count also shows that the source polyline was replaced: had it stayed beside its
        // pieces, there would be one more.
        ASSERT_EQ(g_seen.polylines.size(), c.pieces.size()) << firstOutput_;
        for (std::size_t k = 0; k < c.pieces.size(); ++k) {
            const std::vector<SeenVertex>& v = g_seen.polylines[k].vertices;
            ASSERT_EQ(v.size(), c.pieces[k].size()) << k << firstOutput_;
            for (std::size_t i = 0; i < v.size(); ++i) {
                EXPECT_TRUE(Near(v[i].p, c.pieces[k][i].p.x, c.pieces[k][i].p.y))
                    << k << "/" << i << ": " << v[i].p.x << "," << v[i].p.y << firstOutput_;
                // The bulge sits on the vertex where an arc starts. The last vertex of an open
                // piece starts no segment, so 0 is expected there.
                EXPECT_NEAR(v[i].bulge, c.pieces[k][i].bulge, kTol) << k << "/" << i;
            }
        }
    }
}

// The pick at x 5 lies beyond the only cut at x 3, so TRIM shortens the line to 0 to 3. One step
// of UNDO must bring back the end at x 10.
TEST_F(OffsetTrimTest, UndoTakesBackOneTrimPick) {
    RunAndReopen("undo", "LINE\n3,-5\n3,5\n\nLINE\n0,0\n10,0\n\nTRIM\nALL\n\nL\n5,0\n\nUNDO\n1\n");
    ASSERT_EQ(g_seen.lines.size(), 2u) << firstOutput_;
    EXPECT_TRUE(Near(g_seen.lines[1].first, 0, 0));
    EXPECT_TRUE(Near(g_seen.lines[1].second, 10, 0)) << g_seen.lines[1].second.x << firstOutput_;
}

// ---- Curve records of the current entity ----------------------------------------------------------------

std::vector<CurveRecord> g_records;
// Runs in place of ID inside the session that drew the entity. A first walk finds the last
// entity's id; the entity is then loaded again and its curve records are collected.
int RecordsOfLast(const char*) {
    g_records.clear();
    EntityReaderRewind();
    ObjectId last = kNullObjectId;
    // The vertices and the end marker of a polyline follow it in the walk. Without this test one
    // of them would count as last, and the polyline itself would not be found.
    while (EntityReadNext() == 0)
        if (EntityRecord().TypeCode != kTypeCodeVertex && EntityRecord().TypeCode != kTypeCodeSeqEnd)
            last = CurrentEntityId();
    if (EntityLoadById(last) != 0) return kCommandDone;
    auto take = [] {
        // A null result means there is no record, and nothing is added. Otherwise the caller owns
        // the record, so it is copied into the list first and then freed.
        if (CurveRecord* r = CurveRecordFromEntity()) {
            g_records.push_back(*r);
            MemFree(r);
        }
    };
    if (EntityRecord().TypeCode != kTypeCodePolyline) {
        take();
    } else {
        // The segment walk: each step's record runs from the previous vertex to the one visited (the vertex
        // is loaded again after each step, for its own bulge).
        PolylineSkipToVertex();
        for (;;) {
            // A negative step means there is no further segment. A step of 1 still has a record to
            // take, but it is the last one, so the walk stops without loading the vertex again.
            const int step = PolylineNextVertex();
            if (step < 0) break;
            take();
            if (step == 1 || EntityLoadById(CurrentEntityId()) != 0) break;
        }
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

TEST_F(OffsetTrimTest, CurveRecordsOfLinesCirclesAndPolylineSegments) {
    // Set once for all cases: the session reset inside the loop leaves the probe in place.
    Probe(kCmdId, &RecordsOfLast);
    const struct {
        const char* what;
        const char* script;
        // What pointB holds depends on the kind. A line has its end point there; a circle or arc
        // has its radius in x, the start angle in y and the end angle in z. The half circle from
        // (10, 0) to (10, 10) about (10, 5) is thus (5, 270°, 90°), in radians.
        std::vector<CurveRecord> records;  // kind, point A, point B
    } cases[] = {
        {"line", "LINE\n1,2\n4,6\n\n", {{kCurveRecordLine, {1, 2, 0}, {4, 6, 0}, {}, 0, 0, nullptr}}},
        {"circle: a full turn", "CIRCLE\n1,1\n2\n", {{kCurveRecordCircle, {1, 1, 0}, {2, 0, 2 * kPi}, {}, 0, 0, nullptr}}},
        {"arc", "ARC\nC\n0,0\n5,0\n0,5\n", {{kCurveRecordArc, {0, 0, 0}, {5, 0, kPi / 2}, {}, 0, 0, nullptr}}},
        {"polyline segments from the previous vertex",
         "POLYLINE\n0,0\n10,0\nA\n10,10\n\n",
         {{kCurveRecordLine, {0, 0, 0}, {10, 0, 0}, {}, 0, 0, nullptr},
          {kCurveRecordArc, {10, 5, 0}, {5, 1.5 * kPi, 0.5 * kPi}, {}, 0, 0, nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared here as well as in the probe, so a case whose probe never ran fails on the count
        // instead of passing on old records.
        g_records.clear();
        SessionLoopReset();
        WorldUcsBothSpaces();
        const std::string plan = MakeDrawing(std::string("rec") + std::to_string(&c - cases));
        // The script ends with QUIT after ID, so the records come from the entity in the live
        // session and not from a reopened file.
        ASSERT_EQ(0, Run(plan, Script(std::string(c.script) + "ID\nQUIT\n"))) << Output();
        ASSERT_EQ(g_records.size(), c.records.size()) << Output();
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(g_records[i].kind, c.records[i].kind) << i;
            EXPECT_TRUE(Near(g_records[i].pointA, c.records[i].pointA.x, c.records[i].pointA.y)) << i;
            EXPECT_NEAR(g_records[i].pointB.x, c.records[i].pointB.x, kTol) << i;
            // For a line, y is a coordinate and is compared as a number. For the other kinds it is
            // an angle, where a whole turn makes no difference.
            if (c.records[i].kind == kCurveRecordLine) {
                EXPECT_NEAR(g_records[i].pointB.y, c.records[i].pointB.y, kTol) << i;
            } else {
                EXPECT_TRUE(SameAngle(g_records[i].pointB.y, c.records[i].pointB.y)) << i << ": " << g_records[i].pointB.y;
                EXPECT_TRUE(SameAngle(g_records[i].pointB.z, c.records[i].pointB.z)) << i << ": " << g_records[i].pointB.z;
            }
        }
    }
}

// ---- One drawing through all three ---------------------------------------------------------------------

TEST_F(OffsetTrimTest, AScriptOffsetsTrimsAndExtendsAndTheReopenedDrawingHoldsTheResults) {
    // L always means the newest entity, so the order of the commands matters. TRIM and EXTEND both
    // act on the offset line y 2: the pick at x 1 removes 0 to 3, and the pick at x 9 is near the
    // end at 10, which is moved on to the edge at 12.
    RunAndReopen("script",
                 "LINE\n3,-5\n3,25\n\nLINE\n12,-5\n12,25\n\n"       // two edges
                 "CIRCLE\n20,0\n3\nOFFSET\nT\nL\n20,5\n\n"          // through: radius 5
                 "ARC\nC\n30,0\n35,0\n30,5\nOFFSET\n1\nL\n30,8\n\n"  // by 1 outward: radius 6
                 "POLYLINE\n0,10\nW\n1\n2\n8,10\nW\n0\n0\nA\n8,16\n\nOFFSET\n1\nL\n4,8\n\n"
                 "LINE\n0,0\n10,0\n\nOFFSET\n2\nL\n5,5\n\n"         // the line y 2
                 "TRIM\nALL\n\nL\n1,2\n\n"                            // cut back to the edge at x 3
                 "EXTEND\nALL\n\nL\n9,2\n\n");                        // on to the edge at x 12
    ASSERT_EQ(g_seen.lines.size(), 4u) << firstOutput_;
    EXPECT_TRUE(Near(g_seen.lines[2].first, 0, 0));
    EXPECT_TRUE(Near(g_seen.lines[3].first, 3, 2)) << g_seen.lines[3].first.x << firstOutput_;
    EXPECT_TRUE(Near(g_seen.lines[3].second, 12, 2)) << g_seen.lines[3].second.x;
    ASSERT_EQ(g_seen.circles.size(), 2u);
    // The through point (20, 5) lies 5 from the centre (20, 0), whatever the source radius of 3.
    EXPECT_NEAR(g_seen.circles[1].radius, 5.0, kTol);
    ASSERT_EQ(g_seen.arcs.size(), 2u);
    EXPECT_NEAR(g_seen.arcs[1].radius, 6.0, kTol);
    EXPECT_TRUE(SameAngle(g_seen.arcs[1].end, kPi / 2));
    ASSERT_EQ(g_seen.polylines.size(), 2u);
    const std::vector<SeenVertex>& v = g_seen.polylines[1].vertices;
    ASSERT_EQ(v.size(), 3u) << firstOutput_;
    // The side point (4, 8) lies below the segment y 10, so the copy runs at y 9.
    EXPECT_TRUE(Near(v[0].p, 0, 9));
    EXPECT_NEAR(v[0].startWidth, 1.0, kTol);
    EXPECT_NEAR(v[0].endWidth, 2.0, kTol);
    EXPECT_TRUE(Near(v[1].p, 8, 9));
    EXPECT_NEAR(v[1].bulge, 1.0, kTol);
    // This side is outside the half circle, which has its centre at (8, 13) and radius 3. The
    // radius grows to 4, so the arc ends at 13 + 4 = 17.
    EXPECT_TRUE(Near(v[2].p, 8, 17)) << v[2].p.x << "," << v[2].p.y;
}

}  // namespace offset_trim_test
}  // namespace drafter
