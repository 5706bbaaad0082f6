// Tests of the angular picture geometry through a recording fake of the picture's pieces: the three-point
// picture (reflex side, an arc nearer the vertex than a leg point, suppressed extension lines, the
// lengthening under the text), the two-line picture (sectors, which line meets which arc end, parallel
// lines), the ordering of legs, the sectors of two lines and the copy of the definition points.
#include "commands/dimensions/dim_angular.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_vars.h"
#include "editing/current_entity.h"
#include "geometry/tolerance.h"

namespace drafter {
namespace dim_angular_test {
namespace {

// Angles are in radians throughout, so one degree is HalfTurn / 180 and the tables can say 45 *
// kDeg.
constexpr double kDeg = HalfTurn / 180.0;
constexpr double kEps = 1e-9;

// ---- The recording fake ---------------------------------------------------------------------------------

struct Piece {
    std::string kind;  // "line", "arc", "ext", "text", "box", "place", "finish", "convert"
    // What a and b hold depends on the kind: the two ends of a line, the vertex of an arc (b
    // unused), or the line end and arc point of an extension line. The other kinds leave both at
    // their defaults.
    Point3 a;
    Point3 b;
    // For an arc, v1 to v3 are the start angle, end angle and radius; for an extension line, v1
    // and v2 are offset and extension; for a text, v1 is the measured value.
    double v1 = 0.0;
    double v2 = 0.0;
    double v3 = 0.0;
    // The integer argument of the call: the colour of a line or extension line, the kind of a
    // text, the flags of a box, the mode of a placement; 0 for the rest.
    int n = 0;
};
// The hooks are plain function pointers without a context argument, so the fakes record into this
// global. Pieces stay in call order; SetUp empties it once per test, and a table test must clear
// it again for each row.
std::vector<Piece> g_pieces;
// The point that Place hands back as the text position. SetUp does not reset it, so a test that
// depends on it sets it itself.
Point3 g_placedText(1.0, 0.0, 0.0);

void Line(const Point3& a, const Point3& b, std::int16_t colour) {
    g_pieces.push_back({"line", a, b, 0, 0, 0, colour});
}
void Arc(const Point3& vertex, double a1, double a2, double r) {
    g_pieces.push_back({"arc", vertex, {}, a1, a2, r, 0});
}
void Finish() {
    g_pieces.push_back({"finish", {}, {}, 0, 0, 0, 0});
}
void Ext(const Point3& lineEnd, const Point3& arcPoint, double offset, double extension,
         std::int16_t colour) {
    g_pieces.push_back({"ext", lineEnd, arcPoint, offset, extension, 0, colour});
}
void Text(int kind, double value) {
    // The arguments change places here: the kind goes to n and the value to v1.
    g_pieces.push_back({"text", {}, {}, value, 0, 0, kind});
}
void Box(int flags) {
    g_pieces.push_back({"box", {}, {}, 0, 0, 0, flags});
}
void Place(int mode) {
    // Placement reports its result through the current entity record, not a return value, so the
    // fake has to write it there for the picture to pick up and turn into the frame.
    EntityRecord().TextMidpoint = g_placedText;
    g_pieces.push_back({"place", {}, {}, 0, 0, 0, mode});
}
void Convert() {
    g_pieces.push_back({"convert", {}, {}, 0, 0, 0, 0});
}

// Copies the pieces of one kind in the order they were emitted, so index 0 is the first one drawn.
std::vector<Piece> Of(const char* kind) {
    std::vector<Piece> out;
    for (const Piece& p : g_pieces)
        if (p.kind == kind) out.push_back(p);
    return out;
}
std::string Kinds() {
    std::string s;
    // A space follows each kind, the last one too, which is why the expected strings end with a
    // space.
    for (const Piece& p : g_pieces) s += p.kind + " ";
    return s;
}

void ExpectPoint(const Point3& want, const Point3& have, const char* what) {
    // Compares x and y only; z is not checked.
    EXPECT_NEAR(want.x, have.x, kEps) << what;
    EXPECT_NEAR(want.y, have.y, kEps) << what;
}
Point3 Polar(double angle, double d) {
    // The angle is measured at the origin, from the positive x axis.
    return Point3(d * std::cos(angle), d * std::sin(angle), 0.0);
}

// Variables: offset 0.5, extension 0.25, length 1.5, gap 0.1, extension-line colour 3; scale 2.
class DimAngularTest : public testing::Test {
protected:
    void SetUp() override {
        DimPictureHooks hooks;
        hooks.emitLinePiece = &Line;
        hooks.angularArcDraw = &Arc;
        hooks.angularFinish = &Finish;
        hooks.extensionToArc = &Ext;
        hooks.textBuild = &Text;
        hooks.textBoxSizes = &Box;
        hooks.textPlace = &Place;
        hooks.linesConvert = &Convert;
        // Setting the hooks returns the set that was in force; it is kept so that TearDown can put
        // it back for the tests that follow.
        old_ = DimPictureHooksSet(hooks);
        g_pieces.clear();
        // The record, the work state, the rotation and the variables are all program-wide, so each
        // test starts from default values, whatever ran before it.
        EntityRecord() = LegacyEntityRecord{};
        DimWork() = DimWorkState{};
        // With a scale other than 1 an unscaled value shows up: offset 0.5 must arrive as 1.0 and
        // extension 0.25 as 0.5.
        DimWork().effectiveScale = 2.0;
        DimRotationSet(0.0);
        LegacyTableEntry& v = CurrentDimVars();
        v = LegacyTableEntry{};
        v.dimReals[2] = 0.5;   // offset
        v.dimReals[4] = 0.25;  // extension
        // Scaled like the offset and the extension, so it adds 1.5 x 2 = 3.0.
        v.dimReals[9] = 1.5;   // length under the text
        // The gap is added without the scale: a lengthened line gains 3.0 + 0.1, not 3.0 + 0.2.
        v.dimTailReals[1] = 0.1;
        v.dimColors[1] = 3;
    }
    void TearDown() override {
        DimPictureHooksSet(old_);
        CurrentDimVars() = LegacyTableEntry{};
        EntityRecord() = LegacyEntityRecord{};
        DimRotationSet(0.0);
    }
    // Three points: legs (2, 0) and (0, 2) from the vertex at the origin, the arc location at radius r in
    // the direction.
    static void ThreePoints(double arcAngle, double r, std::int16_t flags = 0) {
        LegacyEntityRecord& rec = EntityRecord();
        // The sub-type and the extra flags share one 16-bit field; the cast is needed because the
        // bitwise or yields an int.
        rec.DimensionFlags = static_cast<std::int16_t>(kDimAngular3Point | flags);
        rec.P5 = Point3(2, 0, 0);
        rec.P6 = Point3(0, 2, 0);
        rec.P7 = Point3(0, 0, 0);
        // This one point gives both the radius of the arc and the side of the legs on which it
        // lies. In the two-line record P8 is instead an end of the second line, and ArcPoint
        // locates the arc.
        rec.P8 = Polar(arcAngle, r);
    }

    DimPictureHooks old_;
};

// ---- Three points
// -------------------------------------------------------------------------------------------

TEST_F(DimAngularTest, ThreePointPictureDrawsBothLinesTheArcAndTheText) {
    ThreePoints(45 * kDeg, 4.0);
    DimAngular3PointPicture();
    // The text is built and its box measured before anything is drawn, the text is placed after
    // the arc, and finish comes last. The three-point picture emits its extension lines as plain
    // line pieces, so no "ext" appears.
    EXPECT_EQ("text box line line arc place finish ", Kinds());

    // Each line runs along its leg from the leg point + offset (0.5 x 2) to the arc + extension (0.25 x 2).
    const std::vector<Piece> lines = Of("line");
    ASSERT_EQ(2u, lines.size());
    ExpectPoint(Point3(3, 0, 0), lines[0].a, "first start");
    ExpectPoint(Point3(4.5, 0, 0), lines[0].b, "first end");
    ExpectPoint(Point3(0, 3, 0), lines[1].a, "second start");
    ExpectPoint(Point3(0, 4.5, 0), lines[1].b, "second end");
    EXPECT_EQ(3, lines[0].n);
    // The arc radius 4 is not less than the leg distance 2, so offset and extension count outward
    // from the vertex.
    EXPECT_EQ(1, DimAngularWorkState().arcBeyondFirst);

    const Piece arc = Of("arc")[0];
    EXPECT_NEAR(0.0, arc.v1, kEps);
    EXPECT_NEAR(QuarterTurn, arc.v2, kEps);
    EXPECT_NEAR(4.0, arc.v3, kEps);

    // The text of an angle (kind 2) for the measured angle; the box for the sub-type's low bits.
    EXPECT_EQ(2, Of("text")[0].n);
    EXPECT_NEAR(QuarterTurn, Of("text")[0].v1, kEps);
    EXPECT_NEAR(QuarterTurn, DimWork().measuredValue, kEps);
    EXPECT_EQ(kDimAngular3Point, Of("box")[0].n);
    EXPECT_EQ(1, Of("place")[0].n);
}

TEST_F(DimAngularTest, ThreePointCases) {
    struct Case {
        const char* name;
        double arcAngle;
        double radius;
        std::int16_t flags;
        int suppress1;
        int suppress2;
        // Goes into dimTailBytes[3]. With lengthen set, 3 lengthens the first extension line and 4
        // the second.
        int justify;
        int lengthen;
        double measured;
        double arcFrom;
        double arcTo;
        // The emitted lines (start, end); an empty list when none.
        std::vector<std::pair<Point3, Point3>> lines;
        // 1 when the arc is at least as far from the vertex as the leg point, which is at distance
        // 2 here; 0 when it is nearer, as with radius 1.
        int beyond;
    };
    const double q = QuarterTurn;
    // Offsets and extensions take the sign of the direction from leg point to arc. At radius 4 a
    // line runs from 2 + 1 = 3 to 4 + 0.5 = 4.5; at radius 1 from 2 - 1 = 1 to 1 - 0.5 = 0.5.
    // Lengthening adds 3.1 the same way: 4.5 + 3.1 = 7.6, or 0.5 - 3.1 = -2.6, past the vertex. On
    // the reflex side the location at 225 degrees is outside the sweep from 0 to 90, so the arc
    // starts at 90 and runs 270 degrees round to 0, and the line of the second leg comes first.
    const Case cases[] = {
        {"reflex side: legs swapped, the sweep through the arc location",
         225 * kDeg,
         4.0,
         0,
         0,
         0,
         0,
         0,
         270 * kDeg,
         q,
         0.0,
         {{Point3(0, 3, 0), Point3(0, 4.5, 0)}, {Point3(3, 0, 0), Point3(4.5, 0, 0)}},
         1},
        {"arc nearer the vertex than the leg points: lines run toward the vertex",
         45 * kDeg,
         1.0,
         0,
         0,
         0,
         0,
         0,
         q,
         0.0,
         q,
         {{Point3(1, 0, 0), Point3(0.5, 0, 0)}, {Point3(0, 1, 0), Point3(0, 0.5, 0)}},
         0},
        {"arc through the leg points: the sign is positive",
         45 * kDeg,
         2.0,
         0,
         0,
         0,
         0,
         0,
         q,
         0.0,
         q,
         {{Point3(3, 0, 0), Point3(2.5, 0, 0)}, {Point3(0, 3, 0), Point3(0, 2.5, 0)}},
         1},
        {"first line suppressed",
         45 * kDeg,
         4.0,
         0,
         1,
         0,
         0,
         0,
         q,
         0.0,
         q,
         {{Point3(0, 3, 0), Point3(0, 4.5, 0)}},
         1},
        {"second line suppressed",
         45 * kDeg,
         4.0,
         0,
         0,
         1,
         0,
         0,
         q,
         0.0,
         q,
         {{Point3(3, 0, 0), Point3(4.5, 0, 0)}},
         1},
        {"both suppressed", 45 * kDeg, 4.0, 0, 1, 1, 0, 0, q, 0.0, q, {}, 1},
        {"lengthened under the text over the first line: + |1.5 x 2| + 0.1",
         45 * kDeg,
         4.0,
         0,
         0,
         0,
         3,
         1,
         q,
         0.0,
         q,
         {{Point3(3, 0, 0), Point3(7.6, 0, 0)}, {Point3(0, 3, 0), Point3(0, 4.5, 0)}},
         1},
        {"lengthened over the second line",
         45 * kDeg,
         4.0,
         0,
         0,
         0,
         4,
         1,
         q,
         0.0,
         q,
         {{Point3(3, 0, 0), Point3(4.5, 0, 0)}, {Point3(0, 3, 0), Point3(0, 7.6, 0)}},
         1},
        {"lengthened toward the vertex when the sign is negative",
         45 * kDeg,
         1.0,
         0,
         0,
         0,
         3,
         1,
         q,
         0.0,
         q,
         {{Point3(1, 0, 0), Point3(-2.6, 0, 0)}, {Point3(0, 1, 0), Point3(0, 0.5, 0)}},
         0},
        {"no lengthening without the setting",
         45 * kDeg,
         4.0,
         0,
         0,
         0,
         3,
         0,
         q,
         0.0,
         q,
         {{Point3(3, 0, 0), Point3(4.5, 0, 0)}, {Point3(0, 3, 0), Point3(0, 4.5, 0)}},
         1},
        {"no lengthening for text placed by the user",
         45 * kDeg,
         4.0,
         kDimFlagUserText,
         0,
         0,
         3,
         1,
         q,
         0.0,
         q,
         {{Point3(3, 0, 0), Point3(4.5, 0, 0)}, {Point3(0, 3, 0), Point3(0, 4.5, 0)}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so the pieces of the previous row have to go here.
        g_pieces.clear();
        ThreePoints(c.arcAngle, c.radius, c.flags);
        // All four bytes are written in every row, zeros included, so that a suppression or
        // lengthening does not carry over to the next one.
        CurrentDimVars().dimBytes[4] = static_cast<std::uint8_t>(c.suppress1);
        CurrentDimVars().dimBytes[5] = static_cast<std::uint8_t>(c.suppress2);
        CurrentDimVars().dimTailBytes[3] = static_cast<std::uint8_t>(c.justify);
        CurrentDimVars().dimTailBytes[8] = static_cast<std::uint8_t>(c.lengthen);
        DimAngular3PointPicture();

        EXPECT_NEAR(c.measured, DimWork().measuredValue, kEps);
        const std::vector<Piece> lines = Of("line");
        // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves the
        // whole test, so the later rows are then not run.
        ASSERT_EQ(c.lines.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ExpectPoint(c.lines[i].first, lines[i].a, "start");
            ExpectPoint(c.lines[i].second, lines[i].b, "end");
        }
        ASSERT_EQ(1u, Of("arc").size());
        EXPECT_NEAR(c.arcFrom, Of("arc")[0].v1, kEps);
        EXPECT_NEAR(c.arcTo, Of("arc")[0].v2, kEps);
        EXPECT_NEAR(c.radius, Of("arc")[0].v3, kEps);
        EXPECT_EQ(1u, Of("finish").size());
        EXPECT_EQ(c.beyond, DimAngularWorkState().arcBeyondFirst);
        // The record's legs stay where they were.
        EXPECT_EQ(2.0, EntityRecord().P5.x);
    }
}

TEST_F(DimAngularTest, ThePlacedTextPointTurnsIntoTheFrame) {
    ThreePoints(45 * kDeg, 4.0);
    // Place stores (1, 0, 0); a quarter turn of the frame must make it (0, 1, 0) once the picture
    // is done.
    DimRotationSet(QuarterTurn);
    g_placedText = Point3(1, 0, 0);
    DimAngular3PointPicture();
    ExpectPoint(Point3(0, 1, 0), EntityRecord().TextMidpoint, "text point");
}

TEST_F(DimAngularTest, WithoutHooksNothingIsEmittedButTheAngleIsMeasured) {
    // Replaces the recording fakes with an empty set. TearDown still restores the right hooks,
    // because old_ was saved in SetUp.
    DimPictureHooksSet(DimPictureHooks{});
    ThreePoints(45 * kDeg, 4.0);
    DimAngular3PointPicture();
    // The same record now describes two lines, so the points change meaning: P5 and P6 lie on the
    // first line, P7 and P8 on the second, and P7 is no longer the vertex.
    EntityRecord().DimensionFlags = kDimAngular2Line;
    EntityRecord().P5 = Point3(1, 0, 0);
    EntityRecord().P6 = Point3(2, 0, 0);
    EntityRecord().P7 = Point3(0, 1, 0);
    EntityRecord().P8 = Point3(0, 2, 0);
    // Lies between 180 and 270 degrees, in the sector opposite the points of the lines, which also
    // spans a quarter turn.
    EntityRecord().ArcPoint = Point3(-3, -3, 0);
    EXPECT_EQ(1, DimAngular2LinePicture());
    EXPECT_TRUE(g_pieces.empty());
    EXPECT_NEAR(QuarterTurn, DimWork().measuredValue, kEps);
}

// ---- Two lines -------------------------------------------------------------------------------------------

TEST_F(DimAngularTest, TwoLineCases) {
    struct Case {
        const char* name;
        // p1 and p2 give the first line, p3 and p4 the second, p5 the arc location; they go to P5
        // to P8 and ArcPoint.
        Point3 p1, p2, p3, p4, p5;
        int suppress1;
        double measured;
        double arcFrom;
        double arcTo;
        double radius;
        // The extension lines drawn: line end, arc point.
        std::vector<std::pair<Point3, Point3>> exts;
    };
    const Point3 o(0, 0, 0);
    // The line meeting the arc's start comes first in exts. Each line starts from its end farther
    // from the vertex when the arc point is on that side, and from the nearer end when the line
    // has to pass through the vertex. With the arc at 135 degrees and radius 4 the sector runs
    // from 90 to 180: the second line goes from (0, 3) to (0, 4), then the first from (1, 0)
    // across to (-4, 0). In the last row the vertex is (5, 5) and the arc point lies (1, 3) from
    // it, so the radius is the root of 10, and on the 45 degree line each coordinate grows by the
    // root of 5.
    const Case cases[] = {
        {"arc between the lines",
         {1, 0, 0},
         {3, 0, 0},
         {0, 1, 0},
         {0, 3, 0},
         Polar(45 * kDeg, 5),
         0,
         QuarterTurn,
         0.0,
         QuarterTurn,
         5.0,
         {{Point3(3, 0, 0), Point3(5, 0, 0)}, {Point3(0, 3, 0), Point3(0, 5, 0)}}},
        {"arc across the vertex: from the nearer ends through it",
         {1, 0, 0},
         {3, 0, 0},
         {0, 1, 0},
         {0, 3, 0},
         Polar(225 * kDeg, 2),
         0,
         QuarterTurn,
         HalfTurn,
         270 * kDeg,
         2.0,
         {{Point3(1, 0, 0), Point3(-2, 0, 0)}, {Point3(0, 1, 0), Point3(0, -2, 0)}}},
        {"the sector's start on the second line",
         {1, 0, 0},
         {3, 0, 0},
         {0, 1, 0},
         {0, 3, 0},
         Polar(135 * kDeg, 4),
         0,
         QuarterTurn,
         QuarterTurn,
         HalfTurn,
         4.0,
         {{Point3(0, 3, 0), Point3(0, 4, 0)}, {Point3(1, 0, 0), Point3(-4, 0, 0)}}},
        {"first line suppressed, whichever arc end it meets",
         {1, 0, 0},
         {3, 0, 0},
         {0, 1, 0},
         {0, 3, 0},
         Polar(135 * kDeg, 4),
         1,
         QuarterTurn,
         QuarterTurn,
         HalfTurn,
         4.0,
         {{Point3(0, 3, 0), Point3(0, 4, 0)}}},
        {"a line starting at the vertex takes its second point",
         o,
         Polar(30 * kDeg, 2),
         {0, 1, 0},
         {0, 2, 0},
         Polar(60 * kDeg, 3),
         0,
         60 * kDeg,
         30 * kDeg,
         QuarterTurn,
         3.0,
         {{Polar(30 * kDeg, 2), Polar(30 * kDeg, 3)}, {Point3(0, 2, 0), Point3(0, 3, 0)}}},
        {"lines crossing away from the origin",
         {5, 5, 0},
         {7, 7, 0},
         {5, 7, 0},
         {5, 6, 0},
         Point3(5 + 1, 5 + 3, 0),
         0,
         45 * kDeg,
         45 * kDeg,
         QuarterTurn,
         std::sqrt(10.0),
         {{Point3(7, 7, 0), Point3(5 + std::sqrt(5.0), 5 + std::sqrt(5.0), 0)},
          {Point3(5, 7, 0), Point3(5, 5 + std::sqrt(10.0), 0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pieces.clear();
        LegacyEntityRecord& r = EntityRecord();
        r.DimensionFlags = kDimAngular2Line;
        r.P5 = c.p1;
        r.P6 = c.p2;
        r.P7 = c.p3;
        r.P8 = c.p4;
        r.ArcPoint = c.p5;
        // Suppression belongs to the line, not to the arc end: in the suppressed row the first
        // line would meet the arc's end at 180 degrees, and the piece that remains is the second
        // line's.
        CurrentDimVars().dimBytes[4] = static_cast<std::uint8_t>(c.suppress1);
        // 1 means the lines cross and a picture was made; parallel lines give 0.
        ASSERT_EQ(1, DimAngular2LinePicture());
        EXPECT_NEAR(c.measured, DimWork().measuredValue, kEps);
        const std::vector<Piece> exts = Of("ext");
        ASSERT_EQ(c.exts.size(), exts.size());
        for (std::size_t i = 0; i < exts.size(); ++i) {
            ExpectPoint(c.exts[i].first, exts[i].a, "line end");
            ExpectPoint(c.exts[i].second, exts[i].b, "arc point");
            EXPECT_NEAR(1.0, exts[i].v1, kEps);  // offset 0.5 x 2
            EXPECT_NEAR(0.5, exts[i].v2, kEps);  // extension 0.25 x 2
            EXPECT_EQ(3, exts[i].n);
        }
        ASSERT_EQ(1u, Of("arc").size());
        EXPECT_NEAR(c.arcFrom, Of("arc")[0].v1, kEps);
        EXPECT_NEAR(c.arcTo, Of("arc")[0].v2, kEps);
        EXPECT_NEAR(c.radius, Of("arc")[0].v3, kEps);
        EXPECT_EQ(kDimAngular2Line, Of("box")[0].n);
        EXPECT_EQ(1u, Of("finish").size());
    }
}

TEST_F(DimAngularTest, TwoLinesLengthenTheExtensionUnderTheText) {
    LegacyEntityRecord& r = EntityRecord();
    r.DimensionFlags = kDimAngular2Line;
    r.P5 = Point3(1, 0, 0);
    r.P6 = Point3(3, 0, 0);
    r.P7 = Point3(0, 1, 0);
    r.P8 = Point3(0, 3, 0);
    r.ArcPoint = Polar(45 * kDeg, 5);
    // 4 picks the second line, as in the three-point picture, and the byte set next switches the
    // lengthening on.
    CurrentDimVars().dimTailBytes[3] = 4;
    CurrentDimVars().dimTailBytes[8] = 1;
    ASSERT_EQ(1, DimAngular2LinePicture());
    const std::vector<Piece> exts = Of("ext");
    ASSERT_EQ(2u, exts.size());
    EXPECT_NEAR(0.5, exts[0].v2, kEps);
    // The hook receives the extension as a length, not as an end point: 0.25 x 2, plus 1.5 x 2
    // under the text, plus the unscaled gap, 3.6 in all.
    EXPECT_NEAR(0.5 + 3.0 + 0.1, exts[1].v2, kEps);
}

TEST_F(DimAngularTest, ParallelLinesDrawNothing) {
    LegacyEntityRecord& r = EntityRecord();
    r.DimensionFlags = kDimAngular2Line;
    // The second line's direction (4, 4 x slope) is four times the first's (1, slope), so the
    // lines are parallel with different lengths. The slopes cover a horizontal, a rising and a
    // falling pair.
    for (const double slope : {0.0, 1.0, -3.0}) {
        SCOPED_TRACE(slope);
        r.P5 = Point3(0, 0, 0);
        r.P6 = Point3(1, slope, 0);
        r.P7 = Point3(0, 2, 0);
        r.P8 = Point3(4, 2 + 4 * slope, 0);
        r.ArcPoint = Point3(1, 1, 0);
        // A marker value: finding it unchanged afterwards shows that the refusal comes before any
        // angle is stored.
        DimWork().measuredValue = 9.0;
        EXPECT_EQ(0, DimAngular2LinePicture());
        // The list is not cleared between slopes, since it has to stay empty through all of them.
        EXPECT_TRUE(g_pieces.empty()) << Kinds();
        EXPECT_EQ(9.0, DimWork().measuredValue);
    }
}

// ---- Angles
// ------------------------------------------------------------------------------------------------

TEST(DimAngleLegsOrder, SwapsWhenTheArcPointIsOutsideTheSweep) {
    struct Case {
        const char* name;
        Point3 leg1, leg2, arc;
        double angle1, angle2;
        int swapped;
    };
    // The sweep runs counterclockwise from leg 1 to leg 2. Legs at 90 and 0 degrees sweep through
    // 180, so an arc point at 45 is outside and they swap. From 315 to 45 the sweep passes zero
    // and holds an arc point at 0 although the first angle is the larger. A point exactly on the
    // first leg counts as inside.
    const Case cases[] = {
        {"inside", {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 0.0, QuarterTurn, 0},
        {"reflex side", {1, 0, 0}, {0, 1, 0}, {-1, -1, 0}, QuarterTurn, 0.0, 1},
        {"legs given clockwise, arc inside", {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, 0.0, QuarterTurn, 1},
        {"sweep through zero", {1, -1, 0}, {1, 1, 0}, {1, 0, 0}, 315 * kDeg, 45 * kDeg, 0},
        {"arc on the first leg", {1, 0, 0}, {0, 1, 0}, {3, 0, 0}, 0.0, QuarterTurn, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The legs are passed by pointer and may be exchanged in place, so the call works on
        // copies and the row keeps the original order for the check.
        Point3 leg1 = c.leg1;
        Point3 leg2 = c.leg2;
        // -1 is none of the expected angles, so an output left unwritten fails.
        double a1 = -1.0;
        double a2 = -1.0;
        DimAngleLegsOrder(Point3(0, 0, 0), &leg1, &leg2, c.arc, &a1, &a2);
        EXPECT_NEAR(c.angle1, a1, kEps);
        EXPECT_NEAR(c.angle2, a2, kEps);
        const Point3& first = c.swapped ? c.leg2 : c.leg1;
        ExpectPoint(first, leg1, "leg 1");
    }
}

TEST(DimAngleSector, TheSectorHoldingTheArcPoint) {
    struct Case {
        const char* name;
        double line1, line2;  // directions of the two lines through (1, 1)
        double arc;           // direction of the arc point
        double start, end, span;
    };
    // Two crossing lines make four rays. Lines at 10 and 30 degrees give rays at 10, 30, 190 and
    // 210, so the sectors span 20 and 160 degrees in turn: a point at 100 falls between 30 and
    // 190, one at 355 between 210 and 10. An end at a full turn is given as 0, not 360.
    const Case cases[] = {
        {"first quadrant", 0.0, 90.0, 45.0, 0.0, 90.0, 90.0},
        {"second", 0.0, 90.0, 135.0, 90.0, 180.0, 90.0},
        {"fourth wraps to zero", 0.0, 90.0, 300.0, 270.0, 0.0, 90.0},
        {"narrow sector", 10.0, 30.0, 20.0, 10.0, 30.0, 20.0},
        {"wide sector", 10.0, 30.0, 100.0, 30.0, 190.0, 160.0},
        {"the wide one wrapping", 10.0, 30.0, 355.0, 210.0, 10.0, 160.0},
    };
    // Away from the origin, so directions must be taken from the vertex and not from the raw
    // coordinates.
    const Point3 vertex(1, 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto at = [&](double deg, double d) {
            return Point3(1 + d * std::cos(deg * kDeg), 1 + d * std::sin(deg * kDeg), 0);
        };
        double start = -1.0;
        double end = -1.0;
        // The second line's points are placed on its opposite ray (+ 180). The sector must come
        // out the same, since a line counts in both directions whichever side its points are on.
        const double span = DimAngleSector(at(c.arc, 5), vertex, at(c.line1, 1), at(c.line1, 2),
                                           at(c.line2 + 180, 3), at(c.line2 + 180, 4), &start, &end);
        EXPECT_NEAR(c.start * kDeg, start, 1e-9);
        EXPECT_NEAR(c.end * kDeg, end, 1e-9);
        EXPECT_NEAR(c.span * kDeg, span, 1e-9);
    }
}

// ---- Definition points
// ---------------------------------------------------------------------------------------

TEST_F(DimAngularTest, DefinitionPointsBecomeTheExtensionLinesOrGoToTheConversion) {
    LegacyEntityRecord& r = EntityRecord();
    // Each point has its own z (3, 6, 9, 12), so one coordinate is enough to tell which point
    // landed in which slot.
    r.P5 = Point3(1, 2, 3);
    r.P6 = Point3(4, 5, 6);
    r.P7 = Point3(7, 8, 9);
    r.P8 = Point3(10, 11, 12);
    // The copy goes by the working sub-type; this test leaves the record's DimensionFlags at their
    // default.
    DimWork().workingSubtype = kDimAngular3Point;
    DimDefinitionPointsCopy();
    // A reference to the shared state, not a copy, so the last check below sees what the second
    // call left there.
    const DimAngularWork& w = DimAngularWorkState();
    EXPECT_EQ(3.0, w.extLine1[0].z);
    EXPECT_EQ(6.0, w.extLine1[1].z);
    EXPECT_EQ(9.0, w.extLine2[0].z);
    EXPECT_EQ(12.0, w.extLine2[1].z);
    EXPECT_TRUE(g_pieces.empty());

    DimWork().workingSubtype = kDimAngular2Line;
    // With P5 back at its default, a plain copy would overwrite the 3.0 in the first slot and be
    // noticed.
    r.P5 = Point3();
    DimDefinitionPointsCopy();
    EXPECT_EQ("convert ", Kinds());
    EXPECT_EQ(3.0, w.extLine1[0].z);  // the conversion's business, not a copy
}

}  // namespace
}  // namespace dim_angular_test
}  // namespace drafter
