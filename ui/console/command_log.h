// The command log: an optional text file that receives a copy of everything the console shows.
//
// One log per process. LogFileOpen opens the file named by the preferences' log-file field (empty:
// drafter.log in the profile directory) for appending, creating it when absent, and writes a dated header
// line; LogCharWrite buffers the characters of a line (carriage returns dropped, backspace takes the last
// one back) and writes the buffer out at each line feed or every 256 characters, so a line is in the file
// even if the program dies afterwards. The disk sync runs at LogFileClose only (a sync per line makes a
// long listing take minutes; LogSyncEachLineSet turns it on per line for measurements).
//
//     if (LogFileOpen() == -1) ...          // cannot be opened: still closed
//     LogCharWrite('x'); LogCharWrite('\n');
//     LogCharWrite('\n'); LogFileClose();   // what the exit and the fatal path do
#pragma once

#include <cstddef>

namespace drafter {

// The line buffer of the log's character writer.
constexpr int kLogLineBufferSize = 256;
// The file name taken when the preferences name none (in the profile directory).
inline constexpr const char* kLogDefaultFileName = "drafter.log";
// The stream's mode letters: append (the file is made when absent), binary, no lock.
inline constexpr const char* kLogStreamMode = "abn";
// The asctime text is cut to this many characters (its newline and anything after go).
constexpr int kLogDateTextLength = 24;

// 0 when the log was already open or has been opened; -1 when it could not be opened or its header not
// written (the log stays closed).
int LogFileOpen();
// 0 when the log was closed or has been closed cleanly; -1 when the final line end could not be written
// (the log is closed all the same).
int LogFileClose();
// Non-zero: LogFileOpen; zero: LogFileClose. -1 when that call gave -1, else 0.
int LogEnable(int on);
// 1 while the log is open.
int LogFileIsOpen();
// Buffers one character for the log: 0, or -1 when the log is closed or a write failed.
int LogCharWrite(int character);

// The file the log opens: the preferences' log-file field, else kLogDefaultFileName in the profile
// directory. Copied into out (size bytes); false when no name can be made.
bool LogFileNameResolve(char* out, std::size_t size);
// The header line's text for a date text (the asctime form, cut as LogFileOpen cuts it) into out.
int LogHeaderText(const char* dateText, char* out, std::size_t size);

// Measurement knob: 1 commits each written line to disk as well (default 0).
void LogSyncEachLineSet(int on);

// Installs the log's entries in the application's command-log hooks (app/command_log_seam.h).
void CommandLogInstall();

}  // namespace drafter
