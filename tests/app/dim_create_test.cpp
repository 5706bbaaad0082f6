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

#include "app/display_binding.h"
#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_linear.h"
#include "commands/dimensions/dim_mode.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_radial.h"
#include "commands/dimensions/dim_style_commands.h"
#include "commands/dimensions/dim_text_edit.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/common/entity_prep.h"
#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "foundation/memory.h"
#include "geometry/scalar_math.h"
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
            // The session's set-up check gives the drawing its default style, as every session does.
            DimStyleTableCheck();
            if (setUp) setUp();
        });
    }
    // Runs the script; STATUS at the Command prompt calls look inside the session.
    void RunLooking(const std::string& drawing, const std::string& script,
                    const std::function<void()>& look) {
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
    double rotation;  // the stored rotation of a rotated dimension
    Point3 p13, p14, p10;
};

TEST_F(DimCreateTest, LinearHandlersStoreTheirSubtypeAndDirection) {
    const std::string plan = Plan();
    const LinearCase cases[] = {
        {"horizontal", "HOR\n0,0\n10,5\n5,8\n\n", kDimRotated, 0.0, {0, 0, 0}, {10, 5, 0}, {5, 8, 0}},
        {"vertical", "VER\n0,0\n10,5\n14,2\n\n", kDimRotated, QuarterTurn, {0, 0, 0}, {10, 5, 0}, {14, 2, 0}},
        {"aligned", "ALI\n0,0\n10,10\n2,8\n\n", kDimAligned, 0.0, {0, 0, 0}, {10, 10, 0}, {2, 8, 0}},
        {"rotated at 30",
         "ROT\n30\n0,0\n10,0\n5,5\n\n",
         kDimRotated,
         HalfTurn / 6.0,
         {0, 0, 0},
         {10, 0, 0},
         {5, 5, 0}},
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
               "DIMMODE\nROT\nDVARROWSIZE\n0.5\n30\n0,0\n10,0\n5,5\n\nROT\n\n0,10\n10,10\n5,"
               "15\n\nEXIT\nSTATUS\nQUIT\n",
               [&] {
                   dims = Dimensions();
                   arrow = DimVarReal(kDimVarArrowSize);
               });
    ASSERT_EQ(2u, dims.size()) << Output();
    EXPECT_NEAR(HalfTurn / 6.0, dims[0].rotation, 1e-9);
    EXPECT_NEAR(HalfTurn / 6.0, dims[1].rotation, 1e-9) << "the default is the angle typed last";
    EXPECT_DOUBLE_EQ(0.5, arrow);
    EXPECT_EQ(3, Count(Output(), "Dimension line angle <")) << "asked again after the variable";
}

// The line angle around the handlers: vertical puts the previous angle back for the next sub-command; the
// automatic one (DIMLINEAR) chooses by the location.
TEST_F(DimCreateTest, TheLineAngleIsPutBackAndTheAutomaticOneChoosesByTheLocation) {
    const std::string plan = Plan();
    std::vector<double> angles;
    std::vector<Seen> dims;
    RunLooking(plan,
               "STATUS\nDIMMODE\nVER\n0,0\n10,5\n14,2\n\nEXIT\nSTATUS\nDIMLINEAR\n0,0\n10,5\n15,2\n\n"
               "DIMLINEAR\n0,0\n10,5\n4,9\n\nSTATUS\nQUIT\n",
               [&] {
                   if (angles.empty()) DimWork().lineAngle = 0.25;
                   angles.push_back(DimWork().lineAngle);
                   dims = Dimensions();
               });
    ASSERT_EQ(3u, angles.size()) << Output();
    EXPECT_DOUBLE_EQ(0.25, angles[1]) << "the previous angle is back after VERTICAL";
    ASSERT_EQ(3u, dims.size());
    EXPECT_NEAR(QuarterTurn, dims[0].rotation, 1e-9);
    EXPECT_NEAR(QuarterTurn, dims[1].rotation, 1e-9) << "beside the x extent: vertical";
    EXPECT_NEAR(0.0, dims[2].rotation, 1e-9) << "above the origins: horizontal";
}

// ---- Angular ----

// (A line picked twice is parallel to itself.)
TEST_F(DimCreateTest, AngularByThreePointsAndParallelLinesRefused) {
    const std::string plan = Plan([] { AddLine({40, 0, 0}, {50, 0, 0}); });
    const std::vector<Seen> dims = DimensionsAfter(plan, "ANG\nL\nL\nANG\n\n0,0\n10,0\n0,10\n5,5\n\n");
    ASSERT_EQ(1u, dims.size()) << Output();
    EXPECT_EQ(kDimAngular3Point, dims[0].word);
    EXPECT_TRUE(Near({10, 0, 0}, dims[0].p13));
    EXPECT_TRUE(Near({0, 10, 0}, dims[0].p14));
    EXPECT_TRUE(Near({0, 0, 0}, dims[0].p15)) << "the vertex";
    EXPECT_TRUE(Near({5, 5, 0}, dims[0].p10)) << "the arc location";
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

// The curve pick's steps after the pick on a drawing of its own: pick records as the selection hands them
// over, with the entity, the block reference above a nested one and the pick point.
class DimPickTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        ASSERT_EQ(1, SessionDatabaseNew());
        DimStyleTableCheck();
    }
    void TearDown() override {
        CurrentDrawingDrop();
        HeadlessSession::TearDown();
    }
    static ObjectId Last() { return EntityLast(1); }
    // The first entity of block index.
    static ObjectId FirstInBlock(int index) {
        ObjectId id = kNullObjectId;
        ObjectIdFromIndex(&id, index, kLegacyKindBlock, CurrentDatabaseWrapper());
        ApiObject* owner = nullptr;
        if (ObjectLoad(ObjectIdToNode(id), &owner) != kStatusOk || !owner) return kNullObjectId;
        const EntityContainer* list = ObjectImpl(owner)->EntityList();
        if (!list) return kNullObjectId;
        EntityReader reader{};
        EntityReaderStart(&reader, list);
        return EntityReaderStep(&reader, list, 0, 1);
    }
};

struct PickCase {
    const char* what;
    ObjectId entity, outer;
    Point3 point;
    int type;  // the curve's type code, 0 when the pick cannot be used
    Point3 centre;
    double radius;
    double start, end;
};

TEST_F(DimPickTest, PicksGiveCurvesInDrawingCoordinates) {
    AddLine({-20, -20, 0}, {-10, -20, 0});
    const ObjectId line = Last();
    // A polyline whose first segment bulges into a half circle below (0,0)-(10,0), then a straight one.
    EntityNewOfType(kTypeCodePolyline);
    EntityRecord().EntitiesFollow = 1;
    EntityRecord().Elevation = 2.0;
    ASSERT_EQ(0, EntityAppendToSpace());
    const ObjectId polyline = Last();
    const double bulges[3] = {1.0, 0.0, 0.0};
    const Point3 at[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    std::vector<ObjectId> vertices;
    for (int i = 0; i < 3; ++i) {
        EntityNewOfType(kTypeCodeVertex);
        EntityRecord().P2 = at[i];
        EntityRecord().Bulge = bulges[i];
        ASSERT_EQ(0, EntityAppendToSpace());
        vertices.push_back(Last());
    }
    EntityNewOfTypeRaw(kTypeCodeSeqEnd);
    ASSERT_EQ(0, EntityAppendToSpace());
    // A circle of radius 3 in a block, referenced at (100, 0) scaled by 2 and turned a quarter.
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
    EntityRecord().BlockBase = Point3(1, 0, 0);  // the circle's centre lies one unit right of the base
    ASSERT_EQ(0, EntityAppendToBlock());
    EntityNewOfType(kTypeCodeCircle);
    EntityRecord().Center = Point3(2, 0, 0);
    EntityRecord().Elevation = 0.0;
    EntityRecord().Radius = 3.0;
    ASSERT_EQ(0, EntityAppendToBlock());
    EntityNewOfType(kTypeCodeBlockEnd);
    ASSERT_EQ(0, EntityAppendToBlock());
    IgnoreResult(CurrentObjectRelease());
    EntityNewOfType(kTypeCodeBlockRef);
    EntityRecord().BlockIndex = static_cast<std::int16_t>(index);
    EntityRecord().P1 = Point3(100, 0, 0);
    EntityRecord().Elevation = 0.0;
    EntityRecord().Scale[0] = EntityRecord().Scale[1] = EntityRecord().Scale[2] = 2.0;
    EntityRecord().InsertRotation = QuarterTurn;
    ASSERT_EQ(0, EntityAppendToSpace());
    const ObjectId reference = Last();
    const ObjectId nested = FirstInBlock(index);
    ASSERT_NE(kNullObjectId, nested);

    const PickCase cases[] = {
        {"a line stays a line", line, kNullObjectId, {-15, -20, 0}, kTypeCodeLine, {}, 0, 0, 0},
        {"a bulged segment is an arc",
         polyline,
         kNullObjectId,
         {5, -5, 0},
         kTypeCodeArc,
         {5, 0, 2},
         5.0,
         HalfTurn,
         FullTurn},
        {"the picked vertex starts its segment",
         vertices[0],
         kNullObjectId,
         {5, -5, 0},
         kTypeCodeArc,
         {5, 0, 2},
         5.0,
         HalfTurn,
         FullTurn},
        {"a straight segment is a line", polyline, kNullObjectId, {10, 5, 0}, kTypeCodeLine, {}, 0, 0, 0},
        {"a circle in a scaled, turned block reference",
         nested,
         reference,
         {100, 8, 0},
         kTypeCodeCircle,
         {100, 2, 0},
         6.0,
         0.0,
         FullTurn},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.what);
        PickRecord record{};
        record.kind = kPickKindPoint;
        record.entity = c.entity;
        record.outer = c.outer;
        record.point = c.point;
        ASSERT_EQ(kDimMade, DimPickResolve(record));
        const LegacyEntityRecord& r = EntityRecord();
        ASSERT_EQ(c.type, r.TypeCode);
        if (c.type == kTypeCodeLine) continue;
        EXPECT_TRUE(Near(c.centre, r.Center, 1e-9)) << r.Center.x << "," << r.Center.y;
        EXPECT_NEAR(c.centre.z, r.Center.z, 1e-9) << "at the polyline's elevation";
        EXPECT_NEAR(c.radius, r.Radius, 1e-9);
        if (c.type == kTypeCodeArc) {
            EXPECT_NEAR(c.start, NormalizeAngle(r.StartAngle), 1e-9);
            EXPECT_NEAR(c.end, r.EndAngle == 0.0 ? FullTurn : r.EndAngle, 1e-9);
        } else {
            EXPECT_EQ(0.0, r.StartAngle);
            EXPECT_EQ(FullTurn, r.EndAngle);
        }
    }
    // The curve points: 15 nearest the pick, 10 half a turn on, in the drawing's coordinates.
    PickRecord record{};
    record.entity = nested;
    record.outer = reference;
    record.point = Point3(100, 10, 0);
    ASSERT_EQ(kDimMade, DimPickResolve(record));
    DimCurvePickPoints();
    EXPECT_TRUE(Near({100, 8, 0}, EntityRecord().P7, 1e-9));
    EXPECT_TRUE(Near({100, -4, 0}, EntityRecord().P8, 1e-9));
    IgnoreResult(CurrentObjectRelease());
}

// Through the command loop: a line cannot be given a radius; a circle named as the last entity gets a
// diameter dimension through its centre.
TEST_F(DimCreateTest, RadiusRefusesALineAndDiameterMeasuresACircle) {
    SessionLoopReset();
    std::vector<Seen> dims = DimensionsAfter(Plan([] { AddLine({0, 0, 0}, {10, 0, 0}); }), "RAD\nL\n\n");
    EXPECT_EQ(0u, dims.size());
    EXPECT_TRUE(Has(Output(), Message(kDimRadialMessages, kDimRadiusRefusedItem))) << Output();
    SessionLoopReset();
    dims = DimensionsAfter(Plan([] { AddCircle({50, 0, 0}, 5); }), "DIA\nL\n\n\n");
    ASSERT_EQ(1u, dims.size()) << Output();
    EXPECT_EQ(kDimDiameter, dims[0].word);
    EXPECT_NEAR(10.0, std::hypot(dims[0].p15.x - dims[0].p10.x, dims[0].p15.y - dims[0].p10.y), 1e-9);
    EXPECT_TRUE(Near({50, 0, 0},
                     Point3((dims[0].p15.x + dims[0].p10.x) / 2, (dims[0].p15.y + dims[0].p10.y) / 2, 0)));
}

TEST_F(DimCreateTest, CentreMarksNeedASizeAndDrawLooseLines) {
    const std::string plan = Plan([] {
        AddCircle({50, 0, 0}, 5);
        DimVarRealPut(kDimVarCentreSize, 0.0);
        IgnoreResult(DimStyleStore(0));
    });
    std::vector<Seen> all;
    RunLooking(plan, "DIMMODE\nCEN\nDVCENTERSIZE\n0.5\nCEN\nL\nEXIT\nSTATUS\nQUIT\n",
               [&] { all = Entities(); });
    EXPECT_TRUE(Has(Output(), Message(kDimRadialMessages, kDimCentreSizeZeroItem))) << Output();
    EXPECT_EQ(0, CountOf(all, kTypeCodeDimension));
    EXPECT_EQ(2, CountOf(all, kTypeCodeLine)) << "the cross of the mark";
}

// ---- Oblique ----

// Oblique on the last dimension: an angle relative to the line; an empty answer resets; an angle that lays
// the extension lines along the line is refused and resets with its message.
TEST_F(DimCreateTest, ObliqueSetsResetsAndRefusesNearParallel) {
    const std::string plan = Plan();
    std::vector<double> oblique;
    RunLooking(
        plan,
        "DIMMODE\nHOR\n0,0\n10,0\n5,5\n\nOBL\nL\n\n30\nEXIT\nSTATUS\nDIMMODE\nOBL\nL\n\n\nEXIT\nSTATUS\n"
        "DIMMODE\nOBL\nL\n\n30\nOBL\nL\n\n180\nEXIT\nSTATUS\nQUIT\n",
        [&] {
            const std::vector<Seen> dims = Dimensions();
            oblique.push_back(dims.empty() ? -1.0 : dims[0].oblique);
        });
    ASSERT_EQ(3u, oblique.size()) << Output();
    EXPECT_NEAR(HalfTurn / 6.0, oblique[0], 1e-9);
    EXPECT_EQ(0.0, oblique[1]) << "an empty answer resets";
    EXPECT_EQ(0.0, oblique[2]) << "along the line: refused and reset";
    EXPECT_EQ(1, Count(Output(), Message(kDimLinearMessages, kDimLinObliqueRefusedItem))) << Output();
}

// ---- Text edits ----

TEST_F(DimCreateTest, TextEditsMoveHomeRenameAndRotate) {
    const std::string plan = Plan();
    std::vector<Seen> seen;
    RunLooking(plan,
               "DIMMODE\nHOR\n0,0\n10,0\n5,5\n\nTEDIT\nL\n5,20\nEXIT\nSTATUS\n"
               "DIMMODE\nTROT\n45\nL\n\nNEW\nabc <>\nL\n\nEXIT\nSTATUS\n"
               "DIMMODE\nHOM\nL\n\nNEW\n<>\nL\n\nEXIT\nSTATUS\n"
               "DIMMODE\nORD\n3,4\n9,4\n\nTEDIT\nL\n@2,1\nEXIT\nSTATUS\nQUIT\n",
               [&] {
                   const std::vector<Seen> dims = Dimensions();
                   if (!dims.empty()) seen.push_back(dims.back());
               });
    ASSERT_EQ(4u, seen.size()) << Output();
    EXPECT_EQ(kDimRotated | kDimFlagUserText, seen[0].word) << "moved by the user";
    EXPECT_TRUE(Near({5, 20, 0}, seen[0].text));
    EXPECT_NEAR(QuarterTurn / 2.0, seen[1].textRotation, 1e-9);
    EXPECT_EQ("abc <>", seen[1].dimText);
    EXPECT_EQ(kDimRotated, seen[2].word) << "home clears the user's place";
    EXPECT_EQ(0.0, seen[2].textRotation);
    EXPECT_EQ("", seen[2].dimText) << "the default text brings the measured value back";
    EXPECT_EQ(kDimOrdinate | kDimFlagUserText, seen[3].word & ~kDimFlagOrdinateX);
    EXPECT_TRUE(Near({11, 5, 0}, seen[3].text)) << "an ordinate's rubber band starts at its leader end";
}

// DIMEDIT outside the mode: the option list of the text edit (New, then Home by default).
TEST_F(DimCreateTest, TheTextEditCommandRunsItsOptions) {
    const std::string plan = Plan();
    std::vector<Seen> seen;
    RunLooking(plan,
               "DIMMODE\nHOR\n0,0\n10,0\n5,5\n\nTEDIT\nL\n5,20\nEXIT\nDIMEDIT\nN\nxyz\nL\n\nSTATUS\n"
               "DIMEDIT\n\nL\n\nSTATUS\nQUIT\n",
               [&] {
                   const std::vector<Seen> dims = Dimensions();
                   if (!dims.empty()) seen.push_back(dims.back());
               });
    ASSERT_EQ(2u, seen.size()) << Output();
    EXPECT_EQ("xyz", seen[0].dimText);
    EXPECT_EQ(kDimRotated | kDimFlagUserText, seen[0].word);
    EXPECT_EQ(kDimRotated, seen[1].word) << "an empty answer sends the text home";
}

// ---- Leader ----

// The leader draws loose lines, its arrow and the text; the text takes the leader child style when the
// current style has one, and the current variables are put back.
TEST_F(DimCreateTest, TheLeaderTakesItsChildStyleWhenThereIsOne) {
    for (const bool child : {false, true}) {
        SCOPED_TRACE(child ? "with a leader child style" : "without");
        SessionLoopReset();
        const std::string plan = Plan([child] {
            if (!child) return;
            char name[kLegacyNameMax + 1] = {};
            TableRecordName(0, name, sizeof name);
            const std::string base = name;
            std::snprintf(CurrentDimVars().name, sizeof CurrentDimVars().name, "%s$7", base.c_str());
            DimVarRealPut(kDimVarTextHeight, 0.5);
            ASSERT_EQ(kStatusOk, DimStyleStore(LegacyTableCount(LegacyTableHandleOf(kLegacyTableDimStyle))));
            ASSERT_EQ(kStatusOk, DimStyleLoad(0));
        });
        std::vector<double> heights;
        double factorAfter = -1.0, heightAfter = -1.0;
        int lines = 0, solids = 0;
        RunLooking(plan, "DIMMODE\nLEADER\n0,0\n5,5\n10,5\n\nNOTE\nEXIT\nSTATUS\nQUIT\n", [&] {
            EntityReaderRewind();
            while (EntityReadNext() == 0) {
                const LegacyEntityRecord& r = EntityRecord();
                auto* text = r.TypeCode == kTypeCodeObjectEntity && r.CurrentObject
                                 ? KindCast<ApiMText>(static_cast<ObjectBase*>(r.CurrentObject))
                                 : nullptr;
                if (text && ApiMTextGetContents(text) && std::string(ApiMTextGetContents(text)) == "NOTE")
                    heights.push_back(ApiMTextGetHeight(text));
                lines += r.TypeCode == kTypeCodeLine ? 1 : 0;
                solids += r.TypeCode == kTypeCodeSolid ? 1 : 0;
            }
            factorAfter = DimVarReal(kDimVarLengthFactor);
            heightAfter = DimVarReal(kDimVarTextHeight);
        });
        ASSERT_EQ(1u, heights.size()) << Output();
        EXPECT_GE(lines, 2);
        EXPECT_EQ(1, solids) << "the arrow";
        if (child) {
            EXPECT_DOUBLE_EQ(0.5, heights[0]);
        } else {
            EXPECT_DOUBLE_EQ(heightAfter, heights[0]);
        }
        EXPECT_NE(0.5, heightAfter) << "the current variables are put back";
        EXPECT_EQ(1.0, factorAfter);
    }
}

// ---- The whole session ----

// One dimension of each kind with the associative setting on, a text edited, the last one undone; the
// drawing saved and reopened has them with their sub-types, points, styles and pictures. With the setting
// off only loose pieces are added.
TEST_F(DimCreateTest, AScriptOfEveryKindSurvivesSaveAndReopen) {
    const std::string plan = Plan([] {
        AddLine({40, 0, 0}, {50, 0, 0});
        AddCircle({50, 0, 0}, 5);
    });
    Run(plan,
        Script("DIMMODE\nDIA\nL\n\n\nEXIT\nCIRCLE\n70,0\n4\nDIMMODE\nRAD\nL\n\n\nEXIT\nCIRCLE\n90,0\n3\n"
               "DIMMODE\nCEN\nL\nHOR\n0,0\n10,0\n5,5\n\nVER\n0,0\n10,5\n14,2\n\n"
               "ALI\n0,0\n10,10\n2,8\n\nROT\n30\n0,0\n10,0\n5,7\n\nCON\n20,0\n\nBAS\n30,0\n\n"
               "ANG\n\n0,0\n10,0\n0,10\n5,5\n\nORD\n3,4\n3,9\n\nNEW\nsize <>\nL\n\n"
               "HOR\n0,20\n10,20\n5,25\n\nUNDO\nEXIT\nEND\n"));
    const std::string made = Output();
    std::vector<Seen> all;
    SessionLoopReset();
    RunLooking(plan, "STATUS\nQUIT\n", [&] { all = Entities(); });
    std::vector<Seen> dims;
    for (const Seen& s : all)
        if (s.type == kTypeCodeDimension) dims.push_back(s);
    ASSERT_EQ(10u, dims.size()) << made;
    const int words[10] = {
        kDimDiameter, kDimRadius,  kDimRotated, kDimRotated,       kDimAligned,
        kDimRotated,  kDimRotated, kDimRotated, kDimAngular3Point, kDimOrdinate | kDimFlagOrdinateX};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(words[i], dims[i].word);
        EXPECT_GE(dims[i].block, 0) << "the picture block came back";
        EXPECT_GE(dims[i].style, 0);
    }
    EXPECT_NEAR(10.0, std::hypot(dims[0].p15.x - dims[0].p10.x, dims[0].p15.y - dims[0].p10.y), 1e-9);
    EXPECT_TRUE(Near({70, 0, 0}, dims[1].p10)) << "the radius's centre";
    EXPECT_NEAR(4.0, std::hypot(dims[1].p15.x - dims[1].p10.x, dims[1].p15.y - dims[1].p10.y), 1e-9);
    EXPECT_TRUE(Near({10, 0, 0}, dims[6].p13)) << "continue starts at the last second origin";
    EXPECT_TRUE(Near({20, 0, 0}, dims[6].p14));
    EXPECT_TRUE(Near({10, 0, 0}, dims[7].p13)) << "baseline starts at the last first origin";
    EXPECT_GT(dims[7].p10.y, dims[6].p10.y) << "a baseline steps away from the origins";
    EXPECT_NEAR(HalfTurn / 6.0, dims[5].rotation, 1e-9);
    EXPECT_EQ("size <>", dims[9].dimText);
    EXPECT_EQ(2, CountOf(all, kTypeCodeLine) - 1)
        << "the centre mark's two loose lines and the fixture's line";

    // The setting off: no new dimension entity, only loose pieces.
    SessionLoopReset();
    std::vector<Seen> after;
    RunLooking(plan, "DIMMODE\nDVASSOCIATIVE\n0\nHOR\n0,40\n10,40\n5,45\n\nEXIT\nSTATUS\nQUIT\n",
               [&] { after = Entities(); });
    EXPECT_EQ(10, CountOf(after, kTypeCodeDimension)) << Output();
    EXPECT_GT(CountOf(after, kTypeCodeLine), CountOf(all, kTypeCodeLine)) << "the picture's lines";
    EXPECT_EQ(CountOf(all, kTypeCodeObjectEntity) + 1, CountOf(after, kTypeCodeObjectEntity))
        << "its text, a formatted text";
}

}  // namespace dim_create_test
}  // namespace drafter
