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

// clang reports AddressSanitizer through __has_feature only.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAFTER_FIBER_ASAN 1
#endif
#endif
#ifndef DRAFTER_FIBER_ASAN
#define DRAFTER_FIBER_ASAN 0
#endif
#if defined(__SANITIZE_ADDRESS__) || DRAFTER_FIBER_ASAN
#define DRAFTER_FIBER_SANITIZED 1
#else
#define DRAFTER_FIBER_SANITIZED 0
#endif

namespace drafter {

// A stack: [low, high) usable, a guard page below low.
struct FiberStack {
    void* mapping = nullptr;      // the whole region, guard page included
    std::size_t mappingSize = 0;
    std::uint8_t* low = nullptr;  // the stack's low end (its limit)
    std::uint8_t* high = nullptr; // the stack's high end (its base; stacks grow down)
};

// The saved state of one side of a switch: its stack pointer (its resume point lies on that stack) and, in
// sanitized builds, the bounds of the stack it runs on, which the sanitizer's annotations need (they stand
// for the thread's stack base and limit that a switch changes).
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

namespace fiber_detail {
// The bounds of the stack the thread runs on now.
struct StackBounds {
    const void* low = nullptr;
    const void* high = nullptr;
};
inline thread_local StackBounds t_current;
// Records the thread's own stack in t_current.
void CurrentEnsure();
void SanitizerStart(FiberContext* save, const FiberContext* load);
void SanitizerFinish(FiberContext* save);
}  // namespace fiber_detail

// Saves the caller into save and continues the side held in load, which sees value as the result of its
// own FiberSwitch. Returns the value passed by whoever switches back into save.
//
// The switch is written inline where it is used and leaves by an indirect jump, not by a call and a return:
// a return after a stack switch goes where the processor's return predictions never expect (they hold the
// other stack's calls), and every such return costs a misprediction. The caller's resume address and frame
// pointer go on its own stack (below the red zone, which the inlined code may use); every other register is
// declared clobbered, so the compiler saves what it needs around the switch. The floating-point control
// words (rounding, exception masks) are not switched: they are the thread's, shared by every side, as in the
// context a task keeps (its stack pointer, registers and stack bounds). Reading them at each switch would
// cost more than the rest of a task round trip, and nothing in the program changes them.
inline std::intptr_t FiberSwitch(FiberContext* save, FiberContext* load, std::intptr_t value) {
#if DRAFTER_FIBER_SANITIZED
    // The sanitizer is told which stack runs next; each side records its own stack's bounds for the switch
    // back to it.
    using fiber_detail::t_current;
    if (!t_current.low) fiber_detail::CurrentEnsure();
    const fiber_detail::StackBounds own = t_current;
    save->stackLow = own.low;
    save->stackSize = static_cast<std::size_t>(static_cast<const std::uint8_t*>(own.high) -
                                               static_cast<const std::uint8_t*>(own.low));
    t_current.low = load->stackLow;
    t_current.high = static_cast<const std::uint8_t*>(load->stackLow) + load->stackSize;
    fiber_detail::SanitizerStart(save, load);
#endif
    std::intptr_t carried = value;
    void** saveAt = &save->stackPointer;
    void* loadFrom = load->stackPointer;
    asm volatile(
        "leaq 1f(%%rip), %%rax\n\t"
        "subq $128, %%rsp\n\t"
        "pushq %%rbp\n\t"
        "pushq %%rax\n\t"
        "movq %%rsp, (%%rdi)\n\t"
        "movq %%rsi, %%rsp\n\t"
        "popq %%rax\n\t"
        "jmpq *%%rax\n"
        "1:\n\t"
        "popq %%rbp\n\t"
        "addq $128, %%rsp\n\t"
        : "+d"(carried), "+D"(saveAt), "+S"(loadFrom)
        :
        : "rax", "rbx", "rcx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "memory", "cc", "xmm0",
          "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
          "xmm13", "xmm14", "xmm15");
#if DRAFTER_FIBER_SANITIZED
    fiber_detail::SanitizerFinish(save);
    t_current = own;
#endif
    return carried;
}

}  // namespace drafter
