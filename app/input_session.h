// The session's side of the interactive input, in its least form: the script, the settings record of
// the current space, command entry and the file-name prompt.
//
// A script is a stream read one character at a time while it runs; ScriptFileControl suspends, stops
// (closes) or resumes it, and its end stops it. Command entry reads the line from the script or the
// keyboard through the line reader. No file dialog exists yet, so the file-name prompt answers -10 and the
// name is read from the command line. Start-up installs them with InputSessionServicesInstall.
#pragma once

#include "input/input_services.h"

namespace drafter {

// Starts a script from the file name (a running script is stopped first): 0, or -1 when it cannot be
// opened.
int ScriptFileStart(const char* name);
// Suspends (0), stops (1) or resumes (3) the script.
void ScriptFileControl(int control);
// 1 while a script is open and not suspended.
int ScriptIsRunning();
// The script's next character; -1 at its end, which stops it.
int ScriptReadChar();
// The script's next character left in the script; -1 when none is running or at its end.
int ScriptPeekChar();
// Reads the rest of the script's line (CR dropped, cut to size - 1 characters) → its length, or -1 when no
// script is running.
int ScriptReadLine(char* out, int size);
// 1 when a script was suspended or stopped before its end since it started (or since the clear); the end of
// a script, and a new start, are no interruption.
int ScriptWasInterrupted();
void ScriptInterruptedClear();

// The settings record of the current space.
SpaceSettingsRecord* SpaceSettings();

// Reads one command-line item: kind 2 with request flag 0x4000000, kind 0 with 0x2000000, else kind 1.
void CommandEntry(int requestFlags);
// The file dialog: none yet, so -10.
int FileNamePrompt(const char* title, const char* defaultName, char* out, int size, int* flags);

void InputSessionServicesInstall();

}  // namespace drafter
