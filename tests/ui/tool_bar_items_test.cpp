// Tool-bar items: the factory's table, the control items' placement in their slots, the colour button's data
// list, the strips' release by size, kept flags and the busy panels, the image rectangle and origin, flyouts
// built once, and the tool window's answers to the docking layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/tool_bar_items.h"
#include "ui/framework/tool_settings.h"
#include "ui/util/window_side_utils.h"

namespace drafter {
namespace tool_bar_items_test {

// Exercises the parts a tool bar is built from: the factory that turns a mode and state into an
// item kind, control items that put a child window in a slot, image strips, flyout bars and the
// answers a tool window gives the docking layer. Most tests run a table of rows against free
// functions on plain records. Button size, button geometry, the busy flag and the registered
// control factories are process-wide, so a test that changes one puts it back before it ends.
TEST(ToolBarFactory, ModeAndStateTable) {
    using K = ToolBarItemKind;
    // In mode 3 the state chooses the control. An unknown state such as 4, or an unknown mode such
    // as 0 or 5, gives kNone with its numbers at 0.
    const struct {
        int mode, state;
        K kind;
        int id, width, text, image;
    } cases[] = {
        {1, 0, K::kButton, 0, 0, 0, 1},         {2, 0, K::kFlyout, 0, 0, 0, 1},
        {3, 1, K::kLayerList, 1111, 246, 8519, 1}, {3, 2, K::kColourButton, 0, 0, 8521, 1},
        {3, 3, K::kLinetypeList, 2222, 190, 8520, 1}, {3, 4, K::kNone, 0, 0, 0, 0},
        {4, 0, K::kSeparator, 0, 6, 0, 0},      {0, 0, K::kNone, 0, 0, 0, 0},
        {5, 1, K::kNone, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const ToolBarItemSpec spec = ToolBarItemFactory(c.mode, c.state);
        EXPECT_EQ(c.kind, spec.kind) << c.mode << "/" << c.state;
        EXPECT_EQ(c.id, spec.controlId) << c.mode << "/" << c.state;
        EXPECT_EQ(c.width, spec.width) << c.mode << "/" << c.state;
        EXPECT_EQ(c.text, spec.textId) << c.mode << "/" << c.state;
        // Asked of the kind, not of the spec: separators and kNone answer 0, the other kinds in
        // the table 1.
        EXPECT_EQ(c.image, ToolBarItemHasImage(spec.kind)) << c.mode << "/" << c.state;
    }
}

// A control that records what was done to it, made 22 high.
struct FakeControl : ToolControlWindow {
    RectI rect;
    int moves = 0, enabled = 1;
    void ControlMove(const RectI& r, int) override {
        rect = r;
        ++moves;
    }
    void ControlEnable(int on) override { enabled = on; }
    // The height is 22 whatever rectangle the control was given, so one parked at -5 to 0 still
    // reports -5 to 17.
    RectI ControlRect() const override { return RectI{rect.left, rect.top, rect.right, rect.top + 22}; }
};
// Owns the controls, because the factory hands out raw pointers. Each is allocated on its own, so
// growth of the vector does not move them.
std::vector<std::unique_ptr<FakeControl>> g_made;
int g_madeId = 0;
ToolControlWindow* MakeFake(void*, const RectI& rect, int controlId, void*) {
    g_made.push_back(std::make_unique<FakeControl>());
    g_made.back()->rect = rect;
    g_madeId = controlId;
    return g_made.back().get();
}
// A factory that fails, for the path where the item must stay without a window.
ToolControlWindow* MakeNothing(void*, const RectI&, int, void*) {
    return nullptr;
}

struct Slots : ToolSlotHost {
    RectI rect;
    int setSlot = -1, setWidth = -1;
    void SlotSet(int slot, int width) override {
        setSlot = slot;
        setWidth = width;
    }
    RectI SlotRect(int) const override { return rect; }
    // The fake factories ignore the parent, so a pointer to this object is enough.
    void* SlotParent() override { return this; }
};

TEST(ControlItemWindow, PlacedInItsSlotOrHiddenOffTheBar) {
    const struct {
        const char* what;
        int existing, busy;
        // A slot with no width counts as empty even if it has a height, as in 5, 5, 5, 9. The
        // control is then parked at minus its width and height, -246 and -5, outside the parent's
        // visible area.
        RectI slot, expected;
        int enabled;
    } cases[] = {
        {"new in a slot", 0, 0, {10, 2, 256, 24}, {10, 2, 256, 24}, 1},
        {"new, empty slot", 0, 0, {0, 0, 0, 0}, {-246, -5, 0, 0}, 1},
        {"new while busy", 0, 1, {10, 2, 256, 24}, {10, 2, 256, 24}, 0},
        {"moved to a slot", 1, 0, {30, 2, 276, 24}, {30, 2, 276, 24}, 1},
        {"moved, empty slot", 1, 0, {5, 5, 5, 9}, {-246, -5, 246, 5}, 1},
    };
    for (const auto& c : cases) {
        g_made.clear();
        // The fake is registered just around the creation of the item. The item keeps the factory
        // it was created with, so the previous one can go back before the window is made.
        const ToolControlCreate previous = ToolControlCreateRegister(kLayerListControlId, &MakeFake);
        std::unique_ptr<ControlItem> item = LayerListItemCreate();
        ToolControlCreateRegister(kLayerListControlId, previous);
        // Unlike the 22 the fake reports, so the checks can tell the two paths apart: creation
        // must replace the height, a plain move must keep it.
        item->height = 5;
        FakeControl existing;
        // An item that already has a window moves it instead of calling the factory, which the
        // empty g_made below confirms.
        if (c.existing) item->window = &existing;
        // The call returns a reference to a shared flag. It is set for this one step and cleared
        // right after, since a control made while it is set starts disabled.
        ToolPanelsBusy() = c.busy;
        Slots slots;
        slots.rect = c.slot;
        EXPECT_EQ(1, ControlItemCreateWindow(item.get(), &slots, 3)) << c.what;
        ToolPanelsBusy() = 0;
        EXPECT_EQ(3, slots.setSlot) << c.what;
        EXPECT_EQ(246, slots.setWidth) << c.what;
        // at() throws if the factory was not called, so the test fails instead of reading past an
        // empty vector.
        const FakeControl* control = c.existing ? &existing : g_made.at(0).get();
        EXPECT_EQ(c.expected.left, control->rect.left) << c.what;
        EXPECT_EQ(c.expected.top, control->rect.top) << c.what;
        EXPECT_EQ(c.expected.right, control->rect.right) << c.what;
        EXPECT_EQ(c.expected.bottom, control->rect.bottom) << c.what;
        EXPECT_EQ(c.enabled, control->enabled) << c.what;
        if (!c.existing) {
            EXPECT_EQ(1111, g_madeId) << c.what;
            EXPECT_EQ(22, item->height) << "the height comes from the made window";
        } else {
            EXPECT_EQ(5, item->height) << c.what;
            EXPECT_TRUE(g_made.empty()) << c.what;
        }
    }
    // Each item dies at the end of its round, so none still points at the controls freed here.
    g_made.clear();
}

TEST(ControlItemWindow, FailedOrMissingCreationLeavesNoWindow) {
    Slots slots;
    // A slot with a real size, so a failure below cannot be put down to an empty one.
    slots.rect = RectI{0, 0, 100, 20};
    auto item = LinetypeListItemCreate();
    EXPECT_EQ(2222, item->controlId);
    EXPECT_EQ(190, item->width);
    // A null factory and one that returns null are both answered with 0. The window pointer stays
    // null, so the second call takes the creation path again.
    item->create = nullptr;
    EXPECT_EQ(0, ControlItemCreateWindow(item.get(), &slots, 0));
    item->create = &MakeNothing;
    EXPECT_EQ(0, ControlItemCreateWindow(item.get(), &slots, 0));
    EXPECT_EQ(nullptr, item->window);
}

TEST(ColourButton, DataPointerListedWhileTheItemLives) {
    int a = 0, b = 0;
    // Counts instead of searching, so a pointer listed twice would show as 2.
    const auto listed = [](void* p) {
        const auto& list = ColorButtonDataList();
        return std::count(list.begin(), list.end(), p);
    };
    {
        auto first = ColorButtonItemCreate(&a);
        auto second = ColorButtonItemCreate(&b);
        EXPECT_EQ(1, listed(&a));
        EXPECT_EQ(1, listed(&b));
        // Destroying an item takes its own pointer off the shared list and leaves the other's,
        // although this one was listed first.
        first.reset();
        EXPECT_EQ(0, listed(&a));
        EXPECT_EQ(1, listed(&b));
    }
    EXPECT_EQ(0, listed(&b));
}

// The strips of a bar after a release: which of small and large are left.
TEST(ToolBarImages, ReleaseBySizeKeptFlagsAndBusyPanels) {
    // Both are saved because ButtonSizeSet can change them, and both are put back after the loop.
    const ToolBarSettings saved = ToolBarSettingsGet();
    const ToolButtonGeometry savedGeometry = ToolButtonGeometryGet();
    // A strip survives for one of three reasons: the panels are busy, its own kept flag is set, or
    // keepCurrent is set and its size is the one in use. In the fifth row the small strip stays
    // for the last reason and the large one for the second.
    const struct {
        const char* what;
        int large, keepCurrent, keptSmall, keptLarge, busy;
        bool smallLeft, largeLeft;
    } cases[] = {
        {"all released", 0, 0, 0, 0, 0, false, false},
        {"small in use kept", 0, 1, 0, 0, 0, true, false},
        {"large in use kept", 1, 1, 0, 0, 0, false, true},
        {"a kept strip stays", 0, 0, 1, 0, 0, true, false},
        {"kept large, keep current small", 0, 1, 0, 1, 0, true, true},
        {"busy panels keep all", 1, 0, 0, 0, 1, true, true},
    };
    for (const auto& c : cases) {
        ButtonSizeSet(c.large);
        ToolBarImageSet set;
        // Strip 0 is the small one and strip 1 the large one, and the call returns the large one.
        auto second = ToolBarImagesSet(&set, std::make_shared<DecodedBitmap>(), std::make_shared<DecodedBitmap>());
        EXPECT_EQ(set.strips[1], second);
        set.kept[0] = c.keptSmall;
        set.kept[1] = c.keptLarge;
        ToolPanelsBusy() = c.busy;
        ToolBarImagesRelease(&set, c.keepCurrent);
        ToolPanelsBusy() = 0;
        EXPECT_EQ(c.smallLeft, set.strips[0] != nullptr) << c.what;
        EXPECT_EQ(c.largeLeft, set.strips[1] != nullptr) << c.what;
    }
    // The getters return references, so assigning through them restores the shared values.
    ToolBarSettingsGet() = saved;
    ToolButtonGeometryGet() = savedGeometry;
}

TEST(ToolBarImages, RectAndOriginTable) {
    // A strip is a row of square cells, so the left edge is index x size: 7 x 16 = 112 for small
    // buttons and 3 x 32 = 96 for large ones.
    const struct {
        int index, small;
        RectI rect;
    } rects[] = {{0, 1, {0, 0, 16, 16}}, {7, 1, {112, 0, 128, 16}}, {0, 0, {0, 0, 32, 32}}, {3, 0, {96, 0, 128, 32}}};
    for (const auto& c : rects) {
        RectI r;
        ItemImageRect(c.index, c.small, &r);
        EXPECT_EQ(c.rect.left, r.left) << c.index;
        EXPECT_EQ(c.rect.right, r.right) << c.index;
        EXPECT_EQ(c.rect.bottom, r.bottom) << c.index;
    }
    // The expected origins are built from the geometry in force, so this test does not depend on
    // particular border sizes.
    const ToolButtonGeometry& g = ToolButtonGeometryGet();
    const struct {
        // Either of the bits 0x100 and 0x800 moves the image one pixel right and down. Both
        // together, 0x900, still move it by 1 and not by 2.
        std::uint32_t state;
        int shift;
    } origins[] = {{0, 0}, {0x100, 1}, {0x800, 1}, {0x900, 1}, {0x200, 0}, {0x400, 0}};
    for (const auto& c : origins) {
        int x = 0, y = 0;
        ItemImageOrigin(40, 10, c.state, &x, &y);
        EXPECT_EQ(40 + g.borderWidth - 1 + c.shift, x) << c.state;
        EXPECT_EQ(10 + g.borderHeight + c.shift, y) << c.state;
    }
}

// A strip of three 16-pixel cells, 16 high, each cell filled with its index + 1.
TEST(ToolBarImages, CellsCutFromTheStrip) {
    const ToolButtonGeometry saved = ToolButtonGeometryGet();
    const ToolBarSettings savedSettings = ToolBarSettingsGet();
    // Small buttons give a button image 15 high, so one row of the 16-high strip is left out and a
    // cell yields 16 x 15 = 240 pixels.
    ButtonSizeSet(0);
    DecodedBitmap strip;
    strip.width = 48;
    strip.height = 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x) strip.pixels.push_back(static_cast<std::uint32_t>(x / 16 + 1));
    // 48 / 16 gives cells 0 to 2. Cells 3 and -1 lie just past either end and must leave the item
    // without an image.
    const struct {
        int cell, result;
        std::uint32_t pixel;
    } cases[] = {{0, 1, 1}, {2, 1, 3}, {3, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        auto item = ToolButtonItemMake(1, "A", 0);
        EXPECT_EQ(c.result, ToolItemImageFromStrip(item.get(), &strip, c.cell, 16)) << c.cell;
        if (c.result) {
            EXPECT_EQ(16, item->imageWidth);
            EXPECT_EQ(15, item->imageHeight) << "no taller than the button image";
            EXPECT_EQ(16u * 15u, item->image.size());
            // Both ends of the image are compared, so a copy that slipped into a neighbouring cell
            // would show.
            EXPECT_EQ(c.pixel, item->image.front());
            EXPECT_EQ(c.pixel, item->image.back());
        } else {
            EXPECT_TRUE(item->image.empty()) << c.cell;
        }
    }
    // The size still claims 48 x 16 = 768 pixels while 10 are stored. Trusting the size alone
    // would read past the vector, so the strip must be refused.
    DecodedBitmap lying = strip;
    lying.pixels.resize(10);  // fewer pixels than its size says
    auto item = ToolButtonItemMake(1, "A", 0);
    EXPECT_EQ(0, ToolItemImageFromStrip(item.get(), &lying, 0, 16));
    EXPECT_EQ(0, ToolItemImageFromStrip(item.get(), nullptr, 0, 16));
    ToolButtonGeometryGet() = saved;
    ToolBarSettingsGet() = savedSettings;
}

TEST(ToolBarImages, RenumberSkipsSeparators) {
    // Both buttons start at 9, so the 0 and 1 below can come from nowhere but the renumbering.
    auto a = ToolButtonItemMake(1, "A", 9);
    auto s = ToolSeparatorItemMake();
    auto b = ToolButtonItemMake(2, "B", 9);
    std::vector<ToolItem*> items{a.get(), s.get(), b.get()};
    ToolBarImageSet set;
    ToolBarImagesRenumber(items, &set);
    EXPECT_EQ(0, a->imageIndex);
    EXPECT_EQ(1, b->imageIndex);
    // The count is of images, not of items: three items, two images.
    EXPECT_EQ(2, set.count);
}

TEST(Flyout, BuiltOnceFromTheNamedBar) {
    ToolBarRecordCore named;
    named.name = "Arcs";
    named.third = 2;
    named.items.push_back(ToolButtonItemMake(5, "Arc", 0));
    int finds = 0;
    const auto find = [&](const std::string& name) -> const ToolBarRecordCore* {
        ++finds;
        return name == "Arcs" ? &named : nullptr;
    };
    ButtonItem button;
    button.name = "Arcs";
    // The first call looks the bar up by the button's name, copies its items and stores the result
    // in the button. A second call returns the stored bar without a lookup, so both counters stay
    // at 1.
    ToolBarRecordCore* first = FlyoutBarBuild(&button, find);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, first->items.size());
    EXPECT_NE(named.items[0].get(), first->items[0].get()) << "the items are copies";
    EXPECT_EQ(2, first->third);
    EXPECT_EQ(first, FlyoutBarBuild(&button, find));
    EXPECT_EQ(1, finds);
    EXPECT_EQ(1, button.flyoutBuilds);
    ButtonItem lost;
    lost.name = "None";
    // A name the lookup does not know gives null instead of an empty flyout.
    EXPECT_EQ(nullptr, FlyoutBarBuild(&lost, find));
}

TEST(ToolBarItems, NthActiveItemOrTheLastAnswer) {
    auto a = ToolButtonItemMake(1, "A", 0);
    auto b = ToolButtonItemMake(2, "B", 1);
    auto c = ToolButtonItemMake(3, "C", 2);
    const std::vector<ToolItem*> items{a.get(), b.get(), c.get()};
    // B is inactive; A answers 10, C 30.
    const auto active = [](const ToolItem* item) {
        // Zero means inactive; another value is both the sign of an active item and the answer
        // handed back for it.
        return item->commandId == 2 ? 0 : static_cast<int>(item->commandId) * 10;
    };
    // n counts from 1 over the active items, so 2 skips B and gives C's 30. Past the end, as with
    // 3 and 9, the last active answer is repeated, and an empty list gives 0.
    const struct {
        int n, state;
    } cases[] = {{1, 10}, {2, 30}, {3, 30}, {9, 30}};
    for (const auto& k : cases) EXPECT_EQ(k.state, ToolBarNthActiveItem(items, k.n, active)) << k.n;
    EXPECT_EQ(0, ToolBarNthActiveItem({}, 1, active));
}

TEST(ToolBarImages, OwnPictureFileLoadedOnceOrRefused) {
    ToolBarImageSet set;
    EXPECT_EQ(0, ToolBarImagesLoad(&set, "/nonexistent/folder/Draw"));
    EXPECT_EQ(nullptr, set.strips[0]);
    // The slot filled here is the one for the current button size, 0 for 16 pixels and 1
    // otherwise. With it filled, the path that failed above answers 1, so the file is no longer
    // needed.
    set.strips[ToolButtonSize() == 16 ? 0 : 1] = std::make_shared<DecodedBitmap>();
    EXPECT_EQ(1, ToolBarImagesLoad(&set, "/nonexistent/folder/Draw")) << "loaded already";
}

TEST(ToolWindowAnswers, FixedSizeDockedKindAndShow) {
    // Two sizes go in, 300 x 28 for a horizontal bar and 28 x 250 for a vertical one, and the side
    // value decides which comes out.
    const struct {
        std::uint32_t side;
        int width, height;
    } sizes[] = {{0x2800, 300, 28}, {0x8200, 300, 28}, {0x1400, 28, 250}, {0x4100, 28, 250}};
    for (const auto& c : sizes) {
        int w = 0, h = 0;
        ToolWindowFixedSize(c.side, 300, 28, 28, 250, &w, &h);
        EXPECT_EQ(c.width, w) << c.side;
        EXPECT_EQ(c.height, h) << c.side;
    }
    EXPECT_EQ(kToolPanelTop, ToolWindowDockedKind(1));
    EXPECT_EQ(kToolPanelBottom, ToolWindowDockedKind(0));
    // The first argument is the wanted state, the second the present one. -1 means they already
    // agree and nothing is to be done; otherwise the answer is the state to set.
    EXPECT_EQ(1, ToolWindowShowDecide(1, 0));
    EXPECT_EQ(-1, ToolWindowShowDecide(1, 1));
    EXPECT_EQ(0, ToolWindowShowDecide(0, 1));
}

TEST(FlyoutNames, MenuItemInvokeFindsOnlyNamedBarsOfADocument) {
    ToolBarRecordCore draw;
    draw.name = "DRAW";
    const auto find = [&](const std::string& name) -> const ToolBarRecordCore* {
        return name == "DRAW" ? &draw : nullptr;
    };
    // Left empty to represent having no document. Calling an empty std::function throws, so a null
    // answer shows that it is tested before use.
    const std::function<const ToolBarRecordCore*(const std::string&)> noDocument;
    const struct {
        const char* name;
        bool document;
        const ToolBarRecordCore* expected;
    } cases[] = {
        {"DRAW", true, &draw}, {"OTHER", true, nullptr}, {"", true, nullptr}, {"DRAW", false, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, MenuItemInvoke(c.name, c.document ? find : noDocument)) << c.name << c.document;
}

TEST(FlyoutNames, ItemRemoveSubDeletesOnlyTheButtonsOwnFlyout) {
    ToolBarRecordCore other;
    const struct {
        bool hasFlyout;
        int which;  // 0 the button's flyout, 1 another bar, 2 null
        // 0 means the flyout was deleted, 1 that the request was refused.
        int answer;
        bool flyoutLeft;
    } cases[] = {
        {true, 0, 0, false}, {true, 1, 1, true}, {true, 2, 1, true}, {false, 2, 1, false}, {false, 1, 1, false},
    };
    for (const auto& c : cases) {
        ButtonItem button;
        if (c.hasFlyout) button.flyout = std::make_unique<ToolBarRecordCore>();
        // Identity decides, not content: another bar is refused although it is just as empty. A
        // null sub is refused even when the button has no flyout, where both pointers are null.
        const ToolBarRecordCore* sub = c.which == 0 ? button.flyout.get() : c.which == 1 ? &other : nullptr;
        EXPECT_EQ(c.answer, ItemRemoveSub(&button, sub)) << c.hasFlyout << c.which;
        EXPECT_EQ(c.flyoutLeft, button.flyout != nullptr) << c.hasFlyout << c.which;
    }
    // A null button is refused in the same way instead of being dereferenced.
    EXPECT_EQ(1, ItemRemoveSub(nullptr, &other));
}

TEST(FlyoutMark, ATriangleOfShorterRowsInsideItsBracketInTheCorner) {
    FlyoutMarkLine lines[kFlyoutMarkLines];
    FlyoutMarkLines(40, 30, lines);
    // Every point of every line lies in the last 7 columns and rows of the area (right and bottom exclusive).
    for (const FlyoutMarkLine& l : lines) {
        // In an area 40 wide and 30 high the last seven columns are 33 to 39 and the last seven
        // rows 23 to 29.
        for (const int x : {l.x0, l.x1}) EXPECT_TRUE(x >= 33 && x < 40) << x;
        for (const int y : {l.y0, l.y1}) EXPECT_TRUE(y >= 23 && y < 30) << y;
    }
    // The black rows: one pixel shorter each going up from the corner, all ending in the same column.
    int previousLength = 99, previousRow = 99;
    // The starting value 99 marks that no black row has been seen yet. The first must be 4 pixels
    // long and those after it 3, 2 and 1, in the order the lines were written.
    for (int i = 0; i < kFlyoutMarkLines; ++i) {
        const FlyoutMarkLine& l = lines[i];
        if (l.grey) continue;
        EXPECT_EQ(l.y0, l.y1);
        // Both ends of a line belong to it, hence the + 1; a row of one pixel has equal ends.
        const int length = l.x1 - l.x0 + 1;
        EXPECT_EQ(previousLength == 99 ? 4 : previousLength - 1, length);
        EXPECT_LT(l.y0, previousRow);
        EXPECT_EQ(lines[0].x1, l.x1);
        previousLength = length;
        previousRow = l.y0;
    }
    // Starting at 4 and losing one pixel a row, a final length of 1 proves that there were exactly
    // four black rows.
    EXPECT_EQ(1, previousLength);
    // The bracket: three grey sides of 5 to 6 pixels.
    int greySides = 0;
    for (const FlyoutMarkLine& l : lines) {
        if (!l.grey) continue;
        ++greySides;
        // A side runs straight across or straight down, so the larger of its two extents is its
        // length.
        const int length = std::max(l.x1 - l.x0, l.y1 - l.y0) + 1;
        EXPECT_TRUE(length == 5 || length == 6) << length;
        EXPECT_TRUE(l.x0 == l.x1 || l.y0 == l.y1);
    }
    EXPECT_EQ(3, greySides);
}

TEST(ToolBarStrips, APanelRecordsStripsFollowTheReleaseRule) {
    const ToolBarSettings saved = ToolBarSettingsGet();
    const ToolButtonGeometry savedGeometry = ToolButtonGeometryGet();
    // Each call makes a new bitmap, so the small and large strips are separate objects and one can
    // be released without the other.
    const auto strip = [] { return std::make_shared<DecodedBitmap>(); };
    // The conditions are those of ToolBarImagesRelease, applied to a record with two named strips.
    // In the fifth row large is in use but keepCurrent is 0, so just the small strip stays, by its
    // kept flag.
    const struct {
        int largeButtons, keepCurrent, keptSmall, keptLarge, busy;
        bool smallLeft, largeLeft;
    } cases[] = {
        {0, 0, 0, 0, 0, false, false}, {0, 1, 0, 0, 0, true, false}, {1, 1, 0, 0, 0, false, true},
        {0, 0, 0, 1, 0, false, true},  {1, 0, 1, 0, 0, true, false}, {0, 0, 0, 0, 1, true, true},
    };
    for (const auto& c : cases) {
        ButtonSizeSet(c.largeButtons);
        ToolPanelsBusy() = c.busy;
        PanelImagePair pair;
        pair.small = strip();
        pair.large = strip();
        pair.kept[0] = c.keptSmall;
        pair.kept[1] = c.keptLarge;
        pair.largeOffset = 77;
        ToolPanelImagesRelease(&pair, c.keepCurrent);
        EXPECT_EQ(c.smallLeft, pair.small != nullptr) << c.largeButtons << c.keepCurrent << c.busy;
        EXPECT_EQ(c.largeLeft, pair.large != nullptr) << c.largeButtons << c.keepCurrent << c.busy;
        EXPECT_EQ(77, pair.largeOffset) << "the offsets stay for a later load";
    }
    // The last row leaves the flag at 1, and a busy flag left behind would make later releases
    // keep their strips.
    ToolPanelsBusy() = 0;
    ToolBarSettingsGet() = saved;
    ToolButtonGeometryGet() = savedGeometry;
}

}  // namespace tool_bar_items_test
}  // namespace drafter
