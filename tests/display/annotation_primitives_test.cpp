// Annotation primitives: attributes and definitions drawn as texts by the attribute display setting,
// dimensions as their picture blocks, viewport entities as outlines (not the overall paper view's) and
// shapes through the shape seam; each class regenerated into two tiled viewports and redrawn from the lists.
#include "display/annotation_primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "commands/display/entity_index_query.h"
#include "commands/display/segment_output.h"
#include "database/api/api_entity_classes.h"
#include "database/entity/entity_complex.h"
#include "database/core/object_open.h"
#include "display/display_list.h"
#include "display/display_services.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "entities/attribute.h"
#include "entities/block_reference.h"
#include "entities/shape.h"
#include "geometry/transform34.h"
#include "tests/editing/entity_walk_world.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace annotation_primitives_test {

// What the seams and hooks received, in world coordinates (through the entity matrix of the moment).
struct Seen {
    std::vector<std::string> texts;                // the texts drawn (draw flag 1)
    std::vector<Point3> textAt;                    // insertion point of each text set-up
    std::vector<double> textHeight;                // and its height
    std::vector<std::vector<Point3>> segments;     // {from, to}
    std::vector<int> conts;                        // cont of each linetyped segment
    std::vector<int> shapes;                       // shape numbers the seam drew
    std::vector<std::vector<Point3>> shapeFrames;  // images of the origin, x and y axes at the shape seam
};
Seen g_seen;
int g_attributeSetting = 1;

Point3 World(const Point3& p) {
    Point3 w;
    TransformPoint(&w, &p, EntityMatrix(), 1);
    return w;
}
void RecordSegment(const Point3* from, const Point3* to) {
    g_seen.segments.push_back({World(*from), World(*to)});
}
void RecordLinetyped(const Point3* from, const Point3* to, int cont) {
    RecordSegment(from, to);
    g_seen.conts.push_back(cont);
}
int AttributeSetting() {
    return g_attributeSetting;
}
// The text seams: a text of n characters is n units wide and one high; drawn as its base line.
int DrawString(const char* text, int length, int, int draw) {
    if (!text || !*text) return 0;
    if (draw) {
        g_seen.texts.emplace_back(length < 0 ? std::string(text) : std::string(text, length));
        const Point3 a(0, 0, 0), b(1, 0, 0);
        EntitySegmentDraw(&a, &b);
    }
    return 1;
}
void BoxCorners(Point3 c[4]) {
    c[0] = Point3(0, 0, 0), c[1] = Point3(3, 0, 0), c[2] = Point3(3, 1, 0), c[3] = Point3(0, 1, 0);
}
void WithFont(Transform34* out, double, double height, const Point3* at, double, double, int) {
    g_seen.textAt.push_back(*at);
    g_seen.textHeight.push_back(height);
    TransformSetIdentity(out);
    out->m[0][0] = out->m[1][1] = out->m[2][2] = height;
    SetTransformTranslation(out, at);
}
int DrawShape(int number) {
    g_seen.shapes.push_back(number);
    g_seen.shapeFrames.push_back({World(Point3(0, 0, 0)), World(Point3(1, 0, 0)), World(Point3(0, 1, 0))});
    const Point3 a(0, 0, 0), b(1, 1, 0);
    EntitySegmentDraw(&a, &b);
    return 1;
}
int FontsLoad(int) {
    return 1;
}

void ExpectNear(const Point3& want, const Point3& got, const std::string& what) {
    EXPECT_NEAR(want.x, got.x, 1e-9) << what;
    EXPECT_NEAR(want.y, got.y, 1e-9) << what;
    EXPECT_NEAR(want.z, got.z, 1e-9) << what;
}

// A drawing in two tiled viewports (2 and 4 virtual pixels a unit) with the recording seams installed.
class AnnotationPrimitivesTest : public entity_walk_world::EntityWalkWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        list_ = std::make_unique<TestViewportList>();
        v1_ = TestViewportList::Add(1, 0);
        v2_ = TestViewportList::Add(2, 0);
        ASSERT_TRUE(v1_ && v2_);
        TestViewportList::ScaledViews({v1_, v2_});
        for (Viewport* v : {v1_, v2_}) {
            v->unitsPerVirtualPixelX = v->unitsPerVirtualPixelY = 1.0 / v->virtualScaleX;
            v->viewMode = 0;
        }
        CurrentViewport = v1_;
        ViewportsChainAll();
        TransformSetIdentity(EntityMatrix());
        AnnotationPrimitivesInstall();
        g_seen = Seen{};
        g_attributeSetting = 1;
        savedSegment_ = EntitySegmentDrawSet(&RecordSegment);
        savedLinetyped_ = EntityLinetypedSegmentDrawSet(&RecordLinetyped);
        savedShape_ = ShapeDrawSeamSet(&DrawShape);
        ShapeFontServices fonts;
        fonts.fontsLoad = &FontsLoad;
        savedFonts_ = ShapeFontServicesSet(fonts);
        TextDrawSeams seams;
        seams.drawString = &DrawString;
        seams.boxCorners = &BoxCorners;
        seams.withFont = &WithFont;
        savedSeams_ = TextDrawSeamsSet(seams);
        savedServices_ = DisplayServicesGet();
        DisplayServices services = savedServices_;
        services.attributeDisplay = &AttributeSetting;
        DisplayServicesSet(services);
        OutputVector = nullptr;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
    }
    void TearDown() override {
        DisplayServicesSet(savedServices_);
        TextDrawSeamsSet(savedSeams_);
        ShapeFontServicesSet(savedFonts_);
        ShapeDrawSeamSet(savedShape_);
        EntityLinetypedSegmentDrawSet(savedLinetyped_);
        EntitySegmentDrawSet(savedSegment_);
        OutputVector = nullptr;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
        EntityDrawState =
            EntityDrawStateRecord{nullptr, 0, 0, 0, 0, 0, 0, 0, 0, kInheritedLinetypeTop, 0, 0, 0, 0, 0};
        list_.reset();
        CurrentViewport = &OverallPaperView;
        LayerColourTableClear();
        EntityWalkWorld::TearDown();
    }
    // The record of an attribute (or definition) with value "VALUE", tag "TAG" at (4, 5), elevation 2.
    static LegacyEntityRecord& AttributeRecord(EntityTypeCode type, int flags) {
        LegacyEntityRecord& r = Fresh(type);
        r.TextPoint = Point3(4, 5, 0);
        r.Elevation = 2;
        r.TextHeight = 3;
        r.WidthFactor = 1;
        r.Normal[2] = 1;
        StrDupInto("VALUE", &r.TextString);
        StrDupInto("TAG", &r.TagString);
        r.AttributeFlags = static_cast<std::int16_t>(flags);
        return r;
    }
    // A block "PICTURE" of one line from (0, 0) to (1, 0) → its legacy index.
    std::int16_t PictureBlock() {
        const ObjectId block = OpenBlock("PICTURE");
        Fresh(kTypeCodeBlockBegin);
        EXPECT_EQ(0, EntityAppendToBlock());
        LegacyEntityRecord& line = Fresh(kTypeCodeLine);
        line.P2 = Point3(1, 0, 0);
        EXPECT_EQ(0, EntityAppendToBlock());
        Fresh(kTypeCodeBlockEnd);
        EXPECT_EQ(0, EntityAppendToBlock());
        IgnoreResult(CurrentObjectRelease());
        return static_cast<std::int16_t>(IndexFromObjectId(block, kLegacyKindBlock));
    }
    static LegacyEntityRecord& DimensionRecord(std::int16_t blockIndex) {
        LegacyEntityRecord& r = Fresh(kTypeCodeDimension);
        r.BlockIndex = blockIndex;
        r.P1 = Point3(10, 20, 0);
        r.Scale[0] = r.Scale[1] = r.Scale[2] = 2;
        r.InsertRotation = M_PI / 2;
        r.Normal[2] = 1;
        return r;
    }
    static LegacyEntityRecord& ViewportRecord(int number) {
        LegacyEntityRecord& r = Fresh(kTypeCodeViewport);
        r.Center = Point3(50, 40, 0);
        r.SpanWidth = 20;
        r.SpanHeight = 10;
        r.ViewportIndex = static_cast<std::int16_t>(number);
        return r;
    }
    static LegacyEntityRecord& ShapeRecord(double oblique) {
        LegacyEntityRecord& r = Fresh(kTypeCodeShape);
        r.TextPoint = Point3(7, 8, 0);
        r.Elevation = 1;
        r.TextHeight = 2;
        r.WidthFactor = 0.5;
        r.Rotation = M_PI / 2;
        r.ObliqueAngle = oblique;
        r.ShapeNumber = 42;
        r.ShapeStyleIndex = 0;
        r.Normal[2] = 1;
        return r;
    }
    std::unique_ptr<TestViewportList> list_;
    Viewport* v1_ = nullptr;
    Viewport* v2_ = nullptr;
    SegmentDrawFn savedSegment_ = nullptr;
    LinetypedSegmentDrawFn savedLinetyped_ = nullptr;
    ShapeDrawFn savedShape_ = nullptr;
    ShapeFontServices savedFonts_;
    TextDrawSeams savedSeams_;
    DisplayServices savedServices_;
};

// Attributes draw their value and top-level definitions their tag; nested, a definition draws its value
// only when it is constant. The setting hides every one (0), the invisible ones (1) or none (2). The text
// goes to the text seams at the insertion point (text point at the elevation) with the record's height.
TEST_F(AnnotationPrimitivesTest, AttributesFollowTheDisplaySetting) {
    constexpr int kInv = kAttributeInvisible, kConst = kAttributeConstant;
    struct Case {
        const char* name;
        EntityTypeCode type;
        int depth, flags, setting;
        const char* want;  // null: nothing drawn
    };
    const Case cases[] = {
        {"attribute", kTypeCodeAttribute, 1, 0, 1, "VALUE"},
        {"attribute at the top level", kTypeCodeAttribute, 0, 0, 1, "VALUE"},
        {"invisible attribute, normal display", kTypeCodeAttribute, 1, kInv, 1, nullptr},
        {"invisible attribute, all shown", kTypeCodeAttribute, 1, kInv, 2, "VALUE"},
        {"attribute, none shown", kTypeCodeAttribute, 1, 0, 0, nullptr},
        {"definition: its tag", kTypeCodeAttributeDef, 0, 0, 1, "TAG"},
        {"invisible definition, normal display", kTypeCodeAttributeDef, 0, kInv, 1, nullptr},
        {"invisible definition, all shown", kTypeCodeAttributeDef, 0, kInv, 2, "TAG"},
        {"definition, none shown", kTypeCodeAttributeDef, 0, 0, 0, nullptr},
        {"nested definition", kTypeCodeAttributeDef, 1, 0, 2, nullptr},
        {"nested constant definition: its value", kTypeCodeAttributeDef, 1, kConst, 1, "VALUE"},
        {"nested constant invisible definition", kTypeCodeAttributeDef, 1, kConst | kInv, 1, nullptr},
        {"nested constant invisible definition, all shown", kTypeCodeAttributeDef, 2, kConst | kInv, 2,
         "VALUE"},
    };
    for (const Case& c : cases) {
        g_seen = Seen{};
        g_attributeSetting = c.setting;
        AttributeRecord(c.type, c.flags);
        EntityDrawState.nestingDepth = static_cast<std::int16_t>(c.depth);
        const int depth = EntityMatrixDepth();
        DrawCurrentEntity();
        EntityDrawState.nestingDepth = 0;
        EXPECT_EQ(depth, EntityMatrixDepth()) << c.name;
        if (!c.want) {
            EXPECT_TRUE(g_seen.texts.empty()) << c.name;
            EXPECT_TRUE(g_seen.segments.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(std::vector<std::string>{c.want}, g_seen.texts) << c.name;
        ASSERT_EQ(1u, g_seen.textAt.size()) << c.name;
        ExpectNear(Point3(4, 5, 2), g_seen.textAt[0], c.name);
        EXPECT_EQ(3.0, g_seen.textHeight[0]) << c.name;
        ASSERT_EQ(1u, g_seen.segments.size()) << c.name;
        ExpectNear(Point3(4, 5, 2), g_seen.segments[0][0], c.name);
        ExpectNear(Point3(7, 5, 2), g_seen.segments[0][1], c.name);
    }
}

// A dimension draws its picture block at its block point (rotation and scales applied) as a nested
// reference does, and closes the level again; without a picture block, or with an index that has no
// block, nothing is drawn.
int g_lastEnd = 0;
std::vector<int> g_kinds;
void RecordAttr(int kind, int, int, ObjectId) {
    g_kinds.push_back(kind);
}
int RecordEnd(int kind) {
    g_lastEnd = kind;
    return 0;
}
TEST_F(AnnotationPrimitivesTest, DimensionsDrawTheirPictureBlocks) {
    const std::int16_t picture = PictureBlock();
    struct Case {
        const char* name;
        std::int16_t blockIndex;
        std::size_t wantSegments;
    };
    const Case cases[] = {
        {"picture block", picture, 1},
        {"no picture block", -1, 0},
        {"an index without a block", static_cast<std::int16_t>(picture + 50), 0},
    };
    OutputAttr = &RecordAttr;
    OutputEnd = &RecordEnd;
    for (const Case& c : cases) {
        g_seen = Seen{};
        g_kinds.clear();
        DimensionRecord(c.blockIndex);
        const int depth = EntityMatrixDepth();
        DrawCurrentEntity();
        EXPECT_EQ(depth, EntityMatrixDepth()) << c.name;
        EXPECT_EQ(0, EntityDrawState.nestingDepth) << c.name;
        EXPECT_EQ(nullptr, EntityDrawState.blockContext) << c.name;
        ASSERT_EQ(c.wantSegments, g_seen.segments.size()) << c.name;
        if (!c.wantSegments) {
            EXPECT_EQ(std::vector<int>{27}, g_kinds) << c.name;
            continue;
        }
        // (0, 0) - (1, 0) scaled by 2 and turned a quarter about (10, 20).
        ExpectNear(Point3(10, 20, 0), g_seen.segments[0][0], c.name);
        ExpectNear(Point3(10, 22, 0), g_seen.segments[0][1], c.name);
        EXPECT_EQ((std::vector<int>{27, 13, 20}), g_kinds)
            << c.name << ": dimension, its line, the block end";
        EXPECT_EQ(20, g_lastEnd) << c.name;
    }
}

// A viewport entity draws its outline, each edge with the linetype started afresh; the overall paper view's
// entity (number 1) draws nothing.
TEST_F(AnnotationPrimitivesTest, ViewportEntitiesDrawTheirOutline) {
    for (const int number : {2, 0, 1}) {
        g_seen = Seen{};
        ViewportRecord(number);
        DrawCurrentEntity();
        if (number == kOverallViewportNumber) {
            EXPECT_TRUE(g_seen.segments.empty());
            continue;
        }
        ASSERT_EQ(4u, g_seen.segments.size()) << number;
        const Point3 corners[4] = {Point3(40, 35, 0), Point3(60, 35, 0), Point3(60, 45, 0),
                                   Point3(40, 45, 0)};
        for (int i = 0; i < 4; ++i) {
            ExpectNear(corners[i], g_seen.segments[static_cast<std::size_t>(i)][0], "edge start");
            ExpectNear(corners[(i + 1) % 4], g_seen.segments[static_cast<std::size_t>(i)][1], "edge end");
        }
        EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), g_seen.conts);
    }
}

// A shape reaches the seam with its number and its placement as the entity matrix: position at the
// elevation, size times width factor along the rotated x axis, the oblique angle leaning the y axis. No
// loaded font, or no seam: nothing.
TEST_F(AnnotationPrimitivesTest, ShapesDrawThroughTheShapeSeam) {
    ShapeRecord(0);
    const int depth = EntityMatrixDepth();
    DrawCurrentEntity();
    EXPECT_EQ(depth, EntityMatrixDepth());
    ASSERT_EQ(std::vector<int>{42}, g_seen.shapes);
    // Rotated a quarter: x along +y (2 x 0.5 long), y along -x (2 long).
    ExpectNear(Point3(7, 8, 1), g_seen.shapeFrames[0][0], "origin");
    ExpectNear(Point3(7, 9, 1), g_seen.shapeFrames[0][1], "x axis");
    ExpectNear(Point3(5, 8, 1), g_seen.shapeFrames[0][2], "y axis");
    ASSERT_EQ(1u, g_seen.segments.size()) << "the seam's drawing goes through the segment hook";
    ExpectNear(Point3(5, 9, 1), g_seen.segments[0][1], "shape segment end");

    g_seen = Seen{};
    ShapeRecord(M_PI / 4);
    DrawCurrentEntity();
    ASSERT_EQ(1u, g_seen.shapeFrames.size());
    // The y axis leans by the oblique angle: its top (2 high) moves 2 x tan 45 along x; then turned a
    // quarter.
    ExpectNear(Point3(5, 10, 1), g_seen.shapeFrames[0][2], "leaning y axis");

    g_seen = Seen{};
    ShapeFontServicesSet(ShapeFontServices{});
    DrawCurrentEntity();
    EXPECT_TRUE(g_seen.shapes.empty()) << "no font loaded";
    ShapeFontServices fonts;
    fonts.fontsLoad = &FontsLoad;
    ShapeFontServicesSet(fonts);
    ShapeDrawSeamSet(nullptr);
    DrawCurrentEntity();
    EXPECT_TRUE(g_seen.segments.empty()) << "no seam";
}

// Every class appended to model space (a block reference with an attribute, a definition, a dimension, a
// viewport entity and a shape) and regenerated into each of two tiled viewports of different scales: the
// redraw from each viewport's list gives the driver the calls the regeneration gave.
TEST_F(AnnotationPrimitivesTest, RegeneratedListsRedrawTheSame) {
    const std::int16_t picture = PictureBlock();
    std::vector<ObjectId> ids;
    LegacyEntityRecord& reference = Fresh(kTypeCodeBlockRef);
    reference.BlockIndex = picture;
    reference.P1 = Point3(30, 30, 0);
    reference.Scale[0] = reference.Scale[1] = reference.Scale[2] = 1;
    reference.Normal[2] = 1;
    ASSERT_EQ(0, EntityAppendToSpace());
    ids.push_back(AtReader());
    IgnoreResult(CurrentObjectRelease());
    // Its attribute, invisible, made as an object (the record's append takes attributes only into a
    // reference that has some already).
    const ObjectId styleId = Add<ApiTextStyleRecord>(kRecordKindTextStyle, "NOTES");
    const auto style = static_cast<std::int16_t>(IndexFromObjectId(styleId, kLegacyKindTextStyle));
    {
        auto* attribute = new ApiAttribute();
        auto* a = static_cast<EntityAttributeImpl*>(ObjectImpl(attribute));
        a->TextSetPosition(Point3(4, 5, 2));
        a->TextSetHeight(3);
        a->TextSetString("VALUE");
        a->TextSetStyleId(styleId);
        a->AttributeSetTag("TAG");
        a->AttributeSetInvisible(1);
        ApiObject* owner = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&owner, ids.back(), kOpenForWrite, 0));
        ObjectId attributeId = kNullObjectId;
        ASSERT_EQ(kStatusOk, static_cast<EntityBlockRefImpl*>(ObjectImpl(owner))
                                 ->BlockRefAppendAttribute(attribute, &attributeId));
        // An attribute's items are a chunk of its own.
        ids.push_back(attributeId);
        // Its display words, as an append through the record gives them.
        EntityResetAccessData(EntityImplOf(ObjectImpl(attribute)));
        EXPECT_EQ(kStatusOk, ObjectClose(attribute));
        EXPECT_EQ(kStatusOk, ObjectClose(owner));
    }
    AttributeRecord(kTypeCodeAttributeDef, 0).TextStyleIndex = style;
    ASSERT_EQ(0, EntityAppendToSpace());
    ids.push_back(AtReader());
    DimensionRecord(picture);
    ASSERT_EQ(0, EntityAppendToSpace());
    ids.push_back(AtReader());
    ViewportRecord(3);
    ASSERT_EQ(0, EntityAppendToSpace());
    ids.push_back(AtReader());
    ShapeRecord(0);
    ASSERT_EQ(0, EntityAppendToSpace());
    ids.push_back(AtReader());
    IgnoreResult(CurrentObjectRelease());

    const EntityIndexQueryHooks savedQuery = EntityIndexQueryHooksSet({});
    EntityIndexQueryInstall();
    EntitySegmentDrawSet(&SegmentDraw3d);
    EntityLinetypedSegmentDrawSet(nullptr);
    OutputCallbacksWriterInstall();
    g_attributeSetting = 2;
    RecordingDriver driver;
    // Reference with its line and attribute, definition, dimension's picture, outline, shape stroke.
    const std::size_t want = 2 + 1 + 1 + 4 + 1;
    for (Viewport* v : {v1_, v2_}) {
        driver.Clear();
        CurrentViewport = v;
        RegenCurrentViewportRebuild();
        const std::vector<std::string> regenerated = driver.CallsOf("vector");
        EXPECT_EQ(want, regenerated.size()) << v->number;
        driver.Clear();
        CurrentViewport = v;
        ChainHold = 0;
        for (const ObjectId id : ids) {
            DisplayListReplay(nullptr, id);
            while (DisplayListRead() == 0) DisplayListApplyAttrs();
        }
        EXPECT_EQ(regenerated, driver.CallsOf("vector")) << v->number;
    }
    EXPECT_EQ(0, EntityDrawState.nestingDepth);
    EXPECT_EQ(0, EntityMatrixDepth());
    EntityIndexQueryHooksSet(savedQuery);
}

}  // namespace annotation_primitives_test
}  // namespace drafter
