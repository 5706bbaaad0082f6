// Support files: program loading with its default extensions, the autoload table, the command definition
// lines and file, external commands, the profile named list and the text helpers.
#include "app/support/support_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/services/message_boxes.h"
#include "commands/dialogs/alerts.h"
#include "database/core/fixed_names.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "platform/ini.h"
#include "platform/message_box.h"
#include "tests/input/input_world.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace {

using testing_support::TempFolder;

// The support path of a test: the setting names the folder.
std::string g_supportPath;
// Only the support path has an answer; a test that needs another setting installs its own lookup
// and forwards the rest to this one. The variable is read at each call, so a test can point it at
// a new folder without registering the lookup again. The pointer returned leads into that string
// and goes stale when the string is assigned.
const char* SupportSetting(const char* name) {
    if (std::strcmp(name, "SupportPath") == 0) return g_supportPath.c_str();
    return nullptr;
}

// What the fake loaders were given, and what they answer.
struct LoadCall {
    // The strings are copies, so a record stays readable after the loader's arguments are gone. A
    // null function is stored as "(null)", which keeps it apart from an empty name.
    std::string kind, path, function;
    int mode;
};
std::vector<LoadCall> g_loads;
// The two loaders report success differently: the prepared one with 1, the source one with 0.
// These defaults therefore make both succeed until a test changes them.
int g_preparedAnswer = 1;
int g_sourceAnswer = 0;
int g_refreshes = 0;
// The texts of the message boxes shown.
std::string g_boxes;
// Texts are appended, not replaced, so one search covers all the boxes of a call and an empty
// string proves that none with a text was shown. The answer is a fixed 1, so nothing waits for a
// user.
int BoxRecord(const char* text, const char*, unsigned) {
    g_boxes += text ? text : "";
    return 1;
}

// Each test gets a folder of its own as the support path, with recording loaders and a recording
// message box in place of the real ones. The hooks are process-wide, so the ones found at the
// start are kept in the saved members and put back afterwards.
class SupportFilesTest : public ::testing::Test {
protected:
    // The counters and answers are globals that outlive a test, so they are reset here; otherwise
    // a load or a box of the previous test would be counted in this one.
    void SetUp() override {
        g_supportPath = folder.Dir();
        SettingLookupSet(&SupportSetting);
        g_loads.clear();
        g_preparedAnswer = 1;
        g_sourceAnswer = 0;
        g_refreshes = 0;
        g_boxes.clear();
        savedBox = MessageBoxSetHook(&BoxRecord);
        // Alerts reach the message boxes as the program's start-up wires them.
        AlertServices alerts;
        alerts.messageBoxAsk = &MessageBoxAsk;
        savedAlerts = AlertServicesInstall(alerts);
        SupportLoaderHooks hooks{};
        hooks.preparedLoad = [](const char* path, const char* function, int mode) {
            g_loads.push_back({"prepared", path, function ? function : "(null)", mode});
            return g_preparedAnswer;
        };
        hooks.sourceLoad = [](const char* path, const char* function, int mode) {
            g_loads.push_back({"source", path, function ? function : "(null)", mode});
            return g_sourceAnswer;
        };
        hooks.interfaceRefresh = [] { ++g_refreshes; };
        saved = SupportLoaderHooksSet(hooks);
    }
    // Besides the hooks, the command definitions and the autoload table are emptied, since both
    // live outside the fixture and would otherwise be found by the next test.
    void TearDown() override {
        MessageBoxSetHook(savedBox);
        AlertServicesInstall(savedAlerts);
        SupportLoaderHooksSet(saved);
        SettingLookupSet(nullptr);
        CommandDefinitionsFree();
        AutoloadTableFree();
    }
    // The text lacks the prepared signature, and that alone makes it a source program: even a name
    // ending in .dfp goes to the source loader.
    void WriteSource(const std::string& name) const { folder.Write(name, "(defun start () 1)\n"); }
    // The signature has to be the very start of the file; the text after it is never looked at
    // here because the loaders are fakes.
    void WritePrepared(const std::string& name) const {
        folder.Write(name, std::string(kPreparedProgramSignature) + "body");
    }
    // Gives the bare file name of the latest load, or "" when nothing was loaded. A path without a
    // slash comes back whole, because npos + 1 wraps to 0.
    std::string LoadedFile() const {
        if (g_loads.empty()) return "";
        const std::string& path = g_loads.back().path;
        return path.substr(path.find_last_of('/') + 1);
    }

    TempFolder folder;
    SupportLoaderHooks saved{};
    MessageBoxHook savedBox = nullptr;
    AlertServices savedAlerts;
};

TEST_F(SupportFilesTest, AProgramWithoutExtensionTriesTheFirstDefaultThenTheSecondThenTheNameAsGiven) {
    struct Case {
        std::vector<std::string> files;
        const char* asked;
        const char* loaded;  // "" when nothing is found
    };
    // For "tool" the order is tool.dfp, tool.dfj, then plain tool, and each of the first three
    // rows takes away the file that won the row before. "too?" and "*" would both match tool.dfp
    // as patterns, so their rows show that wildcards are not expanded.
    const Case cases[] = {
        {{"tool.dfp", "tool.dfj", "tool"}, "tool", "tool.dfp"},
        {{"tool.dfj", "tool"}, "tool", "tool.dfj"},
        {{"tool"}, "tool", "tool"},
        {{"tool.dfp", "tool.dfj"}, "tool.dfj", "tool.dfj"},  // an extension is searched as given
        {{"tool.dfp"}, "tool.dfj", ""},
        {{"tool.dfp"}, "too?", ""},
        {{"tool.dfp"}, "*", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // A fresh folder for each row keeps the files of an earlier row from satisfying a later
        // search: a leftover tool.dfp would win in the second and third rows.
        TempFolder each;
        g_supportPath = each.Dir();
        for (const std::string& f : c.files) each.Write(f, "(defun start () 1)\n");
        g_loads.clear();
        g_boxes.clear();
        const int result = SupportFileLoad(c.asked, "go", 1);
        if (*c.loaded) {
            EXPECT_EQ(0, result);
            ASSERT_EQ(1u, g_loads.size());
            const std::string& path = g_loads.back().path;
            EXPECT_EQ(c.loaded, path.substr(path.find_last_of('/') + 1));
        } else {
            // A failed search has to end before either loader is called, and the user has to be
            // told which name was asked for.
            EXPECT_EQ(kProgramNotFound, result);
            EXPECT_TRUE(g_loads.empty());
            EXPECT_NE(std::string::npos, g_boxes.find(c.asked)) << "the alert names the file";
        }
    }
}

TEST_F(SupportFilesTest, SupportPathExtensionFormCopiesTheNameAndRefusesWildcardsUnsearched) {
    folder.Write("plan.dfd", "x");
    folder.Write("plan.dff", "x");
    char found[kPathMax];
    // No plan.dfx exists, so the search moves on to .dff and stops there, although plan.dfd would
    // match too. The expected path joins folder and name directly because the folder's text
    // already ends in a slash.
    EXPECT_EQ(1, SupportPathFileExists("plan", ".dfx;.dff;.dfd", found));
    EXPECT_EQ(folder.Dir() + "plan.dff", found) << "the extensions are tried in the list's order";
    // The name has its extension and would match plan.dfd as a pattern, so the 0 comes from the
    // wildcard itself. The buffer still holds the name afterwards, overwriting the path of the
    // previous call.
    EXPECT_EQ(0, SupportPathFileExists("pl?n.dfd", ".dfd", found));
    EXPECT_STREQ("pl?n.dfd", found) << "the name is copied, not searched";
    EXPECT_EQ(0, SupportPathFileExists("p*", nullptr, found));
    EXPECT_EQ(0, SupportPathFileExists("plan", ".dfx", found));
    // With a null extension list the name is looked up just as it stands.
    EXPECT_EQ(1, SupportPathFileExists("plan.dfd", nullptr, found));
}

TEST_F(SupportFilesTest, LoadingAnswersByKindAndLoaderResult) {
    // Both files end in .dfp on purpose, so the choice of loader can only come from their
    // contents.
    WritePrepared("fast.dfp");
    WriteSource("slow.dfp");
    struct Case {
        const char* file;
        const char* function;
        int mode;
        int prepared, source;  // the loaders' answers
        int result;
        const char* kind;
        const char* functionGiven;
        int modeGiven;
        const char* alert;  // a word of the alert, or ""
    };
    // A prepared load succeeds only with 1 here: -3 and 0 give the same result but different
    // alerts. Mode 0 becomes 3 when no function is named, yet stays 0 with "g", and an explicit 5
    // is kept. A missing function is passed on as null to the prepared loader, while the source
    // loader gets the default function for both null and "".
    const Case cases[] = {
        {"fast", "f", 2, 1, 0, 0, "prepared", "f", 2, ""},
        {"fast", "f", 2, -3, 0, kProgramNotFound, "prepared", "f", 2, "could not be loaded"},
        {"fast", "f", 2, 0, 0, kProgramNotFound, "prepared", "f", 2, "nothing to load"},
        {"fast", nullptr, 0, 1, 0, 0, "prepared", "(null)", 3, ""},
        {"slow", nullptr, 0, 1, 0, 0, "source", kDefaultProgramFunction, 3, ""},
        {"slow", "", 5, 1, 0, 0, "source", kDefaultProgramFunction, 5, ""},
        {"slow", "g", 0, 1, 7, kProgramSourceFailed, "source", "g", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.prepared) + " " + std::to_string(c.source));
        g_loads.clear();
        g_preparedAnswer = c.prepared;
        g_sourceAnswer = c.source;
        g_boxes.clear();
        EXPECT_EQ(c.result, SupportFileLoad(c.file, c.function, c.mode));
        // One call is expected in the failing rows as well: a prepared program that does not load
        // is not tried again through the source loader.
        ASSERT_EQ(1u, g_loads.size());
        EXPECT_EQ(c.kind, g_loads[0].kind);
        EXPECT_EQ(c.functionGiven, g_loads[0].function);
        EXPECT_EQ(c.modeGiven, g_loads[0].mode);
        if (*c.alert) {
            EXPECT_NE(std::string::npos, g_boxes.find(c.alert)) << g_boxes;
        } else {
            EXPECT_EQ("", g_boxes);
        }
    }
    // The counter runs through the whole table without a reset: the four "fast" rows add one each
    // and the three "slow" rows none.
    EXPECT_EQ(4, g_refreshes) << "a pending refresh goes before each prepared load";

    // Without loaders: a prepared file cannot load (-1), a source file fails (-2).
    SupportLoaderHooksSet(SupportLoaderHooks{});
    // The same missing hook gives two different results, depending on the kind of file found. The
    // fixture's own hooks are gone from here on, which is harmless as this is the end of the test.
    EXPECT_EQ(kProgramNotFound, SupportFileLoad("fast", "f", 1));
    EXPECT_EQ(kProgramSourceFailed, SupportFileLoad("slow", "f", 1));
}

TEST_F(SupportFilesTest, TheDefaultProgramComesFromItsSettingElseTheFixedName) {
    WriteSource(kDefaultProgramName);
    WriteSource("mine.dfp");
    // No setting answers yet, so a null name leads straight to the fixed default.
    EXPECT_EQ(0, SupportFileLoad(nullptr, "f", 1));
    EXPECT_EQ(kDefaultProgramName, LoadedFile());
    // The replacement lookup hands other names on to SupportSetting; without that the support path
    // would be unset and mine.dfp could not be found. It captures nothing, which lets it convert
    // to a plain function pointer.
    SettingLookupSet([](const char* name) -> const char* {
        if (std::strcmp(name, kDefaultProgramSetting) == 0) return "mine.dfp";
        return SupportSetting(name);
    });
    // An empty name counts as no name, just like null, so the setting is asked here too.
    EXPECT_EQ(0, SupportFileLoad("", "f", 1));
    EXPECT_EQ("mine.dfp", LoadedFile());
    SettingLookupSet([](const char* name) -> const char* {
        if (std::strcmp(name, kDefaultProgramSetting) == 0) return "gone.dfp";
        return SupportSetting(name);
    });
    EXPECT_EQ(0, SupportFileLoad(nullptr, "f", 1));
    EXPECT_EQ(kDefaultProgramName, LoadedFile()) << "a setting naming a missing file falls back";
}

TEST_F(SupportFilesTest, AutoloadEntriesGrowByTenLoadByAnyCaseAndAreRemovedOnce) {
    WriteSource("tools.dfp");
    // Twelve entries go past the first block of ten, so the table has to grow once with its
    // earlier entries intact. The mode equals the index, which lets a later load show which entry
    // it used.
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(0, AutoloadRegister(("CMD" + std::to_string(i)).c_str(), "tools", "f", i));
    int count = 0;
    const AutoloadEntry* entries = AutoloadEntries(&count);
    EXPECT_EQ(12, count);
    EXPECT_STREQ("CMD11", entries[11].command);
    EXPECT_EQ(-1, AutoloadRegister(nullptr, "tools", "f", 0));

    // The lower-case name finds CMD7, and the mode 7 handed to the loader proves that it is that
    // entry and not a neighbour. An unknown command answers 1 and is no error of the loader.
    EXPECT_EQ(0, AutoloadLoad("cmd7"));
    ASSERT_EQ(1u, g_loads.size());
    EXPECT_EQ("f", g_loads[0].function);
    EXPECT_EQ(7, g_loads[0].mode);
    EXPECT_EQ(1, AutoloadLoad("CMD99"));

    EXPECT_EQ(0, AutoloadRemove("Cmd7"));
    // The second removal answers 1 because the name is no longer in the table; the spelling does
    // not matter, as "Cmd7" and "CMD7" mean the same entry.
    EXPECT_EQ(1, AutoloadRemove("CMD7"));
    EXPECT_EQ(1, AutoloadLoad("CMD7"));
    entries = AutoloadEntries(&count);
    // Removal empties the slot and does not close the gap: had CMD8 moved down, index 7 would hold
    // its name. Code that walks the entries must therefore expect null commands among them.
    EXPECT_EQ(nullptr, entries[7].command);
    EXPECT_EQ(nullptr, entries[7].file);

    AutoloadTableFree();
    // After the free, the table reads as a null pointer with count 0, and a lookup still answers 1
    // as for an unknown command.
    EXPECT_EQ(nullptr, AutoloadEntries(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(1, AutoloadLoad("CMD1"));
}

// The definition errors a test saw: line, field, message.
struct DefinitionError {
    int line, field;
    std::string message;
};
std::vector<DefinitionError> g_errors;

// Adds to the support file set-up a recorder for definition errors and the message table, whose
// texts the expected errors are compared with.
class DefinitionTest : public SupportFilesTest {
protected:
    void SetUp() override {
        SupportFilesTest::SetUp();
        // The table stays loaded for the whole process, so only the first test that needs it opens
        // it.
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
        }
        g_errors.clear();
        // A null message is stored as "", which is how the table of cases recognises errors that
        // carry only a field number.
        savedReport = DefinitionErrorReportUse([](int line, int field, const char* message) {
            g_errors.push_back({line, field, message ? message : ""});
        });
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: this class's recorder first, then the hooks of the
        // base class.
        DefinitionErrorReportUse(savedReport);
        SupportFilesTest::TearDown();
    }
    DefinitionErrorReport savedReport = nullptr;
};

TEST_F(DefinitionTest, EachLineBecomesANodeOrAnErrorAtItsField) {
    struct Case {
        const char* line;
        // A node: value, name offset, name, second text, prompt (null: none), flags.
        bool node;
        std::int32_t value;
        // Where the name starts inside the node, which depends on its kind: 12 for an alias and 20
        // for an external command.
        int offset;
        const char* name;
        const char* second;
        const char* prompt;
        std::int32_t flags;
        // Else an error: field and message item (0: no message), or no error at all (field 0).
        int field;
        int item;
    };
    // An alias is stored in capitals on both sides, while an external command keeps the case of
    // its text: "ed,vi -n,64" gives "ED" and "vi -n". The figure may be decimal, hexadecimal (0x40
    // is 64) or negative, but "12k" is refused. Flag value 2 without a prompt is an error at field
    // 5, not 4, and a comma after the flags is already one field too many, even with nothing
    // behind it.
    const Case cases[] = {
        {"c,*circle", true, kDefinitionAliasValue, 12, "C", "CIRCLE", nullptr, 0, 0, 0},
        {"  ln , *Line   ", true, kDefinitionAliasValue, 12, "LN", "LINE", nullptr, 0, 0, 0},
        {"ed,vi -n,64", true, 64, 20, "ED", "vi -n", nullptr, 0, 0, 0},
        {"ed,vi,0x40,File: ,2", true, 64, 20, "ED", "vi", "File:", 2, 0, 0},
        {"ed,vi,-9966,,", true, -9966, 20, "ED", "vi", nullptr, 0, 0, 0},
        {"ed,vi,1,Name,", true, 1, 20, "ED", "vi", "Name", 0, 0, 0},
        {"", false, 0, 0, "", "", nullptr, 0, 0, 0},
        {"   ", false, 0, 0, "", "", nullptr, 0, 0, 0},
        {"  ; c,*circle", false, 0, 0, "", "", nullptr, 0, 0, 0},
        {"c", false, 0, 0, "", "", nullptr, 0, 1, 0},
        {",*circle", false, 0, 0, "", "", nullptr, 0, 1, 0},
        {"c,*", false, 0, 0, "", "", nullptr, 0, 2, kDefinitionAliasTarget},
        {"c,* circle", false, 0, 0, "", "", nullptr, 0, 2, kDefinitionAliasTarget},
        {"c,*cir cle", false, 0, 0, "", "", nullptr, 0, 2, kDefinitionAliasTarget},
        {"c,*circ;le", false, 0, 0, "", "", nullptr, 0, 2, kDefinitionAliasTarget},
        {"c,*circle,1", false, 0, 0, "", "", nullptr, 0, 3, kDefinitionAliasFields},
        {"ed,vi", false, 0, 0, "", "", nullptr, 0, 3, kDefinitionMemoryMissing},
        {"ed,vi,", false, 0, 0, "", "", nullptr, 0, 3, kDefinitionMemoryBad},
        {"ed,vi,12k", false, 0, 0, "", "", nullptr, 0, 3, kDefinitionMemoryBad},
        {"ed,vi,1,p,x", false, 0, 0, "", "", nullptr, 0, 5, kDefinitionFlagsBad},
        {"ed,vi,1,,2", false, 0, 0, "", "", nullptr, 0, 5, kDefinitionPromptMissing},
        {"ed,vi,1,p,3", true, 1, 20, "ED", "vi", "p", 3, 0, 0},
        {"ed,vi,1,p,1,", false, 0, 0, "", "", nullptr, 0, 5, kDefinitionExtraFields},
        {"ed,vi,1,p,,x", false, 0, 0, "", "", nullptr, 0, 5, kDefinitionExtraFields},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Definitions add up from line to line, so the list is emptied first; the first node can
        // then only come from this row.
        CommandDefinitionsFree();
        g_errors.clear();
        // The 7 is an arbitrary line number that has to come back unchanged in the error report.
        EXPECT_EQ(c.node ? 1 : 0, CommandDefinitionLine(c.line, 7));
        const CommandDefinition* node = CommandDefinitionsFirst();
        if (c.node) {
            ASSERT_NE(nullptr, node);
            EXPECT_TRUE(g_errors.empty());
            EXPECT_EQ(c.value, CommandDefinitionValue(node));
            EXPECT_EQ(c.offset, CommandDefinitionNameOffset(node));
            EXPECT_STREQ(c.name, CommandDefinitionName(node));
            EXPECT_STREQ(c.second, CommandDefinitionSecond(node));
            if (c.prompt) {
                EXPECT_STREQ(c.prompt, CommandDefinitionPrompt(node));
            } else {
                EXPECT_EQ(nullptr, CommandDefinitionPrompt(node));
            }
            EXPECT_EQ(c.flags, CommandDefinitionFlags(node));
            continue;
        }
        EXPECT_EQ(nullptr, node);
        // Blank lines and comment lines also answer 0, just like faulty ones; only the silence of
        // the error report tells them apart.
        if (c.field == 0) {
            EXPECT_TRUE(g_errors.empty());
            continue;
        }
        ASSERT_EQ(1u, g_errors.size());
        EXPECT_EQ(7, g_errors[0].line);
        EXPECT_EQ(c.field, g_errors[0].field);
        if (c.item == 0) {
            EXPECT_EQ("", g_errors[0].message);
        } else {
            EXPECT_EQ(MsgTextOr(kDefinitionGroup, c.item, "?"), g_errors[0].message);
            // Were the text absent from the message file, both sides of the comparison above would
            // be "?" and agree, so this check keeps that one meaningful.
            EXPECT_NE("?", g_errors[0].message) << "the message file holds the text";
        }
    }
}

TEST_F(DefinitionTest, TheFileIsReadNewestFirstCountingLinesAndCuttingLongOnes) {
    const std::string longLine =
        "x," + std::string(120, 'y');  // cut at 99: an external command without figure
    folder.Write(kCommandDefinitionsFileName,
                 "; aliases\r\nc,*circle\n\nbad\n" + longLine + "\nl,*line\nq,*quit");
    // Faulty lines do not fail the load: it answers 0 and the good lines around them are kept.
    EXPECT_EQ(0, CommandDefinitionsLoad());
    std::vector<std::string> names;
    for (const CommandDefinition* n = CommandDefinitionsFirst(); n; n = n->next)
        names.push_back(CommandDefinitionName(n));
    EXPECT_EQ((std::vector<std::string>{"Q", "L", "C"}), names);
    ASSERT_EQ(2u, g_errors.size());
    EXPECT_EQ(4, g_errors[0].line);
    EXPECT_EQ(1, g_errors[0].field);
    EXPECT_EQ(5, g_errors[1].line);
    EXPECT_EQ(3, g_errors[1].field) << "the rest of the long line is no line of its own";

    EXPECT_STREQ("CIRCLE", CommandAliasTarget("c"));
    EXPECT_STREQ("QUIT", CommandAliasTarget("Q"));
    // The cut line produced only an error, so its name is unknown. CIRCLE is the target of an
    // alias, not the name of one, and a target is not looked up.
    EXPECT_EQ(nullptr, CommandAliasTarget("x"));
    EXPECT_EQ(nullptr, CommandAliasTarget("CIRCLE"));
    CommandDefinitionsFree();
    EXPECT_EQ(nullptr, CommandDefinitionsFirst());
    EXPECT_EQ(nullptr, CommandAliasTarget("c"));

    // Without the file: the search's answer, nothing read.
    std::remove((folder.Dir() + kCommandDefinitionsFileName).c_str());
    EXPECT_EQ(0, CommandDefinitionsLoad());
    EXPECT_EQ(nullptr, CommandDefinitionsFirst());
}

TEST_F(DefinitionTest, TheShippedFileReadsWithoutErrors) {
    // The file is read from the source tree by its full path, so the fixture's support folder
    // plays no part.
    ASSERT_EQ(0, CommandDefinitionsLoadFrom(DRAFTER_SOURCE_DIR "/data/drafter.dfx"));
    EXPECT_TRUE(g_errors.empty());
    EXPECT_STREQ("CIRCLE", CommandAliasTarget("C"));
}

// One entry per program started, each holding the words it was given in order.
std::vector<std::vector<std::string>> g_runs;

TEST_F(DefinitionTest, AnExternalCommandRunsItsWordsWithTheAnswerAddedAsOneWord) {
    ScriptedKeyboard::Start();
    // The fake replaces the starting of a real program. The word list ends with a null pointer,
    // and the words are copied because the list is only borrowed for the call.
    const ExternalProgramRunner savedRunner = ExternalProgramRunnerUse([](const char* const* argv) {
        std::vector<std::string> words;
        for (; *argv; ++argv) words.emplace_back(*argv);
        g_runs.push_back(words);
        return 0;
    });
    g_runs.clear();
    // The uneven blanks are deliberate: the two spaces in "ls  -l" must not yield an empty word,
    // and the prompt loses the blanks around it.
    CommandDefinitionLine("list,ls  -l , 0, Folder: ,2", 1);
    CommandDefinitionLine("stamp,date -u,0", 2);
    CommandDefinitionLine("c,*circle", 3);
    ConsoleCapture console;
    // All replies are queued in advance: "my files" answers the first run and the bare Enter the
    // second. The third command has no prompt and so takes nothing from the queue.
    ScriptedKeyboard::Type("my files\r\r");
    EXPECT_EQ(1, CommandExternalRun("LIST"));
    EXPECT_EQ(1, CommandExternalRun("list"));  // an empty answer adds no word
    EXPECT_EQ(1, CommandExternalRun("stamp"));
    EXPECT_EQ(0, CommandExternalRun("c")) << "an alias is no external command";
    EXPECT_EQ(0, CommandExternalRun("none"));
    // "my files" contains a blank and still arrives as a single word, so the answer is not split
    // the way the command text is. Three entries for five calls also show that the alias and the
    // unknown name started nothing.
    const std::vector<std::vector<std::string>> expected = {
        {"ls", "-l", "my files"}, {"ls", "-l"}, {"date", "-u"}};
    EXPECT_EQ(expected, g_runs);
    EXPECT_NE(std::string::npos, console.Text().find("Folder:"));
    ExternalProgramRunnerUse(savedRunner);
    ScriptedKeyboard::Stop();
}

TEST(TextHelpers, CutAtAndExtensionStrip) {
    struct Cut {
        const char* text;
        char c;
        const char* result;
    };
    // The text is cut at the first separator and the blanks before it go too: "name ; note" leaves
    // "name" and the result 4. With 0 as the separator only the trailing blanks are removed.
    const Cut cuts[] = {
        {"name ; note", ';', "name"}, {"name  ", ';', "name"}, {";", ';', ""},
        {"a;b;c", ';', "a"},          {"  ", 0, ""},
    };
    for (const Cut& c : cuts) {
        // The helper changes the text in place, so it needs a writable copy and not the literal.
        char text[32];
        std::strcpy(text, c.text);
        EXPECT_EQ(static_cast<int>(std::strlen(c.result)), TextCutAt(text, c.c)) << c.text;
        EXPECT_STREQ(c.result, text);
    }
    struct Strip {
        const char* name;
        const char* extension;
        const char* result;  // null: not stripped
    };
    // Case is ignored, and the dot must be there, which is why "plaindff" stays. ".dff" is left
    // alone because nothing would remain of the name, and "x.y.dff" loses only its last part.
    const Strip strips[] = {
        {"plain.dff", "dff", "plain"}, {"PLAIN.DFF", "dff", "PLAIN"}, {"a.dff", "dff", "a"},
        {".dff", "dff", nullptr},      {"plain.dfs", "dff", nullptr}, {"plaindff", "dff", nullptr},
        {"x.y.dff", "dff", "x.y"},
    };
    for (const Strip& s : strips) {
        char name[32];
        std::strcpy(name, s.name);
        char* cut = ExtensionStrip(name, s.extension);
        if (!s.result) {
            EXPECT_EQ(nullptr, cut) << s.name;
            EXPECT_STREQ(s.name, name);
            continue;
        }
        // The pointer returned marks the place of the removed dot, which is now the end of the
        // name: for "plain.dff" that is name + 5, where a caller could append another extension.
        EXPECT_EQ(name + std::strlen(s.result), cut) << s.name;
        EXPECT_STREQ(s.result, name);
    }
}

TEST(ProfileNamedList, AnEmptySectionGetsTheStandardPairsAndAMissingCurrentNameAPairOfItsOwn) {
    TempFolder folder;
    ProfileChoice record{};
    const std::string path = folder.Dir() + "profiles.ini";
    std::snprintf(record.fileName, sizeof record.fileName, "%s", path.c_str());
    // Only the general section is written, so the list section does not exist yet when the list is
    // first read.
    ASSERT_TRUE(IniWriteString(path.c_str(), kProfileGeneralSection, kProfileModeKey, "0"));
    ASSERT_TRUE(IniWriteString(path.c_str(), kProfileGeneralSection, kProfileCurrentKey, "Site"));
    ASSERT_EQ(0, ProfileNamedList(&record));
    // Two standard pairs plus one for "Site", the current name that neither of them matches. It is
    // added last, so the current index is 2.
    ASSERT_EQ(3, record.pairCount);
    EXPECT_STREQ(kProfileStandardKey, record.pairs[0].key);
    EXPECT_STREQ(kProfileCustomKey, record.pairs[1].key);
    EXPECT_STREQ("Site", record.pairs[2].key);
    EXPECT_EQ(2, record.currentIndex);
    char written[64];
    // The default is empty, so any other result must have come from the file itself and not from
    // the record in memory.
    IniReadString(path.c_str(), kProfileListSection, kProfileCustomKey, "", written, sizeof written);
    EXPECT_STRNE("", written) << "the standard pairs are written back";
    ProfileNamedListFree(&record);
    // Freeing also sets the count back to 0, and the same record is then filled a second time.
    EXPECT_EQ(0, record.pairCount);

    // Now the section holds pairs: they are read as they stand, and the current one found.
    ASSERT_TRUE(IniWriteString(path.c_str(), kProfileListSection, "Site", "Site settings"));
    ASSERT_EQ(0, ProfileNamedList(&record));
    // The count is still 3: the two standard pairs come from the file, where the first call put
    // them, and "Site" now has a value of its own there. The next checks go through the current
    // index, so they do not depend on the order of the pairs.
    ASSERT_EQ(3, record.pairCount);
    EXPECT_STREQ("Site", record.pairs[record.currentIndex].key);
    EXPECT_STREQ("Site settings", record.pairs[record.currentIndex].value);
    ProfileNamedListFree(&record);
    EXPECT_EQ(1, ProfileNamedListCheck(path.c_str()));
    ASSERT_TRUE(IniWriteString(path.c_str(), kProfileGeneralSection, kProfileCurrentKey, "**"));
    // The list itself is unchanged since the check that answered 1; only the current name differs,
    // so "**" alone turns the answer to 0.
    EXPECT_EQ(0, ProfileNamedListCheck(path.c_str()));
}

}  // namespace
}  // namespace drafter
