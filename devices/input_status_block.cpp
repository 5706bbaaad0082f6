// The input status block both hosts share (input_status_block.h).
#include "devices/input_status_block.h"

#include <cstring>
#include <new>

#include "foundation/memory.h"

namespace drafter {

namespace {

// The block and its record area in one allocation.
struct StatusBlockStorage {
    InputStatusBlock block;
    std::uint8_t area[kDisplayQueueAreaBytes];
};
StatusBlockStorage* g_storage = nullptr;

}  // namespace

int InputStatusBlockCreate() {
    if (!g_storage) {
        void* memory = MemAlloc(sizeof(StatusBlockStorage));
        if (!memory) return 0;
        g_storage = static_cast<StatusBlockStorage*>(memory);
    }
    std::memset(static_cast<void*>(g_storage), 0, sizeof(StatusBlockStorage));
    InputStatusBlock* block = new (&g_storage->block) InputStatusBlock{0, 0, kDisplayQueueCapacity,
                                                                       kDisplayQueueResetType, g_storage->area};
    block->flags &= ~kStatusBreakBits;
    block->windowWord = kWindowWordCreated;
    block->engineState = kInputStateCreated;
    DisplayQueueRecord = block->area + kDisplayQueueLengthSize;
    return 0;
}

InputStatusBlock* ConsoleStatusBlock() {
    if (!g_storage) (void)InputStatusBlockCreate();
    return g_storage ? &g_storage->block : nullptr;
}

void ConsoleMessagePump() {
    if (InputStatusBlock* block = ConsoleStatusBlock()) block->fill = block->taken = 0;
}

}  // namespace drafter
