// Tests of message boxes: the console form (text on standard error, default button taken) and the hook
// through which the window side shows real boxes.
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace drafter {
namespace {

// Every test starts in console form and leaves the hook as it found it.
class MessageBoxTest : public testing::Test {
protected:
    void SetUp() override { saved_ = MessageBoxSetHook(nullptr); }
    void TearDown() override { MessageBoxSetHook(saved_); }

private:
    MessageBoxHook saved_ = nullptr;
};

struct DefaultCase {
    unsigned style;
    int answer;
};

const DefaultCase kDefaultCases[] = {
    {kBoxOk, kBoxAnswerOk},
    {kBoxOk | kBoxDefaultSecond, kBoxAnswerOk},  // a single button is always the default
    {kBoxOk | kBoxIconStop | kBoxBeep, kBoxAnswerOk},
    {kBoxOkCancel, kBoxAnswerOk},
    {kBoxOkCancel | kBoxDefaultSecond, kBoxAnswerCancel},
    {kBoxOkCancel | kBoxDefaultSecond | kBoxIconStop | kBoxTaskModal, kBoxAnswerCancel},
    {kBoxAbortRetryIgnore, kBoxAnswerAbort},
    {kBoxAbortRetryIgnore | kBoxIconStop | kBoxSystemModal, kBoxAnswerAbort},
    {kBoxAbortRetryIgnore | kBoxDefaultSecond, kBoxAnswerRetry},
    {kBoxAbortRetryIgnore | kBoxDefaultSecond | kBoxIconStop | kBoxSystemModal | kBoxBeep, kBoxAnswerRetry},
    {kBoxYesNo, kBoxAnswerYes},
    {kBoxYesNo | kBoxDefaultSecond, kBoxAnswerNo},
    {kBoxYesNoCancel | kBoxDefaultSecond, kBoxAnswerNo},
};

TEST_F(MessageBoxTest, ConsoleFormPrintsCaptionAndTextAndTakesTheDefault) {
    for (const DefaultCase& c : kDefaultCases) {
        SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << c.style);
        EXPECT_EQ(MessageBoxDefaultAnswer(c.style), c.answer);
        testing::internal::CaptureStderr();
        int answer = PlatformBoxShow("The drawing has unsaved changes.", "Drafter", c.style);
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(printed, "Drafter: The drawing has unsaved changes.\n");
    }
}

// What the last hook call received.
struct HookCall {
    int calls = 0;
    std::string text;
    std::string caption;
    unsigned style = 0;
};
HookCall g_call;

int RecordingHook(const char* text, const char* caption, unsigned style) {
    ++g_call.calls;
    g_call.text = text;
    g_call.caption = caption;
    g_call.style = style;
    return kBoxAnswerIgnore;
}

// A box that could not be shown.
int FailingHook(const char*, const char*, unsigned) {
    return 0;
}

TEST_F(MessageBoxTest, HookReceivesTheBoxAndItsAnswerIsReturned) {
    g_call = HookCall{};
    MessageBoxSetHook(RecordingHook);
    const unsigned style = kBoxAbortRetryIgnore | kBoxDefaultSecond | kBoxIconStop | kBoxTaskModal;
    testing::internal::CaptureStderr();
    int answer = PlatformBoxShow("Cannot open the file.", "Open", style);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing printed when a hook shows the box
    EXPECT_EQ(answer, kBoxAnswerIgnore);                    // the hook's answer, not the default (Retry)
    EXPECT_EQ(g_call.calls, 1);
    EXPECT_EQ(g_call.text, "Cannot open the file.");
    EXPECT_EQ(g_call.caption, "Open");
    EXPECT_EQ(g_call.style, style);

    // An answer of 0 (box not shown) comes back as it is, not replaced by the default.
    MessageBoxSetHook(FailingHook);
    EXPECT_EQ(PlatformBoxShow("text", "caption", kBoxOkCancel), 0);
    EXPECT_EQ(g_call.calls, 1);
}

TEST_F(MessageBoxTest, SetHookReturnsThePreviousHook) {
    EXPECT_EQ(MessageBoxSetHook(RecordingHook), nullptr);
    EXPECT_EQ(MessageBoxSetHook(FailingHook), &RecordingHook);
    EXPECT_EQ(MessageBoxSetHook(nullptr), &FailingHook);
    EXPECT_EQ(MessageBoxSetHook(nullptr), nullptr);

    // Back in console form.
    testing::internal::CaptureStderr();
    EXPECT_EQ(PlatformBoxShow("Done.", "Plot", kBoxOkCancel | kBoxDefaultSecond), kBoxAnswerCancel);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Plot: Done.\n");
}

}  // namespace
}  // namespace drafter
