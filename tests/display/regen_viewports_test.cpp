// The regeneration driver: display off, deferred, nothing listed, a whole regeneration and one broken off
// by the user after a number of items; the caller's reader position, chain heads and current viewport come
// back in every case.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/display/entity_index_query.h"
#include "commands/display/segment_output.h"
#include "commands/view/view_regen.h"
#include "database/entity/entity_access.h"
#include "display/display_list.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/polyline_walk.h"
#include "display/regen.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "tests/editing/entity_walk_world.h"
#include "tests/support/console_capture.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace regen_viewports_test {

// The fake break source: answers 1 at its breakAt-th call (0: never).
int g_breakAt = 0;
int g_breakCalls = 0;
int FakeBreak() {
    return ++g_breakCalls == g_breakAt ? 1 : 0;
}

// A drawing of lines in model space shown in two tiled viewports of different scales, the display-list
// writers installed as regeneration installs them.
class RegenDrawing : public entity_walk_world::EntityWalkWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        list_ = std::make_unique<TestViewportList>();
        v1_ = TestViewportList::Add(1, 0);
        v2_ = TestViewportList::Add(2, 0);
        ASSERT_TRUE(v1_ && v2_);
        TransformSetIdentity(EntityMatrix());
        TestViewportList::ScaledViews({v1_, v2_});
        CurrentViewport = v1_;
        ViewportsChainAll();
        savedSegment_ = EntitySegmentDrawSet(&SegmentDraw3d);
        savedQuery_ = EntityIndexQueryHooksSet({});
        EntityIndexQueryInstall();
        SetCheckUserBreakHook(&FakeBreak);
        g_breakAt = 0;
        g_breakCalls = 0;
        OutputCallbacksWriterInstall();
    }
    void TearDown() override {
        SetCheckUserBreakHook(nullptr);
        EntityIndexQueryHooksSet(savedQuery_);
        EntitySegmentDrawSet(savedSegment_);
        OutputVector = nullptr;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
        ChainHold = 0;
        RegenDeferral = 0;
        ScreenSettingsGet().displayOff = 0;
        list_.reset();
        LayerColourTableClear();
        EntityWalkWorld::TearDown();
    }
    // Lines at x = 1 .. count, from (x, 0) to (x, 1).
    void Lines(int count) {
        for (int x = 1; x <= count; ++x) Line(x);
    }
    // What the caller's state looks like (to compare before and after).
    static std::vector<std::uintptr_t> CallerState() {
        const ReaderPosition position = EntityReaderPosition();
        return {reinterpret_cast<std::uintptr_t>(CurrentViewport),
                reinterpret_cast<std::uintptr_t>(ActiveChainHead),
                reinterpret_cast<std::uintptr_t>(SecondaryChainHead),
                reinterpret_cast<std::uintptr_t>(ActiveChainHead ? ActiveChainHead->chainNext : nullptr),
                position.id,
                static_cast<std::uintptr_t>(position.tag)};
    }
    std::unique_ptr<TestViewportList> list_;
    Viewport* v1_ = nullptr;
    Viewport* v2_ = nullptr;
    SegmentDrawFn savedSegment_ = nullptr;
    EntityIndexQueryHooks savedQuery_;
};

TEST_F(RegenDrawing, OffDeferredAndEmptyDoNothing) {
    Lines(3);
    RecordingDriver driver;
    MultipleViewports = 1;  // borders would be drawn by a regeneration with no in-progress list
    const std::uint32_t ends[2] = {v1_->displayList.listEnd, v2_->displayList.listEnd};
    struct Case {
        const char* name;
        int displayOff, deferral;
        bool lists;
        int want, wantDeferral;
    };
    const Case cases[] = {
        {"display off", 1, 0, true, 1, 0},
        {"deferred", 0, kRegenDeferred, true, 0, kRegenDeferred | kRegenDeferredAsked},
        {"three empty lists", 0, 0, false, 1, 0},
    };
    for (const Case& c : cases) {
        ScreenSettingsGet().displayOff = c.displayOff;
        RegenDeferral = static_cast<std::int16_t>(c.deferral);
        v1_->chainNext = nullptr;
        EXPECT_EQ(c.want, RegenViewports(nullptr, c.lists ? v1_ : nullptr, nullptr)) << c.name;
        EXPECT_EQ(c.wantDeferral, RegenDeferral) << c.name;
        EXPECT_TRUE(driver.Calls().empty()) << c.name << ": nothing drawn, no border";
        EXPECT_EQ(ends[0], v1_->displayList.listEnd) << c.name;
        EXPECT_EQ(ends[1], v2_->displayList.listEnd) << c.name;
    }
    MultipleViewports = 0;
}

// Every viewport rebuilt: each line is drawn once into each viewport, and a break after n items leaves the
// lists as far as they were drawn. Each line draws one item in each of the two viewports and the countdown
// is capped at 15 items per entity, so the break is asked after every 8 lines; the first ask comes before
// the drawing phase.
TEST_F(RegenDrawing, RegenerationAndAUserBreak) {
    constexpr int kLines = 40;
    Lines(kLines);
    struct Case {
        int breakAt;
        int wantResult, wantLines;
    };
    const Case cases[] = {{0, 1, kLines}, {1, 0, 0}, {2, 0, 8}, {3, 0, 16}};
    for (const Case& c : cases) {
        RecordingDriver driver;
        ConsoleCapture console;
        g_breakAt = c.breakAt;
        g_breakCalls = 0;
        EntityReaderRewind();
        ASSERT_EQ(0, EntityReadNext());
        CurrentViewport = v2_;
        ViewportsChainAll();
        const std::vector<std::uintptr_t> before = CallerState();
        RegenAllViewports();
        EXPECT_EQ(before, CallerState()) << c.breakAt << ": the caller's reader, heads and viewport";
        EXPECT_EQ(2u * c.wantLines, driver.CallsOf("vector").size()) << c.breakAt;
        EXPECT_EQ(c.wantResult ? std::string() : "*Interrupted*\n", console.Text()) << c.breakAt;
        EXPECT_EQ(c.breakAt >= 2 ? 1 : 0, v1_->viewChanged) << c.breakAt << ": set while drawing";
        // The lists hold what was drawn: the first line's chunk in the first viewport (scale 2).
        if (c.wantLines == 0) continue;
        CurrentViewport = v1_;
        EntityReaderRewind();
        ASSERT_EQ(0, EntityReadNext());
        DisplayListReplay(nullptr, CurrentEntityId());
        ASSERT_EQ(0, DisplayListRead());
        EXPECT_EQ((std::vector<int>{2, 0, 2, 2}), (std::vector<int>{DisplayListItem.w0, DisplayListItem.w1,
                                                                    DisplayListItem.w2, DisplayListItem.w3}));
        EXPECT_EQ(-1, DisplayListRead());
    }
}

// Every driver pass closes the entities it read: afterwards none is open, the last one drawn can be erased
// and unerased at once, and the caller's current entity (still open for read, once) and record come back.
TEST_F(RegenDrawing, EveryPassLeavesNoEntityOpen) {
    std::vector<ObjectId> lines;
    for (int x = 1; x <= 3; ++x) lines.push_back(Line(x));
    const ObjectId polyline = Polyline({4, 5});
    const ObjectId last = Line(6);
    std::vector<ObjectId> all = lines;
    all.push_back(polyline);
    for (ObjectId vertex : ListIds(polyline)) all.push_back(vertex);
    all.push_back(last);
    IgnoreResult(CurrentObjectRelease());
    struct Case {
        const char* name;
        void (*pass)(ObjectId last);
    };
    const Case cases[] = {
        {"every viewport", [](ObjectId) { RegenAllViewports(); }},
        {"the current viewport", [](ObjectId) { RegenCurrentViewportRebuild(); }},
        {"the marked viewports", [](ObjectId) { RegenMarkedViewports(); }},
        {"every viewport recomputed", [](ObjectId) { ViewportsRecomputeAll(); }},
        {"one entity with its parts", [](ObjectId id) { EntityDrawWithParts(id); }},
    };
    const auto IsOpen = [](ObjectId id) {
        ApiObject* object = HandleNodeObject(HandleNodeResolve(ObjectIdToNode(id)));
        return object && DbObjectIsOpen(object);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDriver driver;
        ConsoleCapture console;
        CurrentViewport = v1_;
        ViewportsChainAll();
        // Without a current entity.
        c.pass(last);
        EXPECT_EQ(nullptr, EntityRecord().CurrentObject);
        for (ObjectId id : all) EXPECT_FALSE(IsOpen(id)) << id;
        EXPECT_EQ(1, EntityEraseToggle(last));
        EXPECT_EQ(1, EntityEraseToggle(last));

        // With the first line current: it stays current, open once for read, with its record.
        ASSERT_EQ(0, EntityLoadById(lines[0]));
        ApiObject* const current = EntityRecord().CurrentObject;
        c.pass(last);
        EXPECT_EQ(current, EntityRecord().CurrentObject);
        EXPECT_EQ(lines[0], CurrentEntityId());
        EXPECT_EQ(1.0, EntityRecord().P1.x);
        EXPECT_EQ(kTypeCodeLine, EntityRecord().TypeCode);
        EXPECT_EQ(1, ObjectImpl(current)->OpenMode());
        for (std::size_t i = 1; i < all.size(); ++i) EXPECT_FALSE(IsOpen(all[i])) << all[i];
        EXPECT_EQ(1, EntityEraseToggle(last));
        EXPECT_EQ(1, EntityEraseToggle(last));
        IgnoreResult(CurrentObjectRelease());
        EXPECT_FALSE(IsOpen(lines[0]));
    }
}

// Only the current viewport rebuilt: the other viewport's list is left as it was.
TEST_F(RegenDrawing, TheCurrentViewportAlone) {
    Lines(2);
    RegenAllViewports();
    const std::uint32_t end2 = v2_->displayList.listEnd;
    RecordingDriver driver;
    CurrentViewport = v1_;
    RegenCurrentViewportRebuild();
    EXPECT_EQ(2u, driver.CallsOf("vector").size()) << "two lines in one viewport";
    EXPECT_EQ(end2, v2_->displayList.listEnd);
    EXPECT_EQ(v1_, CurrentViewport);
    // The redraw counter step.
    const std::vector<std::pair<int, int>> steps{{0, 90},  {1, 1},   {2, 2},   {3, 2},
                                                 {53, 52}, {54, 53}, {200, 53}};
    for (const auto& [from, to] : steps)
        EXPECT_EQ(to, RegenCounterStep(static_cast<std::int16_t>(from))) << from;
}

// The items of the entity's chunk in the current viewport: a vector as its four words, a marker as its name.
std::vector<std::vector<int>> ChunkItems(ObjectId id) {
    std::vector<std::vector<int>> items;
    DisplayListReplay(nullptr, id);
    while (DisplayListRead() == 0) {
        const DisplayListItemRecord& i = DisplayListItem;
        if (i.w1 < 0)
            items.push_back({i.w1});
        else
            items.push_back({i.w0, i.w1, i.w2, i.w3});
    }
    return items;
}

// Lines and nested block references (a reference inside a block, and an array of 2 x 2 instances)
// regenerated viewport by viewport: each viewport's redraw from its list gives the driver the calls the
// regeneration gave; the chunks hold the structure markers of the nesting.
TEST_F(RegenDrawing, NestedBlockReferencesRedrawTheSame) {
    const auto BlockLine = [](double x0, double y0, double x1, double y1) {
        LegacyEntityRecord& r = Fresh(kTypeCodeLine);
        r.P1 = Point3(x0, y0, 0);
        r.P2 = Point3(x1, y1, 0);
    };
    // A reference to the block at (x, y) with the scale and an array of columns x rows.
    const auto BlockRef = [](ObjectId block, double x, double y, double scale, int columns = 0, int rows = 0,
                             double spacing = 0) {
        LegacyEntityRecord& r = Fresh(kTypeCodeBlockRef);
        r.BlockIndex = static_cast<std::int16_t>(IndexFromObjectId(block, kLegacyKindBlock));
        r.P1 = Point3(x, y, 0);
        r.Scale[0] = r.Scale[1] = r.Scale[2] = scale;
        r.Normal[2] = 1;
        r.Columns = static_cast<std::int16_t>(columns);
        r.Rows = static_cast<std::int16_t>(rows);
        r.SpanWidth = r.SpanHeight = spacing;
    };
    const ObjectId inner = OpenBlock("INNER");
    Fresh(kTypeCodeBlockBegin);
    ASSERT_EQ(0, EntityAppendToBlock());
    BlockLine(0, 0, 1, 0);
    ASSERT_EQ(0, EntityAppendToBlock());
    BlockLine(0, 0, 0, 1);
    ASSERT_EQ(0, EntityAppendToBlock());
    Fresh(kTypeCodeBlockEnd);
    ASSERT_EQ(0, EntityAppendToBlock());
    const ObjectId outer = OpenBlock("OUTER");
    Fresh(kTypeCodeBlockBegin);
    ASSERT_EQ(0, EntityAppendToBlock());
    BlockLine(0, 0, 2, 2);
    ASSERT_EQ(0, EntityAppendToBlock());
    BlockRef(inner, 3, 0, 2);
    ASSERT_EQ(0, EntityAppendToBlock());
    Fresh(kTypeCodeBlockEnd);
    ASSERT_EQ(0, EntityAppendToBlock());
    const ObjectId line = Line(1);
    BlockRef(outer, 10, 10, 1);
    ASSERT_EQ(0, EntityAppendToSpace());
    const ObjectId outerRef = AtReader();
    BlockRef(inner, 20, 0, 1, 2, 2, 5);
    ASSERT_EQ(0, EntityAppendToSpace());
    const ObjectId arrayRef = AtReader();
    IgnoreResult(CurrentObjectRelease());

    // The first viewport (2 virtual pixels a unit), regenerated alone.
    RecordingDriver driver;
    CurrentViewport = v1_;
    RegenCurrentViewportRebuild();
    std::vector<std::string> regenerated;
    for (const std::string& call : driver.CallsOf("vector"))
        regenerated.push_back(call.substr(0, call.rfind(" 7 ")));
    const std::vector<std::string> want{
        "vector 2 0 2 2",                            // the line
        "vector 20 20 24 24",                        // OUTER's line
        "vector 26 20 30 20", "vector 26 20 26 24",  // INNER in OUTER, scale 2
        "vector 40 0 42 0",   "vector 40 0 40 2",    // the array, column 0 row 0
        "vector 50 0 52 0",   "vector 50 0 50 2",    // column 1
        "vector 40 10 42 10", "vector 40 10 40 12",  // row 1
        "vector 50 10 52 10", "vector 50 10 50 12"};
    EXPECT_EQ(want, regenerated);
    EXPECT_EQ(0, EntityDrawState.nestingDepth);
    EXPECT_EQ(nullptr, EntityDrawState.blockContext);
    EXPECT_EQ(0, EntityMatrixDepth());

    for (Viewport* v : {v1_, v2_}) {
        driver.Clear();
        CurrentViewport = v;
        RegenCurrentViewportRebuild();
        const std::vector<std::string> direct = driver.CallsOf("vector");
        ASSERT_EQ(12u, direct.size());
        driver.Clear();
        CurrentViewport = v;
        ChainHold = 0;  // a redraw of the lists, as the entity redraw makes it
        for (const ObjectId id : {line, outerRef, arrayRef}) {
            DisplayListReplay(nullptr, id);
            while (DisplayListRead() == 0) DisplayListApplyAttrs();
        }
        EXPECT_EQ(direct, driver.CallsOf("vector")) << v->number;
    }
    // OUTER's chunk: its start, the nested line, the nested reference (started and closed), INNER's lines,
    // INNER's end (nested deeper) and OUTER's end. The array's chunk: an array mark after each instance
    // but the last.
    CurrentViewport = v1_;
    const std::vector<std::vector<int>> outerItems{
        {-3},  {-4}, {20, 20, 24, 24}, {-3}, {-10}, {-4}, {26, 20, 30, 20}, {-4}, {26, 20, 26, 24},
        {-10}, {-11}};
    EXPECT_EQ(outerItems, ChunkItems(outerRef));
    int arrayMarks = 0, ends = 0, vectors = 0;
    for (const auto& item : ChunkItems(arrayRef)) {
        arrayMarks += item == std::vector<int>{-12};
        ends += item == std::vector<int>{-11};
        vectors += item.size() == 4;
    }
    EXPECT_EQ(3, arrayMarks);
    EXPECT_EQ(1, ends);
    EXPECT_EQ(8, vectors);
}

// A block that holds a reference to itself (as a damaged drawing can) is drawn once: the reference inside
// draws nothing instead of nesting without end.
TEST_F(RegenDrawing, ABlockReferringToItselfIsDrawnOnce) {
    const ObjectId self = OpenBlock("SELF");
    Fresh(kTypeCodeBlockBegin);
    ASSERT_EQ(0, EntityAppendToBlock());
    LegacyEntityRecord& line = Fresh(kTypeCodeLine);
    line.P2 = Point3(1, 0, 0);
    ASSERT_EQ(0, EntityAppendToBlock());
    const auto index = static_cast<std::int16_t>(IndexFromObjectId(self, kLegacyKindBlock));
    LegacyEntityRecord& inner = Fresh(kTypeCodeBlockRef);
    inner.BlockIndex = index;
    inner.Scale[0] = inner.Scale[1] = inner.Scale[2] = 1;
    inner.Normal[2] = 1;
    ASSERT_EQ(0, EntityAppendToBlock());
    Fresh(kTypeCodeBlockEnd);
    ASSERT_EQ(0, EntityAppendToBlock());
    LegacyEntityRecord& r = Fresh(kTypeCodeBlockRef);
    r.BlockIndex = index;
    r.P1 = Point3(5, 5, 0);
    r.Scale[0] = r.Scale[1] = r.Scale[2] = 1;
    r.Normal[2] = 1;
    ASSERT_EQ(0, EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());
    RecordingDriver driver;
    CurrentViewport = v1_;
    RegenCurrentViewportRebuild();
    EXPECT_EQ((std::vector<std::string>{"vector 10 10 12 10 7 0 0 0"}), driver.CallsOf("vector"));
    EXPECT_EQ(0, EntityDrawState.nestingDepth);
    EXPECT_EQ(0, EntityMatrixDepth());
}

// Each entity a regeneration draws (a line, a polyline and its vertices, another line) has its access
// record opened at its start and stored back at its end: the access data each holds stays its own, and its
// kind is the one a fresh open reads, in every viewport.
TEST_F(RegenDrawing, EveryEntityKeepsItsOwnAccessRecord) {
    std::vector<ObjectId> ids{Line(1)};
    const ObjectId polyline = Polyline({2, 3, 4});
    ids.push_back(polyline);
    for (ObjectId id : ListIds(polyline)) ids.push_back(id);
    ids.push_back(Line(6));
    IgnoreResult(CurrentObjectRelease());
    // Distinct access data in every entity that has room for it.
    std::vector<EntityAccessRecord> before;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EntityAccessRecord r{};
        ASSERT_EQ(0, EntityAccessFill(ids[i], &r, nullptr, 0));
        r.idWords[0] = static_cast<std::uint32_t>(0x100 * (i + 1));
        r.idWords[1] = static_cast<std::uint32_t>(0x10000 * (i + 1));
        for (std::size_t k = 0; k < sizeof r.data; ++k) r.data[k] = static_cast<std::uint8_t>(i * 31 + k);
        IgnoreResult(EntityAccessStore(ids[i], &r));
        ASSERT_EQ(0, EntityAccessFill(ids[i], &r, nullptr, 0));
        before.push_back(r);
    }
    for (Viewport* v : {v1_, v2_}) {
        CurrentViewport = v;
        RegenCurrentViewportRebuild();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EntityAccessRecord after{};
            ASSERT_EQ(0, EntityAccessFill(ids[i], &after, nullptr, 0));
            EXPECT_EQ(before[i].flags & kAccessKindMask, after.flags & kAccessKindMask) << i;
            EXPECT_EQ(before[i].idWords[0], after.idWords[0]) << i;
            EXPECT_EQ(before[i].idWords[1], after.idWords[1]) << i;
            EXPECT_EQ(0, std::memcmp(before[i].data, after.data, sizeof after.data)) << i;
        }
        EXPECT_EQ(0, DisplayEntityOpen);
        // The lines' chunks replay their vectors (this world installs no polyline primitive).
        CurrentViewport = v;
        int vectors = 0;
        for (ObjectId id : ids) {
            DisplayListReplay(nullptr, id);
            while (DisplayListRead() == 0)
                if (DisplayListItem.w1 >= 0) ++vectors;
        }
        EXPECT_EQ(2, vectors);
    }
}

}  // namespace regen_viewports_test
}  // namespace drafter

namespace drafter {
namespace regen_viewports_test {

// The layer filter in the entity pass: with layer 0 frozen in the second viewport (paper layout) the lines
// reach the first viewport's list only; frozen everywhere they reach none; without the filter both.
TEST_F(RegenDrawing, TheLayerFilterLeavesOutViewportsOfFrozenLayers) {
    constexpr int kLines = 5;
    Lines(kLines);
    CurrentViewport = v2_;
    ASSERT_EQ(0, ViewportLayerBitSet(0));
    struct Case {
        const char* name;
        bool filter;
        int tiled;
        int layerColour;
        std::size_t vectors;
    };
    const Case cases[] = {
        {"no filter", false, 0, 7, 2 * kLines},
        {"frozen in the second viewport", true, 0, 7, kLines},
        {"model layout keeps the viewport bits out", true, 1, 7, 2 * kLines},
        {"frozen everywhere", true, 1, kLayerFrozenWord, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RegenLayerFn saved = RegenLayerCallbackSet(c.filter ? &RegenViewportsForLayer : nullptr);
        TiledLayout = static_cast<std::int16_t>(c.tiled);
        LayerColourSet(0, c.layerColour);
        RecordingDriver driver;
        ConsoleCapture console;
        CurrentViewport = v1_;
        ViewportsChainAll();
        const std::vector<std::uintptr_t> before = CallerState();
        RegenAllViewports();
        EXPECT_EQ(before, CallerState());
        EXPECT_EQ(c.vectors, driver.CallsOf("vector").size());
        RegenLayerCallbackSet(saved);
    }
    TiledLayout = 1;
}

}  // namespace regen_viewports_test
}  // namespace drafter

namespace drafter {
namespace regen_viewports_test {

// New entities drawn from their list: each into every chained viewport, an id that does not load passed
// over; the reader stays where it was. (Complex entities come with their parts: EntityDrawWithParts.)
TEST_F(RegenDrawing, NewEntitiesAreDrawnFromTheirList) {
    const ObjectId first = Line(1);
    Line(3);
    const ObjectId last = Line(5);
    IgnoreResult(CurrentObjectRelease());
    NewEntityNode nodes[3] = {{&nodes[1], first}, {&nodes[2], kNullObjectId}, {nullptr, last}};
    RecordingDriver driver;
    CurrentViewport = v1_;
    ViewportsChainAll();
    EntityReaderRewind();
    ASSERT_EQ(0, EntityReadNext());
    const ReaderPosition before = EntityReaderPosition();
    EntityListDrawNew(nodes);
    // The first and the last line in each viewport (scales 2 and 4); the line between is not on the list.
    EXPECT_EQ((std::vector<std::string>{"vector 2 0 2 2 7 0 0 0", "vector 4 0 4 4 7 0 0 0",
                                        "vector 10 0 10 2 7 0 0 0", "vector 20 0 20 4 7 0 0 0"}),
              driver.CallsOf("vector"));
    const ReaderPosition after = EntityReaderPosition();
    EXPECT_EQ(before.id, after.id);
    EXPECT_EQ(before.tag, after.tag);
    EntityListDrawNew(nullptr);
    EXPECT_EQ(4u, driver.CallsOf("vector").size());
}

}  // namespace regen_viewports_test
}  // namespace drafter
