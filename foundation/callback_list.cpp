// Callback lists.
#include "foundation/callback_list.h"

#include "foundation/fatal.h"
#include "foundation/memory.h"

namespace drafter {

namespace {

// Matches on function and argument together, so one function may be listed several times with
// different arguments.
int FindPair(const CallbackList* list, CallbackFunction function, void* argument) {
    for (int i = 0; i < list->count; ++i) {
        if (list->pairs[i].function == function && list->pairs[i].argument == argument) return i;
    }
    return -1;
}

void FreeList(CallbackList* list) {
    MemFree(list->pairs);
    MemFree(list);
}

// False once a nested run has finished the pass, even though outer runs are still unwinding;
// removals then leave the end marker intact.
bool PassRunning(const CallbackList* list) {
    return list->depth > 0 && list->position != kCallbackPassDone;
}

}  // namespace

CallbackList* CallbackListCreate() {
    return static_cast<CallbackList*>(MemAllocZeroed(sizeof(CallbackList)));
}

int CallbackListAdd(CallbackList* list, CallbackFunction function, void* argument) {
    if (FindPair(list, function, argument) >= 0) return -1;
    // The limit keeps the count below 0xFFFF, so no valid index equals kCallbackPassDone.
    if (list->count >= kCallbackListMaxPairs) FatalReport("callback list full (%d pairs)", list->count);
    const std::size_t size = (static_cast<std::size_t>(list->count) + 1) * sizeof(CallbackPair);
    auto* pairs = static_cast<CallbackPair*>(MemResize(list->pairs, size));
    if (!pairs) OutOfMemory(size);
    list->pairs = pairs;
    list->pairs[list->count] = CallbackPair{function, argument};
    ++list->count;
    return 0;
}

int CallbackListRemove(CallbackList* list, CallbackFunction function, void* argument) {
    const int index = FindPair(list, function, argument);
    if (index < 0) return -1;
    // Shifting down, rather than moving the last pair into the gap, preserves the call order.
    for (int i = index + 1; i < list->count; ++i) list->pairs[i - 1] = list->pairs[i];
    --list->count;
    // With position 3, removing index 0 shifts the next pair from slot 3 to slot 2, so the
    // position becomes 2.
    if (PassRunning(list) && index < list->position) --list->position;
    if (list->count > 0) {
        // Shrinking keeps the block where it is when it cannot be resized.
        if (auto* pairs =
                static_cast<CallbackPair*>(MemResize(list->pairs, list->count * sizeof(CallbackPair)))) {
            list->pairs = pairs;
        }
    }
    return 0;
}

void CallbackListRun(CallbackList* list) {
    if (!list || list->position == kCallbackPassDone) return;
    ++list->depth;
    while (!list->deletePending && list->position < list->count) {
        // Work on a copy, because the callback may add or remove pairs and so move or shift the
        // array.
        const CallbackPair pair = list->pairs[list->position];
        ++list->position;
        pair.function(pair.argument);
    }
    // The marker exceeds any count, so enclosing loops stop too; pairs added from here until the
    // outermost run returns wait for the next pass.
    list->position = kCallbackPassDone;
    // Only the outermost run may free the list, since enclosing runs still read it after their
    // callback returns.
    if (--list->depth == 0) {
        list->position = 0;
        if (list->deletePending) FreeList(list);
    }
}

void CallbackListDestroy(CallbackList* list) {
    if (!list) return;
    if (list->depth > 0) {
        list->deletePending = 1;
        return;
    }
    FreeList(list);
}

bool CallbackListRunning(const CallbackList* list) {
    return list && !list->deletePending && PassRunning(list);
}

}  // namespace drafter
