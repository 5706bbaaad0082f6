// The plot loop on drawings made through the current-entity record, with no viewport of the display (the
// loop makes its own): the entity count with arrayed and nested block references, the begin that prepares
// nothing, the poll answered -1, the clean-up, and what reaches the plotter's output routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/plot/plot_loop.h"
#include "commands/display/segment_output.h"
#include "database/entity/entity_complex.h"
#include "devices/plot_image.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/viewport.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "tests/editing/entity_walk_world.h"
#include "tests/support/console_capture.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace plot_loop_test {

// The output routine of the tests: every call recorded; the poll answers g_pollAnswer.
struct Call {
    int kind, x1, y1, x2, y2;
};
std::vector<Call> g_calls;
int g_pollAnswer = 0;
int Record(int kind, int x1, int y1, int x2, int y2) {
    g_calls.push_back({kind, x1, y1, x2, y2});
    return kind == 0 ? g_pollAnswer : 0;
}
int NoBreak() {
    return 0;
}
int Count(int kind) {
    int n = 0;
    for (const Call& c : g_calls) n += c.kind == kind ? 1 : 0;
    return n;
}

class PlotLoopTest : public entity_walk_world::EntityWalkWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        list_ = std::make_unique<TestViewportList>();
        savedSegment_ = EntitySegmentDrawSet(&SegmentDraw3d);
        savedBreak_ = PlotBreakTestSet(&NoBreak);
        g_calls.clear();
        g_pollAnswer = 0;
        PlotSetup setup{4.0, 3.0, 0, 0, 1.0, 1.0, {0, 0, 12, 9}};
        PlotSetupUse(setup);
    }
    void TearDown() override {
        PlotOutputClose();
        PlotBreakTestSet(savedBreak_);
        EntitySegmentDrawSet(savedSegment_);
        OutputVector = nullptr;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
        list_.reset();
        LayerColourTableClear();
        EntityWalkWorld::TearDown();
    }
    // A line from (x0, y0) to (x1, y1) in model space.
    void Segment(double x0, double y0, double x1, double y1, int layer = 0) {
        LegacyEntityRecord& r = Fresh(kTypeCodeLine);
        r.P1 = Point3(x0, y0, 0);
        r.P2 = Point3(x1, y1, 0);
        r.LayerIndex = static_cast<std::int16_t>(layer);
        ASSERT_EQ(0, EntityAppendToSpace());
    }
    // A block reference record of block at (x, y) with an array.
    static void BlockRef(ObjectId block, double x, double y, int columns, int rows) {
        LegacyEntityRecord& r = Fresh(kTypeCodeBlockRef);
        r.BlockIndex = static_cast<std::int16_t>(IndexFromObjectId(block, kLegacyKindBlock));
        r.P1 = Point3(x, y, 0);
        r.Scale[0] = r.Scale[1] = r.Scale[2] = 1.0;
        r.Columns = static_cast<std::int16_t>(columns);
        r.Rows = static_cast<std::int16_t>(rows);
        r.SpanWidth = 5.0;
        r.SpanHeight = 5.0;
    }
    void PollCase(int pollAnswer, bool stopped) {
        // Lines far outside the plotted window draw nothing: the steps run ahead of the items.
        for (int i = 0; i < 10; ++i) Segment(1000 + i, 0, 1000 + i, 1);
        Segment(0, 0, 9, 9);
        g_pollAnswer = pollAnswer;
        const OutputVectorFn vector = OutputVector;
        ASSERT_EQ(1, PlotOutputBeginFor(&Record, 0, nullptr, 0));
        ConsoleCapture capture;
        PlotOutputRun('W', nullptr, 0);
        EXPECT_EQ(stopped ? 1 : 0, PlotLoopStateGet().stopped);
        EXPECT_EQ(1, Count(0));
        EXPECT_EQ(stopped ? 0 : 1, Count(1));
        EXPECT_EQ(1, Count(kPlotOutputFinish)) << "the finishing call runs however the plot ended";
        EXPECT_EQ(vector, OutputVector);
        EXPECT_EQ(nullptr, CurrentViewport) << "the plot's own viewport is gone";
        EXPECT_EQ(stopped, capture.Text().find("stopped") != std::string::npos) << capture.Text();
    }
    std::unique_ptr<TestViewportList> list_;
    SegmentDrawFn savedSegment_ = nullptr;
    PlotBreakFn savedBreak_ = nullptr;
};

TEST_F(PlotLoopTest, TheCountTakesBlockContentsOncePerArrayInstance) {
    struct Case {
        const char* name;
        int columns, rows;  // of the top reference
        bool nested;        // the top reference's block holds a 2 x 1 reference of the inner block
        long count;
        int lines;  // lines output by a run
    };
    // The inner block holds 2 lines and its end marker; the outer one a line, the inner reference and its
    // end marker. A reference counts itself once, its block's entities once per instance.
    const Case cases[] = {
        {"3 x 2 array", 3, 2, false, 1 + 1 + 6 * 3, 1 + 6 * 2},
        {"one reference", 0, 0, false, 1 + 1 + 3, 1 + 2},
        {"nested, 3 x 1 of 2 x 1", 3, 1, true, 1 + 1 + 3 * (1 + 1 + 2 * 3 + 1), 1 + 3 * (1 + 2 * 2)},
    };
    // The cases share one drawing: each adds its entities, and its count and lines are what they add.
    long countBefore = 0;
    int linesBefore = 0;
    int index = 0;
    for (const Case& c : cases) {
        Segment(0, 0, 1, 0);
        ++index;
        const ObjectId inner = OpenBlock(("IN" + std::to_string(index)).c_str());
        ASSERT_EQ(0, DefineBlock({1, 2}));
        ObjectId top = inner;
        if (c.nested) {
            top = OpenBlock(("OUT" + std::to_string(index)).c_str());
            Fresh(kTypeCodeBlockBegin);
            ASSERT_EQ(0, EntityAppendToBlock());
            LegacyEntityRecord& line = Fresh(kTypeCodeLine);
            line.P1 = Point3(0, 0, 0);
            line.P2 = Point3(0, 1, 0);
            ASSERT_EQ(0, EntityAppendToBlock());
            BlockRef(inner, 0, 0, 2, 1);
            ASSERT_EQ(0, EntityAppendToBlock());
            Fresh(kTypeCodeBlockEnd);
            ASSERT_EQ(0, EntityAppendToBlock());
        }
        BlockRef(top, 10, 10, c.columns, c.rows);
        ASSERT_EQ(0, EntityAppendToSpace());
        g_calls.clear();
        ASSERT_EQ(1, PlotOutputBeginFor(&Record, 0, nullptr, 0)) << c.name;
        EXPECT_EQ(c.count, PlotLoopStateGet().entityCount - countBefore) << c.name;
        countBefore = PlotLoopStateGet().entityCount;
        ConsoleCapture capture;
        PlotOutputRun('W', nullptr, 0);
        EXPECT_EQ(0, PlotLoopStateGet().stopped) << c.name << capture.Text();
        EXPECT_EQ(c.lines, Count(1) - linesBefore) << c.name;
        linesBefore = Count(1);
        EXPECT_EQ(1, Count(kPlotOutputFinish)) << c.name;
    }
}

TEST_F(PlotLoopTest, ABeginOfKindFiveLeavesOnlyTheFallback) {
    Segment(0, 0, 1, 1);
    const int before = PlotLoopStateGet().fallbackRuns;
    ASSERT_EQ(1, PlotOutputBeginFor(&Record, 0, nullptr, kPlotBeginFallback));
    EXPECT_EQ(0, PlotLoopStateGet().ready);
    PlotOutputRun('E', nullptr, 0);
    EXPECT_EQ(before + 1, PlotLoopStateGet().fallbackRuns);
    EXPECT_TRUE(g_calls.empty());
    // A begin after a completed run is ready again, and its run clears the mark.
    ASSERT_EQ(1, PlotOutputBeginFor(&Record, 0, nullptr, 0));
    EXPECT_EQ(1, PlotLoopStateGet().ready);
    ConsoleCapture capture;
    PlotOutputRun('E', nullptr, 0);
    EXPECT_EQ(0, PlotLoopStateGet().stopped) << capture.Text();
    EXPECT_EQ(0, PlotLoopStateGet().ready);
    EXPECT_EQ(1, Count(1));
}

// The routine is polled once, after the sixth step that output nothing.

TEST_F(PlotLoopTest, APollAnsweredMinusOneStopsThePlotAndTheCleanUpStillRuns) {
    PollCase(-1, true);
}

TEST_F(PlotLoopTest, APollAnsweredZeroLetsThePlotGoOn) {
    PollCase(0, false);
}

TEST_F(PlotLoopTest, LinesReachTheImageInPlotPixels) {
    // The window 0..12 x 0..9 fitted to 4 x 3 inches at 150 dots per inch: 600 x 450 pixels, 49.8 a unit.
    Segment(0, 0, 12, 0);
    Segment(6, 0, 6, 9);
    PlotImage image(PlotSetupCurrent());
    image.Use();
    ASSERT_EQ(1, PlotOutputBeginFor(&PlotImageOutput, 0, nullptr, 0));
    PlotOutputRun('W', nullptr, 0);
    const RasterDisplayDriver& raster = image.Raster();
    ASSERT_EQ(600, raster.Width());
    ASSERT_EQ(450, raster.Height());
    const PlotTransform& t = PlotAreaTransform();
    int x0, y0, x1, y1;
    PlotMapPoint(0, 0, &x0, &y0);
    PlotMapPoint(6, 9, &x1, &y1);
    EXPECT_NEAR(std::min(598.0 / 12.0, 448.0 / 9.0), t.scale, 1e-9);
    EXPECT_EQ(kPlotInkRgb, raster.Pixel(x0 + 5, y0)) << "the bottom line, in black on white";
    EXPECT_EQ(kPlotInkRgb, raster.Pixel(x1, y1 - 5)) << "the vertical line";
    EXPECT_EQ(kPlotPaperRgb, raster.Pixel(x1 + 20, y1 - 20)) << "paper between them";
}

}  // namespace plot_loop_test
}  // namespace drafter
