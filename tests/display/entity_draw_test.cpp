// Entity drawing: effective layer, colour and linetype at the top level and nested, drawing kinds, the skip
// adjustment of an emptied chain, the per-type table, and segments clipped to the viewport's window.
#include "display/entity_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/segment_draw.h"
#include "database/entity_complex.h"
#include "display/display_list.h"
#include "display/later_parts.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/layer_colours.h"
#include "geometry/transform34.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace entity_draw_test {

std::vector<std::vector<int>> g_calls;  // {'a', kind, layer, colour} and {'e', kind}
int g_segments = 0;

void FakeAttr(int kind, int layer, int colour, ObjectId) {
    g_calls.push_back({'a', kind, layer, colour});
}
int FakeEnd(int kind) {
    g_calls.push_back({'e', kind});
    return 40 + kind;
}
void FakeSegment(const Point3*, const Point3*) {
    ++g_segments;
}

class EntityDrawTest : public testing::Test {
protected:
    void SetUp() override {
        v1_ = TestViewportList::Add(1, 0);
        v2_ = TestViewportList::Add(2, 0);
        ASSERT_TRUE(v1_ && v2_);
        CurrentViewport = v1_;
        ViewportsChainAll();
        g_calls.clear();
        g_segments = 0;
        savedSegment_ = EntitySegmentDrawSet(&FakeSegment);
        OutputVector = nullptr;
        OutputAttr = &FakeAttr;
        OutputEnd = &FakeEnd;
        record_ = EntityRecord();
        EntityRecord().TypeCode = kTypeCodeLine;
        EntityRecord().LayerIndex = 0;
        EntityRecord().Color = 0;
        EntityRecord().LinetypeIndex = 0;
        EntityRecord().EntitiesFollow = 0;
    }
    void TearDown() override {
        EntitySegmentDrawSet(savedSegment_);
        OutputVector = nullptr;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
        EntityDrawState = EntityDrawStateRecord{nullptr, 0, 0, 0, 0, 0, 0, 0, 0, kInheritedLinetypeTop,
                                                0, 0, 0, 0, 0};
        ReservedLayerIndex = -1;
        ReservedLayerFlag = 0;
        ChainHold = 0;
        EntityRecord().TypeCode = record_.TypeCode;
        EntityRecord().LayerIndex = record_.LayerIndex;
        EntityRecord().Color = record_.Color;
        EntityRecord().LinetypeIndex = record_.LinetypeIndex;
        EntityRecord().EntitiesFollow = record_.EntitiesFollow;
    }
    static void Nest(int layer, int colour, int linetype) {
        EntityDrawState.nestingDepth = 1;
        EntityDrawState.inheritedLayer = static_cast<std::int16_t>(layer);
        EntityDrawState.inheritedColour = static_cast<std::int16_t>(colour);
        EntityDrawState.inheritedLinetype = static_cast<std::int16_t>(linetype);
    }
    TestViewportList list_;
    Viewport* v1_ = nullptr;
    Viewport* v2_ = nullptr;
    SegmentDrawFn savedSegment_ = nullptr;
    LegacyEntityRecord record_{};
};

TEST_F(EntityDrawTest, EffectiveValuesAtTheTopLevelAndNested) {
    struct Case {
        const char* name;
        int depth, inheritedLayer, inheritedColour, inheritedLinetype;
        int layer, colour, linetype, reserved, reservedFlag;
        int wantLayer, wantColour, wantLinetype, wantKind;
    };
    const Case cases[] = {
        {"top level: layer 0, by block", 0, 0, 0, 32766, 0, 0, 32766, -1, 0, 0, 0, 32766, 1},
        {"top level: own values", 0, 0, 0, 32766, 4, 3, 2, -1, 0, 4, 3, 2, 1},
        {"by layer linetype on layer 5", 0, 0, 0, 32766, 5, 256, 32767, -1, 0, 5, 256, -6, 1},
        {"nested: layer 0 takes the block's", 1, 8, 2, 3, 0, 0, 32766, -1, 0, 8, 2, 3, 13},
        {"nested: own values stay", 1, 8, 2, 3, 6, 5, 1, -1, 0, 6, 5, 1, 13},
        {"nested: an off layer's colour sign-flipped", 1, 8, -4, 3, 0, 0, 32767, -1, 0, 8, 4, -9, 13},
        {"reserved layer takes the inherited one", 1, 8, 2, 3, 9, 1, 1, 9, 0, 8, 1, 1, 13},
        {"reserved layer kept while its flag is set", 1, 8, 2, 3, 9, 1, 1, 9, 1, 9, 1, 1, 13},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        EntityDrawState.signFlip = 0;
        if (c.depth)
            Nest(c.inheritedLayer, c.inheritedColour, c.inheritedLinetype);
        else
            Nest(0, 0, 32766), EntityDrawState.nestingDepth = 0;
        ReservedLayerIndex = static_cast<std::int16_t>(c.reserved);
        ReservedLayerFlag = static_cast<std::int16_t>(c.reservedFlag);
        EntityRecord().LayerIndex = static_cast<std::int16_t>(c.layer);
        EntityRecord().Color = static_cast<std::int16_t>(c.colour);
        EntityRecord().LinetypeIndex = static_cast<std::int16_t>(c.linetype);
        EXPECT_EQ(40 + c.wantKind, DrawCurrentEntity()) << c.name;
        EXPECT_EQ(c.wantLinetype, EntityDrawState.effectiveLinetype) << c.name;
        const std::vector<std::vector<int>> want{{'a', c.wantKind, c.wantLayer, c.wantColour}, {'e', c.wantKind}};
        EXPECT_EQ(want, g_calls) << c.name;
        EXPECT_EQ(c.inheritedColour < 0 ? 1 : 0, EntityDrawState.signFlip) << c.name;
    }
    EXPECT_EQ(static_cast<int>(std::size(cases)), g_segments) << "each line drawn once";
}

TEST_F(EntityDrawTest, KindsAndTheSkipAdjustment) {
    struct Case {
        int type, follows, depth, kind, emptiedKind;
    };
    const Case cases[] = {
        {kTypeCodeLine, 0, 0, 1, 1},        {kTypeCodeLine, 0, 1, 13, 13},
        {kTypeCodePolyline, 0, 0, 2, 2},    {kTypeCodeVertex, 0, 1, 15, 15},
        {kTypeCodeSeqEnd, 0, 0, 4, 4},      {kTypeCodeBlockRef, 0, 0, 5, 29},
        {kTypeCodeBlockRef, 1, 0, 18, 2},   {kTypeCodeBlockRef, 1, 1, 19, 19},
        {kTypeCodeAttribute, 0, 0, 25, 25}, {kTypeCodeDimension, 0, 0, 27, 29},
        {kTypeCodeBlockEnd, 0, 1, 20, 20},  {kTypeCodeBlockEnd, 0, 2, 21, 21},
    };
    for (const Case& c : cases) {
        EntityRecord().TypeCode = static_cast<std::int16_t>(c.type);
        EntityRecord().EntitiesFollow = static_cast<std::int16_t>(c.follows);
        EntityDrawState.nestingDepth = static_cast<std::int16_t>(c.depth);
        EXPECT_EQ(40 + c.kind, DrawCurrentEntity()) << c.type;
        Viewport* const head = ActiveChainHead;
        ActiveChainHead = nullptr;  // no viewport left: the kind is adjusted, nothing drawn
        g_calls.clear();
        EXPECT_EQ(40 + c.emptiedKind, DrawCurrentEntity()) << c.type;
        EXPECT_EQ((std::vector<std::vector<int>>{{'a', c.kind, 0, 0}, {'e', c.emptiedKind}}), g_calls) << c.type;
        ActiveChainHead = head;
    }
    EXPECT_EQ(2, g_segments) << "only the lines with a viewport drew";
}

TEST_F(EntityDrawTest, ThePerTypeTableAndErasedEntities) {
    // Types without a primitive draw nothing; an erased entity calls no callback.
    for (int type : {3, 7, 8, 26, 40, -1}) {
        EntityRecord().TypeCode = static_cast<std::int16_t>(type);
        g_calls.clear();
        DrawCurrentEntity();
        EXPECT_EQ(type < 0 ? 0u : 2u, g_calls.size()) << type;
    }
    EXPECT_EQ(0, g_segments);
    static int circles = 0;
    const EntityPrimitiveFn old = EntityPrimitiveSet(3, [] { return ++circles; });
    EntityRecord().TypeCode = 3;
    DrawCurrentEntity();
    EXPECT_EQ(1, circles);
    EntityPrimitiveSet(3, old);
    EntityRecord().TypeCode = kTypeCodePoint;
    DrawCurrentEntityPlain();
    EXPECT_EQ(1, g_segments);
    EXPECT_EQ(&FakeAttr, OutputAttr) << "the callbacks come back";
}

TEST_F(EntityDrawTest, SegmentsAreClippedToTheWindow) {
    double* w = CurrentViewport->limitWindow;
    w[0] = 0, w[1] = 10, w[2] = 0, w[3] = 10;
    struct Case {
        double x0, y0, x1, y1;
        int inside;
        double cx0, cy0, cx1, cy1;
    };
    const Case cases[] = {
        {1, 1, 9, 9, 1, 1, 1, 9, 9},     {-5, 5, 15, 5, 1, 0, 5, 10, 5},
        {5, -5, 5, 5, 1, 5, 0, 5, 5},    {-5, -5, -1, 20, 0, 0, 0, 0, 0},
        {11, 11, 20, 20, 0, 0, 0, 0, 0}, {0, 0, 10, 10, 1, 0, 0, 10, 10},
    };
    for (const Case& c : cases) {
        double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        ClippedFlag = 0;
        ASSERT_EQ(c.inside, ClipSegmentToView(&x0, &y0, &x1, &y1));
        EXPECT_EQ(!c.inside, ClippedFlag);
        if (!c.inside) continue;
        EXPECT_DOUBLE_EQ(c.cx0, x0);
        EXPECT_DOUBLE_EQ(c.cy0, y0);
        EXPECT_DOUBLE_EQ(c.cx1, x1);
        EXPECT_DOUBLE_EQ(c.cy1, y1);
    }
}

// Lines and a point regenerated into two tiled viewports of different scales: the redraw from the lists
// gives the driver the calls the regeneration gave; a layer switched off and on changes the redraw only.
TEST_F(EntityDrawTest, RegeneratedListsRedrawTheSameAndFollowTheLayers) {
    RecordingDriver driver;
    TransformSetIdentity(EntityMatrix());
    double scale = 2.0;
    for (Viewport* v : {v1_, v2_}) {
        TransformSetIdentity(&v->viewMatrix());
        for (int i = 0; i < 4; ++i) v->limitWindow[i] = v->marginWindow[i] = i % 2 ? 100.0 : 0.0;
        v->virtualScaleX = v->virtualScaleY = scale;
        v->screenPerVirtualX = v->screenPerVirtualY = 1.0;
        scale *= 2.0;
        CurrentViewport = v;
        DisplayListStart();
    }
    CurrentViewport = v1_;
    EntitySegmentDrawSet(&SegmentDraw3d);
    OutputCallbacksWriterInstall();
    LayerColourSet(2, 6);
    LayerColourSet(3, 5);

    struct Entity {
        int type, layer, colour;
        Point3 from, to;
    };
    const Entity entities[] = {
        {kTypeCodeLine, 2, 256, Point3(1, 2, 0), Point3(30, 40, 0)},
        {kTypeCodeOldLine, 3, 4, Point3(-50, 10, 0), Point3(50, 10, 0)},  // clipped at the left edge
        {kTypeCodePoint, 0, 1, Point3(7, 8, 0), Point3(0, 0, 0)},
        {kTypeCodeLine, 3, 0, Point3(200, 200, 0), Point3(300, 300, 0)},  // outside: nothing drawn
    };
    std::vector<std::vector<std::uint32_t>> chunks;  // per entity, each viewport's chunk start
    for (const Entity& e : entities) {
        EntityRecord().TypeCode = static_cast<std::int16_t>(e.type);
        EntityRecord().LayerIndex = static_cast<std::int16_t>(e.layer);
        EntityRecord().Color = static_cast<std::int16_t>(e.colour);
        EntityRecord().P1 = e.from;
        EntityRecord().P2 = e.to;
        EXPECT_EQ(0, DrawCurrentEntity());
        chunks.push_back({v1_->displayList.chunkStart, v2_->displayList.chunkStart});
    }
    const std::vector<std::string> regenerated = driver.Calls();
    ASSERT_EQ(6u, regenerated.size()) << "three items in each viewport";
    EXPECT_EQ("vector 2 4 60 80 6 0 0 0", regenerated[0]);
    EXPECT_EQ("vector 4 8 120 160 6 0 0 0", regenerated[1]);
    EXPECT_EQ("vector 0 20 100 20 4 0 0 0", regenerated[2]);

    const auto listBytes = [] {
        std::vector<std::vector<std::uint8_t>> all;
        for (Viewport* v : {ViewportListHead, ViewportListHead->next}) {
            std::vector<std::uint8_t> bytes(v->displayList.listEnd);
            CurrentViewport = v;
            EXPECT_EQ(0, DisplayListReadAt(0, 0, bytes.data(), bytes.size()));
            all.push_back(bytes);
        }
        return all;
    };
    const auto redraw = [&] {
        const std::size_t before = driver.Calls().size();
        for (const auto& starts : chunks) {
            for (int i = 0; i < 2; ++i) {
                CurrentViewport = i == 0 ? v1_ : v2_;
                DisplayListPositionAt(starts[static_cast<std::size_t>(i)], 0, 0);
                while (DisplayListRead() == 0) DisplayListApplyAttrs();
            }
        }
        return std::vector<std::string>(driver.Calls().begin() + static_cast<long>(before), driver.Calls().end());
    };
    const auto lists = listBytes();
    EXPECT_EQ(regenerated, redraw());
    LayerColourSet(3, -5);
    const auto off = redraw();
    EXPECT_EQ(4u, off.size()) << "the items of layer 3 are left out";
    EXPECT_EQ(std::string::npos, off[0].find(" 4 0 0 0"));
    LayerColourSet(3, 5);
    EXPECT_EQ(regenerated, redraw());
    EXPECT_EQ(lists, listBytes()) << "the lists never change";
    OutputVector = nullptr;
    CurrentViewport = &OverallPaperView;
    LayerColourTableClear();
}

}  // namespace entity_draw_test
}  // namespace drafter
