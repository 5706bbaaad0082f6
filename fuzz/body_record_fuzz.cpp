// Fuzz target: a body record as a drawing file carries it (the bodies' kernel text in transformed chunks),
// read through the drawing-file filer. Bodies read whole are written again and must read back from their
// own bytes.
#include <cstdint>
#include <cstdlib>

#include "database/filing/memory_filer.h"
#include "database/filing/stream_filer.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"
#include "modelling/entities/body_records.h"

namespace {

void DeleteAll(drafter::PtrArray* bodies) {
    using namespace drafter;
    for (int i = 0; i < bodies->count; ++i)
        if (bodies->items[i]) KernelDeleteEntity(KernelBodyEntity(static_cast<KernelBody*>(bodies->items[i])));
    PtrArrayReset(bodies, -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    KernelStartup();
    if (PagedFile* stream = FuzzStreamOf(data, size)) {
        DrawingFileFiler filer;
        filer.Attach(stream);
        PtrArray bodies;
        if (BodiesRead(&filer, &bodies) == kStatusOk) {
            UndoSnapshotFiler again;
            PtrArray back;
            if (BodiesWrite(&again, &bodies) != kStatusOk || again.Rewind() != kStatusOk ||
                BodiesRead(&again, &back) != kStatusOk || PtrArrayCount(&back) != PtrArrayCount(&bodies))
                std::abort();
            DeleteAll(&back);
        }
        DeleteAll(&bodies);
        filer.Attach(nullptr);
        StreamClose(stream);
    }
    return 0;
}
