// Entry of the drafter program. The editor is being built from the bottom up; for now the program
// starts the runtime foundation that exists, checks it, and says what it is.
#include <cstdio>

#include "foundation/pool.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    using namespace drafter;
    PoolAllocatorStart();
    Pool* pool = PoolCreateDefault(0);
    void* block = pool ? PoolAlloc(pool, 100, kPoolAllocZero) : nullptr;
    bool ok = block != nullptr;
    if (block) PoolFreeBlock(block);
    if (pool) PoolDestroy(pool);
    PoolAllocatorStop();
    std::printf("Drafter 0.1 (memory pools %x.%02x %s): the drawing editor is not built yet.\n",
                PoolVersion() >> 8, PoolVersion() & 0xFF, ok ? "ready" : "FAILED");
    return ok ? 0 : 1;
}
