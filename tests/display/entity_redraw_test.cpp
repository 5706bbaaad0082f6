// One-entity redraw, erase and highlight from the display lists: the parts of a complex entity, the modes
// against the driver calls, the viewports of a highlight set, cleared display indexes, the filtered
// highlight, name-path tracking, and lists built by the regeneration's entity pass.
#include "display/entity_redraw.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/display/segment_output.h"
#include "database/core/database_impl.h"
#include "database/tables/header_vars.h"
#include "display/display_list.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/regen.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/layer_colours.h"
#include "editing/pick_info.h"
#include "editing/viewport_sets.h"
#include "geometry/transform34.h"
#include "tests/editing/entity_walk_world.h"
#include "geometry/view_services.h"
#include "tests/support/console_capture.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

#include "tests/display/entity_redraw_world.h"

namespace drafter {
namespace entity_redraw_test {

using entity_redraw_world::ChainVector;
using entity_redraw_world::EntityRedrawTest;
using entity_redraw_world::Vec;

// A complex entity is drawn for its header and vertices, not its sequence end, in every viewport; the
// reader stays where it stood.
TEST_F(EntityRedrawTest, AComplexEntityIsHandledPartByPart) {
    ChunksOfAll();
    // The header's record says it has sub-entities (the polyline class is a complex owner); a line's does not.
    EntityAccessRecord record{};
    EntityOpenInto(polyline_, &record);
    EXPECT_EQ(kAccessKindSubEntities, record.flags & kAccessKindMask);
    EntityOpenInto(line_, &record);
    EXPECT_EQ(0, record.flags & kAccessKindMask);
    RecordingDriver driver;
    EntityReaderPlace(other_);
    const ReaderPosition before = EntityReaderPosition();
    EntityRedraw(polyline_);
    std::vector<std::string> want;
    for (int x : {0, 1, 2})
        for (int viewport = 0; viewport < 2; ++viewport) want.push_back(Vec(x, 3, 0, 1, 0));
    EXPECT_EQ(want, driver.CallsOf("vector"));
    const ReaderPosition after = EntityReaderPosition();
    EXPECT_EQ(before.id, after.id);
    EXPECT_EQ(before.tag, after.tag);
    driver.Clear();
    EntityRedraw(line_);
    EXPECT_EQ((std::vector<std::string>{Vec(5, 3, 0, 1, 0), Vec(5, 3, 0, 1, 0)}), driver.CallsOf("vector"))
        << "a simple entity is drawn once per viewport";
}

// Each mode sets its screen flags for the replay only, and ChainHold comes back.
TEST_F(EntityRedrawTest, ModesAgainstTheDriverCalls) {
    ChunksOfAll();
    RecordingDriver driver;
    struct Case {
        int mode;
        std::string call;
    };
    const Case cases[] = {
        {kEntityModeRedraw, Vec(5, 3, 0, 1, 0)},
        {kEntityModeErase, Vec(5, 0, 0, 0, 0)},
        {kEntityModeHighlight, Vec(5, 3, 1, 1, 0)},
        {kEntityModeUnhighlight, Vec(5, 3, 0, 1, kVectorUnhighlight)},
        {kEntityModeRedrawErase, Vec(5, 0, 0, 1, 0)},
        {0, Vec(5, 3, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        driver.Clear();
        ChainHold = 2;
        CurrentViewport = v2_;
        EXPECT_EQ(-1, EntityRedrawFromList(line_, c.mode)) << c.mode;
        EXPECT_EQ((std::vector<std::string>{c.call}), driver.CallsOf("vector")) << c.mode;
        EXPECT_EQ(0, RedrawFlag + EraseFlag + HighlightFlag + UnhighlightFlag) << c.mode;
        EXPECT_EQ(2, ChainHold) << c.mode;
    }
    ChainHold = 0;
    // The named operations.
    driver.Clear();
    EntityErase(line_);
    EXPECT_EQ((std::vector<std::string>(2, Vec(5, 0, 0, 0, 0))), driver.CallsOf("vector"));
    driver.Clear();
    EntityLoadById(line_);
    CurrentEntityErase();
    EXPECT_EQ((std::vector<std::string>(2, Vec(5, 0, 0, 0, 0))), driver.CallsOf("vector"));
}

// Highlighting draws in the viewports of the set only.
TEST_F(EntityRedrawTest, HighlightStaysInItsViewports) {
    ChunksOfAll();
    RecordingDriver driver;
    CurrentViewport = v2_;
    ViewportSetNode* node = EntityHighlight(line_);
    EXPECT_EQ(node, HighlightNode);
    EXPECT_EQ(1, PtrInCountedArray(node, v2_));
    EXPECT_EQ(0, PtrInCountedArray(node, v1_));
    EXPECT_EQ((std::vector<std::string>{Vec(5, 3, 1, 1, 0)}), driver.CallsOf("vector"));
    driver.Clear();
    EntityUnhighlight(line_, node);
    EXPECT_EQ((std::vector<std::string>{Vec(5, 3, 0, 1, kVectorUnhighlight)}), driver.CallsOf("vector"));
    struct Case {
        const char* name;
        std::vector<Viewport*> set;
        int fromList;
        std::size_t calls;
    };
    const Case cases[] = {
        {"from the list, the set without the current viewport", {v1_}, 1, 0},
        {"from the list, the set with it", {v1_, v2_}, 1, 1},
        {"not from the list: every viewport of the set", {v1_, v2_}, 0, 2},
        {"not from the list, the other viewport", {v1_}, 0, 1},
    };
    for (const Case& c : cases) {
        ViewportSetNode* set = nullptr;
        for (Viewport* v : c.set) set = ViewportSetWith(set, v);
        driver.Clear();
        EntityHighlightIn(line_, set, c.fromList);
        EXPECT_EQ(c.calls, driver.CallsOf("vector").size()) << c.name;
    }
    driver.Clear();
    EntityRehighlight(polyline_);
    EXPECT_EQ(3u, driver.CallsOf("vector").size()) << "the current viewport, three parts";
    driver.Clear();
    EntityLoadById(line_);
    node = CurrentEntityHighlight();
    CurrentEntityUnhighlight(node);
    EXPECT_EQ((std::vector<std::string>{Vec(5, 3, 1, 1, 0), Vec(5, 3, 0, 1, kVectorUnhighlight)}),
              driver.CallsOf("vector"));
    driver.Clear();
    EntityAccessRecord record{};
    EntityOpenInto(other_, &record);
    node = RecordHighlight(&record, other_);
    RecordUnhighlight(&record, other_, node);
    EXPECT_EQ((std::vector<std::string>{Vec(6, 3, 1, 1, 0), Vec(6, 3, 0, 1, kVectorUnhighlight)}),
              driver.CallsOf("vector"));
}

// Erasing with the index cleared leaves nothing to redraw, for every part.
TEST_F(EntityRedrawTest, ClearedIndexesDrawNothing) {
    ChunksOfAll();
    RecordingDriver driver;
    EntityEraseMarked(polyline_);
    EXPECT_EQ(6u, driver.CallsOf("vector").size()) << "erased first: three parts in two viewports";
    driver.Clear();
    EntityRedraw(polyline_);
    EXPECT_TRUE(driver.CallsOf("vector").empty());
    EntityDisplayIndexClear(line_);
    EntityRedraw(line_);
    EXPECT_TRUE(driver.CallsOf("vector").empty());
    EntityEraseLoaded(other_);
    EXPECT_EQ(2u, driver.CallsOf("vector").size());
    driver.Clear();
    EntityRedraw(other_);
    EXPECT_TRUE(driver.CallsOf("vector").empty());
}

// A full redraw leaves out the chunks of entities whose display index was cleared (erased, or about to be
// drawn anew), in every viewport and for every part of a complex entity; a word left from an earlier list
// retires nothing of the new one.
TEST_F(EntityRedrawTest, AFullRedrawLeavesOutTheChunksOfClearedEntities) {
    ChunksOfAll();
    RecordingDriver driver;
    const auto redrawnXs = [&driver, this](Viewport* v) {
        driver.Clear();
        CurrentViewport = v;
        RedrawCurrentViewport();
        std::vector<int> xs;
        for (const std::string& call : driver.CallsOf("vector")) xs.push_back(std::stoi(call.substr(7)));
        return xs;
    };
    for (Viewport* v : {v1_, v2_}) EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 5, 6}), redrawnXs(v));
    EntityEraseMarked(line_);
    EntityDisplayIndexClear(polyline_);
    for (Viewport* v : {v1_, v2_}) EXPECT_EQ((std::vector<int>{3, 6}), redrawnXs(v)) << "the sequence end stays";
    // Erasing without clearing the index keeps the chunk: the entity can be shown again from it.
    EntityErase(other_);
    EXPECT_EQ((std::vector<int>{3, 6}), redrawnXs(v1_));
    // The lists started again: the old words name positions of the new list and must not retire its chunks.
    for (Viewport* v : {v1_, v2_}) {
        CurrentViewport = v;
        DisplayListStart();
    }
    CurrentViewport = v1_;
    Chunk(other_, {7});
    Chunk(polyline_, {8});
    EntityDisplayIndexClear(line_);
    EntityEraseMarked(other_);
    EXPECT_EQ((std::vector<int>{8}), redrawnXs(v1_));
    EXPECT_EQ((std::vector<int>{8}), redrawnXs(v2_));
}

// The filtered highlight draws the items after the sub-entity markers in its range.
TEST_F(EntityRedrawTest, FilteredHighlightFollowsTheSubEntityMarkers) {
    Chunk(line_, {0, 1, 2, 3}, {{1, 1}, {2, 2}, {3, 7}});
    RecordingDriver driver;
    struct Case {
        int a, b;
        std::vector<int> xs;
    };
    const Case cases[] = {{0, 0, {0}}, {1, 1, {1}}, {1, 2, {1, 2}}, {2, 9, {2, 3}}, {8, 9, {}}};
    for (const Case& c : cases) {
        driver.Clear();
        ViewportSetNode* node = EntityHighlightAt(line_, c.a, c.b);
        std::vector<std::string> want;
        for (int x : c.xs) want.push_back(Vec(x, 3, 1, 1, 0));
        EXPECT_EQ(want, driver.CallsOf("vector")) << c.a << " " << c.b;
        driver.Clear();
        EntityUnhighlightAt(line_, node, c.a, c.b);
        EXPECT_EQ(c.xs.size(), driver.CallsOf("vector").size()) << c.a << " " << c.b;
    }
    EXPECT_EQ(7, LastMarkerValueGet());
    LastMarkerValueSet(0);
    EXPECT_EQ(0, LastMarkerValue);
}

// The entity pass regenerates model space into the chained viewports: a redraw of the whole list and of each
// entity gives what the pass drew, and the reader stays where it was.
TEST_F(EntityRedrawTest, TheEntityPassBuildsTheLists) {
    RecordingDriver driver;
    const SegmentDrawFn savedSegment = EntitySegmentDrawSet(&SegmentDraw3d);
    TransformSetIdentity(EntityMatrix());
    for (Viewport* v : {v1_, v2_}) {
        TransformSetIdentity(&v->viewMatrix());
        for (int i = 0; i < 4; ++i) v->limitWindow[i] = v->marginWindow[i] = i % 2 ? 100.0 : 0.0;
        v->virtualScaleX = v->virtualScaleY = 4.0;
        v->screenPerVirtualX = v->screenPerVirtualY = 1.0;
    }
    EntityReaderPlace(other_);
    const ReaderPosition before = EntityReaderPosition();
    const OutputVectorFn savedVector = OutputVector;
    ASSERT_EQ(1, RegenEntityPass(0, 0, 2));
    EXPECT_EQ(before.id, EntityReaderPosition().id);
    // Each line into both viewports, in turn.
    const std::vector<std::string> drawn = driver.CallsOf("vector");
    ASSERT_EQ(4u, drawn.size()) << "two lines in two viewports (the polyline draws nothing yet)";
    driver.Clear();
    CurrentViewport = v1_;
    RedrawCurrentViewport();
    CurrentViewport = v2_;
    RedrawCurrentViewport();
    EXPECT_EQ((std::vector<std::string>{drawn[0], drawn[2], drawn[1], drawn[3]}), driver.CallsOf("vector"));
    driver.Clear();
    CurrentViewport = v1_;
    EXPECT_EQ(-1, EntityRedrawFromList(other_, 0));
    ASSERT_EQ(1u, driver.CallsOf("vector").size());
    EXPECT_EQ(drawn[2], driver.CallsOf("vector")[0]) << "the second line's chunk, found through its word";
    EXPECT_EQ(savedVector, OutputVector) << "the callbacks are put back";
    EntitySegmentDrawSet(savedSegment);
}

int g_polls = 0;
int BreakOnFirstPoll() {
    return ++g_polls == 1 ? 1 : 0;
}

// A user break ends the pass at its first poll (after 100 entities): the pass answers 0, says so, and
// leaves the reader and the callbacks as they were.
TEST_F(EntityRedrawTest, AUserBreakCancelsThePass) {
    for (int i = 0; i < 120; ++i) Line(10 + i);
    EntityReaderPlace(line_);
    const ReaderPosition before = EntityReaderPosition();
    const OutputVectorFn savedVector = OutputVector;
    g_polls = 0;
    const BreakPollHook saved = SetCheckUserBreakHook(&BreakOnFirstPoll);
    ConsoleCapture console;
    EXPECT_EQ(0, RegenEntityPass(0, 0, 1));
    SetCheckUserBreakHook(saved);
    EXPECT_EQ(1, g_polls) << "one poll: after the hundredth entity";
    EXPECT_EQ("*Interrupted*\n", console.Text());
    EXPECT_EQ(before.id, EntityReaderPosition().id);
    EXPECT_EQ(savedVector, OutputVector);
    g_polls = 1;  // no more breaks
    SetCheckUserBreakHook(&BreakOnFirstPoll);
    EXPECT_EQ(1, RegenEntityPass(0, 0, 1));
    EXPECT_EQ(2, g_polls) << "123 entities: one poll";
    SetCheckUserBreakHook(saved);
    EXPECT_EQ(1, RegenEntityPass(0, 0, 0)) << "no space asked for: nothing to do";
}

std::vector<int> g_seams;  // 1 undo of the views, 2 settings into the entity, each with its number
void UndoSeam(ApiObject*, int number) {
    g_seams.push_back(10 + number);
}
void SettingsSeam(ApiObject*, int number) {
    g_seams.push_back(20 + number);
}

// Erasing the viewport entity of a shown viewport of the paper layout redraws that viewport and rebuilds the
// chain; the current viewport is kept, or its successor when it was the one.
TEST_F(EntityRedrawTest, ErasingAViewportEntityTakesItsViewportOffTheDisplay) {
    Chunk(line_, {5});
    RecordingDriver driver;
    ApiObject* entity = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&entity, line_, kOpenForRead, 0));
    HeaderVars* header = DatabaseImplOf(first_)->HeaderVariables();
    g_seams.clear();
    ViewportEraseSeamsSet(&UndoSeam, &SettingsSeam);
    struct Case {
        const char* name;
        int layout, number;
        Viewport* current;
        bool shown;
        Viewport* currentAfter;
    };
    const Case cases[] = {
        {"the model layout: nothing", 1, 2, v1_, false, v1_},
        {"no such viewport: nothing", 0, 7, v1_, false, v1_},
        {"another viewport stays current", 0, 2, v1_, true, v1_},
        {"the erased one was current: its successor", 0, 1, v1_, true, v2_},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, HeaderVarsSetInt(header, kHeaderPosLayoutMode, c.layout)) << c.name;
        driver.Clear();
        g_seams.clear();
        CurrentViewport = c.current;
        ActiveChainHead = c.current;
        c.current->chainNext = nullptr;
        ViewportEntityEraseDisplay(entity, c.number);
        EXPECT_EQ(c.shown ? 1u : 0u, driver.CallsOf("vector").size()) << c.name;
        EXPECT_EQ(c.shown ? (std::vector<int>{10 + c.number, 20 + c.number}) : std::vector<int>{}, g_seams)
            << c.name;
        EXPECT_EQ(c.currentAfter, CurrentViewport) << c.name;
        if (c.shown) {
            EXPECT_EQ(v1_, ActiveChainHead) << c.name << ": every viewport chained again";
        }
    }
    ViewportEraseSeamsSet(nullptr, nullptr);
    ASSERT_EQ(0, HeaderVarsSetInt(header, kHeaderPosLayoutMode, 1));
    EXPECT_EQ(kStatusOk, ObjectClose(entity));
}

// NamePathTrack takes the marker items the reader returns, with the entity the reader holds.
TEST(NamePathTrackTest, MarkerItemsAndTheReadersEntity) {
    TestViewportList list;
    Viewport* v = TestViewportList::Add(1, 0);
    ASSERT_NE(nullptr, v);
    NamePath path;
    NamePathInit(&path);
    struct Item {
        DisplayListItemRecord item;
        std::int32_t reference;
    };
    const Item items[] = {
        {{0, -3, 41, -3}, 41},  // a block: pushed with its entity
        {{5, 6, 7, 8}, 0},      // a vector: nothing
        {{0, -1, 3, 4}, 0},     // a polygon start: not a marker
        {{0, -14, 42, -14}, 42},
        {{0, -17, 9, -17}, 42},  // a sub-entity marker: nothing
    };
    for (const Item& i : items) {
        DisplayListItem = i.item;
        v->displayList.markerReference = i.reference;
        NamePathTrack(&path);
    }
    EXPECT_EQ(1, path.last);
    EXPECT_EQ(-3, NamePathWordAt(&path, 0));
    EXPECT_EQ(41u, NamePathEntityAt(&path, 0));
    EXPECT_EQ(-14, NamePathWordAt(&path, -1));
    EXPECT_EQ(42u, NamePathEntityAt(&path, -1));
    NamePathFree(&path);
}

}  // namespace entity_redraw_test
}  // namespace drafter
