// Tool panels' row layout (widths, separators, hidden items and the available length → rectangles,
// dividers, rows and height), their measuring, the size table and the update's index.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/framework/tool_panel.h"

namespace drafter {
namespace tool_panel_test {

// Writes down everything a layout reports.
class Recorder : public ToolLayoutVisitor {
public:
    explicit Recorder(int mode = kToolDisplayFloating, int stopAfter = -1)
        : ToolLayoutVisitor(mode), stopAfter_(stopAfter) {}
    int ItemPlaced(const ToolPlacement& p) override {
        events.push_back(Text("item " + std::to_string(p.index), p));
        return --stopAfter_ == 0 ? 0 : 1;
    }
    int Divider(const ToolPlacement& p) override {
        events.push_back(Text("divider", p));
        return 1;
    }
    void RowEnd(const ToolPlacement& p) override { events.push_back(Text("row", p)); }
    void ItemHidden(const ToolPlacement& p) override { events.push_back("hidden " + std::to_string(p.index)); }
    std::vector<std::string> events;

private:
    static std::string Text(const std::string& what, const ToolPlacement& p) {
        return what + " " + std::to_string(p.left) + "," + std::to_string(p.top) + "," + std::to_string(p.right) +
               "," + std::to_string(p.bottom);
    }
    int stopAfter_;
};

// A panel from a pattern: B a 23 x 22 button, S an 8-wide separator, H a button hidden when floating.
struct Panel {
    explicit Panel(const std::string& pattern) : record("TEST", 0, 0, 0, kToolPanelTop, 1) {
        std::uint32_t id = 100;
        for (char c : pattern) {
            std::unique_ptr<ToolItem> item =
                c == 'S' ? ToolSeparatorItemMake(8) : ToolButtonItemMake(id++, std::string(1, c), 0);
            item->width = c == 'S' ? 8 : 23;
            item->height = 22;
            if (c == 'H') item->shownModes = ~(1u << kToolDisplayFloating);
            ToolPanelRecordItemAdd(&record, std::move(item));
        }
        core.record = &record;
        core.rowHeight = 22;
        core.defaultWidth = 40;
    }
    ToolPanelRecord record;
    ToolPanelCore core;
};

TEST(ToolPanelLayout, RowsDividersAndHeightByWidthsSeparatorsAndLength) {
    struct Case {
        const char* what;
        const char* pattern;
        int length;
        std::vector<std::string> events;
        int rows, widest, height;
    };
    const Case cases[] = {
        // Each 23-wide button adds 22: floor(100 / 22) = 4 a row; rows share a pixel (y += 21).
        {"wrap a single group", "BBBBB", 100,
         {"item 0 5,4,27,26", "item 1 27,4,49,26", "item 2 49,4,71,26", "item 3 71,4,93,26", "row 93,4,105,26",
          "item 4 5,25,27,47", "row 27,25,105,47"},
         2, 88, 47},
        // The last group moves whole when the row holds another; its separator becomes a divider.
        {"group moves whole", "BBSBBB", 100,
         {"item 0 5,4,27,26", "item 1 27,4,49,26", "row 49,4,105,26", "divider 5,25,105,30",
          "item 3 5,30,27,52", "item 4 27,30,49,52", "item 5 49,30,71,52", "row 71,30,105,52"},
         2, 66, 52},
        // A separator at the wrap point is no gap: the row ends before it and a divider follows.
        {"break at a separator", "BBBBSB", 88,
         {"item 0 5,4,27,26", "item 1 27,4,49,26", "item 2 49,4,71,26", "item 3 71,4,93,26", "row 93,4,93,26",
          "divider 5,25,93,30", "item 5 5,30,27,52", "row 27,30,93,52"},
         2, 88, 52},
        // A separator inside a row that fits is placed as a gap and counted.
        {"separator inside a row", "BSB", 100,
         {"item 0 5,4,27,26", "item 1 27,4,34,26", "item 2 34,4,56,26", "row 56,4,105,26"}, 1, 51, 26},
        // A hidden item is reported, and the separator right after it goes with it.
        {"hidden item and its separator", "BHSB", 100,
         {"item 0 5,4,27,26", "hidden 1", "item 3 27,4,49,26", "row 49,4,105,26"}, 1, 44, 26},
        // Separators and hidden items after a break are consumed before the row is placed; the hidden one is
        // reported.
        {"consumed after a break", "BBSHSB", 44,
         {"hidden 3", "item 0 5,4,27,26", "item 1 27,4,49,26", "row 49,4,49,26", "divider 5,25,49,30",
          "item 5 5,30,27,52", "row 27,30,49,52"},
         2, 44, 52},
        // Nothing fits: no rows.
        {"nothing fits", "BB", 10, {}, 0, 0, 5},
        // No items: one row of the default width.
        {"empty", "", 100, {}, 1, 40, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Panel panel(c.pattern);
        Recorder recorder;
        ToolPanelLayout(panel.core, recorder, c.length);
        EXPECT_EQ(c.events, recorder.events);
        EXPECT_EQ(c.rows, recorder.rows);
        EXPECT_EQ(c.widest, recorder.widest);
        EXPECT_EQ(c.height, recorder.height);
    }
}

TEST(ToolPanelLayout, AStopKeepsRowsSoFarAndTheHitWalkFindsTheItem) {
    Panel panel("BBBBB");
    Recorder stop(kToolDisplayFloating, 5);  // the fifth placement stops it, in the second row
    ToolPanelLayout(panel.core, stop, 100);
    EXPECT_EQ(1, stop.rows);
    EXPECT_EQ(88, stop.widest);
    EXPECT_EQ(0, stop.height);

    struct Hit {
        int x, y, index;
    };
    for (const Hit& h : {Hit{6, 5, 0}, Hit{28, 10, 1}, Hit{26, 10, 0}, Hit{10, 30, 4}, Hit{50, 30, -1}, Hit{0, 0, -1}}) {
        ToolHitTestVisitor hit(h.x, h.y, kToolDisplayFloating);
        EXPECT_EQ(h.index, ToolPanelHitWalk(panel.core, hit, 100)) << h.x << "," << h.y;
    }
}

TEST(ToolPanelMeasure, StatisticsSkipHiddenItemsAndSeparatorsSetNoMinimum) {
    Panel panel("BSHB");
    panel.record.items[3]->width = 30;
    ToolPanelMeasure(&panel.core);
    for (const ToolSizeStatistic& s : panel.core.stats) {
        EXPECT_EQ(23, s.minimum);
        EXPECT_EQ(30, s.maximum);
        EXPECT_EQ(1 + 22 + 7 + 29, s.total);
    }
    Panel separators("SS");
    ToolPanelMeasure(&separators.core);
    EXPECT_EQ(ToolButtonSize(), separators.core.stats[0].minimum);
    EXPECT_EQ(0, separators.core.stats[0].maximum);
}

TEST(ToolPanelSizes, TableEntriesByRowsClippedIndexAndTheUpdateKeepsOrSetsIt) {
    Panel panel("BBBB");
    ASSERT_EQ(1, ToolPanelRecalc(&panel.core));
    // One, two and four rows (three rows never happen for four buttons).
    ASSERT_EQ(3, panel.core.sizes.count);
    EXPECT_EQ(1, ItemTableAt(panel.core.sizes, 0).rows);
    EXPECT_EQ(2, ItemTableAt(panel.core.sizes, 1).rows);
    EXPECT_EQ(4, ItemTableAt(panel.core.sizes, 2).rows);
    EXPECT_EQ(4, ItemTableAt(panel.core.sizes, 9).rows);
    EXPECT_EQ(1, ItemTableAt(panel.core.sizes, -3).rows);

    const ToolPanelHostKind floating{kToolPanelFloating};
    ASSERT_EQ(1, ToolPanelUpdate(&panel.core, floating, 1));
    EXPECT_EQ(1, panel.core.sizes.current);
    EXPECT_EQ(2, panel.core.rows);
    EXPECT_EQ(0, panel.core.pendingLayout);
    ASSERT_EQ(1, ToolPanelUpdate(&panel.core, floating, kToolPanelKeepIndex));
    EXPECT_EQ(1, panel.core.sizes.current);
    ASSERT_EQ(1, ToolPanelUpdate(&panel.core, floating, 7));
    EXPECT_EQ(2, panel.core.sizes.current);
    EXPECT_EQ(4, panel.core.rows);
    // Docked at the top: one row; at the left: one column.
    ASSERT_EQ(1, ToolPanelUpdate(&panel.core, ToolPanelHostKind{kToolPanelTop}, kToolPanelKeepIndex));
    EXPECT_EQ(1, panel.core.rows);
    int w = 0, h = 0;
    ToolPanelSize(panel.core, &w, &h);
    EXPECT_EQ(5 + 88 + 6, w);
    EXPECT_EQ(26 + 4, h);
    ASSERT_EQ(1, ToolPanelUpdate(&panel.core, ToolPanelHostKind{kToolPanelLeft}, kToolPanelKeepIndex));
    EXPECT_EQ(4, panel.core.rows);
}

TEST(ToolPanelRecords, ItemsCountAndLookup) {
    ToolPanelRecord record("Draw", 10, 20, 2, kToolPanelFloating, 1);
    EXPECT_EQ(10, record.placement[0]);
    EXPECT_EQ(0, WindowItemCount(&record));
    ToolPanelRecordItemAdd(&record, ToolButtonItemMake(5, "Line", 0));
    EXPECT_EQ(1, WindowItemCount(&record));
    ASSERT_NE(nullptr, PanelItemAt(&record, 0));
    EXPECT_EQ(5u, PanelItemAt(&record, 0)->commandId);
    EXPECT_EQ(ToolButtonWidth(), PanelItemAt(&record, 0)->width);
    EXPECT_EQ(nullptr, PanelItemAt(&record, 1));
    EXPECT_EQ(nullptr, PanelItemAt(&record, -1));
}

// An image source over a list of items that can be told it has gone.
class ListSource : public ToolImageSource {
public:
    ListSource(std::vector<ToolItem*> items, bool* alive) : items_(std::move(items)), alive_(alive) {}
    ToolItem* SourceItemAt(int index) override {
        return index >= 0 && index < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(index)] : nullptr;
    }
    int SourceAlive() const override { return *alive_ ? 1 : 0; }

private:
    std::vector<ToolItem*> items_;
    bool* alive_;
};

TEST(ToolItemImages, CacheFromItselfOrItsSourceAndPrepareTheButton) {
    auto pictured = ToolButtonItemMake(1, "A", 3);
    pictured->image = {0x112233, 0x445566};
    pictured->imageWidth = 2;
    pictured->imageHeight = 1;
    // An item with its own image caches it, once.
    EXPECT_EQ(1, ToolItemImageCache(pictured.get(), 0));
    EXPECT_EQ(pictured->image, pictured->cached);
    EXPECT_EQ(3, pictured->cachedIndex);
    // Cached already: kept as it is, even when forced.
    pictured->image = {0, 0};
    EXPECT_EQ(1, ToolItemImageCache(pictured.get(), 1));
    EXPECT_EQ(0x445566u, pictured->cached[1]);
    // Without an image: no cache, 0.
    auto bare = ToolButtonItemMake(2, "B", 0);
    EXPECT_EQ(0, ToolItemImageCache(bare.get(), 0));
    EXPECT_TRUE(bare->cached.empty());
    // An item that does not draw itself takes the source's item at its index; a gone source is dropped.
    bool alive = true;
    bare->drawsItself = 0;
    bare->sourceIndex = 0;
    EXPECT_EQ(nullptr, ToolItemSetSource(bare.get(), std::make_unique<ListSource>(std::vector<ToolItem*>{pictured.get()}, &alive)));
    EXPECT_EQ(1, ToolItemImageCache(bare.get(), 0));
    EXPECT_EQ(pictured->image, bare->cached);
    bare->cached.clear();
    alive = false;
    EXPECT_EQ(0, ToolItemImageCache(bare.get(), 1));
    EXPECT_EQ(nullptr, bare->source);
    EXPECT_EQ(nullptr, ToolItemSetSource(bare.get(), nullptr));

    // The prepared button takes the id, style and the image index as 16 bits; the table grows to the index.
    std::vector<ToolButtonSlot> buttons;
    int accumulator = 7;
    pictured->buttonStyle = 4;
    pictured->imageIndex = 0x12345;
    ToolItemPrepare(pictured.get(), &buttons, 2, &accumulator);
    ASSERT_EQ(3u, buttons.size());
    EXPECT_EQ(1u, buttons[2].commandId);
    EXPECT_EQ(4u, buttons[2].style);
    EXPECT_EQ(0x2345, buttons[2].imageIndex);
    EXPECT_EQ(7, accumulator);
}

}  // namespace tool_panel_test
}  // namespace drafter
