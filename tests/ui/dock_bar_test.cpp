// Dock bars' rows: the layout by side (start coordinates, full-length windows, row thickness, the bar's
// size), the insertion at a row and column, the row a rectangle chooses, removal, and the sites by side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/dock_bar.h"

namespace drafter {
namespace dock_bar_test {

class FakeWindow : public DockBarWindow {
public:
    // New windows stand where DockBarInsert puts them: at (-1, -1).
    FakeWindow(int w, int h, RectI at = RectI{-1, -1, -1, -1}, int visible = 1) : w_(w), h_(h), rect(at), visible_(visible) {}
    int DockVisible() const override { return visible_; }
    RectI DockRect() const override { return rect; }
    void DockFixedSize(std::uint32_t, int* width, int* height) const override {
        *width = w_;
        *height = h_;
    }
    void DockPlace(const RectI& r) override {
        rect = r;
        ++placed;
    }
    int w_, h_;
    RectI rect;
    int visible_;
    int placed = 0;
};

TEST(DockBarLayout, StartCoordinatesFullLengthRowsAndSizeBySide) {
    struct Case {
        const char* what;
        std::uint32_t side;
        std::vector<int> sizes;  // w, h per window; 0, 0 ends a row
        std::vector<RectI> placed;
        int width, height;
    };
    const int full = kDockFullLength;
    const Case cases[] = {
        {"top starts at (-1, -1) and adds 1", kDockSideTop, {100, 30, 0, 0}, {{-1, -1, 99, 29}}, full, 29},
        {"bottom starts at (-1, 0)", kDockSideBottom, {100, 30, 0, 0}, {{-1, 0, 99, 30}}, full, 29},
        {"right starts at (0, -1)", kDockSideRight, {30, 100, 0, 0}, {{0, -1, 30, 99}}, 29, full},
        {"left adds 1", kDockSideLeft, {30, 100, 0, 0}, {{-1, -1, 29, 99}}, 29, full},
        // Full width in a 600 bar: 600 + 2 x |-1|.
        {"full width", kDockSideTop, {full, 30, 0, 0}, {{-1, -1, 601, 29}}, full, 29},
        {"full height", kDockSideRight, {30, full, 0, 0}, {{0, -1, 30, 401}}, 29, full},
        // Neighbours share a pixel; the row is as thick as its thickest window.
        {"one row of two", kDockSideTop, {100, 30, 50, 40, 0, 0}, {{-1, -1, 99, 29}, {98, -1, 148, 39}}, full, 39},
        {"two rows", kDockSideTop, {100, 30, 0, 0, 50, 20, 0, 0}, {{-1, -1, 99, 29}, {-1, 28, 49, 48}}, full, 48},
        {"two columns", kDockSideLeft, {30, 100, 0, 0, 20, 50, 0, 0}, {{-1, -1, 29, 99}, {28, -1, 48, 49}}, 48, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FakeWindow> windows;
        windows.reserve(c.sizes.size());
        DockBarModel bar;
        bar.style = c.side;
        std::vector<FakeWindow*> order;
        for (std::size_t i = 0; i + 1 < c.sizes.size(); i += 2) {
            if (c.sizes[i] == 0) {
                bar.entries.push_back(nullptr);
                continue;
            }
            windows.emplace_back(c.sizes[i], c.sizes[i + 1]);
            bar.entries.push_back(&windows.back());
            order.push_back(&windows.back());
        }
        DockBarLayout(&bar, 600, 400);
        ASSERT_EQ(c.placed.size(), order.size());
        for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(c.placed[i], order[i]->rect) << i;
        EXPECT_EQ(c.width, bar.width);
        EXPECT_EQ(c.height, bar.height);
    }
}

TEST(DockBarLayout, WindowsKeepTheirPlaceUnlessTheyOverlapOrPassTheEnd) {
    // Right of the running x with its size and row: left alone.
    FakeWindow first(100, 30), kept(50, 30, RectI{300, -1, 350, 29});
    DockBarModel bar;
    bar.entries = {nullptr, &first, &kept, nullptr};
    DockBarLayout(&bar, 600, 400);
    EXPECT_EQ((RectI{300, -1, 350, 29}), kept.rect);
    EXPECT_EQ(0, kept.placed);
    // Past the bar's end: moved back by the smaller of the overhang and the room before it.
    FakeWindow over(50, 30, RectI{580, -1, 630, 29});
    bar.entries = {nullptr, &first, &over, nullptr};
    DockBarLayout(&bar, 600, 400);
    EXPECT_EQ((RectI{550, -1, 600, 29}), over.rect);
    // Overlapping the window before it: placed at the running x.
    FakeWindow overlap(50, 30, RectI{20, -1, 70, 29});
    bar.entries = {nullptr, &first, &overlap, nullptr};
    DockBarLayout(&bar, 600, 400);
    EXPECT_EQ((RectI{98, -1, 148, 29}), overlap.rect);
    // Invisible windows take no room; a bar without entries has only its direction's length.
    FakeWindow hidden(100, 30, RectI{}, 0), after(40, 30);
    bar.entries = {nullptr, &hidden, &after, nullptr};
    DockBarLayout(&bar, 600, 400);
    EXPECT_EQ((RectI{-1, -1, 39, 29}), after.rect);
    EXPECT_EQ((RectI{}), hidden.rect);
    bar.entries.clear();
    DockBarLayout(&bar, 600, 400);
    EXPECT_EQ(kDockFullLength, bar.width);
    EXPECT_EQ(0, bar.height);
}

// The entries as letters (a null is '|').
std::string Entries(const DockBarModel& bar, const std::vector<const DockBarWindow*>& names) {
    std::string out;
    for (const DockBarWindow* e : bar.entries) {
        if (!e) {
            out += '|';
            continue;
        }
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == e) out += static_cast<char>('A' + i);
    }
    return out;
}

TEST(DockBarInsertAt, PlaceByRowAndColumn) {
    FakeWindow a(100, 30), b(100, 30), fullC(kDockFullLength, 30), hiddenD(100, 30, RectI{}, 0), w(50, 30);
    const std::vector<const DockBarWindow*> names{&a, &b, &fullC, &hiddenD, &w};
    struct Case {
        const char* what;
        std::uint32_t side;
        std::vector<DockBarWindow*> entries;
        int row, column;
        const char* expected;
    };
    const Case cases[] = {
        {"empty bar appends a row", kDockSideTop, {nullptr}, 0, 0, "|E|"},
        {"before the window at the place", kDockSideTop, {nullptr, &a, &b, nullptr}, 0, 1, "|AEB|"},
        {"end of the row", kDockSideTop, {nullptr, &a, nullptr, &b, nullptr}, 0, 5, "|AE|B|"},
        {"second row", kDockSideTop, {nullptr, &a, nullptr, &b, nullptr}, 1, 0, "|A|EB|"},
        {"beyond the rows", kDockSideTop, {nullptr, &a, nullptr}, 3, 0, "|A|E|"},
        // A full-length window gets a null entry before it: w ends up in a row of its own.
        {"full-length target", kDockSideTop, {nullptr, &fullC, nullptr}, 0, 0, "|E|C|"},
        // Invisible windows are passed over: B is column 0.
        {"invisible passed over", kDockSideTop, {nullptr, &hiddenD, &b, nullptr}, 0, 0, "|DEB|"},
        // A left bar counts rows down a column.
        {"left bar, second of a column", kDockSideLeft, {nullptr, &a, &b, nullptr}, 1, 0, "|AEB|"},
        {"left bar, second column", kDockSideLeft, {nullptr, &a, nullptr, &b, nullptr}, 0, 1, "|A|EB|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DockBarModel bar;
        bar.style = c.side;
        bar.entries = c.entries;
        EXPECT_EQ(1, DockBarInsertAt(&bar, &w, c.row, c.column));
        EXPECT_EQ(c.expected, Entries(bar, names));
    }
}

TEST(DockBarRows, RectangleChoosesTheRowAndRemovalDropsAnEmptyRow) {
    FakeWindow a(100, 30, RectI{-1, -1, 99, 29}), b(100, 30, RectI{-1, 28, 99, 58}), w(50, 30);
    const std::vector<const DockBarWindow*> names{&a, &b, &w};
    DockBarModel bar;
    bar.entries = {nullptr, &a, nullptr, &b, nullptr};
    EXPECT_EQ(4, DockRowInsert(&bar, &w, RectI{200, 40, 250, 70}));
    EXPECT_EQ("|A|BC|", Entries(bar, names));
    EXPECT_EQ(1, DockBarRemoveBar(&bar, &w, -1));
    EXPECT_EQ(5, DockRowInsert(&bar, &w, RectI{200, 90, 250, 120}));
    EXPECT_EQ("|A|B|C|", Entries(bar, names));
    // Removing the only window of a row removes the row.
    EXPECT_EQ(1, DockBarRemoveBar(&bar, &b, -1));
    EXPECT_EQ("|A|C|", Entries(bar, names));
    EXPECT_EQ(0, DockBarRemoveBar(&bar, &b, -1));
    // The skipped index keeps that entry: the other copy goes.
    bar.entries = {nullptr, &w, &a, nullptr, &w, nullptr};
    EXPECT_EQ(1, DockBarRemoveBar(&bar, &w, 1));
    EXPECT_EQ("|CA|", Entries(bar, names));
}

TEST(DockManager, SitesBySideWord) {
    DockManager manager;
    const std::uint32_t sides[] = {kDockSideTop, kDockSideBottom, kDockSideLeft, kDockSideRight};
    for (int i = 0; i < 4; ++i) {
        DockSite* site = DockBarForSide(&manager, sides[i]);
        ASSERT_EQ(&manager.sites[i], site);
        EXPECT_EQ(sides[i], site->side);
    }
    for (std::uint32_t other : {0u, 0x8000u, 0x2800u | 0x8200u, 0xAA00u})
        EXPECT_EQ(nullptr, DockBarForSide(&manager, other)) << other;
    EXPECT_EQ(nullptr, DockBarForSide(nullptr, kDockSideTop));
    EXPECT_EQ(1, DockStyleHorizontal(kDockSideBottom));
    EXPECT_EQ(0, DockStyleHorizontal(kDockSideRight));
}

}  // namespace dock_bar_test
}  // namespace drafter
