// Surfaces from picked curves through the real command loop with typed picks: mesh flags, vertex counts and
// points for each command (point and circle, 360 degrees and less, a polyline at its vertices, edges in any
// order and direction), the refusals (same curve twice, open with closed, a gap between edges), the blend
// weight, and a script that imports a file from our writer, builds all four surfaces, saves and reopens.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "app/current_database.h"
#include "commands/exchange/exchange_binary.h"
#include "commands/draw/surfaces.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "geometry/view_services.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace surfaces_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

struct Mesh {
    int flags = 0, m = 0, n = 0;
    std::vector<Point3> vertices;
};
std::vector<Mesh> g_meshes;
int g_entities = 0;
int g_segmentsAfter = -1, g_references = 0, g_referenced = -1;

std::vector<int> g_blockTypes;

int Look(const char*) {
    g_meshes.clear();
    g_entities = 0;
    g_references = 0;
    g_segmentsAfter = HeaderLegacyHooksGet().copy->values[kHeaderPosSurfaceSegments];
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeVertex || r.TypeCode == kTypeCodeSeqEnd) {
            if (r.TypeCode == kTypeCodeVertex && !g_meshes.empty() &&
                (r.VertexFlags & kSurfaceMeshVertexFlag))
                g_meshes.back().vertices.push_back(r.P2);
            continue;
        }
        ++g_entities;
        if (r.TypeCode == kTypeCodeBlockRef) {
            ++g_references;
            g_referenced = r.BlockIndex;
        }
        if (r.TypeCode == kTypeCodePolyline && (r.PolylineFlags & kSurfaceMeshFlag))
            g_meshes.push_back({r.PolylineFlags, r.MeshCountM, r.MeshCountN, {}});
    }
    // The entities of the referenced block, by type.
    g_blockTypes.clear();
    if (g_references > 0) {
        ObjectId block = kNullObjectId;
        ObjectIdFromIndex(&block, g_referenced, kLegacyKindBlock, CurrentDatabaseWrapper());
        IdResolveAndForward(&GlobalEntityReader(), block, 0);
        while (EntityReadNext() == 0) g_blockTypes.push_back(EntityRecord().TypeCode);
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

int g_density1 = 6, g_density2 = 6, g_wire = 0, g_segments = 8;
int SetDensities(const char*) {
    HeaderLegacyHooksGet().copy->values[kHeaderPosSurfaceDensity1] = g_density1;
    HeaderLegacyHooksGet().copy->values[kHeaderPosSurfaceDensity2] = g_density2;
    HeaderLegacyHooksGet().copy->values[kHeaderPosSurfaceOutput] = g_wire;
    HeaderLegacyHooksGet().copy->values[kHeaderPosSurfaceSegments] = g_segments;
    return kCommandDone;
}

void Near(const Point3& p, double x, double y, double z, const std::string& what) {
    EXPECT_NEAR(p.x, x, 1e-9) << what;
    EXPECT_NEAR(p.y, y, 1e-9) << what;
    EXPECT_NEAR(p.z, z, 1e-9) << what;
}

class SurfacesTest : public HeadlessSession {
protected:
    // Runs the keys on a new drawing with the densities (LIMITS is the densities' probe), then looks.
    void Session(const std::string& keys, int d1 = 6, int d2 = 6) {
        g_density1 = d1;
        g_density2 = d2;
        SessionLoopReset();
        Probe(kCmdStatus, &Look);
        Probe(kCmdLimits, &SetDensities);
        Run(MakeDrawing("plan" + std::to_string(++runs_)), "", "LIMITS\n" + keys + "STATUS\n");
    }
    int runs_ = 0;
};

struct MeshCase {
    const char* name;
    std::string keys;
    int d1, d2;
    int flags, m, n;
};

// Each command's mesh: flags and vertex counts.
TEST_F(SurfacesTest, MeshFlagsAndCountsByCommand) {
    const MeshCase cases[] = {
        {"ruled: two open lines", "LINE\n0,0\n10,0\n\nLINE\n0,5\n10,5\n\nSURFRULED\n5,0\n5,5\n", 6, 6, 16, 2,
         7},
        {"ruled: a point and a circle, closed in the second direction",
         "CIRCLE\n0,0\n5\nPOINT\n20,20\nSURFRULED\n5,0\n20,20\n", 8, 6, 48, 2, 8},
        {"ruled: two circles", "CIRCLE\n0,0\n5\nCIRCLE\n0,0\n8\nSURFRULED\n5,0\n8,0\n", 10, 6, 48, 2, 10},
        {"ruled: an ellipse (an object curve) and a point",
         "ELLIPSE\nC\n0,0\n5,0\n2\nPOINT\n0,0,8\nSURFRULED\n5,0\n0,0,8\n", 6, 6, 48, 2, 6},
        {"tabulated: an ellipse along a line",
         "ELLIPSE\nC\n0,0\n5,0\n2\nLINE\n20,0\n20,7\n\nSURFTAB\n5,0\n20,1\n", 6, 6, 48, 2, 6},
        {"tabulated: circle along a line", "CIRCLE\n0,0\n5\nLINE\n20,0\n20,7\n\nSURFTAB\n-5,0\n20,1\n", 6, 6,
         48, 2, 6},
        {"tabulated: an open polyline path at its vertices",
         "POLYLINE\n0,0\n3,0\n3,3\n0,3\n\nLINE\n20,0\n20,7\n\nSURFTAB\n1,0\n20,1\n", 12, 6, 16, 2, 4},
        {"revolved: full turn, line path", "LINE\n5,0\n5,10\n\nLINE\n0,0\n0,10\n\nSURFREV\n5,2\n0,2\n\n\n", 8,
         4, 17, 8, 5},
        {"revolved: 360 typed is a full turn",
         "LINE\n5,0\n5,10\n\nLINE\n0,0\n0,10\n\nSURFREV\n5,2\n0,2\n0\n360\n", 8, 4, 17, 8, 5},
        {"revolved: a quarter turn", "LINE\n5,0\n5,10\n\nLINE\n0,0\n0,10\n\nSURFREV\n5,2\n0,2\n0\n90\n", 8, 4,
         16, 9, 5},
        {"revolved: closed path (circle) full turn",
         "CIRCLE\n10,0\n2\nLINE\n0,0\n0,10\n\nSURFREV\n12,0\n0,2\n\n\n", 8, 5, 49, 8, 5},
        {"revolved: a polyline at its vertices whatever the density",
         "POLYLINE\n5,0\n6,2\n5,4\n6,6\n\nLINE\n0,0\n0,10\n\nSURFREV\n5.5,1\n0,2\n\n\n", 6, 20, 17, 6, 4},
        {"edge surface: a square",
         "LINE\n0,0\n6,0\n\nLINE\n6,0\n6,6\n\nLINE\n6,6\n0,6\n\nLINE\n0,6\n0,0\n\n"
         "SURFEDGE\n3,0\n6,3\n3,6\n0,3\n",
         6, 3, 16, 7, 4},
    };
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session(c.keys, c.d1, c.d2);
        ASSERT_EQ(g_meshes.size(), 1u) << Output();
        const Mesh& mesh = g_meshes[0];
        EXPECT_EQ(mesh.flags, c.flags);
        EXPECT_EQ(mesh.m, c.m);
        EXPECT_EQ(mesh.n, c.n);
        EXPECT_EQ(static_cast<int>(mesh.vertices.size()), c.m * c.n);
    }
}

// The points: a cone from a point and a circle; a tabulated copy shifted by the vector; a revolved row on
// its circle; an edge surface from edges picked in any order and direction reproduces the square's grid.
TEST_F(SurfacesTest, MeshPoints) {
    Session("CIRCLE\n0,0\n5\nPOINT\n1,2\nSURFRULED\n1,2\n-5,0\n", 4, 4);
    ASSERT_EQ(g_meshes.size(), 1u) << Output();
    for (int j = 0; j < 4; ++j) Near(g_meshes[0].vertices[j], 1, 2, 0, "apex " + std::to_string(j));
    for (int j = 0; j < 4; ++j) {
        const Point3& p = g_meshes[0].vertices[4 + j];
        EXPECT_NEAR(std::hypot(p.x, p.y), 5, 1e-9);
    }

    Session("LINE\n0,0\n4,0\n\nLINE\n10,0\n10,3\n\nSURFTAB\n1,0\n10,0.5\n", 4, 4);
    ASSERT_EQ(g_meshes.size(), 1u) << Output();
    for (int j = 0; j < 5; ++j) {
        Near(g_meshes[0].vertices[j], j, 0, 0, "path");
        Near(g_meshes[0].vertices[5 + j], j, 3, 0, "shifted");
    }
    // Picked near its far end, the direction runs the other way.
    Session("LINE\n0,0\n4,0\n\nLINE\n10,0\n10,3\n\nSURFTAB\n1,0\n10,2.5\n", 4, 4);
    ASSERT_EQ(g_meshes.size(), 1u) << Output();
    Near(g_meshes[0].vertices[5], 0, -3, 0, "reversed direction");

    // A line from (5,0,0) to (5,0,10) about the world z axis in a quarter turn: row k at angle k * 90/4.
    Session("LINE\n5,0\n8,0\n\nLINE\n0,0\n0,10\n\nSURFREV\n6,0\n0,1\n0\n90\n", 4, 3);
    ASSERT_EQ(g_meshes.size(), 1u) << Output();
    const Mesh& rev = g_meshes[0];
    for (int k = 0; k <= 4; ++k) {
        const double a = k * (3.14159265358979323846 / 2) / 4;
        const Point3& p = rev.vertices[k * rev.n];
        EXPECT_NEAR(std::hypot(p.x, p.z), 5, 1e-9) << k;  // about the y axis (the axis line runs along y)
        EXPECT_NEAR(p.y, 0, 1e-9) << k;
        EXPECT_NEAR(std::fabs(std::atan2(p.z, p.x)), a, 1e-9) << k;
    }

    // Edges picked in a mixed order, drawn in mixed directions.
    Session(
        "LINE\n0,6\n6,6\n\nLINE\n0,0\n6,0\n\nLINE\n6,6\n6,0\n\nLINE\n0,0\n0,6\n\n"
        "SURFEDGE\n6,3\n3,6\n0,3\n3,0\n",
        6, 3);
    ASSERT_EQ(g_meshes.size(), 1u) << Output();
    const Mesh& edge = g_meshes[0];
    ASSERT_EQ(edge.m * edge.n, static_cast<int>(edge.vertices.size()));
    // The grid of the square: every vertex on a lattice point (6 x 3 divisions in some orientation).
    int onLattice = 0;
    for (const Point3& p : edge.vertices) {
        EXPECT_NEAR(p.z, 0, 1e-9);
        const bool a =
            std::fabs(p.x - std::round(p.x)) < 1e-9 && std::fabs(p.y / 2 - std::round(p.y / 2)) < 1e-9;
        const bool b =
            std::fabs(p.y - std::round(p.y)) < 1e-9 && std::fabs(p.x / 2 - std::round(p.x / 2)) < 1e-9;
        onLattice += a || b;
    }
    EXPECT_EQ(onLattice, edge.m * edge.n);
}

// Refusals: the same curve twice is asked again; open with closed, two points and a gap build nothing.
TEST_F(SurfacesTest, RefusalsAndMessages) {
    Session("LINE\n0,0\n10,0\n\nLINE\n0,5\n10,5\n\nSURFRULED\n5,0\n5,0\n5,5\n");
    EXPECT_TRUE(Has(Output(), Message(kSurfaceGroup, 20))) << Output();
    EXPECT_EQ(g_meshes.size(), 1u);

    Session("LINE\n0,0\n10,0\n\nCIRCLE\n30,0\n5\nSURFRULED\n5,0\n35,0\n");
    EXPECT_TRUE(Has(Output(), Message(kSurfaceGroup, 22))) << Output();
    EXPECT_TRUE(g_meshes.empty());

    Session("POINT\n0,0\nPOINT\n5,5\nSURFRULED\n0,0\n5,5\n");
    EXPECT_TRUE(Has(Output(), Message(kSurfaceGroup, 21))) << Output();
    EXPECT_TRUE(g_meshes.empty());

    // A circle cannot be a direction: asked again, then a line is taken.
    Session("LINE\n0,0\n4,0\n\nCIRCLE\n20,0\n2\nLINE\n10,0\n10,3\n\nSURFTAB\n1,0\n22,0\n10,1\n");
    EXPECT_TRUE(Has(Output(), Message(kSurfaceGroup, 26))) << Output();
    EXPECT_EQ(g_meshes.size(), 1u);

    // A gap: the fourth edge stops short of the first edge's start.
    Session(
        "LINE\n0,0\n6,0\n\nLINE\n6,0\n6,6\n\nLINE\n6,6\n0,6\n\nLINE\n0,6\n0,1\n\n"
        "SURFEDGE\n3,0\n6,3\n3,6\n0,3\n");
    EXPECT_TRUE(Has(Output(), "does not touch")) << Output();
    EXPECT_TRUE(g_meshes.empty());

    // Two edges start where the first one ends: the loop is ambiguous.
    Session(
        "LINE\n0,0\n6,0\n\nLINE\n6,0\n6,6\n\nLINE\n6,0\n12,0\n\nLINE\n0,6\n0,0\n\n"
        "SURFEDGE\n3,0\n6,3\n9,0\n0,3\n");
    EXPECT_TRUE(Has(Output(), "touches more than one edge at its start")) << Output();
    EXPECT_TRUE(g_meshes.empty());

    // A cancel at the third edge builds nothing.
    Session("LINE\n0,0\n6,0\n\nLINE\n6,0\n6,6\n\nSURFEDGE\n3,0\n6,3\n\n");
    EXPECT_TRUE(g_meshes.empty());
}

// A user break while the mesh is written takes back what was made: only the two curves are left; without a
// break the same command makes its mesh.
int g_polls = 0;
int BreakOnSecondPoll() {
    return ++g_polls >= 2 ? 1 : 0;
}

TEST_F(SurfacesTest, AUserBreakTakesThePartialMeshBack) {
    const std::string keys = "LINE\n0,0\n10,0\n\nLINE\n0,5\n10,5\n\nSURFRULED\n5,0\n5,5\n";
    g_polls = 0;
    const BreakPollHook old = SetCheckUserBreakHook(&BreakOnSecondPoll);
    Session(keys, 20, 6);
    SetCheckUserBreakHook(old);
    EXPECT_GE(g_polls, 2);
    EXPECT_TRUE(g_meshes.empty()) << Output();
    EXPECT_EQ(g_entities, 2) << Output();
    Session(keys, 20, 6);
    ASSERT_EQ(g_meshes.size(), 1u);
    EXPECT_EQ(g_meshes[0].n, 21);
}

// UNDO takes a whole surface back in one step.
TEST_F(SurfacesTest, OneUndoTakesTheSurfaceBack) {
    Session("LINE\n0,0\n10,0\n\nLINE\n0,5\n10,5\n\nSURFRULED\n5,0\n5,5\nUNDO\n1\n");
    EXPECT_TRUE(g_meshes.empty()) << Output();
    EXPECT_EQ(g_entities, 2);
}

// With the surface-output setting on, each command makes an anonymous block and one reference to it in
// place of the mesh; the edge surface replaces a segment setting of 0 by 8 with its message.
TEST_F(SurfacesTest, WireframeOutputIsABlockReference) {
    const char* const keys[] = {
        "LINE\n0,0\n10,0\n\nLINE\n0,5\n10,5\n\nSURFRULED\n5,0\n5,5\n",
        "CIRCLE\n0,0\n5\nLINE\n20,0\n20,7\n\nSURFTAB\n-5,0\n20,1\n",
        "LINE\n5,0\n5,10\n\nLINE\n0,0\n0,10\n\nSURFREV\n5,2\n0,2\n0\n90\n",
        "LINE\n0,0\n6,0\n\nLINE\n6,0\n6,6\n\nLINE\n6,6\n0,6\n\nLINE\n0,6\n0,0\n\nSURFEDGE\n3,0\n6,3\n3,6\n0,"
        "3\n",
    };
    const int curves[] = {2, 2, 2, 4};
    // What each block holds: lines, circles, arcs, 3-D polylines (headers).
    struct Held {
        int lines, circles, arcs, polylines;
    };
    // Ruled: two lines copied and 7 lines between them; tabulated: the circle twice and 6 lines; revolved (a
    // quarter turn, second density 6): 7 arcs; edge (densities 6 / 3 = 2, segments 8 → count 16): the four
    // edges and 3 + 3 polylines.
    const Held held[] = {{9, 0, 0, 0}, {6, 2, 0, 0}, {0, 0, 7, 0}, {4, 0, 0, 6}};
    g_wire = 1;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        g_segments = i == 3 ? 0 : 8;
        Session(keys[i]);
        EXPECT_TRUE(g_meshes.empty()) << Output();
        EXPECT_EQ(g_references, 1) << Output();
        EXPECT_EQ(g_entities, curves[i] + 1) << Output();
        Held got{0, 0, 0, 0};
        for (int type : g_blockTypes) {
            got.lines += type == kTypeCodeLine;
            got.circles += type == kTypeCodeCircle;
            got.arcs += type == kTypeCodeArc;
            got.polylines += type == kTypeCodePolyline;
        }
        EXPECT_EQ(got.lines, held[i].lines);
        EXPECT_EQ(got.circles, held[i].circles);
        EXPECT_EQ(got.arcs, held[i].arcs);
        EXPECT_EQ(got.polylines, held[i].polylines);
    }
    EXPECT_TRUE(Has(Output(), Message(kSurfaceGroup, 36))) << Output();
    EXPECT_EQ(g_segmentsAfter, 8);
    g_wire = 0;
    g_segments = 8;
}

// Called with a pair of ids (and angles) the commands ask nothing: the first curve's reversal flag is the
// argument, the second's clear; the same id twice fails.
ObjectId g_made[4] = {};
int BuildWithoutPrompts(const char*) {
    std::vector<ObjectId> lines;
    EntityReaderRewind();
    while (EntityReadNext() == 0)
        if (EntityRecord().TypeCode == kTypeCodeLine)
            lines.push_back(EntityReaderCurrent(&GlobalEntityReader()));
    IgnoreResult(CurrentObjectRelease());
    if (lines.size() != 2) return kCommandDone;
    const SurfaceCurvePair pair{lines[0], lines[1]}, same{lines[0], lines[0]};
    const SurfaceAnglePair quarter{0.0, 3.14159265358979323846 / 2};
    g_made[0] = MeshRuledSurface(&pair, 1);
    g_made[1] = MeshRuledSurface(&same, 0);
    g_made[2] = MeshRevolvedSurface(&pair, &quarter);
    g_made[3] = MeshTabulatedSurface(&pair);
    return Look(nullptr);
}

TEST_F(SurfacesTest, WithIdsTheCommandsAskNothing) {
    g_density1 = g_density2 = 4;
    SessionLoopReset();
    Probe(kCmdStatus, &BuildWithoutPrompts);
    Probe(kCmdLimits, &SetDensities);
    Run(MakeDrawing("ids"), "", "LIMITS\nLINE\n0,0\n4,0\n\nLINE\n0,1\n0,5\n\nSTATUS\n");
    EXPECT_NE(g_made[0], kNullObjectId);
    EXPECT_EQ(g_made[1], kNullObjectId);
    EXPECT_NE(g_made[2], kNullObjectId);
    EXPECT_NE(g_made[3], kNullObjectId);
    ASSERT_EQ(g_meshes.size(), 3u) << Output();
    // Ruled with the first curve reversed: row 0 runs from (4,0) to (0,0), row 1 from (0,1) up.
    Near(g_meshes[0].vertices[0], 4, 0, 0, "first row reversed");
    Near(g_meshes[0].vertices[5], 0, 1, 0, "second row as drawn");
    // Revolved a quarter turn: 5 rows of 5.
    EXPECT_EQ(g_meshes[1].m, 5);
    EXPECT_EQ(g_meshes[1].flags, 16);
    // Tabulated along the second line, from its first point to its last: the path moved by (0,4).
    Near(g_meshes[2].vertices[g_meshes[2].n], 0, 4, 0, "moved path");
}

TEST(SurfaceBlend, FallsFromOneToZero) {
    EXPECT_DOUBLE_EQ(kSurfaceBlendA + kSurfaceBlendB, 1.0);
    EXPECT_DOUBLE_EQ(SurfaceBlendWeight(0.0), 1.0);
    EXPECT_DOUBLE_EQ(SurfaceBlendWeight(1.0), 0.0);
    EXPECT_DOUBLE_EQ(SurfaceBlendWeight(0.5), 0.5);
    for (double u = 0.0; u < 1.0; u += 0.125) EXPECT_GT(SurfaceBlendWeight(u), SurfaceBlendWeight(u + 0.125));
}

// End to end: a script on a new drawing imports a file from our writer, builds the four surfaces with typed
// picks and saves; the reopened drawing holds the imported curves and the four meshes.
TEST_F(SurfacesTest, AScriptImportsBuildsAllFourSavesAndReopens) {
    ExchangeBinaryWriter w;
    w.Line(0, 0, 6, 0);  // edges of a square
    w.LineTo(6, 6);
    w.LineTo(0, 6);
    w.LineTo(0, 0);
    w.Circle(20, 0, 3);     // a path
    w.Line(30, 0, 30, 10);  // an axis and a direction
    w.Line(40, 0, 50, 0);   // ruled pair
    w.Line(40, 5, 50, 5);
    w.End();
    ASSERT_TRUE(w.Save(Path("curves.dfe")));
    const std::string plan = MakeDrawing("plan");
    SessionLoopReset();
    EXPECT_EQ(0, Run(plan, Script("IMPORTBINARY\ncurves\n"
                                  "SURFEDGE\n3,0\n6,3\n3,6\n0,3\n"
                                  "SURFTAB\n23,0\n30,1\n"
                                  "SURFREV\n17,0\n30,1\n0\n180\n"
                                  "SURFRULED\n45,0\n45,5\n"
                                  "END\n")))
        << Output();
    SessionLoopReset();
    Probe(kCmdStatus, &Look);
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    EXPECT_EQ(g_entities, 8 + 4) << Output();
    ASSERT_EQ(g_meshes.size(), 4u) << Output();
    struct Want {
        int flags, m, n;
    };
    const Want want[] = {{16, 7, 7}, {48, 2, 6}, {32 + 16, 7, 6}, {16, 2, 7}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_meshes[i].flags, want[i].flags);
        EXPECT_EQ(g_meshes[i].m, want[i].m);
        EXPECT_EQ(g_meshes[i].n, want[i].n);
        EXPECT_EQ(static_cast<int>(g_meshes[i].vertices.size()), want[i].m * want[i].n);
    }
}

}  // namespace surfaces_test
}  // namespace drafter
