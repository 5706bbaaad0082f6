// The small stacks that make nested drawing safe, the vector output reset, viewport sets and the session's
// scratch.
//
// Drawing can nest: an input request inside a command, a regeneration inside a drag, a program drawing while a
// command draws. The display keeps the stacks themselves (display/draw_state.h: the drawing-state stack;
// display/viewport_chain.h: the chain heads and the entity-transform stack); this module adds what belongs to
// the application core:
//
//     DrawStatePush();          // a push while regenerating draws on the screen only; it runs VectorOutputReset
//     ...                       // (installed by DrawStateStacksInstall) unless VectorOutputHold is set
//     DrawStatePop();
//
//     AppStateBlock saved;      // the 1032-byte state block of the geometry commands
//     StateBlockSave(&saved); ... StateBlockRestore(&saved);
//
//     SessionScratchReset(0);   // between sessions; 1 at the program's end (exit callbacks first)
//
// Viewport sets are the interned sets of editing/viewport_sets.h; they live until the drawing closes (the
// session loop and the scratch reset never free them).
#pragma once

#include <cstdint>

#include "display/draw_state.h"
#include "display/viewport_chain.h"
#include "editing/viewport_sets.h"
#include "foundation/small_services.h"
#include "input/drag_input.h"

namespace drafter {

// ---- Vector output ------------------------------------------------------------------------------------------

// Puts the vector output back to the top level: the pen state (the entity drawing's inherited layer, colour and
// space, the override flag and special modes A and C) to 0 and the inherited linetype to 32766 (none chosen),
// then the end callback with 0 when one is installed, then VectorOutputFlushStacks.
void VectorOutputReset();
// Frees the block context, pops every entity-transform record (EntityMatrixPop until it answers 0) and
// clears the nesting depth.
void VectorOutputFlushStacks();
// EntityMatrixPop (display/viewport_chain.h): the last 224-byte record becomes the entity-transform state
// → 1; on an empty stack 0 and the state is left as it was.

// ---- Display-list chain heads -------------------------------------------------------------------------------

// DisplayListHeadsPush / DisplayListHeadsPop are the display's (display/viewport_chain.h). The push, then
// every viewport chained in list order and the second chain emptied; DisplayListHeadsPop undoes it.
inline void ViewportsChainAllPushed() {
    ViewportsChainForRegen();
}

// ---- The state block ----------------------------------------------------------------------------------------

// StateBlockSave / StateBlockRestore (foundation/small_services.h) copy the whole block out and in; start-up
// installs the core's block behind them (DrawStateStacksInstall).
// Bytes a reset keeps: the name's terminator, bytes 36 to 63, bytes 942 and 943.
constexpr std::size_t kStateBlockKeptByte = 31;
constexpr std::size_t kStateBlockKeptFrom = 36;
constexpr std::size_t kStateBlockKeptTo = 63;
constexpr std::size_t kStateBlockKeptTailFrom = 942;
constexpr std::size_t kStateBlockKeptTailTo = 943;
// The 32-bit word StateBlockWord reads.
constexpr std::size_t kStateBlockWordAt = 652;
// Clears every byte of record except the kept ones; with install non-zero the record then becomes the state
// block. A null record does nothing.
void StateBlockReset(AppStateBlock* record, int install);
// The 32-bit word at byte 652 of the state block (0 when the block cannot be read).
std::int32_t StateBlockWord();

// ---- Viewport sets ------------------------------------------------------------------------------------------

// The set of set's viewports plus viewport: set itself when it holds it, else the existing set with those
// members in any order, else a new one. PtrInCountedArray (editing/viewport_sets.h) tests membership.
inline ViewportSetNode* ViewportSetFindOrAdd(ViewportSetNode* set, Viewport* viewport) {
    return ViewportSetWith(set, viewport);
}
// Frees every set: only when the drawing's viewports go (sets live until the drawing closes).
inline void ViewportSetsFree() {
    ViewportSetDiscardAll();
}

// ---- Session scratch and exit callbacks ---------------------------------------------------------------------

// The exit callbacks: a stack of callbacks that ExitCallbacksRun calls, the last pushed first; each is
// expected to remove itself (ExitCallbackRemove), and one that does not is removed after its call.
using ExitCallback = void (*)();
// 0, or -1 when the stack is full (kExitCallbacksMax).
constexpr int kExitCallbacksMax = 16;
int ExitCallbackPush(ExitCallback callback);
// Removes the callback's last entry: 0, or -1 when it is not on the stack.
int ExitCallbackRemove(ExitCallback callback);
// Calls the exit callbacks until none is left, then releases every slot of the window side's slot table
// (its release routine with -1, when installed).
void ExitCallbacksRun();

// The session's scratch table: holders of pool blocks (MemAlloc) that the scratch reset frees and clears.
constexpr int kSessionScratchMax = 16;
// Adds a holder: 0, or -1 when it is null or the table is full. Adding a holder twice adds it once.
int SessionScratchAdd(void** holder);
int SessionScratchRemove(void** holder);
// With full set, first ExitCallbacksRun; then VectorOutputReset; frees the block of every scratch holder
// (clearing it); with full set also puts the request loop's pending input options back to their defaults
// (the session's pending interpreter request).
void SessionScratchReset(int full);

// A three-field holder: a word, a count and a pool block.
struct SmallHolder {
    std::int32_t word;
    std::int32_t count;
    void* block;
};
// Clears the word and the count and frees the block (the field becomes null). A null holder does nothing.
void SmallHolderReset(SmallHolder* holder);

// Calls the running drag's input callback with block → its result; kInputCancel when no drag runs.
int CallbackInvoke(DragPointBlock* block);

// ---- Start-up -----------------------------------------------------------------------------------------------

// Installs the core's state block (StateBlockSeamsSet) and the push's vector output reset (DrawStateResetSet).
void DrawStateStacksInstall();

}  // namespace drafter
