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
// shown text changes; elsewhere (a script, a log, a capture) the first text, at most one line for each
// tenth of the work and the last text are printed, each on a line of its own. The line is closed (a line
// feed on a terminal, the last text not yet printed elsewhere) by ConsoleProgressEnd, or before the next
// ordinary character written to the console, or when the writer changes.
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

// Off a terminal, at most one line is printed between the first and the last for each tenth of the work.
constexpr int kConsoleProgressLinesPer100 = 10;

// Shows text (line ends at its end are dropped) as the progress line. percent says how far the work has
// come, 0 to 100, or is negative when the work cannot tell (a running count): off a terminal only the
// first and the last text are then printed.
void ConsoleProgressShow(const char* text, int percent);
// Formats with the program's formatter (format.h) and shows the result.
void ConsoleProgressPrint(int percent, const char* format, ...);
// Closes the progress line when one is open; nothing otherwise.
void ConsoleProgressEnd();

}  // namespace drafter
