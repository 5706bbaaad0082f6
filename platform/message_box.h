// Modal message boxes. The window side installs a hook that shows a real box; without one (console
// mode, tests) the text goes to standard error and the default button is taken.
#pragma once

namespace drafter {

// Style bits.
constexpr unsigned kBoxOk = 0x0;
constexpr unsigned kBoxOkCancel = 0x1;
constexpr unsigned kBoxAbortRetryIgnore = 0x2;
constexpr unsigned kBoxYesNoCancel = 0x3;
constexpr unsigned kBoxYesNo = 0x4;
constexpr unsigned kBoxRetryCancel = 0x5;
constexpr unsigned kBoxButtonMask = 0xF;
constexpr unsigned kBoxIconStop = 0x10;
constexpr unsigned kBoxDefaultSecond = 0x100;  // the second button is the default
constexpr unsigned kBoxSystemModal = 0x1000;
constexpr unsigned kBoxTaskModal = 0x2000;
constexpr unsigned kBoxBeep = 0x4000;

// Answers; 0 means the box could not be shown.
constexpr int kBoxAnswerOk = 1;
constexpr int kBoxAnswerCancel = 2;
constexpr int kBoxAnswerAbort = 3;
constexpr int kBoxAnswerRetry = 4;
constexpr int kBoxAnswerIgnore = 5;
constexpr int kBoxAnswerYes = 6;
constexpr int kBoxAnswerNo = 7;

using MessageBoxHook = int (*)(const char* text, const char* caption, unsigned style);

// Shows a box and returns the button pressed. (The program's boxes with its own captions are
// MessageBoxShow, app/services/message_boxes.h.)
int PlatformBoxShow(const char* text, const char* caption, unsigned style);

// Installs the window side's box; null restores the console form. Returns the previous hook.
MessageBoxHook MessageBoxSetHook(MessageBoxHook hook);

// The answer of the default button of a style.
int MessageBoxDefaultAnswer(unsigned style);

}  // namespace drafter
