// Entry of the drafter program. The editor is being built from the bottom up; for now the program
// starts the runtime foundation that exists, checks it, and says what it is.
#include <cstdio>

#include "devices/pool_error_handler.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/unit_format.h"
#include "geometry/scalar_math.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    using namespace drafter;
    PoolAllocatorStart();
    AppPoolErrorHandlerInstall();
    // Distances and angles in %q go through the drawing's units, angles reduced by the geometry library.
    UnitFormatInstall();
    UnitFormatNormalizeAngleSet(NormalizeAngle);
    void* block = MemAllocZeroed(100);
    bool ok = MemBlockSize(block) >= 100;
    MemFree(block);
    DefaultPoolDestroy();
    PoolAllocatorStop();
    std::printf("Drafter 0.1 (memory pools %x.%02x %s): the drawing editor is not built yet.\n",
                PoolVersion() >> 8, PoolVersion() & 0xFF, ok ? "ready" : "FAILED");
    return ok ? 0 : 1;
}
