// The polyline spline fit, mesh smoothing, POLYEDIT, STRETCH, ORTHO and the step constraints, through the
// real command loop on real drawings, saved and reopened and read back through a probe.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/display/grid_services.h"
#include "commands/modify/extend_polyline.h"
#include "commands/modify/mesh_smooth.h"
#include "commands/modify/polyline_edit.h"
#include "commands/modify/spline_fit.h"
#include "commands/modify/stretch_command.h"
#include "database/tables/header_vars.h"
#include "display/display_services.h"
#include "display/grid.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/entity_append.h"
#include "input/drag_input.h"
#include "input/object_select.h"
#include "input/pointer_request.h"
#include "editing/settings_copy.h"
#include "geometry/view_services.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace polyline_edit_test {

// The initializer runs before main, so the program environment is registered before the tests
// start. GoogleTest takes ownership of the object, so nothing here may delete it; the pointer
// exists so that the call has a place to run at namespace scope.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// Default tolerance of Near, applied to each coordinate on its own as an absolute difference in
// drawing units.
constexpr double kTol = 1e-6;

// A copy of one vertex record. The tests look at it after the session that read it has ended, so
// it holds values and no reference into the entity record.
struct SeenVertex {
    Point3 p;
    double bulge, startWidth, endWidth;
    std::int16_t flags;
};
// A polyline header with its vertices in the order the reader gave them. The tests index into that
// order, so it must not be sorted or filtered here.
struct SeenPolyline {
    ObjectId id;
    std::int16_t flags, kind, smoothM, smoothN;
    std::vector<SeenVertex> vertices;
    // Picks the vertices that have at least one of the given bits set and keeps their order. A
    // mask of two bits would pick vertices with either one, not just those with both.
    std::vector<SeenVertex> With(std::int16_t flag) const {
        std::vector<SeenVertex> out;
        for (const SeenVertex& v : vertices)
            if (v.flags & flag) out.push_back(v);
        return out;
    }
};
// What one walk over the drawing found, sorted by entity kind. Kinds that have no list here are
// passed over by Read.
struct Seen {
    std::vector<std::pair<Point3, Point3>> lines;
    std::vector<SeenPolyline> polylines;
    struct Arc {
        Point3 centre;
        double radius, start, end;
    };
    std::vector<Arc> arcs;
    // The pair holds P5 and then P6. For the dimension drawn in the stretch test these are the two
    // measured points, 20,-5 and 30,-5 before the stretch.
    std::vector<std::pair<Point3, Point3>> dimensionOrigins;
    int ortho = 0;
};
// Shared between the probes that fill it and the tests that check it. Each Read starts it afresh,
// so after RunAndReopen it holds the reopened drawing and no longer what the ID probe saw in the
// first session.
Seen g_seen;

// Walks the drawing once from the start and copies what the tests need. It depends on the reader
// giving a polyline header before its vertices, because a vertex record is added to the polyline
// seen last.
void Read() {
    g_seen = Seen{};
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeLine) g_seen.lines.push_back({r.P1, r.P2});
        if (r.TypeCode == kTypeCodeArc) g_seen.arcs.push_back({r.Center, r.Radius, r.StartAngle, r.EndAngle});
        if (r.TypeCode == kTypeCodeDimension) g_seen.dimensionOrigins.push_back({r.P5, r.P6});
        if (r.TypeCode == kTypeCodePolyline)
            g_seen.polylines.push_back(
                {CurrentEntityId(), r.PolylineFlags, r.CurveKind, r.SmoothCountM, r.SmoothCountN, {}});
        // The empty check comes first because back() on an empty vector is undefined; a vertex
        // read before any polyline header is dropped.
        if (r.TypeCode == kTypeCodeVertex && !g_seen.polylines.empty())
            g_seen.polylines.back().vertices.push_back(
                {r.P2, r.Bulge, r.VertexStartWidth, r.VertexEndWidth, r.VertexFlags});
    }
    IgnoreResult(CurrentObjectRelease());
    // The copy hook can be null, and ortho then keeps the 0 that the reset gave it.
    if (const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy) g_seen.ortho = copy->values[kHeaderPosOrthogonal];
}

// Probe for the reading session, run when the script says STATUS. It changes nothing in the
// drawing and leaves its result in g_seen.
int Look(const char*) {
    Read();
    return kCommandDone;
}

// What the ID probe does to the last polyline of the drawing (its header loaded).
std::function<void(ObjectId)> g_onLastPolyline;
// Probe for the editing session, run when the script says ID. Read has already released the
// current object when the callback gets the id, so a callback that needs the polyline's record
// loads it by that id, as the mesh tests do. With no polyline or no callback the probe does
// nothing more, and the release afterwards drops whatever the callback left loaded.
int OnLastPolyline(const char*) {
    Read();
    if (!g_seen.polylines.empty() && g_onLastPolyline) g_onLastPolyline(g_seen.polylines.back().id);
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

// Compares axis by axis with a strict limit. A NaN coordinate makes the result false, so
// EXPECT_TRUE on it also catches values that are not numbers, while EXPECT_FALSE would let them
// through.
bool Near(const Point3& a, const Point3& b, double tol = kTol) {
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol && std::fabs(a.z - b.z) < tol;
}
std::string Str(const Point3& p) {
    return std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
}

// Reference curve for the spline and mesh checks, summed directly from the Bernstein weights so
// that it shares no code with the span matrices. Four points at t = 0.5 get the weights 1/8, 3/8,
// 3/8 and 1/8. At t = 0 and t = 1 it gives the first and last point, since pow(0, 0) is 1.
Point3 Bezier(const std::vector<Point3>& p, double t) {
    const int n = static_cast<int>(p.size()) - 1;
    Point3 s(0, 0, 0);
    for (int i = 0; i <= n; ++i) {
        double b = 1;
        // Builds the binomial coefficient n over i step by step. For n = 3 and i = 2 the value
        // goes 1, then 1 * 2 / 1 = 2, then 2 * 3 / 2 = 3.
        for (int k = 1; k <= i; ++k) b = b * (n - i + k) / k;
        b *= std::pow(t, i) * std::pow(1 - t, n - i);
        s = Point3(s.x + b * p[i].x, s.y + b * p[i].y, s.z + b * p[i].z);
    }
    return s;
}

// Sets origin and axes of both spaces to the world system, so that the coordinates typed in a
// script are the ones read back from the drawing.
void WorldUcsBothSpaces() {
    for (int w = 0; w < 2; ++w) {
        LegacySpaceSettings* l = LegacySpaceSettingsOf(w);
        l->origin = Point3(0, 0, 0);
        l->axes[0] = Vector3(1, 0, 0);
        l->axes[1] = Vector3(0, 1, 0);
        l->ucsIndex = -1;
    }
    // Must follow the loop: the display matrices are brought up to date from the settings just
    // written.
    DisplayUcsMatricesUpdate();
}

// Fixture for the tests that go through the command loop. A test hands RunAndReopen a script and,
// when it needs to call code directly, sets g_onLastPolyline and puts ID in the script. The
// editing session runs first, a second session reads the saved drawing into g_seen, and the checks
// are made on that.
class PolylineEditTest : public HeadlessSession {
protected:
    // Runs the script on a fresh drawing, saves it and reads the reopened drawing.
    void RunAndReopen(const std::string& name, const std::string& script, int expected = 0) {
        // Both sessions run in one process, so the loop state is reset before each of them.
        SessionLoopReset();
        WorldUcsBothSpaces();
        const std::string plan = MakeDrawing(name);
        Probe(kCmdId, &OnLastPolyline);
        // An ASSERT in this helper returns from the helper only and the calling test goes on. That
        // is why the tests assert the number of entities before they index into g_seen.
        ASSERT_EQ(expected, Run(plan, Script(script + "END\n"))) << Output();
        // Kept before the second session runs, because the messages the tests look for belong to
        // the editing session.
        firstOutput_ = Output();
        SessionLoopReset();
        Probe(kCmdStatus, &Look);
        ASSERT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    }
    std::string firstOutput_;
};

// ---- Span matrices ---------------------------------------------------------------------------------------

TEST(SplineSpanMatrices, EveryMatrixIsAPartitionOfUnityAndTheChoiceFollowsTheSpanCount) {
    for (int order : {3, 4}) {
        const int count = order == 4 ? kCubicSpanMatrices : kQuadraticSpanMatrices;
        for (int k = 0; k < count; ++k) {
            const SpanMatrix& m = SplineSpanMatrices(order)[k];
            for (int j = 0; j < 4; ++j) {
                double sum = 0;
                for (int i = 0; i < order; ++i) sum += m.m[i][j];
                // Row i belongs to control point i and column j to the power j of t. The weights
                // add up to 1 for every t when the constant column sums to the divisor and the
                // other columns sum to 0. The quadratic Bezier rows (1, -2, 1), (0, 2, -2), (0, 0,
                // 1) show it: their columns sum to 1, 0 and 0. Without this, shifting all control
                // points would not shift the curve by the same amount.
                EXPECT_NEAR(sum / m.divisor, j == 0 ? 1.0 : 0.0, 1e-12) << order << " " << k << " " << j;
            }
        }
    }
    // The matrix sequence of an open curve of N spans.
    const struct {
        // Short curves have matrices of their own, because the spans near the two ends overlap.
        // From five cubic spans on, the sequence is 10, 11, then 12 for the middle spans, then 13,
        // 14; seven spans therefore use 12 three times. Quadratic curves settle into 3, 4, 5 from
        // three spans on, with 4 repeated.
        int order, spans;
        std::vector<int> indexes;
    } cases[] = {
        {4, 1, {0}},
        {4, 3, {3, 4, 5}},
        {4, 4, {6, 7, 8, 9}},
        {4, 5, {10, 11, 12, 13, 14}},
        {4, 7, {10, 11, 12, 12, 12, 13, 14}},
        {3, 2, {1, 2}},
        {3, 3, {3, 4, 5}},
        {3, 5, {3, 4, 4, 4, 5}},
    };
    for (const auto& c : cases) {
        std::vector<int> got;
        int index = SplineFirstMatrix(c.order, c.spans);
        for (int s = 1; s <= c.spans; ++s) {
            got.push_back(index);
            // The next index depends on the number s of the span just done, counted from 1, and on
            // its matrix. The call after the last span is made too, and its result is not used.
            index = SplineNextMatrix(c.order, c.spans, s, index);
        }
        EXPECT_EQ(got, c.indexes) << c.order << " x " << c.spans;
    }
}

TEST(SplineSpanMatrices, SpansJoinAndTheOneSpanCurveIsBezier) {
    const Point3 p[6] = {{0, 0, 0}, {2, 5, 1}, {6, 6, 0}, {9, 1, 2}, {12, 4, 0}, {15, 0, 0}};
    // One span: the Bezier curve of the order's points.
    for (int order : {3, 4}) {
        // Index 0 is the one-span matrix for both orders, and the order also says how many of the
        // points take part: the first three or the first four.
        const SpanMatrix& m = SplineSpanMatrices(order)[0];
        const std::vector<Point3> control(p, p + order);
        for (double t : {0.0, 0.3, 0.5, 1.0})
            EXPECT_TRUE(Near(SplineSpanPoint(m, order, p, t), Bezier(control, t))) << order << " " << t;
    }
    // Three open cubic spans over 6 points: ends on the end points, each span starting where the last ended.
    int index = SplineFirstMatrix(4, 3);
    Point3 previousEnd;
    // Six points give 6 - 4 + 1 = 3 cubic spans. Span s reads the four points from p[s - 1], so
    // the last one uses p[2] to p[5] and neighbouring spans share three points.
    for (int s = 1; s <= 3; ++s) {
        const SpanMatrix& m = SplineSpanMatrices(4)[index];
        const Point3 start = SplineSpanPoint(m, 4, p + s - 1, 0.0), end = SplineSpanPoint(m, 4, p + s - 1, 1.0);
        if (s == 1) {
            EXPECT_TRUE(Near(start, p[0]));
        }
        if (s > 1) {
            EXPECT_TRUE(Near(start, previousEnd)) << s;
        }
        if (s == 3) {
            EXPECT_TRUE(Near(end, p[5]));
        }
        previousEnd = end;
        index = SplineNextMatrix(4, 3, s, index);
    }
    // The uniform span starts at (P0 + 4 P1 + P2) / 6.
    const Point3 u = SplineSpanPoint(SplineSpanMatrices(4)[SplineUniformMatrix(4)], 4, p, 0.0);
    // With the points above this is (14/6, 26/6, 4/6): for x, 0 + 4 * 2 + 6 = 14. The uniform
    // start lies off the control points, unlike the start of an open curve.
    EXPECT_TRUE(Near(u, Point3((p[0].x + 4 * p[1].x + p[2].x) / 6, (p[0].y + 4 * p[1].y + p[2].y) / 6,
                               (p[0].z + 4 * p[1].z + p[2].z) / 6)));
}

// ---- Spline fit ------------------------------------------------------------------------------------------

TEST_F(PolylineEditTest, SplineFitSamplesTheSpansAfterTheFirstFrameVertex) {
    // The same points as typed in the scripts below. The checks capture them by reference and use
    // them as control points of the reference curve.
    const std::vector<Point3> three{{0, 0, 0}, {10, 10, 0}, {20, 0, 0}};
    const std::vector<Point3> four{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
    struct Case {
        const char* what;
        const char* polyline;
        // Kind 5 is the quadratic fit and 6 the cubic one. The case with -4 segments expects as
        // many samples as 4 would give, so the sign must not change the count.
        int kind, segments;
        // An open curve has spans times segments plus one samples, so five vertices in a cubic fit
        // make 2 spans and 2 * 4 + 1 = 9. A closed curve has one span per vertex and no extra end
        // sample: 4 * 4 = 16.
        std::size_t samples;
        std::function<void(const std::vector<SeenVertex>&)> check;
    } const cases[] = {
        {"open cubic of 3: P0, P1, P1, P2", "POLYLINE\n0,0\n10,10\n20,0\n\n", 6, 4, 5,
         [&](const std::vector<SeenVertex>& s) {
             // Three vertices are one short of a cubic span, so the middle one counts twice. At j
             // = 2 the height is (3 * 10 + 3 * 10) / 8 = 7.5, which tells this curve from the
             // quadratic one over the same points.
             for (int j = 0; j < 5; ++j)
                 EXPECT_TRUE(Near(s[j].p, Bezier({three[0], three[1], three[1], three[2]}, j / 4.0))) << j;
         }},
        {"open cubic of 4: the Bezier curve", "POLYLINE\n0,0\n0,10\n10,10\n10,0\n\n", 6, -4, 5,
         [&](const std::vector<SeenVertex>& s) {
             for (int j = 0; j < 5; ++j) EXPECT_TRUE(Near(s[j].p, Bezier(four, j / 4.0))) << j;
         }},
        {"open cubic of 5: two spans", "POLYLINE\n0,0\n0,10\n10,10\n10,0\n20,0\n\n", 6, 4, 9,
         [&](const std::vector<SeenVertex>& s) {
             EXPECT_TRUE(Near(s.front().p, {0, 0, 0}));
             EXPECT_TRUE(Near(s.back().p, {20, 0, 0}));
         }},
        {"closed cubic: n x S, off the vertices", "POLYLINE\n0,0\n0,10\n10,10\n10,0\nC\n", 6, 4, 16,
         [&](const std::vector<SeenVertex>& s) {
             // The closed curve starts on a uniform span, at (P0 + 4 P1 + P2) / 6, here (10/6,
             // 50/6).
             EXPECT_TRUE(Near(s.front().p, {(0 + 0 + 10) / 6.0, (0 + 40 + 10) / 6.0, 0})) << Str(s.front().p);
             for (const SeenVertex& v : s)
                 for (const Point3& f : four) EXPECT_FALSE(Near(v.p, f));
         }},
        {"open quadratic of 3: the quadratic Bezier curve", "POLYLINE\n0,0\n10,10\n20,0\n\n", 5, 4, 5,
         [&](const std::vector<SeenVertex>& s) {
             // At j = 2 the height is 2 * 0.25 * 10 = 5, against 7.5 for the cubic fit of the same
             // vertices.
             for (int j = 0; j < 5; ++j) EXPECT_TRUE(Near(s[j].p, Bezier(three, j / 4.0))) << j;
         }},
        {"vertical 3-D: flags 40, widths 0, finite", "POLYLINE3D\n5,5,0\n5,5,5\n5,5,10\n\n", 6, 4, 5,
         [&](const std::vector<SeenVertex>& s) {
             // The three vertices lie above one another, so the plan length is 0. Sharing out the
             // widths by plan length would divide by zero, so the widths must come out as 0 and z
             // as a finite number.
             for (const SeenVertex& v : s) {
                 EXPECT_EQ(v.flags, 40);
                 EXPECT_EQ(v.startWidth, 0.0);
                 EXPECT_EQ(v.endWidth, 0.0);
                 EXPECT_TRUE(std::isfinite(v.p.z));
             }
             EXPECT_TRUE(Near(s.back().p, {5, 5, 10}));
         }},
        {"taper by plan length", "POLYLINE\n0,0\nW\n0\n2\n10,0\n20,0\n\n", 6, 4, 5,
         [&](const std::vector<SeenVertex>& s) {
             // End widths go by the plan length up to the next sample (the last two both end at 2).
             EXPECT_EQ(s.front().startWidth, 0.0);
             for (std::size_t j = 0; j < s.size(); ++j) {
                 // The curve runs along the x axis, so x is the plan length from the start. Sample
                 // 1 is at t = 0.25 over 0, 10, 10, 20, which gives x = 5.9375 and an end width of
                 // 2 * 5.9375 / 20 = 0.59375 for sample 0. The min keeps the last sample on its
                 // own position, as it has no successor.
                 const double along = s[std::min(j + 1, s.size() - 1)].p.x;
                 EXPECT_NEAR(s[j].endWidth, 2.0 * along / 20.0, 1e-9) << j;
                 if (j > 0) {
                     // Compared exactly: a sample starts with the very width the one before it
                     // ended with, so the outline has no step.
                     EXPECT_EQ(s[j].startWidth, s[j - 1].endWidth);
                 }
             }
             EXPECT_EQ(s.back().endWidth, 2.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs inside the editing session, where the drawing is open, so the settings are made
        // there and not before the run. The lambda returns void, which ASSERT needs.
        g_onLastPolyline = [&](ObjectId id) {
            SplineSettingSet(kHeaderPosSplineKind, c.kind);
            SplineSegmentsSettingSet(static_cast<std::int16_t>(c.segments));
            ASSERT_EQ(0, PolylineSplineFit(id));
        };
        // c refers to an element of cases and is not a copy, so the pointer difference is the case
        // number and each case gets its own drawing: fit0, fit1 and so on.
        RunAndReopen(std::string("fit") + std::to_string(&c - cases), std::string(c.polyline) + "ID\n");
        // The callback refers to the loop variable c, so it is cleared before c goes out of scope.
        g_onLastPolyline = nullptr;
        ASSERT_EQ(g_seen.polylines.size(), 1u) << firstOutput_;
        const SeenPolyline& p = g_seen.polylines[0];
        // Looks at two bits together: 0x04 must be set and 0x02 must be clear.
        EXPECT_EQ(p.flags & 0x06, 0x04);
        EXPECT_EQ(p.kind, c.kind);
        const std::vector<SeenVertex> spline = p.With(kSplineVertexSpline);
        ASSERT_EQ(spline.size(), c.samples) << firstOutput_;
        // The order: the first frame vertex, the spline vertices, the other frame vertices.
        ASSERT_GT(p.vertices.size(), spline.size());
        EXPECT_TRUE(p.vertices[0].flags & kSplineVertexFrame);
        // Shifted by one because vertex 0 is a frame vertex. The open cubic of three vertices is
        // stored as frame 0, spline 1 to 5, frame 6 and 7.
        for (std::size_t j = 0; j < spline.size(); ++j) EXPECT_TRUE(p.vertices[j + 1].flags & kSplineVertexSpline);
        for (std::size_t j = spline.size() + 1; j < p.vertices.size(); ++j)
            EXPECT_TRUE(p.vertices[j].flags & kSplineVertexFrame);
        c.check(spline);
    }
}

TEST_F(PolylineEditTest, SplineFitOfTwoVerticesAndBadSettings) {
    // Two vertices: unchanged, nothing printed. A kind of 7 and 0 segments: corrected to 6 and 8, and said.
    g_onLastPolyline = [](ObjectId id) {
        // Both settings are out of range on purpose. They must be corrected and reported even
        // though two vertices leave nothing to fit, so the correction may not depend on the vertex
        // count.
        SplineSettingSet(kHeaderPosSplineKind, 7);
        SplineSegmentsSettingSet(0);
        ASSERT_EQ(0, PolylineSplineFit(id));
        EXPECT_EQ(SplineSettingGet(kHeaderPosSplineKind, 0), 6);
        EXPECT_EQ(SplineSegmentsSetting(), 8);
    };
    RunAndReopen("fit2", "POLYLINE\n0,0\n10,0\n\nID\n");
    g_onLastPolyline = nullptr;
    ASSERT_EQ(g_seen.polylines.size(), 1u);
    EXPECT_EQ(g_seen.polylines[0].vertices.size(), 2u);
    EXPECT_EQ(g_seen.polylines[0].flags & 0x04, 0);
    EXPECT_TRUE(Has(firstOutput_, "spline type")) << firstOutput_;
    EXPECT_TRUE(Has(firstOutput_, "Spline segments")) << firstOutput_;
}

// ---- Mesh smoothing --------------------------------------------------------------------------------------

std::string MeshScript(int m, int n, std::function<Point3(int, int)> at) {
    // Points go out row by row, with N running fastest, so mesh vertex k is at(k / n, k % n). The
    // checks count on this order. std::to_string writes six decimals, which is exact for the
    // whole-number coordinates used here.
    std::string s = "MESH\n" + std::to_string(m) + "\n" + std::to_string(n) + "\n";
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            const Point3 p = at(i, j);
            s += std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + "\n";
        }
    return s;
}

// The spacing is 2 along N and 3 along M, so a mix-up of the two directions shows in the
// coordinates. The heights go through 0, 1 and 2 unevenly; Bump(2, 1) is (2, 6, 2).
Point3 Bump(int i, int j) {
    return Point3(j * 2.0, i * 3.0, (i * j) % 3);
}

TEST_F(PolylineEditTest, MeshSmoothingTable) {
    struct Case {
        const char* what;
        // The types are 5 quadratic, 6 cubic and 8 Bezier. u is the density in M and v in N. An
        // open direction has density plus one samples, so 4 and 3 give 5 * 4; a direction closed
        // by extraFlags has no extra sample, so 2 and 4 give 3 * 4.
        int m, n, type, u, v;
        std::int16_t extraFlags;
        int samples;  // -1: refused, the mesh unchanged
        const char* message;
    } const cases[] = {
        {"4 x 4 cubic: the bicubic Bezier patch", 4, 4, 6, 4, 3, 0, 5 * 4, nullptr},
        {"12 x 4 Bezier refused", 12, 4, 8, 4, 4, 0, -1, "at most 11"},
        {"11 x 4 Bezier accepted", 11, 4, 8, 2, 2, 0, 3 * 3, nullptr},
        {"3 x 5 cubic: too few in M", 3, 5, 6, 4, 4, 0, -1, "the M direction"},
        {"3 x 3 cubic: too few in both", 3, 3, 6, 4, 4, 0, -1, "both directions"},
        {"3 x 3 quadratic", 3, 3, 5, 2, 2, 0, 3 * 3, nullptr},
        {"density -6 used as 6", 4, 4, 6, -6, 2, 0, 7 * 3, "M density used is 6"},
        {"density 1 used as 2", 4, 4, 6, 1, 2, 0, 3 * 3, "M density used is 2"},
        {"density 500 used as 200", 4, 4, 6, 500, 2, 0, 201 * 3, "M density used is 200"},
        {"closed in N: Vd columns", 4, 4, 6, 2, 4, 0x20, 3 * 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int result = 0;
        g_onLastPolyline = [&](ObjectId id) {
            SplineSettingSet(kHeaderPosSurfaceType, c.type);
            SplineSettingSet(kHeaderPosSurfaceDensityU, c.u);
            SplineSettingSet(kHeaderPosSurfaceDensityV, c.v);
            // The MESH script makes a mesh that is open in both directions, so the closing bit is
            // set on the header record and committed before the smoothing.
            if (c.extraFlags) {
                ASSERT_EQ(0, EntityLoadById(id));
                EntityRecord().PolylineFlags = static_cast<std::int16_t>(EntityRecord().PolylineFlags | c.extraFlags);
                IgnoreResult(CurrentObjectCommit());
            }
            // MeshSmoothCommand is given no id and works on the current entity, so the polyline
            // header has to be loaded right before the call, also after the commit above.
            ASSERT_EQ(0, EntityLoadById(id));
            result = MeshSmoothCommand(0);
        };
        RunAndReopen(std::string("mesh") + std::to_string(&c - cases), MeshScript(c.m, c.n, &Bump) + "ID\n");
        g_onLastPolyline = nullptr;
        // Refused meshes return this value as well, so the result alone does not tell whether a
        // surface was made. The vertices and flags below do.
        EXPECT_EQ(result, kMeshSmoothGoOn);
        ASSERT_EQ(g_seen.polylines.size(), 1u) << firstOutput_;
        const SeenPolyline& p = g_seen.polylines[0];
        if (c.message) {
            EXPECT_TRUE(Has(firstOutput_, c.message)) << firstOutput_;
        }
        if (c.samples < 0) {
            EXPECT_EQ(p.vertices.size(), static_cast<std::size_t>(c.m * c.n));
            EXPECT_EQ(p.flags & 0x04, 0);
            // A refusal must come before any vertex is marked as a frame point, so all vertex
            // flags are still the plain mesh value.
            for (const SeenVertex& v : p.vertices) EXPECT_EQ(v.flags, 64);
            continue;
        }
        EXPECT_EQ(p.flags & 0x04, 0x04);
        EXPECT_EQ(p.kind, c.type);
        const std::vector<SeenVertex> s = p.With(kSplineVertexSpline);
        ASSERT_EQ(s.size(), static_cast<std::size_t>(c.samples));
        // The header keeps sample counts, not densities: the density of 500 is cut to 200 and
        // gives 201 samples in M.
        EXPECT_EQ(p.smoothM * p.smoothN, c.samples);
        EXPECT_EQ(p.With(kSplineVertexFrame).size(), static_cast<std::size_t>(c.m * c.n));
        // rfind with position 0 tests for a prefix. Only the first case has this one, and the
        // densities 4 and 3 used below are those of that case.
        if (std::string(c.what).rfind("4 x 4 cubic", 0) == 0) {
            // The one patch of a 4 x 4 cubic mesh is the bicubic Bezier patch of its points.
            int k = 0;
            for (int a = 0; a <= 4; ++a)
                for (int b = 0; b <= 3; ++b, ++k) {
                    std::vector<Point3> rows;
                    // The patch point is found in two steps: each mesh row is evaluated along N at
                    // b / 3, then the four results along M at a / 4. The samples are stored with N
                    // fastest, which is why k advances in the inner loop. The last one, a = 4 and
                    // b = 3, is the corner Bump(3, 3) = (6, 9, 0).
                    for (int i = 0; i < 4; ++i) {
                        std::vector<Point3> row;
                        for (int j = 0; j < 4; ++j) row.push_back(Bump(i, j));
                        rows.push_back(Bezier(row, b / 3.0));
                    }
                    EXPECT_TRUE(Near(s[k].p, Bezier(rows, a / 4.0))) << a << " " << b << " " << Str(s[k].p);
                }
        }
    }
}

int g_breakCalls = 0;
// Lets the first check pass and breaks from the second on, so the break comes when the smoothing
// is already under way and not before it starts.
int BreakOnSecondCall(int) {
    return ++g_breakCalls >= 2 ? kMeshSmoothBroken : kMeshSmoothGoOn;
}

TEST_F(PolylineEditTest, ABreakLeavesTheMeshAsItWas) {
    int result = 0;
    g_onLastPolyline = [&](ObjectId id) {
        SplineSettingSet(kHeaderPosSurfaceType, 8);
        SplineSettingSet(kHeaderPosSurfaceDensityU, 6);
        SplineSettingSet(kHeaderPosSurfaceDensityV, 6);
        // The counter is shared, so it starts from 0 for each smoothing that is to be broken off.
        g_breakCalls = 0;
        // The setter hands back the check that was in force, and it is put back after the
        // smoothing so that later tests are not broken off.
        const MeshSmoothBreakCheck old = MeshSmoothBreakCheckSet(&BreakOnSecondCall);
        ASSERT_EQ(0, EntityLoadById(id));
        result = MeshSmoothCommand(0);
        MeshSmoothBreakCheckSet(old);
    };
    RunAndReopen("meshbreak", MeshScript(4, 4, &Bump) + "ID\n");
    g_onLastPolyline = nullptr;
    EXPECT_EQ(result, kMeshSmoothBroken);
    ASSERT_EQ(g_seen.polylines.size(), 1u);
    const SeenPolyline& p = g_seen.polylines[0];
    EXPECT_EQ(p.flags & 0x04, 0);
    ASSERT_EQ(p.vertices.size(), 16u);
    // The mesh was typed with N fastest, so vertex 6 must still be Bump(1, 2) = (4, 3, 2).
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(p.vertices[k].flags, 64);
        EXPECT_TRUE(Near(p.vertices[k].p, Bump(k / 4, k % 4)));
    }
    EXPECT_TRUE(Has(firstOutput_, "broken off")) << firstOutput_;
}

// ---- POLYEDIT ----------------------------------------------------------------------------------------------

TEST_F(PolylineEditTest, CloseOpenDecurveAndUndoThroughTheLoop) {
    // About 0.4142. The angle between the incoming direction and the chord is 45 degrees, the arc
    // turns through twice that, and a bulge is the tangent of a quarter of the arc's angle: tan(90
    // / 4).
    const double closingArc = std::tan(std::acos(-1.0) / 8);  // 45 degrees of turn, halved
    struct Case {
        const char* what;
        // Each script draws one polyline, zooms so that it is in view, picks it at 5,0 in the
        // middle of its first segment, gives the options and leaves with X.
        const char* script;
        std::int16_t flags;                 // flag bits 0x01 | 0x04 compared
        std::vector<double> bulges;         // of the vertices not made by a fit
    } const cases[] = {
        {"close after a straight segment", "POLYLINE\n0,0\n10,0\n10,10\n\nZOOM\nW\n-5,-5\n40,40\nPOLYEDIT\n5,0\nC\nX\n",
         0x01, {0, 0, 0}},
        // A half circle from (10, 0) to (10, 10) arrives heading west; the chord back to (0, 0) runs at 225
        // degrees: the tangent closing arc turns by 45 degrees.
        {"close after an arc: tangent closing arc", "POLYLINE\n0,0\n10,0\nA\n10,10\n\nZOOM\nW\n-5,-5\n40,40\nPOLYEDIT\n5,0\nC\nX\n",
         0x01, {0, 1, closingArc}},
        {"close then open", "POLYLINE\n0,0\n10,0\n10,10\n\nZOOM\nW\n-5,-5\n40,40\nPOLYEDIT\n5,0\nC\nO\nX\n", 0x00, {0, 0, 0}},
        {"decurve straightens arcs", "POLYLINE\n0,0\n10,0\nA\n10,10\n\nZOOM\nW\n-5,-5\n40,40\nPOLYEDIT\n5,0\nD\nX\n",
         0x00, {0, 0, 0}},
        {"spline then decurve", "POLYLINE\n0,0\n10,0\n10,10\n0,10\n\nZOOM\nW\n-5,-5\n40,40\nPOLYEDIT\n5,0\nS\nD\nX\n",
         0x00, {0, 0, 0, 0}},
        {"spline kept", "POLYLINE\n0,0\n10,0\n10,10\n0,10\n\nZOOM\nW\n-5,-5\n40,40\nPOLYEDIT\n5,0\nS\nX\n",
         0x04, {0, 0, 0, 0}},
        {"undo takes the spline back", "POLYLINE\n0,0\n10,0\n10,10\n\nZOOM\nW\n-5,-5\n40,40\nPOLYEDIT\n5,0\nC\nS\nU\nX\n",
         0x01, {0, 0, 0}},
        {"a closed spline re-splined on open", "POLYLINE\n0,0\n10,0\n10,10\n0,10\n\nZOOM\nW\n-5,-5\n40,40\nPOLYEDIT\n5,0\nC\nS\nO\nX\n",
         0x04, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen(std::string("edit") + std::to_string(&c - cases), c.script);
        ASSERT_EQ(g_seen.polylines.size(), 1u) << firstOutput_;
        const SeenPolyline& p = g_seen.polylines[0];
        EXPECT_EQ(p.flags & 0x05, c.flags) << firstOutput_;
        std::vector<double> bulges;
        // Leaves out the vertices a fit has added, so the list has the drawn vertices, or the
        // frame points standing for them in a splined polyline. Its length thus also shows that no
        // drawn vertex was lost.
        for (const SeenVertex& v : p.vertices)
            if (!(v.flags & (kSplineVertexSpline | 0x01))) bulges.push_back(v.bulge);
        ASSERT_EQ(bulges.size(), c.bulges.size()) << firstOutput_;
        for (std::size_t k = 0; k < bulges.size(); ++k) EXPECT_NEAR(bulges[k], c.bulges[k], 1e-9) << k;
        // The header bit and the spline vertices must agree: a decurve that cleared only the bit
        // would leave samples behind, and one that removed only the samples would leave the bit
        // set.
        EXPECT_EQ(!p.With(kSplineVertexSpline).empty(), (c.flags & 0x04) != 0);
    }
}

TEST_F(PolylineEditTest, ALineBecomesAPolylineAfterAYesAndAPolyfaceIsRefused) {
    // After Y the editor goes on with the new polyline in the same command, so W and 1 set its
    // width, which is checked below as the start width of the first vertex.
    RunAndReopen("convert", "LINE\n0,0\n10,0\n\nZOOM\nW\n-5,-5\n40,40\nPOLYEDIT\n5,0\nY\nW\n1\nX\n");
    EXPECT_TRUE(g_seen.lines.empty());
    ASSERT_EQ(g_seen.polylines.size(), 1u) << firstOutput_;
    ASSERT_EQ(g_seen.polylines[0].vertices.size(), 2u);
    EXPECT_TRUE(Near(g_seen.polylines[0].vertices[1].p, {10, 0, 0}));
    EXPECT_EQ(g_seen.polylines[0].vertices[0].startWidth, 1.0);
    // No: the line stays and another pick is asked for.
    RunAndReopen("noconvert", "LINE\n0,0\n10,0\n\nZOOM\nW\n-5,-5\n40,40\nPOLYEDIT\n5,0\nN\n\n");
    EXPECT_EQ(g_seen.lines.size(), 1u);
    EXPECT_TRUE(g_seen.polylines.empty());
}

TEST(PolylineClosingBulge, TangentToTheIncomingDirection) {
    // The expected value is the tangent of half the angle from the incoming direction to the
    // closing chord: 45 degrees gives 0.4142, 0 gives 0 and 90 degrees gives 1, a half circle.
    const double pi = std::acos(-1.0);
    // Arriving heading west at (10, 10), closing to (0, 0): a turn of 45 degrees.
    EXPECT_NEAR(PolylineClosingBulge({10, 10, 0}, {0, 0, 0}, pi), std::tan(pi / 8), 1e-12);
    // Arriving heading straight at the first point: no turn.
    EXPECT_NEAR(PolylineClosingBulge({10, 0, 0}, {0, 0, 0}, pi), 0.0, 1e-12);
    // Arriving heading north at (10, 0), closing west to (0, 0): a half circle the other way.
    EXPECT_NEAR(PolylineClosingBulge({10, 0, 0}, {0, 0, 0}, pi / 2), 1.0, 1e-12);
}

// ---- STRETCH -----------------------------------------------------------------------------------------------

TEST(StretchBulge, KeepsTheHeightUnlessTheChordShrinksTooFar) {
    // A half circle of chord 10 (height 5) stretched to chord 20 keeps its height: bulge 0.5.
    EXPECT_NEAR(StretchBulge({0, 0, 0}, {10, 0, 0}, {0, 0, 0}, {20, 0, 0}, 1.0), 0.5, 1e-12);
    // Shrunk to 4 (4 x 2 is not above 10): the bulge stays.
    EXPECT_NEAR(StretchBulge({0, 0, 0}, {10, 0, 0}, {0, 0, 0}, {4, 0, 0}, 1.0), 1.0, 1e-12);
}

TEST_F(PolylineEditTest, StretchTablePerKind) {
    // Put between drawing and stretching, so that the picks and window corners given to STRETCH
    // fall into the view.
    const std::string zoom = "ZOOM\nW\n-5,-5\n40,40\n";
    struct Case {
        const char* what;
        const char* drawing;
        // Holds the two corners of the crossing window after C, an empty line that ends the
        // selection, then the base point and the second point. The displacement is the second
        // point minus the base point.
        const char* stretch;  // from the selection on
        std::function<void()> check;
    } const cases[] = {
        {"a line with one end inside moves that end", "LINE\n0,0\n10,0\n\n", "C\n9,-1\n11,1\n\n0,0\n5,5\n",
         [] {
             ASSERT_EQ(g_seen.lines.size(), 1u);
             EXPECT_TRUE(Near(g_seen.lines[0].first, {0, 0, 0}));
             // Only the end at (10, 0) lies in the window from (9, -1) to (11, 1), and 10,0 plus
             // 5,5 is 15,5.
             EXPECT_TRUE(Near(g_seen.lines[0].second, {15, 5, 0}));
         }},
        {"a line wholly inside moves whole", "LINE\n0,0\n10,0\n\n", "C\n-1,-1\n11,1\n\n0,0\n5,5\n",
         [] {
             ASSERT_EQ(g_seen.lines.size(), 1u);
             EXPECT_TRUE(Near(g_seen.lines[0].first, {5, 5, 0}));
             EXPECT_TRUE(Near(g_seen.lines[0].second, {15, 5, 0}));
         }},
        {"an empty second point: the base point is the displacement", "LINE\n0,0\n10,0\n\n", "C\n9,-1\n11,1\n\n2,3\n\n",
         [] {
             ASSERT_EQ(g_seen.lines.size(), 1u);
             // The base point 2,3 is itself the displacement, so (10, 0) goes to (12, 3).
             EXPECT_TRUE(Near(g_seen.lines[0].second, {12, 3, 0}));
         }},
        // A half circle from (10, 0) through (5, 5) to (0, 0) with its start end moved to (20, 0): the height
        // 5 is kept over the chord of 20, so the radius is (100 + 25) / 10 = 12.5.
        {"an arc with one end inside keeps its height", "ARC\nC\n5,0\n10,0\n0,0\n", "C\n9,-1\n11,1\n\n0,0\n10,0\n",
         [] {
             ASSERT_EQ(g_seen.arcs.size(), 1u);
             EXPECT_NEAR(g_seen.arcs[0].radius, 12.5, 1e-6);
             // The new chord runs from (0, 0) to (20, 0) and the top stays at height 5, so the
             // centre lies under the chord's middle at 5 - 12.5 = -7.5.
             EXPECT_TRUE(Near(g_seen.arcs[0].centre, {10, -7.5, 0}, 1e-6)) << Str(g_seen.arcs[0].centre);
         }},
        // A half circle from (0, 5) heading north to (10, 5); its end goes to (20, 5).
        {"a polyline vertex inside moves; its bulged segment keeps its height",
         "POLYLINE\n0,0\n0,5\nA\n10,5\n\n", "C\n9,4\n11,6\n\n0,0\n10,0\n",
         [] {
             ASSERT_EQ(g_seen.polylines.size(), 1u);
             const SeenPolyline& p = g_seen.polylines[0];
             ASSERT_EQ(p.vertices.size(), 3u);
             EXPECT_TRUE(Near(p.vertices[0].p, {0, 0, 0}));
             EXPECT_TRUE(Near(p.vertices[2].p, {20, 5, 0}));
             // The bulge is stored on vertex 1, which stays in place, yet it must change because
             // the far end of its segment moves. The height 5 over half the new chord, 10, gives
             // 0.5. The sign depends on the arc's direction and is not checked here.
             EXPECT_NEAR(std::fabs(p.vertices[1].bulge), 0.5, 1e-9);
         }},
        {"without a crossing window nothing is stretched", "LINE\n0,0\n10,0\n\n", "5,0\n\n",
         [] {
             ASSERT_EQ(g_seen.lines.size(), 1u);
             EXPECT_TRUE(Near(g_seen.lines[0].second, {10, 0, 0}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen(std::string("stretch") + std::to_string(&c - cases),
                     std::string(c.drawing) + zoom + "STRETCH\n" + c.stretch);
        c.check();
    }
    // firstOutput_ is that of the last case run, the one that selects with a plain pick. That case
    // has to stay at the end of the table for this check to see its message.
    EXPECT_TRUE(Has(firstOutput_, "crossing window")) << firstOutput_;
}

// The dimension rule, applied to a dimension in the drawing with a window set as a crossing selection sets it:
// the origin inside moves, the dimension line point of a rotated dimension only along its measuring
// direction (x here).
TEST_F(PolylineEditTest, StretchOfADimensionMovesItsDefinitionPointsInside) {
    g_onLastPolyline = nullptr;
    SessionLoopReset();
    WorldUcsBothSpaces();
    const std::string plan = MakeDrawing("stretchdim");
    // RunAndReopen would install its own ID probe, so this test runs both sessions itself. The
    // probe finds the dimension, sets up window and displacement by hand, and calls the stretch
    // step directly.
    Probe(kCmdId, [](const char*) -> int {
        ObjectId dimension = kNullObjectId;
        EntityReaderRewind();
        while (EntityReadNext() == 0)
            if (EntityRecord().TypeCode == kTypeCodeDimension) dimension = CurrentEntityId();
        IgnoreResult(CurrentObjectRelease());
        if (dimension == kNullObjectId) return kCommandDone;
        // World corners around x = 30: the point 30,-5 and the dimension line point 30,-8 are
        // inside, the point 20,-5 is outside.
        const Point3 a(29, -12, 0), b(31, 1, 0);
        Point3 ea, eb;
        PointToEye(&a, &ea);
        PointToEye(&b, &eb);
        StretchWindowReset();
        StretchWindowRecord& w = StretchWindow();
        // The window is kept in eye coordinates, so the corners are converted first and sorted
        // afterwards, because the conversion need not keep which one is smaller.
        w.xmin = std::min(ea.x, eb.x);
        w.xmax = std::max(ea.x, eb.x);
        w.ymin = std::min(ea.y, eb.y);
        w.ymax = std::max(ea.y, eb.y);
        StretchState& state = StretchStateGet();
        // Cleared before the fields are set, so that the changed count checked below comes from
        // this call alone.
        state = StretchState{};
        state.displacement = Vector3(5, 3, 0);
        state.mode = kStretchApply;
        // The lambda returns int, so ASSERT cannot be used in it; a failed load ends the probe
        // early, and the coordinates checked after reopening then show it.
        if (EntityLoadById(dimension) != 0) return kCommandDone;
        EXPECT_EQ(kDragContinue, StretchEntityPoints(1));
        EXPECT_EQ(state.changed, 1);
        // The stretch step works on the loaded record. Without the commit the moved point would
        // not reach the drawing that END saves.
        IgnoreResult(CurrentEntityCommit());
        IgnoreResult(CurrentObjectRelease());
        return kCommandDone;
    });
    ASSERT_EQ(0, Run(plan, Script("DIMLINEAR\n20,-5\n30,-5\n30,-8\n\nID\nEND\n"))) << Output();
    SessionLoopReset();
    Probe(kCmdStatus, &Look);
    ASSERT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    ASSERT_EQ(g_seen.dimensionOrigins.size(), 1u);
    EXPECT_TRUE(Near(g_seen.dimensionOrigins[0].first, {20, -5, 0}));
    // The point inside the window moves by the full displacement: 30,-5 plus 5,3 is 35,-2.
    EXPECT_TRUE(Near(g_seen.dimensionOrigins[0].second, {35, -2, 0})) << Str(g_seen.dimensionOrigins[0].second);
}

// ---- One drawing through all of them ------------------------------------------------------------------------

TEST_F(PolylineEditTest, OneDrawingThroughEveryEditSavedAndReopened) {
    // The entities stand apart so that each pick and window meets just the ones meant for it. The
    // polylines are read back in the order they are drawn, which gives the indexes 0, 1 and 2 used
    // below.
    std::string script = "POLYLINE\n0,0\n10,0\nA\n10,10\n\n"
                         "POLYLINE\n0,20\n10,20\n10,30\n0,30\n\n";
    // The same heights as Bump, moved to x = 40 and beyond, clear of the stretch window at x = 29
    // to 31.
    script += MeshScript(4, 4, [](int i, int j) { return Point3(40 + j * 2.0, i * 3.0, (i * j) % 3); });
    script += "LINE\n20,0\n30,0\n\nARC\nC\n25,15\n30,15\n20,15\nDIMLINEAR\n20,-5\n30,-5\n25,-8\n\n"
              "ZOOM\nW\n-10,-20\n60,50\n"
              "POLYEDIT\n5,0\nC\nX\n"
              "POLYEDIT\n5,20\nS\nD\nU\nX\n"
              "MESHSMOOTH\n41,0\n"
              "STRETCH\nC\n29,-12\n31,1\n\n0,0\n5,0\n"
              "ORTHO\nON\n";
    RunAndReopen("everything", script);
    ASSERT_EQ(g_seen.polylines.size(), 3u) << firstOutput_;
    // Closed after an arc: the tangent closing arc.
    const SeenPolyline& closed = g_seen.polylines[0];
    // The mask takes in the bits 0x01, 0x02 and 0x04, so the polyline must be closed and must not
    // carry either fit bit.
    EXPECT_EQ(closed.flags & 0x07, 0x01);
    ASSERT_EQ(closed.vertices.size(), 3u);
    EXPECT_NEAR(closed.vertices[1].bulge, 1.0, 1e-9);
    EXPECT_NEAR(closed.vertices[2].bulge, std::tan(std::acos(-1.0) / 8), 1e-9);
    // Spline, decurve, undo: the spline is back (one cubic span of four frame points; the drawing's spline
    // segment setting is 1, so 1 + 1 samples).
    const SeenPolyline& splined = g_seen.polylines[1];
    EXPECT_EQ(splined.flags & 0x07, 0x04) << firstOutput_;
    EXPECT_EQ(splined.With(kSplineVertexFrame).size(), 4u);
    EXPECT_EQ(splined.With(kSplineVertexSpline).size(), 2u);
    // The mesh: the cubic surface at densities 6 x 6.
    const SeenPolyline& mesh = g_seen.polylines[2];
    EXPECT_EQ(mesh.flags & 0x14, 0x14);
    // Density 6 in both directions gives 7 * 7 = 49 samples.
    EXPECT_EQ(mesh.With(kSplineVertexSpline).size(), 49u);
    EXPECT_EQ(mesh.smoothM, 7);
    // STRETCH moved the line's end; the arc stayed.
    ASSERT_EQ(g_seen.lines.size(), 1u);
    EXPECT_TRUE(Near(g_seen.lines[0].first, {20, 0, 0}));
    // The end at (30, 0) lies inside the window and moves by 5,0, while the arc's end at (30, 15)
    // lies above it.
    EXPECT_TRUE(Near(g_seen.lines[0].second, {35, 0, 0}));
    EXPECT_EQ(g_seen.dimensionOrigins.size(), 1u);
    ASSERT_EQ(g_seen.arcs.size(), 1u);
    EXPECT_NEAR(g_seen.arcs[0].radius, 5.0, 1e-9);
    EXPECT_EQ(g_seen.ortho, 1);
}

// ---- ORTHO and the step constraints ------------------------------------------------------------------------

TEST_F(PolylineEditTest, OrthoBendsTheCursorAndIsSavedAndUndone) {
    RunAndReopen("ortho", "ORTHO\nON\n");
    EXPECT_EQ(g_seen.ortho, 1);
    // The setting is changed by a command and so must be undone like one; the value read after
    // reopening shows that the undone state was saved.
    RunAndReopen("orthoundo", "ORTHO\nON\nUNDO\n1\n");
    EXPECT_EQ(g_seen.ortho, 0);

    struct Case {
        const char* what;
        // The larger of the distances in x and y decides the direction, and z is taken from the
        // base. From (1, 1, 3) to (5, 2, 0) they are 4 and 1, so x comes from the cursor and y and
        // z from the base: (5, 1, 3).
        Point3 base, cursor, want;
    } const cases[] = {
        {"more across: horizontal", {1, 1, 3}, {5, 2, 0}, {5, 1, 3}},
        {"more up: vertical", {1, 1, 3}, {2, 6, 0}, {1, 6, 3}},
        {"a diagonal tie: vertical", {0, 0, 0}, {4, 4, 0}, {0, 4, 0}},
        {"negative across", {0, 0, 0}, {-7, 2, 1}, {-7, 0, 0}},
    };
    SessionLoopReset();
    const std::string plan = MakeDrawing("orthotable");
    Probe(kCmdId, [&](const char*) -> int {
        Viewport* v = CurrentViewport;
        if (!v) return kCommandDone;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Point3 out;
            // The result 1 says that the point was constrained; 0 says that it was handed through
            // unchanged, as in a perspective view.
            EXPECT_EQ(1, OrthoConstrainPoint(&c.base, &c.cursor, &out));
            EXPECT_TRUE(Near(out, c.want)) << Str(out);
        }
        // Isometric, top plane: the result lies on an isometric axis through the base.
        const std::int16_t style = v->snapStyle, plane = v->isoPlane;
        v->snapStyle = kSnapStyleIsometric;
        v->isoPlane = 1;
        const Point3 base(0, 0, 0), cursor(10, 1, 0);
        Point3 out;
        EXPECT_EQ(1, OrthoConstrainPoint(&base, &cursor, &out));
        // The isometric axes of this plane rise at 30 degrees, so y over x must be tan(30), about
        // 0.577. The absolute value accepts either of the two axes.
        EXPECT_NEAR(std::fabs(out.y / out.x), std::tan(std::acos(-1.0) / 6), 1e-9) << Str(out);
        v->snapStyle = style;
        v->isoPlane = plane;
        // A perspective view: unchanged, 0.
        const std::int16_t mode = v->viewMode;
        v->viewMode = static_cast<std::int16_t>(v->viewMode | kViewModePerspective);
        EXPECT_EQ(0, OrthoConstrainPoint(&base, &cursor, &out));
        EXPECT_TRUE(Near(out, cursor));
        v->viewMode = mode;
        // With ortho on, the cursor tracking bends a pointer move against the last point while a point is
        // read from a base point (a rubber-band line).
        StepConstraintOff();
        HeaderLegacyHooksGet().copy->values[kHeaderPosOrthogonal] = 1;
        // A copy, not a reference: the live request is changed next and is put back from this
        // copy.
        const PointerRequestState request = InputPointerRequest();
        InputPointerRequest().wanted = 1;
        InputPointerRequest().band = kRubberBandLine;
        DisplayUcsRecord()->lastPoint = Point3(0, 0, 0);
        const Point3 moved(5, 1, 0);
        Point3 eye;
        PointToEye(&moved, &eye);
        int px = 0, py = 0;
        EyeToPixel(eye.x, eye.y, &px, &py);
        // EyeToPixel gives pixels counted from the viewport's corner, while the cursor position
        // counts from the screen's, so the viewport's origin is added.
        CursorPixelX = px + v->pixelX0;
        CursorPixelY = py + v->pixelY0;
        // Cleared so that the value checked after the call was set by that call.
        CursorTrackState = 0;
        CursorTrack(nullptr, 2);
        EXPECT_EQ(CursorTrackState, 3);
        // CursorPoint is the pointer before the bend. It has to be clearly off the axis, or the
        // zero height below would prove nothing.
        EXPECT_GT(std::fabs(CursorPoint.y), 0.1);
        EXPECT_NEAR(CursorPointFinal.y, 0.0, 1e-9);
        // Compared with CursorPoint and not with 5, because the position went through whole pixels
        // and is no longer exactly 5.
        EXPECT_NEAR(CursorPointFinal.x, CursorPoint.x, 1e-9);
        // No point read from a base point: the pointer is not bent.
        InputPointerRequest() = request;
        CursorTrackState = 0;
        CursorTrack(nullptr, 2);
        EXPECT_NEAR(CursorPointFinal.y, CursorPoint.y, 1e-9);
        HeaderLegacyHooksGet().copy->values[kHeaderPosOrthogonal] = 0;
        return kCommandDone;
    });
    ASSERT_EQ(0, Run(plan, Script("ID\nQUIT\n"))) << Output();
}

TEST(StepConstraint, SettersTable) {
    const Point3 a(1, 1, 0), b(4, 5, 0);
    // The step length is the distance between the two points: 3 across and 4 up give 5.
    ASSERT_EQ(0, StepConstraintGrid(&a, &b));
    EXPECT_EQ(StepConstraintGet().mode, kStepModeGrid);
    EXPECT_NEAR(StepConstraintGet().stepLength, 5.0, 1e-12);
    // Equal points: -1, the mode kept.
    EXPECT_EQ(-1, StepConstraintGrid(&a, &a));
    EXPECT_EQ(StepConstraintGet().mode, kStepModeGrid);
    // An angle just above the limit loses a full turn; the limit itself stays.
    ASSERT_EQ(0, StepConstraintAngle(&a, kStepAngleLimit + 0.5));
    EXPECT_NEAR(StepConstraintGet().angleStep, kStepAngleLimit + 0.5 - kStepAngleReduction, 1e-12);
    ASSERT_EQ(0, StepConstraintAngle(&a, kStepAngleLimit));
    EXPECT_EQ(StepConstraintGet().angleStep, kStepAngleLimit);
    EXPECT_EQ(StepConstraintGet().mode, kStepModeAngle);
    ASSERT_EQ(0, StepConstraintDistance(&a, 2.5));
    EXPECT_EQ(StepConstraintGet().mode, kStepModeDistance);
    EXPECT_EQ(StepConstraintGet().distanceStep, 2.5);
    // Besides the check itself, this leaves the shared constraint off for the tests that follow.
    ASSERT_EQ(0, StepConstraintOff());
    EXPECT_EQ(StepConstraintGet().mode, kStepModeOff);
}

}  // namespace polyline_edit_test
}  // namespace drafter
