#include "platform/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace drafter {
namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

void Touch(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fclose(file);
}

// The id of a process that has ended (a child that exited and was reaped).
long EndedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<long>(child);
}

TEST(TempDirStale, OnlyDirectoriesOfEndedProcessesOfThisUserAreRemoved) {
    char pattern[] = "/tmp/temp_dir_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string parent = pattern;
    const std::string ended = std::to_string(EndedProcess());
    const std::string self = std::to_string(static_cast<long>(getpid()));
    struct Entry {
        std::string name;
        char kind;  // d directory (with a file in it), f file, l link to a directory
        bool removed;
    };
    const Entry entries[] = {
        {"drafter-" + ended + "-a1b2c3", 'd', true},
        {"drafter-" + self + "-a1b2c3", 'd', false},    // this process's own
        {"drafter-1-a1b2c3", 'd', false},               // a process that runs
        {"drafter-a1b2c3", 'd', false},                 // no owner in the name
        {"drafter-" + ended + "x-a1b2c3", 'd', false},  // not a number
        {"other-" + ended + "-a1b2c3", 'd', false},
        {"drafter-" + ended + "-file", 'f', false},
        {"drafter-" + ended + "-link", 'l', false},
    };
    for (const Entry& e : entries) {
        const std::string path = parent + "/" + e.name;
        if (e.kind == 'd') {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            Touch(path + "/page0");
        } else if (e.kind == 'f') {
            Touch(path);
        } else {
            ASSERT_EQ(symlink(parent.c_str(), path.c_str()), 0);
        }
    }
    EXPECT_EQ(TempDirRemoveStale(parent.c_str()), 1);
    for (const Entry& e : entries) {
        EXPECT_EQ(!Exists(parent + "/" + e.name), e.removed) << e.name;
        if (e.kind == 'd' && !e.removed) std::remove((parent + "/" + e.name + "/page0").c_str());
        if (e.kind == 'd') rmdir((parent + "/" + e.name).c_str());
        else unlink((parent + "/" + e.name).c_str());
    }
    EXPECT_EQ(rmdir(parent.c_str()), 0) << "nothing else was left";
}

TEST(TempDirStale, PrivateDirectoriesCarryTheirOwnerAndGoOnASignal) {
    char pattern[] = "/tmp/temp_dir_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string parent = pattern;
    // A child makes its private directory and a file in it, then is killed by a fatal signal.
    const pid_t child = fork();
    if (child == 0) {
        TempDirRemoveOnFatalSignals();
        const char* dir = TempDirPrivate(parent.c_str());
        char path[4096];
        if (!dir || TempFileCreate(dir, "page0", path, sizeof path) < 0) _exit(2);
        raise(SIGTERM);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the signal still ends the process";
    EXPECT_EQ(TempDirRemoveStale(parent.c_str()), 0) << "removed by the handler already";
    // The name of a directory of this process starts with the prefix and its id.
    const char* mine = TempDirPrivate(parent.c_str());
    ASSERT_NE(mine, nullptr);
    const std::string expected = parent + "/" + kTempDirPrefix + std::to_string(static_cast<long>(getpid())) + "-";
    EXPECT_EQ(std::string(mine).substr(0, expected.size()), expected);
    const std::string path = mine;
    TempDirRemoveAll();
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(rmdir(parent.c_str()), 0) << "the killed child left nothing";
}

}  // namespace
}  // namespace drafter
