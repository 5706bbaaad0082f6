// Menu loading by name (the drawing's menu name, the last loaded and the configured names, a failed open,
// the unload) and the help: the jump macro, the engine's commands, the desktop's opener and HELP's file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/engine_startup.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_files.h"
#include "app/menus/menu_set.h"
#include "database/tables/header_vars.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace menu_load_help_test {

using testing_support::TempFolder;

const char kSmallMenu[] =
    "group = SMALL\n"
    ":: pulldown A\n"
    "named as POP1\n"
    "[A]\n"
    "^X^ [x] X\n"
    ":: screen MAIN\n"
    "named as S\n"
    "[MAIN] MAINCMD\n";

class MenuLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeaderLegacyHooks hooks = HeaderLegacyHooksGet();
        saved_ = hooks;
        hooks.copy = &copy_;
        (void)HeaderLegacyHooksSet(hooks);
        MenuSetClear(&MenuSetOfSession());
        MenuNameSet(nullptr, nullptr);
        ConfiguredMenuNameWrite("");
        folder_.Write(std::string("small") + kMenuSourceExtension, kSmallMenu);
    }
    void TearDown() override {
        MenuSetClear(&MenuSetOfSession());
        MenuNameSet(nullptr, nullptr);
        ConfiguredMenuNameWrite("");
        (void)HeaderLegacyHooksSet(saved_);
    }
    std::string Small() { return folder_.Dir() + "small"; }
    std::string Missing() { return folder_.Dir() + "nosuch"; }

    HeaderLegacyCopy copy_;
    HeaderLegacyHooks saved_;
    TempFolder folder_;
};

// A load records its name as the drawing's, the last loaded and the configured one; a failed open answers -1,
// switches to the fallback menus and leaves the drawing's name changed; an empty name unloads and clears the
// last and the configured names.
TEST_F(MenuLoadTest, LoadFailedOpenAndUnloadKeepTheirNames) {
    ASSERT_EQ(0, MenuFileLoad(Small().c_str()));
    EXPECT_EQ(Small(), DrawingMenuNameGet());
    EXPECT_EQ(Small(), std::string(MenuNameGet()));
    EXPECT_EQ(Small(), ConfiguredMenuNameRead());
    EXPECT_STREQ(Small().c_str(), copy_.texts[kHeaderPosMenuName - kHeaderPosFirstTexts]);
    EXPECT_NE(nullptr, MenuSetFind(&MenuSetOfSession(), "SMALL"));
    EXPECT_FALSE(FrameMenuStateGet().isDefault);

    EXPECT_EQ(-1, MenuFileLoad(Missing().c_str()));
    EXPECT_EQ(Missing(), DrawingMenuNameGet());
    // The loaded menu stays, and so do the remembered names.
    EXPECT_NE(nullptr, MenuSetFind(&MenuSetOfSession(), "SMALL"));
    EXPECT_EQ(Small(), ConfiguredMenuNameRead());

    EXPECT_EQ(0, MenuFileLoad(""));
    EXPECT_TRUE(MenuSetOfSession().documents.empty());
    EXPECT_TRUE(FrameMenuStateGet().isDefault);
    EXPECT_EQ("", std::string(MenuNameGet()));
    EXPECT_EQ("", ConfiguredMenuNameRead());
    EXPECT_EQ("", DrawingMenuNameGet());
}

// Without a name: the configured one, else the last loaded; neither changes the drawing's name.
TEST_F(MenuLoadTest, NoNameTakesTheConfiguredThenTheLast) {
    struct Case {
        const char* what;
        bool configured;
        bool last;
        int result;
    };
    const Case cases[] = {
        {"configured", true, false, 0},
        {"last", false, true, 0},
        {"neither: an unload", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuSetClear(&MenuSetOfSession());
        ConfiguredMenuNameWrite(c.configured ? Small() : "");
        MenuNameSet(nullptr, c.last ? Small().c_str() : nullptr);
        DrawingMenuNameSet("other");
        EXPECT_EQ(c.result, MenuFileLoad(nullptr));
        EXPECT_EQ(c.configured || c.last, MenuSetFind(&MenuSetOfSession(), "SMALL") != nullptr);
        EXPECT_EQ("other", DrawingMenuNameGet());
    }
}

// The session start's load: the drawing's menu first, nothing when that menu is loaded already.
TEST_F(MenuLoadTest, TheSessionStartLoadsTheDrawingsMenuOnce) {
    DrawingMenuNameSet(Small().c_str());
    ConfiguredMenuNameWrite(Missing());
    EXPECT_EQ(0, MenuDrawingMenuLoad());
    EXPECT_EQ(Small(), ConfiguredMenuNameRead());
    ASSERT_NE(nullptr, MenuSetFind(&MenuSetOfSession(), "SMALL"));
    const std::uint32_t next = MenuSetOfSession().nextCommandId;
    EXPECT_EQ(0, MenuDrawingMenuLoad());
    EXPECT_EQ(next, MenuSetOfSession().nextCommandId);
    // A drawing without a menu name: the configured one, which is missing.
    MenuNameSet(nullptr, nullptr);
    ConfiguredMenuNameWrite(Missing());
    DrawingMenuNameSet("");
    EXPECT_EQ(-1, MenuDrawingMenuLoad());
    EXPECT_EQ("", DrawingMenuNameGet());
    // A new profile: nothing is loaded yet and the last name is the start-up's default, which the first
    // session loads.
    MenuSetClear(&MenuSetOfSession());
    MenuNameSet(nullptr, Small().c_str());
    ConfiguredMenuNameWrite("");
    EXPECT_EQ(0, MenuDrawingMenuLoad());
    EXPECT_NE(nullptr, MenuSetFind(&MenuSetOfSession(), "SMALL"));
}

// ---- Help -------------------------------------------------------------------------------------------

struct Opened {
    std::string path;
    std::string anchor;
};
std::vector<Opened> g_opened;
int RecordOpen(const char* path, const char* anchor) {
    g_opened.push_back({path, anchor});
    return 1;
}

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_opened.clear();
        previous_ = HelpDesktopOpenSet(&RecordOpen);
    }
    void TearDown() override { (void)HelpDesktopOpenSet(previous_); }
    HelpDesktopOpenHook previous_ = nullptr;
};

TEST_F(HelpTest, TheJumpMacroDoublesBackslashesAndFitsIn256Bytes) {
    struct Case {
        std::string file;
        int number;
        int built;
        std::string macro;
    };
    const std::string longName(256 - std::string(kHelpMacroPrefix).size() - 6, 'a');
    const Case cases[] = {
        {"/usr/share/drafter/help.html", 7, 1, "JumpTopic(\"/usr/share/drafter/help.html\", 7)"},
        {"C:\\help\\a.html", 12, 1, "JumpTopic(\"C:\\\\help\\\\a.html\", 12)"},
        {"\\\\", 0, 1, "JumpTopic(\"\\\\\\\\\", 0)"},
        // 255 characters and the terminator fit; one more does not.
        {longName, 0, 1, std::string(kHelpMacroPrefix) + longName + "\", 0)"},
        {longName + "a", 0, 0, ""},
        {longName.substr(1) + "\\", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string macro;
        ASSERT_EQ(c.built, HelpMacroBuild(c.file.c_str(), c.number, &macro));
        if (c.built) {
            EXPECT_EQ(c.macro, macro);
            EXPECT_LE(macro.size(), kHelpMacroSize - 1);
        }
    }
}

// Command 0 forces the file and sends the macro: the desktop gets the file as given (backslashes single)
// and the topic's anchor; a macro too long is refused without opening anything; other commands pass on.
TEST_F(HelpTest, HelpShowReachesTheDesktopWithTheFileAndAnchor) {
    EXPECT_EQ(1, HelpShow("C:\\help\\a.html", 12, kHelpJumpMacro));
    ASSERT_EQ(1u, g_opened.size());
    EXPECT_EQ("C:\\help\\a.html", g_opened[0].path);
    EXPECT_EQ("topic-12", g_opened[0].anchor);

    EXPECT_EQ(0, HelpShow(std::string(300, 'x').c_str(), 1, kHelpJumpMacro));
    EXPECT_EQ(1u, g_opened.size());

    EXPECT_EQ(1, HelpShow("/h.html", 3, kHelpContext));
    ASSERT_EQ(2u, g_opened.size());
    EXPECT_EQ("/h.html", g_opened[1].path);
    EXPECT_EQ("topic-3", g_opened[1].anchor);
    // A macro that is no jump, and an unknown command, are refused.
    EXPECT_EQ(0, HelpEngineCall("/h.html", kHelpCommand, reinterpret_cast<std::uintptr_t>("Other()")));
    EXPECT_EQ(0, HelpShow("/h.html", 3, 77));
    EXPECT_EQ(2u, g_opened.size());
}

// HELP opens the program's own help page (under the support directory) at its contents.
TEST_F(HelpTest, HelpCommandOpensTheProgramsHelpPage) {
    StartupState& state = ProgramStartupState();
    const std::string saved = state.supportDirectory;
    std::snprintf(state.supportDirectory, sizeof state.supportDirectory, "%s/data/", DRAFTER_SOURCE_DIR);
    EXPECT_EQ(1, HelpCommand());
    std::snprintf(state.supportDirectory, sizeof state.supportDirectory, "%s", saved.c_str());
    ASSERT_EQ(1u, g_opened.size());
    EXPECT_EQ(std::string(DRAFTER_SOURCE_DIR) + "/data/" + kHelpFileName, g_opened[0].path);
    EXPECT_EQ("topic-0", g_opened[0].anchor);
}

}  // namespace menu_load_help_test
}  // namespace drafter
