// The colour selection and menu choice dialogs through the dialog model with a scripted host: the grid
// cells drawn into a recording image (colours 10, 240 and 249 where the layout puts them, 250 with a tile of
// its own), the choice by tile, number and grid, the special colours refused with the flag 0, cancel giving
// the initial colour back; the menu at the chosen index + 1, null on cancel or when the dialog cannot start.
#include "commands/dialogs/colour_dialogs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace drafter {
namespace colour_dialogs_test {

// The scripted host: the model's operations, and a run that plays the steps ("key=value" sets, "key" runs
// the tile's action; a step on a disabled tile is skipped), then ends with the status given.
std::vector<std::string> g_steps;
int g_endStatus = 1;
std::vector<std::string> g_disabledSeen;

int ScriptRun(Dialog* d) {
    d->ended = 0;
    for (const std::string& step : g_steps) {
        if (d->ended) break;
        const auto eq = step.find('=');
        DialogTile* t = DialogTileFind(d, step.substr(0, eq).c_str());
        if (!t) continue;
        if (t->mode == kDialogTileDisabled) {
            g_disabledSeen.push_back(t->key);
            continue;
        }
        if (eq != std::string::npos) {
            t->value = step.substr(eq + 1);
            continue;
        }
        if (t->routine) t->routine(d, t->key.c_str());
    }
    if (!d->ended) {
        DialogTile* t = DialogTileFind(d, g_endStatus ? kDialogAcceptKey : kDialogCancelKey);
        if (t && t->routine)
            t->routine(d, t->key.c_str());
        else
            DialogModelEnd(d, g_endStatus);
    }
    return d->status;
}

// The recording image: one pixel map per tile.
struct Image {
    int width = 0, height = 0;
    std::vector<int> pixels;
};
std::map<std::string, Image> g_images;
std::string g_drawing;
int g_released = 0;
int ImageSize(Dialog*, const char*, int* w, int* h) {
    *w = 240;
    *h = 50;
    return 1;
}
int ImageStart(Dialog*, const char* key) {
    g_drawing = key;
    Image& im = g_images[key];
    im.width = 240;
    im.height = 50;
    im.pixels.assign(240 * 50, 999);
    return 1;
}
void ImageFill(int x, int y, int w, int h, int colour) {
    Image& im = g_images[g_drawing];
    for (int j = y; j < y + h && j < im.height; ++j)
        for (int i = x; i < x + w && i < im.width; ++i)
            im.pixels[static_cast<std::size_t>(j * im.width + i)] = colour;
}
void ImageEnd() {
    g_drawing.clear();
}
void ImageRelease(Dialog*, const char*) {
    ++g_released;
}

class ColourDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogServices s = DialogConsoleServices();
        s.run = &ScriptRun;
        saved_ = DialogServicesSet(s);
        DialogImageServices images;
        images.size = &ImageSize;
        images.start = &ImageStart;
        images.fill = &ImageFill;
        images.end = &ImageEnd;
        images.release = &ImageRelease;
        savedImages_ = DialogImageServicesSet(images);
        g_steps.clear();
        g_endStatus = 1;
        g_disabledSeen.clear();
        g_images.clear();
        g_released = 0;
    }
    void TearDown() override {
        DialogServicesSet(saved_);
        DialogImageServicesSet(savedImages_);
    }
    DialogServices saved_;
    DialogImageServices savedImages_;
};

int Pixel(const std::string& key, int x, int y) {
    const Image& im = g_images[key];
    return im.pixels[static_cast<std::size_t>(y * im.width + x)];
}

TEST_F(ColourDialogsTest, GridsAreDrawnCellByCell) {
    ColourDialog(1, 1, -5);
    EXPECT_EQ(5, ColourDialogState().value);
    ASSERT_EQ(2u, g_images.size());
    // Cells of 10 x 10 pixels, the last column and row of each cell left in the background.
    EXPECT_EQ(10, Pixel("grid_1", 0, 40));     // bottom-left of the first grid
    EXPECT_EQ(240, Pixel("grid_1", 230, 40));  // bottom-right of the first
    EXPECT_EQ(18, Pixel("grid_1", 0, 0));      // top-left of the first
    EXPECT_EQ(249, Pixel("grid_2", 238, 48));  // bottom-right of the second
    EXPECT_EQ(11, Pixel("grid_2", 5, 5));
    EXPECT_EQ(kColourGridBackground, Pixel("grid_1", 9, 5));  // the gap between cells
    EXPECT_EQ(kColourGridBackground, Pixel("grid_2", 5, 49));
    for (const auto& [key, image] : g_images)
        for (int p : image.pixels) ASSERT_NE(999, p) << key << ": a pixel left unfilled";
    EXPECT_EQ(240, ColourGridHit(0, 235, 45, 240, 50));
    EXPECT_EQ(-1, ColourGridHit(0, 9, 5, 240, 50));
}

TEST_F(ColourDialogsTest, ChoicesAndCancel) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        int endStatus;
        int special;
        int expected;
    };
    const Case cases[] = {
        {"own tile 250", {"c250"}, 1, 1, 250},
        {"own tile 3", {"c3"}, 1, 1, 3},
        {"grid 1 cell", {"grid_1=23,4", "grid_1"}, 1, 1, 240},
        {"grid 2 cell", {"grid_2=23,4", "grid_2"}, 1, 1, 249},
        {"bad cell", {"grid_2=24,0", "grid_2"}, 1, 1, 7},
        {"typed number", {"colour_number=123"}, 1, 1, 123},
        {"by layer allowed", {"c256"}, 1, 1, 256},
        {"by layer refused", {"c256"}, 1, 0, 7},
        {"by block typed refused", {"colour_number=0", "colour_number"}, 1, 0, 7},
        {"cancel after a pick", {"c250"}, 0, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_steps = c.steps;
        g_endStatus = c.endStatus;
        EXPECT_EQ(c.expected, ColourDialog(7, c.special, 0));
    }
}

TEST_F(ColourDialogsTest, SpecialFlagZeroDisablesTheTwoTiles) {
    g_steps = {"c0", "c256"};
    EXPECT_EQ(4, ColourDialog(4, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"c0", "c256"}), g_disabledSeen);
}

// The menu set of the test: three menus.
int g_menuObjects[3] = {};
int MenuCount() {
    return 3;
}
std::string MenuName(int i) {
    return "menu" + std::to_string(i);
}
std::string MenuCurrent() {
    return "menu2";
}
void* MenuAt(int i) {
    return i >= 1 && i <= 3 ? &g_menuObjects[i - 1] : nullptr;
}

TEST_F(ColourDialogsTest, MenuChoice) {
    MenuChoiceServices m;
    m.count = &MenuCount;
    m.name = &MenuName;
    m.current = &MenuCurrent;
    m.menuAt = &MenuAt;
    const MenuChoiceServices old = MenuChoiceServicesSet(m);
    struct Case {
        std::vector<std::string> steps;
        int end;
        void* expected;
    };
    const Case cases[] = {
        {{}, 1, &g_menuObjects[1]},  // the current menu's list value
        {{"menu_list=0"}, 1, &g_menuObjects[0]},
        {{"menu_image_3"}, 1, &g_menuObjects[2]},  // an image tile chooses its menu
        {{"menu_list=0"}, 0, nullptr},             // cancelled
        {{"menu_list=7"}, 1, nullptr},             // past the set
    };
    for (const Case& c : cases) {
        g_steps = c.steps;
        g_endStatus = c.end;
        EXPECT_EQ(c.expected, MenuChoiceDialog());
    }
    EXPECT_EQ(5 * kMenuChoiceImageTiles, g_released);
    // Without a host the dialog cannot start.
    DialogServicesSet(DialogServices{});
    EXPECT_EQ(nullptr, MenuChoiceDialog());
    EXPECT_EQ(9, ColourDialog(9, 1, 0));
    MenuChoiceServicesSet(old);
}

}  // namespace colour_dialogs_test
}  // namespace drafter
