// Fuzz target: a body display cache as a drawing file carries it after a model entity's body. The bytes
// are read through the drawing-file filer; a cache read whole is written again and must read back from its
// own bytes.
#include <cstdint>
#include <cstdlib>

#include "database/filing/memory_filer.h"
#include "database/filing/stream_filer.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"
#include "modelling/display/body_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (PagedFile* stream = FuzzStreamOf(data, size)) {
        DrawingFileFiler filer;
        filer.Attach(stream);
        BodyCache cache;
        if (BodyCacheRead(&cache, &filer) == kStatusOk) {
            MemoryFiler again;
            BodyCache back;
            if (BodyCacheWrite(&cache, &again, 1) != kStatusOk || again.Rewind() != kStatusOk ||
                BodyCacheRead(&back, &again) != kStatusOk)
                std::abort();
        }
        filer.Attach(nullptr);
        StreamClose(stream);
    }
    return 0;
}
