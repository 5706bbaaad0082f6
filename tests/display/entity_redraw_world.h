// The entity-redraw world: a drawing with a polyline (two vertices) and two lines, two viewports with display
// lists, and helpers that write each entity's chunk into both lists (entity redraw and highlight tests).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/display_list.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/layer_colours.h"
#include "editing/viewport_sets.h"
#include "tests/editing/entity_walk_world.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace entity_redraw_world {

// A vector into every viewport of the active chain, as the drawing primitives send it.
inline void ChainVector(int x1, int y1, int x2, int y2) {
    Viewport* const saved = CurrentViewport;
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        CurrentViewport = v;
        DisplayListWriteVector(1, x1, y1, x2, y2);
    }
    CurrentViewport = saved;
}

// The driver line of a vector at x (y 10 to 20) in colour, highlight, mode and flags.
inline std::string Vec(int x, int colour, int highlight, int mode, int flags) {
    return "vector " + std::to_string(x) + " 10 " + std::to_string(x) + " 20 " + std::to_string(colour) +
           " " + std::to_string(highlight) + " " + std::to_string(mode) + " " + std::to_string(flags);
}

class EntityRedrawTest : public entity_walk_world::EntityWalkWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        polyline_ = Polyline({1, 2});
        line_ = Line(5);
        other_ = Line(6);
        list_ = std::make_unique<TestViewportList>();
        v1_ = TestViewportList::Add(1, 0);
        v2_ = TestViewportList::Add(2, 0);
        ASSERT_TRUE(v1_ && v2_);
        MultipleViewports = 1;
        for (Viewport* v : {v1_, v2_}) {
            v->pixelX0 = v->pixelY0 = 0;
            v->virtualScreenOn = 0;
            CurrentViewport = v;
            DisplayListStart();
        }
        CurrentViewport = v1_;
        ViewportsChainAll();
        ChainHold = 0;
    }
    void TearDown() override {
        for (Viewport* v : {v1_, v2_}) {
            if (!v) continue;
            CurrentViewport = v;
            DisplayListFileClose();
        }
        list_.reset();
        ViewportSetDiscardAll();
        LayerColourTableClear();
        ChainHold = 0;
        EntityWalkWorld::TearDown();
    }
    // One chunk per entity in both viewports: a vector at x (10 to 20) in colour 3, with sub-entity markers
    // before the vectors at the xs given in markers ({x, marker value}).
    static void Chunk(ObjectId id, const std::vector<int>& xs,
                      const std::vector<std::vector<int>>& markers = {}) {
        DisplayListWriteAttr(1, 0, 3, id);
        for (int x : xs) {
            for (const auto& m : markers)
                if (m[0] == x) DisplayListWriteAttr(kAttrSubEntity, 0, 0, static_cast<ObjectId>(m[1]));
            ChainVector(x, 10, x, 20);
        }
        DisplayListEntityBracket(1);
    }
    // The polyline's parts (header, two vertices, sequence end) at x 0 to 3, the lines at 5 and 6.
    void ChunksOfAll() {
        // The parts as the reader walks them: header, vertices, sequence end.
        std::vector<ObjectId> parts;
        EntityReaderPlace(polyline_);
        for (int i = 0; i < 4; ++i, EntityStepNext()) parts.push_back(AtReader());
        ASSERT_EQ(line_, AtReader()) << "the line follows the sequence end";
        for (std::size_t i = 0; i < parts.size(); ++i) Chunk(parts[i], {static_cast<int>(i)});
        Chunk(line_, {5});
        Chunk(other_, {6});
    }

    std::unique_ptr<TestViewportList> list_;
    Viewport* v1_ = nullptr;
    Viewport* v2_ = nullptr;
    ObjectId polyline_ = kNullObjectId;
    ObjectId line_ = kNullObjectId;
    ObjectId other_ = kNullObjectId;
};

}  // namespace entity_redraw_world
}  // namespace drafter
