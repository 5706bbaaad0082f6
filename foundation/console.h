// The program's console: one character at a time.
//
// The window side (the command line's text window) and the session install their own writer; without
// one (console mode, tests) characters go to standard output. Files and terminals here use LF line
// ends, so the default writer drops the carriage return that console text carries before each line feed.
#pragma once

namespace drafter {

// Receives each character written to the console.
using ConsoleCharWriter = void (*)(void* user_data, int character);

// Writes one character to the console through the installed writer. Returns 0.
int ConsolePutChar(int character);

// Installs a writer with its user data; a null writer restores the standard-output writer.
void ConsoleWriterSet(ConsoleCharWriter writer, void* user_data);
// The installed writer (null for the standard-output writer) and, when asked, its user data.
ConsoleCharWriter ConsoleWriterGet(void** user_data = nullptr);

}  // namespace drafter
