// The ellipse, ring and polygon commands through the real command loop on real drawings: polygons by
// centre (inscribed, circumscribed, typed or picked radius) and by edge, with the snap angle and a rotated
// UCS, against their vertices; rings with their diameters in either order and equal; ellipses as the
// ellipse entity and as the fitted polyline; the curve fit of an open polyline; undo of the remembered
// values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/input_session.h"
#include "app/session_loop.h"
#include "commands/draw/ellipse_ring_polygon.h"
#include "database/api/api_curve.h"
#include "database/entity/entity_complex.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/settings_copy.h"
#include "display/display_services.h"
#include "editing/entity_reader.h"
#include "database/tables/header_vars.h"
#include "database/core/api_object.h"
#include "editing/legacy_tables.h"
#include "database/tables/legacy_table.h"
#include "input/input_services.h"
#include "modelling/entities/model_ellipse.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace ellipse_ring_polygon_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

constexpr double kTol = 1e-9;
const double kPi = std::acos(-1.0);

struct SeenVertex {
    double x, y, bulge, startWidth, endWidth, tangent;
    int flags;
};
struct SeenPolyline {
    int flags;
    double elevation;
    double startWidth, endWidth;
    std::vector<SeenVertex> vertices;
    bool ended;
};
struct SeenEllipse {
    Point3 centre;
    Vector3 normal, major;
    double ratio, start, end;
    int colour;
};

std::vector<SeenPolyline> g_polylines;
std::vector<SeenEllipse> g_ellipses;
int g_others = 0;

// The STATUS probe: the polylines and ellipses of the drawing.
int Look(const char*) {
    g_polylines.clear();
    g_ellipses.clear();
    g_others = 0;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodePolyline) {
            g_polylines.push_back({r.PolylineFlags, r.Elevation, r.DefaultStartWidth, r.DefaultEndWidth, {}, false});
        } else if (r.TypeCode == kTypeCodeVertex && !g_polylines.empty()) {
            g_polylines.back().vertices.push_back(
                {r.P2.x, r.P2.y, r.Bulge, r.VertexStartWidth, r.VertexEndWidth, r.TangentDirection, r.VertexFlags});
        } else if (r.TypeCode == kTypeCodeSeqEnd && !g_polylines.empty()) {
            g_polylines.back().ended = true;
        } else if (r.TypeCode == kTypeCodeObjectEntity && r.CurrentObject) {
            auto* e = static_cast<ModelEllipse*>(ObjectImpl(r.CurrentObject));
            SeenEllipse seen{};
            seen.colour = ApiEntityGetColorIndex(static_cast<ApiEntity*>(r.CurrentObject));
            if (e->EllipseGetData(&seen.centre, &seen.normal, &seen.major, &seen.ratio, &seen.start, &seen.end) == 0)
                g_ellipses.push_back(seen);
        } else {
            ++g_others;
        }
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

double g_snapAngle = 0.0;
int g_snapStyle = 0;
int g_isoPlane = 1;
// The SNAP probe: the current viewport's snap angle, style and isometric plane.
int Snap(const char*) {
    LegacyViewSettingsGet()->snapAngle = g_snapAngle;
    LegacyViewSettingsGet()->snapStyle = g_snapStyle;
    LegacyViewSettingsGet()->isometricPair = g_isoPlane;
    if (CurrentViewport) {
        CurrentViewport->snapAngle = g_snapAngle;
        CurrentViewport->snapStyle = static_cast<std::int16_t>(g_snapStyle);
        CurrentViewport->isoPlane = static_cast<std::int16_t>(g_isoPlane);
    }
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

class EllipseRingPolygonTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        ErpSettingsGet() = ErpSettings{};
        g_snapAngle = 0.0;
        g_snapStyle = 0;
        g_isoPlane = 1;
    }
    void TearDown() override {
        ErpSettingsGet() = ErpSettings{};
        HeadlessSession::TearDown();
    }
    // Runs the keys on a new drawing, then the probe → the exit status.
    int Session(const std::string& keys) {
        SessionLoopReset();
        *InputSpaceSettings() = SpaceSettingsRecord{};
        WorldUcsBothSpaces();
        // The remembered values start from their defaults in each drawing made here.
        const std::int16_t asPolyline = ErpSettingsGet().polylineEllipse;
        ErpSettingsGet() = ErpSettings{};
        ErpSettingsGet().polylineEllipse = asPolyline;
        g_polylines.clear();
        g_ellipses.clear();
        Probe(kCmdStatus, &Look);
        Probe(kCmdSnap, &Snap);
        const std::string plan = MakeDrawing("plan" + std::to_string(++runs_));
        return Run(plan, "", "SNAP\n" + keys + "STATUS\n");
    }
    int runs_ = 0;
};

Point3 Polar(double cx, double cy, double angle, double r) {
    return Point3(cx + r * std::cos(angle), cy + r * std::sin(angle), 0);
}

// Polygons against their vertices: even and odd side counts, inscribed, circumscribed and edge, a typed and
// a picked radius, the snap angle and a rotated, moved UCS (vertices are world points: the UCS is turned
// about z only).
TEST_F(EllipseRingPolygonTest, PolygonsHaveTheirVertices) {
    const double d30 = kPi / 6, d45 = kPi / 4, d90 = kPi / 2;
    const struct {
        const char* name;
        const char* keys;
        int sides;
        double cx, cy, radius, start;
    } cases[] = {
        // Even: a flat edge across the start direction (up), so the first vertex is half a step past it.
        {"square inscribed", "POLYGON\n4\n0,0\nI\n5\n", 4, 0, 0, 5, d90 + d45},
        // Odd: a vertex on the start direction.
        {"pentagon inscribed", "POLYGON\n5\n1,2\n\n5\n", 5, 1, 2, 5, d90},
        // Circumscribed: the edges' middles on the circle.
        {"hexagon circumscribed", "POLYGON\n6\n0,0\nC\n5\n", 6, 0, 0, 5 / std::cos(d30), d90 + d30},
        // A picked radius point puts a vertex (inscribed) on it.
        {"picked inscribed", "POLYGON\n3\n0,0\nI\n0,4\n", 3, 0, 0, 4, d90},
        // ... or an edge's middle (circumscribed).
        {"picked circumscribed", "POLYGON\n4\n0,0\nC\n3,0\n", 4, 0, 0, 3 / std::cos(d45), d45},
        // Edge: counter-clockwise from the first end to the second.
        {"edge", "POLYGON\n4\nE\n0,0\n10,0\n", 4, 5, 5, 5 * std::sqrt(2.0), 5 * d45},
        {"edge triangle", "POLYGON\n3\nE\n0,0\n6,0\n", 3, 3, std::sqrt(3.0), 6 / std::sqrt(3.0), kPi + d30},
        // The snap angle turns the start direction.
        {"snap angle", "SNAP\nPOLYGON\n3\n0,0\nI\n2\n", 3, 0, 0, 2, d90 + d30},
        {"snap angle even", "SNAP\nPOLYGON\n4\n0,0\nI\n2\n", 4, 0, 0, 2, d90 + d30 + d45},
        // A UCS turned 30 degrees about z at (5, 5): the start direction is the world's up again.
        {"rotated UCS", "UCS\nO\n5,5\nUCS\nZ\n30\nPOLYGON\n3\n0,0\nI\n2\n", 3, 5, 5, 2, d90},
        {"rotated UCS picked", "UCS\nO\n5,5\nUCS\nZ\n30\nPOLYGON\n3\n0,0\nI\n2,0\n", 3, 5, 5, 2, d30},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        g_snapAngle = std::string(k.keys).rfind("SNAP", 0) == 0 ? d30 : 0.0;
        Session(k.keys);
        ASSERT_EQ(g_polylines.size(), 1u) << Output();
        const SeenPolyline& p = g_polylines[0];
        EXPECT_EQ(p.flags, 1);
        EXPECT_TRUE(p.ended);
        ASSERT_EQ(static_cast<int>(p.vertices.size()), k.sides) << Output();
        for (int i = 0; i < k.sides; ++i) {
            SCOPED_TRACE(i);
            const Point3 e = Polar(k.cx, k.cy, k.start + i * 2 * kPi / k.sides, k.radius);
            EXPECT_NEAR(p.vertices[i].x, e.x, 1e-9);
            EXPECT_NEAR(p.vertices[i].y, e.y, 1e-9);
            EXPECT_EQ(p.vertices[i].bulge, 0.0);
            EXPECT_EQ(p.vertices[i].flags, 0);
        }
        EXPECT_EQ(ErpSettingsGet().polygonDragSides, 0) << "the drag side count goes back to 0";
    }
}

// The side count and the placement choice are remembered (and are the defaults shown); out-of-range counts
// are asked again; a cancel anywhere makes nothing and leaves the drag side count 0.
TEST_F(EllipseRingPolygonTest, PolygonRemembersAndRefuses) {
    Session("POLYGON\n7\n0,0\nC\n1\nPOLYGON\n\n0,0\n\n1\n");
    ASSERT_EQ(g_polylines.size(), 2u) << Output();
    EXPECT_EQ(g_polylines[1].vertices.size(), 7u);
    EXPECT_TRUE(Has(Output(), "Number of sides <7>: ")) << Output();
    EXPECT_TRUE(Has(Output(), "[Inscribed/Circumscribed] <C>: ")) << Output();
    // The empty answer took circumscribed again: the edges' middles lie at 1.
    const double rim = std::hypot(g_polylines[1].vertices[0].x, g_polylines[1].vertices[0].y);
    EXPECT_NEAR(rim, 1 / std::cos(kPi / 7), 1e-9);
    // The drawing's end gave them back to a new drawing's.
    EXPECT_EQ(ErpSettingsGet().polygonSides, 4);
    EXPECT_EQ(ErpSettingsGet().polygonChoice, 0);

    for (const char* keys : {"POLYGON\n2\n1025\n\x03", "POLYGON\n5\n\x03", "POLYGON\n5\n0,0\n\x03",
                             "POLYGON\n5\n0,0\nI\n\x03", "POLYGON\n5\nE\n0,0\n\x03"}) {
        SCOPED_TRACE(keys);
        Session(keys);
        EXPECT_TRUE(g_polylines.empty()) << Output();
        EXPECT_EQ(ErpSettingsGet().polygonDragSides, 0);
    }
    Session("POLYGON\n2\n1025\n3\n0,0\nI\n1\n");
    ASSERT_EQ(g_polylines.size(), 1u) << Output();
    EXPECT_EQ(g_polylines[0].vertices.size(), 3u);
}

// Rings: two half circles of the mean radius with the ring's width; the diameters in either order give the
// same ring, equal ones a ring of width 0; the command repeats until an empty answer.
TEST_F(EllipseRingPolygonTest, RingsHaveTheirWidthAndRadius) {
    const struct {
        const char* name;
        const char* keys;
        double width, radius;
        int count;
    } cases[] = {
        {"inside first", "RING\n1\n3\n0,0\n\n", 1, 1, 1},
        {"swapped", "RING\n3\n1\n0,0\n\n", 1, 1, 1},
        {"equal", "RING\n2\n2\n0,0\n\n", 0, 1, 1},
        {"defaults, three rings", "RING\n\n\n0,0\n5,5\n-5,0\n\n", 0.25, 0.375, 3},
        {"inside zero: a filled disc", "RING\n0\n2\n0,0\n\n", 1, 0.5, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Session(k.keys);
        ASSERT_EQ(static_cast<int>(g_polylines.size()), k.count) << Output();
        const SeenPolyline& p = g_polylines[0];
        EXPECT_EQ(p.flags, 1);
        EXPECT_NEAR(p.startWidth, k.width, kTol);
        EXPECT_NEAR(p.endWidth, k.width, kTol);
        ASSERT_EQ(p.vertices.size(), 2u);
        const double xs[2] = {-k.radius, k.radius};
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(p.vertices[i].x, xs[i], kTol);
            EXPECT_NEAR(p.vertices[i].y, 0, kTol);
            EXPECT_EQ(p.vertices[i].bulge, 1.0);
            EXPECT_NEAR(p.vertices[i].startWidth, k.width, kTol);
            EXPECT_NEAR(p.vertices[i].endWidth, k.width, kTol);
        }
    }
    EXPECT_TRUE(Has(Output(), "Inside diameter of ring <0.5000>: ")) << Output();
}

// Undo takes a ring command back with its remembered diameters; an undone polygon takes its count back.
TEST_F(EllipseRingPolygonTest, UndoTakesTheRememberedValuesBack) {
    Session("RING\n2\n4\n0,0\n\nUNDO\n1\nPOLYGON\n9\n0,0\nI\n1\nUNDO\n1\n");
    EXPECT_TRUE(g_polylines.empty()) << Output();
    EXPECT_EQ(ErpSettingsGet().ringInside, 0.5);
    EXPECT_EQ(ErpSettingsGet().ringOutside, 1.0);
    EXPECT_EQ(ErpSettingsGet().polygonSides, 4);
}

double EllipseResidual(double x, double y, double cx, double cy, double a, double b, double theta) {
    const double dx = x - cx, dy = y - cy;
    const double u = dx * std::cos(theta) + dy * std::sin(theta), v = -dx * std::sin(theta) + dy * std::cos(theta);
    return std::fabs(std::hypot(u / a, v / b) - 1);
}

// The ellipse entity by axis ends, by centre (the other end mirrored), with the axes swapped when the
// other is longer, with a rotation about the major axis, and as an elliptical arc.
TEST_F(EllipseRingPolygonTest, EllipseEntities) {
    const struct {
        const char* name;
        const char* keys;
        Point3 centre;
        Vector3 major;
        double ratio;
        double start, end;
    } cases[] = {
        {"axis ends", "ELLIPSE\n0,0\n10,0\n3\n", {5, 0, 0}, {-5, 0, 0}, 0.6, 0, 2 * kPi},
        {"centre", "ELLIPSE\nC\n5,5\n5,9\n2\n", {5, 5, 0}, {0, 4, 0}, 0.5, 0, 2 * kPi},
        {"other axis longer", "ELLIPSE\nC\n0,0\n2,0\n4\n", {0, 0, 0}, {0, 4, 0}, 0.5, 0, 2 * kPi},
        {"rotation", "ELLIPSE\nC\n0,0\n4,0\nR\n60\n", {0, 0, 0}, {4, 0, 0}, 0.5, 0, 2 * kPi},
        {"arc", "ELLIPSE\nA\nC\n0,0\n4,0\n2\n0\n90\n", {0, 0, 0}, {4, 0, 0}, 0.5, 0, kPi / 2},
        // With isometric snap the arc keyword is the fourth, after Isocircle.
        {"isometric arc", "ELLIPSE\nA\nI\n0,0\n2\n0\n90\n", {0, 0, 0}, {2 * std::sqrt(1.5), 0, 0},
         std::sqrt(1.0 / 3), 0, kPi / 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        g_snapStyle = std::string(k.name).rfind("isometric", 0) == 0 ? 1 : 0;
        Session(k.keys);
        ASSERT_EQ(g_ellipses.size(), 1u) << Output();
        const SeenEllipse& e = g_ellipses[0];
        EXPECT_NEAR(e.centre.x, k.centre.x, 1e-9);
        EXPECT_NEAR(e.centre.y, k.centre.y, 1e-9);
        EXPECT_NEAR(e.major.x, k.major.x, 1e-9);
        EXPECT_NEAR(e.major.y, k.major.y, 1e-9);
        EXPECT_NEAR(e.normal.z, 1, 1e-12);
        EXPECT_NEAR(e.ratio, k.ratio, 1e-9);
        EXPECT_NEAR(e.start, k.start, 1e-9);
        EXPECT_NEAR(e.end, k.end, 1e-9);
        EXPECT_TRUE(g_polylines.empty());
    }
}

// With ellipses as polylines the arc keyword is not offered; the polyline is closed, its eight given
// vertices alternate axis ends (flags 0) and tangent points (flag 2, their tangents set), each followed by a
// fit vertex, and all of them and the arcs' middles lie on the ellipse.
TEST_F(EllipseRingPolygonTest, EllipseAsAFittedPolyline) {
    const struct {
        const char* name;
        const char* keys;
        double cx, cy, a, b, theta;
    } cases[] = {
        {"axis ends", "ELLIPSE\n0,0\n10,0\n3\n", 5, 0, 5, 3, kPi},
        {"centre, turned", "ELLIPSE\nC\n1,1\n4,5\n2\n", 1, 1, 5, 2, std::atan2(4, 3)},
        {"isocircle", "ELLIPSE\nI\n0,0\n2\n", 0, 0, 2 * std::sqrt(1.5), 2 * std::sqrt(0.5), 0},
        {"isocircle diameter", "ELLIPSE\nI\n0,0\nD\n4\n", 0, 0, 2 * std::sqrt(1.5), 2 * std::sqrt(0.5), 0},
        // The left and right isometric planes turn the major axis to 120 and 60 degrees.
        {"isocircle left", "ELLIPSE\nI\n0,0\n2\n", 0, 0, 2 * std::sqrt(1.5), 2 * std::sqrt(0.5), 2 * kPi / 3},
        {"isocircle right", "ELLIPSE\nI\n0,0\n2\n", 0, 0, 2 * std::sqrt(1.5), 2 * std::sqrt(0.5), kPi / 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ErpSettingsGet().polylineEllipse = 1;
        g_snapStyle = std::string(k.name).rfind("isocircle", 0) == 0 ? 1 : 0;
        const std::string name = k.name;
        g_isoPlane = name == "isocircle left" ? 0 : name == "isocircle right" ? 2 : 1;
        Session(k.keys);
        EXPECT_FALSE(Has(Output(), "Arc")) << Output();
        ASSERT_EQ(g_polylines.size(), 1u) << Output();
        const SeenPolyline& p = g_polylines[0];
        EXPECT_EQ(p.flags, 1);
        ASSERT_EQ(p.vertices.size(), 16u);
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            const SeenVertex& v = p.vertices[i];
            const int given = i / 2;
            if (i % 2 == 0) {
                EXPECT_EQ(v.flags, given % 2 == 0 ? 0 : 2);
            } else {
                EXPECT_EQ(v.flags, 0) << "a fit vertex of a plain polyline of arcs";
            }
            if (i % 4 == 0) {
                // The axis ends: P1, the far minor end, P2, the near one.
                const double angle = k.theta + (i / 4) * kPi / 2;
                const double r = (i / 4) % 2 == 0 ? k.a : k.b;
                EXPECT_NEAR(v.x, k.cx + r * std::cos(angle), 1e-9);
                EXPECT_NEAR(v.y, k.cy + r * std::sin(angle), 1e-9);
            }
            EXPECT_LT(EllipseResidual(v.x, v.y, k.cx, k.cy, k.a, k.b, k.theta), 0.02);
            // The arc's middle: from the chord's middle, out by the sagitta.
            const SeenVertex& w = p.vertices[(i + 1) % 16];
            const double chord = std::hypot(w.x - v.x, w.y - v.y);
            const double sagitta = v.bulge * chord / 2;
            const double mx = (v.x + w.x) / 2 + sagitta * (w.y - v.y) / chord;
            const double my = (v.y + w.y) / 2 - sagitta * (w.x - v.x) / chord;
            EXPECT_LT(EllipseResidual(mx, my, k.cx, k.cy, k.a, k.b, k.theta), 0.02);
            EXPECT_GT(v.bulge, 0) << "counter-clockwise arcs";
        }
        ErpSettingsGet().polylineEllipse = 0;
    }
}

// The fit of an open polyline (mode 1): a fit vertex between each pair, tangent arcs through them, the
// header marked curve-fitted; fitting again replaces the earlier fit vertices; a 3-D polyline is left alone.
ObjectId g_fitted = kNullObjectId;
int g_fitMode = 1;
int Fit(const char*) {
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        if (EntityRecord().TypeCode != kTypeCodePolyline) continue;
        PolylineFitCurve(g_fitMode);
        break;
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

TEST_F(EllipseRingPolygonTest, FitOfAnOpenPolyline) {
    Probe(kCmdHatch, &Fit);
    Session("POLYLINE\n0,0\n10,0\n10,10\n\nHATCH\nHATCH\n");
    ASSERT_EQ(g_polylines.size(), 1u) << Output();
    const SeenPolyline& p = g_polylines[0];
    EXPECT_EQ(p.flags, 2);
    ASSERT_EQ(p.vertices.size(), 5u);
    const double xs[] = {0, 10, 10}, ys[] = {0, 0, 10};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p.vertices[2 * i].x, xs[i], kTol);
        EXPECT_NEAR(p.vertices[2 * i].y, ys[i], kTol);
        EXPECT_EQ(p.vertices[2 * i].flags, 0);
    }
    for (int i : {1, 3}) EXPECT_EQ(p.vertices[i].flags, 1);
    EXPECT_EQ(p.vertices[4].bulge, 0.0);
    // Through (0, 0), (10, 0), (10, 10): the circle of centre (5, 5) gives the tangents; every arc of the
    // fit lies on it, turning left.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(std::hypot(p.vertices[i].x - 5, p.vertices[i].y - 5), std::sqrt(50.0), 1e-9);
        EXPECT_GT(p.vertices[i].bulge, 0);
    }

    Session("POLYLINE3D\n0,0,0\n1,0,0\n1,1,0\n\nHATCH\n");
    ASSERT_EQ(g_polylines.size(), 1u) << Output();
    EXPECT_EQ(g_polylines[0].vertices.size(), 3u);
    EXPECT_EQ(g_polylines[0].flags, 8);
}

// A script sets a UCS by origin and rotation, draws a polygon, a ring and an ellipse in it, names the UCS,
// returns to the world system and saves: reopened, the shapes lie at their world places and the named UCS
// holds its frame. The same script ending in UNDO back to its start saves none of them.
std::vector<LegacyTableEntry> g_ucsEntries;
int LookWithUcs(const char* argument) {
    g_ucsEntries.clear();
    LegacyTableHandle* table = LegacyTableHandleOf(kLegacyTableUcs);
    const int count = table ? LegacyTableCount(table) : 0;
    for (int i = 0; i < count; ++i) {
        LegacyTableEntry entry{};
        if (LegacyTableFetch(table, i, &entry) == 0 && !(entry.flags & 0x80)) g_ucsEntries.push_back(entry);
    }
    return Look(argument);
}

TEST_F(EllipseRingPolygonTest, AScriptInAUcsSavesAndReopens) {
    const std::string shapes =
        "UCS\nO\n5,5\nUCS\nZ\n30\nPOLYGON\n5\n0,0\nI\n2\nRING\n1\n2\n4,0\n\nELLIPSE\nC\n0,4\n3,4\n1\n"
        "UCS\nS\ntilted\nUCS\nW\n";
    const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "undone" : "kept");
        SessionLoopReset();
        WorldUcsBothSpaces();
        ErpSettingsGet() = ErpSettings{};
        const std::string plan = MakeDrawing(undo ? "undone" : "kept");
        EXPECT_EQ(0, Run(plan, Script(shapes + (undo ? "UNDO\n7\n" : "") + "END\n"))) << Output();
        SessionLoopReset();
        WorldUcsBothSpaces();
        Probe(kCmdStatus, &LookWithUcs);
        EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
        if (undo) {
            EXPECT_TRUE(g_polylines.empty());
            EXPECT_TRUE(g_ellipses.empty());
            EXPECT_TRUE(g_ucsEntries.empty());
            continue;
        }
        ASSERT_EQ(g_polylines.size(), 2u) << Output();
        // The pentagon about the UCS origin (5, 5): its first vertex straight up in the world.
        ASSERT_EQ(g_polylines[0].vertices.size(), 5u);
        EXPECT_NEAR(g_polylines[0].vertices[0].x, 5, 1e-9);
        EXPECT_NEAR(g_polylines[0].vertices[0].y, 7, 1e-9);
        // The ring about UCS (4, 0), radius 0.75, width 0.5, along the UCS x axis.
        ASSERT_EQ(g_polylines[1].vertices.size(), 2u);
        EXPECT_NEAR(g_polylines[1].vertices[0].x, 5 + 3.25 * c, 1e-9);
        EXPECT_NEAR(g_polylines[1].vertices[0].y, 5 + 3.25 * s, 1e-9);
        EXPECT_NEAR(g_polylines[1].vertices[1].x, 5 + 4.75 * c, 1e-9);
        EXPECT_NEAR(g_polylines[1].vertices[1].y, 5 + 4.75 * s, 1e-9);
        EXPECT_NEAR(g_polylines[1].startWidth, 0.5, 1e-9);
        // The ellipse about UCS (0, 4), its major axis the UCS x axis 3 long, ratio 1/3.
        ASSERT_EQ(g_ellipses.size(), 1u);
        EXPECT_NEAR(g_ellipses[0].centre.x, 5 - 4 * s, 1e-9);
        EXPECT_NEAR(g_ellipses[0].centre.y, 5 + 4 * c, 1e-9);
        EXPECT_NEAR(g_ellipses[0].major.x, 3 * c, 1e-9);
        EXPECT_NEAR(g_ellipses[0].major.y, 3 * s, 1e-9);
        EXPECT_NEAR(g_ellipses[0].ratio, 1.0 / 3, 1e-9);
        ASSERT_EQ(g_ucsEntries.size(), 1u);
        EXPECT_STREQ(g_ucsEntries[0].name, "TILTED");
        const double frame[9] = {5, 5, 0, c, s, 0, -s, c, 0};
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(g_ucsEntries[0].ucsAxes[i], frame[i], 1e-9) << i;
    }
}

// The ellipse entity takes the drawing's current colour, as the polylines of the other commands do.
TEST_F(EllipseRingPolygonTest, TheEllipseTakesTheCurrentColour) {
    SessionLoopReset();
    WorldUcsBothSpaces();
    Probe(kCmdStatus, &Look);
    const std::string plan = MakeDrawing("red", [] { HeaderLegacyHooksGet().copy->values[kHeaderPosColor] = 1; });
    Run(plan, "", "ELLIPSE\n0,0\n4,0\n1\nSTATUS\n");
    ASSERT_EQ(g_ellipses.size(), 1u) << Output();
    EXPECT_EQ(g_ellipses[0].colour, 1);
}

}  // namespace ellipse_ring_polygon_test
}  // namespace drafter
