// Entry of the drafter program. The editor is being built from the bottom up; for now the program
// starts the runtime foundation that exists, checks it, and says what it is.
#include <cstdio>

#include "app/program_startup.h"
#include "foundation/memory.h"
#include "foundation/module_table.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    using namespace drafter;
    ProgramStart();
    void* block = MemAllocZeroed(100);
    bool ok = MemBlockSize(block) >= 100 && ServiceRegistryGet() != nullptr && ModuleTableGet() != nullptr;
    MemFree(block);
    ProgramStop();
    std::printf("Drafter 0.1 (memory pools %x.%02x %s): the drawing editor is not built yet.\n",
                PoolVersion() >> 8, PoolVersion() & 0xFF, ok ? "ready" : "FAILED");
    return ok ? 0 : 1;
}
