// The poll set's deadlines: a watch whose deadline passes without input has its handler run (the deadline
// cleared first), a wait with no time limit ends there, input before the deadline runs the handler as
// always, and a deadline a handler takes away or moves is not kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/poll_watch.h"

namespace drafter {
namespace poll_watch_test {

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(0, pipe2(fds, O_NONBLOCK)); }
    ~Pipe() {
        PollWatchRemove(fds[0]);
        close(fds[0]);
        close(fds[1]);
    }
};

struct Calls {
    std::vector<int> fds;
    int later = -1;  // a watch whose deadline the handler takes away
};

void Note(int fd, void* context) {
    static_cast<Calls*>(context)->fds.push_back(fd);
    char byte;
    while (read(fd, &byte, 1) == 1 && byte != '\n') {}
}

void NoteAndDropTheOther(int fd, void* context) {
    Calls* calls = static_cast<Calls*>(context);
    calls->fds.push_back(fd);
    (void)PollWatchSetDeadline(calls->later, 0);
}

TEST(PollWatch, APassedDeadlineRunsTheHandlerAndEndsAWaitWithoutLimit) {
    Pipe p;
    Calls calls;
    ASSERT_EQ(0, PollWatchAdd(p.fds[0], &Note, &calls));
    EXPECT_EQ(-1, PollWatchSetDeadline(p.fds[1], PollWatchClockMs() + 10)) << "not watched";
    const std::int64_t start = PollWatchClockMs();
    ASSERT_EQ(0, PollWatchSetDeadline(p.fds[0], start + 50));
    EXPECT_EQ(0, PollWatchWait(-1, -1));
    const std::int64_t took = PollWatchClockMs() - start;
    EXPECT_GE(took, 45);
    EXPECT_LT(took, 2000);
    EXPECT_EQ(std::vector<int>{p.fds[0]}, calls.fds);
    // Cleared before the handler ran: the next wait runs out its own time without calling it.
    EXPECT_EQ(0, PollWatchWait(-1, 30));
    EXPECT_EQ(1u, calls.fds.size());
    // Input before the deadline: the handler runs for the input, the deadline still stands.
    ASSERT_EQ(0, PollWatchSetDeadline(p.fds[0], PollWatchClockMs() + 5000));
    ASSERT_EQ(2, write(p.fds[1], "x\n", 2));
    EXPECT_EQ(0, PollWatchWait(-1, 1000));
    EXPECT_EQ(2u, calls.fds.size());
    // The caller's own descriptor ready first is still answered 1.
    Pipe own;
    ASSERT_EQ(1, write(own.fds[1], "y", 1));
    EXPECT_EQ(1, PollWatchWait(own.fds[0], -1));
}

TEST(PollWatch, ADeadlineAHandlerTakesAwayIsNotKept) {
    Pipe first, second;
    Calls calls;
    calls.later = second.fds[0];
    ASSERT_EQ(0, PollWatchAdd(first.fds[0], &NoteAndDropTheOther, &calls));
    ASSERT_EQ(0, PollWatchAdd(second.fds[0], &Note, &calls));
    const std::int64_t due = PollWatchClockMs() + 30;
    ASSERT_EQ(0, PollWatchSetDeadline(first.fds[0], due));
    ASSERT_EQ(0, PollWatchSetDeadline(second.fds[0], due));
    EXPECT_EQ(0, PollWatchWait(-1, -1));
    EXPECT_EQ(std::vector<int>{first.fds[0]}, calls.fds);
}

}  // namespace poll_watch_test
}  // namespace drafter
