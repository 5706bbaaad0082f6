// The key queue of the input status block and the ring of navigation keys (key_queue.h).
#include "devices/key_queue.h"

#include "input/display_queue.h"
#include "input/input_services.h"

namespace drafter {

namespace {

struct KeyHistory {
    std::int32_t keys[kKeyHistorySize] = {};
    int read = 0;
    int write = 0;
};
KeyHistory g_history;

}  // namespace

void DisplayQueueAddPair(int code, std::int32_t value) {
    InputStatusBlock* block = InputStatusBlockGet();
    if (!block) return;
    block->waitWord = 0;
    if (block->keyWrite + 2 >= kKeyQueueSlots) {
        block->keyRead = 0;
        block->keyWrite = 0;
    }
    block->keys[block->keyWrite] = KeyQueueEntry{value, static_cast<std::uint16_t>(code)};
    ++block->keyWrite;
}

int KeyQueueRead() {
    InputStatusBlock* block = InputStatusBlockGet();
    if (!block || block->keyRead == block->keyWrite) return 0;
    const int code = block->keys[block->keyRead].code;
    ++block->keyRead;
    if (block->keyRead == block->keyWrite || block->keyRead + 2 >= kKeyQueueSlots) {
        block->keyRead = 0;
        block->keyWrite = 0;
    }
    return code;
}

void KeyQueueClear() {
    if (InputStatusBlock* block = InputStatusBlockGet()) {
        block->keyRead = 0;
        block->keyWrite = 0;
    }
}

int KeyHistoryPush(int key) {
    g_history.keys[g_history.write] = key & 0xFFFF;
    g_history.write = (g_history.write + 1) % kKeyHistorySize;
    return g_history.write == 0 ? 1 : 0;
}

int KeyHistoryPop() {
    if (g_history.read == g_history.write) return -1;
    const int key = g_history.keys[g_history.read];
    g_history.read = (g_history.read + 1) % kKeyHistorySize;
    return key;
}

void KeyHistoryClear() {
    g_history = KeyHistory{};
}

}  // namespace drafter
