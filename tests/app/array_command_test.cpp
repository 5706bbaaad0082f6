// ARRAY through the real command loop on real drawings: a circle and a polyline with an arc segment
// arrayed 3 x 4 and then one copy polar, saved and reopened, every copy in place with its vertices; UNDO
// takes each array back whole; the unit cell and the snap rotation; the count and angle rules of the
// polar forms as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/modify/array_command.h"
#include "display/display_services.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/settings_copy.h"
#include "foundation/unit_format.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace array_command_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

constexpr double kTol = 1e-9;
const double kPi = std::acos(-1.0);

struct SeenVertex {
    double x, y, bulge;
};
struct SeenPolyline {
    std::vector<SeenVertex> vertices;
    bool ended = false;
};

std::vector<Point3> g_circles;
std::vector<SeenPolyline> g_polylines;
std::vector<std::pair<Point3, Point3>> g_lines;

// The STATUS probe: the circles, polylines and lines of the drawing.
int Look(const char*) {
    g_circles.clear();
    g_polylines.clear();
    g_lines.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeCircle) {
            g_circles.push_back(r.Center);
        } else if (r.TypeCode == kTypeCodeLine) {
            g_lines.push_back({r.P1, r.P2});
        } else if (r.TypeCode == kTypeCodePolyline) {
            g_polylines.push_back({});
        } else if (r.TypeCode == kTypeCodeVertex && !g_polylines.empty()) {
            g_polylines.back().vertices.push_back({r.P2.x, r.P2.y, r.Bulge});
        } else if (r.TypeCode == kTypeCodeSeqEnd && !g_polylines.empty()) {
            g_polylines.back().ended = true;
        }
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

double g_snapAngle = 0.0;
// The SNAP probe: the current viewport's snap angle.
int Snap(const char*) {
    LegacyViewSettingsGet()->snapAngle = g_snapAngle;
    if (CurrentViewport) CurrentViewport->snapAngle = g_snapAngle;
    return kCommandDone;
}

// The world system in both spaces: the settings the drawing about to be made takes over (another test may
// have left a UCS behind).
inline void WorldUcsBothSpaces() {
    for (int w = 0; w < 2; ++w) {
        LegacySpaceSettings* l = LegacySpaceSettingsOf(w);
        l->origin = Point3(0, 0, 0);
        l->axes[0] = Vector3(1, 0, 0);
        l->axes[1] = Vector3(0, 1, 0);
        l->ucsIndex = -1;
    }
    DisplayUcsMatricesUpdate();
}

bool HasPoint(const std::vector<Point3>& points, double x, double y) {
    return std::any_of(points.begin(), points.end(), [&](const Point3& p) {
        return std::fabs(p.x - x) < 1e-6 && std::fabs(p.y - y) < 1e-6;
    });
}

// The polyline whose first vertex is at (x, y), or null.
const SeenPolyline* PolylineAt(double x, double y) {
    for (const SeenPolyline& p : g_polylines)
        if (!p.vertices.empty() && std::fabs(p.vertices[0].x - x) < 1e-6 &&
            std::fabs(p.vertices[0].y - y) < 1e-6)
            return &p;
    return nullptr;
}

std::string Seen() {
    std::string text;
    for (const SeenPolyline& p : g_polylines)
        if (!p.vertices.empty())
            text += " (" + std::to_string(p.vertices[0].x) + ", " + std::to_string(p.vertices[0].y) + ")";
    return text;
}

class ArrayCommandTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        ArraySettingsGet() = ArraySettings{};
        g_snapAngle = 0.0;
    }
    // Runs the script on a fresh drawing, saves it and reads it back through the probe.
    void RunAndReopen(const std::string& name, const std::string& script) {
        WorldUcsBothSpaces();
        const std::string plan = MakeDrawing(name);
        ASSERT_EQ(0, Run(plan, Script(script + "END\n"))) << Output();
        firstOutput_ = Output();
        SessionLoopReset();
        Probe(kCmdStatus, &Look);
        ASSERT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    }
    std::string firstOutput_;
};

// The circle and the polyline (a straight segment, then a half-circle arc) of the end-to-end scripts.
const std::string kShapes = "CIRCLE\n1,1\n0.5\nPOLYLINE\n0,0\n2,0\nA\n2,2\n\n";

TEST_F(ArrayCommandTest, RectangularThenPolarSavesAndReopensEveryCopyWithItsVertices) {
    // 3 rows 3 apart, 4 columns 5 apart; then the last copy (the polyline of the far cell, at (15, 6))
    // six times about (10, 10) over a full turn, rotated.
    RunAndReopen("grid", kShapes + "ARRAY\nALL\n\nR\n3\n4\n3\n5\nARRAY\nL\n\nP\n10,10\n6\n360\nY\n");
    ASSERT_EQ(g_circles.size(), 12u) << Output();
    ASSERT_EQ(g_polylines.size(), 12u + 5u) << Output();
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE(testing::Message() << "column " << i << " row " << j);
            EXPECT_TRUE(HasPoint(g_circles, 1 + 5 * i, 1 + 3 * j));
            const SeenPolyline* p = PolylineAt(5 * i, 3 * j);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->vertices.size(), 3u);
            EXPECT_TRUE(p->ended);
            EXPECT_NEAR(p->vertices[1].x, 5 * i + 2, kTol);
            EXPECT_NEAR(p->vertices[1].y, 3 * j, kTol);
            EXPECT_NEAR(p->vertices[1].bulge, 1.0, kTol);
            EXPECT_NEAR(p->vertices[2].x, 5 * i + 2, kTol);
            EXPECT_NEAR(p->vertices[2].y, 3 * j + 2, kTol);
        }
    }
    // The polar copies: the source's vertices turned by k x 60 degrees about (10, 10), the arc kept.
    const Point3 source[3] = {{15, 6, 0}, {17, 6, 0}, {17, 8, 0}};
    for (int k = 1; k < 6; ++k) {
        SCOPED_TRACE(testing::Message() << "item " << k);
        const double a = k * kPi / 3, c = std::cos(a), s = std::sin(a);
        auto turned = [&](const Point3& p) {
            return Point3{10 + (p.x - 10) * c - (p.y - 10) * s, 10 + (p.x - 10) * s + (p.y - 10) * c, 0};
        };
        const Point3 first = turned(source[0]);
        const SeenPolyline* p = PolylineAt(first.x, first.y);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->vertices.size(), 3u);
        for (int v = 1; v < 3; ++v) {
            const Point3 want = turned(source[v]);
            EXPECT_NEAR(p->vertices[v].x, want.x, 1e-6);
            EXPECT_NEAR(p->vertices[v].y, want.y, 1e-6);
        }
        EXPECT_NEAR(p->vertices[1].bulge, 1.0, kTol);
    }
}

TEST_F(ArrayCommandTest, UndoTakesEachArrayBackWhole) {
    const std::string arrays = kShapes + "ARRAY\nALL\n\nR\n3\n4\n3\n5\nARRAY\nL\n\nP\n10,10\n6\n360\nY\n";
    struct Case {
        const char* undo;
        size_t circles, polylines;
    };
    const Case cases[] = {{"UNDO\n1\n", 12, 12}, {"UNDO\n2\n", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.undo);
        SessionLoopReset();
        RunAndReopen(c.circles == 1 ? "undo2" : "undo1", arrays + c.undo);
        EXPECT_EQ(g_circles.size(), c.circles) << Output();
        EXPECT_EQ(g_polylines.size(), c.polylines) << Output();
    }
}

TEST_F(ArrayCommandTest, UnitCellAndSnapRotationSpaceTheGrid) {
    struct Case {
        double snapDegrees;
        const char* answers;  // after the rows and columns
        double columnStep, rowStep;
    };
    // A unit cell of 2 x 3 spaces columns 2 apart and rows 3 apart; one distance spaces the rows, then the
    // columns are asked; with a snap rotation of 30 degrees the rows and columns follow the rotated axes.
    // (The corners of a cell are measured along the snap axes, so a cell picked in the rotated grid is its
    // own size there.)
    const Case cases[] = {{0, "0,0\n2,3\n", 2, 3}, {0, "4\n6\n", 6, 4}, {30, "4\n5\n", 5, 4}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.snapDegrees << " " << c.answers);
        SessionLoopReset();
        g_snapAngle = c.snapDegrees * kPi / 180;
        Probe(kCmdSnap, &Snap);
        RunAndReopen("cell" + std::to_string(run++),
                     std::string("SNAP\nPOLYLINE\n0,0\n1,0\n\nARRAY\nL\n\nR\n2\n2\n") + c.answers);
        ASSERT_EQ(g_polylines.size(), 4u) << Output();
        const double a = g_snapAngle;
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                const double x = i * c.columnStep * std::cos(a) - j * c.rowStep * std::sin(a);
                const double y = i * c.columnStep * std::sin(a) + j * c.rowStep * std::cos(a);
                const SeenPolyline* p = PolylineAt(x, y);
                ASSERT_NE(p, nullptr) << "cell " << i << ", " << j << " at " << x << ", " << y << Seen();
                ASSERT_EQ(p->vertices.size(), 2u);
                EXPECT_NEAR(p->vertices[1].x, x + 1, 1e-6);
                EXPECT_NEAR(p->vertices[1].y, y, 1e-6);
            }
        }
    }
}

TEST_F(ArrayCommandTest, OneRowAndOneColumnCopiesNothing) {
    RunAndReopen("single", "POLYLINE\n0,0\n1,0\n\nARRAY\nL\n\nR\n\n\n");
    EXPECT_EQ(g_polylines.size(), 1u);
    EXPECT_NE(firstOutput_.find("nothing to copy"), std::string::npos) << firstOutput_;
}

TEST_F(ArrayCommandTest, PolarWithoutRotationMovesTheReferencePoint) {
    // Option 2: 90 degrees between items, 4 items; the line is moved, not turned.
    RunAndReopen("unrotated", "POLYLINE\n2,0\n3,0\n\nARRAY\nL\n\nA\n0,0\n90\n4\n\n");
    ASSERT_EQ(g_polylines.size(), 4u) << Output();
    const double starts[4][2] = {{2, 0}, {0, 2}, {-2, 0}, {0, -2}};
    for (const auto& s : starts) {
        const SeenPolyline* p = PolylineAt(s[0], s[1]);
        ASSERT_NE(p, nullptr) << s[0] << ", " << s[1];
        ASSERT_EQ(p->vertices.size(), 2u);
        EXPECT_NEAR(p->vertices[1].x, s[0] + 1, 1e-6);
        EXPECT_NEAR(p->vertices[1].y, s[1], 1e-6);
    }
}

TEST_F(ArrayCommandTest, AnEmptyItemCountIsWorkedOutFromTheFillAndTheStep) {
    // 180 degrees filled 45 apart: 5 items, turned (the default of this option).
    RunAndReopen("worked", "POLYLINE\n2,0\n3,0\n\nARRAY\nL\n\nP\n0,0\n\n180\n45\n\n");
    ASSERT_EQ(g_polylines.size(), 5u) << firstOutput_;
    for (int k = 0; k < 5; ++k) {
        const double a = k * kPi / 4;
        const SeenPolyline* p = PolylineAt(2 * std::cos(a), 2 * std::sin(a));
        ASSERT_NE(p, nullptr) << k << Seen();
        EXPECT_NEAR(p->vertices[1].x, 3 * std::cos(a), 1e-6);
        EXPECT_NEAR(p->vertices[1].y, 3 * std::sin(a), 1e-6);
    }
}

// ---- The polar rules -------------------------------------------------------------------------------------

TEST(ArrayPolarRules, CountsAndAnglesBetweenItems) {
    const double degree = kPi / 180;
    struct FillCase {
        int count;
        double fillDegrees, stepDegrees;
    };
    // 6 items over a full turn are 60 apart; over 180 degrees 36 (the ends both hold an item).
    const FillCase fills[] = {{6, 360, 60}, {6, 180, 36}, {6, -180, -36}, {1, 90, 90}, {4, 90, 30}};
    for (const FillCase& c : fills)
        EXPECT_NEAR(ArrayStepForFill(c.count, c.fillDegrees * degree), c.stepDegrees * degree, 1e-12)
            << c.count << " over " << c.fillDegrees;

    struct CountCase {
        int typed;
        double stepDegrees;
        int count;
    };
    // 0 and below -360 fill a full turn; -k fills k degrees, one more item unless k is 360.
    const CountCase counts[] = {{5, 10, 5},    {0, 60, 6},    {-400, 60, 6}, {-360, 60, 6},
                                {-180, 30, 7}, {-90, -30, 4}, {-100, 30, 4}, {-20, 30, 2}};
    for (const CountCase& c : counts)
        EXPECT_EQ(ArrayPolarCount(c.typed, c.stepDegrees * degree), c.count)
            << c.typed << " by " << c.stepDegrees;

    struct WorkedCase {
        double fillDegrees, stepDegrees;
        int count;
    };
    // An empty count: the fill by the step, plus one unless a full turn.
    const WorkedCase worked[] = {{360, 45, 8}, {180, 45, 5}, {-90, -30, 4}, {100, 30, 4}};
    for (const WorkedCase& c : worked)
        EXPECT_EQ(ArrayCountForFill(c.fillDegrees * degree, c.stepDegrees * degree), c.count)
            << c.fillDegrees << " by " << c.stepDegrees;
}

TEST(ArrayPolarRules, AnglesFollowTheDrawingsDirection) {
    const std::int16_t saved = DrawingUnits().angle_direction;
    DrawingUnits().angle_direction = 0;
    EXPECT_DOUBLE_EQ(ArrayAngleNormalise(0.5), 0.5);
    DrawingUnits().angle_direction = 1;
    EXPECT_DOUBLE_EQ(ArrayAngleNormalise(0.5), -0.5);
    DrawingUnits().angle_direction = saved;
}

}  // namespace array_command_test
}  // namespace drafter
