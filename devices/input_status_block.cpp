// The input status block both hosts share (input_status_block.h).
#include "devices/input_status_block.h"

#include <cstring>
#include <new>


namespace drafter {

namespace {

// The block and its record area, for the life of the process: the engine's shut-down still raises its
// flags after the pools have gone, so the block is not taken from them.
struct StatusBlockStorage {
    InputStatusBlock block;
    std::uint8_t area[kDisplayQueueAreaBytes];
};
StatusBlockStorage g_storageArea;
StatusBlockStorage* g_storage = nullptr;

}  // namespace

int InputStatusBlockCreate() {
    g_storage = &g_storageArea;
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
