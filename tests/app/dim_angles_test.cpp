// Tests of the dimension angle: the angle each sub-type gives and its fold into the readable half-turn
// (windows around 0 and the quarter turns, the half-turn flip); the rotation into the frame and back; which
// definition points each sub-type turns and transforms; the crossing of two implicit lines; and the undo
// record of the working state.
#include "commands/dimensions/dim_angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "app/editing_services.h"
#include "display/display_services.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/undo_log.h"
#include "input/input_services.h"

namespace drafter {
namespace {

constexpr double kDeg = HalfTurn / 180.0;
constexpr double kEps = 1e-12;

// The entity record, the working state, the stored normal and the rotation are globals that
// outlive a test. Each test therefore starts from cleared records and elevation 0, and the
// teardown puts back the world normal and a zero rotation.
class DimAnglesTest : public testing::Test {
protected:
    void SetUp() override {
        EntityRecord() = LegacyEntityRecord{};
        DimWork() = DimWorkState{};
        InputSpaceSettings()->elevation = 0.0;
    }
    void TearDown() override {
        EntityRecord() = LegacyEntityRecord{};
        DimStoreNormal(Point3(0.0, 0.0, 1.0));
        DimRotationSet(0.0);
    }
    // Replaces the whole flags word, so a case passes its sub-type and any flag bits joined
    // together.
    static void Dim(std::int16_t word) { EntityRecord().DimensionFlags = word; }
};

// An angle's difference from the expected one, taken round the circle.
double AngleGap(double have, double want) {
    // Angles of 179 and -179 degrees differ by 358, and the shorter way round gives the 2 degrees
    // that matter.
    const double d = std::fmod(std::fabs(have - want), FullTurn);
    return std::min(d, FullTurn - d);
}

// ---- The angle by sub-type --------------------------------------------------------------------------------

struct SubtypeCase {
    const char* name;
    std::int16_t word;
    // Sets just the fields that the case is about; the others keep the values of a cleared record,
    // so the radius case measures from P7 at the origin.
    std::function<void(LegacyEntityRecord&)> fill;
    double angle;  // after the fold
    int flipped;
};

TEST_F(DimAnglesTest, EachSubtypeGivesItsAngleFolded) {
    // The names count the definition points from P1, while the record's fields run from P5: P1 to
    // P4 are P5 to P8, and the fifth is ArcPoint. For the rotated, aligned, radius and diameter
    // cases the expected angle is the drawn direction with its sign turned round, then folded.
    const SubtypeCase cases[] = {
        {"rotated 30", kDimRotated, [](LegacyEntityRecord& r) { r.DimRotation = 30 * kDeg; }, -30 * kDeg, 0},
        {"rotated adds the horizontal direction", kDimRotated,
         [](LegacyEntityRecord& r) {
             // The two angles add up to 30 degrees before the sign is turned, which gives -30.
             r.DimRotation = 20 * kDeg;
             r.DimHorizontalDir = 10 * kDeg;
         },
         -30 * kDeg, 0},
        {"rotated 180 folds to 0 flipped", kDimRotated,
         [](LegacyEntityRecord& r) { r.DimRotation = HalfTurn; }, 0.0, 1},
        {"rotated 90 stays at the quarter turn", kDimRotated,
         [](LegacyEntityRecord& r) { r.DimRotation = QuarterTurn; }, QuarterTurn, 0},
        {"aligned up to the right", kDimAligned,
         [](LegacyEntityRecord& r) {
             // The direction from P5 to P6 is 45 degrees, which gives -45.
             r.P5 = Point3(0, 0, 0);
             r.P6 = Point3(1, 1, 0);
         },
         -45 * kDeg, 0},
        {"aligned down to the left reads the same way, flipped", kDimAligned,
         [](LegacyEntityRecord& r) {
             // The direction is now 225 degrees. Turned round it is -225, the same as 135, and the
             // fold takes off a half turn to reach -45 and marks the flip.
             r.P5 = Point3(1, 1, 0);
             r.P6 = Point3(0, 0, 0);
         },
         -45 * kDeg, 1},
        {"aligned ignores P3 and P4", kDimAligned,
         [](LegacyEntityRecord& r) {
             // P5 stays at the origin, so P5 to P6 runs along x and gives 0. Measuring from P7 to
             // P8 would give a quarter turn instead.
             r.P6 = Point3(2, 0, 0);
             r.P7 = Point3(0, 0, 0);
             r.P8 = Point3(0, 5, 0);
         },
         0.0, 0},
        {"radius straight down snaps to the quarter turn", kDimRadius,
         [](LegacyEntityRecord& r) { r.P8 = Point3(0, -2, 0); }, QuarterTurn, 0},
        {"diameter along P3 -> P4", kDimDiameter,
         [](LegacyEntityRecord& r) {
             // P8 lies at 20 degrees as seen from P7, which gives -20. Moving both points off the
             // origin shows that the difference is measured and not P8 alone.
             r.P7 = Point3(1, 1, 0);
             r.P8 = Point3(1 + std::cos(20 * kDeg), 1 + std::sin(20 * kDeg), 0);
         },
         -20 * kDeg, 0},
        {"ordinate along y", kDimOrdinate, [](LegacyEntityRecord&) {}, 0.0, 0},
        {"ordinate along x (0x40)", kDimOrdinate | kDimFlagOrdinateX, [](LegacyEntityRecord&) {}, QuarterTurn,
         0},
        {"flags above the sub-type do not change it", kDimAligned | 0x20,
         [](LegacyEntityRecord& r) { r.P6 = Point3(0, -1, 0); }, QuarterTurn, 0},
        // Three points: vertex P3, legs P1 and P2, arc location P4.
        {"three points, arc inside the right angle", kDimAngular3Point,
         [](LegacyEntityRecord& r) {
             // P7 is left at the origin as the vertex, with the legs at 0 and 90 degrees and the
             // arc point at 45, between them.
             r.P5 = Point3(1, 0, 0);
             r.P6 = Point3(0, 1, 0);
             r.P8 = Point3(1, 1, 0);
         },
         -45 * kDeg, 1},
        {"three points, arc on the reflex side", kDimAngular3Point,
         [](LegacyEntityRecord& r) {
             r.P5 = Point3(1, 0, 0);
             r.P6 = Point3(0, 1, 0);
             r.P8 = Point3(-1, -1, 0);
         },
         -45 * kDeg, 0},
        {"three points, text placed by the user (0x80)", kDimAngular3Point | kDimFlagUserText,
         [](LegacyEntityRecord& r) {
             // The text lies at 60 degrees as seen from the vertex P7, and the expected angle is
             // 90 - 60 = 30. The legs are not set, so the result rests on the vertex and the text
             // point.
             r.P7 = Point3(1, 1, 0);
             r.TextMidpoint = Point3(1 + std::cos(60 * kDeg), 1 + std::sin(60 * kDeg), 0);
         },
         30 * kDeg, 0},
        // Two lines: P1-P2 and P3-P4, arc location P5.
        {"two lines, arc between them", kDimAngular2Line,
         [](LegacyEntityRecord& r) {
             // The lines lie on the two axes but neither segment reaches the origin, so the vertex
             // has to come from extending them. The figure is then that of the three-point case
             // above and gives the same answer.
             r.P5 = Point3(1, 0, 0);
             r.P6 = Point3(2, 0, 0);
             r.P7 = Point3(0, 1, 0);
             r.P8 = Point3(0, 2, 0);
             r.ArcPoint = Point3(1, 1, 0);
         },
         -45 * kDeg, 1},
        {"two lines, arc in the sector across the vertex", kDimAngular2Line,
         [](LegacyEntityRecord& r) {
             r.P5 = Point3(1, 0, 0);
             r.P6 = Point3(2, 0, 0);
             r.P7 = Point3(0, 1, 0);
             r.P8 = Point3(0, 2, 0);
             // Same lines, but the arc point is now in the second quadrant. The arc point picks
             // the sector, and the result turns from -45 to 45.
             r.ArcPoint = Point3(-1, 1, 0);
         },
         45 * kDeg, 1},
        {"two parallel lines give zero", kDimAngular2Line,
         [](LegacyEntityRecord& r) {
             // The lines y = 0 and y = 1 never meet, so there is no vertex to measure from.
             r.P5 = Point3(0, 0, 0);
             r.P6 = Point3(1, 0, 0);
             r.P7 = Point3(0, 1, 0);
             r.P8 = Point3(1, 1, 0);
             r.ArcPoint = Point3(0.5, 3, 0);
         },
         0.0, 0},
        {"an unknown sub-type keeps the angle, folded", 9, [](LegacyEntityRecord&) {}, 0.3, 0},
    };
    for (const SubtypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, or points set by an earlier one would count as input here.
        EntityRecord() = LegacyEntityRecord{};
        Dim(c.word);
        c.fill(EntityRecord());
        // The unknown sub-type must hand this 0.3 back. It is already inside the readable range,
        // so the fold leaves it alone.
        DimWork().lineAngle = 0.3;
        // The next three values are set to something other than a finished computation leaves: the
        // measured value must come back as 0, the done mark as 1, and the flip mark must be
        // cleared where no flip is expected.
        DimWork().measuredValue = 7.0;
        DimMeasureDone() = 0;
        DimAngleFlipped() = 1;
        DimAngleCompute();
        EXPECT_LT(AngleGap(DimWork().lineAngle, c.angle), 1e-9) << DimWork().lineAngle / kDeg;
        // Whatever the sub-type, the folded angle lies between minus and plus a quarter turn; the
        // small margin allows for rounding.
        EXPECT_LE(DimWork().lineAngle, QuarterTurn + kEps);
        EXPECT_GE(DimWork().lineAngle, -QuarterTurn - kEps);
        EXPECT_EQ(c.flipped, DimAngleFlipped());
        EXPECT_EQ(1, DimMeasureDone());
        EXPECT_EQ(0.0, DimWork().measuredValue);
    }
}

TEST_F(DimAnglesTest, MeasuringLeavesTheLegsOfTheRecordInTheirOrder) {
    Dim(kDimAngular3Point);
    EntityRecord().P5 = Point3(1, 0, 0);
    EntityRecord().P6 = Point3(0, 1, 0);
    // The swap may take place in the working values but must not reach the stored P5 and P6, or
    // measuring would change the entity itself.
    EntityRecord().P8 = Point3(-1, -1, 0);  // the reflex side swaps the legs of the picture
    DimAngleCompute();
    EXPECT_EQ(1.0, EntityRecord().P5.x);
    EXPECT_EQ(1.0, EntityRecord().P6.y);
}

// ---- The fold windows -------------------------------------------------------------------------------------

TEST_F(DimAnglesTest, FoldWindowsAndTheHalfTurnFlip) {
    // The cases sit at 0.9 and 3 windows from a snapping angle, well inside or outside, so they
    // follow the constant if its width is changed slightly.
    const double w = kDimAngleWindow;
    struct Case {
        const char* name;
        double in;
        double out;
        int flipped;
    };
    // Outside the windows an angle beyond a quarter turn loses or gains a half turn and is marked
    // as flipped: 135 - 180 = -45 and -200 + 180 = -20. The downward quarter turn is the
    // exception: it becomes the upward one without the mark.
    const Case cases[] = {
        {"zero", 0.0, 0.0, 0},
        {"inside the zero window above", 0.9 * w, 0.0, 0},
        {"inside the zero window below", -0.9 * w, 0.0, 0},
        {"a full turn is zero", FullTurn, 0.0, 0},
        {"just past the zero window stays", 3 * w, 3 * w, 0},
        {"upward quarter turn", QuarterTurn, QuarterTurn, 0},
        {"inside the upward window", QuarterTurn + 0.9 * w, QuarterTurn, 0},
        {"downward quarter turn snaps up, not flipped", -QuarterTurn, QuarterTurn, 0},
        {"inside the downward window", -QuarterTurn - 0.9 * w, QuarterTurn, 0},
        {"just below the upward window stays", QuarterTurn - 3 * w, QuarterTurn - 3 * w, 0},
        {"just past the upward window reads downward, flipped", QuarterTurn + 3 * w, -QuarterTurn + 3 * w, 1},
        {"a half turn folds to 0 flipped", HalfTurn, 0.0, 1},
        {"45 stays", 45 * kDeg, 45 * kDeg, 0},
        {"-45 stays", -45 * kDeg, -45 * kDeg, 0},
        {"135 folds to -45 flipped", 135 * kDeg, -45 * kDeg, 1},
        {"225 folds to 45 flipped", 225 * kDeg, 45 * kDeg, 1},
        {"315 is -45", 315 * kDeg, -45 * kDeg, 0},
        {"-200 folds to -20 flipped", -200 * kDeg, -20 * kDeg, 1},
        // The fold's own rounding leaves the angle a hair below a full turn away: not a flip.
        {"an angle past the half turn that reads upright as it is", 4.864072317121257,
         4.864072317121257 - FullTurn, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DimWork().lineAngle = c.in;
        // Starts at the opposite of the expected mark, so the fold has to write it in both
        // directions and a stale value is caught.
        DimAngleFlipped() = 1 - c.flipped;
        DimAngleFold();
        EXPECT_NEAR(c.out, DimWork().lineAngle, 1e-14);
        EXPECT_EQ(c.flipped, DimAngleFlipped());
    }
}

// ---- Rotation --------------------------------------------------------------------------------------------

TEST_F(DimAnglesTest, RotationForwardAndBack) {
    // The return value tells whether there is a rotation at all. The test is exact and has no
    // window: even -1e-300 counts as one.
    EXPECT_EQ(0, DimRotationSet(0.0));
    EXPECT_EQ(1, DimRotationSet(-1e-300));

    EXPECT_EQ(1, DimRotationSet(QuarterTurn));
    double x = 1.0;
    double y = 0.0;
    // A positive angle turns counter-clockwise, taking (1, 0) to (0, 1).
    DimRotateForward(&x, &y);
    EXPECT_NEAR(0.0, x, kEps);
    EXPECT_NEAR(1.0, y, kEps);
    DimRotateBack(&x, &y);
    EXPECT_NEAR(1.0, x, kEps);
    EXPECT_NEAR(0.0, y, kEps);

    for (const double angle : {30 * kDeg, -100 * kDeg, 3.0}) {
        DimRotationSet(angle);
        Point3 p(3.5, -2.25, 7.0);
        DimRotatePointForward(&p);
        // This is x cos - y sin; the plus sign comes from y being -2.25.
        EXPECT_NEAR(3.5 * std::cos(angle) + 2.25 * std::sin(angle), p.x, kEps);
        EXPECT_NEAR(-2.25 * std::cos(angle) + 3.5 * std::sin(angle), p.y, kEps);
        // Compared exactly, since the rotation is about z and must not touch that coordinate.
        EXPECT_EQ(7.0, p.z);
        DimRotatePointBack(&p);
        EXPECT_NEAR(3.5, p.x, kEps);
        EXPECT_NEAR(-2.25, p.y, kEps);
    }
    EXPECT_EQ(-1.0, SignOf(-1e-300));
    // Zero counts as positive, so the callers get 1 or -1 for these inputs and no zero factor.
    EXPECT_EQ(1.0, SignOf(0.0));
    EXPECT_EQ(1.0, SignOf(2.0));
}

// ---- Which definition points each sub-type moves
// -----------------------------------------------------------

void FillDistinctPoints() {
    LegacyEntityRecord& r = EntityRecord();
    Point3* points[] = {&r.P5, &r.P6, &r.P7, &r.P8, &r.ArcPoint, &r.TextMidpoint};
    // The points run from (1, -3, 0) to (6, 7, 2.5). None of them has x and y both zero, since
    // such a point would stay put under a rotation and look as if it had been skipped.
    for (int i = 0; i < 6; ++i) *points[i] = Point3(i + 1.0, 2.0 * i - 3.0, 0.5 * i);
}

// The indexes (1..6) of the points that differ from FillDistinctPoints' values.
std::set<int> MovedPoints() {
    LegacyEntityRecord& r = EntityRecord();
    const Point3* points[] = {&r.P5, &r.P6, &r.P7, &r.P8, &r.ArcPoint, &r.TextMidpoint};
    std::set<int> moved;
    // The formula must stay the same as in FillDistinctPoints. The limit of 1e-9 forgives the
    // rounding of a turn there and back, which would otherwise be reported as a move.
    for (int i = 0; i < 6; ++i) {
        const Point3 want(i + 1.0, 2.0 * i - 3.0, 0.5 * i);
        if (std::fabs(points[i]->x - want.x) + std::fabs(points[i]->y - want.y) +
                std::fabs(points[i]->z - want.z) >
            1e-9)
            moved.insert(i + 1);
    }
    return moved;
}

TEST_F(DimAnglesTest, EachSubtypeMovesItsOwnPoints) {
    struct Case {
        std::int16_t subtype;
        std::set<int> rotate;
        std::set<int> transform;
        std::set<int> rotateBy;
    };
    // Turning by a given angle takes the text midpoint, point 6, along for each sub-type, whereas
    // the plane transform leaves points 5 and 6 alone throughout. The frame rotation takes point 6
    // for the two angular kinds. Sub-type 11 is not a known one and moves P8, plus the text when
    // turning by an angle.
    const Case cases[] = {
        {kDimRotated, {1, 2, 4}, {1, 2, 4}, {1, 2, 4, 6}},
        {kDimAligned, {1, 2, 4}, {1, 2, 4}, {1, 2, 4, 6}},
        {kDimAngular2Line, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}, {1, 2, 3, 4, 5, 6}},
        {kDimDiameter, {3, 4}, {3, 4}, {3, 4, 6}},
        {kDimRadius, {3, 4}, {3, 4}, {3, 4, 6}},
        {kDimAngular3Point, {1, 2, 3, 4, 6}, {1, 2, 3, 4}, {1, 2, 3, 4, 6}},
        {kDimOrdinate, {1, 2, 4}, {1, 2, 4}, {1, 2, 4, 6}},
        {11, {4}, {4}, {4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype);
        Dim(c.subtype);

        // Into the frame and back out.
        FillDistinctPoints();
        // Any angle that counts as zero would make the rotation do nothing and every set of moved
        // points come out empty.
        DimWork().lineAngle = 40 * kDeg;
        DimDefPointsRotate();
        EXPECT_EQ(c.rotate, MovedPoints());
        DimDefPointsUnrotate();
        EXPECT_EQ(std::set<int>{}, MovedPoints());

        // Into the plane of a tilted normal and back out.
        FillDistinctPoints();
        // The normal has unit length, as 0.36 + 0.64 = 1, and is tilted so that the plane differs
        // from the world plane.
        DimStoreNormal(Point3(0.0, 0.6, 0.8));
        DimTransformDefPoints(1);
        EXPECT_EQ(c.transform, MovedPoints());
        // An argument of 1 goes into the plane and 0 comes back out. The points must then be where
        // they began, which shows that both ways handle the same points.
        DimTransformDefPoints(0);
        EXPECT_EQ(std::set<int>{}, MovedPoints());

        FillDistinctPoints();
        DimDefPointsRotateBy(25 * kDeg);
        EXPECT_EQ(c.rotateBy, MovedPoints());
        DimDefPointsRotateBy(-25 * kDeg);
        EXPECT_EQ(std::set<int>{}, MovedPoints());
    }
}

TEST_F(DimAnglesTest, NothingTurnsByAZeroAngle) {
    Dim(kDimAngular2Line);
    FillDistinctPoints();
    DimDefPointsRotateBy(0.0);
    // An angle well inside the snapping window counts as no turn, and so does the full turn that
    // follows.
    DimDefPointsRotateBy(0.4 * kDimAngleWindow);
    DimDefPointsRotateBy(FullTurn);
    EXPECT_EQ(std::set<int>{}, MovedPoints());

    // A zero dimension angle keeps the points, and so does undoing it.
    DimWork().lineAngle = 0.0;
    DimDefPointsRotate();
    DimDefPointsUnrotate();
    EXPECT_EQ(std::set<int>{}, MovedPoints());

    // A world normal keeps them too; the dimension transform then moves a point as the identity.
    DimStoreNormal(Point3(0.0, 0.0, 1.0));
    DimTransformDefPoints(1);
    EXPECT_EQ(std::set<int>{}, MovedPoints());
    Point3 p(1, 2, 3);
    // The single-point call has no sub-type to consult and still runs under the world normal,
    // where x and z must come back exactly.
    DimTransformPoint(&p);
    EXPECT_EQ(1.0, p.x);
    EXPECT_EQ(3.0, p.z);
}

TEST_F(DimAnglesTest, TheTransformTakesPointsIntoTheNormalsPlane) {
    // A normal along x: the plane's points keep their distance from the origin and gain the normal's
    // coordinate as their z.
    Dim(kDimRadius);
    // With the normal along x, the x of 4 becomes the new z, and what is left in the plane has the
    // length of (1, 2), the square root of 5. The check uses that length alone, so it does not
    // depend on how the plane's own axes are turned.
    EntityRecord().P7 = Point3(4.0, 1.0, 2.0);
    DimStoreNormal(Point3(1.0, 0.0, 0.0));
    DimTransformDefPoints(1);
    EXPECT_NEAR(4.0, EntityRecord().P7.z, kEps);
    EXPECT_NEAR(std::sqrt(5.0), std::hypot(EntityRecord().P7.x, EntityRecord().P7.y), kEps);
}

// ---- Crossing of two implicit lines
// --------------------------------------------------------------------------

TEST_F(DimAnglesTest, LinesCrossAtTheCurrentElevation) {
    // Two flat lines give no z of their own; the crossing takes it from this setting, hence the
    // 2.5 expected below.
    InputSpaceSettings()->elevation = 2.5;
    struct Case {
        const char* name;
        Line2 a;
        Line2 b;
        int crosses;
        double x;
        double y;
    };
    // A line holds a, b and c of ax + by + c = 0, so {1, 0, -2} is x = 2. Scaling the coefficients
    // by 1e8 must not change the answer, so the parallel test has to be relative to their size. A
    // difference of 1e-13 counts as parallel, while 1e-6 still crosses: subtracting the lines
    // leaves 1e-6 x = 1, so x is 1e6.
    const Case cases[] = {
        {"x = 2 and y = 3", {1, 0, -2}, {0, 1, -3}, 1, 2.0, 3.0},
        {"y = x and y = -x + 4", {1, -1, 0}, {1, 1, -4}, 1, 2.0, 2.0},
        {"large coefficients", {1e8, -1e8, 0}, {1e8, 1e8, -4e8}, 1, 2.0, 2.0},
        {"parallel", {1, -1, 0}, {2, -2, 5}, 0, 0, 0},
        {"the same line", {0, 1, -1}, {0, 3, -3}, 0, 0, 0},
        {"nearly parallel by the relative test", {1.0, 1.0, 0}, {1.0 + 1e-13, 1.0, -1.0}, 0, 0, 0},
        {"slightly apart is a crossing", {1.0, 1.0, 0}, {1.0 + 1e-6, 1.0, -1.0}, 1, 1e6, -1e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value -7 marks the point as unwritten; lines that do not cross must leave it as it
        // was.
        Point3 out(-7, -7, -7);
        EXPECT_EQ(c.crosses, Line2Intersect(&c.a, &c.b, &out));
        if (c.crosses) {
            // The tolerance grows with the coordinate, because a crossing at 1e6 from nearly
            // parallel lines carries far more rounding than one at 2.
            EXPECT_NEAR(c.x, out.x, 1e-6 * (1 + std::fabs(c.x)));
            EXPECT_NEAR(c.y, out.y, 1e-6 * (1 + std::fabs(c.y)));
            EXPECT_EQ(2.5, out.z);
        } else {
            EXPECT_EQ(-7.0, out.x);
            EXPECT_EQ(-7.0, out.z);
        }
    }
}

TEST(DimAnglesSort, SortsInPlace) {
    double a[] = {3.0, 0.5, 6.0, 0.5, 1.0};
    // The count is 4 although the array has five values. The last one, 1.0, would move in front of
    // 3.0 if the sort ran past the count.
    AnglesSort(a, 4);
    EXPECT_EQ(0.5, a[0]);
    EXPECT_EQ(0.5, a[1]);
    EXPECT_EQ(3.0, a[2]);
    EXPECT_EQ(6.0, a[3]);
    EXPECT_EQ(1.0, a[4]);  // beyond n: untouched
}

// ---- Undo ------------------------------------------------------------------------------------------------

TEST_F(DimAnglesTest, UndoTakesTheWorkingStateAndTheLastPointBack) {
    // The hooks are shared by the whole program, so the old set is kept and installed again at the
    // end.
    const EditingAppHooks oldEditing = EditingAppHooksGet();
    EditingServicesInstall();
    UndoLogReset();
    DimWork().lineAngle = 0.25;
    DimWork().lineEnds[1] = Point3(1, 2, 3);
    DimWork().textSide = -1;
    DisplayUcsRecord()->lastPoint = Point3(4, 5, 6);

    UndoCommandMark(1, "DIM");
    // The state has to be saved after the command mark and before the changes, since undo returns
    // to what was recorded at this point.
    DimSaveStateForUndo();
    DimWork().lineAngle = 9.0;
    DimWork().lineEnds[1] = Point3(7, 7, 7);
    DimWork().textSide = 1;
    DimWork().workingSubtype = 3;
    DisplayUcsRecord()->lastPoint = Point3(0, 0, 0);
    EXPECT_EQ(0, UndoCheckEnabled(1));

    EXPECT_EQ(0.25, DimWork().lineAngle);
    EXPECT_EQ(2.0, DimWork().lineEnds[1].y);
    EXPECT_EQ(-1, DimWork().textSide);
    // Was never set before the save, so undo must return it to the 0 of the cleared state and not
    // keep the 3.
    EXPECT_EQ(0, DimWork().workingSubtype);
    EXPECT_EQ(5.0, DisplayUcsRecord()->lastPoint.y);

    UndoCommandMark(0, nullptr);
    UndoLogReset();
    // The fixture does not reset the last point, so the test clears it itself.
    DisplayUcsRecord()->lastPoint = Point3();
    EditingAppHooksInstall(oldEditing);
}

}  // namespace
}  // namespace drafter
