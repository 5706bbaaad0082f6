// The file-name prompt through a fake file dialog: when the dialog is used, how the default name and the
// extension list reach it, refusals, cancels and the validation loop.
#include "app/services/file_name_prompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "input/input_services.h"
#include "input/line_input.h"
#include "platform/message_box.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace file_name_prompt_test {
namespace {

using testing_support::TempFolder;

// The fake dialog: answers {result, name} in turn (after the last: cancel) and keeps each record it saw.
struct Answer {
    // Narrowed to 16 bits when FakeDialog copies it into the record, so a test value has to fit
    // std::int16_t.
    int result;
    std::string name;
};
std::deque<Answer> g_answers;
std::vector<FileDialogRecord> g_seen;
// Stands in for the host's dialog. The outcome travels back inside the record, in result and
// title, while the function's own return value stays 0. Once the queue is empty it answers -1, so
// a prompt that keeps asking until a name is valid still comes to an end.
int FakeDialog(FileDialogRecord* record) {
    // The copy has to be taken before the answer is written: title carries the caption in and the
    // chosen name out, so a later copy would show the answer where the title test expects "Open
    // file" or "Save file".
    g_seen.push_back(*record);
    Answer a = g_answers.empty() ? Answer{-1, ""} : g_answers.front();
    if (!g_answers.empty()) g_answers.pop_front();
    record->result = static_cast<std::int16_t>(a.result);
    // snprintf cuts a name that is too long for the field and keeps it terminated.
    std::snprintf(record->title, sizeof record->title, "%s", a.name.c_str());
    return 0;
}

// Texts of the boxes shown since the last clear, joined without a separator; tests search it for a
// piece of text.
std::string g_boxes;
// Read by the scriptIsRunning hook. That lambda captures nothing, so the value a test changes has
// to live outside the fixture.
int g_scriptRunning = 0;

class FileNamePromptTest : public ::testing::Test {
protected:
    // Puts the process-wide input state and hooks into a known condition: dialogs enabled, no
    // script running, FakeDialog as the runner and boxes collected as text. A test then changes
    // just the condition it is about.
    void SetUp() override {
        g_answers.clear();
        g_seen.clear();
        g_boxes.clear();
        g_scriptRunning = 0;
        InputStateReset();
        // Set after the reset, so the tests start with dialogs enabled whatever value the reset
        // leaves.
        InputStateGet().fileDialogSetting = 1;
        InputSessionServices session{};
        session.scriptIsRunning = [] { return g_scriptRunning; };
        InputSessionServicesSet(session);
        savedRunner = FileNameDialogRunnerSet(&FakeDialog);
        savedBox = MessageBoxSetHook([](const char* text, const char*, unsigned) {
            g_boxes += text;
            return 1;
        });
        FileNamePromptReset();
        // A real file, needed by the support path search and the drawing check. Names such as
        // "none.dfd" and "absent.dfd" are never written and serve as the missing ones.
        folder.Write("plan.dfd", "drawing");
    }
    // Undoes SetUp in reverse order. The runner and box hook outlive the fixture object, so the
    // earlier ones are put back for whichever test runs next in the process.
    void TearDown() override {
        FileNamePromptReset();
        MessageBoxSetHook(savedBox);
        FileNameDialogRunnerSet(savedRunner);
        InputSessionServicesSet({});
        InputStateReset();
    }
    // The input state's line, through which FileNamePrompt hands over its text: the chosen name on
    // success, an empty string after a cancel, the character \x03 after a refusal.
    static std::string Buffer() { return InputStateGet().line; }

    TempFolder folder;
    FileNameDialogRunner savedRunner = nullptr;
    MessageBoxHook savedBox = nullptr;
};

TEST_F(FileNamePromptTest, TheDialogIsUsedOnlyWhenNothingSpeaksAgainstIt) {
    struct Case {
        const char* what;
        int flags;
        int setting;
        int script;
        unsigned source;
        bool runner;
        int result;
        int dialogs;
        // True when the console must tell the user to type the name. That is expected just for a
        // forced request on a host without a dialog; the unforced one falls back silently.
        bool fallbackNotice;
    };
    // The force flag outweighs the setting and a running script, but cannot replace a missing
    // runner. Script and editor input block the dialog, whereas macro input does not. For example,
    // setting 0 with the force flag gives result 0 and one dialog; the same setting without it
    // gives kFileAskNoDialog and none.
    const Case cases[] = {
        {"plain request", 0, 1, 0, 0, true, 0, 1, false},
        {"dialogs switched off", 0, 0, 0, 0, true, kFileAskNoDialog, 0, false},
        {"switched off, forced", kFilePromptForceDialog, 0, 0, 0, true, 0, 1, false},
        {"a script runs", 0, 1, 1, 0, true, kFileAskNoDialog, 0, false},
        {"a script runs, forced", kFilePromptForceDialog, 1, 1, 0, true, 0, 1, false},
        {"script input", 0, 1, 0, kSourceScript, true, kFileAskNoDialog, 0, false},
        {"editor input", 0, 1, 0, kSourceEditor, true, kFileAskNoDialog, 0, false},
        {"macro input", 0, 1, 0, kSourceMacro, true, 0, 1, false},
        {"no dialog on this host", 0, 1, 0, 0, false, kFileAskNoDialog, 0, false},
        {"no dialog, forced", kFilePromptForceDialog, 1, 0, 0, false, kFileAskNoDialog, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_seen.clear();
        // Assigned, not appended: cases that never reach the dialog leave their answer in the
        // queue, and it must not pile up for the next case.
        g_answers = {{0, folder.Dir() + "plan.dfd"}};
        InputStateGet().fileDialogSetting = c.setting;
        InputStateGet().inputSource = c.source;
        g_scriptRunning = c.script;
        FileNameDialogRunnerSet(c.runner ? &FakeDialog : nullptr);
        ConsoleCapture console;
        EXPECT_EQ(c.result, FileNamePrompt("Open", (folder.Dir() + "plan.dfd").c_str(), ".dfd", c.flags));
        EXPECT_EQ(c.dialogs, static_cast<int>(g_seen.size()));
        // With no dialog there is no chosen name, so the buffer is compared on success alone.
        if (c.result == 0) {
            EXPECT_EQ(folder.Dir() + "plan.dfd", Buffer());
        }
        EXPECT_EQ(c.fallbackNotice, console.Text().find("type the name") != std::string::npos)
            << console.Text();
    }
}

TEST_F(FileNamePromptTest, TheSkipCounterSendsThatManyRequestsToTheCommandLine) {
    // The counter goes 2, 1, 0 over the first two requests. The force flag on the second does not
    // get past it, and the third request reaches the dialog, where the queued answer is still
    // waiting.
    FileDropSkipRaise(2);
    g_answers = {{0, folder.Dir() + "plan.dfd"}};
    EXPECT_EQ(kFileAskNoDialog, FileNamePrompt(nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(1, FileDropSkipCount());
    EXPECT_EQ(kFileAskNoDialog, FileNamePrompt(nullptr, nullptr, nullptr, kFilePromptForceDialog));
    EXPECT_EQ(0, FileDropSkipCount());
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(0, FileNamePrompt(nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(1u, g_seen.size());
}

TEST_F(FileNamePromptTest, TheDialogStartsFromTheDefaultNameAndTheExtensionList) {
    const std::string dir = folder.Dir();
    struct Case {
        std::string defaultName;
        const char* list;
        int flags;
        std::string directory;
        // The name without its extension when the list names extensions ("plan"), but the full
        // "plan.dfd" when the any-extension flag is in force.
        std::string base;
        // The record has four entries and the last takes whatever remains, unsplit:
        // ".a;.b;.c;.d;.e" becomes ".a", ".b", ".c" and ".d;.e". Unused entries are empty.
        std::string entries[4];
        std::string extensions;
        // The flags as they reach the dialog, which can differ from those passed in: an empty list
        // or "*.*" adds kFilePromptAnyExtension.
        int recordFlags;
        const char* title;
    };
    // Dir() ends with a separator, so cutting its last character gives a folder name without one.
    // A trailing backslash arrives as '/', and with kFilePromptDirectory the missing separator is
    // added. The drawing filter puts ".dfd" in place of the caller's list, whether that is null or
    // ".dff".
    const Case cases[] = {
        {dir + "plan.dfd", ".dfd;.dfb", 0, dir, "plan", {".dfd", ".dfb", "", ""}, ".dfd;.dfb", 0, "Pick"},
        {dir + "plan.dfd",
         ".a;.b;.c;.d;.e",
         0,
         dir,
         "plan",
         {".a", ".b", ".c", ".d;.e"},
         ".a;.b;.c;.d;.e",
         0,
         "Pick"},
        {dir, ".dfd", 0, dir, "", {".dfd", "", "", ""}, ".dfd", 0, "Pick"},
        {dir.substr(0, dir.size() - 1) + "\\", ".dfd", 0, dir, "", {".dfd", "", "", ""}, ".dfd", 0, "Pick"},
        {dir.substr(0, dir.size() - 1),
         ".dfd",
         kFilePromptDirectory,
         dir,
         "",
         {".dfd", "", "", ""},
         ".dfd",
         kFilePromptDirectory,
         "Pick"},
        {dir + "plan.dfd", "", 0, dir, "plan.dfd", {"*", "", "", ""}, "*", kFilePromptAnyExtension, "Pick"},
        {dir + "plan.dfd",
         "*.*",
         0,
         dir,
         "plan.dfd",
         {"*", "", "", ""},
         "*",
         kFilePromptAnyExtension,
         "Pick"},
        {dir + "plan.dfd",
         nullptr,
         kFilePromptAnyExtension | kFilePromptDrawingFilter,
         dir,
         "plan.dfd",
         {".dfd", "", "", ""},
         ".dfd",
         kFilePromptAnyExtension | kFilePromptDrawingFilter,
         "Pick"},
        {dir + "plan.dfd",
         ".dff",
         kFilePromptAnyExtension | kFilePromptDrawingFilter,
         dir,
         "plan.dfd",
         {".dfd", "", "", ""},
         ".dfd",
         kFilePromptAnyExtension | kFilePromptDrawingFilter,
         "Pick"},
        {"", ".dfd", 0, kFilePromptDefaultDirectory, "", {".dfd", "", "", ""}, ".dfd", 0, "Pick"},
        {".", ".dfd", 0, "./", "", {".dfd", "", "", ""}, ".dfd", 0, "Pick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultName + " | " + (c.list ? c.list : "(null)"));
        g_seen.clear();
        g_answers = {{0, dir + "plan.dfd"}};
        EXPECT_EQ(0, FileNamePrompt("Pick", c.defaultName.c_str(), c.list, c.flags));
        // An ASSERT, because the next line reads g_seen[0], which does not exist if the dialog was
        // never called.
        ASSERT_EQ(1u, g_seen.size());
        const FileDialogRecord& r = g_seen[0];
        EXPECT_EQ(kFileDialogRecordKind, r.kind);
        EXPECT_EQ(c.directory, r.directory);
        EXPECT_EQ(c.base, r.baseName);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.entries[i], r.entries[i]) << i;
        EXPECT_EQ(c.extensions, r.extensions);
        EXPECT_EQ(c.recordFlags, r.flags);
        EXPECT_EQ(std::string(kFilePromptFilterPrefix) + c.extensions, r.pattern);
    }
}

// Kept at namespace scope because the lookup hands out a pointer into it, which has to stay valid
// after the hook returns.
std::string g_supportPath;

TEST_F(FileNamePromptTest, ABareDefaultNameIsLookedForAlongTheSupportPathOutsideTheSaveKind) {
    g_supportPath = folder.Dir();
    SettingLookupSet([](const char* name) -> const char* {
        return std::strcmp(name, "SupportPath") == 0 ? g_supportPath.c_str() : nullptr;
    });
    struct Case {
        const char* defaultName;
        int flags;
        std::string directory;
    };
    // An empty directory means the name was not resolved. "plan" is found as "plan.dfd" once
    // ".dfd" is added, while the save kind leaves the directory empty even though the same file
    // exists.
    const Case cases[] = {
        {"plan.dfd", 0, folder.Dir()},
        {"plan", 0, folder.Dir()},  // with the list's first extension
        {"plan.dfd", kFilePromptSave, ""},
        {"absent.dfd", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultName);
        g_seen.clear();
        g_answers = {{0, folder.Dir() + "plan.dfd"}};
        EXPECT_EQ(0, FileNamePrompt(nullptr, c.defaultName, ".dfd", c.flags));
        ASSERT_EQ(1u, g_seen.size());
        EXPECT_EQ(c.directory, g_seen[0].directory);
    }
    SettingLookupSet(nullptr);
}

TEST_F(FileNamePromptTest, TitlesAndTheOptionWordFollowTheKind) {
    // None of these files exists, yet the names are accepted, as no request here asks for
    // validation.
    g_answers = {{0, folder.Dir() + "a.dfd"}, {0, folder.Dir() + "b.dfd"}, {0, folder.Dir() + "c.dfd"}};
    EXPECT_EQ(0, FileNamePrompt(nullptr, nullptr, ".dfd", kFilePromptOption));
    // An empty title counts as no title, so the save kind's own caption is used.
    EXPECT_EQ(0, FileNamePrompt("", nullptr, ".dfd", kFilePromptSave | kFilePromptOption));
    EXPECT_EQ(0, FileNamePrompt("Mine", nullptr, ".dfd", 0));
    ASSERT_EQ(3u, g_seen.size());
    EXPECT_STREQ("Open file", g_seen[0].title);
    EXPECT_EQ(kFilePromptOption, g_seen[0].options);
    EXPECT_STREQ("Save file", g_seen[1].title);
    EXPECT_EQ(0, g_seen[1].options) << "the save kind clears the option word";
    EXPECT_STREQ("Mine", g_seen[2].title);
}

TEST_F(FileNamePromptTest, RefusedPatternsAndFoldersShowABoxAndLeaveTheCancelCharacter) {
    struct Case {
        const char* defaultName;
        const char* list;
        const char* shown;  // a piece of the box's text
    };
    // Lengths include the prefix "Files: " of 7 characters. The list ending in "bad entry" has 39,
    // making 46: past 40 but refused for its bad entry. The twelve extensions take 48 plus 11
    // semicolons, making 66, so they fail on length alone although each entry is well formed.
    const Case cases[] = {
        {nullptr, ".waytoolongext", "The file filter \"Files: .waytoolongext\" cannot be used."},
        {nullptr, ".dfd;;.dfb", "\"Files: .dfd;;.dfb\" cannot be used."},
        {nullptr, ".d d", "cannot be used."},
        // Past 40 characters the box says the pattern is long; past 65 it cannot be used at all.
        {nullptr, ".dfd;.dfb;.dfi;.dfo;.dfc;.dfp;bad entry",
         "cannot be used; a filter holds at most 65 characters."},
        {nullptr, ".dfd;.dfb;.dfi;.dfo;.dfc;.dfp;.dfm;.dfn;.dft;.dfe;.dfr;.dfu", "at most 65 characters."},
        {"/no/such/folder/", ".dfd", "The folder \"/no/such/folder/\" cannot be used."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        g_boxes.clear();
        g_seen.clear();
        EXPECT_EQ(kFileAskRefused, FileNamePrompt(nullptr, c.defaultName, c.list, 0));
        // The single character with code 3 sets a refusal apart from a cancelled dialog, which
        // leaves the buffer empty.
        EXPECT_EQ("\x03", Buffer());
        EXPECT_NE(std::string::npos, g_boxes.find(c.shown)) << g_boxes;
        EXPECT_TRUE(g_seen.empty());
    }
}

TEST_F(FileNamePromptTest, CancelsValidationAndThePendingAnswer) {
    const std::string good = folder.Dir() + "plan.dfd";
    const std::string missing = folder.Dir() + "none.dfd";
    struct Case {
        const char* what;
        int flags;
        std::vector<Answer> answers;
        int result;
        std::string buffer;
        int dialogs;
    };
    // A result of -1 becomes kFileAskCancelled and drops the name the dialog left, even a valid
    // one. With kFilePromptValidate, two empty names and then a good one take three dialogs; the
    // save kind accepts the empty name at once. Under the drawing check a missing "none.dfd" is
    // asked for again, while "plan" passes the first time and is returned without an added
    // extension.
    const std::vector<Case> cases = {
        {"save kind cancelled", kFilePromptSave, {{-1, "left"}}, kFileAskCancelled, "", 1},
        {"open kind cancelled", 0, {{-1, "left"}}, kFileAskCancelled, "", 1},
        {"validated, cancelled", kFilePromptValidate, {{-1, good}}, kFileAskCancelled, "", 1},
        {"validated: asked again until valid",
         kFilePromptValidate,
         {{0, ""}, {0, ""}, {0, good}},
         0,
         good,
         3},
        {"not validated: an invalid name is taken", 0, {{0, ""}}, 0, "", 1},
        {"save kind never asks again", kFilePromptSave | kFilePromptValidate, {{0, ""}}, 0, "", 1},
        {"drawing check",
         kFilePromptValidate | kFilePromptDrawingCheck,
         {{0, missing}, {0, good}},
         0,
         good,
         2},
        {"drawing check without extension",
         kFilePromptValidate | kFilePromptDrawingCheck,
         {{0, folder.Dir() + "plan"}},
         0,
         folder.Dir() + "plan",
         1},
        {"another result is passed on", 0, {{5, good}}, 5, good, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_seen.clear();
        g_answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(c.result, FileNamePrompt(nullptr, nullptr, ".dfd", c.flags));
        EXPECT_EQ(c.buffer, Buffer());
        EXPECT_EQ(c.dialogs, static_cast<int>(g_seen.size()));
    }

    // A dropped file's name answers the next request without the dialog; it is used once.
    g_seen.clear();
    // Queued before the dropped name is left, to show that the drop does not use it up: the second
    // request below still receives it.
    g_answers = {{0, good}};
    FileDropPendingLeave(kFileDropAnswerName, "dropped.dfd");
    EXPECT_EQ(0, FileNamePrompt(nullptr, nullptr, ".dfd", 0));
    EXPECT_EQ("dropped.dfd", Buffer());
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(0, FileNamePrompt(nullptr, nullptr, ".dfd", 0));
    EXPECT_EQ(good, Buffer());
    EXPECT_EQ(1u, g_seen.size());
}

TEST_F(FileNamePromptTest, TheInputHookCopiesTheBufferIntoItsOutput) {
    g_answers = {{0, folder.Dir() + "plan.dfd"}, {-1, "x"}};
    char out[kPathMax] = "old";
    int flags = 0;
    EXPECT_EQ(0, FileNamePromptInput("Open", nullptr, ".dfd", out, sizeof out, &flags));
    EXPECT_EQ(folder.Dir() + "plan.dfd", out);
    // The output still holds the path from the call before, so this also shows that a cancel
    // clears it.
    EXPECT_EQ(kFileAskCancelled, FileNamePromptInput("Open", nullptr, ".dfd", out, sizeof out, &flags));
    EXPECT_STREQ("", out);
    // Room for four characters and the terminator.
    char small[5];
    g_answers = {{0, folder.Dir() + "plan.dfd"}};
    EXPECT_EQ(0, FileNamePromptInput("Open", nullptr, ".dfd", small, sizeof small, &flags));
    EXPECT_EQ(4u, std::strlen(small)) << "cut to the output's size";
    // Without a runner the hook answers kFileNameDialogNone, the hook's own code for what
    // FileNamePrompt reports as kFileAskNoDialog.
    FileNameDialogRunnerSet(nullptr);
    EXPECT_EQ(kFileNameDialogNone, FileNamePromptInput("Open", nullptr, ".dfd", out, sizeof out, &flags));
}

TEST(FilePatternCheck, AcceptsExtensionListsAndRefusesTheRest) {
    const std::string p = kFilePromptFilterPrefix;
    struct Case {
        std::string pattern;
        int usable;
    };
    // A usable pattern has the prefix and then entries parted by ';', each "*" or a dot with one
    // to eight characters, optionally after a '*'. Wildcards may stand among those characters, but
    // a '/' may not. So ".12345678" passes and ".123456789" fails, and a closing ';' fails because
    // it leaves an empty entry behind it.
    const Case cases[] = {
        {p + ".dfd", 1},       {p + "*.dfd;.DFB", 1},
        {p + "*", 1},          {p + "*.*", 1},
        {p + ".d?f*", 1},      {p + ".12345678", 1},
        {p + ".123456789", 0}, {p + "", 0},
        {p + ".dfd;", 0},      {p + "dfd", 0},
        {p + ".", 0},          {p + ".d/f", 0},
        {".dfd", 0},           {p + std::string(60, 'x'), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.usable, FilePatternCheck(c.pattern.c_str())) << c.pattern;
}

}  // namespace
}  // namespace file_name_prompt_test
}  // namespace drafter
