// The dimension sub-commands of the dimensioning mode through the real command loop: linear handlers and
// their angles, angular dimensions by three points and between two lines, ordinates, radius, diameter and
// centre marks on picked curves (bulged polyline segments, circles in scaled block references), oblique,
// text edits and leaders, with the associative setting on and off, saved and reopened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "commands/dim_angles.h"
#include "commands/dim_linear.h"
#include "commands/dim_mode.h"
#include "commands/dim_pieces.h"
#include "commands/dim_radial.h"
#include "commands/dim_style_commands.h"
#include "commands/dim_text_edit.h"
#include "commands/dim_vars.h"
#include "commands/entity_prep.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "foundation/memory.h"
#include "geometry/tolerance.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace dim_create_test {

// The program's services are started by the executable's environment (dim_vars_test.cpp).

// One entity of the drawing as the tests compare it.
struct Seen {
    int type;
    int word;  // a dimension's sub-type word
    int style;
    int block;
    Point3 p13, p14, p15, p10, p16, text;
    double rotation, oblique, textRotation;
    std::string dimText;
};

std::vector<Seen> Entities() {
    std::vector<Seen> out;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        Seen s{};
        s.type = r.TypeCode;
        if (r.TypeCode == kTypeCodeDimension) {
            s.word = r.DimensionFlags & 0xCF;  // the sub-type with the axis and user-text bits
            s.style = r.DimStyleIndex;
            s.block = r.BlockIndex;
            s.p13 = r.P5;
            s.p14 = r.P6;
            s.p15 = r.P7;
            s.p10 = r.P8;
            s.p16 = r.ArcPoint;
            s.text = r.TextMidpoint;
            s.rotation = r.DimRotation;
            s.oblique = r.DimObliqueAngle;
            s.textRotation = r.DimTextRotation;
            s.dimText = r.DimensionText ? r.DimensionText : "";
        }
        out.push_back(s);
    }
    return out;
}

std::vector<Seen> Dimensions() {
    std::vector<Seen> out;
    for (const Seen& s : Entities())
        if (s.type == kTypeCodeDimension) out.push_back(s);
    return out;
}

int CountOf(const std::vector<Seen>& all, int type) {
    int n = 0;
    for (const Seen& s : all) n += s.type == type ? 1 : 0;
    return n;
}

bool Near(const Point3& a, const Point3& b, double tol = 1e-9) {
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol;
}

class DimCreateTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        CommandLookupOptionsGet().exactNames = 0;
        DimStyleConfirmSetting() = 0;
        DimModeReset();
        // Handlers other tests of the executable replace are put back.
        DimCreateCommandsInstall();
    }
    void TearDown() override {
        CommandLookupOptionsGet().exactNames = 0;
        HeadlessSession::TearDown();
    }
    // A drawing with the default style current and the entities setUp makes.
    std::string Plan(const std::function<void()>& setUp = {}) {
        return MakeDrawing("plan", [&] {
            EXPECT_EQ(kStatusOk, DimStyleEnsureDefault());
            EXPECT_EQ(kStatusOk, DimStyleLoad(0));
            if (setUp) setUp();
        });
    }
    // Runs the script; STATUS at the Command prompt calls look inside the session.
    void RunLooking(const std::string& drawing, const std::string& script, const std::function<void()>& look) {
        Probe(kCmdStatus, [look](const char*) {
            look();
            return kCommandDone;
        });
        Run(drawing, Script(script));
    }
    std::vector<Seen> DimensionsAfter(const std::string& drawing, const std::string& mode) {
        std::vector<Seen> seen;
        RunLooking(drawing, "DIMMODE\n" + mode + "EXIT\nSTATUS\nQUIT\n", [&] { seen = Dimensions(); });
        return seen;
    }
};

// Entities of a fixture drawing.
void AddLine(const Point3& a, const Point3& b) {
    EntityNewOfType(kTypeCodeLine);
    EntityRecord().P1 = a;
    EntityRecord().P2 = b;
    ASSERT_EQ(0, EntityAppendToSpace());
}
void AddCircle(const Point3& c, double r) {
    EntityNewOfType(kTypeCodeCircle);
    EntityRecord().P1 = c;
    EntityRecord().Center = c;
    EntityRecord().Radius = r;
    ASSERT_EQ(0, EntityAppendToSpace());
}

// ---- Linear ----

struct LinearCase {
    const char* what;
    const char* input;  // after the sub-command's name
    int word;
    double rotation;    // the stored rotation of a rotated dimension
    Point3 p13, p14, p10;
};

TEST_F(DimCreateTest, LinearHandlersStoreTheirSubtypeAndDirection) {
    const std::string plan = Plan();
    const LinearCase cases[] = {
        {"horizontal", "HOR\n0,0\n10,5\n5,8\n\n", kDimRotated, 0.0, {0, 0, 0}, {10, 5, 0}, {5, 8, 0}},
        {"vertical", "VER\n0,0\n10,5\n14,2\n\n", kDimRotated, QuarterTurn, {0, 0, 0}, {10, 5, 0}, {14, 2, 0}},
        {"aligned", "ALI\n0,0\n10,10\n2,8\n\n", kDimAligned, 0.0, {0, 0, 0}, {10, 10, 0}, {2, 8, 0}},
        {"rotated at 30", "ROT\n30\n0,0\n10,0\n5,5\n\n", kDimRotated, HalfTurn / 6.0, {0, 0, 0}, {10, 0, 0}, {5, 5, 0}},
    };
    for (const LinearCase& c : cases) {
        SCOPED_TRACE(c.what);
        SessionLoopReset();
        const std::vector<Seen> dims = DimensionsAfter(plan, c.input);
        ASSERT_EQ(1u, dims.size()) << Output();
        EXPECT_EQ(c.word, dims[0].word);
        EXPECT_TRUE(Near(c.p13, dims[0].p13));
        EXPECT_TRUE(Near(c.p14, dims[0].p14));
        EXPECT_TRUE(Near(c.p10, dims[0].p10));
        EXPECT_NEAR(c.rotation, dims[0].rotation, 1e-9);
        EXPECT_GE(dims[0].block, 0) << "an associative dimension has its picture block";
    }
}


// A vertical dimension leaves the previous line angle for the next sub-command; the rotated one takes a
// variable's name at its angle prompt and asks again, and an empty answer takes the default angle.
TEST_F(DimCreateTest, TheRotatedAnglePromptTakesVariablesAndTheDefault) {
    const std::string plan = Plan();
    double arrow = 0.0;
    std::vector<Seen> dims;
    RunLooking(plan,
               "DIMMODE\nROT\nDVARROWSIZE\n0.5\n30\n0,0\n10,0\n5,5\n\nROT\n\n0,10\n10,10\n5,15\n\nEXIT\nSTATUS\nQUIT\n",
               [&] {
                   dims = Dimensions();
                   arrow = DimVarReal(kDimVarArrowSize);
               });
    ASSERT_EQ(2u, dims.size()) << Output();
    EXPECT_NEAR(HalfTurn / 6.0, dims[0].rotation, 1e-9);
    EXPECT_NEAR(HalfTurn / 6.0, dims[1].rotation, 1e-9) << "the default is the angle typed last";
    EXPECT_DOUBLE_EQ(0.5, arrow);
    EXPECT_EQ(2, Count(Output(), Message(kDimLinearMessages, kDimLinRotatedItem, "0")));
}

// The line angle around the handlers: vertical stores minus a right angle while it builds and puts the
// previous angle back; the automatic one chooses by the location.
TEST_F(DimCreateTest, TheLineAngleIsPutBackAndTheAutomaticOneChoosesByTheLocation) {
    const std::string plan = Plan();
    std::vector<double> angles;
    std::vector<Seen> dims;
    RunLooking(plan, "DIMMODE\nVER\n0,0\n10,5\n14,2\n\nEXIT\nSTATUS\nDIMLINEAR\n0,0\n10,5\n15,2\n\nSTATUS\n"
                     "DIMLINEAR\n0,0\n10,5\n4,9\n\nSTATUS\nQUIT\n",
               [&] {
                   angles.push_back(DimWork().lineAngle);
                   dims = Dimensions();
               });
    ASSERT_EQ(3u, angles.size()) << Output();
    EXPECT_DOUBLE_EQ(0.0, angles[0]) << "the previous angle is back after VERTICAL";
    EXPECT_NEAR(-QuarterTurn, angles[1], 1e-12) << "beside the x extent: vertical";
    EXPECT_NEAR(0.0, angles[2], 1e-12) << "above the origins: horizontal";
    ASSERT_EQ(3u, dims.size());
    EXPECT_NEAR(QuarterTurn, dims[0].rotation, 1e-9);
    EXPECT_NEAR(QuarterTurn, dims[1].rotation, 1e-9);
    EXPECT_NEAR(0.0, dims[2].rotation, 1e-9);
}

// ---- Angular ----

TEST_F(DimCreateTest, AngularByLinesByThreePointsAndParallelLinesRefused) {
    const std::string plan = Plan([] {
        AddLine({20, 0, 0}, {30, 0, 0});
        AddLine({20, 0, 0}, {20, 10, 0});
        AddLine({40, 0, 0}, {50, 0, 0});
        AddLine({40, 2, 0}, {50, 2, 0});
    });
    const std::vector<Seen> dims =
        DimensionsAfter(plan, "ANG\n25,0\n20,5\n24,3\n\nANG\n\n0,0\n10,0\n0,10\n5,5\n\nANG\n45,0\n45,2\n");
    ASSERT_EQ(2u, dims.size()) << Output();
    EXPECT_EQ(kDimAngular2Line, dims[0].word);
    EXPECT_TRUE(Near({24, 3, 0}, dims[0].p16));
    EXPECT_TRUE(Near({30, 0, 0}, dims[0].p14) || Near({30, 0, 0}, dims[0].p13));
    EXPECT_EQ(kDimAngular3Point, dims[1].word);
    EXPECT_TRUE(Near({10, 0, 0}, dims[1].p13));
    EXPECT_TRUE(Near({0, 10, 0}, dims[1].p14));
    EXPECT_TRUE(Near({0, 0, 0}, dims[1].p15)) << "the vertex";
    EXPECT_TRUE(Near({5, 5, 0}, dims[1].p10)) << "the arc location";
    EXPECT_TRUE(Has(Output(), Message(kDimLinearMessages, kDimAngParallelItem))) << Output();
}

// Two lines to three points: the radius from point 16, the farther point of each line, the saved order;
// parallel lines leave the points as they were.
TEST_F(DimCreateTest, TwoLinesConvertToThreePoints) {
    EntityNewOfType(kTypeCodeDimension);
    LegacyEntityRecord& r = EntityRecord();
    r.DimensionFlags = kDimAngular2Line;
    r.P5 = Point3(1, 0, 0);
    r.P6 = Point3(8, 0, 0);  // farther on the first line
    r.P7 = Point3(0, 9, 0);  // farther on the second line
    r.P8 = Point3(0, 2, 0);
    r.ArcPoint = Point3(3, 4, 0);  // 5 from the vertex
    DimAngularLinesConvert();
    EXPECT_EQ(kDimAngular3Point, r.DimensionFlags & 0x0F);
    EXPECT_TRUE(Near({0, 5, 0}, r.P5)) << "the second line's nearest point first";
    EXPECT_TRUE(Near({5, 0, 0}, r.P6));
    EXPECT_TRUE(Near({0, 0, 0}, r.P7)) << "the vertex";
    EXPECT_TRUE(Near({3, 4, 0}, r.P8)) << "point 16";

    DimAngularThreePoints()[2] = Point3(7, 7, 0);
    r.DimensionFlags = kDimAngular2Line;
    r.P5 = Point3(0, 0, 0);
    r.P6 = Point3(5, 0, 0);
    r.P7 = Point3(0, 1, 0);
    r.P8 = Point3(5, 1, 0);
    DimAngularLinesToPoints();
    EXPECT_TRUE(Near({7, 7, 0}, DimAngularThreePoints()[2])) << "parallel lines: nothing changes";
    DimAngularLinesConvert();
    EXPECT_EQ(kDimAngular2Line, r.DimensionFlags & 0x0F);
    IgnoreResult(CurrentObjectRelease());
}

// ---- Ordinate ----

TEST_F(DimCreateTest, OrdinatesTakeTheAxisFromTheLeaderOrTheKeyword) {
    const std::string plan = Plan();
    const std::vector<Seen> dims =
        DimensionsAfter(plan, "ORD\n3,4\n3,9\n\nORD\n3,4\n9,4\n\nORD\n3,4\nX\n9,5\n\nORD\n3,4\n\n");
    ASSERT_EQ(3u, dims.size()) << Output();
    EXPECT_EQ(kDimOrdinate | kDimFlagOrdinateX, dims[0].word) << "a leader along y measures x";
    EXPECT_EQ(kDimOrdinate, dims[1].word);
    EXPECT_EQ(kDimOrdinate | kDimFlagOrdinateX, dims[2].word) << "the keyword decides";
    EXPECT_TRUE(Near({3, 4, 0}, dims[0].p13));
    EXPECT_TRUE(Near({3, 9, 0}, dims[0].p14));
    EXPECT_TRUE(Near({0, 0, 0}, dims[0].p10));
}

// ---- Radius, diameter and centre marks on picked curves ----

struct PickCase {
    const char* what;
    const char* input;
    int dimensions;
    int word;
    Point3 centre;
    double radius;
    int refusedItem;  // 0: no refusal expected
};

TEST_F(DimCreateTest, PickedCurvesGiveRadiusAndDiameterInDrawingCoordinates) {
    const std::string plan = Plan([] {
        AddLine({-20, -20, 0}, {-10, -20, 0});
        // A polyline whose first segment bulges into a half circle below (0,0)-(10,0), then a straight one.
        EntityNewOfType(kTypeCodePolyline);
        EntityRecord().EntitiesFollow = 1;
        ASSERT_EQ(0, EntityAppendToSpace());
        const double bulges[3] = {1.0, 0.0, 0.0};
        const Point3 at[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
        for (int i = 0; i < 3; ++i) {
            EntityNewOfType(kTypeCodeVertex);
            EntityRecord().P2 = at[i];
            EntityRecord().Bulge = bulges[i];
            ASSERT_EQ(0, EntityAppendToSpace());
        }
        EntityNewOfTypeRaw(kTypeCodeSeqEnd);
        ASSERT_EQ(0, EntityAppendToSpace());
        // A circle of radius 3 in a block, referenced at (100, 0) scaled by 2.
        const LegacyTableHandle* blocks = LegacyTableHandleOf(kLegacyTableBlock);
        const int index = LegacyTableCount(blocks);
        LegacyTableEntry* entry = LegacyBlockEntry();
        *entry = LegacyTableEntry{};
        std::strcpy(entry->name, "HOLE");
        entry->dependencyIndex = -1;
        entry->entityListA = -1;
        entry->entityListB = -1;
        ASSERT_EQ(0, BlockEntryStore(index));
        EntityNewOfType(kTypeCodeBlockBegin);
        ASSERT_EQ(0, EntityAppendToBlock());
        EntityNewOfType(kTypeCodeCircle);
        EntityRecord().Center = Point3(0, 0, 0);
        EntityRecord().Radius = 3.0;
        ASSERT_EQ(0, EntityAppendToBlock());
        EntityNewOfType(kTypeCodeBlockEnd);
        ASSERT_EQ(0, EntityAppendToBlock());
        IgnoreResult(CurrentObjectRelease());
        EntityNewOfType(kTypeCodeBlockRef);
        EntityRecord().BlockIndex = static_cast<std::int16_t>(index);
        EntityRecord().P1 = Point3(100, 0, 0);
        EntityRecord().Scale[0] = EntityRecord().Scale[1] = EntityRecord().Scale[2] = 2.0;
        ASSERT_EQ(0, EntityAppendToSpace());
    });
    const PickCase cases[] = {
        {"a line cannot be given a radius", "RAD\n-15,-20\n\n", 0, 0, {}, 0, kDimRadiusRefusedItem},
        {"a bulged segment is an arc", "RAD\n5,-5\n\n\n", 1, kDimRadius, {5, 0, 0}, 5.0, 0},
        {"a straight segment is a line", "DIA\n10,5\n\n", 0, 0, {}, 0, kDimDiameterRefusedItem},
        {"a circle in a scaled block reference", "DIA\n106,0\n\n\n", 1, kDimDiameter, {100, 0, 0}, 6.0, 0},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.what);
        SessionLoopReset();
        const std::vector<Seen> dims = DimensionsAfter(plan, c.input);
        ASSERT_EQ(static_cast<std::size_t>(c.dimensions), dims.size()) << Output();
        if (c.refusedItem) {
            EXPECT_TRUE(Has(Output(), Message(kDimRadialMessages, c.refusedItem))) << Output();
        }
        if (dims.empty()) continue;
        EXPECT_EQ(c.word, dims[0].word);
        const Point3 centre = c.word == kDimRadius
                                  ? dims[0].p10
                                  : Point3((dims[0].p15.x + dims[0].p10.x) / 2, (dims[0].p15.y + dims[0].p10.y) / 2, 0);
        EXPECT_TRUE(Near(c.centre, centre, 1e-6)) << centre.x << "," << centre.y;
        const double measured = std::hypot(dims[0].p15.x - dims[0].p10.x, dims[0].p15.y - dims[0].p10.y);
        EXPECT_NEAR(c.word == kDimRadius ? c.radius : 2 * c.radius, measured, 1e-6);
    }
}

TEST_F(DimCreateTest, CentreMarksNeedASizeAndDrawLooseLines) {
    const std::string plan = Plan([] { AddCircle({50, 0, 0}, 5); });
    std::vector<Seen> all;
    RunLooking(plan, "DIMMODE\nDVCENTERSIZE\n0\nCEN\nDVCENTERSIZE\n0.5\nCEN\n55,0\nEXIT\nSTATUS\nQUIT\n",
               [&] { all = Entities(); });
    EXPECT_TRUE(Has(Output(), Message(kDimRadialMessages, kDimCentreSizeZeroItem))) << Output();
    EXPECT_EQ(0, CountOf(all, kTypeCodeDimension));
    EXPECT_EQ(2, CountOf(all, kTypeCodeLine)) << "the cross of the mark";
}

}  // namespace dim_create_test
}  // namespace drafter
