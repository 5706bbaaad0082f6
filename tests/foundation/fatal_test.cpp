/*
 * Checks how a fatal error ends the process and how status codes become text. Fatal calls sit
 * inside EXPECT_EXIT, so they end a child process while the parent compares exit code and standard
 * error. Reporters and clean-ups set in such a statement live in that child and need no undoing.
 * The registry, console log and status text tests run in the test process itself, so they take
 * back what they register there.
 */
#include "foundation/fatal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "foundation/console.h"
#include "foundation/status.h"

namespace drafter {
namespace {

using testing::ExitedWithCode;

class FatalTest : public testing::Test {
protected:
    // The threadsafe style starts the test program anew for each death check and runs the test
    // from its beginning, so statements before an EXPECT_EXIT run again in the child.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Reporters and clean-ups used inside the dying child; they print what they see on standard error.
void PrintingReporter(const char* header, const char* message) {
    std::fprintf(stderr, "reporter saw [%s] %zu characters\n", header, std::strlen(message));
}
void PrintingCleanup(void* user_data) {
    std::fprintf(stderr, "cleanup %s\n", static_cast<const char*>(user_data));
}
void RefatalCleanup(void*) {
    FatalErrorExit("second fatal error");
}

TEST_F(FatalTest, ExitHeaderFollowsTheMarker) {
    EXPECT_EXIT(FatalErrorExit("cannot open %s (%d)", "page file", 3), ExitedWithCode(1),
                "^Fatal error: cannot open page file \\(3\\)\n$");
    // A leading '!' is taken off the message and turns the header into "Internal error".
    EXPECT_EXIT(FatalErrorExit("!table damaged"), ExitedWithCode(1), "^Internal error: table damaged\n$");
    EXPECT_EXIT(FatalErrorExit(nullptr), ExitedWithCode(1), "^Fatal error: \n$");
}

TEST_F(FatalTest, ReporterAndCleanupsRunLastRegisteredFirst) {
    // Clean-ups run in reverse order of registration, so with "second" removed the child prints
    // third, then first. The count is 4 because the '!' before "boom" is gone before the reporter
    // is called.
    EXPECT_EXIT(
        {
            FatalReporterSet(PrintingReporter);
            FatalCleanupAdd(PrintingCleanup, const_cast<char*>("first"));
            FatalCleanupAdd(PrintingCleanup, const_cast<char*>("second"));
            FatalCleanupAdd(PrintingCleanup, const_cast<char*>("third"));
            FatalCleanupRemove(PrintingCleanup, const_cast<char*>("second"));
            FatalErrorExit("!boom");
        },
        ExitedWithCode(1),
        "^reporter saw \\[Internal error\\] 4 characters\ncleanup third\ncleanup first\n$");
}

TEST_F(FatalTest, SecondFatalErrorDuringTheExitEndsAtOnce) {
    // RefatalCleanup was added last and so runs first. Its own fatal error prints nothing and ends
    // the child with code 1, so the clean-up named "never" is not reached.
    EXPECT_EXIT(
        {
            FatalCleanupAdd(PrintingCleanup, const_cast<char*>("never"));
            FatalCleanupAdd(RefatalCleanup, nullptr);
            FatalErrorExit("first");
        },
        ExitedWithCode(1), "^Fatal error: first\n$");
}

TEST_F(FatalTest, CleanupRegistryRefusesWhatItCannotHold) {
    EXPECT_EQ(FatalCleanupAdd(nullptr, nullptr), -1);
    EXPECT_EQ(FatalCleanupRemove(PrintingCleanup, nullptr), -1);
    // The same pair may be registered again and takes a place each time, so this fills the
    // registry until it answers -1.
    int added = 0;
    while (FatalCleanupAdd(PrintingCleanup, &added) == 0) ++added;
    EXPECT_GT(added, 0);
    // One removal drops one of the equal entries. All must go before the test ends, because they
    // hold the address of a local variable.
    for (int i = 0; i < added; ++i) EXPECT_EQ(FatalCleanupRemove(PrintingCleanup, &added), 0);
    EXPECT_EQ(FatalCleanupRemove(PrintingCleanup, &added), -1);
}

TEST_F(FatalTest, ReportFormatsWithTheEnginesFormatterAsAnInternalError) {
    EXPECT_EXIT(FatalReport("%s(%d): %s", "object_open.cpp", 212, StatusText(kStatusNotOpen)),
                ExitedWithCode(1), "^Internal error: object_open.cpp\\(212\\): Object not open\n$");
    EXPECT_EXIT(FatalReport("mask %x", 255), ExitedWithCode(1), "^Internal error: mask FF\n$");
}

TEST_F(FatalTest, ReportCutsLongTextsAt158Characters) {
    const std::string long_text(400, 'x');
    EXPECT_EXIT(
        {
            FatalReporterSet(PrintingReporter);
            FatalReport("%s", long_text.c_str());
        },
        ExitedWithCode(1), "^reporter saw \\[Internal error\\] 158 characters\n$");
    // Padding counts towards the limit: the 299 blanks before the digit already pass 158, so
    // neither the digit nor the tail gets through.
    EXPECT_EXIT(
        {
            FatalReporterSet(PrintingReporter);
            FatalReport("%300d|%s", 1, "tail");
        },
        ExitedWithCode(1), "reporter saw \\[Internal error\\] 158 characters\n$");
    EXPECT_EXIT(
        {
            FatalReporterSet(PrintingReporter);
            FatalReport("%s", std::string(158, 'y').c_str());
        },
        ExitedWithCode(1), "^reporter saw \\[Internal error\\] 158 characters\n$");
}

TEST(FatalErrorLogTest, PrintsOnTheConsoleAndAnswersSuccess) {
    std::string captured;
    ConsoleWriterSet(
        [](void* user, int c) { static_cast<std::string*>(user)->push_back(static_cast<char>(c)); },
        &captured);
    EXPECT_EQ(ErrorLogf("bad value %d\n", 7), kErrorLogResult);
    EXPECT_EQ(ErrorLogf("%1$d", 1), 5100);
    EXPECT_EQ(ErrorLogf("%1$d %3$d", 1, 2, 3), 5100);  // a format that cannot be filled prints nothing
    EXPECT_EQ(ErrorLogf(nullptr), 5100);
    ConsoleWriterSet(nullptr, nullptr);
    EXPECT_EQ(captured, "bad value 7\r\n1");
}

// ---- Status texts ------------------------------------------------------------------------------------

TEST(StatusTextTest, EveryObjectLayerCodeHasItsOwnText) {
    const int codes[] = {0,   3,   6,   11,  12,  13,  14,  15,  16,  21,  22,  24,  25,  26,  31,
                         33,  34,  35,  36,  39,  40,  41,  44,  45,  46,  52,  53,  57,  61,  65,
                         66,  67,  68,  80,  81,  82,  83,  84,  85,  86,  90,  93,  94,  95,  100,
                         101, 105, 123, 124, 129, 130, 133, 134, 135, 150, 151, 206, 210, 211, 212};
    std::set<std::string> texts;
    for (int code : codes) {
        const std::string text = StatusText(code);
        EXPECT_EQ(text.find("Unknown"), std::string::npos) << code;
        EXPECT_FALSE(text.empty()) << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(codes));
    EXPECT_STREQ(StatusText(kStatusOk), "OK");
    EXPECT_STREQ(StatusText(kStatusOutOfMemory), "Out of memory");
    EXPECT_STREQ(StatusText(kStatusWrongClass), "Wrong object class");
}

TEST(StatusTextTest, UnknownCodesShareOneFallbackBuffer) {
    const char* first = StatusText(999);
    EXPECT_STREQ(first, "Unknown status 999");
    // This call overwrites the buffer that first points to, so a caller who wants to keep a
    // fallback text must copy it before the next unknown code.
    const char* second = StatusText(-5);
    EXPECT_EQ(second, first);
    EXPECT_STREQ(first, "Unknown status -5");
    EXPECT_STREQ(StatusText(1), "Unknown status 1");
    EXPECT_STREQ(StatusText(5100), "Unknown status 5100");  // another code space
}

}  // namespace
}  // namespace drafter
