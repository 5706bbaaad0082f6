// The current object entity drawn through the display's road: the world pass, then each viewport of the
// active chain alone.

#include "editing/object_entity_draw.h"

#include <gtest/gtest.h>

#include <vector>

#include "database/api/api_curve.h"
#include "database/entity/entity_impl.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "display/graphics/graphics_context.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "foundation/memory.h"
#include "tests/drawingfile/drawing_world_fixture.h"

namespace drafter {
namespace {

// One entry for each DrawIntoViewport call, holding the globals as they stood during that call.
// The walk puts the chain back afterwards, so the isolated state can be checked only from these
// copies.
struct Visit {
    Viewport* current;
    Viewport* head;
    Viewport* next;
    int fill;
};

// An entity that answers its world draw as told and records every per-viewport draw.
int g_worldAnswer = 0;
int g_worldDraws = 0;
std::vector<Visit> g_visits;

// The answer of DrawInto steers the rest: with 0 CurrentObjectEntityDraw goes on to
// DrawIntoViewport for each viewport, with 1 it stops after the world pass.
class RecordingEntityImpl : public EntityImpl {
public:
    explicit RecordingEntityImpl(ApiObject* object) : EntityImpl(object) {}
    int DrawInto(void* context) override {
        ++g_worldDraws;
        EXPECT_EQ(TheGraphicsContext, context);
        return g_worldAnswer;
    }
    int DrawIntoViewport(void* context) override {
        auto* c = static_cast<ViewGraphicsContext*>(context);
        EXPECT_EQ(TheViewGraphicsContext, c);
        // CurrentViewport is dereferenced here, so the walk must have made a viewport current
        // before it calls the entity.
        g_visits.push_back(
            {CurrentViewport, ActiveChainHead, CurrentViewport->chainNext, c->Attributes()->FillType()});
        return 0;
    }
};
DbObjectImpl* MakeRecording(ApiObject* object) {
    return ImplNewTracked<RecordingEntityImpl>(object);
}

class ObjectEntityDrawTest : public drawing_world_fixture::DrawingWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartDrawingWorld());
        ASSERT_EQ(0, GraphicsContextsCreate());
        // Tracked storage for the entity's implementation.
        if (!ObjectPool()) ObjectPoolCreate();
        savedCurrent_ = CurrentViewport;
        savedChain_ = ActiveChainHead;
        savedServices_ = ObjectEntityDrawServicesSet({&GraphicsObjectDraw, &ViewContextViewportRemoved});
        // The maker goes in before the ray is made, so that the ray gets a RecordingEntityImpl and
        // its draws are counted.
        savedMaker_ = ObjectFactoryMakerInstall(ApiClass::kRay, &MakeRecording);
        object_ = new ApiRay();
        savedObject_ = EntityRecord().CurrentObject;
        EntityRecord().CurrentObject = object_;
        g_worldAnswer = 0;
        g_worldDraws = 0;
        g_visits.clear();
    }
    void TearDown() override {
        // The record gets its old object back before the ray is deleted, so it doesn't keep a
        // pointer to a dead object.
        EntityRecord().CurrentObject = savedObject_;
        delete object_;
        ObjectFactoryMakerInstall(ApiClass::kRay, savedMaker_);
        ObjectEntityDrawServicesSet(savedServices_);
        CurrentViewport = savedCurrent_;
        ActiveChainHead = savedChain_;
        // The viewports are freed only after both globals have stopped pointing into this chain.
        for (Viewport* v : made_) MemFree(v);
        StopDrawingWorld();
    }
    // Three viewports chained a → b → c of view kinds 0, 2, 1; b current.
    void ThreeViewports() {
        // The zeroed storage leaves the third viewport's chainNext null, which ends the chain. No
        // constructor runs, so TearDown uses MemFree, not delete.
        for (int i = 0; i < 3; ++i) made_.push_back(static_cast<Viewport*>(MemAllocZeroed(sizeof(Viewport))));
        made_[0]->chainNext = made_[1];
        made_[1]->chainNext = made_[2];
        made_[0]->viewKind = 0;
        made_[1]->viewKind = 2;
        made_[2]->viewKind = 1;
        ActiveChainHead = made_[0];
        CurrentViewport = made_[1];
    }

    Viewport* savedCurrent_ = nullptr;
    Viewport* savedChain_ = nullptr;
    ObjectEntityDrawServices savedServices_;
    ApiImplMaker savedMaker_ = nullptr;
    ApiObject* object_ = nullptr;
    ApiObject* savedObject_ = nullptr;
    std::vector<Viewport*> made_;
};

TEST_F(ObjectEntityDrawTest, EachViewportIsDrawnAloneWithItsFillTypeAndTheHeadIsCurrentAfter) {
    ThreeViewports();
    ASSERT_NE(nullptr, EntityImplOf(ObjectImpl(object_)));
    EXPECT_EQ(0, CurrentObjectEntityDraw());
    EXPECT_EQ(1, g_worldDraws);
    ASSERT_EQ(3u, g_visits.size());
    // View kinds 0 and 1 draw outlines and kind 2 fills areas, so the chain's kinds 0, 2, 1 give
    // this order.
    const int fills[] = {kGraphicsFillOutlines, kGraphicsFillAreas, kGraphicsFillOutlines};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(made_[i], g_visits[i].current) << i;
        // Each viewport is current, head and last at once: during its draw it is the whole chain.
        EXPECT_EQ(made_[i], g_visits[i].head) << i;
        EXPECT_EQ(nullptr, g_visits[i].next) << i;
        EXPECT_EQ(fills[i], g_visits[i].fill) << i;
    }
    // The second viewport was current before the call. The walk leaves the head current and does
    // not go back to it, while the links are as before.
    EXPECT_EQ(made_[0], CurrentViewport);
    EXPECT_EQ(made_[0], ActiveChainHead);
    EXPECT_EQ(made_[1], made_[0]->chainNext);
    EXPECT_EQ(made_[2], made_[1]->chainNext);
    // The world pass took the current viewport's kind (2: areas filled).
    EXPECT_EQ(kGraphicsFillAreas, TheGraphicsContext->Attributes()->FillType());
}

TEST_F(ObjectEntityDrawTest, ACompleteWorldDrawNeverReachesThePerViewportContext) {
    ThreeViewports();
    g_worldAnswer = 1;
    EXPECT_EQ(0, CurrentObjectEntityDraw());
    EXPECT_EQ(1, g_worldDraws);
    EXPECT_TRUE(g_visits.empty());
    EXPECT_EQ(made_[1], CurrentViewport);  // no viewport walk
}

TEST_F(ObjectEntityDrawTest, NothingIsDrawnWithoutAnObjectOrWithoutTheRoad) {
    ThreeViewports();
    // Two ways to draw nothing: first no current object, then an object with empty services. The
    // single check of g_worldDraws covers both calls.
    EntityRecord().CurrentObject = nullptr;
    EXPECT_EQ(0, CurrentObjectEntityDraw());
    EntityRecord().CurrentObject = object_;
    ObjectEntityDrawServicesSet(ObjectEntityDrawServices{});
    EXPECT_EQ(0, CurrentObjectEntityDraw());
    EXPECT_EQ(0, g_worldDraws);
    // With the services emptied the same call that counts a removal in the next test leaves the
    // count alone.
    const std::int32_t removed = TheViewGraphicsContext->RemovedCount();
    ViewContextSetViewport(made_[0]);  // goes nowhere
    EXPECT_EQ(removed, TheViewGraphicsContext->RemovedCount());
}

TEST_F(ObjectEntityDrawTest, ADeletedViewportReachesThePerViewportContext) {
    ThreeViewports();
    const std::int32_t before = TheViewGraphicsContext->RemovedCount();
    // The viewport is added to the context first; the call after it then raises the removed count
    // by exactly one.
    ViewContextViewportAdded(made_[2]);
    ViewContextSetViewport(made_[2]);
    EXPECT_EQ(before + 1, TheViewGraphicsContext->RemovedCount());
}

}  // namespace
}  // namespace drafter
