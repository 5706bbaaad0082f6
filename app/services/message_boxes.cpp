// Message boxes with the program's captions.
#include "app/services/message_boxes.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "foundation/message_file.h"
#include "platform/message_box.h"

namespace drafter {

namespace {

constexpr int kCaptionGroup = 694;
// Built-in captions, by kind, while no message file is loaded (item 0 has no text of its own).
constexpr const char* kBuiltInCaptions[3] = {"Drafter", "Drafter warning", "Drafter"};

}  // namespace

void MessageBeepDefault() {
    // Only a terminal hears it; piped output is not sprinkled with bell characters.
    if (isatty(STDERR_FILENO)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

int MessageBoxShow(unsigned style, int kind, const char* text) {
    if (kind < 0 || kind > 2) kind = 0;
    if (kind == 2)
        MessageBeepDefault();
    else
        style |= kBoxIconStop;
    const char* caption = MsgTextOr(kCaptionGroup, kind, kBuiltInCaptions[kind]);
    return PlatformBoxShow(text ? text : "", caption, style);
}

int MessageBoxAsk(int flag, const char* text) {
    const int answer = flag ? MessageBoxShow(kBoxAskYesNo, 2, text) : MessageBoxShow(kBoxAskOk, 1, text);
    return answer == kBoxAnswerYes || answer == kBoxAnswerOk ? 1 : 0;
}

int DriveErrorAsk(const char* drive, int writing) {
    char format[200], operation[60], tail[200], text[600];
    ResStringLoad(502, "Error %s drive %s.", format, sizeof format);
    ResStringLoad(writing ? 505 : 504, writing ? "writing" : "reading", operation, sizeof operation);
    ResStringLoad(503, " Check the drive and try again.", tail, sizeof tail);
    std::snprintf(text, sizeof text, format, operation, drive ? drive : "");
    std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), "%s", tail);
    return MessageBoxShow(kBoxAbortRetryIgnore, 1, text) == kBoxAnswerAbort ? 0 : 1;
}

}  // namespace drafter
