// The save and restore of the interactive input state around a request served for a program, in its least
// form: the input layer's own records.
//
// Kind 2 (a nested input) saves the command-line buffer with its flags, the input word, the point input's
// level and levels, its state word, the last point and its derivation, and resets them for the nested
// input; kind 1 saves the input word and the flags only. The restore puts everything back and frees the
// record. Start-up installs them with InputStateSaveInstall.
#pragma once

#include "input/request_loop.h"

namespace drafter {

InputStateSaved* InputStateSave(int kind);
void InputStateRestore(InputStateSaved* saved);

// Installs the two into the request service loop's services (the others are kept).
void InputStateSaveInstall();

}  // namespace drafter
