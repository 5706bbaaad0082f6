// The key queue of the input status block and the window side's ring of navigation keys.
//
// The window side posts typed keys into the block's key queue (DisplayQueueAddPair); the editor takes them
// in order (KeyQueueRead). A navigation key is posted as the entry 999 and its virtual key pushed into a
// ring of ten (KeyHistoryPush), from which the editor's key mapper pops it (KeyHistoryPop):
//
//     DisplayQueueAddPair('L', 1);          // a typed character, repeat count 1
//     int key = KeyQueueRead();             // 'L', or 0 when the queue is empty
//
// Both work on the block the input services hand out (InputStatusBlockGet); without one they do nothing.
#pragma once

#include <cstdint>

namespace drafter {

// ---- The key queue ------------------------------------------------------------------------------------

// The code of a navigation-key entry; its virtual key waits in the ring of ten.
constexpr int kKeyNavigationCode = 999;
// Slot at which the write index restarts (with the read index) before an entry is stored.
constexpr int kKeyQueueRestart = 297;

// Clears the wait word; when the write index has reached kKeyQueueRestart, both indexes restart at 0
// (unread entries are dropped); stores {value, code} at the write index and advances it.
void DisplayQueueAddPair(int code, std::int32_t value);
// The code of the next entry (zero-extended), or 0 when the queue is empty. Reading the last entry (or
// reaching the restart slot) puts both indexes back to 0.
int KeyQueueRead();
// Empties the key queue.
void KeyQueueClear();

// ---- The ring of navigation keys ----------------------------------------------------------------------

constexpr int kKeyHistorySize = 10;
// Stores key & 0xFFFF at the write index, which then advances modulo 10: 1 when it wrapped to 0, else 0.
int KeyHistoryPush(int key);
// The key at the read index (which then advances modulo 10), or -1 when the ring is empty.
int KeyHistoryPop();
// Empties the ring (a new session).
void KeyHistoryClear();

}  // namespace drafter
