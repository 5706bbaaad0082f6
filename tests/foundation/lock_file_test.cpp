#include "foundation/lock_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/core/fixed_names.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

std::map<std::string, std::string> g_settings;
std::vector<int> g_delays;
std::vector<std::string> g_messages;
long long g_slept = 0;

const char* TestSetting(const char* name) {
    auto it = g_settings.find(name);
    return it == g_settings.end() ? nullptr : it->second.c_str();
}
std::int64_t FixedClock() { return 1700000000123LL; }
void RecordSleep(int ms) { g_slept += ms; }
void RecordDelay(int ms) { g_delays.push_back(ms); }
void RecordMessage(const char* text, int) { g_messages.emplace_back(text); }

std::string ReadWhole(const std::string& path) {
    std::string out;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0) out.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return out;
}

void WriteWhole(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Used holder records of a main lock file.
int HolderRecords(const std::string& main) {
    const std::string bytes = ReadWhole(main);
    int used = 0;
    for (std::size_t at = kLockHeaderSize; at + kLockHolderSize <= bytes.size(); at += kLockHolderSize) {
        if (bytes[at] != 0) ++used;
    }
    return used;
}

class LockTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lock_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        LockExtensionsInstall(kLockExtensionTable, kLockExtensionTableCount);
        data_ = dir_ + "/plan.dfd";
        main_ = dir_ + "/plan.df1";
        semaphore_ = dir_ + "/plan.df2";
        WriteWhole(data_, "drawing");
        g_settings.clear();
        g_delays.clear();
        g_messages.clear();
        g_slept = 0;
        SettingLookupSet(TestSetting);
        previousSeam_ = LockSeamSet(LockSeam{FixedClock, RecordSleep, nullptr, RecordDelay});
        previousHook_ = LockMessageHookSet(RecordMessage);
    }
    void TearDown() override {
        // The semaphore file never outlives a call.
        EXPECT_FALSE(Exists(semaphore_));
        LockSeamSet(previousSeam_);
        LockMessageHookSet(previousHook_);
        SettingLookupSet(nullptr);
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) unlink((dir_ + "/" + e->d_name).c_str());
            }
            closedir(d);
        }
        rmdir(dir_.c_str());
    }
    LockRecord Query() {
        LockRecord record{};
        EXPECT_EQ(LockFileQuery(data_.c_str(), &record, nullptr, nullptr), 0);
        return record;
    }

    std::string dir_, data_, main_, semaphore_;
    LockSeam previousSeam_{};
    LockMessageHook previousHook_ = nullptr;
};

TEST(LockNames, ExtensionTable) {
    LockExtensionsInstall(kLockExtensionTable, kLockExtensionTableCount);
    struct Case {
        const char* name;
        int mask;
        int result;
        const char* main;
        const char* semaphore;
        const char* nameAfter;
    };
    const Case cases[] = {
        {"/work/plan.dfd", 0x100, 0x100, "/work/plan.df1", "/work/plan.df2", "/work/plan.dfd"},
        // Directory and name keep their case; the new extension follows the old one's.
        {"/Work/Plan.DFD", 0x100, 0x100, "/Work/Plan.DF1", "/Work/Plan.DF2", "/Work/Plan.DFD"},
        {"my.dir/a.b.dfb", 0x100, 0x102, "my.dir/a.b.df5", "my.dir/a.b.df6", "my.dir/a.b.dfb"},
        {"x.df7", 0x200, 0x203, "x.df7", "x.df8", "x.df7"},
        {"x.df1", 0x200, 0x200, "x.df1", "x.df2", "x.df1"},
        {"x.df1", 0x100, -3, "", "", "x.df1"},  // column not allowed
        {"x.df2", 0x700, 0x400, "x.df1", "x.df2", "x.dfd"},  // 0x700 turns the name into the data file's
        {"X.DF2", 0x700, 0x400, "X.DF1", "X.DF2", "X.DFD"},  // a digit takes the case of the letter before it
        {"a.txt", 0x700, -3, "", "", "a.txt"},
        {"noextension", 0x100, -3, "", "", "noextension"},
        {"dir.dfd/file", 0x100, -3, "", "", "dir.dfd/file"},  // a point in the directory is no extension
        {"trailing.", 0x100, -3, "", "", "trailing."},
        {"com1:", 0x100, -3, "", "", "com1:"},  // a port
    };
    for (const Case& c : cases) {
        char name[kPathMax], main[kPathMax] = "", semaphore[kPathMax] = "";
        std::strcpy(name, c.name);
        EXPECT_EQ(LockFileNames(name, main, semaphore, c.mask), c.result) << c.name;
        EXPECT_STREQ(main, c.main) << c.name;
        EXPECT_STREQ(semaphore, c.semaphore) << c.name;
        EXPECT_STREQ(name, c.nameAfter) << c.name;
    }
}

TEST(LockNames, NothingIsLockableBeforeTheTableIsInstalled) {
    char name[kPathMax] = "plan.dfd", main[kPathMax] = "", semaphore[kPathMax] = "";
    LockExtensionsInstall(nullptr, 0);
    EXPECT_EQ(LockFileNames(name, main, semaphore, 0x100), -3);
    LockExtensionsInstall(kLockExtensionTable, kLockExtensionTableCount);
    EXPECT_EQ(LockFileNames(name, main, semaphore, 0x100), 0x100);
    EXPECT_STREQ(main, "plan.df1");
}

TEST(LockCheckTable, KindsAgainstRecords) {
    LockRecord shared1{};  // two kind-1 holders
    shared1.format = kLockFormatCurrent;
    shared1.kindFlags = kLockKind1;
    shared1.kind1Count = 2;
    shared1.holderCount = 2;
    LockRecord shared2 = shared1;
    shared2.kindFlags = kLockKind2;
    shared2.kind1Count = 0;
    shared2.kind2Count = 2;
    LockRecord excl4{};
    excl4.format = kLockFormatCurrent;
    excl4.kindFlags = kLockKind4;
    excl4.holderCount = -1;
    LockRecord full = shared1;
    full.kind1Count = 127;
    LockRecord empty{};
    empty.format = kLockFormatCurrent;
    LockRecord old{};  // old format: one holder of unknown kind
    old.format = kLockFormatOld;
    old.kindFlags = kLockKind2;
    old.kind2Count = 1;
    old.holderCount = 1;

    PagedFile holder4{};
    holder4.flags = kLockStreamFlags4;
    struct Case {
        const char* what;
        int kind;
        const LockRecord* record;
        int mode;
        const PagedFile* stream;
        int result;
    };
    const Case cases[] = {
        {"kind 1 joins kind 1", 1, &shared1, kLockAcquire, nullptr, 0},
        {"kind 2 joins kind 1", 2, &shared1, kLockAcquire, nullptr, 0},
        {"kind 4 beside kind-1 readers", 4, &shared1, kLockAcquire, nullptr, 0},
        {"kind 4 beside kind-2 readers", 4, &shared2, kLockAcquire, nullptr, -1},
        {"kind 8 beside readers", 8, &shared1, kLockAcquire, nullptr, -5},
        {"kind 2 under kind 4", 2, &excl4, kLockAcquire, nullptr, -5},
        {"kind 1 under kind 4", 1, &excl4, kLockAcquire, nullptr, 0},
        {"kind 4 held by another", 4, &excl4, kLockAcquire, nullptr, -2},
        {"kind 8 held by another", 8, &excl4, kLockAcquire, nullptr, -2},
        {"kind 4 asked again by its holder", 4, &excl4, kLockAcquire, &holder4, 0},
        {"128th holder", 1, &full, kLockAcquire, nullptr, -3},
        {"release kind 1", 1, &shared1, kLockRelease, nullptr, 0},
        {"release kind 2 not held", 2, &shared1, kLockRelease, nullptr, -4},
        {"release kind 8 not held", 8, &excl4, kLockRelease, nullptr, -4},
        {"release kind 4", 4, &excl4, 0, nullptr, 0},
        {"release on an empty record", 1, &empty, kLockRelease, nullptr, -4},
        {"old format: a positive count releases kind 1", 1, &old, kLockRelease, nullptr, 0},
        {"old format holders allow no writer", 4, &old, kLockAcquire, nullptr, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(LockCheck(c.kind, c.record, c.mode, c.stream), c.result) << c.what;
}

TEST(LockWaitDelays, GeneratorRangesAndSlices) {
    std::vector<int> delays;
    const LockSeam previous = LockSeamSet(LockSeam{FixedClock, RecordSleep, nullptr, RecordDelay});
    for (int i = 0; i < 500; ++i) {
        const int interactive = LockNextDelay(kLockAcquire);
        EXPECT_GE(interactive, 5000);
        EXPECT_LE(interactive, 7500);
        const int quick = LockNextDelay(kLockRelease);
        EXPECT_GE(quick, 250);
        EXPECT_LE(quick, 375);
        delays.push_back(interactive);
    }
    // Not one fixed value: the generator moves.
    EXPECT_NE(delays[0], delays[1]);
    g_slept = 0;
    EXPECT_EQ(LockWait(6001, kLockAcquire), -1);
    EXPECT_EQ(g_slept, 6001);  // the slices add up to the delay
    LockSeamSet(previous);
}

TEST(LockWaitDelays, BreakGivesUpUnlessQuiet) {
    const LockSeam previous =
        LockSeamSet(LockSeam{FixedClock, RecordSleep, [] { return 1; }, nullptr});
    EXPECT_EQ(LockWait(1000, kLockAcquire), -2);
    EXPECT_EQ(LockWait(1000, kLockAcquire | kLockQuiet), -1);
    LockSeamSet(previous);
}

TEST_F(LockTest, TwoStreamsShareKindOneAndLastReleaseDeletesLockFile) {
    PagedFile* a = StreamOpen(data_.c_str(), "rbl");
    PagedFile* b = StreamOpen(data_.c_str(), "rbl");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->flags & (kStreamLocked | kStreamLockKindMask), kLockStreamFlags1);
    LockRecord record = Query();
    EXPECT_EQ(record.holderCount, 2);
    EXPECT_EQ(record.kind1Count, 2);
    EXPECT_EQ(record.kindFlags, kLockKind1);
    EXPECT_EQ(record.format, kLockFormatCurrent);
    EXPECT_EQ(HolderRecords(main_), 2);
    char user[kLockUserNameMax + 1];
    EXPECT_STREQ(record.ownerName, "several users");

    EXPECT_EQ(StreamClose(a), 0);
    record = Query();
    EXPECT_EQ(record.holderCount, 1);
    EXPECT_EQ(HolderRecords(main_), 1);
    EXPECT_STREQ(record.ownerName, LockUserName(user));  // one holder names the owner
    EXPECT_EQ(StreamClose(b), 0);
    EXPECT_FALSE(Exists(main_));
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(LockTest, TwoProcessesShareKindOne) {
    PagedFile* mine = StreamOpen(data_.c_str(), "rbl");
    ASSERT_NE(mine, nullptr);
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child takes its own kind-1 lock, reports, waits for the word, releases and leaves without
        // running the parent's clean-ups.
        PagedFile* theirs = StreamOpen(data_.c_str(), "rbl");
        char c = theirs ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        const int closed = theirs ? StreamClose(theirs) : -1;
        _exit(closed == 0 ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    LockRecord record = Query();
    EXPECT_EQ(record.holderCount, 2);
    EXPECT_EQ(record.kind1Count, 2);
    EXPECT_EQ(HolderRecords(main_), 2);
    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    record = Query();
    EXPECT_EQ(record.holderCount, 1);
    EXPECT_EQ(HolderRecords(main_), 1);
    EXPECT_EQ(StreamClose(mine), 0);
    EXPECT_FALSE(Exists(main_));
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST_F(LockTest, OpenRefusedByALockShowsOnlyTheLockMessage) {
    PagedFile* writer = StreamOpen(data_.c_str(), "r+bl");
    ASSERT_NE(writer, nullptr);
    g_messages.clear();
    PagedFile* stream = nullptr;
    char result[kPathMax];
    {
        ConsoleCapture console;
        EXPECT_EQ(PathResolve(0, dir_.c_str(), "plan.dfd", nullptr, "rb", &stream, result), kPathOpenFailed);
        EXPECT_EQ(console.Text(), "");  // the path rules add no "cannot open" of their own
    }
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(StreamClose(writer), 0);
}

TEST_F(LockTest, KindFourHolderMayAskAgainOthersAreRefused) {
    PagedFile* writer = StreamOpen(data_.c_str(), "r+bl");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->flags & (kStreamLocked | kStreamLockKindMask), kLockStreamFlags4);
    EXPECT_EQ(StreamLock(writer, kLockAcquire | kLockWriting | kLockLetterL), 0);
    LockRecord record = Query();
    EXPECT_EQ(record.holderCount, -1);
    EXPECT_EQ(record.kindFlags, kLockKind4);

    PagedFile* other = StreamOpen(data_.c_str(), "r+bn");  // no lock taken at open
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(StreamLock(other, kLockAcquire | kLockWriting | kLockLetterL), -2);
    ASSERT_EQ(g_messages.size(), 1u);
    char user[kLockUserNameMax + 1];
    EXPECT_NE(g_messages[0].find("plan.dfd"), std::string::npos) << g_messages[0];
    EXPECT_NE(g_messages[0].find(LockUserName(user)), std::string::npos) << g_messages[0];
    EXPECT_EQ(StreamLock(other, kLockAcquire | kLockWriting), -2);  // kind 8 likewise
    EXPECT_EQ(StreamOpen(data_.c_str(), "rb"), nullptr);             // a kind-2 reader conflicts
    EXPECT_NE(g_messages.back().find("does not allow"), std::string::npos) << g_messages.back();
    // A kind-1 reader may read beside the kind-4 writer.
    PagedFile* reader = StreamOpen(data_.c_str(), "rbl");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(StreamClose(reader), 0);
    EXPECT_EQ(StreamClose(other), 0);
    EXPECT_EQ(StreamClose(writer), 0);
    EXPECT_FALSE(Exists(main_));
}

TEST_F(LockTest, InteractiveTriesGiveUpAtTwelfthWithWaitsInRange) {
    PagedFile* writer = StreamOpen(data_.c_str(), "r+b");  // kind 8
    ASSERT_NE(writer, nullptr);
    PagedFile* other = StreamOpen(data_.c_str(), "rbn");
    ASSERT_NE(other, nullptr);

    // Without a waiting setting the first refusal gives up at once.
    EXPECT_EQ(StreamLock(other, kLockAcquire | kLockLetterL), -2);
    EXPECT_TRUE(g_delays.empty());
    EXPECT_EQ(g_messages.size(), 1u);

    g_settings["LockWait"] = "1";
    g_messages.clear();
    EXPECT_EQ(StreamLock(other, kLockAcquire | kLockLetterL), -2);
    // Twelve tries, a wait between each two of them, each 5000 to 7500 ms; the sleeps cover the waits.
    EXPECT_EQ(g_messages.size(), 12u);
    ASSERT_EQ(g_delays.size(), 11u);
    long long total = 0;
    for (int delay : g_delays) {
        EXPECT_GE(delay, 5000);
        EXPECT_LE(delay, 7500);
        total += delay;
    }
    EXPECT_EQ(g_slept, total);
    EXPECT_EQ(other->flags & kStreamLocked, 0u);
    EXPECT_EQ(StreamClose(other), 0);
    EXPECT_EQ(StreamClose(writer), 0);
    EXPECT_FALSE(Exists(main_));
}

TEST_F(LockTest, WaitsAfterTheHolderLeaves) {
    // Another session holds the semaphore for a moment: the release pacing tries again quietly.
    PagedFile* reader = StreamOpen(data_.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    WriteWhole(semaphore_, "");
    static std::string s_semaphore;
    s_semaphore = semaphore_;
    const LockSeam previous = LockSeamSet(
        LockSeam{FixedClock, [](int ms) { g_slept += ms; unlink(s_semaphore.c_str()); }, nullptr, RecordDelay});
    EXPECT_EQ(StreamClose(reader), 0);
    LockSeamSet(previous);
    ASSERT_EQ(g_delays.size(), 1u);
    EXPECT_GE(g_delays[0], 250);
    EXPECT_LE(g_delays[0], 375);
    EXPECT_FALSE(Exists(main_));
}

TEST_F(LockTest, OldFormatIsReadAndWidenedOnNextChange) {
    std::string header(kLockOldHeaderSize, '\0');
    std::memcpy(&header[0], kLockSignature, kLockSignatureLength);
    const char text[] = "1 2020 1 2 3 4 5 6 77 olduser";
    std::memcpy(&header[kLockSignatureLength + 1], text, sizeof(text) - 1);
    WriteWhole(main_, header);
    LockRecord record = Query();
    EXPECT_EQ(record.format, kLockFormatOld);
    EXPECT_EQ(record.holderCount, 1);
    EXPECT_STREQ(record.ownerName, "olduser");
    EXPECT_EQ(record.dateTime.field[0], 2020);

    PagedFile* reader = StreamOpen(data_.c_str(), "rb");  // kind 2 joins
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReadWhole(main_).size(), static_cast<std::size_t>(kLockHeaderSize + kLockHolderSize));
    record = Query();
    EXPECT_EQ(record.format, kLockFormatCurrent);
    EXPECT_EQ(record.holderCount, 2);
    EXPECT_EQ(record.kind2Count, 2);
    EXPECT_EQ(StreamClose(reader), 0);
    EXPECT_EQ(Query().holderCount, 1);  // the old holder stays

    // An old exclusive holder refuses everyone.
    header[kLockSignatureLength + 1] = '-';
    WriteWhole(main_, header);
    EXPECT_EQ(StreamOpen(data_.c_str(), "rbl"), nullptr);
}

TEST_F(LockTest, QueryAndNotApplicableCases) {
    LockRecord record{};
    char main[kPathMax], semaphore[kPathMax];
    EXPECT_EQ(LockFileQuery(data_.c_str(), &record, main, semaphore), -3);  // no lock file yet
    EXPECT_EQ(main_, main);
    EXPECT_EQ(semaphore_, semaphore);
    EXPECT_EQ(LockFileQuery((dir_ + "/absent.dfd").c_str(), &record, nullptr, nullptr), -1);
    EXPECT_EQ(LockFileQuery((dir_ + "/notes.txt").c_str(), &record, nullptr, nullptr), -3);

    // Files of other kinds are not locked; a stream without a lock has nothing to release.
    const std::string text = dir_ + "/notes.txt";
    WriteWhole(text, "x");
    PagedFile* plain = StreamOpen(text.c_str(), "rb");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->flags & kStreamLocked, 0u);
    EXPECT_EQ(StreamLock(plain, kLockAcquire), -3);
    EXPECT_EQ(StreamClose(plain), 0);
    PagedFile* unlocked = StreamOpen(data_.c_str(), "rbn");
    ASSERT_NE(unlocked, nullptr);
    EXPECT_EQ(StreamLock(unlocked, kLockRelease), -3);
    EXPECT_EQ(StreamClose(unlocked), 0);
    EXPECT_FALSE(Exists(main_));
}

TEST_F(LockTest, LockingSwitchedOff) {
    g_settings["FileLocking"] = "off";
    PagedFile* free = StreamOpen(data_.c_str(), "r+b");
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->flags & kStreamLocked, 0u);
    EXPECT_FALSE(Exists(main_));
    EXPECT_EQ(StreamClose(free), 0);

    // A lock file left by another session still keeps the file from being opened.
    g_settings.clear();
    PagedFile* holder = StreamOpen(data_.c_str(), "rbl");
    ASSERT_NE(holder, nullptr);
    g_settings["FileLocking"] = "0";
    EXPECT_EQ(StreamOpen(data_.c_str(), "rb"), nullptr);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("switched off"), std::string::npos) << g_messages[0];
    g_settings.clear();
    EXPECT_EQ(StreamClose(holder), 0);
}

TEST_F(LockTest, DamagedLockFileIsReportedAndKept) {
    WriteWhole(main_, std::string(200, 'x'));
    EXPECT_EQ(StreamOpen(data_.c_str(), "rbl"), nullptr);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("damaged"), std::string::npos) << g_messages[0];
    EXPECT_EQ(ReadWhole(main_), std::string(200, 'x'));
}

TEST_F(LockTest, RefusalsAreLogged) {
    const std::string log = dir_ + "/locks.txt";
    g_settings["LockLog"] = log;
    PagedFile* writer = StreamOpen(data_.c_str(), "r+b");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(StreamOpen(data_.c_str(), "rbl"), nullptr);
    EXPECT_EQ(StreamOpen(data_.c_str(), "rbl"), nullptr);
    const std::string lines = ReadWhole(log);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    EXPECT_NE(lines.find("plan.dfd"), std::string::npos) << lines;
    EXPECT_EQ(StreamClose(writer), 0);
}

TEST_F(LockTest, ReleaseLocksOfAllStreams) {
    PagedFile* a = StreamOpen(data_.c_str(), "rbl");
    PagedFile* b = StreamOpen(data_.c_str(), "rb");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    StreamReleaseLocks();
    EXPECT_EQ(a->flags & kStreamLocked, 0u);
    EXPECT_EQ(b->flags & kStreamLocked, 0u);
    EXPECT_FALSE(Exists(main_));
    EXPECT_EQ(StreamClose(a), 0);
    EXPECT_EQ(StreamClose(b), 0);
}

}  // namespace
}  // namespace drafter
