// Message boxes with the program's captions.
//
// MessageBoxShow (style, kind, text) shows text in a box whose caption is chosen by kind: 0 notices, 1
// warnings and retry questions, 2 fatal reports and yes/no questions (message (694, kind), else a built-in
// caption). Kind 2 beeps first and adds no icon of its own; kinds 0 and 1 add the stop icon. The box is
// the platform's (platform/message_box.h: the window side's, or on the console the text and the default
// button). MessageBoxAsk is the yes/no (or OK) question in one call.
#pragma once

#include "platform/message_box.h"

namespace drafter {

// Style bits beyond the platform's (platform/message_box.h): the information icon, and the two styles of
// MessageBoxAsk.
constexpr unsigned kBoxIconInformation = 0x40;
constexpr unsigned kBoxAskYesNo = 0x14;   // Yes and No, stop icon
constexpr unsigned kBoxAskOk = 0x40;      // OK, information icon

// Shows the box → the button's code (1 OK, 2 Cancel, 3 Abort, 4 Retry, 6 Yes, 7 No); kind outside 0 to 2
// counts as 0.
int MessageBoxShow(unsigned style, int kind, const char* text);
// flag non-zero: Yes/No with kind 2, else OK with kind 1 → 1 for Yes or OK, else 0.
int MessageBoxAsk(int flag, const char* text);
// The platform's default beep.
void MessageBeepDefault();
// Asks Abort/Retry/Ignore about a drive error (texts 502 to 505 of the program's strings) → 0 for Abort,
// else 1.
int DriveErrorAsk(const char* drive, int writing);

}  // namespace drafter
