// The vector output reset, the state block, the session scratch and the exit callbacks
// (draw_state_stacks.h).
#include "app/support/draw_state_stacks.h"

#include <cstring>

#include "app/fatal_exit.h"
#include "display/entity_draw.h"
#include "foundation/memory.h"
#include "input/point_input.h"
#include "input/request_loop.h"

namespace drafter {

// ---- Vector output ------------------------------------------------------------------------------------------

void VectorOutputReset() {
    EntityDrawStateRecord& s = EntityDrawState;
    s.inheritedLayer = 0;
    s.inheritedColour = 0;
    s.inheritedSpace = 0;
    s.overrideFlag = 0;
    s.specialModeA = 0;
    s.specialModeC = 0;
    s.inheritedLinetype = kInheritedLinetypeTop;
    // Called after the pen state is cleared but before the flush, so the callback runs while the
    // block context and the transform records are still in place.
    if (OutputEnd) OutputEnd(0);
    VectorOutputFlushStacks();
}

void VectorOutputFlushStacks() {
    BlockContextFree();
    // Each pop loads its record into the entity-transform state, so the state ends as the record
    // pushed first.
    while (EntityMatrixPop()) {
    }
    EntityDrawState.nestingDepth = 0;
}

// ---- The state block ----------------------------------------------------------------------------------------

namespace {

// The core's state block (the process keeps one).
AppStateBlock g_stateBlock = {};

int CoreStateBlockSave(AppStateBlock* block) {
    if (!block) return -1;
    std::memcpy(block->bytes, g_stateBlock.bytes, kStateBlockSize);
    return 0;
}

void CoreStateBlockRestore(const AppStateBlock* block) {
    if (block) std::memcpy(g_stateBlock.bytes, block->bytes, kStateBlockSize);
}

}  // namespace

void StateBlockReset(AppStateBlock* record, int install) {
    if (!record) return;
    unsigned char* b = record->bytes;
    // The four clears cover bytes 0 to 30, 32 to 35, 64 to 941 and 944 to 1031; the gaps between
    // them are the kept bytes.
    std::memset(b, 0, kStateBlockKeptByte);
    std::memset(b + kStateBlockKeptByte + 1, 0, kStateBlockKeptFrom - kStateBlockKeptByte - 1);
    std::memset(b + kStateBlockKeptTo + 1, 0, kStateBlockKeptTailFrom - kStateBlockKeptTo - 1);
    std::memset(b + kStateBlockKeptTailTo + 1, 0, kStateBlockSize - kStateBlockKeptTailTo - 1);
    // The kept bytes go into the state block as the caller left them, so they must hold meaningful
    // values before the call.
    if (install) StateBlockRestore(record);
}

std::int32_t StateBlockWord() {
    AppStateBlock block;
    // A failed save and a stored word of zero give the same answer.
    if (StateBlockSave(&block) != 0) return 0;
    std::int32_t word = 0;
    // Copied bytewise because the byte array promises no alignment for a 32-bit read.
    std::memcpy(&word, block.bytes + kStateBlockWordAt, sizeof word);
    return word;
}

// ---- Exit callbacks and the session scratch -----------------------------------------------------------------

namespace {

ExitCallback g_exitCallbacks[kExitCallbacksMax] = {};
int g_exitCount = 0;
// The scratch table, null-terminated.
void** g_scratch[kSessionScratchMax + 1] = {};

}  // namespace

int ExitCallbackPush(ExitCallback callback) {
    // Null is refused because ExitCallbacksRun calls its entries untested. The same callback may
    // be pushed more than once.
    if (!callback || g_exitCount >= kExitCallbacksMax) return -1;
    g_exitCallbacks[g_exitCount++] = callback;
    return 0;
}

int ExitCallbackRemove(ExitCallback callback) {
    // Searching from the top removes the latest of several equal entries; the shift below keeps
    // the others in order.
    for (int i = g_exitCount - 1; i >= 0; --i) {
        if (g_exitCallbacks[i] != callback) continue;
        for (int j = i; j + 1 < g_exitCount; ++j) g_exitCallbacks[j] = g_exitCallbacks[j + 1];
        g_exitCallbacks[--g_exitCount] = nullptr;
        return 0;
    }
    return -1;
}

void ExitCallbacksRun() {
    // The top is read afresh on each turn, so a callback may remove itself or push others while it
    // runs.
    while (g_exitCount > 0) {
        const int count = g_exitCount;
        const ExitCallback top = g_exitCallbacks[count - 1];
        top();
        // A callback that left itself on top would be called for ever: it goes now.
        if (g_exitCount == count && g_exitCallbacks[count - 1] == top) ExitCallbackRemove(top);
    }
    const FatalSideCleanups sides = FatalSideCleanupsGet();
    if (sides.slotsRelease) sides.slotsRelease(-1);
}

int SessionScratchAdd(void** holder) {
    if (!holder) return -1;
    int n = 0;
    // The search stops at the null terminator, which leaves n as the number of holders when none
    // matches.
    for (; g_scratch[n]; ++n)
        if (g_scratch[n] == holder) return 0;
    if (n >= kSessionScratchMax) return -1;
    g_scratch[n] = holder;
    g_scratch[n + 1] = nullptr;
    return 0;
}

int SessionScratchRemove(void** holder) {
    for (int n = 0; g_scratch[n]; ++n) {
        if (g_scratch[n] != holder) continue;
        // Moves the terminator down with the rest: {a, b, c, null} without b becomes {a, c, null,
        // null}.
        for (; g_scratch[n]; ++n) g_scratch[n] = g_scratch[n + 1];
        return 0;
    }
    return -1;
}

void SessionScratchReset(int full) {
    // Exit callbacks run first, while the scratch blocks they may use are still allocated.
    if (full) ExitCallbacksRun();
    VectorOutputReset();
    for (int n = 0; g_scratch[n]; ++n) {
        void** holder = g_scratch[n];
        // The holder stays in the table after its block is freed, so the variable it points to
        // must outlive its registration; SessionScratchRemove comes before that variable goes
        // away.
        if (*holder) (void)MemFree(*holder);
        *holder = nullptr;
    }
    if (full) {
        // The pending input options of the interpreter side go back to their defaults.
        RequestLoopState& loop = RequestLoopStateGet();
        loop.pendingFlags = kPendingFlagsDefault;
        loop.pendingDialogMode = 0;
        loop.pendingKeywords[0] = '\0';
    }
}

void SmallHolderReset(SmallHolder* holder) {
    if (!holder) return;
    holder->word = 0;
    if (holder->block) (void)MemFree(holder->block);
    // Nulling the pointer keeps a second reset from freeing the block twice.
    holder->block = nullptr;
    holder->count = 0;
}

int CallbackInvoke(DragPointBlock* block) {
    const DragRecord* drag = DragInputRecord();
    if (!drag || !drag->callback) return kInputCancel;
    return drag->callback(block);
}

// ---- Start-up -----------------------------------------------------------------------------------------------

void DrawStateStacksInstall() {
    // StateBlockReset with install and StateBlockWord reach g_stateBlock only through these two
    // functions, so this must run before either is expected to work on the core's block.
    StateBlockSeamsSet(&CoreStateBlockSave, &CoreStateBlockRestore);
    DrawStateResetSet(&VectorOutputReset);
}

}  // namespace drafter
