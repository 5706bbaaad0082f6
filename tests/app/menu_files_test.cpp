// The choice of menu files by their stamps, the compiled and generated files they leave, and the opening of
// a document into the menu set with its tool bars and companion program.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/menus/menu_compiler.h"
#include "app/menus/menu_files.h"
#include "app/menus/menu_set.h"
#include "database/core/def_load.h"
#include "database/core/fixed_names.h"
#include "foundation/console.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace {

using testing_support::TempFolder;
namespace fs = std::filesystem;

const char kSource[] =
    "group = CHOICE\n"
    ":: buttons B\n"
    "FROM_B\n"
    ":: toolbars\n"
    "bar [First] 1 1 0\n"
    "button [L] [a] [b] LINE\n"
    "bar [Second] 1 1 0\n";

// Sets a file's modification time to the base time plus minutes.
void Age(const std::string& path, int minutes) {
    auto base = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(path, base + std::chrono::minutes(minutes));
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string FirstButton(const MenuDocument& doc) {
    MacroListSection* b = DocNamedEntryFindAlt(&doc, "B");
    return b && !b->lines.empty() ? b->lines[0] : std::string();
}

struct Folder {
    TempFolder t;
    std::string base = t.Dir() + "menu";
    std::string A() const { return base + kMenuGeneratedExtension; }
    std::string B() const { return base + kMenuSourceExtension; }
    std::string C() const { return base + kMenuCompiledExtension; }
    // A fresh document chosen from the folder's files: the result and the document.
    int Choose(MenuDocument& doc) const { return MenuFilesChoose(&doc, B().c_str()); }
};

TEST(MenuFilesTest, ChoiceByStamps) {
    enum Route { kLoad, kCompileA, kCompileB, kFails };
    struct Case {
        const char* what;
        bool writeA, writeB, writeC, damageC;
        int ageA, ageB, ageC;  // minutes; the compiled file comes from compiling B first when writeC
        Route route;
        const char* button;
    };
    const Case cases[] = {
        {"B only", false, true, false, false, 0, 10, 0, kCompileB, "FROM_B "},
        {"nothing newer", true, true, true, false, 10, 10, 20, kLoad, "FROM_B "},
        {"A newer", true, true, true, false, 30, 10, 20, kCompileA, "FROM_A "},
        {"B newer", true, true, true, false, 10, 30, 20, kCompileB, "FROM_B "},
        {"both newer", true, true, true, false, 30, 40, 20, kCompileB, "FROM_B "},
        {"compiled alone", false, false, true, false, 0, 0, 20, kLoad, "FROM_B "},
        {"compiled damaged", false, true, true, true, 0, 10, 20, kCompileB, "FROM_B "},
        {"nothing at all", false, false, false, false, 0, 0, 0, kFails, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        if (c.writeC) {
            f.t.Write("menu.dfm", kSource);
            MenuDocument first;
            ASSERT_EQ(1, f.Choose(first));
            ASSERT_TRUE(fs::exists(f.C()));
            if (c.damageC) {
                std::string bytes = Read(f.C());
                bytes[bytes.size() / 2] ^= 0x5A;
                bytes.resize(bytes.size() - 3);
                std::ofstream(f.C(), std::ios::binary | std::ios::trunc) << bytes;
            }
            Age(f.C(), c.ageC);
        }
        fs::remove(f.A());
        fs::remove(f.B());
        if (c.writeB) {
            f.t.Write("menu.dfm", kSource);
            Age(f.B(), c.ageB);
        }
        if (c.writeA) {
            std::string a = kSource;
            a.replace(a.find("FROM_B"), 6, "FROM_A");
            f.t.Write("menu.dfg", a);
            Age(f.A(), c.ageA);
        }
        std::string aBefore = Read(f.A());
        MenuDocument doc;
        int result = f.Choose(doc);
        if (c.route == kFails) {
            EXPECT_EQ(0, result);
            continue;
        }
        ASSERT_EQ(1, result);
        EXPECT_EQ(c.button, FirstButton(doc));
        const char* ext = c.route == kLoad ? kMenuCompiledExtension
                          : c.route == kCompileA ? kMenuGeneratedExtension
                                                 : kMenuSourceExtension;
        EXPECT_EQ(ext, fs::path(doc.path).extension().string());
        // Every compilation writes the compiled file; compiling the template or loading the compiled file
        // without a generated source (re)writes the generated source.
        EXPECT_TRUE(fs::exists(f.C()));
        EXPECT_TRUE(fs::exists(f.A()));
        if (c.route == kCompileB && c.writeA) {
            EXPECT_NE(aBefore, Read(f.A()));
        }
        EXPECT_EQ(2u, doc.toolBarSections.size());
    }
}

TEST(MenuFilesTest, GeneratedSourceCompilesToTheSameDocument) {
    // The full sample of the compiler tests, with cascades, pairs, pages, keys, tool bars and tags.
    const char* source =
        "group = SAMPLE\n:: strings FIRST\none\n-\ntwo +\n  more\n:: lists SECOND\nnamed as OTHER\nthree\n"
        ":: pulldown FILE\n^T_FILE^ [File]\n{key=N} ^ID_NEW^ [New] ^C^CNEW\n{popup} ^ID_RECENT^ [Recent]\n"
        "{popup} [Deeper]\n{end end} [One] OPEN one;\n{gray check} [Locked] LOCK\n{bitmap=SAVEBMP} [Save] SAVE\n"
        "{separator} [-]\n[E&xit] QUIT^ ;x\n:: pairs PAIRS\nPTITLE\nwidth [Width:] [w] WIDTH\n:: screen MAIN\n"
        "[Line] LINE\n---\nCIRCLE\n*SECOND 3\n[Arc] ARC\n:: buttons BUTTONS1\n^C\n-\n+ plus^ +\n:: keys\n"
        "ctrl+\"S\" SAVE\n^ID_NEW^ ctrl+shift+\"F2\"\nalt+\"\"\" QUOTE\n:: toolbars\n"
        "bar ^Drawing^ [Draw Tools] 2 1 1 10 20 30\nbutton ^ID_LINE^ [Line] [Draws a line] [line] LINE\n"
        "control [Layer] [a] [b] [c] 1\nbuiltin 7\nspace\n:: tags\n^ID_NEW^ Starts a new drawing\n";
    TempFolder t;
    t.Write("m.dfm", source);
    MenuDocument fromB;
    ASSERT_EQ(1, MenuSourceCompile(&fromB, (t.Dir() + "m").c_str(), kMenuSourceExtension));
    ASSERT_TRUE(MenuCompileDiagnostics().empty());
    ASSERT_EQ(1, MenuTextWrite(&fromB, (t.Dir() + "m").c_str()));
    MenuDocument fromA;
    ASSERT_EQ(1, MenuSourceCompile(&fromA, (t.Dir() + "m").c_str(), kMenuGeneratedExtension));
    EXPECT_TRUE(MenuCompileDiagnostics().empty()) << MenuCompileDiagnostics().front().text << "\n"
                                                  << MenuTextFormat(&fromB);
    EXPECT_EQ(MenuDocumentBodyBytes(&fromB, true), MenuDocumentBodyBytes(&fromA, true)) << MenuTextFormat(&fromB)
                                                                                        << MenuTextFormat(&fromA);
    // Compile, write, load: the same document again.
    ASSERT_EQ(1, MenuCompiledWrite(&fromB, (t.Dir() + "m").c_str()));
    MenuDocument loaded;
    ASSERT_EQ(1, MenuArchiveLoad(&loaded, (t.Dir() + "m.dfm").c_str(), false));
    EXPECT_EQ(fromB.sourceStamp, loaded.sourceStamp);
    EXPECT_EQ(MenuDocumentBodyBytes(&fromB, true), MenuDocumentBodyBytes(&loaded, true));
}

TEST(MenuFilesTest, DamagedCompiledFileEmptiesTheDocument) {
    TempFolder t;
    t.Write("m.dfn", "DFMN\x01");
    MenuDocument doc;
    doc.accelerators.push_back(std::make_unique<AcceleratorRecord>());
    EXPECT_EQ(0, MenuArchiveLoad(&doc, (t.Dir() + "m").c_str(), false));
    EXPECT_TRUE(doc.accelerators.empty());
    EXPECT_EQ(0, MenuArchiveLoad(&doc, (t.Dir() + "none").c_str(), true));
    EXPECT_EQ(0, MenuArchiveLoad(&doc, nullptr, true));
}

// Test hooks: the tool bars built and shown, with placements that reorder them.
std::vector<std::string> g_built, g_shown, g_loaded;
int Build(MenuDocument*, ToolBarSection* s, const std::vector<unsigned char>&, std::uint32_t* ids) {
    g_built.push_back(s->name);
    s->firstCommandId = (*ids)++;
    return 1;
}
void Placement(ToolBarSection* s, int* code, int* second, int* first) {
    *code = s->name == "Second" ? 1 : 2;  // "Second" sorts first; equal ones keep their order
    *second = *first = 0;
}
void Show(ToolBarSection* s) {
    g_shown.push_back(s->name);
}
int Load(const char* path) {
    g_loaded.push_back(path);
    return 1;
}

TEST(MenuFilesTest, OpenAddsToTheSetBuildsToolBarsAndLoadsTheCompanion) {
    TempFolder t;
    t.Write("menu.dfm", kSource);
    t.Write("menu.dfj", "(program)");
    MenuWindowHooks hooks;
    hooks.toolBarBuild = &Build;
    hooks.toolBarPlacement = &Placement;
    hooks.toolBarShow = &Show;
    hooks.programLoad = &Load;
    MenuWindowHooks previous = MenuWindowHooksSet(hooks);
    g_built.clear();
    g_shown.clear();
    g_loaded.clear();
    MenuSet set;
    MenuDocument* doc = MenuDocumentOpen(&set, (t.Dir() + "menu").c_str());
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ(doc, MenuSetFind(&set, "choice"));
    EXPECT_EQ((std::vector<std::string>{"First", "Second"}), g_built);
    EXPECT_EQ((std::vector<std::string>{"Second", "First"}), g_shown);
    EXPECT_EQ(kMenuFirstCommandId + 2, set.nextCommandId);
    // FIRST's last button names pictures that do not exist: no strips; SECOND has no buttons: one blank cell.
    EXPECT_EQ(0, MenuImageIndexLookup(doc, "FIRST", nullptr, nullptr));
    EXPECT_EQ(1, MenuImageIndexLookup(doc, "SECOND", nullptr, nullptr));
    EXPECT_EQ(1, MenuCompanionLoad(doc));
    ASSERT_EQ(1u, g_loaded.size());
    EXPECT_EQ(t.Dir() + "menu.dfj", g_loaded[0]);
    // The same group again is refused and the set keeps the first.
    EXPECT_EQ(nullptr, MenuDocumentOpen(&set, (t.Dir() + "menu").c_str()));
    EXPECT_EQ(1u, set.documents.size());
    // Without a companion nothing is loaded, and that is no failure.
    fs::remove(t.Dir() + "menu.dfj");
    EXPECT_EQ(1, MenuCompanionLoad(doc));
    EXPECT_EQ(1u, g_loaded.size());
    MenuWindowHooksSet(previous);
}

TEST(MenuFilesTest, DefaultMenuCompilesCleanly) {
    TempFolder t;
    fs::copy_file(std::string(DRAFTER_SOURCE_DIR) + "/data/menus/drafter.dfm", t.Dir() + "drafter.dfm");
    MenuDocument doc;
    ASSERT_EQ(1, MenuSourceCompile(&doc, (t.Dir() + "drafter").c_str(), kMenuSourceExtension));
    for (const MenuDiagnostic& d : MenuCompileDiagnostics()) ADD_FAILURE() << d.text;
    EXPECT_EQ("DRAFTER", doc.name);
    EXPECT_FALSE(doc.popupSections.empty());
    EXPECT_FALSE(doc.screenSections.empty());
    EXPECT_FALSE(doc.toolBarSections.empty());
}

TEST(MenuFilesTest, UnwritableFolderSendsGeneratedFilesToTheFallback) {
    if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not hold for root";
    TempFolder t;
    t.Write("menu.dfm", kSource);
    ::chmod(t.Dir().c_str(), 0555);
    MenuDocument doc;
    int result = MenuFilesChoose(&doc, (t.Dir() + "menu").c_str());
    ::chmod(t.Dir().c_str(), 0755);
    ASSERT_EQ(1, result);
    EXPECT_EQ(MenuFallbackDirectory() + "menu.dfm", doc.path);
    fs::remove(MenuFallbackDirectory() + "menu.dfn");
    fs::remove(MenuFallbackDirectory() + "menu.dfg");
    fs::remove(MenuFallbackDirectory() + "menu.dfy");
}

// Written and compiled back: the same document for the program's own menu, an empty one, and macros with
// line ends, tabs, control characters and characters the language would read otherwise.
TEST(MenuFilesTest, WrittenSourcesCompileBackToTheSameDocument) {
    std::string program;
    {
        std::ifstream in(std::string(DRAFTER_SOURCE_DIR) + "/data/menus/drafter.dfm");
        ASSERT_TRUE(in.good());
        std::stringstream text;
        text << in.rdbuf();
        program = text.str();
    }
    struct Case {
        const char* what;
        std::string source;
        std::vector<std::string> written;  // what the written source must hold
    };
    const Case cases[] = {
        {"the program's menu", program, {"group = DRAFTER", ":: pulldown", ":: toolbars"}},
        {"an empty document", "group = EMPTY\n", {"group = EMPTY\n"}},
        {"line end, tab and control character",
         "group = AWK\n:: pulldown P\n[P]\n^A^ [Tab\\there] LINE;0,0^I1,1^A;\n"
         ":: screen S\n[x] ^ ;lead^ ^^up\n:: buttons BUTTONS1\n^C^C\n:: keys\nctrl+\"Q\" ^ +QUIT;^Z\n",
         {"^I", "^A", "^Z", "\\t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        t.Write("m.dfm", c.source);
        MenuDocument first;
        ASSERT_EQ(1, MenuSourceCompile(&first, (t.Dir() + "m").c_str(), kMenuSourceExtension));
        ASSERT_TRUE(MenuCompileDiagnostics().empty()) << MenuCompileDiagnostics().front().text;
        ASSERT_EQ(1, MenuTextWrite(&first, (t.Dir() + "m").c_str()));
        const std::string text = MenuTextFormat(&first);
        for (const std::string& part : c.written) EXPECT_NE(std::string::npos, text.find(part)) << part << "\n" << text;
        MenuDocument second;
        ASSERT_EQ(1, MenuSourceCompile(&second, (t.Dir() + "m").c_str(), kMenuGeneratedExtension));
        EXPECT_TRUE(MenuCompileDiagnostics().empty()) << MenuTextFormat(&first);
        EXPECT_EQ(MenuDocumentBodyBytes(&first, true), MenuDocumentBodyBytes(&second, true))
            << MenuTextFormat(&first) << MenuTextFormat(&second);
    }
}

// The image file's layout: the first word is the index's offset (4 without tool bars; after two bars' blank
// strips of one cell, 32 and 16 pixels square, otherwise), the index holds one entry per bar under its first
// name and reads back; an update without an old file makes one; a file that cannot be made gives 0 and leaves
// nothing.
TEST(MenuFilesTest, ImageFileLayoutsAndTheirUpdate) {
    struct Case {
        const char* what;
        std::string source;
        std::vector<std::string> names;
        std::uint32_t indexOffset;
    };
    const std::uint32_t blankStrips = (54 + 32 * 96) + (54 + 16 * 48);
    const Case cases[] = {
        {"no tool bars", "group = NOBARS\n:: pulldown P\n[P]\n[x] X\n", {}, 4},
        {"two tool bars",
         "group = BARS\n:: toolbars\nbar [One] 1 1 1\nspace\nnamed as ALSO\nbar [Two] 2 0 1\nbuiltin 7\n",
         {"ALSO", "ONE"}, 4 + 2 * blankStrips},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        t.Write("m.dfm", c.source);
        MenuDocument doc;
        ASSERT_EQ(1, MenuSourceCompile(&doc, (t.Dir() + "m").c_str(), kMenuSourceExtension));
        doc.path = t.Dir() + "m" + kMenuCompiledExtension;
        const std::string images = t.Dir() + "m" + kMenuImagesExtension;
        // No old file: the update makes it.
        ASSERT_FALSE(fs::exists(images));
        ASSERT_EQ(1, ImageCacheUpdate(&doc));
        std::ifstream in(images, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 4u);
        const std::uint32_t offset = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8 |
                                     static_cast<unsigned char>(bytes[2]) << 16 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
        EXPECT_EQ(c.indexOffset, offset);
        MenuDocument back;
        back.path = doc.path;
        ASSERT_EQ(1, MenuImagesLoad(&back, nullptr));
        std::vector<std::string> names;
        for (const auto& [name, entry] : back.imageIndex) names.push_back(name);
        EXPECT_EQ(c.names, names);
        // Nothing but the image file and the source: no temporary is left.
        EXPECT_EQ(std::distance(fs::directory_iterator(t.Dir()), fs::directory_iterator{}), 2);
        // A folder that does not exist: 0.
        doc.path = t.Dir() + "missing/m" + kMenuCompiledExtension;
        EXPECT_EQ(0, ImageCacheUpdate(&doc));
    }
}

std::vector<int> g_progress;
void RecordProgress(int percent, void*) {
    g_progress.push_back(percent);
}

// The sections go out in their order with progress after each, between the opening and the closing line;
// modifiers in the order ctrl, alt, shift; a key whose name is unknown stops the export with 0 and no file.
TEST(MenuFilesTest, SectionsAreWrittenInOrderAndAKeyWithoutANameStops) {
    const char* source =
        "group = ORDER\n:: buttons BUTTONS1\n^C\n:: tags\n^ID_A^ Help of A\n:: keys\nshift+alt+ctrl+\"S\" SAVE\n"
        ":: pairs PAIRS\nPTITLE\nwidth [Width:] [w] WIDTH\n:: screen MAIN\n[Line] LINE\n"
        ":: toolbars\nbar [Bar] 1 1 1\nspace\n:: pulldown P\n[P]\n^ID_A^ [A] A\n:: strings TWENTY\nt\n"
        ":: lists SIXTEEN\ns\n";
    TempFolder t;
    t.Write("m.dfm", source);
    MenuDocument doc;
    ASSERT_EQ(1, MenuSourceCompile(&doc, (t.Dir() + "m").c_str(), kMenuSourceExtension));
    ASSERT_TRUE(MenuCompileDiagnostics().empty()) << MenuCompileDiagnostics().front().text;
    doc.path = t.Dir() + "m" + kMenuCompiledExtension;
    g_progress.clear();
    std::string text;
    ASSERT_EQ(1, MenuSectionsWrite(&doc, text, &RecordProgress, nullptr));
    EXPECT_EQ((std::vector<int>{5, 10, 30, 50, 60, 70, 80, 90, 100}), g_progress);
    std::size_t at = 0;
    for (const char* header : {":: lists SIXTEEN", ":: strings TWENTY", ":: pulldown P", ":: toolbars", ":: screen",
                               ":: pairs PAIRS", ":: keys", ":: tags", ":: buttons BUTTONS1"}) {
        const std::size_t found = text.find(header);
        ASSERT_NE(std::string::npos, found) << header << "\n" << text;
        EXPECT_GT(found, at) << header << "\n" << text;
        at = found;
    }
    EXPECT_EQ(0u, text.find("# Generated from the compiled menu " + doc.path));
    const std::string closing = "# End of the menu " + doc.path + "\n";
    EXPECT_EQ(text.size() - closing.size(), text.rfind(closing));
    EXPECT_NE(std::string::npos, text.find("ctrl+alt+shift+\"S\" SAVE")) << text;

    // A virtual key without a name: 0 after the pairs, and no generated file.
    ASSERT_EQ(1u, doc.accelerators.size());
    doc.accelerators.front()->flags |= kAccelKeyByName;
    doc.accelerators.front()->key = 0xFFFF;
    g_progress.clear();
    text.clear();
    EXPECT_EQ(0, MenuSectionsWrite(&doc, text, &RecordProgress, nullptr));
    EXPECT_EQ((std::vector<int>{5, 10, 30, 50, 60, 70}), g_progress);
    EXPECT_EQ(0, MenuTextWrite(&doc, (t.Dir() + "m").c_str()));
    EXPECT_FALSE(fs::exists(t.Dir() + "m" + kMenuGeneratedExtension));
}

// The all-documents forms try every document and answer 1 only when every one was written.
TEST(MenuFilesTest, AllDocumentFormsTryEveryDocument) {
    TempFolder t;
    MenuSet set;
    const std::string good = t.Dir() + "good";
    const std::string bad = t.Dir() + "missing/bad";
    for (const std::string& base : {good, bad}) {
        auto doc = std::make_unique<MenuDocument>();
        doc->name = base == good ? "GOOD" : "BAD";
        doc->path = base + kMenuCompiledExtension;
        set.documents[doc->name] = std::move(doc);
    }
    EXPECT_EQ(0, MenuTextWriteAll(&set));
    EXPECT_EQ(0, ImageCacheUpdateAll(&set));
    EXPECT_TRUE(fs::exists(good + kMenuGeneratedExtension));
    EXPECT_TRUE(fs::exists(good + kMenuImagesExtension));
    set.documents.erase("BAD");
    EXPECT_EQ(1, MenuTextWriteAll(&set));
    EXPECT_EQ(1, ImageCacheUpdateAll(&set));
}

// A write that fails part-way (the file-size limit stops it) deletes what it wrote and answers 0: the old
// compiled and image files stay as they were when the compiled file fails, and the old image file when the
// image file fails after the compiled one was put in place. No temporary is left either way.
TEST(MenuFilesTest, AFailedWriteLeavesNoPartialFile) {
    TempFolder t;
    t.Write("m.dfm", kSource);
    MenuDocument doc;
    ASSERT_EQ(1, MenuSourceCompile(&doc, (t.Dir() + "m").c_str(), kMenuSourceExtension));
    const std::string base = t.Dir() + "m";
    ASSERT_EQ(1, MenuCompiledWrite(&doc, base.c_str()));
    const std::string compiled = Read(base + kMenuCompiledExtension);
    const std::string images = Read(base + kMenuImagesExtension);
    ASSERT_LT(compiled.size() + 16, images.size());
    struct Case {
        const char* what;
        rlim_t limit;
        bool compiledReplaced;
    };
    const Case cases[] = {
        {"the compiled file fails", compiled.size() / 2, false},
        {"the image file fails", (compiled.size() + images.size()) / 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.Write("m.dfn", "old compiled");
        t.Write("m.dfy", "old images");
        struct rlimit saved;
        ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
        void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = c.limit;
        ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
        const int result = MenuCompiledWrite(&doc, base.c_str());
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(0, result);
        EXPECT_EQ(c.compiledReplaced ? compiled : std::string("old compiled"), Read(base + kMenuCompiledExtension));
        EXPECT_EQ("old images", Read(base + kMenuImagesExtension));
        EXPECT_EQ(3, std::distance(fs::directory_iterator(t.Dir()), fs::directory_iterator{}));
    }
}

int g_idle = 0;
std::string g_console;
void Collect(void*, int c) {
    g_console.push_back(static_cast<char>(c));
}

// The compile and the compiled-file write show their status texts with each file's name, and the idle text
// after.
TEST(MenuFilesTest, CompileAndWriteShowTheirStatusThenTheIdleText) {
    TempFolder t;
    t.Write("m.dfm", kSource);
    const std::string base = t.Dir() + "m";
    g_idle = 0;
    g_console.clear();
    const StatusBarIdleTextFn previousIdle = StatusBarIdleTextSet([] { ++g_idle; });
    void* previousData = nullptr;
    const ConsoleCharWriter previousWriter = ConsoleWriterGet(&previousData);
    ConsoleWriterSet(&Collect, nullptr);
    MenuDocument doc;
    // The extension given replaces the name's own.
    const int compiled = MenuSourceCompile(&doc, (base + ".dfg").c_str(), kMenuSourceExtension);
    const int idleAfterCompile = g_idle;
    const int written = MenuCompiledWrite(&doc, base.c_str());
    ConsoleWriterSet(previousWriter, previousData);
    StatusBarIdleTextSet(previousIdle);
    EXPECT_EQ(1, compiled);
    EXPECT_EQ(1, written);
    EXPECT_EQ(1, idleAfterCompile);
    EXPECT_LE(2, g_idle);
    g_console.erase(std::remove(g_console.begin(), g_console.end(), '\r'), g_console.end());
    for (const std::string& line : {"Reading menu " + base + ".dfm\n", "Writing menu " + base + ".dfn\n",
                                     "Writing menu " + base + ".dfy\n"})
        EXPECT_NE(std::string::npos, g_console.find(line)) << line << "\n" << g_console;
    EXPECT_EQ(0, MenuSourceCompile(&doc, (t.Dir() + "none").c_str(), nullptr));
    EXPECT_EQ(0, MenuSourceCompile(&doc, nullptr, nullptr));
}

}  // namespace
}  // namespace drafter
