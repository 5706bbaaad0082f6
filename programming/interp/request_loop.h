// The list-language side's main routine and request loop: the server of the editor's request channel.
//
// InterpMain sets the interpreter up, opens the server end of the editor's link, answers the editor's hello
// (protocol level 13: anything else ends the side with exit code 2) after taking the character classes and
// the code page, and then serves requests until op 0:
//
//     ChannelServerMainSet(&interp::InterpMain);   // the task transport runs it; dflink-peer runs it too
//
// Every exchange goes through InterpEval(op): it writes op, hands the buffer to the editor and serves the
// requests that are answered here (12 collect, 6 is a command defined, 17 the command-line handler, 23
// call by number, 83, the notifications, 0 end, 9 reset) until one arrives that the caller must read; the
// evaluator's own requests to the editor (4 print, 18 break, 57 find a file, 91 message text) go the same
// way. Op 2 evaluates the expression at offset 3 and answers 1 with the value packed into record 0
// (values.h); flags byte bit 1 set prints nothing, bit 0 set prints only a value that has no record form.
//
// Errors unwind (eval.h) to the top level of InterpMain, which answers the pending request -3.
#pragma once

#include <cstdint>

#include "programming/channel/link.h"
#include "programming/interp/cells.h"

namespace drafter::interp {

// ---- Ops (the editor sends and reads them: never renumber) ----------------------------------------------

constexpr int kOpEnd = 0;
constexpr int kOpDone = 1;
constexpr int kOpEvaluate = 2;
constexpr int kOpPrint = 4;
constexpr int kOpIsCommand = 6;
constexpr int kOpReset = 9;
constexpr int kOpHello = 10;
constexpr int kOpMore = 11;
constexpr int kOpCollect = 12;
constexpr int kOpCommandLine = 17;
constexpr int kOpBreakQuery = 18;
constexpr int kOpCallByNumber = 23;
constexpr int kOpReleaseSelection = 24;
constexpr int kOpFindFile = 57;
constexpr int kOpServerText = 83;
constexpr int kOpMessageText = 91;
constexpr int kOpCharClasses = 94;
constexpr int kOpCodePage = 95;
constexpr int kOpApplicationsList = 100;
constexpr int kOpAppDone = 609;
constexpr int kOpAppFailed = 610;
// Bit 12 of a request op is a flag of its own: recorded and cleared before the request is served.
constexpr int kOpRequestFlag = 0x1000;
// The hello's protocol level, and the exit code of a side that must end (a wrong level, a negative error
// count).
constexpr int kProtocolLevel = 13;
constexpr int kExitRefused = 2;
// Answers: -1 done (start-up, notifications, 6 defined), -3 back at the top level (6 not defined).
constexpr int kAnswerYes = -1;
constexpr int kAnswerTopLevel = -3;
// The op-17 text is cut here before it goes into the handler's call.
constexpr int kCommandLineTextMax = 482;
// At most one break query per this many milliseconds.
constexpr int kBreakQueryIntervalMs = 500;

// Messages of the loop: (8,3) and (8,4) around the second start-up file, (8,11) to (8,18) a malformed op-23
// call or registry.
constexpr int kLoopMessageGroup = 8;
constexpr int kMsgSecondFileBefore = 3;
constexpr int kMsgSecondFileAfter = 4;
constexpr int kMsgCallNoArguments = 11;
constexpr int kMsgCallNotShort = 12;
constexpr int kMsgRegistryNotSymbol = 13;
constexpr int kMsgRegistryEntryNotList = 14;
constexpr int kMsgRegistryKeyNotList = 15;
constexpr int kMsgRegistryKeyNotInteger = 16;
constexpr int kMsgRegistryNotFunction = 17;
constexpr int kMsgRegistryNoEntry = 18;

// Fixed names of the loop (programs define them: never change).
// Op 17: the command-line handler, called with the text as a string.
inline constexpr const char* kNameCommandLineHandler = "ON-COMMAND-LINE";
// Op 2 with one of these texts asks the loaded applications for their functions; with the report handler
// defined, the text is replaced by the call of the handler.
inline constexpr const char* kTextApplicationsLoaded = "(APPS-LOADED)";  // 13 bytes
inline constexpr const char* kTextApplicationsList = "(APP-LIST)";       // 10 bytes
inline constexpr const char* kNameApplicationsReport = "APPS-REPORT";
inline constexpr const char* kTextApplicationsReport = "(APPS-REPORT)";  // 13 bytes

// ---- The side --------------------------------------------------------------------------------------------

// The list-language side's end of the editor link.
ChannelLink& InterpLink();
// The main routine: 0 when the editor ended the link, 1 when the server end could not open, 2 on a hello
// of another protocol level.
int InterpMain();
// The stack the peer program runs InterpMain on (its task's low end); the task transport's comes from
// ChannelTaskStackBase.
void InterpPeerStackBaseSet(void* base);
// Writes op, exchanges and serves requests until one arrives that is not served here → that op. After op 0
// ended the link: op at once.
int InterpEval(int op);
// At most every 500 ms: op 18 to the editor → 1 when the user pressed break (answer 5); else 0 at once.
int InterpBreakQuery();
// The clock the break query reads (milliseconds; test seam, null: the monotonic clock).
using InterpClock = long long (*)();
InterpClock InterpBreakClockSet(InterpClock clock);
// Whether op 0 ended the link.
bool InterpEnded();
// The request-flag bit of the last request op.
int InterpRequestFlag();

// The evaluator's services over the channel (installed by InterpMain): printed text as op 4, the break
// query, message texts by op 91, files found by op 57.
void InterpChannelHooksInstall();
// The editor's message text of (group, item): item 0 gives null, item -1 the empty fixed text; otherwise op
// 91 → a copy (the loop's until the next call) with its length, or null when the editor has none.
const char* InterpMessageText(int group, int item, int* length);
// Op 57: the editor finds the file (record 1 the name, record 0 the default suffix or none) → a copy of
// its path in interpreter text memory (InterpStrFree), or null.
char* InterpFindFile(const char* name, const char* suffix);

// Keyboard input a line at a time (op 12: record 0 the prompt kind, record 3 the prompt; at most 132
// characters of the answer are kept). With lineFlag the rest of the line as a string (used up); otherwise
// the next character code, 10 at the end of the line.
constexpr int kInputLineMax = 132;
constexpr int kOpReadLine = 12;
Cell* InterpReadChar(int promptKind, int lineFlag, const char* prompt);
// Forgets the line InterpReadChar holds.
void InterpReadCharReset();

}  // namespace drafter::interp
