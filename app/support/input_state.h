// The save and restore of the interactive input state around a nested input request.
//
// A program that asks for input (through the request channel or the typed-value interface) may do so while
// a command waits for input itself. The caller saves the input state into a record of its own
// (InputStateRecord, input/input_state_record.h) and restores it afterwards, so the interrupted command finds
// its prompt state, nesting levels, points, drawing state and texts as it left them:
//
//     InputStateRecord record;
//     InputRequestFlags flags{};
//     int out;
//     InputStateSave(kInputSaveFull, &record, &flags, &out);   // the nested input starts afresh
//     ... the nested request ...
//     InputStateRestore(&record);                              // a second restore is light only
//
// A light save (kind 1) takes only the pending-request word and marks the request flags record. A full save
// (kind 2) also moves the command-line buffer and the last point's derivation into the record (the input
// layer is left without them), keeps the point input's nesting block (its level then cleared), the mode word,
// both points and the last key (then a blank), and pushes the drawing state. Its restore frees what the
// nested request left in their place and gives the saved ones back.
//
// The request loop (input/request_loop.h) saves around every request it serves; InputStateSaveInstall puts
// the two into its services at start-up.
#pragma once

#include "input/input_state_record.h"
#include "input/line_input.h"  // InputWasCancelled: 1 when the last key was the cancel character

namespace drafter {

// Saves the state of kind into record (see above). flags (may be null) receives the input layer's request
// flags with bit 31 when it has none yet, else its count is ORed with 1; out (may be null) becomes 0.
void InputStateSave(int kind, InputStateRecord* record, InputRequestFlags* flags, int* out);
// Restores record: a full save's state, the request state reset (text, flags 0x4004, count 0) and the
// drawing state popped, the record then light; the pending-request word last, for both kinds.
void InputStateRestore(InputStateRecord* record);

// The two halves of the pending-request word exchange: the word moves into the record (the input layer's
// becomes 0), and back.
void PendingRequestTake(InputStateRecord* record);
void PendingRequestPut(const InputStateRecord* record);

// Installs the two into the request loop's services (the others are kept).
void InputStateSaveInstall();

}  // namespace drafter
