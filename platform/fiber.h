// Fibers: stacks of their own on the calling thread, and the switch between them.
//
// A fiber stack is an mmap region with an inaccessible guard page below it, so that running off the low end
// faults at once instead of writing over a neighbour. FiberSwitch saves the caller's callee-saved registers
// on its own stack, records its stack pointer in `save`, loads the stack pointer of `load` and returns there
// with `value` as the result. A fresh stack is prepared by FiberPrepare so that the first switch into it
// calls entry(argument) on it; entry must never return (when it does, `trap`(argument) runs, and it must
// end the process).
//
//     FiberStack stack;
//     FiberStackAllocate(64 * 1024, &stack);
//     FiberContext self{}, fiber{};
//     FiberPrepare(&fiber, stack, &Entry, record, &Trap);
//     std::intptr_t answer = FiberSwitch(&self, &fiber, 42);   // Entry runs until it switches back
//
// Under AddressSanitizer every switch tells the sanitizer which stack comes next (its fiber annotations),
// and a stack is cleared of poison before it is unmapped, so that memory mapped there later is clean.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

// A stack: [low, high) usable, a guard page below low.
struct FiberStack {
    void* mapping = nullptr;      // the whole region, guard page included
    std::size_t mappingSize = 0;
    std::uint8_t* low = nullptr;  // the stack's low end (its limit)
    std::uint8_t* high = nullptr; // the stack's high end (its base; stacks grow down)
};

// The saved state of one side of a switch: its stack pointer (the registers lie on that stack) and the
// bounds of the stack it runs on, which the sanitizer annotations need.
struct FiberContext {
    void* stackPointer = nullptr;
    const void* stackLow = nullptr;
    std::size_t stackSize = 0;
    void* fakeStack = nullptr;  // the sanitizer's own record of the side while it is switched out
};

using FiberEntry = void (*)(void* argument);

// Maps a stack of at least size bytes (rounded up to whole pages) plus a guard page → 1, or 0 when the
// memory cannot be had (stack untouched).
int FiberStackAllocate(std::size_t size, FiberStack* stack);
// Unmaps a stack (nothing for an empty one) and empties the record.
void FiberStackRelease(FiberStack* stack);

// Makes context enter entry(argument) on stack at the first switch into it; trap(argument) follows a
// return from entry.
void FiberPrepare(FiberContext* context, const FiberStack& stack, FiberEntry entry, void* argument,
                  FiberEntry trap);

// Saves the caller into save and continues the side held in load, which sees value as the result of its
// own FiberSwitch. Returns the value passed by whoever switches back into save.
std::intptr_t FiberSwitch(FiberContext* save, FiberContext* load, std::intptr_t value);

// The bounds of the stack the calling code runs on ([low, high)), as the switches keep them; the thread's
// own stack before any switch.
void FiberCurrentStack(const void** low, const void** high);

}  // namespace drafter
