// The tool-item bases, the caption and activation rules of the small tool windows over a recording window,
// and the drawing colours an item window picks from a real widget on the offscreen display.
#include <gtest/gtest.h>

#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <string>
#include <vector>

#include "database/core/fixed_names.h"
#include "tests/support/temp_folder.h"
#include "ui/framework/item_colours_qt.h"
#include "ui/framework/menu_items.h"
#include "ui/framework/tool_items.h"
#include "ui/framework/window_utils.h"

namespace drafter {
namespace {

// Each setter is given distinct values, so a swapped argument or a field left alone shows up as a
// wrong number.
TEST(ToolItemBases, InitialisersStoreWhatTheyAreGiven) {
    ButtonItemBase item;
    EXPECT_EQ(nullptr, WindowHandleOf(&item));
    EXPECT_TRUE(item.name.empty() && item.firstText.empty() && item.secondText.empty());
    int window = 0;
    EXPECT_EQ(&window, ItemWindowBaseSet(&item, &window));
    EXPECT_EQ(&window, WindowHandleOf(&item));

    NamedItemBase named;
    EXPECT_EQ(1, NamedItemInit(&named, "LAYER", 99, 4, 5));
    EXPECT_EQ("LAYER", named.name);
    EXPECT_EQ(4, NamedItemValue(&named));
    EXPECT_EQ(5, named.second);

    // The button's texts, then the common initialisation: the value kept, the name with two zeros.
    item.first = 8;
    item.second = 9;
    // The 8 and 9 put into first and second beforehand are there to be overwritten: reading 0 from
    // both afterwards proves the call resets them, which default values could not show. The null
    // passed as second text must come back as an empty string.
    EXPECT_EQ(1, ButtonItemTextsSet(&item, "LINE", "Line", nullptr, 7));
    EXPECT_EQ("LINE", item.name);
    EXPECT_EQ("Line", item.firstText);
    EXPECT_EQ("", item.secondText);
    EXPECT_EQ(7, item.value);
    EXPECT_EQ(0, item.first);
    EXPECT_EQ(0, item.second);
}

// A window that records what the caption rules ask of it.
class RecordingWindow : public CaptionWindow {
public:
    // The title areas expected in the caption table depend on this 10: a box or button takes a
    // square of that side from the end of the strip it sits on.
    int height = 10;
    int minimised = 0;
    void* content = nullptr;
    void* focus = nullptr;
    std::vector<std::string> calls;
    std::vector<std::pair<CaptionRect, CaptionColour>> fills;
    // Holds only the latest title area, so each caption case needs a fresh window.
    CaptionRect titleArea;
    // Starts at a colour that no case expects for title text, so a title that is never drawn fails
    // the colour comparison too.
    CaptionColour titleColour = CaptionColour::kWindowFrame;

    int CaptionHeight() const override { return height; }
    int Minimised() const override { return minimised; }
    // Fills go to their own list and not into calls. The order among fills can be checked, but not
    // their order relative to the title and boxes.
    void Fill(const CaptionRect& rect, CaptionColour colour) override { fills.push_back({rect, colour}); }
    void TitleDraw(const CaptionRect& area, int vertical, CaptionColour text) override {
        titleArea = area;
        titleColour = text;
        calls.push_back(vertical ? "title vertical" : "title");
    }
    void SysMenuBoxDraw(int pressed) override { calls.push_back("box " + std::to_string(pressed)); }
    // One method serves both buttons: a nonzero minimise is logged as "min", zero as "max",
    // followed by the pressed state.
    void CaptionButtonDraw(int minimise, int pressed) override {
        calls.push_back(std::string(minimise ? "min " : "max ") + std::to_string(pressed));
    }
    void CaptionPaint(int active) override { calls.push_back("paint " + std::to_string(active)); }
    void DefaultActivate(int active) override { calls.push_back("default " + std::to_string(active)); }
    void* ContentWindow() const override { return content; }
    // Hands back the former focus holder as well as storing the new one, because the activation
    // test expects ToolWindowActivate to return that former holder.
    void* FocusMove(void* window) override {
        void* previous = focus;
        focus = window;
        return previous;
    }
};

bool Same(const CaptionRect& a, const CaptionRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Runs both drawing functions over one table, since they share the layout rules and differ in how
// they treat the active flag.
TEST(CaptionRules, TextAreaSeparatorColoursAndBoxes) {
    const CaptionRect strip{0, 0, 100, 10};
    // vertical, box, minimise, maximise, active, snap: the title area and the colours expected.
    const struct {
        int vertical, sysMenu, minBox, maxBox, active;
        bool snap;
        CaptionRect rect;
        // Room left for the title. In the first case the system box takes 0 to 10 and the two
        // buttons take 80 to 100 of a strip 100 wide, leaving 10 to 80. In the vertical case the
        // same sums run from top to bottom: box above 10, one button below 90.
        CaptionRect area;
        // One unit thick along the far edge of the strip: the bottom row, 9 to 10, when
        // horizontal, and the right column, 9 to 10, when vertical.
        CaptionRect separator;
        CaptionColour background;
        CaptionColour text;
        // The expected order is title, system box, minimise, maximise; a part whose flag is 0
        // leaves no entry.
        std::vector<std::string> calls;
    } cases[] = {
        {0,
         1,
         1,
         1,
         1,
         false,
         strip,
         {10, 0, 80, 10},
         {0, 9, 100, 10},
         CaptionColour::kActiveCaption,
         CaptionColour::kCaptionText,
         {"title", "box 0", "min 0", "max 0"}},
        {0,
         0,
         1,
         0,
         0,
         false,
         strip,
         {0, 0, 90, 10},
         {0, 9, 100, 10},
         CaptionColour::kInactiveCaption,
         CaptionColour::kInactiveCaptionText,
         {"title", "min 0"}},
        // The snap-sizing window ignores the active flag: always the active colours.
        {0,
         0,
         0,
         0,
         0,
         true,
         strip,
         {0, 0, 100, 10},
         {0, 9, 100, 10},
         CaptionColour::kActiveCaption,
         CaptionColour::kCaptionText,
         {"title"}},
        {1,
         1,
         0,
         1,
         1,
         false,
         {0, 0, 10, 100},
         {0, 10, 10, 90},
         {9, 0, 10, 100},
         CaptionColour::kActiveCaption,
         CaptionColour::kCaptionText,
         {"title vertical", "box 0", "max 0"}},
    };
    for (const auto& c : cases) {
        // The flags are printed run together to tell which case failed, as the rectangle checks
        // report only true or false. The first case reads 01111false.
        SCOPED_TRACE(testing::Message()
                     << c.vertical << c.sysMenu << c.minBox << c.maxBox << c.active << c.snap);
        RecordingWindow w;
        if (c.snap) {
            EXPECT_EQ(1, SnapCaptionDraw(&w, c.rect, c.vertical, c.sysMenu, c.minBox, c.maxBox, c.active));
        } else {
            CaptionDraw(&w, c.rect, c.vertical, c.sysMenu, c.minBox, c.maxBox, c.active);
        }
        EXPECT_TRUE(Same(c.area, w.titleArea));
        EXPECT_EQ(c.text, w.titleColour);
        // An assertion rather than an expectation, because fills[0] and fills[1] are read next. A
        // wrong count ends the whole test, so later cases do not run.
        ASSERT_EQ(2u, w.fills.size());
        // The fill order is part of the check: the separator comes first in the frame colour, then
        // the background in the active or inactive colour.
        EXPECT_TRUE(Same(c.separator, w.fills[0].first));
        EXPECT_EQ(CaptionColour::kWindowFrame, w.fills[0].second);
        EXPECT_EQ(c.background, w.fills[1].second);
        EXPECT_EQ(c.calls, w.calls);
    }
}

TEST(CaptionRules, ActivationHandlers) {
    RecordingWindow w;
    // On a window that is not minimised the caption is repainted before the default handling runs.
    SmallCaptionActivate(&w, 1);
    EXPECT_EQ((std::vector<std::string>{"paint 1", "default 1"}), w.calls);
    w.calls.clear();
    w.minimised = 1;
    // Minimised, the window has no caption repaint, but the default handling must still be
    // reached.
    SmallCaptionActivate(&w, 0);
    EXPECT_EQ((std::vector<std::string>{"default 0"}), w.calls);

    // The floating tool window: the activity word follows the flag; the focus goes to the content window.
    int content = 0, before = 0;
    // The two local integers serve only as distinct addresses to stand for windows; their values
    // are never read.
    w.focus = &before;
    EXPECT_EQ(nullptr, ToolWindowActivate(&w, 1));  // no content window
    // The word is set even though no focus could be moved. It is read without naming a window, so
    // it is shared state and not part of w.
    EXPECT_EQ(1, ToolWindowActive());
    w.content = &content;
    EXPECT_EQ(&before, ToolWindowActivate(&w, 1));
    EXPECT_EQ(&content, w.focus);
    // Deactivation returns null although a content window is set, so null does not by itself mean
    // that the content is missing.
    EXPECT_EQ(nullptr, ToolWindowActivate(&w, 0));
    EXPECT_EQ(0, ToolWindowActive());
}

TEST(ItemColoursQt, ARealWidgetGivesItsPalettesFourColours) {
    QWidget widget;
    QPalette palette = widget.palette();
    // The four roles get four different colours, so picking the wrong role cannot pass by chance.
    palette.setColor(QPalette::HighlightedText, QColor(1, 2, 3));
    palette.setColor(QPalette::Highlight, QColor(4, 5, 6));
    palette.setColor(QPalette::ButtonText, QColor(7, 8, 9));
    palette.setColor(QPalette::Button, QColor(10, 11, 12));
    widget.setPalette(palette);
    ItemColours colours;
    // Success is 0 here and refusal is -1, unlike the 1 for success that the item initialisers
    // return.
    ASSERT_EQ(0, DisplayColoursPick(&widget, &colours));
    // Skipping leaves the test at this point, so on a monochrome display the refusal checks
    // further down do not run either.
    if (widget.screen() && widget.screen()->depth() == 1) GTEST_SKIP() << "a monochrome display";
    EXPECT_EQ(QColor(1, 2, 3), colours.selectedText);
    EXPECT_EQ(QColor(4, 5, 6), colours.selectedBackground);
    EXPECT_EQ(QColor(7, 8, 9), colours.text);
    EXPECT_EQ(QColor(10, 11, 12), colours.background);
    EXPECT_EQ(0, colours.monochrome);

    // A refusing default creation refuses the window and picks nothing.
    ItemColours untouched;
    // The lambda takes the place of the default creation step. Its -1 is passed on, and the colour
    // record keeps its initial invalid colours.
    EXPECT_EQ(-1, DisplayColoursPick(&widget, &untouched, [](QWidget*) { return -1; }));
    EXPECT_FALSE(untouched.text.isValid());
    EXPECT_EQ(-1, DisplayColoursPick(nullptr, &untouched));
}

}  // namespace
}  // namespace drafter

namespace drafter {
namespace {

TEST(MenuItemPictures, BitmapOfABitmapItemFromItsFolder) {
    testing_support::TempFolder folder;
    // A 24-bit bitmap stores no alpha: the first pixel goes in as 0x00FF0000 and is expected back
    // as 0xFFFF0000, fully opaque.
    const std::vector<std::uint8_t> bmp = BmpEncode(2, 1, 24, {0x00FF0000, 0x000000FF});
    folder.Write(std::string("SAVEBMP") + kPictureResourceExtension, std::string(bmp.begin(), bmp.end()));
    // The text begins with the BMP signature, so a check of the first two bytes alone would accept
    // it; the loader has to reject what follows.
    folder.Write(std::string("BROKEN") + kPictureResourceExtension, "BM not a picture");
    const PictureModule module{folder.Dir()};

    PopupMenuItem item("SAVEBMP", "SAVE ", "ID_SAVE", kMenuFlagBitmap);
    std::unique_ptr<DecodedBitmap> bitmap = ItemBitmapLoad(&item, &module);
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(2, bitmap->width);
    EXPECT_EQ(0xFFFF0000u, bitmap->pixels[0]);
    // The program's folder when no module is given.
    const std::string held = ItemPictureFolderSet(folder.Dir().c_str());
    EXPECT_NE(nullptr, ItemBitmapLoad(&item, nullptr));
    // The folder is program-wide state, so the earlier one is put back for the tests that run
    // later.
    ItemPictureFolderSet(held.c_str());
    EXPECT_EQ(held, ItemPictureFolder());

    // Not a bitmap item, a missing or damaged picture, a name that is a path: null.
    PopupMenuItem plain("SAVEBMP", "SAVE ", "ID_SAVE", 0);
    // The picture of this name exists and was loaded above, so the null comes from the missing
    // bitmap flag and not from a failed search.
    EXPECT_EQ(nullptr, ItemBitmapLoad(&plain, &module));
    for (const char* name : {"NONE", "BROKEN", "../SAVEBMP"}) {
        PopupMenuItem other(name, "", "", kMenuFlagBitmap);
        EXPECT_EQ(nullptr, ItemBitmapLoad(&other, &module)) << name;
    }
}

// Two groups: A's created bar has a button, a control and a flyout; B's created bar has no strips; B's
// other bar has no window.
int FetchStrips(ToolBarSection* bar, ImageStripPair* strips) {
    // Returning 0 leaves the strips unset, which stands for a bar without images. Otherwise every
    // call makes new bitmaps, so equal pointers later on prove a single fetch.
    if (bar->caption == "nostrips") return 0;
    strips->large = std::make_shared<DecodedBitmap>();
    strips->small = std::make_shared<DecodedBitmap>();
    return 1;
}

TEST(MenuItemPictures, ToolButtonImageListOverCreatedBars) {
    MenuGroupTable table;
    // Only the addresses are used, as non-null windows that mark a bar as created.
    int windows[2];
    std::vector<const ToolButtonItem*> buttons;
    // Builds one bar and adds it to its group. It returns nothing because ASSERT_EQ may only be
    // used in a function returning void.
    auto bar = [&](const char* group, const char* name, const char* caption, void* window,
                   std::vector<int> modes) {
        // The group's document is made on first use, so the second bar of B joins the existing
        // group.
        if (!MenuSetFind(&table, group)) {
            auto doc = std::make_unique<MenuDocument>();
            doc->name = group;
            MenuSetAddDocument(&table, doc);
        }
        auto section = std::make_unique<ToolBarSection>();
        section->caption = caption;
        section->window = window;
        // A record without a button goes in first, so the record of the button at position i
        // within its bar stands at i + 1.
        section->records->records.push_back(std::make_unique<ToolBarRecord>());
        for (int mode : modes) {
            auto item = std::make_unique<ToolButtonItem>("B", "", "");
            // The raw pointer is kept before ownership moves on, so buttons can identify items
            // later. Its order is that of the bar calls: 0 to 2 belong to A, 3 to Empty and 4 to
            // Hidden.
            buttons.push_back(item.get());
            auto record = std::make_unique<ToolButtonRecord>();
            record->mode = static_cast<std::uint16_t>(mode);
            section->ItemAdd(std::move(item), std::move(record));
        }
        std::unique_ptr<MenuObject> content(std::move(section));
        ASSERT_EQ(1, ToolBarAdd(MenuSetFind(&table, group), content, name));
    };
    // Modes 1, 3 and 2 are the button, the control and the flyout, in that order.
    bar("A", "Draw", "", &windows[0], {1, 3, 2});
    bar("B", "Empty", "nostrips", &windows[1], {1});
    bar("B", "Hidden", "", nullptr, {1});

    std::vector<ToolButtonImage> list;
    // The control gets neither an entry nor a cell here, so A's three items give two entries with
    // cells 0 and 1.
    EXPECT_EQ(1, ToolButtonImageListFill(&table, &list, buttons[2], &FetchStrips));
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(buttons[0], list[0].button);
    EXPECT_EQ(0, list[0].imageIndex);
    EXPECT_EQ(1, list[1].imageIndex);
    EXPECT_EQ(list[0].strips.large, list[1].strips.large);  // fetched once per bar
    EXPECT_EQ(list[0].strips.large.get(), list[0].Strip(1));
    EXPECT_EQ(list[0].strips.small.get(), list[0].Strip(0));
    // Emptied between fills so that the entries counted afterwards come from one fill only.
    list.clear();
    EXPECT_EQ(-1, ToolButtonImageListFill(&table, &list, buttons[3], &FetchStrips));  // B's bar adds nothing
    // A colour control between two buttons holds a placeholder cell: the button after it takes cell 2.
    auto* colour = static_cast<ToolButtonRecord*>(
        static_cast<ToolBarSection*>(MenuSetFind(&table, "A")->ToolBars.front()->section.get())
            ->records->records[2].get());
    // This is the control's record, the third after the leading one and the first button. The list
    // still has two entries, since the placeholder uses up a cell without adding an entry; that
    // moves the last index from 1 to 2.
    colour->state = 2;
    list.clear();
    EXPECT_EQ(1, ToolButtonImageListFill(&table, &list, buttons[2], &FetchStrips));
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(0, list[0].imageIndex);
    EXPECT_EQ(2, list[1].imageIndex);
}

}  // namespace
}  // namespace drafter
