// Object snap: mode names typed at a prompt, and the snap search on a small drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/snap_services.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "geometry/tolerance.h"
#include "input/derivation.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_snap.h"
#include "input/point_input.h"
#include "tests/editing/entity_walk_world.h"
#include "tests/input/input_world.h"
#include "tests/input/pick_world.h"
#include "tests/support/console_capture.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace {

// ---- Mode names
// ---------------------------------------------------------------------------------------------

class SnapModeParseTest : public InputWorld {
protected:
    void SetUp() override {
        InputWorld::SetUp();
        ObjectSnapHooksSet({});
        ObjectSnapStateGet() = ObjectSnapState{};
    }
    // Puts text in the command-line buffer as a reader leaves it.
    static void Line(const std::string& text) {
        InputState& s = InputStateGet();
        std::snprintf(s.line, sizeof s.line, "%s", text.c_str());
        s.inputPending = text.empty() ? 0 : 1;
    }
};

struct ParseCase {
    const char* text;
    std::uint32_t mask;
    bool accepted;  // the pending flag cleared
};

TEST_F(SnapModeParseTest, NamesJoinedByCommaOrPlusOrTheirMasksAndTheRefusals) {
    const ParseCase cases[] = {
        {"end", kSnapModeEnd, true},
        {"ENDPOINT", kSnapModeEnd, true},
        {"_end", kSnapModeEnd, true},
        {"mid,cen", kSnapModeMid | kSnapModeCentre, true},
        {"int+app", kSnapModeIntersection | kSnapModeApparent, true},
        {"end,qui", kSnapModeEnd | kSnapQuick, true},
        {"per,tan,nea", kSnapPerpendicular | kSnapTangent | kSnapNearest, true},
        {"nod+qua+ins", kSnapModeNode | kSnapModeQuadrant | kSnapModeInsertion, true},
        {"none", 0, true},
        // Quick alone is no mode.
        {"quick", 0, false},
        // Two letters are too few; twenty too many.
        {"en", 0, false},
        {"end,mi", 0, false},
        {"endpointendpointendp", 0, false},
        // Any other character refuses the whole text.
        {"end mid", 0, false},
        {"end;mid", 0, false},
        {"end,", 0, false},
        {"end2", 0, false},
        // Not a mode keyword.
        {"line", 0, false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        Line(c.text);
        EXPECT_EQ(c.mask, SnapModeParse(1));
        EXPECT_EQ(c.accepted ? 0 : 1, InputStateGet().inputPending);
        // The text itself is never changed.
        EXPECT_STREQ(c.text, InputStateGet().line);
    }
    Line("");
    EXPECT_EQ(0u, SnapModeParse(1));
}

TEST_F(SnapModeParseTest, ThePromptShowsTheModesTextOrRefusesInPerspectiveOrWhereSnapIsForbidden) {
    ConsoleCapture console;
    Line("per");
    EXPECT_EQ(static_cast<int>(kSnapPerpendicular), SnapModePrompt(1, 0, 1));
    EXPECT_EQ(0, InputStateGet().inputPending);
    EXPECT_NE(std::string::npos, console.Text().find("to "));

    Line("end");
    EXPECT_EQ(-1, SnapModePrompt(1, 1, 1));
    EXPECT_EQ(1, InputStateGet().inputPending);
    EXPECT_NE(std::string::npos, console.Text().find("perspective"));

    Line("end");
    EXPECT_EQ(-1, SnapModePrompt(0, 0, 1));
    EXPECT_EQ(1, InputStateGet().inputPending);
    EXPECT_NE(std::string::npos, console.Text().find("not allowed"));

    // Not a mode name: -1 with nothing printed.
    const std::string before = console.Text();
    Line("3,4");
    EXPECT_EQ(-1, SnapModePrompt(1, 0, 1));
    EXPECT_EQ(before, console.Text());

    // "none" is an override of no mode.
    Line("non");
    EXPECT_EQ(0, SnapModePrompt(1, 0, 1));
}

// The names and masks come from the message file when it is open, the same as the built-in ones.
TEST_F(SnapModeParseTest, TheMessageFileGivesTheSameNames) {
    ASSERT_NE(-1, MsgTableOpen(MsgTableDefaultPath(), nullptr));
    for (const ParseCase& c : {ParseCase{"app+tan", kSnapModeApparent | kSnapTangent, true},
                               ParseCase{"qui", 0, false}, ParseCase{"non", 0, true}}) {
        SCOPED_TRACE(c.text);
        Line(c.text);
        EXPECT_EQ(c.mask, SnapModeParse(0));
        EXPECT_EQ(c.accepted ? 0 : 1, InputStateGet().inputPending);
    }
    MsgTableClose(0);
}

// ---- The search on a small drawing
// ----------------------------------------------------------------------------

using entity_walk_world::EntityWalkWorld;

// A drawing of lines, a circle, an arc, points, a text and a block reference, and an aperture that
// answers the entities whose box lies within one unit of the pick.
class ObjectSnapTest : public EntityWalkWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        ScriptedKeyboard::Start();
        ObjectSnapHooksSet({});
        ObjectSnapStateGet() = ObjectSnapState{};
        SnapKeptCandidate() = SnapCandidate{};
        boxes_.clear();
        ObjectSnapServices services{};
        services.apertureEntities = [](const Point3* pick, int, ObjectId* out, int max) {
            int n = 0;
            for (const Box& b : boxes_)
                if (n < max && pick->x >= b.x0 - 1 && pick->x <= b.x1 + 1 && pick->y >= b.y0 - 1 &&
                    pick->y <= b.y1 + 1)
                    out[n++] = b.id;
            return n;
        };
        ObjectSnapServicesSet(services);
        *InputSpaceSettings() = SpaceSettingsRecord{};
    }
    void TearDown() override {
        ObjectSnapServicesSet({});
        LayerColourTableClear();
        ScriptedKeyboard::Stop();
        EntityWalkWorld::TearDown();
    }

    static LegacyEntityRecord& Flat(EntityTypeCode code) {
        LegacyEntityRecord& r = Fresh(code);
        r.Normal[2] = 1.0;
        return r;
    }
    ObjectId Keep(double x0, double y0, double x1, double y1, ObjectId id = kNullObjectId) {
        if (id == kNullObjectId) id = AtReader();
        boxes_.push_back({id, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
        return id;
    }
    ObjectId AddLine(const Point3& a, const Point3& b) {
        LegacyEntityRecord& r = Flat(kTypeCodeLine);
        r.P1 = a;
        r.P2 = b;
        EXPECT_EQ(0, EntityAppendToSpace());
        return Keep(a.x, a.y, b.x, b.y);
    }
    ObjectId AddCircle(double x, double y, double radius) {
        LegacyEntityRecord& r = Flat(kTypeCodeCircle);
        r.Center = Point3(x, y, 0);
        r.Radius = radius;
        EXPECT_EQ(0, EntityAppendToSpace());
        return Keep(x - radius, y - radius, x + radius, y + radius);
    }
    ObjectId AddArc(double x, double y, double radius, double start, double end) {
        LegacyEntityRecord& r = Flat(kTypeCodeArc);
        r.Center = Point3(x, y, 0);
        r.Radius = radius;
        r.StartAngle = start;
        r.EndAngle = end;
        EXPECT_EQ(0, EntityAppendToSpace());
        return Keep(x - radius, y - radius, x + radius, y + radius);
    }
    ObjectId AddPoint(const Point3& p) {
        LegacyEntityRecord& r = Flat(kTypeCodePoint);
        r.P1 = p;
        EXPECT_EQ(0, EntityAppendToSpace());
        return Keep(p.x, p.y, p.x, p.y);
    }
    ObjectId AddText(const Point3& at, const Point3& align, int horizontal, int vertical) {
        LegacyEntityRecord& r = Flat(kTypeCodeText);
        r.TextPoint = at;
        r.AlignPoint = align;
        r.HorizontalAlign = static_cast<std::int16_t>(horizontal);
        r.VerticalAlign = static_cast<std::int16_t>(vertical);
        r.TextHeight = 1.0;
        r.WidthFactor = 1.0;
        StrDupInto("T", &r.TextString);
        EXPECT_EQ(0, EntityAppendToSpace());
        return Keep(std::min(at.x, align.x), at.y, std::max(at.x, align.x) + 1, at.y + 1);
    }
    // Block "B" holding one line from (0, 0) to (1, 0), inserted at (x, 0) scaled by scale.
    ObjectId AddBlockReference(double x, double scale, ObjectId* inner) {
        const ObjectId block = OpenBlock("B");
        Fresh(kTypeCodeBlockBegin);
        EXPECT_EQ(0, EntityAppendToBlock());
        LegacyEntityRecord& line = Flat(kTypeCodeLine);
        line.P2 = Point3(1, 0, 0);
        EXPECT_EQ(0, EntityAppendToBlock());
        *inner = AtReader();
        Fresh(kTypeCodeBlockEnd);
        EXPECT_EQ(0, EntityAppendToBlock());
        LegacyEntityRecord& r = Flat(kTypeCodeBlockRef);
        r.BlockIndex = static_cast<std::int16_t>(IndexFromObjectId(block, kLegacyKindBlock));
        r.P1 = Point3(x, 0, 0);
        r.Scale[0] = r.Scale[1] = r.Scale[2] = scale;
        EXPECT_EQ(0, EntityAppendToSpace());
        return Keep(x, 0, x + scale, 0);
    }

    struct Snap {
        int found = 0;
        Point3 point;
        std::vector<InputDerivationItem> items;
    };
    static Snap Search(std::uint32_t modes, const Point3& pick, SnapCandidate* kept = nullptr,
                       int secondTry = 0) {
        Snap s;
        s.point = pick;
        InputDerivation* how = nullptr;
        s.found = SnapEntry(&how, modes, &s.point, 0, 0, kept, secondTry);
        if (how) {
            EXPECT_EQ(kDerivationSnap, how->kind);
            for (int i = 0; i < how->itemCount; ++i) s.items.push_back(how->items[i]);
            InputDerivationFree(how);
        }
        return s;
    }

    struct Box {
        ObjectId id;
        double x0, y0, x1, y1;
    };
    static inline std::vector<Box> boxes_;
};

void ExpectNear(const Point3& want, const Point3& got) {
    EXPECT_NEAR(want.x, got.x, 1e-9);
    EXPECT_NEAR(want.y, got.y, 1e-9);
    EXPECT_NEAR(want.z, got.z, 1e-9);
}

// Each entity under each mode: the pick against the point and the derivation's item.
TEST_F(ObjectSnapTest, EveryEntityAnswersItsModesWithThePointAndItsDerivationItem) {
    const ObjectId line = AddLine(Point3(0, 0, 0), Point3(10, 0, 0));
    const ObjectId circle = AddCircle(20, 0, 2);
    const ObjectId arc = AddArc(30, 0, 3, 0.0, QuarterTurn);
    const ObjectId point = AddPoint(Point3(40, 5, 0));
    const ObjectId leftText = AddText(Point3(60, 0, 0), Point3(0, 0, 0), 0, 0);
    const ObjectId centredText = AddText(Point3(70, 0, 0), Point3(72, 0, 0), 1, 0);
    ObjectId inner = kNullObjectId;
    const ObjectId reference = AddBlockReference(50, 2.0, &inner);
    InputLastPointSet(Point3(5, 5, 0));
    struct Case {
        const char* what;
        std::uint32_t modes;
        Point3 pick;
        Point3 want;
        ObjectId entity;
        int mode;
    };
    const Case cases[] = {
        {"line end", kSnapModeEnd, Point3(9, 0.5, 0), Point3(10, 0, 0), line, kSnapModeEnd},
        {"line mid", kSnapModeMid, Point3(4, 0.3, 0), Point3(5, 0, 0), line, kSnapModeMid},
        {"line nearest", kSnapNearest, Point3(3, 0.4, 0), Point3(3, 0, 0), line, kSnapNearest},
        {"line perpendicular from the last point", kSnapPerpendicular, Point3(8, 0.2, 0), Point3(5, 0, 0),
         line, kSnapPerpendicular},
        {"circle centre", kSnapModeCentre, Point3(21, 0.5, 0), Point3(20, 0, 0), circle, kSnapModeCentre},
        {"circle quadrant", kSnapModeQuadrant, Point3(20.2, 1.9, 0), Point3(20, 2, 0), circle,
         kSnapModeQuadrant},
        {"circle nearest", kSnapNearest, Point3(23, 0, 0), Point3(22, 0, 0), circle, kSnapNearest},
        {"a circle has no end", kSnapModeEnd, Point3(22, 0, 0), Point3(22, 0, 0), kNullObjectId, 0},
        {"arc end", kSnapModeEnd, Point3(32.8, 0.3, 0), Point3(33, 0, 0), arc, kSnapModeEnd},
        {"arc mid", kSnapModeMid, Point3(32, 2, 0),
         Point3(30 + 3 * std::cos(QuarterTurn / 2), 3 * std::sin(QuarterTurn / 2), 0), arc, kSnapModeMid},
        {"arc quadrant on the arc only", kSnapModeQuadrant, Point3(30.2, 2.5, 0), Point3(30, 3, 0), arc,
         kSnapModeQuadrant},
        {"point node", kSnapModeNode, Point3(40.3, 5.2, 0), Point3(40, 5, 0), point, kSnapModeNode},
        {"a point has no end", kSnapModeEnd, Point3(40.3, 5.2, 0), Point3(40.3, 5.2, 0), kNullObjectId, 0},
        {"left text: its insertion point", kSnapModeInsertion, Point3(60.5, 0.5, 0), Point3(60, 0, 0),
         leftText, kSnapModeInsertion},
        {"centred text: its alignment point", kSnapModeInsertion, Point3(71, 0.5, 0), Point3(72, 0, 0),
         centredText, kSnapModeInsertion},
        {"block reference insertion", kSnapModeInsertion, Point3(50.5, 0.2, 0), Point3(50, 0, 0), reference,
         kSnapModeInsertion},
        {"end of the line inside the block, scaled", kSnapModeEnd, Point3(51.7, 0.2, 0), Point3(52, 0, 0),
         inner, kSnapModeEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snap s = Search(c.modes, c.pick);
        EXPECT_EQ(c.entity != kNullObjectId ? 1 : 0, s.found);
        ExpectNear(c.want, s.point);
        if (c.entity == kNullObjectId) continue;
        ASSERT_EQ(1u, s.items.size());
        EXPECT_EQ(c.entity, s.items[0].entity);
        EXPECT_EQ(c.mode, s.items[0].mode);
    }
}

TEST_F(ObjectSnapTest, TangentPointsFromTheLastPointAndTheNearerOfSeveralModesWins) {
    AddCircle(0, 0, 1);
    InputLastPointSet(Point3(2, 0, 0));
    // The tangent points from (2, 0) to the unit circle lie at 60 degrees either side.
    const Snap upper = Search(kSnapTangent, Point3(0.5, 0.9, 0));
    ASSERT_EQ(1, upper.found);
    ExpectNear(Point3(0.5, std::sqrt(3.0) / 2, 0), upper.point);
    const Snap lower = Search(kSnapTangent, Point3(0.5, -0.9, 0));
    ExpectNear(Point3(0.5, -std::sqrt(3.0) / 2, 0), lower.point);
    // Centre and quadrant together: the quadrant is nearer the pick.
    const Snap both = Search(kSnapModeCentre | kSnapModeQuadrant, Point3(0.9, 0.1, 0));
    ExpectNear(Point3(1, 0, 0), both.point);
    ASSERT_EQ(1u, both.items.size());
    EXPECT_EQ(kSnapModeQuadrant, both.items[0].mode);
}

// Two candidates at the same distance in the view: the later one wins only when its z lies strictly nearer
// the elevation.
TEST_F(ObjectSnapTest, AtEqualDistanceTheZNearerTheElevationWins) {
    struct Case {
        double firstZ, secondZ, wantZ;
    };
    for (const Case c : {Case{3, 0, 0}, Case{0, 3, 0}, Case{1, -1, 1}, Case{-2, 2, -2}}) {
        SCOPED_TRACE(c.firstZ);
        boxes_.clear();
        AddPoint(Point3(1, 1, c.firstZ));
        AddPoint(Point3(1, 1, c.secondZ));
        const Snap s = Search(kSnapModeNode, Point3(1.2, 1.1, 0));
        ASSERT_EQ(1, s.found);
        EXPECT_DOUBLE_EQ(c.wantZ, s.point.z);
    }
    // With the elevation at 3 the point at z 3 wins whichever comes first.
    InputSpaceSettings()->elevation = 3.0;
    boxes_.clear();
    AddPoint(Point3(5, 5, 0));
    AddPoint(Point3(5, 5, 3));
    EXPECT_DOUBLE_EQ(3.0, Search(kSnapModeNode, Point3(5.1, 5, 0)).point.z);
}

// Quick stops at the first entity with a candidate; without it the nearest wins.
TEST_F(ObjectSnapTest, QuickTakesTheFirstEntitysCandidate) {
    AddLine(Point3(0, 0, 0), Point3(0, 5, 0));       // its end (0, 0) is farther from the pick
    AddLine(Point3(0.5, 0, 0), Point3(0.5, -5, 0));  // its end (0.5, 0) is nearer
    ExpectNear(Point3(0.5, 0, 0), Search(kSnapModeEnd, Point3(0.6, 0.1, 0)).point);
    ExpectNear(Point3(0, 0, 0), Search(kSnapModeEnd | kSnapQuick, Point3(0.6, 0.1, 0)).point);
}

TEST_F(ObjectSnapTest, MoreThanFiftyCandidatesReportAndSnapNothing) {
    for (int i = 0; i < 51; ++i) AddPoint(Point3(0.01 * i, 0, 0));
    ConsoleCapture console;
    const Snap s = Search(kSnapModeNode, Point3(0.1, 0, 0));
    EXPECT_EQ(0, s.found);
    EXPECT_NE(std::string::npos, console.Text().find("Too many objects"));
    // Fifty are still searched.
    boxes_.pop_back();
    EXPECT_EQ(1, Search(kSnapModeNode, Point3(0.1, 0, 0)).found);
}

// Off layers are skipped, except block references.
TEST_F(ObjectSnapTest, EntitiesOnLayersThatAreOffAreSkippedButNotBlockReferences) {
    AddLine(Point3(0, 0, 0), Point3(10, 0, 0));
    ObjectId inner = kNullObjectId;
    const ObjectId reference = AddBlockReference(20, 1.0, &inner);
    LayerColourSet(0, -7);
    EXPECT_EQ(0, Search(kSnapModeEnd, Point3(9.8, 0, 0)).found);
    const Snap s = Search(kSnapModeInsertion, Point3(20.1, 0, 0));
    ASSERT_EQ(1, s.found);
    EXPECT_EQ(reference, s.items[0].entity);
    LayerColourSet(0, 7);
    EXPECT_EQ(1, Search(kSnapModeEnd, Point3(9.8, 0, 0)).found);
}

// Intersections: of two lines, of a line and a circle; one line alone keeps its piece for the second try,
// which meets the next pick's line.
TEST_F(ObjectSnapTest, IntersectionsAndTheSecondTry) {
    const ObjectId a = AddLine(Point3(0, 0, 0), Point3(4, 4, 0));
    const ObjectId b = AddLine(Point3(0, 4, 0), Point3(4, 0, 0));
    const Snap cross = Search(kSnapModeIntersection, Point3(2.2, 2.1, 0));
    ASSERT_EQ(1, cross.found);
    ExpectNear(Point3(2, 2, 0), cross.point);
    ASSERT_EQ(2u, cross.items.size());
    EXPECT_EQ(a, cross.items[0].entity);
    EXPECT_EQ(b, cross.items[1].entity);

    boxes_.clear();
    AddCircle(20, 0, 1);
    AddLine(Point3(18, 0, 0), Point3(22, 0, 0));
    ExpectNear(Point3(21, 0, 0), Search(kSnapModeIntersection, Point3(21.2, 0.1, 0)).point);

    // Lines that cross only in the view: apparent, not real.
    boxes_.clear();
    AddLine(Point3(30, 0, 0), Point3(34, 4, 0));
    AddLine(Point3(30, 4, 1), Point3(34, 0, 1));
    EXPECT_EQ(0, Search(kSnapModeIntersection, Point3(32, 2, 0)).found);
    const Snap apparent = Search(kSnapModeApparent, Point3(32, 2, 0));
    ASSERT_EQ(1, apparent.found);
    EXPECT_EQ(kSnapModeApparent, apparent.items[0].mode);

    // The second try.
    boxes_.clear();
    const ObjectId first = AddLine(Point3(40, 0, 0), Point3(40, 30, 0));
    const std::vector<Box> firstOnly = boxes_;
    boxes_.clear();
    const ObjectId second = AddLine(Point3(35, 20, 0), Point3(45, 20, 0));
    const std::vector<Box> secondOnly = boxes_;
    boxes_ = firstOnly;
    SnapCandidate kept{};
    EXPECT_EQ(0, Search(kSnapModeIntersection, Point3(40, 5, 0), &kept).found);
    ASSERT_EQ(1, kept.valid);
    EXPECT_EQ(first, kept.entity);
    boxes_ = secondOnly;
    // Without the second try the kept piece plays no part and is cleared.
    SnapCandidate copy{};
    SnapCandidateCopy(&kept, &copy);
    EXPECT_EQ(0, Search(kSnapModeIntersection, Point3(38, 20, 0), &copy).found);
    const Snap s = Search(kSnapModeIntersection, Point3(38, 20, 0), &kept, 1);
    ASSERT_EQ(1, s.found);
    ExpectNear(Point3(40, 20, 0), s.point);
    ASSERT_EQ(2u, s.items.size());
    EXPECT_EQ(first, s.items[0].entity);
    EXPECT_EQ(second, s.items[1].entity);
    EXPECT_EQ(0, kept.valid);
}

// Thickness offers the point moved by the thickness vector too.
TEST_F(ObjectSnapTest, ThicknessOffersTheTopPoints) {
    LegacyEntityRecord& r = Flat(kTypeCodeLine);
    r.P1 = Point3(0, 0, 0);
    r.P2 = Point3(10, 0, 0);
    r.Thickness = 2.0;
    ASSERT_EQ(0, EntityAppendToSpace());
    Keep(0, 0, 10, 0);
    // At the same place in the view the bottom (z 0, the elevation) wins; with the elevation at 2 the top.
    EXPECT_DOUBLE_EQ(0.0, Search(kSnapModeEnd, Point3(9.9, 0, 0)).point.z);
    InputSpaceSettings()->elevation = 2.0;
    EXPECT_DOUBLE_EQ(2.0, Search(kSnapModeEnd, Point3(9.9, 0, 0)).point.z);
}

// Polylines: vertices and segments, arcs by bulge; a closed one has its closing segment.
TEST_F(ObjectSnapTest, PolylineVerticesSegmentsAndBulgedArcs) {
    using entity_walk_world::TestVertex;
    const ObjectId polyline =
        PolylineOf({TestVertex{0, 0, 0, 0.0}, TestVertex{4, 0, 0, 1.0}, TestVertex{4, 4, 0}}, 1);
    Keep(0, -2, 6, 4, polyline);
    ExpectNear(Point3(4, 0, 0), Search(kSnapModeEnd, Point3(3.8, 0.1, 0)).point);
    ExpectNear(Point3(2, 0, 0), Search(kSnapModeMid, Point3(2.1, 0.2, 0)).point);
    // The bulge 1 segment from (4, 0) to (4, 4) is a half circle about (4, 2) turning counter-clockwise,
    // through (6, 2).
    ExpectNear(Point3(4, 2, 0), Search(kSnapModeCentre, Point3(4.5, 2, 0)).point);
    ExpectNear(Point3(6, 2, 0), Search(kSnapModeMid, Point3(5.8, 2.1, 0)).point);
    // The closing segment from (4, 4) back to (0, 0).
    ExpectNear(Point3(2, 2, 0), Search(kSnapModeMid, Point3(2.1, 2.2, 0)).point);
}

// Blocks within blocks: the contents of a nested reference under both transforms, and the walk of a
// block goes on past a polyline's vertices to the entities after it.
TEST_F(ObjectSnapTest, NestedBlocksAndPolylinesInsideBlocks) {
    const ObjectId inner = OpenBlock("IN");
    Fresh(kTypeCodeBlockBegin);
    ASSERT_EQ(0, EntityAppendToBlock());
    Flat(kTypeCodeLine).P2 = Point3(1, 0, 0);
    ASSERT_EQ(0, EntityAppendToBlock());
    Fresh(kTypeCodeBlockEnd);
    ASSERT_EQ(0, EntityAppendToBlock());

    const ObjectId outer = OpenBlock("OUT");
    Fresh(kTypeCodeBlockBegin);
    ASSERT_EQ(0, EntityAppendToBlock());
    LegacyEntityRecord& nested = Flat(kTypeCodeBlockRef);
    nested.BlockIndex = static_cast<std::int16_t>(IndexFromObjectId(inner, kLegacyKindBlock));
    nested.P1 = Point3(10, 0, 0);
    nested.Scale[0] = nested.Scale[1] = nested.Scale[2] = 1;
    ASSERT_EQ(0, EntityAppendToBlock());
    LegacyEntityRecord& polyline = Flat(kTypeCodePolyline);
    polyline.EntitiesFollow = 1;
    ASSERT_EQ(0, EntityAppendToBlock());
    for (const double x : {0.0, 2.0}) {
        Fresh(kTypeCodeVertex).P2 = Point3(x, 5, 0);
        ASSERT_EQ(0, EntityAppendToBlock());
    }
    Fresh(kTypeCodeSeqEnd);
    ASSERT_EQ(0, EntityAppendToBlock());
    LegacyEntityRecord& after = Flat(kTypeCodeLine);
    after.P1 = Point3(0, 10, 0);
    after.P2 = Point3(3, 10, 0);
    ASSERT_EQ(0, EntityAppendToBlock());
    Fresh(kTypeCodeBlockEnd);
    ASSERT_EQ(0, EntityAppendToBlock());

    LegacyEntityRecord& r = Flat(kTypeCodeBlockRef);
    r.BlockIndex = static_cast<std::int16_t>(IndexFromObjectId(outer, kLegacyKindBlock));
    r.P1 = Point3(100, 0, 0);
    r.Scale[0] = r.Scale[1] = r.Scale[2] = 1;
    ASSERT_EQ(0, EntityAppendToSpace());
    Keep(100, 0, 112, 10);
    ExpectNear(Point3(111, 0, 0), Search(kSnapModeEnd, Point3(110.8, 0.2, 0)).point);
    ExpectNear(Point3(102, 5, 0), Search(kSnapModeEnd, Point3(101.8, 5.2, 0)).point);
    ExpectNear(Point3(103, 10, 0), Search(kSnapModeEnd, Point3(102.8, 9.8, 0)).point);
    ExpectNear(Point3(100, 0, 0), Search(kSnapModeInsertion, Point3(100.3, 0.2, 0)).point);
}

// ---- Through the display lists, with scripted input
// --------------------------------------------------------------

// The pick world's drawing regenerated into its viewport (2 virtual pixels a unit, so the aperture reaches
// 5 units), with picks queued among the typed keys: the point input snaps as it does in console mode.
class ScriptedSnapTest : public pick_world::PickWorld {
protected:
    static constexpr char kPick = '\x01';
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PickWorld::SetUp());
        ScriptedKeyboard::Start();
        PointInputReset();
        ObjectSnapHooksSet({});
        ObjectSnapServicesSet({});
        ObjectSnapStateGet() = ObjectSnapState{};
        SnapKeptCandidate() = SnapCandidate{};
        picks_.clear();
        InputPointServices services{};
        services.pointerEvent = [](Point3* p, int* modifiers) {
            if (picks_.empty() || !ScriptedKeyboard::TakeKey(kPick)) return 0;
            *p = picks_.front();
            *modifiers = 0;
            picks_.erase(picks_.begin());
            return 1;
        };
        InputPointServicesSet(services);
        *InputSpaceSettings() = SpaceSettingsRecord{};
    }
    void TearDown() override {
        InputPointServicesSet({});
        PointInputReset();
        ObjectSnapStateGet() = ObjectSnapState{};
        ScriptedKeyboard::Stop();
        PickWorld::TearDown();
    }
    static void Pick(const Point3& p) { picks_.push_back(p); }
    static inline std::vector<Point3> picks_;
};

TEST_F(ScriptedSnapTest, TheApertureFindsEntitiesByTheirDisplayListVectors) {
    const ObjectId line = LineAt(10, 10, 30, 10);
    CircleAt(50, 50, 8);
    Regen();
    Point3 p(29, 11, 0);
    InputDerivation* how = nullptr;
    ASSERT_EQ(1, SnapEntry(&how, kSnapModeEnd, &p, 0, 0, nullptr, 0));
    ExpectNear(Point3(30, 10, 0), p);
    ASSERT_NE(nullptr, how);
    EXPECT_EQ(line, how->items[0].entity);
    InputDerivationFree(how);
    // Six units above the line is outside the aperture; the circle's centre is found from its curve.
    Point3 far(29, 16, 0);
    EXPECT_EQ(0, SnapEntry(nullptr, kSnapModeEnd, &far, 0, 0, nullptr, 0));
    Point3 rim(57, 51, 0);
    ASSERT_EQ(1, SnapEntry(nullptr, kSnapModeCentre, &rim, 0, 0, nullptr, 0));
    ExpectNear(Point3(50, 50, 0), rim);
    // Inside the circle, away from its curve, nothing is met.
    Point3 inside(50, 50, 0);
    EXPECT_EQ(0, SnapEntry(nullptr, kSnapModeCentre, &inside, 0, 0, nullptr, 0));
}

TEST_F(ScriptedSnapTest, TypedAndRunningModesAndTheIntersectionsSecondPick) {
    const ObjectId line = LineAt(10, 10, 30, 10);
    CircleAt(50, 50, 5);
    const ObjectId vertical = LineAt(60, 0, 60, 40);
    const ObjectId horizontal = LineAt(40, 30, 80, 30);
    Regen();
    ConsoleCapture console;

    // A typed mode.
    Pick(Point3(29.5, 10.5, 0));
    ScriptedKeyboard::Type(std::string("end\r") + kPick);
    InputRequest typed{};
    typed.flags = kInput3D | kInputWantDerivation;
    typed.extraFlags = kInputExtraKeepDerivation;
    Point3 p;
    ASSERT_EQ(kInputOk, InputGetPoint(&typed, &p));
    ExpectNear(Point3(30, 10, 0), p);
    ASSERT_NE(nullptr, typed.derivation);
    EXPECT_EQ(line, typed.derivation->items[0].entity);
    typed.derivation = InputDerivationFree(typed.derivation);

    // A running mode.
    ObjectSnapStateGet().runningModes = kSnapModeCentre;
    Pick(Point3(52, 54, 0));
    ScriptedKeyboard::Type(std::string(1, kPick));
    InputRequest running{};
    ASSERT_EQ(kInputOk, InputGetPoint(&running, &p));
    ExpectNear(Point3(50, 50, 0), p);
    ObjectSnapStateGet().runningModes = 0;

    // An intersection override that meets one line asks for the second object; the second pick meets the
    // other line and the two give their intersection.
    Pick(Point3(60, 5, 0));
    Pick(Point3(45, 30, 0));
    ScriptedKeyboard::Type(std::string("int\r") + kPick + kPick);
    InputRequest crossing{};
    crossing.flags = kInput3D | kInputWantDerivation;
    crossing.extraFlags = kInputExtraKeepDerivation;
    ASSERT_EQ(kInputOk, InputGetPoint(&crossing, &p));
    ExpectNear(Point3(60, 30, 0), p);
    EXPECT_NE(std::string::npos, console.Text().find("second object"));
    ASSERT_NE(nullptr, crossing.derivation);
    ASSERT_EQ(2, crossing.derivation->itemCount);
    EXPECT_EQ(vertical, crossing.derivation->items[0].entity);
    EXPECT_EQ(horizontal, crossing.derivation->items[1].entity);
    crossing.derivation = InputDerivationFree(crossing.derivation);
}

// ---- The paper layout
// ---------------------------------------------------------------------------------------

// A paper layout whose overall view shows paper space at 2 pixels a unit and one model viewport over the
// same screen at 4 pixels a unit: a paper point (x, y) lies over the model point (x / 2, y / 2).
class PaperSnapTest : public ObjectSnapTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ObjectSnapTest::SetUp());
        list_ = std::make_unique<TestViewportList>();
        Viewport* overall = TestViewportList::Add(1, 1);
        model_ = TestViewportList::Add(2, 0);
        ASSERT_TRUE(overall && model_);
        TestViewportList::ScaledViews({overall, model_});
        model_->pixelX0 = model_->pixelY0 = 0;
        model_->pixelX1 = model_->pixelY1 = 199;
        TiledLayout = 0;
        CurrentViewport = overall;
        ObjectSnapDisplayInstall();
        // The display's services with the test's aperture, which finds model entities in model viewports
        // only (paper space is empty).
        ObjectSnapServices services = ObjectSnapServicesGet();
        services.apertureEntities = [](const Point3* pick, int half, ObjectId* out, int max) {
            if (CurrentViewport == &OverallPaperView) return 0;
            return ModelAperture(pick, half, out, max);
        };
        ObjectSnapServicesSet(services);
        InputDisplayServices display{};
        display.viewportListIsPaper = [] { return TiledLayout == 0 ? 1 : 0; };
        InputDisplayServicesSet(display);
    }
    void TearDown() override {
        InputDisplayServicesSet({});
        CurrentViewport = nullptr;
        TiledLayout = 1;
        list_.reset();
        ObjectSnapTest::TearDown();
    }
    static int ModelAperture(const Point3* pick, int, ObjectId* out, int max) {
        int n = 0;
        for (const Box& b : boxes_)
            if (n < max && pick->x >= b.x0 - 1 && pick->x <= b.x1 + 1 && pick->y >= b.y0 - 1 &&
                pick->y <= b.y1 + 1)
                out[n++] = b.id;
        return n;
    }
    std::unique_ptr<TestViewportList> list_;
    Viewport* model_ = nullptr;
};

TEST_F(PaperSnapTest, APaperPickSnapsToModelEntitiesUnderItAndComesBackInPaperSpace) {
    const ObjectId line = AddLine(Point3(5, 5, 0), Point3(20, 5, 0));
    const Snap s = Search(kSnapModeEnd, Point3(10.4, 10.2, 0));
    ASSERT_EQ(1, s.found);
    ExpectNear(Point3(10, 10, 0), s.point);
    ASSERT_EQ(1u, s.items.size());
    EXPECT_EQ(line, s.items[0].entity);
    EXPECT_EQ(&OverallPaperView, CurrentViewport);
    // A perspective view is not searched; nor is a viewport whose rectangle misses the pick.
    model_->geometry.viewFlags |= kViewPerspective;
    EXPECT_EQ(0, Search(kSnapModeEnd, Point3(10.4, 10.2, 0)).found);
    model_->geometry.viewFlags &= ~kViewPerspective;
    model_->pixelX0 = 100;
    EXPECT_EQ(0, Search(kSnapModeEnd, Point3(10.4, 10.2, 0)).found);
    EXPECT_EQ(&OverallPaperView, CurrentViewport);
}

}  // namespace
}  // namespace drafter
