// The image file of a menu's tool bars: the strips made from the group's pictures (scaled into their cells,
// blank cells for missing ones, the placeholder of the built-in control), the bars left out, the layout, the
// load back through the tool bars' build, and the update that keeps the old file's strips.
#include "app/menus/image_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/engine_startup.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_compiler.h"
#include "app/menus/menu_files.h"
#include "app/menus/menu_swaps.h"
#include "database/core/fixed_names.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace image_cache_test {

using testing_support::TempFolder;
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;
constexpr std::uint32_t kBlank = kToolImageBlank;
constexpr std::uint32_t kHolder = 0xE0E0E0;  // the placeholder's middle

// FULL: a button, a space, a flyout, the built-in control with a picture and one without (not counted).
// GAP: a button without its large picture, then one with both. LOST: its last button lacks a picture.
// EMPTY: no records at all.
const char kSource[] =
    "group = PICS\n:: toolbars\n"
    "bar [Full] 1 1 0\nbutton ^T1^ [One] [red] [blue] ONE\nspace\ncontrol ^T2^ [Fly] [green] [red] [x] 1\n"
    "builtin ^T3^ 2\nbuiltin ^T4^ 1\n"
    "bar [Gap] 1 1 0\nbutton [A] [missing] [blue] A\nbutton [B] [red] [blue] B\n"
    "bar [Lost] 1 1 0\nbutton [C] [red] [blue] C\nbutton [D] [red] [missing] D\n"
    "bar [Empty] 1 1 0\n";

// A support directory of the test's own, with the group's picture folder when asked; the old one comes back.
struct PictureWorld {
    TempFolder support, menus;
    char saved[sizeof ProgramStartupState().supportDirectory];
    explicit PictureWorld(bool withFolder) {
        StartupState& startup = ProgramStartupState();
        std::memcpy(saved, startup.supportDirectory, sizeof saved);
        std::snprintf(startup.supportDirectory, sizeof startup.supportDirectory, "%s", support.Dir().c_str());
        if (withFolder) fs::create_directories(Folder());
    }
    ~PictureWorld() { std::memcpy(ProgramStartupState().supportDirectory, saved, sizeof saved); }
    std::string Folder() const { return support.Dir() + kItemModuleFolder + "PICS/"; }
    void Picture(const std::string& name, int side, std::uint32_t rgb) const {
        const Bytes bytes = BitmapStreamBytes(DeviceBitmapMake(side, side, rgb));
        std::ofstream(Folder() + name + kPictureResourceExtension, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The three pictures: red larger than a small cell, blue smaller than both, green larger than both.
    void Pictures(std::uint32_t redAs = kRed) const {
        Picture("red", 4, redAs);
        Picture("blue", 2, kBlue);
        Picture("green", 64, kGreen);
    }
    std::string Base() const { return menus.Dir() + "m"; }
    std::string Images() const { return Base() + kMenuImagesExtension; }
    void Compile(MenuDocument* doc, const std::string& source) const {
        menus.Write("m.dfm", source);
        ASSERT_EQ(1, MenuSourceCompile(doc, Base().c_str(), kMenuSourceExtension));
        ASSERT_TRUE(MenuCompileDiagnostics().empty()) << MenuCompileDiagnostics().front().text;
        doc->path = Base() + kMenuCompiledExtension;
    }
};

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint32_t FirstWord(const Bytes& b) {
    return b.size() < 4 ? 0 : b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// The middle of each cell of the strip at offset (cells of size pixels); empty when no image is there.
std::vector<std::uint32_t> Cells(const Bytes& file, std::uint32_t offset, int size,
                                 std::size_t* used = nullptr) {
    DeviceBitmap strip;
    if (offset >= file.size() || !BitmapStreamLoad(file.data() + offset, file.size() - offset, &strip, used))
        return {};
    std::vector<std::uint32_t> middles;
    if (strip.height != size || strip.width % size != 0) return {0xBAD};
    for (int x = size / 2; x < strip.width; x += size) middles.push_back(strip.At(x, size / 2));
    return middles;
}

using Index = std::map<std::string, std::pair<std::uint32_t, std::uint32_t>>;

struct BarCells {
    std::vector<std::uint32_t> large, small;
};

// Each bar's strips, checked for the layout: the first at 4, each bar's large strip then its small one
// back to back in the bars' order, the index right after the last.
std::map<std::string, BarCells> StripsOf(const Bytes& file, const std::vector<std::string>& order) {
    Index index;
    EXPECT_EQ(1, ImageIndexRead(file, &index));
    std::map<std::string, BarCells> bars;
    std::uint32_t next = 4;
    for (const std::string& name : order) {
        auto found = index.find(name);
        if (found == index.end()) continue;
        std::size_t largeBytes = 0, smallBytes = 0;
        BarCells cells{Cells(file, found->second.first, kToolImageLarge, &largeBytes),
                       Cells(file, found->second.second, kToolImageSmall, &smallBytes)};
        EXPECT_EQ(next, found->second.first) << name;
        EXPECT_EQ(next + largeBytes, found->second.second) << name;
        next = static_cast<std::uint32_t>(found->second.second + smallBytes);
        bars[name] = cells;
    }
    EXPECT_EQ(index.size(), bars.size());
    EXPECT_EQ(next, FirstWord(file));
    return bars;
}

const std::vector<std::string> kOrder = {"FULL", "GAP", "LOST", "EMPTY"};

bool operator==(const BarCells& a, const BarCells& b) {
    return a.large == b.large && a.small == b.small;
}

void PrintTo(const BarCells& c, std::ostream* os) {
    *os << "large:";
    for (auto v : c.large) *os << " " << std::hex << v;
    *os << " small:";
    for (auto v : c.small) *os << " " << std::hex << v;
}

// With the pictures, and without the group's picture folder: which bars have strips and what their cells
// show; the file written by the compiled-file write and its bars loaded back through MenuImagesLoad, the
// built bars knowing where their strips are.
TEST(ImageCacheTest, StripsFollowTheGroupsPictures) {
    struct Case {
        const char* what;
        bool folder;
        std::map<std::string, BarCells> bars;
    };
    const Case cases[] = {
        {"pictures",
         true,
         {{"FULL", {{kRed, kGreen, kHolder}, {kBlue, kRed, kHolder}}},
          {"GAP", {{kBlank, kRed}, {kBlank, kBlue}}},
          {"EMPTY", {{kBlank}, {kBlank}}}}},
        {"no picture folder",
         false,
         {{"FULL", {{kBlank, kBlank, kHolder}, {kBlank, kBlank, kHolder}}}, {"EMPTY", {{kBlank}, {kBlank}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureWorld world(c.folder);
        if (c.folder) world.Pictures();
        MenuDocument doc;
        world.Compile(&doc, kSource);
        ASSERT_EQ(1, MenuCompiledWrite(&doc, world.Base().c_str()));
        const Bytes file = ReadFile(world.Images());
        EXPECT_EQ(c.bars, StripsOf(file, kOrder));
        // The placeholder keeps its frame.
        DeviceBitmap full;
        Index index;
        ASSERT_EQ(1, ImageIndexRead(file, &index));
        ASSERT_EQ(1, BitmapStreamLoad(file.data() + index["FULL"].first, file.size() - index["FULL"].first,
                                      &full, nullptr));
        EXPECT_EQ(0x404040u, full.At(2 * kToolImageLarge, 0));

        // Loaded back: the index, and each built bar's offsets.
        MenuWindowHooks hooks;
        hooks.toolBarBuild = &ToolBarBuildHook;
        const MenuWindowHooks previous = MenuWindowHooksSet(hooks);
        MenuDocument back;
        ASSERT_EQ(1, MenuArchiveLoad(&back, doc.path.c_str(), false));
        back.path = doc.path;
        std::uint32_t ids = kMenuFirstCommandId;
        EXPECT_EQ(1, MenuImagesLoad(&back, &ids));
        MenuWindowHooksSet(previous);
        for (const char* name : {"FULL", "GAP"}) {
            SCOPED_TRACE(name);
            const ToolBarModel* model = ToolBarModelOf(MenuToolBarFind(&back, name));
            ASSERT_NE(nullptr, model);
            const bool has = c.bars.count(name) != 0;
            EXPECT_EQ(has, MenuImageIndexLookup(&back, name, nullptr, nullptr) == 1);
            EXPECT_EQ(has ? index[name].first : 0u, model->largeOffset);
            EXPECT_EQ(has ? index[name].second : 0u, model->smallOffset);
            if (has) {
                EXPECT_EQ(c.bars.at(name).large, Cells(file, model->largeOffset, kToolImageLarge));
            }
        }
        ToolBarModelsDrop(&back);
    }
}

// The update keeps the strips of the old file (the pictures have changed since: red is now yellow) while
// they fit the bar; without an old file, with a damaged one, or for a bar that has grown, the strips are made
// afresh from the pictures. The built bar learns its new offsets; nothing but the new file is left.
TEST(ImageCacheTest, UpdateKeepsTheOldFilesStripsWhileTheyFit) {
    enum Old { kKept, kNone, kDamaged, kBarGrown };
    struct Case {
        const char* what;
        Old old;
        std::uint32_t fullFirst;  // FULL's first large cell afterwards
        std::size_t fullCells;
        std::uint32_t gapSecond;  // GAP's second large cell (GAP does not change)
    };
    const Case cases[] = {
        {"old strips kept", kKept, kRed, 3, kRed},
        {"no old file", kNone, kYellow, 3, kYellow},
        {"damaged old file", kDamaged, kYellow, 3, kYellow},
        {"bar grown", kBarGrown, kYellow, 4, kRed},
    };
    std::string grown = kSource;
    grown.replace(grown.find("space\n"), 6, "button [New] [green] [green] NEW\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureWorld world(true);
        world.Pictures();
        MenuDocument first;
        world.Compile(&first, kSource);
        ASSERT_EQ(1, ImageCacheWriteTo(&first, world.Images()));
        world.Pictures(kYellow);
        MenuDocument grownDoc;
        MenuDocument* doc = &first;
        if (c.old == kNone) fs::remove(world.Images());
        if (c.old == kDamaged) world.menus.Write("m.dfy", std::string("\x08\0\0\0garbage!", 12));
        if (c.old == kBarGrown) {
            world.Compile(&grownDoc, grown);
            doc = &grownDoc;
        }
        // The bar's model, built before, with offsets the update must replace.
        std::uint32_t ids = kMenuFirstCommandId;
        ToolBarSection* full = MenuToolBarFind(doc, "FULL");
        ASSERT_EQ(1, ToolBarBuildHook(doc, full, {}, &ids));
        ToolBarModelOf(full)->largeOffset = ToolBarModelOf(full)->smallOffset = 1;

        ASSERT_EQ(1, ImageCacheUpdate(doc));
        const Bytes file = ReadFile(world.Images());
        const auto bars = StripsOf(file, kOrder);
        ASSERT_EQ(1u, bars.count("FULL"));
        ASSERT_EQ(c.fullCells, bars.at("FULL").large.size());
        EXPECT_EQ(c.fullFirst, bars.at("FULL").large[0]);
        EXPECT_EQ(c.gapSecond, bars.at("GAP").large[1]);
        std::uint32_t large = 0, small = 0;
        ASSERT_EQ(1, MenuImageIndexLookup(doc, "FULL", &large, &small));
        if (c.old == kKept) {
            EXPECT_EQ(large, ToolBarModelOf(full)->largeOffset);
            EXPECT_EQ(small, ToolBarModelOf(full)->smallOffset);
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(world.menus.Dir()))
            left.push_back(entry.path().filename());
        std::sort(left.begin(), left.end());
        EXPECT_EQ((std::vector<std::string>{"m.dfm", "m.dfy"}), left);
        ToolBarModelsDrop(doc);
    }
}

// The cells a bar's strips take, and what goes into them.
TEST(ImageCacheTest, CapacityCountsThePictureRecordsAndTheStripsGrowWhenFull) {
    struct Case {
        const char* what;
        const char* lines;
        int capacity;
    };
    const Case cases[] = {
        {"no records", "", 1},
        {"space and other controls only", "space\nbuiltin 1\nbuiltin 3\n", 1},
        {"button, flyout, control 2", "button [a] [b] [c] A\ncontrol [f] [x] [y] [z] 0\nbuiltin 2\nspace\n",
         3},
        {"two buttons", "button [a] [b] [c] A\nbutton [d] [e] [f] B\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureWorld world(false);
        MenuDocument doc;
        world.Compile(&doc, std::string("group = CAP\n:: toolbars\nbar [T] 1 1 0\n") + c.lines);
        EXPECT_EQ(c.capacity, ToolBarImageCapacity(MenuToolBarFind(&doc, "T")));
    }
    EXPECT_EQ(1, ToolBarImageCapacity(nullptr));

    ImagePair pair = ImagePairMake(1);
    EXPECT_EQ(0, ImagePairAppend(&pair, DeviceBitmap{}, DeviceBitmapMake(16, 16, kRed)));
    ASSERT_EQ(1, ImagePairAppend(&pair, DeviceBitmapMake(32, 32, kRed), DeviceBitmapMake(5, 5, kBlue)));
    ASSERT_EQ(1, ImagePairAppend(&pair, DeviceBitmapMake(8, 8, kGreen), DeviceBitmapMake(16, 16, kYellow)));
    EXPECT_EQ(2, pair.count);
    ASSERT_EQ(2 * kToolImageLarge, pair.large.width);
    EXPECT_EQ(kRed, pair.large.At(0, 0));
    EXPECT_EQ(kGreen, pair.large.At(kToolImageLarge, kToolImageLarge - 1));
    EXPECT_EQ(kBlue, pair.small.At(kToolImageSmall - 1, 0));
    EXPECT_EQ(kYellow, pair.small.At(kToolImageSmall, 0));
}

// A picture name is a file of the folder, never a path; a file that is no picture is no picture.
TEST(ImageCacheTest, PicturesAreFilesOfTheGroupsFolderOnly) {
    PictureWorld world(true);
    world.Pictures();
    std::ofstream(world.Folder() + "text" + kPictureResourceExtension) << "BM but not a picture";
    std::ofstream(world.support.Dir() + "outside" + kPictureResourceExtension) << "";
    MenuDocument doc("PICS", "");
    DeviceBitmap picture;
    struct Case {
        const char* name;
        int result;
    };
    const Case cases[] = {{"green", 1},         {"", 0},  {"missing", 0}, {"text", 0},
                          {"../../outside", 0}, {"..", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, ToolPictureLoad(&doc, c.name, kToolImageSmall, &picture));
    }
    ASSERT_EQ(1, ToolPictureLoad(&doc, "green", kToolImageSmall, &picture));
    EXPECT_EQ(kToolImageSmall, picture.width);
    EXPECT_EQ(kToolImageSmall, picture.height);
    doc.resourceModule = nullptr;
}

}  // namespace image_cache_test
}  // namespace drafter
