// The key queue of the input status block and the ring of navigation keys (key_queue.h).
#include "devices/key_queue.h"

#include "devices/command_queue.h"
#include "input/display_queue.h"
#include "input/input_services.h"

namespace drafter {

namespace {

// Equal indexes mean an empty ring, so at most nine of the ten slots can hold unread keys. Both
// indexes stay within 0 to 9.
struct KeyHistory {
    std::int32_t keys[kKeyHistorySize] = {};
    int read = 0;
    int write = 0;
};
KeyHistory g_history;
DisplayQueueSyncState g_sync;
DisplayQueueKeyFetch g_fetch = nullptr;
int g_keyKind = 0;

// The navigation keys' virtual keys and the program's keys they map to.
struct ExtendedKey {
    int virtualKey;
    int key;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {0x21, 7},  {0x22, 8},  {0x23, 9},  {0x24, 1},  {0x25, 5},  {0x26, 3},  {0x27, 6},  {0x28, 4},
    {0x2D, 2},  {0x71, -1}, {0x73, 13}, {0x74, 16}, {0x75, 14}, {0x76, 12}, {0x77, 11}, {0x78, 10},
};
constexpr int kExtendedKeyNone = 17;
constexpr int kKeyKindOther = 2;
constexpr int kKeyKindNavigation = 1;

}  // namespace

void DisplayQueueAddPair(int code, std::int32_t value) {
    InputStatusBlock* block = InputStatusBlockGet();
    if (!block) return;
    block->waitWord = 0;
    if (block->keyWrite + 2 >= kKeyQueueSlots) {
        block->keyRead = 0;
        block->keyWrite = 0;
    }
    // The cast keeps the low 16 bits of the code, so a posted -1 is read back as 65535.
    block->keys[block->keyWrite] = KeyQueueEntry{value, static_cast<std::uint16_t>(code)};
    ++block->keyWrite;
}

int KeyQueueRead() {
    InputStatusBlock* block = InputStatusBlockGet();
    // A stored code of 0 gives the same answer as an empty queue.
    if (!block || block->keyRead == block->keyWrite) return 0;
    const int code = block->keys[block->keyRead].code;
    ++block->keyRead;
    // Restarting as soon as the queue is drained keeps the write index low, so DisplayQueueAddPair
    // seldom has to restart over unread entries.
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
    // The mask keeps stored keys from 0 to 65535, so none can be mistaken for the -1 by which
    // KeyHistoryPop reports an empty ring.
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

// ---- The engine's key synchronisation -----------------------------------------------------------------------

DisplayQueueSyncState& DisplayQueueSyncStateGet() {
    return g_sync;
}

int& DisplayQueuePendingKey() {
    return g_sync.pendingKey;
}

DisplayQueueKeyFetch DisplayQueueKeyFetchSet(DisplayQueueKeyFetch fetch) {
    const DisplayQueueKeyFetch previous = g_fetch;
    g_fetch = fetch;
    return previous;
}

int DisplayQueueSync() {
    g_sync.syncCounter = 0;
    InputStatusBlock* block = InputStatusBlockGet();
    if (block && block->engineState == kInputStateBusy) block->engineState = kInputStateSynchronised;
    const bool breakAsked = block && (block->flags & kStatusBreakBits) != 0;
    // Under a break, a pending 76 is replaced by what the fetch returns, while a pending 3 is kept
    // and taken below.
    if (g_sync.pendingKey == 0 || (breakAsked && g_sync.pendingKey != kKeyBreakDefault))
        g_sync.pendingKey = g_fetch ? g_fetch() : kInputKeyEnd;
    if (g_sync.pendingKey == 0) g_sync.pendingKey = KeyQueueRead();
    const int key = g_sync.pendingKey;
    // Cleared before the idle hook runs, so a key the hook leaves pending survives for the next
    // call.
    g_sync.pendingKey = 0;
    // Until the break key is taken the flags stay set, and later calls go on passing over other
    // pending keys.
    if (key == g_sync.breakKey && block) block->flags &= ~kStatusBreakBits;
    g_sync.idleCounter += 2;
    // A negative counter holds the hook back: from -5 the calls give -3, -1 and 1, so the third
    // one runs it.
    if (g_sync.idleCounter >= 0 && g_sync.idleHook) g_sync.idleHook();
    return key;
}

void DisplayQueueHandOver() {
    const InputStatusBlock* block = InputStatusBlockGet();
    if (block && block->fill != block->taken) MessagePumpNow();
}

int DisplayQueueHandOverResult() {
    DisplayQueueHandOver();
    return 0;
}

void InputStateSet(int state) {
    InputStatusBlock* block = InputStatusBlockGet();
    if (!block) return;
    // The state asked for is ignored when the current one is 0: InputStateSet(2) then stores 3.
    block->engineState = static_cast<std::uint16_t>(block->engineState == 0 ? kInputStateSynchronised : state);
}

void PendingTextFree() {
    CommandQueueClear();
}

// ---- Navigation keys --------------------------------------------------------------------------------------

int& ExtendedKeyKind() {
    return g_keyKind;
}

int ExtendedKeyMap(int code) {
    if (code != kKeyNavigationCode) {
        g_keyKind = kKeyKindOther;
        return 0;
    }
    // Each 999 entry uses up one key of the ring, even one the table lacks, so pushes and entries
    // must stay paired.
    const int virtualKey = KeyHistoryPop();
    if (virtualKey == -1) {
        g_keyKind = 0;
        return kExtendedKeyNone;
    }
    g_keyKind = kKeyKindNavigation;
    for (const ExtendedKey& k : kExtendedKeys)
        if (k.virtualKey == virtualKey) return k.key;
    // The kind is already 1 here, which tells an unmapped navigation key from the 0 returned for
    // an ordinary code with kind 2.
    return 0;
}

}  // namespace drafter
