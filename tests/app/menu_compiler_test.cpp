// The menu source compiler: sources against the documents they build, diagnostics with their lines, and the
// scanner's limits.
#include <gtest/gtest.h>

#include <string>

#include "app/menus/menu_compiler.h"
#include "app/menus/menu_document.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace {

using testing_support::TempFolder;

// Compiles text as the template source "menu.dfm" of a fresh folder.
struct Compiled {
    // Being a member, the folder keeps menu.dfm on disk as long as the object lives, so a test can
    // open the same source again after the constructor has compiled it.
    TempFolder folder;
    MenuDocument doc;
    int result = 0;
    explicit Compiled(const std::string& text) {
        folder.Write("menu.dfm", text);
        // The path goes in without its extension, which is a separate argument. A source without a
        // group line takes this bare path as its document's name.
        result = MenuSourceCompile(&doc, (folder.Dir() + "menu").c_str(), ".dfm");
    }
};

// Reduces each diagnostic to its resource and line, so expectations do not depend on message
// wording. The compiler's list takes no document argument and belongs to the latest run, so call
// this before anything else is compiled.
std::vector<std::pair<int, int>> Diagnostics() {
    std::vector<std::pair<int, int>> out;
    for (const MenuDiagnostic& d : MenuCompileDiagnostics()) out.push_back({d.resource, d.line});
    return out;
}

// Line order matters here: the first line of a pulldown or pairs section becomes its heading,
// {end} closes the pop-up opened by {popup}, and "*SECOND 3" starts another screen section.
// Changing a line shifts the counts and indexes checked below.
const char kFullSource[] =
    "# a menu with every kind of section\n"
    "group = SAMPLE\n"
    ":: strings FIRST\n"
    "one\n"
    "-\n"
    "two +\n"
    "  more\n"
    ":: lists SECOND\n"
    "named as OTHER\n"
    "three\n"
    ":: pulldown FILE\n"
    "^T_FILE^ [File]\n"
    "{key=N} ^ID_NEW^ [New] ^C^CNEW\n"
    "{popup} ^ID_RECENT^ [Recent]\n"
    "{end} [One] OPEN one;\n"
    "{gray check} [Locked] LOCK\n"
    "{bitmap=SAVEBMP} [Save] SAVE\n"
    "{separator} [-]\n"
    "/* a comment\n   over lines */\n"
    "[E&xit] QUIT\n"
    ":: pairs PAIRS\n"
    "PTITLE\n"
    "width [Width:] [w] WIDTH\n"
    ":: screen MAIN\n"
    "[Line] LINE\n"
    "---\n"
    "CIRCLE\n"
    "*SECOND 3\n"
    "[Arc] ARC\n"
    ":: buttons BUTTONS1\n"
    "^C\n"
    "-\n"
    ":: keys\n"
    "ctrl+\"S\" SAVE\n"
    "^ID_NEW^ ctrl+shift+\"F2\"\n"
    ":: toolbars\n"
    "bar ^Drawing^ [Draw Tools] 2 1 1 10 20 30\n"
    "button ^ID_LINE^ [Line] [Draws a line] [line] LINE\n"
    "control [Layer] [a] [b] [c] 1\n"
    "builtin 7\n"
    "space\n"
    ":: tags\n"
    "^ID_NEW^ Starts a new drawing\n"
    "^GONE^ x\n"
    "^gone^\n";

TEST(MenuCompilerTest, SourceBuildsEveryKindOfSection) {
    Compiled c(kFullSource);
    ASSERT_EQ(1, c.result);
    EXPECT_TRUE(MenuCompileDiagnostics().empty()) << MenuCompileDiagnostics().front().text;
    MenuDocument& d = c.doc;
    EXPECT_EQ("SAMPLE", d.name);
    EXPECT_NE(0u, d.sourceStamp);

    ASSERT_EQ(1u, d.stringListsA.size());
    auto* a = static_cast<StringListSectionA*>(d.stringListsA[0]->section.get());
    // A plain line gets a closing blank and "-" stands for an empty string. The "+" at the end of
    // "two +" joins the next line without its indentation, which gives "two more ".
    EXPECT_EQ((std::vector<std::string>{"one ", "", "two more "}), a->lines);
    ASSERT_EQ(1u, d.stringListsB.size());
    EXPECT_EQ((std::vector<std::string>{"SECOND", "OTHER"}), d.stringListsB[0]->names);

    // The section was declared as FILE, so finding it as "file" shows that the lookup ignores
    // case.
    PopupMenuSection* file = DocNamedEntryFind(&d, "file");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ("File", file->name);
    EXPECT_EQ("T_FILE", file->title);
    // Seven bracketed lines follow the heading, but [One] went into the submenu of [Recent], which
    // leaves six at the top level.
    ASSERT_EQ(6u, file->items.size());
    auto item = [&](std::size_t i) { return static_cast<PopupMenuItem*>(file->items[i].get()); };
    // {key=N} sets the ampersand before the N of the label, so [New] becomes "&New".
    EXPECT_EQ("&New", item(0)->firstText);
    EXPECT_EQ("\x03\x03NEW ", item(0)->secondText);
    EXPECT_EQ(kMenuFlagPopup, item(1)->flags);
    ASSERT_NE(nullptr, item(1)->submenu);
    EXPECT_EQ(kMenuSubmenuName, item(1)->submenu->name);
    ASSERT_EQ(1u, item(1)->submenu->items.size());
    // The semicolon turns into a line end, and a macro that ends in one gets no closing blank.
    EXPECT_EQ("OPEN one\n", item(1)->submenu->items[0]->secondText);
    EXPECT_EQ(kMenuFlagGrayed | kMenuFlagChecked, item(2)->flags);  // back in the top pop-up after {end}
    // A bitmap item keeps the bitmap's name as its first text, in place of the label [Save].
    EXPECT_EQ("SAVEBMP", item(3)->firstText);
    EXPECT_EQ(kMenuFlagBitmap, item(3)->flags);
    EXPECT_EQ(kMenuFlagSeparator, item(4)->flags);
    EXPECT_EQ("E&xit", item(5)->firstText);

    ASSERT_EQ(1u, d.pairTextSections.size());
    auto* pairs = static_cast<PairTextSection*>(d.pairTextSections[0]->section.get());
    EXPECT_EQ("PTITLE", pairs->name);
    ASSERT_EQ(1u, pairs->items.size());
    auto* pair = static_cast<PairTextItem*>(pairs->items[0].get());
    EXPECT_EQ("width", pair->firstText);
    EXPECT_EQ("Width:", pair->thirdText);
    EXPECT_EQ("w", pair->fourthText);

    ASSERT_EQ(2u, d.screenSections.size());
    auto* main = static_cast<ScreenMenuSection*>(d.screenSections[0]->section.get());
    EXPECT_EQ(1, main->page);
    ASSERT_EQ(3u, main->items.size());
    EXPECT_EQ(kMenuScreenBreakName, main->items[1]->firstText);
    // A screen line without a label has its translated macro as first text, hence the closing
    // blank.
    EXPECT_EQ("CIRCLE ", main->items[2]->firstText);
    // "*SECOND 3" opened a section of its own with page 3, while MAIN, which gives no number, has
    // page 1.
    auto* second = static_cast<ScreenMenuSection*>(d.screenSections[1]->section.get());
    EXPECT_EQ(3, second->page);
    EXPECT_EQ((std::vector<std::string>{"SECOND"}), d.screenSections[1]->names);

    MacroListSection* buttons = DocNamedEntryFindAlt(&d, "buttons1");
    ASSERT_NE(nullptr, buttons);
    // "^C" becomes a single control character and gets no blank. Unlike in a strings section, "-"
    // gives the empty-button text here and not an empty string.
    EXPECT_EQ((std::vector<std::string>{"\x03", kMenuEmptyButtonText}), buttons->lines);

    ASSERT_EQ(2u, d.accelerators.size());
    EXPECT_EQ('S', d.accelerators[0]->key);
    EXPECT_EQ(2u, d.accelerators[0]->flags);
    EXPECT_EQ("SAVE ", d.accelerators[0]->text);
    // F2 is stored as its virtual key code with kAccelKeyByName, whereas "S" above is stored as
    // the character itself. Bit 2 is ctrl and bit 4 is shift; the tag in place of a macro adds
    // kAccelTextIsTag.
    EXPECT_EQ(0x71u, d.accelerators[1]->key);
    EXPECT_EQ(2u | 4u | kAccelKeyByName | kAccelTextIsTag, d.accelerators[1]->flags);
    EXPECT_EQ("ID_NEW", d.accelerators[1]->text);

    // The bar is also found by a name made from its title, with TB_ in front and the blank
    // replaced by an underscore.
    ToolBarSection* bar = MenuToolBarFind(&d, "TB_Draw_Tools");
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ("Draw Tools", bar->name);
    EXPECT_EQ("Drawing", bar->caption);
    EXPECT_EQ(2, bar->style);
    ASSERT_EQ(4u, bar->items.size());
    // There is one record more than there are items because record 0 describes the bar itself.
    // Item i therefore belongs to record i + 1.
    ASSERT_EQ(5u, bar->records->records.size());
    auto* own = static_cast<ToolBarRecord*>(bar->records->records[0].get());
    EXPECT_EQ(2, own->buttonValue);
    EXPECT_EQ(3u, own->flags);
    EXPECT_EQ(30, own->values[2]);
    auto* lineRecord = static_cast<ToolButtonRecord*>(bar->records->records[1].get());
    EXPECT_EQ(1, lineRecord->mode);
    EXPECT_EQ("Draws a line", lineRecord->texts[0]);
    EXPECT_EQ(4u, static_cast<ToolButtonRecord*>(bar->records->records[2].get())->flags);
    EXPECT_EQ(7, static_cast<ToolButtonRecord*>(bar->records->records[3].get())->state);
    EXPECT_EQ(4, static_cast<ToolButtonRecord*>(bar->records->records[4].get())->mode);

    EXPECT_STREQ("Starts a new drawing", MenuTagTextGet(&d, "id_new"));
    // The tag was given twice, first with the text "x" and then as "gone" without text. The later
    // line wins whatever its case, and no diagnostic is raised for the repeat.
    EXPECT_STREQ("", MenuTagTextGet(&d, "GONE"));
    EXPECT_EQ(1u, d.runtimeIndex.count("ID_LINE"));
}

TEST(MenuCompilerTest, SourceWithoutGroupIsNamedAfterItsPath) {
    Compiled c(":: buttons B\nX\n");
    EXPECT_EQ(c.folder.Dir() + "menu", c.doc.name);
}

// The expected pairs stand in the order of reporting, since the whole list is compared and an
// extra diagnostic fails the case too.
struct DiagnosticCase {
    const char* source;
    std::vector<std::pair<int, int>> expected;  // resource (0 = syntax error), line
};

TEST(MenuCompilerTest, DiagnosticsNameTheirLines) {
    const DiagnosticCase cases[] = {
        {"ITEM\n", {{kMenuResBeforeSection, 1}}},
        {"named as X\n", {{kMenuResBeforeSection, 1}}},
        {"group =\n", {{kMenuResEmptyName, 1}}},
        {":: buttons A\nx\n:: buttons a\ny\nz\n:: buttons C\nw\n", {{kMenuResDuplicateSection, 4}}},
        {":: toolbars\nbutton [B] [x] [y] M\n", {{kMenuResNoToolBar, 2}}},
        {":: pulldown P\n[Top]\n{bitmap=} [x]\n{bitmap=B} [y]\n", {{0, 3}, {kMenuResLineSkipped, 3}}},
        {":: pulldown P\n[Top]\n{end end} [x] X\n[y] Y\n", {{kMenuResCloseTooMany, 3}}},
        {":: pulldown P\n[Top]\n[broken X\n[fine] Y\n", {{0, 3}, {kMenuResLineSkipped, 3}}},
        {":: nosuch X\n:: buttons B\n", {{0, 1}, {kMenuResLineSkipped, 1}}},
        {":: keys\nctrl+\"Nokey\" X\nhyper+\"A\" X\n", {{0, 2}, {kMenuResLineSkipped, 2}, {0, 3}, {kMenuResLineSkipped, 3}}},
        {"/* never closed\n", {{0, 2}}},  // reported where the input ended
        {":: pulldown P\n", {}},
    };
    for (const DiagnosticCase& c : cases) {
        Compiled compiled(c.source);
        // Faulty sources still give 1, so the result alone does not tell whether a source was free
        // of errors; the diagnostics do.
        EXPECT_EQ(1, compiled.result);
        EXPECT_EQ(c.expected, Diagnostics()) << c.source;
    }
}

TEST(MenuCompilerTest, BitmapWithoutTextIsDropped) {
    // {bitmap} without "=NAME" is no option at all; a bitmap item the parser passes without its text is dropped.
    Compiled c("");
    MenuStatement st;
    // Statements are run by hand below and carry no document, so this call is what ties them to
    // c.doc. It reopens the empty source left by the constructor.
    ASSERT_EQ(1, MenuSourceOpen(&c.doc, (c.folder.Dir() + "menu.dfm").c_str()));
    MenuScanReset();
    st.kind = kMenuKindPulldown;
    st.name = "P";
    MenuStatementRun(st);
    // A fresh statement keeps the pulldown's fields from leaking into the item.
    st = MenuStatement();
    st.kind = kMenuKindItem;
    // The first item only supplies the pop-up's heading, so one has to go in before the bitmap
    // item can count as an ordinary item.
    st.name = "Top";
    MenuStatementRun(st);
    st.name = "pic";
    st.flags = kMenuFlagBitmap;
    MenuStatementRun(st);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{kMenuResNoBitmapText, 1}}), Diagnostics());
    MenuSourceClose();
}

TEST(MenuCompilerTest, LateGroupNameStopsAndKeepsWhatWasBuilt) {
    Compiled c(":: buttons B\nX\ngroup = LATE\n:: buttons C\nY\n");
    EXPECT_EQ((std::vector<std::pair<int, int>>{{kMenuResSecondGroup, 3}, {kMenuResStopped, 4}}), Diagnostics());
    // B was complete before the stop and stays in the document; C is never built.
    EXPECT_EQ(1u, c.doc.macroLists.size());
}

TEST(MenuCompilerTest, TwentyDiagnosticsEndTheInput) {
    std::string source = ":: buttons B\n";
    // The number of bad headers has to exceed kMenuErrorLimit, or the input would end by itself
    // before the limit could stop it.
    for (int i = 0; i < 30; ++i) source += ":: nosuch\n";
    Compiled c(source);
    const auto& d = MenuCompileDiagnostics();
    // Calling back() on an empty vector is undefined, so the test has to leave here if nothing was
    // reported.
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(kMenuResStopped, d.back().resource);
    EXPECT_EQ(kMenuErrorLimit, MenuCompileErrorCount());
}

TEST(MenuCompilerTest, ScannerLimits) {
    struct Case {
        std::string source;
        bool stops;
    };
    const std::string word1023(1023, 'a'), word1024(1024, 'a');
    // The cases come in pairs on both sides of a limit. A word may have 1023 characters but not
    // 1024, a label 2047 but not 2048. Joined lines share one buffer: 1023 + 1023 = 2046
    // characters still fit, and "xy" brings them to 2048, which is too long. The joining "+" does
    // not count towards the word.
    const Case cases[] = {
        {":: buttons B\n" + word1023 + "\n", false},
        {":: buttons B\n" + word1024 + "\n", true},
        {":: pulldown P\n[" + std::string(2047, 'b') + "]\n", false},
        {":: pulldown P\n[" + std::string(2048, 'b') + "]\n", true},
        {":: buttons B\n" + word1023 + "+\n" + word1023 + "+\n", false},
        {":: buttons B\n" + word1023 + "+\n" + word1023 + "+\nxy\n", true},
    };
    for (const Case& k : cases) {
        Compiled c(k.source);
        bool stopped = false;
        // Only the too-long diagnostic matters; others a case may raise are ignored.
        for (const MenuDiagnostic& d : MenuCompileDiagnostics()) stopped = stopped || d.resource == kMenuResTooLong;
        EXPECT_EQ(k.stops, stopped) << k.source.size();
    }
}

TEST(MenuCompilerTest, BracketedLabels) {
    // C++ escapes come first: the compiler reads a backslash and a "t" in the first label and
    // turns them into a tab. In the last label \x5D is the character ']' itself. [T] is the
    // heading, which leaves three items.
    Compiled c(":: pulldown P\n[T]\n[a\\tb] X\n[c\\]d] Y\n[\xC3\x5D] Z\n");
    auto* p = DocNamedEntryFind(&c.doc, "P");
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(3u, p->items.size());
    EXPECT_EQ("a\tb", p->items[0]->firstText);
    EXPECT_EQ("c\\]d", p->items[1]->firstText);  // the backslash is kept, the ']' belongs to the label
    EXPECT_EQ("\xC3\x5D", p->items[2]->firstText);  // a ']' after a byte above 127 does not close
}

TEST(MenuCompilerTest, CarriageReturnsReadAsBlanks) {
    Compiled c("group = CR\r\n:: buttons B\r\nX\r\n");
    EXPECT_EQ("CR", c.doc.name);
    ASSERT_NE(nullptr, DocNamedEntryFindAlt(&c.doc, "B"));
    // The carriage return adds no blank of its own: "X\r" ends with the single blank that a plain
    // "X" would get.
    EXPECT_EQ("X ", DocNamedEntryFindAlt(&c.doc, "B")->lines.at(0));
}

TEST(MenuCompilerTest, MissingSourceGivesZero) {
    MenuDocument doc;
    // Zero means that the source could not be opened, in contrast to a source with errors.
    EXPECT_EQ(0, MenuSourceCompile(&doc, "/nonexistent/menu", ".dfm"));
}

TEST(MenuCompilerTest, MacroTranslation) {
    // A macro gets a closing blank unless it already ends in a blank, a line end, a control
    // character, a backslash or a byte above 127; \x7F does not count as a control character here.
    // A caret followed by a blank makes the next character literal, so "^ ;" gives a semicolon and
    // not a line end.
    const std::pair<const char*, const char*> cases[] = {
        {"LINE", "LINE "}, {"^C^C", "\x03\x03"}, {"A;B", "A\nB "}, {"^ ;", "; "}, {"a\tb", "a b "},
        {"end\\", "end\\"}, {"x ", "x "}, {"a;", "a\n"}, {"^ ^", "^ "}, {"x\x7F", "x\x7F "},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (auto [in, out] : cases) {
        // The translation works in place, so each case needs its own string.
        std::string text = in;
        MenuMacroTranslate(text);
        EXPECT_EQ(out, text) << in;
    }
    std::string empty;
    EXPECT_EQ(0, MenuMacroTranslate(empty));
}

}  // namespace
}  // namespace drafter
