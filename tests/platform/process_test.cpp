// Tests of the child-process runner: an argument vector, never a shell line.
#include "platform/process.h"

#include <gtest/gtest.h>

namespace drafter {
namespace process_test {

TEST(ProcessRunWait, RunsAVectorAndAnswersItsExitCodeOrHowItEnded) {
    const char* exits[] = {"sh", "-c", "exit 4", nullptr};
    EXPECT_EQ(4, ProcessRunWait(exits));
    // A word with shell syntax is only a word: the program of that name does not exist.
    const char* odd[] = {"true; exit 9", nullptr};
    EXPECT_EQ(kProcessSpawnFailed, ProcessRunWait(odd));
    const char* missing[] = {"/nonexistent/program", "x", nullptr};
    EXPECT_EQ(kProcessSpawnFailed, ProcessRunWait(missing));
    const char* killed[] = {"sh", "-c", "kill -9 $$", nullptr};
    EXPECT_EQ(kProcessKilled, ProcessRunWait(killed));
    const char* none[] = {nullptr};
    EXPECT_EQ(kProcessSpawnFailed, ProcessRunWait(none));
    EXPECT_EQ(kProcessSpawnFailed, ProcessRunWait(nullptr));
}

}  // namespace process_test
}  // namespace drafter
