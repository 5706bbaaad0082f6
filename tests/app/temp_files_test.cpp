// Temporary files of the session: the setting and the two directory texts against the directory used, the
// name rules and the refusal of a second open, the named form's file, the spill file's transfer sequences
// and table, the fatal spill reports, the program's file path, and a session's undo log, selection sets and
// spill file lying nowhere but in the private directory.
#include "app/support/temp_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/editing_services.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "platform/temp_dir.h"

namespace drafter {
namespace temp_files_test {

using testing::ExitedWithCode;
using testing::HasSubstr;
using testing::StartsWith;

std::string g_setting;
bool g_settingSet = false;

const char* Lookup(const char* name) {
    return g_settingSet && std::strcmp(name, kTempDirectorySetting) == 0 ? g_setting.c_str() : nullptr;
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

// Three fresh directories A, B and C (and a name M that is not one), the setting lookup, the stream
// settings and the directory texts put back afterwards.
class TempFilesTest : public testing::Test {
protected:
    void SetUp() override {
        for (std::string* dir : {&a_, &b_, &c_}) {
            std::string pattern = std::string(TempDirDefaultParent()) + "/tempfiles-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern.data()));
            *dir = pattern;
        }
        missing_ = a_ + "/missing";
        savedSwap_ = g_streamSettings.swapDirectory;
        g_settingSet = false;
        SettingLookupSet(&Lookup);
    }
    void TearDown() override {
        SpillFileClose();
        SpillTableClear();
        SettingLookupSet(nullptr);
        TempDirectoryTextsSet(nullptr, nullptr);
        TempDirectory(0);
        g_streamSettings.swapDirectory = savedSwap_;
        for (const std::string& dir : {a_, b_, c_}) std::filesystem::remove_all(dir);
    }
    void Setting(const char* value) {
        g_settingSet = value != nullptr;
        g_setting = value ? value : "";
    }
    // The directory text TempDirectory keeps for a directory.
    static std::string Qualified(const std::string& dir) {
        char* q = nullptr;
        PathQualifyDrive(dir.c_str(), &q);
        std::string text = q ? q : "";
        MemFree(q);
        return text;
    }
    std::string a_, b_, c_, missing_;
    const char* savedSwap_ = nullptr;
};

TEST_F(TempFilesTest, TheSettingThenTheTwoTextsChooseTheDirectory) {
    struct Case {
        const char* setting;  // null: not set
        std::string temporary, second;
        std::string expected;  // "" : the default parent
    };
    const Case cases[] = {
        {a_.c_str(), b_, c_, a_},
        {"", b_, c_, b_},                   // an empty setting falls back to the temporary text
        {nullptr, b_, c_, b_},
        {nullptr, "", c_, c_},              // with both empty, the second text
        {missing_.c_str(), "", c_, c_},     // a directory that is not there is passed over
        {missing_.c_str(), missing_, "", ""},
        {nullptr, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Setting(c.setting);
        TempDirectoryTextsSet(c.temporary.c_str(), c.second.c_str());
        const std::string expected = Qualified(c.expected.empty() ? TempDirDefaultParent() : c.expected);
        EXPECT_EQ(expected, TempDirectory(0));
        // A non-zero argument answers what is held without reading the setting again.
        Setting(b_.c_str());
        EXPECT_EQ(expected, TempDirectory(1));

        // A file opened now lies in the private directory under it, and so do the swap files.
        PagedFile* file = TempFileOpen("dirtest", nullptr, 1);
        ASSERT_NE(nullptr, file);
        EXPECT_THAT(file->name, StartsWith(expected + kTempDirPrefix));
        EXPECT_THAT(TempStreamName(0), StartsWith(expected + kTempDirPrefix));
        StreamDiscardAndNull(&file);
    }
}

TEST_F(TempFilesTest, NamesAreBasePlusExtensionOfAtMost23AndOpenOnce) {
    Setting(a_.c_str());
    TempDirectory(0);
    struct Case {
        const char* base;
        bool opens;
    };
    const Case cases[] = {
        {"abcdefghijklmnopqrs", true},    // 19 + ".tmp" = 23
        {"abcdefghijklmnopqrst", false},  // 24: refused, never cut into another name
        {"", false},
        {nullptr, false},
        {"../escape", false},
        {"sub/name", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base ? c.base : "(null)");
        PagedFile* file = TempFileOpen(c.base, nullptr, 1);
        EXPECT_EQ(c.opens, file != nullptr);
        if (!file) continue;
        EXPECT_THAT(file->name, testing::EndsWith(std::string("/") + c.base + ".tmp"));
        StreamDiscardAndNull(&file);
    }

    // A second open of one name is refused in both forms; once closed, the name is free again.
    for (const char* mode : {kTempFileDefaultMode, "r+b"}) {
        SCOPED_TRACE(mode);
        PagedFile* first = TempFileOpen("once", mode, 1);
        ASSERT_NE(nullptr, first);
        const char text[] = "kept";
        ASSERT_EQ(1u, StreamWrite(text, sizeof text, 1, first));
        EXPECT_EQ(nullptr, TempFileOpen("once", mode, 1));
        EXPECT_EQ(nullptr, AppTempFileOpenNamed("once"));
        ASSERT_EQ(0, StreamSeek(first, 0, 0));
        char back[sizeof text] = {};
        EXPECT_EQ(1u, StreamRead(back, sizeof back, 1, first)) << "the first holder's contents are whole";
        StreamDiscardAndNull(&first);
        PagedFile* again = TempFileOpen("once", mode, 1);
        EXPECT_NE(nullptr, again);
        StreamDiscardAndNull(&again);
    }
}

TEST_F(TempFilesTest, AnotherModeMakesTheNamedFileOnlyForItsOwner) {
    Setting(a_.c_str());
    TempDirectory(0);
    PagedFile* memory = AppTempFileOpenNamed("memory");
    ASSERT_NE(nullptr, memory);
    EXPECT_NE(0, access(memory->name, F_OK)) << "the default form makes nothing under its name";

    PagedFile* named = TempFileOpen("named", "w+b", 0);
    ASSERT_NE(nullptr, named);
    struct stat st;
    ASSERT_EQ(0, stat(named->name, &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    const std::string path = named->name;
    EXPECT_EQ(0, StreamDiscardAndNull(&named));
    EXPECT_NE(0, access(path.c_str(), F_OK)) << "discarded with its file";
    StreamDiscardAndNull(&memory);
}

// ---- The spill file ---------------------------------------------------------------------------------------

TEST_F(TempFilesTest, TransfersChainAndRepositionOnlyWhenNotThere) {
    ASSERT_NE(nullptr, SpillFileOpen());
    EXPECT_EQ(SpillFile(), SpillFileOpen()) << "one spill file";
    struct Step {
        int write;
        long base, offset;
        std::size_t size;
        long result;
        long repositions;  // how many this transfer added
    };
    const Step steps[] = {
        {1, 100, 0, 8, 8, 1},     // from 0 to 100
        {1, 100, 8, 8, 16, 0},    // already at 108
        {1, 100, 16, 0, 16, 0},   // nothing to move: the offset comes back
        {0, 100, 0, 8, 8, 1},     // back to 100
        {0, 100, 8, 8, 16, 0},    // chained read
        {1, 0, 116, 4, 120, 0},   // the same place by another base
        {0, 20, 80, 8, 88, 1},    // 100 again
        {1, 200, 40, 0, 40, 1},   // an empty transfer still goes to its place
    };
    unsigned char data[16];
    for (int i = 0; i < 16; ++i) data[i] = static_cast<unsigned char>(0xA0 + i);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.base + s.offset);
        unsigned char buffer[16];
        if (s.write) std::memcpy(buffer, data + (s.offset % 16), s.size);
        const long before = SpillFileRepositionCount();
        EXPECT_EQ(s.result, PageFileTransfer(s.write, s.base, s.offset, s.size, buffer));
        EXPECT_EQ(s.repositions, SpillFileRepositionCount() - before);
        if (!s.write && s.size > 0) {
            EXPECT_EQ(0, std::memcmp(buffer, data + (s.offset % 16), s.size));
        }
    }
}

TEST_F(TempFilesTest, TheSpillTableIsWrittenOneRecordPerTransfer) {
    ASSERT_NE(nullptr, SpillFileOpen());
    for (std::uint8_t r = 1; r <= 3; ++r) {
        SpillRecord record{};
        for (int b = 0; b < 8; ++b) record.bytes[b] = static_cast<std::uint8_t>(r * 16 + b);
        EXPECT_EQ(r - 1, SpillRecordAdd(record));
    }
    EXPECT_EQ(3, SpillRecordCount());
    const long before = SpillFileRepositionCount();
    EXPECT_EQ(24, SpillTableWrite(64));
    EXPECT_EQ(1, SpillFileRepositionCount() - before) << "the records follow one another";
    std::uint8_t back[24];
    long at = 0;
    for (int i = 0; i < 3; ++i) at = PageFileTransfer(0, 64, at, 8, back + 8 * i);
    EXPECT_EQ(24, at);
    for (int i = 0; i < 24; ++i) EXPECT_EQ((i / 8 + 1) * 16 + i % 8, back[i]);
    SpillTableClear();
    EXPECT_EQ(0, SpillTableWrite(64));
}

using TempFilesDeathTest = TempFilesTest;

TEST_F(TempFilesDeathTest, AFailedSpillTransferEndsTheProgramNamingTheOperation) {
    ASSERT_NE(nullptr, SpillFileOpen());
    unsigned char buffer[8] = {};
    EXPECT_EXIT(PageFileTransfer(0, 0, 0, 8, buffer), ExitedWithCode(1),
                HasSubstr("Cannot read the spill file at 0"));
    EXPECT_EXIT(PageFileTransfer(1, 1L << 33, 0, 8, buffer), ExitedWithCode(1),
                HasSubstr("Cannot position the spill file for writing"));
    EXPECT_EXIT(PageFileTransfer(0, -8, 0, 8, buffer), ExitedWithCode(1),
                HasSubstr("Cannot position the spill file for reading"));
    SpillFileClose();
    EXPECT_EXIT(PageFileTransfer(1, 0, 8, 8, buffer), ExitedWithCode(1),
                HasSubstr("Cannot position the spill file for writing")) << "no spill file open";
}

// The message file carries the texts the spill-file reports fall back on without it.
TEST(SpillFileTexts, TheMessageFileHoldsTheReports) {
    ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
    const std::pair<int, const char*> texts[] = {
        {kSpillMessageSeekWrite, "Cannot position the spill file for writing at %ld."},
        {kSpillMessageSeekRead, "Cannot position the spill file for reading at %ld."},
        {kSpillMessageWrite, "Cannot write the spill file at %ld."},
        {kSpillMessageRead, "Cannot read the spill file at %ld."},
    };
    for (const auto& [item, text] : texts) EXPECT_STREQ(text, MsgTextOr(kSpillMessageGroup, item, "missing"));
    MsgTableClose(0);
}

// ---- The program's file -----------------------------------------------------------------------------------

TEST(ProgramFilePath, IsTheQualifiedProgramDirectoryAndTheSettingsFileName) {
    char path[kPathMax];
    ProgramFilePath(path, sizeof path);
    char self[kPathMax];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const std::string expected = std::filesystem::path(self).parent_path().string() + "/drafter.ini";
    EXPECT_EQ(expected, path);
    char small[8];
    EXPECT_EQ(small, ProgramFilePath(small, sizeof small));
    EXPECT_EQ(7u, std::strlen(small)) << "cut to fit";
}

// ---- A session's temporary files --------------------------------------------------------------------------

std::int64_t g_value = 0;

TEST_F(TempFilesTest, NothingOfTheSessionLiesOutsideThePrivateDirectory) {
    Setting(a_.c_str());
    TempDirectory(0);
    char cwd[kPathMax];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(b_.c_str()));
    const EditingAppHooks previous = EditingAppHooksGet();
    EditingServicesInstall();
    // A small page budget makes the streams spill into their swap file.
    const std::size_t budget = g_streamSettings.memoryBudget;
    g_streamSettings.memoryBudget = 4 * kStreamPageSize;

    const int region = UndoRegionRegister(&g_value, sizeof g_value);
    UndoLogReset();
    for (int i = 0; i < 20000; ++i) {
        UndoRecordChange(0, &g_value, sizeof g_value, 1, "test");
        ++g_value;
    }
    SelectionSet first{}, second{};
    SelSetCreate(&first);
    SelSetCreate(&second);
    for (ObjectId id = 1; id <= 5000; ++id) {
        SelSetAdd(&first, id, nullptr, nullptr, 0);
        SelSetAdd(&second, id + 7, nullptr, nullptr, 0);
    }
    ASSERT_NE(nullptr, SpillFileOpen());
    std::vector<unsigned char> block(30000, 0x5A);
    EXPECT_EQ(30000, PageFileTransfer(1, 0, 0, block.size(), block.data()));
    PagedFile* named = TempFileOpen("report", "w+b", 1);
    ASSERT_NE(nullptr, named);

    const std::vector<std::string> top = Entries(a_);
    ASSERT_EQ(1u, top.size()) << "one private directory and nothing beside it";
    EXPECT_THAT(top[0], StartsWith(kTempDirPrefix));
    const std::string privateDir = Qualified(a_) + top[0] + "/";
    struct stat st;
    ASSERT_EQ(0, stat(privateDir.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777u);
    for (PagedFile* stream : {UndoLogStream(), first.file, second.file, SpillFile(), named}) {
        ASSERT_NE(nullptr, stream);
        EXPECT_THAT(stream->name, StartsWith(privateDir));
    }
    EXPECT_GT(StreamPagingQuery().swapSlotsUsed, 0) << "pages went to the swap file";
    EXPECT_THAT(TempStreamName(0), StartsWith(privateDir));
    for (const std::string& name : Entries(privateDir))
        EXPECT_TRUE(name.rfind("swap", 0) == 0 || name == "report.tmp") << name;
    EXPECT_TRUE(Entries(b_).empty()) << "nothing in the working directory";
    EXPECT_STRNE(first.file->name, second.file->name) << "every set has a file of its own";

    StreamDiscardAndNull(&named);
    SpillFileClose();
    SelSetFree(&first);
    SelSetFree(&second);
    UndoLogReset();
    UndoRegionUnregister(region);
    StreamSystemClose();
    g_streamSettings.memoryBudget = budget;
    EditingAppHooksInstall(previous);
    ASSERT_EQ(0, chdir(cwd));
}

}  // namespace temp_files_test
}  // namespace drafter
