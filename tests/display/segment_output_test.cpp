// Segment output: window clipping, thickness in plan and oblique views, and linetype patterns ("A" and "S"
// alignment, dots, solid fallbacks, a pattern running on across segments) against the dash ends sent to the
// vector callback; the angle a relative shape element is drawn at.
#include "commands/display/segment_output.h"

#include "commands/display/arc_display.h"
#include "commands/display/face_display.h"
#include "editing/face_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "display/display_services.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/legacy_tables.h"
#include "geometry/transform34.h"
#include "tests/editing/legacy_table_world.h"
#include "tests/support/legacy_linetype.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace segment_output_test {

struct Vec {
    int x1, y1, x2, y2;
};
std::vector<Vec> g_vectors;
void Capture(int, int x1, int y1, int x2, int y2) {
    g_vectors.push_back({x1, y1, x2, y2});
}

// Dash ends in drawing units on the line y = 50 (viewport 1: 2 virtual pixels a unit).
struct Piece {
    double from, to;
};

class SegmentOutputTest : public legacy_table_world::LegacyTableWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        LegacyDatabaseBind(first_, 0);
        list_ = std::make_unique<TestViewportList>();
        v1_ = TestViewportList::Add(1, 0);
        v2_ = TestViewportList::Add(2, 0);
        ASSERT_TRUE(v1_ && v2_);
        TestViewportList::ScaledViews({v1_, v2_});
        for (Viewport* v : {v1_, v2_}) v->unitsPerVirtualPixelX = v->unitsPerVirtualPixelY = 0.5;
        CurrentViewport = v1_;
        ActiveChainHead = v1_;
        v1_->chainNext = nullptr;
        TransformSetIdentity(EntityMatrix());
        g_vectors.clear();
        savedVector_ = OutputVector;
        OutputVector = &Capture;
        linetypeScale_ = EntityRecord().LinetypeScale;
        EntityRecord().LinetypeScale = 1.0;
        EntityDrawState.thicknessFlag = 0;
        LinetypeStatesClear();
        savedFaces_ = FaceOutputHooksGet();
        FaceDisplayInstall();
    }
    void TearDown() override {
        FaceOutputHooksInstall(savedFaces_);
        OutputVector = savedVector_;
        EntityRecord().LinetypeScale = linetypeScale_;
        EntityDrawState.effectiveLinetype = 0;
        EntityDrawState.thicknessFlag = 0;
        LinetypeStatesClear();
        list_.reset();
        LegacyDatabaseForget();
        LegacyTableWorld::TearDown();
    }
    static int Linetype(std::initializer_list<double> dashes, char alignment) {
        return AppendTestLinetype(dashes, alignment);
    }
    static void Use(int linetype) {
        EntityDrawState.effectiveLinetype = static_cast<std::int16_t>(linetype);
    }
    // The captured vectors as pieces along y = 50 in units (viewport 1).
    static std::vector<Piece> Pieces() {
        std::vector<Piece> out;
        for (const Vec& v : g_vectors) {
            EXPECT_EQ(100, v.y1);
            EXPECT_EQ(100, v.y2);
            out.push_back({v.x1 / 2.0, v.x2 / 2.0});
        }
        return out;
    }
    static void ExpectPieces(const std::vector<Piece>& want) {
        const std::vector<Piece> got = Pieces();
        ASSERT_EQ(want.size(), got.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(want[i].from, got[i].from, 0.5) << "piece " << i;
            EXPECT_NEAR(want[i].to, got[i].to, 0.5) << "piece " << i;
        }
    }
    static void Line(double x0, double x1, int cont = 0) {
        const Point3 a(x0, 50, 0), b(x1, 50, 0);
        LinetypedSegmentDraw(&a, &b, cont);
    }
    std::unique_ptr<TestViewportList> list_;
    Viewport* v1_ = nullptr;
    Viewport* v2_ = nullptr;
    OutputVectorFn savedVector_ = nullptr;
    double linetypeScale_ = 0.0;
    FaceOutputHooks savedFaces_;
};

TEST_F(SegmentOutputTest, ClipKeepsInsideMovesCrossingAndRefusesOutsideOrNonFinite) {
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        int visible;
        double w0, w1, w2, w3;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"inside", 10, 10, 20, 30, 1, 10, 10, 20, 30},
        {"across the left edge", -50, 10, 50, 10, 1, 0, 10, 50, 10},
        {"across a corner, clipped on both sides", -10, 90, 10, 110, 1, 0, 100, 0, 100},
        {"wholly above", 10, 120, 90, 130, 0, 0, 0, 0, 0},
        {"not a number", nan, 10, 20, 30, 0, 0, 0, 0, 0},
        {"infinite", 10, 10, inf, 30, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        EXPECT_EQ(c.visible, ClipSegmentToView(&x0, &y0, &x1, &y1)) << c.name;
        if (!c.visible) continue;
        EXPECT_DOUBLE_EQ(c.w0, x0) << c.name;
        EXPECT_DOUBLE_EQ(c.w1, y0) << c.name;
        EXPECT_DOUBLE_EQ(c.w2, x1) << c.name;
        EXPECT_DOUBLE_EQ(c.w3, y1) << c.name;
    }
}

TEST_F(SegmentOutputTest, ThicknessIsOneEdgeInPlanAndAFaceOutlineInAnObliqueView) {
    EntityDrawState.thicknessFlag = 1;
    ThicknessVector = Vector3(0, 0, 5);
    const Point3 a(10, 20, 0), b(30, 20, 0);
    ThicknessPixelTest();
    ASSERT_EQ(1, v1_->thinThickness);
    SegmentToViewports(&a, &b);
    ASSERT_EQ(1u, g_vectors.size());
    EXPECT_EQ(20, g_vectors[0].x1);
    EXPECT_EQ(60, g_vectors[0].x2);

    // An oblique view (y shows y + z): the face a, b, b + t, a + t.
    g_vectors.clear();
    v1_->viewMatrix().m[1][2] = 1.0;
    UpdateTransformMask(&v1_->viewMatrix());
    ThicknessPixelTest();
    ASSERT_EQ(0, v1_->thinThickness);
    SegmentToViewports(&a, &b);
    ASSERT_EQ(4u, g_vectors.size());
    const int want[4][4] = {{20, 40, 60, 40}, {60, 40, 60, 50}, {60, 50, 20, 50}, {20, 50, 20, 40}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(want[i][0], g_vectors[i].x1) << i;
        EXPECT_EQ(want[i][1], g_vectors[i].y1) << i;
        EXPECT_EQ(want[i][2], g_vectors[i].x2) << i;
        EXPECT_EQ(want[i][3], g_vectors[i].y2) << i;
    }
}

// "A": a lead of (L - (nP - D1)) / 2 at each end, the dashes between, both ends inside dashes.
TEST_F(SegmentOutputTest, AlignedPatternCentresTheDashesOnTheSegment) {
    Use(Linetype({5, -3}, 'A'));
    Line(10, 90);  // 80 units: 10 repeats, lead 2.5
    std::vector<Piece> want = {{10, 12.5}};
    for (int k = 0; k < 9; ++k) want.push_back({15.5 + 8 * k, 20.5 + 8 * k});
    want.push_back({87.5, 90});
    ExpectPieces(want);

    // Whatever the length, the first dash starts at the start and the last ends at the end.
    for (double length : {77.0, 83.3, 12.0, 8.5, 6.0, 4.0}) {
        g_vectors.clear();
        Line(10, 10 + length);
        const std::vector<Piece> got = Pieces();
        ASSERT_FALSE(got.empty()) << length;
        EXPECT_NEAR(10.0, got.front().from, 0.5) << length;
        EXPECT_NEAR(10.0 + length, got.back().to, 0.5) << length;
    }
}

// "S": the nearest whole number of patterns (at least 2), each stretched to fill the segment.
TEST_F(SegmentOutputTest, ScaledPatternStretchesToWholeRepeats) {
    Use(Linetype({6, -4}, 'S'));
    Line(10, 46);  // 3.6 patterns: 4 repeats of 9 (dash 5.4)
    ExpectPieces({{10, 15.4}, {19, 24.4}, {28, 33.4}, {37, 42.4}});
    g_vectors.clear();
    Line(10, 24);  // 1.4 patterns: 2 repeats of 7 (dash 4.2)
    ExpectPieces({{10, 14.2}, {17, 21.2}});
}

TEST_F(SegmentOutputTest, DotPatternShorterThanARepeatDrawsADotAtEachEnd) {
    Use(Linetype({0, -5}, 'A'));
    Line(10, 13);
    ExpectPieces({{10, 10}, {13, 13}});
}

TEST_F(SegmentOutputTest, SolidWhenContinuousUnloadableTooFineOrTooManyRepeats) {
    struct Case {
        const char* name;
        int linetype;
    };
    const Case cases[] = {
        {"continuous", 0},
        {"not in the table", 900},
        {"shorter than two pixels", Linetype({0.4, -0.3}, 'A')},
        {"more than 50000 repeats", -1},
    };
    for (const Case& c : cases) {
        g_vectors.clear();
        if (c.linetype >= 0) {
            Use(c.linetype);
        } else {
            // 80 units of a 1-unit pattern at a linetype scale of 1/1000: 80000 repeats.
            Use(Linetype({0.5, -0.5}, 'A'));
            EntityRecord().LinetypeScale = 0.001;
            v1_->virtualScaleX = v1_->virtualScaleY = 20000.0;
        }
        Line(10, 90);
        EXPECT_EQ(1u, g_vectors.size()) << c.name;
    }
}

// A pattern runs on from the previous segment when cont is 1; it starts afresh when cont is 0.
TEST_F(SegmentOutputTest, ContinuedSegmentRunsThePatternOn) {
    Use(Linetype({6, -4}, 'S'));
    Line(10, 30);  // 2 repeats of 10: the pattern ends at a repeat's end
    Line(30, 33, 1);
    ExpectPieces({{10, 16}, {20, 26}, {30, 33}});
    g_vectors.clear();
    Line(10, 30);
    Line(30, 38, 1);  // dash 6 then the gap
    ExpectPieces({{10, 16}, {20, 26}, {30, 36}});
    g_vectors.clear();
    Line(30, 38, 0);  // afresh: 2 repeats of 4 (dash 2.4)
    ExpectPieces({{30, 32.4}, {34, 36.4}});
}

// Each chained viewport keeps its own pattern state; its dashes come at its own scale.
// A shape on a dash with the relative-angle flag is drawn at the angle of the segment the pattern runs
// along, whichever way that segment points.
std::vector<double> g_elementAngles;
void ElementAngle(const Point3*, double angle, const LinetypeState*, int) {
    g_elementAngles.push_back(angle);
}

TEST_F(SegmentOutputTest, RelativeShapeElementTakesTheAngleOfItsSegment) {
    const LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
    const int index = LegacyTableCount(linetypes);
    LegacyTableEntry entry{};
    std::snprintf(entry.name, sizeof entry.name, "SHAPED%d", index);
    entry.dependencyIndex = -1;
    entry.alignment = 'A';
    entry.dashCount = 2;
    entry.dashLength[0] = 4.0;
    entry.dashLength[1] = -2.0;
    entry.dashFlags[1] = kDashFlagRelativeAngle;
    entry.dashShape[1] = 65;
    entry.dashScale[1] = 1.0;
    entry.patternLength = 6.0;
    ASSERT_EQ(0, LegacyTableStore(linetypes, index, &entry));
    Use(index);
    const LinetypeElementDrawFn saved = LinetypeElementSeamSet(&ElementAngle);
    const struct {
        Point3 a, b;
    } segments[] = {{{10, 10, 0}, {40, 30, 0}}, {{60, 70, 0}, {20, 40, 0}}, {{50, 10, 0}, {50, 60, 0}}};
    for (const auto& seg : segments) {
        g_elementAngles.clear();
        LinetypedSegmentDraw(&seg.a, &seg.b, 0);
        ASSERT_FALSE(g_elementAngles.empty());
        for (double angle : g_elementAngles)
            EXPECT_EQ(std::atan2(seg.b.y - seg.a.y, seg.b.x - seg.a.x), angle);
    }
    LinetypeElementSeamSet(saved);
}

TEST_F(SegmentOutputTest, EveryViewportDrawsThePatternAtItsScale) {
    ViewportsChainAll();
    Use(Linetype({5, -3}, 'A'));
    Line(10, 26);  // 2 repeats, lead 2.5: 10-12.5, 15.5-20.5, 23.5-26
    ASSERT_EQ(6u, g_vectors.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_vectors[i].x1 * 2, g_vectors[i + 3].x1) << i;
        EXPECT_EQ(g_vectors[i].x2 * 2, g_vectors[i + 3].x2) << i;
    }
    EXPECT_EQ(ActiveChainHead, v1_);
    EXPECT_EQ(CurrentViewport, v1_);
}

// ---- Circles and arcs

TEST_F(SegmentOutputTest, ChordCountsFollowTheRadiusInPixelsOfTheFinestViewport) {
    struct Case {
        const char* name;
        double radius, sweep;
        int resolution;
        bool both;
        int chords;
    };
    const double turn = 2.0 * M_PI;
    const Case cases[] = {
        {"20 pixels", 10, turn, 100, false, 15},
        {"2000 pixels", 1000, turn, 100, false, 141},
        {"resolution 0 counts as 100", 1000, turn, 0, false, 141},
        {"coarser resolution", 1000, turn, 50, false, 100},
        {"below the chord depth: the least", 0.2, turn, 100, false, 8},
        {"huge: the most", 1e12, turn, 100, false, 1024},
        {"half a turn: its share", 10, M_PI, 100, false, 8},
        {"a sliver of arc: one chord", 10, 1e-6, 100, false, 1},
        {"the finer of two viewports", 10, turn, 100, true, 20},
    };
    for (const Case& c : cases) {
        v1_->curveResolution = v2_->curveResolution = static_cast<std::int16_t>(c.resolution);
        if (c.both)
            ViewportsChainAll();
        else
            v1_->chainNext = nullptr;
        EXPECT_EQ(c.chords, ArcModuleSteps(c.radius, c.sweep)) << c.name;
    }
}

class ArcDisplayTest : public SegmentOutputTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SegmentOutputTest::SetUp());
        saved_ = EntityRecord();
        v1_->curveResolution = 100;
    }
    void TearDown() override {
        LegacyEntityRecord& r = EntityRecord();
        r.TypeCode = saved_.TypeCode;
        r.Center = saved_.Center;
        r.Radius = saved_.Radius;
        r.StartAngle = saved_.StartAngle;
        r.EndAngle = saved_.EndAngle;
        r.Elevation = saved_.Elevation;
        SegmentOutputTest::TearDown();
    }
    static void Curve(EntityTypeCode type, double x, double y, double radius, double start, double end) {
        LegacyEntityRecord& r = EntityRecord();
        r.TypeCode = type;
        r.Center = Point3(x, y, 0);
        r.Elevation = 0;
        r.Radius = radius;
        r.StartAngle = start;
        r.EndAngle = end;
    }
    // The chords form one chain from the first point to the last.
    static void ExpectChain(int fromX, int fromY, int toX, int toY) {
        ASSERT_FALSE(g_vectors.empty());
        EXPECT_EQ(fromX, g_vectors.front().x1);
        EXPECT_EQ(fromY, g_vectors.front().y1);
        EXPECT_EQ(toX, g_vectors.back().x2);
        EXPECT_EQ(toY, g_vectors.back().y2);
        for (std::size_t i = 1; i < g_vectors.size(); ++i) {
            EXPECT_EQ(g_vectors[i - 1].x2, g_vectors[i].x1) << i;
            EXPECT_EQ(g_vectors[i - 1].y2, g_vectors[i].y1) << i;
        }
    }
    LegacyEntityRecord saved_{};
};

TEST_F(ArcDisplayTest, CircleClosesAndOneHoldingTheWindowDrawsNothing) {
    Curve(kTypeCodeCircle, 50, 50, 10, 0, 0);
    ArcDrawVisible(1, 0);
    EXPECT_EQ(15u, g_vectors.size());
    ExpectChain(120, 100, 120, 100);
    g_vectors.clear();
    Curve(kTypeCodeCircle, 50, 50, 80, 0, 0);  // every window corner within the radius
    ArcDrawVisible(1, 0);
    EXPECT_TRUE(g_vectors.empty());
}

TEST_F(ArcDisplayTest, ArcAcrossZeroRunsCounterclockwiseToItsEnd) {
    Curve(kTypeCodeArc, 50, 50, 10, 1.5 * M_PI, 0.5 * M_PI);  // the right half, through angle 0
    ArcDrawVisible(1, 0);
    ExpectChain(100, 80, 100, 120);
    for (const Vec& v : g_vectors) EXPECT_GE(v.x2, 100);
}

TEST_F(ArcDisplayTest, BulgeGivesTheSideAndTheDirection) {
    struct Case {
        const char* name;
        double bulge;
        int reversed;
        int fromX, toX, farY;  // farY: the y pixel of the arc's middle
    };
    const Case cases[] = {
        {"bulge 1: half circle about the chord midpoint, below", 1.0, 0, 40, 80, 80},
        {"bulge -1: above, drawn from the second point", -1.0, 0, 80, 40, 120},
        {"bulge -1 reversed: above, clockwise from the first point", -1.0, 1, 40, 80, 120},
    };
    for (const Case& c : cases) {
        g_vectors.clear();
        BulgeArcDraw(0, 20, 50, 40, 50, c.bulge, 0, 0, c.reversed);
        ASSERT_FALSE(g_vectors.empty()) << c.name;
        EXPECT_EQ(c.fromX, g_vectors.front().x1) << c.name;
        EXPECT_EQ(c.toX, g_vectors.back().x2) << c.name;
        int far = 100;
        for (const Vec& v : g_vectors)
            if (std::abs(v.y2 - 100) > std::abs(far - 100)) far = v.y2;
        EXPECT_NEAR(c.farY, far, 1) << c.name;
    }
}

// The visible range of a circle whose centre lies outside the window: for each of the eight cells around
// it, the range runs counterclockwise from one window corner to another and holds every corner's direction;
// a centre inside answers 0, a circle holding the window 1.
TEST(ArcVisibleRange, EveryCellBoundsTheWholeWindow) {
    const double window[4] = {0, 100, 0, 100};
    const double xs[4] = {0, 100, 100, 0}, ys[4] = {0, 0, 100, 100};
    for (const double cx : {-30.0, 50.0, 130.0}) {
        for (const double cy : {-20.0, 50.0, 150.0}) {
            double start = 0, end = 0;
            const int answer = CircleVisibleRange(cx, cy, 10, window, &start, &end);
            if (cx == 50.0 && cy == 50.0) {
                EXPECT_EQ(0, answer) << "inside";
                continue;
            }
            ASSERT_EQ(2, answer) << cx << " " << cy;
            double sweep = std::remainder(end - start, 2 * M_PI);
            if (sweep <= 0) sweep += 2 * M_PI;
            EXPECT_LT(sweep, M_PI) << cx << " " << cy << ": less than half a turn from outside";
            int bounding = 0;
            for (int i = 0; i < 4; ++i) {
                double offset = std::fmod(std::atan2(ys[i] - cy, xs[i] - cx) - start, 2 * M_PI);
                if (offset < -1e-12) offset += 2 * M_PI;
                EXPECT_LE(offset, sweep + 1e-12) << cx << " " << cy << " corner " << i;
                bounding += std::fabs(offset) < 1e-12 || std::fabs(offset - sweep) < 1e-12;
            }
            EXPECT_GE(bounding, 2) << cx << " " << cy << ": the ends are corners";
        }
    }
    double start = 0, end = 0;
    EXPECT_EQ(1, CircleVisibleRange(50, 50, 71, window, &start, &end)) << "every corner within the radius";
}

// A circle and arcs about a centre left of the window (one plain viewport) draw only the range that can
// show: the circle its visible arc, an arc wholly outside the range nothing, one across it one piece or
// two. The radius puts the visible range inside the window, so that no chord of it is clipped away.
TEST_F(ArcDisplayTest, OnlyTheVisibleRangeIsGenerated) {
    const double half = std::atan2(50.0, 20.0);  // the range seen from (-20, 50): -half .. half
    const double r = 53.8;
    const auto steps = [r](double sweep) { return static_cast<std::size_t>(ArcModuleSteps(r, sweep)); };
    struct Case {
        const char* name;
        EntityTypeCode type;
        double start, end;
        std::size_t want;
    };
    const Case cases[] = {
        {"circle: its visible arc", kTypeCodeCircle, 0, 0, steps(2 * half)},
        {"arc on the far side", kTypeCodeArc, M_PI / 2 + 0.1, 1.5 * M_PI - 0.1, 0},
        {"arc across the range: one piece", kTypeCodeArc, -M_PI / 2, M_PI / 2, steps(2 * half)},
        {"arc round the back: two pieces", kTypeCodeArc, M_PI / 4, -M_PI / 4, 2 * steps(half - M_PI / 4)},
        {"arc inside the range: itself", kTypeCodeArc, -M_PI / 8, M_PI / 8, steps(M_PI / 4)},
    };
    ASSERT_LT(steps(2 * half), steps(2 * M_PI) / 2) << "the range is less than half the circle";
    for (const Case& c : cases) {
        g_vectors.clear();
        Curve(c.type, -20, 50, r, c.start, c.end);
        ArcDrawVisible(0, 0);
        EXPECT_EQ(c.want, g_vectors.size()) << c.name;
    }
}

// The arc length as the view shows it: radius x sweep in a plain view (clockwise by the module's flag); the
// ellipse's length where the view stretches the plane; the degenerate value where it collapses.
TEST_F(ArcDisplayTest, ViewEllipseLengths) {
    TransformSetIdentity(&v1_->viewMatrix());
    CurrentViewport = v1_;
    EXPECT_NEAR(M_PI, ViewEllipseSetUp(2, 0, M_PI / 2), 1e-12);
    ArcDrawStateCurrent().clockwise = 1;
    EXPECT_NEAR(3 * M_PI, ViewEllipseSetUp(2, 0, M_PI / 2), 1e-12) << "clockwise the long way round";
    ArcDrawStateCurrent().clockwise = 0;
    struct Case {
        const char* name;
        double xx, xy, yx, yy;
        double start, end, want;
    };
    // Perimeter of the ellipse of semi-axes 2 and 1: 9.688448220547676.
    const Case cases[] = {
        {"stretched along x: whole ellipse", 2, 0, 0, 1, 0, 2 * M_PI, 9.688448220547676},
        {"stretched along x: a quarter", 2, 0, 0, 1, 0, M_PI / 2, 9.688448220547676 / 4},
        {"stretched along y, turned: whole", 0, -1, 2, 0, 0, 2 * M_PI, 9.688448220547676},
        {"even scale 3: a circle's arc", 3, 0, 0, 3, 0, M_PI, 3 * M_PI},
        {"collapsed plane", 1, 0, 0, 0, 0, M_PI, kEllipseDegenerateLength},
    };
    for (const Case& c : cases) {
        Transform34& m = v1_->viewMatrix();
        TransformSetIdentity(&m);
        m.m[0][0] = c.xx, m.m[0][1] = c.xy, m.m[1][0] = c.yx, m.m[1][1] = c.yy;
        UpdateTransformMask(&m);
        EXPECT_NEAR(c.want, ViewEllipseSetUp(1, c.start, c.end), 1e-4) << c.name;
    }
    TestViewportList::ScaledViews({v1_, v2_});
}

// A nested drawing keeps the module's state: the snapshot holds it and the restore puts it back.
TEST_F(ArcDisplayTest, DrawStateSnapshotRestoresTheCurrentArc) {
    ArcDrawState& st = ArcDrawStateCurrent();
    const ArcDrawState before = st;
    st.clockwise = 1;
    st.radius = 7;
    st.startWidth = 0.5;
    ArcDrawState* snapshot = ArcDrawStateSave();
    ASSERT_NE(nullptr, snapshot);
    Curve(kTypeCodeArc, 50, 50, 10, 0, M_PI);
    st.clockwise = 0;
    ArcDrawVisible(0, 0);
    EXPECT_EQ(10.0, st.radius);
    ArcDrawStateRestore(snapshot);
    EXPECT_EQ(1, st.clockwise);
    EXPECT_EQ(7.0, st.radius);
    EXPECT_EQ(0.5, st.startWidth);
    ArcDrawStateRestore(nullptr);
    st = before;
}

// A dashed circle: the pattern runs over the whole curve, not chord by chord.
TEST_F(ArcDisplayTest, LinetypedCircleRunsItsPatternAroundTheCurve) {
    Use(Linetype({2, -1}, 'A'));
    Curve(kTypeCodeCircle, 50, 50, 10, 0, 0);
    ArcDrawVisible(1, 0);
    // About 62.8 / 3 = 20 dashes, more pieces than chords (15).
    EXPECT_GT(g_vectors.size(), 18u);
    g_vectors.clear();
    ArcDrawVisible(0, 0);
    EXPECT_EQ(15u, g_vectors.size());
}

// Through the entity drawing: lines take their linetype, circles and arcs their chords, in every chained
// viewport.
TEST_F(ArcDisplayTest, EntityDrawingDrawsLinesDashedAndCurvesAsChords) {
    const SegmentDrawFn savedSegment = EntitySegmentDrawSet(nullptr);
    const LinetypedSegmentDrawFn savedLinetyped = EntityLinetypedSegmentDrawSet(nullptr);
    const EntityPrimitiveFn savedCircle = EntityPrimitiveSet(kTypeCodeCircle, nullptr);
    const EntityPrimitiveFn savedArc = EntityPrimitiveSet(kTypeCodeArc, nullptr);
    SegmentDrawInstall();
    ArcDisplayInstall();
    const int dashed = Linetype({5, -3}, 'A');
    LegacyEntityRecord& r = EntityRecord();
    const std::int16_t layer = r.LayerIndex, colour = r.Color, linetype = r.LinetypeIndex;
    const double thickness = r.Thickness;
    r.LayerIndex = 0;
    r.Color = 1;
    r.Thickness = 0;
    r.Normal[0] = r.Normal[1] = 0;
    r.Normal[2] = 1;

    r.TypeCode = kTypeCodeLine;
    r.LinetypeIndex = static_cast<std::int16_t>(dashed);
    r.P1 = Point3(10, 50, 0);
    r.P2 = Point3(90, 50, 0);
    DrawCurrentEntityWith(&Capture, nullptr, nullptr, 1);
    EXPECT_EQ(11u, g_vectors.size()) << "lead, 9 dashes, lead";

    g_vectors.clear();
    ViewportsChainAll();
    Curve(kTypeCodeCircle, 50, 50, 10, 0, 0);
    r.LinetypeIndex = 0;
    DrawCurrentEntityWith(&Capture, nullptr, nullptr, 1);
    EXPECT_EQ(40u, g_vectors.size()) << "20 chords (the finer viewport's count) in each of two viewports";

    r.LayerIndex = layer;
    r.Color = colour;
    r.LinetypeIndex = linetype;
    r.Thickness = thickness;
    EntityPrimitiveSet(kTypeCodeCircle, savedCircle);
    EntityPrimitiveSet(kTypeCodeArc, savedArc);
    EntityLinetypedSegmentDrawSet(savedLinetyped);
    EntitySegmentDrawSet(savedSegment);
}

}  // namespace segment_output_test
}  // namespace drafter
