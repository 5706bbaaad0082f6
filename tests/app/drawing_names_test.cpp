// Drawing names and file prompts: the prompt's replies and titles, the resolution against extension lists,
// the check of new and existing drawing names (prototype and comma forms, lock states, write access and the
// questions), the writable check, and NEW, OPEN and SHAPELOAD through the command loop.
#include "app/drawing_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app/change_marks.h"
#include "app/drawing_operations.h"
#include "app/services/file_name_prompt.h"
#include "database/core/fixed_names.h"
#include "foundation/lock_file.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace drawing_names_test {
namespace {

// Replies for FakeDialog, used up from the front, one for each call. An empty queue and an empty
// string both make the dialog report -1. SetUp clears both globals because they outlive a single
// test.
std::deque<std::string> g_dialogAnswers;
std::vector<std::string> g_dialogTitles;
// Stands in for the file dialog. The record's title field carries text both ways: the caller's
// title comes in and the chosen name goes out, so the title must be saved before the answer
// overwrites it. The outcome is in record->result; the return value stays 0 even for an empty
// answer.
int FakeDialog(FileDialogRecord* record) {
    g_dialogTitles.push_back(record->title);
    // The answer is copied here, so it stays valid after the pop destroys the queue's element.
    const std::string answer = g_dialogAnswers.empty() ? "" : g_dialogAnswers.front();
    if (!g_dialogAnswers.empty()) g_dialogAnswers.pop_front();
    record->result = static_cast<std::int16_t>(answer.empty() ? -1 : 0);
    std::snprintf(record->title, sizeof record->title, "%s", answer.c_str());
    return 0;
}

// Root passes over the permission bits, so a file set to 0444 would still count as writable. The
// tests that expect a refusal after chmod ask this first. The effective user counts, as it does
// for the kernel's own access checks.
bool IsRoot() {
    return ::geteuid() == 0;
}

// Each test gets a session whose dialog runner and lock waits are replaced. The replaced values
// are kept in the two saved members and put back in TearDown, so other fixtures in the same
// process see the usual ones.
class DrawingNamesTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        // The name check keeps its words between calls (default name, agreement to open, write
        // access, start text), so they are cleared before and after each test.
        DrawingNamesReset();
        DrawingOperation().unnamed = 0;
        savedRunner_ = FileNameDialogRunnerSet(nullptr);
        g_dialogAnswers.clear();
        g_dialogTitles.clear();
        // With 0 the prompt reads its reply from the command line. A test that wants the dialog
        // sets 1 or answers "~".
        InputStateGet().fileDialogSetting = 0;
        LockExtensionsInstall(kLockExtensionTable, kLockExtensionTableCount);
        // A lock file the lock code cannot take is tried again without the waits.
        LockSeam seam{};
        seam.sleepMs = [](int) {};
        savedLockSeam_ = LockSeamSet(seam);
    }
    // The seams and words go back before the base class ends its session, the reverse of the order
    // in SetUp.
    void TearDown() override {
        FileNameDialogRunnerSet(savedRunner_);
        LockSeamSet(savedLockSeam_);
        FileNamePromptReset();
        DrawingNamesReset();
        DrawingOperation().unnamed = 0;
        HeadlessSession::TearDown();
    }
    // The stream is a temporary, so the file is written and closed by the end of the statement and
    // the next call sees its full content. The default "x" is no real drawing; it serves where
    // only the name, the lock or the access is checked, and tests that read a drawing use
    // MakeDrawing.
    void Touch(const std::string& name, const std::string& text = "x") const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    // A main lock file beside name.dfd as another session would leave it.
    void LockFile(const std::string& name, int count, int kindFlags, int kind2, int session) const {
        LockRecord record;
        // The defaults come first; the fields that a test cares about are then set over them.
        LockRecordInit(&record);
        record.holderCount = static_cast<std::int16_t>(count);
        record.kindFlags = static_cast<std::int16_t>(kindFlags);
        record.kind2Count = static_cast<std::int16_t>(kind2);
        record.session = session;
        std::snprintf(record.ownerName, sizeof record.ownerName, "%s", "someone");
        const int fd = ::open(Path(name + ".df1").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed ASSERT leaves this helper only, and the calling test runs on. It keeps the
        // write below from using a bad descriptor.
        ASSERT_GE(fd, 0);
        // The record goes out through the lock code's own writer, so the test doesn't repeat the
        // file's layout.
        EXPECT_EQ(0, LockHeaderWrite(fd, &record));
        ::close(fd);
    }
    // Runs fn with keys as the keyboard's answers and the console captured → what it printed.
    template <typename Fn>
    std::string Answered(const std::string& keys, Fn fn) {
        // The keys must be waiting before fn runs, since fn reads them while it prompts. The
        // capture lives until the return, and its text is taken before it is destroyed.
        Keys(keys);
        ConsoleCapture capture;
        fn();
        return capture.Text();
    }

    FileNameDialogRunner savedRunner_ = nullptr;
    LockSeam savedLockSeam_{};
};

// ---- The prompt -------------------------------------------------------------------------------------------

TEST_F(DrawingNamesTest, PromptRepliesOnTheCommandLine) {
    // A null line means that the input line is not checked, as in the rows that end with -4.
    struct Case {
        const char* what;
        const char* keys;
        const char* defaultName;
        int unnamed;
        int result;
        const char* line;
    };
    // An empty line and the end of the input are different replies: with the default "other" the
    // first gives "other", the second gives -4. An empty line without a default gives -4 too,
    // unless the drawing is unnamed; then the empty name itself is accepted with 0.
    const Case cases[] = {
        {"a name", "plan\n", "other", 0, 0, "plan"},
        {"empty: the default", "\n", "other", 0, 0, "other"},
        {"empty without a default: cancelled", "\n", nullptr, 0, -4, nullptr},
        {"cancel", "\x03", "other", 0, -4, nullptr},
        {"unnamed drawing: an empty reply is taken", "\n", nullptr, 1, 0, ""},
        {"the end of the input", "", "other", 0, -4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for every row, so the one row with an unnamed drawing doesn't affect the row after
        // it.
        DrawingOperation().unnamed = c.unnamed;
        // No row expects 99, so a call that never stored its result would fail the comparison.
        int result = 99;
        Answered(c.keys, [&] { result = FileNamePromptLine("Name", c.defaultName, 0); });
        EXPECT_EQ(c.result, result);
        if (c.line) {
            EXPECT_STREQ(c.line, InputStateGet().line);
        }
    }
}

// The default in angle brackets depends on the unnamed word, not just on the argument: the same
// call with "other" prints "Name <other>: " at 0 and "Name: " at 1.
TEST_F(DrawingNamesTest, PromptLineShowsTheDefaultOnlyWhileTheDrawingHasAName) {
    std::string out = Answered("plan\n", [] { EXPECT_EQ(0, FileNamePromptLine("Name", "other", 0)); });
    EXPECT_TRUE(Has(out, "Name <other>: ")) << out;
    DrawingOperation().unnamed = 1;
    out = Answered("plan\n", [] { EXPECT_EQ(0, FileNamePromptLine("Name", "other", 0)); });
    EXPECT_TRUE(Has(out, "Name: ")) << out;
    EXPECT_FALSE(Has(out, "<other>")) << out;
}

// "~" forces the file dialog even while dialogs are switched off; the dialog's answer is the name.
TEST_F(DrawingNamesTest, TildeForcesTheDialog) {
    FileNameDialogRunnerSet(&FakeDialog);
    // The dialog gives a full path, and the check below expects it in the input line unchanged.
    g_dialogAnswers = {Path("chosen.dfd")};
    Touch("chosen.dfd");
    int result = 99;
    Answered("~\n", [&] { result = FileNamePromptLine("Name", nullptr, 0); });
    EXPECT_EQ(0, result);
    // One title recorded means that the dialog ran exactly once for the single "~" reply.
    EXPECT_EQ(1u, g_dialogTitles.size());
    EXPECT_EQ(Path("chosen.dfd"), InputStateGet().line);
}

TEST_F(DrawingNamesTest, DialogTitleByFlags) {
    struct Case {
        int flags;
        int openAnyway;
        int item;  // 0: the caller's text
    };
    // Save and validate choose among four fixed titles. The text-as-is flag gives the caller's
    // text when validate is set with it; alone it changes nothing. The open-anyway word brings the
    // caller's text even where save would give a fixed title.
    const Case cases[] = {
        {0, 0, kNamesTitlePlain},
        {kNamesFlagSave, 0, kNamesTitleSave},
        {kNamesFlagValidate, 0, kNamesTitleValidate},
        {kNamesFlagSave | kNamesFlagValidate, 0, kNamesTitleSaveValidate},
        {kNamesFlagValidate | kNamesFlagTextAsIs, 0, 0},
        {kNamesFlagTextAsIs, 0, kNamesTitlePlain},  // 0x10 alone: the fixed title
        {kNamesFlagSave, 1, 0},                     // open-anyway: the caller's text
    };
    FileNameDialogRunnerSet(&FakeDialog);
    // With 1 the prompt goes straight to the dialog, so these calls need no keys.
    InputStateGet().fileDialogSetting = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        g_dialogTitles.clear();
        // Each call takes one answer from the queue, so it is filled again for every row.
        g_dialogAnswers = {Path("a.dfd")};
        DrawingNames().openAnyway = c.openAnyway;
        Answered("", [&] { FileNamePromptLine("Caller text", nullptr, c.flags); });
        ASSERT_EQ(1u, g_dialogTitles.size());
        // The expected title comes from the message table, so new wording there doesn't break the
        // test.
        const std::string expected = c.item ? Message(kNamesGroup, c.item) : "Caller text";
        EXPECT_EQ(expected, g_dialogTitles[0]);
    }
}

// ---- Resolution -------------------------------------------------------------------------------------------

TEST_F(DrawingNamesTest, ResolutionTriesTheFirstExtensionThenTheRest) {
    struct Case {
        const char* what;
        std::vector<const char*> files;
        const char* name;
        int mode;
        int result;
        const char* found;
    };
    // The order of the list decides: with p.dfd and p.dft both present, "p" gives p.dfd, and p.dft
    // is reached when the first is absent. A name with its own extension gets no second one. In
    // the new mode no file has to exist, and "p" takes the first extension of the list.
    const Case cases[] = {
        {"first extension", {"p.dfd", "p.dft"}, "p", kResolveExisting, 0, "p.dfd"},
        {"second extension", {"p.dft"}, "p", kResolveExisting, 0, "p.dft"},
        {"own extension", {"p.dft"}, "p.dft", kResolveExisting, 0, "p.dft"},
        {"missing", {}, "p", kResolveExisting, -1, nullptr},
        {"new: a valid name is enough", {}, "p", kResolveNew, 0, "p.dfd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : c.files) Touch(f);
        int result = 99;
        const std::string out = Answered(
            "", [&] { result = FileResolveWithExtensions(c.name, "sample", ".dfd;.dft", c.mode, 128, 0); });
        EXPECT_EQ(c.result, result);
        if (c.found) {
            const std::string found = FileResolvedName();
            // Just the end of the name is compared, because the resolved name may have a folder in
            // front. For "p.dfd" these are the last five characters.
            EXPECT_EQ(c.found, found.substr(found.size() - std::strlen(c.found)));
        } else {
            // The word "sample" is the second argument of the call, which the message uses to say
            // what kind of file was sought.
            EXPECT_TRUE(Has(out, "no sample file")) << out;
        }
        // A p.dfd left from the first row would be found before p.dft and spoil the second row.
        for (const char* f : c.files) std::filesystem::remove(Path(f));
    }
    // Quiet: nothing shown.
    const std::string out = Answered("", [] {
        // The final argument 1 asks for quiet: the result is still -1, but the message is left
        // out.
        EXPECT_EQ(-1, FileResolveWithExtensions("gone", "sample", ".dfd", kResolveExisting, 128, 1));
    });
    EXPECT_EQ("", out);
}

// ---- The drawing-name check -------------------------------------------------------------------------------

TEST_F(DrawingNamesTest, NameFormsAndQuestions) {
    struct Case {
        const char* what;
        const char* name;
        int existing;
        std::vector<const char*> files;
        const char* keys;
        int result;
        const char* buffer;   // the accepted name (nullptr: not checked)
        const char* message;  // a part of what is printed (nullptr: not checked)
    };
    // After '=' comes the prototype. It is looked up, and the accepted name carries the extension
    // found: "plan=proto" becomes "plan=proto.dft" when just the template exists. Nothing or "."
    // after '=' leaves "plan". For an existing drawing the part from the comma on is cut off. The
    // question about replacing a file has no default, so in "\nY\n" the empty line is passed over
    // and Y answers.
    const Case cases[] = {
        {"new, empty: the default name", "", 0, {}, "", 0, "drawing", nullptr},
        {"new name", "plan", 0, {}, "", 0, "plan", nullptr},
        {"new, '=' and nothing", "plan=", 0, {}, "", 0, "plan", nullptr},
        {"new, no-prototype text", "plan=.", 0, {}, "", 0, "plan", nullptr},
        {"new with a prototype", "plan=proto", 0, {"proto.dfd"}, "", 0, "plan=proto.dfd", nullptr},
        {"new with a template prototype", "plan=proto", 0, {"proto.dft"}, "", 0, "plan=proto.dft", nullptr},
        {"prototype missing",
         "plan=missing",
         0,
         {},
         "",
         -1,
         nullptr,
         "prototype drawing missing cannot be found"},
        {"new over a file: no", "plan", 0, {"plan.dfd"}, "N\n", -1, nullptr, "already exists"},
        {"new over a file: yes", "plan", 0, {"plan.dfd"}, "Y\n", 0, "plan", "already exists"},
        {"new over a file: no default", "plan", 0, {"plan.dfd"}, "\nY\n", 0, "plan", "already exists"},
        {"new in a folder that is not there", "nodir/plan", 0, {}, "", -1, nullptr, "cannot be created"},
        {"existing", "plan", 1, {"plan.dfd"}, "", 0, "plan", nullptr},
        {"existing, missing", "plan", 1, {}, "", -1, nullptr, "is not a valid file name"},
        {"existing with its item", "plan,view1.x", 1, {"plan.dfd"}, "", 0, "plan", nullptr},
        {"a folder is no drawing", "sub", 1, {}, "", -1, nullptr, "cannot be used as a drawing name"},
    };
    // The folder has the drawing extension, so the name "sub" resolves to something that exists
    // but is not a file.
    std::filesystem::create_directory(Path("sub.dfd"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawingNamesReset();
        // The reset clears these words, and without them the check asks nothing about write
        // access, so they are set after it.
        DrawingNames().writeAccess[0] = DrawingNames().writeAccess[1] = 1;
        for (const char* f : c.files) Touch(f);
        int result = 99;
        const std::string out =
            Answered(c.keys, [&] { result = DrawingNameCheck(nullptr, c.name, c.existing); });
        EXPECT_EQ(c.result, result) << out;
        if (c.buffer) {
            EXPECT_STREQ(c.buffer, DrawingNames().name);
        }
        if (c.message) {
            EXPECT_TRUE(Has(out, c.message)) << out;
        }
        // A refused name must leave no start text behind, or a later drawing could begin with it.
        if (result != 0) {
            EXPECT_STREQ("", DrawingNames().startText);
        }
        // A plan.dfd left over would turn a later row for a new name into a question about
        // replacing it.
        for (const char* f : c.files) std::filesystem::remove(Path(f));
    }
}

TEST_F(DrawingNamesTest, DefaultNameWordAndStartText) {
    // An empty new name is accepted as the default name, which sets two words: one for the name
    // check and one for the drawing operation.
    EXPECT_EQ(0, DrawingNameCheck(nullptr, "", 0));
    EXPECT_EQ(1, DrawingNames().defaultName);
    EXPECT_EQ(1, DrawingOperation().unnamed);
    EXPECT_EQ(0, DrawingNameCheck(nullptr, "plan", 0));
    // The next real name clears the default-name word again, without a reset in between.
    EXPECT_EQ(0, DrawingNames().defaultName);

    Touch("plan.dfd");
    EXPECT_EQ(0, DrawingNameCheck(nullptr, "plan,view1.dfm", 1));
    // The text after the comma loses its extension and is put in upper case: "view1.dfm" becomes
    // "VIEW1".
    EXPECT_STREQ("VIEW1", DrawingNames().startText);
    // A refusal lets the text go.
    Answered("", [] { EXPECT_EQ(-1, DrawingNameCheck(nullptr, "gone,view2", 1)); });
    EXPECT_STREQ("", DrawingNames().startText);
}

TEST_F(DrawingNamesTest, LockStatesOfAnExistingDrawing) {
    // Any number other than this process's id will do: the lock then counts as another session's.
    const int other = static_cast<int>(::getpid()) + 1;
    struct Case {
        const char* what;
        int count, kindFlags, kind2, session;  // count -2: no lock file; -3: a lock file that cannot be read
        const char* keys;
        int state;
        int result;
        const char* message;
        int openAnyway;
    };
    // A holder count of -1 alone doesn't decide the state. With this process's id the drawing is
    // free; with another session it is in use under kLockKind4 and being written under kLockKind8.
    // Being in use is the one state that asks, with yes as the default; being written, full or
    // unreadable refuses at once. A lock file without holders is no obstacle.
    const Case cases[] = {
        {"no lock file", -2, 0, 0, 0, "", kLockStateFree, 0, nullptr, 0},
        {"lock file without holders", 0, 0, 0, 0, "", kLockStateLeftOver, 0, nullptr, 0},
        {"this session's lock", -1, kLockKind4, 0, static_cast<int>(::getpid()), "", kLockStateFree, 0,
         nullptr, 0},
        {"in use: no", -1, kLockKind4, 0, 0, "N\n", kLockStateInUse, -1, "in use by another session", 0},
        {"in use: yes", -1, kLockKind4, 0, 0, "Y\n", kLockStateInUse, 0, "in use by another session", 1},
        {"in use: default yes", 1, kLockKind2, 1, 0, "\n", kLockStateInUse, 0, "in use by another session",
         1},
        {"being written", -1, kLockKind8, 0, 0, "", kLockStateWriting, -1, "being written by another session",
         0},
        {"no room for a reader", 127, kLockKind2, 127, 0, "", kLockStateFull, -1, "as many readers", 0},
        {"unreadable lock file", -3, 0, 0, 0, "", kLockStateUnreadable, -1, "cannot be read", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, the agreement from a row answered Y would silence the question in the
        // next one.
        DrawingNamesReset();
        Touch("plan.dfd");
        // The previous row's lock file has to go, or the row without a lock file would find it.
        std::filesystem::remove(Path("plan.df1"));
        if (c.count == -3) {
            Touch("plan.df1", "not a lock file");
        } else if (c.count != -2) {
            // A session of 0 in the table stands for another session; it is replaced here by the
            // number worked out above.
            LockFile("plan", c.count, c.kindFlags, c.kind2, c.session ? c.session : other);
        }
        // The state is asked for by itself first; the name check then turns the same lock file
        // into a question, a refusal or an accepted name.
        EXPECT_EQ(c.state, DrawingLockState(Path("plan.dfd").c_str()));
        int result = 99;
        const std::string out = Answered(c.keys, [&] { result = DrawingNameCheck(nullptr, "plan", 1); });
        EXPECT_EQ(c.result, result) << out;
        EXPECT_EQ(c.openAnyway, DrawingNames().openAnyway);
        if (c.message) {
            EXPECT_TRUE(Has(out, c.message)) << out;
        } else {
            EXPECT_FALSE(Has(out, "?")) << "no question: " << out;
        }
    }
    // The drawing itself is absent here, which is a state of its own and not the same as a drawing
    // without a lock.
    EXPECT_EQ(kLockStateGone, DrawingLockState(Path("missing.dfd").c_str()));
}

// Once the user agreed to open a drawing in use, the next one in use opens without a question; any other
// lock result clears the agreement.
TEST_F(DrawingNamesTest, OpenAnywayStandsUntilAnotherLockResult) {
    const int other = static_cast<int>(::getpid()) + 1;
    Touch("a.dfd");
    Touch("b.dfd");
    Touch("c.dfd");
    LockFile("a", -1, kLockKind4, 0, other);
    LockFile("b", -1, kLockKind4, 0, other);
    Answered("Y\n", [] { EXPECT_EQ(0, DrawingNameCheck(nullptr, "a", 1)); });
    // No keys are given, so a question here would meet the end of the input instead of a yes.
    const std::string out = Answered("", [] { EXPECT_EQ(0, DrawingNameCheck(nullptr, "b", 1)); });
    EXPECT_FALSE(Has(out, "in use")) << out;
    EXPECT_EQ(1, DrawingNames().openAnyway);
    // The drawing c has no lock file; this free result is what clears the agreement.
    EXPECT_EQ(0, DrawingNameCheck(nullptr, "c", 1));
    EXPECT_EQ(0, DrawingNames().openAnyway);
    // While it stands, the prompt's title is the caller's text.
    FileNameDialogRunnerSet(&FakeDialog);
    InputStateGet().fileDialogSetting = 1;
    // Set by hand, because the check of c has just cleared it.
    DrawingNames().openAnyway = 1;
    g_dialogAnswers = {Path("a.dfd")};
    Answered("", [] { FileNamePromptLine("Mine", nullptr, 0); });
    ASSERT_EQ(1u, g_dialogTitles.size());
    EXPECT_EQ("Mine", g_dialogTitles[0]);
}

TEST_F(DrawingNamesTest, WriteAccessQuestionsOfAReadOnlyDrawing) {
    if (IsRoot()) GTEST_SKIP() << "root writes every file";
    struct Case {
        const char* keys;
        int result;
        int writeAccess;
    };
    // An empty line counts as yes. Agreeing accepts the drawing but drops its write access to 0;
    // declining returns -1 and leaves the word at 1.
    const Case cases[] = {{"N\n", -1, 1}, {"Y\n", 0, 0}, {"\n", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        DrawingNamesReset();
        DrawingNames().writeAccess[0] = DrawingNames().writeAccess[1] = 1;
        Touch("ro.dfd");
        ::chmod(Path("ro.dfd").c_str(), 0444);
        int result = 99;
        const std::string out = Answered(c.keys, [&] { result = DrawingNameCheck(nullptr, "ro", 1); });
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.writeAccess, DrawingNames().writeAccess[0]);
        EXPECT_TRUE(Has(out, "cannot be written")) << out;
        // The file is made afresh for each row, since Touch could not write over one set to 0444.
        // Removing it needs write permission on the folder, not on the file.
        std::filesystem::remove(Path("ro.dfd"));
    }
    // Without the write-access words nothing is asked.
    DrawingNamesReset();
    Touch("ro.dfd");
    ::chmod(Path("ro.dfd").c_str(), 0444);
    // The reset left the write-access words at 0, so the same read-only file is accepted without a
    // prompt.
    EXPECT_EQ(0, DrawingNameCheck(nullptr, "ro", 1));
}

TEST_F(DrawingNamesTest, WritableCheck) {
    Touch("there.dfd");
    EXPECT_EQ(0, DrawingFileWritableCheck(Path("there.dfd").c_str()));
    // A file that is not there: a probe is made and deleted again.
    EXPECT_EQ(0, DrawingFileWritableCheck(Path("new.dfd").c_str()));
    // The check must leave nothing behind, or asking about a new name would itself create the
    // drawing.
    EXPECT_FALSE(Exists(Path("new.dfd")));
    // Its folder is not there: not found.
    EXPECT_EQ(3, DrawingFileWritableCheck(Path("nodir/new.dfd").c_str()));
    if (!IsRoot()) {
        ::chmod(Path("there.dfd").c_str(), 0444);
        // The numbers tell the causes apart: 3 for a folder that is not there, 5 for a folder that
        // takes no new file, 8 for an existing file that is read-only.
        EXPECT_EQ(8, DrawingFileWritableCheck(Path("there.dfd").c_str()));
        std::filesystem::create_directory(Path("locked"));
        ::chmod(Path("locked").c_str(), 0555);
        EXPECT_EQ(5, DrawingFileWritableCheck(Path("locked/new.dfd").c_str()));
        ::chmod(Path("locked").c_str(), 0755);
    }
}

// ---- The plot's drawing choice and the announcement
// ---------------------------------------------------------

TEST_F(DrawingNamesTest, PlotDrawingChoice) {
    // These two are real drawings because most rows read them. The junk file can be found but not
    // read, which tests the way back after a name was already accepted.
    MakeDrawing("plan");
    MakeDrawing("current");
    Touch("junk.dfd", "not a drawing");
    struct Case {
        const char* what;
        const char* keys;
        int flag;
        int drawingReady;
        int modified;
        const char* chosen;  // the file made current, null: none (the previous name stays)
        bool read;           // the drawing was read into the plot's drawing
        const char* printed;
    };
    // The quick path needs three things together: the flag, a ready drawing and no changes. The
    // last three rows each break one of them, and the drawing is then read.
    const Case cases[] = {
        {"a drawing by name", "plan\n", 0, 0, 0, "plan.dfd", true, nullptr},
        {"empty: the current drawing", "\n", 0, 0, 0, "current.dfd", true, nullptr},
        {"not found", "missing\n", 0, 0, 0, nullptr, false, "missing: no drawing to plot file"},
        {"not a drawing: the name goes back", "junk\n", 0, 0, 0, nullptr, false, nullptr},
        {"cancelled", "\x03", 0, 0, 0, nullptr, false, nullptr},
        {"quick path: not read", "plan\n", 1, 1, 0, "plan.dfd", false, nullptr},
        {"flag without a ready drawing: read", "plan\n", 1, 0, 0, "plan.dfd", true, nullptr},
        {"flag with a changed drawing: read", "plan\n", 1, 1, 1, "plan.dfd", true, nullptr},
        {"ready drawing without the flag: read", "plan\n", 0, 1, 0, "plan.dfd", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A row may leave a plot drawing and an open stream behind; both go first, so the checks
        // below see just this row's work.
        PlotDrawingRelease();
        DrawingStreamClose();
        const std::string before = Path("current.dfd");
        // A successful choice changes the current path, so it is put back to current.dfd for each
        // row. The row with the empty reply depends on it.
        std::snprintf(DrawingOperation().path, sizeof DrawingOperation().path, "%s", before.c_str());
        SessionLoopStateGet().drawingReady = c.drawingReady;
        ChangeWordRestore(c.modified);
        const char* result = nullptr;
        const std::string out = Answered(c.keys, [&] { result = PlotDrawingChoose(c.flag); });
        if (c.chosen) {
            ASSERT_NE(nullptr, result) << out;
            // Both sides are compared as canonical paths, so a different spelling of the same file
            // doesn't fail the test.
            EXPECT_EQ(Path(c.chosen), std::filesystem::canonical(result).string());
            EXPECT_EQ(Path(c.chosen), std::filesystem::canonical(DrawingOperation().path).string());
        } else {
            EXPECT_EQ(nullptr, result) << out;
            // After a failure the path must be the very text it was before, so here the plain
            // strings are compared.
            EXPECT_EQ(before, DrawingOperation().path);
            EXPECT_EQ(nullptr, DrawingOperation().stream) << "a failed choice leaves no stream open";
        }
        EXPECT_EQ(c.read, PlotDrawingDatabase() != nullptr);
        if (c.chosen && !c.read) {
            EXPECT_NE(nullptr, DrawingOperation().stream) << "the quick path keeps the opened stream";
        }
        if (c.printed) {
            EXPECT_TRUE(Has(out, c.printed)) << out;
        }
    }
    PlotDrawingRelease();
    DrawingStreamClose();
    SessionLoopStateGet().drawingReady = 0;
    ChangeWordRestore(0);
}

TEST_F(DrawingNamesTest, AnnouncementSetsTheNameAndReopens) {
    Touch("plan.dfd");
    struct Case {
        const char* what;
        const char* name;
        int announce, closeFirst, reopen, mode;
        const char* path;  // the current name afterwards
        bool streamOpen;
        const char* printed;  // null: nothing printed
    };
    // Mode 0 adds the extension to "plan", while mode 1 keeps the name as given. The last row
    // shows that a failed reopening still leaves the new name current, with no stream open.
    const Case cases[] = {
        {"name alone, extension added", "plan", 0, 0, 0, 0, "plan.dfd", false, nullptr},
        {"name kept as given", "plan.dfd", 1, 0, 0, 1, "plan.dfd", false, "Current drawing: "},
        {"reopened", "plan", 1, 1, 1, 0, "plan.dfd", true, "Current drawing: "},
        {"reopen of a missing file", "gone", 0, 1, 1, 0, "gone.dfd", false, "cannot be opened again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawingStreamClose();
        // Both words start at the opposite of what a reopening should leave, so a call that didn't
        // touch them would be noticed.
        DrawingOperation().unnamed = 1;
        DrawingNames().writeAccess[0] = 0;
        const std::string name = Path(c.name);
        const std::string out = Answered(
            "", [&] { DrawingNameAnnounce(name.c_str(), c.announce, c.closeFirst, c.reopen, c.mode); });
        EXPECT_EQ(Path(c.path), DrawingOperation().path);
        EXPECT_EQ(0, DrawingOperation().unnamed);
        EXPECT_EQ(c.streamOpen, DrawingOperation().stream != nullptr);
        // Write access follows the reopen argument, not its success: the row for "gone" expects 1
        // although no stream opens.
        EXPECT_EQ(c.reopen, DrawingNames().writeAccess[0]);
        if (c.printed) {
            EXPECT_TRUE(Has(out, c.printed)) << out;
            // The path is looked for just where the announcement was asked for; the "gone" row
            // prints an error without it.
            if (c.announce) {
                EXPECT_TRUE(Has(out, Path(c.path))) << out;
            }
        } else {
            EXPECT_EQ("", out);
        }
    }
    DrawingStreamClose();
}

// ---- The commands through the loop ------------------------------------------------------------------------

TEST_F(DrawingNamesTest, NewWithAPrototypeAndOpenThroughTheLoop) {
    MakeDrawing("proto");
    MakeDrawing("plan");
    // One script covers an accepted NEW, an accepted OPEN and a refused one. The exit status stays
    // kExitOk because a refusal inside the loop doesn't end the session.
    EXPECT_EQ(kExitOk, Run("", Script("NEW\nfresh=proto\nOPEN\nplan\nOPEN\nmissing\nQUIT\n")));
    EXPECT_TRUE(Has(Output(), "missing is not a valid file name")) << Output();
    EXPECT_STREQ(Path("plan.dfd").c_str(), std::filesystem::canonical(DrawingOperation().path).c_str())
        << "the refused OPEN left the opened drawing current";
    // A refused NEW keeps the session.
    SessionLoopReset();
    EXPECT_EQ(kExitOk, Run("", Script("NEW\nother=missing\nQUIT\n")));
    EXPECT_TRUE(Has(Output(), "The prototype drawing missing cannot be found")) << Output();
    // The prototype is missing, so the refused NEW must not have created its target.
    EXPECT_FALSE(Exists(Path("other.dfd")));
}

TEST_F(DrawingNamesTest, CommandLinePrototypeForm) {
    MakeDrawing("proto");
    // The name form with '=' works as the program's argument too, and END writes the new drawing
    // to fresh.dfd.
    EXPECT_EQ(kExitOk, Run("fresh=proto", Script("END\n")));
    EXPECT_TRUE(Exists(Path("fresh.dfd"))) << Output();
    SessionLoopReset();
    // A missing prototype is handled differently here: on the command line it ends the run with
    // kExitDrawingFailed, while the NEW command reports it and goes on.
    EXPECT_EQ(kExitDrawingFailed, Run("bad=missing", Script("END\n")));
    EXPECT_FALSE(Exists(Path("bad.dfd")));
}

TEST_F(DrawingNamesTest, ShapeLoadCompilesTheNamedSource) {
    // A shape source from the program's own data is compiled, copied first so that the result
    // lands in the test's folder.
    std::filesystem::copy_file(std::string(DRAFTER_SOURCE_DIR) + "/data/fonts/plain.dfs", Path("mine.dfs"));
    // The name is given without an extension: "mine" finds mine.dfs and yields mine.dff. The
    // second name has no source; it is reported, and the loop still reaches QUIT with kExitOk.
    EXPECT_EQ(kExitOk, Run("", Script("SHAPELOAD\nmine\nSHAPELOAD\nnothing\nQUIT\n")));
    EXPECT_TRUE(Exists(Path("mine.dff"))) << Output();
    EXPECT_TRUE(Has(Output(), "nothing: no shape file")) << Output();
    EXPECT_FALSE(Has(Output(), "Invalid input")) << Output();
}

}  // namespace
}  // namespace drawing_names_test
}  // namespace drafter
