// FILLET and CHAMFER: the relation of two 3-D lines, the error report, the plane routines of each pair
// (tables of cases), and both commands through the real command loop on drawings saved and reopened.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/modify/fillet_chamfer.h"
#include "database/tables/header_vars.h"
#include "display/display_services.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/settings_copy.h"
#include "geometry/transform34.h"
#include "tests/app/headless_session.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace fillet_chamfer_test {

// One absolute tolerance serves both lengths and angles in radians. The generated cases set their
// own limits instead: 1e-9 for a radius, or 1e-6 scaled by the length where lengths vary widely.
constexpr double kTol = 1e-6;
const double kPi = std::acos(-1.0);
// Half the distance between the two touching points in the line and circle tests. A fillet centre
// 1 above the line y = 0 and 3 from (5, 3) lies sqrt(3 * 3 - 2 * 2) = sqrt 5 to either side of x =
// 5.
const double kRoot5 = std::sqrt(5.0);

// Only x and y are compared, so a point at the wrong height still passes. A test where z matters
// has to check it itself, as the upright-plane test does.
bool Near(const Point3& p, double x, double y) {
    return std::fabs(p.x - x) < kTol && std::fabs(p.y - y) < kTol;
}
// Two angles equal modulo a full turn.
bool SameAngle(double a, double b) {
    // std::remainder folds the difference into -pi to pi, so 0 matches 2 pi and -41.8 degrees
    // matches 318.2. With fmod a difference just under a full turn would stay near 2 pi and fail.
    return std::fabs(std::remainder(a - b, 2 * kPi)) < kTol;
}
double Deg(double d) {
    return d * kPi / 180.0;
}

// ---- How two 3-D lines lie
// ------------------------------------------------------------------------------------

TEST(LinePairRelationTest, TellsHowTwoLinesLieAndGivesTheirPlane) {
    struct Case {
        // Each line is given by two points but judged as endless. In "meeting beyond their ends"
        // the lines run through (0, 0) and (1, 1), and through (4, 0) and (3, 1), at height 5.
        // They meet at (2, 2, 5), outside both segments, and still count as intersecting.
        const char* what;
        Point3 a1, a2, b1, b2;
        int relation;
        Vector3 normal;  // up to sign, for 3 and 7
    } const cases[] = {
        {"first degenerate", {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0}, kLinesDegenerate, {}},
        {"second degenerate", {0, 0, 0}, {1, 0, 0}, {2, 2, 0}, {2, 2, 0}, kLinesDegenerate, {}},
        {"collinear", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {5, 0, 0}, kLinesCollinear, {}},
        {"collinear from a shared start", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {-4, 0, 0}, kLinesCollinear, {}},
        {"parallel in the x-y plane", {0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {3, 2, 0}, kLinesParallel, {0, 0, 1}},
        {"parallel in the x-z plane", {0, 0, 0}, {0, 0, 1}, {2, 0, 0}, {2, 0, 3}, kLinesParallel, {0, 1, 0}},
        {"meeting at a shared start", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 2}, kLinesIntersect, {0, 1, 0}},
        {"crossing in the x-y plane",
         {0, 0, 0},
         {4, 0, 0},
         {2, -1, 0},
         {2, 3, 0},
         kLinesIntersect,
         {0, 0, 1}},
        {"meeting beyond their ends", {0, 0, 5}, {1, 1, 5}, {4, 0, 5}, {3, 1, 5}, kLinesIntersect, {0, 0, 1}},
        {"skew", {0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 2, 1}, kLinesSkew, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start value has a length of about 15.6, so a call that reports a plane but never
        // writes the normal fails the unit-length check below.
        Vector3 n(9, 9, 9);
        EXPECT_EQ(LinePairRelation(c.a1, c.a2, c.b1, c.b2, &n), c.relation);
        const Point3 points[4] = {c.a1, c.a2, c.b1, c.b2};
        Vector3 m(9, 9, 9);
        // The array form must give the same relation with the points in the order a1, a2, b1, b2.
        // Only its return code is compared; the checks below look at the normal from the first
        // call.
        EXPECT_EQ(LinePairRelationOf(points, &m), c.relation);
        // Two lines fix a single plane only when they are parallel and apart or when they cross.
        // Degenerate, collinear and skew pairs have no such plane, so their normal is not looked
        // at.
        if (c.relation == kLinesParallel || c.relation == kLinesIntersect) {
            // The absolute value accepts either direction of the normal. The length check that
            // follows is needed as well, because a longer vector leaning away from the plane's
            // normal could also give a dot product of 1.
            EXPECT_NEAR(std::fabs(Vector3Dot(n, c.normal)), 1.0, kTol) << n.x << " " << n.y << " " << n.z;
            EXPECT_NEAR(Vector3Length(n), 1.0, kTol);
        }
    }
}

// ---- The error report
// -------------------------------------------------------------------------------------------

class FilletChamferErrorTest : public HeadlessSession {};

TEST_F(FilletChamferErrorTest, EachCodePrintsItsMessageAndSevenNothing) {
    const struct {
        // A `which` of 1 names the first object and 0 the second. In this table it changes the
        // text for kJoinTooLarge and kJoinBadSegment.
        int code, which;
        const char* text;
    } cases[] = {
        {kJoinTooLarge, 1, "too large for the first object"},
        {kJoinTooLarge, 0, "too large for the second object"},
        {kJoinBadSegment, 1, "The first polyline segment cannot be joined"},
        {kJoinBadSegment, 0, "The second polyline segment cannot be joined"},
        {kJoinParallel, 0, "The lines are parallel."},
        {kJoinNoFillet, 0, "No arc of that radius touches both objects."},
        {kJoinNotPlanar, 0, "do not lie in one plane"},
        {kJoinNotAdjacent, 0, "not next to each other"},
        {kJoinZeroLength, 0, "zero length"},
        {kJoinNothing, 0, ""},
        {0, 0, ""},
        {9, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The capture lives for one case only, so text printed for an earlier code cannot satisfy
        // or spoil a later one.
        ConsoleCapture capture;
        FilletChamferError(c.code, c.which);
        const std::string out = capture.Text();
        // Silence needs its own comparison: searching for an empty string succeeds in any output,
        // so the find below would pass even if a message had been printed.
        if (*c.text == 0)
            EXPECT_EQ(out, "");
        else
            EXPECT_NE(out.find(c.text), std::string::npos) << out;
    }
}

// ---- Corners of two straight pieces
// ---------------------------------------------------------------------------

TEST(CornerJoinTest, FilletsAndChamfersACornerOrSaysWhyNot) {
    // The corner at the origin; piece a runs along +x to (10, 0), piece b to (0, 10) unless told.
    struct Case {
        const char* what;
        Point3 farB;
        // The values are, in order: 1 for a fillet or 0 for a chamfer, the radius, two chamfer
        // values, and a flag. With the flag at 0 the two chamfer values are distances along a and
        // b; with 1 they are the length along a and the angle of the cut there, in radians.
        JoinParams params;
        // `which` matters only with kJoinTooLarge, where 1 means piece a is too short and 0 means
        // piece b. `piece` tells what was added: 0 nothing, 1 an arc, 2 a straight cut. A chamfer
        // with a single zero distance still adds a cut; with both zero it adds nothing.
        int code, which, piece;
        // A fillet touches each piece at radius / tan(angle / 2) from the corner. For 60 degrees
        // and radius 1 that is sqrt 3, so tb is sqrt 3 * (cos 60, sin 60) = (0.866, 1.5). At a
        // right angle the distance equals the radius, so radius 12 overruns a's length of 10 while
        // b, 20 long here, still fits.
        Point3 ta, tb;
    } const cases[] = {
        {"fillet of a right angle", {0, 10, 0}, {1, 2.0, 0, 0, 0}, kJoinOk, 0, 1, {2, 0, 0}, {0, 2, 0}},
        {"fillet of 60 degrees",
         {5, 5 * std::sqrt(3.0), 0},
         {1, 1.0, 0, 0, 0},
         kJoinOk,
         0,
         1,
         {std::sqrt(3.0), 0, 0},
         {std::sqrt(3.0) / 2, 1.5, 0}},
        {"radius 0 joins at the corner", {0, 10, 0}, {1, 0.0, 0, 0, 0}, kJoinOk, 0, 0, {0, 0, 0}, {0, 0, 0}},
        {"radius too large for a", {0, 20, 0}, {1, 12.0, 0, 0, 0}, kJoinTooLarge, 1, 0, {}, {}},
        {"radius too large for b", {0, 5, 0}, {1, 7.0, 0, 0, 0}, kJoinTooLarge, 0, 0, {}, {}},
        {"parallel pieces", {20, 0, 0}, {1, 1.0, 0, 0, 0}, kJoinParallel, 0, 0, {}, {}},
        {"opposite pieces", {-20, 0, 0}, {1, 1.0, 0, 0, 0}, kJoinParallel, 0, 0, {}, {}},
        {"zero length b", {0, 0, 0}, {1, 1.0, 0, 0, 0}, kJoinZeroLength, 0, 0, {}, {}},
        {"chamfer by distances", {0, 10, 0}, {0, 0.0, 1.0, 3.0, 0}, kJoinOk, 0, 2, {1, 0, 0}, {0, 3, 0}},
        {"chamfer of distance 0 on a",
         {0, 10, 0},
         {0, 0.0, 0.0, 3.0, 0},
         kJoinOk,
         0,
         2,
         {0, 0, 0},
         {0, 3, 0}},
        {"chamfer of nothing", {0, 10, 0}, {0, 0.0, 0.0, 0.0, 0}, kJoinOk, 0, 0, {0, 0, 0}, {0, 0, 0}},
        {"chamfer too long for a", {0, 10, 0}, {0, 0.0, 11.0, 1.0, 0}, kJoinTooLarge, 1, 0, {}, {}},
        {"chamfer too long for b", {0, 10, 0}, {0, 0.0, 1.0, 11.0, 0}, kJoinTooLarge, 0, 0, {}, {}},
        {"chamfer by length and 45 degrees",
         {0, 10, 0},
         {0, 0.0, 2.0, Deg(45), 1},
         kJoinOk,
         0,
         2,
         {2, 0, 0},
         {0, 2, 0}},
        {"chamfer by length and 30 degrees",
         {0, 10, 0},
         {0, 0.0, 3.0, Deg(30), 1},
         kJoinOk,
         0,
         2,
         {3, 0, 0},
         {0, std::sqrt(3.0), 0}},
        {"chamfer angle that never meets b",
         {0, 10, 0},
         {0, 0.0, 2.0, Deg(95), 1},
         kJoinTooLarge,
         0,
         0,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CornerJoin join;
        EXPECT_EQ(CornerJoin2D(Point3(0, 0, 0), Point3(10, 0, 0), c.farB, c.params, &join), c.code);
        if (c.code != kJoinOk) {
            // The side at fault is read for this code alone; for parallel or zero-length pieces
            // the table's 0 in `which` is only a filler.
            if (c.code == kJoinTooLarge) {
                EXPECT_EQ(join.which, c.which);
            }
            continue;
        }
        EXPECT_EQ(join.piece, c.piece);
        EXPECT_TRUE(Near(join.ta, c.ta.x, c.ta.y)) << join.ta.x << "," << join.ta.y;
        EXPECT_TRUE(Near(join.tb, c.tb.x, c.tb.y)) << join.tb.x << "," << join.tb.y;
        // The centre, angles and bulge describe an arc, so they are checked only when one was
        // made.
        if (c.piece == 1) {
            // The arc touches both pieces: its centre is the radius from each, its ends are the touching
            // points, and it turns less than half a turn.
            EXPECT_NEAR(std::hypot(join.centre.x - join.ta.x, join.centre.y - join.ta.y), c.params.radius,
                        kTol);
            EXPECT_NEAR(std::hypot(join.centre.x - join.tb.x, join.centre.y - join.tb.y), c.params.radius,
                        kTol);
            EXPECT_NEAR(std::fabs(join.centre.y), c.params.radius, kTol);  // tangent to the x axis
            // fmod keeps the sign of its first operand. Adding two full turns first makes a
            // negative difference positive, so an arc from 270 degrees to 0 gives a sweep of 90
            // and not -270.
            const double sweep = std::fmod(join.end - join.start + 4 * kPi, 2 * kPi);
            EXPECT_LT(sweep, kPi);
            // A bulge is the tangent of a quarter of the arc's sweep, with a sign for the turning
            // direction. A right-angled corner turns by pi / 2 and gives tan(pi / 8), about 0.414.
            // Only the size is checked here; the generated corners below check the sign too.
            EXPECT_NEAR(std::fabs(join.bulge), std::tan(sweep / 4), kTol);
        }
    }
}

TEST(CornerJoinTest, FilletArcTouchesBothPiecesForAnyCorner) {
    // Corners of every opening and orientation (a fixed sequence): the arc touches each piece at its
    // touching point, turns by pi less the corner's angle, and its bulge runs from ta to tb.
    unsigned seed = 12345;
    // A linear congruential generator: the unsigned arithmetic wraps round without error, and the
    // fixed seed repeats the same numbers on each run. The lowest 8 bits are dropped and the next
    // 16 give a value from 0 up to, but not including, 1.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xFFFF) / 65536.0;
    };
    for (int i = 0; i < 300; ++i) {
        const Point3 corner(20 * next() - 10, 20 * next() - 10, 0);
        const double dirA = 2 * kPi * next();
        // The opening stays between 0.05 and pi - 0.05 radians. Nearer to 0 or pi the pieces would
        // be almost parallel, which is a different outcome and has its own cases in the table
        // above.
        const double opening = 0.05 + (kPi - 0.1) * next();
        // Piece b falls on either side of a, so that arcs turning both ways, and with them both
        // signs of the bulge, come up in the sequence.
        const double dirB = dirA + (next() < 0.5 ? opening : -opening);
        const Point3 farA(corner.x + 50 * std::cos(dirA), corner.y + 50 * std::sin(dirA), 0);
        const Point3 farB(corner.x + 50 * std::cos(dirB), corner.y + 50 * std::sin(dirB), 0);
        const double r = 0.1 + next();
        CornerJoin join;
        const int code = CornerJoin2D(corner, farA, farB, {1, r, 0, 0, 0}, &join);
        // The corner, a touching point and the centre form a right-angled triangle with half the
        // opening at the corner, so t = r / tan(opening / 2). An opening of 90 degrees and r = 1
        // give t = 1; a narrower corner pushes the touching points further out.
        const double t = r / std::tan(opening / 2);
        if (t > 50) {
            EXPECT_EQ(code, kJoinTooLarge) << i;
            continue;
        }
        ASSERT_EQ(code, kJoinOk) << i;
        SCOPED_TRACE(i);
        // The touching points lie on the pieces at t from the corner, the centre r from both, and the
        // radii to the touching points are perpendicular to the pieces.
        EXPECT_NEAR(std::hypot(join.ta.x - corner.x, join.ta.y - corner.y), t, 1e-6 * t);
        // The allowed error grows with t, because narrow corners put the touching points many
        // radii away and the rounding error grows along with that distance.
        EXPECT_NEAR(std::hypot(join.tb.x - corner.x, join.tb.y - corner.y), t, 1e-6 * t);
        EXPECT_NEAR(
            (join.centre.x - join.ta.x) * std::cos(dirA) + (join.centre.y - join.ta.y) * std::sin(dirA), 0,
            1e-6);
        EXPECT_NEAR(
            (join.centre.x - join.tb.x) * std::cos(dirB) + (join.centre.y - join.tb.y) * std::sin(dirB), 0,
            1e-6);
        EXPECT_NEAR(std::hypot(join.centre.x - join.ta.x, join.centre.y - join.ta.y), r, 1e-9);
        const double sweep = std::fmod(join.end - join.start + 4 * kPi, 2 * kPi);
        // The corner, the two touching points and the centre form a four-sided figure with right
        // angles at both touching points. The angles at the corner and the centre therefore add up
        // to pi: a corner of 60 degrees gets an arc of 120.
        EXPECT_NEAR(sweep, kPi - opening, 1e-6);
        // Running from ta by the bulge's signed sweep about the centre reaches tb.
        const double signedSweep = 4 * std::atan(join.bulge);
        // The signed sweep catches a bulge of the right size but the wrong sign: that arc would
        // leave ta the other way and miss tb.
        const double a0 = std::atan2(join.ta.y - join.centre.y, join.ta.x - join.centre.x) + signedSweep;
        EXPECT_NEAR(join.centre.x + r * std::cos(a0), join.tb.x, 1e-6);
        EXPECT_NEAR(join.centre.y + r * std::sin(a0), join.tb.y, 1e-6);
    }
}

TEST(CornerJoinTest, ChamferSecondDistanceFromLengthAndAngle) {
    // The arguments are the length cut from the first piece, the angle of the cut there and the
    // angle of the corner. The result follows from the law of sines in the triangle that the cut
    // closes.
    double d = 0;
    EXPECT_EQ(ChamferSecondFromAngle(2.0, Deg(30), Deg(90), &d), kJoinOk);
    // The third angle is 180 - 30 - 90 = 60 degrees, so the second distance is 2 * sin 30 / sin
    // 60, about 1.155.
    EXPECT_NEAR(d, 2.0 * std::sin(Deg(30)) / std::sin(Deg(60)), kTol);
    EXPECT_EQ(ChamferSecondFromAngle(2.0, Deg(60), Deg(60), &d), kJoinOk);
    EXPECT_NEAR(d, 2.0, kTol);  // an equilateral cut
    // 100 and 90 degrees already add up to more than 180, so the cut leans away from the second
    // piece and no triangle closes. That is reported as too large, the same code as for a distance
    // that overruns its piece.
    EXPECT_EQ(ChamferSecondFromAngle(2.0, Deg(100), Deg(90), &d), kJoinTooLarge);
    // At angle 0 the cut runs along the first piece itself and never leaves it, so this is refused
    // too and does not yield a distance of 0.
    EXPECT_EQ(ChamferSecondFromAngle(2.0, 0.0, Deg(90), &d), kJoinTooLarge);
}

TEST(LinesJoinTest, EachLineKeepsThePickedSideOfTheCorner) {
    struct Case {
        const char* what;
        // The pick decides which part of a line survives when the corner lies inside it. In
        // "crossing lines" the corner is (0, 0) and the pick (3, 0), so the part from -5 to 0 is
        // dropped; with the pick at (-3, 0) the other half goes.
        Point3 a[2], pickA, b[2], pickB;
        JoinParams params;
        int code;
        // The expected ends keep each line's own direction. Cutting (-5, 0) to (5, 0) on its left
        // replaces the start, giving (1, 0) to (5, 0), and the ends are not swapped.
        Point3 newA[2], newB[2];
    } const cases[] = {
        // Lines short of the corner (12, 0) are lengthened to the touching points.
        {"lines short of the corner",
         {{0, 0, 0}, {8, 0, 0}},
         {4, 0, 0},
         {{12, 4, 0}, {12, 10, 0}},
         {12, 6, 0},
         {1, 2.0, 0, 0, 0},
         kJoinOk,
         {{0, 0, 0}, {10, 0, 0}},
         {{12, 2, 0}, {12, 10, 0}}},
        // Crossing lines: the part beyond the corner away from each pick is cut off.
        {"crossing lines",
         {{-5, 0, 0}, {5, 0, 0}},
         {3, 0, 0},
         {{0, -5, 0}, {0, 5, 0}},
         {0, -3, 0},
         {1, 1.0, 0, 0, 0},
         kJoinOk,
         {{1, 0, 0}, {5, 0, 0}},
         {{0, -5, 0}, {0, -1, 0}}},
        {"crossing lines picked on the other sides",
         {{-5, 0, 0}, {5, 0, 0}},
         {-3, 0, 0},
         {{0, -5, 0}, {0, 5, 0}},
         {0, 3, 0},
         {1, 1.0, 0, 0, 0},
         kJoinOk,
         {{-5, 0, 0}, {-1, 0, 0}},
         {{0, 1, 0}, {0, 5, 0}}},
        {"chamfer of crossing lines",
         {{-5, 0, 0}, {5, 0, 0}},
         {3, 0, 0},
         {{0, -5, 0}, {0, 5, 0}},
         {0, -3, 0},
         {0, 0.0, 2.0, 1.0, 0},
         kJoinOk,
         {{2, 0, 0}, {5, 0, 0}},
         {{0, -5, 0}, {0, -1, 0}}},
        {"radius 0 meets at the corner",
         {{0, 0, 0}, {8, 0, 0}},
         {4, 0, 0},
         {{12, 4, 0}, {12, 10, 0}},
         {12, 6, 0},
         {1, 0.0, 0, 0, 0},
         kJoinOk,
         {{0, 0, 0}, {12, 0, 0}},
         {{12, 0, 0}, {12, 10, 0}}},
        {"parallel lines",
         {{0, 0, 0}, {8, 0, 0}},
         {4, 0, 0},
         {{0, 3, 0}, {8, 3, 0}},
         {4, 3, 0},
         {1, 1.0, 0, 0, 0},
         kJoinParallel,
         {},
         {}},
        {"zero-length line",
         {{1, 1, 0}, {1, 1, 0}},
         {1, 1, 0},
         {{0, 3, 0}, {8, 3, 0}},
         {4, 3, 0},
         {1, 1.0, 0, 0, 0},
         kJoinZeroLength,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Point3 na[2], nb[2];
        CornerJoin join;
        // The test stops here on a wrong code, because the new ends and the join are meaningful
        // only for the outcome the case expects.
        ASSERT_EQ(LinesJoin2D(c.a, c.pickA, c.b, c.pickB, c.params, na, nb, &join), c.code);
        if (c.code != kJoinOk) continue;
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(Near(na[i], c.newA[i].x, c.newA[i].y)) << i << ": " << na[i].x << "," << na[i].y;
            EXPECT_TRUE(Near(nb[i], c.newB[i].x, c.newB[i].y)) << i << ": " << nb[i].x << "," << nb[i].y;
        }
    }
}

// ---- Fillets with arcs and circles
// ---------------------------------------------------------------------------------

TEST(CurvesFilletTest, FilletsALineWithAnArcOrCircleOnThePickedSides) {
    // Line y = 0 and the circle about (5, 3) of radius 2; a fillet of radius 1 touches the line at
    // x = 5 -+ sqrt 5 and the circle two-thirds of the way to its centre.
    const Point3 left(5 - kRoot5, 0, 0), right(5 + kRoot5, 0, 0);
    // The fillet centre is at (5 -+ sqrt 5, 1), which is 3 = 2 + 1 from the circle's centre. The
    // touching point is on the line between the two centres, 2 of those 3 units out: x = 5 -+ 2
    // sqrt 5 / 3 and y = 3 - 4 / 3.
    const Point3 leftOnCircle(5 - 2 * kRoot5 / 3, 3 - 4.0 / 3, 0),
        rightOnCircle(5 + 2 * kRoot5 / 3, 3 - 4.0 / 3, 0);
    struct Case {
        const char* what;
        // The fields run: kind, the line's two ends, centre, radius, start angle, end angle. Lines
        // leave the last four empty; arcs and circles leave the ends empty.
        JoinCurve b;
        Point3 pickA, pickB;
        Point3 ta, tb;
        Point3 lineA, lineB;  // the trimmed line
        // The trimmed arc ends in the direction of the touching point seen from the circle's
        // centre. On the right that is atan2(-2, sqrt 5), about -41.8 degrees, so the arc from 300
        // to 60 becomes 318.2 to 60. On the left 120 to 240 becomes 120 to 221.8.
        double start, end;    // the trimmed arc
    } const cases[] = {
        // Picked right of the right touching point and on the arc's right part: the right valley.
        {"arc, right valley",
         {kJoinCurveArc, {}, {}, {5, 3, 0}, 2.0, Deg(300), Deg(60)},
         {8, 0, 0},
         {7, 3, 0},
         right,
         rightOnCircle,
         right,
         {12, 0, 0},
         std::atan2(-2.0, kRoot5),
         Deg(60)},
        // Mirror image: the left valley, the arc from 120 to 240 degrees.
        {"arc, left valley",
         {kJoinCurveArc, {}, {}, {5, 3, 0}, 2.0, Deg(120), Deg(240)},
         {1, 0, 0},
         {3, 3, 0},
         left,
         leftOnCircle,
         {0, 0, 0},
         left,
         Deg(120),
         kPi + std::atan2(2.0, kRoot5)},
        // A circle stays whole; the line's pick chooses the side.
        {"circle",
         {kJoinCurveCircle, {}, {}, {5, 3, 0}, 2.0, 0, 2 * kPi},
         {8, 0, 0},
         {7, 3, 0},
         right,
         rightOnCircle,
         right,
         {12, 0, 0},
         0,
         2 * kPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JoinCurve a{kJoinCurveLine, {0, 0, 0}, {12, 0, 0}, {}, 0, 0, 0};
        // CurvesFillet2D trims the curves it is given in place, so each case works on a copy of
        // its table entry and on a newly built line.
        JoinCurve b = c.b;
        CornerJoin join;
        ASSERT_EQ(CurvesFillet2D(&a, c.pickA, &b, c.pickB, 1.0, kJoinTrim, &join), kJoinOk);
        EXPECT_TRUE(Near(join.ta, c.ta.x, c.ta.y)) << join.ta.x << "," << join.ta.y;
        EXPECT_TRUE(Near(join.tb, c.tb.x, c.tb.y)) << join.tb.x << "," << join.tb.y;
        EXPECT_EQ(join.piece, 1);
        EXPECT_NEAR(join.radius, 1.0, kTol);
        // The centre stands directly above the touching point on y = 0, at a height equal to the
        // radius.
        EXPECT_TRUE(Near(join.centre, c.ta.x, 1.0));
        EXPECT_TRUE(Near(a.a, c.lineA.x, c.lineA.y)) << a.a.x << "," << a.a.y;
        EXPECT_TRUE(Near(a.b, c.lineB.x, c.lineB.y)) << a.b.x << "," << a.b.y;
        // Angles are compared modulo a full turn, since -41.8 and 318.2 degrees are equally good
        // answers.
        EXPECT_TRUE(SameAngle(b.start, c.start)) << b.start;
        EXPECT_TRUE(SameAngle(b.end, c.end)) << b.end;
    }
}

TEST(CurvesFilletTest, FilletArcTouchesTheLineAndTheCircleForAnyPair) {
    // Lines and circles of a fixed sequence: whenever a fillet is found, it touches both curves.
    unsigned seed = 777;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xFFFF) / 65536.0;
    };
    int found = 0;
    for (int i = 0; i < 300; ++i) {
        const double dir = 2 * kPi * next();
        const Point3 p0(10 * next() - 5, 10 * next() - 5, 0);
        JoinCurve a{
            kJoinCurveLine, p0, Point3(p0.x + 20 * std::cos(dir), p0.y + 20 * std::sin(dir), 0), {}, 0, 0, 0};
        // The circle's radius runs from 0.5 to 3.5 and the fillet's from 0.1 to 2.1, so the fillet
        // may be smaller or larger than the circle.
        JoinCurve b{kJoinCurveCircle, {}, {},     Point3(10 * next() - 5, 10 * next() - 5, 0),
                    0.5 + 3 * next(), 0,  2 * kPi};
        const double r = 0.1 + 2 * next();
        // The middle of the line, which is 20 long. The other pick is the circle's rightmost
        // point, so neither pick is chosen to suit the position of the curves.
        const Point3 pickA(p0.x + 10 * std::cos(dir), p0.y + 10 * std::sin(dir), 0);
        const Point3 pickB(b.centre.x + b.radius, b.centre.y, 0);
        CornerJoin join;
        // Without trimming, the line and circle stay as built, so the checks below measure against
        // the original curves.
        const int code = CurvesFillet2D(&a, pickA, &b, pickB, r, kJoinNoTrim, &join);
        if (code != kJoinOk) {
            // The line is 20 long and the radius is above 0, so the one acceptable refusal is that
            // no fillet exists.
            EXPECT_EQ(code, kJoinNoFillet) << i;
            continue;
        }
        ++found;
        SCOPED_TRACE(i);
        const double dc = std::hypot(join.centre.x - b.centre.x, join.centre.y - b.centre.y);
        // The centre is R + r from the circle's centre when the fillet touches from outside, and R
        // - r when it lies within the circle. A fillet enclosing the circle, with its centre at r
        // - R, is not accepted.
        EXPECT_TRUE(std::fabs(dc - (b.radius + r)) < 1e-6 || std::fabs(dc - (b.radius - r)) < 1e-6) << dc;
        EXPECT_NEAR(std::hypot(join.centre.x - join.ta.x, join.centre.y - join.ta.y), r, 1e-6);
        EXPECT_NEAR(std::hypot(join.centre.x - join.tb.x, join.centre.y - join.tb.y), r, 1e-6);
        EXPECT_NEAR(std::hypot(join.tb.x - b.centre.x, join.tb.y - b.centre.y), b.radius, 1e-6);
        // ta lies on the line.
        EXPECT_NEAR((join.ta.x - p0.x) * std::sin(dir) - (join.ta.y - p0.y) * std::cos(dir), 0, 1e-6);
    }
    // The loop skips refused pairs, so without this floor a routine that refused everything would
    // pass.
    EXPECT_GT(found, 100);
}

TEST(CurvesFilletTest, TwoArcsRadiusZeroAndRefusals) {
    // Two circles of radius 2 about (0, 0) and (5, 0): a fillet of 1 outside both has its centre 3 from each.
    {
        JoinCurve a{kJoinCurveCircle, {}, {}, {0, 0, 0}, 2.0, 0, 2 * kPi};
        JoinCurve b{kJoinCurveCircle, {}, {}, {5, 0, 0}, 2.0, 0, 2 * kPi};
        CornerJoin join;
        // Two centres fit, at x = 2.5 and y = +-sqrt(3 * 3 - 2.5 * 2.5) = +-1.658. Both picks have
        // y = 2, so the upper one must be chosen.
        ASSERT_EQ(CurvesFillet2D(&a, Point3(1, 2, 0), &b, Point3(4, 2, 0), 1.0, kJoinTrim, &join), kJoinOk);
        EXPECT_NEAR(join.centre.x, 2.5, kTol);
        EXPECT_NEAR(join.centre.y, std::sqrt(2.75), kTol);  // above, nearer the picks
        EXPECT_NEAR(std::hypot(join.ta.x, join.ta.y), 2.0, kTol);
        EXPECT_NEAR(std::hypot(join.tb.x - 5, join.tb.y), 2.0, kTol);
        EXPECT_NEAR(std::hypot(join.ta.x - join.centre.x, join.ta.y - join.centre.y), 1.0, kTol);
    }
    // Radius 0: the line is cut at its meeting point with the circle nearest the picks; no arc.
    {
        JoinCurve a{kJoinCurveLine, {0, 3, 0}, {10, 3, 0}, {}, 0, 0, 0};
        JoinCurve b{kJoinCurveCircle, {}, {}, {5, 3, 0}, 2.0, 0, 2 * kPi};
        CornerJoin join;
        // The line y = 3 crosses the circle at x = 3 and x = 7. Both picks lie near 3, and the
        // line's own pick at x = 1 keeps its left part, so the far end moves from 10 to 3 and the
        // start stays.
        ASSERT_EQ(CurvesFillet2D(&a, Point3(1, 3, 0), &b, Point3(3, 3.5, 0), 0.0, kJoinTrim, &join), kJoinOk);
        EXPECT_EQ(join.piece, 0);
        EXPECT_TRUE(Near(a.a, 0, 3));
        EXPECT_TRUE(Near(a.b, 3, 3)) << a.b.x;
    }
    // No trimming leaves both curves as they were.
    {
        JoinCurve a{kJoinCurveLine, {0, 0, 0}, {12, 0, 0}, {}, 0, 0, 0};
        JoinCurve b{kJoinCurveArc, {}, {}, {5, 3, 0}, 2.0, Deg(300), Deg(60)};
        CornerJoin join;
        // Leaving out the trimming does not leave out the fillet: the join still describes the
        // arc, while the arc that was passed in keeps its start at 300 degrees.
        ASSERT_EQ(CurvesFillet2D(&a, Point3(8, 0, 0), &b, Point3(7, 3, 0), 1.0, kJoinNoTrim, &join), kJoinOk);
        EXPECT_TRUE(Near(a.b, 12, 0));
        EXPECT_TRUE(SameAngle(b.start, Deg(300)));
        EXPECT_EQ(join.piece, 1);
    }
    // A line far from the circle with radius 0, a radius that cannot reach, a zero-length line.
    const struct {
        const char* what;
        JoinCurve a, b;
        // The line y = 9 is 4 above the circle's top at y = 5. An arc between them must bridge
        // that gap, which takes a radius of at least 2, so radius 1 finds nothing; radius 0 needs
        // a real crossing and finds none either.
        double radius;
        int code;
    } refusals[] = {
        {"apart, radius 0",
         {kJoinCurveLine, {0, 9, 0}, {10, 9, 0}, {}, 0, 0, 0},
         {kJoinCurveCircle, {}, {}, {5, 3, 0}, 2.0, 0, 2 * kPi},
         0.0,
         kJoinNoFillet},
        {"apart, radius too small",
         {kJoinCurveLine, {0, 9, 0}, {10, 9, 0}, {}, 0, 0, 0},
         {kJoinCurveCircle, {}, {}, {5, 3, 0}, 2.0, 0, 2 * kPi},
         1.0,
         kJoinNoFillet},
        {"zero-length line",
         {kJoinCurveLine, {1, 1, 0}, {1, 1, 0}, {}, 0, 0, 0},
         {kJoinCurveCircle, {}, {}, {5, 3, 0}, 2.0, 0, 2 * kPi},
         1.0,
         kJoinZeroLength},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        JoinCurve a = r.a, b = r.b;
        CornerJoin join;
        EXPECT_EQ(CurvesFillet2D(&a, Point3(2, 9, 0), &b, Point3(5, 5, 0), r.radius, kJoinTrim, &join),
                  r.code);
    }
}

// ---- Polylines
// --------------------------------------------------------------------------------------------------

std::vector<PolylinePieceVertex> Poly(std::initializer_list<Point3> points) {
    std::vector<PolylinePieceVertex> v;
    for (const Point3& p : points) {
        // Only the point is set. Tests that need an arc segment or widths change the bulge or the
        // widths on the finished list.
        PolylinePieceVertex x;
        x.point = p;
        v.push_back(x);
    }
    return v;
}

TEST(PolylineJoinTest, JoinsTwoSegmentsNextToEachOther) {
    const auto ell = Poly({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    const double quarter = std::tan(kPi / 8);  // the bulge of a quarter turn
    struct Case {
        const char* what;
        // Segment i runs from vertex i to vertex i + 1. The first chamfer distance goes with segA,
        // whatever the order along the polyline: with segA = 1, distance 1 gives (10, 1) on
        // segment 1 and distance 3 gives (7, 0) on segment 0.
        int segA, segB;
        JoinParams params;
        // Both segments of the L are 10 long, so neither has room for radius 12. The expected
        // `which` of 1 means that the one picked first is named.
        int code, which;
        std::vector<Point3> points;
        // A bulge belongs to the segment that leaves its vertex. The corner vertex gives way to
        // two, and the first of them carries the arc, which is why only index 1 is not 0.
        std::vector<double> bulges;
    } const cases[] = {
        {"fillet, first before second",
         0,
         1,
         {1, 2.0, 0, 0, 0},
         kJoinOk,
         0,
         {{0, 0, 0}, {8, 0, 0}, {10, 2, 0}, {10, 10, 0}},
         {0, quarter, 0, 0}},
        {"fillet, first after second",
         1,
         0,
         {1, 2.0, 0, 0, 0},
         kJoinOk,
         0,
         {{0, 0, 0}, {8, 0, 0}, {10, 2, 0}, {10, 10, 0}},
         {0, quarter, 0, 0}},
        {"chamfer, first distance on the first picked",
         1,
         0,
         {0, 0, 1.0, 3.0, 0},
         kJoinOk,
         0,
         {{0, 0, 0}, {7, 0, 0}, {10, 1, 0}, {10, 10, 0}},
         {0, 0, 0, 0}},
        {"radius too large for the first", 1, 0, {1, 12.0, 0, 0, 0}, kJoinTooLarge, 1, {}, {}},
        {"radius 0 changes nothing", 0, 1, {1, 0.0, 0, 0, 0}, kJoinNothing, 0, {}, {}},
        {"not next to each other", 0, 0, {1, 1.0, 0, 0, 0}, kJoinNotAdjacent, 0, {}, {}},
        {"no such segment", 0, 2, {1, 1.0, 0, 0, 0}, kJoinNotAdjacent, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The join edits the list in place, so each case starts from its own copy of the L.
        auto v = ell;
        int which = -1;
        ASSERT_EQ(PolylineJoinSegments(&v, false, c.segA, c.segB, c.params, &which), c.code);
        if (c.code == kJoinTooLarge) {
            EXPECT_EQ(which, c.which);
        }
        // A refusal or a join that changes nothing must leave the number of vertices as it was.
        if (c.code != kJoinOk) {
            EXPECT_EQ(v.size(), ell.size());
            continue;
        }
        ASSERT_EQ(v.size(), c.points.size());
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_TRUE(Near(v[i].point, c.points[i].x, c.points[i].y)) << i;
            EXPECT_NEAR(v[i].bulge, c.bulges[i], kTol) << i;
        }
    }
}

TEST(PolylineJoinTest, ClosingSegmentArcSegmentsAndWidths) {
    // A closed square: the last segment (back to vertex 0) and the first meet at vertex 0.
    auto square = Poly({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    // Segment 3 runs from (0, 10) to (0, 0) and segment 0 on to (10, 0). Their corner is vertex 0,
    // so the list now begins with the arc: vertex 0 becomes (0, 1), and (1, 0) is inserted after
    // it.
    ASSERT_EQ(PolylineJoinSegments(&square, true, 3, 0, {1, 1.0, 0, 0, 0}), kJoinOk);
    ASSERT_EQ(square.size(), 5u);
    EXPECT_TRUE(Near(square[0].point, 0, 1));
    EXPECT_TRUE(Near(square[1].point, 1, 0));
    EXPECT_NEAR(square[0].bulge, std::tan(kPi / 8), kTol);  // counter-clockwise outline
    // Open: the first and last segments are not next to each other.
    auto open = Poly({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    // The same four points left open have only segments 0 to 2, with free ends at (0, 0) and (0,
    // 10), so these two share no vertex.
    EXPECT_EQ(PolylineJoinSegments(&open, false, 2, 0, {1, 1.0, 0, 0, 0}), kJoinNotAdjacent);
    // An arc segment is refused, naming the picked one.
    auto arcked = Poly({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    // A bulge on vertex 0 turns segment 0 into an arc. The two calls below pick it first and then
    // second, and `which` follows the order of picking, not the order along the polyline.
    arcked[0].bulge = 0.5;
    int which = -1;
    EXPECT_EQ(PolylineJoinSegments(&arcked, false, 0, 1, {1, 1.0, 0, 0, 0}, &which), kJoinBadSegment);
    EXPECT_EQ(which, 1);
    EXPECT_EQ(PolylineJoinSegments(&arcked, false, 1, 0, {1, 1.0, 0, 0, 0}, &which), kJoinBadSegment);
    EXPECT_EQ(which, 0);
    // The new arc segment takes the incoming segment's end width; the outgoing keeps its widths.
    auto wide = Poly({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    wide[0].startWidth = 1, wide[0].endWidth = 2, wide[1].startWidth = 3, wide[1].endWidth = 4;
    ASSERT_EQ(PolylineJoinSegments(&wide, false, 0, 1, {1, 2.0, 0, 0, 0}), kJoinOk);
    // After the join vertex 1 starts the arc and vertex 2 starts the shortened second segment. The
    // arc is 2 wide at both ends, so it carries on from the first segment without a step.
    EXPECT_EQ(wide[1].startWidth, 2);
    EXPECT_EQ(wide[1].endWidth, 2);
    EXPECT_EQ(wide[2].startWidth, 3);
    EXPECT_EQ(wide[2].endWidth, 4);
}

TEST(PolylineJoinTest, WholePolylineCountsJoinedAndTooShortCorners) {
    const struct {
        const char* what;
        std::vector<PolylinePieceVertex> v;
        bool closed;
        JoinParams params;
        // Each joined corner turns one vertex into two, so the final size is the old size plus
        // `done`. With radius 6 on sides of 10, one fillet leaves 4 on its two sides, too little
        // for the corners next to it, while the opposite corner still has its full sides: 2 done,
        // 2 too short, 6 vertices. A straight-through vertex counts as neither.
        int done, tooShort;
        size_t size;
    } cases[] = {
        {"closed square, small radius",
         Poly({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}),
         true,
         {1, 1.0, 0, 0, 0},
         4,
         0,
         8},
        // Each fillet shortens the next corner's segment: every other corner no longer fits.
        {"closed square, large radius",
         Poly({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}),
         true,
         {1, 6.0, 0, 0, 0},
         2,
         2,
         6},
        {"open, a straight-through vertex left",
         Poly({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 10, 0}}),
         false,
         {1, 1.0, 0, 0, 0},
         1,
         0,
         5},
        {"open chamfers",
         Poly({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}}),
         false,
         {0, 0.0, 1.0, 1.0, 0},
         2,
         0,
         6},
        {"two vertices: no corner", Poly({{0, 0, 0}, {10, 0, 0}}), false, {1, 1.0, 0, 0, 0}, 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = c.v;
        // Starting from -1 shows that both counts are written even when there is no corner to work
        // on, as with two vertices.
        int done = -1, tooShort = -1;
        PolylineJoinAll(&v, c.closed, c.params, &done, &tooShort);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(tooShort, c.tooShort);
        EXPECT_EQ(v.size(), c.size);
    }
}

TEST(PolylineJoinTest, NearestSegmentOfAPoint) {
    const auto v = Poly({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    EXPECT_EQ(PolylineNearestSegment(v, false, Point3(5, 1, 0)), 0);
    EXPECT_EQ(PolylineNearestSegment(v, false, Point3(9, 6, 0)), 1);
    // The point is 4 from the top side and 6 from the bottom one. It is only 1 from the side that
    // would close the outline, but an open polyline has no such side.
    EXPECT_EQ(PolylineNearestSegment(v, false, Point3(1, 6, 0)), 2);  // open: the nearest is the last
    EXPECT_EQ(PolylineNearestSegment(v, true, Point3(-1, 5, 0)), 3);  // closed: the closing segment
    // A single vertex makes no segment, which is reported as -1 and not as index 0.
    EXPECT_EQ(PolylineNearestSegment(Poly({{0, 0, 0}}), false, Point3()), -1);
}

// ---- Through the command loop
// ------------------------------------------------------------------------------------

// What the reopened drawing holds.
struct SeenArc {
    Point3 centre;
    double radius, start, end;
    // The centre, elevation and angles are coordinates in the arc's own plane, and the normal says
    // how that plane lies. They equal world coordinates only while the normal is +z; ArcWorld does
    // the conversion. Circles keep these defaults, because Look does not copy theirs.
    double elevation = 0.0;
    Vector3 normal{0, 0, 1};
};
struct SeenPolyline {
    // Bit 1 marks a closed polyline.
    std::int16_t flags;
    std::vector<PolylinePieceVertex> vertices;
};
struct Seen {
    std::vector<std::pair<Point3, Point3>> lines;
    std::vector<SeenArc> arcs, circles;
    std::vector<SeenPolyline> polylines;
    JoinSettings settings;
};
// The probe is a plain function pointer and cannot carry state, so Look leaves its findings here.
// They describe the latest drawing that was reopened, so a test must check them before its next
// RunAndReopen.
Seen g_seen;

// Reads through the whole drawing and sorts the entities into g_seen in the order the reader
// returns them, which is why tests can index the lines and arcs. A polyline arrives as a header
// record followed by separate vertex records, and each vertex is added to the latest header. Other
// kinds of entity are passed over.
int Look(const char*) {
    g_seen = Seen{};
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        switch (r.TypeCode) {
            case kTypeCodeLine:
                g_seen.lines.push_back({r.P1, r.P2});
                break;
            case kTypeCodeArc:
                g_seen.arcs.push_back({r.Center, r.Radius, r.StartAngle, r.EndAngle, r.Elevation,
                                       Vector3(r.Normal[0], r.Normal[1], r.Normal[2])});
                break;
            case kTypeCodeCircle:
                g_seen.circles.push_back({r.Center, r.Radius, 0, 0});
                break;
            case kTypeCodePolyline:
                g_seen.polylines.push_back({r.PolylineFlags, {}});
                break;
            case kTypeCodeVertex:
                // Without a polyline header before it a vertex has nowhere to go, and back() on an
                // empty vector is undefined.
                if (!g_seen.polylines.empty()) {
                    PolylinePieceVertex v;
                    v.point = r.P2;
                    v.bulge = r.Bulge;
                    g_seen.polylines.back().vertices.push_back(v);
                }
                break;
            default:
                break;
        }
    }
    IgnoreResult(CurrentObjectRelease());
    // The settings are taken while the reopened drawing is loaded, so they show what was saved and
    // not what the commands left in memory.
    g_seen.settings = JoinSettingsGet();
    return kCommandDone;
}

// Sets both spaces to the world axes, so that coordinates typed in a script are world coordinates
// and can be compared directly with the points read back. The display matrices are updated once,
// after both spaces are set.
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

class FilletChamferSession : public HeadlessSession {
protected:
    // Runs the script on a fresh drawing, saves it, and reads the reopened drawing through the probe. The
    // first entity is picked with ALL (the first the selection finds), the second with L (the last drawn).
    void RunAndReopen(const std::string& name, const std::string& script) {
        // The loop is reset before each of the two runs, because one test may call this helper
        // several times and every run has to start afresh.
        SessionLoopReset();
        WorldUcsBothSpaces();
        const std::string plan = MakeDrawing(name);
        ASSERT_EQ(0, Run(plan, Script(script + "END\n"))) << Output();
        // Kept before the second run, so that searches for a message look at what the commands
        // under test printed.
        firstOutput_ = Output();
        SessionLoopReset();
        // STATUS now calls Look, which makes a script of STATUS and QUIT enough to read the saved
        // drawing.
        Probe(kCmdStatus, &Look);
        ASSERT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    }
    std::string firstOutput_;
};

TEST_F(FilletChamferSession, FilletsAndChamfersLinesAnArcAndAPolylineSavedAndReopened) {
    // Two lines meeting at (12, 0) when lengthened; picks without a point stand for each line's middle.
    const std::string lines = "LINE\n0,0\n8,0\n\nLINE\n12,4\n12,10\n\n";
    {
        SCOPED_TRACE("fillet of two lines");
        // The first FILLET only stores the radius; the second picks the lines and uses it. The
        // empty answers earlier in the script end each LINE command.
        RunAndReopen("lines", lines + "FILLET\nR\n2\nFILLET\nALL\nL\n");
        ASSERT_EQ(g_seen.lines.size(), 2u) << firstOutput_;
        EXPECT_TRUE(Near(g_seen.lines[0].first, 0, 0));
        EXPECT_TRUE(Near(g_seen.lines[0].second, 10, 0)) << firstOutput_;
        EXPECT_TRUE(Near(g_seen.lines[1].first, 12, 2));
        EXPECT_TRUE(Near(g_seen.lines[1].second, 12, 10));
        ASSERT_EQ(g_seen.arcs.size(), 1u);
        EXPECT_TRUE(Near(g_seen.arcs[0].centre, 10, 2));
        EXPECT_NEAR(g_seen.arcs[0].radius, 2.0, kTol);
        // Seen from the centre (10, 2), the end (10, 0) is at 270 degrees and (12, 2) at 0. Arcs
        // run counter-clockwise, so the start is the end on the first line.
        EXPECT_TRUE(SameAngle(g_seen.arcs[0].start, 1.5 * kPi));
        EXPECT_TRUE(SameAngle(g_seen.arcs[0].end, 0.0));
        EXPECT_NEAR(g_seen.settings.radius, 2.0, kTol);  // the radius is kept in the drawing
        EXPECT_EQ(g_seen.settings.trim, 1);
    }
    {
        SCOPED_TRACE("chamfer of two lines");
        RunAndReopen("chamfer", lines + "CHAMFER\nD\n1\n3\nCHAMFER\nALL\nL\n");
        ASSERT_EQ(g_seen.lines.size(), 3u) << firstOutput_;
        // The first distance, 1, is taken on the line picked first, from the corner (12, 0) back
        // to (11, 0); the second, 3, goes up the other line to (12, 3). The cut is a new line,
        // drawn last.
        EXPECT_TRUE(Near(g_seen.lines[0].second, 11, 0)) << firstOutput_;
        EXPECT_TRUE(Near(g_seen.lines[1].first, 12, 3));
        EXPECT_TRUE(Near(g_seen.lines[2].first, 11, 0));
        EXPECT_TRUE(Near(g_seen.lines[2].second, 12, 3));
        EXPECT_NEAR(g_seen.settings.firstDistance, 1.0, kTol);
        EXPECT_NEAR(g_seen.settings.secondDistance, 3.0, kTol);
        EXPECT_EQ(g_seen.settings.method, 0);
    }
    {
        SCOPED_TRACE("chamfer by length and angle, without trimming");
        // T switches trimming off and the same command goes on to the picks. The cut is then drawn
        // from (10, 0) to (12, 2), since 2 * tan 45 = 2, although neither line reaches those
        // points.
        RunAndReopen("angle", lines + "CHAMFER\nA\n2\n45\nCHAMFER\nT\nALL\nL\n");
        ASSERT_EQ(g_seen.lines.size(), 3u) << firstOutput_;
        EXPECT_TRUE(Near(g_seen.lines[0].second, 8, 0)) << firstOutput_;  // untouched
        EXPECT_TRUE(Near(g_seen.lines[1].first, 12, 4));
        EXPECT_TRUE(Near(g_seen.lines[2].first, 10, 0));
        EXPECT_TRUE(Near(g_seen.lines[2].second, 12, 2));
        EXPECT_EQ(g_seen.settings.trim, 0);
        EXPECT_EQ(g_seen.settings.method, 1);
        EXPECT_NEAR(g_seen.settings.length, 2.0, kTol);
        EXPECT_NEAR(g_seen.settings.angle, Deg(45), kTol);
    }
    {
        // The line (first) and the arc about (5, 3) from 300 to 60 degrees (last): the fillet of radius 1
        // in the valley right of the arc's lowest point.
        SCOPED_TRACE("fillet of a line and an arc");
        // The arc is typed as start, centre and end: (6, 1.268) and (6, 4.732) are the points of
        // the circle at 300 and 60 degrees. The line runs from 4 to 12, so its middle, (8, 0),
        // stands for the pick and selects the right-hand valley.
        RunAndReopen(
            "linearc",
            "LINE\n4,0\n12,0\n\nARC\n6,1.2679492\nC\n5,3\n6,4.7320508\nFILLET\nR\n1\nFILLET\nALL\nL\n");
        ASSERT_EQ(g_seen.lines.size(), 1u) << firstOutput_;
        EXPECT_TRUE(Near(g_seen.lines[0].first, 5 + kRoot5, 0)) << firstOutput_;
        EXPECT_TRUE(Near(g_seen.lines[0].second, 12, 0));
        ASSERT_EQ(g_seen.arcs.size(), 2u);
        EXPECT_TRUE(SameAngle(g_seen.arcs[0].start, std::atan2(-2.0, kRoot5)));
        EXPECT_TRUE(SameAngle(g_seen.arcs[0].end, Deg(60)));
        EXPECT_TRUE(Near(g_seen.arcs[1].centre, 5 + kRoot5, 1));
        EXPECT_NEAR(g_seen.arcs[1].radius, 1.0, kTol);
    }
    {
        // An L-shaped polyline: its one corner filleted by the polyline option, then chamfered.
        SCOPED_TRACE("polyline");
        RunAndReopen("pline", "POLYLINE\n0,0\n10,0\n10,10\n\nFILLET\nR\n2\nFILLET\nP\nL\n");
        ASSERT_EQ(g_seen.polylines.size(), 1u) << firstOutput_;
        const auto& v = g_seen.polylines[0].vertices;
        ASSERT_EQ(v.size(), 4u) << firstOutput_;
        EXPECT_TRUE(Near(v[1].point, 8, 0));
        EXPECT_NEAR(v[1].bulge, std::tan(kPi / 8), kTol);
        EXPECT_TRUE(Near(v[2].point, 10, 2));
        EXPECT_NE(firstOutput_.find("Corners filleted: 1"), std::string::npos) << firstOutput_;
        // With the polyline option the first distance goes on the segment that enters each corner
        // and the second on the one that leaves it. At (10, 0) that gives (9, 0) and (10, 2); at
        // (10, 10) it gives (10, 9) and (12, 10).
        RunAndReopen("pline2", "POLYLINE\n0,0\n10,0\n10,10\n20,10\n\nCHAMFER\nD\n1\n2\nCHAMFER\nP\nL\n");
        ASSERT_EQ(g_seen.polylines.size(), 1u) << firstOutput_;
        const auto& w = g_seen.polylines[0].vertices;
        ASSERT_EQ(w.size(), 6u) << firstOutput_;
        EXPECT_TRUE(Near(w[1].point, 9, 0));
        EXPECT_TRUE(Near(w[2].point, 10, 2));
        EXPECT_TRUE(Near(w[3].point, 10, 9));
        EXPECT_TRUE(Near(w[4].point, 12, 10));
        EXPECT_NE(firstOutput_.find("Corners chamfered: 2"), std::string::npos) << firstOutput_;
        // A radius that fits only every other corner of a closed square: both counts are reported.
        RunAndReopen("square", "POLYLINE\n0,0\n10,0\n10,10\n0,10\nC\nFILLET\nR\n6\nFILLET\nP\nL\n");
        ASSERT_EQ(g_seen.polylines.size(), 1u) << firstOutput_;
        EXPECT_EQ(g_seen.polylines[0].vertices.size(), 6u) << firstOutput_;
        EXPECT_EQ(g_seen.polylines[0].flags & 1, 1);  // still closed
        EXPECT_NE(firstOutput_.find("Corners filleted: 2"), std::string::npos) << firstOutput_;
        EXPECT_NE(firstOutput_.find("Corners too short for it: 2"), std::string::npos) << firstOutput_;
    }
}

TEST_F(FilletChamferSession, LineWithAPolylineEndSegmentAndUndo) {
    // The line (first) and a one-segment polyline (last): the polyline's start moves to the touching point,
    // the arc is a new entity.
    RunAndReopen("lineseg", "LINE\n0,0\n8,0\n\nPOLYLINE\n12,4\n12,10\n\nFILLET\nR\n2\nFILLET\nALL\nL\n");
    ASSERT_EQ(g_seen.lines.size(), 1u) << firstOutput_;
    EXPECT_TRUE(Near(g_seen.lines[0].second, 10, 0)) << firstOutput_;
    ASSERT_EQ(g_seen.polylines.size(), 1u);
    // The corner lies outside the polyline, so its end vertex is moved and none is added.
    ASSERT_EQ(g_seen.polylines[0].vertices.size(), 2u);
    EXPECT_TRUE(Near(g_seen.polylines[0].vertices[0].point, 12, 2));
    EXPECT_TRUE(Near(g_seen.polylines[0].vertices[1].point, 12, 10));
    ASSERT_EQ(g_seen.arcs.size(), 1u);
    EXPECT_TRUE(Near(g_seen.arcs[0].centre, 10, 2));
    // The same pick twice on the polyline's one segment.
    RunAndReopen("segtwice", "POLYLINE\n0,0\n10,0\n\nFILLET\nL\nL\n");
    EXPECT_NE(firstOutput_.find("Cannot fillet an object to itself"), std::string::npos) << firstOutput_;
    // One UNDO takes the whole fillet back: both lines as drawn, no arc.
    RunAndReopen("undo", "LINE\n0,0\n8,0\n\nLINE\n12,4\n12,10\n\nFILLET\nR\n2\nFILLET\nALL\nL\nUNDO\n1\n");
    ASSERT_EQ(g_seen.lines.size(), 2u) << firstOutput_;
    EXPECT_TRUE(Near(g_seen.lines[0].second, 8, 0)) << firstOutput_;
    EXPECT_TRUE(Near(g_seen.lines[1].first, 12, 4)) << firstOutput_;
    EXPECT_TRUE(g_seen.arcs.empty()) << firstOutput_;
}

// The world point of an arc's angle.
Point3 ArcWorld(const SeenArc& a, double angle) {
    // The arc's stored centre is in the axes that belong to its normal. The same axes have to be
    // rebuilt here before a point on the arc can be compared with a world point such as a line's
    // end.
    Transform34 t;
    TransformFromNormal(&t, &a.normal);
    Point3 local(a.centre.x + a.radius * std::cos(angle), a.centre.y + a.radius * std::sin(angle),
                 a.elevation);
    Point3 world;
    TransformPoint(&world, &local, &t, 1);
    return world;
}

TEST_F(FilletChamferSession, LinesInAnUprightPlaneAreFilletedInThatPlane) {
    // Two lines in the plane y = 2 (x-z directions): the arc lies in that plane, touching both lines.
    RunAndReopen("upright", "LINE\n0,2,0\n8,2,0\n\nLINE\n12,2,4\n12,2,10\n\nFILLET\nR\n2\nFILLET\nALL\nL\n");
    ASSERT_EQ(g_seen.lines.size(), 2u) << firstOutput_;
    const Point3& a = g_seen.lines[0].second;
    const Point3& b = g_seen.lines[1].first;
    EXPECT_NEAR(a.x, 10, kTol);
    EXPECT_NEAR(a.y, 2, kTol);
    EXPECT_NEAR(a.z, 0, kTol);
    EXPECT_NEAR(b.x, 12, kTol);
    EXPECT_NEAR(b.y, 2, kTol);
    EXPECT_NEAR(b.z, 2, kTol);
    ASSERT_EQ(g_seen.arcs.size(), 1u);
    const SeenArc& arc = g_seen.arcs[0];
    // The plane y = 2 can be described by a normal along +y or -y, and both are accepted.
    EXPECT_NEAR(std::fabs(arc.normal.y), 1.0, kTol);
    // The arc's two ends are the lines' new ends, in either order.
    const Point3 s = ArcWorld(arc, arc.start), e = ArcWorld(arc, arc.end);
    // Near ignores z, which is the direction that matters in this upright plane, so all three
    // coordinates are compared here.
    auto same = [](const Point3& p, const Point3& q) {
        return std::fabs(p.x - q.x) < kTol && std::fabs(p.y - q.y) < kTol && std::fabs(p.z - q.z) < kTol;
    };
    // An arc runs counter-clockwise about its normal. Turning the normal round swaps which end
    // counts as the start, so either pairing is right.
    EXPECT_TRUE((same(s, a) && same(e, b)) || (same(s, b) && same(e, a)))
        << s.x << "," << s.y << "," << s.z << " " << e.x << "," << e.y << "," << e.z;
    // The arc's middle bulges toward the corner (12, 2, 0).
    const Point3 m = ArcWorld(arc, arc.start + std::fmod(arc.end - arc.start + 4 * kPi, 2 * kPi) / 2);
    // From the centre at x = 10, z = 2 the middle of the arc lies 2 units toward the corner, which
    // is sqrt 2 in each direction. The rest of the same circle has the same two ends but its
    // middle on the far side, so the end points alone would not tell them apart.
    EXPECT_NEAR(m.x, 10 + std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(m.z, 2 - std::sqrt(2.0), 1e-6);
}

TEST_F(FilletChamferSession, TwoArcsAreJoinedByAnArcTouchingBoth) {
    // Quarter arcs about (0, 0) (0 to 90 degrees) and (5, 0) (90 to 180), radius 2; the fillet of radius
    // 1 has its centre 3 from both, above the gap, and each arc is cut back to its touching point.
    RunAndReopen("arcs", "ARC\n2,0\nC\n0,0\n0,2\nARC\n5,2\nC\n5,0\n3,0\nFILLET\nR\n1\nFILLET\nALL\nL\n");
    ASSERT_EQ(g_seen.arcs.size(), 3u) << firstOutput_;
    // The direction from (0, 0) to the fillet's centre (2.5, 1.658), about 33.6 degrees. The first
    // arc keeps 33.6 to 90, and the second, its mirror image, keeps 90 to 146.4.
    const double touch = std::atan2(std::sqrt(2.75), 2.5);
    EXPECT_TRUE(SameAngle(g_seen.arcs[0].start, touch)) << g_seen.arcs[0].start;
    EXPECT_TRUE(SameAngle(g_seen.arcs[0].end, kPi / 2));
    EXPECT_TRUE(SameAngle(g_seen.arcs[1].start, kPi / 2));
    EXPECT_TRUE(SameAngle(g_seen.arcs[1].end, kPi - touch)) << g_seen.arcs[1].end;
    EXPECT_TRUE(Near(g_seen.arcs[2].centre, 2.5, std::sqrt(2.75)));
    EXPECT_NEAR(g_seen.arcs[2].radius, 1.0, kTol);
}

TEST_F(FilletChamferSession, RefusalsChangeNothingAndSayWhy) {
    const struct {
        const char* what;
        const char* script;
        const char* message;
        // The number of lines expected in the reopened drawing, the same as were drawn. For
        // "radius too large" the corner is (12, 0) and the touching points would be 11 away: the
        // first line's far end is 12 from the corner and fits, but the second's is only 10.
        size_t lines;
    } cases[] = {
        {"parallel lines", "LINE\n0,0\n8,0\n\nLINE\n0,3\n8,3\n\nFILLET\nALL\nL\n", "The lines are parallel",
         2},
        {"same line twice", "LINE\n0,0\n8,0\n\nFILLET\nL\nL\n", "Cannot fillet an object to itself", 1},
        {"same line twice, chamfer", "LINE\n0,0\n8,0\n\nCHAMFER\nL\nL\n",
         "Cannot chamfer an object to itself", 1},
        {"radius too large", "LINE\n0,0\n8,0\n\nLINE\n12,4\n12,10\n\nFILLET\nR\n11\nFILLET\nALL\nL\n",
         "too large for the second object", 2},
        {"chamfer of a circle", "LINE\n0,0\n8,0\n\nCIRCLE\n20,20\n2\nCHAMFER\nALL\nL\n\n",
         "That object cannot be chamfered", 1},
        {"fillet of a text", "LINE\n0,0\n8,0\n\nTEXT\n20,20\n1\n0\nword\nFILLET\nALL\nL\n\n",
         "That object cannot be filleted", 1},
        {"skew lines", "LINE\n0,0,0\n8,0,0\n\nLINE\n12,4,5\n12,10,5\n\nFILLET\nALL\nL\n",
         "do not lie in one plane", 2},
        // Model curves and solids wait for the modelling commands: an unsupported pair.
        {"model curve", "LINE\n0,0\n8,0\n\nELLIPSE\n20,20\n24,20\n2\nFILLET\nALL\nL\n",
         "Cannot fillet those objects", 1},
        {"model curve, chamfer", "LINE\n0,0\n8,0\n\nELLIPSE\n20,20\n24,20\n2\nCHAMFER\nALL\nL\n",
         "Cannot chamfer those objects", 1},
        {"polyline option on a line", "LINE\n0,0\n8,0\n\nFILLET\nP\nL\n", "not a 2-D polyline", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Since c refers to the array element itself, its address less the array's start is the
        // case number, which gives every case a drawing name of its own.
        RunAndReopen(std::string("refuse") + std::to_string(&c - cases), c.script);
        EXPECT_NE(firstOutput_.find(c.message), std::string::npos) << firstOutput_;
        EXPECT_EQ(g_seen.lines.size(), c.lines) << firstOutput_;
        EXPECT_TRUE(g_seen.arcs.empty());
        if (!g_seen.lines.empty()) {
            // Each script draws its first line from (0, 0) to (8, 0), so this end shows whether a
            // refused command had already moved anything.
            EXPECT_TRUE(Near(g_seen.lines[0].second, 8, 0));
        }
    }
}

TEST_F(FilletChamferSession, PairsNoRoutineTakesAndSegmentsOfTwoPolylines) {
    const struct {
        const char* what;
        const char* script;
        const char* message;
        size_t arcs, vertices;  // the arcs, and the vertices of the last polyline, as drawn
        // The start of the polyline drawn last. Lengthening or cutting its first segment toward
        // the other object would move this vertex, so finding it in place shows that the refusal
        // came before any change.
        Point3 firstVertex;
    } cases[] = {
        {"arc and polyline",
         "ARC\n2,0\nC\n0,0\n0,2\nPOLYLINE\n5,0\n9,0\n9,4\n\nFILLET\nALL\nL\n",
         "Cannot fillet those objects",
         1,
         3,
         {5, 0, 0}},
        {"segments of two polylines",
         "POLYLINE\n0,0\n4,0\n\nPOLYLINE\n6,1\n6,5\n\nFILLET\nALL\nL\n",
         "not next to each other",
         0,
         2,
         {6, 1, 0}},
        {"chamfer of segments of two polylines",
         "POLYLINE\n0,0\n4,0\n\nPOLYLINE\n6,1\n6,5\n\nCHAMFER\nALL\nL\n",
         "not next to each other",
         0,
         2,
         {6, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen(std::string("pair") + std::to_string(&c - cases), c.script);
        EXPECT_NE(firstOutput_.find(c.message), std::string::npos) << firstOutput_;
        EXPECT_EQ(g_seen.arcs.size(), c.arcs);
        // Stops the test before back() is called on an empty list.
        ASSERT_FALSE(g_seen.polylines.empty());
        const auto& v = g_seen.polylines.back().vertices;
        ASSERT_EQ(v.size(), c.vertices);
        EXPECT_TRUE(Near(v[0].point, c.firstVertex.x, c.firstVertex.y));
    }
}

}  // namespace fillet_chamfer_test
}  // namespace drafter
