// Fuzz target: a model entity's body data as a drawing file carries it: its body record, then its display
// cache with the kept-edge table, read through the drawing-file filer. What reads whole is written again
// and must read back from its own bytes.
#include <cstdint>
#include <cstdlib>

#include "database/filing/memory_filer.h"
#include "database/filing/stream_filer.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"
#include "modelling/display/body_cache.h"
#include "modelling/entities/body_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    KernelStartup();
    if (PagedFile* stream = FuzzStreamOf(data, size)) {
        DrawingFileFiler filer;
        filer.Attach(stream);
        KernelBody* body = nullptr;
        BodyCache cache;
        if (BodyRead(&filer, &body) == kStatusOk && BodyCacheRead(&cache, &filer) == kStatusOk) {
            UndoSnapshotFiler again;
            KernelBody* back = nullptr;
            BodyCache cacheBack;
            if (BodyWrite(&again, body) != kStatusOk || BodyCacheWrite(&cache, &again, 1) != kStatusOk ||
                again.Rewind() != kStatusOk || BodyRead(&again, &back) != kStatusOk ||
                BodyCacheRead(&cacheBack, &again) != kStatusOk || (back == nullptr) != (body == nullptr))
                std::abort();
            if (back) KernelDeleteEntity(KernelBodyEntity(back));
        }
        if (body) KernelDeleteEntity(KernelBodyEntity(body));
        filer.Attach(nullptr);
        StreamClose(stream);
    }
    return 0;
}
