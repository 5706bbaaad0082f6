// Callback lists: ordered (function, argument) pairs that are called in turn.
//
// A pass calls the pairs from the run position on, advancing the position before each call, so that a
// callback may add or remove pairs, run the list again (the nested run continues the same pass) or destroy
// the list (it is freed when the outermost run ends). Removing a pair that lies before the run position
// moves the position back, so the pair after it is not skipped.
//
// 64-bit: a pair is two pointer-sized words (16 bytes). The pair count and run position stay 16-bit, so a
// list holds at most kCallbackListMaxPairs pairs. Besides the run position the list keeps the depth of
// nested runs, so that the outermost run is known even when removals moved the position back to 0.
#pragma once

#include <cstdint>

namespace drafter {

using CallbackFunction = void (*)(void* argument);

struct CallbackPair {
    CallbackFunction function;
    void* argument;
};

inline constexpr std::uint16_t kCallbackPassDone = 0xFFFF;  // run position just after a pass
inline constexpr std::uint16_t kCallbackListMaxPairs = 0xFFFE;

struct CallbackList {
    CallbackPair* pairs;  // count pairs (MemAlloc); kept when the last pair goes
    std::uint16_t count;
    std::uint16_t position;      // next pair during a pass, 0 idle, kCallbackPassDone after a pass
    std::uint8_t deletePending;  // destroyed during a pass
    std::uint32_t depth;         // nested runs in progress
};

// A new empty list (never null: running out of memory ends the program through OutOfMemory).
CallbackList* CallbackListCreate();
// -1 when the pair is in the list already; otherwise appends it and returns 0. Running out of memory
// ends the program through OutOfMemory; a list already holding kCallbackListMaxPairs pairs is a fatal
// error.
int CallbackListAdd(CallbackList* list, CallbackFunction function, void* argument);
// -1 when the pair is not in the list; otherwise removes it and returns 0.
int CallbackListRemove(CallbackList* list, CallbackFunction function, void* argument);
// Runs a pass (see above); nothing while the position is kCallbackPassDone.
void CallbackListRun(CallbackList* list);
// Frees the list, or during a pass marks it to be freed when the outermost run ends.
void CallbackListDestroy(CallbackList* list);
// True while a pass is running and the list is not marked for deletion.
bool CallbackListRunning(const CallbackList* list);

}  // namespace drafter
