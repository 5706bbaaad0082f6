// The pick world: a small drawing regenerated into one tiled viewport, so that picks and snaps read real
// display lists. The view is the identity over 0..100 at 2 virtual pixels a unit (one screen pixel a
// virtual pixel); the entity drawers, the regeneration's query, the display-list writers, the entity index's
// box query and the display's pick-list reader are installed, and put back afterwards.
//
//     class MyTest : public pick_world::PickWorld {};
//     TEST_F(MyTest, ...) { const ObjectId a = LineAt(10, 10, 20, 10); Regen(); ... Px(10) ... }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "commands/display/arc_display.h"
#include "commands/display/entity_index_box_query.h"
#include "commands/display/entity_index_query.h"
#include "commands/display/face_display.h"
#include "commands/display/segment_output.h"
#include "display/display_list.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/entity_primitives.h"
#include "display/pick_list.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/face_output.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "geometry/transform34.h"
#include "input/pick_query.h"
#include "tests/editing/entity_walk_world.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace pick_world {

class PickWorld : public entity_walk_world::EntityWalkWorld {
protected:
    static constexpr int kTypes[] = {kTypeCodeTrace, kTypeCodeSolid,  kTypeCodeFace,   kTypeCodePolyline,
                                     kTypeCodeVertex, kTypeCodeSeqEnd, kTypeCodeCircle, kTypeCodeArc};

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        list_ = std::make_unique<TestViewportList>();
        v_ = TestViewportList::Add(1, 0);
        ASSERT_TRUE(v_);
        TestViewportList::ScaledViews({v_});
        v_->unitsPerVirtualPixelX = v_->unitsPerVirtualPixelY = 0.5;
        v_->curveResolution = 100;
        TiledLayout = 1;
        CurrentViewport = v_;
        ViewportsChainAll();
        TransformSetIdentity(EntityMatrix());
        savedSegment_ = EntitySegmentDrawSet(nullptr);
        savedLinetyped_ = EntityLinetypedSegmentDrawSet(nullptr);
        for (int type : kTypes) savedTable_.push_back(EntityPrimitiveSet(type, nullptr));
        savedFaces_ = FaceOutputHooksGet();
        savedQuery_ = EntityIndexQueryHooksSet({});
        savedBox_ = EntityIndexBoxQueryHooksSet({});
        savedList_ = PickListServicesSet({});
        SegmentDrawInstall();
        EntityPrimitivesInstall();
        ArcDisplayInstall();
        FaceDisplayInstall();
        EntityIndexQueryInstall();
        EntityIndexBoxQueryInstall();
        PickListInstall();
        OutputCallbacksWriterInstall();
    }
    void TearDown() override {
        OutputVector = nullptr;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
        PickListServicesSet(savedList_);
        EntityIndexBoxQueryHooksSet(savedBox_);
        EntityIndexQueryHooksSet(savedQuery_);
        FaceOutputHooksInstall(savedFaces_);
        for (std::size_t i = 0; i < std::size(kTypes); ++i) EntityPrimitiveSet(kTypes[i], savedTable_[i]);
        EntitySegmentDrawSet(savedSegment_);
        EntityLinetypedSegmentDrawSet(savedLinetyped_);
        EntityCurveHooksSet({});
        ChainHold = 0;
        LayerColourTableClear();
        list_.reset();
        EntityWalkWorld::TearDown();
    }

    // Virtual pixels of a drawing coordinate.
    static std::int32_t Px(double v) { return static_cast<std::int32_t>(v * 2); }

    // Entities appended to model space → their ids.
    ObjectId LineAt(double x0, double y0, double x1, double y1) {
        LegacyEntityRecord& r = Fresh(kTypeCodeLine);
        r.P1 = Point3(x0, y0, 0);
        r.P2 = Point3(x1, y1, 0);
        EXPECT_EQ(0, EntityAppendToSpace());
        return AtReader();
    }
    ObjectId CircleAt(double x, double y, double radius) {
        LegacyEntityRecord& r = Fresh(kTypeCodeCircle);
        r.Center = Point3(x, y, 0);
        r.Radius = radius;
        r.Normal[2] = 1;
        EXPECT_EQ(0, EntityAppendToSpace());
        return AtReader();
    }
    // An arc from start to end angle (radians, counter-clockwise).
    ObjectId ArcAt(double x, double y, double radius, double start, double end) {
        LegacyEntityRecord& r = Fresh(kTypeCodeArc);
        r.Center = Point3(x, y, 0);
        r.Radius = radius;
        r.StartAngle = start;
        r.EndAngle = end;
        r.Normal[2] = 1;
        EXPECT_EQ(0, EntityAppendToSpace());
        return AtReader();
    }
    // A block "name" of one line from (0, 0) to (length, 0) → its block record.
    ObjectId BlockOfLine(const char* name, double length) {
        const ObjectId block = OpenBlock(name);
        Fresh(kTypeCodeBlockBegin);
        EXPECT_EQ(0, EntityAppendToBlock());
        LegacyEntityRecord& line = Fresh(kTypeCodeLine);
        line.P2 = Point3(length, 0, 0);
        EXPECT_EQ(0, EntityAppendToBlock());
        Fresh(kTypeCodeBlockEnd);
        EXPECT_EQ(0, EntityAppendToBlock());
        IgnoreResult(CurrentObjectRelease());
        return block;
    }
    // A reference to the block at (x, y), scale 1.
    ObjectId BlockRefAt(ObjectId block, double x, double y) {
        LegacyEntityRecord& r = Fresh(kTypeCodeBlockRef);
        r.BlockIndex = static_cast<std::int16_t>(IndexFromObjectId(block, kLegacyKindBlock));
        r.P1 = Point3(x, y, 0);
        r.Scale[0] = r.Scale[1] = r.Scale[2] = 1;
        r.Normal[2] = 1;
        EXPECT_EQ(0, EntityAppendToSpace());
        return AtReader();
    }
    // The display list rebuilt from the drawing.
    void Regen() {
        IgnoreResult(CurrentObjectRelease());
        CurrentViewport = v_;
        ChainHold = 0;
        RegenCurrentViewportRebuild();
        CurrentViewport = v_;
    }
    // The candidates of the box query over a box of drawing coordinates.
    static std::vector<ObjectId> Candidates(double x0, double y0, double x1, double y1) {
        const std::int32_t box[4] = {Px(x0), Px(y0), Px(x1), Px(y1)};
        std::vector<ObjectId> out;
        EntityIndexBoxQuery query;
        for (ObjectId id = EntityIndexBoxQueryFirst(&query, box); id; id = EntityIndexBoxQueryNext(&query))
            out.push_back(id);
        EntityIndexBoxQueryRelease(&query);
        return out;
    }

    std::unique_ptr<TestViewportList> list_;
    Viewport* v_ = nullptr;
    SegmentDrawFn savedSegment_ = nullptr;
    LinetypedSegmentDrawFn savedLinetyped_ = nullptr;
    std::vector<EntityPrimitiveFn> savedTable_;
    FaceOutputHooks savedFaces_;
    EntityIndexQueryHooks savedQuery_;
    EntityIndexBoxQueryHooks savedBox_;
    PickListServices savedList_;
};

}  // namespace pick_world
}  // namespace drafter
