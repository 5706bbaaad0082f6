// Typed profile values, window-side utilities with the bitmap reader, paint utilities and the small window
// handlers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/message_table.h"
#include "foundation/list_map.h"
#include "foundation/message_file.h"
#include "foundation/text_string.h"
#include "platform/ini.h"
#include "ui/framework/paint_utils.h"
#include "ui/framework/window_utils.h"
#include "ui/profile/profile_values.h"
#include "ui/util/window_side_utils.h"

namespace drafter {
namespace profile_values_test {

using Messages = testing_support::MessageTableScope;

// Gives each test its own directory with one ini file and replaces the screen services, which are
// shared by the whole process. The previous services are kept and put back, so a test may swap
// them itself as long as it leaves the fixture's restore in place.
class ProfileFile : public ::testing::Test {
protected:
    Messages messages_;
    void SetUp() override {
        char pattern[] = "/tmp/profile_values_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        file_ = dir_ + "/window.ini";
        // A fixed screen for the on-screen test; fonts always made.
        ProfileScreenServices screen;
        screen.screenSize = [](int* w, int* h) {
            *w = 800;
            *h = 600;
        };
        // 96 pixels per inch make one point 96 / 72 = 1.33 pixels, which decides the size passed
        // to the font check.
        screen.screenPixelsPerInchY = [] { return 96; };
        // The lambda captures nothing, so it can report the size only through a static member.
        screen.fontCheck = [](const LogicalFontRecord&, int pixels) {
            checkedPixels_ = pixels;
            return 1;
        };
        // The call installs the new services and returns the ones it replaced; TearDown needs
        // those.
        saved_ = ProfileScreenServicesSet(screen);
    }
    void TearDown() override {
        ProfileScreenServicesSet(saved_);
        std::filesystem::remove_all(dir_);
    }
    const char* F() const { return file_.c_str(); }
    // Writes the text as it is, past the typed writers, so that tests can store malformed values.
    // A failed assertion here leaves only this helper, not the calling test.
    void Raw(const char* key, const char* text) { ASSERT_TRUE(IniWriteString(F(), "Frame", key, text)); }

    std::string dir_, file_;
    ProfileScreenServices saved_;
    // Holds the size of the most recent font check, shared by all tests of the fixture.
    static inline int checkedPixels_ = 0;
};

// ---- Texts against records
// ---------------------------------------------------------------------------------

TEST(FontText, TextsAgainstRecords) {
    // The accepted limits are a face of 31 characters, three digits of height, five of weight and
    // two of italic. Blanks at the end of a quoted face are dropped, and the italic number is kept
    // as written, such as 12, not reduced to 0 or 1.
    const struct {
        const char* text;
        int ok;
        const char* face;
        int height = 0, weight = 0, italic = 0;
    } cases[] = {
        {"\"Sans Mono\" 10 400 0", 1, "Sans Mono", 10, 400, 0},
        {"   Serif -10 700 1", 1, "Serif", -10, 700, 1},
        {"\"Padded   \" 9 1 12", 1, "Padded", 9, 1, 12},
        {"\"Open 10 400 0", 0, "", 0, 0, 0},   // no closing quote
        {"\"\" 10 400 0", 0, "", 0, 0, 0},     // empty face
        {"\"   \" 10 400 0", 0, "", 0, 0, 0},  // blanks only
        {"\"abcdefghijklmnopqrstuvwxyz01234\" 10 400 0", 1, "abcdefghijklmnopqrstuvwxyz01234", 10, 400, 0},
        {"\"abcdefghijklmnopqrstuvwxyz012345\" 10 400 0", 0, "", 0, 0, 0},  // 32 characters
        {"Face 1000 400 0", 0, "", 0, 0, 0},                                // four height digits
        {"Face - 10 400 0", 0, "", 0, 0, 0},                                // sign without digits
        {"Face 10 123456 0", 0, "", 0, 0, 0},                               // six weight digits
        {"Face 10 400 123", 0, "", 0, 0, 0},                                // three italic digits
        {"Face 10 400", 0, "", 0, 0, 0},                                    // italic missing
        {"Face 10x 400 0", 0, "", 0, 0, 0},
        {"-\"open 10 400 0", 0, "", 0, 0, 0},  // a quote inside the face
        {"", 0, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LogicalFontRecord font;
        // A marker that the text cannot set: a successful parse has to clear fields the text does
        // not carry.
        font.underline = 7;
        ASSERT_EQ(c.ok, FontTextParse(c.text, &font));
        // For a refused text only the result is checked; the contents of the record are not
        // compared.
        if (!c.ok) continue;
        EXPECT_STREQ(c.face, font.faceName);
        EXPECT_EQ(c.height, font.height);
        EXPECT_EQ(c.weight, font.weight);
        EXPECT_EQ(c.italic, font.italic);
        EXPECT_EQ(0, font.underline);
    }
}

TEST(ColorText, TextsAgainstColours) {
    // The limit is on digits, not on the value: 999 has three digits and is cut to 255, while 1000
    // has four and is refused. Text after the third number is ignored, but commas do not separate
    // numbers.
    const struct {
        const char* text;
        int ok;
        std::uint32_t colour;
    } cases[] = {
        {"255 0 0", 1, ColorRgb(255, 0, 0)},
        {"  1   2 3 and more", 1, ColorRgb(1, 2, 3)},
        {"999 0 0", 1, ColorRgb(255, 0, 0)},
        {"1000 0 0", 0, 0},
        {"255,0,0", 0, 0},
        {"1 2", 0, 0},
        {"a 2 3", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value that no case expects, so the comparison shows that a refused text still
        // overwrites the colour, with 0.
        std::uint32_t colour = 0xDEAD;
        EXPECT_EQ(c.ok, ColorTextParse(c.text, &colour));
        EXPECT_EQ(c.colour, colour);
    }
}

// ---- Written and read back
// ---------------------------------------------------------------------------------

TEST_F(ProfileFile, EveryTypedValueReadsBackAsWritten) {
    ASSERT_EQ(1, ProfileWriteInt("Frame", "Count", -42, F()));
    // Read with a default of 0, so a missing key could not pass for -42.
    EXPECT_EQ(-42, IniReadInt(F(), "Frame", "Count", 0));

    // The third colour has three different components, so a mix-up of channels would show; black
    // and white would hide it.
    const std::uint32_t colours[] = {ColorRgb(0, 0, 0), ColorRgb(255, 255, 255), ColorRgb(12, 200, 7)};
    for (const std::uint32_t colour : colours) {
        ASSERT_EQ(1, ProfileWriteColor("Frame", "Back", colour, F()));
        std::uint32_t read = 0x123456;
        EXPECT_EQ(1, ProfileReadColor("Frame", "Back", 0, &read, F()));
        EXPECT_EQ(colour, read);
    }
    std::uint32_t fallback = 0;
    // An absent key still returns 1 and delivers the default, so the result does not tell whether
    // the key existed.
    EXPECT_EQ(1, ProfileReadColor("Frame", "Absent", ColorRgb(1, 2, 3), &fallback, F()));
    EXPECT_EQ(ColorRgb(1, 2, 3), fallback);

    const RectI rect{10, 20, 300, 400};
    ASSERT_EQ(1, ProfileWriteRect("Frame", "Box", rect, F()));
    RectI read;
    EXPECT_EQ(1, ProfileReadRect("Frame", "Box", &read, F()));
    EXPECT_EQ(rect, read);

    // The rectangle lies inside the 800 by 600 screen of the fixture; one off the screen would be
    // dropped when it is read back.
    WindowPlacement placement{2, RectI{5, 6, 500, 400}};
    ASSERT_EQ(1, ProfileWritePlacement("Frame", "Main", F(), &placement));
    RectI normal;
    // Starts at a value other than the stored 2, which therefore has to come from the file.
    int show = 1;
    EXPECT_EQ(1, ProfileReadPlacement("Frame", "Main", F(), &normal, &show));
    EXPECT_EQ(2, show);
    EXPECT_EQ(placement.normal, normal);
    // Without a placement there is nothing to write, and the call reports 0.
    EXPECT_EQ(0, ProfileWritePlacement("Frame", "Main", F(), nullptr));

    LogicalFontRecord fonts[2];
    std::snprintf(fonts[0].faceName, sizeof fonts[0].faceName, "%s", "Mono With Blanks");
    fonts[0].height = -11;
    fonts[0].weight = 700;
    fonts[0].italic = 1;
    // The second font uses every limit of the text format at once: 31 characters, 999, 99999 and
    // 99. The writer's text must still be one that the parser accepts.
    std::snprintf(fonts[1].faceName, sizeof fonts[1].faceName, "%s", "abcdefghijklmnopqrstuvwxyz01234");
    fonts[1].height = 999;
    fonts[1].weight = 99999;
    fonts[1].italic = 99;
    // Both fonts go to the same key, so the second write replaces the first.
    for (const LogicalFontRecord& font : fonts) {
        ASSERT_EQ(1, ProfileWriteFont("Frame", "Console", font, F()));
        LogicalFontRecord back;
        ASSERT_EQ(1, ProfileReadFont("Frame", "Console", &back, F()));
        EXPECT_STREQ(font.faceName, back.faceName);
        EXPECT_EQ(font.height, back.height);
        EXPECT_EQ(font.weight, back.weight);
        EXPECT_EQ(font.italic, back.italic);
    }
    // The check is asked at the screen's pixel size; the record keeps points.
    EXPECT_EQ(PointsToPixels(96, 999), checkedPixels_);
}

TEST_F(ProfileFile, PlacementsOffTheScreenAndOddShowStates) {
    // A placement is stored under two keys, the prefix followed by Show and by Rect, so each can
    // be damaged on its own.
    const std::string show = std::string("Main") + "Show";
    const std::string rect = std::string("Main") + "Rect";
    Raw(show.c_str(), "7");
    Raw(rect.c_str(), "2000 2000 2100 2100");  // off the 800 x 600 screen
    RectI normal{1, 2, 3, 4};
    // 2 is a valid state, so the 1 below shows that a bad stored state replaces the caller's
    // value, while a bad rectangle leaves the caller's in place.
    int state = 2;
    EXPECT_EQ(1, ProfileReadPlacement("Frame", "Main", F(), &normal, &state));
    EXPECT_EQ(1, state);                     // outside 0..3
    EXPECT_EQ((RectI{1, 2, 3, 4}), normal);  // kept, and still a success

    // Left 10 is larger than right 5 and top 20 larger than bottom 8; both pairs are swapped.
    Raw(rect.c_str(), "10 20 5 8");
    EXPECT_EQ(1, ProfileReadRect("Frame", rect.c_str(), &normal, F()));
    EXPECT_EQ((RectI{5, 8, 10, 20}), normal);  // normalised before the screen test

    // Three numbers are a malformed text, which returns 0 and leaves the rectangle alone. An
    // off-screen placement above left it alone as well but returned 1.
    Raw(rect.c_str(), "1 2 3");
    EXPECT_EQ(0, ProfileReadRect("Frame", rect.c_str(), &normal, F()));
    EXPECT_EQ((RectI{5, 8, 10, 20}), normal);

    // A missing key reads the incoming rectangle's own text.
    RectI kept{7, 8, 90, 100};
    // The caller's rectangle acts as the default, so it has to be initialised before the call.
    EXPECT_EQ(1, ProfileReadRect("Frame", "Nothing", &kept, F()));
    EXPECT_EQ((RectI{7, 8, 90, 100}), kept);
}

TEST_F(ProfileFile, FontsThatCannotBeMadeOrAreBadlyWrittenAreRefused) {
    // The height has four digits, so the text itself is refused even though the fixture's font
    // check accepts everything.
    Raw("ConsoleFont", "\"Mono\" 1000 400 0");
    LogicalFontRecord font;
    EXPECT_EQ(0, ProfileReadFont("Frame", "Console", &font, F()));
    // Unlike colours and rectangles, a font has no default: a missing key is a failure.
    EXPECT_EQ(0, ProfileReadFont("Frame", "Missing", &font, F()));
    // Installing empty services is only a way to get hold of the current ones. They stay empty
    // until the refusing set is installed, so no profile read may come in between.
    const ProfileScreenServices accepting = ProfileScreenServicesSet({});
    // A copy, so that the font check is the only difference from the accepting services.
    ProfileScreenServices refusing = accepting;
    refusing.fontCheck = [](const LogicalFontRecord&, int) { return 0; };
    ProfileScreenServicesSet(refusing);
    Raw("ConsoleFont", "\"Mono\" 10 400 0");
    EXPECT_EQ(0, ProfileReadFont("Frame", "Console", &font, F()));
    ProfileScreenServicesSet(accepting);
    // The same text as above is now read, which shows that the earlier 0 came from the font check
    // and not from parsing.
    EXPECT_EQ(1, ProfileReadFont("Frame", "Console", &font, F()));
    // By string id: the section and the prefix are the strings' texts.
    ASSERT_EQ(1, ProfileWriteFontById(kStringShowSuffix, kStringRectSuffix, font, F()));
    // The section is the text of the first id and the key is the text of the second followed by
    // Font.
    EXPECT_TRUE(IniHasKey(F(), "Show", "RectFont"));
    LogicalFontRecord byId;
    EXPECT_EQ(1, ProfileReadFontById(kStringShowSuffix, kStringRectSuffix, &byId, F()));
    EXPECT_STREQ(font.faceName, byId.faceName);
    // Id 0 gives no prefix, so the key looked up is just Font.
    EXPECT_EQ(0, ProfileReadFontById(kStringShowSuffix, 0, &byId, F()));  // no plain "Font" key there
}

TEST(ProfileGeometry, OnScreenNormaliseAndPointConversions) {
    ProfileScreenServices screen;
    screen.screenSize = [](int* w, int* h) {
        *w = 800;
        *h = 600;
    };
    // This test has no fixture, so it has to keep and restore the shared services itself.
    const ProfileScreenServices saved = ProfileScreenServicesSet(screen);
    // A rectangle counts as on the screen if it overlaps it at all, with right and bottom
    // exclusive: one ending at 0, 0 or starting at x 800 is off, while one ending at 1, 1 covers a
    // single pixel and is on.
    const struct {
        RectI rect;
        int on;
    } cases[] = {
        {{0, 0, 10, 10}, 1},     {{790, 590, 900, 700}, 1}, {{800, 0, 900, 10}, 0},
        {{-100, -100, 0, 0}, 0}, {{-100, -100, 1, 1}, 1},   {{10, 20, 5, 8}, 1},
    };
    for (const auto& c : cases) {
        // RectIsOnScreen puts the edges in order in place, so it works on a copy. The two checks
        // after the call rely on that for 10, 20, 5, 8.
        RectI rect = c.rect;
        EXPECT_EQ(c.on, RectIsOnScreen(&rect)) << c.rect.left << "," << c.rect.top;
        EXPECT_LE(rect.left, rect.right);
        EXPECT_LE(rect.top, rect.bottom);
    }
    ProfileScreenServicesSet(saved);

    // 10 points at 96 per inch are 10 * 96 / 72 = 13.33, rounded to 13. A negative size gives the
    // same number with its sign, here -13.
    const struct {
        int dpi, points, pixels;
    } conversions[] = {{96, 10, 13}, {96, 9, 12}, {96, -10, -13}, {120, 3, 5}, {72, 7, 7}, {96, 0, 0}};
    for (const auto& c : conversions) {
        EXPECT_EQ(c.pixels, PointsToPixels(c.dpi, c.points)) << c.dpi << " " << c.points;
    }
    // The way back is 13 * 72 / 96 = 9.75, rounded to 10, so this size survives the round trip.
    EXPECT_EQ(10, PixelsToPoints(96, 13));
    // A resolution of 0 would mean a division by zero; the answer is -1 instead.
    EXPECT_EQ(-1, PixelsToPoints(0, 13));
    EXPECT_EQ(3, MulDivRound(5, 1, 2));  // 2.5 rounds away from zero
    EXPECT_EQ(-3, MulDivRound(-5, 1, 2));
    EXPECT_EQ(2, MulDivRound(7, 1, 3));
}

// ---- Window-side utilities
// ---------------------------------------------------------------------------------

TEST(WindowSideUtils, TextsPathsAndLists) {
    // A writable array, because the trim shortens the text in place and moves the terminator along
    // with the counted length.
    char text[] = "abc   ";
    CountedText counted{text, 6};
    TextTrimTrailing(&counted, ' ');
    EXPECT_EQ(3, counted.length);
    EXPECT_STREQ("abc", text);
    // A text made only of the trimmed character has to stop at length 0 and not run past the start
    // of the buffer.
    char only[] = "xxxx";
    CountedText all{only, 4};
    TextTrimTrailing(&all, 'x');
    EXPECT_EQ(0, all.length);
    EXPECT_STREQ("", only);

    // Only the last dot of the file name starts an extension: the dot in a.dir belongs to the
    // directory and stays, and plan.x.dfd loses just .dfd.
    const struct {
        const char* path;
        const char* stripped;
    } paths[] = {{"/a/b/plan.dfd", "/a/b/plan"},
                 {"/a.dir/plan", "/a.dir/plan"},
                 {"plan.x.dfd", "plan.x"},
                 {"plan", "plan"}};
    for (const auto& p : paths) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s", p.path);
        PathStripExtension(buffer);
        EXPECT_STREQ(p.stripped, buffer);
    }
    // The buffer size is part of the test: 16 bytes hold this path with its terminator and leave
    // room for two more characters.
    char path[16] = "/d.x/plan.dfd";
    EXPECT_TRUE(PathReplaceExtension(path, sizeof path, "dfb"));
    EXPECT_STREQ("/d.x/plan.dfb", path);
    // The result would need 10 characters up to the dot, 13 for the extension and a terminator, 24
    // in all. The call refuses and leaves the path as it was, not cut short.
    EXPECT_FALSE(PathReplaceExtension(path, sizeof path, "longextension"));
    EXPECT_STREQ("/d.x/plan.dfb", path);

    // The list is a ring through the anchor. After both inserts at the head, it runs from the
    // anchor to b, to a and back to the anchor, and the previous links run the other way. The
    // links lie in the caller's own variables, so those have to outlive their use in the list.
    ListLink anchor, a, b;
    ListAnchorInit(&anchor);
    ListInsertHead(&anchor, &a);
    ListInsertHead(&anchor, &b);
    EXPECT_EQ(&b, anchor.next);
    EXPECT_EQ(&a, b.next);
    EXPECT_EQ(&anchor, a.next);
    EXPECT_EQ(&a, anchor.previous);
    EXPECT_EQ(&b, a.previous);

    int one = 1, two = 2;
    // The second node is defined first, because the first one points to it.
    SingleNode second{nullptr, &two}, first{&second, &one};
    SingleListIterator it{nullptr, &first};
    void* data = nullptr;
    ASSERT_EQ(1, ListIteratorNext(&it, &data));
    EXPECT_EQ(&one, data);
    ASSERT_EQ(1, ListIteratorNext(&it, &data));
    EXPECT_EQ(&two, data);
    // The end of the list is reported by the result alone, so a caller has to check it before
    // using the data pointer.
    EXPECT_EQ(0, ListIteratorNext(&it, &data));

    TextString key("Layer"), value("Red");
    ListMap map;
    map.Set(&key, &value);
    ListMapIter at(&map);
    // The value comes back with its own address: the map refers to the caller's object and holds
    // no copy of it, so key and value are declared before the map and outlive it.
    EXPECT_EQ(&value, DictionaryIteratorValue(&at, &map));
    at.Next();
    EXPECT_EQ(nullptr, DictionaryIteratorValue(&at, &map));  // past the end: not valid
    EXPECT_EQ(nullptr, DictionaryIteratorValue(nullptr, &map));

    const std::list<int> list{1, 2, 3};
    const auto copy = ListClone(list);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(list, *copy);

    // A probe without the last argument or without a name gives -1 before anything can be found.
    EXPECT_EQ(-1, SearchPathProbe("x", ".dfd", nullptr, nullptr));
    EXPECT_EQ(-1, SearchPathProbe(nullptr, ".dfd", nullptr, "r"));
    EXPECT_EQ(nullptr, SettingDup("NoSuchSettingOfDrafter"));

    DateTimeRecord now{};
    // Success is 0 here, the reverse of most functions in this test, which return 1.
    EXPECT_EQ(0, DateTimeNow(&now));
    // The month counts from 1 and the year is the full number, unlike the fields of struct tm.
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.year, 2000);
    EXPECT_LT(now.millisecond, 1000);
}

std::vector<std::uint32_t> Pixels(int w, int h) {
    std::vector<std::uint32_t> pixels;
    // All three channels are equal, so an 8-bit bitmap can hold the pixels without loss. The step
    // of 37 is odd, so the values do not repeat within 256 pixels and a misplaced pixel would
    // show: pixel 6 is 222 and pixel 7 is 259 & 255 = 3.
    for (int i = 0; i < w * h; ++i) pixels.push_back(static_cast<std::uint32_t>((i * 37) & 0xFF) * 0x010101u);
    return pixels;
}

TEST(BmpReader, OurBitmapsDecodeAndDamagedOnesGiveNull) {
    // A width of 5 makes row padding matter: rows take 5 bytes padded to 8 at 8 bits, 15 padded to
    // 16 at 24 bits, and 20 without padding at 32 bits.
    for (const int bits : {8, 24, 32}) {
        const auto pixels = Pixels(5, 3);
        const std::vector<std::uint8_t> bytes = BmpEncode(5, 3, bits, pixels);
        const auto bitmap = BmpDecode(bytes.data(), bytes.size());
        ASSERT_NE(nullptr, bitmap) << bits;
        EXPECT_EQ(5, bitmap->width);
        EXPECT_EQ(3, bitmap->height);
        // The expected value has the top byte set, because decoding gives every pixel full
        // opacity.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(0xFF000000u | pixels[i], bitmap->pixels[i]) << i;
    }
    const std::vector<std::uint8_t> good = BmpEncode(4, 4, 24, Pixels(4, 4));
    // Takes the bytes by value, so each damaged bitmap starts from an intact copy. The number is
    // stored low byte first, as the bitmap headers are.
    const auto set32 = [](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    // The huge sizes must be refused before a buffer is sized from them, as width times height
    // times bytes per pixel could overflow. The other entries break a length, an offset or the
    // signature, so a decoder must test each before it reads from there.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } damaged[] = {
        {"short", std::vector<std::uint8_t>(good.begin(), good.begin() + 30)},
        {"one byte of bits missing", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"bits offset past the end", set32(good, 10, 0x7FFFFFFF)},
        {"bits offset inside the header", set32(good, 10, 20)},
        {"huge width", set32(good, 18, 0x40000000)},
        {"huge height", set32(good, 22, 0x7FFFFFF0)},
        {"zero width", set32(good, 18, 0)},
        {"header size past the end", set32(good, 14, 0x10000)},
        {"header size too small", set32(good, 14, 12)},
        {"compressed", set32(good, 30, 1)},
        {"colour table past the bits", set32(BmpEncode(4, 4, 8, Pixels(4, 4)), 46, 256 + 1)},
        {"not a bitmap", set32(good, 0, 0)},
    };
    for (const auto& d : damaged) {
        EXPECT_EQ(nullptr, BmpDecode(d.bytes.data(), d.bytes.size())) << d.name;
    }
}

TEST(BmpReader, LoadFromAFileHandle) {
    EXPECT_EQ(nullptr, BmpLoadFromFile(nullptr, -1, 100));
    char name[] = "/tmp/bmp_file_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::vector<std::uint8_t> bytes = BmpEncode(2, 2, 24, Pixels(2, 2));
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
    // Writing left the position at the end of the file. The loader reads from the current
    // position, so it has to be set back before each load.
    lseek(fd, 0, SEEK_SET);
    EXPECT_NE(nullptr, BmpLoadFromFile(nullptr, fd, static_cast<std::int64_t>(bytes.size())));
    // The file stays open; a size larger than the file reads what is there and checks it.
    lseek(fd, 0, SEEK_SET);
    // Asking for 170 bytes of a 70-byte file is no failure by itself, as the 70 bytes form a
    // complete bitmap.
    EXPECT_NE(nullptr, BmpLoadFromFile(nullptr, fd, static_cast<std::int64_t>(bytes.size()) + 100));
    // From byte 10 the read starts inside the header, so no signature is found.
    lseek(fd, 10, SEEK_SET);
    EXPECT_EQ(nullptr, BmpLoadFromFile(nullptr, fd, static_cast<std::int64_t>(bytes.size())));
    // A successful close shows that the loader left the descriptor open; closing it is the
    // caller's task.
    EXPECT_EQ(0, close(fd));
    unlink(name);
}

// ---- Paint utilities
// ---------------------------------------------------------------------------------------

TEST(PaintUtils, FillsKeepTheBackgroundAndTheFrameHasItsFourEdges) {
    QImage image(10, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own scope, so painting has ended before the pixels are read.
        QPainter painter(&image);
        // An unusual background colour, so that a fill which changed the painter's background and
        // did not restore it would be noticed.
        painter.setBackground(QColor(1, 2, 3));
        // Right and bottom are exclusive: this fills x 0 and 1, and the pixel at x 2 stays white.
        FillRectSolid(painter, RectI{0, 0, 2, 2}, ColorRgb(255, 0, 0));
        EXPECT_EQ(QColor(1, 2, 3), painter.background().color());
        FrameRect3DXywh(painter, 2, 1, 6, 5, ColorRgb(0, 255, 0), ColorRgb(0, 0, 255));
        EXPECT_EQ(QColor(1, 2, 3), painter.background().color());
    }
    const auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
    EXPECT_EQ(QColor(255, 0, 0), at(1, 1));
    EXPECT_EQ(QColor(Qt::white), at(2, 0));
    // Light: the top row from x 2 to 6 and the left column from y 1 to 4.
    EXPECT_EQ(QColor(0, 255, 0), at(2, 1));
    // The light edges stop one pixel short: the corners at 7, 1 and 2, 5 belong to the dark edges.
    EXPECT_EQ(QColor(0, 255, 0), at(6, 1));
    EXPECT_EQ(QColor(0, 255, 0), at(2, 4));
    // Dark: the column x 7 (x + width - 1) and the row y 5 (y + height - 1).
    EXPECT_EQ(QColor(0, 0, 255), at(7, 1));
    EXPECT_EQ(QColor(0, 0, 255), at(7, 5));
    EXPECT_EQ(QColor(0, 0, 255), at(2, 5));
    // The frame ends inside its size: with x 2 and width 6 the last column is 7, and with y 1 and
    // height 5 the last row is 5.
    EXPECT_EQ(QColor(Qt::white), at(8, 1));
    EXPECT_EQ(QColor(Qt::white), at(4, 3));  // inside stays
    EXPECT_EQ(QColor(Qt::white), at(2, 6));
}

TEST(PaintUtils, SmallCaptionHeightReadsThePropertyOnlyWithAHandle) {
    QWidget window;
    window.setProperty(kSmallCaptionProperty, 13);
    const int fromStyle = SmallCaptionHeight(nullptr);
    // The property is ignored until the widget has a native window, and asking for the height must
    // not create one. The winId() call that follows does create it.
    EXPECT_EQ(fromStyle, SmallCaptionHeight(&window));  // no native window yet
    (void)window.winId();
    EXPECT_EQ(13, SmallCaptionHeight(&window));
    // The encoded bytes are a temporary that lives until the end of this statement, long enough
    // for the decode; the bitmap is used after that, so it must own its pixels. 62 is 54 bytes of
    // headers plus one row of 6 bytes padded to 8.
    const auto bitmap = BmpDecode(BmpEncode(2, 1, 24, {0xFF0000, 0x00FF00}).data(), 62);
    ASSERT_NE(nullptr, bitmap);
    const QImage image = BitmapToPixmap(bitmap.get()).toImage();
    EXPECT_EQ(QColor(255, 0, 0), QColor(image.pixel(0, 0)));
}

// ---- Small window handlers
// ---------------------------------------------------------------------------------

TEST(WindowHandlers, StylesSizesCodesAndThePeriodicCountdown) {
    const Messages messages;
    std::uint32_t style = 0x00CF0000;
    EXPECT_EQ(0, ChildStylePreCreate(&style, 0));
    EXPECT_EQ(0x00CF0000u, style);
    // With the flag set, bits are added to the style and the existing ones are kept; the result is
    // 1 only when the style was changed.
    EXPECT_EQ(1, ChildStylePreCreate(&style, 1));
    EXPECT_EQ(0x54CF0000u, style);

    // The minimum of 256 applies to each direction separately and only raises a value: the width
    // 10 becomes 256, while 500, 400 and 300 stay.
    MinMaxInfo small{10, 500}, large{400, 300};
    WindowMinTrackSize(&small);
    WindowMinTrackSize(&large);
    EXPECT_EQ(256, small.minTrackWidth);
    EXPECT_EQ(500, small.minTrackHeight);
    EXPECT_EQ(400, large.minTrackWidth);
    EXPECT_EQ(300, large.minTrackHeight);

    // The state remembers the last size. The first call has no earlier size to differ from and
    // asks for no redraw; later a change of width alone, from 100 to 120, is enough.
    ResizeState resize;
    EXPECT_EQ(0u, WindowRedrawOnResize(&resize, 0, 100, 50));
    EXPECT_EQ(0u, WindowRedrawOnResize(&resize, 0, 100, 50));
    EXPECT_EQ(0x285u, WindowRedrawOnResize(&resize, 0, 120, 50));

    // The last argument is the answer so far. For Enter (13) and Escape (27) in message 0x0100 the
    // bits 0x84 are added to it; another message or another key returns it unchanged.
    EXPECT_EQ(0x84 | 1, EditWantsEnterEscape(0x0100, 13, 1));
    EXPECT_EQ(0x84, EditWantsEnterEscape(0x0100, 27, 0));
    EXPECT_EQ(1, EditWantsEnterEscape(0x0101, 13, 1));
    EXPECT_EQ(1, EditWantsEnterEscape(0x0100, 'a', 1));

    static int runs;
    static int defaults;
    runs = 0;  // the lambdas below reach only statics; start each run afresh
    defaults = 0;
    // The function returns 101 on its first run, a value the countdown itself does not reach here,
    // so the handler's result tells the two apart.
    const PeriodicFunction saved = PeriodicFunctionSet([] { return 100 + ++runs; });
    PeriodicCountdownReset(2);
    // With equal ids the count stays at 2. The calls with 6 against 5 take it to 1 and then to 0,
    // where the function runs, its 101 is returned and the count restarts.
    EXPECT_EQ(2, PeriodicTimerHandler(5, 5, [](int) { ++defaults; }));
    EXPECT_EQ(1, PeriodicTimerHandler(6, 5, [](int) { ++defaults; }));
    EXPECT_EQ(101, PeriodicTimerHandler(6, 5, nullptr));  // at 0: the function runs
    EXPECT_EQ(kPeriodicCountdownRestart, PeriodicCountdown());
    // The third call passes no default handler, so the single run came from one of the first two.
    EXPECT_EQ(1, defaults);
    // The function and the count are shared by the process, so both are put back for later tests.
    PeriodicFunctionSet(saved);
    PeriodicCountdownReset(kPeriodicCountdownRestart);

    // Any nonzero value is stored as active, so 5 reads back as 1.
    ToolWindowActiveSet(5);
    EXPECT_EQ(1, ToolWindowActive());
    ToolWindowActiveSet(0);
    EXPECT_EQ(0, ToolWindowActive());

    EXPECT_STREQ("Drafter drawing", ServerTypeNameText());
    // Compares pointers, not texts: a second call returns the same string.
    EXPECT_EQ(ServerTypeNameText(), ServerTypeNameText());
    ServerDocState doc;
    // The request to skip is used up by one update, which reports success without marking the
    // document as updated.
    doc.skipOnce = 1;
    EXPECT_EQ(1, ServerDocUpdate(&doc));
    EXPECT_EQ(0, doc.skipOnce);
    EXPECT_EQ(0, doc.updated);
    // A callback that returns 0 makes the update fail, and the updated mark stays off.
    doc.update = [](ServerDocState*) { return 0; };
    EXPECT_EQ(0, ServerDocUpdate(&doc));
    EXPECT_EQ(0, doc.updated);
    // Without a callback the update succeeds on its own. This comes last, because it sets the mark
    // that the earlier steps expect to be 0.
    doc.update = nullptr;
    EXPECT_EQ(1, ServerDocUpdate(&doc));
    EXPECT_EQ(1, doc.updated);
}

}  // namespace profile_values_test
}  // namespace drafter
