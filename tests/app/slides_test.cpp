// Slides: files made by the slide writer (and byte-order, older-header and odd-record twins of them) shown
// into a viewport record over a recording display driver; libraries, preloads and scaled shows.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/view/slides.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/viewport_draw.h"
#include "input/line_input.h"
#include "input/pixel_geometry.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace slides_test {

// One call of the driver's vector entry as the tests compare it: two endpoints in screen pixels
// and the colour. The defaulted equality lets a whole list of these be compared at once, so the
// order and number of the lines are checked along with their coordinates.
struct Drawn {
    int x1, y1, x2, y2, colour;
    bool operator==(const Drawn&) const = default;
};
// The recorders are installed as plain function pointers, so they have no object to write to and
// use these globals. The contents outlive a test; Forget empties them in SetUp and between the
// cases of a table.
std::vector<Drawn> g_vectors;
std::vector<std::vector<PixelPoint>> g_polygons;
int g_clears = 0;

// The three unnamed arguments are not recorded, so a change in what is passed there goes unnoticed
// by these tests.
void RecordVector(int x1, int y1, int x2, int y2, int colour, int, int, int) {
    g_vectors.push_back({x1, y1, x2, y2, colour});
}
// A call with a null polygon adds nothing. The vertices are copied out, so the record stays valid
// whatever the caller does with its buffer after the call.
void RecordPolygon(const ScreenPolygon* whole, int, int) {
    if (whole) g_polygons.emplace_back(whole->vertices, whole->vertices + whole->count);
}
void RecordClear() {
    ++g_clears;
}

// Gives each test its own folder as the working directory, a recording driver and a 200 x 100
// viewport, and puts the replaced global state back afterwards. File names in the tests are
// therefore relative and cannot collide between tests.
class SlidesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/slides_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        // The driver in use must be copied before View binds the recording one, or TearDown would
        // have nothing to return to.
        savedDriver_ = DisplayDriver();
        // Starts from the null driver's entries and replaces just those the tests watch, so other
        // display calls still find an entry.
        ops_ = NullDisplayDriverOps();
        ops_.vector = &RecordVector;
        ops_.polygon = &RecordPolygon;
        ops_.clearScreen = &RecordClear;
        ops_.polygonWhole = 1;
        ops_.screenAspect = 1.0;
        savedViewport_ = CurrentViewport;
        viewport_ = Viewport{};
        // View binds ops_, so the recorders above have to be in the table by now.
        View(200, 100, 2.0);
        CurrentViewport = &viewport_;
        savedLayout_ = TiledLayout;
        TiledLayout = 1;
        DrawColour = 0;
        SlideDisplayReset();
        // Comes after the bind and the reset, so that anything these steps recorded is not counted
        // for the test.
        Forget();
        CommandFailedFlag() = 0;
    }
    void TearDown() override {
        SlideDisplayReset();
        CurrentViewport = savedViewport_;
        TiledLayout = savedLayout_;
        DisplayDriverBind(&savedDriver_);
        CommandFailedFlag() = 0;
        // The process leaves the folder before it is deleted; otherwise the next test would read a
        // working directory that no longer exists.
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
    }
    // The viewport covers the whole screen of the driver.
    void View(int width, int height, double aspect) {
        // Sizes are counts and the limits are the highest pixel numbers: a width of 200 gives 199.
        ops_.screenMaxX = width - 1;
        ops_.screenMaxY = height - 1;
        // Binds again on every change of size, after the new limits are in the table, so that
        // driver and viewport agree before the next show.
        DisplayDriverBind(&ops_);
        viewport_.pixelX1 = width - 1;
        viewport_.pixelY1 = height - 1;
        viewport_.screenWidth = static_cast<std::uint32_t>(width);
        viewport_.screenHeight = static_cast<std::uint32_t>(height);
        viewport_.aspectRatio() = aspect;
    }
    static void Forget() {
        g_vectors.clear();
        g_polygons.clear();
        g_clears = 0;
    }
    static void Write(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the bytes as built. The stream is a temporary and closes at the end of
        // the statement, so the file is complete before a show opens it.
        std::ofstream(name, std::ios::binary) << bytes;
    }
    // Shows a name as typed at the file prompt → SlideShow's answer.
    static int Show(const std::string& name) {
        // The name goes into the input slot first, because SlideShow is given the slot and not the
        // name. The answers seen in these tests are 1 for shown or preloaded, 0 for nothing found
        // and -1 for a damaged slide.
        SlideNameSet(kSlideNameInput, name.c_str());
        return SlideShow(kSlideNameInput, 0);
    }

    std::filesystem::path dir_, oldDir_;
    DisplayDriverOps savedDriver_{};
    DisplayDriverOps ops_{};
    Viewport* savedViewport_ = nullptr;
    Viewport viewport_{};
    std::int16_t savedLayout_ = 0;
};

// The vector (10, 20) - (30, 40) in colour 3 in a slide of the given make.
std::string OneVector(int highX, int highY, double aspect, bool bigEndian = false, int level = 2) {
    // The fourth argument, 1, passes without the warning about another kind of display; 7 brings
    // it. Level 1 writes the older 40-byte header.
    SlideWriter w(highX, highY, aspect, 1, bigEndian, level);
    w.Colour(3);
    w.Vector(10, 20, 30, 40);
    return w.Finish();
}

TEST_F(SlidesTest, SlidesOfEveryMakeDrawTheirVectorsScaledIntoTheViewport) {
    struct Case {
        const char* what;
        std::string bytes;
        int width, height;
        double aspect;
        Drawn expected;
    };
    // The expected values follow from fitting the slide by aspect ratio. In the wider case the
    // ratio is 2 against 1, so x keeps its scale and y is halved: (10, 20) becomes (10, 10) and
    // (30, 40) becomes (30, 20). In the narrower case x is halved instead, giving 5 and 15.
    const Case cases[] = {
        {"exact fit, unscaled", OneVector(199, 99, 2.0), 200, 100, 2.0, {10, 20, 30, 40, 3}},
        {"big-endian twin", OneVector(199, 99, 2.0, true), 200, 100, 2.0, {10, 20, 30, 40, 3}},
        {"older 40-byte header", OneVector(199, 99, 2.0, false, 1), 200, 100, 2.0, {10, 20, 30, 40, 3}},
        // A wider slide fills the width and a reduced height: y factor 65536 / 2 x 1.
        {"wider slide", OneVector(99, 99, 2.0), 100, 100, 1.0, {10, 10, 30, 20, 3}},
        // A narrower one fills the height and a reduced width.
        {"narrower slide", OneVector(99, 99, 0.5), 100, 100, 1.0, {5, 20, 15, 40, 3}},
        // Same size but another aspect ratio: rescaled, factor 65536 in x, half in y.
        {"same size, other aspect", OneVector(199, 99, 4.0), 200, 100, 2.0, {10, 10, 30, 20, 3}},
        // A slide of twice the viewport's size at the same aspect ratio: halved.
        {"twice the size", OneVector(399, 199, 2.0), 200, 100, 2.0, {5, 10, 15, 20, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        View(c.width, c.height, c.aspect);
        Write("s.dfsl", c.bytes);
        // A new capture for each case, so a message from an earlier case cannot satisfy or spoil
        // this one.
        ConsoleCapture console;
        EXPECT_EQ(1, Show("s"));
        // Stops here on a wrong count, because the next check reads the first element.
        ASSERT_EQ(1u, g_vectors.size());
        EXPECT_EQ(c.expected, g_vectors[0]);
        EXPECT_EQ(1, g_clears);  // the viewport is cleared for the slide
        EXPECT_EQ(std::string::npos, console.Text().find("another kind of display")) << console.Text();
        // The busy flag must be down again after the show, and a successful show must not mark the
        // command as failed.
        EXPECT_EQ(0, DisplayBusyFlag);
        EXPECT_EQ(0, CommandFailedFlag());
    }
}

TEST_F(SlidesTest, RecordsOfEveryKindAreReadAsTheirWordsSay) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing. Each
        // writes its records into a writer whose header the loop has already set up.
        void (*build)(SlideWriter& w);
        std::vector<Drawn> vectors;
        std::vector<int> polygonCounts;
        const char* message;  // part of the console text, or null for none
    };
    // Vectors without a colour record are expected in colour 0, the value SetUp gives DrawColour.
    // The messages are matched by a part of their text, so the rest of the wording may change.
    const Case cases[] = {
        {"vectors beyond the viewport are cut off at its edge",
         [](SlideWriter& w) { w.Vector(100, 50, 300, 50); },
         {{100, 50, 199, 50, 0}},
         {},
         nullptr},
        {"0xFC01 to 0xFCFF are skipped, 0xFC00 ends",
         [](SlideWriter& w) {
             // Both ends of the skipped range are tried. The vector after 0xFC00 must not be
             // drawn, although Finish adds an end record of its own later.
             w.Word(0xFC01);
             w.Word(0xFCFF);
             w.Vector(1, 2, 3, 4);
             w.Word(0xFC00);
             w.Vector(5, 6, 7, 8);
         },
         {{1, 2, 3, 4, 0}},
         {},
         nullptr},
        {"a common-endpoint vector ends at the previous vector's from point",
         [](SlideWriter& w) {
             w.Vector(10, 10, 20, 20);
             // The offset is added to the previous from point: (10 + 5, 10 - 3) gives (15, 7), and
             // the line runs back to (10, 10).
             w.CommonEndVector(5, -3);
         },
         {{10, 10, 20, 20, 0}, {15, 7, 10, 10, 0}},
         {},
         nullptr},
        {"offset vectors are taken from the last from point",
         [](SlideWriter& w) {
             w.Vector(10, 10, 20, 20);
             // Both ends are offsets from (10, 10), not from the previous end point: (-1, 1) gives
             // (9, 11) and (2, 2) gives (12, 12).
             w.OffsetVector(-1, 1, 2, 2);
         },
         {{10, 10, 20, 20, 0}, {9, 11, 12, 12, 0}},
         {},
         nullptr},
        {"colour records set the drawing colour",
         [](SlideWriter& w) {
             w.Colour(5);
             w.Vector(1, 1, 2, 2);
             // The masked value is 255, the highest colour that fits in one byte.
             w.Colour(0x1FF & 0xFF);
             w.Vector(3, 3, 4, 4);
         },
         {{1, 1, 2, 2, 5}, {3, 3, 4, 4, 255}},
         {},
         nullptr},
        {"a fill of 10 vertices is drawn",
         [](SlideWriter& w) {
             std::vector<std::pair<int, int>> v;
             // The largest vertex is (9, 81), inside the 200 x 100 viewport, so clipping cannot
             // change the number of vertices.
             for (int i = 0; i < 10; ++i) v.emplace_back(i, i * i);
             w.Fill(1, v);
         },
         {},
         {10},
         nullptr},
        {"a fill of 11 vertices is dropped with its count",
         [](SlideWriter& w) {
             std::vector<std::pair<int, int>> v;
             for (int i = 0; i < 11; ++i) v.emplace_back(i, i);
             w.Fill(1, v);
         },
         {},
         {},
         "of 11 vertices"},
        {"a fill of 2 vertices is dropped",
         [](SlideWriter& w) {
             w.Fill(1, {{1, 1}, {2, 2}});
         },
         {},
         {},
         "of 2 vertices"},
        {"a start right after a start is a start again",
         [](SlideWriter& w) {
             for (int i = 0; i < 2; ++i) {
                 // Three words form a start record, written by hand twice before Fill writes its
                 // own. The repeated starts must neither count as vertices nor produce an extra
                 // polygon, so one triangle is expected.
                 w.Word(0xFD00);
                 w.Word(0);
                 w.Word(static_cast<std::uint16_t>(-4));
             }
             w.Fill(4, {{1, 1}, {5, 1}, {5, 5}});
         },
         {},
         {3},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        SlideWriter w(199, 99, 2.0, 1);
        c.build(w);
        Write("r.dfsl", w.Finish());
        ConsoleCapture console;
        // A dropped fill is reported but does not fail the show, so the answer is 1 for those
        // cases too.
        EXPECT_EQ(1, Show("r"));
        EXPECT_EQ(c.vectors, g_vectors);
        std::vector<int> counts;
        // Just the vertex counts are compared; the positions and colour of the fills are not
        // checked here.
        for (const auto& p : g_polygons) counts.push_back(static_cast<int>(p.size()));
        EXPECT_EQ(c.polygonCounts, counts);
        if (c.message) {
            EXPECT_NE(std::string::npos, console.Text().find(c.message)) << console.Text();
        } else {
            EXPECT_EQ(std::string::npos, console.Text().find("left out")) << console.Text();
        }
    }
}

TEST_F(SlidesTest, DamagedSlidesFailWithTheirMessageAndCloseEverything) {
    const std::string good = OneVector(199, 99, 2.0);
    struct Case {
        const char* what;
        std::string bytes;
        int vectors;  // drawn before the failure
    };
    // The wrong signature text is 42 bytes long, more than the older header, so it is refused for
    // its contents and not its length. Taking 4 bytes off removes the 2-byte end record and the
    // last word of the vector; taking 2 off leaves the vector whole. That vector is drawn before
    // the missing end is noticed, since records are drawn as they are read.
    const Case cases[] = {
        {"cut inside the header", good.substr(0, 25), 0},
        {"cut inside the probe", good.substr(0, 10), 0},
        {"wrong signature", "NOT A SLIDE AT ALL, NOT AT ALL, NOT AT ALL", 0},
        {"cut inside a record", good.substr(0, good.size() - 4), 0},
        {"no end record", good.substr(0, good.size() - 2), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        // The previous case left the flag at 1, which would make the check below pass without a
        // new failure.
        CommandFailedFlag() = 0;
        Write("bad.dfsl", c.bytes);
        ConsoleCapture console;
        EXPECT_EQ(-1, Show("bad"));
        EXPECT_EQ(1, CommandFailedFlag());
        EXPECT_NE(std::string::npos, console.Text().find("could not be read")) << console.Text();
        EXPECT_EQ(c.vectors, static_cast<int>(g_vectors.size()));
        EXPECT_EQ(0, DisplayBusyFlag);
        EXPECT_EQ(0, SlidePending());
    }
}

// A differing fill mode is a warning and no refusal: the message appears, and the vector is still
// drawn.
TEST_F(SlidesTest, AnotherDisplaysSlideWarnsAndIsShown) {
    SlideWriter w(199, 99, 2.0, 7);  // another fill mode than the driver's
    w.Vector(1, 2, 3, 4);
    Write("other.dfsl", w.Finish());
    ConsoleCapture console;
    EXPECT_EQ(1, Show("other"));
    EXPECT_NE(std::string::npos, console.Text().find("another kind of display")) << console.Text();
    EXPECT_EQ(1u, g_vectors.size());
}

TEST_F(SlidesTest, LibrariesFindUpperCaseNamesAndRefuseWhatIsWrong) {
    SlideWriter one(199, 99, 2.0, 1), two(199, 99, 2.0, 1), low(199, 99, 2.0, 1);
    one.Vector(1, 1, 2, 2);
    two.Vector(3, 3, 4, 4);
    low.Vector(5, 5, 6, 6);
    // By default the builder stores names in upper case; false as the second argument keeps them
    // as given. Lookups use the upper-case form, so Two finds TWO, while low is searched as LOW
    // and misses the entry stored in lower case.
    Write("parts.dfsb", SlideLibraryBuild({{"one", one.Finish()}, {"TWO", two.Finish()}}));
    Write("lower.dfsb", SlideLibraryBuild({{"low", low.Finish()}}, false));
    std::string bad = SlideLibraryBuild({{"one", OneVector(199, 99, 2.0)}});
    // Spoils one character of the library's signature and leaves the rest valid, so the refusal
    // must come from the signature check.
    bad[3] = 'x';
    Write("bad.dfsb", bad);
    struct Case {
        const char* name;
        int result;
        std::vector<Drawn> vectors;
        const char* message;
    };
    const Case cases[] = {
        {"parts(one)", 1, {{1, 1, 2, 2, 0}}, nullptr},
        {"parts(Two)", 1, {{3, 3, 4, 4, 0}}, nullptr},
        {"lower(low)", 0, {}, "no slide LOW in the library lower"},
        {"parts(three)", 0, {}, "no slide THREE in the library parts"},
        {"bad(one)", 0, {}, "not a slide library"},
        {"missing(one)", 0, {}, nullptr},
        {"parts(one", 0, {}, nullptr},  // no ')' and no library kept: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        ConsoleCapture console;
        // A missing or refused library answers 0, unlike a damaged slide, which answers -1.
        EXPECT_EQ(c.result, Show(c.name));
        EXPECT_EQ(c.vectors, g_vectors);
        if (c.message) {
            EXPECT_NE(std::string::npos, console.Text().find(c.message)) << console.Text();
        }
    }
}

TEST_F(SlidesTest, AKeptLibraryIsOpenedOnce) {
    SlideWriter one(199, 99, 2.0, 1), two(199, 99, 2.0, 1);
    one.Vector(1, 1, 2, 2);
    two.Vector(3, 3, 4, 4);
    const std::string library = SlideLibraryBuild({{"one", one.Finish()}, {"two", two.Finish()}});
    Write("kept.dfsb", library);
    // Has to be asked for before the first show, since that show opens the library and leaves its
    // stream open.
    SlideLibraryKeepOpen();
    EXPECT_EQ(1, Show("kept(one)"));
    // The file is gone from the folder: the kept stream still serves the next show.
    std::filesystem::remove("kept.dfsb");
    // On a POSIX system a removed file stays readable through a stream that is already open.
    EXPECT_EQ(1, Show("kept(two)"));
    // A name with '(' and no ')' looks in the library kept open.
    EXPECT_EQ(1, Show("kept(one"));
    // The records are not emptied between the shows, so the third vector belongs to the third show
    // and must be the one of slide one.
    ASSERT_EQ(3u, g_vectors.size());
    EXPECT_EQ((Drawn{1, 1, 2, 2, 0}), g_vectors[2]);
    SlideLibraryRelease();
    EXPECT_EQ(0, Show("kept(one)"));  // released: searched again, and gone

    SlideLibraryRelease();
}

TEST_F(SlidesTest, APreloadChecksTheSlideAndTheNextShowDrawsItWithoutASearch) {
    Write("pre.dfsl", OneVector(199, 99, 2.0));
    // The leading asterisk asks for a preload: the slide is checked and kept pending, with nothing
    // drawn and no clear.
    EXPECT_EQ(1, Show("*pre"));
    EXPECT_TRUE(g_vectors.empty());
    EXPECT_EQ(0, g_clears);
    EXPECT_EQ(1, SlidePending());
    // With the file gone, the next show can succeed only from the pending slide.
    std::filesystem::remove("pre.dfsl");
    EXPECT_EQ(1, Show("whatever"));  // the pending slide is shown whatever the name
    ASSERT_EQ(1u, g_vectors.size());
    EXPECT_EQ((Drawn{10, 20, 30, 40, 3}), g_vectors[0]);
    EXPECT_EQ(0, SlidePending());
    // The pending slide was used up by the show before, so this name is now searched for and not
    // found.
    EXPECT_EQ(0, Show("whatever"));

    // A damaged slide is refused at the preload.
    Write("cut.dfsl", std::string("DRAFTER"));
    ConsoleCapture console;
    // These 7 bytes stop inside the signature. The refusal must leave nothing pending, or a later
    // show would try to draw it.
    EXPECT_EQ(-1, Show("*cut"));
    EXPECT_EQ(0, SlidePending());
}

// A call of the scaled output. The origin of the image area arrives as separate arguments and is
// not added to the coordinates, so the tests check the two apart.
struct Scaled {
    int x1, y1, x2, y2, colour, ox, oy, target;
    bool operator==(const Scaled&) const = default;
};
std::vector<Scaled> g_scaled;
void ScaledVector(int x1, int y1, int x2, int y2, int colour, int ox, int oy, int target) {
    g_scaled.push_back({x1, y1, x2, y2, colour, ox, oy, target});
}

TEST_F(SlidesTest, AScaledShowDrawsIntoTheImageAreaAndLeavesTheViewportAlone) {
    // The setter returns the output it replaces; it is put back at the end so that later tests do
    // not draw into this recorder.
    const SlideScaledOutput old = SlideScaledOutputSet(SlideScaledOutput{&ScaledVector, nullptr});
    g_scaled.clear();
    // A 2:1 slide into a 101 x 101 area (target aspect 1): the full width, half the height.
    Write("img.dfsl", OneVector(199, 99, 2.0));
    // A preloaded slide is discarded by a scaled show.
    Write("pre.dfsl", OneVector(199, 99, 2.0));
    EXPECT_EQ(1, Show("*pre"));
    // Set beforehand to show that a scaled show clears the flag itself instead of merely leaving
    // it alone.
    CommandFailedFlag() = 1;
    EXPECT_EQ(1, SlideShowScaled("img", 7, 9, 101, 101, 2));
    EXPECT_EQ(0, CommandFailedFlag());
    EXPECT_EQ(0, SlidePending());
    ASSERT_EQ(1u, g_scaled.size());
    // The factor is 100 / 200 in both directions, so (10, 20) becomes (5, 10) and (30, 40) becomes
    // (15, 20). The origin 7, 9 and target 2 pass through unchanged.
    EXPECT_EQ((Scaled{5, 10, 15, 20, 3, 7, 9, 2}), g_scaled[0]);
    EXPECT_TRUE(g_vectors.empty());
    EXPECT_EQ(0, g_clears);
    // Not found: quietly nothing; damaged: -1 with the failure flag cleared again.
    ConsoleCapture console;
    EXPECT_EQ(0, SlideShowScaled("none", 0, 0, 10, 10, 1));
    Write("cut.dfsl", OneVector(199, 99, 2.0).substr(0, 33));
    EXPECT_EQ(-1, SlideShowScaled("cut", 0, 0, 10, 10, 1));
    EXPECT_EQ(0, CommandFailedFlag());
    SlideScaledOutputSet(old);
}

// The scaled output takes the coordinates as they come (no viewport cuts them): an offset vector before any
// other is taken from (32000, 32000), and a common-endpoint vector ends at the previous vector's from point.
TEST_F(SlidesTest, AnOffsetVectorFirstStartsFromTheFixedLastPoint) {
    const SlideScaledOutput old = SlideScaledOutputSet(SlideScaledOutput{&ScaledVector, nullptr});
    g_scaled.clear();
    SlideWriter w(199, 99, 2.0, 1);
    // Gives (32000 + 1, 32000 - 2) to (32000 + 3, 32000 + 4). Its from point, (32001, 31998), then
    // becomes the base of the next record, which starts at (32000, 31999).
    w.OffsetVector(1, -2, 3, 4);
    w.CommonEndVector(-1, 1);
    Write("first.dfsl", w.Finish());
    // A 201 x 101 area of target aspect 2: factors of exactly 1.
    EXPECT_EQ(1, SlideShowScaled("first", 0, 0, 201, 101, 1));
    ASSERT_EQ(2u, g_scaled.size());
    EXPECT_EQ((Scaled{32001, 31998, 32003, 32004, 0, 0, 0, 1}), g_scaled[0]);
    EXPECT_EQ((Scaled{32000, 31999, 32001, 31998, 0, 0, 0, 1}), g_scaled[1]);
    SlideScaledOutputSet(old);
}

TEST_F(SlidesTest, TheLibraryBuilderAndTheFileWriterKeepTheirPromises) {
    const std::string a = OneVector(199, 99, 2.0);
    const std::string lib = SlideLibraryBuild({{"a", a}});
    // The layout is a 32-byte header, two 36-byte directory entries for the single slide, then the
    // slide itself.
    ASSERT_EQ(32u + 2 * 36 + a.size(), lib.size());
    // The text has 28 characters; comparing 29 bytes includes the zero that ends it.
    EXPECT_EQ(0, std::memcmp(lib.data(), "DRAFTER SLIDE LIBRARY 1.0\r\n\x1a", 29));
    EXPECT_EQ('A', lib[32]);
    // An entry holds 32 bytes of name followed by the slide's position. Here that is 104, which
    // fits in the first, lowest byte.
    EXPECT_EQ(32 + 72, static_cast<unsigned char>(lib[32 + 32]));
    // The aspect ratio is LSB first whatever the byte order of the rest.
    const std::string big = OneVector(199, 99, 2.0, true);
    EXPECT_EQ(a.substr(23, 4), big.substr(23, 4));
    // A two-byte field does change with the byte order, which shows that the twin really was
    // written differently.
    EXPECT_NE(a.substr(19, 2), big.substr(19, 2));
    // A write that cannot be made leaves the file that was there.
    Write("keep.dfsl", "old");
    EXPECT_EQ(-1, SlideFileWrite("no/such/folder/x.dfsl", a));
    EXPECT_EQ(0, SlideFileWrite("keep.dfsl", a));
    std::ifstream in("keep.dfsl", std::ios::binary);
    // Compares the whole contents, so leftover or missing bytes at the end would be noticed as
    // well.
    EXPECT_EQ(a, std::string(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace slides_test
}  // namespace drafter
