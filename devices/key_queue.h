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
//
// The engine takes its keys through DisplayQueueSync, whatever the host: a key left pending (a break's
// Ctrl+C) goes first, else the host's key fetch (installed by each host: the console's standard input and
// queued command text, the window's pump) hands the display queue over and waits for the next key.
// Navigation keys arrive as the entry 999 and are mapped by ExtendedKeyMap:
//
//     DisplayQueueKeyFetchSet(&ConsoleKeyFetch);   // the host's start-up
//     int key = DisplayQueueSync();                  // the next key; kInputKeyEnd at the end of the input
//     if (key == kKeyNavigationCode) key = ExtendedKeyMap(key);   // 7 Page Up, ... 17 none waiting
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

// ---- The engine's key synchronisation -------------------------------------------------------------------

// The key that clears the break flags when DisplayQueueSync takes it (Ctrl+C).
constexpr int kKeyBreakDefault = 3;
// The input state word: what DisplayQueueSync turns 2 into, and what InputStateSet turns 0 into.
constexpr int kInputStateSynchronised = 3;
constexpr int kInputStateBusy = 2;

struct DisplayQueueSyncState {
    int pendingKey = 0;  // 0: none
    int breakKey = kKeyBreakDefault;
    int syncCounter = 0;
    int idleCounter = 0;
    void (*idleHook)() = nullptr;  // called while the idle counter is not negative (null: none)
};
DisplayQueueSyncState& DisplayQueueSyncStateGet();
// The pending key (the window host's break test and poll keep a taken Ctrl+C here).
int& DisplayQueuePendingKey();
// The host's key fetch: hands the display queue over and waits for the window side's next key → the key,
// kInputKeyEnd at the end of the input, or 0 when none came (the key queue is asked next). Null: the end.
using DisplayQueueKeyFetch = int (*)();
DisplayQueueKeyFetch DisplayQueueKeyFetchSet(DisplayQueueKeyFetch fetch);

// The next key: the input state 2 becomes 3; without a pending key, or under a break with a pending key
// other than Ctrl+C, the host's fetch gives the pending key; still none, the key queue's next. The key taken
// is no longer pending; the break key clears the break flags. The idle counter goes up by 2, and the idle
// hook runs while it is not negative.
int DisplayQueueSync();
// Runs the message pump at once when the window side has not taken every byte of the display queue.
void DisplayQueueHandOver();
int DisplayQueueHandOverResult();
// Sets the input state word (a current 0 becomes 3 instead).
void InputStateSet(int state);
// Empties the key queue's pending command text (the queued text the fetch reads after the key queue).
void PendingTextFree();

// ---- Navigation keys ----------------------------------------------------------------------------------

// The key kind of the last mapped key: 2 a key other than a navigation entry, 1 a navigation key, 0 none
// waiting.
int& ExtendedKeyKind();
// A navigation entry (999) → the program's key for the virtual key popped from the ring: 7 Page Up, 8 Page
// Down, 9 End, 1 Home, 5 Left, 3 Up, 6 Right, 4 Down, 2 Insert, -1 F2, 13 F4, 16 F5, 14 F6, 12 F7, 11 F8,
// 10 F9, 17 when the ring is empty, 0 for any other. Any other code → 0 (key kind 2).
int ExtendedKeyMap(int code);

}  // namespace drafter
