// The program's console: one character at a time, and the progress line.
//
// The window side (the command line's text window) and the session install their own writer; without
// one (console mode, tests) characters go to standard output. Console text carries a carriage return
// before each line feed; files and terminals here use LF line ends, so the default writer drops a carriage
// return that a line feed follows. On a terminal it keeps a lone carriage return (the cursor goes back to
// the start of the line); elsewhere it drops every carriage return. Whether standard output is a terminal
// is decided once, when the default writer is installed (or first used).
//
// A progress message (a percent, a running count that the work prints again and again) goes through the
// progress line, never through ConsolePrint: on a terminal the line is rewritten in place each time the
// shown text changes; elsewhere (a script, a log, a capture) only the start and the end are printed, each
// on a line of its own: the first text and the text at 100 percent (a running count: its last text). Work
// that tells its percent shows 100 when it is done. The line is closed (a line feed on a terminal, a running
// count's last text not yet printed elsewhere) by ConsoleProgressEnd, or before the next ordinary character
// written to the console, or when the writer changes.
//
//     ConsoleProgressPrint(percent, MsgTextOr(group, item, text), percent);  // again and again
//     ConsoleProgressEnd();                                                 // the work is done
#pragma once

namespace drafter {

// ---- The writer ------------------------------------------------------------------------------------------

// Receives each character written to the console.
using ConsoleCharWriter = void (*)(void* user_data, int character);

// Writes one character to the console through the installed writer (an open progress line is closed
// first). Returns 0.
int ConsolePutChar(int character);

// Installs a writer with its user data; terminal says that it shows a lone carriage return by going back
// to the start of the line (the progress line is then rewritten in place). A null writer restores the
// standard-output writer, which is a terminal when standard output is one. An open progress line is closed
// on the old writer first.
void ConsoleWriterSet(ConsoleCharWriter writer, void* user_data, bool terminal = false);
// The installed writer (null for the standard-output writer) and, when asked, its user data.
ConsoleCharWriter ConsoleWriterGet(void** user_data = nullptr);
// Whether the installed writer is a terminal (decided when it was installed).
bool ConsoleIsTerminal();
// Writes one character as the standard-output writer does (the carriage-return rules above), whatever
// writer is installed: the echo of a writer that only filters the characters (paging, counting).
void ConsoleStandardPut(int character);

// ---- The progress line -----------------------------------------------------------------------------------

// Shows text (line ends at its end are dropped) as the progress line. percent says how far the work has
// come, 0 to 100, or is negative when the work cannot tell (a running count). Off a terminal the first text
// is printed, then only the text at 100 percent (a running count: its last text, when the line closes).
void ConsoleProgressShow(const char* text, int percent);
// Formats with the program's formatter (format.h) and shows the result.
void ConsoleProgressPrint(int percent, const char* format, ...);
// Closes the progress line when one is open; nothing otherwise.
void ConsoleProgressEnd();

}  // namespace drafter
