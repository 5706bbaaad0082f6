// Finding font files in the running program: as named, in the font directory, through the font map, as the
// alternate font and by asking on the command line (where an empty line or the end of the input gives up);
// and a text style whose font is found under another name keeping the name found.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/font_files.h"
#include "commands/common/entity_prep.h"
#include "database/core/fixed_names.h"
#include "database/tables/legacy_table.h"
#include "display/fonts/shape_font_file.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "entities/shape.h"
#include "foundation/char_class.h"
#include "foundation/memory.h"
#include "foundation/name_map.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

class FontSearchTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        FontsReleaseAll();
        NameMapClear();
        // A copy of the program's text font under a name of its own, in a folder of the test.
        std::filesystem::create_directory(Path("fontdir"));
        std::filesystem::copy_file(std::string(FontProgramFolder()) + kStandardFontFileName,
                                   Path("fontdir/other.dff"));
        std::ofstream(Path(kFontMapFileName)) << "# test map\nhandwrit ; plain.dff\nbigmissing;plainbig\n";
    }
    void TearDown() override {
        FontsReleaseAll();
        FontAlternateStore(nullptr);
        NameMapClear();
        HeadlessSession::TearDown();
    }
    // FontFileFind of name with the keys typed → its answer; *found the name buffer afterwards, *said what
    // was printed.
    static int Find(const std::string& name, int kinds, int mayAsk, const std::string& keys, std::string* found,
                    std::string* said) {
        Keys(keys);
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
        ConsoleCapture capture;
        const int result = FontFileFind(buffer, sizeof buffer, kinds, mayAsk);
        *found = buffer;
        *said = capture.Text();
        return result;
    }
};

TEST_F(FontSearchTest, SearchOrderTable) {
    const std::string dir = Path("fontdir");
    struct Case {
        const char* what;
        std::string name;
        int kinds;
        int mayAsk;
        std::string directory;
        std::string alternate;
        std::string keys;
        int result;
        std::string found;        // the name afterwards
        bool asked;               // the question was printed
        std::string directoryAfter;
    };
    const std::vector<Case> cases = {
        {"as named", "plain", kFontWantText, 1, "", "", "", 1, "plain", false, ""},
        {"as named with its extension", "plainbig.dff", kFontWantBig, 1, "", "", "", 1, "plainbig.dff", false, ""},
        {"in the font directory", "other", kFontWantText, 0, dir, "", "", -1, dir + "/other", false, dir},
        {"font directory beginning with ?", "other", kFontWantText, 0, "?" + dir, "", "", 0, "other", false,
         "?" + dir},
        {"the font map", "handwrit", kFontWantText, 0, "", "", "", -1, "plain.dff", false, ""},
        {"the font map for a big font", "bigmissing.dff", kFontWantBig, 0, "", "", "", -1, "plainbig", false, ""},
        {"the alternate font", "missing", kFontWantText, 0, "", "plain", "", -1, "plain", false, ""},
        {"no alternate for a shape file", "missing", kFontWantShape, 0, "", "plain", "", 0, "missing", false, ""},
        {"no alternate for a big font", "missing", kFontWantBig, 0, "", "plainbig", "", 0, "missing", false, ""},
        {"no alternate when forbidden", "missing", kFontWantText | kFontWantNoAlternate, 0, "", "plain", "", 0,
         "missing", false, ""},
        {"not asked", "missing", kFontWantText, 0, "", "", "plain\n", 0, "missing", false, ""},
        {"asked", "missing", kFontWantText, 1, "", "", "plain\n", -1, "plain", true, ""},
        {"asked with a directory", "missing", kFontWantText, 1, "", "", "fontdir/other\n", -1, "fontdir/other", true,
         "fontdir/"},
        {"asked again after a wrong answer", "missing", kFontWantText, 1, "", "", "nothere\nplain\n", -1, "plain",
         true, ""},
        {"~ asks again", "missing", kFontWantText, 1, "", "", "~\nplain\n", -1, "plain", true, ""},
        {"an empty answer gives up", "missing", kFontWantText, 1, "", "", "\nplain\n", 0, "missing", true, ""},
        {"the end of the input gives up", "missing", kFontWantText, 1, "", "", "", 0, "missing", true, ""},
        {"a wrong answer then the end of the input", "missing", kFontWantText, 1, "", "", "nothere\n", 0, "nothere",
         true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontsReleaseAll();
        FontDirectoryStore(c.directory.c_str());
        FontAlternateStore(c.alternate.c_str());
        std::string found, said;
        EXPECT_EQ(c.result, Find(c.name, c.kinds, c.mayAsk, c.keys, &found, &said)) << said;
        EXPECT_EQ(c.found, found);
        EXPECT_EQ(c.asked, Has(said, "cannot be found")) << said;
        if (c.asked) {
            EXPECT_TRUE(Has(said, "font file " + c.name)) << said;
        }
        EXPECT_EQ(c.directoryAfter, FontDirectory());
        if (c.result != 0) {
            EXPECT_GE(FontIndexByName(found.c_str()), 0) << "the font found is loaded";
        }
    }
}

TEST_F(FontSearchTest, QuestionsNameTheirKindAndTheAlternateTakesTheAnswer) {
    std::string found, said;
    // A shape file is asked for as one.
    EXPECT_EQ(0, Find("missing", kFontWantShape, 1, "", &found, &said));
    EXPECT_TRUE(Has(said, "shape file missing")) << said;
    // An alternate font that cannot be found is offered in the question; the answer becomes the alternate.
    FontAlternateStore("nosuch");
    EXPECT_EQ(-1, Find("missing", kFontWantText, 1, "plain\n", &found, &said));
    EXPECT_TRUE(Has(said, "font file nosuch")) << said;
    EXPECT_EQ("plain", found);
    EXPECT_STREQ("plain", FontAlternate());
    // A font found once is found again under its stored name without searching.
    EXPECT_EQ(1, Find("plain.dff", kFontWantText, 0, "", &found, &said));
    EXPECT_EQ("plain", found);
    // The font directory goes with the fonts.
    FontDirectoryStore("somewhere");
    FontsReleaseAll();
    EXPECT_STREQ("", FontDirectory());
}

// The file dialog, when there is one, is asked first; its answer or its cancel stands, and "~" on the
// command line asks it again.
struct FakeDialog {
    static inline std::vector<int> answers;  // per call: 0 answered with name, else the result
    static inline std::string name;
    static inline std::vector<std::string> titles;
    static inline std::vector<int> flags;
    static int Prompt(const char* title, const char* defaultName, const char* /*extensions*/, char* out, int size,
                      int* flagsInOut) {
        titles.push_back(std::string(title) + "|" + defaultName);
        flags.push_back(*flagsInOut);
        const int answer = answers.empty() ? kFileNameDialogNone : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        if (answer == 0) std::snprintf(out, static_cast<std::size_t>(size), "%s", name.c_str());
        return answer;
    }
};

TEST_F(FontSearchTest, TheFileDialogIsAskedFirst) {
    InputSessionServices services{};
    services.fileNamePrompt = &FakeDialog::Prompt;
    InputSessionServicesSet(services);
    struct Case {
        const char* what;
        std::vector<int> answers;
        std::string keys;
        int result;
        std::string found;
        int dialogCalls;
        bool typed;  // the command-line question was put
    };
    const std::vector<Case> cases = {
        {"answered by the dialog", {0}, "", -1, "fontdir/other", 1, false},
        {"cancelled in the dialog", {kFileNameCancelled}, "plain\n", 0, "missing", 1, false},
        {"no dialog: the command line", {kFileNameDialogNone}, "plain\n", -1, "plain", 1, true},
        {"~ asks the dialog again", {kFileNameDialogNone, 0}, "~\n", -1, "fontdir/other", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontsReleaseAll();
        FakeDialog::answers = c.answers;
        FakeDialog::name = "fontdir/other";
        FakeDialog::titles.clear();
        FakeDialog::flags.clear();
        std::string found, said;
        EXPECT_EQ(c.result, Find("missing", kFontWantText, 1, c.keys, &found, &said)) << said;
        EXPECT_EQ(c.found, found);
        ASSERT_EQ(static_cast<std::size_t>(c.dialogCalls), FakeDialog::titles.size());
        EXPECT_EQ("Font file in place of missing|missing", FakeDialog::titles[0]);
        EXPECT_EQ(c.typed, Has(said, "cannot be found")) << said;
        if (c.dialogCalls > 1) {
            EXPECT_EQ(kFileFlagDialog, FakeDialog::flags[1] & kFileFlagDialog) << "~ asks for the dialog";
        }
    }
}

TEST_F(FontSearchTest, EmptyNameClearsTheCurrentFonts) {
    std::string found, said;
    ASSERT_EQ(1, Find(kStandardFontFileName, kFontWantText, 0, "", &found, &said));
    ASSERT_EQ(1, Find(kStandardBigFontFileName, kFontWantBig, 0, "", &found, &said));
    EXPECT_EQ(1, FontFlagBig());
    EXPECT_EQ(1, GlyphsReady());
    EXPECT_EQ(0, Find("", kFontWantBig, 0, "", &found, &said));
    EXPECT_EQ(0, FontFlagBig());
    EXPECT_EQ(1, GlyphsReady()) << "the text font still draws";
    EXPECT_EQ(0, Find("", kFontWantText, 0, "", &found, &said));
    EXPECT_EQ(0, GlyphsReady());
    EXPECT_EQ(-1, FontCurrentEntry());
    EXPECT_EQ(0, FontFlagOutline());
}

// Our fonts asked for each use, under a single-byte and a double-byte code page: a big font may stand for
// the text font only under the double-byte one (answer 2, with its message).
TEST_F(FontSearchTest, KindsOfOurFontsForEachUse) {
    const int kindBefore = CodePageKind();
    struct Case {
        const char* name;
        int kinds;
        int codePageKind;
        int result;
        const char* said;  // part of the message, or null for none
    };
    const std::vector<Case> cases = {
        {kStandardFontFileName, kFontWantText, 1, 1, nullptr},
        {kStandardFontFileName, kFontWantBig, 1, 0, "is a text font, not a big font"},
        {kStandardFontFileName, kFontWantShape, 1, 0, "is a text font, not a shape file"},
        {kStandardBigFontFileName, kFontWantBig, 1, 1, nullptr},
        {kStandardBigFontFileName, kFontWantText, 1, 0, "is a big font, not a text font"},
        {kStandardBigFontFileName, kFontWantText, kCodePageKindDoubleByte, 2, "double-byte big font"},
        {kStandardBigFontFileName, kFontWantShape, kCodePageKindDoubleByte, 0, "double-byte big font"},
        {kStandardBigFontFileName, kFontWantText | kFontWantShape | kFontWantBig, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.kinds) + " " + std::to_string(c.codePageKind));
        FontsReleaseAll();
        ASSERT_EQ(c.codePageKind, CodePageSetKind(c.codePageKind));
        std::string found, said;
        EXPECT_EQ(c.result, Find(c.name, c.kinds, 0, "", &found, &said));
        if (c.said) {
            EXPECT_TRUE(Has(said, c.said)) << said;
        } else {
            EXPECT_EQ("", said);
        }
    }
    CodePageSetKind(kindBefore);
}

// Text style 0 of a new drawing given a font name and the shape-file flag.
void StyleFontStore(const std::string& font, const std::string& bigFont, int flags = 0) {
    auto entry = std::make_unique<LegacyTableEntry>();
    const LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableTextStyle);
    ASSERT_EQ(0, LegacyTableFetch(handle, 0, entry.get()));
    std::snprintf(entry->fontFile, sizeof entry->fontFile, "%s", font.c_str());
    std::snprintf(entry->bigFontFile, sizeof entry->bigFontFile, "%s", bigFont.c_str());
    entry->flags = static_cast<std::uint8_t>(flags);
    ASSERT_EQ(0, LegacyTableStore(handle, 0, entry.get()));
}
std::string StyleFont(bool big = false) {
    auto entry = std::make_unique<LegacyTableEntry>();
    EXPECT_EQ(0, LegacyTableFetch(LegacyTableHandleOf(kLegacyTableTextStyle), 0, entry.get()));
    return big ? entry->bigFontFile : entry->fontFile;
}

TEST_F(FontSearchTest, StylesKeepTheNamesTheirFontsWereFoundUnder) {
    ASSERT_EQ(1, SessionDatabaseNew());
    struct Case {
        const char* what;
        std::string font, bigFont;
        int flags;
        std::string keys;
        int loadedBefore;  // TextStyleFontsLoad before the pass
        std::string fontAfter, bigFontAfter;
        int loadedAfter;
    };
    const std::vector<Case> cases = {
        {"found as named", kStandardFontFileName, kStandardBigFontFileName, 0, "", 1, kStandardFontFileName,
         kStandardBigFontFileName, 1},
        {"both fonts through the map", "handwrit", "bigmissing", 0, "", 1, "plain.dff", "plainbig", 1},
        {"asked for", "missing", "", 0, "plain\n", -1, "plain", "", 1},
        {"not found, the question given up", "missing", "", 0, "", -1, "missing", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontsReleaseAll();
        ASSERT_NO_FATAL_FAILURE(StyleFontStore(c.font, c.bigFont, c.flags));
        {
            ConsoleCapture quiet;
            EXPECT_EQ(c.loadedBefore, TextStyleFontsLoad(0));
        }
        Keys(c.keys);
        {
            ConsoleCapture quiet;
            EXPECT_GE(TextStyleFontsLoadAll(0), 1);
        }
        EXPECT_EQ(c.fontAfter, StyleFont());
        EXPECT_EQ(c.bigFontAfter, StyleFont(true));
        ConsoleCapture quiet;
        EXPECT_EQ(c.loadedAfter, TextStyleFontsLoad(0));
    }
    CurrentDrawingDrop();
}

// What a probe saw of the reopened drawing: the texts and the fonts of style 0.
std::vector<std::string> g_texts;
std::string g_styleFont;
int LookAtTexts(const char*) {
    g_texts.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeText && r.TextString) g_texts.push_back(r.TextString);
    }
    g_styleFont = StyleFont();
    return kCommandDone;
}

// A drawing whose text's style names a font that only the font map knows runs a script headless without
// asking; the run stores the name found into the style, and the saved drawing, reopened without the map,
// holds the text and the name found.
TEST_F(FontSearchTest, ScriptRunFindsTheStyleFontThroughTheMapAndSavesTheName) {
    const std::string plan = MakeDrawing("plan", [] {
        ASSERT_NO_FATAL_FAILURE(StyleFontStore("handwrit", ""));
        EntityNewOfType(kTypeCodeText);
        EntityRecord().P1 = Point3(1, 2, 0);
        EntityRecord().TextHeight = 2.5;
        EntityRecord().TextStyleIndex = 0;
        StrDupInto("Mapped font", &EntityRecord().TextString);
        EXPECT_EQ(0, EntityAppendAndDraw());
    });
    FontsReleaseAll();
    SessionLoopReset();
    EXPECT_EQ(0, Run(plan, Script("LIMITS\n\n\nEND\n"))) << Output();
    EXPECT_FALSE(Has(Output(), "cannot be found")) << Output();
    EXPECT_TRUE(Has(Output(), "Saving the drawing")) << Output();

    std::filesystem::remove(Path(kFontMapFileName));
    FontsReleaseAll();
    SessionLoopReset();
    Probe(kCmdStatus, &LookAtTexts);
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    EXPECT_FALSE(Has(Output(), "cannot be found")) << Output();
    EXPECT_EQ(std::vector<std::string>{"Mapped font"}, g_texts) << Output();
    EXPECT_EQ("plain.dff", g_styleFont);
    EXPECT_FALSE(Has(Output(), "Invalid input")) << Output();
}

// A style font that cannot be found at all: the question is put on the command line while the script waits,
// the end of the input gives it up, and the script goes on to its END (a batch run never blocks); with a
// typed answer the style takes the answer.
TEST_F(FontSearchTest, ScriptRunAsksForAMissingFontAndGoesOnWhenTheInputEnds) {
    const std::string plan = MakeDrawing("plan", [] { ASSERT_NO_FATAL_FAILURE(StyleFontStore("lostfont", "")); });
    const auto before = std::filesystem::last_write_time(plan);
    FontsReleaseAll();
    SessionLoopReset();
    EXPECT_EQ(0, Run(plan, Script("LIMITS\n\n\nEND\n"))) << Output();
    EXPECT_EQ(1, Count(Output(), "The font file lostfont cannot be found.")) << Output();
    EXPECT_TRUE(Has(Output(), "Saving the drawing")) << Output();
    EXPECT_NE(before, std::filesystem::last_write_time(plan)) << "END ran after the question";

    FontsReleaseAll();
    SessionLoopReset();
    Probe(kCmdStatus, &LookAtTexts);
    EXPECT_EQ(0, Run(plan, Script("STATUS\nEND\n", "probe"), "plain\n")) << Output();
    EXPECT_EQ("plain", g_styleFont) << Output();
    EXPECT_FALSE(Has(Output(), "Invalid input")) << Output();
}

}  // namespace
}  // namespace drafter
