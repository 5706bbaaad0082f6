// Fibers: guarded mmap stacks and the register switch (x86-64 System V).
#include "platform/fiber.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/sanitizer.h"

#if DRAFTER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

// A fresh stack's first switch jumps to drafter_fiber_start with the stack pointer at two words: the frame at
// the stack's top and the begin routine. It calls the begin routine with the frame on an aligned stack.
extern "C" void drafter_fiber_start();

asm(R"(
    .text
    .globl drafter_fiber_start
    .type drafter_fiber_start, @function
drafter_fiber_start:
    popq %rdi
    popq %rax
    xorl %ebp, %ebp
    andq $-16, %rsp
    callq *%rax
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

std::size_t FiberPageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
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
    // Three words below it: where the first switch jumps, the frame and the begin routine.
    auto* words = reinterpret_cast<std::uint64_t*>(top - 32);
    words[0] = reinterpret_cast<std::uint64_t>(&drafter_fiber_start);
    words[1] = reinterpret_cast<std::uint64_t>(frame);
    words[2] = reinterpret_cast<std::uint64_t>(&FiberBegin);
    context->stackPointer = words;
    context->stackLow = stack.low;
    context->stackSize = static_cast<std::size_t>(stack.high - stack.low);
    context->fakeStack = nullptr;
}

namespace fiber_detail {

void CurrentEnsure() {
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

void SanitizerStart([[maybe_unused]] FiberContext* save, [[maybe_unused]] const FiberContext* load) {
#if DRAFTER_ASAN
    __sanitizer_start_switch_fiber(&save->fakeStack, load->stackLow, load->stackSize);
#endif
}

void SanitizerFinish([[maybe_unused]] FiberContext* save) {
#if DRAFTER_ASAN
    __sanitizer_finish_switch_fiber(save->fakeStack, nullptr, nullptr);
#endif
}

}  // namespace fiber_detail


}  // namespace drafter
