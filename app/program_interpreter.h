// The editor's side of the list-language interpreter: what the command line hands to it and what it asks.
//
// ProgramInterpreterInstall (run by ProgramLinkInstall at start-up) installs:
//   - the list-language side's main routine on the request channel (the task of the task transport; the
//     peer program dflink-peer runs the same routine for the polled and events transports);
//   - the expression sender of command entry (CommandEntryState::interpreterSend): a line beginning with
//     "(" or "!", typed or in a script, goes to the interpreter as op 2 and is evaluated and printed;
//   - the word-handling hook of the command lookup: a word that names no command is asked about as
//     "C:WORD"; when the interpreter defines that function, "(C:WORD)" is queued as the next command line;
//   - the source program loader of SupportFileLoad and the menu's companion program loader
//     (MenuWindowHooks::programLoad): the file is loaded as "(load PATH)", the path a quoted text.
// Session begin sends the start notice (op 9 with drafter.dfp and session.dfp found along the support path),
// which resets the interpreter and loads those programs.
#pragma once

namespace drafter {

// Flags of the evaluation request (the byte at offset 2 of op 2; the list-language side reads them).
constexpr int kEvaluatePrint = 0;       // the value is printed
constexpr int kEvaluateQuietValue = 1;  // a value that packs into a record is not printed: it answers
constexpr int kEvaluateNeverPrint = 2;  // nothing is printed
// The longest expression op 2 carries (offset 3 to the buffer's last byte, its zero included).
constexpr int kEvaluateTextMax = 508;
// The prefix of the functions that stand for commands.
inline constexpr char kProgramCommandFunctionPrefix[] = "C:";

// Sends the expression as op 2 and serves the interpreter's requests until it answers. At the command
// prompt the value is printed and the entry reads again (-1); inside a command the value answers the
// prompt: it is written into the command-line buffer as text (its length), or the entry reads again (-1)
// when there is none; reading again shows the prompt again. 0 when the link is not connected: the line is
// then read as a command word.
int InterpreterSend(const char* expression, int fromMenu);
// The word-handling hook: 1 when the interpreter defines C:word (the call is queued), else 0.
int ProgramWordTake(const char* word);
// The session number the start notice sends, counted from 1 (0 before the first session).
int ProgramSessionCount();
// Sends the start notice of a new session (ProgramSessionStartNotify with the next session number).
void ProgramSessionStart();
// Sends a notice to the list-language side (14 saved, 15 opened, 16 session end, 22 resume) when it is
// connected; it passes the notice on to every loaded application.
void ProgramNoticeSend(int kind);
// Installs the main routine, the expression sender, the word-handling hook and the program loaders (above),
// the program side's work behind external functions and the in-process applications' connection services.
void ProgramInterpreterInstall();

}  // namespace drafter
