// Fibers: guarded mmap stacks and the register switch (x86-64 System V).
#include "platform/fiber.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/sanitizer.h"

#if DRAFTER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

// The switch: pushes the six callee-saved registers and the floating-point control words on the caller's
// stack, stores the stack pointer through the first argument, loads the second as the new stack pointer,
// pops the same from it and returns there with the third argument as the result. A fresh stack holds a
// frame whose return address is drafter_fiber_start, which calls r12 (the begin routine) with r13 (the
// frame at the stack's top) as its argument.
extern "C" std::intptr_t drafter_fiber_swap(void** save, void* load, std::intptr_t value);
extern "C" void drafter_fiber_start();

asm(R"(
    .text
    .globl drafter_fiber_swap
    .type drafter_fiber_swap, @function
drafter_fiber_swap:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    movq %rdx, %rax
    ret
    .size drafter_fiber_swap, .-drafter_fiber_swap

    .globl drafter_fiber_start
    .type drafter_fiber_start, @function
drafter_fiber_start:
    movq %r13, %rdi
    callq *%r12
    ud2
    .size drafter_fiber_start, .-drafter_fiber_start
)");

namespace drafter {

namespace {

// The frame at the top of a fresh stack: what the first switch runs.
struct FiberFrame {
    FiberEntry entry;
    FiberEntry trap;
    void* argument;
};

// The bounds of the stack the thread runs on now.
struct StackBounds {
    const void* low = nullptr;
    const void* high = nullptr;
};
thread_local StackBounds t_current;

std::size_t FiberPageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// The thread's own stack, once.
void FiberCurrentEnsure() {
    if (t_current.low) return;
    pthread_attr_t attributes;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
    }
    t_current.low = low;
    t_current.high = static_cast<const std::uint8_t*>(low) + size;
}

void FiberBegin(FiberFrame* frame) {
#if DRAFTER_ASAN
    __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
    frame->entry(frame->argument);
    frame->trap(frame->argument);
    // The trap ends the process; nothing may run on past it.
    _exit(1);
}

}  // namespace

int FiberStackAllocate(std::size_t size, FiberStack* stack) {
    if (!stack) return 0;
    const std::size_t page = FiberPageSize();
    const std::size_t usable = (size + page - 1) / page * page;
    const std::size_t whole = usable + page;
    void* mapping = mmap(nullptr, whole, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return 0;
    // The guard page below the stack: a run past the low end faults.
    if (mprotect(mapping, page, PROT_NONE) != 0) {
        munmap(mapping, whole);
        return 0;
    }
    stack->mapping = mapping;
    stack->mappingSize = whole;
    stack->low = static_cast<std::uint8_t*>(mapping) + page;
    stack->high = stack->low + usable;
#if DRAFTER_ASAN
    // Pointers held only by a suspended fiber's locals are still reachable.
    __lsan_register_root_region(stack->low, usable);
#endif
    return 1;
}

void FiberStackRelease(FiberStack* stack) {
    if (!stack || !stack->mapping) return;
    const std::size_t usable = static_cast<std::size_t>(stack->high - stack->low);
#if DRAFTER_ASAN
    __lsan_unregister_root_region(stack->low, usable);
#endif
    // A stack left mid-run keeps the sanitizer's marks of its frames: clear them, or memory mapped here
    // later would be reported as poisoned.
    SanitizerUnpoison(stack->low, usable);
    munmap(stack->mapping, stack->mappingSize);
    *stack = FiberStack{};
}

void FiberPrepare(FiberContext* context, const FiberStack& stack, FiberEntry entry, void* argument,
                  FiberEntry trap) {
    // The frame at the very top, 16-aligned; below it the saved state the first switch pops.
    auto top = reinterpret_cast<std::uintptr_t>(stack.high);
    top = (top - sizeof(FiberFrame)) & ~static_cast<std::uintptr_t>(15);
    auto* frame = reinterpret_cast<FiberFrame*>(top);
    frame->entry = entry;
    frame->trap = trap;
    frame->argument = argument;
    // Eight words: control words, r15, r14, r13, r12, rbx, rbp, return address. After the return the stack
    // pointer is top - 16, 16-aligned as a call expects before it pushes its return address.
    auto* words = reinterpret_cast<std::uint64_t*>(top - 16 - 8 * 8);
    std::uint32_t mxcsr = 0;
    std::uint16_t fpu = 0;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    asm volatile("fnstcw %0" : "=m"(fpu));
    words[0] = static_cast<std::uint64_t>(mxcsr) | (static_cast<std::uint64_t>(fpu) << 32);
    words[1] = 0;                                            // r15
    words[2] = 0;                                            // r14
    words[3] = reinterpret_cast<std::uint64_t>(frame);       // r13: the begin routine's argument
    words[4] = reinterpret_cast<std::uint64_t>(&FiberBegin); // r12: the begin routine
    words[5] = 0;                                            // rbx
    words[6] = 0;                                            // rbp: the outermost frame
    words[7] = reinterpret_cast<std::uint64_t>(&drafter_fiber_start);
    context->stackPointer = words;
    context->stackLow = stack.low;
    context->stackSize = static_cast<std::size_t>(stack.high - stack.low);
    context->fakeStack = nullptr;
}

std::intptr_t FiberSwitch(FiberContext* save, FiberContext* load, std::intptr_t value) {
    FiberCurrentEnsure();
    const StackBounds own = t_current;
    save->stackLow = own.low;
    save->stackSize = static_cast<std::size_t>(static_cast<const std::uint8_t*>(own.high) -
                                               static_cast<const std::uint8_t*>(own.low));
    t_current.low = load->stackLow;
    t_current.high = static_cast<const std::uint8_t*>(load->stackLow) + load->stackSize;
#if DRAFTER_ASAN
    __sanitizer_start_switch_fiber(&save->fakeStack, load->stackLow, load->stackSize);
#endif
    const std::intptr_t result = drafter_fiber_swap(&save->stackPointer, load->stackPointer, value);
#if DRAFTER_ASAN
    __sanitizer_finish_switch_fiber(save->fakeStack, nullptr, nullptr);
#endif
    t_current = own;
    return result;
}

void FiberCurrentStack(const void** low, const void** high) {
    FiberCurrentEnsure();
    if (low) *low = t_current.low;
    if (high) *high = t_current.high;
}

}  // namespace drafter
