/*
 * Checks how a free file name is searched for, mostly with a callback that records the targets it
 * is offered and gives prepared answers instead of making a file. The names come from a counter
 * stepped with a clock, so the fixture fixes both, and installs the extensions, before each test;
 * the sequence can then be compared name by name. While the callback is asked about a target, a
 * lock file stands beside it. The answer kUniqueNameTaken leads on to the next name, while 0 or a
 * failure such as EACCES ends a call that is not interactive.
 */
#include "foundation/unique_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/fixed_names.h"
#include "foundation/stream.h"

namespace drafter {
namespace unique_file_test {

std::uint32_t FixedClock() {
    return 1234;
}

struct Calls {
    std::vector<std::string> targets;
    // With an empty list each call is answered with 0.
    std::vector<int> results;  // answered in turn; the last one repeats
    std::string dir;
    // Starts true and is only ever cleared, so one missing lock among many calls still shows at
    // the end.
    bool lockSeen = true;
};

int Record(void* user, const char* target) {
    auto* calls = static_cast<Calls*>(user);
    calls->targets.push_back(target);
    // The lock file guards the name while the callback runs.
    std::string lock = target;
    // Swaps the last four characters, so the target's extension must be four long with its dot:
    // zz1.tmp gives the lock name zz1.df9.
    lock.replace(lock.size() - 4, 4, UniqueFileGuardExtension());
    if (access(lock.c_str(), F_OK) != 0) calls->lockSeen = false;
    // The target was added above, so the index of this call is the size less 1. With the results
    // taken and 0, the first call gets taken and each later one gets 0.
    const std::size_t i = calls->targets.size() - 1;
    return calls->results.empty() ? 0
                                  : calls->results[i < calls->results.size() ? i : calls->results.size() - 1];
}

int NeverRetry(int, const char*) {
    return 0;
}

class UniqueFileTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/unique_file_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Clock, counter and extensions are settings of the whole process. The clock in use before
        // is kept so that TearDown can put it back.
        previousClock_ = UniqueClockSet(FixedClock);
        UniqueNameCounterSet(1);
        UniqueFileExtensionsInstall(kUniqueNameGuardExtension, kUniqueNameFileExtension);
    }
    void TearDown() override {
        UniqueClockSet(previousClock_);
        // Entries returns a finished list, so the directory is not being read while its files are
        // removed. rmdir needs it empty.
        for (const std::string& name : Entries()) unlink((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    // Drops the directory and the one slash after it, so a doubled slash in a target would show up
    // in the name.
    std::string Base(const std::string& target) const { return target.substr(dir_.size() + 1); }

    std::string dir_;
    UniqueClockFn previousClock_ = nullptr;
};

TEST_F(UniqueFileTest, NothingIsMadeBeforeTheExtensionsAreInstalled) {
    // Takes back what SetUp installed; the next test's SetUp installs it again.
    UniqueFileExtensionsInstall(nullptr, nullptr);
    Calls calls;
    EXPECT_EQ(UniqueFileCreate(Record, &calls, dir_.c_str(), "report", 0), EINVAL);
    EXPECT_TRUE(calls.targets.empty());
    EXPECT_TRUE(Entries().empty());
}

TEST_F(UniqueFileTest, FreeSuggestedNameIsTakenFirst) {
    Calls calls;
    EXPECT_EQ(UniqueFileCreate(Record, &calls, dir_.c_str(), "report", 0), 0);
    ASSERT_EQ(calls.targets.size(), 1u);
    EXPECT_EQ(calls.targets[0], dir_ + "/report.tmp");
    EXPECT_TRUE(calls.lockSeen);
    EXPECT_TRUE(Entries().empty());  // the lock file is gone
}

TEST_F(UniqueFileTest, NameSequenceFromFixedSeedAndClock) {
    Calls calls;
    // The single answer repeats, so no name is accepted and the search runs through all its
    // attempts.
    calls.results = {kUniqueNameTaken};
    EXPECT_EQ(UniqueFileCreate(Record, &calls, (dir_ + "/").c_str(), "ab", 0), kUniqueNameTaken);
    ASSERT_EQ(calls.targets.size(), static_cast<std::size_t>(kUniqueAttempts));
    // 1 -> 3 (feedback bit), -> 7 + 1234 on attempt 1, -> 2483 (feedback bit).
    EXPECT_EQ(Base(calls.targets[0]), "ab1.tmp");
    EXPECT_EQ(Base(calls.targets[1]), "ab3.tmp");
    EXPECT_EQ(Base(calls.targets[2]), "ab4D9.tmp");
    EXPECT_EQ(Base(calls.targets[3]), "ab9B3.tmp");
    EXPECT_TRUE(calls.lockSeen);
    EXPECT_TRUE(Entries().empty());
    // The counter is never reset: the next call goes on from where this one stopped.
    const std::uint32_t after = UniqueNameCounter();
    Calls more;
    EXPECT_EQ(UniqueFileCreate(Record, &more, dir_.c_str(), "ab", 0), 0);
    char expected[16];
    // Prefix and number share eight characters, so "ab" leaves six hexadecimal digits, which is
    // what the mask keeps.
    std::snprintf(expected, sizeof expected, "ab%X.tmp", after & 0xFFFFFFu);
    EXPECT_EQ(Base(more.targets[0]), expected);
}

TEST_F(UniqueFileTest, PrefixLengthsLimitTheNumber) {
    struct Case {
        const char* suggestion;
        const char* first;   // attempt 0
        const char* second;  // attempt 1, from the counter 0xFFFFFFFF
    };
    // The shorter the prefix, the more digits remain: eight for "", seven for "a", five for "abc".
    // For "abcdef" the counter is stepped after the whole name was tried; 0xFFFFFFFF doubles to
    // 0xFFFFFFFE, the top bit is lost, and the low five digits are FFFFE.
    const Case cases[] = {
        {"", "FFFFFFFF", "FFFFFFFF"},    {"a", "aFFFFFFF", "aFFFFFFF"},    {"ab", "abFFFFFF", "abFFFFFF"},
        {"abc", "abcFFFFF", "abcFFFFF"}, {"abcdef", "abcdef", "abcFFFFE"},  // tried whole first; then
                                                                            // 0xFFFFFFFF stepped once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suggestion);
        // A clock of 0 adds nothing, so the second name depends on the counter alone.
        UniqueClockSet([]() -> std::uint32_t { return 0; });
        UniqueNameCounterSet(0xFFFFFFFF);
        Calls calls;
        calls.results = {kUniqueNameTaken, 0};
        EXPECT_EQ(UniqueFileCreate(Record, &calls, dir_.c_str(), c.suggestion, 0), 0);
        ASSERT_EQ(calls.targets.size(), 2u);
        EXPECT_EQ(Base(calls.targets[0]), std::string(c.first) + ".tmp");
        // Attempt 0 took the suggestion whole only when it goes on past the prefix.
        if (std::strlen(c.suggestion) <= 3) continue;
        EXPECT_EQ(Base(calls.targets[1]), std::string(c.second) + ".tmp");
    }
}

TEST_F(UniqueFileTest, TakenTargetsAndHeldLocksAreSkipped) {
    // Closing also checks the open, because close fails on the -1 that a failed open returns.
    ASSERT_EQ(close(open((dir_ + "/report.tmp").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    ASSERT_EQ(close(open((dir_ + "/zz1.df9").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    Calls calls;
    EXPECT_EQ(UniqueFileCreate(Record, &calls, dir_.c_str(), "report", 0), 0);
    ASSERT_EQ(calls.targets.size(), 1u);  // report.tmp exists: the callback is not asked
    // The suggestion is cut to its first three characters, and the counter has moved from 1 to 3
    // on the way.
    EXPECT_EQ(Base(calls.targets[0]), "rep3.tmp");
    // Another session's lock on a name counts as taken, too.
    UniqueNameCounterSet(1);
    Calls other;
    EXPECT_EQ(UniqueFileCreate(Record, &other, dir_.c_str(), "zz", 0), 0);
    ASSERT_EQ(other.targets.size(), 1u);
    EXPECT_EQ(Base(other.targets[0]), "zz3.tmp");
    // The lock that was already there must survive: a call removes only the lock it made itself.
    EXPECT_EQ(Entries().size(), 2u);  // only the two files made here
}

TEST_F(UniqueFileTest, CallbackFailureEndsAtOnce) {
    Calls calls;
    calls.results = {EACCES};
    EXPECT_EQ(UniqueFileCreate(Record, &calls, dir_.c_str(), "x", 0), EACCES);
    EXPECT_EQ(calls.targets.size(), 1u);
    EXPECT_TRUE(Entries().empty());
    // A directory that does not exist: the lock cannot be made.
    EXPECT_EQ(UniqueFileCreate(Record, &calls, (dir_ + "/absent").c_str(), "x", 0), ENOENT);
}

TEST_F(UniqueFileTest, StreamCallbackOpensTheFile) {
    PagedFile* stream = nullptr;
    ASSERT_EQ(UniqueFileCreateStream(&stream, dir_.c_str(), "plot", "w+b", 0), 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(StreamWrite("abc", 1, 3, stream), 3u);
    // The stream is closed before the size is read, so that the three bytes have reached the file.
    EXPECT_EQ(StreamClose(stream), 0);
    struct stat info = {};
    ASSERT_EQ(stat((dir_ + "/plot.tmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 3);
}

TEST_F(UniqueFileTest, FileDeleteForceReportsErrno) {
    const std::string name = dir_ + "/ro.tmp";
    // The file is made read-only, and the delete has to succeed all the same. The second delete
    // then reports the missing name instead of passing over it.
    ASSERT_EQ(close(open(name.c_str(), O_CREAT | O_WRONLY, 0400)), 0);
    EXPECT_EQ(FileDeleteForce(name.c_str()), 0);
    EXPECT_EQ(FileDeleteForce(name.c_str()), ENOENT);
}

TEST(UniqueNameCounterTest, FeedbackBit) {
    struct Case {
        std::uint32_t counter;
        std::uint32_t clock;
        std::uint32_t expected;
    };
    // The bits named are those after the doubling, so 1 << 23 is tested as bit 24. In the last row
    // the only set bit is shifted out, which leaves 0; equal bits add 1 and the clock adds 5,
    // giving 6.
    const Case cases[] = {
        {0, 0, 1},                // all three bits 0: equal, +1
        {1u << 23, 0, 1u << 24},  // bit 24 set, bit 17 clear
        {(1u << 23) | (1u << 16), 0, (1u << 24) + (1u << 17) + 1},
        {1u << 13, 0, 1u << 14},  // bit 14 set, bit 17 clear
        {0x80000000u, 5, 1 + 5},  // the top bit leaves; the clock is added
    };
    for (const Case& c : cases) EXPECT_EQ(UniqueNameCounterStep(c.counter, c.clock), c.expected) << c.counter;
}

using UniqueFileDeathTest = UniqueFileTest;

TEST_F(UniqueFileDeathTest, InteractiveGiveUpEndsTheProgram) {
    // EXPECT_EXIT runs its statement in a child process, so the retry routine set in this block
    // does not reach the next one or later tests. The last argument of 1 makes the call
    // interactive: a refused retry ends the program with code 1 instead of returning ENOSPC.
    EXPECT_EXIT(
        {
            UniqueRetryAskSet(NeverRetry);
            Calls calls;
            calls.results = {ENOSPC};
            UniqueFileCreate(Record, &calls, dir_.c_str(), "x", 1);
        },
        testing::ExitedWithCode(1), "no room left");
    // Here all attempts are used up. Without the interactive argument the same answers make the
    // call return kUniqueNameTaken.
    EXPECT_EXIT(
        {
            Calls calls;
            calls.results = {kUniqueNameTaken};
            UniqueFileCreate(Record, &calls, dir_.c_str(), "x", 1);
        },
        testing::ExitedWithCode(1), "cannot be made");
}

}  // namespace unique_file_test
}  // namespace drafter
