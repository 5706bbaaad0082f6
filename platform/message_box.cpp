#include "platform/message_box.h"

#include <atomic>
#include <cstdio>

namespace drafter {
namespace {

std::atomic<MessageBoxHook> g_hook{nullptr};

}  // namespace

int MessageBoxDefaultAnswer(unsigned style) {
    bool second = (style & kBoxDefaultSecond) != 0;
    switch (style & kBoxButtonMask) {
        case kBoxOkCancel:
            return second ? kBoxAnswerCancel : kBoxAnswerOk;
        case kBoxYesNoCancel:
        case kBoxYesNo:
            return second ? kBoxAnswerNo : kBoxAnswerYes;
        case kBoxAbortRetryIgnore:
            return second ? kBoxAnswerRetry : kBoxAnswerAbort;
        // Without a window the default of a retry question is Cancel whichever button is marked: Retry
        // would loop for ever in a batch job.
        case kBoxRetryCancel:
            return kBoxAnswerCancel;
        default:
            return kBoxAnswerOk;
    }
}

int PlatformBoxShow(const char* text, const char* caption, unsigned style) {
    if (MessageBoxHook hook = g_hook.load()) return hook(text, caption, style);
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return MessageBoxDefaultAnswer(style);
}

MessageBoxHook MessageBoxSetHook(MessageBoxHook hook) { return g_hook.exchange(hook); }

}  // namespace drafter
