// The conversion command on files in a private folder: the name prompt ("~", typed, cancelled), the
// confirmation, files locked by someone else, the drawing that is open, the backups, and the locks given
// back on every way out (no lock file left, no stream left open).
#include "editing/older_format/older_format_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "database/core/fixed_names.h"
#include "drawingfile/drawing_save.h"
#include "editing/database_session.h"
#include "editing/older_format/older_format_layout.h"
#include "editing/older_format/older_format_open.h"
#include "editing/editing_hooks.h"
#include "editing/settings_copy.h"
#include "editing/table_entries.h"
#include "foundation/lock_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "platform/temp_dir.h"
#include "tests/editing/older_format_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace older_format_command_test {

using older_format_world::OlderFormatWorld;

// What the scripted session answers and what it saw.
struct Session {
    std::vector<int> promptAnswers;  // file dialog answers, in turn (0 takes the next name)
    std::vector<std::string> names;  // names of the dialog and of the command line, in turn
    std::vector<int> lineAnswers;    // command-line answers, in turn (0 takes the next name)
    std::vector<int> promptFlags;    // the flags each dialog call saw
    std::vector<int> yesNo;          // answers to the questions, in turn
    int questions = 0;
    int confirmationLevel = 0;
    PagedFile* drawingStream = nullptr;
    std::string drawingBase;
    std::string drawingName;  // as set by the command
    std::vector<ApiDatabase*> adopted;
    bool drawingLockedDuringLoad = false;
    std::string drawingLockFile;
    int viewMatrixBuilt = 0;
    std::map<std::string, std::string> settings;
};
Session* g_session = nullptr;

std::string Next(std::vector<std::string>& list) {
    std::string front = list.empty() ? std::string() : list.front();
    if (!list.empty()) list.erase(list.begin());
    return front;
}
int NextInt(std::vector<int>& list, int otherwise) {
    if (list.empty()) return otherwise;
    const int front = list.front();
    list.erase(list.begin());
    return front;
}

int Prompt(const char*, const char*, char* out, int size, int* flags) {
    g_session->promptFlags.push_back(*flags);
    const int answer = NextInt(g_session->promptAnswers, kFilePromptCancelled);
    if (answer == 0) std::snprintf(out, static_cast<std::size_t>(size), "%s", Next(g_session->names).c_str());
    return answer;
}
int ReadLine(const char*, char* out, int size) {
    const int answer = NextInt(g_session->lineAnswers, kFilePromptCancelled);
    if (answer == 0) std::snprintf(out, static_cast<std::size_t>(size), "%s", Next(g_session->names).c_str());
    return answer;
}
int AskYesNo(const char*, int) {
    ++g_session->questions;
    return NextInt(g_session->yesNo, 0);
}
int Level() { return g_session->confirmationLevel; }
PagedFile* DrawingStream() { return g_session->drawingStream; }
void NameSet(const char* name) { g_session->drawingName = name ? name : ""; }
const char* BaseName() { return g_session->drawingBase.c_str(); }
void ViewMatrix() { ++g_session->viewMatrixBuilt; }
int Adopt(ApiDatabase* database) {
    g_session->adopted.push_back(database);
    if (!g_session->drawingLockFile.empty())
        g_session->drawingLockedDuringLoad = access(g_session->drawingLockFile.c_str(), F_OK) == 0;
    return 0;
}
const char* Setting(const char* name) {
    const auto found = g_session->settings.find(name);
    return found == g_session->settings.end() ? nullptr : found->second.c_str();
}
std::vector<std::string> g_lockMessages;
int g_lockSleeps = 0;
void NoSleep(int) { ++g_lockSleeps; }
void LockMessage(const char* text, int) { g_lockMessages.emplace_back(text); }

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
void WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Streams open in slots 3 and up.
int OpenStreams() {
    int count = 0;
    for (int slot = kStreamFirstOpenSlot; slot < kStreamTableSize; ++slot)
        if (StreamTableSlot(slot)) ++count;
    return count;
}

class OlderFormatCommandTest : public OlderFormatWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OlderFormatWorld::SetUp());
        KeepHandles = 1;
        const char* parent = TempDirPrivate(nullptr);
        ASSERT_NE(nullptr, parent);
        std::string pattern = std::string(parent) + "/older_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        dir_ = pattern;
        g_session = &session_;
        g_lockMessages.clear();
        LockExtensionsInstall(kLockExtensionTable, kLockExtensionTableCount);
        SettingLookupSet(&Setting);
        previousLockHook_ = LockMessageHookSet(&LockMessage);
        // A damaged lock file is waited on: the waits pass at once here.
        previousSeam_ = LockSeamSet(LockSeam{nullptr, &NoSleep, nullptr, nullptr});
        OlderFormatSessionHooks hooks;
        hooks.fileNamePrompt = &Prompt;
        hooks.readLine = &ReadLine;
        hooks.confirmationLevel = &Level;
        hooks.drawingStream = &DrawingStream;
        hooks.drawingNameSet = &NameSet;
        hooks.viewMatrixRebuild = &ViewMatrix;
        hooks.drawingAdopt = &Adopt;
        previousHooks_ = OlderFormatSessionHooksInstall(hooks);
        EditingInputHooks input;
        input.askYesNo = &AskYesNo;
        previousInput_ = EditingInputHooksInstall(input);
        EditingAppHooks app = EditingAppHooksGet();
        previousApp_ = app;
        app.drawingBaseName = &BaseName;
        EditingAppHooksInstall(app);
        // The file: a line and a layer of the current drawing, in format 16.
        Line(1);
        Line(2);
        source_ = Path("house.dfo");
        WriteDrawing(source_);
        streamsBefore_ = OpenStreams();
        char cwd[kPathMax];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        cwd_ = cwd;
    }
    void TearDown() override {
        if (!cwd_.empty()) {
            EXPECT_EQ(0, chdir(cwd_.c_str()));
        }
        if (session_.drawingStream) StreamClose(session_.drawingStream);
        for (ApiDatabase* database : session_.adopted) Keep(database);
        EditingAppHooksInstall(previousApp_);
        EditingInputHooksInstall(previousInput_);
        OlderFormatSessionHooksInstall(previousHooks_);
        LockMessageHookSet(previousLockHook_);
        LockSeamSet(previousSeam_);
        SettingLookupSet(nullptr);
        TypedNameMode = 0;
        g_session = nullptr;
        std::system(("rm -rf '" + dir_ + "'").c_str());
        OlderFormatWorld::TearDown();
    }
    std::string Path(const char* name) const { return dir_ + "/" + name; }
    void WriteDrawing(const std::string& path) {
        PagedFile* stream = StreamOpen(path.c_str(), "w+bn");
        ASSERT_NE(nullptr, stream);
        ASSERT_EQ(0, OlderFormatWrite(first_, stream, 16));
        ASSERT_EQ(0, StreamClose(stream));
    }
    // Nothing held after a run: no lock file of the file, no stream left open, the old drawing current.
    void ExpectReleased(const std::string& file) {
        const std::string stem = file.substr(0, file.size() - 4);
        EXPECT_FALSE(Exists(stem + ".df9")) << file;
        EXPECT_FALSE(Exists(stem + ".df0")) << file;
        EXPECT_EQ(streamsBefore_, OpenStreams());
        EXPECT_EQ(first_, CurrentDatabaseWrapper());
    }

    Session session_;
    std::string dir_;
    std::string cwd_;
    std::string source_;
    int streamsBefore_ = 0;
    OlderFormatSessionHooks previousHooks_;
    EditingInputHooks previousInput_;
    EditingAppHooks previousApp_;
    LockMessageHook previousLockHook_ = nullptr;
    LockSeam previousSeam_{};
};

TEST_F(OlderFormatCommandTest, TildeAsksForTheDialogAndTheNameIsConverted) {
    // No dialog: the typed "~" asks again with the dialog flag; the dialog gives the name.
    session_.promptAnswers = {kFilePromptNoDialog, 0};
    session_.lineAnswers = {0};
    session_.names = {"~", source_};
    const std::string bytes = ReadWhole(source_);
    ConsoleCapture console;
    EXPECT_EQ(0, OlderFormatCommand());
    ASSERT_EQ(2u, session_.promptFlags.size());
    EXPECT_EQ(kOlderOpenPromptFlags, session_.promptFlags[0]);
    EXPECT_EQ(kOlderOpenPromptFlags | kOlderOpenDialogFlag, session_.promptFlags[1]);
    EXPECT_EQ(0, TypedNameMode);
    EXPECT_EQ(0, session_.questions) << "a picked name is not confirmed";
    ASSERT_EQ(1u, session_.adopted.size());
    EXPECT_EQ(2u, ListIds(DatabaseSpaceBlockRecordId(session_.adopted[0], kSpaceBlockRecordFirst)).size());
    EXPECT_EQ(Path("house"), session_.drawingName);
    EXPECT_EQ(1, session_.viewMatrixBuilt);
    // The file was kept as the backup.
    EXPECT_FALSE(Exists(source_));
    EXPECT_EQ(bytes, ReadWhole(Path("house.dfb")));
    EXPECT_NE(std::string::npos, console.Text().find("kept as " + Path("house.dfb"))) << console.Text();
    ExpectReleased(source_);
}

TEST_F(OlderFormatCommandTest, PromptAnswersAskAgainOrEnd) {
    // -1 asks again; a cancel ends the command with nothing opened.
    session_.promptAnswers = {kFilePromptAgain, kFilePromptCancelled};
    EXPECT_EQ(kFilePromptCancelled, OlderFormatCommand());
    EXPECT_EQ(2u, session_.promptFlags.size());
    EXPECT_TRUE(session_.adopted.empty());
    EXPECT_TRUE(Exists(source_));
    // A name that cannot be resolved: 72 and the invalid-name text.
    session_.promptAnswers = {0};
    session_.names = {Path("missing/dir/x")};
    ConsoleCapture console;
    EXPECT_EQ(kOlderOpenNoName, OlderFormatCommand());
    EXPECT_NE(std::string::npos, console.Text().find("not a valid file name")) << console.Text();
    ExpectReleased(source_);
}

TEST_F(OlderFormatCommandTest, TypedNamesAreConfirmedBelowLevelTwo) {
    struct Case {
        const char* name;
        int level;
        int answer;
        int questions;
        int result;
    };
    const Case cases[] = {
        {"declined", 0, 0, 1, kOlderOpenDeclined},
        {"accepted", 1, 1, 1, 0},
        {"level 2 asks nothing", 2, 0, 0, 0},
    };
    const std::string bytes = ReadWhole(source_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWhole(source_, bytes);
        session_.questions = 0;
        session_.adopted.clear();
        session_.confirmationLevel = c.level;
        session_.yesNo = {c.answer};
        session_.promptAnswers = {kFilePromptNoDialog};
        session_.lineAnswers = {0};
        session_.names = {source_.substr(0, source_.size() - 4)};  // the extension comes by default
        EXPECT_EQ(c.result, OlderFormatCommand());
        EXPECT_EQ(c.questions, session_.questions);
        EXPECT_EQ(c.result == 0 ? 1u : 0u, session_.adopted.size());
        EXPECT_EQ(c.result != 0, Exists(source_)) << "a declined file stays where it is";
        ExpectReleased(source_);
        for (ApiDatabase* database : session_.adopted) Keep(database);
    }
    session_.adopted.clear();
}

TEST_F(OlderFormatCommandTest, AFileLockedBySomeoneElseIsRefusedAndNothingOpens) {
    // A holder that reads the file with a lock of its own (another session, as far as the open can tell).
    PagedFile* holder = StreamOpen(source_.c_str(), "rbl");
    ASSERT_NE(nullptr, holder);
    ASSERT_TRUE(Exists(Path("house.df9")));
    const int streams = OpenStreams();
    {
        // Locking off: the owner's record is read and named.
        session_.settings["FileLocking"] = "off";
        ConsoleCapture console;
        EXPECT_EQ(kOlderOpenLocked, OlderFormatOpenAndConvert(source_.c_str()));
        char user[kLockUserNameMax + 1];
        EXPECT_NE(std::string::npos, console.Text().find("is locked by " + std::string(LockUserName(user))))
            << console.Text();
        EXPECT_EQ(streams, OpenStreams());
    }
    EXPECT_EQ(0, StreamClose(holder));
    {
        // A lock file whose owner cannot be read: (672, 8).
        WriteWhole(Path("house.df9"), std::string(200, 'x'));
        ConsoleCapture console;
        EXPECT_EQ(kOlderOpenLocked, OlderFormatOpenAndConvert(source_.c_str()));
        EXPECT_NE(std::string::npos, console.Text().find(source_ + " cannot be opened or locked")) << console.Text();
        EXPECT_EQ(streamsBefore_, OpenStreams());
        unlink(Path("house.df9").c_str());
    }
    {
        // Locking on, a writer holds the file: five tries, each refused, then (672, 8).
        session_.settings.clear();
        PagedFile* writer = StreamOpen(source_.c_str(), "r+b");
        ASSERT_NE(nullptr, writer);
        g_lockMessages.clear();
        ConsoleCapture console;
        EXPECT_EQ(kOlderOpenLocked, OlderFormatOpenAndConvert(source_.c_str()));
        EXPECT_EQ(static_cast<std::size_t>(kOlderOpenLockTries), g_lockMessages.size());
        EXPECT_NE(std::string::npos, console.Text().find("cannot be opened or locked")) << console.Text();
        EXPECT_EQ(0, StreamClose(writer));
    }
    EXPECT_TRUE(session_.adopted.empty());
    EXPECT_TRUE(Exists(source_));
    ExpectReleased(source_);
}

TEST_F(OlderFormatCommandTest, TheDrawingThatIsOpenLocksItsOwnStream) {
    // The drawing "house" is open with its file house.dfd; the name typed names its older file.
    session_.drawingBase = Path("house");
    const std::string drawingFile = Path("house.dfd");
    WriteWhole(drawingFile, "drawing");
    session_.drawingLockFile = Path("house.df1");
    {
        // Without an open stream of the drawing: (672, 8), 71.
        session_.promptAnswers = {kFilePromptNoDialog};
        session_.lineAnswers = {0};
        session_.names = {"house"};
        session_.yesNo = {1};
        ASSERT_EQ(0, chdir(dir_.c_str()));
        ConsoleCapture console;
        EXPECT_EQ(kOlderOpenLocked, OlderFormatCommand());
        EXPECT_NE(std::string::npos, console.Text().find(drawingFile + " cannot be opened or locked")) << console.Text();
        EXPECT_EQ(1, session_.questions);
    }
    session_.drawingStream = StreamOpen(drawingFile.c_str(), "rbn");
    ASSERT_NE(nullptr, session_.drawingStream);
    streamsBefore_ = OpenStreams();
    {
        // Asked once, converted with the drawing's stream locked for writing, unlocked afterwards.
        session_.questions = 0;
        session_.promptAnswers = {kFilePromptNoDialog};
        session_.lineAnswers = {0};
        session_.names = {"house"};
        session_.yesNo = {1};
        EXPECT_EQ(0, OlderFormatCommand());
        EXPECT_EQ(1, session_.questions) << "the same question is not asked twice";
        ASSERT_EQ(1u, session_.adopted.size());
        EXPECT_TRUE(session_.drawingLockedDuringLoad);
        EXPECT_FALSE(Exists(session_.drawingLockFile));
        EXPECT_EQ(0u, session_.drawingStream->flags & kStreamLocked);
        EXPECT_TRUE(Exists(Path("house.dfb")));
        ExpectReleased(source_);
    }
    {
        // A drawing without a file: (672, 6), 71.
        WriteDrawing(source_);
        unlink(drawingFile.c_str());
        session_.promptAnswers = {0};
        session_.names = {source_};
        ConsoleCapture console;
        EXPECT_EQ(kOlderOpenLocked, OlderFormatCommand());
        EXPECT_NE(std::string::npos, console.Text().find("has no file yet")) << console.Text();
        ExpectReleased(source_);
    }
}

TEST_F(OlderFormatCommandTest, BackupsRotate) {
    const std::string bytes = ReadWhole(source_);
    {
        // An older backup goes; the file becomes the backup.
        WriteWhole(Path("house.dfb"), "previous backup");
        EXPECT_EQ(0, OlderFormatOpenAndConvert(source_.c_str()));
        EXPECT_EQ(bytes, ReadWhole(Path("house.dfb")));
        EXPECT_FALSE(Exists(source_));
        ExpectReleased(source_);
    }
    {
        // A file of another extension: the older-format file of the same name becomes A, the file B.
        const std::string other = Path("plan.dfi");
        WriteWhole(other, bytes);
        WriteWhole(Path("plan.dfo"), "older one");
        ConsoleCapture console;
        EXPECT_EQ(0, OlderFormatOpenAndConvert(other.c_str()));
        EXPECT_EQ("older one", ReadWhole(Path("plan.dfb")));
        EXPECT_EQ(bytes, ReadWhole(Path("plan.dfo")));
        EXPECT_FALSE(Exists(other));
        EXPECT_NE(std::string::npos, console.Text().find("kept as " + Path("plan.dfo"))) << console.Text();
        ExpectReleased(other);
    }
    {
        // A failed conversion keeps the file where it is, untouched, and makes no backup.
        const std::string broken = Path("broken.dfo");
        WriteWhole(broken, bytes.substr(0, 100));
        ConsoleCapture console;
        EXPECT_EQ(kOlderHeaderInvalid, OlderFormatOpenAndConvert(broken.c_str()));
        EXPECT_EQ(bytes.substr(0, 100), ReadWhole(broken));
        EXPECT_FALSE(Exists(Path("broken.dfb")));
        ExpectReleased(broken);
    }
    EXPECT_EQ(2u, session_.adopted.size());
}

TEST_F(OlderFormatCommandTest, StateStartsWithItsSectionsAndTables) {
    OlderFormatState state;
    OlderFormatStateInit(&state);
    EXPECT_EQ(nullptr, state.Stream);
    EXPECT_EQ(nullptr, state.LockFile);
    EXPECT_EQ(0, state.SameDrawing);
    EXPECT_EQ(0, state.Backup);
    EXPECT_EQ(0x80000000u, state.EntitySections[1].kind);
    EXPECT_EQ(0x40000000u, state.EntitySections[2].kind);
    const int kinds[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(kinds[i], state.TableSections[i].kind);
        EXPECT_EQ(static_cast<int>(LegacyEntrySize(kinds[i])) + 2, state.TableSections[i].recordSize);
        EXPECT_GT(state.TableSections[i].recordSize, 2);
    }
    // Opened: the stream and the free space of its folder.
    ASSERT_EQ(0, OlderFormatOpen(&state, source_.c_str()));
    EXPECT_NE(nullptr, state.Stream);
    EXPECT_GT(state.VolumeSpace, 0u);
    EXPECT_EQ(nullptr == state.LockFile, false);
    EXPECT_TRUE(Exists(Path("house.df9")));
    StreamClose(state.Stream);
    EXPECT_EQ(5, OlderFormatRelease(5, &state));
    ExpectReleased(source_);
}

// The view settings of the drawing that was current come back after a load, sound or not, even when making
// it current again overwrites them.
CurrentDatabaseSetHook g_previousSet = nullptr;
int ScribblingSet(ApiDatabase* database, int copyHeader) {
    const int status = g_previousSet ? g_previousSet(database, copyHeader) : (CurrentDatabaseWrapperSet(database), 0);
    LegacyViewSettingsGet()->viewSize = -1.0;
    LegacyViewSettingsGet()->centre = Point2{-1.0, -1.0};
    return status;
}

TEST_F(OlderFormatCommandTest, ViewSettingsComeBackWhateverHappens) {
    g_previousSet = CurrentDatabaseSetHookSet(&ScribblingSet);
    const std::string bytes = ReadWhole(source_);
    for (const bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "sound" : "damaged");
        WriteWhole(source_, sound ? bytes : bytes.substr(0, 150));
        LegacyViewSettingsGet()->viewSize = 7.5;
        LegacyViewSettingsGet()->centre = Point2{3.0, 4.0};
        session_.viewMatrixBuilt = 0;
        ConsoleCapture console;
        EXPECT_EQ(sound ? 0 : kOlderHeaderInvalid, OlderFormatOpenAndConvert(source_.c_str()));
        EXPECT_EQ(7.5, LegacyViewSettingsGet()->viewSize);
        EXPECT_EQ(3.0, LegacyViewSettingsGet()->centre.x);
        EXPECT_EQ(4.0, LegacyViewSettingsGet()->centre.y);
        EXPECT_EQ(1, session_.viewMatrixBuilt);
        ExpectReleased(source_);
    }
    CurrentDatabaseSetHookSet(g_previousSet);
}

TEST_F(OlderFormatCommandTest, ProgressTotalIsTheLengthOverForty) {
    struct Case {
        std::size_t length;
        std::int32_t total;
    };
    const Case cases[] = {{0, 100}, {39, 100}, {40, 1}, {80, 2}, {4000, 100}, {4039, 100}, {40000, 1000}};
    for (const Case& c : cases) {
        PagedFile* stream = StreamOpen(nullptr, "t");
        const std::string bytes(c.length, 'x');
        if (c.length) StreamWrite(bytes.data(), 1, bytes.size(), stream);
        SaveProgress progress;
        ConsoleCapture console;
        OlderFormatMeterStart(&progress, stream);
        EXPECT_EQ(c.total, progress.record.total) << c.length;
        EXPECT_NE(std::string::npos, std::string(progress.text).find("Converting")) << progress.text;
        StreamClose(stream);
    }
}

}  // namespace older_format_command_test
}  // namespace drafter
