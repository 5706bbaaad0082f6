// The information box: how the banner's lines fill the dialog's tiles, and ABOUT through the command loop.
#include "app/information_box.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/dialogs/dialog_model.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace information_box_test {
namespace {

class InformationBoxTest : public HeadlessSession {};

// Builds "L1\nL2\n..." up to n. With lastEnded false the final piece has no line end, so Lines(3,
// false) gives "L1\nL2\nL3".
std::string Lines(int n, bool lastEnded = true) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "L" + std::to_string(i) + (i < n || lastEnded ? "\n" : "");
    return text;
}

// Banner lines take the tiles in order, and the notes follow only while tiles remain: eight lines
// leave room for one note, nine or more for none. Leading blanks are dropped from the first line
// alone, so "  two" keeps its indent.
TEST_F(InformationBoxTest, BannerLinesFillTheTilesThenTheNotes) {
    const std::string first = Message(44, kInformationFirstNote);
    const std::string second = Message(44, kInformationSecondNote);
    struct Case {
        const char* what;
        std::string banner;
        // The count of tiles filled, notes included: three lines and two notes give 5, and a full
        // box gives 9.
        int next;
        // Needs an entry for every tile, since the loop below indexes it by tile number; ""
        // expects a tile left empty.
        std::vector<std::string> tiles;  // "about", "line1" .. "line8"
    };
    const Case cases[] = {
        {"twelve lines: nine placed", Lines(12), 9, {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9"}},
        {"seven lines and both notes",
         Lines(7),
         9,
         {"L1", "L2", "L3", "L4", "L5", "L6", "L7", first, second}},
        {"eight lines: the first note only",
         Lines(8),
         9,
         {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", first}},
        {"a last piece without its line end",
         Lines(3, false),
         5,
         {"L1", "L2", "L3", first, second, "", "", "", ""}},
        {"leading blanks of the first line",
         "   Title\n  two\n",
         4,
         {"Title", "  two", first, second, "", "", "", "", ""}},
    };
    InformationDialogDefine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh dialog for each case, so text from the case before cannot show up in tiles
        // expected empty.
        Dialog* dialog = DialogStart(kInformationDialog, nullptr, nullptr, 0);
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ(c.next, InformationBoxFill(dialog, c.banner));
        for (int i = 0; i < kInformationLinesMax; ++i) {
            char key[16];
            if (i) {
                std::snprintf(key, sizeof key, kInformationKeyFormat, i);
            } else {
                // Tile 0 has no number in its key; it shares the dialog's own name.
                std::snprintf(key, sizeof key, "%s", kInformationDialog);
            }
            char value[256] = {};
            TileGetValue(dialog, key, value, sizeof value);
            EXPECT_EQ(c.tiles[static_cast<std::size_t>(i)], value) << key;
        }
        DialogRelease(dialog);
    }
}

TEST_F(InformationBoxTest, AboutShowsTheBanner) {
    EXPECT_EQ(kExitOk, Run("", Script("ABOUT\n\nQUIT\n")));
    EXPECT_TRUE(Has(Output(), "Release")) << Output();
    // The first note appears only while the program's banner has at most eight lines.
    EXPECT_TRUE(Has(Output(), Message(44, kInformationFirstNote))) << Output();
    EXPECT_EQ(1, Count(Output(), "Command: ABOUT")) << Output();
}

}  // namespace
}  // namespace information_box_test
}  // namespace drafter
