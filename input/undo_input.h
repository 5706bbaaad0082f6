// The undo command's reads from the console: the prompt is printed, one line is read from standard
// input, and the line is an integer in range, a keyword (matched case-insensitively by a prefix of its
// letters, the first keyword that matches), empty input, or else a cancel. End of input is a cancel.
#pragma once

#include "editing/undo_log.h"

namespace drafter {

// Parses one answer line against the blank-separated keywords and the range.
UndoInputAnswer UndoInputParse(const char* line, const char* keywords, int low, int high);

UndoInputAnswer UndoInputGetInteger(const char* prompt, const char* keywords, int low, int high);
UndoInputAnswer UndoInputGetKeyword(const char* prompt, const char* keywords);
int UndoInputAskYesNo(const char* prompt, int defaultYes);

UndoInputHooks UndoInputConsoleHooks();

}  // namespace drafter
